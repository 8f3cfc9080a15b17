/*
 * Keeps a component's physics settings and its solver body in step: creates and destroys the body,
 * carries transform changes into it and applies script calls to it. The fields hold the settings
 * and exist without a body, so methods check m_Body before using it. MovePosition and MoveRotation
 * borrow the body's velocity and damping; while such a move is pending, the real velocity waits in
 * m_Interpolation and the velocity accessors work on that copy. Teardown has a fixed order:
 * colliders, contact pairs, lock joints, joint components, the body, then the manager's entry.
 */
#include "Runtime/Physics2D/Rigidbody2D.h"

#include "Runtime/Objects/BaseClasses/GameObjectSearches.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{
// Lower bound for the mass and for an overriding inertia, so neither is zero or negative once
// clamped.
const float kMinMass = 0.0001f;
const float kMaxValue = 1000000.0f;

float ClampRange(float value, float lower, float upper)
{
    // Written as a negation so that NaN, which fails every comparison, ends up at the lower bound:
    // a NaN drag becomes 0.
    if (!(value >= lower))
        return lower;
    return value > upper ? upper : value;
}

// The integer in the message is the mask of what changed, which OnTransformChanged tests bit by
// bit.
void Rigidbody2DTransformChanged(void* receiver, int, MessageData& data)
{
    static_cast<Rigidbody2D*>(receiver)->OnTransformChanged(static_cast<uint32_t>(data.GetInt()));
}

void Rigidbody2DAnimatorMove(void* receiver, int, MessageData& data)
{
    // A message without a payload is ignored.
    if (auto* motion = data.GetDataPtr<Rigidbody2D::RootMotion2D>())
        static_cast<Rigidbody2D*>(receiver)->OnAnimatorMove(*motion);
}

PhysicsManager2D* RigidbodyManager2D()
{
    return Physics2DWorldState::GetManager();
}
} // namespace

namespace
{
// The joint components whose solver joints hang on the body (the position locks carry no
// component).
std::vector<Joint2D*> AttachedJointComponents(const SolverBody2D* body)
{
    // Gathered into a list first because the callers destroy or recreate these joints, which can
    // change the linked list being walked here.
    std::vector<Joint2D*> joints;
    if (body == nullptr)
        return joints;
    for (const BodyJointLink2D* link = body->m_JointList; link != nullptr; link = link->next)
        if (link->joint->m_UserData != nullptr)
            joints.push_back(static_cast<Joint2D*>(link->joint->m_UserData));
    return joints;
}
} // namespace

Rigidbody2D::Rigidbody2D(MemLabelId label, ObjectCreationMode mode) : Zelva::Component(label, mode)
{
    m_Interpolation.owner = this;
    // The list node points back to its component; FromDepthLink relies on this.
    m_DepthLink.holder = this;
}

Rigidbody2D::~Rigidbody2D()
{
    // After Deactivate the body is already gone and this returns at once.
    DestroyBody();
}

Rigidbody2D* Rigidbody2D::FromDepthLink(ListNode2D* node)
{
    return static_cast<Rigidbody2D*>(node->holder);
}

void Rigidbody2D::InitializeClass()
{
    // The parameter kinds must match what the handlers read: an integer for the transform mask, a
    // root motion pointer for the animator move.
    Zelva::GameObject::RegisterMessageHandler(Rigidbody2D::GetClassIDStatic(), kTransformChanged,
                                              &Rigidbody2DTransformChanged, kMessageParamInt);
    Zelva::GameObject::RegisterMessageHandler(Rigidbody2D::GetClassIDStatic(), kAnimatorMoveBuiltin,
                                              &Rigidbody2DAnimatorMove, kMessageParamRootMotion);
}

// The order of these calls is the layout of the binary data, so fields cannot be swapped without
// breaking stored objects.
template <class TransferFunction> void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_GravityScale, "m_GravityScale");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Transfer(m_SleepingMode, "m_SleepingMode");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
    // Pads after the narrow fields above so that the constraints start at an aligned offset.
    transfer.Align();
    transfer.Transfer(m_Constraints, "m_Constraints", 0x400001);
    // Data of version 1 has a separate flag for the fixed angle, which is folded into the
    // constraint bits here. The flag starts from the current bit, so a transfer that leaves it
    // alone changes nothing, and the position bits are kept either way.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        bool fixedAngle = (m_Constraints & kFreezeRotation) != 0;
        transfer.Transfer(fixedAngle, "m_FixedAngle");
        m_Constraints = fixedAngle ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation);
        transfer.Align();
    }
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Rigidbody2D)

void Rigidbody2D::Reset()
{
    Super::Reset();
    // Only the fields change here; no call in this method touches an existing body.
    m_Mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = 0.05f;
    m_GravityScale = 1.0f;
    m_IsKinematic = false;
    m_Interpolate = 0;
    m_SleepingMode = 1;
    m_CollisionDetection = 0;
    m_Constraints = 0;
}

void Rigidbody2D::CheckConsistency()
{
    Super::CheckConsistency();
    // Numbers are pulled to the nearest bound, so a mass of 0 becomes 0.0001.
    m_Mass = ClampRange(m_Mass, kMinMass, kMaxValue);
    m_LinearDrag = ClampRange(m_LinearDrag, 0.0f, kMaxValue);
    m_AngularDrag = ClampRange(m_AngularDrag, 0.0f, kMaxValue);
    m_GravityScale = ClampRange(m_GravityScale, -kMaxValue, kMaxValue);
    // An unknown mode falls back to the default from Reset, not to the nearest valid one: a
    // sleeping mode of 7 becomes 1.
    if (m_Interpolate > 2)
        m_Interpolate = 0;
    if (m_SleepingMode > 2)
        m_SleepingMode = 1;
    if (m_CollisionDetection > 1)
        m_CollisionDetection = 0;
}

