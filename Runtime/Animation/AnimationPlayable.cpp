/*
 * Evaluates a graph of animation nodes into one EvaluationOutput: values with a mask of what was
 * written, a motion record and up to two human poses. The base node passes calls on to its
 * animation inputs; derived nodes sample a clip, blend inputs by weight, stack them as layers or
 * replay a stored pose. PrepareGraph comes first, because clip memory, layer buffers and snapshot
 * stores are made there. BeginEvaluation then clears the mask, the root node's Evaluate fills the
 * output, and FinishEvaluation puts defaults where nothing was written and turns motion steps back
 * into velocities.
 */
#include "Runtime/Animation/AnimationPlayable.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/HumanPoseOperations.h"
#include "Runtime/Animation/HumanoidClipEvaluation.h"
#include "Runtime/Animation/MotionOutputMixing.h"
#include "Runtime/Animation/SkeletonOperations.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Built in place in allocator memory, so the pose has to go back through ReleaseBlob and not
// through delete. A failed allocation gives null.
HumanPose* CreateHumanPose(BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(HumanPose), alignof(HumanPose));
    return memory != nullptr ? new (memory) HumanPose() : nullptr;
}

void ClearBothPoses(EvaluationOutput& output)
{
    if (output.m_HumanPose != nullptr)
        HumanPoseClear(*output.m_HumanPose);
    if (output.m_SecondHumanPose != nullptr)
        HumanPoseClear(*output.m_SecondHumanPose);
}

// A humanoid needs the motion record even when m_HasMotion is off, so either flag resets it; the
// poses are reset for a humanoid only.
void ResetMotionAndPoses(const EvaluationInput& input, EvaluationOutput& output)
{
    if ((input.m_HasMotion || input.m_Humanoid) && output.m_Motion != nullptr)
        InitMotionOutput(*output.m_Motion);
    if (input.m_Humanoid)
        ClearBothPoses(output);
}

// The muscle clip of a clip, null when it has none or it is empty.
const ClipMuscleConstant* MuscleClipOf(const AnimationClip* clip)
{
    if (clip == nullptr || clip->GetMuscleClipSize() == 0)
        return nullptr;
    return clip->GetMuscleClip();
}

// A clip that starts at 0.5 and stops at 2.0 has length 1.5. No constant, or equal start and stop,
// gives 0, so callers test for zero before they divide by it.
float ConstantLength(const ClipMuscleConstant* constant)
{
    return constant != nullptr ? constant->m_StopTime - constant->m_StartTime : 0.0f;
}

bool HasRootMotionBone(const EvaluationInput& input)
{
    return input.m_Avatar != nullptr && input.m_Avatar->m_RootMotionBoneIndex != -1;
}

// An additive layer plays a humanoid clip as its difference to the clip's first pose: the start
// pose, mirrored like the clip and carried by the motion frame, is taken off the evaluated pose;
// the goals and the root motion are left neutral.
void SubtractHumanStartPose(const ClipMuscleConstant& constant, MotionOutput& motion, HumanPose& pose)
{
    HumanPose start;
    HumanPoseClear(start);
    // The order matters: mirror first, as the evaluated pose is already mirrored, then carry the
    // root by the motion frame, then subtract. Both poses must be in the same frame, or the
    // difference would contain the root's travel.
    PoseFromClipStartValues(constant, constant.m_ValueArrayDelta.Get(), constant.m_ValueArrayDeltaSize,
                            start);
    if (constant.m_Mirror)
        HumanPoseMirror(start);
    start.m_RootX = XformMul(motion.motionX, start.m_RootX);
    HumanPoseSub(pose, pose, start);
    for (uint32_t g = 0; g < kHumanGoalCapacity; ++g)
        pose.m_GoalArray[g].m_X = xform();
    // Reset last, because motionX was still needed for the start pose's root above.
    InitMotionOutput(motion);
}

// The transform array is a block of its own, reached only through the pose, so it is released
// before the pose. Null is accepted, which lets ComputeRootBoneMotion release both poses after a
// failed allocation.
void ReleaseSkeletonPose(SkeletonPose* pose, BlobAllocator& allocator)
{
    if (pose == nullptr)
        return;
    ReleaseBlob(pose->m_X.Get(), allocator);
    allocator.Free(pose);
}

const int32_t* BindingArray(const AnimationSetClip& binding, ClipBindingKind kind)
{
    return binding.m_Bindings[kind];
}

// A bound curve index with `components` curves inside `count`, else -1.
int32_t CheckedCurve(const int32_t* bindings, uint32_t index, uint32_t components, uint32_t count)
{
    if (bindings == nullptr)
        return -1;
    const int32_t curve = bindings[index];
    // The sum is taken in 64 bits so that a huge index cannot wrap around and pass. With 10 curves
    // and 3 components, index 7 is accepted (7 + 3 = 10) and index 8 is refused.
    if (curve < 0 || uint64_t(uint32_t(curve)) + components > count)
        return -1;
    return curve;
}

// Fills one kind of value. A bound value is built from its samples and marked 1; an unbound one
// takes its default, if there is one at that index, and the mark unboundMask. With no default the
// value keeps what the buffer already held. The defaults may be shorter than the values, hence the
// separate count.
template <class T>
void FillKind(const int32_t* bindings, uint32_t count, uint32_t components, const float* samples,
              uint32_t sampleCount, const T* defaults, uint32_t defaultCount, T* values, uint8_t* mask,
              uint8_t unboundMask, T (*make)(const float*))
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t curve = CheckedCurve(bindings, i, components, sampleCount);
        if (curve >= 0)
        {
            values[i] = make(samples + curve);
            if (mask != nullptr)
                mask[i] = 1;
        }
        else
        {
            if (defaults != nullptr && i < defaultCount)
                values[i] = defaults[i];
            if (mask != nullptr)
                mask[i] = unboundMask;
        }
    }
}

float4 MakeVector3(const float* s)
{
    return float4(s[0], s[1], s[2], 0.0f);
}
float4 MakeQuaternion(const float* s)
{
    return float4(s[0], s[1], s[2], s[3]);
}
float MakeFloat(const float* s)
{
    return s[0];
}
int32_t MakeInt(const float* s)
{
    // The cast cuts toward zero: a sample of 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int32_t>(s[0]);
}
} // namespace

// Records

EvaluationOutput* CreateEvaluationOutput(const ValueArrayConstant& constant, bool hasMotion, bool humanoid,
                                         bool noSecondPose, BlobAllocator& allocator)
{
    EvaluationOutput* output = CreateAnimationNode<EvaluationOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    output->m_Values = CreateValueArray(constant, allocator);
    output->m_Mask = CreateValueArrayMask(constant, allocator);
    bool complete = output->m_Values != nullptr && output->m_Mask != nullptr;
    if (complete && (hasMotion || humanoid))
    {
        void* memory = allocator.Allocate(sizeof(MotionOutput), alignof(MotionOutput));
        output->m_Motion = memory != nullptr ? new (memory) MotionOutput() : nullptr;
        complete = output->m_Motion != nullptr;
    }
    if (complete && humanoid)
    {
        output->m_HumanPose = CreateHumanPose(allocator);
        complete = output->m_HumanPose != nullptr;
        if (complete && !noSecondPose)
        {
            output->m_SecondHumanPose = CreateHumanPose(allocator);
            complete = output->m_SecondHumanPose != nullptr;
        }
    }
    // Once a part fails, the later ones are not tried. The half-built record goes through the
    // normal destroy call, so the caller gets either a complete record or null.
    if (!complete)
    {
        DestroyEvaluationOutput(output, allocator);
        return nullptr;
    }
    return output;
}

// Takes null and partly built records, so error paths can call it without tests of their own. The
// parts are separate blocks and must go before the record that points to them.
void DestroyEvaluationOutput(EvaluationOutput* output, BlobAllocator& allocator)
{
    if (output == nullptr)
        return;
    PrefetchBlobs(
        {output->m_Values, output->m_Mask, output->m_Motion, output->m_HumanPose, output->m_SecondHumanPose});
    DestroyValueArray(output->m_Values, allocator);
    DestroyValueArrayMask(output->m_Mask, allocator);
    ReleaseBlob(output->m_Motion, allocator);
    ReleaseBlob(output->m_HumanPose, allocator);
    ReleaseBlob(output->m_SecondHumanPose, allocator);
    allocator.Free(output);
}

