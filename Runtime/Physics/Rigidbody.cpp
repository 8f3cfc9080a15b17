/*
 * Ties a component's saved settings to a PhysX dynamic actor and keeps the two in step. Setters
 * for saved settings write the field as well as the actor, so a value set while there is no actor
 * is kept. AwakeFromLoad has Create build the actor and then places it from the transform; a
 * change of activation replaces the actor and carries its state over, and DestroyActor takes it
 * apart together with its colliders, vehicle, joints and interpolation record. Mass, inertia and
 * frozen axes come together in UpdateMassDistribution. Transform changes arrive as messages and
 * become poses or kinematic targets.
 */
#include "Runtime/Physics/Rigidbody.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/PxVehicle.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace physx;

namespace
{
PxVec3 ToPx(const Vector3f& v)
{
    return PxVec3(v.x, v.y, v.z);
}
Vector3f FromPx(const PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
PxQuat ToPx(const Quaternionf& q)
{
    return PxQuat(q.x, q.y, q.z, q.w);
}
Quaternionf FromPx(const PxQuat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// The message carries a pointer to the motion, so the handled mark set by ApplyRootMotion is seen
// by whoever reads the same motion next. A message without such data is dropped.
void RigidbodyRootMotion(void* receiver, int, MessageData& data)
{
    if (auto* motion = data.GetDataPtr<Rigidbody::RootMotion>())
        static_cast<Rigidbody*>(receiver)->ApplyRootMotion(*motion);
}

// The manager's switch mutes this path for all bodies at once: while it is off, no transform
// change reaches an actor through this handler, not even a kinematic one.
void RigidbodyTransformChanged(void* receiver, int, MessageData& data)
{
    if (PhysicsManager::RigidbodyTransformMessagesEnabled())
        static_cast<Rigidbody*>(receiver)->TransformChanged(static_cast<uint32_t>(data.GetInt()));
}

// Engine force modes to the kit's.
PxForceMode::Enum KitMode(int mode)
{
    // A value other than these three is taken as a plain continuous force, so an unknown mode does
    // not fail.
    switch (mode)
    {
    case Rigidbody::kImpulse:
        return PxForceMode::eIMPULSE;
    case Rigidbody::kVelocityChange:
        return PxForceMode::eVELOCITY_CHANGE;
    case Rigidbody::kAcceleration:
        return PxForceMode::eACCELERATION;
    default:
        return PxForceMode::eFORCE;
    }
}

// Returns a separate list, which lets callers clean up or recreate colliders in a loop while the
// actor's own shapes change under them. Shapes without user data are left out, and a collider is
// listed once for each shape that points to it.
std::vector<Collider*> CollidersOf(PxRigidActor& actor)
{
    std::vector<PxShape*> shapes(actor.getNbShapes());
    actor.getShapes(shapes.data(), static_cast<PxU32>(shapes.size()));
    std::vector<Collider*> colliders;
    for (PxShape* shape : shapes)
        if (shape->userData != nullptr)
            colliders.push_back(static_cast<Collider*>(shape->userData));
    return colliders;
}

// Walks the whole subtree with an explicit stack, so a deep hierarchy costs no call depth, and
// messages every game object in it, the root included. A transform's children are read only after
// the message to its own game object has returned.
void BroadcastRecreate(Zelva::GameObject& go)
{
    Transform* transform = go.QueryComponentTransform();
    if (transform == nullptr)
        return;
    std::vector<Transform*> stack{transform};
    while (!stack.empty())
    {
        Transform* t = stack.back();
        stack.pop_back();
        if (Zelva::GameObject* g = t->GetGameObjectPtr())
            g->SendMessage<void>(kForceRecreateCollider, nullptr, 0);
        for (int i = 0; i < t->GetChildrenCount(); ++i)
            stack.push_back(&t->GetChild(i));
    }
}
} // namespace

Rigidbody::Rigidbody(MemLabelId label, ObjectCreationMode mode) : Zelva::Component(label, mode)
{
    // The node is part of the body and points back to it, so the manager can get from its depth
    // list to the body. It must be unlinked before the body's memory goes.
    m_DepthNode.owner = this;
}

Rigidbody::~Rigidbody()
{
    // A destroyed body is freed on the batch deletion thread, which may touch neither the physics
    // manager (its context slot is rewritten by a scene load meanwhile) nor its lists:
    // MainThreadCleanup already released the actor and unlinked the body on the main thread.
    // Only a body that never went through it still holds them here.
    if (m_Actor != nullptr || m_DepthNode.IsLinked())
        DestroyActor(false);
}

void Rigidbody::InitializeClass()
{
    // The handlers get the receiver as void* and cast it to Rigidbody; registering them under this
    // class ID is what makes that cast valid.
    Zelva::GameObject::RegisterMessageHandler(Rigidbody::GetClassIDStatic(), kTransformChanged,
                                              &RigidbodyTransformChanged, kMessageParamInt);
    Zelva::GameObject::RegisterMessageHandler(Rigidbody::GetClassIDStatic(), kAnimatorMoveBuiltin,
                                              &RigidbodyRootMotion, kMessageParamRootMotion);
}

// The order of the fields and the places of Align define the binary layout, so neither can change
// without a new version. The three small fields before the constraints are followed by padding.
template <class TransferFunction> void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(m_Mass, "m_Mass", 0x800);
    transfer.Transfer(m_Drag, "m_Drag", 0x800);
    transfer.Transfer(m_AngularDrag, "m_AngularDrag", 0x800);
    transfer.Transfer(m_UseGravity, "m_UseGravity", 0x800);
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    // Version 1 knew a single flag for rotation. It was stored next to the other small fields, so
    // it is read before the padding, while the later mask comes after it. A true flag becomes all
    // of kFreezeRotation, with no position axis frozen.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        bool freeze = false;
        transfer.Transfer(freeze, "m_FreezeRotation");
        m_Constraints = freeze ? kFreezeRotation : 0;
        transfer.Align();
    }
    else
    {
        transfer.Align();
        transfer.Transfer(m_Constraints, "m_Constraints", 0x400001);
    }
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Rigidbody)

