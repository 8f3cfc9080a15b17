/*
 * Converts rotations between quaternions, Euler angles and matrices, and builds them from
 * directions or by interpolation. The matrix is the common middle step: QuaternionToEuler,
 * LookRotationToQuaternion and FromToQuaternion each form a 3x3 matrix first and read their result
 * from it. The Euler functions must agree on one rotation order, and both QuaternionToMatrix forms
 * share QuaternionToRows.
 */
#include "Runtime/Foundation/Math/Quaternion.h"

#include <algorithm>

#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"

Quaternionf EulerToQuaternion(const Vector3f& euler)
{
    // A quaternion holds the sine and cosine of half the angle: a turn of pi about Y gives (0, 1,
    // 0, 0).
    float hx = euler.x * 0.5f, hy = euler.y * 0.5f, hz = euler.z * 0.5f;
    Quaternionf qX(std::sin(hx), 0.0f, 0.0f, std::cos(hx));
    Quaternionf qY(0.0f, std::sin(hy), 0.0f, std::cos(hy));
    Quaternionf qZ(0.0f, 0.0f, std::sin(hz), std::cos(hz));
    // R = Ry * Rx * Rz: Z is applied first.
    Quaternionf yx = qY * qX;
    return yx * qZ;
}

// Brings an angle into [-0.0001, 2*pi - 0.0001].
static float MakePositive(float angle)
{
    // The small negative margin keeps rounding noise such as -0.00005 from jumping to almost 2*pi.
    // One shift is enough because the callers pass asin and atan2 results, which lie within [-pi,
    // pi].
    const float kNegativeFlip = -0.0001f;
    const float kPositiveFlip = 6.2830853f; // 2*pi - 0.0001 in single precision
    if (angle < kNegativeFlip)
        return angle + kTwoPI;
    if (angle > kPositiveFlip)
        return angle - kTwoPI;
    return angle;
}

bool MatrixToEuler(const Matrix3x3f& m, Vector3f& euler)
{
    const float m12 = m.Get(1, 2);
    // In this rotation order m12 = -sin x, and both arguments of each atan2 below carry the factor
    // cos x, which cancels. Close to +-pi/2 that factor vanishes and y and z can no longer be
    // separated, hence the limit.
    if (m12 < 0.999f && m12 > -0.999f)
    {
        euler.x = std::asin(-m12);
        euler.y = std::atan2(m.Get(0, 2), m.Get(2, 2));
        euler.z = std::atan2(m.Get(1, 0), m.Get(1, 1));
        euler.x = MakePositive(euler.x);
        euler.y = MakePositive(euler.y);
        euler.z = MakePositive(euler.z);
        return true;
    }
    if (m12 <= -0.999f)
    {
        // Looking straight down: only y - z is determined.
        euler.x = kHalfPI;
        euler.y = MakePositive(std::atan2(m.Get(0, 1), m.Get(0, 0)));
        euler.z = 0.0f;
        return false;
    }
    // Looking straight up (x = -pi/2, made positive).
    euler.x = 4.712389f;
    // Here m01 = -sin(y + z) and m00 = cos(y + z), so only the sum is known; y takes all of it.
    euler.y = MakePositive(std::atan2(-m.Get(0, 1), m.Get(0, 0)));
    euler.z = 0.0f;
    return false;
}

Vector3f QuaternionToEuler(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix(q, m);
    Vector3f euler;
    // The result can be ignored, since the angles are set on every path.
    MatrixToEuler(m, euler);
    return euler;
}

Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    float d = Dot(a, b);
    Quaternionf target = b;
    if (d < 0.0f)
    {
        // The other hemisphere gives the shorter arc.
        d = -d;
        target = -b;
    }
    // The limit keeps sin(angle) well away from zero for the division. With d = 0 and t = 0.5 both
    // weights are 0.7071 and invSin is 1.
    if (d < 0.95f)
    {
        float angle = std::acos(d);
        float sinA = std::sin((1.0f - t) * angle);
        float sinB = std::sin(t * angle);
        float invSin = 1.0f / std::sin(angle);
        return (a * sinA + target * sinB) * invSin;
    }
    // Nearly parallel: normalised linear blend.
    Quaternionf r = a + (target - a) * t;
    return r / Sqrt(Dot(r, r));
}

