/*
 * Implements the engine's IUmbra interface on top of OcclusionKit, converting engine boxes,
 * spheres and planes to the kit's types and owning the memory of the query results. A tome is
 * loaded first; a query buffer and, where the scene has portals, a gate-state buffer are made from
 * it. QueryVisibility fills one buffer per job and MergeQueryBuffers folds them into the first,
 * whose occlusion buffer then serves the tests of dynamic objects, lights and spheres. Where no
 * visibility is given, those tests keep everything. InstallOcclusionCulling registers the module
 * and the callback that exposes the current scene's renderers.
 */
#include "Runtime/LightingEffects/OcclusionCulling.h"
#include "Runtime/LightingEffects/OcclusionCullingModule.h"

#include "Runtime/Foundation/Interfaces/IUmbra.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/LightingEffects/OcclusionPortal.h"
#include "Runtime/LightingEffects/SceneSettings.h"
#include "Runtime/Meshes/Renderer.h"

#include <new>
#include <vector>

// A camera query's result: the kit's visibility over buffers of the given label.
struct UmbraQueryBuffer
{
    OcclusionKit::Visibility visibility;
    IndexList* output;
    // False when visibility.objects is the caller's own index array, which ReleaseQueryBuffer must
    // then leave alone.
    bool ownsObjects;
    // The label of the struct, the cluster array and the occlusion buffer, kept so that they are
    // freed as they were allocated. An owned object array uses kMemTempJobAlloc instead.
    MemLabelId label;
};

// One bit per gate (set: open), in whole 32-bit words.
struct UmbraSceneBuffer
{
    uint32_t gateCount;
    // First word of a tail whose real length is set at allocation. Gate g is bit g % 32 of word g
    // / 32, so gate 37 is bit 5 of words[1].
    uint32_t words[1];
};

// One light's shadow-caster workspace: the kit's workspace in its own block.
struct UmbraShadowCasterWorkspace
{
    OcclusionKit::ShadowCasterWorkspace kit;
};

namespace
{
const char* const kDeprecatedTome =
    "Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.";

// The interface's data type is used purely as a handle here: ToKitTome turns it back before the
// kit reads it. The const_cast exists because the interface passes the handle as non-const.
UmbraOcclusionData* FromKitTome(const OcclusionKit::Tome* tome)
{
    return reinterpret_cast<UmbraOcclusionData*>(const_cast<OcclusionKit::Tome*>(tome));
}

// Takes w as the radius and returns the box around the sphere: (10, 0, 5) with radius 2 gives (8,
// -2, 3) to (12, 2, 7). The box contains the sphere, so a test may keep a sphere of which just the
// box corners are visible.
OcclusionKit::Box SphereBox(const Vector4f& sphere)
{
    const float r = sphere.w;
    return OcclusionKit::Box{{sphere.x - r, sphere.y - r, sphere.z - r},
                             {sphere.x + r, sphere.y + r, sphere.z + r}};
}

// The extent is half the size on each axis: centre 1 and extent 3 span -2 to 4.
OcclusionKit::Box ToKitBox(const AABB& box)
{
    const Vector3f& c = box.GetCenter();
    const Vector3f& e = box.GetExtent();
    return OcclusionKit::Box{{c.x - e.x, c.y - e.y, c.z - e.z}, {c.x + e.x, c.y + e.y, c.z + e.z}};
}

// Every block from here goes back through free_alloc_internal with the same label. The recorded
// file and line are those of this helper, not of its caller.
void* Allocate(size_t bytes, MemLabelId label)
{
    return malloc_internal(bytes, 16, label, kAllocateOptionNone, __FILE__, __LINE__);
}

// Holds no data members. What a call works on arrives in its arguments, except in
// CreateSceneBuffer, which also reads the current scene's settings.
class OcclusionCulling : public IUmbra
{
public:
    UmbraOcclusionData* LoadTome(const void* bytes, size_t size) override
    {
        // A scene without baked data is an ordinary case, so it gives null without a warning; the
        // warning below is for bytes the kit turned down.
        if (bytes == nullptr || size == 0)
            return nullptr;
        const OcclusionKit::Tome* tome = OcclusionKit::LoadTome(bytes, size);
        if (tome == nullptr)
        {
            ZELVA_LOG_WITH_FILE(kDeprecatedTome, __LINE__, kLogModeWarning, 0);
            return nullptr;
        }
        return FromKitTome(tome);
    }
    void DestroyOcclusionData(UmbraOcclusionData* data) override
    {
        if (data != nullptr)
            OcclusionKit::ReleaseTome(ToKitTome(data));
    }
    size_t GetTomeSize(const UmbraOcclusionData* data) override
    {
        return data != nullptr ? OcclusionKit::GetTomeSize(ToKitTome(data)) : 0;
    }
    int GetStaticObjectCount(const UmbraOcclusionData* data) override
    {
        return data != nullptr ? static_cast<int>(OcclusionKit::GetObjectCount(ToKitTome(data))) : 0;
    }
    int GetStaticObjectIndex(const UmbraOcclusionData* data, int i) override
    {
        // Translates the kit's object number to the index given at bake time. GetStaticObjectCount
        // is 0 for null data, so a loop bounded by it does not bring a null handle here.
        return static_cast<int>(OcclusionKit::GetObjectUserIndex(ToKitTome(data), static_cast<uint32_t>(i)));
    }
    const UmbraVisibility* GetVisibility(const UmbraQueryBuffer* buffer) override
    {
        // The handle points into the query buffer's own occlusion buffer, so it must not be used
        // after ReleaseQueryBuffer.
        return buffer != nullptr ? reinterpret_cast<const UmbraVisibility*>(buffer->visibility.buffer)
                                 : nullptr;
    }

