#pragma once
// Root motion of a generic clip: the readers that turn a muscle clip's motion, root and goal
// curve groups (seven m_IndexArray entries each: position x, y, z, rotation x, y, z, w) into
// xforms at any clip time or at the clip's start and stop, and the evaluation of one frame's
// motion: the motion frame now, the start and stop frames, and the delta since the previous
// time as a velocity and an angular velocity, across loop boundaries. Stateless apart from
// the ClipMemory it samples through; one thread per ClipMemory. An index entry at or past
// the clip's curve count counts as absent (-1).

#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/XformMath.h"

#include <cstdint>

struct ClipInput
{
    float time = 0.0f;         // normalized, may be negative or above 1
    float previousTime = 0.0f; // normalized time of the previous evaluation
    int32_t targetIndex = 0;   // 0 none, 1 the body, 2 + g goal g
    float targetTime = 0.0f;
    float speed = 1.0f;
    bool mirror = false;
    float cycleOffset = 0.0f;
};

// Every number 0 and every xform identity when made.
struct MotionOutput
{
    float deltaTime = 0.0f; // seconds of clip time, speed divided out
    float4 velocity;
    float4 angularVelocity;
    xform prevMotionX;
    xform motionX;
    xform motionStartX;
    xform motionStopX;
    xform prevRootX;
    xform prevLeftFootX;
    xform prevRightFootX;
    xform targetX;
    float gravityWeight = 0.0f;
    float pivotFactor = 0.0f;
    float leftFootSpeedT = 0.0f;
    float leftFootSpeedQ = 0.0f;
    float rightFootSpeedT = 0.0f;
    float rightFootSpeedQ = 0.0f;
};

enum
{
    kMotionCurveGroup = 0,
    kRootCurveGroup = 7,
    kFirstGoalCurveGroup = 14
};

// The clip curve index of index-array entry `entry`, -1 when absent or out of range.
int32_t ClipCurveIndexOf(const ClipMuscleConstant& constant, uint32_t entry);
bool HasMotionCurves(const ClipMuscleConstant& constant);
bool HasRootCurves(const ClipMuscleConstant& constant);

xform GetMotionX(const ClipMuscleConstant& constant, ClipMemory& memory, float time);
xform GetRootX(const ClipMuscleConstant& constant, ClipMemory& memory, float time);
xform GetGoalX(const ClipMuscleConstant& constant, ClipMemory& memory, float time, int goal);
xform GetMotionStartX(const ClipMuscleConstant& constant);
xform GetMotionStopX(const ClipMuscleConstant& constant);
xform GetRootStartX(const ClipMuscleConstant& constant);
xform GetRootStopX(const ClipMuscleConstant& constant);

// The rotation and position offsets that a body clip's orientation offset, level and keep flags
// give its yaw-reduced frames, from its start frame.
void BodyFrameOffsets(const ClipMuscleConstant& constant, const xform& start, float4& qOffset,
                      float4& positionOffset);
// A whole number of cycles toward zero, held to the int range (0 for NaN).
int TruncateCycles(float cycles);
// The delta from `previous` to `current` carried over `cycles` whole loops of the clip.
xform LoopDelta(const xform& current, const xform& previous, const xform& start, const xform& stop,
                int cycles);
// velocity and angularVelocity from the delta over output.deltaTime (0 when it is 0).
void SetMotionVelocities(MotionOutput& output, const xform& delta);
void EvaluateClipRootMotion(const ClipMuscleConstant& constant, const ClipInput& input, MotionOutput& output,
                            ClipMemory& memory);
