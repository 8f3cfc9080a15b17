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

// The mixed stream read by a loop written for this one layout: no reader, no range checks, the
// position in a register. It makes the same stores as the reader, so it is what the stores alone
// cost: the reader cannot be faster than the memory traffic this loop makes.
void ReadMixedByHand(const dynamic_array<uint8_t>& bytes, MixedRecords& target)
{
    const uint8_t* p = bytes.data();
    auto next32 = [&p]() {
        int32_t value;
        std::memcpy(&value, p, 4);
        p += 4;
        return value;
    };
    const int32_t count = next32();
    target.records.resize(static_cast<size_t>(count));
    for (Record& record : target.records)
    {
        record.id = next32();
        std::memcpy(&record.weight, p, 4);
        record.enabled = p[4] != 0;
        p += 8;
        const int32_t nameLength = next32();
        record.name.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(nameLength));
        p += (nameLength + 3) & ~3;
        const int32_t links = next32();
        record.links.resize(static_cast<size_t>(links));
        std::memcpy(record.links.data(), p, static_cast<size_t>(links) * 4);
        p += static_cast<size_t>(links) * 4;
        std::memcpy(&record.value, p, 8);
        p += 8;
    }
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

// The mixed stream read, copied and read by hand in every iteration, each timed on its own and
// in a rotating order: a change of the machine's load falls on all three alike. The goal is
// judged on the read's and the copy's sums.
double s_MixedReadSeconds = 0.0;
double s_MixedCopySeconds = 0.0;
double s_MixedByHandSeconds = 0.0;
void BM_MixedReadAndMemcpyInTurns(benchmark::State& state)
{
    Streams& s = GetStreams();
    int first = 0;
    for (auto _ : state)
    {
        for (int turn = 0; turn < 3; ++turn)
        {
            const int side = (first + turn) % 3;
            const auto start = std::chrono::steady_clock::now();
            if (side == 0)
                ReadStream(s.mixed, s.mixedTarget);
            else if (side == 1)
                std::memcpy(s.copyTarget.data(), s.mixed.data(), s.mixed.size());
            else
                ReadMixedByHand(s.mixed, s.mixedTarget);
            benchmark::ClobberMemory();
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            (side == 0 ? s_MixedReadSeconds : side == 1 ? s_MixedCopySeconds : s_MixedByHandSeconds) += seconds;
        }
        first = (first + 1) % 3;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 3 * s.mixed.size()));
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
        const double byHand = s_MixedCopySeconds / s_MixedByHandSeconds;
        std::printf("Mixed read by hand (the same stores, no reader) bandwidth / MemcpyMixed bandwidth (in turns): "
                    "%.3f; the reader at %.3f of the hand loop's rate\n",
                    byHand, s_MixedByHandSeconds / s_MixedReadSeconds);
    }
    benchmark::Shutdown();
    return 0;
}
