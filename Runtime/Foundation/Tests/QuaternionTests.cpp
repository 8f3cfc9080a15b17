/*
 * Checks the quaternion functions against rotations built separately from an axis and an angle.
 * Results are compared as matrices, as rotated vectors or as angles modulo 2*pi, because one
 * rotation has several Euler triples and two quaternions, q and -q. The helpers in the unnamed
 * namespace build the references and a repeatable set of sample rotations, which the matrix and
 * vector tests share. Some comparisons have no tolerance, so a change that only reorders
 * floating-point arithmetic can fail them.
 */
#include <gtest/gtest.h>

#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Quaternion.h"

namespace
{
// Angles equal modulo 2*pi.
void ExpectAngleNear(float expected, float actual, float tolerance)
{
    // fmod keeps the sign of its first argument, so d lies between -2*pi and 2*pi; the two
    // corrections below bring it into -pi..pi. For expected 0.1 and actual 6.2, d starts at -6.1
    // and becomes about 0.183, the short way round.
    float d = std::fmod(expected - actual, kTwoPI);
    if (d > kPI)
        d -= kTwoPI;
    if (d < -kPI)
        d += kTwoPI;
    EXPECT_NEAR(d, 0.0f, tolerance) << "expected " << expected << " got " << actual;
}

void ExpectMatrixNear(const Matrix3x3f& a, const Matrix3x3f& b, float tolerance)
{
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

Matrix3x3f AxisAngle(const Vector3f& axis, float angle)
{
    Matrix3x3f m;
    m.SetAxisAngle(axis, angle);
    return m;
}

// Builds (axis * sin(angle/2), cos(angle/2)) without the library's own conversions, so the tests
// have an outside reference. The axis is normalised first, so callers may pass (1, 2, 3), but not
// a zero vector. An angle of 2 gives w = cos(1) = 0.54.
Quaternionf AxisAngleQuat(const Vector3f& axis, float angle)
{
    Vector3f n = Normalize(axis);
    float s = std::sin(angle * 0.5f);
    return Quaternionf(n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f));
}

// A fixed spread of unit quaternions, including half turns (trace <= 0) about each axis.
std::vector<Quaternionf> SampleRotations()
{
    // Both signs of the identity are listed, as are exact half turns with w = 0. The trace of a
    // rotation matrix is 1 + 2*cos(angle), so the 3.0 turn has a trace of about -0.98 and the 0.3
    // turn one of about 2.91; both signs of the trace are covered.
    std::vector<Quaternionf> result = {Quaternionf(0, 0, 0, 1),
                                       Quaternionf(1, 0, 0, 0),
                                       Quaternionf(0, 1, 0, 0),
                                       Quaternionf(0, 0, 1, 0),
                                       Quaternionf(0, 0, 0, -1),
                                       AxisAngleQuat(Vector3f(1, 1, 0), 3.0f),
                                       AxisAngleQuat(Vector3f(0, 1, 1), 3.1f),
                                       AxisAngleQuat(Vector3f(1, 0, 1), 2.5f),
                                       AxisAngleQuat(Vector3f(-1, 2, 3), 0.3f)};
    // The seed is fixed and unsigned arithmetic wraps, so the same numbers come out on every run
    // and a failure can be reproduced.
    uint32_t state = 12345;
    auto next = [&state]()
    {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly. Dividing by 2^24 gives 0 up to but not including
        // 1, which is then stretched to -1..1.
        return float(state >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    for (int i = 0; i < 64; i++)
    {
        Quaternionf q(next(), next(), next(), next());
        // Very short candidates are dropped, since normalising them would divide by a length near
        // zero. The result therefore has at most 9 + 64 entries, and callers must not count on an
        // exact number.
        if (Magnitude(q) > 0.1f)
            result.push_back(Normalize(q));
    }
    return result;
}
} // namespace

TEST(QuaternionEuler, ConventionIsYThenXThenZForColumnVectors)
{
    const Vector3f euler(0.3f, -1.1f, 2.0f);
    Matrix3x3f fromQuat;
    QuaternionToMatrix(EulerToQuaternion(euler), fromQuat);

    // R = Ry * Rx * Rz: Z applied first.
    Matrix3x3f expected = AxisAngle(Vector3f::yAxis, euler.y);
    // Each product is appended on the right, and with column vectors the rightmost factor acts
    // first. Swapping these two lines would describe a different rotation.
    expected *= AxisAngle(Vector3f::xAxis, euler.x);
    expected *= AxisAngle(Vector3f::zAxis, euler.z);
    ExpectMatrixNear(expected, fromQuat, 1e-6f);
}

TEST(QuaternionEuler, AnglesNearZeroStayWithinMarginOrWrap)
{
    // Each row turns about Z only and gives the angle expected back. Angles are reported from
    // -0.0001 up to 2*pi - 0.0001, so that rounding noise just below zero does not jump to nearly
    // 2*pi.
    struct Case
    {
        float z;
        float expectedZ;
    } cases[] = {
        {0.0f, 0.0f},
        {-0.00005f, -0.00005f},         // inside the -0.0001 margin: kept negative
        {-0.0002f, kTwoPI - 0.0002f},   // beyond it: wrapped
        {kTwoPI - 0.00005f, -0.00005f}, // just below 2*pi: wrapped down
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        Vector3f e = QuaternionToEuler(EulerToQuaternion(Vector3f(0.0f, 0.0f, c.z)));
        EXPECT_NEAR(e.x, 0.0f, 1e-6f);
        EXPECT_NEAR(e.y, 0.0f, 1e-6f);
        // The plain difference is checked here, not the difference modulo 2*pi, because the choice
        // between -0.00005 and 2*pi - 0.00005 is what is being tested. The tolerance is only a few
        // float steps at 6.28.
        EXPECT_NEAR(e.z, c.expectedZ, 2e-6f) << "z " << c.z;
    }
    Vector3f identity = QuaternionToEuler(Quaternionf::identity());
    EXPECT_EQ(identity, Vector3f::zero);
}

TEST(QuaternionEuler, RoundTripAwayFromGimbalLock)
{
    const Vector3f cases[] = {{0.1f, 0.2f, 0.3f}, {1.2f, -2.5f, 3.0f}, {-1.0f, 4.0f, -0.5f},
                              {5.0f, 1.0f, 6.0f}, {0.0f, 3.1f, 0.0f},  {-1.4f, 0.0f, 0.7f},
                              {2.0f, 2.0f, 2.0f}};
    for (const Vector3f& e : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&e - cases));
        Vector3f back = QuaternionToEuler(EulerToQuaternion(e));
        for (int i = 0; i < 3; i++)
        {
            // The reported range holds for every component, whatever range the input was in: -2.5
            // has to come back as about 3.78.
            EXPECT_GE(back[i], -0.0001f);
            EXPECT_LE(back[i], kTwoPI - 0.0001f);
        }
        // Euler triples are not unique: (x, y, z) and (pi - x, y + pi, z + pi) describe the
        // same rotation, so compare the rotations and, where x is in range, the angles.
        Matrix3x3f a, b;
        // For the row (2, 2, 2) the equivalent triple is about (1.14, 5.14, 5.14). Comparing
        // angles would reject it, while the matrices agree.
        QuaternionToMatrix(EulerToQuaternion(e), a);
        QuaternionToMatrix(EulerToQuaternion(back), b);
        ExpectMatrixNear(a, b, 2e-5f);
        // The limit sits a little below pi/2 = 1.5708, where the triple stops being unique. The
        // rows with x = 5 and x = 2 are checked through their matrices alone.
        if (Abs(e.x) < 1.5f)
        {
            ExpectAngleNear(e.x, back.x, 1e-4f);
            ExpectAngleNear(e.y, back.y, 1e-4f);
            ExpectAngleNear(e.z, back.z, 1e-4f);
        }
    }
}

