/*
 * Answers questions about bones and muscles by number and keeps two shared lists of their names.
 * The number queries forward to the rig tables, adding range checks and the finger parents. The
 * lists are empty until BuildHumanTraitNames runs and again after FreeHumanTraitNames, and no lock
 * guards them.
 */
#include "Runtime/Animation/HumanTraits.h"

#include "Runtime/Animation/HumanTables.h"

namespace
{
std::vector<std::string> s_MuscleNames;
std::vector<std::string> s_BoneNames;

const char* HandPrefix(bool left)
{
    return left ? "Left " : "Right ";
}
} // namespace

int MuscleFromBone(int bone, int axis)
{
    return HumanMuscleFromBone(bone, axis);
}

int BoneFromMuscle(int muscle)
{
    return HumanBoneFromMuscle(muscle);
}

// Finger bones are never required, so they give false like an invalid index.
bool IsRequiredBone(int bone)
{
    return bone >= 0 && bone < kHumanBodyBoneCount && IsRequiredBodyBone(uint32_t(bone));
}

int RequiredBoneCount()
{
    int count = 0;
    for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
        count += IsRequiredBodyBone(uint32_t(bone)) ? 1 : 0;
    return count;
}

int GetParentBone(int bone)
{
    if (bone < 0 || bone >= kHumanBoneCount)
        return -1;
    if (bone < kHumanBodyBoneCount)
        return BodyBoneParent(bone);
    const bool left = bone < kHumanBodyBoneCount + kHumanFingerBoneCount;
    const int k = bone - (left ? 24 : 39);
    // A proximal phalange hangs from its hand, the others from the bone before: 27 gives
    // kLeftHand, 29 gives 28.
    if (k % 3 == 0)
        return left ? kLeftHand : kRightHand;
    return bone - 1;
}

float GetMuscleDefaultMin(int muscle)
{
    return MuscleDefaultMin(muscle);
}

float GetMuscleDefaultMax(int muscle)
{
    return MuscleDefaultMax(muscle);
}

std::string GetBodyBoneName(int bone)
{
    return bone >= 0 && bone < kHumanBodyBoneCount ? BodyBoneName(bone) : "";
}

// An index out of range gives just the prefix with its trailing space; k = 5 on the left gives
// "Left Index Distal".
std::string GetFingerBoneName(int k, bool left)
{
    std::string name = HandPrefix(left);
    if (k < 0 || k >= kHumanFingerBoneCount)
        return name;
    return name + FingerName(k / 3) + " " + PhalangeName(k % 3);
}

std::string GetFingerMuscleName(int j, bool left)
{
    std::string name = HandPrefix(left);
    if (j < 0 || j >= kHumanHandMuscleCount)
        return name;
    return name + FingerName(j / 4) + " " + FingerMuscleName(j % 4);
}

void BuildHumanTraitNames()
{
    // The muscle list stands for both lists, so they must be filled and freed together.
    if (!s_MuscleNames.empty())
        return;
    s_MuscleNames.reserve(kHumanMuscleCount);
    for (int m = 0; m < kHumanBodyMuscleCount; ++m)
        s_MuscleNames.push_back(BodyMuscleName(m));
    // Left before right, so that a name's position equals its muscle number.
    for (int hand = 0; hand < 2; ++hand)
        for (int j = 0; j < kHumanHandMuscleCount; ++j)
            s_MuscleNames.push_back(GetFingerMuscleName(j, hand == 0));
    s_BoneNames.reserve(kHumanBoneCount);
    for (int b = 0; b < kHumanBodyBoneCount; ++b)
        s_BoneNames.push_back(BodyBoneName(b));
    for (int hand = 0; hand < 2; ++hand)
        for (int k = 0; k < kHumanFingerBoneCount; ++k)
            s_BoneNames.push_back(GetFingerBoneName(k, hand == 0));
}

void FreeHumanTraitNames()
{
    // Swapping with a temporary releases the storage, which clear() need not do, and lets a later
    // build run again.
    std::vector<std::string>().swap(s_MuscleNames);
    std::vector<std::string>().swap(s_BoneNames);
}

// Returns a copy, which stays valid after the lists are freed.
std::vector<std::string> GetMuscleNames()
{
    return s_MuscleNames;
}

std::vector<std::string> GetBoneNames()
{
    return s_BoneNames;
}
