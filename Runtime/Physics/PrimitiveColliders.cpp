/*
 * Keeps box, sphere and capsule colliders in step with their physics shapes. The serialized size,
 * radius, height and centre are in local units; the world scale is multiplied into the shape's
 * geometry, while centre and rotation go into its pose. Setters store the value first and touch
 * the physics side only if a shape exists, since creation reads the stored values anyway. Pose
 * changes run through TransformChanged into one shared helper, which moves the static actor or,
 * under a rigidbody, the shape's local pose, and decides when the body's mass must be computed
 * again.
 */
#include "Runtime/Physics/PrimitiveColliders.h"

#include "Runtime/Meshes/RendererBounds.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <algorithm>
#include <cmath>

using namespace physx;

namespace
{
// Lower limits for the geometry: PhysX does not accept a box, sphere or capsule with a zero
// dimension, which a zero scale or size would otherwise give.
const float kMinBoxExtent = 1.1920929e-07f;
const float kMinRadius = 1e-05f;

// Without a game object or transform the scale counts as one, so the sizes can still be computed
// for a detached collider.
Vector3f WorldScale(const Zelva::GameObject* go)
{
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
}

// The matrix holds only position and rotation, as the scale is already in the geometry. `extra` is
// applied before the transform's rotation, so it turns the shape within its own local space.
void CenteredMatrix(const Transform& transform, const Vector3f& center, const Quaternionf& extra,
                    Matrix4x4f& out)
{
    out.SetTR(transform.TransformPoint(center), transform.GetRotation() * extra);
}

// Moves the whole actor, not the shape inside it, with the collider's centre as the actor's
// origin. It therefore suits only a collider without a rigidbody; on a body it would move the body
// itself.
void SetStaticPose(PxShape* shape, const Transform& transform, const Vector3f& center,
                   const Quaternionf& extra)
{
    const Vector3f p = transform.TransformPoint(center);
    const Quaternionf q = transform.GetRotation() * extra;
    shape->getActor()->setGlobalPose(PxTransform(PxVec3(p.x, p.y, p.z), PxQuat(q.x, q.y, q.z, q.w)), true);
}

// The shared part of the three classes' transform handling.
void PrimitiveTransformChanged(Collider& collider, uint32_t mask)
{
    PxShape* shape = collider.GetShape();
    if (shape == nullptr)
        return;
    // Bit 8 of the mask asks for new geometry. It is handled first, so that a mass update further
    // down sees the new size.
    if (mask & 8u)
        collider.ScaleChanged();
    Rigidbody* body = collider.GetRigidbody();
    if (body == nullptr)
    {
        collider.UpdateStaticActorPose();
        return;
    }
    // When no local matrix can be had the shape keeps its old local pose, yet the mass check below
    // still runs.
    Matrix4x4f local;
    if (Transform* bodyTransform = body->GetGameObject().QueryComponentTransform())
        if (collider.CalculateLocalMatrixRelativeTo(*bodyTransform, local))
            collider.SetShapeLocalPose(*shape, *shape->getActor(), local);
    // A collider on the body's own object keeps its place relative to the body when that object
    // moves, so a plain move leaves the mass alone. A collider on another object may have shifted
    // against the body, a new scale changes the volume, and the top bit forces the update. For
    // example, 0x80000003 updates the mass but does not rebuild the geometry, as bit 8 is not in
    // it.
    if (body->GetGameObjectPtr() != collider.GetGameObjectPtr() || (mask & 8u) || (mask & 0x80000000u))
        collider.UpdateRigidbodyMass();
}

const Quaternionf kIdentity(0.0f, 0.0f, 0.0f, 1.0f);
} // namespace

// Box

BoxCollider::BoxCollider(MemLabelId label, ObjectCreationMode mode)
    : Collider(label, mode), m_Size(1.0f, 1.0f, 1.0f), m_Center(0.0f, 0.0f, 0.0f)
{
}

template <class TransferFunction> void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // Version 1 data holds half extents: a stored 0.5 becomes a size of 1. The local starts
        // from the current size, so that a transfer which leaves it untouched gives the same size
        // back.
        Vector3f extents = m_Size * 0.5f;
        transfer.Transfer(extents, "m_Extents", 0x800);
        m_Size = extents * 2.0f;
    }
    else
        transfer.Transfer(m_Size, "m_Size", 0x800);
    transfer.Transfer(m_Center, "m_Center");
}
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)

