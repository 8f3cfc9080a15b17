// Scene queries of the 3D physics manager and the engine's raycast service over them: the
// start-inside rule of rays against sweeps, the trigger interaction, layer masks, the shared
// result array, rigid-body sweeps by the layer matrix, and batches of segments.

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace phystest;

namespace
{
// Runs rays, sweeps, overlaps and batches against small scenes of boxes whose faces lie at known
// coordinates, so the expected distances can be worked out by hand. Box builds and activates the
// static colliders, while tests that need a rigid body assemble it themselves. The tests query
// either the manager, whose multi-hit calls refill one shared array, or the raycast service, which
// writes into arrays the caller passes. Settings changed on the manager, such as trigger handling
// and ignored layer pairs, are put back at the end of a test's use of them.
class PhysicsQueryTest : public ::testing::Test, public PhysicsFixture
{
protected:
    // An active box collider of the given size, optionally a trigger, on a layer.
    BoxCollider* Box(const char* name, const Vector3f& position, const Vector3f& size, bool trigger = false,
                     int layer = 0)
    {
        Zelva::GameObject* go = Keep(NewBody(name, position));
        // Layer, size and trigger flag are all in place before Activate makes the shape live.
        go->SetLayer(layer);
        BoxCollider* box = AddComponent<BoxCollider>(go);
        box->SetSize(size);
        if (trigger)
            box->SetIsTrigger(true);
        Activate(go);
        return box;
    }
};

const Vector3f kUnit(1.0f, 1.0f, 1.0f);
const Vector3f kRight(1.0f, 0.0f, 0.0f);

bool HasCollider(const std::vector<RaycastHit>& hits, const Collider* collider)
{
    return std::any_of(hits.begin(), hits.end(), [&](const RaycastHit& h) { return h.collider == collider; });
}
} // namespace

TEST_F(PhysicsQueryTest, ARayStartingInsideMissesWhileACapsuleSweepReportsTheOverlap)
{
    // Spans -1 to 1 on every axis, so it encloses the start of both the ray and the capsule.
    BoxCollider* around = Box("around", Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2.0f, 2.0f, 2.0f));
    BoxCollider* ahead = Box("ahead", Vector3f(5.0f, 0.0f, 0.0f), kUnit);
    PhysicsManager& manager = Manager();
    const Ray ray(Vector3f(0.0f, 0.0f, 0.0f), kRight);

    RaycastHit hit;
    ASSERT_TRUE(manager.Raycast(ray, 100.0f, hit, 0xFFFFFFFFu, 0));
    EXPECT_EQ(ahead, hit.collider) << "the box the ray starts in is not reported";
    // The box ahead is centred at 5 with half size 0.5, so its near face is at 4.5 and its normal
    // points back along -x.
    EXPECT_NEAR(4.5f, hit.distance, 1e-3f);
    EXPECT_NEAR(4.5f, hit.point.x, 1e-3f);
    EXPECT_NEAR(-1.0f, hit.normal.x, 1e-3f);
    // A box has no triangle to report, so the index is -1.
    EXPECT_EQ(-1, hit.faceIndex);
    EXPECT_FALSE(HasCollider(manager.RaycastAll(ray, 100.0f, 0xFFFFFFFFu, 0), around));
    EXPECT_TRUE(manager.RaycastTest(ray, 100.0f, 0xFFFFFFFFu, 0));
    EXPECT_FALSE(manager.RaycastTest(ray, 4.0f, 0xFFFFFFFFu, 0)) << "the distance limits the ray";

    // The capsule sweep has no post-filter: the box it starts in is a hit at distance 0.
    const std::vector<RaycastHit>& swept = manager.CapsuleCastAll(
        Vector3f(0.0f, -0.2f, 0.0f), Vector3f(0.0f, 0.2f, 0.0f), 0.1f, kRight, 100.0f, 0xFFFFFFFFu, 0);
    // Asserted before indexing. The start overlap sorts first with distance 0, then the box ahead.
    ASSERT_EQ(2u, swept.size());
    EXPECT_EQ(around, swept[0].collider);
    EXPECT_EQ(0.0f, swept[0].distance);
    EXPECT_EQ(ahead, swept[1].collider);
    // The capsule's radius touches first: 4.5 - 0.1 = 4.4.
    EXPECT_NEAR(4.4f, swept[1].distance, 1e-2f);
    EXPECT_EQ(0.0f, swept[1].barycentric[0]);

    // The single capsule cast drops the start overlap and stops at the box ahead.
    ASSERT_TRUE(manager.CapsuleCast(Vector3f(0.0f, -0.2f, 0.0f), Vector3f(0.0f, 0.2f, 0.0f), 0.1f, kRight,
                                    100.0f, hit, 0xFFFFFFFFu, 0));
    EXPECT_EQ(ahead, hit.collider);
}

