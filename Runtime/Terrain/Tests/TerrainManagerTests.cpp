// The terrain manager: the per-camera pass (culling mask, moved terrains, base-map distance,
// neighbour links across terrains), lightmap resets, the game object it creates and the
// registration refresh, the baked probe set of the trees.

#include "Runtime/Rendering/IntermediateRenderers.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Each test builds terrains through the fixture, runs the manager's cull for one scene camera,
// then reads the renderer sets that the terrain holds and the renderers queued on the camera. Game
// objects and assets are recorded as they are made, so that teardown can destroy them even when a
// test stops at a failed assertion. The queue lives on the camera and not in the manager, so a
// test that counts queued renderers after several passes clears it in between. The last test also
// swaps the lightmap settings in the manager context and must put them back before teardown.
class TerrainManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        terraintest::EnsureTerrain();
        manager = GetITerrainManager();
        camera = camtest::NewSceneCamera(cameraObject);
        objects.push_back(cameraObject);
        camtest::AimAt(*camera, surfaces);
        // The terrains are 10 high, so at height 30 the camera is above a terrain at the origin
        // and within its 64 x 64 footprint.
        cameraObject->QueryComponentTransform()->SetPosition(Vector3f(10, 30, 10));
    }
    void TearDown() override
    {
        // Queued renderers refer to terrain patches, so the queue is emptied while the terrains
        // exist. It must also come before the loop, because the camera's own object is the first
        // entry in the list.
        camera->ClearIntermediateRenderers();
        for (Zelva::GameObject* go : objects)
        {
            go->Deactivate(Zelva::kWillDestroyGameObjectDeactivate);
            gotest::DestroyWithComponents(go);
        }
        // The assets go last because the terrains destroyed above still refer to their data.
        for (Object* object : assets)
            Object::DestroySingleObject(object);
    }
    TerrainData* Data()
    {
        // 65 samples over 64 units put one height sample on every unit.
        TerrainData* data = terraintest::NewTerrainData(65, Vector3f(64, 10, 64));
        terraintest::FillRamp(*data);
        assets.push_back(data);
        return data;
    }
    Terrain* NewTerrain(TerrainData* data, const Vector3f& position)
    {
        Zelva::GameObject* go = nullptr;
        Terrain* terrain = terraintest::NewTerrain(data, position, &go);
        // The newest terrain's object is always the last entry here; the probe test relies on that
        // when it retires a terrain.
        objects.push_back(go);
        return terrain;
    }
    // The default mask has every layer bit set, so a plain Cull() hides no terrain by its layer.
    void Cull(uint32_t mask = ~0u)
    {
        CullingParameters parameters;
        parameters.cullingMask = mask;
        manager->CullAllTerrains(*camera, parameters);
    }
    ITerrainManager* manager = nullptr;
    Zelva::GameObject* cameraObject = nullptr;
    Camera* camera = nullptr;
    // The camera is aimed at these surfaces, so they are a member and outlive the camera, which
    // TearDown destroys.
    camtest::TargetSurfaces surfaces{800, 600};
    std::vector<Zelva::GameObject*> objects;
    std::vector<Object*> assets;
};

TEST_F(TerrainManagerTest, TheCullingMaskSelectsTheTerrains)
{
    Terrain* seen = NewTerrain(Data(), Vector3f(0, 0, 0));
    // At x = 64 this terrain starts exactly where the 64 wide first one ends, so the two share a
    // border.
    Terrain* hidden = NewTerrain(Data(), Vector3f(64, 0, 0));
    hidden->GetGameObject().SetLayer(5);
    // The third argument is the +x side, read back below as kRight.
    seen->SetNeighbors(nullptr, nullptr, hidden, nullptr);
    // Everything beyond the base-map distance: one renderer per drawn patch (the built-in
    // shader sets give no splat passes).
    seen->m_SplatMapDistance = 0.0f;

    Cull(0);
    EXPECT_TRUE(seen->GetRendererSets().empty()) << "a culling mask of 0 skips the pass";
    EXPECT_EQ(camera->GetIntermediateRenderers().GetRendererCount(), 0);

    // Only bit 5 is cleared, so the terrain on layer 5 drops out and the other one stays.
    Cull(~(1u << 5));
    ASSERT_EQ(seen->GetRendererSets().size(), 1u);
    EXPECT_TRUE(hidden->GetRendererSets().empty());
    EXPECT_EQ(seen->GetRendererSets()[0].terrain->GetNeighbor(TerrainRenderer::kRight), nullptr)
        << "a terrain the camera does not see is no neighbour";
    EXPECT_GT(camera->GetIntermediateRenderers().GetRendererCount(), 0);

    // Both seen: the renderers are linked for this camera.
    camera->ClearIntermediateRenderers();
    Cull();
    ASSERT_EQ(hidden->GetRendererSets().size(), 1u);
    // SetNeighbors was called once, before the first pass. The link appears only now because both
    // terrains have a renderer set for this camera.
    EXPECT_EQ(seen->GetRendererSets()[0].terrain->GetNeighbor(TerrainRenderer::kRight),
              hidden->GetRendererSets()[0].terrain);
}

