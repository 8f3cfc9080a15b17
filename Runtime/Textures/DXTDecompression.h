#pragma once
// Decoding of DXT1, DXT3 and DXT5 block images into RGBA32 pixels on the CPU, for script
// reads, conversions and devices without hardware support for the formats. Blocks cover
// 4 x 4 pixels, block rows top first; the palette arithmetic below fixes the exact values.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

// The four colours of a colour block (R, G, B, A bytes each): the two R5G6B5 end points
// widened by bit replication; when the first end point is above the second two thirds-way
// mixes, else their mean and transparent black.
void DecodeDXT1Palette(const uint8_t* colorBlock, uint8_t palette[4][4]);
// The sixteen 4-bit alphas of an explicit alpha block, scaled to 0..255 (row order).
void DecodeDXT3Alpha(const uint8_t* alphaBlock, uint8_t alphas[16]);
// The eight alphas an interpolated alpha block indexes: a0, a1 and six sevenths-way mixes
// rounded to nearest when a0 > a1, else four fifths-way mixes, 0 and 255.
void DecodeDXT5Alpha(uint8_t a0, uint8_t a1, uint8_t palette[8]);

// Decodes ceil(width / 4) x ceil(height / 4) blocks into RGBA32 pixels at a pitch of
// destinationPitch pixels, writing whole 4 x 4 blocks (the destination holds the
// block-aligned size). False, nothing written, for formats other than DXT1, DXT3 and DXT5.
// The source holds all the blocks.
bool DecompressDXTImage(TextureFormat format, int width, int height, const void* blocks, int destinationPitch,
                        uint8_t* destination);
// The same; the last argument is not used.
bool DecompressDXTImage(TextureFormat format, int width, int height, const void* blocks, int destinationPitch,
                        uint8_t* destination, int unused);
