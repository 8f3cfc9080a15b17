// Sampling one clip on a game object through its animator: an animator with a controller poses
// transforms and properties at once from the clip's muscle data and the clip's legacy curves
// stay unwritten; an animator without a controller (with or without an avatar) and a legacy
// clip are left to the legacy path; a humanoid given a clip without muscle data takes its
// default pose; and the legacy path's rotations are normalised (a zero key reads identity).

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorClipSampling.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/ClipObjectSampling.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/HumanoidClipEvaluation.h"
#include "Runtime/Animation/Tests/AnimatorBindingTestSupport.h"
#include "Runtime/Animation/Tests/ControllerTestSupport.h"
#include "Runtime/Animation/Tests/HumanRigTestSupport.h"
#include "Runtime/Animation/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace bindingtest;

namespace
{
class SampledTargetComponent : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(SampledTargetComponent, "SampledTargetComponent", Zelva::Component, 305, false,
                               false)
public:
    SampledTargetComponent(MemLabelId label, ObjectCreationMode mode) : Zelva::Component(label, mode) {}
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Weight, "m_Weight");
    }
    // Run once by the next refresh after a write (then cleared).
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Zelva::Component::AwakeFromLoad(mode);
        std::function<void()> call;
        call.swap(m_OnAwake);
        if (call)
            call();
    }
    float m_Weight = 1.0f;
    std::function<void()> m_OnAwake;
};
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(SampledTargetComponent)

void EnsureSamplingClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    legacytest::EnsureLegacyAnimationClasses();
    RegisterAnimatorClass();
    classtest::RegisterAbsent<Avatar, SampledTargetComponent>();
    Object::InitializeAllClasses();
    gotest::RegisterMessageHandlersWith(+[] { Animator::InitializeClass(); });
}

template <class T> T* NewObject()
{
    return static_cast<T*>(Object::AllocateAndAssignInstanceID(T::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
}

template <class T> void DestroyObject(T* object)
{
    if (object == nullptr)
        return;
    object->MainThreadCleanup();
    Object::DestroySingleObject(object);
}

// Gives the clip muscle data of dense frames one second apart (`curveCount` values each,
// linear between them) and constant curves after them; `bindings` name what the curves drive,
// in curve order. (A change of the clip's curves drops muscle data: add them first.)
void AddMuscleData(AnimationClip& clip, std::vector<GenericBinding> bindings, uint32_t curveCount,
                   const std::vector<float>& frames, const std::vector<float>& constants)
{
    clip.GetBindingConstant().genericBindings = std::move(bindings);
    ClipMuscleConstant* muscle = clip.EnsureMuscleClip(4096);
    ChainedBlockAllocator& blocks = clip.GetClipAllocator();
    Clip* curves = NewBlobRecord<Clip>(blocks);
    const uint32_t frameCount = curveCount != 0 ? uint32_t(frames.size()) / curveCount : 0;
    if (frameCount != 0)
    {
        DenseClip& dense = curves->m_DenseClip;
        dense.m_FrameCount = int32_t(frameCount);
        dense.m_CurveCount = curveCount;
        dense.m_SampleRate = 1.0f;
        dense.m_BeginTime = 0.0f;
        AllocateBlobArray(dense.m_SampleArraySize, dense.m_SampleArray, uint32_t(frames.size()), blocks);
        for (size_t i = 0; i < frames.size(); ++i)
            dense.m_SampleArray.Get()[i] = frames[i];
    }
    AllocateBlobArray(curves->m_ConstantClip.dataSize, curves->m_ConstantClip.data, uint32_t(constants.size()),
                      blocks);
    for (size_t i = 0; i < constants.size(); ++i)
        curves->m_ConstantClip.data.Get()[i] = constants[i];
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = frameCount > 1 ? float(frameCount - 1) : 1.0f;
    muscle->m_Clip.Set(curves);
}

AnimationClip* MuscleClip(const char* name, std::vector<GenericBinding> bindings, uint32_t curveCount,
                          const std::vector<float>& frames, const std::vector<float>& constants = {})
{
    AnimationClip* clip = animtest::NewClip(false, name);
    AddMuscleData(*clip, std::move(bindings), curveCount, frames, constants);
    return clip;
}

// A legacy position curve (a constant local x) at the path.
void AddLegacyX(AnimationClip& clip, const char* path, float x)
{
    Vector3Curve curve;
    curve.path = path;
    curve.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(x, 0.0f, 0.0f)));
    curve.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(x, 0.0f, 0.0f)));
    clip.GetPositionCurves().push_back(curve);
    clip.ClipWasModified();
}

