// Streamed reading of two 64 MiB streams against memcpy of the same bytes in the same run:
// plain arrays (bulk-copied int and float arrays; goal: over half of memcpy's bandwidth)
// and mixed fields (ints, floats, aligned strings, small arrays, one record at a time).
// Prints each stream's bandwidth as a fraction of memcpy's; the mixed stream is also read and
// copied in turns within one case, on which its goal is judged (at least 0.5 of memcpy's).

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr size_t kStreamBytes = size_t(64) << 20;

// Plain arrays: 16 arrays of 1 Mi elements, ints and floats alternating.
struct PlainArrays
{
    std::vector<std::vector<int32_t>> ints;
    std::vector<dynamic_array<float>> floats;
    static const char* GetTypeString() { return "PlainArrays"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        for (size_t i = 0; i < ints.size(); ++i)
        {
            transfer.Transfer(ints[i], "ints");
            transfer.Transfer(floats[i], "floats");
        }
    }
};

// One mixed record: about 60 bytes of ints, floats, an aligned string and a small array.
struct Record
{
    int32_t id = 0;
    float weight = 0;
    bool enabled = false;
    std::string name;
    std::vector<int32_t> links;
    double value = 0;
    static const char* GetTypeString() { return "Record"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
        transfer.Transfer(weight, "weight");
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(name, "name");
        transfer.Transfer(links, "links");
        transfer.Transfer(value, "value");
    }
};

struct MixedRecords
{
    std::vector<Record> records;
    static const char* GetTypeString() { return "MixedRecords"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(records, "records");
    }
};

template <typename T> dynamic_array<uint8_t> WriteStream(T& object)
{
    dynamic_array<uint8_t> bytes;
    bytes.reserve(kStreamBytes + 4096);
    MemoryCacheWriter cacher(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0).StartWriting(cacher);
    writer.Transfer(object, "Base");
    writer.GetCachedWriter().FinishWriting();
    return bytes;
}

struct Streams
{
    dynamic_array<uint8_t> plain;
    dynamic_array<uint8_t> mixed;
    std::vector<uint8_t> copyTarget;
    PlainArrays plainTarget;
    MixedRecords mixedTarget;

    Streams()
    {
        {
            PlainArrays source;
            const size_t arrays = 8;
            const size_t elements = (kStreamBytes / (2 * arrays) - 4) / 4;
            for (size_t i = 0; i < arrays; ++i)
            {
                source.ints.emplace_back(elements, static_cast<int32_t>(i));
                source.floats.emplace_back(elements, static_cast<float>(i));
            }
            plain = WriteStream(source);
            plainTarget.ints.resize(arrays);
            plainTarget.floats.resize(arrays);
        }
        {
            MixedRecords source;
            Record record;
            record.links = {1, 2, 3, 4, 5};
            size_t bytes = 4;
            for (int32_t i = 0; bytes < kStreamBytes; ++i)
            {
                record.id = i;
                record.weight = i * 0.5f;
                record.enabled = (i & 1) != 0;
                record.name = "record_" + std::to_string(i % 1000);
                record.value = i * 0.25;
                source.records.push_back(record);
                bytes += 4 + 4 + 4 + 4 + ((record.name.size() + 3) & ~size_t(3)) + 4 + 20 + 8;
            }
            mixed = WriteStream(source);
        }
        copyTarget.resize(std::max(plain.size(), mixed.size()));
    }
    // One read of each stream sizes the targets, so timed reads allocate nothing new.
    void WarmUp();
};

Streams& GetStreams()
{
    static Streams streams;
    return streams;
}

template <typename T> void ReadStream(const dynamic_array<uint8_t>& bytes, T& target)
{
    MemoryCacheReader cacher(bytes);
    StreamedBinaryRead<false> reader;
    reader.Init(0).StartReading(cacher, 0, bytes.size());
    reader.Transfer(target, "Base");
    reader.GetCachedReader().End();
}

void Streams::WarmUp()
{
    ReadStream(plain, plainTarget);
    ReadStream(mixed, mixedTarget);
}

void BM_MemcpyPlain(benchmark::State& state)
{
    Streams& s = GetStreams();
    for (auto _ : state)
    {
        std::memcpy(s.copyTarget.data(), s.plain.data(), s.plain.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.plain.size()));
}

void BM_StreamedReadPlain(benchmark::State& state)
{
    Streams& s = GetStreams();
    for (auto _ : state)
    {
        ReadStream(s.plain, s.plainTarget);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.plain.size()));
}

void BM_MemcpyMixed(benchmark::State& state)
{
    Streams& s = GetStreams();
    for (auto _ : state)
    {
        std::memcpy(s.copyTarget.data(), s.mixed.data(), s.mixed.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.mixed.size()));
}

void BM_StreamedReadMixed(benchmark::State& state)
{
    Streams& s = GetStreams();
    for (auto _ : state)
    {
        ReadStream(s.mixed, s.mixedTarget);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.mixed.size()));
}

// The mixed stream read and copied in every iteration, each timed on its own and in turns
// first: a change of the machine's load falls on both alike. The goal is judged on these sums.
double s_MixedReadSeconds = 0.0;
double s_MixedCopySeconds = 0.0;
void BM_MixedReadAndMemcpyInTurns(benchmark::State& state)
{
    Streams& s = GetStreams();
    bool readFirst = true;
    for (auto _ : state)
    {
        for (int side = 0; side < 2; ++side)
        {
            const bool read = (side == 0) == readFirst;
            const auto start = std::chrono::steady_clock::now();
            if (read)
                ReadStream(s.mixed, s.mixedTarget);
            else
                std::memcpy(s.copyTarget.data(), s.mixed.data(), s.mixed.size());
            benchmark::ClobberMemory();
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            (read ? s_MixedReadSeconds : s_MixedCopySeconds) += seconds;
        }
        readFirst = !readFirst;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * s.mixed.size()));
}

BENCHMARK(BM_MemcpyPlain)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_StreamedReadPlain)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_MemcpyMixed)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_StreamedReadMixed)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_MixedReadAndMemcpyInTurns)->Unit(benchmark::kMillisecond)->MinTime(0.4);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    GetStreams().WarmUp(); // build both streams and size the targets before any timing
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::pair<const char*, const char*> pairs[] = {
        {"BM_StreamedReadPlain", "BM_MemcpyPlain"},
        {"BM_StreamedReadMixed", "BM_MemcpyMixed"},
    };
    for (const auto& pair : pairs)
    {
        auto ours = reporter.functionTimes.find(pair.first);
        auto base = reporter.functionTimes.find(pair.second);
        if (ours == reporter.functionTimes.end() || base == reporter.functionTimes.end() || ours->second <= 0)
            continue;
        // Bandwidth ratio: memcpy's time over the reader's time for the same bytes.
        const double ratio = base->second / ours->second;
        std::printf("%s bandwidth / %s bandwidth (medians of the separate cases): %.3f (%.1f%% of memcpy)\n",
                    pair.first + 3, pair.second + 3, ratio, ratio * 100.0);
    }
    if (s_MixedReadSeconds > 0.0)
    {
        const double ratio = s_MixedCopySeconds / s_MixedReadSeconds;
        std::printf("StreamedReadMixed bandwidth / MemcpyMixed bandwidth (in turns): %.3f (%.1f%% of memcpy, "
                    "goal >= 0.5)\n",
                    ratio, ratio * 100.0);
    }
    benchmark::Shutdown();
    return 0;
}