    UmbraQueryBuffer* CreateQueryBuffer(const UmbraOcclusionData* data, IndexList* output,
                                        MemLabelId label) override
    {
        const OcclusionKit::Tome* tome = ToKitTome(data);
        // Null data gives zero counts, and the buffer is still built in full, so later calls need
        // no special case for it.
        const uint32_t objects = tome != nullptr ? OcclusionKit::GetObjectCount(tome) : 0;
        const uint32_t clusters = tome != nullptr ? OcclusionKit::GetClusterCount(tome) : 0;
        auto* buffer = new (Allocate(sizeof(UmbraQueryBuffer), label)) UmbraQueryBuffer();
        buffer->label = label;
        buffer->output = output;
        // With a usable caller array the query writes straight into it, and the merge then has
        // nothing to copy for the first buffer.
        buffer->ownsObjects = output == nullptr || output->indices == nullptr;
        OcclusionKit::Visibility& visibility = buffer->visibility;
        if (buffer->ownsObjects)
        {
            // The extra element keeps the request above zero bytes for an empty tome. It is not
            // counted in the capacity: 100 objects allocate 101 integers with a capacity of 100.
            visibility.objects =
                static_cast<int32_t*>(Allocate(sizeof(int32_t) * (objects + 1), kMemTempJobAlloc));
            visibility.objectCapacity = objects;
        }
        else
        {
            visibility.objects = output->indices;
            // A negative size becomes 0 before the cast; cast directly, -1 would turn into a
            // capacity of 4294967295.
            visibility.objectCapacity =
                static_cast<uint32_t>(output->reservedSize > 0 ? output->reservedSize : 0);
        }
        visibility.objectCount = 0;
        visibility.clusters = static_cast<int32_t*>(Allocate(sizeof(int32_t) * (clusters + 1), label));
        visibility.clusterCapacity = clusters;
        visibility.clusterCount = 0;
        visibility.buffer = static_cast<OcclusionKit::OcclusionBuffer*>(
            Allocate(sizeof(OcclusionKit::OcclusionBuffer), label));
        // Ties the occlusion buffer to its tome. QueryVisibility and MergeQueryBuffers read the
        // tome back from the buffer instead of taking it as an argument.
        OcclusionKit::ClearOcclusionBuffer(*visibility.buffer, tome);
        return buffer;
    }
    void ReleaseQueryBuffer(UmbraQueryBuffer* buffer) override
    {
        if (buffer == nullptr)
            return;
        if (buffer->ownsObjects)
            free_alloc_internal(buffer->visibility.objects, kMemTempJobAlloc);
        free_alloc_internal(buffer->visibility.clusters, buffer->label);
        free_alloc_internal(buffer->visibility.buffer, buffer->label);
        // Copied out first, because the label lives in the block that is about to be destroyed and
        // freed.
        const MemLabelId label = buffer->label;
        buffer->~UmbraQueryBuffer();
        free_alloc_internal(buffer, label);
    }

