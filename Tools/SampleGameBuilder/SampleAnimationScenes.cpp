// The animation scenes: legacy clips and animations, animator controllers, the avatar, humanoid
// and optimised characters, and the scripts' animation and animator API scenes.
#include "Tools/SampleGameBuilder/SampleGameWriting.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Tests/HumanoidAnimatorSupport.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/SceneLoading/ResourceManager.h"

#include <cstring>
#include <map>
#include <vector>

const int kSampleAnimationObjectCount = 2;

namespace samplebuilder
{
// The avatar scene (see SampleGameOptions::avatarScene): "Rig" > "Body" > "Pelvis", the
// script "SampleAvatarBuilder" on "Rig".
void AddSampleAvatarScene(FileBuilder& file, MonoManager& scripting)
{
    Transform* parent = nullptr;
    for (const char* name : {"Rig", "Body", "Pelvis"})
    {
        auto* go = Make<Zelva::GameObject>();
        go->SetName(name);
        Transform* transform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        transform->Reset();
        go->AddComponentInternal(transform);
        if (parent != nullptr)
        {
            transform->SetParent(parent, Transform::kKeepLocalValues);
            transform->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
        }
        else
            go->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleAvatarBuilder"));
        go->SetActiveBitInternal(true);
        file.Add(go);
        for (int c = 0; c < go->GetComponentCount(); ++c)
            file.Add(go->GetComponentPtrAtIndex(c));
        parent = transform;
    }
}
namespace
{
// A non-legacy clip of `length` seconds for an animator; with `toX` its dense curves take the
// root's local position from x 0 to x toX over the length (two frames, linear between them).
AnimationClip* MakeSampleAnimatorClip(const char* name, float length, bool loop, const float* toX);

// A non-legacy clip of `length` seconds whose dense curves take the animator's own local
// position from (samples 0-2) to (samples 3-5), linear between the two frames.
AnimationClip* MakeAnimatorPositionClip(const char* name, float length, bool loop, const float (&samples)[6])
{
    AnimationClip* clip = MakeSampleAnimatorClip(name, length, loop, nullptr);
    ClipMuscleConstant* muscle = clip->EnsureMuscleClip(4096);
    ChainedBlockAllocator& allocator = clip->GetClipAllocator();
    DenseClip& dense = muscle->m_Clip.Get()->m_DenseClip;
    dense.m_FrameCount = 2;
    dense.m_CurveCount = 3;
    dense.m_SampleRate = 1.0f / length;
    dense.m_BeginTime = 0.0f;
    AllocateBlobArray(dense.m_SampleArraySize, dense.m_SampleArray, 6, allocator);
    for (int i = 0; i < 6; ++i)
        dense.m_SampleArray.Get()[i] = samples[i];
    GenericBinding position;
    position.path = 0;
    position.attribute = 1;
    position.classID = static_cast<uint16_t>(Transform::GetClassIDStatic());
    clip->GetBindingConstant().genericBindings.push_back(position);
    return clip;
}

AnimationClip* MakeSampleAnimatorClip(const char* name, float length, bool loop, const float* toX)
{
    AnimationClip* clip = Make<AnimationClip>();
    clip->SetName(name);
    clip->SetLegacy(false);
    clip->SetSampleRate(1.0f / length);
    ClipMuscleConstant* muscle = clip->EnsureMuscleClip(4096);
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = length;
    muscle->m_LoopTime = loop;
    ChainedBlockAllocator& allocator = clip->GetClipAllocator();
    Clip* curves = NewBlobRecord<Clip>(allocator);
    muscle->m_Clip.Set(curves);
    if (toX == nullptr)
        return clip;
    DenseClip& dense = curves->m_DenseClip;
    dense.m_FrameCount = 2;
    dense.m_CurveCount = 3;
    dense.m_SampleRate = 1.0f / length;
    dense.m_BeginTime = 0.0f;
    AllocateBlobArray(dense.m_SampleArraySize, dense.m_SampleArray, 6, allocator);
    const float samples[6] = {0.0f, 0.0f, 0.0f, *toX, 0.0f, 0.0f};
    for (int i = 0; i < 6; ++i)
        dense.m_SampleArray.Get()[i] = samples[i];
    GenericBinding position;
    position.path = 0; // the animator's own transform
    position.attribute = 1;
    position.classID = static_cast<uint16_t>(Transform::GetClassIDStatic());
    clip->GetBindingConstant().genericBindings.push_back(position);
    return clip;
}
} // namespace

// The animator scene (see SampleGameOptions::animatorScene).
void AddSampleAnimatorScene(FileBuilder& file, MonoManager& scripting)
{
    const float moveTo = 2.0f;
    AnimationClip* idle = MakeSampleAnimatorClip("Sample Idle", 1.0f, false, nullptr);
    AnimationClip* move = MakeSampleAnimatorClip("Sample Move", 1.0f, true, &moveTo);
    file.Add(idle);
    file.Add(move);

    AnimatorController* controller = Make<AnimatorController>();
    controller->SetName("Sample Controller");
    ChainedBlockAllocator& allocator = controller->GetConstantAllocator();
    auto record = [&](auto& array, uint32_t index) -> auto&
    {
        return *NewBlobRecordIn(allocator, array, index);
    };
    ControllerConstant* constant = NewBlobRecord<ControllerConstant>(allocator);
    AllocateBlobArray(constant->m_LayerCount, constant->m_LayerArray, 1, allocator);
    LayerConstant& layer = record(constant->m_LayerArray, 0);
    layer.m_Binding = CRC32OfString("Base Layer");
    layer.m_DefaultWeight = 1.0f;
    AllocateBlobArray(constant->m_StateMachineCount, constant->m_StateMachineArray, 1, allocator);
    StateMachineConstant& machine = record(constant->m_StateMachineArray, 0);
    machine.m_MotionSetCount = 1;
    machine.m_DefaultState = 0;
    const char* const names[2] = {"Idle", "Move"};
    AllocateBlobArray(machine.m_StateConstantCount, machine.m_StateConstantArray, 2, allocator);
    for (uint32_t s = 0; s < 2; ++s)
    {
        StateConstant& state = record(machine.m_StateConstantArray, s);
        const std::string path = std::string("Base Layer.") + names[s];
        state.m_NameID = CRC32OfString(names[s]);
        state.m_PathID = CRC32OfString(path.c_str());
        state.m_FullPathID = state.m_PathID;
        state.m_Loop = s == 1;
        state.m_Speed = 1.0f;
        controller->GetTOS()[state.m_NameID] = names[s];
        controller->GetTOS()[state.m_FullPathID] = path;
        AllocateBlobArray(state.m_BlendTreeConstantIndexCount, state.m_BlendTreeConstantIndexArray, 1, allocator);
        state.m_BlendTreeConstantIndexArray.Get()[0] = 0;
        AllocateBlobArray(state.m_BlendTreeConstantCount, state.m_BlendTreeConstantArray, 1, allocator);
        BlendTreeConstant& tree = record(state.m_BlendTreeConstantArray, 0);
        AllocateBlobArray(tree.m_NodeCount, tree.m_NodeArray, 1, allocator);
        BlendTreeNodeConstant& node = record(tree.m_NodeArray, 0);
        node.m_ClipID = s;
        node.m_Duration = 1.0f;
        if (s == 0)
        {
            // Idle -> Move when Speed > 0.5, at once.
            AllocateBlobArray(state.m_TransitionConstantCount, state.m_TransitionConstantArray, 1, allocator);
            TransitionConstant& transition = record(state.m_TransitionConstantArray, 0);
            transition.m_DestinationState = 1;
            transition.m_HasExitTime = false;
            transition.m_TransitionDuration = 0.0f;
            transition.m_InterruptionSource = kInterruptionSourceNone;
            AllocateBlobArray(transition.m_ConditionConstantCount, transition.m_ConditionConstantArray, 1, allocator);
            ConditionConstant& condition = record(transition.m_ConditionConstantArray, 0);
            condition.m_ConditionMode = kConditionModeGreater;
            condition.m_EventID = CRC32OfString("Speed");
            condition.m_EventThreshold = 0.5f;
        }
    }
    AllocateBlobArray(machine.m_SelectorStateConstantCount, machine.m_SelectorStateConstantArray, 1, allocator);
    SelectorStateConstant& entry = record(machine.m_SelectorStateConstantArray, 0);
    entry.m_IsEntry = true;
    AllocateBlobArray(entry.m_TransitionConstantCount, entry.m_TransitionConstantArray, 1, allocator);
    record(entry.m_TransitionConstantArray, 0).m_Destination = 0;

    ValueArrayConstant* values = NewBlobRecord<ValueArrayConstant>(allocator);
    AllocateBlobArray(values->m_ValueArraySize, values->m_ValueArray, 1, allocator);
    values->m_ValueArray.Get()[0] = ValueConstant{CRC32OfString("Speed"), 0, kParameterFloat, 0};
    constant->m_Values.Set(values);
    ValueArray* defaults = NewBlobRecord<ValueArray>(allocator);
    AllocateBlobArray(defaults->m_FloatCount, defaults->m_FloatValues, 1, allocator);
    constant->m_DefaultValues.Set(defaults);
    controller->SetController(constant, 0);
    controller->GetTOS()[CRC32OfString("Speed")] = "Speed";
    controller->GetTOS()[CRC32OfString("Base Layer")] = "Base Layer";
    controller->GetAnimationClips().push_back(PPtr<AnimationClip>(idle));
    controller->GetAnimationClips().push_back(PPtr<AnimationClip>(move));

    // The behaviour of "Move" (a script object of its own, cloned per animator).
    MonoBehaviour* behaviour = MakeSampleScriptBehaviour(file, scripting, "SampleAnimatorMoveBehaviour");
    behaviour->SetName("Sample Move Behaviour");
    file.Add(behaviour);
    controller->GetStateMachineBehaviours().push_back(PPtr<MonoBehaviour>(behaviour));
    StateMachineBehaviourVectorDescription& description = controller->GetStateMachineBehaviourVectorDescription();
    description.m_StateMachineBehaviourRanges.push_back(
        {StateKey{CRC32OfString("Base Layer.Move"), 0}, StateRange{0u, 1u}});
    description.m_StateMachineBehaviourIndices.push_back(0u);
    file.Add(controller);

    auto* go = Make<Zelva::GameObject>();
    go->SetName("Sample Animated Cube");
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    Animator* animator = Make<Animator>();
    animator->SetRuntimeAnimatorControllerReference(PPtr<RuntimeAnimatorController>(controller));
    go->AddComponentInternal(animator);
    go->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleAnimatedCube"));
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));

    // A second animator of the controller animating physics (it stays in Idle); its script
    // counts the fixed steps and its OnAnimatorMove calls.
    auto* physicsGo = Make<Zelva::GameObject>();
    physicsGo->SetName("Sample Physics Animated Cube");
    Transform* physicsTransform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    physicsTransform->Reset();
    physicsGo->AddComponentInternal(physicsTransform);
    Animator* physicsAnimator = Make<Animator>();
    physicsAnimator->SetRuntimeAnimatorControllerReference(PPtr<RuntimeAnimatorController>(controller));
    physicsAnimator->SetUpdateMode(Animator::kUpdateAnimatePhysics);
    physicsGo->AddComponentInternal(physicsAnimator);
    physicsGo->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SamplePhysicsAnimatedCube"));
    physicsGo->SetActiveBitInternal(true);
    file.Add(physicsGo);
    for (int c = 0; c < physicsGo->GetComponentCount(); ++c)
        file.Add(physicsGo->GetComponentPtrAtIndex(c));
}

