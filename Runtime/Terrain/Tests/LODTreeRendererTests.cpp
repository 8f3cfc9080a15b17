// Trees whose prefab has an LOD group: one renderer copy per distinct LOD mesh renderer and
// instance, registered in the tree renderer's own LOD manager; wind records only for prefabs
// with a tree wind asset (found in the first level that has a Tree with one), their blocks
// computed once per frame; zero-scaled trees left out of culling until rescaled; billboard runs
// cut where the index total passes 32000 or the vertices would pass 16-bit indices.

#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/BatchInstance.h"
#include "Runtime/Meshes/BillboardAsset.h"
#include "Runtime/Meshes/BillboardBatchManager.h"
#include "Runtime/Terrain/LODTreeRenderers.h"
#include "Runtime/Terrain/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Tests/TreeTestSupport.h"
#include "Runtime/Terrain/Tests/WindZoneTestSupport.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeBSP.h"
#include "Runtime/Terrain/TreeRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
using namespace treetest;

// A dynamic geometry buffer in plain memory that counts the billboards of every draw.
class CountingVBO : public DynamicVBO
{
public:
    std::vector<size_t> drawnIndices; // index count of each draw

    // Each chunk overwrites the one before it: assign may reallocate, so the pointers in the
    // handle hold only until the next GetChunk. One chunk can be in flight at a time.
    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType,
                  DynamicVBOChunkHandle& handle) override
    {
        m_Vertices.assign(size_t(stride) * vertexCount, 0);
        m_Indices.assign(indexCount, 0);
        handle.vbPtr = m_Vertices.data();
        handle.ibPtr = m_Indices.data();
        return true;
    }
    // Keeps the index count named at release, not the one asked for in GetChunk, so a chunk that
    // was requested larger than it was filled still counts only its filled part. DrawChunk records
    // this value, so a draw has to follow its release.
    void ReleaseChunk(DynamicVBOChunkHandle&, uint32_t, uint32_t indices) override { m_Used = indices; }
    void DrawChunk(const DynamicVBOChunkHandle&, const ChannelAssigns&, VertexDeclaration*, uint32_t,
                   uint32_t, uint32_t, uint32_t, uint32_t) override
    {
        drawnIndices.push_back(m_Used);
    }
    // Clears the caller's handle only; the memory stays in the two vectors for the next chunk.
    void FreeChunk(DynamicVBOChunkHandle& handle) override { handle = DynamicVBOChunkHandle(); }

private:
    std::vector<uint8_t> m_Vertices;
    std::vector<uint16_t> m_Indices;
    uint32_t m_Used = 0;
};

// Hands out the counting buffer in place of the null device's own. The vbo pointer is null until a
// dynamic buffer has been created, and it then names the latest one, through which a test reads
// the recorded draws.
class CountingDevice : public NullGfxDevice
{
public:
    CountingVBO* vbo = nullptr;
    DynamicVBO* CreateDynamicVBO() override { return vbo = new CountingVBO(); }
};

TEST(TreeBillboardRunsTest, RunsCloseAtTheIndexLimitAndBeforeTheVertexLimit)
{
    struct Case
    {
        const char* name;
        size_t count;
        int vertices;
        int indices;
        bool batching;
        // Each pair is the first entry of a run and its number of entries, so {5334, 666} covers
        // entries 5334 to 5999.
        std::vector<std::pair<size_t, size_t>> runs;
    };
    // In the first case 5333 entries give 31998 indices, which is not past the limit, so one more
    // still joins the run. Its 5334 x 4 = 21336 vertices are far below 65536, so the index total
    // alone makes the cut. With the large outlines it is the other way round: two of them would
    // need 80000 vertices but only 12 indices.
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
        // Every entry of a case has the same size, so the expected runs follow from the count
        // alone. A count of 0 makes both vectors empty, and the split has to return no runs
        // without reading through the pointers.
        const std::vector<int> vertices(c.count, c.vertices), indices(c.count, c.indices);
        EXPECT_EQ(SplitTreeBillboardRuns(vertices.data(), indices.data(), c.count, c.batching), c.runs);
    }
}

