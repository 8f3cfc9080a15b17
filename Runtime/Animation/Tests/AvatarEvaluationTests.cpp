// Avatar evaluation records and steps: what each record holds when made (and that everything
// goes back to the allocator), the avatar memory's blob form, sampled values into value arrays,
// poses and value arrays, the body pivot step and the foot step; the human steps on a full rig.

#include "Runtime/Animation/AnimatorBindingConstants.h"
#include "Runtime/Animation/AvatarEvaluation.h"
#include "Runtime/Animation/HumanPoseOperations.h"
#include "Runtime/Animation/HumanRetarget.h"
#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Animation/Tests/EvaluationTestSupport.h"
#include "Runtime/Animation/Tests/HumanRigTestSupport.h"
#include "Runtime/Animation/XformMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace evaltest;

namespace
{
// An avatar of three nodes, with or without a human of two.
struct Rig
{
    CountingAllocator allocator;
    AvatarConstant* constant = nullptr;
    Skeleton* skeleton = nullptr;
    Skeleton* humanSkeleton = nullptr;
    Human* human = nullptr;

    explicit Rig(bool withHuman)
    {
        constant = NewBlobRecord<AvatarConstant>(allocator);
        constant->m_RootMotionBoneIndex = -1;
        skeleton = CreateSkeleton(3, 0, allocator);
        constant->m_AvatarSkeleton.Set(skeleton);
        if (!withHuman)
            return;
        humanSkeleton = CreateSkeleton(2, 0, allocator);
        human = NewBlobRecord<Human>(allocator);
        human->m_Skeleton.Set(humanSkeleton);
        constant->m_Human.Set(human);
    }
    ~Rig()
    {
        for (Skeleton* s : {skeleton, humanSkeleton})
            if (s != nullptr)
            {
                allocator.Free(s->m_Node.Get());
                allocator.Free(s->m_ID.Get());
                allocator.Free(s);
            }
        ReleaseBlob(human, allocator);
        allocator.Free(constant);
    }
};

// The records of one avatar evaluation.
struct Evaluation
{
    Rig& rig;
    AvatarInput* input;
    AvatarMemory* memory;
    AvatarOutput* output;
    AvatarWorkspace* workspace;
    explicit Evaluation(Rig& r)
        : rig(r), input(CreateAvatarInput(r.allocator)), memory(CreateAvatarMemory(r.allocator)),
          output(CreateAvatarOutput(*r.constant, r.allocator)),
          workspace(CreateAvatarWorkspace(*r.constant, false, false, r.allocator))
    {
    }
    ~Evaluation()
    {
        DestroyAvatarInput(input, rig.allocator);
        DestroyAvatarMemory(memory, rig.allocator);
        DestroyAvatarOutput(output, rig.allocator);
        DestroyAvatarWorkspace(workspace, rig.allocator);
    }
    HumanGoal& Goal(int g) { return workspace->m_HumanPoseB->m_GoalArray[uint32_t(g)]; }
};

xform At(float x, float y, float z)
{
    xform result;
    result.t = float4(x, y, z, 0.0f);
    return result;
}
} // namespace

TEST(AvatarEvaluationRecords, NewRecordsHoldTheirInitialValues)
{
    Rig generic(false);
    {
        Evaluation e(generic);
        ASSERT_NE(nullptr, e.output);
        // No human: the three poses stay null, the workspace has only the avatar pose.
        EXPECT_EQ(nullptr, e.output->m_HumanLocalPose);
        EXPECT_EQ(nullptr, e.output->m_HumanGlobalPose);
        EXPECT_EQ(nullptr, e.output->m_HumanWorkPose);
        EXPECT_FALSE(e.output->m_RunHumanEnd);
        ASSERT_NE(nullptr, e.workspace->m_AvatarPose);
        EXPECT_EQ(3u, e.workspace->m_AvatarPose->m_Count);
        EXPECT_EQ(nullptr, e.workspace->m_MotionState);
        EXPECT_EQ(nullptr, e.workspace->m_HumanPoseB);
        EXPECT_TRUE(e.memory->m_FirstEval);
        EXPECT_EQ(0.5f, e.memory->m_PivotWeight);
        EXPECT_EQ(-1, e.input->m_TargetIndex);
        EXPECT_EQ(1.0f, e.input->m_FeetPivotScale);
        EXPECT_FALSE(e.input->m_StabilizeFeet);
        // Every human step is a no-operation.
        xform before = e.output->m_MotionX;
        BodyPivotStep(*generic.constant, *e.input, *e.memory, *e.workspace, *e.output);
        EXPECT_EQ(before.t, e.output->m_MotionX.t);
    }
    // Skipping the avatar pose, a generic avatar without root motion has an empty workspace;
    // forcing the motion state makes one.
    AvatarWorkspace* bare = CreateAvatarWorkspace(*generic.constant, true, false, generic.allocator);
    EXPECT_EQ(nullptr, bare->m_AvatarPose);
    EXPECT_EQ(nullptr, bare->m_MotionState);
    DestroyAvatarWorkspace(bare, generic.allocator);
    AvatarWorkspace* forced = CreateAvatarWorkspace(*generic.constant, true, true, generic.allocator);
    ASSERT_NE(nullptr, forced->m_MotionState);
    EXPECT_EQ(0.0f, forced->m_MotionState->deltaTime);
    EXPECT_EQ(QuatIdentity(), forced->m_MotionState->prevLeftFootX.q);
    DestroyAvatarWorkspace(forced, generic.allocator);

    Rig human(true);
    Evaluation h(human);
    ASSERT_NE(nullptr, h.output->m_HumanLocalPose);
    EXPECT_EQ(2u, h.output->m_HumanWorkPose->m_Count);
    EXPECT_NE(nullptr, h.workspace->m_MotionState);
    EXPECT_NE(nullptr, h.workspace->m_HumanPoseA);
}

