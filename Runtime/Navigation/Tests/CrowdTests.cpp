// Crowd slots, destinations and path requests, obstacles, and a walk around a hole.

#include "Runtime/Navigation/Crowd.h"
#include "Runtime/Navigation/ProximityGrid.h"
#include "Runtime/Navigation/Tests/NavGridFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace navtest;

namespace
{
// Drives a crowd on small grid meshes through its public calls and checks the agent and obstacle
// records after each step. The fixture builds the mesh first, then a crowd with room for four
// agents, so the fifth addition forces growth. Setting a destination may queue a path request, and
// updateMoveRequests has to run, perhaps several times, before the corridor reaches the new
// target. The last test checks corners and sampled velocities around a hole, and runs twice to
// show that results repeat bit for bit.
dtCrowdAgentParams AgentParams()
{
    dtCrowdAgentParams p{};
    p.radius = 0.5f;
    p.height = 2.0f;
    p.maxAcceleration = 8.0f;
    p.maxSpeed = 3.5f;
    p.stoppingDistance = 0.0f;
    p.walkableMask = 0xffffffffu;
    p.priority = 49;
    p.updateFlags = DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_AUTO_REPATH;
    p.obstacleAvoidanceType = 4;
    return p;
}
} // namespace

class CrowdTest : public NavGridTest
{
protected:
    // The crowd was given the fixture's mesh, so it goes before the base class tears down.
    void TearDown() override
    {
        delete crowd;
        crowd = nullptr;
        NavGridTest::TearDown();
    }
    // The ASSERT lines return from this helper alone: a failure here is reported, but the calling
    // test carries on.
    void makeCrowd(int tilesX, int tilesZ, bool hole = false)
    {
        makeGrid(tilesX, tilesZ, hole);
        crowd = new dtCrowd();
        ASSERT_TRUE(crowd->init(4));
        ASSERT_TRUE(crowd->setNavMesh(mesh.get(), nullptr, 10 * 0.5f, 4096));
    }
    // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value. On
    // failure the handle is not a usable slot.
    int add(const Vector3f& pos)
    {
        int h = -1;
        EXPECT_TRUE(crowd->addAgent(pos, AgentParams(), &h));
        return h;
    }
    // Runs the path requests until none waits.
    int settle()
    {
        // The limit of 100 ends the loop if a request never completes. The number of updates is
        // returned so that a test can bound the work.
        int updates = 0;
        while (crowd->getWaitingCount() > 0 && updates < 100)
        {
            crowd->updateMoveRequests();
            ++updates;
        }
        return updates;
    }
    // An owning raw pointer: a test that builds a second crowd must delete the first one itself.
    dtCrowd* crowd = nullptr;
};

TEST_F(CrowdTest, InitWritesThePresetsAndTheDefaults)
{
    // This crowd never gets init, so the two values come from the constructor.
    dtCrowd fresh;
    EXPECT_EQ(2.0f, fresh.getTimeHorizon());
    EXPECT_EQ(100, fresh.getPathIterationBudget());
    makeCrowd(1, 1);
    for (int i = 0; i < DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS; ++i)
    {
        const dtObstacleAvoidanceParams& p = crowd->getObstacleAvoidanceParams(i);
        EXPECT_EQ(0.7f, p.velBias);
        EXPECT_EQ(0.2f, p.weightDesVel);
        EXPECT_EQ(0.1f, p.weightCurVel);
        EXPECT_EQ(2.0f, p.weightToi);
        EXPECT_EQ(7, p.adaptiveDivs);
        EXPECT_EQ(3, p.adaptiveRings);
        EXPECT_EQ(3, p.adaptiveDepth);
    }
    EXPECT_EQ(4, crowd->getAgentCapacity());
    EXPECT_EQ(4, crowd->getObstacleCapacity());
    // makeCrowd passes 10 * 0.5 = 5 as the radius; the extents are 2 times that in x and z and 1.5
    // times in y.
    EXPECT_EQ(Vector3f(10, 7.5f, 10), crowd->getQueryExtents());
    EXPECT_EQ(0xffffffffu, crowd->getDefaultFilter()->areaMask);
    ASSERT_NE(nullptr, crowd->getGrid());
    // (4 agents + 4 obstacles) x 8 entries.
    EXPECT_EQ(64, crowd->getGrid()->getPoolSize());
    for (int i = 0; i < DT_CROWD_SLICE_QUERIES; ++i)
        EXPECT_NE(nullptr, dtCrowdSliceQuery(i));
    // A negative horizon is held at zero rather than refused.
    crowd->setTimeHorizon(-1.0f);
    EXPECT_EQ(0.0f, crowd->getTimeHorizon());
    // The slice queries are reached through a free function, not through a crowd, so purge has to
    // clear them for the null check to hold.
    crowd->purge();
    EXPECT_EQ(nullptr, dtCrowdSliceQuery(0));
}

