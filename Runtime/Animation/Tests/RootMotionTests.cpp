// Root motion of generic clips: group readers, loop deltas, velocities and the root-curve
// settings.

#include "Runtime/Animation/RootMotion.h"
#include "Runtime/Animation/Tests/EvaluationTestSupport.h"

#include <gtest/gtest.h>

using namespace evaltest;

namespace
{
// A looping 1 s clip whose first group entry (`group` 0 motion, 7 root) has x moving from 0 to
// 1 and rotation y (half-angle tangent form) from 0 to `turn`, as two dense curves at 1 fps.
struct MotionClip
{
    ClipData data;
    std::vector<ValueDelta> deltas;
    // Refers to data.clip and to the storage of `deltas`, so both must stay in place while the
    // clip is evaluated.
    ClipMuscleConstant constant;
    CountingAllocator allocator;
    ClipMemory* memory = nullptr;
    MotionClip(uint32_t group, float turn)
    {
        // Two frames of two curves, frame by frame: x and y are 0 at 0 s, then 1 and `turn` at 1
        // s.
        data.dense = {0.0f, 0.0f, 1.0f, turn};
        data.Link(0, 2, 2, 1.0f);
        // One start and stop pair per curve, in curve order; these must agree with the first and
        // last dense frames.
        deltas = {ValueDelta{0.0f, 1.0f}, ValueDelta{0.0f, turn}};
        constant.m_Clip.Set(&data.clip);
        constant.m_ValueArrayDelta.Set(deltas.data());
        constant.m_ValueArrayDeltaSize = 2;
        constant.m_IndexArray[group + 0] = 0; // T.x
        // A group lists T.x, T.y, T.z and then Q.x to Q.w, so Q.y is its fifth entry.
        constant.m_IndexArray[group + 4] = 1; // Q.y
        constant.m_LoopTime = true;
        constant.m_StartTime = 0.0f;
        constant.m_StopTime = 1.0f;
        memory = CreateClipMemory(data.clip, 2, allocator);
    }
    // The body runs before the members are destroyed, so the allocator is still alive when it
    // takes the memory back.
    ~MotionClip() { DestroyClipMemory(memory, allocator); }
    MotionOutput Evaluate(float previous, float time, float speed = 1.0f)
    {
        ClipInput input;
        input.previousTime = previous;
        input.time = time;
        input.speed = speed;
        MotionOutput output;
        EvaluateClipRootMotion(constant, input, output, *memory);
        return output;
    }
};
} // namespace

