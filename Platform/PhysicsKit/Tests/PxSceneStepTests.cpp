// The scene's step: awake bodies are damped as the kit defines it (v / (1 + dt x damping) per
// step), sleeping ones keep their pose to the bit however long they sleep, a body woken after
// everything slept is solved again with the bodies it touches, and a sleeping or static body
// moved by a call is met by others where it was moved to.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/Tests/KitTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using namespace physx;
using kittest::Events;
using kittest::Stage;

const PxVec3 kUnitHalf(0.5f, 0.5f, 0.5f);

TEST(PhysicsKitStep, AwakeBodiesAreDampedAsTheKitDefines)
{
    struct Case
    {
        const char* name;
        float linear, angular;
    } cases[] = {
        {"none", 0.0f, 0.0f},
        {"linear only", 2.0f, 0.0f},
        {"both", 0.5f, 3.0f},
    };
    const float dt = 1.0f / 60.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Stage stage(0);
        auto* body = static_cast<PxRigidDynamic*>(stage.Box(PxVec3(0.0f, 10.0f, 0.0f), kUnitHalf, true));
        body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        body->setLinearDamping(c.linear);
        body->setAngularDamping(c.angular);
        body->setLinearVelocity(PxVec3(3.0f, 0.0f, 0.0f));
        body->setAngularVelocity(PxVec3(0.0f, 2.0f, 0.0f));
        stage.Step();
        EXPECT_FLOAT_EQ(body->getLinearVelocity().x, 3.0f / (1.0f + dt * c.linear));
        EXPECT_FLOAT_EQ(body->getAngularVelocity().y, 2.0f / (1.0f + dt * c.angular));
    }
}

TEST(PhysicsKitStep, SleepingBodiesKeepTheirPoseToTheBit)
{
    Stage stage(0);
    stage.Box(PxVec3(0.0f, -0.5f, 0.0f), PxVec3(10.0f, 0.5f, 10.0f), false);
    std::vector<PxRigidDynamic*> boxes;
    for (int i = 0; i < 4; ++i)
        boxes.push_back(static_cast<PxRigidDynamic*>(
            stage.Box(PxVec3(-3.0f + 2.0f * float(i), 0.6f + 0.3f * float(i), 0.0f), kUnitHalf, true)));
    for (PxRigidDynamic* box : boxes)
        ASSERT_TRUE(stage.StepUntilAsleep(*box));
    std::vector<PxTransform> poses;
    for (PxRigidDynamic* box : boxes)
        poses.push_back(box->getGlobalPose());
    stage.Step(300);
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        SCOPED_TRACE(i);
        const PxTransform now = boxes[i]->getGlobalPose();
        EXPECT_TRUE(boxes[i]->isSleeping());
        EXPECT_EQ(now.p.x, poses[i].p.x);
        EXPECT_EQ(now.p.y, poses[i].p.y);
        EXPECT_EQ(now.p.z, poses[i].p.z);
        EXPECT_EQ(now.q.x, poses[i].q.x);
        EXPECT_EQ(now.q.y, poses[i].q.y);
        EXPECT_EQ(now.q.z, poses[i].q.z);
        EXPECT_EQ(now.q.w, poses[i].q.w);
    }
}

TEST(PhysicsKitStep, BodyWokenAfterEverythingSleptIsSolvedWithTheBodiesItTouches)
{
    Stage stage(0);
    stage.Box(PxVec3(0.0f, -0.5f, 0.0f), PxVec3(10.0f, 0.5f, 10.0f), false);
    auto* bottom = static_cast<PxRigidDynamic*>(stage.Box(PxVec3(0.0f, 0.5f, 0.0f), kUnitHalf, true));
    auto* top = static_cast<PxRigidDynamic*>(stage.Box(PxVec3(0.0f, 1.5f, 0.0f), kUnitHalf, true));
    ASSERT_TRUE(stage.StepUntilAsleep(*bottom));
    ASSERT_TRUE(stage.StepUntilAsleep(*top));
    stage.Step(100);
    bottom->setLinearVelocity(PxVec3(3.0f, 0.0f, 0.0f));
    stage.Step();
    EXPECT_FALSE(top->isSleeping()) << "woken with the body under it";
    stage.Step(120);
    EXPECT_NEAR(bottom->getGlobalPose().p.y, 0.5f, 0.03f) << "held by the floor";
    EXPECT_GT(bottom->getGlobalPose().p.x, 0.1f) << "and slid along it";
    EXPECT_GT(top->getGlobalPose().p.y, 0.45f);
}

