// World-space queries and setters of Transform, and the cached local-to-world matrix.
// Positions and rotations walk the ancestor chain with quaternion arithmetic and keep
// nothing; only the full local-to-world matrix is cached, per transform, until the change
// notification or SetCacheDirty invalidates it.

#include "Runtime/Objects/Transform/Transform.h"

#include <cmath>

namespace
{
// Reciprocal that maps a (near) zero scale factor to 0 instead of dividing by it.
inline float SafeReciprocal(float s)
{
    // A factor of 0.5 gives 2 and a factor of 0 gives 0, so the inverse of a flattened transform
    // stays finite, but the coordinate along the flattened axis comes back as 0.
    return Abs(s) > Vector3f::epsilon ? 1.0f / s : 0.0f;
}

inline Vector3f SafeReciprocal(const Vector3f& s)
{
    return Vector3f(SafeReciprocal(s.x), SafeReciprocal(s.y), SafeReciprocal(s.z));
}

// Combines the type of one more transform of a chain into the accumulated type: scale
// kinds accumulate, the odd-negative bit toggles with each negative link.
inline uint8_t CombineChainType(uint8_t accumulated, uint8_t link)
{
    // Scale bits are only added here, so a uniform link combined with a non-uniform one leaves
    // both bits set until FinishWorldType drops the uniform one.
    const uint8_t scaleBits = (accumulated | link) & (kUniformScaleType | kNonUniformScaleType);
    // Two mirrored links cancel because the bits are XORed: one or three negative links leave the
    // bit set, two or four clear it.
    const uint8_t oddBit = (accumulated ^ link) & kOddNegativeScaleType;
    return static_cast<uint8_t>(scaleBits | oddBit);
}

// A non-uniform scale anywhere in the chain makes the uniform bit meaningless.
inline uint8_t FinishWorldType(uint8_t type)
{
    if (type & kNonUniformScaleType)
        type &= static_cast<uint8_t>(~kUniformScaleType);
    return type;
}

Matrix3x3f Multiply3x3(const Matrix3x3f& a, const Matrix3x3f& b)
{
    // Works on a copy, so neither operand changes and a caller may pass a temporary for either.
    Matrix3x3f r = a;
    r *= b;
    return r;
}

// Radians per degree and degrees per radian, in single precision.
constexpr float kDegToRad = 0.01745329238474369f;
constexpr float kRadToDeg = 57.2957763671875f;

// Snaps a value lying within 0.00001 of an integer to that integer.
float SnapToInteger(float x)
{
    // Snapping the magnitude treats both signs alike, and the sign is put back at the end:
    // -2.999995 has fraction 0.999995 and becomes -3, while -2.5 stays as it is.
    const float magnitude = std::fabs(x);
    // A float this large has no fractional part left, so there is nothing to snap. Infinities
    // leave here too.
    if (magnitude >= 16777216.0f)
        return x;
    if (magnitude < 1.1920928955078125e-07f)
        return 0.0f;
    const float whole = std::floor(magnitude);
    const float fraction = magnitude - whole;
    float snapped = magnitude;
    if (fraction < 0.00001f)
        snapped = whole;
    else if (fraction > 0.9999899864196777f)
        snapped = whole + 1.0f;
    return x < 0.0f ? -snapped : snapped;
}
} // namespace

// ---- Local matrix and world matrix cache ----

void Transform::GetLocalMatrix(Matrix4x4f& out) const
{
    // The scale is skipped when the stored type says there is none. The type must therefore be
    // recalculated whenever m_LocalScale changes, or a new scale would be ignored here.
    if (m_InternalTransformType != kNoScaleType)
        out.SetTRS(m_LocalPosition, m_LocalRotation, m_LocalScale);
    else
        out.SetTR(m_LocalPosition, m_LocalRotation);
}

