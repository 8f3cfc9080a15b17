/*
 * Runs a hinge on one of two kit joints and translates its settings, given in degrees, to
 * whichever is held. m_UsesD6 says which kind is wanted, while HoldsD6 asks the kit joint which
 * kind it is; between a setter's change and the rebuild the two may differ. Create and the
 * use-motor and use-spring setters go through Build, which makes the joint and calls the Apply
 * methods, and then through the base's FinalizeCreate. The other setters store a clamped value and
 * call the matching Apply method if a fitting joint exists.
 */
#include "Runtime/Physics/HingeJoint.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <cfloat>
#include <cmath>

using namespace physx;

namespace
{
// A hinge angle in degrees for the kit, kept off the ends of the kit's range. The kit's revolute
// joint counts the connected body's turn relative to the own one, so the angle is negated for
// it. The D6 joint's twist limits and drive pose count the own body's turn relative to the
// connected one (the sense the character and configurable joints' twist limits keep), the
// hinge's own sense: the angle goes to it as it is.
float KitDegrees(float degrees, bool d6)
{
    // A limit of 90 becomes -90 for the revolute joint and stays 90 for the D6 joint; 200 ends at
    // -177 or 177.
    return ClampJointValue(d6 ? degrees : -degrees, -177.0f, 177.0f);
}

Quaternionf RotationOf(const PxRigidActor* actor)
{
    // An empty actor slot stands for the world, which has no rotation.
    if (actor == nullptr)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const PxQuat q = actor->getGlobalPose().q;
    return Quaternionf(q.x, q.y, q.z, q.w);
}

Vector3f AngularVelocityOf(const PxRigidActor* actor)
{
    // The world and static actors do not turn. The test also guards the cast below, which is valid
    // for dynamic actors only.
    if (actor == nullptr || !actor->isRigidDynamic())
        return Vector3f(0.0f, 0.0f, 0.0f);
    const PxVec3 w = static_cast<const PxRigidDynamic*>(actor)->getAngularVelocity();
    return Vector3f(w.x, w.y, w.z);
}
} // namespace

HingeJoint::HingeJoint(MemLabelId label, ObjectCreationMode mode)
    : Joint(label, mode), m_RestRotation(0.0f, 0.0f, 0.0f, 1.0f)
{
}

template <class TransferFunction> void HingeJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferHead(transfer, true, true);
    transfer.Transfer(m_UseSpring, "m_UseSpring");
    // Each bool is followed by an Align, so the struct after it starts on an aligned offset;
    // without it the later fields would be read from the wrong place.
    transfer.Align();
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_Limits, "m_Limits");
    TransferTail(transfer);
}
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(HingeJoint)

void HingeJoint::CheckConsistency()
{
    Super::CheckConsistency();
    // Passing the loaded values through their own setters gives them the same clamps as values set
    // at run time.
    SetLimits(m_Limits);
    SetMotor(m_Motor);
    SetSpring(m_Spring);
}

bool HingeJoint::HoldsD6() const
{
    // Asks the joint itself, because the casts in the Apply methods depend on what is really held
    // and m_UsesD6 may already name the next kind.
    return m_Joint != nullptr && m_Joint->getConcreteType() == PxJointConcreteType::eD6;
}

// Needs a kit joint. A sleeping body is not simulated, so a changed limit, motor or spring would
// show no effect until something else woke it.
void HingeJoint::WakeActors()
{
    PxRigidActor* actors[2];
    m_Joint->getActors(actors[0], actors[1]);
    for (PxRigidActor* actor : actors)
        if (actor != nullptr && actor->isRigidDynamic())
            static_cast<PxRigidDynamic*>(actor)->wakeUp();
}

void HingeJoint::ApplyUseLimits()
{
    if (HoldsD6())
    {
        auto* d6 = static_cast<PxD6Joint*>(m_Joint);
        // Compared after clamping: limits of 180 and 190 both become 177, which leaves no range,
        // so the twist is locked rather than limited.
        if (m_UseLimits)
            d6->setMotion(PxD6Axis::eTWIST, KitDegrees(m_Limits.max, true) != KitDegrees(m_Limits.min, true)
                                                ? PxD6Motion::eLIMITED
                                                : PxD6Motion::eLOCKED);
        else
            d6->setMotion(PxD6Axis::eTWIST, PxD6Motion::eFREE);
    }
    else
        static_cast<PxRevoluteJoint*>(m_Joint)->setRevoluteJointFlag(PxRevoluteJointFlag::eLIMIT_ENABLED,
                                                                     m_UseLimits);
    WakeActors();
}

