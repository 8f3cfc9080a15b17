#pragma once
// Shaders for the terrain tests: a script mapper in the context and real shader assets parsed
// from ShaderLab text on the null device (programs the null device takes), found by name as
// the terrain finds its shaders. Everything made is destroyed with the holder.

#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"

#include <string>
#include <vector>

namespace terraintest
{
// One vertex and one fragment program the null device takes.
#define TERRAIN_TEST_SHADER_PROGRAMS                                                                         \
    "Program \"vp\" { SubProgram \"null \" { \"v\" } } Program \"fp\" { SubProgram \"null \" { \"f\" } } "

// "Shader \"<name>\" { Properties { <properties> } <extra> SubShader { Tags { <tags> } Pass {
// programs } } }".
inline std::string TerrainTestShaderSource(const std::string& name, const std::string& properties,
                                           const std::string& tags, const std::string& extra = std::string())
{
    return "Shader \"" + name + "\" { Properties { " + properties + " } SubShader { Tags { " + tags +
           " } Pass { " TERRAIN_TEST_SHADER_PROGRAMS " } } " + extra + " }";
}

// The shader, script-mapper and material classes, registered once per process where the
// program has not registered them yet.
inline void EnsureTerrainShaderClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto missing = [](ClassIDType id) { return Object::ClassIDToRTTI(id) == nullptr; };
    if (missing(TextAsset::GetClassIDStatic()))
        TextAsset::RegisterClass();
    UseRealFactory<Shader>();
    UseRealFactory<Zelva::Material>();
    if (missing(GameManager::GetClassIDStatic()))
        GameManager::RegisterClass();
    if (missing(GlobalGameManager::GetClassIDStatic()))
        GlobalGameManager::RegisterClass();
    UseRealFactory<ScriptMapper>();
    Object::InitializeAllClasses();
    Zelva::Material::InitializeClass();
    // The class table's initialisation may register the classes again without a factory.
    UseRealFactory<Shader>();
    UseRealFactory<Zelva::Material>();
    UseRealFactory<ScriptMapper>();
}

class TerrainTestShaders
{
public:
    TerrainTestShaders() : m_Device(kGfxRendererNull)
    {
        EnsureTerrainShaderClasses();
        // The player builds the property-name table at start-up; the engine's name statics
        // are made on first use and need it.
        if (!IsPropertyNameTableInitialized())
            InitializePropertyNameTable(nullptr);
        InitializeShaderSystem();
        m_Mapper = static_cast<ScriptMapper*>(Object::AllocateAndAssignInstanceID(
            Object::Produce(ScriptMapper::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
        m_Previous = GetScriptMapper();
        StoreManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
    }
    ~TerrainTestShaders()
    {
        StoreManagerInContext(ManagerContext::kScriptMapper, m_Previous);
        for (Shader* shader : m_Shaders)
            if (Object::IDToPointer(shader->GetInstanceID()) != nullptr)
            {
                shader->MainThreadCleanup();
                Object::DestroySingleObject(shader);
            }
        Object::DestroySingleObject(m_Mapper);
    }
    TerrainTestShaders(const TerrainTestShaders&) = delete;
    TerrainTestShaders& operator=(const TerrainTestShaders&) = delete;

    // A shader from the text, found by its declared name (mapped unless told otherwise).
    Shader* Add(const std::string& source, bool mapped = true)
    {
        auto* shader = static_cast<Shader*>(Object::AllocateAndAssignInstanceID(
            Object::Produce(Shader::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
        shader->ReplaceSource(source);
        if (mapped)
            m_Mapper->AddShader(*shader);
        m_Shaders.push_back(shader);
        return shader;
    }
    ScriptMapper& Mapper() { return *m_Mapper; }

private:
    shaderlabtest::ShaderLabRecordingDevice m_Device;
    ScriptMapper* m_Mapper = nullptr;
    ScriptMapper* m_Previous = nullptr;
    std::vector<Shader*> m_Shaders;
};
} // namespace terraintest
