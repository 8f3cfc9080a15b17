#pragma once
// The drawable objects of the drawing context: an image decoded and uploaded as a display
// texture, a font made of font files registered in the context's font atlas, and the built-in
// debug font. They are shared through std::shared_ptr; a failed load never yields an object.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Host/IDisplay.h"
#include "Plugin/kernel/Threading/CancellationToken.h"
#include "Plugin/promo/Resources/ResourceRef.h"

namespace nbprv
{
class IStream;
}

namespace nbx
{
class GfxContext;
class GfxImage;
class GfxFont;

class GfxObject : public std::enable_shared_from_this<GfxObject>
{
public:
    enum Kind : int32_t
    {
        kImage = 0,
        kFont = 1,
    };
    using Deleter = std::function<void(GfxObject*)>;

    GfxObject(int32_t kind, GfxContext* context) : m_Kind(kind), m_Context(context) {}
    virtual ~GfxObject() = default;
    GfxObject(const GfxObject&) = delete;
    GfxObject& operator=(const GfxObject&) = delete;

    virtual GfxImage* AsImage() { return nullptr; }
    virtual const GfxImage* AsImage() const { return nullptr; }
    virtual GfxFont* AsFont() { return nullptr; }
    virtual const GfxFont* AsFont() const { return nullptr; }

    int32_t GetKind() const { return m_Kind; }
    GfxContext* GetContext() const { return m_Context; }

private:
    int32_t m_Kind;
    GfxContext* m_Context;
};

class GfxImage : public GfxObject
{
public:
    explicit GfxImage(GfxContext* context) : GfxObject(kImage, context) {}
    ~GfxImage() override;

    // Decodes an image file from the stream (PNG, JPEG, BMP, BPG) into a texture of the context's
    // display. Empty when the display cannot take format 0 textures, the data does not decode,
    // the token is cancelled or the texture cannot be created. The deleter (when given) is
    // called instead of delete when the last owner lets go.
    // The image of a package's image resource (its file for the current language, opened
    // through the package the reference holds).
    static std::shared_ptr<GfxImage> Create(GfxContext* context, BasicResourceRef<Resource> reference,
                                            nbx::CancellationToken token, Deleter deleter);
    bool Load(const BasicResourceRef<Resource>& reference, const nbx::CancellationToken& token);
    static std::shared_ptr<GfxImage> CreateFromStream(GfxContext* context,
                                                      std::shared_ptr<nbprv::IStream> stream,
                                                      nbx::CancellationToken token,
                                                      Deleter deleter = nullptr);
    // Data that is no image is read as a composite description whose sources come from the
    // package of the given context (none: such data fails).
    bool LoadStream(const std::shared_ptr<nbprv::IStream>& stream, const nbx::CancellationToken& token,
                    const std::shared_ptr<const PromoContext>& package = nullptr);

    GfxImage* AsImage() override { return this; }
    const GfxImage* AsImage() const override { return this; }

    // The largest image, in pixels, taken from a (downloaded) package: a larger picture or
    // composite fails to load before its pixels are decoded, with one error line naming the
    // limit, and leaves nothing behind. A setting for the whole library; any thread.
    static constexpr uint64_t kDefaultMaximumPixels = 4096ull * 4096ull;
    static void SetMaximumPixels(uint64_t pixels);
    static uint64_t GetMaximumPixels();

    // Whether the pixel counts as solid: inside the image and, for images with alpha, an alpha of
    // 128 or more.
    bool HitTest(int32_t x, int32_t y) const;

    TextureHandle GetTexture() const { return m_Texture; }
    int32_t GetWidth() const { return m_PixelRect.width; }
    int32_t GetHeight() const { return m_PixelRect.height; }
    const Rect& GetPixelRect() const { return m_PixelRect; }
    // The layout size: the size at 100 dots per inch when the file gives its resolution.
    const RectF& GetRect() const { return m_SizeRect; }
    bool HasAlpha() const { return m_HasAlpha; }

private:
    TextureHandle m_Texture = nullptr;
    Rect m_PixelRect;
    RectF m_SizeRect;
    std::vector<uint32_t> m_HitMask; // one bit per pixel, rows from the top
    bool m_HasAlpha = true;
};

class GfxFont : public GfxObject
{
public:
    explicit GfxFont(GfxContext* context) : GfxObject(kFont, context) {}

    struct File
    {
        nb::string name;
        std::shared_ptr<nbprv::IStream> stream;
    };
    // A font of the files in order (the base font first, then its fallbacks): each is registered
    // in the context's font atlas under its name, or the font already registered under that name
    // is reused. Empty when a file is missing or the atlas refuses its data.
    // The font of a package's font resource: its files for the current language, read through
    // the package the reference holds.
    static std::shared_ptr<GfxFont> Create(GfxContext* context, BasicResourceRef<Resource> reference,
                                           nbx::CancellationToken token, Deleter deleter);
    bool Load(const BasicResourceRef<Resource>& reference, const nbx::CancellationToken& token);
    static std::shared_ptr<GfxFont> CreateFromFiles(GfxContext* context, const std::vector<File>& files,
                                                    Deleter deleter = nullptr);
    bool LoadFiles(const std::vector<File>& files);

    GfxFont* AsFont() override { return this; }
    const GfxFont* AsFont() const override { return this; }
    // Points.
    virtual float GetDefaultSize() const { return 12.0f; }

    // Makes the first font the atlas state's font and adds the others as fallbacks; false for a
    // font without files. The caller holds the atlas lock.
    bool Apply(GfxContext* context) const;
    const std::vector<int32_t>& GetFontIds() const { return m_FontIds; }

protected:
    std::vector<int32_t> m_FontIds;
};

class GfxDebugFont : public GfxFont
{
public:
    static constexpr const char* kName = "font.debug";

    explicit GfxDebugFont(GfxContext* context) : GfxFont(context) {}
    // The built-in console-style font, registered once per atlas under "font.debug".
    static std::shared_ptr<GfxFont> Create(GfxContext* context);
    bool Load();
};
} // namespace nbx