    // The portal states of the current scene: null without gates or portal components.
    UmbraSceneBuffer* CreateSceneBuffer(const UmbraOcclusionData* data) override
    {
        const OcclusionKit::Tome* tome = ToKitTome(data);
        SceneSettings* settings = GetSceneSettings();
        // Gate user indices refer to the current scene's object and portal arrays, so another
        // scene's tome would be matched with the wrong portals.
        if (tome == nullptr || settings == nullptr || settings->GetTome() != data)
            return nullptr;
        const uint32_t gates = OcclusionKit::GetGateCount(tome);
        const auto& portals = settings->GetPVSPortalsArray();
        if (gates == 0 || portals.size() == 0)
            return nullptr;
        // Rounds up to whole words: 32 gates need 1 word, 33 need 2. The struct already contains
        // one word, hence words - 1 below, which cannot wrap because gates is at least 1 here.
        const uint32_t words = (gates + 31) / 32;
        auto* states = static_cast<UmbraSceneBuffer*>(
            Allocate(sizeof(UmbraSceneBuffer) + sizeof(uint32_t) * (words - 1), kMemCulling));
        states->gateCount = gates;
        // Starts with every gate open, so a gate whose portal is not found or not loaded blocks
        // nothing. The spare bits after the last gate are set as well.
        for (uint32_t w = 0; w < words; ++w)
            states->words[w] = 0xFFFFFFFFu;
        const int64_t objectEntries = static_cast<int64_t>(settings->GetPVSObjectsArray().size());
        for (uint32_t g = 0; g < gates; ++g)
        {
            // User indices number the objects first and the portals after them: with 500 objects,
            // index 503 is portal 3, while 499 gives -1 and is skipped. The signed 64-bit type
            // lets the difference go below zero.
            const int64_t entry = int64_t(OcclusionKit::GetGateUserIndex(tome, g)) - objectEntries;
            if (entry < 0 || entry >= static_cast<int64_t>(portals.size()))
                continue;
            // Only portals already loaded: nothing is read from disk here.
            Object* object = Object::IDToPointer(portals[size_t(entry)].GetInstanceID());
            OcclusionPortal* portal = dynamic_zelva_object_cast<OcclusionPortal>(object);
            if (portal == nullptr)
                continue;
            // Tells the component which gate it drives, in the numbering that SetPortalState takes
            // as its index.
            portal->SetPortalIndex(static_cast<int>(g));
            if (!portal->GetEffectiveOpen())
                states->words[g / 32] &= ~(1u << (g % 32));
        }
        return states;
    }
    void ReleaseSceneBuffer(UmbraSceneBuffer* buffer) override
    {
        if (buffer != nullptr)
            free_alloc_internal(buffer, kMemCulling);
    }
    void SetPortalState(const UmbraOcclusionData* data, UmbraSceneBuffer* states, int index,
                        bool open) override
    {
        if (data == nullptr)
            return;
        // Checked against the tome's gate count, not the buffer's, so the states must have been
        // made from the same data. The negative test comes first, as the cast would hide the sign.
        if (index < 0 || static_cast<uint32_t>(index) >= OcclusionKit::GetGateCount(ToKitTome(data)))
        {
            ZELVA_LOG_WITH_FILE("Invalid portal index", __LINE__, kLogModeError, 0);
            return;
        }
        // Tested after the index, so a bad index is logged even when there are no states to
        // change.
        if (states == nullptr)
            return;
        const uint32_t bit = 1u << (static_cast<uint32_t>(index) % 32);
        if (open)
            states->words[index / 32] |= bit;
        else
            states->words[index / 32] &= ~bit;
    }