void Rigidbody::Reset()
{
    Super::Reset();
    m_Mass = 1.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.05f;
    m_UseGravity = true;
    m_IsKinematic = false;
    m_Interpolate = 0;
    m_Constraints = 0;
    m_CollisionDetection = 0;
    // Without an actor the fields are all there is to reset; Create hands them over when it builds
    // one.
    if (m_Actor == nullptr)
        return;
    SetMass(m_Mass);
    SetDrag(m_Drag);
    SetAngularDrag(m_AngularDrag);
    SetConstraints(0);
    SetIsKinematic(false);
    // Has to follow SetIsKinematic(false). The field is false already, so an earlier WakeUp would
    // reach an actor whose kinematic flag still stands, and PhysX does not allow waking one.
    WakeUp();
    SetUseGravity(true);
    // The field was zeroed above, but the setter compares with the applied mode, so colliders made
    // under another mode are still recreated.
    SetCollisionDetectionMode(0);
}

void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    // Negated so that a NaN is caught as well as zero and negative masses; each becomes 1e-07.
    if (!(m_Mass > 1e-07f))
        m_Mass = 1e-07f;
}

// Makes sure there is an actor on the wanted side of the scene boundary. The first actor is filled
// from the fields; a later one replaces the old and takes over its pose, velocities, solver count
// and sleep threshold. If the kit, the scene or the manager is absent nothing happens, so callers
// must be ready for a null m_Actor.
void Rigidbody::Create(bool inScene)
{
    PxPhysics* physics = GetPhysicsSDK();
    PxScene* scene = GetPhysicsScene();
    PhysicsManager* manager = GetPhysicsManager();
    if (physics == nullptr || scene == nullptr || manager == nullptr)
        return;
    // Makes repeated calls with the same argument free: the existing actor stays, along with its
    // shapes and joints.
    if (m_Actor != nullptr && m_InScene == inScene)
        return;
    PxRigidDynamic* actor = physics->createRigidDynamic(PxTransform());
    if (actor == nullptr)
        return;
    actor->setSolverIterationCounts(static_cast<PxU32>(manager->GetSolverIterationCount()), 1);
    actor->setSleepThreshold(manager->GetSleepThreshold());
    actor->userData = this;
    if (m_Actor == nullptr)
    {
        m_InScene = inScene;
        m_Actor = actor;
        // No shapes are attached yet from which inertia could be worked out, so the tensor begins
        // as ones.
        actor->setMassSpaceInertiaTensor(PxVec3(1.0f, 1.0f, 1.0f));
        actor->setMass(m_Mass);
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
        actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, m_IsKinematic);
    }
    else
    {
        // Whatever the simulation or a caller may have changed is read now, because DestroyActor
        // releases the old actor and clears m_Actor, after which the getters return defaults.
        const PxTransform massPose = m_Actor->getCMassLocalPose();
        const PxVec3 inertia = m_Actor->getMassSpaceInertiaTensor();
        const Vector3f velocity = GetVelocity();
        const Vector3f angular = GetAngularVelocity();
        const PxTransform pose = m_Actor->getGlobalPose();
        PxU32 positions, velocities;
        m_Actor->getSolverIterationCounts(positions, velocities);
        const float sleep = m_Actor->getSleepThreshold();
        // An actor made out of the scene (the body is deactivated) holds no joint: those that
        // held to the old one hold to the world until they are made again.
        DestroyActor(true, inScene ? actor : nullptr);
        m_InScene = inScene;
        m_Actor = actor;
        actor->setGlobalPose(pose, false);
        // Values set by hand cannot be worked out again from the shapes, so they are copied.
        // Implicit ones are left to SetMass below, which goes through UpdateMassDistribution.
        if (!m_ImplicitMassProperties)
        {
            actor->setCMassLocalPose(massPose);
            actor->setMassSpaceInertiaTensor(inertia);
        }
        SetVelocity(velocity);
        SetAngularVelocity(angular);
        actor->setSolverIterationCounts(positions, 1);
        actor->setSleepThreshold(sleep);
        // Set after the velocities, because PhysX refuses a velocity on a kinematic actor.
        actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, m_IsKinematic);
        SetMass(m_Mass);
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        SetUseGravity(m_UseGravity);
    }
    if (inScene)
    {
        // The actor enters the scene only once its state is complete. The contact flags of its
        // shapes are then written again from the messages the game object handles.
        scene->addActor(*actor);
        if (m_GameObject != nullptr)
            SupportedMessagesDidChange(m_GameObject->GetSupportedMessages());
    }
    UpdateInterpolationRecord();
}

