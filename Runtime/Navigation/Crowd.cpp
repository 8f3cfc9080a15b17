/*
 * Keeps a crowd's agents and obstacles in growable arrays addressed by index handles, with free
 * slots chained through the records themselves. init sizes the arrays and setNavMesh creates the
 * queries; addAgent refuses to work until both have run. A new destination puts the agent in
 * m_waiting, and updateMoveRequests serves that list from its head, one path search at a time
 * within an iteration budget, then writes the result into the agent's corridor. Corridor, target
 * state, waiting list and m_occupiedLinks describe the same agent from different sides and have to
 * change together. The slice queries are file-level state shared by all crowds in the process.
 */
#include "Runtime/Navigation/Crowd.h"

#include "Runtime/Foundation/Log/LogAssert.h"

#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/ObstacleShapes.h"
#include "Runtime/Navigation/ProximityGrid.h"

#include <algorithm>

#include <cstring>
#include <new>

namespace
{
// m_pathResult grows in whole multiples of this many polygons.
const int kPathResultStep = 32;
const int kCorridorCapacity = 32;
const int kMaxCrowdQueryNodes = 512;
const int kSliceQueryNodes = 500;

// One query per slice, filled by setNavMesh and freed by purge. Because the array is not a member,
// either call on one crowd replaces or removes the queries for every other crowd too.
dtNavMeshQuery* s_SliceQueries[DT_CROWD_SLICE_QUERIES] = {};

void FreeSliceQueries()
{
    for (dtNavMeshQuery*& q : s_SliceQueries)
    {
        dtFreeNavMeshQuery(q);
        q = nullptr;
    }
}

// On failure the old block and the caller's pointer stay as they were, so the caller can go on
// with its old capacity. Elements are moved as raw bytes and new ones are left unconstructed, so T
// must tolerate that and the caller must fill the added slots.
template <typename T> bool Reallocate(T*& array, int n)
{
    T* p = static_cast<T*>(dtRealloc(array, sizeof(T) * static_cast<size_t>(n)));
    if (p == nullptr)
        return false;
    array = p;
    return true;
}

// Every area bit is set and each area costs 1, so the filter excludes no area and weights none
// above another.
dtQueryFilter AllPassFilter()
{
    dtQueryFilter f;
    for (float& c : f.areaCost)
        c = 1.0f;
    f.areaMask = 0xffffffffu;
    return f;
}
} // namespace

// Returns null for a slice out of range and also for a valid slice before setNavMesh has filled
// the array or after purge.
dtNavMeshQuery* dtCrowdSliceQuery(int slice)
{
    return slice >= 0 && slice < DT_CROWD_SLICE_QUERIES ? s_SliceQueries[slice] : nullptr;
}

dtCrowd::dtCrowd()
    : m_maxAgents(0), m_firstFreeAgent(0), m_defaultFilter(nullptr), m_agents(nullptr), m_agentAnims(nullptr),
      m_agentFilters(nullptr), m_grid(nullptr), m_pathResult(nullptr), m_maxPathResult(0),
      m_activeAgents(nullptr), m_nactiveAgents(0), m_activeObstacles(nullptr), m_nactiveObstacles(0),
      m_maxObstacles(0), m_firstFreeObstacle(0), m_obstacles(nullptr), m_queryExtents(0, 0, 0),
      m_timeHorizon(2.0f), m_pathIterationBudget(100), m_currentRequest(0), m_waiting(nullptr), m_nwaiting(0),
      m_navQuery(nullptr), m_heightQuery(nullptr)
{
    for (dtObstacleAvoidanceParams& p : m_obstacleQueryParams)
        p = dtDefaultObstacleAvoidanceParams();
}

dtCrowd::~dtCrowd()
{
    purge();
}

// Brings the crowd back to zero capacity, so that init can grow it from nothing again. Pointers
// and counts are reset together, which makes a second call harmless, as when the destructor runs
// after an explicit purge.
void dtCrowd::purge()
{
    dtFree(m_defaultFilter);
    m_defaultFilter = nullptr;
    // dtFree runs no destructors, so the heap block of each corridor has to be released before the
    // agent array goes.
    for (int i = 0; i < m_maxAgents; ++i)
        m_agents[i].corridor.destroy();
    dtFree(m_agents);
    m_agents = nullptr;
    dtFree(m_agentAnims);
    m_agentAnims = nullptr;
    dtFree(m_agentFilters);
    m_agentFilters = nullptr;
    dtFree(m_pathResult);
    m_pathResult = nullptr;
    m_maxPathResult = 0;
    dtFree(m_waiting);
    m_waiting = nullptr;
    m_nwaiting = 0;
    dtFreeProximityGrid(m_grid);
    m_grid = nullptr;
    dtFreeNavMeshQuery(m_navQuery);
    m_navQuery = nullptr;
    dtFree(m_obstacles);
    m_obstacles = nullptr;
    dtFree(m_activeAgents);
    m_activeAgents = nullptr;
    m_nactiveAgents = 0;
    dtFree(m_activeObstacles);
    m_activeObstacles = nullptr;
    m_nactiveObstacles = 0;
    FreeSliceQueries();
    m_maxAgents = m_firstFreeAgent = 0;
    m_maxObstacles = m_firstFreeObstacle = 0;
    m_currentRequest = 0;
}

