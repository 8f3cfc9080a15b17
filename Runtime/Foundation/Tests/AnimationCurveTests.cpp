// Keyed curves: evaluation with each wrap mode, the segment caches, key editing and the
// guards against NaN times.

#include "Runtime/Foundation/Math/AnimationCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
const float kCurveInf = std::numeric_limits<float>::infinity();
const float kCurveNaN = std::numeric_limits<float>::quiet_NaN();

// Slopes default to 0, so a key is flat on both sides unless a test asks otherwise.
KeyframeFloat CurveKey(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    KeyframeFloat key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

// Keys at 1, 2 and 3 with values 0, 10, 4 and non-zero slopes, so segments are real cubics.
AnimationCurve ThreeKeyCurve()
{
    AnimationCurve curve;
    curve.AddKey(CurveKey(1.0f, 0.0f, 0.0f, 5.0f));
    curve.AddKey(CurveKey(2.0f, 10.0f, 2.0f, -1.0f));
    curve.AddKey(CurveKey(3.0f, 4.0f, -3.0f, 0.0f));
    return curve;
}

// The Hermite blend of the segment that holds t, computed independently of the curve.
float ReferenceBlend(const AnimationCurve& curve, float t)
{
    // Needs at least two keys. The bound keeps key i + 1 inside the array, and a time equal to an
    // inner key's belongs to the segment that starts there.
    int i = 0;
    while (i + 2 < curve.GetKeyCount() && t >= curve.GetKey(i + 1).time)
        ++i;
    const KeyframeFloat& a = curve.GetKey(i);
    const KeyframeFloat& b = curve.GetKey(i + 1);
    const float dx = b.time - a.time;
    // Key slopes are per unit of time while the blend runs from 0 to 1, so each slope is
    // multiplied by the segment's length.
    return HermiteInterpolate((t - a.time) / dx, a.value, a.outSlope * dx, b.inSlope * dx, b.value);
}
} // namespace

TEST(AnimationCurve, NewCurveIsEmptyClampedAndInvalidated)
{
    AnimationCurve curve;
    EXPECT_FALSE(curve.IsValid());
    EXPECT_EQ(curve.GetKeyCount(), 0);
    // The range of no keys is inverted, with its start above its end.
    EXPECT_EQ(curve.GetRange(), std::make_pair(kCurveInf, -kCurveInf));
    EXPECT_EQ(curve.FindIndex(0.5f), -1);
    EXPECT_EQ(curve.Evaluate(3.0f), 0.0f);
    EXPECT_EQ(curve.GetPreInfinityInternal(), 2);
    EXPECT_EQ(curve.GetPostInfinityInternal(), 2);
    // A start of infinity lies above every finite time, so a cache in this state cannot hold one.
    for (const AnimationCurve::Cache* cache : {&curve.GetEvaluationCache(), &curve.GetClampCache()})
    {
        EXPECT_EQ(cache->index, 0);
        EXPECT_EQ(cache->time, kCurveInf);
        EXPECT_EQ(cache->timeEnd, 0.0f);
    }
    AnimationCurveQuat rotation;
    const Quaternionf zero = rotation.Evaluate(1.0f);
    // An empty rotation curve gives all zeros, not the identity rotation.
    EXPECT_EQ(zero, Quaternionf(0, 0, 0, 0));
}

TEST(AnimationCurve, WrapModesMapBetweenPublicAndInternalValues)
{
    struct Case
    {
        int set;
        int internal;
        int reported;
    } cases[] = {{0, 2, 8}, {1, 2, 8}, {2, 1, 2}, {4, 0, 4}, {8, 2, 8}, {-3, 2, 8}, {99, 2, 8}};
    // The mapping does not round-trip for every value: 0, 1 and unknown numbers are stored as
    // clamp and read back as 8, while 2 and 4 come back unchanged.
    for (const Case& c : cases)
    {
        AnimationCurve curve;
        curve.SetPreInfinity(c.set);
        curve.SetPostInfinity(c.set);
        EXPECT_EQ(curve.GetPreInfinityInternal(), c.internal) << c.set;
        EXPECT_EQ(curve.GetPostInfinityInternal(), c.internal) << c.set;
        EXPECT_EQ(curve.GetPreInfinity(), c.reported) << c.set;
        EXPECT_EQ(curve.GetPostInfinity(), c.reported) << c.set;
    }
    // A stored value outside 0..2 reports clamp.
    AnimationCurve curve;
    // The internal setter stores the number as it is, so this is the way to get a value the public
    // setter would have mapped.
    curve.SetPostInfinityInternal(7);
    EXPECT_EQ(curve.GetPostInfinity(), 8);
}

