// Immediate-mode drawing over a device whose vertex buffers keep their bytes: batch limits,
// strips continuing across batches, quads through the shared index list, the shapes, the
// dynamic-buffer path and a write pointer that cannot be had.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/GfxDevice/ImmediateModeGeometry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Byte storage behind one vertex buffer. UpdateVertexBuffer sizes it, BeginWriteVertices hands out
// a pointer into it, and DrawBuffers reads the vertices back. A later resize may move the vector,
// so a write pointer must not be kept across an UpdateVertexBuffer call. The device casts buffers
// to this type unchecked, so those it is given must come from its own CreateVertexBuffer.
class BytesVertexBuffer : public VertexBuffer
{
public:
    std::vector<uint8_t> bytes;
};
// Holds 16-bit indices as raw bytes, two per index, little more than a vector whose length is the
// limit BeginWriteIndices checks against.
class BytesIndexBuffer : public IndexBuffer
{
public:
    std::vector<uint8_t> bytes;
};

// Records every draw with a copy of the vertices it reads.
class RecordingDevice : public GfxDevice
{
public:
    // The buffers the device's helpers made come from this class: they go back to it
    // before its part of the object is gone.
    ~RecordingDevice() override
    {
        ReleaseDynamicVBO();
        OnDelete();
    }
    // One DrawBuffers call. Vertices and indices are copied, not pointed to, because the same
    // vertex buffer is written again for the next batch and would overwrite what an earlier draw
    // had read.
    struct Draw
    {
        bool indexed = false;
        DrawBuffersRange range;
        uint32_t stride = 0;
        std::vector<ImmediateModeGeometry::Vertex> vertices;
        std::vector<uint16_t> indices;
    };
    IndexBuffer* CreateIndexBuffer() override { return new BytesIndexBuffer(); }
    VertexBuffer* CreateVertexBuffer() override
    {
        // Counted so that tests can tell a buffer reused over many batches from one made per
        // batch.
        ++vertexBuffersCreated;
        return new BytesVertexBuffer();
    }
    void DeleteIndexBuffer(IndexBuffer* buffer) override { delete buffer; }
    void DeleteVertexBuffer(VertexBuffer* buffer) override { delete buffer; }
    // Sizes the storage and ignores the data pointer, so vertex contents arrive solely through
    // BeginWriteVertices. Initial data passed here would not show up in a recorded draw.
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int size,
                            const void*, uint32_t) override
    {
        static_cast<BytesVertexBuffer*>(buffer)->bytes.resize(size_t(size));
        buffer->SetUpdateDescription(mode, secondMode, size_t(size));
        ++vertexAllocations;
    }
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int size,
                           const void* data, uint32_t) override
    {
        auto& bytes = static_cast<BytesIndexBuffer*>(buffer)->bytes;
        bytes.resize(size_t(size));
        // Null data means allocation alone: bytes added by the resize are zero until they are
        // filled through BeginWriteIndices.
        if (data != nullptr)
            std::memcpy(bytes.data(), data, size_t(size));
        buffer->SetUpdateDescription(mode, secondMode, size_t(size));
    }
    void* BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size) override
    {
        // Checked before the buffer is touched, so creation and allocation still succeed and just
        // the mapping fails.
        if (failWrites)
            return nullptr;
        auto& bytes = static_cast<BytesVertexBuffer*>(buffer)->bytes;
        // A size of zero asks for the rest of the buffer: with 1000 bytes and offset 200 it
        // becomes 800. The offset must therefore lie within the buffer.
        if (size == 0)
            size = bytes.size() - offset;
        // A range past the end yields null instead of a short mapping: offset 900 with size 200 in
        // 1000 bytes is refused.
        return offset + size <= bytes.size() ? bytes.data() + offset : nullptr;
    }
    void* BeginWriteIndices(IndexBuffer* buffer, size_t first, size_t count) override
    {
        auto& bytes = static_cast<BytesIndexBuffer*>(buffer)->bytes;
        // Here first and count are indices, not bytes. First 6 with count 6 needs (6 + 6) * 2 = 24
        // bytes and starts at byte 12.
        return (first + count) * 2 <= bytes.size() ? bytes.data() + first * 2 : nullptr;
    }
    void EndWriteVertices(VertexBuffer*, size_t bytesWritten) override
    {
        writtenBytes.push_back(bytesWritten);
    }
    // Turns a draw back into vertices and indices the tests can compare. It looks at the first
    // range and the first stream and ignores both counts, so a call with several ranges would be
    // recorded by its first one.
    void DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int,
                     const DrawBuffersRange* ranges, int, VertexDeclaration*, const ChannelAssigns&) override
    {
        Draw d;
        d.indexed = indices != nullptr;
        d.range = ranges[0];
        d.stride = streams[0].stride;
        const auto& vb = static_cast<BytesVertexBuffer*>(streams[0].buffer)->bytes;
        // The start within the buffer is the sum of both offsets, so a draw from the middle of a
        // shared buffer is read from its own vertices, not from the buffer's beginning.
        const uint32_t first = d.range.firstVertex + d.range.baseVertex;
        for (uint32_t i = 0; i < d.range.vertexCount; ++i)
        {
            ImmediateModeGeometry::Vertex v;
            // Steps by the stride of the stream but copies the size of a Vertex, so the stride
            // must be at least that size. Copying bytes avoids reading floats through a cast byte
            // pointer.
            std::memcpy(&v, vb.data() + size_t(first + i) * d.stride, sizeof(v));
            d.vertices.push_back(v);
        }
        if (indices != nullptr)
        {
            const auto& ib = static_cast<BytesIndexBuffer*>(indices)->bytes;
            // firstIndexByte is a byte offset, so it is added before the cast; indexCount then
            // counts 16-bit elements.
            const uint16_t* p = reinterpret_cast<const uint16_t*>(ib.data() + d.range.firstIndexByte);
            d.indices.assign(p, p + d.range.indexCount);
        }
        draws.push_back(std::move(d));
    }
    std::vector<Draw> draws;
    // The byte count given at the end of each vertex write, in order. It stays empty when no write
    // was ever completed.
    std::vector<size_t> writtenBytes;
    int vertexBuffersCreated = 0;
    int vertexAllocations = 0;
    bool failWrites = false;
};

