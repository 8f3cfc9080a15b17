/*
 * Builds, multiplies and inverts 4x4 float matrices stored column by column, and applies them to
 * strided point arrays. Setters overwrite the matrix, while Scale and Translate multiply onto it
 * from the right. Products go through MultiplyMatrices4x4, which picks a single-precision or a
 * double-precision routine from one process-wide flag, so the last bits of a result can depend on
 * that flag. Products, transposes and inverses gather their input or result in local storage
 * before writing, which lets the output be one of the inputs.
 */
#include "Runtime/Foundation/Math/Matrix4x4.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Runtime/Foundation/Math/Quaternion.h"

Matrix4x4f::Matrix4x4f(const float data[16])
{
    std::memcpy(m_Data, data, sizeof(m_Data));
}

Matrix4x4f::Matrix4x4f(const Matrix3x3f& m)
{
    *this = m;
}

// Embeds the 3x3 block with a zero translation and a last row of 0,0,0,1, so every one of the 16
// elements is overwritten.
Matrix4x4f& Matrix4x4f::operator=(const Matrix3x3f& m)
{
    for (int c = 0; c < 3; c++)
    {
        for (int r = 0; r < 3; r++)
            Get(r, c) = m.Get(r, c);
        Get(3, c) = 0.0f;
        Get(c, 3) = 0.0f;
    }
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::Copy(const Matrix4x4f& other)
{
    std::memcpy(m_Data, other.m_Data, sizeof(m_Data));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    *this = identity;
    return *this;
}

bool Matrix4x4f::IsIdentity(float epsilon) const
{
    for (int i = 0; i < 16; i++)
    {
        // The negated <= makes a NaN element fail the test, which a plain > comparison would let
        // through.
        if (!(Abs(m_Data[i] - identity.m_Data[i]) <= epsilon))
            return false;
    }
    return true;
}

double Matrix4x4f::GetDeterminant() const
{
    // Leibniz expansion over the 24 permutations p of the columns, in double precision:
    // sum of sign(p) * m(0,p0) * m(1,p1) * m(2,p2) * m(3,p3).
    static const unsigned char kPermutations[24][4] = {
        {0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 1, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {0, 3, 2, 1},
        {1, 0, 2, 3}, {1, 0, 3, 2}, {1, 2, 0, 3}, {1, 2, 3, 0}, {1, 3, 0, 2}, {1, 3, 2, 0},
        {2, 0, 1, 3}, {2, 0, 3, 1}, {2, 1, 0, 3}, {2, 1, 3, 0}, {2, 3, 0, 1}, {2, 3, 1, 0},
        {3, 0, 1, 2}, {3, 0, 2, 1}, {3, 1, 0, 2}, {3, 1, 2, 0}, {3, 2, 0, 1}, {3, 2, 1, 0}};
    // The sign is +1 for an even number of column swaps and -1 for an odd one: {0,1,3,2} is one
    // swap, hence -1, and {0,2,3,1} is two, hence +1. The order must match the rows of
    // kPermutations.
    static const signed char kSigns[24] = {1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1, 1,
                                           1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1, 1};
    double det = 0.0;
    for (int i = 0; i < 24; i++)
    {
        const unsigned char* p = kPermutations[i];
        // Four float factors cannot overflow a double: the largest product is about 1e154.
        double term =
            double(Get(0, p[0])) * double(Get(1, p[1])) * double(Get(2, p[2])) * double(Get(3, p[3]));
        det += kSigns[i] > 0 ? term : -term;
    }
    return det;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& other)
{
    Matrix4x4f res;
    MultiplyMatrices4x4(this, &other, &res);
    Copy(res);
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    TransposeMatrix4x4(m_Data, m_Data);
    return *this;
}

bool Matrix4x4f::Invert_Full()
{
    // Passing the same matrix twice works because the elimination runs on a local copy. When it
    // fails, this matrix ends up all zeros and its old value is lost.
    return Invert_Full(*this, *this);
}

bool Matrix4x4f::Invert_Full(const Matrix4x4f& in, Matrix4x4f& out)
{
    // Gauss-Jordan elimination with partial pivoting on [M | I]. The rows are swapped by
    // swapping the row pointers; right-half entries that are 0 in the pivot row are
    // skipped during elimination.
    float rows[4][8];
    for (int r = 0; r < 4; r++)
    {
        for (int c = 0; c < 4; c++)
        {
            rows[r][c] = in.Get(r, c);
            rows[r][c + 4] = r == c ? 1.0f : 0.0f;
        }
    }
    float* r0 = rows[0];
    float* r1 = rows[1];
    float* r2 = rows[2];
    float* r3 = rows[3];

    // Singular input leaves out zeroed rather than untouched, so callers that ignore the result
    // still get defined contents.
    auto fail = [&out]()
    {
        std::memset(out.m_Data, 0, sizeof(out.m_Data));
        return false;
    };
    // Takes the pointers by reference, so a swap exchanges whole eight-element rows, identity half
    // included, without moving data.
    auto swap = [](float*& a, float*& b)
    {
        float* t = a;
        a = b;
        b = t;
    };

    // Column 0: pivot, then eliminate from rows 1..3.
    if (Abs(r3[0]) > Abs(r2[0]))
        swap(r3, r2);
    // The comparisons run from the bottom row up, each carrying the larger entry on, so the
    // largest magnitude reaches r0. For a column 1, 4, 2, 3 the 3 moves above the 2, stays below
    // the 4, and the 4 then swaps with the 1.
    if (Abs(r2[0]) > Abs(r1[0]))
        swap(r2, r1);
    if (Abs(r1[0]) > Abs(r0[0]))
        swap(r1, r0);
    // After pivoting, a zero here means the whole column is zero. Only an exact zero counts as
    // singular; a tiny pivot is still divided by.
    if (r0[0] == 0.0f)
        return fail();

    float m1 = r1[0] / r0[0];
    float m2 = r2[0] / r0[0];
    float m3 = r3[0] / r0[0];
    // Starts at column 1 because the eliminated entries in column 0 are never read again, so they
    // are not cleared.
    for (int c = 1; c < 4; c++)
    {
        float s = r0[c];
        r1[c] -= m1 * s;
        r2[c] -= m2 * s;
        r3[c] -= m3 * s;
    }
    for (int c = 4; c < 8; c++)
    {
        float s = r0[c];
        if (s != 0.0f)
        {
            r1[c] -= m1 * s;
            r2[c] -= m2 * s;
            r3[c] -= m3 * s;
        }
    }

    // Column 1: pivot among rows 1..3, eliminate from rows 2..3.
    if (Abs(r3[1]) > Abs(r2[1]))
        swap(r3, r2);
    if (Abs(r2[1]) > Abs(r1[1]))
        swap(r2, r1);
    if (r1[1] == 0.0f)
        return fail();

    // m1 is not needed here: row 1 is now the pivot row, and row 0 is only reduced during back
    // substitution.
    m2 = r2[1] / r1[1];
    m3 = r3[1] / r1[1];
    for (int c = 2; c < 4; c++)
    {
        r2[c] -= m2 * r1[c];
        r3[c] -= m3 * r1[c];
    }
    for (int c = 4; c < 8; c++)
    {
        float s = r1[c];
        if (s != 0.0f)
        {
            r2[c] -= m2 * s;
            r3[c] -= m3 * s;
        }
    }

    // Column 2: pivot among rows 2..3, eliminate from row 3.
    if (Abs(r3[2]) > Abs(r2[2]))
        swap(r3, r2);
    if (r2[2] == 0.0f)
        return fail();

    m3 = r3[2] / r2[2];
    // Column 3 is the only one of the left half still to be updated.
    r3[3] -= m3 * r2[3];
    for (int c = 4; c < 8; c++)
    {
        float s = r2[c];
        if (s != 0.0f)
            r3[c] -= m3 * s;
    }

    if (r3[3] == 0.0f)
        return fail();

    // Back substitution, scaling each row by the reciprocal of its pivot.
    float s = 1.0f / r3[3];
    for (int c = 4; c < 8; c++)
        r3[c] *= s;

    // Rows are finished from the bottom up, since each one subtracts multiples of the finished
    // rows below it. Rows 1 and 0 lose their column 3 share first and are divided by their pivot
    // only in their last step; dividing earlier would require scaling the remaining left-half
    // entries as well.
    m2 = r2[3];
    s = 1.0f / r2[2];
    for (int c = 4; c < 8; c++)
        r2[c] = s * (r2[c] - r3[c] * m2);
    m1 = r1[3];
    for (int c = 4; c < 8; c++)
        r1[c] -= r3[c] * m1;
    float m0 = r0[3];
    for (int c = 4; c < 8; c++)
        r0[c] -= r3[c] * m0;

    m1 = r1[2];
    s = 1.0f / r1[1];
    for (int c = 4; c < 8; c++)
        r1[c] = s * (r1[c] - r2[c] * m1);
    m0 = r0[2];
    for (int c = 4; c < 8; c++)
        r0[c] -= r2[c] * m0;

    m0 = r0[1];
    s = 1.0f / r0[0];
    for (int c = 4; c < 8; c++)
        r0[c] = s * (r0[c] - r1[c] * m0);

    // The swaps moved complete rows of [M | I], so reading the right halves in pointer order gives
    // the inverse with no permutation to undo. out is first written here on the success path,
    // after in has been fully read.
    const float* result[4] = {r0, r1, r2, r3};
    for (int r = 0; r < 4; r++)
    {
        for (int c = 0; c < 4; c++)
            out.Get(r, c) = result[r][c + 4];
    }
    return true;
}

// Inverts the affine part by cofactors: the 3x3 block A becomes its inverse and the translation t
// becomes -(inverse of A) * t. The last row of in is not read and is taken to be 0,0,0,1, so
// projection matrices need Invert_Full. Everything needed is copied to locals first, so in and out
// may be the same matrix.
bool Matrix4x4f::Invert_General3D(const Matrix4x4f& in, Matrix4x4f& out)
{
    const float m00 = in.Get(0, 0), m01 = in.Get(0, 1), m02 = in.Get(0, 2);
    const float m10 = in.Get(1, 0), m11 = in.Get(1, 1), m12 = in.Get(1, 2);
    const float m20 = in.Get(2, 0), m21 = in.Get(2, 1), m22 = in.Get(2, 2);
    const float t0 = in.Get(0, 3), t1 = in.Get(1, 3), t2 = in.Get(2, 3);

    // The six terms of the 3x3 determinant, summed by sign.
    const float terms[6] = {m00 * m11 * m22,  m01 * m12 * m20,  m02 * m10 * m21,
                            -m02 * m11 * m20, -m01 * m10 * m22, -m00 * m12 * m21};
    // Summing each sign on its own leaves a single addition where cancellation can occur.
    float positive = 0.0f, negative = 0.0f;
    for (float t : terms)
    {
        if (t >= 0.0f)
            positive += t;
        else
            negative += t;
    }
    float det = positive + negative;
    // Rejects a determinant magnitude below about 3.2e-13, unlike the exact zero test in
    // Invert_Full. A uniform scale of 0.00005 has determinant 1.25e-13 and fails; 0.0001 has 1e-12
    // and passes.
    if (double(det) * double(det) < 1e-25)
    {
        std::memset(out.m_Data, 0, sizeof(out.m_Data));
        return false;
    }

    const float invDet = 1.0f / det;
    float inv[3][3];
    // inv[r][c] is the cofactor of element (c, r) over the determinant; the swapped indices are
    // the transpose in the adjugate.
    inv[0][0] = (m11 * m22 - m21 * m12) * invDet;
    inv[1][0] = -(m10 * m22 - m20 * m12) * invDet;
    inv[2][0] = (m10 * m21 - m20 * m11) * invDet;
    inv[0][1] = -(m01 * m22 - m21 * m02) * invDet;
    inv[1][1] = (m00 * m22 - m20 * m02) * invDet;
    inv[2][1] = -(m00 * m21 - m20 * m01) * invDet;
    inv[0][2] = (m01 * m12 - m11 * m02) * invDet;
    inv[1][2] = -(m00 * m12 - m10 * m02) * invDet;
    inv[2][2] = (m00 * m11 - m10 * m01) * invDet;

    for (int r = 0; r < 3; r++)
    {
        for (int c = 0; c < 3; c++)
            out.Get(r, c) = inv[r][c];
        // For a scale of 2 and a translation of 4 along x this gives -(0.5 * 4) = -2: x = 1 maps
        // to 6, and 0.5 * 6 - 2 returns to 1.
        out.Get(r, 3) = -(inv[r][0] * t0 + inv[r][1] * t1 + inv[r][2] * t2);
        out.Get(3, r) = 0.0f;
    }
    out.Get(3, 3) = 1.0f;
    return true;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetIdentity();
    SetAxis(0, x);
    SetAxis(1, y);
    SetAxis(2, z);
    return *this;
}

// Writes the vectors as rows; for orthonormal vectors this is the inverse of the rotation that has
// them as columns.
Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetIdentity();
    const Vector3f* rows[3] = {&x, &y, &z};
    for (int r = 0; r < 3; r++)
    {
        for (int c = 0; c < 3; c++)
            Get(r, c) = (*rows[r])[c];
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPositionAndOrthoNormalBasis(const Vector3f& pos, const Vector3f& x,
                                                       const Vector3f& y, const Vector3f& z)
{
    // SetBasis resets the whole matrix to identity first, so the position has to be set after it.
    SetBasis(x, y, z);
    SetPosition(pos);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& scale)
{
    SetIdentity();
    Get(0, 0) = scale.x;
    Get(1, 1) = scale.y;
    Get(2, 2) = scale.z;
    return *this;
}

// Multiplies by diag(scale, 1) from the right: points are scaled before the existing transform
// applies, and the translation column keeps its value. Row 3 is included so that this also holds
// for projection matrices.
Matrix4x4f& Matrix4x4f::Scale(const Vector3f& scale)
{
    for (int c = 0; c < 3; c++)
    {
        for (int r = 0; r < 4; r++)
            Get(r, c) *= scale[c];
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    SetIdentity();
    SetPosition(t);
    return *this;
}

// Multiplies by a translation from the right, so t is measured along the matrix's own axes: with a
// scale of 2, t = (3,0,0) moves the origin by 6. Updating in place works because each row reads
// columns 0 to 2, which are not changed, and writes only column 3.
Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    for (int r = 0; r < 4; r++)
        Get(r, 3) = Get(r, 0) * t.x + Get(r, 1) * t.y + Get(r, 2) * t.z + Get(r, 3);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& pos, const Quaternionf& q)
{
    QuaternionToMatrix(q, *this);
    SetPosition(pos);
    return *this;
}

// Gives translation * rotation * scale. Only the 3x3 block is multiplied, so pos is not scaled.
Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& pos, const Quaternionf& q, const Vector3f& scale)
{
    SetTR(pos, q);
    for (int c = 0; c < 3; c++)
    {
        for (int r = 0; r < 3; r++)
            Get(r, c) *= scale[c];
    }
    return *this;
}

// The inverse of translation * rotation is the inverse rotation times a translation by -pos. The
// conjugate is the inverse only for a unit quaternion. Translate has to come second: it runs -pos
// through the inverse rotation and adds the result to column 3.
Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& pos, const Quaternionf& q)
{
    QuaternionToMatrix(Conjugate(q), *this);
    Translate(-pos);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    m.SetFromToRotation(from, to);
    *this = m;
    return *this;
}

static void SetZero(Matrix4x4f& m)
{
    std::memset(m.m_Data, 0, sizeof(m.m_Data));
}

// The camera looks along -z, and depth after the divide by w = -z runs from -1 at zNear to 1 at
// zFar. With planes 1 and 3, (2,2) is -2 and (2,3) is -3: z = -1 gives -1 / 1, and z = -3 gives 3
// / 3. Equal planes would divide by zero.
Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotanHalfFovY, float zNear, float zFar)
{
    SetZero(*this);
    const float depth = zNear - zFar;
    Get(0, 0) = cotanHalfFovY;
    Get(1, 1) = cotanHalfFovY;
    Get(2, 2) = (zNear + zFar) / depth;
    Get(2, 3) = 2.0f * zNear * zFar / depth;
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovY, float aspect, float zNear, float zFar)
{
    // fovY is the full vertical angle in degrees. For 90 the half angle is about 0.785 radians and
    // the cotangent 1; an aspect of 2 then gives an x factor of 0.5.
    const float halfFov = (fovY * 0.5f) / 360.0f * kTwoPI;
    const float cotangent = std::cos(halfFov) / std::sin(halfFov);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    // Must follow SetPerspectiveCotan, which clears the matrix and writes the unadjusted cotangent
    // to this element.
    Get(0, 0) = cotangent / aspect;
    return *this;
}