TEST(AnimationCurve, OneKeyGivesItsValueEverywhere)
{
    for (int mode : {0, 1, 2})
    {
        AnimationCurve curve;
        curve.AddKey(CurveKey(2.0f, 7.5f, 3.0f, 3.0f));
        curve.SetPreInfinityInternal(mode);
        curve.SetPostInfinityInternal(mode);
        // A single key spans no time, so there is no period to wrap by, and even a NaN time must
        // give the key's value exactly.
        for (float t : {-100.0f, 1.9f, 2.0f, 2.1f, 1e6f, kCurveNaN})
        {
            EXPECT_EQ(curve.Evaluate(t), 7.5f) << mode << " " << t;
            EXPECT_EQ(curve.EvaluateClamp(t), 7.5f) << mode << " " << t;
        }
    }
}

TEST(AnimationCurve, InsideTheRangeTheCubicMatchesTheHermiteBlend)
{
    AnimationCurve curve = ThreeKeyCurve();
    // One curve serves all the times, so later ones may be answered from the segment that an
    // earlier one cached.
    for (float t : {1.0f, 1.1f, 1.5f, 1.99f, 2.0f, 2.3f, 2.75f, 2.999f})
    {
        // The cached cubic and the reference blend round differently, hence the tolerance.
        EXPECT_NEAR(curve.Evaluate(t), ReferenceBlend(curve, t), 1e-4f) << t;
        EXPECT_NEAR(curve.EvaluateClamp(t), ReferenceBlend(curve, t), 1e-4f) << t;
    }
    // Walking backwards goes through the hint's neighbours, and a jump through the search.
    for (float t : {2.9f, 2.1f, 1.6f, 1.2f, 2.8f})
        EXPECT_NEAR(curve.Evaluate(t), ReferenceBlend(curve, t), 1e-4f) << t;
}

TEST(AnimationCurve, ValuesOutsideTheKeysFollowTheWrapModes)
{
    // The period from the first key to the last; the cases state their times as fractions of it.
    const float L = 2.0f; // keys from 1 to 3
    struct Case
    {
        int mode; // internal
        float t;
        float like; // the time inside the range it evaluates like; NaN: the given value
        float value;
    } cases[] = {
        // clamp holds the end values
        {2, 3.0f, kCurveNaN, 4.0f},
        {2, 10.0f, kCurveNaN, 4.0f},
        {2, -5.0f, kCurveNaN, 0.0f},
        // repeat: the last key's time wraps to the first key
        {1, 3.0f, kCurveNaN, 0.0f},
        {1, 3.0f + 0.25f * L, 1.0f + 0.25f * L, 0.0f},
        {1, 1.0f - 0.25f * L, 3.0f - 0.25f * L, 0.0f},
        {1, 3.0f + 5.3f * L, 1.0f + 0.3f * L, 0.0f},
        // ping-pong reflects
        {0, 3.0f, kCurveNaN, 4.0f},
        {0, 3.0f + 0.25f * L, 3.0f - 0.25f * L, 0.0f},
        {0, 1.0f - 0.25f * L, 1.0f + 0.25f * L, 0.0f},
        // a stored mode outside 0..2 repeats
        {5, 3.0f + 0.25f * L, 1.0f + 0.25f * L, 0.0f},
        {-1, 1.0f - 0.25f * L, 3.0f - 0.25f * L, 0.0f},
    };
    for (const Case& c : cases)
    {
        // A new curve for each case, so that no segment cached under another mode can answer.
        AnimationCurve curve = ThreeKeyCurve();
        curve.SetPreInfinityInternal(c.mode);
        curve.SetPostInfinityInternal(c.mode);
        // For repeat, 3 + 5.3 * 2 = 13.6 lies 12.6 past the first key; without six whole periods
        // 0.6 remains, which is time 1.6. Ping-pong turns 3.5 back to 2.5 and 0.5 to 1.5.
        const float expected = std::isnan(c.like) ? c.value : ReferenceBlend(curve, c.like);
        EXPECT_NEAR(curve.Evaluate(c.t), expected, 2e-3f) << c.mode << " " << c.t;
    }
    // EvaluateClamp ignores the wrap modes.
    AnimationCurve curve = ThreeKeyCurve();
    // The public value 2 is repeat, under which 4.5 would wrap to 2.5 instead of holding the last
    // value.
    curve.SetPostInfinity(2);
    EXPECT_EQ(curve.EvaluateClamp(4.5f), 4.0f);
    EXPECT_EQ(curve.EvaluateClamp(0.0f), 0.0f);
}

