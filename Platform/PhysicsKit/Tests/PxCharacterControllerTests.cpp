// The controller manager's book-keeping: a controller is found from its actor, released from
// anywhere in the list without a search, and the look-up costs the same whatever the count;
// and a crowd of controllers in one spot still stands on the floor.

#include "Platform/PhysicsKit/PxCharacterController.h"
#include "Platform/PhysicsKit/Tests/KitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <vector>

namespace
{
using namespace physx;

// A manager on its own scene, with `count` controllers 2 units apart on a line.
struct ControllerStage
{
    explicit ControllerStage(int count) : stage(0)
    {
        manager = PxCreateControllerManager(*stage.scene);
        for (int i = 0; i < count; ++i)
            Add(i);
    }
    ~ControllerStage() { manager->release(); }
    ControllerStage(const ControllerStage&) = delete;
    ControllerStage& operator=(const ControllerStage&) = delete;

    PxController* Add(int place) { return AddAt(PxExtendedVec3(2.0 * place, 1.0, 0.0)); }
    PxController* AddAt(const PxExtendedVec3& position)
    {
        PxCapsuleControllerDesc description;
        description.position = position;
        description.radius = 0.5f;
        description.height = 1.0f;
        description.material = stage.material;
        PxController* controller = manager->createController(description);
        controllers.push_back(controller);
        return controller;
    }

    kittest::Stage stage;
    PxControllerManager* manager = nullptr;
    std::vector<PxController*> controllers;
};

// This thread's processor time in nanoseconds, to which the tests and builds beside it on a
// busy machine do not add.
double ControllerThreadNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// The fastest of a few runs of finding every controller of the stage from its actor, per
// look-up, in nanoseconds of the thread's processor time.
double LookupNanoseconds(const ControllerStage& stage)
{
    double best = 1e300;
    for (int run = 0; run < 5; ++run)
    {
        const double start = ControllerThreadNanoseconds();
        std::size_t found = 0;
        for (PxController* controller : stage.controllers)
            found += stage.manager->controllerOfActor(controller->getActor()) == controller ? 1 : 0;
        const double ns = ControllerThreadNanoseconds() - start;
        EXPECT_EQ(found, stage.controllers.size());
        best = std::min(best, ns / static_cast<double>(stage.controllers.size()));
    }
    return best;
}
} // namespace

TEST(PxControllerManagerTest, EachActorFindsItsControllerAfterReleasesFromAnywhereInTheList)
{
    ControllerStage stage(6);
    ASSERT_EQ(stage.manager->getNbControllers(), 6u);
    PxRigidActor* box = stage.stage.Box(PxVec3(0.0f, -1.0f, 0.0f), PxVec3(10.0f, 0.5f, 10.0f), false);
    EXPECT_EQ(stage.manager->controllerOfActor(box), nullptr);
    EXPECT_EQ(stage.manager->controllerOfActor(nullptr), nullptr);

    // The first, one in the middle and the last: the rest stay listed once each and found.
    for (int released : {0, 2, 5})
        stage.controllers[released]->release();
    std::vector<PxController*> kept = {stage.controllers[1], stage.controllers[3], stage.controllers[4]};
    ASSERT_EQ(stage.manager->getNbControllers(), kept.size());
    std::set<PxController*> listed;
    for (PxU32 i = 0; i < stage.manager->getNbControllers(); ++i)
        listed.insert(stage.manager->getController(i));
    EXPECT_EQ(listed, std::set<PxController*>(kept.begin(), kept.end()));
    for (PxController* controller : kept)
        EXPECT_EQ(stage.manager->controllerOfActor(controller->getActor()), controller);

    // A controller made after the releases is found too, and the list can be emptied from its
    // front as the physics clean-up does.
    stage.controllers = kept;
    PxController* added = stage.Add(10);
    EXPECT_EQ(stage.manager->controllerOfActor(added->getActor()), added);
    while (stage.manager->getNbControllers() > 0)
        stage.manager->getController(0)->release();
    stage.controllers.clear();
    EXPECT_EQ(stage.manager->controllerOfActor(box), nullptr);
}

TEST(PxControllerManagerTest, FindingAControllerCostsTheSameWithSixteenTimesAsMany)
{
    // A look-up that scans the list costs 16 times as much with 16 times the controllers; a
    // direct one about the same (a larger table misses the cache more often, hence the margin).
    double few = 0.0, many = 0.0;
    {
        ControllerStage stage(250);
        few = LookupNanoseconds(stage);
    }
    {
        ControllerStage stage(4000);
        many = LookupNanoseconds(stage);
    }
    EXPECT_LT(many, 5.0 * few) << "per look-up: " << few << " ns with 250 controllers, " << many
                               << " ns with 4,000";
}

TEST(PxControllerTest, ACrowdInOneSpotStillLandsOnTheFloor)
{
    // Each controller starts inside all the others: those never block its sweeps, however many
    // there are, and the floor below still does.
    for (int count : {2, 9, 40})
    {
        SCOPED_TRACE(count);
        ControllerStage stage(0);
        stage.stage.Box(PxVec3(0.0f, -0.5f, 0.0f), PxVec3(10.0f, 0.5f, 10.0f), false);
        // The capsules' bottoms 0.5 above the floor.
        for (int i = 0; i < count; ++i)
            stage.AddAt(PxExtendedVec3(0.0, 1.5, 0.0));
        const PxControllerFilters filters;
        for (int round = 0; round < 3; ++round)
            for (PxController* controller : stage.controllers)
            {
                const PxU32 flags = controller->move(PxVec3(0.1f, -1.0f, 0.0f), 0.0f, 1.0f / 60.0f, filters);
                EXPECT_TRUE(flags & PxControllerCollisionFlag::eCOLLISION_DOWN);
            }
        // On the floor, the contact offset (0.1) above it.
        for (PxController* controller : stage.controllers)
            EXPECT_NEAR(1.1, controller->getPosition().y, 1e-3);
    }
}