TEST_F(CrowdTest, SlotsGrowDoubleAndFreedSlotsAreReused)
{
    makeCrowd(1, 1);
    std::vector<int> handles;
    for (int i = 0; i < 4; ++i)
        handles.push_back(add(Vector3f(0.5f + i, 0, 0.5f)));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), handles);
    const int fifth = add(Vector3f(0.5f, 0, 2.5f));
    EXPECT_EQ(4, fifth);
    EXPECT_EQ(8, crowd->getAgentCapacity());
    EXPECT_EQ(96, crowd->getGrid()->getPoolSize()) << "(8 agents + 4 obstacles) x 8";
    // The four older agents are read after the growth: handles, positions and corridors must have
    // survived it.
    for (int i = 0; i < 4; ++i)
    {
        const dtCrowdAgent* ag = crowd->getAgent(handles[i]);
        EXPECT_NE(0, ag->flags & DT_CROWD_AGENT_ACTIVE);
        EXPECT_EQ(Vector3f(0.5f + i, 0, 0.5f), ag->npos);
        EXPECT_EQ(polyAt(Vector3f(0.5f + i, 0, 0.5f)), ag->corridor.getFirstPoly());
    }
    // A new agent's record.
    const dtCrowdAgent* ag = crowd->getAgent(fifth);
    EXPECT_EQ(DT_CROWDAGENT_STATE_IDLE, ag->state);
    EXPECT_EQ(-1.0f, ag->remainingDistance);
    EXPECT_EQ(DT_CROWD_AGENT_ACTIVE, ag->flags);
    EXPECT_FALSE(crowd->hasPath(fifth));

    // removeAgent takes the handle by pointer and overwrites it with -1, hence the copy. The next
    // agent gets the freed slot 2, not a new one at the end.
    int two = handles[2];
    crowd->removeAgent(&two);
    EXPECT_EQ(-1, two);
    EXPECT_EQ(0, crowd->getAgent(2)->flags & DT_CROWD_AGENT_ACTIVE);
    EXPECT_EQ(2, add(Vector3f(3.5f, 0, 3.5f)));
    // Far from the mesh: no slot is used.
    int none = 7;
    // The start value 7 proves that a failed addAgent writes -1 to the handle.
    EXPECT_FALSE(crowd->addAgent(Vector3f(100, 0, 100), AgentParams(), &none));
    EXPECT_EQ(-1, none);

    // Obstacles double too and take their shapes.
    std::vector<int> obstacles(5);
    for (int& o : obstacles)
        ASSERT_TRUE(crowd->addObstacle(&o));
    EXPECT_EQ(8, crowd->getObstacleCapacity());
    EXPECT_EQ(DT_CROWD_OBSTACLE_CAPSULE, crowd->getObstacle(obstacles[4])->shape);
    // The half extents are those of the box along the world axes. Its x axis points along world z
    // and its z axis along world -x, so (1, 2, 3) becomes (3, 2, 1); the sign of an axis does not
    // matter.
    crowd->setObstacleBox(obstacles[1], Vector3f(1, 2, 3), Vector3f(0, 0, 1), Vector3f(0, 1, 0),
                          Vector3f(-1, 0, 0));
    EXPECT_EQ(Vector3f(3, 2, 1), crowd->getObstacle(obstacles[1])->halfExtents);
    crowd->setObstacleCapsule(obstacles[0], Vector3f(0.5f, 1.5f, 0.5f), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
                              Vector3f(0, 0, 1));
    EXPECT_EQ(Vector3f(0.5f, 1.5f, 0.5f), crowd->getObstacle(obstacles[0])->halfExtents);
    int o3 = obstacles[3];
    crowd->removeObstacle(&o3);
    // Removal marks the slot through its shape, and the next obstacle takes that slot again.
    EXPECT_EQ(DT_CROWD_OBSTACLE_FREE, crowd->getObstacle(3)->shape);
    int again = -1;
    ASSERT_TRUE(crowd->addObstacle(&again));
    EXPECT_EQ(3, again);
}

