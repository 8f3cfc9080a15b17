// The terrain component: defaults, manager membership and asset users, per-camera renderer
// sets and their expiry, change flags, lightmap settings, stored versions and height samples.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Runs real Terrain components over real assets and compares what the manager, the asset's user
// list and the renderer sets report. The fixture keeps the scene objects in one list and the
// assets in another, so helpers can hand out raw pointers while TearDown does the destroying. A
// change usually travels from the asset through its users to the terrain's dirty flags, and
// reaches the renderers when the test calls ApplyPendingChanges. The terrain manager outlives a
// single test, so a terrain left active would show up in the next test's list.
class TerrainTest : public ::testing::Test
{
protected:
    // EnsureTerrain registers classes once per process and returns early afterwards. The captured
    // log is shared as well, so it is emptied here; otherwise a Has() check could be satisfied by
    // a message from an earlier test.
    void SetUp() override
    {
        terraintest::EnsureTerrain();
        logcapture::Lines().clear();
    }
    void TearDown() override
    {
        // Scene objects go before assets, because an enabled terrain is registered as a user of
        // its asset and still refers to it. Each object is deactivated before its components are
        // destroyed.
        for (Zelva::GameObject* go : objects)
        {
            go->Deactivate(Zelva::kWillDestroyGameObjectDeactivate);
            gotest::DestroyWithComponents(go);
        }
        for (Object* object : assets)
            Object::DestroySingleObject(object);
    }
    // With the default 33 samples over the support header's 32 x 10 x 32 size, neighbouring
    // samples lie one unit apart, so local positions in the tests equal sample indices.
    TerrainData* Data(int resolution = 33)
    {
        TerrainData* data = terraintest::NewTerrainData(resolution);
        assets.push_back(data);
        return data;
    }
    // Passing activate as false leaves the game object inactive: the terrain holds its asset but
    // neither joins the manager nor becomes a user. The object is still recorded for TearDown.
    Terrain* NewTerrain(TerrainData* data, const Vector3f& position = Vector3f(0, 0, 0), bool activate = true)
    {
        Zelva::GameObject* go = nullptr;
        Terrain* terrain = terraintest::NewTerrain(data, position, &go, activate);
        objects.push_back(go);
        return terrain;
    }
    Camera* NewCamera()
    {
        Zelva::GameObject* go = nullptr;
        Camera* camera = camtest::NewSceneCamera(go);
        objects.push_back(go);
        return camera;
    }
    std::vector<Zelva::GameObject*> objects;
    std::vector<Object*> assets;
};

TEST_F(TerrainTest, ResetValues)
{
    Terrain* terrain = NewTerrain(nullptr);
    EXPECT_EQ(terrain->m_HeightmapPixelError, 5.0f);
    EXPECT_EQ(terrain->m_HeightmapMaximumLOD, 0);
    EXPECT_EQ(terrain->m_SplatMapDistance, 1000.0f);
    EXPECT_EQ(terrain->m_TreeDistance, 5000.0f);
    EXPECT_EQ(terrain->m_TreeBillboardDistance, 50.0f);
    EXPECT_EQ(terrain->m_DetailObjectDistance, 80.0f);
    EXPECT_EQ(terrain->m_ReflectionProbeUsage, 1);
    EXPECT_EQ(terrain->m_EditorRenderFlags, 7);
    EXPECT_EQ(terrain->GetMaterialType(), 0);
    for (int which = 0; which < 2; ++which)
    {
        // An unset slot is stored as the unsigned value 0xFFFF, while GetLightmapIndex reports it
        // as -1. The scale and offset (1, 1, 0, 0) leave lightmap coordinates unchanged.
        EXPECT_EQ(terrain->GetLightmapIndices().indices[which], 0xFFFF);
        EXPECT_EQ(terrain->GetLightmapIndex(which), -1);
        const Vector4f& st = terrain->GetLightmapScaleOffset(which);
        EXPECT_EQ(st.x, 1.0f);
        EXPECT_EQ(st.y, 1.0f);
        EXPECT_EQ(st.z, 0.0f);
        EXPECT_EQ(st.w, 0.0f);
    }
    const Vector4f combined = terrain->GetCombinedDynamicScaleOffset();
    EXPECT_EQ(combined.x, 1.0f);
    EXPECT_EQ(combined.w, 0.0f);
}

