/*
 * Turns package resources or plain streams into drawable objects: images become display textures
 * with an optional bit mask for hit tests, fonts become lists of ids in the context's shared font
 * atlas. The static creators wrap a new object in a shared pointer first and then load it, so a
 * failed load drops the object through the same deleter as a normal release. Image loading checks
 * the pixel limit and cancellation before it uploads anything. Font loading takes the context's
 * atlas lock around each atlas call, while Apply relies on its caller to hold it.
 */
#include "Plugin/promo/UI/GfxObject.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/kernel/IO/Stream.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Threading/ScopedCriticalSection.h"
#include "Plugin/kernel/Utilities/Image.h"
#include "Plugin/promo/CrossPromotion/PromoClient.h"
#include "Plugin/promo/CrossPromotion/PromoPackage.h"
#include "Plugin/promo/UI/CompositeImage.h"
#include "Plugin/promo/UI/DebugFontData.h"
#include "Plugin/promo/UI/FontAtlas.h"
#include "Plugin/promo/UI/GfxContext.h"

namespace nbx
{
namespace
{
// The deleter is copied into the shared pointer, so it lives as long as the last owner. With an
// empty one the object is simply deleted.
template <class T> std::shared_ptr<T> Wrap(T* object, const GfxObject::Deleter& deleter)
{
    if (deleter)
        return std::shared_ptr<T>(object, [deleter](T* p) { deleter(p); });
    return std::shared_ptr<T>(object);
}
// Shared by all contexts and atomic, because the setting can change on one thread while another
// loads an image.
std::atomic<uint64_t> g_MaximumImagePixels{GfxImage::kDefaultMaximumPixels};

// False, with one error line, for an image of more pixels than the setting allows.
bool FitsImageLimit(int32_t width, int32_t height)
{
    // Read once, so the comparison and the logged limit agree even if the setting changes in
    // between.
    const uint64_t maximum = g_MaximumImagePixels.load();
    // Widening before the multiplication matters: 65536 x 65536 would wrap to 0 in 32 bits and
    // pass. The default allows 4096 x 4096 = 16777216 pixels exactly; zero or negative sides fail
    // too.
    if (width > 0 && height > 0 && uint64_t(width) * uint64_t(height) <= maximum)
        return true;
    nbprv::LogError(__FILE__, __LINE__, "nbx::GfxImage::LoadStream", 0,
                    "GfxImage: An image of %d x %d pixels is larger than the limit of %llu pixels; it is not "
                    "loaded.",
                    int(width), int(height), static_cast<unsigned long long>(maximum));
    return false;
}

// Opens a file of the package that holds the reference's resource.
std::shared_ptr<nbprv::IStream> OpenPackageFile(const BasicResourceRef<Resource>& reference,
                                                const nb::string& name)
{
    // The package is reached through the reference's holder, so a reference without one yields no
    // stream, as does an empty file name.
    const std::shared_ptr<const PromoContext>& holder = reference.GetHolder();
    const PromoPackage* package = holder ? holder->GetPackage() : nullptr;
    if (package == nullptr || name.empty())
        return nullptr;
    return package->OpenStream(name.c_str());
}
} // namespace

// --- images ------------------------------------------------------------------------------------
GfxImage::~GfxImage()
{
    // The texture is released through the context's display. The context is a raw pointer that is
    // dereferenced here, so it must still be alive when the last owner lets go.
    if (m_Texture != nullptr)
    {
        if (GfxContext* context = GetContext())
            if (IDisplay* display = context->GetDisplay())
                display->DestroyTexture(m_Texture);
        m_Texture = nullptr;
    }
}

std::shared_ptr<GfxImage> GfxImage::Create(GfxContext* context, BasicResourceRef<Resource> reference,
                                           nbx::CancellationToken token, Deleter deleter)
{
    std::shared_ptr<GfxImage> image = Wrap(new GfxImage(context), deleter);
    // On failure the reset runs the caller's deleter, which must therefore cope with an image that
    // has no texture.
    if (!image->Load(reference, token))
        image.reset();
    return image;
}

bool GfxImage::Load(const BasicResourceRef<Resource>& reference, const nbx::CancellationToken& token)
{
    ImageResource* resource = reference.Get() != nullptr ? reference.Get()->AsImage() : nullptr;
    if (resource == nullptr)
        return false;
    std::shared_ptr<nbprv::IStream> stream = OpenPackageFile(reference, resource->GetFileName());
    if (!stream)
        return false;
    // The holder is passed on because a composite description needs the package to find its source
    // images.
    return LoadStream(stream, token, reference.GetHolder());
}

std::shared_ptr<GfxImage> GfxImage::CreateFromStream(GfxContext* context,
                                                     std::shared_ptr<nbprv::IStream> stream,
                                                     nbx::CancellationToken token, Deleter deleter)
{
    std::shared_ptr<GfxImage> image = Wrap(new GfxImage(context), deleter);
    if (!image->LoadStream(stream, token))
        image.reset();
    return image;
}

bool GfxImage::LoadStream(const std::shared_ptr<nbprv::IStream>& stream, const nbx::CancellationToken& token,
                          const std::shared_ptr<const PromoContext>& package)
{
    GfxContext* context = GetContext();
    IDisplay* display = context != nullptr ? context->GetDisplay() : nullptr;
    if (!stream || display == nullptr)
        return false;
    // Checked before any decoding, so a display that cannot create textures costs no work.
    const uint8_t* caps = display->GetCapabilities();
    if (caps == nullptr || (caps[0] & IDisplay::kCanCreate) == 0)
        return false;
    std::vector<unsigned char> pixels;
    nbprv::Util::ImageVectorOutputBuffer<unsigned char> output(pixels);
    nbprv::Util::ImageInfo info;
    // The size is known before any pixel is decoded: a picture too large is not decoded.
    nbprv::Util::ImageInfo probed;
    const bool picture = nbprv::Util::ProbeImage(stream, probed);
    // Decoding has to start at the first byte again, whatever the probe consumed. Data the probe
    // does not recognise is let through here, since it may be a composite, whose size is checked
    // separately below.
    if (!stream->Seek(0, nbprv::SeekOrigin::Begin) ||
        (picture && !FitsImageLimit(probed.width, probed.height)))
        return false;
    // Data that is no known image format may describe a composite of other package images.
    if (!nbprv::Util::DecodeImage(stream, &output, info, 4))
    {
        // The failed decode may have left the stream anywhere, so the composite reader also starts
        // from the beginning.
        if (token.IsCancelled() || !stream->Seek(0, nbprv::SeekOrigin::Begin))
            return false;
        CompositeImage composite;
        // The order matters: reading the description gives the size, the limit is tested on it,
        // and only then are the pixels composed. They land in the same buffer a decoded picture
        // uses, so the steps below serve both.
        if (!composite.Read(stream).first ||
            !FitsImageLimit(composite.GetInfo().width, composite.GetInfo().height) ||
            !composite.Compose(package, pixels).first)
            return false;
        info = composite.GetInfo();
    }
    // The last look at the token; a cancellation after this point no longer stops the upload.
    if (token.IsCancelled())
        return false;
    // Four bytes per pixel are required whatever the component count says, because both the upload
    // and the mask loop read the buffer in that layout.
    const size_t expected = size_t(info.width) * size_t(info.height) * 4;
    if (info.width <= 0 || info.height <= 0 || pixels.size() < expected)
        return false;
    m_PixelRect = Rect{0, 0, info.width, info.height};
    m_Texture = display->CreateTexture(info.width, info.height, 0, pixels.data(), int32_t(pixels.size()));
    if (m_Texture == nullptr)
        return false;
    // Densities are per metre and 0.0254 converts them to per inch. At 7874 per metre, about 200
    // per inch, 400 pixels give a layout width of about 200. If either density is zero, both sides
    // fall back to the pixel size.
    if (info.horizontalDensity != 0 && info.verticalDensity != 0)
    {
        m_SizeRect.width = float(info.width) * 100.0f / (float(info.horizontalDensity) * 0.0254f);
        m_SizeRect.height = float(info.height) * 100.0f / (float(info.verticalDensity) * 0.0254f);
    }
    else
    {
        m_SizeRect.width = float(info.width);
        m_SizeRect.height = float(info.height);
    }
    if (info.components >= 4)
    {
        const size_t count = size_t(info.width) * size_t(info.height);
        // Rounded up to whole 32-bit words: 33 pixels need (33 + 31) / 32 = 2.
        m_HitMask.assign((count + 31) / 32, 0u);
        for (size_t i = 0; i < count; ++i)
            if (pixels[i * 4 + 3] >= 128)
                m_HitMask[i / 32] |= 1u << (i % 32);
    }
    else
    {
        // The mask stays empty here, which HitTest takes to mean that every pixel inside the image
        // is solid.
        m_HasAlpha = false;
    }
    return true;
}

void GfxImage::SetMaximumPixels(uint64_t pixels)
{
    // Affects only later checks; images already loaded stay as they are.
    g_MaximumImagePixels.store(pixels);
}

uint64_t GfxImage::GetMaximumPixels()
{
    return g_MaximumImagePixels.load();
}

bool GfxImage::HitTest(int32_t x, int32_t y) const
{
    // The bounds test must come first, as the index below is only valid inside the image.
    if (x < 0 || y < 0 || x >= m_PixelRect.width || y >= m_PixelRect.height)
        return false;
    if (m_HitMask.empty())
        return true;
    // The same row-by-row numbering as in LoadStream: in an image 100 wide, x = 5, y = 2 is pixel
    // 205, found in word 6, bit 13.
    const size_t i = size_t(x) + size_t(y) * size_t(m_PixelRect.width);
    return (m_HitMask[i / 32] >> (i % 32)) & 1u;
}

// --- fonts -------------------------------------------------------------------------------------
std::shared_ptr<GfxFont> GfxFont::Create(GfxContext* context, BasicResourceRef<Resource> reference,
                                         nbx::CancellationToken token, Deleter deleter)
{
    std::shared_ptr<GfxFont> font = Wrap(new GfxFont(context), deleter);
    if (!font->Load(reference, token))
        font.reset();
    return font;
}

bool GfxFont::Load(const BasicResourceRef<Resource>& reference, const nbx::CancellationToken&)
{
    FontResource* resource = reference.Get() != nullptr ? reference.Get()->AsFont() : nullptr;
    GfxContext* context = GetContext();
    nbprv::FontAtlas* atlas = context != nullptr ? context->GetFontAtlas() : nullptr;
    if (resource == nullptr || atlas == nullptr)
        return false;
    std::vector<File> files;
    for (const nb::string& name : resource->GetFontNames())
    {
        // A null stream marks a name the atlas already knows; LoadFiles then finds it by name and
        // never needs the data.
        File file{name, nullptr};
        bool registered = false;
        {
            // The lock covers only the lookup, so opening the package file does not hold up text
            // drawing.
            nbprv::ScopedCriticalSection guard(context->GetAtlasLock());
            registered = nbprv::FontAtlas::FindFont(atlas, name.c_str()) >= 0;
        }
        // Files already in the atlas are not read again.
        if (!registered)
        {
            file.stream = OpenPackageFile(reference, name);
            if (!file.stream)
                return false;
        }
        files.push_back(std::move(file));
    }
    return LoadFiles(files);
}

std::shared_ptr<GfxFont> GfxFont::CreateFromFiles(GfxContext* context, const std::vector<File>& files,
                                                  Deleter deleter)
{
    std::shared_ptr<GfxFont> font = Wrap(new GfxFont(context), deleter);
    if (!font->LoadFiles(files))
        font.reset();
    return font;
}

bool GfxFont::LoadFiles(const std::vector<File>& files)
{
    GfxContext* context = GetContext();
    nbprv::FontAtlas* atlas = context != nullptr ? context->GetFontAtlas() : nullptr;
    if (atlas == nullptr)
        return false;
    for (const File& file : files)
    {
        {
            // The lock ends with this block and is taken again for the registration, leaving the
            // slow copying of the file outside it.
            nbprv::ScopedCriticalSection guard(context->GetAtlasLock());
            const int id = nbprv::FontAtlas::FindFont(atlas, file.name.c_str());
            if (id >= 0)
            {
                m_FontIds.push_back(id);
                continue;
            }
        }
        if (!file.stream)
            return false;
        // The whole file is copied into memory the atlas then owns.
        std::shared_ptr<nbprv::MemoryStream> memory = nbprv::MemoryStream::Create();
        if (!memory || !file.stream->CopyTo(memory))
            return false;
        const uint32_t length = memory->GetLength();
        const void* bytes = memory->GetBuffer();
        // The atlas takes the length as a signed 32-bit number, so anything above 0x7FFFFFFF is
        // refused, as is an empty file.
        if (length == 0 || bytes == nullptr || length > 0x7FFFFFFFu)
            return false;
        uint8_t* block = static_cast<uint8_t*>(std::malloc(length));
        if (block == nullptr)
            return false;
        std::memcpy(block, bytes, length);
        nbprv::ScopedCriticalSection guard(context->GetAtlasLock());
        // The atlas frees the block with the font, or at once when it refuses the data.
        const int id =
            nbprv::FontAtlas::AddFontMemory(atlas, file.name.c_str(), block, int32_t(length), true);
        // Nothing is freed here because the block already belongs to the atlas. Fonts registered
        // earlier in the loop stay in the atlas and are found by name next time.
        if (id < 0)
            return false;
        m_FontIds.push_back(id);
    }
    return true;
}

bool GfxFont::Apply(GfxContext* context) const
{
    nbprv::FontAtlas* atlas = context != nullptr ? context->GetFontAtlas() : nullptr;
    if (m_FontIds.empty() || atlas == nullptr)
        return false;
    // List order decides the roles: ids 3, 7, 9 make 3 the base font and 7, then 9, its fallbacks.
    nbprv::FontAtlas::SetFont(atlas, m_FontIds.front());
    for (size_t i = 1; i < m_FontIds.size(); ++i)
        nbprv::FontAtlas::AddFallback(atlas, m_FontIds[i]);
    return true;
}

std::shared_ptr<GfxFont> GfxDebugFont::Create(GfxContext* context)
{
    std::shared_ptr<GfxDebugFont> font(new GfxDebugFont(context));
    if (!font->Load())
        return nullptr;
    return font;
}

bool GfxDebugFont::Load()
{
    GfxContext* context = GetContext();
    nbprv::FontAtlas* atlas = context != nullptr ? context->GetFontAtlas() : nullptr;
    if (atlas == nullptr)
        return false;
    // Held across both lookup and registration, so two threads cannot both miss the name and add
    // the font twice.
    nbprv::ScopedCriticalSection guard(context->GetAtlasLock());
    int id = nbprv::FontAtlas::FindFont(atlas, kName);
    if (id < 0)
        id = nbprv::FontAtlas::AddFontMemory(atlas, kName, const_cast<uint8_t*>(kDebugFontData),
                                             int32_t(kDebugFontDataSize), false);
    if (id < 0)
        return false;
    m_FontIds.push_back(id);
    return true;
}
} // namespace nbx
