/*
 * Owns the live navigation mesh and drives it through the frame. LoadData builds mesh, queries,
 * crowd and carving for the first asset and adds an asset's tiles as a numbered surface; unloading
 * the last surface drops the mesh again. Update lands finished carve results, refreshes links and
 * steps the crowd, and LateUpdate sends obstacles to carving or to the crowd and starts the next
 * carve batch. Carve jobs read m_Surfaces, so the pending batch is applied before surfaces change.
 * Baked tiles in the mesh point into the asset's own blobs, so an asset must be unloaded before
 * its data goes away.
 */
#include "Runtime/Navigation/NavMeshManager.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Navigation/Crowd.h"
#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshCarving.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

#include <algorithm>
#include <cstring>

namespace
{
// The one instance, set between InitializeNavMeshManager and CleanupNavMeshManager. The free
// functions below test it because they are called through plain function pointers.
NavMeshManager* s_Manager = nullptr;

const int kQueryNodes = 4096;
const int kCrowdInitialAgents = 4;
// Cleanup returns both settings to these defaults, so a value set by a caller lasts until the mesh
// is next dropped or created.
const float kDefaultPredictionTime = 2.0f;
const int kDefaultIterations = 100;

void NavMeshPreUpdate()
{
    if (s_Manager != nullptr)
        s_Manager->Update();
}

void NavMeshPostUpdate()
{
    if (s_Manager != nullptr)
        s_Manager->LateUpdate();
}

// Reached from NavMeshData::MainThreadCleanup, so an asset going away takes its surfaces out of
// the mesh.
void UnloadNavMeshDataFromManager(NavMeshData* data)
{
    if (s_Manager != nullptr)
        s_Manager->UnloadData(data);
}

void ReportCreateFailure(const char* stage)
{
    if (stage != nullptr)
        ErrorString(Format("Creating NavMesh failed: '%s'", stage).c_str());
    else
        ErrorString("Creating NavMesh failed");
}
} // namespace

// Splits the agents into one job per started ten, at most 16, so sizes needs room for 16 entries.
// With no agents it still returns one job, of size 0.
int CalculateAgentWriteBackJobs(int agentCount, int* sizes)
{
    int jobs = agentCount / 10 + 1;
    if (jobs > 16)
        jobs = 16;
    int left = agentCount;
    for (int k = 0; k < jobs; ++k)
    {
        // Dividing what is left by the jobs left spreads the remainder and always uses up the
        // count. For 25 agents there are 3 jobs: 25/3 = 8, 17/2 = 8, 9/1 = 9.
        sizes[k] = left / (jobs - k);
        left -= sizes[k];
    }
    return jobs;
}

void InitializeNavMeshManager()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = new (kMemAI, false, 16, __FILE__, __LINE__) NavMeshManager();
    // The hooks go in after the manager exists. A second call returns above and leaves them alone.
    NavMeshData::SetUnloadDataCallback(&UnloadNavMeshDataFromManager);
    SetPlayerLoopSlot(kPlayerLoopNavMeshPreUpdate, &NavMeshPreUpdate);
    SetPlayerLoopSlot(kPlayerLoopNavMeshPostUpdate, &NavMeshPostUpdate);
}

void CleanupNavMeshManager()
{
    if (s_Manager == nullptr)
        return;
    // The hooks are taken out before the manager is deleted, so neither the player loop nor an
    // asset can call into it during teardown.
    SetPlayerLoopSlot(kPlayerLoopNavMeshPreUpdate, nullptr);
    SetPlayerLoopSlot(kPlayerLoopNavMeshPostUpdate, nullptr);
    NavMeshData::SetUnloadDataCallback(nullptr);
    delete_internal(s_Manager, kMemAI);
    s_Manager = nullptr;
}

NavMeshManager* GetNavMeshManager()
{
    return s_Manager;
}

NavMeshManager::NavMeshManager()
    : m_QueryExtents(0, 0, 0), m_AvoidancePredictionTime(kDefaultPredictionTime),
      m_PathfindingIterationsPerFrame(kDefaultIterations), m_WriteBackDt(0.0f), m_Crowd(nullptr),
      m_Carving(nullptr), m_Mesh(nullptr), m_Query(nullptr), m_HeightQuery(nullptr), m_NextSurfaceID(0)
{
    memset(&m_Params, 0, sizeof(m_Params));
    // Installed before this class makes its first Detour allocation and removed at the end of the
    // destructor, so that memory is allocated and freed through the same hooks.
    dtInstallEngineAllocHooks();
}