TEST(QuaternionEuler, GimbalLockFoldsZIntoY)
{
    // Looking straight down (x = pi/2): only y - z is determined.
    Matrix3x3f m;
    QuaternionToMatrix(EulerToQuaternion(Vector3f(kHalfPI, 1.0f, 0.25f)), m);
    Vector3f e;
    // A false result marks the locked case, but the angles are still written: z is set to 0 and y
    // carries the whole remaining turn, here 1 - 0.25 = 0.75.
    EXPECT_FALSE(MatrixToEuler(m, e));
    EXPECT_FLOAT_EQ(e.x, kHalfPI);
    EXPECT_EQ(e.z, 0.0f);
    ExpectAngleNear(0.75f, e.y, 1e-3f);

    // Looking straight up (x = -pi/2 = 3*pi/2): y + z is determined.
    QuaternionToMatrix(EulerToQuaternion(Vector3f(-kHalfPI, 1.0f, 0.25f)), m);
    EXPECT_FALSE(MatrixToEuler(m, e));
    // This is 3*pi/2: the pitch of -pi/2 is reported inside the positive range.
    EXPECT_FLOAT_EQ(e.x, 4.712389f);
    EXPECT_EQ(e.z, 0.0f);
    ExpectAngleNear(1.25f, e.y, 1e-3f);

    // Away from the poles the same call returns true, so the false results above come from the
    // pitch and not from the other two angles.
    QuaternionToMatrix(EulerToQuaternion(Vector3f(0.5f, 1.0f, 0.25f)), m);
    EXPECT_TRUE(MatrixToEuler(m, e));
}

