#pragma once
// The crowd moves the navigation agents of a scene over the mesh: one slot per agent with its
// corridor, wall boundary, filter and off-mesh link record; the avoidance shapes of crowd
// obstacles; the queue of agents waiting for a path and the one-slot path queue that searches
// them; the occupied off-mesh links; five avoidance presets; and the proximity grid through
// which agents find their neighbours. Everything here runs on the main thread.

#include "Runtime/Navigation/LocalBoundary.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/ObstacleAvoidance.h"
#include "Runtime/Navigation/PathCorridor.h"
#include "Runtime/Navigation/PathQueue.h"

#include <atomic>
#include <cstdint>
#include <set>

class HeightMeshQuery;
class dtProximityGrid;

static const int DT_CROWDAGENT_MAX_NEIGHBOURS = 8;
static const int DT_CROWDAGENT_MAX_CORNERS = 4;
static const int DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS = 5;
static const int DT_CROWD_SLICE_QUERIES = 16;
// Agents plus obstacles the neighbour grid holds in one update: its ids are 16-bit. Those past
// it (in active-list order) are seen by no other agent; the crowd warns once.
static const int kMaxGridItems = 65535;

enum dtCrowdAgentState
{
    DT_CROWDAGENT_STATE_IDLE = 0,
    DT_CROWDAGENT_STATE_WALKING = 1,
    DT_CROWDAGENT_STATE_OFFMESH = 2,
    DT_CROWDAGENT_STATE_WAITING_OFFMESH = 3
};

enum dtCrowdAgentTargetState
{
    DT_CROWDAGENT_TARGET_NONE = 0,
    DT_CROWDAGENT_TARGET_QUEUED = 1,
    DT_CROWDAGENT_TARGET_SEARCHING = 2
};

enum dtCrowdAgentFlags
{
    DT_CROWD_AGENT_ACTIVE = 1,
    DT_CROWD_AGENT_BRAKING = 2,
    DT_CROWD_AGENT_PATH_PENDING = 4,
    DT_CROWD_AGENT_STOPPED = 8,
    DT_CROWD_AGENT_DESTINATION_SET = 16,
    DT_CROWD_AGENT_REPATH = 32
};

enum dtCrowdUpdateFlags
{
    DT_CROWD_OBSTACLE_AVOIDANCE = 1,
    DT_CROWD_AUTO_TRAVERSE_OFFMESH_LINK = 2,
    DT_CROWD_AUTO_BRAKING = 4,
    DT_CROWD_AUTO_REPATH = 8
};

struct dtCrowdAgentParams
{
    float radius;
    float height;
    float maxAcceleration;
    float maxSpeed;
    float stoppingDistance;
    uint32_t walkableMask;
    uint8_t priority;
    uint8_t updateFlags;
    uint8_t obstacleAvoidanceType;
    uint8_t spare;
};

struct dtCrowdNeighbour
{
    int idx;
    float dist;
};

struct dtCrowdAgent
{
    dtPathCorridor corridor;
    dtLocalBoundary boundary;
    dtCrowdAgentParams params;
    dtCrowdNeighbour neis[DT_CROWDAGENT_MAX_NEIGHBOURS];
    // Neighbour count; while the slot is free, the next free slot.
    int nneis;
    dtPolyRef cornerPolys[DT_CROWDAGENT_MAX_CORNERS];
    Vector3f cornerVerts[DT_CROWDAGENT_MAX_CORNERS];
    unsigned char cornerFlags[DT_CROWDAGENT_MAX_CORNERS];
    int ncorners;
    // The corridor revision the corners were found for after the last move, and what finding
    // them returned; the next frame's corners stage takes them while the revision stands.
    unsigned int cornersRevision;
    dtStatus cornersStatus;
    Vector3f npos;
    Vector3f disp;
    Vector3f dvel;
    Vector3f vel;
    Vector3f nvel;
    Vector3f actualVel;
    float remainingDistance;
    float topologyOptTime;
    float desiredSpeed;
    Vector3f destination;
    Vector3f targetPos;
    dtPolyRef targetRef;
    uint8_t targetState;
    uint8_t state;
    uint8_t flags;
};

struct dtCrowdAgentAnimation
{
    Vector3f initPos;
    Vector3f startPos;
    Vector3f endPos;
    dtPolyRef linkRef;
    float t;
    float tmax;
};

