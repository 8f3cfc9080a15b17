/*
 * Keeps solver joints in step with the 2D joint components that own them. Lifecycle calls and some
 * setters on the base class destroy the current solver joint and call CreateJoint; each concrete
 * type fills its own definition there and hands it to CreateSolverJoint, which adds the bodies and
 * stores the result in m_Joint. m_Joint is null whenever no solver joint exists, so setters store
 * the value first and touch the solver only when it is set. Angles are held in degrees and
 * converted to radians for the solver. Hinge and slider also save their reference angle when a
 * joint is destroyed, unless told to forget it.
 */
#include "Runtime/Physics2D/Joint2D.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>

namespace
{
float ClampDistance(float value)
{
    // The negated test also catches NaN, which fails every comparison: NaN, 0 and -3 all become
    // 0.005, while 2000000 becomes 1000000.
    if (!(value >= 0.005f))
        return 0.005f;
    return value > 1000000.0f ? 1000000.0f : value;
}

// Without a transform the scale counts as 1, so anchors pass through unchanged.
Vector2f LossyScaleXY(const Zelva::Component& component)
{
    const Transform* transform = component.GetGameObject().QueryComponentTransform();
    if (transform == nullptr)
        return Vector2f(1.0f, 1.0f);
    const Vector3f scale = transform->GetWorldScaleLossy();
    return Vector2f(scale.x, scale.y);
}
} // namespace

// Joint2D

Joint2D::Joint2D(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Joint2D::~Joint2D() = default;

void Joint2D::InitializeClass()
{
    // Lets data saved under the name m_CollideConnected load into m_EnableCollision.
    RegisterAllowNameConversion("Joint2D", "m_CollideConnected", "m_EnableCollision");
}

template <class TransferFunction> void Joint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    // Pads the stream after the bool. Field order and alignment make up the stored layout, so
    // changing either breaks reading of existing data.
    transfer.Align();
    transfer.Transfer(m_ConnectedRigidBody, "m_ConnectedRigidBody");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Joint2D)

void Joint2D::Reset()
{
    Super::Reset();
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = false;
    m_LastConnectedBody = 0;
}

void Joint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The default mode is matched exactly, the other as a flag bit that may be combined with more.
    // In other modes the existing joint is left alone.
    if (mode == kDefaultAwakeFromLoad || (mode & kInstantiateOrCreateFromCodeAwakeFromLoad))
    {
        // A connected body that differs from the one last seen makes the saved reference angle
        // meaningless, so the flag tells hinge and slider to drop it.
        DestroyJoint(m_ConnectedRigidBody.GetInstanceID() != m_LastConnectedBody);
        if (LiveAndEnabled())
            CreateJoint();
    }
    // Updated only after the comparison above; setting it earlier would hide a changed connection.
    m_LastConnectedBody = m_ConnectedRigidBody.GetInstanceID();
    if (mode == kDefaultAwakeFromLoad && m_GameObject != nullptr)
    {
        // Joined bodies may or may not collide depending on m_EnableCollision, so the colliders on
        // both sides are refiltered once the joint is settled.
        if (auto* own = static_cast<Rigidbody2D*>(
                m_GameObject->QueryComponentExactTypeImplementation(Rigidbody2D::GetClassIDStatic())))
            own->RefilterAttachedColliders();
        if (Rigidbody2D* connected = GetConnectedBody())
            connected->RefilterAttachedColliders();
    }
}

void Joint2D::Deactivate(Zelva::DeactivateOperation operation)
{
    // The reference angle is dropped when the component or its object is going away for good. Any
    // other deactivation keeps it for the next joint.
    DestroyJoint(operation == Zelva::kDestroyComponentDeactivate ||
                 operation == Zelva::kWillDestroyGameObjectDeactivate);
    Super::Deactivate(operation);
}

void Joint2D::AddToManager()
{
    // AwakeFromLoad may already have built a joint. Creating another without this would overwrite
    // m_Joint and leave the first one in the world.
    DestroyJoint(false);
    if (LiveAndEnabled())
        CreateJoint();
}

void Joint2D::RemoveFromManager()
{
    // Passing false keeps the reference angle, so disabling and enabling again does not shift the
    // zero pose of a hinge or slider.
    DestroyJoint(false);
}

// The flag has no effect here; the hinge and slider versions act on it before calling this one.
// Repeated calls are harmless, since the pointer is cleared after the first.
void Joint2D::DestroyJoint(bool)
{
    if (m_Joint == nullptr)
        return;
    // With no world there is nothing to remove the joint from, and only the pointer is dropped.
    if (SolverWorld2D* world = Physics2DWorldState::GetWorld())
        world->DestroyJoint(m_Joint);
    m_Joint = nullptr;
}