TEST(QuaternionSlerp, EndpointsMidpointAndShorterArc)
{
    const Quaternionf a = AxisAngleQuat(Vector3f::yAxis, 0.0f);
    const Quaternionf b = AxisAngleQuat(Vector3f::yAxis, 2.0f);
    EXPECT_TRUE(CompareApproximately(Slerp(a, b, 0.0f), a, 1e-6f));
    EXPECT_TRUE(CompareApproximately(Slerp(a, b, 1.0f), b, 1e-6f));
    // A quarter of the 2 radian arc is 0.5; the extrapolation below reaches 1.5 * 2 = 3.
    EXPECT_NEAR(AngularDistance(a, Slerp(a, b, 0.25f)), 0.5f, 1e-5f);
    // t is not clamped: extrapolates along the arc.
    EXPECT_NEAR(AngularDistance(a, Slerp(a, b, 1.5f)), 3.0f, 1e-4f);

    // -b is the same rotation as b; the interpolation takes the shorter arc towards -b.
    Quaternionf mid = Slerp(a, -b, 0.5f);
    // Half of the 2 radian turn is 1. Without the sign change the blend would follow the long way,
    // 2*pi - 2 = 4.28 radians, and the distance would be about 2.14.
    EXPECT_NEAR(AngularDistance(a, mid), 1.0f, 1e-5f);
    // The result also stays on the side of a, with w = cos(0.5) = 0.88. Negating a instead of the
    // target would give the same rotation but a negative w.
    EXPECT_GT(mid.w, 0.0f);

    // a . b = -1: the arc towards -b is empty.
    Quaternionf r = Slerp(a, -a, 0.7f);
    EXPECT_TRUE(CompareApproximately(r, a, 1e-6f));
}

TEST(QuaternionSlerp, CloseRotationsUseNormalisedLinearBlend)
{
    const Quaternionf a = AxisAngleQuat(Vector3f(1, 2, 3), 0.4f);
    const Quaternionf b = AxisAngleQuat(Vector3f(1, 2, 3), 0.5f);
    // The two are 0.1 radian apart, so their dot product is cos(0.05) = 0.9988. The assertion
    // keeps the inputs in the range where the linear blend is expected; if they were changed to
    // lie further apart, the equality below would mean nothing.
    ASSERT_GE(Dot(a, b), 0.95f);
    const float t = 0.3f;
    Quaternionf blend = a + (b - a) * t;
    blend = blend / Sqrt(Dot(blend, blend));
    // No tolerance: Slerp has to agree with this blend as written, including the division by the
    // square root.
    EXPECT_EQ(Slerp(a, b, t), blend);
}

