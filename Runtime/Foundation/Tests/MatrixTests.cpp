/*
 * Checks the 3x3 and 4x4 matrix types: storage layout, projections, inverses, determinants,
 * rotations, products and bulk point transforms. Results are compared with hand-computed numbers,
 * with a double-precision reference product, or with a second route to the same result. Where two
 * routes must agree to the last bit, the raw bytes are compared instead of using a tolerance. The
 * product kernel is chosen by a global switch, so tests that change it hold a guard that puts it
 * back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Quaternion.h"

namespace
{
void ExpectNear(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

// The comparison is exact. Negative zero passes as zero, while NaN counts as not zero.
bool AllZero(const Matrix4x4f& m)
{
    for (int i = 0; i < 16; i++)
    {
        if (m[i] != 0.0f)
            return false;
    }
    return true;
}

Quaternionf AxisAngleQuat(const Vector3f& axis, float angle)
{
    // The axis may have any nonzero length because it is normalized here. The quaternion takes the
    // half angle and ends with w: a turn of 2.0 about Y gives (0, sin 1, 0, cos 1).
    Vector3f n = Normalize(axis);
    float s = std::sin(angle * 0.5f);
    return Quaternionf(n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f));
}

// Applies to a point as scale first, then rotation, then translation.
Matrix4x4f TRS(const Vector3f& p, const Quaternionf& q, const Vector3f& s)
{
    Matrix4x4f m;
    m.SetTRS(p, q, s);
    return m;
}

// Plain reference product in double precision.
Matrix4x4f Reference(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f r;
    for (int row = 0; row < 4; row++)
    {
        for (int col = 0; col < 4; col++)
        {
            // Summing in double and rounding once at the end keeps the reference's own error well
            // below the tolerances used.
            double sum = 0.0;
            for (int k = 0; k < 4; k++)
                sum += double(a.Get(row, k)) * double(b.Get(k, col));
            r.Get(row, col) = float(sum);
        }
    }
    return r;
}

// Restores the product kernel switch after a test.
struct KernelGuard
{
    // Read when the guard is constructed, so the guard must be declared before the first
    // SetUsesSSE call in a test.
    bool saved = MatrixMultiply::UsesSSE();
    // Runs on an early return as well, so a failed ASSERT does not leak the changed switch into
    // later tests.
    ~KernelGuard() { MatrixMultiply::SetUsesSSE(saved); }
};
} // namespace

TEST(MatrixLayout, ColumnMajorIndexing)
{
    Matrix4x4f m4;
    Matrix3x3f m3;
    // The index is row + column * 4, so (1, 2) is 1 + 8 = 9. For the 3x3 it is 1 + 2 * 3 = 7.
    EXPECT_EQ(&m4.Get(1, 2), &m4[9]);
    EXPECT_EQ(&m3.Get(1, 2), &m3[7]);

    // The 3x3 nine-float constructor takes rows, the 4x4 sixteen-float one storage order.
    Matrix3x3f rows(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // Reading row-wise arguments back through storage shows the difference: element 1 is row 1,
    // column 0, which holds 4.
    EXPECT_EQ(rows.Get(0, 1), 2.0f);
    EXPECT_EQ(rows[1], 4.0f);
    Matrix4x4f stored(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    EXPECT_EQ(stored.Get(1, 2), 9.0f);
    EXPECT_EQ(stored.GetPosition(), Vector3f(12, 13, 14));
    EXPECT_EQ(stored.GetRow(1), Vector4f(1, 5, 9, 13));
    EXPECT_EQ(stored.GetColumn(2), Vector4f(8, 9, 10, 11));
    EXPECT_EQ(stored.GetAxisY(), Vector3f(4, 5, 6));

    // 3x3 <-> 4x4: upper-left block, zero position, bottom row (0, 0, 0, 1).
    Matrix4x4f from3(rows);
    EXPECT_EQ(from3.Get(2, 1), 8.0f);
    EXPECT_EQ(from3.GetPosition(), Vector3f::zero);
    EXPECT_EQ(from3.GetRow(3), Vector4f(0, 0, 0, 1));
    Matrix3x3f back(stored);
    EXPECT_EQ(back.Get(2, 2), 10.0f);
    EXPECT_EQ(back.Get(0, 2), 8.0f);

    stored.SetPosition(Vector3f(-1, -2, -3));
    // SetPosition writes elements 12 to 14 and must leave the corner element 15 as it was.
    EXPECT_EQ(stored[15], 15.0f);
    EXPECT_EQ(stored[14], -3.0f);
}

TEST(MatrixProjection, SymmetricPerspective)
{
    Matrix4x4f m;
    m.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    // The Y scale is the cotangent of half the angle: 1 / tan(30 degrees) = 1.7320508.
    EXPECT_NEAR(m.Get(1, 1), 1.7320508f, 2e-7f);
    EXPECT_EQ(m.Get(0, 0), m.Get(1, 1));
    // With -1 here and 0 in the corner, w becomes -z, so the camera looks down negative Z.
    EXPECT_EQ(m.Get(3, 2), -1.0f);
    EXPECT_EQ(m.Get(3, 3), 0.0f);
    const float d = 0.3f - 1000.0f;
    EXPECT_EQ(m.Get(2, 2), (0.3f + 1000.0f) / d);
    EXPECT_EQ(m.Get(2, 3), 2.0f * 0.3f * 1000.0f / d);
    EXPECT_EQ(m.Get(0, 1), 0.0f);
    EXPECT_EQ(m.Get(0, 3), 0.0f);
    EXPECT_TRUE(m.IsPerspective());

    Matrix4x4f wide;
    wide.SetPerspective(60.0f, 2.0f, 0.3f, 1000.0f);
    // The aspect ratio divides the X scale only; the Y scale depends on the angle alone.
    EXPECT_EQ(wide.Get(0, 0), m.Get(1, 1) / 2.0f);

    // Points on the near and far planes map to depth -1 and +1.
    Vector3f p;
    ASSERT_TRUE(m.PerspectiveMultiplyPoint3(Vector3f(0, 0, -0.3f), p));
    EXPECT_NEAR(p.z, -1.0f, 1e-5f);
    ASSERT_TRUE(m.PerspectiveMultiplyPoint3(Vector3f(0, 0, -1000.0f), p));
    EXPECT_NEAR(p.z, 1.0f, 1e-5f);
}

TEST(MatrixProjection, OffCentreAndOrthographicMapTheBoxToClipSpace)
{
    Matrix4x4f frustum, perspective, ortho;
    // The order is left, right, bottom, top, near, far. SetPerspective takes the same box with top
    // and bottom exchanged and must give identical bytes.
    frustum.SetFrustum(-1.0f, 3.0f, -2.0f, 1.0f, 1.0f, 10.0f);
    perspective.SetPerspective(-1.0f, 3.0f, 1.0f, -2.0f, 1.0f, 10.0f); // top before bottom
    EXPECT_EQ(std::memcmp(frustum.GetPtr(), perspective.GetPtr(), sizeof(float) * 16), 0);

    Vector3f p;
    ASSERT_TRUE(frustum.PerspectiveMultiplyPoint3(Vector3f(3.0f, 1.0f, -1.0f), p));
    EXPECT_TRUE(CompareApproximately(p, Vector3f(1, 1, -1), 1e-5f));
    // The box is given at the near plane, so at ten times that distance its lower left corner (-1,
    // -2) has spread to (-10, -20).
    ASSERT_TRUE(frustum.PerspectiveMultiplyPoint3(Vector3f(-10.0f, -20.0f, -10.0f), p));
    EXPECT_TRUE(CompareApproximately(p, Vector3f(-1, -1, 1), 1e-5f));

    ortho.SetOrtho(-1.0f, 3.0f, -2.0f, 1.0f, 1.0f, 10.0f);
    EXPECT_FALSE(ortho.IsPerspective());
    // An orthographic box does not widen with depth, so the far corner keeps x = 3 and y = 1.
    EXPECT_TRUE(
        CompareApproximately(ortho.MultiplyPoint3(Vector3f(3.0f, 1.0f, -10.0f)), Vector3f(1, 1, 1), 1e-6f));
    EXPECT_TRUE(CompareApproximately(ortho.MultiplyPoint3(Vector3f(-1.0f, -2.0f, -1.0f)),
                                     Vector3f(-1, -1, -1), 1e-6f));
}

TEST(MatrixProjection, PerspectiveMultiplyFailsOnCameraPlane)
{
    Matrix4x4f m;
    m.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    Vector3f out(9, 9, 9);
    // At z = 0 the divisor w is 0. The call reports failure and zeroes the output, which is preset
    // to 9 so that the write is visible.
    EXPECT_FALSE(m.PerspectiveMultiplyPoint3(Vector3f(1, 2, 0), out));
    EXPECT_EQ(out, Vector3f::zero);
    out = Vector3f(9, 9, 9);
    EXPECT_FALSE(m.PerspectiveMultiplyVector3(Vector3f(1, 2, 0), out));
    EXPECT_EQ(out, Vector3f::zero);

    ASSERT_TRUE(m.PerspectiveMultiplyVector3(Vector3f(0, 0, -2), out));
    EXPECT_EQ(out.x, 0.0f);
}

TEST(MatrixInverse, FullInverseOfGeneralAndPermutationMatrices)
{
    const Matrix4x4f cases[] = {
        TRS(Vector3f(1, -2, 3), AxisAngleQuat(Vector3f(1, 2, 3), 0.7f), Vector3f(2, 0.5f, 3)),
        TRS(Vector3f(0, 0, 0), AxisAngleQuat(Vector3f(0, 1, 0), 2.0f), Vector3f(-1, 1, 1)),
        Matrix4x4f(2, 0, 0, 1, 0, 3, 1, 0, 0, 1, 4, 0, 1, 0, 0, 5), // non-affine
    };
    for (const Matrix4x4f& m : cases)
    {
        Matrix4x4f inv;
        ASSERT_TRUE(Matrix4x4f::Invert_Full(m, inv));
        Matrix4x4f product;
        // Multiplying back tests the inverse without needing its expected elements. The second
        // case is mirrored, so a negative determinant is covered too.
        MultiplyMatrices4x4(&m, &inv, &product);
        ExpectNear(product, Matrix4x4f::identity, 1e-5f);

        // In place gives the same result.
        Matrix4x4f inPlace = m;
        ASSERT_TRUE(inPlace.Invert_Full());
        EXPECT_EQ(std::memcmp(inPlace.GetPtr(), inv.GetPtr(), sizeof(float) * 16), 0);
    }

    // A permutation needs every row swap of the pivot search and inverts exactly to its
    // transpose.
    Matrix4x4f perm(0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0);
    Matrix4x4f inv;
    ASSERT_TRUE(Matrix4x4f::Invert_Full(perm, inv));
    Matrix4x4f transposed = perm;
    transposed.Transpose();
    // A byte comparison is stricter than ==: a negative zero in the inverse would fail here.
    EXPECT_EQ(std::memcmp(inv.GetPtr(), transposed.GetPtr(), sizeof(float) * 16), 0);
}

TEST(MatrixInverse, SingularMatricesGiveZeros)
{
    Matrix4x4f zeroColumn = TRS(Vector3f(1, 2, 3), AxisAngleQuat(Vector3f(1, 1, 0), 0.4f), Vector3f(1, 2, 3));
    zeroColumn.SetColumn(1, Vector4f(0, 0, 0, 0));
    // The sixteen values are in storage order, so column 1 is twice column 0. The determinant is
    // zero just as it would be with dependent rows.
    Matrix4x4f dependentRows(1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 1, 2, 0);
    for (const Matrix4x4f& m :
         {zeroColumn, dependentRows, Matrix4x4f(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)})
    {
        // Starting from the identity proves that a failed inverse overwrites the output with zeros
        // and does not merely leave it alone.
        Matrix4x4f out = Matrix4x4f::identity;
        EXPECT_FALSE(Matrix4x4f::Invert_Full(m, out));
        EXPECT_TRUE(AllZero(out));
        Matrix4x4f inPlace = m;
        EXPECT_FALSE(inPlace.Invert_Full());
        EXPECT_TRUE(AllZero(inPlace));
    }
}

TEST(MatrixInverse, AffineInverseAndItsDeterminantThreshold)
{
    const Matrix4x4f m =
        TRS(Vector3f(4, -5, 6), AxisAngleQuat(Vector3f(-1, 2, 0.5f), 1.3f), Vector3f(2, 3, 0.25f));
    Matrix4x4f affine, full;
    ASSERT_TRUE(Matrix4x4f::Invert_General3D(m, affine));
    ASSERT_TRUE(Matrix4x4f::Invert_Full(m, full));
    // For an affine matrix the shorter method must agree with the general one, and its bottom row
    // must be exactly (0, 0, 0, 1).
    ExpectNear(affine, full, 1e-5f);
    EXPECT_EQ(affine.GetRow(3), Vector4f(0, 0, 0, 1));
    EXPECT_TRUE(CompareApproximately(affine.MultiplyPoint3(m.MultiplyPoint3(Vector3f(1, 2, 3))),
                                     Vector3f(1, 2, 3), 1e-4f));

    // In place.
    Matrix4x4f inPlace = m;
    ASSERT_TRUE(Matrix4x4f::Invert_General3D(inPlace, inPlace));
    EXPECT_EQ(std::memcmp(inPlace.GetPtr(), affine.GetPtr(), sizeof(float) * 16), 0);

    // Scale 1e-5 on every axis: det = 1e-15, det^2 = 1e-30 is below 1e-25, while the
    // general inverse still succeeds.
    Matrix4x4f tiny;
    tiny.SetScale(Vector3f(1e-5f, 1e-5f, 1e-5f));
    tiny.SetPosition(Vector3f(1, 2, 3));
    Matrix4x4f out = Matrix4x4f::identity;
    EXPECT_FALSE(Matrix4x4f::Invert_General3D(tiny, out));
    EXPECT_TRUE(AllZero(out));
    ASSERT_TRUE(Matrix4x4f::Invert_Full(tiny, out));
    EXPECT_NEAR(out.Get(0, 0), 1e5f, 1.0f);
    // The inverse scale is 1 / 1e-5 = 1e5, so the X offset of 1 becomes -1e5. The tolerance of 1
    // allows for float rounding at that size.
    EXPECT_NEAR(out.Get(0, 3), -1e5f, 1.0f);
}

TEST(MatrixInverse, ThreeByThreeInvertAndInvertTranspose)
{
    Matrix3x3f m(2, 1, 0, 0, 3, 1, 1, 0, 4);
    Matrix3x3f inv = m;
    ASSERT_TRUE(inv.Invert());
    Matrix3x3f product = m;
    // The product is m * inv, with the right-hand operand given to *=.
    product *= inv;
    EXPECT_TRUE(product.IsIdentity(1e-6f));

    Matrix3x3f it = m;
    // InvertTranspose must equal Invert followed by Transpose exactly, with no tolerance.
    it.InvertTranspose();
    Matrix3x3f expected = inv;
    expected.Transpose();
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(it[i], expected[i]);

    // Row 1 is twice row 0, so there is no inverse and the matrix itself is zeroed.
    Matrix3x3f singular(1, 2, 3, 2, 4, 6, 0, 0, 1);
    EXPECT_FALSE(singular.Invert());
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(singular[i], 0.0f);
}

TEST(MatrixDeterminant, ThreeAndFourByFour)
{
    Matrix3x3f m3(2, 1, 0, 0, 3, 1, 1, 0, 4);
    // Expanding along row 0 gives 2 * (3 * 4 - 1 * 0) - 1 * (0 * 4 - 1 * 1) = 24 + 1 = 25.
    EXPECT_EQ(m3.GetDeterminant(), 25.0f);
    EXPECT_EQ(Matrix3x3f(0, 1, 0, 1, 0, 0, 0, 0, 1).GetDeterminant(), -1.0f);

    const Matrix4x4f trs = TRS(Vector3f(7, 8, 9), AxisAngleQuat(Vector3f(1, 1, 1), 1.0f), Vector3f(2, 3, 4));
    // Rotation and translation leave the determinant alone, so it is the product of the scales, 2
    // * 3 * 4.
    EXPECT_NEAR(trs.GetDeterminant(), 24.0, 1e-4);
    Matrix4x4f general(2, 0, 0, 1, 0, 3, 1, 0, 0, 1, 4, 0, 1, 0, 0, 5);
    // Block structure: det = det[[2,1],[1,5]] * det[[3,1],[1,4]] = 9 * 11.
    EXPECT_EQ(general.GetDeterminant(), 99.0);
    // A three-cycle of the columns is an even permutation, a single swap an odd one.
    Matrix4x4f cycle(0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0);
    EXPECT_EQ(cycle.GetDeterminant(), 1.0);
    Matrix4x4f swap(1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0);
    EXPECT_EQ(swap.GetDeterminant(), -1.0);
}

TEST(MatrixScaleType, ClassifiesColumnLengths)
{
    struct Case
    {
        // The type comes from column lengths, so the sign is lost and (-2, 2, 2) counts as
        // uniform. Equal lengths are not enough: an all-zero scale is reported as non-uniform.
        Vector3f scale;
        int expected;
    } cases[] = {
        {{1, 1, 1}, kNoScaleTransform},
        {{1.000005f, 1, 0.999995f}, kNoScaleTransform},
        {{2, 2, 2}, kUniformScaleTransform},
        {{-2, 2, 2}, kUniformScaleTransform},
        {{1, 1, 1.00002f}, kNonUniformScaleTransform},
        {{1, 2, 3}, kNonUniformScaleTransform},
        {{1, 0, 1}, kNonUniformScaleTransform},
        {{0, 0, 0}, kNonUniformScaleTransform},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m = TRS(Vector3f(1, 2, 3), AxisAngleQuat(Vector3f(0, 1, 0), 0.5f), c.scale);
        // The rotation and position are there to show that they do not affect the answer.
        EXPECT_EQ(ComputeMatrixScaleType(m, Vector3f::epsilon), c.expected)
            << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
}

TEST(MatrixRotation, FromToRotation)
{
    Matrix3x3f m;
    m.SetFromToRotation(Vector3f(0, 0, 1), Vector3f(0, 0, 1));
    EXPECT_TRUE(m.IsIdentity(0.0f));

    // Opposite X: up = from x (0, 1, 0) = (0, 0, 1), left = (0, 1, 0): a half turn about Y.
    m.SetFromToRotation(Vector3f(1, 0, 0), Vector3f(-1, 0, 0));
    // A half turn about Y negates X and Z and keeps Y.
    const float halfTurnY[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(m[i], halfTurnY[i]) << i;

    // The vectors have unit length, for example 0.36 + 0.64 = 1. The second pair is opposite
    // again, this time along Y.
    const Vector3f pairs[][2] = {{{1, 0, 0}, {0, 1, 0}},
                                 {{0, 1, 0}, {0, -1, 0}},
                                 {{0.6f, 0.8f, 0}, {0, 0.6f, -0.8f}},
                                 {{0, 0, 1}, {0.6f, 0, 0.8f}}};
    for (const auto& p : pairs)
    {
        m.SetFromToRotation(p[0], p[1]);
        EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(p[0]), p[1], 1e-6f));
        // A determinant of +1 rules out a reflection, which could also carry one vector onto the
        // other.
        EXPECT_NEAR(m.GetDeterminant(), 1.0f, 1e-5f);
    }

    Matrix4x4f m4;
    m4.SetTranslate(Vector3f(1, 2, 3));
    // The 4x4 version replaces the whole matrix, so the translation set just before is gone.
    m4.SetFromToRotation(Vector3f(1, 0, 0), Vector3f(0, 1, 0));
    EXPECT_EQ(m4.GetPosition(), Vector3f::zero);
    EXPECT_TRUE(CompareApproximately(m4.MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(0, 1, 0), 1e-6f));
}

TEST(MatrixRotation, AxisAngleIsRightHanded)
{
    Matrix3x3f m;
    // A positive quarter turn about Z takes X to Y, and one about X takes Y to Z.
    m.SetAxisAngle(Vector3f::zAxis, kHalfPI);
    EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(Vector3f::xAxis), Vector3f::yAxis, 1e-6f));
    m.SetAxisAngle(Vector3f::xAxis, kHalfPI);
    EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(Vector3f::yAxis), Vector3f::zAxis, 1e-6f));
    // The transpose of a rotation is its inverse, so this undoes the turn and takes Z back to Y.
    EXPECT_TRUE(CompareApproximately(m.MultiplyVector3Transpose(Vector3f::zAxis), Vector3f::yAxis, 1e-6f));
}

TEST(MatrixConstruction, TransformsAgreeWithTheirProducts)
{
    // The scale is uneven and partly negative, so applying it after the rotation instead of before
    // would give a different point.
    const Vector3f pos(1, -2, 3), scale(2, 0.5f, -1.5f);
    const Quaternionf q = AxisAngleQuat(Vector3f(1, 2, 2), 0.9f);
    const Vector3f p(0.3f, 4.0f, -1.0f);

    Matrix4x4f trs;
    trs.SetTRS(pos, q, scale);
    EXPECT_TRUE(
        CompareApproximately(trs.MultiplyPoint3(p), RotateVectorByQuat(q, Scale(scale, p)) + pos, 1e-5f));

    Matrix4x4f tr, trInverse;
    tr.SetTR(pos, q);
    trInverse.SetTRInverse(pos, q);
    Matrix4x4f product;
    MultiplyMatrices4x4(&trInverse, &tr, &product);
    ExpectNear(product, Matrix4x4f::identity, 1e-6f);
    // The point version also removes the translation; the vector version must ignore it.
    EXPECT_TRUE(CompareApproximately(tr.InverseMultiplyPoint3Affine(tr.MultiplyPoint3(p)), p, 1e-5f));
    EXPECT_TRUE(CompareApproximately(tr.InverseMultiplyVector3Affine(tr.MultiplyVector3(p)), p, 1e-5f));

    // Scale and Translate post-multiply.
    Matrix4x4f viaScale = tr, scaleMatrix, expected;
    // The result is tr * scale, so a transformed point is scaled before it is rotated and moved.
    viaScale.Scale(scale);
    scaleMatrix.SetScale(scale);
    MultiplyMatrices4x4(&tr, &scaleMatrix, &expected);
    ExpectNear(viaScale, expected, 1e-6f);

    // In storage order the bottom row is (0.5, 0.25, 0, 1) and the position is (2, 3, 4).
    // Translating by (1, -2, 3) moves the position to (3, 1, 7).
    Matrix4x4f projective(1, 0, 0, 0.5f, 0, 1, 0, 0.25f, 0, 0, 1, 0, 2, 3, 4, 1);
    Matrix4x4f viaTranslate = projective, translateMatrix;
    viaTranslate.Translate(pos);
    translateMatrix.SetTranslate(pos);
    MultiplyMatrices4x4(&projective, &translateMatrix, &expected);
    ExpectNear(viaTranslate, expected, 1e-6f);

    Matrix4x4f basis, basisT;
    // The three vectors are stored as given, without being normalized. They become columns here
    // and rows in SetBasisTransposed.
    basis.SetPositionAndOrthoNormalBasis(pos, Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9));
    EXPECT_EQ(basis.GetAxisY(), Vector3f(4, 5, 6));
    EXPECT_EQ(basis.GetPosition(), pos);
    EXPECT_EQ(basis.GetRow(3), Vector4f(0, 0, 0, 1));
    basisT.SetBasisTransposed(Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9));
    EXPECT_EQ(basisT.GetRow(1), Vector4f(4, 5, 6, 0));
    EXPECT_EQ(basisT.GetRow(3), Vector4f(0, 0, 0, 1));
}

TEST(MatrixProduct, KernelsDifferOnlyInRounding)
{
    KernelGuard guard;
    // Row 0 of lhs is all ones, column 0 of rhs (1, 1e8, -1e8, 0.5). The four-wide kernel
    // rounds every partial sum to single precision, (1e8 + 1) - 1e8 = 0, the double loop
    // keeps the 1.
    Matrix4x4f lhs;
    lhs.SetRow(0, Vector4f(1, 1, 1, 1));
    Matrix4x4f rhs;
    rhs.SetColumn(0, Vector4f(1, 1e8f, -1e8f, 0.5f));

    float sse[16], scalar[16];
    // Element 0 depends on that row and that column alone, so it is the one element compared.
    MatrixMultiply::MultiplySSE(lhs.GetPtr(), rhs.GetPtr(), sse);
    MatrixMultiply::MultiplyScalar(lhs.GetPtr(), rhs.GetPtr(), scalar);
    EXPECT_EQ(sse[0], 0.5f);
    EXPECT_EQ(scalar[0], 1.5f);

    // The switch selects the kernel for every product.
    Matrix4x4f res;
    MatrixMultiply::SetUsesSSE(false);
    MultiplyMatrices4x4(&lhs, &rhs, &res);
    EXPECT_EQ(res[0], 1.5f);
    MatrixMultiply::SetUsesSSE(true);
    MultiplyMatrices4x4(&lhs, &rhs, &res);
    EXPECT_EQ(res[0], 0.5f);
#if defined(__SSE__)
    // The guard captured the switch before this test changed it, so this checks that builds with
    // SSE start on the SSE kernel.
    EXPECT_TRUE(guard.saved);
#endif
}

TEST(MatrixProduct, BothKernelsAllowAliasing)
{
    KernelGuard guard;
    const Matrix4x4f a = TRS(Vector3f(1, 2, 3), AxisAngleQuat(Vector3f(1, 0, 1), 0.3f), Vector3f(1, 2, 3));
    // The bottom row is (0.5, 0, 0.25, 1), so a kernel that assumed an affine operand would miss
    // the reference.
    const Matrix4x4f b(1, 2, 0, 0.5f, 0, 1, 3, 0, 2, 0, 1, 0.25f, 4, 5, 6, 1);
    const Matrix4x4f expected = Reference(a, b);
    for (bool sse : {true, false})
    {
        MatrixMultiply::SetUsesSSE(sse);
        Matrix4x4f res;
        MultiplyMatrices4x4(&a, &b, &res);
        ExpectNear(res, expected, 1e-5f);

        Matrix4x4f lhsAlias = a;
        // The output is also an operand, so a kernel must not read an input element after
        // overwriting it. The bytes must match the result written to a separate matrix.
        MultiplyMatrices4x4(&lhsAlias, &b, &lhsAlias);
        EXPECT_EQ(std::memcmp(lhsAlias.GetPtr(), res.GetPtr(), sizeof(float) * 16), 0);
        Matrix4x4f rhsAlias = b;
        MultiplyMatrices4x4(&a, &rhsAlias, &rhsAlias);
        EXPECT_EQ(std::memcmp(rhsAlias.GetPtr(), res.GetPtr(), sizeof(float) * 16), 0);
        Matrix4x4f self = a;
        self *= b;
        EXPECT_EQ(std::memcmp(self.GetPtr(), res.GetPtr(), sizeof(float) * 16), 0);
    }
}

TEST(MatrixProduct, AffineAndBatchProducts)
{
    const Matrix4x4f a = TRS(Vector3f(1, 2, 3), AxisAngleQuat(Vector3f(1, 0, 1), 0.3f), Vector3f(1, 2, 3));
    Matrix4x4f b = TRS(Vector3f(-4, 0, 2), AxisAngleQuat(Vector3f(0, 1, 1), 1.3f), Vector3f(2, 2, 2));
    // Garbage in the bottom row of the operands is ignored by the affine product.
    Matrix4x4f bJunk = b;
    bJunk.SetRow(3, Vector4f(7, 7, 7, 7));
    Matrix4x4f affine;
    MultiplyMatrices3x4(a, bJunk, affine);
    // The reference uses the clean b, which shows that the sevens did not reach the result.
    ExpectNear(affine, Reference(a, b), 1e-5f);
    EXPECT_EQ(affine.GetRow(3), Vector4f(0, 0, 0, 1));

    Matrix4x4f base = TRS(Vector3f(0, 1, 0), Quaternionf::identity(), Vector3f(3, 3, 3));
    Matrix4x4f as[3] = {a, b, Matrix4x4f::identity};
    Matrix4x4f bs[3] = {b, a, a};
    Matrix4x4f res[3];
    // Each result is base * as[i] * bs[i]. Two products in a row add more rounding, hence the
    // wider tolerance.
    MultiplyMatrixArrayWithBase4x4(&base, as, bs, res, 3);
    for (int i = 0; i < 3; i++)
        ExpectNear(res[i], Reference(Reference(base, as[i]), bs[i]), 1e-4f);
}

TEST(MatrixUtilities, TransposeCopyAndComparisons)
{
    Matrix4x4f m(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    float t[16];
    TransposeMatrix4x4(m.GetPtr(), t);
    EXPECT_EQ(t[1], 4.0f);
    EXPECT_EQ(t[4], 1.0f);
    // Source and destination are the same matrix, so elements have to be swapped without losing
    // either one.
    TransposeMatrix4x4(m.GetPtr(), m.GetPtr());
    EXPECT_EQ(std::memcmp(m.GetPtr(), t, sizeof(t)), 0);
    float copy[16];
    CopyMatrix4x4(t, copy);
    EXPECT_EQ(std::memcmp(copy, t, sizeof(t)), 0);

    Matrix4x4f a = Matrix4x4f::identity, b = Matrix4x4f::identity;
    b[7] = 0.001f;
    // The limit is inclusive: a difference of exactly 0.001 still passes.
    EXPECT_TRUE(MatricesEqualWithin(a, b, 0.001f));
    EXPECT_FALSE(MatricesEqualWithin(a, b, 0.0009f));
    EXPECT_TRUE(b.IsIdentity(0.001f));
    EXPECT_FALSE(b.IsIdentity(0.0005f));
    b[7] = std::numeric_limits<float>::quiet_NaN();
    // Comparisons with NaN are false, so even a huge tolerance must not let it count as equal.
    EXPECT_FALSE(MatricesEqualWithin(a, b, 1e30f));
    EXPECT_FALSE(b.IsIdentity(1e30f));
    EXPECT_TRUE(Matrix4x4f::CreateIdentity().IsIdentity(0.0f));
}

TEST(MatrixUtilities, ThreeByThreeArithmetic)
{
    Matrix3x3f m(1, 2, 3, 4, 5, 6, 7, 8, 10);
    Matrix3x3f halved = m;
    halved /= 2.0f;
    EXPECT_EQ(halved.Get(1, 1), 2.5f);
    Matrix3x3f byZero = m;
    byZero /= 0.0f;
    // Dividing by zero follows float arithmetic, so 1 / 0 gives infinity.
    EXPECT_EQ(byZero.Get(0, 0), std::numeric_limits<float>::infinity());

    // *= with a 4x4 uses its upper-left block only.
    Matrix4x4f scale4;
    scale4.SetScale(Vector3f(2, 3, 4));
    // The large position would be obvious in the result if more than the upper-left block were
    // used.
    scale4.SetPosition(Vector3f(100, 100, 100));
    Matrix3x3f scaled = m;
    // Scaling on the right multiplies the columns by 2, 3 and 4, the same as Scale does.
    scaled *= scale4;
    Matrix3x3f expected = m;
    expected.Scale(Vector3f(2, 3, 4));
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(scaled[i], expected[i]);

    // The X axis picks out column 0, (1, 4, 7), while the transposed product picks out row 0, (1,
    // 2, 3).
    EXPECT_EQ(m.MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(1, 4, 7));
    EXPECT_EQ(m.MultiplyVector3Transpose(Vector3f(1, 0, 0)), Vector3f(1, 2, 3));
    Matrix3x3f s;
    s.SetScale(Vector3f(2, 3, 4));
    EXPECT_EQ(s.GetDeterminant(), 24.0f);
    s.SetZero();
    EXPECT_EQ(s.GetDeterminant(), 0.0f);
}

TEST(MatrixBulkTransform, MatchesSinglePointProductsInPlaceAndStrided)
{
    const Matrix4x4f m = TRS(Vector3f(1, 2, 3), AxisAngleQuat(Vector3f(1, 1, 0), 0.8f), Vector3f(2, 1, 0.5f));
    std::vector<Vector3f> points;
    for (int i = 0; i < 7; i++) // one pass of four and three single points
        points.push_back(Vector3f(float(i), float(i * i) * 0.5f, -float(i)));

    std::vector<Vector3f> out3(points.size()), out4(points.size());
    // The 3x3 form leaves out the translation and the 3x4 form adds it, matching MultiplyVector3
    // and MultiplyPoint3.
    TransformPoints3x3(m, points.data(), out3.data(), points.size());
    TransformPoints3x4(m, points.data(), out4.data(), points.size());
    for (size_t i = 0; i < points.size(); i++)
    {
        EXPECT_EQ(out3[i], m.MultiplyVector3(points[i]));
        EXPECT_EQ(out4[i], m.MultiplyPoint3(points[i]));
    }

    std::vector<Vector3f> inPlace = points;
    // Reading and writing the same array must give the same points as writing to a separate one.
    TransformPoints3x4(m, inPlace.data(), inPlace.data(), inPlace.size());
    EXPECT_EQ(inPlace, out4);

    // Interleaved vertices: position then a fourth float that must stay untouched.
    struct Vertex
    {
        Vector3f p;
        // A write of four floats per point would land here, so the unique numbers from 100 upward
        // reveal it.
        float tag;
    };
    std::vector<Vertex> vertices;
    for (size_t i = 0; i < points.size(); i++)
        vertices.push_back({points[i], float(100 + i)});
    // Strides are in bytes from one point to the next, so sizeof(Vertex) steps over the tag.
    TransformPoints3x3(m, &vertices[0].p, sizeof(Vertex), &vertices[0].p, sizeof(Vertex), vertices.size());
    for (size_t i = 0; i < vertices.size(); i++)
    {
        EXPECT_EQ(vertices[i].p, out3[i]);
        EXPECT_EQ(vertices[i].tag, float(100 + i));
    }
    // Strided input into a packed output.
    for (size_t i = 0; i < points.size(); i++)
        vertices[i].p = points[i];
    std::vector<Vector3f> packed(points.size());
    // The two strides differ, so input and output have to advance independently.
    TransformPoints3x4(m, &vertices[0].p, sizeof(Vertex), packed.data(), sizeof(Vector3f), vertices.size());
    EXPECT_EQ(packed, out4);
}
