#pragma once

#include <cstddef>

#include "Runtime/Foundation/Math/Vector4.h"

class Matrix3x3f;
class Quaternionf;

// 4x4 matrix of floats, column-major: element (row r, column c) is stored at index
// r + 4c. Vectors are column vectors (v' = M * v); columns 0, 1, 2 are the X, Y, Z axes
// and column 3 the position of an affine transform (bottom row 0, 0, 0, 1).
class Matrix4x4f
{
public:
    float m_Data[16];

    // Identity.
    constexpr Matrix4x4f()
        : m_Data{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}
    {
    }
    // Sixteen floats in storage (column-major) order.
    constexpr Matrix4x4f(float d0, float d1, float d2, float d3, float d4, float d5, float d6, float d7,
                         float d8, float d9, float d10, float d11, float d12, float d13, float d14, float d15)
        : m_Data{d0, d1, d2, d3, d4, d5, d6, d7, d8, d9, d10, d11, d12, d13, d14, d15}
    {
    }
    explicit Matrix4x4f(const float data[16]);
    // Upper-left 3x3 from m, zero position, bottom row (0, 0, 0, 1).
    explicit Matrix4x4f(const Matrix3x3f& m);
    Matrix4x4f& operator=(const Matrix3x3f& m);

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }
    Vector3f GetAxis(int axis) const { return Vector3f(Get(0, axis), Get(1, axis), Get(2, axis)); }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }
    Vector4f GetRow(int row) const { return Vector4f(Get(row, 0), Get(row, 1), Get(row, 2), Get(row, 3)); }
    Vector4f GetColumn(int column) const
    {
        return Vector4f(Get(0, column), Get(1, column), Get(2, column), Get(3, column));
    }

    void SetAxisX(const Vector3f& v) { SetAxis(0, v); }
    void SetAxisY(const Vector3f& v) { SetAxis(1, v); }
    void SetAxisZ(const Vector3f& v) { SetAxis(2, v); }
    // Rows 0..2 of column i only.
    void SetAxis(int axis, const Vector3f& v)
    {
        Get(0, axis) = v.x;
        Get(1, axis) = v.y;
        Get(2, axis) = v.z;
    }
    // Rows 0..2 of column 3 only.
    void SetPosition(const Vector3f& v) { SetAxis(3, v); }
    void SetRow(int row, const Vector4f& v)
    {
        Get(row, 0) = v.x;
        Get(row, 1) = v.y;
        Get(row, 2) = v.z;
        Get(row, 3) = v.w;
    }
    void SetColumn(int column, const Vector4f& v)
    {
        Get(0, column) = v.x;
        Get(1, column) = v.y;
        Get(2, column) = v.z;
        Get(3, column) = v.w;
    }

    Matrix4x4f& Copy(const Matrix4x4f& other);
    static Matrix4x4f CreateIdentity() { return Matrix4x4f(); }
    Matrix4x4f& SetIdentity();

    // Rows 0..2 applied to (p, 1); the bottom row is ignored.
    Vector3f MultiplyPoint3(const Vector3f& p) const
    {
        return Vector3f(m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
                        m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
                        m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]);
    }
    void MultiplyPoint3(const Vector3f& p, Vector3f& out) const { out = MultiplyPoint3(p); }
    // Upper-left 3x3 applied to v.
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }
    void MultiplyVector3(const Vector3f& v, Vector3f& out) const { out = MultiplyVector3(v); }
    Vector4f MultiplyVector4(const Vector4f& v) const
    {
        return Vector4f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z + m_Data[12] * v.w,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z + m_Data[13] * v.w,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z + m_Data[14] * v.w,
                        m_Data[3] * v.x + m_Data[7] * v.y + m_Data[11] * v.z + m_Data[15] * v.w);
    }
    void MultiplyVector4(const Vector4f& v, Vector4f& out) const { out = MultiplyVector4(v); }

    // Component i = column i (rows 0..2) . (p - position): the inverse transform of a
    // rotation-and-translation matrix.
    Vector3f InverseMultiplyPoint3Affine(const Vector3f& p) const
    {
        Vector3f d = p - GetPosition();
        return Vector3f(m_Data[0] * d.x + m_Data[1] * d.y + m_Data[2] * d.z,
                        m_Data[4] * d.x + m_Data[5] * d.y + m_Data[6] * d.z,
                        m_Data[8] * d.x + m_Data[9] * d.y + m_Data[10] * d.z);
    }
    Vector3f InverseMultiplyVector3Affine(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[1] * v.y + m_Data[2] * v.z,
                        m_Data[4] * v.x + m_Data[5] * v.y + m_Data[6] * v.z,
                        m_Data[8] * v.x + m_Data[9] * v.y + m_Data[10] * v.z);
    }

    // Projective transform of (p, 1) with division by w; false and (0, 0, 0) when
    // |w| <= 1e-7.
    bool PerspectiveMultiplyPoint3(const Vector3f& p, Vector3f& out) const
    {
        float w = m_Data[3] * p.x + m_Data[7] * p.y + m_Data[11] * p.z + m_Data[15];
        if (Abs(w) > 1.0e-7f)
        {
            float invW = 1.0f / w;
            out = MultiplyPoint3(p) * invW;
            return true;
        }
        out = Vector3f::zero;
        return false;
    }
    // As PerspectiveMultiplyPoint3 for the direction (v, 0).
    bool PerspectiveMultiplyVector3(const Vector3f& v, Vector3f& out) const
    {
        float w = m_Data[3] * v.x + m_Data[7] * v.y + m_Data[11] * v.z;
        if (Abs(w) > 1.0e-7f)
        {
            float invW = 1.0f / w;
            out = MultiplyVector3(v) * invW;
            return true;
        }
        out = Vector3f::zero;
        return false;
    }

    bool IsPerspective() const
    {
        return m_Data[3] != 0.0f || m_Data[7] != 0.0f || m_Data[11] != 0.0f || m_Data[15] != 1.0f;
    }
    // Every element within epsilon of the identity's; a NaN element fails.
    bool IsIdentity(float epsilon = Vector3f::epsilon) const;
    // Full determinant, evaluated in double precision.
    double GetDeterminant() const;

    // this = this * other.
    Matrix4x4f& operator*=(const Matrix4x4f& other);
    Matrix4x4f& Transpose();
    // General inverse in place; on failure all elements become 0 and the result is false.
    bool Invert_Full();
    // General inverse of in into out (they may be the same); all zeros and false when a
    // pivot is exactly zero.
    static bool Invert_Full(const Matrix4x4f& in, Matrix4x4f& out);
    // Inverse of an affine matrix (they may be the same); all zeros and false when the
    // square of the 3x3 determinant is below 1e-25.
    static bool Invert_General3D(const Matrix4x4f& in, Matrix4x4f& out);

    // Columns x, y, z, zero position, bottom row (0, 0, 0, 1).
    Matrix4x4f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    // Rows 0..2 are x, y, z; zero position, bottom row (0, 0, 0, 1).
    Matrix4x4f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    // Columns x, y, z, pos; bottom row (0, 0, 0, 1).
    Matrix4x4f& SetPositionAndOrthoNormalBasis(const Vector3f& pos, const Vector3f& x, const Vector3f& y,
                                               const Vector3f& z);
    Matrix4x4f& SetScale(const Vector3f& scale);
    // this = this * diag(scale, 1).
    Matrix4x4f& Scale(const Vector3f& scale);
    Matrix4x4f& SetTranslate(const Vector3f& translation);
    // this = this * translation matrix of t.
    Matrix4x4f& Translate(const Vector3f& translation);
    Matrix4x4f& SetTR(const Vector3f& pos, const Quaternionf& q);
    Matrix4x4f& SetTRS(const Vector3f& pos, const Quaternionf& q, const Vector3f& scale);
    // Inverse of SetTR (pos, q) for a unit q.
    Matrix4x4f& SetTRInverse(const Vector3f& pos, const Quaternionf& q);
    Matrix4x4f& SetFromToRotation(const Vector3f& from, const Vector3f& to);

    // Symmetric perspective projection; fovY in degrees.
    Matrix4x4f& SetPerspective(float fovY, float aspect, float zNear, float zFar);
    // Symmetric perspective projection from the cotangent of half the vertical field of view.
    Matrix4x4f& SetPerspectiveCotan(float cotanHalfFovY, float zNear, float zFar);
    // Off-centre perspective projection (note: top before bottom).
    Matrix4x4f& SetPerspective(float left, float right, float top, float bottom, float zNear, float zFar);
    // Off-centre perspective projection.
    Matrix4x4f& SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);

    static const char* GetTypeString() { return "Matrix4x4f"; }

    static const Matrix4x4f identity;
};

