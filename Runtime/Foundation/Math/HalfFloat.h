#pragma once
// Half-precision floats to and from float: rounding half up, denormals kept, overflow to
// infinity. The exact values of all 65,536 half bit patterns (denormals, infinities and NaN
// included) come from one read-only table built by the compiler, so pixel, vertex and device
// code convert halves the same way. Any thread may call these.

#include <cstdint>

uint16_t FloatToHalf(float value);
float HalfToFloat(uint16_t half);
// The 65,536 exact float values of every half bit pattern.
const float* GetHalfToFloatTable();

inline void HalfToFloat(uint16_t half, float& out)
{
    out = GetHalfToFloatTable()[half];
}