void HingeJoint::ApplyLimits()
{
    // Negated for the revolute joint: its lower limit comes from the hinge's max.
    const bool onD6 = HoldsD6();
    // Limits of -30 and 90 give -30 and 90 on the D6 joint, but -90 and 30 on the revolute joint.
    // Exchanging the ends along with the sign keeps the lower value below the upper.
    const float lowerDegrees = KitDegrees(onD6 ? m_Limits.min : m_Limits.max, onD6);
    const float upperDegrees = KitDegrees(onD6 ? m_Limits.max : m_Limits.min, onD6);
    // The contact distance can't exceed the width of the range: 200 with limits of -30 and 90
    // becomes 120.
    const float contact = ClampJointValue(m_Limits.contactDistance, 0.0f, upperDegrees - lowerDegrees);
    PxJointAngularLimitPair pair(JointRadians(lowerDegrees), JointRadians(upperDegrees),
                                 LimitContactDistance(m_Limits.bounciness, JointRadians(contact)));
    pair.restitution = m_Limits.bounciness;
    pair.bounceThreshold = m_Limits.bounceMinVelocity;
    if (onD6)
    {
        auto* d6 = static_cast<PxD6Joint*>(m_Joint);
        // Restricts the twist whatever m_UseLimits says, so a caller that may have limits switched
        // off has to run ApplyUseLimits afterwards.
        d6->setMotion(PxD6Axis::eTWIST,
                      pair.lower != pair.upper ? PxD6Motion::eLIMITED : PxD6Motion::eLOCKED);
        d6->setTwistLimit(pair);
    }
    else
        static_cast<PxRevoluteJoint*>(m_Joint)->setLimit(pair);
    WakeActors();
}

// For a revolute joint only; callers check HoldsD6 first. The velocity changes sign as the angles
// do, so 90 degrees per second goes over as about -1.571 radians per second.
void HingeJoint::ApplyMotor()
{
    auto* revolute = static_cast<PxRevoluteJoint*>(m_Joint);
    revolute->setDriveVelocity(-JointRadians(m_Motor.targetVelocity));
    revolute->setDriveForceLimit(m_Motor.force);
    revolute->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_FREESPIN, m_Motor.freeSpin != 0);
    WakeActors();
}

void HingeJoint::ApplySpring()
{
    auto* d6 = static_cast<PxD6Joint*>(m_Joint);
    // The joint can still be a D6 joint when it is no longer wanted: switching the spring off with
    // the motor off keeps it and zeroes the drive, in the other branch.
    if (m_UsesD6)
    {
        d6->setDrive(PxD6Drive::eTWIST, PxD6JointDrive(m_Spring.spring, m_Spring.damper, FLT_MAX, 0));
        // The target in the D6 joint's twist sense, the hinge's own (see KitDegrees).
        const float a = JointRadians(m_Spring.targetPosition);
        // A turn about x as a quaternion takes half the angle: a target of 90 degrees gives x and
        // w of about 0.7071.
        d6->setDrivePosition(PxTransform(PxVec3(0.0f, 0.0f, 0.0f),
                                         PxQuat(std::sin(a * 0.5f), 0.0f, 0.0f, std::cos(a * 0.5f))));
    }
    else
        d6->setDrive(PxD6Drive::eTWIST, PxD6JointDrive(0.0f, 0.0f, FLT_MAX, 0));
    WakeActors();
}