// Supplies what the LOD tests share: a wind shader, a calm shader, level objects, LOD prefabs and
// two planted trees. Meshes and wind assets made here are also entered in the base fixture's
// object list.
class LODTreeRendererTest : public TreeFixture
{
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        windtest::EnsureWindZones();
        // Class registration outlasts a single test, so a class is registered only when no earlier
        // test has done it. The factory, in contrast, is set in every SetUp.
        if (Object::ClassIDToRTTI(Tree::GetClassIDStatic()) == nullptr)
            TreeRegisterClass();
        terraintest::UseRealFactory<Tree>();
        if (Object::ClassIDToRTTI(SpeedTreeWindAsset::GetClassIDStatic()) == nullptr)
            RegisterSpeedTreeWindAssetClass();
        terraintest::UseRealFactory<SpeedTreeWindAsset>();
        InitializeSpeedTreeWindManager();
        // The two shaders differ, apart from their names, only in the default of "_WindQuality": 3
        // here and 0 in the calm one. The tests rely on that value alone to decide whether a copy
        // takes wind.
        windShader =
            NewShader("Shader \"Test/LOD Tree Wind\" { Properties { _WindQuality (\"Q\", Float) = 3 }"
                      " SubShader { Pass { " TREE_TEST_PROGRAMS " } } }");
        calmShader =
            NewShader("Shader \"Test/LOD Tree Calm\" { Properties { _WindQuality (\"Q\", Float) = 0 }"
                      " SubShader { Pass { " TREE_TEST_PROGRAMS " } } }");
    }
    void TearDown() override
    {
        // The wind assets are cleaned up while the wind manager still exists, and the base fixture
        // comes last, so the teardown runs against the order of SetUp.
        for (SpeedTreeWindAsset* asset : assets)
            asset->MainThreadCleanup();
        CleanupSpeedTreeWindManager();
        TreeFixture::TearDown();
    }
    // A level object of the prefab: a mesh renderer with one material (and a Tree when asked).
    MeshRenderer* Level(Zelva::GameObject* prefab, const char* name, Shader* shader, Tree** tree = nullptr)
    {
        // A level is an object of its own, not a child of the LOD prefab. It becomes a level only
        // when its renderer is listed in LODPrefab.
        Zelva::GameObject* go = Prefab(name);
        Mesh* mesh = Produce<Mesh>();
        // The box is centred 2 above the origin with half sizes 1, 2 and 1, so it reaches from
        // height 0 to 4 and stands on the tree's root. Expected world bounds in the tests derive
        // from these numbers: an unscaled tree has its centre at the root plus 2 in y.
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
        // The second list exists for TearDown, which has to run the cleanup on wind assets only
        // and cannot pick them out of the general object list.
        assets.push_back(asset);
        return asset;
    }
    // Makes a prefab with one LOD per inner list. The same renderer may stand in several lists,
    // which is how a test sets up a level renderer shared between LODs.
    Zelva::GameObject* LODPrefab(const std::vector<std::vector<Renderer*>>& levels)
    {
        Zelva::GameObject* prefab = Prefab("lod tree");
        LODGroup* group = Add<LODGroup>(prefab);
        std::vector<LOD> lods(levels.size());
        for (size_t l = 0; l < levels.size(); ++l)
        {
            // The heights fall from level to level, as LOD levels need: 0.5, 0.25, then about
            // 0.167. Dividing by l + 1 also keeps level 0 from dividing by zero.
            lods[l].screenRelativeHeight = 0.5f / float(l + 1);
            for (Renderer* renderer : levels[l])
                lods[l].renderers.push_back(LODRenderer{PPtr<Renderer>(renderer)});
        }
        group->SetLODs(lods);
        return prefab;
    }
    // The scale applies to the second tree only. Passing 0 gives one normal tree and one that must
    // be left out of culling.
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
    // Three levels but two distinct renderers: the shared one must not be copied twice for a tree,
    // or it would be drawn from two nodes.
    Zelva::GameObject* prefab = LODPrefab({{shared}, {shared}, {far}});
    ASSERT_EQ(Only(prefab).type, TreeDatabase::kPrototypeLODGroup);
    PlantTwo();
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));

    ASSERT_EQ(renderer.GetPrototypeRenderInfo().size(), 1u);
    const std::vector<LODRendererEntry>& entries = renderer.GetPrototypeRenderInfo()[0].lodRenderers;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].renderer, shared->GetInstanceID());
    // The mask has one bit per level that uses the renderer. Levels 0 and 1 give 0b001 | 0b010 =
    // 0b011, and level 2 alone gives 0b100.
    EXPECT_EQ(entries[0].lodMask, 0b011u);
    EXPECT_EQ(entries[1].lodMask, 0b100u);

    ASSERT_EQ(renderer.GetLODNodes().size(), 4u) << "two copies for each of the two trees";
    // A slot is the index of a tree's first node. With two entries per tree, the first tree owns
    // nodes 0 and 1 and the second owns nodes 2 and 3, which is why node 2 below is the second
    // tree's copy of the shared renderer.
    EXPECT_EQ(renderer.GetInstanceSlots(), (std::vector<int>{0, 2}));
    ASSERT_NE(renderer.GetLODGroupManager(), nullptr);
    EXPECT_EQ(renderer.GetLODGroupManager()->GetRecordCount(), 3) << "record 0 is no group";
    EXPECT_GT(renderer.GetLODDataSet(), 0);
    const Vector3f root1 =
        TreeInstanceRoot(Trees().GetInstances()[1], Vector3f(0, 0, 0), data->GetHeightmap().GetSize());
    const SceneNode& copy = renderer.GetLODNodes()[2];
    EXPECT_EQ(copy.lodDataSet, renderer.GetLODDataSet());
    EXPECT_EQ(copy.lodMask, 0b011);
    // Both copies of a tree measure their LOD distance from the tree's root, not from the centre
    // of their own bounds, so the levels of one tree switch together.
    EXPECT_EQ(renderer.GetLODGroupManager()->GetRecord(copy.lodGroupIndex).worldReferencePoint, root1);
    EXPECT_TRUE(renderer.GetWindRecords().empty()) << "no tree wind asset: no wind records";
    EXPECT_TRUE(copy.renderer->AllowsBatching());
    // An index of -1 stands for a tree without a wind record; the lookup has to answer with a null
    // block and not index the empty record list.
    EXPECT_EQ(renderer.GetWindBlock(-1, false).block, nullptr);

    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    renderer.CollectRenderers(nodes, bounds);
    ASSERT_EQ(nodes.size(), 4u);
    // The two lists run in parallel: bounds[2] belongs to nodes[2]. The trees are unscaled, so the
    // world centre is the root plus the mesh centre (0, 2, 0).
    EXPECT_NEAR(bounds[2].GetCenter().x, root1.x, 1e-4f) << "world bounds of the copy";
    EXPECT_NEAR(bounds[2].GetCenter().y, root1.y + 2.0f, 1e-4f);
}

