/*
 * Implements the arithmetic behind the colour, matrix and affine records. The Matrix4 builders
 * fill a temporary matrix and pass it to Multiply, and the AffineTransform builders do the same
 * through Combine, so the meaning of an order value is decided in one place per type. In both
 * types order 0 makes the new operation act on a point before the existing ones, and order 1 after
 * them. ToMatrix carries a 2D transform over into the 4x4 form.
 */
#include "Plugin/promo/UI/GfxTypes.h"

#include <cmath>
#include <cstring>

namespace nbx
{
const Color Color::White(0xFFFFFFFFu);
// Alpha is 255 here, so this is opaque black, unlike a default Color, whose value 0 also has alpha
// 0.
const Color Color::Black(0xFF000000u);

namespace
{
// Returns left x right, which applies right to a point first. The sum goes into a separate matrix,
// so Multiply can pass *this as an operand and then assign the result to it.
Matrix4 Product(const Matrix4& left, const Matrix4& right)
{
    Matrix4 result;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += left.m[r + 4 * k] * right.m[k + 4 * c];
            result.m[r + 4 * c] = sum;
        }
    return result;
}

// A default Matrix4 is the identity, so the diagonal has to be cleared explicitly.
Matrix4 Zero()
{
    Matrix4 zero;
    std::memset(zero.m, 0, sizeof(zero.m));
    return zero;
}
} // namespace

void Matrix4::SetIdentity()
{
    *this = Matrix4();
}

// An order outside 0 to 2 leaves the matrix unchanged.
void Matrix4::Multiply(const Matrix4& other, int32_t order)
{
    if (order == kPostMultiply)
        *this = Product(*this, other);
    else if (order == kPreMultiply)
        *this = Product(other, *this);
    else if (order == kReplace)
        *this = other;
}

// On a matrix that scales by 2, Translate(3, 0, 0) with kPostMultiply gives m[12] = 6, because the
// shift is scaled as well; with kPreMultiply it gives 3.
void Matrix4::Translate(float x, float y, float z, int32_t order)
{
    Matrix4 t;
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    Multiply(t, order);
}

// Starts from zero rather than the identity, so the two remaining diagonal ones are set by hand. A
// turn of 90 degrees takes (1, 0) to about (0, -1).
void Matrix4::Rotate(float degrees, int32_t order)
{
    const float a = degrees * 3.1415927f / 180.0f;
    Matrix4 r = Zero();
    r.m[0] = std::cos(a);
    r.m[1] = -std::sin(a);
    r.m[4] = std::sin(a);
    r.m[5] = std::cos(a);
    r.m[10] = 1.0f;
    r.m[15] = 1.0f;
    Multiply(r, order);
}

void Matrix4::Scale(float sx, float sy, float sz, int32_t order)
{
    Matrix4 s;
    s.m[0] = sx;
    s.m[5] = sy;
    s.m[10] = sz;
    Multiply(s, order);
}

void Matrix4::TransformPoints(Vec4* points, int32_t count) const
{
    for (int32_t i = 0; i < count; ++i)
    {
        // The copy is needed because x is overwritten before the y, z and w rows read it.
        const Vec4 p = points[i];
        points[i].x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12] * p.w;
        points[i].y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13] * p.w;
        points[i].z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14] * p.w;
        points[i].w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15] * p.w;
    }
}

// Treats a point as (x, y, 0, 1) and ignores the z and w rows, so there is no perspective divide.
void Matrix4::TransformPoints2D(PointF* points, int32_t count) const
{
    for (int32_t i = 0; i < count; ++i)
    {
        const PointF p = points[i];
        points[i].x = m[0] * p.x + m[4] * p.y + m[12];
        points[i].y = m[1] * p.x + m[5] * p.y + m[13];
    }
}

Matrix4 Matrix4::Inverse() const
{
    // Cofactor expansion over 2x2 sub-determinants of the upper and lower row pairs.
    const float* a = m;
    float inv[16];
    // inv first collects the undivided adjugate, laid out column by column like m. For Scale(2, 2,
    // 1) inv[0] is 2 and the determinant 4, so the final element is 0.5.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // This is element (0, 0) of inv x a, which equals the determinant, so the cofactors already
    // computed are reused.
    const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // The comparison is exact: a tiny nonzero determinant is still divided by and gives very large
    // elements.
    if (det == 0.0f)
        return Zero();
    Matrix4 result;
    for (int i = 0; i < 16; ++i)
        result.m[i] = inv[i] / det;
    return result;
}

// Compares exactly, without tolerance. Matrices reached by different roundings differ, and one
// holding a NaN does not equal itself.
bool Matrix4::operator==(const Matrix4& other) const
{
    for (int i = 0; i < 16; ++i)
        if (m[i] != other.m[i])
            return false;
    return true;
}

// With this scaling by 2 and other shifting x by 3, order 0 gives tx = 6 (shift, then scale) and
// order 1 gives tx = 3. The lambda builds a new record, so *this can be both operand and target.
// Other order values change nothing.
void AffineTransform::Combine(const AffineTransform& other, int32_t order)
{
    // first then second: second(first(p)).
    auto compose = [](const AffineTransform& first, const AffineTransform& second)
    {
        AffineTransform r;
        r.a = second.a * first.a + second.c * first.b;
        r.b = second.b * first.a + second.d * first.b;
        r.c = second.a * first.c + second.c * first.d;
        r.d = second.b * first.c + second.d * first.d;
        r.tx = second.a * first.tx + second.c * first.ty + second.tx;
        r.ty = second.b * first.tx + second.d * first.ty + second.ty;
        return r;
    };
    if (order == 0)
        *this = compose(other, *this);
    else if (order == 1)
        *this = compose(*this, other);
    else if (order == 2)
        *this = other;
}

// Order 2 discards the previous translation too, since the whole record is replaced.
void AffineTransform::Scale(float sx, float sy, int32_t order)
{
    AffineTransform s;
    s.a = sx;
    s.d = sy;
    Combine(s, order);
}

void AffineTransform::Translate(float x, float y, int32_t order)
{
    AffineTransform t;
    t.tx = x;
    t.ty = y;
    Combine(t, order);
}

// For a = d = 2 and tx = 6 the determinant is 4, giving a = 0.5 and tx = -3, so 8 maps back to 1.
// Unlike Matrix4::Inverse, a singular transform comes back unchanged and not as zeros, so the
// result alone does not show the failure.
AffineTransform AffineTransform::Inverse() const
{
    const float det = a * d - c * b;
    if (det == 0.0f)
        return *this;
    AffineTransform r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    r.tx = (c * ty - d * tx) / det;
    r.ty = (b * tx - a * ty) / det;
    return r;
}

PointF AffineTransform::Apply(PointF p) const
{
    return PointF{a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
}

void AffineTransform::TransformPoints(PointF* points, int32_t count) const
{
    for (int32_t i = 0; i < count; ++i)
        points[i] = Apply(points[i]);
}

// The z and w rows and columns keep their identity values, so z and w pass through unchanged.
Matrix4 AffineTransform::ToMatrix() const
{
    Matrix4 r;
    r.m[0] = a;
    r.m[1] = b;
    r.m[4] = c;
    r.m[5] = d;
    r.m[12] = tx;
    r.m[13] = ty;
    return r;
}
} // namespace nbx
