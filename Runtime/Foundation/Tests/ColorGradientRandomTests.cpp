/*
 * Checks the colour, gradient, random number, noise and spherical harmonics code against exact or
 * tightly bounded values. Many of the expectations are bit patterns, bytes or fixed sequences, so
 * a change in rounding, draw order or coefficient order fails here even where the result would
 * look much the same. The colour space query is process-wide state, and its test puts it back to
 * null. The other tests build their own objects and do not depend on each other.
 */
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Math/Gradient.h"
#include "Runtime/Foundation/Math/PerlinNoise.h"
#include "Runtime/Foundation/Math/Random.h"
#include "Runtime/Foundation/Math/SphericalHarmonicsL2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

// Three or four digits are doubled, so "#1234" becomes 11 22 33 44, and a form without alpha gets
// FF. Names match in either case. Other lengths, bad digits, unknown names and empty text fail.
TEST(ColorConversions, ParseHtmlColor)
{
    struct Case
    {
        const char* text;
        bool ok;
        uint32_t rgba; // r, g, b, a from the high byte down
    } cases[] = {{"#F00", true, 0xFF0000FFu},         {"#ff000080", true, 0xFF000080u},
                 {"RED", true, 0xFF0000FFu},          {"#12345", false, 0xFFFFFFFFu},
                 {"#GG0000", false, 0xFFFFFFFFu},     {"#1234", true, 0x11223344u},
                 {"#123456", true, 0x123456FFu},      {"lightBlue", true, 0xADD8E6FFu},
                 {"#1234567890", false, 0xFFFFFFFFu}, {"nocolor", false, 0xFFFFFFFFu},
                 {"#", false, 0xFFFFFFFFu},           {"", false, 0xFFFFFFFFu}};
    for (const Case& c : cases)
    {
        // Starts from a colour that no row expects, so a failed parse is seen to write opaque
        // white instead of leaving the output alone.
        ColorRGBA32 color(1, 2, 3, 4);
        EXPECT_EQ(ParseHtmlColor(c.text, color), c.ok) << c.text;
        // Packed by hand with red in the high byte, so the table reads like the HTML text.
        // GetUInt32() has the opposite order, with red in the low byte.
        const uint32_t rgba =
            uint32_t(color.r) << 24 | uint32_t(color.g) << 16 | uint32_t(color.b) << 8 | color.a;
        EXPECT_EQ(rgba, c.rgba) << c.text;
    }
}

// Conversion to integers clamps to the range and rounds to nearest: 0.5 * 255 = 127.5 gives 128,
// and 0.5 * 65535 = 32767.5 gives 32768.
TEST(ColorConversions, NormalisedIntegersGammaAndHalves)
{
    EXPECT_EQ(NormalizedFloatToByte(0.5f), 128);
    EXPECT_EQ(NormalizedFloatToByte(-1.0f), 0);
    EXPECT_EQ(NormalizedFloatToByte(2.0f), 255);
    EXPECT_EQ(NormalizedToWord(0.5f), 32768);
    EXPECT_EQ(ToColorRGBA32(ColorRGBAf(1, 0, 0.5f, 1)), ColorRGBA32(255, 0, 128, 255));
    EXPECT_EQ(ToColorRGBAf(ColorRGBA32(255, 0, 51, 255)).b, float(51 / 255.0));
    EXPECT_EQ(GammaToLinearSpace(1.0f), 1.0f);
    // 0.04 lies on the straight piece at the dark end of the sRGB curve, where the conversion is a
    // plain division by 12.92.
    EXPECT_FLOAT_EQ(GammaToLinearSpace(0.04f), 0.04f / 12.92f);
    EXPECT_EQ(LinearToGammaSpace(-1.0f), 0.0f);
    EXPECT_NEAR(LinearToGammaSpace(GammaToLinearSpace(0.5f)), 0.5f, 1e-3f);
    // Alpha is coverage and not light, so the colour overload passes it through unconverted.
    EXPECT_EQ(GammaToLinearSpace(ColorRGBAf(1, 1, 1, 0.25f)).a, 0.25f);

    // The rows sit at the edges of the half format. 65504 is the largest finite half and 65536
    // becomes infinity. 2^-24 is the smallest non-zero half, and 1e-8 is less than half of that,
    // so it becomes zero.
    struct Half
    {
        float value;
        uint16_t half;
    } halves[] = {{1.0f, 0x3C00}, {65536.0f, 0x7C00}, {1e-8f, 0},         {-2.0f, 0xC000},
                  {0.5f, 0x3800}, {INFINITY, 0x7C00}, {65504.0f, 0x7BFF}, {std::ldexp(1.0f, -24), 0x0001}};
    for (const Half& h : halves)
        EXPECT_EQ(FloatToHalfConverter::Convert(h.value), h.half) << h.value;
    // A half with the exponent bits of infinity is a NaN only if some mantissa bit is set, hence
    // the mask 0x03FF.
    EXPECT_GT(FloatToHalfConverter::Convert(NAN) & 0x03FF, 0); // NaN stays NaN
}