// The peer benchmark's animator (see SampleGameOptions::peerAnimatorScene): "Peer Animated",
// an Animator playing "Peer Blend Controller": float "Blend" (0), one looping state "Blend"
// whose 1D blend tree mixes the 1 s looping clips "Peer Left", "Peer Middle" and "Peer Right"
// at thresholds -1, 0 and 1. The clips hold the local x at -1, 0 and 1 and take the local y
// from 0 to 1, 2 and 3 over the second, so the blended x is the Blend value itself.
void AddPeerAnimatorScene(FileBuilder& file)
{
    const char* const clipNames[3] = {"Peer Left", "Peer Middle", "Peer Right"};
    AnimationClip* clips[3];
    for (int c = 0; c < 3; ++c)
    {
        const float x = static_cast<float>(c - 1);
        const float samples[6] = {x, 0.0f, 0.0f, x, static_cast<float>(c + 1), 0.0f};
        clips[c] = MakeAnimatorPositionClip(clipNames[c], 1.0f, true, samples);
        file.Add(clips[c]);
    }

    AnimatorController* controller = Make<AnimatorController>();
    controller->SetName("Peer Blend Controller");
    ChainedBlockAllocator& allocator = controller->GetConstantAllocator();
    auto record = [&](auto& array, uint32_t index) -> auto&
    {
        return *NewBlobRecordIn(allocator, array, index);
    };
    const uint32_t blendID = CRC32OfString("Blend");
    ControllerConstant* constant = NewBlobRecord<ControllerConstant>(allocator);
    AllocateBlobArray(constant->m_LayerCount, constant->m_LayerArray, 1, allocator);
    LayerConstant& layer = record(constant->m_LayerArray, 0);
    layer.m_Binding = CRC32OfString("Base Layer");
    layer.m_DefaultWeight = 1.0f;
    AllocateBlobArray(constant->m_StateMachineCount, constant->m_StateMachineArray, 1, allocator);
    StateMachineConstant& machine = record(constant->m_StateMachineArray, 0);
    machine.m_MotionSetCount = 1;
    machine.m_DefaultState = 0;
    AllocateBlobArray(machine.m_StateConstantCount, machine.m_StateConstantArray, 1, allocator);
    StateConstant& state = record(machine.m_StateConstantArray, 0);
    state.m_NameID = blendID;
    state.m_PathID = state.m_FullPathID = CRC32OfString("Base Layer.Blend");
    state.m_Loop = true;
    state.m_Speed = 1.0f;
    controller->GetTOS()[state.m_NameID] = "Blend";
    controller->GetTOS()[state.m_FullPathID] = "Base Layer.Blend";
    controller->GetTOS()[layer.m_Binding] = "Base Layer";
    AllocateBlobArray(state.m_BlendTreeConstantIndexCount, state.m_BlendTreeConstantIndexArray, 1, allocator);
    state.m_BlendTreeConstantIndexArray.Get()[0] = 0;
    AllocateBlobArray(state.m_BlendTreeConstantCount, state.m_BlendTreeConstantArray, 1, allocator);
    BlendTreeConstant& tree = record(state.m_BlendTreeConstantArray, 0);
    AllocateBlobArray(tree.m_NodeCount, tree.m_NodeArray, 4, allocator);
    BlendTreeNodeConstant& blend = record(tree.m_NodeArray, 0);
    blend.m_BlendType = kBlendTreeSimple1D;
    blend.m_BlendEventID = blendID;
    blend.m_Duration = 1.0f;
    AllocateBlobArray(blend.m_ChildCount, blend.m_ChildIndices, 3, allocator);
    blend.m_Blend1dData.Set(NewBlobRecord<Blend1dDataConstant>(allocator));
    Blend1dDataConstant& thresholds = *blend.m_Blend1dData.Get();
    AllocateBlobArray(thresholds.m_ChildThresholdCount, thresholds.m_ChildThresholdArray, 3, allocator);
    for (uint32_t c = 0; c < 3; ++c)
    {
        blend.m_ChildIndices.Get()[c] = c + 1;
        thresholds.m_ChildThresholdArray.Get()[c] = static_cast<float>(c) - 1.0f;
        BlendTreeNodeConstant& leaf = record(tree.m_NodeArray, c + 1);
        leaf.m_ClipID = c;
        leaf.m_Duration = 1.0f;
    }
    AllocateBlobArray(machine.m_SelectorStateConstantCount, machine.m_SelectorStateConstantArray, 1,
                      allocator);
    SelectorStateConstant& entry = record(machine.m_SelectorStateConstantArray, 0);
    entry.m_IsEntry = true;
    AllocateBlobArray(entry.m_TransitionConstantCount, entry.m_TransitionConstantArray, 1, allocator);
    record(entry.m_TransitionConstantArray, 0).m_Destination = 0;

    ValueArrayConstant* values = NewBlobRecord<ValueArrayConstant>(allocator);
    AllocateBlobArray(values->m_ValueArraySize, values->m_ValueArray, 1, allocator);
    values->m_ValueArray.Get()[0] = ValueConstant{blendID, 0, kParameterFloat, 0};
    constant->m_Values.Set(values);
    ValueArray* defaults = NewBlobRecord<ValueArray>(allocator);
    AllocateBlobArray(defaults->m_FloatCount, defaults->m_FloatValues, 1, allocator);
    constant->m_DefaultValues.Set(defaults);
    controller->SetController(constant, 0);
    controller->GetTOS()[blendID] = "Blend";
    for (AnimationClip* clip : clips)
        controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
    file.Add(controller);

    auto* go = Make<Zelva::GameObject>();
    go->SetName("Peer Animated");
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    Animator* animator = Make<Animator>();
    animator->SetRuntimeAnimatorControllerReference(PPtr<RuntimeAnimatorController>(controller));
    go->AddComponentInternal(animator);
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));
}

