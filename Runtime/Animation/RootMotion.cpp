/*
 * Turns a muscle clip's motion or root curves into the root movement of one evaluation step. The
 * step's two times are mapped into the clip, the body frame is read at both, and the difference,
 * with whole loops added, becomes velocities in the MotionOutput. Frames come from sampling the
 * clip or from its stored start and stop values, through one shared reader that fills in missing
 * components. Motion curves take precedence over root curves, and only root frames get the clip's
 * offsets and loop-blend settings.
 */
#include "Runtime/Animation/RootMotion.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

namespace
{
// One mapped channel out of seven is enough; ReadGroup supplies defaults for the others.
bool HasGroup(const ClipMuscleConstant& constant, uint32_t first)
{
    for (uint32_t i = 0; i < 7; ++i)
        if (ClipCurveIndexOf(constant, first + i) != -1)
            return true;
    return false;
}

// Seven components of a group read by `component(curveIndex)`; a missing position component
// reads 0, a missing rotation x, y, z 0 and w 1.
template <class Reader> xform ReadGroup(const ClipMuscleConstant& constant, uint32_t first, Reader component)
{
    float values[7] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    for (uint32_t i = 0; i < 7; ++i)
    {
        // The default is passed along, so a reader that has no data for a mapped curve can hand it
        // back.
        const int32_t curve = ClipCurveIndexOf(constant, first + i);
        if (curve != -1)
            values[i] = component(uint32_t(curve), values[i]);
    }
    xform x;
    x.t = float4(values[0], values[1], values[2], 0.0f);
    // Components sampled one by one, or mixed with defaults, need not form a unit quaternion.
    x.q = FastNormalize(float4(values[3], values[4], values[5], values[6]));
    return x;
}

xform ReadGroupAt(const ClipMuscleConstant& constant, ClipMemory& memory, float time, uint32_t first)
{
    const Clip* clip = constant.m_Clip.Get();
    return ReadGroup(constant, first,
                     [&](uint32_t curve, float fallback)
                     { return clip != nullptr ? SampleClipCurve(*clip, time, memory, curve) : fallback; });
}

// Reads the values stored per curve for the clip's two ends, so it needs neither sampling nor a
// ClipMemory.
xform ReadGroupDelta(const ClipMuscleConstant& constant, uint32_t first, bool stop)
{
    return ReadGroup(constant, first,
                     [&](uint32_t curve, float fallback)
                     {
                         if (curve >= constant.m_ValueArrayDeltaSize || constant.m_ValueArrayDelta.IsNull())
                             return fallback;
                         const ValueDelta& delta = constant.m_ValueArrayDelta.Get()[curve];
                         return stop ? delta.m_Stop : delta.m_Start;
                     });
}
} // namespace

int32_t ClipCurveIndexOf(const ClipMuscleConstant& constant, uint32_t entry)
{
    if (entry >= kClipMuscleIndexCapacity || entry >= constant.m_IndexArray.size())
        return -1;
    const int32_t index = constant.m_IndexArray[entry];
    const Clip* clip = constant.m_Clip.Get();
    // The negative test must come before the cast, which would turn -1 into a huge unsigned
    // number. A clip that is null or has too few curves counts as a missing channel.
    if (index < 0 || clip == nullptr || uint32_t(index) >= clip->GetCurveCount())
        return -1;
    return index;
}

bool HasMotionCurves(const ClipMuscleConstant& constant)
{
    return HasGroup(constant, kMotionCurveGroup);
}

bool HasRootCurves(const ClipMuscleConstant& constant)
{
    return HasGroup(constant, kRootCurveGroup);
}

xform GetMotionX(const ClipMuscleConstant& constant, ClipMemory& memory, float time)
{
    return ReadGroupAt(constant, memory, time, kMotionCurveGroup);
}

xform GetRootX(const ClipMuscleConstant& constant, ClipMemory& memory, float time)
{
    return ReadGroupAt(constant, memory, time, kRootCurveGroup);
}

xform GetGoalX(const ClipMuscleConstant& constant, ClipMemory& memory, float time, int goal)
{
    // Goals lie seven channels apart, so goal 2 starts 14 channels after the first. The goal
    // number is not checked here.
    return ReadGroupAt(constant, memory, time, kFirstGoalCurveGroup + 7 * uint32_t(goal));
}

