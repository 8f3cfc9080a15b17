// A real Animator playing a clip on a generic character: after the hierarchy optimisation its
// exposed bone and its skinned mesh's skin matrices follow the clip while the removed bones are
// gone; the animator's job fence is waited before the pass changes its input and before its
// records are cleared; topology changes rebind only as far as they must; animated material
// properties reach the renderer's property block and leave it at deactivation.

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorBindingConstants.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/AnimatorSkinning.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/CurveBinding.h"
#include "Runtime/Animation/SkeletonFormat.h"
#include "Runtime/Animation/Tests/ControllerTestSupport.h"
#include "Runtime/Animation/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/Animation/TransformHierarchyOptimization.h"
#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/RendererAnimationBinding.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
template <class T> void UseFactoryOf()
{
    classtest::EnsureRegistered<T>();
    classtest::UseOwnFactories<T>();
}

void EnsureCharacterClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    legacytest::EnsureLegacyAnimationClasses();
    RegisterAnimatorClass();
    UseFactoryOf<Avatar>();
    UseFactoryOf<SkinnedMeshRenderer>();
    UseFactoryOf<MeshRenderer>();
    Object::InitializeAllClasses();
    gotest::RegisterMessageHandlersWith(+[] { Animator::InitializeClass(); });
    if (GetCalculateSkinMatricesFunction() == nullptr)
        SetCalculateSkinMatricesFunction(&CalculateAnimatorSkinMatrices);
}

