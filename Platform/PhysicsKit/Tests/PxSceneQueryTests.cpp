// The scene's queries take their candidates from the broad phase: shapes that no Bullet object
// of their own stands for (query-only shapes) are still found, and rays of any length, or of
// none, answer without harm; refused queries are reported once a second for each kind.

#include "Platform/PhysicsKit/PhysicsKitRefusals.h"
#include "Platform/PhysicsKit/Tests/KitTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace physx;
using kittest::Stage;

TEST(PhysicsKitSceneQuery, AQueryOnlyShapeFarFromItsActorIsFound)
{
    Stage stage(Stage::kFoundAndLost);
    // The body's own Bullet object stands at its origin; its one shape, five units away, is
    // for queries only.
    PxRigidActor* body =
        stage.Box(PxVec3(0.0f, 0.0f, 0.0f), PxVec3(0.5f, 0.5f, 0.5f), true,
                  PxTransform(PxVec3(5.0f, 0.0f, 0.0f), PxQuat()), PxShapeFlag::eSCENE_QUERY_SHAPE);
    PxShape* shape = Stage::ShapeOf(*body);
    const PxQueryFilterData everything;
    auto rayDown = [&](float x)
    {
        PxRaycastBuffer hits;
        stage.scene->raycast(PxVec3(x, 10.0f, 0.0f), PxVec3(0.0f, -1.0f, 0.0f), 20.0f, hits,
                             PxHitFlag::eDISTANCE, everything);
        return hits.hasBlock ? hits.block.shape : nullptr;
    };
    auto overlapAt = [&](float x)
    {
        PxOverlapHit touches[4];
        PxOverlapBuffer hits(touches, 4);
        stage.scene->overlap(PxSphereGeometry(0.25f), PxTransform(PxVec3(x, 0.0f, 0.0f), PxQuat()), hits,
                             PxQueryFilterData(PxFilterData(), PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC |
                                                                   PxQueryFlag::eNO_BLOCK));
        return hits.nbTouches == 1 ? touches[0].shape : nullptr;
    };
    EXPECT_EQ(shape, rayDown(5.2f));
    EXPECT_EQ(shape, overlapAt(5.0f));
    EXPECT_EQ(nullptr, rayDown(0.0f));

    // Simulated as well: its body's object now covers it.
    shape->setFlags(PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eSIMULATION_SHAPE);
    EXPECT_EQ(shape, rayDown(5.2f));
    // Out of queries altogether.
    shape->setFlags(PxShapeFlag::eSIMULATION_SHAPE);
    EXPECT_EQ(nullptr, rayDown(5.2f));
    EXPECT_EQ(nullptr, overlapAt(5.0f));
    // Query-only again, then the actor leaves the scene: nothing is left to find.
    shape->setFlags(PxShapeFlag::eSCENE_QUERY_SHAPE);
    EXPECT_EQ(shape, rayDown(5.2f));
    stage.scene->removeActor(*body);
    EXPECT_EQ(nullptr, rayDown(5.2f));
    body->release();
}

