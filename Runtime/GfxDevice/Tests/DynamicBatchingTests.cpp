// Dynamic batching over a device whose buffers keep their bytes: which meshes qualify,
// index stitching of strips, quads as triangles, vertex transformation and defaults, and
// parts that do not fit into the chunk.

#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Keeps its contents in a plain vector, so a test can read back what the batching code wrote. The
// device casts every buffer it is handed to these Bytes types without a check, which holds as long
// as the buffers come from its own create methods.
class BytesVertexBuffer : public VertexBuffer
{
public:
    std::vector<uint8_t> bytes;
};
class BytesIndexBuffer : public IndexBuffer
{
public:
    std::vector<uint8_t> bytes;
};

// Stands in for a graphics back end: writes land in the buffers' byte vectors, and a draw copies
// out the part it covers. A test therefore compares the finished vertices and indices rather than
// calls.
class BatchDevice : public GfxDevice
{
public:
    // The buffers the device's helpers made come from this class: they go back to it
    // before its part of the object is gone.
    ~BatchDevice() override
    {
        ReleaseDynamicVBO();
        OnDelete();
    }
    // Holds copies, not pointers, so a recorded draw keeps its contents when the shared dynamic
    // buffers are written again or resized.
    struct Draw
    {
        DrawBuffersRange range;
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
    };
    IndexBuffer* CreateIndexBuffer() override { return new BytesIndexBuffer(); }
    VertexBuffer* CreateVertexBuffer() override { return new BytesVertexBuffer(); }
    void DeleteIndexBuffer(IndexBuffer* buffer) override { delete buffer; }
    void DeleteVertexBuffer(VertexBuffer* buffer) override { delete buffer; }
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int size,
                            const void*, uint32_t) override
    {
        // Only the size is applied; the source pointer is ignored, so contents arrive solely
        // through the write methods. Resizing may move the storage, which ends the use of any
        // pointer handed out earlier.
        static_cast<BytesVertexBuffer*>(buffer)->bytes.resize(size_t(size));
        buffer->SetUpdateDescription(mode, secondMode, size_t(size));
    }
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int size,
                           const void*, uint32_t) override
    {
        static_cast<BytesIndexBuffer*>(buffer)->bytes.resize(size_t(size));
        buffer->SetUpdateDescription(mode, secondMode, size_t(size));
    }
    // Hands out a pointer straight into the vector, or null when the range runs past the end or
    // the test asked for failure. Offset 64 with size 96, for example, needs a buffer of at least
    // 160 bytes.
    void* BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size) override
    {
        if (failWrites)
            return nullptr;
        auto& bytes = static_cast<BytesVertexBuffer*>(buffer)->bytes;
        return offset + size <= bytes.size() ? bytes.data() + offset : nullptr;
    }
    void* BeginWriteIndices(IndexBuffer* buffer, size_t first, size_t count) override
    {
        auto& bytes = static_cast<BytesIndexBuffer*>(buffer)->bytes;
        // Position and count are in 16-bit indices, hence the factor of two: first 3 and count 3
        // need 12 bytes and give a pointer to byte 6.
        return (first + count) * 2 <= bytes.size() ? bytes.data() + first * 2 : nullptr;
    }
    // Records the first stream and the first range only, which is enough for batches that are
    // drawn from one interleaved buffer in one go.
    void DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int,
                     const DrawBuffersRange* ranges, int, VertexDeclaration*, const ChannelAssigns&) override
    {
        Draw d;
        d.range = ranges[0];
        const auto& vb = static_cast<BytesVertexBuffer*>(streams[0].buffer)->bytes;
        // Both offsets count vertices, so their sum is scaled by the stride: base vertex 4 at 32
        // bytes starts the copy at byte 128. The recorded vertices thus begin at the draw's own
        // first vertex.
        const size_t first = size_t(d.range.firstVertex + d.range.baseVertex) * streams[0].stride;
        d.vertices.assign(vb.begin() + first,
                          vb.begin() + first + size_t(d.range.vertexCount) * streams[0].stride);
        if (indices != nullptr)
        {
            const auto& ib = static_cast<BytesIndexBuffer*>(indices)->bytes;
            // The range gives the index position in bytes, so it is added before the cast to
            // 16-bit indices. The values are stored as they are, without the base vertex.
            const uint16_t* p = reinterpret_cast<const uint16_t*>(ib.data() + d.range.firstIndexByte);
            d.indices.assign(p, p + d.range.indexCount);
        }
        draws.push_back(std::move(d));
    }
    std::vector<Draw> draws;
    // Makes vertex writes fail; index writes don't look at it.
    bool failWrites = false;
};

