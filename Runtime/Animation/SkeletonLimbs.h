#pragma once
// Operations on three-node limbs of a Skeleton (top, middle, end: upper arm, forearm, hand;
// upper leg, lower leg, foot) over a local and a global SkeletonPose, and the set-up of a
// node's Axes record from a pose and the bone's default axis set-up: two-bone IK with a
// weight, the bend-plane hint, the limb stretch, aligning one bone axis with a reference.
// Vectors are float4 with positions holding 0 in the fourth lane; lengths and dot products
// take all four lanes. Each operation keeps the two poses consistent for the nodes it says.
// A node without axes is left alone by the operations that need them. Plain functions; none
// allocates; any thread.

#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Animation/SkeletonOperations.h"

#include <cstdint>

// The rotation whose matrix columns are x, y and z, normalised.
float4 QuatFromAxes(const float4& x, const float4& y, const float4& z);
// The angle between sides a and b of a triangle, opposite side c, per lane (the cosine held to
// [-1, 1], so sides that cannot close give 0 or π).
float4 LawOfCosinesAngle(const float4& a, const float4& b, const float4& c);

// Fills the node's Axes record from the global pose and the bone's defaults (limits in
// degrees). `child` (-1 when none) aims the frame's x axis; a main axis code other than 0
// replaces it. A node with neither takes the right-handed frame x (1, 0, 0), y (0, 0, 1),
// z (0, -1, 0). `side` clear mirrors the record for the other side of the body (the signs of x and z, the
// pre-rotation's w). `lengthScale` scales the aim and the bone length.
void SetupAxes(Skeleton& skeleton, const SkeletonPose& global, const HumanBoneDefaults& definition,
               int32_t node, int32_t child, uint8_t side, float lengthScale);
// Turns `rotation` so that the node's bone axis points along the one `reference` gives it.
void AlignBoneAxis(const Skeleton& skeleton, const float4& reference, float4& rotation, int32_t node);
// Lengthens the middle and end local positions as the target nears or passes the limb's reach,
// by up to the factor 1 + stretch.
void LimbStretch(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& target,
                 const float4& stretch, SkeletonPose& local, const SkeletonPose& global);
// Turns the top node about the limb axis toward the hint, by `weight`, once the limb is bent more
// than `bendFraction` of its length (fully from twice that).
void LimbHint(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& hint,
              float weight, SkeletonPose& local, SkeletonPose& global, float bendFraction);
// Bends the middle node and aims the top node so that the end reaches `goal`, by `weight`.
// The globals of the three nodes are not refreshed after the top node's final blend.
void SolveTwoBoneIK(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& goal,
                    float weight, SkeletonPose& local, SkeletonPose& global);