// Can be called again on a used crowd, since it purges first. When it returns false, whatever was
// already allocated stays until the next purge, which the next init or the destructor runs.
bool dtCrowd::init(int maxAgents)
{
    purge();
    for (dtObstacleAvoidanceParams& p : m_obstacleQueryParams)
        p = dtDefaultObstacleAvoidanceParams();
    m_defaultFilter = static_cast<dtQueryFilter*>(dtAlloc(sizeof(dtQueryFilter)));
    if (m_defaultFilter == nullptr)
        return false;
    *m_defaultFilter = AllPassFilter();
    // Agents and obstacles start with the same capacity; addAgent and addObstacle double theirs
    // later when it runs out.
    if (!growAgents(maxAgents) || !growObstacles(maxAgents))
        return false;
    m_pathResult = static_cast<dtPolyRef*>(dtAlloc(sizeof(dtPolyRef) * kPathResultStep));
    if (m_pathResult == nullptr)
        return false;
    m_maxPathResult = kPathResultStep;
    return true;
}

// Needed before the first addAgent, which returns false while m_navQuery is null. The height query
// is optional and is kept as a plain pointer that purge does not free, so it must outlive its use
// here.
bool dtCrowd::setNavMesh(const dtNavMesh* navMesh, const HeightMeshQuery* heightQuery, float extentScale,
                         int maxNodes)
{
    if (!m_pathq.init(kCorridorCapacity, maxNodes, navMesh))
        return false;
    dtFreeNavMeshQuery(m_navQuery);
    // The crowd's own query gets at most 512 nodes, while the path queue above receives the full
    // maxNodes: with 2048, the queue is given 2048 and this query 512.
    m_navQuery =
        dtAllocNavMeshQuery(navMesh, maxNodes < kMaxCrowdQueryNodes ? maxNodes : kMaxCrowdQueryNodes);
    if (m_navQuery == nullptr)
        return false;
    FreeSliceQueries();
    for (dtNavMeshQuery*& q : s_SliceQueries)
    {
        q = dtAllocNavMeshQuery(navMesh, kSliceQueryNodes);
        if (q == nullptr)
            return false;
    }
    // Search box for findNearestPoly, scaled to the agents: an extentScale of 2 gives (4, 3, 4).
    m_queryExtents = Vector3f(2.0f * extentScale, 1.5f * extentScale, 2.0f * extentScale);
    m_heightQuery = heightQuery;
    return true;
}

void dtCrowd::setObstacleAvoidanceParams(int idx, const dtObstacleAvoidanceParams& params)
{
    if (idx >= 0 && idx < DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS)
        m_obstacleQueryParams[idx] = params;
}

// Call it only when the free list is empty, because the list head is overwritten with the first
// new slot. It may move m_agents, so references and pointers to agents taken earlier are invalid
// afterwards.
bool dtCrowd::growAgents(int n)
{
    if (n <= m_maxAgents)
        return true;
    if (!Reallocate(m_agents, n) || !Reallocate(m_waiting, n) || !Reallocate(m_agentFilters, n) ||
        !Reallocate(m_agentAnims, n) || !Reallocate(m_activeAgents, n))
        return false;
    // The records are relocated bitwise (the corridor owns only a heap pointer); the new
    // slots are constructed in place.
    for (int i = m_maxAgents; i < n; ++i)
    {
        new (&m_agents[i]) dtCrowdAgent();
        m_agents[i].flags = 0;
        // In a free slot nneis holds the index of the next free slot. Growing from 4 to 8 links 4
        // to 5, 5 to 6, 6 to 7 and 7 to 8; an index equal to m_maxAgents ends the list.
        m_agents[i].nneis = i + 1;
        m_agentAnims[i] = dtCrowdAgentAnimation{};
        m_agentFilters[i] = AllPassFilter();
    }
    m_firstFreeAgent = m_maxAgents;
    m_maxAgents = n;
    recreateGrid();
    return true;
}

