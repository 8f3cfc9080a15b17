#pragma once
// Combining the root motion of several animation playable outputs: a mixer clears its
// MotionOutput, accumulates each evaluated input by its weight and normalises once with the
// sum of the weights (the missing weight goes to the identity rotation); a layer mixer blends
// each override layer's output over the result of the layers below (a weight of 1 copies).
// The two flags and the HumanPoseMask say which parts take part: the motion flag the
// root-motion frames, the human flag the humanoid part, mask bit 0 the previous root and the
// match target, bits 53 and 54 the previous feet. The shared part (velocity, angular velocity,
// gravity weight) takes part with the motion flag, or with the human flag and bit 0. deltaTime
// and prevMotionX are never combined here. Plain functions over caller-owned records; none
// allocates; any thread.

#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/RootMotion.h"

// deltaTime, velocities 0; the seven frames identity; gravity weight and pivot factor 0.
// prevMotionX and the feet speeds are left alone.
void InitMotionOutput(MotionOutput& output);
// The zero of a weighted sum: velocities, weights and feet speeds 0; the seven frames from
// motionX to targetX position 0, rotation (0, 0, 0, 0), scale 1. deltaTime and prevMotionX are
// left alone.
void ClearMotionOutputForAccumulation(MotionOutput& output);
// accumulator += source × weight for the parts that take part; rotations are added on the
// source's sign that agrees with the sum so far; feet speeds keep the larger value.
void AccumulateMotionOutput(MotionOutput& accumulator, const MotionOutput& source, float weight, bool motion,
                            bool human, const HumanPoseMask& mask);
// Finishes a weighted sum of inputs whose weights total `weightSum`.
void NormalizeMotionOutput(MotionOutput& accumulator, bool motion, bool human, const HumanPoseMask& mask,
                           float weightSum);
// Moves `target` toward `source` by `weight`; from 1 on, copies.
void BlendMotionOutput(MotionOutput& target, const MotionOutput& source, float weight, bool motion,
                       bool human, const HumanPoseMask& mask);
void CopyMotionOutput(MotionOutput& target, const MotionOutput& source, bool motion, bool human,
                      const HumanPoseMask& mask);

// One frame's displacement and turn out of the velocities.
float4 GetMotionDeltaPosition(const MotionOutput& output);
float4 GetMotionDeltaRotation(const MotionOutput& output);
xform GetMotionDeltaX(const MotionOutput& output);
// velocity = displacement ÷ deltaTime, 0 when deltaTime is 0.
void SetMotionVelocity(MotionOutput& output, const float4& displacement);
