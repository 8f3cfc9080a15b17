// Wraps and measures arbitrary UTF-8 at arbitrary widths with the built-in font. Every row must
// lie inside the text, in order, and each call must move forward; the box bounds must stay
// finite. Input: width (16-bit, eighths of a unit), flags (1 byte: align, size), then the text.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Fuzz/plugin/CountingDisplay.h"
#include "Fuzz/plugin/FuzzSupport.h"
#include "Plugin/promo/UI/FontRenderer.h"
#include "Plugin/promo/UI/GfxObject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SilenceKernelLog();
    if (size < 3)
        return 0;
    static CountingDisplay display;
    static std::shared_ptr<nbx::GfxContext> context = nbx::GfxContext::Create(&display);
    static std::shared_ptr<nbx::GfxFont> font = context->GetDebugFont();
    Check(font != nullptr);
    const float width = float(uint32_t(data[0]) | uint32_t(data[1]) << 8) / 8.0f;
    nbx::TextStyle style;
    style.align = (data[2] & 7) | 8;
    style.size = float(4 + (data[2] >> 3));
    nbx::GfxContext::FontRenderer* renderer = context->GetFontRenderer();
    renderer->SetFont(font);
    renderer->SetStyle(style);

    const char* first = reinterpret_cast<const char*>(data + 3);
    const char* end = reinterpret_cast<const char*>(data + size);
    const char* at = first;
    nbx::GfxContext::FontRenderer::TextRow rows[2];
    for (size_t guard = 0; at < end; ++guard)
    {
        Check(guard <= size);
        const int32_t n = renderer->WrapLines(at, end, width, rows, 2);
        Check(n >= 0 && n <= 2);
        if (n == 0)
            break;
        const char* previous = at;
        for (int32_t i = 0; i < n; ++i)
        {
            const auto& row = rows[i];
            Check(row.start >= previous && row.start <= end);
            Check(row.end >= row.start && row.end <= end);
            Check(row.next >= row.start && row.next <= end);
            Check(std::isfinite(row.width) && std::isfinite(row.minx) && std::isfinite(row.maxx));
            previous = row.start;
        }
        Check(rows[n - 1].next > at);
        at = rows[n - 1].next;
    }
    const nbx::RectF box = renderer->TextBoxBounds(5, 7, width, first, end);
    Check(std::isfinite(box.x) && std::isfinite(box.y) && box.width >= 0.0f && box.height >= 0.0f);
    const nbx::RectF line = renderer->TextBounds(5, 7, first, end);
    Check(std::isfinite(line.x) && line.width >= 0.0f);
    context->BeginFrame();
    renderer->DrawTextBox(0, 0, width, first, end);
    context->EndFrame();
    return 0;
}
