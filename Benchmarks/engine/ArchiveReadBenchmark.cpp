// Reading a 64 MiB archive of LZ4 blocks through the archive file system, against liblz4
// decoding the same blocks from memory; and writing and reading a 64 MiB memory file,
// against memcpy of the same pieces. Both ratios are printed after the run.
#include "Benchmarks/RatioReporter.h"
#include "Runtime/Serialization/Files/ArchiveFileSystem.h"
#include "Runtime/Serialization/Files/ArchiveStorageReader.h"
#include "Runtime/Serialization/Files/FileStream.h"
#include "Runtime/Serialization/Tests/ArchiveTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Packs one generated buffer into an archive file and a list of LZ4 blocks, then times two pairs
// of benchmarks that share that data. main builds the data first, checks that the archive reads
// back byte for byte, and only then runs the benchmarks and prints one ratio per pair. The archive
// benchmark goes through open, mount, read, close and unmount in every pass, while its baseline
// decodes the kept blocks directly. The memory file pair moves the uncompressed content in equal
// pieces. Every size here must divide the total, because the loops step in whole blocks or pieces.
const size_t kArchiveBenchBlockSize = 128 * 1024;
const size_t kArchiveBenchTotal = 64u << 20;
const size_t kArchiveBenchPiece = 1 << 20;
const size_t kMemoryBenchPiece = 64 * 1024;

struct ArchiveBenchData
{
    std::string path;
    std::vector<archivetest::ArchiveBytes> packedBlocks;
    archivetest::ArchiveBytes content;
};

const ArchiveBenchData& ArchiveBench()
{
    // Built on the first call and kept for the whole process. main makes that call before the
    // benchmarks start, so generating and packing 64 MiB never falls inside a timed loop.
    static ArchiveBenchData data = []
    {
        ArchiveBenchData d;
        d.content = archivetest::ArchivePatternBytes(kArchiveBenchTotal, 99);
        // 64 MiB / 128 KiB gives 512 blocks with no remainder. A total that is not a multiple
        // would lose its tail here, while the archive entry would still claim the full length.
        std::vector<archivetest::ArchiveBlockSpec> blocks(kArchiveBenchTotal / kArchiveBenchBlockSize);
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            blocks[i].data.assign(d.content.begin() + i * kArchiveBenchBlockSize,
                                  d.content.begin() + (i + 1) * kArchiveBenchBlockSize);
            blocks[i].kind = 2;
            // Kept in the order of the content, so the baseline can decode the blocks one after
            // another into a flat buffer.
            d.packedBlocks.push_back(archivetest::CompressArchiveLz4(blocks[i].data));
        }
        // One entry spans all the blocks. Its name, "data", is the last part of the path the
        // archive benchmark opens.
        archivetest::ArchiveBytes file =
            archivetest::BuildCurrentArchive(blocks, {{0, kArchiveBenchTotal, 0, "data"}});
        // The process id keeps two runs at the same time from writing over each other's archive.
        // main removes the file once the ratios are printed.
        d.path = "/tmp/zelva_archive_bench_" + std::to_string(::getpid()) + ".archive";
        WriteBytesToFile(file.data(), file.size(), d.path.c_str());
        return d;
    }();
    return data;
}

void BM_ArchiveFileSystemReadLz4(benchmark::State& state)
{
    const ArchiveBenchData& data = ArchiveBench();
    std::vector<uint8_t> out(kArchiveBenchPiece);
    for (auto _ : state)
    {
        // A fresh reader each pass: the block cache would otherwise serve every block.
        ArchiveStorageReader reader;
        if (reader.Open(data.path) != 0)
        {
            state.SkipWithError("archive did not open");
            return;
        }
        // Mount path plus entry name must give the path opened below: "CAB-bench/" and "data"
        // become "archive:/CAB-bench/data".
        reader.SetMountPath("CAB-bench/");
        ArchiveRedirectFileSystem& archives = GetArchiveFileSystem();
        archives.MountArchive(&reader);
        File file;
        file.Open("archive:/CAB-bench/data", kFileRead);
        uint64_t total = 0;
        // A read of 0 bytes ends the loop. With full reads that is 64 pieces of 1 MiB and one last
        // empty read; shorter reads still add up correctly in total.
        while (uint64_t got = file.Read(out.data(), out.size()))
            total += got;
        file.Close();
        // The file is closed first, then the reader is unmounted, and this must happen before the
        // pass ends: the file system was given the address of a local that is destroyed there.
        archives.UnmountArchive(&reader);
        if (total != kArchiveBenchTotal)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kArchiveBenchTotal));
}

