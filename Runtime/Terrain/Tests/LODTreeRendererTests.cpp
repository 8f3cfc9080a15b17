// Trees whose prefab has an LOD group: one renderer copy per distinct LOD mesh renderer and
// instance, registered in the tree renderer's own LOD manager; wind records only for prefabs
// with a tree wind asset (found in the first level that has a Tree with one), their blocks
// computed once per frame; zero-scaled trees left out of culling until rescaled; billboard runs
// cut where the index total passes 32000 or the vertices would pass 16-bit indices.

#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Terrain/LODTreeRenderers.h"
#include "Runtime/Terrain/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Tests/TreeTestSupport.h"
#include "Runtime/Terrain/Tests/WindZoneTestSupport.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeBSP.h"
#include "Runtime/Terrain/TreeRenderer.h"

#include <gtest/gtest.h>

namespace
{
using namespace treetest;

TEST(TreeBillboardRunsTest, RunsCloseAtTheIndexLimitAndBeforeTheVertexLimit)
{
    struct Case
    {
        const char* name;
        size_t count;
        int vertices;
        int indices;
        bool batching;
        std::vector<std::pair<size_t, size_t>> runs;
    };
    const Case cases[] = {
        // 5334 x 6 = 32004 is the first index total past 32000: that entry closes the run.
        {"6000 quads batched", 6000, 4, 6, true, {{0, 5334}, {5334, 666}}},
        {"without batching each alone", 3, 4, 6, false, {{0, 1}, {1, 1}, {2, 1}}},
        // A second outline of 40000 vertices would wrap 16-bit indices: it starts a new run.
        {"large outlines", 3, 40000, 6, true, {{0, 1}, {1, 1}, {2, 1}}},
        {"nothing", 0, 4, 6, true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<int> vertices(c.count, c.vertices), indices(c.count, c.indices);
        EXPECT_EQ(SplitTreeBillboardRuns(vertices.data(), indices.data(), c.count, c.batching), c.runs);
    }
}

class LODTreeRendererTest : public TreeFixture
{
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        windtest::EnsureWindZones();
        if (Object::ClassIDToRTTI(Tree::GetClassIDStatic()) == nullptr)
            TreeRegisterClass();
        terraintest::UseRealFactory<Tree>();
        if (Object::ClassIDToRTTI(SpeedTreeWindAsset::GetClassIDStatic()) == nullptr)
            RegisterSpeedTreeWindAssetClass();
        terraintest::UseRealFactory<SpeedTreeWindAsset>();
        InitializeSpeedTreeWindManager();
        windShader =
            NewShader("Shader \"Test/LOD Tree Wind\" { Properties { _WindQuality (\"Q\", Float) = 3 }"
                      " SubShader { Pass { " TREE_TEST_PROGRAMS " } } }");
        calmShader =
            NewShader("Shader \"Test/LOD Tree Calm\" { Properties { _WindQuality (\"Q\", Float) = 0 }"
                      " SubShader { Pass { " TREE_TEST_PROGRAMS " } } }");
    }
    void TearDown() override
    {
        for (SpeedTreeWindAsset* asset : assets)
            asset->MainThreadCleanup();
        CleanupSpeedTreeWindManager();
        TreeFixture::TearDown();
    }
    // A level object of the prefab: a mesh renderer with one material (and a Tree when asked).
    MeshRenderer* Level(Zelva::GameObject* prefab, const char* name, Shader* shader, Tree** tree = nullptr)
    {
        Zelva::GameObject* go = Prefab(name);
        Mesh* mesh = Produce<Mesh>();
        mesh->SetLocalAABB(AABB(Vector3f(0, 2, 0), Vector3f(1, 2, 1)));
        objects.push_back(mesh);
        Add<MeshFilter>(go)->SetSharedMesh(PPtr<Mesh>(mesh));
        MeshRenderer* renderer = Add<MeshRenderer>(go);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>::FromInstanceID(NewMaterial(shader)->GetInstanceID()), 0);
        if (tree != nullptr)
            *tree = Add<Tree>(go);
        (void)prefab;
        return renderer;
    }
    SpeedTreeWindAsset* NewWindAsset()
    {
        auto* asset = Produce<SpeedTreeWindAsset>();
        objects.push_back(asset);
        asset->AwakeFromLoad(kDefaultAwakeFromLoad);
        assets.push_back(asset);
        return asset;
    }
    Zelva::GameObject* LODPrefab(const std::vector<std::vector<Renderer*>>& levels)
    {
        Zelva::GameObject* prefab = Prefab("lod tree");
        LODGroup* group = Add<LODGroup>(prefab);
        std::vector<LOD> lods(levels.size());
        for (size_t l = 0; l < levels.size(); ++l)
        {
            lods[l].screenRelativeHeight = 0.5f / float(l + 1);
            for (Renderer* renderer : levels[l])
                lods[l].renderers.push_back(LODRenderer{PPtr<Renderer>(renderer)});
        }
        group->SetLODs(lods);
        return prefab;
    }
    void PlantTwo(float widthScale = 1.0f)
    {
        std::vector<TreeInstance> trees = {Planted(0.25f, 0, 0.25f, 0), Planted(0.75f, 0, 0.75f, 0)};
        trees[1].widthScale = widthScale;
        Trees().SetTreeInstances(trees);
    }

