/*
 * Turns obstacle changes into tile rebuild jobs, and the results of those jobs into mesh edits.
 * Slots keep the last shape taken from an obstacle; UpdateCarving compares versions, gathers old
 * and new bounds and fills m_TileJobs, with m_Results sized to match. ScheduleJobs runs
 * CarveTileJob once per index, and ApplyCarveResults waits on m_Fence, edits the mesh and empties
 * both lists. A job touches only the task and result at its own index, so no lock is needed, but
 * the lists may change only after the fence is synced.
 */
#include "Runtime/Navigation/NavMeshCarving.h"

#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Navigation/CarvedTileRebuild.h"
#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"

#include <algorithm>
#include <cstring>

bool AnyBoundsOverlap(const dynamic_array<MinMaxAABB>& boundsList, const MinMaxAABB& box)
{
    for (const MinMaxAABB& b : boundsList)
        if (IntersectMinMaxAABB(b, box))
            return true;
    return false;
}

bool CompareCarveShapes(const NavMeshCarveShape& a, const NavMeshCarveShape& b)
{
    // Exact compares, without a tolerance, keep this the strict ordering that std::sort requires.
    // Extents decide only between equal centres: (2,1,1) has a squared length of 6 and goes before
    // (1,1,1) with 3.
    if (a.center.x != b.center.x)
        return a.center.x < b.center.x;
    if (a.center.z != b.center.z)
        return a.center.z < b.center.z;
    if (a.center.y != b.center.y)
        return a.center.y < b.center.y;
    return SqrMagnitude(a.extents) > SqrMagnitude(b.extents);
}

NavMeshCarving::NavMeshCarving(NavMeshManager& manager)
    : m_Manager(manager), m_Slots(kMemDynamicArray), m_FreeSlots(kMemDynamicArray),
      m_BoundsToClean(kMemDynamicArray), m_Results(kMemDynamicArray)
{
}

NavMeshCarving::~NavMeshCarving()
{
    // Running jobs still write to m_Results, so the wait comes before the loop. Results that were
    // not applied own their data here; applied ones are already gone from the list.
    SyncFence(m_Fence);
    for (CarveTileResult& result : m_Results)
        dtFree(result.data);
    FreeJobs();
}

// Drops the lists but not the tile data the results point to: a caller has to free that data or
// hand it over first.
void NavMeshCarving::FreeJobs()
{
    m_TileJobs.clear();
    m_Results.clear_dealloc();
}

void NavMeshCarving::AddObstacle(NavMeshObstacle& obstacle, int& handle)
{
    int index;
    if (!m_FreeSlots.empty())
    {
        // Reusing a freed index keeps the other handles valid, since a handle is a plain index
        // into m_Slots.
        index = m_FreeSlots.back();
        m_FreeSlots.pop_back();
    }
    else
    {
        if (m_Slots.size() == m_Slots.capacity())
            m_Slots.reserve(std::max<size_t>(1, m_Slots.capacity() * 2));
        index = static_cast<int>(m_Slots.size());
        m_Slots.push_back(Slot());
    }
    Slot& slot = m_Slots[static_cast<size_t>(index)];
    slot.obstacle = &obstacle;
    // Makes the next UpdateCarving take up the obstacle's shape, provided its version is not -1.
    slot.versionSeen = -1;
    slot.shape = NavMeshCarveShape{};
    slot.shape.bounds = MinMaxAABB(Vector3f::zero, Vector3f::zero);
    handle = index;
}

void NavMeshCarving::RemoveObstacle(int& handle)
{
    if (handle < 0 || handle >= static_cast<int>(m_Slots.size()))
        return;
    Slot& slot = m_Slots[static_cast<size_t>(handle)];
    slot.obstacle = nullptr;
    // The tiles this obstacle had cut are found through these bounds at the next UpdateCarving.
    // Running jobs read neither the slots nor this list, so no sync is needed here.
    m_BoundsToClean.push_back(slot.carvedBounds);
    m_FreeSlots.push_back(handle);
    // With the handle at -1, a second call returns at the range test and the slot is not put on
    // the free list twice.
    handle = -1;
}

void NavMeshCarving::AddSurface(int surfaceID)
{
    m_ReloadedSurfaces.insert(surfaceID);
}

void NavMeshCarving::CollectShapes(dynamic_array<NavMeshCarveShape>& shapes, const MinMaxAABB& testBox) const
{
    for (const Slot& slot : m_Slots)
        if (slot.obstacle != nullptr && IntersectMinMaxAABB(slot.carvedBounds, testBox))
            shapes.push_back(slot.shape);
}

int NavMeshCarving::TileNeedsCarving(dynamic_array<NavMeshCarveShape>& shapes, const MinMaxAABB& testBox,
                                     const dynamic_array<MinMaxAABB>& newBounds) const
{
    // Dirty means that an obstacle left, moved or changed here, so the tile may hold a cut that is
    // no longer right.
    const bool dirty = AnyBoundsOverlap(m_BoundsToClean, testBox);
    if (!dirty && !AnyBoundsOverlap(newBounds, testBox))
        return 0;
    // Takes the shapes of unchanged obstacles as well, because the tile is rebuilt from the baked
    // data and would otherwise lose their cuts.
    CollectShapes(shapes, testBox);
    if (!shapes.empty())
        return 2;
    return dirty ? 1 : 0;
}

