// Reading a 65,000-vertex mesh (positions, normals, tangents, colours, one uv set, bone
// weights, a triangle list) stored at compression level 2, which decodes the packed channels,
// against the same mesh stored plain, read by the same streamed reader in the same run.
// Prints the ratio and both stored sizes.

#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Tests/IgnoredLogHandler.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Stays below 65,536 so that each vertex number fits the 16-bit index buffer filled below.
constexpr uint32_t kDecodeBenchVertices = 65000;

Mesh* NewDecodeBenchMesh()
{
    // The cast is unchecked and relies on the class ID being Mesh's own. The class must be
    // registered and the class tables initialised first, which main does before any benchmark
    // runs.
    return static_cast<Mesh*>(
        Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Sizes the skin and vertex storage first, then builds each channel in a plain vector and copies
// it in with WriteChannel. The values vary smoothly from vertex to vertex and are the same on
// every run, so the stored sizes are repeatable.
void FillDecodeBenchMesh(Mesh& mesh)
{
    // One bit per channel. The set has to cover each channel written with WriteChannel below; bone
    // weights are not in it because they live in the separate skin array.
    const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) |
                              (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0) |
                              (1u << kShaderChannelTangent);
    mesh.GetSkin().resize_initialized(kDecodeBenchVertices);
    mesh.GetVertexData().ResizeWithChannels(kDecodeBenchVertices, channels, 0,
                                            kVertexStreamsSkinnedHotColdSplit, kVertexChannelsDefault);
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uvs;
    std::vector<Vector4f> tangents;
    std::vector<ColorRGBA32> colors;
    for (uint32_t v = 0; v < kDecodeBenchVertices; ++v)
    {
        // An angle in radians. The last vertex reaches about 65, so positions wind a little over
        // ten times round a circle of radius 10, and a / 65 keeps the second texture coordinate
        // between 0 and 1.
        const float a = float(v) * 0.001f;
        positions.push_back(Vector3f(std::cos(a) * 10.0f, float(v % 250) * 0.04f, std::sin(a) * 10.0f));
        normals.push_back(Vector3f(std::cos(a), 0.0f, std::sin(a)));
        // The tangent is the direction of travel round the circle, at right angles to the normal.
        // Its w alternates between -1 for even vertices and 1 for odd ones, so both signs are
        // stored.
        tangents.push_back(Vector4f(-std::sin(a), 0.0f, std::cos(a), v % 2 ? 1.0f : -1.0f));
        uvs.push_back(Vector2f(float(v % 250) / 250.0f, a / 65.0f));
        // The first two bytes are the low and high halves of the vertex number: vertex 300 gives
        // 44 and 1.
        colors.push_back(ColorRGBA32(uint8_t(v), uint8_t(v >> 8), 128, 255));
        BoneInfluence& influence = mesh.GetSkin()[v];
        // The three weights add up to one; the fourth keeps the value it got when the skin was
        // resized.
        influence.weight[0] = 0.6f;
        influence.weight[1] = 0.3f;
        influence.weight[2] = 0.1f;
        // Each run of 100 vertices shares four neighbouring bones out of 40, wrapping at the end:
        // vertex 3950 gets bones 39, 0, 1 and 2.
        for (int k = 0; k < 4; ++k)
            influence.boneIndex[k] = int((v / 100 + k) % 40);
    }
    mesh.WriteChannel(kShaderChannelVertex, positions.data(), sizeof(Vector3f), 0, kDecodeBenchVertices);
    mesh.WriteChannel(kShaderChannelNormal, normals.data(), sizeof(Vector3f), 0, kDecodeBenchVertices);
    mesh.WriteChannel(kShaderChannelTangent, tangents.data(), sizeof(Vector4f), 0, kDecodeBenchVertices);
    mesh.WriteChannel(kShaderChannelTexCoord0, uvs.data(), sizeof(Vector2f), 0, kDecodeBenchVertices);
    mesh.WriteChannel(kShaderChannelColor, colors.data(), sizeof(ColorRGBA32), 0, kDecodeBenchVertices);
    std::vector<uint16_t> indices;
    // Separate triangles that share no vertices. The bound stops before an incomplete one: 65,000
    // vertices give 21,666 triangles and 64,998 indices, and the last two vertices are in none.
    for (uint32_t v = 0; v + 2 < kDecodeBenchVertices; v += 3)
        indices.insert(indices.end(), {uint16_t(v), uint16_t(v + 1), uint16_t(v + 2)});
    // The buffer is sized in bytes, two for each index, and is left unfilled because the copy on
    // the next line overwrites all of it.
    mesh.GetIndexBuffer().resize_uninitialized(indices.size() * 2);
    std::memcpy(mesh.GetIndexBuffer().data(), indices.data(), indices.size() * 2);
    SubMesh& sub = mesh.GetSubMeshes()[0];
    // Counts indices, not triangles.
    sub.indexCount = uint32_t(indices.size());
    sub.vertexCount = kDecodeBenchVertices;
}

struct StoredDecodeBenchMeshes
{
    dynamic_array<uint8_t> plain{kMemDynamicArray};
    dynamic_array<uint8_t> compressed{kMemDynamicArray};
};

// Serialises the mesh with whatever compression level it has at the time of the call.
dynamic_array<uint8_t> WriteDecodeBenchMesh(Mesh& mesh)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    WriteObjectToBytes(bytes, mesh, 0);
    return bytes;
}

