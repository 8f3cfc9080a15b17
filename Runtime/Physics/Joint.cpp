/*
 * Carries the state that joints share, from serialized settings to a live kit joint, and adds the
 * fixed and spring joints on top. A subclass's Create makes the kit joint if it can and ends in
 * FinalizeCreate, which sets the common flags, puts the right actors in the two slots and writes
 * the frames when needed. m_FramesDirty records that the frames must be written from the anchors
 * and axis again. Slot 0 normally holds the own body and slot 1 the connected one, where an empty
 * slot means the world. ReleaseJoint undoes all this, and HandOverJointsOf keeps joints valid when
 * an actor is replaced or goes away.
 */
#include "Runtime/Physics/Joint.h"

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Meshes/RendererBounds.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/JointParameters.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <cfloat>
#include <limits>
#include <vector>

bool RefuseNotANumber(const char* setting, std::initializer_list<float> values, int32_t instanceID)
{
    // Only a NaN differs from itself. The first one found ends the loop, so a setting with several
    // bad values warns once.
    for (float value : values)
        if (value != value)
        {
            char text[192];
            snprintf(text, sizeof(text), "%s: a value is not a number; the setting stays as it was.",
                     setting);
            WarningStringObject(text, instanceID);
            return true;
        }
    return false;
}

using namespace physx;

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();
// Disabled preprocessing: the kit solves rows down to this response.
const float kNoPreprocessingThreshold = 1e-8f;

float KitBreakValue(float value)
{
    // The joint stores infinity for unbreakable, while the kit uses the largest float for it.
    // Finite values pass unchanged.
    return value == kInfinity ? FLT_MAX : value;
}

// Builds the rotation whose x axis is a, y axis n and z axis their cross product; the kit turns
// hinges and twists about x. Both inputs must be perpendicular unit vectors. With a = (1, 0, 0)
// and n = (0, 1, 0) the result is the identity.
PxQuat FrameRotation(const Vector3f& a, const Vector3f& n)
{
    const Vector3f c = Cross(a, n);
    const Matrix3x3f m(a.x, n.x, c.x, a.y, n.y, c.y, a.z, n.z, c.z);
    Quaternionf q;
    MatrixToQuaternion(m, q);
    // The kit expects unit quaternions in a pose, so rounding from the matrix is taken out here.
    q = Normalize(q);
    return PxQuat(q.x, q.y, q.z, q.w);
}

PxVec3 ToKit(const Vector3f& v)
{
    return PxVec3(v.x, v.y, v.z);
}
} // namespace

Joint::Joint(MemLabelId label, ObjectCreationMode mode)
    : Zelva::Component(label, mode), m_Anchor(0.0f, 0.0f, 0.0f), m_ConnectedAnchor(0.0f, 0.0f, 0.0f),
      m_Axis(1.0f, 0.0f, 0.0f), m_BreakForce(kInfinity), m_BreakTorque(kInfinity)
{
}

Joint::~Joint()
{
    // Kit joints can't be released without the SDK, so once it is gone the pointer is merely
    // dropped.
    if (m_Joint != nullptr && GetPhysicsSDK() != nullptr)
        m_Joint->release();
    m_Joint = nullptr;
}

template <class TransferFunction>
void Joint::TransferHead(TransferFunction& transfer, bool axis, bool anchors)
{
    // The flags fit the stream to the class: the fixed joint stores only the connected body, the
    // spring joint adds the anchors and the hinge joint the axis too. Without anchors the axis
    // flag has no effect.
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", 0x800);
    if (!anchors)
        return;
    transfer.Transfer(m_Anchor, "m_Anchor", 0x800);
    if (axis)
        transfer.Transfer(m_Axis, "m_Axis", 0x800);
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor", 0x800);
    // Pads after the one-byte bool so that the vector behind it is read from an aligned offset.
    transfer.Align();
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor", 0x800);
}

template <class TransferFunction> void Joint::TransferTail(TransferFunction& transfer)
{
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    transfer.Transfer(m_EnablePreprocessing, "m_EnablePreprocessing");
}