TEST_F(PhysicsQueryTest, TriggerInteractionAndLayerMasksChooseTheShapes)
{
    BoxCollider* trigger = Box("trigger", Vector3f(3.0f, 0.0f, 0.0f), kUnit, true);
    BoxCollider* solid = Box("solid", Vector3f(6.0f, 0.0f, 0.0f), kUnit, false, 9);
    PhysicsManager& manager = Manager();
    // The setting belongs to the manager, so it is saved here and restored on the last line. The
    // checks in between are EXPECTs, since a failing ASSERT would return early and skip the
    // restore.
    const bool saved = manager.GetQueriesHitTriggers();
    manager.SetQueriesHitTriggers(false);
    const Ray ray(Vector3f(0.0f, 0.0f, 0.0f), kRight);

    struct Case
    {
        int interaction;
        uint32_t mask;
        // The nearest collider the single ray should report, or null when it should miss.
        const Collider* first;
        // How many hits RaycastAll should return under the same filter.
        size_t all;
    } cases[] = {
        {0, 0xFFFFFFFFu, solid, 1},   // the setting (false) ignores triggers
        {1, 0xFFFFFFFFu, solid, 1},   // ignore
        {2, 0xFFFFFFFFu, trigger, 2}, // report
        {2, 1u << 9, solid, 1},       // the trigger's layer 0 is masked out
        {2, 1u, trigger, 1},          // layer 9 is masked out
        {1, 1u, nullptr, 0},          // nothing left
    };
    for (const Case& c : cases)
    {
        RaycastHit hit;
        const bool found = manager.Raycast(ray, 100.0f, hit, c.mask, c.interaction);
        EXPECT_EQ(c.first != nullptr, found) << "interaction " << c.interaction << " mask " << c.mask;
        // The hit is read only after a successful cast, so a wrong miss fails once, on the line
        // above.
        if (found)
            EXPECT_EQ(c.first, hit.collider) << "interaction " << c.interaction << " mask " << c.mask;
        EXPECT_EQ(c.all, manager.RaycastAll(ray, 100.0f, c.mask, c.interaction).size())
            << "interaction " << c.interaction << " mask " << c.mask;
    }

    // Overlaps follow the same rules.
    EXPECT_FALSE(manager.CheckSphere(Vector3f(3.0f, 0.0f, 0.0f), 0.2f, 0xFFFFFFFFu, 0));
    // The same sphere inside the trigger; changing the interaction from 0 to 2 is all that makes
    // it count.
    EXPECT_TRUE(manager.CheckSphere(Vector3f(3.0f, 0.0f, 0.0f), 0.2f, 0xFFFFFFFFu, 2));
    // The segment runs from the trigger to the solid box. With interaction 0 the solid box alone
    // answers; below, mask 1 removes its layer 9 and leaves just the ignored trigger.
    EXPECT_TRUE(
        manager.CheckCapsule(Vector3f(3.0f, 0.0f, 0.0f), Vector3f(6.0f, 0.0f, 0.0f), 0.2f, 0xFFFFFFFFu, 0));
    EXPECT_FALSE(manager.CheckCapsule(Vector3f(3.0f, 0.0f, 0.0f), Vector3f(6.0f, 0.0f, 0.0f), 0.2f, 1u, 0));
    // The sphere covers x from 3.3 to 5.7, so it reaches 0.2 into the trigger, which ends at 3.5,
    // and 0.2 into the solid box, which starts at 5.5.
    const std::vector<Collider*>& near =
        manager.OverlapSphere(Vector3f(4.5f, 0.0f, 0.0f), 1.2f, 0xFFFFFFFFu, 2);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ((std::vector<Collider*>{trigger, solid}), near);
    manager.SetQueriesHitTriggers(saved);
}

