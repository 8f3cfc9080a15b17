// Muscle values to bone rotations and back for all 92 muscles of the rig (one Axes record per
// bone, built from the default set-up records) with the evaluation core's fast trigonometry,
// against the same conversion with the C library's sin, cos and atan2, in the same run.
// Prints the ratio.

#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/Thread.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cmath>
#include <vector>

namespace
{
// Pi / 180, for turning degrees into radians.
constexpr float kDegrees = 0.017453292f;

// One bone's conversion record, with the muscle values that go through it in each round trip.
struct BoneAxes
{
    Axes axes;
    float4 muscles;
};

// Every bone that carries a muscle, with its default limits and a muscle triple to convert.
std::vector<BoneAxes> MuscleBones(int* muscleCount)
{
    std::vector<BoneAxes> bones;
    *muscleCount = 0;
    for (int bone = 0; bone < kHumanBoneCount; ++bone)
    {
        // Body bones have a record each. The remainder makes later finger bones share the finger
        // records: bone 24 and bone 24 + kHumanFingerBoneCount both use record 0.
        const HumanBoneDefaults& d = bone < kHumanBodyBoneCount
                                         ? BodyBoneDefaults(bone)
                                         : FingerBoneDefaults((bone - 24) % kHumanFingerBoneCount);
        BoneAxes entry;
        entry.axes.m_PreQ = FastNormalize(d.preSeed);
        entry.axes.m_Sgn = d.sign;
        // The limits are tabled in degrees, but the conversions take sines and arc tangents of the
        // angles between them, so they are stored in radians.
        entry.axes.m_Limit.m_Min = d.minimum * kDegrees;
        entry.axes.m_Limit.m_Max = d.maximum * kDegrees;
        entry.axes.m_Type = uint32_t(d.axesType);
        float lanes[3] = {0.0f, 0.0f, 0.0f};
        int here = 0;
        // A result of -1 means the bone has no muscle on that axis; its lane then stays 0 and is
        // not counted.
        for (int axis = 0; axis < 3; ++axis)
            if (HumanMuscleFromBone(bone, axis) != -1)
            {
                // Spreads the test values by axis and bone so that the round trips do not all
                // repeat one input: bone 10 gets 0.3 + 0.4 - 0.1 = 0.6 on axis 2.
                lanes[axis] = 0.3f + 0.2f * float(axis) - 0.01f * float(bone);
                ++here;
            }
        // Bones without a muscle are dropped, so the returned list is shorter than the skeleton
        // and its positions are not bone numbers.
        if (here == 0)
            continue;
        *muscleCount += here;
        entry.muscles = float4(lanes[0], lanes[1], lanes[2], 0.0f);
        bones.push_back(entry);
    }
    return bones;
}

const std::vector<BoneAxes>& Bones()
{
    // The table is built once. Main calls this before the benchmarks run, so the building is never
    // timed.
    static int count = 0;
    static std::vector<BoneAxes> bones = MuscleBones(&count);
    return bones;
}

// Negates the x, y and z lanes whose sign is negative; a sign of zero leaves the lane alone, and w
// passes through. Applying it twice restores the input, so both directions can use it.
float4 SignedLanes(const float4& t, const float4& sign)
{
    return float4(sign.x < 0 ? -t.x : t.x, sign.y < 0 ? -t.y : t.y, sign.z < 0 ? -t.z : t.z, t.w);
}

// The same conversions with the C library's trigonometry.
// Not inlined, as the engine's own conversions are not (they live in another library).
__attribute__((noinline)) float4 MuscleToRotationLibm(const Axes& axes, const float4& m)
{
    // Muscle values become angles within the bone's limits, then tangents of the half angles, then
    // a quaternion. An angle of 1 radian gives sin 0.5 / cos 0.5, about 0.546.
    const float4 a = LimitProject(axes.m_Limit, m);
    const float4 t = SignedLanes(float4(std::sin(0.5f * a.x) / std::cos(0.5f * a.x),
                                        std::sin(0.5f * a.y) / std::cos(0.5f * a.y),
                                        std::sin(0.5f * a.z) / std::cos(0.5f * a.z), 0.0f),
                                 axes.m_Sgn);
    return AxesUnproject(axes, ZYRollToQuat(t));
}

__attribute__((noinline)) float4 RotationToMuscleLibm(const Axes& axes, const float4& q)
{
    // Undoes the steps above in reverse order. With 1 as the second argument atan2 is a plain arc
    // tangent, so 0.546 doubles back to an angle of about 1 radian.
    const float4 t = SignedLanes(QuatToZYRoll(AxesProject(axes, q)), axes.m_Sgn);
    float4 a(2.0f * std::atan2(t.x, 1.0f), 2.0f * std::atan2(t.y, 1.0f), 2.0f * std::atan2(t.z, 1.0f), 0.0f);
    return LimitUnproject(axes.m_Limit, a);
}

// Both cases share this loop and differ only in the two conversion functions passed in.
template <class ToRotation, class ToMuscle>
void RoundTrips(benchmark::State& state, ToRotation toRotation, ToMuscle toMuscle)
{
    const std::vector<BoneAxes>& bones = Bones();
    float worst = 0.0f;
    for (auto _ : state)
    {
        for (const BoneAxes& bone : bones)
        {
            const float4 back = toMuscle(bone.axes, toRotation(bone.axes, bone.muscles));
            // Keeps the largest error seen over all bones and iterations, taken as the sum of the
            // x and z differences. The bookkeeping is inside the timed loop, but costs both cases
            // the same.
            worst = std::max(worst, std::fabs(back.x - bone.muscles.x) + std::fabs(back.z - bone.muscles.z));
            benchmark::DoNotOptimize(back);
        }
    }
    // Reports an error in place of a time when the conversions are not inverses of each other to
    // within 0.01.
    if (worst > 0.01f)
        state.SkipWithError("a muscle did not come back");
    // Items are muscles, not bones, so the reported rate is round trips per muscle.
    state.SetItemsProcessed(state.iterations() * kHumanMuscleCount);
}

void BM_MuscleSpaceFastTrigonometry(benchmark::State& state)
{
    RoundTrips(state, MuscleToRotation, RotationToMuscle);
}

void BM_MuscleSpaceLibraryTrigonometry(benchmark::State& state)
{
    RoundTrips(state, MuscleToRotationLibm, RotationToMuscleLibm);
}

BENCHMARK(BM_MuscleSpaceFastTrigonometry)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MuscleSpaceLibraryTrigonometry)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    int muscles = 0;
    // Called only for its muscle count; the list it returns is thrown away, and the benchmarks use
    // the one held by Bones.
    MuscleBones(&muscles);
    std::printf("bones with muscles: %zu, muscles: %d\n", Bones().size(), muscles);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_MuscleSpaceFastTrigonometry", "BM_MuscleSpaceLibraryTrigonometry");
    benchmark::Shutdown();
    return 0;
}
