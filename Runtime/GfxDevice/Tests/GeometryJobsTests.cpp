// Geometry jobs over the dynamic geometry buffer: block placement by stride, the larger-first
// order, and every block inside the chunk whatever the strides.

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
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

class JobDevice : public GfxDevice
{
public:
    // The buffers the device's helpers made come from this class: they go back to it
    // before its part of the object is gone.
    ~JobDevice() override
    {
        ReleaseDynamicVBO();
        OnDelete();
    }
    IndexBuffer* CreateIndexBuffer() override { return new BytesIndexBuffer(); }
    VertexBuffer* CreateVertexBuffer() override { return new BytesVertexBuffer(); }
    void DeleteIndexBuffer(IndexBuffer* buffer) override { delete buffer; }
    void DeleteVertexBuffer(VertexBuffer* buffer) override { delete buffer; }
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int size,
                            const void*, uint32_t) override
    {
        static_cast<BytesVertexBuffer*>(buffer)->bytes.resize(size_t(size));
        buffer->SetUpdateDescription(mode, secondMode, size_t(size));
    }
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int size,
                           const void*, uint32_t) override
    {
        static_cast<BytesIndexBuffer*>(buffer)->bytes.resize(size_t(size));
        buffer->SetUpdateDescription(mode, secondMode, size_t(size));
    }
    void* BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size) override
    {
        auto& bytes = static_cast<BytesVertexBuffer*>(buffer)->bytes;
        return offset + size <= bytes.size() ? bytes.data() + offset : nullptr;
    }
    void* BeginWriteIndices(IndexBuffer* buffer, size_t first, size_t count) override
    {
        auto& bytes = static_cast<BytesIndexBuffer*>(buffer)->bytes;
        return (first + count) * 2 <= bytes.size() ? bytes.data() + first * 2 : nullptr;
    }
};

std::vector<GeometryJobData*> gRun;
void RecordJob(GeometryJobData* data)
{
    gRun.push_back(data);
}

TEST(GeometryJobs, DynamicBlocksFollowTheirStridesAndLieInsideTheChunk)
{
    struct Job
    {
        uint32_t stride, vertices, indices, sizeWord;
    };
    struct Case
    {
        std::vector<Job> jobs;
        std::vector<uint32_t> offsets; // per instruction, in the given order
        uint32_t chunkVertices;
        std::vector<int> runOrder;
    };
    const Case cases[] = {
        // 36 bytes rounded up to 48 for the second stride; 96 bytes are 8 vertices of 12.
        {{{12, 3, 3, 0}, {16, 3, 6, 0}}, {0, 48}, 8, {0, 1}},
        // The larger job goes first: the 16-byte block at 0, the 4-byte one after it.
        {{{4, 1, 0, 1}, {16, 1, 0, 10}}, {16, 0}, 5, {1, 0}},
        {{{8, 2, 0, 5}, {12, 1, 0, 5}, {8, 1, 0, 9}}, {8, 24, 0}, 5, {2, 0, 1}},
    };
    for (const Case& c : cases)
    {
        JobDevice device;
        std::vector<GeometryJobData> data(c.jobs.size());
        std::vector<GeometryJobInstruction> instructions(c.jobs.size());
        for (size_t i = 0; i < c.jobs.size(); ++i)
        {
            instructions[i].fence = GeometryJobFence(5);
            instructions[i].data = &data[i];
            instructions[i].dynamicStride = c.jobs[i].stride;
            instructions[i].dynamicVertexCount = c.jobs[i].vertices;
            instructions[i].dynamicIndexCount = c.jobs[i].indices;
            data[i].vertexCountOrSize = c.jobs[i].sizeWord;
        }
        DynamicVBOChunkHandle chunk;
        gRun.clear();
        device.ScheduleDynamicGeometryJobs(&RecordJob, instructions.data(), int(instructions.size()),
                                           kPrimitiveTriangles, &chunk);
        ASSERT_NE(chunk.chunk, nullptr);
        EXPECT_EQ(chunk.chunk->vertexCount, c.chunkVertices);
        EXPECT_EQ(chunk.chunk->stride, c.jobs[0].stride);
        ASSERT_EQ(gRun.size(), c.jobs.size());
        const uint8_t* base = nullptr;
        for (size_t i = 0; i < c.jobs.size(); ++i)
            if (c.offsets[i] == 0)
                base = static_cast<const uint8_t*>(data[i].vertexData);
        ASSERT_NE(base, nullptr);
        uint32_t indexRun = 0;
        for (size_t k = 0; k < c.runOrder.size(); ++k)
        {
            const int i = c.runOrder[k];
            EXPECT_EQ(gRun[k], &data[size_t(i)]);
            const uint32_t offset = uint32_t(static_cast<const uint8_t*>(data[size_t(i)].vertexData) - base);
            EXPECT_EQ(offset, c.offsets[size_t(i)]);
            EXPECT_LE(offset + c.jobs[size_t(i)].stride * c.jobs[size_t(i)].vertices,
                      c.chunkVertices * c.jobs[0].stride);
            EXPECT_EQ(data[size_t(i)].vertexCountOrSize, c.jobs[size_t(i)].vertices);
            if (c.jobs[size_t(i)].indices > 0)
                indexRun += c.jobs[size_t(i)].indices;
            else
                EXPECT_EQ(data[size_t(i)].indexData, nullptr);
        }
        EXPECT_TRUE(device.GetGeometryJobTasks().IsOutstanding(5));
        device.EndGeometryJob(5);
        EXPECT_FALSE(device.GetGeometryJobTasks().IsOutstanding(5));
        device.GetDynamicVBO().FreeChunk(chunk);
    }
}
} // namespace

namespace
{
TEST(GeometryJobs, FencesFromTheListAreReleasedByTheirEndAndTheFrameEnd)
{
    JobDevice device;
    IDFreeList& fences = device.GetGeometryJobTasks().GetFences();
    GeometryJobFence ids[3];
    GeometryJobData data[3];
    GeometryJobInstruction instructions[3];
    for (int i = 0; i < 3; ++i)
    {
        ids[i] = fences.Allocate();
        instructions[i].fence = ids[i];
        instructions[i].data = &data[i];
        instructions[i].dynamicStride = 4;
        instructions[i].dynamicVertexCount = 1;
        DynamicVBOChunkHandle chunk;
        device.ScheduleDynamicGeometryJobs(&RecordJob, &instructions[i], 1, kPrimitiveTriangles, &chunk);
        device.GetDynamicVBO().FreeChunk(chunk);
    }
    device.EndGeometryJob(ids[0]);
    EXPECT_FALSE(fences.IsAllocated(ids[0]));
    EXPECT_TRUE(fences.IsAllocated(ids[1]));
    device.EndGeometryJobFrame();
    for (GeometryJobFence id : ids)
    {
        EXPECT_FALSE(fences.IsAllocated(id));
        EXPECT_FALSE(device.GetGeometryJobTasks().IsOutstanding(id));
        device.EndGeometryJob(id); // already finished: nothing
    }
    // A reused index comes with a new generation; the old fence stays finished.
    const GeometryJobFence reused = fences.Allocate();
    EXPECT_EQ(reused & IDFreeList::kIndexMask, ids[2] & IDFreeList::kIndexMask);
    EXPECT_NE(reused, ids[2]);
}
} // namespace
