// World collisions of particles through the raycast interface: one batch per pass, the response
// at the hit surface, events in world space sorted by receiver, the budget and the surface cache
// of the lower qualities, and nothing without a physics world.

#include "Runtime/Foundation/Interfaces/IRaycast.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The ground y = 0 as the physics world would answer it; keeps every batch it was asked.
// Colliders left of x = 2 belong to receiver 200, the others to receiver 100.
class RecordingRaycast : public IRaycast
{
public:
    struct Call
    {
        std::vector<BatchedRaycast> rays;
        uint32_t layerMask;
        bool staticOnly;
    };
    size_t BatchIntersect(const dynamic_array<BatchedRaycast>& rays,
                          dynamic_array<BatchedRaycastResult>& results, uint32_t layerMask, bool staticOnly,
                          int) const override
    {
        calls.push_back(Call{std::vector<BatchedRaycast>(rays.begin(), rays.end()), layerMask, staticOnly});
        size_t found = 0;
        for (size_t r = 0; r < rays.size(); ++r)
        {
            const BatchedRaycast& ray = rays[r];
            if (!(ray.start.y > 0.0f && ray.end.y <= 0.0f))
                continue;
            const float t = ray.start.y / (ray.start.y - ray.end.y);
            BatchedRaycastResult hit;
            hit.index = uint32_t(r);
            hit.point = ray.start + (ray.end - ray.start) * t;
            hit.point.y = 0.0f;
            hit.normal = Vector3f(0.0f, 1.0f, 0.0f);
            hit.colliderInstanceID = hit.point.x < 2.0f ? 21 : 11;
            hit.rigidbodyInstanceID = hit.point.x < 2.0f ? 200 : 100;
            results.push_back(hit);
            ++found;
        }
        return found;
    }
    mutable std::vector<Call> calls;
};

class ParticleWorldCollisionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetRaycastInterface();
        SetRaycastInterface(&raycast);
        settings.moveWithTransform = false;
        collision.enabled = true;
        collision.type = kCollisionWorld;
        collision.collisionMessages = true;
        collision.collidesWith.m_Bits = 0x5u;
    }
    void TearDown() override { SetRaycastInterface(m_Previous); }

    // A particle that moved with `velocity` for one 0.02 s step and is now at `position`.
    static void Add(ParticleBuffer& ps, const Vector3f& position, const Vector3f& velocity)
    {
        ScriptParticle record = {};
        record.position = position;
        record.velocity = velocity;
        record.startLifetime = record.lifetime = 4.0f;
        ps.AddParticle(record);
    }

    RecordingRaycast raycast;
    ParticleSystemSettings settings;
    ParticleSystemPlayState state;
    CollisionModule collision;
    IRaycast* m_Previous = nullptr;
};

const float kStep = 0.02f;
const Vector3f kFalling(0.0f, -10.0f, 0.0f);

TEST_F(ParticleWorldCollisionTest, HighQualityCastsEveryParticleAndReflectsAtTheHit)
{
    ParticleBuffer ps;
    ps.SetCollisionEventsEnabled(true);
    Add(ps, Vector3f(0.0f, -0.1f, 0.0f), kFalling); // crossed the ground from 0.1
    Add(ps, Vector3f(0.0f, 5.0f, 0.0f), kFalling);  // still above it
    Add(ps, Vector3f(3.0f, -0.1f, 0.0f), kFalling); // crossed it, another receiver
    state.raycastBudget = 10;
    collision.Update(settings, state, ps, 0, kStep);

    ASSERT_EQ(raycast.calls.size(), 1u) << "one batch per pass";
    const RecordingRaycast::Call& call = raycast.calls[0];
    ASSERT_EQ(call.rays.size(), 3u);
    EXPECT_EQ(call.layerMask, 0x5u);
    EXPECT_FALSE(call.staticOnly) << "static and moving colliders without the cache";
    EXPECT_NEAR(call.rays[0].start.y, 0.1f, 1e-6f) << "from where the particle was";
    EXPECT_NEAR(call.rays[0].end.y, -0.1f, 1e-6f) << "to where it is";
    EXPECT_EQ(state.raycastBudget, 7u);

    // Bounce 1, dampen 0: mirrored about the ground (plus the contact offset), moving up.
    ASSERT_EQ(ps.Count(), 3u);
    EXPECT_NEAR(ps.position[0].y, 0.1f, 1e-4f);
    EXPECT_NEAR(ps.velocity[0].y, 10.0f, 1e-4f);
    EXPECT_EQ(ps.position[1].y, 5.0f);
    EXPECT_NEAR(ps.velocity[2].y, 10.0f, 1e-4f);

    // The events, sorted by receiver: the incoming velocity at the contact point.
    const dynamic_array<CollisionEventRecord>& events = ps.collisionEvents[ps.collisionWriteIndex];
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].targetInstanceID, 100);
    EXPECT_EQ(events[0].colliderInstanceID, 11);
    EXPECT_EQ(events[1].targetInstanceID, 200);
    EXPECT_NEAR(events[1].intersection.y, 0.0f, 1e-4f);
    EXPECT_EQ(events[1].velocity, kFalling);
    EXPECT_EQ(events[1].normal, Vector3f(0.0f, 1.0f, 0.0f));
}

