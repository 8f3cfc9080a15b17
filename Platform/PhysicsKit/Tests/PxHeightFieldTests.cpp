// The kit's heightfields: samples kept as given (row-major, rows along x), descriptions that
// are refused, and modifications in place that keep or shrink the bounds as asked.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/Tests/KitTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace physx;
using kittest::Kit;
using kittest::TheKit;

PxHeightFieldDesc Description(PxU32 rows, PxU32 columns, const std::vector<PxU32>& samples)
{
    PxHeightFieldDesc d;
    d.nbRows = rows;
    d.nbColumns = columns;
    d.samples.stride = 4;
    d.samples.data = samples.data();
    d.thickness = -2.0f;
    d.convexEdgeThreshold = 4.0f;
    return d;
}

TEST(PxHeightField, KeepsItsSamplesAndFollowsModifications)
{
    Kit& kit = TheKit();
    // 3 rows x 2 columns; sample (r, c) at r x 2 + c, heights 10 r + c, tessellation bit set.
    std::vector<PxU32> samples;
    for (PxU32 r = 0; r < 3; ++r)
        for (PxU32 c = 0; c < 2; ++c)
            samples.push_back(0x800000u + 10 * r + c);
    PxHeightField* field = kit.physics->createHeightField(Description(3, 2, samples));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(PxGetNbHeightFields(), 1u);
    EXPECT_EQ(field->getNbRows(), 3u);
    EXPECT_EQ(field->getNbColumns(), 2u);
    EXPECT_EQ(field->getSample(2, 1), 0x800000u + 21);
    EXPECT_EQ(field->getHeight(9, 9), 21) << "clamped into the grid";
    EXPECT_EQ(field->getSample(3, 0), 0u) << "outside the grid";
    EXPECT_EQ(field->getThickness(), -2.0f);
    EXPECT_EQ(field->getConvexEdgeThreshold(), 4.0f);
    EXPECT_EQ(field->getMinHeight(), 0.0f);
    EXPECT_EQ(field->getMaxHeight(), 21.0f);

    // A 2 x 1 sub-field at row 1, column 1; the part beyond the last row is dropped.
    std::vector<PxU32> patch = {0x800000u + 500, 0x800000u + 600};
    PxHeightFieldDesc sub = Description(2, 1, patch);
    EXPECT_TRUE(field->modifySamples(1, 1, sub));
    EXPECT_EQ(field->getHeight(1, 1), 500);
    EXPECT_EQ(field->getHeight(2, 1), 600);
    EXPECT_EQ(field->getHeight(1, 0), 10) << "outside the sub-field";
    EXPECT_EQ(field->getMaxHeight(), 600.0f);
    patch = {0x800000u, 0x800000u};
    EXPECT_TRUE(field->modifySamples(1, 1, sub));
    EXPECT_EQ(field->getMaxHeight(), 600.0f) << "the bounds do not shrink unless asked";
    EXPECT_TRUE(field->modifySamples(1, 1, sub, true));
    EXPECT_EQ(field->getMaxHeight(), 20.0f);
    EXPECT_TRUE(field->modifySamples(1, 2, sub)) << "starting beyond the grid drops everything";

    field->acquireReference();
    field->release();
    EXPECT_EQ(PxGetNbHeightFields(), 1u);
    field->release();
    EXPECT_EQ(PxGetNbHeightFields(), 0u);
}

TEST(PxHeightField, InvalidDescriptionsAreRefused)
{
    Kit& kit = TheKit();
    std::vector<PxU32> samples(4, 0x800000u);
    struct Case
    {
        const char* name;
        PxHeightFieldDesc description;
    } cases[] = {
        {"one row", Description(1, 4, samples)},
        {"no samples",
         [&]
         {
             auto d = Description(2, 2, samples);
             d.samples.data = nullptr;
             return d;
         }()},
        {"a short stride",
         [&]
         {
             auto d = Description(2, 2, samples);
             d.samples.stride = 2;
             return d;
         }()},
        {"an unknown format",
         [&]
         {
             auto d = Description(2, 2, samples);
             d.format = 7;
             return d;
         }()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kit.errors.messages.clear();
        EXPECT_EQ(kit.physics->createHeightField(c.description), nullptr);
        ASSERT_EQ(kit.errors.messages.size(), 1u);
        EXPECT_EQ(kit.errors.messages[0], "PxPhysics::createHeightField: the description is not valid");
    }
    PxHeightField* field = kit.physics->createHeightField(Description(2, 2, samples));
    ASSERT_NE(field, nullptr);
    PxHeightFieldDesc broken = Description(1, 1, samples);
    broken.samples.data = nullptr;
    EXPECT_FALSE(field->modifySamples(0, 0, broken));
    EXPECT_EQ(field->getSample(0, 0), 0x800000u);
    field->release();
}
} // namespace

