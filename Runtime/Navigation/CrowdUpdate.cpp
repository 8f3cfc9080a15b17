// One frame of the crowd: the stages of dtCrowd::update in their fixed order. Job stages run
// one job per slice, each with its slice's query, the jobs taking the active agents in short
// runs from a shared counter; the other stages run on the calling thread.

#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Navigation/Crowd.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMeshMath.h"
#include "Runtime/Navigation/ObstacleShapes.h"
#include "Runtime/Navigation/ProximityGrid.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Bounds two things: how many leading polygons of a corridor stagePathValidity tests against the
// filter in a frame, and the length below which a repaired path that ends elsewhere also raises a
// repath.
const int kMaxRepairLook = 8;
// Counts the polygons past the first bad one in which a rejoining polygon is looked for. With the
// break at index 3, indices 4 to 23 are tried.
const int kRepairWindow = 20;
// Serves as both the iteration budget of one repair search and the size of the buffer that
// receives its path.
const int kMaxRepairIterations = 128;
const int kMaxNeighbourIds = 64;
// Each pass closes 70% of an overlap between two equal agents that see each other, so with nobody
// else near, 0.3 to the fourth power, about 0.8% of it, is left after four passes.
const int kCollisionIterations = 4;
// Holds the value a walking agent's accumulated topologyOptTime must exceed before planPaths
// considers it for a topology optimisation.
const float kTopologyOptTime = 0.5f;

// The values are labels that runAgents dispatches on, and their numeric order is not the running
// order: steering (41) runs before avoidance (5). The order of a frame is set by the calls in
// dtCrowd::update alone.
enum Stage
{
    kStagePathValidity = 1,
    kStageNeighbours = 3,
    kStageCorners = 4,
    kStageSteering = 41,
    kStageAvoidance = 5,
    kStageIntegrate = 51,
    kStageSurface = 7,
    kStageVelocity = 10
};

float Length2D(float x, float z)
{
    return std::sqrt(x * x + z * z);
}

float Dist2D(const Vector3f& a, const Vector3f& b)
{
    return Length2D(b.x - a.x, b.z - a.z);
}

float Length3(const Vector3f& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
} // namespace

// The count sets how many jobs a stage schedules, not how many agents a job takes, since agents
// are handed out in runs. With 3 workers, 120 agents give 2 slices, and 1000 agents give 20, cut
// to 16. Fewer than 50 agents divide to 0 and are raised to 1, so a stage still has a job to run.
int dtCrowdSliceCount(int activeAgents, unsigned workerThreads)
{
    if (workerThreads == 0)
        return 1;
    int s = activeAgents / 50;
    const int perThreads = 4 * (static_cast<int>(workerThreads) + 1);
    if (s > perThreads)
        s = perThreads;
    // A job's index picks its slice query, so there must not be more slices than slice queries.
    if (s > DT_CROWD_SLICE_QUERIES)
        s = DT_CROWD_SLICE_QUERIES;
    return s < 1 ? 1 : s;
}

// Dividing what is left by the slices left makes the sizes add up exactly without a remainder
// step: 10 agents in 3 slices give 10/3 = 3, then 7/2 = 3, then 4/1 = 4.
void dtCrowdSliceSizes(int activeAgents, int slices, int* sizes)
{
    int left = activeAgents;
    for (int i = 0; i < slices; ++i)
    {
        sizes[i] = left / (slices - i);
        left -= sizes[i];
    }
}

// Gives the share of a mutual push that self takes. Equal priorities take half each; otherwise the
// agent with the lower number takes the whole push and the other none, so the two shares of a pair
// add up to 1. stageNeighbours drops neighbours with a lower number, which agrees with the zero
// share here.
float dtCrowd::priorityWeight(const dtCrowdAgent& self, const dtCrowdAgent& other) const
{
    if (self.params.priority == other.params.priority)
        return 0.5f;
    return other.params.priority > self.params.priority ? 1.0f : 0.0f;
}

// Measures along the corners, which is the real length only when the last one is the path's end:
// corners 3 and then 4 apart give 7. With further corners still to come the length is unknown and
// becomes infinity, so the stopping distance test in stageSteering cannot fire too early.
void dtCrowd::updateRemainingDistance(dtCrowdAgent& ag) const
{
    if (ag.ncorners > 0 && (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END) != 0)
    {
        float d = dtVdist(ag.npos, ag.cornerVerts[0]);
        for (int i = 1; i < ag.ncorners; ++i)
            d += dtVdist(ag.cornerVerts[i - 1], ag.cornerVerts[i]);
        ag.remainingDistance = d;
    }
    else if (ag.ncorners == 0 && ag.corridor.getPathCount() == 1)
        ag.remainingDistance = dtVdist(ag.npos, ag.corridor.getTarget());
    else
        ag.remainingDistance = std::numeric_limits<float>::infinity();
}

// Plain function form that the job system can call. The stage and time step travel through
// members, because the job receives just the crowd and its index.
void dtCrowd::SliceJob(void* userData, unsigned index)
{
    dtCrowd* crowd = static_cast<dtCrowd*>(userData);
    crowd->runSliceStage(crowd->m_jobStage, static_cast<int>(index), crowd->m_jobDt);
}

// Publishes the stage and rewinds the run counter before scheduling, since a job may start at
// once. The wait on the fence makes each stage a barrier: the next one reads finished results, and
// the members set here are not overwritten while jobs still use them.
void dtCrowd::runJobStage(int stage, float dt)
{
    m_jobStage = stage;
    m_jobDt = dt;
    m_nextRun.store(0, std::memory_order_relaxed);
    JobFence fence;
    ScheduleJobForEachFence(fence, &dtCrowd::SliceJob, this, static_cast<unsigned>(m_sliceCount), nullptr);
    SyncFence(fence);
}

// Slice k's job, with the k-th slice query (and, for avoidance, one avoidance query it makes
// empty and drops at its end), works through runs of agents until none is left.
void dtCrowd::runSliceStage(int stage, int slice, float dt)
{
    dtNavMeshQuery* query = dtCrowdSliceQuery(slice);
    if (query == nullptr)
        query = m_navQuery;
    // Made once per job instead of once per agent, as stageAvoidance resets it before each use.
    // Each job has its own because it gathers the obstacles of the agent being worked on.
    dtObstacleAvoidanceQuery* avoidance = stage == kStageAvoidance ? new dtObstacleAvoidanceQuery() : nullptr;
    for (;;)
    {
        // The atomic increment gives each run to exactly one job. Relaxed order is enough because
        // the counter just hands out numbers; the results are published by the fence. Jobs that
        // find no work still increment it, so it ends above m_runCount.
        const int run = m_nextRun.fetch_add(1, std::memory_order_relaxed);
        if (run >= m_runCount)
            break;
        const int first = run * kAgentsPerRun;
        // The last run may be short: with 40 agents there are 3 runs, and the third starts at 32
        // and takes min(16, 8) = 8.
        runAgents(stage, first, std::min(kAgentsPerRun, m_nactiveAgents - first), query, avoidance, dt);
    }
    delete avoidance;
}

