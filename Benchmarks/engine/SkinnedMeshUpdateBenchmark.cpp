// The frame's skinning pass: 200 visible skinned renderers of 2,000 vertices each (4 bones per
// vertex, normals) skinned by UpdateAllSkinnedMeshes, which hands them to the device as one
// batch of geometry jobs, against skinning each renderer in turn as drawing does
// (SkinMeshImmediate, then waiting for its job) in the same run. Prints the ratio.

#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshGeometryBuilder.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
// Builds a scene of skinned renderers that share one mesh but have their own bones, and times two
// ways of skinning them all. The Scene constructor works in a fixed order: classes are registered
// and initialized, then messages, then the graphics device is set, and only then are objects made.
// MemoryDevice backs the vertex buffers with ordinary memory, so skinned vertices have somewhere
// to go without a GPU. Both benchmarks use the one Scene and end every renderer's skinning
// instance within the iteration. main creates the job queue before the scene and destroys it last.
constexpr int kRenderers = 200;
constexpr int kVertices = 2000;
constexpr int kBones = 16;

class StoredVertexBuffer : public VertexBuffer
{
public:
    std::vector<uint8_t> bytes;
};

// Vertex buffers keep their bytes in memory, as a mapped device buffer would.
class MemoryDevice : public GfxDevice
{
public:
    VertexBuffer* CreateVertexBuffer() override { return new StoredVertexBuffer(); }
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode second, int size,
                            const void*, uint32_t) override
    {
        buffer->SetUpdateDescription(mode, second, size_t(size));
        // The caller's data is not copied; the buffer is only sized and zeroed. Since assign may
        // move the storage, a pointer from an earlier BeginWriteVertices must not be used after
        // this.
        static_cast<StoredVertexBuffer*>(buffer)->bytes.assign(size_t(size), 0);
    }
    void* BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size) override
    {
        auto& bytes = static_cast<StoredVertexBuffer*>(buffer)->bytes;
        // A range past the end yields null. In a buffer of 100 bytes, offset 60 with size 40 is
        // accepted and with size 41 is refused.
        return offset + size <= bytes.size() ? bytes.data() + offset : nullptr;
    }
    void DeleteVertexBuffer(VertexBuffer* buffer) override { delete buffer; }
};