TEST(PxControllerTest, AMoveMeetsWhatItWouldMeetAmongEveryActorOfTheScene)
{
    // A move takes its candidates once, from a box around all its passes: walking into walls,
    // up steps, off edges, into a ceiling and into other controllers, long moves and short, it
    // ends where the same moves end with every actor of the scene as a candidate.
    struct Step
    {
        const char* name;
        PxVec3 displacement;
    } steps[] = {
        {"a long walk into the wall", PxVec3(6.0f, -0.5f, 0.0f)},
        {"sliding along it", PxVec3(1.0f, -0.1f, 3.0f)},
        {"back onto the step", PxVec3(-2.5f, -0.1f, 0.2f)},
        {"off its far edge", PxVec3(-3.0f, -2.0f, -1.0f)},
        {"a jump into the ceiling", PxVec3(0.0f, 4.0f, 0.0f)},
        {"falling back", PxVec3(0.0f, -6.0f, 0.0f)},
        {"into the other controllers", PxVec3(0.0f, -0.1f, 7.0f)},
        {"a short shuffle", PxVec3(0.02f, -0.01f, 0.0f)},
    };
    std::vector<PxExtendedVec3> ends[2];
    std::vector<PxU32> flags[2];
    for (int walk = 0; walk < 2; ++walk)
    {
        PxSetQueriesWalkEveryActor(walk == 1);
        ControllerStage stage(0);
        stage.stage.Box(PxVec3(0.0f, -0.5f, 0.0f), PxVec3(20.0f, 0.5f, 20.0f), false);
        stage.stage.Box(PxVec3(5.0f, 2.0f, 0.0f), PxVec3(0.5f, 2.0f, 5.0f), false);   // a wall
        stage.stage.Box(PxVec3(1.5f, 0.15f, 0.0f), PxVec3(1.0f, 0.15f, 1.0f), false); // a step
        stage.stage.Box(PxVec3(-2.0f, 4.5f, -1.0f), PxVec3(3.0f, 0.5f, 3.0f), false); // a ceiling
        PxController* walker = stage.AddAt(PxExtendedVec3(0.0, 1.2, 0.0));
        for (int i = 0; i < 3; ++i)
            stage.AddAt(PxExtendedVec3(-2.5 + 0.6 * i, 1.2, 5.0 + 0.3 * i));
        const PxControllerFilters filters;
        for (const Step& step : steps)
        {
            flags[walk].push_back(walker->move(step.displacement, 0.001f, 1.0f / 60.0f, filters));
            ends[walk].push_back(walker->getPosition());
        }
    }
    PxSetQueriesWalkEveryActor(false);
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        SCOPED_TRACE(steps[i].name);
        EXPECT_EQ(flags[1][i], flags[0][i]);
        EXPECT_EQ(ends[1][i].x, ends[0][i].x);
        EXPECT_EQ(ends[1][i].y, ends[0][i].y);
        EXPECT_EQ(ends[1][i].z, ends[0][i].z);
    }
    // The walk met the wall, the ceiling and the ground.
    EXPECT_TRUE(flags[0][0] & PxControllerCollisionFlag::eCOLLISION_SIDES);
    EXPECT_TRUE(flags[0][4] & PxControllerCollisionFlag::eCOLLISION_UP);
    EXPECT_TRUE(flags[0][5] & PxControllerCollisionFlag::eCOLLISION_DOWN);
}
TEST(PxControllerTest, AWalkerLeavingACrowdStillStopsAtTheControllersItDoesNotStartIn)
{
    // The crowd a walker starts inside never blocks it; a controller it does not start in does,
    // wherever it stands: just beyond the crowd, at the far side of the walk, or among the crowd
    // but out of the walker's reach.
    struct Case
    {
        const char* name;
        PxExtendedVec3 other; // where the controller the walker must stop at stands
        PxVec3 walk;
        double stop; // the walker's x at the end (the cores 1.0 + the contact offset apart)
    } cases[] = {
        {"just beyond the crowd", PxExtendedVec3(1.3, 1.1, 0.0), PxVec3(1.0f, -0.1f, 0.0f), 0.2},
        {"across a long walk", PxExtendedVec3(4.0, 1.1, 0.0), PxVec3(5.0f, -0.1f, 0.0f), 2.9},
        {"a short walk, near the crowd", PxExtendedVec3(1.12, 1.1, 0.0), PxVec3(0.1f, -0.1f, 0.0f), 0.02},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ControllerStage stage(0);
        stage.stage.Box(PxVec3(0.0f, -0.5f, 0.0f), PxVec3(20.0f, 0.5f, 20.0f), false);
        PxController* walker = stage.AddAt(PxExtendedVec3(0.0, 1.1, 0.0));
        for (int i = 0; i < 30; ++i)
            stage.AddAt(PxExtendedVec3(0.01 * (i % 5), 1.1, 0.01 * (i / 5)));
        stage.AddAt(c.other);
        const PxU32 flags = walker->move(c.walk, 0.0f, 1.0f / 60.0f, PxControllerFilters());
        EXPECT_TRUE(flags & PxControllerCollisionFlag::eCOLLISION_SIDES);
        EXPECT_NEAR(c.stop, walker->getPosition().x, 1e-3);
        EXPECT_NEAR(1.1, walker->getPosition().y, 1e-3);
    }
}
