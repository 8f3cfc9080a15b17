/*
 * Evaluates one clip at a given time on an animator and writes the result into the scene straight
 * away. SampleClipOnAnimator fills a fresh AnimatorSamplingSet: the avatar records first, then the
 * one-state controller and its bindings, which need the avatar and the root found through it.
 * SampleIntoValues computes values and, for a humanoid, the avatar pose inside the set;
 * WriteSampledValues then carries both out to the bound properties and transforms. Whether the set
 * has an avatar workspace decides between the humanoid and the generic path. The finished set is
 * parked in the animator's sampling slot, which the next sampling empties before building its own.
 */
#include "Runtime/Animation/AnimatorClipSampling.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationPlayable.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorBindingConstants.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarEvaluation.h"
#include "Runtime/Animation/AvatarRootSearch.h"
#include "Runtime/Animation/BlendTree.h"
#include "Runtime/Animation/ClipBindingSet.h"
#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/HumanPoseOperations.h"
#include "Runtime/Animation/HumanoidClipEvaluation.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

// The records of one sampling: the evaluation records of the avatar (a default constant of
// their own without an avatar), the skeleton and generic bindings of the temporary controller
// below the animator's root, and the controller with its memory and clip bindings. Everything
// comes from the set's own allocator.
struct AnimatorSamplingSet
{
    // Must outlive every record below: the destructor body hands it to each Destroy call, and
    // members are destroyed only after that body has run.
    HeapBlobAllocator allocator{kMemAnimation};

    // Set only when the animator gave no avatar constant; `avatar` then points at the same record.
    // An avatar asset's constant is merely borrowed, so the destructor frees this pointer and
    // never `avatar`.
    AvatarConstant* ownedAvatar = nullptr;
    const AvatarConstant* avatar = nullptr;
    AvatarOutput* avatarOutput = nullptr;
    // Stays null unless the avatar has a human skeleton; the sampling and writing steps test it to
    // tell a humanoid from a generic rig.
    AvatarWorkspace* avatarWorkspace = nullptr;
    SkeletonTransformBinding* skeletonBinding = nullptr;

    SingleClipController* controller = nullptr;
    ControllerMemory* controllerMemory = nullptr;
    ClipBindingSet* setBindings = nullptr;
    // Its own value array keeps the scene's values as the baseline for the sampling; the sampled
    // result goes into `output`.
    GenericBindingConstant* binding = nullptr;
    AnimationSetMemory* setMemory = nullptr;
    EvaluationOutput* output = nullptr;

    AnimatorSamplingSet() = default;
    // The set owns its records through raw pointers, so a copy would free them a second time.
    AnimatorSamplingSet(const AnimatorSamplingSet&) = delete;
    AnimatorSamplingSet& operator=(const AnimatorSamplingSet&) = delete;
    ~AnimatorSamplingSet()
    {
        // Records go before the ones they were made from: the output was shaped by the binding's
        // value constant, the binding by the clip binding set, and that by the controller. After a
        // creation that stopped halfway, the later pointers are still null here.
        DestroyEvaluationOutput(output, allocator);
        DestroyAnimationSetMemory(setMemory, allocator);
        DestroyGenericBindingConstant(binding, allocator);
        DestroyClipBindingSet(setBindings, allocator);
        DestroyControllerMemory(controllerMemory, allocator);
        DestroySingleClipController(controller, allocator);
        DestroySkeletonTransformBinding(skeletonBinding, allocator);
        DestroyAvatarWorkspace(avatarWorkspace, allocator);
        DestroyAvatarOutput(avatarOutput, allocator);
        DestroyEmptyAvatarConstant(ownedAvatar, allocator);
    }
};

// Defined here because the set's type is complete only in this file; a delete through the bare
// forward declaration would not run its destructor.
void AnimatorSamplingSetDeleter::operator()(AnimatorSamplingSet* set) const
{
    delete set;
}

