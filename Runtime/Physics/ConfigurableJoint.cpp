/*
 * Keeps the settings of a six-axis joint and mirrors them into a PhysX D6 joint. The fields are
 * the source of truth: most setters store a value, bring the fields into range with
 * ApplyValueRules and let SetupD6 write the whole set to the kit, while the target setters update
 * just the drive pose or velocity. Without a kit joint the values simply wait in the fields.
 * Create makes the joint if needed, runs SetupD6, then has the base finish the frames, and it runs
 * again when a switch changes how those frames are built. Angles are stored in degrees and
 * converted on the way to the kit.
 */
#include "Runtime/Physics/ConfigurableJoint.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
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
// The mode is passed through unchanged; the three amounts are held between 0 and the ceiling.
JointDrive CleanDrive(const JointDrive& drive)
{
    JointDrive value = drive;
    value.positionSpring = ClampJointValue(value.positionSpring, 0.0f, kJointFloatCeiling);
    value.positionDamper = ClampJointValue(value.positionDamper, 0.0f, kJointFloatCeiling);
    value.maximumForce = ClampJointValue(value.maximumForce, 0.0f, kJointFloatCeiling);
    return value;
}
// 0 stays 0; other values lie in [low, high].
float ZeroOrWithin(float value, float low, float high)
{
    // Zero is kept apart because SetupD6 turns a limited axis with a zero limit into a locked one.
    // With a range of 3 to 177, a value of 1 becomes 3 but 0 stays 0.
    return value == 0.0f ? 0.0f : ClampJointValue(value, low, high);
}
Vector3f ClampVector(const Vector3f& v)
{
    return Vector3f(ClampJointValue(v.x, -kJointFloatCeiling, kJointFloatCeiling),
                    ClampJointValue(v.y, -kJointFloatCeiling, kJointFloatCeiling),
                    ClampJointValue(v.z, -kJointFloatCeiling, kJointFloatCeiling));
}
PxD6JointDrive KitDrive(const JointDrive& drive)
{
    // Bit 1 of the mode lets the spring through and bit 2 the damper, so mode 1 drives with the
    // spring alone and mode 3 with both. The force limit is passed in every mode.
    return PxD6JointDrive((drive.mode & 1) ? drive.positionSpring : 0.0f,
                          (drive.mode & 2) ? drive.positionDamper : 0.0f, drive.maximumForce, 0);
}
PxVec3 Kit(const Vector3f& v)
{
    return PxVec3(v.x, v.y, v.z);
}
} // namespace

// The motions start at 2, which is free in the kit's numbering (0 locked, 1 limited). The drive
// pointers refer to this object's own members and fix the index order used by SetDrive: 3 is the
// angular YZ drive and 4 the angular X drive.
ConfigurableJoint::ConfigurableJoint(MemLabelId label, ObjectCreationMode mode)
    : Joint(label, mode), m_Motions{2, 2, 2, 2, 2, 2}, m_DrivePointers{&m_XDrive,        &m_YDrive,
                                                                       &m_ZDrive,        &m_AngularYZDrive,
                                                                       &m_AngularXDrive, &m_SlerpDrive},
      m_TargetPosition(0.0f, 0.0f, 0.0f), m_TargetRotation(0.0f, 0.0f, 0.0f, 1.0f),
      m_TargetVelocity(0.0f, 0.0f, 0.0f), m_TargetAngularVelocity(0.0f, 0.0f, 0.0f),
      m_SecondaryAxis(0.0f, 1.0f, 0.0f)
{
}

