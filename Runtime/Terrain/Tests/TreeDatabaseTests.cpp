// The tree database: validation (clamps, removal, one error per bad index in ascending order),
// planting on the ground, removal by circle, and the run-time prototype records built from
// prefabs (soft-occlusion meshes with their material copies, LOD groups with a billboard only
// in the last level, the prefab scale).

#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/Tests/ShaderObjectTestSupport.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/BillboardRenderer.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Terrain/TreeDatabase.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

// One vertex and one fragment program the null device takes.
#define TREE_TEST_PROGRAMS                                                                                   \
    "Program \"vp\" { SubProgram \"null \" { \"v\" } } Program \"fp\" { SubProgram \"null \" { \"f\" } } "

namespace
{
void EnsureTreeClasses()
{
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
    if (Object::ClassIDToRTTI(ScriptMapper::GetClassIDStatic()) == nullptr)
        ScriptMapper::RegisterClass();
    terraintest::UseRealFactory<ScriptMapper>();
    Object::InitializeAllClasses();
}

template <class T> T* Produce()
{
    return static_cast<T*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
}

TreeInstance Tree(float x, float y, float z, int index)
{
    TreeInstance tree;
    tree.position = Vector3f(x, y, z);
    tree.index = index;
    return tree;
}

std::vector<std::string> TreeErrors()
{
    std::vector<std::string> errors;
    for (const std::string& line : logcapture::Lines())
        if (line.find("Tree removed") != std::string::npos ||
            line.find("Cannot add tree") != std::string::npos)
            errors.push_back(line);
    return errors;
}

class TreeDatabaseTest : public ::testing::Test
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

TEST_F(TreeDatabaseTest, ValidationClampsPositionsAndRemovesBadIndicesReportingEachOnceInOrder)
{
    SetPrototypeCount(3);
    Trees().SetTreeInstances({Tree(1.2f, -0.5f, 0.3f, 0), Tree(0.1f, 0, 0.1f, 7), Tree(0.2f, 0, 0.2f, 7),
                              Tree(0.3f, 0, 0.3f, 3), Tree(0.4f, 0.5f, 0.4f, 2)});
    const std::vector<TreeInstance>& trees = Trees().GetInstances();
    ASSERT_EQ(trees.size(), 2u);
    EXPECT_EQ(trees[0].position, Vector3f(1, 0, 0.3f));
    EXPECT_EQ(trees[1].index, 2) << "order is kept";
    EXPECT_EQ(TreeErrors(), (std::vector<std::string>{"Tree removed: invalid prototype 3",
                                                      "Tree removed: invalid prototype 7"}));
    EXPECT_EQ(terraintest::Heard(), std::vector<std::string>{"l:2"});
}

TEST_F(TreeDatabaseTest, NegativeIndicesAndNaNPositionsDoNotSurviveValidation)
{
    SetPrototypeCount(1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Trees().SetTreeInstances({Tree(0.5f, 0, 0.5f, -1), Tree(nan, nan, 0.5f, 0)});
    ASSERT_EQ(Trees().GetInstances().size(), 1u);
    const Vector3f p = Trees().GetInstances()[0].position;
    EXPECT_TRUE(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1) << p.x << " " << p.y;
    EXPECT_EQ(TreeErrors().size(), 1u) << "the negative index is reported";
}

TEST_F(TreeDatabaseTest, AddTreeRefusesABadPrototypeAndPlantsOnTheGround)
{
    SetPrototypeCount(2);
    EXPECT_FALSE(Trees().AddTree(Tree(0.5f, 0.9f, 0.5f, 2)));
    EXPECT_TRUE(Trees().GetInstances().empty());
    EXPECT_EQ(TreeErrors(), std::vector<std::string>{"Cannot add tree instance: invalid prototype index 2"});
    EXPECT_TRUE(terraintest::Heard().empty());

    // The ramp rises along x: the ground at x = 0.75 is three quarters of the height.
    ASSERT_TRUE(Trees().AddTree(Tree(0.75f, 0.9f, 0.5f, 1)));
    ASSERT_EQ(Trees().GetInstances().size(), 1u);
    EXPECT_NEAR(Trees().GetInstances()[0].position.y, 0.75f, 1e-3f) << "the given y is ignored";
    EXPECT_EQ(terraintest::Heard(), std::vector<std::string>{"l:2"});
}

TEST_F(TreeDatabaseTest, RecalculatedPositionsFollowTheHeights)
{
    SetPrototypeCount(1);
    Trees().SetTreeInstances({Tree(0.25f, 1, 0.5f, 0), Tree(1, 0, 0, 0)});
    Trees().RecalculateTreePositions();
    EXPECT_NEAR(Trees().GetInstances()[0].position.y, 0.25f, 1e-3f);
    EXPECT_NEAR(Trees().GetInstances()[1].position.y, 1.0f, 1e-3f);
}

TEST_F(TreeDatabaseTest, RemoveTreesTakesTheCircleAndThePrototype)
{
    SetPrototypeCount(2);
    const std::vector<TreeInstance> planted = {Tree(0.5f, 0, 0.5f, 0), Tree(0.5f, 0.9f, 0.5f, 1),
                                               Tree(0.625f, 0, 0.5f, 0), Tree(0.9f, 0, 0.9f, 1)};
    struct Case
    {
        const char* name;
        Vector2f position;
        float radius;
        int prototype;
        int removed;
        size_t left;
    };
    const Case cases[] = {
        {"radius 0 removes the trees exactly there, whatever their height", Vector2f(0.5f, 0.5f), 0, -1, 2,
         2},
        {"one prototype only", Vector2f(0.5f, 0.5f), 0.2f, 1, 1, 3},
        {"any prototype, edge of the circle included", Vector2f(0.5f, 0.5f), 0.125f, -1, 3, 1},
        {"no match changes nothing", Vector2f(0.1f, 0.1f), 0.05f, -1, 0, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Trees().SetTreeInstances(planted);
        terraintest::Heard().clear();
        EXPECT_EQ(Trees().RemoveTrees(c.position, c.radius, c.prototype), c.removed);
        EXPECT_EQ(Trees().GetInstances().size(), c.left);
        EXPECT_EQ(terraintest::Heard().size(), c.removed > 0 ? 1u : 0u);
    }
}

TEST_F(TreeDatabaseTest, SetTreeInstanceIgnoresAnIndexOutsideTheSlots)
{
    SetPrototypeCount(1);
    Trees().SetTreeInstances({Tree(0.5f, 0, 0.5f, 0)});
    terraintest::Heard().clear();
    TreeInstance changed = Trees().GetInstances()[0];
    changed.widthScale = 3;
    Trees().SetTreeInstance(1, changed);
    Trees().SetTreeInstance(-1, changed);
    EXPECT_TRUE(terraintest::Heard().empty());
    Trees().SetTreeInstance(0, changed);
    EXPECT_EQ(Trees().GetInstances()[0].widthScale, 3.0f);
    EXPECT_EQ(terraintest::Heard(), std::vector<std::string>{"l:2"});
}

TEST_F(TreeDatabaseTest, AMissingPrefabLeavesAnInvalidRecord)
{
    TreePrototype empty;
    Trees().SetTreePrototypes({empty});
    ASSERT_EQ(Trees().GetPrototypes().size(), 1u);
    EXPECT_EQ(Trees().GetPrototypes()[0].type, TreeDatabase::kPrototypeInvalid);
    EXPECT_TRUE(logcapture::Has("A tree couldn't be loaded because the prefab is missing."));
    EXPECT_EQ(terraintest::Heard(), std::vector<std::string>{"l:8"});
}

TEST_F(TreeDatabaseTest, SoftOcclusionRecordsCopyTheMaterialsAndMeasureTheMesh)
{
    Shader* plain =
        NewShader("Shader \"Test/Tree Plain\" { Properties { _Color (\"C\", Color) = (1, 0.5, 0.25, 1)"
                  " _Cutoff (\"Cut\", Float) = 0.25 } SubShader { Pass { " TREE_TEST_PROGRAMS " } } }");
    Zelva::Material* first = NewMaterial(plain);
    Zelva::Material* second = NewMaterial(plain);
    // Centre (1, 2, 0), extents (2, 3, 1): height 5, visible height 6, width 1.9 x 3.
    const TreeDatabase::Prototype& record = Only(
        MeshPrefab(AABB(Vector3f(1, 2, 0), Vector3f(2, 3, 1)), {first, second}, Vector3f(2, 2, 2)), 0.4f);
    ASSERT_EQ(record.type, TreeDatabase::kPrototypeSoftOcclusion);
    ASSERT_EQ(record.materials.size(), 2u);
    EXPECT_FLOAT_EQ(record.inverseAlphaCutoff[0], 2.0f) << "0.5 / 0.25";
    EXPECT_EQ(record.materialColors[1], ColorRGBAf(1, 0.5f, 0.25f, 1));
    EXPECT_NE(record.materials[0], nullptr);
    EXPECT_NE(record.materials[0], first) << "a private copy";
    EXPECT_NE(record.imposterMaterials[1], nullptr);
    EXPECT_FLOAT_EQ(record.treeHeight, 5.0f);
    EXPECT_FLOAT_EQ(record.treeVisibleHeight, 6.0f);
    EXPECT_FLOAT_EQ(record.treeWidth, 1.9f * 3.0f);
    EXPECT_FLOAT_EQ(record.treeAspectRatio, 1.9f * 3.0f / 6.0f);
    EXPECT_FLOAT_EQ(record.bendFactor, 0.4f);
    EXPECT_EQ(record.scale, Vector3f(2, 2, 2));
    EXPECT_EQ(record.bounds.GetExtent(), Vector3f(4, 6, 2)) << "bounds take the prefab scale";
    // Neither material's shader has a billboard dependency: one warning each.
    int warnings = 0;
    for (const std::string& line : logcapture::Lines())
        warnings += line.find("must use the Nature/Soft Occlusion shader") != std::string::npos;
    EXPECT_EQ(warnings, 2);
}

TEST_F(TreeDatabaseTest, ImposterCopiesTakeTheBillboardShader)
{
    ScriptMapper* mapper = Produce<ScriptMapper>();
    objects.push_back(mapper);
    StoreManagerInContext(ManagerContext::kScriptMapper, mapper);
    Shader* billboard =
        NewShader("Shader \"Test/Tree Billboard\" { SubShader { Pass { " TREE_TEST_PROGRAMS " } } }");
    mapper->AddShader(*billboard);
    Shader* tree = NewShader(
        "Shader \"Test/Tree Leaves\" { Properties { _Cutoff (\"Cut\", Float) = 0.5 }"
        " Dependency \"BillboardShader\" = \"Test/Tree Billboard\" SubShader { Pass { " TREE_TEST_PROGRAMS
        " } } }");
    Shader* plain = NewShader("Shader \"Test/Tree Bark\" { SubShader { Pass { " TREE_TEST_PROGRAMS " } } }");
    const TreeDatabase::Prototype& record =
        Only(MeshPrefab(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1)), {NewMaterial(plain), NewMaterial(tree)}));
    StoreManagerInContext(ManagerContext::kScriptMapper, nullptr);
    ASSERT_EQ(record.type, TreeDatabase::kPrototypeSoftOcclusion) << "a material without it is only warned";
    ASSERT_EQ(record.imposterMaterials.size(), 2u);
    EXPECT_EQ(record.imposterMaterials[0]->GetShader(), plain);
    EXPECT_EQ(record.imposterMaterials[1]->GetShader(), billboard);
    EXPECT_FLOAT_EQ(record.imposterMaterials[1]->GetFloat(ShaderLab::FastPropertyName("_HalfOverCutoff")),
                    1.0f);
    EXPECT_EQ(record.materials[1]->GetShader(), tree) << "the plain copy keeps its shader";
}

TEST_F(TreeDatabaseTest, BrokenPrefabsAreRefusedWithTheirWarning)
{
    Shader* plain =
        NewShader("Shader \"Test/Tree Plain2\" { SubShader { Pass { " TREE_TEST_PROGRAMS " } } }");
    struct Case
    {
        const char* name;
        const char* warning;
    };
    const Case cases[] = {
        {"no mesh", "because the prefab contains no valid mesh renderer."},
        {"no material", "because it has no material."},
        {"missing material", "because one of the materials is missing."},
        {"billboard in LOD 0 of two", "because billboard can only appear as the last LOD."},
        {"empty LOD slot",
         "because one of its LODs contains renderer of type other than MeshRenderer and BillboardRenderer."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        Zelva::GameObject* prefab = nullptr;
        if (name == "no mesh")
        {
            prefab = Prefab("no mesh");
            Add<MeshRenderer>(prefab);
        }
        else if (name == "no material")
            prefab = MeshPrefab(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1)), {});
        else if (name == "missing material")
            prefab = MeshPrefab(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1)), {NewMaterial(plain), nullptr});
        else
        {
            prefab = Prefab("lod tree");
            LODGroup* group = Add<LODGroup>(prefab);
            std::vector<LOD> lods(2);
            if (name == "empty LOD slot")
                lods[0].renderers.resize(1);
            else
            {
                BillboardRenderer* billboard = Add<BillboardRenderer>(prefab);
                lods[0].renderers.push_back(LODRenderer{PPtr<Renderer>(billboard)});
            }
            group->SetLODs(lods);
        }
        logcapture::Lines().clear();
        EXPECT_EQ(Only(prefab).type, TreeDatabase::kPrototypeInvalid);
        EXPECT_TRUE(logcapture::Has(std::string("The tree ") + prefab->GetName() + " couldn't be instanced " +
                                    c.warning));
    }
}

