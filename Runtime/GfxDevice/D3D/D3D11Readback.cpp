/*
 * Converts mapped render-target rows into the engine's bottom-up images, and keeps a small pool of
 * single-sampled textures for resolving multisampled targets. The conversion works on plain memory
 * and needs no device: it checks the rectangle first, then picks a per-pixel path from the image
 * format and the source flags. The pool is a fixed array searched by key, in which a width of 0
 * marks a free slot and a use counter decides which entry to replace. An entry pointer it hands
 * out refers to a slot in that array, so a later request may refill the same slot with another
 * texture.
 */
#include "Runtime/GfxDevice/D3D/D3D11Readback.h"

#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Math/HalfFloat.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/D3D/D3D11Caps.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <cstring>

namespace
{
// In these names the channel order is the order in memory within an image row, so ARGB formats
// store alpha first.
const int kReadbackRGB24 = 3;
const int kReadbackARGB32 = 5;
const int kReadbackARGBFloat = 6;
const int kReadbackRGBAHalf = 17;
const int kReadbackRGBAFloat = 20;

// A size of 0 doubles as the sign that the format is not converted.
int PixelBytes(int format)
{
    switch (format)
    {
    case kReadbackRGB24:
        return 3;
    case kReadbackARGB32:
        return 4;
    case kReadbackARGBFloat:
    case kReadbackRGBAFloat:
        return 16;
    case kReadbackRGBAHalf:
        return 8;
    default:
        return 0;
    }
}

// One source pixel's four channels R, G, B, A as 32-bit floats.
void ReadFloats(const std::uint8_t* pixel, bool half, float out[4])
{
    if (half)
    {
        std::uint16_t values[4];
        std::memcpy(values, pixel, sizeof(values));
        for (int c = 0; c < 4; ++c)
            out[c] = HalfToFloat(values[c]);
    }
    else
        std::memcpy(out, pixel, 4 * sizeof(float));
}
} // namespace

// `sourcePitch` is in bytes and may exceed the pixel data of a row. It is only checked for being
// negative, so the caller must supply at least `width` source pixels per row. An unsupported image
// format returns true before the rectangle is looked at.
bool ConvertReadbackRows(const ImageReference& image, int width, int height, int x, int y,
                         const std::uint8_t* source, int sourcePitch, bool bgr, bool half)
{
    const int format = image.GetFormat();
    const int bytes = PixelBytes(format);
    if (bytes == 0)
        return true; // other formats are left as they are
    // The upper bounds are tested by subtracting from the image size, since x + width could
    // overflow an int.
    if (source == nullptr || image.GetImageData() == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        x > image.GetWidth() - width || y > image.GetHeight() - height || sourcePitch < 0)
        return false;
    // The converter's setup has to run before the first Convert call below, and only this format
    // uses it.
    if (format == kReadbackRGBAHalf)
        FloatToHalfConverter::Init();
    for (int r = 0; r < height; ++r)
    {
        const std::uint8_t* from = source + static_cast<size_t>(r) * static_cast<size_t>(sourcePitch);
        // Flips the rows: with y = 10 and height = 4, source row 0 goes to image row 13 and source
        // row 3 to row 10.
        std::uint8_t* to = image.GetRowPtr(y + height - 1 - r) + static_cast<size_t>(x) * bytes;
        if (format == kReadbackARGB32)
        {
            // One 32-bit word per pixel: R, G, B, A rotated left by 8 bits, or B, G, R, A
            // byte-reversed, both give A, R, G, B in memory.
            const std::uint8_t* __restrict in = from;
            std::uint8_t* __restrict out = to;
            if (bgr)
                for (int i = 0; i < width; ++i)
                {
                    std::uint32_t word;
                    // Copying through memcpy avoids any alignment demand on the source or image
                    // row.
                    std::memcpy(&word, in + 4 * i, 4);
                    word = __builtin_bswap32(word);
                    std::memcpy(out + 4 * i, &word, 4);
                }
            else
                for (int i = 0; i < width; ++i)
                {
                    std::uint32_t word;
                    std::memcpy(&word, in + 4 * i, 4);
                    // On a little-endian machine the bytes 11 22 33 44 load as 0x44332211.
                    // Rotating gives 0x33221144, which is stored as 44 11 22 33, so alpha has
                    // moved to the front.
                    word = (word << 8) | (word >> 24);
                    std::memcpy(out + 4 * i, &word, 4);
                }
            continue;
        }
        for (int i = 0; i < width; ++i)
        {
            switch (format)
            {
            case kReadbackRGB24:
            {
                // The source always has four bytes per pixel while the image has three; the fourth
                // is dropped.
                const std::uint8_t* p = from + 4 * i;
                to[3 * i] = bgr ? p[2] : p[0];
                to[3 * i + 1] = p[1];
                to[3 * i + 2] = bgr ? p[0] : p[2];
                break;
            }
            case kReadbackARGBFloat:
            {
                float rgba[4];
                // The step between source pixels depends on the source, 8 bytes for half and 16
                // for float, while the image step stays 16.
                ReadFloats(from + (half ? 8 : 16) * i, half, rgba);
                const float argb[4] = {rgba[3], rgba[0], rgba[1], rgba[2]};
                std::memcpy(to + 16 * i, argb, sizeof(argb));
                break;
            }
            case kReadbackRGBAFloat:
            {
                float rgba[4];
                ReadFloats(from + (half ? 8 : 16) * i, half, rgba);
                std::memcpy(to + 16 * i, rgba, sizeof(rgba));
                break;
            }
            default: // kReadbackRGBAHalf
                // Source and image agree here, so the bits are copied without a round trip through
                // float.
                if (half)
                    std::memcpy(to + 8 * i, from + 8 * i, 8);
                else
                {
                    float rgba[4];
                    std::memcpy(rgba, from + 16 * i, sizeof(rgba));
                    std::uint16_t halves[4];
                    for (int c = 0; c < 4; ++c)
                        halves[c] = FloatToHalfConverter::Convert(rgba[c]);
                    std::memcpy(to + 8 * i, halves, sizeof(halves));
                }
                break;
            }
        }
    }
    return true;
}