const StoredDecodeBenchMeshes& DecodeBenchStored()
{
    // Built once, on the first call, and shared by both cases and by main. The benchmarks call
    // this while passing arguments, before their timed loop starts, so neither building nor
    // writing the mesh is measured.
    static StoredDecodeBenchMeshes stored = []
    {
        StoredDecodeBenchMeshes made;
        Mesh* mesh = NewDecodeBenchMesh();
        FillDecodeBenchMesh(*mesh);
        made.plain = WriteDecodeBenchMesh(*mesh);
        // Set only after the plain copy is written. Both byte arrays thus come from one mesh and
        // differ only by compression level.
        mesh->SetMeshCompression(2);
        made.compressed = WriteDecodeBenchMesh(*mesh);
        Object::DestroySingleObject(mesh);
        return made;
    }();
    return stored;
}

void ReadDecodeBenchMesh(benchmark::State& state, const dynamic_array<uint8_t>& bytes)
{
    // A single mesh is read into again and again, so creating and destroying the object stays
    // outside the timing, while replacing the previous contents is part of it.
    Mesh* mesh = NewDecodeBenchMesh();
    for (auto _ : state)
    {
        ReadObjectFromBytes(*mesh, bytes, 0);
        // Catches a read that failed or stopped early, which would otherwise pass for a fast one.
        // Only the vertex count is compared, not the channel values.
        if (mesh->GetVertexCount() != kDecodeBenchVertices)
            state.SkipWithError("the mesh did not read back whole");
        benchmark::DoNotOptimize(mesh->GetVertexDataPointer());
    }
    Object::DestroySingleObject(mesh);
    state.SetItemsProcessed(state.iterations() * kDecodeBenchVertices);
}

void BM_ReadCompressedMesh(benchmark::State& state)
{
    ReadDecodeBenchMesh(state, DecodeBenchStored().compressed);
}

void BM_ReadPlainMesh(benchmark::State& state)
{
    ReadDecodeBenchMesh(state, DecodeBenchStored().plain);
}

BENCHMARK(BM_ReadCompressedMesh)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPlainMesh)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    Object::StaticInitialize();
    CreateLogOnceSet();
    // Registration comes before the class tables are initialised, and all of this start-up comes
    // before the first mesh is produced.
    Mesh::RegisterClass();
    Object::InitializeAllClasses();
    Object::CallInitializeClass();
    ignoredlog::Install();
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // If a command-line filter left out both cases, this call is the one that builds the stored
    // meshes.
    std::printf("stored sizes: plain %zu bytes, level 2 %zu bytes\n", DecodeBenchStored().plain.size(),
                DecodeBenchStored().compressed.size());
    reporter.PrintRatio("BM_ReadCompressedMesh", "BM_ReadPlainMesh");
    benchmark::Shutdown();
    return 0;
}
