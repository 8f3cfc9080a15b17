#pragma once
// Set-up shared by the tree tests: the shader property name table; the classes tree prefabs are
// made of (mesh filter and
// renderer, billboard renderer, LOD group, shaders, materials, script mapper) with their real
// factories; a fixture with a 33 x 33 ramp terrain asset (32 x 10 x 32) whose listener records
// the change messages, a null graphics device for shader parsing, and helpers that build
// prefabs (soft-occlusion meshes, LOD groups) destroyed with the test.

#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/Tests/ShaderObjectTestSupport.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/BillboardRenderer.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Terrain/TreeDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// One vertex and one fragment program the null device takes.
#define TREE_TEST_PROGRAMS                                                                                   \
    "Program \"vp\" { SubProgram \"null \" { \"v\" } } Program \"fp\" { SubProgram \"null \" { \"f\" } } "

namespace treetest
{
inline void EnsureTreeClasses()
{
    // Shader property names are interned (unique IDs) only once the name table exists.
    InitializePropertyNameTable(nullptr);
    static bool done = false;
    terraintest::EnsureTerrain();
    camtest::EnsureShaderAndMaterialClasses();
    if (done)
        return;
    done = true;
    if (Object::ClassIDToRTTI(MeshFilter::GetClassIDStatic()) == nullptr)
        RegisterMeshFilterClass();
    if (Object::ClassIDToRTTI(MeshRenderer::GetClassIDStatic()) == nullptr)
        RegisterMeshRendererClass();
    if (Object::ClassIDToRTTI(BillboardRenderer::GetClassIDStatic()) == nullptr)
        RegisterBillboardRendererClass();
    if (Object::ClassIDToRTTI(LODGroup::GetClassIDStatic()) == nullptr)
        RegisterLODGroupClass();
    terraintest::UseRealFactory<MeshFilter>();
    terraintest::UseRealFactory<MeshRenderer>();
    terraintest::UseRealFactory<BillboardRenderer>();
    terraintest::UseRealFactory<LODGroup>();
    classtest::RegisterAbsent<ScriptMapper>();
    terraintest::UseRealFactory<ScriptMapper>();
    Object::InitializeAllClasses();
}

template <class T> inline T* Produce()
{
    return static_cast<T*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
}

inline TreeInstance Planted(float x, float y, float z, int index)
{
    TreeInstance tree;
    tree.position = Vector3f(x, y, z);
    tree.index = index;
    return tree;
}

inline std::vector<std::string> TreeErrors()
{
    std::vector<std::string> errors;
    for (const std::string& line : logcapture::Lines())
        if (line.find("Tree removed") != std::string::npos ||
            line.find("Cannot add tree") != std::string::npos)
            errors.push_back(line);
    return errors;
}

class TreeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTreeClasses();
        terraintest::Heard().clear();
        data = terraintest::NewTerrainData(33, Vector3f(32, 10, 32));
        terraintest::FillRamp(*data);
        listener = gotest::NewSceneObject("listener");
        listener->AddComponentInternal(gotest::NewComponent(terraintest::kTerrainListenerClass, "l"));
        data->AddUser(listener);
        logcapture::Lines().clear();
    }
    void TearDown() override
    {
        data->RemoveUser(listener);
        listener->Deactivate(Zelva::kWillDestroyGameObjectDeactivate);
        gotest::DestroyWithComponents(listener);
        Object::DestroySingleObject(data);
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            Object::DestroySingleObject(*it);
    }
    TreeDatabase& Trees() { return data->GetTreeDatabase(); }
    // Prototypes whose prefabs are empty game objects (the records stay invalid).
    void SetPrototypeCount(int count)
    {
        std::vector<TreePrototype> prototypes(static_cast<size_t>(count));
        for (TreePrototype& prototype : prototypes)
            prototype.prefab = Prefab("empty");
        Trees().SetTreePrototypes(prototypes);
        logcapture::Lines().clear();
        terraintest::Heard().clear();
    }
    Zelva::GameObject* Prefab(const char* name, const Vector3f& scale = Vector3f(1, 1, 1))
    {
        Zelva::GameObject* go = gotest::NewGameObject(name);
        Transform* transform = gotest::NewTransformOf<Transform>(go);
        transform->SetLocalScale(scale);
        objects.push_back(go);
        objects.push_back(transform);
        return go;
    }
    template <class T> T* Add(Zelva::GameObject* go)
    {
        T* component = Produce<T>();
        go->AddComponentInternal(component);
        objects.push_back(component);
        return component;
    }
    Shader* NewShader(const std::string& source)
    {
        Shader* shader = Produce<Shader>();
        shader->ReplaceSource(source);
        objects.push_back(shader);
        return shader;
    }
    Zelva::Material* NewMaterial(Shader* shader)
    {
        Zelva::Material* material = Zelva::Material::CreateMaterial(shader, 0);
        objects.push_back(material);
        return material;
    }
    // A soft-occlusion prefab: mesh with the given local bounds and one renderer slot per
    // material.
    Zelva::GameObject* MeshPrefab(const AABB& bounds, const std::vector<Zelva::Material*>& materials,
                                  const Vector3f& scale = Vector3f(1, 1, 1))
    {
        Zelva::GameObject* go = Prefab("mesh tree", scale);
        Mesh* mesh = Produce<Mesh>();
        mesh->SetLocalAABB(bounds);
        objects.push_back(mesh);
        Add<MeshFilter>(go)->SetSharedMesh(PPtr<Mesh>(mesh));
        MeshRenderer* renderer = Add<MeshRenderer>(go);
        renderer->SetMaterialCount(int(materials.size()));
        for (size_t i = 0; i < materials.size(); ++i)
            renderer->SetMaterial(
                PPtr<Material>::FromInstanceID(materials[i] != nullptr ? materials[i]->GetInstanceID() : 0),
                int(i));
        return go;
    }
    const TreeDatabase::Prototype& Only(Zelva::GameObject* prefab, float bend = 1.0f)
    {
        TreePrototype prototype;
        prototype.prefab = prefab;
        prototype.bendFactor = bend;
        Trees().SetTreePrototypes({prototype});
        return Trees().GetPrototypes().at(0);
    }

    // Shaders parse their passes' states through a device.
    shaderlabtest::ShaderLabRecordingDevice device{kGfxRendererNull};
    TerrainData* data = nullptr;
    Zelva::GameObject* listener = nullptr;
    std::vector<Object*> objects;
};
} // namespace treetest
