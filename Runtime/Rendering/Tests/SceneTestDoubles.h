/*
 * Lets scene and culling code run on objects whose answers the test fixes in advance. Both
 * renderer types copy a given box into their transform info when they are asked to update it, so
 * the bounds reach the culling code on the usual path. The occlusion double installs itself as the
 * module for its lifetime, so it has to be created before the code that uses it and outlive the
 * buffers made through it. Its methods that filter indices shrink the caller's array in place and
 * return the new count. SetBoxFrustum supplies the matching planes for tests that cull by frustum.
 */
#pragma once
// Tests of the renderer scene and of culling: a renderer with a fixed layer and box that
// counts its visibility notifications, and an occlusion module double whose static objects,
// merge result, query failure and hidden half-space (lights, spheres, shadow casters) the
// test chooses.

#include "Runtime/Foundation/Interfaces/IUmbra.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include <atomic>
#include <vector>

namespace scenetest
{
// Derives directly from BaseRenderer and needs no game object, so tests can put it on the stack or
// create it with plain new. It reports itself as a mesh renderer, which decides which per-type
// callbacks receive it.
class BoxRenderer : public BaseRenderer
{
public:
    BoxRenderer(int layerIndex, const AABB& box)
        : BaseRenderer(kRendererMesh), layer(layerIndex), worldBox(box)
    {
    }

    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return layer; }
    // With no materials there is nothing to draw, which fits the empty Render; GetMaterial gives a
    // null reference for any index.
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    void UpdateTransformInfo() override
    {
        // The box reaches the transform info here and not in the constructor. A test that finds
        // the right worldAABB has thereby shown that the update was called.
        ++transformUpdates;
        m_TransformInfo.worldAABB = worldBox;
    }
    void RendererBecameVisible() override
    {
        // The base class is called first, so its own handling of visibility stays in effect and
        // the counter merely comes on top.
        BaseRenderer::RendererBecameVisible();
        ++becameVisible;
    }
    void RendererBecameInvisible() override
    {
        BaseRenderer::RendererBecameInvisible();
        ++becameInvisible;
    }

    int layer;
    AABB worldBox;
    int transformUpdates = 0;
    int becameVisible = 0;
    int becameInvisible = 0;
};

// A renderer component (class registered for these tests) with a fixed box: the scene tells
// it its handle.
constexpr ClassIDType kSceneTestRendererClassID = 3811;

class ComponentBoxRenderer : public Renderer
{
public:
    ComponentBoxRenderer() : Renderer(kRendererMesh, kMemBaseObject, kCreateObjectDefault) {}
    // Has to be the same ID that NewComponentBoxRenderer registers, because the object system
    // looks up the type of the object by it.
    ClassIDType GetClassIDVirtualInternal() const override { return kSceneTestRendererClassID; }
    void Render(int, const ChannelAssigns&) override {}
    // The world matrix stays the identity, so the box is its local box too (the precise
    // light and culling tests read the local one).
    void UpdateTransformInfo() override { m_TransformInfo.worldAABB = m_TransformInfo.localAABB = worldBox; }
    // Not a constructor argument: NewComponentBoxRenderer fills it in after construction, and it
    // takes effect at the next UpdateTransformInfo.
    AABB worldBox;
};

// Builds the component by hand in the order that the object system needs: class registered, memory
// allocated, object constructed, instance ID assigned, class ID cached. The caller is responsible
// for the returned object.
inline ComponentBoxRenderer* NewComponentBoxRenderer(const AABB& box)
{
    gotest::EnsureGameObjectClasses();
    // A class ID may be registered just once per process, while many tests call this function. The
    // first call registers the class and initialises it, later calls find it and skip the block.
    if (Object::ClassIDToRTTI(kSceneTestRendererClassID) == nullptr)
    {
        Object::RegisterClass(kSceneTestRendererClassID, Renderer::GetClassIDStatic(), "SceneTestRenderer",
                              64, nullptr, false, false);
        Object::InitializeAllClasses();
    }
    void* memory = malloc_internal(sizeof(ComponentBoxRenderer), 16, kMemBaseObject, kAllocateOptionNone,
                                   __FILE__, __LINE__);
    auto* renderer = new (memory) ComponentBoxRenderer();
    Object::AllocateAndAssignInstanceID(renderer);
    Object::CalculateCachedClassID(renderer);
    renderer->worldBox = box;
    return renderer;
}

