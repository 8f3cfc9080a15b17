// The animator's frame: the animator-move step (OnAnimatorMove, the built-in move and a body
// that takes its payload), OnAnimatorIK for generic rigs, and what other modules reach of a
// real animator (skeleton access, skin pose, job fence). The humanoid's passes: muscles onto
// the bones, OnAnimatorIK's goals, target matching, the states' foot IK, stabilised feet, the
// feet pivot and the pose that places the body.

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/AnimatorSkeletonMapping.h"
#include "Runtime/Animation/AnimatorSkinning.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/ChainedBlockAllocator.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/HumanRetarget.h"
#include "Runtime/Animation/RootMotion.h"
#include "Runtime/Animation/Tests/ControllerTestSupport.h"
#include "Runtime/Animation/Tests/HumanoidAnimatorSupport.h"
#include "Runtime/Animation/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace
{
struct FrameCalls
{
    int move = 0;
    int builtin = 0;
    int32_t builtinType = 0;
    bool builtinHandles = false;
    bool moveInPhase = false;
    std::vector<int> ikLayers;
    Animator* animator = nullptr;
    std::function<void(int)> onIK;
};
FrameCalls g_Calls;

void OnMove(void*, int, MessageData&)
{
    ++g_Calls.move;
    g_Calls.moveInPhase = g_Calls.animator != nullptr &&
                          (g_Calls.animator->GetPhaseFlags() & Animator::kInAnimatorMove) != 0;
}

// Like a kinematic body: moves the transform itself and marks the payload taken.
void OnMoveBuiltin(void* receiver, int, MessageData& data)
{
    ++g_Calls.builtin;
    g_Calls.builtinType = data.type;
    auto* payload = data.GetDataPtr<AnimatorMovePayload>();
    if (!g_Calls.builtinHandles || payload == nullptr || payload->m_Handled)
        return;
    Transform* transform = static_cast<Zelva::Component*>(receiver)->GetGameObject().QueryComponentTransform();
    transform->SetPosition(transform->GetPosition() + payload->m_DeltaPosition + Vector3f(1.0f, 0.0f, 0.0f));
    payload->m_Handled = true;
}

void OnIK(void*, int, MessageData& data)
{
    g_Calls.ikLayers.push_back(data.GetInt());
    if (g_Calls.onIK)
        g_Calls.onIK(data.GetInt());
}

void EnsureFrameClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    legacytest::EnsureLegacyAnimationClasses();
    RegisterAnimatorClass();
    classtest::RegisterAbsent<Avatar>();
    Object::InitializeAllClasses();
    gotest::RegisterMessageHandlersWith(
        +[]
        {
            Animator::InitializeClass();
            Zelva::GameObject::RegisterMessageHandler(gotest::kTestComponentA, kAnimatorMove, &OnMove, 0);
            Zelva::GameObject::RegisterMessageHandler(gotest::kTestComponentB, kAnimatorMoveBuiltin,
                                                      &OnMoveBuiltin, kMessageParamRootMotion);
            Zelva::GameObject::RegisterMessageHandler(gotest::kTestComponentC, kAnimatorIK, &OnIK,
                                                      kMessageParamInt);
        });
}

// A humanoid avatar whose skeleton is the chain 0 (root) → 77 → 88, the default pose placing 77
// one up from the root and 88 two forward of 77 (a quarter turn about y at 77).
struct HumanAvatar
{
    ChainedBlockAllocator allocator{8192};
    Avatar* avatar = nullptr;

