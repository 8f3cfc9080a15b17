/*
 * Builds, sums and converts nine-coefficient lighting probes. Ambient colour, directional lights
 * and first-order probes are accumulated by plain addition, so a probe must hold defined values,
 * for instance from SetZero, before the first one. Stored values carry the factors of
 * SHEvaluationConstants; ConvertSHToGammaSpace takes them off, evaluates a cubic through SHSquare
 * and SHProduct, and puts them back. Those products use a tensor table that is built on first use
 * and only read afterwards.
 */
#include "Runtime/Foundation/Math/SphericalHarmonicsL2.h"

#include <cmath>
#include <cstring>
#include <mutex>

// The negative entries match the negative signs in Basis, so the two cancel when multiplied: for
// y, -0.325735 * -0.48860252 is about 0.159.
const float SHEvaluationConstants[9] = {0.28209478f,  -0.325735f,  0.325735f,    -0.325735f, 0.27313709f,
                                        -0.27313709f, 0.07884789f, -0.27313709f, 0.13656855f};

namespace
{
// Expects a unit vector. The index order (constant, y, z, x, xy, yz, z squared, xz, x squared
// minus y squared) is also that of sh and SHEvaluationConstants.
void Basis(float x, float y, float z, float out[9])
{
    out[0] = 0.2820948f;
    out[1] = -0.48860252f * y;
    out[2] = 0.48860252f * z;
    out[3] = -0.48860252f * x;
    out[4] = 1.0925485f * x * y;
    out[5] = -1.0925485f * y * z;
    out[6] = 0.9461747f * (z * z - 0.33333334f);
    out[7] = -1.0925485f * x * z;
    out[8] = 0.54627424f * (x * x - y * y);
}

// The triple-product tensor T[i][j][k] = integral over the sphere of Y_i Y_j Y_k, computed
// once by a quadrature that is exact for the degree-6 products of the basis (Gauss-Legendre
// in cos(theta), evenly spaced in phi). Only the non-zero entries are kept.
struct TripleProduct
{
    struct Term
    {
        int i, j, k;
        float weight;
    };
    // Room for all 729 index triples, so count cannot run past the end.
    Term terms[9 * 9 * 9];
    int count = 0;
};

// Must keep the order and signs of Basis, because the tensor's indices are applied to coefficients
// made with Basis. Entry 6 is the same polynomial factored differently: 3 * 0.31539 = 0.94617.
void BasisDouble(double x, double y, double z, double out[9])
{
    out[0] = 0.28209479177387814;
    out[1] = -0.4886025119029199 * y;
    out[2] = 0.4886025119029199 * z;
    out[3] = -0.4886025119029199 * x;
    out[4] = 1.0925484305920792 * x * y;
    out[5] = -1.0925484305920792 * y * z;
    out[6] = 0.31539156525252005 * (3.0 * z * z - 1.0);
    out[7] = -1.0925484305920792 * x * z;
    out[8] = 0.5462742152960396 * (x * x - y * y);
}

const TripleProduct& GetTripleProduct()
{
    static TripleProduct table;
    static std::once_flag built;
    // Concurrent first callers wait here until the table is complete, so none sees a partial
    // count.
    std::call_once(
        built,
        []
        {
            // 5-point Gauss-Legendre (exact to degree 9) times 12 phi steps (exact to degree 11).
            const double nodes[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                                     0.9061798459386640};
            const double weights[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889,
                                       0.4786286704993665, 0.2369268850561891};
            const int phiSteps = 12;
            const double pi = 3.14159265358979323846;
            double tensor[9][9][9] = {};
            for (int a = 0; a < 5; ++a)
                for (int p = 0; p < phiSteps; ++p)
                {
                    const double z = nodes[a];
                    const double r = std::sqrt(1.0 - z * z);
                    const double phi = 2.0 * pi * p / phiSteps;
                    double basis[9];
                    BasisDouble(r * std::cos(phi), r * std::sin(phi), z, basis);
                    // The node weights sum to 2 and the phi steps to 2 pi, so the 60 samples
                    // together weigh 4 pi, the area of the unit sphere.
                    const double w = weights[a] * 2.0 * pi / phiSteps;
                    for (int i = 0; i < 9; ++i)
                        for (int j = 0; j < 9; ++j)
                            for (int k = 0; k < 9; ++k)
                                tensor[i][j][k] += w * basis[i] * basis[j] * basis[k];
                }
            // Integrals that vanish by symmetry come out as rounding residue; the threshold drops
            // them, which shortens the loop in SHProduct.
            for (int i = 0; i < 9; ++i)
                for (int j = 0; j < 9; ++j)
                    for (int k = 0; k < 9; ++k)
                        if (std::fabs(tensor[i][j][k]) > 1e-9)
                            table.terms[table.count++] = {i, j, k, static_cast<float>(tensor[i][j][k])};
        });
    return table;
}
} // namespace

