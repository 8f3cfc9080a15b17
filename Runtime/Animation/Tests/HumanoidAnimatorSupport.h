#pragma once
// A humanoid character for the animator tests and benchmarks, free of the test framework: a
// hierarchy Root > Armature > b_Hips with two legs (upper, lower, foot), b_Spine > b_Head and
// two arms (upper, lower, hand) in a T-pose facing +z (the left side at -x, the shoulders at
// 1.5), its avatar from the avatar builder's human path (the required bones only), a
// one-second muscle clip holding the body at the rest pose's place and swinging the left arm
// (with optional further curves, such as foot goals), and a controller of one looping state
// playing it on an IK-pass layer with a full body mask, optionally with a second layer over
// everything but the body's placement. The classes of game objects, transforms, avatars, clips
// and controllers must be registered.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/HumanPoseOperations.h"
#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Animation/XformMath.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <map>
#include <string>
#include <type_traits>
#include <vector>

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

// A further curve of a muscle clip: index-array entry `entry` from `from` to `to` over the second.
struct MuscleClipCurve
{
    uint32_t entry;
    float from, to;
};

// The entry of the first curve of goal `goal`'s group (translation x, y, z, rotation x, y, z, w).
constexpr uint32_t GoalEntry(int goal)
{
    return kRootEntry + 7u * uint32_t(goal + 1);
}

// The curves of goal `goal` that put it at world `from` (then `to`) with world rotation
// identity, for an animator at the origin playing FillMuscleClip's body. The clip's goals are
// relative to its body, which stands over the animator's origin at the rest pose's height: the
// clip's motion frame takes the body's place on the ground.
inline std::vector<MuscleClipCurve> GoalCurves(const Human& human, int goal, const Vector3f& from,
                                               const Vector3f& to)
{
    const float4 q = human.m_RootX.q;
    const float4 inverse(-q.x, -q.y, -q.z, q.w);
    const float4 body(0.0f, human.m_RootX.t.y, 0.0f, 0.0f);
    auto local = [&](const Vector3f& p)
    { return QuatRotate(inverse, float4(p.x, p.y, p.z, 0.0f) - body) * (1.0f / human.m_Scale); };
    const float4 a = local(from), b = local(to);
    const uint32_t e = GoalEntry(goal);
    return {{e, a.x, b.x},
            {e + 1, a.y, b.y},
            {e + 2, a.z, b.z},
            {e + 3, inverse.x, inverse.x},
            {e + 4, inverse.y, inverse.y},
            {e + 5, inverse.z, inverse.z},
            {e + 6, inverse.w, inverse.w}};
}

// The clip's curves: the body at the rest pose's place (constant root curves, the clip's start
// frame; left out when `withBody` is false), Left Arm Down-Up from `from` to `to` over the
// second and `extra`, as dense curves.
inline void FillMuscleClip(AnimationClip& clip, const Human& human, float from, float to,
                           const std::vector<MuscleClipCurve>& extra = {}, bool withBody = true)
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
    std::vector<MuscleClipCurve> all{{kBodyMuscleEntry + uint32_t(LeftArmDownUp()), from, to}};
    if (withBody)
    {
        const float root[7] = {t.x, t.y, t.z, q.x, q.y, q.z, q.w};
        for (uint32_t i = 0; i < 7; ++i)
            all.push_back({kRootEntry + i, root[i], root[i]});
    }
    all.insert(all.end(), extra.begin(), extra.end());
    const uint32_t count = uint32_t(all.size());
    DenseClip& dense = curves->m_DenseClip;
    dense.m_FrameCount = 2;
    dense.m_CurveCount = count;
    dense.m_SampleRate = 1.0f;
    dense.m_BeginTime = 0.0f;
    AllocateBlobArray(dense.m_SampleArraySize, dense.m_SampleArray, 2 * count, allocator);
    for (uint32_t c = 0; c < count; ++c)
    {
        dense.m_SampleArray.Get()[c] = all[c].from;
        dense.m_SampleArray.Get()[count + c] = all[c].to;
        muscle->m_IndexArray[all[c].entry] = int32_t(c);
        GenericBinding binding;
        binding.attribute = all[c].entry;
        binding.classID = 95;
        binding.customType = 8;
        clip.GetBindingConstant().genericBindings.push_back(binding);
    }
}

