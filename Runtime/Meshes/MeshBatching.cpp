/*
 * Draws a queue of mesh instances with as few draw calls as it can. RenderMultipleMeshes walks the
 * queue from the front, resolves an instance to a node, and extends a run while the following
 * nodes are compatible. Parts of one combined static mesh go to DrawStaticBatch as several ranges
 * of one draw, and small meshes of one vertex layout go to DynamicBatchRun, which hands their
 * vertices and indices to the device's dynamic batch. A run that either of them refuses by
 * returning false is drawn instance by instance through the renderers. A memo of the last node,
 * shared by the fetch and qualification steps, saves repeated lookups for neighbours with the same
 * mesh.
 */
#include "Runtime/Meshes/MeshBatching.h"

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/ImmediateModeGeometry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/IntermediateRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshBuffers.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <algorithm>
#include <bit>

namespace
{
// What the batcher sees of one queued instance.
struct MeshBatchNode
{
    Mesh* mesh = nullptr;
    Mesh* additionalStreams = nullptr;
    // The combined static mesh the renderer is a part of (its own mesh then).
    Mesh* combined = nullptr;
    // Filled by the buffer lookup in FetchNodeOfMesh, so it means something only after a fetch
    // that returned true.
    MeshBuffers buffers;
    size_t subMesh = 0;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    int indexCount = 0;
    int vertexCount = 0;
    // The used channels the mesh (and its additional streams) give.
    uint32_t channels = 0;
};

// Sets the mesh pointers and nothing else, and does not clear old values, so pass a freshly
// constructed node. A null renderer or a renderer of another kind leaves the mesh null, which
// FetchNodeOfMesh then reports as nothing to draw.
void GetNodeMeshes(const BatchInstance& instance, MeshBatchNode& node)
{
    BaseRenderer* renderer = instance.renderer;
    if (renderer == nullptr)
        return;
    if (renderer->GetRendererType() == kRendererMesh)
    {
        MeshRenderer* meshRenderer = static_cast<MeshRenderer*>(renderer);
        node.mesh = meshRenderer->GetCachedMesh();
        node.additionalStreams = meshRenderer->GetAdditionalVertexStreams();
        if (node.mesh != nullptr && meshRenderer->GetStaticBatchIndex() != 0)
            node.combined = node.mesh;
    }
    else if (renderer->IsIntermediateRenderer())
    {
        node.mesh = static_cast<IntermediateRenderer*>(renderer)->GetMesh();
    }
}

// The sub-mesh index as the single draw reads it: anything past the last one (negative
// indices included) is the last one.
size_t ClampedSubMesh(const Mesh& mesh, int subsetIndex)
{
    // The mesh must have at least one sub-mesh: with a count of 0 the subtraction wraps to a huge
    // index. The callers test the count first.
    const size_t last = mesh.GetSubMeshCount() - 1;
    // The unsigned cast folds both range checks into one. With 3 sub-meshes, last is 2: index 1
    // stays 1, index 5 becomes 2, and -1 turns into 4294967295 and so also becomes 2.
    return size_t(uint32_t(subsetIndex)) <= last ? size_t(uint32_t(subsetIndex)) : last;
}

// False for an instance without a mesh, sub-meshes or device buffers (it draws nothing).
bool FetchNodeOfMesh(const BatchInstance& instance, uint32_t sourceMap, uint32_t usedChannels,
                     MeshBatchNode& node)
{
    if (node.mesh == nullptr || node.mesh->GetSubMeshCount() == 0)
        return false;
    // The index buffer is tested as well because the lookup can succeed without giving one, and
    // the batches here are indexed draws.
    if (!MeshGpuBuffers::GetMeshBuffers(*node.mesh, node.buffers, sourceMap, node.additionalStreams, false) ||
        node.buffers.indexBuffer == nullptr)
        return false;
    node.subMesh = ClampedSubMesh(*node.mesh, instance.subsetIndex);
    const SubMesh& sub = node.mesh->GetSubMeshFast(node.subMesh);
    node.topology = sub.topology;
    node.indexCount = int(sub.indexCount);
    node.vertexCount = int(sub.vertexCount);
    // Additional streams can supply channels the mesh itself lacks, so both masks are merged
    // before they are cut down to the used channels. Runs later compare this mask to decide
    // whether two nodes share a layout.
    uint32_t available = node.mesh->GetAvailableChannels();
    if (node.additionalStreams != nullptr)
        available |= node.additionalStreams->GetAvailableChannels();
    node.channels = available & usedChannels;
    return true;
}

// The last instance's meshes and what was found for them. A queue of one flush holds many
// instances of one mesh (a crowd of the same object), and nothing changes a mesh while the
// queue is drawn: the next instance of the same meshes and sub-mesh reuses the record instead
// of asking for the mesh's buffers and checking its vertex layout again.
struct MeshBatchNodeMemo
{
    bool valid = false;
    int subsetIndex = 0;
    // The result of the remembered fetch. Failures are kept too, so a row of instances of an
    // undrawable mesh fails without a new lookup.
    bool fetched = false;
    // Whether the mesh part can go into a dynamic batch: -1 not asked yet.
    int qualifies = -1;
    MeshBatchNode node;
};

// On a hit the whole node is replaced by the remembered one. The key covers the meshes and the raw
// sub-mesh index but not sourceMap or usedChannels, so one memo must not be used with different
// masks.
bool FetchNode(const BatchInstance& instance, uint32_t sourceMap, uint32_t usedChannels, MeshBatchNode& node,
               MeshBatchNodeMemo& memo)
{
    GetNodeMeshes(instance, node);
    if (memo.valid && memo.subsetIndex == instance.subsetIndex && memo.node.mesh == node.mesh &&
        memo.node.additionalStreams == node.additionalStreams && memo.node.combined == node.combined)
    {
        node = memo.node;
        return memo.fetched;
    }
    memo.fetched = FetchNodeOfMesh(instance, sourceMap, usedChannels, node);
    memo.valid = true;
    memo.subsetIndex = instance.subsetIndex;
    // The answer belongs to the previous mesh part, so it has to be forgotten together with it.
    memo.qualifies = -1;
    memo.node = node;
    return memo.fetched;
}

// The indices a part adds to a batch: strips add two stitching indices and a parity index.
int PartIndexCount(const MeshBatchNode& node)
{
    return MaxBatchIndicesForPart(node.indexCount, node.topology == kPrimitiveTriangleStrip);
}

// Checks that CPU-side 16-bit indices exist and that the sub-mesh's range ends inside the index
// data. At two bytes per index, 300 indices from byte 600 need a buffer of at least 1200 bytes.
// The sum is done in 64 bits so that large values cannot wrap and pass.
bool SubMeshIndicesInBuffer(const Mesh& mesh, size_t subMesh)
{
    const SubMesh& sub = mesh.GetSubMeshFast(subMesh);
    return mesh.GetSubMeshBuffer16(subMesh) != nullptr &&
           uint64_t(sub.firstByte) + uint64_t(sub.indexCount) * 2u <= mesh.GetIndexBuffer().size();
}

// The mesh part can go into a dynamic batch on its own terms.
bool MeshPartQualifiesForDynamicBatch(const MeshBatchNode& node)
{
    // These cheap tests come before the vertex layout is examined. A part without positions is
    // refused because the batch has nothing to transform, and additional streams are refused
    // because the vertex source is read from the mesh alone.
    if (node.additionalStreams != nullptr || node.topology == kPrimitiveLineStrip ||
        node.indexCount >= kDynamicBatchMaxIndices || node.vertexCount <= 0 ||
        (node.channels & (1u << kShaderChannelVertex)) == 0)
        return false;
    if (!CanUseDynamicBatching(node.indexCount, node.vertexCount, std::popcount(node.channels)))
        return false;
    // The source starts at baseVertex and its vertexCount is what remains from there, so
    // firstVertex is relative to it. With 500 vertices and baseVertex 200, firstVertex plus
    // vertexCount may reach 300 at most.
    const SubMesh& sub = node.mesh->GetSubMeshFast(node.subMesh);
    BatchVertexSource source;
    return SubMeshIndicesInBuffer(*node.mesh, node.subMesh) &&
           GetBatchVertexSource(*node.mesh, node.channels, sub.baseVertex, source) &&
           uint64_t(sub.firstVertex) + uint64_t(sub.vertexCount) <= source.vertexCount;
}

// The instance's node (the last one fetched, which the memo holds) can go into a dynamic batch.
bool NodeQualifiesForDynamicBatch(const BatchInstance& instance, const MeshBatchNode& node,
                                  MeshBatchNodeMemo& memo)
{
    // This flag belongs to the instance and not to the mesh, so it is tested outside the
    // remembered answer: two instances of one mesh may differ here.
    if ((instance.batchFlags & kBatchInstanceNotBatchable) != 0)
        return false;
    if (memo.qualifies < 0)
        memo.qualifies = MeshPartQualifiesForDynamicBatch(node) ? 1 : 0;
    return memo.qualifies != 0;
}

// Non-zero for a mirrored transform. A dynamic batch is closed with a single transform type, so
// mirrored and unmirrored instances must not share a run.
uint32_t Handedness(const BatchInstance& instance)
{
    return instance.transformType & kOddNegativeScaleType;
}

// The matrix is set on the device before the renderer draws, which also replaces whatever matrix a
// refused batch attempt left there. The instance's renderer must not be null.
void DrawNodeAlone(GfxDevice& device, const BatchInstance& instance, const ChannelAssigns& assigns)
{
    device.SetWorldMatrixAndType(instance.worldMatrix, static_cast<TransformType>(instance.transformType));
    instance.renderer->Render(instance.subsetIndex, assigns);
}

// The batch format of each channel: component format and dimension.
bool ChannelHasBatchFormat(int channel, const ChannelInfo& info)
{
    switch (channel)
    {
    case kShaderChannelVertex:
    case kShaderChannelNormal:
        return info.format == kChannelFormatFloat && info.dimension == 3;
    case kShaderChannelColor:
        return info.format == kChannelFormatColor && info.dimension == 4;
    case kShaderChannelTangent:
        return info.format == kChannelFormatFloat && info.dimension == 4;
    default:
        return info.format == kChannelFormatFloat && info.dimension == 2;
    }
}

// Batch default flags of the channels the meshes lack.
int MissingChannelFlags(uint32_t missing)
{
    int flags = 0;
    if (missing & (1u << kShaderChannelNormal))
        flags |= kBatchDefaultNormal;
    if (missing & (1u << kShaderChannelColor))
        flags |= kBatchDefaultColor;
    if (missing & (1u << kShaderChannelTexCoord0))
        flags |= kBatchDefaultTexCoord0;
    if (missing & (1u << kShaderChannelTangent))
        flags |= kBatchDefaultTangent;
    return flags;
}

// Only these channels have a default flag in MissingChannelFlags. Any other missing channel makes
// DynamicBatchRun refuse the run.
constexpr uint32_t kBatchDefaultableChannels = (1u << kShaderChannelNormal) | (1u << kShaderChannelColor) |
                                               (1u << kShaderChannelTexCoord0) |
                                               (1u << kShaderChannelTangent);
} // namespace

