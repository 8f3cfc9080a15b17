#pragma once
// Retargeting a muscle-space HumanPose onto one avatar's human skeleton: the muscles become
// local rotations of the skeleton nodes through their Axes records, the hips are placed so
// that the skeleton's centre of mass and body orientation match the pose's root, the IK goals
// are brought into the avatar's space and the translation degrees of freedom are added. The
// centre-of-mass and body-rotation rules are the ones the rig set-up uses for the rest pose's
// body frame, so both agree exactly.
//
// Skeleton poses are caller-owned and hold at least the human skeleton's node count; node 0 is
// the skeleton root, where the body xform is written. A body bone whose node is -1 (or outside
// the skeleton) is skipped everywhere. Plain functions over caller-owned records; none
// allocates; any thread (the Human record is shared read-only).

#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/SkeletonFormat.h"

#include <cstdint>

// The skeleton node of body bone `bone` (0..23), -1 when the bone is absent or its node lies
// outside the human skeleton.
int32_t HumanBoneNode(const Human& human, int bone);

// Writes `localPose` (every node) from `pose`. `pose` places the body; `limbPose`, when not
// null, supplies the goals and the final muscles. `rootX` is applied on top of the pose's root.
// `work` ends holding the scaled, root-relative copy of the pose with its goals in the
// avatar's space (the feet goals moved from the sole to the ankle); `globalPose` is scratch.
void RetargetTo(const Human& human, const HumanPose& pose, const HumanPose* limbPose, const xform& rootX,
                HumanPose& work, SkeletonPose& localPose, SkeletonPose& globalPose);
// The local rotation of every present body bone 1..23 and finger bone from the muscles;
// translations and scales stay.
void MusclesToSkeleton(const Human& human, const HumanPose& pose, SkeletonPose& localPose);
// Adds the seven translation degrees of freedom of `pose` to `localPose` (`globalPose` is
// scratch and is left relative to each measuring bone's parent).
void ApplyTranslationDoF(const Human& human, const HumanPose& pose, SkeletonPose& localPose,
                         SkeletonPose& globalPose);

// The centre point of body bone 0..23 in a global pose (the midpoints of the bone segments;
// the left lower arm uses the hand and the upper arm, the right one the hand and itself).
float4 HumanBoneCentre(const Human& human, const SkeletonPose& globalPose, int bone);
// The mass-weighted mean of the present bones' centres; the origin when the masses sum to 0.
float4 HumanCenterOfMass(const Human& human, const SkeletonPose& globalPose);
// The body orientation of a global pose relative to the rest pose's body frame.
float4 HumanBodyRotation(const Human& human, const SkeletonPose& globalPose);

// A bone's rotation into its axes frame and back: normalise(q ⊗ postQ) and
// normalise(qa ⊗ conj(postQ)) with the Axes of the bone's node (identity without axes).
float4 BoneAxesRotation(const Human& human, int bone, const float4& q);
float4 BoneRotationFromAxes(const Human& human, int bone, const float4& qa);

// The default hint position of goal 0..3 (kLeftFootGoal ...): the lower arm's node for the
// hands; for the feet a point a quarter of the rig's scale behind the lower leg along the
// foot's axes y.
float4 DefaultGoalHint(const Human& human, const SkeletonPose& globalPose, int goal);
// The length of the LeftFoot (left) or RightFoot Axes: the height of the sole below the ankle;
// 0 when the foot has no axes.
float FootBottomHeight(const Human& human, bool left);
