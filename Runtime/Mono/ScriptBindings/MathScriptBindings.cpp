// Internal calls of the math structures the managed side does not compute itself (Vector3,
// Quaternion, Matrix4x4, Bounds, Mathf), HTML colour parsing and layer names. Structure
// arguments come by pointer, structure results go back by value.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Math/HalfFloat.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/PerlinNoise.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Ray.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Objects/GameManagers/TagManager.h"
#include "Runtime/Mono/ScriptBindings/MonoScriptBindings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// Serves managed calls on vectors, quaternions, matrices, bounds, numbers, colours and layers.
// Most functions are thin adapters: they dereference the structure pointers, call one math routine
// and turn a bool into a ManagedBool of 1 or 0. A few helpers in front of them hold the shared
// rules for blend factors, very short axes and quaternion length. Nothing is stored between calls;
// the layer functions read the TagManager and cope with its absence. Three name lists become three
// tables, which the adder files under separate core tables.
float Clamp01(float t)
{
    // The lower bound is applied first, then the upper: -0.25 gives 0 and 1.5 gives 1. A NaN comes
    // out as NaN, because both comparisons are false and each call then returns its first
    // argument.
    return std::min(std::max(t, 0.0f), 1.0f);
}

// The axis-angle quaternion; an axis shorter than 0.000001 gives the identity.
Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle)
{
    // The squares are summed in double because a float would overflow or vanish for extreme axes:
    // a component of 1e30 squares to 1e60, far beyond the float range, yet its length fits a float
    // again.
    const float length = static_cast<float>(
        std::sqrt(double(axis.x) * axis.x + double(axis.y) * axis.y + double(axis.z) * axis.z));
    // A NaN length fails this comparison as well and so ends in the identity.
    if (length > 0.000001f)
    {
        // Dividing by the length here normalises the axis and scales it by the half-angle sine in
        // one step. For axis (0, 2, 0) and an angle of pi, s is 0.5 and the result is (0, 1, 0,
        // about 0).
        const float s = std::sin(angle * 0.5f) / length;
        return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
    }
    return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

// The quaternion divided by its length; the identity when the length is below 0.00001.
Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // The test comes before the division, so a zero quaternion never becomes a divisor.
    if (length < 0.00001f)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

// The component-wise blend along the shorter arc, normalised (no guard for a zero result).
Quaternionf LerpQuaternion(const Quaternionf& a, Quaternionf b, float t)
{
    // A quaternion and its negative stand for the same rotation. A negative dot product means b
    // lies on the far side, so it is negated to keep the blend from going the long way round. b is
    // a by-value copy, so the caller's quaternion stays as it was.
    if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f)
        b = Quaternionf(-b.x, -b.y, -b.z, -b.w);
    const Quaternionf r(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z),
                        a.w + t * (b.w - a.w));
    // A straight blend cuts inside the unit sphere and has to be stretched back. Halfway from (0,
    // 0, 0, 1) to (1, 0, 0, 0) is (0.5, 0, 0, 0.5) with length 0.7071, which becomes (0.7071, 0,
    // 0, 0.7071).
    const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    return Quaternionf(r.x / length, r.y / length, r.z / length, r.w / length);
}

// Vector3
Vector3f Vector3_Slerp(const Vector3f* a, const Vector3f* b, float t)
{
    // Clamping pins the ends: a t of 1.5 is treated as 1. Vector3_SlerpUnclamped passes t on as
    // given.
    return Slerp(*a, *b, Clamp01(t));
}
Vector3f Vector3_SlerpUnclamped(const Vector3f* a, const Vector3f* b, float t)
{
    return Slerp(*a, *b, t);
}
void Vector3_OrthoNormalize2(Vector3f* a, Vector3f* b)
{
    // The caller's vectors are both input and output, so their old values are lost.
    OrthoNormalize(a, b);
}
void Vector3_OrthoNormalize3(Vector3f* a, Vector3f* b, Vector3f* c)
{
    OrthoNormalize(a, b, c);
}
Vector3f Vector3_RotateTowards(const Vector3f* current, const Vector3f* target, float maxRadians,
                               float maxMagnitude)
{
    return RotateTowards(*current, *target, maxRadians, maxMagnitude);
}