xform GetMotionStartX(const ClipMuscleConstant& constant)
{
    return ReadGroupDelta(constant, kMotionCurveGroup, false);
}

xform GetMotionStopX(const ClipMuscleConstant& constant)
{
    return ReadGroupDelta(constant, kMotionCurveGroup, true);
}

xform GetRootStartX(const ClipMuscleConstant& constant)
{
    return ReadGroupDelta(constant, kRootCurveGroup, false);
}

xform GetRootStopX(const ClipMuscleConstant& constant)
{
    return ReadGroupDelta(constant, kRootCurveGroup, true);
}

// The offsets are chosen from the start frame, which should already be reduced to yaw, as
// EvaluateClipRootMotion does. With a start height of 1 and a level of 0.2,
// m_KeepOriginalPositionY gives an offset of -0.8, which puts the start at 0.2; without the flag
// the level is simply added. The XZ flag moves the start to 0, and the orientation flag cancels
// the start's rotation.
void BodyFrameOffsets(const ClipMuscleConstant& constant, const xform& start, float4& qOffset,
                      float4& positionOffset)
{
    qOffset = YRotation(constant.m_OrientationOffsetY);
    positionOffset = float4(0.0f, constant.m_Level, 0.0f, 0.0f);
    if (constant.m_KeepOriginalPositionY)
        positionOffset.y = constant.m_Level - start.t.y;
    if (constant.m_KeepOriginalPositionXZ)
    {
        positionOffset.x = -start.t.x;
        positionOffset.z = -start.t.z;
    }
    if (constant.m_KeepOriginalOrientation)
        qOffset = FastNormalize(QuatMul(qOffset, QuatConj(start.q)));
}

int TruncateCycles(float cycles)
{
    // Held to the int range (and 0 for NaN) before the conversion.
    if (std::isnan(cycles))
        return 0;
    // 2147483520 is the largest float below 2^31; converting a float beyond the int range is
    // undefined in C++. Inside the limits the fraction is dropped, so 1.9 gives 1.
    if (cycles >= 2147483520.0f)
        return std::numeric_limits<int>::max();
    if (cycles <= -2147483520.0f)
        return std::numeric_limits<int>::min();
    return int(cycles);
}

xform LoopDelta(const xform& current, const xform& previous, const xform& start, const xform& stop,
                int cycles)
{
    // Along one axis with start 0, stop 10, previous 9 and current 1, one cycle places the current
    // frame at 10 + 1 = 11, a step of 2. With three cycles, two whole loops add 20 more and the
    // step is 22. Zero cycles give the plain difference of the two frames.
    xform x = current;
    if (cycles == 1)
        x = XformMulNoScale(stop, XformInvMulNoScale(start, current));
    else if (cycles >= 2)
    {
        // Each whole loop in between adds one loop delta (start to stop).
        const xform loop = XformInvMulNoScale(start, stop);
        const xform loops = XformPow(loop, cycles - 1);
        x = XformMulNoScale(stop, XformMulNoScale(loops, XformInvMulNoScale(start, current)));
    }
    return XformInvMulNoScale(previous, x);
}