// Takes the actor apart in a fixed order: list the colliders, release the vehicle, clean up the
// colliders, hand over the joints, release the actor. m_Actor is cleared before the last two
// steps, so code that runs from there finds a body without an actor and not one about to go. With
// recreateColliders set, the active and enabled colliders are then created again.
void Rigidbody::DestroyActor(bool recreateColliders, PxRigidActor* replacement)
{
    if (m_Actor != nullptr)
    {
        std::vector<Collider*> colliders = CollidersOf(*m_Actor);
        // The wheels have no shapes: they are found through the vehicle, which they leave
        // before the actor goes.
        if (m_Vehicle != nullptr)
            for (PxU32 w = 0; w < m_Vehicle->getNbWheels(); ++w)
                if (auto* wheel = static_cast<WheelCollider*>(m_Vehicle->mWheelsDynData.getUserData(w)))
                    colliders.push_back(wheel);
        ReleaseVehicleOf(*this);
        for (Collider* collider : colliders)
            collider->Cleanup();
        PxRigidDynamic* actor = m_Actor;
        m_Actor = nullptr;
        // The joints that hold to the actor move to its replacement, or else (those of other
        // game objects) hold where they are, to the world.
        HandOverJointsOf(*actor, GetGameObjectPtr(), replacement);
        actor->release();
        if (recreateColliders)
            for (Collider* collider : colliders)
                if (collider->IsActive() && collider->GetEnabled())
                    collider->Create(this);
        if (m_Interpolation != nullptr)
        {
            // The manager must let go of the record before it is deleted, or it would be left with
            // a dangling pointer.
            if (PhysicsManager* manager = GetPhysicsManager())
                manager->RemoveInterpolation(m_Interpolation);
            delete m_Interpolation;
            m_Interpolation = nullptr;
        }
        // The old shapes are gone, so none of them carries an outdated setting. Counting the
        // current values as applied spares the next setter call a needless recreation.
        m_AppliedCollisionDetection = m_CollisionDetection;
        m_AppliedDetectCollisions = m_DetectCollisions;
    }
    // Runs even when there was no actor. A rebuild in Create also drops the link this way, and
    // AwakeFromLoad makes it again afterwards.
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->UnlinkRigidbody(m_DepthNode);
}

// Brings the actor's mass, centre of mass and inertia in line with m_Mass and the shapes. Mass
// properties set by hand (m_ImplicitMassProperties false) are kept, and then only the vehicle's
// sprung masses are refreshed.
void Rigidbody::UpdateMassDistribution()
{
    if (m_Actor == nullptr)
        return;
    // Forces do not move a kinematic body, so its inertia can wait: SetIsKinematic calls this
    // method again once the body is dynamic.
    if (m_IsKinematic)
    {
        m_Actor->setMass(m_Mass);
        return;
    }
    if (m_ImplicitMassProperties)
    {
        std::vector<PxShape*> shapes(m_Actor->getNbShapes());
        m_Actor->getShapes(shapes.data(), static_cast<PxU32>(shapes.size()));
        // Trigger shapes take no part in the mass computation, so one solid shape is needed for
        // it. A body with triggers only, or with no shapes, gets its centre of mass at the actor's
        // origin and an inertia of one on each axis.
        const bool solid =
            std::any_of(shapes.begin(), shapes.end(),
                        [](PxShape* s) { return (s->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) == 0; });
        if (solid)
            PxRigidBodyExt::setMassAndUpdateInertia(*m_Actor, m_Mass, nullptr, false);
        else
        {
            m_Actor->setMass(m_Mass);
            PxTransform pose = m_Actor->getCMassLocalPose();
            pose.p = PxVec3(0.0f, 0.0f, 0.0f);
            m_Actor->setCMassLocalPose(pose);
            m_Actor->setMassSpaceInertiaTensor(PxVec3(1.0f, 1.0f, 1.0f));
        }
        // The tensor just computed has inertia on frozen axes too, so the constraints have to be
        // laid over it again each time.
        if (m_Constraints != 0)
            ApplyConstraints();
    }
    if (m_Vehicle != nullptr)
        WheelCollider::UpdateVehicleSprungMasses(*m_Vehicle, m_Mass);
}

// Clamps to the range 1e-07 to 1e9 and passes the result on: 0 becomes 1e-07 and 5e9 becomes 1e9.
// Both comparisons are false for a NaN, which is stored as it is. With implicit mass properties
// the inertia is worked out anew for the new mass; otherwise it keeps its value.
void Rigidbody::SetMass(float mass)
{
    double m = mass;
    if (m < double(1e-07f))
        m = double(1e-07f);
    if (m > double(1e9f))
        m = double(1e9f);
    m_Mass = std::isnan(mass) ? mass : static_cast<float>(m);
    if (m_Actor == nullptr)
        return;
    if (!m_ImplicitMassProperties)
    {
        m_Actor->setMass(m_Mass);
        if (m_Vehicle != nullptr)
            WheelCollider::UpdateVehicleSprungMasses(*m_Vehicle, m_Mass);
    }
    else
        UpdateMassDistribution();
}

// Prefers the actor's value, which also shows a mass that SetDensity worked out from the shapes.
float Rigidbody::GetMass() const
{
    return m_Actor != nullptr ? m_Actor->getMass() : m_Mass;
}

void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (m_Actor != nullptr)
        m_Actor->setLinearDamping(drag);
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->setAngularDamping(drag);
}

// The kit's flag is the reverse of ours: it is set when gravity is off.
bool Rigidbody::GetUseGravity() const
{
    return m_Actor != nullptr ? (m_Actor->getActorFlags() & PxActorFlag::eDISABLE_GRAVITY) == 0
                              : m_UseGravity;
}

void Rigidbody::SetUseGravity(bool use)
{
    // A sleeping body would not start to fall by itself, hence the wake. PhysX allows wakeUp only
    // on a dynamic actor in a scene, hence the other conditions.
    if (use && m_Actor != nullptr && !m_IsKinematic && m_InScene)
        m_Actor->wakeUp();
    if (m_Actor != nullptr)
        m_Actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !use);
    m_UseGravity = use;
}

