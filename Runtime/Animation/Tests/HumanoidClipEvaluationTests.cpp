// Humanoid clip evaluation: the pose read from the sampled values, the body's root motion with
// the clip settings, mirroring, the match target and the feet speeds.

#include "Runtime/Animation/HumanPoseOperations.h"
#include "Runtime/Animation/HumanoidClipEvaluation.h"
#include "Runtime/Animation/Tests/EvaluationTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace evaltest;

namespace
{
// Dense curves at 1 fps over a 1 s clip (frame 0, frame 1).
enum Curve
{
    kRootTx, // 0 → 1: the body walks along x
    kRootTy, // 1
    kRootQx, // 0 → pitch
    kRootQy, // 0 → 0.2: the body turns
    kRootQw,
    kLeftTx,
    kLeftTy,
    kLeftTz,
    kRightTx,
    kRightTy,
    kRightTz,
    kDoF0,
    kMotionTx, // 0 → 2, used only as a motion curve
    kMotionQx, // 0 → pitch, used only as a motion curve
    kCurveCount
};

struct HumanClip
{
    ClipData data;
    std::vector<ValueDelta> deltas;
    ClipMuscleConstant constant;
    CountingAllocator allocator;
    ClipMemory* memory = nullptr;
    ClipOutput* values = nullptr;

    explicit HumanClip(bool motionCurves = false, float pitch = 0.0f)
    {
        const float first[kCurveCount] = {0.0f, 1.0f, 0.0f,  0.0f,  1.0f, -0.1f, -0.9f,
                                          0.3f, 0.1f, -0.9f, -0.2f, 0.5f, 0.0f,  0.0f};
        const float last[kCurveCount] = {1.0f, 1.0f, pitch, 0.2f,  1.0f, -0.1f, -0.9f,
                                         0.3f, 0.1f, -0.9f, -0.2f, 0.5f, 2.0f,  pitch};
        data.dense.assign(first, first + kCurveCount);
        data.dense.insert(data.dense.end(), last, last + kCurveCount);
        data.Link(0, 2, kCurveCount, 1.0f);
        for (int i = 0; i < kCurveCount; ++i)
            deltas.push_back(ValueDelta{first[i], last[i]});
        constant.m_Clip.Set(&data.clip);
        constant.m_ValueArrayDelta.Set(deltas.data());
        constant.m_ValueArrayDeltaSize = uint32_t(deltas.size());
        auto& index = constant.m_IndexArray;
        index[kRootCurveGroup + 0] = kRootTx;
        index[kRootCurveGroup + 1] = kRootTy;
        index[kRootCurveGroup + 3] = kRootQx;
        index[kRootCurveGroup + 4] = kRootQy;
        index[kRootCurveGroup + 6] = kRootQw;
        for (int axis = 0; axis < 3; ++axis)
        {
            index[kFirstGoalCurveGroup + axis] = kLeftTx + axis;
            index[kFirstGoalCurveGroup + 7 + axis] = kRightTx + axis;
        }
        index[kFirstBodyDoFEntry] = kDoF0;
        if (motionCurves)
        {
            index[kMotionCurveGroup + 0] = kMotionTx;
            index[kMotionCurveGroup + 3] = kMotionQx;
        }
        constant.m_StartX.t = float4(0.0f, 1.0f, 0.0f, 0.0f);
        constant.m_LeftFootStartX.t = float4(-0.1f, -0.9f, 0.3f, 0.0f);
        constant.m_RightFootStartX.t = float4(0.1f, -0.9f, -0.2f, 0.0f);
        memory = CreateClipMemory(data.clip, kCurveCount, allocator);
        values = CreateClipOutput(data.clip, allocator);
    }
    ~HumanClip()
    {
        DestroyClipOutput(values, allocator);
        DestroyClipMemory(memory, allocator);
    }