TEST(PhysicsKitSceneQuery, RaysOfEveryLengthAnswer)
{
    Stage stage(Stage::kFoundAndLost);
    PxRigidActor* box = stage.Box(PxVec3(1000.0f, 0.0f, 0.0f), PxVec3(0.5f, 0.5f, 0.5f), false);
    const PxQueryFilterData everything;
    struct Case
    {
        const char* name;
        PxVec3 origin;
        float distance;
        bool hit;
    } cases[] = {
        {"the largest float", PxVec3(0.0f, 0.0f, 0.0f), FLT_MAX, true},
        {"just long enough", PxVec3(0.0f, 0.0f, 0.0f), 999.6f, true},
        {"just too short", PxVec3(0.0f, 0.0f, 0.0f), 999.4f, false},
        // Without a post-filter, a start inside is a hit at distance 0.
        {"no length, inside the box", PxVec3(1000.0f, 0.0f, 0.0f), 0.0f, true},
        {"no length, outside", PxVec3(0.0f, 0.0f, 0.0f), 0.0f, false},
        {"from far beyond everything", PxVec3(-1e6f, 0.0f, 0.0f), FLT_MAX, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PxRaycastBuffer hits;
        stage.scene->raycast(c.origin, PxVec3(1.0f, 0.0f, 0.0f), c.distance, hits, PxHitFlag::eDISTANCE,
                             everything);
        EXPECT_EQ(c.hit, hits.hasBlock);
        if (c.hit && hits.hasBlock)
            EXPECT_EQ(Stage::ShapeOf(*box), hits.block.shape);
        PxSweepBuffer swept;
        stage.scene->sweep(PxSphereGeometry(0.1f), PxTransform(c.origin, PxQuat()), PxVec3(1.0f, 0.0f, 0.0f),
                           c.distance, swept, PxHitFlag::eDISTANCE, everything);
        EXPECT_EQ(c.hit, swept.hasBlock) << "a sweep of a small sphere";
    }
    PxRaycastBuffer hits;
    EXPECT_FALSE(
        stage.scene->raycast(PxVec3(0.0f, 0.0f, 0.0f), PxVec3(std::nanf(""), 0.0f, 0.0f), 10.0f, hits));
}

namespace
{
double s_RefusalNow = 0.0;
}

// A refused query is reported once a second for each kind of refusal, the next report telling
// how many went unreported; another kind is reported on its own.
TEST(PhysicsKitSceneQuery, RefusalsOfOneKindAreReportedOnceASecond)
{
    Stage stage(Stage::kFoundAndLost);
    std::vector<std::string>& errors = kittest::TheKit().errors.messages;
    PxSetRefusalReportClock([] { return s_RefusalNow; });
    // Far past every report an earlier run of the test in the process made: a clock never goes
    // back.
    static double s_RunStart = 1.0e9;
    s_RefusalNow = s_RunStart += 1.0e6;
    const PxVec3 notANumber(std::nanf(""), 0.0f, 0.0f);
    const PxGeometry sphere = PxSphereGeometry(0.5f);
    const PxTransform pose(PxVec3(0.0f, 0.0f, 0.0f), PxQuat());
    auto refusedRays = [&](int count)
    {
        for (int i = 0; i < count; ++i)
        {
            PxRaycastHit hit;
            EXPECT_EQ(PxGeometryQuery::raycast(notANumber, PxVec3(1.0f, 0.0f, 0.0f), sphere, pose, 10.0f,
                                               PxHitFlag::eDISTANCE, 1, &hit),
                      0u);
        }
    };
    auto count = [&errors](const std::string& text)
    {
        size_t found = 0;
        for (const std::string& message : errors)
            found += message.find(text) != std::string::npos;
        return found;
    };
    errors.clear();
    refusedRays(50);
    PxRaycastBuffer hits;
    EXPECT_FALSE(stage.scene->raycast(PxVec3(0.0f, 0.0f, 0.0f), notANumber, 10.0f, hits));
    EXPECT_FALSE(stage.scene->raycast(PxVec3(0.0f, 0.0f, 0.0f), notANumber, 10.0f, hits));
    EXPECT_EQ(count("PxGeometryQuery::raycast: invalid argument"), 1u);
    EXPECT_EQ(count("PxScene::raycast: the ray is not valid"), 1u) << "another kind, reported on its own";
    s_RefusalNow += 0.5;
    refusedRays(10);
    EXPECT_EQ(count("PxGeometryQuery::raycast: invalid argument"), 1u);
    s_RefusalNow += 0.5;
    refusedRays(1);
    ASSERT_EQ(count("PxGeometryQuery::raycast: invalid argument"), 2u);
    EXPECT_EQ(errors.back(), "PxGeometryQuery::raycast: invalid argument (59 more since the last report)");
    s_RefusalNow += 5.0;
    refusedRays(1);
    EXPECT_EQ(errors.back(), "PxGeometryQuery::raycast: invalid argument") << "none went unreported";
    PxSetRefusalReportClock(nullptr);
}

// Overlaps, sweeps and the single-geometry queries hold their query shape themselves: once the
// scene's candidate lists have grown, a thousand queries of each kind take nothing from the
// foundation's allocator, and every one of them still finds what it touches.
TEST(PhysicsKitSceneQuery, QueriesOfEveryShapeTakeNoMemory)
{
    Stage stage(Stage::kFoundAndLost);
    for (int i = 0; i < 4; ++i)
    {
        stage.Box(PxVec3(2.0f * i, 0.0f, 0.0f), PxVec3(0.5f, 0.5f, 0.5f), false);
        stage.Box(PxVec3(2.0f * i, 0.0f, 3.0f), PxVec3(0.5f, 0.5f, 0.5f), true);
    }
    const PxQueryFilterData touching(PxFilterData(),
                                     PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::eNO_BLOCK);
    const PxQueryFilterData blocking;
    const PxTransform overBoxes(PxVec3(3.0f, 0.0f, 1.5f), PxQuat());
    const PxTransform besideBoxes(PxVec3(3.0f, 0.0f, -5.0f), PxQuat());
    const PxVec3 towardsBoxes(0.0f, 0.0f, 1.0f);
    auto overlap = [&](const PxGeometry& geometry)
    {
        PxOverlapHit touches[16];
        PxOverlapBuffer hits(touches, 16);
        stage.scene->overlap(geometry, overBoxes, hits, touching);
        return hits.getNbAnyHits() > 0;
    };
    auto sweep = [&](const PxGeometry& geometry)
    {
        PxSweepBuffer hits;
        stage.scene->sweep(geometry, besideBoxes, towardsBoxes, 20.0f, hits, PxHitFlag::eDISTANCE, blocking);
        return hits.hasBlock;
    };
    const PxGeometry box = PxBoxGeometry(4.0f, 0.5f, 2.0f);
    const PxGeometry sphere = PxSphereGeometry(2.0f);
    const PxGeometry capsule = PxCapsuleGeometry(1.0f, 3.0f);
    struct Case
    {
        const char* name;
        std::function<bool()> query;
    } cases[] = {
        {"box overlap", [&] { return overlap(box); }},
        {"sphere overlap", [&] { return overlap(sphere); }},
        {"capsule overlap", [&] { return overlap(capsule); }},
        {"box sweep", [&] { return sweep(box); }},
        {"sphere sweep", [&] { return sweep(sphere); }},
        {"capsule sweep", [&] { return sweep(capsule); }},
        {"box bounds",
         [&] { return PxGeometryQuery::getWorldBounds(box, overBoxes, 1.0f).maximum.x > overBoxes.p.x; }},
        {"capsule bounds",
         [&] { return PxGeometryQuery::getWorldBounds(capsule, overBoxes, 1.0f).maximum.x > overBoxes.p.x; }},
        {"ray against a capsule",
         [&]
         {
             PxRaycastHit hit;
             return PxGeometryQuery::raycast(besideBoxes.p, towardsBoxes, capsule, overBoxes, 20.0f,
                                             PxHitFlag::eDISTANCE, 1, &hit) == 1;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.query()); // the first query may grow the candidate lists
        const uint64_t before = kittest::Allocator::ThreadAllocations();
        int found = 0;
        for (int i = 0; i < 1000; ++i)
            found += c.query() ? 1 : 0;
        EXPECT_EQ(1000, found);
        EXPECT_EQ(0u, kittest::Allocator::ThreadAllocations() - before);
    }
}

// A sweep leaves out a shape whose bounds it starts clear of, on a side of an axis it moves away
// from or along; it still meets what it moves towards, what it starts within Bullet's touching
// distance of, and what it starts inside.
TEST(PhysicsKitSceneQuery, ASweepMeetsWhatItMovesTowardsAndPassesWhatItLeaves)
{
    Stage stage(Stage::kFoundAndLost);
    // A floor whose top lies at y = 0, 20 units wide.
    PxRigidActor* floor = stage.Box(PxVec3(0.0f, -0.5f, 0.0f), PxVec3(10.0f, 0.5f, 10.0f), false);
    const PxQueryFilterData everything;
    struct Case
    {
        const char* name;
        float y;          // the sphere's centre (radius 0.5)
        PxVec3 direction; // normalised below
        bool hit;
        float distance; // of the hit, when there is one
    } cases[] = {
        {"down onto the floor", 2.0f, PxVec3(0.0f, -1.0f, 0.0f), true, 1.5f},
        {"slanting down onto it", 2.0f, PxVec3(1.0f, -1.0f, 0.0f), true, 1.5f * std::sqrt(2.0f)},
        {"sideways just above it", 0.6f, PxVec3(1.0f, 0.0f, 0.0f), false, 0.0f},
        {"up from just above it", 0.6f, PxVec3(0.0f, 1.0f, 0.0f), false, 0.0f},
        // Within the kit's touching distance: left to Bullet's cast, which passes it as well.
        {"sideways touching it", 0.505f, PxVec3(1.0f, 0.0f, 0.0f), false, 0.0f},
        {"up from inside it", 0.2f, PxVec3(0.0f, 1.0f, 0.0f), true, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float length =
            std::sqrt(c.direction.x * c.direction.x + c.direction.y * c.direction.y + c.direction.z * c.direction.z);
        const PxVec3 direction(c.direction.x / length, c.direction.y / length, c.direction.z / length);
        PxSweepBuffer swept;
        stage.scene->sweep(PxSphereGeometry(0.5f), PxTransform(PxVec3(0.0f, c.y, 0.0f), PxQuat()), direction, 5.0f,
                           swept, PxHitFlag::eDISTANCE, everything);
        ASSERT_EQ(c.hit, swept.hasBlock);
        if (c.hit)
        {
            EXPECT_EQ(Stage::ShapeOf(*floor), swept.block.shape);
            EXPECT_NEAR(c.distance, swept.block.distance, 0.02f);
        }
    }
}

// An upright capsule (radius 0.5, core segment from y - 0.5 to y + 0.5) swept against a box,
// a sphere or a parallel capsule is answered exactly, against the box without Bullet's rounded
// margin; Bullet's convex cast, which every other pair still takes, agrees within its tolerance
// and the rounding of box edges.
TEST(PhysicsKitSceneQuery, ACapsuleSweepIsExactAgainstBoxesSpheresAndParallelCapsules)
{
    const PxQuat upright(0.0f, 0.0f, 0.70710678f, 0.70710678f);
    const PxQuat alongX;
    const float s = std::sqrt(0.5f);
    enum Target
    {
        kBox,
        kSphere,
        kUprightCapsule
    };
    struct Case
    {
        const char* name;
        Target target;
        PxVec3 targetAt;
        PxVec3 half;       // of a box
        PxQuat targetTurn; // of a box
        PxQuat castTurn;   // of the cast capsule
        PxVec3 castAt;
        PxVec3 direction; // normalised below
        bool hit;
        float distance;
        PxVec3 normal;
        PxVec3 position;
        bool pointTouch; // false: the touch is a line, Bullet's point lies anywhere on it
        bool exact;      // false: left to Bullet's cast, which is held to its own tolerance
    } cases[] = {
        {"down onto a floor's face", kBox, PxVec3(0, -0.5f, 0), PxVec3(10, 0.5f, 10), PxQuat(), upright,
         PxVec3(0, 3, 0), PxVec3(0, -1, 0), true, 2.0f, PxVec3(0, 1, 0), PxVec3(0, 0, 0), true, true},
        {"slanting down onto the face", kBox, PxVec3(0, -0.5f, 0), PxVec3(10, 0.5f, 10), PxQuat(), upright,
         PxVec3(0, 3, 0), PxVec3(1, -1, 0), true, 2.0f * std::sqrt(2.0f), PxVec3(0, 1, 0), PxVec3(2, 0, 0),
         true, true},
        // The round bottom 0.3 beyond the edge comes down on it 0.4 above its centre.
        {"down onto a box's edge", kBox, PxVec3(0, -0.5f, 0), PxVec3(1, 0.5f, 1), PxQuat(), upright,
         PxVec3(1.3f, 3, 0), PxVec3(0, -1, 0), true, 2.1f, PxVec3(0.6f, 0.8f, 0), PxVec3(1, 0, 0), true,
         true},
        {"down onto a box's corner", kBox, PxVec3(0, -0.5f, 0), PxVec3(1, 0.5f, 1), PxQuat(), upright,
         PxVec3(1.3f, 3, 1.3f), PxVec3(0, -1, 0), true, 2.5f - std::sqrt(0.07f),
         PxVec3(0.6f, 2.0f * std::sqrt(0.07f), 0.6f), PxVec3(1, 0, 1), true, true},
        {"down onto a box turned about the up axis", kBox, PxVec3(0, -0.5f, 0), PxVec3(1, 0.5f, 1),
         PxQuat(0.0f, 0.38268343f, 0.0f, 0.92387953f), upright, PxVec3(1.2f, 3, 0), PxVec3(0, -1, 0), true,
         2.0f, PxVec3(0, 1, 0), PxVec3(1.2f, 0, 0), true, true},
        {"sideways into a wall", kBox, PxVec3(3, 1, 0), PxVec3(0.5f, 2, 2), PxQuat(), upright,
         PxVec3(0, 1, 0), PxVec3(1, 0, 0), true, 2.0f, PxVec3(-1, 0, 0), PxVec3(2.5f, 1, 0), false, true},
        {"up into a ceiling", kBox, PxVec3(0, 4, 0), PxVec3(3, 0.5f, 3), PxQuat(), upright,
         PxVec3(0.5f, 1, 0), PxVec3(0, 1, 0), true, 1.5f, PxVec3(0, -1, 0), PxVec3(0.5f, 3.5f, 0), true,
         true},
        {"past a wall it moves along", kBox, PxVec3(3, 1, 0), PxVec3(0.5f, 2, 2), PxQuat(), upright,
         PxVec3(0, 1, 0), PxVec3(0, 0, 1), false, 0, PxVec3(), PxVec3(), true, true},
        {"away from a floor", kBox, PxVec3(0, -0.5f, 0), PxVec3(10, 0.5f, 10), PxQuat(), upright,
         PxVec3(0, 3, 0), PxVec3(1, 1, 0), false, 0, PxVec3(), PxVec3(), true, true},
        {"short of a floor", kBox, PxVec3(0, -9.5f, 0), PxVec3(10, 0.5f, 10), PxQuat(), upright,
         PxVec3(0, 3, 0), PxVec3(0, -1, 0), false, 0, PxVec3(), PxVec3(), true, true},
        {"a lying capsule down onto a floor", kBox, PxVec3(0, -0.5f, 0), PxVec3(10, 0.5f, 10), PxQuat(),
         alongX, PxVec3(0, 3, 0), PxVec3(0, -1, 0), true, 2.5f, PxVec3(0, 1, 0), PxVec3(0, 0, 0), false,
         true},
        {"down onto a sphere", kSphere, PxVec3(0, 0, 0), PxVec3(), PxQuat(), upright, PxVec3(0, 3, 0),
         PxVec3(0, -1, 0), true, 1.5f, PxVec3(0, 1, 0), PxVec3(0, 0.5f, 0), true, true},
        {"down onto a capsule's top", kUprightCapsule, PxVec3(0, 0, 0), PxVec3(), PxQuat(), upright,
         PxVec3(0, 3, 0), PxVec3(0, -1, 0), true, 1.0f, PxVec3(0, 1, 0), PxVec3(0, 1, 0), true, true},
        {"down onto a capsule's shoulder", kUprightCapsule, PxVec3(0, 0, 0), PxVec3(), PxQuat(), upright,
         PxVec3(0.6f, 3, 0), PxVec3(0, -1, 0), true, 1.2f, PxVec3(0.6f, 0.8f, 0), PxVec3(0.3f, 0.9f, 0), true,
         true},
        {"sideways into a capsule", kUprightCapsule, PxVec3(3, 1, 0), PxVec3(), PxQuat(), upright,
         PxVec3(0, 1, 0), PxVec3(1, 0, 0), true, 2.0f, PxVec3(-1, 0, 0), PxVec3(2.5f, 1, 0), false, true},
        {"slanting into a capsule's side", kUprightCapsule, PxVec3(3, 1, 3), PxVec3(), PxQuat(), upright,
         PxVec3(0, 1, 0), PxVec3(1, 0, 1), true, 3.0f * std::sqrt(2.0f) - 1.0f, PxVec3(-s, 0, -s),
         PxVec3(3 - 0.5f * s, 1, 3 - 0.5f * s), false, true},
        {"past a capsule", kUprightCapsule, PxVec3(3, 1, 1.01f), PxVec3(), PxQuat(), upright, PxVec3(0, 1, 0),
         PxVec3(1, 0, 0), false, 0, PxVec3(), PxVec3(), true, true},
        // Crossed axes: Bullet's cast.
        {"a lying capsule down onto an upright one", kUprightCapsule, PxVec3(0, 0, 0), PxVec3(), PxQuat(),
         alongX, PxVec3(0, 3, 0), PxVec3(0, -1, 0), true, 1.5f, PxVec3(0, 1, 0), PxVec3(0, 1, 0), true,
         false},
        {"down onto a tilted box", kBox, PxVec3(0, -0.5f, 0), PxVec3(10, 0.5f, 10),
         PxQuat(0.08715574f, 0.0f, 0.0f, 0.9961947f), upright, PxVec3(0, 3, 0), PxVec3(0, -1, 0), true,
         3.0f - 1.0f / 0.9848078f, PxVec3(0, 0.9848078f, 0.17364818f), PxVec3(0, 0.0230234f, -0.0868241f),
         true, false},
    };
    const PxQueryFilterData everything;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Stage stage(0);
        PxRigidStatic* actor =
            kittest::TheKit().physics->createRigidStatic(PxTransform(c.targetAt, c.targetTurn));
        const PxGeometry geometry = c.target == kBox      ? PxBoxGeometry(c.half.x, c.half.y, c.half.z)
                                    : c.target == kSphere ? PxSphereGeometry(0.5f)
                                                          : PxCapsuleGeometry(0.5f, 0.5f);
        PxShape* shape = actor->createShape(geometry, &stage.material, 1,
                                            PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
        if (c.target == kUprightCapsule)
            shape->setLocalPose(PxTransform(PxVec3(0, 0, 0), upright));
        stage.scene->addActor(*actor);
        const float length = std::sqrt(c.direction.x * c.direction.x + c.direction.y * c.direction.y +
                                       c.direction.z * c.direction.z);
        const PxVec3 direction(c.direction.x / length, c.direction.y / length, c.direction.z / length);
        // The exact sweep against the figures worked out by hand, then Bullet's cast against the
        // exact sweep.
        PxSweepBuffer exact, cast;
        stage.scene->sweep(PxCapsuleGeometry(0.5f, 0.5f), PxTransform(c.castAt, c.castTurn), direction, 10.0f,
                           exact, PxHitFlag::eDEFAULT, everything);
        PxSetSweepsCastEveryShape(true);
        stage.scene->sweep(PxCapsuleGeometry(0.5f, 0.5f), PxTransform(c.castAt, c.castTurn), direction, 10.0f,
                           cast, PxHitFlag::eDEFAULT, everything);
        PxSetSweepsCastEveryShape(false);
        ASSERT_EQ(c.hit, exact.hasBlock);
        ASSERT_EQ(c.hit, cast.hasBlock);
        if (!c.hit)
            continue;
        const float tolerance = c.exact ? 1e-4f : 5e-3f;
        const PxSweepHit& e = exact.block;
        EXPECT_EQ(shape, e.shape);
        EXPECT_NEAR(c.distance, e.distance, tolerance);
        const float normalLength =
            std::sqrt(c.normal.x * c.normal.x + c.normal.y * c.normal.y + c.normal.z * c.normal.z);
        EXPECT_NEAR(c.normal.x / normalLength, e.normal.x, tolerance);
        EXPECT_NEAR(c.normal.y / normalLength, e.normal.y, tolerance);
        EXPECT_NEAR(c.normal.z / normalLength, e.normal.z, tolerance);
        EXPECT_NEAR(c.position.x, e.position.x, tolerance);
        EXPECT_NEAR(c.position.y, e.position.y, tolerance);
        EXPECT_NEAR(c.position.z, e.position.z, tolerance);
        // Bullet's cast stops within about a millimetre of the touch, and its boxes' edges are
        // rounded by their margin of 0.04 (0.02 lower at the edge above, 0.06 at the corner).
        const PxSweepHit& b = cast.block;
        EXPECT_NEAR(e.distance, b.distance, 0.07f);
        EXPECT_GT(e.normal.x * b.normal.x + e.normal.y * b.normal.y + e.normal.z * b.normal.z, 0.97f);
        if (c.pointTouch)
        {
            EXPECT_NEAR(e.position.x, b.position.x, 0.05f);
            EXPECT_NEAR(e.position.y, b.position.y, 0.05f);
            EXPECT_NEAR(e.position.z, b.position.z, 0.05f);
        }
    }
}

// Spheres and capsules overlap where their core segments come within the sum of the radii
// (touching counts), parallel ones too: a controller's capsule, radius 0.5 and core from y - 0.5
// to y + 0.5, against another capsule or a sphere, just apart and just touching.
TEST(PhysicsKitSceneQuery, CapsulesAndSpheresOverlapWithinTheirRadiiOfTheirCores)
{
    const PxQuat upright(0.0f, 0.0f, 0.70710678f, 0.70710678f);
    // Turned 30 degrees about z from upright.
    const PxQuat tilted(0.0f, 0.0f, 0.8660254f, 0.5f);
    struct Case
    {
        const char* name;
        bool sphere; // the probe: a sphere of radius 0.5, else an upright capsule
        PxVec3 at;
        PxQuat turn;
        bool overlap;
    } cases[] = {
        {"side by side, just apart", false, PxVec3(1.0005f, 0.3f, 0), upright, false},
        {"side by side, just touching", false, PxVec3(0.9995f, 0.3f, 0), upright, true},
        {"end to end, just apart", false, PxVec3(0, 2.0005f, 0), upright, false},
        {"end to end, just touching", false, PxVec3(0, 1.9995f, 0), upright, true},
        // The ends' spheres 0.6 apart sideways: 0.8 up between their centres touches.
        {"shoulder to shoulder, apart", false, PxVec3(0.6f, 1.8005f, 0), upright, false},
        {"shoulder to shoulder, touching", false, PxVec3(0.6f, 1.7995f, 0), upright, true},
        // A lying core crosses above the upright one's top end.
        {"crossed above, apart", false, PxVec3(0, 1.5005f, 0), PxQuat(), false},
        {"crossed above, touching", false, PxVec3(0, 1.4995f, 0), PxQuat(), true},
        // The tilted core's end nearest the upright one lies 0.25 towards it and 0.433 above
        // its centre.
        {"tilted beside, apart", false, PxVec3(1.2505f, 0.0f, 0), tilted, false},
        {"tilted beside, touching", false, PxVec3(1.2495f, 0.0f, 0), tilted, true},
        {"a sphere beside, apart", true, PxVec3(1.0005f, 0.2f, 0), PxQuat(), false},
        {"a sphere beside, touching", true, PxVec3(0.9995f, 0.2f, 0), PxQuat(), true},
        {"a sphere inside", true, PxVec3(0, 0.4f, 0), PxQuat(), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Stage stage(0);
        PxRigidStatic* actor =
            kittest::TheKit().physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0), PxQuat()));
        PxShape* shape = actor->createShape(PxCapsuleGeometry(0.5f, 0.5f), &stage.material, 1,
                                            PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
        shape->setLocalPose(PxTransform(PxVec3(0, 0, 0), upright));
        stage.scene->addActor(*actor);
        PxOverlapBuffer hits;
        stage.scene->overlap(c.sphere ? PxSphereGeometry(0.5f) : PxCapsuleGeometry(0.5f, 0.5f),
                             PxTransform(c.at, c.turn), hits, PxQueryFilterData());
        EXPECT_EQ(c.overlap, hits.hasBlock);
    }
}