void dtCrowd::runAgents(int stage, int first, int count, dtNavMeshQuery* query,
                        dtObstacleAvoidanceQuery* avoidance, float dt)
{
    // Avoidance has its own loop because it alone needs the avoidance query, which is null in the
    // other stages.
    if (stage == kStageAvoidance)
    {
        for (int i = first; i < first + count; ++i)
            stageAvoidance(i, *avoidance);
        return;
    }
    for (int i = first; i < first + count; ++i)
        switch (stage)
        {
        case kStagePathValidity:
            stagePathValidity(i, query);
            break;
        // Both halves write only to the agent itself, and what they read of other agents
        // (position, velocity, parameters) is not written in this stage, so they can share one
        // pass.
        case kStageNeighbours:
            stageNeighbours(i);
            stageBoundary(i, query);
            break;
        // Separation reads other agents' positions while their corners are being found. That works
        // because stageCorners changes the corridor and the corners but leaves npos alone.
        case kStageCorners:
            stageCorners(i, query);
            stageSeparation(i);
            break;
        case kStageSteering:
            stageSteering(i, dt);
            break;
        case kStageIntegrate:
            stageIntegrate(i, dt);
            break;
        case kStageSurface:
            stageSurface(i, query);
            break;
        case kStageVelocity:
        {
            dtCrowdAgent& ag = m_agents[m_activeAgents[i]];
            // Up to here actualVel holds the position stageIntegrate saved before moving the
            // agent. The difference is therefore the real displacement of the frame, with
            // collisions, surface and link travel included: from x = 2.0 to 2.1 in 0.05 gives 2.
            // Needs dt above zero.
            ag.actualVel = Vector3f((ag.npos.x - ag.actualVel.x) / dt, (ag.npos.y - ag.actualVel.y) / dt,
                                    (ag.npos.z - ag.actualVel.z) / dt);
            break;
        }
        default:
            break;
        }
}

namespace
{
// A broken stretch of an agent's corridor: the path from startIdx up to endIdx (or to the target) is searched
// again and spliced in.
struct CorridorRepair
{
    // The polygon the agent stands on; it becomes the head of the spliced path.
    dtPolyRef first;
    Vector3f agentPos;
    // Index of the last usable polygon before the break, where the search starts.
    int startIdx;
    // Index of the old polygon at which the path is rejoined. It is the last index when the target
    // itself was moved, so that nothing of the old tail is copied.
    int endIdx;
    dtPolyRef endRef;
    Vector3f endPos;
    // True when endPos is a new target near the old one, which the corridor must then take over.
    bool snappedTarget;
};

// False when no whole path was found within the search's iterations: the corridor is given up.
bool SpliceRepairedPath(dtCrowdAgent& ag, dtNavMeshQuery* query, const dtQueryFilter* filter,
                        const CorridorRepair& r)
{
    dtPathCorridor& c = ag.corridor;
    const dtPolyRef* path = c.getPath();
    const int npath = c.getPathCount();
    const dtPolyRef first = r.first;
    const Vector3f& agentPos = r.agentPos;
    const int startIdx = r.startIdx;
    const int endIdx = r.endIdx;
    const dtPolyRef endRef = r.endRef;
    const Vector3f& endPos = r.endPos;
    const bool snappedTarget = r.snappedTarget;
    const dtPolyRef startRef = startIdx == 0 ? first : path[startIdx];
    Vector3f startPos = agentPos;
    // The search needs a start point on its start polygon. When the repair begins further along
    // the corridor the agent is not standing there, so its position is projected onto that
    // polygon.
    if (startIdx > 0)
        query->closestPointOnPoly(startRef, agentPos, &startPos);
    dtPolyRef repair[kMaxRepairIterations];
    int nrepair = 0;
    query->initSlicedFindPath(startRef, endRef, startPos, endPos, filter);
    // The sliced search is run in one go here. If it needs more than this many iterations it stays
    // unfinished, and the status test below rejects it.
    query->updateSlicedFindPath(kMaxRepairIterations, nullptr);
    int count = 0;
    const dtStatus done = query->getSlicedStatus();
    // A partial result is refused as well, because it would stop short of the polygon where the
    // old path resumes and leave a gap in the corridor. The agent has not been touched yet at this
    // point, so the caller is free to reset it.
    if (!dtStatusSucceed(done) || dtStatusFailed(query->finalizeSlicedFindPath(&count)) ||
        (query->getSlicedStatus() & DT_PARTIAL_RESULT) != 0 ||
        dtStatusFailed(query->getPathResult(repair, &nrepair, kMaxRepairIterations)) || nrepair < 1)
        return false;
    std::vector<dtPolyRef> fresh;
    fresh.reserve(static_cast<size_t>(npath + nrepair));
    // Builds old head, repair, old tail. For a path A B C D E F with C blocked, startIdx is 1 and
    // endIdx is 3; a repair of B X Y D gives A B, then X Y D, then E F. The repair loop starts at
    // 1 because its first polygon is already in, and the tail starts after endIdx because the
    // repair ends there.
    fresh.push_back(first);
    for (int i = 1; i <= startIdx; ++i)
        fresh.push_back(path[i]);
    for (int i = 1; i < nrepair; ++i)
        fresh.push_back(repair[i]);
    for (int i = endIdx + 1; i < npath; ++i)
        fresh.push_back(path[i]);
    // The ends differ when the target was snapped to another polygon. A short corridor that ends
    // elsewhere than asked also requests a full path. The comparison has to come before
    // setCorridor, which replaces the old last polygon.
    if (static_cast<int>(fresh.size()) < kMaxRepairLook &&
        (ag.params.updateFlags & DT_CROWD_AUTO_REPATH) != 0 && fresh.back() != c.getLastPoly())
        ag.flags |= DT_CROWD_AGENT_REPATH;
    // Copied before the corridor is rewritten. A repair in the middle keeps the old target, and
    // the partial mark is carried over since the repair does not change how far the path reaches.
    const Vector3f target = snappedTarget ? endPos : c.getTarget();
    c.setCorridor(target, query, fresh.data(), static_cast<int>(fresh.size()), c.isPartial());
    return true;
}

// Forgets the path and the steering that followed it; the agent asks for a new path.
void ResetAgentForReplan(dtCrowdAgent& ag)
{
    // planPaths picks this flag up later in the same frame, once the job stage has ended, and asks
    // for a path to the stored destination. Raising a flag keeps the shared path queue out of the
    // jobs.
    ag.flags |= DT_CROWD_AGENT_REPATH;
    ag.boundary.reset();
    ag.flags &= static_cast<uint8_t>(~DT_CROWD_AGENT_PATH_PENDING);
    ag.remainingDistance = -1.0f;
    ag.ncorners = 0;
    // Drops the record that the corners match the corridor, so stageCorners does not take the
    // forgotten ones over.
    ag.cornersRevision = 0;
    ag.nneis = 0;
    ag.targetRef = 0;
    ag.state = DT_CROWDAGENT_STATE_IDLE;
    // The actual velocity is left as it is, so the agent's motion changes through the acceleration
    // limit of stageIntegrate instead of being cut off here.
    ag.dvel = Vector3f(0, 0, 0);
}

// An invalid corridor asks for a new path at once. A partial or stale one is followed until the
// next corner is its end and lies within one radius, and a path is requested then. Agents on a
// link are left out because their corridor already continues beyond it. The corners tested are
// those found at the end of the last frame.
void FlagRepathWhenNeeded(dtCrowdAgent& ag)
{
    const dtPathCorridor& c = ag.corridor;
    if (ag.state != DT_CROWDAGENT_STATE_OFFMESH && (ag.flags & DT_CROWD_AGENT_DESTINATION_SET) != 0 &&
        (ag.params.updateFlags & DT_CROWD_AUTO_REPATH) != 0)
    {
        if (!c.isValid())
            ag.flags |= DT_CROWD_AGENT_REPATH;
        else if ((c.isPartial() || c.isStale()) && ag.ncorners > 0 &&
                 (ag.cornerFlags[0] & DT_STRAIGHTPATH_END) != 0 &&
                 dtVdist2DSqr(ag.npos, ag.cornerVerts[0]) < ag.params.radius * ag.params.radius)
            ag.flags |= DT_CROWD_AGENT_REPATH;
    }
}
} // namespace

