// State sets and draws through the threaded device client onto the null device, against the
// same calls made on the null device directly. One iteration is a frame of 64 draws, each
// after a few state changes, ended by a present; the threaded client runs at most one
// present ahead of its worker, so the frames measured are frames executed.

#include "Benchmarks/RatioReporter.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include <cstdio>

namespace
{
void RenderFrame(GfxDevice& device, DeviceBlendState* blendA, DeviceBlendState* blendB)
{
    ChannelAssigns channels;
    channels.Bind(0, 0);
    VertexStreamSource stream;
    DrawBuffersRange range;
    range.indexCount = 36;
    Matrix4x4f world;
    world.SetIdentity();
    device.BeginFrame();
    device.Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    for (int draw = 0; draw < 64; ++draw)
    {
        world.m_Data[12] = float(draw);
        device.SetWorldMatrix(world);
        device.SetBlendState((draw & 1) ? blendA : blendB);
        device.SetViewport(RectInt(0, 0, 640 + draw, 480));
        device.SetWireframe(false);
        device.DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, channels);
    }
    device.EndFrame();
    device.PresentFrame(nullptr);
}

void RunFrames(benchmark::State& state, GfxDevice& device)
{
    GfxBlendState a;
    GfxBlendState b;
    b.srcBlend = 5;
    DeviceBlendState* blendA = device.CreateBlendState(a);
    DeviceBlendState* blendB = device.CreateBlendState(b);
    for (auto _ : state)
        RenderFrame(device, blendA, blendB);
    device.FinishRendering();
    state.SetItemsProcessed(state.iterations() * 64);
}

void BM_ThreadedClientOnNullDevice(benchmark::State& state)
{
    GfxDevice* device = CreateGfxDeviceClient(kGfxRendererNull, kGfxCreateThreaded);
    if (device == nullptr)
    {
        state.SkipWithError("no device client");
        return;
    }
    RunFrames(state, *device);
    delete device;
}

void BM_NullDeviceDirect(benchmark::State& state)
{
    GfxDevice* device = CreateRealGfxDevice(kGfxRendererNull, false);
    if (device == nullptr)
    {
        state.SkipWithError("no null device");
        return;
    }
    RunFrames(state, *device);
    delete device;
}

BENCHMARK(BM_ThreadedClientOnNullDevice)->MinTime(0.2);
BENCHMARK(BM_NullDeviceDirect)->MinTime(0.2);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.functionTimes.find("BM_ThreadedClientOnNullDevice");
    auto base = reporter.functionTimes.find("BM_NullDeviceDirect");
    if (ours != reporter.functionTimes.end() && base != reporter.functionTimes.end() && base->second > 0)
    {
        const double ratio = ours->second / base->second;
        std::printf("ThreadedClientOnNullDevice / NullDeviceDirect: %.3f (%+.1f%%)\n", ratio,
                    (ratio - 1.0) * 100.0);
    }
    benchmark::Shutdown();
    return 0;
}