// Without a query the answer is -1, which callers can tell apart from the value a query returns.
TEST(ColorConversions, ActiveColorSpaceComesFromTheInstalledQuery)
{
    SetActiveColorSpaceQuery(nullptr);
    EXPECT_EQ(GetActiveColorSpace(), -1);
    SetActiveColorSpaceQuery([] { return 1; });
    EXPECT_EQ(GetActiveColorSpace(), 1);
    // The query is global, so it is removed again for the tests that follow.
    SetActiveColorSpaceQuery(nullptr);
}

namespace
{
// Sets the colour keys alone; the alpha keys stay those of a default gradient, which evaluates as
// opaque.
Gradient BlackToWhite()
{
    Gradient gradient;
    const Gradient::ColorKey keys[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    gradient.SetColorKeys(keys, 2);
    return gradient;
}
} // namespace

// Blending works on bytes and truncates: halfway between 0 and 255 is 127, not the 128 that
// NormalizedFloatToByte(0.5f) gives. Times outside 0 to 1 take the nearest end's colour.
TEST(Gradient, EvaluatesWithIntegerChannels)
{
    Gradient plain;
    for (float t : {0.0f, 0.3f, 1.0f})
        EXPECT_EQ(plain.Evaluate(t).GetUInt32(), 0xFFFFFFFFu);

    const Gradient ramp = BlackToWhite();
    EXPECT_EQ(ramp.Evaluate(0.5f), ColorRGBA32(0x7F, 0x7F, 0x7F, 255));
    EXPECT_EQ(ramp.Evaluate(-1.0f), ColorRGBA32(0, 0, 0, 255));
    EXPECT_EQ(ramp.Evaluate(2.0f), ColorRGBA32(255, 255, 255, 255));

    Gradient fading;
    const Gradient::AlphaKey alphas[2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    fading.SetAlphaKeys(alphas, 2);
    EXPECT_EQ(fading.Evaluate(0.5f).a, 127);
}

// Key times are stored as 16-bit words, 0 to 65535. The setters always leave at least two keys and
// at most eight, in order of time.
TEST(Gradient, SettersClampSortAndCompleteKeys)
{
    Gradient gradient;
    const Gradient::ColorKey one = {ColorRGBAf(1, 0, 0, 1), 0.4f};
    // A single key is doubled into one at each end, so its own time of 0.4 no longer matters and
    // the gradient is red throughout.
    gradient.SetColorKeys(&one, 1);
    EXPECT_EQ(gradient.m_NumColorKeys, 2);
    EXPECT_EQ(gradient.ctime[0], 0);
    EXPECT_EQ(gradient.ctime[1], 65535);
    EXPECT_EQ(gradient.Evaluate(0.9f), ColorRGBA32(255, 0, 0, 255));

    Gradient sorted;
    const Gradient::AlphaKey alphas[2] = {{0.2f, 0.0f}, {0.6f, 1.0f}};
    sorted.SetAlphaKeys(alphas, 2);
    // Given from last to first, so the setter has to sort: red at 0.0 must end up in key[0] and
    // blue at 1.0 in key[2].
    const Gradient::ColorKey reversed[3] = {
        {ColorRGBAf(0, 0, 1, 1), 1.0f}, {ColorRGBAf(0, 1, 0, 1), 0.5f}, {ColorRGBAf(1, 0, 0, 1), 0.0f}};
    sorted.SetColorKeys(reversed, 3);
    EXPECT_EQ(sorted.ctime[0], 0);
    EXPECT_EQ(sorted.ctime[2], 65535);
    EXPECT_EQ(sorted.key[0].r, 255);
    EXPECT_EQ(sorted.key[2].b, 255);
    // Colour and alpha keys share the key array, with alpha keys in the a bytes and their own
    // times. Sorting the colours must therefore move r, g and b and leave a behind, or the alpha
    // keys would be shuffled.
    EXPECT_EQ(sorted.key[0].a, NormalizedFloatToByte(0.2f)); // alpha bytes stay in place
    EXPECT_EQ(sorted.key[1].a, NormalizedFloatToByte(0.6f));

    Gradient::ColorKey many[12];
    for (int i = 0; i < 12; ++i)
        many[i] = {ColorRGBAf(0, 0, 0, 1), i / 11.0f};
    sorted.SetColorKeys(many, 12);
    EXPECT_EQ(sorted.m_NumColorKeys, 8);
}

// Loading can fill the counts with values no setter would store. Here 200 colour keys are cut to
// the array's 8, and 0 alpha keys become 2, the second copying alpha 40 from the first at time
// 65535.
TEST(Gradient, LoadedCountsAreCompletedOrClamped)
{
    Gradient loaded;
    loaded.key[0] = ColorRGBA32(10, 20, 30, 40);
    loaded.m_NumAlphaKeys = 0;
    loaded.m_NumColorKeys = 200;
    loaded.ValidateLoadedKeys();
    EXPECT_EQ(loaded.m_NumColorKeys, 8);
    EXPECT_EQ(loaded.m_NumAlphaKeys, 2);
    EXPECT_EQ(loaded.key[1].a, 40);
    EXPECT_EQ(loaded.atime[1], 65535);
}

// The optimized form has one list of times for colour and alpha together, each with its complete
// colour.
TEST(Gradient, OptimizedGradientMergesKeyTimes)
{
    OptimizedGradient optimized;
    optimized.Build(Gradient());
    EXPECT_EQ(optimized.count, 2u);
    EXPECT_EQ(optimized.times[0], 0u);
    EXPECT_EQ(optimized.times[1], 65535u);
    EXPECT_EQ(optimized.reciprocals[1], 257u);
    EXPECT_EQ(optimized.colors[1], 0xFFFFFFFFu);

    // Colour keys at 0 and 1 and alpha keys at 0, 0.25 and 1 merge to three times, since the
    // shared ends count once. The colour at 0.25 is the gradient evaluated there.
    Gradient mixed = BlackToWhite();
    const Gradient::AlphaKey alphas[3] = {{1, 0}, {0.5f, 0.25f}, {1, 1}};
    mixed.SetAlphaKeys(alphas, 3);
    optimized.Build(mixed);
    ASSERT_EQ(optimized.count, 3u);
    EXPECT_EQ(optimized.times[1], NormalizedToWord(0.25f));
    EXPECT_EQ(optimized.colors[1], mixed.Evaluate(optimized.times[1] / 65535.0f).GetUInt32());
}

// The same seed must give the same sequence on each run, whether it is passed to the constructor
// or to SetSeed.
TEST(Rand, ReproducibleSequencesAndForms)
{
    // Each state word is 1812433253 times the one before plus 1, wrapping at 32 bits: 0, 1,
    // 1812433254, 1900727103. With x = 0 the first draw is w ^ (w >> 19), which is 1900727103 ^
    // 3625 = 1900725526.
    Rand zero;
    EXPECT_EQ(zero.x, 0u);
    EXPECT_EQ(zero.y, 1u);
    EXPECT_EQ(zero.z, 1812433254u);
    EXPECT_EQ(zero.w, 1900727103u);
    EXPECT_EQ(zero.Get(), 1900725526u);

    Rand a(1234), b(1234);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(a.Get(), b.Get());
    const uint32_t first = Rand(99).Get();
    a.SetSeed(99);
    EXPECT_EQ(a.Get(), first);

    // The float comes from the low 23 bits divided by 0x7FFFFF, so 1.0 itself can be drawn. The
    // upper nine bits are ignored, which is why 0xFF800000 gives 0.
    EXPECT_EQ(Rand::GetFloatFromInt(0x7FFFFF), 1.0f);
    EXPECT_EQ(Rand::GetFloatFromInt(0), 0.0f);
    EXPECT_EQ(Rand::GetFloatFromInt(0xFF800000u), 0.0f);
    EXPECT_EQ(Rand::GetByteFromInt(0x00FF8000u), 255);
    for (int i = 0; i < 1000; ++i)
    {
        const float f = a.GetSignedFloat();
        EXPECT_GE(f, -1.0f);
        EXPECT_LE(f, 1.0f);
        const float r = RandomInRange(a, 2.0f, 5.0f);
        EXPECT_GE(r, 2.0f);
        EXPECT_LE(r, 5.0f);
    }
}

// The order of the draws is part of the result: swapping two axes would give other points for the
// same seed.
TEST(Rand, PointsInsideABoxDrawZThenYThenX)
{
    const Vector3f extents(1.0f, 2.0f, 3.0f);
    // Two generators with one seed: the first makes the point and the second repeats its draws by
    // hand.
    Rand generator(7), copy(7);
    const Vector3f point = RandomPointInsideBox(generator, extents);
    // The draws by hand, in the order the components take them.
    const float tz = copy.GetFloat(), ty = copy.GetFloat(), tx = copy.GetFloat();
    // A draw of 0 gives +extent and a draw of 1 gives -extent. The comparison is exact, so the
    // formula has to keep this form.
    EXPECT_EQ((1.0f - tz) * 3.0f + tz * -3.0f, point.z);
    EXPECT_EQ((1.0f - ty) * 2.0f + ty * -2.0f, point.y);
    EXPECT_EQ((1.0f - tx) * 1.0f + tx * -1.0f, point.x);
    // Equal next values show that the point used three draws and left the generator where the copy
    // is.
    EXPECT_EQ(copy.Get(), generator.Get());
    for (int i = 0; i < 1000; ++i)
    {
        const Vector3f p = RandomPointInsideBox(generator, extents);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_LE(std::fabs(p[axis]), extents[axis]) << "axis " << axis;
        }
    }
    // A flat box gives points in its plane.
    EXPECT_EQ(0.0f, RandomPointInsideBox(generator, Vector3f(1.0f, 0.0f, 1.0f)).y);
}

// The noise is zero at whole coordinates, and a negative coordinate gives the value of its
// positive twin.
TEST(PerlinNoise2D, ZeroAtIntegersAndMirrored)
{
    EXPECT_EQ(PerlinNoise2D(3, 7), 0.0f);
    EXPECT_EQ(PerlinNoise2D(0, 0), 0.0f);
    for (float x : {0.3f, 1.7f, 12.25f})
    {
        EXPECT_EQ(PerlinNoise2D(-x, 0.6f), PerlinNoise2D(x, 0.6f));
        EXPECT_EQ(PerlinNoise2D(x, -0.6f), PerlinNoise2D(x, 0.6f));
        EXPECT_LE(std::fabs(PerlinNoise2D(x, 0.6f)), 1.5f);
    }
    EXPECT_NE(PerlinNoise2D(0.5f, 0.5f), PerlinNoise2D(1.5f, 0.5f));
    // These coordinates lie far beyond the range of a 32-bit integer, and the result must still be
    // finite.
    EXPECT_TRUE(std::isfinite(PerlinNoise2D(3e10f, 1e20f)));
}

// Coefficient 0 is the constant term, 1 to 3 are the linear ones and 4 to 8 the quadratic ones.
// Ambient light touches the constant term alone.
TEST(SphericalHarmonicsL2, AmbientDirectionalAndL1)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    sh.AddAmbient(ColorRGBAf(1, 1, 1, 1));
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(sh.GetCoefficient(c, 0), 1.0f, 1e-6f);
        for (int i = 1; i < 9; ++i)
            EXPECT_EQ(sh.GetCoefficient(c, i), 0.0f);
    }

    sh.SetZero();
    sh.AddDirectionalLight(Vector3f(0, 0, 1), ColorRGBAf(1, 1, 1, 1));
    // For a direction along z, the terms that contain x or y vanish, which leaves 0, 2 and 6.
    for (int i : {1, 3, 4, 5, 7, 8})
        EXPECT_EQ(std::fabs(sh.GetCoefficient(0, i)), 0.0f) << i;
    EXPECT_NE(sh.GetCoefficient(0, 0), 0.0f);
    EXPECT_NE(sh.GetCoefficient(0, 6), 0.0f);
    EXPECT_FLOAT_EQ(sh.GetCoefficient(0, 2), 0.48860252f * 2.956793f * 0.325735f);

    SHProbeL1 probe = {};
    probe.sh[0] = 1, probe.sh[1] = 2, probe.sh[2] = 3, probe.sh[3] = 4;
    const SphericalHarmonicsL2 l2 = SphericalHarmonicsL1ToL2(probe);
    // The linear terms are stored in a different order in the two forms: L2 coefficients 1, 2, 3
    // come from probe entries 2, 3, 1. The quadratic terms have no source and are zero.
    const float expected[9] = {1, 3, 4, 2, 0, 0, 0, 0, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(l2.sh[i], expected[i]) << i;
    SphericalHarmonicsL2 sum;
    sum.SetZero();
    sum.AddWeightedL1(probe, 2.0f);
    // The weighted sum reorders in the same way: coefficient 1 takes probe.sh[2] = 3, times the
    // weight 2.
    EXPECT_EQ(sum.sh[1], 6.0f);
}

