#pragma once
// The set-up of a Human rig record for the avatar builder: its defaults, the record and hand
// creation from a blob allocator, the folding of the masses of absent optional body bones onto
// their parents, and the rest-pose set-up steps (root frame and scale, local rest pose, bone
// axes, colliders). Plain functions over caller-owned records; main thread (the builder's).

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
// The root frame (centre of mass and body rotation of the rest pose), the height scale (the
// centre of mass's height), the local rest pose and the axes of every mapped body bone, each
// aimed along the bone to the next one (or away from the previous one).
void HumanSetupAxes(Human& human, const SkeletonPose& globalRestPose);
// One ragdoll collider per mapped body bone, slots in body-bone order, sized from the bone's
// axes length, the hip width and the shoulder width; unmapped bones keep m_ColliderIndex -1.
void HumanSetupColliders(Human& human, const SkeletonPose& globalRestPose);
// The axes of the present finger bones of one hand, each aimed at its next phalange, or away
// from the previous one (the last phalange); `left` picks the side.
void HandSetupAxes(Hand& hand, const SkeletonPose& globalRestPose, Skeleton& skeleton, bool left);
// The axes of body bone `bone`'s node; the no-axes record when unmapped or without axes.
Axes HumanBoneAxes(const Human& human, int bone);
