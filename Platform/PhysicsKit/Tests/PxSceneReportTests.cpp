// The scene's contact report around sleeping bodies: a pair whose bodies sleep keeps touching
// (no lost or found events while it sleeps or when it wakes), reports every step when its
// filter asks to hear that it persists, and is lost once its bodies are moved apart, even
// asleep; a filter change of a sleeping pair is heard at the next step; bodies that move and
// land beside or on sleeping ones leave the sleeping pairs as they were.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/Tests/KitTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace physx;
using kittest::Events;
using kittest::Stage;

// A floor (10 x 1 x 10, its top at y 0) and a unit box resting on it, asleep.
struct Resting
{
    explicit Resting(PxU32 pairFlags) : stage(pairFlags)
    {
        floor = stage.Box(PxVec3(0.0f, -0.5f, 0.0f), PxVec3(5.0f, 0.5f, 5.0f), false);
        box = static_cast<PxRigidDynamic*>(
            stage.Box(PxVec3(0.0f, 0.55f, 0.0f), PxVec3(0.5f, 0.5f, 0.5f), true));
        asleep = stage.StepUntilAsleep(*box);
    }
    int Count(PxU32 event) const { return Events::Count(stage.events.contacts, Floor(), Box(), event); }
    PxShape* Floor() const { return Stage::ShapeOf(*floor); }
    PxShape* Box() const { return Stage::ShapeOf(*box); }

    Stage stage;
    PxRigidActor* floor = nullptr;
    PxRigidDynamic* box = nullptr;
    bool asleep = false;
};

TEST(PhysicsKitContactReport, SleepingPairKeepsTouchingWithoutEvents)
{
    Resting r(Stage::kFoundAndLost);
    ASSERT_TRUE(r.asleep);
    EXPECT_EQ(r.Count(PxPairFlag::eNOTIFY_TOUCH_FOUND), 1);
    EXPECT_EQ(r.Count(PxPairFlag::eNOTIFY_TOUCH_LOST), 0);
    r.stage.events.Clear();
    r.stage.Step(120);
    EXPECT_TRUE(r.stage.events.contacts.empty()) << "nothing happens to a sleeping pair";
    // Awake again, the pair is the one that touched all along.
    r.box->wakeUp();
    r.stage.Step(10);
    EXPECT_FALSE(r.box->isSleeping());
    EXPECT_EQ(r.Count(PxPairFlag::eNOTIFY_TOUCH_FOUND), 0);
    EXPECT_EQ(r.Count(PxPairFlag::eNOTIFY_TOUCH_LOST), 0);
}

TEST(PhysicsKitContactReport, SleepingPairReportsThatItPersistsWhenAsked)
{
    Resting r(Stage::kFoundAndLost | PxPairFlag::eNOTIFY_TOUCH_PERSISTS | PxPairFlag::eNOTIFY_CONTACT_POINTS);
    ASSERT_TRUE(r.asleep);
    r.stage.events.Clear();
    r.stage.Step(30);
    ASSERT_EQ(r.stage.events.contacts.size(), 30u);
    for (const Events::Event& e : r.stage.events.contacts)
    {
        EXPECT_EQ(e.events, PxU32(PxPairFlag::eNOTIFY_TOUCH_PERSISTS));
        EXPECT_GT(e.points, 0u) << "with the manifold's points";
    }
    EXPECT_TRUE(r.box->isSleeping());
}

