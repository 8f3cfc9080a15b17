#pragma once
// Skin matrices of skinned mesh renderers whose animator keeps the skeleton itself (the
// renderer has no bone transforms): the function the animation module installs with
// SetCalculateSkinMatricesFunction at start-up. For each bone of the task it gives that
// bone's global skeleton transform relative to the root bone, times the bone's bind pose when
// the task holds mesh data. A bone or root index outside the animator's skeleton gives the
// identity matrix and reads nothing outside the pose.
//
// The animator's global skeleton pose comes from the function the Animator component installs
// with SetAnimatorSkeletonPoseFunction; without it, or when the animator has no pose, every
// matrix is the identity. Runs wherever the renderer runs its skinning task, after the
// animator's pose is ready; it reads the pose and writes only the task's output.

#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstdint>

namespace Zelva
{
class Component;
}
struct CalculateSkinMatricesTask;
class Matrix4x4f;

// Fills `globalPose` with the animator's global skeleton pose (one xform per node, relative to
// the animator's root), computing it when none is ready; false when the animator has none.
// Called from skinning jobs: it must not change the animator.
typedef bool (*AnimatorSkeletonPoseFunc)(Zelva::Component* animator, dynamic_array<xform>& globalPose);
// Installed by the Animator component's registration (main thread, before skinning runs).
void SetAnimatorSkeletonPoseFunction(AnimatorSkeletonPoseFunc function);
AnimatorSkeletonPoseFunc GetAnimatorSkeletonPoseFunction();

// The matrix of an xform: rotation times scale in the upper 3×3, position in the last column.
Matrix4x4f XformToMatrix(const xform& x);
// The task's output from a global skeleton pose of `poseCount` nodes; the task is kept.
void CalculateSkinMatricesFromPose(const CalculateSkinMatricesTask& task, const xform* globalPose,
                                   uint32_t poseCount);
// The installed skin-matrix function: fills the task's output and disposes of the task (its
// mesh-data reference and its memory).
void CalculateAnimatorSkinMatrices(void* task);
