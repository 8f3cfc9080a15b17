/*
 * Computes gradient noise on a lattice of unit cells. The input is split into a cell index and a
 * fraction; chained lookups in the permutation give each of the four cell corners a hash, the hash
 * picks a gradient, and the four gradient products are blended first along x, then along y.
 * Nothing is kept between calls, so equal inputs give equal results.
 */
#include "Runtime/Foundation/Math/PerlinNoise.h"

#include <cmath>

namespace
{
const int kPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,
    69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,
    94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136,
    171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122,
    60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161,
    1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196, 135, 130, 116, 188, 159, 86,
    164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124, 123, 5,   202, 38,  147, 118, 126,
    255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,  223, 183, 170, 213,
    119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,   129, 22,  39,  253,
    19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,  242, 193,
    238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,
    222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

inline int P(int i)
{
    // The mask wraps sums past the end of the table: P(xi) + yi + 1 can reach 511, which reads
    // entry 255.
    return kPermutation[i & 255];
}

inline float Fade(float f)
{
    // 6d^5 - 15d^4 + 10d^3, whose slope is 0 at both ends, so neighbouring cells join smoothly.
    // For d = 0.5 the bracket is 4 and the result 4 * 0.125 = 0.5.
    const double d = f;
    return static_cast<float>(((6.0 * d - 15.0) * d + 10.0) * d * d * d);
}

inline float Lerp(float t, float p, float q)
{
    return p + t * (q - p);
}

inline float Grad(int hash, float dx, float dy)
{
    // The low four bits choose the gradient. A 0.0f stands for the z offset, which is zero in this
    // plane: h = 0 gives dx + dy, h = 5 gives -dx.
    const int h = hash & 15;
    const float a = h < 8 ? dx : dy;
    const float b = h < 4 ? dy : (h == 12 || h == 14 ? dx : 0.0f);
    return ((h & 1) ? -a : a) + ((h & 2) ? -b : b);
}
} // namespace

float PerlinNoise2D(float x, float y)
{
    x = std::fabs(x);
    y = std::fabs(y);
    // Truncated in double precision: inputs beyond the int range stay defined.
    const double tx = std::trunc(double(x)), ty = std::trunc(double(y));
    const float fx = static_cast<float>(double(x) - tx);
    const float fy = static_cast<float>(double(y) - ty);
    const float u = Fade(fx < 1.0f ? fx : 1.0f);
    const float v = Fade(fy < 1.0f ? fy : 1.0f);
    // The pattern repeats every 256 units: x = 257.5 gives xi = 1 and fx = 0.5, as 1.5 does.
    const int xi = static_cast<int>(std::fmod(tx, 256.0)), yi = static_cast<int>(std::fmod(ty, 256.0));
    // The 512-entry table is the permutation twice: index i + 256 reads entry i.
    const int A = P(xi) + yi, AA = P(A), AB = P(A + 1);
    const int B = P(xi + 1) + yi, BA = P(B), BB = P(B + 1);
    return Lerp(v, Lerp(u, Grad(P(AA), fx, fy), Grad(P(BA), fx - 1.0f, fy)),
                Lerp(u, Grad(P(AB), fx, fy - 1.0f), Grad(P(BB), fx - 1.0f, fy - 1.0f)));
}
