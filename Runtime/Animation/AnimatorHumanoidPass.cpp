/*
 * Carries a humanoid animator from evaluated muscle pose and motion to a moved root, a solved
 * avatar skeleton and written transforms. RootMotion has to run before EvaluateHumans in a frame,
 * because it fills the input record and foot-step flag that the retarget job reads. EvaluateHumans
 * then runs Retarget, IK and WriteBack as separate batches that hand data on through the
 * AnimatorHumanoidState records made by Bind. The IK accessors edit that state's work pose during
 * OnAnimatorIK, and a further IK and write batch picks the edits up. MatchTarget only records a
 * request, which the following RootMotion calls work off step by step.
 */
#include "Runtime/Animation/AnimatorHumanoidPass.h"

#include "Runtime/Animation/AnimationPlayable.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorBindingConstants.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/HumanPoseOperations.h"
#include "Runtime/Animation/HumanRetarget.h"
#include "Runtime/Animation/RootMotion.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Animation/XformMath.h"
#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <algorithm>
#include <cmath>

namespace
{
float4 ToFloat4(const Vector3f& v)
{
    return float4(v.x, v.y, v.z, 0.0f);
}

float4 ToFloat4(const Quaternionf& q)
{
    return float4(q.x, q.y, q.z, q.w);
}

Vector3f ToVector(const float4& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Quaternionf ToQuaternionf(const float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// Normalised, identity for a zero or invalid quaternion.
float4 NormalizedOrIdentity(const float4& q)
{
    const float length = std::sqrt(Dot4(q, q));
    // The negated comparison also catches NaN, since NaN > 0 is false; the isfinite test catches a
    // dot product that overflowed to infinity.
    if (!(length > 0.0f) || !std::isfinite(length))
        return QuatIdentity();
    return q * (1.0f / length);
}

bool ValidGoal(int32_t goal)
{
    return goal >= 0 && goal < kHumanGoalCapacity;
}

// Only the weights are reset. The goal and hint positions stay, so a callback can still read where
// the retarget placed them.
void ClearIKWeights(HumanPose& pose)
{
    for (uint32_t g = 0; g < kHumanGoalCapacity; ++g)
    {
        pose.m_GoalArray[g].m_WeightT = 0.0f;
        pose.m_GoalArray[g].m_WeightR = 0.0f;
        pose.m_GoalArray[g].m_HintWeightT = 0.0f;
    }
    pose.m_LookAtWeight = float4(0.0f, 0.0f, 0.0f, 0.0f);
}

// The human skeleton node of human bone `bone` (body bones, then each hand's fingers), -1
// when the avatar does not map it.
int32_t HumanSkeletonNode(const Human& human, int32_t bone)
{
    // The 54 bones are 24 body bones and 15 for each hand: 0 to 23 body, 24 to 38 left, 39 to 53
    // right. Bone 30 is entry 6 of the left hand, bone 41 entry 2 of the right.
    if (bone < 0 || bone >= 54)
        return -1;
    int32_t node = -1;
    if (bone < 24)
        node = human.m_HumanBoneIndex[bone];
    else
    {
        const bool left = bone < 39;
        const Hand* hand = left ? human.m_LeftHand.Get() : human.m_RightHand.Get();
        if (hand != nullptr && (left ? human.m_HasLeftHand : human.m_HasRightHand))
            node = hand->m_HandBoneIndex[bone - (left ? 24 : 39)];
    }
    const Skeleton* skeleton = human.m_Skeleton.Get();
    // The mapped node is checked against the skeleton's own count, so a caller never gets an index
    // outside that skeleton.
    return skeleton != nullptr && node >= 0 && uint32_t(node) < skeleton->m_Count ? node : -1;
}

// Runs the job once per animator and returns when all are done. Jobs of one batch may run at the
// same time, so a job may write only to its own animator.
void RunBatch(const dynamic_array<Animator*>& animators, void (*job)(Animator&))
{
    if (animators.empty())
        return;
    struct Batch
    {
        const dynamic_array<Animator*>* animators;
        void (*job)(Animator&);
    } batch{&animators, job};
    // The batch record lives on this stack frame and the workers read it through a pointer, so the
    // fence must be synced before the function returns.
    JobFence fence;
    ScheduleJobForEachFence(
        fence,
        [](void* userData, unsigned index)
        {
            const Batch& b = *static_cast<const Batch*>(userData);
            b.job(*(*b.animators)[index]);
        },
        &batch, static_cast<unsigned>(animators.size()), nullptr);
    SyncFence(fence);
}
} // namespace

// Bind creates records only when this holds. Other functions here rely on that and dereference
// m_Human of a bound animator without testing it again.
bool AnimatorHumanoidPass::IsHumanoid(const AvatarConstant& constant)
{
    const Human* human = constant.m_Human.Get();
    const Skeleton* humanSkeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    return humanSkeleton != nullptr && humanSkeleton->m_Count != 0 && skeleton != nullptr &&
           skeleton->m_Count != 0 && !constant.m_HumanSkeletonIndexArray.IsNull() &&
           constant.m_HumanSkeletonIndexCount != 0;
}

void AnimatorHumanoidPass::Bind(Animator& animator)
{
    // Releases the records of an earlier binding first. Each early return below therefore leaves
    // m_Humanoid null, which the rest of the code takes as "not humanoid".
    Unbind(animator);
    const AvatarConstant* constant = animator.m_AvatarConstant;
    if (constant == nullptr || !IsHumanoid(*constant) || animator.m_Output == nullptr ||
        animator.m_Output->m_HumanPose == nullptr || animator.m_Output->m_Motion == nullptr)
        return;
    BlobAllocator& allocator = animator.m_Allocator;
    auto state = std::make_unique<AnimatorHumanoidState>();
    state->m_Input = CreateAvatarInput(allocator);
    state->m_Memory = CreateAvatarMemory(allocator);
    state->m_Output = CreateAvatarOutput(*constant, allocator);
    state->m_Workspace = CreateAvatarWorkspace(*constant, false, true, allocator);
    Transform* root = animator.m_AvatarRoot;
    // Without a transform hierarchy m_Skeleton stays null, and WriteBack and RestoreBoundPose then
    // have nothing to write to.
    if (root != nullptr && animator.m_HasTransformHierarchy)
        state->m_Skeleton = CreateSkeletonTransformBinding(*root, *constant, allocator);
    // Ownership moves to the animator before the records are checked, so that Unbind can release a
    // partly created set when one allocation failed.
    animator.m_Humanoid = std::move(state);
    AnimatorHumanoidState& h = *animator.m_Humanoid;
    if (h.m_Input == nullptr || h.m_Memory == nullptr || h.m_Output == nullptr || h.m_Workspace == nullptr ||
        h.m_Output->m_HumanLocalPose == nullptr || h.m_Workspace->m_AvatarPose == nullptr ||
        h.m_Workspace->m_HumanPoseB == nullptr)
    {
        Unbind(animator);
        return;
    }
    // The work pose starts at the rest pose's goals, so reads before a first frame are sane.
    HumanPoseClear(*h.m_Workspace->m_HumanPoseB);
}

// The records come from the animator's allocator, and the state holds plain pointers to them. They
// have to be destroyed before reset(), which frees only the state itself. The order is the reverse
// of the creation in Bind.
void AnimatorHumanoidPass::Unbind(Animator& animator)
{
    if (animator.m_Humanoid == nullptr)
        return;
    AnimatorHumanoidState& h = *animator.m_Humanoid;
    BlobAllocator& allocator = animator.m_Allocator;
    DestroySkeletonTransformBinding(h.m_Skeleton, allocator);
    DestroyAvatarWorkspace(h.m_Workspace, allocator);
    DestroyAvatarOutput(h.m_Output, allocator);
    DestroyAvatarMemory(h.m_Memory, allocator);
    DestroyAvatarInput(h.m_Input, allocator);
    animator.m_Humanoid.reset();
}

// This is how the target chosen by SetTarget or MatchTarget reaches the evaluation, whose targetX
// RootMotion reads afterwards.
void AnimatorHumanoidPass::FillParams(const Animator& animator, EvaluationParams& params)
{
    params.m_TargetIndex = animator.m_TargetIndex;
    params.m_TargetNormalizedTime = animator.m_TargetTime;
    SetFullMask(params.m_HumanMask);
}

namespace
{
// Bends this frame's motion so that the matched target reaches the match xform by the match's
// stop time. `root` is the root before the motion, `s` the human scale.
void MatchTargetStep(AnimatorMatchTargetState& match, int32_t targetIndex,
                     const AnimatorControllerPlayable* playable, bool bound, MotionOutput& motion,
                     const HumanPose& pose, const xform& root, float s, float dt)
{
    AnimatorStateInfo info;
    const bool hasLayer = playable != nullptr && playable->GetLayerCount() > 0 &&
                          playable->GetCurrentAnimatorStateInfo(0, info);
    // A match belongs to the state it was started in. Once layer 0 begins a transition or its
    // current state no longer carries the stored hash as name, path or full path, the match is
    // completed at once. A negative start time means that no match is pending.
    if (match.m_StartTime >= 0.0f && hasLayer &&
        (playable->IsInTransition(0) ||
         (info.m_NameID != match.m_StateHash && info.m_PathID != match.m_StateHash &&
          info.m_FullPathID != match.m_StateHash)))
        match.m_CompleteNow = true;
    if (!bound || match.m_StartTime < 0.0f)
        return;
    const xform delta = MotionStateX(motion);
    xform scaled = delta;
    // Motion translation is stored without the human scale, so only t is multiplied; rotation and
    // scale pass through unchanged.
    scaled.t = scaled.t * s;
    const xform moved = XformMul(root, scaled);
    const float t = hasLayer ? info.m_NormalizedTime : 0.0f;
    const float length = hasLayer ? info.m_Length : 1.0f;
    if (t < match.m_StartTime)
        return;
    float remaining = match.m_StopTime - t;
    if (!(remaining > 0.0f))
        remaining = 0.0f;
    // The share of the remaining error to close this frame. With dt 0.1 and a length of 2 the
    // frame covers 0.05 of normalised time; with 0.2 left until the stop time, w is 0.25. As the
    // time left shrinks the share grows, and it is 1 at or past the stop time.
    float w = remaining == 0.0f ? 1.0f : (dt / length) / remaining;
    // A zero length gives infinity, which clamps to 1, or NaN when dt is zero too. NaN would pass
    // through clamp, hence the separate test.
    w = std::isnan(w) ? 1.0f : std::clamp(w, 0.0f, 1.0f);
    xform target = motion.targetX;
    if (match.m_CompleteNow)
    {
        // Completion at once uses the current pose instead of the predicted target: index 0 keeps
        // the identity, the root itself, 1 takes the body root, and 2 to 5 take goals 0 to 3.
        w = 1.0f;
        target = xform();
        if (targetIndex == 1)
            target = pose.m_RootX;
        else if (targetIndex >= 2 && targetIndex <= 5)
            target = pose.m_GoalArray[uint32_t(targetIndex - 2)].m_X;
        target.s = float4(1.0f, 1.0f, 1.0f, 1.0f);
    }
    // Goals are stored in their own frame. The offset turns the target into the frame that
    // GetIKRotation reports, so it can be compared with the rotation the script asked for.
    if (targetIndex >= 2 && targetIndex <= 5)
        target.q = NormalizedOrIdentity(QuatMul(target.q, GoalFrameOffset(targetIndex - 2)));

    // The match in the frame of the moved root.
    const float4 local = QuatRotate(QuatConj(moved.q), ToFloat4(match.m_Position) - moved.t) / moved.s;
    // The rotation error is taken relative to the moved root as well, so that the correction can
    // be appended to the motion, which is also relative to the root.
    const float4 localQ = NormalizedOrIdentity(QuatMul(QuatConj(moved.q), ToFloat4(match.m_Rotation)));
    xform correction;
    const float4 weights(match.m_PositionWeight.x * w, match.m_PositionWeight.y * w,
                         match.m_PositionWeight.z * w, 0.0f);
    // Dividing by s returns the correction to motion units, because RootMotion multiplies by s
    // again. An error of 0.5 with axis weight 1, w 0.25 and s 0.5 gives 0.125 in world size and
    // 0.25 here. A zero scale gives no translation correction.
    correction.t = weights * (local - target.t) * (s != 0.0f ? 1.0f / s : 0.0f);
    correction.q = QuatLerp(QuatIdentity(), QuatMul(localQ, QuatConj(target.q)), match.m_RotationWeight * w);
    // The corrected delta is stored back as velocities, so the root advance and the reported
    // velocities both include the match.
    SetMotionVelocities(motion, XformMul(delta, correction));
    if (w >= 1.0f)
    {
        // Returns the match to idle. While m_StartTime is zero or more, MatchTarget refuses a new
        // request.
        match.m_StartTime = -1.0f;
        match.m_StateHash = -1;
        match.m_CompleteNow = false;
    }
}
} // namespace

void AnimatorHumanoidPass::RootMotion(Animator& a, float deltaTime)
{
    AnimatorHumanoidState& h = *a.m_Humanoid;
    MotionOutput* motion = a.m_Output != nullptr ? a.m_Output->m_Motion : nullptr;
    HumanPose* pose = a.m_Output != nullptr ? a.m_Output->m_HumanPose : nullptr;
    if (motion == nullptr || pose == nullptr || a.m_AvatarConstant == nullptr)
        return;
    const AvatarConstant& constant = *a.m_AvatarConstant;
    const float s = constant.m_Human.Get()->m_Scale;
    const ControllerWorkspace* controllerWorkspace =
        !a.m_Controller.IsNull() && a.m_ControllerPlayable != nullptr
            ? a.m_ControllerPlayable->GetControllerWorkspace()
            : nullptr;
    // Without a controller, or without its workspace, the foot steps are off.
    h.m_FeetIK = controllerWorkspace != nullptr && controllerWorkspace->m_IKOnFeet;

    xform root;
    root.t = ToFloat4(a.m_RootPosition);
    // Before initialisation the stored rotation is ignored and the root counts as unrotated.
    root.q = a.m_Initialized ? NormalizedOrIdentity(ToFloat4(a.m_RootRotation)) : QuatIdentity();
    root.s = float4(a.m_RootScale.x, a.m_RootScale.y, a.m_RootScale.z, 1.0f);

    // The feet pivot: the body turns about the planted foot.
    h.m_Input->m_DeltaTime = deltaTime;
    h.m_Input->m_FeetPivotScale = h.m_FeetPivotActive;
    h.m_Input->m_StabilizeFeet = h.m_StabilizeFeet;
    h.m_Input->m_ApplyFootSteps = h.m_FeetIK;
    h.m_Memory->m_AvatarX = root;
    // A shallow copy that points at this frame's evaluated motion and pose for one call. Changing
    // h.m_Workspace itself would lose the separate work pose that the IK accessors edit and
    // Unbind's destroy call expects.
    AvatarWorkspace view = *h.m_Workspace;
    view.m_MotionState = motion;
    view.m_HumanPoseB = pose;
    BodyPivotStep(constant, *h.m_Input, *h.m_Memory, view, *h.m_Output);

    // Brings the target translation to world size before MatchTargetStep compares it with the
    // match position. The target position computed below relies on the same scaling.
    motion->targetX.t = motion->targetX.t * s;
    MatchTargetStep(a.m_Match, a.m_TargetIndex, a.m_ControllerPlayable,
                    a.m_Initialized && a.m_Binding != nullptr, *motion, *pose, root, s, deltaTime);
    // The request to complete lasts for one call, whether or not a match was there to use it.
    a.m_Match.m_CompleteNow = false;

    const Quaternionf q = ToQuaternionf(root.q);
    const Vector3f& k = a.m_RootScale;
    const float4& v = motion->velocity;
    // The motion velocity is relative to the root, so it is scaled per axis by the root scale and
    // by the human scale, then turned into world space. A velocity of 2 along z, a step of 0.5,
    // root scale 1 and s 0.9 move the root by 0.9 along its own z axis.
    a.m_DeltaPosition = RotateVectorByQuat(
        q, Vector3f(v.x * deltaTime * k.x * s, v.y * deltaTime * k.y * s, v.z * deltaTime * k.z * s));
    // Read from the motion again at this point, because MatchTargetStep may have replaced the
    // velocities.
    const xform delta = MotionStateX(*motion);
    a.m_DeltaRotation = ToQuaternionf(NormalizedOrIdentity(delta.q));
    a.m_Velocity = RotateVectorByQuat(q, Vector3f(v.x * k.x * s, v.y * k.y * s, v.z * k.z * s));
    a.m_AngularVelocity = RotateVectorByQuat(q, ToVector(motion->angularVelocity));

    // The root advanced by the motion; the target and pivot follow it into world space.
    xform step = delta;
    step.t = step.t * s;
    const xform advanced = XformMul(root, step);
    a.m_RootPosition = ToVector(advanced.t);
    a.m_RootRotation = ToQuaternionf(NormalizedOrIdentity(advanced.q));
    // The target is relative to the root after the motion, so the advanced root is used, not the
    // one the frame began with.
    a.m_TargetPosition = ToVector(XformMulVec(advanced, motion->targetX.t));
    a.m_TargetRotation = ToQuaternionf(NormalizedOrIdentity(QuatMul(advanced.q, motion->targetX.q)));
    // The pivot in the memory record is unscaled, unlike targetX, which was scaled above.
    a.m_PivotPosition = ToVector(XformMulVec(advanced, h.m_Memory->m_Pivot * s));
}

// The evaluate pass's jobs, one animator each.
struct AnimatorHumanoidJobs
{
    // Muscles onto the human skeleton, the goals into world space, the feet IK.
    static void Retarget(Animator& a)
    {
        AnimatorHumanoidState& h = *a.m_Humanoid;
        const AvatarConstant& constant = *a.m_AvatarConstant;
        const Human& human = *constant.m_Human.Get();
        const HumanPose& main = *a.m_Output->m_HumanPose;
        const HumanPose* second = a.m_Output->m_SecondHumanPose;
        HumanPose& work = *h.m_Workspace->m_HumanPoseB;
        // Without the mass-centre flag the body layers alone place the body; the limbs take
        // every layer.
        const bool split = !h.m_MassCenter && second != nullptr;
        // With a split the second pose goes in as the first pose argument and the full pose as the
        // extra one. Otherwise the full pose stands alone and the extra argument is null.
        RetargetTo(human, split ? *second : main, split ? &main : nullptr, h.m_AvatarX, work,
                   *h.m_Output->m_HumanLocalPose, *h.m_Output->m_HumanGlobalPose);
        // Has to follow RetargetTo, which fills the work pose, and precede the foot steps and
        // callbacks, so that weights set later in the frame start from zero.
        ClearIKWeights(work);
        if (h.m_Input->m_ApplyFootSteps)
        {
            // Only the motion pointer is replaced here. m_HumanPoseB stays the work pose, so the
            // foot steps act on the retargeted goals and not on the evaluated pose as in
            // RootMotion.
            AvatarWorkspace view = *h.m_Workspace;
            view.m_MotionState = a.m_Output->m_Motion;
            FootStep(constant, *h.m_Input, true, *h.m_Memory, view, *h.m_Output);
            FootStep(constant, *h.m_Input, false, *h.m_Memory, view, *h.m_Output);
        }
        // Cleared last, so that both foot steps still get the flag as it stood when the job began.
        h.m_Memory->m_FirstEval = false;
    }

    // OnAnimatorIK's goals solved, then the avatar skeleton pose from the human one.
    static void IK(Animator& a)
    {
        AnimatorHumanoidState& h = *a.m_Humanoid;
        // m_IKRun is a one-shot request: EvaluateHumans raises it and this job consumes it, so an
        // animator without a callback on a layer is not solved again.
        if (!h.m_IKRun)
            return;
        h.m_IKRun = false;
        const AvatarConstant& constant = *a.m_AvatarConstant;
        // The human pose has to be finished before the avatar pose is derived from it on the next
        // line.
        EndHumanEvaluation(constant, h.m_IKDefaultPass, *h.m_Memory, *h.m_Workspace, *h.m_Output);
        AvatarPoseFromHumanPose(constant, h.m_AvatarX, *h.m_Output, *h.m_Workspace);
        // From here on GlobalSkeletonPose and ApplyHumanSkeletonPose may hand out the avatar pose;
        // until the first solve they refuse.
        h.m_Posed = true;
    }

    // The avatar skeleton pose into the bound transforms below the root (no notifications:
    // the main thread sends them).
    static void WriteBack(Animator& a)
    {
        AnimatorHumanoidState& h = *a.m_Humanoid;
        if (!h.m_PoseDirty)
            return;
        h.m_PoseDirty = false;
        // Without a hierarchy the dirty flag is still consumed but nothing is written; the pose is
        // then fetched through ApplyHumanSkeletonPose.
        if (a.m_HasTransformHierarchy && h.m_Skeleton != nullptr && h.m_Posed)
            WriteSkeletonPoseToTransforms(*h.m_Skeleton, *h.m_Workspace->m_AvatarPose, true);
    }
};

void AnimatorHumanoidPass::EvaluateHumans(const dynamic_array<Animator*>& humans, int32_t layers)
{
    dynamic_array<Animator*> bound(kMemTempAlloc);
    bound.reserve(humans.size());
    for (Animator* a : humans)
    {
        if (a->m_Humanoid == nullptr || a->m_Output == nullptr || a->m_Output->m_HumanPose == nullptr)
            continue;
        AnimatorHumanoidState& h = *a->m_Humanoid;
        // The first solve of the frame is the default pass. The solves after a callback run with
        // this flag off.
        h.m_IKDefaultPass = true;
        h.m_IKRun = true;
        h.m_PoseDirty = true;
        const AnimatorControllerPlayable* playable = a->m_ControllerPlayable;
        // With a single layer there are no further layers to keep away from the body, so the
        // script's setting matters only for a controller with several.
        h.m_MassCenter = h.m_LayersAffectMassCenter || a->m_Controller.IsNull() || playable == nullptr ||
                         playable->GetConstant() == nullptr || playable->GetConstant()->m_LayerCount == 1;
        // Node 0 of the avatar skeleton: the bound avatar root with a transform hierarchy (it may
        // lie below the animator); without one, the animator's root as the workspace keeps it.
        Transform* root = a->m_AvatarRoot != nullptr ? a->m_AvatarRoot : a->OwnTransform();
        if (!a->m_HasTransformHierarchy)
        {
            h.m_AvatarX.t = ToFloat4(a->m_RootPosition);
            h.m_AvatarX.q = NormalizedOrIdentity(ToFloat4(a->m_RootRotation));
            h.m_AvatarX.s = float4(a->m_RootScale.x, a->m_RootScale.y, a->m_RootScale.z, 1.0f);
        }
        else if (root != nullptr)
        {
            Vector3f position;
            Quaternionf rotation;
            root->GetPositionAndRotation(position, rotation);
            // The transform's world values are used because the avatar root may have scaled or
            // rotated parents. If there is no root at all, m_AvatarX keeps its previous value.
            const Vector3f scale = root->GetWorldScaleLossy();
            h.m_AvatarX.t = ToFloat4(position);
            h.m_AvatarX.q = NormalizedOrIdentity(ToFloat4(rotation));
            h.m_AvatarX.s = float4(scale.x, scale.y, scale.z, 1.0f);
        }
        bound.push_back(a);
    }
    // Each batch ends before the next begins, so every animator is retargeted before any is
    // solved, and solved before any is written.
    RunBatch(bound, &AnimatorHumanoidJobs::Retarget);
    RunBatch(bound, &AnimatorHumanoidJobs::IK);
    RunBatch(bound, &AnimatorHumanoidJobs::WriteBack);

    // OnAnimatorIK may destroy objects: they go after the pass, so the animators stay valid.
    const bool immediateDestruction = Object::GetDisableImmediateDestruction();
    // The former setting is kept and put back after the layer loop, so a caller that had already
    // disabled immediate destruction is not overruled.
    Object::SetDisableImmediateDestruction(true);
    // The layer loop is the outer one: all animators finish a layer, including its solve and
    // write, before the next layer's callbacks run. A callback for layer 1 therefore sees the
    // bones as layer 0 left them.
    for (int32_t layer = 0; layer < layers; ++layer)
    {
        // Goes over all humans, not just the bound ones, so an animator without humanoid records
        // still gets its IK step.
        for (Animator* a : humans)
        {
            bool wanted = false;
            for (AnimationPlayable* node : a->GetControllerPlayables())
            {
                // A callback run earlier in the pass may have cleared this animator, so it is
                // tested again before its playables are used.
                if (!a->m_Initialized)
                    break;
                auto* playable = dynamic_cast<AnimatorControllerPlayable*>(node);
                // `layers` is the largest count among the animators, so one with fewer layers has
                // to be skipped here before its layer array is indexed.
                if (playable != nullptr && playable->GetControllerMemory() != nullptr &&
                    playable->GetConstant() != nullptr &&
                    uint32_t(layer) < playable->GetConstant()->m_LayerCount &&
                    BlobRecordAt(playable->GetConstant()->m_LayerArray, uint32_t(layer)).m_IKPass)
                    wanted = true;
            }
            if (wanted)
                a->IKStep(layer);
            // Tested after IKStep, because the callback may have unbound this animator.
            if (a->m_Humanoid != nullptr)
            {
                a->m_Humanoid->m_IKDefaultPass = false;
                // Only animators that had a callback on this layer are solved and written again.
                a->m_Humanoid->m_IKRun = wanted;
                a->m_Humanoid->m_PoseDirty = wanted;
            }
        }
        // A callback may have cleared an animator: only those still bound go on.
        dynamic_array<Animator*> still(kMemTempAlloc);
        for (Animator* a : bound)
            if (a->m_Humanoid != nullptr && a->m_Initialized && a->m_Output != nullptr)
                still.push_back(a);
        RunBatch(still, &AnimatorHumanoidJobs::IK);
        RunBatch(still, &AnimatorHumanoidJobs::WriteBack);
    }
    Object::SetDisableImmediateDestruction(immediateDestruction);
}

bool AnimatorHumanoidPass::GlobalSkeletonPose(const Animator& a, dynamic_array<xform>& pose)
{
    if (a.m_Humanoid == nullptr || !a.m_Humanoid->m_Posed || a.m_AvatarConstant == nullptr ||
        !a.m_HasTransformHierarchy)
        return false;
    const Skeleton* skeleton = a.m_AvatarConstant->m_AvatarSkeleton.Get();
    const SkeletonPose& local = *a.m_Humanoid->m_Workspace->m_AvatarPose;
    if (skeleton == nullptr || local.m_Count < skeleton->m_Count || skeleton->m_Count == 0)
        return false;
    const uint32_t count = skeleton->m_Count;
    // The elements may start uninitialised because the loop below writes each of them.
    pose.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Node 0 takes the world-space avatar root instead of its local value, which puts the
        // whole chain below it into world space.
        const xform& x = i == 0 ? a.m_Humanoid->m_AvatarX : local.m_X.Get()[i];
        const int32_t parent = skeleton->m_Node.Get()[i].m_ParentId;
        // One pass is enough when parents come before their children: pose[parent] is then already
        // in world space. With no rotation and unit scale, a root at x = 5 and a child at local x
        // = 1 give 6. A node whose parent index is not below its own is taken as it stands.
        pose[i] = parent >= 0 && uint32_t(parent) < i ? XformMul(pose[uint32_t(parent)], x) : x;
    }
    return true;
}

void AnimatorHumanoidPass::ApplyHumanSkeletonPose(const Animator& a, SkeletonPose& local)
{
    if (a.m_Humanoid == nullptr || !a.m_Humanoid->m_Posed || a.m_AvatarConstant == nullptr)
        return;
    const AvatarConstant& constant = *a.m_AvatarConstant;
    const Human& human = *constant.m_Human.Get();
    const SkeletonPose& solved = *a.m_Humanoid->m_Workspace->m_AvatarPose;
    // The two poses may differ in size, so only nodes present in both are touched.
    const uint32_t count = std::min(solved.m_Count, local.m_Count);
    if (count == 0)
        return;
    local.m_X.Get()[0] = a.m_Humanoid->m_AvatarX;
    // The nodes of the human bones the solve drives; the rig's other nodes keep their values.
    const int32_t* index = constant.m_HumanSkeletonIndexArray.Get();
    for (int32_t bone = 0; bone < 54 && index != nullptr; ++bone)
    {
        // Two mappings in a row: human bone to human skeleton node, then through the index array
        // to avatar skeleton node. An unmapped bone drops out at either step.
        const int32_t node = HumanSkeletonNode(human, bone);
        if (node < 0 || uint32_t(node) >= constant.m_HumanSkeletonIndexCount)
            continue;
        const int32_t target = index[node];
        if (target > 0 && uint32_t(target) < count) // node 0 is the root, set above
            local.m_X.Get()[target] = solved.m_X.Get()[target];
    }
}

void AnimatorHumanoidPass::RestoreBoundPose(Animator& a)
{
    if (a.m_Humanoid == nullptr || a.m_Humanoid->m_Skeleton == nullptr ||
        a.m_Humanoid->m_Skeleton->m_DefaultPose == nullptr)
        return;
    WriteSkeletonPoseToTransforms(*a.m_Humanoid->m_Skeleton, *a.m_Humanoid->m_Skeleton->m_DefaultPose, false);
    // The pose write sends no change notifications, so one is sent from the root. The animator's
    // own transform stands in when there is no avatar root.
    if (Transform* root = a.m_AvatarRoot != nullptr ? a.m_AvatarRoot : a.OwnTransform())
        SendTransformChanged(*root);
}

// Script-facing operations

HumanPose* Animator::IKPose() const
{
    // Outside the OnAnimatorIK phase this returns null, so the IK setters do nothing and the
    // getters fall back to defaults. An edit made at another time would be overwritten by the next
    // retarget anyway.
    if (m_Humanoid == nullptr || !m_Initialized || (m_PhaseFlags & kInAnimatorIK) == 0)
        return nullptr;
    return m_Humanoid->m_Workspace->m_HumanPoseB;
}

void Animator::SetIKPosition(int32_t goal, const Vector3f& position)
{
    if (HumanPose* pose = IKPose(); pose != nullptr && ValidGoal(goal))
        pose->m_GoalArray[uint32_t(goal)].m_X.t = ToFloat4(position);
}

Vector3f Animator::GetIKPosition(int32_t goal) const
{
    const HumanPose* pose = IKPose();
    return pose != nullptr && ValidGoal(goal) ? ToVector(pose->m_GoalArray[uint32_t(goal)].m_X.t)
                                              : Vector3f();
}

// Stores the rotation without the goal's frame offset. GetIKRotation multiplies the offset back
// on, so what was set is read back: (R * conj(O)) * O = R for a unit offset.
void Animator::SetIKRotation(int32_t goal, const Quaternionf& rotation)
{
    if (HumanPose* pose = IKPose(); pose != nullptr && ValidGoal(goal))
        pose->m_GoalArray[uint32_t(goal)].m_X.q =
            NormalizedOrIdentity(QuatMul(ToFloat4(rotation), QuatConj(GoalFrameOffset(goal))));
}

Quaternionf Animator::GetIKRotation(int32_t goal) const
{
    const HumanPose* pose = IKPose();
    if (pose == nullptr || !ValidGoal(goal))
        return Quaternionf();
    return ToQuaternionf(
        NormalizedOrIdentity(QuatMul(pose->m_GoalArray[uint32_t(goal)].m_X.q, GoalFrameOffset(goal))));
}

// The weight is stored as given, without clamping: 1.5 is read back as 1.5. It lasts until the
// next retarget clears the weights.
void Animator::SetIKPositionWeight(int32_t goal, float weight)
{
    if (HumanPose* pose = IKPose(); pose != nullptr && ValidGoal(goal))
        pose->m_GoalArray[uint32_t(goal)].m_WeightT = weight;
}

float Animator::GetIKPositionWeight(int32_t goal) const
{
    const HumanPose* pose = IKPose();
    return pose != nullptr && ValidGoal(goal) ? pose->m_GoalArray[uint32_t(goal)].m_WeightT : 0.0f;
}

void Animator::SetIKRotationWeight(int32_t goal, float weight)
{
    if (HumanPose* pose = IKPose(); pose != nullptr && ValidGoal(goal))
        pose->m_GoalArray[uint32_t(goal)].m_WeightR = weight;
}

float Animator::GetIKRotationWeight(int32_t goal) const
{
    const HumanPose* pose = IKPose();
    return pose != nullptr && ValidGoal(goal) ? pose->m_GoalArray[uint32_t(goal)].m_WeightR : 0.0f;
}

// Hints share the goal array and its index range; hint i is kept in the same record as goal i.
void Animator::SetIKHintPosition(int32_t hint, const Vector3f& position)
{
    if (HumanPose* pose = IKPose(); pose != nullptr && ValidGoal(hint))
        pose->m_GoalArray[uint32_t(hint)].m_HintT = ToFloat4(position);
}

Vector3f Animator::GetIKHintPosition(int32_t hint) const
{
    const HumanPose* pose = IKPose();
    return pose != nullptr && ValidGoal(hint) ? ToVector(pose->m_GoalArray[uint32_t(hint)].m_HintT)
                                              : Vector3f();
}

void Animator::SetIKHintPositionWeight(int32_t hint, float weight)
{
    if (HumanPose* pose = IKPose(); pose != nullptr && ValidGoal(hint))
        pose->m_GoalArray[uint32_t(hint)].m_HintWeightT = weight;
}

float Animator::GetIKHintPositionWeight(int32_t hint) const
{
    const HumanPose* pose = IKPose();
    return pose != nullptr && ValidGoal(hint) ? pose->m_GoalArray[uint32_t(hint)].m_HintWeightT : 0.0f;
}

void Animator::SetLookAtPosition(const Vector3f& position)
{
    if (HumanPose* pose = IKPose())
        pose->m_LookAtPosition = ToFloat4(position);
}

Vector3f Animator::GetLookAtPosition() const
{
    const HumanPose* pose = IKPose();
    return pose != nullptr ? ToVector(pose->m_LookAtPosition) : Vector3f();
}

void Animator::SetLookAtWeight(float bodyWeight, float headWeight, float eyesWeight, float clampWeight)
{
    if (HumanPose* pose = IKPose())
        pose->m_LookAtWeight = float4(clampWeight, bodyWeight, headWeight, eyesWeight);
}

void Animator::GetLookAtWeight(float& bodyWeight, float& headWeight, float& eyesWeight,
                               float& clampWeight) const
{
    const HumanPose* pose = IKPose();
    const float4 lanes = pose != nullptr ? pose->m_LookAtWeight : float4();
    clampWeight = lanes.x;
    bodyWeight = lanes.y;
    headWeight = lanes.z;
    eyesWeight = lanes.w;
}

// Edits the human skeleton's local pose, not a transform, so the change shows only after a later
// IK job. There is no phase test as in the IK setters, but the retarget writes this pose anew each
// time it runs.
void Animator::SetBoneLocalRotation(int32_t humanBone, const Quaternionf& rotation)
{
    if (m_Humanoid == nullptr || !m_Initialized || m_AvatarConstant == nullptr || !IsHuman())
        return;
    const int32_t node = HumanSkeletonNode(*m_AvatarConstant->m_Human.Get(), humanBone);
    SkeletonPose& local = *m_Humanoid->m_Output->m_HumanLocalPose;
    if (node >= 0 && uint32_t(node) < local.m_Count)
        local.m_X.Get()[node].q = NormalizedOrIdentity(ToFloat4(rotation));
}

Quaternionf Animator::GetBoneLocalRotation(int32_t humanBone) const
{
    if (m_Humanoid == nullptr || !m_Initialized || m_AvatarConstant == nullptr)
        return Quaternionf();
    const int32_t node = HumanSkeletonNode(*m_AvatarConstant->m_Human.Get(), humanBone);
    const SkeletonPose& local = *m_Humanoid->m_Output->m_HumanLocalPose;
    return node >= 0 && uint32_t(node) < local.m_Count ? ToQuaternionf(local.m_X.Get()[node].q)
                                                       : Quaternionf();
}

// Takes effect at the next RootMotion, which copies the value into the input record.
void Animator::SetFeetPivotActive(float value)
{
    if (m_Humanoid != nullptr && m_Initialized)
        m_Humanoid->m_FeetPivotActive = value;
}

float Animator::GetFeetPivotActive() const
{
    // The fallback of 1 equals the default in AnimatorHumanoidState, so a script reads the same
    // value with or without a binding.
    return m_Humanoid != nullptr && m_Initialized ? m_Humanoid->m_FeetPivotActive : 1.0f;
}

void Animator::SetStabilizeFeet(bool value)
{
    if (m_Humanoid != nullptr && m_Initialized)
        m_Humanoid->m_StabilizeFeet = value;
}

bool Animator::GetStabilizeFeet() const
{
    return m_Humanoid != nullptr && m_Initialized && m_Humanoid->m_StabilizeFeet;
}

void Animator::SetLayersAffectMassCenter(bool value)
{
    // EvaluateHumans reads this when it decides whether the retarget splits body and limbs.
    if (m_Humanoid != nullptr && m_Initialized)
        m_Humanoid->m_LayersAffectMassCenter = value;
}

bool Animator::GetLayersAffectMassCenter() const
{
    return m_Humanoid != nullptr && m_Initialized && m_Humanoid->m_LayersAffectMassCenter;
}

// Target matching

void Animator::MatchTarget(const Vector3f& matchPosition, const Quaternionf& matchRotation,
                           int32_t targetIndex, const Vector3f& positionWeight, float rotationWeight,
                           float startNormalizedTime, float targetNormalizedTime)
{
    // A pending match is never replaced: a new request is ignored until the current one has
    // finished or been interrupted.
    if (targetIndex < 0 || targetIndex > 5 || m_Match.m_StartTime >= 0.0f || !m_Initialized ||
        m_Binding == nullptr)
        return;
    AnimatorControllerPlayable* playable = m_ControllerPlayable;
    // A transition on layer 0 would complete the match in its first step, so none is started
    // during one.
    if (playable == nullptr || playable->GetLayerCount() == 0 || playable->IsInTransition(0))
        return;
    const StateMachineMemory* memory = playable->GetLayerStateMachineMemory(0);
    AnimatorStateInfo info;
    if (memory == nullptr || !playable->GetCurrentAnimatorStateInfo(0, info))
        return;
    const float n = memory->m_CurrentStatePreviousTime;
    // Splits the state's time into whole cycles and the position within the cycle: 2.3 gives loops
    // 2 and f about 0.3.
    const float loops = std::trunc(n);
    const float f = n - loops;
    float target = loops + targetNormalizedTime;
    float start = startNormalizedTime;
    // Moves the window onto the running cycle. With start 0.5, target 0.8 and loops 2: at f 0.3 it
    // is 2.5 to 2.8; at f 0.6, inside the window, it begins now at 2.6; at f 0.9 the window has
    // passed and moves to 3.5 to 3.8.
    if (startNormalizedTime >= f)
        start = loops + startNormalizedTime;
    else if (targetNormalizedTime > f)
        start = loops + f;
    else
    {
        start = loops + startNormalizedTime + 1.0f;
        target += 1.0f;
    }
    // A state that does not loop has no next cycle: at time 0.9 the window 0.5 to 0.8 would start
    // at 1.5, so the request is dropped.
    if (info.m_Loop == 0 && start > targetNormalizedTime)
        return;
    m_Match.m_PositionWeight = positionWeight;
    m_Match.m_RotationWeight = rotationWeight;
    m_Match.m_StartTime = start;
    m_Match.m_StateHash = info.m_NameID;
    m_Match.m_Position = matchPosition;
    const float length = matchRotation.x * matchRotation.x + matchRotation.y * matchRotation.y +
                         matchRotation.z * matchRotation.z + matchRotation.w * matchRotation.w;
    // A zero quaternion has no direction to match, so the default rotation replaces it. Other
    // values are stored as given, and MatchTargetStep normalises them.
    m_Match.m_Rotation = length > 0.0f ? matchRotation : Quaternionf();
    m_Match.m_TargetIndex = targetIndex;
    m_Match.m_CompleteNow = false;
    m_TargetIndex = targetIndex;
    // A target before the start lies in the following cycle: start 0.8 and target 0.2 at time 2.1
    // give 2.8 and 2.2, so the match ends at 3.2.
    m_TargetTime = start > target ? target + 1.0f : target;
    m_Match.m_StopTime = m_TargetTime;
}

void Animator::InterruptMatchTarget(bool completeMatch)
{
    if (completeMatch)
    {
        // Only a flag is set; the correction itself happens in the next RootMotion, which also
        // clears the flag. Without completeMatch the match is dropped where it stands.
        m_Match.m_CompleteNow = true;
        return;
    }
    m_Match.m_StartTime = -1.0f;
    m_Match.m_StateHash = -1;
}

// Index 0 is the root, 1 the body and 2 to 5 the goals 0 to 3. FillParams passes the choice to the
// next evaluation, and RootMotion then updates the target position and rotation.
void Animator::SetTarget(int32_t targetIndex, float targetNormalizedTime)
{
    if (targetIndex < 0 || targetIndex > 5 || !m_Initialized || m_Binding == nullptr)
        return;
    m_TargetIndex = targetIndex;
    m_TargetTime = targetNormalizedTime;
}

Quaternionf Animator::GetTargetRotation() const
{
    // RootMotion stores goal targets in the goal's own frame, so the offset is added on reading;
    // root and body targets need none.
    if (m_Initialized && m_TargetIndex >= 2 && m_TargetIndex <= 5)
        return ToQuaternionf(NormalizedOrIdentity(
            QuatMul(ToFloat4(m_TargetRotation), NormalizedOrIdentity(GoalFrameOffset(m_TargetIndex - 2)))));
    return m_TargetRotation;
}
