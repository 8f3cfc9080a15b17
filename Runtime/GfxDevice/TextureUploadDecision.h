#pragma once
// Whether a texture level goes to the GPU unchanged, is decompressed on the CPU into RGBA32
// or is converted (lightmaps, one colour-space case). The back ends call these from their
// upload operations, each with the values of its own capability record.

#include "Runtime/GfxDevice/TextureImage.h"

#include <cstdint>
#include <vector>

// Usage mode 2 marks a lightmap that may be re-encoded; colour space 2 asks for the
// conversion path.
enum
{
    kTexUsageLightmapRGBM = 2,
    kTexColorSpaceConvert = 2,
};

// The capability values the decision reads.
struct TextureUploadCaps
{
    bool hasS3TC = false;
    int fixedFunctionTextureUnits = 0;
    bool lightmapConversion = false;
};

struct TextureUploadDecision
{
    bool compressed = false;
    bool decompress = false;
};

// The formats desktop GPUs cannot sample, decoded on the CPU whatever else holds.
bool IsAlwaysDecompressedFormat(int format);

// Decides compressed/decompress for a level and narrows the usage mode: it stays 2 only
// with at least 3 fixed-function texture units and the lightmap-conversion flag, and
// becomes 0 otherwise.
TextureUploadDecision DecideUploadFormat(int format, int& usageMode, int colorSpace,
                                         const TextureUploadCaps& caps);

// Decompresses one level into `temporary` as RGBA32 of the block size (width and height
// rounded up to a multiple of 4, at least 4); `rowBytes` is the pitch of that image. With
// usage mode 2 the lightmap re-encoding follows. False (temporary left empty) when the
// format cannot be decoded or `dataSize` is shorter than the level.
bool DecompressForUpload(int width, int height, int format, const uint8_t* data, size_t dataSize,
                         std::vector<uint8_t>& temporary, int& rowBytes, int usageMode, int colorSpace,
                         int level);

// False when nothing needs converting (usage mode 0, colour space not 2): the caller copies
// the data itself. Otherwise source goes into destination: directly for an RGBA32 or ARGB32
// upload format, through a temporary RGBA32 image for any other; lightmaps are re-encoded
// on the way. True.
bool ConvertForUpload(const ImageReference& source, ImageReference& destination, int uploadFormat,
                      int usageMode, int colorSpace, int width, int height);