// Checks that the agent still stands on a usable polygon and that the next few of its corridor are
// usable. The corridor is then kept, repaired in place, or reduced to the agent's polygon with a
// request for a new path. It runs in parallel, so it touches only this agent and the job's own
// query.
void dtCrowd::stagePathValidity(int activeIndex, dtNavMeshQuery* query)
{
    const int idx = m_activeAgents[activeIndex];
    dtCrowdAgent& ag = m_agents[idx];
    if (ag.state == DT_CROWDAGENT_STATE_OFFMESH)
        return;
    const dtQueryFilter* filter = &m_agentFilters[idx];
    const Vector3f agentPos = ag.npos;
    dtPathCorridor& c = ag.corridor;
    bool replan = false;
    dtPolyRef first = c.getFirstPoly();
    bool checkPath = true;
    if (first == 0 || !query->passFilter(first, filter))
    {
        dtPolyRef ref = 0;
        Vector3f nearest = ag.npos;
        query->findNearestPoly(ag.npos, m_queryExtents, filter, &ref, &nearest);
        if (ref == 0)
        {
            // No usable polygon lies within the query extents, so there is no start for a path;
            // the corridor is marked invalid and the position stays where it was.
            c.invalidate();
            replan = true;
            checkPath = false;
        }
        else
        {
            // The corridor's first polygon is gone (a carved tile replaced its tile) or excluded:
            // the path behind it no longer starts where the agent stands, and keeping the dead
            // reference would fail every later path request. Start over from the polygon found.
            ag.npos = nearest;
            c.reset(ref, nearest);
            replan = true;
            checkPath = false;
        }
    }
    if (checkPath)
    {
        const dtPolyRef* path = c.getPath();
        const int npath = c.getPathCount();
        // Looking only a short way ahead bounds the cost per agent. A break further on is noticed
        // when the agent has come closer.
        const int n = npath < kMaxRepairLook ? npath : kMaxRepairLook;
        int b = -1;
        for (int i = 0; i < n && b < 0; ++i)
            if (!query->passFilter(i == 0 ? first : path[i], filter))
                b = i;
        if (b >= 0)
        {
            // The first polygon passed its test above, so a break found here has index 1 or more,
            // and the polygon before it is known to be usable.
            const int startIdx = b - 1 > 0 ? b - 1 : 0;
            // One past the last index tried. With b = 3 and 40 polygons it is 24; with 10 polygons
            // it is 10, meaning the search reached the path's end.
            const int windowEnd = std::min(b + 1 + kRepairWindow, npath);
            int e = -1;
            for (int i = b + 1; i < windowEnd && e < 0; ++i)
                if (query->passFilter(path[i], filter))
                    e = i;
            int endIdx = -1;
            dtPolyRef endRef = 0;
            Vector3f endPos = c.getTarget();
            bool snappedTarget = false;
            bool giveUp = false;
            bool unchanged = false;
            if (e >= 0)
            {
                endIdx = e;
                endRef = path[e];
            }
            else if (windowEnd < npath)
            {
                // Nothing in the window is usable but the path goes on behind it. While usable
                // polygons still lie ahead of the agent the corridor is left alone and tested
                // again next frame; with the break directly in front (b = 1) it is given up.
                unchanged = startIdx > 0;
                giveUp = startIdx == 0;
            }
            else
            {
                dtPolyRef ref = 0;
                Vector3f nearest = c.getTarget();
                // The rest of the path is unusable right up to the target, so the end is moved to
                // the nearest polygon the filter accepts.
                query->findNearestPoly(c.getTarget(), m_queryExtents, filter, &ref, &nearest);
                if (ref == 0)
                {
                    unchanged = startIdx > 0;
                    giveUp = startIdx == 0;
                }
                else
                {
                    endIdx = npath - 1;
                    endRef = ref;
                    endPos = nearest;
                    snappedTarget = true;
                }
            }
            // Leaves before the repath trigger too, so a postponed repair does not request a path
            // in this frame.
            if (unchanged)
                return;
            if (!giveUp)
                giveUp = !SpliceRepairedPath(
                    ag, query, filter, {first, agentPos, startIdx, endIdx, endRef, endPos, snappedTarget});
            // Reached by a hopeless break or a failed search. The corridor shrinks to the agent's
            // own polygon, which is still a valid start for the path requested next.
            if (giveUp)
            {
                if (first != 0)
                    c.reset(first, ag.npos);
                else
                    c.invalidate();
                replan = true;
            }
        }
    }
    if (replan)
        ResetAgentForReplan(ag);

    // The repath trigger.
    FlagRepathWhenNeeded(ag);
}

// Runs between job stages on the calling thread, because path requests, the crowd's own query and
// the grid are shared by the agents. Repath flags become requests, requests are searched, one
// corridor is optimised, and the grid is rebuilt for the neighbour stage.
void dtCrowd::planPaths(float dt)
{
    for (int i = 0; i < m_nactiveAgents; ++i)
    {
        const int idx = m_activeAgents[i];
        if ((m_agents[idx].flags & DT_CROWD_AGENT_REPATH) != 0)
        {
            setDestination(idx, m_agents[idx].destination);
            // Cleared whatever setDestination returned. If the corridor is still invalid next
            // frame, FlagRepathWhenNeeded raises the flag again for agents that repath
            // automatically.
            m_agents[idx].flags &= static_cast<uint8_t>(~DT_CROWD_AGENT_REPATH);
        }
    }
    // Comes after the loop so that requests made in it can be searched in the same frame.
    updateMoveRequests();
    int best = -1;
    // Starting at the threshold means only agents above it compete. The longest waiting one wins:
    // with 0.4, 0.6 and 0.9 the third is optimised, and the second keeps its time for a later
    // frame. This spreads the cost to at most one optimisation per update.
    float bestTime = kTopologyOptTime;
    for (int i = 0; i < m_nactiveAgents; ++i)
    {
        dtCrowdAgent& ag = m_agents[m_activeAgents[i]];
        if (ag.state != DT_CROWDAGENT_STATE_WALKING || ag.corridor.getPathCount() < 3)
            continue;
        ag.topologyOptTime += dt;
        if (ag.topologyOptTime > bestTime)
        {
            bestTime = ag.topologyOptTime;
            best = m_activeAgents[i];
        }
    }
    if (best >= 0)
    {
        m_agents[best].corridor.optimizePathTopology(m_navQuery, &m_agentFilters[best]);
        m_agents[best].topologyOptTime = 0.0f;
    }
    // Comes last because stagePathValidity may have moved agents onto another polygon. From here
    // on the neighbour jobs just read the grid.
    rebuildGrid();
}