// For settings that a live solver joint is not patched with. Pass true to have hinge and slider
// measure a fresh reference angle, false to carry the old one over.
void Joint2D::RecreateJoint(bool forget)
{
    DestroyJoint(forget);
    if (LiveAndEnabled())
        CreateJoint();
}

Rigidbody2D* Joint2D::GetConnectedBody() const
{
    return m_ConnectedRigidBody;
}

// Returns null when there is no game object, no Rigidbody2D on it, or no body may be created.
// Although const, it can create the solver body as a side effect.
SolverBody2D* Joint2D::GetBodyA() const
{
    if (m_GameObject == nullptr)
        return nullptr;
    auto* own = static_cast<Rigidbody2D*>(
        m_GameObject->QueryComponentExactTypeImplementation(Rigidbody2D::GetClassIDStatic()));
    if (own == nullptr)
        return nullptr;
    // The joint may be set up before the rigidbody has made its solver body, so the body is made
    // on demand.
    if (own->GetBody() == nullptr && own->MayCreateBody())
        own->CreateBody();
    return own->GetBody();
}

// No connected rigidbody means the joint is pinned to the ground body. A connected rigidbody that
// has no body and may not create one gives null instead, which makes CreateSolverJoint give up
// rather than pin to the ground.
SolverBody2D* Joint2D::GetBodyB() const
{
    if (Rigidbody2D* connected = GetConnectedBody())
    {
        if (connected->GetBody() == nullptr && connected->MayCreateBody())
            connected->CreateBody();
        return connected->GetBody();
    }
    return Physics2DWorldState::GetGroundBody();
}

// A missing connected body is acceptable here, an inactive one is not. WheelJoint2D has a stricter
// test of its own.
bool Joint2D::MayCreate() const
{
    if (!IsActive())
        return false;
    const Rigidbody2D* connected = GetConnectedBody();
    return connected == nullptr || connected->IsActive();
}

void Joint2D::SetConnectedBody(int32_t instanceID)
{
    m_ConnectedRigidBody.SetInstanceID(instanceID);
    // Recorded here so that a later AwakeFromLoad does not take this same change for a new one and
    // forget the reference angle again.
    m_LastConnectedBody = instanceID;
    // The old reference angle was measured against the previous body, so it is forgotten.
    DestroyJoint(true);
    if (LiveAndEnabled())
        CreateJoint();
}

void Joint2D::SetEnableCollision(bool enable)
{
    m_EnableCollision = enable;
    // The collision flag is handed to the solver through the definition, so a change needs a new
    // joint. The bodies stay the same, hence the reference angle is kept.
    DestroyJoint(false);
    if (LiveAndEnabled())
        CreateJoint();
}

// Last step shared by the joint types. The caller must have filled the type-specific fields, and
// any earlier joint must already be destroyed, because m_Joint is overwritten. On an early return
// m_Joint is left as it was, which is null after DestroyJoint.
void Joint2D::CreateSolverJoint(SolverJointDef2D& def)
{
    if (!IsActive())
        return;
    SolverBody2D* a = GetBodyA();
    SolverBody2D* b = GetBodyB();
    if (a == nullptr || b == nullptr)
        return;
    // Happens when the connected rigidbody is the one on this same object. A warning is logged and
    // no joint is made.
    if (a == b)
    {
        char message[512];
        // Bounded by the buffer size, so a very long object name is cut off instead of overrunning
        // it.
        std::snprintf(message, sizeof(message), "Cannot create 2D joint on '%s' as it connects to itself.\n",
                      m_GameObject->GetName());
        WarningStringObject(message, GetInstanceID());
        return;
    }
    def.bodyA = a;
    def.bodyB = b;
    def.collideConnected = m_EnableCollision;
    // Links the solver joint back to its component.
    def.userData = this;
    if (SolverWorld2D* world = Physics2DWorldState::GetWorld())
        m_Joint = world->CreateJoint(&def);
    // Bodies at rest have to wake for the new constraint to act on them.
    a->Wake();
    b->Wake();
}

// AnchoredJoint2D

AnchoredJoint2D::AnchoredJoint2D(MemLabelId label, ObjectCreationMode mode) : Joint2D(label, mode) {}

AnchoredJoint2D::~AnchoredJoint2D() = default;

template <class TransferFunction> void AnchoredJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(AnchoredJoint2D)

void AnchoredJoint2D::Reset()
{
    Super::Reset();
    m_Anchor = Vector2f(0.0f, 0.0f);
    m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
}

void AnchoredJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    // One bad coordinate resets the whole anchor: (NaN, 3) becomes (0, 0), not (0, 3).
    for (Vector2f* anchor : {&m_Anchor, &m_ConnectedAnchor})
        if (!IsFinite2D(anchor->x) || !IsFinite2D(anchor->y))
            *anchor = Vector2f(0.0f, 0.0f);
}

void AnchoredJoint2D::SetAnchor(const Vector2f& anchor)
{
    m_Anchor = anchor;
    // Anchors reach the solver scaled and through the definition, so the joint is rebuilt. Without
    // a joint the value waits for the next CreateJoint.
    if (m_Joint != nullptr)
        RecreateJoint(false);
}

void AnchoredJoint2D::SetConnectedAnchor(const Vector2f& anchor)
{
    m_ConnectedAnchor = anchor;
    if (m_Joint != nullptr)
        RecreateJoint(false);
}

// Applies the transform's scale to the anchor before it goes to the solver: (0.5, 1) under a scale
// of (2, 3) becomes (1, 3). A negative scale mirrors it.
Vector2f AnchoredJoint2D::ScaledAnchor() const
{
    const Vector2f s = LossyScaleXY(*this);
    return Vector2f(m_Anchor.x * s.x, m_Anchor.y * s.y);
}

Vector2f AnchoredJoint2D::ScaledConnectedAnchor() const
{
    const Rigidbody2D* connected = GetConnectedBody();
    // The connected anchor follows the connected body's scale, not this object's. With no
    // connected body it belongs to the ground body and stays unscaled.
    const Vector2f s = connected != nullptr ? LossyScaleXY(*connected) : Vector2f(1.0f, 1.0f);
    return Vector2f(m_ConnectedAnchor.x * s.x, m_ConnectedAnchor.y * s.y);
}

// DistanceJoint2D

DistanceJoint2D::DistanceJoint2D(MemLabelId label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

DistanceJoint2D::~DistanceJoint2D() = default;

template <class TransferFunction> void DistanceJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_MaxDistanceOnly, "m_MaxDistanceOnly");
    transfer.Align();
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(DistanceJoint2D)

void DistanceJoint2D::Reset()
{
    Super::Reset();
    m_Distance = 1.0f;
    m_MaxDistanceOnly = false;
}

void DistanceJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Distance = ClampDistance(m_Distance);
}

// One component stands for two solver joint types: a rope that caps the distance, or a distance
// joint that holds it. Code that casts m_Joint must therefore check its type.
void DistanceJoint2D::CreateJoint()
{
    if (!MayCreate())
        return;
    if (m_MaxDistanceOnly)
    {
        RopeSolverJointDef2D rope;
        rope.localAnchorA = ScaledAnchor();
        rope.localAnchorB = ScaledConnectedAnchor();
        rope.maxLength = m_Distance;
        CreateSolverJoint(rope);
        return;
    }
    DistanceSolverJointDef2D def;
    def.localAnchorA = ScaledAnchor();
    def.localAnchorB = ScaledConnectedAnchor();
    def.length = m_Distance;
    // SpringJoint2D fills the same definition from its fields; here both spring values are fixed.
    def.frequencyHz = 0.0f;
    def.dampingRatio = 1.0f;
    CreateSolverJoint(def);
}

void DistanceJoint2D::SetDistance(float distance)
{
    m_Distance = ClampDistance(distance);
    if (m_Joint == nullptr)
        return;
    // The live joint is patched in place, with no rebuild. The type tag picks the cast, because
    // the length sits in a different member of each solver type.
    if (m_Joint->m_Type == kSolverRopeJoint)
        static_cast<RopeSolverJoint2D*>(m_Joint)->m_MaxLength = m_Distance;
    else if (m_Joint->m_Type == kSolverDistanceJoint)
        static_cast<DistanceSolverJoint2D*>(m_Joint)->m_Length = m_Distance;
}

void DistanceJoint2D::SetMaxDistanceOnly(bool only)
{
    // Skips a needless rebuild when nothing changes. A real change swaps the solver joint type,
    // which cannot be done in place.
    if (only == m_MaxDistanceOnly)
        return;
    m_MaxDistanceOnly = only;
    if (m_Joint != nullptr)
        RecreateJoint(false);
}