// The joint classes in other files call the head and the tail with every transfer function
// their serialization uses.
#define ZELVA_INSTANTIATE_JOINT_TRANSFERS(FUNCTION)                                                          \
    template void Joint::TransferHead(FUNCTION& transfer, bool axis, bool anchors);                          \
    template void Joint::TransferTail(FUNCTION& transfer);
// The template bodies live in this file, so a transfer function not listed here would leave the
// other joint classes with unresolved symbols when linking.
ZELVA_INSTANTIATE_JOINT_TRANSFERS(StreamedBinaryWrite<1>)
ZELVA_INSTANTIATE_JOINT_TRANSFERS(SafeBinaryRead)
ZELVA_INSTANTIATE_JOINT_TRANSFERS(StreamedBinaryRead<1>)
ZELVA_INSTANTIATE_JOINT_TRANSFERS(ProxyTransfer)
ZELVA_INSTANTIATE_JOINT_TRANSFERS(RemapPPtrTransfer)
ZELVA_INSTANTIATE_JOINT_TRANSFERS(StreamedBinaryRead<0>)
ZELVA_INSTANTIATE_JOINT_TRANSFERS(StreamedBinaryWrite<0>)
#undef ZELVA_INSTANTIATE_JOINT_TRANSFERS

Rigidbody* Joint::OwnBody() const
{
    return m_GameObject != nullptr
               ? static_cast<Rigidbody*>(
                     m_GameObject->QueryComponentExactTypeImplementation(Rigidbody::GetClassIDStatic()))
               : nullptr;
}

// Returns null without an SDK or a Rigidbody, and callers then go on without a kit joint.
PxRigidActor* Joint::OwnActorForCreate() const
{
    Rigidbody* own = OwnBody();
    if (GetPhysicsSDK() == nullptr || own == nullptr)
        return nullptr;
    // The actor may not exist yet, as the joint can wake before its body does; asking the body to
    // create it removes that dependence on order.
    own->Create(true);
    return own->GetActor();
}

Rigidbody* Joint::ConnectedBody() const
{
    return m_ConnectedBody;
}

void Joint::Reset()
{
    Super::Reset();
    // The top of the game object's local bounds when it has them.
    AABB bounds;
    // Bounds with a centre at y 1 and an extent of 0.5 put the anchor at (0, 1.5, 0); x and z stay
    // 0 even if the centre lies elsewhere.
    if (GetGameObjectPtr() != nullptr && CalculateLocalAABB(GetGameObject(), bounds))
        m_Anchor = Vector3f(0.0f, bounds.GetCenter().y + bounds.GetExtent().y, 0.0f);
    else
        m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
    m_ConnectedAnchor = Vector3f(0.0f, 0.0f, 0.0f);
    m_AutoConfigureConnectedAnchor = true;
    m_Axis = Vector3f(1.0f, 0.0f, 0.0f);
}

void Joint::CheckConsistency()
{
    Super::CheckConsistency();
    // A joint can't tie a body to itself, so loaded data that says so is changed to hold to the
    // world. SetConnectedBody guards the same rule for run-time changes.
    if (m_ConnectedBody.GetInstanceID() != 0 && ConnectedBody() != nullptr && ConnectedBody() == OwnBody())
        m_ConnectedBody = PPtr<Rigidbody>();
}

void Joint::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Create also serves a joint that already exists, so loading over a live object brings it up
    // to date; on an inactive one the kit joint goes.
    if (m_GameObject != nullptr && m_GameObject->IsActive())
        Create();
    else
        ReleaseJoint();
}

void Joint::Deactivate(Zelva::DeactivateOperation operation)
{
    ReleaseJoint();
    Super::Deactivate(operation);
}

void Joint::MainThreadCleanup()
{
    ReleaseJoint();
    Super::MainThreadCleanup();
}

