/*
 * Checks the vector functions on small inputs whose results can be worked out by hand, with weight
 * on degenerate ones: zero vectors, parallel or opposite directions and huge components. Results
 * that come out exactly are compared exactly, while those that pass through roots or trigonometry
 * get a small tolerance. Where several answers are correct, such as a turn about an arbitrary
 * perpendicular axis, the tests check properties like length and angle instead of components.
 */
#include <gtest/gtest.h>

#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"

namespace
{
float AngleBetween(const Vector3f& a, const Vector3f& b)
{
    // Rounding can push the dot product of two unit vectors slightly past 1 or -1, where acos
    // returns NaN, so it is clamped first.
    float d = Dot(Normalize(a), Normalize(b));
    return std::acos(d > 1.0f ? 1.0f : (d < -1.0f ? -1.0f : d));
}

// Covers one pair; a set of three vectors needs a call for each of its three pairs.
void ExpectOrthonormal(const Vector3f& a, const Vector3f& b)
{
    EXPECT_NEAR(Magnitude(a), 1.0f, 1e-6f);
    EXPECT_NEAR(Magnitude(b), 1.0f, 1e-6f);
    EXPECT_NEAR(Dot(a, b), 0.0f, 1e-6f);
}
} // namespace

TEST(VectorConstants, ValuesAndLayout)
{
    EXPECT_EQ(Vector3f::epsilon, 0.00001f);
    EXPECT_TRUE(std::isinf(Vector3f::infinity) && Vector3f::infinity > 0.0f);
    EXPECT_EQ(Vector3f::infinityVec, Vector3f(Vector3f::infinity, Vector3f::infinity, Vector3f::infinity));
    EXPECT_EQ(Vector3f::one - Vector3f::xAxis - Vector3f::yAxis - Vector3f::zAxis, Vector3f::zero);
    EXPECT_EQ(Vector2f::one - Vector2f::xAxis - Vector2f::yAxis, Vector2f::zero);
    static_assert(sizeof(Vector2f) == 8 && sizeof(Vector3f) == 12 && sizeof(Vector4f) == 16);
    Vector3f v(1, 2, 3);
    // Index 2 reaches z, so the components lie in x, y, z order, and the 12-byte size leaves no
    // room for padding between them.
    EXPECT_EQ(v.GetPtr()[2], 3.0f);
    EXPECT_EQ(Cross(Vector3f::xAxis, Vector3f::yAxis), Vector3f::zAxis);
}

TEST(VectorAnyPerpendicular, IsUnitAndPerpendicular)
{
    const Vector3f cases[] = {Vector3f::xAxis,
                              Vector3f::yAxis,
                              Vector3f::zAxis,
                              -Vector3f::zAxis,
                              Normalize({1, 1, 1}),
                              Normalize({0.1f, 0.2f, 0.97f}),
                              Normalize({0.7f, 0, 0.7f}),
                              Normalize({-3, 4, 0})};
    for (const Vector3f& n : cases)
    {
        Vector3f p = AnyPerpendicular(n);
        EXPECT_NEAR(Magnitude(p), 1.0f, 1e-6f);
        EXPECT_NEAR(Dot(p, n), 0.0f, 1e-6f);
    }
    // Mostly-Z normals get a perpendicular in the y-z plane, others one in the x-y plane.
    EXPECT_EQ(AnyPerpendicular(Vector3f::zAxis), Vector3f(0, -1, 0));
    // The loop would accept (0, -1, 0) as well; the exact value fixes which of the two directions
    // is returned.
    EXPECT_EQ(AnyPerpendicular(Vector3f::xAxis), Vector3f(0, 1, 0));
}