void BoxCollider::Reset()
{
    Super::Reset();
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void BoxCollider::SmartReset()
{
    Super::SmartReset();
    // Fitted to the game object's local bounds when it has a renderer with bounds.
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && CalculateLocalAABB(GetGameObject(), bounds))
    {
        // The bounds' extent is half their size, so an extent of (1, 2, 0.5) gives a box of (2, 4,
        // 1).
        SetSize(bounds.GetExtent() * 2.0f);
        SetCenter(bounds.GetCenter());
    }
    else
    {
        SetSize(Vector3f(1.0f, 1.0f, 1.0f));
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    }
    // The setters return early on an unchanged value, so the pose is pushed once more here
    // whatever they did.
    if (m_Shape != nullptr)
        TransformChanged(0x80000003u);
}

Vector3f BoxCollider::ScaledHalfExtents(const Vector3f& extraScale) const
{
    const Vector3f s = Scale(WorldScale(m_GameObject), extraScale);
    Vector3f half;
    for (int i = 0; i < 3; ++i)
    {
        // The absolute value lets mirrored objects work: size 2 under scale -3 gives a half extent
        // of 3. Written as "greater than", the test below also turns a NaN into the minimum.
        const float h = std::fabs(static_cast<float>(double(m_Size[i]) * double(s[i]) * 0.5));
        half[i] = h > kMinBoxExtent ? h : kMinBoxExtent;
    }
    return half;
}

void BoxCollider::Create(const Rigidbody* ignore)
{
    // An existing shape is released first, so that creating twice does not leave two shapes
    // behind.
    if (m_Shape != nullptr)
        Cleanup();
    const Vector3f h = ScaledHalfExtents();
    FinalizeCreate(PxBoxGeometry(h.x, h.y, h.z), ignore);
}

void BoxCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    const Vector3f h = ScaledHalfExtents();
    m_Shape->setGeometry(PxBoxGeometry(h.x, h.y, h.z));
}

void BoxCollider::SetSize(const Vector3f& size)
{
    if (size == m_Size)
        return;
    m_Size = size;
    if (m_Shape == nullptr)
        return;
    // The geometry has to be replaced before the mass is computed, because the mass distribution
    // follows from the shape's volume.
    ScaleChanged();
    UpdateRigidbodyMass();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
        return;
    m_Center = center;
    // A new centre only moves the shape, so no geometry is rebuilt; the top bit makes an attached
    // body take in the moved mass.
    if (m_Shape != nullptr)
        TransformChanged(0x80000003u);
}

void BoxCollider::GetGlobalMatrix(const Transform& transform, Matrix4x4f& out) const
{
    CenteredMatrix(transform, m_Center, kIdentity, out);
}

void BoxCollider::UpdateStaticActorPose()
{
    if (m_Shape != nullptr && m_GameObject != nullptr)
        SetStaticPose(m_Shape, m_GameObject->GetComponentTransform(), m_Center, kIdentity);
}

void BoxCollider::TransformChanged(uint32_t mask)
{
    Collider::TransformChanged(mask);
    PrimitiveTransformChanged(*this, mask);
}

void BoxCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Loading over a live collider writes the fields without the setters, so the shape still has
    // the old values. ScaleChanged is called by itself because the mask on the next call has no
    // bit 8.
    if (m_Shape != nullptr)
    {
        ScaleChanged();
        TransformChanged(0x80000003u);
    }
    Collider::AwakeFromLoad(mode);
}

// Sphere

SphereCollider::SphereCollider(MemLabelId label, ObjectCreationMode mode)
    : Collider(label, mode), m_Radius(0.5f), m_Center(0.0f, 0.0f, 0.0f)
{
}

template <class TransferFunction> void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Unlike the box, both versions are read the same way here.
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    transfer.Transfer(m_Center, "m_Center");
}
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(SphereCollider)

void SphereCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void SphereCollider::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && CalculateLocalAABB(GetGameObject(), bounds))
    {
        const Vector3f& e = bounds.GetExtent();
        // The largest half extent is used: (1, 2, 0.5) gives radius 2. The sphere reaches every
        // face of the bounds, though their corners may stick out.
        SetRadius(std::max({e.x, e.y, e.z}));
        SetCenter(bounds.GetCenter());
    }
    else
    {
        SetRadius(0.5f);
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    }
    if (m_Shape != nullptr)
        TransformChanged(0x80000003u);
}

float SphereCollider::ScaledRadius(const Vector3f& extraScale) const
{
    const Vector3f s = Scale(WorldScale(m_GameObject), extraScale);
    // A sphere cannot be stretched, so the axis with the largest absolute scale decides: radius
    // 0.5 under scale (1, -3, 2) gives 1.5.
    const float r = std::fabs(m_Radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}));
    return r < kMinRadius ? kMinRadius : r;
}