// Each step runs only if the records it needs exist, so a failed allocation falls through to the
// one check of `constant` at the end. Example: no blend tree means no state, so no machine, so
// `constant` stays null and the layer and values already made are released there.
SingleClipController* BuildSingleClipController(AnimationClip& clip, const ControllerConstant* real,
                                                BlobAllocator& allocator)
{
    SingleClipController* built = NewBlobRecord<SingleClipController>(allocator);
    if (built == nullptr)
        return nullptr;
    const uint32_t id = CRC32OfString(clip.GetName());
    built->tree = CreateSingleClipBlendTree(0, allocator);
    if (built->tree != nullptr)
        built->state = CreateStateConstant(nullptr, 0, 1.0f, 0, false, true, false, 0, 0.0f, 0, &built->tree, 1, id,
                                           id, id, 0, false, allocator);
    if (built->state != nullptr)
        built->machine = CreateStateMachineConstant(&built->state, 1, 0, nullptr, 0, nullptr, 0, 1, allocator);
    built->layer = CreateLayerConstant(0, 0, allocator);
    if (built->layer != nullptr)
        SetFullMask(built->layer->m_BodyMask);

    // Without a real controller, or with one that has no parameter list, the temporary controller
    // gets an empty list instead of a null one, since the constant is built only when the value
    // array exists.
    const ValueArrayConstant* parameters = real != nullptr ? real->m_Values.Get() : nullptr;
    built->values = parameters != nullptr ? CloneValueArrayConstant(*parameters, parameters->m_ValueArraySize, allocator)
                                          : CreateValueArrayConstant(0, 0, allocator);
    if (built->values != nullptr)
        built->defaultValues = CreateValueArray(*built->values, allocator);
    // The array was just created from the cloned parameter list; the real defaults are laid over
    // it when there are any.
    if (built->defaultValues != nullptr && real != nullptr && real->m_DefaultValues.Get() != nullptr)
        CopyValueArray(*real->m_DefaultValues.Get(), *built->defaultValues);

    // `values` needs no test of its own: `defaultValues` is created only when it exists.
    if (built->machine != nullptr && built->layer != nullptr && built->defaultValues != nullptr)
        built->constant = CreateControllerConstant(1, &built->layer, 1, &built->machine, built->values,
                                                   built->defaultValues, allocator);
    if (built->constant == nullptr)
    {
        DestroySingleClipController(built, allocator);
        return nullptr;
    }
    return built;
}

// Releases in the exact reverse of the build order, the controller constant first and the blend
// tree last. It also serves a half-built controller, whose missing parts are null.
void DestroySingleClipController(SingleClipController* controller, BlobAllocator& allocator)
{
    if (controller == nullptr)
        return;
    DestroyBuiltControllerConstant(controller->constant, allocator);
    DestroyValueArray(controller->defaultValues, allocator);
    DestroyValueArrayConstant(controller->values, allocator);
    if (controller->layer != nullptr)
        allocator.Free(controller->layer);
    DestroyStateMachineConstant(controller->machine, allocator);
    DestroyStateConstant(controller->state, allocator);
    DestroySingleClipBlendTree(controller->tree, allocator);
    allocator.Free(controller);
}