Vector3f LocalPosition(Zelva::GameObject* go)
{
    return go->QueryComponentTransform()->GetLocalPosition();
}

// A controller of one state (no clips of its own) over the float parameter "Blend" (default 0.25).
struct SamplingController
{
    AnimatorController* controller = nullptr;
    TreeBuilder* tree = nullptr;

    SamplingController()
    {
        EnsureSamplingClasses();
        controller = NewObject<AnimatorController>();
        controller->SetName("Sampling Controller");
        ChainedBlockAllocator& blocks = controller->GetConstantAllocator();
        tree = new TreeBuilder(1, &blocks);
        ValueArrayConstant* values = NewBlobRecord<ValueArrayConstant>(blocks);
        AllocateBlobArray(values->m_ValueArraySize, values->m_ValueArray, 1, blocks);
        values->m_ValueArray.Get()[0] = ValueConstant{CRC32OfString("Blend"), 0, kParameterFloat, 0};
        tree->constant->m_Values.Set(values);
        ValueArray* defaults = NewBlobRecord<ValueArray>(blocks);
        AllocateBlobArray(defaults->m_FloatCount, defaults->m_FloatValues, 1, blocks);
        defaults->m_FloatValues.Get()[0] = 0.25f;
        tree->constant->m_DefaultValues.Set(defaults);
        controller->SetController(tree->constant, 0);
    }
    ~SamplingController()
    {
        DestroyObject(controller);
        delete tree;
    }
};

// "Sampled" (active, with an animator) > "Arm" (with a SampledTargetComponent) and "Other";
// the clip "Wave" moves Sampled from x 0 to 2 and Arm from (0, 1, 0) to (0, 1, 4) over one
// second, and the component's weight from 0 to 10, through its muscle data; it drives the
// parameter "Blend" too, and its legacy curve puts Other at x 5.
struct GenericScene
{
    Zelva::GameObject* root = nullptr;
    Zelva::GameObject* arm = nullptr;
    Zelva::GameObject* other = nullptr;
    SampledTargetComponent* target = nullptr;
    Animator* animator = nullptr;
    AnimationClip* wave = nullptr;

    GenericScene()
    {
        EnsureSamplingClasses();
        root = gotest::NewSceneObject("Sampled");
        arm = gotest::NewSceneObject("Arm", root);
        other = gotest::NewSceneObject("Other", root);
        target = NewObject<SampledTargetComponent>();
        arm->AddComponentInternal(target);
        root->Activate();
        animator = NewObject<Animator>();
        root->AddComponentInternal(animator);
        const uint32_t armPath = CRC32OfString("Arm");
        wave = animtest::NewClip(false, "Wave");
        AddLegacyX(*wave, "Other", 5.0f);
        AddMuscleData(*wave,
                      {TransformBinding(0, kTransformChannelPosition),
                       TransformBinding(armPath, kTransformChannelPosition),
                       FloatBinding(armPath, CRC32OfString("m_Weight"), 305),
                       FloatBinding(0, CRC32OfString("Blend"), 95)},
                      8, {0, 0, 0, 0, 1, 0, 0, 0, /**/ 2, 0, 0, 0, 1, 4, 10, 1}, {});
    }
    ~GenericScene()
    {
        gotest::DestroyTree(root);
        animtest::DestroyClip(wave);
    }
};