// Copies a part only when both records have it; otherwise the destination keeps its old content.
// The human mask limits the two poses alone, while values, mask and motion are copied whole. The
// destination must have been made for the same value layout.
void CopyEvaluationOutput(const EvaluationOutput& source, EvaluationOutput& destination, bool hasMotion,
                          bool humanoid, const HumanPoseMask& humanMask)
{
    if (source.m_Values != nullptr && destination.m_Values != nullptr)
        CopyValueArray(*source.m_Values, *destination.m_Values);
    if (source.m_Mask != nullptr && destination.m_Mask != nullptr)
        CopyMask(*destination.m_Mask, *source.m_Mask);
    if ((hasMotion || humanoid) && source.m_Motion != nullptr && destination.m_Motion != nullptr)
        *destination.m_Motion = *source.m_Motion;
    if (!humanoid)
        return;
    if (source.m_HumanPose != nullptr && destination.m_HumanPose != nullptr)
        HumanPoseMaskedCopy(*destination.m_HumanPose, *source.m_HumanPose, humanMask);
    if (source.m_SecondHumanPose != nullptr && destination.m_SecondHumanPose != nullptr)
        HumanPoseMaskedCopy(*destination.m_SecondHumanPose, *source.m_SecondHumanPose, humanMask);
}

// Turns the flat sample array into typed values by way of the binding table. The caller picks
// unboundMask: the clip node passes 0 when it writes defaults, leaving unanimated values open to
// lower layers, and 1 when the default is to count as written.
void FillValuesFromClip(const ValueArray& defaults, const AnimationSetClip& binding,
                        const ClipOutput& clipOutput, ValueArray& values, ValueArrayMask& mask,
                        uint8_t unboundMask)
{
    const float* s = clipOutput.values;
    // With no samples the count is 0, so CheckedCurve refuses each binding and all values take the
    // unbound path.
    const uint32_t n = s != nullptr ? clipOutput.count : 0;
    // The number after the value count is how many consecutive curves make up one value. A
    // position bound to curve 5 reads samples 5, 6 and 7, while a quaternion there also reads 8.
    FillKind<float4>(BindingArray(binding, kClipBindPosition), values.m_PositionCount, 3, s, n,
                     defaults.m_PositionValues.Get(), defaults.m_PositionCount, values.m_PositionValues.Get(),
                     mask.m_PositionValues.Get(), unboundMask, MakeVector3);
    FillKind<float4>(BindingArray(binding, kClipBindQuaternion), values.m_QuaternionCount, 4, s, n,
                     defaults.m_QuaternionValues.Get(), defaults.m_QuaternionCount,
                     values.m_QuaternionValues.Get(), mask.m_QuaternionValues.Get(), unboundMask,
                     MakeQuaternion);
    FillKind<float4>(BindingArray(binding, kClipBindScale), values.m_ScaleCount, 3, s, n,
                     defaults.m_ScaleValues.Get(), defaults.m_ScaleCount, values.m_ScaleValues.Get(),
                     mask.m_ScaleValues.Get(), unboundMask, MakeVector3);
    FillKind<float>(BindingArray(binding, kClipBindFloat), values.m_FloatCount, 1, s, n,
                    defaults.m_FloatValues.Get(), defaults.m_FloatCount, values.m_FloatValues.Get(),
                    mask.m_FloatValues.Get(), unboundMask, MakeFloat);
    FillKind<int32_t>(BindingArray(binding, kClipBindInt), values.m_IntCount, 1, s, n,
                      defaults.m_IntValues.Get(), defaults.m_IntCount, values.m_IntValues.Get(),
                      mask.m_IntValues.Get(), unboundMask, MakeInt);
}

// Collects the clip's first and last values in the same layout as the sampled ones, for loop
// blending and additive layers. It reads the mask that FillValuesFromClip has written, so it must
// run after it. Entries that are unmarked or unbound are left untouched in both arrays.
void FillClipStartStopValues(const ClipMuscleConstant& clip, const AnimationSetClip& binding,
                             ValueArray& start, ValueArray& stop, const ValueArrayMask& mask)
{
    const ValueDelta* deltas = clip.m_ValueArrayDelta.Get();
    const uint32_t n = deltas != nullptr ? clip.m_ValueArrayDeltaSize : 0;
    auto fill4 = [&](ClipBindingKind kind, uint32_t count, uint32_t components,
                     const OffsetPtr<uint8_t>& bytes, OffsetPtr<float4>& a, OffsetPtr<float4>& b)
    {
        // A kind without a mask array is skipped altogether.
        for (uint32_t i = 0; i < count && bytes.Get() != nullptr; ++i)
        {
            const int32_t curve = CheckedCurve(BindingArray(binding, kind), i, components, n);
            if (bytes.Get()[i] == 0 || curve < 0)
                continue;
            // The deltas are indexed by the same curve numbers as the samples. The fourth one is
            // read only for quaternions, because CheckedCurve vouched for just three entries with
            // the other kinds.
            const ValueDelta* d = deltas + curve;
            a.Get()[i] =
                float4(d[0].m_Start, d[1].m_Start, d[2].m_Start, components == 4 ? d[3].m_Start : 0.0f);
            b.Get()[i] = float4(d[0].m_Stop, d[1].m_Stop, d[2].m_Stop, components == 4 ? d[3].m_Stop : 0.0f);
        }
    };
    fill4(kClipBindPosition, start.m_PositionCount, 3, mask.m_PositionValues, start.m_PositionValues,
          stop.m_PositionValues);
    fill4(kClipBindQuaternion, start.m_QuaternionCount, 4, mask.m_QuaternionValues, start.m_QuaternionValues,
          stop.m_QuaternionValues);
    fill4(kClipBindScale, start.m_ScaleCount, 3, mask.m_ScaleValues, start.m_ScaleValues, stop.m_ScaleValues);
    for (uint32_t i = 0; i < start.m_FloatCount && mask.m_FloatValues.Get() != nullptr; ++i)
    {
        const int32_t curve = CheckedCurve(BindingArray(binding, kClipBindFloat), i, 1, n);
        if (mask.m_FloatValues.Get()[i] == 0 || curve < 0)
            continue;
        start.m_FloatValues.Get()[i] = deltas[curve].m_Start;
        stop.m_FloatValues.Get()[i] = deltas[curve].m_Stop;
    }
    for (uint32_t i = 0; i < start.m_IntCount && mask.m_IntValues.Get() != nullptr; ++i)
    {
        const int32_t curve = CheckedCurve(BindingArray(binding, kClipBindInt), i, 1, n);
        if (mask.m_IntValues.Get()[i] == 0 || curve < 0)
            continue;
        // Cut toward zero exactly as MakeInt does, so that start and stop values agree with the
        // sampled integers.
        start.m_IntValues.Get()[i] = static_cast<int32_t>(deltas[curve].m_Start);
        stop.m_IntValues.Get()[i] = static_cast<int32_t>(deltas[curve].m_Stop);
    }
}

