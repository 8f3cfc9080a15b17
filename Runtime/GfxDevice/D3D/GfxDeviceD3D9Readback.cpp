// The Direct3D 9 device's screenshots and image readback: render target 0 (resolved first
// when multisampled) is copied into a system-memory surface and converted row by row,
// bottom row first as the engine's images are stored.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Math/HalfFloat.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/TextureImage.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <cstdio>
#include <cstring>

using namespace d3d;

namespace
{
// The locked rows of a read: released when it goes.
struct D3D9ReadbackRead
{
    // Each of these three pointers owns one reference once it is not null, so BeginD3D9Read can
    // fail at any step and leave the cleanup to the destructor.
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* resolved = nullptr;
    IDirect3DSurface9* memory = nullptr;
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    // Set once LockRect has succeeded, so the destructor does not unlock a surface that was not
    // locked.
    bool isLocked = false;

    ~D3D9ReadbackRead()
    {
        // The unlock has to come before the releases, because releasing memory can destroy the
        // surface that UnlockRect is called on.
        if (isLocked)
            memory->UnlockRect();
        // After an early failure some of these are still null, and resolved is also null when the
        // target was not multisampled.
        for (IDirect3DSurface9* surface : {target, resolved, memory})
            if (surface != nullptr)
                surface->Release();
    }
    // Row k counts down from the top of the locked rectangle, because pBits points at the
    // rectangle's first pixel and not at the surface's. Pitch is the byte distance between rows
    // and may exceed width times the pixel size, so rows have to be reached through it.
    const std::uint8_t* Row(int k) const
    {
        return static_cast<const std::uint8_t*>(locked.pBits) + static_cast<size_t>(k) * locked.Pitch;
    }
};

// The common preparation: false (the bounds violation logged) when the rectangle cannot be
// read from render target 0.
bool BeginD3D9Read(int x, int y, int width, int height, D3D9ReadbackRead& read)
{
    IDirect3DDevice9* device = GetD3DDevice();
    // GetRenderTarget adds a reference, which read.target owns from here on.
    if (device == nullptr || FAILED(device->GetRenderTarget(0, &read.target)) || read.target == nullptr)
        return false;
    read.target->GetDesc(&read.desc);
    IDirect3DSurface9* source = read.target;
    // GetRenderTargetData cannot read a multisampled surface, so StretchRect first resolves it
    // into a single-sampled target of the same size and format.
    if (read.desc.MultiSampleType != D3DMULTISAMPLE_NONE)
    {
        if (FAILED(device->CreateRenderTarget(read.desc.Width, read.desc.Height, read.desc.Format,
                                              D3DMULTISAMPLE_NONE, 0, 0, &read.resolved, nullptr)) ||
            read.resolved == nullptr ||
            FAILED(device->StretchRect(read.target, nullptr, read.resolved, nullptr, D3DTEXF_NONE)))
            return false;
        source = read.resolved;
    }
    // GetRenderTargetData wants a system-memory destination with the size and format of its
    // source. The whole surface is therefore copied even for a small rectangle, and the lock below
    // narrows it.
    if (FAILED(device->CreateOffscreenPlainSurface(read.desc.Width, read.desc.Height, read.desc.Format,
                                                   D3DPOOL_SYSTEMMEM, &read.memory, nullptr)) ||
        read.memory == nullptr)
        return false;
    const int surfaceWidth = static_cast<int>(read.desc.Width);
    const int surfaceHeight = static_cast<int>(read.desc.Height);
    // The size is subtracted from the surface side instead of being added to x or y, because x +
    // width could overflow for a huge x. The tests for width and height come first for the same
    // reason.
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || x > surfaceWidth - width || y > surfaceHeight - height)
    {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "Trying to read pixel out of bounds, reading (%d, %d, %d, %d) from (%d, %d)", x, y,
                      width, height, surfaceWidth, surfaceHeight);
        ErrorString(message);
        return false;
    }
    if (FAILED(device->GetRenderTargetData(source, read.memory)))
        return false;
    // Direct3D counts rows from the top, while y counts from the bottom. With a surface 100 high,
    // y 10 and height 20, the rectangle runs from row 70 to row 90, so locked row 0 is the highest
    // row of the request.
    const win32::Rect rect{x, surfaceHeight - y - height, x + width, surfaceHeight - y};
    if (FAILED(read.memory->LockRect(&read.locked, &rect, D3DLOCK_READONLY)) || read.locked.pBits == nullptr)
        return false;
    read.isLocked = true;
    return true;
}

