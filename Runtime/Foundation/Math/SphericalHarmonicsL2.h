#pragma once
// Third-order spherical harmonics of incoming light: nine coefficients per colour channel,
// channel-major (coefficient i of channel c is sh[9c + i]). Coefficients are stored
// premultiplied by SHEvaluationConstants, so irradiance is a plain sum of coefficient times
// basis polynomial.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Vector3.h"

extern const float SHEvaluationConstants[9];

// A first-order probe: per channel (constant, x, y, z).
struct SHProbeL1
{
    float sh[12];
};

class SphericalHarmonicsL2
{
public:
    enum
    {
        kCoefficientCount = 9,
        kFloatCount = 27
    };

    void SetZero();
    void Add(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    void AddAmbient(const ColorRGBAf& color);
    // direction: a unit vector (not normalised here).
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color);
    void AddWeightedL1(const SHProbeL1& probe, float weight);

    float& GetCoefficient(int channel, int index) { return sh[9 * channel + index]; }
    float GetCoefficient(int channel, int index) const { return sh[9 * channel + index]; }

    float sh[kFloatCount];
};

SphericalHarmonicsL2 SphericalHarmonicsL1ToL2(const SHProbeL1& probe);

// Nine four-lane vectors, one per coefficient; each lane an independent function.
struct SHVector4
{
    float lane[4];
};
// The square of a function, projected back onto the nine basis functions.
void SHSquare(const SHVector4 a[9], SHVector4 out[9]);
// The product of two functions, projected back.
void SHProduct(const SHVector4 a[9], const SHVector4 b[9], SHVector4 out[9]);

// The approximate linear-to-gamma conversion applied to probes rendered in gamma space.
void ConvertSHToGammaSpace(SphericalHarmonicsL2& probe);