// Collects the uncached part of the ancestor chain, then fills the caches from the top down and
// copies out this transform's matrix. Although const, it writes the cache fields of this transform
// and of each ancestor it collected, so later queries on those transforms are plain copies.
TransformType Transform::CalculateTransformMatrix(Matrix4x4f& out) const
{
    if (!m_IsWorldMatrixCached)
    {
        // This transform and the uncached ancestors above it, lowest first; one spare slot.
        const Transform* chain[kMaxCachedChain + 1];
        int count = 0;
        chain[count++] = this;
        const Transform* above = m_Father;
        // The walk can stop at the first cached ancestor, since its matrix already contains
        // everything above it.
        while (above != nullptr && !above->m_IsWorldMatrixCached && count < kMaxCachedChain)
        {
            chain[count++] = above;
            above = above->m_Father;
        }
        // A chain deeper than one pass: the father of the topmost collected transform gets
        // its matrix (and cache) from the deep-chain routine first.
        if (above != nullptr && !above->m_IsWorldMatrixCached)
            above->CalculateTransformMatrixDeep();

        Matrix4x4f local;
        // The topmost transform goes first because each step reads the cached matrix and type of
        // its father, which must be complete by then.
        for (int i = count - 1; i >= 0; --i)
        {
            const Transform* t = chain[i];
            const Transform* father = t->m_Father;
            t->GetLocalMatrix(local);
            uint8_t type = t->m_InternalTransformType;
            if (father != nullptr)
            {
                type = CombineChainType(father->m_CachedWorldType, type);
                // The father's matrix stands on the left: a point goes through the local matrix
                // first, then through the father's world matrix.
                MultiplyMatrices4x4(&father->m_CachedWorldMatrix, &local, &t->m_CachedWorldMatrix);
            }
            else
            {
                CopyMatrix4x4(local.m_Data, t->m_CachedWorldMatrix.m_Data);
            }
            // The type is finished before it is stored, so a cached type never carries the uniform
            // and non-uniform bits together.
            t->m_CachedWorldType = FinishWorldType(type);
            t->m_IsWorldMatrixCached = true;
        }
    }
    CopyMatrix4x4(m_CachedWorldMatrix.m_Data, out.m_Data);
    return static_cast<TransformType>(m_CachedWorldType);
}

// Computes one world matrix iteratively, without recursion and without a limit on depth. It
// accumulates from this transform upwards, multiplying each ancestor on the left, and caches the
// result for this transform only; the ancestors it passes stay uncached.
TransformType Transform::CalculateTransformMatrixDeep() const
{
    if (m_IsWorldMatrixCached)
        return static_cast<TransformType>(m_CachedWorldType);
    Matrix4x4f world, link;
    GetLocalMatrix(world);
    uint8_t type = m_InternalTransformType;
    for (const Transform* a = m_Father; a != nullptr; a = a->m_Father)
    {
        if (a->m_IsWorldMatrixCached)
        {
            // A cached ancestor stands for the whole chain above it, so one more product finishes
            // the matrix and the walk ends. The result is written over an operand, so the
            // multiplication has to allow that overlap.
            MultiplyMatrices4x4(&a->m_CachedWorldMatrix, &world, &world);
            type = CombineChainType(a->m_CachedWorldType, type);
            break;
        }
        a->GetLocalMatrix(link);
        MultiplyMatrices4x4(&link, &world, &world);
        type = CombineChainType(a->m_InternalTransformType, type);
    }
    CopyMatrix4x4(world.m_Data, m_CachedWorldMatrix.m_Data);
    m_CachedWorldType = FinishWorldType(type);
    m_IsWorldMatrixCached = true;
    return static_cast<TransformType>(m_CachedWorldType);
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    Matrix4x4f m;
    CalculateTransformMatrix(m);
    return m;
}

// Builds the inverse from the local values on each call and recurses to the root; it neither reads
// nor fills the cache. Zero scale factors become 0 through SafeReciprocal, so the result is then
// not a true inverse.
Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    Matrix4x4f m;
    m.SetTRInverse(m_LocalPosition, m_LocalRotation);
    if (m_InternalTransformType != kNoScaleType)
    {
        Matrix4x4f scale;
        scale.SetScale(SafeReciprocal(m_LocalScale));
        // The local matrix is translation * rotation * scale, so its inverse is the inverse scale
        // multiplied on the left of the inverse translation and rotation.
        MultiplyMatrices4x4(&scale, &m, &m);
    }
    if (m_Father != nullptr)
    {
        const Matrix4x4f fatherInverse = m_Father->GetWorldToLocalMatrix();
        // Inverting a product reverses its order: the father's inverse goes on the right and is
        // applied to a world point first.
        MultiplyMatrices4x4(&m, &fatherInverse, &m);
    }
    return m;
}