void Joint::ReleaseJoint()
{
    if (m_Joint == nullptr)
        return;
    if (GetPhysicsSDK() != nullptr)
        m_Joint->release();
    m_Joint = nullptr;
    // The next kit joint starts with default frames, so they have to be written again.
    m_FramesDirty = true;
    // Bodies at rest may have been held up by this joint; left asleep they would hang in place.
    if (Rigidbody* connected = ConnectedBody())
        connected->WakeUp();
    if (Rigidbody* own = OwnBody())
        own->WakeUp();
}

void Joint::SetConnectedBody(const PPtr<Rigidbody>& body)
{
    if (body.GetInstanceID() != m_ConnectedBody.GetInstanceID())
    {
        // Resolving tells three cases apart: the own body is refused and the old one kept, an id
        // without an object means a destroyed body, and an id of 0 plainly asks for the world.
        Rigidbody* resolved = body;
        if (resolved != nullptr && resolved == OwnBody())
            ErrorStringObject("It is illegal for a joint to connect a rigid body to itself.",
                              GetInstanceID());
        else if (resolved == nullptr && body.GetInstanceID() != 0)
        {
            // A reference kept past its body's destruction: the joint holds to the world, and
            // says so once, rather than keep a body that will never come.
            WarnDestroyedConnectedBody();
            m_ConnectedBody = PPtr<Rigidbody>();
            m_FramesDirty = true;
        }
        else
        {
            m_ConnectedBody = body;
            // The connected frame was written in the old body's space (or the world's): a kit
            // joint made anew for the new body keeps its old frames, so they are written again.
            m_FramesDirty = true;
        }
    }
    // Also runs when the reference is unchanged, which lets FinalizeCreate attach a body whose
    // game object has become active since.
    if (m_GameObject != nullptr && m_GameObject->IsActive())
        Create();
}

void Joint::WarnDestroyedConnectedBody() const
{
    WarningStringObject(
        "The connected body given to the joint has been destroyed; the joint holds its body to "
        "the world.",
        GetInstanceID());
}

void Joint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    // Rewrites the rotations only; both anchor positions stay as they are in the kit.
    SetupAxes(kUpdateAxes);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    // With the connected anchor configured automatically, this update derives it again from the
    // new anchor.
    SetupAxes(kUpdateAnchors);
}

void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    m_ConnectedAnchor = anchor;
    // While m_AutoConfigureConnectedAnchor is on, the update replaces the given value with one
    // derived from m_Anchor.
    SetupAxes(kUpdateAnchors);
}

void Joint::SetAutoConfigureConnectedAnchor(bool value)
{
    m_AutoConfigureConnectedAnchor = value;
    SetupAxes(kUpdateAxes | kUpdateAnchors);
}

void Joint::SetEnableCollision(bool value)
{
    m_EnableCollision = value;
    if (m_Joint != nullptr)
        m_Joint->setConstraintFlag(PxConstraintFlag::eCOLLISION_ENABLED, value);
}

void Joint::SetEnablePreprocessing(bool value)
{
    m_EnablePreprocessing = value;
    if (m_Joint == nullptr)
        return;
    m_Joint->setConstraintFlag(PxConstraintFlag::eDISABLE_PREPROCESSING, !value);
    // The flag and the threshold are changed as a pair, here and in FinalizeCreate.
    m_Joint->getConstraint()->setMinResponseThreshold(value ? 0.0f : kNoPreprocessingThreshold);
}

void Joint::SetBreakForce(float value)
{
    m_BreakForce = value;
    // The kit takes force and torque in one call, so the unchanged torque has to be passed along.
    if (m_Joint != nullptr)
        m_Joint->setBreakForce(KitBreakValue(m_BreakForce), KitBreakValue(m_BreakTorque));
}

void Joint::SetBreakTorque(float value)
{
    m_BreakTorque = value;
    if (m_Joint != nullptr)
        m_Joint->setBreakForce(KitBreakValue(m_BreakForce), KitBreakValue(m_BreakTorque));
}