template <class T> T* NewOptimizedTestObject()
{
    return static_cast<T*>(
        Object::AllocateAndAssignInstanceID(T::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
}

// A looping non-legacy clip of 1 s whose dense curves go linearly from `from` to `to`, bound in
// order by `bindings` (a position binding takes three curves).
AnimationClip* NewLoopClip(const char* name, std::vector<GenericBinding> bindings, std::vector<float> from,
                           std::vector<float> to)
{
    AnimationClip* clip = animtest::NewClip(false, name);
    clip->SetSampleRate(1.0f);
    ClipMuscleConstant* muscle = clip->EnsureMuscleClip(4096);
    muscle->m_StopTime = 1.0f;
    muscle->m_LoopTime = true;
    ChainedBlockAllocator& allocator = clip->GetClipAllocator();
    Clip* curves = NewBlobRecord<Clip>(allocator);
    muscle->m_Clip.Set(curves);
    DenseClip& dense = curves->m_DenseClip;
    const uint32_t count = uint32_t(from.size());
    dense.m_FrameCount = 2;
    dense.m_CurveCount = count;
    dense.m_SampleRate = 1.0f;
    AllocateBlobArray(dense.m_SampleArraySize, dense.m_SampleArray, 2 * count, allocator);
    for (uint32_t i = 0; i < count; ++i)
    {
        dense.m_SampleArray.Get()[i] = from[i];
        dense.m_SampleArray.Get()[count + i] = to[i];
    }
    clip->GetBindingConstant().genericBindings = std::move(bindings);
    return clip;
}

GenericBinding PositionOf(const char* path)
{
    GenericBinding binding;
    binding.path = CRC32OfString(path);
    binding.attribute = kTransformChannelPosition;
    binding.classID = 4;
    return binding;
}

// One looping state playing the clip, and nothing else.
struct OneStateController
{
    AnimatorController* controller = NewOptimizedTestObject<AnimatorController>();
    TreeBuilder* tree = nullptr;

    explicit OneStateController(AnimationClip* clip)
    {
        tree = new TreeBuilder(1, &controller->GetConstantAllocator());
        BlobRecordAt(tree->constant->m_LayerArray, 0).m_DefaultWeight = 1.0f;
        tree->State(0).m_TransitionConstantCount = 0;
        tree->State(0).m_Loop = true;
        tree->State(0).m_Speed = 1.0f;
        tree->Node(0).m_Duration = 1.0f;
        controller->SetController(tree->constant, 0);
        controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
    }
    ~OneStateController()
    {
        controller->MainThreadCleanup();
        Object::DestroySingleObject(controller);
        delete tree;
    }
};

// The character: Root (at x 1, with the animator) > Hips > Spine > Chest > Hand, each bone 0.1
// above its parent, and Root > Body skinned over Hips and Chest (identity bind poses, Hips its
// root bone). The generic avatar is built from that hierarchy. The clip moves Chest's local
// position from (0, 0.1, 0) to (2, 0.1, 0) each second.
class OptimizedCharacterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureCharacterClasses();
        root = gotest::NewSceneObject("Root");
        root->GetComponentTransform().SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
        Zelva::GameObject* parent = root;
        for (const char* name : {"Hips", "Spine", "Chest", "Hand"})
        {
            parent = gotest::NewSceneObject(name, parent);
            parent->GetComponentTransform().SetLocalPosition(Vector3f(0.0f, 0.1f, 0.0f));
        }
        body = gotest::NewSceneObject("Body", root);
        avatar = NewOptimizedTestObject<Avatar>();
        avatar->SetName("CharacterAvatar");
        std::string error = "not set";
        AvatarBuilder::BuildAvatar(error, *avatar, root, HumanDescription(), AvatarBuilder::kGenericAvatar,
                                   true, false);
        ASSERT_EQ("", error);

        skin = NewOptimizedTestObject<SkinnedMeshRenderer>();
        skin->Reset();
        body->AddComponentInternal(skin);
        const Matrix4x4f identity[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
        mesh->SetBindposes(identity, 2);
        mesh->GetBonePathHashes().clear();
        mesh->GetBonePathHashes().push_back(CRC32OfString("Hips"));
        mesh->GetBonePathHashes().push_back(CRC32OfString("Hips/Spine/Chest"));
        mesh->SetRootBonePathHash(CRC32OfString("Hips"));
        skin->SetMesh(mesh.mesh);

        clip = NewLoopClip("Sway", {PositionOf("Hips/Spine/Chest")}, {0.0f, 0.1f, 0.0f}, {2.0f, 0.1f, 0.0f});
        controller = new OneStateController(clip);
        animator = NewOptimizedTestObject<Animator>();
        root->AddComponentInternal(animator);
        root->Activate();
        animator->SetAvatar(avatar);
        animator->SetRuntimeAnimatorController(controller->controller);
        ASSERT_TRUE(animator->IsBound());
    }
    void TearDown() override
    {
        gotest::DestroyTree(root);
        delete controller;
        animtest::DestroyClip(clip);
        avatar->MainThreadCleanup();
        Object::DestroySingleObject(avatar);
    }

    Transform* Find(const char* path) const
    {
        return FindRelativeTransformWithPath(root->GetComponentTransform(), path, false);
    }
    // The fraction of the playing state's normalized time.
    float StateFraction() const
    {
        AnimatorStateInfo info;
        EXPECT_TRUE(animator->GetControllerPlayable()->GetCurrentAnimatorStateInfo(0, info));
        return info.m_NormalizedTime - std::floor(info.m_NormalizedTime);
    }
    void Optimize()
    {
        const char* exposed[1] = {"Hips/Spine/Chest"};
        OptimizeTransformHierarchy(*root, exposed, 1);
    }

    gotest::TransformFactoryScope transformFactory;
    meshtest::ScopedMesh mesh;
    Zelva::GameObject* root = nullptr;
    Zelva::GameObject* body = nullptr;
    Avatar* avatar = nullptr;
    SkinnedMeshRenderer* skin = nullptr;
    AnimationClip* clip = nullptr;
    OneStateController* controller = nullptr;
    Animator* animator = nullptr;
};

TEST_F(OptimizedCharacterTest, TheExposedBoneAndTheSkinFollowTheClipWithoutTheRemovedBones)
{
    // With its transforms the clip drives Chest itself.
    animator->UpdateAnimator(0.25f);
    EXPECT_NEAR(2.0f * StateFraction(), Find("Hips/Spine/Chest")->GetLocalPosition().x, 1e-4f);
    EXPECT_EQ(nullptr, animator->GetExposedTransforms());

    Optimize();
    EXPECT_FALSE(animator->GetHasTransformHierarchy());
    EXPECT_EQ(nullptr, Find("Hips"));
    EXPECT_EQ(nullptr, Find("Spine"));
    EXPECT_EQ(nullptr, Find("Hand"));
    Transform* chest = Find("Chest");
    ASSERT_NE(nullptr, chest);
    EXPECT_EQ(&root->GetComponentTransform(), chest->GetParent());

    for (int frame = 0; frame < 6; ++frame)
    {
        SCOPED_TRACE(frame);
        animator->UpdateAnimator(0.15f);
        ASSERT_TRUE(animator->IsBound());
        ASSERT_NE(nullptr, animator->GetExposedTransforms());
        EXPECT_TRUE(animator->IsGlobalPoseReady());
        const float x = 2.0f * StateFraction();
        // Root at x 1, Hips and Spine 0.1 up each, Chest's animated local position on top.
        EXPECT_NEAR(1.0f + x, chest->GetPosition().x, 1e-4f);
        EXPECT_NEAR(0.3f, chest->GetPosition().y, 1e-4f);

        // The pose the write-back used is the prepared one, without a temporary.
        SkeletonPose* temporary = nullptr;
        const SkeletonPose* pose = animator->GetGlobalSkeletonPose(temporary);
        ASSERT_NE(nullptr, pose);
        EXPECT_EQ(nullptr, temporary);
        EXPECT_EQ(avatar->GetAsset()->m_AvatarSkeleton.Get()->m_Count, pose->m_Count);

        // The skin reads its bones from the animator: Chest relative to Hips.
        Matrix4x4f matrices[2];
        ASSERT_TRUE(skin->CalculateAnimatedPoses(matrices, 2));
        EXPECT_NEAR(0.0f, matrices[0].GetPosition().x, 1e-4f);
        EXPECT_NEAR(x, matrices[1].GetPosition().x, 1e-4f);
        EXPECT_NEAR(0.2f, matrices[1].GetPosition().y, 1e-4f);
    }

    // De-optimised, the clip drives the rebuilt Chest again.
    DeoptimizeTransformHierarchy(*root);
    animator->UpdateAnimator(0.15f);
    ASSERT_NE(nullptr, Find("Hips/Spine/Chest"));
    EXPECT_NEAR(2.0f * StateFraction(), Find("Hips/Spine/Chest")->GetLocalPosition().x, 1e-4f);
    EXPECT_EQ(nullptr, animator->GetExposedTransforms());
    SkeletonPose* temporary = nullptr;
    EXPECT_EQ(nullptr, animator->GetGlobalSkeletonPose(temporary));
}

TEST_F(OptimizedCharacterTest, WithoutAPreparedPoseATemporaryDefaultPoseIsPlacedAtTheRoot)
{
    Optimize();
    animator->UpdateAnimator(0.25f);
    ASSERT_TRUE(animator->IsGlobalPoseReady());
    Transform* chest = Find("Chest");
    ASSERT_NE(nullptr, chest);
    const float written = chest->GetPosition().x;

    // Culling transform updates with the body out of view: the frame is prepared, not
    // evaluated, so no pose is prepared and nothing is written.
    animator->SetCullingMode(Animator::kCullUpdateTransforms);
    ASSERT_FALSE(animator->IsVisible());
    animator->UpdateAnimator(0.25f);
    EXPECT_FALSE(animator->IsGlobalPoseReady());
    EXPECT_EQ(written, chest->GetPosition().x);

    SkeletonPose* temporary = nullptr;
    const SkeletonPose* pose = animator->GetGlobalSkeletonPose(temporary);
    ASSERT_NE(nullptr, pose);
    EXPECT_EQ(pose, temporary);
    const int32_t node = FindIndexInOffsetPtrArray(*avatar->GetAsset()->m_AvatarSkeleton.Get(),
                                                   CRC32OfString("Hips/Spine/Chest"));
    ASSERT_GE(node, 0);
    // The default pose below the root at x 1.
    EXPECT_NEAR(1.0f, pose->m_X.Get()[node].t.x, 1e-4f);
    EXPECT_NEAR(0.3f, pose->m_X.Get()[node].t.y, 1e-4f);
    Animator::FreeTemporarySkeletonPose(temporary);
}

// Records, when the job runs, what the pass had done to the animator by then.
struct FenceProbe
{
    Animator* animator = nullptr;
    bool ran = false;
    bool poseReady = false;
    bool bound = false;
    static void Run(void* userData)
    {
        auto* probe = static_cast<FenceProbe*>(userData);
        probe->ran = true;
        probe->poseReady = probe->animator->IsGlobalPoseReady();
        probe->bound = probe->animator->IsBound();
    }
};

TEST_F(OptimizedCharacterTest, TheJobFenceIsWaitedBeforeThePassChangesTheInputAndBeforeClearing)
{
    Optimize();
    animator->UpdateAnimator(0.1f);
    ASSERT_TRUE(animator->IsGlobalPoseReady());
    // Without workers a job runs only when someone waits for it.
    ASSERT_NE(nullptr, CreateJobQueue(0));

    // A skinning job reading last frame's pose: the next pass waits for it before it clears
    // the pose's ready flag.
    FenceProbe reader{animator};
    ScheduleJobFence(animator->GetJobFence(), &FenceProbe::Run, &reader);
    animator->UpdateAnimator(0.1f);
    EXPECT_TRUE(reader.ran);
    EXPECT_TRUE(reader.poseReady);
    EXPECT_FALSE(animator->GetJobFence().HasOutstandingWork());
    EXPECT_TRUE(animator->IsGlobalPoseReady());

    // Switching the form clears the records, after the job.
    FenceProbe late{animator};
    ScheduleJobFence(animator->GetJobFence(), &FenceProbe::Run, &late);
    animator->SetHasTransformHierarchy(true);
    EXPECT_TRUE(late.ran);
    EXPECT_TRUE(late.bound);
    EXPECT_FALSE(animator->IsBound());
    DestroyJobQueue();
}

TEST_F(OptimizedCharacterTest, TopologyChangesRebindOnlyAsFarAsTheyMust)
{
    Transform* chest = Find("Hips/Spine/Chest");
    ASSERT_NE(nullptr, chest);
    struct Case
    {
        const char* name;
        bool clear;        // the bindings cleared first (the controller playable keeps no controller)
        bool markTopology; // a node of the graph reports a changed topology
        bool bound;        // bound after the call
        bool poseRestored; // Chest back at its bound x -1
    };
    const Case cases[] = {
        {"bound, same topology: nothing changes", false, false, true, false},
        {"cleared: left to the next pass", true, false, false, false},
        {"changed topology: the bound pose comes back and the controller binds again", false, true, true,
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // What the binding finds in the scene is the pose it restores.
        chest->SetLocalPosition(Vector3f(-1.0f, 0.1f, 0.0f));
        animator->Rebind();
        ASSERT_TRUE(animator->IsBound());
        animator->UpdateAnimator(0.25f);
        ASSERT_GT(chest->GetLocalPosition().x, 0.1f);
        const float moved = chest->GetLocalPosition().x;
        if (c.clear)
            animator->ClearObject();
        auto* rootNode = dynamic_cast<AnimationPlayable*>(animator->GetRootPlayable());
        ASSERT_NE(nullptr, rootNode);
        rootNode->m_TopologyChanged = c.markTopology;
        animator->OnGraphTopologyChanged(nullptr, animator->GetRootPlayable(), 0);
        EXPECT_EQ(c.bound, animator->IsBound());
        EXPECT_NEAR(c.poseRestored ? -1.0f : moved, chest->GetLocalPosition().x, 1e-5f);
        if (c.bound)
        {
            // Bound to the controller again: the next frame plays the clip.
            animator->UpdateAnimator(0.25f);
            EXPECT_NEAR(2.0f * StateFraction(), chest->GetLocalPosition().x, 1e-4f);
        }
    }
}

TEST(AnimatorPropertyBlocks, AnimatedMaterialPropertiesReachTheRendererAndDeactivationClearsThem)
{
    EnsureCharacterClasses();
    static bool started = false;
    if (!started)
    {
        // The shader property names.
        started = true;
        StartupCallbackRegistry::ExecuteInitializations();
    }
    // The renderers' bindings, also after a test of the module's clean-up made the registry anew.
    if (GetCurveBindingRegistry()->GetHandler(kMaterialPropertyBindingType) == nullptr)
        RegisterRendererAnimationBindings();
    gotest::TransformFactoryScope transformFactory;
    IAnimationBinding* properties = GetCurveBindingRegistry()->GetHandler(kMaterialPropertyBindingType);
    ASSERT_NE(nullptr, properties);
    GenericBinding level;
    ASSERT_TRUE(properties->GenerateBinding("material._Level", false, level));
    level.path = CRC32OfString("Shell");
    level.classID = uint16_t(MeshRenderer::GetClassIDStatic());
    level.customType = kMaterialPropertyBindingType;
    AnimationClip* clip = NewLoopClip("Glow", {level}, {0.0f}, {4.0f});
    OneStateController controller(clip);

    Zelva::GameObject* root = gotest::NewSceneObject("Lamp");
    Zelva::GameObject* shell = gotest::NewSceneObject("Shell", root);
    MeshRenderer* renderer = NewOptimizedTestObject<MeshRenderer>();
    renderer->Reset();
    shell->AddComponentInternal(renderer);
    Animator* animator = NewOptimizedTestObject<Animator>();
    root->AddComponentInternal(animator);
    root->Activate();
    animator->SetRuntimeAnimatorController(controller.controller);
    ASSERT_TRUE(animator->IsBound());
    ASSERT_EQ(1u, animator->GetPropertyBlockRenderers().size());
    EXPECT_EQ(renderer->GetInstanceID(), animator->GetPropertyBlockRenderers()[0]);

    animator->UpdateAnimator(0.25f);
    AnimatorStateInfo info;
    ASSERT_TRUE(animator->GetControllerPlayable()->GetCurrentAnimatorStateInfo(0, info));
    MaterialPropertyBlock block;
    renderer->GetPropertyBlock(block);
    const float* value = block.FindFloat(ShaderLab::FastPropertyName("_Level"));
    ASSERT_NE(nullptr, value);
    EXPECT_NEAR(4.0f * (info.m_NormalizedTime - std::floor(info.m_NormalizedTime)), *value, 1e-4f);
    EXPECT_GT(*value, 0.0f);

    root->Deactivate(Zelva::kNormalDeactivate);
    EXPECT_TRUE(animator->GetPropertyBlockRenderers().empty());
    renderer->GetPropertyBlock(block);
    EXPECT_TRUE(block.IsEmpty());

    gotest::DestroyTree(root);
    animtest::DestroyClip(clip);
}
} // namespace
