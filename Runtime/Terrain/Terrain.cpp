/*
 * Connects a terrain component's settings and data to what draws them: one shared SplatMaterials
 * object and, per camera, a set of terrain, tree and detail renderers. The materials are made in
 * AddToManager and dropped in RemoveFromManager, while renderer sets are made on demand by
 * GetRenderers and thrown away when the data changes, the camera goes or they sit idle. Setters
 * store a value and push it to the sets that exist; a new set reads the stored values. Change
 * flags gather in OnTerrainChanged until ApplyPendingChanges passes them to the renderers.
 */
#include "Runtime/Terrain/Terrain.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Interfaces/ITerrainManager.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/TreeRenderer.h"

#include <algorithm>
#include <new>

namespace
{
// Without a time manager the frame is 0 for every caller, so ages computed from it stay
// consistent.
int CurrentFrame()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// Pairs with the kMemTerrain placement new used for renderers and materials. Null is accepted, and
// the pointer is cleared so that a second call does nothing.
template <class T> void DestroyTerrainObject(T*& object)
{
    if (object != nullptr)
        delete_internal(object, kMemTerrain);
    object = nullptr;
}
} // namespace

Terrain::Terrain(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_RendererSets(kMemDynamicArray)
{
    // The default settings live in Reset alone, so a new terrain and a reset one start with the
    // same values.
    Reset();
    SetEnabled(true);
}

Terrain::~Terrain()
{
    // A terrain destroyed without leaving the manager must not stay listed there.
    if (m_AddedToManager)
        if (ITerrainManager* manager = GetITerrainManager())
            manager->RemoveTerrain(*this);
    FlushRenderers();
    DestroyTerrainObject(m_SplatMaterials);
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Terrain)

void Terrain::Reset()
{
    Super::Reset();
    // Dropped rather than kept, since GetLightmapQuadMesh builds the mesh again when it is next
    // asked for.
    DestroyLightmapQuadMesh();
    m_HeightmapPixelError = 5.0f;
    m_HeightmapMaximumLOD = 0;
    m_SplatMapDistance = 1000.0f;
    m_TreeDistance = 5000.0f;
    m_TreeBillboardDistance = 50.0f;
    m_TreeCrossFadeLength = 5.0f;
    m_TreeMaximumFullLODCount = 50;
    m_DetailObjectDistance = 80.0f;
    m_DetailObjectDensity = 1.0f;
    m_CastShadows = true;
    m_DrawHeightmap = true;
    m_DrawTreesAndFoliage = true;
    m_CollectDetailPatches = true;
    m_ReflectionProbeUsage = 1;
    m_MaterialType = kTerrainBuiltinStandard;
    m_LegacySpecular = ColorRGBA32(127, 127, 127, 255);
    m_LegacyShininess = 0.078125f;
    // Scale is in x and y, offset in z and w, so these values leave lightmap coordinates
    // unchanged. The same layout holds for the three vectors below.
    m_LightmapTilingOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_LightmapTilingOffsetDynamic = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_LightmapIndices = LightmapIndices();
    m_DynamicUVST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_ChunkDynamicUVST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_BakeLightProbesForTrees = true;
    // Neighbours are instance IDs, and 0 means there is none.
    m_LeftNeighbor = m_RightNeighbor = m_BottomNeighbor = m_TopNeighbor = 0;
    m_EditorRenderFlags = kTerrainDrawAll;
}

// The quad mesh is released here and not in the destructor, before the base class does its own
// cleanup.
void Terrain::MainThreadCleanup()
{
    DestroyLightmapQuadMesh();
    Super::MainThreadCleanup();
}

void Terrain::DestroyLightmapQuadMesh()
{
    if (m_LightmapQuadMesh != nullptr)
        Object::DestroySingleObject(m_LightmapQuadMesh);
    m_LightmapQuadMesh = nullptr;
}

// Builds a unit quad in the xz plane on first use and caches it. A failed creation returns null
// and caches nothing, so the next call tries again. The mesh stays owned by the terrain.
Mesh* Terrain::GetLightmapQuadMesh()
{
    if (m_LightmapQuadMesh != nullptr)
        return m_LightmapQuadMesh;
    Mesh* mesh = CreateMesh(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    mesh->SetHideFlags(61);
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1),
                                   Vector3f(1, 0, 1)};
    const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)};
    // Two triangles sharing the edge between corners 1 and 2, both with the same winding, so the
    // whole quad faces one way.
    const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
    mesh->SetVertices(positions, 4);
    mesh->SetUv(0, uvs, 4);
    mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles);
    // Reports the two channels written above, positions and first texture coordinates, as changed.
    mesh->SetChannelsDirty((1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0), true);
    m_LightmapQuadMesh = mesh;
    return mesh;
}