enum dtCrowdObstacleShape
{
    DT_CROWD_OBSTACLE_FREE = 0,
    DT_CROWD_OBSTACLE_CAPSULE = 1,
    DT_CROWD_OBSTACLE_BOX = 2
};

struct dtCrowdObstacle
{
    Vector3f position;
    Vector3f velocity;
    Vector3f extents;
    Vector3f halfExtents;
    Vector3f axisX, axisY, axisZ;
    int shape;
    int nextFree;
};

class dtCrowd
{
public:
    dtCrowd();
    ~dtCrowd();

    bool init(int maxAgents);
    bool setNavMesh(const dtNavMesh* navMesh, const HeightMeshQuery* heightQuery, float extentScale,
                    int maxNodes);
    void purge();

    void setObstacleAvoidanceParams(int idx, const dtObstacleAvoidanceParams& params);
    const dtObstacleAvoidanceParams& getObstacleAvoidanceParams(int idx) const
    {
        return m_obstacleQueryParams[idx];
    }

    bool addAgent(const Vector3f& pos, const dtCrowdAgentParams& params, int* handle);
    void removeAgent(int* handle);
    void updateAgentParameters(int handle, const dtCrowdAgentParams& params);
    void setAgentAreaCosts(int handle, const float* costs, int n);
    void setAreaCost(int handle, int area, float cost);
    void setAreaCostForAll(int area, float cost);
    bool setDestination(int handle, const Vector3f& pos);
    void requestMoveTarget(int handle, dtPolyRef ref, const Vector3f& pos);
    void resetPath(int handle);
    // Installs a path computed by script; the caller reports success when the corridor's last
    // polygon equals the last one passed.
    void setPath(int handle, const Vector3f& startPos, const Vector3f& targetPos, const dtPolyRef* polys,
                 int count, bool partial);
    void moveAgent(int handle, const Vector3f& pos);
    void setAgentPosition(int handle, const Vector3f& pos);
    void completeOffMeshLink(int handle, bool moveToEnd);
    void setAgentOffMeshLink(int handle, dtPolyRef ref);
    void setAgentVelocity(int handle, const Vector3f& v);
    void setAgentStopped(int handle, bool stopped);

    const dtCrowdAgent* getAgent(int handle) const { return &m_agents[handle]; }
    dtCrowdAgent* getEditableAgent(int handle) { return &m_agents[handle]; }
    const dtCrowdAgentAnimation* getAgentAnimation(int handle) const { return &m_agentAnims[handle]; }
    const dtQueryFilter* getFilter(int handle) const { return &m_agentFilters[handle]; }
    const Vector3f& getTargetPosition(int handle) const;
    const Vector3f& getSteeringTarget(int handle) const;
    bool hasPath(int handle) const;
    bool isOffMeshLinkOccupied(dtPolyRef ref) const { return m_occupiedLinks.count(ref) != 0; }
    int getAgentCapacity() const { return m_maxAgents; }

    bool addObstacle(int* handle);
    void removeObstacle(int* handle);
    void setObstacleTransform(int handle, const Vector3f& position, const Vector3f& velocity);
    void setObstacleCapsule(int handle, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY,
                            const Vector3f& axisZ);
    void setObstacleBox(int handle, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY,
                        const Vector3f& axisZ);
    const dtCrowdObstacle* getObstacle(int handle) const { return &m_obstacles[handle]; }
    int getObstacleCapacity() const { return m_maxObstacles; }

    // Runs the queued path requests within the iteration budget.
    void updateMoveRequests();
    // Advances every active agent by dt: path repair, planning, neighbours, steering,
    // avoidance, integration, collisions, surface following and off-mesh links. The job
    // stages run in slices on the job queue's workers.
    void update(float dt);
    int getActiveAgentCount() const { return m_nactiveAgents; }
    int getLastSliceCount() const { return m_sliceCount; }

    float getTimeHorizon() const { return m_timeHorizon; }
    void setTimeHorizon(float t) { m_timeHorizon = t < 0.0f ? 0.0f : t; }
    int getPathIterationBudget() const { return m_pathIterationBudget; }
    void setPathIterationBudget(int n) { m_pathIterationBudget = n < 0 ? 0 : n; }
    const Vector3f& getQueryExtents() const { return m_queryExtents; }
    const dtNavMeshQuery* getNavMeshQuery() const { return m_navQuery; }
    const HeightMeshQuery* getHeightQuery() const { return m_heightQuery; }
    const dtProximityGrid* getGrid() const { return m_grid; }
    const dtQueryFilter* getDefaultFilter() const { return m_defaultFilter; }
    int getWaitingCount() const { return m_nwaiting; }
    int getWaitingAgent(int i) const { return m_waiting[i]; }
    unsigned int getCurrentRequest() const { return m_currentRequest; }
    const dtPathQueue& getPathQueue() const { return m_pathq; }

private:
    dtCrowd(const dtCrowd&) = delete;
    dtCrowd& operator=(const dtCrowd&) = delete;

