#pragma once
// Evaluation of a humanoid (muscle) clip: the sampled curve values turned into a HumanPose
// (root, the four IK goals, body and finger muscles, translation DoFs) and the character's
// root motion computed from the body: the motion frame now, the delta since the previous time
// as velocities, the match target and each foot's speed. The clip's settings (orientation
// offset, level, keep flags, loop blending of orientation and position, height from feet,
// mirroring) are applied here. Generic clips go through EvaluateClipRootMotion instead.
//
// Order for one clip in one frame: SamplePreviousMotion, SampleClip at the current clip time
// into `values`, then EvaluateHumanClip with those values. Stateless apart from the
// MotionOutput fields that carry the previous sample (prevMotionX, prevRootX and the previous
// feet, which EvaluateHumanClip leaves in the current motion frame for the next call). The
// constant is only read; one ClipMemory, MotionOutput and pose per thread.
//
// Pose fields written: m_RootX (scale 1), position and rotation of each goal's m_X, the body,
// hand and translation DoFs; everything else of the pose keeps its value. A curve the clip does
// not have reads 0 (a rotation's w reads 1).

#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/RootMotion.h"

// m_IndexArray entries of the muscle groups that follow the motion, root and goal groups.
enum
{
    kFirstBodyDoFEntry = 42,
    kFirstLeftHandDoFEntry = 94,
    kFirstRightHandDoFEntry = 114,
    kFirstTDoFEntry = 134
};

// The pose from the values sampled at one time (the array SampleClip fills).
void PoseFromClipValues(const ClipMuscleConstant& constant, const ClipOutput& values, HumanPose& pose);
// The clip's first pose, from each curve's start value in `deltas` (the constant's
// m_ValueArrayDelta, `deltaCount` entries).
void PoseFromClipStartValues(const ClipMuscleConstant& constant, const ValueDelta* deltas,
                             uint32_t deltaCount, HumanPose& pose);
// prevMotionX, prevRootX and the previous feet as read from the curves at input.previousTime.
void SamplePreviousMotion(const ClipMuscleConstant& constant, const ClipInput& input, MotionOutput& output,
                          ClipMemory& memory);
// The pose from `values` (sampled at input.time) moved into the current motion frame, and the
// root motion, match target and feet speeds into `output`.
void EvaluateHumanClip(const ClipMuscleConstant& constant, const ClipInput& input, const ClipOutput& values,
                       MotionOutput& output, HumanPose& pose, ClipMemory& memory);