    Shader* windShader = nullptr;
    Shader* calmShader = nullptr;
    std::vector<SpeedTreeWindAsset*> assets;
};

TEST_F(LODTreeRendererTest, ASharedLevelRendererIsOneEntryAndOneCopyPerInstance)
{
    MeshRenderer* shared = Level(nullptr, "lod 0 and 1", calmShader);
    MeshRenderer* far = Level(nullptr, "lod 2", calmShader);
    Zelva::GameObject* prefab = LODPrefab({{shared}, {shared}, {far}});
    ASSERT_EQ(Only(prefab).type, TreeDatabase::kPrototypeLODGroup);
    PlantTwo();
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));

    ASSERT_EQ(renderer.GetPrototypeRenderInfo().size(), 1u);
    const std::vector<LODRendererEntry>& entries = renderer.GetPrototypeRenderInfo()[0].lodRenderers;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].renderer, shared->GetInstanceID());
    EXPECT_EQ(entries[0].lodMask, 0b011u);
    EXPECT_EQ(entries[1].lodMask, 0b100u);

    ASSERT_EQ(renderer.GetLODNodes().size(), 4u) << "two copies for each of the two trees";
    EXPECT_EQ(renderer.GetInstanceSlots(), (std::vector<int>{0, 2}));
    ASSERT_NE(renderer.GetLODGroupManager(), nullptr);
    EXPECT_EQ(renderer.GetLODGroupManager()->GetRecordCount(), 3) << "record 0 is no group";
    EXPECT_GT(renderer.GetLODDataSet(), 0);
    const Vector3f root1 =
        TreeInstanceRoot(Trees().GetInstances()[1], Vector3f(0, 0, 0), data->GetHeightmap().GetSize());
    const SceneNode& copy = renderer.GetLODNodes()[2];
    EXPECT_EQ(copy.lodDataSet, renderer.GetLODDataSet());
    EXPECT_EQ(copy.lodMask, 0b011);
    EXPECT_EQ(renderer.GetLODGroupManager()->GetRecord(copy.lodGroupIndex).worldReferencePoint, root1);
    EXPECT_TRUE(renderer.GetWindRecords().empty()) << "no tree wind asset: no wind records";
    EXPECT_TRUE(copy.renderer->AllowsBatching());
    EXPECT_EQ(renderer.GetWindBlock(-1, false).block, nullptr);

    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    renderer.CollectRenderers(nodes, bounds);
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_NEAR(bounds[2].GetCenter().x, root1.x, 1e-4f) << "world bounds of the copy";
    EXPECT_NEAR(bounds[2].GetCenter().y, root1.y + 2.0f, 1e-4f);
}