// Data sets are numbered per cull by the terrain pass, not held for a renderer's life: many
// tree renderers (say, of many cameras) all draw their LOD-group trees.
TEST_F(LODTreeRendererTest, ManyTreeRenderersAllHandTheirTreesToCulling)
{
    MeshRenderer* level = Level(nullptr, "lod 0", calmShader);
    Only(LODPrefab({{level}}));
    PlantTwo();
    std::vector<std::unique_ptr<TreeRenderer>> renderers;
    // 70 is more than the 63 sets that one cull can number. If a renderer kept a set for its whole
    // life, the last ones would get none and their trees would vanish from culling.
    for (int r = 0; r < 70; ++r)
        renderers.push_back(std::make_unique<TreeRenderer>(Trees(), Vector3f(0, 0, 0)));
    EXPECT_TRUE(TreeErrors().empty());
    for (size_t r = 0; r < renderers.size(); ++r)
    {
        SCOPED_TRACE(r);
        std::vector<SceneNode> nodes;
        std::vector<AABB> bounds;
        renderers[r]->CollectRenderers(nodes, bounds);
        ASSERT_EQ(nodes.size(), 2u);
        EXPECT_GT(nodes[0].lodDataSet, 0);
        EXPECT_EQ(nodes[1].lodDataSet, renderers[r]->GetLODDataSet());
    }
    struct Case
    {
        const char* name;
        int set;
        size_t collected;
    } cases[] = {
        {"a later set of the cull", 42, 2}, {"no set left in the cull", 0, 0}, {"set 1 again", 1, 2}};
    // The cases run in order on one renderer. Set 0 comes between two valid sets to show that
    // losing the set in one cull hides the trees only until a later cull assigns one again.
    TreeRenderer& renderer = *renderers.back();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The new number has to reach every node as well as the renderer, because culling reads
        // the set from the node. With set 0 and no levels selected beforehand, CollectRenderers
        // hands over nothing.
        renderer.SetLODDataSet(c.set);
        EXPECT_EQ(renderer.GetLODDataSet(), c.set);
        for (const SceneNode& node : renderer.GetLODNodes())
            EXPECT_EQ(node.lodDataSet, c.set);
        std::vector<SceneNode> nodes;
        std::vector<AABB> bounds;
        renderer.CollectRenderers(nodes, bounds);
        EXPECT_EQ(nodes.size(), c.collected);
    }
}

// A cull with no data set left: the renderer selects the levels for the camera itself and
// hands culling only the selected level's renderers, not LOD-controlled, for that cull only.
TEST_F(LODTreeRendererTest, WithoutADataSetTheSelectedLevelsAreHandedOver)
{
    Only(LODPrefab({{Level(nullptr, "lod 0", calmShader)}, {Level(nullptr, "lod 1", calmShader)}}));
    PlantTwo();
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
    ASSERT_EQ(renderer.GetLODNodes().size(), 4u);
    // Set 0 is the sign that the cull had no number left. It is given before the selection, so
    // that the collection below has to use the selected levels.
    renderer.SetLODDataSet(0);
    const Vector3f root =
        TreeInstanceRoot(Trees().GetInstances()[0], Vector3f(0, 0, 0), data->GetHeightmap().GetSize());
    CullingParameters camera;
    // One unit above the first tree's root the tree is as large on screen as it gets, so level 0
    // must be chosen whatever the exact thresholds are.
    camera.position = root + Vector3f(0, 1, 0);
    camera.fieldOfView = 60.0f;
    renderer.SelectLODLevels(camera, 77, 1.0, 0.016f);
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    renderer.CollectRenderers(nodes, bounds);
    ASSERT_FALSE(nodes.empty());
    // The second tree may or may not be within its last level from here, so nothing is demanded of
    // it. The flag keeps the loop from passing when the first tree is missing altogether.
    bool sawFirstTree = false;
    for (const SceneNode& node : nodes)
    {
        EXPECT_EQ(node.lodMask, 0) << "culling needs no data set for these";
        // The cast holds because both levels of this prefab are mesh renderers; a billboard level
        // would need the common base class instead.
        const auto* copy = static_cast<const LODTreeMeshRenderer*>(node.renderer);
        if (copy->GetInstance() == 0)
        {
            sawFirstTree = true;
            // The tree next to the camera shows its first level only.
            EXPECT_EQ(renderer.GetLODNodes()[size_t(renderer.GetInstanceSlots()[0])].renderer, node.renderer);
        }
    }
    EXPECT_TRUE(sawFirstTree);
    // Each tree owns two nodes, so a count of 2 would mean that both levels were handed over and
    // the tree would be drawn twice.
    EXPECT_EQ(
        std::count_if(nodes.begin(), nodes.end(),
                      [](const SceneNode& n)
                      { return static_cast<const LODTreeMeshRenderer*>(n.renderer)->GetInstance() == 0; }),
        1);
    // The selection served that cull only.
    nodes.clear();
    // CollectRenderers appends to the lists, so they are emptied first; otherwise the nodes of the
    // first collection would hide that the second one adds nothing.
    bounds.clear();
    renderer.CollectRenderers(nodes, bounds);
    EXPECT_TRUE(nodes.empty());
}

