// The avatar builder over live hierarchies: a human build (human skeleton, bone and hand
// indices, masses, limits), a generic build with its root-motion chain, the reference pose's
// skeleton bones, the collection options, and every check's message with the avatar left as
// it was.

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
// Registers the classes before allocating, since the allocation goes through the registered Avatar
// class. The avatar sits outside the scene tree, so the caller has to destroy it separately, as
// TearDown does.
Avatar* NewBuilderAvatar()
{
    animtest::EnsureAnimationClasses();
    classtest::EnsureRegistered<Avatar>();
    auto* avatar = static_cast<Avatar*>(
        Object::AllocateAndAssignInstanceID(Avatar::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    avatar->SetName("avatar");
    return avatar;
}

// Root > Armature > b_Hips with two legs (upper, lower, foot), b_Spine > b_Head and two arms
// (upper, l_twist / plain, lower, hand), a left thumb proximal under the left hand, and
// Armature > stray beside the hips. Every transform is 0.1 above its parent.
class AvatarBuilderTest : public ::testing::Test
{
public:
    // Creates 20 objects with distinct names: 4 down to the hips and stray, 6 in the legs, the
    // spine and head, 6 in the arms, l_twist and the thumb. Expected node counts compare against
    // m_Objects, so a transform added here also shifts the literal counts of the human build.
    void SetUp() override
    {
        m_Avatar = NewBuilderAvatar();
        m_Root = Add("Root", nullptr);
        Zelva::GameObject* armature = Add("Armature", m_Root);
        Zelva::GameObject* hips = Add("b_Hips", armature);
        Add("stray", armature);
        for (const char* side : {"Left", "Right"})
        {
            Zelva::GameObject* upper = Add((std::string("b_") + side + "UpperLeg").c_str(), hips);
            Zelva::GameObject* lower = Add((std::string("b_") + side + "LowerLeg").c_str(), upper);
            Add((std::string("b_") + side + "Foot").c_str(), lower);
        }
        Zelva::GameObject* spine = Add("b_Spine", hips);
        Add("b_Head", spine);
        for (const char* side : {"Left", "Right"})
        {
            Zelva::GameObject* upper = Add((std::string("b_") + side + "UpperArm").c_str(), spine);
            // Puts an undescribed link into the left arm only. The left lower arm hangs under
            // l_twist while the right one hangs directly under its upper arm, so one rig covers
            // both a direct parent and an unmapped transform between two human bones.
            Zelva::GameObject* twist = std::string(side) == "Left" ? Add("l_twist", upper) : upper;
            Zelva::GameObject* lower = Add((std::string("b_") + side + "LowerArm").c_str(), twist);
            Zelva::GameObject* hand = Add((std::string("b_") + side + "Hand").c_str(), lower);
            if (std::string(side) == "Left")
                Add("b_LeftThumb1", hand);
        }
        // Describes just the required body bones, with the transform name formed from the bone
        // name: "LeftFoot" gives "b_LeftFoot". The object names created above have to match
        // BodyBoneName exactly or the required bone is not found in the hierarchy.
        for (int b = 0; b < kHumanBodyBoneCount; ++b)
            if (IsRequiredBodyBone(uint32_t(b)))
                m_Description.m_HumanBones.push_back(
                    Bone(BodyBoneName(b), std::string("b_") + BodyBoneName(b)));
        m_Description.m_HumanBones.push_back(Bone("Left Thumb Proximal", "b_LeftThumb1"));
    }
    void TearDown() override
    {
        // Destroying the root takes its whole tree along, so objects still attached need no
        // cleanup of their own. A test that detaches a subtree has to destroy it itself.
        gotest::DestroyTree(m_Root);
        m_Avatar->MainThreadCleanup();
        Object::DestroySingleObject(m_Avatar);
    }

    Zelva::GameObject* Add(const char* name, Zelva::GameObject* father)
    {
        // A null father makes a top object, which keeps its initial position; the 0.1 offset goes
        // to children only. Heights in the expectations are therefore link counts times 0.1.
        Zelva::GameObject* go = gotest::NewSceneObject(name, father);
        if (father != nullptr)
            go->QueryComponentTransform()->SetLocalPosition(Vector3f(0.0f, 0.1f, 0.0f));
        // Keyed by bare name, so a repeated name would replace the earlier entry and
        // m_Objects.size() would no longer equal the number of transforms.
        m_Objects[name] = go;
        return go;
    }
    static HumanBone Bone(const std::string& humanName, const std::string& transformName)
    {
        HumanBone bone;
        bone.m_HumanBoneName = humanName;
        bone.m_TransformName = transformName;
        return bone;
    }
    // Returns a pointer into m_HumanBones, or null when no bone has that human name. The pointer
    // holds only until the vector grows, so use it before pushing further bones.
    HumanBone* Find(const std::string& humanName)
    {
        for (HumanBone& bone : m_Description.m_HumanBones)
            if (bone.m_HumanBoneName == humanName)
                return &bone;
        return nullptr;
    }
    std::string Build(AvatarBuilder::AvatarKind kind, bool useHierarchy = false, bool onlyDescribed = false)
    {
        // Starts from a text no check produces, so an expected "" proves that a successful build
        // cleared the error rather than left it untouched.
        std::string error = "not set";
        AvatarBuilder::BuildAvatar(error, *m_Avatar, m_Root, m_Description, kind, useHierarchy,
                                   onlyDescribed);
        return error;
    }
    // The avatar skeleton node whose path is `path`.
    int Node(const std::string& path) const
    {
        // Paths are relative to the build root, whose own path is "", so they start at "Armature"
        // and not at "Root". Needs a built avatar because it reads the asset; a path outside the
        // skeleton gives -1.
        return FindSkeletonNodeIndex(*m_Avatar->GetAsset()->m_AvatarSkeleton, CRC32OfString(path.c_str()));
    }
    // Skeleton bones naming every transform but the excluded ones.
    void DescribeAllBut(std::initializer_list<const char*> excluded)
    {
        // The map iterates in name order, so the bones are appended alphabetically and not parent
        // first. Only the names are filled in; the poses stay at the SkeletonBone defaults.
        for (const auto& entry : m_Objects)
        {
            bool skip = false;
            for (const char* name : excluded)
                skip = skip || entry.first == name;
            if (!skip)
            {
                SkeletonBone bone;
                bone.m_Name = entry.first;
                m_Description.m_SkeletonBones.push_back(bone);
            }
        }
    }

    Avatar* m_Avatar = nullptr;
    Zelva::GameObject* m_Root = nullptr;
    // Every object made by Add, by name; used to reach a transform and as the expected node count
    // of a full build.
    std::map<std::string, Zelva::GameObject*> m_Objects;
    // Starts with the 15 required bones and the left thumb, and no skeleton bones. Tests edit it
    // before calling Build.
    HumanDescription m_Description;
};

TEST_F(AvatarBuilderTest, HumanBuildMapsTheBonesOntoAHumanSkeletonBelowTheHipsParent)
{
    HumanBone* leg = Find("LeftUpperLeg");
    // The flag decides whether the limits are used at all: the left leg sets it and the right leg
    // does not, so the two legs show both outcomes below.
    leg->m_Limit.m_Modified = true;
    leg->m_Limit.m_Min = Vector3f(-10, -20, -30);
    leg->m_Limit.m_Max = Vector3f(40, 50, 60);
    Find("RightUpperLeg")->m_Limit.m_Min = Vector3f(-99, -99, -99); // not modified: ignored
    // Differs from the default of 0.5, so the check further down can tell a copied setting from
    // one left alone.
    m_Description.m_ArmTwist = 0.25f;
    m_Description.m_HasTDoF = true;

    // The hierarchy serves as the reference here, which is what brings the 0.1 offsets into the
    // human's rest pose checked at the end.
    ASSERT_EQ(Build(AvatarBuilder::kHumanAvatar, true), "");
    ASSERT_TRUE(m_Avatar->IsValid());
    EXPECT_TRUE(m_Avatar->IsHuman());
    const AvatarConstant& constant = *m_Avatar->GetAsset();
    // The avatar skeleton covers the whole rig, 20 nodes including Root and stray, while the human
    // skeleton below keeps 18. Indices of one are not valid in the other.
    EXPECT_EQ(constant.m_AvatarSkeleton->m_Count, m_Objects.size());
    EXPECT_EQ(constant.m_RootMotionBoneIndex, -1);
    const Human& human = *constant.m_Human;
    const Skeleton& skeleton = *human.m_Skeleton;
    // Node 0 stands for the hips' parent; the hips come next, with the first axes record.
    EXPECT_EQ(skeleton.m_ID.Get()[0], CRC32OfString("Armature"));
    EXPECT_EQ(skeleton.m_Node.Get()[0].m_ParentId, -1);
    EXPECT_EQ(skeleton.m_Node.Get()[0].m_AxesId, -1);
    // Bone indices point into the human skeleton, where the hips follow node 0.
    EXPECT_EQ(human.m_HumanBoneIndex[kHips], 1);
    EXPECT_EQ(skeleton.m_ID.Get()[1], CRC32OfString("Armature/b_Hips"));
    EXPECT_EQ(skeleton.m_Node.Get()[1].m_ParentId, 0);
    EXPECT_EQ(skeleton.m_Node.Get()[1].m_AxesId, 0);
    // 15 required bones, l_twist (marked as an ancestor, no axes) and the thumb; no stray.
    EXPECT_EQ(skeleton.m_Count, 1u + 15u + 1u + 1u);
    // Axes belong to mapped bones only: 15 body bones and the thumb make 16. Node 0 and l_twist
    // count as nodes but have no axes, hence 18 nodes against 16 records. The collider count
    // follows the same 16.
    EXPECT_EQ(skeleton.m_AxesCount, 16u);
    EXPECT_EQ(human.m_ColliderCount, 16u);
    EXPECT_EQ(FindSkeletonNodeIndex(skeleton, CRC32OfString("Armature/stray")), -1);
    const int twist =
        FindSkeletonNodeIndex(skeleton, CRC32OfString("Armature/b_Hips/b_Spine/b_LeftUpperArm/l_twist"));
    ASSERT_GE(twist, 0);
    EXPECT_EQ(skeleton.m_Node.Get()[twist].m_AxesId, -1);
    const int lowerArm = human.m_HumanBoneIndex[kLeftLowerArm];
    // The human skeleton keeps the rig's own link, so the lower arm's parent is the unmapped twist
    // node and not the upper arm. Dropping l_twist would lose its offset from the chain.
    EXPECT_EQ(skeleton.m_Node.Get()[lowerArm].m_ParentId, twist);
    // Only required bones were described, so an index is set exactly when the bone is required;
    // optional ones such as the chest stay at -1.
    for (int b = 0; b < kHumanBodyBoneCount; ++b)
        EXPECT_EQ(human.m_HumanBoneIndex[b] >= 0, IsRequiredBodyBone(uint32_t(b))) << BodyBoneName(b);
    // The left hand has its thumb; the right hand has no finger.
    ASSERT_TRUE(human.m_HasLeftHand);
    const int thumb = FindSkeletonNodeIndex(
        skeleton,
        CRC32OfString(
            "Armature/b_Hips/b_Spine/b_LeftUpperArm/l_twist/b_LeftLowerArm/b_LeftHand/b_LeftThumb1"));
    ASSERT_GE(thumb, 0);
    EXPECT_GE(skeleton.m_Node.Get()[thumb].m_AxesId, 0);
    // Slot 0 is the thumb's proximal bone; the next slot stays -1 because no further thumb bone
    // was described.
    EXPECT_EQ(human.m_LeftHand->m_HandBoneIndex[0], thumb);
    EXPECT_EQ(human.m_LeftHand->m_HandBoneIndex[1], -1);
    EXPECT_FALSE(human.m_HasRightHand);
    EXPECT_TRUE(human.m_RightHand.IsNull());
    // The body table has 24 entries, 0 to 23, so 24 is the first finger bone. The result is a node
    // of the human skeleton, like the index stored in the hand.
    EXPECT_EQ(m_Avatar->HumanBoneToSkeletonIndex(24), thumb);
    // Chest, neck and shoulders are absent: their masses end on the spine; the toes' on the feet.
    EXPECT_FLOAT_EQ(human.m_HumanBoneMass[kSpine], 28.5f / 82.5f);
    // A bone that gave its mass away is left with zero; keeping it would count the same mass
    // twice.
    EXPECT_EQ(human.m_HumanBoneMass[kChest], 0.0f);
    EXPECT_FLOAT_EQ(human.m_HumanBoneMass[kLeftFoot], 1.0f / 82.5f);
    // Settings copied; the modified limit only.
    EXPECT_EQ(human.m_ArmTwist, 0.25f);
    EXPECT_EQ(human.m_ForeArmTwist, 0.5f);
    EXPECT_TRUE(human.m_HasTDoF);
    // Limits are reached in three hops: bone to human node, node to axes record, record to limit.
    // The bone number cannot index the axes directly; the hips, for instance, are node 1 with axes
    // 0.
    const Axes& legAxes =
        skeleton.m_AxesArray.Get()[skeleton.m_Node.Get()[human.m_HumanBoneIndex[kLeftUpperLeg]].m_AxesId];
    // Limits are given in degrees and stored in radians: -10 becomes about -0.1745 and 60 about
    // 1.0472. The unused fourth component stays 0.
    EXPECT_FLOAT_EQ(legAxes.m_Limit.m_Min.x, -10 * 0.017453292f);
    EXPECT_FLOAT_EQ(legAxes.m_Limit.m_Max.z, 60 * 0.017453292f);
    EXPECT_EQ(legAxes.m_Limit.m_Min.w, 0.0f);
    const Axes& otherLeg =
        skeleton.m_AxesArray.Get()[skeleton.m_Node.Get()[human.m_HumanBoneIndex[kRightUpperLeg]].m_AxesId];
    // The unmodified limit keeps the bone's default (degrees into radians).
    EXPECT_FLOAT_EQ(otherLeg.m_Limit.m_Min.x, BodyBoneDefaults(kRightUpperLeg).minimum.x * 0.017453292f);
    // The human's rest pose is local to node 0, which the set-up takes as the identity: the hips
    // sit at their height in the rig (two links of 0.1). The root frame is the rest pose's centre
    // of mass, and the scale its height.
    EXPECT_NEAR(human.m_SkeletonPose->m_X.Get()[1].t.y, 0.2f, 1e-6f);
    // Poses are local to the parent node: the spine is one link above the hips and reads 0.1, not
    // its height of 0.3 in the rig.
    EXPECT_NEAR(human.m_SkeletonPose->m_X.Get()[human.m_HumanBoneIndex[kSpine]].t.y, 0.1f, 1e-6f);
    EXPECT_GT(human.m_RootX.t.y, 0.2f);
    EXPECT_EQ(human.m_Scale, human.m_RootX.t.y);
    // The index maps between the two skeletons.
    ASSERT_EQ(constant.m_HumanSkeletonIndexCount, skeleton.m_Count);
    // The hips are node 1 of the human skeleton but lie below both Root and Armature in the avatar
    // skeleton, so this entry cannot pass by the map being an identity.
    EXPECT_EQ(constant.m_HumanSkeletonIndexArray.Get()[1], Node("Armature/b_Hips"));
}

TEST_F(AvatarBuilderTest, GenericBuildRecordsTheSkeletonPathsAndTheRootMotionChain)
{
    // A quarter turn about z on one transform. It makes the default pose and the reference pose
    // differ at the spine, which the two pose checks below rely on.
    m_Objects["b_Spine"]->QueryComponentTransform()->SetLocalRotation(
        Quaternionf(0, 0, 0.70710677f, 0.70710677f));
    // The root-motion transform is named by its bare name, not by its path.
    m_Description.m_RootMotionTransformName = "b_Head";
    ASSERT_EQ(Build(AvatarBuilder::kGenericAvatar), "");
    ASSERT_TRUE(m_Avatar->IsValid());
    EXPECT_FALSE(m_Avatar->IsHuman());
    const AvatarConstant& constant = *m_Avatar->GetAsset();
    const Skeleton& skeleton = *constant.m_AvatarSkeleton;
    ASSERT_EQ(skeleton.m_Count, m_Objects.size());
    // Depth-first order from the root, whose path is empty.
    EXPECT_EQ(skeleton.m_ID.Get()[0], CRC32OfString(""));
    EXPECT_EQ(skeleton.m_ID.Get()[1], CRC32OfString("Armature"));
    EXPECT_EQ(skeleton.m_Node.Get()[1].m_ParentId, 0);
    // Identifiers are path hashes; the avatar's string table turns them back into paths and has
    // one entry per transform, the root's empty path included.
    EXPECT_EQ(m_Avatar->StringFromID(CRC32OfString("Armature/b_Hips/b_Spine")), "Armature/b_Hips/b_Spine");
    EXPECT_EQ(m_Avatar->GetTOS().size(), m_Objects.size());
    // The name hashes take the last path component.
    ASSERT_EQ(constant.m_SkeletonNameIDCount, skeleton.m_Count);
    EXPECT_EQ(constant.m_SkeletonNameIDArray.Get()[Node("Armature/b_Hips/b_Spine")],
              CRC32OfString("b_Spine"));
    // The root's name hash is taken from its empty path, so the object name "Root" does not appear
    // in the avatar.
    EXPECT_EQ(constant.m_SkeletonNameIDArray.Get()[0], CRC32OfString(""));
    // The default pose holds the transforms; the reference pose, without hierarchy or bones,
    // is the identity.
    const int spine = Node("Armature/b_Hips/b_Spine");
    EXPECT_NEAR(constant.m_DefaultPose->m_X.Get()[spine].q.z, 0.70710677f, 1e-6f);
    EXPECT_EQ(constant.m_AvatarSkeletonPose->m_X.Get()[spine].q, float4(0, 0, 0, 1));
    // Root motion: Root > Armature > b_Hips > b_Spine > b_Head.
    const int head = Node("Armature/b_Hips/b_Spine/b_Head");
    // The index refers to the avatar skeleton. The chain below is a separate skeleton with its own
    // numbering, tied to the first by the index array.
    EXPECT_EQ(constant.m_RootMotionBoneIndex, head);
    const Skeleton& chain = *constant.m_RootMotionSkeleton;
    ASSERT_EQ(chain.m_Count, 5u);
    for (uint32_t i = 0; i < chain.m_Count; ++i)
    {
        // In a straight chain the parent is the node before. The cast comes before the subtraction
        // so that node 0 yields -1 instead of wrapping around.
        EXPECT_EQ(chain.m_Node.Get()[i].m_ParentId, int32_t(i) - 1);
        EXPECT_EQ(chain.m_Node.Get()[i].m_AxesId, -1);
    }
    EXPECT_EQ(chain.m_ID.Get()[4], CRC32OfString("Armature/b_Hips/b_Spine/b_Head"));
    ASSERT_EQ(constant.m_RootMotionSkeletonIndexCount, 5u);
    // The last chain node, 4, maps to the head's node in the avatar skeleton.
    EXPECT_EQ(constant.m_RootMotionSkeletonIndexArray.Get()[4], head);
    EXPECT_TRUE(constant.m_Human.IsNull());
}

TEST_F(AvatarBuilderTest, GenericBuildWithTheHierarchyAsReferenceGlobalisesTheRootMotionNode)
{
    m_Description.m_RootMotionTransformName = "b_Head";
    ASSERT_EQ(Build(AvatarBuilder::kGenericAvatar, true), "");
    const AvatarConstant& constant = *m_Avatar->GetAsset();
    // Four links of 0.1 from the root.
    EXPECT_NEAR(constant.m_RootMotionBoneX.t.y, 0.4f, 1e-6f);
    EXPECT_NEAR(constant.m_AvatarSkeletonPose->m_X.Get()[1].t.y, 0.1f, 1e-6f);
}

TEST_F(AvatarBuilderTest, SkeletonBonesSetTheReferencePoseByName)
{
    // Gives the bones distinct heights and a scale of 2, so a value found in the pose identifies
    // the bone it came from and differs from the identity.
    auto bone = [](const char* name, float y)
    {
        SkeletonBone b;
        b.m_Name = name;
        b.m_Position = Vector3f(0, y, 0);
        b.m_Scale = Vector3f(2, 2, 2);
        return b;
    };
    // The first bone sets node 0 only when it names entry 0; later bones never reach entry 0;
    // a bone naming nothing is ignored.
    m_Description.m_SkeletonBones = {bone("b_Spine", 5), bone("Root", 6), bone("b_Head", 7),
                                     bone("nothing", 8)};
    // b_Spine comes first but is not entry 0, so its 5 is dropped; Root is not first, so its 6 is
    // dropped; b_Head gets its 7.
    ASSERT_EQ(Build(AvatarBuilder::kGenericAvatar), "");
    const SkeletonPose& reference = *m_Avatar->GetAsset()->m_AvatarSkeletonPose;
    EXPECT_EQ(reference.m_X.Get()[0].t, float4(0, 0, 0, 0));
    EXPECT_EQ(reference.m_X.Get()[Node("Armature/b_Hips/b_Spine")].t, float4(0, 0, 0, 0));
    const xform& head = reference.m_X.Get()[Node("Armature/b_Hips/b_Spine/b_Head")];
    // The fourth component is 0 for a translation and 1 for a scale, whatever the bone says.
    EXPECT_EQ(head.t, float4(0, 7, 0, 0));
    EXPECT_EQ(head.s, float4(2, 2, 2, 1));

    // With Root now in first place its position does reach node 0. The list is replaced as a
    // whole, and the second build replaces the first one's asset.
    m_Description.m_SkeletonBones = {bone("Root", 6)};
    ASSERT_EQ(Build(AvatarBuilder::kGenericAvatar), "");
    EXPECT_EQ(m_Avatar->GetAsset()->m_AvatarSkeletonPose->m_X.Get()[0].t, float4(0, 6, 0, 0));
}

TEST_F(AvatarBuilderTest, OnlyDescribedTransformsLeavesAnUnnamedRootOut)
{
    m_Description.m_SkeletonBones.clear();
    for (const char* name : {"Armature", "b_Hips", "stray"})
    {
        SkeletonBone bone;
        bone.m_Name = name;
        m_Description.m_SkeletonBones.push_back(bone);
    }
    // With only described transforms collected, Root is left out and Armature becomes node 0 with
    // no parent. Its identifier is still the path from the build root, and b_Hips and stray both
    // attach to it.
    ASSERT_EQ(Build(AvatarBuilder::kGenericAvatar, false, true), "");
    const Skeleton& skeleton = *m_Avatar->GetAsset()->m_AvatarSkeleton;
    ASSERT_EQ(skeleton.m_Count, 3u);
    EXPECT_EQ(skeleton.m_ID.Get()[0], CRC32OfString("Armature"));
    EXPECT_EQ(skeleton.m_Node.Get()[0].m_ParentId, -1);
    EXPECT_EQ(skeleton.m_Node.Get()[1].m_ParentId, 0);
    EXPECT_EQ(skeleton.m_Node.Get()[2].m_ParentId, 0);

    // Nothing described: an empty, valid skeleton.
    m_Description.m_SkeletonBones.clear();
    // Builds over the previous result, so the empty string table also shows that nothing of the
    // three-node avatar is carried over.
    ASSERT_EQ(Build(AvatarBuilder::kGenericAvatar, false, true), "");
    ASSERT_TRUE(m_Avatar->IsValid());
    EXPECT_EQ(m_Avatar->GetAsset()->m_AvatarSkeleton->m_Count, 0u);
    EXPECT_EQ(m_Avatar->GetAsset()->m_SkeletonNameIDCount, 0u);
    EXPECT_TRUE(m_Avatar->GetTOS().empty());
}

TEST_F(AvatarBuilderTest, EveryFailedCheckNamesItsCauseAndLeavesTheAvatarAsItWas)
{
    // One way to break the description: change edits the fixture, kind and onlyDescribed go to
    // Build, and message is the expected error without the prefix that names the root object.
    struct Case
    {
        const char* name;
        std::function<void(AvatarBuilderTest&)> change;
        AvatarBuilder::AvatarKind kind;
        bool onlyDescribed;
        const char* message;
    };
    // Cases that leave a transform out of the skeleton bones set onlyDescribed, since without it
    // the whole hierarchy is collected regardless. In the duplicate cases the offending bone is
    // appended last, and the message names it before the earlier one.
    const std::vector<Case> cases = {
        {"missing required bone", [](AvatarBuilderTest& t) { t.Find("Head")->m_HumanBoneName = "Heed"; },
         AvatarBuilder::kHumanAvatar, false, "Required human bone 'Head' not found"},
        {"duplicate human bone",
         [](AvatarBuilderTest& t) { t.m_Description.m_HumanBones.push_back(Bone("Hips", "stray")); },
         AvatarBuilder::kHumanAvatar, false,
         "Found duplicate human bone 'Hips' with transform 'stray' and 'b_Hips'"},
        {"duplicate transform",
         [](AvatarBuilderTest& t) { t.m_Description.m_HumanBones.push_back(Bone("Jaw", "b_Head")); },
         AvatarBuilder::kHumanAvatar, false,
         "Found duplicate transform 'b_Head' for human bone 'Jaw' and 'Head'"},
        {"hips transform missing", [](AvatarBuilderTest& t) { t.Find("Hips")->m_TransformName = "gone"; },
         AvatarBuilder::kHumanAvatar, false, "Transform 'gone' for human bone 'Hips' not found"},
        // An empty transform name passes the description checks and fails at the hierarchy.
        {"empty transform of a required bone",
         [](AvatarBuilderTest& t) { t.Find("Spine")->m_TransformName = ""; }, AvatarBuilder::kHumanAvatar,
         false, "Transform '' for human bone 'Spine' not found"},
        {"required transform not described", [](AvatarBuilderTest& t) { t.DescribeAllBut({"b_LeftFoot"}); },
         AvatarBuilder::kHumanAvatar, true, "Transform 'b_LeftFoot' for human bone 'LeftFoot' not found"},
        {"hips parent not described", [](AvatarBuilderTest& t) { t.DescribeAllBut({"Armature"}); },
         AvatarBuilder::kHumanAvatar, true,
         "Hips bone parent 'Armature' must be included in the HumanDescription Skeleton"},
        {"bone outside its required parent",
         [](AvatarBuilderTest& t) { t.m_Description.m_HumanBones.push_back(Bone("LeftToes", "stray")); },
         AvatarBuilder::kHumanAvatar, false, "Transform 'b_LeftFoot' is not an ancestor of 'stray'"},
        {"parent not described", [](AvatarBuilderTest& t) { t.DescribeAllBut({"l_twist"}); },
         AvatarBuilder::kHumanAvatar, true,
         "Transform 'b_LeftLowerArm' parent 'l_twist' must be included in the HumanDescription Skeleton"},
        {"root motion transform missing",
         [](AvatarBuilderTest& t) { t.m_Description.m_RootMotionTransformName = "Nope"; },
         AvatarBuilder::kGenericAvatar, false, "Cannot find root motion transform 'Nope'"},
    };
    const HumanDescription original = m_Description;
    // A successful generic build first, so that the failures have an existing asset to preserve.
    // Its address, its size and its being non-human are compared after each failing build.
    ASSERT_EQ(Build(AvatarBuilder::kGenericAvatar), "");
    const AvatarConstant* before = m_Avatar->GetAsset();
    const uint32_t size = m_Avatar->GetAvatarSize();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Restores the description before each change; otherwise an earlier case's error would
        // still be there and be reported in place of the expected one.
        m_Description = original;
        c.change(*this);
        EXPECT_EQ(Build(c.kind, false, c.onlyDescribed), std::string("AvatarBuilder 'Root': ") + c.message);
        EXPECT_EQ(m_Avatar->GetAsset(), before);
        EXPECT_EQ(m_Avatar->GetAvatarSize(), size);
        EXPECT_FALSE(m_Avatar->IsHuman());
    }
}

TEST_F(AvatarBuilderTest, HipsWithoutParentAndAMissingRootAreRefused)
{
    HumanDescription description = m_Description;
    Zelva::GameObject* hips = m_Objects["b_Hips"];
    // A rig whose hips are the top of their own hierarchy.
    Transform* hipsTransform = hips->QueryComponentTransform();
    // A link is held on both sides, in the parent's child list and in the child's parent pointer,
    // so both are cut. The list is fetched through the parent and must be taken before that
    // pointer is cleared.
    Transform::TransformComList& siblings = hipsTransform->GetParent()->GetChildrenInternal();
    siblings.erase(std::find(siblings.begin(), siblings.end(), hipsTransform));
    hipsTransform->GetParentPtrInternal() = nullptr;
    std::string error;
    // Called directly because Build passes m_Root, whereas the build root here is the hips object
    // itself.
    AvatarBuilder::BuildAvatar(error, *m_Avatar, hips, description, AvatarBuilder::kHumanAvatar, false,
                               false);
    EXPECT_EQ(error, "AvatarBuilder 'b_Hips': Hips bone 'b_Hips' must have a parent");
    // The detached hips are no longer under m_Root, so TearDown would not reach them.
    gotest::DestroyTree(hips);
    m_Objects.erase("b_Hips");

    // The error still holds the previous message, and the exact comparison shows that it is
    // replaced and not appended to. With no root object the name in the prefix is empty.
    AvatarBuilder::BuildAvatar(error, *m_Avatar, nullptr, description, AvatarBuilder::kGenericAvatar, false,
                               false);
    EXPECT_EQ(error, "AvatarBuilder '': No root game object");
    // Neither build succeeded and none came before them, so the avatar remains as it was created.
    EXPECT_FALSE(m_Avatar->IsValid());
}
} // namespace