namespace
{
float ClampUnit(float value)
{
    if (!(value >= 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

// NaN fails the first test and gives the lower bound, so a NaN frequency ends up as 0. Expects
// lower to be no greater than upper.
float ClampRange2D(float value, float lower, float upper)
{
    if (!(value >= lower))
        return lower;
    return value > upper ? upper : value;
}

// The solver wants the inverse time step: 0.02 is passed on as 50. Steps under 0.0001, including
// zero and negative ones, give a zero force instead of a huge or infinite factor.
Vector2f ReactionForceOf(const SolverJoint2D* joint, float timeStep)
{
    if (joint == nullptr || timeStep < 0.0001f)
        return Vector2f(0.0f, 0.0f);
    return joint->ReactionForce(1.0f / timeStep);
}

float ReactionTorqueOf(const SolverJoint2D* joint, float timeStep)
{
    if (joint == nullptr || timeStep < 0.0001f)
        return 0.0f;
    return joint->ReactionTorque(1.0f / timeStep);
}
} // namespace

Vector2f DistanceJoint2D::GetReactionForce(float timeStep) const
{
    return ReactionForceOf(m_Joint, timeStep);
}

float DistanceJoint2D::GetReactionTorque(float timeStep) const
{
    return ReactionTorqueOf(m_Joint, timeStep);
}

// SpringJoint2D

SpringJoint2D::SpringJoint2D(MemLabelId label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

SpringJoint2D::~SpringJoint2D() = default;

template <class TransferFunction> void SpringJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(SpringJoint2D)

void SpringJoint2D::Reset()
{
    Super::Reset();
    m_Distance = 1.0f;
    m_DampingRatio = 0.0f;
    m_Frequency = 1.0f;
}

void SpringJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Distance = ClampDistance(m_Distance);
    m_DampingRatio = ClampUnit(m_DampingRatio);
    m_Frequency = ClampRange2D(m_Frequency, 0.0f, 1000000.0f);
}

void SpringJoint2D::CreateJoint()
{
    if (!MayCreate())
        return;
    DistanceSolverJointDef2D def;
    def.localAnchorA = ScaledAnchor();
    def.localAnchorB = ScaledConnectedAnchor();
    def.length = m_Distance;
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    CreateSolverJoint(def);
}

void SpringJoint2D::SetDistance(float distance)
{
    m_Distance = ClampDistance(distance);
    // SpringJoint2D creates nothing but distance solver joints, so this cast needs no type check,
    // unlike the one in DistanceJoint2D.
    if (m_Joint != nullptr)
        static_cast<DistanceSolverJoint2D*>(m_Joint)->m_Length = m_Distance;
}

void SpringJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = ClampUnit(ratio);
    if (m_Joint != nullptr)
        static_cast<DistanceSolverJoint2D*>(m_Joint)->m_DampingRatio = m_DampingRatio;
}

void SpringJoint2D::SetFrequency(float frequency)
{
    m_Frequency = ClampRange2D(frequency, 0.0f, 1000000.0f);
    if (m_Joint != nullptr)
        static_cast<DistanceSolverJoint2D*>(m_Joint)->m_FrequencyHz = m_Frequency;
}

Vector2f SpringJoint2D::GetReactionForce(float timeStep) const
{
    return ReactionForceOf(m_Joint, timeStep);
}

float SpringJoint2D::GetReactionTorque(float timeStep) const
{
    return ReactionTorqueOf(m_Joint, timeStep);
}

// WheelJoint2D

template <class TransferFunction> void JointSuspension2D::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
    // Older data holds a direction vector in place of the angle, so it is read into a local and
    // converted to degrees.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // Version 1 kept the axis as a vector.
        Vector2f axis(0.0f, 1.0f);
        transfer.Transfer(axis, "m_LocalAxis");
        // Radians over 2 pi times 360. An axis of (0, 1) gives pi/2 and so 90 degrees; (1, 1)
        // gives 45. A non-finite axis falls back to 90, the angle of the default axis.
        m_Angle = IsFinite2D(axis.x) && IsFinite2D(axis.y)
                      ? std::atan2(axis.y, axis.x) * 0.5f / 3.1415927f * 360.0f
                      : 90.0f;
    }
    else
        transfer.Transfer(m_Angle, "m_Angle");
}

WheelJoint2D::WheelJoint2D(MemLabelId label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

WheelJoint2D::~WheelJoint2D() = default;

template <class TransferFunction> void WheelJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Suspension, "m_Suspension");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(WheelJoint2D)

void WheelJoint2D::Reset()
{
    Super::Reset();
    m_Suspension = JointSuspension2D();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
}

void WheelJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Suspension.m_DampingRatio = ClampUnit(m_Suspension.m_DampingRatio);
    m_Suspension.m_Frequency = ClampRange2D(m_Suspension.m_Frequency, 0.0f, 1000000.0f);
    m_Suspension.m_Angle = ClampRange2D(m_Suspension.m_Angle, -1000000.0f, 1000000.0f);
    m_Motor.m_MotorSpeed = ClampRange2D(m_Motor.m_MotorSpeed, -1000000.0f, 1000000.0f);
    m_Motor.m_MaximumMotorForce = ClampRange2D(m_Motor.m_MaximumMotorForce, 0.0f, 1000000.0f);
}

