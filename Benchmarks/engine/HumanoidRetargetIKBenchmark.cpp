// Retargeting and humanoid IK of 1,000 humanoids sharing one rig, each with its own muscle pose
// and one hand goal: RetargetTo then SolveHumanoidIK per humanoid spread over the job queue's
// workers, against the same calls one after another on the calling thread. Prints the ratio.

#include "Benchmarks/RatioReporter.h"
#include "Runtime/Animation/HumanIK.h"
#include "Runtime/Animation/HumanPoseOperations.h"
#include "Runtime/Animation/HumanRetarget.h"
#include "Runtime/Animation/Tests/HumanRigTestSupport.h"
#include "Runtime/Foundation/Jobs/JobQueue.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Runs one per-humanoid function, Evaluate, over a shared crowd in two ways: as a for-each job
// group and as a plain loop. The crowd is built once and each Evaluate call restarts from an
// unchanged input pose, so repeated runs do the same work. main first runs both ways and compares
// a checksum of the results, and goes on to the timing only if they match. The job queue has to
// exist before that check and is destroyed on both ways out.
constexpr unsigned kHumanoidCount = 1000;

// pose is the input, set once. The other members are overwritten by each Evaluate. As no humanoid
// shares them with another, jobs need no lock.
struct Humanoid
{
    HumanPose pose;
    HumanPose work;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    SkeletonPose* scratch = nullptr;
};

struct HumanoidCrowd
{
    humanrig::HumanRig rig;
    // Owns the memory behind the skeleton pose pointers of the humanoids.
    ChainedBlockAllocator poses{1 << 20};
    std::vector<Humanoid> humanoids{kHumanoidCount};

    HumanoidCrowd()
    {
        for (unsigned i = 0; i < kHumanoidCount; ++i)
        {
            Humanoid& h = humanoids[i];
            // The argument takes seven values, from 0.1 (i % 7 = 0) to about 0.357 (i % 7 = 6), so
            // neighbours in the crowd differ.
            h.pose = humanrig::SpreadPose(0.1f + 0.3f * float(i % 7) / 7.0f);
            h.local = CreateSkeletonPose(*rig.skeleton, poses);
            h.global = CreateSkeletonPose(*rig.skeleton, poses);
            h.scratch = CreateSkeletonPose(*rig.skeleton, poses);
        }
    }

    // One humanoid's frame: retarget, then the IK step with one hand goal near the hand.
    void Evaluate(unsigned index)
    {
        // Writes go to this humanoid only and the rig is just read, which lets different indices
        // run at the same time.
        Humanoid& h = humanoids[index];
        RetargetTo(*rig.human, h.pose, nullptr, xform(), h.work, *h.local, *h.global);
        // Must come before the goal is set, since the goal is read from the hand's global
        // position.
        SkeletonPoseComputeGlobal(*rig.skeleton, *h.local, *h.global);
        HumanGoal& goal = h.work.m_GoalArray[kLeftHandGoal];
        // The offset is 0.15 units long (0.0025 + 0.01 + 0.01 = 0.0225, whose root is 0.15), so
        // the arm has a real but short way to go.
        goal.m_X.t = h.global->m_X.Get()[rig.Node(kLeftHand)].t + float4(0.05f, -0.1f, 0.1f, 0.0f);
        goal.m_WeightT = 1.0f;
        SolveHumanoidIK(*rig.human, h.work, *h.local, *h.global, *h.scratch);
    }

    // Adds one rotation component per humanoid in index order. The fixed order matters, because
    // float sums change with the order of their terms.
    float Checksum() const
    {
        float sum = 0.0f;
        for (const Humanoid& h : humanoids)
            sum += h.local->m_X.Get()[rig.Node(kLeftUpperArm)].q.x;
        return sum;
    }
};

HumanoidCrowd& Crowd()
{
    static HumanoidCrowd crowd;
    return crowd;
}

void EvaluateOnWorkers(HumanoidCrowd& crowd)
{
    JobQueue* queue = GetJobQueue();
    // The lambda captures nothing, so it converts to a plain function pointer, and the crowd
    // travels through the user pointer instead.
    const JobGroupID id = queue->ScheduleJobsForEach([](void* user, unsigned index)
                                                     { static_cast<HumanoidCrowd*>(user)->Evaluate(index); },
                                                     &crowd, kHumanoidCount, nullptr, JobGroupID(), 0);
    // Returning earlier would let the next run, or the checksum, touch humanoids that are still
    // being written.
    queue->WaitForJobGroup(id, true);
}

void EvaluateOnCallingThread(HumanoidCrowd& crowd)
{
    for (unsigned i = 0; i < kHumanoidCount; ++i)
        crowd.Evaluate(i);
}

void BM_HumanoidRetargetIKOnWorkers(benchmark::State& state)
{
    HumanoidCrowd& crowd = Crowd();
    for (auto _ : state)
    {
        EvaluateOnWorkers(crowd);
        benchmark::ClobberMemory();
    }
}

void BM_HumanoidRetargetIKCallingThread(benchmark::State& state)
{
    HumanoidCrowd& crowd = Crowd();
    for (auto _ : state)
    {
        EvaluateOnCallingThread(crowd);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_HumanoidRetargetIKOnWorkers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HumanoidRetargetIKCallingThread)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    CreateJobQueueForCores(static_cast<int>(std::thread::hardware_concurrency()));
    // Both forms must agree before their timing means anything.
    HumanoidCrowd& crowd = Crowd();
    EvaluateOnCallingThread(crowd);
    const float single = crowd.Checksum();
    EvaluateOnWorkers(crowd);
    const float queued = crowd.Checksum();
    // Exact equality is fair here, since each humanoid's result does not depend on the thread that
    // computes it. The finite test is needed too: two infinite sums would compare equal.
    if (single != queued || !std::isfinite(single))
    {
        std::printf("the workers' poses differ from the calling thread's (%g, %g)\n", queued, single);
        DestroyJobQueue();
        return 1;
    }
    std::printf("%u humanoids, %u workers\n", kHumanoidCount, GetJobQueueThreadCount());

    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_HumanoidRetargetIKOnWorkers", "BM_HumanoidRetargetIKCallingThread");
    benchmark::Shutdown();
    DestroyJobQueue();
    return 0;
}