TerrainShaderSet Terrain::ShaderSetFor(int materialType)
{
    if (materialType == kTerrainBuiltinStandard)
        return kTerrainShadersStandard;
    if (materialType == kTerrainBuiltinLegacySpecular)
        return kTerrainShadersSpecular;
    // Every other type, custom included, lands here. For a custom material these names matter only
    // where the template does not supply a shader.
    return kTerrainShadersDiffuse;
}

// The stored template counts only while the type is custom. It is kept under other types, so
// switching back to custom uses it again.
PPtr<Zelva::Material> Terrain::ActiveTemplate() const
{
    return m_MaterialType == kTerrainCustomMaterial ? m_MaterialTemplate : PPtr<Zelva::Material>();
}

void Terrain::AddToManager()
{
    if (ITerrainManager* manager = GetITerrainManager())
        manager->AddTerrain(*this);
    // Set even without a manager, because SetTerrainData also uses it to know whether this terrain
    // is registered as a user of its data.
    m_AddedToManager = true;
    // Frees the materials of an earlier call, so adding twice does not leak them.
    DestroyTerrainObject(m_SplatMaterials);
    m_SplatMaterials = new (kMemTerrain, false, 16, __FILE__, __LINE__) SplatMaterials(
        m_TerrainData, ActiveTemplate(), ShaderSetFor(m_MaterialType), m_LegacySpecular, m_LegacyShininess);
    if (TerrainData* data = m_TerrainData)
        data->AddUser(GetGameObjectPtr());
}

// Undoes AddToManager and also drops the renderer sets, which GetRenderers makes again on demand.
void Terrain::RemoveFromManager()
{
    if (ITerrainManager* manager = GetITerrainManager())
        manager->RemoveTerrain(*this);
    m_AddedToManager = false;
    if (TerrainData* data = m_TerrainData)
        data->RemoveUser(GetGameObjectPtr());
    DestroyTerrainObject(m_SplatMaterials);
    FlushRenderers();
}

void Terrain::SetTerrainData(PPtr<TerrainData> data)
{
    if (data == m_TerrainData)
        return;
    // Outside the manager there is no registration to move; AddToManager registers with whatever
    // data is set by then. The old data must be read here, before the member is overwritten below.
    if (m_AddedToManager)
    {
        if (TerrainData* old = m_TerrainData)
            old->RemoveUser(GetGameObjectPtr());
        if (TerrainData* fresh = data)
            fresh->AddUser(GetGameObjectPtr());
        if (m_SplatMaterials != nullptr)
            m_SplatMaterials->SetTerrainData(data);
    }
    m_TerrainData = data;
    // The renderers were constructed from the old data and cannot be pointed at the new one, so
    // they are all rebuilt.
    FlushRenderers();
}

// Works on a partly built set too, which GetRenderers relies on when one allocation fails. Cleanup
// has to run before the detail renderer is deleted.
void Terrain::DestroyRendererSet(RendererSet& set)
{
    DestroyTerrainObject(set.trees);
    DestroyTerrainObject(set.terrain);
    if (set.details != nullptr)
        set.details->Cleanup();
    DestroyTerrainObject(set.details);
}

// The sets hold raw pointers, so each must be destroyed before the array is emptied. The array's
// storage is released as well.
void Terrain::FlushRenderers()
{
    for (RendererSet& set : m_RendererSets)
        DestroyRendererSet(set);
    m_RendererSets.clear_dealloc();
}

// Detail changes reach the renderers at once. A flush makes the flags needless, since new
// renderers start from the current data; otherwise they are added to those already waiting, so
// several changes before the next ApplyPendingChanges are handled together.
void Terrain::OnTerrainChanged(int flags)
{
    if ((flags & kTerrainDetailsChanged) != 0)
        for (RendererSet& set : m_RendererSets)
            set.details->ReloadDirtyDetails();
    if ((flags & kTerrainFlushRenderers) != 0)
        FlushRenderers();
    else
        m_DirtyFlags |= flags;
}