// Only the scale of the axes is dropped. The position is still the true world position, in which
// the ancestors' scales are included.
Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    Vector3f p;
    Quaternionf q;
    GetPositionAndRotation(p, q);
    Matrix4x4f m;
    m.SetTR(p, q);
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Vector3f p;
    Quaternionf q;
    GetPositionAndRotation(p, q);
    Matrix4x4f m;
    m.SetTRInverse(p, q);
    return m;
}

TransformType Transform::CalculateTransformMatrixDisableScale(Matrix4x4f& out) const
{
    Vector3f p;
    Quaternionf q;
    const TransformType type = GetPositionAndRotationWithTransformType(p, q);
    out.SetTR(p, q);
    return type;
}

// Gives what remains of the world matrix once world position and rotation are taken out:
// inverse(TR) * world. With a world scale of 2 on all axes and no shear, that is a matrix with 2
// on its diagonal.
TransformType Transform::CalculateTransformMatrixScaleDelta(Matrix4x4f& out) const
{
    Matrix4x4f world;
    const TransformType type = CalculateTransformMatrix(world);
    // With no scale bit in the chain the remainder is the identity, so the inverse and the product
    // are skipped.
    if ((type & (kUniformScaleType | kNonUniformScaleType)) == 0)
    {
        out.SetIdentity();
        return type;
    }
    Vector3f p;
    Quaternionf q;
    GetPositionAndRotation(p, q);
    Matrix4x4f inverseTR;
    inverseTR.SetTRInverse(p, q);
    MultiplyMatrices4x4(&inverseTR, &world, &out);
    // Position and matrix come from different arithmetic, so rounding can leave a small
    // translation; elements 12 to 14 hold it and are cleared.
    out[12] = out[13] = out[14] = 0.0f;
    return type;
}

// Splits a matrix in two. The argument `matrix` is read as this transform's world matrix and comes
// back as position and rotation alone, while scaleOnly receives the remainder.
void Transform::CalculateScaleOnlyMatrix(Matrix4x4f& matrix, Matrix4x4f& scaleOnly) const
{
    Vector3f p;
    Quaternionf q;
    GetPositionAndRotation(p, q);
    Matrix4x4f inverseTR;
    inverseTR.SetTRInverse(p, q);
    MultiplyMatrices4x4(&inverseTR, &matrix, &scaleOnly);
    scaleOnly[12] = scaleOnly[13] = scaleOnly[14] = 0.0f;
    // This overwrite must stay last, because the product above still needs the scaled input.
    matrix.SetTR(p, q);
}

// ---- World-space queries ----

Vector3f Transform::GetPosition() const
{
    // Starts with the local position, which is already in the father's space, so this transform's
    // own scale and rotation play no part. Local (1, 0, 0) under an unrotated father at (5, 0, 0)
    // with scale 2 gives 1 * 2 + 5 = 7 on x.
    Vector3f p = m_LocalPosition;
    for (const Transform* a = m_Father; a != nullptr; a = a->m_Father)
        p = RotateVectorByQuat(a->m_LocalRotation, Scale(a->m_LocalScale, p)) + a->m_LocalPosition;
    return p;
}

Quaternionf Transform::GetRotation() const
{
    // Ancestors multiply on the left, so the root's rotation is applied last. Scale, mirroring
    // included, does not affect the result, and nothing is renormalized on the way up.
    Quaternionf w = m_LocalRotation;
    for (const Transform* a = m_Father; a != nullptr; a = a->m_Father)
        w = a->m_LocalRotation * w;
    return w;
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    GetPositionAndRotationWithTransformType(position, rotation);
}

