// Velocity sampling against neighbours, obstacle shapes and walls.

#include "Runtime/Navigation/ObstacleAvoidance.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
const Vector3f kZero(0, 0, 0);

dtObstacleAvoidanceParams Preset(uint8_t divs, uint8_t rings, uint8_t depth)
{
    dtObstacleAvoidanceParams p = dtDefaultObstacleAvoidanceParams();
    p.adaptiveDivs = divs;
    p.adaptiveRings = rings;
    p.adaptiveDepth = depth;
    return p;
}
} // namespace

TEST(ObstacleAvoidanceTest, NothingToAvoidGivesTheDesiredVelocity)
{
    dtObstacleAvoidanceQuery q;
    q.reset(kZero, 0.5f, 2.0f);
    const Vector3f dvel(1.5f, 0, -0.5f);
    Vector3f nvel;
    EXPECT_EQ(0, q.sampleVelocityAdaptive(kZero, dvel, 0.5f, 2.0f, 2.0f, nvel, 2.0f, Preset(7, 3, 3)));
    EXPECT_EQ(dvel, nvel);
    // Horizon 0 likewise, even with a neighbour.
    q.addCircle(Vector3f(2, 0, 0), 0.5f, 0.5f, kZero);
    EXPECT_EQ(0, q.sampleVelocityAdaptive(kZero, dvel, 0.5f, 2.0f, 2.0f, nvel, 0.0f, Preset(7, 3, 3)));
    EXPECT_EQ(dvel, nvel);
}