TEST(AvatarEvaluationRecords, TheMemoryBlobIsTheRecord)
{
    AvatarMemory memory;
    memory.m_Pivot = float4(1, 2, 3, 4);
    memory.m_LeftFootX = At(5, 6, 7);
    memory.m_FirstEval = false;
    BlobWrite::container block(kMemTempAlloc);
    BlobWrite writer(block, 0, BlobWrite::kRunningProcessTarget);
    writer.Transfer(memory, "memory");
    ASSERT_GE(block.size(), offsetof(AvatarMemory, m_SkeletonPoseOutputReady) + 1);
    AvatarMemory read;
    std::memcpy(static_cast<void*>(&read), block.data(), std::min(block.size(), sizeof(read)));
    EXPECT_EQ(memory.m_Pivot, read.m_Pivot);
    EXPECT_EQ(memory.m_LeftFootX.t, read.m_LeftFootX.t);
    EXPECT_EQ(0.5f, read.m_PivotWeight);
    EXPECT_FALSE(read.m_FirstEval);
}

TEST(AvatarEvaluationSteps, ValuePairsFillTwoArraysWhereTheMaskAndTheCacheAllow)
{
    CountingAllocator allocator;
    ValueTable table{{{1, 0, kValuePosition, 0},
                      {2, 0, kValuePosition, 0},
                      {3, 0, kValueQuaternion, 0},
                      {4, 0, kValueScale, 0},
                      {5, 0, kValueScale, 0}}};
    ValueArray* first = CreateValueArray(table.constant, allocator);
    ValueArray* second = CreateValueArray(table.constant, allocator);
    ValueArrayMask* mask = CreateValueArrayMask(table.constant, allocator);
    const float4 untouched(7, 7, 7, 7);
    first->m_PositionValues.Get()[1] = untouched;
    first->m_ScaleValues.Get()[1] = untouched;
    for (uint8_t* byte : {mask->m_PositionValues.Get(), mask->m_QuaternionValues.Get(), mask->m_ScaleValues.Get()})
        byte[0] = 1;
    mask->m_PositionValues.Get()[1] = 0; // unmasked: left alone
    mask->m_ScaleValues.Get()[1] = 1;    // masked, but its curves pass the cache's end
    // slots: position 0, position 1, rotation, scale 0, scale 1
    const int32_t slots[] = {0, 0, 3, 7, 9};
    const float pairs[10][2] = {{1, -1}, {2, -2}, {3, -3}, {0, 0}, {0, 0}, {0.6f, 0.8f}, {0.8f, 0.6f},
                                {2, 4},  {2, 4},  {2, 4}};
    ValueArraysFromValuePairs(slots, pairs, 10, *mask, *first, *second);
    EXPECT_EQ(float4(1, 2, 3, 0), first->m_PositionValues.Get()[0]);
    EXPECT_EQ(float4(-1, -2, -3, 0), second->m_PositionValues.Get()[0]);
    EXPECT_EQ(untouched, first->m_PositionValues.Get()[1]);
    EXPECT_EQ(float4(0, 0, 0.6f, 0.8f), first->m_QuaternionValues.Get()[0]);
    EXPECT_EQ(float4(0, 0, 0.8f, 0.6f), second->m_QuaternionValues.Get()[0]);
    EXPECT_EQ(float4(2, 2, 2, 1), first->m_ScaleValues.Get()[0]);
    EXPECT_EQ(float4(4, 4, 4, 1), second->m_ScaleValues.Get()[0]);
    EXPECT_EQ(untouched, first->m_ScaleValues.Get()[1]);
    DestroyValueArray(first, allocator);
    DestroyValueArray(second, allocator);
    DestroyValueArrayMask(mask, allocator);
}