// Describes the mesh's vertex data from baseVertex on as one interleaved block, or returns false
// if a requested channel is absent, has another format or has a different stride. The result is
// built in a local, so out is untouched on failure.
bool GetBatchVertexSource(const Mesh& mesh, uint32_t channels, uint32_t baseVertex, BatchVertexSource& out)
{
    const VertexData& data = mesh.GetVertexData();
    const uint8_t* bytes = data.GetDataPtr();
    // Rejecting a baseVertex at or past the end also guarantees at least one remaining vertex, so
    // neither the subtraction nor vertexCount - 1 below can wrap.
    if (bytes == nullptr || baseVertex >= data.GetVertexCount() || (channels & ~data.GetChannelMask()) != 0)
        return false;
    uint32_t stride = 0;
    BatchVertexSource source;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channels & (1u << c)) == 0)
            continue;
        const ChannelInfo& info = data.GetChannel(c);
        if (!ChannelHasBatchFormat(c, info))
            return false;
        const uint32_t channelStride = data.GetChannelStride(c);
        // A stride of 0 means no channel has been seen yet, so the first one sets the value the
        // others must match.
        if (stride != 0 && channelStride != stride)
            return false;
        stride = channelStride;
        source.channelOffsets[c] = int16_t(data.GetChannelOffset(c));
    }
    if (stride == 0)
        return false;
    // Every channel of every vertex lies inside the block.
    const uint64_t vertexCount = data.GetVertexCount() - baseVertex;
    // Worked example: baseVertex 100, 150 vertices and stride 32 give first = 3200 and 50 vertices
    // left. The last vertex starts at 3200 + 49 * 32 = 4768, so a 12-byte channel at offset 12
    // ends at 4792, which must not exceed the data size. Negative offsets mark channels that are
    // not used.
    const uint64_t first = uint64_t(baseVertex) * stride;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if (source.channelOffsets[c] >= 0 && first + (vertexCount - 1) * stride +
                                                     uint64_t(source.channelOffsets[c]) +
                                                     uint64_t(GetBatchChannelSize(c)) >
                                                 data.GetDataSize())
            return false;
    source.data = bytes + first;
    source.stride = stride;
    source.vertexCount = uint32_t(vertexCount);
    out = source;
    return true;
}

