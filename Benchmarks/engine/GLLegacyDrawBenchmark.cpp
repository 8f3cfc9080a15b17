// The same mesh and material drawn 10 000 times through the legacy OpenGL device's
// DrawBuffers on real GL (llvmpipe over SDL's offscreen driver): with the device's state
// cache, against the same draws with the cache invalidated before each draw, when every
// state, binding and array pointer reaches GL again. Prints the ratios of time and GL calls.

#include "Benchmarks/RatioReporter.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/OpenGL/Tests/GLLegacyCallCounter.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
// Compares repeated draws through GfxDeviceGL with its state cache kept and with the cache
// invalidated before each draw. MakeLegacyDrawScene creates the device, wraps its GL calls in a
// counter, builds a mesh and four state objects in one global scene and begins a frame. Both
// benchmarks draw from that scene inside the same frame, which main ends after the last run.
// RunLegacyDraws leaves calls per draw in a slot for each mode, and main prints them with the time
// ratio.
const int kLegacyDraws = 10000;

struct LegacyDrawScene
{
    std::unique_ptr<GfxDeviceGL> device;
    VertexStreamSource stream;
    IndexBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    ChannelAssigns assigns;
    DrawBuffersRange range;
    // These four are made by the device and only pointed to here, so they must not be used once it
    // is gone.
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceStencilState* stencil = nullptr;
    const DeviceRasterState* raster = nullptr;
};
LegacyDrawScene gLegacyScene;
// Slot 0 is the cached run, slot 1 the invalidated one.
double gLegacyCallsPerDraw[2] = {};

// Returns false without touching the rest of the scene if no device could be created. main does
// not look at the result; it and RunLegacyDraws test the device pointer instead.
bool MakeLegacyDrawScene()
{
    gLegacyScene.device.reset(static_cast<GfxDeviceGL*>(CreateGfxDeviceGL()));
    if (gLegacyScene.device == nullptr)
        return false;
    GfxDeviceGL& device = *gLegacyScene.device;
    // Hands the device its own call table back with counters around it. Set-up calls may be
    // counted as well, which does no harm because RunLegacyDraws zeroes the count first.
    device.SetGLCalls(GLLegacyCallCounter::Wrap(device.GetGLCalls()));
    // A degenerate triangle with a colour per vertex: nothing is rasterised, so the measure
    // is the draw path.
    const float vertices[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    gLegacyScene.stream.buffer = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(gLegacyScene.stream.buffer, kGfxBufferModeStatic, kGfxBufferModeStatic,
                              sizeof(vertices), vertices, 0);
    // 12 bytes of position and 4 of colour, so the 48 bytes of vertices hold three vertices.
    gLegacyScene.stream.stride = 16;
    const uint16_t triangle[] = {0, 1, 2};
    gLegacyScene.indices = device.CreateIndexBuffer();
    device.UpdateIndexBuffer(gLegacyScene.indices, kGfxBufferModeStatic, kGfxBufferModeStatic,
                             sizeof(triangle), triangle, 0);
    GLVertexChannel layout[8] = {};
    // Position at byte 0 with 3 components, colour at byte 12 with 4. The channel array is then
    // cast to the device-neutral layout type, so its form must be the one this device reads.
    layout[kShaderChannelVertex] = {0, 0, 0, 3};
    layout[kShaderChannelColor] = {0, 12, 2, 4};
    gLegacyScene.declaration =
        device.GetVertexDeclaration(*reinterpret_cast<const VertexChannelsLayout*>(layout));
    gLegacyScene.assigns.Bind(kShaderChannelVertex, 0);
    gLegacyScene.assigns.Bind(kShaderChannelColor, 1);
    gLegacyScene.range.indexCount = 3;
    gLegacyScene.range.vertexCount = 3;
    // The material: alpha blending, depth test with writes, a stencil test, back-face culling.
    GfxBlendState blend;
    // Colour and alpha share the same source factor, and below the same destination factor.
    blend.srcBlend = blend.srcBlendAlpha = 5;
    blend.dstBlend = blend.dstBlendAlpha = 10;
    gLegacyScene.blend = device.CreateBlendState(blend);
    // Depth and raster use the default-constructed descriptions, so a change to those defaults
    // changes what is measured.
    gLegacyScene.depth = device.CreateDepthState(GfxDepthState());
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    gLegacyScene.stencil = device.CreateStencilState(stencil);
    gLegacyScene.raster = device.CreateRasterState(GfxRasterState());
    // Opens the frame that stays open across both benchmarks until EndFrame in main.
    device.BeginFrame();
    return true;
}

void RunLegacyDraws(benchmark::State& state, bool invalidate, int slot)
{
    if (gLegacyScene.device == nullptr)
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    GfxDeviceGL& device = *gLegacyScene.device;
    // The counter is global, so it is reset for each run; otherwise one mode's calls would end up
    // in the other's figure.
    GLLegacyCallCounter::count = 0;
    uint64_t draws = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kLegacyDraws; ++i)
        {
            // Has to come before the state setters, so that they find nothing cached and send
            // their state again. The cost of the call itself is part of the invalidated time.
            if (invalidate)
                device.InvalidateState();
            // All four states are set for each draw in both modes. With the cache kept they repeat
            // what is already set, which is the case being measured.
            device.SetBlendState(gLegacyScene.blend);
            device.SetDepthState(gLegacyScene.depth);
            device.SetStencilState(gLegacyScene.stencil, 1);
            device.SetRasterState(gLegacyScene.raster);
            device.DrawBuffers(gLegacyScene.indices, &gLegacyScene.stream, 1, &gLegacyScene.range, 1,
                               gLegacyScene.declaration, gLegacyScene.assigns);
        }
        // Inside the timed part, once per 10000 draws, so the cost of finishing is spread over
        // them.
        device.FinishRendering();
        draws += kLegacyDraws;
    }
    // Stays at 0 if the loop made no draws, which main relies on before dividing by slot 1.
    gLegacyCallsPerDraw[slot] = draws > 0 ? double(GLLegacyCallCounter::count) / double(draws) : 0.0;
    state.counters["GLcalls/draw"] = gLegacyCallsPerDraw[slot];
}

