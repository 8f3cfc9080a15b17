// The animator's binding constants over a small scene (Root > Body > Pelvis, a component with a
// float field on Body): which transforms and properties the bindings reach, the constants that
// match the scene and are dropped, the root written only by WriteRootTransform, human bones left
// to the human pose, the controller's defaults, and destroyed targets.

#include "Runtime/Animation/AnimatorBindingConstants.h"
#include "Runtime/Animation/AvatarEvaluation.h"
#include "Runtime/Animation/Tests/AnimatorBindingTestSupport.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <gtest/gtest.h>

#include <vector>

using namespace bindingtest;

namespace
{
// A component for float bindings to write to. Its class ID 303 and the hashed names of its two
// fields are what MakeSet puts in the bindings, and it counts its AwakeFromLoad calls so that a
// test can tell how often a batch of writes notified it.
class BindingTargetComponent : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(BindingTargetComponent, "BindingTargetComponent", Zelva::Component, 303, false,
                               false)
public:
    BindingTargetComponent(MemLabelId label, ObjectCreationMode mode) : Zelva::Component(label, mode) {}
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        // The names given here must match the strings hashed in MakeSet, since a binding finds its
        // field by the CRC32 of the name.
        transfer.Transfer(m_Weight, "m_Weight");
        transfer.Transfer(m_Other, "m_Other");
    }
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Zelva::Component::AwakeFromLoad(mode);
        ++m_Awakes;
    }
    // The two defaults differ on purpose of the checks: reading 1 or 0 back from the value array
    // tells which field an ordinal belongs to.
    float m_Weight = 1.0f;
    float m_Other = 0.0f;
    int m_Awakes = 0;
};
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(BindingTargetComponent)

const uint32_t kBody = CRC32OfString("Body");
// Paths start below the root, so the root's own name is not part of the hash.
const uint32_t kPelvis = CRC32OfString("Body/Pelvis");

// A skeleton of the three scene nodes (IDs are their path hashes), optionally with a human of
// Body and Pelvis.
struct AvatarFixture
{
    evaltest::CountingAllocator allocator;
    AvatarConstant* constant = nullptr;
    Skeleton* skeleton = nullptr;
    Skeleton* humanSkeleton = nullptr;
    Human* human = nullptr;
    // Human node to avatar skeleton node: human 0 is node 1 (Body), human 1 is node 2 (Pelvis).
    // The constant points straight at this member and at reverse, so the fixture must outlive any
    // use of the constant.
    int32_t index[2] = {1, 2};
    // The inverse of index, by avatar skeleton node: node 0 (Root) is no human bone and gives -1,
    // node 1 gives 0, node 2 gives 1.
    int32_t reverse[3] = {-1, 0, 1};

    explicit AvatarFixture(bool withHuman)
    {
        constant = NewBlobRecord<AvatarConstant>(allocator);
        skeleton = CreateSkeleton(3, 0, allocator);
        const uint32_t ids[3] = {0, kBody, kPelvis};
        for (int i = 0; i < 3; ++i)
        {
            skeleton->m_ID.Get()[i] = ids[i];
            // Makes a single chain: the parents are -1, 0 and 1, so node 0 is the root and each
            // later node hangs from the one before it.
            skeleton->m_Node.Get()[i].m_ParentId = i - 1;
        }
        constant->m_AvatarSkeleton.Set(skeleton);
        if (!withHuman)
            return;
        humanSkeleton = CreateSkeleton(2, 0, allocator);
        humanSkeleton->m_Node.Get()[1].m_ParentId = 0;
        human = NewBlobRecord<Human>(allocator);
        human->m_Skeleton.Set(humanSkeleton);
        constant->m_Human.Set(human);
        constant->m_HumanSkeletonIndexCount = 2;
        constant->m_HumanSkeletonIndexArray.Set(index);
        constant->m_HumanSkeletonReverseIndexCount = 3;
        constant->m_HumanSkeletonReverseIndexArray.Set(reverse);
    }
    // Both skeletons are freed by hand, arrays before the record, because the arrays are reached
    // through it. The human skeleton is null when the fixture was built without a human, hence the
    // check.
    ~AvatarFixture()
    {
        for (Skeleton* s : {skeleton, humanSkeleton})
            if (s != nullptr)
            {
                allocator.Free(s->m_Node.Get());
                allocator.Free(s->m_ID.Get());
                allocator.Free(s);
            }
        ReleaseBlob(human, allocator);
        allocator.Free(constant);
    }
};

