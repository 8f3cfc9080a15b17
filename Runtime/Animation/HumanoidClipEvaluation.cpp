/*
 * Turns the curve values sampled from a muscle clip into a pose, and works out root motion, match
 * target and foot speeds from that pose and the clip constant. PoseFromClipValues and
 * PoseFromClipStartValues share one filler and differ only in where a curve's number comes from.
 * SamplePreviousMotion stores the previous frames in the MotionOutput, and EvaluateHumanClip reads
 * them there, so it must run second. It builds the frames, aligns them, blends the loop, mirrors,
 * and derives the speeds last. Frames change their reference space on the way, so the order of
 * these steps matters.
 */
#include "Runtime/Animation/HumanoidClipEvaluation.h"

#include "Runtime/Animation/HumanPoseOperations.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// Reads the value of index-array entry `entry`, or `fallback` when the clip has no such curve.
template <class Reader>
float ReadEntry(const ClipMuscleConstant& constant, uint32_t entry, float fallback, Reader read)
{
    // The reader gets the fallback too, so a curve index beyond the supplied values ends the same
    // way as a missing curve.
    const int32_t curve = ClipCurveIndexOf(constant, entry);
    return curve == -1 ? fallback : read(uint32_t(curve), fallback);
}

// Reads seven consecutive entries, position x, y, z and then rotation x, y, z, w. The scale of x
// is not written, so FillPose sets the root's scale itself.
template <class Reader>
void ReadFrame(const ClipMuscleConstant& constant, uint32_t first, xform& x, Reader read)
{
    // The last default is 1 so that a frame without curves gets the identity rotation; seven zeros
    // would leave a quaternion that cannot be normalized.
    float v[7] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    for (uint32_t i = 0; i < 7; ++i)
        v[i] = ReadEntry(constant, first + i, v[i], read);
    x.t = float4(v[0], v[1], v[2], 0.0f);
    // The four components are read separately and nothing keeps their length at 1, hence the
    // normalization.
    x.q = FastNormalize(float4(v[3], v[4], v[5], v[6]));
}

// Walks the clip's index layout once for both public pose functions; the reader maps a curve
// number to its value.
template <class Reader> void FillPose(const ClipMuscleConstant& constant, HumanPose& pose, Reader read)
{
    ReadFrame(constant, kRootCurveGroup, pose.m_RootX, read);
    pose.m_RootX.s = float4(1.0f, 1.0f, 1.0f, 1.0f);
    for (uint32_t g = 0; g < kHumanGoalCapacity; ++g)
        ReadFrame(constant, kFirstGoalCurveGroup + 7 * g, pose.m_GoalArray[g].m_X, read);
    for (uint32_t i = 0; i < kHumanDoFCapacity; ++i)
        pose.m_DoFArray[i] = ReadEntry(constant, kFirstBodyDoFEntry + i, 0.0f, read);
    for (uint32_t i = 0; i < kHandDoFCapacity; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = ReadEntry(constant, kFirstLeftHandDoFEntry + i, 0.0f, read);
        pose.m_RightHandPose.m_DoFArray[i] = ReadEntry(constant, kFirstRightHandDoFEntry + i, 0.0f, read);
    }
    for (uint32_t i = 0; i < kHumanTDoFCapacity; ++i)
    {
        // Three entries per translation DoF: i = 2 starts at 134 + 6 = 140 and uses 140 to 142.
        const uint32_t first = kFirstTDoFEntry + 3 * i;
        pose.m_TDoFArray[i] =
            float4(ReadEntry(constant, first, 0.0f, read), ReadEntry(constant, first + 1, 0.0f, read),
                   ReadEntry(constant, first + 2, 0.0f, read), 0.0f);
    }
}

struct ClipTime
{
    float time = 0.0f;
    float effective = 0.0f; // normalized time within the cycle
    float cycles = 0.0f;    // whole cycles
};

// Resolves a normalized time with the clip's range and looping, adding the clip's own cycle offset
// to the input's. The caller passes the sign of the time, so two samples can be resolved by the
// same rule.
ClipTime ClipTimeOf(const ClipMuscleConstant& constant, const ClipInput& input, float normalizedTime,
                    bool negativeTime)
{
    ClipTime t;
    t.time = ComputeClipTime(normalizedTime, constant.m_StartTime, constant.m_StopTime,
                             constant.m_CycleOffset + input.cycleOffset, constant.m_LoopTime, input.speed,
                             &t.effective, &t.cycles, negativeTime);
    return t;
}