void BM_LegacyDrawBuffersCached(benchmark::State& state)
{
    RunLegacyDraws(state, false, 0);
}
void BM_LegacyDrawBuffersInvalidated(benchmark::State& state)
{
    RunLegacyDraws(state, true, 1);
}
BENCHMARK(BM_LegacyDrawBuffersCached)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_LegacyDrawBuffersInvalidated)->Unit(benchmark::kMillisecond)->MinTime(0.3);
} // namespace

int main(int argc, char** argv)
{
    // Keeps a video driver already set in the environment, and must come before the device is
    // created.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    MakeLegacyDrawScene();
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.functionTimes.find("BM_LegacyDrawBuffersCached");
    auto base = reporter.functionTimes.find("BM_LegacyDrawBuffersInvalidated");
    // Both times are needed: a filter may drop one benchmark, and without a device both are
    // skipped.
    if (ours != reporter.functionTimes.end() && base != reporter.functionTimes.end() && base->second > 0)
    {
        const double ratio = ours->second / base->second;
        std::printf("LegacyDrawBuffersCached / LegacyDrawBuffersInvalidated: time %.3f (%+.1f%%)", ratio,
                    (ratio - 1.0) * 100.0);
        if (gLegacyCallsPerDraw[1] > 0)
            std::printf(", GL calls %.3f (%.1f of %.1f per draw)",
                        gLegacyCallsPerDraw[0] / gLegacyCallsPerDraw[1], gLegacyCallsPerDraw[0],
                        gLegacyCallsPerDraw[1]);
        std::printf("\n");
    }
    // Ends the frame begun in MakeLegacyDrawScene, then deletes the buffers through the device
    // before releasing it. Resetting the global pointer here keeps the device from being destroyed
    // after main has returned.
    if (gLegacyScene.device != nullptr)
    {
        GfxDeviceGL& device = *gLegacyScene.device;
        device.EndFrame();
        device.DeleteIndexBuffer(gLegacyScene.indices);
        device.DeleteVertexBuffer(gLegacyScene.stream.buffer);
        gLegacyScene.device.reset();
    }
    return 0;
}
