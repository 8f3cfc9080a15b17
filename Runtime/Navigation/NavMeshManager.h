#pragma once
// The navigation runtime of the player: it turns NavMeshData assets into the one live
// navigation mesh (each loaded asset is a surface with its own ID), owns the mesh's query, the
// height query and the crowd, and drives them from the frame loop's two navigation slots
// (before and after the behaviours' Update). Main thread only, except the crowd's job stages.

#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshData.h"

#include <map>
#include <utility>
#include <vector>

class dtCrowd;
class dtNavMeshQuery;
class HeightMeshQuery;
class NavMeshCarving;
class NavMeshAgent;
class NavMeshObstacle;
class OffMeshLink;

// A query's answer for scripts: the failure record has position infinity, normal zero,
// distance infinity, mask 0 and hit 0.
struct NavQueryHit
{
    Vector3f position;
    Vector3f normal;
    float distance;
    int32_t mask;
    int32_t hit;
};

// A whole path: the mesh's off-mesh version when computed, status (0 complete, 1 partial,
// 2 invalid), the polygons and both ends on the mesh.
struct NavMeshPath
{
    int32_t stamp = 0;
    int32_t status = 2;
    dynamic_array<dtPolyRef> polygons;
    Vector3f source;
    Vector3f target;
};

// The mesh as triangles: vertices, three indices per triangle and one area per triangle.
struct NavMeshTriangulation
{
    dynamic_array<Vector3f> vertices;
    dynamic_array<int32_t> indices;
    dynamic_array<int32_t> areas;
};

struct dtQueryFilter;

// One baked tile of a loaded surface, for carving.
struct NavMeshTileBounds
{
    Vector3f bmin;
    Vector3f bmax;
    int x;
    int y;
    int surfaceID;
};

class NavMeshManager
{
public:
    NavMeshManager();
    ~NavMeshManager();

    // Surface ID of the loaded data, 0 on failure.
    int LoadData(NavMeshData* data);
    void UnloadSurface(int surfaceID);
    void UnloadData(NavMeshData* data);
    void Cleanup();

    // The two frame hooks.
    void Update();
    void LateUpdate();
    // The crowd step of the before-Update hook with this delta time.
    void UpdateCrowd(float dt);

    dtPolyRef AddOffMeshConnection(const Vector3f& start, const Vector3f& end, int userID, bool bidirectional,
                                   uint8_t area);
    void RemoveOffMeshConnection(dtPolyRef ref);
    void SetOffMeshConnectionCostModifier(dtPolyRef ref, float cost);
    void SetOffMeshConnectionActive(dtPolyRef ref, bool active);
    bool GetOffMeshConnection(dtPolyRef ref, Vector3f& start, Vector3f& end, float& radius) const;
    bool IsOffMeshConnectionOccupied(dtPolyRef ref) const;

    void CollectBakedTileBounds(std::vector<NavMeshTileBounds>& out) const;
    const NavMeshTileData* FindBakedTile(int surfaceID, int x, int y) const;
    void RemoveTileAt(int surfaceID, int x, int y);
    void AddCarvedTile(unsigned char* data, int size, int surfaceID);
    void RestoreBakedTile(int surfaceID, int x, int y);

    // Queries (each snaps its source to the mesh with the query extents first).
    bool Raycast(NavQueryHit& hit, const Vector3f& source, const Vector3f& target,
                 const dtQueryFilter& filter) const;
    bool FindClosestEdge(NavQueryHit& hit, const Vector3f& source, const dtQueryFilter& filter) const;
    bool SamplePosition(NavQueryHit& hit, const Vector3f& source, const dtQueryFilter& filter,
                        float maxDistance) const;
    int CalculatePath(NavMeshPath& path, const Vector3f& source, const Vector3f& target,
                      const dtQueryFilter& filter) const;
    int CalculatePathCorners(Vector3f* corners, int maxCorners, const NavMeshPath& path) const;
    void Triangulate(NavMeshTriangulation& out) const;

    void SetAvoidancePredictionTime(float t);
    float GetAvoidancePredictionTime() const { return m_AvoidancePredictionTime; }
    void SetPathfindingIterationsPerFrame(int n);
    int GetPathfindingIterationsPerFrame() const { return m_PathfindingIterationsPerFrame; }
    void SetAreaCost(int area, float cost);