// The optimised animator scene (see SampleGameOptions::optimizedAnimatorScene): "Sample
// Optimized Character" > "Hips" > "Spine" > "Chest" > "Hand", each bone 0.1 above its parent,
// with an Animator playing "Sample Sway Controller" (one looping state "Sway" of the 1 s clip
// "Sample Sway", Chest's local position x 0 to 2) and the script "SampleOptimizedCharacter".
void AddSampleOptimizedAnimatorScene(FileBuilder& file, MonoManager& scripting)
{
    AnimationClip* clip = Make<AnimationClip>();
    clip->SetName("Sample Sway");
    clip->SetLegacy(false);
    clip->SetSampleRate(1.0f);
    ClipMuscleConstant* muscle = clip->EnsureMuscleClip(4096);
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = 1.0f;
    muscle->m_LoopTime = true;
    ChainedBlockAllocator& clipAllocator = clip->GetClipAllocator();
    Clip* curves = NewBlobRecord<Clip>(clipAllocator);
    muscle->m_Clip.Set(curves);
    DenseClip& dense = curves->m_DenseClip;
    dense.m_FrameCount = 2;
    dense.m_CurveCount = 3;
    dense.m_SampleRate = 1.0f;
    AllocateBlobArray(dense.m_SampleArraySize, dense.m_SampleArray, 6, clipAllocator);
    const float samples[6] = {0.0f, 0.1f, 0.0f, 2.0f, 0.1f, 0.0f};
    for (int i = 0; i < 6; ++i)
        dense.m_SampleArray.Get()[i] = samples[i];
    GenericBinding chest;
    chest.path = CRC32OfString("Hips/Spine/Chest");
    chest.attribute = 1;
    chest.classID = static_cast<uint16_t>(Transform::GetClassIDStatic());
    clip->GetBindingConstant().genericBindings.push_back(chest);
    file.Add(clip);

    AnimatorController* controller = Make<AnimatorController>();
    controller->SetName("Sample Sway Controller");
    ChainedBlockAllocator& allocator = controller->GetConstantAllocator();
    auto record = [&](auto& array, uint32_t index) -> auto&
    {
        return *NewBlobRecordIn(allocator, array, index);
    };
    ControllerConstant* constant = NewBlobRecord<ControllerConstant>(allocator);
    AllocateBlobArray(constant->m_LayerCount, constant->m_LayerArray, 1, allocator);
    LayerConstant& layer = record(constant->m_LayerArray, 0);
    layer.m_Binding = CRC32OfString("Base Layer");
    layer.m_DefaultWeight = 1.0f;
    AllocateBlobArray(constant->m_StateMachineCount, constant->m_StateMachineArray, 1, allocator);
    StateMachineConstant& machine = record(constant->m_StateMachineArray, 0);
    machine.m_MotionSetCount = 1;
    AllocateBlobArray(machine.m_StateConstantCount, machine.m_StateConstantArray, 1, allocator);
    StateConstant& state = record(machine.m_StateConstantArray, 0);
    state.m_NameID = CRC32OfString("Sway");
    state.m_PathID = state.m_FullPathID = CRC32OfString("Base Layer.Sway");
    state.m_Loop = true;
    state.m_Speed = 1.0f;
    controller->GetTOS()[state.m_NameID] = "Sway";
    controller->GetTOS()[state.m_FullPathID] = "Base Layer.Sway";
    controller->GetTOS()[layer.m_Binding] = "Base Layer";
    AllocateBlobArray(state.m_BlendTreeConstantIndexCount, state.m_BlendTreeConstantIndexArray, 1, allocator);
    state.m_BlendTreeConstantIndexArray.Get()[0] = 0;
    AllocateBlobArray(state.m_BlendTreeConstantCount, state.m_BlendTreeConstantArray, 1, allocator);
    BlendTreeConstant& tree = record(state.m_BlendTreeConstantArray, 0);
    AllocateBlobArray(tree.m_NodeCount, tree.m_NodeArray, 1, allocator);
    BlendTreeNodeConstant& node = record(tree.m_NodeArray, 0);
    node.m_ClipID = 0;
    node.m_Duration = 1.0f;
    AllocateBlobArray(machine.m_SelectorStateConstantCount, machine.m_SelectorStateConstantArray, 1, allocator);
    SelectorStateConstant& entry = record(machine.m_SelectorStateConstantArray, 0);
    entry.m_IsEntry = true;
    AllocateBlobArray(entry.m_TransitionConstantCount, entry.m_TransitionConstantArray, 1, allocator);
    record(entry.m_TransitionConstantArray, 0).m_Destination = 0;
    constant->m_Values.Set(NewBlobRecord<ValueArrayConstant>(allocator));
    constant->m_DefaultValues.Set(NewBlobRecord<ValueArray>(allocator));
    controller->SetController(constant, 0);
    controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
    file.Add(controller);

    Transform* parent = nullptr;
    for (const char* name : {"Sample Optimized Character", "Hips", "Spine", "Chest", "Hand"})
    {
        auto* go = Make<Zelva::GameObject>();
        go->SetName(name);
        Transform* transform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        transform->Reset();
        go->AddComponentInternal(transform);
        if (parent != nullptr)
        {
            transform->SetParent(parent, Transform::kKeepLocalValues);
            transform->SetLocalPosition(Vector3f(0.0f, 0.1f, 0.0f));
        }
        else
        {
            Animator* animator = Make<Animator>();
            animator->SetRuntimeAnimatorControllerReference(PPtr<RuntimeAnimatorController>(controller));
            go->AddComponentInternal(animator);
            go->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleOptimizedCharacter"));
        }
        go->SetActiveBitInternal(true);
        file.Add(go);
        for (int c = 0; c < go->GetComponentCount(); ++c)
            file.Add(go->GetComponentPtrAtIndex(c));
        parent = transform;
    }
}