// Works like growAgents: the free list must be empty, and the obstacle array may move. The free
// link has its own field here, nextFree.
bool dtCrowd::growObstacles(int n)
{
    if (n <= m_maxObstacles)
        return true;
    if (!Reallocate(m_obstacles, n) || !Reallocate(m_activeObstacles, n))
        return false;
    for (int i = m_maxObstacles; i < n; ++i)
    {
        m_obstacles[i] = dtCrowdObstacle{};
        m_obstacles[i].shape = DT_CROWD_OBSTACLE_FREE;
        m_obstacles[i].nextFree = i + 1;
    }
    m_firstFreeObstacle = m_maxObstacles;
    m_maxObstacles = n;
    recreateGrid();
    return true;
}

// The new grid is fully set up before the old one is freed, so a failed allocation leaves the
// previous grid in use. The 64-bit sum below keeps the two capacities from overflowing an int.
void dtCrowd::recreateGrid()
{
    dtProximityGrid* grid = dtAllocProximityGrid();
    if (grid == nullptr)
        return;
    // Eight pool entries for each item the grid can hold at once (the 16-bit ids limit that to
    // 65535 agents and obstacles); rebuildGrid grows the pool when items cover more cells.
    const int64_t slots = std::min<int64_t>(int64_t(m_maxAgents) + m_maxObstacles, kMaxGridItems);
    const int items = int(std::min<int64_t>(slots * 8, dtProximityGrid::kMaxPoolItems));
    if (!grid->init(items))
    {
        dtFreeProximityGrid(grid);
        return;
    }
    dtFreeProximityGrid(m_grid);
    m_grid = grid;
}

// Without a height query the position keeps the height it came with.
void dtCrowd::snapHeight(Vector3f& pos) const
{
    if (m_heightQuery != nullptr)
        m_heightQuery->GetHeight(pos);
}

// Places the agent on the nearest polygon that its walkable mask allows and fails if none lies
// within the query extents. The handle is -1 on every failure and otherwise the slot index, which
// stays valid when the arrays grow.
bool dtCrowd::addAgent(const Vector3f& pos, const dtCrowdAgentParams& params, int* handle)
{
    *handle = -1;
    if (m_navQuery == nullptr || m_defaultFilter == nullptr)
        return false;
    dtQueryFilter filter = *m_defaultFilter;
    filter.areaMask = params.walkableMask;
    dtPolyRef ref = 0;
    Vector3f nearest = pos;
    m_navQuery->findNearestPoly(pos, m_queryExtents, &filter, &ref, &nearest);
    if (ref == 0)
        return false;
    snapHeight(nearest);
    // A head equal to m_maxAgents means that no slot is free. Growth has to come before the
    // reference to the agent is taken, since it may move the array.
    if (m_firstFreeAgent == m_maxAgents && !growAgents(m_maxAgents == 0 ? 1 : m_maxAgents * 2))
        return false;
    const int idx = m_firstFreeAgent;
    dtCrowdAgent& ag = m_agents[idx];
    if (m_navQuery->getAttachedNavMesh() == nullptr)
        return false;
    if (!ag.corridor.init(m_navQuery->getAttachedNavMesh(), kCorridorCapacity))
        return false;
    m_agentFilters[idx] = *m_defaultFilter;
    m_agentFilters[idx].areaMask = params.walkableMask;
    // The slot leaves the free list only after the corridor has been allocated, so a failure above
    // leaves the list intact. The link must be read before nneis is set to 0 below and becomes a
    // neighbour count again.
    m_firstFreeAgent = ag.nneis;

    ag.corridor.reset(ref, nearest);
    ag.boundary.reset();
    ag.params = params;
    // The filter already carries this mask, so the call does not mark the new corridor stale.
    updateAgentParameters(idx, params);
    ag.nneis = 0;
    ag.ncorners = 0;
    ag.cornersRevision = 0;
    ag.npos = nearest;
    ag.disp = ag.dvel = ag.vel = ag.nvel = ag.actualVel = Vector3f(0, 0, 0);
    ag.flags = DT_CROWD_AGENT_ACTIVE;
    ag.topologyOptTime = 0.0f;
    ag.desiredSpeed = 0.0f;
    ag.targetRef = 0;
    ag.targetState = DT_CROWDAGENT_TARGET_NONE;
    ag.state = DT_CROWDAGENT_STATE_IDLE;
    ag.remainingDistance = -1.0f;
    ag.destination = nearest;
    m_agentAnims[idx] = dtCrowdAgentAnimation{};
    *handle = idx;
    return true;
}

// Gives up the off-mesh link the agent holds, so that it no longer counts as occupied, and does
// nothing without one. It sets the state to walking; callers that want another state must set it
// afterwards, as resetPath does.
void dtCrowd::releaseLink(dtCrowdAgent& ag, dtCrowdAgentAnimation& anim)
{
    if (anim.linkRef == 0)
        return;
    m_occupiedLinks.erase(anim.linkRef);
    anim.linkRef = 0;
    ag.state = DT_CROWDAGENT_STATE_WALKING;
    ag.remainingDistance = -1.0f;
}