    struct Result
    {
        MotionOutput motion;
        HumanPose pose;
    };
    Result Evaluate(ClipInput input)
    {
        Result r;
        SamplePreviousMotion(constant, input, r.motion, *memory);
        float effective = 0.0f, cycles = 0.0f;
        const float t = ComputeClipTime(input.time, constant.m_StartTime, constant.m_StopTime,
                                        constant.m_CycleOffset + input.cycleOffset, constant.m_LoopTime,
                                        input.speed, &effective, &cycles, input.time < 0.0f);
        SampleClip(data.clip, t, *memory, *values);
        EvaluateHumanClip(constant, input, *values, r.motion, r.pose, *memory);
        return r;
    }
};

ClipInput Step(float previous, float time, float speed = 1.0f)
{
    ClipInput input;
    input.previousTime = previous;
    input.time = time;
    input.speed = speed;
    input.targetTime = 1.0f;
    return input;
}
} // namespace

TEST(HumanoidClipEvaluation, PoseFromValuesAndStartValues)
{
    HumanClip clip;
    HumanPose pose;
    pose.m_LookAtWeight = float4(0.5f, 0.5f, 0.5f, 0.5f);
    pose.m_RootX.s = float4(3.0f, 3.0f, 3.0f, 3.0f);
    pose.m_TDoFArray[2] = float4(1.0f, 1.0f, 1.0f, 1.0f);
    std::vector<float> sampled(kCurveCount, 0.0f);
    sampled[kRootTx] = 0.5f;
    sampled[kRootQy] = 1.0f;
    sampled[kRootQw] = 1.0f;
    sampled[kLeftTz] = 0.3f;
    sampled[kDoF0] = 0.25f;
    ClipOutput output{sampled.data(), uint32_t(sampled.size())};
    PoseFromClipValues(clip.constant, output, pose);
    ExpectNear4(float4(0.5f, 0.0f, 0.0f, 0.0f), pose.m_RootX.t);
    ExpectNear4(FastNormalize(float4(0.0f, 1.0f, 0.0f, 1.0f)), pose.m_RootX.q);
    ExpectNear4(float4(1.0f, 1.0f, 1.0f, 1.0f), pose.m_RootX.s, 0.0f);
    ExpectNear4(float4(0.0f, 0.0f, 0.3f, 0.0f), pose.m_GoalArray[kLeftFootGoal].m_X.t);
    // The hand goals have no curves: position 0, rotation identity (a missing w reads 1).
    ExpectNear4(QuatIdentity(), pose.m_GoalArray[kRightHandGoal].m_X.q, 0.0f);
    EXPECT_EQ(0.25f, pose.m_DoFArray[0]);
    EXPECT_EQ(0.0f, pose.m_DoFArray[1]);
    ExpectNear4(float4(0.0f, 0.0f, 0.0f, 0.0f), pose.m_TDoFArray[2], 0.0f);
    // Not a clip field: kept.
    ExpectNear4(float4(0.5f, 0.5f, 0.5f, 0.5f), pose.m_LookAtWeight, 0.0f);

    HumanPose start;
    PoseFromClipStartValues(clip.constant, clip.deltas.data(), uint32_t(clip.deltas.size()), start);
    ExpectNear4(float4(0.0f, 1.0f, 0.0f, 0.0f), start.m_RootX.t);
    ExpectNear4(float4(0.1f, -0.9f, -0.2f, 0.0f), start.m_GoalArray[kRightFootGoal].m_X.t);
    EXPECT_EQ(0.5f, start.m_DoFArray[0]);
    // Too short a delta table reads nothing past its end.
    HumanPose partial;
    PoseFromClipStartValues(clip.constant, clip.deltas.data(), 2, partial);
    ExpectNear4(float4(0.0f, 1.0f, 0.0f, 0.0f), partial.m_RootX.t);
    EXPECT_EQ(0.0f, partial.m_DoFArray[0]);
}

