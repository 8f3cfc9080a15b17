#pragma once
// The occlusion module's interface as culling and the renderer scene use it (GetIUmbra of
// ModuleInterfaces.h; null while the module is absent, and culling is frustum-only). The
// data, buffers and visibility are the module's own opaque records.

#include "Runtime/Foundation/Memory/MemLabels.h"

#include <cstddef>

class AABB;
struct CullingParameters;
struct IndexList;
struct UmbraOcclusionData;
struct UmbraQueryBuffer;
struct UmbraSceneBuffer;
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
};