TEST_F(TerrainTest, EnabledTerrainsAreInTheManagerAndUseTheirAsset)
{
    TerrainData* data = Data();
    TerrainData* other = Data();
    Terrain* a = NewTerrain(data);
    Terrain* idle = NewTerrain(data, Vector3f(0, 0, 0), false);
    ITerrainManager& manager = *GetITerrainManager();
    // Both terrains refer to the same asset, yet only the activated one is listed. Holding a
    // reference is not enough to count as a user.
    EXPECT_EQ(manager.GetActiveTerrains(), (std::list<Terrain*>{a}));
    EXPECT_EQ(manager.GetActiveTerrain(), a);
    // Users are looked up by game object, not by terrain component.
    EXPECT_TRUE(data->HasUser(a->GetGameObjectPtr()));
    EXPECT_FALSE(data->HasUser(idle->GetGameObjectPtr()));
    manager.AddTerrain(*a);
    EXPECT_EQ(manager.GetActiveTerrains().size(), 1u) << "added once";
    // Swapping the asset of an enabled terrain must move its registration at once; a stale entry
    // would keep sending the old asset's changes to this terrain.
    a->SetTerrainData(PPtr<TerrainData>(other));
    EXPECT_FALSE(data->HasUser(a->GetGameObjectPtr()));
    EXPECT_TRUE(other->HasUser(a->GetGameObjectPtr()));
    // Disabling undoes what enabling set up: the manager entry, the active terrain, the
    // registration with the current asset and the splat materials.
    a->SetEnabled(false);
    EXPECT_TRUE(manager.GetActiveTerrains().empty());
    EXPECT_EQ(manager.GetActiveTerrain(), nullptr);
    EXPECT_FALSE(other->HasUser(a->GetGameObjectPtr()));
    EXPECT_EQ(a->GetSplatMaterials(), nullptr);
}

TEST_F(TerrainTest, RendererSetsPerCameraExpireAfterAHundredIdleFrames)
{
    // Renderer sets age by the time manager's frame count, so the counter is installed before the
    // first set is made. As a local it is gone again before TearDown runs.
    terraintest::FrameCounter frames;
    TerrainData* data = Data();
    Terrain* terrain = NewTerrain(data);
    Camera* camera = NewCamera();
    Camera* blind = NewCamera();
    // Clears just the bit of the terrain's layer; for layer 0 the mask would be ~1, which still
    // shows the other 31 layers.
    blind->SetCullingMask(~(1u << terrain->GetGameObject().GetLayer()));
    EXPECT_EQ(terrain->GetRenderers(*blind, true), nullptr) << "the camera does not see the layer";
    // With false as the second argument the call only looks up an existing set, and none has been
    // made for this camera yet.
    EXPECT_EQ(terrain->GetRenderers(*camera, false), nullptr);
    Terrain::RendererSet* set = terrain->GetRenderers(*camera, true);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->cameraID, camera->GetInstanceID());
    EXPECT_EQ(terrain->GetRenderers(*camera, true), set) << "one set per camera";

    // The limit is strict: a set made on frame f is still there at f + 100 and goes at f + 101. No
    // GetRenderers call comes between, since the ages here count from the set's last request.
    frames.Advance(100);
    terrain->DropStaleRenderers();
    EXPECT_EQ(terrain->GetRendererSets().size(), 1u) << "100 frames old survives";
    frames.Advance(1);
    terrain->DropStaleRenderers();
    EXPECT_TRUE(terrain->GetRendererSets().empty()) << "101 frames old is dropped";

    // A destroyed camera's set goes at the next pass (the set holds its instance ID).
    ASSERT_NE(terrain->GetRenderers(*camera, true), nullptr);
    Zelva::GameObject* cameraObject = &camera->GetGameObject();
    // The camera's object leaves the fixture's list before it is destroyed, or TearDown would
    // destroy it a second time.
    objects.erase(std::find(objects.begin(), objects.end(), cameraObject));
    gotest::DestroyWithComponents(cameraObject);
    // No frame has passed since this set was made, so its age cannot be the reason it goes; the
    // camera behind the stored ID no longer exists.
    terrain->DropStaleRenderers();
    EXPECT_TRUE(terrain->GetRendererSets().empty());

    // Without an asset nothing is made.
    Terrain* empty = NewTerrain(nullptr);
    // The blind camera is tried first with the layer masked out and then with every layer visible,
    // so the second null can only come from the missing asset.
    EXPECT_EQ(empty->GetRenderers(*blind, true), nullptr);
    blind->SetCullingMask(~0u);
    EXPECT_EQ(empty->GetRenderers(*blind, true), nullptr);
}