// Switches between simulated and driven motion. The actor's flag, not the field, decides whether
// there is anything to do, so the call also works after the field alone was written, as in Reset
// and on load.
void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Actor == nullptr)
        return;
    const bool current = (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
    if (current == kinematic)
        return;
    // Leaving the kinematic state, the colliders are recreated before the flag is cleared;
    // entering it, after the flag is set. Either way the actor is kinematic at that moment, which
    // matters because PhysX takes triangle mesh shapes for simulation on a dynamic actor only
    // while it is kinematic.
    if (!kinematic && m_InScene && m_GameObject != nullptr)
        BroadcastRecreate(*m_GameObject);
    m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, kinematic);
    if (kinematic && m_InScene && m_GameObject != nullptr)
        BroadcastRecreate(*m_GameObject);
    UpdateInterpolationRecord();
    UpdateMassDistribution();
    // Read back from the actor so that the field shows the state the kit really holds.
    m_IsKinematic = (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
    // Bit 0 marks a kinematic target that came from the transform. A change of mode makes that
    // mark stale.
    m_RuntimeFlags &= ~1;
    if (!m_IsKinematic)
        WakeUp();
}

void Rigidbody::SetConstraints(int constraints)
{
    if (constraints == m_Constraints)
        return;
    // Nonzero when at least one axis is set free. Going from X and Y frozen to X alone leaves Y in
    // the result, and the body is woken so that it can move along Y again. Adding frozen axes
    // wakes nothing here.
    if (m_Constraints & ~constraints)
        WakeUp();
    m_Constraints = constraints;
    UpdateMassDistribution();
}

void Rigidbody::SetFreezeRotation(bool freeze)
{
    SetConstraints(freeze ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation));
}

// Compares with the mode the shapes were built with and not with the field, since a load or Reset
// writes the field directly. A real change recreates every collider on the actor.
void Rigidbody::SetCollisionDetectionMode(int mode)
{
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = m_AppliedCollisionDetection = mode;
    if (m_Actor != nullptr)
        for (Collider* collider : CollidersOf(*m_Actor))
            collider->ReCreate();
}

void Rigidbody::SetDetectCollisions(bool detect)
{
    if (detect == m_AppliedDetectCollisions)
        return;
    m_DetectCollisions = m_AppliedDetectCollisions = detect;
    if (m_Actor != nullptr)
        for (Collider* collider : CollidersOf(*m_Actor))
            collider->ReCreate();
}

void Rigidbody::SetInterpolation(int interpolation)
{
    m_Interpolate = static_cast<uint8_t>(interpolation);
    UpdateInterpolationRecord();
}

// Keeps one rule: a record exists only while interpolation is on and the body has an actor in the
// scene. Calling it again with nothing changed has no effect, so it can follow any change to those
// conditions. The body owns the record; the manager only holds it in its list.
void Rigidbody::UpdateInterpolationRecord()
{
    PhysicsManager* manager = GetPhysicsManager();
    if (m_Interpolate == 0 || !m_InScene || m_Actor == nullptr)
    {
        if (m_Interpolation != nullptr)
        {
            if (manager != nullptr)
                manager->RemoveInterpolation(m_Interpolation);
            delete m_Interpolation;
            m_Interpolation = nullptr;
        }
        return;
    }
    if (m_Interpolation == nullptr && manager != nullptr)
    {
        m_Interpolation = new PhysicsManager::InterpolationNode();
        m_Interpolation->body = this;
        manager->AddInterpolation(m_Interpolation);
    }
}

void Rigidbody::WakeUp()
{
    if (m_Actor != nullptr && !m_IsKinematic && m_InScene)
        m_Actor->wakeUp();
}

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getLinearVelocity()) : Vector3f(0.0f, 0.0f, 0.0f);
}

// Frozen axes are cleared in world space before the velocity reaches the actor: with Y frozen, (3,
// 4, 5) becomes (3, 0, 5). The actor is woken, and without one the value is lost, since no field
// keeps it.
void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor == nullptr)
        return;
    Vector3f v = velocity;
    if (m_Constraints & kFreezePositionX)
        v.x = 0.0f;
    if (m_Constraints & kFreezePositionY)
        v.y = 0.0f;
    if (m_Constraints & kFreezePositionZ)
        v.z = 0.0f;
    m_Actor->setLinearVelocity(ToPx(v), true);
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getAngularVelocity()) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor == nullptr)
        return;
    Vector3f v = velocity;
    if (m_Constraints & kFreezeRotationX)
        v.x = 0.0f;
    if (m_Constraints & kFreezeRotationY)
        v.y = 0.0f;
    if (m_Constraints & kFreezeRotationZ)
        v.z = 0.0f;
    m_Actor->setAngularVelocity(ToPx(v), true);
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    m_ImplicitMassProperties = false;
    // Negated so that a NaN is refused too. Zero must not get through because PhysX reads a zero
    // component as infinite inertia on that axis.
    if (!(tensor.x > 1.1920929e-07f && tensor.y > 1.1920929e-07f && tensor.z > 1.1920929e-07f))
    {
        ErrorStringObject("Inertia tensor must be larger then zero in all coordinates.", GetInstanceID());
        return;
    }
    if (m_Actor != nullptr)
        m_Actor->setMassSpaceInertiaTensor(ToPx(tensor));
}

// The rotation belongs to the mass frame, whose axes the inertia tensor is given in, and is kept
// in the same local pose as the centre of mass; only the rotation half is replaced. From then on a
// change of mass no longer recomputes these values from the shapes.
void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr)
        return;
    PxTransform pose = m_Actor->getCMassLocalPose();
    pose.q = PxQuat(rotation.x, rotation.y, rotation.z, rotation.w);
    m_Actor->setCMassLocalPose(pose);
    m_ImplicitMassProperties = false;
    if (m_Vehicle != nullptr)
        WheelCollider::UpdateVehicleSprungMasses(*m_Vehicle, m_Mass);
}

Quaternionf Rigidbody::GetInertiaTensorRotation() const
{
    if (m_Actor == nullptr)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const PxQuat q = m_Actor->getCMassLocalPose().q;
    return Quaternionf(q.x, q.y, q.z, q.w);
}