namespace
{
// The single gate for the humanoid path: the workspace and the skeleton binding are both created
// behind it. A human whose skeleton has no nodes counts as generic.
bool HasHumanSkeleton(const AvatarConstant& avatar)
{
    const Human* human = avatar.m_Human.Get();
    const Skeleton* skeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    return skeleton != nullptr && skeleton->m_Count != 0 && avatar.m_AvatarSkeleton.Get() != nullptr;
}

// Where the avatar's skeleton is rooted below the animator's transform, as the animator's own
// binding finds it.
Transform& AvatarRootOf(const AvatarConstant& avatar, Transform& transform, bool hierarchical)
{
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    if (skeleton == nullptr || skeleton->m_Count == 0)
        return transform;
    // A failed search falls back to the animator's own transform, so callers always get a usable
    // root.
    Transform* found = FindAvatarRoot(*skeleton, avatar.m_SkeletonNameIDArray.Get(), avatar.m_SkeletonNameIDCount,
                                      transform, hierarchical);
    return found != nullptr ? *found : transform;
}

// The evaluation records of the avatar; false when memory cannot be had.
bool CreateEvaluationRecords(AnimatorSamplingSet& set, Avatar* avatar)
{
    set.avatar = avatar != nullptr ? avatar->GetAsset() : nullptr;
    if (set.avatar == nullptr)
        set.avatar = set.ownedAvatar = CreateEmptyAvatarConstant(set.allocator);
    if (set.avatar == nullptr)
        return false;
    // A generic rig is a success with no avatar output and no workspace.
    if (!HasHumanSkeleton(*set.avatar))
        return true;
    set.avatarOutput = CreateAvatarOutput(*set.avatar, set.allocator);
    set.avatarWorkspace = CreateAvatarWorkspace(*set.avatar, false, false, set.allocator);
    // The poses inside the workspace are checked as well, because PlaceHumanPose dereferences them
    // without testing.
    return set.avatarOutput != nullptr && set.avatarWorkspace != nullptr &&
           set.avatarWorkspace->m_AvatarPose != nullptr && set.avatarWorkspace->m_HumanPoseA != nullptr &&
           set.avatarWorkspace->m_HumanPoseB != nullptr;
}

// The temporary controller, its memory, the clip bindings of the clip alone, and their
// binding below `root` with a value array holding the scene's values.
bool CreateBindingRecords(AnimatorSamplingSet& set, AnimationClip& clip, const ControllerConstant* real,
                          Transform& root, bool dropMatchingConstants)
{
    set.controller = BuildSingleClipController(clip, real, set.allocator);
    if (set.controller == nullptr)
        return false;
    // Not null here: the build returns null rather than a controller without its constant.
    const ControllerConstant& constant = *set.controller->constant;
    set.controllerMemory = CreateControllerMemory(constant, set.allocator);
    // The clip sits at index 0, the clip number the single-clip blend tree was created with.
    AnimationClip* clips[1] = {&clip};
    set.setBindings = CreateControllerClipBindingSet(&constant, clips, 1, set.allocator);
    if (set.controllerMemory == nullptr || set.setBindings == nullptr)
        return false;
    if (HasHumanSkeleton(*set.avatar))
    {
        set.skeletonBinding = CreateSkeletonTransformBinding(root, *set.avatar, set.allocator);
        if (set.skeletonBinding == nullptr)
            return false;
    }
    set.binding = CreateGenericBindingConstant(*set.setBindings, root, *set.avatar, &constant, dropMatchingConstants,
                                               set.allocator);
    // The sampling and writing steps use these inner records unchecked, so a partial binding
    // counts as a failure.
    if (set.binding == nullptr || set.binding->m_Output == nullptr || set.binding->m_Output->m_ValueConstant == nullptr ||
        set.binding->m_Output->m_Values == nullptr)
        return false;
    // No animation set is not an error: `setMemory` stays null, the curve sampling is skipped, and
    // the output keeps the scene values copied below.
    if (const AnimationSet* animationSet = set.setBindings->m_AnimationSet)
    {
        set.setMemory = CreateAnimationSetMemory(*animationSet, false, set.allocator);
        if (set.setMemory == nullptr)
            return false;
    }
    set.output = CreateEvaluationOutput(*set.binding->m_Output->m_ValueConstant, false, false, true, set.allocator);
    if (set.output == nullptr || set.output->m_Values == nullptr || set.output->m_Mask == nullptr)
        return false;
    CopyValueArray(*set.binding->m_Output->m_Values, *set.output->m_Values);
    return true;
}

// A human pose retargeted onto the avatar's skeleton (the body placed from the pose's root,
// no limb pose), the twists distributed, and the skeleton's nodes from 1 on written into
// their transforms.
void PlaceHumanPose(AnimatorSamplingSet& set, const HumanPose& pose, bool writeTransforms)
{
    // Callers make sure the workspace exists, which implies a human with a skeleton.
    const Human& human = *set.avatar->m_Human.Get();
    AvatarWorkspace& workspace = *set.avatarWorkspace;
    HumanPose& work = *workspace.m_HumanPoseB;
    // Evaluation works on the workspace's copy, as the caller's pose is const.
    work = pose;
    const xform root;
    HumanEvaluate(human, work, workspace.m_HumanPoseA, root, *set.avatarOutput);
    AvatarPoseFromHumanPose(*set.avatar, root, *set.avatarOutput, workspace);
    if (writeTransforms && set.skeletonBinding != nullptr)
        WriteSkeletonPoseToTransforms(*set.skeletonBinding, *workspace.m_AvatarPose, true);
}

// The muscle data the clip is sampled from: null for a clip without any (or with an empty one).
const ClipMuscleConstant* MuscleDataOf(AnimationClip& clip)
{
    // Every null case ends in the same answer, so a caller that gets a pointer may dereference its
    // clip.
    const ClipMuscleConstant* constant = clip.GetMuscleClipSize() != 0 ? clip.GetMuscleClip() : nullptr;
    return constant != nullptr && constant->m_Clip.Get() != nullptr ? constant : nullptr;
}

// The clip's values at the time into the set's value array (the scene's values where the clip
// has no curve) and the curve-driven parameters into the controller's memory; for a humanoid
// the human pose onto the skeleton.
void SampleIntoValues(AnimatorSamplingSet& set, const ClipMuscleConstant& muscle, float time)
{
    const AnimationSet* animationSet = set.setBindings->m_AnimationSet;
    ValueArray& values = *set.output->m_Values;
    ClearMask(*set.output->m_Mask);
    const Clip& curves = *muscle.m_Clip.Get();
    // Index 0 is read only when the memory holds at least one clip; the single clip of the set is
    // the first.
    ClipMemory* memory =
        set.setMemory != nullptr && set.setMemory->m_ClipCount != 0 ? set.setMemory->m_ClipMemory[0] : nullptr;
    ClipOutput* sampled = set.setMemory != nullptr ? set.setMemory->m_ClipOutput : nullptr;
    if (memory != nullptr && sampled != nullptr && animationSet != nullptr && animationSet->m_ClipCount != 0)
    {
        SampleClip(curves, time, *memory, *sampled);
        FillValuesFromClip(*set.binding->m_Output->m_Values, animationSet->m_ClipConstant[0], *sampled, values,
                           *set.output->m_Mask, 0);
    }
    if (set.avatarWorkspace != nullptr)
    {
        HumanPose pose;
        // Stands in when there is no clip output, so the pose can still be made from the muscle
        // data.
        static const ClipOutput kNoValues;
        PoseFromClipValues(muscle, sampled != nullptr ? *sampled : kNoValues, pose);
        // Only the workspace pose is updated here; the transforms follow in WriteSampledValues.
        PlaceHumanPose(set, pose, false);
    }
    const ControllerConstant& constant = *set.controller->constant;
    // Runs after the fill, since it copies from the finished value array.
    if (animationSet != nullptr && animationSet->m_ParameterMap != nullptr && constant.m_Values.Get() != nullptr &&
        set.controllerMemory->m_Values.Get() != nullptr)
        CopyValuesByDestinationMap(*set.binding->m_Output->m_ValueConstant, values, *constant.m_Values.Get(),
                                   *set.controllerMemory->m_Values.Get(), animationSet->m_ParameterMap);
}

void WriteSampledValues(AnimatorSamplingSet& set, Transform& root, Transform& own, bool hierarchical)
{
    const ValueArray& values = *set.output->m_Values;
    ApplyGenericFloats(*set.binding, values);
    ApplyGenericObjectReferences(*set.binding, values);
    // Without a transform hierarchy only floats and object references are written; no transform is
    // touched and no change is sent.
    if (!hierarchical)
        return;
    // The skeleton goes first, so a transform that also has a generic binding ends up with the
    // value written last, by the binding.
    if (set.avatarWorkspace != nullptr && set.skeletonBinding != nullptr)
        WriteSkeletonPoseToTransforms(*set.skeletonBinding, *set.avatarWorkspace->m_AvatarPose, true);
    WriteTransformBindings(*set.binding, values, root);
    WriteRootTransform(*set.binding, values, root, false);
    // Sent once, after the last transform write, so receivers see the complete pose.
    SendTransformChanged(own);
}
} // namespace

