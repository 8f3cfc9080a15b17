#pragma once
// The human-trait queries over the rig tables: bone and muscle numbering, names, parents,
// required bones and default muscle limits, over the full index spaces (54 bones, 92 muscles),
// with safe answers outside them. The two name lists are built by the animator class's
// initialisation (BuildHumanTraitNames) and freed by its clean-up; the look-ups need no state.

#include <string>
#include <vector>

// -1 when the bone has no muscle on the axis, or bone/axis lie outside 0..53 / 0..2.
int MuscleFromBone(int bone, int axis);
// -1 outside 0..91.
int BoneFromMuscle(int muscle);
// True for the 15 required body bones only.
bool IsRequiredBone(int bone);
int RequiredBoneCount();
// -1 for the hips and outside 0..53.
int GetParentBone(int bone);
// Degrees; 0 outside 0..91.
float GetMuscleDefaultMin(int muscle);
float GetMuscleDefaultMax(int muscle);
// Copies of the lists (empty before BuildHumanTraitNames).
std::vector<std::string> GetMuscleNames();
std::vector<std::string> GetBoneNames();
// Body bone 0..23; "" outside.
std::string GetBodyBoneName(int bone);
// Finger bone k (0..14) / finger muscle j (0..19) of a hand; only the "Left "/"Right " prefix
// outside the range.
std::string GetFingerBoneName(int k, bool left);
std::string GetFingerMuscleName(int j, bool left);

void BuildHumanTraitNames();
void FreeHumanTraitNames();
