// The particle store, the script record and the per-particle random values; the value curves
// and gradients with their fast forms and ranges.

#include "Runtime/Foundation/Math/Random.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/ParticleBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Builds a record whose fields mostly follow from x, so a test can tell particles apart and work
// out each expected value. x = 4 gives position (4, 8, 12), angular velocity 8, size 4.5, alpha 4
// and seed 104. Lifetimes are the same in every record: 1 s left of 4 s, which is an age of 75
// percent.
ScriptParticle MakeRecord(float x)
{
    ScriptParticle r;
    std::memset(&r, 0, sizeof(r));
    r.position = Vector3f(x, 2 * x, 3 * x);
    r.velocity = Vector3f(1, 0, 0);
    r.animatedVelocity = Vector3f(0, 1, 0);
    r.axisOfRotation = Vector3f(0, 0, 1);
    r.rotation = x;
    r.angularVelocity = 2 * x;
    r.size = 0.5f + x;
    // Alpha and the seed below take x through a conversion to an unsigned integer, so x has to be
    // a small, non-negative number here.
    r.color = ColorRGBA32(1, 2, 3, uint8_t(x));
    r.randomSeed = uint32_t(100 + x);
    r.lifetime = 1.0f;
    r.startLifetime = 4.0f;
    r.emitAccumulator[0] = 0.25f;
    r.emitAccumulator[1] = 0.75f;
    return r;
}

// Takes the keys as time and value pairs. No slopes are passed in; tests that need a particular
// slope set it on KeyframeFloat objects and use Assign instead.
AnimationCurve CurveOf(std::initializer_list<std::pair<float, float>> keys)
{
    AnimationCurve curve;
    for (const auto& key : keys)
        curve.AddKey(KeyframeFloat(key.first, key.second));
    return curve;
}
} // namespace

// ParticleRandom has to be reproducible from the seed and offset alone, so every case is checked
// against a generator set up by hand.
TEST(ParticleRandom, EqualsOneOutputOfTheEngineGeneratorSeededWithSeedPlusOffset)
{
    // The cases cover unsigned wrap-around: a negative offset converted to uint32_t, and
    // 0xFFFFFFFF + 7, which becomes 6. The sum must wrap in the same way inside ParticleRandom.
    const uint32_t cases[][2] = {{0, 0}, {1234, 0}, {1234, uint32_t(-1767223837)}, {0xFFFFFFFFu, 7}};
    for (const auto& c : cases)
    {
        Rand generator(c[0] + c[1]);
        const uint32_t raw = generator.Get();
        // The low 23 bits are scaled by 1/8388607, the reciprocal of the mask itself, so the range
        // is closed at 1. The comparison is exact, so the conversion must use this very
        // arithmetic.
        EXPECT_EQ(ParticleRandom(c[0], c[1]), float(raw & 0x7FFFFF) * (1.0f / 8388607.0f)) << c[0];
        EXPECT_GE(ParticleRandom(c[0], c[1]), 0.0f);
        EXPECT_LE(ParticleRandom(c[0], c[1]), 1.0f);
    }
    // One particle seed with two offsets has to give two values; otherwise users of the same seed
    // would draw identical numbers.
    EXPECT_NE(ParticleRandom(42, 1), ParticleRandom(42, 2));
    const Vector3f v = ParticleRandom3(42, 9);
    // The three components are successive outputs of one generator, so the checks below must stay
    // in x, y, z order: each Get advances the state.
    Rand generator(42 + 9);
    EXPECT_EQ(v.x, Rand::GetFloatFromInt(generator.Get()));
    EXPECT_EQ(v.y, Rand::GetFloatFromInt(generator.Get()));
    EXPECT_EQ(v.z, Rand::GetFloatFromInt(generator.Get()));
}