// Shifts the later entries down instead of swapping in the last one, because the order matters:
// the agent being searched for has to stay at index 0. The index must be valid.
void dtCrowd::removeWaiting(int index)
{
    for (int i = index + 1; i < m_nwaiting; ++i)
        m_waiting[i - 1] = m_waiting[i];
    --m_nwaiting;
}

// Sets the caller's handle to -1, so a second call with the same variable returns at the range
// check.
void dtCrowd::removeAgent(int* handle)
{
    const int idx = *handle;
    if (idx < 0 || idx >= m_maxAgents)
        return;
    dtCrowdAgent& ag = m_agents[idx];
    // Has to happen before the slot is reused, or the link would remain in m_occupiedLinks with no
    // agent left to release it.
    releaseLink(ag, m_agentAnims[idx]);
    ag.flags &= static_cast<uint8_t>(~DT_CROWD_AGENT_ACTIVE);
    ag.corridor.destroy();
    ag.nneis = m_firstFreeAgent;
    m_firstFreeAgent = idx;
    if (ag.targetState != DT_CROWDAGENT_TARGET_NONE)
    {
        // An agent is in the waiting list at most once, so the scan can stop at the first match.
        for (int i = 0; i < m_nwaiting; ++i)
            if (m_waiting[i] == idx)
            {
                removeWaiting(i);
                break;
            }
        // The path queue is working on this agent's request, and its result must not reach
        // whichever agent comes to the head of the list next.
        if (ag.targetState == DT_CROWDAGENT_TARGET_SEARCHING)
        {
            m_pathq.clear();
            m_currentRequest = 0;
        }
    }
    ag.targetState = DT_CROWDAGENT_TARGET_NONE;
    *handle = -1;
}

// Run after a change to the agent's filter. A corridor of one polygon without corners has no route
// that the change could affect, so it is marked stale only if it is partial. A search already
// under way began with the old filter, so its stamp is invalidated; updateMoveRequests later
// passes the stamp on to the corridor.
void dtCrowd::filterChanged(int handle)
{
    dtCrowdAgent& ag = m_agents[handle];
    if (ag.ncorners > 0 || ag.corridor.getPathCount() > 1 || ag.corridor.isPartial())
        ag.corridor.setStale(true);
    if (ag.targetState == DT_CROWDAGENT_TARGET_SEARCHING)
        m_pathq.invalidateStamp(m_currentRequest);
}

void dtCrowd::updateAgentParameters(int handle, const dtCrowdAgentParams& params)
{
    m_agents[handle].params = params;
    // The mask lives in both the parameters and the filter. Comparing first lets a caller set
    // unrelated parameters often without making the path stale each time.
    if (m_agentFilters[handle].areaMask != params.walkableMask)
    {
        m_agentFilters[handle].areaMask = params.walkableMask;
        filterChanged(handle);
    }
}

// Overwrites the first n costs and leaves the rest; a larger n is cut to DT_MAX_AREAS.
void dtCrowd::setAgentAreaCosts(int handle, const float* costs, int n)
{
    if (n > DT_MAX_AREAS)
        n = DT_MAX_AREAS;
    for (int i = 0; i < n; ++i)
        m_agentFilters[handle].areaCost[i] = costs[i];
}

void dtCrowd::setAreaCost(int handle, int area, float cost)
{
    if (area < 0 || area >= DT_MAX_AREAS || m_agentFilters[handle].areaCost[area] == cost)
        return;
    m_agentFilters[handle].areaCost[area] = cost;
    filterChanged(handle);
}

void dtCrowd::setAreaCostForAll(int area, float cost)
{
    if (area < 0 || area >= DT_MAX_AREAS || m_defaultFilter == nullptr)
        return;
    // addAgent copies this filter, so agents added later start with the new cost as well. The loop
    // replaces costs that were set for single agents, and skips agents that already have this
    // value so that their paths stay fresh.
    m_defaultFilter->areaCost[area] = cost;
    for (int i = 0; i < m_maxAgents; ++i)
        if ((m_agents[i].flags & DT_CROWD_AGENT_ACTIVE) != 0 && m_agentFilters[i].areaCost[area] != cost)
        {
            m_agentFilters[i].areaCost[area] = cost;
            filterChanged(i);
        }
}

