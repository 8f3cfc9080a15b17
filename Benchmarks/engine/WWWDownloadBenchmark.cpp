// A 10 MiB download from a loopback HTTP server through WWW (the download thread, the data
// buffer, the done test that scripts poll) against a plain libcurl transfer of the same file
// into memory, in the same run. Prints the ratio (above 1: slower than the plain transfer).

#include "Benchmarks/RatioReporter.h"
#include "Runtime/Web/Tests/TestHttpServer.h"
#include "Runtime/Web/WWW.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Serves one payload of 10,485,760 bytes from a server inside the process and fetches it in two
// ways. Both benchmark functions use the same URL and check the received size, so a failed or
// short transfer is reported as an error. The server starts on first use, and main brackets
// everything with libcurl's global setup and cleanup.
constexpr size_t kFileSize = 10u << 20;

webtest::TestHttpServer& Server()
{
    // The lambda runs once, and the server is never deleted, so no destructor stops it at exit.
    static webtest::TestHttpServer* server = []
    {
        auto* made = new webtest::TestHttpServer();
        webtest::Response response;
        response.body.assign(kFileSize, 'w');
        made->Set("/payload.bin", response);
        return made;
    }();
    return *server;
}

void BM_WWWDownload(benchmark::State& state)
{
    const std::string url = Server().Url("/payload.bin");
    for (auto _ : state)
    {
        WWW* download = WWW::Create(url.c_str(), nullptr, -1, WWWHeaders());
        // Polling adds a delay of roughly one sleep, 100 microseconds or a little more, to the
        // measured time.
        while (!download->IsDone())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (download->GetError() != nullptr || download->GetSize() != kFileSize)
            state.SkipWithError("download failed");
        download->Release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

// libcurl treats any return value other than the number of bytes offered as a write error and
// aborts, so the full product is returned.
size_t Append(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::vector<char>*>(target)->insert(static_cast<std::vector<char>*>(target)->end(), data,
                                                    data + size * count);
    return size * count;
}

void BM_CurlDownload(benchmark::State& state)
{
    const std::string url = Server().Url("/payload.bin");
    for (auto _ : state)
    {
        // A new vector per transfer means its growth is part of the measured time.
        std::vector<char> body;
        CURL* transfer = curl_easy_init();
        curl_easy_setopt(transfer, CURLOPT_URL, url.c_str());
        curl_easy_setopt(transfer, CURLOPT_WRITEFUNCTION, &Append);
        curl_easy_setopt(transfer, CURLOPT_WRITEDATA, &body);
        // An HTTP error status still yields CURLE_OK by default; the size check catches such a
        // reply.
        if (curl_easy_perform(transfer) != CURLE_OK || body.size() != kFileSize)
            state.SkipWithError("transfer failed");
        curl_easy_cleanup(transfer);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
} // namespace

BENCHMARK(BM_WWWDownload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Has to come before other libcurl use, and the matching cleanup after the last of it.
    curl_global_init(CURL_GLOBAL_ALL);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_WWWDownload", "BM_CurlDownload");
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
