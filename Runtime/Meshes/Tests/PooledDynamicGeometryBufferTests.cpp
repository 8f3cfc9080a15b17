// The pooled dynamic geometry buffer: records from the shared pool, freed records recycled at
// the end of their frame (also across the frame counter's wrap), the device factory, and the
// chunk placement and quad conversion through it.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/PooledDynamicGeometryBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
class KeptVertexBuffer : public VertexBuffer
{
public:
    std::vector<uint8_t> bytes;
};
class KeptIndexBuffer : public IndexBuffer
{
public:
    std::vector<uint8_t> bytes;
};

// Buffers keep their bytes; draws are recorded.
class KeptBytesDevice : public NullGfxDevice
{
public:
    struct Draw
    {
        IndexBuffer* indices;
        VertexBuffer* vertices;
        DrawBuffersRange range;
    };
    IndexBuffer* CreateIndexBuffer() override { return new KeptIndexBuffer(); }
    VertexBuffer* CreateVertexBuffer() override { return new KeptVertexBuffer(); }
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int size,
                            const void*, uint32_t) override
    {
        static_cast<KeptVertexBuffer*>(buffer)->bytes.resize(size_t(size));
        buffer->SetUpdateDescription(mode, secondMode, size_t(size));
    }
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int size,
                           const void*, uint32_t) override
    {
        static_cast<KeptIndexBuffer*>(buffer)->bytes.resize(size_t(size));
        buffer->SetUpdateDescription(mode, secondMode, size_t(size));
    }
    void* BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size) override
    {
        auto& bytes = static_cast<KeptVertexBuffer*>(buffer)->bytes;
        return offset + size <= bytes.size() ? bytes.data() + offset : nullptr;
    }
    void* BeginWriteIndices(IndexBuffer* buffer, size_t first, size_t count) override
    {
        auto& bytes = static_cast<KeptIndexBuffer*>(buffer)->bytes;
        return (first + count) * 2 <= bytes.size() ? bytes.data() + first * 2 : nullptr;
    }
    void DeleteIndexBuffer(IndexBuffer* buffer) override { delete buffer; }
    void DeleteVertexBuffer(VertexBuffer* buffer) override { delete buffer; }
    void DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int,
                     const DrawBuffersRange* ranges, int, VertexDeclaration*, const ChannelAssigns&) override
    {
        draws.push_back({indices, streams[0].buffer, ranges[0]});
    }
    std::vector<Draw> draws;
};

// Installs the pooled factory for the scope.
struct PooledFactoryScope
{
    PooledFactoryScope() : previous(GetDynamicVBOFactory())
    {
        SetDynamicVBOFactory(&PooledDynamicGeometryBuffer::Create);
    }
    ~PooledFactoryScope() { SetDynamicVBOFactory(previous); }
    DynamicVBOFactory previous;
};
} // namespace

TEST(PooledDynamicGeometryBuffer, TheFactoryMakesEveryDevicesBufferAndChunksPlaceAsBefore)
{
    PooledFactoryScope factory;
    GetGraphicsCaps().hasNativeQuads = false;
    KeptBytesDevice device;
    ASSERT_NE(nullptr, dynamic_cast<PooledDynamicGeometryBuffer*>(&device.GetDynamicVBO()));

    // A non-indexed 8-vertex quad chunk becomes two quads' triangles.
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle quads;
    ASSERT_TRUE(vbo.GetChunk(12, 8, 0, kPrimitiveQuads, quads));
    EXPECT_TRUE(IsPooledChunk(quads.chunk));
    vbo.ReleaseChunk(quads, 8, 0);
    vbo.DrawChunk(quads, ChannelAssigns(), nullptr);
    ASSERT_EQ(1u, device.draws.size());
    ASSERT_EQ(12u, device.draws[0].range.indexCount);
    std::vector<uint16_t> indices(12);
    std::memcpy(indices.data(),
                static_cast<KeptIndexBuffer*>(device.draws[0].indices)->bytes.data() +
                    device.draws[0].range.firstIndexByte,
                24);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), indices);
    vbo.FreeChunk(quads);

    // Mode 2 (the Direct3D devices' form): two chunks share one 4 MB buffer, the second at the
    // first's end rounded up to its own stride.
    DynamicVBO* appended = CreateDynamicVBOForDevice(device, 2, 4194304u, 65536u);
    ASSERT_NE(nullptr, dynamic_cast<PooledDynamicGeometryBuffer*>(appended));
    DynamicVBOChunkHandle a, b;
    ASSERT_TRUE(appended->GetChunk(12, 5, 0, kPrimitiveTriangles, a));
    appended->ReleaseChunk(a, 5, 0);
    ASSERT_TRUE(appended->GetChunk(16, 3, 0, kPrimitiveTriangles, b));
    appended->ReleaseChunk(b, 3, 0);
    EXPECT_EQ(a.chunk->vertexBuffer, b.chunk->vertexBuffer);
    EXPECT_EQ(4194304u, a.chunk->vertexBuffer->GetBufferSize());
    EXPECT_EQ(0u, a.chunk->vertexByteOffset);
    EXPECT_EQ(64u, b.chunk->vertexByteOffset);
    appended->FreeChunk(a);
    appended->FreeChunk(b);
    appended->EndFrame();
    delete appended;
}