    void MergeQueryBuffers(UmbraQueryBuffer* const* buffers, int count, IndexList& output) override
    {
        // The first buffer is the merge target; without it the output list is left untouched.
        if (count < 1 || buffers[0] == nullptr)
            return;
        OcclusionKit::Visibility& first = buffers[0]->visibility;
        // A single buffer needs no removal of duplicates, so the marking arrays are not built for
        // it.
        if (count >= 2)
        {
            const OcclusionKit::Tome* tome = first.buffer->tome;
            const uint32_t objects = tome != nullptr ? OcclusionKit::GetObjectCount(tome) : 0;
            const uint32_t clusters = tome != nullptr ? OcclusionKit::GetClusterCount(tome) : 0;
            std::vector<bool> seenObjects(objects, false);
            std::vector<bool> seenClusters(clusters, false);
            for (uint32_t i = 0; i < first.objectCount; ++i)
                seenObjects[size_t(first.objects[i])] = true;
            for (uint32_t i = 0; i < first.clusterCount; ++i)
                seenClusters[size_t(first.clusters[i])] = true;
            for (int b = 1; b < count; ++b)
            {
                if (buffers[b] == nullptr)
                    continue;
                const OcclusionKit::Visibility& other = buffers[b]->visibility;
                for (uint32_t i = 0; i < other.objectCount; ++i)
                {
                    const int32_t object = other.objects[i];
                    // Jobs can report the same object, and each is kept once: 2, 5 merged with 5,
                    // 7 gives 2, 5, 7. The unsigned cast makes a negative index fail the range
                    // test, and an object that finds the array full is dropped.
                    if (uint32_t(object) < objects && !seenObjects[size_t(object)] &&
                        first.objectCount < first.objectCapacity)
                    {
                        seenObjects[size_t(object)] = true;
                        first.objects[first.objectCount++] = object;
                    }
                }
                for (uint32_t i = 0; i < other.clusterCount; ++i)
                {
                    const int32_t cluster = other.clusters[i];
                    if (uint32_t(cluster) < clusters && !seenClusters[size_t(cluster)] &&
                        first.clusterCount < first.clusterCapacity)
                    {
                        seenClusters[size_t(cluster)] = true;
                        first.clusters[first.clusterCount++] = cluster;
                    }
                }
                // The lists alone are not enough: later box tests read the first buffer's
                // occlusion data, which has to cover the other jobs' results too.
                OcclusionKit::CombineOcclusionBuffers(*first.buffer, *other.buffer);
            }
        }
        // The pointers are equal when the first buffer was created over this output list, and the
        // indices are then already in place.
        if (output.indices != first.objects)
            for (uint32_t i = 0; i < first.objectCount && int(i) < output.reservedSize; ++i)
                output.indices[i] = first.objects[i];
        output.size = static_cast<int>(first.objectCount);
    }

    int QueryVisibility(UmbraQueryBuffer* buffer, const UmbraSceneBuffer* portalStates,
                        const CullingParameters& parameters, int queryOption, int job, int jobCount) override
    {
        if (buffer == nullptr || buffer->visibility.buffer == nullptr)
            return 1;
        // The query lives in a block of its own from the job-temporary allocator for this call.
        void* block = Allocate(OcclusionKit::kQueryBytes, kMemTempJobAlloc);
        auto* query = new (block) OcclusionKit::Query();
        // Without a state buffer the kit gets a null gate array, in line with CreateSceneBuffer
        // returning null for a scene without gates or portals.
        OcclusionKit::InitQuery(*query, buffer->visibility.buffer->tome,
                                portalStates != nullptr ? portalStates->words : nullptr,
                                static_cast<uint32_t>(queryOption));
        // Planes beyond the kit's fixed limit are left out, which keeps the copy inside the
        // query's array.
        const int planeCount = parameters.planeCount < 6 + OcclusionKit::kMaxExtraPlanes
                                   ? parameters.planeCount
                                   : 6 + OcclusionKit::kMaxExtraPlanes;
        for (int i = 0; i < planeCount; ++i)
        {
            const Plane& plane = parameters.planes[i];
            query->planes[i] =
                OcclusionKit::Plane{{plane.normal.x, plane.normal.y, plane.normal.z}, plane.distance};
        }
        query->planeCount = planeCount;
        OcclusionKit::Camera camera;
        camera.position[0] = parameters.position.x;
        camera.position[1] = parameters.position.y;
        camera.position[2] = parameters.position.z;
        // Points into the query block, so the planes must be copied before the kit runs and the
        // block must outlive the call.
        camera.planes = query->planes;
        camera.planeCount = planeCount;
        const int result = OcclusionKit::QueryPortalVisibility(
            *query, camera, buffer->visibility, static_cast<uint32_t>(queryOption) | 2u, job, jobCount);
        // The query was built with placement new, so it is destroyed by hand before its memory is
        // returned.
        query->~Query();
        free_alloc_internal(block, kMemTempJobAlloc);
        // A 1 tells the caller that the result arrays were too small; other kit results come back
        // as 0.
        return result == OcclusionKit::kResultVisibilityTooSmall ? 1 : 0;
    }