TEST(AnimationCurve, RepeatCachesOneSegmentOfThePeriod)
{
    AnimationCurve curve = ThreeKeyCurve();
    curve.SetPostInfinity(2);
    const float L = 2.0f;
    const float first = curve.Evaluate(3.0f + 0.25f * L);
    EXPECT_NEAR(first, curve.EvaluateClamp(1.0f + 0.25f * L), 1e-4f);
    // A copy rather than a reference, so that it can be compared with the cache after later
    // evaluations.
    const AnimationCurve::Cache cached = curve.GetEvaluationCache();
    EXPECT_EQ(cached.index, 0);
    // The segment from 1 to 2 is cached at the place where it was met, one period of 2 later, so
    // its bounds are 3 and 4.
    EXPECT_FLOAT_EQ(cached.time, 3.0f);
    EXPECT_FLOAT_EQ(cached.timeEnd, 4.0f);

    // Change a key behind the curve's back: a cache hit still answers from the old cubic,
    // a search would see the new value.
    const float expectedLater = ReferenceBlend(curve, 1.0f + 0.25f * L + 0.01f);
    // GetKey hands out a writable reference and leaves the caches alone. The expected value had to
    // be computed before this write, because the reference blend reads the keys.
    curve.GetKey(0).value = 100.0f;
    EXPECT_NEAR(curve.Evaluate(3.0f + 0.25f * L + 0.01f), expectedLater, 1e-3f);
    EXPECT_EQ(curve.GetEvaluationCache().time, cached.time);
    // After invalidation the change is seen.
    curve.InvalidateCache();
    // With the first key at 100 the blend at 1.51 is about 54, while the old cubic stays between
    // the old key values of 0 and 10.
    EXPECT_GT(curve.Evaluate(3.0f + 0.25f * L + 0.01f), 50.0f);
}

TEST(AnimationCurve, ClampedEndsAreCachedAsConstantSegments)
{
    AnimationCurve curve = ThreeKeyCurve();
    EXPECT_EQ(curve.Evaluate(0.5f), 0.0f);
    // Before the first key the constant segment reaches from 1000 below the requested time up to
    // that key, here from -999.5 to 1.
    EXPECT_FLOAT_EQ(curve.GetEvaluationCache().time, 0.5f - 1000.0f);
    EXPECT_EQ(curve.GetEvaluationCache().timeEnd, 1.0f);
    EXPECT_EQ(curve.Evaluate(7.0f), 4.0f);
    EXPECT_EQ(curve.GetEvaluationCache().time, 3.0f);
    // After the last key it has no end, so any later time falls into the same segment.
    EXPECT_EQ(curve.GetEvaluationCache().timeEnd, kCurveInf);
    EXPECT_EQ(curve.EvaluateClamp(-2.0f), 0.0f);
    // EvaluateClamp has a cache of its own: -2 - 1000 = -1002.
    EXPECT_FLOAT_EQ(curve.GetClampCache().time, -1002.0f);
    // Ping-pong is never cached.
    curve.SetPostInfinity(4);
    curve.Evaluate(3.5f);
    // An infinite start is the invalidated state, so the evaluation just above stored nothing.
    EXPECT_EQ(curve.GetEvaluationCache().time, kCurveInf);
}