// Quaternion
Quaternionf Quaternion_AngleAxis(float degrees, const Vector3f* axis)
{
    // Converts degrees to the radians the helper expects: 90 * 2 * 3.1415927 / 360 is about
    // 1.5708.
    return AxisAngleToQuaternion(*axis, degrees * 2.0f * 3.1415927f / 360.0f);
}
Quaternionf Quaternion_AxisAngle(const Vector3f* axis, float radians)
{
    return AxisAngleToQuaternion(*axis, radians);
}
Quaternionf Quaternion_FromToRotation(const Vector3f* from, const Vector3f* to)
{
    return FromToQuaternion(*from, *to);
}
Quaternionf Quaternion_LookRotation(const Vector3f* forward, const Vector3f* up)
{
    Quaternionf result(0.0f, 0.0f, 0.0f, 1.0f);
    // Both directions are tried first. Only when this call refuses them does the code below go on
    // with forward alone and ignore up.
    if (LookRotationToQuaternion(*forward, *up, &result))
        return result;
    const float length = Magnitude(*forward);
    // The length guards the division two lines down, which makes forward a unit vector before the
    // rotation from +z onto it is built.
    if (length > 0.00001f)
    {
        Matrix3x3f rotation;
        rotation.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), *forward / length);
        MatrixToQuaternion(rotation, result);
        return result;
    }
    // A forward vector too short to give a direction is logged, not raised, so the script carries
    // on with the identity. It is built afresh, so nothing the refused call may have left in
    // result can leak out.
    ZELVA_LOG_AT_LINE("Look rotation viewing vector is zero", 0, kLogModeLog, 0);
    return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}
Quaternionf Quaternion_Slerp(const Quaternionf* a, const Quaternionf* b, float t)
{
    return Slerp(*a, *b, Clamp01(t));
}
Quaternionf Quaternion_SlerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t)
{
    return Slerp(*a, *b, t);
}
Quaternionf Quaternion_Lerp(const Quaternionf* a, const Quaternionf* b, float t)
{
    return LerpQuaternion(*a, *b, Clamp01(t));
}
Quaternionf Quaternion_LerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t)
{
    // The factor is not clamped, so a t of 2 runs past b by the full difference before
    // LerpQuaternion normalises.
    return LerpQuaternion(*a, *b, t);
}
// The conjugate, not divided by the squared length.
Quaternionf Quaternion_Inverse(const Quaternionf* q)
{
    // This equals the true inverse for a quaternion of length 1, which the caller has to provide;
    // no normalising is done here, unlike in the Euler and axis-angle conversions.
    return Quaternionf(-q->x, -q->y, -q->z, q->w);
}
Vector3f Quaternion_ToEulerRad(const Quaternionf* q)
{
    // Normalising first lets scripts pass unscaled quaternions, and a zero quaternion is converted
    // as the identity.
    return QuaternionToEuler(NormalizedOrIdentity(*q));
}
Quaternionf Quaternion_FromEulerRad(const Vector3f* euler)
{
    return EulerToQuaternion(*euler);
}
void Quaternion_ToAxisAngleRad(const Quaternionf* q, Vector3f* axis, float* angle)
{
    // The formulas below hold for a unit quaternion, where w is the cosine of half the angle.
    const Quaternionf n = NormalizedOrIdentity(*q);
    *angle = 2.0f * std::acos(n.w);
    // Near angle 0, w is near 1 and the divisor below is near 0, so a fixed x axis is given
    // instead. Otherwise the vector part is scaled back to length 1: for (0.7071, 0, 0, 0.7071)
    // the angle is 1.5708, the divisor 0.7071 and the axis (1, 0, 0).
    if (std::fabs(*angle) <= 0.000001f)
        *axis = Vector3f(1.0f, 0.0f, 0.0f);
    else
        *axis = Vector3f(n.x, n.y, n.z) / std::sqrt(1.0f - n.w * n.w);
}

