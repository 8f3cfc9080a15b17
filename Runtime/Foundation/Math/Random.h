#pragma once
// A small seeded xorshift128 generator (shifts 11, 8, 19); copies are independent
// generators and the sequences are reproducible from the seed.

#include "Runtime/Foundation/Math/Vector3.h"

#include <cstdint>

class Rand
{
public:
    explicit Rand(uint32_t seed = 0) { SetSeed(seed); }

    void SetSeed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }

    uint32_t Get()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }

    // [0, 1], both ends reachable.
    float GetFloat() { return GetFloatFromInt(Get()); }
    // [-1, 1].
    float GetSignedFloat() { return GetFloat() * 2.0f - 1.0f; }

    // The low 23 bits scaled so that 0x7FFFFF gives exactly 1.0.
    static float GetFloatFromInt(uint32_t value)
    {
        return static_cast<float>(double(float(value & 0x007FFFFFu)) * double(1.192093e-7f));
    }
    // Bits 15..22.
    static uint8_t GetByteFromInt(uint32_t value) { return static_cast<uint8_t>(value >> 15); }

    uint32_t x, y, z, w;
};

// t * a + (1 - t) * b for the generator's next float t.
inline float RandomInRange(Rand& generator, float a, float b)
{
    const float t = generator.GetFloat();
    return t * a + (1.0f - t) * b;
}

// A point of the box with these half extents, centred on the origin: each component is drawn
// between e and -e, z first, then y, then x (the order fixes which draw lands where, so a
// seeded sequence gives the same points everywhere).
inline Vector3f RandomPointInsideBox(Rand& generator, const Vector3f& extents)
{
    Vector3f point;
    for (int axis = 2; axis >= 0; --axis)
    {
        const float t = generator.GetFloat();
        point[axis] = (1.0f - t) * extents[axis] + t * -extents[axis];
    }
    return point;
}

// The one process-wide generator that the scripts' Random class draws from; it lives for the
// whole process.
inline Rand& GetScriptingRand()
{
    static Rand generator;
    return generator;
}