TEST(RootMotion, LoopingTranslation)
{
    struct Case
    {
        const char* name;
        float previous, time, speed;
        float deltaTime, velocityX;
    };
    // The frame time is the clip time covered divided by the speed: 0.2 / 2 = 0.1 s, and covering
    // 0.2 in that time gives velocity 2. Speed 0 gives zeros instead of a division. Across a loop
    // the distance is (1 - 0.9) + 0.1 = 0.2, not 0.1 - 0.9.
    const Case cases[] = {{"across one loop", 0.9f, 1.1f, 1.0f, 0.2f, 1.0f},
                          {"across two loops", 0.9f, 2.1f, 1.0f, 1.2f, 1.0f},
                          {"inside one loop", 0.2f, 0.5f, 1.0f, 0.3f, 1.0f},
                          {"double speed", 0.9f, 1.1f, 2.0f, 0.1f, 2.0f},
                          {"speed 0", 0.9f, 1.1f, 0.0f, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MotionClip clip(kMotionCurveGroup, 0.0f);
        const MotionOutput out = clip.Evaluate(c.previous, c.time, c.speed);
        EXPECT_NEAR(c.deltaTime, out.deltaTime, 1e-5f);
        EXPECT_NEAR(c.velocityX, out.velocity.x, 1e-4f);
        EXPECT_NEAR(c.velocityX * c.deltaTime, out.velocity.x * out.deltaTime, 1e-4f) << "the delta";
        ExpectNear4(float4(0, 0, 0, 0), out.angularVelocity);
        // The stop frame is the clip's end value and does not depend on the time evaluated.
        EXPECT_NEAR(1.0f, out.motionStopX.t.x, 1e-6f);
    }
    // The motion frame is the clip's value at the current time.
    MotionClip clip(kMotionCurveGroup, 0.0f);
    // Time 1.1 wraps to 0.1 in the looping clip, where x is 0.1.
    EXPECT_NEAR(0.1f, clip.Evaluate(0.9f, 1.1f).motionX.t.x, 1e-5f);
}

TEST(RootMotion, EqualTimesAndClipsWithoutMotion)
{
    MotionClip clip(kMotionCurveGroup, 0.3f);
    clip.constant.m_LoopTime = false;
    // The clip does turn and move, so the exact zeros come from equal times alone.
    const MotionOutput still = clip.Evaluate(0.4f, 0.4f);
    ExpectNear4(float4(0, 0, 0, 0), still.velocity, 0.0f);
    ExpectNear4(float4(0, 0, 0, 0), still.angularVelocity, 0.0f);

    // Without motion or root curves only the velocities and the motion frame are written; an
    // index entry past the clip's curves counts as absent.
    MotionClip none(kMotionCurveGroup, 0.3f);
    // The clip has curves 0 and 1, so 2 is the first index past the end; -1 below is the other way
    // to be absent.
    none.constant.m_IndexArray[0] = 2;
    none.constant.m_IndexArray[4] = -1;
    EXPECT_FALSE(HasMotionCurves(none.constant));
    ClipInput input;
    input.time = 0.5f;
    MotionOutput out;
    // Nonzero values put in beforehand tell a member that was written with zero from one that was
    // not touched. The helper's Evaluate starts from a new output, so the call is made directly
    // here.
    out.deltaTime = 7.0f;
    out.velocity = float4(1, 1, 1, 0);
    out.motionX.t = float4(5, 5, 5, 0);
    EvaluateClipRootMotion(none.constant, input, out, *none.memory);
    EXPECT_EQ(7.0f, out.deltaTime);
    ExpectNear4(float4(0, 0, 0, 0), out.velocity, 0.0f);
    ExpectNear4(float4(0, 0, 0, 0), out.motionX.t, 0.0f);
}

TEST(RootMotion, RootCurvesOnly)
{
    struct Case
    {
        const char* name;
        bool loopBlendOrientation, loopBlendY;
        float offsetY;
    };
    const Case cases[] = {{"turning", false, false, 0.0f},
                          {"orientation blended into the loop", true, false, 0.0f},
                          {"height blended into the loop", false, true, 0.0f},
                          {"orientation offset", false, false, 90.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MotionClip clip(kRootCurveGroup, 0.5f);
        clip.constant.m_LoopTime = false;
        clip.constant.m_LoopBlendOrientation = c.loopBlendOrientation;
        clip.constant.m_LoopBlendPositionY = c.loopBlendY;
        clip.constant.m_OrientationOffsetY = c.offsetY;
        EXPECT_TRUE(HasRootCurves(clip.constant));
        const MotionOutput out = clip.Evaluate(0.25f, 0.5f);
        if (c.loopBlendOrientation)
            ExpectNear4(float4(0, 0, 0, 0), out.angularVelocity, 0.0f);
        else
        {
            // The y component goes from 0.125 to 0.25 in half-angle tangent form, about 0.24 rad
            // in 0.25 s, well above the limit.
            EXPECT_GT(out.angularVelocity.y, 0.1f);
            EXPECT_EQ(0.0f, out.angularVelocity.x);
        }
        // The clip has no height curve, so this holds whether or not height is blended into the
        // loop.
        EXPECT_EQ(0.0f, out.velocity.y);
        // The reported rotation includes the offset turn; positions are not turned.
        const float4 expected = FastNormalize(
            QuatMul(YRotation(c.offsetY),
                    c.loopBlendOrientation ? QuatIdentity() : FastNormalize(float4(0, 0.25f, 0, 1))));
        ExpectNear4(expected, out.motionX.q, 1e-3f);
        EXPECT_NEAR(0.5f, out.motionX.t.x, 1e-5f);
    }
}

TEST(RootMotion, LoopDeltaAndGroupReaders)
{
    xform start, stop, prev, cur;
    stop.t = float4(2, 0, 0, 0);
    prev.t = float4(1.5f, 0, 0, 0);
    cur.t = float4(0.5f, 0, 0, 0);
    // With no loop crossed the delta is plain: 0.5 - 1.5 = -1.
    EXPECT_NEAR(-1.0f, LoopDelta(cur, prev, start, stop, 0).t.x, 1e-6f);
    // One loop runs from 1.5 to the stop at 2, then from the start at 0 to 0.5, which makes 1.
    EXPECT_NEAR(1.0f, LoopDelta(cur, prev, start, stop, 1).t.x, 1e-6f);
    // Three loops add two whole lengths of 2 to that: 1 + 2 * 2 = 5.
    EXPECT_NEAR(5.0f, LoopDelta(cur, prev, start, stop, 3).t.x, 1e-6f);

    MotionClip clip(kRootCurveGroup, 0.5f);
    EXPECT_NEAR(1.0f, GetRootStopX(clip.constant).t.x, 0.0f);
    ExpectNear4(FastNormalize(float4(0, 0.5f, 0, 1)), GetRootStopX(clip.constant).q);
    // The motion group has no curves in this clip, so its reader gives the identity rotation; the
    // goal reader below does the same.
    ExpectNear4(float4(0, 0, 0, 1), GetMotionStartX(clip.constant).q, 0.0f);
    EXPECT_NEAR(0.25f, GetRootX(clip.constant, *clip.memory, 0.25f).t.x, 1e-6f);
    ExpectNear4(float4(0, 0, 0, 1), GetGoalX(clip.constant, *clip.memory, 0.25f, 2).q, 0.0f);
}