    bool growAgents(int n);
    bool growObstacles(int n);
    void recreateGrid();
    void releaseLink(dtCrowdAgent& ag, dtCrowdAgentAnimation& anim);
    // Marks the corridor stale when the filter change matters to its path.
    void filterChanged(int handle);
    void removeWaiting(int index);
    void snapHeight(Vector3f& pos) const;

    // A job stage's agents are taken in runs of this many from a shared counter by the slices'
    // jobs, so a worker that loses its processor holds one run, not a slice's share.
    static constexpr int kAgentsPerRun = 16;
    void runSliceStage(int stage, int slice, float dt);
    void runAgents(int stage, int first, int count, dtNavMeshQuery* query,
                   dtObstacleAvoidanceQuery* avoidance, float dt);
    void stagePathValidity(int activeIndex, dtNavMeshQuery* query);
    void stageNeighbours(int activeIndex);
    void stageBoundary(int activeIndex, dtNavMeshQuery* query);
    void stageCorners(int activeIndex, dtNavMeshQuery* query);
    void stageSeparation(int activeIndex);
    void stageSteering(int activeIndex, float dt);
    void stageAvoidance(int activeIndex, dtObstacleAvoidanceQuery& avoidance);
    void stageIntegrate(int activeIndex, float dt);
    void stageSurface(int activeIndex, dtNavMeshQuery* query);
    void planPaths(float dt);
    void rebuildGrid();
    void resolveCollisions();
    void startOffMeshLinks(float dt);
    void traverseOffMeshLinks(float dt);
    static void SliceJob(void* userData, unsigned index);
    void runJobStage(int stage, float dt);
    float priorityWeight(const dtCrowdAgent& self, const dtCrowdAgent& other) const;
    void updateRemainingDistance(dtCrowdAgent& ag) const;

    int m_sliceCount = 0;
    int m_runCount = 0;
    std::atomic<int> m_nextRun{0};
    int m_gridAgents = 0;
    // Whether the crowd has said that it is past the grid's id limit (until it is under it
    // again), and that the grid's pool could not grow.
    bool m_gridLimitReported = false;
    bool m_gridPoolReported = false;
    int m_jobStage = 0;
    float m_jobDt = 0.0f;

    int m_maxAgents;
    int m_firstFreeAgent;
    dtQueryFilter* m_defaultFilter;
    dtCrowdAgent* m_agents;
    dtCrowdAgentAnimation* m_agentAnims;
    dtQueryFilter* m_agentFilters;
    dtPathQueue m_pathq;
    dtObstacleAvoidanceParams m_obstacleQueryParams[DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS];
    dtProximityGrid* m_grid;
    dtPolyRef* m_pathResult;
    int m_maxPathResult;
    std::set<dtPolyRef> m_occupiedLinks;
    int* m_activeAgents;
    int m_nactiveAgents;
    int* m_activeObstacles;
    int m_nactiveObstacles;
    int m_maxObstacles;
    int m_firstFreeObstacle;
    dtCrowdObstacle* m_obstacles;
    Vector3f m_queryExtents;
    float m_timeHorizon;
    int m_pathIterationBudget;
    unsigned int m_currentRequest;
    int* m_waiting;
    int m_nwaiting;
    dtNavMeshQuery* m_navQuery;
    const HeightMeshQuery* m_heightQuery;
};

// The process-wide queries of the update's job slices (null until a mesh is set).
dtNavMeshQuery* dtCrowdSliceQuery(int slice);
// How many slices an update cuts its active agents into: 1 without workers, else
// min(agents / 50, 4 x (workers + 1), 16), at least 1.
int dtCrowdSliceCount(int activeAgents, unsigned workerThreads);
// The slice sizes in order: each takes the agents left / the slices left (the larger last).
void dtCrowdSliceSizes(int activeAgents, int slices, int* sizes);
