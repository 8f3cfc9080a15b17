// The tree wind manager: shared winds used only when there is wind, local winds for trees in a
// spherical zone's reach (a copy of the shared wind, retired once turned back), the phases of
// a tree advanced once per frame, and the two property layouts.

#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Terrain/Tests/WindZoneTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Drives the wind manager through whole frames with one registered asset and real wind zones. A
// frame is an Update with the new time, followed by the trees asking for their wind; asking marks
// a wind as used, and the next Update steps only used winds and clears the mark. Each tree brings
// its own local wind slot and, for instance winds, its own phase cache, both of which the manager
// changes. The results are then written to property blocks in a mesh or a billboard layout.
class SpeedTreeWindManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializePropertyNameTable(nullptr); // distinct IDs for the seventeen wind property names
        terraintest::EnsureTerrain();
        windtest::EnsureWindZones();
        if (Object::ClassIDToRTTI(SpeedTreeWindAsset::GetClassIDStatic()) == nullptr)
            RegisterSpeedTreeWindAssetClass();
        terraintest::UseRealFactory<SpeedTreeWindAsset>();
        // The manager has to exist before the asset awakes below, since that awake registers the
        // asset's wind with it.
        InitializeSpeedTreeWindManager();
        manager = GetSpeedTreeWindManager();
        asset = static_cast<SpeedTreeWindAsset*>(Object::AllocateAndAssignInstanceID(Object::Produce(
            SpeedTreeWindAsset::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
        // With every curve point at 1 the phase rate is 1 whatever the wind strength, so a phase
        // simply equals the seconds stepped. The expected phases below rely on this.
        for (auto& curve : asset->GetWind().m_sParams.m_afOscillation)
            for (float& point : curve)
                point = 1.0f;
        asset->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    void TearDown() override
    {
        for (Zelva::GameObject* go : zones)
            gotest::DestroyWithComponents(go);
        // The asset is cleaned up and destroyed while the manager still exists; the manager goes
        // last.
        asset->MainThreadCleanup();
        Object::DestroySingleObject(asset);
        CleanupSpeedTreeWindManager();
    }
    WindZone* Zone(int mode, const Vector3f& position, float radius = 20.0f)
    {
        Zelva::GameObject* go = nullptr;
        WindZone* zone = windtest::NewZone("zone", position, &go);
        zone->SetMode(mode);
        zone->SetRadius(radius);
        // Remembered so that TearDown destroys the object together with its zone component, which
        // would otherwise blow into later tests.
        zones.push_back(go);
        return zone;
    }
    SpeedTreeWindManager* manager = nullptr;
    SpeedTreeWindAsset* asset = nullptr;
    std::vector<Zelva::GameObject*> zones;
};

const AABB kHere(Vector3f(0, 1, 0), Vector3f(1, 1, 1));
const AABB kFarAway(Vector3f(500, 1, 0), Vector3f(1, 1, 1));

TEST_F(SpeedTreeWindManagerTest, ARestingWindInAWindlessSceneIsNotUsedAndZeroesTheBlockOnce)
{
    EXPECT_EQ(manager->GetSharedWindCount(), 1u);
    asset->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(manager->GetSharedWindCount(), 1u) << "registered once";
    SpeedTreeLocalWind* slot = nullptr;
    WindPhaseCache cache;
    // Nonzero values, so that the checks below prove the cache was cleared and not merely left at
    // its defaults.
    cache.time = 3.0f;
    cache.phases[4] = 2.0f;
    EXPECT_EQ(manager->GetInstanceWind(cache, slot, kHere, *asset), nullptr);
    EXPECT_EQ(cache.time, 0.0f);
    EXPECT_EQ(cache.phases[4], 0.0f);
    EXPECT_EQ(slot, nullptr);

    MaterialPropertyBlock block;
    InitSpeedTreeWindPropertyBlock(block, false);
    EXPECT_EQ(block.GetPropertyCount(), 16u);
    // One float and fifteen four-float vectors: 1 + 15 x 4 = 61 floats in 16 properties.
    EXPECT_EQ(block.GetBufferEnd() - block.GetBufferBegin(), 61);
    block.ComputeHash();
    const_cast<float*>(block.GetBufferBegin())[7] = 5.0f;
    SetSpeedTreeWindProperties(block, true, false, nullptr, cache);
    EXPECT_EQ(block.GetBufferBegin()[7], 0.0f);
    EXPECT_EQ(block.GetHash(), MaterialPropertyBlock::s_ZeroHash);
    // Written behind the block's back, so its hash still says zeroed. The next call trusts that
    // hash and skips the clearing, which is why the 5 survives.
    const_cast<float*>(block.GetBufferBegin())[7] = 5.0f;
    SetSpeedTreeWindProperties(block, true, false, nullptr, cache);
    EXPECT_EQ(block.GetBufferBegin()[7], 5.0f) << "a zeroed block is left alone";
}

TEST_F(SpeedTreeWindManagerTest, ADirectionalZoneTurnsTheSharedWindOnlyWhileTreesUseIt)
{
    WindZone* zone = Zone(kWindZoneDirectional, Vector3f(0, 0, 0));
    // Turns the zone's forward axis from +z to +x, the direction the shared wind is expected to
    // head for.
    zone->GetGameObject().QueryComponentTransform()->SetRotation(
        FromToQuaternion(Vector3f(0, 0, 1), Vector3f(1, 0, 0)));
    manager->Update(1.0f);
    SpeedTreeLocalWind* slot = nullptr;
    SpeedTreeWind* wind = manager->GetWind(kHere, slot, *asset);
    ASSERT_EQ(wind, &asset->GetWind());
    EXPECT_TRUE(manager->IsSharedWindUsed(*wind));
    manager->Update(1.5f);
    // Update steps the wind and then drops the mark, so trees must ask again in every frame in
    // which they need it moving.
    EXPECT_FALSE(manager->IsSharedWindUsed(*wind));
    EXPECT_NEAR(wind->GetTargetDirection().x, 1.0f, 1e-6f);
    EXPECT_NEAR(wind->GetTargetDirection().z, 0.0f, 1e-6f) << "the rotation leaves a rounding error";
    EXPECT_FLOAT_EQ(wind->GetTargetStrength(), 1.0f);
    EXPECT_EQ(wind->GetLastTime(), 1.5);
    // Not asked for in a frame: only the time moves, so the next step covers one frame.
    manager->Update(9.0f);
    // The phase stays at the 0.5 gained between 1.0 and 1.5, while the wind's time moves on to
    // 9.0.
    EXPECT_EQ(wind->GetPhases()[0], 0.5f);
    manager->GetWind(kHere, slot, *asset);
    manager->Update(9.25f);
    // 0.5 + (9.25 - 9.0) = 0.75. Had the time stayed at 1.5 during the idle frame, this step would
    // have jumped to 8.25.
    EXPECT_EQ(wind->GetPhases()[0], 0.75f);
}

TEST_F(SpeedTreeWindManagerTest, ATreeInASphericalZoneGetsALocalCopyUntilItHasTurnedBack)
{
    Zone(kWindZoneDirectional, Vector3f(0, 0, 0));
    // kHere's centre lies about 3.2 units from this zone, inside its radius of 10; kFarAway is
    // some 500 units out.
    Zone(kWindZoneSpherical, Vector3f(0, 0, -3), 10.0f);
    manager->Update(1.0f);
    SpeedTreeLocalWind* slot = nullptr;
    SpeedTreeLocalWind* other = nullptr;
    // This request also marks the shared wind as used, so the next Update advances it and the
    // local copy has a running state to take over.
    EXPECT_EQ(manager->GetWind(kFarAway, other, *asset), &asset->GetWind()) << "outside the reach: shared";
    manager->Update(2.0f);
    SpeedTreeWind* local = manager->GetWind(kHere, slot, *asset);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(local, &slot->wind);
    EXPECT_EQ(std::memcmp(local->GetShaderValues(), asset->GetWind().GetShaderValues(), 60 * sizeof(float)),
              0)
        << "a copy of the shared wind in use";
    EXPECT_EQ(local->GetPhases()[3], asset->GetWind().GetPhases()[3]);
    EXPECT_GT(local->GetTargetStrength(), 1.0f) << "towards the combined wind";
    EXPECT_EQ(manager->GetLocalWindCount(), 1u);

    // Away from the zone the local wind turns back to the global wind, then is retired.
    float t = 3.0f;
    SpeedTreeWind* used = manager->GetWind(kFarAway, slot, *asset);
    // The tree must ask in each frame, as an unused wind would not turn back. The time limit makes
    // a wind that never settles fail the checks below instead of hanging the test.
    while (slot != nullptr && t < 60.0f)
    {
        manager->Update(t);
        t += 0.5f;
        used = manager->GetWind(kFarAway, slot, *asset);
    }
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(used, &asset->GetWind());
    EXPECT_EQ(manager->GetLocalWindCount(), 0u);
    // Passing no local wind has to be accepted without harm.
    manager->ReleaseLocalWind(nullptr);
}

TEST_F(SpeedTreeWindManagerTest, PhasesAdvanceOncePerFrameAndBillboardsCarryNone)
{
    Zone(kWindZoneDirectional, Vector3f(0, 0, 0));
    SpeedTreeLocalWind* slot = nullptr;
    WindPhaseCache cache;
    manager->GetInstanceWind(cache, slot, kFarAway, *asset);
    manager->Update(1.0f);
    manager->GetInstanceWind(cache, slot, kFarAway, *asset);
    manager->Update(2.0f);
    // Two cameras draw the tree in this frame.
    SpeedTreeWind* wind = manager->GetInstanceWind(cache, slot, kFarAway, *asset);
    // Same frame, same time: the cache already stands at 2.0, so nothing is added. A second
    // addition would make the phase 2 instead of 1.
    manager->GetInstanceWind(cache, slot, kFarAway, *asset);
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ(cache.time, 2.0f);
    EXPECT_FLOAT_EQ(cache.phases[0], 1.0f) << "two frames: dt 0 then 1, each added once";

    MaterialPropertyBlock mesh;
    // The flag is false for a block whose layout has not been set up; the call then adds the
    // properties itself.
    SetSpeedTreeWindProperties(mesh, false, false, wind, cache);
    EXPECT_EQ(mesh.GetBufferBegin()[0], 1.0f);
    // The buffer starts with a single float, so shader value i sits at 1 + i. Value 4 is the x of
    // vector 1, where the phase from the tree's cache replaces that of the wind.
    EXPECT_EQ(mesh.GetBufferBegin()[1 + 4], cache.phases[0]) << "the tree's own phase";
    MaterialPropertyBlock billboard;
    SetSpeedTreeWindProperties(billboard, false, true, wind, cache);
    // One float and three vectors, 13 floats in all, which is the length compared at the end.
    EXPECT_EQ(billboard.GetPropertyCount(), 4u);
    EXPECT_EQ(billboard.GetBufferBegin()[1 + 4], 0.0f) << "_ST_WindGlobal x";
    EXPECT_EQ(billboard.GetBufferBegin()[1 + 5], wind->GetShaderValues()[5]);
    MaterialPropertyBlock copied;
    CopySpeedTreeWindPropertiesToBillboard(copied, mesh);
    // Copying from the mesh block must give the same bytes as filling a billboard directly,
    // including the zero in place of the tree's phase.
    EXPECT_EQ(std::memcmp(copied.GetBufferBegin(), billboard.GetBufferBegin(), 13 * sizeof(float)), 0);
}
} // namespace