Vector3f Rigidbody::GetInertiaTensor() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getMassSpaceInertiaTensor()) : Vector3f(1.0f, 1.0f, 1.0f);
}

// The centre is in the actor's local space. It too ends the automatic computation, and since the
// load on each wheel depends on where the mass sits, the vehicle's sprung masses are worked out
// again.
void Rigidbody::SetCenterOfMass(const Vector3f& centre)
{
    if (m_Actor == nullptr)
        return;
    PxTransform pose = m_Actor->getCMassLocalPose();
    pose.p = ToPx(centre);
    m_Actor->setCMassLocalPose(pose);
    m_ImplicitMassProperties = false;
    if (m_Vehicle != nullptr)
        WheelCollider::UpdateVehicleSprungMasses(*m_Vehicle, m_Mass);
}

Vector3f Rigidbody::GetCenterOfMass() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getCMassLocalPose().p) : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f Rigidbody::GetWorldCenterOfMass() const
{
    if (m_Actor == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    // The local centre is turned by the actor's rotation before its position is added; the
    // transform is not consulted, so the result follows the simulated pose.
    const PxTransform pose = m_Actor->getGlobalPose();
    return FromPx(pose.p) + RotateVectorByQuat(FromPx(pose.q), GetCenterOfMass());
}

Vector3f Rigidbody::GetPosition() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getGlobalPose().p) : Vector3f(0.0f, 0.0f, 0.0f);
}

Quaternionf Rigidbody::GetRotation() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getGlobalPose().q) : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

bool Rigidbody::CheckQuaternion(const Quaternionf& q) const
{
    // Accepts a length within 0.01 of one: (0, 0, 0, 0.995) passes, while (0, 0, 0, 1.02) and an
    // all-zero quaternion are refused. Callers then leave the pose unchanged.
    const bool finite = std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
    if (!finite || !(std::fabs(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) - 1.0f) < 0.01f))
    {
        ErrorStringObject("Rotation quaternions must be unit length.", GetInstanceID());
        return false;
    }
    return true;
}

// Replaces the position or the rotation of the kinematic target (the current pose when there
// is no target yet); only in a scene.
void Rigidbody::SetKinematicTargetPart(const PxVec3* position, const PxQuat* rotation)
{
    if (!m_InScene)
        return;
    PxTransform target;
    // Starting from the pending target lets MovePosition and MoveRotation be combined in one step:
    // the second call keeps what the first one set. Callers have already checked m_Actor.
    if (!m_Actor->getKinematicTarget(target))
        target = m_Actor->getGlobalPose();
    if (position != nullptr)
        target.p = *position;
    if (rotation != nullptr)
        target.q = *rotation;
    m_Actor->setKinematicTarget(target);
}

// Teleports the body at once. A dynamic body flags its interpolation record for a reset, so the
// jump is not treated as ordinary motion.
void Rigidbody::SetPosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    PxTransform pose = m_Actor->getGlobalPose();
    pose.p = ToPx(position);
    if (!m_IsKinematic)
    {
        if (m_Interpolation != nullptr)
            m_Interpolation->reset = 1;
    }
    else
    {
        // The target has to move along with the pose, or one still pending would pull the body
        // back in the next step.
        SetKinematicTargetPart(&pose.p, nullptr);
        m_RuntimeFlags &= ~1;
    }
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr || !CheckQuaternion(rotation))
        return;
    PxTransform pose = m_Actor->getGlobalPose();
    pose.q = ToPx(rotation);
    if (!m_IsKinematic)
    {
        if (m_Interpolation != nullptr)
            m_Interpolation->reset = 1;
    }
    else
    {
        SetKinematicTargetPart(nullptr, &pose.q);
        m_RuntimeFlags &= ~1;
    }
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::MovePosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    // A kinematic body only gets a target here and travels to it during the next step, so it can
    // push what lies in between. A dynamic body is placed at once, as in SetPosition, but without
    // the reset of its interpolation record.
    if (m_IsKinematic)
    {
        const PxVec3 p = ToPx(position);
        SetKinematicTargetPart(&p, nullptr);
        m_RuntimeFlags &= ~1;
        return;
    }
    PxTransform pose = m_Actor->getGlobalPose();
    pose.p = ToPx(position);
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr || !CheckQuaternion(rotation))
        return;
    if (m_IsKinematic)
    {
        const PxQuat q = ToPx(rotation);
        SetKinematicTargetPart(nullptr, &q);
        m_RuntimeFlags &= ~1;
        return;
    }
    PxTransform pose = m_Actor->getGlobalPose();
    pose.q = ToPx(rotation);
    m_Actor->setGlobalPose(pose, true);
}

// Ignored for a kinematic body, outside a scene and for a zero force, which therefore does not
// wake a sleeping body. The two modes that disregard mass are turned into the ones that count it
// by multiplying with m_Mass: a velocity change of 3 on a mass of 2 becomes an impulse of 6, which
// again yields a velocity of 3.
void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    if (!m_InScene || m_Actor == nullptr || m_IsKinematic ||
        (force.x == 0.0f && force.y == 0.0f && force.z == 0.0f))
        return;
    PxForceMode::Enum kit = KitMode(mode);
    Vector3f f = force;
    if (kit == PxForceMode::eVELOCITY_CHANGE)
    {
        f = force * m_Mass;
        kit = PxForceMode::eIMPULSE;
    }
    else if (kit == PxForceMode::eACCELERATION)
    {
        f = force * m_Mass;
        kit = PxForceMode::eFORCE;
    }
    m_Actor->addForce(ToPx(f), kit, true);
}