// The order of the calls is the layout of the binary data, so a field that is moved, added or
// removed needs a new version and a branch for the old one.
template <class TransferFunction> void ConfigurableJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TransferHead(transfer, true, true);
    transfer.Transfer(m_SecondaryAxis, "m_SecondaryAxis");
    static const char* const kMotionNames[6] = {"m_XMotion",        "m_YMotion",        "m_ZMotion",
                                                "m_AngularXMotion", "m_AngularYMotion", "m_AngularZMotion"};
    for (int i = 0; i < 6; ++i)
        transfer.Transfer(m_Motions[i], kMotionNames[i]);
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // Version 1 kept a spring in each limit.
        SoftJointLimit_Zelva4 linear, low, high, y, z;
        // The old limits are read into locals in their old order and then split. The linear limit
        // had no contact distance, so it gets 0; each angular pair goes through ConvertPair
        // because the present form has one spring for two limits.
        transfer.Transfer(linear, "m_LinearLimit");
        transfer.Transfer(low, "m_LowAngularXLimit");
        transfer.Transfer(high, "m_HighAngularXLimit");
        transfer.Transfer(y, "m_AngularYLimit");
        transfer.Transfer(z, "m_AngularZLimit");
        m_LinearLimit = SoftJointLimit{linear.limit, linear.bounciness, 0.0f};
        m_LinearLimitSpring = SoftJointLimitSpring{linear.spring, linear.damper};
        SoftJointLimit_Zelva4::ConvertPair(low, high, m_LowAngularXLimit, m_HighAngularXLimit,
                                           m_AngularXLimitSpring);
        SoftJointLimit_Zelva4::ConvertPair(y, z, m_AngularYLimit, m_AngularZLimit, m_AngularYZLimitSpring);
    }
    else
    {
        transfer.Transfer(m_LinearLimitSpring, "m_LinearLimitSpring");
        transfer.Transfer(m_LinearLimit, "m_LinearLimit");
        transfer.Transfer(m_AngularXLimitSpring, "m_AngularXLimitSpring");
        transfer.Transfer(m_LowAngularXLimit, "m_LowAngularXLimit");
        transfer.Transfer(m_HighAngularXLimit, "m_HighAngularXLimit");
        transfer.Transfer(m_AngularYZLimitSpring, "m_AngularYZLimitSpring");
        transfer.Transfer(m_AngularYLimit, "m_AngularYLimit");
        transfer.Transfer(m_AngularZLimit, "m_AngularZLimit");
    }
    transfer.Transfer(m_TargetPosition, "m_TargetPosition");
    transfer.Transfer(m_TargetVelocity, "m_TargetVelocity");
    transfer.Transfer(m_XDrive, "m_XDrive");
    transfer.Transfer(m_YDrive, "m_YDrive");
    transfer.Transfer(m_ZDrive, "m_ZDrive");
    transfer.Transfer(m_TargetRotation, "m_TargetRotation");
    transfer.Transfer(m_TargetAngularVelocity, "m_TargetAngularVelocity");
    transfer.Transfer(m_RotationDriveMode, "m_RotationDriveMode");
    transfer.Transfer(m_AngularXDrive, "m_AngularXDrive");
    transfer.Transfer(m_AngularYZDrive, "m_AngularYZDrive");
    transfer.Transfer(m_SlerpDrive, "m_SlerpDrive");
    transfer.Transfer(m_ProjectionMode, "m_ProjectionMode");
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    transfer.Transfer(m_ConfiguredInWorldSpace, "m_ConfiguredInWorldSpace");
    transfer.Transfer(m_SwapBodies, "m_SwapBodies");
    // The two bools before this can leave the stream off its alignment, which is restored before
    // the base transfers its remaining fields.
    transfer.Align();
    TransferTail(transfer);
}
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(ConfigurableJoint)

void ConfigurableJoint::Reset()
{
    Super::Reset();
    std::fill(std::begin(m_Motions), std::end(m_Motions), 2);
    m_LinearLimitSpring = m_AngularXLimitSpring = m_AngularYZLimitSpring = SoftJointLimitSpring();
    m_LinearLimit = m_LowAngularXLimit = m_HighAngularXLimit = m_AngularYLimit = m_AngularZLimit =
        SoftJointLimit();
    // The pointers reach all six drives, so none has to be named here.
    for (JointDrive* drive : m_DrivePointers)
        *drive = JointDrive();
    m_ProjectionMode = 0;
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
    m_RotationDriveMode = 0;
    m_ConfiguredInWorldSpace = false;
    m_SwapBodies = false;
    m_TargetPosition = m_TargetVelocity = m_TargetAngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_TargetRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_SecondaryAxis = Vector3f(0.0f, 1.0f, 0.0f);
}