void HingeJoint::Build()
{
    PxPhysics* physics = GetPhysicsSDK();
    if (physics == nullptr || OwnBody() == nullptr)
        return;
    PxTransform frames[2];
    if (m_Joint != nullptr)
    {
        // The old frames are kept and put back at the end. Writing them from the transforms
        // instead would make the bodies' present pose the joint's new zero.
        frames[0] = m_Joint->getLocalPose(0);
        frames[1] = m_Joint->getLocalPose(1);
        m_Joint->release();
        // Cleared at once, so that an early return below leaves no pointer to a released joint.
        m_Joint = nullptr;
    }
    PxRigidActor* own = OwnActorForCreate();
    if (own == nullptr)
        return;
    Rigidbody* connected = ConnectedBody();
    // With no connected body, or one on an inactive game object, the joint holds to the world.
    PxRigidActor* other = connected != nullptr && connected->GetGameObjectPtr() != nullptr &&
                                  connected->GetGameObject().IsActive()
                              ? connected->GetActor()
                              : nullptr;
    if (m_UsesD6)
    {
        PxD6Joint* d6 = PxD6JointCreate(*physics, own, PxTransform(), other, PxTransform());
        if (d6 == nullptr)
            return;
        // With the other five axes locked, only the twist is left, which makes the D6 joint a
        // hinge.
        for (PxD6Axis::Enum axis :
             {PxD6Axis::eX, PxD6Axis::eY, PxD6Axis::eZ, PxD6Axis::eSWING1, PxD6Axis::eSWING2})
            d6->setMotion(axis, PxD6Motion::eLOCKED);
        d6->setMotion(PxD6Axis::eTWIST, m_UseLimits ? PxD6Motion::eLIMITED : PxD6Motion::eFREE);
        m_Joint = d6;
    }
    else
        m_Joint = PxRevoluteJointCreate(*physics, own, PxTransform(), other, PxTransform());
    if (m_Joint == nullptr)
        return;
    WakeActors();
    ApplyUseLimits();
    if (m_UseLimits)
        ApplyLimits();
    if (m_UsesD6)
        ApplySpring();
    if (m_UseMotor && !HoldsD6())
    {
        static_cast<PxRevoluteJoint*>(m_Joint)->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED,
                                                                     true);
        WakeActors();
    }
    // Done with the motor off as well: SetUseMotor later raises just the enable flag and relies on
    // the velocity and force being in place.
    if (!HoldsD6())
        ApplyMotor();
    m_Joint->setLocalPose(0, frames[0]);
    m_Joint->setLocalPose(1, frames[1]);
    WakeActors();
}

void HingeJoint::Create()
{
    // The motor wins over the spring: with both in use the joint is a revolute one and the spring
    // is idle.
    m_UsesD6 = m_UseSpring && !m_UseMotor;
    Build();
    FinalizeCreate();
    if (m_Joint == nullptr)
        return;
    PxRigidActor* actors[2];
    m_Joint->getActors(actors[0], actors[1]);
    // Taken after FinalizeCreate, which may still move or exchange the actors. Rebuilds from the
    // setters don't touch it, so the angle goes on counting from the same zero.
    m_RestRotation = RotationOf(actors[1]) * Inverse(RotationOf(actors[0]));
}

void HingeJoint::SetLimits(const JointLimits& limits)
{
    JointLimits value = limits;
    value.min = ClampJointValue(value.min, -kJointFloatCeiling, kJointFloatCeiling);
    value.max = ClampJointValue(value.max, -kJointFloatCeiling, kJointFloatCeiling);
    // A range given the wrong way round is turned: 90 and -30 become -30 and 90. ApplyLimits
    // relies on this order.
    if (value.min > value.max)
        std::swap(value.min, value.max);
    value.bounciness = ClampJointValue(value.bounciness, 0.0f, kJointFloatCeiling);
    value.bounceMinVelocity = ClampJointValue(value.bounceMinVelocity, 0.0f, kJointFloatCeiling);
    value.contactDistance = ClampJointValue(value.contactDistance, 0.0f, kJointFloatCeiling);
    m_Limits = value;
    if (m_Joint == nullptr)
        return;
    // This order matters: ApplyLimits restricts a D6 twist even with limits off, and
    // ApplyUseLimits then frees it again.
    ApplyLimits();
    ApplyUseLimits();
}

void HingeJoint::SetUseLimits(bool value)
{
    m_UseLimits = value;
    if (m_Joint != nullptr)
        ApplyUseLimits();
}

