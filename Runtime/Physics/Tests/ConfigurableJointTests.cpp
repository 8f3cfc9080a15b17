// Configurable joints: motions, the zero limits that lock, the smallest swing, drive modes,
// a target rotation that is not a number, swapped bodies, and the free reset state.

#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace phystest;

namespace
{
// Sets motions, limits, drives and targets on a ConfigurableJoint and checks what arrives in the
// PxD6Joint behind it. Two tests change the live joint and read back the D6 joint or the joint's
// own getters; the last steps the simulation instead. Within a test the state builds up, so an
// expectation depends on the setters called before it.
class ConfigurableJointTest : public ::testing::Test, public PhysicsFixture
{
};
} // namespace

TEST_F(ConfigurableJointTest, ZeroLimitsLockAndTheSmallestSwingIsThreeDegrees)
{
    ConfigurableJoint* joint = NewJointedBody<ConfigurableJoint>("part", Vector3f(0.0f, 5.0f, 0.0f));
    auto* d6 = static_cast<physx::PxD6Joint*>(joint->GetKitJoint());
    ASSERT_NE(nullptr, d6);
    // The cast above checks nothing at run time, so this has to hold before d6 may be used as a D6
    // joint.
    ASSERT_EQ(261u, d6->getConcreteType());
    EXPECT_EQ(physx::PxD6Motion::eFREE, d6->getMotion(physx::PxD6Axis::eX)) << "the reset state is free";

    joint->SetMotion(0, 1);
    EXPECT_EQ(physx::PxD6Motion::eLOCKED, d6->getMotion(physx::PxD6Axis::eX)) << "a linear limit of 0 locks";
    // SetMotion is not called again: the limit's setter alone has to work out locked or limited
    // from the stored motion and the new value.
    joint->SetLinearLimit(SoftJointLimit{0.5f, 0.0f, 0.0f});
    EXPECT_EQ(physx::PxD6Motion::eLIMITED, d6->getMotion(physx::PxD6Axis::eX));
    EXPECT_EQ(0.5f, d6->getLinearLimit().value);
    joint->SetLinearLimit(SoftJointLimit{0.0001f, 0.0f, 0.0f});
    EXPECT_EQ(0.001f, joint->GetLinearLimit().limit);

    joint->SetMotion(4, 1);
    EXPECT_EQ(physx::PxD6Motion::eLOCKED, d6->getMotion(physx::PxD6Axis::eSWING1));
    // 2 degrees is raised to 3 before it is stored, and the D6 joint gets the raised value in
    // radians.
    joint->SetAngularYLimit(SoftJointLimit{2.0f, 0.0f, 0.0f});
    EXPECT_EQ(3.0f, joint->GetAngularYLimit().limit);
    EXPECT_EQ(JointRadians(3.0f), d6->getSwingLimit().yAngle);
    EXPECT_EQ(physx::PxD6Motion::eLIMITED, d6->getMotion(physx::PxD6Axis::eSWING1));

    // Equal twist limits with limited motion lock the twist.
    joint->SetMotion(3, 1);
    EXPECT_EQ(physx::PxD6Motion::eLOCKED, d6->getMotion(physx::PxD6Axis::eTWIST));
    joint->SetHighAngularXLimit(SoftJointLimit{20.0f, 0.0f, 0.0f});
    EXPECT_EQ(physx::PxD6Motion::eLIMITED, d6->getMotion(physx::PxD6Axis::eTWIST));
    EXPECT_EQ(JointRadians(20.0f), d6->getTwistLimit().upper);
}

TEST_F(ConfigurableJointTest, DrivesTargetsAndSwappedBodies)
{
    ConfigurableJoint* joint = NewJointedBody<ConfigurableJoint>("part", Vector3f(0.0f, 5.0f, 0.0f));
    auto* d6 = static_cast<physx::PxD6Joint*>(joint->GetKitJoint());
    JointDrive drive;
    drive.mode = 2;
    drive.positionSpring = 5.0f;
    drive.positionDamper = 2.0f;
    joint->SetDrive(0, drive);
    EXPECT_EQ(0.0f, d6->getDrive(physx::PxD6Drive::eX).stiffness) << "velocity only: damping only";
    EXPECT_EQ(2.0f, d6->getDrive(physx::PxD6Drive::eX).damping);
    drive.mode = 0;
    joint->SetDrive(0, drive);
    EXPECT_EQ(0.0f, d6->getDrive(physx::PxD6Drive::eX).damping);
    EXPECT_EQ(5.0f, joint->GetDrive(0).positionSpring) << "the values stay stored";

    const float nan = std::numeric_limits<float>::quiet_NaN();
    joint->SetTargetRotation(Quaternionf(nan, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(1.0f, joint->GetTargetRotation().w);
    // w was 1 on the way in already, so it is x going from NaN to 0 that shows the bad rotation
    // was not kept.
    EXPECT_EQ(0.0f, joint->GetTargetRotation().x);
    EXPECT_EQ(1.0f, d6->getDrivePosition().q.w);
    joint->SetTargetPosition(Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(1.0f, d6->getDrivePosition().p.y);

    // Swapped: the connected body is actor 0.
    Zelva::GameObject* other = Keep(NewBody("other", Vector3f(2.0f, 5.0f, 0.0f)));
    AddComponent<BoxCollider>(other);
    Rigidbody* otherBody = AddComponent<Rigidbody>(other);
    Activate(other);
    PPtr<Rigidbody> reference;
    reference.SetInstanceID(otherBody->GetInstanceID());
    joint->SetConnectedBody(reference);
    joint->SetSwapBodies(true);
    physx::PxRigidActor* a0 = nullptr;
    physx::PxRigidActor* a1 = nullptr;
    // The kit joint is fetched again instead of going through d6, so the check holds whether or
    // not the change of bodies rebuilt it.
    joint->GetKitJoint()->getActors(a0, a1);
    EXPECT_EQ(otherBody->GetActor(), a0);
}

TEST_F(ConfigurableJointTest, AllMotionsFreeLeaveTheBodyToFall)
{
    Zelva::GameObject* go = nullptr;
    NewJointedBody<ConfigurableJoint>("free", Vector3f(0.0f, 5.0f, 0.0f), &go);
    // 25 steps of 0.02 s. Adding speed before moving makes the stepped fall 9.81 x 0.0004 x 325 =
    // 1.275 units against 1.226 in the formula, which the tolerance of 0.1 covers.
    for (int i = 0; i < 25; ++i)
        Manager().FixedUpdate();
    // Half a second of free fall: about 1.2 units.
    EXPECT_NEAR(5.0f - 0.5f * 9.81f * 0.25f, go->QueryComponentTransform()->GetPosition().y, 0.1f);
}