void Terrain::ApplyPendingChanges()
{
    TerrainData* data = m_TerrainData;
    // Flushing empties the array, so the loop below has nothing to visit when there is no data.
    if (data == nullptr)
        FlushRenderers();
    const int flags = m_DirtyFlags;
    for (RendererSet& set : m_RendererSets)
    {
        if ((flags & kTerrainHeightmapLODPending) != 0)
            set.terrain->RecalculateErrors();
        // A heightmap change reloads trees, details and terrain; a tree change reloads only the
        // trees.
        if ((flags & (kTerrainHeightmapChanged | kTerrainTreesChanged)) != 0)
            set.trees->ReloadTrees();
        if ((flags & kTerrainHeightmapChanged) != 0)
        {
            set.details->ReloadAllDetails();
            set.terrain->Reload();
        }
    }
    // Runs whatever the flags say. This is how edits to the material template are noticed, through
    // its CRC.
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->UpdateMaterials();
    // Cleared even when no set exists, because a set made later already reads the current data.
    m_DirtyFlags = 0;
}

// Destroys sets whose camera no longer exists or that were idle too long, and closes the gaps in
// place. With sets A, B, C and B stale, C is copied into slot 1 and the array shrinks to two. A
// set idle for exactly kRendererSetMaxIdleFrames frames is kept.
void Terrain::DropStaleRenderers()
{
    const int frame = CurrentFrame();
    size_t kept = 0;
    for (size_t i = 0; i < m_RendererSets.size(); ++i)
    {
        RendererSet& set = m_RendererSets[i];
        const bool cameraGone =
            dynamic_zelva_object_cast<Camera>(Object::IDToPointer(set.cameraID)) == nullptr;
        if (cameraGone || frame - set.lastUsedFrame > kRendererSetMaxIdleFrames)
        {
            DestroyRendererSet(set);
            continue;
        }
        m_RendererSets[kept++] = set;
    }
    // Entries past the new end are stale copies of sets that were moved or destroyed, so they are
    // cut off without being destroyed again.
    m_RendererSets.resize_uninitialized(kept);
}

// Joins two transforms into one: a coordinate goes through u first and then d. In x, with d scale
// 0.5 and offset 0.25 and u scale 0.5 and offset 0.5, the result is scale 0.25 and offset 0.5 *
// 0.5 + 0.25 = 0.5.
Vector4f Terrain::GetCombinedDynamicScaleOffset() const
{
    const Vector4f& d = m_LightmapTilingOffsetDynamic;
    const Vector4f& u = m_DynamicUVST;
    return Vector4f(d.x * u.x, d.y * u.y, u.z * d.x + d.z, u.w * d.y + d.w);
}

// Finds the camera's set or, if create is true, makes one. Null means the camera does not draw
// this layer, there is no set and none was asked for, there is no data, or an allocation failed.
// The pointer goes into m_RendererSets, so it is valid only until that array next changes.
Terrain::RendererSet* Terrain::GetRenderers(Camera& camera, bool create)
{
    // Tested before the search, so a camera that stops drawing this layer no longer refreshes its
    // set, which then ages out in DropStaleRenderers.
    if ((camera.GetCullingMask() & GetGameObject().GetLayerMask()) == 0)
        return nullptr;
    const int frame = CurrentFrame();
    for (RendererSet& set : m_RendererSets)
        if (set.cameraID == camera.GetInstanceID())
        {
            set.lastUsedFrame = frame;
            return &set;
        }
    TerrainData* data = m_TerrainData;
    if (!create || data == nullptr)
        return nullptr;
    const Vector3f position = GetPosition();
    RendererSet set;
    set.cameraID = camera.GetInstanceID();
    set.terrain = new (kMemTerrain, false, 16, __FILE__, __LINE__)
        TerrainRenderer(GetInstanceID(), m_TerrainData, position);
    set.trees =
        new (kMemTerrain, false, 16, __FILE__, __LINE__) TreeRenderer(data->GetTreeDatabase(), position);
    set.details = new (kMemTerrain, false, 16, __FILE__, __LINE__) DetailRenderer(m_TerrainData, position);
    // Only complete sets are stored. The loops elsewhere depend on this when they use the three
    // renderers without null checks.
    if (set.terrain == nullptr || set.trees == nullptr || set.details == nullptr)
    {
        DestroyRendererSet(set);
        return nullptr;
    }
    // The lightmap setters reach only sets that exist when they run, so a new set is given the
    // stored values here.
    const Vector4f dynamic = GetCombinedDynamicScaleOffset();
    set.terrain->SetLightmapIndices(m_LightmapIndices);
    set.terrain->SetLightmapScaleOffset(0, m_LightmapTilingOffset);
    set.terrain->SetLightmapScaleOffset(1, dynamic);
    set.details->SetLightmapIndices(m_LightmapIndices);
    set.details->SetLightmapScaleOffset(0, m_LightmapTilingOffset);
    set.details->SetLightmapScaleOffset(1, dynamic);
    set.lastUsedFrame = frame;
    m_RendererSets.push_back(set);
    return &m_RendererSets.back();
}

