#pragma once
// Switching a character between its two forms: optimised (the bone transforms removed, the
// animator evaluating its skeleton without writing transforms, skinned meshes reading their
// bone matrices from the animator's pose) and de-optimised (the bones rebuilt from the
// avatar's paths and default pose, the skinned meshes reconnected). Both work on the scene
// objects themselves on the main thread; a failed precondition does nothing.

#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"

#include <cstdint>

class Transform;
struct AvatarConstant;
struct Skeleton;
struct xform;

namespace Zelva
{
class GameObject;
}

// Through the game object's animator (its first component derived from class 95): nothing
// without one, without a valid avatar or avatar root, or when it is already in that form.
// `exposedPaths` (count entries, null entries ignored) name the bones that stay.
void OptimizeTransformHierarchy(Zelva::GameObject& gameObject, const char* const* exposedPaths, int count);
void DeoptimizeTransformHierarchy(Zelva::GameObject& gameObject);

// The two operations below the animator: the transforms under `root` against the avatar's
// skeleton. The optimisation ends with the bones of `gameObject` nothing keeps destroyed.
void OptimizeTransformsUnder(Zelva::GameObject& gameObject, Transform& root, const Skeleton& skeleton,
                             const char* const* exposedPaths, int count);
void DeoptimizeTransformsUnder(Transform& root, const AvatarConstant& constant, const IDToNameMap& tos);

// The steps, as the operations use them.
// Appends to `keep` every transform below (and including) `transform` whose path from `root`
// is not a skeleton node, without looking below such a transform.
void CollectNonSkeletonTransforms(const Skeleton& skeleton, Transform& root, Transform& transform,
                                  dynamic_array<Transform*>& keep);
// Moves every transform below the root's children that is not kept up under the root, keeping
// its world placement; kept transforms stay under their parents.
void FlattenHierarchy(Zelva::GameObject& root, const dynamic_array<Transform*>& keep);
// Destroys the game objects below (not) `gameObject` that hold only their transform and are
// neither named by one of `names` (a path below the game object) nor above one that stays.
void RemoveUnneededTransforms(Zelva::GameObject& gameObject, const char* const* names, int count);
void XformToTransformValues(const xform& x, Vector3f& position, Quaternionf& rotation, Vector3f& scale);
