// A draw loop over the Direct3D 9 device (the in-memory layer counts every constant call):
// each of 10 000 draws sets the same 64 vector constants (registers 0 to 63) through the
// device's vertex-constant cache and flushes it before the draw, against the same values
// sent straight to SetVertexShaderConstantF with the cache bypassed. Prints the ratios of
// time and of SetVertexShaderConstantF calls.

#include "Benchmarks/RatioReporter.h"
#include "Platform/Win32/Window.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/D3D/D3D9Context.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D9.h"
#include "Runtime/PlayerShell/CommandLine.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// Measures what the constant cache saves when the same registers are set again and again.
// MakeDevice opens a window, creates the device on it and fills gValues, and RunDraws sends these
// unchanged values through the cache or directly to the native device. The loop issues no draw
// call, so only the constant traffic is timed. The number of native calls comes from a running
// counter, read before and after the loop and divided by the draws.
const int kDraws = 10000;
const int kRegisters = 64;

std::unique_ptr<GfxDeviceD3D9> gDevice;
win32::HWND gWindow = nullptr;
float gValues[kRegisters][4];
double gCallsPerDraw[2] = {};

// Leaves each message to the default handling; the window exists only because the device needs
// one.
win32::LRESULT BenchWindowProcedure(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                                    win32::LPARAM lParam)
{
    return win32::DefWindowProc(window, message, wParam, lParam);
}

bool MakeDevice()
{
    const char* arguments[] = {"bench_D3D9ConstantsBenchmark"};
    SetupArgv(1, arguments);
    win32::WindowClass windowClass;
    windowClass.windowProcedure = &BenchWindowProcedure;
    windowClass.className = u"ZelvaBenchClass";
    // The class has to be registered before CreateWindowEx can find it by name.
    win32::RegisterClass(windowClass);
    gWindow = win32::CreateWindowEx(0, u"ZelvaBenchClass", u"", win32::WS_POPUP, 0, 0, 640, 480, nullptr,
                                    nullptr, nullptr, nullptr);
    gDevice.reset(CreateGfxDeviceD3D9(false, gWindow, 640, 480));
    for (int r = 0; r < kRegisters; ++r)
        for (int c = 0; c < 4; ++c)
            gValues[r][c] = static_cast<float>(r) + 0.25f * static_cast<float>(c);
    return gDevice != nullptr;
}

void RunDraws(benchmark::State& state, bool caching, int slot)
{
    d3d::IDirect3DDevice9* native = GetD3DDevice();
    if (gDevice == nullptr || native == nullptr)
    {
        state.SkipWithError("no device");
        return;
    }
    ShaderConstantCacheD3D9& cache = gDevice->GetConstantCache(false);
    // Direct writes by the bypassing benchmark do not pass through the cache, so what it remembers
    // from earlier runs may be stale. Forgetting it makes each run start from the same point.
    cache.Invalidate();
    // The counter also holds calls from device creation and earlier runs, so only the difference
    // belongs to this one.
    const int callsBefore = native->GetConstantCallsForTests().floatCalls[0];
    std::uint64_t draws = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kDraws; ++i)
        {
            for (int r = 0; r < kRegisters; ++r)
            {
                // One register per call in both variants: the bypass makes 64 native calls per
                // draw, or 640000 per iteration.
                if (caching)
                    cache.SetConstants(r, gValues[r], 1);
                else
                    native->SetVertexShaderConstantF(static_cast<std::uint32_t>(r), gValues[r], 1);
            }
            // One flush per draw, after the 64 registers are set, so that the cache can treat them
            // together.
            if (caching)
                cache.Flush(native, false);
        }
        draws += kDraws;
    }
    const int calls = native->GetConstantCallsForTests().floatCalls[0] - callsBefore;
    gCallsPerDraw[slot] = draws > 0 ? double(calls) / double(draws) : 0.0;
    state.counters["calls/draw"] = gCallsPerDraw[slot];
}

void BM_ConstantsCached(benchmark::State& state)
{
    RunDraws(state, true, 0);
}
void BM_ConstantsBypassed(benchmark::State& state)
{
    RunDraws(state, false, 1);
}
BENCHMARK(BM_ConstantsCached)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_ConstantsBypassed)->Unit(benchmark::kMillisecond)->MinTime(0.3);
} // namespace

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    if (!MakeDevice())
        std::printf("the Direct3D 9 device could not be made\n");
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.functionTimes.find("BM_ConstantsCached");
    auto base = reporter.functionTimes.find("BM_ConstantsBypassed");
    if (ours != reporter.functionTimes.end() && base != reporter.functionTimes.end() && base->second > 0)
    {
        const double ratio = ours->second / base->second;
        std::printf("ConstantsCached / ConstantsBypassed: time %.3f (%+.1f%%)", ratio, (ratio - 1.0) * 100.0);
        // Four decimals, because the cached figure can be far below one: a single call over 10000
        // draws is 0.0001.
        if (gCallsPerDraw[1] > 0)
            std::printf(", SetVertexShaderConstantF calls %.4f (%.4f of %.1f per draw)",
                        gCallsPerDraw[0] / gCallsPerDraw[1], gCallsPerDraw[0], gCallsPerDraw[1]);
        std::printf("\n");
    }
    // The device was created on this window, so it goes before the window is destroyed.
    gDevice.reset();
    if (gWindow != nullptr)
        win32::DestroyWindow(gWindow);
    benchmark::Shutdown();
    return 0;
}