void Rigidbody2D::CreateBody()
{
    // A body without a game object (damaged data) has nothing to follow: it gets no body.
    if (m_Body != nullptr || m_GameObject == nullptr)
        return;
    SolverWorld2D* world = Physics2DWorldState::GetWorld();
    PhysicsManager2D* manager = RigidbodyManager2D();
    // A locked world accepts no new body. m_Body then stays null, and a later AwakeFromLoad tries
    // again.
    if (world == nullptr || manager == nullptr || world->IsLocked())
        return;
    SolverBodyDef2D def;
    def.type = m_IsKinematic ? kSolverKinematicBody : kSolverDynamicBody;
    def.continuous = m_CollisionDetection == 1;
    def.linearDamping = m_LinearDrag;
    def.angularDamping = m_AngularDrag;
    def.fixedRotation = (m_Constraints & kFreezeRotation) != 0;
    def.sleepAllowed = m_SleepingMode != 0;
    def.awake = m_SleepingMode != 2;
    def.active = true;
    def.gravityScale = m_GravityScale;
    def.userData = this;
    Transform* transform = m_GameObject->QueryComponentTransform();
    // An inactive object leaves the definition at its default pose. The pose that is used is also
    // recorded, as the reference for later transform comparisons.
    if (IsActive() && transform != nullptr)
    {
        const Vector3f position = transform->GetPosition();
        const Quaternionf rotation = transform->GetRotation();
        def.position = Vector2f(position.x, position.y);
        def.angle = QuaternionToZAngle2D(rotation);
        m_Interpolation.writtenPosition = position;
        m_Interpolation.writtenRotation = rotation;
    }
    m_Body = world->CreateBody(&def);
    if (m_Body == nullptr)
        return;
    // The definition above sets no mass, so it is worked out once the body exists.
    m_Body->UpdateMass();
    // No interpolated pose has been written for this body yet, so PositionMovedSinceWrite must
    // count any position change as real.
    m_Interpolation.valid = false;
    manager->AddRigidbody(*this);
}

void Rigidbody2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Deactivated = false;
    // Also catches a body that could not be made earlier, for example because the world was
    // locked.
    if (IsActive() && m_Body == nullptr)
        CreateBody();
    // Loading and instantiating build the body from these same fields. In the other modes the
    // fields may be newer than the body, so they are clamped and copied over.
    if (m_Body != nullptr && (mode & (kDidLoadFromDisk | kInstantiateOrCreateFromCodeAwakeFromLoad)) == 0)
    {
        m_Mass = ClampRange(m_Mass, kMinMass, kMaxValue);
        m_Body->UpdateMass();
        m_LinearDrag = ClampRange(m_LinearDrag, 0.0f, kMaxValue);
        // MovePosition has set the body's damping to 0 for the move; writing the drag now would
        // slow the body short of its target. The field keeps the new value meanwhile.
        if (!m_Interpolation.movePositionPending)
            m_Body->m_LinearDamping = m_LinearDrag;
        m_AngularDrag = ClampRange(m_AngularDrag, 0.0f, kMaxValue);
        if (!m_Interpolation.moveRotationPending)
            m_Body->m_AngularDamping = m_AngularDrag;
        m_GravityScale = ClampRange(m_GravityScale, -kMaxValue, kMaxValue);
        if (!m_Interpolation.movePositionPending)
        {
            m_Body->m_GravityScale = m_GravityScale;
            // A sleeping body would not notice new gravity. With a scale of 0 nothing starts to
            // fall, so it may sleep on.
            if (m_GravityScale != 0.0f)
                m_Body->Wake();
        }
        // Passes the field to its own setter to bring the type of the existing body into line.
        SetIsKinematic(m_IsKinematic);
        m_Interpolation.valid = false;
        if (m_CollisionDetection == 1)
            m_Body->m_Flags |= SolverBody2D::kContinuous;
        else
            m_Body->m_Flags &= ~SolverBody2D::kContinuous;
        if (m_SleepingMode != 0)
            m_Body->m_Flags |= SolverBody2D::kMaySleep;
        else
        {
            m_Body->m_Flags &= ~SolverBody2D::kMaySleep;
            // A body that may no longer sleep has to be woken, or it would stay asleep in spite of
            // the flag.
            m_Body->Wake();
        }
    }
    // Colliders below this object may have set up their fixtures before this body existed, so they
    // build them again.
    if (mode & kInstantiateOrCreateFromCodeAwakeFromLoad)
        RecreateChildColliders();
}

void Rigidbody2D::Deactivate(Zelva::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    m_Deactivated = true;
    // The operation is passed on so that attached joints learn whether the object is going for
    // good or is only switched off.
    DestroyBody(operation);
}