TransformType Transform::GetPositionAndRotationWithTransformType(Vector3f& position,
                                                                 Quaternionf& rotation) const
{
    // One walk yields position, rotation and type together. The results gather in locals and reach
    // the output arguments only at the end.
    Vector3f p = m_LocalPosition;
    Quaternionf w = m_LocalRotation;
    uint8_t type = m_InternalTransformType;
    for (const Transform* a = m_Father; a != nullptr; a = a->m_Father)
    {
        p = RotateVectorByQuat(a->m_LocalRotation, Scale(a->m_LocalScale, p)) + a->m_LocalPosition;
        w = a->m_LocalRotation * w;
        type = CombineChainType(a->m_InternalTransformType, type);
    }
    position = p;
    rotation = w;
    return static_cast<TransformType>(FinishWorldType(type));
}

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    // Unlike GetPosition, the loop starts at this transform, so its own scale, rotation and
    // position apply as well; the point (0, 0, 0) gives the world position.
    Vector3f p = point;
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
        p = RotateVectorByQuat(t->m_LocalRotation, Scale(t->m_LocalScale, p)) + t->m_LocalPosition;
    return p;
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    // The father's recursion runs first, because the outermost transform was applied last and has
    // to be undone first. Each level then undoes position, rotation and scale in that order.
    Vector3f p = m_Father != nullptr ? m_Father->InverseTransformPoint(point) : point;
    // The conjugate equals the inverse only for a unit quaternion, so this relies on
    // m_LocalRotation being normalized.
    p = RotateVectorByQuat(Conjugate(m_LocalRotation), p - m_LocalPosition);
    if (m_InternalTransformType != kNoScaleType)
        p = Scale(p, SafeReciprocal(m_LocalScale));
    return p;
}

Vector3f Transform::TransformVector(const Vector3f& vector) const
{
    // The same chain as TransformPoint without the translations: scale still changes the length of
    // the vector, but position has no influence.
    Vector3f v = vector;
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
        v = RotateVectorByQuat(t->m_LocalRotation, Scale(t->m_LocalScale, v));
    return v;
}

Vector3f Transform::InverseTransformVector(const Vector3f& vector) const
{
    Vector3f v = m_Father != nullptr ? m_Father->InverseTransformVector(vector) : vector;
    v = RotateVectorByQuat(Conjugate(m_LocalRotation), v);
    if (m_InternalTransformType != kNoScaleType)
        v = Scale(v, SafeReciprocal(m_LocalScale));
    return v;
}

Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    // Uses rotation alone, so with unit rotations the length is kept, and a mirrored or scaled
    // ancestor does not bend the direction.
    return RotateVectorByQuat(GetRotation(), direction);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    return RotateVectorByQuat(Conjugate(GetRotation()), direction);
}

Vector3f Transform::TransformPointWithLocalOffset(const Vector3f& point, const Vector3f& offset) const
{
    // Answers where the transform has to stand so that its local offset lands on the point.
    // Standing at x = 1 with the offset now at x = 3 and the point at x = 10, the result is 1 +
    // (10 - 3) = 8.
    return GetPosition() + (point - TransformPoint(offset));
}

Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    Matrix3x3f rs;
    QuaternionToMatrix(m_LocalRotation, rs);
    rs.Scale(m_LocalScale);
    // The product runs from the root down to this transform and is not cached. A rotation below a
    // non-uniform scale leaves shear in it.
    if (m_Father != nullptr)
        return Multiply3x3(m_Father->GetWorldRotationAndScale(), rs);
    return rs;
}

Matrix3x3f Transform::GetWorldScale() const
{
    Matrix3x3f inverseRotation;
    // Taking the world rotation off the left leaves the scale expressed along this transform's own
    // axes, with any shear in the off-diagonal elements.
    QuaternionToMatrix(Conjugate(GetRotation()), inverseRotation);
    return Multiply3x3(inverseRotation, GetWorldRotationAndScale());
}

Vector3f Transform::GetWorldScaleLossy() const
{
    const Matrix3x3f s = GetWorldScale();
    // Keeps the diagonal only, so the result is exact just when GetWorldScale has no shear.
    return Vector3f(s.Get(0, 0), s.Get(1, 1), s.Get(2, 2));
}

