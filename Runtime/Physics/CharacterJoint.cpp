/*
 * Turns the joint's stored limits, kept in degrees, into settings of a PhysX D6 joint, which works
 * in radians. Create makes the kit joint, locks its linear axes and then sends the stored values
 * through the public setters, so creation and later changes share one path. The setters store a
 * value first and touch the kit joint only when there is one, so a joint can be set up before
 * Create. Loading fills the fields as they were saved, and CheckConsistency brings them into
 * range. Both it and the setters keep the low twist limit at or below the high one.
 */
#include "Runtime/Physics/CharacterJoint.h"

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
#include <cfloat>

using namespace physx;

namespace
{
// 0 stays 0 (the swing is locked); anything else lies in 3 to 177 degrees.
float SwingDegrees(float limit)
{
    // The comparison with 0 is exact, so a tiny limit does not lock: 0.5 becomes 3, 200 becomes
    // 177, and 0 alone passes through to mean a locked swing.
    return limit == 0.0f ? 0.0f : ClampJointValue(limit, 3.0f, 177.0f);
}
} // namespace

CharacterJoint::CharacterJoint(MemLabelId label, ObjectCreationMode mode)
    : Joint(label, mode), m_SwingAxis(0.0f, 1.0f, 0.0f)
{
}

template <class TransferFunction> void CharacterJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The version has to be declared before the test below, which tells older data apart. The
    // order of the transfers is the stored layout, so a moved or added field needs a new version.
    transfer.SetVersion(2);
    TransferHead(transfer, true, true);
    transfer.Transfer(m_SwingAxis, "m_SwingAxis");
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // Version 1 kept a spring in each limit.
        SoftJointLimit_Zelva4 low, high, swing1, swing2;
        transfer.Transfer(low, "m_LowTwistLimit");
        transfer.Transfer(high, "m_HighTwistLimit");
        transfer.Transfer(swing1, "m_Swing1Limit");
        transfer.Transfer(swing2, "m_Swing2Limit");
        SoftJointLimit_Zelva4::ConvertPair(low, high, m_LowTwistLimit, m_HighTwistLimit, m_TwistLimitSpring);
        SoftJointLimit_Zelva4::ConvertPair(swing1, swing2, m_Swing1Limit, m_Swing2Limit, m_SwingLimitSpring);
    }
    else
    {
        transfer.Transfer(m_TwistLimitSpring, "m_TwistLimitSpring");
        transfer.Transfer(m_LowTwistLimit, "m_LowTwistLimit");
        transfer.Transfer(m_HighTwistLimit, "m_HighTwistLimit");
        transfer.Transfer(m_SwingLimitSpring, "m_SwingLimitSpring");
        transfer.Transfer(m_Swing1Limit, "m_Swing1Limit");
        transfer.Transfer(m_Swing2Limit, "m_Swing2Limit");
    }
    transfer.Transfer(m_EnableProjection, "m_EnableProjection");
    transfer.Align();
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    TransferTail(transfer);
}
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(CharacterJoint)

void CharacterJoint::Reset()
{
    Super::Reset();
    m_TwistLimitSpring = SoftJointLimitSpring();
    m_LowTwistLimit = SoftJointLimit{-20.0f, 0.0f, 0.0f};
    m_HighTwistLimit = SoftJointLimit{70.0f, 0.0f, 0.0f};
    m_SwingLimitSpring = SoftJointLimitSpring();
    m_Swing1Limit = SoftJointLimit{40.0f, 0.0f, 0.0f};
    m_Swing2Limit = SoftJointLimit{40.0f, 0.0f, 0.0f};
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
}

void CharacterJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_LowTwistLimit = CleanLimit(m_LowTwistLimit);
    m_HighTwistLimit = CleanLimit(m_HighTwistLimit);
    // The high end is settled first because the low end is then held against it. A stored pair of
    // low 90 and high 70 becomes 70 and 70, which ApplyTwistLimit later treats as a locked twist.
    m_HighTwistLimit.limit = ClampJointValue(m_HighTwistLimit.limit, -177.0f, 177.0f);
    m_LowTwistLimit.limit =
        std::min(ClampJointValue(m_LowTwistLimit.limit, -177.0f, 177.0f), m_HighTwistLimit.limit);
    m_Swing1Limit = CleanLimit(m_Swing1Limit);
    m_Swing1Limit.limit = SwingDegrees(m_Swing1Limit.limit);
    m_Swing2Limit = CleanLimit(m_Swing2Limit);
    m_Swing2Limit.limit = SwingDegrees(m_Swing2Limit.limit);
    m_TwistLimitSpring = CleanSpring(m_TwistLimitSpring);
    m_SwingLimitSpring = CleanSpring(m_SwingLimitSpring);
    m_ProjectionDistance = ClampJointValue(m_ProjectionDistance, 0.0f, kJointFloatCeiling);
    m_ProjectionAngle = ClampJointValue(m_ProjectionAngle, 0.0f, 180.0f);
}