void Rigidbody2D::SetIsKinematic(bool on)
{
    // Stored even without a body, since CreateBody picks the body type from it.
    m_IsKinematic = on;
    if (m_Body == nullptr)
        return;
    m_Body->ChangeType(on ? kSolverKinematicBody : kSolverDynamicBody);
    m_Body->Wake();
    if (!on)
        return;
    // A kinematic body keeps whatever velocity it has, so the old motion is cleared. During a
    // pending move the live velocity belongs to that move; the saved values are cleared instead,
    // so that the body is at rest once they are put back.
    if (m_Interpolation.movePositionPending || m_Interpolation.moveRotationPending)
    {
        m_Interpolation.savedVelocity = Vector2f(0.0f, 0.0f);
        m_Interpolation.savedAngularVelocity = 0.0f;
    }
    else
    {
        m_Body->m_LinearVelocity = Vector2f(0.0f, 0.0f);
        m_Body->m_AngularVelocity = 0.0f;
    }
}

// Turns the body by giving it the angular velocity that covers the difference in one fixed step,
// instead of setting the angle.
void Rigidbody2D::MoveRotation(float radians)
{
    if (m_Body == nullptr)
        return;
    const TimeManager* time = GetTimeManager();
    const float step =
        time != nullptr && time->GetFixedDeltaTime() > 0.0f ? time->GetFixedDeltaTime() : 0.02f;
    // The short way round: the difference wrapped to (-pi, pi].
    const float d = radians - m_Body->GetAngle();
    // From 3.0 to -3.0 the plain difference is -6, but the wrapped one is about 0.283, so with a
    // step of 0.02 the body turns at about 14.2 radians per second.
    const float omega = std::atan2(std::sin(d), std::cos(d)) / step;
    // Saved on the first call only. A second call before the step would otherwise save the
    // velocity of the move itself.
    if (!m_Interpolation.moveRotationPending)
        m_Interpolation.savedAngularVelocity = m_Body->m_AngularVelocity;
    if (m_Body->m_Type != kSolverStaticBody && (m_Body->m_Flags & SolverBody2D::kFixedRotation) == 0)
    {
        m_Body->m_AngularVelocity = omega;
        if (omega != 0.0f)
            m_Body->Wake();
    }
    // Damping would make the turn fall short. m_AngularDrag still holds the real value.
    m_Body->m_AngularDamping = 0.0f;
    m_Interpolation.moveRotationPending = true;
}

void Rigidbody2D::SetInterpolation(int mode)
{
    m_Interpolate = static_cast<uint8_t>(mode >= 0 && mode <= 2 ? mode : 0);
    // Drops the recorded pose, which belonged to the previous mode.
    m_Interpolation.valid = false;
    // The list joins in depth order when the manager rebuilds it at the next step.
    if (PhysicsManager2D* manager = RigidbodyManager2D())
        manager->MarkInterpolationListDirty();
}

Vector2f Rigidbody2D::GetVelocity() const
{
    if (m_Body == nullptr)
        return Vector2f(0.0f, 0.0f);
    // During a move the body's own velocity only serves to reach the target, so callers get the
    // one set aside.
    return m_Interpolation.movePositionPending ? m_Interpolation.savedVelocity : m_Body->m_LinearVelocity;
}

void Rigidbody2D::SetFreezeRotation(bool on)
{
    const int value = on ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation);
    // Avoids tearing down and rebuilding the lock joints when nothing changes.
    if (value == m_Constraints)
        return;
    m_Constraints = value;
    if (m_Body != nullptr)
        RebuildConstraints(false);
}

void Rigidbody2D::SetConstraints(int value)
{
    if (value == m_Constraints)
        return;
    m_Constraints = value;
    if (m_Body != nullptr)
        RebuildConstraints(false);
}

// Returns null when the world, the ground body or this body is missing; the caller stores that and
// the axis simply has no lock.
SolverJoint2D* Rigidbody2D::MakeLockJoint(const Vector2f& axis)
{
    // A rigid line constraint from the ground body through the world centre of mass: the body
    // moves only along the axis.
    SolverWorld2D* world = Physics2DWorldState::GetWorld();
    SolverBody2D* ground = Physics2DWorldState::GetGroundBody();
    if (world == nullptr || ground == nullptr || m_Body == nullptr)
        return nullptr;
    WheelSolverJointDef2D def;
    def.Initialize(ground, m_Body, m_Body->m_Sweep.c, axis);
    // Keeps contacts possible between this body and fixtures on the ground body, which a joint
    // could otherwise switch off.
    def.collideConnected = true;
    def.frequencyHz = 0.0f;
    def.dampingRatio = 0.7f;
    def.enableMotor = false;
    return world->CreateJoint(&def);
}

// Applies m_Constraints to the body. Rotation is a property of the body, while each position lock
// is a joint anchored at the centre of mass of the moment. After a jump the old joints would drag
// the body back, so they are replaced rather than kept. With noRecreate set, the old locks go and
// none are made.
void Rigidbody2D::RebuildConstraints(bool noRecreate)
{
    if (m_Body == nullptr)
        return;
    SolverWorld2D* world = Physics2DWorldState::GetWorld();
    m_Body->ChangeFixedRotation((m_Constraints & kFreezeRotation) != 0);
    if (world != nullptr)
    {
        if (m_LockXJoint != nullptr)
            world->DestroyJoint(m_LockXJoint);
        if (m_LockYJoint != nullptr)
            world->DestroyJoint(m_LockYJoint);
    }
    m_LockXJoint = m_LockYJoint = nullptr;
    if (noRecreate)
        return;
    // The axis is the direction that stays free: freezing X leaves movement along (0, 1). With
    // both bits set, the two joints together hold the centre in place.
    if (m_Constraints & kFreezePositionX)
        m_LockXJoint = MakeLockJoint(Vector2f(0.0f, 1.0f));
    if (m_Constraints & kFreezePositionY)
        m_LockYJoint = MakeLockJoint(Vector2f(1.0f, 0.0f));
}