// A generic avatar of the scene's three transforms (node IDs their path hashes).
struct GenericAvatar
{
    ChainedBlockAllocator allocator{4096};
    Avatar* avatar = nullptr;

    GenericAvatar()
    {
        EnsureSamplingClasses();
        Skeleton* skeleton = CreateSkeleton(3, 0, allocator);
        const uint32_t ids[3] = {0u, CRC32OfString("Arm"), CRC32OfString("Other")};
        for (uint32_t i = 0; i < 3; ++i)
        {
            skeleton->m_ID.Get()[i] = ids[i];
            skeleton->m_Node.Get()[i].m_ParentId = i == 0 ? -1 : 0;
        }
        SkeletonPose* pose = CreateSkeletonPose(*skeleton, allocator);
        avatar = NewObject<Avatar>();
        avatar->SetName("generic");
        avatar->SetAvatarConstant(
            CreateAvatarConstant(skeleton, pose, pose, nullptr, nullptr, -1, xform(), allocator), IDToNameMap());
    }
    ~GenericAvatar() { DestroyObject(avatar); }
};

TEST(AnimatorClipSampling, AnAnimatorWithAControllerPosesItsObjectAtOnceAndNoLegacyCurveIsWritten)
{
    SamplingController controller;
    GenericScene scene;
    scene.animator->SetRuntimeAnimatorController(controller.controller);
    ASSERT_TRUE(scene.animator->IsBound());
    const GenericBindingConstant* frameBinding = scene.animator->GetGenericBinding();

    struct Case
    {
        float time;
        float rootX;
        float armZ;
        float weight;
    };
    // The second sampling replaces the records of the first.
    for (const Case& c : {Case{0.25f, 0.5f, 1.0f, 2.5f}, Case{0.75f, 1.5f, 3.0f, 7.5f}})
    {
        SCOPED_TRACE(c.time);
        EXPECT_TRUE(SampleAnimationOnGameObject(*scene.root, *scene.wave, c.time, scene.wave->GetWrapMode()));
        EXPECT_NEAR(c.rootX, LocalPosition(scene.root).x, 1e-5f);
        EXPECT_NEAR(1.0f, LocalPosition(scene.arm).y, 1e-5f);
        EXPECT_NEAR(c.armZ, LocalPosition(scene.arm).z, 1e-5f);
        EXPECT_NEAR(c.weight, scene.target->m_Weight, 1e-5f);
        // The clip's legacy curve is not written: the animator took the clip.
        EXPECT_EQ(0.0f, LocalPosition(scene.other).x);
        // The animator's own binding, which its frames evaluate with, is untouched.
        EXPECT_EQ(frameBinding, scene.animator->GetGenericBinding());
        EXPECT_TRUE(scene.animator->IsBound());
    }
}

// A property's refresh that samples again on the same animator: the inner sampling has records
// of its own, the outer one goes on with its own and writes the rest of its pose after it.
TEST(AnimatorClipSampling, SamplingAgainFromAPropertyRefreshLeavesTheOuterSamplingWhole)
{
    SamplingController controller;
    GenericScene scene;
    scene.animator->SetRuntimeAnimatorController(controller.controller);
    ASSERT_TRUE(scene.animator->IsBound());
    int inner = 0;
    scene.target->m_OnAwake = [&]
    {
        ++inner;
        EXPECT_TRUE(SampleClipOnAnimator(*scene.animator, *scene.wave, 0.75f));
    };
    EXPECT_TRUE(SampleClipOnAnimator(*scene.animator, *scene.wave, 0.25f));
    EXPECT_EQ(1, inner);
    // The weight is refreshed after its write, so the inner sampling's stands; transforms are
    // written after the properties, so the outer sampling's stand.
    EXPECT_NEAR(7.5f, scene.target->m_Weight, 1e-5f);
    EXPECT_NEAR(0.5f, LocalPosition(scene.root).x, 1e-5f);
    EXPECT_NEAR(1.0f, LocalPosition(scene.arm).z, 1e-5f);
}

