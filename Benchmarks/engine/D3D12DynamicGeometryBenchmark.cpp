// Dynamic geometry on the Direct3D 12 device over the in-memory layer: a frame of 1 000 small
// chunks (4 vertices of 16 bytes and 6 indices each), each written into the upload memory of
// the device's dynamic geometry buffer and drawn, against one chunk of the same bytes drawn
// once. Every frame ends with the device's present, which hands the upload buffers back.
// Prints the ratio of the frame times.
#include "Benchmarks/RatioReporter.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/D3D/D3D12Context.h"
#include "Runtime/GfxDevice/D3D/D3D12DynamicVBO.h"
#include "Runtime/GfxDevice/D3D/D3D12Helpers.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D12.h"
#include "Runtime/PlayerShell/CommandLine.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
// Measures the overhead per chunk of dynamic geometry by sending one total amount of data either
// in many pieces or in a single one. MakeDevice creates the device and binds a program pair and a
// viewport once, and DrawChunks then fills, releases and draws the chunks of each frame. An
// iteration is a whole frame, with the present and the end-of-frame calls inside the measured
// time.
const int kChunks = 1000;
const std::uint32_t kStride = 16;

std::unique_ptr<GfxDeviceD3D12> gDevice;
// The binding state receives the addresses of these programs, so they are globals; main resets the
// device before they are destroyed.
D3D12ShaderProgram gVertex, gPixel;

bool MakeDevice()
{
    const char* arguments[] = {"bench_D3D12DynamicGeometryBenchmark"};
    SetupArgv(1, arguments);
    GfxDevice* device = CreateGfxDeviceD3D12();
    if (device == nullptr)
        return false;
    gDevice.reset(static_cast<GfxDeviceD3D12*>(device));
    gVertex.bytecode = *GetBuiltinShaderBytecode(0);
    gPixel.bytecode = *GetBuiltinShaderBytecode(1);
    D3D12ShaderProgram* programs[kShaderTypeCount] = {nullptr, &gVertex, &gPixel};
    gDevice->GetBindingState().SetShaders(programs, nullptr, nullptr);
    gDevice->SetViewport(RectInt(0, 0, 256, 256));
    return true;
}

void DrawChunks(benchmark::State& state, int chunks)
{
    if (gDevice == nullptr)
    {
        state.SkipWithError("no device");
        return;
    }
    DynamicVBO& geometry = gDevice->GetDynamicVBO();
    // The totals stay at 4000 vertices and 6000 indices: 1000 chunks get 4 and 6 each, one chunk
    // gets everything. The division is exact for both counts in use; another count has to divide
    // the totals, or the remainder is lost.
    const std::uint32_t vertices = 4u * kChunks / chunks;
    const std::uint32_t indices = 6u * kChunks / chunks;
    const ChannelAssigns channels;
    for (auto _ : state)
    {
        for (int i = 0; i < chunks; ++i)
        {
            DynamicVBOChunkHandle handle;
            // A chunk that cannot be had is skipped, as its handle has no memory to write to.
            if (!geometry.GetChunk(kStride, vertices, indices, kPrimitiveTriangles, handle))
                continue;
            // The fill value wraps, so chunk 256 is filled with 0 again.
            std::memset(handle.vbPtr, i & 0xFF, vertices * kStride);
            // The modulo keeps each index inside its own chunk: 0, 1, 2, 3, 0, 1 for a small one.
            // The large chunk reaches 3999, which still fits 16 bits.
            for (std::uint32_t k = 0; k < indices; ++k)
                handle.ibPtr[k] = static_cast<std::uint16_t>(k % vertices);
            // Writing ends here, and the counts say how much was filled; the draw comes after it.
            geometry.ReleaseChunk(handle, vertices, indices);
            geometry.DrawChunk(handle, channels, nullptr);
        }
        gDevice->PresentFrame(nullptr);
        geometry.EndFrame();
        // Drops the queue's record of executed lists, so that memory use does not rise with the
        // number of frames.
        GetD3D12CommandQueue()->ClearExecutions();
    }
}

void BM_D3D12ManySmallChunks(benchmark::State& state)
{
    DrawChunks(state, kChunks);
}
void BM_D3D12OneLargeChunk(benchmark::State& state)
{
    DrawChunks(state, 1);
}
BENCHMARK(BM_D3D12ManySmallChunks)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_D3D12OneLargeChunk)->Unit(benchmark::kMillisecond)->MinTime(0.3);
} // namespace

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    if (!MakeDevice())
        std::printf("the Direct3D 12 device could not be made\n");
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.functionTimes.find("BM_D3D12ManySmallChunks");
    auto base = reporter.functionTimes.find("BM_D3D12OneLargeChunk");
    if (ours != reporter.functionTimes.end() && base != reporter.functionTimes.end() && base->second > 0)
    {
        const double ratio = ours->second / base->second;
        std::printf("D3D12ManySmallChunks / D3D12OneLargeChunk: time %.3f (%+.1f%%)\n", ratio,
                    (ratio - 1.0) * 100.0);
    }
    // Done here rather than at static destruction, while the programs it was given still exist.
    gDevice.reset();
    benchmark::Shutdown();
    return 0;
}