// Opaque records of the double: any distinct addresses do.
inline UmbraOcclusionData* FakeOcclusionData()
{
    // A static in an inline function is one object for the whole program, so each call returns the
    // same address. The double never reads through it.
    static int data;
    return reinterpret_cast<UmbraOcclusionData*>(&data);
}

class OcclusionDouble : public IUmbra
{
public:
    // There is one module pointer for the program. Two doubles must not overlap, since the end of
    // either one sets the pointer to null.
    OcclusionDouble() { SetIUmbra(this); }
    ~OcclusionDouble() override { SetIUmbra(nullptr); }

    // Does nothing, because the data handed out by FakeOcclusionData is a static variable and must
    // not be freed.
    void DestroyOcclusionData(UmbraOcclusionData*) override {}
    int GetStaticObjectCount(const UmbraOcclusionData*) override
    {
        return static_cast<int>(staticToArray.size());
    }
    int GetStaticObjectIndex(const UmbraOcclusionData*, int i) override { return staticToArray[i]; }
    // There is no visibility record to offer. The culling methods below ignore that parameter and
    // answer from the members the test has set.
    const UmbraVisibility* GetVisibility(const UmbraQueryBuffer*) override { return nullptr; }
    UmbraQueryBuffer* CreateQueryBuffer(const UmbraOcclusionData*, IndexList*, MemLabelId) override
    {
        ++buffersCreated;
        // A small heap integer gives each buffer an address of its own. The release casts back to
        // the same type before deleting it.
        return reinterpret_cast<UmbraQueryBuffer*>(new int(0));
    }
    void ReleaseQueryBuffer(UmbraQueryBuffer* buffer) override
    {
        ++buffersReleased;
        delete reinterpret_cast<int*>(buffer);
    }
    UmbraSceneBuffer* CreateSceneBuffer(const UmbraOcclusionData*) override
    {
        ++sceneBuffersCreated;
        return reinterpret_cast<UmbraSceneBuffer*>(new int(0));
    }
    void ReleaseSceneBuffer(UmbraSceneBuffer* buffer) override { delete reinterpret_cast<int*>(buffer); }
    void MergeQueryBuffers(UmbraQueryBuffer* const*, int, IndexList& output) override
    {
        // Ignores the queried buffers and writes the test's list over whatever was there. The
        // caller must have provided room for at least as many indices.
        output.size = 0;
        for (int index : mergedStatic)
            output.indices[output.size++] = index;
    }
    int QueryVisibility(UmbraQueryBuffer*, const UmbraSceneBuffer*, const CullingParameters&, int, int,
                        int) override
    {
        // Anything but 0 means that the query failed.
        return failQueries ? 1 : 0;
    }
    // Occludes the indices listed in occludedDynamic.
    int TestDynamicObjects(const UmbraVisibility*, const AABB*, int* indices, int count) override
    {
        // With occludedDynamic = {0}, the indices {0, 1} become {1} and the result is 1. Entries
        // behind the returned count keep old values and must not be read.
        int kept = 0;
        for (int i = 0; i < count; ++i)
        {
            bool occluded = false;
            for (int o : occludedDynamic)
                occluded |= (o == indices[i]);
            if (!occluded)
                indices[kept++] = indices[i];
        }
        return kept;
    }