TEST(QuaternionAngularDistance, AngleBetweenRotations)
{
    const Quaternionf a = AxisAngleQuat(Vector3f(0, 0, 1), 0.2f);
    const Quaternionf b = AxisAngleQuat(Vector3f(0, 0, 1), 1.0f);
    EXPECT_NEAR(AngularDistance(a, b), 0.8f, 1e-5f);
    // The tolerance is wider than above because a small angle is very sensitive to the dot
    // product: a value only 6e-8 short of 1 already stands for about 7e-4 radians.
    EXPECT_NEAR(AngularDistance(a, -a), 0.0f, 1e-3f);
    EXPECT_EQ(QuaternionAngle(a, b), AngularDistance(a, b));
    // Slightly over-long inputs do not produce NaN.
    Quaternionf big(0.0f, 0.0f, 0.0f, 1.0001f);
    // The dot product is about 1.0002, and an arccosine is undefined above 1. The distance has to
    // come out as exactly 0.
    EXPECT_EQ(AngularDistance(big, big), 0.0f);
}

TEST(QuaternionLookRotation, BuildsBasisAndRejectsDegenerateInput)
{
    Quaternionf q;
    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(1, 0, 1), Vector3f::yAxis, &q));
    Vector3f forward = RotateVectorByQuat(q, Vector3f::zAxis);
    EXPECT_TRUE(CompareApproximately(forward, Normalize(Vector3f(1, 0, 1)), 1e-5f));
    // Up is kept exactly only because this view direction is perpendicular to it.
    EXPECT_TRUE(CompareApproximately(RotateVectorByQuat(q, Vector3f::yAxis), Vector3f::yAxis, 1e-5f));

    // View parallel to up, or a zero view: false and the quaternion untouched.
    const Quaternionf sentinel(0.1f, 0.2f, 0.3f, 0.4f);
    const Vector3f badViews[][2] = {{Vector3f(0, 2, 0), Vector3f::yAxis},
                                    {Vector3f::zero, Vector3f::yAxis},
                                    {Vector3f(0, 0, 1), Vector3f::zero}};
    for (const auto& c : badViews)
    {
        // The value is restored for each row, so a write made by one row cannot pass unnoticed in
        // the next. The third row covers a zero up vector.
        q = sentinel;
        EXPECT_FALSE(LookRotationToQuaternion(c[0], c[1], &q));
        EXPECT_EQ(q, sentinel);
    }

    // The matrix form behaves differently on failure: it writes the identity. Starting from a
    // scale of 2 shows that the matrix really was overwritten.
    Matrix3x3f m(2, 0, 0, 0, 2, 0, 0, 0, 2);
    EXPECT_FALSE(LookRotationToMatrix(Vector3f(0, 1, 0), Vector3f::yAxis, &m));
    EXPECT_TRUE(m.IsIdentity(0.0f));
}

TEST(QuaternionFromTo, MapsFromOntoTo)
{
    // Inputs need not have unit length. The rows cover a quarter turn, different lengths, equal
    // vectors and, in the last four, opposite vectors.
    const Vector3f cases[][2] = {{{1, 0, 0}, {0, 1, 0}},
                                 {{0, 0, 3}, {1, 1, 1}},
                                 {{1, 2, 3}, {1, 2, 3}},
                                 {{1, 0, 0}, {-1, 0, 0}},
                                 {{0, 1, 0}, {0, -5, 0}},
                                 {{1, 2, 3}, {-1, -2, -3}},
                                 {{0.3f, -0.2f, 0.9f}, {-0.3f, 0.2f, -0.9f}}};
    for (const auto& c : cases)
    {
        Quaternionf q = FromToQuaternion(c[0], c[1]);
        EXPECT_NEAR(Magnitude(q), 1.0f, 1e-6f);
        Vector3f mapped = RotateVectorByQuat(q, Normalize(c[0]));
        EXPECT_TRUE(CompareApproximately(mapped, Normalize(c[1]), 1e-5f))
            << mapped.x << " " << mapped.y << " " << mapped.z;
        // For opposite vectors the cross product is zero and gives no axis, so any perpendicular
        // one is accepted. What is fixed is the half turn: w = cos(pi/2) = 0 and an axis at right
        // angles to the input.
        if (Dot(Normalize(c[0]), Normalize(c[1])) < -0.9999f)
        {
            // A half turn about an axis perpendicular to both.
            EXPECT_NEAR(AngularDistance(q, Quaternionf::identity()), kPI, 1e-3f);
            EXPECT_NEAR(q.w, 0.0f, 1e-6f);
            EXPECT_NEAR(Dot(Vector3f(q.x, q.y, q.z), c[0]), 0.0f, 1e-5f);
        }
    }
    // A vector that is zero or too short to have a usable direction gives the identity instead of
    // a division by its length.
    EXPECT_EQ(FromToQuaternion(Vector3f::zero, Vector3f::xAxis), Quaternionf::identity());
    EXPECT_EQ(FromToQuaternion(Vector3f::xAxis, Vector3f(0, 0, 1e-6f)), Quaternionf::identity());
}

