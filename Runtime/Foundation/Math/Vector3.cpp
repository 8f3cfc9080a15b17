/*
 * Implements the vector operations that need branches for degenerate input: perpendiculars,
 * orthonormal bases, stepping, rotation and normalisation. Lengths around Vector3f::epsilon or
 * below count as having no direction, and each function then picks a substitute instead of
 * dividing. RotateTowards and Slerp share one scheme: split the vectors into direction and length,
 * turn the direction about an axis with a matrix, and scale by a separately computed length.
 * Nearly parallel inputs take a straight-line path, and nearly opposite ones get their axis from
 * AnyPerpendicular.
 */
#include "Runtime/Foundation/Math/Vector3.h"

#include <algorithm>

#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Runtime/Foundation/Math/Vector2.h"

Vector3f AnyPerpendicular(const Vector3f& n)
{
    // Picks the plane in which a unit n has at least about half its squared length, so the divisor
    // stays well away from zero. For (0, 0, 1) the result is (0, -1, 0).
    if (Abs(n.z) > 0.70710677f)
    {
        // Perpendicular in the y-z plane.
        float k = 1.0f / Sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    // Perpendicular in the x-y plane.
    float k = 1.0f / Sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

Vector2f CalculatePerpendicularXY(const Vector3f& a, const Vector3f& b, float length)
{
    const float x = a.y * b.z - b.y * a.z;
    const float y = b.x * a.z - a.x * b.z;
    const float d = x * x + y * y;
    // Only an exact zero is caught here; any other d is scaled up to the full length, however
    // small it is.
    if (d == 0.0f)
        return Vector2f(0.0f, 0.0f);
    const float k = 1.0f / Sqrt(d);
    return Vector2f(x * k * length, y * k * length);
}

void OrthoNormalize(Vector3f* a, Vector3f* b)
{
    float mag = Magnitude(*a);
    if (mag > Vector3f::epsilon)
        *a /= mag;
    else
        *a = Vector3f(1.0f, 0.0f, 0.0f);

    // a is unit length by now, so dot0 * a is exactly b's part along a. With a = (2, 0, 0) and b =
    // (1, 1, 0), b ends as (0, 1, 0). A b parallel to a leaves almost nothing and gets the
    // fall-back.
    float dot0 = Dot(*a, *b);
    *b -= *a * dot0;
    mag = Magnitude(*b);
    if (mag >= Vector3f::epsilon)
        *b /= mag;
    else
        *b = AnyPerpendicular(*a);
}

void OrthoNormalize(Vector3f* a, Vector3f* b, Vector3f* c)
{
    float mag = Magnitude(*a);
    if (mag > Vector3f::epsilon)
        *a /= mag;
    else
        *a = Vector3f(1.0f, 0.0f, 0.0f);

    float dot0 = Dot(*a, *b);
    *b -= *a * dot0;
    mag = Magnitude(*b);
    if (mag > Vector3f::epsilon)
        *b /= mag;
    else
        *b = AnyPerpendicular(*a);

    // Both dots are taken before c changes. What remains keeps c's own side of the a-b plane, so a
    // left-handed set stays left-handed; only the fall-back forces Cross(a, b).
    float dotA = Dot(*a, *c);
    float dotB = Dot(*b, *c);
    *c = *c - *a * dotA - *b * dotB;
    mag = Magnitude(*c);
    if (mag > Vector3f::epsilon)
        *c /= mag;
    else
        *c = Cross(*a, *b);
}

void OrthoNormalize(Matrix3x3f& m)
{
    Vector3f x = m.GetColumn(0);
    Vector3f y = m.GetColumn(1);
    Vector3f z = m.GetColumn(2);
    // Column order is priority: the first keeps its direction, the second is adjusted to it, the
    // third to both.
    OrthoNormalize(&x, &y, &z);
    m.SetBasis(x, y, z);
}

Vector3f StepTowards(const Vector3f& current, const Vector3f& target, float maxDistance)
{
    Vector3f delta = target - current;
    float sqrDistance = SqrMagnitude(delta);
    // Comparing squares spares the root when the target is in reach, and the target is then
    // returned exactly, so repeated steps do arrive.
    if (sqrDistance > maxDistance * maxDistance)
    {
        float distance = Sqrt(sqrDistance);
        if (distance > Vector3f::epsilon)
            return current + delta / distance * maxDistance;
        return current;
    }
    return target;
}

// Length moved from lc towards lt by at most maxMagnitude.
static float StepLength(float lc, float lt, float maxMagnitude)
{
    float delta = lt - lc;
    // The min stops at lt instead of passing it: from 5 towards 2 by 1 gives 4, by 10 gives 2.
    if (delta > 0.0f)
        return lc + std::min(delta, maxMagnitude);
    return lc - std::min(lc - lt, maxMagnitude);
}

Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadians, float maxMagnitude)
{
    float lc = Magnitude(current);
    float lt = Magnitude(target);
    // Without a direction there is nothing to rotate. The negated tests also catch NaN lengths.
    if (!(lc > Vector3f::epsilon) || !(lt > Vector3f::epsilon))
        return StepTowards(current, target, maxMagnitude);

    Vector3f cn = current / lc;
    Vector3f tn = target / lt;
    float d = Dot(cn, tn);
    // Nearly parallel directions have a cross product too short to give a reliable axis.
    if (d > 0.99999)
        return StepTowards(current, target, maxMagnitude);

    Vector3f axis;
    float angle;
    if (d < -0.99999)
    {
        // Opposite directions define no single plane of rotation, so any perpendicular axis
        // serves.
        axis = AnyPerpendicular(cn);
        angle = maxRadians;
    }
    else
    {
        axis = Normalize(Cross(cn, tn));
        // d lies within +-0.99999 here, so acos is defined. For vectors 90 degrees apart, a limit
        // of 0.5 turns by 0.5 and a limit of 2 by only 1.5708.
        angle = std::min(maxRadians, std::acos(d));
    }

    Matrix3x3f rotation;
    rotation.SetAxisAngle(axis, angle);
    Vector3f direction = rotation.MultiplyVector3(cn);
    return direction * StepLength(lc, lt, maxMagnitude);
}

Vector3f Slerp(const Vector3f& a, const Vector3f& b, float t)
{
    float la = Magnitude(a);
    float lb = Magnitude(b);
    if (la < Vector3f::epsilon || lb < Vector3f::epsilon)
        return a * (1.0f - t) + b * t;

    // Lengths 2 and 4 at t = 0.25 give 2.5, whatever the angle between the vectors.
    float length = lb * t + la * (1.0f - t);
    float d = Dot(a, b) / (la * lb);
    if (d > 0.99999)
        return a * (1.0f - t) + b * t;

    Vector3f an = a / la;
    Vector3f axis;
    float angle;
    if (d < -0.99999)
    {
        axis = AnyPerpendicular(an);
        angle = t * kPI;
    }
    else
    {
        axis = Normalize(Cross(a, b));
        angle = std::acos(d) * t;
    }

    Matrix3x3f rotation;
    rotation.SetAxisAngle(axis, angle);
    return rotation.MultiplyVector3(an) * length;
}

Vector3f NormalizeByLargestComponent(const Vector3f& v, float& inverseLength)
{
    Vector3f c = v;
    for (int i = 0; i < 3; i++)
    {
        // Tiny components are flushed first, so a vector made only of them takes the zero-vector
        // return below.
        if (Abs(c[i]) <= Vector3f::epsilon)
            c[i] = 0.0f;
    }
    float ax = Abs(c.x), ay = Abs(c.y), az = Abs(c.z);

    // Ties go to x before y and to y before z.
    int largest = 0;
    if (ay > ax && ay >= az)
        largest = 1;
    else if (az > ax && az > ay)
        largest = 2;

    float magnitude = Abs(c[largest]);
    if (magnitude == 0.0f)
    {
        inverseLength = 0.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }

    int i1 = (largest + 1) % 3;
    int i2 = (largest + 2) % 3;
    // The two quotients in index order, so that the sum below is the same whichever
    // component is largest.
    int lo = std::min(i1, i2), hi = std::max(i1, i2);
    // Both quotients lie in [-1, 1], so the sum under the root stays between 1 and 3 even where
    // squaring the raw components would overflow. For (3, 0, 4): p = 0.75, q = 0, u = 0.8, result
    // (0.6, 0, 0.8), inverseLength 0.2.
    float p = c[lo] / magnitude;
    float q = c[hi] / magnitude;
    float u = 1.0f / Sqrt(1.0f + p * p + q * q);

    Vector3f result;
    result[lo] = u * p;
    result[hi] = u * q;
    // magnitude is absolute, so the sign of the largest component is restored here; the other two
    // kept theirs in p and q.
    result[largest] = c[largest] > 0.0f ? u : -u;
    inverseLength = u / magnitude;
    return result;
}