TEST(AnimatorClipSampling, AnAnimatorWithoutAControllerAnswersFalseEvenWithAnAvatarAndTheLegacyPathSamples)
{
    for (bool withAvatar : {false, true})
    {
        SCOPED_TRACE(withAvatar ? "with a generic avatar" : "without an avatar");
        GenericScene scene;
        GenericAvatar avatar;
        if (withAvatar)
            scene.animator->SetAvatar(avatar.avatar);
        EXPECT_FALSE(SampleClipOnAnimator(*scene.animator, *scene.wave, 0.5f));
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), LocalPosition(scene.root));
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), LocalPosition(scene.arm));
        EXPECT_EQ(1.0f, scene.target->m_Weight);

        // The object sampling falls back to the clip's legacy curves, which leave the muscle
        // data alone.
        EXPECT_TRUE(SampleAnimationOnGameObject(*scene.root, *scene.wave, 0.5f, 0));
        EXPECT_NEAR(5.0f, LocalPosition(scene.other).x, 1e-6f);
        EXPECT_EQ(0.0f, LocalPosition(scene.root).x);
        EXPECT_EQ(0.0f, LocalPosition(scene.arm).z);
        scene.animator->SetAvatar(nullptr);
    }
}

TEST(AnimatorClipSampling, LegacyClipsAndClipsWithoutMuscleDataOnGenericRigsAreLeftToTheLegacyPath)
{
    SamplingController controller;
    GenericScene scene;
    scene.animator->SetRuntimeAnimatorController(controller.controller);
    ASSERT_TRUE(scene.animator->IsBound());

    AnimationClip* legacy = legacytest::ConstantClip("legacy", 3.0f, "Other");
    AnimationClip* bare = animtest::NewClip(false, "bare");
    AddLegacyX(*bare, "Arm", 4.0f);
    EXPECT_FALSE(SampleClipOnAnimator(*scene.animator, *legacy, 0.5f));
    EXPECT_FALSE(SampleClipOnAnimator(*scene.animator, *bare, 0.5f));
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), LocalPosition(scene.other));
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), LocalPosition(scene.arm));

    EXPECT_TRUE(SampleAnimationOnGameObject(*scene.root, *legacy, 0.5f, 0));
    EXPECT_TRUE(SampleAnimationOnGameObject(*scene.root, *bare, 0.5f, 0));
    EXPECT_NEAR(3.0f, LocalPosition(scene.other).x, 1e-6f);
    EXPECT_NEAR(4.0f, LocalPosition(scene.arm).x, 1e-6f);
    animtest::DestroyClip(legacy);
    animtest::DestroyClip(bare);
}

TEST(AnimatorClipSampling, LegacyRotationsAreNormalisedAndAZeroKeyReadsIdentity)
{
    struct Case
    {
        const char* name;
        Quaternionf key;
        Quaternionf expected;
    };
    const Case cases[] = {
        {"zero key", Quaternionf(0.0f, 0.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)},
        {"length below 1e-5", Quaternionf(0.0f, 0.000004f, 0.0f, 0.000004f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)},
        {"length 5", Quaternionf(0.0f, 3.0f, 0.0f, 4.0f), Quaternionf(0.0f, 0.6f, 0.0f, 0.8f)},
    };
    for (bool withAnimator : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (withAnimator ? ", animator without a controller" : ""));
            EnsureSamplingClasses();
            Zelva::GameObject* go = gotest::NewSceneObject("Turned");
            go->Activate();
            if (withAnimator)
                go->AddComponentInternal(NewObject<Animator>());
            go->QueryComponentTransform()->SetLocalRotation(Quaternionf(1.0f, 0.0f, 0.0f, 0.0f));
            AnimationClip* clip = legacytest::RotationClip("turn", c.key);
            EXPECT_TRUE(SampleAnimationOnGameObject(*go, *clip, 0.5f, 0));
            const Quaternionf q = go->QueryComponentTransform()->GetLocalRotation();
            EXPECT_NEAR(c.expected.x, q.x, 1e-6f);
            EXPECT_NEAR(c.expected.y, q.y, 1e-6f);
            EXPECT_NEAR(c.expected.z, q.z, 1e-6f);
            EXPECT_NEAR(c.expected.w, q.w, 1e-6f);
            animtest::DestroyClip(clip);
            gotest::DestroyTree(go);
        }
}

