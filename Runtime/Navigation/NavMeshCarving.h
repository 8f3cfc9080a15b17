#pragma once
// The carving scheduler of the navigation runtime. Once per frame (after Update) it refreshes the
// shapes of the carving obstacles whose version changed, finds the baked tiles that an obstacle
// appeared in, moved through, changed in or left (within a pad of 1.415 agent radii, and the
// agent height above), copies the shapes overlapping each such tile into one job per tile and
// runs the jobs on the job queue; at the start of the next frame's navigation update (or before
// a surface is loaded, unloaded or the mesh dropped) it swaps the rebuilt tiles into the live
// mesh, or restores the baked ones. The mesh never changes while jobs run. Main thread, except
// the jobs, which read their own shape copies and the loaded baked blobs.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Navigation/ObstacleShapes.h"

#include <cstdint>
#include <set>
#include <vector>

class NavMeshManager;
class NavMeshObstacle;

struct CarveTileTask
{
    int32_t surfaceID;
    int32_t x;
    int32_t y;
    dynamic_array<NavMeshCarveShape> shapes{kMemAI};
};

struct CarveTileResult
{
    unsigned char* data; // owned until applied
    int32_t size;
    int32_t status; // 0 carved (data may be null), 1 restore the baked tile, 2 remove the tile
};

// Inclusive box test (touching boxes overlap).
bool AnyBoundsOverlap(const dynamic_array<MinMaxAABB>& boundsList, const MinMaxAABB& box);
// The order of a tile job's shapes: by centre x, then z, then y, then larger extents first.
bool CompareCarveShapes(const NavMeshCarveShape& a, const NavMeshCarveShape& b);

class NavMeshCarving
{
public:
    explicit NavMeshCarving(NavMeshManager& manager);
    ~NavMeshCarving();

    void AddObstacle(NavMeshObstacle& obstacle, int& handle);
    void RemoveObstacle(int& handle);
    // The tiles of this surface were just added: carve them by every current obstacle.
    void AddSurface(int surfaceID);
    void UpdateCarving();
    void ScheduleJobs();
    // Waits for the batch in flight, applies every result, empties the jobs.
    void ApplyCarveResults();
    // 0 nothing to do, 1 only cleaned bounds touch it (restore), 2 rebuild with the shapes found.
    int TileNeedsCarving(dynamic_array<NavMeshCarveShape>& shapes, const MinMaxAABB& testBox,
                         const dynamic_array<MinMaxAABB>& newBounds) const;

    size_t GetTileJobCount() const { return m_TileJobs.size(); }
    const CarveTileTask& GetTileJob(size_t i) const { return m_TileJobs[i]; }
    const CarveTileResult& GetResult(size_t i) const { return m_Results[i]; }
    bool HasBatchInFlight() const { return m_Fence.HasOutstandingWork(); }
    size_t GetSlotCount() const { return m_Slots.size(); }

private:
    NavMeshCarving(const NavMeshCarving&) = delete;
    NavMeshCarving& operator=(const NavMeshCarving&) = delete;

    struct Slot
    {
        NavMeshCarveShape shape;
        MinMaxAABB carvedBounds; // starts as a box that overlaps nothing
        NavMeshObstacle* obstacle = nullptr;
        int32_t versionSeen = -1;
    };

    static void CarveTileJob(void* userData, unsigned index);
    void CollectShapes(dynamic_array<NavMeshCarveShape>& shapes, const MinMaxAABB& testBox) const;
    void FreeJobs();

    NavMeshManager& m_Manager;
    JobFence m_Fence;
    dynamic_array<Slot> m_Slots;
    dynamic_array<int32_t> m_FreeSlots;
    dynamic_array<MinMaxAABB> m_BoundsToClean;
    std::set<int32_t> m_ReloadedSurfaces;
    std::vector<CarveTileTask> m_TileJobs;
    dynamic_array<CarveTileResult> m_Results;
};
