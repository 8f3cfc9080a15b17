// Reads arbitrary bytes as a serialized particle system (settings, initial, shape and emission
// modules with their curves and gradients), through the streamed reader in both byte orders
// and through the tolerant reader with the current layout, natively and byte-swapped. Whatever
// the data says, the read leaves the settings inside their limits, at most four bursts and a
// known shape; every curve (the size and rotation modules' too) and gradient evaluates without reading past
// its keys, and a few simulation steps over the read modules stay inside the particle store (the sanitizer
// watches).
#include "Fuzz/engine/ObjectReadFuzzing.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Tests/IgnoredLogHandler.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
ParticleSystem& FuzzedSystem()
{
    static ParticleSystem* system = []
    {
        Object::StaticInitialize();
        CreateLogOnceSet();
        ParticleSystem::RegisterClass();
        Object::InitializeAllClasses();
        ignoredlog::Install();
        return static_cast<ParticleSystem*>(
            Object::Produce(ParticleSystem::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    }();
    return *system;
}

const TypeTree& CurrentTree()
{
    static TypeTree tree;
    static bool built = false;
    if (!built)
    {
        built = true;
        BuildTypeTreeForObject(FuzzedSystem(), tree, 0);
    }
    return tree;
}

void Touch(float value)
{
    volatile float sink = value;
    (void)sink;
}

void ExerciseCurve(const MinMaxCurve& curve)
{
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f, 2.0f})
        for (float r : {0.0f, 0.5f, 1.0f})
            Touch(curve.Evaluate(t, r) + curve.EvaluateSlow(t, r));
    float low, high;
    curve.GetScalarRange(low, high);
    curve.GetIntegralRange(low, high);
    curve.GetDoubleIntegralRange(low, high);
    Touch(low + high);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ParticleSystem& system = FuzzedSystem();
    const uint8_t mode = data[0] & 3;
    ReadFuzzedObject(system, mode, data + 1, size - 1, CurrentTree(), mode == 3);

    const ParticleSystemSettings& settings = system.GetSettings();
    if (!(settings.lengthInSec >= 0.1f && settings.lengthInSec <= 100000.0f) ||
        !(settings.startDelay >= 0.0f) || !(settings.speed >= 0.0f))
        abort();
    EmissionModule& emission = system.GetEmissionModule();
    InitialModule& initial = system.GetInitialModule();
    ShapeModule& shape = system.GetShapeModule();
    if (emission.burstCount > EmissionModule::kMaxBursts || shape.type < 0 || shape.type > 12 ||
        initial.maxNumParticles < 0 || !initial.enabled)
        abort();
    for (const MinMaxCurve* curve : {&emission.rate, &initial.startLifetime, &initial.startSpeed,
                                     &initial.startSize, &initial.startRotation})
        ExerciseCurve(*curve);
    for (uint32_t f : {0u, 128u, 255u})
        for (float t : {0.0f, 0.5f, 1.0f})
            Touch(float(initial.startColor.Evaluate(t, f).GetUInt32()));

    // A few steps of the simulation over the read modules, with the particle count kept small
    // so that a huge stored limit does not turn into a huge allocation here.
    initial.maxNumParticles = std::min(initial.maxNumParticles, 256);
    shape.ClearMesh();
    system.GetState().playing = true;
    system.GetState().stopEmitting = false;
    for (int i = 0; i < 4; ++i)
        system.StepSimulation(0.05f, false);
    const ParticleBuffer& ps = system.GetParticles();
    if (ps.Count() > 256 || ps.velocity.size() != ps.Count() || ps.agePercent.size() != ps.Count())
        abort();
    // The drawn values with the read colour and size modules.
    ColorRGBA32 colors[256];
    float sizes[256];
    system.ComputeRenderValues(ps, colors, sizes, 0, ps.Count());
    ExerciseCurve(system.GetSizeModule().curve);
    ExerciseCurve(system.GetRotationModule().curve);
    system.Clear(false);
    system.GetState() = ParticleSystemPlayState();
    return 0;
}
