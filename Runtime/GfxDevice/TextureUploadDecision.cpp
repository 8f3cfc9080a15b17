/*
 * Decides whether a texture can be uploaded in its own format, and prepares the pixels when it
 * cannot. DecideUploadFormat settles the usage mode and the flags; DecompressForUpload and
 * ConvertForUpload take a usage mode and re-encode lightmap pixels once they are in RGBA32 or
 * ARGB32.
 */
#include "Runtime/GfxDevice/TextureUploadDecision.h"

#include <algorithm>

bool IsAlwaysDecompressedFormat(int format)
{
    return (format >= 30 && format <= 36) || (format >= 45 && format <= 59);
}

TextureUploadDecision DecideUploadFormat(int format, int& usageMode, int colorSpace,
                                         const TextureUploadCaps& caps)
{
    TextureUploadDecision result;
    result.compressed = format >= kTexFormatDXT1 && format <= kTexFormatDXT5;
    const bool keepLightmap = caps.fixedFunctionTextureUnits >= 3 && caps.lightmapConversion;
    // Settled before the tests below, which read it: the caller's mode becomes 0 unless it is the
    // RGBM lightmap mode and both caps allow it.
    if (usageMode != kTexUsageLightmapRGBM || !keepLightmap)
        usageMode = 0;
    result.decompress =
        (result.compressed && (!caps.hasS3TC || usageMode != 0)) || IsAlwaysDecompressedFormat(format);
    if (result.compressed && colorSpace == kTexColorSpaceConvert)
        result.decompress = true;
    // Cleared last because the tests above still need it; the two flags are never both true on
    // return.
    if (result.decompress)
        result.compressed = false;
    return result;
}

bool DecompressForUpload(int width, int height, int format, const uint8_t* data, size_t dataSize,
                         std::vector<uint8_t>& temporary, int& rowBytes, int usageMode, int colorSpace,
                         int level)
{
    (void)colorSpace;
    (void)level;
    // Rounded up to whole blocks because DecompressImage writes whole blocks: width 5 gives 8 and
    // a pitch of 32 bytes.
    const int blockWidth = std::max(4, (width + 3) & ~3);
    const int blockHeight = std::max(4, (height + 3) & ~3);
    temporary.assign(CalculateImageSize(blockWidth, blockHeight, kTexFormatRGBA32), 0);
    // The pitch of the decoded image: a level narrower than its block keeps the block's
    // rows, so the rows of the upload are found at this distance.
    rowBytes = blockWidth * 4;
    if (!DecompressImage(width, height, format, data, dataSize, temporary.data(), rowBytes))
    {
        temporary.clear();
        return false;
    }
    if (usageMode == kTexUsageLightmapRGBM)
    {
        ImageReference image(blockWidth, blockHeight, rowBytes, kTexFormatRGBA32, temporary.data());
        EncodeLightmapRGBM(image);
    }
    return true;
}

bool ConvertForUpload(const ImageReference& source, ImageReference& destination, int uploadFormat,
                      int usageMode, int colorSpace, int width, int height)
{
    if (usageMode == 0 && colorSpace != kTexColorSpaceConvert)
        return false;
    if (uploadFormat == kTexFormatRGBA32 || uploadFormat == kTexFormatARGB32)
    {
        destination.BlitImage(source);
        if (usageMode == kTexUsageLightmapRGBM)
            EncodeLightmapRGBM(destination);
        return true;
    }
    // The lightmap step needs alpha and accepts just RGBA32 and ARGB32, so a target such as RGB24
    // is reached through an RGBA32 copy, and alpha is dropped afterwards.
    std::vector<uint8_t> pixels(CalculateImageSize(width, height, kTexFormatRGBA32));
    ImageReference temporary(width, height, width * 4, kTexFormatRGBA32, pixels.data());
    temporary.BlitImage(source);
    if (usageMode == kTexUsageLightmapRGBM)
        EncodeLightmapRGBM(temporary);
    destination.BlitImage(temporary);
    return true;
}