// The four lanes are computed side by side. Each case fills a different lane and reads that same
// lane of the output.
TEST(SphericalHarmonicsL2, SquareProductAndGamma)
{
    SHVector4 a[9] = {};
    a[0].lane[0] = 2.0f;
    SHVector4 out[9];
    SHSquare(a, out);
    // The constant basis function is 0.28209479, so squaring a lone coefficient of 2 gives
    // 0.28209479 * 2 * 2 in coefficient 0.
    EXPECT_NEAR(out[0].lane[0], 0.28209479f * 4.0f, 1e-5f);
    for (int i = 1; i < 9; ++i)
        EXPECT_NEAR(out[i].lane[0], 0.0f, 1e-6f);

    // Coefficient 0 of a square is 0.28209479 times the sum of squares.
    SHVector4 b[9] = {};
    float sum = 0;
    for (int i = 0; i < 9; ++i)
    {
        b[i].lane[1] = 0.1f * (i + 1);
        sum += b[i].lane[1] * b[i].lane[1];
    }
    SHSquare(b, out);
    EXPECT_NEAR(out[0].lane[1], 0.28209479f * sum, 1e-5f);
    // Known cross term: the product of Y0 and Y1 projects onto Y1 with weight 0.28209479.
    SHVector4 y0[9] = {}, y1[9] = {};
    y0[0].lane[2] = 1.0f;
    y1[1].lane[2] = 1.0f;
    SHProduct(y0, y1, out);
    EXPECT_NEAR(out[1].lane[2], 0.28209479f, 1e-6f);

    SphericalHarmonicsL2 sh;
    sh.SetZero();
    // Ambient light alone has no direction, so the converted result must not gain one:
    // coefficients 1 to 8 stay near zero.
    sh.AddAmbient(ColorRGBAf(0.5f, 0.25f, 1.0f, 1));
    ConvertSHToGammaSpace(sh);
    for (int c = 0; c < 3; ++c)
        for (int i = 1; i < 9; ++i)
            EXPECT_NEAR(sh.GetCoefficient(c, i), 0.0f, 1e-6f);
    // Coefficient 0 of u is about 1; u^2 and u^3 of a constant keep only coefficient 0
    // (0.28209479 u0^2 and 0.28209479^2 u0^3), so the result is the polynomial of those.
    const float k = 0.28209479f;
    // Blue went in as 1.0, so u0 is about 1 and the expected value is about 1.7805.
    EXPECT_NEAR(sh.GetCoefficient(2, 0), -2.05455f * k + 2.3f + 0.754545f * k * k, 1e-4f);
    // Red at 0.5 must stay brighter than green at 0.25 after the curve is applied.
    EXPECT_GT(sh.GetCoefficient(0, 0), sh.GetCoefficient(1, 0));
}