// Enters each item as the box it sweeps from its present position to where its velocity takes it
// within the time horizon. A neighbour query then finds items that will come near as well as those
// already there.
void dtCrowd::rebuildGrid()
{
    if (m_grid == nullptr)
        return;
    const int nA = m_nactiveAgents < kMaxGridItems ? m_nactiveAgents : kMaxGridItems;
    // Agents take ids first and obstacles get what is left: 60000 agents leave 5535 ids for
    // obstacles.
    const int nO = m_nactiveObstacles < kMaxGridItems - nA ? m_nactiveObstacles : kMaxGridItems - nA;
    // Divides the id range. A lower id is an index into the active agents; a higher one, less this
    // number, is an index into the active obstacles. The later stages decode neighbours by this
    // rule.
    m_gridAgents = nA;
    // Ids are 16-bit: past 65535 agents and obstacles the later ones are seen by no one. Said
    // once each time the crowd grows past the limit.
    const bool overLimit = int64_t(m_nactiveAgents) + m_nactiveObstacles > kMaxGridItems;
    if (overLimit && !m_gridLimitReported)
    {
        char text[256];
        snprintf(
            text, sizeof(text),
            "The crowd holds %d agents and %d obstacles; only the first %d of them are seen by the others.",
            m_nactiveAgents, m_nactiveObstacles, kMaxGridItems);
        WarningString(text);
    }
    m_gridLimitReported = overLimit;
    if (nA + nO == 0)
    {
        m_grid->clear(1.0f, 1.0f);
        return;
    }
    const float th = m_timeHorizon;
    float sumX = 0.0f, sumZ = 0.0f;
    for (int i = 0; i < nA; ++i)
    {
        const dtCrowdAgent& ag = m_agents[m_activeAgents[i]];
        // The cell size is the mean swept size of the items, at least 1. An agent of radius 0.5
        // moving at 3 along x with a horizon of 2 adds 6 + 1 = 7. Cells near the typical size keep
        // down both the cells per item and the items per cell.
        sumX += std::fabs(ag.vel.x) * th + 2.0f * ag.params.radius;
        sumZ += std::fabs(ag.vel.z) * th + 2.0f * ag.params.radius;
    }
    for (int i = 0; i < nO; ++i)
    {
        const dtCrowdObstacle& o = m_obstacles[m_activeObstacles[i]];
        sumX += std::fabs(o.velocity.x) * th + 2.0f * o.halfExtents.x;
        sumZ += std::fabs(o.velocity.z) * th + 2.0f * o.halfExtents.z;
    }
    const float items = static_cast<float>(nA + nO);
    m_grid->clear(std::max(1.0f, sumX / items), std::max(1.0f, sumZ / items));
    // An item takes one pool entry per cell it covers: the pool is made to hold them all
    // before any is added, so that no agent is left out of its neighbours' view.
    auto cellsOf = [&](const Vector3f& p, const Vector3f& v, float rx, float rz)
    {
        // Must compute the same box as addMotion below, otherwise the reserved number of entries
        // would not match what is added.
        const float ex = p.x + v.x * th, ez = p.z + v.z * th;
        return m_grid->cellsCovered(std::min(p.x, ex) - rx, std::min(p.z, ez) - rz, std::max(p.x, ex) + rx,
                                    std::max(p.z, ez) + rz);
    };
    int64_t entries = 0;
    for (int i = 0; i < nA; ++i)
    {
        const dtCrowdAgent& ag = m_agents[m_activeAgents[i]];
        entries += cellsOf(ag.npos, ag.vel, ag.params.radius, ag.params.radius);
    }
    for (int i = 0; i < nO; ++i)
    {
        const dtCrowdObstacle& o = m_obstacles[m_activeObstacles[i]];
        entries += cellsOf(o.position, o.velocity, o.halfExtents.x, o.halfExtents.z);
    }
    // The items are added even when the pool could not grow. This report flag is not cleared here,
    // so unlike the limit warning it is not repeated by later updates.
    if (!m_grid->reservePool(entries) && !m_gridPoolReported)
    {
        WarningString(
            "The crowd's neighbour grid cannot hold every agent this update; some are seen by no one.");
        m_gridPoolReported = true;
    }
    auto addMotion = [&](int id, const Vector3f& p, const Vector3f& v, float rx, float rz)
    {
        const float ex = p.x + v.x * th, ez = p.z + v.z * th;
        m_grid->addItem(static_cast<uint16_t>(id), std::min(p.x, ex) - rx, std::min(p.z, ez) - rz,
                        std::max(p.x, ex) + rx, std::max(p.z, ez) + rz);
    };
    for (int i = 0; i < nA; ++i)
    {
        const dtCrowdAgent& ag = m_agents[m_activeAgents[i]];
        addMotion(i, ag.npos, ag.vel, ag.params.radius, ag.params.radius);
    }
    for (int i = 0; i < nO; ++i)
    {
        const dtCrowdObstacle& o = m_obstacles[m_activeObstacles[i]];
        // Obstacle ids follow directly after those of the agents, as the decoding by m_gridAgents
        // expects.
        addMotion(nA + i, o.position, o.velocity, o.halfExtents.x, o.halfExtents.z);
    }
}

// Collects grid candidates and narrows them by cheap tests to the few that could be met soonest,
// sorted by time to contact. Separation, avoidance and collision handling all work from this list
// for the rest of the frame.
void dtCrowd::stageNeighbours(int activeIndex)
{
    dtCrowdAgent& ag = m_agents[m_activeAgents[activeIndex]];
    ag.nneis = 0;
    if (ag.state == DT_CROWDAGENT_STATE_OFFMESH ||
        (ag.params.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE) == 0 || m_grid == nullptr)
        return;
    // Covers just the agent's own reach, since the items' motion is already in their grid boxes. A
    // top speed of 3.5, a horizon of 2 and a radius of 0.5 give 7.5.
    const float range = ag.params.maxSpeed * m_timeHorizon + ag.params.radius;
    uint16_t ids[kMaxNeighbourIds];
    const int nids = m_grid->queryItems(ag.npos.x - range, ag.npos.z - range, ag.npos.x + range,
                                        ag.npos.z + range, ids, kMaxNeighbourIds);
    // Steering has not run yet, so the direction is the desired one left from the previous frame.
    // An agent with hardly any desired speed has no front, and the test for items behind it is
    // skipped.
    const float speed = Length2D(ag.dvel.x, ag.dvel.z);
    const bool haveDir = speed > 0.01f;
    const float dirX = haveDir ? ag.dvel.x / speed : 0.0f, dirZ = haveDir ? ag.dvel.z / speed : 0.0f;
    for (int k = 0; k < nids; ++k)
    {
        const int id = ids[k];
        Vector3f pos, vel;
        float radius, bottom, top;
        if (id < m_gridAgents)
        {
            // Ids are positions in the active list, so the agent recognises itself by activeIndex
            // and not by its handle.
            if (id == activeIndex)
                continue;
            const dtCrowdAgent& other = m_agents[m_activeAgents[id]];
            // Agents with a lower number are ignored because they are the ones that give way.
            if (other.params.priority < ag.params.priority)
                continue;
            pos = other.npos;
            vel = other.vel;
            radius = other.params.radius;
            bottom = other.npos.y;
            top = other.npos.y + other.params.height;
        }
        else
        {
            const dtCrowdObstacle& o = m_obstacles[m_activeObstacles[id - m_gridAgents]];
            pos = o.position;
            vel = o.velocity;
            // The obstacle is treated as a circle round the horizontal box of its half extents, so
            // its corners are covered whichever way it is approached.
            radius = Length2D(o.halfExtents.x, o.halfExtents.z);
            bottom = o.position.y - o.halfExtents.y;
            top = o.position.y + o.halfExtents.y;
        }
        const float dx = pos.x - ag.npos.x, dz = pos.z - ag.npos.z;
        // Drops items wholly behind the agent. With two radii of 0.5 that means more than 1 behind
        // it along the desired direction; anything still touching it is kept.
        if (haveDir && dx * dirX + dz * dirZ < -(radius + ag.params.radius))
            continue;
        if (bottom > ag.npos.y + ag.params.height || ag.npos.y > top)
            continue;
        // A lower bound on the time to contact: the gap divided by both speeds as if they met head
        // on. A distance of 6 with radii of 0.5, the other moving at 2 and a top speed of 3, gives
        // 5 / 5 = 1. Overlapping items come out negative and so sort first.
        const float ttc =
            (Length2D(dx, dz) - radius - ag.params.radius) / (Length3(vel) + ag.params.maxSpeed);
        if (ttc > m_timeHorizon)
            continue;
        // Insert by time to contact; equal times keep their order of arrival.
        int at = ag.nneis;
        while (at > 0 && ag.neis[at - 1].dist > ttc)
            --at;
        if (at >= DT_CROWDAGENT_MAX_NEIGHBOURS)
            continue;
        // With the list full, the shift starts at the last slot and overwrites the latest contact;
        // otherwise the list grows by one.
        const int last =
            ag.nneis < DT_CROWDAGENT_MAX_NEIGHBOURS ? ag.nneis : DT_CROWDAGENT_MAX_NEIGHBOURS - 1;
        for (int j = last; j > at; --j)
            ag.neis[j] = ag.neis[j - 1];
        ag.neis[at].idx = id;
        ag.neis[at].dist = ttc;
        if (ag.nneis < DT_CROWDAGENT_MAX_NEIGHBOURS)
            ++ag.nneis;
    }
}