TEST_F(PhysicsQueryTest, AMultiHitQueryReplacesThePreviousResults)
{
    // The boxes are 5 apart in y, so each query below can hit just one of them.
    BoxCollider* low = Box("low", Vector3f(3.0f, 0.0f, 0.0f), kUnit);
    BoxCollider* high = Box("high", Vector3f(3.0f, 5.0f, 0.0f), kUnit);
    PhysicsManager& manager = Manager();
    const std::vector<RaycastHit>& first =
        manager.RaycastAll(Ray(Vector3f(0.0f, 0.0f, 0.0f), kRight), 100.0f, 0xFFFFFFFFu, 0);
    ASSERT_EQ(1u, first.size());
    // Read before the next multi-hit query, because that one overwrites what this reference sees.
    EXPECT_EQ(low, first[0].collider);
    const std::vector<RaycastHit>& second = manager.CapsuleCastAll(
        Vector3f(0.0f, 4.8f, 0.0f), Vector3f(0.0f, 5.2f, 0.0f), 0.1f, kRight, 100.0f, 0xFFFFFFFFu, 0);
    EXPECT_EQ(&first, &second) << "one shared array";
    ASSERT_EQ(1u, second.size());
    EXPECT_EQ(high, second[0].collider);
}

TEST_F(PhysicsQueryTest, ABodySweepsOnlyAgainstTheLayersItCollidesWith)
{
    BoxCollider* wall9 = Box("wall9", Vector3f(3.0f, 0.0f, 0.0f), kUnit, false, 9);
    BoxCollider* wall10 = Box("wall10", Vector3f(6.0f, 0.0f, 0.0f), kUnit, false, 10);
    Zelva::GameObject* go = Keep(NewBody("mover", Vector3f(0.0f, 0.0f, 0.0f)));
    // The sweeps take no mask. What they can hit follows from this layer's row in the collision
    // matrix.
    go->SetLayer(8);
    SphereCollider* own = AddComponent<SphereCollider>(go);
    own->SetRadius(0.25f);
    Rigidbody* body = AddComponent<Rigidbody>(go);
    body->SetUseGravity(false);
    Activate(go);
    PhysicsManager& manager = Manager();
    // Changed after the bodies are active, so the sweep must use the matrix as it stands at the
    // time of the call.
    manager.IgnoreLayerCollision(8, 9, true);

    RaycastHit hit;
    ASSERT_TRUE(manager.SweepTest(*body, kRight, 100.0f, hit, 0));
    EXPECT_EQ(wall10, hit.collider) << "layer 9 is not in the row of layer 8";
    // 6 - 0.5 for the wall's face, less the sphere's radius of 0.25, gives 5.25.
    EXPECT_NEAR(5.25f, hit.distance, 1e-2f);
    const std::vector<RaycastHit>& all = manager.SweepTestAll(*body, kRight, 100.0f, 0);
    EXPECT_FALSE(HasCollider(all, wall9));
    EXPECT_TRUE(HasCollider(all, wall10));
    // The body's own sphere overlaps the start of the sweep and has to be left out.
    EXPECT_FALSE(HasCollider(all, own)) << "its own shape";

    manager.IgnoreLayerCollision(8, 9, false);
    ASSERT_TRUE(manager.SweepTest(*body, kRight, 100.0f, hit, 0));
    // With the pair colliding again, the nearer wall on layer 9 wins.
    EXPECT_EQ(wall9, hit.collider);
}

TEST_F(PhysicsQueryTest, ABatchFindsAShortSegmentThroughABoxFace)
{
    // A floor whose top face is at y = 0.5, and a particle-sized step across it.
    BoxCollider* floor = Box("floor", Vector3f(0.0f, 0.0f, 0.0f), Vector3f(10.0f, 1.0f, 10.0f));
    const AABB bounds = floor->GetBounds();
    // The extent is half the size, so 10 gives 5. The tight tolerance would expose any padding
    // around the box.
    EXPECT_NEAR(bounds.GetExtent().x, 5.0f, 1e-5f) << "a box's bounds are the box";
    EXPECT_NEAR(bounds.GetExtent().y, 0.5f, 1e-5f);
    dynamic_array<BatchedRaycast> rays;
    // The segment is just 0.02 long, from 0.01 above the face to 0.01 below it.
    rays.push_back(BatchedRaycast(0, Vector3f(3.0f, 0.51f, 3.0f), Vector3f(3.0f, 0.49f, 3.0f)));
    dynamic_array<BatchedRaycastResult> results;
    ASSERT_EQ(1u, GetRaycastInterface()->BatchIntersect(rays, results, 0xFFFFFFFFu, false, 0));
    EXPECT_NEAR(results[0].point.y, 0.5f, 1e-4f);
    EXPECT_NEAR(results[0].normal.y, 1.0f, 1e-4f);
}