void Joint::GetCurrentForces(Vector3f& linear, Vector3f& angular) const
{
    // Without a kit joint both results are zero, so a caller needn't check first.
    linear = angular = Vector3f(0.0f, 0.0f, 0.0f);
    if (m_Joint == nullptr)
        return;
    PxVec3 l, a;
    m_Joint->getConstraint()->getForce(l, a);
    linear = Vector3f(l.x, l.y, l.z);
    angular = Vector3f(a.x, a.y, a.z);
}

void Joint::CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    axis = m_Axis;
    // Compared with the squared length: an axis shorter than about 0.003 has no reliable
    // direction, and x takes its place.
    if (SqrMagnitude(axis) < 1e-5f)
        axis = Vector3f(1.0f, 0.0f, 0.0f);
    const Transform* transform = m_GameObject->QueryComponentTransform();
    anchor = transform->TransformPoint(m_Anchor);
    // The cross product is perpendicular to the axis: anchor (0, 1, 0) and axis (1, 0, 0) give (0,
    // 0, 1). An anchor at the origin or along the axis gives zero, which leaves the normal to
    // OrthoNormalize.
    normal = Cross(-m_Anchor, axis);
    OrthoNormalize(&axis, &normal);
    axis = transform->TransformDirection(axis);
    normal = transform->TransformDirection(normal);
}

// Returns the connected anchor in world space, and with autoConfigure overwrites m_ConnectedAnchor
// on the way. For an anchor at (0, 2, 0) in the world and an unrotated, unscaled body at (0, 5, 0)
// it stores (0, -3, 0) and returns (0, 2, 0). Without a body the stored value is itself a world
// position.
Vector3f Joint::CalculateConnectedAnchor(bool autoConfigure)
{
    Rigidbody* connected = ConnectedBody();
    const Transform* other =
        connected != nullptr ? connected->GetGameObject().QueryComponentTransform() : nullptr;
    if (autoConfigure)
    {
        const Vector3f world = m_GameObject->QueryComponentTransform()->TransformPoint(m_Anchor);
        m_ConnectedAnchor = other != nullptr ? other->InverseTransformPoint(world) : world;
    }
    return other != nullptr ? other->TransformPoint(m_ConnectedAnchor) : m_ConnectedAnchor;
}

void Joint::SetupAxes(int flags)
{
    // Without a live joint the setters only store their value.
    if (m_GameObject != nullptr && m_GameObject->IsActive() && m_Joint != nullptr)
        UpdateJointFrames(flags);
}

void Joint::UpdateJointFrames(int flags)
{
    Vector3f anchor, axis, normal;
    CalculateGlobalHingeSpace(anchor, axis, normal);
    const Vector3f connectedAnchor = CalculateConnectedAnchor(m_AutoConfigureConnectedAnchor);
    const Transform* own = m_GameObject->QueryComponentTransform();
    // Read first, so that the half of the pose not named in the flags is written back unchanged.
    PxTransform frame0 = m_Joint->getLocalPose(0);
    // The offset is only rotated into the body's space and keeps the object's scale, since kit
    // poses have none. At scale 2 an anchor of (0, 1, 0) gives a frame position of (0, 2, 0).
    if (flags & kUpdateAnchors)
        frame0.p = ToKit(own->InverseTransformDirection(anchor - own->GetPosition()));
    // Both frames are built from the same world axis and normal, so writing the rotations makes
    // the present pose of the two bodies the joint's zero.
    if (flags & kUpdateAxes)
        frame0.q =
            FrameRotation(own->InverseTransformDirection(axis), own->InverseTransformDirection(normal));
    m_Joint->setLocalPose(0, frame0);

    PxTransform frame1 = m_Joint->getLocalPose(1);
    // The connected frame lies in the connected body's space only while the kit joint holds
    // that body's actor: an inactive or destroyed body leaves the joint holding to the world.
    Rigidbody* connected = ConnectedBody();
    PxRigidActor* actors[2];
    m_Joint->getActors(actors[0], actors[1]);
    const bool attached = connected != nullptr && connected->GetActor() != nullptr &&
                          (connected->GetActor() == actors[0] || connected->GetActor() == actors[1]);
    if (const Transform* other = attached ? connected->GetGameObject().QueryComponentTransform() : nullptr)
    {
        if (flags & kUpdateAnchors)
            frame1.p = ToKit(other->InverseTransformDirection(connectedAnchor - other->GetPosition()));
        if (flags & kUpdateAxes)
            frame1.q = FrameRotation(other->InverseTransformDirection(axis),
                                     other->InverseTransformDirection(normal));
    }
    else
    {
        // The world has no pose of its own, so world values go in without conversion.
        if (flags & kUpdateAnchors)
            frame1.p = ToKit(connectedAnchor);
        if (flags & kUpdateAxes)
            frame1.q = FrameRotation(axis, normal);
    }
    m_Joint->setLocalPose(1, frame1);
}

