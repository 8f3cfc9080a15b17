/*
 * Checks the helpers that make an animation segment between two keys hold its left value instead
 * of interpolating. A segment is stepped when the left key's out slope or the right key's in slope
 * is positive infinity. The helpers overwrite an already computed value, slope or coefficient set,
 * and leave it alone when the segment is not stepped.
 */
#include <gtest/gtest.h>

#include "Runtime/Foundation/Math/SteppedKey.h"

namespace
{
// Field order matters because the tests fill keys with braces: time, value, in slope, out slope.
template <class T> struct Key
{
    float time;
    T value;
    T inSlope;
    T outSlope;
};

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST(MathSteppedKey, FloatKeysStepOnlyOnPositiveInfinity)
{
    struct Case
    {
        float lhsOut, rhsIn;
        bool stepped;
    } cases[] = {{0, 0, false},     {kInf, 0, true},   {0, kInf, true},
                 {-kInf, 0, false}, {0, -kInf, false}, {kNaN, kNaN, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        Key<float> lhs{0, 2.0f, 0, c.lhsOut}, rhs{1, 5.0f, c.rhsIn, 0};
        // The starting numbers differ from both key values (2 and 5), so a wrong write or a
        // missing one is visible.
        float value = 3.5f, slope = 0.25f;
        ApplySteppedValue(lhs, rhs, value);
        ApplySteppedSlope(lhs, rhs, slope);
        EXPECT_EQ(value, c.stepped ? 2.0f : 3.5f);
        EXPECT_EQ(slope, c.stepped ? kInf : 0.25f);
    }
}

TEST(MathSteppedKey, VectorKeysStepPerComponent)
{
    // X steps through the left out slope and Y through the right in slope. Z has just a negative
    // infinity, so it keeps its 5 and 0.5.
    Key<Vector3f> lhs{0, {1, 2, 3}, {0, 0, 0}, {kInf, 0, -kInf}};
    Key<Vector3f> rhs{1, {9, 9, 9}, {0, kInf, 0}, {0, 0, 0}};
    Vector3f value(5, 5, 5), slope(0.5f, 0.5f, 0.5f);
    ApplySteppedValue(lhs, rhs, value);
    ApplySteppedSlope(lhs, rhs, slope);
    EXPECT_EQ(value, Vector3f(1, 2, 5));
    EXPECT_EQ(slope, Vector3f(kInf, kInf, 0.5f));
}

TEST(MathSteppedKey, QuaternionKeysStepAsAWhole)
{
    const Quaternionf zero(0, 0, 0, 0);
    // One infinite component, Z of the out slope, is enough to copy the whole left value, while
    // the slope turns infinite in Z alone.
    Key<Quaternionf> lhs{0, {0.1f, 0.2f, 0.3f, 0.9f}, zero, {0, 0, kInf, 0}};
    Key<Quaternionf> rhs{1, {0, 0, 0, 1}, zero, zero};
    Quaternionf value(0.5f, 0.5f, 0.5f, 0.5f), slope(1, 1, 1, 1);
    ApplySteppedValue(lhs, rhs, value);
    ApplySteppedSlope(lhs, rhs, slope);
    EXPECT_EQ(value, lhs.value);
    EXPECT_EQ(slope, Quaternionf(1, 1, kInf, 1));

    Quaternionf coeff[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    ApplySteppedCache(lhs, rhs, coeff);
    EXPECT_EQ(coeff[0], zero);
    EXPECT_EQ(coeff[1], zero);
    EXPECT_EQ(coeff[2], zero);
    EXPECT_EQ(coeff[3], lhs.value);

    // Not stepped: nothing changes.
    lhs.outSlope = zero;
    // The stepped half of the test overwrote the value, so it is set again before checking that
    // nothing changes.
    value = Quaternionf(0.5f, 0.5f, 0.5f, 0.5f);
    Quaternionf untouched[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    ApplySteppedValue(lhs, rhs, value);
    ApplySteppedCache(lhs, rhs, untouched);
    EXPECT_EQ(value, Quaternionf(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(untouched[3], Quaternionf(13, 14, 15, 16));
}
