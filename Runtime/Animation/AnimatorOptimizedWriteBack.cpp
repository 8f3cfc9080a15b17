// The Animator without a transform hierarchy (its bones removed by the hierarchy
// optimisation): the binding to the exposed transforms, the write-back preparation that turns
// the evaluated values into a world-space skeleton pose on the job workers, the main thread's
// write of that pose into the exposed transforms, and the pose handed to skinning. Also the
// renderers whose material properties the binding animates, and the bound pose restored
// before a rebind.

#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/AnimationPlayable.h"
#include "Runtime/Animation/AnimatorBindingConstants.h"
#include "Runtime/Animation/AnimatorHumanoidPass.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/AvatarEvaluation.h"
#include "Runtime/Animation/SkeletonFormat.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Meshes/RendererAnimationBinding.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <algorithm>

namespace
{
// A constant without a human, or whose human skeleton has no nodes, counts as generic.
// PrepareWriteBackWithoutHierarchy uses the answer to decide who places node 0: the human pass or
// the animator's own root transform.
bool HasHumanNodes(const AvatarConstant& constant)
{
    const Human* human = constant.m_Human.Get();
    const Skeleton* skeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    return skeleton != nullptr && skeleton->m_Count != 0;
}

// The avatar skeleton and its default pose when both cover every node, else null.
const Skeleton* PosedSkeleton(const AvatarConstant* constant, const SkeletonPose*& defaults)
{
    // Callers must test the returned skeleton, not defaults: with 40 skeleton nodes and a default
    // pose of 39 the result is null while defaults is already set. A pose longer than the skeleton
    // is accepted. Rejecting a count of 0 also lets callers write node 0 without a further check.
    defaults = nullptr;
    if (constant == nullptr)
        return nullptr;
    const Skeleton* skeleton = constant->m_AvatarSkeleton.Get();
    defaults = constant->m_DefaultPose.Get();
    if (skeleton == nullptr || defaults == nullptr || skeleton->m_Count == 0 ||
        defaults->m_Count < skeleton->m_Count)
        return nullptr;
    return skeleton;
}
} // namespace

// A null result means there is nothing to play. A non-null one does not promise the two poses:
// they are missing when the output values or a posed skeleton are missing, or when an allocation
// fails. The binding is handed to the caller and not stored here, while m_ExposedBinding and the
// poses stay with the animator until FreeWithoutTransformHierarchy.
GenericBindingConstant* Animator::BindWithoutTransformHierarchy(Transform& root,
                                                                const ControllerConstant* controller)
{
    // Runs before the checks, so an early return leaves no poses or flags of the previous avatar
    // behind.
    FreeWithoutTransformHierarchy();
    if (m_SetBindings == nullptr || m_AvatarConstant == nullptr)
        return nullptr;
    m_ExposedBinding = CreateExposedTransformBinding(root, *m_AvatarConstant, m_Allocator);
    if (m_ExposedBinding == nullptr)
        return nullptr;
    GenericBindingConstant* binding = CreateExposedGenericBindingConstant(
        *m_SetBindings, root, *m_AvatarConstant, controller, *m_ExposedBinding,
        m_AllowConstantClipSamplingOptimization, m_Allocator);
    const SkeletonPose* defaults = nullptr;
    const Skeleton* skeleton = PosedSkeleton(m_AvatarConstant, defaults);
    if (binding == nullptr || binding->m_Output == nullptr || binding->m_Output->m_Values == nullptr ||
        skeleton == nullptr)
        return binding;
    // The bones have no transforms to take defaults from: an unanimated bone keeps its
    // default pose.
    ValueArraysFromPose(*defaults, binding->m_Output->m_NodeOrdinals,
                        std::min(binding->m_Output->m_NodeCount, skeleton->m_Count), false,
                        *binding->m_Output->m_Values);
    m_LocalSkeletonPose = CreateSkeletonPose(*skeleton, m_Allocator);
    m_GlobalSkeletonPose = CreateSkeletonPose(*skeleton, m_Allocator);
    // Both poses or neither: a half-made pair is given back, and later calls then find null and do
    // no work.
    if (m_LocalSkeletonPose == nullptr || m_GlobalSkeletonPose == nullptr)
    {
        DestroySkeletonPose(m_LocalSkeletonPose, m_Allocator);
        DestroySkeletonPose(m_GlobalSkeletonPose, m_Allocator);
        m_LocalSkeletonPose = nullptr;
        m_GlobalSkeletonPose = nullptr;
    }
    return binding;
}

