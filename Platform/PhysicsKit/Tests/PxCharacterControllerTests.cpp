// The controller manager's book-keeping: a controller is found from its actor, released from
// anywhere in the list without a search, and the look-up costs the same whatever the count;
// and a crowd of controllers in one spot still stands on the floor.

#include "Platform/PhysicsKit/PxCharacterController.h"
#include "Platform/PhysicsKit/Tests/KitTestSupport.h"
#include "Runtime/Foundation/Tests/ThreadProcessorTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
    PxController* AddAt(const PxExtendedVec3& position) { return AddAt(position, 0.5f, 1.0f, 0.5f, 0.1f); }
    PxController* AddAt(const PxExtendedVec3& position, float radius, float height, float step, float contact)
    {
        PxCapsuleControllerDesc description;
        description.position = position;
        description.radius = radius;
        description.height = height;
        description.stepOffset = step;
        description.contactOffset = contact;
        description.material = stage.material;
        PxController* controller = manager->createController(description);
        controllers.push_back(controller);
        return controller;
    }

    kittest::Stage stage;
    PxControllerManager* manager = nullptr;
    std::vector<PxController*> controllers;
};

// A floor and `count` controllers of the player's default size (radius 0.3, 2 tall, a step of
// 0.3, a skin of 0.08) all made in one spot just above it.
void MakeCrowdInOneSpot(ControllerStage& stage, int count)
{
    stage.stage.Box(PxVec3(0.0f, -0.5f, 0.0f), PxVec3(100.0f, 0.5f, 100.0f), false);
    for (int i = 0; i < count; ++i)
        stage.AddAt(PxExtendedVec3(0.0, 1.1, 0.0), 0.3f, 1.4f, 0.3f, 0.08f);
}

// A floor and `count` controllers of the player's default size on a ring about the origin,
// each walking straight out from it: a crowd made in one spot and walking apart, when its ring
// is as wide as a controller, so that each member starts inside its neighbours and lies just
// beyond the reach of those across the ring.
void MakeCrowdOnARing(ControllerStage& stage, int count, double radius)
{
    stage.stage.Box(PxVec3(0.0f, -0.5f, 0.0f), PxVec3(100.0f, 0.5f, 100.0f), false);
    for (int i = 0; i < count; ++i)
    {
        const double a = 6.283185307179586 * i / count;
        stage.AddAt(PxExtendedVec3(radius * std::cos(a), 1.1, radius * std::sin(a)), 0.3f, 1.4f, 0.3f, 0.08f);
    }
}

PxVec3 WalkOut(const PxController& controller)
{
    const PxExtendedVec3& p = controller.getPosition();
    const double length = std::sqrt(p.x * p.x + p.z * p.z);
    return PxVec3(float(p.x / length / 30.0), -0.2f, float(p.z / length / 30.0));
}

// Controller i's walk of one frame: 2 units a second in a direction of its own (the golden
// angle apart from the one before), and down.
PxVec3 WalkApart(int i)
{
    const float a = float(i) * 0.618034f * 6.2831853f;
    return PxVec3(std::cos(a) / 30.0f, -0.2f, std::sin(a) / 30.0f);
}

// What a move costs among a crowd: the most broad-phase tree nodes and the least thread CPU
// time a move took, over three rounds of every controller moving by `moveOf(round, i)` after
// all were put down onto the floor.
struct MoveFigures
{
    double nodes = 0.0;
    double nanoseconds = 1e300;
};

template <class MoveOf> MoveFigures MeasureCrowdMoves(ControllerStage& stage, MoveOf moveOf)
{
    const PxControllerFilters filters;
    for (PxController* controller : stage.controllers)
        controller->move(PxVec3(0.0f, -0.2f, 0.0f), 0.001f, 1.0f / 60.0f, filters);
    stage.stage.Step();
    const int count = int(stage.controllers.size());
    MoveFigures figures;
    for (int round = 0; round < 3; ++round)
    {
        const uint64_t nodes = PxQueryTreeNodesTested();
        const double start = threadtime::Nanoseconds();
        for (int i = 0; i < count; ++i)
            stage.controllers[i]->move(moveOf(round, i), 0.001f, 1.0f / 60.0f, filters);
        figures.nanoseconds = std::min(figures.nanoseconds, (threadtime::Nanoseconds() - start) / count);
        figures.nodes = std::max(figures.nodes, double(PxQueryTreeNodesTested() - nodes) / count);
        stage.stage.Step();
    }
    return figures;
}