// Sets the immediate-mode capabilities for one test and restores them after it.
class ImmediateModeTest : public ::testing::Test
{
protected:
    // The capabilities are one global object that the tests change in place. The whole structure
    // is saved, and TearDown also runs after a failed ASSERT, so a change cannot leak into the
    // next test.
    void SetUp() override { m_Saved = GetGraphicsCaps(); }
    void TearDown() override { GetGraphicsCaps() = m_Saved; }
    GraphicsCaps m_Saved;
};

// Counts lines that contain the needle, not occurrences: a line holding it twice adds one.
int Count(const std::vector<std::string>& lines, const std::string& needle)
{
    int n = 0;
    for (const std::string& l : lines)
        n += l.find(needle) != std::string::npos;
    return n;
}

TEST_F(ImmediateModeTest, BatchesSplitAtTheVertexLimit)
{
    struct Case
    {
        GfxPrimitiveType type;
        bool nativeQuads;
        int vertices;
        // One entry per expected draw, so its length is also the expected number of draws;
        // batchIndices runs parallel to it and must have the same length.
        std::vector<uint32_t> batchVertices;
        std::vector<uint32_t> batchIndices; // 0: not indexed
        GfxPrimitiveType drawnAs;
    };
    // The limit is 768 vertices a batch. Each quad takes 4 vertices and 6 indices, so a full batch
    // has 768 / 4 * 6 = 1152 indices and the rest of 4000 - 5 * 768 = 160 vertices has 240. The
    // 1540 line vertices split into 768 + 768 + 4. 768 divides by 2, 3 and 4, so no line, triangle
    // or quad is cut at a batch boundary.
    const Case cases[] = {
        // 1000 quads: five full batches of 192 quads and one of 40, through the index list.
        {kPrimitiveQuads,
         false,
         4000,
         {768, 768, 768, 768, 768, 160},
         {1152, 1152, 1152, 1152, 1152, 240},
         kPrimitiveTriangles},
        {kPrimitiveQuads, true, 772, {768, 4}, {0, 0}, kPrimitiveQuads},
        // Exactly one full batch is drawn at the 768th vertex; the next one stays empty.
        {kPrimitiveTriangles, false, 768, {768}, {0}, kPrimitiveTriangles},
        // The strip goes on from its last two vertices: 768 then 2 + 32.
        {kPrimitiveTriangleStrip, false, 800, {768, 34}, {0, 0}, kPrimitiveTriangleStrip},
        {kPrimitiveLines, false, 1540, {768, 768, 4}, {0, 0, 0}, kPrimitiveLines},
        // Too few vertices for a primitive: nothing is drawn.
        {kPrimitiveTriangles, false, 2, {}, {}, kPrimitiveTriangles},
        {kPrimitiveLineStrip, false, 1, {}, {}, kPrimitiveLineStrip},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " vertices " << c.vertices);
        // Both capabilities are written for every case, since they are global and the value of the
        // previous case would otherwise remain.
        GetGraphicsCaps().hasDynamicVBOForImmediate = false;
        GetGraphicsCaps().hasNativeQuads = c.nativeQuads;
        // A new device per case starts with no draws and zero counters, which the checks on both
        // rely on.
        RecordingDevice device;
        device.ImmediateBegin(c.type, nullptr);
        for (int i = 0; i < c.vertices; ++i)
            device.ImmediateVertex(float(i), 0, 0);
        device.ImmediateEnd();
        EXPECT_FALSE(device.GetImmediateModeGeometry()->IsOpen());
        // Stops the test on a mismatch, because the loop below indexes the expected lists by the
        // draw number.
        ASSERT_EQ(device.draws.size(), c.batchVertices.size());
        for (size_t b = 0; b < device.draws.size(); ++b)
        {
            const RecordingDevice::Draw& d = device.draws[b];
            EXPECT_EQ(d.range.vertexCount, c.batchVertices[b]);
            EXPECT_EQ(d.range.indexCount, c.batchIndices[b]);
            EXPECT_EQ(d.indexed, c.batchIndices[b] != 0);
            EXPECT_EQ(d.range.topology, c.drawnAs);
            // A vertex has 3 position, 3 normal, 4 color and 4 * 3 texture coordinate floats: 22 *
            // 4 = 88 bytes.
            EXPECT_EQ(d.stride, 88u);
        }
        // Even the case with six batches goes through a single vertex buffer.
        EXPECT_EQ(device.vertexBuffersCreated, 1);
    }
}

