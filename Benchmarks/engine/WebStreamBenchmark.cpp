// Extraction of a 32 MiB LZMA ("ZelvaWeb") stream fed in 128 KiB pieces through WebStream
// (buffers, the decompression thread, the LZMA writer writing the files into memory)
// against one liblzma decode of the same data into a flat buffer, in the same run. Prints
// the ratio (above 1: slower than the plain decode).

#include "Benchmarks/RatioReporter.h"
#include "Runtime/Web/WebStream.h"
#include "Runtime/Web/WebStreamWriter.h"
#include "Tools/WebStreamBuilder/WebStreamBuilder.h"

#include <benchmark/benchmark.h>
#include <lzma.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Data() divides this by kFileSize to get the number of files (32 MiB / 4 MiB = 8), so a total
// that is not a multiple of the file size would lose its remainder.
constexpr size_t kTotal = 32u << 20;
constexpr size_t kPiece = 128u << 10;
constexpr size_t kFileSize = 4u << 20;

// The input shared by both benchmarks. The LZMA data begins headerSize bytes into stream, and
// blockSize is the uncompressed length that both have to produce.
struct BenchData
{
    std::vector<uint8_t> stream;
    uint32_t headerSize = 0;
    size_t blockSize = 0;
};

// Eight 4 MiB files of compressible text-like bytes.
const BenchData& Data()
{
    // Built once, on the first call. Both benchmarks call Data() ahead of their timed loop, so
    // building and compressing the files is not measured.
    static BenchData data = []
    {
        // A fixed seed gives the same bytes, and so the same compression work, in every run.
        std::mt19937 random(7);
        std::vector<std::pair<std::string, std::string>> files;
        for (int i = 0; i < int(kTotal / kFileSize); ++i)
        {
            std::string bytes(kFileSize, ' ');
            // About one byte in seven is a random letter and the rest follow a 13-letter cycle by
            // position: at 15 gives 15 % 13 = 2, a 'c'.
            for (size_t at = 0; at < bytes.size(); ++at)
                bytes[at] = char('a' + (random() % 7 == 0 ? random() % 26 : at % 13));
            files.emplace_back((i == 0 ? "CAB-bench" : "CAB-bench-" + std::to_string(i)), bytes);
        }
        BenchData made;
        webstreambuilder::BuildOptions options;
        options.compressed = true;
        made.stream = webstreambuilder::BuildWebStream(files, options);
        made.blockSize = webstreambuilder::BuildDataBlock(files).size();
        WebStreamHeader header;
        ParseWebStreamHeader(header, made.stream.data(), made.stream.data() + made.stream.size());
        made.headerSize = header.headerSize;
        return made;
    }();
    return data;
}

void BM_WebStreamExtract(benchmark::State& state)
{
    const BenchData& data = Data();
    for (auto _ : state)
    {
        // Construction, feeding, waiting and the final Release all lie inside the timed loop, so
        // set-up and teardown count as part of the extraction.
        WebStream* stream = new WebStream(nullptr, Hash128(), 0);
        stream->Retain();
        for (size_t at = 0; at < data.stream.size(); at += kPiece)
        {
            // The last piece may be short, and it alone is flagged as the end. A stream of 300,000
            // bytes goes in as 131,072, 131,072 and 37,856, and the flag is true when 262,144 +
            // 37,856 reaches the size.
            const size_t count = std::min(kPiece, data.stream.size() - at);
            stream->Feed(data.stream.data() + at, uint32_t(count), at + count == data.stream.size());
        }
        // Decompression runs on its own thread, so the error flag and the produced count are read
        // only after this wait.
        stream->WaitForDecompression();
        if (stream->HasError() || stream->GetWriter()->GetProduced() != data.blockSize)
            state.SkipWithError("extraction failed");
        stream->Release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.blockSize));
}

void BM_LzmaDecode(benchmark::State& state)
{
    const BenchData& data = Data();
    const uint8_t* lzma = data.stream.data() + data.headerSize;
    std::vector<uint8_t> out(data.blockSize);
    for (auto _ : state)
    {
        // liblzma finds the end of a filter chain by the LZMA_VLI_UNKNOWN entry, so the second
        // element has to stay.
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        lzma_properties_decode(&filters[0], nullptr, lzma, 5);
        lzma_stream strm = LZMA_STREAM_INIT;
        const lzma_ret started = lzma_raw_decoder(&strm, filters);
        // lzma_properties_decode allocated the options with malloc, as it was given no allocator.
        // They are freed before the result is tested, so both paths release them.
        free(filters[0].options);
        if (started != LZMA_OK)
        {
            state.SkipWithError("the LZMA decoder did not start");
            break;
        }
        // The raw decoder takes no container header: the first 5 bytes went to the properties
        // above, and the next 8 are skipped because the output length is already known from
        // blockSize.
        strm.next_in = lzma + 13;
        strm.avail_in = data.stream.size() - data.headerSize - 13;
        strm.next_out = out.data();
        strm.avail_out = out.size();
        // A full output buffer ends the loop, so no end marker is needed in the data. If the input
        // runs out first, lzma_code soon returns LZMA_BUF_ERROR instead of LZMA_OK, and the loop
        // ends there too.
        while (strm.avail_out > 0 && lzma_code(&strm, LZMA_RUN) == LZMA_OK)
        {
        }
        lzma_end(&strm);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.blockSize));
}
} // namespace

BENCHMARK(BM_WebStreamExtract)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzmaDecode)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_WebStreamExtract", "BM_LzmaDecode");
    benchmark::Shutdown();
    return 0;
}
