// Local to global transforms of a 100-node skeleton (a spine with branches, as a rig has) by
// SkeletonPoseComputeGlobal over xforms, against the same tree of parent × local products of
// 4 × 4 matrices, in the same run. Prints the ratio.

#include "Runtime/Animation/ChainedBlockAllocator.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Animation/XformMath.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/Thread.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cmath>
#include <vector>

namespace
{
// Builds one tree of nodes twice from the same local values, as xforms in a Skeleton with poses
// and as an array of matrices, and times the local to global pass over each. Both benchmarks and
// main share the one Rig that TheRig makes on first use; its local values are written only in the
// constructor, and each pass overwrites just its own global array. main runs both passes once
// untimed and prints where the last node ends up, then runs the benchmarks.
constexpr uint32_t kNodes = 100;

// Every tenth node starts a branch from the node ten places up; the others follow their
// predecessor.
int32_t ParentOf(uint32_t i)
{
    if (i == 0)
        return -1;
    // Node 20 hangs from 10, 21 from 20 and 29 from 28. The parent's index is below the node's
    // own, so one ascending pass finds each parent's global already computed.
    return i % 10 == 0 ? int32_t(i) - 10 : int32_t(i) - 1;
}

xform LocalOf(uint32_t i)
{
    xform x;
    x.t = float4(0.1f, 0.2f + 0.001f * float(i), -0.05f, 0.0f);
    // The w of 1 keeps the length at 1 or more before normalizing, so it never nears zero.
    x.q = FastNormalize(float4(0.05f * std::sin(float(i)), 0.1f, 0.02f * std::cos(float(i)), 1.0f));
    // With unit scale a matrix product gains no shear, which separate translation, rotation and
    // scale could not hold.
    x.s = float4(1.0f, 1.0f, 1.0f, 1.0f);
    return x;
}

struct Rig
{
    // Declared before the pointers and passed to all three Create calls, so it must live as long
    // as they are used.
    ChainedBlockAllocator allocator{1 << 16};
    Skeleton* skeleton = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    std::vector<Matrix4x4f> localMatrices;
    std::vector<Matrix4x4f> globalMatrices;
    Rig()
    {
        skeleton = CreateSkeleton(kNodes, 0, allocator);
        local = CreateSkeletonPose(*skeleton, allocator);
        global = CreateSkeletonPose(*skeleton, allocator);
        localMatrices.resize(kNodes);
        globalMatrices.resize(kNodes);
        for (uint32_t i = 0; i < kNodes; ++i)
        {
            skeleton->m_Node.Get()[i].m_ParentId = ParentOf(i);
            skeleton->m_ID.Get()[i] = i;
            const xform x = LocalOf(i);
            local->m_X.Get()[i] = x;
            localMatrices[i].SetTRS(Vector3f(x.t.x, x.t.y, x.t.z), Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w),
                                    Vector3f(x.s.x, x.s.y, x.s.z));
        }
    }
};

Rig& TheRig()
{
    static Rig rig;
    return rig;
}

void BM_SkeletonPoseComputeGlobal(benchmark::State& state)
{
    Rig& rig = TheRig();
    for (auto _ : state)
    {
        SkeletonPoseComputeGlobal(*rig.skeleton, *rig.local, *rig.global);
        benchmark::DoNotOptimize(rig.global->m_X.Get()[kNodes - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_Matrix4x4ChainProducts(benchmark::State& state)
{
    Rig& rig = TheRig();
    for (auto _ : state)
    {
        // The root has no parent: ParentOf(0) is -1, which is no valid index, so its local is
        // copied and the loop starts at 1.
        rig.globalMatrices[0] = rig.localMatrices[0];
        for (uint32_t i = 1; i < kNodes; ++i)
            MultiplyMatrices4x4(&rig.globalMatrices[ParentOf(i)], &rig.localMatrices[i],
                                &rig.globalMatrices[i]);
        benchmark::DoNotOptimize(rig.globalMatrices[kNodes - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}

BENCHMARK(BM_SkeletonPoseComputeGlobal)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Matrix4x4ChainProducts)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    // The two forms agree on the last node's position (a check that both compute the same tree).
    Rig& rig = TheRig();
    SkeletonPoseComputeGlobal(*rig.skeleton, *rig.local, *rig.global);
    rig.globalMatrices[0] = rig.localMatrices[0];
    for (uint32_t i = 1; i < kNodes; ++i)
        MultiplyMatrices4x4(&rig.globalMatrices[ParentOf(i)], &rig.localMatrices[i], &rig.globalMatrices[i]);
    // Node 99 is 18 steps from the root (down to 90, then by tens to 0), so its position depends
    // on a whole path of products.
    const float4 t = rig.global->m_X.Get()[kNodes - 1].t;
    const Vector3f p = rig.globalMatrices[kNodes - 1].GetPosition();
    std::printf("last node: xform (%.4f, %.4f, %.4f), matrix (%.4f, %.4f, %.4f)\n", t.x, t.y, t.z, p.x, p.y,
                p.z);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    // Leaves out the vector's last element, so Initialize is told of one argument fewer than the
    // array holds.
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_SkeletonPoseComputeGlobal", "BM_Matrix4x4ChainProducts");
    benchmark::Shutdown();
    return 0;
}