void dtCrowd::stageBoundary(int activeIndex, dtNavMeshQuery* query)
{
    const int idx = m_activeAgents[activeIndex];
    dtCrowdAgent& ag = m_agents[idx];
    if (ag.state == DT_CROWDAGENT_STATE_OFFMESH || (ag.params.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE) == 0)
        return;
    // Walls are not needed when the path stays in one polygon or the next corner is already its
    // end or a link. Dropping them keeps avoidance from steering the agent away from a goal close
    // to a wall.
    if (ag.corridor.getFirstPoly() == ag.corridor.getLastPoly() ||
        (ag.ncorners > 0 &&
         (ag.cornerFlags[0] & (DT_STRAIGHTPATH_END | DT_STRAIGHTPATH_OFFMESH_CONNECTION)) != 0))
    {
        ag.boundary.reset();
        return;
    }
    const float range = Length3(ag.vel) * m_timeHorizon + ag.params.radius;
    // The walls are gathered again only after the agent has moved a quarter of the range from
    // where they were last gathered: with a range of 4, after moving 1.
    const float updateThr = 0.25f * range;
    if (dtVdist2DSqr(ag.npos, ag.boundary.getCenter()) < updateThr * updateThr)
        return;
    ag.boundary.update(ag.corridor.getFirstPoly(), ag.npos, range, query, &m_agentFilters[idx]);
}

// Makes sure the corners are current, then tries to straighten the corridor towards the first or
// second of them. The corners themselves are not searched again afterwards, so this frame steers
// by those found before the shortening.
void dtCrowd::stageCorners(int activeIndex, dtNavMeshQuery* query)
{
    const int idx = m_activeAgents[activeIndex];
    dtCrowdAgent& ag = m_agents[idx];
    if (ag.state != DT_CROWDAGENT_STATE_WALKING)
        return;
    const dtQueryFilter* filter = &m_agentFilters[idx];
    // The corners found after the last move stand while the corridor has not changed since.
    const dtStatus status = ag.cornersRevision == ag.corridor.getRevision()
                                ? ag.cornersStatus
                                : ag.corridor.findCorners(ag.cornerVerts, ag.cornerFlags, ag.cornerPolys,
                                                          &ag.ncorners, DT_CROWDAGENT_MAX_CORNERS, query);
    // The saved corners are good for one use. stageSurface finds new ones after the move and
    // records their revision.
    ag.cornersRevision = 0;
    updateRemainingDistance(ag);
    const Vector3f& pos = ag.corridor.getPos();
    if (ag.ncorners == 1)
    {
        // The one corner found does not reach the end of the path, so the corridor cannot be
        // followed. Marking it invalid lets the next frame's path check request another.
        if ((status & DT_PARTIAL_RESULT) != 0)
            ag.corridor.setValid(false);
        else if (dtVdist2DSqr(ag.cornerVerts[0], pos) >= 1e-4f)
            ag.corridor.optimizePathVisibility(ag.cornerVerts[0], query, filter);
    }
    else if (ag.ncorners >= 2 && dtVdist2DSqr(ag.cornerVerts[1], pos) >= 1e-4f)
    {
        // Shortcut to the second corner only when the ray there is cheaper than going round.
        dtRaycastHit hit;
        query->raycast(ag.corridor.getFirstPoly(), pos, ag.cornerVerts[1], filter, &hit, nullptr, nullptr, 0);
        // The same hit record is reused by the next two rays, so each cost is copied out before
        // the following call.
        const float c1 = hit.pathCost;
        if (c1 >= 1.0f)
        {
            query->raycast(ag.corridor.getFirstPoly(), pos, ag.cornerVerts[0], filter, &hit, nullptr, nullptr,
                           0);
            const float c0 = hit.pathCost;
            query->raycast(ag.cornerPolys[0], ag.cornerVerts[0], ag.cornerVerts[1], filter, &hit, nullptr,
                           nullptr, 0);
            const float c01 = hit.pathCost;
            // Compares the direct ray with the two legs round the first corner: a direct cost of 7
            // against 5 + 4 takes the shortcut, a direct cost of 10 across dearer ground does not.
            if (c1 < c0 + c01)
                ag.corridor.optimizePathVisibility(ag.cornerVerts[1], query, filter);
        }
    }
}

// Separation from agent neighbours, from the positions before any agent steers: the mean push
// goes to disp (x, z) with the neighbour count in disp.y, for the steering stage. (Steering
// may snap an agent onto its path end, so it must not read other agents' positions.)
void dtCrowd::stageSeparation(int activeIndex)
{
    dtCrowdAgent& ag = m_agents[m_activeAgents[activeIndex]];
    // Cleared for agents that do not walk as well, so a push left by the last frame's collisions
    // is not taken for separation.
    ag.disp = Vector3f(0, 0, 0);
    if (ag.state != DT_CROWDAGENT_STATE_WALKING)
        return;
    float sumX = 0.0f, sumZ = 0.0f, count = 0.0f;
    const float sepDist = 2.5f * ag.params.radius;
    for (int j = 0; j < ag.nneis; ++j)
    {
        if (ag.neis[j].idx >= m_gridAgents)
            continue;
        const dtCrowdAgent& other = m_agents[m_activeAgents[ag.neis[j].idx]];
        const float dx = ag.npos.x - other.npos.x, dz = ag.npos.z - other.npos.z;
        const float d2 = dx * dx + dz * dz;
        // Almost coincident agents are skipped because they give no direction and d divides below;
        // resolveCollisions parts them.
        if (d2 < 1e-5f || d2 > sepDist * sepDist)
            continue;
        const float d = std::sqrt(d2);
        const float q = d / sepDist;
        // The push falls from 0.7 at contact of the centres to 0 at the separation distance. With
        // radius 0.4 that distance is 1; at d = 0.5, f is 0.75 x 0.7 = 0.525. Equal priorities
        // make the weight 2 x 0.5 = 1, so the push has length 0.525; towards an agent of higher
        // priority it is doubled.
        const float f = (1.0f - q * q) * 0.7f;
        const float g = 2.0f * priorityWeight(ag, other) * f / d;
        sumX += g * dx;
        sumZ += g * dz;
        count += 1.0f;
    }
    if (count > 1e-4f)
        ag.disp = Vector3f(sumX / count, count, sumZ / count);
}