TEST(AvatarEvaluationSteps, SamplesFillTheValueArrayOrTheDefaults)
{
    CountingAllocator allocator;
    ValueTable table{{{1, 0, kValuePosition, 0},
                      {2, 0, kValueQuaternion, 0},
                      {3, 0, kValueScale, 0},
                      {4, 0, kValueFloat, 0},
                      {5, 0, kValueFloat, 1},
                      {6, 0, kValueInt, 0}}};
    ValueArray* defaults = CreateValueArray(table.constant, allocator);
    ValueArray* out = CreateValueArray(table.constant, allocator);
    ValueArrayMask* mask = CreateValueArrayMask(table.constant, allocator);
    defaults->m_FloatValues.Get()[1] = 9.0f;
    // slots: position, rotation, scale, float 0, float 1, int 0
    const int32_t slots[] = {0, 3, -1, 7, -1, 8};
    const float samples[] = {1, 2, 3, 0, 0, 0, 1, 0.5f, 1.6f};
    const int32_t objects[] = {100, 101, 102, 103, 104};
    ValueArrayFromSamples(slots, samples, 9, *defaults, objects, 5, 2, 0, *out, *mask);
    EXPECT_EQ(float4(1, 2, 3, 0), out->m_PositionValues.Get()[0]);
    EXPECT_EQ(float4(0, 0, 0, 1), out->m_QuaternionValues.Get()[0]);
    EXPECT_EQ(float4(1, 1, 1, 1), out->m_ScaleValues.Get()[0]);
    EXPECT_EQ(0.5f, out->m_FloatValues.Get()[0]);
    EXPECT_EQ(9.0f, out->m_FloatValues.Get()[1]);
    EXPECT_EQ(104, out->m_IntValues.Get()[0]); // round(1.6) × stride 2
    EXPECT_EQ(1, mask->m_PositionValues.Get()[0]);
    EXPECT_EQ(0, mask->m_ScaleValues.Get()[0]);
    EXPECT_EQ(0, mask->m_FloatValues.Get()[1]);

    // A pose from the values, the default where a node has no binding, and back.
    SkeletonPose defaultsPose;
    std::vector<xform> defaultX(2, At(0, 0, 0));
    defaultX[1] = At(0, 5, 0);
    defaultsPose.m_Count = 2;
    defaultsPose.m_X.Set(defaultX.data());
    NodeBindingOrdinals nodes[2];
    nodes[0].m_Position = 0;
    std::vector<xform> poseX(2);
    SkeletonPose pose;
    pose.m_Count = 2;
    pose.m_X.Set(poseX.data());
    PoseFromValueArrays(*out, defaultsPose, nodes, 2, nullptr, false, pose);
    EXPECT_EQ(float4(1, 2, 3, 0), poseX[0].t);
    EXPECT_EQ(float4(0, 5, 0, 0), poseX[1].t);
    poseX[0].t = float4(8, 8, 8, 0);
    ValueArraysFromPose(pose, nodes, 2, true, *out);
    EXPECT_EQ(float4(1, 2, 3, 0), out->m_PositionValues.Get()[0]); // the root was skipped
    ValueArraysFromPose(pose, nodes, 2, false, *out);
    EXPECT_EQ(float4(8, 8, 8, 0), out->m_PositionValues.Get()[0]);
    DestroyValueArray(defaults, allocator);
    DestroyValueArray(out, allocator);
    DestroyValueArrayMask(mask, allocator);
}