void CharacterJoint::CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    axis = m_Axis;
    // A squared length under 1e-5 is a vector shorter than about 0.003, which has no usable
    // direction, so the x axis stands in. A game object with a transform must exist here, as
    // neither is checked.
    if (SqrMagnitude(axis) < 1e-5f)
        axis = Vector3f(1.0f, 0.0f, 0.0f);
    normal = m_SwingAxis;
    OrthoNormalize(&axis, &normal);
    const Transform* transform = m_GameObject->QueryComponentTransform();
    anchor = transform->TransformPoint(m_Anchor);
    axis = transform->TransformDirection(axis);
    normal = transform->TransformDirection(normal);
}

void CharacterJoint::SetSwingAxis(const Vector3f& axis)
{
    m_SwingAxis = axis;
    // The axis is stored in every case, but the frames are rebuilt only on an active object that
    // already has its kit joint.
    if (m_GameObject != nullptr && m_GameObject->IsActive() && m_Joint != nullptr)
        UpdateJointFrames(kUpdateAxes);
}

void CharacterJoint::SetLowTwistLimit(const SoftJointLimit& limit)
{
    m_LowTwistLimit = CleanLimit(limit);
    // The end being set gives way to the end already stored: with high at 70, a low of 90 is
    // stored as 70. To move the range from -20..70 up to 80..100, set the high limit first.
    m_LowTwistLimit.limit = std::min(ClampJointValue(limit.limit, -177.0f, 177.0f), m_HighTwistLimit.limit);
    ApplyTwistLimit(m_LowTwistLimit, true);
}

void CharacterJoint::SetHighTwistLimit(const SoftJointLimit& limit)
{
    m_HighTwistLimit = CleanLimit(limit);
    // Mirror of the low setter: with low at -20, a high of -30 is stored as -20.
    m_HighTwistLimit.limit = std::max(m_LowTwistLimit.limit, ClampJointValue(limit.limit, -177.0f, 177.0f));
    ApplyTwistLimit(m_HighTwistLimit, false);
}

// One end of the twist pair, the other end kept as the kit holds it; limits that meet lock.
void CharacterJoint::ApplyTwistLimit(const SoftJointLimit& stored, bool low)
{
    if (m_Joint == nullptr)
        return;
    auto* d6 = static_cast<PxD6Joint*>(m_Joint);
    // The pair is read back from the kit so that the other end and the spring survive. Restitution
    // and contact distance exist once for both ends, so the limit applied last supplies them.
    PxJointAngularLimitPair pair = d6->getTwistLimit();
    pair.restitution = stored.bounciness;
    const float angle = JointRadians(stored.limit);
    if (low)
    {
        pair.lower = angle;
        // Keeps the pair ordered while the two ends arrive one after the other: a new lower end
        // above the kit's present upper end pushes that one up with it.
        pair.upper = std::max(pair.upper, angle);
    }
    else
    {
        pair.upper = angle;
        pair.lower = std::min(pair.lower, angle);
    }
    pair.contactDistance = LimitContactDistance(stored.bounciness, JointRadians(stored.contactDistance));
    // The axis may still be locked from an earlier call where the ends met, so it is set to
    // limited first and locked again below only if they meet now.
    d6->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLIMITED);
    d6->setTwistLimit(pair);
    if (pair.upper == pair.lower)
        d6->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLOCKED);
}

void CharacterJoint::SetSwingLimit(const SoftJointLimit& limit, bool first)
{
    SoftJointLimit& stored = first ? m_Swing1Limit : m_Swing2Limit;
    stored = CleanLimit(limit);
    stored.limit = SwingDegrees(limit.limit);
    if (m_Joint == nullptr)
        return;
    auto* d6 = static_cast<PxD6Joint*>(m_Joint);
    PxJointLimitCone cone = d6->getSwingLimit();
    cone.restitution = stored.bounciness;
    // A PhysX cone takes only angles above 0, so a locked swing gets a quarter turn as a valid
    // filler; the lock below is what really holds the axis. A limit of 40 degrees becomes about
    // 0.698.
    const float angle = stored.limit == 0.0f ? 1.5707964f : JointRadians(stored.limit);
    (first ? cone.yAngle : cone.zAngle) = angle;
    cone.contactDistance = LimitContactDistance(stored.bounciness, JointRadians(stored.contactDistance));
    const PxD6Axis::Enum axis = first ? PxD6Axis::eSWING1 : PxD6Axis::eSWING2;
    d6->setMotion(axis, PxD6Motion::eLIMITED);
    d6->setSwingLimit(cone);
    if (stored.limit == 0.0f)
        d6->setMotion(axis, PxD6Motion::eLOCKED);
}