// The humanoid scene (see SampleGameOptions::humanoidScene): the animator tests' humanoid as
// "Sample Humanoid", its avatar built here through the human path, its muscle clip swinging
// the left arm with foot goals (the right sole planted at its rest place, the left one
// creeping forward 0.05 a second, slow enough for stabilised feet to hold it), the IK-pass
// controller with foot IK, and the script "SampleHumanoid" on the root.
void AddSampleHumanoidScene(FileBuilder& file, MonoManager& scripting)
{
    std::map<std::string, Zelva::GameObject*> bones;
    Zelva::GameObject* root = humanoidrig::BuildBody("Sample Humanoid", bones);
    Avatar* avatar = Make<Avatar>();
    avatar->SetName("Sample Humanoid Avatar");
    const std::string error = humanoidrig::BuildAvatar(*avatar, root);
    if (!error.empty() || avatar->GetAsset() == nullptr)
        std::fprintf(stderr, "the sample humanoid's avatar: %s\n", error.c_str());
    file.Add(avatar);
    AnimationClip* clip = Make<AnimationClip>();
    clip->SetName("Sample Humanoid Arm");
    if (avatar->GetAsset() != nullptr)
    {
        const Human& human = *avatar->GetAsset()->m_Human;
        // The soles lie 0.08 (the rig's foot length) along +x of the ankles at (±0.1, 0.08, 0).
        std::vector<humanoidrig::MuscleClipCurve> feet = humanoidrig::GoalCurves(
            human, kLeftFootGoal, Vector3f(-0.02f, 0.08f, 0.0f), Vector3f(-0.02f, 0.08f, 0.05f));
        const std::vector<humanoidrig::MuscleClipCurve> right = humanoidrig::GoalCurves(
            human, kRightFootGoal, Vector3f(0.18f, 0.08f, 0.0f), Vector3f(0.18f, 0.08f, 0.0f));
        feet.insert(feet.end(), right.begin(), right.end());
        humanoidrig::FillMuscleClip(*clip, human, -1.0f, 1.0f, feet);
    }
    file.Add(clip);
    AnimatorController* controller = Make<AnimatorController>();
    controller->SetName("Sample Humanoid Controller");
    humanoidrig::FillController(*controller, clip);
    controller->GetTOS()[CRC32OfString("Pose")] = "Pose";
    controller->GetTOS()[CRC32OfString("Base Layer.Pose")] = "Base Layer.Pose";
    file.Add(controller);
    Animator* animator = Make<Animator>();
    animator->SetAvatarReference(PPtr<Avatar>(avatar));
    animator->SetRuntimeAnimatorControllerReference(PPtr<RuntimeAnimatorController>(controller));
    root->AddComponentInternal(animator);
    root->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleHumanoid"));
    for (auto& [name, go] : bones)
    {
        go->SetActiveBitInternal(true);
        file.Add(go);
        for (int c = 0; c < go->GetComponentCount(); ++c)
            file.Add(go->GetComponentPtrAtIndex(c));
    }
}