TEST(ParticleBuffer, ScriptRecordRoundTripAndLayout)
{
    // The fields fill the record without padding: four vectors take 48 bytes, rotation, angular
    // velocity and size 12, colour and seed 8, the two lifetimes 8 and the two accumulators 8,
    // together 84. A reordered or added field breaks this layout.
    static_assert(sizeof(ScriptParticle) == 84);
    EXPECT_EQ(offsetof(ScriptParticle, lifetime), 68u);
    EXPECT_EQ(offsetof(ScriptParticle, color), 60u);
    ParticleBuffer store;
    // The optional arrays are switched on before the copy; a store without an array has nowhere to
    // keep that field of the record.
    store.EnableAxisOfRotation();
    store.EnableAngularVelocity();
    store.SetAccumulatorCount(2);
    ScriptParticle in[3] = {MakeRecord(1), MakeRecord(2), MakeRecord(3)};
    store.Resize(3);
    store.CopyFromScript(in, 3);
    // 4 s at the start and 1 s left means 3 of 4 s are spent, hence 75 percent.
    EXPECT_FLOAT_EQ(store.agePercent[0], 75.0f);
    ScriptParticle out[3];
    std::memset(out, 0, sizeof(out));
    store.CopyToScript(out, 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(out[i].position, in[i].position);
        EXPECT_EQ(out[i].color, in[i].color);
        EXPECT_EQ(out[i].randomSeed, in[i].randomSeed);
        // The store holds an age in percent and an inverse start lifetime, so both lifetimes are
        // converted on the way in and out and are compared with a rounding tolerance. Copied
        // fields are compared exactly.
        EXPECT_FLOAT_EQ(out[i].lifetime, in[i].lifetime);
        EXPECT_FLOAT_EQ(out[i].startLifetime, in[i].startLifetime);
        EXPECT_EQ(out[i].angularVelocity, in[i].angularVelocity);
        EXPECT_EQ(out[i].emitAccumulator[1], 0.75f);
    }
}

TEST(ParticleBuffer, StartLifetimeZeroAndMissingAngularVelocity)
{
    ParticleBuffer store;
    ScriptParticle r = MakeRecord(1);
    // A start lifetime of 0 makes the inverse infinite. The age must still come out as 0 and not
    // as the NaN that infinity times zero would give.
    r.startLifetime = 0.0f;
    store.AddParticle(r);
    EXPECT_EQ(store.agePercent[0], 0.0f);
    EXPECT_TRUE(std::isinf(store.invStartLifetime[0]));
    // The record carries an animated velocity of (0, 1, 0), but a newly added particle starts with
    // none.
    EXPECT_EQ(store.animatedVelocity[0], Vector3f(0, 0, 0));

    // Without the angular velocity array the record's field is left as it was.
    ParticleBuffer plain;
    plain.EnableAxisOfRotation();
    plain.SetAccumulatorCount(2);
    plain.AddParticle(MakeRecord(2));
    ScriptParticle out = MakeRecord(9);
    plain.CopyToScript(&out, 1);
    // 18 is 2 * 9 from the record that was already in out; the stored particle was made with 2 and
    // would have given 4.
    EXPECT_EQ(out.angularVelocity, 18.0f);
    EXPECT_EQ(out.position, MakeRecord(2).position);
}

// Removal copies the last particle over the dead one and then shortens the store, so it costs one
// copy but changes the order of the particles.
TEST(ParticleBuffer, KillBySwapMovesTheLastParticleWithAllItsArrays)
{
    ParticleBuffer store;
    store.EnableAxisOfRotation();
    store.EnableAngularVelocity();
    store.SetAccumulatorCount(1);
    for (int i = 0; i < 4; ++i)
        store.AddParticle(MakeRecord(float(i + 1)));
    // Every record has the same accumulators and axis. Giving the last particle its own values
    // here shows that the optional arrays really move with it.
    store.emitAccumulator[0][3] = 9.0f;
    store.axisOfRotation[3] = Vector3f(1, 0, 0);
    // The destination comes first: slot 1 receives particle 3. This has to happen before Resize
    // drops slot 3.
    store.CopyParticle(1, 3);
    store.Resize(3);
    ASSERT_EQ(store.Count(), 3u);
    EXPECT_EQ(store.position[1], MakeRecord(4).position);
    EXPECT_EQ(store.velocity[1], MakeRecord(4).velocity);
    EXPECT_EQ(store.rotation[1], 4.0f);
    EXPECT_EQ(store.angularVelocity[1], 8.0f);
    EXPECT_EQ(store.size[1], 4.5f);
    EXPECT_EQ(store.color[1], MakeRecord(4).color);
    EXPECT_EQ(store.randomSeed[1], 104u);
    EXPECT_EQ(store.axisOfRotation[1], Vector3f(1, 0, 0));
    EXPECT_EQ(store.emitAccumulator[0][1], 9.0f);
    EXPECT_EQ(store.angularVelocity.size(), 3u);
    EXPECT_EQ(store.emitAccumulator[1].size(), 0u); // absent arrays are never resized

    // After the removal the slots hold records 1, 4 and 3, so swapping the ends leaves 3, 4 and 1.
    store.SwapParticles(0, 2);
    EXPECT_EQ(store.position[0], MakeRecord(3).position);
    EXPECT_EQ(store.position[2], MakeRecord(1).position);
}