// Turns the next corner into a desired velocity: full speed towards it, reduced or zeroed near the
// path's end, then bent by the separation push. It may move the agent onto the end of its path,
// which is why separation has to be computed in an earlier stage.
void dtCrowd::stageSteering(int activeIndex, float dt)
{
    dtCrowdAgent& ag = m_agents[m_activeAgents[activeIndex]];
    // Decided anew in each frame; stageIntegrate reads it to choose how the velocity may change.
    ag.flags &= static_cast<uint8_t>(~DT_CROWD_AGENT_BRAKING);
    if (ag.state != DT_CROWDAGENT_STATE_WALKING)
    {
        ag.desiredSpeed = 0.0f;
        ag.dvel = Vector3f(0, 0, 0);
        return;
    }
    Vector3f dir(0, 0, 0);
    if (ag.ncorners > 0)
        dir = Vector3f(ag.cornerVerts[0].x - ag.npos.x, 0.0f, ag.cornerVerts[0].z - ag.npos.z);
    else if (ag.corridor.getPathCount() > 0)
        dir = Vector3f(ag.corridor.getTarget().x - ag.npos.x, 0.0f, ag.corridor.getTarget().z - ag.npos.z);
    const float dirLen = Length2D(dir.x, dir.z);
    if (dirLen > 0.0f)
        dir = Vector3f(dir.x / dirLen, 0.0f, dir.z / dirLen);

    const dtCrowdAgentParams& p = ag.params;
    ag.desiredSpeed = (ag.flags & DT_CROWD_AGENT_STOPPED) != 0 ? 0.0f : p.maxSpeed;
    // An unknown remaining distance is infinite and so cannot stop the agent here.
    if (p.stoppingDistance > ag.remainingDistance && (ag.ncorners > 0 || ag.corridor.getPathCount() > 1))
        ag.desiredSpeed = 0.0f;

    if ((p.updateFlags & DT_CROWD_AUTO_BRAKING) != 0)
    {
        const float R = 2.0f * p.radius;
        const bool endKnown =
            ag.ncorners == 0 || (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END) != 0;
        const Vector3f& end = ag.ncorners > 0 ? ag.cornerVerts[ag.ncorners - 1] : ag.corridor.getTarget();
        // When the last corner is not the path's end, the distance is set to R, which makes the
        // tests below fail and leaves the speed alone.
        const float endDist = endKnown ? Dist2D(ag.npos, end) : R;
        const float d = endDist < R ? endDist : R;
        const float s = Length3(ag.vel);
        const float step = s * dt;
        // Arrival: the coming step would cover what is left. At speed 3 and dt 0.1 the step is
        // 0.3, so an end 0.25 away counts as reached. The second half covers steps longer than the
        // braking range. The agent is put on the target with no velocity instead of overshooting
        // it.
        if ((d < step + 1e-4f && d < R) || (step > R && endKnown && endDist < step))
        {
            ag.desiredSpeed = 0.0f;
            ag.corridor.arriveAtTarget();
            ag.npos = ag.corridor.getPos();
            ag.vel = Vector3f(0, 0, 0);
            ag.boundary.reset();
            ag.flags |= DT_CROWD_AGENT_BRAKING;
        }
        else if (d < R && s * R > p.maxSpeed * d)
        {
            // Braking starts when the speed exceeds top speed x d / R. The constant deceleration
            // that stops within d is s x s / (2d): at s = 2, d = 0.5 and dt = 0.1 it is 4, giving
            // 1.6. The arrival test has ruled out steps longer than d, so the result stays above
            // half of s.
            ag.desiredSpeed = s - s * s * dt / (2.0f * d);
            ag.boundary.reset();
            ag.flags |= DT_CROWD_AGENT_BRAKING;
        }
    }

    // The separation the previous stage left in disp (x, z mean; y the count).
    ag.dvel = Vector3f(dir.x * ag.desiredSpeed, 0.0f, dir.z * ag.desiredSpeed);
    if (ag.disp.y > 1e-4f)
    {
        ag.dvel.x += ag.disp.x;
        ag.dvel.z += ag.disp.z;
        const float len2 = ag.dvel.x * ag.dvel.x + ag.dvel.z * ag.dvel.z;
        const float ds2 = ag.desiredSpeed * ag.desiredSpeed;
        // Separation may turn the agent but not speed it up. The scale is the ratio of the
        // squares: a sum of length 4 against a desired speed of 3 is multiplied by 9/16 and ends
        // at 2.25. With a desired speed of 0 the push vanishes, so stopped agents are not moved by
        // separation.
        if (len2 > ds2)
        {
            const float k = ds2 / len2;
            ag.dvel.x *= k;
            ag.dvel.z *= k;
        }
    }
}

// Feeds neighbours and walls to the avoidance query and lets it choose nvel, the velocity
// stageIntegrate heads for. The jobs read each other's positions, velocities and neighbour lists,
// which stay unchanged during this stage, and write only their own nvel. Idle and waiting agents
// take part too, with a desired speed of 0.
void dtCrowd::stageAvoidance(int activeIndex, dtObstacleAvoidanceQuery& avoidance)
{
    dtCrowdAgent& ag = m_agents[m_activeAgents[activeIndex]];
    if (ag.state == DT_CROWDAGENT_STATE_OFFMESH)
        return;
    const dtCrowdAgentParams& p = ag.params;
    if ((p.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE) == 0)
    {
        ag.nvel = ag.dvel;
        return;
    }
    avoidance.reset(ag.npos, p.radius, p.height);
    for (int j = 0; j < ag.nneis; ++j)
    {
        const int id = ag.neis[j].idx;
        if (id < m_gridAgents)
        {
            const dtCrowdAgent& other = m_agents[m_activeAgents[id]];
            // An agent that has this one in its own list will avoid it as well, so the effort is
            // shared by priority. One that does not see it will do nothing, and this agent takes
            // the whole of it.
            bool seesMe = false;
            for (int k = 0; k < other.nneis && !seesMe; ++k)
                seesMe = other.neis[k].idx == activeIndex;
            avoidance.addCircle(other.npos, other.params.radius, seesMe ? priorityWeight(ag, other) : 1.0f,
                                other.vel);
        }
        else
        {
            const dtCrowdObstacle& o = m_obstacles[m_activeObstacles[id - m_gridAgents]];
            if (o.shape == DT_CROWD_OBSTACLE_CAPSULE)
                avoidance.addCapsule(o.position, o.extents, o.axisY, o.velocity);
            else if (o.shape == DT_CROWD_OBSTACLE_BOX)
                avoidance.addBox(o.position, o.extents, o.axisX, o.axisY, o.axisZ, o.velocity);
        }
    }
    for (int j = 0; j < ag.boundary.getSegmentCount(); ++j)
    {
        const float* s = ag.boundary.getSegment(j);
        avoidance.addSegment(Vector3f(s[0], s[1], s[2]), Vector3f(s[3], s[4], s[5]));
    }
    // An unknown preset number falls back to the first preset, which keeps the index inside the
    // array.
    const int type =
        p.obstacleAvoidanceType < DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS ? p.obstacleAvoidanceType : 0;
    avoidance.sampleVelocityAdaptive(ag.vel, ag.dvel, p.radius, p.height, ag.desiredSpeed, ag.nvel,
                                     m_timeHorizon, m_obstacleQueryParams[type]);
}