TEST(HumanoidClipEvaluation, MirrorFlags)
{
    HumanClip clip;
    const HumanClip::Result plain = clip.Evaluate(Step(0.2f, 0.4f));
    ASSERT_GT(std::fabs(plain.motion.velocity.x), 0.1f);
    ASSERT_GT(std::fabs(plain.motion.angularVelocity.y), 0.1f);

    // Equal flags change nothing.
    clip.constant.m_Mirror = true;
    ClipInput both = Step(0.2f, 0.4f);
    both.mirror = true;
    const HumanClip::Result same = clip.Evaluate(both);
    ExpectNear4(plain.motion.velocity, same.motion.velocity, 0.0f);
    ExpectNearXform(plain.motion.prevLeftFootX, same.motion.prevLeftFootX, 0.0f);
    EXPECT_EQ(plain.pose.m_DoFArray[0], same.pose.m_DoFArray[0]);

    // Different flags: velocity x and the angular y and z change sign; the feet exchange.
    clip.constant.m_Mirror = false;
    const HumanClip::Result mirrored = clip.Evaluate(both);
    ExpectNear4(float4(-plain.motion.velocity.x, plain.motion.velocity.y, plain.motion.velocity.z, 0.0f),
                mirrored.motion.velocity);
    ExpectNear4(float4(plain.motion.angularVelocity.x, -plain.motion.angularVelocity.y,
                       -plain.motion.angularVelocity.z, 0.0f),
                mirrored.motion.angularVelocity);
    const xform& right = plain.motion.prevRightFootX;
    ExpectNear4(float4(-right.t.x, right.t.y, right.t.z, right.t.w), mirrored.motion.prevLeftFootX.t);
    ExpectNear4(FastNormalize(QuatMul(XformMirror(right).q, float4(0.0f, 1.0f, 0.0f, 0.0f))),
                mirrored.motion.prevLeftFootX.q);
    const xform& left = plain.motion.prevLeftFootX;
    ExpectNear4(float4(-left.t.x, left.t.y, left.t.z, left.t.w), mirrored.motion.prevRightFootX.t);
}

TEST(HumanoidClipEvaluation, LoopBlendPositionXZ)
{
    HumanClip clip;
    const HumanClip::Result free = clip.Evaluate(Step(0.2f, 0.4f));
    EXPECT_EQ(1.0f, free.motion.pivotFactor);
    EXPECT_GT(std::fabs(free.motion.velocity.x), 0.1f);

    clip.constant.m_LoopBlendPositionXZ = true;
    const HumanClip::Result pinned = clip.Evaluate(Step(0.2f, 0.4f));
    EXPECT_EQ(0.0f, pinned.motion.pivotFactor);
    EXPECT_EQ(0.0f, pinned.motion.velocity.x);
    EXPECT_EQ(0.0f, pinned.motion.velocity.z);
    // The motion frame keeps the start's x and z.
    EXPECT_EQ(0.0f, pinned.motion.motionX.t.x);
    EXPECT_EQ(0.0f, pinned.motion.motionX.t.z);
    // The body then carries the walk itself, relative to the fixed frame.
    EXPECT_NEAR(0.4f, pinned.pose.m_RootX.t.x, 0.01f);
}