// Builds the scene anew for each test and owns the clips that MakeSet creates. The binding sets
// and constants are not owned here: a test destroys them itself, using the avatar's allocator,
// before that avatar goes out of scope.
class BindingConstantsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        animtest::EnsureAnimationClasses();
        classtest::EnsureRegistered<BindingTargetComponent>();
        root = gotest::NewSceneObject("Root");
        body = gotest::NewSceneObject("Body", root);
        pelvis = gotest::NewSceneObject("Pelvis", body);
        // This offset is the scene value that the Pelvis position constants are compared with and
        // that later shows up as a default: y is 0.5, not 0.
        Pelvis().SetLocalPosition(Vector3f(0.0f, 0.5f, 0.0f));
        target = static_cast<BindingTargetComponent*>(Object::AllocateAndAssignInstanceID(
            BindingTargetComponent::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        // The component is added last, so it is the final entry of Body's container; the test that
        // removes it by position relies on this.
        body->AddComponentInternal(target);
    }
    void TearDown() override
    {
        for (AnimationClip* clip : clips)
            animtest::DestroyClip(clip);
        if (root != nullptr)
            gotest::DestroyTree(root);
    }

    Transform& Root() { return *root->QueryComponentTransform(); }
    Transform& Body() { return *body->QueryComponentTransform(); }
    Transform& Pelvis() { return *pelvis->QueryComponentTransform(); }

    // Root and Body positions animated, the component's two floats and the extra (animated)
    // bindings, then three constants: Pelvis position, Body rotation, Pelvis scale.
    ClipBindingSet* MakeSet(BlobAllocator& allocator, const std::vector<float>& constants,
                            std::vector<GenericBinding> extra = {})
    {
        const uint32_t weight = CRC32OfString("m_Weight");
        const uint32_t other = CRC32OfString("m_Other");
        std::vector<GenericBinding> bindings = {TransformBinding(0, kTransformChannelPosition),
                                                TransformBinding(kBody, kTransformChannelPosition),
                                                FloatBinding(kBody, weight, 303),
                                                FloatBinding(kBody, other, 303),
                                                TransformBinding(kPelvis, kTransformChannelPosition),
                                                TransformBinding(kBody, kTransformChannelRotation),
                                                TransformBinding(kPelvis, kTransformChannelScale)};
        // The extra bindings go in after the four animated ones and before the three constants, so
        // the animated bindings stay together at the front, as the varying count requires.
        bindings.insert(bindings.begin() + 4, extra.begin(), extra.end());
        // Counts values, not bindings: two positions of three floats plus two single floats make
        // 8. An extra Transform binding adds its channel's value count, any other extra adds 1, so
        // one extra float gives 9. The constants follow with 3 + 4 + 3 = 10 values.
        uint32_t varying = 8;
        for (const GenericBinding& binding : extra)
            varying += uint32_t(binding.classID == 4 ? BindingValueCount(binding.attribute) : 1);
        clips.push_back(NewBoundClip("clip", bindings, varying, constants));
        // Passes the address of the last clip pointer with a count of 1, so the set covers just
        // the clip made by this call.
        return CreateClipBindingSet(&clips.back(), 1, allocator);
    }

    Zelva::GameObject *root = nullptr, *body = nullptr, *pelvis = nullptr;
    BindingTargetComponent* target = nullptr;
    std::vector<AnimationClip*> clips;
};
} // namespace