TEST(ParticleBuffer, AccumulatorsOptionalArraysAndExternalBlock)
{
    ParticleBuffer store;
    store.SetAccumulatorCount(1);
    store.AddParticle(MakeRecord(1));
    store.emitAccumulator[0][0] = 5.0f;
    // Raising the count keeps the values of the first array and gives the particle already present
    // a 0 in the new one.
    store.SetAccumulatorCount(2);
    EXPECT_EQ(store.emitAccumulator[0][0], 5.0f);
    EXPECT_EQ(store.emitAccumulator[1][0], 0.0f);
    // Lowering the count does not shrink the arrays: the second one still has its single entry
    // although no accumulator is in use.
    store.SetAccumulatorCount(0);
    EXPECT_EQ(store.accumulatorCount, 0);
    EXPECT_EQ(store.emitAccumulator[1].size(), 1u);

    // Enabling the axis on a filled store gives existing particles the default (0, 1, 0). The
    // record's own axis (0, 0, 1) was not kept when the particle was added.
    store.EnableAxisOfRotation();
    EXPECT_EQ(store.axisOfRotation[0], Vector3f(0, 1, 0));

    ParticleBuffer wrapped;
    wrapped.EnableAngularVelocity();
    // With angular velocity enabled a particle takes 16 four-byte values, so four particles need
    // 256 bytes.
    std::vector<uint8_t> block(wrapped.BlockSize(4));
    EXPECT_EQ(block.size(), 4u * 4 * 16);
    wrapped.WrapExternal(block.data(), 4);
    // The arrays lie one after another in the block, each sized for the full capacity. An array
    // therefore starts at the bytes per particle before it times 4: velocity at 48, rotation at
    // 144, angular velocity at 160, size at 176.
    EXPECT_EQ(static_cast<void*>(wrapped.velocity.data()), block.data() + 12 * 4);
    EXPECT_EQ(static_cast<void*>(wrapped.rotation.data()), block.data() + 36 * 4);
    EXPECT_EQ(static_cast<void*>(wrapped.angularVelocity.data()), block.data() + 40 * 4);
    EXPECT_EQ(static_cast<void*>(wrapped.size.data()), block.data() + 44 * 4);

    store.SetCollisionEventsEnabled(true);
    store.collisionEvents[0].push_back(CollisionEventRecord());
    // Turning the events off also discards those already recorded, so none can be delivered later.
    store.SetCollisionEventsEnabled(false);
    EXPECT_TRUE(store.collisionEvents[0].empty());
}