// Matrix4x4
Matrix4x4f Matrix4x4_Inverse(const Matrix4x4f* m)
{
    Matrix4x4f result;
    // The success flag is dropped here; a script that must know whether the inversion worked calls
    // Matrix4x4_Invert, which returns it.
    Matrix4x4f::Invert_Full(*m, result);
    return result;
}
ManagedBool Matrix4x4_Invert(const Matrix4x4f* m, Matrix4x4f* result)
{
    return Matrix4x4f::Invert_Full(*m, *result) ? 1 : 0;
}
Matrix4x4f Matrix4x4_Transpose(const Matrix4x4f* m)
{
    // Transpose works in place, so it is run on a copy and the caller's matrix is left unchanged.
    Matrix4x4f result = *m;
    result.Transpose();
    return result;
}
ManagedBool Matrix4x4_get_isIdentity(Matrix4x4f* self)
{
    return self->IsIdentity(0.00001f) ? 1 : 0;
}
Matrix4x4f Matrix4x4_TRS(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale)
{
    Matrix4x4f result;
    result.SetTRS(*position, *rotation, *scale);
    return result;
}
Matrix4x4f Matrix4x4_Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Matrix4x4f result;
    result.SetOrtho(left, right, bottom, top, zNear, zFar);
    return result;
}
Matrix4x4f Matrix4x4_Perspective(float fov, float aspect, float zNear, float zFar)
{
    Matrix4x4f result;
    result.SetPerspective(fov, aspect, zNear, zFar);
    return result;
}

// Bounds (centre and extents, both ends of every range included)
ManagedBool Bounds_Contains(const AABB* bounds, const Vector3f* point)
{
    return AABBContainsPoint(*bounds, *point) ? 1 : 0;
}
float Bounds_SqrDistance(const AABB* bounds, const Vector3f* point)
{
    return CalculateSqrDistance(*point, *bounds);
}
ManagedBool Bounds_IntersectRay(const Ray* ray, const AABB* bounds, float* distance)
{
    return IntersectRayAABB(*ray, *bounds, *distance) ? 1 : 0;
}
Vector3f Bounds_GetClosestPoint(const Vector3f* point, const AABB* bounds)
{
    Vector3f closest;
    // Needed only because CalculateClosestPoint has a second output; the value is discarded.
    // Bounds_SqrDistance is the call that returns a distance.
    float sqrDistance = 0.0f;
    CalculateClosestPoint(*point, *bounds, closest, sqrDistance);
    return closest;
}

// Mathf (unsigned arithmetic: values above 2^31 give 0)
uint32_t NextPowerOfTwo(uint32_t v)
{
    // Subtracting first keeps exact powers unchanged: 8 becomes 7, fills to 7 and returns to 8. An
    // input of 0 wraps to all ones, and the final addition wraps it back to 0.
    v -= 1;
    // The shifts copy the highest set bit into every lower position, leaving all ones, so that
    // adding 1 carries into the next power. For 5, v is 4 (binary 100), becomes 101 and then 111,
    // and the result is 8.
    v |= v >> 16;
    v |= v >> 8;
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    return v + 1;
}
int32_t Mathf_NextPowerOfTwo(int32_t value)
{
    // A negative value turns into a large unsigned one: -5 becomes 4294967291, which is above 2^31
    // and gives 0.
    return static_cast<int32_t>(NextPowerOfTwo(static_cast<uint32_t>(value)));
}
int32_t Mathf_ClosestPowerOfTwo(int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    const uint32_t n = NextPowerOfTwo(v);
    // Compares the distances to the powers below and above. For 5, n is 8 and 1 < 3 picks 4; for 6
    // both distances are 2, and the strict comparison sends the tie up to 8. An exact power has
    // distance 0 to n and stays.
    return static_cast<int32_t>(v - n / 2 < n - v ? n / 2 : n);
}
ManagedBool Mathf_IsPowerOfTwo(int32_t value)
{
    // Subtracting 1 and masking clears the lowest set bit, so nothing remains when there was only
    // one: 8 & 7 is 0, while 6 & 5 is 4. Zero also counts as a power of two here.
    return (value & (value - 1)) == 0 ? 1 : 0;
}
float Mathf_GammaToLinearSpace(float value)
{
    return GammaToLinearSpace(value);
}
float Mathf_LinearToGammaSpace(float value)
{
    return LinearToGammaSpace(value);
}
float Mathf_PerlinNoise(float x, float y)
{
    // Shifts and scales the noise so that -0.69 maps to 0 and 0.793 to 1; raw noise of 0 gives
    // about 0.465. There is no clamp, so noise beyond those ends would leave the 0 to 1 range.
    return static_cast<float>((double(PerlinNoise2D(x, y)) + double(0.69f)) / double(1.483f));
}
uint16_t Mathf_FloatToHalf(float value)
{
    return FloatToHalfConverter::Convert(value);
}
float Mathf_HalfToFloat(uint16_t half)
{
    // The index covers 0 to 65535, so the table must hold an entry for each 16-bit pattern.
    return GetHalfToFloatTable()[half];
}

