// Reading an animation clip of 1,000 rotation curves of 100 keys each stored compressed (the
// reader decodes times, packed quaternions and slopes into keys) against the same clip stored
// uncompressed, read by the same streamed reader in the same run. Prints the ratio and both
// stored sizes.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Tests/IgnoredLogHandler.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace
{
// One generated clip is written to bytes twice, without and with compression, and the two
// benchmarks read those bytes back through the same function. The bytes are made on first use and
// kept, so writing them stays out of the timed loops. main has to set up memory, the main thread
// id and the class registry before the first clip is produced.
constexpr int kClipBenchCurves = 1000;
constexpr int kClipBenchKeys = 100;

AnimationClip* NewClipBenchClip()
{
    return static_cast<AnimationClip*>(
        Object::Produce(AnimationClip::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Each curve turns about the y axis with 30 keys a second, so the last of its 100 keys is at 99 /
// 30 = 3.3 s.
void FillClipBenchClip(AnimationClip& clip)
{
    clip.SetLegacy(true);
    for (int c = 0; c < kClipBenchCurves; ++c)
    {
        QuaternionCurve record;
        record.path = "Root/Bone" + std::to_string(c);
        for (int k = 0; k < kClipBenchKeys; ++k)
        {
            // The curve number shifts the angle so that curves differ: key 10 of curve 2 has 0.5 +
            // 0.02 = 0.52 radians. Sine and cosine of half the angle give a quaternion of unit
            // length.
            const float angle = float(k) * 0.05f + float(c) * 0.01f;
            KeyframeTpl<Quaternionf> key(
                float(k) / 30.0f, Quaternionf(0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f)));
            key.inSlope = key.outSlope =
                Quaternionf(0.0f, std::cos(angle) * 0.1f, 0.0f, -std::sin(angle) * 0.1f);
            record.curve.GetKeys().push_back(key);
        }
        clip.GetRotationCurves().push_back(std::move(record));
    }
}

struct StoredClipBenchClips
{
    dynamic_array<uint8_t> plain{kMemDynamicArray};
    dynamic_array<uint8_t> compressed{kMemDynamicArray};
};

// A function-local static holds both byte arrays, so the clip is filled and written once, on the
// first call.
const StoredClipBenchClips& ClipBenchStored()
{
    static StoredClipBenchClips stored = []
    {
        StoredClipBenchClips made;
        AnimationClip* clip = NewClipBenchClip();
        FillClipBenchClip(*clip);
        WriteObjectToBytes(made.plain, *clip, 0);
        // The flag changes after the plain bytes are written, so both forms come from the same
        // keys.
        clip->SetCompressed(true);
        WriteObjectToBytes(made.compressed, *clip, 0);
        Object::DestroySingleObject(clip);
        return made;
    }();
    return stored;
}

// One clip object serves all iterations, which keeps its creation out of the timing. A read has to
// replace the earlier curves, not add to them, or the count check below would fail on the second
// pass.
void ReadClipBenchClip(benchmark::State& state, const dynamic_array<uint8_t>& bytes, bool compressed)
{
    AnimationClip* clip = NewClipBenchClip();
    for (auto _ : state)
    {
        clip->SetCompressed(compressed);
        ReadObjectFromBytes(*clip, bytes, 0);
        // The check covers the number of curves and the key count of the last one, not the key
        // values; a mismatch marks the run as an error.
        if (clip->GetRotationCurves().size() != size_t(kClipBenchCurves) ||
            clip->GetRotationCurves().back().curve.GetKeyCount() != kClipBenchKeys)
            state.SkipWithError("the clip did not read back whole");
        benchmark::DoNotOptimize(clip->GetRotationCurves().data());
    }
    Object::DestroySingleObject(clip);
    // One pass counts as 1,000 x 100 = 100,000 keys.
    state.SetItemsProcessed(state.iterations() * kClipBenchCurves * kClipBenchKeys);
}

void BM_ReadCompressedRotations(benchmark::State& state)
{
    // The stored bytes are an argument, so a first call builds them before the timed loop begins.
    ReadClipBenchClip(state, ClipBenchStored().compressed, true);
}

void BM_ReadUncompressedRotations(benchmark::State& state)
{
    ReadClipBenchClip(state, ClipBenchStored().plain, false);
}

BENCHMARK(BM_ReadCompressedRotations)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadUncompressedRotations)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    // The classes are registered between StaticInitialize and InitializeAllClasses, and a clip can
    // be produced only after this sequence.
    Object::StaticInitialize();
    CreateLogOnceSet();
    RegisterAnimationClasses();
    Motion::RegisterClass();
    AnimationClip::RegisterClass();
    Object::InitializeAllClasses();
    Object::CallInitializeClass();
    ignoredlog::Install();
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // This reuses the kept bytes; if a filter left out both benchmarks, they are built here.
    std::printf("stored sizes: uncompressed %zu bytes, compressed %zu bytes\n",
                ClipBenchStored().plain.size(), ClipBenchStored().compressed.size());
    reporter.PrintRatio("BM_ReadCompressedRotations", "BM_ReadUncompressedRotations");
    benchmark::Shutdown();
    return 0;
}
