// Extraction of a 64 MiB promotion package zip into a staging folder: the promotion library's
// archive processor against Debian's unzip command on the same file in the same run. The
// package holds a manifest and 1 MiB files, alternately incompressible (like images) and text
// that deflates well; every entry is deflated. Each iteration starts from an emptied staging
// folder; only the extraction is timed.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "Benchmarks/RatioReporter.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/promo/Archives/Archive.h"
#include "Plugin/promo/Archives/ArchiveProcessor.h"
#include "Plugin/promo/Tests/ZipTestsSupport.h"

// POSIX leaves this declaration to the program. It hands the child process this program's own
// environment.
extern char** environ;

namespace
{
namespace fs = std::filesystem;

// The target is the compressed size, 67,108,864 bytes; the content that goes in is larger.
constexpr size_t kZipSize = 64u << 20;
constexpr size_t kFileSize = 1u << 20;

struct Fixture
{
    std::string folder;
    std::string zip;
    std::string staging;
    size_t contentBytes = 0;
    std::map<std::string, size_t> sizes; // every staged file and its size
};

// Lets main tell whether the fixture exists without calling GetFixture, which would build the
// whole package just to delete it.
bool g_FixtureMade = false;

// Made on the first call and then shared, so both benchmarks extract the same zip.
Fixture& GetFixture()
{
    static Fixture fixture = []
    {
        Fixture made;
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array;
        // afterwards it holds the folder's path.
        char pattern[] = "/tmp/nbpromo_unzip_bench_XXXXXX";
        made.folder = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
        made.zip = made.folder + "/xpromo-bench.zip";
        made.staging = made.folder + "/NimboPromo.New";

        // The fixed seed gives the same content on every run, which keeps results comparable.
        std::mt19937 random(20261216);
        std::map<std::string, std::string> files;
        size_t estimated = 0;
        // Adds files until their deflated sizes reach 64 MiB. If each text file shrank to 0.25
        // MiB, 51 pairs would give about 63.75 MiB and one more random file would end the loop at
        // 103 files.
        for (int i = 0; estimated < kZipSize; ++i)
        {
            std::string data(kFileSize, '\0');
            if (i % 2 == 0)
            {
                for (char& c : data)
                    c = static_cast<char>(random());
            }
            else
            {
                static const char* words[] = {"promotion ", "tile ",    "rotor ", "category ",
                                              "game ",      "{\"id\":", "42, "};
                size_t at = 0;
                while (at < data.size())
                {
                    const char* word = words[random() % 7];
                    // The last word is cut off where the file is full, so text files are exactly 1
                    // MiB as well.
                    for (const char* p = word; *p != '\0' && at < data.size(); ++p)
                        data[at++] = *p;
                }
            }
            // Has to come before the next statement, which moves the data away.
            estimated += nbtest::RawDeflate(data).size();
            files["file" + std::to_string(i) + (i % 2 == 0 ? ".png" : ".txt")] = std::move(data);
        }
        nbtest::ZipBuilder builder = nbtest::PackageZip("bench", 1, files, {}, true);
        const std::string bytes = builder.Build();
        nbtest::WriteBytes(made.zip, bytes);
        // The manifest comes from PackageZip, so its size is not known here. The 0 only holds its
        // place in the file count, and StagedWhole does not compare it.
        made.sizes["manifest.json"] = 0;
        for (const auto& entry : files)
        {
            // Uncompressed bytes without the manifest; both benchmarks base their throughput on
            // this.
            made.contentBytes += entry.second.size();
            made.sizes[entry.first] = entry.second.size();
        }
        std::printf("package: %zu files, %.1f MiB of content in a %.1f MiB zip\n", made.sizes.size(),
                    made.contentBytes / 1048576.0, bytes.size() / 1048576.0);
        g_FixtureMade = true;
        return made;
    }();
    return fixture;
}

void ClearStaging(const Fixture& fixture)
{
    std::error_code ignored;
    // Removing a folder that does not exist yet is not an error, so the first iteration needs no
    // special case.
    fs::remove_all(fixture.staging, ignored);
    fs::create_directories(fixture.staging, ignored);
}

// Starts the command and waits for it, so the caller's clock covers the child's whole life,
// process start included.
bool RunUnzip(const Fixture& fixture)
{
    char unzip[] = "unzip";
    char quiet[] = "-qq";
    // Overwrites without asking; a prompt would leave the benchmark waiting for input.
    char overwrite[] = "-o";
    char into[] = "-d";
    // The argument array takes non-const pointers, so the paths are copied into local strings that
    // live until the child has finished.
    std::string zip = fixture.zip;
    std::string staging = fixture.staging;
    char* argv[] = {unzip, quiet, overwrite, zip.data(), into, staging.data(), nullptr};
    pid_t pid = -1;
    // Searches PATH for the command. A non-zero result means no child was started, so there is
    // nothing to wait for.
    if (posix_spawnp(&pid, "unzip", nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit code means something only after a normal exit, hence the order of the tests. Any
    // non-zero code counts as failure, even one unzip uses for warnings.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every file is in the staging folder with its size (the manifest's size is not checked).
bool StagedWhole(const Fixture& fixture)
{
    // Equal counts here, plus finding every expected name below, rule out both missing and extra
    // files.
    if (nbtest::ListFiles(fixture.staging).size() != fixture.sizes.size())
        return false;
    for (const auto& [name, size] : fixture.sizes)
    {
        std::error_code error;
        const auto staged = fs::file_size(fixture.staging + "/" + name, error);
        if (error || (name != "manifest.json" && staged != size))
            return false;
    }
    return true;
}

void BM_ArchiveProcessorExtract64MiB(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    for (auto _ : state)
    {
        ClearStaging(fixture);
        // The clock starts after the folder is emptied and stops before the result is checked.
        // Opening the archive is inside the span, as it is for the unzip command.
        const auto start = std::chrono::steady_clock::now();
        const nbx::ArchiveProcessor::Result result =
            nbx::ArchiveProcessor::Extract(nbx::Archive::Create(fixture.zip), fixture.staging, {});
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // A success status alone is not enough: the files must also be there with their sizes, or
        // a partial extraction would pass as a fast one.
        if (result.first != nbx::ArchiveProcessor::Status::Succeeded || !StagedWhole(fixture))
        {
            state.SkipWithError(("extraction failed: " + result.second).c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(fixture.contentBytes));
}

void BM_UnzipCommand64MiB(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    for (auto _ : state)
    {
        ClearStaging(fixture);
        const auto start = std::chrono::steady_clock::now();
        const bool ok = RunUnzip(fixture);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!ok || !StagedWhole(fixture))
        {
            state.SkipWithError("unzip command failed (is package unzip installed?)");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(fixture.contentBytes));
}

// Manual time makes the library use the span given to SetIterationTime, which leaves the clearing
// and checking out of the result.
BENCHMARK(BM_ArchiveProcessorExtract64MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_UnzipCommand64MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
} // namespace

int main(int argc, char** argv)
{
    nbprv::LogDisableOutputs(nbprv::LogOutput::All);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both names must match the registered functions. If a filter left one out, find returns end
    // and no ratio is printed.
    auto ours = reporter.functionTimes.find("BM_ArchiveProcessorExtract64MiB");
    auto base = reporter.functionTimes.find("BM_UnzipCommand64MiB");
    if (ours != reporter.functionTimes.end() && base != reporter.functionTimes.end() && base->second > 0)
    {
        // Below 1 means the archive processor was faster: 0.8 s against 1.0 s prints 0.800
        // (-20.0%).
        const double ratio = ours->second / base->second;
        std::printf("archive processor / unzip command (64 MiB package): time ratio %.3f (%+.1f%%)\n", ratio,
                    (ratio - 1.0) * 100.0);
    }
    benchmark::Shutdown();
    if (g_FixtureMade)
    {
        std::error_code ignored;
        fs::remove_all(GetFixture().folder, ignored);
    }
    return 0;
}
