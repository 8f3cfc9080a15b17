// Packed quaternions and compressed rotation curves: the bit layout of a packed quaternion,
// the round trip of times, values and slopes, and stored forms too short for their keys.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/CompressedAnimationCurve.h"
#include "Runtime/Meshes/MeshCompression.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Joins the four bytes of one packed quaternion, lowest byte first, so bit fields can be compared
// as one number. The index is not checked and must be below m_NumItems.
uint32_t PackedWord(const PackedQuatVector& packed, size_t index)
{
    return uint32_t(packed.m_Data[index * 4]) | uint32_t(packed.m_Data[index * 4 + 1]) << 8 |
           uint32_t(packed.m_Data[index * 4 + 2]) << 16 | uint32_t(packed.m_Data[index * 4 + 3]) << 24;
}

AnimationCurveQuat::Keyframe RotationKey(float time, const Quaternionf& value, const Quaternionf& in,
                                         const Quaternionf& out)
{
    AnimationCurveQuat::Keyframe key;
    key.time = time;
    key.value = value;
    key.inSlope = in;
    key.outSlope = out;
    return key;
}
} // namespace

TEST(PackedQuaternions, HeaderNamesTheLargestComponentAndTheRestTruncateOneStepBelow)
{
    const Quaternionf input[] = {Quaternionf(0, 0, 0, 1), Quaternionf(0, -1, 0, 0),
                                 Quaternionf(0.5f, 0.5f, 0.5f, 0.5f)};
    PackedQuatVector packed;
    PackQuats(packed, input, 3);
    ASSERT_EQ(3u, packed.m_NumItems);
    ASSERT_EQ(12u, packed.m_Data.size());
    // (0, 0, 0, 1): header 3, then x in 9 bits (255), y and z in 10 bits (511 each).
    EXPECT_EQ(3u | 255u << 3 | 511u << 12 | 511u << 22, PackedWord(packed, 0));
    // The low two bits name the largest component (y is 1) and the third bit marks it as negative:
    // 1 | 4 = 5.
    EXPECT_EQ(5u, PackedWord(packed, 1) & 7u);
    EXPECT_EQ(0u, PackedWord(packed, 2) & 7u); // equal magnitudes keep the first

    Quaternionf output[3];
    ASSERT_TRUE(UnpackQuaternions(packed, output));
    // Zero is stored as (0 + 1) * 511 / 2 = 255.5, truncated to 255, and 255 / 255.5 - 1 =
    // -0.00196. With ten bits it is 511 / 511.5 - 1 = -0.00098.
    EXPECT_NEAR(-0.00196f, output[0].x, 0.00001f);
    EXPECT_NEAR(-0.00098f, output[0].y, 0.00001f);
    EXPECT_NEAR(-0.00098f, output[0].z, 0.00001f);
    // w was left out of the packed word and is rebuilt from unit length, so the small errors of x,
    // y and z pull it just below 1.
    EXPECT_NEAR(0.999997f, output[0].w, 0.000001f);
    EXPECT_NEAR(-1.0f, output[1].y, 0.00001f);
    // Here x is the component left out, so it gathers the truncation errors of the other three. A
    // nine-bit step is 2 / 511, about 0.004, hence the wider tolerance.
    EXPECT_NEAR(0.5f, output[2].x, 0.01f);
    EXPECT_NEAR(0.5f, output[2].w, 0.01f);
}

