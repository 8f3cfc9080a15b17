#pragma once
// Operations on block-compressed image data that the texture code needs: software DXT
// compression of RGBA32 pixels, decoding of a block-aligned rectangle and widening DXT1
// blocks to DXT5. Copying block rows into a larger image is the device's
// (Runtime/GfxDevice/TextureImage.h).

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

// Compresses a tightly packed RGBA32 image (row pitch width x 4) into DXT5 blocks when
// withAlpha, else DXT1 blocks, in block-row order from row 0. Partial edge blocks repeat
// the pixels present. `dither` selects the encoder's dithering mode.
void CompressImageDXT(int width, int height, const uint8_t* rgbaPixels, uint8_t* output, bool withAlpha,
                      bool dither);

// Decodes the block-aligned area that covers the rectangle into a new RGBA32 buffer from the
// temporary allocator (free with kMemTempAlloc); fills the block size and the area width.
// The caller finds pixel (px, py) at ((py mod b) x areaWidth + (px mod b)) x 4 when its
// rectangle starts there. DXT1, DXT3 and DXT5 only; null for other formats, an empty
// rectangle or one that reaches beyond the image.
uint8_t* DecompressImageRect(const uint8_t* data, int width, int height, TextureFormat format, int x, int y,
                             int rectWidth, int rectHeight, int& blockSize, int& areaWidth);

// Writes each DXT1 block as a DXT5 block with an opaque alpha block, destination rows of
// ceil(destinationWidth / 4) x 16 bytes; returns that row pitch.
int ConvertDXT1ToDXT5Blocks(const uint8_t* source, int width, int height, uint8_t* destination,
                            int destinationWidth);
