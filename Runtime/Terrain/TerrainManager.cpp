/*
 * Keeps the list of registered terrains and takes them through a camera's cull. CullAllTerrains
 * must run first: it creates the renderer sets for the camera, picks heightmap levels and draws,
 * and remembers the camera and parameters. CollectTreeCullingBounds then adds the tree renderers
 * to the scene nodes and numbers their LOD data sets, CollectTreeLODData hands out the managers
 * under those numbers, and the after-cull callback prepares the visible trees. The remaining
 * methods answer queries about terrains, shift or reset lightmap indices, create terrain objects
 * and renew registrations.
 */
#include "Runtime/Terrain/TerrainManager.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Foundation/Interfaces/ITerrainPhysics.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Lighting/GISceneMapping.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/BaseClasses/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/TreeRenderer.h"

#include <algorithm>
#include <cfloat>

namespace
{
bool DrawsHeightmap(const Terrain& terrain)
{
    return (terrain.m_EditorRenderFlags & kTerrainDrawHeightmap) != 0 && terrain.m_DrawHeightmap;
}

// The baked probes of a terrain's trees: the probe set the scene's baked lighting records for
// the terrain, as (first probe, probe count); (-1, 0) when the terrain bakes no probes for its
// trees, has no data, the scene has no light probes or they hold no set for it.
std::pair<int, int> TreeLightProbeRange(const Terrain& terrain)
{
    const std::pair<int, int> none(-1, 0);
    // The cast resolves the reference, so data that is set but can't be found also counts as none.
    if (!terrain.m_BakeLightProbesForTrees || static_cast<TerrainData*>(terrain.GetTerrainData()) == nullptr)
        return none;
    const LightmapSettings* settings = GetLightmapSettings();
    const LightProbes* probes = settings != nullptr ? settings->GetLightProbesAsset() : nullptr;
    if (probes == nullptr)
        return none;
    const Hash128 hash = settings->GetGISceneMapping().GetInstanceHashWithTerrain(terrain.GetInstanceID());
    // A default hash means that the mapping has no entry for this terrain.
    if (hash == Hash128())
        return none;
    return probes->GetNonTetrahedralizedProbeSetRange(hash);
}

// Finds a terrain by ID, loading it when it is not in memory. ID 0, a failed load and an object of
// another type all give null.
Terrain* ResolveTerrain(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr)
        object = ReadObjectFromPersistentManager(instanceID);
    return dynamic_zelva_object_cast<Terrain>(object);
}

bool InCullingMask(const Terrain& terrain, uint32_t mask)
{
    return (mask & terrain.GetGameObject().GetLayerMask()) != 0;
}

// Puts index 0 in the low 16 bits and index 1 in the high 16 bits, the form
// ShiftPackedLightmapIndices works on. Indices 3 and 5 become 0x00050003, and UnpackedIndices
// reverses it.
uint32_t PackedIndices(const LightmapIndices& indices)
{
    return uint32_t(indices.indices[0]) | (uint32_t(indices.indices[1]) << 16);
}

LightmapIndices UnpackedIndices(uint32_t packed)
{
    LightmapIndices indices;
    indices.indices[0] = uint16_t(packed & 0xFFFFu);
    indices.indices[1] = uint16_t(packed >> 16);
    return indices;
}
} // namespace

TerrainManager::TerrainManager() : m_TreeElementProcessed(kMemTerrain)
{
    // The callback is a static function without an instance, so it looks the manager up through
    // GetITerrainManager when it runs. The destructor must unregister the same function.
    GlobalCallbacks::Get().afterCull.Register(&TerrainManager::UpdateTreesAfterCulling);
}

TerrainManager::~TerrainManager()
{
    GlobalCallbacks::Get().afterCull.Unregister(&TerrainManager::UpdateTreesAfterCulling);
}

physx::PxHeightField* TerrainManager::GetPhysicsHeightField(Heightmap& heightmap)
{
    return heightmap.GetPhysicsHeightField();
}

Vector3f TerrainManager::GetHeightmapSize(const Heightmap& heightmap)
{
    return heightmap.GetSize();
}