// The destination and its flag are stored even if no polygon is found nearby and the call returns
// false; in that case the current corridor is not touched.
bool dtCrowd::setDestination(int handle, const Vector3f& pos)
{
    dtCrowdAgent& ag = m_agents[handle];
    ag.destination = pos;
    ag.flags |= DT_CROWD_AGENT_DESTINATION_SET;
    dtPolyRef ref = 0;
    Vector3f nearest = pos;
    if (m_navQuery != nullptr)
        m_navQuery->findNearestPoly(pos, m_queryExtents, &m_agentFilters[handle], &ref, &nearest);
    if (ref == 0)
    {
        ag.targetRef = 0;
        return false;
    }
    requestMoveTarget(handle, ref, nearest);
    // An agent on an off-mesh link keeps that state until the link is released.
    if (ag.state != DT_CROWDAGENT_STATE_OFFMESH)
        ag.state = DT_CROWDAGENT_STATE_WALKING;
    return true;
}

// Moves the end of the corridor if the target lies on its last polygon, and otherwise queues a
// search. At most one waiting entry exists per agent, which is why m_waiting needs no more than
// m_maxAgents slots.
void dtCrowd::requestMoveTarget(int handle, dtPolyRef ref, const Vector3f& pos)
{
    dtCrowdAgent& ag = m_agents[handle];
    // The agent already has its place in the list. updateMoveRequests looks up ag.destination
    // again when its turn comes, so the latest destination is the one searched for.
    if (ag.targetState == DT_CROWDAGENT_TARGET_QUEUED)
    {
        ag.targetRef = ref;
        return;
    }
    if (ag.targetState == DT_CROWDAGENT_TARGET_SEARCHING)
    {
        // A new point on the polygon being searched for lets the running search go on. Any other
        // polygon cancels it, and the agent is queued again at the back of the list.
        if (ref == ag.targetRef)
            return;
        // The searching agent is always first in the waiting list.
        m_pathq.clear();
        if (m_nwaiting > 0)
            removeWaiting(0);
        m_currentRequest = 0;
    }
    else if (ref == ag.corridor.getLastPoly() && !ag.corridor.isStale())
    {
        ag.corridor.moveTargetInLastPoly(ref, pos);
        return;
    }
    if (m_nwaiting < m_maxAgents)
        m_waiting[m_nwaiting++] = handle;
    ag.flags |= DT_CROWD_AGENT_PATH_PENDING;
    ag.targetRef = ref;
    ag.targetState = DT_CROWDAGENT_TARGET_QUEUED;
    ag.targetPos = pos;
}

// Stops the agent where it stands. If it was waiting for a path, its list entry stays until
// updateMoveRequests reaches it and finds the pending flag cleared.
void dtCrowd::resetPath(int handle)
{
    dtCrowdAgent& ag = m_agents[handle];
    releaseLink(ag, m_agentAnims[handle]);
    ag.flags &= static_cast<uint8_t>(~DT_CROWD_AGENT_PATH_PENDING);
    ag.ncorners = 0;
    ag.cornersRevision = 0;
    // Shortens the corridor to the polygon the agent is on, with its own position as the target.
    ag.corridor.reset(ag.corridor.getFirstPoly(), ag.npos);
    ag.remainingDistance = -1.0f;
    ag.state = DT_CROWDAGENT_STATE_IDLE;
    ag.dvel = Vector3f(0, 0, 0);
    ag.flags &= static_cast<uint8_t>(
        ~(DT_CROWD_AGENT_STOPPED | DT_CROWD_AGENT_DESTINATION_SET | DT_CROWD_AGENT_REPATH));
    ag.targetRef = 0;
    ag.destination = ag.npos;
}

