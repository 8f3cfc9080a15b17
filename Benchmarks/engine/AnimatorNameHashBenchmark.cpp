// Name hashes of 10,000 ASCII parameter and state names as scripts pass them (UTF-16 code
// units): the animator's hash straight from the units against the baseline of converting each
// name to UTF-8 and taking CRC32OfString of the copy. Prints the ratio (below 1: the direct
// hash is faster).
#include "Benchmarks/RatioReporter.h"
#include "Runtime/Animation/AnimatorNameHash.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Foundation/Strings/UnicodeConversion.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
const std::vector<std::u16string>& Names()
{
    static const std::vector<std::u16string> names = []
    {
        std::vector<std::u16string> list;
        list.reserve(10000);
        for (int i = 0; i < 10000; ++i)
        {
            const std::string text =
                "Base Layer.Locomotion.State" + std::to_string(i) + (i % 3 == 0 ? ".Speed" : "");
            list.emplace_back(text.begin(), text.end());
        }
        return list;
    }();
    return names;
}

uint32_t Utf8ThenCRC(const std::u16string& name)
{
    std::string utf8;
    ConvertUTF16ToUTF8(name.data(), name.size(), utf8);
    return CRC32OfString(utf8.c_str());
}

void BM_StringToHash(benchmark::State& state)
{
    const std::vector<std::u16string>& names = Names();
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (const std::u16string& name : names)
            sum += AnimatorNameHash(name.data(), name.size());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}

void BM_UTF8ThenCRC32OfString(benchmark::State& state)
{
    const std::vector<std::u16string>& names = Names();
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (const std::u16string& name : names)
            sum += Utf8ThenCRC(name);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}
} // namespace

BENCHMARK(BM_StringToHash)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UTF8ThenCRC32OfString)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Both sides must agree on every name before their timings mean anything.
    for (const std::u16string& name : Names())
        if (AnimatorNameHash(name.data(), name.size()) != Utf8ThenCRC(name))
        {
            std::fprintf(stderr, "the two hashes disagree\n");
            return 1;
        }
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_StringToHash", "BM_UTF8ThenCRC32OfString");
    benchmark::Shutdown();
    return 0;
}