// Dropping works from the end of the constants and stops at the first mismatch. In the second case
// Pelvis y is 1 against 0.5, so that binding stays while rotation and scale go: 2 + 1 = 3. In the
// third the last constant is scale 2 against 1, so nothing is dropped although the two before it
// match.
TEST_F(BindingConstantsTest, TrailingConstantsThatMatchTheSceneAreDropped)
{
    struct Case
    {
        const char* name;
        std::vector<float> constants; // Pelvis position, Body rotation, Pelvis scale
        uint32_t kept;
        bool dropped;
    };
    const Case cases[] = {
        {"all match (within 0.00001)", {0, 0.500004f, 0, 0, 0, 0, 1, 1, 1, 1.000009f}, 2, true},
        {"the first differs, the rest match", {0, 1, 0, 0, 0, 0, 1, 1, 1, 1}, 3, false},
        {"the last differs: all kept", {0, 0.5f, 0, 0, 0, 0, 1, 2, 2, 2}, 5, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AvatarFixture avatar(false);
        ClipBindingSet* set = MakeSet(avatar.allocator, c.constants);
        ASSERT_NE(nullptr, set);
        ASSERT_EQ(2u, set->m_AnimatedTransformBindingCount);
        GenericBindingConstant* constant =
            CreateGenericBindingConstant(*set, Root(), *avatar.constant, nullptr, true, avatar.allocator);
        ASSERT_NE(nullptr, constant);
        EXPECT_EQ(c.kept, constant->m_TransformBindingCount);
        // The flag does not mean that some constant was dropped: the second case loses two and
        // still expects false. It is expected to be true where no constant remains.
        EXPECT_EQ(c.dropped, constant->m_ConstantsDropped);
        // Without dropping there are 5 transform values and 2 floats, 7 in all. Dropped bindings
        // also leave the value array: keeping 2 gives 4 values, keeping 3 gives 5.
        EXPECT_EQ(7u - (5u - c.kept), constant->m_Output->m_ValueConstant->m_ValueArraySize);
        // The same input with dropping turned off keeps the five bindings in each case, including
        // the one where the constants match the scene.
        GenericBindingConstant* all =
            CreateGenericBindingConstant(*set, Root(), *avatar.constant, nullptr, false, avatar.allocator);
        EXPECT_EQ(5u, all->m_TransformBindingCount);
        EXPECT_FALSE(all->m_ConstantsDropped);
        // The constants are built from the set, so they are destroyed before it.
        DestroyGenericBindingConstant(all, avatar.allocator);
        DestroyGenericBindingConstant(constant, avatar.allocator);
        DestroyClipBindingSet(set, avatar.allocator);
    }
}

TEST_F(BindingConstantsTest, TheRootIsWrittenOnlyByWriteRootTransform)
{
    AvatarFixture avatar(false);
    ClipBindingSet* set = MakeSet(avatar.allocator, {0, 1, 0, 0, 0, 0, 1, 2, 2, 2});
    GenericBindingConstant* constant =
        CreateGenericBindingConstant(*set, Root(), *avatar.constant, nullptr, false, avatar.allocator);
    ASSERT_NE(nullptr, constant);
    // Ordinals per channel: positions Root 0, Body 1, Pelvis 2.
    EXPECT_EQ(0, constant->m_RootPositionOrdinal);
    // No binding rotates the root, which is expressed as ordinal -1.
    EXPECT_EQ(-1, constant->m_RootRotationOrdinal);
    EXPECT_EQ(kDirtyPosition | kDirtyRotation | kDirtyScale, constant->m_DirtyChannels);
    // The root has a position binding and so needs a write, unless the flag is true;
    // WriteRootTransform below honours the same flag.
    EXPECT_TRUE(RootTransformNeedsWrite(*constant, false));
    EXPECT_FALSE(RootTransformNeedsWrite(*constant, true));
    // The defaults are the scene's values.
    ValueArray& values = *constant->m_Output->m_Values;
    // The clip's constant for Pelvis y is 1, yet the default is the scene's 0.5. Likewise the
    // scale default is 1 although the clip holds 2.
    EXPECT_FLOAT_EQ(0.5f, values.m_PositionValues.Get()[2].y);
    EXPECT_FLOAT_EQ(1.0f, values.m_ScaleValues.Get()[0].x);
    // The set's float order is not assumed to be the order given to MakeSet, so the ordinal is
    // found through the attribute hash; with two component floats the other one is 1 - weight.
    const uint32_t weight = set->m_FloatBindings[0].attribute == CRC32OfString("m_Weight") ? 0 : 1;
    EXPECT_FLOAT_EQ(1.0f, values.m_FloatValues.Get()[weight]);
    EXPECT_FLOAT_EQ(0.0f, values.m_FloatValues.Get()[1 - weight]);
    // Per node, the ordinals of the bindings on it.
    EXPECT_EQ(1, constant->m_Output->m_NodeOrdinals[1].m_Position);
    // Ordinals count within a channel: Body has the second position (1) but the first and sole
    // rotation (0).
    EXPECT_EQ(0, constant->m_Output->m_NodeOrdinals[1].m_Rotation);
    EXPECT_EQ(0, constant->m_Output->m_NodeOrdinals[2].m_Scale);

    values.m_PositionValues.Get()[0] = float4(7, 0, 0, 0);
    values.m_PositionValues.Get()[1] = float4(0, 3, 0, 0);
    values.m_ScaleValues.Get()[0] = float4(2, 2, 2, 1);
    // Root's value 7 is already in the array here, yet its transform must stay at 0, while Body
    // and Pelvis take theirs.
    WriteTransformBindings(*constant, values, Root());
    EXPECT_FLOAT_EQ(0.0f, Root().GetLocalPosition().x);
    EXPECT_FLOAT_EQ(3.0f, Body().GetLocalPosition().y);
    EXPECT_FLOAT_EQ(2.0f, Pelvis().GetLocalScale().x);
    WriteRootTransform(*constant, values, Root(), true);
    EXPECT_FLOAT_EQ(0.0f, Root().GetLocalPosition().x);
    WriteRootTransform(*constant, values, Root(), false);
    EXPECT_FLOAT_EQ(7.0f, Root().GetLocalPosition().x);
    DestroyGenericBindingConstant(constant, avatar.allocator);
    DestroyClipBindingSet(set, avatar.allocator);
}

TEST_F(BindingConstantsTest, HumanBonesAreLeftToTheHumanPose)
{
    AvatarFixture avatar(true);
    ClipBindingSet* set = MakeSet(avatar.allocator, {0, 1, 0, 0, 0, 0, 1, 2, 2, 2});
    GenericBindingConstant* constant =
        CreateGenericBindingConstant(*set, Root(), *avatar.constant, nullptr, false, avatar.allocator);
    ASSERT_NE(nullptr, constant);
    ASSERT_EQ(5u, constant->m_TransformBindingCount);
    EXPECT_EQ(&Root(), constant->m_TransformBindings[0].m_Transform);
    // Bindings 1 to 4 sit on Body and Pelvis, which are both human bones. They keep their slots,
    // so ordinals do not shift, and have a null transform, so generic writes skip them.
    for (uint32_t i = 1; i < 5; ++i)
        EXPECT_EQ(nullptr, constant->m_TransformBindings[i].m_Transform) << i;

    // The skeleton binding drives the human's nodes and the ancestors of its root.
    SkeletonTransformBinding* skeleton =
        CreateSkeletonTransformBinding(Root(), *avatar.constant, avatar.allocator);
    ASSERT_NE(nullptr, skeleton);
    // Three nodes are bound although the human has two bones: Body, Pelvis, and Root as the
    // ancestor of Body.
    EXPECT_EQ(3u, skeleton->m_HumanBound);
    EXPECT_EQ(&Root(), skeleton->m_NodeTransforms[0]);
    EXPECT_EQ(&Pelvis(), skeleton->m_NodeTransforms[2]);
    EXPECT_FLOAT_EQ(0.5f, skeleton->m_DefaultPose->m_X.Get()[2].t.y);
    // The pose is edited on a copy, which leaves the binding's default pose as read from the
    // scene.
    SkeletonPose* pose = CopySkeletonPose(*skeleton->m_DefaultPose, avatar.allocator);
    pose->m_X.Get()[0].t = float4(9, 0, 0, 0);
    pose->m_X.Get()[2].t = float4(0, 4, 0, 0);
    // Passing true holds back the root: node 0 carries x = 9 but Root stays at 0, while Pelvis
    // takes y = 4.
    WriteSkeletonPoseToTransforms(*skeleton, *pose, true);
    EXPECT_FLOAT_EQ(0.0f, Root().GetLocalPosition().x);
    EXPECT_FLOAT_EQ(4.0f, Pelvis().GetLocalPosition().y);
    DestroySkeletonPose(pose, avatar.allocator);
    DestroySkeletonTransformBinding(skeleton, avatar.allocator);

    // Without a human nothing is bound to the skeleton.
    AvatarFixture generic(false);
    // The binding is still created for an avatar without a human, so callers have to look at the
    // bound count or the null transforms, not at the returned pointer.
    SkeletonTransformBinding* none =
        CreateSkeletonTransformBinding(Root(), *generic.constant, generic.allocator);
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0u, none->m_HumanBound);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(nullptr, none->m_NodeTransforms[i]) << i;
    DestroySkeletonTransformBinding(none, generic.allocator);
    DestroyGenericBindingConstant(constant, avatar.allocator);
    DestroyClipBindingSet(set, avatar.allocator);
}