TEST_F(CrowdTest, DestinationsQueueOnceAndTheLastPolygonNeedsNoSearch)
{
    // The agent never walks in this test. It keeps standing on its first polygon, so changes in
    // its corridor come from the requests and resets alone.
    makeCrowd(2, 1);
    const int h = add(Vector3f(0.5f, 0, 0.5f));
    // On the polygon the fresh corridor already ends on: the target moves, nothing queues.
    ASSERT_TRUE(crowd->setDestination(h, Vector3f(0.7f, 0, 0.8f)));
    EXPECT_EQ(0, crowd->getAgent(h)->flags & DT_CROWD_AGENT_PATH_PENDING);
    EXPECT_EQ(0, crowd->getWaitingCount());
    EXPECT_EQ(Vector3f(0.7f, 0, 0.8f), crowd->getAgent(h)->corridor.getTarget());
    EXPECT_EQ(DT_CROWDAGENT_STATE_WALKING, crowd->getAgent(h)->state);

    // Two destinations before the update: queued once, the second one is searched.
    ASSERT_TRUE(crowd->setDestination(h, Vector3f(3.5f, 0, 3.5f)));
    ASSERT_TRUE(crowd->setDestination(h, Vector3f(6.5f, 0, 2.5f)));
    EXPECT_EQ(1, crowd->getWaitingCount());
    EXPECT_NE(0, crowd->getAgent(h)->flags & DT_CROWD_AGENT_PATH_PENDING);
    EXPECT_EQ(Vector3f(6.5f, 0, 2.5f), crowd->getAgent(h)->destination);
    // The corridor must end on the second destination; (3.5, 3.5), set first, leaves no trace.
    settle();
    const dtCrowdAgent* ag = crowd->getAgent(h);
    EXPECT_EQ(0, ag->flags & DT_CROWD_AGENT_PATH_PENDING);
    EXPECT_EQ(DT_CROWDAGENT_TARGET_NONE, ag->targetState);
    EXPECT_EQ(polyAt(Vector3f(6.5f, 0, 2.5f)), ag->corridor.getLastPoly());
    EXPECT_EQ(Vector3f(6.5f, 0, 2.5f), ag->corridor.getTarget());
    EXPECT_TRUE(crowd->hasPath(h));
    EXPECT_FALSE(ag->corridor.isPartial());
    EXPECT_FALSE(ag->corridor.isStale());

    // A changed walkable mask marks the walking agent's corridor stale without stopping it.
    dtCrowdAgentParams p = AgentParams();
    // Clearing the top bit is enough: the mask differs from the one the path was searched with,
    // whether or not the path crosses that area.
    p.walkableMask = 0x7fffffffu;
    crowd->updateAgentParameters(h, p);
    EXPECT_TRUE(ag->corridor.isStale());
    EXPECT_EQ(DT_CROWDAGENT_STATE_WALKING, ag->state);
    EXPECT_EQ(0x7fffffffu, crowd->getFilter(h)->areaMask);
    // A stale corridor's last polygon no longer takes the target without a search.
    ASSERT_TRUE(crowd->setDestination(h, Vector3f(6.6f, 0, 2.6f)));
    EXPECT_EQ(1, crowd->getWaitingCount());

    // resetPath: idle, standing on its first polygon.
    crowd->resetPath(h);
    EXPECT_EQ(DT_CROWDAGENT_STATE_IDLE, ag->state);
    EXPECT_EQ(0, ag->flags & (DT_CROWD_AGENT_PATH_PENDING | DT_CROWD_AGENT_DESTINATION_SET));
    EXPECT_EQ(1, ag->corridor.getPathCount());
    crowd->updateMoveRequests();
    EXPECT_EQ(0, crowd->getWaitingCount()) << "the cancelled request leaves the list";
    // No polygon near the destination: false, the path is kept.
    EXPECT_FALSE(crowd->setDestination(h, Vector3f(100, 0, 100)));
    // The refused destination leaves no target polygon behind.
    EXPECT_EQ(0u, ag->targetRef);
}