// The bounds are measured on the near plane and may be off centre. The offsets sit in column 2 so
// that the divide by w = -z turns them into constants. With left -1, right 3 and zNear 1, (0,0)
// and (0,2) are both 0.5: at z = -1, x = 3 maps to 1 and x = -1 to -1.
Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero(*this);
    const float width = right - left;
    const float height = top - bottom;
    // The opposite sign to depth in SetPerspectiveCotan, hence the leading minus signs in row 2
    // below.
    const float depth = zFar - zNear;
    Get(0, 0) = 2.0f * zNear / width;
    Get(0, 2) = (right + left) / width;
    Get(1, 1) = 2.0f * zNear / height;
    Get(1, 2) = (top + bottom) / height;
    Get(2, 2) = -(zFar + zNear) / depth;
    Get(2, 3) = -(2.0f * zFar * zNear) / depth;
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float left, float right, float top, float bottom, float zNear,
                                       float zFar)
{
    // This overload takes top before bottom, while SetFrustum takes bottom first.
    return SetFrustum(left, right, bottom, top, zNear, zFar);
}

// w stays 1, so the offsets go in column 3 and no perspective divide takes effect. With planes 1
// and 3, row 2 maps z to -z - 2: z = -1 gives -1 and z = -3 gives 1.
Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero(*this);
    const float width = right - left;
    const float height = top - bottom;
    const float depth = zFar - zNear;
    Get(0, 0) = 2.0f / width;
    Get(0, 3) = -(left + right) / width;
    Get(1, 1) = 2.0f / height;
    Get(1, 3) = -(bottom + top) / height;
    Get(2, 2) = -2.0f / depth;
    Get(2, 3) = -(zNear + zFar) / depth;
    Get(3, 3) = 1.0f;
    return *this;
}

