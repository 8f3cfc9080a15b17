/*
 * Turns sampled animation values into skeleton poses and, for humanoid avatars, carries them
 * through retargeting, foot stabilisation, pivot correction and inverse kinematics to the avatar's
 * own skeleton. The output, workspace and per-frame memory records are created and destroyed here
 * through a blob allocator, and evaluation steps pass results to each other through them.
 * BodyPivotStep writes the motion result that FootStep measures avatar speed from.
 * EvaluateHumanWithFeet fills m_HumanPoseB and the local human pose, EndHumanEvaluation then
 * solves and stores the foot goals, and AvatarPoseFromHumanPose reads the finished local pose.
 * Many steps return without effect when the human skeleton or a buffer they need is absent.
 */
#include "Runtime/Animation/AvatarEvaluation.h"

#include "Runtime/Animation/AnimatorBindingConstants.h"
#include "Runtime/Animation/HumanIK.h"
#include "Runtime/Animation/HumanRetarget.h"
#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Animation/XformMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// True only when a Human record exists, it has a skeleton and that skeleton has at least one node.
// The human steps test this before they dereference m_Human or its skeleton.
bool HasHumanSkeleton(const AvatarConstant& constant)
{
    const Human* human = constant.m_Human.Get();
    const Skeleton* skeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    return skeleton != nullptr && skeleton->m_Count != 0;
}

float Length3(const float4& v)
{
    return std::sqrt(Dot3(v, v));
}

// The angle of a rotation: |2 atan((x, y, z) / w)|, w = 0 taken as 0.000001.
float RotationAngle(const float4& q)
{
    return Length3(DoubleAtan(QuatOverW(q)));
}

HumanPose* NewHumanPose(BlobAllocator& allocator)
{
    return NewBlobRecord<HumanPose>(allocator);
}

// Copies the nodes both poses have. If the destination is larger, its remaining nodes keep their
// old transforms.
void CopyPose(const SkeletonPose& source, SkeletonPose& destination)
{
    const uint32_t count = std::min(source.m_Count, destination.m_Count);
    for (uint32_t i = 0; i < count; ++i)
        destination.m_X.Get()[i] = source.m_X.Get()[i];
}

// Global transform of `node` (walking up to and not including `stop`), from a local pose.
xform ChainGlobal(const Skeleton& skeleton, const SkeletonPose& local, int32_t node, int32_t stop)
{
    // Parents are collected from the leaf upwards, so the list has to be read backwards to
    // multiply from the root side. The size test ends the walk even if parent links form a loop. A
    // `stop` that is not an ancestor has no effect, and the walk then runs to the root.
    std::vector<int32_t> chain;
    for (int32_t n = node;
         n >= 0 && n != stop && uint32_t(n) < skeleton.m_Count && chain.size() <= skeleton.m_Count;
         n = skeleton.m_Node.Get()[n].m_ParentId)
        chain.push_back(n);
    // For node 3 with parents 1 and 0 and `stop` -1, the list is 3, 1, 0 and the product is X0 *
    // X1 * X3. When `node` is negative or equals `stop`, the list is empty and the default xform
    // is returned.
    xform global;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        global = XformMul(global, local.m_X.Get()[*it]);
    return global;
}

// Zeroes only the weights; goal transforms and hint positions stay. EndHumanEvaluation decides
// from these weights whether to solve, so a cleared pose asks for no goal work until something
// sets a weight again.
void ClearGoalWeights(HumanPose& pose)
{
    for (uint32_t g = 0; g < kHumanGoalCapacity; ++g)
    {
        pose.m_GoalArray[g].m_WeightT = 0.0f;
        pose.m_GoalArray[g].m_WeightR = 0.0f;
        pose.m_GoalArray[g].m_HintWeightT = 0.0f;
    }
    pose.m_LookAtWeight = float4(0.0f, 0.0f, 0.0f, 0.0f);
}

// A negative index means the channel has no bound value. The array is touched only after the range
// test, so an empty array with count 0 yields the fallback.
float4 ValueOr(const OffsetPtr<float4>& values, uint32_t count, int32_t index, const float4& fallback)
{
    return index >= 0 && uint32_t(index) < count ? values.Get()[index] : fallback;
}

// Each of the three channels falls back by itself: a node with only a rotation binding takes its
// rotation from the values and its translation and scale from the default pose. Nodes beyond the
// default pose fall back to a default xform.
void NodeFromValues(const ValueArray& values, const SkeletonPose& defaults,
                    const NodeBindingOrdinals& ordinals, uint32_t node, SkeletonPose& pose)
{
    if (node >= pose.m_Count)
        return;
    const xform fallback = node < defaults.m_Count ? defaults.m_X.Get()[node] : xform();
    xform& x = pose.m_X.Get()[node];
    x.t = ValueOr(values.m_PositionValues, values.m_PositionCount, ordinals.m_Position, fallback.t);
    x.q = ValueOr(values.m_QuaternionValues, values.m_QuaternionCount, ordinals.m_Rotation, fallback.q);
    x.s = ValueOr(values.m_ScaleValues, values.m_ScaleCount, ordinals.m_Scale, fallback.s);
}

// Reverse of NodeFromValues. A channel without a valid ordinal is dropped, so nothing else in the
// value arrays changes.
void NodeToValues(const SkeletonPose& pose, const NodeBindingOrdinals& ordinals, uint32_t node,
                  ValueArray& values)
{
    if (node >= pose.m_Count)
        return;
    const xform& x = pose.m_X.Get()[node];
    auto put = [](OffsetPtr<float4>& array, uint32_t count, int32_t index, const float4& value)
    {
        if (index >= 0 && uint32_t(index) < count)
            array.Get()[index] = value;
    };
    put(values.m_PositionValues, values.m_PositionCount, ordinals.m_Position, x.t);
    put(values.m_QuaternionValues, values.m_QuaternionCount, ordinals.m_Rotation, x.q);
    put(values.m_ScaleValues, values.m_ScaleCount, ordinals.m_Scale, x.s);
}

