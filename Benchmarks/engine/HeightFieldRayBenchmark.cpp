// Rays against a 1025 x 1025 height field of rolling hills, and what a change of its heights
// costs: a 33 x 33 patch against the whole field, the same bounds kept. Prints the ratio of
// the patch to the whole field (the chunks a patch touches against all of them).
#include "Benchmarks/RatioReporter.h"

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
using namespace physx;

// Times 100,000 raycasts against a PhysX height field, and the rewriting of a small patch or of
// all its samples. One Setup, made by main before the benchmarks start, owns the scene, the field
// and the prepared rays, and the cases reach it through a global pointer. The two rewriting cases
// share one function and alter that field in place, so its heights carry over from one case to the
// next.
const PxU32 kSide = 1025;
const int kRays = 100000;

class Allocator : public PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        // PhysX expects 16-byte alignment, and aligned_alloc wants a size that is a multiple of
        // it, so the size is rounded up: 20 becomes 32.
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* pointer) override { std::free(pointer); }
};
class Errors : public PxErrorCallback
{
public:
    void reportError(int, const char* message, const char*, int) override
    {
        std::fprintf(stderr, "%s\n", message);
    }
};

PxU32 HillSample(PxU32 r, PxU32 c, float lift)
{
    const float h = 4000.0f + 3000.0f * std::sin(float(r) * 0.013f) * std::cos(float(c) * 0.017f) + lift;
    // The height goes in the low 16 bits of the sample and the rest stay zero. Values run from
    // about 1000 to 7100 with the largest lift, well inside int16_t.
    return PxU32(uint16_t(int16_t(h)));
}

struct Setup
{
    Allocator allocator;
    Errors errors;
    // Members are initialised in order of declaration: the allocator and error callback must stay
    // above the foundation, and the foundation above the physics object.
    PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
    PxPhysics* physics =
        PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale(), false, nullptr);
    PxScene* scene = nullptr;
    PxHeightField* field = nullptr;
    std::vector<PxVec3> origins, directions;

    Setup()
    {
        std::vector<PxU32> samples(size_t(kSide) * kSide);
        for (PxU32 r = 0; r < kSide; ++r)
            for (PxU32 c = 0; c < kSide; ++c)
                samples[size_t(r) * kSide + c] = HillSample(r, c, 0.0f);
        // Two samples at the extremes keep the bounds of every change below.
        samples[0] = 0;
        samples[1] = 9000;
        PxHeightFieldDesc d;
        d.nbRows = kSide;
        d.nbColumns = kSide;
        d.samples.stride = 4;
        d.samples.data = samples.data();
        field = physics->createHeightField(d);
        PxSceneDesc desc{PxTolerancesScale()};
        scene = physics->createScene(desc);
        PxMaterial* material = physics->createMaterial(0.5f, 0.5f, 0.0f);
        PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(0.0f, 0.0f, 0.0f), PxQuat()));
        // Heights are scaled by 0.01, so a sample of 4000 lies at 40. Rows and columns are one
        // unit apart, which makes the field 1024 units wide.
        ground->createShape(PxHeightFieldGeometry(field, 0, 0.01f, 1.0f, 1.0f), &material, 1,
                            PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
        scene->addActor(*ground);
        // Rays from 20 to 120 above the field, slanting down, 30 to 300 long.
        std::mt19937 random(179);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < kRays; ++i)
        {
            origins.emplace_back(unit(random) * 1024.0f, 20.0f + 100.0f * unit(random),
                                 unit(random) * 1024.0f);
            const float x = unit(random) - 0.5f, y = -0.2f - unit(random), z = unit(random) - 0.5f;
            // A raycast needs a unit direction. y is at most -0.2, so the length cannot be zero.
            const float length = std::sqrt(x * x + y * y + z * z);
            directions.emplace_back(x / length, y / length, z / length);
        }
    }
};
// main sets this before the cases run; they use it without a null check.
Setup* s_setup = nullptr;

void BM_HeightFieldRays(benchmark::State& state)
{
    Setup& s = *s_setup;
    size_t hits = 0;
    for (auto _ : state)
    {
        // Cleared on each pass, so the counter reports the hits of one pass, not a total.
        hits = 0;
        double sum = 0.0;
        for (int i = 0; i < kRays; ++i)
        {
            PxRaycastBuffer hit;
            if (s.scene->raycast(s.origins[size_t(i)], s.directions[size_t(i)], 300.0f, hit))
            {
                ++hits;
                sum += hit.block.distance;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["hits"] = double(hits);
    // An inverted rate is time divided by the value. One pass of 100,000 rays counts as 0.1, so
    // 0.05 s gives 0.5 microseconds per ray.
    state.counters["us_per_ray"] =
        benchmark::Counter(double(kRays) * double(state.iterations()) * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HeightFieldRays)->Unit(benchmark::kMillisecond);

void Change(benchmark::State& state, PxU32 side)
{
    Setup& s = *s_setup;
    std::vector<PxU32> samples(size_t(side) * side);
    float lift = 0.0f;
    for (auto _ : state)
    {
        // Alternates between 100 and 0, starting with 100, so each iteration writes heights that
        // differ from the last.
        lift = lift == 0.0f ? 100.0f : 0.0f;
        for (PxU32 r = 0; r < side; ++r)
            for (PxU32 c = 0; c < side; ++c)
                samples[size_t(r) * side + c] = HillSample(r + 500, c + 500, lift);
        PxHeightFieldDesc d;
        d.nbRows = side;
        d.nbColumns = side;
        d.samples.stride = 4;
        d.samples.data = samples.data();
        // A patch of 33 covers rows and columns 500 to 532. The whole field fits only at 0.
        const PxU32 start = side == kSide ? 0 : 500;
        if (!s.field->modifySamples(int(start), int(start), d))
            state.SkipWithError("the change was refused");
    }
}
void BM_HeightFieldPatchChange(benchmark::State& state)
{
    Change(state, 33);
}
void BM_HeightFieldWholeChange(benchmark::State& state)
{
    Change(state, kSide);
}
BENCHMARK(BM_HeightFieldPatchChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeightFieldWholeChange)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    s_setup = new Setup();
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "5");
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_HeightFieldPatchChange", "BM_HeightFieldWholeChange");
    benchmark::Shutdown();
    return 0;
}