// Samples the height under a world point for terrain data placed at position, ignoring point.y.
// With position.x 100, size.x 200 and point.x 150, nx is 0.25. Both edges, 0 and 1, count as
// inside. On false, height is left untouched.
bool TerrainManager::SampleTerrainDataHeight(Object* object, const Vector3f& position, const Vector3f& point,
                                             float& height)
{
    auto* data = dynamic_zelva_object_cast<TerrainData>(object);
    if (data == nullptr)
        return false;
    const Heightmap& heightmap = data->GetHeightmap();
    const Vector3f size = heightmap.GetSize();
    const float nx = (point.x - position.x) * (1.0f / size.x);
    if (nx > 1.0f || nx < 0.0f)
        return false;
    const float nz = (point.z - position.z) * (1.0f / size.z);
    if (nz > 1.0f || nz < 0.0f)
        return false;
    height = heightmap.GetInterpolatedHeight(nx, nz) + position.y;
    return true;
}

void TerrainManager::CullAllTerrains(Camera& camera, const CullingParameters& parameters)
{
    // Borrowed pointers, kept for CollectTreeCullingBounds, which clears them; the parameters must
    // stay alive until then. They are set even when the empty mask ends this call early.
    m_CullCamera = &camera;
    m_CullParameters = &parameters;
    const uint32_t mask = parameters.cullingMask;
    if (mask == 0)
        return;
    dynamic_array<Terrain*> collected(kMemTempAlloc);
    collected.reserve(m_Terrains.size());
    for (Terrain* terrain : m_Terrains)
    {
        if (!InCullingMask(*terrain, mask))
            continue;
        const Vector3f position = terrain->GetPosition();
        const Vector3f& cached = terrain->GetCachedPosition();
        // A moved terrain drops its renderers before GetRenderers runs below, so this cull works
        // with ones made for the new position. The comparison is exact: the slightest move counts.
        if (position.x != cached.x || position.y != cached.y || position.z != cached.z)
        {
            terrain->SetCachedPosition(position);
            terrain->FlushRenderers();
        }
        terrain->DropStaleRenderers();
        terrain->ApplyPendingChanges();
        // Passing true lets the set be created for this camera; the later lookups pass false and
        // only find what exists. Terrains without a set stay out of collected, which is why the
        // loops below use the set unchecked.
        Terrain::RendererSet* set = terrain->GetRenderers(camera, true);
        if (set == nullptr)
            continue;
        collected.push_back(terrain);
        if (TerrainData* data = terrain->GetTerrainData())
            data->GetSplatDatabase().RecalculateBasemapIfDirty();
        if (DrawsHeightmap(*terrain))
        {
            // Heightmap-only drawing never falls back to the base map.
            const float basemapDistance =
                terrain->m_EditorRenderFlags == kTerrainDrawHeightmap ? FLT_MAX : terrain->m_SplatMapDistance;
            set->terrain->ComputeLOD(camera, terrain->m_HeightmapMaximumLOD, terrain->m_HeightmapPixelError,
                                     basemapDistance);
        }
    }

    // Neighbours are linked in a loop of their own because a neighbour later in the list gets its
    // renderer and levels only when the first loop reaches it.
    for (Terrain* terrain : collected)
    {
        if (!DrawsHeightmap(*terrain))
            continue;
        auto neighbour = [&camera](int32_t id) -> TerrainRenderer*
        {
            Terrain* other = ResolveTerrain(id);
            // A neighbour that is missing, doesn't draw its heightmap or has no renderers for this
            // camera is passed as null.
            if (other == nullptr || !DrawsHeightmap(*other))
                return nullptr;
            Terrain::RendererSet* set = other->GetRenderers(camera, false);
            return set != nullptr ? set->terrain : nullptr;
        };
        terrain->GetRenderers(camera, false)
            ->terrain->SetNeighbors(
                neighbour(terrain->GetLeftNeighbor()), neighbour(terrain->GetTopNeighbor()),
                neighbour(terrain->GetRightNeighbor()), neighbour(terrain->GetBottomNeighbor()));
    }
    // Runs after all links are set, since a terrain's levels are matched against those of its
    // neighbours. Merging it into the loop above would work with links not yet made.
    for (Terrain* terrain : collected)
        if (DrawsHeightmap(*terrain))
            terrain->GetRenderers(camera, false)->terrain->EnforceNeighbourLevels();

    dynamic_array<Zelva::Material*> splats(kMemTempAlloc);
    for (Terrain* terrain : collected)
    {
        Terrain::RendererSet* set = terrain->GetRenderers(camera, false);
        // Keeps the layer within 0 to 31.
        const int layer = int(terrain->GetGameObject().GetLayer() & 31u);
        if (DrawsHeightmap(*terrain))
        {
            // The array is shared by all terrains of the loop, so the previous terrain's materials
            // must go first.
            splats.clear();
            Zelva::Material* basemap = nullptr;
            if (SplatMaterials* materials = terrain->GetSplatMaterials())
            {
                materials->GetSplatMaterials(splats);
                if (splats.size() > SplatMaterials::kMaxSplatPasses)
                    splats.resize_uninitialized(SplatMaterials::kMaxSplatPasses);
                basemap = materials->GetBasemapMaterial();
            }
            // Without reflection probes no anchor is needed, so the transform is not looked up.
            Transform* anchor = terrain->m_ReflectionProbeUsage >= 1
                                    ? terrain->GetGameObject().QueryComponentTransform()
                                    : nullptr;
            set->terrain->Render(&camera, layer, terrain->m_CastShadows, terrain->m_ReflectionProbeUsage,
                                 anchor, splats, basemap);
        }
        // Details and trees share this switch, but each also has its own editor flag and distance;
        // a distance of 0.001 or less turns it off. The tree conditions must match those in
        // DrawnTreeRenderer, or culling would collect trees that are not drawn here.
        const bool foliage = terrain->m_DrawTreesAndFoliage;
        if ((terrain->m_EditorRenderFlags & kTerrainDrawDetails) != 0 && foliage &&
            terrain->m_DetailObjectDistance > 0.001f)
            set->details->Render(camera, terrain->m_DetailObjectDistance, layer,
                                 terrain->m_DetailObjectDensity, terrain->m_CollectDetailPatches);
        if ((terrain->m_EditorRenderFlags & kTerrainDrawTrees) != 0 && foliage &&
            terrain->m_TreeDistance > 0.001f)
        {
            const std::pair<int, int> probes = TreeLightProbeRange(*terrain);
            // Set before Render on each cull, so a terrain that lost its probes goes back to (-1,
            // 0).
            set->trees->SetLightProbeRange(probes.first, probes.second);
            LightManager* lights = GetLightManager();
            set->trees->Render(camera,
                               lights != nullptr ? lights->GetLights(kLightDirectional, layer)
                                                 : std::vector<Light*>(),
                               terrain->m_TreeDistance, terrain->m_TreeBillboardDistance,
                               terrain->m_TreeCrossFadeLength, terrain->m_TreeMaximumFullLODCount, layer);
        }
    }
}