void dtCrowd::stageIntegrate(int activeIndex, float dt)
{
    dtCrowdAgent& ag = m_agents[m_activeAgents[activeIndex]];
    // Saves the starting position for the velocity stage. It is done before the off-mesh return
    // because agents on a link need their real velocity measured too.
    ag.actualVel = ag.npos;
    if (ag.state == DT_CROWDAGENT_STATE_OFFMESH)
        return;
    // Moves with the velocity of the previous frame, or with zero if steering has just made the
    // agent arrive; the velocity chosen now takes effect in the next frame.
    ag.npos = Vector3f(ag.npos.x + ag.vel.x * dt, ag.npos.y + ag.vel.y * dt, ag.npos.z + ag.vel.z * dt);
    const float maxDelta = ag.params.maxAcceleration * dt;
    auto approach = [maxDelta](Vector3f& v, const Vector3f& goal)
    {
        const Vector3f dv(goal.x - v.x, goal.y - v.y, goal.z - v.z);
        const float len = Length3(dv);
        if (len <= maxDelta)
            v = goal;
        else
        {
            // Limits the change and not the speed: with an acceleration of 8 and dt 0.05, a
            // velocity 3 away from its goal moves 0.4 towards it.
            const float k = maxDelta / len;
            v = Vector3f(v.x + dv.x * k, v.y + dv.y * k, v.z + dv.z * k);
        }
    };
    if ((ag.flags & DT_CROWD_AGENT_BRAKING) == 0)
        approach(ag.vel, ag.nvel);
    else
    {
        const float d2 = ag.dvel.x * ag.dvel.x + ag.dvel.y * ag.dvel.y + ag.dvel.z * ag.dvel.z;
        const float v2 = ag.vel.x * ag.vel.x + ag.vel.y * ag.vel.y + ag.vel.z * ag.vel.z;
        // A braking agent follows dvel and bypasses the avoidance result. Slowing down is
        // immediate, without the acceleration limit, so that the stop computed in steering is met;
        // only speeding up is limited.
        if (d2 <= v2)
            ag.vel = ag.nvel = ag.dvel;
        else
        {
            approach(ag.vel, ag.dvel);
            ag.dvel = ag.nvel = ag.vel;
        }
    }
}

// Relaxes overlaps in several passes. Within a pass the pushes are first computed from unchanged
// positions and then applied together, so the result does not depend on the order of the agents.
// Neighbour lists are those of this frame's neighbour stage, and only the agents in them are
// tested.
void dtCrowd::resolveCollisions()
{
    for (int iter = 0; iter < kCollisionIterations; ++iter)
    {
        for (int i = 0; i < m_nactiveAgents; ++i)
        {
            const int idx = m_activeAgents[i];
            dtCrowdAgent& ag = m_agents[idx];
            ag.disp = Vector3f(0, 0, 0);
            if (ag.state == DT_CROWDAGENT_STATE_OFFMESH)
                continue;
            float sumX = 0.0f, sumZ = 0.0f, count = 0.0f;
            for (int j = 0; j < ag.nneis; ++j)
            {
                const int id = ag.neis[j].idx;
                if (id < m_gridAgents)
                {
                    const int otherIdx = m_activeAgents[id];
                    const dtCrowdAgent& other = m_agents[otherIdx];
                    const float r = ag.params.radius + other.params.radius;
                    const float dx = ag.npos.x - other.npos.x, dz = ag.npos.z - other.npos.z;
                    const float d = Length2D(dx, dz);
                    if (d > r)
                        continue;
                    if (d < 1e-4f)
                    {
                        // Coincident agents have no direction to part in, so each goes sideways to
                        // its desired velocity, and comparing slots sends the two opposite ways.
                        // With both wanting (0, 3) in x and z, the higher slot gets x = -0.03 and
                        // the lower +0.03.
                        if (idx > otherIdx)
                        {
                            sumX += -ag.dvel.z * 0.01f;
                            sumZ += ag.dvel.x * 0.01f;
                        }
                        else
                        {
                            sumX += ag.dvel.z * 0.01f;
                            sumZ += -ag.dvel.x * 0.01f;
                        }
                    }
                    else
                    {
                        // Radii of 0.5 at a distance of 0.8 overlap by 0.2; with equal priorities
                        // each agent moves 0.5 x 0.2 x 0.7 = 0.07. Dividing by d turns dx and dz
                        // into a direction.
                        const float k = priorityWeight(ag, other) * (r - d) * 0.7f / d;
                        sumX += dx * k;
                        sumZ += dz * k;
                    }
                    count += 1.0f;
                }
                else
                {
                    const dtCrowdObstacle& o = m_obstacles[m_activeObstacles[id - m_gridAgents]];
                    float depth = 0.0f;
                    bool hit = false;
                    const float yMin = ag.npos.y, yMax = ag.npos.y + ag.params.height;
                    if (o.shape == DT_CROWD_OBSTACLE_CAPSULE)
                        hit = CirclePenetrationIntoCapsule(depth, o.position, o.extents, o.axisY, ag.npos,
                                                           ag.params.radius, yMin, yMax);
                    else if (o.shape == DT_CROWD_OBSTACLE_BOX)
                    {
                        Vector3f corners[8];
                        dtCalcBoxCorners(corners, o.position, o.extents, o.axisX, o.axisY, o.axisZ);
                        hit = CirclePenetrationIntoBox(depth, corners, ag.npos, ag.params.radius, yMin, yMax);
                    }
                    if (!hit)
                        continue;
                    // The push runs horizontally away from the obstacle's centre, whichever face
                    // was entered. At the centre itself there is no direction and +x is taken. The
                    // agent makes the whole correction, as obstacles are not moved here.
                    float nx = ag.npos.x - o.position.x, nz = ag.npos.z - o.position.z;
                    const float len = Length2D(nx, nz);
                    if (len < 1e-4f)
                    {
                        nx = 1.0f;
                        nz = 0.0f;
                    }
                    else
                    {
                        nx /= len;
                        nz /= len;
                    }
                    sumX += nx * depth * 0.7f;
                    sumZ += nz * depth * 0.7f;
                    count += 1.0f;
                }
            }
            // The mean, so that an agent pressed from many sides is not thrown out by the sum.
            if (count > 1e-4f)
                ag.disp = Vector3f(sumX / count, 0.0f, sumZ / count);
        }
        for (int i = 0; i < m_nactiveAgents; ++i)
        {
            dtCrowdAgent& ag = m_agents[m_activeAgents[i]];
            if (ag.state == DT_CROWDAGENT_STATE_OFFMESH)
                continue;
            ag.npos = Vector3f(ag.npos.x + ag.disp.x, ag.npos.y + ag.disp.y, ag.npos.z + ag.disp.z);
        }
    }
}

// Brings the freely moved position back onto the mesh through the corridor, then finds the corners
// for the new place. startOffMeshLinks uses them in this frame, and the next frame uses them for
// its path, neighbour and corner stages.
void dtCrowd::stageSurface(int activeIndex, dtNavMeshQuery* query)
{
    const int idx = m_activeAgents[activeIndex];
    dtCrowdAgent& ag = m_agents[idx];
    if (ag.state == DT_CROWDAGENT_STATE_OFFMESH)
    {
        ag.remainingDistance = std::numeric_limits<float>::infinity();
        return;
    }
    ag.corridor.movePosition(ag.npos, query, &m_agentFilters[idx]);
    ag.npos = ag.corridor.getPos();
    // An idle agent may have been pushed about; cutting its corridor to the polygon underneath
    // keeps it from trailing a path behind it.
    if (ag.state == DT_CROWDAGENT_STATE_IDLE)
        ag.corridor.reset(ag.corridor.getFirstPoly(), ag.corridor.getPos());
    ag.cornersStatus = ag.corridor.findCorners(ag.cornerVerts, ag.cornerFlags, ag.cornerPolys, &ag.ncorners,
                                               DT_CROWDAGENT_MAX_CORNERS, query);
    ag.cornersRevision = ag.corridor.getRevision();
    updateRemainingDistance(ag);
    // Done after the corridor has taken its position, so the corridor stays on the mesh surface
    // and only the agent's own position is affected.
    if (m_heightQuery != nullptr && m_heightQuery->HasData())
        m_heightQuery->GetHeight(ag.npos);
}

