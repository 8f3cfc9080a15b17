/*
 * Issues draws directly on the graphics device. The DrawMesh overloads save the device's matrices,
 * set their own and send each sub-mesh to DrawMeshBuffersRaw, which picks the index range and
 * makes the device call; DrawMeshRaw ends there too, without touching the matrices. Text takes the
 * same way except on two device kinds, where it is copied into the dynamic vertex buffer.
 * Procedural draws use no mesh at all. The one piece of state kept here is the camera view query,
 * which each matrix draw consults.
 */
#include "Runtime/Meshes/DrawUtil.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshBuffers.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <atomic>
#include <cstring>

namespace
{
// Atomic, so that the query can be installed or removed while another thread is drawing.
std::atomic<DrawUtilCurrentCameraViewQuery> g_DrawUtilCameraViewQuery{nullptr};

// A rotation and translation carry no scale; a caller's matrix is treated as uniformly scaled.
constexpr int kDrawUtilTransformRigid = 0;
constexpr int kDrawUtilTransformGiven = 1;

// Shared body of both DrawMesh overloads. The shader pass must be bound already, since only the
// view and world matrices are changed here.
void DrawUtilDrawWithMatrix(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix,
                            int transformType, int subMeshIndex)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();

    // Loaded once into a local, so that the pointer tested for null is the one called, even if the
    // query is uninstalled in between. Without a camera the device keeps its present view.
    const DrawUtilCurrentCameraViewQuery query = g_DrawUtilCameraViewQuery.load();
    Matrix4x4f worldToCamera;
    if (query != nullptr && query(worldToCamera))
        device.SetViewMatrix(worldToCamera);
    device.SetWorldMatrixAndType(matrix, static_cast<TransformType>(transformType));

    // With -1 the loop runs over every sub-mesh and i is the index; otherwise it runs once with
    // the caller's index, which DrawMeshBuffersRaw brings into range.
    const size_t count = subMeshIndex == -1 ? mesh.GetSubMeshCount() : 1;
    for (size_t i = 0; i < count; ++i)
    {
        MeshBuffers buffers;
        MeshGpuBuffers::GetMeshBuffers(mesh, buffers, channels.GetSourceMap(), nullptr, false);
        if (buffers.indexBuffer != nullptr)
            DrawUtil::DrawMeshBuffersRaw(buffers, mesh, channels, subMeshIndex == -1 ? int(i) : subMeshIndex,
                                         0);
    }

    // Both matrices go back even when no sub-mesh had buffers, so that later draws do not inherit
    // this object's placement.
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}
} // namespace

void SetDrawUtilCurrentCameraViewQuery(DrawUtilCurrentCameraViewQuery query)
{
    g_DrawUtilCameraViewQuery.store(query);
}

bool GetDrawUtilCurrentCameraView(Matrix4x4f& worldToCamera)
{
    const DrawUtilCurrentCameraViewQuery query = g_DrawUtilCameraViewQuery.load();
    return query != nullptr && query(worldToCamera);
}

void DrawUtil::DrawMeshBuffersRaw(const MeshBuffers& buffers, const Mesh& mesh,
                                  const ChannelAssigns& channels, int subMeshIndex, int)
{
    const size_t subMeshCount = mesh.GetSubMeshCount();
    if (subMeshCount == 0)
        return;
    // Compared as unsigned: a negative index selects the last sub-mesh too.
    const size_t last = subMeshCount - 1;
    // With 3 sub-meshes last is 2: index 1 stays 1, index 5 becomes 2, and -1 turns into
    // 4294967295 and becomes 2 as well.
    const size_t index = size_t(uint32_t(subMeshIndex)) <= last ? size_t(uint32_t(subMeshIndex)) : last;

    GfxDevice& device = GetGfxDevice();
    // The range depends on whether a hull or domain shader is bound, so the pass must be set
    // before this call.
    const bool tessellating = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    const DrawBuffersRange range = mesh.GetSubMeshDrawBuffersRange(index, tessellating);
    if (range.vertexCount == 0)
        return;
    VertexStreamSource streams[kMaxVertexStreams];
    const int streamCount =
        buffers.vertexStreamCount < kMaxVertexStreams ? buffers.vertexStreamCount : kMaxVertexStreams;
    // The device call takes only a buffer and a stride per stream; the count is capped above so
    // that the local array is not overrun.
    for (int s = 0; s < streamCount; ++s)
    {
        streams[s].buffer = buffers.vertexStreams[s].buffer;
        streams[s].stride = buffers.vertexStreams[s].stride;
    }
    device.DrawBuffers(buffers.indexBuffer, streams, streamCount, &range, 1, buffers.vertexDecl, channels);
}

