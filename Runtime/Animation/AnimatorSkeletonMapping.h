#pragma once
// What modules without the animator reach of it through IAnimation: the bone mapping of a
// skinned mesh onto an optimised animator's skeleton and the job fence that chains skinning
// after the animator's evaluation. The animator class installs its accessors
// (SetAnimatorSkeletonAccess) at its class initialisation and removes them at its clean-up;
// without them no animator answers (false, null). Main thread only.

#include <cstdint>

class Avatar;
class Object;
class Transform;
struct AvatarConstant;
struct JobFence;

// The animator's side. Every member is called with an animator (class 95) component.
struct AnimatorSkeletonAccess
{
    // m_HasTransformHierarchy.
    bool (*hasTransformHierarchy)(Object& animator) = nullptr;
    // Switches the animator's form; the rebinding follows on its next update.
    void (*setHasTransformHierarchy)(Object& animator, bool has) = nullptr;
    // The avatar constant the animator evaluates with, binding the animator first when it is
    // not bound yet; null when there is none.
    const AvatarConstant* (*boundAvatarConstant)(Object& animator) = nullptr;
    // The animator's Avatar asset, null when it has none.
    Avatar* (*avatar)(Object& animator) = nullptr;
    // The transform the avatar's skeleton is rooted at, null when none.
    Transform* (*avatarRoot)(Object& animator) = nullptr;
    // The handle of the last job that works on the animator's evaluated pose.
    JobFence* (*jobFence)(Object& animator) = nullptr;
};

// Null removes them. The table is copied.
void SetAnimatorSkeletonAccess(const AnimatorSkeletonAccess* access);
const AnimatorSkeletonAccess* GetAnimatorSkeletonAccess();

// The skeleton side of a bone mapping, taken from an animator.
struct AnimatorSkeletonView
{
    bool hasTransformHierarchy = true;
    const AvatarConstant* avatarConstant = nullptr;
    const Avatar* avatar = nullptr;
};

// output[i] = the skeleton index of hashes[i] for i in order; at the first hash the skeleton
// does not hold, output[i] = -1, an error naming the avatar ("NULL" without one) is logged
// against the avatar and false returned, later entries untouched. False without a word for an
// animator that keeps its transform hierarchy, and without an avatar constant or skeleton.
bool MapBoneHashesToSkeleton(const AnimatorSkeletonView& view, const uint32_t* hashes, int count,
                             int16_t* output);
// Through the installed accessors; false when none are installed.
bool MapAnimatorBonesToSkeletonIndices(Object& animator, const uint32_t* hashes, int count, int16_t* output);
// Null when no accessors are installed.
JobFence* GetAnimatorJobFence(Object& animator);