// The animation API scene (see SampleGameOptions::animationApi): "AnimationApi" with an
// Animation holding the legacy clip "ApiClip" (local position x from 0 to 1 over 3 s) and the
// script "SampleAnimationApi".
void AddSampleAnimationApiScene(FileBuilder& file, MonoManager& scripting)
{
    AnimationClip* clip = Make<AnimationClip>();
    clip->SetName("ApiClip");
    clip->SetLegacy(true);
    Vector3Curve position;
    position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
    position.curve.AddKey(KeyframeTpl<Vector3f>(3.0f, Vector3f(1.0f, 0.0f, 0.0f)));
    clip->GetPositionCurves().push_back(position);
    file.Add(clip);

    auto* go = Make<Zelva::GameObject>();
    go->SetName("AnimationApi");
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    Animation* animation = Make<Animation>();
    animation->SetClip(clip);
    animation->SetClips(Animation::Clips{PPtr<AnimationClip>(clip)});
    animation->SetPlayAutomatically(false);
    go->AddComponentInternal(animation);
    go->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleAnimationApi"));
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));
}

// The animator API scene (see SampleGameOptions::animatorApi).
void AddSampleAnimatorApiScene(FileBuilder& file, MonoManager& scripting)
{
    auto* go = Make<Zelva::GameObject>();
    go->SetName("Sample Animator Api");
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    go->AddComponentInternal(Make<Animator>());
    go->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleAnimatorApi"));
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));
}