// Draws the instances as ranges of one mesh, all from the same buffers and with the first
// instance's matrix. Returns false if there is nothing to draw, before any draw is issued, so the
// caller can still draw the instances alone.
bool DrawStaticBatch(Mesh& mesh, const MeshBuffers& buffers, const BatchInstance* instances, size_t count,
                     const ChannelAssigns& assigns)
{
    if (count == 0 || mesh.GetSubMeshCount() == 0)
        return false;
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrixAndType(instances[0].worldMatrix, TransformType(0));
    const bool tessellating = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);

    // Short runs keep their ranges in about 2000 bytes of stack, and longer ones take a temporary
    // heap array. If a range took 40 bytes, up to 50 would stay on the stack.
    constexpr size_t kStackRanges = 2000 / sizeof(DrawBuffersRange);
    DrawBuffersRange stackRanges[kStackRanges];
    dynamic_array<DrawBuffersRange> heapRanges(kMemTempAlloc);
    DrawBuffersRange* ranges = stackRanges;
    if (count > kStackRanges)
    {
        // The array can stay uninitialized because the draw reads just the first rangeCount
        // entries, and those have been written by then.
        heapRanges.resize_uninitialized(count);
        ranges = heapRanges.data();
    }
    int primitives = 0, vertices = 0, rangeCount = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const DrawBuffersRange range =
            mesh.GetSubMeshDrawBuffersRange(ClampedSubMesh(mesh, instances[i].subsetIndex), tessellating);
        // Empty sub-meshes are dropped, so rangeCount can end up lower than count.
        if (range.indexCount == 0)
            continue;
        ranges[rangeCount++] = range;
        primitives += ImmediateModeGeometry::PrimitiveCount(range.topology, int(range.indexCount));
        vertices += int(range.vertexCount);
    }
    if (rangeCount == 0)
        return false;
    VertexStreamSource streams[kMaxVertexStreams];
    const int streamCount = std::min(buffers.vertexStreamCount, int(kMaxVertexStreams));
    for (int s = 0; s < streamCount; ++s)
    {
        streams[s].buffer = buffers.vertexStreams[s].buffer;
        streams[s].stride = buffers.vertexStreams[s].stride;
    }
    device.DrawBuffers(buffers.indexBuffer, streams, streamCount, ranges, rangeCount, buffers.vertexDecl,
                       assigns);
    device.AddBatchedDrawStats(primitives, vertices, rangeCount);
    return true;
}

