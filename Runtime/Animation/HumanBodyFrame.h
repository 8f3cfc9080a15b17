#pragma once
// The body frame of a human pose: the centre point of each body bone, their mass-weighted
// centre, and the body orientation measured from the hips and shoulders. The rig set-up
// stores the rest pose's frame in the Human record and retargeting places the hips so that a
// pose's frame matches it, so both must use these same rules. Body bones whose node is -1 are
// skipped. Plain functions over caller-owned records; any thread.

#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/SkeletonFormat.h"

// The centre of body bone `bone` (0..23) in the global pose: the midpoint of its segment, or
// the node's own position for bones without one.
float4 HumanBoneCentre(const Human& human, const SkeletonPose& globalPose, int bone);
// The mass-weighted mean of the centres of the mapped body bones.
float4 HumanCenterOfMass(const Human& human, const SkeletonPose& globalPose);
// The body orientation (up from the legs to the arms, right across both pairs) relative to the
// rest frame's rotation `m_RootX.q`.
float4 HumanBodyRotation(const Human& human, const SkeletonPose& globalPose);