void WheelJoint2D::CreateJoint()
{
    // A wheel always needs an active connected body.
    const Rigidbody2D* connected = GetConnectedBody();
    // MayCreate would accept a missing connected body and pin the wheel to the ground, so the test
    // is written out here.
    if (!IsActive() || connected == nullptr || !connected->IsActive())
        return;
    WheelSolverJointDef2D def;
    def.localAnchorA = ScaledAnchor();
    def.localAnchorB = ScaledConnectedAnchor();
    // Degrees to radians: 90 / 360 * 2 * pi is about 1.571, which gives the axis (0, 1) in body
    // A's space.
    const float a = m_Suspension.m_Angle / 360.0f * 2.0f * 3.1415927f;
    def.localAxisA = Vector2f(std::cos(a), std::sin(a));
    def.enableMotor = m_UseMotor;
    // The shared motor type calls its limit a force, but a wheel motor turns, so the solver takes
    // the value as a torque.
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    def.motorSpeed = DegreesToRadians2D(m_Motor.m_MotorSpeed);
    def.frequencyHz = m_Suspension.m_Frequency;
    def.dampingRatio = m_Suspension.m_DampingRatio;
    CreateSolverJoint(def);
}

void WheelJoint2D::SetUseMotor(bool use)
{
    m_UseMotor = use;
    if (m_Joint != nullptr)
        static_cast<WheelSolverJoint2D*>(m_Joint)->EnableMotor(use);
}

void WheelJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = motor;
    // Assigning a motor also switches it on, whatever m_UseMotor was before.
    m_UseMotor = true;
    if (m_Joint == nullptr)
        return;
    auto* wheel = static_cast<WheelSolverJoint2D*>(m_Joint);
    wheel->EnableMotor(true);
    wheel->SetMotorSpeed(DegreesToRadians2D(motor.m_MotorSpeed));
    wheel->SetMaxMotorTorque(motor.m_MaximumMotorForce);
}

void WheelJoint2D::SetSuspension(const JointSuspension2D& suspension)
{
    m_Suspension = suspension;
    // The angle becomes the solver's local axis through the definition, so the joint is rebuilt
    // instead of patched.
    if (m_Joint != nullptr)
        RecreateJoint(false);
}

// Distance from anchor A to anchor B along the suspension axis, in world space. With pA (0, 0), pB
// (1, 3) and axis (0, 1) the result is 3; the sideways offset of 1 does not count.
float WheelJoint2D::GetJointTranslation() const
{
    if (m_Joint == nullptr)
        return 0.0f;
    const auto* wheel = static_cast<const WheelSolverJoint2D*>(m_Joint);
    const Vector2f pA = Mul(m_Joint->m_BodyA->m_Xf, wheel->m_LocalAnchorA);
    const Vector2f pB = Mul(m_Joint->m_BodyB->m_Xf, wheel->m_LocalAnchorB);
    // The axis is a direction, so it takes only the body's rotation and not its position.
    const Vector2f axis = Mul(m_Joint->m_BodyA->m_Xf.q, wheel->m_LocalXAxisA);
    return Dot(pB - pA, axis);
}

float WheelJoint2D::GetJointSpeed() const
{
    if (m_Joint == nullptr)
        return 0.0f;
    // Spin of body B relative to body A, in degrees per second. Two bodies turning at the same
    // rate give 0.
    return (m_Joint->m_BodyB->m_AngularVelocity - m_Joint->m_BodyA->m_AngularVelocity) * kRadiansToDegrees2D;
}

float WheelJoint2D::GetMotorTorque(float timeStep) const
{
    if (m_Joint == nullptr || timeStep < 0.0001f)
        return 0.0f;
    // Impulse over time gives torque: an impulse of 0.5 in a step of 0.02 reads as 25.
    return static_cast<const WheelSolverJoint2D*>(m_Joint)->m_MotorImpulse * (1.0f / timeStep);
}