TEST(PhysicsKitContactReport, SleepingPairMovedApartIsLost)
{
    Resting r(Stage::kFoundAndLost);
    ASSERT_TRUE(r.asleep);
    r.stage.events.Clear();
    r.box->setGlobalPose(PxTransform(PxVec3(40.0f, 0.55f, 0.0f), PxQuat()), false);
    r.stage.Step(3);
    EXPECT_TRUE(r.box->isSleeping()) << "moved without waking";
    EXPECT_EQ(r.Count(PxPairFlag::eNOTIFY_TOUCH_LOST), 1);
    EXPECT_EQ(r.Count(PxPairFlag::eNOTIFY_TOUCH_FOUND), 0);
    // Put back, it touches again.
    r.box->setGlobalPose(PxTransform(PxVec3(0.0f, 0.55f, 0.0f), PxQuat()), true);
    r.stage.Step(30);
    EXPECT_EQ(r.Count(PxPairFlag::eNOTIFY_TOUCH_FOUND), 1);
}

TEST(PhysicsKitContactReport, FilterChangeOfSleepingPairIsHeardAtTheNextStep)
{
    Resting r(Stage::kFoundAndLost);
    ASSERT_TRUE(r.asleep);
    r.stage.events.Clear();
    r.stage.Step(5);
    EXPECT_TRUE(r.stage.events.contacts.empty());
    Stage::PairFlags() = Stage::kFoundAndLost | PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
    r.Box()->setSimulationFilterData(r.Box()->getSimulationFilterData());
    r.stage.Step();
    EXPECT_EQ(r.Count(PxPairFlag::eNOTIFY_TOUCH_PERSISTS), 1);
    EXPECT_TRUE(r.box->isSleeping());
}

TEST(PhysicsKitContactReport, BodiesLandingBesideOrOnSleepingOnesLeaveTheirPairs)
{
    struct Case
    {
        const char* name;
        PxVec3 drop; // where the second box starts
        bool landsOnTheFirst;
    } cases[] = {
        {"beside", PxVec3(3.0f, 2.0f, 0.0f), false},
        // The first box wakes with the one that lands on it; its pair with the floor stays.
        {"on top", PxVec3(0.0f, 2.0f, 0.0f), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Resting r(Stage::kFoundAndLost);
        ASSERT_TRUE(r.asleep);
        r.stage.events.Clear();
        auto* second = static_cast<PxRigidDynamic*>(r.stage.Box(c.drop, PxVec3(0.5f, 0.5f, 0.5f), true));
        PxShape* secondShape = Stage::ShapeOf(*second);
        EXPECT_TRUE(r.stage.StepUntilAsleep(*second));
        const std::vector<Events::Event>& contacts = r.stage.events.contacts;
        EXPECT_EQ(r.Count(PxPairFlag::eNOTIFY_TOUCH_FOUND), 0);
        EXPECT_EQ(r.Count(PxPairFlag::eNOTIFY_TOUCH_LOST), 0);
        EXPECT_EQ(Events::Count(contacts, secondShape, r.Box(), PxPairFlag::eNOTIFY_TOUCH_FOUND),
                  c.landsOnTheFirst ? 1 : 0);
        EXPECT_EQ(Events::Count(contacts, secondShape, r.Floor(), PxPairFlag::eNOTIFY_TOUCH_FOUND),
                  c.landsOnTheFirst ? 0 : 1);
        EXPECT_NEAR(second->getGlobalPose().p.y, c.landsOnTheFirst ? 1.5f : 0.5f, 0.05f);
    }
}

TEST(PhysicsKitContactReport, RemovedSleepingBodyLeavesWithoutALostEventAndIsFoundAgain)
{
    Resting r(Stage::kFoundAndLost);
    ASSERT_TRUE(r.asleep);
    r.stage.events.Clear();
    r.stage.scene->removeActor(*r.box);
    r.stage.Step(3);
    EXPECT_TRUE(r.stage.events.contacts.empty());
    r.stage.scene->addActor(*r.box);
    r.box->wakeUp(); // a sleeping body and a static one do not meet
    r.stage.Step(3);
    EXPECT_EQ(r.Count(PxPairFlag::eNOTIFY_TOUCH_FOUND), 1);
    EXPECT_EQ(r.Count(PxPairFlag::eNOTIFY_TOUCH_LOST), 0);
}
} // namespace
