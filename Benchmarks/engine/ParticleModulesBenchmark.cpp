// One system of about 10,000 particles with the colour, size, force and clamp velocity modules
// enabled against the same system with them disabled, in the same run: the step on the main
// thread plus the drawn values the renderer asks for. Prints the ratio (the modules' cost).

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestSupport.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cstdio>
#include <vector>

namespace
{
constexpr float kFrame = 1.0f / 60.0f;

// One system serves both benchmarks, and only the modules' enabled flags differ between them.
struct Fixture
{
    particletest::FrameClock* clock;
    ParticleSystem* system;
    std::vector<ColorRGBA32> colors;
    std::vector<float> sizes;
    Fixture()
    {
        clock = new particletest::FrameClock();
        system = particletest::NewSceneSystem("modules");
        // The limit equals the steady count: 10000 particles a second, each living one second.
        system->GetInitialModule().maxNumParticles = 10000;
        system->GetInitialModule().startLifetime.SetScalar(1.0f);
        system->GetEmissionModule().rate.SetScalar(10000.0f);
        // Gives the colour and size modules a gradient and a curve to evaluate for the particles.
        system->GetColorModule().gradient.minMaxState = kGradientModeGradient;
        system->GetSizeModule().curve.minMaxState = kCurveModeCurve;
        system->GetForceModule().y.SetScalar(-2.0f);
        system->GetClampVelocityModule().magnitude.SetScalar(3.0f);
        system->GetClampVelocityModule().dampen = 0.5f;
        system->Play();
        // 90 frames are 1.5 s, longer than a particle's life, so deaths and births are already
        // under way when timing starts.
        for (int i = 0; i < 90; ++i) // fill to the limit
            clock->Frame(kFrame);
        // Twice the particle limit, so the render values for every particle fit.
        colors.resize(20000);
        sizes.resize(20000);
    }
    // The module settings stay as the constructor left them, so turning the modules back on
    // restores the same work.
    void Enable(bool on)
    {
        system->GetColorModule().enabled = on;
        system->GetSizeModule().enabled = on;
        system->GetForceModule().enabled = on;
        system->GetClampVelocityModule().enabled = on;
    }
    // Finishes the frame before reading the particles back. The render values are computed with
    // the modules off too, so the baseline includes that call.
    void Step()
    {
        system->PrepareFrame(kFrame, false);
        system->StepSimulation(kFrame, false);
        system->FinishFrame();
        const ParticleBuffer& ps = system->GetParticles();
        system->ComputeRenderValues(ps, colors.data(), sizes.data(), 0, ps.Count());
    }
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_WithModules(benchmark::State& state)
{
    Fixture& f = GetFixture();
    // Set at the start of every run, because interleaved repetitions find the shared system as the
    // other benchmark left it.
    f.Enable(true);
    for (auto _ : state)
        f.Step();
    // Shows whether both cases worked on the same number of particles.
    state.counters["particles"] = double(f.system->GetParticles().Count());
}

void BM_WithoutModules(benchmark::State& state)
{
    Fixture& f = GetFixture();
    f.Enable(false);
    for (auto _ : state)
        f.Step();
    state.counters["particles"] = double(f.system->GetParticles().Count());
}

BENCHMARK(BM_WithModules)->MinTime(0.5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WithoutModules)->MinTime(0.5)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // Comes before the fixture, which is built by the first benchmark that asks for it.
    MemoryManager::ThreadInitialize(0);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.functionTimes.find("BM_WithModules");
    auto base = reporter.functionTimes.find("BM_WithoutModules");
    // A benchmark filter can leave either name out, and then no ratio is printed. The last test
    // keeps the division from zero.
    if (ours != reporter.functionTimes.end() && base != reporter.functionTimes.end() && base->second > 0)
    {
        // Times of 250 and 200 give 1.250, printed with +25.0%.
        const double ratio = ours->second / base->second;
        std::printf("WithModules / WithoutModules: %.3f (%+.1f%%)\n", ratio, (ratio - 1.0) * 100.0);
    }
    benchmark::Shutdown();
    return 0;
}