void BM_Lz4DecodeFromMemory(benchmark::State& state)
{
    const ArchiveBenchData& data = ArchiveBench();
    std::vector<uint8_t> out(kArchiveBenchTotal);
    for (auto _ : state)
    {
        size_t at = 0;
        for (const archivetest::ArchiveBytes& block : data.packedBlocks)
        {
            int got = LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()),
                                          reinterpret_cast<char*>(out.data() + at), int(block.size()),
                                          int(kArchiveBenchBlockSize));
            // LZ4 returns a negative number for a bad block. Counting that as 0 keeps the offset
            // from moving backwards, and the sum then misses the expected total, which the check
            // after the loop reports.
            at += size_t(got > 0 ? got : 0);
        }
        if (at != kArchiveBenchTotal)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kArchiveBenchTotal));
}

void BM_MemoryFileWriteRead(benchmark::State& state)
{
    const archivetest::ArchiveBytes& source = ArchiveBench().content;
    std::vector<uint8_t> back(kMemoryBenchPiece);
    for (auto _ : state)
    {
        // Created inside the timed loop, so setting up, filling and tearing down the stream all
        // count. The memcpy baseline allocates its store once, outside the loop.
        MemoryFileStream stream(nullptr, kFileReadWrite, kMemFile);
        uint64_t count = 0;
        // 1024 pieces of 64 KiB. The piece size is passed without clamping, so a source that was
        // not a multiple of it would be read past its end.
        for (size_t at = 0; at < source.size(); at += kMemoryBenchPiece)
            stream.Write(kMemoryBenchPiece, source.data() + at, &count);
        for (size_t at = 0; at < source.size(); at += kMemoryBenchPiece)
            stream.ReadAt(at, kMemoryBenchPiece, back.data(), &count);
        benchmark::DoNotOptimize(back.data());
    }
    // Each byte is moved twice, once in and once out, so a pass counts as 128 MiB.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * kArchiveBenchTotal));
}

void BM_MemcpyWriteRead(benchmark::State& state)
{
    const archivetest::ArchiveBytes& source = ArchiveBench().content;
    std::vector<uint8_t> back(kMemoryBenchPiece);
    // The vector fills itself with zeros, so its memory has already been touched when timing
    // starts.
    std::vector<uint8_t> store(source.size());
    for (auto _ : state)
    {
        // The same pieces copied into one flat buffer and out again.
        for (size_t at = 0; at < source.size(); at += kMemoryBenchPiece)
            std::memcpy(store.data() + at, source.data() + at, kMemoryBenchPiece);
        for (size_t at = 0; at < source.size(); at += kMemoryBenchPiece)
            std::memcpy(back.data(), store.data() + at, kMemoryBenchPiece);
        benchmark::DoNotOptimize(back.data());
        benchmark::DoNotOptimize(store.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * kArchiveBenchTotal));
}
} // namespace

BENCHMARK(BM_ArchiveFileSystemReadLz4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lz4DecodeFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryFileWriteRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyWriteRead)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The archive must read back exactly what was packed before the timings mean anything.
    const ArchiveBenchData& data = ArchiveBench();
    {
        ArchiveStorageReader reader;
        std::vector<uint8_t> all(kArchiveBenchTotal);
        uint64_t got = 0;
        // The order matters: nothing is read unless the archive opened, and the bytes are compared
        // only after a full-length read. This goes to the reader directly, with no mount.
        if (reader.Open(data.path) != 0 || !reader.Read(0, all.size(), all.data(), &got) ||
            got != kArchiveBenchTotal || std::memcmp(all.data(), data.content.data(), all.size()) != 0)
        {
            std::printf("archive contents differ from the packed data\n");
            return 1;
        }
    }
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_ArchiveFileSystemReadLz4", "BM_Lz4DecodeFromMemory");
    reporter.PrintRatio("BM_MemoryFileWriteRead", "BM_MemcpyWriteRead");
    benchmark::Shutdown();
    std::remove(data.path.c_str());
    return 0;
}