// Brings the fields into the ranges that SetupD6 relies on. Running it again on clean values is
// harmless, so each setter can call it for the whole joint.
void ConfigurableJoint::ApplyValueRules()
{
    m_LinearLimit = CleanLimit(m_LinearLimit);
    m_LinearLimit.limit = ZeroOrWithin(m_LinearLimit.limit, 0.001f, kJointFloatCeiling);
    // The high limit is settled first because the low one is capped by it. With high at 30 and low
    // at 50, low becomes 30, so the lower end of the twist range never passes the upper.
    m_HighAngularXLimit = CleanLimit(m_HighAngularXLimit);
    m_HighAngularXLimit.limit = ClampJointValue(m_HighAngularXLimit.limit, -177.0f, 177.0f);
    m_LowAngularXLimit = CleanLimit(m_LowAngularXLimit);
    m_LowAngularXLimit.limit =
        std::min(ClampJointValue(m_LowAngularXLimit.limit, -177.0f, 177.0f), m_HighAngularXLimit.limit);
    m_AngularYLimit = CleanLimit(m_AngularYLimit);
    m_AngularYLimit.limit = ZeroOrWithin(m_AngularYLimit.limit, 3.0f, 177.0f);
    m_AngularZLimit = CleanLimit(m_AngularZLimit);
    m_AngularZLimit.limit = ZeroOrWithin(m_AngularZLimit.limit, 3.0f, 177.0f);
    m_LinearLimitSpring = CleanSpring(m_LinearLimitSpring);
    m_AngularXLimitSpring = CleanSpring(m_AngularXLimitSpring);
    m_AngularYZLimitSpring = CleanSpring(m_AngularYZLimitSpring);
    for (JointDrive* drive : m_DrivePointers)
        *drive = CleanDrive(*drive);
    m_ProjectionDistance = ClampJointValue(m_ProjectionDistance, 0.0f, kJointFloatCeiling);
    m_ProjectionAngle = ClampJointValue(m_ProjectionAngle, 0.0f, 180.0f);
    m_TargetPosition = ClampVector(m_TargetPosition);
    m_TargetVelocity = ClampVector(m_TargetVelocity);
    m_TargetAngularVelocity = ClampVector(m_TargetAngularVelocity);
    // A single component that is infinite or not a number replaces the whole rotation with the
    // identity.
    const Quaternionf& q = m_TargetRotation;
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        m_TargetRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void ConfigurableJoint::CheckConsistency()
{
    Super::CheckConsistency();
    ApplyValueRules();
}

void ConfigurableJoint::CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    axis = m_Axis;
    // An axis shorter than about 0.003 has no usable direction, so the X axis takes its place
    // before the normalizing.
    if (SqrMagnitude(axis) < 1e-5f)
        axis = Vector3f(1.0f, 0.0f, 0.0f);
    normal = m_SecondaryAxis;
    // The first vector keeps its direction and the second is turned perpendicular to it, so the
    // main axis wins when the two are not at right angles.
    OrthoNormalize(&axis, &normal);
    const Transform* transform = m_GameObject->QueryComponentTransform();
    // The anchor is in the body's local space in both modes; the world space switch concerns the
    // two axes alone.
    anchor = transform->TransformPoint(m_Anchor);
    if (m_ConfiguredInWorldSpace)
        return;
    axis = transform->TransformDirection(axis);
    normal = transform->TransformDirection(normal);
}

void ConfigurableJoint::SetSecondaryAxis(const Vector3f& axis)
{
    // The axis is stored as given and made perpendicular when the frames are computed. On an
    // inactive object, or without a joint, just the field changes.
    m_SecondaryAxis = axis;
    if (m_GameObject != nullptr && m_GameObject->IsActive() && m_Joint != nullptr)
        UpdateJointFrames(kUpdateAxes);
}