void SphericalHarmonicsL2::SetZero()
{
    std::memset(sh, 0, sizeof(sh));
}

void SphericalHarmonicsL2::Add(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i];
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddAmbient(const ColorRGBAf& color)
{
    // The two factors multiply to about 1, so a red of 0.5 adds 0.5 to sh[0]. Ambient light has no
    // direction, hence only the constant coefficients change.
    const float s = 0.28209478f * 3.5449078f;
    sh[0] += color.r * s;
    sh[9] += color.g * s;
    sh[18] += color.b * s;
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color)
{
    float basis[9];
    Basis(direction.x, direction.y, direction.z, basis);
    const float values[3] = {color.r, color.g, color.b};
    for (int c = 0; c < 3; ++c)
    {
        // White light along +z adds about 0.235 to coefficient 0, 0.471 to 2 and 0.147 to 6 of
        // each channel, and nothing to the others.
        const float g = values[c] * 2.956793f;
        for (int i = 0; i < 9; ++i)
            sh[9 * c + i] += basis[i] * g * SHEvaluationConstants[i];
    }
}

SphericalHarmonicsL2 SphericalHarmonicsL1ToL2(const SHProbeL1& probe)
{
    SphericalHarmonicsL2 result;
    result.SetZero();
    for (int c = 0; c < 3; ++c)
    {
        // Reorders (constant, x, y, z) into (constant, y, z, x) without rescaling; the five
        // second-degree coefficients stay zero.
        result.sh[9 * c + 0] = probe.sh[4 * c + 0];
        result.sh[9 * c + 1] = probe.sh[4 * c + 2];
        result.sh[9 * c + 2] = probe.sh[4 * c + 3];
        result.sh[9 * c + 3] = probe.sh[4 * c + 1];
    }
    return result;
}

void SphericalHarmonicsL2::AddWeightedL1(const SHProbeL1& probe, float weight)
{
    AddWeighted(SphericalHarmonicsL1ToL2(probe), weight);
}

void SHProduct(const SHVector4 a[9], const SHVector4 b[9], SHVector4 out[9])
{
    const TripleProduct& table = GetTripleProduct();
    // Summed in a local array because out may be one of the inputs, as a and b are read until the
    // last term.
    SHVector4 result[9] = {};
    for (int t = 0; t < table.count; ++t)
    {
        const TripleProduct::Term& term = table.terms[t];
        for (int l = 0; l < 4; ++l)
            result[term.k].lane[l] += term.weight * a[term.i].lane[l] * b[term.j].lane[l];
    }
    std::memcpy(out, result, sizeof(result));
}

void SHSquare(const SHVector4 a[9], SHVector4 out[9])
{
    SHProduct(a, a, out);
}

void ConvertSHToGammaSpace(SphericalHarmonicsL2& probe)
{
    SHVector4 u[9];
    for (int i = 0; i < 9; ++i)
    {
        // Removes the stored factors; back below multiplies by the reciprocal of this scale, so
        // the linear term alone would return each coefficient times 2.3.
        const float scale = i == 0 ? 0.28209479f : 0.33820426f;
        for (int c = 0; c < 3; ++c)
            u[i].lane[c] = probe.sh[9 * c + i] / SHEvaluationConstants[i] * scale;
        // SHProduct processes all four lanes, so the unused one needs a defined value.
        u[i].lane[3] = 0.0f;
    }
    SHVector4 u2[9], u3[9];
    SHSquare(u, u2);
    // The cube is built from the already projected square, so whatever the first projection
    // dropped is missing here too.
    SHProduct(u2, u, u3);
    for (int i = 0; i < 9; ++i)
    {
        const float back = (i == 0 ? 3.5449078f : 2.956793f) * SHEvaluationConstants[i];
        for (int c = 0; c < 3; ++c)
        {
            const float value = u2[i].lane[c] * -2.05455f + u[i].lane[c] * 2.3f + u3[i].lane[c] * 0.754545f;
            probe.sh[9 * c + i] = value * back;
        }
    }
}
