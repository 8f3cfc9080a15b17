#pragma once
// The vertex-lit render loop: the forward loop reduced to per-vertex lighting. Each object
// gets the first eight lights of its light list as vertex lights and is drawn with the
// "ALWAYS", "VERTEX", "VERTEXLM" or "VERTEXLMRGBM" passes of its vertex-lit sub-shader; no
// per-pixel lights, shadows, spherical harmonics or reflection probes.

#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstdint>
#include <vector>

struct VisibleLightList;
struct VertexLightList;
namespace ShaderLab
{
class Pass;
}

enum VertexLitPassEntryFlags : uint32_t
{
    kVertexLitPassIndexMask = 0xFFu,        // pass index within the sub-shader
    kVertexLitPassFirstOfObject = 1u << 16, // the object's first accepted pass
    kVertexLitPassMultiPass = 1u << 17,     // the object has two or more accepted passes
};

struct VertexLitPassEntry : RenderPassSortEntry
{
    ShaderLab::Pass* pass = nullptr;
    uint32_t flags = 0;
};

struct VertexLitPassState
{
    VertexLitPassState();

    RenderLoop* loop = nullptr;
    RenderObjectDataContainer* objects = nullptr;
    bool opaque = true;
    // Per object: the offset of its vertex light list in lightLists (-1 without passes).
    dynamic_array<int32_t> lightListOffsets;
    std::vector<uint8_t> lightLists;
    dynamic_array<VertexLitPassEntry> entries;

    const VertexLightList& GetLightList(int objectIndex) const;
};

// Per object: lightmap state, sub-shader (written back), vertex lights and pass entries.
void PrepareVertexLitPass(VertexLitPassState& state, RenderLoop& loop, RenderObjectDataContainer& objects,
                          bool opaque, const VisibleLightList& lights);
// Sorts the entries on the calling thread in the vertex-lit opaque or transparent order.
void SortVertexLitPassEntries(VertexLitPassEntry* entries, size_t count, bool opaque, bool useBucket);

// The whole loop; clearFirst clears the camera's target (without the sky) before drawing.
void RenderVertexLit(RenderLoop& loop, RenderObjectDataContainer& objects, bool opaque,
                     const VisibleLightList& lights, bool clearFirst);
// The dispatch's form: the lights are those of the loop's cull results.
void RenderVertexLitPass(RenderLoop& loop, RenderObjectDataContainer& objects, bool opaque, bool clearFirst);

// Installs RenderVertexLitPass as the dispatch's vertex-lit loop (player start-up) and removes it.
void InstallVertexLitRenderLoop();
void RemoveVertexLitRenderLoop();