// One layer ("Base Layer", an IK pass, full body mask) with one looping state "Pose" of one
// second playing `clip`. With `upperClip`, a second layer ("Upper Layer", weight 1, override,
// no IK pass) whose mask leaves out the body's placement (the root), with a looping state
// "Upper" playing it. `ikOnFeet` is the states' foot IK flag.
inline void FillController(AnimatorController& controller, AnimationClip* clip,
                           AnimationClip* upperClip = nullptr, bool ikOnFeet = true)
{
    ChainedBlockAllocator& allocator = controller.GetConstantAllocator();
    auto record = [&](auto& array, uint32_t index) -> auto&
    {
        return *NewBlobRecordIn(allocator, array, index);
    };
    const uint32_t layers = upperClip != nullptr ? 2u : 1u;
    ControllerConstant* constant = NewBlobRecord<ControllerConstant>(allocator);
    AllocateBlobArray(constant->m_LayerCount, constant->m_LayerArray, layers, allocator);
    AllocateBlobArray(constant->m_StateMachineCount, constant->m_StateMachineArray, layers, allocator);
    for (uint32_t l = 0; l < layers; ++l)
    {
        LayerConstant& layer = record(constant->m_LayerArray, l);
        layer.m_Binding = CRC32OfString(l == 0 ? "Base Layer" : "Upper Layer");
        layer.m_StateMachineIndex = l;
        layer.m_DefaultWeight = 1.0f;
        layer.m_IKPass = l == 0;
        SetFullMask(layer.m_BodyMask);
        if (l == 1)
            SetMaskBit(layer.m_BodyMask, kMaskRootBit, false);
        StateMachineConstant& machine = record(constant->m_StateMachineArray, l);
        machine.m_MotionSetCount = 1;
        AllocateBlobArray(machine.m_StateConstantCount, machine.m_StateConstantArray, 1, allocator);
        StateConstant& state = record(machine.m_StateConstantArray, 0);
        state.m_NameID = CRC32OfString(l == 0 ? "Pose" : "Upper");
        state.m_PathID = CRC32OfString(l == 0 ? "Base Layer.Pose" : "Upper Layer.Upper");
        state.m_FullPathID = state.m_PathID;
        state.m_Loop = true;
        state.m_Speed = 1.0f;
        state.m_IKOnFeet = ikOnFeet;
        AllocateBlobArray(state.m_BlendTreeConstantIndexCount, state.m_BlendTreeConstantIndexArray, 1,
                          allocator);
        state.m_BlendTreeConstantIndexArray.Get()[0] = 0;
        AllocateBlobArray(state.m_BlendTreeConstantCount, state.m_BlendTreeConstantArray, 1, allocator);
        BlendTreeConstant& tree = record(state.m_BlendTreeConstantArray, 0);
        AllocateBlobArray(tree.m_NodeCount, tree.m_NodeArray, 1, allocator);
        BlendTreeNodeConstant& node = record(tree.m_NodeArray, 0);
        node.m_ClipID = l;
        node.m_Duration = 1.0f;
        AllocateBlobArray(machine.m_SelectorStateConstantCount, machine.m_SelectorStateConstantArray, 1,
                          allocator);
        SelectorStateConstant& entry = record(machine.m_SelectorStateConstantArray, 0);
        entry.m_IsEntry = true;
        AllocateBlobArray(entry.m_TransitionConstantCount, entry.m_TransitionConstantArray, 1, allocator);
        record(entry.m_TransitionConstantArray, 0).m_Destination = 0;
    }
    constant->m_Values.Set(NewBlobRecord<ValueArrayConstant>(allocator));
    constant->m_DefaultValues.Set(NewBlobRecord<ValueArray>(allocator));
    controller.SetController(constant, 0);
    controller.GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
    if (upperClip != nullptr)
        controller.GetAnimationClips().push_back(PPtr<AnimationClip>(upperClip));
}
} // namespace humanoidrig
