// Character joints: the twist pair and the swing cone handed to the kit's D6 joint, the
// locked axes of zero-width limits, the smallest swing, and the limits' contact distances.

#include "Runtime/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace phystest;

namespace
{
size_t FindMarker(const dynamic_array<uint8_t>& bytes, float value)
{
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, &value, 4) == 0)
            return i;
    return bytes.size();
}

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

// Version-1 data held a spring in each of the four limits and no spring fields: the twist and
// swing springs take the larger spring and damper of their pair, the limits their limit and
// bounciness, and whatever the joint held before in its springs is replaced.
TEST_F(CharacterJointTest, VersionOneDataLoadsItsLimitSpringsByPairs)
{
    CharacterJoint* source = NewJointedBody<CharacterJoint>("old", Vector3f(0.0f, 5.0f, 0.0f));
    const float marker = 1234.5f;
    source->SetTwistLimitSpring(SoftJointLimitSpring{marker, 0.0f});
    source->SetEnableProjection(true);
    source->SetProjectionDistance(0.75f);
    TypeTree tree;
    BuildTypeTreeForObject(*source, tree, 0);
    dynamic_array<uint8_t> current(kMemTempAlloc);
    WriteObjectToBytes(current, *source, 0);

    // The old tree: four limits of limit, bounciness, spring and damper where the two springs
    // and four limits stood.
    TypeTree::Nodes& nodes = tree.GetNodes();
    const TypeTreeIterator first = lighttest::LightingTreeChild(tree.Root(), "m_TwistLimitSpring");
    const TypeTreeIterator after = lighttest::LightingTreeChild(tree.Root(), "m_EnableProjection");
    const TypeTreeIterator low = lighttest::LightingTreeChild(tree.Root(), "m_LowTwistLimit");
    ASSERT_FALSE(first.IsNull() || after.IsNull() || low.IsNull());
    const TypeTreeNode parentTemplate = nodes[low.GetNodeIndex()];
    const TypeTreeNode floatTemplate = nodes[low.Children().GetNodeIndex()];
    std::vector<TypeTreeNode> old;
    for (const char* name : {"m_LowTwistLimit", "m_HighTwistLimit", "m_Swing1Limit", "m_Swing2Limit"})
    {
        TypeTreeNode parent = parentTemplate;
        parent.m_NameStrOffset = tree.InternString(name);
        parent.m_ByteSize = 16;
        old.push_back(parent);
        for (const char* field : {"limit", "bounciness", "spring", "damper"})
        {
            TypeTreeNode child = floatTemplate;
            child.m_NameStrOffset = tree.InternString(field);
            old.push_back(child);
        }
    }
    const size_t from = first.GetNodeIndex(), to = after.GetNodeIndex();
    nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(from),
                nodes.begin() + static_cast<std::ptrdiff_t>(to));
    nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(from), old.begin(), old.end());
    lighttest::SetTreeVersion(tree, 1);

    // Both layouts take 64 bytes, so what follows keeps its place.
    const size_t at = FindMarker(current, marker);
    ASSERT_LE(at + 64, current.size());
    const float oldValues[16] = {-10.0f, 0.25f, 7.0f, 0.5f, 45.0f, 0.0f, 0.0f, 0.0f,
                                 30.0f,  0.1f,  2.0f, 0.0f, 20.0f, 0.0f, 3.0f, 0.25f};
    std::memcpy(current.data() + at, oldValues, sizeof(oldValues));

    CharacterJoint* target = NewJointedBody<CharacterJoint>("new", Vector3f(0.0f, 9.0f, 0.0f));
    target->SetTwistLimitSpring(SoftJointLimitSpring{99.0f, 99.0f});
    ASSERT_TRUE(lighttest::ReadTolerant(*target, tree, current));
    EXPECT_EQ(7.0f, target->GetTwistLimitSpring().spring) << "the low limit's spring alone";
    EXPECT_EQ(0.5f, target->GetTwistLimitSpring().damper);
    EXPECT_EQ(3.0f, target->GetSwingLimitSpring().spring) << "the larger of the swing pair";
    EXPECT_EQ(0.25f, target->GetSwingLimitSpring().damper);
    EXPECT_EQ(-10.0f, target->GetLowTwistLimit().limit);
    EXPECT_EQ(0.25f, target->GetLowTwistLimit().bounciness);
    EXPECT_EQ(0.0f, target->GetLowTwistLimit().contactDistance);
    EXPECT_EQ(45.0f, target->GetHighTwistLimit().limit);
    EXPECT_EQ(30.0f, target->GetSwing1Limit().limit);
    EXPECT_EQ(0.1f, target->GetSwing1Limit().bounciness);
    EXPECT_EQ(20.0f, target->GetSwing2Limit().limit);
    EXPECT_TRUE(target->GetEnableProjection()) << "the fields after keep their place";
    EXPECT_EQ(0.75f, target->GetProjectionDistance());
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