// Numbers each vertex by its x, so a recorded draw shows which input vertices it holds. A strip's
// next triangle needs the two vertices before it; without repeating 766 and 767, the two triangles
// that span the batches would be lost.
TEST_F(ImmediateModeTest, StripContinuesFromItsLastTwoVerticesAndQuadsUseTheSharedList)
{
    GetGraphicsCaps().hasDynamicVBOForImmediate = false;
    GetGraphicsCaps().hasNativeQuads = false;
    RecordingDevice device;
    device.ImmediateBegin(kPrimitiveTriangleStrip, nullptr);
    for (int i = 0; i < 800; ++i)
        device.ImmediateVertex(float(i), 0, 0);
    device.ImmediateEnd();
    ASSERT_EQ(device.draws.size(), 2u);
    const auto& second = device.draws[1].vertices;
    EXPECT_EQ(second[0].vertex.x, 766.0f);
    EXPECT_EQ(second[1].vertex.x, 767.0f);
    EXPECT_EQ(second[2].vertex.x, 768.0f);
    EXPECT_EQ(second.back().vertex.x, 799.0f);
    // 766 + 32 triangles in all; every written byte count matches the batch.
    EXPECT_EQ(ImmediateModeGeometry::PrimitiveCount(kPrimitiveTriangleStrip, 768) +
                  ImmediateModeGeometry::PrimitiveCount(kPrimitiveTriangleStrip, 34),
              798);
    // The repeated vertices are written again and count: 67584 bytes for the first batch and 34 *
    // 88 = 2992 for the second.
    EXPECT_EQ(device.writtenBytes, (std::vector<size_t>{768 * 88, 34 * 88}));

    // Drops the strip's draws so that draws[0] below is the quad batch.
    device.draws.clear();
    device.ImmediateBegin(kPrimitiveQuads, nullptr);
    for (int i = 0; i < 8; ++i)
        device.ImmediateVertex(float(i), 0, 0);
    device.ImmediateEnd();
    ASSERT_EQ(device.draws.size(), 1u);
    // Quad n becomes 4n+1, 4n+2, 4n and 4n+2, 4n+3, 4n; for n = 1 that is 5, 6, 4 and 6, 7, 4.
    // Both triangles keep the winding of the quad and end on its first corner.
    EXPECT_EQ(device.draws[0].indices, (std::vector<uint16_t>{1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4}));
}

