/*
 * Moves transforms between poses, between skeletons and between local and global space, and reads
 * or writes one node's rotation as a degree-of-freedom vector. The chain conversions share two
 * templates: globals are found by walking up and then composing downward, locals while walking up.
 * A callable passed to them decides whether whole transforms or rotations alone are written. Both
 * templates rely on a parent having a lower index than its child, which also ends each walk.
 * Targets outside a pose are skipped.
 */
#include "Runtime/Animation/SkeletonOperations.h"

#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Animation/XformMath.h"

#include <algorithm>

namespace
{
uint32_t NodesIn(const Skeleton& skeleton, const SkeletonPose& a, const SkeletonPose& b)
{
    return std::min({skeleton.m_Count, a.m_Count, b.m_Count});
}

// The node's parent, or -1 for a root and for a stored link that does not point below the node.
int32_t ParentOf(const Skeleton& skeleton, int32_t node)
{
    // Requiring parent < node makes the index fall at each step up, so a walk from node 5 takes at
    // most six nodes and cannot circle.
    const int32_t parent = skeleton.m_Node.Get()[node].m_ParentId;
    return parent >= 0 && parent < node ? parent : -1;
}

bool InRange(int32_t node, uint32_t count)
{
    return node >= 0 && uint32_t(node) < count;
}

// Global transforms from `node` up to the root or the stop node, parents first. A full copy
// does the transform; a rotation-only one composes the rotations alone.
template <class Compose>
void GlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node,
                 int32_t stopNode, Compose compose)
{
    const uint32_t count = NodesIn(skeleton, local, global);
    if (!InRange(node, count))
        return;
    // The chain is walked up first (it is never longer than the node's index plus one), then
    // composed downward: the same order as computing each parent before its child.
    int32_t chain[64];
    int32_t length = 0;
    for (int32_t n = node;;)
    {
        // With 70 nodes in line and node 69 asked for, the array takes 69 to 6; the recursion then
        // composes 5 to 0, so node 6 finds its parent's global ready when the loop below starts.
        if (length == int32_t(sizeof(chain) / sizeof(chain[0])))
        {
            // Deeper than any rig: compose the part walked so far from its top's parent below.
            GlobalChain(skeleton, local, global, n, stopNode, compose);
            break;
        }
        chain[length++] = n;
        const int32_t parent = ParentOf(skeleton, n);
        // A stop node that is not among the ancestors never matches, and the walk then runs to the
        // root.
        if (parent < 0 || n == stopNode)
            break;
        n = parent;
    }
    const xform* in = local.m_X.Get();
    xform* out = global.m_X.Get();
    for (int32_t i = length - 1; i >= 0; --i)
    {
        const int32_t n = chain[i];
        const int32_t parent = ParentOf(skeleton, n);
        compose(out[n], parent < 0 ? nullptr : &out[parent], in[n]);
    }
}

template <class Decompose>
void LocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node,
                int32_t stopNode, Decompose decompose)
{
    const uint32_t count = NodesIn(skeleton, local, global);
    if (!InRange(node, count))
        return;
    const xform* in = global.m_X.Get();
    xform* out = local.m_X.Get();
    // Each local comes from two globals and from no other local, so the walk can convert as it
    // climbs, without the stored chain GlobalChain needs.
    for (int32_t n = node; n >= 0;)
    {
        const int32_t parent = ParentOf(skeleton, n);
        decompose(out[n], parent < 0 ? nullptr : &in[parent], in[n]);
        if (n == stopNode)
            break;
        n = parent;
    }
}
} // namespace

bool SkeletonCopy(const Skeleton& source, Skeleton& destination)
{
    // The destination's current counts serve as its capacity and are then lowered to the source's:
    // after taking a 20-node skeleton, one that held 60 refuses a 30-node copy.
    if (destination.m_Count < source.m_Count || destination.m_AxesCount < source.m_AxesCount)
        return false;
    destination.m_Count = source.m_Count;
    std::copy_n(source.m_Node.Get(), source.m_Count, destination.m_Node.Get());
    std::copy_n(source.m_ID.Get(), source.m_Count, destination.m_ID.Get());
    destination.m_AxesCount = source.m_AxesCount;
    std::copy_n(source.m_AxesArray.Get(), source.m_AxesCount, destination.m_AxesArray.Get());
    return true;
}

void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination)
{
    std::copy_n(source.m_X.Get(), std::min(source.m_Count, destination.m_Count), destination.m_X.Get());
}

void SkeletonPoseCopyByIndex(const SkeletonPose& source, SkeletonPose& destination, uint32_t count,
                             const int32_t* index)
{
    // The index table must hold as many entries as this reduced count; when two entries name the
    // same target, the later one stays.
    count = std::min(count, source.m_Count);
    for (uint32_t i = 0; i < count; ++i)
        if (InRange(index[i], destination.m_Count))
            destination.m_X.Get()[index[i]] = source.m_X.Get()[i];
}