namespace
{
// Despite its name it also bounds motor speeds and slider translations.
const float kAngleRange = 1000000.0f;

void ClampMotor(JointMotor2D& motor)
{
    motor.m_MotorSpeed = ClampRange2D(motor.m_MotorSpeed, -kAngleRange, kAngleRange);
    motor.m_MaximumMotorForce = ClampRange2D(motor.m_MaximumMotorForce, 0.0f, 1000000.0f);
}

// Each value within range; an upper below the lower is raised to it.
void ClampTranslationLimits(JointTranslationLimits2D& limits)
{
    limits.m_LowerTranslation = ClampRange2D(limits.m_LowerTranslation, -kAngleRange, kAngleRange);
    limits.m_UpperTranslation = ClampRange2D(limits.m_UpperTranslation, -kAngleRange, kAngleRange);
    // Runs after both values are clamped, so NaN is already gone and the comparison can be relied
    // on. A lower of 5 with an upper of 2 ends as 5 and 5.
    if (limits.m_UpperTranslation < limits.m_LowerTranslation)
        limits.m_UpperTranslation = limits.m_LowerTranslation;
}

// Body B's angle less body A's, the reference of a new hinge or slider.
float RelativeAngle(const SolverBody2D* a, const SolverBody2D* b)
{
    // In radians. A missing body gives 0, which does no harm because CreateSolverJoint then
    // refuses to build the joint.
    return a != nullptr && b != nullptr ? b->m_Sweep.a - a->m_Sweep.a : 0.0f;
}
} // namespace

// HingeJoint2D

HingeJoint2D::HingeJoint2D(MemLabelId label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

HingeJoint2D::~HingeJoint2D() = default;

template <class TransferFunction> void HingeJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_AngleLimits, "m_AngleLimits");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(HingeJoint2D)

void HingeJoint2D::Reset()
{
    Super::Reset();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_AngleLimits = JointAngleLimits2D();
}

void HingeJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampMotor(m_Motor);
    // The two angles are clamped but not put in order; a reversed pair is kept as entered and
    // sorted when it goes to the solver.
    m_AngleLimits.m_LowerAngle = ClampRange2D(m_AngleLimits.m_LowerAngle, -kAngleRange, kAngleRange);
    m_AngleLimits.m_UpperAngle = ClampRange2D(m_AngleLimits.m_UpperAngle, -kAngleRange, kAngleRange);
}

void HingeJoint2D::FillDefinition(RevoluteSolverJointDef2D& def) const
{
    def.localAnchorA = ScaledAnchor();
    def.localAnchorB = ScaledConnectedAnchor();
    // A saved angle wins over the current pose. Otherwise the present angle between the bodies
    // becomes the zero point; asking for the bodies may create them.
    def.referenceAngle =
        m_UseSavedReferenceAngle ? m_SavedReferenceAngle : RelativeAngle(GetBodyA(), GetBodyB());
    def.enableLimit = m_UseLimits;
    const float lower = DegreesToRadians2D(m_AngleLimits.m_LowerAngle);
    const float upper = DegreesToRadians2D(m_AngleLimits.m_UpperAngle);
    // The solver gets an ordered pair even if the user entered it reversed: 90 and -45 become
    // about -0.785 and 1.571.
    def.lowerAngle = std::fmin(lower, upper);
    def.upperAngle = std::fmax(lower, upper);
    def.enableMotor = m_UseMotor;
    def.motorSpeed = DegreesToRadians2D(m_Motor.m_MotorSpeed);
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
}

void HingeJoint2D::CreateJoint()
{
    if (!MayCreate())
        return;
    RevoluteSolverJointDef2D def;
    // Filled only after MayCreate has passed, since filling can create solver bodies.
    FillDefinition(def);
    CreateSolverJoint(def);
}

void HingeJoint2D::DestroyJoint(bool forget)
{
    // With false and no live joint neither branch runs, so an angle saved earlier survives
    // repeated calls, such as RemoveFromManager followed by AddToManager.
    if (forget)
        m_UseSavedReferenceAngle = false;
    else if (m_Joint != nullptr)
    {
        // Carried into the next joint so the bodies keep their relative rest angle.
        m_SavedReferenceAngle = static_cast<RevoluteSolverJoint2D*>(m_Joint)->m_ReferenceAngle;
        m_UseSavedReferenceAngle = true;
    }
    // Must come last: it destroys the joint and clears m_Joint, from which the reference angle was
    // just read.
    Super::DestroyJoint(forget);
}

namespace
{
// Unchecked cast, valid because a hinge creates only revolute joints. Callers test m_Joint for
// null first.
RevoluteSolverJoint2D* Revolute(SolverJoint2D* joint)
{
    return static_cast<RevoluteSolverJoint2D*>(joint);
}
} // namespace

void HingeJoint2D::SetUseMotor(bool use)
{
    m_UseMotor = use;
    if (m_Joint != nullptr)
        Revolute(m_Joint)->EnableMotor(use);
}

void HingeJoint2D::SetUseLimits(bool use)
{
    m_UseLimits = use;
    if (m_Joint != nullptr)
        Revolute(m_Joint)->EnableLimit(use);
}

void HingeJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = motor;
    // Clamped before anything reaches the solver, so the live joint and the stored field hold the
    // same motor.
    ClampMotor(m_Motor);
    m_UseMotor = true;
    if (m_Joint == nullptr)
        return;
    RevoluteSolverJoint2D* revolute = Revolute(m_Joint);
    revolute->EnableMotor(true);
    revolute->SetMotorSpeed(DegreesToRadians2D(m_Motor.m_MotorSpeed));
    revolute->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
}

void HingeJoint2D::SetLimits(const JointAngleLimits2D& limits)
{
    m_AngleLimits.m_LowerAngle = ClampRange2D(limits.m_LowerAngle, -kAngleRange, kAngleRange);
    m_AngleLimits.m_UpperAngle = ClampRange2D(limits.m_UpperAngle, -kAngleRange, kAngleRange);
    // Setting limits also turns them on, just as SetMotor turns on the motor.
    m_UseLimits = true;
    if (m_Joint == nullptr)
        return;
    const float lower = DegreesToRadians2D(m_AngleLimits.m_LowerAngle);
    const float upper = DegreesToRadians2D(m_AngleLimits.m_UpperAngle);
    RevoluteSolverJoint2D* revolute = Revolute(m_Joint);
    revolute->EnableLimit(true);
    // Sorted as in FillDefinition, so a live joint and a rebuilt one get the same limits.
    revolute->SetLimits(std::fmin(lower, upper), std::fmax(lower, upper));
}

int HingeJoint2D::GetLimitState() const
{
    return m_Joint != nullptr ? Revolute(m_Joint)->m_LimitState : 0;
}

float HingeJoint2D::GetReferenceAngle() const
{
    return m_Joint != nullptr ? Revolute(m_Joint)->m_ReferenceAngle * kRadiansToDegrees2D : 0.0f;
}

float HingeJoint2D::GetJointAngle() const
{
    // The solver works in radians. Without a joint the result is 0, which cannot be told apart
    // from a real angle of 0.
    return m_Joint != nullptr ? Revolute(m_Joint)->GetJointAngle() * kRadiansToDegrees2D : 0.0f;
}

float HingeJoint2D::GetJointSpeed() const
{
    return m_Joint != nullptr ? Revolute(m_Joint)->GetJointSpeed() * kRadiansToDegrees2D : 0.0f;
}

Vector2f HingeJoint2D::GetReactionForce(float timeStep) const
{
    return ReactionForceOf(m_Joint, timeStep);
}

float HingeJoint2D::GetReactionTorque(float timeStep) const
{
    return ReactionTorqueOf(m_Joint, timeStep);
}

float HingeJoint2D::GetMotorTorque(float timeStep) const
{
    if (m_Joint == nullptr || timeStep < 0.0001f)
        return 0.0f;
    return Revolute(m_Joint)->GetMotorTorque(1.0f / timeStep);
}

// SliderJoint2D

SliderJoint2D::SliderJoint2D(MemLabelId label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

SliderJoint2D::~SliderJoint2D() = default;

template <class TransferFunction> void SliderJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Angle, "m_Angle");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_TranslationLimits, "m_TranslationLimits");
    // The upgrades are compiled only for the SafeBinaryRead transfer, and run after the fields
    // have been read.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Version 1 angles are offset by 90 degrees: a stored 90 becomes 0. Such data also passes
        // the next test, so both upgrades apply to it.
        if (transfer.IsVersionSmallerOrEqual(1))
            m_Angle -= 90.0f;
        // Rescales older motor speeds, 100 becoming about 1.745, because the speed now goes to the
        // solver without conversion.
        if (transfer.IsVersionSmallerOrEqual(2))
            m_Motor.m_MotorSpeed *= 0.01745329238474369f;
    }
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(SliderJoint2D)

void SliderJoint2D::Reset()
{
    Super::Reset();
    m_Angle = 0.0f;
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_TranslationLimits = JointTranslationLimits2D();
}

void SliderJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Angle = ClampRange2D(m_Angle, -kAngleRange, kAngleRange);
    ClampMotor(m_Motor);
    // Unlike hinge angles, a reversed pair is not swapped: the upper limit is raised to the lower
    // one.
    ClampTranslationLimits(m_TranslationLimits);
}