inline constexpr Matrix4x4f Matrix4x4f::identity{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                                 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

// res = lhs * rhs. res may alias either operand. Uses the four-wide single-precision
// kernel when the processor has SSE, otherwise the double-precision loop.
void MultiplyMatrices4x4(const Matrix4x4f* lhs, const Matrix4x4f* rhs, Matrix4x4f* res);
// Affine product from rows 0..2 of both operands; res bottom row (0, 0, 0, 1).
void MultiplyMatrices3x4(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& res);
// res[i] = (base * a[i]) * b[i].
void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                    Matrix4x4f* res, size_t count);
void CopyMatrix4x4(const float* src, float* dst);
// dst may be src.
void TransposeMatrix4x4(const float* src, float* dst);
bool MatricesEqualWithin(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon);

enum MatrixScaleType
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2
};
// Callers pass epsilon = Vector3f::epsilon.
int ComputeMatrixScaleType(const Matrix4x4f& m, float epsilon);

// out[i] = upper-left 3x3 of m * in[i]. in and out may be the same array.
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count);
// Strided form; strides are in bytes.
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out,
                        size_t outStride, size_t count);
// out[i] = rows 0..2 of m * (in[i], 1). in and out may be the same array.
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count);
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out,
                        size_t outStride, size_t count);

// The two 4x4 product kernels and the switch between them. The switch is set once at
// start-up from the processor's SSE feature bit; tests may flip it.
namespace MatrixMultiply
{
void MultiplySSE(const float* lhs, const float* rhs, float* res);
void MultiplyScalar(const float* lhs, const float* rhs, float* res);
bool UsesSSE();
void SetUsesSSE(bool useSSE);
} // namespace MatrixMultiply