// The last step of Create, usable on a new joint and on an old one alike. With swapBodies the own
// actor belongs in slot 1 and the connected one in slot 0.
void Joint::FinalizeCreate(bool swapBodies)
{
    if (m_Joint == nullptr)
        return;
    m_Joint->setBreakForce(KitBreakValue(m_BreakForce), KitBreakValue(m_BreakTorque));
    // HandOverJointsOf gets from a kit constraint back to this object through this pointer.
    m_Joint->userData = this;
    m_Joint->setConstraintFlag(PxConstraintFlag::eDISABLE_PREPROCESSING, !m_EnablePreprocessing);
    m_Joint->getConstraint()->setMinResponseThreshold(m_EnablePreprocessing ? 0.0f
                                                                            : kNoPreprocessingThreshold);
    m_Joint->setConstraintFlag(PxConstraintFlag::eCOLLISION_ENABLED, m_EnableCollision);
    m_Joint->setConstraintFlag(PxConstraintFlag::eVISUALIZATION, false);

    PxRigidActor* actors[2];
    m_Joint->getActors(actors[0], actors[1]);
    // References into the array: assigning to a slot below changes what setActors receives, in the
    // right order for either setting of swapBodies.
    PxRigidActor*& ownSlot = actors[swapBodies ? 1 : 0];
    PxRigidActor*& otherSlot = actors[swapBodies ? 0 : 1];
    bool changed = false;
    if (Rigidbody* own = OwnBody())
    {
        // The body may make its actor only now, so the slot is compared afterwards. Its pose is
        // brought in line with the transform before frames are written from it.
        own->Create(true);
        own->SetPoseFromTransform();
        if (ownSlot != own->GetActor())
        {
            ownSlot = own->GetActor();
            changed = true;
        }
    }
    Rigidbody* connected = ConnectedBody();
    if (connected != nullptr && connected->GetGameObjectPtr() != nullptr &&
        connected->GetGameObject().IsActive())
    {
        connected->Create(true);
        connected->SetPoseFromTransform();
        if (otherSlot != connected->GetActor())
        {
            otherSlot = connected->GetActor();
            changed = true;
        }
    }
    else if (otherSlot != nullptr)
    {
        // An inactive or absent connected body must leave the slot, or the joint would go on
        // pulling at an actor not meant to take part.
        otherSlot = nullptr;
        changed = true;
    }
    if (changed)
        m_Joint->setActors(actors[0], actors[1]);
    // Skipped when nothing changed, because new frames would reset the joint's zero.
    // HingeJoint::Build relies on this for the frames it carries over.
    if (changed || m_FramesDirty)
    {
        UpdateJointFrames(kUpdateAxes | kUpdateAnchors);
        m_FramesDirty = false;
    }
}

void Joint::ActorGoing(PxRigidActor& actor, PxRigidActor* replacement)
{
    if (m_Joint == nullptr)
        return;
    PxRigidActor* actors[2];
    m_Joint->getActors(actors[0], actors[1]);
    bool held = false;
    for (PxU32 slot = 0; slot < 2; ++slot)
        if (actors[slot] == &actor)
        {
            // The slot now means the world, so the frame is moved there: an unrotated actor at (0,
            // 5, 0) with a local position of (0, -1, 0) gives (0, 4, 0), and the other body stays
            // tied to the same point. A replacement takes over the local frame as it is.
            if (replacement == nullptr)
                m_Joint->setLocalPose(
                    slot, PxTransformMultiply(actor.getGlobalPose(), m_Joint->getLocalPose(slot)));
            actors[slot] = replacement;
            held = true;
        }
    if (!held)
        return;
    m_Joint->setActors(actors[0], actors[1]);
    // Written again from the anchors when the joint is next made; a body that goes is no bad
    // input (a game destroys what a chain held, a scene ends), so nothing is said.
    if (replacement == nullptr)
        m_FramesDirty = true;
}

