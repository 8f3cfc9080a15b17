/*
 * Computes the skin matrices of a task from an animator's global skeleton pose.
 * CalculateAnimatorSkinMatrices is the job entry: it fetches the pose through the installed
 * function, lets CalculateSkinMatricesFromPose fill the output, and then releases the task. Where
 * no pose can be had, the output is filled with identity matrices instead. The pose function is
 * the one piece of shared state, and it must be installed before skinning runs.
 */
#include "Runtime/Animation/AnimatorSkinning.h"

#include "Runtime/Animation/XformMath.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

#include <atomic>

namespace
{
// Atomic because the main thread installs it while skinning jobs may read it from other threads.
std::atomic<AnimatorSkeletonPoseFunc> s_AnimatorSkeletonPose{nullptr};

void FillIdentity(const CalculateSkinMatricesTask& task)
{
    for (int i = 0; i < task.boneCount; ++i)
        task.outMatrices[i] = Matrix4x4f::identity;
}
} // namespace

void SetAnimatorSkeletonPoseFunction(AnimatorSkeletonPoseFunc function)
{
    s_AnimatorSkeletonPose.store(function);
}

AnimatorSkeletonPoseFunc GetAnimatorSkeletonPoseFunction()
{
    return s_AnimatorSkeletonPose.load();
}

Matrix4x4f XformToMatrix(const xform& x)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(x.t.x, x.t.y, x.t.z), Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w),
             Vector3f(x.s.x, x.s.y, x.s.z));
    return m;
}

void CalculateSkinMatricesFromPose(const CalculateSkinMatricesTask& task, const xform* globalPose,
                                   uint32_t poseCount)
{
    if (task.outMatrices == nullptr || task.boneCount <= 0)
        return;
    // Skeleton indices are unsigned 16-bit node numbers.
    const uint32_t root = uint16_t(task.rootSkeletonIndex);
    // Without a usable root or index list the output is still written in full, so the caller does
    // not read uninitialised matrices.
    if (globalPose == nullptr || root >= poseCount || (task.boneCount > 0 && task.skeletonIndices == nullptr))
    {
        FillIdentity(task);
        return;
    }
    // The root's inverse, seen from the skeleton's origin: every matrix is relative to it.
    const xform inverseRoot = XformInvMul(globalPose[root], xform());
    const Matrix4x4f rootMatrix = XformToMatrix(inverseRoot);
    const dynamic_array<Matrix4x4f>* bindposes =
        task.sharedMeshData != nullptr ? &task.sharedMeshData->m_Bindpose : nullptr;
    for (int i = 0; i < task.boneCount; ++i)
    {
        // The cast turns a negative index into a large one: -1 becomes 65535, which the single
        // upper bound test rejects for a pose of, say, 60 nodes.
        const uint32_t bone = uint16_t(task.skeletonIndices[i]);
        if (bone >= poseCount)
        {
            task.outMatrices[i] = Matrix4x4f::identity;
            continue;
        }
        const Matrix4x4f boneMatrix = XformToMatrix(globalPose[bone]);
        Matrix4x4f relative;
        // With unrotated, unscaled nodes, a root at x = 2 and a bone at x = 5 give a relative x of
        // 3.
        MultiplyMatrices4x4(&rootMatrix, &boneMatrix, &relative);
        // The bind pose is applied first to a vertex, so it stands on the right. Bones past the
        // end of the bind pose array keep the plain relative matrix.
        if (bindposes != nullptr && size_t(i) < bindposes->size())
            MultiplyMatrices4x4(&relative, &(*bindposes)[size_t(i)], &task.outMatrices[i]);
        else
            task.outMatrices[i] = relative;
    }
}

void CalculateAnimatorSkinMatrices(void* taskPointer)
{
    CalculateSkinMatricesTask* task = static_cast<CalculateSkinMatricesTask*>(taskPointer);
    if (task == nullptr)
        return;
    {
        // The inner block ends the life of the temporary pose before the task is released.
        dynamic_array<xform> pose(kMemTempJobAlloc);
        // Loaded once into a local, so the null test and the call see the same pointer even if
        // another function is installed in between.
        const AnimatorSkeletonPoseFunc poseOf = GetAnimatorSkeletonPoseFunction();
        if (task->animator != nullptr && poseOf != nullptr && poseOf(task->animator, pose))
            CalculateSkinMatricesFromPose(*task, pose.data(), uint32_t(pose.size()));
        else if (task->outMatrices != nullptr)
            FillIdentity(*task);
    }
    ReleaseCalculateSkinMatricesTask(task);
}