TEST(ObstacleAvoidanceTest, CandidateCountsFollowThePreset)
{
    dtObstacleAvoidanceQuery q;
    q.reset(kZero, 0.5f, 2.0f);
    q.addCircle(Vector3f(10, 0, 10), 0.5f, 0.5f, kZero);
    // Desired velocity well below vmax: no candidate is too fast.
    const Vector3f dvel(0.5f, 0, 0);
    Vector3f nvel;
    struct Case
    {
        uint8_t divs, rings, depth;
        int candidates;
    } cases[] = {{7, 3, 3, 66}, {5, 2, 1, 11}, {5, 2, 2, 22}, {7, 2, 3, 45}, {9, 5, 1, 22}, {0, 0, 2, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(c.candidates, q.sampleVelocityAdaptive(kZero, dvel, 0.5f, 2.0f, 20.0f, nvel, 2.0f,
                                                         Preset(c.divs, c.rings, c.depth)))
            << int(c.divs) << " " << int(c.rings) << " " << int(c.depth);
    // Depth 0: no candidate, the biased desired velocity with the side term.
    EXPECT_EQ(0, q.sampleVelocityAdaptive(kZero, Vector3f(1, 0, 2), 0.5f, 2.0f, 20.0f, nvel, 2.0f,
                                          Preset(7, 3, 0)));
    EXPECT_FLOAT_EQ(0.7f * 1 + 0.04f * 2, nvel.x);
    EXPECT_FLOAT_EQ(0.7f * 2 - 0.04f * 1, nvel.z);
    // vmax 0: zero velocity.
    EXPECT_EQ(0, q.sampleVelocityAdaptive(kZero, dvel, 0.5f, 2.0f, 0.0f, nvel, 2.0f, Preset(7, 3, 3)));
    EXPECT_EQ(kZero, nvel);
}

TEST(ObstacleAvoidanceTest, WallsInFrontAreAddedAndTouchingOnesStopTheAgent)
{
    dtObstacleAvoidanceQuery q;
    q.reset(kZero, 0.5f, 2.0f);
    // Facing the agent (front side), facing away (dropped), and touching from behind (kept).
    q.addSegment(Vector3f(-1, 0, 3), Vector3f(1, 0, 3));
    EXPECT_EQ(1, q.getSegmentCount());
    q.addSegment(Vector3f(1, 0, 3), Vector3f(-1, 0, 3));
    EXPECT_EQ(1, q.getSegmentCount()) << "a wall facing away is not added";

    dtObstacleAvoidanceQuery t;
    t.reset(kZero, 0.5f, 2.0f);
    t.addSegment(Vector3f(-1, 0, 0.04f), Vector3f(1, 0, 0.04f));
    ASSERT_EQ(1, t.getSegmentCount());
    Vector3f nvel;
    const dtObstacleAvoidanceParams params = Preset(7, 3, 3);
    t.sampleVelocityAdaptive(kZero, Vector3f(0, 0, 1), 0.5f, 2.0f, 2.0f, nvel, 2.0f, params);
    float tmin = -1;
    // Moving into the wall: tmin 0 and the highest time penalty, 2 / 0.1 = 20 (plus the
    // current-velocity term 0.1 * 1 / 2).
    const float into = t.processSample(0, 1, 0, 0, 0, 1, &tmin);
    EXPECT_EQ(0.0f, tmin);
    EXPECT_FLOAT_EQ(20.0f + 0.05f, into);
    // Moving away: the wall is ignored, the full horizon.
    const float away = t.processSample(0, -1, 0, 0, 0, -1, &tmin);
    EXPECT_EQ(2.0f, tmin);
    EXPECT_FLOAT_EQ(2.0f / 1.1f + 0.05f, away);

    // A wall ahead at distance 1 is met after 1 s at speed 1; the time counts double.
    q.sampleVelocityAdaptive(kZero, Vector3f(0, 0, 1), 0.5f, 2.0f, 2.0f, nvel, 10.0f, params);
    q.processSample(0, 3, 0, 0, 0, 1, &tmin);
    EXPECT_FLOAT_EQ(2.0f, tmin);
}

TEST(ObstacleAvoidanceTest, NeighboursAndShapesTurnTheVelocityAway)
{
    // A neighbour straight ahead standing still: the agent turns aside.
    dtObstacleAvoidanceQuery q;
    q.reset(kZero, 0.5f, 2.0f);
    q.addCircle(Vector3f(0, 0, 2), 0.5f, 0.5f, kZero);
    Vector3f nvel;
    const dtObstacleAvoidanceParams params = Preset(7, 3, 3);
    const Vector3f dvel(0, 0, 2);
    EXPECT_GT(q.sampleVelocityAdaptive(kZero, dvel, 0.5f, 2.0f, 2.0f, nvel, 2.0f, params), 0);
    EXPECT_GT(std::fabs(nvel.x), 0.1f);

    // A neighbour that does not see the agent (weight 1) is a moving obstacle: a candidate
    // equal to its velocity never closes in.
    dtObstacleAvoidanceQuery m;
    m.reset(kZero, 0.5f, 2.0f);
    m.addCircle(Vector3f(0, 0, 2), 0.5f, 1.0f, Vector3f(0, 0, 1));
    m.sampleVelocityAdaptive(kZero, dvel, 0.5f, 2.0f, 2.0f, nvel, 2.0f, params);
    float tmin = 0;
    m.processSample(0, 1, 0, 0, 0, 2, &tmin);
    EXPECT_EQ(2.0f, tmin);
    m.processSample(0, 2, 0, 0, 0, 2, &tmin);
    EXPECT_LT(tmin, 2.0f);

    // A lying capsule ahead across the path (circles at its ends and a shape between).
    dtObstacleAvoidanceQuery c;
    c.reset(kZero, 0.5f, 2.0f);
    c.addCapsule(Vector3f(0.3f, 0.5f, 2.0f), Vector3f(0.5f, 2.0f, 0.5f), Vector3f(1, 0, 0), kZero);
    EXPECT_EQ(2, c.getCircleCount());
    EXPECT_EQ(1, c.getShapeCount());
    c.sampleVelocityAdaptive(kZero, dvel, 0.5f, 2.0f, 2.0f, nvel, 2.0f, params);
    c.processSample(0, 2, 0, 0, 0, 2, &tmin);
    EXPECT_LT(tmin, 1.0f) << "straight on hits the shape";
    EXPECT_GT(std::fabs(nvel.x) + std::fabs(std::min(nvel.z, 0.0f)), 0.1f);

    // A box ahead: only the edges facing the agent and their vertices are added.
    dtObstacleAvoidanceQuery b;
    b.reset(kZero, 0.5f, 2.0f);
    b.addBox(Vector3f(0, 0.5f, 3), Vector3f(1, 1, 0.5f), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
             Vector3f(0, 0, 1), kZero);
    EXPECT_GE(b.getShapeCount(), 1);
    EXPECT_LE(b.getShapeCount(), 3);
    EXPECT_GE(b.getCircleCount(), b.getShapeCount() + 1);
    // Two runs give the same velocity, bit for bit.
    Vector3f v1, v2;
    b.sampleVelocityAdaptive(kZero, dvel, 0.5f, 2.0f, 2.0f, v1, 2.0f, params);
    b.sampleVelocityAdaptive(kZero, dvel, 0.5f, 2.0f, 2.0f, v2, 2.0f, params);
    EXPECT_EQ(0, memcmp(&v1, &v2, sizeof(v1)));
    EXPECT_NE(dvel, v1);
}