// Attributes are sticky: a vertex takes the values current when it is emitted, so changes made
// between the two vertices show up on the second alone.
TEST_F(ImmediateModeTest, VerticesCarryTheCurrentAttributes)
{
    GetGraphicsCaps().hasDynamicVBOForImmediate = false;
    RecordingDevice device;
    device.ImmediateNormal(9, 9, 9); // reset by ImmediateBegin
    device.ImmediateBegin(kPrimitiveLines, nullptr);
    device.ImmediateVertex(1, 2, 3);
    device.ImmediateNormal(0, 1, 0);
    device.ImmediateColor(0.5f, 0.25f, 0, 1);
    device.ImmediateTexCoordAll(7, 8, 9);
    // Comes after ImmediateTexCoordAll and overrides one set, which is why row 2 of the expected
    // values is 4, 5, 6 while the others keep 7, 8, 9.
    device.ImmediateTexCoord(2, 4, 5, 6);
    device.ImmediateTexCoord(5, 1, 1, 1); // not a coordinate set: nothing changes
    device.ImmediateTexCoord(-1, 1, 1, 1);
    device.ImmediateVertex(4, 5, 6);
    device.ImmediateEnd();
    ASSERT_EQ(device.draws.size(), 1u);
    const auto& v = device.draws[0].vertices;
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].normal.y, 0.0f);
    EXPECT_EQ(v[0].color.r, 1.0f);
    EXPECT_EQ(v[0].color.a, 1.0f);
    EXPECT_EQ(v[0].texCoords[0].x, 0.0f);
    EXPECT_EQ(v[1].vertex.z, 6.0f);
    EXPECT_EQ(v[1].normal.y, 1.0f);
    EXPECT_EQ(v[1].color.g, 0.25f);
    const float expected[4][3] = {{7, 8, 9}, {7, 8, 9}, {4, 5, 6}, {7, 8, 9}};
    for (int t = 0; t < 4; ++t)
    {
        EXPECT_EQ(v[1].texCoords[t].x, expected[t][0]);
        EXPECT_EQ(v[1].texCoords[t].z, expected[t][2]);
    }
    // InvalidateState resets the current vertex.
    device.ImmediateColor(0, 0, 0, 0);
    device.InvalidateState();
    EXPECT_EQ(device.GetImmediateModeGeometry()->GetCurrent().color.r, 1.0f);
}

// Draws each shape at the origin with size 1 and checks vertex count, first corner and distance of
// all corners, then placement and scale, then a shape value that is not known.
TEST_F(ImmediateModeTest, ShapesEmitTheirCorners)
{
    struct Case
    {
        int shape;
        size_t vertices;
        float first[3];
        GfxPrimitiveType topology;
    };
    const Case cases[] = {
        {kImmediateShapeSphere, 108, {0.76385f, 0.0f, 1.00043f}, kPrimitiveTriangles},
        {kImmediateShapeCube, 24, {1.0f, -1.0f, -1.0f}, kPrimitiveQuads},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shape);
        GetGraphicsCaps().hasDynamicVBOForImmediate = false;
        // With native quads the cube reaches the device as quads; without them its topology would
        // be triangles drawn through the index list.
        GetGraphicsCaps().hasNativeQuads = true;
        RecordingDevice device;
        device.ImmediateShape(0, 0, 0, 1, ImmediateShapeType(c.shape));
        ASSERT_EQ(device.draws.size(), 1u);
        const auto& v = device.draws[0].vertices;
        ASSERT_EQ(v.size(), c.vertices);
        EXPECT_EQ(device.draws[0].range.topology, c.topology);
        EXPECT_NEAR(v[0].vertex.x, c.first[0], 1e-5);
        EXPECT_NEAR(v[0].vertex.y, c.first[1], 1e-5);
        EXPECT_NEAR(v[0].vertex.z, c.first[2], 1e-5);
        // Every corner lies at the circumradius (sphere) or on the cube's faces.
        for (const auto& vertex : v)
        {
            // Cube corners have coordinates of 1 or -1, so the absolute values add up to exactly 3
            // and can be compared without a tolerance. The sphere's are rounded and need one.
            const Vector3f& p = vertex.vertex;
            if (c.shape == kImmediateShapeSphere)
                EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1.2584f, 2e-3);
            else
                EXPECT_EQ(std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z), 3.0f);
        }
    }
    // Centre and size move and scale the cube.
    RecordingDevice device;
    device.ImmediateShape(10, 20, 30, 2, kImmediateShapeCube);
    ASSERT_EQ(device.draws.size(), 1u);
    // Each coordinate is the centre plus the unit corner times the size: 10 + 1 * 2 = 12 for x and
    // 30 + 1 * 2 = 32 for z.
    EXPECT_EQ(device.draws[0].vertices[6].vertex.x, 12.0f);
    EXPECT_EQ(device.draws[0].vertices[6].vertex.z, 32.0f);

    logcapture::ScopedCapture log;
    device.draws.clear();
    // An unknown shape draws nothing and logs one line. The draws were cleared first, so the cube
    // above cannot hide a stray draw.
    device.ImmediateShape(0, 0, 0, 1, ImmediateShapeType(2));
    EXPECT_TRUE(device.draws.empty());
    EXPECT_EQ(Count(log.Lines(), "Unknown ImmediateShape"), 1);
}