// A mesh of position, normal and first texture coordinates (32 bytes a vertex).
struct TestMesh
{
    std::vector<float> floats;
    BatchVertexSource data;
    // Vertex v lies at (v, 0, 0) with normal (0, 1, 0) and texture coordinates (0.5, v), so its
    // number can be read from the output.
    explicit TestMesh(int vertices)
    {
        for (int v = 0; v < vertices; ++v)
        {
            const float vertex[8] = {float(v), 0, 0, 0, 1, 0, 0.5f, float(v)};
            floats.insert(floats.end(), vertex, vertex + 8);
        }
        // Taken only after the loop, because growing the vector moves its storage. The source
        // points into this object, so the mesh has to outlive every batch call that uses it.
        data.data = reinterpret_cast<const uint8_t*>(floats.data());
        data.stride = 32;
        data.vertexCount = uint32_t(vertices);
        data.channelOffsets[kShaderChannelVertex] = 0;
        data.channelOffsets[kShaderChannelNormal] = 12;
        data.channelOffsets[kShaderChannelTexCoord0] = 24;
    }
};

// These are the channels TestMesh supplies, 12 + 12 + 8 bytes, so a batched vertex also takes 32
// bytes and can be read as eight floats.
const uint32_t kPosNormalUV =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);

TEST(DynamicBatching, MeshesQualifyByVertexAndChannelCounts)
{
    struct Case
    {
        int indices, vertices, channels;
        bool qualifies;
    };
    // The cases sit on the limits: 300 vertices with 3 channels and 225 with 4 both make 900 and
    // pass, while 300 with 4 make 1200 and fail. 301 vertices fail even with one channel. No
    // indices disqualify a mesh, no vertices do not.
    const Case cases[] = {
        {6, 300, 3, true}, {6, 300, 4, false}, {6, 301, 1, false},
        {6, 225, 4, true}, {0, 10, 1, false},  {6, 0, 8, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanUseDynamicBatching(c.indices, c.vertices, c.channels), c.qualifies)
            << c.indices << " " << c.vertices << " " << c.channels;
}

TEST(DynamicBatching, ChannelMaskIsWidenedOverColourAndTexCoords)
{
    struct Case
    {
        uint32_t in, out;
    };
    const uint32_t C = 1u << kShaderChannelColor, T0 = 1u << kShaderChannelTexCoord0,
                   T1 = 1u << kShaderChannelTexCoord1, T2 = 1u << kShaderChannelTexCoord2,
                   T3 = 1u << kShaderChannelTexCoord3, P = 1u << kShaderChannelVertex,
                   Tan = 1u << kShaderChannelTangent;
    // Gaps between the lowest and highest channel in use are filled, counting colour as the one
    // before the first texture coordinates. Colour with the fourth set pulls in the three between;
    // a lone second set stays alone, and position and tangent play no part.
    const Case cases[] = {
        {P | T0 | T2, P | T0 | T1 | T2},
        {C | T3, C | T0 | T1 | T2 | T3},
        {P | Tan, P | Tan},
        {T1, T1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WidenBatchChannelMask(c.in), c.out) << c.in;
    // Absent channels take no room: position at 0, colour at 12, texture coordinates at 16,
    // tangent at 24, 40 bytes in all.
    const BatchVertexLayout layout = BuildBatchVertexLayout(P | C | T0 | Tan);
    EXPECT_EQ(layout.stride, 12u + 4 + 8 + 16);
    EXPECT_EQ(layout.offsets[kShaderChannelTexCoord0], 16);
    EXPECT_EQ(layout.offsets[kShaderChannelTangent], 24);
}

TEST(DynamicBatching, StripsAreStitchedAndOddPartsPadded)
{
    const uint16_t strip[5] = {0, 1, 2, 3, 4};
    std::vector<uint16_t> out(32, 0xEEEE);
    int n = AppendBatchIndices(out.data(), strip, 5, 0, 0, true, false);
    // The first call gives six indices, as the odd strip repeats its last one. The join then
    // repeats 4 and puts 5 ahead of the second strip, which so starts at entry 8. An even start
    // keeps its triangles' winding.
    n += AppendBatchIndices(out.data() + n, strip, 5, 0, 5, true, true);
    out.resize(size_t(n));
    EXPECT_EQ(out, (std::vector<uint16_t>{0, 1, 2, 3, 4, 4, 4, 5, 5, 6, 7, 8, 9, 9}));
    // Lists are only shifted by where the part's vertices land.
    const uint16_t list[3] = {10, 11, 12};
    uint16_t shifted[3];
    // Index 10 less the first vertex 10 plus the destination 7 gives 7. The join flag adds nothing
    // to a list.
    EXPECT_EQ(AppendBatchIndices(shifted, list, 3, 10, 7, false, true), 3);
    EXPECT_EQ(shifted[0], 7);
    EXPECT_EQ(shifted[2], 9);
    uint16_t tris[12];
    const uint16_t quads[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(ExpandQuadIndices(tris, quads, 8), 12);
    EXPECT_EQ(std::vector<uint16_t>(tris, tris + 6), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
}

TEST(DynamicBatching, MeshesAreTransformedIntoOneDraw)
{
    struct Case
    {
        GfxPrimitiveType topology;
        std::vector<uint16_t> meshIndices;
        std::vector<uint16_t> drawn;
        GfxPrimitiveType drawnAs;
    };
    const Case cases[] = {
        {kPrimitiveTriangles, {0, 1, 2}, {0, 1, 2, 3, 4, 5}, kPrimitiveTriangles},
        // Quads come out as two triangles each.
        {kPrimitiveQuads, {0, 1, 2, 3}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}, kPrimitiveTriangles},
        {kPrimitiveTriangleStrip, {0, 1, 2, 3}, {0, 1, 2, 3, 3, 4, 4, 5, 6, 7}, kPrimitiveTriangleStrip},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.topology);
        BatchDevice device;
        TestMesh mesh(4);
        ChannelAssigns assigns;
        assigns.Bind(kShaderChannelVertex, 0);
        // A strip may need three indices beyond its own: two to join it and one to pad an odd
        // length. Quads are counted in their own indices, 8 for both meshes, although 12 are
        // drawn.
        const int perMesh = int(c.meshIndices.size()) + (c.topology == kPrimitiveTriangleStrip ? 3 : 0);
        device.BeginDynamicBatching(assigns, kPosNormalUV, 8, size_t(2 * perMesh), c.topology, nullptr);
        ASSERT_TRUE(GetDynamicBatchState().inBatch);
        DynamicBatchMeshData part;
        part.vertices = &mesh.data;
        // The triangle case uses three of the mesh's four vertices, so its second part must start
        // at index 3: parts are packed by their own vertex count.
        part.vertexCount = int(c.meshIndices.size()) == 3 ? 3 : 4;
        part.indices = c.meshIndices.data();
        part.indexCount = int(c.meshIndices.size());
        Matrix4x4f moved;
        moved.Get(0, 3) = 10.0f; // translate x by 10
        moved.Get(1, 1) = 2.0f;  // scale y by 2
        device.DynamicBatchMesh(Matrix4x4f(), part);
        device.DynamicBatchMesh(moved, part);
        device.EndDynamicBatching(TransformType(0));
        EXPECT_FALSE(GetDynamicBatchState().inBatch);
        ASSERT_EQ(device.draws.size(), 1u);
        const BatchDevice::Draw& d = device.draws[0];
        EXPECT_EQ(d.indices, c.drawn);
        EXPECT_EQ(d.range.topology, c.drawnAs);
        ASSERT_EQ(d.vertices.size(), size_t(2 * part.vertexCount) * 32);
        // Second mesh's first vertex: position x + 10, normal scaled by the 3x3 part, UV kept.
        float v[8];
        std::memcpy(v, d.vertices.data() + size_t(part.vertexCount) * 32, sizeof(v));
        EXPECT_EQ(v[0], 10.0f);
        EXPECT_EQ(v[4], 2.0f);
        EXPECT_EQ(v[6], 0.5f);
        // The state can still be read after the batch is closed, and the count starts anew for
        // each case.
        EXPECT_EQ(GetDynamicBatchState().meshes, 2u);
    }
}

TEST(DynamicBatching, MissingChannelsGetDefaultsAndMirroredNormalsTheInverseTranspose)
{
    TestMesh mesh(1);
    // An offset of -1 marks a channel the source lacks; the flags passed below then choose the
    // value written in its place.
    BatchVertexSource positionsOnly = mesh.data;
    positionsOnly.channelOffsets[kShaderChannelNormal] = -1;
    positionsOnly.channelOffsets[kShaderChannelTexCoord0] = -1;
    const BatchVertexLayout layout =
        BuildBatchVertexLayout((1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) |
                               (1u << kShaderChannelColor) | (1u << kShaderChannelTangent));
    std::vector<uint8_t> out(layout.stride, 0);
    TransformVerticesIntoBatch(out.data(), layout, Matrix4x4f(), positionsOnly, 0, 1,
                               kBatchDefaultNormal | kBatchDefaultColor | kBatchDefaultTangent);
    float normal[3], tangent[4];
    std::memcpy(normal, out.data() + layout.offsets[kShaderChannelNormal], 12);
    std::memcpy(tangent, out.data() + layout.offsets[kShaderChannelTangent], 16);
    EXPECT_EQ(normal[2], -1.0f);
    EXPECT_EQ(tangent[0], 1.0f);
    EXPECT_EQ(tangent[3], -1.0f);
    EXPECT_EQ(out[size_t(layout.offsets[kShaderChannelColor])], 255);

    // A mirror (x scaled by -2): the inverse transpose keeps the normal's direction
    // perpendicular to the surface and turns it by the determinant's sign.
    Matrix4x4f mirror;
    mirror.Get(0, 0) = -2.0f;
    float n[3];
    const BatchVertexLayout normals = BuildBatchVertexLayout(1u << kShaderChannelNormal);
    BatchVertexSource tilted = mesh.data;
    std::vector<float> src = {0, 0, 0, 1, 1, 0, 0, 0};
    tilted.data = reinterpret_cast<const uint8_t*>(src.data());
    std::vector<uint8_t> o(normals.stride);
    // The inverse of a scale by (-2, 1, 1) is (-0.5, 1, 1), so normal (1, 1, 0) becomes (-0.5, 1,
    // 0). It is not brought back to unit length. Without the flag, the matrix itself applies and x
    // becomes -2.
    TransformVerticesIntoBatch(o.data(), normals, mirror, tilted, 0, 1, kBatchInverseTransposeNormals);
    std::memcpy(n, o.data(), 12);
    EXPECT_FLOAT_EQ(n[0], -0.5f);
    EXPECT_FLOAT_EQ(n[1], 1.0f);
    TransformVerticesIntoBatch(o.data(), normals, mirror, tilted, 0, 1, 0);
    std::memcpy(n, o.data(), 12);
    EXPECT_FLOAT_EQ(n[0], -2.0f);
}

TEST(DynamicBatching, PartsBeyondTheChunkAndClosedBatchesWriteNothing)
{
    BatchDevice device;
    TestMesh mesh(4);
    ChannelAssigns assigns;
    const uint16_t tri[3] = {0, 1, 2};
    DynamicBatchMeshData part;
    part.vertices = &mesh.data;
    part.vertexCount = 3;
    part.indices = tri;
    part.indexCount = 3;
    // Room for one part only: the second is left out, not written past the chunk.
    device.BeginDynamicBatching(assigns, kPosNormalUV, 3, 3, kPrimitiveTriangles, nullptr);
    device.DynamicBatchMesh(Matrix4x4f(), part);
    device.DynamicBatchMesh(Matrix4x4f(), part);
    EXPECT_EQ(GetDynamicBatchState().dropped, 1u);
    // Vertices past the source's end are refused too.
    part.firstVertex = 2;
    device.DynamicBatchMesh(Matrix4x4f(), part);
    EXPECT_EQ(GetDynamicBatchState().dropped, 2u);
    device.EndDynamicBatching(TransformType(0));
    // A refused part doesn't spoil the batch: the one that fitted is still drawn.
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].indices.size(), 3u);

    // No chunk: the batch stays closed and nothing is drawn.
    device.draws.clear();
    device.failWrites = true;
    device.BeginDynamicBatching(assigns, kPosNormalUV, 3, 3, kPrimitiveTriangles, nullptr);
    EXPECT_FALSE(GetDynamicBatchState().inBatch);
    // The part is valid again, so only the closed batch keeps it from being drawn. Adding to and
    // ending such a batch must do nothing.
    part.firstVertex = 0;
    device.DynamicBatchMesh(Matrix4x4f(), part);
    device.EndDynamicBatching(TransformType(0));
    EXPECT_TRUE(device.draws.empty());
}