    static Skeleton* Chain(uint32_t axes, ChainedBlockAllocator& allocator)
    {
        const uint32_t ids[3] = {0u, 77u, 88u};
        Skeleton* skeleton = CreateSkeleton(3, axes, allocator);
        for (uint32_t i = 0; i < 3; ++i)
        {
            skeleton->m_Node.Get()[i].m_ParentId = int32_t(i) - 1;
            skeleton->m_ID.Get()[i] = ids[i];
        }
        return skeleton;
    }
    HumanAvatar()
    {
        EnsureFrameClasses();
        Skeleton* skeleton = Chain(0, allocator);
        Human* human = new (allocator.Allocate(sizeof(Human), alignof(Human))) Human();
        Skeleton* humanSkeleton = Chain(2, allocator);
        humanSkeleton->m_Node.Get()[1].m_AxesId = 0;
        humanSkeleton->m_Node.Get()[2].m_AxesId = 1;
        human->m_Skeleton.Set(humanSkeleton);
        human->m_SkeletonPose.Set(CreateSkeletonPose(*humanSkeleton, allocator));
        human->m_Scale = 1.0f;
        SkeletonPose* pose = CreateSkeletonPose(*skeleton, allocator);
        pose->m_X.Get()[1].t = float4(0.0f, 1.0f, 0.0f, 0.0f);
        pose->m_X.Get()[1].q = float4(0.0f, 0.70710678f, 0.0f, 0.70710678f);
        pose->m_X.Get()[2].t = float4(0.0f, 0.0f, 2.0f, 0.0f);
        avatar = static_cast<Avatar*>(
            Object::AllocateAndAssignInstanceID(Avatar::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        avatar->SetName("human");
        avatar->SetAvatarConstant(CreateAvatarConstant(skeleton, pose, pose, human, nullptr, -1, xform(), allocator),
                                  IDToNameMap());
    }
    ~HumanAvatar()
    {
        avatar->MainThreadCleanup();
        Object::DestroySingleObject(avatar);
    }
};

// An active object with an animator playing a two-layer controller whose layers are IK passes
// as given.
struct AnimatedObject
{
    AnimatorController* controller = nullptr;
    TreeBuilder* tree = nullptr;
    Zelva::GameObject* root = nullptr;
    Animator* animator = nullptr;

    explicit AnimatedObject(bool withController = true, bool ikPass0 = true, bool ikPass1 = true)
    {
        EnsureFrameClasses();
        root = gotest::NewSceneObject("Animated");
        root->Activate();
        animator = static_cast<Animator*>(
            Object::AllocateAndAssignInstanceID(Animator::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        root->AddComponentInternal(animator);
        if (!withController)
            return;
        controller = static_cast<AnimatorController*>(Object::AllocateAndAssignInstanceID(
            AnimatorController::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        tree = new TreeBuilder(2, &controller->GetConstantAllocator());
        // A second layer over the same state machine.
        AllocateBlobArray(tree->constant->m_LayerCount, tree->constant->m_LayerArray, 2, tree->allocator);
        tree->AddRecord(tree->constant->m_LayerArray, 0);
        tree->AddRecord(tree->constant->m_LayerArray, 1);
        BlobRecordAt(tree->constant->m_LayerArray, 0).m_IKPass = ikPass0;
        BlobRecordAt(tree->constant->m_LayerArray, 1).m_IKPass = ikPass1;
        controller->SetController(tree->constant, 0);
        animator->SetRuntimeAnimatorController(controller);
    }
    ~AnimatedObject()
    {
        g_Calls.animator = nullptr;
        gotest::DestroyTree(root);
        if (controller != nullptr)
        {
            controller->MainThreadCleanup();
            Object::DestroySingleObject(controller);
        }
        delete tree;
    }
};

TEST(AnimatorFrame, TheMoveStepSendsOnAnimatorMoveOrTheBuiltinMoveWhoseReceiverMayTakeIt)
{
    struct Case
    {
        const char* name;
        bool scriptMove;
        bool applyRootMotion;
        bool bodyTakesIt;
        int move;
        int builtin;
        float x; // the transform's x after the frame, from 5
    };
    const Case cases[] = {
        {"built-in move, nobody takes it: the animator places the root", false, true, false, 0, 1, 5.0f},
        {"built-in move taken by the body: the body's placement stays", false, true, true, 0, 1, 6.0f},
        {"OnAnimatorMove suppresses the built-in move", true, true, true, 1, 0, 5.0f},
        {"no root motion: no built-in move", false, false, true, 0, 0, 5.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimatedObject object;
        ASSERT_TRUE(object.animator->IsBound());
        object.root->QueryComponentTransform()->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
        object.animator->Rebind();
        if (c.scriptMove)
            object.root->AddComponentInternal(gotest::NewComponent(gotest::kTestComponentA, "script"));
        object.root->AddComponentInternal(gotest::NewComponent(gotest::kTestComponentB, "body"));
        object.animator->SetApplyRootMotion(c.applyRootMotion);
        g_Calls = FrameCalls();
        g_Calls.builtinHandles = c.bodyTakesIt;
        g_Calls.animator = object.animator;

        object.animator->UpdateAnimator(0.1f);

        EXPECT_EQ(c.move, g_Calls.move);
        EXPECT_EQ(c.builtin, g_Calls.builtin);
        if (c.builtin != 0)
            EXPECT_EQ(kAnimatorMovePayloadType, g_Calls.builtinType);
        if (c.move != 0)
            EXPECT_TRUE(g_Calls.moveInPhase) << "OnAnimatorMove runs inside the move step";
        EXPECT_NEAR(c.x, object.root->QueryComponentTransform()->GetPosition().x, 1e-5f);
        EXPECT_EQ(0u, object.animator->GetPhaseFlags());
        // Outside the move step the built-in move does nothing.
        const int before = g_Calls.builtin;
        object.animator->ApplyBuiltinRootMotion();
        EXPECT_EQ(before, g_Calls.builtin);
    }
}

TEST(AnimatorFrame, GenericRootMotionTurnsTheRootAsWellAsMovingIt)
{
    // A generic clip whose motion curves turn a quarter about y over its second.
    AnimationClip* clip = animtest::NewClip(false, "turn");
    clip->SetSampleRate(1.0f);
    ClipMuscleConstant* muscle = clip->EnsureMuscleClip(4096);
    muscle->m_StopTime = 1.0f;
    Clip* curves = NewBlobRecord<Clip>(clip->GetClipAllocator());
    muscle->m_Clip.Set(curves);
    DenseClip& dense = curves->m_DenseClip;
    dense.m_FrameCount = 2;
    dense.m_CurveCount = 7;
    dense.m_SampleRate = 1.0f;
    AllocateBlobArray(dense.m_SampleArraySize, dense.m_SampleArray, 14, clip->GetClipAllocator());
    const float frames[14] = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.70710678f, 0, 0.70710678f};
    for (uint32_t i = 0; i < 14; ++i)
        dense.m_SampleArray.Get()[i] = frames[i];
    for (uint32_t c = 0; c < 7; ++c)
    {
        muscle->m_IndexArray[c] = int32_t(c);
        GenericBinding binding;
        binding.attribute = c;
        binding.classID = 95;
        binding.customType = 8;
        clip->GetBindingConstant().genericBindings.push_back(binding);
    }
    auto* controller = static_cast<AnimatorController*>(
        Object::AllocateAndAssignInstanceID(AnimatorController::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    humanoidrig::FillController(*controller, clip);
    {
        AnimatedObject object(false);
        Animator& animator = *object.animator;
        animator.SetRuntimeAnimatorController(controller);
        animator.SetApplyRootMotion(true);
        ASSERT_TRUE(animator.IsBound());
        animator.UpdateAnimator(0.0f);
        animator.UpdateAnimator(0.5f);
        // Half the clip: an eighth of a turn, in the frame's delta and on the transform (within
        // the motion's velocity round trip).
        const float half = 0.38268343f; // sin(22.5 degrees)
        EXPECT_NEAR(half, animator.GetDeltaRotation().y, 1e-3f);
        EXPECT_NEAR(half, object.root->QueryComponentTransform()->GetRotation().y, 1e-3f);
        // The next quarter second adds its own turn: the curves' rotation at 0.75, normalised.
        animator.UpdateAnimator(0.25f);
        EXPECT_NEAR(0.5621f, object.root->QueryComponentTransform()->GetRotation().y, 2e-3f);
        animator.SetRuntimeAnimatorController(nullptr);
    }
    controller->MainThreadCleanup();
    Object::DestroySingleObject(controller);
    animtest::DestroyClip(clip);
}

TEST(AnimatorFrame, AnimatePhysicsAnimatorsUpdateOnlyInFixedSteps)
{
    struct Case
    {
        int32_t updateMode;
        int inFrame; // move steps in a frame's phases 3 and 4
        int inFixedStep; // and in a fixed step's phases 0 and 1
    };
    const Case cases[] = {{Animator::kUpdateNormal, 1, 0}, {Animator::kUpdateAnimatePhysics, 0, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.updateMode);
        AnimatedObject object;
        Animator& animator = *object.animator;
        animator.SetUpdateMode(c.updateMode);
        animator.Stop();
        animator.Play(animator.GetControllerPlayable(), nullptr);
        ASSERT_NE(nullptr, animator.GetPlayerData());
        animator.SetApplyRootMotion(true);
        object.root->AddComponentInternal(gotest::NewComponent(gotest::kTestComponentB, "body"));
        g_Calls = FrameCalls();
        DirectorManager& manager = GetDirectorManager();
        for (int frame = 0; frame < 2; ++frame)
        {
            manager.AdvanceFrameTime();
            manager.RunPhase(3);
            manager.RunPhase(4);
        }
        EXPECT_EQ(2 * c.inFrame, g_Calls.builtin);
        g_Calls = FrameCalls();
        for (int step = 0; step < 3; ++step)
        {
            manager.AdvanceFixedTime();
            manager.RunPhase(0);
            manager.RunPhase(1);
        }
        EXPECT_EQ(3 * c.inFixedStep, g_Calls.builtin);
        animator.Stop();
    }
}

// The controller weighs its states' paused clips anew every frame (each to zero, then to its
// leaf's weight): no shape changes, so the graph is not hashed again frame after frame.
TEST(AnimatorFrame, AControllerGraphIsNotHashedAgainEveryFrame)
{
    AnimatedObject object;
    Animator& animator = *object.animator;
    animator.Stop();
    animator.Play(animator.GetControllerPlayable(), nullptr);
    ASSERT_NE(nullptr, animator.GetPlayerData());
    DirectorManager& manager = GetDirectorManager();
    auto frame = [&]
    {
        manager.AdvanceFrameTime();
        manager.RunPhase(3);
        manager.RunPhase(4);
    };
    frame();
    const uint32_t settled = animator.GetPlayerData()->topologyHashCount.load();
    for (int f = 0; f < 10; ++f)
        frame();
    EXPECT_EQ(settled, animator.GetPlayerData()->topologyHashCount.load());
    animator.Stop();
}

TEST(AnimatorFrame, GenericRigsGetNoOnAnimatorIKEvenOnIKPassLayers)
{
    AnimatedObject object;
    ASSERT_TRUE(object.animator->IsBound());
    ASSERT_FALSE(object.animator->IsHuman());
    object.root->AddComponentInternal(gotest::NewComponent(gotest::kTestComponentC, "ik"));
    g_Calls = FrameCalls();
    object.animator->UpdateAnimator(0.1f);
    object.animator->UpdateAnimator(0.1f);
    EXPECT_TRUE(g_Calls.ikLayers.empty());
}

TEST(AnimatorFrame, HumanoidsGetOnAnimatorIKOncePerIKPassLayerInLayerOrder)
{
    struct Case
    {
        const char* name;
        bool ikPass[2];
        std::vector<int> layers; // over two frames
    };
    const Case cases[] = {
        {"both layers", {true, true}, {0, 1, 0, 1}},
        {"the second only", {false, true}, {1, 1}},
        {"none", {false, false}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HumanAvatar human;
        AnimatedObject object(true, c.ikPass[0], c.ikPass[1]);
        object.animator->SetAvatar(human.avatar);
        object.animator->Rebind();
        ASSERT_TRUE(object.animator->IsHuman());
        ASSERT_TRUE(object.animator->IsBound());
        object.root->AddComponentInternal(gotest::NewComponent(gotest::kTestComponentC, "ik"));
        g_Calls = FrameCalls();
        object.animator->UpdateAnimator(0.1f);
        object.animator->UpdateAnimator(0.1f);
        EXPECT_EQ(c.layers, g_Calls.ikLayers);
        EXPECT_EQ(0u, object.animator->GetPhaseFlags());
        object.animator->SetAvatar(nullptr);
    }
}

TEST(AnimatorFrame, ASkeletonOnlyAnimatorMapsBonesAndGivesTheSkinItsGlobalPose)
{
    HumanAvatar human;
    AnimatedObject object;
    Animator& animator = *object.animator;
    animator.SetAvatar(human.avatar);
    const AnimatorSkeletonAccess* access = GetAnimatorSkeletonAccess();
    ASSERT_NE(nullptr, access);
    access->setHasTransformHierarchy(animator, false);
    EXPECT_EQ(human.avatar, access->avatar(animator));
    EXPECT_EQ(human.avatar->GetAsset(), access->boundAvatarConstant(animator));

    const uint32_t hashes[2] = {88u, 77u};
    int16_t mapped[2] = {-5, -5};
    EXPECT_TRUE(MapAnimatorBonesToSkeletonIndices(animator, hashes, 2, mapped));
    EXPECT_EQ(2, mapped[0]);
    EXPECT_EQ(1, mapped[1]);

    animator.UpdateAnimator(0.1f);
    dynamic_array<xform> pose(kMemTempAlloc);
    ASSERT_TRUE(GetAnimatorSkeletonPoseFunction()(&animator, pose));
    ASSERT_EQ(3u, pose.size());
    // 88 is two forward of 77 in 77's turned frame: two along x, one up.
    EXPECT_NEAR(0.0f, pose[1].t.x, 1e-5f);
    EXPECT_NEAR(1.0f, pose[1].t.y, 1e-5f);
    EXPECT_NEAR(2.0f, pose[2].t.x, 1e-4f);
    EXPECT_NEAR(1.0f, pose[2].t.y, 1e-4f);
    EXPECT_NEAR(0.0f, pose[2].t.z, 1e-4f);
    animator.SetAvatar(nullptr);
}

TEST(AnimatorFrame, OtherModulesReachARealAnimatorThroughTheInstalledAccess)
{
    AnimatedObject object(false);
    Animator& animator = *object.animator;
    const AnimatorSkeletonAccess* access = GetAnimatorSkeletonAccess();
    ASSERT_NE(nullptr, access);
    ASSERT_NE(nullptr, access->boundAvatarConstant);
    EXPECT_NE(nullptr, GetAnimatorSkeletonPoseFunction());

    EXPECT_TRUE(access->hasTransformHierarchy(animator));
    access->setHasTransformHierarchy(animator, false);
    EXPECT_FALSE(animator.GetHasTransformHierarchy());
    EXPECT_FALSE(access->hasTransformHierarchy(animator));

    // Unbound until asked: the access binds it and hands out the default constant.
    EXPECT_FALSE(animator.IsInitialized());
    const AvatarConstant* constant = access->boundAvatarConstant(animator);
    EXPECT_NE(nullptr, constant);
    EXPECT_TRUE(animator.IsInitialized());
    EXPECT_EQ(animator.GetAvatarConstant(), constant);
    EXPECT_EQ(nullptr, access->avatar(animator));
    EXPECT_EQ(object.root->QueryComponentTransform(), access->avatarRoot(animator));
    EXPECT_EQ(&animator.GetJobFence(), GetAnimatorJobFence(animator));

    // The default constant has no skeleton: no bones map and the skin gets no pose.
    const uint32_t hashes[1] = {123u};
    int16_t mapped[1] = {7};
    EXPECT_FALSE(MapAnimatorBonesToSkeletonIndices(animator, hashes, 1, mapped));
    EXPECT_EQ(7, mapped[0]);
    dynamic_array<xform> pose(kMemTempAlloc);
    EXPECT_FALSE(GetAnimatorSkeletonPoseFunction()(&animator, pose));
    EXPECT_TRUE(pose.empty());

    // The clean-up takes them away again.
    Animator::CleanupClass();
    EXPECT_EQ(nullptr, GetAnimatorSkeletonPoseFunction());
    EXPECT_EQ(nullptr, GetAnimatorJobFence(animator));
    Animator::InitializeClass();
    EXPECT_EQ(&animator.GetJobFence(), GetAnimatorJobFence(animator));
}
// What a HumanoidRig's clips and controller hold beyond the support's defaults.
struct HumanoidRigSetup
{
    float muscleFrom = 0.0f, muscleTo = 0.0f; // the clip's Left Arm Down-Up over its second
    // Further curves of the clip, made from the built avatar's human.
    std::function<std::vector<humanoidrig::MuscleClipCurve>(const Human&)> curves{};
    bool ikOnFeet = true;
    // A second layer, over everything but the body's placement, whose clip holds only Left Arm
    // Down-Up from upperFrom to upperTo.
    bool upperLayer = false;
    float upperFrom = 0.0f, upperTo = 0.0f;
};

// The support's humanoid with an animator on its root and an IK receiver beside it.
struct HumanoidRig
{
    Zelva::GameObject* root = nullptr;
    std::map<std::string, Zelva::GameObject*> bones;
    Avatar* avatar = nullptr;
    AnimationClip* clip = nullptr;
    AnimationClip* upperClip = nullptr;
    AnimatorController* controller = nullptr;
    Animator* animator = nullptr;

    // `muscleFrom`/`muscleTo`: the clip's Left Arm Down-Up over its second.
    explicit HumanoidRig(float muscleFrom = 0.0f, float muscleTo = 0.0f)
        : HumanoidRig(HumanoidRigSetup{muscleFrom, muscleTo})
    {
    }
    explicit HumanoidRig(const HumanoidRigSetup& setup)
    {
        EnsureFrameClasses();
        root = humanoidrig::BuildBody("Root", bones);
        root->Activate();
        avatar = static_cast<Avatar*>(
            Object::AllocateAndAssignInstanceID(Avatar::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        avatar->SetName("humanoid");
        EXPECT_EQ("", humanoidrig::BuildAvatar(*avatar, root));
        const Human& human = *avatar->GetAsset()->m_Human;
        clip = animtest::NewClip(false, "muscles");
        humanoidrig::FillMuscleClip(*clip, human, setup.muscleFrom, setup.muscleTo,
                                    setup.curves ? setup.curves(human)
                                                 : std::vector<humanoidrig::MuscleClipCurve>());
        if (setup.upperLayer)
        {
            upperClip = animtest::NewClip(false, "upper");
            humanoidrig::FillMuscleClip(*upperClip, human, setup.upperFrom, setup.upperTo, {}, false);
        }
        controller = static_cast<AnimatorController*>(Object::AllocateAndAssignInstanceID(
            AnimatorController::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        humanoidrig::FillController(*controller, clip, upperClip, setup.ikOnFeet);
        animator = static_cast<Animator*>(
            Object::AllocateAndAssignInstanceID(Animator::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        root->AddComponentInternal(animator);
        animator->SetAvatar(avatar);
        animator->SetRuntimeAnimatorController(controller);
        root->AddComponentInternal(gotest::NewComponent(gotest::kTestComponentC, "ik"));
    }
    ~HumanoidRig()
    {
        g_Calls = FrameCalls();
        animator->SetAvatar(nullptr);
        gotest::DestroyTree(root);
        controller->MainThreadCleanup();
        Object::DestroySingleObject(controller);
        animtest::DestroyClip(clip);
        if (upperClip != nullptr)
            animtest::DestroyClip(upperClip);
        avatar->MainThreadCleanup();
        Object::DestroySingleObject(avatar);
    }
    Vector3f Position(const std::string& name) const
    {
        return bones.at(name)->QueryComponentTransform()->GetPosition();
    }
};

float Distance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

TEST(AnimatorHumanoid, AMuscleClipMovesTheBoundBonesAndTheSkinPoseFollows)
{
    HumanoidRig rig(-1.0f, 1.0f);
    Animator& animator = *rig.animator;
    ASSERT_TRUE(animator.IsBound());
    ASSERT_TRUE(animator.IsHuman());
    animator.UpdateAnimator(0.0f);
    const Vector3f down = rig.Position("b_LeftHand");
    const Vector3f downElbow = rig.Position("b_LeftLowerArm");
    const Vector3f downShoulder = rig.Position("b_LeftUpperArm");
    const Vector3f rightDown = rig.Position("b_RightHand") - rig.Position("b_RightUpperArm");
    animator.UpdateAnimator(0.9f);
    const Vector3f up = rig.Position("b_LeftHand");
    const Vector3f upElbow = rig.Position("b_LeftLowerArm");
    const Vector3f shoulder = rig.Position("b_LeftUpperArm");
    // The body stands where the clip's root puts it (the rig's shoulder height), the left arm
    // swings in its down-up plane keeping its bone lengths, and the right arm, which has no
    // curve, keeps its shape (the body itself shifts a little with the centre of mass).
    EXPECT_NEAR(1.5f, shoulder.y, 0.05f);
    EXPECT_GT(Distance(up, down), 0.3f);
    EXPECT_GT(std::fabs(up.y - down.y), 0.3f);
    EXPECT_NEAR(0.3f, Distance(downElbow, downShoulder), 1e-3f);
    EXPECT_NEAR(0.3f, Distance(upElbow, shoulder), 1e-3f);
    EXPECT_NEAR(0.25f, Distance(down, downElbow), 1e-3f);
    EXPECT_NEAR(0.25f, Distance(up, upElbow), 1e-3f);
    EXPECT_NEAR(0.0f, Distance(rightDown, rig.Position("b_RightHand") - rig.Position("b_RightUpperArm")),
                1e-4f);
    // The skin reads the solved pose (relative to the animator's root).
    dynamic_array<xform> pose(kMemTempAlloc);
    ASSERT_TRUE(GetAnimatorSkeletonPoseFunction()(&animator, pose));
    const Avatar& avatar = *rig.avatar;
    const int node = FindSkeletonNodeIndex(
        *avatar.GetAsset()->m_AvatarSkeleton,
        CRC32OfString("Armature/b_Hips/b_Spine/b_LeftUpperArm/b_LeftLowerArm/b_LeftHand"));
    ASSERT_GE(node, 0);
    ASSERT_LT(uint32_t(node), pose.size());
    EXPECT_NEAR(up.x, pose[uint32_t(node)].t.x, 1e-3f);
    EXPECT_NEAR(up.y, pose[uint32_t(node)].t.y, 1e-3f);
    EXPECT_NEAR(up.z, pose[uint32_t(node)].t.z, 1e-3f);
}

TEST(AnimatorHumanoid, AHandGoalSetInOnAnimatorIKMovesTheHandToTheGoal)
{
    HumanoidRig rig;
    Animator& animator = *rig.animator;
    ASSERT_TRUE(animator.IsBound());
    const Vector3f goal(-0.55f, 1.2f, 0.2f);
    struct Seen
    {
        Vector3f position;
        float weight = -1.0f;
        float outOfRangeWeight = -1.0f;
    } seen;
    g_Calls = FrameCalls();
    g_Calls.onIK = [&](int)
    {
        animator.SetIKPosition(kLeftHandGoal, goal);
        animator.SetIKPositionWeight(kLeftHandGoal, 1.0f);
        animator.SetIKPositionWeight(4, 1.0f); // no such goal: ignored
        animator.SetIKPosition(-1, Vector3f(9.0f, 9.0f, 9.0f));
        seen.position = animator.GetIKPosition(kLeftHandGoal);
        seen.weight = animator.GetIKPositionWeight(kLeftHandGoal);
        seen.outOfRangeWeight = animator.GetIKPositionWeight(4);
    };
    // Outside the IK step the setters do nothing and the getters give the defaults.
    animator.SetIKPositionWeight(kLeftHandGoal, 1.0f);
    EXPECT_EQ(0.0f, animator.GetIKPositionWeight(kLeftHandGoal));
    animator.UpdateAnimator(0.1f);
    EXPECT_EQ((std::vector<int>{0}), g_Calls.ikLayers);
    EXPECT_EQ(1.0f, seen.weight);
    EXPECT_EQ(0.0f, seen.outOfRangeWeight);
    EXPECT_NEAR(0.0f, Distance(goal, seen.position), 1e-6f);
    EXPECT_NEAR(0.0f, Distance(goal, rig.Position("b_LeftHand")), 1e-3f);
    const Vector3f rightWithGoal = rig.Position("b_RightHand");
    EXPECT_EQ(Quaternionf().w, animator.GetIKRotation(kLeftHandGoal).w) << "outside the IK step: identity";

    // The weights are cleared after each solve: a frame without the goal gives the clip's pose.
    g_Calls.onIK = nullptr;
    animator.UpdateAnimator(0.1f);
    EXPECT_GT(Distance(goal, rig.Position("b_LeftHand")), 0.1f);
    // A goal set between frames, outside OnAnimatorIK, does not reach the next solve.
    animator.SetIKPosition(kLeftHandGoal, goal);
    animator.SetIKPositionWeight(kLeftHandGoal, 1.0f);
    animator.UpdateAnimator(0.1f);
    EXPECT_GT(Distance(goal, rig.Position("b_LeftHand")), 0.1f);
    // The other hand is where the clip puts it either way.
    EXPECT_NEAR(0.0f, Distance(rightWithGoal, rig.Position("b_RightHand")), 1e-4f);
}

TEST(AnimatorHumanoid, OnAnimatorIKSetsRotationsLookAtAndBoneRotationsForTheSolve)
{
    HumanoidRig rig;
    Animator& animator = *rig.animator;
    const Quaternionf turn(0.0f, 0.38268343f, 0.0f, 0.92387953f); // 45 degrees about y
    struct Seen
    {
        Quaternionf handRotation;
        float body = -1.0f, head = -1.0f, eyes = -1.0f, clamp = -1.0f;
        Vector3f lookAt;
    } seen;
    g_Calls = FrameCalls();
    g_Calls.onIK = [&](int)
    {
        animator.SetIKRotation(kRightHandGoal, turn);
        seen.handRotation = animator.GetIKRotation(kRightHandGoal);
        animator.SetLookAtPosition(Vector3f(0.0f, 1.7f, 5.0f));
        animator.SetLookAtWeight(0.25f, 0.5f, 0.75f, 1.0f);
        seen.lookAt = animator.GetLookAtPosition();
        animator.GetLookAtWeight(seen.body, seen.head, seen.eyes, seen.clamp);
        animator.SetBoneLocalRotation(kHead, turn);
        animator.SetBoneLocalRotation(kJaw, turn); // not in this avatar: ignored
    };
    animator.UpdateAnimator(0.1f);
    // A rotation set for a goal reads back as set (the goal frame's offset in and out).
    EXPECT_NEAR(turn.y, seen.handRotation.y, 1e-5f);
    EXPECT_NEAR(turn.w, seen.handRotation.w, 1e-5f);
    EXPECT_EQ(1.7f, seen.lookAt.y);
    EXPECT_EQ(0.25f, seen.body);
    EXPECT_EQ(0.5f, seen.head);
    EXPECT_EQ(0.75f, seen.eyes);
    EXPECT_EQ(1.0f, seen.clamp);
    // The head's local rotation is the one set in the IK step, written to its transform.
    const Quaternionf head = rig.bones.at("b_Head")->QueryComponentTransform()->GetLocalRotation();
    EXPECT_NEAR(1.0f, std::fabs(head.x * turn.x + head.y * turn.y + head.z * turn.z + head.w * turn.w),
                1e-4f);
    EXPECT_NEAR(turn.y, animator.GetBoneLocalRotation(kHead).y, 1e-5f);
}

TEST(AnimatorHumanoid, WithoutATransformHierarchyTheSkinGetsTheSolvedHumanPose)
{
    HumanoidRig withTransforms(-1.0f, 1.0f);
    HumanoidRig withoutTransforms(-1.0f, 1.0f);
    for (HumanoidRig* rig : {&withTransforms, &withoutTransforms})
        rig->root->QueryComponentTransform()->SetPosition(Vector3f(3.0f, 0.0f, -2.0f));
    const AnimatorSkeletonAccess* access = GetAnimatorSkeletonAccess();
    ASSERT_NE(nullptr, access);
    access->setHasTransformHierarchy(*withoutTransforms.animator, false);
    const Vector3f handBefore = withoutTransforms.Position("b_LeftHand");
    for (HumanoidRig* rig : {&withTransforms, &withoutTransforms})
    {
        rig->animator->Rebind();
        rig->animator->UpdateAnimator(0.1f);
        rig->animator->UpdateAnimator(0.5f);
    }
    dynamic_array<xform> pose(kMemTempAlloc);
    ASSERT_TRUE(GetAnimatorSkeletonPoseFunction()(withoutTransforms.animator, pose));
    const int node = FindSkeletonNodeIndex(
        *withoutTransforms.avatar->GetAsset()->m_AvatarSkeleton,
        CRC32OfString("Armature/b_Hips/b_Spine/b_LeftUpperArm/b_LeftLowerArm/b_LeftHand"));
    ASSERT_GE(node, 0);
    ASSERT_LT(uint32_t(node), pose.size());
    // The skin pose of the rig without transforms is where the other rig's hand transform went.
    const Vector3f hand = withTransforms.Position("b_LeftHand");
    EXPECT_GT(Distance(hand, handBefore), 0.1f);
    EXPECT_NEAR(hand.x, pose[uint32_t(node)].t.x, 1e-3f);
    EXPECT_NEAR(hand.y, pose[uint32_t(node)].t.y, 1e-3f);
    EXPECT_NEAR(hand.z, pose[uint32_t(node)].t.z, 1e-3f);
}

TEST(AnimatorHumanoid, AChangedGraphTopologyPutsTheBonesBackToTheirBoundPose)
{
    HumanoidRig rig(-1.0f, 1.0f);
    Animator& animator = *rig.animator;
    Transform& elbow = *rig.bones.at("b_LeftLowerArm")->QueryComponentTransform();
    const Quaternionf bound = elbow.GetLocalRotation();
    animator.UpdateAnimator(0.3f);
    const Quaternionf animated = elbow.GetLocalRotation();
    ASSERT_LT(
        std::fabs(animated.x * bound.x + animated.y * bound.y + animated.z * bound.z + animated.w * bound.w),
        0.999f);
    auto* rootNode = dynamic_cast<AnimationPlayable*>(animator.GetRootPlayable());
    ASSERT_NE(nullptr, rootNode);
    rootNode->m_TopologyChanged = true;
    animator.OnGraphTopologyChanged(nullptr, animator.GetRootPlayable(), 0);
    const Quaternionf restored = elbow.GetLocalRotation();
    EXPECT_NEAR(
        1.0f,
        std::fabs(restored.x * bound.x + restored.y * bound.y + restored.z * bound.z + restored.w * bound.w),
        1e-5f);
    EXPECT_TRUE(animator.IsBound());
}

TEST(AnimatorHumanoid, TargetMatchingBringsTheRootToTheMatchPositionByTheEndTime)
{
    HumanoidRig rig;
    Animator& animator = *rig.animator;
    ASSERT_TRUE(animator.IsBound());
    animator.SetApplyRootMotion(true);
    Transform& root = *rig.root->QueryComponentTransform();
    animator.UpdateAnimator(0.1f);
    const Vector3f match(1.0f, 0.0f, 2.0f);
    animator.MatchTarget(match, Quaternionf(), 0, Vector3f(1.0f, 1.0f, 1.0f), 0.0f, 0.2f, 0.6f);
    ASSERT_TRUE(animator.IsMatchingTarget());
    // A second match while one runs is refused.
    animator.MatchTarget(Vector3f(5.0f, 0.0f, 0.0f), Quaternionf(), 0, Vector3f(1.0f, 1.0f, 1.0f), 0.0f, 0.2f,
                         0.9f);
    EXPECT_EQ(0.6f, animator.GetMatchTargetState().m_StopTime);
    animator.UpdateAnimator(0.05f); // 0.15: before the start
    EXPECT_NEAR(0.0f, Distance(Vector3f(), root.GetPosition()), 1e-5f);
    float previous = Distance(match, root.GetPosition());
    for (int frame = 0; frame < 7; ++frame) // to 0.5
    {
        animator.UpdateAnimator(0.05f);
        const float left = Distance(match, root.GetPosition());
        EXPECT_LT(left, previous) << "frame " << frame;
        previous = left;
    }
    EXPECT_GT(previous, 0.01f) << "not there before the end time";
    EXPECT_TRUE(animator.IsMatchingTarget());
    // The weight is the frame's share of the time left, so the frame that leaves one frame's
    // time (0.55) lands on the target and ends the match.
    animator.UpdateAnimator(0.05f);
    EXPECT_NEAR(0.0f, Distance(match, root.GetPosition()), 1e-3f);
    EXPECT_FALSE(animator.IsMatchingTarget());
    // Ended: the root stays.
    animator.UpdateAnimator(0.05f);
    EXPECT_NEAR(0.0f, Distance(match, root.GetPosition()), 1e-3f);
}

TEST(AnimatorHumanoid, MatchTargetRefusalsAndInterruptions)
{
    HumanoidRig rig;
    Animator& animator = *rig.animator;
    animator.UpdateAnimator(0.3f);
    const Vector3f w(1.0f, 1.0f, 1.0f);
    animator.MatchTarget(Vector3f(), Quaternionf(), 6, w, 0.0f, 0.5f, 0.9f);
    EXPECT_FALSE(animator.IsMatchingTarget()) << "target index above 5";
    // Start before the current time, target after it: the match starts now.
    animator.MatchTarget(Vector3f(), Quaternionf(0.0f, 0.0f, 0.0f, 0.0f), 2, w, 1.0f, 0.1f, 0.9f);
    ASSERT_TRUE(animator.IsMatchingTarget());
    EXPECT_NEAR(0.3f, animator.GetMatchTargetState().m_StartTime, 1e-5f);
    EXPECT_EQ(1.0f, animator.GetMatchTargetState().m_Rotation.w) << "a zero rotation becomes the identity";
    // Completing finishes it in the next frame.
    animator.InterruptMatchTarget(true);
    EXPECT_TRUE(animator.IsMatchingTarget());
    animator.UpdateAnimator(0.05f);
    EXPECT_FALSE(animator.IsMatchingTarget());
    // Both before the current time on a looping state: the next loop; interrupting ends it now.
    animator.MatchTarget(Vector3f(), Quaternionf(), 0, w, 0.0f, 0.1f, 0.2f);
    ASSERT_TRUE(animator.IsMatchingTarget());
    EXPECT_NEAR(1.1f, animator.GetMatchTargetState().m_StartTime, 1e-5f);
    EXPECT_NEAR(1.2f, animator.GetMatchTargetState().m_StopTime, 1e-5f);
    animator.InterruptMatchTarget(false);
    EXPECT_FALSE(animator.IsMatchingTarget());
    EXPECT_EQ(-1, animator.GetMatchTargetState().m_StateHash);
    animator.UpdateAnimator(0.05f);
    EXPECT_FALSE(animator.IsMatchingTarget());
}

// Layer 0's state at normalized time 2.7: the window follows the loop, and a non-looping state
// refuses a window it has already passed.
TEST(AnimatorHumanoid, MatchTargetWindowsAtNormalizedTimeTwoPointSeven)
{
    struct Case
    {
        const char* name;
        bool loop;
        float start, target;
        bool accepted;
        float from, to; // the stored start and stop times
    };
    const Case cases[] = {
        {"looping, target still ahead: starts now", true, 0.5f, 0.9f, true, 2.7f, 2.9f},
        {"looping, both passed: the next loop", true, 0.5f, 0.6f, true, 3.5f, 3.6f},
        {"non-looping, both passed: refused", false, 0.5f, 0.6f, false, -1.0f, 0.0f},
        {"non-looping, start after the target: refused", false, 0.8f, 0.6f, false, -1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HumanoidRig rig;
        Animator& animator = *rig.animator;
        ControllerConstant* constant = rig.controller->GetAsset();
        ASSERT_NE(nullptr, constant);
        BlobRecordAt(BlobRecordAt(constant->m_StateMachineArray, 0).m_StateConstantArray, 0).m_Loop = c.loop;
        for (int frame = 0; frame < 9; ++frame)
            animator.UpdateAnimator(0.3f);
        const StateMachineMemory* memory = animator.GetControllerPlayable()->GetLayerStateMachineMemory(0);
        ASSERT_NE(nullptr, memory);
        ASSERT_NEAR(2.7f, memory->m_CurrentStatePreviousTime, 1e-4f);
        AnimatorStateInfo info;
        ASSERT_TRUE(animator.GetControllerPlayable()->GetCurrentAnimatorStateInfo(0, info));
        ASSERT_EQ(c.loop ? 1 : 0, info.m_Loop);

        animator.MatchTarget(Vector3f(), Quaternionf(), 0, Vector3f(1.0f, 1.0f, 1.0f), 0.0f, c.start,
                             c.target);
        EXPECT_EQ(c.accepted, animator.IsMatchingTarget());
        if (c.accepted)
        {
            EXPECT_NEAR(c.from, animator.GetMatchTargetState().m_StartTime, 1e-4f);
            EXPECT_NEAR(c.to, animator.GetMatchTargetState().m_StopTime, 1e-4f);
        }
        else
            EXPECT_EQ(-1.0f, animator.GetMatchTargetState().m_StartTime);
    }
}

// The script's look-at call over the started runtime: the overall weight scales body, head and
// eyes, and the clamp weight is stored as given.
class AnimatorLookAtScriptTest : public monotest::ScriptingFixture
{
};

TEST_F(AnimatorLookAtScriptTest, SetLookAtWeightInternalScalesBodyHeadAndEyesByTheWeight)
{
    const void* function = nullptr;
    const BindingTable& table = GetAnimatorBindingTable();
    for (int i = 0; table.names[i] != nullptr; ++i)
        if (std::string(table.names[i]) == "ZelvaEngine.Animator::SetLookAtWeightInternal")
            function = table.functions[i];
    ASSERT_NE(nullptr, function);
    using SetLookAtWeightInternal = void (*)(MonoObject*, float, float, float, float, float);
    const auto setLookAtWeight = reinterpret_cast<SetLookAtWeightInternal>(const_cast<void*>(function));

    HumanoidRig rig;
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(rig.animator);
    ASSERT_NE(nullptr, wrapper);
    float body = -1.0f, head = -1.0f, eyes = -1.0f, clamp = -1.0f;
    g_Calls = FrameCalls();
    g_Calls.onIK = [&](int)
    {
        setLookAtWeight(wrapper, 0.5f, 1.0f, 1.0f, 0.0f, 0.5f);
        rig.animator->GetLookAtWeight(body, head, eyes, clamp);
    };
    rig.animator->UpdateAnimator(0.1f);
    EXPECT_EQ((std::vector<int>{0}), g_Calls.ikLayers);
    EXPECT_EQ(0.5f, body);
    EXPECT_EQ(0.5f, head);
    EXPECT_EQ(0.0f, eyes);
    EXPECT_EQ(0.5f, clamp);
}

// Culling mode 2 leaves an animator without renderers where it is; mode 0 animates it in the
// same frames. Both go through the frame's own passes.
TEST(AnimatorHumanoid, CullingCompletelyWithoutRenderersKeepsThePose)
{
    struct Case
    {
        int32_t cullingMode;
        bool moves;
    };
    for (const Case& c : {Case{Animator::kCullCompletely, false}, Case{Animator::kCullAlwaysAnimate, true}})
    {
        SCOPED_TRACE(c.cullingMode);
        HumanoidRig rig(-1.0f, 1.0f);
        Animator& animator = *rig.animator;
        animator.SetCullingMode(c.cullingMode);
        animator.Stop();
        animator.Play(animator.GetControllerPlayable(), nullptr);
        ASSERT_NE(nullptr, animator.GetPlayerData());
        Transform& elbow = *rig.bones.at("b_LeftLowerArm")->QueryComponentTransform();
        const Quaternionf before = elbow.GetLocalRotation();
        DirectorManager& manager = GetDirectorManager();
        for (int frame = 0; frame < 5; ++frame)
        {
            manager.AdvanceFrameTime();
            manager.RunPhase(3);
            manager.RunPhase(4);
        }
        const Quaternionf after = elbow.GetLocalRotation();
        const float dot =
            std::fabs(after.x * before.x + after.y * before.y + after.z * before.z + after.w * before.w);
        if (c.moves)
            EXPECT_LT(dot, 0.9999f);
        else
            EXPECT_NEAR(1.0f, dot, 1e-6f);
        EXPECT_EQ(c.cullingMode == Animator::kCullAlwaysAnimate, animator.IsVisible());
        animator.Stop();
    }
}

// The feet of the rig rest at (±0.1, 0.08, 0); the body stays at its rest place throughout.
const Vector3f kLeftAnkleRest(-0.1f, 0.08f, 0.0f);
const Vector3f kRightAnkleRest(0.1f, 0.08f, 0.0f);

// Foot goal curves (the sole, with world rotation identity) that hold the right foot at rest
// and move the left sole from `from` to `to` over the clip's second.
std::function<std::vector<humanoidrig::MuscleClipCurve>(const Human&)> FootGoals(const Vector3f& from,
                                                                                 const Vector3f& to)
{
    return [from, to](const Human& human)
    {
        const Vector3f sole(FootBottomHeight(human, false), 0.0f, 0.0f);
        std::vector<humanoidrig::MuscleClipCurve> curves =
            humanoidrig::GoalCurves(human, kLeftFootGoal, from, to);
        const auto right =
            humanoidrig::GoalCurves(human, kRightFootGoal, kRightAnkleRest + sole, kRightAnkleRest + sole);
        curves.insert(curves.end(), right.begin(), right.end());
        return curves;
    };
}

// The rotation of a bone's axes frame (the frame a rotation goal is given in) from its world
// rotation, the animator standing at the origin.
float4 AxesRotation(const HumanoidRig& rig, int bone, const std::string& name)
{
    const Quaternionf q = rig.bones.at(name)->QueryComponentTransform()->GetRotation();
    return BoneAxesRotation(*rig.avatar->GetAsset()->m_Human, bone, float4(q.x, q.y, q.z, q.w));
}

// A state's foot IK turns both foot goals on with full weight in the evaluate pass, so the
// first solve brings the ankles onto them: the clip's sole goals moved to the ankles by the
// foot's length along the goals' -x (here the world's). Without it the legs stay as the
// muscles put them. Either way the weights are back at 0 when OnAnimatorIK runs: a script sets
// its own goals every frame.
TEST(AnimatorHumanoid, FootIKOfTheStateBringsTheAnklesOntoTheClipsFootGoals)
{
    // The left sole forward and up, bending the knee; the right at its rest place.
    const Vector3f leftSole(-0.02f, 0.2f, 0.15f);
    for (bool ikOnFeet : {true, false})
    {
        SCOPED_TRACE(ikOnFeet ? "foot IK" : "no foot IK");
        HumanoidRigSetup setup;
        setup.curves = FootGoals(leftSole, leftSole);
        setup.ikOnFeet = ikOnFeet;
        HumanoidRig rig(setup);
        Animator& animator = *rig.animator;
        ASSERT_TRUE(animator.IsBound());
        const float length = FootBottomHeight(*rig.avatar->GetAsset()->m_Human, true);
        struct Seen
        {
            Vector3f left, right;
            float weightT = -1.0f, weightR = -1.0f;
        } seen;
        g_Calls = FrameCalls();
        g_Calls.onIK = [&](int)
        {
            seen.left = animator.GetIKPosition(kLeftFootGoal);
            seen.right = animator.GetIKPosition(kRightFootGoal);
            seen.weightT = animator.GetIKPositionWeight(kLeftFootGoal);
            seen.weightR = animator.GetIKRotationWeight(kRightFootGoal);
        };
        animator.UpdateAnimator(0.1f);
        animator.UpdateAnimator(0.1f);
        // The goals as the script sees them: the clip's soles moved to the ankles.
        EXPECT_NEAR(0.0f, Distance(leftSole - Vector3f(length, 0.0f, 0.0f), seen.left), 1e-3f);
        EXPECT_NEAR(0.0f, Distance(kRightAnkleRest, seen.right), 1e-3f);
        const Vector3f leftAnkle = rig.Position("b_LeftFoot");
        const Vector3f rightAnkle = rig.Position("b_RightFoot");
        EXPECT_EQ(0.0f, seen.weightT);
        EXPECT_EQ(0.0f, seen.weightR);
        if (ikOnFeet)
        {
            EXPECT_NEAR(0.0f, Distance(seen.left, leftAnkle), 1e-3f);
            EXPECT_NEAR(0.0f, Distance(seen.right, rightAnkle), 1e-3f);
            // The rotation goals turn the feet's axes frames onto the goals' (identity).
            EXPECT_NEAR(1.0f, std::fabs(AxesRotation(rig, kLeftFoot, "b_LeftFoot").w), 1e-4f);
            EXPECT_NEAR(1.0f, std::fabs(AxesRotation(rig, kRightFoot, "b_RightFoot").w), 1e-4f);
        }
        else
        {
            EXPECT_GT(Distance(seen.left, leftAnkle), 0.1f);
            EXPECT_GT(Distance(seen.right, rightAnkle), 0.01f);
        }
    }
}

// Stabilised feet move no faster than the clip's own foot speed plus the body's: a foot whose
// goal creeps (at most 0.1 per second) is held where it was planted, frame after frame, while
// without stabilising it follows its goal. A foot the clip moves faster than that follows its
// goal either way.
TEST(AnimatorHumanoid, StabilisedFeetHoldACreepingFootWhereItWasPlanted)
{
    struct Case
    {
        const char* name;
        float speed; // of the left sole along z, per second
        bool stabilise;
        bool held;
    };
    const Case cases[] = {
        {"a creeping foot, stabilised", 0.05f, true, true},
        {"a creeping foot, not stabilised", 0.05f, false, false},
        {"a stepping foot, stabilised", 0.5f, true, false},
    };
    const Vector3f sole = kLeftAnkleRest + Vector3f(0.08f, 0.05f, 0.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HumanoidRigSetup setup;
        setup.curves = FootGoals(sole, sole + Vector3f(0.0f, 0.0f, c.speed));
        HumanoidRig rig(setup);
        Animator& animator = *rig.animator;
        ASSERT_TRUE(animator.IsBound());
        animator.SetStabilizeFeet(c.stabilise);
        EXPECT_EQ(c.stabilise, animator.GetStabilizeFeet());
        Vector3f goal;
        g_Calls = FrameCalls();
        g_Calls.onIK = [&](int) { goal = animator.GetIKPosition(kLeftFootGoal); };
        animator.UpdateAnimator(0.1f); // the first evaluation plants the feet
        const Vector3f planted = rig.Position("b_LeftFoot");
        const Vector3f right = rig.Position("b_RightFoot");
        for (int frame = 0; frame < 4; ++frame)
        {
            SCOPED_TRACE(frame);
            animator.UpdateAnimator(0.1f);
            const Vector3f foot = rig.Position("b_LeftFoot");
            // The solve takes the foot to its goal, held back or not.
            EXPECT_NEAR(0.0f, Distance(goal, foot), 1e-3f);
            if (c.held)
                EXPECT_NEAR(0.0f, Distance(planted, foot), 1e-4f);
            else
                EXPECT_NEAR(planted.z + c.speed * 0.1f * float(frame + 1), foot.z, 2e-3f);
            EXPECT_NEAR(0.0f, Distance(right, rig.Position("b_RightFoot")), 1e-4f);
        }
    }
}

// The feet pivot: with only the left foot moving its weight goes all to the planted right foot,
// and the pivot position is that foot's sole goal in the world; with both feet still it is 0.5,
// the middle of the soles.
TEST(AnimatorHumanoid, TheFeetPivotSitsOnThePlantedFoot)
{
    for (bool leftMoves : {true, false})
    {
        SCOPED_TRACE(leftMoves ? "left foot moving" : "feet still");
        const Vector3f sole = kLeftAnkleRest + Vector3f(0.08f, 0.0f, 0.0f);
        HumanoidRigSetup setup;
        setup.curves = FootGoals(sole, sole + Vector3f(0.0f, 0.0f, leftMoves ? 0.5f : 0.0f));
        HumanoidRig rig(setup);
        Animator& animator = *rig.animator;
        const Human& human = *rig.avatar->GetAsset()->m_Human;
        const Vector3f rightSole = kRightAnkleRest + Vector3f(FootBottomHeight(human, false), 0.0f, 0.0f);
        animator.UpdateAnimator(0.1f);
        animator.UpdateAnimator(0.1f);
        const Vector3f leftSole = sole + Vector3f(0.0f, 0.0f, leftMoves ? 0.5f * 0.2f : 0.0f);
        const float weight = leftMoves ? 1.0f : 0.5f;
        EXPECT_NEAR(weight, animator.GetPivotWeight(), 1e-4f);
        const Vector3f expected = leftSole + (rightSole - leftSole) * weight;
        EXPECT_NEAR(0.0f, Distance(expected, animator.GetPivotPosition()), 1e-3f);
    }
}

// Which pose places the body. The base layer holds the left arm down and the upper layer,
// which leaves out the root, raises it. When the layers affect the centre of mass the body is
// placed from the whole pose, as if one layer had raised the arm; when they do not, from the
// base layer's pose alone, as if the arm were down, while the arm is raised either way.
TEST(AnimatorHumanoid, LayersAffectingTheMassCentreChooseThePoseThatPlacesTheBody)
{
    auto hips = [](float armFrom, bool upperLayer, bool layersAffectMassCenter)
    {
        HumanoidRigSetup setup;
        setup.muscleFrom = setup.muscleTo = armFrom;
        setup.ikOnFeet = false;
        setup.upperLayer = upperLayer;
        setup.upperFrom = setup.upperTo = 1.0f;
        HumanoidRig rig(setup);
        rig.animator->SetLayersAffectMassCenter(layersAffectMassCenter);
        EXPECT_EQ(layersAffectMassCenter, rig.animator->GetLayersAffectMassCenter());
        rig.animator->UpdateAnimator(0.1f);
        rig.animator->UpdateAnimator(0.1f);
        return std::make_pair(rig.Position("b_Hips"), rig.Position("b_LeftHand") - rig.Position("b_Hips"));
    };
    const auto armDown = hips(-1.0f, false, false);
    const auto armUp = hips(1.0f, false, false);
    // Raising the arm moves the centre of mass, so a body placed from it shifts.
    ASSERT_GT(Distance(armDown.first, armUp.first), 2e-3f);
    ASSERT_GT(Distance(armDown.second, armUp.second), 0.3f);

    struct Case
    {
        const char* name;
        bool layersAffectMassCenter;
        Vector3f expectedHips;
    };
    const Case cases[] = {
        {"the layers affect the mass centre", true, armUp.first},
        {"the base layer alone places the body", false, armDown.first},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto layered = hips(-1.0f, true, c.layersAffectMassCenter);
        EXPECT_NEAR(0.0f, Distance(c.expectedHips, layered.first), 1e-4f);
        EXPECT_NEAR(0.0f, Distance(armUp.second, layered.second), 1e-4f) << "the arm is raised";
    }
}

} // namespace

// A generic rig whose avatar names a root-motion bone (the hips) walks the way its clip's
// motion goes: one unit forward along z a second, applied to the object as root motion.
TEST(AnimatorFrame, AGenericRigWithARootMotionBoneWalksForward)
{
    EnsureFrameClasses();
    Zelva::GameObject* root = gotest::NewSceneObject("Walker");
    Zelva::GameObject* armature = gotest::NewSceneObject("Armature", root);
    Zelva::GameObject* hips = gotest::NewSceneObject("b_Hips", armature);
    hips->QueryComponentTransform()->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
    Zelva::GameObject* spine = gotest::NewSceneObject("b_Spine", hips);
    spine->QueryComponentTransform()->SetLocalPosition(Vector3f(0.0f, 0.5f, 0.0f));
    root->Activate();
    auto* avatar = static_cast<Avatar*>(
        Object::AllocateAndAssignInstanceID(Avatar::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    HumanDescription description;
    description.m_RootMotionTransformName = "b_Hips";
    std::string error = "not set";
    AvatarBuilder::BuildAvatar(error, *avatar, root, description, AvatarBuilder::kGenericAvatar, false, false);
    ASSERT_EQ("", error);
    ASSERT_NE(-1, avatar->GetAsset()->m_RootMotionBoneIndex);

    // The clip's motion curves: position (x, y, z) then rotation (x, y, z, w), z from 0 to 1.
    AnimationClip* clip = animtest::NewClip(false, "Walk");
    clip->SetSampleRate(1.0f);
    ClipMuscleConstant* muscle = clip->EnsureMuscleClip(4096);
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = 1.0f;
    ChainedBlockAllocator& clipAllocator = clip->GetClipAllocator();
    Clip* curves = NewBlobRecord<Clip>(clipAllocator);
    muscle->m_Clip.Set(curves);
    DenseClip& dense = curves->m_DenseClip;
    dense.m_FrameCount = 2;
    dense.m_CurveCount = 7;
    dense.m_SampleRate = 1.0f;
    const float frames[2][7] = {{0, 0, 0, 0, 0, 0, 1}, {0, 0, 1, 0, 0, 0, 1}};
    AllocateBlobArray(dense.m_SampleArraySize, dense.m_SampleArray, 14, clipAllocator);
    AllocateBlobArray(muscle->m_ValueArrayDeltaSize, muscle->m_ValueArrayDelta, 7, clipAllocator);
    for (uint32_t c = 0; c < 7; ++c)
    {
        dense.m_SampleArray.Get()[c] = frames[0][c];
        dense.m_SampleArray.Get()[7 + c] = frames[1][c];
        muscle->m_ValueArrayDelta.Get()[c] = ValueDelta{frames[0][c], frames[1][c]};
        muscle->m_IndexArray[kMotionCurveGroup + c] = int32_t(c);
    }

    auto* controller = static_cast<AnimatorController*>(
        Object::AllocateAndAssignInstanceID(AnimatorController::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    {
        TreeBuilder tree(1, &controller->GetConstantAllocator());
        tree.State(0).m_TransitionConstantCount = 0;
        tree.State(0).m_Speed = 1.0f;
        tree.Node(0).m_Duration = 1.0f;
        controller->SetController(tree.constant, 0);
    }
    controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
    auto* animator = static_cast<Animator*>(
        Object::AllocateAndAssignInstanceID(Animator::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    root->AddComponentInternal(animator);
    animator->SetAvatar(avatar);
    animator->SetRuntimeAnimatorController(controller);
    animator->SetApplyRootMotion(true);
    ASSERT_TRUE(animator->IsBound());
    animator->UpdateAnimator(0.0f);
    for (int frame = 0; frame < 5; ++frame)
        animator->UpdateAnimator(0.1f);
    const Vector3f p = root->QueryComponentTransform()->GetPosition();
    EXPECT_NEAR(0.5f, p.z, 0.02f) << "forward, not backward";
    EXPECT_NEAR(0.0f, p.x, 1e-4f);
    EXPECT_GT(animator->GetVelocity().z, 0.0f);

    animator->SetRuntimeAnimatorController(nullptr);
    gotest::DestroyTree(root);
    controller->MainThreadCleanup();
    Object::DestroySingleObject(controller);
    avatar->MainThreadCleanup();
    Object::DestroySingleObject(avatar);
    animtest::DestroyClip(clip);
}