TEST_F(TerrainTest, ChangeFlagsMarkAndTheFlushFlagDestroysAtOnce)
{
    TerrainData* data = Data();
    Terrain* terrain = NewTerrain(data);
    Camera* camera = NewCamera();
    ASSERT_NE(terrain->GetRenderers(*camera, true), nullptr);
    // The notification reaches the terrain through the asset's user list and is merely recorded as
    // a flag; the renderer set stays until the changes are applied.
    data->UpdateUsers(kTerrainHeightmapChanged);
    EXPECT_EQ(terrain->GetDirtyFlags(), 1);
    EXPECT_EQ(terrain->GetRendererSets().size(), 1u);
    data->GetHeightmap().SetResolution(65);
    // Applying clears the flags and reloads the renderer inside the existing set, now from a
    // heightmap of 65 samples a side instead of 33.
    terrain->ApplyPendingChanges();
    EXPECT_EQ(terrain->GetDirtyFlags(), 0);
    EXPECT_EQ(terrain->GetRendererSets()[0].terrain->GetLevels(), 2) << "the renderer reloaded its levels";
    // This flag is acted on inside the notification itself: the sets are gone without a call to
    // ApplyPendingChanges, and nothing is left pending.
    data->UpdateUsers(kTerrainFlushRenderers);
    EXPECT_TRUE(terrain->GetRendererSets().empty());
    EXPECT_EQ(terrain->GetDirtyFlags(), 0);
}

TEST_F(TerrainTest, LightmapIndicesAndScaleOffsetsReachTheRenderers)
{
    TerrainData* data = Data();
    Terrain* terrain = NewTerrain(data);
    Camera* camera = NewCamera();
    Terrain::RendererSet* set = terrain->GetRenderers(*camera, true);
    ASSERT_NE(set, nullptr);
    // 70000 does not fit in the 16-bit slot; cut down it would become 4464 and pass for a real
    // lightmap. The setter logs and leaves the slot as it was.
    terrain->SetLightmapIndex(70000, 0);
    EXPECT_TRUE(logcapture::Has("Lightmap index must be less than 65535"));
    EXPECT_EQ(terrain->GetLightmapIndices().indices[0], 0xFFFF);
    // The renderer set already exists at this point, so these checks prove that the setters push
    // into live renderers, slot 0 seen through the terrain renderer and slot 1 through the
    // details.
    terrain->SetLightmapIndex(4, 0);
    terrain->SetLightmapIndex(9, 1);
    EXPECT_EQ(set->terrain->GetLightmapIndices().indices[0], 4);
    EXPECT_EQ(set->details->GetLightmapIndices().indices[1], 9);
    terrain->SetLightmapIndex(-1, 1);
    EXPECT_EQ(terrain->GetLightmapIndex(1), -1);

    terrain->SetLightmapScaleOffset(Vector4f(2, 3, 0.5f, 0.25f), 0);
    EXPECT_EQ(set->terrain->GetLightmapScaleOffset(0).x, 2.0f);
    terrain->SetLightmapScaleOffset(Vector4f(2, 4, 1, 1), 1);
    const Vector4f& written = set->terrain->GetLightmapScaleOffset(1);
    EXPECT_EQ(written.y, 4.0f);
    EXPECT_EQ(written.z, 1.0f);

    // The manager's shift leaves the reserved values alone.
    LightmapIndices reserved;
    // An unguarded shift by 5 would wrap these in 16 bits, 0xFFFE to 3 and 0xFFFF to 4, turning
    // reserved values into ordinary indices.
    reserved.indices[0] = 0xFFFE;
    reserved.indices[1] = 0xFFFF;
    terrain->SetLightmapIndices(reserved);
    GetITerrainManager()->ShiftLightmapIndices(0, 5, 0, 5);
    EXPECT_EQ(terrain->GetLightmapIndices().indices[0], 0xFFFE);
    EXPECT_EQ(terrain->GetLightmapIndices().indices[1], 0xFFFF);
    LightmapIndices plain;
    plain.indices[0] = 3;
    plain.indices[1] = 1;
    terrain->SetLightmapIndices(plain);
    // Each pair of arguments is a start and an amount, one pair per slot. Slot 0 holds 3, at or
    // above the start of 2, and becomes 8; slot 1 holds 1 and stays.
    GetITerrainManager()->ShiftLightmapIndices(2, 5, 2, 5);
    EXPECT_EQ(terrain->GetLightmapIndices().indices[0], 8);
    EXPECT_EQ(terrain->GetLightmapIndices().indices[1], 1) << "below the real-time start";
    EXPECT_EQ(set->terrain->GetLightmapIndices().indices[0], 8);
}

