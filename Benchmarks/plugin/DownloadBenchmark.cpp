// Throughput of a 64 MiB download from the loopback test server: through the kernel's download
// host (body handed to a data handler that only counts it) against the curl command writing to
// /dev/null, in the same run. Prints the ratio of the two throughputs at the end.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "Plugin/kernel/Network/Http/DownloadHost.h"
#include "Plugin/kernel/Tests/HttpTestServer.h"

// POSIX leaves it to the program to declare this variable. It is passed on so that curl runs with
// this process's environment.
extern char** environ;

namespace
{
using nbprv::HttpRequestStatus;
using nbprv::HttpRequestImpl::Host;
using nbprv::HttpRequestImpl::Job;
using nbprv::HttpRequestImpl::JobPtr;

// Used both to ask the server for the body and to check what arrived, so the two cannot drift
// apart.
constexpr size_t kSize = 64u * 1024u * 1024u;

// main starts it before the benchmarks and stops it after the results are printed; each benchmark
// checks that it is running.
nbtest::HttpTestServer g_Server;

// Sums over all successful downloads of one side, kept outside the benchmark functions so that
// main can form the ratio after the run.
struct Totals
{
    double seconds = 0;
    double bytes = 0;
};
Totals g_Host;
Totals g_Curl;

std::string DataUrl()
{
    return g_Server.Url("/data?size=" + std::to_string(kSize));
}

// One download through the host; the byte count on success, 0 otherwise.
size_t HostDownload(Host* host)
{
    std::mutex mutex;
    std::condition_variable done;
    // Idle stands for "not finished yet" in the wait below.
    HttpRequestStatus::Type final = HttpRequestStatus::Idle;
    std::atomic<size_t> received{0};
    // Both handlers capture locals of this function by reference, so once the job has started the
    // function must not return before the final status has come in. The byte count is atomic
    // because it is updated without the mutex.
    JobPtr job = host->CreateJob(
        nbprv::Uri(DataUrl()),
        [&received](Job*, const void*, unsigned size)
        {
            received += size;
            return size;
        },
        [&](Job*, HttpRequestStatus::Type status)
        {
            // Downloading only reports progress; any other status is taken as the end of the job.
            if (status == HttpRequestStatus::Downloading)
                return;
            std::lock_guard<std::mutex> guard(mutex);
            final = status;
            // Notifying with the mutex held keeps the waiting function from returning, and
            // destroying the condition variable, while this call is still using it.
            done.notify_all();
        });
    if (!job || !job->Start())
        return 0;
    std::unique_lock<std::mutex> guard(mutex);
    // The predicate is tested before sleeping, so a job that finished before this line is not
    // missed.
    done.wait(guard, [&] { return final != HttpRequestStatus::Idle; });
    return final == HttpRequestStatus::Completed ? received.load() : 0;
}

bool CurlDownload()
{
    const std::string url = DataUrl();
    // posix_spawnp takes pointers to non-const char, hence writable arrays in place of string
    // literals.
    char curl[] = "curl";
    char silent[] = "-sS";
    // Makes curl exit with an error on an HTTP failure status; without it an error page would
    // count as a successful download.
    char fail[] = "-f";
    char output[] = "-o";
    char devNull[] = "/dev/null";
    std::string urlArg = url;
    char* argv[] = {curl, silent, fail, output, devNull, urlArg.data(), nullptr};
    pid_t pid = -1;
    // The error comes back as the return value, not through errno. A missing program may show up
    // here or as exit status 127, which the last line turns into false.
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_HostDownload64MiB(benchmark::State& state)
{
    Host* host = Host::GetInstance();
    if (!g_Server.IsRunning() || host == nullptr)
    {
        state.SkipWithError("no server or no download host");
        return;
    }
    for (auto _ : state)
    {
        // Timed by hand beside the library's own clock, since main needs the raw seconds. A failed
        // download returns before it is added to the totals.
        const auto start = std::chrono::steady_clock::now();
        const size_t bytes = HostDownload(host);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (bytes != kSize)
        {
            state.SkipWithError("download failed");
            return;
        }
        g_Host.seconds += seconds;
        g_Host.bytes += static_cast<double>(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

void BM_CurlCommand64MiB(benchmark::State& state)
{
    if (!g_Server.IsRunning())
    {
        state.SkipWithError("no server");
        return;
    }
    for (auto _ : state)
    {
        // This span includes starting the curl process and waiting for it to exit, not the
        // transfer alone.
        const auto start = std::chrono::steady_clock::now();
        const bool ok = CurlDownload();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok)
        {
            state.SkipWithError("curl command failed (is package curl installed?)");
            return;
        }
        g_Curl.seconds += seconds;
        g_Curl.bytes += static_cast<double>(kSize);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

// Real time is used because the transfer happens largely outside the benchmark's own thread, where
// its CPU time would not show it. Three iterations move 192 MiB for each side.
BENCHMARK(BM_HostDownload64MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CurlCommand64MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Not fatal here: both benchmarks then skip with an error, the totals stay at zero and no
    // ratio is printed.
    if (!g_Server.Start())
        std::fprintf(stderr, "the loopback test server did not start\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_Host.seconds > 0 && g_Curl.seconds > 0)
    {
        // Total bytes over total seconds, so longer downloads weigh more than in a mean of rates:
        // 192 MiB in 0.5 s is 384 MiB/s, and against 320 MiB/s for curl the ratio is 1.20. Above 1
        // the host is faster.
        const double host = g_Host.bytes / g_Host.seconds / (1024.0 * 1024.0);
        const double curl = g_Curl.bytes / g_Curl.seconds / (1024.0 * 1024.0);
        std::printf("download host: %.1f MiB/s, curl command: %.1f MiB/s, ratio host/curl: %.2f\n", host,
                    curl, host / curl);
    }
    g_Server.Stop();
    return 0;
}