// The frame with its rotation reduced to the twist about +Y.
xform YawFrame(const xform& x)
{
    xform r = x;
    r.q = QuatYawTwist(x.q);
    return r;
}

float4 Splat(float v)
{
    return float4(v, v, v, v);
}

// The goal on the other side of the body (left and right exchanged).
int MirrorGoal(int goal)
{
    // Goals pair up as 0 with 1 and 2 with 3, so an even goal steps up and an odd one steps down.
    return (goal & 1) == 0 ? goal + 1 : goal - 1;
}

// A body clip's frames moved by the offsets that put its start where the clip starts, then
// pinned to the start's orientation and height or ground place where the clip blends them.
void AlignBodyFrames(const ClipMuscleConstant& C, xform& start, xform& stop, xform& prev, xform& cur,
                     xform& targetMotion)
{
    float4 qOffset, positionOffset;
    // Both offsets are taken from the start before any frame moves; the loop below changes start
    // as well.
    BodyFrameOffsets(C, start, qOffset, positionOffset);
    for (xform* frame : {&stop, &prev, &targetMotion, &cur, &start})
    {
        frame->t = frame->t + positionOffset;
        frame->q = FastNormalize(QuatMul(qOffset, frame->q));
    }
    // Runs after all frames have been offset, because it copies the start's final orientation and
    // position.
    for (xform* frame : {&stop, &prev, &cur, &targetMotion})
    {
        if (C.m_LoopBlendOrientation)
            frame->q = start.q;
        if (C.m_LoopBlendPositionY)
            frame->t.y = start.t.y;
        if (C.m_LoopBlendPositionXZ)
        {
            frame->t.x = start.t.x;
            frame->t.z = start.t.z;
        }
    }
}

// The motion from prev to cur: across `cycles` loops of the clip when it loops, none when the
// time stands still.
xform MotionDelta(const ClipMuscleConstant& C, const ClipInput& I, const xform& start, const xform& stop,
                  const xform& prev, const xform& cur, float cycles)
{
    xform d;
    if (C.m_LoopTime)
    {
        xform loopStart = start, loopStop = stop;
        // LoopDelta gets the cycle count without its sign, so the direction is carried by the
        // order of the two ends. Speed 1 with cycles -1 swaps them; speed -1 with cycles -1 does
        // not.
        if ((I.speed < 0.0f) != (cycles < 0.0f))
            std::swap(loopStart, loopStop);
        d = LoopDelta(cur, prev, loopStart, loopStop, TruncateCycles(std::fabs(cycles)));
    }
    else if (I.previousTime != I.time)
        d = XformInvMulNoScale(prev, cur);
    return d;
}

// A body clip's delta: it turns its character about the vertical only, and moves it neither
// in height nor on the ground where the clip blends those.
xform BodyClipDelta(const ClipMuscleConstant& C, xform d)
{
    // Works on the rotation divided by its w, where keeping y alone drops the tilt and a zero
    // vector means no turn at all.
    float4 r = QuatOverW(d.q);
    r = float4(0.0f, r.y, 0.0f, 0.0f);
    if (C.m_LoopBlendPositionY)
        d.t.y = 0.0f;
    if (C.m_LoopBlendPositionXZ)
    {
        d.t.x = 0.0f;
        d.t.z = 0.0f;
    }
    if (C.m_LoopBlendOrientation)
        r = float4(0.0f, 0.0f, 0.0f, 0.0f);
    d.q = HalfTanToQuat(r);
    return d;
}