void CharacterJoint::SetSwing1Limit(const SoftJointLimit& limit)
{
    SetSwingLimit(limit, true);
}

void CharacterJoint::SetSwing2Limit(const SoftJointLimit& limit)
{
    SetSwingLimit(limit, false);
}

void CharacterJoint::SetTwistLimitSpring(const SoftJointLimitSpring& spring)
{
    // A spring or damper that is not a number is refused before anything is stored, so the earlier
    // spring stays in force.
    if (RefuseNotANumber("CharacterJoint.twistLimitSpring", {spring.spring, spring.damper}, GetInstanceID()))
        return;
    m_TwistLimitSpring = CleanSpring(spring);
    if (m_Joint == nullptr)
        return;
    auto* d6 = static_cast<PxD6Joint*>(m_Joint);
    PxJointAngularLimitPair pair = d6->getTwistLimit();
    pair.stiffness = m_TwistLimitSpring.spring;
    pair.damping = m_TwistLimitSpring.damper;
    // The distance depends on the restitution in the kit's pair, so it is worked out again here
    // from the stored low limit.
    pair.contactDistance =
        LimitContactDistance(pair.restitution, JointRadians(m_LowTwistLimit.contactDistance));
    d6->setTwistLimit(pair);
}

void CharacterJoint::SetSwingLimitSpring(const SoftJointLimitSpring& spring)
{
    if (RefuseNotANumber("CharacterJoint.swingLimitSpring", {spring.spring, spring.damper}, GetInstanceID()))
        return;
    m_SwingLimitSpring = CleanSpring(spring);
    if (m_Joint == nullptr)
        return;
    auto* d6 = static_cast<PxD6Joint*>(m_Joint);
    PxJointLimitCone cone = d6->getSwingLimit();
    cone.stiffness = m_SwingLimitSpring.spring;
    cone.damping = m_SwingLimitSpring.damper;
    d6->setSwingLimit(cone);
}

void CharacterJoint::SetEnableProjection(bool value)
{
    m_EnableProjection = value;
    if (m_Joint != nullptr)
        m_Joint->setConstraintFlag(PxConstraintFlag::ePROJECTION, value);
}

void CharacterJoint::SetProjectionDistance(float value)
{
    m_ProjectionDistance = ClampJointValue(value, 0.0f, FLT_MAX);
    if (m_Joint != nullptr)
        static_cast<PxD6Joint*>(m_Joint)->setProjectionLinearTolerance(m_ProjectionDistance);
}

void CharacterJoint::SetProjectionAngle(float value)
{
    m_ProjectionAngle = ClampJointValue(value, 0.0f, 180.0f);
    if (m_Joint != nullptr)
        static_cast<PxD6Joint*>(m_Joint)->setProjectionAngularTolerance(JointRadians(m_ProjectionAngle));
}

void CharacterJoint::Create()
{
    // An existing kit joint is kept and only set up again. A new one is made against no second
    // actor, with frames that carry nothing of the anchor or axes yet.
    if (m_Joint == nullptr)
        if (PxRigidActor* own = OwnActorForCreate())
            m_Joint = PxD6JointCreate(*GetPhysicsSDK(), own, PxTransform(), nullptr, PxTransform());
    if (m_Joint == nullptr)
        return;
    auto* d6 = static_cast<PxD6Joint*>(m_Joint);
    for (PxD6Axis::Enum axis : {PxD6Axis::eX, PxD6Axis::eY, PxD6Axis::eZ})
        d6->setMotion(axis, PxD6Motion::eLOCKED);
    for (PxD6Axis::Enum axis : {PxD6Axis::eTWIST, PxD6Axis::eSWING1, PxD6Axis::eSWING2})
        d6->setMotion(axis, PxD6Motion::eLIMITED);
    d6->setProjectionLinearTolerance(m_ProjectionDistance);
    d6->setProjectionAngularTolerance(JointRadians(m_ProjectionAngle));
    m_Joint->setConstraintFlag(PxConstraintFlag::ePROJECTION, m_EnableProjection);
    // The stored values pass through their own setters, which clean them again and send them on.
    // The limits go before the springs, since the twist spring reads the restitution that the
    // limits leave in the kit.
    SetLowTwistLimit(m_LowTwistLimit);
    SetHighTwistLimit(m_HighTwistLimit);
    SetSwing1Limit(m_Swing1Limit);
    SetSwing2Limit(m_Swing2Limit);
    SetTwistLimitSpring(m_TwistLimitSpring);
    SetSwingLimitSpring(m_SwingLimitSpring);
    FinalizeCreate();
}