TEST_F(CrowdTest, ASearchRunsWithinTheBudgetAndANewTargetCancelsIt)
{
    // The mesh spans 24 by 24 with a hole from 3 to 21. Start and end face each other across the
    // hole, so the search has to go a long way round, more than one update's budget of 100
    // iterations allows.
    makeGrid(6, 6, true, 3.0f, 21.0f);
    crowd = new dtCrowd();
    ASSERT_TRUE(crowd->init(4));
    ASSERT_TRUE(crowd->setNavMesh(mesh.get(), nullptr, 5.0f, 4096));
    const Vector3f s(0.5f, 0, 12.2f), e(23.5f, 0, 11.8f);
    const int h = add(s);
    ASSERT_TRUE(crowd->setDestination(h, e));
    // The same search as the queue's test: between 200 and 300 iterations, three updates.
    crowd->updateMoveRequests();
    EXPECT_EQ(DT_CROWDAGENT_TARGET_SEARCHING, crowd->getAgent(h)->targetState);
    EXPECT_EQ(1, crowd->getAgent(h)->corridor.getPathCount()) << "stands on its first polygon";
    crowd->updateMoveRequests();
    EXPECT_EQ(DT_CROWDAGENT_TARGET_SEARCHING, crowd->getAgent(h)->targetState);
    // Two updates cover 200 iterations without reaching the end; the third completes the search
    // and hands the path to the agent.
    crowd->updateMoveRequests();
    EXPECT_EQ(DT_CROWDAGENT_TARGET_NONE, crowd->getAgent(h)->targetState);
    EXPECT_EQ(polyAt(e), crowd->getAgent(h)->corridor.getLastPoly());

    // A new target polygon while searching cancels the search and queues again.
    crowd->resetPath(h);
    ASSERT_TRUE(crowd->setDestination(h, e));
    crowd->updateMoveRequests();
    ASSERT_EQ(DT_CROWDAGENT_TARGET_SEARCHING, crowd->getAgent(h)->targetState);
    // The reference is kept here because getCurrentRequest returns 0 once the new target has
    // cancelled the search. The queue must then report the old reference as failed, so that its
    // result cannot reach the agent.
    const unsigned int first = crowd->getCurrentRequest();
    ASSERT_TRUE(crowd->setDestination(h, Vector3f(23.5f, 0, 23.5f)));
    EXPECT_EQ(DT_CROWDAGENT_TARGET_QUEUED, crowd->getAgent(h)->targetState);
    EXPECT_EQ(0u, crowd->getCurrentRequest());
    EXPECT_EQ(DT_FAILURE, crowd->getPathQueue().getRequestStatus(first));
    settle();
    EXPECT_EQ(polyAt(Vector3f(23.5f, 0, 23.5f)), crowd->getAgent(h)->corridor.getLastPoly());

    // Removing a searching agent frees the queue.
    ASSERT_TRUE(crowd->setDestination(h, s));
    crowd->updateMoveRequests();
    // A copy, because removeAgent writes -1 through the pointer.
    int hh = h;
    crowd->removeAgent(&hh);
    EXPECT_EQ(0, crowd->getWaitingCount());
    EXPECT_EQ(0u, crowd->getCurrentRequest());
}

