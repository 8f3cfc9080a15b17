#pragma once
// Whole-pose operations on the muscle-space HumanPose: clears, copies under a HumanPoseMask,
// weighting, accumulation, override and additive layer blends, mirroring, and the folding of
// absent optional bones' muscles onto present ones. The mask has 66 bits in three words: bit 0
// the root, 1 + m body muscle m, 53-56 the goals, 57 and 58 the hands, 59 + k translation k;
// bits above 65 are ignored. Plain functions over caller-owned records; none allocates; any
// thread. `out` may not alias an input unless said.

#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/ControllerConstant.h"

#include <cstdint>

enum
{
    kMaskRootBit = 0,
    kMaskFirstMuscleBit = 1,
    kMaskFirstGoalBit = 53,
    kMaskLeftHandBit = 57,
    kMaskRightHandBit = 58,
    kMaskFirstTDoFBit = 59,
    kMaskBitCount = 66
};

enum HumanGoalIndex
{
    kLeftFootGoal = 0,
    kRightFootGoal,
    kLeftHandGoal,
    kRightHandGoal
};

bool MaskBit(const HumanPoseMask& mask, uint32_t bit);
void SetMaskBit(HumanPoseMask& mask, uint32_t bit, bool value);
void SetFullMask(HumanPoseMask& mask);
bool IsFullMask(const HumanPoseMask& mask);
bool MaskHasLeftFootGoal(const HumanPoseMask& mask);
bool MaskHasRightFootGoal(const HumanPoseMask& mask);

// The rotation between a goal's m_X and the rotation scripts set and read (goal 0..3).
float4 GoalFrameOffset(int goal);

void HumanPoseClear(HumanPose& pose);
void HumanPoseZero(HumanPose& pose);
void HumanPoseCopy(HumanPose& dst, const HumanPose& src, bool musclesOnly);
void HandPoseCopyMuscles(HandPose& dst, const HandPose& src);
void HumanPoseMaskedCopy(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask);
void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask);

void HumanPoseAdd(HumanPose& out, const HumanPose& a, const HumanPose& b);
void HumanPoseSub(HumanPose& out, const HumanPose& a, const HumanPose& b);
// `out` may be `src`.
void HumanPoseWeight(HumanPose& out, const HumanPose& src, float w);
void HumanPoseAccumulate(HumanPose& acc, const HumanPose& src, float w);
void HumanPoseFinishBlend(HumanPose& pose, float weightSum);
void HumanPoseOverrideBlend(HumanPose& dst, const HumanPose& src, float w, const HumanPoseMask& mask);
void HumanPoseAdditiveBlend(HumanPose& dst, const HumanPose& src, float w, const HumanPoseMask& mask);
void HumanPoseMirror(HumanPose& pose);
// `humanBoneIndex`: the avatar's 24 skeleton node indices of the body bones, below 0 when the
// bone is absent.
void FoldMissingBoneMuscles(const int32_t* humanBoneIndex, HumanPose& pose);