// The animator sampling scene (see SampleGameOptions::animatorSampling).
void AddSampleAnimatorSamplingScene(FileBuilder& file, MonoManager& scripting)
{
    // "SampledClip": muscle data moving its object's local x from 0 to 2 and its child "Arm"'s
    // local z from 0 to 4 over 1 s (two dense frames), and a legacy curve holding Arm at x 5
    // (added first: a change of a clip's curves drops its muscle data).
    AnimationClip* sampled = Make<AnimationClip>();
    sampled->SetName("SampledClip");
    sampled->SetLegacy(false);
    Vector3Curve armX;
    armX.path = "Arm";
    armX.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(5.0f, 0.0f, 0.0f)));
    armX.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(5.0f, 0.0f, 0.0f)));
    sampled->GetPositionCurves().push_back(armX);
    sampled->ClipWasModified();
    ClipMuscleConstant* muscle = sampled->EnsureMuscleClip(4096);
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = 1.0f;
    ChainedBlockAllocator& clipAllocator = sampled->GetClipAllocator();
    Clip* curves = NewBlobRecord<Clip>(clipAllocator);
    muscle->m_Clip.Set(curves);
    DenseClip& dense = curves->m_DenseClip;
    dense.m_FrameCount = 2;
    dense.m_CurveCount = 6;
    dense.m_SampleRate = 1.0f;
    dense.m_BeginTime = 0.0f;
    const float samples[12] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 4.0f};
    AllocateBlobArray(dense.m_SampleArraySize, dense.m_SampleArray, 12, clipAllocator);
    for (int i = 0; i < 12; ++i)
        dense.m_SampleArray.Get()[i] = samples[i];
    for (uint32_t path : {0u, CRC32OfString("Arm")})
    {
        GenericBinding position;
        position.path = path;
        position.attribute = 1;
        position.classID = static_cast<uint16_t>(Transform::GetClassIDStatic());
        sampled->GetBindingConstant().genericBindings.push_back(position);
    }
    file.Add(sampled);
    // "ZeroTurn": a legacy clip whose rotation keys are (0, 0, 0, 0).
    AnimationClip* turn = Make<AnimationClip>();
    turn->SetName("ZeroTurn");
    turn->SetLegacy(true);
    QuaternionCurve rotation;
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f)));
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f)));
    turn->GetRotationCurves().push_back(rotation);
    file.Add(turn);
    AnimationClip* idle = MakeSampleAnimatorClip("SamplingIdle", 1.0f, false, nullptr);
    file.Add(idle);

    // "Sampling Controller": one layer of one state playing SamplingIdle; the other two clips
    // are listed after it, so that the script finds them.
    AnimatorController* controller = Make<AnimatorController>();
    controller->SetName("Sampling Controller");
    ChainedBlockAllocator& allocator = controller->GetConstantAllocator();
    auto record = [&](auto& array, uint32_t index) -> auto&
    {
        return *NewBlobRecordIn(allocator, array, index);
    };
    ControllerConstant* constant = NewBlobRecord<ControllerConstant>(allocator);
    AllocateBlobArray(constant->m_LayerCount, constant->m_LayerArray, 1, allocator);
    LayerConstant& layer = record(constant->m_LayerArray, 0);
    layer.m_Binding = CRC32OfString("Base Layer");
    layer.m_DefaultWeight = 1.0f;
    AllocateBlobArray(constant->m_StateMachineCount, constant->m_StateMachineArray, 1, allocator);
    StateMachineConstant& machine = record(constant->m_StateMachineArray, 0);
    machine.m_MotionSetCount = 1;
    AllocateBlobArray(machine.m_StateConstantCount, machine.m_StateConstantArray, 1, allocator);
    StateConstant& state = record(machine.m_StateConstantArray, 0);
    state.m_NameID = CRC32OfString("Idle");
    state.m_PathID = state.m_FullPathID = CRC32OfString("Base Layer.Idle");
    state.m_Speed = 1.0f;
    AllocateBlobArray(state.m_BlendTreeConstantIndexCount, state.m_BlendTreeConstantIndexArray, 1, allocator);
    state.m_BlendTreeConstantIndexArray.Get()[0] = 0;
    AllocateBlobArray(state.m_BlendTreeConstantCount, state.m_BlendTreeConstantArray, 1, allocator);
    BlendTreeConstant& tree = record(state.m_BlendTreeConstantArray, 0);
    AllocateBlobArray(tree.m_NodeCount, tree.m_NodeArray, 1, allocator);
    BlendTreeNodeConstant& node = record(tree.m_NodeArray, 0);
    node.m_ClipID = 0;
    node.m_Duration = 1.0f;
    AllocateBlobArray(machine.m_SelectorStateConstantCount, machine.m_SelectorStateConstantArray, 1, allocator);
    SelectorStateConstant& entry = record(machine.m_SelectorStateConstantArray, 0);
    entry.m_IsEntry = true;
    AllocateBlobArray(entry.m_TransitionConstantCount, entry.m_TransitionConstantArray, 1, allocator);
    record(entry.m_TransitionConstantArray, 0).m_Destination = 0;
    constant->m_Values.Set(NewBlobRecord<ValueArrayConstant>(allocator));
    constant->m_DefaultValues.Set(NewBlobRecord<ValueArray>(allocator));
    controller->SetController(constant, 0);
    controller->GetTOS()[state.m_NameID] = "Idle";
    controller->GetTOS()[state.m_FullPathID] = "Base Layer.Idle";
    controller->GetTOS()[layer.m_Binding] = "Base Layer";
    for (AnimationClip* clip : {idle, sampled, turn})
        controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
    file.Add(controller);

    // "Sampling With Controller" (its animator plays the controller; the script
    // "SampleAnimatorSampling") and "Sampling Without Controller" (an animator alone), each
    // with a child "Arm".
    for (int withController = 1; withController >= 0; --withController)
    {
        auto* go = Make<Zelva::GameObject>();
        go->SetName(withController ? "Sampling With Controller" : "Sampling Without Controller");
        Transform* transform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        transform->Reset();
        go->AddComponentInternal(transform);
        Animator* animator = Make<Animator>();
        if (withController)
            animator->SetRuntimeAnimatorControllerReference(PPtr<RuntimeAnimatorController>(controller));
        go->AddComponentInternal(animator);
        if (withController)
            go->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleAnimatorSampling"));
        go->SetActiveBitInternal(true);
        file.Add(go);
        for (int c = 0; c < go->GetComponentCount(); ++c)
            file.Add(go->GetComponentPtrAtIndex(c));

        auto* arm = Make<Zelva::GameObject>();
        arm->SetName("Arm");
        Transform* armTransform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        armTransform->Reset();
        arm->AddComponentInternal(armTransform);
        armTransform->SetParent(transform, Transform::kKeepLocalValues);
        arm->SetActiveBitInternal(true);
        file.Add(arm);
        file.Add(armTransform);
    }
}
namespace
{
// "Mover": an Animation playing automatically the legacy loop clip "Slide" (local position x
// from 0 at 0 s to 2 at 1 s, linear, and an event at 0.5 s calling OnHalf(float) with 7), and
// the script "SampleMover" that reports the position and the events.
void AddSampleMover(FileBuilder& file, MonoManager& scripting)
{
    AnimationClip* slide = Make<AnimationClip>();
    slide->SetName("Slide");
    slide->SetLegacy(true);
    slide->SetWrapMode(2);
    Vector3Curve position;
    KeyframeTpl<Vector3f> first(0.0f, Vector3f(0.0f, 0.0f, 0.0f));
    KeyframeTpl<Vector3f> last(1.0f, Vector3f(2.0f, 0.0f, 0.0f));
    first.outSlope = last.inSlope = Vector3f(2.0f, 0.0f, 0.0f);
    first.inSlope = last.outSlope = Vector3f(2.0f, 0.0f, 0.0f);
    position.curve.AddKey(first);
    position.curve.AddKey(last);
    slide->GetPositionCurves().push_back(position);
    AnimationEventList events(1);
    events[0].time = 0.5f;
    events[0].functionName = "OnHalf";
    events[0].floatParameter = 7.0f;
    slide->SetEvents(events);
    file.Add(slide);

    auto* go = Make<Zelva::GameObject>();
    go->SetName("Mover");
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    Animation* animation = Make<Animation>();
    animation->SetClip(slide);
    animation->SetClips(Animation::Clips{PPtr<AnimationClip>(slide)});
    animation->SetPlayAutomatically(true);
    go->AddComponentInternal(animation);
    go->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleMover"));
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));
}
} // namespace