void DrawUtil::DrawMeshRaw(const ChannelAssigns& channels, Mesh& mesh, int subMeshIndex, int instanceID,
                           Mesh* additionalStreams)
{
    MeshBuffers buffers;
    MeshGpuBuffers::GetMeshBuffers(mesh, buffers, channels.GetSourceMap(), additionalStreams, false);
    // Without an index buffer there is nothing to draw from, and the call ends silently.
    if (buffers.indexBuffer != nullptr)
        DrawMeshBuffersRaw(buffers, mesh, channels, subMeshIndex, instanceID);
}

void DrawUtil::DrawMesh(const ChannelAssigns& channels, Mesh& mesh, const Vector3f& position,
                        const Quaternionf& rotation, int subMeshIndex)
{
    Matrix4x4f matrix;
    QuaternionToMatrix(rotation, matrix);
    matrix.SetPosition(position);
    DrawUtilDrawWithMatrix(channels, mesh, matrix, kDrawUtilTransformRigid, subMeshIndex);
}

void DrawUtil::DrawMesh(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix,
                        int subMeshIndex)
{
    DrawUtilDrawWithMatrix(channels, mesh, matrix, kDrawUtilTransformGiven, subMeshIndex);
}

void DrawUtil::DrawTextMeshRaw(const ChannelAssigns& channels, Mesh& mesh, uint32_t channelMask)
{
    GfxDevice& device = GetGfxDevice();
    const GfxDeviceRenderer renderer = device.GetRenderer();
    // Every other device draws sub-mesh 0 from the mesh's own buffers; OpenGL and D3D12 go on to
    // the copy below.
    if (renderer != kGfxRendererOpenGL && renderer != kGfxRendererD3D12)
    {
        MeshBuffers buffers;
        MeshGpuBuffers::GetMeshBuffers(mesh, buffers, channels.GetSourceMap(), nullptr, false);
        if (buffers.indexBuffer != nullptr)
            DrawMeshBuffersRaw(buffers, mesh, channels, 0, 0);
        return;
    }

    MeshVertexFormat* format = GetMeshVertexFormatCache().GetMeshVertexFormatForChannels(channelMask);
    if (format == nullptr)
        return;
    // Adds up the sizes of the channels in the mask. A 12-byte and a 4-byte channel give a stride
    // of 16, so 100 vertices need 1600 bytes.
    uint32_t stride = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if ((channelMask & (1u << c)) != 0)
            stride += format->GetChannels().channels[c].CalcSize();
    const uint32_t vertexCount = mesh.GetVertexCount();
    const uint32_t indexCount = uint32_t(mesh.GetTotalIndexCount());
    const size_t vertexBytes = size_t(vertexCount) * stride;
    // The mesh's block must hold what the layout says; a shorter one is not read past.
    if (stride == 0 || vertexCount == 0 || mesh.GetVertexDataPointer() == nullptr ||
        vertexBytes > mesh.GetVertexDataSize())
        return;

    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    // The chunk is handed back on failure too, as at the end of a successful draw.
    if (!vbo.GetChunk(stride, vertexCount, indexCount, kPrimitiveTriangles, chunk))
    {
        vbo.FreeChunk(chunk);
        return;
    }
    std::memcpy(chunk.vbPtr, mesh.GetVertexDataPointer(), vertexBytes);
    // Indices are copied as 2 bytes each, so 300 indices take 600 bytes.
    if (indexCount > 0 && chunk.ibPtr != nullptr)
        std::memcpy(chunk.ibPtr, mesh.GetIndexBuffer().data(), size_t(indexCount) * 2);
    // The order matters: the chunk is filled, released with the counts written, drawn, and only
    // then freed.
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);
    vbo.DrawChunk(chunk, channels, format->GetVertexDeclaration(channelMask, nullptr));
    vbo.FreeChunk(chunk);
}

void DrawUtil::DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    // Only a count above 1 needs instancing support; a single instance is drawn on every device.
    if (instanceCount > 1 && !GetGraphicsCaps().supportsInstancing)
    {
        ErrorString("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometry(topology, vertexCount, instanceCount);
    // The statistics count vertices times instances: 6 vertices in 100 instances add 600 to both
    // totals and one draw call.
    const int elements = vertexCount * instanceCount;
    device.AddDrawCallStats(elements, elements, 1);
}

void DrawUtil::DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID buffer, uint32_t argsOffset)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Both capabilities are required, as the draw arguments come from a compute buffer and may ask
    // for several instances.
    if (!caps.supportsInstancing || !caps.supportsComputeShaders)
    {
        ErrorString("Can't do indirect Graphics.DrawProcedural");
        return;
    }
    if (buffer == 0)
    {
        ErrorString("Graphics.DrawProcedural with invalid buffer");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometryIndirect(topology, buffer, argsOffset);
    // The real counts lie in the buffer and are not read back, so the statistics record a nominal
    // 1.
    device.AddDrawCallStats(1, 1, 1);
}