void SetMotionVelocities(MotionOutput& output, const xform& delta)
{
    if (output.deltaTime == 0.0f)
    {
        output.velocity = float4(0.0f, 0.0f, 0.0f, 0.0f);
        output.angularVelocity = float4(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    const float inverse = 1.0f / output.deltaTime;
    output.velocity = delta.t * inverse;
    output.angularVelocity = QuatLog(delta.q) * inverse;
}

void EvaluateClipRootMotion(const ClipMuscleConstant& constant, const ClipInput& input, MotionOutput& output,
                            ClipMemory& memory)
{
    const bool hasMotion = HasMotionCurves(constant);
    const bool hasRoot = HasRootCurves(constant);
    output.velocity = float4(0.0f, 0.0f, 0.0f, 0.0f);
    output.angularVelocity = float4(0.0f, 0.0f, 0.0f, 0.0f);
    output.motionX = xform();
    // Without either group the clip does not move the root: velocities are zero and motionX is
    // reset, while deltaTime, motionStartX and motionStopX keep what the caller had in them.
    if (!hasMotion && !hasRoot)
        return;

    const float offset = constant.m_CycleOffset + input.cycleOffset;
    // Taken from the current time and used for both conversions, so that the two results and their
    // cycle counts can be compared.
    const bool negative = input.time < 0.0f;
    float effective = 0.0f, cyclesPrev = 0.0f, cyclesCur = 0.0f;
    const float tPrev = ComputeClipTime(input.previousTime, constant.m_StartTime, constant.m_StopTime, offset,
                                        constant.m_LoopTime, input.speed, &effective, &cyclesPrev, negative);
    const float tCur = ComputeClipTime(input.time, constant.m_StartTime, constant.m_StopTime, offset,
                                       constant.m_LoopTime, input.speed, &effective, &cyclesCur, negative);

    xform start, stop, prev, cur;
    if (hasMotion)
    {
        start = GetMotionStartX(constant);
        stop = GetMotionStopX(constant);
        prev = GetMotionX(constant, memory, tPrev);
        cur = GetMotionX(constant, memory, tCur);
    }
    else
    {
        start = GetRootStartX(constant);
        stop = GetRootStopX(constant);
        prev = GetRootX(constant, memory, tPrev);
        cur = GetRootX(constant, memory, tCur);
        // Each root frame is cut down to its turn about the vertical axis before the offsets are
        // computed, since these use the start rotation.
        xform* frames[4] = {&stop, &start, &prev, &cur};
        for (xform* frame : frames)
            frame->q = QuatYawTwist(frame->q);
        float4 qOffset, positionOffset;
        BodyFrameOffsets(constant, start, qOffset, positionOffset);
        for (xform* frame : frames)
        {
            frame->t = frame->t + positionOffset;
            frame->q = FastNormalize(QuatMul(qOffset, frame->q));
        }
        // The start frame is the reference and is left out. Giving the other three its value on a
        // blended axis removes movement along it, both within a loop and from one loop to the
        // next.
        for (xform* frame : {&stop, &prev, &cur})
        {
            if (constant.m_LoopBlendOrientation)
                frame->q = start.q;
            if (constant.m_LoopBlendPositionY)
                frame->t.y = start.t.y;
            if (constant.m_LoopBlendPositionXZ)
            {
                frame->t.x = start.t.x;
                frame->t.z = start.t.z;
            }
        }
    }
    output.motionX = cur;
    output.motionStartX = start;
    output.motionStopX = stop;

    xform delta;
    if (constant.m_LoopTime)
    {
        const float cycles = cyclesCur - cyclesPrev;
        xform loopStart = start, loopStop = stop;
        // When the clip wraps against the direction of the speed, it leaves through the start and
        // comes back in at the stop. With start 0, stop 10, previous 1, current 9 and a cycle
        // count of -1 at speed 1, the swap gives 0 + (9 - 10) = -1, a step of -2. At zero cycles a
        // swap has no effect, as LoopDelta ignores both ends.
        if ((input.speed < 0.0f) != (cycles < 0.0f))
            std::swap(loopStart, loopStop);
        delta = LoopDelta(cur, prev, loopStart, loopStop, TruncateCycles(std::fabs(cycles)));
    }
    else if (input.previousTime != input.time)
        delta = XformInvMulNoScale(prev, cur);

    // Dividing by w gives half-angle tangents, so keeping y alone leaves a pure yaw: a 90 degree
    // turn has y = 1. The test is on hasRoot, so a clip with both groups is limited this way too,
    // although its frames came from the motion curves.
    float4 r = QuatOverW(delta.q);
    if (hasRoot)
    {
        r = float4(0.0f, r.y, 0.0f, 0.0f);
        if (constant.m_LoopBlendPositionY)
            delta.t.y = 0.0f;
        if (constant.m_LoopBlendPositionXZ)
        {
            delta.t.x = 0.0f;
            delta.t.z = 0.0f;
        }
        if (constant.m_LoopBlendOrientation)
            r = float4(0.0f, 0.0f, 0.0f, 0.0f);
    }
    delta.q = HalfTanToQuat(r);

    // Input times count in clip lengths: going from 0.25 to 0.5 in a clip of length 2 at speed 2
    // gives 0.25 × 2 / 2 = 0.25. When time runs backwards the value is negative, and multiplying
    // the velocities by it still gives the same delta. Speed 0 yields 0, for which
    // SetMotionVelocities writes zero velocities.
    output.deltaTime = input.speed == 0.0f
                           ? 0.0f
                           : (input.time - input.previousTime) *
                                 (constant.m_StopTime - constant.m_StartTime) / std::fabs(input.speed);
    SetMotionVelocities(output, delta);
}
