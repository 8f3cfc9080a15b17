// Dynamic batching of 300-vertex meshes (position, normal, texture coordinates) into one
// dynamic-buffer chunk through the base device, against a plain loop that transforms the
// same vertices and shifts the same indices into one array.
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Times two ways of putting 20 meshes into one vertex and index stream and prints how they
// compare. Both benchmarks read the same static Fixture, so they work on identical vertices,
// indices and matrices. The batching side runs GfxDevice's dynamic batching on a MemoryDevice,
// whose buffers are byte vectors, so the result lands in ordinary memory. The plain side does the
// work by hand into vectors allocated before its timed loop. main runs both under a RatioReporter
// and divides their times.
const int kMeshVertices = 300;
const int kMeshIndices = 1500;
const int kMeshes = 20;

// BeginWriteVertices hands out pointers into bytes, so a later resize can leave an earlier pointer
// stale.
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

// Keeps buffer bytes in memory and draws nothing.
class MemoryDevice : public GfxDevice
{
public:
    IndexBuffer* CreateIndexBuffer() override { return new BytesIndexBuffer(); }
    VertexBuffer* CreateVertexBuffer() override { return new BytesVertexBuffer(); }
    void DeleteIndexBuffer(IndexBuffer* buffer) override { delete buffer; }
    void DeleteVertexBuffer(VertexBuffer* buffer) override { delete buffer; }
    // Sizes the store and notes the modes and size on the buffer. The data pointer is ignored, so
    // contents passed here do not arrive. The cast relies on the buffer having come from this
    // device's CreateVertexBuffer.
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
    // offset and size are in bytes. A range that runs past the store gives nullptr; one that stops
    // exactly at its end is accepted.
    void* BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size) override
    {
        auto& bytes = static_cast<BytesVertexBuffer*>(buffer)->bytes;
        return offset + size <= bytes.size() ? bytes.data() + offset : nullptr;
    }
    // first and count are in 16-bit indices, hence the factor 2: a batch of 20 * 1500 = 30000
    // indices needs 60000 bytes.
    void* BeginWriteIndices(IndexBuffer* buffer, size_t first, size_t count) override
    {
        auto& bytes = static_cast<BytesIndexBuffer*>(buffer)->bytes;
        return (first + count) * 2 <= bytes.size() ? bytes.data() + first * 2 : nullptr;
    }
};

// data points into this object's own vertices, so a copy of a Fixture would still read the
// original's memory.
struct Fixture
{
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    BatchVertexSource data;
    Matrix4x4f matrices[kMeshes];
    Fixture()
    {
        for (int v = 0; v < kMeshVertices; ++v)
        {
            // Vertex 8, for example, becomes 8, 1, 1 for the position, 0, 1, 0 for the normal and
            // 0.25, 8/300 for the texture coordinates.
            const float vertex[8] = {float(v), float(v % 7), 1, 0, 1, 0, 0.25f, float(v) / kMeshVertices};
            vertices.insert(vertices.end(), vertex, vertex + 8);
        }
        // 7 and 300 share no factor, so 300 indices in a row visit each vertex once in scattered
        // order, and 1500 make five such rounds. i = 43 gives 301 % 300 = 1.
        for (int i = 0; i < kMeshIndices; ++i)
            indices.push_back(uint16_t((i * 7) % kMeshVertices));
        // Taken after the fill, because inserting can move the vector's memory.
        data.data = reinterpret_cast<const uint8_t*>(vertices.data());
        // Eight floats of 4 bytes; the normal starts after three of them (12) and the texture
        // coordinates after six (24).
        data.stride = 32;
        data.vertexCount = kMeshVertices;
        data.channelOffsets[kShaderChannelVertex] = 0;
        data.channelOffsets[kShaderChannelNormal] = 12;
        data.channelOffsets[kShaderChannelTexCoord0] = 24;
        for (int m = 0; m < kMeshes; ++m)
        {
            matrices[m].Get(0, 3) = float(m);
            matrices[m].Get(0, 0) = 1.5f;
        }
    }
};
Fixture& GetFixture()
{
    static Fixture f;
    return f;
}

const uint32_t kChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);

void BM_DynamicBatchMesh(benchmark::State& state)
{
    Fixture& f = GetFixture();
    MemoryDevice device;
    ChannelAssigns assigns;
    DynamicBatchMeshData part;
    part.vertices = &f.data;
    part.vertexCount = kMeshVertices;
    part.indices = f.indices.data();
    part.indexCount = kMeshIndices;
    for (auto _ : state)
    {
        // The limits cover the whole batch: 6000 vertices and 30000 indices.
        device.BeginDynamicBatching(assigns, kChannels, kMeshes * kMeshVertices, kMeshes * kMeshIndices,
                                    kPrimitiveTriangles, nullptr);
        for (int m = 0; m < kMeshes; ++m)
            device.DynamicBatchMesh(f.matrices[m], part);
        benchmark::DoNotOptimize(GetDynamicBatchState().vertexWrite);
        device.EndDynamicBatching(TransformType(0));
        // Inside the loop, so that each iteration is a whole frame for the dynamic buffer.
        device.EndDynamicVBOFrame();
    }
    state.SetItemsProcessed(state.iterations() * kMeshes * kMeshVertices);
}

void BM_PlainTransformLoop(benchmark::State& state)
{
    Fixture& f = GetFixture();
    std::vector<float> out(size_t(kMeshes) * kMeshVertices * 8);
    std::vector<uint16_t> outIndices(size_t(kMeshes) * kMeshIndices);
    for (auto _ : state)
    {
        float* o = out.data();
        uint16_t* oi = outIndices.data();
        for (int m = 0; m < kMeshes; ++m)
        {
            const Matrix4x4f& matrix = f.matrices[m];
            // Shifts a mesh's indices to its own vertices in the shared array. The largest result
            // is 19 * 300 + 299 = 5999, which fits 16 bits.
            const uint16_t offset = uint16_t(m * kMeshVertices);
            for (int i = 0; i < kMeshIndices; ++i)
                *oi++ = uint16_t(f.indices[size_t(i)] + offset);
            for (int v = 0; v < kMeshVertices; ++v)
            {
                const float* in = f.vertices.data() + size_t(v) * 8;
                const Vector3f p = matrix.MultiplyPoint3(Vector3f(in[0], in[1], in[2]));
                const Vector3f n = matrix.MultiplyVector3(Vector3f(in[3], in[4], in[5]));
                o[0] = p.x, o[1] = p.y, o[2] = p.z, o[3] = n.x, o[4] = n.y, o[5] = n.z;
                // The 8 bytes are the two texture coordinates, which the matrix does not touch.
                std::memcpy(o + 6, in + 6, 8);
                o += 8;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(outIndices.data());
        // Makes the compiler treat the stores to both arrays as seen, so it cannot drop them.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMeshes * kMeshVertices);
}

BENCHMARK(BM_DynamicBatchMesh)->MinTime(0.2);
BENCHMARK(BM_PlainTransformLoop)->MinTime(0.2);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.functionTimes.find("BM_DynamicBatchMesh");
    auto base = reporter.functionTimes.find("BM_PlainTransformLoop");
    // A benchmark filter on the command line can leave one of the two out; then there is no ratio
    // to print.
    if (ours != reporter.functionTimes.end() && base != reporter.functionTimes.end() && base->second > 0)
    {
        const double ratio = ours->second / base->second;
        std::printf("DynamicBatchMesh / PlainTransformLoop: %.3f (%+.1f%%)\n", ratio, (ratio - 1.0) * 100.0);
    }
    benchmark::Shutdown();
    return 0;
}
