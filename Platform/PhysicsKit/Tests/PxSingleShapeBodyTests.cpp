// Bodies of one simulation shape (the shape is then the body's own collision shape when it
// sits on the mass frame, a compound's child otherwise): with a local pose, a mass frame of
// their own or none, they rest on the floor where their shape is, rays meet that shape, the
// report names it; the filter still keeps pairs apart, also when it changes while they touch;
// triggers hear them come and go; a shape that changes its geometry or is detached takes
// its body along.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/Tests/KitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace physx;
using kittest::Events;
using kittest::Stage;

PxRigidActor* Floor(Stage& stage)
{
    return stage.Box(PxVec3(0.0f, -0.5f, 0.0f), PxVec3(10.0f, 0.5f, 10.0f), false);
}

PxVec3 ShapeCentre(const PxRigidActor& actor)
{
    return PxShapeExt::getGlobalPose(*Stage::ShapeOf(actor), actor).p;
}

TEST(PhysicsKitSingleShapeBody, RestsQueriesAndReportsWhereItsShapeIs)
{
    const PxQuat quarterTurn(0.0f, std::sin(0.3926991f), 0.0f, std::cos(0.3926991f)); // 45 degrees about y
    struct Case
    {
        const char* name;
        PxTransform local;
        bool massAtActorOrigin; // the mass frame put back on the actor's origin after the shape
    } cases[] = {
        {"on the actor's origin", PxTransform(), false},
        {"moved up: the mass frame follows", PxTransform(PxVec3(0.0f, 1.0f, 0.0f), PxQuat()), false},
        {"moved and turned", PxTransform(PxVec3(0.5f, 1.0f, 0.0f), quarterTurn), false},
        {"moved, the mass frame on the actor's origin", PxTransform(PxVec3(0.0f, 1.0f, 0.0f), PxQuat()),
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Stage stage(Stage::kFoundAndLost);
        PxRigidActor* floor = Floor(stage);
        auto* box = static_cast<PxRigidDynamic*>(
            stage.Box(PxVec3(3.0f, 1.0f, -2.0f), PxVec3(0.5f, 0.5f, 0.5f), true, c.local));
        if (c.massAtActorOrigin)
            box->setCMassLocalPose(PxTransform());
        ASSERT_TRUE(stage.StepUntilAsleep(*box));
        const PxVec3 centre = ShapeCentre(*box);
        EXPECT_NEAR(centre.y, 0.5f, 0.03f) << "the shape rests on the floor";
        EXPECT_NEAR(centre.x - box->getGlobalPose().p.x, c.local.p.x, 0.02f) << "and stays where it sits";
        EXPECT_EQ(Events::Count(stage.events.contacts, Stage::ShapeOf(*box), Stage::ShapeOf(*floor),
                                PxPairFlag::eNOTIFY_TOUCH_FOUND),
                  1);

        PxRaycastBuffer hits;
        ASSERT_TRUE(
            stage.scene->raycast(PxVec3(centre.x, 5.0f, centre.z), PxVec3(0.0f, -1.0f, 0.0f), 10.0f, hits));
        EXPECT_EQ(hits.block.shape, Stage::ShapeOf(*box));
        EXPECT_NEAR(hits.block.position.y, 1.0f, 0.03f);
        // Beside the shape (where the actor's origin is, for the moved ones) the ray meets the floor.
        ASSERT_TRUE(stage.scene->raycast(PxVec3(centre.x + 1.5f, 5.0f, centre.z), PxVec3(0.0f, -1.0f, 0.0f),
                                         10.0f, hits));
        EXPECT_EQ(hits.block.shape, Stage::ShapeOf(*floor));
    }
}

TEST(PhysicsKitSingleShapeBody, FilterKeepsPairsApartAlsoWhenItChangesWhileTheyTouch)
{
    Stage stage(Stage::kFoundAndLost);
    PxRigidActor* floor = Floor(stage);
    // Refused from the start: the box falls through.
    auto* ghost =
        static_cast<PxRigidDynamic*>(stage.Box(PxVec3(0.0f, 1.0f, 0.0f), PxVec3(0.5f, 0.5f, 0.5f), true));
    PxFilterData refused;
    refused.word0 = Stage::kIgnoredWord;
    Stage::ShapeOf(*ghost)->setSimulationFilterData(refused);
    // Resting first, then refused: it falls through from where it rests.
    auto* box =
        static_cast<PxRigidDynamic*>(stage.Box(PxVec3(3.0f, 0.55f, 0.0f), PxVec3(0.5f, 0.5f, 0.5f), true));
    stage.Step(60);
    EXPECT_LT(ghost->getGlobalPose().p.y, -2.0f);
    EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.03f);
    EXPECT_EQ(Events::Count(stage.events.contacts, Stage::ShapeOf(*ghost), Stage::ShapeOf(*floor),
                            PxPairFlag::eNOTIFY_TOUCH_FOUND),
              0);
    Stage::ShapeOf(*box)->setSimulationFilterData(refused);
    stage.scene->resetFiltering(*box);
    box->wakeUp();
    stage.Step(60);
    EXPECT_LT(box->getGlobalPose().p.y, -2.0f);
}

TEST(PhysicsKitSingleShapeBody, TriggerHearsItComeAndGo)
{
    Stage stage(Stage::kFoundAndLost);
    PxRigidActor* trigger = stage.Box(PxVec3(0.0f, 0.0f, 0.0f), PxVec3(2.0f, 0.5f, 2.0f), false,
                                      PxTransform(), PxShapeFlag::eTRIGGER_SHAPE);
    auto* box =
        static_cast<PxRigidDynamic*>(stage.Box(PxVec3(0.0f, 2.0f, 0.0f), PxVec3(0.5f, 0.5f, 0.5f), true));
    stage.Step(90);
    EXPECT_LT(box->getGlobalPose().p.y, -3.0f) << "a trigger does not stop it";
    const std::vector<Events::Event>& t = stage.events.triggers;
    EXPECT_EQ(
        Events::Count(t, Stage::ShapeOf(*trigger), Stage::ShapeOf(*box), PxPairFlag::eNOTIFY_TOUCH_FOUND), 1);
    EXPECT_EQ(
        Events::Count(t, Stage::ShapeOf(*trigger), Stage::ShapeOf(*box), PxPairFlag::eNOTIFY_TOUCH_LOST), 1);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.front().a, Stage::ShapeOf(*trigger)) << "the trigger first";
}

TEST(PhysicsKitSingleShapeBody, ChangedOrDetachedShapeTakesTheBodyAlong)
{
    Stage stage(Stage::kFoundAndLost);
    Floor(stage);
    auto* box =
        static_cast<PxRigidDynamic*>(stage.Box(PxVec3(0.0f, 0.55f, 0.0f), PxVec3(0.5f, 0.5f, 0.5f), true));
    stage.Step(30);
    EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.03f);
    // A taller box: pushed out of the floor to rest on it.
    Stage::ShapeOf(*box)->setGeometry(PxBoxGeometry(0.5f, 1.0f, 0.5f));
    box->wakeUp();
    stage.Step(120);
    EXPECT_NEAR(box->getGlobalPose().p.y, 1.0f, 0.05f);
    // Without its shape the body falls through.
    box->detachShape(*Stage::ShapeOf(*box));
    EXPECT_EQ(box->getNbShapes(), 0u);
    box->wakeUp();
    stage.Step(60);
    EXPECT_LT(box->getGlobalPose().p.y, -2.0f);
}
} // namespace