// ---- 4x4 product -------------------------------------------------------------------

namespace MatrixMultiply
{
// x86-64 has SSE in its base instruction set, so the processor's SSE bit is known to be
// set before any static initialiser runs; the flag is constant-initialised from that and
// never depends on initialisation order.
#if defined(__SSE__)
static std::atomic<bool> s_UseSSE{true};
#else
static std::atomic<bool> s_UseSSE{false};
#endif

bool UsesSSE()
{
    // Relaxed order is enough, because the flag publishes no other data.
    return s_UseSSE.load(std::memory_order_relaxed);
}

// Affects later products on every thread. Setting it to true in a build without SSE is valid and
// selects the one-lane fallback in MultiplySSE.
void SetUsesSSE(bool useSSE)
{
    s_UseSSE.store(useSSE, std::memory_order_relaxed);
}

void MultiplySSE(const float* lhs, const float* rhs, float* res)
{
    // Both operands are copied to aligned storage first, so res may alias either.
    alignas(16) float a[16];
    alignas(16) float b[16];
    std::memcpy(a, lhs, sizeof(a));
    std::memcpy(b, rhs, sizeof(b));
#if defined(__SSE__)
    // The aligned loads require 16-byte addresses, which the alignas copies provide whatever the
    // caller's pointers are.
    const __m128 c0 = _mm_load_ps(a + 0);
    const __m128 c1 = _mm_load_ps(a + 4);
    const __m128 c2 = _mm_load_ps(a + 8);
    const __m128 c3 = _mm_load_ps(a + 12);
    __m128 out[4];
    for (int c = 0; c < 4; c++)
    {
        const float* col = b + 4 * c;
        // Result column c is the sum of the lhs columns weighted by the elements of rhs column c.
        // The order of the additions, 1 and 0, then 2, then 3, decides the rounding; the fallback
        // below repeats it and has to change along with it.
        __m128 sum = _mm_add_ps(_mm_mul_ps(c1, _mm_set1_ps(col[1])), _mm_mul_ps(c0, _mm_set1_ps(col[0])));
        sum = _mm_add_ps(sum, _mm_mul_ps(c2, _mm_set1_ps(col[2])));
        sum = _mm_add_ps(sum, _mm_mul_ps(c3, _mm_set1_ps(col[3])));
        out[c] = sum;
    }
    for (int c = 0; c < 4; c++)
        _mm_storeu_ps(res + 4 * c, out[c]);
#else
    // The same single-precision arithmetic, one lane at a time.
    float out[16];
    for (int c = 0; c < 4; c++)
    {
        const float* col = b + 4 * c;
        for (int r = 0; r < 4; r++)
        {
            float sum = a[4 + r] * col[1] + a[0 + r] * col[0];
            sum = sum + a[8 + r] * col[2];
            sum = sum + a[12 + r] * col[3];
            out[4 * c + r] = sum;
        }
    }
    std::memcpy(res, out, sizeof(out));
#endif
}

// Accumulates in double, where a product of two floats is exact, and rounds to float once per
// element. Results can therefore differ from MultiplySSE in the last bits.
void MultiplyScalar(const float* lhs, const float* rhs, float* res)
{
    float out[16];
    for (int r = 0; r < 4; r++)
    {
        for (int c = 0; c < 4; c++)
        {
            double sum = double(lhs[r]) * double(rhs[4 * c]);
            sum += double(lhs[r + 4]) * double(rhs[4 * c + 1]);
            sum += double(lhs[r + 8]) * double(rhs[4 * c + 2]);
            sum += double(lhs[r + 12]) * double(rhs[4 * c + 3]);
            out[r + 4 * c] = float(sum);
        }
    }
    std::memcpy(res, out, sizeof(out));
}
} // namespace MatrixMultiply

