#pragma once
// The image views and CPU image operations the device back ends use when texture data
// cannot go to the GPU as it is: a non-owning view of pixel rows, the copy that converts
// between the plain 8-bit formats, the DXT block decompressor and the lightmap re-encoding.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

// The engine's texture-format numbers these operations know by name.
enum TextureImageFormat
{
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatCount = 62,
};

// Bytes per pixel of a plain 8-bit-per-channel format this file converts (1, 3, 4, 5, 8,
// 14); 0 for any other format.
int GetConvertibleBytesPerPixel(int format);
// Byte size of one image: the blocks of the compressed formats (4 x 4 blocks of 8 or 16
// bytes for DXT, ETC, EAC and ATC; PVRTC at 2 or 4 bits per pixel over at least 16 x 8 or
// 8 x 8 pixels; ASTC 16-byte blocks of their size), rows of the bytes per pixel of a
// convertible format otherwise; 0 for a format no rule knows.
size_t CalculateImageSize(int width, int height, int format);

class ImageReference
{
public:
    ImageReference() = default;
    // The data pointer is kept only when width and height are positive and the format is a
    // valid texture format.
    ImageReference(int width, int height, int rowBytes, int format, void* data);

    int GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Data; }
    uint8_t* GetRowPtr(int y) const { return m_Data + size_t(y) * size_t(m_RowBytes); }

    // Copies the overlapping rectangle of source into this view, converting each row from
    // the source's format. False (nothing written) when either view has no data or a
    // format the row conversion does not know.
    bool BlitImage(const ImageReference& source);

private:
    int m_Format = 0;
    int m_Width = 0;
    int m_Height = 0;
    int m_RowBytes = 0;
    uint8_t* m_Data = nullptr;
};

// Converts `count` pixels between two convertible formats (a plain copy when they are
// equal); missing channels read as 255 alpha or 0 colour. False for an unknown format.
bool ConvertPixelRow(const uint8_t* source, int sourceFormat, uint8_t* destination, int destinationFormat,
                     int count);

// Decompresses a DXT1, DXT3 or DXT5 image of width x height into RGBA32 rows of
// `destinationRowBytes` covering the block-aligned size (width and height rounded up to 4).
// `sourceSize` bounds the reading; false (nothing written past what was decoded) when the
// format is not one of the three or the source is shorter than the image.
bool DecompressImage(int width, int height, int format, const uint8_t* source, size_t sourceSize,
                     uint8_t* destination, int destinationRowBytes);

// The lightmap re-encoding of an RGBA32 or ARGB32 image: each colour channel becomes
// channel x alpha x 5 / 510 clamped to 255, and alpha becomes 255. Other formats are left
// alone (false).
bool EncodeLightmapRGBM(ImageReference& image);

// Copies each block row of the source to the start of the destination's block row; with
// clearRest the rest of each row and the rows below are zeroed.
void CopyCompressedImageBlocks(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight,
                               uint8_t* destination, int destinationWidth, int destinationHeight,
                               bool clearRest);