// Runs on the calling thread because agents compete for the set of occupied links. They are served
// in active-list order, and one that finds its link taken waits in front of it, with steering
// giving it no desired speed.
void dtCrowd::startOffMeshLinks(float dt)
{
    for (int i = 0; i < m_nactiveAgents; ++i)
    {
        const int idx = m_activeAgents[i];
        dtCrowdAgent& ag = m_agents[idx];
        if (ag.state == DT_CROWDAGENT_STATE_OFFMESH)
            continue;
        bool near = false;
        if (ag.ncorners > 0 && (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) != 0)
        {
            const float d2 = dtVdist2DSqr(ag.npos, ag.cornerVerts[ag.ncorners - 1]);
            const float r = 2.25f * ag.params.radius;
            const float v2 = ag.vel.x * ag.vel.x + ag.vel.y * ag.vel.y + ag.vel.z * ag.vel.z;
            // Near means within 2.25 radii, or closer than one frame's step so that a fast agent
            // does not run past the entrance. A radius of 0.4 gives 0.9.
            near = d2 < r * r || d2 < dt * dt * v2;
        }
        if (near)
            ag.state = DT_CROWDAGENT_STATE_WAITING_OFFMESH;
        else if (ag.state == DT_CROWDAGENT_STATE_WAITING_OFFMESH)
            ag.state = DT_CROWDAGENT_STATE_WALKING;
        if (ag.state != DT_CROWDAGENT_STATE_WAITING_OFFMESH)
            continue;
        const dtPolyRef link = ag.cornerPolys[ag.ncorners - 1];
        if (m_occupiedLinks.count(link) != 0)
            continue;
        dtCrowdAgentAnimation& anim = m_agentAnims[idx];
        if (!ag.corridor.moveOverOffmeshConnection(link, anim.startPos, anim.endPos, m_navQuery))
        {
            // The link can no longer be entered; the invalid corridor leads to a repath request in
            // the next frame's path check.
            ag.corridor.setValid(false);
            continue;
        }
        // Taken at once, so that a later agent in this same loop already finds the link occupied.
        m_occupiedLinks.insert(link);
        anim.initPos = ag.npos;
        anim.t = 0.0f;
        anim.linkRef = link;
        // Progress on the link is measured in horizontal distance, not in seconds.
        anim.tmax = Dist2D(anim.startPos, anim.endPos);
        ag.state = DT_CROWDAGENT_STATE_OFFMESH;
        ag.ncorners = 0;
        ag.cornersRevision = 0;
        ag.nneis = 0;
    }
}

// Moves agents along their link in two stretches: from where they stood to the link's start, then
// to its end, after which the corridor takes over again. A stopped agent keeps its place on the
// link. Agents that entered in startOffMeshLinks make their first step in the same frame.
void dtCrowd::traverseOffMeshLinks(float dt)
{
    for (int i = 0; i < m_nactiveAgents; ++i)
    {
        const int idx = m_activeAgents[i];
        dtCrowdAgent& ag = m_agents[idx];
        dtCrowdAgentAnimation& anim = m_agentAnims[idx];
        if (anim.linkRef == 0 || (ag.flags & DT_CROWD_AGENT_STOPPED) != 0 ||
            (ag.params.updateFlags & DT_CROWD_AUTO_TRAVERSE_OFFMESH_LINK) == 0)
            continue;
        anim.t += 2.0f * ag.params.maxSpeed * dt;
        // Progress at which the link's start is reached. With tmax 4 and radius 0.4 it is min(0.6,
        // 0.9) = 0.6; at top speed 3 and dt 0.1, progress grows by 0.6 per frame.
        const float ta = std::min(0.15f * anim.tmax, 2.25f * ag.params.radius);
        Vector3f dir;
        if (anim.t < ta)
        {
            const float u = ta > 0.0f ? anim.t / ta : 1.0f;
            ag.npos = dtVlerp(anim.initPos, anim.startPos, u);
            dir = dtVsub(anim.startPos, anim.initPos);
        }
        else if (anim.t < anim.tmax)
        {
            ag.npos = dtVlerp(anim.startPos, anim.endPos, (anim.t - ta) / (anim.tmax - ta));
            dir = dtVsub(anim.endPos, anim.startPos);
        }
        else
        {
            // Carries the overshoot on past the end, so no travel is lost: with tmax 4, ta 0.6 and
            // t 4.34 this is 3.74 / 3.4 = 1.1. A link without horizontal length has nothing to
            // divide by and ends at 1.
            const float u = anim.tmax > ta ? (anim.t - ta) / (anim.tmax - ta) : 1.0f;
            const Vector3f beyond = dtVlerp(anim.startPos, anim.endPos, u);
            // Copied first, so the direction below does not depend on what completeOffMeshLink
            // does to the record.
            const Vector3f endPos = anim.endPos;
            completeOffMeshLink(idx, false);
            ag.corridor.movePosition(beyond, m_navQuery, &m_agentFilters[idx]);
            ag.npos = ag.corridor.getPos();
            dir = dtVsub(ag.npos, endPos);
        }
        dir.y = 0.0f;
        const float len = Length2D(dir.x, dir.z);
        if (len > 0.0f)
            dir = Vector3f(dir.x / len, 0.0f, dir.z / len);
        // Gives a velocity that matches the travel direction at top speed, so others predict the
        // agent's motion and it leaves the link moving.
        ag.vel = ag.nvel = Vector3f(dir.x * ag.params.maxSpeed, 0.0f, dir.z * ag.params.maxSpeed);
    }
}

void dtCrowd::update(float dt)
{
    // Preparation: the active lists, the occupied links and the slices.
    m_nactiveAgents = 0;
    // Rebuilt from the agents' link records in each update, so links of agents that have gone do
    // not stay occupied.
    m_occupiedLinks.clear();
    for (int i = 0; i < m_maxAgents; ++i)
        if ((m_agents[i].flags & DT_CROWD_AGENT_ACTIVE) != 0)
        {
            m_activeAgents[m_nactiveAgents++] = i;
            if (m_agentAnims[i].linkRef != 0)
                m_occupiedLinks.insert(m_agentAnims[i].linkRef);
        }
    // The active count is refreshed before this return, so it is correct even when no mesh is set.
    if (m_nactiveAgents == 0 || m_navQuery == nullptr)
        return;
    m_nactiveObstacles = 0;
    for (int i = 0; i < m_maxObstacles; ++i)
        if (m_obstacles[i].shape != DT_CROWD_OBSTACLE_FREE)
            m_activeObstacles[m_nactiveObstacles++] = i;
    m_gridAgents = m_nactiveAgents < 65535 ? m_nactiveAgents : 65535;
    m_sliceCount = dtCrowdSliceCount(m_nactiveAgents, GetJobQueueThreadCount());
    // Rounded up so that a last, shorter run is counted: 40 agents give 55 / 16 = 3.
    m_runCount = (m_nactiveAgents + kAgentsPerRun - 1) / kAgentsPerRun;

    // The order matters from here on. Paths are checked before requests are made, the grid is
    // built inside planPaths before neighbours read it, separation is taken before steering may
    // move anyone, and avoidance needs both the neighbours and the desired velocity.
    runJobStage(kStagePathValidity, dt);
    planPaths(dt);
    runJobStage(kStageNeighbours, dt);
    runJobStage(kStageCorners, dt);
    runJobStage(kStageSteering, dt);
    runJobStage(kStageAvoidance, dt);
    runJobStage(kStageIntegrate, dt);
    // Must follow the integration and precede the surface stage, which brings the pushed positions
    // back onto the mesh.
    resolveCollisions();
    runJobStage(kStageSurface, dt);
    startOffMeshLinks(dt);
    traverseOffMeshLinks(dt);
    // Comes last, when positions are final, link travel included.
    runJobStage(kStageVelocity, dt);
}