void MultiplyMatrices4x4(const Matrix4x4f* lhs, const Matrix4x4f* rhs, Matrix4x4f* res)
{
    if (MatrixMultiply::UsesSSE())
        MatrixMultiply::MultiplySSE(lhs->m_Data, rhs->m_Data, res->m_Data);
    else
        MatrixMultiply::MultiplyScalar(lhs->m_Data, rhs->m_Data, res->m_Data);
}

// Treats both last rows as 0,0,0,1 without reading them, so it suits affine matrices only. out
// collects the result, so res may be either operand.
void MultiplyMatrices3x4(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& res)
{
    Matrix4x4f out;
    for (int r = 0; r < 3; r++)
    {
        for (int c = 0; c < 4; c++)
        {
            float sum =
                lhs.Get(r, 0) * rhs.Get(0, c) + lhs.Get(r, 1) * rhs.Get(1, c) + lhs.Get(r, 2) * rhs.Get(2, c);
            // The last row of rhs is taken as 0,0,0,1, so the lhs translation contributes to
            // column 3 alone.
            if (c == 3)
                sum = sum + lhs.Get(r, 3);
            out.Get(r, c) = sum;
        }
    }
    out.Get(3, 0) = 0.0f;
    out.Get(3, 1) = 0.0f;
    out.Get(3, 2) = 0.0f;
    out.Get(3, 3) = 1.0f;
    res.Copy(out);
}