// Four animation clips in the resources table under "sampleclips/...", and the script
// "SampleAnimationClips" that loads and reports them: "EmptyClip" (legacy, no curves),
// "FlipbookClip" (legacy, an object-reference curve with keys at 0 and 1 s at 30 frames per
// second), "EventClip" (legacy, events at 0.5 and 2 s) and "MuscleClip" (not legacy, a muscle
// clip from 0.25 to 1.25 s).
void AddSampleAnimationClips(FileBuilder& file, MonoManager& scripting)
{
    auto addResource = [&](Object* object, const char* path)
    {
        file.Add(object);
        for (auto& [candidate, localID] : file.objects)
            if (auto* resources = dynamic_zelva_object_cast<ResourceManager>(candidate))
                resources->GetContainer().emplace(path, PPtr<Object>(object));
    };
    AnimationClip* empty = Make<AnimationClip>();
    empty->SetName("EmptyClip");
    empty->SetLegacy(true);
    addResource(empty, "sampleclips/emptyclip");

    TextAsset* frame = Make<TextAsset>();
    frame->SetName("Sample Flipbook Frame");
    frame->SetScript("frame");
    file.Add(frame);
    AnimationClip* flipbook = Make<AnimationClip>();
    flipbook->SetName("FlipbookClip");
    flipbook->SetLegacy(true);
    flipbook->SetSampleRate(30.0f);
    PPtrCurve frames;
    frames.attribute = "m_Sprite";
    frames.classID = 212;
    for (float time : {0.0f, 1.0f})
    {
        PPtrKeyframe key;
        key.time = time;
        key.value = PPtr<Object>(frame);
        frames.curve.push_back(key);
    }
    flipbook->GetPPtrCurves().push_back(frames);
    addResource(flipbook, "sampleclips/flipbookclip");

    AnimationClip* events = Make<AnimationClip>();
    events->SetName("EventClip");
    events->SetLegacy(true);
    AnimationEventList list(2);
    list[0].time = 2.0f;
    list[0].functionName = "OnSampleEventEnd";
    list[1].time = 0.5f;
    list[1].functionName = "OnSampleEvent";
    events->SetEvents(list);
    addResource(events, "sampleclips/eventclip");

    AnimationClip* muscle = Make<AnimationClip>();
    muscle->SetName("MuscleClip");
    ClipMuscleConstant* constant = muscle->EnsureMuscleClip(0);
    constant->m_StartTime = 0.25f;
    constant->m_StopTime = 1.25f;
    addResource(muscle, "sampleclips/muscleclip");

    AddSampleScriptObject(file, scripting, "Sample Animation Clips", "SampleAnimationClips");
    AddSampleMover(file, scripting);
}