// One camera's terrain pass numbers the tree renderers it draws for the cull: the first 63
// terrains get sets 1 to 63 and hand their managers over; the others select their levels.
TEST_F(LODTreeRendererTest, ACullNumbersTheTreeRenderersItDraws)
{
    Only(LODPrefab({{Level(nullptr, "lod 0", calmShader)}}));
    PlantTwo();
    Zelva::GameObject* cameraObject = nullptr;
    Camera* camera = camtest::NewSceneCamera(cameraObject);
    camtest::TargetSurfaces surfaces{320, 240};
    camtest::AimAt(*camera, surfaces);
    std::vector<Zelva::GameObject*> terrains;
    // 65 terrains are two more than the sets available. All share the same terrain data and so the
    // same two trees; only their positions differ, 40 units apart in x.
    for (int t = 0; t < 65; ++t)
    {
        Zelva::GameObject* go = nullptr;
        terraintest::NewTerrain(data, Vector3f(float(t) * 40.0f, 0, 0), &go);
        terrains.push_back(go);
    }
    ITerrainManager* manager = GetITerrainManager();
    CullingParameters parameters;
    parameters.cullingMask = ~0u;
    parameters.fieldOfView = 60.0f;
    // Next to the last terrain's first tree (the others are beyond their last level there).
    parameters.position = Vector3f(64 * 40.0f + 8.0f, 1.0f, 8.0f);
    // The cull comes first, since the two collect calls read what it prepared for this camera: the
    // set numbers and, for terrains without one, the selected levels.
    manager->CullAllTerrains(*camera, parameters);
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    manager->CollectTreeCullingBounds(*camera, nodes, bounds);
    // The table is indexed by data set number and starts out null, so a set whose manager was not
    // handed over fails the comparison below. Index 0 belongs to no tree renderer, as 0 means no
    // set.
    LODGroupManager* managers[kMaxLODDataSets] = {};
    manager->CollectTreeLODData(*camera, managers, kMaxLODDataSets);
    std::vector<int> sets;
    for (Zelva::GameObject* go : terrains)
    {
        Terrain* terrain = go->QueryComponent<Terrain>();
        // Only one camera has culled, so each terrain holds exactly one renderer set, and its
        // trees carry the number from that cull.
        ASSERT_EQ(terrain->GetRendererSets().size(), 1u);
        const TreeRenderer* trees = terrain->GetRendererSets()[0].trees;
        ASSERT_NE(trees, nullptr);
        sets.push_back(trees->GetLODDataSet());
        if (trees->GetLODDataSet() > 0)
            EXPECT_EQ(managers[trees->GetLODDataSet()], trees->GetLODGroupManager());
    }
    std::vector<int> expected;
    // Terrain 0 gets set 1 and terrain 62 gets set 63; terrains 63 and 64 are left with 0.
    for (int t = 0; t < 65; ++t)
        expected.push_back(t < 63 ? t + 1 : 0);
    EXPECT_EQ(sets, expected);
    size_t selected = 0;
    for (const SceneNode& node : nodes)
    {
        // The equality checks both directions: a node without a set must have an empty mask, and a
        // numbered one must keep its mask, or culling would show it at any distance.
        EXPECT_EQ(node.lodDataSet == 0, node.lodMask == 0) << "only the selected ones need no data set";
        if (node.lodDataSet == 0)
        {
            ++selected;
            EXPECT_EQ(static_cast<const LODTreeRendererBase*>(node.renderer)->GetInstance(), 0);
        }
    }
    EXPECT_EQ(selected, 1u) << "the last terrain's tree next to the camera";
    // The sum is 126 + 1 = 127. Terrain 63 also has no set, but both its trees are too far from
    // the camera for any level, so it adds nothing.
    EXPECT_EQ(nodes.size(), 63u * 2u + selected) << "the numbered terrains hand over both trees";
    camera->ClearIntermediateRenderers();
    for (Zelva::GameObject* go : terrains)
    {
        go->Deactivate(Zelva::kWillDestroyGameObjectDeactivate);
        gotest::DestroyWithComponents(go);
    }
    gotest::DestroyWithComponents(cameraObject);
}