TEST(MinMaxCurve, OptimizationToleranceAndModes)
{
    // The fast form is accepted when the first key is close enough to 0 and the last close enough
    // to 1. A gap of 0.00005 passes at both ends, and one of 0.0002 fails at either.
    struct Case
    {
        float first, last;
        bool optimized;
    } cases[] = {
        {0.00005f, 0.99995f, true}, {0.0f, 0.9998f, false}, {0.0f, 1.0f, true}, {0.0002f, 1.0f, false}};
    for (const Case& c : cases)
    {
        MinMaxCurve curve;
        curve.minMaxState = kCurveModeCurve;
        curve.maxCurve = CurveOf({{c.first, 0.0f}, {c.last, 2.0f}});
        EXPECT_EQ(curve.BuildPolynomials(1.0f), c.optimized) << c.last;
    }

    // Mode 1 with one key: key value times the scalar everywhere, on both paths.
    MinMaxCurve single;
    single.minMaxState = kCurveModeCurve;
    // The lone key sits at 0.3, far from both ends, yet the fast form is still accepted, because a
    // single key is a constant.
    single.maxCurve = CurveOf({{0.3f, 2.0f}});
    single.scalar = 3.0f;
    // BuildPolynomials bakes the scalar into the coefficients, so it must be given the curve's own
    // scalar and be run again when that changes. The caller stores the result in isOptimized.
    single.isOptimized = single.BuildPolynomials(3.0f);
    EXPECT_TRUE(single.isOptimized);
    for (float t : {0.0f, 0.5f, 1.0f})
    {
        EXPECT_FLOAT_EQ(single.Evaluate(t, 0.3f), 6.0f);
        EXPECT_FLOAT_EQ(single.EvaluateSlow(t, 0.3f), 6.0f);
    }

    // Two keys: split at 1, segment 1 repeats segment 0.
    TwoSegmentCubic two;
    ASSERT_TRUE(two.Build(CurveOf({{0.0f, 0.0f}, {1.0f, 1.0f}}), 1.0f));
    EXPECT_EQ(two.split, 1.0f);
    // Because the second segment is a copy of the first, a time of exactly 1 gives the same value
    // whichever side of the split it is taken to be on.
    EXPECT_EQ(two.a1, two.a0);
    EXPECT_EQ(two.d1, two.d0);

    // Random between curves: the fast path matches the curves.
    MinMaxCurve between;
    between.minMaxState = kCurveModeRandomBetweenCurves;
    // The two curves have different key counts, so they split at different times. The samples
    // below include 0.5, the maximum curve's split, and both ends.
    between.maxCurve = CurveOf({{0.0f, 1.0f}, {0.5f, 3.0f}, {1.0f, 2.0f}});
    between.minCurve = CurveOf({{0.0f, 0.0f}, {1.0f, 1.0f}});
    between.scalar = 2.0f;
    between.isOptimized = between.BuildPolynomials(2.0f);
    ASSERT_TRUE(between.isOptimized);
    for (float t : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f})
        EXPECT_NEAR(between.Evaluate(t, 0.3f), between.EvaluateSlow(t, 0.3f), 1e-4f) << t;

    // Random between scalars: only the first keys and the scalar count.
    MinMaxCurve scalars;
    scalars.minMaxState = kCurveModeRandomBetweenScalars;
    scalars.maxCurve = CurveOf({{0.2f, 4.0f}, {0.7f, 100.0f}, {0.8f, 1.0f}, {0.9f, 1.0f}});
    scalars.minCurve = CurveOf({{0.5f, 2.0f}});
    scalars.scalar = 0.5f;
    // The first keys times 0.5 give 2 and 1. A random value of 0.25 lies a quarter of the way from
    // the lower to the upper: 0.75 * 1 + 0.25 * 2 = 1.25. The time 0.9 and the later keys play no
    // part.
    EXPECT_FLOAT_EQ(scalars.Evaluate(0.9f, 0.25f), 0.75f * 1.0f + 0.25f * 2.0f);

    // A curve without keys evaluates to 0 on every path.
    MinMaxCurve empty;
    empty.maxCurve = AnimationCurve();
    empty.minCurve = AnimationCurve();
    for (int16_t mode : {int16_t(1), int16_t(2), int16_t(3)})
    {
        empty.minMaxState = mode;
        empty.isOptimized = false;
        EXPECT_EQ(empty.Evaluate(0.5f, 0.5f), 0.0f);
        // The same evaluation is repeated after building, so a keyless curve is checked both
        // before and after the fast form is made.
        empty.isOptimized = empty.BuildPolynomials(1.0f);
        EXPECT_EQ(empty.Evaluate(0.5f, 0.5f), 0.0f);
    }
}

TEST(MinMaxCurve, ScalarRangeIncludesTheHermiteOvershoot)
{
    MinMaxCurve curve;
    curve.minMaxState = kCurveModeCurve;
    KeyframeFloat keys[2] = {KeyframeFloat(0.0f, 0.0f), KeyframeFloat(1.0f, 0.0f)};
    keys[0].outSlope = 4.0f; // rises well above both keys before coming back
    keys[1].inSlope = -4.0f;
    // With these slopes the segment is 4t(1 - t), which peaks at 1 for t = 0.5 while both keys are
    // 0. A range taken from the keys alone would miss the peak, which the scalar doubles to 2.
    curve.maxCurve.Assign(keys, keys + 2);
    curve.scalar = 2.0f;
    float low, high;
    curve.GetScalarRange(low, high);
    float sampled = 0.0f;
    for (int i = 0; i <= 1000; ++i)
        sampled = std::max(sampled, curve.EvaluateSlow(i / 1000.0f, 1.0f));
    EXPECT_EQ(low, 0.0f);
    EXPECT_GT(high, 1.9f);
    EXPECT_NEAR(high, sampled, 1e-3f);

    MinMaxCurve pair;
    pair.minMaxState = kCurveModeRandomBetweenScalars;
    pair.maxCurve = CurveOf({{0.0f, 5.0f}});
    pair.minCurve = CurveOf({{0.0f, -1.0f}});
    // In this mode the range runs from the first key of the lower curve to the first key of the
    // upper.
    pair.GetScalarRange(low, high);
    EXPECT_EQ(low, -1.0f);
    EXPECT_EQ(high, 5.0f);
}