// Re-expresses the motion frames (the current one, and the loop's start and stop) as the
// root-motion bone's local place under a root moved by them: a root moved +2 along x leaves the
// bone 2 behind its hips. Only these frames change; the velocity the animator moves the object
// by stays the clip's, so the re-expression never turns a walk around.
void ComputeRootBoneMotion(const AvatarConstant& avatar, xform* const* xforms, uint32_t count,
                           BlobAllocator& allocator)
{
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const SkeletonPose* defaults = avatar.m_DefaultPose.Get();
    const int32_t bone = avatar.m_RootMotionBoneIndex;
    // The skeleton's root itself, or a stored link that does not lead toward it: the motion is
    // already relative to the root and stays as it is.
    if (skeleton == nullptr || defaults == nullptr || bone <= 0 || uint32_t(bone) >= skeleton->m_Count ||
        skeleton->m_Node.Get() == nullptr)
        return;
    const int32_t parent = skeleton->m_Node.Get()[bone].m_ParentId;
    if (parent < 0 || parent >= bone)
        return;
    // Both poses are scratch memory. If either cannot be made, the frames keep the values the clip
    // gave them.
    SkeletonPose* local = CreateSkeletonPose(*skeleton, allocator);
    SkeletonPose* global = CreateSkeletonPose(*skeleton, allocator);
    if (local != nullptr && global != nullptr && local->m_Count == skeleton->m_Count &&
        global->m_Count == skeleton->m_Count)
    {
        SkeletonPoseCopy(*defaults, *local);
        // This full pass sets the bone's global place from the default pose. The loop below never
        // recomputes that entry, so it stays the fixed reference for each frame.
        SkeletonPoseComputeGlobal(*skeleton, *local, *global);
        xform* l = local->m_X.Get();
        for (uint32_t i = 0; i < count; ++i)
        {
            if (xforms[i] == nullptr)
                continue;
            l[0] = *xforms[i];
            // Only the chain from the parent upward follows the moved root; the bone's global
            // place stays where it was. Solving the bone's local place against the moved parent
            // then gives the wanted frame. For an unrotated bone directly under the root, at 0.5
            // along x by default, a frame of +2 yields -1.5.
            SkeletonPoseComputeGlobalChain(*skeleton, *local, *global, parent, -1);
            SkeletonPoseComputeLocalChain(*skeleton, *global, *local, bone, bone);
            l[0] = xform();
            *xforms[i] = l[bone];
        }
    }
    ReleaseSkeletonPose(global, allocator);
    ReleaseSkeletonPose(local, allocator);
}

bool HumanPoseMaskTest(const HumanPoseMask& mask, uint32_t index)
{
    // An index past the last bit counts as switched off and is not looked up.
    if (index >= kMaskBitCount)
        return false;
    return MaskBit(mask, index);
}

// AnimationPlayable

AnimationPlayable::AnimationPlayable()
{
    // GetAnimationInput casts a Playable to this class on the strength of this tag alone, so both
    // constructors must set it and other families must not use it.
    SetFamily(kFamilyAnimation);
}

AnimationPlayable::AnimationPlayable(MonoObject* managed) : Playable(managed)
{
    SetFamily(kFamilyAnimation);
}

AnimationPlayable::~AnimationPlayable() = default;

// The flag falls here, so a derived class that frees memory depending on m_Prepared has to do so
// before calling this version.
void AnimationPlayable::ReleaseHandle()
{
    m_Prepared = false;
    Playable::ReleaseHandle();
}

// The change is recorded even if the connection failed. ConnectAnimation lowers the flag again
// after it has connected two nodes.
bool AnimationPlayable::SetInputConnection(Playable* source, int32_t port)
{
    const bool connected = Playable::SetInputConnection(source, port);
    m_TopologyChanged = true;
    return connected;
}

// Gives null for a port out of range, an empty port, the player marker and a node of another
// family, so the loops below need one test only.
AnimationPlayable* AnimationPlayable::GetAnimationInput(int32_t port) const
{
    if (port < 0 || port >= GetInputCount())
        return nullptr;
    Playable* node = GetInputPort(port).playable;
    // The marker is a special pointer value, so it is compared before GetFamily would read through
    // it.
    if (node == nullptr || node == kPlayerMarker || node->GetFamily() != kFamilyAnimation)
        return nullptr;
    return static_cast<AnimationPlayable*>(node);
}

// Prepares this node alone; PrepareGraph does the walk over the inputs.
void AnimationPlayable::Prepare(const EvaluationInput&)
{
    m_Prepared = true;
}

// The inputs all write to the same output in port order and weights are ignored, so what a later
// input writes replaces an earlier result. Without animation inputs the output stays as it was.
void AnimationPlayable::Evaluate(const EvaluationInput& input, const EvaluationParams& params,
                                 EvaluationOutput& output)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* node = GetAnimationInput(i))
            node->Evaluate(input, params, output);
}

// Depth first in port order. A clip that is reachable by two paths appears twice in the list.
void AnimationPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* node = GetAnimationInput(i))
            node->CollectAnimationClips(clips);
}

// Lowers the change flag on the way down, so IsTopologyChanged reports only what has changed since
// the last pass. An override has to call this version to keep that true for itself and its inputs.
void AnimationPlayable::BindingPass(const EvaluationInput& input, EvaluationOutput* output)
{
    m_TopologyChanged = false;
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* node = GetAnimationInput(i))
            node->BindingPass(input, output);
}

// Weights multiply along the path: 0.5 into a port of weight 0.5 arrives as 0.25. Inputs of weight
// 0 are visited too, because a clip whose state is being entered or left still sends its events.
void AnimationPlayable::WeightedPass(float w, dynamic_array<AnimationEventRequest>& events)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* node = GetAnimationInput(i))
            node->WeightedPass(
                static_cast<float>(static_cast<double>(w) * static_cast<double>(GetInputPort(i).weight)),
                events);
}

void AnimationPlayable::CollectControllerPlayables(dynamic_array<AnimationPlayable*>& list)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* node = GetAnimationInput(i))
            node->CollectControllerPlayables(list);
}

void AnimationPlayable::InstantiateBehaviours(Object* owner)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* node = GetAnimationInput(i))
            node->InstantiateBehaviours(owner);
}

void AnimationPlayable::DestroyBehaviours()
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* node = GetAnimationInput(i))
            node->DestroyBehaviours();
}

// Asks this node first, then its animation inputs depth first, and stops at the first change
// found. Nothing is reset here; that is left to BindingPass and the connect helpers.
bool AnimationPlayable::IsTopologyChanged() const
{
    if (m_TopologyChanged)
        return true;
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* node = GetAnimationInput(i); node != nullptr && node->IsTopologyChanged())
            return true;
    return false;
}

void AnimationPlayable::Refresh()
{
    PrefetchInputs();
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* node = GetAnimationInput(i))
            node->Refresh();
}

void AnimationPlayable::RegisterUsers(dynamic_array<UserList*>& users)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* node = GetAnimationInput(i))
            node->RegisterUsers(users);
}

// Joins the inputs' result codes with a bitwise or, starting from 1: a node without animation
// inputs returns 1, and inputs that answer 1 and 4 give 5. The getters hand the same pointer to
// each input, so the last one to write it decides the value. The macro ends without a semicolon,
// which its user supplies.
#define ZELVA_FORWARD_PARAMETER(call)                                                                        \
    int32_t result = 1;                                                                                      \
    for (int32_t i = 0; i < GetInputCount(); ++i)                                                            \
        if (AnimationPlayable* node = GetAnimationInput(i))                                                  \
            result |= node->call;                                                                            \
    return result

int32_t AnimationPlayable::SetFloat(uint32_t id, float value)
{
    ZELVA_FORWARD_PARAMETER(SetFloat(id, value));
}
int32_t AnimationPlayable::GetFloat(uint32_t id, float* value)
{
    ZELVA_FORWARD_PARAMETER(GetFloat(id, value));
}
int32_t AnimationPlayable::SetInteger(uint32_t id, int32_t value)
{
    ZELVA_FORWARD_PARAMETER(SetInteger(id, value));
}
int32_t AnimationPlayable::GetInteger(uint32_t id, int32_t* value)
{
    ZELVA_FORWARD_PARAMETER(GetInteger(id, value));
}
int32_t AnimationPlayable::SetBool(uint32_t id, bool value)
{
    ZELVA_FORWARD_PARAMETER(SetBool(id, value));
}
int32_t AnimationPlayable::GetBool(uint32_t id, bool* value)
{
    ZELVA_FORWARD_PARAMETER(GetBool(id, value));
}
int32_t AnimationPlayable::ResetTrigger(uint32_t id)
{
    ZELVA_FORWARD_PARAMETER(ResetTrigger(id));
}
int32_t AnimationPlayable::SetTrigger(uint32_t id)
{
    ZELVA_FORWARD_PARAMETER(SetTrigger(id));
}
#undef ZELVA_FORWARD_PARAMETER

namespace
{
// How deep this thread is in DestroySubtree calls.
thread_local int tSubtreeDestroyDepth = 0;
} // namespace