void SphereCollider::Create(const Rigidbody* ignore)
{
    if (m_Shape != nullptr)
        Cleanup();
    FinalizeCreate(PxSphereGeometry(ScaledRadius()), ignore);
}

void SphereCollider::ScaleChanged()
{
    if (m_Shape != nullptr)
        m_Shape->setGeometry(PxSphereGeometry(ScaledRadius()));
}

void SphereCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    if (m_Shape == nullptr)
        return;
    ScaleChanged();
    UpdateRigidbodyMass();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
        return;
    m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged(0x80000003u);
}

Vector3f SphereCollider::GetWorldCenter() const
{
    return m_GameObject != nullptr ? m_GameObject->GetComponentTransform().TransformPoint(m_Center)
                                   : m_Center;
}

AABB SphereCollider::GetBounds() const
{
    if (m_Shape == nullptr)
        return Collider::GetBounds();
    // A sphere's bounds do not depend on rotation, so they follow from the centre and the scaled
    // radius without asking the physics shape.
    const float r = ScaledRadius();
    return AABB(GetWorldCenter(), Vector3f(r, r, r));
}

void SphereCollider::GetGlobalMatrix(const Transform& transform, Matrix4x4f& out) const
{
    CenteredMatrix(transform, m_Center, kIdentity, out);
}

void SphereCollider::UpdateStaticActorPose()
{
    if (m_Shape != nullptr && m_GameObject != nullptr)
        SetStaticPose(m_Shape, m_GameObject->GetComponentTransform(), m_Center, kIdentity);
}

void SphereCollider::TransformChanged(uint32_t mask)
{
    Collider::TransformChanged(mask);
    PrimitiveTransformChanged(*this, mask);
}

void SphereCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        ScaleChanged();
        TransformChanged(0x80000003u);
    }
    Collider::AwakeFromLoad(mode);
}

// Capsule

CapsuleCollider::CapsuleCollider(MemLabelId label, ObjectCreationMode mode)
    : Collider(label, mode), m_Radius(0.5f), m_Height(1.0f), m_Direction(1), m_Center(0.0f, 0.0f, 0.0f)
{
}

template <class TransferFunction> void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    transfer.Transfer(m_Height, "m_Height", 0x800);
    // The direction is taken as stored, with no range check; the code that uses it treats anything
    // outside 0 to 2 as the x axis.
    transfer.Transfer(m_Direction, "m_Direction");
    transfer.Transfer(m_Center, "m_Center");
}
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider)

void CapsuleCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void CapsuleCollider::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && CalculateLocalAABB(GetGameObject(), bounds))
    {
        const Vector3f& e = bounds.GetExtent();
        // The capsule is always fitted upright along y: the wider of x and z gives the radius and
        // the full y size the height. Extents (1, 2, 0.5) give radius 1 and height 4. The
        // direction is set to match below.
        SetRadius(std::max(e.x, e.z));
        SetHeight(2.0f * e.y);
        SetCenter(bounds.GetCenter());
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(1.0f);
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    }
    SetDirection(1);
    if (m_Shape != nullptr)
    {
        TransformChanged(0x80000003u);
        TransformChanged(0x80000000u);
    }
}

// PhysX capsules lie along x, so y needs a quarter turn about z and z a quarter turn about y. A
// quaternion holds half the angle, hence pi/4: direction 1 gives about (0, 0, -0.707, 0.707). The
// sign of the turn does not matter to a shape that is the same at both ends.
Quaternionf CapsuleCollider::DirectionRotation(int direction)
{
    const double angle = double(3.14159265358979f / 4.0f);
    if (direction == 1)
        return Quaternionf(0.0f, 0.0f, static_cast<float>(std::sin(-angle)),
                           static_cast<float>(std::cos(-angle)));
    if (direction == 2)
        return Quaternionf(0.0f, static_cast<float>(std::sin(angle)), 0.0f,
                           static_cast<float>(std::cos(angle)));
    return kIdentity;
}

