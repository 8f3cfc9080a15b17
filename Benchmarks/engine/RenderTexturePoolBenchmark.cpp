// Temporary render textures on the core/ES device (llvmpipe over SDL's offscreen driver): a
// GetTempBuffer / ReleaseTempBuffer cycle that reuses one pooled texture, against making a
// new render texture per cycle (Create, then Release and destroy), which creates and destroys
// the device surfaces every time. Prints the time ratio.

#include "Benchmarks/RatioReporter.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
// Owns the device, while SetGfxDevice receives just the raw pointer. Main therefore resets it
// explicitly once the previous device is back in place.
std::unique_ptr<GfxDeviceGLES> gRenderTexturePoolDevice;

// glFinish blocks until the GL commands issued so far have completed. Both benchmarks call it
// after their loop, outside the timed part, so queued work does not spill into the next case.
void RenderTexturePoolFinish()
{
    gRenderTexturePoolDevice->GetApi().Entries().As<PFNGLFINISHPROC>(kGLEntry_glFinish)();
}

void BM_TempBufferReuse(benchmark::State& state)
{
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    for (auto _ : state)
    {
        // Each cycle asks for the same description and returns the texture before the next
        // request, which is what lets one pooled texture serve them all. Holding on to it would
        // force a second one.
        RenderTexture* texture = pool.GetTempBuffer(256, 256, kDepthFormat24, kRTFormatARGB32, 0, 0, 1);
        benchmark::DoNotOptimize(texture);
        pool.ReleaseTempBuffer(texture);
    }
    RenderTexturePoolFinish();
}

void BM_CreateReleasePerCycle(benchmark::State& state)
{
    for (auto _ : state)
    {
        // No size or format is set on this object, so it is created with the class defaults.
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::Produce(RenderTexture::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        texture->Create();
        benchmark::DoNotOptimize(texture);
        // Teardown goes from the surfaces to the object: Release, then the main-thread cleanup,
        // then destruction, after which the pointer is dead.
        texture->Release();
        texture->MainThreadCleanup();
        Object::DestroySingleObject(texture);
    }
    RenderTexturePoolFinish();
}
BENCHMARK(BM_TempBufferReuse)->MinTime(0.2);
BENCHMARK(BM_CreateReleasePerCycle)->MinTime(0.2);
} // namespace

int main(int argc, char** argv)
{
    // The final 0 keeps a driver already chosen in the environment. This has to run before the
    // device is created, because SDL reads the variable when its video starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    TextureIdMap::Initialize();
    Object::StaticInitialize();
    RenderTexture::RegisterClass();
    Object::InitializeAllClasses();
    // The cast to the concrete type gives access to GetApi for glFinish. A null result stays null
    // through it, so the check below still works.
    gRenderTexturePoolDevice.reset(static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxLevelCore45)));
    if (gRenderTexturePoolDevice == nullptr)
    {
        std::printf("no OpenGL context: nothing measured\n");
        return 0;
    }
    GfxDevice* previous = SetGfxDevice(gRenderTexturePoolDevice.get());
    CreateTempRenderTexturePool();
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    // The last element of args is left out of the count handed to the library.
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.functionTimes.find("BM_TempBufferReuse");
    auto base = reporter.functionTimes.find("BM_CreateReleasePerCycle");
    if (ours != reporter.functionTimes.end() && base != reporter.functionTimes.end() && base->second > 0)
    {
        const double ratio = ours->second / base->second;
        std::printf("TempBufferReuse / CreateReleasePerCycle: time %.4f (%+.1f%%)\n", ratio,
                    (ratio - 1.0) * 100.0);
    }
    // Pooled textures are released while their device is still current. The previous device is
    // then restored before this one is destroyed, so the global pointer never refers to a dead
    // device.
    GetTempRenderTexturePool()->ReleaseAllTempBuffers();
    CleanupTempRenderTexturePool();
    SetGfxDevice(previous);
    gRenderTexturePoolDevice.reset();
    benchmark::Shutdown();
    return 0;
}