TEST(AvatarEvaluationSteps, TheBodyPivotWeightFollowsTheFeetSpeeds)
{
    struct Case
    {
        const char* name;
        float span, pivotFactor, velocity;
        xform left, right; // where the goals move from the stored feet at the origin
        float weight;
    };
    const Case cases[] = {
        {"a zero span gives both feet speed 0", 0.0f, 1.0f, 0.0f, At(1, 0, 0), At(0, 0, 0), 0.5f},
        {"the left foot moving alone", 0.5f, 1.0f, 0.0f, At(1, 0, 0), At(0, 0, 0), 1.0f},
        {"the right foot moving three times faster", 0.5f, 1.0f, 0.0f, At(1, 0, 0), At(-3, 0, 0), 0.25f},
        {"a pivot factor of 0 keeps 0.5 and moves nothing", 0.5f, 0.0f, 2.0f, At(1, 0, 0), At(0, 0, 0), 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig rig(true);
        Evaluation e(rig);
        MotionOutput& state = *e.workspace->m_MotionState;
        state.deltaTime = c.span;
        state.pivotFactor = c.pivotFactor;
        state.velocity = float4(c.velocity, 0, 0, 0);
        e.Goal(0).m_X = c.left;
        e.Goal(1).m_X = c.right;
        // Not the first evaluation: the stored pivot is off the old one by (1, 5, 1).
        e.memory->m_FirstEval = false;
        e.memory->m_PivotWeight = 0.5f;
        e.memory->m_Pivot = float4(1, 5, 1, 0);
        BodyPivotStep(*rig.constant, *e.input, *e.memory, *e.workspace, *e.output);
        EXPECT_FLOAT_EQ(c.weight, e.memory->m_PivotWeight);
        // The pivot lies between the goals at that weight.
        EXPECT_FLOAT_EQ(c.left.t.x + (c.right.t.x - c.left.t.x) * c.weight, e.memory->m_Pivot.x);
        if (c.pivotFactor == 0.0f)
        {
            // The correction moves nothing: the motion stays velocity × span.
            EXPECT_FLOAT_EQ(2.0f, state.velocity.x);
            EXPECT_FLOAT_EQ(1.0f, e.output->m_MotionX.t.x);
            EXPECT_FLOAT_EQ(0.0f, e.output->m_MotionX.t.z);
        }
        else if (c.span != 0.0f)
        {
            // The correction (1, 0, 1) times the factor becomes the motion: velocity × span.
            EXPECT_FLOAT_EQ(1.0f / c.span, state.velocity.x);
            EXPECT_FLOAT_EQ(0.0f, state.velocity.y);
            EXPECT_FLOAT_EQ(1.0f, e.output->m_MotionX.t.x);
        }
    }
}

// The animator's feet pivot weight (the input's scale) weighs the pivot correction on top of the
// clip's pivot factor; the human's scale then sizes the motion, which the avatar's transform
// places. The pivot weight itself does not depend on the scale.
TEST(AvatarEvaluationSteps, TheFeetPivotScaleWeighsTheCorrectionAndTheHumanScaleSizesTheMotion)
{
    for (float feetPivotScale : {1.0f, 0.5f, 0.0f})
    {
        SCOPED_TRACE(feetPivotScale);
        Rig rig(true);
        rig.human->m_Scale = 2.0f;
        Evaluation e(rig);
        MotionOutput& state = *e.workspace->m_MotionState;
        state.deltaTime = 0.5f;
        state.pivotFactor = 1.0f;
        e.input->m_FeetPivotScale = feetPivotScale;
        e.Goal(0).m_X = At(1, 0, 0); // the left foot moves, the right one stays at the origin
        e.memory->m_FirstEval = false;
        e.memory->m_Pivot = float4(1, 5, 1, 0); // the old pivot point is the origin
        e.memory->m_AvatarX.t = float4(3, 0, 0, 0);
        e.memory->m_AvatarX.q = float4(0.0f, 0.70710677f, 0.0f, 0.70710677f); // a quarter turn about y
        BodyPivotStep(*rig.constant, *e.input, *e.memory, *e.workspace, *e.output);
        EXPECT_FLOAT_EQ(1.0f, e.memory->m_PivotWeight);
        ExpectNear4(float4(0, 0, 0, 0), e.memory->m_Pivot, 0.0f);
        // The correction (1, 0, 1) times the scale, over the span of 0.5.
        ExpectNear4(float4(2.0f * feetPivotScale, 0, 2.0f * feetPivotScale, 0), state.velocity, 1e-6f);
        // The correction twice over in the human's scale, turned by the avatar: (x, z) becomes (z, -x).
        const float m = 2.0f * feetPivotScale;
        ExpectNear4(float4(3.0f + m, 0, -m, 0), e.output->m_MotionX.t, 1e-5f);
    }
}

TEST(AvatarEvaluationSteps, AFootThatDidNotMoveKeepsItsGoalAndAFastOneIsHeldBack)
{
    struct Case
    {
        const char* name;
        xform goal;
        float expectedX;
    };
    // The left foot's limit: 0 speed limit plus the avatar's own speed, 0 (held to 0 below 0.1).
    const Case cases[] = {
        {"speed 0 keeps its goal", At(0.2f, 0, 0), 0.2f},
        {"a moving foot is held at its stored place", At(0.7f, 0, 0), 0.2f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig rig(true);
        Evaluation e(rig);
        e.input->m_DeltaTime = 0.1f;
        e.input->m_StabilizeFeet = true;
        e.memory->m_FirstEval = false;
        e.memory->m_LeftFootX = At(0.2f, 0, 0);
        e.Goal(0).m_X = c.goal;
        FootStep(*rig.constant, *e.input, true, *e.memory, *e.workspace, *e.output);
        EXPECT_EQ(1.0f, e.Goal(0).m_WeightT);
        EXPECT_EQ(1.0f, e.Goal(0).m_WeightR);
        EXPECT_NEAR(c.expectedX, e.Goal(0).m_X.t.x, 1e-6f);
        EXPECT_NEAR(c.expectedX, e.memory->m_LeftFootX.t.x, 1e-6f);
    }
    // Feet spacing moves the goal sideways along its x axis, the height unchanged.
    Rig rig(true);
    rig.human->m_FeetSpacing = 0.1f;
    rig.human->m_Scale = 2.0f;
    Evaluation e(rig);
    e.input->m_DeltaTime = 0.1f;
    e.Goal(1).m_X = At(0, 1, 0);
    FootStep(*rig.constant, *e.input, false, *e.memory, *e.workspace, *e.output);
    EXPECT_FLOAT_EQ(0.2f, e.Goal(1).m_X.t.x);
    EXPECT_FLOAT_EQ(1.0f, e.Goal(1).m_X.t.y);
}

// The speed limits of a stabilised foot, one branch per row. The left foot was stored at the
// origin; its goal moved by `move` along x and turned by `turn` radians about y over a 0.1
// second frame, so its speeds are 10 times those. The clip's foot speeds are for a body of
// height 1: the linear one is scaled into the world by the human's scale.
TEST(AvatarEvaluationSteps, AStabilisedFootIsHeldToItsSpeedLimits)
{
    struct Case
    {
        const char* name;
        bool stabilise, firstEval;
        float scale, speedT, speedQ, avatarMove, move, turn;
        float expectedMove, expectedTurn;
    };
    const Case cases[] = {
        {"a limit of 0.1 is taken as 0", true, false, 1.0f, 0.1f, 0.0f, 0.0f, 0.05f, 0.0f, 0.0f, 0.0f},
        {"a limit up to 1 caps the speed", true, false, 1.0f, 0.5f, 0.0f, 0.0f, 0.1f, 0.0f, 0.05f, 0.0f},
        {"a limit above 1 is doubled", true, false, 1.0f, 1.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.3f, 0.0f},
        {"a foot under its limit keeps its goal", true, false, 1.0f, 0.5f, 0.0f, 0.0f, 0.03f, 0.0f, 0.03f,
         0.0f},
        {"the avatar's speed adds to the limit", true, false, 1.0f, 0.05f, 0.0f, 0.045f, 0.1f, 0.0f, 0.05f,
         0.0f},
        // 0.25 for a body of height 1 is 0.5 for one of height 2.
        {"the human's scale scales the clip's speed", true, false, 2.0f, 0.25f, 0.0f, 0.0f, 0.1f, 0.0f, 0.05f,
         0.0f},
        {"an angular limit up to 10 degrees is taken as 0", true, false, 1.0f, 0.0f, 0.17f, 0.0f, 0.0f, 0.05f,
         0.0f, 0.0f},
        {"an angular limit up to 100 degrees caps the turn", true, false, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.2f,
         0.0f, 0.1f},
        {"an angular limit above 100 degrees is doubled", true, false, 1.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.8f,
         0.0f, 0.4f},
        {"without stabilising the goal is kept", false, false, 1.0f, 0.0f, 0.0f, 0.0f, 0.1f, 0.2f, 0.1f,
         0.2f},
        {"the first evaluation keeps the goal", true, true, 1.0f, 0.0f, 0.0f, 0.0f, 0.1f, 0.2f, 0.1f, 0.2f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig rig(true);
        rig.human->m_Scale = c.scale;
        Evaluation e(rig);
        ASSERT_NE(nullptr, e.workspace->m_MotionState);
        e.workspace->m_MotionState->leftFootSpeedT = c.speedT;
        e.workspace->m_MotionState->leftFootSpeedQ = c.speedQ;
        e.input->m_DeltaTime = 0.1f;
        e.input->m_StabilizeFeet = c.stabilise;
        e.memory->m_FirstEval = c.firstEval;
        e.output->m_MotionX = At(c.avatarMove, 0, 0);
        e.Goal(0).m_X = At(c.move, 0, 0);
        e.Goal(0).m_X.q = float4(0.0f, std::sin(c.turn * 0.5f), 0.0f, std::cos(c.turn * 0.5f));
        FootStep(*rig.constant, *e.input, true, *e.memory, *e.workspace, *e.output);
        const xform& goal = e.Goal(0).m_X;
        EXPECT_NEAR(c.expectedMove, goal.t.x, 1e-5f);
        EXPECT_NEAR(0.0f, goal.t.z, 1e-6f);
        EXPECT_NEAR(c.expectedTurn, 2.0f * std::atan2(goal.q.y, goal.q.w), 1e-3f);
        if (c.stabilise && !c.firstEval)
            ExpectNearXform(goal, e.memory->m_LeftFootX, 0.0f); // the limited foot is stored
        else
            ExpectNearXform(xform(), e.memory->m_LeftFootX, 0.0f);
    }
}

TEST(AvatarEvaluationSteps, TheEndOfAnEvaluationStoresTheFeetAndClearsTheGoalWeights)
{
    Rig rig(true);
    Evaluation e(rig);
    HumanPose& pose = *e.workspace->m_HumanPoseB;
    pose.m_RootX = At(0, 1, 0);
    e.Goal(0).m_X = At(-0.1f, 0, 0);
    e.Goal(1).m_X = At(0.1f, 0, 0);
    e.Goal(2).m_WeightT = 1.0f;
    pose.m_LookAtWeight = float4(1, 0, 0, 0);
    EndHumanEvaluation(*rig.constant, true, *e.memory, *e.workspace, *e.output);
    EXPECT_EQ(float4(0, 1, 0, 0), e.output->m_HumanLocalPose->m_X.Get()[0].t);
    EXPECT_EQ(float4(-0.1f, 0, 0, 0), e.memory->m_LeftFootX.t);
    EXPECT_EQ(float4(0.1f, 0, 0, 0), e.memory->m_RightFootX.t);
    EXPECT_EQ(0.0f, e.Goal(2).m_WeightT);
    EXPECT_EQ(float4(0, 0, 0, 0), pose.m_LookAtWeight);

    // The motion of the state applied to a transform, scaled by the human.
    rig.human->m_Scale = 3.0f;
    e.workspace->m_MotionState->deltaTime = 0.5f;
    e.workspace->m_MotionState->velocity = float4(2, 0, 0, 0);
    xform moved = At(1, 0, 0);
    ApplyMotion(*rig.constant, *e.workspace, moved);
    EXPECT_FLOAT_EQ(4.0f, moved.t.x);
}

TEST(AvatarEvaluationSteps, TheHumanResultIsWrittenIntoTheAvatarPose)
{
    Rig rig(true);
    // Avatar nodes 0 > 1 > 2; human node 0 is avatar node 1, human node 1 (its child) node 2.
    for (int i = 0; i < 3; ++i)
        rig.skeleton->m_Node.Get()[i].m_ParentId = i - 1;
    rig.humanSkeleton->m_Node.Get()[1].m_ParentId = 0;
    int32_t index[2] = {1, 2};
    rig.constant->m_HumanSkeletonIndexCount = 2;
    rig.constant->m_HumanSkeletonIndexArray.Set(index);
    std::vector<xform> rest(3, At(0, 0, 0));
    rest[1] = At(0, 1, 0);
    SkeletonPose restPose;
    restPose.m_Count = 3;
    restPose.m_X.Set(rest.data());
    rig.constant->m_AvatarSkeletonPose.Set(&restPose);
    Evaluation e(rig);
    // The human's local pose is placed on the avatar transform: its root 5 along x from the
    // avatar, its second node 2 above the root.
    e.output->m_HumanLocalPose->m_X.Get()[0] = At(5, 0, 9);
    e.output->m_HumanLocalPose->m_X.Get()[1] = At(0, 2, 0);
    AvatarPoseFromHumanPose(*rig.constant, At(0, 0, 9), *e.output, *e.workspace);
    const xform* avatar = e.workspace->m_AvatarPose->m_X.Get();
    EXPECT_EQ(float4(0, 0, 9, 0), avatar[0].t);
    // The human root takes the avatar node's place; its child keeps where it was globally.
    EXPECT_EQ(float4(0, 1, 0, 0), avatar[1].t);
    EXPECT_EQ(float4(5, 1, 0, 0), avatar[2].t);
    rig.constant->m_HumanSkeletonIndexArray.Set(nullptr);
    rig.constant->m_AvatarSkeletonPose.Set(nullptr);
}

// The human steps on a full rig: the retargeted pose reaches the avatar pose, placed on the
// avatar transform; muscles bend its bones, the twist pass shares the roll and a goal moves
// the hand.
namespace avatarhuman
{
using evaltest::CountingAllocator;
using evaltest::ExpectNear4;

// An avatar over the test rig's human: avatar node 0 (the animator's object) > node 1 (a
// moved and turned holder) > node 2 = human node 0 > the human's nodes; human node i is
// avatar node i + 2.
struct HumanAvatar
{
    humanrig::HumanRig rig;
    CountingAllocator allocator;
    AvatarConstant* constant = nullptr;
    Skeleton* skeleton = nullptr;
    std::vector<xform> rest;
    SkeletonPose restPose;
    std::vector<int32_t> index;
    AvatarInput* input = nullptr;
    AvatarMemory* memory = nullptr;
    AvatarOutput* output = nullptr;
    AvatarWorkspace* workspace = nullptr;

    HumanAvatar()
    {
        const uint32_t humanCount = rig.skeleton->m_Count;
        constant = NewBlobRecord<AvatarConstant>(allocator);
        constant->m_RootMotionBoneIndex = -1;
        skeleton = CreateSkeleton(humanCount + 2, 0, allocator);
        rest.assign(humanCount + 2, xform());
        rest[1].t = float4(0.0f, 0.1f, 0.2f, 0.0f);
        rest[1].q = FastNormalize(float4(0.0f, 0.2f, 0.0f, 1.0f));
        index.resize(humanCount);
        for (uint32_t i = 0; i < humanCount + 2; ++i)
        {
            const int32_t humanParent = i >= 3 ? rig.skeleton->m_Node.Get()[i - 2].m_ParentId : -1;
            skeleton->m_Node.Get()[i].m_ParentId = i == 0 ? -1 : i <= 2 ? int32_t(i) - 1 : humanParent + 2;
            if (i >= 2)
            {
                rest[i] = rig.rest->m_X.Get()[i - 2];
                index[i - 2] = int32_t(i);
            }
        }
        restPose.m_Count = humanCount + 2;
        restPose.m_X.Set(rest.data());
        constant->m_AvatarSkeleton.Set(skeleton);
        constant->m_AvatarSkeletonPose.Set(&restPose);
        constant->m_Human.Set(rig.human);
        constant->m_HumanSkeletonIndexCount = humanCount;
        constant->m_HumanSkeletonIndexArray.Set(index.data());
        input = CreateAvatarInput(allocator);
        memory = CreateAvatarMemory(allocator);
        output = CreateAvatarOutput(*constant, allocator);
        workspace = CreateAvatarWorkspace(*constant, false, false, allocator);
    }
    ~HumanAvatar()
    {
        DestroyAvatarInput(input, allocator);
        DestroyAvatarMemory(memory, allocator);
        DestroyAvatarOutput(output, allocator);
        DestroyAvatarWorkspace(workspace, allocator);
        constant->m_Human.Set(nullptr);
        constant->m_AvatarSkeletonPose.Set(nullptr);
        constant->m_HumanSkeletonIndexArray.Set(nullptr);
        allocator.Free(skeleton->m_Node.Get());
        allocator.Free(skeleton->m_ID.Get());
        allocator.Free(skeleton);
        allocator.Free(constant);
    }

    void Evaluate(const HumanPose& pose, const xform& avatarX)
    {
        *workspace->m_HumanPoseB = pose;
        EvaluateHumanWithFeet(*constant, *input, false, avatarX, *memory, *workspace, *output);
    }
    void Finish(const xform& avatarX, bool computeHints = false)
    {
        EndHumanEvaluation(*constant, computeHints, *memory, *workspace, *output);
        AvatarPoseFromHumanPose(*constant, avatarX, *output, *workspace);
    }
    HumanGoal& Goal(int g) { return workspace->m_HumanPoseB->m_GoalArray[uint32_t(g)]; }
    int32_t AvatarNode(int bone) const { return rig.Node(bone) + 2; }
    const xform& AvatarLocal(int bone) const { return workspace->m_AvatarPose->m_X.Get()[AvatarNode(bone)]; }
    // The avatar pose's transform of a bone in the world (node 0 holds the avatar transform).
    xform AvatarGlobal(int bone) const
    {
        const SkeletonPose& pose = *workspace->m_AvatarPose;
        std::vector<xform> global(pose.m_Count);
        for (uint32_t i = 0; i < pose.m_Count; ++i)
        {
            const int32_t parent = skeleton->m_Node.Get()[i].m_ParentId;
            global[i] = parent < 0 ? pose.m_X.Get()[i] : XformMul(global[size_t(parent)], pose.m_X.Get()[i]);
        }
        return global[size_t(AvatarNode(bone))];
    }
    // The human's local output pose made global (in the world: node 0 is the placed body).
    xform HumanGlobal(int bone)
    {
        SkeletonPoseComputeGlobal(*rig.skeleton, *output->m_HumanLocalPose, *rig.global);
        return rig.G(bone);
    }
};

xform AvatarTransform()
{
    xform x;
    x.t = float4(3.0f, 0.0f, -1.0f, 0.0f);
    x.q = FastNormalize(float4(0.0f, 0.70710677f, 0.0f, 0.70710677f));
    return x;
}

float AngleBetween(const float4& a, const float4& b)
{
    return 2.0f * std::acos(std::min(1.0f, std::fabs(Dot4(FastNormalize(a), FastNormalize(b))))) * 57.29578f;
}
} // namespace avatarhuman

TEST(AvatarHumanSteps, TheRetargetedPoseIsPlacedOnTheAvatarTransform)
{
    using namespace avatarhuman;
    HumanAvatar a;
    const xform avatarX = AvatarTransform();
    const HumanPose pose = humanrig::SpreadPose(0.2f);
    // The same pose retargeted without an avatar transform, for reference.
    HumanPose work;
    RetargetTo(*a.rig.human, pose, nullptr, xform(), work, *a.rig.local, *a.rig.global);
    a.rig.ComputeGlobal();
    const xform hips = XformMul(avatarX, a.rig.G(kHips));
    const float4 head = XformMulVec(avatarX, a.rig.G(kHead).t);
    const float4 leftFoot = XformMulVec(avatarX, a.rig.G(kLeftFoot).t);

    a.Evaluate(pose, avatarX);
    // The pose now holds the placed root, which the IK step puts into node 0.
    ExpectNear4(XformMul(avatarX, work.m_RootX).t, a.workspace->m_HumanPoseB->m_RootX.t);
    a.Finish(avatarX);
    ExpectNear4(hips.t, a.AvatarGlobal(kHips).t);
    EXPECT_LT(AngleBetween(hips.q, a.AvatarGlobal(kHips).q), 0.05f);
    ExpectNear4(head, a.AvatarGlobal(kHead).t, 1e-3f);
    ExpectNear4(leftFoot, a.AvatarGlobal(kLeftFoot).t, 1e-3f);
    // The nodes above the human keep their own transforms.
    EXPECT_EQ(avatarX.t, a.workspace->m_AvatarPose->m_X.Get()[0].t);
    EXPECT_EQ(a.rest[1].t, a.workspace->m_AvatarPose->m_X.Get()[1].t);
    EXPECT_EQ(a.rest[2].t, a.workspace->m_AvatarPose->m_X.Get()[2].t);
}

TEST(AvatarHumanSteps, AMuscleBendsItsBoneInTheAvatarPose)
{
    using namespace avatarhuman;
    HumanAvatar a;
    const xform avatarX = AvatarTransform();
    HumanPose pose;
    a.Evaluate(pose, avatarX);
    a.Finish(avatarX);
    const xform straightLeft = a.AvatarLocal(kLeftLowerLeg), straightRight = a.AvatarLocal(kRightLowerLeg);
    const float4 straightFoot = a.AvatarGlobal(kLeftFoot).t;

    const int knee = BodyMuscleFromBone(kLeftLowerLeg, 2);
    ASSERT_GE(knee, 0);
    pose.m_DoFArray[knee] = 0.8f;
    a.Evaluate(pose, avatarX);
    a.Finish(avatarX);
    EXPECT_GT(AngleBetween(straightLeft.q, a.AvatarLocal(kLeftLowerLeg).q), 20.0f);
    EXPECT_LT(AngleBetween(straightRight.q, a.AvatarLocal(kRightLowerLeg).q), 0.05f);
    EXPECT_GT(Length4(straightFoot - a.AvatarGlobal(kLeftFoot).t), 0.1f);
}

TEST(AvatarHumanSteps, TheSkeletonStepSharesTheTwistAndKeepsTheHandInPlace)
{
    using namespace avatarhuman;
    HumanAvatar a;
    const xform avatarX = AvatarTransform();
    HumanPose pose;
    const int twist = BodyMuscleFromBone(kLeftUpperArm, 0);
    ASSERT_GE(twist, 0);
    pose.m_DoFArray[twist] = 0.9f;
    a.Evaluate(pose, avatarX);
    const xform hand = a.HumanGlobal(kLeftHand);
    const xform upperArm = a.output->m_HumanLocalPose->m_X.Get()[a.rig.Node(kLeftUpperArm)];
    a.Finish(avatarX);
    // The upper arm gave part of its roll to the lower arm; the hand ends where it was.
    EXPECT_GT(AngleBetween(upperArm.q, a.AvatarLocal(kLeftUpperArm).q), 5.0f);
    ExpectNear4(hand.t, a.AvatarGlobal(kLeftHand).t, 1e-3f);
    EXPECT_LT(AngleBetween(hand.q, a.AvatarGlobal(kLeftHand).q), 0.1f);
}

TEST(AvatarHumanSteps, AGoalMovesTheHandAndHintsComeFromTheLowerArms)
{
    using namespace avatarhuman;
    HumanAvatar a;
    const xform avatarX = AvatarTransform();
    a.Evaluate(humanrig::SpreadPose(0.2f), avatarX);
    const float4 top = a.HumanGlobal(kLeftUpperArm).t, middle = a.HumanGlobal(kLeftLowerArm).t,
                 end = a.HumanGlobal(kLeftHand).t, rightHand = a.HumanGlobal(kRightHand).t,
                 rightElbow = a.HumanGlobal(kRightLowerArm).t;
    const float length = Length4(middle - top) + Length4(end - middle);
    const float4 target = top + FastNormalize(end - top + float4(0.1f, -0.2f, 0.15f, 0.0f)) * (0.85f * length);
    a.Goal(kLeftHandGoal).m_X.t = target;
    a.Goal(kLeftHandGoal).m_WeightT = 1.0f;
    a.Finish(avatarX, true);
    ExpectNear4(target, a.AvatarGlobal(kLeftHand).t, 2e-3f);
    ExpectNear4(rightHand, a.AvatarGlobal(kRightHand).t, 1e-3f);
    // Hints are read before the solve, in the world like the goals.
    ExpectNear4(middle, a.Goal(kLeftHandGoal).m_HintT);
    ExpectNear4(rightElbow, a.Goal(kRightHandGoal).m_HintT);
    EXPECT_EQ(0.0f, a.Goal(kLeftHandGoal).m_WeightT);

    // Without a weight the solver leaves the skeleton alone.
    a.Evaluate(humanrig::SpreadPose(0.2f), avatarX);
    a.Finish(avatarX);
    ExpectNear4(end, a.AvatarGlobal(kLeftHand).t, 1e-3f);
}