using namespace d3d;

// Views go before their textures, and each slot is reset to the free state, so the cache can be
// used again afterwards and a second call finds nothing to release.
void D3D11ResolveCache::Clear()
{
    for (Entry& entry : m_Entries)
    {
        if (entry.view != nullptr)
            entry.view->Release();
        if (entry.texture != nullptr)
            entry.texture->Release();
        entry = Entry();
    }
}

D3D11ResolveCache::Entry* D3D11ResolveCache::Get(int width, int height, int format, bool sRGB)
{
    // Advanced on every request, hits included, so that `lastUse` orders the entries by recency.
    ++m_UseCounter;
    for (Entry& entry : m_Entries)
        if (entry.width != 0 && entry.width == width && entry.height == height && entry.format == format &&
            entry.sRGB == sRGB)
        {
            entry.lastUse = m_UseCounter;
            return &entry;
        }
    Entry* chosen = nullptr;
    for (Entry& entry : m_Entries)
        if (entry.width == 0)
        {
            chosen = &entry;
            break;
        }
    if (chosen == nullptr)
    {
        chosen = &m_Entries[0];
        // Compares ages instead of raw stamps, which keeps working when the unsigned counter
        // wraps. At counter 20, stamps 5 and 12 give ages 15 and 8, so the entry stamped 5 is
        // replaced.
        for (Entry& entry : m_Entries)
            if (m_UseCounter - entry.lastUse > m_UseCounter - chosen->lastUse)
                chosen = &entry;
        // The old entry is dropped before the new texture exists. If creation then fails, the slot
        // simply stays free.
        if (chosen->view != nullptr)
            chosen->view->Release();
        if (chosen->texture != nullptr)
            chosen->texture->Release();
        *chosen = Entry();
    }
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr || width <= 0 || height <= 0)
        return nullptr;
    const bool level10 = GetGraphicsCaps().d3d11FeatureLevel >= 3;
    const DXGI_FORMAT linear = GetD3D11RenderTextureFormat(format, false);
    D3D11_TEXTURE2D_DESC desc;
    desc.Width = static_cast<UINT>(width);
    desc.Height = static_cast<UINT>(height);
    // A typeless texture can be viewed as either plain or sRGB, and the view made below makes that
    // choice. Without `level10` the texture keeps its typed format and the view is never sRGB.
    desc.Format = linear == DXGI_FORMAT_R8G8B8A8_UNORM && level10 ? DXGI_FORMAT_R8G8B8A8_TYPELESS : linear;
    desc.SampleDesc.Count = 1;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | (level10 ? 0 : D3D11_BIND_RENDER_TARGET);
    ID3D11Texture2D* texture = nullptr;
    if (FAILED(device->CreateTexture2D(&desc, nullptr, &texture)))
        return nullptr;
    SetD3D11DebugName(texture, Format("ResolveTexture2D-%dx%d", width, height));
    D3D11_SHADER_RESOURCE_VIEW_DESC view;
    view.Format = GetD3D11RenderTextureFormat(format, sRGB && level10);
    view.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    ID3D11ShaderResourceView* srv = nullptr;
    if (FAILED(device->CreateShaderResourceView(texture, &view, &srv)))
    {
        texture->Release();
        return nullptr;
    }
    SetD3D11DebugName(srv, Format("ResolveTexture2D-SRV-%dx%d", width, height));
    // The key is written only after both objects exist, so a failed attempt cannot be found by a
    // later search.
    chosen->width = width;
    chosen->height = height;
    chosen->format = format;
    chosen->sRGB = sRGB;
    chosen->texture = texture;
    chosen->view = srv;
    chosen->lastUse = m_UseCounter;
    return chosen;
}