void Rigidbody::AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode)
{
    if (!m_InScene || m_Actor == nullptr || m_IsKinematic ||
        (force.x == 0.0f && force.y == 0.0f && force.z == 0.0f))
        return;
    PxForceMode::Enum kit = KitMode(mode);
    Vector3f f = force;
    // The conversion is required here: the PxRigidBodyExt force helpers do not support the
    // acceleration and velocity change modes.
    if (kit == PxForceMode::eVELOCITY_CHANGE || kit == PxForceMode::eACCELERATION)
    {
        f = force * m_Mass;
        kit = kit == PxForceMode::eVELOCITY_CHANGE ? PxForceMode::eIMPULSE : PxForceMode::eFORCE;
    }
    PxRigidBodyExt::addForceAtPos(*m_Actor, ToPx(f), ToPx(position), kit, true);
}

void Rigidbody::AddRelativeForce(const Vector3f& force, int mode)
{
    if (!m_InScene || m_Actor == nullptr || m_IsKinematic ||
        (force.x == 0.0f && force.y == 0.0f && force.z == 0.0f))
        return;
    PxForceMode::Enum kit = KitMode(mode);
    Vector3f f = force;
    if (kit == PxForceMode::eVELOCITY_CHANGE || kit == PxForceMode::eACCELERATION)
    {
        f = force * m_Mass;
        kit = kit == PxForceMode::eVELOCITY_CHANGE ? PxForceMode::eIMPULSE : PxForceMode::eFORCE;
    }
    // Force and point are both in the actor's local space. Aiming at the centre of mass means the
    // force adds no spin.
    PxRigidBodyExt::addLocalForceAtLocalPos(*m_Actor, ToPx(f), m_Actor->getCMassLocalPose().p, kit, true);
}

void Rigidbody::AddTorque(const Vector3f& torque, int mode)
{
    if (!m_InScene || m_Actor == nullptr || m_IsKinematic ||
        (torque.x == 0.0f && torque.y == 0.0f && torque.z == 0.0f))
        return;
    // The mode goes through unconverted. Angular response depends on the inertia tensor and not on
    // the mass, so scaling by m_Mass as AddForce does would give wrong results.
    m_Actor->addTorque(ToPx(torque), KitMode(mode), true);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int mode)
{
    if (m_Actor == nullptr)
        return;
    // Turns the torque from the body's axes to world axes. The scene and kinematic checks are left
    // to AddTorque.
    AddTorque(RotateVectorByQuat(GetRotation(), torque), mode);
}

// Pushes the closest point of the bounds away from the blast, weaker with distance. A positive
// upwardsModifier lowers the origin used for the direction, which tilts the push upwards, while
// the strength still depends on the real position. AddForceAtPosition filters out kinematic
// bodies.
void Rigidbody::AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier,
                                  int mode)
{
    if (!m_InScene || m_Actor == nullptr)
        return;
    const Vector3f centre = position - Vector3f(0.0f, upwardsModifier, 0.0f);
    Vector3f closest;
    float sqrDistance;
    ClosestPointOnBounds(position, closest, sqrDistance);
    if (upwardsModifier != 0.0f)
    {
        float unused;
        // Only the point is taken from the second query; the distance stays that of the first.
        ClosestPointOnBounds(centre, closest, unused);
    }
    // Linear falloff: at distance 4 with radius 10 the factor is 0.6, so a force of 100 acts as
    // 60. At the radius or beyond it is 0 and nothing is applied. A radius close to zero turns the
    // falloff off, which also avoids a division by zero.
    const float falloff =
        radius > 1e-05f ? 1.0f - std::clamp(std::sqrt(sqrDistance) / radius, 0.0f, 1.0f) : 1.0f;
    Vector3f direction = closest - centre;
    const float length = Magnitude(direction);
    if (length > 1e-05f)
        direction = direction / length;
    else
    {
        // With the origin on the closest point there is no direction to normalise. The way to the
        // centre of mass is used instead, and straight up if that is too short as well.
        direction = GetWorldCenterOfMass() - centre;
        if (!(Magnitude(direction) > 1e-05f))
            direction = Vector3f(0.0f, 1.0f, 0.0f);
    }
    AddForceAtPosition(direction * (falloff * force), closest, mode);
}