void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                    Matrix4x4f* res, size_t count)
{
    for (size_t i = 0; i < count; i++)
    {
        // Holds base * a[i] before res[i] is written, so res may be the same array as a or b. base
        // is read again on each pass and must not lie inside res.
        Matrix4x4f tmp;
        MultiplyMatrices4x4(base, &a[i], &tmp);
        MultiplyMatrices4x4(&tmp, &b[i], &res[i]);
    }
}

void CopyMatrix4x4(const float* src, float* dst)
{
    // memmove allows the two ranges to overlap.
    std::memmove(dst, src, 16 * sizeof(float));
}

void TransposeMatrix4x4(const float* src, float* dst)
{
    float out[16];
    for (int r = 0; r < 4; r++)
    {
        for (int c = 0; c < 4; c++)
            out[c + 4 * r] = src[r + 4 * c];
    }
    std::memcpy(dst, out, sizeof(out));
}

bool MatricesEqualWithin(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon)
{
    for (int i = 0; i < 16; i++)
    {
        // NaN compares as unequal, and so do matching infinities, because their difference is NaN.
        if (!(Abs(a.m_Data[i] - b.m_Data[i]) <= epsilon))
            return false;
    }
    return true;
}

// Classifies by the lengths of the three axes. Lengths carry no sign, so a mirroring scale such as
// (-1,1,1) counts as no scale, and skew is not detected.
int ComputeMatrixScaleType(const Matrix4x4f& m, float epsilon)
{
    const float sx = Magnitude(m.GetAxisX());
    const float sy = Magnitude(m.GetAxisY());
    const float sz = Magnitude(m.GetAxisZ());
    const float minScale = std::min(sx, std::min(sy, sz));
    const float maxScale = std::max(sx, std::max(sy, sz));
    if (minScale >= 1.0f - epsilon && maxScale <= 1.0f + epsilon)
        return kNoScaleTransform;
    // The zero check comes first to keep the ratio defined; a matrix with a zero-length axis is
    // reported as non-uniform. Lengths 2, 2, 2 have ratio 1 and are uniform, while 1, 1, 2 have
    // ratio 2 and are not for a small epsilon.
    if (minScale != 0.0f && maxScale / minScale < 1.0f + epsilon)
        return kUniformScaleTransform;
    return kNonUniformScaleTransform;
}

