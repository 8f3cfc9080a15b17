// 2000 sprite renderers of 6 indices (4 vertices) drawn through SpriteRenderer::RenderMultiple,
// which merges them into dynamic batches on the threaded device client over the null device,
// against the same renderers drawn one by one with Render, in the same run. Prints the ratio.
// The dynamic geometry buffers keep their chunks in memory, so both paths write every vertex.

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/RuntimeStatic.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/BatchInstance.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Textures/Texture2D.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <vector>

namespace
{
// Builds a small engine inside the process and times two ways of drawing one list of sprites. The
// Scene registers the classes, installs an in-memory buffer factory, creates the device and makes
// the renderers. main constructs it before the benchmark library runs, so none of the setup is
// timed. Both cases then share its device, instances and channel bindings, and differ only in how
// they hand the sprites over. When no device could be created, both cases end in a skip.
constexpr int kSprites = 2000;

// Chunks in plain memory; each draw is one (empty) draw call on the owning device, so a draw
// from the client reaches the worker as a real one would.
class MemoryVBO : public DynamicVBO
{
public:
    explicit MemoryVBO(GfxDevice& device) : m_Device(device) {}
    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType,
                  DynamicVBOChunkHandle& handle) override
    {
        // One pair of vectors backs every chunk of this buffer, so the pointers in a handle hold
        // only until the next GetChunk, which may reallocate or overwrite them. A stride of 24
        // with 4 vertices, for example, takes 96 bytes. Asking for a smaller chunk keeps the
        // capacity, so repeated draws soon stop allocating.
        m_Vertices.resize(size_t(stride) * vertexCount);
        m_Indices.resize(indexCount);
        handle.vbPtr = m_Vertices.data();
        handle.ibPtr = m_Indices.data();
        return true;
    }
    // Nothing to unmap or upload: the caller has written straight into the vectors.
    void ReleaseChunk(DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}
    void DrawChunk(const DynamicVBOChunkHandle&, const ChannelAssigns&, VertexDeclaration*, uint32_t,
                   uint32_t, uint32_t, uint32_t, uint32_t) override
    {
        benchmark::DoNotOptimize(m_Vertices.data());
    }
    // Clears the handle only; the vectors keep their memory for the next chunk.
    void FreeChunk(DynamicVBOChunkHandle& handle) override { handle = DynamicVBOChunkHandle(); }

private:
    GfxDevice& m_Device;
    std::vector<uint8_t> m_Vertices;
    std::vector<uint16_t> m_Indices;
};

// Matches the factory signature that SetDynamicVBOFactory takes. The object is allocated with new
// and handed to the caller; the last three arguments have no effect here.
DynamicVBO* MakeMemoryVBO(GfxDevice& device, int, uint32_t, uint32_t)
{
    return new MemoryVBO(device);
}

// Creates an engine object by class id. The class must be registered first, because its type
// record is looked up and dereferenced at once. A record without a factory gets T::PRODUCE, and
// one that has a factory keeps it.
template <class T> T* Produce()
{
    if (Object::RTTI* record = Object::ClassIDToRTTI(T::GetClassIDStatic()); record->factory == nullptr)
        record->factory = &T::PRODUCE;
    T* object =
        static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

struct Scene
{
    GfxDevice* device = nullptr;
    std::vector<BatchInstance> instances;
    ChannelAssigns channels;

    // The order matters: classes are registered before they are initialised, and all of that comes
    // before the first Produce call.
    Scene()
    {
        Object::StaticInitialize();
        Zelva::GameObject::RegisterClass();
        Zelva::Component::RegisterClass();
        Transform::RegisterClass();
        Texture2D::RegisterClass();
        Sprite::RegisterClass();
        SpriteRenderer::RegisterClass();
        Object::InitializeAllClasses();
        MessageIdentifier::RegisterBuiltinMessages();
        Zelva::GameObject::InitializeMessageIdentifiers();
        StartupCallbackRegistry::ExecuteInitializations();
        InitializeBuiltinParamNames();
        // Installed before the device exists, so that buffers made from its creation onwards can
        // come from this factory.
        SetDynamicVBOFactory(&MakeMemoryVBO);
        device = CreateGfxDeviceClient(kGfxRendererNull, kGfxCreateThreaded);
        // Leaves instances empty, which is why both cases test device before they touch
        // instances[0].
        if (device == nullptr)
            return;
        SetGfxDevice(device);

        Texture2D* texture = Produce<Texture2D>();
        texture->InitTexture(64, 64, kTexFormatRGBA32, 0, 1, -1, 0);
        Sprite* sprite = Produce<Sprite>();
        sprite->Initialize(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f, 0, 0,
                           Vector4f(0, 0, 0, 0));
        sprite->AwakeFromLoad(kDefaultAwakeFromLoad);
        channels.Bind(kShaderChannelVertex, 0);
        channels.Bind(kShaderChannelTexCoord0, 3);
        for (int i = 0; i < kSprites; ++i)
        {
            SpriteRenderer* renderer = Produce<SpriteRenderer>();
            renderer->SetSprite(PPtr<Sprite>(sprite));
            BatchInstance instance;
            // Lays the sprites out in a grid 50 wide and 40 high: i = 0 lands at (0, 0), i = 51 at
            // (1, 1) and i = 1999 at (49, 39).
            instance.worldMatrix.SetTranslate(Vector3f(float(i % 50), float(i / 50), 0.0f));
            instance.renderer = renderer;
            instances.push_back(instance);
        }
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void BM_SpriteRenderMultiple(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (scene.device == nullptr)
    {
        state.SkipWithError("no threaded device client");
        return;
    }
    RenderMultipleMeshData data;
    // Borrows the scene's vector, which does not change after construction, so the pointer stays
    // valid through the loop.
    data.instances = scene.instances.data();
    data.count = scene.instances.size();
    data.dynamicBatching = true;
    for (auto _ : state)
    {
        // The call is made on the first renderer but covers the whole list, since data carries
        // every instance with its own matrix.
        static_cast<SpriteRenderer*>(scene.instances[0].renderer)->RenderMultiple(data, scene.channels);
        // Finishing inside the loop charges the work handed to the device to the iteration that
        // issued it.
        scene.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}

void BM_SpriteRenderEach(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (scene.device == nullptr)
    {
        state.SkipWithError("no threaded device client");
        return;
    }
    for (auto _ : state)
    {
        for (const BatchInstance& instance : scene.instances)
        {
            // Render receives no transform, so the matrix has to be set on the device before each
            // call.
            scene.device->SetWorldMatrixAndType(instance.worldMatrix, TransformType(instance.transformType));
            static_cast<SpriteRenderer*>(instance.renderer)->Render(0, scene.channels);
        }
        scene.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}

// Wall-clock time is used because the main thread's CPU time would leave out work done on the
// device's worker thread.
BENCHMARK(BM_SpriteRenderMultiple)->MinTime(0.3)->UseRealTime();
BENCHMARK(BM_SpriteRenderEach)->MinTime(0.3)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    // Memory and the main thread's id are set up before GetScene creates the first engine objects.
    MemoryManager::ThreadInitialize(0);
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    GetScene();
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These strings must match the registered function names.
    reporter.PrintRatio("BM_SpriteRenderMultiple", "BM_SpriteRenderEach");
    benchmark::Shutdown();
    return 0;
}
