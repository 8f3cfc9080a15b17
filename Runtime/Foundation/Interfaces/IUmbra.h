#pragma once
// The occlusion module's interface as culling and the renderer scene use it (while the
// module is absent culling is frustum-only). The data, buffers and visibility are the
// module's own opaque records.
//
// The slot (GetIUmbra, SetIUmbra): null until the occlusion module installs its implementation
// (as a rule from its setup callback) and null again after its clean-up. Callers check for null
// and fall back; no accessor logs. Setters run on the main thread; getters take no lock.

#include "Runtime/Foundation/Memory/MemLabels.h"

#include <cstddef>
#include <cstdint>

class AABB;
class Vector3f;
class Vector4f;
struct CullingParameters;
struct IndexList;
struct UmbraOcclusionData;
struct UmbraQueryBuffer;
struct UmbraSceneBuffer;
struct UmbraShadowCasterWorkspace;
struct UmbraVisibility;

class IUmbra
{
public:
    virtual ~IUmbra() = default;

    virtual void DestroyOcclusionData(UmbraOcclusionData* data) = 0;
    virtual int GetStaticObjectCount(const UmbraOcclusionData* data) = 0;
    // Index of static object i in the scene settings' renderer array.
    virtual int GetStaticObjectIndex(const UmbraOcclusionData* data, int i) = 0;
    virtual const UmbraVisibility* GetVisibility(const UmbraQueryBuffer* buffer) = 0;
    // A query buffer whose merged result goes to `output`.
    virtual UmbraQueryBuffer* CreateQueryBuffer(const UmbraOcclusionData* data, IndexList* output,
                                                MemLabelId label) = 0;
    virtual void ReleaseQueryBuffer(UmbraQueryBuffer* buffer) = 0;
    virtual UmbraSceneBuffer* CreateSceneBuffer(const UmbraOcclusionData* data) = 0;
    virtual void ReleaseSceneBuffer(UmbraSceneBuffer* buffer) = 0;
    // Merges the visible static objects of all buffers into `output` (indices and size).
    virtual void MergeQueryBuffers(UmbraQueryBuffer* const* buffers, int count, IndexList& output) = 0;
    // Visibility query j of n into the buffer; non-zero on failure.
    virtual int QueryVisibility(UmbraQueryBuffer* buffer, const UmbraSceneBuffer* sceneBuffer,
                                const CullingParameters& parameters, int queryOption, int job,
                                int jobCount) = 0;
    // Keeps the indices[0, count) whose boxes are not occluded; returns the kept count.
    virtual int TestDynamicObjects(const UmbraVisibility* visibility, const AABB* bounds, int* indices,
                                   int count) = 0;

    // The scene settings' side: the baked bytes as occlusion data (null when refused), the
    // size of the data's block (its bytes start at the handle), and one portal's open state in
    // a scene buffer. The defaults stand for a module without data.
    virtual UmbraOcclusionData* LoadTome(const void* bytes, size_t size)
    {
        (void)bytes, (void)size;
        return nullptr;
    }
    virtual size_t GetTomeSize(const UmbraOcclusionData* data)
    {
        (void)data;
        return 0;
    }
    virtual void SetPortalState(const UmbraOcclusionData* data, UmbraSceneBuffer* portalStates,
                                int portalIndex, bool open)
    {
        (void)data, (void)portalStates, (void)portalIndex, (void)open;
    }

    // Light and shadow-caster culling against a camera's visibility; spheres are (centre,
    // radius). The defaults keep everything.
    // Keeps the visible spheres of indices[0, count): those with a non-zero flag first (in
    // order, through the light query), then the others; returns the kept count.
    virtual int CullLights(const UmbraVisibility* cameraVisibility, const Vector4f* spheres,
                           const uint8_t* flags, int* indices, int count)
    {
        (void)cameraVisibility, (void)spheres, (void)flags, (void)indices;
        return count;
    }
    // For spheres [first, end): visible sets `bit` in flagBytes[i]; hidden clears it when `clear`.
    virtual void CullSpheres(const Vector4f* spheres, const UmbraVisibility* visibility, int first, int end,
                             uint8_t* flagBytes, uint8_t bit, bool clear)
    {
        (void)spheres, (void)visibility, (void)clear;
        for (int i = first; i < end; ++i)
            flagBytes[i] |= bit;
    }
    // One light's shadow-caster workspace (a block of the temporary allocator).
    virtual UmbraShadowCasterWorkspace* CreateShadowCasterWorkspace() { return nullptr; }
    virtual void DestroyShadowCasterWorkspace(UmbraShadowCasterWorkspace* workspace) { (void)workspace; }
    // The shadow-caster query of a directional light over point pairs; the runtime's result.
    virtual int QueryShadowCasterVisibility(UmbraShadowCasterWorkspace* workspace, int queryFlags,
                                            const UmbraOcclusionData* data,
                                            const UmbraSceneBuffer* portalStates,
                                            const Vector3f& lightDirection, const Vector3f* pointPairs,
                                            int pairCount)
    {
        (void)workspace, (void)queryFlags, (void)data, (void)portalStates, (void)lightDirection;
        (void)pointPairs, (void)pairCount;
        return 0;
    }
    // Keeps, in order, the casters of indices[0, count) the workspace finds visible.
    virtual int CullShadowCasters(const UmbraShadowCasterWorkspace* workspace, const AABB* casterBounds,
                                  int* indices, int count, int lightQueryValue)
    {
        (void)workspace, (void)casterBounds, (void)indices, (void)lightQueryValue;
        return count;
    }
};

IUmbra* GetIUmbra();
void SetIUmbra(IUmbra* value);