TEST_F(TerrainManagerTest, HeightmapOnlyDrawingNeverUsesTheBaseMap)
{
    Terrain* terrain = NewTerrain(Data(), Vector3f(0, 0, 0));
    terrain->m_SplatMapDistance = 0.0f;
    // Returns the near count and the drawn count. The renderer set is looked up on each call, so
    // the result belongs to the latest pass.
    auto nearNodes = [&]
    {
        int near = 0, drawn = 0;
        for (const QuadTreeNode& node : terrain->GetRendererSets()[0].terrain->GetNodes())
            if (node.state == QuadTreeNode::kDrawn)
            {
                ++drawn;
                near += (node.flags & QuadTreeNode::kNear) != 0;
            }
        return std::make_pair(near, drawn);
    };
    Cull();
    auto [near, drawn] = nearNodes();
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(near, 0) << "flags 7: beyond a distance of 0 everything is base map";
    // The distance is still 0, so only the changed flags can turn the patches from base map to
    // splat materials.
    terrain->m_EditorRenderFlags = kTerrainDrawHeightmap;
    Cull();
    std::tie(near, drawn) = nearNodes();
    EXPECT_EQ(near, drawn) << "flags 1: the splat materials at every distance";
    terrain->m_EditorRenderFlags = kTerrainDrawTrees | kTerrainDrawDetails;
    // The count below must come from the next pass alone, so what the earlier passes queued is
    // dropped first.
    camera->ClearIntermediateRenderers();
    Cull();
    EXPECT_EQ(camera->GetIntermediateRenderers().GetRendererCount(), 0) << "no heightmap bit, no patches";
}

TEST_F(TerrainManagerTest, AMovedTerrainGetsNewRenderers)
{
    Terrain* terrain = NewTerrain(Data(), Vector3f(0, 0, 0));
    Cull();
    ASSERT_EQ(terrain->GetRendererSets().size(), 1u);
    const TerrainRenderer* before = terrain->GetRendererSets()[0].terrain;
    Cull();
    EXPECT_EQ(terrain->GetRendererSets()[0].terrain, before) << "reused while nothing moves";
    terrain->GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(1, 0, 0));
    Cull();
    ASSERT_EQ(terrain->GetRendererSets().size(), 1u);
    // The position is compared and not the address, since a new renderer could be allocated where
    // the old one was.
    EXPECT_EQ(terrain->GetRendererSets()[0].terrain->GetTerrainPosition().x, 1.0f);
    const AABB bounds = manager->GetTerrainBounds(*terrain);
    // The bounds follow the transform: 1 + 64 / 2 = 33.
    EXPECT_FLOAT_EQ(bounds.GetCenter().x, 33.0f);
    EXPECT_EQ(manager->GetTerrainBoundsForGI(*terrain), bounds);
}

TEST_F(TerrainManagerTest, LightmapResetAndGfxReleaseReachEveryTerrain)
{
    Terrain* terrain = NewTerrain(Data(), Vector3f(0, 0, 0));
    terrain->SetLightmapIndex(3, 0);
    terrain->SetLightmapIndex(4, 1);
    terrain->SetLightmapScaleOffset(Vector4f(2, 2, 1, 1), 0);
    manager->ResetLightmapsOfAllTerrains();
    // An index of -1 means that the slot has no lightmap.
    EXPECT_EQ(terrain->GetLightmapIndex(0), -1);
    EXPECT_EQ(terrain->GetLightmapIndex(1), -1);
    EXPECT_EQ(terrain->GetLightmapScaleOffset(0).x, 1.0f);
    int32_t ids[1] = {terrain->GetInstanceID()};
    // The reset cleared both slots, so slot 0 gets an index again while slot 1 stays empty for the
    // shift.
    terrain->SetLightmapIndex(3, 0);
    manager->ShiftLightmapIndicesOfObjects(ids, 1, 2, 7);
    // Slot 0 moves from 3 by the first offset: 3 + 2 = 5.
    EXPECT_EQ(terrain->GetLightmapIndex(0), 5);
    EXPECT_EQ(terrain->GetLightmapIndex(1), -1) << "0xFFFF is never shifted";
    EXPECT_STREQ(manager->GetBasemapTextureProperty(), "_MainTex");
    Cull();
    manager->UnloadTerrainsFromGfxDevice();
    manager->ReloadTerrainsToGfxDevice();
    // The renderer set survives the unload and reload without another cull.
    EXPECT_EQ(terrain->GetRendererSets().size(), 1u);
}