template <class T> T* Produce()
{
    // Object::Produce creates by class ID through the class record, so a factory is filled in
    // where there is none; one already present is kept. The record has to exist by now, which is
    // why Scene registers the classes first.
    if (Object::RTTI* record = Object::ClassIDToRTTI(T::GetClassIDStatic()); record->factory == nullptr)
        record->factory = &T::PRODUCE;
    T* object =
        static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

struct Scene
{
    std::vector<SkinnedMeshRenderer*> renderers;
    Mesh* mesh = nullptr;

    Scene()
    {
        Object::StaticInitialize();
        Zelva::GameObject::RegisterClass();
        Zelva::Component::RegisterClass();
        Transform::RegisterClass();
        Mesh::RegisterClass();
        SkinnedMeshRenderer::RegisterClass();
        Object::InitializeAllClasses();
        MessageIdentifier::RegisterBuiltinMessages();
        Zelva::GameObject::InitializeMessageIdentifiers();
        SkinnedMeshRenderer::InitializeClass();
        Zelva::GameObject::InitializeMessageHandlers();
        // Set before the mesh and the renderers exist, so that their vertex buffers are made by
        // this device.
        SetGfxDevice(new MemoryDevice());

        mesh = Produce<Mesh>();
        std::vector<Vector3f> positions(kVertices);
        std::vector<Vector3f> normals(kVertices, Vector3f(0.0f, 0.0f, 1.0f));
        std::vector<uint16_t> indices;
        // A flat grid of 50 columns and 40 rows: vertex 1999 lies at (49, 39).
        for (int v = 0; v < kVertices; ++v)
            positions[v] = Vector3f(float(v % 50), float(v / 50), 0.0f);
        // The bound keeps v + 2 inside the mesh. The last triangle starts at 1995, which makes 666
        // triangles, and vertices 1998 and 1999 belong to none though they stay in the vertex
        // arrays.
        for (int v = 0; v + 2 < kVertices; v += 3)
            indices.insert(indices.end(), {uint16_t(v), uint16_t(v + 1), uint16_t(v + 2)});
        SetMeshTriangles(*mesh, positions.data(), normals.data(), nullptr, kVertices, indices.data(),
                         int(indices.size()));
        std::vector<Matrix4x4f> bindposes(kBones, Matrix4x4f::identity);
        mesh->SetBindposes(bindposes.data(), bindposes.size());
        std::vector<BoneInfluence> weights(kVertices);
        for (int v = 0; v < kVertices; ++v)
            for (int i = 0; i < 4; ++i)
            {
                // Four quarters sum to 1, as blended bone weights must. The bone steps 0, 5, 10
                // and 15 differ modulo 16, so a vertex never names a bone twice: vertex 3 gets
                // bones 3, 8, 13 and 2.
                weights[v].weight[i] = 0.25f;
                weights[v].boneIndex[i] = (v + i * 5) % kBones;
            }
        mesh->SetBoneWeights(weights.data(), weights.size());

        for (int r = 0; r < kRenderers; ++r)
        {
            Zelva::GameObject* owner = Produce<Zelva::GameObject>();
            Transform* transform = static_cast<Transform*>(Object::AllocateAndAssignInstanceID(
                Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
            transform->Reset();
            owner->AddComponentInternal(transform);
            dynamic_array<PPtr<Transform>> bones;
            for (int b = 0; b < kBones; ++b)
            {
                Zelva::GameObject* boneObject = Produce<Zelva::GameObject>();
                Transform* bone = static_cast<Transform*>(Object::AllocateAndAssignInstanceID(
                    Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
                bone->Reset();
                boneObject->AddComponentInternal(bone);
                // Every bone is a direct child of the owner's transform, not of the previous bone,
                // so the offsets do not add up: the bones of vertex 0 sit at local x 0, 5, 10 and
                // 15.
                bone->SetParent(transform, Transform::kKeepLocalValues);
                bone->SetLocalPosition(Vector3f(float(b), 0.0f, 0.0f));
                bones.push_back(PPtr<Transform>(bone));
            }
            SkinnedMeshRenderer* renderer = Produce<SkinnedMeshRenderer>();
            owner->AddComponentInternal(renderer);
            renderer->SetQuality(4);
            // The bone indices in the weights refer to positions in this list, so it must be
            // complete and hold kBones entries in order.
            renderer->Setup(mesh, bones);
            owner->Activate();
            renderer->AwakeFromLoad(kDefaultAwakeFromLoad);
            // No camera culls anything here, so the renderer is told by hand that it is visible,
            // after it is active and awake.
            renderer->BecameVisible();
            renderers.push_back(renderer);
        }
    }
};

Scene& GetScene()
{
    // main makes the first call, which keeps the cost of building the scene out of the timed
    // loops.
    static Scene scene;
    return scene;
}

void WaitForAll(Scene& scene)
{
    for (SkinnedMeshRenderer* renderer : scene.renderers)
        renderer->EndCurrentSkinningInstance();
}

void BM_UpdateAllSkinnedMeshes(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNormal, nullptr);
        // Waiting is part of the timed work, so that an iteration covers finished skinning and not
        // just its scheduling, and the next one starts with no instance open.
        WaitForAll(scene);
    }
    // One iteration counts as 400,000 items, so the reported rate is in vertices.
    state.SetItemsProcessed(state.iterations() * kRenderers * kVertices);
}

void BM_SkinMeshImmediateInTurn(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        for (SkinnedMeshRenderer* renderer : scene.renderers)
        {
            renderer->SkinMeshImmediate();
            // Ended before the next renderer starts, so the renderers never overlap; this is what
            // makes it the baseline for the batch.
            renderer->EndCurrentSkinningInstance();
        }
    }
    state.SetItemsProcessed(state.iterations() * kRenderers * kVertices);
}

// Wall-clock time is needed because the work runs on worker threads, which the calling thread's
// CPU time would leave out.
BENCHMARK(BM_UpdateAllSkinnedMeshes)->MinTime(0.3)->UseRealTime();
BENCHMARK(BM_SkinMeshImmediateInTurn)->MinTime(0.3)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    // hardware_concurrency may return 0 when the count is unknown; the maximum turns that into 1.
    CreateJobQueueForCores(int(std::max(1u, std::thread::hardware_concurrency())));
    GetScene();
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Asked for while the job queue still exists.
    std::printf("threads: %u workers + the caller\n", GetJobQueueThreadCount());
    reporter.PrintRatio("BM_UpdateAllSkinnedMeshes", "BM_SkinMeshImmediateInTurn");
    benchmark::Shutdown();
    DestroyJobQueue();
    return 0;
}
