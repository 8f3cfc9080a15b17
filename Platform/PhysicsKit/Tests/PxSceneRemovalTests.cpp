// Taking bodies out of a scene: what is left keeps its order and its contacts, and tearing a
// scene down one body at a time takes time in proportion to its bodies (each removal costs
// the removed body's own pairs, not a walk over the scene's).

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/Tests/KitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <time.h>

namespace
{
using namespace physx;
using kittest::Events;
using kittest::Stage;

// n unit boxes standing on one floor, every one touching it, after two steps.
struct Crowd
{
    explicit Crowd(int n) : stage(Stage::kFoundAndLost)
    {
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
        const float half = 0.75f * static_cast<float>(side) + 1.0f;
        floor = stage.Box(PxVec3(0.0f, -0.5f, 0.0f), PxVec3(half, 0.5f, half), false);
        for (int i = 0; i < n; ++i)
            boxes.push_back(stage.Box(PxVec3(1.5f * static_cast<float>(i % side) - half + 1.0f, 0.5f,
                                             1.5f * static_cast<float>(i / side) - half + 1.0f),
                                      PxVec3(0.5f, 0.5f, 0.5f), true));
        stage.Step(2);
    }
    Stage stage;
    PxRigidActor* floor = nullptr;
    std::vector<PxRigidActor*> boxes;
};

std::vector<PxRigidActor*> ActorsOf(PxScene& scene)
{
    const PxU32 types = PxActorTypeSelectionFlag::eRIGID_STATIC | PxActorTypeSelectionFlag::eRIGID_DYNAMIC;
    std::vector<PxRigidActor*> actors(scene.getNbActors(types));
    scene.getActors(types, actors.data(), static_cast<PxU32>(actors.size()));
    return actors;
}

TEST(PhysicsKitRemoval, WhatIsLeftKeepsItsOrderAndItsContacts)
{
    Crowd crowd(40);
    ASSERT_EQ(Events::Count(crowd.stage.events.contacts, Stage::ShapeOf(*crowd.boxes[39]),
                            Stage::ShapeOf(*crowd.floor), PxPairFlag::eNOTIFY_TOUCH_FOUND),
              1);
    // Every other box goes, some by leaving the scene and some by their release.
    std::vector<PxRigidActor*> kept = {crowd.floor};
    for (size_t i = 0; i < crowd.boxes.size(); ++i)
    {
        if (i % 2 == 1)
        {
            kept.push_back(crowd.boxes[i]);
            continue;
        }
        if (i % 4 == 0)
            crowd.boxes[i]->release();
        else
            crowd.stage.scene->removeActor(*crowd.boxes[i]);
    }
    EXPECT_EQ(ActorsOf(*crowd.stage.scene), kept) << "in the order they were added";
    crowd.stage.events.Clear();
    crowd.stage.Step(30);
    EXPECT_TRUE(crowd.stage.events.contacts.empty()) << "the boxes left stand on the floor as they did";
    for (size_t i = 1; i < kept.size(); ++i)
        EXPECT_NEAR(kept[i]->getGlobalPose().p.y, 0.5f, 0.03f);
    // The ones taken out without release come back and touch the floor again.
    for (size_t i = 2; i < crowd.boxes.size(); i += 4)
    {
        crowd.stage.scene->addActor(*crowd.boxes[i]);
        static_cast<PxRigidDynamic*>(crowd.boxes[i])->wakeUp();
    }
    crowd.stage.Step(5);
    for (size_t i = 2; i < crowd.boxes.size(); i += 4)
        EXPECT_EQ(Events::Count(crowd.stage.events.contacts, Stage::ShapeOf(*crowd.boxes[i]),
                                Stage::ShapeOf(*crowd.floor), PxPairFlag::eNOTIFY_TOUCH_FOUND),
                  1)
            << i;
    EXPECT_EQ(ActorsOf(*crowd.stage.scene).size(), kept.size() + crowd.boxes.size() / 4);
}

// Processor time of the calling thread: the teardown runs on it, and unlike the wall clock
// this leaves out the time the thread waits while other processes run (the tests run many
// at once), which would swamp the ratio the test compares.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Seconds of the thread's processor time to release every box of a crowd of n, one at a time
// (the best of three crowds).
double TeardownSeconds(int n)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run)
    {
        Crowd crowd(n);
        const double start = ThreadSeconds();
        for (PxRigidActor* box : crowd.boxes)
            box->release();
        best = std::min(best, ThreadSeconds() - start);
        EXPECT_EQ(ActorsOf(*crowd.stage.scene).size(), 1u);
    }
    return best;
}

TEST(PhysicsKitRemoval, TearingDownIsLinearInTheScene)
{
    const double small = TeardownSeconds(1000);
    const double large = TeardownSeconds(16000);
    // Sixteen times the bodies: sixteen times the time when each removal costs its own pairs
    // (up to twice that as the larger scene falls out of the caches, more when other programs
    // share them), 256 times or more when each walks the scene's.
    EXPECT_LT(large, 96.0 * small) << small << " s for 1000 bodies, " << large << " s for 16000";
}
} // namespace