Vector3f Transform::GetLocalEulerAngles() const
{
    return QuaternionToEuler(NormalizeSafe(m_LocalRotation)) * kRadToDeg;
}

// ---- Local setters ----

void Transform::SetLocalPosition(const Vector3f& position)
{
    // Setting the value already held sends no notification, so handlers run only for a change.
    if (position == m_LocalPosition)
        return;
    m_LocalPosition = position;
    SendTransformChanged(kPositionChanged);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    if (rotation == m_LocalRotation)
        return;
    m_LocalRotation = rotation;
    SendTransformChanged(kRotationChanged);
}

void Transform::SetLocalRotationSafe(const Quaternionf& rotation)
{
    SetLocalRotation(NormalizeSafe(rotation));
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    if (scale == m_LocalScale)
        return;
    m_LocalScale = scale;
    // Must precede the notification: a handler that asks for the matrix reads the type through
    // GetLocalMatrix.
    RecalculateTransformType();
    SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
}

void Transform::SetLocalPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    // Has no equality test, so the notification goes out even when both values are unchanged.
    m_LocalPosition = position;
    m_LocalRotation = rotation;
    SendTransformChanged(kPositionChanged | kRotationChanged);
}

void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    // Normalized before the comparison, so a scaled version of the stored rotation is not mistaken
    // for a new one.
    const Quaternionf q = NormalizeSafe(rotation);
    const bool scaleChanged = scale != m_LocalScale;
    if (q == m_LocalRotation && position == m_LocalPosition && !scaleChanged)
        return;
    m_LocalRotation = q;
    m_LocalPosition = position;
    if (scaleChanged)
    {
        m_LocalScale = scale;
        RecalculateTransformType();
        // All three values are in place before this single notification, so no handler sees a
        // half-applied transform.
        SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
    }
    else
    {
        SendTransformChanged(kPositionChanged | kRotationChanged);
    }
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees)
{
    SetLocalRotation(NormalizeSafe(EulerToQuaternion(degrees * kDegToRad)));
}

// ---- World setters ----

Vector3f Transform::WorldToLocalPosition(const Vector3f& p) const
{
    // The father's space is the space of local positions; for a root, world and local are the
    // same.
    return m_Father != nullptr ? m_Father->InverseTransformPoint(p) : p;
}

Quaternionf Transform::WorldToLocalRotation(const Quaternionf& q) const
{
    // Solves father * local = q for local. With the father turned 90 degrees about y and q the
    // same turn, the local rotation is the identity.
    return m_Father != nullptr ? Conjugate(m_Father->GetRotation()) * q : q;
}

void Transform::SetPosition(const Vector3f& position)
{
    SetLocalPosition(WorldToLocalPosition(position));
}

void Transform::SetPositionWithoutNotification(const Vector3f& position)
{
    // Writes the field alone. The cached world matrix keeps the old position until the caller
    // sends the change or marks the cache dirty.
    m_LocalPosition = WorldToLocalPosition(position);
}

void Transform::SetPositionWithLocalOffset(const Vector3f& point, const Vector3f& offset)
{
    SetPosition(TransformPointWithLocalOffset(point, offset));
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    SetLocalRotation(WorldToLocalRotation(rotation));
}

void Transform::SetRotationSafe(const Quaternionf& rotation)
{
    SetLocalRotation(NormalizeSafe(WorldToLocalRotation(rotation)));
}

void Transform::SetRotationWithoutNotification(const Quaternionf& rotation)
{
    m_LocalRotation = WorldToLocalRotation(rotation);
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionAndRotationWithoutNotification(position, rotation);
    SendTransformChanged(kPositionChanged | kRotationChanged);
}

void Transform::SetPositionAndRotationSafe(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionAndRotationSafeWithoutNotification(position, rotation);
    SendTransformChanged(kPositionChanged | kRotationChanged);
}

void Transform::SetPositionAndRotationWithoutNotification(const Vector3f& position,
                                                          const Quaternionf& rotation)
{
    // Both conversions depend on the father only, so the new position does not influence the
    // rotation computed after it.
    m_LocalPosition = WorldToLocalPosition(position);
    m_LocalRotation = WorldToLocalRotation(rotation);
}