TEST_F(CrowdTest, SetPathAcceptsPathsThroughTheAgentsPolygonAndRejectsOthers)
{
    // Five tiles in a row make a strip 20 long, enough to put a path out of the agent's reach at
    // the far end.
    makeCrowd(5, 1);
    const int h = add(Vector3f(0.5f, 0, 0.5f));
    const Vector3f target(6.5f, 0, 0.5f);
    std::vector<dtPolyRef> path = findPath(Vector3f(0.5f, 0, 0.5f), target);
    // The path starts on the agent's own polygon, so it is taken without a search: the agent walks
    // at once and already has corners.
    crowd->setPath(h, Vector3f(0.5f, 0, 0.5f), target, path.data(), static_cast<int>(path.size()), false);
    const dtCrowdAgent* ag = crowd->getAgent(h);
    EXPECT_EQ(DT_CROWDAGENT_STATE_WALKING, ag->state);
    EXPECT_EQ(path.back(), ag->corridor.getLastPoly());
    EXPECT_GT(ag->ncorners, 0);
    EXPECT_EQ(target, ag->destination);
    // A path far away whose start the agent cannot walk back to within one move (20 cells
    // away, more than the 16 polygons a move visits): rejected.
    crowd->resetPath(h);
    std::vector<dtPolyRef> far = findPath(Vector3f(19.5f, 0, 3.5f), Vector3f(18.5f, 0, 3.5f));
    crowd->setPath(h, Vector3f(19.5f, 0, 3.5f), Vector3f(18.5f, 0, 3.5f), far.data(),
                   static_cast<int>(far.size()), false);
    // Rejection does not leave the agent on the foreign path: it stands idle on its own first
    // polygon, with a corridor marked invalid.
    EXPECT_EQ(DT_CROWDAGENT_STATE_IDLE, ag->state);
    EXPECT_FALSE(ag->corridor.isValid()) << "pathStatus 2";
    EXPECT_EQ(polyAt(Vector3f(0.5f, 0, 0.5f)), ag->corridor.getFirstPoly());
}

// The agent crosses a 3 x 3 tile mesh whose centre cells are missing.
struct HoleRun
{
    // One pass's results. The first three are compared between the two passes; straightNvel is
    // compared with the desired velocity inside the pass.
    std::vector<dtPolyRef> corridor;
    std::vector<Vector3f> corners;
    Vector3f nvel;
    Vector3f straightNvel;
};