// The pose, the delta, the feet and the match target mirrored left to right.
void MirrorMotion(const ClipInput& I, MotionOutput& M, HumanPose& P, xform& d, xform& targetBody,
                  xform& targetGoal)
{
    HumanPoseMirror(P);
    // Reflection across the plane x = 0: the position's x changes sign, and so do the y and z of
    // the rotation.
    d.t.x = -d.t.x;
    d.q.y = -d.q.y;
    d.q.z = -d.q.z;
    // Both mirrored feet are taken before either field is written, since each side receives the
    // other's frame.
    const xform left = XformMirror(M.prevRightFootX);
    const xform right = XformMirror(M.prevLeftFootX);
    M.prevLeftFootX = left;
    M.prevRightFootX = right;
    // The factor (0, 1, 0, 0) is a half turn about the foot's own Y axis, applied after the
    // reflection.
    for (xform* foot : {&M.prevLeftFootX, &M.prevRightFootX})
        foot->q = FastNormalize(QuatMul(foot->q, float4(0.0f, 1.0f, 0.0f, 0.0f)));
    M.targetX = XformMirror(M.targetX);
    if (I.targetIndex >= 1)
        targetBody = XformMirror(targetBody);
    if (I.targetIndex >= 2)
    {
        targetGoal = XformMirror(targetGoal);
        // Target indices 2 and 3 get the same half turn about Y as the feet above; from 4 on it is
        // about Z.
        const float4 c = I.targetIndex > 3 ? float4(0.0f, 0.0f, 1.0f, 0.0f) : float4(0.0f, 1.0f, 0.0f, 0.0f);
        targetGoal.q = FastNormalize(QuatMul(targetGoal.q, c));
    }
}

// The feet's speeds over the step (none in a step of no time).
void SetFootSpeeds(MotionOutput& M, const HumanPose& P, const xform& d)
{
    // Guards the divisions below; EvaluateHumanClip sets a zero step when the speed is 0 or the
    // time has not changed.
    if (M.deltaTime == 0.0f)
    {
        M.leftFootSpeedT = M.leftFootSpeedQ = 0.0f;
        M.rightFootSpeedT = M.rightFootSpeedQ = 0.0f;
        return;
    }
    // The pose's foot is in the current motion frame and the stored one in the previous, so d
    // first carries the new foot back. A foot that then differs by 0.1 over a step of 0.05 has
    // speed 2.
    const xform L = XformInvMul(M.prevLeftFootX, XformMul(d, P.m_GoalArray[kLeftFootGoal].m_X));
    const xform R = XformInvMul(M.prevRightFootX, XformMul(d, P.m_GoalArray[kRightFootGoal].m_X));
    M.leftFootSpeedT = Length4(L.t) / M.deltaTime;
    M.leftFootSpeedQ = Length4(DoubleAtan(QuatOverW(L.q))) / M.deltaTime;
    M.rightFootSpeedT = Length4(R.t) / M.deltaTime;
    M.rightFootSpeedQ = Length4(DoubleAtan(QuatOverW(R.q))) / M.deltaTime;
}
} // namespace

void PoseFromClipValues(const ClipMuscleConstant& constant, const ClipOutput& values, HumanPose& pose)
{
    FillPose(constant, pose,
             [&](uint32_t curve, float fallback)
             { return values.values != nullptr && curve < values.count ? values.values[curve] : fallback; });
}

void PoseFromClipStartValues(const ClipMuscleConstant& constant, const ValueDelta* deltas,
                             uint32_t deltaCount, HumanPose& pose)
{
    FillPose(constant, pose,
             [&](uint32_t curve, float fallback)
             { return deltas != nullptr && curve < deltaCount ? deltas[curve].m_Start : fallback; });
}

void SamplePreviousMotion(const ClipMuscleConstant& constant, const ClipInput& input, MotionOutput& output,
                          ClipMemory& memory)
{
    // Uses the sign of the current time, not of the previous one, just as EvaluateHumanClip does;
    // otherwise the two could resolve previousTime differently.
    const float t = ClipTimeOf(constant, input, input.previousTime, input.time < 0.0f).time;
    output.prevMotionX = GetMotionX(constant, memory, t);
    output.prevRootX = GetRootX(constant, memory, t);
    output.prevLeftFootX = GetGoalX(constant, memory, t, kLeftFootGoal);
    output.prevRightFootX = GetGoalX(constant, memory, t, kRightFootGoal);
}

