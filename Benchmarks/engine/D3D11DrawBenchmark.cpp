// One mesh with one material drawn 10 000 times through the Direct3D 11 device's DrawBuffers
// over the in-memory layer (which records every context call): the programs bound, the four
// state objects set, then the draw (vertex stream, draw-time state, shaders, constant
// buffers, input layout, index buffer, topology, the indexed draw), with the device's
// caches, against the same draws with InvalidateState before each one, when every bind
// reaches the context again. Prints the ratios of time and of context calls.

#include "Benchmarks/RatioReporter.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D11GpuPrograms.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/PlayerShell/CommandLine.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Measures what the device's state caches save on a repeated draw, in time and in recorded context
// calls. MakeScene fills the global scene once with the device, a program pair, state objects and
// a quad, and RunDraws replays the same bind and draw sequence over it, with or without forgetting
// the state first. Each run leaves its calls per draw in a slot of gCallsPerDraw, which main reads
// after the benchmarks for the second ratio. main then tears the scene down by hand, because the
// buffers and programs have to go while the device still exists.
const int kDraws = 10000;

struct Scene
{
    std::unique_ptr<GfxDeviceD3D11> device;
    std::unique_ptr<GpuProgramD3D11> vertex, pixel;
    GpuProgramParameters params;
    std::vector<std::uint8_t> values;
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceStencilState* stencil = nullptr;
    const DeviceRasterState* raster = nullptr;
    VertexBuffer* vertices = nullptr;
    IndexBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
};
Scene gScene;
// Slot 0 belongs to the cached run and slot 1 to the invalidated one. The library may call a
// benchmark function several times while it settles the iteration count, and each call overwrites
// its slot, so the last run is the one reported.
double gCallsPerDraw[2] = {};

// Builds program source text: the tag, a space, then the container spelled in letters.
std::string ProgramText(const char* tag)
{
    // A container with an input signature and a code chunk, as the shader compiler writes it.
    const std::uint8_t isgn[] = {'I', 'S', 'G', 'N', 8, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0};
    const std::uint8_t shdr[] = {'S', 'H', 'D', 'R', 4, 0, 0, 0, 0x40, 0, 1, 0};
    const std::uint8_t* chunks[] = {isgn, shdr};
    dynamic_array<std::uint8_t> container;
    BuildDXBCContainer(chunks, 2, container);
    std::string text = std::string(tag) + " ";
    for (std::uint8_t byte : container)
    {
        // Each byte becomes two letters from 'a' to 'p', high four bits first: 0x4F gives 4 and
        // 15, so "ep". This keeps zero bytes out of the text.
        text += static_cast<char>('a' + (byte >> 4));
        text += static_cast<char>('a' + (byte & 15));
    }
    return text;
}

