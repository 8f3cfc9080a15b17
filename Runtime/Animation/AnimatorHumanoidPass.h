#pragma once
// The humanoid part of an Animator's frame passes. In the prepare job: the feet pivot, the
// root motion scaled by the human's scale with target matching, the advance of the root and
// the target and pivot positions. In the evaluate pass, for the humanoid animators of a
// phase: the retarget of the evaluated muscle pose onto the human skeleton (with the feet IK),
// the IK solve with OnAnimatorIK's goals and the skeleton step, and the write of the avatar
// skeleton pose into the bound transforms, each as one job batch over all of them; then per
// IK-pass layer the OnAnimatorIK step on the main thread followed by another IK and write
// batch. Also the humanoid skin pose. Records live in the animator's allocator; each job
// touches only its own animator.

#include "Runtime/Animation/AvatarEvaluation.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstdint>

class Animator;
struct EvaluationParams;
struct SkeletonTransformBinding;

// The humanoid records of one bound animator.
struct AnimatorHumanoidState
{
    AvatarInput* m_Input = nullptr;
    AvatarMemory* m_Memory = nullptr;
    AvatarOutput* m_Output = nullptr;
    AvatarWorkspace* m_Workspace = nullptr;         // m_HumanPoseB: the pose OnAnimatorIK edits
    SkeletonTransformBinding* m_Skeleton = nullptr; // with a transform hierarchy
    xform m_AvatarX;                                // the avatar root in world space, this frame
    float m_FeetPivotActive = 1.0f;
    bool m_StabilizeFeet = false;
    bool m_LayersAffectMassCenter = false;
    bool m_FeetIK = false;
    bool m_MassCenter = true;
    bool m_IKDefaultPass = false;
    bool m_IKRun = false;
    bool m_PoseDirty = false;
    bool m_Posed = false; // the avatar pose holds a solved frame
};

struct AnimatorHumanoidPass
{
    // A human with a skeleton, an avatar skeleton and the index map between them.
    static bool IsHumanoid(const AvatarConstant& constant);
    // Makes the records for a bound humanoid animator (nothing for other avatars).
    static void Bind(Animator& animator);
    static void Unbind(Animator& animator);
    // The evaluation's target index and time and its full human mask.
    static void FillParams(const Animator& animator, EvaluationParams& params);
    // Prepare job, after the graph's evaluation.
    static void RootMotion(Animator& animator, float deltaTime);
    // Evaluate pass over the humanoid animators; `layers` is the largest controller layer count.
    static void EvaluateHumans(const dynamic_array<Animator*>& humans, int32_t layers);
    // The avatar skeleton pose of the last solve in world space (node 0 the avatar root as the
    // evaluate pass found it); false before the first solve or without a transform hierarchy.
    static bool GlobalSkeletonPose(const Animator& animator, dynamic_array<xform>& pose);
    // Without a transform hierarchy: the last solve's avatar root (node 0, in world space) and
    // the nodes the human skeleton maps into `local`, an avatar skeleton pose filled from the
    // values; nothing before the first solve.
    static void ApplyHumanSkeletonPose(const Animator& animator, SkeletonPose& local);
    // Before a rebind: the bone transforms back to their pose at binding time (node 0 on).
    static void RestoreBoundPose(Animator& animator);
};