// The parser's colour is stored in every case, opaque white when the text is refused.
ManagedBool ColorUtility_DoTryParseHtmlColor(MonoString* text, ColorRGBA32* color)
{
    ColorRGBA32 parsed;
    const bool result = ParseHtmlColor(ICallString{text}.AsUTF8(), parsed);
    // A null colour pointer is allowed; the caller then learns only whether the text parsed.
    if (color != nullptr)
        *color = parsed;
    return result ? 1 : 0;
}

MonoString* LayerMask_LayerToName(int32_t layer)
{
    // With a TagManager present, the index goes to it unchecked by this function.
    if (const TagManager* tags = GetTagManager())
        return scripting_string_new(tags->LayerToString(static_cast<uint32_t>(layer)));
    // Without a TagManager the range is still checked. The cast lets one comparison catch
    // negatives too: -1 becomes 4294967295.
    if (static_cast<uint32_t>(layer) >= TagManager::kLayerCount)
        ErrorString("Layer index out of bounds");
    return scripting_string_new("");
}
int32_t LayerMask_NameToLayer(MonoString* name)
{
    const TagManager* tags = GetTagManager();
    // Without a TagManager every name gives -1, which is no valid layer index.
    return tags != nullptr ? tags->StringToLayer(ICallString{name}.AsUTF8()) : -1;
}