TEST(MinMaxCurve, SegmentedFitsAndIntegrals)
{
    AnimationCurve nine;
    for (int i = 0; i < 9; ++i)
        nine.AddKey(KeyframeFloat(i / 8.0f, float(i)));
    // Nine keys from 0 to 1 bound eight segments, which fit. The same number of keys starting at
    // 0.1 does not.
    EXPECT_TRUE(SegmentedCubic::Fits(nine));
    AnimationCurve late;
    for (int i = 0; i < 9; ++i)
        late.AddKey(KeyframeFloat(0.1f + 0.9f * i / 8.0f, float(i)));
    EXPECT_FALSE(SegmentedCubic::Fits(late));

    // A constant 2: its integral is 2t, its double integral t^2, on both forms.
    MinMaxCurve constant;
    constant.minMaxState = kCurveModeCurve;
    constant.maxCurve = CurveOf({{0.0f, 2.0f}, {1.0f, 2.0f}});
    constant.isOptimized = constant.BuildPolynomials(1.0f);
    // Integrate and DoubleIntegrate change the coefficients in place, so each works on its own
    // copy and the curve's polynomial stays fit for plain evaluation.
    TwoSegmentCubic fast = constant.maxPolynomial;
    fast.Integrate();
    EXPECT_NEAR(fast.EvaluateIntegral(0.5f), 1.0f, 1e-6f);
    TwoSegmentCubic twice = constant.maxPolynomial;
    twice.DoubleIntegrate();
    EXPECT_NEAR(twice.EvaluateDoubleIntegral(0.5f), 0.25f, 1e-6f);
    SegmentedCubic segmented;
    segmented.Build(constant.maxCurve, 1.0f);
    segmented.Integrate();
    EXPECT_NEAR(segmented.EvaluateIntegral(0.5f), 1.0f, 1e-6f);
    float low, high;
    constant.GetIntegralRange(low, high);
    EXPECT_NEAR(low, 0.0f, 1e-6f);
    EXPECT_NEAR(high, 2.0f, 1e-5f);
    constant.GetDoubleIntegralRange(low, high);
    EXPECT_NEAR(high, 1.0f, 1e-4f);

    // A curve crossing zero: the integral's minimum lies at the crossing (t = 0.5, -0.25).
    MinMaxCurve crossing;
    crossing.minMaxState = kCurveModeCurve;
    KeyframeFloat keys[2] = {KeyframeFloat(0.0f, -1.0f), KeyframeFloat(1.0f, 1.0f)};
    keys[0].outSlope = keys[1].inSlope = 2.0f;
    crossing.maxCurve.Assign(keys, keys + 2);
    crossing.isOptimized = false;
    crossing.GetIntegralRange(low, high);
    EXPECT_NEAR(low, -0.25f, 1e-4f);
    EXPECT_NEAR(high, 0.0f, 1e-4f);

    // One real root each, by Cardano and (three real roots) by the trigonometric form.
    const float cubics[][3] = {
        {0.0f, 0.0f, -8.0f}, {-6.0f, 11.0f, -6.0f}, {1.0f, 1.0f, 1.0f}, {0.0f, -3.0f, 1.0f}};
    for (const auto& c : cubics)
    {
        // The arguments are the coefficients of x^3 + a x^2 + b x + c. Putting the result back
        // into the cubic accepts any real root, which matters for (x - 1)(x - 2)(x - 3).
        const float x = CubicRealRoot(c[0], c[1], c[2]);
        EXPECT_NEAR(((x + c[0]) * x + c[1]) * x + c[2], 0.0f, 1e-4f) << c[0] << " " << c[1] << " " << c[2];
    }
}

TEST(MinMaxGradient, ColourBlendAndModes)
{
    const ColorRGBA32 black(0, 0, 0, 0), white(255, 255, 255, 255);
    // The weight counts in 256ths and the result is cut down: 255 * 128 / 256 = 127.5 becomes 127.
    // A weight of 255 therefore stops just short of the second colour, at 254.
    EXPECT_EQ(BlendColors(black, white, 128), ColorRGBA32(127, 127, 127, 127));
    EXPECT_EQ(BlendColors(black, white, 255), ColorRGBA32(254, 254, 254, 254));
    EXPECT_EQ(BlendColors(white, black, 0), white);
    EXPECT_EQ(BlendColors(ColorRGBA32(10, 200, 30, 40), ColorRGBA32(20, 100, 30, 0), 128),
              ColorRGBA32(15, 150, 30, 20));

    MinMaxGradient gradient;
    gradient.maxColor = ColorRGBA32(1, 2, 3, 4);
    // In the default mode neither the time nor the random value has any influence.
    EXPECT_EQ(gradient.Evaluate(0.5f, 77), ColorRGBA32(1, 2, 3, 4));
    gradient.minMaxState = kGradientModeRandomBetweenColors;
    gradient.minColor = black;
    gradient.maxColor = white;
    EXPECT_EQ(gradient.Evaluate(0.5f, 128), ColorRGBA32(127, 127, 127, 127));
    gradient.minMaxState = kGradientModeGradient;
    EXPECT_EQ(gradient.Evaluate(0.5f, 0), white); // the default gradient is white
}