// Expects M to hold the frames from SamplePreviousMotion for the same input. The previous feet
// come in relative to the body and are overwritten with motion-frame ones, so they must be sampled
// again before another evaluation.
void EvaluateHumanClip(const ClipMuscleConstant& C, const ClipInput& I, const ClipOutput& values,
                       MotionOutput& M, HumanPose& P, ClipMemory& memory)
{
    const bool negative = I.time < 0.0f;
    const ClipTime previousTime = ClipTimeOf(C, I, I.previousTime, negative);
    const ClipTime currentTime = ClipTimeOf(C, I, I.time, negative);
    const float ePrev = previousTime.effective, kPrev = previousTime.cycles;
    const float tCur = currentTime.time, eCur = currentTime.effective, kCur = currentTime.cycles;

    const bool hasMotion = HasMotionCurves(C);
    // Two mirror requests cancel out: a clip set to mirror, played with a mirroring input, is not
    // mirrored.
    const bool mirrored = C.m_Mirror != I.mirror;
    // The delta pose leads from the clip's end to its start, so undoing it on the start gives the
    // body at the end without sampling.
    const xform endBody = XformMulInv(C.m_StartX, C.m_DeltaPose.m_RootX);

    xform prevRoot = M.prevRootX;
    xform prevLeftFoot = M.prevLeftFootX;
    xform prevRightFoot = M.prevRightFootX;

    PoseFromClipValues(C, values, P);
    xform curRoot = P.m_RootX;

    xform start, stop, prev, cur, leftFootEnd, rightFootEnd;
    // Clips with motion curves supply their own frames; for the others the motion is the body
    // frame reduced to its turn about the vertical.
    if (hasMotion)
    {
        start = GetMotionStartX(C);
        stop = GetMotionStopX(C);
        prev = M.prevMotionX;
        cur = GetMotionX(C, memory, tCur);
    }
    else
    {
        start = YawFrame(C.m_StartX);
        stop = YawFrame(endBody);
        prev = YawFrame(prevRoot);
        cur = YawFrame(curRoot);
        if (C.m_HeightFromFeet)
        {
            leftFootEnd = XformMul(
                endBody, XformMulInv(C.m_LeftFootStartX, C.m_DeltaPose.m_GoalArray[kLeftFootGoal].m_X));
            rightFootEnd = XformMul(
                endBody, XformMulInv(C.m_RightFootStartX, C.m_DeltaPose.m_GoalArray[kRightFootGoal].m_X));
        }
    }

    // The match target's samples; a target time of 1 is the clip's end without sampling.
    xform targetBody = endBody;
    xform targetMotion = stop;
    xform leftTarget = leftFootEnd;
    xform rightTarget = rightFootEnd;
    ClipTime target;
    target.time = C.m_StopTime;
    target.effective = 1.0f;
    target.cycles = 0.0f;
    if (I.targetTime != 1.0f)
    {
        target = ClipTimeOf(C, I, I.targetTime, I.targetTime < 0.0f);
        targetBody = GetRootX(C, memory, target.time);
        leftTarget = XformMul(targetBody, GetGoalX(C, memory, target.time, kLeftFootGoal));
        rightTarget = XformMul(targetBody, GetGoalX(C, memory, target.time, kRightFootGoal));
        targetMotion = hasMotion ? GetMotionX(C, memory, target.time) : YawFrame(targetBody);
    }

    // Index 0 targets the motion frame, 1 the body, and 2 onwards a goal, so index 1 gives -1 here
    // and index 2 gives goal 0.
    int goal = I.targetIndex - 2;
    if (goal > kRightHandGoal)
        goal = -1;
    xform targetGoal;
    if (goal >= 0)
    {
        // The opposite goal is sampled because mirroring later moves it across: index 2 reads goal
        // 1, which ends up on the side of goal 0.
        if (mirrored)
            goal = MirrorGoal(goal);
        targetGoal = GetGoalX(C, memory, target.time, goal);
    }

    if (!hasMotion)
    {
        if (C.m_HeightFromFeet)
        {
            // Each frame drops to the lowest of body and feet. This comes before AlignBodyFrames,
            // which may copy the start's height to the other frames.
            start.t.y = std::min({start.t.y, XformMul(C.m_StartX, C.m_LeftFootStartX).t.y,
                                  XformMul(C.m_StartX, C.m_RightFootStartX).t.y});
            stop.t.y = std::min({stop.t.y, leftFootEnd.t.y, rightFootEnd.t.y});
            prev.t.y = std::min(
                {prev.t.y, XformMul(prevRoot, prevLeftFoot).t.y, XformMul(prevRoot, prevRightFoot).t.y});
            cur.t.y = std::min({cur.t.y, XformMul(curRoot, P.m_GoalArray[kLeftFootGoal].m_X).t.y,
                                XformMul(curRoot, P.m_GoalArray[kRightFootGoal].m_X).t.y});
            targetMotion.t.y = std::min(targetMotion.t.y, std::max(leftTarget.t.y, rightTarget.t.y));
        }
        AlignBodyFrames(C, start, stop, prev, cur, targetMotion);
        M.pivotFactor = C.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
    }

    // From here the bodies are relative to their motion frames, which the loop correction H and
    // the goal products below rely on.
    prevRoot = XformInvMulNoScale(prev, prevRoot);
    curRoot = XformInvMulNoScale(cur, curRoot);
    targetBody = XformInvMulNoScale(targetMotion, targetBody);

    // Loop blending spreads the mismatch between the clip's end and its start over the cycle,
    // in proportion to each sample's normalized time.
    if (C.m_LoopTime && C.m_LoopBlend)
    {
        HumanPose weighted;
        HumanPoseWeight(weighted, C.m_DeltaPose, eCur);
        const HumanPose unblended = P;
        HumanPoseAdd(P, unblended, weighted);
        // The previous feet belong to the previous sample and so take its normalized time as
        // weight, not the current one.
        prevLeftFoot =
            XformMul(prevLeftFoot, XformWeight(C.m_DeltaPose.m_GoalArray[kLeftFootGoal].m_X, Splat(ePrev)));
        prevRightFoot =
            XformMul(prevRightFoot, XformWeight(C.m_DeltaPose.m_GoalArray[kRightFootGoal].m_X, Splat(ePrev)));
        // H takes the body's place in the motion frame at the clip's end to its place at the
        // start. At normalized time 0.25 a quarter of it is applied, and at 1 the end meets the
        // start.
        const xform H =
            XformInvMulNoScale(XformInvMulNoScale(stop, endBody), XformInvMulNoScale(start, C.m_StartX));
        prevRoot = XformMul(prevRoot, XformWeight(H, Splat(ePrev)));
        curRoot = XformMul(curRoot, XformWeight(H, Splat(eCur)));
        targetBody = XformMul(targetBody, XformWeight(H, Splat(target.effective)));
        // Adds the start-to-stop motion once per whole cycle between now and the target: target
        // cycle 2 seen from cycle 1 adds it once.
        targetMotion = XformMul(
            targetMotion, XformPow(XformInvMulNoScale(start, stop), TruncateCycles(target.cycles - kCur)));
        if (goal >= 0)
            targetGoal = XformMul(targetGoal,
                                  XformWeight(C.m_DeltaPose.m_GoalArray[goal].m_X, Splat(target.effective)));
    }

    P.m_RootX = curRoot;
    // Goals were relative to the body; with the root already in the motion frame, this product
    // brings them there too.
    for (uint32_t g = 0; g < kHumanGoalCapacity; ++g)
        P.m_GoalArray[g].m_X = XformMul(curRoot, P.m_GoalArray[g].m_X);

    M.prevLeftFootX = XformMul(prevRoot, prevLeftFoot);
    M.prevRightFootX = XformMul(prevRoot, prevRightFoot);

    // The difference in cycles says how many loop ends were crossed, for example 3 - 2 = 1.
    xform d = MotionDelta(C, I, start, stop, prev, cur, kCur - kPrev);
    if (!hasMotion)
        d = BodyClipDelta(C, d);
    else
        d.q = HalfTanToQuat(QuatOverW(d.q));

    // Holds only the motion part for now. Mirroring treats this frame, the body and the goal
    // separately, so the last two are multiplied on after it.
    M.targetX = XformInvMulNoScale(cur, targetMotion);

    if (mirrored)
        MirrorMotion(I, M, P, d, targetBody, targetGoal);

    if (I.targetIndex >= 1)
        M.targetX = XformMul(M.targetX, targetBody);
    if (I.targetIndex >= 2)
        M.targetX = XformMul(M.targetX, targetGoal);

    M.motionX = cur;
    // Normalized time becomes seconds of play: from 0.25 to 0.5 in a clip of 2 seconds at speed 2
    // gives 0.25 * 2 / 2 = 0.25. Must be set before SetFootSpeeds, which divides by it.
    M.deltaTime = I.speed == 0.0f
                      ? 0.0f
                      : (I.time - I.previousTime) * (C.m_StopTime - C.m_StartTime) / std::fabs(I.speed);
    SetMotionVelocities(M, d);

    SetFootSpeeds(M, P, d);
}