TEST(HumanoidClipEvaluation, MatchTarget)
{
    struct Case
    {
        const char* name;
        int32_t targetIndex;
        bool mirror;
        float4 goalPosition; // of the target relative to the body target
    };
    const Case cases[] = {
        {"right foot", 3, false, float4(0.1f, -0.9f, -0.2f, 0.0f)},
        // Mirrored, the right foot target reads the left foot's curves, mirrored.
        {"right foot of a mirrored clip", 3, true, float4(0.1f, -0.9f, 0.3f, 0.0f)},
        {"left foot of a mirrored clip", 2, true, float4(-0.1f, -0.9f, -0.2f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HumanClip clip;
        ClipInput body = Step(0.2f, 0.4f);
        body.mirror = c.mirror;
        body.targetTime = 0.5f;
        body.targetIndex = 1;
        ClipInput goal = body;
        goal.targetIndex = c.targetIndex;
        const xform bodyTarget = clip.Evaluate(body).motion.targetX;
        const xform goalTarget = clip.Evaluate(goal).motion.targetX;
        ExpectNear4(c.goalPosition, XformInvMul(bodyTarget, goalTarget).t);
    }

    // No target, at the clip's end: the end motion frame seen from the current one.
    HumanClip clip;
    const HumanClip::Result none = clip.Evaluate(Step(0.2f, 0.4f));
    xform end = clip.constant.m_StartX;
    end.t.y = 0.0f; // the level with the original height kept
    ExpectNearXform(XformInvMulNoScale(none.motion.motionX, end), none.motion.targetX);
}

TEST(HumanoidClipEvaluation, DeltaTimeAndFeetSpeeds)
{
    struct Case
    {
        const char* name;
        float previous, time, speed;
        bool moving;
    };
    const Case cases[] = {{"walking", 0.2f, 0.4f, 1.0f, true},
                          {"speed 0", 0.2f, 0.4f, 0.0f, false},
                          {"equal times", 0.4f, 0.4f, 1.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HumanClip clip;
        const MotionOutput m = clip.Evaluate(Step(c.previous, c.time, c.speed)).motion;
        if (c.moving)
        {
            EXPECT_NEAR(0.2f, m.deltaTime, 1e-6f);
            // The feet stay with the turning body: their speed is near its own.
            EXPECT_NEAR(Length4(m.velocity), m.leftFootSpeedT, 0.15f);
            EXPECT_GT(m.rightFootSpeedT, 0.5f);
            EXPECT_GT(m.leftFootSpeedQ, 0.1f);
            continue;
        }
        EXPECT_EQ(0.0f, m.deltaTime);
        EXPECT_EQ(0.0f, m.leftFootSpeedT);
        EXPECT_EQ(0.0f, m.leftFootSpeedQ);
        EXPECT_EQ(0.0f, m.rightFootSpeedT);
        EXPECT_EQ(0.0f, m.rightFootSpeedQ);
        ExpectNear4(float4(0.0f, 0.0f, 0.0f, 0.0f), m.velocity, 0.0f);
    }
}

TEST(HumanoidClipEvaluation, MotionCurvesAgainstBodyMotion)
{
    // A body that pitches forward turns the character about the vertical only.
    HumanClip body(false, 0.3f);
    const MotionOutput bodyMotion = body.Evaluate(Step(0.2f, 0.4f)).motion;
    EXPECT_EQ(0.0f, bodyMotion.angularVelocity.x);
    EXPECT_EQ(0.0f, bodyMotion.angularVelocity.z);

    // Motion curves are taken as they are: no yaw reduction, no level or keep offsets.
    HumanClip motion(true, 0.3f);
    const HumanClip::Result r = motion.Evaluate(Step(0.2f, 0.4f));
    EXPECT_GT(r.motion.angularVelocity.x, 0.1f);
    EXPECT_NEAR(0.8f, r.motion.motionX.t.x, 1e-5f);
    EXPECT_EQ(0.0f, r.motion.motionX.t.y);
    EXPECT_NEAR(2.0f, r.motion.velocity.x, 1e-3f);
    EXPECT_FALSE(std::isnan(r.motion.leftFootSpeedT));
}

TEST(HumanoidClipEvaluation, LoopBlendAddsTheMismatchByNormalizedTime)
{
    HumanClip clip;
    clip.constant.m_LoopTime = true;
    clip.constant.m_LoopBlend = true;
    clip.constant.m_DeltaPose.m_DoFArray[0] = 0.4f;
    // The body at the clip's end, as the clip's loop mismatch gives it.
    xform end;
    end.t = float4(1.0f, 1.0f, 0.0f, 0.0f);
    end.q = FastNormalize(float4(0.0f, 0.2f, 0.0f, 1.0f));
    clip.constant.m_DeltaPose.m_RootX = XformInvMul(end, clip.constant.m_StartX);
    const HumanClip::Result r = clip.Evaluate(Step(0.2f, 0.4f));
    EXPECT_NEAR(0.5f + 0.4f * 0.4f, r.pose.m_DoFArray[0], 1e-5f);
    EXPECT_NEAR(0.2f, r.motion.deltaTime, 1e-6f);

    // Across the loop boundary the delta is carried over one cycle, not the jump back.
    const HumanClip::Result wrapped = clip.Evaluate(Step(0.9f, 1.1f));
    EXPECT_NEAR(0.2f, wrapped.motion.deltaTime, 1e-6f);
    EXPECT_GT(wrapped.motion.velocity.x, 0.5f);
    EXPECT_LT(wrapped.motion.velocity.x, 1.5f);
}