// The x and y of a x b are scaled so that they alone have the given length. For a = (0, 0, 1) and
// b = (1, 0, 0) the product is (0, 1, 0), and length 2 gives (0, 2). A product without an x-y part
// gives zero instead of a division by zero.
TEST(VectorCalculatePerpendicularXY, ScalesTheCrossProductsXYToTheLength)
{
    struct Case
    {
        Vector3f a, b;
        float length;
        Vector2f expected;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}, 1.0f, {0, 0}}, // a x b along z: nothing in x-y
        {{0, 0, 1}, {1, 0, 0}, 2.0f, {0, 2}}, {{0, 1, 0}, {0, 0, 1}, 3.0f, {3, 0}},
        {{0, 3, 4}, {0, 0, 0}, 5.0f, {0, 0}}, // zero b
        {{0, 1, 1}, {1, 0, 0}, 1.0f, {0, 1}}, // (0, 1, -1): the z part is dropped
    };
    for (const Case& c : cases)
    {
        const Vector2f r = CalculatePerpendicularXY(c.a, c.b, c.length);
        EXPECT_FLOAT_EQ(r.x, c.expected.x) << c.a.x << c.a.y << c.a.z << " " << c.b.x << c.b.y << c.b.z;
        EXPECT_FLOAT_EQ(r.y, c.expected.y) << c.a.x << c.a.y << c.a.z << " " << c.b.x << c.b.y << c.b.z;
    }
    // Without a length argument the result has length 1: the product (-1, 1, 0) becomes about
    // (-0.707, 0.707).
    const Vector2f r = CalculatePerpendicularXY(Vector3f(0, 0, 1), Vector3f(1, 1, 0));
    EXPECT_FLOAT_EQ(r.x * r.x + r.y * r.y, 1.0f);
    EXPECT_FLOAT_EQ(r.x, -r.y);
}

TEST(VectorOrthoNormalize, TwoVectorsIncludingDegenerateInput)
{
    struct Case
    {
        Vector3f a, b;
    } cases[] = {
        {{3, 0, 0}, {1, 2, 0}},  // ordinary
        {{0, 0, 0}, {0, 5, 0}},  // zero a becomes the X axis
        {{0, 2, 0}, {0, -7, 0}}, // b parallel to a: any perpendicular
        {{1, 2, 3}, {0, 0, 0}},  // zero b
    };
    // Taken by value because OrthoNormalize writes its results through the pointers.
    for (Case c : cases)
    {
        OrthoNormalize(&c.a, &c.b);
        ExpectOrthonormal(c.a, c.b);
    }
    // The helper accepts other perpendicular pairs too, so this pins the result: a falls back to
    // X, and b, which has no X part, only shrinks from length 5 to 1.
    Vector3f a(0, 0, 0), b(0, 5, 0);
    OrthoNormalize(&a, &b);
    EXPECT_EQ(a, Vector3f::xAxis);
    EXPECT_EQ(b, Vector3f::yAxis);
}