void HandOverJointsOf(PxRigidActor& actor, const Zelva::GameObject* owner, PxRigidActor* replacement)
{
    // Copied before the loop, as exchanging actors changes the actor's own list of constraints.
    std::vector<PxConstraint*> constraints(actor.getNbConstraints());
    actor.getConstraints(constraints.data(), PxU32(constraints.size()));
    for (PxConstraint* constraint : constraints)
    {
        PxU32 type = 0;
        // The type must be checked before the result is used: the reference is a joint only for
        // eJOINT. The user data is still null on a joint that has not been through FinalizeCreate.
        auto* kit = static_cast<PxJoint*>(constraint->getExternalReference(type));
        auto* joint = kit != nullptr && type == PxConstraintExtIDs::eJOINT
                          ? static_cast<Joint*>(kit->userData)
                          : nullptr;
        // With a replacement, joints on the owner are moved as well; without one they are left
        // alone and only joints of other game objects are detached.
        if (joint != nullptr && (replacement != nullptr || joint->GetGameObjectPtr() != owner))
            joint->ActorGoing(actor, replacement);
    }
}

void Joint::Broke()
{
    if (m_GameObject != nullptr && m_GameObject->IsActive())
    {
        Vector3f linear, angular;
        GetCurrentForces(linear, angular);
        MessageData data;
        // Listeners get the size of the linear force only: (3, 4, 0) is sent as 5.
        data.SetFloat(Magnitude(linear));
        m_GameObject->SendMessageAny(kJointBreak, data);
    }
    // Comes after the message, since the forces are read from the kit joint, and happens on an
    // inactive object too. The joint must not be used after this call.
    Zelva::DestroyObjectHighLevel(this);
}

// Fixed joint

template <class TransferFunction> void FixedJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferHead(transfer, false, false);
    TransferTail(transfer);
}
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(FixedJoint)

void FixedJoint::Reset()
{
    Super::Reset();
    // The base places the anchor at the top of the bounds; a fixed joint doesn't store one and
    // holds at its own origin.
    m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
}

void FixedJoint::Create()
{
    // Made against the world with default frames; FinalizeCreate then puts in the connected actor
    // and writes the frames. Without an own actor the pointer stays null and FinalizeCreate
    // returns at once.
    if (m_Joint == nullptr)
        if (PxRigidActor* own = OwnActorForCreate())
            m_Joint = PxFixedJointCreate(*GetPhysicsSDK(), own, PxTransform(), nullptr, PxTransform());
    FinalizeCreate();
}

// Spring joint

namespace
{
// The smallest tolerance accepted, which keeps it above zero.
const float kMinTolerance = 1.0000000490e-20f;

float ClampTo(float value, float low)
{
    return ClampJointValue(value, low, kJointFloatCeiling);
}
} // namespace

template <class TransferFunction> void SpringJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TransferHead(transfer, false, true);
    transfer.Transfer(m_Spring, "m_Spring", 0x800);
    transfer.Transfer(m_Damper, "m_Damper", 0x800);
    transfer.Transfer(m_MinDistance, "m_MinDistance", 0x800);
    transfer.Transfer(m_MaxDistance, "m_MaxDistance", 0x800);
    transfer.Transfer(m_Tolerance, "m_Tolerance", 0x800);
    TransferTail(transfer);
}
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(SpringJoint)

void SpringJoint::Reset()
{
    Super::Reset();
    // With both distances at 0 the spring pulls the two anchors together until they meet.
    m_MinDistance = 0.0f;
    m_MaxDistance = 0.0f;
    m_Spring = 10.0f;
    m_Damper = 0.2f;
    m_Tolerance = 0.025f;
}