    // Lights, spheres and shadow casters: hidden when their centre lies beyond hideBeyondX.
    int CullLights(const UmbraVisibility*, const Vector4f* spheres, const uint8_t* flags, int* indices,
                   int count) override
    {
        ++lightRanges;
        int kept = 0;
        for (int i = 0; i < count; ++i)
            if (spheres[indices[i]].x <= hideBeyondX && flags[indices[i]] != 0)
                indices[kept++] = indices[i];
        return kept;
    }
    // Works on the spheres from first up to but not including end, and changes just the given bit.
    // With bit 4 and flags 7, a hidden sphere ends up with 3 if clear is set and keeps 7 if not.
    void CullSpheres(const Vector4f* spheres, const UmbraVisibility*, int first, int end, uint8_t* flagBytes,
                     uint8_t bit, bool clear) override
    {
        for (int i = first; i < end; ++i)
        {
            if (spheres[i].x <= hideBeyondX)
                flagBytes[i] |= bit;
            else if (clear)
                flagBytes[i] &= uint8_t(~bit);
        }
    }
    UmbraShadowCasterWorkspace* CreateShadowCasterWorkspace() override
    {
        ++workspacesCreated;
        // The integer behind the workspace counts its queries, starting at 0. CullShadowCasters
        // reads it to check the order of the calls.
        return reinterpret_cast<UmbraShadowCasterWorkspace*>(new int(0));
    }
    void DestroyShadowCasterWorkspace(UmbraShadowCasterWorkspace* workspace) override
    {
        ++workspacesDestroyed;
        delete reinterpret_cast<int*>(workspace);
    }
    int QueryShadowCasterVisibility(UmbraShadowCasterWorkspace* workspace, int, const UmbraOcclusionData*,
                                    const UmbraSceneBuffer*, const Vector3f& direction, const Vector3f* pairs,
                                    int pairCount) override
    {
        ++*reinterpret_cast<int*>(workspace);
        casterQueryDirection = direction;
        // A pair is two vectors, so 2 * pairCount of them are copied. The copy lets a test look at
        // them after the caller's array is gone.
        casterQueryPairs.assign(pairs, pairs + 2 * pairCount);
        return 0;
    }
    int CullShadowCasters(const UmbraShadowCasterWorkspace* workspace, const AABB* bounds, int* indices,
                          int count, int) override
    {
        // The workspace's query must have run before any range is culled.
        if (*reinterpret_cast<const int*>(workspace) == 0)
            return 0;
        int kept = 0;
        for (int i = 0; i < count; ++i)
            if (bounds[indices[i]].GetCenter().x <= hideBeyondX)
                indices[kept++] = indices[i];
        return kept;
    }

    // The position is the number of the static object in the occlusion data, the value is its
    // index in the renderer list.
    std::vector<int> staticToArray;
    std::vector<int> mergedStatic;
    std::vector<int> occludedDynamic;
    // So large by default that no ordinary position lies beyond it; nothing is hidden until a test
    // lowers it.
    float hideBeyondX = 1e30f;
    std::atomic<int> lightRanges{0}; // ranges are culled on the workers
    int workspacesCreated = 0;
    int workspacesDestroyed = 0;
    Vector3f casterQueryDirection;
    std::vector<Vector3f> casterQueryPairs;
    bool failQueries = false;
    int buffersCreated = 0;
    int buffersReleased = 0;
    int sceneBuffersCreated = 0;
};

// Six planes of the box [-10, 10]^3 facing inwards.
inline void SetBoxFrustum(CullingParameters& parameters)
{
    // The normals point inwards, so a point is inside while normal * point + distance is not
    // negative. For x = 9.8 the second plane gives -9.8 + 10 = 0.2, for x = 20 it gives -10.
    const Plane planes[6] = {Plane(1, 0, 0, 10),  Plane(-1, 0, 0, 10), Plane(0, 1, 0, 10),
                             Plane(0, -1, 0, 10), Plane(0, 0, 1, 10),  Plane(0, 0, -1, 10)};
    parameters.SetPlanes(planes, 6);
}
} // namespace scenetest
