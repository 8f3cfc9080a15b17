// A camera's GUI layer drawing 1,000 GUI textures (GUILayer::RenderGUILayer: the element
// registry, the depth sort, each element's rectangle, matrices, material texture and
// nine-slice grid) against 1,000 direct DrawGUITexture calls of the same rectangles, borders
// and texture with the shared GUI texture material under one pixel matrix, in the same run, on
// the null device. The dynamic geometry buffer keeps its chunks in memory, so both paths write
// every vertex; the built-in GUI texture shader is the sample game's one-pass stand-in, parsed
// here. Prints the ratio of the layer to the direct calls.

#include "Benchmarks/RatioReporter.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/GUIElement.h"
#include "Runtime/Text/GUITexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Tools/SampleGameBuilder/SplashResources.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <random>
#include <vector>

namespace
{
// Draws the same 1,000 textured rectangles two ways, through a GUI layer and through a loop of
// direct calls, and times both. One Scene, built on first use, starts the engine parts needed,
// fills the element registry the layer reads, and keeps each element's rectangle, colour and
// border in draw order for the direct loop. Vertex chunks come from a replacement buffer that
// counts draws in a static member. main builds the scene, compares the draw counts of one pass of
// each path, and stops before the timings if they differ.
constexpr int kElements = 1000;

// Chunks in plain memory; a draw only touches the written vertices.
class MemoryVBO : public DynamicVBO
{
public:
    // Each chunk uses the same two vectors, so a new request overwrites the previous chunk and may
    // move the memory. The pointers in a handle hold only until the next GetChunk, which means one
    // chunk in use at a time.
    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType,
                  DynamicVBOChunkHandle& handle) override
    {
        // The cast widens the product to size_t; stride times vertex count in 32 bits could wrap
        // and leave the buffer too short.
        m_Vertices.resize(size_t(stride) * vertexCount);
        m_Indices.resize(indexCount);
        handle.vbPtr = m_Vertices.data();
        handle.ibPtr = m_Indices.data();
        return true;
    }
    void ReleaseChunk(DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}
    // Counts the chunk instead of drawing it. Giving the buffer's address to DoNotOptimize keeps
    // the compiler from treating the vertex writes as dead, so their cost stays in both timings.
    void DrawChunk(const DynamicVBOChunkHandle&, const ChannelAssigns&, VertexDeclaration*, uint32_t,
                   uint32_t, uint32_t, uint32_t, uint32_t) override
    {
        ++draws;
        benchmark::DoNotOptimize(m_Vertices.data());
    }
    void FreeChunk(DynamicVBOChunkHandle& handle) override { handle = DynamicVBOChunkHandle(); }

    // Static because main holds no pointer to the buffer the factory makes. It keeps growing from
    // pass to pass, so code that counts one pass sets it to zero first.
    static inline long draws = 0;

private:
    std::vector<uint8_t> m_Vertices;
    std::vector<uint16_t> m_Indices;
};

DynamicVBO* MakeMemoryVBO(GfxDevice&, int, uint32_t, uint32_t)
{
    return new MemoryVBO();
}

class FixedSizeScreen : public ScreenManager
{
public:
    int GetWidth() override { return 1920; }
    int GetHeight() override { return 1080; }
};