TEST_F(BindingConstantsTest, FloatsReachTheirFieldsAndADestroyedTargetClearsItsRecords)
{
    AvatarFixture avatar(false);
    // An animator curve takes the controller's default.
    ClipBindingSet* set =
        MakeSet(avatar.allocator, {0, 1, 0, 0, 0, 0, 1, 2, 2, 2}, {FloatBinding(0, 500, 95)});
    // The controller's value has ID 500, the same as the attribute of the extra clip binding. That
    // match is what brings the default 0.75 to the binding's slot.
    ControllerFixture controller({{}}, {{500, 0, kValueFloat, 0}}, {0.75f});
    ClipBindingSet* controllerSet =
        CreateControllerClipBindingSet(controller.constant, &clips.back(), 1, avatar.allocator);
    GenericBindingConstant* constant = CreateGenericBindingConstant(
        *controllerSet, Root(), *avatar.constant, controller.constant, false, avatar.allocator);
    ASSERT_NE(nullptr, constant);
    ASSERT_EQ(3u, constant->m_FloatBindingCount);
    // Translates the controller's value 0 into an index among the set's floats. It is checked for
    // being non-negative before it is used as an index.
    const int32_t animatorFloat = controllerSet->m_AnimationSet->m_ParameterMap[0];
    ASSERT_GE(animatorFloat, 0);
    ValueArray& values = *constant->m_Output->m_Values;
    EXPECT_FLOAT_EQ(0.75f, values.m_FloatValues.Get()[animatorFloat]);
    EXPECT_EQ(1u, constant->m_Output->m_LayerCount);
    EXPECT_TRUE(constant->m_Output->m_LayerHasRootMotion[0]);

    // Both fields change: one AwakeFromLoad for the run of writes to the component.
    for (uint32_t i = 0; i < 3; ++i)
        values.m_FloatValues.Get()[i] = 2.0f + float(i);
    // Creation and set-up may already have raised the counter, so it restarts here. The new values
    // are 2, 3 and 4, which differ from both field defaults whatever the float order is.
    target->m_Awakes = 0;
    ApplyGenericFloats(*constant, values);
    EXPECT_EQ(1, target->m_Awakes);
    // Just a change is checked, since which of the three values lands in which field depends on
    // the float order.
    EXPECT_NE(1.0f, target->m_Weight);
    EXPECT_NE(0.0f, target->m_Other);
    ApplyGenericFloats(*constant, values);
    EXPECT_EQ(1, target->m_Awakes); // nothing changed

    // The component goes away: its records are cleared and later writes skip them.
    body->GetComponentContainerInternal().erase(body->GetComponentContainerInternal().end() - 1);
    // The component has been taken out of Body's container and now loses its link back, so
    // destroying it directly does not leave Body with an entry that DestroyTree would visit again.
    target->SetGameObjectInternal(nullptr);
    Object::DestroySingleObject(target);
    target = nullptr;
    for (uint32_t i = 0; i < constant->m_FloatBindingCount; ++i)
        EXPECT_EQ(nullptr, constant->m_FloatBindings[i].target) << i;
    // Runs with cleared records: a write that did not test for a null target would touch the
    // destroyed component.
    ApplyGenericFloats(*constant, values);
    // A destroyed transform clears its binding and keeps the channel.
    gotest::DestroyTree(pelvis);
    // Body and Root survive, so TearDown can still destroy the rest of the tree from root.
    pelvis = nullptr;
    for (uint32_t i = 0; i < constant->m_TransformBindingCount; ++i)
        if (controllerSet->m_TransformBindings[i].m_Path == kPelvis)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(nullptr, constant->m_TransformBindings[i].m_Transform);
            EXPECT_EQ(controllerSet->m_TransformBindings[i].m_Channel,
                      constant->m_TransformBindings[i].m_Channel);
        }
        else
            EXPECT_NE(nullptr, constant->m_TransformBindings[i].m_Transform) << i;
    // Pelvis bindings now hold null transforms and must be skipped, while those of Root and Body
    // are still live.
    WriteTransformBindings(*constant, values, Root());
    DestroyGenericBindingConstant(constant, avatar.allocator);
    DestroyClipBindingSet(controllerSet, avatar.allocator);
    DestroyClipBindingSet(set, avatar.allocator);
}