// Runs the staged walk to its end. It only asks for memory ahead of use and changes no node, so
// leaving it out would cost time but not alter a result.
void AnimationPlayable::PrefetchGraph() const
{
    GraphPrefetch walk(this);
    while (walk.Step())
    {
    }
}

AnimationPlayable::GraphPrefetch::GraphPrefetch(const AnimationPlayable* root)
{
    if (root == nullptr)
        return;
    m_Level[0] = root;
    m_Count = m_Total = 1;
    m_Stage = Stage::kNodes;
    // Only the address is used here. The node itself is first read by the kNodes stage, in the
    // next Step.
    PrefetchForRead(root);
}

// One call does one stage for the current level: nodes, port blocks, input ports, then nodes again
// one level down. It returns false once the walk is over. A lone node without inputs takes three
// calls, the third finding no inputs and returning false.
bool AnimationPlayable::GraphPrefetch::Step()
{
    // Each stage reads only what the one before asked for, for the whole level at once.
    switch (m_Stage)
    {
    case Stage::kNodes:
    {
        // The family is read once the node's line was asked for: only animation nodes lead on.
        size_t kept = 0;
        // Compacts the level in place; the write position never passes the read position, so no
        // unread entry is lost.
        for (size_t i = 0; i < m_Count; ++i)
            if (m_Level[i]->GetFamily() == kFamilyAnimation)
                m_Level[kept++] = m_Level[i];
        m_Count = kept;
        for (size_t i = 0; i < m_Count; ++i)
            m_Level[i]->PrefetchPortBlock();
        m_Stage = m_Count > 0 ? Stage::kPortBlocks : Stage::kDone;
        break;
    }
    case Stage::kPortBlocks:
        for (size_t i = 0; i < m_Count; ++i)
            m_Level[i]->PrefetchInputPorts();
        m_Stage = Stage::kInputPorts;
        break;
    case Stage::kInputPorts:
    {
        const Playable* next[kMaxNodes];
        size_t found = 0;
        // m_Total counts the root and each input queued during the whole walk. As it begins at 1,
        // at most kMaxNodes - 1 inputs can be found, so the local array cannot overflow, and a
        // graph with a cycle still ends. A node met twice counts twice.
        for (size_t i = 0; i < m_Count; ++i)
            for (int32_t p = 0; p < m_Level[i]->GetInputCount() && m_Total < kMaxNodes; ++p)
            {
                const Playable* input = m_Level[i]->GetInputPort(p).playable;
                if (input == nullptr || input == kPlayerMarker)
                    continue;
                PrefetchForRead(input);
                next[found++] = input;
                ++m_Total;
            }
        // The next level replaces this one only after the whole of it has been read.
        std::copy(next, next + found, m_Level);
        m_Count = found;
        m_Stage = found > 0 ? Stage::kNodes : Stage::kDone;
        break;
    }
    case Stage::kDone:
        return false;
    }
    return m_Stage != Stage::kDone;
}

void AnimationPlayable::PrefetchSubtreeTeardown() const
{
    // Breadth first over the animation inputs, as far as the bound; a node met twice is
    // listed twice, which costs a prefetch.
    constexpr size_t kMaxNodes = 256;
    const Playable* nodes[kMaxNodes];
    size_t count = 0;
    nodes[count++] = this;
    // The array serves as its own queue: inputs are appended at the end while this index catches
    // up. Only animation nodes are put in, which makes the cast valid. The bound also ends the
    // walk on a cycle.
    for (size_t next = 0; next < count; ++next)
    {
        const auto* node = static_cast<const AnimationPlayable*>(nodes[next]);
        for (int32_t i = 0; i < node->GetInputCount() && count < kMaxNodes; ++i)
            if (const AnimationPlayable* input = node->GetAnimationInput(i))
                nodes[count++] = input;
    }
    Playable::PrefetchLiveEntries(nodes, count);
    // Asks for the cache line of the byte just before the node, which can be a different line from
    // the node's own.
    for (size_t i = 0; i < count; ++i)
        PrefetchForRead(reinterpret_cast<const char*>(nodes[i]) - 1);
}

// Destroys the animation nodes below this one, then the node itself. Inputs of other families are
// neither disconnected nor destroyed here.
void AnimationPlayable::DestroySubtree(BlobAllocator& allocator)
{
    // A cycle would lead back to a node whose destruction is still under way; the flag turns that
    // second visit into a no-op.
    if (m_BeingDestroyed)
        return;
    m_BeingDestroyed = true;
    // Only the outermost call on this thread prefetches, since its walk already goes down through
    // the levels that the nested calls will handle.
    if (tSubtreeDestroyDepth == 0)
        PrefetchSubtreeTeardown();
    ++tSubtreeDestroyDepth;
    PrefetchInputs();
    // Ports below i are already dealt with, so the inner search starts at i. If a node sits in
    // ports 0 and 2, both are emptied during the first round; port 2 then reads as empty and the
    // node is destroyed once.
    for (int32_t i = 0; i < GetInputCount(); ++i)
    {
        AnimationPlayable* node = GetAnimationInput(i);
        if (node == nullptr)
            continue;
        // The same node may sit in several ports: each port forgets it before it goes.
        for (int32_t j = i; j < GetInputCount(); ++j)
            if (GetInputPort(j).playable == node)
                Playable::Disconnect(this, j);
        node->DestroySubtree(allocator);
    }
    --tSubtreeDestroyDepth;
    // This frees the object itself, so it has to be the last statement and the depth is lowered
    // before it.
    DestroySelf(allocator);
}

// The memory belongs to the allocator, so the destructor is called by hand and the block freed
// afterwards. The allocator must be the one the node was made with.
void AnimationPlayable::DestroySelf(BlobAllocator& allocator)
{
    this->~AnimationPlayable();
    allocator.Free(this);
}

// AnimationClipPlayable

AnimationClipPlayable::~AnimationClipPlayable()
{
    FreeClipMemory();
}

// Clearing the pointer keeps ReleaseHandle followed by the destructor from freeing the same block
// twice.
void AnimationClipPlayable::FreeClipMemory()
{
    DestroyClipMemory(m_ClipMemory, m_Allocator);
    m_ClipMemory = nullptr;
}

void AnimationClipPlayable::PrepareFrame(FrameData* frameData, Playable*)
{
    // The update id lets a node that is reached by several paths advance only once per update. A
    // paused node keeps its times as they are.
    if (frameData == nullptr || GetPlayState() == kPlayStatePaused || frameData->updateId == m_LastUpdateId)
        return;
    // The old time is kept because events and root motion work on the span from previous to
    // current. With time 10.0, last time 9.5 and speed 2, the clip moves on by 1.0.
    m_PreviousTime = m_Time;
    const float delta = static_cast<float>(frameData->time - frameData->lastTime);
    m_Time = static_cast<float>(static_cast<double>(m_Time) + static_cast<double>(delta * m_Speed));
    m_LastUpdateId = frameData->updateId;
}

// The jump is recorded as a step, so the next evaluation sees the span from the old time to the
// new one.
void AnimationClipPlayable::SetTime(double time)
{
    m_PreviousTime = m_Time;
    m_Time = static_cast<float>(time);
}

void AnimationClipPlayable::ReleaseHandle()
{
    // The flag must be read before the base call lowers it. The clip constant and entry stay set,
    // but Evaluate also demands clip memory and so falls back to the defaults until the next
    // Prepare.
    if (m_Prepared)
        FreeClipMemory();
    AnimationPlayable::ReleaseHandle();
}

// Drops the link to the animation set so that the next Prepare looks the clip up again. Until then
// Evaluate takes its default path.
void AnimationClipPlayable::Refresh()
{
    if (!m_Prepared)
        return;
    FreeClipMemory();
    m_ClipConstant = nullptr;
    m_ClipEntry = nullptr;
    m_Prepared = false;
}