TEST_F(CrowdTest, AroundAHoleTheCorridorAndVelocityAvoidItAndRunsRepeat)
{
    HoleRun runs[2];
    for (HoleRun& run : runs)
    {
        // makeCrowd overwrites the crowd pointer, so the previous pass's objects are released
        // here, the crowd before its mesh is replaced. In the first pass both are still null or
        // unused. The crowd of the last pass is left to TearDown.
        delete crowd;
        dtFreeNavMeshQuery(query);
        query = nullptr;
        makeCrowd(3, 3, true);
        const Vector3f s(0.5f, 0, 6.2f), e(11.5f, 0, 5.8f);
        const int h = add(s);
        ASSERT_TRUE(crowd->setDestination(h, e));
        EXPECT_LE(settle(), 3);
        const dtCrowdAgent* ag = crowd->getAgent(h);
        ASSERT_EQ(polyAt(e), ag->corridor.getLastPoly());
        run.corridor.assign(ag->corridor.getPath(), ag->corridor.getPath() + ag->corridor.getPathCount());
        Vector3f verts[16];
        unsigned char flags[16];
        dtPolyRef polys[16];
        int n = 0;
        // findCorners is asked for at most 16 corners, the size of the three arrays.
        ASSERT_TRUE(
            dtStatusSucceed(ag->corridor.findCorners(verts, flags, polys, &n, 16, crowd->getNavMeshQuery())));
        ASSERT_GE(n, 2);
        run.corners.assign(verts, verts + n);
        // No corner and no leg passes over the hole (3..9 in x and z).
        Vector3f prev = s;
        for (const Vector3f& c : run.corners)
        {
            // Each leg is sampled at 21 points from end to end. The 0.001 margin allows corners
            // that lie exactly on the rim of the hole, at 3 or 9.
            for (int k = 0; k <= 20; ++k)
            {
                const float t = k / 20.0f;
                const float x = prev.x + (c.x - prev.x) * t, z = prev.z + (c.z - prev.z) * t;
                EXPECT_FALSE(x > 3.001f && x < 8.999f && z > 3.001f && z < 8.999f) << x << " " << z;
            }
            prev = c;
        }

        // A capsule crowd obstacle straight ahead, a little to the left of the way to the
        // first corner: the chosen velocity turns away from it (to the right).
        int o = -1;
        ASSERT_TRUE(crowd->addObstacle(&o));
        const Vector3f dir(run.corners[0].x - s.x, 0, run.corners[0].z - s.z);
        const float len = std::sqrt(dir.x * dir.x + dir.z * dir.z);
        const Vector3f u(dir.x / len, 0, dir.z / len);
        // The direction turned by a quarter: for u = (1, 0, 0) it is (0, 0, 1).
        const Vector3f left(-u.z, 0, u.x);
        // 1.5 ahead and 0.1 to the left. The radii add up to 0.5 + 0.4 = 0.9, so the obstacle
        // blocks the way without touching the agent, and the small shift makes passing on the
        // right the shorter detour. Dead ahead, neither side would be preferred.
        const Vector3f centre(s.x + u.x * 1.5f + left.x * 0.1f, 1.0f, s.z + u.z * 1.5f + left.z * 0.1f);
        crowd->setObstacleTransform(o, centre, Vector3f(0, 0, 0));
        crowd->setObstacleCapsule(o, Vector3f(0.4f, 1.0f, 0.4f), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
                                  Vector3f(0, 0, 1));
        const dtCrowdObstacle* ob = crowd->getObstacle(o);
        // The query is filled by hand from the crowd's own records, so the velocity choice is
        // tested without a full crowd update.
        dtObstacleAvoidanceQuery q;
        q.reset(ag->npos, ag->params.radius, ag->params.height);
        q.addCapsule(ob->position, ob->extents, ob->axisY, ob->velocity);
        const Vector3f dvel(u.x * 3.5f, 0, u.z * 3.5f);
        const dtObstacleAvoidanceParams& params =
            crowd->getObstacleAvoidanceParams(ag->params.obstacleAvoidanceType);
        EXPECT_GT(q.sampleVelocityAdaptive(ag->vel, dvel, ag->params.radius, ag->params.height, 3.5f,
                                           run.nvel, crowd->getTimeHorizon(), params),
                  0);
        // The part of the velocity along left; below zero means to the right. The limit of -0.1
        // asks for a clear turn, not for rounding noise.
        const float side = run.nvel.x * left.x + run.nvel.z * left.z;
        EXPECT_LT(side, -0.1f) << "turned away from the obstacle";
        // Without the obstacle nothing changes.
        dtObstacleAvoidanceQuery empty;
        empty.reset(ag->npos, ag->params.radius, ag->params.height);
        empty.sampleVelocityAdaptive(ag->vel, dvel, 0.5f, 2.0f, 3.5f, run.straightNvel, 2.0f, params);
        // Compared exactly: with nothing to avoid, the desired velocity of 3.5 along u must come
        // back unchanged.
        EXPECT_EQ(dvel, run.straightNvel);
    }
    EXPECT_EQ(runs[0].corridor, runs[1].corridor);
    // Equal sizes are asserted first because memcmp below reads the same number of bytes from
    // both. Comparing bytes is stricter than comparing floats: it even tells 0 from -0.
    ASSERT_EQ(runs[0].corners.size(), runs[1].corners.size());
    EXPECT_EQ(
        0, memcmp(runs[0].corners.data(), runs[1].corners.data(), runs[0].corners.size() * sizeof(Vector3f)));
    EXPECT_EQ(0, memcmp(&runs[0].nvel, &runs[1].nvel, sizeof(Vector3f)));
}