int Rigidbody2D::GetAttachedColliders(std::vector<Collider2D*>& out) const
{
    out.clear();
    if (m_Body == nullptr)
        return 0;
    for (SolverFixture2D* f = m_Body->m_FixtureList; f != nullptr; f = f->m_Next)
        if (f->m_UserData != nullptr)
            out.push_back(static_cast<Collider2D*>(f->m_UserData));
    // By instance ID: the order must not depend on where objects happen to live.
    std::sort(out.begin(), out.end(),
              [](const Collider2D* a, const Collider2D* b)
              { return a->GetInstanceID() < b->GetInstanceID(); });
    // A collider with three fixtures was added three times. The sort has put equal pointers side
    // by side, which std::unique needs.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return static_cast<int>(out.size());
}

void Rigidbody2D::DestroyBody(Zelva::DeactivateOperation operation)
{
    if (m_Body == nullptr)
        return;
    SolverWorld2D* world = Physics2DWorldState::GetWorld();
    std::vector<Collider2D*> colliders;
    // The colliders are copied to a list first, because rebuilding or destroying fixtures changes
    // the body's fixture list.
    if (GetAttachedColliders(colliders) > 0)
    {
        // Fixtures have to leave the body before it is destroyed. Under an active object the
        // colliders build them anew; otherwise they only drop them.
        const bool active = IsActive();
        for (Collider2D* collider : colliders)
            if (active)
                collider->RecreateFixtures(false, this);
            else
                collider->DestroyFixtures(false);
    }
    if (PhysicsManager2D* manager = RigidbodyManager2D())
        manager->RemovePairsOfRigidbody(*this);
    // From here to the clearing of the two pointers the steps equal RebuildConstraints(true); a
    // change to one belongs in the other as well.
    m_Body->ChangeFixedRotation((m_Constraints & kFreezeRotation) != 0);
    if (world != nullptr)
    {
        if (m_LockXJoint != nullptr)
            world->DestroyJoint(m_LockXJoint);
        if (m_LockYJoint != nullptr)
            world->DestroyJoint(m_LockYJoint);
    }
    m_LockXJoint = m_LockYJoint = nullptr;
    // Joint components let go of their solver joints while the body still exists. The flag is true
    // only when the component or its game object is being destroyed, not for a plain deactivation.
    for (Joint2D* joint : AttachedJointComponents(m_Body))
        joint->DestroyJoint(operation == Zelva::kDestroyComponentDeactivate ||
                            operation == Zelva::kWillDestroyGameObjectDeactivate);
    if (world != nullptr)
        world->DestroyBody(m_Body);
    // Cleared before the manager is told, so that code reached from there finds no body, and a
    // second DestroyBody does nothing.
    m_Body = nullptr;
    if (PhysicsManager2D* manager = RigidbodyManager2D())
        manager->RemoveRigidbody(*this);
}

void Rigidbody2D::RecreateAttachedJoints()
{
    for (Joint2D* joint : AttachedJointComponents(m_Body))
        joint->RecreateJoint(false);
}

// Puts the body at the origin, unrotated and at rest, without writing to the transform. The joints
// are rebuilt because their ends were set up for the old pose.
void Rigidbody2D::ResetBody()
{
    if (m_Body == nullptr)
        return;
    m_Body->SetTransform(Vector2f(0.0f, 0.0f), 0.0f);
    if (m_Body->m_Type != kSolverStaticBody)
    {
        m_Body->m_LinearVelocity = Vector2f(0.0f, 0.0f);
        if ((m_Body->m_Flags & SolverBody2D::kFixedRotation) == 0)
            m_Body->m_AngularVelocity = 0.0f;
    }
    RecreateAttachedJoints();
}

void Rigidbody2D::RecreateChildColliders()
{
    if (m_GameObject == nullptr)
        return;
    std::vector<Zelva::Component*> found;
    GetComponentsInChildren(*m_GameObject, false, Collider2D::GetClassIDStatic(), found);
    for (Zelva::Component* component : found)
    {
        Collider2D* collider = static_cast<Collider2D*>(component);
        // Disabled colliders keep no fixtures to rebuild and are passed over.
        if (collider->GetEnabled())
            collider->RecreateFixtures(false, nullptr);
    }
}

// Applies changed collision filters to the enabled colliders that have shapes and no effector.
// Without a body the list is empty and nothing happens.
void Rigidbody2D::RefilterAttachedColliders()
{
    std::vector<Collider2D*> colliders;
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        if (collider->GetEnabled() && !collider->GetUsedByEffector() && collider->GetShapeCount() > 0)
            collider->RefilterFixtures();
    // Woken so that a resting body reacts to the new filters, for instance when what it lies on no
    // longer collides.
    if (m_Body != nullptr)
        m_Body->Wake();
}