    const dtNavMeshParams& GetParams() const { return m_Params; }
    const Vector3f& GetQueryExtents() const { return m_QueryExtents; }
    dtNavMesh* GetNavMesh() const { return m_Mesh; }
    dtNavMeshQuery* GetNavMeshQuery() const { return m_Query; }
    HeightMeshQuery* GetHeightMeshQuery() const { return m_HeightQuery; }
    dtCrowd* GetCrowd() const { return m_Crowd; }
    NavMeshCarving* GetCarving() const { return m_Carving; }
    // The crowd and carving handles of obstacle record index (-1 when none).
    int GetObstacleCarveHandle(int index) const
    {
        return m_Obstacles[static_cast<size_t>(index)].carveHandle;
    }
    int GetObstacleCrowdHandle(int index) const
    {
        return m_Obstacles[static_cast<size_t>(index)].crowdHandle;
    }
    // The after-Update obstacle pass with this delta time: state, carving slot, crowd obstacle.
    void UpdateObstacles(float dt);
    int GetSurfaceCount() const { return static_cast<int>(m_Surfaces.size()); }
    // The instance IDs of the NavMeshData of every loaded surface, ascending, each once.
    std::vector<int32_t> CollectLoadedDataInstanceIDs() const;
    bool HasSurface(int surfaceID) const { return m_Surfaces.count(surfaceID) != 0; }
    // Agents registered with the manager (the agent component registers itself); the index
    // is the agent's place in the list, -1 when not registered.
    void RegisterAgent(NavMeshAgent& agent, int& index);
    void UnregisterAgent(int& index);
    int GetAgentCount() const { return static_cast<int>(m_Agents.size()); }
    NavMeshAgent* GetAgent(int index) const { return m_Agents[static_cast<size_t>(index)]; }
    // Obstacle records: the obstacle, its carving handle and its crowd obstacle handle (-1 when
    // none).
    void RegisterObstacle(NavMeshObstacle& obstacle, int& index);
    void UnregisterObstacle(int& index);
    int GetObstacleCount() const { return static_cast<int>(m_Obstacles.size()); }
    void RegisterOffMeshLink(OffMeshLink& link, int& index);
    void UnregisterOffMeshLink(int& index);
    int GetOffMeshLinkCount() const { return static_cast<int>(m_OffMeshLinks.size()); }

private:
    NavMeshManager(const NavMeshManager&) = delete;
    NavMeshManager& operator=(const NavMeshManager&) = delete;

    struct Surface
    {
        NavMeshData* data = nullptr;
        std::vector<std::pair<int, int>> tiles;
        std::vector<dtPolyRef> links;
    };

    bool CreateNavMesh(NavMeshData& data);
    bool InitializeCrowd();
    int LoadTiles(NavMeshData& data);
    void FreeMesh();
    void ApplyPendingCarving();

    dtNavMeshParams m_Params;
    Vector3f m_QueryExtents;
    float m_AvoidancePredictionTime;
    int m_PathfindingIterationsPerFrame;
    std::vector<NavMeshAgent*> m_Agents;
    struct ObstacleRecord
    {
        NavMeshObstacle* obstacle;
        int carveHandle;
        int crowdHandle;
    };
    std::vector<ObstacleRecord> m_Obstacles;
    std::vector<OffMeshLink*> m_OffMeshLinks;
    // The write-back jobs' results: one change mask per agent.
    std::vector<int> m_WriteBackMasks;
    std::vector<char> m_WriteBackOnMainThread;
    int m_WriteBackStarts[16];
    int m_WriteBackSizes[16];
    float m_WriteBackDt;
    static void WriteBackJob(void* userData, unsigned index);
    dtCrowd* m_Crowd;
    NavMeshCarving* m_Carving;
    dtNavMesh* m_Mesh;
    dtNavMeshQuery* m_Query;
    HeightMeshQuery* m_HeightQuery;
    int m_NextSurfaceID;
    std::map<int, Surface> m_Surfaces;
};

// Creates the manager, binds the navigation memory hooks and installs the two frame hooks.
void InitializeNavMeshManager();
void CleanupNavMeshManager();
NavMeshManager* GetNavMeshManager();

// The agents' transform write-back jobs: min(agents / 10 + 1, 16) contiguous ranges, the
// smaller first. Returns the job count; sizes gets one entry per job (room for 16).
int CalculateAgentWriteBackJobs(int agentCount, int* sizes);