// The light-probe range: a tree below the count takes its baked probe, the others blend; a
// renderer with probes off keeps them off.
TEST_F(LODTreeRendererTest, TheLightProbeRangeReachesTheTreeRenderers)
{
    MeshRenderer* level = Level(nullptr, "lod 0", calmShader);
    // The source renderer has to use light probes, because a copy of one with probes off stays off
    // and would ignore the range.
    level->SetUseLightProbes(true);
    Only(LODPrefab({{level}}));
    PlantTwo();
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
    ASSERT_EQ(renderer.GetLODNodes().size(), 2u);
    // A tree whose index is below the count gets mode 2 and the probe at offset + index; the
    // others get mode 1 and index -1. With offset 4 and count 2, the trees take probes 4 and 5.
    // The case without a set runs last, so it also shows that indices from earlier ranges are
    // cleared.
    struct Case
    {
        const char* name;
        int offset, count;
        int mode0, index0, mode1, index1;
    } cases[] = {
        {"the first tree in the set", 10, 1, 2, 10, 1, -1},
        {"both trees in the set", 4, 2, 2, 4, 2, 5},
        {"no set", -1, 0, 1, -1, 1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        renderer.SetLightProbeRange(c.offset, c.count);
        EXPECT_EQ(renderer.GetLightProbeOffset(), c.offset);
        const BaseRenderer* first = renderer.GetLODNodes()[0].renderer;
        const BaseRenderer* second = renderer.GetLODNodes()[1].renderer;
        EXPECT_EQ(int(first->GetLightProbeMode()), c.mode0);
        EXPECT_EQ(first->GetSpecifiedLightProbeIndex(), c.index0);
        EXPECT_EQ(int(second->GetLightProbeMode()), c.mode1);
        EXPECT_EQ(second->GetSpecifiedLightProbeIndex(), c.index1);
    }
}

TEST_F(LODTreeRendererTest, TheWindAssetOfALaterLevelIsUsedAndComputedOncePerFrame)
{
    Tree* first = nullptr;
    Tree* second = nullptr;
    // The near level gets a Tree but no wind asset on it. A search that stopped at the first Tree
    // would find nothing here.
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
    // Wind records are kept per tree, not per level copy: two trees with two copies each make four
    // nodes but two records.
    ASSERT_EQ(renderer.GetWindRecords().size(), 2u);
    const TreeWindRecord& record = renderer.GetWindRecords()[0];
    EXPECT_EQ(record.windAsset, asset);
    EXPECT_FALSE(record.meshBlock.IsEmpty());
    EXPECT_TRUE(record.billboardBlock.IsEmpty()) << "no billboard level";

    // The calm material ("_WindQuality" 0) never takes the wind; the windy one does.
    auto* calm = static_cast<LODTreeMeshRenderer*>(renderer.GetLODNodes()[0].renderer);
    // Nodes 0 and 1 are both copies of the first tree, one for each level, and share wind record
    // 0.
    auto* windy = static_cast<LODTreeMeshRenderer*>(renderer.GetLODNodes()[1].renderer);
    EXPECT_TRUE(calm->GetNoWind());
    EXPECT_FALSE(windy->GetNoWind());

    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    renderer.CollectRenderers(nodes, bounds);
    IndexList visible;
    // The positions index the collected nodes. Both name copies of the first tree, so the second
    // tree counts as unseen and its wind must not be computed.
    int positions[] = {0, 1};
    visible.indices = positions;
    visible.size = 2;
    // One byte per collected node. Only the two visible positions may be marked, hence the sum of
    // 2 out of 4.
    uint8_t done[4] = {};
    PrepareVisibleTreeRenderers(visible, nodes.data(), done, 4);
    EXPECT_EQ(done[0] + done[1] + done[2] + done[3], 2);
    EXPECT_EQ(calm->GetCustomProperties(), nullptr);
    // The comparison is by address: the copy points at the block inside the record and holds none
    // of its own. The records must therefore not move while copies still point at them.
    EXPECT_EQ(windy->GetCustomProperties(), &record.meshBlock);
    EXPECT_FALSE(windy->AllowsBatching()) << "a tree with wind draws alone";
    EXPECT_TRUE(calm->AllowsBatching());
    EXPECT_EQ(record.flags & TreeWindRecord::kComputedThisFrame, TreeWindRecord::kComputedThisFrame);
    EXPECT_EQ(renderer.GetWindRecords()[1].flags, 0) << "the second tree was not seen";
    // The block was already computed for this frame, so asking for it again must return it without
    // advancing the wind. A second computation would show as a changed time.
    const float time = record.phases.time;
    renderer.GetWindBlock(0, false);
    EXPECT_EQ(record.phases.time, time) << "computed once per frame";
    // Collecting begins a new frame for the wind: it clears the flags, so the next visible copy
    // computes its block again.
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
    // The zero-scaled tree still owns its node and is only marked disabled. Slots and node indices
    // therefore stay valid, and a rescale can enable it in place.
    ASSERT_EQ(renderer.GetLODNodes().size(), 2u);
    EXPECT_TRUE(renderer.IsLODNodeDisabled(1));
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    renderer.CollectRenderers(nodes, bounds);
    EXPECT_EQ(nodes.size(), 1u);

    TreeInstance tree = Trees().GetInstances()[1];
    tree.widthScale = 2.0f;
    tree.heightScale = 3.0f;
    // UpdateTreeInstance gets only an index and takes the new scales from the tree data, so the
    // data has to be changed first.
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
    // The list still holds the one node from the first collection, and two are appended now that
    // both trees are enabled: 1 + 2 = 3.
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
    // The tree has to be in the terrain data before it is injected; the new instance is then the
    // last one in the list.
    ASSERT_TRUE(Trees().AddTree(Planted(0.5f, 0, 0.5f, 0)));
    renderer.InjectTree(Trees().GetInstances().back());
    // One level renderer makes one node per tree, so the new tree's slot is simply the next index
    // and the slots of the others do not shift.
    EXPECT_EQ(renderer.GetInstanceSlots(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(renderer.GetLODNodes()[0].renderer, firstCopy) << "the others are kept";
    EXPECT_EQ(renderer.GetLODGroupManager()->GetRecordCount(), 4) << "record 0 is no group";
}

// Adds prefabs whose single level is a billboard. The batch manager is cleaned up ahead of the
// base TearDown, while the assets and materials of the test still exist.
class LODTreeBillboardTest : public LODTreeRendererTest
{
protected:
    void SetUp() override
    {
        LODTreeRendererTest::SetUp();
        if (Object::ClassIDToRTTI(BillboardAsset::GetClassIDStatic()) == nullptr)
            RegisterBillboardAssetClass();
        terraintest::UseRealFactory<BillboardAsset>();
    }
    void TearDown() override
    {
        CleanupBillboardBatchManager();
        LODTreeRendererTest::TearDown();
    }
    // A one-image asset whose outline is a quad (4 vertices, 6 indices), with a material when
    // asked.
    BillboardAsset* NewAsset(bool withMaterial)
    {
        auto* asset = Produce<BillboardAsset>();
        objects.push_back(asset);
        asset->Reset();
        // The asset is 2 wide and 4 high, but the billboard copies take their size from the
        // prefab's renderer, which is left at 1, times the tree's scale. Tests that expect a width
        // of 1 depend on this difference.
        asset->SetWidth(2.0f);
        asset->SetBottom(0.0f);
        asset->SetHeight(4.0f);
        asset->SetImages({Vector4f(0, 0, 1, 1)}, {0});
        // The outline has its corners in the unit square, and the two triangles share the edge
        // between corners 1 and 2. These counts of 4 and 6 decide where the billboard runs are
        // cut.
        asset->SetGeometry({Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)},
                           {0, 1, 2, 2, 1, 3});
        if (withMaterial)
            asset->SetMaterial(PPtr<Zelva::Material>(NewMaterial(calmShader)));
        return asset;
    }
    // A prefab whose only LOD is a billboard renderer showing the asset (and a Tree with a
    // wind asset on it when asked).
    Zelva::GameObject* BillboardPrefab(BillboardAsset* asset, bool wind)
    {
        Zelva::GameObject* prefab = Prefab("billboard tree");
        BillboardRenderer* billboard = Add<BillboardRenderer>(prefab);
        billboard->SetBillboard(PPtr<BillboardAsset>(asset));
        // The Tree sits on the same object as the billboard renderer, so the wind search finds it
        // on the object of level 0.
        if (wind)
            Add<Tree>(prefab)->SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset>(NewWindAsset()));
        LODGroup* group = Add<LODGroup>(prefab);
        std::vector<LOD> lods(1);
        lods[0].screenRelativeHeight = 0.01f;
        lods[0].renderers.push_back(LODRenderer{PPtr<Renderer>(billboard)});
        group->SetLODs(lods);
        return prefab;
    }
};

TEST_F(LODTreeBillboardTest, SixThousandBillboardsOfOneAssetDrawAsTwoBatches)
{
    Only(BillboardPrefab(NewAsset(true), false));
    std::vector<TreeInstance> trees;
    // Lays out 100 columns by 60 rows, so no two trees share a place; tree 5999 stands at 0.99 and
    // 59/60.
    for (int i = 0; i < 6000; ++i)
        trees.push_back(Planted(float(i % 100) / 100.0f, 0, float(i / 100) / 60.0f, 0));
    Trees().SetTreeInstances(trees);
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
    ASSERT_EQ(renderer.GetLODNodes().size(), 6000u);
    ASSERT_EQ(renderer.GetBillboardBatches().size(), 1u);
    EXPECT_EQ(renderer.GetBillboardBatches()[0].lodNodes.size(), 6000u);
    EXPECT_EQ(renderer.GetLODNodes()[0].lodMask, 1) << "the last (only) level";

    CountingDevice counting;
    GfxDevice* previous = SetGfxDevice(&counting);
    GetBillboardBatchManager().OnCameraPreRender(Matrix4x4f::identity);
    std::vector<BatchInstance> instances;
    for (const SceneNode& node : renderer.GetLODNodes())
    {
        BatchInstance instance;
        instance.renderer = node.renderer;
        instance.worldMatrix = node.renderer->GetTransformInfoDoNotUpdate().worldMatrix;
        instances.push_back(instance);
    }
    RenderMultipleMeshData data;
    data.instances = instances.data();
    data.count = instances.size();
    data.dynamicBatching = true;
    // The call on the first renderer draws the whole list, since the data carries all 6000
    // instances. They show one asset and therefore share one batch.
    instances[0].renderer->RenderMultiple(data, ChannelAssigns());
    GetGfxDevice().GetDynamicVBO();
    ASSERT_NE(counting.vbo, nullptr);
    // The draws hold 32004 and 3996 indices, together 36000 = 6000 x 6, so no billboard is lost or
    // drawn twice at the cut.
    EXPECT_EQ(counting.vbo->drawnIndices, (std::vector<size_t>{5334 * 6, 666 * 6}));
    SetGfxDevice(previous);
}

TEST_F(LODTreeBillboardTest, ABillboardOnlyTreeGetsABillboardBlockAndWaitsForAMaterial)
{
    Only(BillboardPrefab(NewAsset(false), true));
    PlantTwo();
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
    ASSERT_EQ(renderer.GetWindRecords().size(), 2u);
    EXPECT_TRUE(renderer.GetWindRecords()[0].meshBlock.IsEmpty()) << "its single level is the billboard";
    EXPECT_FALSE(renderer.GetWindRecords()[0].billboardBlock.IsEmpty());
    ASSERT_EQ(renderer.GetLODNodes().size(), 2u);
    EXPECT_TRUE(renderer.IsLODNodeDisabled(0)) << "the asset has no material: nothing to draw with";
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    renderer.CollectRenderers(nodes, bounds);
    EXPECT_TRUE(nodes.empty());

    // Later camera passes keep them disabled while the batch manager has no material.
    GetBillboardBatchManager().OnCameraPreRender(Matrix4x4f::identity);
    // The batch manager's camera step runs before PrepareCamera, which enables or disables the
    // billboards by the material that the manager has for their batch.
    renderer.PrepareCamera(0);
    EXPECT_TRUE(renderer.IsLODNodeDisabled(1));
    auto* billboard = static_cast<LODTreeBillboardRenderer*>(renderer.GetLODNodes()[0].renderer);
    EXPECT_EQ(billboard->GetMaterial(0).GetInstanceID(), 0);

    // The asset gets its material: the next camera pass enables the billboards.
    BillboardAsset* asset = static_cast<BillboardAsset*>(
        static_cast<BillboardRenderer*>(Trees().GetPrototypes()[0].billboardRenderer)->GetBillboard());
    // Setting the material on the asset does not touch the tree renderer. The two calls below
    // carry it over: first to the batch, then to the nodes.
    asset->SetMaterial(PPtr<Zelva::Material>(NewMaterial(calmShader)));
    GetBillboardBatchManager().OnCameraPreRender(Matrix4x4f::identity);
    renderer.PrepareCamera(0);
    EXPECT_FALSE(renderer.IsLODNodeDisabled(0));
    EXPECT_FALSE(renderer.IsLODNodeDisabled(1));
    EXPECT_NE(billboard->GetMaterial(0).GetInstanceID(), 0);
    EXPECT_TRUE(billboard->GetNoWind()) << "the batch material has \"_WindQuality\" 0";
    renderer.CollectRenderers(nodes, bounds);
    EXPECT_EQ(nodes.size(), 2u);
}

// A tree instance that is moved, rescaled and turned takes its billboard along: the updated
// billboard stands where, as large and as turned as a rebuild would make it.
TEST_F(LODTreeBillboardTest, AMovedAndRescaledTreeTakesItsBillboardAlong)
{
    Only(BillboardPrefab(NewAsset(true), false));
    PlantTwo();
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
    ASSERT_EQ(renderer.GetLODNodes().size(), 2u);
    TreeInstance tree = Trees().GetInstances()[1];
    tree.position = Vector3f(0.4f, 0.1f, 0.6f);
    tree.widthScale = 2.0f;
    tree.heightScale = 3.0f;
    tree.rotation = 1.0f;
    Trees().SetTreeInstance(1, tree);
    renderer.UpdateTreeInstance(1);

    // A renderer built from the changed data serves as the reference, so the test needs no world
    // positions or bounds worked out by hand.
    TreeRenderer rebuilt(Trees(), Vector3f(0, 0, 0));
    ASSERT_EQ(rebuilt.GetLODNodes().size(), 2u);
    const auto& moved = *static_cast<const LODTreeBillboardRenderer*>(renderer.GetLODNodes()[1].renderer);
    const auto& fresh = *static_cast<const LODTreeBillboardRenderer*>(rebuilt.GetLODNodes()[1].renderer);
    EXPECT_FLOAT_EQ(fresh.GetWidth(), 2.0f) << "the prefab's width 1 times the width scale";
    EXPECT_FLOAT_EQ(fresh.GetHeight(), 3.0f);
    EXPECT_FLOAT_EQ(moved.GetWidth(), fresh.GetWidth());
    EXPECT_FLOAT_EQ(moved.GetHeight(), fresh.GetHeight());
    EXPECT_FLOAT_EQ(moved.GetRotation(), 1.0f);
    const Vector3f place = moved.GetTransformInfoDoNotUpdate().worldMatrix.GetPosition();
    const Vector3f expected = fresh.GetTransformInfoDoNotUpdate().worldMatrix.GetPosition();
    EXPECT_LT(Magnitude(place - expected), 1e-5f);
    // Makes sure that the positions are real ones: two matrices left at the same default would
    // also agree with each other, but would not differ from the first tree's.
    EXPECT_GT(
        Magnitude(
            place -
            renderer.GetLODNodes()[0].renderer->GetTransformInfoDoNotUpdate().worldMatrix.GetPosition()),
        0.01f);
    // Culling uses these bounds and not the billboard itself, so they have to follow the move too,
    // or the tree would be culled at its old place.
    const AABB& bounds = renderer.GetLODBounds()[1];
    const AABB& freshBounds = rebuilt.GetLODBounds()[1];
    EXPECT_LT(Magnitude(bounds.GetCenter() - freshBounds.GetCenter()), 1e-5f);
    EXPECT_LT(Magnitude(bounds.GetExtent() - freshBounds.GetExtent()), 1e-5f);
    EXPECT_FALSE(renderer.IsLODNodeDisabled(1));
}

TEST_F(LODTreeBillboardTest, ABillboardTakesItsBatchMaterialAndItsWind)
{
    Zelva::GameObject* prefab = BillboardPrefab(NewAsset(false), true);
    BillboardAsset* asset =
        static_cast<BillboardAsset*>(prefab->QueryComponent<BillboardRenderer>()->GetBillboard());
    // NewAsset can only attach the calm material, so the windy one is set here. It is in place
    // before the renderer is built, so the billboards start enabled and no camera pass is needed
    // first.
    asset->SetMaterial(PPtr<Zelva::Material>(NewMaterial(windShader)));
    Only(prefab);
    PlantTwo();
    Zelva::GameObject* zoneObject = nullptr;
    windtest::NewZone("zone", Vector3f(0, 0, 0), &zoneObject);
    GetSpeedTreeWindManager()->Update(1.0f);
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
    ASSERT_EQ(renderer.GetLODNodes().size(), 2u);
    EXPECT_FALSE(renderer.IsLODNodeDisabled(0));
    auto* billboard = static_cast<LODTreeBillboardRenderer*>(renderer.GetLODNodes()[0].renderer);
    EXPECT_NE(billboard->GetMaterial(0).GetInstanceID(), 0);
    EXPECT_FALSE(billboard->GetNoWind()) << "the batch material has a non-zero \"_WindQuality\"";
    EXPECT_FLOAT_EQ(billboard->GetWidth(), 1.0f);
    EXPECT_EQ(billboard->GetShadowCastingMode(), kShadowCastingOff);

    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    renderer.CollectRenderers(nodes, bounds);
    ASSERT_EQ(nodes.size(), 2u);
    IndexList visible;
    // With one node per tree, position 1 is the second tree's billboard; the first stays unseen
    // and must keep no wind block.
    int positions[] = {1};
    visible.indices = positions;
    visible.size = 1;
    uint8_t done[2] = {};
    PrepareVisibleTreeRenderers(visible, nodes.data(), done, 2);
    auto* second = static_cast<LODTreeBillboardRenderer*>(renderer.GetLODNodes()[1].renderer);
    // The billboard must point at the billboard block of its own tree's record, while the phase is
    // a plain value copied from that same record.
    EXPECT_EQ(second->GetCustomProperties(), &renderer.GetWindRecords()[1].billboardBlock);
    EXPECT_EQ(second->GetPhase(), renderer.GetWindRecords()[1].phases.phases[0]);
    EXPECT_EQ(billboard->GetCustomProperties(), nullptr) << "not seen: left alone";
    gotest::DestroyWithComponents(zoneObject);
}
} // namespace