// Finds this node's clip in the animation set by comparing muscle clip pointers, and makes
// sampling memory for the first match. The entry is kept as a pointer into the set's array, so
// that array must stay in place until the node is refreshed or released.
void AnimationClipPlayable::Prepare(const EvaluationInput& input)
{
    if (m_Prepared)
        return;
    const AnimationSet* set = input.m_AnimationSet;
    const ClipMuscleConstant* own = MuscleClipOf(m_Clip);
    if (set != nullptr && set->m_ClipConstant != nullptr && own != nullptr)
    {
        for (uint32_t c = 0; c < set->m_ClipCount; ++c)
        {
            const AnimationSetClip& entry = set->m_ClipConstant[c];
            if (entry.m_Clip != own || own->m_Clip.IsNull())
                continue;
            const Clip& clip = *own->m_Clip.Get();
            const uint32_t total = GetClipCurveCount(clip);
            // The stored count can only lower the number of curves: 12 stored of 20 gives 12,
            // while 30 stored is held to 20.
            const uint32_t count =
                input.m_UseStoredCurveCounts ? std::min(entry.m_TotalUsedOptimizedCurveCount, total) : total;
            FreeClipMemory();
            m_ClipMemory = CreateClipMemory(clip, int32_t(count), m_Allocator);
            // Entry and constant are set only along with the memory, since Evaluate needs all
            // three to sample.
            if (m_ClipMemory != nullptr)
            {
                m_ClipEntry = &entry;
                m_ClipConstant = own;
            }
            break;
        }
    }
    // Set even if nothing matched, so the search is not repeated on each call. Refresh or
    // ReleaseHandle lowers the flag and allows a new one.
    m_Prepared = true;
}

// Before Prepare has found a match, the length comes straight from the clip, so callers need not
// wait for it.
float AnimationClipPlayable::GetClipLength() const
{
    return ConstantLength(m_ClipConstant != nullptr ? m_ClipConstant : MuscleClipOf(m_Clip));
}

void AnimationClipPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    if (m_Clip != nullptr)
        clips.push_back(m_Clip);
    AnimationPlayable::CollectAnimationClips(clips);
}

Object* AnimationClipPlayable::GetPlayedAsset()
{
    return m_Clip;
}

// Queues one event request for the clip, holding the span of time it passed in this step, and then
// passes the weight on to the inputs. At weight 0 a clip is silent unless its state is being
// entered or left.
void AnimationClipPlayable::WeightedPass(float w, dynamic_array<AnimationEventRequest>& events)
{
    const bool enter = (m_MessageFlags & kStateMessageEnter) != 0;
    const bool exit = (m_MessageFlags & kStateMessageExit) != 0;
    const ClipMuscleConstant* constant = MuscleClipOf(m_Clip);
    if (m_Clip != nullptr && !m_Clip->GetEvents().empty() && (w > 0.0f || enter || exit))
    {
        float length = ConstantLength(constant);
        // Keeps the divisions below defined for a clip without length; its times then go through
        // unscaled.
        if (length == 0.0f)
            length = 1.0f;
        AnimationEventRequest request;
        request.m_Clip = m_Clip;
        request.m_Time = m_Time / length;
        request.m_PreviousTime = m_PreviousTime / length;
        request.m_StateInfo = m_StateInfo;
        request.m_ClipInstanceID = m_Clip->GetInstanceID();
        request.m_Weight = w;
        request.m_Speed = m_StateInfo.m_SpeedMultiplier * m_Direction;
        // Without a muscle clip the range is 0 to 1, because the zero length was replaced by 1
        // above, and there is neither offset nor looping.
        const float start = constant != nullptr ? constant->m_StartTime : 0.0f;
        const float stop = constant != nullptr ? constant->m_StopTime : length;
        const float offset = (constant != nullptr ? constant->m_CycleOffset : 0.0f) + m_CycleOffset;
        const bool loop = constant != nullptr && constant->m_LoopTime;
        float effective = 0.0f, cycles = 0.0f;
        const float now = request.m_Time;
        const float before = request.m_PreviousTime;
        // Current and previous time go through the same conversion, so they can be compared
        // afterwards. The last argument says whether the time with its offset lies before zero.
        request.m_Time = ComputeClipTime(now, start, stop, offset, loop, m_Direction, &effective, &cycles,
                                         now + offset < 0.0f);
        request.m_PreviousTime = ComputeClipTime(before, start, stop, offset, loop, m_Direction, &effective,
                                                 &cycles, before + offset < 0.0f);
        // Moving the previous time to just outside the clip, -0.000001 or 1.000001, puts the first
        // or last frame strictly inside the span. The second case serves a clip entered at its
        // end.
        if (enter)
        {
            // Events on the first or last frame fire when the state is entered there.
            if (request.m_Time == 0.0f || request.m_PreviousTime == 0.0f)
                request.m_PreviousTime = -0.000001f;
            if (request.m_Time == 1.0f || request.m_PreviousTime == 1.0f)
                request.m_PreviousTime = 1.000001f;
        }
        else if (exit && loop && m_StateMemory != nullptr)
        {
            // When a looping state is left, the step is cut off at the end of the transition.
            const float end = m_StateMemory->m_TransitionStartTime + m_StateMemory->m_TransitionDuration;
            const float l = ComputeClipTime(end, start, stop, offset, loop, m_Direction, &effective, &cycles,
                                            end + offset < 0.0f);
            if (stop >= l)
            {
                request.m_Time = l;
                // Keeps the span from running backwards: with a previous time of 0.9 and an end at
                // 0.8, both become 0.8 and the span is empty.
                request.m_PreviousTime = std::min(request.m_PreviousTime, l);
            }
        }
        events.push_back(request);
    }
    AnimationPlayable::WeightedPass(w, events);
}