TEST_F(ParticleWorldCollisionTest, ALocalSpaceSystemCastsAndReportsInWorldSpace)
{
    settings.moveWithTransform = true;
    state.localToWorld.SetTranslate(Vector3f(0.0f, 5.0f, 0.0f));
    state.worldToLocal.SetTranslate(Vector3f(0.0f, -5.0f, 0.0f));
    ParticleBuffer ps;
    ps.SetCollisionEventsEnabled(true);
    Add(ps, Vector3f(0.0f, -5.1f, 0.0f), kFalling); // world y 0.1 to -0.1
    collision.Update(settings, state, ps, 0, kStep);
    ASSERT_EQ(raycast.calls.size(), 1u);
    EXPECT_NEAR(raycast.calls[0].rays[0].start.y, 0.1f, 1e-5f);
    EXPECT_NEAR(ps.position[0].y, -4.9f, 1e-4f) << "reflected in the system's own space";
    const dynamic_array<CollisionEventRecord>& events = ps.collisionEvents[ps.collisionWriteIndex];
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NEAR(events[0].intersection.y, 0.0f, 1e-4f) << "the event point is in world space";
}

TEST_F(ParticleWorldCollisionTest, MediumQualityCastsItsBudgetAndCollidesTheRestWithCachedSurfaces)
{
    collision.quality = 1;
    collision.voxelSize = 0.5f;
    auto fill = [](ParticleBuffer& ps)
    {
        ps.Resize(0);
        Add(ps, Vector3f(0.1f, -0.1f, 0.1f), kFalling);
        Add(ps, Vector3f(0.2f, -0.1f, 0.2f), kFalling); // same cell and direction
        Add(ps, Vector3f(7.0f, -0.1f, 7.0f), kFalling); // a cell nothing was cached for
    };
    ParticleBuffer ps;
    fill(ps);
    state.raycastBudget = 1;
    state.raycastStart = 0;
    collision.Update(settings, state, ps, 0, kStep);

    ASSERT_EQ(raycast.calls.size(), 1u);
    ASSERT_EQ(raycast.calls[0].rays.size(), 1u) << "the budget's worth of rays";
    EXPECT_TRUE(raycast.calls[0].staticOnly) << "only static surfaces are cached";
    // A probe of four cells' height from where the particle was.
    EXPECT_NEAR(raycast.calls[0].rays[0].end.y, 0.1f - 2.0f, 1e-5f);
    EXPECT_EQ(collision.GetCachedSurfaceCount(), 1u);
    EXPECT_EQ(state.raycastBudget, 0u);
    EXPECT_EQ(state.raycastStart, 1u) << "the next frame goes on from the next particle";
    EXPECT_NEAR(ps.velocity[0].y, 10.0f, 1e-4f);
    EXPECT_NEAR(ps.velocity[1].y, 10.0f, 1e-4f) << "collided with the cached surface";
    EXPECT_NEAR(ps.velocity[2].y, -10.0f, 1e-4f) << "nothing cached there";

    fill(ps);
    state.raycastBudget = 1;
    collision.Update(settings, state, ps, 0, kStep);
    ASSERT_EQ(raycast.calls.size(), 2u);
    ASSERT_EQ(raycast.calls[1].rays.size(), 1u);
    EXPECT_NEAR(raycast.calls[1].rays[0].start.x, 0.2f, 1e-6f) << "the second particle's turn";

    // Without a budget nothing is cast; the cache still answers.
    fill(ps);
    state.raycastBudget = 0;
    collision.Update(settings, state, ps, 0, kStep);
    EXPECT_EQ(raycast.calls.size(), 2u);
    EXPECT_NEAR(ps.velocity[0].y, 10.0f, 1e-4f);
}

TEST_F(ParticleWorldCollisionTest, WorldCollisionsKillThroughTheDeathPathAndFindNothingWithoutPhysics)
{
    collision.minKillSpeed = 100.0f;
    ParticleBuffer ps;
    Add(ps, Vector3f(0.0f, -0.1f, 0.0f), kFalling);
    Add(ps, Vector3f(0.0f, 5.0f, 0.0f), kFalling);
    collision.Update(settings, state, ps, 0, kStep);
    ASSERT_EQ(ps.Count(), 1u) << "slower than the kill speed after the hit";
    EXPECT_EQ(ps.position[0].y, 5.0f) << "the last particle took its place";

    SetRaycastInterface(nullptr);
    ParticleBuffer untouched;
    Add(untouched, Vector3f(0.0f, -0.1f, 0.0f), kFalling);
    collision.Update(settings, state, untouched, 0, kStep);
    EXPECT_EQ(untouched.Count(), 1u);
    EXPECT_EQ(untouched.velocity[0], kFalling);
}
} // namespace
