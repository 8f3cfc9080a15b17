// The dynamic geometry buffer over a device whose buffers keep their bytes: chunk
// placement per mode, quads turned into triangles, partial releases and the draw ranges.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// The pointers BeginWriteVertices hands out point into this vector, so resizing the same buffer
// can leave earlier ones dangling.
class MemoryVertexBuffer : public VertexBuffer
{
public:
    std::vector<uint8_t> bytes;
};
class MemoryIndexBuffer : public IndexBuffer
{
public:
    std::vector<uint8_t> bytes;
};

// Keeps each buffer's bytes and records the draws.
class MemoryDevice : public NullGfxDevice
{
public:
    struct Draw
    {
        IndexBuffer* indices;
        VertexBuffer* vertices;
        uint32_t stride;
        DrawBuffersRange range;
    };
    IndexBuffer* CreateIndexBuffer() override { return new MemoryIndexBuffer(); }
    VertexBuffer* CreateVertexBuffer() override { return new MemoryVertexBuffer(); }
    // Only the size matters here: the source pointer is ignored, so content arrives solely through
    // the pointers BeginWriteVertices returns. The size also goes into the buffer's own
    // description, next to both modes.
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int size,
                            const void*, uint32_t) override
    {
        static_cast<MemoryVertexBuffer*>(buffer)->bytes.resize(size_t(size));
        buffer->SetUpdateDescription(mode, secondMode, size_t(size));
        ++resizes;
    }
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int size,
                           const void*, uint32_t) override
    {
        static_cast<MemoryIndexBuffer*>(buffer)->bytes.resize(size_t(size));
        buffer->SetUpdateDescription(mode, secondMode, size_t(size));
    }
    void* BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size) override
    {
        auto& bytes = static_cast<MemoryVertexBuffer*>(buffer)->bytes;
        // A range that ends exactly at the end of the buffer is accepted; one byte more gives null
        // instead of a pointer past the storage.
        return offset + size <= bytes.size() ? bytes.data() + offset : nullptr;
    }
    void* BeginWriteIndices(IndexBuffer* buffer, size_t first, size_t count) override
    {
        auto& bytes = static_cast<MemoryIndexBuffer*>(buffer)->bytes;
        // Unlike the vertex variant, first and count are in 16-bit indices, so both are doubled to
        // bytes: first 8 with count 6 needs a buffer of at least 28 bytes.
        return (first + count) * 2 <= bytes.size() ? bytes.data() + first * 2 : nullptr;
    }
    void DeleteIndexBuffer(IndexBuffer* buffer) override { delete buffer; }
    void DeleteVertexBuffer(VertexBuffer* buffer) override { delete buffer; }
    void DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*,
                     const ChannelAssigns&) override
    {
        // A failed ASSERT returns from this method only. The draw is then not recorded, and the
        // test's own check on the number of draws fails too.
        ASSERT_EQ(streamCount, 1);
        ASSERT_EQ(rangeCount, 1);
        // The stream and range are copied, since the caller's arrays need not outlive the call.
        draws.push_back({indices, streams[0].buffer, streams[0].stride, ranges[0]});
    }
    std::vector<Draw> draws;
    int resizes = 0;
};

// The two numbers have different units: firstByte is a byte offset, as in
// DrawBuffersRange::firstIndexByte, while count is a number of indices. The caller must keep the
// range inside the buffer, as nothing is checked here.
std::vector<uint16_t> IndicesOf(IndexBuffer* buffer, uint32_t firstByte, uint32_t count)
{
    const auto& bytes = static_cast<MemoryIndexBuffer*>(buffer)->bytes;
    std::vector<uint16_t> out(count);
    std::memcpy(out.data(), bytes.data() + firstByte, count * 2);
    return out;
}

