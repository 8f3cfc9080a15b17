#pragma once
// Pixel access over raw image memory: single pixels and rectangles read and written as
// float or 8-bit colours, per-format conversions, wrap handling of outside coordinates and
// bilinear sampling. Rows are width x bytes per pixel long (except for SetImagePixel, which
// takes a view). DXT1/3/5 images are read through a temporary block decompression; every
// refusal logs one error.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/GfxDevice/TextureImage.h"

#include <cstdint>

// Wrap modes of the coordinate adjustment: 0 repeats, any other value clamps.
enum ImageWrapMode
{
    kImageWrapRepeat = 0,
    kImageWrapClamp = 1,
};

// Moves a coordinate outside [0, size - 1] inside by the wrap mode.
int AdjustImageCoordinate(int coordinate, int size, int wrapMode);

void SetImagePixel(const ImageReference& image, int x, int y, int wrapMode, const ColorRGBAf& color);
ColorRGBAf GetImagePixel(const uint8_t* data, int width, int height, int format, int wrapMode, int x, int y);
ColorRGBAf GetImagePixelBilinear(const uint8_t* data, int width, int height, int format, int wrapMode,
                                 float u, float v);
bool SetImagePixels(uint8_t* data, int width, int height, int format, int x, int y, int blockWidth,
                    int blockHeight, int colorCount, const ColorRGBAf* colors);
bool GetImagePixels(const uint8_t* data, int width, int height, int format, int x, int y, int blockWidth,
                    int blockHeight, ColorRGBAf* colors);
bool GetImagePixels32(const uint8_t* data, int width, int height, int format, int x, int y, int blockWidth,
                      int blockHeight, ColorRGBA32* colors);

// Per-pixel conversions; an unsupported format logs its message and leaves the output alone.
void WritePixelFromColor(uint8_t* pixel, const ColorRGBAf& color, int format);
void WritePixelFromRGBA32(uint8_t* pixel, const uint8_t* rgba, int format);
void ReadPixelToColor(const uint8_t* pixel, int format, ColorRGBAf& color);
void ReadPixelToRGBA32(const uint8_t* pixel, int format, uint8_t* rgba);
