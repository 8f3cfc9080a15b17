#pragma once
// Half-precision vertex and pixel values to float. The exact values of all 65,536 half bit
// patterns (denormals, infinities and NaN included) come from the pixel blitter's table,
// so mesh and texture code convert halves the same way.

#include "Runtime/Textures/Blitter.h"

#include <cstdint>

inline void HalfToFloat(uint16_t half, float& out)
{
    out = Blitter::GetHalfToFloatTable()[half];
}