// Stores IDs rather than pointers, so a destroyed neighbour leaves no dangling pointer. The link
// is one-sided: the neighbours are not told.
void Terrain::SetNeighbors(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom)
{
    m_LeftNeighbor = left != nullptr ? left->GetInstanceID() : 0;
    m_TopNeighbor = top != nullptr ? top->GetInstanceID() : 0;
    m_RightNeighbor = right != nullptr ? right->GetInstanceID() : 0;
    m_BottomNeighbor = bottom != nullptr ? bottom->GetInstanceID() : 0;
}

void Terrain::SetLightmapIndices(const LightmapIndices& indices)
{
    if (indices == m_LightmapIndices)
        return;
    m_LightmapIndices = indices;
    for (RendererSet& set : m_RendererSets)
    {
        set.terrain->SetLightmapIndices(indices);
        set.details->SetLightmapIndices(indices);
    }
}

void Terrain::SetLightmapIndex(int index, int which)
{
    if (which != 0 && which != 1)
        return;
    // The change is made on a copy. Editing the member directly would make SetLightmapIndices find
    // no difference and skip the renderers.
    LightmapIndices indices = m_LightmapIndices;
    AssignLightmapIndex(indices.indices[which], index);
    SetLightmapIndices(indices);
}

// Any value of which other than 0 reads slot 1. The unsigned marker for no lightmap is returned as
// -1.
int Terrain::GetLightmapIndex(int which) const
{
    const uint16_t index = m_LightmapIndices.indices[which == 0 ? 0 : 1];
    return index == kNoLightmapIndex ? -1 : int(index);
}

void Terrain::SetLightmapScaleOffset(const Vector4f& scaleOffset, int which)
{
    if (which != 0 && which != 1)
        return;
    Vector4f& stored = which == 0 ? m_LightmapTilingOffset : m_LightmapTilingOffsetDynamic;
    if (stored.x == scaleOffset.x && stored.y == scaleOffset.y && stored.z == scaleOffset.z &&
        stored.w == scaleOffset.w)
        return;
    stored = scaleOffset;
    // The renderers take the dynamic vector already combined with m_DynamicUVST. It is computed
    // after the assignment above because the combination reads the stored member.
    const Vector4f written = which == 0 ? scaleOffset : GetCombinedDynamicScaleOffset();
    for (RendererSet& set : m_RendererSets)
    {
        set.terrain->SetLightmapScaleOffset(which, written);
        set.details->SetLightmapScaleOffset(which, written);
    }
}

// The type decides both the active template and the shader set, so both are sent. SplatMaterials
// rebuilds nothing if the two come out the same as before.
void Terrain::SetMaterialType(int type)
{
    if (type == m_MaterialType)
        return;
    m_MaterialType = type;
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetTemplateAndShaders(ActiveTemplate(), ShaderSetFor(m_MaterialType));
}

// Under a type other than custom the template is only stored: the active template stays empty and
// the materials are left as they are.
void Terrain::SetMaterialTemplate(PPtr<Zelva::Material> materialTemplate)
{
    if (materialTemplate == m_MaterialTemplate)
        return;
    m_MaterialTemplate = materialTemplate;
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetTemplateAndShaders(ActiveTemplate(), ShaderSetFor(m_MaterialType));
}

void Terrain::SetLegacySpecular(const ColorRGBA32& colour)
{
    if (colour.r == m_LegacySpecular.r && colour.g == m_LegacySpecular.g && colour.b == m_LegacySpecular.b &&
        colour.a == m_LegacySpecular.a)
        return;
    m_LegacySpecular = colour;
    // Colour and shininess go over as a pair, so the unchanged shininess is sent along.
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetLegacySpecular(m_LegacySpecular, m_LegacyShininess);
}

void Terrain::SetLegacyShininess(float shininess)
{
    if (shininess == m_LegacyShininess)
        return;
    m_LegacyShininess = shininess;
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetLegacySpecular(m_LegacySpecular, m_LegacyShininess);
}