// Searches all Terrain objects, not just registered ones, and skips persistent ones. Both lightmap
// slots, 0 and 1, go to index -1 with scale 1 and offset 0.
void TerrainManager::ResetLightmapsOfAllTerrains()
{
    std::vector<Object*> found;
    Object::FindObjectsOfType(Terrain::GetClassIDStatic(), found);
    for (Object* object : found)
    {
        if (object->IsPersistent())
            continue;
        Terrain& terrain = *static_cast<Terrain*>(object);
        for (int which = 0; which < 2; ++which)
        {
            terrain.SetLightmapIndex(-1, which);
            terrain.SetLightmapScaleOffset(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), which);
        }
    }
}

// Adding a terrain twice keeps its first place. The order matters: the front entry is the active
// terrain, and LOD data sets are numbered along the list.
void TerrainManager::AddTerrain(Terrain& terrain)
{
    if (std::find(m_Terrains.begin(), m_Terrains.end(), &terrain) == m_Terrains.end())
        m_Terrains.push_back(&terrain);
}

void TerrainManager::RemoveTerrain(Terrain& terrain)
{
    auto it = std::find(m_Terrains.begin(), m_Terrains.end(), &terrain);
    if (it != m_Terrains.end())
        m_Terrains.erase(it);
}

Terrain* TerrainManager::GetActiveTerrain()
{
    return m_Terrains.empty() ? nullptr : m_Terrains.front();
}