TEST(AnimationCurve, SteppedKeysHoldTheirValue)
{
    AnimationCurve curve;
    // An infinite slope marks the segment as stepped, and one side is enough: the second key's
    // slopes are finite.
    curve.AddKey(CurveKey(0.0f, 1.0f, 0.0f, kCurveInf));
    curve.AddKey(CurveKey(1.0f, 5.0f));
    EXPECT_EQ(curve.Evaluate(0.5f), 1.0f);
    EXPECT_EQ(curve.Evaluate(0.99f), 1.0f);
    curve.SetPostInfinity(4);
    // 1.5 reflects at the last key to 0.5.
    EXPECT_EQ(curve.Evaluate(1.5f), 1.0f); // ping-pong back into the stepped segment, uncached

    // Vector curves step per component.
    AnimationCurveVec3 vectors;
    KeyframeTpl<Vector3f> a(0.0f, Vector3f(1, 2, 3)), b(1.0f, Vector3f(5, 6, 7));
    // x steps through the left key's outgoing slope and z through the right key's incoming one,
    // while y has finite slopes and still blends.
    a.outSlope = Vector3f(kCurveInf, 0, 0);
    b.inSlope = Vector3f(0, 0, kCurveInf);
    vectors.AddKey(a);
    vectors.AddKey(b);
    const Vector3f v = vectors.Evaluate(0.5f);
    EXPECT_EQ(v.x, 1.0f);
    // Between 2 and 6 with flat slopes, the midpoint is 4.
    EXPECT_NEAR(v.y, 4.0f, 1e-4f);
    EXPECT_EQ(v.z, 3.0f);

    // One infinite component steps the whole rotation.
    AnimationCurveQuat rotations;
    KeyframeTpl<Quaternionf> q0(0.0f, Quaternionf(0, 0, 0, 1)), q1(1.0f, Quaternionf(0, 1, 0, 0));
    q0.outSlope = Quaternionf(0, 0, kCurveInf, 0);
    rotations.AddKey(q0);
    rotations.AddKey(q1);
    EXPECT_EQ(rotations.Evaluate(0.7f), Quaternionf(0, 0, 0, 1));
    rotations.SetPostInfinity(4);
    // 1.3 reflects to 0.7, so the uncached path must step just as the cached one did above.
    EXPECT_EQ(rotations.Evaluate(1.3f), Quaternionf(0, 0, 0, 1));
}

TEST(AnimationCurve, ZeroLengthSegments)
{
    // Two keys at one time: the cubic divides by 0.0001, the uncached blend takes lhs.
    AnimationCurve curve;
    // Written straight into the key array, because AddKey refuses a time that is already present.
    curve.GetKeys().push_back(CurveKey(1.0f, 2.0f, 0.0f, 1.0f));
    curve.GetKeys().push_back(CurveKey(1.0f, 6.0f, 1.0f, 0.0f));
    AnimationCurve::Cache cache;
    curve.CalculateCacheData(cache, 0, 1, 0.0f);
    // The value rises from 2 to 6, and each tangent is the slope 1 times the substitute length
    // 0.0001.
    const float dy = 4.0f, m1 = 0.0001f, m2 = 0.0001f;
    EXPECT_FLOAT_EQ(cache.coeff[0], (m1 + m2 - dy - dy) / (0.0001f * 0.0001f * 0.0001f));
    // The last two coefficients are the left key's outgoing slope and its value, and the short
    // length does not touch them.
    EXPECT_EQ(cache.coeff[2], 1.0f);
    EXPECT_EQ(cache.coeff[3], 2.0f);
    curve.SetPostInfinity(4);
    // The whole range is zero long here, yet ping-pong must still produce a number.
    EXPECT_FALSE(std::isnan(curve.Evaluate(5.0f)));
}

