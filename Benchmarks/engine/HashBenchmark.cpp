// CRC-32 and MD5 of 64 MiB: the engine's own against zlib's crc32 and OpenSSL's MD5 (the
// baselines, linked by this benchmark only) in the same run, repeated in interleaved order.
// Prints the ratios (goal: the engine's CRC-32 at most 1.1 times zlib's, judged on the case that
// runs both in turns).
#include "Benchmarks/RatioReporter.h"
#include "Runtime/FoundationHash/CRC32.h"
#include "Runtime/FoundationHash/MD5.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Hashes one shared 64 MiB buffer with the engine's CRC-32 and MD5 and with zlib's and OpenSSL's,
// and times each. main first fills the buffer and compares the results, ending with an error code
// if they differ, so the timed cases start with the data in memory. Four cases time one function
// each through the benchmark library; a fifth runs both CRC-32s itself and adds their seconds to
// two globals, which main divides after the run.
const size_t kSize = 64u << 20;

const std::vector<unsigned char>& Data()
{
    static std::vector<unsigned char> data = []
    {
        std::vector<unsigned char> bytes(kSize);
        uint32_t x = 12345;
        for (unsigned char& b : bytes)
        {
            // A linear congruential step that wraps at 32 bits, with a fixed seed so that each run
            // hashes the same bytes. The top byte is taken because the low bits of such a
            // generator repeat after short periods. The first step gives x = 87628868, whose top
            // byte is 5.
            x = x * 1664525u + 1013904223u;
            b = static_cast<unsigned char>(x >> 24);
        }
        return bytes;
    }();
    return data;
}

void BM_EngineCRC32(benchmark::State& state)
{
    const std::vector<unsigned char>& data = Data();
    for (auto _ : state)
    {
        // CRC32Finish is used twice: on 0 to get the starting state, and on the accumulated state
        // to get the result. main checks that this sequence matches zlib's value.
        uint32_t crc = CRC32Finish(CRC32Accumulate(CRC32Finish(0), data.data(), data.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSize));
}

void BM_ZlibCRC32(benchmark::State& state)
{
    const std::vector<unsigned char>& data = Data();
    for (auto _ : state)
    {
        // zlib takes a 32-bit length; 64 MiB is 67108864 bytes, so the cast loses nothing.
        uLong crc = crc32(0L, data.data(), static_cast<uInt>(data.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSize));
}

// Both CRC-32s of the same bytes in every iteration, each timed on its own and in turns first:
// a change of the machine's load falls on both alike. The goal is judged on these sums.
double s_EngineCRCSeconds = 0.0;
// Neither sum is reset between calls of the case, so both cover all its runs, repeats included.
double s_ZlibCRCSeconds = 0.0;
void BM_CRC32InTurns(benchmark::State& state)
{
    const std::vector<unsigned char>& data = Data();
    bool engineFirst = true;
    for (auto _ : state)
    {
        for (int side = 0; side < 2; ++side)
        {
            // True for exactly one side per iteration. With engineFirst true, side 0 is the engine
            // and side 1 zlib; with it false, side 0 is zlib and side 1 the engine.
            const bool engine = (side == 0) == engineFirst;
            const auto start = std::chrono::steady_clock::now();
            if (engine)
            {
                uint32_t crc = CRC32Finish(CRC32Accumulate(CRC32Finish(0), data.data(), data.size()));
                benchmark::DoNotOptimize(crc);
            }
            else
            {
                uLong crc = crc32(0L, data.data(), static_cast<uInt>(data.size()));
                benchmark::DoNotOptimize(crc);
            }
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            (engine ? s_EngineCRCSeconds : s_ZlibCRCSeconds) += seconds;
        }
        engineFirst = !engineFirst;
    }
    // Each iteration hashes the buffer twice, once per library, hence the factor of 2.
    state.SetBytesProcessed(state.iterations() * int64_t(2 * kSize));
}
void BM_EngineMD5(benchmark::State& state)
{
    const std::vector<unsigned char>& data = Data();
    uint8_t digest[16];
    for (auto _ : state)
    {
        // The context carries state from call to call, so each iteration starts a new one;
        // otherwise the digest would continue from the last.
        MD5Context context;
        MD5Init(&context);
        MD5Update(&context, data.data(), static_cast<ptrdiff_t>(data.size()));
        MD5Final(&context, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSize));
}

void BM_OpenSSLMD5(benchmark::State& state)
{
    const std::vector<unsigned char>& data = Data();
    unsigned char digest[16];
    for (auto _ : state)
    {
        MD5(data.data(), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSize));
}
} // namespace

BENCHMARK(BM_EngineCRC32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCRC32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CRC32InTurns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineMD5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSSLMD5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The same bytes must give the same values before the timings mean anything.
    const std::vector<unsigned char>& data = Data();
    const uint32_t ours = CRC32Finish(CRC32Accumulate(CRC32Finish(0), data.data(), data.size()));
    const uLong theirs = crc32(0L, data.data(), static_cast<uInt>(data.size()));
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, data.data(), static_cast<ptrdiff_t>(data.size()));
    uint8_t ourDigest[16];
    MD5Final(&context, ourDigest);
    unsigned char theirDigest[16];
    MD5(data.data(), data.size(), theirDigest);
    // MD5 digests are 16 bytes, compared in full.
    if (ours != theirs || std::memcmp(ourDigest, theirDigest, 16) != 0)
    {
        std::printf("hash mismatch against the baselines\n");
        return 1;
    }

    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto engine = reporter.functionTimes.find("BM_EngineCRC32");
    auto zlib = reporter.functionTimes.find("BM_ZlibCRC32");
    if (engine != reporter.functionTimes.end() && zlib != reporter.functionTimes.end() && zlib->second > 0)
        std::printf("EngineCRC32 / ZlibCRC32 (medians of the separate cases): %.3f\n", engine->second / zlib->second);
    // The sum stays at zero if a filter left the case out, and the line is then skipped. Both sums
    // cover equal numbers of passes, so they divide directly: 6.6 s over 6.0 s gives 1.100.
    if (s_ZlibCRCSeconds > 0.0)
        std::printf("EngineCRC32 / ZlibCRC32 (in turns): %.3f (goal <= 1.1)\n", s_EngineCRCSeconds / s_ZlibCRCSeconds);
    reporter.PrintRatio("BM_EngineMD5", "BM_OpenSSLMD5");
    benchmark::Shutdown();
    return 0;
}