void SpringJoint::CheckConsistency()
{
    Super::CheckConsistency();
    // Only the members change here; Create hands them to the kit. A minimum above the maximum is
    // let through, since ApplyDistanceRange deals with it.
    m_Spring = ClampTo(m_Spring, 0.0f);
    m_Damper = ClampTo(m_Damper, 0.0f);
    m_MinDistance = ClampTo(m_MinDistance, 0.0f);
    m_MaxDistance = ClampTo(m_MaxDistance, 0.0f);
    m_Tolerance = ClampTo(m_Tolerance, kMinTolerance);
}

// The members keep the order the user gave; only the kit's values are exchanged. With a minimum of
// 5 and a maximum of 2, a kit minimum of 0 lets 5 and 2 through, while one of 3 leads to 2 and 5.
void SpringJoint::ApplyDistanceRange()
{
    auto* distance = static_cast<PxDistanceJoint*>(m_Joint);
    // A minimum above the maximum is handed over as it is while the kit's minimum is below the
    // maximum, else exchanged.
    if (m_MinDistance <= m_MaxDistance || distance->getMinDistance() < m_MaxDistance)
    {
        distance->setMinDistance(m_MinDistance);
        distance->setMaxDistance(m_MaxDistance);
    }
    else
    {
        distance->setMinDistance(m_MaxDistance);
        distance->setMaxDistance(m_MinDistance);
    }
}

void SpringJoint::SetSpring(float value)
{
    // Tested before the clamp, so a refused value leaves both the member and the kit joint alone.
    if (RefuseNotANumber("SpringJoint.spring", {value}, GetInstanceID()))
        return;
    m_Spring = ClampTo(value, 0.0f);
    if (m_Joint != nullptr)
        static_cast<PxDistanceJoint*>(m_Joint)->setStiffness(m_Spring);
}

void SpringJoint::SetDamper(float value)
{
    if (RefuseNotANumber("SpringJoint.damper", {value}, GetInstanceID()))
        return;
    m_Damper = ClampTo(value, 0.0f);
    if (m_Joint != nullptr)
        static_cast<PxDistanceJoint*>(m_Joint)->setDamping(m_Damper);
}

void SpringJoint::SetMinDistance(float value)
{
    m_MinDistance = ClampTo(value, 0.0f);
    if (m_Joint != nullptr)
        ApplyDistanceRange();
}

void SpringJoint::SetMaxDistance(float value)
{
    m_MaxDistance = ClampTo(value, 0.0f);
    if (m_Joint != nullptr)
        ApplyDistanceRange();
}

void SpringJoint::SetTolerance(float value)
{
    m_Tolerance = ClampTo(value, kMinTolerance);
    if (m_Joint != nullptr)
        static_cast<PxDistanceJoint*>(m_Joint)->setTolerance(m_Tolerance);
}

void SpringJoint::Create()
{
    if (m_Joint == nullptr)
        if (PxRigidActor* own = OwnActorForCreate())
            m_Joint = PxDistanceJointCreate(*GetPhysicsSDK(), own, PxTransform(), nullptr, PxTransform());
    if (m_Joint == nullptr)
        return;
    auto* distance = static_cast<PxDistanceJoint*>(m_Joint);
    // Written on each Create, so a joint that already exists also takes up values loaded since.
    distance->setStiffness(m_Spring);
    distance->setDamping(m_Damper);
    distance->setTolerance(m_Tolerance);
    ApplyDistanceRange();
    // The kit ignores the distances and the spring unless their flags are raised; or-ing them in
    // keeps flags that were set before.
    distance->setDistanceJointFlags(
        distance->getDistanceJointFlags() | PxDistanceJointFlag::eMAX_DISTANCE_ENABLED |
        PxDistanceJointFlag::eMIN_DISTANCE_ENABLED | PxDistanceJointFlag::eSPRING_ENABLED);
    FinalizeCreate();
}
