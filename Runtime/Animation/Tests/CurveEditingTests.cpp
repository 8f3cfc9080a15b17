// Curve editing: the key of a segment at a time, merging a float curve into one lane of a
// vector curve, cutting a range, the nearest key, moving a key and rotation sign continuity.

#include "Runtime/Animation/CurveEditing.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
AnimationCurve Keys(std::initializer_list<std::pair<float, float>> keys)
{
    AnimationCurve curve;
    for (const auto& [time, value] : keys)
        curve.AddKey(KeyframeFloat(time, value));
    return curve;
}

KeyframeFloat Key(float time, float value, float in, float out)
{
    KeyframeFloat key(time, value);
    key.inSlope = in;
    key.outSlope = out;
    return key;
}
} // namespace

TEST(EvaluateKeyBetween, EndsBeyondAndSteppedLanes)
{
    const KeyframeFloat k0 = Key(0.0f, 1.0f, 0.0f, 2.0f);
    const KeyframeFloat k1 = Key(1.0f, 3.0f, 4.0f, 0.0f);
    // At the left key: its value, both slopes its out slope; at the right key its in slope.
    const KeyframeFloat atStart = EvaluateKeyBetween(k0, k1, 0.0f);
    EXPECT_FLOAT_EQ(1.0f, atStart.value);
    EXPECT_FLOAT_EQ(2.0f, atStart.inSlope);
    EXPECT_FLOAT_EQ(2.0f, atStart.outSlope);
    const KeyframeFloat atEnd = EvaluateKeyBetween(k0, k1, 1.0f);
    EXPECT_FLOAT_EQ(3.0f, atEnd.value);
    EXPECT_FLOAT_EQ(4.0f, atEnd.outSlope);
    // Beyond the segment: the nearer key with zero slopes, at the asked time.
    const KeyframeFloat after = EvaluateKeyBetween(k0, k1, 1.5f);
    EXPECT_FLOAT_EQ(1.5f, after.time);
    EXPECT_FLOAT_EQ(3.0f, after.value);
    EXPECT_FLOAT_EQ(0.0f, after.inSlope);
    const KeyframeFloat before = EvaluateKeyBetween(k0, k1, -0.5f);
    EXPECT_FLOAT_EQ(1.0f, before.value);
    EXPECT_FLOAT_EQ(0.0f, before.outSlope);
    // A stepped segment keeps the left value with an infinite slope.
    const float inf = std::numeric_limits<float>::infinity();
    const KeyframeFloat stepped = EvaluateKeyBetween(Key(0.0f, 1.0f, 0.0f, inf), k1, 0.5f);
    EXPECT_FLOAT_EQ(1.0f, stepped.value);
    EXPECT_EQ(inf, stepped.inSlope);
}

TEST(MergeFloatCurveIntoComponent, EmptyTargetTakesTheKeysInOneLane)
{
    AnimationCurve source = Keys({{0.0f, 5.0f}, {1.0f, 7.0f}});
    source.GetKey(0).outSlope = 2.0f;
    source.SetPreInfinity(2);
    AnimationCurveVec3 target;
    MergeFloatCurveIntoComponent(source, 1, target);
    ASSERT_EQ(2, target.GetKeyCount());
    EXPECT_EQ(Vector3f(0.0f, 5.0f, 0.0f), target.GetKey(0).value);
    EXPECT_EQ(Vector3f(0.0f, 7.0f, 0.0f), target.GetKey(1).value);
    EXPECT_EQ(Vector3f(0.0f, 2.0f, 0.0f), target.GetKey(0).outSlope);
    EXPECT_FLOAT_EQ(1.0f, target.GetKey(1).time);
    // Only component 0 copies the wrap modes.
    EXPECT_EQ(8, target.GetPreInfinity());
    MergeFloatCurveIntoComponent(source, 0, target);
    EXPECT_EQ(2, target.GetPreInfinity());
}

TEST(MergeFloatCurveIntoComponent, MissingTimesAreAddedWithTheTargetsOwnValues)
{
    AnimationCurveVec3 target;
    target.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 10.0f, 0.0f)));
    target.AddKey(KeyframeTpl<Vector3f>(2.0f, Vector3f(2.0f, 20.0f, 0.0f)));
    MergeFloatCurveIntoComponent(Keys({{1.0f, -1.0f}, {3.0f, -3.0f}}), 2, target);
    ASSERT_EQ(4, target.GetKeyCount());
    // The key at 1 lies inside the curve: lanes 0 and 1 are the curve's values at 1.
    EXPECT_FLOAT_EQ(1.0f, target.GetKey(1).value.x);
    EXPECT_FLOAT_EQ(15.0f, target.GetKey(1).value.y);
    EXPECT_FLOAT_EQ(-1.0f, target.GetKey(1).value.z);
    // The key at 3 copies the key at 2 with zero slopes in the other lanes.
    EXPECT_FLOAT_EQ(3.0f, target.GetKey(3).time);
    EXPECT_FLOAT_EQ(2.0f, target.GetKey(3).value.x);
    EXPECT_FLOAT_EQ(-3.0f, target.GetKey(3).value.z);
    // Every key takes the float curve's value in lane 2 (clamped outside its keys).
    EXPECT_FLOAT_EQ(-1.0f, target.GetKey(0).value.z);
    EXPECT_FLOAT_EQ(-2.0f, target.GetKey(2).value.z);
}

