// 100 loopback GETs of 64 KiB through web requests: all begun at once, so the 16 workers of
// the web-request queue transfer side by side, against the same 100 requests one after
// another, in the same run. Prints the ratio (below 1: the queue is faster than the series).

#include "Benchmarks/RatioReporter.h"
#include "Runtime/Web/Tests/TestHttpServer.h"
#include "Runtime/Web/WebRequest.h"
#include "Runtime/Web/WebRequestHandlers.h"
#include "Runtime/Web/WebRequestModule.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr size_t kBodySize = 64u << 10;
constexpr int kRequests = 100;

webtest::TestHttpServer& Server()
{
    static webtest::TestHttpServer* server = []
    {
        auto* made = new webtest::TestHttpServer(true);
        webtest::Response response;
        response.body.assign(kBodySize, 'q');
        made->Set("/body.bin", response);
        return made;
    }();
    return *server;
}

struct Sent
{
    ZelvaWebRequest* request;
    WebRequestAsyncOperation* operation;
    DownloadHandlerBuffer* buffer;
};

Sent Begin(const std::string& url)
{
    Sent sent;
    sent.request = CreateWebRequest();
    sent.request->SetUrl(url);
    sent.buffer = DownloadHandlerBuffer::Create();
    sent.request->SetDownloadHandler(sent.buffer);
    sent.operation = sent.request->Begin();
    return sent;
}

// Waits until the request's job has ended (its reference gone), then checks and frees it.
bool Finish(Sent& sent)
{
    while (sent.request->GetRefCount() > 2)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    const bool ok = sent.request->GetError() == 0 && sent.buffer->GetDataSize() == kBodySize;
    sent.operation->Release();
    sent.request->Release();
    sent.buffer->Release();
    return ok;
}

void BM_WebRequestsOnTheQueue(benchmark::State& state)
{
    const std::string url = Server().Url("/body.bin");
    for (auto _ : state)
    {
        std::vector<Sent> sent;
        for (int i = 0; i < kRequests; ++i)
            sent.push_back(Begin(url));
        for (Sent& one : sent)
            if (!Finish(one))
                state.SkipWithError("request failed");
    }
}

void BM_WebRequestsInSeries(benchmark::State& state)
{
    const std::string url = Server().Url("/body.bin");
    for (auto _ : state)
    {
        for (int i = 0; i < kRequests; ++i)
        {
            Sent one = Begin(url);
            if (!Finish(one))
                state.SkipWithError("request failed");
        }
    }
}
} // namespace

BENCHMARK(BM_WebRequestsOnTheQueue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebRequestsInSeries)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    InitializeWebRequestSystem();
    CreateWebRequestJobQueue();
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_WebRequestsOnTheQueue", "BM_WebRequestsInSeries");
    benchmark::Shutdown();
    CleanupWebRequestSystem();
    return 0;
}