// The flags go with the poses. A ready flag left set would announce a pose that no longer exists,
// and with m_PoseDirty false the batch preparation leaves this animator out.
void Animator::FreeWithoutTransformHierarchy()
{
    DestroySkeletonTransformBinding(m_ExposedBinding, m_Allocator);
    DestroySkeletonPose(m_LocalSkeletonPose, m_Allocator);
    DestroySkeletonPose(m_GlobalSkeletonPose, m_Allocator);
    m_ExposedBinding = nullptr;
    m_LocalSkeletonPose = nullptr;
    m_GlobalSkeletonPose = nullptr;
    m_GlobalPoseReady = false;
    m_PoseDirty = false;
}

// On a worker: touches this animator's records only.
void Animator::PrepareWriteBackWithoutHierarchy()
{
    if (!m_PoseDirty)
        return;
    // Cleared before the checks, so a preparation that cannot run is not tried again until the
    // pose is marked dirty once more.
    m_PoseDirty = false;
    const SkeletonPose* defaults = nullptr;
    const Skeleton* skeleton = PosedSkeleton(m_AvatarConstant, defaults);
    if (m_HasTransformHierarchy || skeleton == nullptr || m_LocalSkeletonPose == nullptr ||
        m_GlobalSkeletonPose == nullptr || m_Binding == nullptr || m_Binding->m_Output == nullptr ||
        m_Output == nullptr || m_Output->m_Values == nullptr)
        return;
    // The copy comes first because the values may not reach every node: with 30 node ordinals and
    // 50 skeleton nodes the count passed below is 30, and the remaining nodes keep the default
    // pose.
    SkeletonPoseCopy(*defaults, *m_LocalSkeletonPose);
    PoseFromValueArrays(*m_Output->m_Values, *defaults, m_Binding->m_Output->m_NodeOrdinals,
                        std::min(m_Binding->m_Output->m_NodeCount, skeleton->m_Count), nullptr, false,
                        *m_LocalSkeletonPose);
    // The human pass changes the local pose, so it has to run before the global pose is computed
    // from it.
    AnimatorHumanoidPass::ApplyHumanSkeletonPose(*this, *m_LocalSkeletonPose);
    // Without human nodes, node 0 takes the animator's root position, rotation and scale, which
    // puts the global pose computed below into world space. With human nodes the root stays as the
    // steps above left it.
    if (!HasHumanNodes(*m_AvatarConstant))
    {
        xform& root = m_LocalSkeletonPose->m_X.Get()[0];
        root.t = float4(m_RootPosition.x, m_RootPosition.y, m_RootPosition.z, 0.0f);
        root.q = float4(m_RootRotation.x, m_RootRotation.y, m_RootRotation.z, m_RootRotation.w);
        root.s = float4(m_RootScale.x, m_RootScale.y, m_RootScale.z, 1.0f);
    }
    SkeletonPoseComputeGlobal(*skeleton, *m_LocalSkeletonPose, *m_GlobalSkeletonPose);
    m_GlobalPoseReady = true;
}

// Returns only when all scheduled poses are finished, so the main thread can read them straight
// afterwards. An animator may appear in the list once: two entries would both pass the filter and
// let two workers write the same poses.
void Animator::PrepareWriteBacksWithoutHierarchy(const dynamic_array<Animator*>& list)
{
    dynamic_array<Animator*> jobs(kMemTempAlloc);
    for (Animator* animator : list)
    {
        // Filtering first gives the jobs a dense list, in which job index n is entry n.
        if (animator->m_HasTransformHierarchy || !animator->m_PoseDirty)
            continue;
        // A skinning job may still read last frame's pose.
        if (animator->m_JobFence->HasOutstandingWork())
            SyncFence(*animator->m_JobFence);
        jobs.push_back(animator);
    }
    if (jobs.empty())
        return;
    JobFence fence;
    ScheduleJobForEachFence(
        fence,
        [](void* userData, unsigned index)
        { (*static_cast<dynamic_array<Animator*>*>(userData))[index]->PrepareWriteBackWithoutHierarchy(); },
        &jobs, static_cast<unsigned>(jobs.size()), nullptr);
    // The jobs hold a pointer to the local list, so this wait must come before the function
    // returns.
    SyncFence(fence);
}

// Writes the prepared pose, or the default pose at the animator's root when none was prepared. The
// temporary is released only after the write, since pose may point to it.
void Animator::WriteBackWithoutHierarchy()
{
    SkeletonPose* temporary = nullptr;
    const SkeletonPose* pose = GetGlobalSkeletonPose(temporary);
    if (pose != nullptr && m_AvatarConstant != nullptr && m_ExposedBinding != nullptr && m_Binding != nullptr)
        WriteExposedTransforms(*m_ExposedBinding, *m_Binding, *pose);
    FreeTemporarySkeletonPose(temporary);
}