// T must already be registered, since its class record is read without a null check. A record with
// no factory gets T's own before the object is produced.
template <class T> T* Produce(int32_t instanceID = 0)
{
    if (Object::RTTI* record = Object::ClassIDToRTTI(T::GetClassIDStatic()); record->factory == nullptr)
        record->factory = &T::PRODUCE;
    T* object = static_cast<T*>(
        Object::Produce(T::GetClassIDStatic(), instanceID, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

Zelva::GameObject* NewObject(const Vector3f& position, const Vector3f& scale)
{
    Zelva::GameObject* go = Produce<Zelva::GameObject>();
    Transform* transform = Produce<Transform>();
    go->AddComponentInternal(transform);
    transform->SetLocalPosition(position);
    transform->SetLocalScale(scale);
    return go;
}

// The sample game's stand-in source of the built-in GUI texture shader (local ID 9002).
std::string GUITextureShaderSource()
{
    // The loop destroys each object in this list, so the shader text is first copied into a string
    // of its own. The result is empty if no entry has the ID.
    std::vector<std::pair<Object*, int64_t>> splash;
    MakeSplashResources(splash);
    std::string source;
    for (const auto& [object, localID] : splash)
    {
        if (localID == 9002)
            source = static_cast<Shader*>(object)->GetScript();
        Object::DestroySingleObject(object);
    }
    return source;
}

// Holds what both cases draw. The constructor has two early exits, and after either one ready
// stays false and the layer and texture pointers are still null, so users check ready first.
struct Scene
{
    GUILayer* layer = nullptr;
    Texture2D* texture = nullptr;
    Rectf cameraRect;
    std::vector<Rectf> rects;
    std::vector<ColorRGBA32> colors;
    std::vector<int> borders;
    bool ready = false;

    Scene()
    {
        Object::StaticInitialize();
        Zelva::GameObject::RegisterClass();
        Zelva::Component::RegisterClass();
        Transform::RegisterClass();
        RegisterGUIElementClasses();
        Camera::RegisterClass();
        Texture2D::RegisterClass();
        Shader::RegisterClass();
        Zelva::Material::RegisterClass();
        Object::InitializeAllClasses();
        MessageIdentifier::RegisterBuiltinMessages();
        Zelva::GameObject::InitializeMessageIdentifiers();
        StartupCallbackRegistry::ExecuteInitializations();
        InitializeBuiltinParamNames();
        GUILayer::InitializeClass();
        SetScreenManager(new FixedSizeScreen());
        // Installed before the device is initialised, so that a dynamic buffer the device asks for
        // from then on comes from this factory.
        SetDynamicVBOFactory(&MakeMemoryVBO);
        if (!InitializeGfxDevice(true))
        {
            std::printf("no null device\n");
            return;
        }

        // The built-in GUI texture shader at the instance ID the built-in table gives it.
        if (GetPersistentManagerPtr() == nullptr)
            InitPersistentManager();
        GetBuiltinResourceManager().InitializeResources();
        // The resource table must be initialised before this lookup. The shader is then produced
        // under the ID found, so a lookup by that ID meets this object.
        const int32_t shaderID = GetBuiltinResourceManager().FindResourceID(Shader::GetClassIDStatic(),
                                                                            "Internal-GUITexture.shader");
        Shader* shader = Produce<Shader>(shaderID);
        const std::string source = GUITextureShaderSource();
        if (!shader->Parse(source.data(), source.size()))
        {
            std::printf("the GUI texture shader does not parse\n");
            return;
        }

        texture = Produce<Texture2D>();
        texture->InitTexture(64, 64, kTexFormatRGBA32, 0, 1, -1, 0);
        Zelva::GameObject* cameraObject = NewObject(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        Camera* camera = Produce<Camera>();
        cameraObject->AddComponentInternal(camera);
        layer = Produce<GUILayer>();
        cameraObject->AddComponentInternal(layer);
        cameraRect = camera->GetScreenViewportRect();

        // A fixed seed repeats the layout from run to run with the same standard library, which
        // keeps their timings comparable.
        std::mt19937 random(118);
        std::uniform_real_distribution<float> place(0.05f, 0.95f);
        std::uniform_real_distribution<float> size(0.01f, 0.1f);
        for (int i = 0; i < kElements; ++i)
        {
            // Depths cycle from 0 to 6, so about 143 elements share each one and the depth sort
            // has many ties to settle.
            Zelva::GameObject* go = NewObject(Vector3f(place(random), place(random), float(i % 7)),
                                              Vector3f(size(random), size(random), 1.0f));
            GUITexture* element = Produce<GUITexture>();
            element->SetTexture(texture);
            element->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
            // Elements 0, 3, 6 and so on up to 999, 334 in all, get a border of 4 on each side, so
            // the run includes nine-slice grids.
            if (i % 3 == 0)
                element->m_LeftBorder = element->m_RightBorder = element->m_TopBorder =
                    element->m_BottomBorder = 4;
            go->AddComponentInternal(element);
            GetGUIElementRegistry()->elements.insert(element->GetInstanceID());
        }
        // The layer's draw order, so that the direct calls draw the same rectangles in the same order.
        std::vector<GUITexture*> ordered;
        for (int32_t id : GetGUIElementRegistry()->elements)
            ordered.push_back(
                static_cast<GUITexture*>(static_cast<GUIElement*>(PPtr<GUIElement>::FromInstanceID(id))));
        // A stable sort leaves elements of equal z in registry order: z values 2, 0, 2 come out as
        // second, first, third.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](GUITexture* a, GUITexture* b)
                         {
                             return a->GetGameObject().QueryComponentTransform()->GetLocalPosition().z <
                                    b->GetGameObject().QueryComponentTransform()->GetLocalPosition().z;
                         });
        for (GUITexture* element : ordered)
        {
            // Worked out once here, so the direct path pays nothing for rectangles or colour
            // conversion inside its timed loop.
            rects.push_back(element->GetScreenRect(cameraRect));
            colors.push_back(ToColorRGBA32(element->GetColor()));
            borders.push_back(element->m_LeftBorder);
        }
        ready = true;
    }
};

// The first call builds the scene. main makes that call before the benchmarks run, which keeps the
// setup out of the timings.
Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void BM_GUILayerRender(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready)
    {
        state.SkipWithError("the scene could not be set up");
        return;
    }
    for (auto _ : state)
        scene.layer->RenderGUILayer();
    state.SetItemsProcessed(state.iterations() * kElements);
}

// The same rectangles and borders drawn one by one under a single pixel matrix.
void DrawDirectly(const Scene& scene)
{
    for (size_t i = 0; i < scene.rects.size(); ++i)
    {
        const int b = scene.borders[i];
        DrawGUITexture(scene.rects[i], scene.texture, b, b, b, b, scene.colors[i], nullptr);
    }
}

void BM_DirectDrawGUITexture(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready)
    {
        state.SkipWithError("the scene could not be set up");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    for (auto _ : state)
    {
        DeviceMVPMatricesState saved(device);
        // One unit equals one pixel with the origin at the corner of the camera's rectangle, so
        // the stored screen rectangles can be passed on unchanged.
        LoadPixelMatrix(Rectf(0.0f, 0.0f, scene.cameraRect.width, scene.cameraRect.height), device, true,
                        false);
        DrawDirectly(scene);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}

BENCHMARK(BM_GUILayerRender)->MinTime(0.3);
BENCHMARK(BM_DirectDrawGUITexture)->MinTime(0.3);
} // namespace

int main(int argc, char** argv)
{
    // The thread's memory setup and the main thread ID come before GetScene, whose constructor
    // creates engine objects.
    MemoryManager::ThreadInitialize(0);
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    Scene& scene = GetScene();
    if (scene.ready)
    {
        // Both paths draw every element once per pass.
        MemoryVBO::draws = 0;
        scene.layer->RenderGUILayer();
        const long layerDraws = MemoryVBO::draws;
        MemoryVBO::draws = 0;
        // No pixel matrix is set for this pass, as only the number of chunks matters here.
        DrawDirectly(scene);
        std::printf("%d GUI textures on 1920 x 1080: the layer drew %ld chunks, the direct calls %ld\n",
                    kElements, layerDraws, MemoryVBO::draws);
        // Equal counts alone would let 0 and 0 pass, so the layer must also reach 1,000 chunks, an
        // average of at least one per element.
        if (layerDraws != MemoryVBO::draws || layerDraws < kElements)
        {
            std::printf("the two paths drew differently\n");
            return 1;
        }
    }
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_GUILayerRender", "BM_DirectDrawGUITexture");
    benchmark::Shutdown();
    return 0;
}