// Writes the fields to the kit joint, starting with the plain motions and then locking limited
// axes whose range is empty. The order matters, as the first loop would undo the locks. They do
// not touch m_Motions, so raising a limit from 0 makes its axis limited again at the next call.
void ConfigurableJoint::SetupD6()
{
    if (m_Joint == nullptr)
        return;
    auto* d6 = static_cast<PxD6Joint*>(m_Joint);
    static const PxD6Axis::Enum kAxes[6] = {PxD6Axis::eX,      PxD6Axis::eY,      PxD6Axis::eZ,
                                            PxD6Axis::eSWING1, PxD6Axis::eSWING2, PxD6Axis::eTWIST};
    // The kit lists swing before twist while the fields run X, Y, Z. Angular Y (4) therefore goes
    // to swing 1, angular Z (5) to swing 2 and angular X (3) to twist.
    static const int kFields[6] = {0, 1, 2, 4, 5, 3};
    for (int i = 0; i < 6; ++i)
        d6->setMotion(kAxes[i], static_cast<PxD6Motion::Enum>(m_Motions[kFields[i]]));

    if (m_LinearLimit.limit == 0.0f)
    {
        // Free and already locked axes keep their motion. The index serves both arrays because the
        // first three entries agree.
        for (int i = 0; i < 3; ++i)
            if (m_Motions[i] == 1)
                d6->setMotion(kAxes[i], PxD6Motion::eLOCKED);
    }
    else
    {
        PxJointLinearLimit limit(m_LinearLimit.limit, LimitContactDistance(m_LinearLimit.bounciness,
                                                                           m_LinearLimit.contactDistance));
        limit.restitution = m_LinearLimit.bounciness;
        limit.stiffness = m_LinearLimitSpring.spring;
        limit.damping = m_LinearLimitSpring.damper;
        d6->setLinearLimit(limit);
    }

    // The cone has an angle for each swing axis but one bounciness and one contact distance, both
    // taken from the Y limit. A zero angle is passed as a quarter turn in radians, and the checks
    // below lock that axis if it is limited.
    PxJointLimitCone cone(
        m_AngularYLimit.limit == 0.0f ? 1.5707964f : JointRadians(m_AngularYLimit.limit),
        m_AngularZLimit.limit == 0.0f ? 1.5707964f : JointRadians(m_AngularZLimit.limit),
        LimitContactDistance(m_AngularYLimit.bounciness, JointRadians(m_AngularYLimit.contactDistance)));
    cone.restitution = m_AngularYLimit.bounciness;
    cone.bounceThreshold = 0.5f;
    cone.stiffness = m_AngularYZLimitSpring.spring;
    cone.damping = m_AngularYZLimitSpring.damper;
    d6->setSwingLimit(cone);
    if (m_AngularYLimit.limit == 0.0f && m_Motions[4] == 1)
        d6->setMotion(PxD6Axis::eSWING1, PxD6Motion::eLOCKED);
    if (m_AngularZLimit.limit == 0.0f && m_Motions[5] == 1)
        d6->setMotion(PxD6Axis::eSWING2, PxD6Motion::eLOCKED);

    const float lower = m_LowAngularXLimit.limit, upper = m_HighAngularXLimit.limit;
    // The contact distance is cut to the width of the range, still in degrees. From -20 to 40 the
    // width is 60, so a distance of 90 becomes 60. The twist takes this and its bounciness from
    // the low limit.
    const float contact = ClampJointValue(m_LowAngularXLimit.contactDistance, 0.0f, upper - lower);
    PxJointAngularLimitPair pair(JointRadians(lower), JointRadians(upper),
                                 LimitContactDistance(m_LowAngularXLimit.bounciness, JointRadians(contact)));
    pair.restitution = m_LowAngularXLimit.bounciness;
    pair.bounceThreshold = 0.5f;
    pair.stiffness = m_AngularXLimitSpring.spring;
    pair.damping = m_AngularXLimitSpring.damper;
    d6->setTwistLimit(pair);
    // Equal ends leave no range, as when a low limit of 50 has been capped to a high limit of 30,
    // so a limited twist is locked.
    if (lower == upper && m_Motions[3] == 1)
        d6->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLOCKED);

    d6->setDrive(PxD6Drive::eX, KitDrive(m_XDrive));
    d6->setDrive(PxD6Drive::eY, KitDrive(m_YDrive));
    d6->setDrive(PxD6Drive::eZ, KitDrive(m_ZDrive));
    // A non-zero mode writes one drive for the whole rotation; mode 0 writes twist and swing
    // separately.
    if (m_RotationDriveMode != 0)
        d6->setDrive(PxD6Drive::eSLERP, KitDrive(m_SlerpDrive));
    else
    {
        d6->setDrive(PxD6Drive::eTWIST, KitDrive(m_AngularXDrive));
        d6->setDrive(PxD6Drive::eSWING, KitDrive(m_AngularYZDrive));
    }
    const Quaternionf& q = m_TargetRotation;
    // The kit takes the target position and rotation as one pose, which is why the single target
    // setters read it back before changing their half.
    d6->setDrivePosition(PxTransform(Kit(m_TargetPosition), PxQuat(q.x, q.y, q.z, q.w)));
    d6->setDriveVelocity(Kit(m_TargetVelocity), Kit(m_TargetAngularVelocity));
    d6->setProjectionLinearTolerance(m_ProjectionDistance);
    d6->setProjectionAngularTolerance(JointRadians(m_ProjectionAngle));
    // Mode 1 alone turns projection on; the two tolerances are written in any mode.
    m_Joint->setConstraintFlag(PxConstraintFlag::ePROJECTION, m_ProjectionMode == 1);
}

