// The crowd's frame update: slices, walking around a hole, braking, off-mesh links.

#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Navigation/Crowd.h"
#include "Runtime/Navigation/Tests/NavGridFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace navtest;

TEST(CrowdSlicesTest, SliceCountsAndSizes)
{
    struct Case
    {
        int agents;
        unsigned workers;
        int slices;
    } cases[] = {{99, 3, 1}, {100, 3, 2}, {2000, 3, 16}, {2000, 0, 1}, {5, 7, 1}, {400, 1, 8}, {1000, 1, 8}};
    for (const Case& c : cases)
        EXPECT_EQ(c.slices, dtCrowdSliceCount(c.agents, c.workers)) << c.agents << " " << c.workers;
    int sizes[16];
    dtCrowdSliceSizes(10, 3, sizes);
    EXPECT_EQ((std::vector<int>{3, 3, 4}), std::vector<int>(sizes, sizes + 3));
    dtCrowdSliceSizes(2000, 16, sizes);
    EXPECT_EQ(125, sizes[0]);
    EXPECT_EQ(125, sizes[15]);
}

namespace
{
dtCrowdAgentParams WalkerParams(uint8_t updateFlags, float maxSpeed = 3.5f)
{
    dtCrowdAgentParams p{};
    p.radius = 0.5f;
    p.height = 2.0f;
    p.maxAcceleration = 8.0f;
    p.maxSpeed = maxSpeed;
    p.walkableMask = 0xffffffffu;
    p.priority = 49;
    p.updateFlags = updateFlags;
    p.obstacleAvoidanceType = 4;
    return p;
}
} // namespace

class CrowdUpdateTest : public NavGridTest
{
protected:
    void TearDown() override
    {
        delete crowd;
        crowd = nullptr;
        NavGridTest::TearDown();
    }
    void makeCrowd()
    {
        crowd = new dtCrowd();
        ASSERT_TRUE(crowd->init(4));
        ASSERT_TRUE(crowd->setNavMesh(mesh.get(), nullptr, 5.0f, 4096));
    }
    dtCrowd* crowd = nullptr;
};