TEST_F(LODTreeRendererTest, TheWindAssetOfALaterLevelIsUsedAndComputedOncePerFrame)
{
    Tree* first = nullptr;
    Tree* second = nullptr;
    MeshRenderer* near = Level(nullptr, "lod 0", calmShader, &first);
    MeshRenderer* far = Level(nullptr, "lod 1", windShader, &second);
    SpeedTreeWindAsset* asset = NewWindAsset();
    second->SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset>(asset));
    Zelva::GameObject* prefab = LODPrefab({{near}, {far}});
    EXPECT_EQ(FindTreeWindAsset(*prefab->QueryComponent<LODGroup>()), asset->GetInstanceID())
        << "LOD 0's Tree has no asset: the search goes on with LOD 1";
    Only(prefab);
    PlantTwo();
    Zelva::GameObject* zoneObject = nullptr;
    windtest::NewZone("zone", Vector3f(0, 0, 0), &zoneObject); // directional: the shared wind blows
    GetSpeedTreeWindManager()->Update(1.0f);
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
    ASSERT_EQ(renderer.GetWindRecords().size(), 2u);
    const TreeWindRecord& record = renderer.GetWindRecords()[0];
    EXPECT_EQ(record.windAsset, asset);
    EXPECT_FALSE(record.meshBlock.IsEmpty());
    EXPECT_TRUE(record.billboardBlock.IsEmpty()) << "no billboard level";

    // The calm material ("_WindQuality" 0) never takes the wind; the windy one does.
    auto* calm = static_cast<LODTreeMeshRenderer*>(renderer.GetLODNodes()[0].renderer);
    auto* windy = static_cast<LODTreeMeshRenderer*>(renderer.GetLODNodes()[1].renderer);
    EXPECT_TRUE(calm->GetNoWind());
    EXPECT_FALSE(windy->GetNoWind());

    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    renderer.CollectRenderers(nodes, bounds);
    IndexList visible;
    int positions[] = {0, 1};
    visible.indices = positions;
    visible.size = 2;
    uint8_t done[4] = {};
    PrepareVisibleTreeRenderers(visible, nodes.data(), done, 4);
    EXPECT_EQ(done[0] + done[1] + done[2] + done[3], 2);
    EXPECT_EQ(calm->GetCustomProperties(), nullptr);
    EXPECT_EQ(windy->GetCustomProperties(), &record.meshBlock);
    EXPECT_FALSE(windy->AllowsBatching()) << "a tree with wind draws alone";
    EXPECT_TRUE(calm->AllowsBatching());
    EXPECT_EQ(record.flags & TreeWindRecord::kComputedThisFrame, TreeWindRecord::kComputedThisFrame);
    EXPECT_EQ(renderer.GetWindRecords()[1].flags, 0) << "the second tree was not seen";
    const float time = record.phases.time;
    renderer.GetWindBlock(0, false);
    EXPECT_EQ(record.phases.time, time) << "computed once per frame";
    renderer.CollectRenderers(nodes, bounds);
    EXPECT_EQ(record.flags, 0) << "the next frame starts over";
    gotest::DestroyWithComponents(zoneObject);
}

TEST_F(LODTreeRendererTest, AZeroScaledTreeIsLeftOutUntilItIsRescaled)
{
    MeshRenderer* level = Level(nullptr, "lod 0", calmShader);
    Only(LODPrefab({{level}}));
    PlantTwo(0.0f);
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
    ASSERT_EQ(renderer.GetLODNodes().size(), 2u);
    EXPECT_TRUE(renderer.IsLODNodeDisabled(1));
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    renderer.CollectRenderers(nodes, bounds);
    EXPECT_EQ(nodes.size(), 1u);

    TreeInstance tree = Trees().GetInstances()[1];
    tree.widthScale = 2.0f;
    tree.heightScale = 3.0f;
    Trees().SetTreeInstance(1, tree);
    renderer.UpdateTreeInstance(1);
    EXPECT_FALSE(renderer.IsLODNodeDisabled(1));
    const AABB& world = renderer.GetLODBounds()[1];
    EXPECT_NEAR(world.GetExtent().x, 2.0f, 1e-4f) << "mesh extent 1 x width scale 2";
    EXPECT_NEAR(world.GetExtent().y, 6.0f, 1e-4f) << "mesh extent 2 x height scale 3";
    const LODGroupRecord& record =
        renderer.GetLODGroupManager()->GetRecord(renderer.GetLODNodes()[1].lodGroupIndex);
    EXPECT_FLOAT_EQ(record.worldSize, 3.0f) << "group size 1 x the larger of 3 and 2";
    renderer.UpdateTreeInstance(7); // no such slot: nothing happens
    renderer.CollectRenderers(nodes, bounds);
    EXPECT_EQ(nodes.size(), 3u);
}

TEST_F(LODTreeRendererTest, AnInjectedTreeGetsItsRenderersWithoutARebuild)
{
    MeshRenderer* level = Level(nullptr, "lod 0", calmShader);
    Only(LODPrefab({{level}}));
    PlantTwo();
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
    const BaseRenderer* firstCopy = renderer.GetLODNodes()[0].renderer;
    ASSERT_TRUE(Trees().AddTree(Planted(0.5f, 0, 0.5f, 0)));
    renderer.InjectTree(Trees().GetInstances().back());
    EXPECT_EQ(renderer.GetInstanceSlots(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(renderer.GetLODNodes()[0].renderer, firstCopy) << "the others are kept";
    EXPECT_EQ(renderer.GetLODGroupManager()->GetRecordCount(), 4) << "record 0 is no group";
}
} // namespace
