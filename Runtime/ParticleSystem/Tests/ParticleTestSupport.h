#pragma once
// Tests: the particle classes in the class table, systems on scene objects, a fake frame clock
// driving the time manager, and a dynamic geometry buffer that records its chunks.

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"

#include <vector>

namespace particletest
{
inline void EnsureClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    gotest::EnsureGameObjectClasses();
    ParticleSystem::RegisterClass();
    ParticleSystemRenderer::RegisterClass();
    Object::InitializeAllClasses();
    classtest::FillFactories<ParticleSystem, ParticleSystemRenderer>();
}

inline ParticleSystem* NewSystem(Zelva::GameObject* go = nullptr)
{
    EnsureClasses();
    auto* system = static_cast<ParticleSystem*>(
        Object::Produce(ParticleSystem::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (go != nullptr)
        go->AddComponentInternal(system);
    return system;
}

// An active scene object carrying a playing-ready system.
inline ParticleSystem* NewSceneSystem(const char* name, Zelva::GameObject** out = nullptr)
{
    Zelva::GameObject* go = gotest::NewSceneObject(name);
    ParticleSystem* system = NewSystem(go);
    go->Activate();
    if (out != nullptr)
        *out = go;
    return system;
}

// A one-triangle mesh of one colour.
inline Mesh* NewTriangleMesh(ColorRGBA32 color)
{
    EnsureClasses();
    classtest::EnsureClasses<Mesh>();
    auto* mesh = static_cast<Mesh*>(
        Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    const Vector3f normals[3] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    const ColorRGBA32 colors[3] = {color, color, color};
    mesh->SetVertices(positions, 3);
    mesh->SetNormals(normals, 3);
    mesh->SetColors(colors, 3);
    const uint16_t indices[3] = {0, 1, 2};
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles);
    return mesh;
}

inline double& Now()
{
    static double now = 10.0;
    return now;
}

inline double FakeClock()
{
    return Now();
}

// A time manager in the context whose frames last exactly what the test says.
class FrameClock
{
public:
    FrameClock()
    {
        TimeManager::SetRealtimeSource(&FakeClock);
        m_Time = static_cast<TimeManager*>(TimeManager::PRODUCE(kMemBaseObject, kCreateObjectDefault));
        Object::CalculateCachedClassID(m_Time);
        m_Time->Reset();
        m_Time->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Time->SetMaximumDeltaTime(100.0f);
        m_Time->ResetTime(true);
        StoreManagerInContext(ManagerContext::kTimeManager, m_Time);
        Advance(0.125);
        Advance(0.125);
    }
    ~FrameClock()
    {
        StoreManagerInContext(ManagerContext::kTimeManager, nullptr);
        Object::DestroySingleObject(m_Time);
        TimeManager::SetRealtimeSource(nullptr);
    }
    void Advance(double seconds)
    {
        Now() += seconds;
        m_Time->Update();
    }
    float DeltaTime() const { return m_Time->GetDeltaTime(); }
    // One frame of the particle update as the player loop runs it.
    void Frame(double seconds)
    {
        Advance(seconds);
        ParticleSystem::BeginUpdateAll();
        ParticleSystem::EndUpdateAll();
    }

private:
    TimeManager* m_Time;
};

// Keeps every chunk it hands out and what was released and drawn.
class RecordingVBO : public DynamicVBO
{
public:
    struct Chunk
    {
        uint32_t stride, vertexCount, indexCount;
        GfxPrimitiveType topology;
        std::vector<uint8_t> bytes;
        uint32_t released = 0;
        bool drawn = false;
    };
    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology,
                  DynamicVBOChunkHandle& handle) override
    {
        if (failAfter >= 0 && int(chunks.size()) >= failAfter)
            return false;
        chunks.push_back(Chunk{stride, vertexCount, indexCount, topology,
                               std::vector<uint8_t>(size_t(stride) * vertexCount)});
        handle.vbPtr = chunks.back().bytes.data();
        handle.ibPtr = nullptr;
        return true;
    }
    void ReleaseChunk(DynamicVBOChunkHandle&, uint32_t actualVertices, uint32_t) override
    {
        chunks.back().released = actualVertices;
    }
    void DrawChunk(const DynamicVBOChunkHandle&, const ChannelAssigns&, VertexDeclaration*, uint32_t,
                   uint32_t, uint32_t, uint32_t, uint32_t) override
    {
        chunks.back().drawn = true;
    }
    std::vector<Chunk> chunks;
    int failAfter = -1;
};
// The current device while it lives: vertex declarations and world matrices are asked of it.
class TestDevice : public GfxDevice
{
public:
    TestDevice() { m_Previous = SetGfxDevice(this); }
    ~TestDevice() override
    {
        OnDelete();
        SetGfxDevice(m_Previous);
    }
    void SetWorldMatrix(const Matrix4x4f& matrix) override { world = matrix; }
    Matrix4x4f world = Matrix4x4f::identity;

private:
    GfxDevice* m_Previous = nullptr;
};
} // namespace particletest