TEST(DynamicBatching, SpritesGetConstantNormalsAndStatisticsCountTheMeshes)
{
    BatchDevice device;
    // Five floats a vertex, position then texture coordinates, without a normal; the batch has to
    // supply that itself.
    const float sprite[4 * 5] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    DynamicBatchSpriteData data;
    data.positionsAndUVs = sprite;
    data.vertexCount = 4;
    data.indices = indices;
    data.indexCount = 6;
    ChannelAssigns assigns;
    device.BeginFrameStats();
    device.BeginDynamicBatching(assigns, kPosNormalUV, 8, 12, kPrimitiveTriangles, nullptr);
    device.DynamicBatchSprite(nullptr, data);
    device.DynamicBatchSprite(nullptr, data);
    device.EndDynamicBatching(TransformType(0));
    device.EndFrameStats();
    ASSERT_EQ(device.draws.size(), 1u);
    // Entry 6 is the second sprite's first index, shifted by the first one's four vertices.
    EXPECT_EQ(device.draws[0].indices[6], 4);
    float v[8];
    // Vertex 2 is the corner (1, 1, 0) with coordinates (1, 1). The null matrix leaves it in
    // place, and the normal's z is -1.
    std::memcpy(v, device.draws[0].vertices.data() + 32 * 2, sizeof(v));
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[5], -1.0f);
    EXPECT_EQ(v[7], 1.0f);
    const GfxDeviceStats& stats = device.GetFrameStats();
    // One draw reaches the device, yet both sprites count as draw calls: 12 indices make 4
    // triangles over 8 vertices.
    EXPECT_EQ(stats.plain.calls, 1);
    EXPECT_EQ(stats.plain.drawCalls, 2);
    EXPECT_EQ(stats.plain.primitives, 4);
    EXPECT_EQ(stats.plain.vertices, 8);
}
} // namespace