void ConfigurableJoint::Create()
{
    // An existing joint is kept and only set up again. A new one starts with the body's own actor
    // and no second actor, and nothing happens when there is no actor to create it for.
    if (m_Joint == nullptr)
        if (PxRigidActor* own = OwnActorForCreate())
            m_Joint = PxD6JointCreate(*GetPhysicsSDK(), own, PxTransform(), nullptr, PxTransform());
    if (m_Joint == nullptr)
        return;
    SetupD6();
    // The frames are written afresh at every creation: the switches that create change the
    // axes' space and which body holds which frame, and the exchange below must start from
    // unexchanged frames each time.
    m_FramesDirty = true;
    FinalizeCreate(m_SwapBodies);
    if (m_SwapBodies)
    {
        // Both frames are read before either is written, since the first write would otherwise
        // destroy the value the second needs.
        const PxTransform frame0 = m_Joint->getLocalPose(0), frame1 = m_Joint->getLocalPose(1);
        m_Joint->setLocalPose(0, frame1);
        m_Joint->setLocalPose(1, frame0);
    }
}

// The index runs X, Y, Z, then angular X, Y, Z. One outside 0 to 5 is ignored.
void ConfigurableJoint::SetMotion(int axis, int motion)
{
    if (axis < 0 || axis > 5)
        return;
    m_Motions[axis] = motion;
    SetupD6();
}

// A limit of 0 locks the limited linear axes, and a smaller non-zero one than 0.001 is raised to
// that.
void ConfigurableJoint::SetLinearLimit(const SoftJointLimit& limit)
{
    m_LinearLimit = limit;
    ApplyValueRules();
    SetupD6();
}

// An angle of 1 degree becomes 3, while 0 stays and locks the axis if it is limited. Bounciness
// and contact distance given here hold for the whole swing cone.
void ConfigurableJoint::SetAngularYLimit(const SoftJointLimit& limit)
{
    m_AngularYLimit = limit;
    ApplyValueRules();
    SetupD6();
}

// The low limit is capped by the current high one, so the high limit should be set first when a
// range moves up. Going from 0..10 to 20..40 with low first gives 10..40.
void ConfigurableJoint::SetLowAngularXLimit(const SoftJointLimit& limit)
{
    m_LowAngularXLimit = limit;
    ApplyValueRules();
    SetupD6();
}

// Lowering the high limit below the low one pulls the low one down too, and raising it again does
// not bring the old value back.
void ConfigurableJoint::SetHighAngularXLimit(const SoftJointLimit& limit)
{
    m_HighAngularXLimit = limit;
    ApplyValueRules();
    SetupD6();
}

// Of this limit just the angle reaches the cone.
void ConfigurableJoint::SetAngularZLimit(const SoftJointLimit& limit)
{
    m_AngularZLimit = limit;
    ApplyValueRules();
    SetupD6();
}

void ConfigurableJoint::SetLinearLimitSpring(const SoftJointLimitSpring& spring)
{
    // The check precedes the store, so a refused spring leaves the previous one in force.
    if (RefuseNotANumber("ConfigurableJoint.linearLimitSpring", {spring.spring, spring.damper},
                         GetInstanceID()))
        return;
    m_LinearLimitSpring = spring;
    ApplyValueRules();
    SetupD6();
}