// Installs a path computed elsewhere, provided it can be joined to the agent's present polygon. If
// it cannot, the corridor falls back to that polygon, is marked invalid and the agent goes idle.
void dtCrowd::setPath(int handle, const Vector3f& startPos, const Vector3f& targetPos, const dtPolyRef* polys,
                      int count, bool partial)
{
    dtCrowdAgent& ag = m_agents[handle];
    dtCrowdAgentAnimation& anim = m_agentAnims[handle];
    const dtQueryFilter* filter = &m_agentFilters[handle];
    // An agent on a link may be away from its corridor, so the corridor is anchored again at the
    // polygon nearest to npos. If there is none, the first polygon is 0 and the path is taken from
    // its beginning.
    if (anim.linkRef != 0)
    {
        m_occupiedLinks.erase(anim.linkRef);
        anim.linkRef = 0;
        dtPolyRef ref = 0;
        Vector3f nearest = ag.npos;
        m_navQuery->findNearestPoly(ag.npos, m_queryExtents, filter, &ref, &nearest);
        ag.corridor.reset(ref, nearest);
        ag.corridor.setValid(false);
        ag.state = DT_CROWDAGENT_STATE_IDLE;
        ag.remainingDistance = -1.0f;
    }
    ag.ncorners = 0;
    ag.cornersRevision = 0;
    const dtPolyRef first = ag.corridor.getFirstPoly();
    bool accepted = false;
    if (count > 0)
    {
        int found = -1;
        if (first == 0)
            found = 0;
        else
            for (int i = 0; i < count && found < 0; ++i)
                if (polys[i] == first)
                    found = i;
        // The path runs through the agent's polygon, so the part before it is dropped: with path
        // A, B, C, D and the agent on C, found is 2 and the corridor becomes C, D. The remaining
        // polygons must all pass the agent's filter.
        if (found >= 0)
        {
            bool passes = true;
            for (int i = found; i < count && passes; ++i)
                passes = m_navQuery->passFilter(polys[i], filter);
            if (passes)
            {
                ag.corridor.setCorridor(targetPos, m_navQuery, polys + found, count - found, partial);
                accepted = true;
            }
        }
        else
        {
            // The agent's polygon is not on the path, so the corridor starts at startPos and is
            // then moved to the agent. The path is accepted only if that move ends on the polygon
            // the agent was on.
            ag.corridor.setCorridor(targetPos, m_navQuery, polys, count, partial);
            ag.corridor.setPos(startPos);
            ag.corridor.movePosition(ag.npos, m_navQuery, filter);
            accepted = ag.corridor.getFirstPoly() == first;
        }
    }
    if (!accepted)
        ag.corridor.reset(first, ag.npos);
    if (accepted)
    {
        // Corners are computed at once, so getSteeringTarget can return the next corner without
        // waiting for another update.
        ag.corridor.findCorners(ag.cornerVerts, ag.cornerFlags, ag.cornerPolys, &ag.ncorners,
                                DT_CROWDAGENT_MAX_CORNERS, m_navQuery);
        ag.remainingDistance = -1.0f;
        ag.state = DT_CROWDAGENT_STATE_WALKING;
        ag.destination = targetPos;
        ag.targetPos = targetPos;
    }
    else
    {
        ag.corridor.setValid(false);
        ag.state = DT_CROWDAGENT_STATE_IDLE;
        ag.remainingDistance = -1.0f;
    }
}

void dtCrowd::moveAgent(int handle, const Vector3f& pos)
{
    dtCrowdAgent& ag = m_agents[handle];
    ag.corridor.movePosition(pos, m_navQuery, &m_agentFilters[handle]);
    // The corridor decides where the move ends, so npos is read back from it instead of taking
    // pos. The height correction below applies to npos alone.
    ag.npos = ag.corridor.getPos();
    snapHeight(ag.npos);
    ag.remainingDistance = -1.0f;
}

// For an agent that is not idle only npos changes and the corridor stays as it is. An idle agent's
// corridor follows to the new place and is cut to the polygon reached there.
void dtCrowd::setAgentPosition(int handle, const Vector3f& pos)
{
    dtCrowdAgent& ag = m_agents[handle];
    ag.npos = pos;
    ag.remainingDistance = -1.0f;
    if (ag.state != DT_CROWDAGENT_STATE_IDLE)
        return;
    ag.corridor.movePosition(pos, m_navQuery, &m_agentFilters[handle]);
    ag.corridor.reset(ag.corridor.getFirstPoly(), ag.corridor.getPos());
    ag.npos = ag.corridor.getPos();
    ag.ncorners = 0;
    ag.cornersRevision = 0;
}

void dtCrowd::completeOffMeshLink(int handle, bool moveToEnd)
{
    dtCrowdAgent& ag = m_agents[handle];
    dtCrowdAgentAnimation& anim = m_agentAnims[handle];
    if (anim.linkRef == 0)
        return;
    releaseLink(ag, anim);
    // Reading endPos after the release is fine, because releaseLink clears only linkRef in the
    // animation record.
    if (moveToEnd)
        ag.npos = anim.endPos;
}

void dtCrowd::setAgentOffMeshLink(int handle, dtPolyRef ref)
{
    m_agentAnims[handle].linkRef = ref;
}

void dtCrowd::setAgentVelocity(int handle, const Vector3f& v)
{
    m_agents[handle].vel = v;
}

void dtCrowd::setAgentStopped(int handle, bool stopped)
{
    if (stopped)
        m_agents[handle].flags |= DT_CROWD_AGENT_STOPPED;
    else
        m_agents[handle].flags &= static_cast<uint8_t>(~DT_CROWD_AGENT_STOPPED);
}