void HingeJoint::SetMotor(const JointMotor& motor)
{
    m_Motor = motor;
    m_Motor.targetVelocity = ClampJointValue(motor.targetVelocity, -kJointFloatCeiling, kJointFloatCeiling);
    m_Motor.force = ClampJointValue(motor.force, 0.0f, kJointFloatCeiling);
    // While a D6 joint is held the motor is only stored; Build hands it over when a revolute joint
    // is next made.
    if (m_Joint != nullptr && !HoldsD6())
        ApplyMotor();
}

void HingeJoint::SetSpring(const JointSpring& spring)
{
    // One bad value refuses all three, so the old spring stays whole.
    if (RefuseNotANumber("HingeJoint.spring", {spring.spring, spring.damper, spring.targetPosition},
                         GetInstanceID()))
        return;
    m_Spring.spring = ClampJointValue(spring.spring, 0.0f, kJointFloatCeiling);
    m_Spring.damper = ClampJointValue(spring.damper, 0.0f, kJointFloatCeiling);
    m_Spring.targetPosition = ClampJointValue(spring.targetPosition, -180.0f, 180.0f);
    if (HoldsD6())
        ApplySpring();
}

void HingeJoint::SetUseMotor(bool value)
{
    m_UseMotor = value;
    m_UsesD6 = m_UseSpring && !value;
    if (m_Joint == nullptr)
        return;
    // True only when the kind has to change: motor on while a D6 joint is held, or motor off with
    // the spring in use. Otherwise a revolute joint just has its drive flag switched.
    if (value != m_UsesD6 && HoldsD6() != m_UsesD6)
    {
        Build();
        FinalizeCreate();
    }
    else if (!HoldsD6())
    {
        static_cast<PxRevoluteJoint*>(m_Joint)->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED,
                                                                     value);
        WakeActors();
    }
}

void HingeJoint::SetUseSpring(bool value)
{
    m_UseSpring = value;
    m_UsesD6 = value && !m_UseMotor;
    if (m_Joint == nullptr)
        return;
    // Switching the spring on without the motor turns a revolute joint into a D6 joint. Switching
    // it off makes no new joint; a D6 joint stays and ApplySpring zeroes its drive.
    if (m_UseMotor != m_UsesD6 && HoldsD6() != m_UsesD6)
    {
        Build();
        FinalizeCreate();
    }
    else if (HoldsD6())
        ApplySpring();
}

float HingeJoint::GetAngle() const
{
    if (m_Joint == nullptr)
        return 0.0f;
    PxRigidActor* actors[2];
    m_Joint->getActors(actors[0], actors[1]);
    const Quaternionf q0 = RotationOf(actors[0]);
    // The own body's turn relative to the other, with the one stored in Create taken out; right
    // after Create this is the identity and the angle is 0.
    const Quaternionf r = q0 * Inverse(RotationOf(actors[1])) * m_RestRotation;
    const Vector3f v(r.x, r.y, r.z);
    const float length2 = SqrMagnitude(v);
    float angle = 0.0f;
    Vector3f axis(1.0f, 0.0f, 0.0f);
    if (length2 >= 1e-16f)
    {
        const float length = std::sqrt(length2);
        axis = v / length;
        angle = std::fabs(r.w) < 1e-8f ? 3.14159265f : 2.0f * std::atan2(length, r.w);
    }
    float degrees = angle * 57.29578f;
    const Vector3f worldAxis = RotateVectorByQuat(q0, m_Axis);
    // The quaternion's angle isn't negative; its axis flips instead. A turn of -30 reads as 30
    // about the opposite axis, becomes 330 here and -30 below, so the result lies above -180 and
    // up to 180.
    if (Dot(axis, worldAxis) < 0.0f)
        degrees = 360.0f - degrees;
    if (degrees > 180.0f)
        degrees -= 360.0f;
    return degrees;
}

float HingeJoint::GetVelocity() const
{
    if (m_Joint == nullptr)
        return 0.0f;
    PxRigidActor* actors[2];
    m_Joint->getActors(actors[0], actors[1]);
    const Vector3f worldAxis = RotateVectorByQuat(RotationOf(actors[0]), m_Axis);
    // Own spin minus the other body's, along the hinge axis: 2 against 0.5 radians per second
    // gives about 85.9 degrees per second.
    return Dot(AngularVelocityOf(actors[0]) - AngularVelocityOf(actors[1]), worldAxis) * 57.29578f;
}