TEST(PhysicsKitStep, MovedSleepingOrStaticBodyIsMetWhereItWasMovedTo)
{
    struct Case
    {
        const char* name;
        bool moveTheStaticOne; // else the sleeping box is moved (without waking it)
        float landsAt;         // the falling box's height at rest
    } cases[] = {
        {"a sleeping body moved onto another floor without waking", false, 1.5f},
        {"a static body moved", true, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Stage stage(Stage::kFoundAndLost);
        PxRigidActor* floor = stage.Box(PxVec3(0.0f, -0.5f, 0.0f), PxVec3(3.0f, 0.5f, 3.0f), false);
        if (!c.moveTheStaticOne)
            stage.Box(PxVec3(20.0f, -0.5f, 0.0f), PxVec3(3.0f, 0.5f, 3.0f), false);
        auto* resting = static_cast<PxRigidDynamic*>(stage.Box(PxVec3(0.0f, 0.55f, 0.0f), kUnitHalf, true));
        ASSERT_TRUE(stage.StepUntilAsleep(*resting));
        const PxTransform restingPose = resting->getGlobalPose();
        PxRigidActor* moved = c.moveTheStaticOne ? floor : static_cast<PxRigidActor*>(resting);
        const PxVec3 to =
            c.moveTheStaticOne ? PxVec3(20.0f, -0.5f, 0.0f) : PxVec3(20.0f, restingPose.p.y, 0.0f);
        moved->setGlobalPose(PxTransform(to, restingPose.q), false);
        stage.Step(2);
        stage.events.Clear();
        auto* falling = static_cast<PxRigidDynamic*>(stage.Box(PxVec3(20.0f, 3.0f, 0.0f), kUnitHalf, true));
        stage.Step(120);
        EXPECT_EQ(Events::Count(stage.events.contacts, Stage::ShapeOf(*falling), Stage::ShapeOf(*moved),
                                PxPairFlag::eNOTIFY_TOUCH_FOUND),
                  1);
        EXPECT_NEAR(falling->getGlobalPose().p.y, c.landsAt, 0.05f);
    }
}
// A scene's step goes to its dispatcher while a body is awake; a step in which nothing could
// move (an empty scene, or every body asleep) runs where simulate is called, its results ready
// at once, and a body woken again hands the next step to the dispatcher.
TEST(PhysicsKitStep, OnlyAStepWithAnAwakeBodyGoesToTheDispatcher)
{
    struct CountingDispatcher : PxCpuDispatcher
    {
        int submitted = 0;
        void submitTask(PxBaseTask& task) override
        {
            ++submitted;
            task.run();
            task.release();
        }
        PxU32 getWorkerCount() const override { return 1; }
    } dispatcher;
    Stage stage(0, &dispatcher);
    stage.Step(3);
    EXPECT_EQ(dispatcher.submitted, 0) << "an empty scene";
    stage.Box(PxVec3(0.0f, -0.5f, 0.0f), PxVec3(10.0f, 0.5f, 10.0f), false);
    auto* box = static_cast<PxRigidDynamic*>(stage.Box(PxVec3(0.0f, 2.0f, 0.0f), kUnitHalf, true));
    stage.Step();
    EXPECT_EQ(dispatcher.submitted, 1) << "a falling box";
    ASSERT_TRUE(stage.StepUntilAsleep(*box));
    const int whileFalling = dispatcher.submitted;
    const PxTransform rest = box->getGlobalPose();
    stage.scene->simulate(1.0f / 60.0f);
    EXPECT_TRUE(stage.scene->checkResults(false)) << "a step with every body asleep is done at once";
    stage.scene->fetchResults(true);
    stage.Step(10);
    EXPECT_EQ(dispatcher.submitted, whileFalling) << "every body asleep";
    EXPECT_EQ(box->getGlobalPose().p.y, rest.p.y);
    box->setLinearVelocity(PxVec3(0.0f, 5.0f, 0.0f));
    stage.Step();
    EXPECT_EQ(dispatcher.submitted, whileFalling + 1) << "the box woken";
    EXPECT_GT(box->getGlobalPose().p.y, rest.p.y);
}
} // namespace

// A scene made after another was released reuses the released scene's collision set-up (its
// contact and algorithm pools): the same pile must come to rest in the same poses, to the bit,
// as in the first scene, and a scene made while another lives gets a set-up of its own.
TEST(PhysicsKitStep, SceneMadeAfterAReleasedOneStepsAsTheFirstDid)
{
    const auto dropPile = [](Stage& stage)
    {
        stage.Box(PxVec3(0.0f, -0.5f, 0.0f), PxVec3(10.0f, 0.5f, 10.0f), false);
        std::vector<PxRigidActor*> boxes;
        for (int i = 0; i < 12; ++i)
            boxes.push_back(stage.Box(PxVec3(0.3f * (i % 3), 0.6f + 1.1f * i, 0.2f * (i % 2)), kUnitHalf, true));
        for (int step = 0; step < 240; ++step)
            stage.Step();
        std::vector<PxTransform> poses;
        for (PxRigidActor* box : boxes)
            poses.push_back(box->getGlobalPose());
        return poses;
    };
    const auto samePoses = [](const std::vector<PxTransform>& a, const std::vector<PxTransform>& b)
    {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(0, std::memcmp(&a[i], &b[i], sizeof(PxTransform)));
        }
    };
    std::vector<PxTransform> first;
    {
        Stage stage(0);
        first = dropPile(stage);
    }
    {
        SCOPED_TRACE("after the first was released");
        Stage stage(0);
        samePoses(first, dropPile(stage));
    }
    {
        SCOPED_TRACE("two scenes at once");
        Stage one(0);
        Stage two(0);
        samePoses(first, dropPile(one));
        samePoses(first, dropPile(two));
    }
}