const Vector3f& dtCrowd::getTargetPosition(int handle) const
{
    const dtCrowdAgent& ag = m_agents[handle];
    // While a search runs, updateMoveRequests sets the corridor's target to the agent's own
    // position, so the requested point has to come from targetPos. The returned reference points
    // into m_agents and does not survive growth of the array.
    return (ag.flags & DT_CROWD_AGENT_PATH_PENDING) != 0 ? ag.targetPos : ag.corridor.getTarget();
}

const Vector3f& dtCrowd::getSteeringTarget(int handle) const
{
    const dtCrowdAgent& ag = m_agents[handle];
    if (ag.state == DT_CROWDAGENT_STATE_OFFMESH)
        return m_agentAnims[handle].endPos;
    if (ag.ncorners > 0)
        return ag.cornerVerts[0];
    return ag.corridor.getTarget();
}

bool dtCrowd::hasPath(int handle) const
{
    const dtCrowdAgent& ag = m_agents[handle];
    // A single polygon without corners counts as having no path, which is what resetPath leaves
    // behind.
    return ag.ncorners > 0 || ag.corridor.getPathCount() > 1;
}

bool dtCrowd::addObstacle(int* handle)
{
    *handle = -1;
    if (m_firstFreeObstacle == m_maxObstacles && !growObstacles(m_maxObstacles == 0 ? 1 : m_maxObstacles * 2))
        return false;
    const int idx = m_firstFreeObstacle;
    // The link must be read before the record is reset on the next line. A shape other than
    // DT_CROWD_OBSTACLE_FREE then marks the slot as taken.
    m_firstFreeObstacle = m_obstacles[idx].nextFree;
    m_obstacles[idx] = dtCrowdObstacle{};
    m_obstacles[idx].shape = DT_CROWD_OBSTACLE_CAPSULE;
    *handle = idx;
    return true;
}

void dtCrowd::removeObstacle(int* handle)
{
    const int idx = *handle;
    if (idx < 0 || idx >= m_maxObstacles)
        return;
    m_obstacles[idx].shape = DT_CROWD_OBSTACLE_FREE;
    m_obstacles[idx].nextFree = m_firstFreeObstacle;
    m_firstFreeObstacle = idx;
    *handle = -1;
}

// Leaves halfExtents alone; they depend on the axes, so a rotated obstacle needs
// setObstacleCapsule or setObstacleBox again.
void dtCrowd::setObstacleTransform(int handle, const Vector3f& position, const Vector3f& velocity)
{
    m_obstacles[handle].position = position;
    m_obstacles[handle].velocity = velocity;
}

void dtCrowd::setObstacleCapsule(int handle, const Vector3f& extents, const Vector3f& axisX,
                                 const Vector3f& axisY, const Vector3f& axisZ)
{
    dtCrowdObstacle& o = m_obstacles[handle];
    o.shape = DT_CROWD_OBSTACLE_CAPSULE;
    o.extents = extents;
    o.axisX = axisX;
    o.axisY = axisY;
    o.axisZ = axisZ;
    CalcCapsuleWorldExtents(o.halfExtents, extents, axisX, axisY, axisZ);
}

void dtCrowd::setObstacleBox(int handle, const Vector3f& extents, const Vector3f& axisX,
                             const Vector3f& axisY, const Vector3f& axisZ)
{
    dtCrowdObstacle& o = m_obstacles[handle];
    o.shape = DT_CROWD_OBSTACLE_BOX;
    o.extents = extents;
    o.axisX = axisX;
    o.axisY = axisY;
    o.axisZ = axisZ;
    CalcBoxWorldExtents(o.halfExtents, extents, axisX, axisY, axisZ);
}