    int TestDynamicObjects(const UmbraVisibility* visibility, const AABB* bounds, int* indices,
                           int count) override
    {
        if (visibility == nullptr)
            return count;
        const auto& buffer = *reinterpret_cast<const OcclusionKit::OcclusionBuffer*>(visibility);
        int kept = 0;
        // Compacts the index list in place. kept never passes i, so no unread entry is
        // overwritten, and the order is preserved: 4, 7, 9 with 7 hidden starts with 4, 9 and
        // returns 2.
        for (int i = 0; i < count; ++i)
            if (OcclusionKit::IsBoxVisible(buffer, ToKitBox(bounds[indices[i]])))
                indices[kept++] = indices[i];
        return kept;
    }

    int CullLights(const UmbraVisibility* cameraVisibility, const Vector4f* spheres, const uint8_t* flags,
                   int* indices, int count) override
    {
        if (cameraVisibility == nullptr)
            return count;
        const auto& buffer = *reinterpret_cast<const OcclusionKit::OcclusionBuffer*>(cameraVisibility);
        // Visible lights without a flag wait here while the flagged ones are packed to the front
        // of the same array. With 3, 1, 4 all visible and just 4 flagged, the result is 4, 3, 1.
        std::vector<int> setAside;
        int front = 0;
        for (int i = 0; i < count; ++i)
        {
            const int light = indices[i];
            if (!OcclusionKit::IsBoxVisible(buffer, SphereBox(spheres[light])))
                continue;
            if (flags[light] != 0)
                indices[front++] = light;
            else
                setAside.push_back(light);
        }
        // The light query over the flagged lights: the kit's lights are tested like boxes.
        int kept = 0;
        for (int i = 0; i < front; ++i)
            if (OcclusionKit::IsBoxVisible(buffer, SphereBox(spheres[indices[i]])))
                indices[kept++] = indices[i];
        // Appended after the flagged lights in their original order. They always fit, since each
        // one came from an entry of this array.
        for (int light : setAside)
            indices[kept++] = light;
        return kept;
    }
    void CullSpheres(const Vector4f* spheres, const UmbraVisibility* visibility, int first, int end,
                     uint8_t* flagBytes, uint8_t bit, bool clear) override
    {
        // Works on the half-open range from first to end and changes just the given bit. When
        // clear is false, a hidden sphere keeps its old bit, so results of several calls can build
        // up. With bit 4 and clear set, a hidden sphere's 7 becomes 3.
        for (int i = first; i < end; ++i)
        {
            const bool visible = visibility == nullptr ||
                                 OcclusionKit::IsBoxVisible(
                                     *reinterpret_cast<const OcclusionKit::OcclusionBuffer*>(visibility),
                                     SphereBox(spheres[i]));
            if (visible)
                flagBytes[i] |= bit;
            else if (clear)
                flagBytes[i] &= uint8_t(~bit);
        }
    }
    UmbraShadowCasterWorkspace* CreateShadowCasterWorkspace() override
    {
        // The block has the size the kit asks for, and its label must match the one in
        // DestroyShadowCasterWorkspace.
        void* block = malloc_internal(OcclusionKit::kShadowCasterWorkspaceBytes, 16, kMemTempAlloc,
                                      kAllocateOptionNone, __FILE__, __LINE__);
        auto* workspace = new (block) UmbraShadowCasterWorkspace();
        workspace->kit = OcclusionKit::ShadowCasterWorkspace{nullptr, 0};
        return workspace;
    }
    void DestroyShadowCasterWorkspace(UmbraShadowCasterWorkspace* workspace) override
    {
        if (workspace == nullptr)
            return;
        workspace->~UmbraShadowCasterWorkspace();
        free_alloc_internal(workspace, kMemTempAlloc);
    }
    // The kit's shadow-caster query hides nothing: the workspace only records the tome.
    int QueryShadowCasterVisibility(UmbraShadowCasterWorkspace* workspace, int,
                                    const UmbraOcclusionData* data, const UmbraSceneBuffer*, const Vector3f&,
                                    const Vector3f*, int) override
    {
        if (workspace == nullptr)
            return 1;
        workspace->kit.tome = ToKitTome(data);
        ++workspace->kit.casterQueries;
        return 0;
    }
    int CullShadowCasters(const UmbraShadowCasterWorkspace*, const AABB*, int*, int count, int) override
    {
        // Returning the full count with the indices untouched means that every caster is kept.
        return count;
    }
};

// The renderer scene's view of the current scene's occlusion data.
std::vector<BaseRenderer*> s_SourceRenderers;
// Both arrays back the pointers handed out by the callback below, so these stay valid until its
// next call refills them.
std::vector<int> s_SourceHandles;

bool SceneSettingsOcclusionSource(RendererSceneOcclusionSource& out)
{
    SceneSettings* settings = GetSceneSettings();
    if (settings == nullptr || settings->GetTome() == nullptr)
        return false;
    const auto& entries = settings->GetPVSObjectsArray();
    s_SourceRenderers.assign(entries.size(), nullptr);
    // Both arrays stay parallel to the scene's object list. An entry whose renderer is not loaded
    // keeps its place with a null pointer and handle -1, because the tome refers to objects by
    // position.
    s_SourceHandles.assign(entries.size(), -1);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        Renderer* renderer =
            dynamic_zelva_object_cast<Renderer>(Object::IDToPointer(entries[i].GetInstanceID()));
        if (renderer == nullptr)
            continue;
        s_SourceRenderers[i] = renderer;
        s_SourceHandles[i] = renderer->GetSceneHandle();
    }
    out.data = settings->GetTome();
    out.renderers = s_SourceRenderers.data();
    out.sceneHandles = s_SourceHandles.data();
    out.count = static_cast<int>(entries.size());
    return true;
}