void NavMeshCarving::UpdateCarving()
{
    // The jobs of a batch still running read the job list that this call extends.
    SyncFence(m_Fence);
    if (m_Slots.empty() && m_BoundsToClean.empty() && m_ReloadedSurfaces.empty())
        return;
    dynamic_array<MinMaxAABB> newBounds(kMemTempAlloc);
    for (Slot& slot : m_Slots)
    {
        if (slot.obstacle == nullptr || slot.versionSeen == slot.obstacle->GetVersion())
            continue;
        slot.versionSeen = slot.obstacle->GetVersion();
        // The old bounds are queued before they are overwritten below, so that tiles the obstacle
        // has left are visited too. When it moves from tile A to tile B, A matches m_BoundsToClean
        // and B matches newBounds.
        m_BoundsToClean.push_back(slot.carvedBounds);
        slot.obstacle->FillCarveShape(slot.shape);
        slot.carvedBounds = slot.shape.bounds;
        newBounds.push_back(slot.carvedBounds);
    }
    if (newBounds.empty() && m_BoundsToClean.empty() && m_ReloadedSurfaces.empty())
        return;

    const dtNavMeshParams& params = m_Manager.GetParams();
    std::vector<NavMeshTileBounds> tiles;
    m_Manager.CollectBakedTileBounds(tiles);
    const float pad =
        static_cast<float>(static_cast<double>(params.walkableRadius) * static_cast<double>(kCarvePadFactor));
    for (const NavMeshTileBounds& tile : tiles)
    {
        Vector3f bmin = tile.bmin, bmax = tile.bmax;
        bmin.x -= pad;
        bmin.z -= pad;
        bmax.x += pad;
        bmax.z += pad;
        // The box grows upwards only by the agent height, as an obstacle hanging lower than that
        // over the surface still takes the agent's headroom.
        bmax.y += params.walkableHeight;
        const MinMaxAABB testBox(bmin, bmax);
        CarveTileTask task;
        task.surfaceID = tile.surfaceID;
        task.x = tile.x;
        task.y = tile.y;
        // Tiles of a new surface are uncarved, and obstacles that did not change appear in neither
        // bounds list, so the shapes are collected without the dirty test. A tile with no shapes
        // is already right and gets no job.
        if (m_ReloadedSurfaces.count(tile.surfaceID) != 0)
        {
            CollectShapes(task.shapes, testBox);
            if (!task.shapes.empty())
                m_TileJobs.push_back(std::move(task));
        }
        else if (TileNeedsCarving(task.shapes, testBox, newBounds) != 0)
            m_TileJobs.push_back(std::move(task));
    }
    const size_t before = m_Results.size();
    m_Results.resize_uninitialized(m_TileJobs.size());
    // The resize leaves new entries as raw memory; a null pointer here keeps the destructor from
    // freeing garbage. Entries below before are kept.
    for (size_t i = before; i < m_Results.size(); ++i)
        m_Results[i] = CarveTileResult{nullptr, 0, 0};
    // Emptied even when no tile was found: a surface loaded later is carved by all current
    // obstacles through AddSurface.
    m_ReloadedSurfaces.clear();
    m_BoundsToClean.clear();
}

void NavMeshCarving::CarveTileJob(void* userData, unsigned index)
{
    NavMeshCarving& self = *static_cast<NavMeshCarving*>(userData);
    CarveTileTask& task = self.m_TileJobs[index];
    CarveTileResult& result = self.m_Results[index];
    // If the baked tile is not found, this result stands and ApplyCarveResults removes the live
    // tile.
    result = CarveTileResult{nullptr, 0, kCarvedTileInvalid};
    const NavMeshTileData* baked = self.m_Manager.FindBakedTile(task.surfaceID, task.x, task.y);
    if (baked == nullptr)
        return;
    // Shapes arrive in slot order, which depends on which slots were reused. Sorting makes the
    // input independent of that.
    std::sort(task.shapes.begin(), task.shapes.end(), CompareCarveShapes);
    const dtNavMeshParams& params = self.m_Manager.GetParams();
    unsigned char* data = nullptr;
    int size = 0;
    result.status =
        RebuildCarvedTile(data, size, baked->m_MeshData.data(), static_cast<int>(baked->m_MeshData.size()),
                          static_cast<int>(task.shapes.size()), task.shapes.data(), params.walkableHeight,
                          params.walkableRadius, params.tileSize);
    result.data = data;
    result.size = size;
}

void NavMeshCarving::ScheduleJobs()
{
    if (m_TileJobs.empty())
        return;
    ScheduleJobForEachFence(m_Fence, &NavMeshCarving::CarveTileJob, this,
                            static_cast<unsigned>(m_TileJobs.size()), nullptr, 1);
}

void NavMeshCarving::ApplyCarveResults()
{
    // With no batch queued the loop below does nothing, so callers need not check first.
    SyncFence(m_Fence);
    for (size_t i = 0; i < m_TileJobs.size() && i < m_Results.size(); ++i)
    {
        const CarveTileTask& task = m_TileJobs[i];
        CarveTileResult& result = m_Results[i];
        if (result.status == kCarvedTileUnchanged)
            m_Manager.RestoreBakedTile(task.surfaceID, task.x, task.y);
        else
        {
            // The old tile goes first, so that the rebuilt one finds its cell free. AddCarvedTile
            // then takes over the data, also when adding fails.
            m_Manager.RemoveTileAt(task.surfaceID, task.x, task.y);
            if (result.status == kCarvedTileBuilt && result.data != nullptr && result.size > 0)
                m_Manager.AddCarvedTile(result.data, result.size, task.surfaceID);
            else
                dtFree(result.data);
        }
        result.data = nullptr;
    }
    FreeJobs();
}