TEST(VectorOrthoNormalize, ThreeVectorsAndMatrixColumns)
{
    struct Case
    {
        Vector3f a, b, c;
    } cases[] = {
        {{1, 0.1f, 0}, {0.2f, 1, 0}, {0.3f, 0.3f, 1}},
        {{1, 0, 0}, {0, 1, 0}, {2, 3, 0}}, // c in the a-b plane: a x b
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (Case c : cases)
    {
        OrthoNormalize(&c.a, &c.b, &c.c);
        ExpectOrthonormal(c.a, c.b);
        ExpectOrthonormal(c.a, c.c);
        ExpectOrthonormal(c.b, c.c);
    }
    // Removing the a and b parts from (2, 3, 0) leaves nothing to normalise, so c comes from the
    // cross product, which also fixes its sign as +Z.
    Vector3f a(1, 0, 0), b(0, 1, 0), c(2, 3, 0);
    OrthoNormalize(&a, &b, &c);
    EXPECT_EQ(c, Vector3f::zAxis);

    // The arguments run row by row, so column 0 is (1, 0.1, 0). The last check expects that column
    // to be normalised only, with its direction kept.
    Matrix3x3f m(1, 0.2f, 0.3f, 0.1f, 1, 0.3f, 0, 0, 1); // columns nearly the axes
    OrthoNormalize(m);
    ExpectOrthonormal(m.GetColumn(0), m.GetColumn(1));
    ExpectOrthonormal(m.GetColumn(1), m.GetColumn(2));
    EXPECT_TRUE(CompareApproximately(m.GetColumn(0), Normalize(Vector3f(1, 0.1f, 0)), 1e-6f));
}

TEST(VectorStepTowards, StopsAtTargetOrMaxDistance)
{
    const Vector3f current(1, 1, 1);
    EXPECT_EQ(StepTowards(current, Vector3f(1, 1, 3), 5.0f), Vector3f(1, 1, 3));
    // The distance is exactly 2, so a step equal to it lands on the target itself.
    EXPECT_EQ(StepTowards(current, Vector3f(1, 1, 3), 2.0f), Vector3f(1, 1, 3));
    // The difference is (3, 4, 0) with length 5, so a step of 2.5 covers half of it: (1.5, 2, 0).
    Vector3f partial = StepTowards(current, Vector3f(4, 5, 1), 2.5f);
    EXPECT_TRUE(CompareApproximately(partial, Vector3f(1 + 1.5f, 1 + 2.0f, 1), 1e-6f));
    // With no distance to cover there is no direction to divide out, and the start must come back
    // rather than NaN.
    EXPECT_EQ(StepTowards(current, current, 0.0f), current);
}

TEST(VectorRotateTowards, LimitsAngleAndLength)
{
    // 90 degrees apart, step 0.25 rad: the angle to the start is 0.25.
    Vector3f r = RotateTowards(Vector3f(2, 0, 0), Vector3f(0, 5, 0), 0.25f, 1.0f);
    EXPECT_NEAR(AngleBetween(r, Vector3f::xAxis), 0.25f, 1e-5f);
    // Length moves separately from the angle: from 2 towards 5, limited to 1, gives 3.
    EXPECT_NEAR(Magnitude(r), 3.0f, 1e-5f);
    EXPECT_NEAR(r.z, 0.0f, 1e-6f);

    // Large enough steps reach the target.
    r = RotateTowards(Vector3f(2, 0, 0), Vector3f(0, 5, 0), 10.0f, 10.0f);
    EXPECT_TRUE(CompareApproximately(r, Vector3f(0, 5, 0), 1e-5f));

    // Shrinking is limited as well.
    r = RotateTowards(Vector3f(4, 0, 0), Vector3f(0, 1, 0), 0.1f, 0.5f);
    // The length goes from 4 towards 1 by at most 0.5, which gives 3.5.
    EXPECT_NEAR(Magnitude(r), 3.5f, 1e-5f);

    // Opposite directions rotate about a perpendicular axis by maxRadians.
    r = RotateTowards(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), 0.5f, 0.0f);
    EXPECT_NEAR(AngleBetween(r, Vector3f::xAxis), 0.5f, 1e-5f);
    EXPECT_NEAR(Magnitude(r), 1.0f, 1e-6f);

    // A zero vector, or parallel vectors, fall back to a straight step.
    EXPECT_EQ(RotateTowards(Vector3f::zero, Vector3f(0, 3, 0), 1.0f, 1.0f), Vector3f(0, 1, 0));
    // Parallel vectors leave no angle to turn through, so the step runs along the line: 1 towards
    // 3, limited to 1, gives 2.
    EXPECT_EQ(RotateTowards(Vector3f(1, 0, 0), Vector3f(3, 0, 0), 1.0f, 1.0f), Vector3f(2, 0, 0));
}

TEST(VectorSlerp, InterpolatesDirectionAndLength)
{
    Vector3f r = Slerp(Vector3f(2, 0, 0), Vector3f(0, 4, 0), 0.5f);
    // Halfway between the directions is 45 degrees, and halfway between the lengths 2 and 4 is 3.
    EXPECT_TRUE(CompareApproximately(r, Normalize(Vector3f(1, 1, 0)) * 3.0f, 1e-5f));
    // t is not clamped.
    r = Slerp(Vector3f(1, 0, 0), Vector3f(0, 1, 0), 2.0f);
    // Twice the 90 degree angle is 180 degrees, which lands on the negative X axis.
    EXPECT_TRUE(CompareApproximately(r, Vector3f(-1, 0, 0), 1e-5f));

    // Opposite vectors turn half way about a perpendicular axis at t = 0.5.
    r = Slerp(Vector3f(1, 0, 0), Vector3f(-3, 0, 0), 0.5f);
    EXPECT_NEAR(Dot(r, Vector3f::xAxis), 0.0f, 1e-5f);
    EXPECT_NEAR(Magnitude(r), 2.0f, 1e-5f);

    // Zero or parallel inputs interpolate component-wise.
    EXPECT_EQ(Slerp(Vector3f::zero, Vector3f(0, 4, 0), 0.25f), Vector3f(0, 1, 0));
    EXPECT_EQ(Slerp(Vector3f(1, 0, 0), Vector3f(3, 0, 0), 0.5f), Vector3f(2, 0, 0));
}