TEST(AnimationCurve, NaNTimesStayInsideTheKeys)
{
    // A NaN evaluation time finds no segment by comparison: the segment is held inside the
    // keys (the answer is NaN, but nothing is read outside the array).
    AnimationCurve curve = ThreeKeyCurve();
    for (int mode : {0, 1, 2})
    {
        curve.SetPreInfinityInternal(mode);
        curve.SetPostInfinityInternal(mode);
        curve.Evaluate(kCurveNaN);
        EXPECT_GE(curve.GetEvaluationCache().index, 0);
        EXPECT_LT(curve.GetEvaluationCache().index, curve.GetKeyCount());
        curve.EvaluateClamp(kCurveNaN);
        EXPECT_GE(curve.GetClampCache().index, 0);
    }
    // The upper bound is the count less two, since a segment needs the key after its index as
    // well.
    const int index = curve.FindIndex(kCurveNaN);
    EXPECT_GE(index, 0);
    EXPECT_LE(index, curve.GetKeyCount() - 2);

    // NaN key times, as a file may hold them.
    AnimationCurve stored;
    // The keys are filled in place because AddKey would have to order them by time, which NaN does
    // not allow.
    stored.ResizeUninitialized(3);
    stored.GetKey(0) = CurveKey(kCurveNaN, 1.0f);
    stored.GetKey(1) = CurveKey(kCurveNaN, 2.0f);
    stored.GetKey(2) = CurveKey(kCurveNaN, 3.0f);
    // Writing through GetKey does not reset the caches, so it is done by hand.
    stored.InvalidateCache();
    for (int mode : {0, 1, 2})
    {
        stored.SetPreInfinityInternal(mode);
        stored.SetPostInfinityInternal(mode);
        for (float t : {-1.0f, 0.0f, 5.0f, kCurveNaN})
        {
            // The returned values do not matter here; what counts is that the cached index stays
            // within the three keys.
            stored.Evaluate(t);
            stored.EvaluateClamp(t);
            EXPECT_GE(stored.GetEvaluationCache().index, 0);
            EXPECT_LT(stored.GetEvaluationCache().index, 3);
        }
    }
    // The sort keeps NaN times last.
    AnimationCurve mixed;
    mixed.GetKeys().push_back(CurveKey(kCurveNaN, 0.0f));
    mixed.GetKeys().push_back(CurveKey(2.0f, 0.0f));
    mixed.GetKeys().push_back(CurveKey(kCurveNaN, 0.0f));
    mixed.GetKeys().push_back(CurveKey(1.0f, 0.0f));
    // NaN compares false with everything, which breaks the strict ordering a plain "less than"
    // must give a sort, so the comparison has to place it explicitly.
    mixed.Sort();
    EXPECT_EQ(mixed.GetKey(0).time, 1.0f);
    EXPECT_EQ(mixed.GetKey(1).time, 2.0f);
    EXPECT_TRUE(std::isnan(mixed.GetKey(2).time) && std::isnan(mixed.GetKey(3).time));
}