// The animator controller "Locomotion" in the resources table under
// "samplecontrollers/locomotion", reported by the clip script: its constant is written empty
// (the writer completes it), with the names of two state hashes and the sample's muscle clip
// in its clip list.
void AddSampleAnimatorController(FileBuilder& file)
{
    AnimatorController* controller = Make<AnimatorController>();
    controller->SetName("Locomotion");
    for (const char* name : {"Base Layer.Idle", "Base Layer.Walk"})
        controller->GetTOS()[CRC32OfString(name)] = name;
    for (auto& [object, localID] : file.objects)
        if (auto* clip = dynamic_zelva_object_cast<AnimationClip>(object);
            clip != nullptr && std::strcmp(clip->GetName(), "MuscleClip") == 0)
            controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
    file.Add(controller);
    for (auto& [object, localID] : file.objects)
        if (auto* resources = dynamic_zelva_object_cast<ResourceManager>(object))
            resources->GetContainer().emplace("samplecontrollers/locomotion", PPtr<Object>(controller));

    // "Locomotion Override" over it, under "samplecontrollers/locomotionoverride": the muscle
    // clip replaced by the flipbook clip, loaded by the clip script like the controller.
    AnimatorOverrideController* override = Make<AnimatorOverrideController>();
    override->SetName("Locomotion Override");
    override->GetClipPairs().clear();
    PPtr<RuntimeAnimatorController> base(controller);
    AnimationClipOverride pair;
    for (auto& [object, localID] : file.objects)
        if (auto* clip = dynamic_zelva_object_cast<AnimationClip>(object))
        {
            if (std::strcmp(clip->GetName(), "MuscleClip") == 0)
                pair.m_OriginalClip = PPtr<AnimationClip>(clip);
            else if (std::strcmp(clip->GetName(), "FlipbookClip") == 0)
                pair.m_OverrideClip = PPtr<AnimationClip>(clip);
        }
    override->GetClipPairs().push_back(pair);
    override->SetController(base);
    file.Add(override);
    for (auto& [object, localID] : file.objects)
        if (auto* resources = dynamic_zelva_object_cast<ResourceManager>(object))
            resources->GetContainer().emplace("samplecontrollers/locomotionoverride", PPtr<Object>(override));
}
} // namespace samplebuilder