TEST(DynamicGeometryBuffer, AppendedChunksShareABufferAtStrideAlignedOffsets)
{
    MemoryDevice device;
    DynamicGeometryBuffer vbo(device, 2, 1024, 256);
    DynamicVBOChunkHandle first, second;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, first));
    // Three vertices of 12 bytes: the whole request is written, so the next free byte is 36.
    std::memset(first.vbPtr, 1, 36);
    vbo.ReleaseChunk(first, 3, 0);
    ASSERT_TRUE(vbo.GetChunk(16, 2, 0, kPrimitiveTriangles, second));
    vbo.ReleaseChunk(second, 2, 0);
    EXPECT_EQ(first.chunk->vertexBuffer, second.chunk->vertexBuffer) << "both fit the 1024-byte buffer";
    // An offset that is a multiple of the stride can be expressed as a whole base vertex: 48 / 16
    // = 3, while 36 / 16 would not come out even.
    EXPECT_EQ(second.chunk->vertexByteOffset, 48u) << "36 rounded up to the second chunk's stride";
    EXPECT_EQ(vbo.GetVertexBufferCount(), 1u);

    // A chunk larger than what is left moves to a new buffer, grown to a power of two.
    DynamicVBOChunkHandle big;
    // The request is 16 * 100 = 1600 bytes. The first buffer is used up to 48 + 32 = 80, which
    // leaves 944, and the next power of two above 1600 is 2048.
    ASSERT_TRUE(vbo.GetChunk(16, 100, 0, kPrimitiveTriangles, big));
    vbo.ReleaseChunk(big, 100, 0);
    EXPECT_EQ(vbo.GetVertexBufferCount(), 2u);
    EXPECT_EQ(big.chunk->vertexByteOffset, 0u);
    EXPECT_EQ(big.chunk->vertexBuffer->GetBufferSize(), 2048u);

    // The next frame starts over at the first buffer.
    vbo.EndFrame();
    DynamicVBOChunkHandle again;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, again));
    vbo.ReleaseChunk(again, 3, 0);
    // The handle from before EndFrame is still read here, which is why all four chunks are freed
    // only at the end of the test.
    EXPECT_EQ(again.chunk->vertexBuffer, first.chunk->vertexBuffer);
    EXPECT_EQ(again.chunk->vertexByteOffset, 0u);
    for (DynamicVBOChunkHandle* h : {&first, &second, &big, &again})
        vbo.FreeChunk(*h);
}

TEST(DynamicGeometryBuffer, PartialReleasesAdvanceOnlyByWhatWasWritten)
{
    MemoryDevice device;
    DynamicGeometryBuffer vbo(device, 2, 4096, 4096);
    DynamicVBOChunkHandle a, b;
    // Asks for 80 vertex bytes and 60 index bytes, but the release below reports 4 vertices and 6
    // indices, which is 32 and 12 bytes. The next chunk has to start from those smaller numbers,
    // not from the request.
    ASSERT_TRUE(vbo.GetChunk(8, 10, 30, kPrimitiveTriangles, a));
    vbo.ReleaseChunk(a, 4, 6);
    ASSERT_TRUE(vbo.GetChunk(8, 10, 6, kPrimitiveTriangles, b));
    vbo.ReleaseChunk(b, 10, 60); // more than asked for: cut to the request
    EXPECT_EQ(b.chunk->vertexByteOffset, 32u);
    EXPECT_EQ(b.chunk->indexByteOffset, 16u) << "12 index bytes, raised to a multiple of the vertex stride";
    EXPECT_EQ(b.chunk->indexCount, 6u);

    vbo.DrawChunk(b, ChannelAssigns(), nullptr);
    ASSERT_EQ(device.draws.size(), 1u);
    // The range mixes units: the index start is in bytes, the base vertex in vertices of the
    // chunk's stride.
    const DrawBuffersRange& range = device.draws[0].range;
    EXPECT_EQ(range.indexCount, 6u);
    EXPECT_EQ(range.firstIndexByte, 16u);
    EXPECT_EQ(range.baseVertex, 4u) << "32 bytes of 8-byte vertices before it";
    EXPECT_EQ(device.draws[0].stride, 8u);
    vbo.FreeChunk(a);
    vbo.FreeChunk(b);
}