TEST(AnimationCurve, KeyEditing)
{
    AnimationCurve curve;
    // AddKey returns the index where the key landed: 1.0 goes in front of 2.0 and also gets 0, and
    // 1.5 then lands between them at 1.
    EXPECT_EQ(curve.AddKey(CurveKey(2.0f, 1.0f)), 0);
    EXPECT_EQ(curve.AddKey(CurveKey(1.0f, 2.0f)), 0);
    EXPECT_EQ(curve.AddKey(CurveKey(3.0f, 3.0f)), 2);
    EXPECT_EQ(curve.AddKey(CurveKey(1.5f, 4.0f)), 1);
    // A key at an existing time is refused and the keys stay as they were, but the caches
    // are still invalidated.
    curve.Evaluate(1.2f);
    EXPECT_EQ(curve.AddKey(CurveKey(2.0f, 99.0f)), -1);
    // The evaluation at 1.2 had filled the cache, so an infinite start shows that the refused key
    // reset it.
    EXPECT_EQ(curve.GetEvaluationCache().time, kCurveInf);
    ASSERT_EQ(curve.GetKeyCount(), 4);
    const float times[] = {1.0f, 1.5f, 2.0f, 3.0f};
    const float values[] = {2.0f, 4.0f, 1.0f, 3.0f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(curve.GetKey(i).time, times[i]);
        // The value 1 at time 2 shows that the refused key's 99 did not replace it.
        EXPECT_EQ(curve.GetKey(i).value, values[i]);
    }
    EXPECT_EQ(curve.GetRange(), std::make_pair(1.0f, 3.0f));

    // The range is half open: the keys at 1.5 and 2 go, and those at 1 and 3 stay.
    curve.RemoveKeys(curve.begin() + 1, curve.begin() + 3);
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.GetKey(1).time, 3.0f);

    const KeyframeFloat source[] = {CurveKey(0, 0), CurveKey(4, 1), CurveKey(8, 0)};
    curve.Assign(source, source + 3);
    EXPECT_EQ(curve.GetKeyCount(), 3);

    ScaleCurveTime(curve, 0.5f);
    EXPECT_EQ(curve.GetKey(2).time, 4.0f);
    AnimationCurve sloped;
    sloped.AddKey(CurveKey(2.0f, 0.0f, 3.0f, -4.0f));
    ScaleCurveTime(sloped, 2.0f);
    EXPECT_EQ(sloped.GetKey(0).time, 4.0f);
    // Stretching time by 2 must halve the slopes to keep the curve's shape: 3 becomes 1.5 and -4
    // becomes -2.
    EXPECT_EQ(sloped.GetKey(0).inSlope, 1.5f);
    EXPECT_EQ(sloped.GetKey(0).outSlope, -2.0f);
}

TEST(AnimationCurve, FindIndexForKeyEditing)
{
    AnimationCurve curve;
    for (int i = 0; i < 8; ++i)
        curve.AddKey(CurveKey(float(i), 0.0f));
    // An inner key's time belongs to the segment that ends there, so 3.0 gives 2, unlike in
    // ReferenceBlend. The first and last keys' own times give -1, as do times outside them.
    struct Case
    {
        float t;
        int index;
    } cases[] = {{-1.0f, -1}, {0.0f, -1}, {0.5f, 0}, {3.0f, 2}, {3.5f, 3}, {6.9f, 6}, {7.0f, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(curve.FindIndex(c.t), c.index) << c.t;

    AnimationCurve::Cache hint;
    // From segment 2 the answer 3 is the next neighbour, and from 5 the answer 4 is the previous
    // one.
    hint.index = 2;
    EXPECT_EQ(curve.FindIndex(hint, 3.5f), 3);
    EXPECT_EQ(curve.FindIndex(hint, 2.5f), 2);
    hint.index = 5;
    EXPECT_EQ(curve.FindIndex(hint, 4.5f), 4);
    EXPECT_EQ(curve.FindIndex(hint, 0.5f), 0); // past the neighbours: search
    hint.index = 40;                           // stale: search
    EXPECT_EQ(curve.FindIndex(hint, 6.5f), 6);
}

TEST(AnimationCurve, CopiesAndComparison)
{
    AnimationCurve a = ThreeKeyCurve();
    a.SetPreInfinity(2);
    a.Evaluate(1.5f);
    AnimationCurve b(a);
    EXPECT_EQ(b, a);
    EXPECT_EQ(b.GetEvaluationCache().index, a.GetEvaluationCache().index);
    // The copy allocates room for exactly its three keys.
    EXPECT_EQ(b.GetKeys().capacity(), 3u);

    AnimationCurve c(kMemTempAllocId);
    c = a;
    EXPECT_EQ(c, a);
    // Assignment takes over the keys but not the source's memory label, so the target goes on
    // allocating under its own.
    EXPECT_EQ(c.GetKeys().get_memory_label().identifier, kMemTempAllocId);

    // A single slope is enough to make two curves unequal.
    c.GetKey(1).inSlope = 0.5f;
    EXPECT_NE(c, a);
    // Made equal again first, so that the wrap mode is the only difference in the last check.
    c = a;
    c.SetPostInfinity(4);
    EXPECT_NE(c, a);
}
