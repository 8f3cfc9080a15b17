#pragma once
// Humanoid IK on a retargeted human skeleton pose: the look-at (clamp cone, spine and chest,
// neck and head, eyes), the four position goals on their three-node limbs with stretch and
// bend hint, the rotation goals of hands and feet, and the twist pass that hands part of each
// limb segment's roll on to its child by the rig's twist factors.
//
// Weights above 1 act as 1; a weight at or below 0 skips its step (the look-at lanes are
// clamped to [0, 1] first). Absent bones skip the steps that need them. The poses hold at least
// the human skeleton's node count. Plain functions over caller-owned records; none allocates;
// any thread (the Human record is shared read-only).

#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/SkeletonFormat.h"

#include <cstdint>

// Applies the look-at, the position goals with hints and the rotation goals of `pose` to the
// skeleton pose. localPose and globalPose are consistent on entry (node 0 holds the body
// xform) and on return; scratchPose is overwritten.
void SolveHumanoidIK(const Human& human, const HumanPose& pose, SkeletonPose& localPose,
                     SkeletonPose& globalPose, SkeletonPose& scratchPose);

// The rotation, scaled by `weight` in its vector part, that turns `bone` so that the sight
// line from `fromPoint` (along `axis` negated, in the frame `fromAxesRotation`) reaches `target`.
float4 LookAtRotation(const xform& bone, const float4& fromPoint, const float4& fromAxesRotation,
                      const float4& axis, const float4& target, float weight);
// `q` held inside the cone of rotations by at most `angle` (radians): a rotation beyond it keeps
// its axis and is turned by `angle` (the result is then normalised); one inside is returned
// as it came.
float4 ClampRotationAngle(const float4& q, float angle);

// Gives goal 0..3's end bone the global rotation `rotation` and moves the end bone's twist onto
// the limb's middle bone. The globals of the limb are refreshed from the middle bone down.
void SetEndBoneRotation(const Human& human, const float4& rotation, int goal, SkeletonPose& localPose,
                        SkeletonPose& globalPose, SkeletonPose& scratchPose);
// Moves the twist of `end` (relative to `middle`) onto the node `middle`, keeping the end bone's
// orientation; a twist below 0.05 degrees is left alone. Nodes without axes are left alone.
void TransferEndTwist(const Human& human, SkeletonPose& localPose, SkeletonPose& scratchPose, int32_t middle,
                      int32_t end);

// The twist pass over the arms and legs. The global pose is scratch: on return it holds each
// limb chain relative to its top bone's parent.
void TwistSolve(const Human& human, SkeletonPose& localPose, SkeletonPose& globalPose);
// Keeps `factor` of body bone `bone`'s twist and gives the rest to body bone `child`.
void DistributeTwist(const Human& human, SkeletonPose& localPose, SkeletonPose& globalPose, int bone,
                     int child, float factor);
