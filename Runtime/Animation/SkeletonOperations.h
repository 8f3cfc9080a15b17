#pragma once
// Operations over a Skeleton and its SkeletonPoses: copies and re-indexing between two
// skeletons (matched by node identifier), local <-> global conversion for a whole pose or along
// one chain of nodes, and one node's rotation read and written as a degree-of-freedom vector
// (through the node's Axes record when it has one). Node 0 is the root and every other node's
// parent has a lower index; a stored link that breaks this is treated as a root, so no walk
// loops. Poses hold at least the skeleton's node count; a node index out of range does nothing.
// Creation, the whole-pose global conversion and the identifier search live in
// SkeletonFormat.h. Plain functions over caller-owned records; none allocates; any thread.

#include "Runtime/Animation/SkeletonFormat.h"

#include <cstdint>

// Copies count, nodes, identifiers and axes into `destination`; false (and nothing copied) when
// its arrays hold fewer nodes or axes than `source`.
bool SkeletonCopy(const Skeleton& source, Skeleton& destination);
// Copies the first min(source count, destination count) transforms.
void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination);
// destination[index[i]] = source[i] for i below `count`; an index outside the destination is
// skipped.
void SkeletonPoseCopyByIndex(const SkeletonPose& source, SkeletonPose& destination, uint32_t count,
                             const int32_t* index);
// Each source node's transform goes to the first destination node with the same identifier.
void SkeletonPoseCopyByID(const Skeleton& sourceSkeleton, const SkeletonPose& source,
                          const Skeleton& destinationSkeleton, SkeletonPose& destination);
// output[i] (a.m_Count entries) = index in `b` of the first node with a's node i identifier, -1
// when none.
void SkeletonBuildIndexMap(int32_t* output, const Skeleton& a, const Skeleton& b);
// output[0 .. targetCount) = -1, then output[index[i]] = i (a later i wins); entries of -1 or
// outside the target are skipped.
void BuildReverseIndexArray(int32_t* output, const int32_t* index, uint32_t count, uint32_t targetCount);

// local[i] = global[parent]^-1 ∘ global[i] (with scale), last node first; local[0] = global[0].
void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local);
// global[node] from its parent's global, the parent first unless `node` is `stopNode`: the stop
// node's parent global is used as it is.
void SkeletonPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
                                    int32_t node, int32_t stopNode);
void SkeletonPoseComputeGlobalRotationChain(const Skeleton& skeleton, const SkeletonPose& local,
                                            SkeletonPose& global, int32_t node, int32_t stopNode);
// local[n] from the globals, from `node` toward the root, stopping after `stopNode`.
void SkeletonPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
                                   int32_t node, int32_t stopNode);
void SkeletonPoseComputeLocalRotationChain(const Skeleton& skeleton, const SkeletonPose& global,
                                           SkeletonPose& local, int32_t node, int32_t stopNode);

// The node's Axes record, null when it has none.
const Axes* SkeletonNodeAxes(const Skeleton& skeleton, int32_t node);
Axes* SkeletonNodeAxes(Skeleton& skeleton, int32_t node);
// The node's local rotation as muscle angles (with axes) or half-angle tangents (without).
float4 SkeletonGetDoF(const Skeleton& skeleton, const SkeletonPose& local, int32_t node);
void SkeletonSetDoF(const Skeleton& skeleton, SkeletonPose& local, const float4& dof, int32_t node);