// Climbs from the object itself towards the root and returns the first body on an active object.
// If the parent's body is the excluded one, the search goes on to the grandparent, which lets a
// body that is about to vanish be skipped.
Rigidbody2D* Rigidbody2D::FindAttachedRigidbody2D(Zelva::GameObject* gameObject, const Rigidbody2D* exclude)
{
    for (Zelva::GameObject* go = gameObject; go != nullptr;)
    {
        auto* body = static_cast<Rigidbody2D*>(
            go->QueryComponentExactTypeImplementation(Rigidbody2D::GetClassIDStatic()));
        if (body != nullptr && body != exclude && go->IsActive())
            return body;
        Transform* transform = go->QueryComponentTransform();
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        go = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
    return nullptr;
}

bool Rigidbody2D::PositionMovedSinceWrite(const Transform& transform) const
{
    // Only mode 1 with a valid record has a pose to compare against; in all other cases the change
    // counts as a move.
    if (!m_Interpolation.valid || m_Interpolate != 1)
        return true;
    const Vector3f position = transform.GetPosition();
    // Tells an echo of the recorded pose from a real move: with x recorded as 2, 2.00005 is the
    // same place and 2.001 is not. Depth is ignored, and the negation makes a NaN count as moved.
    return !(std::fabs(position.x - m_Interpolation.writtenPosition.x) <= 0.0001f &&
             std::fabs(position.y - m_Interpolation.writtenPosition.y) <= 0.0001f);
}

void Rigidbody2D::OnTransformChanged(uint32_t mask)
{
    PhysicsManager2D* manager = RigidbodyManager2D();
    if (m_Body == nullptr || manager == nullptr || !manager->GetRigidbodyTransformMessagesEnabled())
        return;
    const bool messagesEnabled = manager->GetTransformMessagesEnabled();
    // With messages off, the component's own writes are ignored, and so are changes to an awake
    // dynamic body, whose pose the solver decides. Kinematic and sleeping bodies still follow
    // their transform.
    if (!messagesEnabled && (m_Interpolation.writingTransform || (!m_IsKinematic && m_Body->IsAwake())))
        return;
    if (mask & 0x20u)
        manager->AddRigidbody(*this);
    Transform* transform = m_GameObject->QueryComponentTransform();
    if (transform == nullptr)
        return;
    // Has to be decided before the recorded position is overwritten below; afterwards the
    // comparison would find no difference. Bit 0x1 selects the position and 0x2 the rotation.
    const bool positionMoved = (mask & 0x1u) && PositionMovedSinceWrite(*transform);
    const bool rotationChanged = (mask & 0x2u) != 0;
    if (mask & 0x3u)
    {
        m_Interpolation.writtenPosition = transform->GetPosition();
        m_Interpolation.writtenRotation = transform->GetRotation();
        // Starts from the body's own pose, so a change of rotation alone keeps the solver's
        // position and does not take over a smoothed one from the transform.
        Vector2f position = m_Body->GetPosition();
        float angle = m_Body->GetAngle();
        if (mask & 0x1u)
            position = Vector2f(m_Interpolation.writtenPosition.x, m_Interpolation.writtenPosition.y);
        if (mask & 0x2u)
            angle = QuaternionToZAngle2D(m_Interpolation.writtenRotation);
        if (positionMoved || rotationChanged)
        {
            m_Body->SetTransform(position, angle);
            m_Body->Wake();
            // The position locks are anchored where the body was and must be made again at the new
            // place.
            RebuildConstraints(false);
        }
        // A move made from outside overrides a pending MovePosition or MoveRotation, so the values
        // those set aside are restored for the parts that changed.
        if (messagesEnabled)
        {
            if (positionMoved)
                m_Interpolation.Reset(true);
            if (mask & 0x1u)
                m_Interpolation.RestoreMovePosition();
            if (mask & 0x2u)
                m_Interpolation.RestoreMoveRotation();
        }
    }
    else if ((mask & 0x8u) == 0)
        return;
    // Reached after a pose change, or when bit 0x8 is set without one; other messages have
    // returned by now.
    RecreateAttachedJoints();
}

// Applies an animation's root motion to the body: directly for a kinematic body, as velocity for
// the others so that the solver can still collide it. Without a body the motion is left unhandled.
void Rigidbody2D::OnAnimatorMove(RootMotion2D& motion)
{
    if (m_Body == nullptr || motion.handled)
        return;
    // The payload carries the root's new rotation: its turn about z is the new angle.
    const float angle = QuaternionToZAngle2D(motion.rotation);
    if (m_IsKinematic)
    {
        const Vector2f position(m_Body->GetPosition().x + motion.deltaPosition.x,
                                m_Body->GetPosition().y + motion.deltaPosition.y);
        m_Body->SetTransform(position, angle);
    }
    else
    {
        Transform* transform = m_GameObject->QueryComponentTransform();
        const TimeManager* time = GetTimeManager();
        const float invDt = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
        const Quaternionf q =
            transform != nullptr ? transform->GetRotation() : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        // For a unit quaternion the conjugate is the inverse, so this turns world vectors into the
        // object's frame, where y is its own up direction.
        const Quaternionf inverse = Conjugate(q);
        const Vector3f current = RotateVectorByQuat(
            inverse, Vector3f(m_Body->m_LinearVelocity.x, m_Body->m_LinearVelocity.y, 0.0f));
        Vector3f desired = RotateVectorByQuat(inverse, motion.deltaPosition * invDt);
        const float w = motion.gravityWeight;
        // The weight decides how much of the vertical speed comes from physics: 1 keeps the
        // current fall, 0 follows the animation. With a weight of 0.25, an animated speed of 4 and
        // a current one of -2, the result is 2.5.
        desired.y = (1.0f - w) * desired.y + w * current.y;
        if (m_GravityScale > 0.0f && m_Body->m_Type == kSolverDynamicBody)
        {
            m_Body->Wake();
            if (m_Body->IsAwake())
            {
                const Physics2DSettings* settings = GetPhysics2DSettings();
                const Vector2f gravity =
                    settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, -9.81f);
                // Offsets the share of gravity the animation has taken over. With weight 0, mass
                // 2, scale 1 and gravity -9.81 the added force is 19.62 upwards and cancels the
                // pull; with weight 1 it is zero.
                const float scale = -(1.0f - w) * m_Mass * m_GravityScale;
                m_Body->m_Force =
                    Vector2f(m_Body->m_Force.x + scale * gravity.x, m_Body->m_Force.y + scale * gravity.y);
            }
        }
        if (m_Body->m_Type != kSolverStaticBody)
        {
            // Back to world space, since the solver stores world velocities.
            const Vector3f velocity = RotateVectorByQuat(q, desired);
            m_Body->m_LinearVelocity = Vector2f(velocity.x, velocity.y);
            if (velocity.x != 0.0f || velocity.y != 0.0f)
                m_Body->Wake();
        }
        // Turns through velocity as well, and sets aside the present spin as for any other pending
        // rotation.
        MoveRotation(angle);
    }
    m_Body->Wake();
    // Marks the motion as consumed, so a further call with the same payload returns at once.
    motion.handled = true;
}