// A vector counted as zero returns the Y axis with an inverse length of 0, so callers can detect
// it by that 0. Otherwise the inverse length is one over the original length: (3, 4, 0) has length
// 5 and gives 0.2.
TEST(VectorNormalizeByLargestComponent, ScalesAndPicksTheLargestComponent)
{
    struct Case
    {
        Vector3f v;
        Vector3f expected;
        float expectedInverseLength;
    } cases[] = {
        {{0, 0, 0}, {0, 1, 0}, 0.0f},
        {{0.000005f, -0.00001f, 0}, {0, 1, 0}, 0.0f}, // all components treated as zero
        {{0, 0, -4}, {0, 0, -1}, 0.25f},
        {{3, 4, 0}, {0.6f, 0.8f, 0}, 0.2f},
        {{-2, 2, 1}, {-2.0f / 3, 2.0f / 3, 1.0f / 3}, 1.0f / 3},
        {{1e-6f, 0, 2}, {0, 0, 1}, 0.5f}, // tiny x is dropped
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // Starts at a value no row expects, so a call that does not write it fails even on the
        // zero rows.
        float inverseLength = -1.0f;
        Vector3f r = NormalizeByLargestComponent(c.v, inverseLength);
        EXPECT_TRUE(CompareApproximately(r, c.expected, 1e-6f))
            << c.v.x << " " << c.v.y << " " << c.v.z << " -> " << r.x << " " << r.y << " " << r.z;
        EXPECT_NEAR(inverseLength, c.expectedInverseLength, 1e-6f);
    }
    // Huge components do not overflow the squared length.
    float inverseLength;
    // 4e30 squared is far above the largest float, about 3.4e38. Dividing by the largest component
    // first leaves (0.75, 1, 0) with length 1.25, and so (0.6, 0.8, 0).
    Vector3f big = NormalizeByLargestComponent(Vector3f(3e30f, 4e30f, 0), inverseLength);
    EXPECT_TRUE(CompareApproximately(big, Vector3f(0.6f, 0.8f, 0), 1e-6f));
    // The inverse length is about 2e-31; unscaled, the tolerance of 1e-6 would accept 0 as well.
    EXPECT_NEAR(inverseLength * 1e30f, 0.2f, 1e-6f);
}

TEST(VectorArithmetic, BasicOperations)
{
    Vector3f a(1, 2, 3), b(4, 5, 6);
    EXPECT_EQ(Dot(a, b), 32.0f);
    EXPECT_EQ(Cross(a, b), Vector3f(-3, 6, -3));
    EXPECT_EQ(Scale(a, b), Vector3f(4, 10, 18));
    EXPECT_EQ(Lerp(a, b, 0.5f), Vector3f(2.5f, 3.5f, 4.5f));
    EXPECT_EQ(Min(a, Vector3f(0, 5, 3)), Vector3f(0, 2, 3));
    EXPECT_EQ(Magnitude(Vector3f(2, 3, 6)), 7.0f);
    // A length of 1e-6 is too short to normalise, so the fallback vector comes back.
    EXPECT_EQ(NormalizeSafe(Vector3f(0, 0, 1e-6f), Vector3f::yAxis), Vector3f::yAxis);
    EXPECT_EQ(Magnitude(Vector2f(3, 4)), 5.0f);
    EXPECT_EQ(Dot(Vector4f(1, 2, 3, 4), Vector4f(1, 1, 1, 1)), 10.0f);
}