// The fastest of a few runs of finding every controller of the stage from its actor, per
// look-up, in nanoseconds of the thread's processor time.
double LookupNanoseconds(const ControllerStage& stage)
{
    double best = 1e300;
    for (int run = 0; run < 5; ++run)
    {
        const double start = threadtime::Nanoseconds();
        std::size_t found = 0;
        for (PxController* controller : stage.controllers)
            found += stage.manager->controllerOfActor(controller->getActor()) == controller ? 1 : 0;
        const double ns = threadtime::Nanoseconds() - start;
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

TEST(PxControllerTest, AJumpOrAFallStopsAtAControllerAboveOrBelowTheCrowd)
{
    // A controller the walker does not start in blocks it along the height too: the crowd left
    // out of a move is judged from every height its sweeps start at, the step and the rise
    // included.
    struct Case
    {
        const char* name;
        PxExtendedVec3 walker;
        PxExtendedVec3 other;
        PxVec3 move;
        double stop; // the walker's height at the end (the cores 1.0 + the contact offset apart)
        PxU32 flag;
    } cases[] = {
        {"a jump into one standing above", PxExtendedVec3(0.0, 1.1, 0.0), PxExtendedVec3(0.0, 3.3, 0.0),
         PxVec3(0.0f, 1.0f, 0.0f), 1.2, PxControllerCollisionFlag::eCOLLISION_UP},
        {"a fall onto one standing below", PxExtendedVec3(0.0, 3.3, 0.0), PxExtendedVec3(0.0, 1.1, 0.0),
         PxVec3(0.0f, -2.0f, 0.0f), 3.2, PxControllerCollisionFlag::eCOLLISION_DOWN},
        {"a jump beside the crowd into one above and aside", PxExtendedVec3(0.0, 1.1, 0.0),
         PxExtendedVec3(0.3, 3.3, 0.0), PxVec3(0.0f, 1.0f, 0.0f), 1.2 + 0.0458,
         PxControllerCollisionFlag::eCOLLISION_UP},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ControllerStage stage(0);
        stage.stage.Box(PxVec3(0.0f, -0.5f, 0.0f), PxVec3(20.0f, 0.5f, 20.0f), false);
        PxController* walker = stage.AddAt(c.walker);
        // The crowd the walker starts in, at its own height.
        for (int i = 0; i < 30; ++i)
            stage.AddAt(PxExtendedVec3(c.walker.x + 0.01 * (i % 5), c.walker.y, 0.01 * (i / 5)));
        stage.AddAt(c.other);
        const PxU32 flags = walker->move(c.move, 0.0f, 1.0f / 60.0f, PxControllerFilters());
        EXPECT_TRUE(flags & c.flag);
        EXPECT_NEAR(c.stop, walker->getPosition().y, 1e-3);
    }
}

TEST(PxControllerTest, ACrowdMovesAsItWouldAmongEveryActorOfTheScene)
{
    // Moves in a crowd take the parts of the broad phase's controllers that every sweep starts
    // inside out whole: a crowd standing, walking apart, walking together and jumping, among a
    // wall and a box, ends where the same moves end with every actor of the scene a candidate.
    struct Case
    {
        const char* name;
        PxVec3 (*move)(int controller, int round);
    } cases[] = {
        {"standing", [](int, int) { return PxVec3(0.0f, -0.2f, 0.0f); }},
        {"walking apart", [](int i, int) { return WalkApart(i); }},
        {"walking together",
         [](int i, int round)
         {
             const PxVec3 apart = WalkApart(i);
             return round < 20 ? apart : PxVec3(-apart.x, apart.y, -apart.z);
         }},
        {"jumping in turns",
         [](int i, int round)
         {
             const PxVec3 apart = WalkApart(i);
             return (i + round) % 7 == 0 ? PxVec3(apart.x, 0.3f, apart.z) : apart;
         }},
    };
    const int kCount = 120, kRounds = 40;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<PxExtendedVec3> ends[2];
        for (int walk = 0; walk < 2; ++walk)
        {
            PxSetQueriesWalkEveryActor(walk == 1);
            ControllerStage stage(0);
            MakeCrowdInOneSpot(stage, kCount);
            stage.stage.Box(PxVec3(0.9f, 1.0f, 0.0f), PxVec3(0.1f, 1.0f, 1.0f), false); // a wall
            stage.stage.Box(PxVec3(-0.5f, 0.1f, -0.6f), PxVec3(0.3f, 0.1f, 0.3f), false);
            const PxControllerFilters filters;
            for (int round = 0; round < kRounds; ++round)
                for (int i = 0; i < kCount; ++i)
                    stage.controllers[i]->move(c.move(i, round), 0.001f, 1.0f / 60.0f, filters);
            for (PxController* controller : stage.controllers)
                ends[walk].push_back(controller->getPosition());
        }
        PxSetQueriesWalkEveryActor(false);
        int apart = 0;
        for (int i = 0; i < kCount; ++i)
        {
            EXPECT_EQ(ends[1][i].x, ends[0][i].x) << "controller " << i;
            EXPECT_EQ(ends[1][i].y, ends[0][i].y) << "controller " << i;
            EXPECT_EQ(ends[1][i].z, ends[0][i].z) << "controller " << i;
            apart += std::fabs(ends[0][i].x) + std::fabs(ends[0][i].z) > 0.5 ? 1 : 0;
        }
        // The walks took the crowd out of its spot.
        if (c.move(0, 0).x != 0.0f)
            EXPECT_GT(apart, kCount / 2);
    }
}

TEST(PxControllerTest, AMoveInACrowdInOneSpotCostsTheSameWhateverTheCrowdsSize)
{
    // Every controller of a crowd in one spot starts inside every other: a move leaves the
    // whole crowd out at once instead of meeting each member. Before, the broad phase's walk
    // met every member (16 times the nodes and the time with 16 times the crowd).
    const auto measure = [](int count)
    {
        ControllerStage stage(0);
        MakeCrowdInOneSpot(stage, count);
        // Down onto the floor, then the first steps apart (each with the step offset).
        const MoveFigures figures = MeasureCrowdMoves(
            stage, [](int round, int i) { return round == 0 ? PxVec3(0.0f, -0.2f, 0.0f) : WalkApart(i); });
        for (PxController* controller : stage.controllers)
            EXPECT_NEAR(1.08, controller->getPosition().y, 1e-3);
        return figures;
    };
    const MoveFigures few = measure(250), many = measure(4000);
    EXPECT_LT(many.nodes, 2.0 * few.nodes + 4.0)
        << "tree nodes per move: " << few.nodes << " among 250, " << many.nodes << " among 4,000";
    EXPECT_LT(many.nanoseconds, 4.0 * few.nanoseconds)
        << "per move: " << few.nanoseconds << " ns among 250, " << many.nanoseconds << " ns among 4,000";
}

TEST(PxControllerTest, AMoveInACrowdWalkingApartCostsTheSameWhateverTheCrowdsSize)
{
    // Walking apart from one spot, a crowd is for a while a ring as wide as a controller: each
    // move starts inside its neighbours, which it leaves out, but the members across the ring
    // lie just beyond its reach, neither left out nor far, and before, each move listed and
    // swept a share of the whole crowd (8 times the nodes and the time with 8 times the
    // crowd). A move that starts inside others now sweeps against the nearest few only.
    const auto measure = [](int count)
    {
        ControllerStage stage(0);
        // The cores 0.62 apart across the ring: 0.6 is the sum of the radii.
        MakeCrowdOnARing(stage, count, 0.31);
        const MoveFigures figures =
            MeasureCrowdMoves(stage, [&stage](int, int i) { return WalkOut(*stage.controllers[i]); });
        // Still on the floor, and no one walked back into the middle.
        for (PxController* controller : stage.controllers)
        {
            const PxExtendedVec3& p = controller->getPosition();
            EXPECT_NEAR(1.08, p.y, 1e-3);
            EXPECT_GT(std::sqrt(p.x * p.x + p.z * p.z), 0.3);
        }
        return figures;
    };
    const MoveFigures few = measure(1000), many = measure(8000);
    EXPECT_LT(many.nodes, 2.0 * few.nodes + 4.0)
        << "tree nodes per move: " << few.nodes << " among 1,000, " << many.nodes << " among 8,000";
    EXPECT_LT(many.nanoseconds, 3.0 * few.nanoseconds)
        << "per move: " << few.nanoseconds << " ns among 1,000, " << many.nanoseconds << " ns among 8,000";
}

TEST(PxControllerTest, AWalkerStopsAtTheControllerInItsWayAmongManyMoreAround)
{
    // A walker that starts inside a crowd sweeps against the nearest of the other controllers
    // only: the one in its way is nearer than the crowd behind it, however many that crowd
    // holds and whenever each was made. A walker that starts inside no controller meets every
    // one its move may meet, however many stand nearer beside its way.
    struct Case
    {
        const char* name;
        bool crowdAround;  // the walker starts inside a crowd of 100
        bool blockerFirst; // the controller in the way is made before the others
        double blocker;    // how far ahead the controller in the way stands
        float walk;
        double stop; // the walker's x at the end (the cores 0.6 + the contact offset apart)
    } cases[] = {
        {"in a crowd, the one ahead made after the crowd behind", true, false, 0.78, 0.2f, 0.10},
        {"in a crowd, the one ahead made before the crowd behind", true, true, 0.78, 0.2f, 0.10},
        {"clear of all, a long walk past many beside the way", false, false, 8.0, 9.0f, 7.32},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ControllerStage stage(0);
        stage.stage.Box(PxVec3(0.0f, -0.5f, 0.0f), PxVec3(50.0f, 0.5f, 50.0f), false);
        PxController* walker = stage.AddAt(PxExtendedVec3(0.0, 1.1, 0.0), 0.3f, 1.4f, 0.3f, 0.08f);
        const auto addBlocker = [&]
        { stage.AddAt(PxExtendedVec3(c.blocker, 1.1, 0.0), 0.3f, 1.4f, 0.3f, 0.08f); };
        if (c.blockerFirst)
            addBlocker();
        if (c.crowdAround)
            for (int i = 0; i < 100; ++i)
            {
                // The crowd the walker starts in, and one as large behind it, in one spot 0.85
                // away: beyond the walker's start, within its reach.
                stage.AddAt(PxExtendedVec3(0.01 * (i % 10), 1.1, 0.01 * (i / 10)), 0.3f, 1.4f, 0.3f, 0.08f);
                stage.AddAt(PxExtendedVec3(-0.85, 1.1, 0.0), 0.3f, 1.4f, 0.3f, 0.08f);
            }
        else
            // Rows beside the way, 0.7 apart along it and 1 apart across: none overlaps another.
            for (int row : {-3, -2, -1, 1, 2, 3})
                for (int i = 0; i < 18; ++i)
                    stage.AddAt(PxExtendedVec3(-4.0 + 0.7 * i, 1.1, double(row)), 0.3f, 1.4f, 0.3f, 0.08f);
        if (!c.blockerFirst)
            addBlocker();
        const PxU32 flags =
            walker->move(PxVec3(c.walk, -0.1f, 0.0f), 0.0f, 1.0f / 60.0f, PxControllerFilters());
        EXPECT_TRUE(flags & PxControllerCollisionFlag::eCOLLISION_SIDES);
        EXPECT_NEAR(c.stop, walker->getPosition().x, 1e-3);
        EXPECT_NEAR(0.0, walker->getPosition().z, 1e-3);
    }
}

TEST(PxControllerTest, ControllersBodiesStillMeetBodiesTriggersAndQueries)
{
    // The controllers' bodies sit in a part of the broad phase of their own: bodies and
    // triggers still pair with them, both when the controller moves and when the other does,
    // and queries still find them.
    ControllerStage stage(0);
    stage.stage.Box(PxVec3(0.0f, -0.5f, 0.0f), PxVec3(20.0f, 0.5f, 20.0f), false);
    PxController* under = stage.AddAt(PxExtendedVec3(0.0, 1.1, 0.0));
    PxController* walker = stage.AddAt(PxExtendedVec3(-4.0, 1.1, 0.0));
    // A box dropped onto a standing controller rests on its cap (the capsule's top at 2.1).
    PxRigidActor* box = stage.stage.Box(PxVec3(0.0f, 3.0f, 0.0f), PxVec3(0.2f, 0.2f, 0.2f), true);
    // A trigger the walker walks into.
    PxRigidActor* gate = stage.stage.Box(PxVec3(-2.0f, 1.0f, 0.0f), PxVec3(0.3f, 1.0f, 1.0f), false,
                                         PxTransform(), PxShapeFlag::eTRIGGER_SHAPE);
    const PxControllerFilters filters;
    for (int frame = 0; frame < 90; ++frame)
    {
        walker->move(PxVec3(1.0f / 30.0f, -0.1f, 0.0f), 0.001f, 1.0f / 60.0f, filters);
        stage.stage.Step();
    }
    EXPECT_NEAR(2.3, box->getGlobalPose().p.y, 0.05);
    EXPECT_GT(kittest::Events::Count(stage.stage.events.triggers, kittest::Stage::ShapeOf(*gate),
                                     kittest::Stage::ShapeOf(*walker->getActor()),
                                     PxPairFlag::eNOTIFY_TOUCH_FOUND),
              0);
    // Through the trigger and up to the standing controller (the cores 1.0 and the contact
    // offset apart).
    EXPECT_NEAR(-1.1, walker->getPosition().x, 1e-3);

    // A ray down and a box overlap find the standing controller.
    PxRaycastBuffer ray;
    ASSERT_TRUE(stage.stage.scene->raycast(PxVec3(0.0f, 1.1f, -3.0f), PxVec3(0.0f, 0.0f, 1.0f), 10.0f, ray));
    EXPECT_EQ(ray.block.actor, under->getActor());
    EXPECT_NEAR(-0.5, ray.block.position.z, 0.01);
    PxOverlapBuffer overlap;
    stage.stage.scene->overlap(PxBoxGeometry(0.1f, 0.1f, 0.1f),
                               PxTransform(PxVec3(0.0f, 1.1f, 0.45f), PxQuat()), overlap);
    ASSERT_TRUE(overlap.hasBlock);
    EXPECT_EQ(overlap.block.actor, under->getActor());

    // The controller leaves: the box falls to the floor.
    stage.controllers.erase(std::find(stage.controllers.begin(), stage.controllers.end(), under));
    under->release();
    stage.stage.Step(90);
    EXPECT_NEAR(0.2, box->getGlobalPose().p.y, 0.05);
}
