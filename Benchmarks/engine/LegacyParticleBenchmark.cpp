// 16,000 legacy particles through their emitter (steady timed emission), animator (colour keys
// and a force) and renderer geometry (camera-facing quads into a dynamic buffer), against the
// job-based particle system with the same count and modules (colour over lifetime, a force,
// billboard geometry) in the same run. Prints the ratio.

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/ParticlesLegacy/Tests/LegacyParticleTestSupport.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cstdio>
#include <vector>

namespace
{
// A shared fixture holds a legacy emitter, animator and renderer on one object beside a job-based
// system set to the same rate, lifetime and force. Its constructor runs both for 90 frames, so
// timing starts with a steady population. Each iteration then advances one of them by one frame
// and builds its geometry into a recording buffer. The program finally divides the two measured
// times.
constexpr float kFrame = 1.0f / 60.0f;
// Serves as rate per second and, with a lifetime of one second, also as the steady particle count.
constexpr int kParticles = 16000;

struct Fixture
{
    particletest::FrameClock* clock = nullptr;
    // The legacy effect: 16,000 a second living one second.
    Zelva::GameObject* legacyObject = nullptr;
    EllipsoidParticleEmitter* emitter = nullptr;
    ParticleAnimator* animator = nullptr;
    ParticleRenderer* legacyRenderer = nullptr;
    // The job-based system with the same numbers.
    ParticleSystem* system = nullptr;
    ParticleRendererSettings settings;
    ParticleRenderCamera camera;
    LegacyParticleView view;
    ChannelAssigns channels;

    Fixture()
    {
        clock = new particletest::FrameClock();
        legacytest::EnsureLegacyClasses();
        legacyObject = gotest::NewSceneObject("legacy");
        emitter = Add<EllipsoidParticleEmitter>();
        animator = Add<ParticleAnimator>();
        legacyRenderer = Add<ParticleRenderer>();
        legacyObject->Activate();
        // Equal minimum and maximum leave no random spread: 16,000 a second times one second keeps
        // about 16,000 alive.
        emitter->SetMinEnergy(1.0f);
        emitter->SetMaxEnergy(1.0f);
        emitter->SetMinEmission(float(kParticles));
        emitter->SetMaxEmission(float(kParticles));
        animator->SetForce(Vector3f(0.0f, -2.0f, 0.0f));
        view.farClip = 1000.0f;
        view.farPlaneLength = 1000.0f;

        system = particletest::NewSceneSystem("jobs");
        // The cap equals rate times lifetime, so the system has room for the steady count and no
        // more.
        system->GetInitialModule().maxNumParticles = kParticles;
        system->GetInitialModule().startLifetime.SetScalar(1.0f);
        system->GetEmissionModule().rate.SetScalar(float(kParticles));
        system->GetColorModule().enabled = true;
        system->GetColorModule().gradient.minMaxState = kGradientModeGradient;
        system->GetForceModule().enabled = true;
        // The same downward force as the animator's, so both sides integrate the same
        // acceleration.
        system->GetForceModule().y.SetScalar(-2.0f);
        system->Play();
        // Both filled to their steady count.
        for (int i = 0; i < 90; ++i)
        {
            // 90 frames of 1/60 second make 1.5 seconds, longer than the one-second lifetime, so
            // particles are already dying as fast as they are born.
            clock->Frame(kFrame);
            LegacyStep();
            JobStep();
        }
    }
    // Creates a component, resets it to its defaults and only then attaches it to the legacy
    // object. The caller sets its values afterwards, since a later reset would undo them.
    template <class T> T* Add()
    {
        T* component = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        component->Reset();
        legacyObject->AddComponentInternal(component);
        return component;
    }
    // Advances the emitter by one frame, then builds the geometry. The renderer's return value is
    // passed on, and the benchmark reports it as its particle count.
    int LegacyStep()
    {
        emitter->UpdateParticleSystem(kFrame);
        // A new buffer for each step keeps geometry from piling up across iterations; its set-up
        // is part of the time on both sides.
        particletest::RecordingVBO vbo;
        return legacyRenderer->RenderParticles(*emitter, view, vbo, channels, nullptr, nullptr);
    }
    // The draws its geometry took.
    int JobStep()
    {
        // The three calls keep this order, and the frame is finished before the particles are
        // counted and drawn below.
        system->PrepareFrame(kFrame, false);
        system->StepSimulation(kFrame, false);
        system->FinishFrame();
        particletest::RecordingVBO vbo;
        return ParticleSystemRenderer::RenderParticles(*system, settings, channels, vbo, nullptr, camera,
                                                       system->GetParticles().Count());
    }
};

// The first call builds the fixture, before that benchmark's timed loop starts, so the warm-up is
// not measured. Both benchmarks then continue from the same state.
Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_LegacyParticles(benchmark::State& state)
{
    Fixture& f = GetFixture();
    int drawn = 0;
    for (auto _ : state)
        drawn = f.LegacyStep();
    // Both benchmarks report this counter, so a difference in population shows up beside the
    // timings.
    state.counters["particles"] = double(drawn);
}

void BM_JobParticles(benchmark::State& state)
{
    Fixture& f = GetFixture();
    for (auto _ : state)
        f.JobStep();
    state.counters["particles"] = double(f.system->GetParticles().Count());
}

BENCHMARK(BM_LegacyParticles)->MinTime(0.5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobParticles)->MinTime(0.5)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    // The last entry of the argument list is left out of the count.
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto legacy = reporter.functionTimes.find("BM_LegacyParticles");
    auto jobs = reporter.functionTimes.find("BM_JobParticles");
    // A benchmark filter can leave either result out, and a zero time cannot be a divisor; in
    // those cases no ratio is printed.
    if (legacy != reporter.functionTimes.end() && jobs != reporter.functionTimes.end() && jobs->second > 0)
    {
        const double ratio = legacy->second / jobs->second;
        // With 3.0 against 2.0 the ratio is 1.5, printed as 1.500 (+50.0%).
        std::printf("LegacyParticles / JobParticles: %.3f (%+.1f%%)\n", ratio, (ratio - 1.0) * 100.0);
    }
    benchmark::Shutdown();
    return 0;
}