TEST(CompressedRotationCurve, TimesValuesAndSlopesComeBack)
{
    const Quaternionf identity(0, 0, 0, 1);
    const Quaternionf slope(0.25f, -0.5f, 0.0f, 0.0f);
    AnimationCurveQuat curve;
    curve.GetKeys().push_back(RotationKey(0.0f, identity, slope, slope));
    curve.GetKeys().push_back(RotationKey(0.333f, Quaternionf(0, -1, 0, 0), slope, slope));
    curve.GetKeys().push_back(RotationKey(1.0f, identity, slope, slope));
    curve.SetPreInfinityInternal(2);
    curve.SetPostInfinityInternal(4);

    CompressedAnimationCurve compressed;
    compressed.CompressQuatCurve("Hips/Spine", curve);
    // Times become hundredths 0, 33 and 100, stored as differences between neighbours: 0, 33 and
    // 67.
    std::vector<uint32_t> deltas(3);
    ASSERT_TRUE(UnpackInts(compressed.m_Times, deltas.data()));
    EXPECT_EQ((std::vector<uint32_t>{0, 33, 67}), deltas);
    EXPECT_EQ(12u, compressed.m_Slopes.m_NumItems); // equal in- and out-slopes: 4 per key

    AnimationCurveQuat back;
    std::string path;
    ASSERT_TRUE(compressed.DecompressQuatCurve(path, back));
    EXPECT_EQ("Hips/Spine", path);
    ASSERT_EQ(3, back.GetKeyCount());
    EXPECT_FLOAT_EQ(0.0f, back.GetKey(0).time);
    // The third decimal of 0.333 is lost, but the error does not carry on: the differences are
    // taken between truncated times, so 33 + 67 still gives 1.0 for the last key.
    EXPECT_FLOAT_EQ(0.33f, back.GetKey(1).time);
    EXPECT_FLOAT_EQ(1.0f, back.GetKey(2).time);
    EXPECT_NEAR(-1.0f, back.GetKey(1).value.y, 0.00001f);
    EXPECT_NEAR(0.25f, back.GetKey(2).outSlope.x, 0.02f);
    EXPECT_NEAR(-0.5f, back.GetKey(2).inSlope.y, 0.02f);
    EXPECT_EQ(2, back.GetPreInfinityInternal());
    EXPECT_EQ(4, back.GetPostInfinityInternal());

    // One key whose slopes differ: 8 floats per key, each slope read from its own half.
    curve.GetKey(1).outSlope = Quaternionf(1.0f, 0.0f, 0.0f, 0.0f);
    // One differing key switches the whole curve to the longer form: 3 keys * 8 = 24 floats, not
    // 12 + 4.
    compressed.CompressQuatCurve("Hips/Spine", curve);
    EXPECT_EQ(24u, compressed.m_Slopes.m_NumItems);
    // The same curve object is filled again. Its old keys are replaced, not appended to, or key 1
    // would still show the earlier out-slope.
    ASSERT_TRUE(compressed.DecompressQuatCurve(path, back));
    EXPECT_NEAR(1.0f, back.GetKey(1).outSlope.x, 0.03f);
    EXPECT_NEAR(0.25f, back.GetKey(1).inSlope.x, 0.03f);

    // Negative times are kept relative to the earliest key.
    curve.GetKey(0).time = -0.5f;
    compressed.CompressQuatCurve("", curve);
    ASSERT_TRUE(compressed.DecompressQuatCurve(path, back));
    // The start time itself does not come back: the whole curve is shifted by 0.5, so -0.5 becomes
    // 0 and 1.0 becomes 1.5.
    EXPECT_FLOAT_EQ(0.0f, back.GetKey(0).time);
    EXPECT_FLOAT_EQ(1.5f, back.GetKey(2).time);
}

TEST(CompressedRotationCurve, StoredFormsShorterThanTheirKeysAreRefused)
{
    AnimationCurveQuat curve;
    for (int i = 0; i < 3; ++i)
        curve.GetKeys().push_back(RotationKey(float(i), Quaternionf(0, 0, 0, 1),
                                              Quaternionf(float(i), 0.5f, 0, 0),
                                              Quaternionf(float(i), 0.5f, 0, 0)));
    CompressedAnimationCurve good;
    good.CompressQuatCurve("bone", curve);
    // Each row breaks one thing in a valid form of three keys, which needs 12 bytes of values and
    // 4 or 8 slope floats per key, so 12 or 24. The huge counts aim at arithmetic: 0x40000000 * 4
    // bytes wraps to 0 in 32 bits, and 0xC0000000 divides evenly by three keys.
    struct BadCase
    {
        const char* what;
        void (*damage)(CompressedAnimationCurve&);
    } cases[] = {
        {"values bytes cut", [](CompressedAnimationCurve& c) { c.m_Values.m_Data.resize(11); }},
        {"fewer values than keys", [](CompressedAnimationCurve& c) { c.m_Values.m_NumItems = 2; }},
        {"values count huge", [](CompressedAnimationCurve& c) { c.m_Values.m_NumItems = 0x40000000u; }},
        {"three slopes per key", [](CompressedAnimationCurve& c) { c.m_Slopes.m_NumItems = 9; }},
        {"slope count huge", [](CompressedAnimationCurve& c) { c.m_Slopes.m_NumItems = 0xC0000000u; }},
        {"nine slopes per key", [](CompressedAnimationCurve& c) { c.m_Slopes.m_NumItems = 27; }},
        {"slope bytes cut", [](CompressedAnimationCurve& c) { c.m_Slopes.m_Data.resize(2); }},
        {"times bytes cut", [](CompressedAnimationCurve& c) { c.m_Times.m_Data.clear(); }},
    };
    for (const BadCase& c : cases)
    {
        // A new copy for each row keeps the damage of one case out of the next.
        CompressedAnimationCurve bad = good;
        c.damage(bad);
        AnimationCurveQuat target;
        std::string path = "unchanged";
        logcapture::Lines().clear();
        EXPECT_FALSE(bad.DecompressQuatCurve(path, target)) << c.what;
        EXPECT_TRUE(logcapture::Has("Corrupt compressed rotation curve")) << c.what;
        EXPECT_EQ(0, target.GetKeyCount()) << c.what;
        // A refused form must leave the caller's outputs alone, so the path keeps the text set
        // above.
        EXPECT_EQ("unchanged", path) << c.what;
    }
}