// Splits the total height into what PhysX wants: the radius and half of the straight part between
// the caps. The height scales with the capsule's own axis, the radius with the larger of the other
// two. Direction 1, height 2, radius 0.5 and scale (1, 3, 2) give a height of 6 and a radius of 1,
// so a straight part of 4 and a half height of 2. When the caps use up the whole height, as with
// the default 0.5 and 1, the straight part falls to the minimum and the capsule is almost a
// sphere.
void CapsuleCollider::ScaledDimensions(float& radius, float& halfHeight, const Vector3f& extraScale) const
{
    const Vector3f s = Scale(WorldScale(m_GameObject), extraScale);
    const int d = m_Direction >= 0 && m_Direction <= 2 ? m_Direction : 0;
    const float h = std::max(std::fabs(static_cast<float>(double(s[d]) * double(m_Height))), kMinRadius);
    const float r = static_cast<float>(
        double(m_Radius) * double(std::max(std::fabs(s[(d + 1) % 3]), std::fabs(s[(d + 2) % 3]))));
    const float straight = static_cast<float>(double(h) - 2.0 * double(r));
    const float length = straight >= kMinRadius ? straight : kMinRadius;
    radius = r >= kMinRadius ? r : kMinRadius;
    halfHeight = length / 2.0f;
}

void CapsuleCollider::Create(const Rigidbody* ignore)
{
    if (m_Shape != nullptr)
        Cleanup();
    float radius, halfHeight;
    ScaledDimensions(radius, halfHeight);
    FinalizeCreate(PxCapsuleGeometry(radius, halfHeight), ignore);
}

void CapsuleCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    float radius, halfHeight;
    ScaledDimensions(radius, halfHeight);
    m_Shape->setGeometry(PxCapsuleGeometry(radius, halfHeight));
}

void CapsuleCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    if (m_Shape == nullptr)
        return;
    // The radius changes; the straight length already in the shape stays.
    float scaled, halfHeight;
    ScaledDimensions(scaled, halfHeight);
    PxGeometry geometry = m_Shape->getGeometry();
    geometry.radius = scaled;
    m_Shape->setGeometry(geometry);
    UpdateRigidbodyMass();
}

void CapsuleCollider::SetHeight(float height)
{
    if (height == m_Height)
        return;
    m_Height = height;
    if (m_Shape == nullptr)
        return;
    float radius, halfHeight;
    ScaledDimensions(radius, halfHeight);
    // Only the half height is replaced in a copy of the shape's geometry; its radius is carried
    // over.
    PxGeometry geometry = m_Shape->getGeometry();
    geometry.halfHeight = halfHeight;
    m_Shape->setGeometry(geometry);
    UpdateRigidbodyMass();
}

void CapsuleCollider::SetDirection(int direction)
{
    if (direction == m_Direction)
        return;
    // The axis reaches the shape as a rotation in its pose, so the change goes out as a transform
    // change, whose top bit also updates an attached body's mass.
    m_Direction = direction;
    if (m_Shape != nullptr)
        TransformChanged(0x80000000u);
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
        return;
    m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged(0x80000003u);
}

AABB CapsuleCollider::GetBounds() const
{
    if (m_Shape == nullptr || m_GameObject == nullptr)
        return Collider::GetBounds();
    float radius, halfHeight;
    ScaledDimensions(radius, halfHeight);
    const Transform& transform = m_GameObject->GetComponentTransform();
    Vector3f axis(0.0f, 0.0f, 0.0f);
    // The half segment is laid along the capsule's axis and turned into world space; the radius is
    // then added on each axis for the round caps. With half height 2 and radius 1, a y capsule
    // tipped over onto x has extents of (3, 1, 1).
    axis[m_Direction >= 0 && m_Direction <= 2 ? m_Direction : 0] = halfHeight;
    const Vector3f turned = transform.TransformDirection(axis);
    return AABB(
        transform.TransformPoint(m_Center),
        Vector3f(std::fabs(turned.x) + radius, std::fabs(turned.y) + radius, std::fabs(turned.z) + radius));
}

void CapsuleCollider::GetGlobalMatrix(const Transform& transform, Matrix4x4f& out) const
{
    CenteredMatrix(transform, m_Center, DirectionRotation(m_Direction), out);
}

void CapsuleCollider::UpdateStaticActorPose()
{
    // The static actor's pose must include the direction's turn, or the capsule would lie along
    // the object's x axis whatever its direction.
    if (m_Shape != nullptr && m_GameObject != nullptr)
        SetStaticPose(m_Shape, m_GameObject->GetComponentTransform(), m_Center,
                      DirectionRotation(m_Direction));
}

void CapsuleCollider::TransformChanged(uint32_t mask)
{
    Collider::TransformChanged(mask);
    PrimitiveTransformChanged(*this, mask);
}

void CapsuleCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        // The geometry comes first, so that the mass update set off by the next call works with
        // the loaded dimensions.
        ScaleChanged();
        TransformChanged(0x80000003u);
    }
    Collider::AwakeFromLoad(mode);
}
