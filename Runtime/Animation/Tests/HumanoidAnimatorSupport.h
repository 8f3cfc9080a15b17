#pragma once
// A humanoid character for the animator tests and benchmarks, free of the test framework: a
// hierarchy Root > Armature > b_Hips with two legs (upper, lower, foot), b_Spine > b_Head and
// two arms (upper, lower, hand) in a T-pose facing +z (the left side at -x, the shoulders at
// 1.5), its avatar from the avatar builder's human path (the required bones only), a
// one-second muscle clip holding the body at the rest pose's place and swinging the left arm,
// and a controller of one looping state playing it on an IK-pass layer with a full body mask.
// The classes of game objects, transforms, avatars, clips and controllers must be registered.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/HumanPoseOperations.h"
#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <map>
#include <string>
#include <type_traits>

namespace humanoidrig
{
// A game object with a transform at `local` below `father` (none for a root).
inline Zelva::GameObject* NewBodyObject(const std::string& name, Zelva::GameObject* father,
                                        const Vector3f& local)
{
    auto* go = static_cast<Zelva::GameObject*>(Object::AllocateAndAssignInstanceID(
        Zelva::GameObject::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    go->Reset();
    go->SetName(name.c_str());
    auto* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    if (father != nullptr)
        transform->SetParent(father->QueryComponentTransform(), Transform::kKeepLocalValues);
    transform->SetLocalPosition(local);
    return go;
}

// The hierarchy under a new root object of that name; `bones` receives every object by name.
inline Zelva::GameObject* BuildBody(const char* rootName, std::map<std::string, Zelva::GameObject*>& bones)
{
    auto add = [&](const std::string& name, Zelva::GameObject* father, const Vector3f& local)
    {
        Zelva::GameObject* go = NewBodyObject(name, father, local);
        bones[name] = go;
        return go;
    };
    Zelva::GameObject* root = add(rootName, nullptr, Vector3f());
    Zelva::GameObject* armature = add("Armature", root, Vector3f());
    Zelva::GameObject* hips = add("b_Hips", armature, Vector3f(0.0f, 1.0f, 0.0f));
    for (float side : {-1.0f, 1.0f})
    {
        const std::string name = side < 0.0f ? "Left" : "Right";
        Zelva::GameObject* upper = add("b_" + name + "UpperLeg", hips, Vector3f(0.1f * side, -0.05f, 0.0f));
        Zelva::GameObject* lower = add("b_" + name + "LowerLeg", upper, Vector3f(0.0f, -0.45f, 0.0f));
        add("b_" + name + "Foot", lower, Vector3f(0.0f, -0.42f, 0.0f));
    }
    Zelva::GameObject* spine = add("b_Spine", hips, Vector3f(0.0f, 0.2f, 0.0f));
    add("b_Head", spine, Vector3f(0.0f, 0.45f, 0.0f));
    for (float side : {-1.0f, 1.0f})
    {
        const std::string name = side < 0.0f ? "Left" : "Right";
        Zelva::GameObject* upper = add("b_" + name + "UpperArm", spine, Vector3f(0.2f * side, 0.3f, 0.0f));
        Zelva::GameObject* lower = add("b_" + name + "LowerArm", upper, Vector3f(0.3f * side, 0.0f, 0.0f));
        add("b_" + name + "Hand", lower, Vector3f(0.25f * side, 0.0f, 0.0f));
    }
    return root;
}

// The builder's message, empty on success.
inline std::string BuildAvatar(Avatar& avatar, Zelva::GameObject* root)
{
    HumanDescription description;
    for (int b = 0; b < kHumanBodyBoneCount; ++b)
        if (IsRequiredBodyBone(uint32_t(b)))
        {
            HumanBone bone;
            bone.m_HumanBoneName = BodyBoneName(b);
            bone.m_TransformName = std::string("b_") + BodyBoneName(b);
            description.m_HumanBones.push_back(bone);
        }
    std::string error = "not set";
    AvatarBuilder::BuildAvatar(error, avatar, root, description, AvatarBuilder::kHumanAvatar, true, false);
    return error;
}

// The clip index array's entries: the root group, then (from 42) the body muscles. Kept here
// rather than taken from the clip evaluation's header, whose clip sampling names clash with the
// audio module's in the sample builder.
constexpr uint32_t kRootEntry = 7;
constexpr uint32_t kBodyMuscleEntry = 42;

inline int LeftArmDownUp()
{
    for (int m = 0; m < kHumanDoFCapacity; ++m)
        if (std::string(BodyMuscleName(m)) == "Left Arm Down-Up")
            return m;
    return -1;
}

// The clip's curves: the body at the rest pose's place (constant root curves, the clip's start
// frame) and Left Arm Down-Up from `from` to `to` over the second, as dense curves.
inline void FillMuscleClip(AnimationClip& clip, const Human& human, float from, float to)
{
    clip.SetLegacy(false);
    clip.SetSampleRate(1.0f);
    ClipMuscleConstant* muscle = clip.EnsureMuscleClip(4096);
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = 1.0f;
    muscle->m_LoopTime = true;
    ChainedBlockAllocator& allocator = clip.GetClipAllocator();
    Clip* curves = NewBlobRecord<Clip>(allocator);
    muscle->m_Clip.Set(curves);
    const float4 t = human.m_RootX.t * (1.0f / human.m_Scale);
    const float4 q = human.m_RootX.q;
    muscle->m_StartX.t = t;
    muscle->m_StartX.q = q;
    const float first[8] = {from, t.x, t.y, t.z, q.x, q.y, q.z, q.w};
    const uint32_t entries[8] = {kBodyMuscleEntry + uint32_t(LeftArmDownUp()),
                                 kRootEntry,
                                 kRootEntry + 1,
                                 kRootEntry + 2,
                                 kRootEntry + 3,
                                 kRootEntry + 4,
                                 kRootEntry + 5,
                                 kRootEntry + 6};
    DenseClip& dense = curves->m_DenseClip;
    dense.m_FrameCount = 2;
    dense.m_CurveCount = 8;
    dense.m_SampleRate = 1.0f;
    dense.m_BeginTime = 0.0f;
    AllocateBlobArray(dense.m_SampleArraySize, dense.m_SampleArray, 16, allocator);
    for (uint32_t c = 0; c < 8; ++c)
    {
        dense.m_SampleArray.Get()[c] = first[c];
        dense.m_SampleArray.Get()[8 + c] = c == 0 ? to : first[c];
        muscle->m_IndexArray[entries[c]] = int32_t(c);
        GenericBinding binding;
        binding.attribute = entries[c];
        binding.classID = 95;
        binding.customType = 8;
        clip.GetBindingConstant().genericBindings.push_back(binding);
    }
}

// One layer ("Base Layer", an IK pass, full body mask) with one looping state "Pose" of one
// second playing `clip`.
inline void FillController(AnimatorController& controller, AnimationClip* clip)
{
    ChainedBlockAllocator& allocator = controller.GetConstantAllocator();
    auto record = [&](auto& array, uint32_t index) -> auto&
    {
        return *NewBlobRecordIn(allocator, array, index);
    };
    ControllerConstant* constant = NewBlobRecord<ControllerConstant>(allocator);
    AllocateBlobArray(constant->m_LayerCount, constant->m_LayerArray, 1, allocator);
    LayerConstant& layer = record(constant->m_LayerArray, 0);
    layer.m_Binding = CRC32OfString("Base Layer");
    layer.m_DefaultWeight = 1.0f;
    layer.m_IKPass = true;
    SetFullMask(layer.m_BodyMask);
    AllocateBlobArray(constant->m_StateMachineCount, constant->m_StateMachineArray, 1, allocator);
    StateMachineConstant& machine = record(constant->m_StateMachineArray, 0);
    machine.m_MotionSetCount = 1;
    AllocateBlobArray(machine.m_StateConstantCount, machine.m_StateConstantArray, 1, allocator);
    StateConstant& state = record(machine.m_StateConstantArray, 0);
    state.m_NameID = CRC32OfString("Pose");
    state.m_PathID = CRC32OfString("Base Layer.Pose");
    state.m_FullPathID = state.m_PathID;
    state.m_Loop = true;
    state.m_Speed = 1.0f;
    AllocateBlobArray(state.m_BlendTreeConstantIndexCount, state.m_BlendTreeConstantIndexArray, 1, allocator);
    state.m_BlendTreeConstantIndexArray.Get()[0] = 0;
    AllocateBlobArray(state.m_BlendTreeConstantCount, state.m_BlendTreeConstantArray, 1, allocator);
    BlendTreeConstant& tree = record(state.m_BlendTreeConstantArray, 0);
    AllocateBlobArray(tree.m_NodeCount, tree.m_NodeArray, 1, allocator);
    BlendTreeNodeConstant& node = record(tree.m_NodeArray, 0);
    node.m_ClipID = 0;
    node.m_Duration = 1.0f;
    AllocateBlobArray(machine.m_SelectorStateConstantCount, machine.m_SelectorStateConstantArray, 1,
                      allocator);
    SelectorStateConstant& entry = record(machine.m_SelectorStateConstantArray, 0);
    entry.m_IsEntry = true;
    AllocateBlobArray(entry.m_TransitionConstantCount, entry.m_TransitionConstantArray, 1, allocator);
    record(entry.m_TransitionConstantArray, 0).m_Destination = 0;
    constant->m_Values.Set(NewBlobRecord<ValueArrayConstant>(allocator));
    constant->m_DefaultValues.Set(NewBlobRecord<ValueArray>(allocator));
    controller.SetController(constant, 0);
    controller.GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
}
} // namespace humanoidrig
