#pragma once
// The blitter's float and half pixel work: temporary images, the float/half format tests,
// the row converters between float and half formats, the row blend of the bilinear float
// scaler and the conversions between byte-channel images and float or half images.

#include "Runtime/Textures/Blitter.h"

#include <cstddef>
#include <cstdint>

bool IsFloatPixelFormat(int format);
bool IsHalfPixelFormat(int format);

// Converts `count` pixels of one row between two float or half formats.
typedef void (*FloatRowConvertFunction)(const uint8_t* source, uint8_t* destination, int count);

struct FloatRowConverter
{
    bool twoStep = false;
    FloatRowConvertFunction first = nullptr;
    FloatRowConvertFunction second = nullptr;
    uint8_t* intermediate = nullptr;
    int intermediateCapacity = 0;
    int intermediatePixelBytes = 0;
};

bool HasDirectFloatConverter(int sourceFormat, int destinationFormat);
// The converter of a pair with a direct converter (two different formats among 16 to 23);
// an empty choice otherwise.
void SelectFloatRowConverter(FloatRowConverter& converter, int sourceFormat, int destinationFormat);
// Runs the chosen converter over one row.
void ConvertFloatRow(const FloatRowConverter& converter, const uint8_t* source, uint8_t* destination,
                     int count);

// One output row of the bilinear float scaler over pixels of four floats. Positions are
// unsigned 16.16 fixed point; w weighs the lower row.
struct FloatRowBlend
{
    float* output = nullptr;
    const float* upper = nullptr;
    const float* lower = nullptr;
    int count = 0;
    uint32_t x = 0;
    uint32_t step = 0;
    float w = 0.0f;
    // Pixels in the source rows: the right neighbour of the last one is that pixel itself.
    int sourceWidth = 0;
};
void BlendFloatRows(const FloatRowBlend& blend);

// Over the destination's width and height; the source is at least that large.
void ConvertBytesToFloat(const BlitterImage& source, const BlitterImage& destination);
void ConvertBytesToHalf(const BlitterImage& source, const BlitterImage& destination);
void ConvertHalfToBytes(const BlitterImage& destination, const BlitterImage& source);
void ConvertFloatToBytes(const BlitterImage& destination, const BlitterImage& source);