NavMeshManager::~NavMeshManager()
{
    // Lands the carve batch and drops the mesh while carving and crowd still exist, as agents
    // leave the crowd in here.
    Cleanup();
    if (m_Carving != nullptr)
    {
        delete_internal(m_Carving, kMemAI);
        m_Carving = nullptr;
    }
    if (m_Crowd != nullptr)
    {
        // The crowd was built by placement new in raw memory, so its destructor and the release of
        // the memory are separate steps.
        m_Crowd->~dtCrowd();
        free_alloc_internal(m_Crowd, kMemAI);
        m_Crowd = nullptr;
    }
    dtRemoveAllocHooks();
}

// Frees the query before the mesh it points to. It also runs after a CreateNavMesh that failed
// part way, when some of these pointers are still null.
void NavMeshManager::FreeMesh()
{
    dtFreeNavMeshQuery(m_Query);
    m_Query = nullptr;
    dtFreeNavMesh(m_Mesh);
    m_Mesh = nullptr;
    if (m_HeightQuery != nullptr)
    {
        m_HeightQuery->~HeightMeshQuery();
        free_alloc_internal(m_HeightQuery, kMemAI);
        m_HeightQuery = nullptr;
    }
}

// Waits for the carve batch and puts its tiles into the mesh. It has to come before anything that
// adds or drops surfaces, as the jobs look up baked tiles in m_Surfaces.
void NavMeshManager::ApplyPendingCarving()
{
    if (m_Carving != nullptr)
        m_Carving->ApplyCarveResults();
}

void NavMeshManager::Cleanup()
{
    // Carve jobs read the loaded surfaces: they finish (and land) before anything is dropped.
    ApplyPendingCarving();
    // Agents and links hold references into the mesh, so they let go before FreeMesh. They stay
    // registered, and LoadData puts the agents back. Crowd and carving objects are kept for the
    // next mesh.
    for (NavMeshAgent* agent : m_Agents)
        agent->RemoveFromCrowd();
    for (OffMeshLink* link : m_OffMeshLinks)
        link->ClearConnection();
    // The crowd keeps no reference into a freed mesh: its queries are re-made for the next.
    FreeMesh();
    // The next LoadTiles turns this into 1, so surface numbers start again with each mesh.
    m_NextSurfaceID = 0;
    m_Surfaces.clear();
    m_PathfindingIterationsPerFrame = kDefaultIterations;
    m_AvoidancePredictionTime = kDefaultPredictionTime;
}