// Returns false before it touches the device, so the caller can fall back to single draws without
// anything being drawn twice. The totals must cover all the instances, and meshChannels and
// topology must hold for each of them, as the run building in RenderMultipleMeshes ensures.
bool DynamicBatchRun(size_t count, const BatchInstance* instances, int vertexTotal, int indexTotal,
                     const ChannelAssigns& assigns, uint32_t usedChannels, uint32_t meshChannels,
                     GfxPrimitiveType topology)
{
    if (count < 2 || vertexTotal <= 0 || indexTotal <= 0)
        return false;
    // A channel the pass reads but the meshes lack would be drawn from a default stream on
    // its own; in the batch only the device's batch defaults can stand in for it.
    const uint32_t missing = assigns.GetSourceMap() & ~meshChannels;
    // A default needs both the device's support and a flag here. If the pass reads position,
    // normal and color and the meshes have no color, the run goes on only when the color bit is in
    // both masks.
    const uint32_t defaultable = GetGraphicsCaps().dynamicBatchingChannelMask & kBatchDefaultableChannels;
    if ((missing & ~defaultable) != 0)
        return false;
    const int missingFlags = MissingChannelFlags(missing);
    // The missing channels are part of the batch's vertex layout, since their default values are
    // written per vertex.
    const uint32_t layoutChannels = meshChannels | missing;
    ChannelsVertexFormat format(layoutChannels);
    VertexDeclaration* declaration = format.GetVertexDeclaration(layoutChannels);

    GfxDevice& device = GetGfxDevice();
    const bool usesNormals = (usedChannels & (1u << kShaderChannelNormal)) != 0;
    bool begun = false;
    // The last instance's mesh part and its vertex source, for the next instance of the same
    // mesh and sub-mesh (see MeshBatchNodeMemo).
    const Mesh* lastMesh = nullptr;
    int lastSubset = 0;
    bool lastUsable = false;
    size_t subMesh = 0;
    const SubMesh* sub = nullptr;
    BatchVertexSource source;
    for (size_t i = 0; i < count; ++i)
    {
        MeshBatchNode node;
        GetNodeMeshes(instances[i], node);
        if (node.mesh == nullptr || node.mesh->GetSubMeshCount() == 0)
            continue;
        // lastMesh starts null and node.mesh is not null here, so the first instance that gets
        // this far always fills the cached values.
        if (node.mesh != lastMesh || instances[i].subsetIndex != lastSubset)
        {
            lastMesh = node.mesh;
            lastSubset = instances[i].subsetIndex;
            subMesh = ClampedSubMesh(*node.mesh, instances[i].subsetIndex);
            sub = &node.mesh->GetSubMeshFast(subMesh);
            // A failed lookup leaves the previous mesh's data in source, so lastUsable must be
            // tested before source is used.
            lastUsable = sub->indexCount != 0 && sub->vertexCount != 0 &&
                         SubMeshIndicesInBuffer(*node.mesh, subMesh) &&
                         GetBatchVertexSource(*node.mesh, meshChannels, sub->baseVertex, source);
        }
        if (!lastUsable)
            continue;
        // The batch is opened at the first usable part, so a run without one never opens an empty
        // batch. The totals may include parts that are skipped, which makes them upper bounds.
        if (!begun)
        {
            device.BeginDynamicBatching(assigns, layoutChannels, size_t(vertexTotal), size_t(indexTotal),
                                        topology, declaration);
            begun = true;
        }
        DynamicBatchMeshData part;
        // This points at a local that the next different mesh overwrites, so the device must be
        // finished with it when DynamicBatchMesh returns.
        part.vertices = &source;
        part.firstVertex = int(sub->firstVertex);
        part.vertexCount = int(sub->vertexCount);
        part.indices = node.mesh->GetSubMeshBuffer16(subMesh);
        part.indexCount = int(sub->indexCount);
        part.channelFlags = missingFlags;
        if ((instances[i].transformType & kOddNegativeScaleType) != 0 && usesNormals)
            part.channelFlags |= kBatchInverseTransposeNormals;
        device.DynamicBatchMesh(instances[i].worldMatrix, part);
    }
    // The batch's vertices are in world space; a mirrored run keeps its culling flipped.
    if (begun)
        device.EndDynamicBatching(static_cast<TransformType>(Handedness(instances[0])));
    return true;
}

