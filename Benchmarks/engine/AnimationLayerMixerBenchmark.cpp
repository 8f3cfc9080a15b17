// A 4-layer animation layer mixer over 200 float and 40 rotation values, its layers evaluated
// into cached per-layer outputs against a temporary output made and freed every frame
// (cacheLayerOutputs false), in the same run. Each layer is a source writing a fixed pose;
// layers 1 to 3 blend over layer 0 at weights 0.5, 0.25 and 0.75, one of them additive. Prints
// the ratio; a run whose two results disagree is an error.

#include "Runtime/Animation/AnimationPlayable.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/Thread.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cmath>
#include <vector>

namespace
{
constexpr uint32_t kMixerFloats = 200;
constexpr uint32_t kMixerRotations = 40;
constexpr int kMixerLayers = 4;

// Writes every value of the table, shifted by its layer.
class PoseSource : public AnimationPlayable
{
public:
    explicit PoseSource(int layer) : m_Layer(layer) {}
    void Evaluate(const EvaluationInput&, const EvaluationParams&, EvaluationOutput& output) override
    {
        float* floats = output.m_Values->m_FloatValues.Get();
        for (uint32_t i = 0; i < output.m_Values->m_FloatCount; ++i)
            floats[i] = float(m_Layer) + float(i) * 0.01f;
        float4* rotations = output.m_Values->m_QuaternionValues.Get();
        const float angle = 0.1f * float(m_Layer + 1);
        for (uint32_t i = 0; i < output.m_Values->m_QuaternionCount; ++i)
            rotations[i] = float4(0.0f, std::sin(angle), 0.0f, std::cos(angle));
        SetMask(*output.m_Mask, 1);
    }

private:
    int m_Layer;
};

struct MixerWorld
{
    HeapBlobAllocator allocator{kMemAnimation};
    std::vector<ValueConstant> entries;
    ValueArrayConstant constant;
    ValueArray* defaults = nullptr;
    EvaluationInput input;
    AnimationLayerMixerPlayable* mixer = nullptr;
    EvaluationOutput* output = nullptr;

    explicit MixerWorld(bool cached)
    {
        for (uint32_t i = 0; i < kMixerFloats; ++i)
        {
            ValueConstant value;
            value.m_ID = i + 1;
            value.m_Type = kValueFloat;
            value.m_Index = i;
            entries.push_back(value);
        }
        for (uint32_t i = 0; i < kMixerRotations; ++i)
        {
            ValueConstant value;
            value.m_ID = 1000 + i;
            value.m_Type = kValueQuaternion;
            value.m_Index = i;
            entries.push_back(value);
        }
        constant.m_ValueArray.Set(entries.data());
        constant.m_ValueArraySize = uint32_t(entries.size());
        defaults = CreateValueArray(constant, allocator);
        input.m_ValueConstant = &constant;
        input.m_DefaultValues = defaults;
        mixer = CreateAnimationNode<AnimationLayerMixerPlayable>(allocator);
        mixer->m_CacheLayerOutputs = cached;
        const float weights[kMixerLayers] = {1.0f, 0.5f, 0.25f, 0.75f};
        for (int layer = 0; layer < kMixerLayers; ++layer)
        {
            void* memory = allocator.Allocate(sizeof(PoseSource), alignof(PoseSource));
            ConnectAnimation(new (memory) PoseSource(layer), mixer, 0, -1);
            mixer->SetInputWeight(layer, weights[layer]);
        }
        mixer->GetLayer(2)->m_Additive = true;
        PrepareGraph(mixer, input);
        output = CreateEvaluationOutput(constant, false, false, true, allocator);
    }
    ~MixerWorld()
    {
        ReleaseGraph(mixer);
        mixer->DestroySubtree(allocator);
        DestroyEvaluationOutput(output, allocator);
        DestroyValueArray(defaults, allocator);
    }
    void Frame()
    {
        EvaluationParams params;
        params.m_DeltaTime = 1.0f / 60.0f;
        BeginEvaluation(input, params, *output);
        mixer->Evaluate(input, params, *output);
        FinishEvaluation(input, params, *output);
    }
};

float Checksum(const EvaluationOutput& output)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < kMixerFloats; ++i)
        sum += output.m_Values->m_FloatValues.Get()[i];
    for (uint32_t i = 0; i < kMixerRotations; ++i)
        sum += output.m_Values->m_QuaternionValues.Get()[i].y;
    return sum;
}

// One frame with temporary outputs: what both cases must reach (the runs are interleaved in
// any order, so neither case can wait for the other's result).
float ReferenceChecksum()
{
    static const float checksum = []
    {
        MixerWorld world(false);
        world.Frame();
        return Checksum(*world.output);
    }();
    return checksum;
}

void RunLayerMixer(benchmark::State& state, bool cached)
{
    const float reference = ReferenceChecksum();
    MixerWorld world(cached);
    for (auto _ : state)
    {
        world.Frame();
        benchmark::DoNotOptimize(world.output->m_Values->m_FloatValues.Get()[0]);
    }
    if (std::fabs(Checksum(*world.output) - reference) > 1e-3f)
        state.SkipWithError("the cached and the temporary layer outputs disagree");
    state.SetItemsProcessed(state.iterations());
}

void BM_LayerMixerCachedOutputs(benchmark::State& state)
{
    RunLayerMixer(state, true);
}

void BM_LayerMixerTemporaryOutput(benchmark::State& state)
{
    RunLayerMixer(state, false);
}

BENCHMARK(BM_LayerMixerCachedOutputs)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayerMixerTemporaryOutput)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_LayerMixerCachedOutputs", "BM_LayerMixerTemporaryOutput");
    benchmark::Shutdown();
    return 0;
}