// Serves waiting agents in order until the budget or the list runs out. With a budget of 100, a
// search that finishes after 30 iterations leaves 70 for the next agent; an unfinished one stays
// at the head and continues in the next call.
void dtCrowd::updateMoveRequests()
{
    int budget = m_pathIterationBudget;
    while (budget > 0 && m_nwaiting > 0)
    {
        const int idx = m_waiting[0];
        dtCrowdAgent& ag = m_agents[idx];
        const dtQueryFilter* filter = &m_agentFilters[idx];
        // The request was dropped while it waited, for instance by resetPath. Setting the state to
        // none skips both steps below and lets the end of the loop remove the entry.
        if ((ag.flags & DT_CROWD_AGENT_ACTIVE) == 0 || (ag.flags & DT_CROWD_AGENT_PATH_PENDING) == 0)
        {
            if (ag.targetState == DT_CROWDAGENT_TARGET_SEARCHING)
            {
                m_pathq.clear();
                m_currentRequest = 0;
            }
            ag.targetState = DT_CROWDAGENT_TARGET_NONE;
        }
        if (ag.targetState == DT_CROWDAGENT_TARGET_QUEUED)
        {
            dtPolyRef ref = 0;
            Vector3f target = ag.destination;
            m_navQuery->findNearestPoly(ag.destination, m_queryExtents, filter, &ref, &target);
            ag.targetRef = ref;
            const dtPolyRef first = ag.corridor.getFirstPoly();
            unsigned int h = 0;
            // Without a polygon at both ends no search is started; h stays 0 and the request is
            // dropped in this same pass.
            if (ref != 0 && first != 0)
                h = m_pathq.request(first, ref, ag.corridor.getPos(), target, filter);
            if (h != 0)
            {
                m_currentRequest = h;
                ag.targetState = DT_CROWDAGENT_TARGET_SEARCHING;
                // The agent stands on its first polygon while it waits.
                ag.corridor.setCorridor(ag.corridor.getPos(), m_navQuery, &first, 1, false);
            }
            else
                ag.targetState = DT_CROWDAGENT_TARGET_NONE;
        }
        if (ag.targetState == DT_CROWDAGENT_TARGET_SEARCHING)
        {
            int used = 0;
            m_pathq.update(budget, &used);
            budget -= used;
            const dtStatus status = m_pathq.getRequestStatus(m_currentRequest);
            if (dtStatusFailed(status))
            {
                ag.corridor.setValid(false);
                ag.targetState = DT_CROWDAGENT_TARGET_NONE;
            }
            else if (dtStatusSucceed(status))
            {
                const int size = m_pathq.getPathResultSize(m_currentRequest);
                // Leaves room for the path already walked in front of the result. The shared
                // polygon is counted twice, so this is one more than needed. A wanted size of 33
                // rounds up to 64: 32 * ((33 + 31) / 32).
                const int wanted = size + ag.corridor.getPathCount();
                if (wanted > m_maxPathResult)
                {
                    const int capacity = kPathResultStep * ((wanted + kPathResultStep - 1) / kPathResultStep);
                    if (Reallocate(m_pathResult, capacity))
                        m_maxPathResult = capacity;
                }
                int n = 0;
                Vector3f endPos = ag.corridor.getTarget();
                unsigned int stamp = 0;
                const dtStatus fetched = m_pathq.getPathResult(m_currentRequest, m_pathResult, &n, &endPos,
                                                               &stamp, m_maxPathResult);
                ag.corridor.setStamp(stamp);
                const bool partial = (status & DT_PARTIAL_RESULT) != 0;
                // The search started from the polygon that is still last in the waiting corridor.
                // If the two no longer meet there, the result is not used and the corridor stays
                // as it is.
                if (dtStatusSucceed(fetched) && n > 0 && ag.corridor.getLastPoly() == m_pathResult[0])
                {
                    const int prefix = ag.corridor.getPathCount() - 1;
                    if (prefix > 0)
                    {
                        // The agent moved while it waited: keep the polygons it passed.
                        int keep = n;
                        if (prefix + keep > m_maxPathResult)
                            keep = m_maxPathResult - prefix;
                        if (keep > 0)
                        {
                            // With corridor A, B, C and result C, D, E, prefix is 2: the result
                            // moves to index 2, then A, B is copied in front, giving A, B, C, D,
                            // E. The move comes first because the copy would overwrite the result,
                            // and it needs memmove because the ranges can overlap.
                            memmove(m_pathResult + prefix, m_pathResult,
                                    sizeof(dtPolyRef) * static_cast<size_t>(keep));
                            memcpy(m_pathResult, ag.corridor.getPath(),
                                   sizeof(dtPolyRef) * static_cast<size_t>(prefix));
                            n = prefix + keep;
                        }
                    }
                    // If the path stops short of the target polygon, the corridor's target becomes
                    // the point of the last polygon closest to the end position, so that it lies
                    // on the corridor.
                    if (m_pathResult[n - 1] == ag.targetRef)
                        ag.corridor.setCorridor(endPos, m_navQuery, m_pathResult, n, partial);
                    else
                    {
                        Vector3f closest;
                        if (dtStatusSucceed(
                                m_navQuery->closestPointOnPoly(m_pathResult[n - 1], endPos, &closest)))
                            ag.corridor.setCorridor(closest, m_navQuery, m_pathResult, n, partial);
                    }
                }
                ag.targetState = DT_CROWDAGENT_TARGET_NONE;
            }
        }
        if (ag.targetState != DT_CROWDAGENT_TARGET_NONE)
            break; // still searching: the budget is used up
        // Reached by every request that is finished, failed or dropped. Flag, queue, current
        // request and list entry are cleared together, so the next agent at the head starts with
        // an empty path queue.
        ag.flags &= static_cast<uint8_t>(~DT_CROWD_AGENT_PATH_PENDING);
        m_pathq.clear();
        m_currentRequest = 0;
        removeWaiting(0);
    }
}