// The terrain's stored form with its version, written through the streamed writer.
dynamic_array<uint8_t> Write(Terrain& terrain)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(streamtest::WriteStreamed(terrain, bytes));
    return bytes;
}

TEST_F(TerrainTest, StoredDataRoundTripsThroughItsSetters)
{
    TerrainData* data = Data();
    Terrain* source = NewTerrain(data, Vector3f(0, 0, 0), false);
    // The written values differ from the reset ones (5, 5000 and -1), so a copy that merely kept
    // its defaults would fail.
    source->m_HeightmapPixelError = 9.0f;
    source->m_TreeDistance = 77.0f;
    source->SetLightmapIndex(12, 0);
    const dynamic_array<uint8_t> bytes = Write(*source);
    Terrain* copy = NewTerrain(nullptr, Vector3f(0, 0, 0), false);
    EXPECT_FALSE(streamtest::ReadStreamed(*copy, bytes).outOfBounds);
    EXPECT_EQ(copy->GetTerrainData().GetInstanceID(), data->GetInstanceID());
    EXPECT_EQ(copy->m_HeightmapPixelError, 9.0f);
    EXPECT_EQ(copy->m_TreeDistance, 77.0f);
    EXPECT_EQ(copy->GetLightmapIndex(0), 12);
}

TEST_F(TerrainTest, OlderStoredVersionsChooseTheMaterialTypeFromTheTemplate)
{
    // A stand-in for a material reference: any object's instance ID survives the read.
    TerrainData* templateStandIn = Data();
    // The source is always written with the specular type. Both version 2 rows expect something
    // else, which proves the reader replaced the stored type, while the version 3 row expects it
    // back even though a template is present.
    struct Case
    {
        const char* name;
        int storedVersion;
        bool withTemplate;
        int materialType;
    } cases[] = {
        {"version 2 with a template", 2, true, kTerrainCustomMaterial},
        {"version 2 without", 2, false, kTerrainBuiltinLegacyDiffuse},
        {"version 3 keeps the stored type", 3, true, kTerrainBuiltinLegacySpecular},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Terrain* source = NewTerrain(nullptr, Vector3f(0, 0, 0), false);
        source->SetMaterialType(kTerrainBuiltinLegacySpecular);
        if (c.withTemplate)
            source->SetMaterialTemplate(
                PPtr<Zelva::Material>::FromInstanceID(templateStandIn->GetInstanceID()));
        const dynamic_array<uint8_t> bytes = Write(*source);
        TypeTree tree;
        BuildTypeTreeForObject(*source, tree, 0);
        // The tree describes the current layout and only the root's version is altered, so the
        // same bytes are presented to the reader as older data.
        tree.GetNodes()[0].m_Version = int16_t(c.storedVersion);
        Terrain* copy = NewTerrain(nullptr, Vector3f(0, 0, 0), false);
        // This read takes the type tree, which carries the altered version; the plain streamed
        // read used above has no place for one.
        streamtest::ReadSafeBinary(*copy, tree.Root(), bytes);
        EXPECT_EQ(copy->GetMaterialType(), c.materialType);
        // Whatever happens to the type, the template reference itself must come through in every
        // row.
        EXPECT_EQ(copy->GetMaterialTemplate().GetInstanceID() != 0, c.withTemplate);
    }
}