TEST_F(ImmediateModeTest, BindingsFollowTheCapabilities)
{
    struct Case
    {
        bool generic;
        // Indexed by source channel: targets[channel] is the target that must read from it.
        int targets[7];
    };
    // Without generic attributes channels 1 and 2 go to targets 2 and 1, and target 3 is left out;
    // with them the targets run on from 12 to 18.
    const Case cases[] = {{false, {0, 2, 1, 4, 5, 6, 7}}, {true, {12, 13, 14, 15, 16, 17, 18}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        GetGraphicsCaps().useGenericAttributesForImmediate = c.generic;
        RecordingDevice device;
        const ChannelAssigns& assigns = device.GetImmediateModeGeometry()->GetDefaultAssigns();
        for (int channel = 0; channel < 7; ++channel)
            EXPECT_EQ(assigns.GetSourceForTarget(c.targets[channel]), channel) << c.generic;
        // One bit per source channel, 0 to 6: seven bits set make 0x7F.
        EXPECT_EQ(assigns.GetSourceMap(), 0x7Fu);
        // Given bindings replace the default ones for the batch.
        ChannelAssigns own;
        own.Bind(0, 0);
        device.ImmediateBegin(kPrimitivePoints, &own);
        EXPECT_EQ(device.GetImmediateModeGeometry()->GetCurrentAssigns(), own);
        // A second begin while open is ignored.
        device.ImmediateBegin(kPrimitiveLines, nullptr);
        EXPECT_EQ(device.GetImmediateModeGeometry()->GetType(), kPrimitivePoints);
        // No vertex was given, so this just closes the batch.
        device.ImmediateEnd();
    }
}

// The same splitting must hold when vertices come from the dynamic buffer: 900 becomes 768 + 132,
// which is 256 and 44 whole triangles. A triangle list repeats nothing, so the second draw starts
// at input vertex 768.
TEST_F(ImmediateModeTest, DynamicBufferPathDrawsFromChunks)
{
    GetGraphicsCaps().hasDynamicVBOForImmediate = true;
    GetGraphicsCaps().hasNativeQuads = false;
    RecordingDevice device;
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    for (int i = 0; i < 900; ++i)
        device.ImmediateVertex(float(i), 1, 2);
    device.ImmediateEnd();
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].range.vertexCount, 768u);
    EXPECT_EQ(device.draws[1].range.vertexCount, 132u);
    EXPECT_EQ(device.draws[1].vertices[0].vertex.x, 768.0f);
    EXPECT_EQ(device.draws[1].vertices.back().vertex.z, 2.0f);
}

// When the device gives no pointer, ImmediateBegin leaves the geometry closed. The vertices and
// the end that follow must then do nothing, so callers need not check whether the begin worked.
TEST_F(ImmediateModeTest, NoWritePointerDropsTheBatch)
{
    GetGraphicsCaps().hasDynamicVBOForImmediate = false;
    RecordingDevice device;
    device.failWrites = true;
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    EXPECT_FALSE(device.GetImmediateModeGeometry()->IsOpen());
    for (int i = 0; i < 3; ++i)
        device.ImmediateVertex(0, 0, 0);
    device.ImmediateEnd();
    EXPECT_TRUE(device.draws.empty());
    // A write that never began must not be ended either.
    EXPECT_TRUE(device.writtenBytes.empty());
    // The next batch works once the device gives storage again; the buffer is kept.
    device.failWrites = false;
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    for (int i = 0; i < 3; ++i)
        device.ImmediateVertex(0, 0, 0);
    device.ImmediateEnd();
    EXPECT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.vertexBuffersCreated, 1);
    // The storage sized during the failed attempt is still used, so recovery needs no second
    // allocation.
    EXPECT_EQ(device.vertexAllocations, 1);
}
} // namespace
