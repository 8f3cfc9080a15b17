#pragma once
// Set-up shared by the lighting effects tests: a device that applies shader passes and keeps
// every chunk drawn through its dynamic geometry buffer, a script mapper holding built-in
// shaders made from ShaderLab text, and cameras that the render manager renders with.

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Camera/Tests/ShaderObjectTestSupport.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/ObjectTestsSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"

#include <cstring>
#include <string>
#include <vector>

namespace fxtest
{
// A dynamic geometry buffer in plain memory that keeps each chunk it draws.
class RecordingVBO : public DynamicVBO
{
public:
    struct Draw
    {
        uint32_t stride = 0;
        GfxPrimitiveType topology = kPrimitiveTriangles;
        std::vector<uint8_t> vertices;
    };
    std::vector<Draw> draws;
    bool refuse = false;

    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t, GfxPrimitiveType topology,
                  DynamicVBOChunkHandle& handle) override
    {
        if (refuse)
            return false;
        m_Stride = stride;
        m_Topology = topology;
        m_Vertices.assign(size_t(stride) * vertexCount, 0);
        handle.vbPtr = m_Vertices.data();
        handle.ibPtr = nullptr;
        return true;
    }
    void ReleaseChunk(DynamicVBOChunkHandle&, uint32_t vertices, uint32_t) override
    {
        m_Vertices.resize(size_t(m_Stride) * vertices);
    }
    void DrawChunk(const DynamicVBOChunkHandle&, const ChannelAssigns&, VertexDeclaration*, uint32_t,
                   uint32_t, uint32_t, uint32_t, uint32_t) override
    {
        draws.push_back(Draw{m_Stride, m_Topology, m_Vertices});
    }
    void FreeChunk(DynamicVBOChunkHandle& handle) override { handle = DynamicVBOChunkHandle(); }

private:
    uint32_t m_Stride = 0;
    GfxPrimitiveType m_Topology = kPrimitiveTriangles;
    std::vector<uint8_t> m_Vertices;
};

// One vertex of the halo and flare chunks: position, colour bytes, texture coordinate.
struct Vertex
{
    float x, y, z;
    uint8_t color[4];
    float u, v;
};
static_assert(sizeof(Vertex) == 24, "24-byte vertices");

inline Vertex VertexAt(const RecordingVBO::Draw& draw, size_t i)
{
    Vertex vertex;
    std::memcpy(&vertex, draw.vertices.data() + i * sizeof(Vertex), sizeof(Vertex));
    return vertex;
}

inline size_t VertexCount(const RecordingVBO::Draw& draw)
{
    return draw.vertices.size() / sizeof(Vertex);
}

class EffectsDevice : public shaderlabtest::ShaderLabRecordingDevice
{
public:
    EffectsDevice() : shaderlabtest::ShaderLabRecordingDevice(kGfxRendererNull)
    {
        m_View.SetIdentity();
        m_World.SetIdentity();
    }
    DynamicVBO* CreateDynamicVBO() override { return vbo = new RecordingVBO(); }
    void SetViewMatrix(const Matrix4x4f& matrix) override
    {
        m_View = matrix;
        m_World.SetIdentity();
        ++viewChanges;
    }
    void SetWorldMatrix(const Matrix4x4f& matrix) override { m_World = matrix; }
    const Matrix4x4f& GetViewMatrix() const override { return m_View; }
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    RecordingVBO& VBO()
    {
        GetDynamicVBO();
        return *vbo;
    }

    RecordingVBO* vbo = nullptr;
    int viewChanges = 0;

private:
    Matrix4x4f m_View;
    Matrix4x4f m_World;
};

// Class T registered with its real factory (the table rebuilt when it was missing).
template <class T> void UseRealClass()
{
    camtest::EnsureShaderAndMaterialClasses();
    classtest::EnsureRegistered<T>();
    classtest::UseOwnFactories<T>();
}

// A script mapper in the manager context for the test's life, with shaders added by name.
class BuiltinShaders
{
public:
    BuiltinShaders()
    {
        UseRealClass<ScriptMapper>();
        m_Mapper = camtest::ProduceHeld<ScriptMapper>();
        m_Previous = GetScriptMapper();
        StoreManagerInContext(ManagerContext::kScriptMapper, m_Mapper.get());
    }
    ~BuiltinShaders() { StoreManagerInContext(ManagerContext::kScriptMapper, m_Previous); }
    // A shader named `name` with `passes` empty passes in one sub-shader.
    Shader* Add(const std::string& name, int passes = 1, const std::string& tags = "")
    {
        m_Shaders.push_back(camtest::ProduceHeld<Shader>());
        std::string body;
        for (int i = 0; i < passes; ++i)
            body += " Pass { Program \"vp\" { SubProgram \"null \" { \"v\" } } Program \"fp\" { SubProgram "
                    "\"null \" { \"f\" } } }";
        m_Shaders.back()->ReplaceSource("Shader \"" + name + "\" { SubShader { " + tags + body + " } }");
        m_Mapper->AddBuiltinShader(name, PPtr<Shader>(m_Shaders.back().get()));
        return m_Shaders.back().get();
    }

    ScriptMapper* GetMapper() const { return m_Mapper.get(); }

private:
    camtest::Held<ScriptMapper> m_Mapper;
    std::vector<camtest::Held<Shader>> m_Shaders;
    ScriptMapper* m_Previous = nullptr;
};

// A camera at the origin looking down +z (camera space looks down -z) into an 800 x 600
// target, current in the render manager while the holder lives.
class CurrentCamera
{
public:
    CurrentCamera()
    {
        camera = camtest::NewSceneCamera(owner, "flare camera");
        camtest::AimAt(*camera, m_Target);
        CreateRenderManager();
        GetRenderManager().SetCurrentCamera(camera);
    }
    ~CurrentCamera()
    {
        GetRenderManager().SetCurrentCamera(nullptr);
        gotest::DestroyWithComponents(owner);
    }
    Zelva::GameObject* owner = nullptr;
    Camera* camera = nullptr;

private:
    camtest::TargetSurfaces m_Target{800, 600};
};
} // namespace fxtest

namespace fxtest
{
// A new component of class T on a scene object of its own, awake and so registered when it is
// a behaviour on an active game object.
template <class T> T* NewComponentOnObject(Zelva::GameObject*& owner, const char* name = "effect")
{
    UseRealClass<T>();
    owner = gotest::NewSceneObject(name);
    T* component = static_cast<T*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
    component->Reset();
    owner->AddComponentInternal(component);
    owner->Activate();
    return component;
}
} // namespace fxtest
