#include "Runtime/GfxDevice/TextureFormat.h"

#include <algorithm>
#include <climits>

namespace
{
// The index of the highest set bit; -1 for 0. Halves through 16, 8 and 4 bits, then looks
// the last nibble up.
int MipCountHighestBitIndex(uint32_t value)
{
    static const int kNibble[16] = {-1, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};
    int base = 0;
    if (value & 0xFFFF0000u)
    {
        value >>= 16;
        base += 16;
    }
    if (value & 0xFF00u)
    {
        value >>= 8;
        base += 8;
    }
    if (value & 0xF0u)
    {
        value >>= 4;
        base += 4;
    }
    const int nibble = kNibble[value & 0xF];
    return nibble < 0 ? -1 : base + nibble;
}
} // namespace

int CalculateMipMapCount3D(int width, int height, int depth)
{
    const int largest = std::max(width, std::max(height, depth));
    return 1 + MipCountHighestBitIndex(largest > 0 ? uint32_t(largest) : 0u);
}

int CalculateImageMipMapSize(int width, int height, int format, int levels)
{
    if (width == 0 || height == 0 || levels < 1)
        return 0;
    // Summed in 64 bits: sizes from files must not wrap into small allocations.
    long long total = 0;
    for (int level = 0; level < levels && level < 32; ++level)
        total +=
            (long long)CalculateImageSize(std::max(width >> level, 1), std::max(height >> level, 1), format);
    return total > INT_MAX ? INT_MAX : int(total);
}

int CalculateImageFullMipMapSize(int width, int height, int format)
{
    return CalculateImageMipMapSize(width, height, format, CalculateMipMapCount3D(width, height, 1));
}