void ConfigurableJoint::SetAngularXLimitSpring(const SoftJointLimitSpring& spring)
{
    if (RefuseNotANumber("ConfigurableJoint.angularXLimitSpring", {spring.spring, spring.damper},
                         GetInstanceID()))
        return;
    m_AngularXLimitSpring = spring;
    ApplyValueRules();
    SetupD6();
}

void ConfigurableJoint::SetAngularYZLimitSpring(const SoftJointLimitSpring& spring)
{
    if (RefuseNotANumber("ConfigurableJoint.angularYZLimitSpring", {spring.spring, spring.damper},
                         GetInstanceID()))
        return;
    m_AngularYZLimitSpring = spring;
    ApplyValueRules();
    SetupD6();
}

void ConfigurableJoint::SetProjectionDistance(float distance)
{
    m_ProjectionDistance = distance;
    ApplyValueRules();
    SetupD6();
}

void ConfigurableJoint::SetProjectionAngle(float angle)
{
    m_ProjectionAngle = angle;
    ApplyValueRules();
    SetupD6();
}

// The index follows m_DrivePointers and not the order of the motions. A bad index or a value that
// is not a number leaves the drive as it was.
void ConfigurableJoint::SetDrive(int index, const JointDrive& drive)
{
    if (index < 0 || index > 5 ||
        RefuseNotANumber("ConfigurableJoint drive",
                         {drive.positionSpring, drive.positionDamper, drive.maximumForce}, GetInstanceID()))
        return;
    *m_DrivePointers[index] = CleanDrive(drive);
    SetupD6();
}

void ConfigurableJoint::SetRotationDriveMode(int mode)
{
    m_RotationDriveMode = mode;
    SetupD6();
}

void ConfigurableJoint::SetProjectionMode(int mode)
{
    m_ProjectionMode = mode;
    SetupD6();
}

void ConfigurableJoint::SetTargetRotation(const Quaternionf& rotation)
{
    m_TargetRotation = rotation;
    // This replaces a rotation that is not finite before it can reach the kit.
    ApplyValueRules();
    if (m_Joint == nullptr)
        return;
    auto* d6 = static_cast<PxD6Joint*>(m_Joint);
    // The pose is read back so that the target position in it survives.
    PxTransform pose = d6->getDrivePosition();
    pose.q = PxQuat(m_TargetRotation.x, m_TargetRotation.y, m_TargetRotation.z, m_TargetRotation.w);
    d6->setDrivePosition(pose);
}

void ConfigurableJoint::SetTargetPosition(const Vector3f& position)
{
    m_TargetPosition = ClampVector(position);
    if (m_Joint == nullptr)
        return;
    auto* d6 = static_cast<PxD6Joint*>(m_Joint);
    PxTransform pose = d6->getDrivePosition();
    // The rotation half of the pose stays as the kit has it.
    pose.p = Kit(m_TargetPosition);
    d6->setDrivePosition(pose);
}

void ConfigurableJoint::SetTargetVelocity(const Vector3f& velocity)
{
    m_TargetVelocity = ClampVector(velocity);
    if (m_Joint == nullptr)
        return;
    auto* d6 = static_cast<PxD6Joint*>(m_Joint);
    PxVec3 linear, angular;
    // The kit sets both velocities in one call, so the angular one is fetched and passed back
    // unchanged.
    d6->getDriveVelocity(linear, angular);
    d6->setDriveVelocity(Kit(m_TargetVelocity), angular);
}

void ConfigurableJoint::SetTargetAngularVelocity(const Vector3f& velocity)
{
    m_TargetAngularVelocity = ClampVector(velocity);
    if (m_Joint == nullptr)
        return;
    auto* d6 = static_cast<PxD6Joint*>(m_Joint);
    PxVec3 linear, angular;
    d6->getDriveVelocity(linear, angular);
    // Here the linear velocity is the one passed back.
    d6->setDriveVelocity(linear, Kit(m_TargetAngularVelocity));
}

void ConfigurableJoint::SetSwapBodies(bool value)
{
    m_SwapBodies = value;
    // SetupD6 alone would not do, as it leaves the frames as they are; Create writes them anew and
    // then exchanges them if asked.
    Create();
}

void ConfigurableJoint::SetConfiguredInWorldSpace(bool value)
{
    m_ConfiguredInWorldSpace = value;
    // The switch changes the space of the axes, so the frames have to be computed again.
    Create();
}