// A height-field shape stands with sample (0, 0) at its actor's origin, rows along x and
// columns along z, heights times the height scale: rays and falling bodies meet it there.
TEST(PxHeightField, ShapeIsMetByRaysAndBodiesAtTheSampledHeight)
{
    Kit& kit = TheKit();
    PxSceneDesc desc{PxTolerancesScale()};
    desc.gravity = PxVec3(0.0f, -9.81f, 0.0f);
    PxScene* scene = kit.physics->createScene(desc);
    PxMaterial* material = kit.physics->createMaterial(0.6f, 0.6f, 0.0f);

    // A slope along x (rows): row r has height 100 r, whatever the column.
    std::vector<PxU32> slope(5 * 3);
    for (PxU32 r = 0; r < 5; ++r)
        for (PxU32 c = 0; c < 3; ++c)
            slope[r * 3 + c] = 100u * r;
    PxHeightField* field = kit.physics->createHeightField(Description(5, 3, slope));
    ASSERT_NE(field, nullptr);
    const PxGeometry geometry = PxHeightFieldGeometry(field, 0, 0.01f, 2.0f, 3.0f);
    ASSERT_TRUE(geometry.isValid());
    PxRigidStatic* ground = kit.physics->createRigidStatic(PxTransform(PxVec3(10.0f, -1.0f, 5.0f), PxQuat()));
    ASSERT_NE(ground->createShape(geometry, &material, 1,
                                  PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE),
              nullptr);
    scene->addActor(*ground);
    // The actor's shape keeps the field: releasing the creator's reference leaves it alive.
    field->release();
    EXPECT_EQ(PxGetNbHeightFields(), 1u);

    struct Probe
    {
        float x, z; // in the field's frame
        bool hit;
        float height; // world height of the hit
    };
    const Probe probes[] = {
        {0.5f, 1.0f, true, -1.0f + 0.25f}, // row 0.25 of the slope
        {3.0f, 4.0f, true, -1.0f + 1.5f},  // row 1.5
        {7.9f, 5.9f, true, -1.0f + 3.95f}, // near the far corner
        {-0.5f, 1.0f, false, 0.0f},        // before the first row
        {3.0f, 6.5f, false, 0.0f},         // beyond the last column
    };
    for (const Probe& p : probes)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&p - probes));
        PxRaycastBuffer hits;
        const bool found =
            scene->raycast(PxVec3(10.0f + p.x, 20.0f, 5.0f + p.z), PxVec3(0.0f, -1.0f, 0.0f), 100.0f, hits);
        EXPECT_EQ(found, p.hit) << p.x << ", " << p.z;
        if (found && p.hit)
        {
            EXPECT_NEAR(hits.block.position.y, p.height, 1e-3f) << p.x << ", " << p.z;
            EXPECT_EQ(hits.block.actor, ground);
            EXPECT_GT(hits.block.normal.y, 0.0f);
        }
    }

    // A flat field at sample height 200 (2.0): a falling sphere comes to rest on top of it.
    std::vector<PxU32> flat(4 * 4, 200u);
    PxHeightField* level = kit.physics->createHeightField(Description(4, 4, flat));
    PxRigidStatic* floor =
        kit.physics->createRigidStatic(PxTransform(PxVec3(-20.0f, 0.0f, -20.0f), PxQuat()));
    floor->createShape(PxHeightFieldGeometry(level, 0, 0.01f, 4.0f, 4.0f), &material, 1,
                       PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
    level->release();
    scene->addActor(*floor);
    PxRigidDynamic* ball =
        kit.physics->createRigidDynamic(PxTransform(PxVec3(-14.0f, 5.0f, -14.0f), PxQuat()));
    ball->createShape(PxSphereGeometry(0.5f), &material, 1, PxShapeFlag::eSIMULATION_SHAPE);
    PxRigidBodyExt::updateMassAndInertia(*ball, 1.0f);
    scene->addActor(*ball);
    for (int i = 0; i < 150; ++i)
    {
        scene->simulate(1.0f / 50.0f);
        scene->fetchResults(true);
    }
    EXPECT_NEAR(ball->getGlobalPose().p.y, 2.5f, 0.05f);

    ball->release();
    floor->release();
    ground->release();
    scene->release();
    EXPECT_EQ(PxGetNbHeightFields(), 0u);
}

