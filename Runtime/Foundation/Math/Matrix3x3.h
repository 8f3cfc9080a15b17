#pragma once

#include "Runtime/Foundation/Math/Vector3.h"

class Matrix4x4f;

// 3x3 matrix of floats, column-major: element (row r, column c) is stored at index
// r + 3c. Vectors are column vectors (v' = M * v).
class Matrix3x3f
{
public:
    float m_Data[9];

    // Identity.
    constexpr Matrix3x3f() : m_Data{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f} {}
    // Nine elements given row by row, stored column-major.
    constexpr Matrix3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20,
                         float m21, float m22)
        : m_Data{m00, m10, m20, m01, m11, m21, m02, m12, m22}
    {
    }
    // Upper-left 3x3 of a 4x4 matrix.
    explicit Matrix3x3f(const Matrix4x4f& m);
    Matrix3x3f& operator=(const Matrix4x4f& m);

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetColumn(int column) const { return Vector3f(Get(0, column), Get(1, column), Get(2, column)); }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    // Columns x, y, z.
    Matrix3x3f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    // Rows x, y, z.
    Matrix3x3f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix3x3f& SetScale(const Vector3f& scale);
    // Columns 0, 1, 2 multiplied by scale.x, scale.y, scale.z (this * diag(scale)).
    Matrix3x3f& Scale(const Vector3f& scale);
    // Rotation of angle radians about the unit vector axis.
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);
    // Rotation taking the unit vector from onto the unit vector to.
    Matrix3x3f& SetFromToRotation(const Vector3f& from, const Vector3f& to);

    float GetDeterminant() const;
    // Inverse through the general 4x4 inverse; false and all zeros when singular.
    bool Invert();
    // Inverse, then transposed (the normal matrix); all zeros when singular.
    void InvertTranspose();
    Matrix3x3f& Transpose();
    bool IsIdentity(float epsilon = Vector3f::epsilon) const;

    Matrix3x3f& operator*=(float s);
    // Multiplies by the single-precision reciprocal of s.
    Matrix3x3f& operator/=(float s);
    // this = this * m.
    Matrix3x3f& operator*=(const Matrix3x3f& m);
    // this = this * (upper-left 3x3 of m).
    Matrix3x3f& operator*=(const Matrix4x4f& m);

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
    Vector3f MultiplyPoint3(const Vector3f& v) const { return MultiplyVector3(v); }
    // Component i = column i . v (the product with the transpose).
    Vector3f MultiplyVector3Transpose(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[1] * v.y + m_Data[2] * v.z,
                        m_Data[3] * v.x + m_Data[4] * v.y + m_Data[5] * v.z,
                        m_Data[6] * v.x + m_Data[7] * v.y + m_Data[8] * v.z);
    }
    Vector3f MultiplyPoint3Transpose(const Vector3f& v) const { return MultiplyVector3Transpose(v); }

    static const char* GetTypeString() { return "Matrix3x3f"; }

    static const Matrix3x3f identity;
    static const Matrix3x3f zero;
};

inline constexpr Matrix3x3f Matrix3x3f::identity{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Matrix3x3f Matrix3x3f::zero{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
