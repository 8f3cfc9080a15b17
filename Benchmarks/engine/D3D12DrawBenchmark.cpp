// One program pair with one texture, one sampler and one constant buffer drawn 2 000 times
// through the Direct3D 12 command context's state application over the in-memory layer
// (whose lists record every call): targets, viewport, stencil reference, root signature,
// pipeline state, heaps and the descriptor tables. The repeated draw against the same draw
// after the recorded state is forgotten before each one (as in a fresh list), when every
// piece of state reaches the list again. Prints the ratios of time and of list calls.
#include "Benchmarks/RatioReporter.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/D3D/D3D12BindingState.h"
#include "Runtime/GfxDevice/D3D/D3D12CommandList.h"
#include "Runtime/GfxDevice/D3D/D3D12Context.h"
#include "Runtime/GfxDevice/D3D/D3D12Helpers.h"
#include "Runtime/GfxDevice/D3D/D3D12Samplers.h"
#include "Runtime/GfxDevice/D3D/D3D12SwapChain.h"
#include "Runtime/PlayerShell/CommandLine.h"

#include <cstdio>
#include <memory>

using namespace d3d;

namespace
{
// Measures how much work the command context saves when a draw repeats the state already on its
// list. MakeScene starts Direct3D 12 and builds the scene, SetUpBinding puts the inputs into the
// binding state, and RunDraws applies that state and records a draw kDraws times per iteration.
// After each iteration the list is submitted and the context reset, so lists do not grow across
// iterations. Calls per draw go into gCallsPerDraw for main, which also releases the scene in a
// fixed order before the Direct3D 12 cleanup.
const int kDraws = 2000;

struct Scene
{
    std::unique_ptr<D3D12DescriptorAllocator> views;
    RootSignatureCache rootSignatures;
    std::unique_ptr<D3D12CommandContext> context;
    ID3D12Resource* target = nullptr;
    RenderSurfaceD3D12 surface;
    D3D12BindingState binding;
    D3D12ShaderProgram vertex, pixel;
    D3D12ConstantBufferShadow shadow;
    std::uint8_t bytes[64] = {};
};
// Held by pointer so that main decides when the members are destroyed, which has to be before
// CleanupD3D12. It stays null if Direct3D 12 could not be started, and RunDraws and main test for
// that.
Scene* gScene = nullptr;
double gCallsPerDraw[2] = {};

bool MakeScene()
{
    const char* arguments[] = {"bench_D3D12DrawBenchmark"};
    SetupArgv(1, arguments);
    if (!InitializeD3D12(GfxDeviceSwitches()))
        return false;
    gScene = new Scene();
    SamplerCache::Init();
    gScene->views = std::make_unique<D3D12DescriptorAllocator>(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV,
                                                               D3D12_DESCRIPTOR_HEAP_FLAG_NONE);
    CreateD3D12NullDescriptors(*gScene->views);
    // The context is given the address of the scene's root signature cache, so it must be gone
    // before that cache is destroyed.
    gScene->context = std::make_unique<D3D12CommandContext>(nullptr, &gScene->rootSignatures);
    D3D12_HEAP_PROPERTIES heap;
    const D3D12_RESOURCE_DESC desc =
        BuildTexture2DResourceDesc(DXGI_FORMAT_R8G8B8A8_UNORM, 256, 256, 1, 1, 1, 0,
                                   D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, D3D12_TEXTURE_LAYOUT_UNKNOWN, 0);
    if (FAILED(GetD3D12Device()->CreateCommittedResource(&heap, 0, &desc, D3D12_RESOURCE_STATE_COMMON,
                                                         nullptr, IID_ID3D12Resource,
                                                         reinterpret_cast<void**>(&gScene->target))))
        return false;
    gScene->surface.resource = gScene->target;
    gScene->surface.viewFormat = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    gScene->surface.linearFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
    // The same size as the texture described above and as the viewport in SetUpBinding.
    gScene->surface.width = gScene->surface.height = 256;
    gScene->vertex.bytecode = *GetBuiltinShaderBytecode(0);
    gScene->pixel.bytecode = *GetBuiltinShaderBytecode(1);
    // Only the pixel program declares inputs; the vertex program keeps its default counts.
    gScene->pixel.shaderResourceCount = 1;
    gScene->pixel.samplerCount = 1;
    gScene->pixel.constantBufferCount = 1;
    gScene->shadow.size = sizeof(gScene->bytes);
    // Points at the array inside the scene, which stays at one heap address until main deletes it.
    gScene->shadow.data = gScene->bytes;
    gScene->binding.Reset(false);
    return true;
}

// Called at the start of each run, before the timed loop, so its cost is not measured.
void SetUpBinding()
{
    D3D12BindingState& binding = gScene->binding;
    D3D12RenderTargetSet targets;
    // The set refers to the surface by address; the surface lives in the scene and so outlasts
    // this local.
    targets.color[0] = &gScene->surface;
    targets.colorCount = 1;
    binding.SetRenderTargets(targets);
    binding.SetViewport({0, 0, 256, 256});
    binding.SetStencilState(nullptr, 0);
    D3D12ShaderProgram* programs[kShaderTypeCount] = {nullptr, &gScene->vertex, &gScene->pixel};
    binding.SetShaders(programs, nullptr, nullptr);
    // The programs array has an empty entry 0 and stages does not follow its numbering: the pixel
    // program sits at index 2 there, while its constant buffer goes into stages[1].
    binding.GetTables().stages[1].constantBuffers[0] = &gScene->shadow;
}

void RunDraws(benchmark::State& state, bool caching, int slot)
{
    if (gScene == nullptr)
    {
        state.SkipWithError("no device");
        return;
    }
    D3D12CommandContext& context = *gScene->context;
    std::uint64_t draws = 0, calls = 0;
    SetUpBinding();
    for (auto _ : state)
    {
        for (int i = 0; i < kDraws; ++i)
        {
            if (!caching)
                context.ResetState(); // the recorded state forgotten
            // The draw is recorded only if the state could be applied. It is not indexed: six
            // vertices, one instance.
            if (context.ApplyGraphicsState(gScene->binding.GetDrawState(), &gScene->binding.GetTables()))
                context.GetList()->DrawInstanced(6, 1, 0, 0);
        }
        // Read before Submit and Reset, while the list still holds this iteration's calls. 4010
        // calls over 2000 draws would give 2.005 per draw.
        calls += context.GetMainList()->GetCalls().size();
        draws += kDraws;
        context.Submit(GetD3D12CommandQueue(), GetGlobalResourceStates());
        // Empties the queue's record of executed lists, which would otherwise build up with each
        // iteration.
        GetD3D12CommandQueue()->ClearExecutions();
        context.Reset();
    }
    gCallsPerDraw[slot] = draws > 0 ? double(calls) / double(draws) : 0.0;
    state.counters["calls/draw"] = gCallsPerDraw[slot];
}

void BM_D3D12RepeatedDraw(benchmark::State& state)
{
    RunDraws(state, true, 0);
}
void BM_D3D12InvalidatedDraw(benchmark::State& state)
{
    RunDraws(state, false, 1);
}
BENCHMARK(BM_D3D12RepeatedDraw)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_D3D12InvalidatedDraw)->Unit(benchmark::kMillisecond)->MinTime(0.3);
} // namespace

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    if (!MakeScene())
        std::printf("the Direct3D 12 scene could not be made\n");
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.functionTimes.find("BM_D3D12RepeatedDraw");
    auto base = reporter.functionTimes.find("BM_D3D12InvalidatedDraw");
    // Both times are needed, and a zero base would make the division meaningless.
    if (ours != reporter.functionTimes.end() && base != reporter.functionTimes.end() && base->second > 0)
    {
        const double ratio = ours->second / base->second;
        std::printf("D3D12RepeatedDraw / D3D12InvalidatedDraw: time %.3f (%+.1f%%)", ratio,
                    (ratio - 1.0) * 100.0);
        if (gCallsPerDraw[1] > 0)
            std::printf(", list calls %.3f (%.1f of %.1f per draw)", gCallsPerDraw[0] / gCallsPerDraw[1],
                        gCallsPerDraw[0], gCallsPerDraw[1]);
        std::printf("\n");
    }
    if (gScene != nullptr)
    {
        // First to go, since it was built with a pointer to the root signature cache destroyed
        // next.
        gScene->context.reset();
        gScene->rootSignatures.Destroy();
        ReleaseAllGraphicsPipelines();
        // Needs the descriptor allocator, so it comes before views is reset.
        ReleaseD3D12NullDescriptors(*gScene->views);
        gScene->views.reset();
        SamplerCache::Shutdown();
        if (gScene->target != nullptr)
        {
            // Done while the pointer is still valid: after Release the address could be reused by
            // another resource, and a leftover entry would then match the wrong one.
            ForgetResource(gScene->target);
            gScene->target->Release();
        }
        delete gScene;
    }
    CleanupD3D12();
    benchmark::Shutdown();
    return 0;
}
