#pragma once
// Encoders of images into PNG and JPEG bytes. Rows are written from the image's last row
// to its first, so that a texture (bottom row first in memory) comes out upright.

#include "Runtime/GfxDevice/TextureImage.h"

#include <cstdint>
#include <vector>

// The one PNG writer: rows of an RGB24 or RGBA32 image, the last row first when
// `lastRowFirst` is set, else in memory order; compression level 1. False (bytes empty)
// when the image has another format or no data, or the library fails.
bool EncodePNGRows(const ImageReference& image, bool lastRowFirst, std::vector<uint8_t>& bytes);

// PNG of the image: RGBA when its format has alpha, else RGB, converting other formats
// first. True when at least one byte was produced.
bool ConvertImageToPNGBuffer(const ImageReference& image, std::vector<uint8_t>& bytes);
// JPEG of the image at `quality` (converted to RGB24 first when needed). True when at least
// one byte was produced.
bool ConvertImageToJPGBuffer(const ImageReference& image, std::vector<uint8_t>& bytes, int quality);
// Encodes to PNG and writes the bytes to the file; false when either fails.
bool SaveImageToPNGFile(const ImageReference& image, const char* path);