Vector3f Rigidbody::GetPointVelocity(const Vector3f& worldPoint) const
{
    if (m_Actor == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return FromPx(PxRigidBodyExt::getVelocityAtPos(*m_Actor, ToPx(worldPoint)));
}

Vector3f Rigidbody::GetRelativePointVelocity(const Vector3f& offset) const
{
    // The offset is added to the actor's position without being turned.
    return GetPointVelocity(GetPosition() + offset);
}

void Rigidbody::SetDensity(float density)
{
    if (m_Actor != nullptr)
        PxRigidBodyExt::updateMassAndInertia(*m_Actor, density, nullptr, false);
}

float Rigidbody::GetMaxAngularVelocity() const
{
    return m_Actor != nullptr ? m_Actor->getMaxAngularVelocity() : 7.0f;
}
void Rigidbody::SetMaxAngularVelocity(float value)
{
    if (m_Actor != nullptr)
        m_Actor->setMaxAngularVelocity(value);
}
float Rigidbody::GetMaxDepenetrationVelocity() const
{
    return m_Actor != nullptr ? m_Actor->getMaxDepenetrationVelocity() : 0.0f;
}
void Rigidbody::SetMaxDepenetrationVelocity(float value)
{
    if (m_Actor != nullptr)
        m_Actor->setMaxDepenetrationVelocity(value);
}
float Rigidbody::GetSleepThreshold() const
{
    return m_Actor != nullptr ? m_Actor->getSleepThreshold() : 0.0f;
}
void Rigidbody::SetSleepThreshold(float value)
{
    if (m_Actor != nullptr)
        m_Actor->setSleepThreshold(value);
}
int Rigidbody::GetSolverIterationCount() const
{
    PxU32 positions = 0, velocities = 0;
    if (m_Actor != nullptr)
        m_Actor->getSolverIterationCounts(positions, velocities);
    return static_cast<int>(positions);
}
void Rigidbody::SetSolverIterationCount(int count)
{
    // At least one position iteration is kept, so 0 and negative counts become 1. The velocity
    // iterations are fixed at 1, as in Create.
    if (m_Actor != nullptr)
        m_Actor->setSolverIterationCounts(static_cast<PxU32>(std::max(count, 1)), 1);
}

// Moves the body by what the animation produced. A kinematic body is shifted directly; a dynamic
// one gets a velocity that covers the same distance in one time step, so collisions still apply.
// The handled mark, tested first and set last, keeps the same motion from being applied twice.
void Rigidbody::ApplyRootMotion(RootMotion& motion)
{
    if (m_Actor == nullptr || motion.handled)
        return;
    if (m_IsKinematic)
    {
        SetPosition(GetPosition() + motion.deltaPosition);
        SetRotation(motion.rotation);
    }
    else
    {
        const Quaternionf q = GetRotation();
        const Quaternionf inverse = Inverse(q);
        const Vector3f current = RotateVectorByQuat(inverse, GetVelocity());
        const TimeManager* time = GetTimeManager();
        const float inverseDelta = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
        // Distance over time in the body's own axes: 0.1 in a step of 0.02 gives 5 per second.
        // Without a time manager the factor is 0, and so is this velocity.
        Vector3f desired = RotateVectorByQuat(inverse, motion.deltaPosition * inverseDelta);
        const float w = motion.gravityWeight;
        // The weight blends the animation's vertical speed with the present one. With w 0.25, an
        // animated 4 and a current -8, the result is 0.75 * 4 + 0.25 * -8 = 1. At w 1 falling is
        // left wholly to the simulation.
        desired.y = (1.0f - w) * desired.y + w * current.y;
        if (GetUseGravity())
            if (PhysicsManager* manager = GetPhysicsManager())
                AddForce(-(1.0f - w) * manager->GetGravity(), kForce);
        SetVelocity(RotateVectorByQuat(q, desired));
        MoveRotation(motion.rotation);
    }
    motion.handled = true;
}

bool Rigidbody::IsSleeping() const
{
    // A body without an actor counts as asleep.
    return m_Actor == nullptr || m_Actor->isSleeping();
}

void Rigidbody::Sleep()
{
    if (m_Actor != nullptr)
        m_Actor->putToSleep();
}

// Measures against the bounding box of each collider, not its exact shape, and keeps the nearest;
// on a tie the first one wins. Trigger colliders count too. A body without colliders is treated as
// a point at its centre of mass.
void Rigidbody::ClosestPointOnBounds(const Vector3f& position, Vector3f& point, float& sqrDistance) const
{
    std::vector<Collider*> colliders = m_Actor != nullptr ? CollidersOf(*m_Actor) : std::vector<Collider*>();
    if (colliders.empty())
    {
        point = GetWorldCenterOfMass();
        sqrDistance = SqrMagnitude(point - position);
        return;
    }
    sqrDistance = std::numeric_limits<float>::infinity();
    for (Collider* collider : colliders)
    {
        Vector3f p;
        float d;
        CalculateClosestPoint(position, collider->GetBounds(), p, d);
        if (d < sqrDistance)
        {
            sqrDistance = d;
            point = p;
        }
    }
}

// Enforces the frozen axes on the actor itself. Frozen position axes pin the centre of mass to
// where the transform puts it, and frozen rotation axes lose their inertia and spin.
// UpdateMassDistribution calls it after each new tensor.
void Rigidbody::ApplyConstraints()
{
    if (m_Actor == nullptr || m_GameObject == nullptr)
        return;
    Transform* transform = m_GameObject->QueryComponentTransform();
    const PxTransform local = m_Actor->getCMassLocalPose();
    const PxTransform actor = m_Actor->getGlobalPose();
    const Quaternionf qL = FromPx(local.q);
    const Vector3f pL = FromPx(local.p);
    const Quaternionf qA = FromPx(actor.q);
    // World rotation of the mass frame, in which the inertia tensor is diagonal and the rotation
    // axes below are tested.
    const Quaternionf qF = qA * qL;
    const Vector3f target = transform->GetPosition() + RotateVectorByQuat(transform->GetRotation(), pL);
    Vector3f centre = FromPx(actor.p) + RotateVectorByQuat(qA, pL);
    Vector3f velocity = GetVelocity();
    for (int axis = 0; axis < 3; ++axis)
        if (m_Constraints & (kFreezePositionX << axis))
        {
            // Only frozen axes are taken from the transform: with Y frozen, an actor centre of (2,
            // 5, 0) and a transform centre of (1, 3, 0) give (2, 3, 0).
            centre[axis] = target[axis];
            velocity[axis] = 0.0f;
        }
    if (!m_IsKinematic)
        m_Actor->setLinearVelocity(ToPx(velocity), false);
    if (m_Constraints & kFreezeRotation)
    {
        Vector3f w = RotateVectorByQuat(Inverse(qF), GetAngularVelocity());
        Vector3f inertia = FromPx(m_Actor->getMassSpaceInertiaTensor());
        bool changed = false;
        for (int axis = 0; axis < 3; ++axis)
            if ((m_Constraints & (kFreezeRotationX << axis)) && inertia[axis] > 0.0f)
            {
                // PhysX treats zero inertia as infinite, so no torque can turn the body about this
                // axis. An axis that is zero already is skipped.
                inertia[axis] = 0.0f;
                w[axis] = 0.0f;
                changed = true;
            }
        if (changed)
            m_Actor->setMassSpaceInertiaTensor(ToPx(inertia));
        if (!m_IsKinematic)
            m_Actor->setAngularVelocity(ToPx(RotateVectorByQuat(qF, w)), true);
    }
    // Goes back from the mass frame to the actor's frame. The position is then found by
    // subtracting the turned local centre, so that the centre of mass lands exactly where it was
    // pinned.
    const Quaternionf rotation = qF * Inverse(qL);
    m_Actor->setGlobalPose(PxTransform(ToPx(centre - RotateVectorByQuat(rotation, pL)), ToPx(rotation)),
                           false);
}

void Rigidbody::SetPoseFromTransform()
{
    if (m_Actor == nullptr || m_GameObject == nullptr)
        return;
    Transform* transform = m_GameObject->QueryComponentTransform();
    const PxTransform pose(ToPx(transform->GetPosition()), ToPx(transform->GetRotation()));
    if (m_InScene && m_IsKinematic)
    {
        // Pose and target are set to the same place, so the next step does not carry the body off
        // to an older target. Bit 0 notes that this target came from the transform.
        m_Actor->setKinematicTarget(pose);
        m_RuntimeFlags |= 1;
    }
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::TransformChanged(uint32_t mask)
{
    if (m_Actor == nullptr || m_GameObject == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManager();
    const bool notifications = manager == nullptr || manager->NotificationsEnabled();
    // While notifications are off, an awake dynamic body belongs to the simulation and ignores its
    // transform. Kinematic and sleeping bodies still follow it.
    if (!notifications && !m_IsKinematic && !m_Actor->isSleeping())
        return;
    Transform* transform = m_GameObject->QueryComponentTransform();
    PxTransform pose = m_Actor->getGlobalPose();
    // Bit 1 stands for position, 2 for rotation and 8 for both. With only one of them set, the
    // other half stays the actor's, so the simulated value is not overwritten by the transform's.
    // A mask with none of these bits ends the call.
    const bool both = ((mask & 1) && (mask & 2)) || (mask & 8);
    if (both)
        pose = PxTransform(ToPx(transform->GetPosition()), ToPx(transform->GetRotation()));
    else if (mask & 2)
        pose.q = ToPx(transform->GetRotation());
    else if (mask & 1)
        pose.p = ToPx(transform->GetPosition());
    else
        return;
    if (m_IsKinematic)
    {
        // With 0x10 in the mask the pose stays put and only the target changes, so the body
        // travels there in the next step instead of jumping.
        if ((mask & 0x10) == 0)
            m_Actor->setGlobalPose(pose, true);
        if (m_InScene)
            m_Actor->setKinematicTarget(pose);
        m_RuntimeFlags |= 1;
        return;
    }
    m_Actor->setGlobalPose(pose, true);
    if (m_Interpolation != nullptr)
        m_Interpolation->reset = 1;
}

void Rigidbody::SupportedMessagesDidChange(uint32_t mask)
{
    if (m_Actor == nullptr)
        return;
    const uint32_t flags = ContactReportFlagsFromMessages(mask);
    if (mask & kHasOnTriggerStay)
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->RigidbodyWantsTriggerStay(*this);
    std::vector<PxShape*> shapes(m_Actor->getNbShapes());
    m_Actor->getShapes(shapes.data(), static_cast<PxU32>(shapes.size()));
    for (PxShape* shape : shapes)
    {
        PxFilterData data = shape->getSimulationFilterData();
        // Replaces the contact report flags above the low byte, which is kept: flags 3 on a word
        // of 0x0105 give 0x0305.
        data.word0 = (flags << 8) | (data.word0 & 0xFFu);
        shape->setSimulationFilterData(data);
    }
}

void Rigidbody::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    const bool active = IsActive();
    // An inactive body gets an actor too, just outside the scene, so that its properties can be
    // set and read before activation.
    Create(active);
    if (m_Actor == nullptr)
        return;
    // An actor that Create left in place still has the old values, so the loaded fields are pushed
    // through the setters. The ones for kinematic, collision mode and detection compare with the
    // applied state and skip work that is not needed.
    if ((mode & 1) == 0)
    {
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        SetDrag(m_Drag);
        SetAngularDrag(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
    }
    UpdateInterpolationRecord();
    // Follows the kinematic setting, because that decides whether a target is set along with the
    // pose.
    if (active)
        SetPoseFromTransform();
    if (!m_IsKinematic)
        m_RuntimeFlags &= ~1;
    if ((mode & 8) && m_GameObject != nullptr)
        BroadcastRecreate(*m_GameObject);
    // The depth is taken from the hierarchy at this moment, and only for a body in the scene.
    // Deactivate and DestroyActor undo the link.
    if (m_InScene && m_GameObject != nullptr)
        if (PhysicsManager* manager = GetPhysicsManager())
            if (Transform* transform = m_GameObject->QueryComponentTransform())
                manager->SetRigidbodyDepth(m_DepthNode, GetTransformDepth(*transform));
}

void Rigidbody::Deactivate(Zelva::DeactivateOperation operation)
{
    // An object about to be destroyed needs no replacement actor outside the scene;
    // MainThreadCleanup releases the one it has.
    if (operation != Zelva::kWillDestroyGameObjectDeactivate)
        Create(false);
    if (PhysicsManager* manager = GetPhysicsManager())
    {
        manager->UnlinkRigidbody(m_DepthNode);
        manager->ForgetRigidbody(*this);
    }
    Super::Deactivate(operation);
}

void Rigidbody::MainThreadCleanup()
{
    // Comes before the base class cleanup and does not remake the colliders. Afterwards there is
    // neither an actor nor a link, which is the state the destructor expects.
    DestroyActor(false);
    Super::MainThreadCleanup();
}