float AngularDistance(const Quaternionf& a, const Quaternionf& b)
{
    // q and -q are the same rotation, hence the absolute value; rounding can push the product
    // above 1, where acos gives NaN. The dot product is the cosine of half the angle, so it is
    // doubled afterwards.
    float d = std::min(Abs(Dot(a, b)), 1.0f);
    return 2.0f * std::acos(d);
}

bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f* m)
{
    float viewLength = Magnitude(view);
    if (viewLength < Vector3f::epsilon)
    {
        m->SetIdentity();
        return false;
    }
    Vector3f z = view / viewLength;

    Vector3f x = Cross(up, z);
    float xLength = Magnitude(x);
    // Happens when up is parallel to view or has almost no length.
    if (xLength < Vector3f::epsilon)
    {
        m->SetIdentity();
        return false;
    }
    x /= xLength;

    Vector3f y = Cross(z, x);
    // The cross product of two perpendicular unit vectors has length 1. Unlike the failures above,
    // this one leaves *m unwritten.
    if (Abs(Dot(y, y) - 1.0f) > 0.000001f)
        return false;

    m->SetBasis(x, y, z);
    return true;
}

bool LookRotationToQuaternion(const Vector3f& view, const Vector3f& up, Quaternionf* q)
{
    Matrix3x3f m;
    if (!LookRotationToMatrix(view, up, &m))
        return false;
    MatrixToQuaternion(m, *q);
    return true;
}

Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to)
{
    float fromLength = Magnitude(from);
    float toLength = Magnitude(to);
    if (fromLength < Vector3f::epsilon || toLength < Vector3f::epsilon)
        return Quaternionf::identity();

    Matrix3x3f m;
    m.SetFromToRotation(from / fromLength, to / toLength);
    Quaternionf q;
    MatrixToQuaternion(m, q);
    return q;
}

// The nine elements of the rotation matrix of q, row by row.
static void QuaternionToRows(const Quaternionf& q, float out[9])
{
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;

    // For q = (0, 0, 0.7071, 0.7071), zz and wz are both about 1, giving the rows (0, -1, 0), (1,
    // 0, 0), (0, 0, 1): a quarter turn about Z.
    out[0] = 1.0f - (yy + zz);
    out[1] = xy - wz;
    out[2] = xz + wy;
    out[3] = xy + wz;
    out[4] = 1.0f - (xx + zz);
    out[5] = yz - wx;
    out[6] = xz - wy;
    out[7] = yz + wx;
    out[8] = 1.0f - (xx + yy);
}

void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& m)
{
    float e[9];
    QuaternionToRows(q, e);
    for (int r = 0; r < 3; r++)
    {
        for (int c = 0; c < 3; c++)
            m.Get(r, c) = e[r * 3 + c];
    }
}

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m)
{
    float e[9];
    QuaternionToRows(q, e);
    for (int r = 0; r < 3; r++)
    {
        for (int c = 0; c < 3; c++)
            m.Get(r, c) = e[r * 3 + c];
        m.Get(r, 3) = 0.0f;
        m.Get(3, r) = 0.0f;
    }
    m.Get(3, 3) = 1.0f;
}

void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q)
{
    float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    // For a rotation matrix trace + 1 = 4w^2, so s is 2w, and each difference below is 4w times
    // one component. A positive trace keeps s above 1, so the division is well conditioned.
    if (trace > 0.0f)
    {
        float s = Sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        s = 0.5f / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * s;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * s;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * s;
    }
    else
    {
        // Build from the largest diagonal element for accuracy.
        static const int kNext[3] = {1, 2, 0};
        int i = 0;
        if (m.Get(1, 1) > m.Get(0, 0))
            i = 1;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        // j and k follow i in cyclic order, which gives the difference for w its right sign. A
        // half turn about Y has the diagonal (-1, 1, -1): i = 1, s = 2, so y = 1 and w = 0.
        int j = kNext[i];
        int k = kNext[j];

        float s = Sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = s * 0.5f;
        s = 0.5f / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    // Removes the length error left by rounding or by a matrix that is not quite orthonormal.
    q = q / Magnitude(q);
}

void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& q)
{
    MatrixToQuaternion(Matrix3x3f(m), q);
}
