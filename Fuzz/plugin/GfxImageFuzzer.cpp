// Decodes arbitrary package image files into drawing objects over a display that checks its
// textures. A file that loads has a non-empty pixel size, one texture and a hit test that stays
// inside the image; one that does not leaves no texture behind. Releasing the object destroys
// its texture.
#include <cstddef>
#include <cstdint>

#include "Fuzz/plugin/CountingDisplay.h"
#include "Fuzz/plugin/FuzzSupport.h"
#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/promo/UI/GfxContext.h"
#include "Plugin/promo/UI/GfxObject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SilenceKernelLog();
    static CountingDisplay display;
    static std::shared_ptr<nbx::GfxContext> context = nbx::GfxContext::Create(&display);
    const size_t before = display.LiveTextures();
    {
        std::shared_ptr<nbx::GfxImage> image = nbx::GfxImage::CreateFromStream(
            context.get(), nbprv::MemoryStream::Create(data, uint32_t(size), false, false), nbx::CancellationToken());
        if (image)
        {
            Check(image->GetWidth() > 0 && image->GetHeight() > 0 && image->GetTexture() != nullptr);
            Check(display.LiveTextures() == before + 1);
            Check(!image->HitTest(image->GetWidth(), 0) && !image->HitTest(0, image->GetHeight()));
            Check(!image->HitTest(-1, 0));
            image->HitTest(image->GetWidth() - 1, image->GetHeight() - 1);
            Check(image->GetRect().width > 0.0f && image->GetRect().height > 0.0f);
        }
        else
        {
            Check(display.LiveTextures() == before);
        }
    }
    Check(display.LiveTextures() == before);
    return 0;
}