TEST(DynamicGeometryBuffer, QuadsBecomeTwoTrianglesEachOnDevicesWithoutQuads)
{
    // With this flag off, a chunk requested as quads has to reach the device as a triangle list,
    // which the topology check in the loop relies on.
    GetGraphicsCaps().hasNativeQuads = false;
    MemoryDevice device;
    DynamicGeometryBuffer vbo(device, 1);
    // A quad a b c d becomes a b c and a c d, which keeps its winding. In the last row 3 2 1 0
    // turns into 3 2 1 and 3 1 0. Ten vertices hold two whole quads and two spare vertices, so the
    // second row gives the same 12 indices as the first.
    const struct
    {
        uint32_t vertices;
        std::vector<uint16_t> quadIndices; // empty: not indexed
        std::vector<uint16_t> triangles;
    } cases[] = {
        {8, {}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {10, {}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}}, // the incomplete quad is dropped
        {4, {3, 2, 1, 0, 0, 1, 2, 3}, {3, 2, 1, 3, 1, 0, 0, 1, 2, 0, 2, 3}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // The device and the geometry buffer are shared by the rows, so the draws of the previous
        // row must go before this one is counted.
        device.draws.clear();
        DynamicVBOChunkHandle chunk;
        const uint32_t indexCount = uint32_t(c.quadIndices.size());
        ASSERT_TRUE(vbo.GetChunk(12, c.vertices, indexCount, kPrimitiveQuads, chunk));
        // Rows without indices request none and write none; the index data checked below must then
        // have been generated by the geometry buffer itself.
        if (indexCount != 0)
        {
            ASSERT_NE(chunk.ibPtr, nullptr);
            std::memcpy(chunk.ibPtr, c.quadIndices.data(), indexCount * 2);
        }
        vbo.ReleaseChunk(chunk, c.vertices, indexCount);
        vbo.DrawChunk(chunk, ChannelAssigns(), nullptr);
        ASSERT_EQ(device.draws.size(), 1u) << c.vertices;
        const MemoryDevice::Draw& draw = device.draws[0];
        EXPECT_EQ(draw.range.topology, kPrimitiveTriangles);
        ASSERT_EQ(draw.range.indexCount, c.triangles.size());
        // Read while the chunk is still held and before EndFrame, after which the next row may
        // overwrite the same bytes.
        EXPECT_EQ(IndicesOf(draw.indices, draw.range.firstIndexByte, draw.range.indexCount), c.triangles);
        vbo.FreeChunk(chunk);
        vbo.EndFrame();
    }
}

TEST(DynamicGeometryBuffer, EmptyOrOversizedChunksDrawNothing)
{
    MemoryDevice device;
    DynamicGeometryBuffer vbo(device, 1);
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(12, 4, 6, kPrimitiveTriangles, chunk));
    // The request had 6 indices, so the chunk counts as indexed. It must not fall back to drawing
    // its 4 vertices without indices.
    vbo.ReleaseChunk(chunk, 4, 0); // indexed with no index written
    vbo.DrawChunk(chunk, ChannelAssigns(), nullptr);
    EXPECT_TRUE(device.draws.empty());
    // A request whose byte size does not fit 32 bits fails with null pointers.
    EXPECT_FALSE(vbo.GetChunk(0x10000, 0x10000, 0, kPrimitiveTriangles, chunk));
    // 65536 vertices of 65536 bytes are 2^32 bytes, which would wrap to 0 in 32 bits and look like
    // a tiny request. The handle was used for a chunk before, so the failing call must leave null
    // in it and not old pointers.
    EXPECT_EQ(chunk.vbPtr, nullptr);
    EXPECT_EQ(chunk.ibPtr, nullptr);
    vbo.FreeChunk(chunk);
}
} // namespace