// ---- bulk point transforms ---------------------------------------------------------

namespace
{
// Point i of a strided array. Strided vertex data need not be aligned for Vector3f, so
// the bytes are copied.
inline Vector3f LoadPoint(const unsigned char* base, size_t stride, size_t i)
{
    Vector3f p;
    std::memcpy(&p, base + i * stride, sizeof(p));
    return p;
}

inline void StorePoint(unsigned char* base, size_t stride, size_t i, const Vector3f& p)
{
    // Writes just the bytes of the vector, leaving other attributes within the stride untouched.
    std::memcpy(base + i * stride, &p, sizeof(p));
}

template <class Transform>
void TransformStrided(const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, size_t count,
                      Transform transform)
{
    // Strides count bytes, so the arrays are walked through byte pointers.
    const unsigned char* src = reinterpret_cast<const unsigned char*>(in);
    unsigned char* dst = reinterpret_cast<unsigned char*>(out);
    // Shared by both loops: for a count of 10 the first handles 8 points and the second the last
    // 2. The test i + 4 <= count also suits counts below 4, where the unsigned count - 4 would
    // wrap.
    size_t i = 0;
    // Four points per pass; each output is written after its own input was read, so in
    // and out may be the same array.
    for (; i + 4 <= count; i += 4)
    {
        StorePoint(dst, outStride, i + 0, transform(LoadPoint(src, inStride, i + 0)));
        StorePoint(dst, outStride, i + 1, transform(LoadPoint(src, inStride, i + 1)));
        StorePoint(dst, outStride, i + 2, transform(LoadPoint(src, inStride, i + 2)));
        StorePoint(dst, outStride, i + 3, transform(LoadPoint(src, inStride, i + 3)));
    }
    for (; i < count; i++)
        StorePoint(dst, outStride, i, transform(LoadPoint(src, inStride, i)));
}
} // namespace

void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out,
                        size_t outStride, size_t count)
{
    // The lambda refers to m and reads it for each point, so out must not overlap the matrix.
    TransformStrided(in, inStride, out, outStride, count,
                     [&m](const Vector3f& p) { return m.MultiplyVector3(p); });
}

void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count)
{
    // Tightly packed arrays are the strided case with a stride of one Vector3f.
    TransformPoints3x3(m, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}

void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out,
                        size_t outStride, size_t count)
{
    TransformStrided(in, inStride, out, outStride, count,
                     [&m](const Vector3f& p) { return m.MultiplyPoint3(p); });
}

void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count)
{
    TransformPoints3x4(m, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}