void TerrainManager::UnloadTerrainsFromGfxDevice()
{
    // Covers every camera's renderer set of the registered terrains. The sets themselves stay, and
    // only their heightmap renderers let go of resources.
    for (Terrain* terrain : m_Terrains)
        for (const Terrain::RendererSet& set : terrain->GetRendererSets())
            set.terrain->ReleaseGfxResources();
}

void TerrainManager::ReloadTerrainsToGfxDevice()
{
    // Patches rebuild their buffers when they are next drawn.
}

Zelva::Material* TerrainManager::GetBasemapMaterial(Terrain& terrain)
{
    return terrain.GetBasemapMaterial();
}

AABB TerrainManager::GetTerrainBounds(Terrain& terrain)
{
    return terrain.GetWorldBounds();
}

AABB TerrainManager::GetTerrainBoundsForGI(Terrain& terrain)
{
    return terrain.GetWorldBounds();
}

Mesh* TerrainManager::GetLightmapQuadMesh(Terrain& terrain)
{
    return terrain.GetLightmapQuadMesh();
}

// Gives the tree renderer only if this terrain draws trees for the camera, and never creates one.
// Both collecting methods go through it, so they agree on which terrains take part.
TreeRenderer* TerrainManager::DrawnTreeRenderer(Terrain& terrain, Camera& camera)
{
    if ((terrain.m_EditorRenderFlags & kTerrainDrawTrees) == 0 || !terrain.m_DrawTreesAndFoliage ||
        terrain.m_TreeDistance <= 0.001f)
        return nullptr;
    Terrain::RendererSet* set = terrain.GetRenderers(camera, false);
    return set != nullptr ? set->trees : nullptr;
}

void TerrainManager::CollectTreeCullingBounds(Camera& camera, std::vector<SceneNode>& nodes,
                                              std::vector<AABB>& bounds)
{
    // The LOD data sets of this cull (0 is the scene's) go to the drawn tree renderers that
    // have LOD-group trees, in terrain order; CollectTreeLODData hands their managers over
    // in the same order.
    int nextSet = 1;
    for (Terrain* terrain : m_Terrains)
        if (TreeRenderer* trees = DrawnTreeRenderer(*terrain, camera))
        {
            if (trees->GetLODGroupManager() != nullptr)
            {
                // With a limit of 4, the first three renderers with LOD groups would get sets 1, 2
                // and 3, and a fourth would fall back to set 0.
                if (nextSet < kMaxLODDataSets)
                    trees->SetLODDataSet(nextSet++);
                else
                {
                    // No data set left: the tree renderer picks its levels for this camera
                    // and hands culling the renderers of those levels only.
                    trees->SetLODDataSet(0);
                    // The stored parameters belong to the last CullAllTerrains call, so they are
                    // used only if that call was for this same camera.
                    if (m_CullCamera == &camera && m_CullParameters != nullptr)
                    {
                        const TimeManager* time = GetTimeManager();
                        trees->SelectLODLevels(*m_CullParameters, camera.GetInstanceID(),
                                               time != nullptr ? time->GetRealtime() : 0.0,
                                               time != nullptr ? time->GetDeltaTime() : 0.0f);
                    }
                }
            }
            // Comes after the data set and levels are settled, because they decide which renderers
            // are handed over.
            trees->CollectRenderers(nodes, bounds);
        }
    // The pointers are valid for one cull only; clearing them keeps a later call from using
    // parameters that are gone.
    m_CullCamera = nullptr;
    m_CullParameters = nullptr;
    m_TreeElementProcessed.resize_initialized(nodes.size(), 0);
    // Resizing gives a value only to newly added entries, so flags left from the previous cull are
    // cleared here. There is one byte per scene node.
    std::fill(m_TreeElementProcessed.begin(), m_TreeElementProcessed.end(), uint8_t(0));
}