// Script-facing operations

namespace
{
const float kDegreesPerRadian = 57.29578f;

// Gate for the force methods: only a dynamic body qualifies, and asking wakes it. A body that is
// still not awake after that, for whatever reason, receives nothing.
bool ActsOn(SolverBody2D* body)
{
    if (body == nullptr || body->m_Type != kSolverDynamicBody)
        return false;
    body->Wake();
    return body->IsAwake();
}
} // namespace

void Rigidbody2D::SetMass(float mass)
{
    // The clamped value is kept even without a body, and CreateBody brings it in through
    // UpdateMass.
    m_Mass = ClampRange(mass, kMinMass, kMaxValue);
    if (m_Body != nullptr)
        m_Body->UpdateMass();
}

Vector2f Rigidbody2D::GetCenterOfMass() const
{
    return m_Body != nullptr ? m_Body->m_Sweep.localCenter : Vector2f(0.0f, 0.0f);
}

void Rigidbody2D::SetCenterOfMass(const Vector2f& point)
{
    // Unlike the mass, an override given while there is no body is dropped, not remembered.
    if (m_Body == nullptr)
        return;
    m_CentreOfMassOverride = point;
    m_CentreOfMassOverridden = true;
    // Comes last, so that the recalculation finds the override already in place.
    m_Body->UpdateMass();
}

Vector2f Rigidbody2D::GetWorldCenterOfMass() const
{
    return m_Body != nullptr ? m_Body->m_Sweep.c : Vector2f(0.0f, 0.0f);
}

float Rigidbody2D::GetInertia() const
{
    if (m_Body == nullptr)
        return 0.0f;
    // An explicit override is reported as it was set, whatever the body currently holds.
    return m_InertiaOverridden ? m_InertiaOverride : m_Body->m_Inertia;
}

void Rigidbody2D::SetInertia(float value)
{
    if (m_Body == nullptr)
        return;
    // An inertia of 0 or less becomes 0.0001.
    m_InertiaOverride = ClampRange(value, kMinMass, kMaxValue);
    m_InertiaOverridden = true;
    m_Body->UpdateMass();
}

void Rigidbody2D::SetLinearDrag(float value)
{
    m_LinearDrag = ClampRange(value, 0.0f, kMaxValue);
    // During a pending MovePosition the body must keep its damping of 0, so only the field
    // changes.
    if (m_Body != nullptr && !m_Interpolation.movePositionPending)
        m_Body->m_LinearDamping = m_LinearDrag;
}

void Rigidbody2D::SetAngularDrag(float value)
{
    m_AngularDrag = ClampRange(value, 0.0f, kMaxValue);
    // Same rule as for the linear drag, but tied to a pending rotation.
    if (m_Body != nullptr && !m_Interpolation.moveRotationPending)
        m_Body->m_AngularDamping = m_AngularDrag;
}

void Rigidbody2D::SetGravityScale(float value)
{
    m_GravityScale = ClampRange(value, -kMaxValue, kMaxValue);
    // The field already has the new scale; the body is left alone until the pending move is over.
    if (m_Body == nullptr || m_Interpolation.movePositionPending)
        return;
    m_Body->m_GravityScale = m_GravityScale;
    if (m_GravityScale != 0.0f)
        m_Body->Wake();
}

void Rigidbody2D::SetSleepMode(int mode)
{
    // Modes 1 and 2 act alike on an existing body. They differ in CreateBody, where 2 makes the
    // body start asleep.
    m_SleepingMode = static_cast<uint8_t>(mode >= 0 && mode <= 2 ? mode : 1);
    if (m_Body == nullptr)
        return;
    if (m_SleepingMode != 0)
        m_Body->m_Flags |= SolverBody2D::kMaySleep;
    else
    {
        m_Body->m_Flags &= ~SolverBody2D::kMaySleep;
        m_Body->Wake();
    }
}

void Rigidbody2D::SetCollisionDetectionMode(int mode)
{
    // Anything other than 1 means discrete detection, the same fallback as in CheckConsistency.
    m_CollisionDetection = static_cast<uint8_t>(mode == 1 ? 1 : 0);
    if (m_Body == nullptr)
        return;
    if (m_CollisionDetection == 1)
        m_Body->m_Flags |= SolverBody2D::kContinuous;
    else
        m_Body->m_Flags &= ~SolverBody2D::kContinuous;
}