// Gives the member pose when it is ready, else a default pose built for this call, else null. In
// the second case temporary holds the same pointer, and the caller passes temporary, not the
// result, to FreeTemporarySkeletonPose: the result may be the animator's own pose.
const SkeletonPose* Animator::GetGlobalSkeletonPose(SkeletonPose*& temporary) const
{
    temporary = nullptr;
    if (m_GlobalSkeletonPose == nullptr)
        return nullptr;
    if (m_GlobalPoseReady)
        return m_GlobalSkeletonPose;
    const SkeletonPose* defaults = nullptr;
    const Skeleton* skeleton = PosedSkeleton(m_AvatarConstant, defaults);
    if (skeleton == nullptr)
        return nullptr;
    HeapBlobAllocator allocator{kMemTempAlloc};
    temporary = CreateSkeletonPose(*skeleton, allocator);
    if (temporary == nullptr)
        return nullptr;
    SkeletonPoseCopy(*defaults, *temporary);
    // Unlike the prepared pose, this one takes the animator's root for human avatars too, as no
    // human pass runs here.
    xform& root = temporary->m_X.Get()[0];
    root.t = float4(m_RootPosition.x, m_RootPosition.y, m_RootPosition.z, 0.0f);
    root.q = float4(m_RootRotation.x, m_RootRotation.y, m_RootRotation.z, m_RootRotation.w);
    root.s = float4(m_RootScale.x, m_RootScale.y, m_RootScale.z, 1.0f);
    // Local and global pose share one buffer here, so SkeletonPoseComputeGlobal must keep
    // accepting the same pose as input and output.
    SkeletonPoseComputeGlobal(*skeleton, *temporary, *temporary);
    return temporary;
}

void Animator::FreeTemporarySkeletonPose(SkeletonPose* temporary)
{
    // The label must match the one GetGlobalSkeletonPose allocates with.
    HeapBlobAllocator allocator{kMemTempAlloc};
    DestroySkeletonPose(temporary, allocator);
}

// Never falls back to the default pose: without a prepared pose it returns false and leaves the
// caller's array as it was.
bool Animator::CopyPreparedGlobalPose(dynamic_array<xform>& pose) const
{
    if (!m_GlobalPoseReady || m_GlobalSkeletonPose == nullptr)
        return false;
    pose.assign(m_GlobalSkeletonPose->m_X.Get(),
                m_GlobalSkeletonPose->m_X.Get() + m_GlobalSkeletonPose->m_Count);
    return true;
}

// Renderers

void Animator::CollectPropertyBlockRenderers()
{
    // Kept by instance ID: a renderer may be destroyed while the list waits for the next
    // deactivation.
    m_PropertyBlockRenderers.clear();
    if (m_Binding == nullptr)
        return;
    for (uint32_t i = 0; i < m_Binding->m_FloatBindingCount; ++i)
    {
        const BoundProperty& bound = m_Binding->m_FloatBindings[i];
        if (bound.kind != kMaterialPropertyBindingType || bound.target == nullptr)
            continue;
        const int32_t id = bound.target->GetInstanceID();
        // Only neighbours are merged: IDs 7, 7, 9 are kept as 7, 9, while 7, 9, 7 keeps all three
        // and renderer 7 is cleared twice.
        if (m_PropertyBlockRenderers.empty() || m_PropertyBlockRenderers.back() != id)
            m_PropertyBlockRenderers.push_back(id);
    }
}

// IDs are resolved only now, and one that no longer leads to a renderer is skipped. Emptying the
// list makes a second call do nothing.
void Animator::ClearPropertyBlocks()
{
    for (int32_t id : m_PropertyBlockRenderers)
        if (Renderer* renderer = dynamic_zelva_object_cast<Renderer>(Object::IDToPointer(id)))
            renderer->ClearPropertyBlock();
    m_PropertyBlockRenderers.clear();
}

// The values the binding found at binding time go back to the bound properties and
// transforms, so that a new binding starts from the scene as it was.
void Animator::RestoreBoundPose()
{
    Transform* transform = OwnTransform();
    if (m_Binding == nullptr || m_Binding->m_Output == nullptr || m_Binding->m_Output->m_Values == nullptr)
        return;
    if (m_Output != nullptr && m_Output->m_Values != nullptr)
    {
        ApplyGenericFloats(*m_Binding, *m_Output->m_Values);
        ApplyGenericObjectReferences(*m_Binding, *m_Output->m_Values);
    }
    if (transform == nullptr)
        return;
    AnimatorHumanoidPass::RestoreBoundPose(*this);
    // The transforms are restored from the binding's own output, so this has to run while the old
    // binding still exists.
    const ValueArray& defaults = *m_Binding->m_Output->m_Values;
    WriteTransformBindings(*m_Binding, defaults, *transform);
    WriteRootTransform(*m_Binding, defaults, *transform, false);
}