// Samples the clip in a fixed order: root motion, curves, typed values, human pose or root bone,
// and last the loop or additive correction, which needs the mask and values made before it. A node
// that has not been prepared writes defaults or nothing.
void AnimationClipPlayable::Evaluate(const EvaluationInput& input, const EvaluationParams& params,
                                     EvaluationOutput& output)
{
    if (output.m_Values == nullptr || output.m_Mask == nullptr)
        return;
    const ClipMuscleConstant* constant = m_ClipConstant;
    const Clip* clip = constant != nullptr ? constant->m_Clip.Get() : nullptr;
    if (clip == nullptr || m_ClipEntry == nullptr || m_ClipMemory == nullptr ||
        input.m_ValueConstant == nullptr)
    {
        // With writeDefaults, a value the clip does not animate is not marked written, so lower
        // layers and the final default fill decide it; without it the default counts as written.
        if (!m_WriteDefaults)
        {
            // The mask is set before the copy because CopyValuesMasked only touches marked values.
            // Defaults handed down by a layer mixer take precedence over the graph's own.
            SetMask(*output.m_Mask, 1);
            const ValueArray* defaults =
                params.m_DefaultValues != nullptr ? params.m_DefaultValues : input.m_DefaultValues;
            if (defaults != nullptr)
                CopyValuesMasked(*defaults, *output.m_Values, *output.m_Mask);
        }
        else
            SetMask(*output.m_Mask, 0);
        ResetMotionAndPoses(input, output);
        return;
    }

    const float length = ConstantLength(constant);
    ClipInput clipInput;
    // Times become multiples of the clip's length: 3 seconds into a clip of length 2 gives 1.5,
    // one full pass and a half. A clip of length 0 is taken at time 0.
    clipInput.time = length != 0.0f ? m_Time / length : 0.0f;
    clipInput.previousTime = length != 0.0f ? m_PreviousTime / length : 0.0f;
    clipInput.targetIndex = std::clamp(params.m_TargetIndex, 0, 5);
    clipInput.targetTime = params.m_TargetNormalizedTime;
    clipInput.speed = m_Direction;
    clipInput.mirror = m_Mirror;
    clipInput.cycleOffset = m_CycleOffset;
    const float offset = constant->m_CycleOffset + m_CycleOffset;
    float effective = 0.0f, cycles = 0.0f;
    // `cycles` is filled here and used at the very end, as the weight of the loop correction.
    const float clipTime = ComputeClipTime(clipInput.time, constant->m_StartTime, constant->m_StopTime,
                                           offset, constant->m_LoopTime, m_Direction, &effective, &cycles,
                                           clipInput.time + offset < 0.0f);

    MotionOutput* motion = (input.m_HasMotion || input.m_Humanoid) ? output.m_Motion : nullptr;
    if (motion != nullptr)
    {
        // For a humanoid only the previous motion is sampled at this point; EvaluateHumanClip
        // completes it once the curves are there. Other clips get their root motion from this one
        // call.
        if (input.m_Humanoid)
            SamplePreviousMotion(*constant, clipInput, *motion, *m_ClipMemory);
        else
            EvaluateClipRootMotion(*constant, clipInput, *motion, *m_ClipMemory);
    }

    ClipOutput* sampled = CreateClipOutput(*clip, m_Allocator);
    if (sampled == nullptr)
        return;
    SampleClip(*clip, clipTime, *m_ClipMemory, *sampled);
    // With write-defaults off, the defaults passed in the parameters win, so an unanimated value
    // can hold what the first layer showed. If none are passed, the graph's defaults serve.
    const ValueArray* defaults = (m_WriteDefaults || params.m_DefaultValues == nullptr)
                                     ? input.m_DefaultValues
                                     : params.m_DefaultValues;
    static const ValueArray kNoDefaults;
    FillValuesFromClip(defaults != nullptr ? *defaults : kNoDefaults, *m_ClipEntry, *sampled,
                       *output.m_Values, *output.m_Mask, m_WriteDefaults ? 0 : 1);

    const bool loopPose = constant->m_LoopTime && constant->m_LoopBlend;
    ValueArray* startValues = nullptr;
    ValueArray* stopValues = nullptr;
    if (loopPose || params.m_Additive)
    {
        startValues = CreateValueArray(*input.m_ValueConstant, m_Allocator);
        stopValues = CreateValueArray(*input.m_ValueConstant, m_Allocator);
        // Has to follow FillValuesFromClip, whose mask tells which values belong to the clip.
        if (startValues != nullptr && stopValues != nullptr)
            FillClipStartStopValues(*constant, *m_ClipEntry, *startValues, *stopValues, *output.m_Mask);
    }

    if (motion != nullptr)
    {
        if (input.m_Humanoid)
        {
            if (output.m_HumanPose != nullptr)
            {
                EvaluateHumanClip(*constant, clipInput, *sampled, *motion, *output.m_HumanPose,
                                  *m_ClipMemory);
                if (params.m_Additive)
                    SubtractHumanStartPose(*constant, *motion, *output.m_HumanPose);
                // Copied after the subtraction, so both poses hold the same difference on an
                // additive layer.
                if (output.m_SecondHumanPose != nullptr)
                    HumanPoseCopy(*output.m_SecondHumanPose, *output.m_HumanPose, false);
            }
        }
        else if (HasRootMotionBone(input))
        {
            if (params.m_Additive)
                InitMotionOutput(*motion);
            else
            {
                // The loop's start and stop frames matter only to a looping clip. The current
                // frame is listed first so that a count of 1 picks it alone.
                xform* const frames[3] = {&motion->motionX, &motion->motionStartX, &motion->motionStopX};
                ComputeRootBoneMotion(*input.m_Avatar, frames, constant->m_LoopTime ? 3 : 1, m_Allocator);
            }
        }

        // A weight written by the clip wins. With write-defaults off, an unbound float is marked
        // as well, so its default counts as written. Otherwise the weight is 1 for a clip with
        // neither humanoid nor root bone, or with m_LoopBlendPositionY set, and 0 in the remaining
        // cases.
        const int32_t g = input.m_GravityWeightIndex;
        if (g >= 0 && uint32_t(g) < output.m_Values->m_FloatCount &&
            output.m_Mask->m_FloatValues.Get() != nullptr && output.m_Mask->m_FloatValues.Get()[g] != 0)
            motion->gravityWeight = output.m_Values->m_FloatValues.Get()[g];
        else
            motion->gravityWeight =
                ((!input.m_Humanoid && !HasRootMotionBone(input)) || constant->m_LoopBlendPositionY) ? 1.0f
                                                                                                     : 0.0f;
        // Turns the velocities into steps so that mixers blend distances; FinishEvaluation divides
        // by the frame's time again. A velocity of 3 over 0.5 becomes 1.5, and 1.5 / 0.5 gives 3
        // back.
        if (!params.m_LinearVelocityBlending)
        {
            motion->velocity = motion->velocity * motion->deltaTime;
            motion->angularVelocity = motion->angularVelocity * motion->deltaTime;
        }
    }

    if (startValues != nullptr && stopValues != nullptr)
    {
        // Additive play takes precedence when both apply: the first pose is taken off and no loop
        // correction is made. Otherwise the gap between first and last pose is spread over the
        // loop by `cycles`.
        if (params.m_Additive)
            SubtractReference(*startValues, *output.m_Values, *output.m_Mask);
        else if (loopPose)
            AddWeightedDifference(*startValues, *stopValues, *output.m_Values, cycles, *output.m_Mask);
    }
    DestroyValueArray(startValues, m_Allocator);
    DestroyValueArray(stopValues, m_Allocator);
    DestroyClipOutput(sampled, m_Allocator);
}

// AnimationMixerPlayable

void AnimationMixerPlayable::Evaluate(const EvaluationInput& input, const EvaluationParams& params,
                                      EvaluationOutput& output)
{
    // Evaluates the inputs one after the other into a temporary output and sums them by weight.
    // Two cases need no buffers: no active input, and a single one at full weight.
    if (output.m_Values == nullptr || output.m_Mask == nullptr)
        return;
    // A snapshot waiting for its capture takes the pose that reaches this mixer (what it showed
    // last time) before the inputs are evaluated into buffers of their own.
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (auto* snapshot = AnimationNodeAs<PoseSnapshotPlayable>(GetAnimationInput(i)))
            snapshot->CaptureShown(input, output);
    int32_t active = 0;
    int32_t first = -1;
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (GetAnimationInput(i) != nullptr && GetInputPort(i).weight > 0.0f)
        {
            ++active;
            if (first < 0)
                first = i;
        }
    // A cleared mask means nothing was written, so lower layers or the final defaults decide the
    // values.
    if (active == 0)
    {
        ClearMask(*output.m_Mask);
        ResetMotionAndPoses(input, output);
        return;
    }
    // Only a weight of exactly 1 takes this short way; a single input at 0.5 goes through the
    // blending below.
    if (active == 1 && GetInputPort(first).weight == 1.0f)
    {
        GetAnimationInput(first)->Evaluate(input, params, output);
        return;
    }
    if (input.m_ValueConstant == nullptr)
        return;
    EvaluationOutput* temporary =
        CreateEvaluationOutput(*input.m_ValueConstant, input.m_HasMotion, input.m_Humanoid,
                               output.m_SecondHumanPose == nullptr, m_Allocator);
    ValueArrayWeights* weights = CreateValueWeights(*input.m_ValueConstant, m_Allocator);
    if (temporary == nullptr || weights == nullptr)
    {
        DestroyEvaluationOutput(temporary, m_Allocator);
        DestroyValueWeights(weights, m_Allocator);
        return;
    }
    ClearMask(*output.m_Mask);
    MotionOutput* motion = (input.m_HasMotion || input.m_Humanoid) ? output.m_Motion : nullptr;
    // The sums start from zero and not from the neutral motion and pose used elsewhere, which
    // would count as one more input.
    if (motion != nullptr)
        ClearMotionOutputForAccumulation(*motion);
    if (input.m_Humanoid)
    {
        if (output.m_HumanPose != nullptr)
            HumanPoseZero(*output.m_HumanPose);
        if (output.m_SecondHumanPose != nullptr)
            HumanPoseZero(*output.m_SecondHumanPose);
    }
    float sum = 0.0f;
    for (int32_t i = 0; i < GetInputCount(); ++i)
    {
        AnimationPlayable* node = GetAnimationInput(i);
        const float w = GetInputPort(i).weight;
        // Written as a negated comparison so that a weight that is not a number is skipped too.
        if (node == nullptr || !(w > 0.0f))
            continue;
        sum += w;
        // The temporary is reused for each input, so its content has to be added to the output
        // before the next round.
        node->Evaluate(input, params, *temporary);
        AccumulateValues(*output.m_Values, *weights, *output.m_Mask, *temporary->m_Values, *temporary->m_Mask,
                         w);
        if (motion != nullptr && temporary->m_Motion != nullptr)
            AccumulateMotionOutput(*motion, *temporary->m_Motion, w, input.m_HasMotion, input.m_Humanoid,
                                   params.m_HumanMask);
        if (input.m_Humanoid)
        {
            if (output.m_HumanPose != nullptr)
                HumanPoseAccumulate(*output.m_HumanPose, *temporary->m_HumanPose, w);
            if (output.m_SecondHumanPose != nullptr && temporary->m_SecondHumanPose != nullptr)
                HumanPoseAccumulate(*output.m_SecondHumanPose, *temporary->m_SecondHumanPose, w);
        }
    }
    // Values carry weight totals of their own, because an input may leave some of them unwritten.
    // Motion and poses are normalised by the one sum: weights of 1 and 3 add up to 4 and count as
    // a quarter and three quarters.
    FinishAccumulation(*output.m_Values, *output.m_Mask, *weights, input.m_DefaultValues);
    if (motion != nullptr)
        NormalizeMotionOutput(*motion, input.m_HasMotion, input.m_Humanoid, params.m_HumanMask, sum);
    if (input.m_Humanoid)
    {
        if (output.m_HumanPose != nullptr)
            HumanPoseFinishBlend(*output.m_HumanPose, sum);
        if (output.m_SecondHumanPose != nullptr)
            HumanPoseFinishBlend(*output.m_SecondHumanPose, sum);
    }
    DestroyValueWeights(weights, m_Allocator);
    DestroyEvaluationOutput(temporary, m_Allocator);
}