// Fills managers by the numbers given out in CollectTreeCullingBounds, which must have run for
// this camera. Slot 0 is never written, and numbers at or beyond count are skipped.
void TerrainManager::CollectTreeLODData(Camera& camera, LODGroupManager** managers, int count)
{
    for (Terrain* terrain : m_Terrains)
        if (TreeRenderer* trees = DrawnTreeRenderer(*terrain, camera))
        {
            const int set = trees->GetLODDataSet();
            if (set > 0 && set < count && trees->GetLODGroupManager() != nullptr)
                managers[set] = trees->GetLODGroupManager();
        }
}

void TerrainManager::UpdateTreesAfterCulling(const IndexList* visible, const RendererCullData* lists)
{
    TerrainManager* manager = static_cast<TerrainManager*>(GetITerrainManager());
    if (manager == nullptr || visible == nullptr || lists == nullptr)
        return;
    const RendererCullData& trees = lists[kCullListTerrain];
    if (trees.nodes == nullptr || trees.count == 0)
        return;
    // The smaller of the two sizes is passed, so neither the flags nor the nodes are read past
    // their end.
    PrepareVisibleTreeRenderers(visible[kCullListTerrain], trees.nodes,
                                manager->m_TreeElementProcessed.data(),
                                std::min(manager->m_TreeElementProcessed.size(), size_t(trees.count)));
}

void TerrainManager::ShiftLightmapIndices(int bakedFirst, int bakedDelta, int realtimeFirst,
                                          int realtimeDelta)
{
    // Works on registered terrains only. Both indices travel through the shift in one packed value
    // and are written back together.
    for (Terrain* terrain : m_Terrains)
    {
        const uint32_t packed = PackedIndices(terrain->GetLightmapIndices());
        terrain->SetLightmapIndices(UnpackedIndices(
            ShiftPackedLightmapIndices(packed, bakedFirst, bakedDelta, realtimeFirst, realtimeDelta)));
    }
}

void TerrainManager::ShiftLightmapIndicesOfObjects(const int32_t* instanceIDs, int count, int bakedDelta,
                                                   int realtimeDelta)
{
    for (int i = 0; i < count; ++i)
    {
        // Only objects already in memory are shifted: unlike ResolveTerrain, this loads nothing.
        // IDs of other object types are skipped.
        auto* terrain = dynamic_zelva_object_cast<Terrain>(Object::IDToPointer(instanceIDs[i]));
        if (terrain == nullptr)
            continue;
        const uint32_t packed = PackedIndices(terrain->GetLightmapIndices());
        // The caller has already chosen the objects, so both first-index arguments are 0.
        terrain->SetLightmapIndices(
            UnpackedIndices(ShiftPackedLightmapIndices(packed, 0, bakedDelta, 0, realtimeDelta)));
    }
}

// Creates the object with Transform and Terrain components and assigns the data before the
// collider is made. Without a physics module the object is still returned, just with no collider.
Zelva::GameObject* TerrainManager::CreateTerrainGameObject(TerrainData& terrainData)
{
    Zelva::GameObject& go = CreateGameObject("Terrain", "Transform", "Terrain", nullptr);
    if (Terrain* terrain = go.QueryComponent<Terrain>())
        terrain->SetTerrainData(PPtr<TerrainData>(&terrainData));
    if (ITerrainPhysics* physics = GetITerrainPhysics())
        physics->CreateTerrainCollider(go, terrainData);
    return &go;
}

void TerrainManager::RefreshTerrainRegistrations()
{
    // Walks a copy because removing and adding a terrain changes m_Terrains, which would break
    // iteration over the list itself.
    const std::list<Terrain*> copy = m_Terrains;
    for (Terrain* terrain : copy)
    {
        const PPtr<TerrainData> reference = terrain->GetTerrainData();
        if (reference.IsNull())
            continue;
        TerrainData* data = reference;
        // Only terrains missing from their data's user set are registered again. Data that can't
        // be resolved is left alone.
        if (data == nullptr || data->HasUser(terrain->GetGameObjectPtr()))
            continue;
        terrain->RemoveFromManager();
        terrain->AddToManager();
    }
}