TEST_F(TreeDatabaseTest, ABillboardInTheLastLODMakesALODGroupRecord)
{
    Zelva::GameObject* prefab = Prefab("lod tree");
    LODGroup* group = Add<LODGroup>(prefab);
    BillboardRenderer* billboard = Add<BillboardRenderer>(prefab);
    std::vector<LOD> lods(1);
    lods[0].renderers.push_back(LODRenderer{PPtr<Renderer>(billboard)});
    group->SetLODs(lods);
    const TreeDatabase::Prototype& record = Only(prefab);
    EXPECT_EQ(record.type, TreeDatabase::kPrototypeLODGroup);
    EXPECT_EQ(record.lodGroup.GetInstanceID(), group->GetInstanceID());
    EXPECT_EQ(record.billboardRenderer.GetInstanceID(), billboard->GetInstanceID());
}

TEST_F(TreeDatabaseTest, IgnoredPrefabScaleAsksForTheUpgrade)
{
    Shader* plain =
        NewShader("Shader \"Test/Tree Plain3\" { SubShader { Pass { " TREE_TEST_PROGRAMS " } } }");
    Zelva::GameObject* prefab =
        MeshPrefab(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1)), {NewMaterial(plain)}, Vector3f(2, 2, 2));
    Trees().SetIgnorePrefabScale(true);
    EXPECT_EQ(Only(prefab).scale, Vector3f(1, 1, 1));
    EXPECT_TRUE(Trees().NeedUpgradeScaledPrototypes());
    Trees().SetIgnorePrefabScale(false);
    EXPECT_FALSE(Trees().NeedUpgradeScaledPrototypes());
    Trees().RefreshPrototypes();
    const TreeDatabase::Prototype& record = Trees().GetPrototypes()[0];
    EXPECT_EQ(record.scale, Vector3f(2, 2, 2));
    EXPECT_EQ(record.bounds.GetExtent(), Vector3f(2, 2, 2));
}
} // namespace