TEST(QuaternionMatrix, RoundTripGivesQOrMinusQ)
{
    for (const Quaternionf& q : SampleRotations())
    {
        Matrix3x3f m;
        QuaternionToMatrix(q, m);
        Quaternionf back;
        MatrixToQuaternion(m, back);
        // q and -q give the same matrix, so the sign cannot be recovered. It is aligned through
        // the dot product before the components are compared.
        float sign = Dot(q, back) < 0.0f ? -1.0f : 1.0f;
        EXPECT_TRUE(CompareApproximately(q, back * sign, 1e-5f))
            << q.x << " " << q.y << " " << q.z << " " << q.w << " -> " << back.x << " " << back.y << " "
            << back.z << " " << back.w;

        Matrix4x4f m4;
        // The translation is set first to show that the conversion overwrites the whole 4x4
        // matrix, not just its rotation part.
        m4.SetTranslate(Vector3f(5, 6, 7));
        QuaternionToMatrix(q, m4);
        EXPECT_EQ(m4.GetPosition(), Vector3f::zero);
        EXPECT_EQ(m4.GetRow(3), Vector4f(0, 0, 0, 1));
        Quaternionf back4;
        MatrixToQuaternion(m4, back4);
        EXPECT_EQ(back4, back);
    }
}

TEST(QuaternionMatrix, QuaternionToMatrixIsUnnormalisedAndColumnMajor)
{
    // 90 degrees about Z maps X onto Y: column 0 is (0, 1, 0).
    Matrix3x3f m;
    QuaternionToMatrix(AxisAngleQuat(Vector3f::zAxis, kHalfPI), m);
    // Index 1 is row 1 of column 0 and index 3 is row 0 of column 1. With row-major storage the
    // two signs would be exchanged.
    EXPECT_NEAR(m[1], 1.0f, 1e-6f);
    EXPECT_NEAR(m[3], -1.0f, 1e-6f);

    // A quaternion of length 2 is used as it is: m00 = 1 - 2(y^2 + z^2) = -15.
    QuaternionToMatrix(Quaternionf(0, 2, 2, 0), m);
    // With y = z = 2 this is 1 - 2 * (4 + 4) = -15; normalising first would give 1 - 2 * (0.5 +
    // 0.5) = -1.
    EXPECT_EQ(m.Get(0, 0), -15.0f);
}

TEST(QuaternionRotateVector, EqualsMatrixProductExactly)
{
    const Vector3f v(0.7f, -1.3f, 2.9f);
    for (const Quaternionf& q : SampleRotations())
    {
        Matrix3x3f m;
        QuaternionToMatrix(q, m);
        // Compared without tolerance, so both routes have to round alike. Rewriting either one in
        // a mathematically equal form can break this.
        EXPECT_EQ(RotateVectorByQuat(q, v), m.MultiplyVector3(v));
    }
}

TEST(QuaternionProduct, ComposesRotationsRightToLeft)
{
    const Quaternionf a = AxisAngleQuat(Vector3f::xAxis, 0.5f);
    const Quaternionf b = AxisAngleQuat(Vector3f::yAxis, 1.2f);
    const Vector3f v(1, 2, 3);
    // The two axes differ, so the turns do not commute and a product taken in the wrong order
    // would move v elsewhere.
    EXPECT_TRUE(CompareApproximately(RotateVectorByQuat(a * b, v),
                                     RotateVectorByQuat(a, RotateVectorByQuat(b, v)), 1e-5f));
    EXPECT_TRUE(CompareApproximately(a * Inverse(a), Quaternionf::identity(), 1e-6f));
}
