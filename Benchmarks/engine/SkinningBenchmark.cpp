// CPU skinning: 8 skinned meshes of 12,500 vertices each (4 bones per vertex, normals and
// tangents) deformed as 8 jobs on the job queue, against the same 8 deformed in turn on one
// thread in the same run. A fresh record per mesh and frame, as the renderer makes them.
// Prints the ratio and the vertices per millisecond of both. Also the cost of blend shapes
// before the bones (one scratch block per mesh, two channels each moving every vertex),
// against the same meshes skinned without them.

#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Foundation/Utilities/VertexWeld.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshSkinning.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
// Deforms a set of made-up meshes in three ways: as jobs, in turn on the calling thread, and in
// turn with blend shapes added. Meshes and blend shape data are built once on first use and
// shared, while each deform gets a new record from MakeSkinBenchRecord that only points into them.
// The one-thread cases release the record themselves; the job case hands it to the job and does
// not touch it again. All cases write the same destination arrays, so one must have finished
// before another starts.
constexpr int kSkinBenchMeshes = 8;
constexpr int kSkinBenchVertices = 12500;
constexpr int kSkinBenchBones = 32;
// Bytes per vertex: ten floats, three for position, three for the normal and four for the tangent.
constexpr int kSkinBenchStride = 40;

// Records keep raw pointers into these vectors, so none may be resized while a record is in use.
struct SkinBenchMesh
{
    std::vector<float> source;
    std::vector<float> destination;
    std::vector<BoneInfluence> influences;
};

std::vector<SkinBenchMesh>& SkinBenchMeshes()
{
    static std::vector<SkinBenchMesh> meshes = []
    {
        std::vector<SkinBenchMesh> made(kSkinBenchMeshes);
        for (int m = 0; m < kSkinBenchMeshes; ++m)
        {
            SkinBenchMesh& mesh = made[m];
            mesh.source.resize(size_t(kSkinBenchVertices) * 10);
            mesh.destination.resize(mesh.source.size());
            mesh.influences.resize(kSkinBenchVertices);
            for (int v = 0; v < kSkinBenchVertices; ++v)
            {
                float* vertex = &mesh.source[size_t(v) * 10];
                // Position, then normal (0, 1, 0), then tangent (1, 0, 0) with -1 as its fourth
                // component. The mesh number is the z, so the meshes differ.
                const float values[10] = {float(v % 97), float(v % 13), float(m), 0, 1, 0, 1, 0, 0, -1};
                std::copy(values, values + 10, vertex);
                for (int i = 0; i < 4; ++i)
                {
                    mesh.influences[v].weight[i] = 0.25f;
                    // The steps 0, 7, 14 and 21 are all below 32, so the four bones differ. Vertex
                    // 30 gets bones 30, 5, 12 and 19.
                    mesh.influences[v].boneIndex[i] = (v + i * 7) % kSkinBenchBones;
                }
            }
        }
        return made;
    }();
    return meshes;
}

SkinMeshInfo* MakeSkinBenchRecord(SkinBenchMesh& mesh, int blendShapeCount = 0)
{
    // The blend shape count is fixed here, at allocation, so a caller that fills in weights must
    // ask for as many as it will write.
    SkinMeshInfo* info = SkinMeshInfo::Allocate(kSkinBenchBones, blendShapeCount);
    info->bonesPerVertex = 4;
    info->influences = mesh.influences.data();
    info->boneCount = kSkinBenchBones;
    for (int b = 0; b < kSkinBenchBones; ++b)
    {
        info->boneMatrices[b].SetIdentity();
        // Row 0, column 3 is the x translation, so bone b shifts by b along x. Vertex 0 blends
        // bones 0, 7, 14 and 21 at a quarter each and moves by 10.5.
        info->boneMatrices[b].Get(0, 3) = float(b);
    }
    info->source = mesh.source.data();
    info->destination = mesh.destination.data();
    info->sourceStride = info->destinationStride = kSkinBenchStride;
    // Offsets are in bytes from the start of a vertex: the normal follows three position floats
    // (12), the tangent three more (24). They must match the layout written in SkinBenchMeshes.
    info->normalOffset = 12;
    info->tangentOffset = 24;
    info->hasNormals = info->hasTangents = true;
    info->vertexCount = kSkinBenchVertices;
    return info;
}