// Functions are bound by name, so a string must match the managed declaration exactly and the
// native parameters must match its signature; the compiler does not compare the two sides.
#define MATH_BINDINGS(X)                                                                                     \
    X("ZelvaEngine.Vector3::INTERNAL_CALL_Slerp", Vector3_Slerp)                                             \
    X("ZelvaEngine.Vector3::INTERNAL_CALL_SlerpUnclamped", Vector3_SlerpUnclamped)                           \
    X("ZelvaEngine.Vector3::INTERNAL_CALL_Internal_OrthoNormalize2", Vector3_OrthoNormalize2)                \
    X("ZelvaEngine.Vector3::INTERNAL_CALL_Internal_OrthoNormalize3", Vector3_OrthoNormalize3)                \
    X("ZelvaEngine.Vector3::INTERNAL_CALL_RotateTowards", Vector3_RotateTowards)                             \
    X("ZelvaEngine.Quaternion::INTERNAL_CALL_AngleAxis", Quaternion_AngleAxis)                               \
    X("ZelvaEngine.Quaternion::INTERNAL_CALL_FromToRotation", Quaternion_FromToRotation)                     \
    X("ZelvaEngine.Quaternion::INTERNAL_CALL_LookRotation", Quaternion_LookRotation)                         \
    X("ZelvaEngine.Quaternion::INTERNAL_CALL_Slerp", Quaternion_Slerp)                                       \
    X("ZelvaEngine.Quaternion::INTERNAL_CALL_SlerpUnclamped", Quaternion_SlerpUnclamped)                     \
    X("ZelvaEngine.Quaternion::INTERNAL_CALL_Lerp", Quaternion_Lerp)                                         \
    X("ZelvaEngine.Quaternion::INTERNAL_CALL_LerpUnclamped", Quaternion_LerpUnclamped)                       \
    X("ZelvaEngine.Quaternion::INTERNAL_CALL_Inverse", Quaternion_Inverse)                                   \
    X("ZelvaEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad", Quaternion_ToEulerRad)                    \
    X("ZelvaEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad", Quaternion_FromEulerRad)                \
    X("ZelvaEngine.Quaternion::INTERNAL_CALL_Internal_ToAxisAngleRad", Quaternion_ToAxisAngleRad)            \
    X("ZelvaEngine.Quaternion::INTERNAL_CALL_AxisAngle", Quaternion_AxisAngle)                               \
    X("ZelvaEngine.Matrix4x4::INTERNAL_CALL_Inverse", Matrix4x4_Inverse)                                     \
    X("ZelvaEngine.Matrix4x4::INTERNAL_CALL_Transpose", Matrix4x4_Transpose)                                 \
    X("ZelvaEngine.Matrix4x4::INTERNAL_CALL_Invert", Matrix4x4_Invert)                                       \
    X("ZelvaEngine.Matrix4x4::get_isIdentity", Matrix4x4_get_isIdentity)                                     \
    X("ZelvaEngine.Matrix4x4::INTERNAL_CALL_TRS", Matrix4x4_TRS)                                             \
    X("ZelvaEngine.Matrix4x4::Ortho", Matrix4x4_Ortho)                                                       \
    X("ZelvaEngine.Matrix4x4::Perspective", Matrix4x4_Perspective)                                           \
    X("ZelvaEngine.Bounds::INTERNAL_CALL_Internal_Contains", Bounds_Contains)                                \
    X("ZelvaEngine.Bounds::INTERNAL_CALL_Internal_SqrDistance", Bounds_SqrDistance)                          \
    X("ZelvaEngine.Bounds::INTERNAL_CALL_Internal_IntersectRay", Bounds_IntersectRay)                        \
    X("ZelvaEngine.Bounds::INTERNAL_CALL_Internal_GetClosestPoint", Bounds_GetClosestPoint)                  \
    X("ZelvaEngine.Mathf::ClosestPowerOfTwo", Mathf_ClosestPowerOfTwo)                                       \
    X("ZelvaEngine.Mathf::GammaToLinearSpace", Mathf_GammaToLinearSpace)                                     \
    X("ZelvaEngine.Mathf::LinearToGammaSpace", Mathf_LinearToGammaSpace)                                     \
    X("ZelvaEngine.Mathf::IsPowerOfTwo", Mathf_IsPowerOfTwo)                                                 \
    X("ZelvaEngine.Mathf::NextPowerOfTwo", Mathf_NextPowerOfTwo)                                             \
    X("ZelvaEngine.Mathf::PerlinNoise", Mathf_PerlinNoise)                                                   \
    X("ZelvaEngine.Mathf::FloatToHalf", Mathf_FloatToHalf)                                                   \
    X("ZelvaEngine.Mathf::HalfToFloat", Mathf_HalfToFloat)

#define COLOR_UTILITY_BINDINGS(X)                                                                            \
    X("ZelvaEngine.ColorUtility::DoTryParseHtmlColor", ColorUtility_DoTryParseHtmlColor)

#define LAYER_MASK_BINDINGS(X)                                                                               \
    X("ZelvaEngine.LayerMask::LayerToName", LayerMask_LayerToName)                                           \
    X("ZelvaEngine.LayerMask::NameToLayer", LayerMask_NameToLayer)

// Three separate tables are needed because the adder below files each under a different core
// table.
ZELVA_DEFINE_BINDING_TABLE(kMathBindings, MATH_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kColorUtilityBindings, COLOR_UTILITY_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kLayerMaskBindings, LAYER_MASK_BINDINGS)
} // namespace

ZELVA_DEFINE_BINDING_TABLE_GETTER(GetMathBindingTable, kMathBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetColorUtilityBindingTable, kColorUtilityBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetLayerMaskBindingTable, kLayerMaskBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddMathBindingTables, {kCoreTableLayerMask, 0, &GetLayerMaskBindingTable},
                                 {kCoreTableMath, 0, &GetMathBindingTable},
                                 {kCoreTableColorUtility, 0, &GetColorUtilityBindingTable})