TEST(CutCurveRange, RangesAndShiftedTimes)
{
    struct Case
    {
        const char* name;
        float start, stop;
        bool produced;
        std::vector<float> times;
    };
    const Case cases[] = {
        {"shorter than 0.001 s", 0.5f, 0.5004f, false, {}},
        // The requested start, not the clamped one, is subtracted.
        {"start before the first key", -1.0f, 0.5f, true, {1.0f, 1.5f}},
        {"inner range", 0.25f, 0.75f, true, {0.0f, 0.5f}},
        {"whole curve", 0.0f, 1.0f, true, {0.0f, 1.0f}},
    };
    const AnimationCurve source = Keys({{0.0f, 0.0f}, {1.0f, 1.0f}});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationCurve out = Keys({{5.0f, 5.0f}});
        EXPECT_EQ(c.produced, CutCurveRange(source, out, c.start, c.stop));
        if (!c.produced)
        {
            EXPECT_EQ(1, out.GetKeyCount());
            continue;
        }
        ASSERT_EQ(int(c.times.size()), out.GetKeyCount());
        for (size_t i = 0; i < c.times.size(); ++i)
            EXPECT_FLOAT_EQ(c.times[i], out.GetKey(int(i)).time) << i;
    }
    AnimationCurve none;
    AnimationCurve out;
    EXPECT_FALSE(CutCurveRange(none, out, 0.0f, 1.0f));
}

TEST(FindNearestKeyIndex, TiesGoToTheEarlierKey)
{
    const AnimationCurve curve = Keys({{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}});
    EXPECT_EQ(0, FindNearestKeyIndex(curve, 0.5f));
    EXPECT_EQ(1, FindNearestKeyIndex(curve, 0.6f));
    EXPECT_EQ(2, FindNearestKeyIndex(curve, 9.0f));
    EXPECT_EQ(0, FindNearestKeyIndex(curve, -9.0f));
}

TEST(MoveCurveKey, NearARemainingKeyKeepsTheOldTime)
{
    AnimationCurve curve = Keys({{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 2.0f}, {3.0f, 3.0f}});
    // Key 1 moved onto a time within 0.00001 of the key at 2 (inside the range): stays at 1.
    EXPECT_EQ(1, MoveCurveKey(curve, 1, KeyframeFloat(2.000005f, 9.0f)));
    EXPECT_FLOAT_EQ(1.0f, curve.GetKey(1).time);
    EXPECT_FLOAT_EQ(9.0f, curve.GetKey(1).value);
    // Beyond the last key it moves; onto an existing time exactly at the end it is refused.
    EXPECT_EQ(3, MoveCurveKey(curve, 1, KeyframeFloat(4.0f, 4.0f)));
    EXPECT_FLOAT_EQ(4.0f, curve.GetKey(3).time);
    EXPECT_EQ(-1, MoveCurveKey(curve, 0, KeyframeFloat(4.0f, 0.0f)));
}

TEST(AddKeySmoothTangents, SmoothsTheNewKeyAndItsNeighbours)
{
    AnimationCurve curve = Keys({{0.0f, 0.0f}, {2.0f, 4.0f}});
    EXPECT_EQ(1, AddKeySmoothTangents(curve, 1.0f, 1.0f));
    // The middle key: the average of the slopes 1 and 3.
    EXPECT_FLOAT_EQ(2.0f, curve.GetKey(1).inSlope);
    EXPECT_FLOAT_EQ(1.0f, curve.GetKey(0).outSlope);
    EXPECT_FLOAT_EQ(3.0f, curve.GetKey(2).inSlope);
    EXPECT_EQ(-1, AddKeySmoothTangents(curve, 1.0f, 5.0f));
}

TEST(EnsureQuaternionCurveContinuity, KeysPointingAwayAreFlipped)
{
    AnimationCurveQuat curve;
    curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
    curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 0, 0, -1)));
    curve.AddKey(KeyframeTpl<Quaternionf>(2.0f, Quaternionf(0, 0, 0, 1)));
    EnsureQuaternionCurveContinuity(curve);
    // The first key is compared with the last before any change: both w 1, so the middle flips.
    EXPECT_FLOAT_EQ(1.0f, curve.GetKey(0).value.w);
    EXPECT_FLOAT_EQ(1.0f, curve.GetKey(1).value.w);
    EXPECT_FLOAT_EQ(1.0f, curve.GetKey(2).value.w);
    EXPECT_FLOAT_EQ(0.0f, curve.GetKey(1).inSlope.w);
}

TEST(AddLoopKey, RepeatsTheFirstKeyAtTheLoopTime)
{
    AnimationCurve curve = Keys({{0.0f, 1.0f}, {1.0f, 2.0f}});
    AddLoopKey(curve, 1.5f);
    ASSERT_EQ(3, curve.GetKeyCount());
    EXPECT_FLOAT_EQ(1.5f, curve.GetKey(2).time);
    EXPECT_FLOAT_EQ(1.0f, curve.GetKey(2).value);
    // A key at that time exists already: nothing is added.
    AddLoopKey(curve, 1.5f);
    EXPECT_EQ(3, curve.GetKeyCount());
}