bool SampleClipOnAnimator(Animator& animator, AnimationClip& clip, float time)
{
    // This and the next two refusals come before the slot is emptied, so the previous sampling's
    // records survive them. A failure to create records further down leaves the slot empty.
    if (clip.IsLegacy())
        return false;
    RuntimeAnimatorController* controller = animator.GetRuntimeAnimatorController();
    if (controller == nullptr)
        return false;
    Zelva::GameObject* gameObject = animator.GetGameObjectPtr();
    Transform* own = gameObject != nullptr ? gameObject->QueryComponentTransform() : nullptr;
    if (own == nullptr)
        return false;

    // The previous sampling's records go first. The new ones are kept here while they are
    // written with (a write's refresh of an object may run code that samples again) and go to
    // the animator at the end; objects are not destroyed at once in between.
    std::unique_ptr<AnimatorSamplingSet, AnimatorSamplingSetDeleter>& slot = animator.GetSamplingSet();
    slot.reset();
    std::unique_ptr<AnimatorSamplingSet, AnimatorSamplingSetDeleter> records(new AnimatorSamplingSet());
    AnimatorSamplingSet& set = *records;
    const bool hierarchical = animator.GetHasTransformHierarchy();
    if (!CreateEvaluationRecords(set, animator.GetAvatar()))
        return false;
    // Needs the avatar chosen just above. The bindings resolve below this root, while the change
    // is announced from the animator's own transform.
    Transform& root = AvatarRootOf(*set.avatar, *own, hierarchical);
    if (!CreateBindingRecords(set, clip, controller->GetAsset(), root,
                              animator.GetAllowConstantClipSamplingOptimization()))
        return false;

    // The old setting is restored rather than cleared: a sampling nested inside a write finds
    // true, puts true back, and the outer one stays protected. No return may be added before the
    // restore.
    const bool previous = Object::GetDisableImmediateDestruction();
    Object::SetDisableImmediateDestruction(true);
    bool handled = false;
    if (const ClipMuscleConstant* muscle = MuscleDataOf(clip))
    {
        SampleIntoValues(set, *muscle, time);
        WriteSampledValues(set, root, *own, hierarchical);
        handled = true;
    }
    else if (set.avatarWorkspace != nullptr && hierarchical)
    {
        // Without muscle data a humanoid takes its default pose, and the caller samples the clip.
        PlaceHumanPose(set, HumanPose(), true);
        // The default pose was written directly by PlaceHumanPose, which sends no change itself.
        SendTransformChanged(*own);
    }
    Object::SetDisableImmediateDestruction(previous);
    // If a nested sampling left its own set in the slot meanwhile, this assignment destroys that
    // set and the outer records stay.
    animator.GetSamplingSet() = std::move(records);
    return handled;
}