// Creates the crowd once and then binds it to the current mesh on each call, since the crowd
// outlives the meshes.
bool NavMeshManager::InitializeCrowd()
{
    if (m_Crowd == nullptr)
    {
        void* memory = malloc_internal(sizeof(dtCrowd), 16, kMemAI, kAllocateOptionReturnNullIfOutOfMemory,
                                       __FILE__, __LINE__);
        if (memory == nullptr)
            return false;
        m_Crowd = new (memory) dtCrowd();
        if (!m_Crowd->init(kCrowdInitialAgents))
            return false;
        const uint8_t presets[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        for (int i = 0; i < 4; ++i)
        {
            // Set 0 supplies the fields that are not overridden. The four presets go to sets 1 to
            // 4, so set 0 keeps its own values.
            dtObstacleAvoidanceParams p = m_Crowd->getObstacleAvoidanceParams(0);
            p.adaptiveDivs = presets[i][0];
            p.adaptiveRings = presets[i][1];
            p.adaptiveDepth = presets[i][2];
            m_Crowd->setObstacleAvoidanceParams(i + 1, p);
        }
    }
    // Handed over on each call, because Cleanup may have reset both settings since the crowd was
    // made.
    m_Crowd->setTimeHorizon(m_AvoidancePredictionTime);
    m_Crowd->setPathIterationBudget(m_PathfindingIterationsPerFrame);
    return m_Crowd->setNavMesh(m_Mesh, m_HeightQuery, m_Params.walkableRadius * 10.0f, kQueryNodes);
}

// Builds an empty mesh with the asset's settings; the tiles follow in LoadTiles. On failure m_Mesh
// is null again, which is what LoadData tests.
bool NavMeshManager::CreateNavMesh(NavMeshData& data)
{
    Cleanup();
    if (data.GetNavMeshTiles().empty())
        return false;
    const NavMeshParams& p = data.GetNavMeshParams();
    m_Params.tileSize = p.tileSize;
    m_Params.walkableHeight = p.walkableHeight;
    m_Params.walkableRadius = p.walkableRadius;
    m_Params.walkableClimb = p.walkableClimb;
    m_Params.cellSize = p.cellSize;
    // Half sizes of the search box: one agent radius to the sides and one agent height up and
    // down.
    m_QueryExtents = Vector3f(p.walkableRadius, p.walkableHeight, p.walkableRadius);

    // Each step runs only if the one before it worked, and the first failure leaves its name here
    // for the shared cleanup below.
    const char* failed = nullptr;
    m_Mesh = dtAllocNavMesh();
    if (m_Mesh == nullptr)
        failed = "Out of memory";
    else if (dtStatusFailed(m_Mesh->init(m_Params)))
        failed = "Initialization";
    else if ((m_Query = dtAllocNavMeshQuery(m_Mesh, kQueryNodes)) == nullptr)
        failed = "Query allocation";
    else
    {
        void* memory = malloc_internal(sizeof(HeightMeshQuery), 16, kMemAI,
                                       kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        if (memory == nullptr)
            failed = "Height query allocation";
        else
        {
            m_HeightQuery = new (memory) HeightMeshQuery();
            // Allows 5 percent above the climb height: a climb of 0.4 gives 0.42.
            m_HeightQuery->Init(m_Params.walkableClimb * 1.05f, m_Params.cellSize);
            // Comes last because setNavMesh needs both the mesh and the height query.
            if (!InitializeCrowd())
                failed = "Crowd initialization";
            else if (m_Carving == nullptr)
                m_Carving = new (kMemAI, false, 16, __FILE__, __LINE__) NavMeshCarving(*this);
        }
    }
    if (failed != nullptr)
    {
        ReportCreateFailure(failed);
        // Frees whatever part was built, so a failed attempt leaves no half-made mesh behind.
        Cleanup();
        return false;
    }
    return true;
}

// Adds the asset's tiles, height data and links as one surface and returns its number, or 0 if a
// tile fails. The mesh must exist. The blobs are not copied: the tiles use the asset's memory for
// as long as the surface is loaded.
int NavMeshManager::LoadTiles(NavMeshData& data)
{
    // Surface numbers start at 1 because 0 reports failure. A load that fails still uses up its
    // number.
    if (m_NextSurfaceID == 0)
        m_NextSurfaceID = 1;
    const int surfaceID = m_NextSurfaceID++;
    Surface surface;
    surface.data = &data;
    std::vector<NavMeshTileData>& tiles = data.EditNavMeshTiles();
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        dynamic_array<uint8_t, 16>& blob = tiles[i].m_MeshData;
        if (blob.empty())
            continue;
        // The flags are 0, not DT_TILE_FREE_DATA, so the mesh does not free a blob that belongs to
        // the asset.
        const dtStatus status =
            m_Mesh->addTile(blob.data(), static_cast<int>(blob.size()), 0, surfaceID, nullptr);
        if (dtStatusFailed(status))
        {
            if ((status & (DT_WRONG_MAGIC | DT_WRONG_VERSION)) != 0)
                ErrorString("Loading NavMesh failed - wrong format. Please rebake the NavMesh.");
            else if ((status & DT_OUT_OF_MEMORY) != 0)
                ErrorString("Loading NavMesh failed - out of memory.");
            else
                ErrorString(Format("Loading NavMesh tile #%i failed. Error code: %x", static_cast<int>(i),
                                   static_cast<unsigned>(status))
                                .c_str());
            // The tiles added so far use this asset's blobs and are recorded nowhere else:
            // take them out again.
            for (const std::pair<int, int>& cell : surface.tiles)
                m_Mesh->removeTile(m_Mesh->getTileRefAt(surfaceID, cell.first, cell.second), nullptr,
                                   nullptr);
            return 0;
        }
        // Read only after addTile has accepted the blob. The cell is recorded instead of the tile
        // reference, because carving replaces the tile and the reference changes with it.
        const dtMeshHeader* header = reinterpret_cast<const dtMeshHeader*>(blob.data());
        surface.tiles.push_back(std::make_pair(header->x, header->y));
    }
    m_HeightQuery->AddData(surfaceID, &data.GetHeightMeshes(), &data.GetHeightmaps());
    const std::vector<AutoOffMeshLinkData>& links = data.GetOffMeshLinks();
    for (const AutoOffMeshLinkData& link : links)
    {
        if (link.m_Area >= DT_MAX_AREAS)
        {
            // 1 << area would leave the 32 area flags.
            ErrorString(
                Format("Off-mesh link with area %d ignored: areas are 0 to 31.", link.m_Area).c_str());
            continue;
        }
        dtOffMeshConnectionParams p;
        p.startPos = link.m_Start;
        p.endPos = link.m_End;
        p.radius = link.m_Radius;
        p.costModifier = -1.0f;
        p.bidirectional = link.m_LinkDirection;
        // One bit per area: area 3 gives flag 8. The test above keeps the shift below 32.
        p.flags = 1u << link.m_Area;
        p.area = link.m_Area;
        p.linkType = link.m_LinkType;
        // User ID 0 tells baked links from script links; Update skips agents on a link with this
        // ID.
        p.userID = 0;
        const dtPolyRef ref = m_Mesh->addOffMeshConnection(p);
        // A link that could not be added is left out, and the surface loads without it.
        if (ref != 0)
            surface.links.push_back(ref);
    }
    // The surface is recorded before carving hears of it, as carving finds the tiles through
    // m_Surfaces.
    m_Surfaces[surfaceID] = std::move(surface);
    if (m_Carving != nullptr)
        m_Carving->AddSurface(surfaceID);
    return surfaceID;
}

int NavMeshManager::LoadData(NavMeshData* data)
{
    if (data == nullptr)
        return 0;
    // Must come first: a running job searches m_Surfaces, which this call changes.
    ApplyPendingCarving();
    if (m_Mesh == nullptr)
    {
        CreateNavMesh(*data);
        if (m_Mesh == nullptr)
            return 0;
    }
    else
    {
        // All surfaces share one mesh and one set of parameters, so an asset baked for another
        // agent or tile size is turned away before any tile is added.
        NavMeshParams current;
        current.tileSize = m_Params.tileSize;
        current.walkableHeight = m_Params.walkableHeight;
        current.walkableRadius = m_Params.walkableRadius;
        current.walkableClimb = m_Params.walkableClimb;
        current.cellSize = m_Params.cellSize;
        if (!current.IsCompatible(data->GetNavMeshParams()))
        {
            ErrorString(
                "Loading additional NavMesh failed. NavMeshes must be baked using identical bake settings.");
            return 0;
        }
    }
    const int surfaceID = LoadTiles(*data);
    if (surfaceID != 0)
    {
        // Agents that had no mesh under them try again now that there are more tiles. If the load
        // failed and no other surface is left, the empty mesh is dropped instead.
        for (size_t i = 0; i < m_Agents.size(); ++i)
            if (!m_Agents[i]->IsOnNavMesh())
                m_Agents[i]->AddToCrowd();
    }
    else if (m_Surfaces.empty())
        Cleanup();
    return surfaceID;
}

void NavMeshManager::UnloadSurface(int surfaceID)
{
    // Results in flight may belong to this surface. Once applied, their tiles are in the mesh and
    // are removed below with the rest.
    ApplyPendingCarving();
    std::map<int, Surface>::iterator it = m_Surfaces.find(surfaceID);
    if (it == m_Surfaces.end())
        return;
    if (m_HeightQuery != nullptr)
        m_HeightQuery->RemoveData(surfaceID);
    if (m_Mesh != nullptr)
    {
        for (const std::pair<int, int>& cell : it->second.tiles)
        {
            // Zero when carving has removed the tile from this cell altogether.
            const dtTileRef ref = m_Mesh->getTileRefAt(surfaceID, cell.first, cell.second);
            if (ref != 0)
                m_Mesh->removeTile(ref, nullptr, nullptr);
        }
        for (dtPolyRef link : it->second.links)
            m_Mesh->removeOffMeshConnection(link);
    }
    // Erased only after its tiles and links have been used. When the last surface goes, the mesh
    // goes too, so the next asset may bring different settings.
    m_Surfaces.erase(it);
    if (m_Surfaces.empty())
        Cleanup();
}

std::vector<int32_t> NavMeshManager::CollectLoadedDataInstanceIDs() const
{
    std::vector<int32_t> ids;
    for (const auto& entry : m_Surfaces)
        ids.push_back(entry.second.data->GetInstanceID());
    // An asset loaded as several surfaces is listed once; unique drops only neighbouring
    // duplicates, hence the sort.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

void NavMeshManager::UnloadData(NavMeshData* data)
{
    // The numbers are collected first because UnloadSurface erases from the map being walked, and
    // may clear it. One asset can have several surfaces.
    std::vector<int> ids;
    for (const auto& entry : m_Surfaces)
        if (entry.second.data == data)
            ids.push_back(entry.first);
    for (int id : ids)
        UnloadSurface(id);
}

void NavMeshManager::Update()
{
    // The query exists only together with a mesh, so this also keeps the crowd from being stepped
    // without one.
    if (m_Query == nullptr)
        return;
    // Lands last frame's carving before links and agents use the mesh, so both work on the same
    // tiles for the rest of this update.
    ApplyPendingCarving();
    // Agents on a script link keep it when the link re-adds its connection this frame.
    std::vector<std::pair<size_t, int>> onLinks;
    for (size_t i = 0; i < m_Agents.size(); ++i)
    {
        // Remembers the link by its user ID, since a connection added again may have a different
        // reference.
        const dtPolyRef ref = m_Agents[i]->GetCurrentOffMeshLinkRef();
        int userID = 0;
        if (ref != 0 && dtStatusSucceed(m_Mesh->getOffMeshConnectionUserID(ref, &userID)) && userID != 0)
            onLinks.push_back(std::make_pair(i, userID));
    }
    if (IsWorldPlaying())
        for (size_t i = 0; i < m_OffMeshLinks.size(); ++i)
            m_OffMeshLinks[i]->PerFrameUpdate();
    for (const std::pair<size_t, int>& entry : onLinks)
    {
        // The user ID is the link's instance ID. The cast gives null when the object is gone or is
        // not a link, and the agent then keeps its old reference.
        OffMeshLink* link =
            dynamic_zelva_object_cast<OffMeshLink>(PPtr<Object>::FromInstanceID(entry.second));
        if (link != nullptr && link->GetConnectionRef() != 0)
            m_Agents[entry.first]->SetCurrentOffMeshLinkRef(link->GetConnectionRef());
    }
    TimeManager* time = GetTimeManager();
    // Without a time manager the step is 0 and UpdateCrowd returns at once.
    UpdateCrowd(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

namespace
{
// Removes entry index of an unordered list: the last entry takes its place and its stored
// index; the removed one's index becomes -1.
template <typename T> void SwapRemove(std::vector<T*>& list, int& index)
{
    if (index < 0 || index >= static_cast<int>(list.size()))
        return;
    T* last = list.back();
    list[static_cast<size_t>(index)] = last;
    // When the removed entry is itself the last, this writes its own index again, so the -1 below
    // has to come after it.
    last->ManagerIndex() = index;
    list.pop_back();
    index = -1;
}

const char* const kAgentAndObstacleWarning =
    "NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to errorneous "
    "behavior.";
} // namespace

void NavMeshManager::RegisterAgent(NavMeshAgent& agent, int& index)
{
    // An index other than -1 means already registered; a second entry would break the swap on
    // removal.
    if (index != -1)
        return;
    // Only a warning: the agent is registered all the same.
    if (NavMeshObstacle* obstacle = agent.GetGameObject().QueryComponent<NavMeshObstacle>();
        obstacle != nullptr && obstacle->IsRegistered())
        WarningStringObject(kAgentAndObstacleWarning, agent.GetGameObjectInstanceID());
    index = static_cast<int>(m_Agents.size());
    m_Agents.push_back(&agent);
}

void NavMeshManager::RegisterObstacle(NavMeshObstacle& obstacle, int& index)
{
    if (index != -1)
        return;
    if (NavMeshAgent* agent = obstacle.GetGameObject().QueryComponent<NavMeshAgent>();
        agent != nullptr && agent->ManagerIndex() != -1)
        WarningStringObject(kAgentAndObstacleWarning, obstacle.GetGameObjectInstanceID());
    index = static_cast<int>(m_Obstacles.size());
    // Both handles start at -1, in neither carving nor crowd; UpdateObstacles decides where the
    // obstacle goes.
    m_Obstacles.push_back(ObstacleRecord{&obstacle, -1, -1});
}

void NavMeshManager::RegisterOffMeshLink(OffMeshLink& link, int& index)
{
    if (index != -1)
        return;
    index = static_cast<int>(m_OffMeshLinks.size());
    m_OffMeshLinks.push_back(&link);
}

void NavMeshManager::UnregisterOffMeshLink(int& index)
{
    SwapRemove(m_OffMeshLinks, index);
}

void NavMeshManager::UnregisterObstacle(int& index)
{
    if (index < 0 || index >= static_cast<int>(m_Obstacles.size()))
        return;
    ObstacleRecord& record = m_Obstacles[static_cast<size_t>(index)];
    // Both handles are released before the record is overwritten, as they are stored nowhere else
    // in this class.
    if (record.carveHandle != -1 && m_Carving != nullptr)
        m_Carving->RemoveObstacle(record.carveHandle);
    if (record.crowdHandle != -1 && m_Crowd != nullptr)
        m_Crowd->removeObstacle(&record.crowdHandle);
    // The last record moves into the gap with its handles. If the removed one is the last, this
    // copies it onto itself and the final -1 still wins.
    record = m_Obstacles.back();
    record.obstacle->ManagerIndex() = index;
    m_Obstacles.pop_back();
    index = -1;
}

void NavMeshManager::UnregisterAgent(int& index)
{
    SwapRemove(m_Agents, index);
}

// Writes the transforms of one range of agents. The ranges do not overlap, so the jobs share the
// mask array without a lock; agents marked for the main thread are skipped.
void NavMeshManager::WriteBackJob(void* userData, unsigned job)
{
    NavMeshManager* self = static_cast<NavMeshManager*>(userData);
    const int start = self->m_WriteBackStarts[job];
    for (int i = start; i < start + self->m_WriteBackSizes[job]; ++i)
        if (!self->m_WriteBackOnMainThread[static_cast<size_t>(i)])
            self->m_WriteBackMasks[static_cast<size_t>(i)] =
                self->m_Agents[static_cast<size_t>(i)]->UpdateTransform(self->m_WriteBackDt);
}

void NavMeshManager::UpdateCrowd(float dt)
{
    // A step of exactly 0, as in a paused game, moves no agent and sends no transform messages.
    if (dt == 0.0f || m_Agents.empty() || m_Crowd == nullptr)
        return;
    m_Crowd->update(dt);

    // Write-back. An agent below another agent in the hierarchy is written after the jobs, on
    // this thread: its world position depends on the parent's transform, which a job may be
    // writing at the same time.
    const size_t n = m_Agents.size();
    // Both arrays are reset to the current agent count, so no mask from an earlier frame is sent
    // again.
    m_WriteBackMasks.assign(n, 0);
    m_WriteBackOnMainThread.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
    {
        Transform* t = m_Agents[i]->GetGameObject().QueryComponentTransform();
        // Any ancestor counts, not just the direct parent, because a change higher up moves the
        // whole branch.
        for (Transform* p = t != nullptr ? t->GetParent() : nullptr; p != nullptr; p = p->GetParent())
            if (p->GetGameObject().QueryComponent<NavMeshAgent>() != nullptr)
            {
                m_WriteBackOnMainThread[i] = 1;
                break;
            }
    }
    const int jobs = CalculateAgentWriteBackJobs(static_cast<int>(n), m_WriteBackSizes);
    // Running sum of the sizes: 8, 8 and 9 give the starts 0, 8 and 16.
    for (int k = 0, start = 0; k < jobs; ++k)
    {
        m_WriteBackStarts[k] = start;
        start += m_WriteBackSizes[k];
    }
    m_WriteBackDt = dt;
    JobFence fence;
    ScheduleJobForEachFence(fence, &NavMeshManager::WriteBackJob, this, static_cast<unsigned>(jobs), nullptr);
    // The wait has to be here: the loop below depends on parent transforms written by the jobs,
    // and the fence is a local variable.
    SyncFence(fence);
    for (size_t i = 0; i < n; ++i)
        if (m_WriteBackOnMainThread[i])
            m_WriteBackMasks[i] = m_Agents[i]->UpdateTransform(dt);

    // The agents do not hear their own write-back.
    NavMeshAgent::SetIgnoreTransformChanged(true);
    // Messages go out after all positions are written, on this thread, so a listener does not see
    // agents that are only partly updated.
    for (size_t i = 0; i < n; ++i)
        if (m_WriteBackMasks[i] != 0)
            m_Agents[i]->GetGameObject().QueryComponentTransform()->SendTransformChanged(m_WriteBackMasks[i]);
    NavMeshAgent::SetIgnoreTransformChanged(false);
}

// Keeps an obstacle in one system at a time. One that carves and stands still cuts the mesh; any
// other is an avoidance obstacle in the crowd. The handles in the record show where it is now, so
// changes happen only at a switch.
void NavMeshManager::UpdateObstacles(float dt)
{
    for (ObstacleRecord& record : m_Obstacles)
    {
        NavMeshObstacle& obstacle = *record.obstacle;
        obstacle.UpdateState(dt);
        // A carving obstacle that starts to move gives up its hole and is avoided through the
        // crowd; once it counts as still, it carves again.
        const bool carves = obstacle.GetCarving() && !obstacle.IsMoving();
        if (m_Carving != nullptr)
        {
            if (carves && record.carveHandle == -1)
                m_Carving->AddObstacle(obstacle, record.carveHandle);
            else if (!carves && record.carveHandle != -1)
                m_Carving->RemoveObstacle(record.carveHandle);
        }
        if (m_Crowd == nullptr)
            continue;
        if (carves)
        {
            // Without this, agents would steer around an obstacle whose area is already cut out of
            // the mesh.
            if (record.crowdHandle != -1)
                m_Crowd->removeObstacle(&record.crowdHandle);
            continue;
        }
        if (record.crowdHandle == -1 && !m_Crowd->addObstacle(&record.crowdHandle))
        {
            // The crowd had no room; with the handle at -1, adding is tried again next frame.
            record.crowdHandle = -1;
            continue;
        }
        Vector3f center, axes[3];
        obstacle.GetWorldCenterAndAxes(center, axes);
        // Position, velocity and shape are sent each frame, as the obstacle may have moved or been
        // resized.
        m_Crowd->setObstacleTransform(record.crowdHandle, center, obstacle.GetVelocity());
        const Vector3f extents = obstacle.GetScaledExtents();
        if (obstacle.GetEffectiveShape() == NavMeshObstacle::kCapsule)
            m_Crowd->setObstacleCapsule(record.crowdHandle, extents, axes[0], axes[1], axes[2]);
        else
            m_Crowd->setObstacleBox(record.crowdHandle, extents, axes[0], axes[1], axes[2]);
    }
}

void NavMeshManager::LateUpdate()
{
    TimeManager* time = GetTimeManager();
    UpdateObstacles(time != nullptr ? time->GetDeltaTime() : 0.0f);
    if (m_Carving == nullptr)
        return;
    // Runs after UpdateObstacles, so obstacles that started or stopped carving in this frame are
    // part of the batch. During play the results land in the next Update.
    m_Carving->UpdateCarving();
    m_Carving->ScheduleJobs();
    // Outside play (tools) nothing else would land the results.
    if (!IsWorldPlaying())
        m_Carving->ApplyCarveResults();
}

dtPolyRef NavMeshManager::AddOffMeshConnection(const Vector3f& start, const Vector3f& end, int userID,
                                               bool bidirectional, uint8_t area)
{
    // The area limit keeps the shift below inside 32 bits. A return of 0 means that there is no
    // connection.
    if (m_Mesh == nullptr || area >= DT_MAX_AREAS)
        return 0;
    dtOffMeshConnectionParams p;
    p.startPos = start;
    p.endPos = end;
    p.radius = m_Params.walkableRadius;
    p.costModifier = -1.0f;
    p.bidirectional = bidirectional ? 1 : 0;
    p.flags = 1u << area;
    p.area = area;
    p.linkType = 0;
    // Has to be the link's instance ID, since Update uses it to find the link again.
    p.userID = userID;
    return m_Mesh->addOffMeshConnection(p);
}

void NavMeshManager::RemoveOffMeshConnection(dtPolyRef ref)
{
    if (m_Mesh != nullptr)
        m_Mesh->removeOffMeshConnection(ref);
}

void NavMeshManager::SetOffMeshConnectionCostModifier(dtPolyRef ref, float cost)
{
    if (m_Mesh != nullptr)
        m_Mesh->setOffMeshConnectionCostModifier(ref, cost);
}

// A connection is inactive when its flags are 0. The area is kept, so the flag can be rebuilt from
// it: area 2 gives flag 4. Nothing is written if the state already fits.
void NavMeshManager::SetOffMeshConnectionActive(dtPolyRef ref, bool active)
{
    if (m_Mesh == nullptr)
        return;
    uint32_t flags = 0;
    uint8_t area = 0;
    m_Mesh->getPolyFlagsAndArea(ref, &flags, &area);
    if (flags != 0 && !active)
        m_Mesh->setOffMeshConnectionFlags(ref, 0);
    else if (flags == 0 && active && area < DT_MAX_AREAS)
        m_Mesh->setOffMeshConnectionFlags(ref, 1u << area);
}

// On false the three outputs keep their old values.
bool NavMeshManager::GetOffMeshConnection(dtPolyRef ref, Vector3f& start, Vector3f& end, float& radius) const
{
    if (m_Mesh == nullptr)
        return false;
    const dtOffMeshConnection* con = m_Mesh->getOffMeshConnectionByRef(ref);
    if (con == nullptr)
        return false;
    start = con->endPoints[0].pos;
    end = con->endPoints[1].pos;
    radius = con->radius;
    return true;
}

bool NavMeshManager::IsOffMeshConnectionOccupied(dtPolyRef ref) const
{
    return m_Crowd != nullptr && m_Crowd->isOffMeshLinkOccupied(ref);
}

// Lists the tiles from the baked blobs, not from the live mesh. A tile that carving has removed is
// therefore still found and can come back when the obstacle leaves.
void NavMeshManager::CollectBakedTileBounds(std::vector<NavMeshTileBounds>& out) const
{
    out.clear();
    // The first pass only counts, so that the second fills the list without growing it.
    size_t total = 0;
    for (const auto& entry : m_Surfaces)
        total += entry.second.data->GetNavMeshTiles().size();
    out.reserve(total);
    for (const auto& entry : m_Surfaces)
        for (const NavMeshTileData& tile : entry.second.data->GetNavMeshTiles())
        {
            // Too short to hold a header, so there are no bounds to read.
            if (tile.m_MeshData.size() < sizeof(dtMeshHeader))
                continue;
            const dtMeshHeader* h = reinterpret_cast<const dtMeshHeader*>(tile.m_MeshData.data());
            NavMeshTileBounds b;
            b.bmin = Vector3f(h->bmin[0], h->bmin[1], h->bmin[2]);
            b.bmax = Vector3f(h->bmax[0], h->bmax[1], h->bmax[2]);
            b.x = h->x;
            b.y = h->y;
            b.surfaceID = entry.first;
            out.push_back(b);
        }
}

// Searches the surface's baked tiles by the cell in their headers. Carve jobs call this from
// worker threads, so m_Surfaces and the tile lists must not change while a batch runs. The pointer
// holds as long as the asset's tile list is unchanged.
const NavMeshTileData* NavMeshManager::FindBakedTile(int surfaceID, int x, int y) const
{
    std::map<int, Surface>::const_iterator it = m_Surfaces.find(surfaceID);
    if (it == m_Surfaces.end())
        return nullptr;
    for (const NavMeshTileData& tile : it->second.data->GetNavMeshTiles())
    {
        if (tile.m_MeshData.size() < sizeof(dtMeshHeader))
            continue;
        const dtMeshHeader* h = reinterpret_cast<const dtMeshHeader*>(tile.m_MeshData.data());
        if (h->x == x && h->y == y)
            return &tile;
    }
    return nullptr;
}

void NavMeshManager::RemoveTileAt(int surfaceID, int x, int y)
{
    if (m_Mesh == nullptr)
        return;
    const dtTileRef ref = m_Mesh->getTileRefAt(surfaceID, x, y);
    if (ref != 0)
        m_Mesh->removeTile(ref, nullptr, nullptr);
}

// Takes ownership of data in every case: DT_TILE_FREE_DATA lets the mesh free it with the tile,
// and if there is no mesh or adding fails it is freed here. The caller must not use it afterwards.
void NavMeshManager::AddCarvedTile(unsigned char* data, int size, int surfaceID)
{
    if (m_Mesh == nullptr ||
        dtStatusFailed(m_Mesh->addTile(data, size, DT_TILE_FREE_DATA, surfaceID, nullptr)))
        dtFree(data);
}

void NavMeshManager::RestoreBakedTile(int surfaceID, int x, int y)
{
    const NavMeshTileData* tile = FindBakedTile(surfaceID, x, y);
    if (tile == nullptr || tile->m_MeshData.empty() || m_Mesh == nullptr)
        return;
    const dtTileRef ref = m_Mesh->getTileRefAt(surfaceID, x, y);
    if (ref != 0)
    {
        const dtMeshTile* current = m_Mesh->getTileByRef(ref);
        // A baked tile uses the asset's blob directly, so equal pointers mean that it is already
        // in place. This spares an obstacle passing through an uncut tile a needless swap.
        if (current != nullptr && current->data == tile->m_MeshData.data())
            return;
        m_Mesh->removeTile(ref, nullptr, nullptr);
    }
    NavMeshTileData& editable = const_cast<NavMeshTileData&>(*tile);
    // Flags are 0 as in LoadTiles: the blob still belongs to the asset.
    m_Mesh->addTile(editable.m_MeshData.data(), static_cast<int>(editable.m_MeshData.size()), 0, surfaceID,
                    nullptr);
}

void NavMeshManager::SetAvoidancePredictionTime(float t)
{
    // Negative values become 0, and so does NaN, which fails the comparison.
    m_AvoidancePredictionTime = t > 0.0f ? t : 0.0f;
    if (m_Crowd != nullptr)
        m_Crowd->setTimeHorizon(m_AvoidancePredictionTime);
}

void NavMeshManager::SetPathfindingIterationsPerFrame(int n)
{
    // A count below 0 is stored as 0. An existing crowd gets the new budget at once.
    m_PathfindingIterationsPerFrame = n > 0 ? n : 0;
    if (m_Crowd != nullptr)
        m_Crowd->setPathIterationBudget(m_PathfindingIterationsPerFrame);
}

void NavMeshManager::SetAreaCost(int area, float cost)
{
    // The cost is not stored in this class, so a call made before the crowd exists has no effect.
    if (m_Crowd != nullptr)
        m_Crowd->setAreaCostForAll(area, cost);
}