// A false result only makes main print a line; the benchmarks still run, and RunDraws does its own
// test for a missing device.
bool MakeScene()
{
    const char* arguments[] = {"bench_D3D11DrawBenchmark"};
    SetupArgv(1, arguments);
    gScene.device.reset(static_cast<GfxDeviceD3D11*>(CreateGfxDeviceD3D11()));
    if (gScene.device == nullptr)
        return false;
    GfxDeviceD3D11& device = *gScene.device;
    SetRealGfxDevice(&device);
    gScene.vertex.reset(CreateGpuProgramD3D11(kShaderVertex, ProgramText("vs_dx11")));
    gScene.pixel.reset(CreateGpuProgramD3D11(kShaderFragment, ProgramText("ps_dx11")));
    // Four vectors and a matrix in one 128-byte buffer.
    gScene.params.AddConstantBuffer(1, 128, 0);
    // The vectors take bytes 0, 16, 32 and 48, so the matrix starts at 64 and its 16 floats end
    // exactly at 128, the size declared for the buffer.
    for (int i = 0; i < 4; ++i)
        gScene.params.AddValueParam(16 * i, 0, 4, 10 + i, 0);
    gScene.params.AddMatrixParam(64, 0, 20, 4, 4, 0);
    gScene.params.MakeReady();
    device.SetConstantBufferInfo(1, 128);
    gScene.values.assign(static_cast<size_t>(gScene.params.GetValuesSize()), 0);
    float value = 0.5f;
    // Fills the whole stream with 0.5f, four bytes at a time; the bound stops before a tail
    // shorter than a float.
    for (size_t at = 0; at + 4 <= gScene.values.size(); at += 4)
        std::memcpy(gScene.values.data() + at, &value, 4);
    const std::uint32_t count = 16; // the matrix's float count in the stream
    // Has to follow the fill, which would otherwise overwrite the count with 0.5f. Offset 64 is
    // where four vectors of four floats end.
    std::memcpy(gScene.values.data() + 64, &count, 4);
    GfxBlendState blend;
    blend.srcBlend = 5;
    blend.dstBlend = 10;
    gScene.blend = device.CreateBlendState(blend);
    gScene.depth = device.CreateDepthState(GfxDepthState());
    gScene.stencil = device.CreateStencilState(GfxStencilState());
    gScene.raster = device.CreateRasterState(GfxRasterState());
    // A quad: four positions and six indices.
    const float positions[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    // Two triangles, 0-1-2 and 2-1-3, share the edge between vertices 1 and 2.
    const std::uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    gScene.vertices = device.CreateVertexBuffer();
    gScene.indices = device.CreateIndexBuffer();
    device.UpdateVertexBuffer(gScene.vertices, kGfxBufferModeStatic, kGfxBufferModeStatic, sizeof(positions),
                              positions, 0);
    device.UpdateIndexBuffer(gScene.indices, kGfxBufferModeStatic, kGfxBufferModeStatic, sizeof(quad), quad,
                             0);
    ChannelInfo layout[kShaderChannelCount];
    BuildDefaultChannelInfo(1, kVertexChannelsDefault, layout);
    gScene.declaration = device.GetVertexDeclaration(*reinterpret_cast<const VertexChannelsLayout*>(layout));
    return gScene.vertex->IsSupported() && gScene.pixel->IsSupported();
}

// Runs batches of kDraws identical draws and stores the average number of context calls per draw
// in the given slot.
void RunDraws(benchmark::State& state, bool caching, int slot)
{
    if (gScene.device == nullptr)
    {
        state.SkipWithError("no device");
        return;
    }
    GfxDeviceD3D11& device = *gScene.device;
    d3d::ID3D11DeviceContext* context = GetD3D11Context();
    context->SetCallRecording(true);
    // Drops whatever the context has recorded so far, so that the count starts with the first
    // timed draw.
    context->ClearCalls();
    std::uint64_t draws = 0, calls = 0;
    // Indexed by shader type with entry 0 left empty. Both stages share one parameter layout and
    // one value stream.
    GpuProgram* programs[kShaderTypeCount] = {nullptr, gScene.vertex.get(), gScene.pixel.get()};
    const GpuProgramParameters* params[kShaderTypeCount] = {nullptr, &gScene.params, &gScene.params};
    std::uint8_t* values[kShaderTypeCount] = {nullptr, gScene.values.data(), gScene.values.data()};
    VertexStreamSource stream;
    stream.buffer = gScene.vertices;
    // Three floats per position, matching the 12 floats of the four vertices.
    stream.stride = 12;
    DrawBuffersRange range;
    range.indexCount = 6;
    range.vertexCount = 4;
    const ChannelAssigns channels;
    for (auto _ : state)
    {
        for (int i = 0; i < kDraws; ++i)
        {
            // Comes before the first bind, so that programs and state objects are sent again as
            // well as the draw's own state.
            if (!caching)
                device.InvalidateState();
            device.SetShadersThreadable(programs, params, values);
            device.SetBlendState(gScene.blend);
            device.SetDepthState(gScene.depth);
            device.SetStencilState(gScene.stencil, 0);
            device.SetRasterState(gScene.raster);
            device.DrawBuffers(gScene.indices, &stream, 1, &range, 1, gScene.declaration, channels);
        }
        // Counted and cleared once per batch, which keeps the record from growing over the whole
        // run. This happens inside the timed loop, in both variants.
        calls += context->GetCalls().size();
        context->ClearCalls();
        draws += kDraws;
    }
    context->SetCallRecording(false);
    // With no finished batch the result is 0 instead of a division by zero.
    gCallsPerDraw[slot] = draws > 0 ? double(calls) / double(draws) : 0.0;
    state.counters["calls/draw"] = gCallsPerDraw[slot];
}

void BM_DrawStateCaching(benchmark::State& state)
{
    RunDraws(state, true, 0);
}
void BM_DrawStateInvalidated(benchmark::State& state)
{
    RunDraws(state, false, 1);
}
BENCHMARK(BM_DrawStateCaching)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_DrawStateInvalidated)->Unit(benchmark::kMillisecond)->MinTime(0.3);
} // namespace

int main(int argc, char** argv)
{
    // Set before the device is created, so that the main thread's id is already known to engine
    // code that compares against it.
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    const bool ready = MakeScene();
    if (!ready)
        std::printf("the Direct3D 11 scene could not be made\n");
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.functionTimes.find("BM_DrawStateCaching");
    auto base = reporter.functionTimes.find("BM_DrawStateInvalidated");
    // A benchmark filter on the command line can leave either name out of the map, and then no
    // ratio is printed.
    if (ours != reporter.functionTimes.end() && base != reporter.functionTimes.end() && base->second > 0)
    {
        // 2 ms against 8 ms prints as 0.250 (-75.0%): below 1 means that caching is faster.
        const double ratio = ours->second / base->second;
        std::printf("DrawStateCaching / DrawStateInvalidated: time %.3f (%+.1f%%)", ratio,
                    (ratio - 1.0) * 100.0);
        if (gCallsPerDraw[1] > 0)
            std::printf(", context calls %.3f (%.1f of %.1f per draw)", gCallsPerDraw[0] / gCallsPerDraw[1],
                        gCallsPerDraw[0], gCallsPerDraw[1]);
        std::printf("\n");
    }
    if (gScene.device != nullptr)
    {
        // The buffers are given back through the device that made them, so this precedes its
        // reset.
        gScene.device->DeleteVertexBuffer(gScene.vertices);
        gScene.device->DeleteIndexBuffer(gScene.indices);
    }
    gScene.vertex.reset();
    gScene.pixel.reset();
    // Clears the global device pointer before the object behind it is destroyed.
    SetRealGfxDevice(nullptr);
    gScene.device.reset();
    benchmark::Shutdown();
    return 0;
}