// AnimationLayerMixerPlayable

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable()
{
    FreeLayerOutputs();
}

// Emptying the list makes the size test in Prepare fail for a mixer with inputs, so the buffers
// are built anew.
void AnimationLayerMixerPlayable::FreeLayerOutputs()
{
    for (EvaluationOutput* layer : m_LayerOutputs)
        DestroyEvaluationOutput(layer, m_Allocator);
    m_LayerOutputs.clear();
}

void AnimationLayerMixerPlayable::ReleaseHandle()
{
    if (m_Prepared)
        FreeLayerOutputs();
    AnimationPlayable::ReleaseHandle();
}

bool AnimationLayerMixerPlayable::SetInputConnection(Playable* source, int32_t port)
{
    const bool connected = AnimationPlayable::SetInputConnection(source, port);
    // Keeps at least one record per port, so GetLayer finds one for each input connected this way.
    // The list never shrinks here, and settings of existing layers are kept.
    while (m_Layers.size() < size_t(GetInputCount()))
        m_Layers.push_back(LayerRecord());
    return connected;
}

// The pointer leads into the list, so it must not be held across a SetInputConnection that may
// make the list grow.
LayerRecord* AnimationLayerMixerPlayable::GetLayer(int32_t index)
{
    return index >= 0 && size_t(index) < m_Layers.size() ? &m_Layers[index] : nullptr;
}

const LayerRecord* AnimationLayerMixerPlayable::GetLayer(int32_t index) const
{
    return index >= 0 && size_t(index) < m_Layers.size() ? &m_Layers[index] : nullptr;
}

void AnimationLayerMixerPlayable::Prepare(const EvaluationInput& input)
{
    if (m_Prepared)
        return;
    if (m_CacheLayerOutputs && input.m_ValueConstant != nullptr)
    {
        // One output per input, rebuilt when the number of inputs has changed. If one cannot be
        // made, the list ends up empty and Evaluate falls back to a temporary buffer.
        if (m_LayerOutputs.size() != size_t(GetInputCount()))
        {
            FreeLayerOutputs();
            for (int32_t i = 0; i < GetInputCount(); ++i)
            {
                EvaluationOutput* layer =
                    CreateEvaluationOutput(*input.m_ValueConstant, input.m_HasMotion, input.m_Humanoid,
                                           input.m_NoSecondPose, m_Allocator);
                if (layer == nullptr)
                {
                    FreeLayerOutputs();
                    break;
                }
                m_LayerOutputs.push_back(layer);
            }
        }
        // Gives the buffers valid values from the start: the first layer's buffer is read as
        // defaults before any evaluation has filled it.
        for (EvaluationOutput* layer : m_LayerOutputs)
            if (input.m_DefaultValues != nullptr)
                CopyValueArray(*input.m_DefaultValues, *layer->m_Values);
    }
    m_Prepared = true;
}

void AnimationLayerMixerPlayable::Evaluate(const EvaluationInput& input, const EvaluationParams& params,
                                           EvaluationOutput& output)
{
    if (output.m_Values == nullptr || output.m_Mask == nullptr)
        return;
    const int32_t n = GetInputCount();
    // Caching counts only while there is exactly one buffer per input; if an input was added since
    // Prepare, this evaluation uses a temporary instead.
    const bool cached = m_CacheLayerOutputs && n > 0 && m_LayerOutputs.size() == size_t(n);
    auto layerParams = [&](int32_t i)
    {
        EvaluationParams p = params;
        const LayerRecord* layer = GetLayer(i);
        p.m_Additive = layer != nullptr && layer->m_Additive;
        if (layer != nullptr && layer->m_HumanMask != nullptr)
            p.m_HumanMask = *layer->m_HumanMask;
        // With caching, each layer, the first included, takes the first layer's values as its
        // defaults. A clip with write-defaults off then holds what that layer last showed and does
        // not jump to the graph's defaults.
        if (cached)
            p.m_DefaultValues = m_LayerOutputs[0]->m_Values;
        return p;
    };

    // With one input there is nothing to blend: it writes straight to the output and the port's
    // weight is not read. The layer's masks are applied afterwards, before the copy into the
    // cache, so that the cache holds the masked result.
    if (n == 1)
    {
        AnimationPlayable* node = GetAnimationInput(0);
        if (node == nullptr)
            return;
        const EvaluationParams p = layerParams(0);
        node->Evaluate(input, p, output);
        const LayerRecord* layer = GetLayer(0);
        if (layer != nullptr && layer->m_ValueMask != nullptr)
            AndMask(*output.m_Mask, *layer->m_ValueMask);
        if (input.m_Humanoid && output.m_HumanPose != nullptr)
            HumanPoseApplyMask(*output.m_HumanPose, p.m_HumanMask);
        if (cached)
            CopyEvaluationOutput(output, *m_LayerOutputs[0], input.m_HasMotion, input.m_Humanoid,
                                 p.m_HumanMask);
        return;
    }

    // During the loop the mask is kept inverted: 1 stands for a value that no layer has settled.
    // The InvertMask at the end restores the usual meaning, so if no layer takes part the result
    // is 0, nothing written.
    SetMask(*output.m_Mask, 1);
    ResetMotionAndPoses(input, output);
    EvaluationOutput* temporary = nullptr;
    if (!cached && n > 0 && input.m_ValueConstant != nullptr)
        temporary = CreateEvaluationOutput(*input.m_ValueConstant, input.m_HasMotion, input.m_Humanoid,
                                           output.m_SecondHumanPose == nullptr, m_Allocator);
    const ValueArray* defaults = input.m_DefaultValues;
    for (int32_t i = 0; i < n; ++i)
    {
        AnimationPlayable* node = GetAnimationInput(i);
        const float w = GetInputPort(i).weight;
        // When the temporary could not be made, the target is null and the layers are skipped.
        EvaluationOutput* target = cached ? m_LayerOutputs[i] : temporary;
        if (node == nullptr || !(w > 0.0f) || target == nullptr || defaults == nullptr)
            continue;
        const EvaluationParams p = layerParams(i);
        const LayerRecord* layer = GetLayer(i);
        node->Evaluate(input, p, *target);
        // The layer's mask must be applied before blending, or the layer would change values it is
        // not meant to touch.
        if (layer != nullptr && layer->m_ValueMask != nullptr)
            AndMask(*target->m_Mask, *layer->m_ValueMask);
        BlendLayerValues(*defaults, *target->m_Values, *target->m_Mask, w, p.m_Additive, *output.m_Values,
                         *output.m_Mask);
        // Additive layers add no root motion.
        if (!p.m_Additive && (input.m_HasMotion || input.m_Humanoid) && output.m_Motion != nullptr &&
            target->m_Motion != nullptr)
            BlendMotionOutput(*output.m_Motion, *target->m_Motion, w,
                              input.m_HasMotion && layer != nullptr && layer->m_Motion, input.m_Humanoid,
                              p.m_HumanMask);
        if (input.m_Humanoid && output.m_HumanPose != nullptr && target->m_HumanPose != nullptr)
        {
            // A copy, so that dropping the hand bits for an avatar without hands leaves the
            // layer's own mask as it was.
            HumanPoseMask mask = p.m_HumanMask;
            const Human* human = input.m_Avatar != nullptr ? input.m_Avatar->m_Human.Get() : nullptr;
            if (human == nullptr || !human->m_HasLeftHand)
                SetMaskBit(mask, kMaskLeftHandBit, false);
            if (human == nullptr || !human->m_HasRightHand)
                SetMaskBit(mask, kMaskRightHandBit, false);
            auto blend = p.m_Additive ? HumanPoseAdditiveBlend : HumanPoseOverrideBlend;
            blend(*output.m_HumanPose, *target->m_HumanPose, w, mask);
            // The second pose is blended only where the layer's mask includes the root.
            if (output.m_SecondHumanPose != nullptr && target->m_SecondHumanPose != nullptr &&
                MaskBit(mask, kMaskRootBit))
                blend(*output.m_SecondHumanPose, *target->m_SecondHumanPose, w, mask);
        }
    }
    // Null when the layers are cached; those buffers stay for the next evaluation.
    DestroyEvaluationOutput(temporary, m_Allocator);
    InvertMask(*output.m_Mask);
}

