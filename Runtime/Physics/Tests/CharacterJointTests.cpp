// Character joints: the twist pair and the swing cone handed to the kit's D6 joint, the
// locked axes of zero-width limits, the smallest swing, and the limits' contact distances.

#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

#include <gtest/gtest.h>

using namespace phystest;

namespace
{
class CharacterJointTest : public ::testing::Test, public PhysicsFixture
{
};
} // namespace

TEST_F(CharacterJointTest, LimitsReachTheD6JointInRadians)
{
    CharacterJoint* joint = NewJointedBody<CharacterJoint>("arm", Vector3f(0.0f, 5.0f, 0.0f));
    auto* d6 = static_cast<physx::PxD6Joint*>(joint->GetKitJoint());
    ASSERT_NE(nullptr, d6);
    ASSERT_EQ(261u, d6->getConcreteType());
    EXPECT_EQ(physx::PxD6Motion::eLOCKED, d6->getMotion(physx::PxD6Axis::eX));
    EXPECT_EQ(physx::PxD6Motion::eLIMITED, d6->getMotion(physx::PxD6Axis::eTWIST));
    EXPECT_EQ(JointRadians(-20.0f), d6->getTwistLimit().lower);
    EXPECT_EQ(JointRadians(70.0f), d6->getTwistLimit().upper);
    EXPECT_EQ(JointRadians(40.0f), d6->getSwingLimit().yAngle);
    EXPECT_EQ(0.2f, d6->getTwistLimit().contactDistance);

    // A swing of 1 degree is used as 3; 0 locks the swing.
    joint->SetSwing1Limit(SoftJointLimit{1.0f, 0.0f, 0.0f});
    EXPECT_EQ(3.0f, joint->GetSwing1Limit().limit);
    EXPECT_EQ(JointRadians(3.0f), d6->getSwingLimit().yAngle);
    joint->SetSwing2Limit(SoftJointLimit{0.0f, 0.0f, 0.0f});
    EXPECT_EQ(physx::PxD6Motion::eLOCKED, d6->getMotion(physx::PxD6Axis::eSWING2));
    EXPECT_EQ(physx::PxD6Motion::eLIMITED, d6->getMotion(physx::PxD6Axis::eSWING1));

    // A bouncing limit gets the smallest contact distance; a low limit above the high one is
    // stored as the high one, and limits that meet lock the twist.
    joint->SetHighTwistLimit(SoftJointLimit{30.0f, 0.5f, 0.0f});
    EXPECT_EQ(1e-5f, d6->getTwistLimit().contactDistance);
    joint->SetLowTwistLimit(SoftJointLimit{50.0f, 0.0f, 0.0f});
    EXPECT_EQ(30.0f, joint->GetLowTwistLimit().limit);
    EXPECT_EQ(physx::PxD6Motion::eLOCKED, d6->getMotion(physx::PxD6Axis::eTWIST));
    joint->SetHighTwistLimit(SoftJointLimit{300.0f, 0.0f, 0.0f});
    EXPECT_EQ(177.0f, joint->GetHighTwistLimit().limit);
    EXPECT_EQ(physx::PxD6Motion::eLIMITED, d6->getMotion(physx::PxD6Axis::eTWIST));

    joint->SetTwistLimitSpring(SoftJointLimitSpring{5.0f, 0.5f});
    EXPECT_EQ(5.0f, d6->getTwistLimit().stiffness);
    joint->SetProjectionAngle(400.0f);
    EXPECT_EQ(180.0f, joint->GetProjectionAngle());
    EXPECT_EQ(JointRadians(180.0f), d6->getProjectionAngularTolerance());
}

TEST_F(CharacterJointTest, OldLimitPairsGiveTheirLargerSpring)
{
    SoftJointLimit_Zelva4 low{-10.0f, 0.25f, 7.0f, 0.5f}, high{45.0f, 0.0f, 0.0f, 0.0f};
    SoftJointLimit newLow, newHigh;
    SoftJointLimitSpring spring;
    SoftJointLimit_Zelva4::ConvertPair(low, high, newLow, newHigh, spring);
    EXPECT_EQ(7.0f, spring.spring);
    EXPECT_EQ(0.5f, spring.damper);
    EXPECT_EQ(-10.0f, newLow.limit);
    EXPECT_EQ(0.25f, newLow.bounciness);
    EXPECT_EQ(0.0f, newLow.contactDistance);
    EXPECT_EQ(45.0f, newHigh.limit);
}

TEST_F(CharacterJointTest, TheArmHangsWithinItsCone)
{
    CharacterJoint* joint = NewJointedBody<CharacterJoint>("arm", Vector3f(0.0f, 5.0f, 0.0f));
    Zelva::GameObject& go = joint->GetGameObject();
    joint->SetAnchor(Vector3f(0.0f, 0.5f, 0.0f));
    for (int i = 0; i < 100; ++i)
        Manager().FixedUpdate();
    // The linear axes are locked: the anchor point stays where it was.
    EXPECT_NEAR(5.5f, go.QueryComponentTransform()->TransformPoint(Vector3f(0.0f, 0.5f, 0.0f)).y, 0.05f);
}