IUmbra* s_Module = nullptr;
} // namespace

// May be called again: the existing module is reused and merely registered anew.
void InstallOcclusionCulling()
{
    if (s_Module == nullptr)
        s_Module = CreateOcclusionCulling();
    SetIUmbra(s_Module);
    SetRendererSceneOcclusionSource(&SceneSettingsOcclusionSource);
}

void RemoveOcclusionCulling()
{
    // The callback and the interface are withdrawn before the module is destroyed, so neither
    // leads to a deleted object. Another module installed in the meantime stays registered.
    SetRendererSceneOcclusionSource(nullptr);
    if (GetIUmbra() == s_Module)
        SetIUmbra(nullptr);
    DestroyOcclusionCulling(s_Module);
    s_Module = nullptr;
}

bool IsPortalOpen(const UmbraSceneBuffer* portalStates, int gate)
{
    // A null buffer or a gate outside the range answers false. The range test matters because the
    // spare bits of the last word are set and would read as open gates.
    return portalStates != nullptr && gate >= 0 && uint32_t(gate) < portalStates->gateCount &&
           (portalStates->words[gate / 32] & (1u << (gate % 32))) != 0;
}

const OcclusionKit::Tome* ToKitTome(const UmbraOcclusionData* data)
{
    // A plain reinterpretation that keeps null as null, which the callers rely on when they test
    // the tome.
    return reinterpret_cast<const OcclusionKit::Tome*>(data);
}

const OcclusionKit::Visibility* ToKitVisibility(const UmbraQueryBuffer* buffer)
{
    return buffer != nullptr ? &buffer->visibility : nullptr;
}

IUmbra* CreateOcclusionCulling()
{
    // Allocated under kMemCulling, the label DestroyOcclusionCulling frees with; an ordinary
    // delete would not match this allocation.
    return new (Allocate(sizeof(OcclusionCulling), kMemCulling)) OcclusionCulling();
}

void DestroyOcclusionCulling(IUmbra* umbra)
{
    if (umbra == nullptr)
        return;
    umbra->~IUmbra();
    free_alloc_internal(umbra, kMemCulling);
}
