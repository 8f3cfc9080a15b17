/*
 * Fills, combines and inverts 3x3 float matrices in place; methods that return a reference hand
 * back *this so that calls can be chained. Conversion from a 4x4 matrix keeps only the upper-left
 * block. Inversion borrows the 4x4 elimination, and the product works through a temporary because
 * it reads entries it is about to replace.
 */
#include "Runtime/Foundation/Math/Matrix3x3.h"

#include "Runtime/Foundation/Math/Matrix4x4.h"

Matrix3x3f::Matrix3x3f(const Matrix4x4f& m)
{
    *this = m;
}

Matrix3x3f& Matrix3x3f::operator=(const Matrix4x4f& m)
{
    for (int c = 0; c < 3; c++)
    {
        for (int r = 0; r < 3; r++)
            Get(r, c) = m.Get(r, c);
    }
    return *this;
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    *this = identity;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    *this = zero;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    const Vector3f* columns[3] = {&x, &y, &z};
    for (int c = 0; c < 3; c++)
    {
        for (int r = 0; r < 3; r++)
            Get(r, c) = (*columns[c])[r];
    }
    return *this;
}

Matrix3x3f& Matrix3x3f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    const Vector3f* rows[3] = {&x, &y, &z};
    for (int r = 0; r < 3; r++)
    {
        for (int c = 0; c < 3; c++)
            Get(r, c) = (*rows[r])[c];
    }
    return *this;
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& scale)
{
    *this = zero;
    Get(0, 0) = scale.x;
    Get(1, 1) = scale.y;
    Get(2, 2) = scale.z;
    return *this;
}

Matrix3x3f& Matrix3x3f::Scale(const Vector3f& scale)
{
    for (int c = 0; c < 3; c++)
    {
        for (int r = 0; r < 3; r++)
            Get(r, c) *= scale[c];
    }
    return *this;
}

// Rodrigues' formula; the axis is used as given, without normalising. For the z axis and a quarter
// turn, c is about 0 while s and t are about 1, so (1,0) is 1 and (0,1) is -1: x turns onto y.
Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;

    Get(0, 0) = t * x * x + c;
    Get(0, 1) = t * x * y - z * s;
    Get(0, 2) = t * x * z + y * s;
    Get(1, 0) = t * x * y + z * s;
    Get(1, 1) = t * y * y + c;
    Get(1, 2) = t * y * z - x * s;
    Get(2, 0) = t * x * z - y * s;
    Get(2, 1) = t * y * z + x * s;
    Get(2, 2) = t * z * z + c;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    const float e = Dot(from, to);
    // For unit inputs e is the cosine of the angle. Near 1 the cross product below vanishes and h
    // would tend to 0 / 0, so angles under roughly 0.08 degrees give identity.
    if (e > 0.999999)
        return SetIdentity();

    if (e < -0.999999)
    {
        // Nearly opposite: a half turn about an axis perpendicular to from.
        Vector3f up = Cross(from, Vector3f(1.0f, 0.0f, 0.0f));
        // Here from lies almost along x, which makes the cross product too short to normalise; y
        // is then nearly perpendicular to from.
        if (SqrMagnitude(up) < 0.000001)
            up = Cross(from, Vector3f(0.0f, 1.0f, 0.0f));
        up = Normalize(up);
        Vector3f left = Cross(up, from);
        for (int r = 0; r < 3; r++)
        {
            // Keeps left and negates from and up. With from = (1,0,0), up is (0,0,1), left is
            // (0,1,0) and the result is diag(-1,1,-1).
            for (int c = 0; c < 3; c++)
                Get(r, c) = left[r] * left[c] - from[r] * from[c] - up[r] * up[c];
        }
        return *this;
    }

    // M = e*I + h*v*v^T + [v]x with v = from x to.
    const Vector3f v = Cross(from, to);
    // Equals 1 / (1 + e) for unit vectors, since Dot(v, v) is then 1 - e * e. Turning x onto y
    // gives e = 0, v = (0,0,1), h = 1.
    const float h = (1.0f - e) / Dot(v, v);
    Get(0, 0) = e + h * v.x * v.x;
    Get(0, 1) = h * v.x * v.y - v.z;
    Get(0, 2) = h * v.x * v.z + v.y;
    Get(1, 0) = h * v.x * v.y + v.z;
    Get(1, 1) = e + h * v.y * v.y;
    Get(1, 2) = h * v.y * v.z - v.x;
    Get(2, 0) = h * v.x * v.z - v.y;
    Get(2, 1) = h * v.y * v.z + v.x;
    Get(2, 2) = e + h * v.z * v.z;
    return *this;
}

float Matrix3x3f::GetDeterminant() const
{
    const float m00 = Get(0, 0), m01 = Get(0, 1), m02 = Get(0, 2);
    const float m10 = Get(1, 0), m11 = Get(1, 1), m12 = Get(1, 2);
    const float m20 = Get(2, 0), m21 = Get(2, 1), m22 = Get(2, 2);
    return m00 * m11 * m22 + m01 * m12 * m20 + m02 * m10 * m21 - m02 * m11 * m20 - m01 * m10 * m22 -
           m00 * m12 * m21;
}

bool Matrix3x3f::Invert()
{
    // The widened matrix has 0,0,0,1 as its last row and column, so the upper-left block of its
    // inverse is the 3x3 inverse.
    Matrix4x4f m(*this);
    bool ok = Matrix4x4f::Invert_Full(m, m);
    *this = m;
    return ok;
}

void Matrix3x3f::InvertTranspose()
{
    Invert();
    Transpose();
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    for (int r = 0; r < 3; r++)
    {
        // Starting past the diagonal swaps each pair once; a full loop would swap it back.
        for (int c = r + 1; c < 3; c++)
        {
            float t = Get(r, c);
            Get(r, c) = Get(c, r);
            Get(c, r) = t;
        }
    }
    return *this;
}

bool Matrix3x3f::IsIdentity(float epsilon) const
{
    for (int i = 0; i < 9; i++)
    {
        if (!(Abs(m_Data[i] - identity.m_Data[i]) <= epsilon))
            return false;
    }
    return true;
}

Matrix3x3f& Matrix3x3f::operator*=(float s)
{
    for (float& v : m_Data)
        v *= s;
    return *this;
}

Matrix3x3f& Matrix3x3f::operator/=(float s)
{
    return *this *= 1.0f / s;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& m)
{
    // Each result element needs a whole row of this matrix, and m may be this matrix itself.
    Matrix3x3f res;
    for (int r = 0; r < 3; r++)
    {
        for (int c = 0; c < 3; c++)
            res.Get(r, c) = Get(r, 0) * m.Get(0, c) + Get(r, 1) * m.Get(1, c) + Get(r, 2) * m.Get(2, c);
    }
    *this = res;
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix4x4f& m)
{
    return *this *= Matrix3x3f(m);
}