Zelva::Material* Terrain::GetBasemapMaterial() const
{
    return m_SplatMaterials != nullptr ? m_SplatMaterials->GetBasemapMaterial() : nullptr;
}

void Terrain::SetDetailObjectDensity(float density)
{
    // Clamped before the comparison, so asking for 1.5 when the density is already 1 does not
    // rebuild the details.
    density = std::clamp(density, 0.0f, 1.0f);
    if (density == m_DetailObjectDensity)
        return;
    m_DetailObjectDensity = density;
    for (RendererSet& set : m_RendererSets)
        set.details->ReloadAllDetails();
}

// Gives the origin when there is no game object or transform. Only the position is used; rotation
// and scale play no part in placing the terrain.
Vector3f Terrain::GetPosition() const
{
    Zelva::GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

// Turns the world position into a fraction of the terrain's size: with the terrain at x 100 and
// 500 wide, world x 350 gives 0.5. The terrain's own y is not added, so the result is relative to
// its base.
float Terrain::SampleHeight(const Vector3f& worldPosition) const
{
    const TerrainData* data = m_TerrainData;
    if (data == nullptr)
    {
        ErrorStringObject("Terrain has no valid TerrainData!", GetInstanceID());
        return 0.0f;
    }
    const Vector3f o = GetPosition();
    const Vector3f s = data->GetHeightmap().GetSize();
    return data->GetHeightmap().GetInterpolatedHeight((worldPosition.x - o.x) / s.x,
                                                      (worldPosition.z - o.z) / s.z);
}

AABB Terrain::GetWorldBounds() const
{
    const Vector3f position = GetPosition();
    const TerrainData* data = m_TerrainData;
    // Without data the bounds are an empty box at the terrain's position.
    if (data == nullptr)
        return AABB(position, Vector3f(0.0f, 0.0f, 0.0f));
    AABB bounds = data->GetHeightmap().GetBounds();
    bounds.m_Center += position;
    return bounds;
}

// Brings trees, error values, bounds and details up to date after height edits whose patches were
// left invalid. If no patch had to be recomputed, none of this work is done.
void Terrain::ApplyDelayedHeightmapModification()
{
    TerrainData* data = m_TerrainData;
    if (data == nullptr)
        return;
    dynamic_array<int> recomputed(kMemTempAlloc);
    data->GetHeightmap().RecomputeInvalidPatches(recomputed);
    if (recomputed.empty())
        return;
    data->GetTreeDatabase().RecalculateTreePositions();
    for (RendererSet& set : m_RendererSets)
    {
        set.terrain->RecalculateErrors();
        set.terrain->UpdateBounds();
        set.details->ReloadAllDetails();
    }
}

void Terrain::UpdateTreeInstance(int index)
{
    for (RendererSet& set : m_RendererSets)
        set.trees->UpdateTreeInstance(index);
}

void Terrain::AddTreeInstance(const TreeInstance& instance)
{
    TerrainData* data = m_TerrainData;
    if (data == nullptr)
        return;
    TreeDatabase& trees = data->GetTreeDatabase();
    // Read before AddTree, since afterwards the list holds the new tree and the first one could
    // not be told apart.
    const bool hadTrees = !trees.GetInstances().empty();
    if (!trees.AddTree(instance))
        return;
    for (RendererSet& set : m_RendererSets)
    {
        if (hadTrees)
        {
            set.trees->InjectTree(trees.GetInstances().back());
            continue;
        }
        // For the first tree the renderer is rebuilt. Its constructor reads the database, which
        // already holds the new tree, so nothing is injected.
        DestroyTerrainObject(set.trees);
        set.trees = new (kMemTerrain, false, 16, __FILE__, __LINE__) TreeRenderer(trees, GetPosition());
    }
}

// The database does the removal and reports how many trees went; with none removed the renderers
// keep what they have.
void Terrain::RemoveTrees(const Vector2f& position, float radius, int prototypeIndex)
{
    TerrainData* data = m_TerrainData;
    if (data == nullptr || data->GetTreeDatabase().RemoveTrees(position, radius, prototypeIndex) == 0)
        return;
    for (RendererSet& set : m_RendererSets)
        set.trees->ReloadTrees();
}

// The base class must be registered before Terrain, and only if nothing has registered it yet.
void RegisterTerrainClass()
{
    if (Object::ClassIDToRTTI(Behaviour::GetClassIDStatic()) == nullptr)
        Behaviour::RegisterClass();
    Terrain::RegisterClass();
}