// The bits of each channel move to the top of their byte and the low bits stay zero: 0xFFFF gives
// 248, 252, 248.
void Unpack565(std::uint16_t v, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b)
{
    r = static_cast<std::uint8_t>(((v >> 11) & 31) << 3);
    g = static_cast<std::uint8_t>(((v >> 5) & 63) << 2);
    b = static_cast<std::uint8_t>((v & 31) << 3);
}
// Five bits per colour are widened as in Unpack565: 0x7C00 gives r 248 with g, b and a at 0.
void Unpack1555(std::uint16_t v, std::uint8_t& a, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b)
{
    a = (v & 0x8000) != 0 ? 0x80 : 0;
    r = static_cast<std::uint8_t>(((v >> 10) & 31) << 3);
    g = static_cast<std::uint8_t>(((v >> 5) & 31) << 3);
    b = static_cast<std::uint8_t>((v & 31) << 3);
}
// Bytes A, R, G, B of a pixel of the 8- and 16-bit formats; false for others.
bool ReadARGB(D3DFORMAT format, const std::uint8_t* pixel, std::uint8_t argb[4])
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        // The format name lists the channels from the high byte of a little-endian value, so
        // memory holds B, G, R, A and the indices run backwards.
        argb[0] = pixel[3];
        argb[1] = pixel[2];
        argb[2] = pixel[1];
        argb[3] = pixel[0];
        return true;
    case D3DFMT_R5G6B5:
    {
        std::uint16_t v;
        std::memcpy(&v, pixel, 2);
        argb[0] = 255;
        Unpack565(v, argb[1], argb[2], argb[3]);
        return true;
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    {
        std::uint16_t v;
        std::memcpy(&v, pixel, 2);
        Unpack1555(v, argb[0], argb[1], argb[2], argb[3]);
        return true;
    }
    // argb is left untouched here. The false makes CaptureScreenshot give up and ReadbackImage go
    // on to the float formats.
    default:
        return false;
    }
}
// The default of 4 fits the two 32-bit formats of ReadARGB. A new format of another size needs its
// own case, or the pixels after the first of a row would be read at wrong offsets.
int SurfacePixelBytes(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        return 2;
    case D3DFMT_A16B16G16R16F:
        return 8;
    case D3DFMT_A32B32G32R32F:
        return 16;
    default:
        return 4;
    }
}
} // namespace

// rgba32 needs room for width * height * 4 bytes, as the rows are packed without padding. When
// false is returned, nothing has been written to it.
bool GfxDeviceD3D9::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    if (rgba32 == nullptr)
        return false;
    D3D9ReadbackRead read;
    if (!BeginD3D9Read(left, bottom, width, height, read))
        return false;
    const D3DFORMAT format = read.desc.Format;
    std::uint8_t argb[4];
    const std::uint8_t probe[4] = {};
    // Converting a zero pixel tells whether the format is supported before any output is written.
    // Four bytes are enough for every format ReadARGB reads.
    if (!ReadARGB(format, probe, argb))
        return false;
    const int bytes = SurfacePixelBytes(format);
    for (int k = 0; k < height; ++k)
    {
        const std::uint8_t* row = read.Row(k);
        // The top row goes last: with height 3, k 0 fills output row 2 and k 2 fills row 0.
        std::uint8_t* out = rgba32 + static_cast<size_t>(height - 1 - k) * width * 4;
        for (int i = 0; i < width; ++i)
        {
            ReadARGB(format, row + i * bytes, argb);
            out[i * 4 + 0] = argb[1];
            out[i * 4 + 1] = argb[2];
            out[i * 4 + 2] = argb[3];
            out[i * 4 + 3] = argb[0];
        }
    }
    return true;
}

bool GfxDeviceD3D9::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height,
                                  int destX, int destY)
{
    // Nothing is written outside the image.
    if (image.GetImageData() == nullptr || width <= 0 || height <= 0 || destX < 0 || destY < 0 ||
        destX > image.GetWidth() - width || destY > image.GetHeight() - height)
        return false;
    D3D9ReadbackRead read;
    if (!BeginD3D9Read(left, bottom, width, height, read))
        return false;
    const D3DFORMAT format = read.desc.Format;
    const int imageFormat = image.GetFormat();
    const int imageBytes = GetBytesFromTextureFormat(imageFormat);
    const int bytes = SurfacePixelBytes(format);
    for (int k = 0; k < height; ++k)
    {
        const std::uint8_t* row = read.Row(k);
        // With destY 4 and height 3, the top row read (k 0) lands in image row 6 and the last one
        // in row 4.
        std::uint8_t* out = image.GetRowPtr(destY + height - 1 - k) + static_cast<size_t>(destX) * imageBytes;
        for (int i = 0; i < width; ++i)
        {
            const std::uint8_t* pixel = row + i * bytes;
            std::uint8_t* target = out + static_cast<size_t>(i) * imageBytes;
            std::uint8_t argb[4];
            if (ReadARGB(format, pixel, argb))
            {
                // ARGB32 has the byte order ReadARGB produces, and RGB24 starts one byte later to
                // leave out alpha.
                if (imageFormat == kTexFormatARGB32)
                    std::memcpy(target, argb, 4);
                else if (imageFormat == kTexFormatRGB24)
                    std::memcpy(target, argb + 1, 3);
                continue;
            }
            // Formats refused by ReadARGB come here. The two float formats are brought to R, G, B,
            // A floats unless the image wants halves.
            float rgba[4] = {};
            if (format == D3DFMT_A16B16G16R16F)
            {
                std::uint16_t halves[4];
                std::memcpy(halves, pixel, 8);
                if (imageFormat == kTexFormatRGBAHalf)
                {
                    // The surface already stores its halves as R, G, B, A, so the bits are copied
                    // without a trip through float.
                    std::memcpy(target, halves, 8);
                    continue;
                }
                for (int c = 0; c < 4; ++c)
                    HalfToFloat(halves[c], rgba[c]);
            }
            else if (format == D3DFMT_A32B32G32R32F)
            {
                std::memcpy(rgba, pixel, 16);
                if (imageFormat == kTexFormatRGBAHalf)
                {
                    std::uint16_t halves[4];
                    for (int c = 0; c < 4; ++c)
                        halves[c] = FloatToHalfConverter::Convert(rgba[c]);
                    std::memcpy(target, halves, 8);
                    continue;
                }
            }
            else
                continue;
            if (imageFormat == kTexFormatARGBFloat)
            {
                // rgba holds alpha last, while this image format wants it first.
                const float argbFloats[4] = {rgba[3], rgba[0], rgba[1], rgba[2]};
                std::memcpy(target, argbFloats, 16);
            }
            else if (imageFormat == kTexFormatRGBAFloat)
                std::memcpy(target, rgba, 16);
        }
    }
    return true;
}