TEST_F(CrowdUpdateTest, AnAgentWalksAroundTheHoleAndArrivesTheSameWayTwice)
{
    std::vector<Vector3f> runs[2];
    for (std::vector<Vector3f>& positions : runs)
    {
        delete crowd;
        dtFreeNavMeshQuery(query);
        query = nullptr;
        makeGrid(3, 3, true);
        makeCrowd();
        int h = -1;
        ASSERT_TRUE(crowd->addAgent(Vector3f(0.5f, 0, 6.2f),
                                    WalkerParams(DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_AUTO_BRAKING), &h));
        const Vector3f e(11.5f, 0, 5.8f);
        ASSERT_TRUE(crowd->setDestination(h, e));
        for (int step = 0; step < 1000; ++step)
        {
            crowd->update(0.02f);
            const Vector3f p = crowd->getAgent(h)->npos;
            positions.push_back(p);
            ASSERT_FALSE(p.x > 3.0f + 0.01f && p.x < 9.0f - 0.01f && p.z > 3.0f + 0.01f && p.z < 9.0f - 0.01f)
                << "over the hole at step " << step << ": " << p.x << " " << p.z;
            if (Magnitude(p - e) < 1e-3f && crowd->getAgent(h)->vel == Vector3f(0, 0, 0))
                break;
        }
        EXPECT_LT(Magnitude(positions.back() - e), 1e-3f) << "arrived";
        EXPECT_LT(positions.size(), 1000u);
        // Around the hole: the straight line is blocked, so the walk is clearly longer.
        float walked = 0;
        for (size_t i = 1; i < positions.size(); ++i)
            walked += Magnitude(positions[i] - positions[i - 1]);
        EXPECT_GT(walked, 12.0f);
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    EXPECT_EQ(0, memcmp(runs[0].data(), runs[1].data(), runs[0].size() * sizeof(Vector3f)));
}

TEST_F(CrowdUpdateTest, AutoBrakingStartsTwoRadiiFromTheEnd)
{
    makeGrid(2, 1);
    makeCrowd();
    int h = -1;
    dtCrowdAgentParams p = WalkerParams(DT_CROWD_AUTO_BRAKING);
    p.maxAcceleration = 1000.0f;
    ASSERT_TRUE(crowd->addAgent(Vector3f(0.5f, 0, 2), p, &h));
    const Vector3f e(7.5f, 0, 2);
    ASSERT_TRUE(crowd->setDestination(h, e));
    bool braked = false;
    for (int step = 0; step < 500 && !braked; ++step)
    {
        const float before = Magnitude(crowd->getAgent(h)->npos - e);
        crowd->update(0.02f);
        if ((crowd->getAgent(h)->flags & DT_CROWD_AGENT_BRAKING) != 0)
        {
            braked = true;
            EXPECT_LT(before, 1.0f);
            EXPECT_GT(before, 1.0f - 3.5f * 0.02f - 1e-4f);
        }
        else
            EXPECT_GE(before, 0.999f);
    }
    EXPECT_TRUE(braked);
    for (int step = 0; step < 200; ++step)
        crowd->update(0.02f);
    EXPECT_LT(Magnitude(crowd->getAgent(h)->npos - e), 1e-4f) << "snapped onto the end";
    EXPECT_EQ(Vector3f(0, 0, 0), crowd->getAgent(h)->vel);
}

TEST_F(CrowdUpdateTest, OffMeshLinksAreCrossedAtTwiceTheSpeedAndOneAtATime)
{
    // Two islands 0..3 and 12..16 in x; a one-way link from (2.5, 2) to (12.5, 2), 10 long.
    makeMesh();
    for (int tx = 0; tx < 4; ++tx)
    {
        TileOptions o{tx, 0};
        o.hasHole = true;
        o.holeMinX = 3.0f;
        o.holeMaxX = 12.0f;
        o.holeMinZ = -1.0f;
        o.holeMaxZ = 5.0f;
        blobs.push_back(MakeGridTile(o));
        ASSERT_EQ(DT_SUCCESS, add(blobs.back()));
    }
    query = dtAllocNavMeshQuery(mesh.get(), 4096);
    ASSERT_NE(0u, mesh->addOffMeshConnection(OffMeshParams(Vector3f(2.5f, 0, 2), Vector3f(12.5f, 0, 2))));
    makeCrowd();
    const dtCrowdAgentParams p = WalkerParams(DT_CROWD_AUTO_TRAVERSE_OFFMESH_LINK, 2.0f);
    int a = -1, b = -1;
    ASSERT_TRUE(crowd->addAgent(Vector3f(1.5f, 0, 2), p, &a));
    ASSERT_TRUE(crowd->addAgent(Vector3f(0.5f, 0, 2), p, &b));
    ASSERT_TRUE(crowd->setDestination(a, Vector3f(15.5f, 0, 2)));
    ASSERT_TRUE(crowd->setDestination(b, Vector3f(15.5f, 0, 2)));
    int aStart = -1, aEnd = -1, bStart = -1;
    bool bWaited = false;
    for (int step = 0; step < 600; ++step)
    {
        crowd->update(0.02f);
        const dtCrowdAgent* ag = crowd->getAgent(a);
        const dtCrowdAgent* bg = crowd->getAgent(b);
        if (aStart < 0 && ag->state == DT_CROWDAGENT_STATE_OFFMESH)
        {
            aStart = step;
            const dtCrowdAgentAnimation* anim = crowd->getAgentAnimation(a);
            EXPECT_FLOAT_EQ(10.0f, anim->tmax);
            EXPECT_TRUE(crowd->isOffMeshLinkOccupied(anim->linkRef));
        }
        if (aStart >= 0 && aEnd < 0 && ag->state != DT_CROWDAGENT_STATE_OFFMESH)
            aEnd = step;
        const bool waiting =
            bg->state == DT_CROWDAGENT_STATE_WAITING_OFFMESH && ag->state == DT_CROWDAGENT_STATE_OFFMESH;
        if (waiting && bWaited)
            EXPECT_EQ(0.0f, bg->desiredSpeed) << "stands while it waits";
        bWaited = bWaited || waiting;
        if (bStart < 0 && bg->state == DT_CROWDAGENT_STATE_OFFMESH)
            bStart = step;
    }
    ASSERT_GE(aStart, 0);
    ASSERT_GT(aEnd, aStart);
    // t grows by 2 x 2 x 0.02 = 0.08 per update; 10 / 4 = 2.5 s = 125 updates.
    EXPECT_NEAR(125, aEnd - aStart, 1);
    EXPECT_TRUE(bWaited) << "the second agent waits at the occupied link";
    EXPECT_GE(bStart, aEnd) << "and starts after the first completed";
    EXPECT_GT(crowd->getAgent(a)->npos.x, 12.0f);
}

TEST_F(CrowdUpdateTest, WithoutAvoidanceAnAgentHasNoNeighboursButOthersSeeIt)
{
    makeGrid(2, 1);
    makeCrowd();
    int plain = -1, avoider = -1;
    ASSERT_TRUE(crowd->addAgent(Vector3f(2.0f, 0, 2), WalkerParams(0), &plain));
    ASSERT_TRUE(crowd->addAgent(Vector3f(2.6f, 0, 2), WalkerParams(DT_CROWD_OBSTACLE_AVOIDANCE), &avoider));
    ASSERT_TRUE(crowd->setDestination(plain, Vector3f(6.5f, 0, 2)));
    crowd->update(0.02f);
    EXPECT_EQ(0, crowd->getAgent(plain)->nneis);
    EXPECT_EQ(crowd->getAgent(plain)->dvel, crowd->getAgent(plain)->nvel);
    EXPECT_EQ(1, crowd->getAgent(avoider)->nneis);
    // Overlapping: only the avoider is pushed away.
    const float gap = crowd->getAgent(avoider)->npos.x - 2.6f;
    EXPECT_GT(gap, 0.0f);
    // Zero delta time would divide by zero: the manager never calls update with it.
    EXPECT_EQ(2, crowd->getActiveAgentCount());
    EXPECT_EQ(1, crowd->getLastSliceCount());
}

TEST_F(CrowdUpdateTest, SlicesOnWorkersGiveTheSameResultAsOneSlice)
{
    // 120 agents on a 5 x 5-tile mesh walking to the opposite side: with 3 workers they run in
    // 2 slices; the positions must equal those of the single-slice run bit for bit.
    std::vector<Vector3f> runs[2];
    for (int run = 0; run < 2; ++run)
    {
        delete crowd;
        dtFreeNavMeshQuery(query);
        query = nullptr;
        makeGrid(5, 5);
        makeCrowd();
        if (run == 1)
            CreateJobQueue(3);
        std::vector<int> handles;
        for (int i = 0; i < 120; ++i)
        {
            int h = -1;
            const Vector3f p(0.75f + (i % 12) * 1.5f, 0, 0.75f + (i / 12) * 1.5f);
            ASSERT_TRUE(
                crowd->addAgent(p, WalkerParams(DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_AUTO_BRAKING), &h));
            ASSERT_TRUE(
                crowd->setDestination(h, Vector3f(19.25f - (i % 12) * 1.5f, 0, 19.25f - (i / 12) * 1.5f)));
            handles.push_back(h);
        }
        for (int step = 0; step < 30; ++step)
            crowd->update(0.02f);
        EXPECT_EQ(run == 1 ? 2 : 1, crowd->getLastSliceCount());
        for (int h : handles)
            runs[run].push_back(crowd->getAgent(h)->npos);
        if (run == 1)
            DestroyJobQueue();
    }
    EXPECT_EQ(0, memcmp(runs[0].data(), runs[1].data(), runs[0].size() * sizeof(Vector3f)));
}

// The corners found after a frame's move serve the next frame's corners stage while the
// corridor stands: the walk is the same, to the bit, as one where every frame finds them
// anew; and a corridor changed between two frames has its corners found again, so the very
// next frame already steers for the new target.
TEST_F(CrowdUpdateTest, CornersFoundAfterTheMoveServeTheNextFrameUntilTheCorridorChanges)
{
    std::vector<Vector3f> runs[2];
    for (int run = 0; run < 2; ++run)
    {
        delete crowd;
        dtFreeNavMeshQuery(query);
        query = nullptr;
        makeGrid(3, 3, true);
        makeCrowd();
        int h = -1;
        ASSERT_TRUE(crowd->addAgent(Vector3f(0.5f, 0, 6.2f),
                                    WalkerParams(DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_AUTO_BRAKING), &h));
        ASSERT_TRUE(crowd->setDestination(h, Vector3f(11.5f, 0, 5.8f)));
        for (int step = 0; step < 300; ++step)
        {
            if (run == 1)
                crowd->getEditableAgent(h)->cornersRevision = 0; // found anew every frame
            crowd->update(0.02f);
            runs[run].push_back(crowd->getAgent(h)->npos);
        }
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    EXPECT_EQ(0, memcmp(runs[0].data(), runs[1].data(), runs[0].size() * sizeof(Vector3f)));

    struct Case
    {
        const char* name;
        bool resetFirst;
    } cases[] = {
        {"a new destination behind it", false},
        {"its path reset, then a new destination behind it", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        delete crowd;
        dtFreeNavMeshQuery(query);
        query = nullptr;
        makeGrid(3, 1);
        makeCrowd();
        int h = -1;
        ASSERT_TRUE(crowd->addAgent(Vector3f(2.0f, 0, 2.0f), WalkerParams(0), &h));
        ASSERT_TRUE(crowd->setDestination(h, Vector3f(11.0f, 0, 2.0f)));
        for (int step = 0; step < 20; ++step)
            crowd->update(0.02f);
        ASSERT_GT(crowd->getAgent(h)->dvel.x, 0.0f) << "on its way along +x";
        if (c.resetFirst)
            crowd->resetPath(h);
        ASSERT_TRUE(crowd->setDestination(h, Vector3f(0.5f, 0, 2.0f)));
        crowd->update(0.02f);
        EXPECT_LT(crowd->getAgent(h)->dvel.x, 0.0f) << "steers back at once";
    }
}

class CrowdPassTest : public CrowdUpdateTest
{
protected:
    // The closest two walkers come, starting 12 m apart head on along x at z = 375, while
    // `standing` idle agents stand 1.1 m apart in a block beside their lane (on a 384 m square
    // mesh). The walkers join the crowd after the standing agents, unless `walkersFirst`. The
    // standing agents avoid nothing themselves, which keeps the run short: others see them all
    // the same.
    float ClosestPassAmongStanding(int standing, bool walkersFirst);
};

float CrowdPassTest::ClosestPassAmongStanding(int standing, bool walkersFirst)
{
    TileOptions o;
    o.cells = 16;
    o.cellWorld = 4.0f;
    makeMesh(GridParams(o));
    blobs.clear();
    blobs.reserve(36);
    for (int ty = 0; ty < 6; ++ty)
        for (int tx = 0; tx < 6; ++tx)
        {
            o.tileX = tx;
            o.tileY = ty;
            blobs.push_back(MakeGridTile(o));
            EXPECT_EQ(DT_SUCCESS, add(blobs.back()));
        }
    crowd = new dtCrowd();
    EXPECT_TRUE(crowd->init(4));
    EXPECT_TRUE(crowd->setNavMesh(mesh.get(), nullptr, 5.0f, 4096));
    int walkers[2] = {-1, -1};
    auto addWalkers = [&]
    {
        for (int k = 0; k < 2; ++k)
        {
            const dtCrowdAgentParams p = WalkerParams(DT_CROWD_OBSTACLE_AVOIDANCE);
            EXPECT_TRUE(crowd->addAgent(Vector3f(k == 0 ? 100.0f : 112.0f, 0, 375.0f), p, &walkers[k]));
            EXPECT_TRUE(crowd->setDestination(walkers[k], Vector3f(k == 0 ? 112.0f : 100.0f, 0, 375.0f)));
        }
    };
    if (walkersFirst)
        addWalkers();
    const int side = int(std::ceil(std::sqrt(double(standing))));
    for (int i = 0; i < standing; ++i)
    {
        int h = -1;
        const Vector3f p(1.0f + float(i % side) * 1.1f, 0, 1.0f + float(i / side) * 1.1f);
        if (!crowd->addAgent(p, WalkerParams(0), &h))
        {
            ADD_FAILURE() << "standing agent " << i << " not added";
            return 0.0f;
        }
    }
    if (!walkersFirst)
        addWalkers();
    float closest = 1e9f;
    for (int step = 0; step < 80; ++step)
    {
        crowd->update(0.05f);
        const Vector3f a = crowd->getAgent(walkers[0])->npos, b = crowd->getAgent(walkers[1])->npos;
        EXPECT_TRUE(std::isfinite(a.x) && std::isfinite(a.z) && std::isfinite(b.x) && std::isfinite(b.z));
        closest = std::min(closest, std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z)));
    }
    EXPECT_GT(crowd->getAgent(walkers[0])->npos.x, 108.0f) << "the first walker got past";
    return closest;
}

// Two walkers head on keep their radii apart however many agents stand elsewhere: the neighbour
// grid holds every agent's cells (18,000 standing agents cover about 72,000, more than 65535,
// and the walkers who joined last used to be left out of it and pass through each other). Past
// 65535 agents the grid's 16-bit ids leave the later agents out, with one warning, even with
// 100,000: the walkers who joined first still see each other.
TEST_F(CrowdPassTest, TwoWalkersHeadOnKeepApartAmongManyStandingAgents)
{
    struct Case
    {
        const char* name;
        int standing;
        bool walkersFirst;
        int warnings;
    } cases[] = {
        {"200 standing", 200, false, 0},
        {"18,000 standing, the walkers newest", 18000, false, 0},
        {"65,536 standing, past the id limit", 65536, true, 1},
        {"100,000 standing", 100000, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        delete crowd;
        crowd = nullptr;
        dtFreeNavMeshQuery(query);
        query = nullptr;
        logcapture::ScopedCapture capture;
        const float closest = ClosestPassAmongStanding(c.standing, c.walkersFirst);
        EXPECT_GT(closest, 0.95f);
        const std::vector<std::string> lines = capture.Lines();
        EXPECT_EQ(size_t(c.warnings), lines.size());
        if (c.warnings > 0 && !lines.empty())
            EXPECT_EQ("The crowd holds " + std::to_string(c.standing + 2) +
                          " agents and 0 obstacles; only the first 65535 of them are seen by the others.",
                      lines[0]);
    }
}