TEST_F(TerrainManagerTest, CreatedGameObjectsAndRefreshedRegistrations)
{
    TerrainData* data = Data();
    Zelva::GameObject* go = manager->CreateTerrainGameObject(*data);
    ASSERT_NE(go, nullptr);
    // This object was not made by NewTerrain, so it is recorded by hand for TearDown.
    objects.push_back(go);
    Terrain* terrain = go->QueryComponent<Terrain>();
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(go->GetName(), std::string("Terrain"));
    EXPECT_EQ(terrain->GetTerrainData().GetInstanceID(), data->GetInstanceID());
    EXPECT_EQ(manager->GetActiveTerrain(), terrain);
    // The user recorded on the asset is the game object, not the terrain component.
    EXPECT_TRUE(data->HasUser(go));
    // A terrain whose asset forgot it is registered again.
    data->RemoveUser(go);
    manager->RefreshTerrainRegistrations();
    EXPECT_TRUE(data->HasUser(go));
    // The refresh restores the user without listing the terrain a second time.
    EXPECT_EQ(manager->GetActiveTerrains().size(), 1u);
}
TEST_F(TerrainManagerTest, TheTreesTakeTheProbeSetTheBakedLightingKeepsForTheTerrain)
{
    // The first case has every link from the terrain to its probe set in place. Each of the others
    // breaks exactly one link and expects an offset of -1 with a count of 0.
    struct Case
    {
        const char* what;
        bool bakeProbesForTrees;
        bool probes;          // the lightmap settings hold the probe asset
        bool mappedToTerrain; // the baked lighting records the set's hash for this terrain
        bool setInTheProbes;  // the probe asset lists that hash among its own sets
        int offset, count;
    };
    const Case cases[] = {
        {"the terrain's probe set", true, true, true, true, 5, 3},
        {"trees bake no probes", false, true, true, true, -1, 0},
        {"no light probes", true, false, true, true, -1, 0},
        {"the baked lighting records another object", true, true, false, true, -1, 0},
        {"the probes lack the recorded set", true, true, true, false, -1, 0},
    };
    terraintest::UseRealFactory<LightmapSettings>();
    terraintest::UseRealFactory<LightProbes>();
    // The test's lightmap settings stand in for the scene's until the test ends.
    struct Restore
    {
        // The initialiser runs before the test's settings are stored, so it captures the scene's
        // own. The destructor runs when the test body is left, also by a failed assertion, and so
        // before TearDown destroys the replacement.
        LightmapSettings* previous = GetLightmapSettings();
        ~Restore() { StoreManagerInContext(ManagerContext::kLightmapSettings, previous); }
    } restore;
    auto* settings = static_cast<LightmapSettings*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(LightmapSettings::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
    assets.push_back(settings);
    auto* probes = static_cast<LightProbes*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(LightProbes::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
    assets.push_back(probes);
    StoreManagerInContext(ManagerContext::kLightmapSettings, settings);
    Hash128 terrainSet, otherSet;
    terrainSet.u64[0] = 0x1234;
    otherSet.u64[0] = 0x5678;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Terrain* terrain = NewTerrain(Data(), Vector3f(0, 0, 0));
        terrain->m_BakeLightProbesForTrees = c.bakeProbesForTrees;
        settings->SetLightProbes(c.probes ? probes : nullptr);
        // The terrain's first chunk system starts with the terrain's own record.
        GISceneMapping& mapping = settings->GetGISceneMapping();
        mapping.renderers.resize(1);
        mapping.renderers[0].renderer = PPtr<Object>(terrain);
        mapping.renderers[0].instanceHash = c.mappedToTerrain ? terrainSet : otherSet;
        mapping.systems.resize(1);
        // System 0 covers one record starting at index 0, which is the terrain's record above.
        mapping.systems[0].rendererIndex = 0;
        mapping.systems[0].rendererSize = 1;
        mapping.terrainChunks.resize(1);
        LightProbeData& data = probes->GetWritableData();
        // The first set holds probes 0 to 4 and the second holds 5 to 7. A correct lookup gives
        // offset 5 and count 3, while picking the wrong set would give 0 and 5.
        data.m_ProbeSets.resize(2);
        data.m_ProbeSets[0].m_Hash = otherSet;
        data.m_ProbeSets[0].m_Offset = 0;
        data.m_ProbeSets[0].m_Size = 5;
        data.m_ProbeSets[1].m_Hash = terrainSet;
        data.m_ProbeSets[1].m_Offset = 5;
        data.m_ProbeSets[1].m_Size = 3;
        // The probe asset is shared by all cases, so the entry of the previous case has to go. In
        // the last case the set itself remains in m_ProbeSets and only this map lacks its hash.
        data.m_NonTetrahedralizedProbeSetIndexMap.clear();
        if (c.setInTheProbes)
            data.m_NonTetrahedralizedProbeSetIndexMap.push_back(ProbeSetMapEntry{terrainSet, 1});
        Cull();
        ASSERT_EQ(terrain->GetRendererSets().size(), 1u);
        const TreeRenderer* trees = terrain->GetRendererSets()[0].trees;
        ASSERT_NE(trees, nullptr);
        EXPECT_EQ(trees->GetLightProbeOffset(), c.offset);
        EXPECT_EQ(trees->GetLightProbeCount(), c.count);
        camera->ClearIntermediateRenderers();
        // NewTerrain appended this case's terrain last. It is deactivated here so that the next
        // case works with its own, and TearDown still destroys it.
        objects.back()->Deactivate(Zelva::kWillDestroyGameObjectDeactivate);
    }
}
} // namespace
