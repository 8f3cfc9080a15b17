/*
 * Converts between float and half by moving the exponent between the biases 127 and 15 and the
 * mantissa by 13 bits. Half to float is a plain table lookup. Float to half takes the sign and
 * exponent from a small table when the result is an ordinary half, and handles denormals,
 * infinities, NaN and the top exponent step by step.
 */
#include "Runtime/Foundation/Math/HalfFloat.h"

#include <bit>
#include <cstring>

namespace
{
// The conversion tables, computed by the compiler: the executable carries them read-only, so
// the start-up builds nothing and no thread can see them half made.
struct HalfFloatTableSet
{
    float halfToFloat[65536];
    uint16_t floatToHalfBase[512];
};

constexpr HalfFloatTableSet MakeHalfFloatTables()
{
    HalfFloatTableSet tables{};
    for (uint32_t h = 0; h < 65536; ++h)
    {
        const uint32_t sign = (h >> 15) & 1u, exponent = (h >> 10) & 0x1Fu, mantissa = h & 0x3FFu;
        uint32_t bits = sign << 31;
        if (exponent == 0)
        {
            // mantissa * 2^-24, exact: normalised at its highest set bit (zero stays zero).
            if (mantissa != 0)
            {
                int top = 9;
                while ((mantissa >> top) == 0)
                    --top;
                // The highest set bit becomes the implicit one and is masked off. Mantissa 1 has
                // top = 0 and exponent 103, which is 2^-24.
                bits |= (uint32_t(top + 103) << 23) | ((mantissa << (23 - top)) & 0x7FFFFFu);
            }
        }
        else if (exponent == 31)
            bits |= 0x7F800000u | (mantissa << 13);
        else
            bits |= ((exponent + 112) << 23) | (mantissa << 13);
        tables.halfToFloat[h] = std::bit_cast<float>(bits);
    }
    // An entry is non-zero exactly for float exponents 113..141, which are half exponents 1..29,
    // so 0 can mark the inputs that need the longer path. Exponent 127 (1.0) gives 0x3C00.
    for (int sign = 0; sign < 2; ++sign)
        for (int exponent = 0; exponent < 256; ++exponent)
            tables.floatToHalfBase[sign * 256 + exponent] =
                exponent >= 113 && exponent <= 141 ? uint16_t((sign << 15) | ((exponent - 112) << 10)) : 0;
    return tables;
}

constexpr HalfFloatTableSet kHalfFloatTables = MakeHalfFloatTables();

const HalfFloatTableSet& HalfFloatTables()
{
    return kHalfFloatTables;
}
} // namespace

uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    // Negative zero also becomes plain 0.
    if ((bits & 0x7FFFFFFFu) == 0)
        return 0;
    const uint32_t sign = bits >> 31;
    const int exponent = int((bits >> 23) & 0xFF);
    uint32_t mantissa = bits & 0x7FFFFFu;
    const uint16_t base = HalfFloatTables().floatToHalfBase[sign * 256 + uint32_t(exponent)];
    if (base != 0)
        return uint16_t(base + ((mantissa + 0x1000) >> 13)); // a carry steps into the exponent
    int e = exponent - 112;
    // Magnitudes below 2^-25, less than half the smallest denormal, become 0 without a sign.
    if (e < -10)
        return 0;
    if (e <= 0)
    {
        // The implicit one is made explicit and shifted to denormal scale, then bit 12 decides the
        // rounding. 2^-25 gives m = 0x1000 and rounds up to half 1. A carry out of the largest
        // denormal yields 0x400, the smallest normal half.
        uint32_t m = (mantissa | 0x800000u) >> (1 - e);
        if (m & 0x1000u)
            m += 0x2000u;
        return uint16_t((sign << 15) | (m >> 13));
    }
    if (e == 143)
    {
        if (mantissa == 0)
            return uint16_t((sign << 15) | 0x7C00u);
        uint32_t top = mantissa >> 13;
        // A NaN whose upper mantissa bits are all zero would otherwise turn into infinity.
        if (top == 0)
            top = 1;
        return uint16_t((sign << 15) | 0x7C00u | top);
    }
    // Finite values from 32768 up arrive here. 65520 has mantissa 0x7FF000, carries to exponent 31
    // and becomes infinity, while anything just below it rounds to 65504.
    mantissa += 0x1000u; // round half up at bit 12
    if (mantissa & 0x800000u)
    {
        mantissa = 0;
        ++e;
    }
    if (e > 30)
        return uint16_t((sign << 15) | 0x7C00u);
    return uint16_t((sign << 15) | (uint32_t(e) << 10) | (mantissa >> 13));
}

float HalfToFloat(uint16_t half)
{
    return HalfFloatTables().halfToFloat[half];
}

const float* GetHalfToFloatTable()
{
    return HalfFloatTables().halfToFloat;
}