// PoseSnapshotPlayable

PoseSnapshotPlayable::~PoseSnapshotPlayable()
{
    FreeStore();
}

void PoseSnapshotPlayable::FreeStore()
{
    DestroyEvaluationOutput(m_Store, m_Allocator);
    m_Store = nullptr;
}

void PoseSnapshotPlayable::ReleaseHandle()
{
    if (m_Prepared)
        FreeStore();
    AnimationPlayable::ReleaseHandle();
}

void PoseSnapshotPlayable::Prepare(const EvaluationInput& input)
{
    // Tests the store and not m_Prepared, so a pose already captured survives a repeated call, and
    // a failed allocation is tried again.
    if (m_Store == nullptr && input.m_ValueConstant != nullptr)
        m_Store = CreateEvaluationOutput(*input.m_ValueConstant, input.m_HasMotion, input.m_Humanoid,
                                         input.m_NoSecondPose, m_Allocator);
    m_Prepared = true;
}

void PoseSnapshotPlayable::BindingPass(const EvaluationInput& input, EvaluationOutput* output)
{
    // A request is served once and stays pending while there is no store or no output to copy
    // from. The full mask makes the copy complete, whatever the layer's mask is.
    if (m_CaptureRequested && output != nullptr && m_Store != nullptr)
    {
        HumanPoseMask full;
        SetFullMask(full);
        CopyEvaluationOutput(*output, *m_Store, input.m_HasMotion, input.m_Humanoid, full);
        m_CaptureRequested = false;
    }
    AnimationPlayable::BindingPass(input, output);
}

// Called both by the mixer, before it evaluates its inputs, and by Evaluate. Whichever comes first
// takes the pose and lowers the request, so the other does nothing.
void PoseSnapshotPlayable::CaptureShown(const EvaluationInput& input, const EvaluationOutput& shown)
{
    if (!m_CaptureRequested || m_Store == nullptr || shown.m_Values == nullptr)
        return;
    HumanPoseMask full;
    SetFullMask(full);
    CopyEvaluationOutput(shown, *m_Store, input.m_HasMotion, input.m_Humanoid, full);
    // The buffer's mask was cleared for the evaluation about to run; its values are all shown.
    if (m_Store->m_Mask != nullptr)
        SetMask(*m_Store->m_Mask, 1);
    m_CaptureRequested = false;
}

void PoseSnapshotPlayable::Evaluate(const EvaluationInput& input, const EvaluationParams& params,
                                    EvaluationOutput& output)
{
    // Takes effect for a snapshot that does not sit directly in a mixer. Under a mixer the request
    // has already been served, which matters because the output may then be the mixer's temporary
    // and not the pose shown.
    CaptureShown(input, output);
    if (m_Store == nullptr)
    {
        if (output.m_Mask != nullptr)
            ClearMask(*output.m_Mask);
        return;
    }
    // The layer's human mask limits the poses only; values and motion are replayed whole.
    CopyEvaluationOutput(*m_Store, output, input.m_HasMotion, input.m_Humanoid, params.m_HumanMask);
}

// Graph helpers and the evaluation wrappers

bool ConnectAnimation(Playable* source, Playable* target, int32_t sourcePort, int32_t targetPort)
{
    const bool connected = Playable::Connect(source, target, sourcePort, targetPort);
    // Lowered after connecting, since SetInputConnection raises the flag. A connection made
    // through here is thus not reported by IsTopologyChanged for these two nodes.
    if (auto* node = AnimationNodeAs<AnimationPlayable>(source))
        node->m_TopologyChanged = false;
    if (auto* node = AnimationNodeAs<AnimationPlayable>(target))
        node->m_TopologyChanged = false;
    return connected;
}

void DisconnectAnimation(Playable* node, int32_t inputPort)
{
    Playable::Disconnect(node, inputPort);
    if (auto* animation = AnimationNodeAs<AnimationPlayable>(node))
        animation->m_TopologyChanged = false;
}

// Prepares a node before its inputs. A node reached by two paths is visited twice, which the
// checks in the Prepare versions turn into little work. The recursion has no guard against a
// cycle, so the graph must not contain one.
void PrepareGraph(AnimationPlayable* node, const EvaluationInput& input)
{
    if (node == nullptr)
        return;
    node->Prepare(input);
    for (int32_t i = 0; i < node->GetInputCount(); ++i)
        PrepareGraph(node->GetAnimationInput(i), input);
}

// Goes through inputs of any family, so it reads the ports directly and has to rule out the player
// marker itself. The inputs are released first, while this node's ports can still be read.
void ReleaseGraph(Playable* node)
{
    if (node == nullptr || node == Playable::kPlayerMarker)
        return;
    for (int32_t i = 0; i < node->GetInputCount(); ++i)
        ReleaseGraph(node->GetInputPort(i).playable);
    node->ReleaseHandle();
}

// Leaves the values from the last evaluation in the buffer; a snapshot that is waiting for its
// capture reads them there.
void BeginEvaluation(const EvaluationInput& input, const EvaluationParams&, EvaluationOutput& output)
{
    if (output.m_Mask != nullptr)
        ClearMask(*output.m_Mask);
    ResetMotionAndPoses(input, output);
}

void FinishEvaluation(const EvaluationInput& input, const EvaluationParams& params, EvaluationOutput& output)
{
    if (output.m_Mask != nullptr)
    {
        // After the inversion the mask marks the values that nothing has written, and exactly
        // those get their defaults. It stays inverted when the call returns.
        InvertMask(*output.m_Mask);
        if (input.m_DefaultValues != nullptr && output.m_Values != nullptr)
            CopyValuesMasked(*input.m_DefaultValues, *output.m_Values, *output.m_Mask);
    }
    if (!(input.m_HasMotion || input.m_Humanoid) || output.m_Motion == nullptr)
        return;
    MotionOutput& motion = *output.m_Motion;
    motion.deltaTime = params.m_DeltaTime;
    if (params.m_LinearVelocityBlending)
        return;
    // With no time passed there is no speed to compute, and the division below would have a zero
    // divisor.
    if (params.m_DeltaTime == 0.0f)
    {
        motion.velocity = float4();
        motion.angularVelocity = float4();
    }
    else
    {
        const float4 dt(params.m_DeltaTime, params.m_DeltaTime, params.m_DeltaTime, params.m_DeltaTime);
        motion.velocity = motion.velocity / dt;
        motion.angularVelocity = motion.angularVelocity / dt;
    }
}