// The test rig as a scene: the animator's object at node 0 and one transform per body bone,
// each below its parent bone's, named "N<node>", at its rest position; the avatar's skeleton is
// the human's, its node IDs the transforms' path hashes.
struct HumanoidScene
{
    humanrig::HumanRig rig;
    Avatar* avatar = nullptr;
    Zelva::GameObject* root = nullptr;
    std::vector<Zelva::GameObject*> nodes;
    Animator* animator = nullptr;

    HumanoidScene()
    {
        EnsureSamplingClasses();
        Skeleton& skeleton = *rig.skeleton;
        root = gotest::NewSceneObject("Humanoid");
        nodes.push_back(root);
        std::vector<std::string> paths(skeleton.m_Count);
        skeleton.m_ID.Get()[0] = 0;
        for (uint32_t n = 1; n < skeleton.m_Count; ++n)
        {
            const int32_t parent = skeleton.m_Node.Get()[n].m_ParentId;
            const std::string name = "N" + std::to_string(n);
            paths[n] = parent == 0 ? name : paths[size_t(parent)] + "/" + name;
            skeleton.m_ID.Get()[n] = CRC32OfString(paths[n].c_str());
            nodes.push_back(gotest::NewSceneObject(name.c_str(), nodes[size_t(parent)]));
            const float4& t = rig.rest->m_X.Get()[n].t;
            nodes.back()->QueryComponentTransform()->SetLocalPosition(Vector3f(t.x, t.y, t.z));
        }
        avatar = NewObject<Avatar>();
        avatar->SetName("human");
        avatar->SetAvatarConstant(CreateAvatarConstant(rig.skeleton, rig.rest, rig.rest, rig.human, nullptr, -1,
                                                       xform(), rig.allocator),
                                  IDToNameMap());
        root->Activate();
        animator = NewObject<Animator>();
        root->AddComponentInternal(animator);
        animator->SetAvatar(avatar);
    }
    ~HumanoidScene()
    {
        gotest::DestroyTree(root);
        DestroyObject(avatar);
    }

    // Every bone turned by its own odd rotation, the root moved.
    void Scramble(float amount)
    {
        for (size_t n = 1; n < nodes.size(); ++n)
        {
            const float f = amount * float(n);
            Quaternionf q(std::sin(f), 0.3f * std::cos(f), 0.2f, 1.0f);
            nodes[n]->QueryComponentTransform()->SetLocalRotation(NormalizeSafe(q));
        }
        root->QueryComponentTransform()->SetLocalPosition(Vector3f(amount, 0.0f, 0.0f));
    }
    std::vector<Quaternionf> BoneRotations() const
    {
        std::vector<Quaternionf> rotations;
        for (size_t n = 1; n < nodes.size(); ++n)
            rotations.push_back(nodes[n]->QueryComponentTransform()->GetLocalRotation());
        return rotations;
    }
};

// The largest component difference between two lists of rotations (sign of q ignored).
float LargestDifference(const std::vector<Quaternionf>& a, const std::vector<Quaternionf>& b)
{
    float largest = 0.0f;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    {
        const float same = std::fabs(a[i].x - b[i].x) + std::fabs(a[i].y - b[i].y) + std::fabs(a[i].z - b[i].z) +
                           std::fabs(a[i].w - b[i].w);
        const float flipped = std::fabs(a[i].x + b[i].x) + std::fabs(a[i].y + b[i].y) +
                              std::fabs(a[i].z + b[i].z) + std::fabs(a[i].w + b[i].w);
        largest = std::max(largest, std::min(same, flipped));
    }
    return largest;
}