void Transform::SetPositionAndRotationSafeWithoutNotification(const Vector3f& position,
                                                              const Quaternionf& rotation)
{
    m_LocalPosition = WorldToLocalPosition(position);
    m_LocalRotation = NormalizeSafe(WorldToLocalRotation(rotation));
}

void Transform::SetWorldRotationAndScaleWithoutNotification(const Matrix3x3f& worldRotationAndScale)
{
    // With a local scale of one, GetWorldRotationAndScale returns the father's part times the
    // local rotation; its inverse times the target then leaves the local scale. Under a father of
    // scale 2, a target of 6 gives 3. This works because that query reads the fields and not the
    // cache.
    m_LocalScale = Vector3f::one;
    Matrix3x3f inverse = GetWorldRotationAndScale();
    inverse.Invert();
    const Matrix3x3f scale = Multiply3x3(inverse, worldRotationAndScale);
    // Only the diagonal can be stored as a scale; shear in the remainder is dropped, and the local
    // rotation stays as it was.
    m_LocalScale = Vector3f(scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2));
    RecalculateTransformType();
}

void Transform::SetWorldRotationAndScale(const Matrix3x3f& worldRotationAndScale)
{
    SetWorldRotationAndScaleWithoutNotification(worldRotationAndScale);
    SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
}

// The axis must have unit length, since the angle depends on it: with length 2, a 90 degree
// request turns about 126.9 degrees, because renormalizing fixes the quaternion's length but not
// its angle.
void Transform::RotateAroundLocal(const Vector3f& localAxis, float radians)
{
    const float half = radians * 0.5f;
    const float s = std::sin(half);
    const Quaternionf a(localAxis.x * s, localAxis.y * s, localAxis.z * s, std::cos(half));
    // Multiplying on the left turns about an axis given in the father's space.
    const Quaternionf q = a * m_LocalRotation;
    // Dividing by the length keeps rounding errors from building up over many small turns.
    m_LocalRotation = q / Magnitude(q);
    SendTransformChanged(kRotationChanged);
}

void Transform::RotateAroundLocalSafe(const Vector3f& localAxis, float radians)
{
    // The squared length is compared, and an axis too short to normalize changes nothing and sends
    // nothing.
    if (SqrMagnitude(localAxis) <= Vector3f::epsilon)
        return;
    RotateAroundLocal(Normalize(localAxis), radians);
}

void Transform::RotateAround(const Vector3f& worldAxis, float radians)
{
    // The world axis is brought into this transform's own space, so the turn multiplies on the
    // right; the effect equals turning the world rotation about worldAxis.
    const Vector3f axis = InverseTransformDirection(worldAxis);
    const float half = radians * 0.5f;
    const float s = std::sin(half);
    const Quaternionf a(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
    const Quaternionf q = m_LocalRotation * a;
    m_LocalRotation = q / Magnitude(q);
    SendTransformChanged(kRotationChanged);
}

void Transform::RotateAroundSafe(const Vector3f& worldAxis, float radians)
{
    const Vector3f axis = InverseTransformDirection(worldAxis);
    if (SqrMagnitude(axis) <= Vector3f::epsilon)
        return;
    // Normalizing here makes the angle independent of the length of the axis passed in.
    const Vector3f unit = Normalize(axis);
    const float half = radians * 0.5f;
    const float s = std::sin(half);
    const Quaternionf a(unit.x * s, unit.y * s, unit.z * s, std::cos(half));
    const Quaternionf q = m_LocalRotation * a;
    m_LocalRotation = q / Magnitude(q);
    SendTransformChanged(kRotationChanged);
}

void Transform::MakeEditorValuesLookNice()
{
    for (int i = 0; i < 3; ++i)
    {
        // Position and scale are rewritten in place without a notification; the rotation is not
        // touched.
        m_LocalPosition[i] = SnapToInteger(m_LocalPosition[i]);
        m_LocalScale[i] = SnapToInteger(m_LocalScale[i]);
    }
}