void Rigidbody2D::SetSimulated(bool on)
{
    // Acts on the present body only; this method stores the choice in no field.
    if (m_Body != nullptr)
        m_Body->ChangeActive(on);
}

void Rigidbody2D::SetVelocity(const Vector2f& velocity)
{
    if (m_Body == nullptr)
        return;
    // The live velocity is steering the body to its target, so the new one is put aside to take
    // effect after the move.
    if (m_Interpolation.movePositionPending)
    {
        m_Interpolation.savedVelocity = velocity;
        return;
    }
    if (m_Body->m_Type == kSolverStaticBody)
        return;
    m_Body->m_LinearVelocity = velocity;
    if (velocity.x != 0.0f || velocity.y != 0.0f)
        m_Body->Wake();
}

float Rigidbody2D::GetAngularVelocity() const
{
    if (m_Body == nullptr)
        return 0.0f;
    // The solver works in radians per second while callers get degrees: a spin of 2 is reported as
    // about 114.6.
    return kDegreesPerRadian * (m_Interpolation.moveRotationPending ? m_Interpolation.savedAngularVelocity
                                                                    : m_Body->m_AngularVelocity);
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond)
{
    if (m_Body == nullptr)
        return;
    const float radians = DegreesToRadians2D(degreesPerSecond);
    // Tested before the fixed rotation check, so the value is saved whether or not the body can
    // turn at present.
    if (m_Interpolation.moveRotationPending)
    {
        m_Interpolation.savedAngularVelocity = radians;
        return;
    }
    if (m_Body->m_Type == kSolverStaticBody || (m_Body->m_Flags & SolverBody2D::kFixedRotation) != 0)
        return;
    m_Body->m_AngularVelocity = radians;
    if (radians != 0.0f)
        m_Body->Wake();
}

// Without a body the transform supplies the answer, so the position can be read while the
// component is inactive.
Vector2f Rigidbody2D::GetPosition() const
{
    if (m_Body != nullptr)
        return m_Body->GetPosition();
    const Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return Vector2f(0.0f, 0.0f);
    const Vector3f p = transform->GetPosition();
    return Vector2f(p.x, p.y);
}

void Rigidbody2D::SetPosition(const Vector2f& position)
{
    if (m_Body == nullptr)
        return;
    const Vector2f p(ClampRange(position.x, -kMaxValue, kMaxValue),
                     ClampRange(position.y, -kMaxValue, kMaxValue));
    // A jump, not a move: the angle is kept and nothing on the way is hit.
    m_Body->SetTransform(p, m_Body->GetAngle());
    m_Body->Wake();
    // The jump replaces a pending MovePosition; its borrowed velocity must not push the body on
    // from the new place.
    m_Interpolation.RestoreMovePosition();
    // The recorded pose belongs to the old place, so it must not be compared with or smoothed
    // from.
    m_Interpolation.valid = false;
}

float Rigidbody2D::GetRotation() const
{
    if (m_Body != nullptr)
        return m_Body->GetAngle() * kDegreesPerRadian;
    const Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryComponentTransform() : nullptr;
    return transform != nullptr ? QuaternionToZAngle2D(transform->GetRotation()) * kDegreesPerRadian : 0.0f;
}

void Rigidbody2D::SetRotation(float degrees)
{
    if (m_Body == nullptr)
        return;
    m_Body->SetTransform(m_Body->GetPosition(),
                         DegreesToRadians2D(ClampRange(degrees, -kMaxValue, kMaxValue)));
    m_Body->Wake();
    // Ends a pending turn only; a MovePosition under way goes on.
    m_Interpolation.RestoreMoveRotation();
    m_Interpolation.valid = false;
}

void Rigidbody2D::MovePosition(const Vector2f& target)
{
    if (m_Body == nullptr)
        return;
    const TimeManager* time = GetTimeManager();
    const float step =
        time != nullptr && time->GetFixedDeltaTime() > 0.0f ? time->GetFixedDeltaTime() : 0.02f;
    const float inverse = 1.0f / step;
    // The velocity that covers the distance in one step: from x = 1 to 1.5 with a step of 0.02 it
    // is 25 units per second.
    const Vector2f v((target.x - m_Body->GetPosition().x) * inverse,
                     (target.y - m_Body->GetPosition().y) * inverse);
    // As in MoveRotation, only the first call before the step may save the velocity.
    if (!m_Interpolation.movePositionPending)
        m_Interpolation.savedVelocity = m_Body->m_LinearVelocity;
    if (m_Body->m_Type != kSolverStaticBody)
    {
        m_Body->m_LinearVelocity = v;
        if (v.x != 0.0f || v.y != 0.0f)
            m_Body->Wake();
    }
    // Any damping would leave the body short of the target.
    m_Body->m_LinearDamping = 0.0f;
    m_Interpolation.movePositionPending = true;
}

void Rigidbody2D::MoveRotationDegrees(float degrees)
{
    MoveRotation(DegreesToRadians2D(degrees));
}

void Rigidbody2D::AddForce(const Vector2f& force, int mode)
{
    if (!ActsOn(m_Body))
        return;
    // An impulse changes the velocity at once, so 4 on a mass of 2 adds 2. A plain force is summed
    // in m_Force for the solver to apply.
    if (mode == kImpulse)
        m_Body->m_LinearVelocity = Vector2f(m_Body->m_LinearVelocity.x + m_Body->m_InvMass * force.x,
                                            m_Body->m_LinearVelocity.y + m_Body->m_InvMass * force.y);
    else
        m_Body->m_Force = Vector2f(m_Body->m_Force.x + force.x, m_Body->m_Force.y + force.y);
}