TEST(AnimatorClipSampling, AHumanoidGivenAClipWithoutMuscleDataTakesItsDefaultPoseAndAnswersFalse)
{
    SamplingController controller;
    HumanoidScene scene;
    scene.animator->SetRuntimeAnimatorController(controller.controller);
    ASSERT_TRUE(scene.animator->IsHuman());
    ASSERT_TRUE(scene.animator->IsBound());
    AnimationClip* bare = animtest::NewClip(false, "bare");

    // From two different poses the same default pose, the animator's own transform untouched.
    std::vector<std::vector<Quaternionf>> results;
    for (float amount : {0.4f, 1.3f})
    {
        SCOPED_TRACE(amount);
        scene.Scramble(amount);
        const std::vector<Quaternionf> scrambled = scene.BoneRotations();
        EXPECT_FALSE(SampleClipOnAnimator(*scene.animator, *bare, 0.0f));
        EXPECT_GT(LargestDifference(scrambled, scene.BoneRotations()), 0.1f);
        EXPECT_EQ(amount, LocalPosition(scene.root).x);
        results.push_back(scene.BoneRotations());
    }
    EXPECT_LT(LargestDifference(results[0], results[1]), 1e-6f);

    // A muscle clip whose muscles read 0 gives that pose too, and is taken.
    AnimationClip* still = MuscleClip("still", {}, 0, {});
    scene.Scramble(0.7f);
    EXPECT_TRUE(SampleClipOnAnimator(*scene.animator, *still, 0.0f));
    EXPECT_LT(LargestDifference(results[0], scene.BoneRotations()), 1e-5f);

    // Bent muscles move the bones away from it.
    AnimationClip* bent = MuscleClip("bent", {}, 0, {}, {0.5f});
    for (int i = 0; i < kHumanDoFCapacity; ++i)
        bent->GetMuscleClip()->m_IndexArray[kFirstBodyDoFEntry + i] = 0;
    EXPECT_TRUE(SampleClipOnAnimator(*scene.animator, *bent, 0.0f));
    EXPECT_GT(LargestDifference(results[0], scene.BoneRotations()), 0.1f);

    // Refused clips go on to the legacy path after the default pose.
    const std::string hips = "N" + std::to_string(scene.rig.Node(kHips));
    AddLegacyX(*bare, hips.c_str(), 7.0f);
    scene.Scramble(0.4f);
    EXPECT_TRUE(SampleAnimationOnGameObject(*scene.root, *bare, 0.0f, 0));
    EXPECT_NEAR(7.0f, LocalPosition(scene.nodes[size_t(scene.rig.Node(kHips))]).x, 1e-6f);
    EXPECT_LT(LargestDifference(results[0], scene.BoneRotations()), 1e-6f);

    for (AnimationClip* clip : {bare, still, bent})
        animtest::DestroyClip(clip);
}

TEST(AnimatorClipSampling, AHumanoidWithoutAControllerIsNotPosed)
{
    HumanoidScene scene;
    ASSERT_TRUE(scene.animator->IsHuman());
    AnimationClip* still = MuscleClip("still", {}, 0, {});
    scene.Scramble(0.4f);
    const std::vector<Quaternionf> scrambled = scene.BoneRotations();
    EXPECT_FALSE(SampleClipOnAnimator(*scene.animator, *still, 0.0f));
    EXPECT_FALSE(SampleAnimationOnGameObject(*scene.root, *still, 0.0f, 0));
    EXPECT_EQ(0.0f, LargestDifference(scrambled, scene.BoneRotations()));
    animtest::DestroyClip(still);
}
} // namespace
