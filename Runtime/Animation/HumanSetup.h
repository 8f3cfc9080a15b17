#pragma once
// The set-up of a Human rig record for the avatar builder: its defaults, the record and hand
// creation from a blob allocator, the folding of the masses of absent optional body bones onto
// their parents, and the rest-pose set-up steps (root frame and scale, local rest pose, bone
// axes, colliders). Plain functions over caller-owned records; main thread (the builder's).
//
// The set-up steps are partial for now: HumanSetupAxes takes the root frame from the hips
// (rotation identity, scale the hips' height) instead of the rest pose's centre of mass and
// body rotation, and leaves every bone's axes at their defaults; HumanSetupColliders numbers
// the colliders of the mapped body bones and leaves each as constructed; HandSetupAxes leaves
// the finger axes at their defaults.

#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/SkeletonFormat.h"

#include <cstdint>

// Every field at its default: identity root frame, empty references and counts, scale 1, the
// twists 0.5, the stretches 0.05, feet spacing 0, no hands, no translation degrees of freedom,
// both index tables -1 and the default masses normalised to a sum of 1.
void HumanSetDefaults(Human& human);
// A defaulted Human (16-byte aligned) referring to `skeleton` and `restPose`, with `handlesCount`
// default handles and `colliderCount` default colliders; null when the allocator has no room.
Human* CreateHuman(Skeleton* skeleton, SkeletonPose* restPose, uint32_t handlesCount, uint32_t colliderCount,
                   OffsetPtrArrayAllocator& allocator);
// A Hand with every bone index -1; null when the allocator has no room.
Hand* CreateHand(OffsetPtrArrayAllocator& allocator);
// Moves the mass of each absent (m_HumanBoneIndex below 0) optional bone onto its parent, in
// this order: Neck, LeftShoulder, RightShoulder onto Chest; Chest onto Spine; each toe onto its
// foot. An absent bone's mass becomes 0.
void FoldMissingBoneMasses(Human& human);

// The rest-pose steps, on the human skeleton's global rest pose (node 0 identity).
void HumanSetupAxes(Human& human, const SkeletonPose& globalRestPose);
void HumanSetupColliders(Human& human, const SkeletonPose& globalRestPose);
void HandSetupAxes(Hand& hand, const SkeletonPose& globalRestPose, const Skeleton& skeleton, bool left);
