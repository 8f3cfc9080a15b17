// Sampling a clip of 200 streamed curves stepped forward over 600 frames (the key cache reads
// each stream frame once) against evaluating 200 AnimationCurves of the same keys at the same
// 600 times, in the same run. Prints the ratio; a run whose two results disagree is an error.

#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Foundation/Math/AnimationCurve.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/Thread.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The same keys are stored in two forms, as AnimationCurves and as a stream of cubic segments that
// a Clip refers to. One benchmark steps the clip through the frames with its sampling memory, the
// other evaluates each curve at the same times. Both share one lazily built data set, and the
// streamed benchmark compares its final output with the curves after the timed loop.
constexpr int kSamplingCurves = 200;
constexpr int kSamplingKeys = 31; // every 1/3 s over 10 s
// The last frame is at 599 / 60 = 9.98 s, just before the last key at 10 s, so no sample falls
// outside the keys.
constexpr int kSamplingFrames = 600;
constexpr float kSamplingStep = 1.0f / 60.0f;

// The stream is an array of 32-bit words, so a float goes in as its bit pattern, not as a
// converted number: 1.0f becomes 0x3F800000. memcpy does this without breaking the aliasing rules.
uint32_t SamplingWord(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

struct SamplingData
{
    std::vector<AnimationCurve> curves;
    std::vector<uint32_t> stream;
    Clip clip;
    SamplingData()
    {
        curves.resize(kSamplingCurves);
        for (int c = 0; c < kSamplingCurves; ++c)
            for (int k = 0; k < kSamplingKeys; ++k)
            {
                AnimationCurve::Keyframe key(float(k) / 3.0f, std::sin(float(k) * 0.4f + float(c) * 0.1f));
                key.inSlope = key.outSlope = std::cos(float(k) * 0.4f + float(c) * 0.1f) * 0.5f;
                curves[size_t(c)].AddKey(key);
            }
        // One frame per key time holding every curve's cubic segment from that key on.
        for (int k = 0; k < kSamplingKeys; ++k)
        {
            // A frame is its time, its curve count and five words for each curve: index, cubic,
            // square, slope and value. That is 2 + 200 x 5 = 1,002 words.
            const float t0 = float(k) / 3.0f;
            stream.push_back(SamplingWord(t0));
            stream.push_back(kSamplingCurves);
            for (int c = 0; c < kSamplingCurves; ++c)
            {
                const auto& keys = curves[size_t(c)].GetKeys();
                const auto& a = keys[size_t(k)];
                // The last key has no successor, so the index is held at the key itself. dt is
                // then 1 instead of 0 and the three coefficients are 0, which leaves a constant
                // segment.
                const auto& b = keys[size_t(std::min(k + 1, kSamplingKeys - 1))];
                const float dt = k + 1 < kSamplingKeys ? b.time - a.time : 1.0f;
                const float dv = b.value - a.value;
                // With u as the time since key a, the segment is cubic u^3 + square u^2 + slope u
                // + value, and the coefficients make it meet b's value and in-slope at u = dt. For
                // values 0 and 1, zero slopes and dt = 1, cubic is -2 and square 3, which gives
                // 0.5 at u = 0.5.
                const float cubic =
                    k + 1 < kSamplingKeys ? (a.outSlope + b.inSlope - 2.0f * dv / dt) / (dt * dt) : 0.0f;
                const float square =
                    k + 1 < kSamplingKeys ? (3.0f * dv / dt - 2.0f * a.outSlope - b.inSlope) / dt : 0.0f;
                const float slope = k + 1 < kSamplingKeys ? a.outSlope : 0.0f;
                stream.insert(stream.end(), {uint32_t(c), SamplingWord(cubic), SamplingWord(square),
                                             SamplingWord(slope), SamplingWord(a.value)});
            }
        }
        // An empty frame far beyond every sample time closes the stream, so the last real frame
        // also has a following time.
        stream.push_back(SamplingWord(1e30f));
        stream.push_back(0);
        // The address is taken after the last push_back, because a growing vector may move its
        // buffer.
        clip.m_StreamedClip.data.Set(stream.data());
        clip.m_StreamedClip.dataSize = uint32_t(stream.size());
        clip.m_StreamedClip.curveCount = kSamplingCurves;
    }
};

SamplingData& Data()
{
    static SamplingData data;
    return data;
}

void BM_SampleStreamedClip(benchmark::State& state)
{
    // The first call builds the data set, which therefore happens before the timed loop.
    SamplingData& data = Data();
    HeapBlobAllocator allocator(kMemAnimation);
    ClipMemory* memory = CreateClipMemory(data.clip, kSamplingCurves, allocator);
    ClipOutput* output = CreateClipOutput(data.clip, allocator);
    double sum = 0.0;
    for (auto _ : state)
    {
        // A pass ends at 9.98 s and the next begins at 0, so the memory is reset before time goes
        // backwards.
        ResetClipMemory(*memory);
        for (int f = 0; f < kSamplingFrames; ++f)
        {
            SampleClip(data.clip, float(f) * kSamplingStep, *memory, *output);
            // One value a frame goes into the sum, from a different curve each time, so the
            // results are used.
            sum += output->values[f % kSamplingCurves];
        }
        benchmark::DoNotOptimize(sum);
    }
    // The two ways agree on the last frame.
    const float last = float(kSamplingFrames - 1) * kSamplingStep;
    // output still holds the frame sampled last, so it is compared with the curves at that time,
    // with a tolerance of 0.001.
    for (int c = 0; c < kSamplingCurves; ++c)
        if (std::fabs(output->values[c] - data.curves[size_t(c)].Evaluate(last)) > 1e-3f)
            state.SkipWithError("the sampled clip disagrees with the curves");
    DestroyClipMemory(memory, allocator);
    DestroyClipOutput(output, allocator);
    state.SetItemsProcessed(state.iterations() * kSamplingFrames * kSamplingCurves);
}

void BM_EvaluateAnimationCurves(benchmark::State& state)
{
    SamplingData& data = Data();
    std::vector<float> output(kSamplingCurves);
    double sum = 0.0;
    for (auto _ : state)
    {
        for (int f = 0; f < kSamplingFrames; ++f)
        {
            const float time = float(f) * kSamplingStep;
            // Every curve is evaluated in every frame, 120,000 evaluations a pass, which matches
            // the item count of the streamed benchmark.
            for (int c = 0; c < kSamplingCurves; ++c)
                output[size_t(c)] = data.curves[size_t(c)].Evaluate(time);
            sum += output[size_t(f % kSamplingCurves)];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamplingFrames * kSamplingCurves);
}

BENCHMARK(BM_SampleStreamedClip)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluateAnimationCurves)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // Neither benchmark produces an Object, so no classes are registered here.
    MemoryManager::ThreadInitialize(0);
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_SampleStreamedClip", "BM_EvaluateAnimationCurves");
    benchmark::Shutdown();
    return 0;
}