// Each turn of the loop handles the instances from i up to, but not including, end, then moves i
// to end, so queue order is kept. An instance that cannot be fetched is skipped.
void RenderMultipleMeshes(const RenderMultipleMeshData& run, const ChannelAssigns& assigns)
{
    if (run.instances == nullptr || run.count == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    const BatchInstance* nodes = run.instances;
    const size_t n = run.count;
    // Only the first instance's property block is set here, so the instances of one call are
    // expected to share their custom properties.
    if (nodes[0].renderer != nullptr)
        if (const MaterialPropertyBlock* block = nodes[0].renderer->GetCustomProperties())
            device.SetMaterialProperties(*block);
    const uint32_t sourceMap = assigns.GetSourceMap();
    const uint32_t usedChannels = WidenBatchChannelMask(sourceMap);

    // Lives for this call alone, in which sourceMap and usedChannels stay fixed, as its key
    // requires.
    MeshBatchNodeMemo memo;
    size_t i = 0;
    while (i < n)
    {
        MeshBatchNode first;
        if (!FetchNode(nodes[i], sourceMap, usedChannels, first, memo))
        {
            ++i;
            continue;
        }
        size_t end = i + 1;
        if (first.combined != nullptr)
        {
            // Parts of one combined static mesh: one draw of several ranges.
            int indexTotal = PartIndexCount(first);
            for (; end < n; ++end)
            {
                MeshBatchNode next;
                // The fetch must come first, since the other tests read what it fills in. The node
                // that ends the run stays in the memo, so the next turn of the outer loop gets it
                // without a new lookup.
                if (!FetchNode(nodes[end], sourceMap, usedChannels, next, memo) ||
                    next.combined != first.combined || next.additionalStreams != first.additionalStreams ||
                    next.topology != first.topology ||
                    next.buffers.vertexStreams[0].buffer != first.buffers.vertexStreams[0].buffer ||
                    next.channels != first.channels ||
                    indexTotal + PartIndexCount(next) > kStaticBatchMaxIndices)
                    break;
                indexTotal += PartIndexCount(next);
            }
            if (DrawStaticBatch(*first.combined, first.buffers, nodes + i, end - i, assigns))
            {
                i = end;
                continue;
            }
        }
        else if (run.dynamicBatching && NodeQualifiesForDynamicBatch(nodes[i], first, memo))
        {
            // Small meshes of one vertex layout: one dynamic batch.
            int vertexTotal = first.vertexCount;
            int indexTotal = PartIndexCount(first);
            for (; end < n; ++end)
            {
                MeshBatchNode next;
                if (!FetchNode(nodes[end], sourceMap, usedChannels, next, memo) || next.combined != nullptr ||
                    next.topology != first.topology || next.channels != first.channels ||
                    Handedness(nodes[end]) != Handedness(nodes[i]) ||
                    !NodeQualifiesForDynamicBatch(nodes[end], next, memo) ||
                    vertexTotal + next.vertexCount > kDynamicBatchMaxVertices ||
                    indexTotal + PartIndexCount(next) > kDynamicBatchMaxIndices)
                    break;
                vertexTotal += next.vertexCount;
                indexTotal += PartIndexCount(next);
            }
            // A run of one is refused there and falls through to the single draw below.
            if (DynamicBatchRun(end - i, nodes + i, vertexTotal, indexTotal, assigns, usedChannels,
                                first.channels, first.topology))
            {
                i = end;
                continue;
            }
        }
        // Reached when no batch applied or a batch was refused. The whole run is drawn here, not
        // just its first instance, because i then jumps to end.
        for (size_t k = i; k < end; ++k)
            if (nodes[k].renderer != nullptr)
                DrawNodeAlone(device, nodes[k], assigns);
        i = end;
    }
}