TEST(PooledDynamicGeometryBuffer, FreedRecordsReturnAtTheEndOfTheirFrameAlsoAcrossTheWrap)
{
    KeptBytesDevice device;
    PooledDynamicGeometryBuffer vbo(device, 1);
    DynamicVBOChunkHandle handle;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, handle));
    vbo.ReleaseChunk(handle, 3, 0);
    const size_t freeBefore = PooledDynamicGeometryBuffer::GetPoolFreeRecordCount();
    EXPECT_GE(PooledDynamicGeometryBuffer::GetPoolBlockCount(), 1u);

    // Freed during the frame: the handle lets go at once, the pool gets it at the frame's end.
    vbo.FreeChunk(handle);
    EXPECT_EQ(nullptr, handle.chunk);
    EXPECT_EQ(1u, vbo.GetPendingFreeCount());
    EXPECT_EQ(freeBefore, PooledDynamicGeometryBuffer::GetPoolFreeRecordCount());
    vbo.EndFrame();
    EXPECT_EQ(0u, vbo.GetPendingFreeCount());
    EXPECT_EQ(freeBefore + 1, PooledDynamicGeometryBuffer::GetPoolFreeRecordCount());

    // Stamped 2^32 - 2, the counter then wraps (2^32 - 1 is skipped): still recycled.
    PooledDynamicGeometryBuffer::SetSharedFrame(0xFFFFFFFEu);
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, handle));
    EXPECT_EQ(0xFFFFFFFEu, handle.chunk->frame);
    vbo.ReleaseChunk(handle, 3, 0);
    DynamicVBOChunkHandle later;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, later)); // a record in use stays out
    vbo.EndFrame();
    EXPECT_EQ(0u, PooledDynamicGeometryBuffer::GetSharedFrame());
    const size_t freeAtWrap = PooledDynamicGeometryBuffer::GetPoolFreeRecordCount();
    vbo.FreeChunk(handle);
    vbo.EndFrame();
    EXPECT_EQ(freeAtWrap + 1, PooledDynamicGeometryBuffer::GetPoolFreeRecordCount());
    EXPECT_EQ(1u, PooledDynamicGeometryBuffer::GetSharedFrame());
    vbo.FreeChunk(later);
    vbo.EndFrame();

    struct StampCase
    {
        uint32_t stamp, frame;
        bool recyclable;
    } cases[] = {{5, 5, true}, {4, 5, true}, {6, 5, false}, {0xFFFFFFFEu, 0, true}, {0xFFFFFFFFu, 7, false}};
    for (const StampCase& c : cases)
        EXPECT_EQ(c.recyclable, IsChunkStampRecyclable(c.stamp, c.frame)) << c.stamp << " at " << c.frame;
}

TEST(PooledDynamicGeometryBuffer, BlocksHold255RecordsAndGrowWhenFull)
{
    // Take every free record there is, then one more: a new block of 255 joins the chain.
    std::vector<DynamicVBOChunk*> taken;
    const size_t blocks = PooledDynamicGeometryBuffer::GetPoolBlockCount();
    const size_t free = PooledDynamicGeometryBuffer::GetPoolFreeRecordCount();
    for (size_t i = 0; i <= free; ++i)
        taken.push_back(AllocatePooledChunk());
    EXPECT_EQ(blocks + 1, PooledDynamicGeometryBuffer::GetPoolBlockCount());
    EXPECT_EQ(254u, PooledDynamicGeometryBuffer::GetPoolFreeRecordCount());
    EXPECT_EQ(-1, taken.back()->topology);
    EXPECT_EQ(0xFFFFFFFFu, taken.back()->frame);
    for (DynamicVBOChunk* chunk : taken)
        ReleasePooledChunk(chunk);
    EXPECT_EQ(free + 255, PooledDynamicGeometryBuffer::GetPoolFreeRecordCount());
    // A record the pool did not make is simply deleted.
    DynamicVBOChunk* foreign = new DynamicVBOChunk();
    EXPECT_FALSE(IsPooledChunk(foreign));
    ReleasePooledChunk(foreign);
}
