// Avatar evaluation records and steps: what each record holds when made (and that everything
// goes back to the allocator), the avatar memory's blob form, sampled values into value arrays,
// poses and value arrays, the body pivot step and the foot step.

#include "Runtime/Animation/AnimatorBindingConstants.h"
#include "Runtime/Animation/AvatarEvaluation.h"
#include "Runtime/Animation/Tests/EvaluationTestSupport.h"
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
    // The human's local pose puts its root at (5, 0, 0) and its second node 2 above it.
    e.output->m_HumanLocalPose->m_X.Get()[0] = At(5, 0, 0);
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