// The chain from `node` up to (not including) `stop`, root side first.
std::vector<int32_t> Chain(const Skeleton& skeleton, int32_t node, int32_t stop)
{
    // Same walk as in ChainGlobal, with the same guard against looping parents. Every returned
    // index is below the skeleton's node count.
    std::vector<int32_t> chain;
    for (int32_t n = node;
         n >= 0 && n != stop && uint32_t(n) < skeleton.m_Count && chain.size() <= skeleton.m_Count;
         n = skeleton.m_Node.Get()[n].m_ParentId)
        chain.push_back(n);
    std::reverse(chain.begin(), chain.end());
    return chain;
}
} // namespace

void AvatarMemory::Transfer(BlobWrite& transfer)
{
    // The offset is taken once, before the first field, so that all fields are placed relative to
    // the same start of the record.
    const size_t start = transfer.GetActiveOffset();
    using rigformat::BlobField;
    BlobField(transfer, start, this, m_AvatarX, "m_AvatarX");
    BlobField(transfer, start, this, m_LeftFootX, "m_LeftFootX");
    BlobField(transfer, start, this, m_RightFootX, "m_RightFootX");
    BlobField(transfer, start, this, m_Pivot, "m_Pivot");
    BlobField(transfer, start, this, m_PivotWeight, "m_PivotWeight");
    BlobField(transfer, start, this, m_FirstEval, "m_FirstEval");
    BlobField(transfer, start, this, m_SkeletonPoseOutputReady, "m_SkeletonPoseOutputReady");
}

void DestroySkeletonPose(SkeletonPose* pose, BlobAllocator& allocator)
{
    if (pose == nullptr)
        return;
    // The node array is reached through the pose record, so it has to be released before the
    // record itself.
    ReleaseBlob(pose->m_X.Get(), allocator);
    allocator.Free(pose);
}

AvatarInput* CreateAvatarInput(BlobAllocator& allocator)
{
    return NewBlobRecord<AvatarInput>(allocator);
}

void DestroyAvatarInput(AvatarInput* input, BlobAllocator& allocator)
{
    ReleaseBlob(input, allocator);
}

AvatarMemory* CreateAvatarMemory(BlobAllocator& allocator)
{
    return NewBlobRecord<AvatarMemory>(allocator);
}

void DestroyAvatarMemory(AvatarMemory* memory, BlobAllocator& allocator)
{
    ReleaseBlob(memory, allocator);
}

// An avatar without a usable human skeleton still gets an output record, but none of the three
// human poses. The evaluation steps check those pointers and skip the human work.
AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, BlobAllocator& allocator)
{
    AvatarOutput* output = NewBlobRecord<AvatarOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    if (HasHumanSkeleton(constant) && constant.m_AvatarSkeleton.Get() != nullptr)
    {
        const Skeleton& skeleton = *constant.m_Human.Get()->m_Skeleton.Get();
        output->m_HumanLocalPose = CreateSkeletonPose(skeleton, allocator);
        output->m_HumanGlobalPose = CreateSkeletonPose(skeleton, allocator);
        output->m_HumanWorkPose = CreateSkeletonPose(skeleton, allocator);
        if (output->m_HumanLocalPose == nullptr || output->m_HumanGlobalPose == nullptr ||
            output->m_HumanWorkPose == nullptr)
        {
            // Any of the three allocations may have failed. DestroySkeletonPose accepts null, so
            // one call cleans up whichever poses were made.
            DestroyAvatarOutput(output, allocator);
            return nullptr;
        }
    }
    return output;
}

void DestroyAvatarOutput(AvatarOutput* output, BlobAllocator& allocator)
{
    if (output == nullptr)
        return;
    DestroySkeletonPose(output->m_HumanLocalPose, allocator);
    DestroySkeletonPose(output->m_HumanGlobalPose, allocator);
    DestroySkeletonPose(output->m_HumanWorkPose, allocator);
    allocator.Free(output);
}

AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, bool skipAvatarPose,
                                       bool forceMotionState, BlobAllocator& allocator)
{
    AvatarWorkspace* workspace = NewBlobRecord<AvatarWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    // This tests only for the Human record, which is weaker than HasHumanSkeleton: a Human without
    // skeleton nodes still gets the motion state and both human poses.
    const bool human = constant.m_Human.Get() != nullptr;
    const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    bool ok = true;
    // skipAvatarPose is honoured only for non-human avatars, because AvatarPoseFromHumanPose needs
    // m_AvatarPose as its target. A missing or empty skeleton is not a failure; the pose is just
    // not created.
    if (skeleton != nullptr && skeleton->m_Count != 0 && (!skipAvatarPose || human))
        ok = (workspace->m_AvatarPose = CreateSkeletonPose(*skeleton, allocator)) != nullptr;
    // Motion is needed by a human, by a root motion bone or on request. A non-human avatar with
    // bone index -1 and forceMotionState false gets no motion state, and ApplyMotion then leaves
    // the transform as it is.
    if (ok && (human || constant.m_RootMotionBoneIndex != -1 || forceMotionState))
    {
        workspace->m_MotionState = NewBlobRecord<MotionOutput>(allocator);
        ok = workspace->m_MotionState != nullptr;
        if (ok && human)
        {
            workspace->m_HumanPoseA = NewHumanPose(allocator);
            workspace->m_HumanPoseB = NewHumanPose(allocator);
            ok = workspace->m_HumanPoseA != nullptr && workspace->m_HumanPoseB != nullptr;
        }
    }
    if (!ok)
    {
        // The partly built workspace goes through the normal destroy path, so a caller receives
        // either a complete workspace or null.
        DestroyAvatarWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyAvatarWorkspace(AvatarWorkspace* workspace, BlobAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    // The workspace owns the blocks in this list. They are released while the record that holds
    // the list still exists.
    for (void* block : workspace->m_RuntimeBlocks)
        ReleaseBlob(block, allocator);
    DestroySkeletonPose(workspace->m_AvatarPose, allocator);
    ReleaseBlob(workspace->m_MotionState, allocator);
    ReleaseBlob(workspace->m_HumanPoseA, allocator);
    ReleaseBlob(workspace->m_HumanPoseB, allocator);
    allocator.Free(workspace);
}

// Builds the per-layer buffers. Asking for human data also brings a motion state, even when
// needMotion is false, and singleHumanPose leaves m_HumanPoseB out. If any requested buffer fails,
// everything is torn down and null is returned.
LayerEvaluationWorkspace* CreateLayerEvaluationWorkspace(const ControllerConstant& controller,
                                                         bool needMotion, bool needHuman,
                                                         bool singleHumanPose, BlobAllocator& allocator)
{
    LayerEvaluationWorkspace* workspace = NewBlobRecord<LayerEvaluationWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    workspace->m_Memory = CreateControllerMemory(controller, allocator);
    workspace->m_Workspace = CreateControllerWorkspace(controller, allocator);
    bool ok = workspace->m_Memory != nullptr && workspace->m_Workspace != nullptr;
    if (ok && (needMotion || needHuman))
        ok = (workspace->m_MotionState = NewBlobRecord<MotionOutput>(allocator)) != nullptr;
    if (ok && needHuman)
        ok = (workspace->m_HumanPoseA = NewHumanPose(allocator)) != nullptr;
    if (ok && needHuman && !singleHumanPose)
        ok = (workspace->m_HumanPoseB = NewHumanPose(allocator)) != nullptr;
    if (!ok)
    {
        DestroyLayerEvaluationWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyLayerEvaluationWorkspace(LayerEvaluationWorkspace* workspace, BlobAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    // Creation can stop after only one of the two controller records was made, so each is tested
    // before its destroy call.
    if (workspace->m_Memory != nullptr)
        DestroyControllerMemory(workspace->m_Memory, allocator);
    if (workspace->m_Workspace != nullptr)
        DestroyControllerWorkspace(workspace->m_Workspace, allocator);
    ReleaseBlob(workspace->m_MotionState, allocator);
    ReleaseBlob(workspace->m_HumanPoseA, allocator);
    ReleaseBlob(workspace->m_HumanPoseB, allocator);
    allocator.Free(workspace);
}

// Copies contents between two existing workspaces and allocates nothing; a buffer that either side
// lacks is skipped. The controller's m_Workspace is not copied, only its layer weights and values.
void CopyLayerEvaluationWorkspace(const LayerEvaluationWorkspace& source,
                                  LayerEvaluationWorkspace& destination, bool copyMotion, bool copyHuman)
{
    if (source.m_Memory != nullptr && destination.m_Memory != nullptr)
    {
        const ControllerMemory& from = *source.m_Memory;
        ControllerMemory& to = *destination.m_Memory;
        // The smaller layer count limits the copy, so extra layers in the destination keep their
        // weights.
        for (uint32_t l = 0; l < std::min(from.m_LayerCount, to.m_LayerCount); ++l)
            to.m_LayerWeights.Get()[l] = from.m_LayerWeights.Get()[l];
        if (from.m_Values.Get() != nullptr && to.m_Values.Get() != nullptr)
            CopyValueArray(*from.m_Values.Get(), *to.m_Values.Get());
    }
    // Human data travels with its motion state, so copyHuman alone is enough to copy the motion
    // too.
    if (source.m_MotionState != nullptr && destination.m_MotionState != nullptr && (copyMotion || copyHuman))
        *destination.m_MotionState = *source.m_MotionState;
    if (copyHuman && source.m_HumanPoseA != nullptr && destination.m_HumanPoseA != nullptr)
    {
        *destination.m_HumanPoseA = *source.m_HumanPoseA;
        // The second pose is optional, since a workspace made with singleHumanPose has none; the
        // first pose is still copied in that case.
        if (destination.m_HumanPoseB != nullptr && source.m_HumanPoseB != nullptr)
            *destination.m_HumanPoseB = *source.m_HumanPoseB;
    }
}

AvatarConstant* CreateEmptyAvatarConstant(BlobAllocator& allocator)
{
    AvatarConstant* constant = NewBlobRecord<AvatarConstant>(allocator);
    // Bone index 0 is a valid node, so "no root motion bone" has to be -1. CreateAvatarWorkspace
    // compares against this value when deciding on a motion state.
    if (constant != nullptr)
        constant->m_RootMotionBoneIndex = -1;
    return constant;
}

// Releases the three index arrays and the record itself. Other pointers in the constant, such as
// its skeletons and Human, are not released here.
void DestroyEmptyAvatarConstant(AvatarConstant* constant, BlobAllocator& allocator)
{
    if (constant == nullptr)
        return;
    ReleaseBlob(constant->m_HumanSkeletonIndexArray.Get(), allocator);
    ReleaseBlob(constant->m_HumanSkeletonReverseIndexArray.Get(), allocator);
    ReleaseBlob(constant->m_RootMotionSkeletonIndexArray.Get(), allocator);
    allocator.Free(constant);
}

// Splits value pairs into two value arrays: element 0 of each pair goes to `first`, element 1 to
// `second`. `table` has one entry per value, positions first, then quaternions, then scales, and
// each entry is the index of the value's first pair. A position with entry 5 reads pairs 5, 6 and
// 7.
void ValueArraysFromValuePairs(const int32_t* table, const float (*pairs)[2], uint32_t pairCount,
                               const ValueArrayMask& mask, ValueArray& first, ValueArray& second)
{
    if (table == nullptr || pairs == nullptr)
        return;
    // Shared by all three calls below and never reset between them, so the calls must keep the
    // table's order. With 2 positions, the first quaternion uses slot 2.
    uint32_t slot = 0;
    auto vectors = [&](OffsetPtr<float4>& a, OffsetPtr<float4>& b, uint32_t count, uint32_t otherCount,
                       const OffsetPtr<uint8_t>& bytes, uint32_t maskCount, int lanes, float w)
    {
        // `slot` advances in the loop header, so skipped values still use up their table entry and
        // later ones stay aligned. The counts of `first` define the layout.
        for (uint32_t i = 0; i < count; ++i, ++slot)
        {
            // A value that is masked off, or missing from the mask or from the second array, is
            // left unchanged in both arrays.
            if (i >= maskCount || bytes.IsNull() || bytes.Get()[i] == 0 || i >= otherCount)
                continue;
            const int32_t index = table[slot];
            // The sum is made in 64 bits so that a large index cannot wrap. With 10 pairs, a
            // three-lane value may start at 7 (7 + 3 = 10) but not at 8.
            if (index < 0 || uint64_t(index) + uint64_t(lanes) > pairCount)
                continue;
            // The fourth lane starts as `w`: 0 for positions and 1 for scales. Quaternions read
            // four lanes and overwrite it.
            float lane[2][4] = {{0.0f, 0.0f, 0.0f, w}, {0.0f, 0.0f, 0.0f, w}};
            for (int l = 0; l < lanes; ++l)
                for (int side = 0; side < 2; ++side)
                    lane[side][l] = pairs[index + l][side];
            a.Get()[i] = float4(lane[0][0], lane[0][1], lane[0][2], lane[0][3]);
            b.Get()[i] = float4(lane[1][0], lane[1][1], lane[1][2], lane[1][3]);
        }
    };
    vectors(first.m_PositionValues, second.m_PositionValues, first.m_PositionCount, second.m_PositionCount,
            mask.m_PositionValues, mask.m_PositionCount, 3, 0.0f);
    vectors(first.m_QuaternionValues, second.m_QuaternionValues, first.m_QuaternionCount,
            second.m_QuaternionCount, mask.m_QuaternionValues, mask.m_QuaternionCount, 4, 0.0f);
    vectors(first.m_ScaleValues, second.m_ScaleValues, first.m_ScaleCount, second.m_ScaleCount,
            mask.m_ScaleValues, mask.m_ScaleCount, 3, 1.0f);
}

// Fills a value array from a flat list of samples. `table` gives each value's first sample index
// in the order positions, quaternions, scales, floats, ints. A negative entry, or a null table,
// selects the default value and writes defaultMask; a mapped value gets mask 1.
void ValueArrayFromSamples(const int32_t* table, const float* samples, uint32_t sampleCount,
                           const ValueArray& defaults, const int32_t* intTable, uint32_t intTableCount,
                           int32_t intStride, uint8_t defaultMask, ValueArray& output, ValueArrayMask& mask)
{
    uint32_t slot = 0;
    auto sample = [&](int32_t index, int lane) -> float
    {
        // Widened to 64 bits before adding the lane, so the sum cannot overflow. A lane outside
        // the samples reads as 0.
        const int64_t at = int64_t(index) + lane;
        return at >= 0 && uint64_t(at) < sampleCount ? samples[at] : 0.0f;
    };
    auto vectors = [&](OffsetPtr<float4>& out, uint32_t count, const OffsetPtr<float4>& fallback,
                       uint32_t fallbackCount, OffsetPtr<uint8_t>& bytes, uint32_t maskCount, int lanes,
                       float w)
    {
        for (uint32_t i = 0; i < count; ++i, ++slot)
        {
            const int32_t index = table != nullptr ? table[slot] : -1;
            uint8_t* byte = i < maskCount && !bytes.IsNull() ? bytes.Get() + i : nullptr;
            if (index < 0)
            {
                // If the defaults are shorter than the output, the output value keeps what it
                // held, while the mask byte is still written.
                if (i < fallbackCount)
                    out.Get()[i] = fallback.Get()[i];
                if (byte != nullptr)
                    *byte = defaultMask;
                continue;
            }
            // A mapped value is written in full even if some lanes lie past the samples: those
            // lanes become 0 and the mask still becomes 1.
            out.Get()[i] = float4(sample(index, 0), sample(index, 1), sample(index, 2),
                                  lanes == 4 ? sample(index, 3) : w);
            if (byte != nullptr)
                *byte = 1;
        }
    };
    vectors(output.m_PositionValues, output.m_PositionCount, defaults.m_PositionValues,
            defaults.m_PositionCount, mask.m_PositionValues, mask.m_PositionCount, 3, 0.0f);
    vectors(output.m_QuaternionValues, output.m_QuaternionCount, defaults.m_QuaternionValues,
            defaults.m_QuaternionCount, mask.m_QuaternionValues, mask.m_QuaternionCount, 4, 0.0f);
    vectors(output.m_ScaleValues, output.m_ScaleCount, defaults.m_ScaleValues, defaults.m_ScaleCount,
            mask.m_ScaleValues, mask.m_ScaleCount, 3, 1.0f);
    // `slot` carries on from the vectors. With 2 positions, 2 quaternions and 2 scales, the first
    // float uses table entry 6.
    for (uint32_t i = 0; i < output.m_FloatCount; ++i, ++slot)
    {
        const int32_t index = table != nullptr ? table[slot] : -1;
        uint8_t* byte =
            i < mask.m_FloatCount && !mask.m_FloatValues.IsNull() ? mask.m_FloatValues.Get() + i : nullptr;
        if (index < 0)
        {
            if (i < defaults.m_FloatCount)
                output.m_FloatValues.Get()[i] = defaults.m_FloatValues.Get()[i];
            if (byte != nullptr)
                *byte = defaultMask;
            continue;
        }
        output.m_FloatValues.Get()[i] = sample(index, 0);
        if (byte != nullptr)
            *byte = 1;
    }
    for (uint32_t i = 0; i < output.m_IntCount; ++i, ++slot)
    {
        const int32_t index = table != nullptr ? table[slot] : -1;
        uint8_t* byte =
            i < mask.m_IntCount && !mask.m_IntValues.IsNull() ? mask.m_IntValues.Get() + i : nullptr;
        if (index < 0)
        {
            if (i < defaults.m_IntCount)
                output.m_IntValues.Get()[i] = defaults.m_IntValues.Get()[i];
            if (byte != nullptr)
                *byte = defaultMask;
            continue;
        }
        // An int sample holds a row number in intTable, not the value itself. A sample of 2.6
        // rounds to row 3, and with a stride of 4 reads entry 12. A null table or an entry outside
        // it gives 0.
        const int64_t entry = int64_t(std::lround(sample(index, 0))) * intStride;
        output.m_IntValues.Get()[i] =
            intTable != nullptr && entry >= 0 && uint64_t(entry) < intTableCount ? intTable[entry] : 0;
        if (byte != nullptr)
            *byte = 1;
    }
}

void PoseFromValueArrays(const ValueArray& values, const SkeletonPose& defaultPose,
                         const NodeBindingOrdinals* nodes, uint32_t nodeCount, const int32_t* filter,
                         bool skipRoot, SkeletonPose& pose)
{
    // skipRoot leaves node 0 as it is in `pose`. With a filter, only nodes whose entry is -1 are
    // read, so the filter must hold nodeCount entries; the others keep their present transform.
    for (uint32_t n = skipRoot ? 1 : 0; nodes != nullptr && n < nodeCount; ++n)
        if (filter == nullptr || filter[n] == -1)
            NodeFromValues(values, defaultPose, nodes[n], n, pose);
}

// Updates only the nodes from `node` up to, but not including, `stop`. The chain is bounded by the
// skeleton's node count, so `nodes` must have an entry for each skeleton node.
void PoseChainFromValueArrays(const ValueArray& values, const SkeletonPose& defaultPose,
                              const Skeleton& skeleton, const NodeBindingOrdinals* nodes, int32_t node,
                              int32_t stop, SkeletonPose& pose)
{
    for (int32_t n : Chain(skeleton, node, stop))
        if (nodes != nullptr)
            NodeFromValues(values, defaultPose, nodes[n], uint32_t(n), pose);
}

// Writes a pose back to the value arrays. It has no filter, so apart from the root under skipRoot,
// every node with bound channels overwrites its values.
void ValueArraysFromPose(const SkeletonPose& pose, const NodeBindingOrdinals* nodes, uint32_t nodeCount,
                         bool skipRoot, ValueArray& values)
{
    for (uint32_t n = skipRoot ? 1 : 0; nodes != nullptr && n < nodeCount; ++n)
        NodeToValues(pose, nodes[n], n, values);
}

// Chain counterpart of ValueArraysFromPose: values bound to nodes outside the chain, `stop`
// included, are left alone.
void ValueArraysFromPoseChain(const SkeletonPose& pose, const Skeleton& skeleton,
                              const NodeBindingOrdinals* nodes, int32_t node, int32_t stop,
                              ValueArray& values)
{
    for (int32_t n : Chain(skeleton, node, stop))
        if (nodes != nullptr)
            NodeToValues(pose, nodes[n], uint32_t(n), values);
}

void AvatarPoseFromHumanPose(const AvatarConstant& constant, const xform& avatarX, AvatarOutput& output,
                             AvatarWorkspace& workspace)
{
    if (!HasHumanSkeleton(constant) || output.m_HumanLocalPose == nullptr ||
        workspace.m_AvatarPose == nullptr)
        return;
    const Human& human = *constant.m_Human.Get();
    const Skeleton& humanSkeleton = *human.m_Skeleton.Get();
    const Skeleton* avatarSkeleton = constant.m_AvatarSkeleton.Get();
    // The twist pass changes the transforms it is given, so it runs on a copy in
    // m_HumanGlobalPose. That buffer holds local transforms from here on, and m_HumanLocalPose
    // stays as it was.
    CopyPose(*output.m_HumanLocalPose, *output.m_HumanGlobalPose);
    HumanPoseStep(human, *output.m_HumanGlobalPose, *output.m_HumanWorkPose);

    SkeletonPose& avatarPose = *workspace.m_AvatarPose;
    // The rest pose supplies the avatar nodes that no human node maps to. It must come first,
    // since the avatar transform and the human nodes are written over it.
    if (const SkeletonPose* rest = constant.m_AvatarSkeletonPose.Get())
        CopyPose(*rest, avatarPose);
    if (avatarPose.m_Count != 0)
        avatarPose.m_X.Get()[0] = avatarX;

    const int32_t* index = constant.m_HumanSkeletonIndexArray.Get();
    const uint32_t indexCount = constant.m_HumanSkeletonIndexCount;
    SkeletonPose& humanPose = *output.m_HumanGlobalPose;
    // The human pose is placed in the avatar's frame (node 0 holds the body transform built on
    // the avatar transform), so human node 1 keeps where it is by becoming relative to the
    // global transform of the avatar node that human node 0 maps to, avatar node 0 included.
    // Human node 0 then takes that node's own local transform, which the avatar pose keeps.
    if (index != nullptr && indexCount != 0 && avatarSkeleton != nullptr && index[0] >= 0 &&
        uint32_t(index[0]) < avatarPose.m_Count && humanPose.m_Count != 0)
    {
        xform* nodes = humanPose.m_X.Get();
        // With no rotation or scale, a human node 1 at height 1.0 and a mapped avatar node at
        // height 0.2 give a new local height of 0.8. Both chains read transforms changed further
        // down, so this has to precede the node 0 assignment and the final copy.
        if (humanPose.m_Count > 1 && humanSkeleton.m_Node.Get()[1].m_ParentId == 0)
            nodes[1] = XformInvMul(ChainGlobal(*avatarSkeleton, avatarPose, index[0], -1),
                                   ChainGlobal(humanSkeleton, humanPose, 1, -1));
        nodes[0] = avatarPose.m_X.Get()[index[0]];
    }
    // Human nodes mapped to -1 or beyond the avatar pose are skipped, and so are map entries past
    // the human pose.
    for (uint32_t i = 0; index != nullptr && i < indexCount && i < humanPose.m_Count; ++i)
        if (index[i] >= 0 && uint32_t(index[i]) < avatarPose.m_Count)
            avatarPose.m_X.Get()[index[i]] = humanPose.m_X.Get()[i];
}

// Finishes a human frame: sets the root, optionally derives hints, solves weighted goals and
// records the feet for the next frame. It uses m_HumanPoseB, so it belongs after
// EvaluateHumanWithFeet.
void EndHumanEvaluation(const AvatarConstant& constant, bool computeHints, AvatarMemory& memory,
                        AvatarWorkspace& workspace, AvatarOutput& output)
{
    if (!HasHumanSkeleton(constant) || workspace.m_HumanPoseB == nullptr ||
        output.m_HumanLocalPose == nullptr)
        return;
    const Human& human = *constant.m_Human.Get();
    HumanPose& pose = *workspace.m_HumanPoseB;
    const float4& look = pose.m_LookAtWeight;
    // One positive look-at or goal weight is enough to require the solve. The goal loop stops at
    // the first one it finds.
    bool ik = look.x > 0.0f || look.y > 0.0f || look.z > 0.0f || look.w > 0.0f;
    for (uint32_t g = 0; !ik && g < kHumanGoalCapacity; ++g)
        ik = pose.m_GoalArray[g].m_WeightT > 0.0f || pose.m_GoalArray[g].m_WeightR > 0.0f ||
             pose.m_GoalArray[g].m_HintWeightT > 0.0f;
    // The root has to be in place before global transforms are computed, as they all build on node
    // 0.
    if (output.m_HumanLocalPose->m_Count != 0)
        output.m_HumanLocalPose->m_X.Get()[0] = pose.m_RootX;
    // Global transforms serve only the hints and the solve, so they are not computed when neither
    // is wanted.
    if (computeHints || ik)
    {
        SkeletonPoseComputeGlobal(*human.m_Skeleton.Get(), *output.m_HumanLocalPose,
                                  *output.m_HumanGlobalPose);
        // Hints are stored in the pose before the solve, which receives that same pose.
        if (computeHints)
            for (uint32_t g = 0; g < kHumanGoalCapacity; ++g)
                pose.m_GoalArray[g].m_HintT = HumanGoalHint(human, *output.m_HumanGlobalPose, int(g));
        if (ik)
            HumanSolveGoals(human, pose, *output.m_HumanLocalPose, *output.m_HumanGlobalPose,
                            *output.m_HumanWorkPose);
    }
    // FootStep measures the next foot movement from these transforms. They are recorded even when
    // no solve took place.
    memory.m_LeftFootX = pose.m_GoalArray[0].m_X;
    memory.m_RightFootX = pose.m_GoalArray[1].m_X;
    ClearGoalWeights(pose);
}

void EvaluateHumanWithFeet(const AvatarConstant& constant, const AvatarInput& input, bool useSharedPose,
                           const xform& avatarX, AvatarMemory& memory, AvatarWorkspace& workspace,
                           AvatarOutput& output)
{
    if (!HasHumanSkeleton(constant) || workspace.m_HumanPoseB == nullptr)
        return;
    // With the shared pose the copy HumanEvaluate places the body from is m_HumanPoseA.
    HumanEvaluate(*constant.m_Human.Get(), *workspace.m_HumanPoseB,
                  useSharedPose ? workspace.m_HumanPoseA : nullptr, avatarX, output);
    // Weights left in the pose are dropped before the foot steps, which set translation and
    // rotation weights to 1 for their own goals. Clearing afterwards would cancel those goals.
    ClearGoalWeights(*workspace.m_HumanPoseB);
    if (input.m_ApplyFootSteps)
    {
        FootStep(constant, input, true, memory, workspace, output);
        FootStep(constant, input, false, memory, workspace, output);
    }
}

// Sets one foot goal to full weight, limits how fast it may move from its remembered transform,
// and then spreads the feet. Goal 0 is the left foot and goal 1 the right.
void FootStep(const AvatarConstant& constant, const AvatarInput& input, bool left, AvatarMemory& memory,
              AvatarWorkspace& workspace, const AvatarOutput& output)
{
    if (!HasHumanSkeleton(constant) || workspace.m_HumanPoseB == nullptr)
        return;
    const Human& human = *constant.m_Human.Get();
    HumanGoal& goal = workspace.m_HumanPoseB->m_GoalArray[left ? 0 : 1];
    xform& stored = left ? memory.m_LeftFootX : memory.m_RightFootX;
    const float dt = input.m_DeltaTime;

    // Avatar movement this frame, from the remembered transform to the new motion result.
    // BodyPivotStep writes m_MotionX from that same remembered transform, so it has to run before
    // this.
    const xform avatarMotion = XformInvMulNoScale(memory.m_AvatarX, output.m_MotionX);
    const float avatarSpeed = Length3(avatarMotion.t) / dt;
    const float avatarAngularSpeed = RotationAngle(avatarMotion.q) / dt;
    goal.m_WeightT = 1.0f;
    goal.m_WeightR = 1.0f;

    // On the first evaluation there is no earlier foot transform to measure from, so the goal is
    // taken unchanged.
    if (input.m_StabilizeFeet && !memory.m_FirstEval && workspace.m_MotionState != nullptr)
    {
        const MotionOutput& state = *workspace.m_MotionState;
        // The motion state holds the clip's foot speeds, for a body of height 1, while the goals
        // stand in the world: the linear limit takes the human's scale and the avatar's (its
        // largest lane, so that no direction is held below the clip's speed). Unscaled, the foot
        // of a taller character moving at the clip's own speed would fall behind its goal and,
        // once planted (limit 0), never catch up. Angular speeds need no scale.
        const float4& k = memory.m_AvatarX.s;
        const float worldScale = human.m_Scale * std::max({std::fabs(k.x), std::fabs(k.y), std::fabs(k.z)});
        // The avatar's own speed is added so that a foot can keep up with a moving body. A clip
        // speed of 0.5 at world scale 2 with an avatar speed of 0.3 gives 0.5 * 2 + 0.3 = 1.3.
        float linearLimit = (left ? state.leftFootSpeedT : state.rightFootSpeedT) * worldScale + avatarSpeed;
        float angularLimit = (left ? state.leftFootSpeedQ : state.rightFootSpeedQ) + avatarAngularSpeed;
        xform footMotion = XformInvMulNoScale(stored, goal.m_X);

        const float d = Length3(footMotion.t) / dt;
        if (d > 0.0f)
        {
            // Limits up to 0.1 become 0 and plant the foot; those above 1 are doubled so that fast
            // feet catch up; the rest stay. A limit of 1.3 becomes 2.6, so a foot that needs speed
            // 4 covers 65% of the way this frame.
            linearLimit = linearLimit <= 0.1f ? 0.0f : linearLimit > 1.0f ? 2.0f * linearLimit : linearLimit;
            // The minimum keeps the factor at or below 1, so the foot does not overshoot its goal.
            // Testing d first avoids dividing by zero.
            footMotion.t = footMotion.t * (std::min(d, linearLimit) / d);
        }
        // The rotation as an axis scaled by its angle, so its length can be limited in the same
        // way as a distance.
        const float4 vector = DoubleAtan(QuatOverW(footMotion.q));
        const float a = Length3(vector) / dt;
        if (a > 0.0f)
        {
            // The same three bands for rotation, in radians per second: up to about 10 degrees the
            // foot is held, above about 100 degrees the limit is doubled.
            angularLimit = angularLimit <= 0.17453292f ? 0.0f
                           : angularLimit > 1.7453293f ? 2.0f * angularLimit
                                                       : angularLimit;
            const float4 limited = vector * (std::min(a, angularLimit) / a);
            // Converts the shortened rotation vector back. Half-angle tangents along the axis with
            // w = 1 form an unnormalised quaternion, hence the normalisation.
            const float4 half = HalfTan(limited);
            footMotion.q = FastNormalize(float4(half.x, half.y, half.z, 1.0f));
        }
        // The limited transform is both remembered and used as the goal, so whatever distance is
        // left is measured again next frame.
        stored = XformMul(stored, footMotion);
        goal.m_X = stored;
    }

    // The feet spread along the goal's x axis, scaled by the avatar.
    const float spacing = (left ? -1.0f : 1.0f) * human.m_Scale * human.m_FeetSpacing;
    // The left foot moves towards negative x and the right towards positive x, in the foot's own
    // orientation.
    float4 offset = QuatRotate(goal.m_X.q, float4(spacing, 0.0f, 0.0f, 0.0f)) * memory.m_AvatarX.s;
    // The offset follows the foot's rotation, so a tilted foot would also be raised or lowered.
    // Restoring y keeps the spread horizontal.
    const float height = goal.m_X.t.y;
    goal.m_X.t = goal.m_X.t + offset;
    goal.m_X.t.y = height;
}

// Motion covered during the state's deltaTime, in the clip's unscaled units; BodyPivotStep and
// ApplyMotion add the human scale afterwards.
xform MotionStateX(const MotionOutput& state)
{
    xform x;
    x.t = state.velocity * state.deltaTime;
    x.q = QuatExp(state.angularVelocity * state.deltaTime);
    return x;
}

// Stores a translation as a velocity so that MotionStateX gives it back: 0.5 over 0.25 seconds is
// stored as 2, and 2 * 0.25 is 0.5 again. With a zero deltaTime the velocity becomes 0 instead of
// dividing. Rotation is not touched.
void SetMotionStateTranslation(MotionOutput& state, const float4& translation)
{
    state.velocity =
        state.deltaTime != 0.0f ? translation * (1.0f / state.deltaTime) : float4(0.0f, 0.0f, 0.0f, 0.0f);
}

// Keeps the body's pivot, a point between the feet, from sliding. It corrects the motion with last
// frame's pivot, picks a new pivot from the foot speeds and writes the new avatar transform to
// m_MotionX.
void BodyPivotStep(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
                   AvatarWorkspace& workspace, AvatarOutput& output)
{
    if (!HasHumanSkeleton(constant) || workspace.m_MotionState == nullptr ||
        workspace.m_HumanPoseB == nullptr)
        return;
    MotionOutput& state = *workspace.m_MotionState;
    const HumanPose& pose = *workspace.m_HumanPoseB;
    xform motion = MotionStateX(state);
    // The foot's new position is carried through the body motion before comparison with its
    // previous one. For a planted foot, body motion and foot movement cancel and the speed is near
    // 0.
    const xform leftMove = XformInvMul(state.prevLeftFootX, XformMul(motion, pose.m_GoalArray[0].m_X));
    const xform rightMove = XformInvMul(state.prevRightFootX, XformMul(motion, pose.m_GoalArray[1].m_X));
    const float span = state.deltaTime;
    const float leftSpeed = span != 0.0f ? Length3(leftMove.t) / span : 0.0f;
    const float rightSpeed = span != 0.0f ? Length3(rightMove.t) / span : 0.0f;

    if (!memory.m_FirstEval)
    {
        // The pivot as this frame's previous foot positions place it, using last frame's weight.
        // Its difference from the remembered pivot is the slide to correct, so m_PivotWeight must
        // not be updated before this.
        const float4 old =
            state.prevLeftFootX.t + (state.prevRightFootX.t - state.prevLeftFootX.t) * memory.m_PivotWeight;
        float4 correction = memory.m_Pivot - old;
        const float factor = state.pivotFactor * input.m_FeetPivotScale;
        // The y lane is dropped, so the correction moves the body only horizontally.
        correction = float4(correction.x * factor, 0.0f, correction.z * factor, correction.w);
        motion.t = XformMulVec(motion, correction);
        // The corrected translation goes back into the motion state, so a later ApplyMotion
        // includes it too.
        SetMotionStateTranslation(state, motion.t);
    }

    const float sum = leftSpeed + rightSpeed;
    // The weight runs from left foot (0) to right foot (1) and favours the slower one: speeds of
    // 0.3 left and 0.1 right give 0.75, near the right foot. When both are still, the pivot is
    // midway.
    float w = sum > 0.0f ? std::clamp(leftSpeed / sum, 0.0f, 1.0f) : 0.5f;
    // pivotFactor pulls the weight towards the middle: 0.75 with a factor of 0.5 becomes 0.625,
    // and a factor of 0 gives 0.5.
    w = 0.5f + (w - 0.5f) * state.pivotFactor;
    memory.m_PivotWeight = w;
    memory.m_Pivot = pose.m_GoalArray[0].m_X.t + (pose.m_GoalArray[1].m_X.t - pose.m_GoalArray[0].m_X.t) * w;

    // The scale is applied only to this local copy, after the state was written. ApplyMotion
    // scales the state's translation itself, so storing a scaled one would count the scale twice.
    motion.t = motion.t * constant.m_Human.Get()->m_Scale;
    output.m_MotionX = XformMul(memory.m_AvatarX, motion);
}

// Advances a transform by the stored motion. Only an avatar with a human skeleton has its
// translation scaled; others use it as it is.
void ApplyMotion(const AvatarConstant& constant, const AvatarWorkspace& workspace, xform& transform)
{
    if (workspace.m_MotionState == nullptr)
        return;
    xform motion = MotionStateX(*workspace.m_MotionState);
    if (HasHumanSkeleton(constant))
        motion.t = motion.t * constant.m_Human.Get()->m_Scale;
    transform = XformMul(transform, motion);
}

void HumanPoseStep(const Human& human, SkeletonPose& global, SkeletonPose& work)
{
    // `global` holds the local transforms here (the caller copied them in); the twist pass
    // works on them with `work` as its scratch of globals.
    TwistSolve(human, global, work);
}

void HumanSolveGoals(const Human& human, HumanPose& pose, SkeletonPose& local, SkeletonPose& global,
                     SkeletonPose& work)
{
    SolveHumanoidIK(human, pose, local, global, work);
}

void HumanEvaluate(const Human& human, HumanPose& pose, HumanPose* scratch, const xform& avatarX,
                   AvatarOutput& output)
{
    if (output.m_HumanLocalPose == nullptr || output.m_HumanGlobalPose == nullptr)
        return;
    // The body is placed from a copy, as `pose` is rewritten with the retargeted root and goals.
    HumanPose local;
    // The caller's scratch pose is used if given, and its former content is lost; otherwise a copy
    // on the stack serves.
    HumanPose& body = scratch != nullptr ? *scratch : local;
    body = pose;
    RetargetTo(human, body, nullptr, avatarX, pose, *output.m_HumanLocalPose, *output.m_HumanGlobalPose);
}

float4 HumanGoalHint(const Human& human, const SkeletonPose& global, int goal)
{
    // An index outside the goal array yields a zero hint.
    if (goal < 0 || goal >= kHumanGoalCapacity)
        return float4(0.0f, 0.0f, 0.0f, 0.0f);
    return DefaultGoalHint(human, global, goal);
}