TEST_F(BindingConstantsTest, AFlattenedHierarchyExposesTheRootsChildrenAndBindsThroughTheSkeleton)
{
    AvatarFixture avatar(false);
    // Node names: the root, "Body", "Pelvis"; only Body is a direct child of the root.
    uint32_t names[3] = {0, CRC32OfString("Body"), CRC32OfString("Pelvis")};
    // These are hashes of bare node names, unlike the skeleton's IDs, which hash whole paths: node
    // 2 is "Pelvis" here and "Body/Pelvis" there.
    avatar.constant->m_SkeletonNameIDCount = 3;
    avatar.constant->m_SkeletonNameIDArray.Set(names);
    SkeletonTransformBinding* exposed =
        CreateExposedTransformBinding(Root(), *avatar.constant, avatar.allocator);
    ASSERT_NE(nullptr, exposed);
    // A flattened binding has no per-node transforms. It lists exposed transforms instead, each
    // with the skeleton node that drives it: Body with node 1.
    EXPECT_EQ(0u, exposed->m_NodeCount);
    ASSERT_EQ(1u, exposed->m_ExposedCount);
    EXPECT_EQ(&Body(), exposed->m_Exposed[0].m_Transform);
    EXPECT_EQ(1, exposed->m_Exposed[0].m_DrivingNode);

    // A scale binding on Body's node makes its exposed transform take the pose's scale.
    ClipBindingSet* set = MakeSet(avatar.allocator, {0, 1, 0, 0, 0, 0, 1, 2, 2, 2},
                                  {TransformBinding(kBody, kTransformChannelScale)});
    GenericBindingConstant* constant = CreateExposedGenericBindingConstant(
        *set, Root(), *avatar.constant, nullptr, *exposed, false, avatar.allocator);
    ASSERT_NE(nullptr, constant);
    // Transform bindings are not resolved to scene objects in this mode; the exposed entries stand
    // in for them, and the scale binding survives just as a flag on Body's entry.
    EXPECT_EQ(0u, constant->m_TransformBindingCount);
    ASSERT_EQ(1u, constant->m_ExposedCount);
    EXPECT_TRUE(constant->m_ExposedScale[0]);
    // Body's floats find its transform through its skeleton node.
    for (uint32_t i = 0; i < constant->m_FloatBindingCount; ++i)
        EXPECT_EQ(target, constant->m_FloatBindings[i].target) << i;

    std::vector<xform> global(3);
    global[1].t = float4(1, 2, 3, 0);
    global[1].s = float4(3, 3, 3, 1);
    SkeletonPose pose;
    pose.m_Count = 3;
    // The pose borrows the vector's storage, so global must outlive it and the pose is not
    // destroyed through the allocator.
    pose.m_X.Set(global.data());
    Root().SetLocalScale(Vector3f(1.5f, 1.5f, 1.5f));
    // The pose is global, so the parent's scale has to be divided out. Body's world y stays 2
    // under a root scaled by 1.5, and its local scale becomes 3 / 1.5 = 2.
    WriteExposedTransforms(*exposed, *constant, pose);
    EXPECT_NEAR(2.0f, Body().GetPosition().y, 1e-5f);
    EXPECT_FLOAT_EQ(2.0f, Body().GetLocalScale().x);
    DestroyGenericBindingConstant(constant, avatar.allocator);
    DestroySkeletonTransformBinding(exposed, avatar.allocator);
    DestroyClipBindingSet(set, avatar.allocator);
    // names is declared after avatar and so dies first; clearing the pointer keeps the constant
    // from referring to dead stack memory while avatar is torn down.
    avatar.constant->m_SkeletonNameIDArray.Set(nullptr);
}