TEST_F(PhysicsQueryTest, TheRaycastServiceAnswersBatchesAndSingleRays)
{
    IRaycast* service = GetRaycastInterface();
    ASSERT_NE(nullptr, service) << "installed at the kit's start-up";
    BoxCollider* box = Box("box", Vector3f(0.0f, 0.0f, 0.0f), kUnit);
    Zelva::GameObject* moving = Keep(NewBody("moving", Vector3f(0.0f, 0.0f, 3.0f)));
    BoxCollider* bodyBox = AddComponent<BoxCollider>(moving);
    Rigidbody* body = AddComponent<Rigidbody>(moving);
    body->SetIsKinematic(true);
    Activate(moving);
    // A trigger lying across the segment with index 10.
    Box("zone", Vector3f(0.0f, 0.0f, -3.0f), kUnit, true);

    dynamic_array<BatchedRaycast> rays;
    rays.push_back(BatchedRaycast(7, Vector3f(-2.0f, 0.0f, 0.0f), Vector3f(2.0f, 0.0f, 0.0f)));    // box
    rays.push_back(BatchedRaycast(8, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)));     // 0 length
    rays.push_back(BatchedRaycast(9, Vector3f(-2.0f, 0.0f, 3.0f), Vector3f(2.0f, 0.0f, 3.0f)));    // body
    rays.push_back(BatchedRaycast(10, Vector3f(-2.0f, 0.0f, -3.0f), Vector3f(2.0f, 0.0f, -3.0f))); // trigger
    rays.push_back(BatchedRaycast(11, Vector3f(-2.0f, 5.0f, 0.0f), Vector3f(2.0f, 5.0f, 0.0f)));   // nothing
    dynamic_array<BatchedRaycastResult> results;
    // Two hits out of five segments: the zero-length one, the one through the trigger and the one
    // through empty space add no entry. The trigger stays out even though interaction 2 is passed.
    ASSERT_EQ(2u, service->BatchIntersect(rays, results, 0xFFFFFFFFu, false, 2));
    ASSERT_EQ(2u, results.size());
    // The index is the segment's position in the array, not the number given to its constructor: 7
    // sits at position 0 and 9 at position 2.
    EXPECT_EQ(0u, results[0].index);
    EXPECT_NEAR(-0.5f, results[0].point.x, 1e-3f);
    EXPECT_NEAR(-1.0f, results[0].normal.x, 1e-3f);
    EXPECT_EQ(box->GetInstanceID(), results[0].colliderInstanceID);
    // A collider without a rigid body reports its own instance ID in the body field.
    EXPECT_EQ(box->GetInstanceID(), results[0].rigidbodyInstanceID);
    EXPECT_EQ(2u, results[1].index);
    EXPECT_EQ(bodyBox->GetInstanceID(), results[1].colliderInstanceID);
    EXPECT_EQ(body->GetInstanceID(), results[1].rigidbodyInstanceID);

    // Static only: the body is not among the shapes.
    results.clear();
    // Just the box remains, although the segment through the kinematic body is still in the batch.
    EXPECT_EQ(1u, service->BatchIntersect(rays, results, 0xFFFFFFFFu, true, 2));
    // A batch far from every shape finds nothing.
    dynamic_array<BatchedRaycast> far;
    far.push_back(BatchedRaycast(0, Vector3f(50.0f, 50.0f, 50.0f), Vector3f(51.0f, 50.0f, 50.0f)));
    results.clear();
    EXPECT_EQ(0u, service->BatchIntersect(far, results, 0xFFFFFFFFu, false, 0));

    RaycastHit hit;
    ASSERT_TRUE(service->Raycast(Ray(Vector3f(0.0f, 0.0f, 10.0f), Vector3f(0.0f, 0.0f, -1.0f)), 100.0f,
                                 0xFFFFFFFFu, 1, hit));
    // The ray comes from z = 10 and meets the body's box, whose face is at z = 3.5, before the box
    // at the origin.
    EXPECT_EQ(bodyBox, hit.collider);
    EXPECT_EQ(moving, service->GetGameObject(hit)) << "the body's game object";
    dynamic_array<RaycastHit> hits;
    // One entry put in beforehand shows whether the service clears the array.
    hits.push_back(RaycastHit());
    service->RaycastAll(Ray(Vector3f(0.0f, 0.0f, 10.0f), Vector3f(0.0f, 0.0f, -1.0f)), 100.0f, 0xFFFFFFFFu, 1,
                        hits);
    // One old entry plus the body's box and the box at the origin. Interaction 1 ignores the
    // trigger zone.
    EXPECT_EQ(3u, hits.size()) << "appended after what the array held";
    // A default hit has no collider, and the answer is null.
    EXPECT_EQ(nullptr, service->GetGameObject(RaycastHit()));
}