void SkeletonPoseCopyByID(const Skeleton& sourceSkeleton, const SkeletonPose& source,
                          const Skeleton& destinationSkeleton, SkeletonPose& destination)
{
    const uint32_t count = std::min(sourceSkeleton.m_Count, source.m_Count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t target = FindIndexInOffsetPtrArray(destinationSkeleton, sourceSkeleton.m_ID.Get()[i]);
        if (InRange(target, destination.m_Count))
            destination.m_X.Get()[target] = source.m_X.Get()[i];
    }
}

void SkeletonBuildIndexMap(int32_t* output, const Skeleton& a, const Skeleton& b)
{
    for (uint32_t i = 0; i < a.m_Count; ++i)
        output[i] = FindIndexInOffsetPtrArray(b, a.m_ID.Get()[i]);
}

void BuildReverseIndexArray(int32_t* output, const int32_t* index, uint32_t count, uint32_t targetCount)
{
    // For index {2, -1, 0} and a target count of 4 the result is {2, -1, 0, -1}.
    std::fill_n(output, targetCount, -1);
    for (uint32_t i = 0; i < count; ++i)
        if (InRange(index[i], targetCount))
            output[index[i]] = int32_t(i);
}

void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local)
{
    const uint32_t count = NodesIn(skeleton, global, local);
    const xform* in = global.m_X.Get();
    xform* out = local.m_X.Get();
    // Descending order reads a parent's global before its own slot is written, so the conversion
    // also works with both poses on one array. The test i-- > 1 leaves node 0 to the lines below
    // and ends at once for a count of 0.
    for (uint32_t i = count; i-- > 1;)
    {
        const int32_t parent = ParentOf(skeleton, int32_t(i));
        out[i] = parent < 0 ? in[i] : XformInvMul(in[parent], in[i]);
    }
    if (count > 0)
        out[0] = in[0];
}

void SkeletonPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
                                    int32_t node, int32_t stopNode)
{
    GlobalChain(skeleton, local, global, node, stopNode,
                [](xform& out, const xform* parent, const xform& in)
                { out = parent == nullptr ? in : XformMul(*parent, in); });
}

void SkeletonPoseComputeGlobalRotationChain(const Skeleton& skeleton, const SkeletonPose& local,
                                            SkeletonPose& global, int32_t node, int32_t stopNode)
{
    // Writes q alone: positions and scales in the global pose keep their old values. Renormalising
    // at each node keeps rounding error from growing along the chain.
    GlobalChain(skeleton, local, global, node, stopNode,
                [](xform& out, const xform* parent, const xform& in)
                { out.q = parent == nullptr ? in.q : FastNormalize(QuatMul(parent->q, in.q)); });
}

void SkeletonPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
                                   int32_t node, int32_t stopNode)
{
    LocalChain(skeleton, global, local, node, stopNode,
               [](xform& out, const xform* parent, const xform& in)
               { out = parent == nullptr ? in : XformInvMul(*parent, in); });
}

void SkeletonPoseComputeLocalRotationChain(const Skeleton& skeleton, const SkeletonPose& global,
                                           SkeletonPose& local, int32_t node, int32_t stopNode)
{
    // The conjugate inverts a unit quaternion, so the parent's global rotation is expected to be
    // normalised; position and scale of the local stay as they were.
    LocalChain(skeleton, global, local, node, stopNode,
               [](xform& out, const xform* parent, const xform& in)
               { out.q = parent == nullptr ? in.q : FastNormalize(QuatMul(QuatConj(parent->q), in.q)); });
}

const Axes* SkeletonNodeAxes(const Skeleton& skeleton, int32_t node)
{
    if (!InRange(node, skeleton.m_Count))
        return nullptr;
    const int32_t axes = skeleton.m_Node.Get()[node].m_AxesId;
    return InRange(axes, skeleton.m_AxesCount) ? &skeleton.m_AxesArray.Get()[axes] : nullptr;
}

Axes* SkeletonNodeAxes(Skeleton& skeleton, int32_t node)
{
    return const_cast<Axes*>(SkeletonNodeAxes(static_cast<const Skeleton&>(skeleton), node));
}

float4 SkeletonGetDoF(const Skeleton& skeleton, const SkeletonPose& local, int32_t node)
{
    if (!InRange(node, std::min(skeleton.m_Count, local.m_Count)))
        return float4(0.0f, 0.0f, 0.0f, 0.0f);
    const float4& q = local.m_X.Get()[node].q;
    const Axes* axes = SkeletonNodeAxes(skeleton, node);
    // Without axes a 90 degree turn about x reads as 1 in the x lane, the tangent of 45 degrees.
    return axes != nullptr ? RotationToMuscle(*axes, q) : QuatOverW(q);
}

void SkeletonSetDoF(const Skeleton& skeleton, SkeletonPose& local, const float4& dof, int32_t node)
{
    if (!InRange(node, std::min(skeleton.m_Count, local.m_Count)))
        return;
    const Axes* axes = SkeletonNodeAxes(skeleton, node);
    // Only the local rotation changes; the globals of this node and its descendants are stale
    // until they are computed again.
    local.m_X.Get()[node].q = axes != nullptr ? MuscleToRotation(*axes, dof) : HalfTanToQuat(dof);
}