TEST_F(TerrainTest, SampleHeightIsRelativeToTheTerrain)
{
    TerrainData* data = Data();
    // The ramp reaches 10 across 32 units, so the height at local x is x * 10 / 32, whatever the
    // z.
    terraintest::FillRamp(*data);
    Terrain* raised = NewTerrain(data, Vector3f(100, 10, 50));
    // World (132, 82) less the terrain's (100, 50) is local (32, 32), the last sample: 32 * 10 /
    // 32 = 10. The next line's local x of 16 gives 5, and its y of 999 plays no part.
    EXPECT_FLOAT_EQ(raised->SampleHeight(Vector3f(132, 0, 82)), 10.0f) << "the far corner's last sample";
    EXPECT_FLOAT_EQ(raised->SampleHeight(Vector3f(116, 999, 60)), 5.0f);
    EXPECT_FLOAT_EQ(raised->SampleHeight(Vector3f(0, 0, 0)), 0.0f) << "outside: the clamped border";
    // The centre is 100 + 32 / 2 = 116, and the top is the terrain's y of 10 plus the height of
    // 10.
    const AABB bounds = raised->GetWorldBounds();
    EXPECT_FLOAT_EQ(bounds.GetCenter().x, 116.0f);
    EXPECT_FLOAT_EQ(bounds.GetMax().y, 20.0f) << "bounds are in the world, heights are not";

    // Without an asset the sample is 0 with a logged message, and the bounds shrink to a point at
    // the terrain's position.
    Terrain* empty = NewTerrain(nullptr, Vector3f(3, 4, 5));
    EXPECT_EQ(empty->SampleHeight(Vector3f(1, 1, 1)), 0.0f);
    EXPECT_TRUE(logcapture::Has("Terrain has no valid TerrainData!"));
    EXPECT_EQ(empty->GetWorldBounds(), AABB(Vector3f(3, 4, 5), Vector3f(0, 0, 0)));

    // The manager's sample includes the terrain's height and rejects points just outside.
    float h = -1.0f;
    ITerrainManager& manager = *GetITerrainManager();
    // Here the asset and its position are passed separately and no component is involved. The
    // result is 10 + 10 = 20, where SampleHeight gave 10 for the same point.
    EXPECT_TRUE(manager.SampleTerrainDataHeight(data, Vector3f(100, 10, 50), Vector3f(132, 0, 82), h));
    EXPECT_FLOAT_EQ(h, 20.0f);
    // Local x is 32.01 here and -0.01 in the next check. SampleHeight would clamp such points to
    // the border; this call refuses them.
    EXPECT_FALSE(manager.SampleTerrainDataHeight(data, Vector3f(100, 10, 50), Vector3f(132.01f, 0, 82), h));
    EXPECT_FALSE(manager.SampleTerrainDataHeight(data, Vector3f(100, 10, 50), Vector3f(99.99f, 0, 60), h));
    EXPECT_FALSE(manager.SampleTerrainDataHeight(raised, Vector3f(0, 0, 0), Vector3f(1, 0, 1), h))
        << "not a terrain asset";
    EXPECT_FALSE(manager.SampleTerrainDataHeight(nullptr, Vector3f(0, 0, 0), Vector3f(1, 0, 1), h));
}

TEST_F(TerrainTest, DelayedHeightsAreAppliedOnRequest)
{
    TerrainData* data = Data(65);
    Terrain* terrain = NewTerrain(data);
    Camera* camera = NewCamera();
    // The set must exist before the edit, since the test follows how its nodes react to it.
    Terrain::RendererSet* set = terrain->GetRenderers(*camera, true);
    const float in[1] = {1.0f};
    data->GetHeightmap().SetHeights(40, 40, 1, 1, in, true);
    // A delayed edit raises only the pending flag, not the ordinary heightmap change.
    EXPECT_EQ(terrain->GetDirtyFlags(), kTerrainHeightmapLODPending);
    terrain->ApplyPendingChanges();
    const int root = data->GetHeightmap().GetPatchIndex(0, 0, 2);
    // An infinite error marks a node whose error has not been recomputed since the edit.
    // ApplyPendingChanges clears the flag but does not do that work.
    EXPECT_TRUE(std::isinf(set->terrain->GetNodes()[size_t(root)].maxError)) << "still pending";
    terrain->ApplyDelayedHeightmapModification();
    EXPECT_FALSE(std::isinf(set->terrain->GetNodes()[size_t(root)].maxError));
    EXPECT_GT(set->terrain->GetNodes()[size_t(root)].maxError, 0.0f);
    // One sample at 1.0 on a terrain 10 high at y = 0 lifts the root's bounds to about 10; testing
    // against 9.9 leaves room for rounding.
    EXPECT_GT(set->terrain->GetNodes()[size_t(root)].worldBounds.GetMax().y, 9.9f);
}

TEST_F(TerrainTest, TheLightmapQuadIsAUnitSquare)
{
    Terrain* terrain = NewTerrain(Data());
    Mesh* quad = terrain->GetLightmapQuadMesh();
    ASSERT_NE(quad, nullptr);
    // The quad is built on first request and then kept by the terrain; the manager hands out that
    // same mesh instead of one of its own.
    EXPECT_EQ(terrain->GetLightmapQuadMesh(), quad) << "made once";
    EXPECT_EQ(quad->GetVertexCount(), 4);
    EXPECT_EQ(quad->GetHideFlags(), 61);
    EXPECT_EQ(GetITerrainManager()->GetLightmapQuadMesh(*terrain), quad);
}
} // namespace