// Rays skip the chunks of cells whose heights their own height range misses: a change of the
// heights, within the bounds or beyond them, must reach the chunks of an actor's shape made
// before it and of a query's shape made after it. A horizontal ray above the flat ground
// meets a raised 3 x 3 patch only when the chunk it crosses knows of the patch.
TEST(PxHeightField, RaysMeetHeightsChangedAfterTheShapeWasMade)
{
    Kit& kit = TheKit();
    PxSceneDesc desc{PxTolerancesScale()};
    PxScene* scene = kit.physics->createScene(desc);
    PxMaterial* material = kit.physics->createMaterial(0.6f, 0.6f, 0.0f);
    const PxU32 n = 65; // four chunks of 16 cells a side

    struct Case
    {
        const char* name;
        PxU32 row, column; // the patch's first sample
        bool farPeak;      // a sample of 2000 far away keeps the bounds from changing
    } cases[] = {
        {"inside a chunk, bounds kept", 40, 40, true},
        {"on a chunk edge, bounds kept", 16, 31, true},
        {"just past a chunk edge, bounds kept", 17, 47, true},
        {"at the last rows, bounds kept", 62, 20, true},
        {"on a chunk edge, bounds grown", 32, 15, false},
        {"inside a chunk, bounds grown", 5, 50, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<PxU32> flat(n * n, 0u);
        if (c.farPeak)
            flat[2 * n + 2] = 2000u;
        PxHeightField* field = kit.physics->createHeightField(Description(n, n, flat));
        ASSERT_NE(field, nullptr);
        const PxGeometry geometry = PxHeightFieldGeometry(field, 0, 0.01f, 1.0f, 1.0f);
        PxRigidStatic* ground =
            kit.physics->createRigidStatic(PxTransform(PxVec3(0.0f, 0.0f, 0.0f), PxQuat()));
        PxShape* shape = ground->createShape(
            geometry, &material, 1, PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
        scene->addActor(*ground);

        // Along +x at height 5, between the patch's second and third columns.
        const PxVec3 origin(-1.0f, 5.0f, float(c.column) + 1.25f);
        const PxVec3 along(1.0f, 0.0f, 0.0f);
        PxRaycastBuffer before;
        EXPECT_FALSE(scene->raycast(origin, along, 200.0f, before)) << "nothing stands above the ground yet";

        std::vector<PxU32> patch(9, 1000u); // height 10
        ASSERT_TRUE(field->modifySamples(int(c.column), int(c.row), Description(3, 3, patch)));
        EXPECT_EQ(field->getMaxHeight(), c.farPeak ? 2000.0f : 1000.0f);
        // New bounds reach a shape when its geometry is set again (the terrain collider makes
        // its shape anew); within the bounds the shape follows by itself.
        if (!c.farPeak)
            shape->setGeometry(geometry);

        // The slope from the row before the patch (0) to its first row (10) is met halfway.
        const float expected = float(c.row) - 0.5f;
        PxRaycastBuffer after;
        EXPECT_TRUE(scene->raycast(origin, along, 200.0f, after)) << "the actor's shape, made before";
        EXPECT_NEAR(after.block.position.x, expected, 1e-3f);
        PxRaycastHit hit;
        EXPECT_EQ(PxGeometryQuery::raycast(origin, along, geometry,
                                           PxTransform(PxVec3(0.0f, 0.0f, 0.0f), PxQuat()), 200.0f,
                                           PxHitFlag::ePOSITION, 1, &hit),
                  1u)
            << "a query's shape, made after";
        EXPECT_NEAR(hit.position.x, expected, 1e-3f);

        // Coming back along -x from beyond the field, the patch's last row is met (unless the
        // patch reaches the field's far edge).
        if (c.row + 3 < n)
        {
            PxRaycastBuffer back;
            EXPECT_TRUE(scene->raycast(PxVec3(float(n) + 1.0f, 5.0f, origin.z), PxVec3(-1.0f, 0.0f, 0.0f),
                                       200.0f, back));
            EXPECT_NEAR(back.block.position.x, float(c.row) + 2.5f, 1e-3f);
        }

        scene->removeActor(*ground);
        ground->release();
        field->release();
    }
    EXPECT_EQ(PxGetNbHeightFields(), 0u);
    scene->release();
}

// A shape that holds the last reference to its field lets go of it only after its old Bullet
// shape, which reads the field, is gone: setting another field, or releasing the shape, frees
// the field once and last.
TEST(PxHeightField, AShapeGivesUpItsLastFieldAfterItsBulletShape)
{
    Kit& kit = TheKit();
    PxMaterial* material = kit.physics->createMaterial(0.6f, 0.6f, 0.0f);
    std::vector<PxU32> flat(17 * 17, 100u);
    PxHeightField* first = kit.physics->createHeightField(Description(17, 17, flat));
    PxHeightField* second = kit.physics->createHeightField(Description(17, 17, flat));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    PxRigidStatic* ground = kit.physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0), PxQuat()));
    PxShape* shape = ground->createShape(PxHeightFieldGeometry(first, 0, 0.01f, 1.0f, 1.0f), &material, 1,
                                         PxShapeFlag::eSCENE_QUERY_SHAPE);
    ASSERT_NE(shape, nullptr);
    first->release();
    EXPECT_EQ(PxGetNbHeightFields(), 2u) << "the shape holds the first";
    shape->setGeometry(PxHeightFieldGeometry(second, 0, 0.01f, 1.0f, 1.0f));
    EXPECT_EQ(PxGetNbHeightFields(), 1u) << "the first went with its old Bullet shape";
    second->release();
    EXPECT_EQ(PxGetNbHeightFields(), 1u) << "the shape holds the second";
    ground->release();
    EXPECT_EQ(PxGetNbHeightFields(), 0u);
}
