// Loads a font from package data and rasterises text with it. The font is either the input's own
// bytes or the built-in font with byte patches from the input (so that damaged tables of a real
// font are reached); then text from the input is drawn and measured at sizes and effects from
// the input. A font that does not load must give no object; nothing may read outside its data.
//   byte 0: bit 0 the input is the font itself (the first 16-bit length bytes), else patches
//   patches: count (1 byte), then count x (24-bit offset, value)
//   then: size (1 byte), blur (1 byte), dilate (1 byte), align (1 byte), and the text
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Fuzz/plugin/CountingDisplay.h"
#include "Fuzz/plugin/FuzzSupport.h"
#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/promo/UI/DebugFontData.h"
#include "Plugin/promo/UI/GfxContext.h"
#include "Plugin/promo/UI/GfxObject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SilenceKernelLog();
    if (size < 1)
        return 0;
    size_t at = 1;
    std::vector<uint8_t> font;
    if (data[0] & 1)
    {
        if (size < 3)
            return 0;
        const size_t length = std::min<size_t>(size_t(data[1]) | size_t(data[2]) << 8, size - 3);
        font.assign(data + 3, data + 3 + length);
        at = 3 + length;
    }
    else
    {
        font.assign(nbx::kDebugFontData, nbx::kDebugFontData + nbx::kDebugFontDataSize);
        const size_t count = at < size ? data[at++] : 0;
        for (size_t i = 0; i < count && at + 4 <= size; ++i, at += 4)
        {
            const size_t offset =
                (size_t(data[at]) | size_t(data[at + 1]) << 8 | size_t(data[at + 2]) << 16) % font.size();
            font[offset] = data[at + 3];
        }
    }
    nbx::TextStyle style;
    if (at + 4 <= size)
    {
        style.size = float(data[at]) / 2.0f;
        style.blur = float(data[at + 1] % 40);
        style.dilate = float(data[at + 2] % 8);
        style.align = data[at + 3] & 0x7F;
        style.singleLine = (data[at + 3] & 0x80) != 0;
        at += 4;
    }
    const nb::string text(reinterpret_cast<const char*>(data + std::min(at, size)),
                          size - std::min(at, size));

    CountingDisplay display;
    {
        std::shared_ptr<nbx::GfxContext> context = nbx::GfxContext::Create(&display);
        Check(context != nullptr);
        std::shared_ptr<nbx::GfxFont> loaded = nbx::GfxFont::CreateFromFiles(
            context.get(),
            {{"font.fuzz", nbprv::MemoryStream::Create(font.data(), uint32_t(font.size()), false, true)}});
        if (loaded)
            Check(loaded->GetFontIds().size() == 1);
        std::shared_ptr<nbx::GfxFont> drawn = loaded ? loaded : context->GetDebugFont();
        context->BeginFrame();
        context->DrawText(drawn, text, nbx::PointF{10, 20}, style);
        context->DrawTextInRect(drawn, text, nbx::RectF{0, 0, 300, 200}, style);
        const nbx::RectF bounds = context->MeasureText(drawn, text, style);
        Check(bounds.width >= 0.0f && bounds.height >= 0.0f);
        context->EndFrame();
    }
    // Every texture the drawing made is gone with the context.
    Check(display.LiveTextures() == 0);
    return 0;
}