// Key times are hundredths computed in extended precision and truncated: each row gives the
// key times, the stored differences with their bit size, and the times that come back.
TEST(CompressedRotationCurve, KeyTimesAreTruncatedHundredths)
{
    struct Case
    {
        const char* name;
        std::vector<float> times;
        // The first entry counts from zero when the curve starts at or after 0, so a single key at
        // 0.016 gives {1}. With a negative start it counts from the earliest key, so -0.25 and
        // 0.25 give {0, 50}.
        std::vector<uint32_t> deltas;
        // Bits needed for the largest difference: 50 takes 6, 28 takes 5 and 1 takes 1.
        uint8_t bitSize;
        std::vector<float> decoded;
    };
    const Case cases[] = {
        {"half steps", {0.0f, 0.5f, 1.0f}, {0, 50, 50}, 6, {0.0f, 0.5f, 1.0f}},
        {"truncated, not rounded", {0.016f}, {1}, 1, {0.01f}},
        // 0.29 as a float lies just below 0.29: extended precision keeps it at 28 hundredths.
        {"decoded 29 hundredths", {float(29) * 0.01f}, {28}, 5, {0.28f}},
        {"negative start", {-0.25f, 0.25f}, {0, 50}, 6, {0.0f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationCurveQuat curve;
        for (float t : c.times)
            curve.GetKeys().push_back(
                RotationKey(t, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)));
        CompressedAnimationCurve compressed;
        compressed.CompressQuatCurve("", curve);
        std::vector<uint32_t> deltas(c.times.size());
        ASSERT_TRUE(UnpackInts(compressed.m_Times, deltas.data()));
        EXPECT_EQ(c.deltas, deltas);
        EXPECT_EQ(c.bitSize, compressed.m_Times.m_BitSize);
        AnimationCurveQuat back;
        std::string path;
        ASSERT_TRUE(compressed.DecompressQuatCurve(path, back));
        ASSERT_EQ(int(c.decoded.size()), back.GetKeyCount());
        for (size_t i = 0; i < c.decoded.size(); ++i)
            EXPECT_FLOAT_EQ(c.decoded[i], back.GetKey(int(i)).time) << i;
    }
}

// Equal slopes pack at bit size 0 with no data bytes and decode to the start value.
TEST(CompressedRotationCurve, EqualSlopesPackToNoBits)
{
    AnimationCurveQuat curve;
    // All four components are equal on purpose. The slopes of all keys are packed as one list of
    // floats, so a single different component would already need bits.
    const Quaternionf slope(0.5f, 0.5f, 0.5f, 0.5f);
    curve.GetKeys().push_back(RotationKey(0.0f, Quaternionf(0, 0, 0, 1), slope, slope));
    curve.GetKeys().push_back(RotationKey(1.0f, Quaternionf(0, 0, 0, 1), slope, slope));
    CompressedAnimationCurve compressed;
    compressed.CompressQuatCurve("", curve);
    EXPECT_EQ(0u, compressed.m_Slopes.m_BitSize);
    EXPECT_TRUE(compressed.m_Slopes.m_Data.empty());
    AnimationCurveQuat back;
    std::string path;
    // Missing slope bytes are accepted here because a bit size of 0 needs none.
    ASSERT_TRUE(compressed.DecompressQuatCurve(path, back));
    EXPECT_FLOAT_EQ(0.5f, back.GetKey(1).outSlope.w);
}
