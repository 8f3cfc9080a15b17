#pragma once
// Facts about texture-format numbers: bytes per pixel, block layout, alpha, half or float
// channels, which numbers textures and images may use, and the size arithmetic of images
// and mip chains. Pure functions over small integers; the byte-size and predicate look-ups
// are inline so that the graphics device uses the same answers without linking the
// texture code. Numbers from asset data may be anything: 0, negatives, unassigned numbers
// and numbers above 61 (other than ABGR32) give 0 bytes and false predicates.

#include "Runtime/GfxDevice/TextureImage.h"

#include <cstdint>

// The format numbers not named by the device's image operations.
enum TextureFormatNumber
{
    kTexFormatARGBFloat = 6,
    kTexFormatR16 = 9,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatPacked16 = 21,
    kTexFormatReserved22 = 22,
    kTexFormatRGBFloat = 23,
    kTexFormatDXT1Crunched = 28,
    kTexFormatDXT5Crunched = 29,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatATC_RGB4 = 35,
    kTexFormatATC_RGBA8 = 36,
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_SIGNED = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_SIGNED = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGBA1 = 46,
    kTexFormatETC2_RGBA8 = 47,
    kTexFormatASTC_RGB_4x4 = 48,
    kTexFormatASTC_RGB_5x5 = 49,
    kTexFormatASTC_RGB_6x6 = 50,
    kTexFormatASTC_RGB_8x8 = 51,
    kTexFormatASTC_RGB_10x10 = 52,
    kTexFormatASTC_RGB_12x12 = 53,
    kTexFormatASTC_RGBA_4x4 = 54,
    kTexFormatASTC_RGBA_5x5 = 55,
    kTexFormatASTC_RGBA_6x6 = 56,
    kTexFormatASTC_RGBA_8x8 = 57,
    kTexFormatASTC_RGBA_10x10 = 58,
    kTexFormatASTC_RGBA_12x12 = 59,
    kTexFormatReserved60 = 60,
    kTexFormatReserved61 = 61,
    kTexFormatABGR32 = 1000,
};

namespace texture_format_detail
{
// Bytes per pixel of formats 0-61; 0 for block-compressed, reserved and unassigned numbers.
// clang-format off
inline constexpr uint8_t kBytesPerPixel[62] = {
    0,  1, 2, 3,  4, 4, 16, 2, 3, 2, // 0-9
    0,  0, 0, 2,  4, 2, 4,  8, 4, 8, // 10-19
    16, 2, 0, 12,                    // 20-23; 24-61 are 0
};
// clang-format on
constexpr bool InRange(int value, int low, int high)
{
    return value >= low && value <= high;
}
} // namespace texture_format_detail

inline int GetBytesFromTextureFormat(int format)
{
    if (format == kTexFormatABGR32)
        return 4;
    return texture_format_detail::InRange(format, 0, 61) ? texture_format_detail::kBytesPerPixel[format] : 0;
}

inline int GetRowBytesFromWidthAndFormat(int width, int format)
{
    return width * GetBytesFromTextureFormat(format);
}

// The bytes an owning image allocates behind its pixel rows, so that samplers may read one
// pixel past a row.
inline int GetImageStoragePadding(int format)
{
    return 16;
}

inline bool IsValidTextureFormat(int format)
{
    using texture_format_detail::InRange;
    return InRange(format, 1, 22) || InRange(format, 28, 36) || InRange(format, 41, 61);
}

inline bool IsCompressedTextureFormat(int format)
{
    using texture_format_detail::InRange;
    return InRange(format, 10, 12) || InRange(format, 28, 36) || InRange(format, 41, 59);
}

inline bool IsCrunchedTextureFormat(int format)
{
    return format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched;
}

inline bool IsATCTextureFormat(int format)
{
    return format == kTexFormatATC_RGB4 || format == kTexFormatATC_RGBA8;
}

inline bool HasAlphaTextureFormat(int format)
{
    switch (format)
    {
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
    case 9:
    case 11:
    case 12:
    case 13:
    case 14:
    case 17:
    case 20:
    case 29:
    case 31:
    case 33:
    case 36:
    case 46:
    case 47:
        return true;
    default:
        return texture_format_detail::InRange(format, 54, 59);
    }
}

inline bool IsHalfTextureFormat(int format)
{
    return texture_format_detail::InRange(format, kTexFormatRHalf, kTexFormatRGBAHalf);
}

inline bool IsFloatTextureFormat(int format)
{
    return format == kTexFormatARGBFloat || texture_format_detail::InRange(format, 18, 20) ||
           format == kTexFormatRGBFloat;
}

// The pixel alignment of rectangles read out of a block-compressed image.
inline int GetTextureFormatBlockSize(int format)
{
    using texture_format_detail::InRange;
    return InRange(format, 10, 12) || InRange(format, 34, 36) || InRange(format, 41, 47) ? 4 : 1;
}

// The smallest width or height at which one mip level of the format is stored.
inline int GetTextureFormatMinimumSize(int format)
{
    using texture_format_detail::InRange;
    if (InRange(format, 30, 31))
        return 16;
    if (InRange(format, 32, 33))
        return 8;
    return GetTextureFormatBlockSize(format);
}

// Render-texture format numbers: depth {1, 3}; half-precision targets {1, 2, 3, 13, 15};
// 32-bit float targets {11, 12, 14}.
inline bool IsDepthRTFormat(int format)
{
    return format == 1 || format == 3;
}
inline bool IsHalfRTFormat(int format)
{
    return format == 1 || format == 2 || format == 3 || format == 13 || format == 15;
}
inline bool IsFloatRTFormat(int format)
{
    return format == 11 || format == 12 || format == 14;
}

// Whether an image view may hold the format at that size.
inline bool IsValidImageFormat(int width, int height, int format)
{
    using texture_format_detail::InRange;
    return width > 0 && height > 0 &&
           (InRange(format, 1, 8) || InRange(format, 13, 21) || format == kTexFormatRGBFloat ||
            format == kTexFormatABGR32);
}

// One plus the index of the highest set bit of the largest side (0 for 0 x 0 x 0).
int CalculateMipMapCount3D(int width, int height, int depth);
// Bytes of the first `levels` levels of a 2D image (0 for an empty size or no levels).
int CalculateImageMipMapSize(int width, int height, int format, int levels);
// Bytes of the whole 2D mip chain.
int CalculateImageFullMipMapSize(int width, int height, int format);