void SliderJoint2D::FillDefinition(PrismaticSolverJointDef2D& def) const
{
    def.localAnchorA = ScaledAnchor();
    def.localAnchorB = ScaledConnectedAnchor();
    const float a = DegreesToRadians2D(m_Angle);
    // Slide direction in body A's space: 0 degrees gives (1, 0), 90 gives (0, 1).
    def.localAxisA = Vector2f(std::cos(a), std::sin(a));
    def.referenceAngle =
        m_UseSavedReferenceAngle ? m_SavedReferenceAngle : RelativeAngle(GetBodyA(), GetBodyB());
    def.enableLimit = m_UseLimits;
    def.lowerTranslation =
        std::fmin(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    def.upperTranslation =
        std::fmax(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    def.enableMotor = m_UseMotor;
    def.maxMotorForce = m_Motor.m_MaximumMotorForce;
    // A slider's motor speed is linear, so it is not converted from degrees as the hinge's is.
    def.motorSpeed = m_Motor.m_MotorSpeed;
}

void SliderJoint2D::CreateJoint()
{
    if (!MayCreate())
        return;
    PrismaticSolverJointDef2D def;
    FillDefinition(def);
    CreateSolverJoint(def);
}

void SliderJoint2D::DestroyJoint(bool forget)
{
    // Same scheme as the hinge: forget clears the saved angle, otherwise it is read from the live
    // joint before the base call destroys it.
    if (forget)
        m_UseSavedReferenceAngle = false;
    else if (m_Joint != nullptr)
    {
        m_SavedReferenceAngle = static_cast<PrismaticSolverJoint2D*>(m_Joint)->m_ReferenceAngle;
        m_UseSavedReferenceAngle = true;
    }
    Super::DestroyJoint(forget);
}

void SliderJoint2D::SetAngle(float degrees)
{
    m_Angle = ClampRange2D(degrees, -kAngleRange, kAngleRange);
    // Passing true drops the saved reference angle, so the new joint takes the bodies' current
    // relative angle as its zero. Anchor changes pass false and keep the old one.
    if (m_Joint != nullptr)
        RecreateJoint(true);
}

namespace
{
// Unchecked cast, valid because a slider creates only prismatic joints.
PrismaticSolverJoint2D* Prismatic(SolverJoint2D* joint)
{
    return static_cast<PrismaticSolverJoint2D*>(joint);
}
} // namespace

void SliderJoint2D::SetUseMotor(bool use)
{
    m_UseMotor = use;
    if (m_Joint != nullptr)
        Prismatic(m_Joint)->EnableMotor(use);
}

void SliderJoint2D::SetUseLimits(bool use)
{
    m_UseLimits = use;
    if (m_Joint != nullptr)
        Prismatic(m_Joint)->EnableLimit(use);
}

void SliderJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = motor;
    ClampMotor(m_Motor);
    m_UseMotor = true;
    if (m_Joint == nullptr)
        return;
    PrismaticSolverJoint2D* prismatic = Prismatic(m_Joint);
    prismatic->EnableMotor(true);
    prismatic->SetMotorSpeed(m_Motor.m_MotorSpeed);
    prismatic->SetMaxMotorForce(m_Motor.m_MaximumMotorForce);
}

void SliderJoint2D::SetLimits(const JointTranslationLimits2D& limits)
{
    m_TranslationLimits = limits;
    // Leaves the pair clamped and ordered, so it can go to the solver below without sorting.
    // Limits of 5 and 2 hold the slider at 5.
    ClampTranslationLimits(m_TranslationLimits);
    m_UseLimits = true;
    if (m_Joint == nullptr)
        return;
    PrismaticSolverJoint2D* prismatic = Prismatic(m_Joint);
    prismatic->EnableLimit(true);
    prismatic->SetLimits(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
}

int SliderJoint2D::GetLimitState() const
{
    return m_Joint != nullptr ? Prismatic(m_Joint)->m_LimitState : 0;
}

float SliderJoint2D::GetReferenceAngle() const
{
    return m_Joint != nullptr ? Prismatic(m_Joint)->m_ReferenceAngle * kRadiansToDegrees2D : 0.0f;
}

float SliderJoint2D::GetJointTranslation() const
{
    return m_Joint != nullptr ? Prismatic(m_Joint)->GetJointTranslation() : 0.0f;
}

float SliderJoint2D::GetJointSpeed() const
{
    // Linear speed, returned without the radian conversion used by the hinge and wheel versions.
    return m_Joint != nullptr ? Prismatic(m_Joint)->GetJointSpeed() : 0.0f;
}

Vector2f SliderJoint2D::GetReactionForce(float timeStep) const
{
    return ReactionForceOf(m_Joint, timeStep);
}

float SliderJoint2D::GetReactionTorque(float timeStep) const
{
    return ReactionTorqueOf(m_Joint, timeStep);
}

float SliderJoint2D::GetMotorForce(float timeStep) const
{
    if (m_Joint == nullptr || timeStep < 0.0001f)
        return 0.0f;
    // As with the reaction getters, the solver takes the inverse step; the test above keeps the
    // division away from zero.
    return Prismatic(m_Joint)->GetMotorForce(1.0f / timeStep);
}