void Rigidbody2D::AddRelativeForce(const Vector2f& force, int mode)
{
    if (m_Body == nullptr)
        return;
    // Only the rotation is applied, since a force has a direction but no place: on a body turned
    // by 90 degrees, (1, 0) becomes (0, 1).
    AddForce(Mul(m_Body->m_Xf.q, force), mode);
}

void Rigidbody2D::AddForceAtPosition(const Vector2f& force, const Vector2f& point, int mode)
{
    if (!ActsOn(m_Body))
        return;
    const Vector2f arm(point.x - m_Body->m_Sweep.c.x, point.y - m_Body->m_Sweep.c.y);
    // The turning effect about the centre of mass, positive counter-clockwise: an arm of (2, 0)
    // and a force of (0, 3) give 6. A force aimed through the centre gives 0.
    const float turn = arm.x * force.y - arm.y * force.x;
    if (mode == kImpulse)
    {
        m_Body->m_LinearVelocity = Vector2f(m_Body->m_LinearVelocity.x + m_Body->m_InvMass * force.x,
                                            m_Body->m_LinearVelocity.y + m_Body->m_InvMass * force.y);
        m_Body->m_AngularVelocity += m_Body->m_InvInertia * turn;
    }
    else
    {
        m_Body->m_Force = Vector2f(m_Body->m_Force.x + force.x, m_Body->m_Force.y + force.y);
        m_Body->m_Torque += turn;
    }
}

void Rigidbody2D::AddTorque(float torque, int mode)
{
    if (!ActsOn(m_Body))
        return;
    if (mode == kImpulse)
        m_Body->m_AngularVelocity += m_Body->m_InvInertia * torque;
    else
        m_Body->m_Torque += torque;
}

// Puts the body to rest by hand. Velocities and gathered forces are cleared along with the flag,
// or they would act as soon as something wakes it.
void Rigidbody2D::Sleep()
{
    if (m_Body == nullptr)
        return;
    m_Body->m_SleepTime = 0.0f;
    m_Body->m_Flags &= ~SolverBody2D::kAwake;
    m_Body->m_LinearVelocity = Vector2f(0.0f, 0.0f);
    m_Body->m_AngularVelocity = 0.0f;
    m_Body->m_Force = Vector2f(0.0f, 0.0f);
    m_Body->m_Torque = 0.0f;
}

void Rigidbody2D::WakeUp()
{
    if (m_Body != nullptr)
        m_Body->Wake();
}

Vector2f Rigidbody2D::GetPoint(const Vector2f& worldPoint) const
{
    // World to local, by the inverse transform: for an unrotated body at (3, 0) the world point
    // (5, 1) is (2, 1).
    return m_Body != nullptr ? MulT(m_Body->m_Xf, worldPoint) : Vector2f(0.0f, 0.0f);
}

Vector2f Rigidbody2D::GetRelativePoint(const Vector2f& localPoint) const
{
    // The reverse of GetPoint, from local to world.
    return m_Body != nullptr ? Mul(m_Body->m_Xf, localPoint) : Vector2f(0.0f, 0.0f);
}

Vector2f Rigidbody2D::GetVector(const Vector2f& worldVector) const
{
    // A vector is only rotated, so the body's position does not matter here or in
    // GetRelativeVector.
    return m_Body != nullptr ? MulT(m_Body->m_Xf.q, worldVector) : Vector2f(0.0f, 0.0f);
}

Vector2f Rigidbody2D::GetRelativeVector(const Vector2f& localVector) const
{
    return m_Body != nullptr ? Mul(m_Body->m_Xf.q, localVector) : Vector2f(0.0f, 0.0f);
}

Vector2f Rigidbody2D::GetPointVelocity(const Vector2f& worldPoint) const
{
    if (m_Body == nullptr)
        return Vector2f(0.0f, 0.0f);
    const Vector2f& c = m_Body->m_Sweep.c;
    const Vector2f& v = m_Body->m_LinearVelocity;
    const float w = m_Body->m_AngularVelocity;
    // Adds the spin about the centre of mass to the linear velocity. With v = (1, 0), a spin of 2
    // and a point 3 above the centre, the result is (-5, 0).
    return Vector2f(v.x - w * (worldPoint.y - c.y), v.y + w * (worldPoint.x - c.x));
}

Vector2f Rigidbody2D::GetRelativePointVelocity(const Vector2f& localPoint) const
{
    // GetPointVelocity expects world space, so the local point is converted first.
    return m_Body != nullptr ? GetPointVelocity(Mul(m_Body->m_Xf, localPoint)) : Vector2f(0.0f, 0.0f);
}

// True as soon as one of the body's colliders touches the given one. Without a body the list is
// empty and the answer is false.
bool Rigidbody2D::IsTouching(const Collider2D* collider) const
{
    if (collider == nullptr)
        return false;
    std::vector<Collider2D*> colliders;
    GetAttachedColliders(colliders);
    for (const Collider2D* own : colliders)
        if (own->IsTouching(collider))
            return true;
    return false;
}

bool Rigidbody2D::IsTouchingLayers(int layerMask) const
{
    std::vector<Collider2D*> colliders;
    GetAttachedColliders(colliders);
    // Stops at the first collider that touches anything in the mask.
    for (const Collider2D* own : colliders)
        if (own->IsTouchingLayers(layerMask))
            return true;
    return false;
}