void BM_SkinningJobs(benchmark::State& state)
{
    std::vector<SkinBenchMesh>& meshes = SkinBenchMeshes();
    JobQueue* queue = GetJobQueue();
    JobGroupID groups[kSkinBenchMeshes];
    for (auto _ : state)
    {
        // Each job writes only its own mesh's destination, so the jobs need no order among
        // themselves.
        for (int m = 0; m < kSkinBenchMeshes; ++m)
            groups[m] = queue->ScheduleJob(&DeformSkinnedMeshJob, MakeSkinBenchRecord(meshes[m]),
                                           JobGroupID(), JobQueue::kNormalJobQueuePriority);
        // All groups are waited for inside the iteration; otherwise the next one would schedule
        // jobs writing to destinations still being filled.
        for (JobGroupID& group : groups)
            queue->WaitForJobGroup(group, false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSkinBenchMeshes * kSkinBenchVertices);
}

void BM_SkinningOneThread(benchmark::State& state)
{
    std::vector<SkinBenchMesh>& meshes = SkinBenchMeshes();
    for (auto _ : state)
    {
        for (int m = 0; m < kSkinBenchMeshes; ++m)
        {
            // Making and releasing the record is timed too, as the job case also makes one per
            // mesh and iteration.
            SkinMeshInfo* info = MakeSkinBenchRecord(meshes[m]);
            DeformSkinnedMesh(*info);
            SkinMeshInfo::Release(info);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSkinBenchMeshes * kSkinBenchVertices);
}

// Two channels of one frame each, every vertex moved by both.
const BlendShapeData& SkinBenchBlendShapes()
{
    static const BlendShapeData data = []
    {
        BlendShapeData made;
        for (int c = 0; c < 2; ++c)
        {
            BlendShape frame;
            // Taken before this frame's vertices are appended, so it marks where its run begins: 0
            // for the first channel, 12500 for the second.
            frame.firstVertex = uint32_t(made.vertices.size());
            frame.vertexCount = kSkinBenchVertices;
            frame.hasNormals = frame.hasTangents = true;
            for (int v = 0; v < kSkinBenchVertices; ++v)
            {
                BlendShapeVertex offset;
                offset.vertex = Vector3f(0.01f * float(c + 1), 0.0f, 0.02f);
                offset.normal = Vector3f(0.0f, 0.001f, 0.0f);
                offset.tangent = Vector3f(0.001f, 0.0f, 0.0f);
                offset.index = uint32_t(v);
                made.vertices.push_back(offset);
            }
            BlendShapeChannel channel;
            // Also read before the push below, so channel 0 points at shape 0 and channel 1 at
            // shape 1.
            channel.frameIndex = int32_t(made.shapes.size());
            channel.frameCount = 1;
            made.shapes.push_back(frame);
            // Runs parallel to shapes, one entry per frame, so the two must be pushed together.
            made.fullWeights.push_back(100.0f);
            made.channels.push_back(channel);
        }
        return made;
    }();
    return data;
}

void BM_SkinningWithBlendShapesOneThread(benchmark::State& state)
{
    std::vector<SkinBenchMesh>& meshes = SkinBenchMeshes();
    const BlendShapeData& shapes = SkinBenchBlendShapes();
    for (auto _ : state)
    {
        for (int m = 0; m < kSkinBenchMeshes; ++m)
        {
            SkinMeshInfo* info = MakeSkinBenchRecord(meshes[m], 2);
            info->blendShapeWeightCount = 2;
            // Against full weights of 100 these are a half and a quarter. Scaled linearly, the x
            // offset before the bones is 0.5 × 0.01 + 0.25 × 0.02 = 0.01.
            info->blendShapeWeights[0] = 50.0f;
            info->blendShapeWeights[1] = 25.0f;
            // Only a pointer is stored; the data is a function static and outlives every record.
            info->blendShapeData = &shapes;
            DeformSkinnedMesh(*info);
            SkinMeshInfo::Release(info);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSkinBenchMeshes * kSkinBenchVertices);
}

BENCHMARK(BM_SkinningJobs)->MinTime(0.3)->UseRealTime();
BENCHMARK(BM_SkinningOneThread)->MinTime(0.3)->UseRealTime();
BENCHMARK(BM_SkinningWithBlendShapesOneThread)->MinTime(0.3)->UseRealTime();

void PrintSkinVerticesPerMillisecond(const RatioReporter& reporter, const char* name)
{
    // A benchmark without a recorded time, such as one left out by a command-line filter, prints
    // nothing, and a time of zero never reaches the division.
    auto found = reporter.functionTimes.find(name);
    if (found == reporter.functionTimes.end() || found->second <= 0)
        return;
    // Adjusted real time is in nanoseconds per iteration.
    const double perMillisecond = double(kSkinBenchMeshes) * kSkinBenchVertices / (found->second / 1e6);
    // Skips the three characters of the BM_ prefix, so the name must have it. At 2,000,000 ns per
    // iteration, the 100,000 vertices give 50,000 per millisecond.
    std::printf("%s: %.0f vertices per millisecond\n", name + 3, perMillisecond);
}
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    CreateJobQueueForCores(int(std::max(1u, std::thread::hardware_concurrency())));
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("threads: %u workers + the caller\n", GetJobQueueThreadCount());
    reporter.PrintRatio("BM_SkinningJobs", "BM_SkinningOneThread");
    // The plain one-thread case is the baseline again, so this ratio shows what the blend shapes
    // add and not the effect of threads.
    reporter.PrintRatio("BM_SkinningWithBlendShapesOneThread", "BM_SkinningOneThread");
    PrintSkinVerticesPerMillisecond(reporter, "BM_SkinningJobs");
    PrintSkinVerticesPerMillisecond(reporter, "BM_SkinningOneThread");
    benchmark::Shutdown();
    DestroyJobQueue();
    return 0;
}
