// The realtime GI scene mapping: look-ups (with indices out of range answering not found),
// terrain chunk rectangles, appending and removing scene parts, the renderer lookup, and the
// packed lightmap index shift.

#include "Runtime/Lighting/GISceneMapping.h"
#include "Runtime/Lighting/LightmapSettings.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
Hash128 GIHashOf(uint32_t value)
{
    Hash128 hash;
    hash.u32[0] = value;
    return hash;
}

// `systemCount` systems with one renderer each (instance IDs firstID, firstID + 1, ...),
// input hashes 100 + i, radiosity hashes 200 + i, every two systems sharing an atlas.
GISceneMapping MakeGIMapping(int systemCount, int32_t firstID)
{
    GISceneMapping mapping;
    for (int i = 0; i < systemCount; ++i)
    {
        GIRendererInformation renderer;
        renderer.renderer.SetInstanceID(firstID + i);
        renderer.systemId = i;
        mapping.renderers.push_back(renderer);
        GISystemInformation system;
        system.rendererIndex = uint32_t(i);
        system.rendererSize = 1;
        system.atlasIndex = i / 2;
        system.inputSystemHash = GIHashOf(100 + uint32_t(i));
        system.radiositySystemHash = GIHashOf(200 + uint32_t(i));
        mapping.systems.push_back(system);
        if (i % 2 == 0)
        {
            GISystemAtlasInformation atlas;
            atlas.atlasSize = 64;
            atlas.firstSystemId = i;
            mapping.systemAtlases.push_back(atlas);
        }
    }
    mapping.RebuildRendererLookup();
    return mapping;
}

TEST(GISceneMapping, LookupsFindRecordsAndAnswerNotFoundOutOfRange)
{
    GISceneMapping mapping = MakeGIMapping(3, 10);
    ASSERT_NE(mapping.GetSystemRenderer(2), nullptr);
    EXPECT_EQ(mapping.GetSystemRenderer(2)->renderer.GetInstanceID(), 12);
    EXPECT_EQ(mapping.GetSystemRendererCount(1), 1u);
    EXPECT_EQ(mapping.FindSystemIndexByHash(GIHashOf(102)), 2);
    EXPECT_EQ(mapping.GetSystemAtlasByHash(GIHashOf(102)), &mapping.systemAtlases[1]);
    std::vector<Hash128> hashes{GIHashOf(9)};
    mapping.CollectSystemHashes(hashes);
    ASSERT_EQ(hashes.size(), 3u);
    EXPECT_EQ(hashes[2], GIHashOf(202));

    // Not found: indices outside the systems, unknown hashes, and records whose stored
    // indices point outside their tables.
    for (int index : {-1, 3, 1 << 30})
    {
        EXPECT_EQ(mapping.GetSystemRenderer(index), nullptr) << index;
        EXPECT_EQ(mapping.GetSystemRendererCount(index), 0u) << index;
    }
    EXPECT_EQ(mapping.FindSystemIndexByHash(GIHashOf(7)), -1);
    EXPECT_EQ(mapping.GetSystemAtlasByHash(GIHashOf(7)), nullptr);
    EXPECT_EQ(mapping.GetSystemAtlas(nullptr), nullptr);
    mapping.systems[0].rendererIndex = 0xFFFFFFFFu;
    mapping.systems[1].atlasIndex = -5;
    EXPECT_EQ(mapping.GetSystemRenderer(0), nullptr);
    EXPECT_EQ(mapping.GetSystemAtlas(&mapping.systems[1]), nullptr);
    EXPECT_EQ(mapping.FindScenePart(4), -1);
}

TEST(GISceneMapping, TerrainChunksGiveTheirPlaceInTheTerrain)
{
    // A 2 x 2 terrain (renderer 50) whose chunks are systems 1-4 after one other system.
    GISceneMapping mapping = MakeGIMapping(5, 49);
    mapping.terrainChunks.push_back({1, 2, 2});
    int first = -1, nx = 0, ny = 0;
    ASSERT_TRUE(mapping.GetTerrainChunksInfo(50, first, nx, ny));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(nx, 2);
    EXPECT_EQ(ny, 2);
    EXPECT_FALSE(mapping.GetTerrainChunksInfo(49, first, nx, ny));
    ASSERT_TRUE(mapping.GetTerrainChunksSizeForHash(nx, ny, GIHashOf(101)));
    EXPECT_FALSE(mapping.GetTerrainChunksSizeForHash(nx, ny, GIHashOf(102)));

    struct Case
    {
        uint32_t hash;
        Vector4f st;
    };
    const Case cases[] = {{101, {0.5f, 0.5f, 0, 0}},
                          {102, {0.5f, 0.5f, 0.5f, 0}},
                          {103, {0.5f, 0.5f, 0, 0.5f}},
                          {104, {0.5f, 0.5f, 0.5f, 0.5f}}};
    for (const Case& c : cases)
    {
        Vector4f st;
        ASSERT_TRUE(mapping.GetTerrainChunkUVST(st, 50, GIHashOf(c.hash))) << c.hash;
        EXPECT_FLOAT_EQ(st.x, c.st.x);
        EXPECT_FLOAT_EQ(st.y, c.st.y);
        EXPECT_FLOAT_EQ(st.z, c.st.z);
        EXPECT_FLOAT_EQ(st.w, c.st.w);
    }
    Vector4f st;
    EXPECT_FALSE(mapping.GetTerrainChunkUVST(st, 50, GIHashOf(100)));
    // A record claiming more chunks than there are systems stops at the last system.
    mapping.terrainChunks[0] = {1, 100, 100};
    EXPECT_FALSE(mapping.GetTerrainChunkUVST(st, 50, GIHashOf(999)));
    mapping.terrainChunks[0] = {1, 0, 2};
    EXPECT_FALSE(mapping.GetTerrainChunkUVST(st, 50, GIHashOf(101)));
}

TEST(GISceneMapping, DynamicLightmapSTRemovesAValidOwnersScaleAndOffset)
{
    struct TestOwner : IGIDynamicLightmapSTOwner
    {
        bool valid = true;
        bool IsValidForDynamicLightmapST() const override { return valid; }
        Vector2f GetDynamicLightmapScale() const override { return Vector2f(0.5f, 0.25f); }
        Vector2f GetDynamicLightmapOffset() const override { return Vector2f(0.5f, 0.5f); }
    } owner;
    GIRendererInformation renderer;
    renderer.dynamicLightmapSTInSystem = Vector4f(0.2f, 0.4f, 0.6f, 0.8f);
    const Vector4f adjusted = GISceneMapping::GetDynamicLightmapST(renderer, &owner);
    EXPECT_FLOAT_EQ(adjusted.x, 0.4f);
    EXPECT_FLOAT_EQ(adjusted.y, 1.6f);
    EXPECT_FLOAT_EQ(adjusted.z, 0.6f - 0.2f * 0.5f / 0.5f);
    EXPECT_FLOAT_EQ(adjusted.w, 0.8f - 0.4f * 0.5f / 0.25f);
    owner.valid = false;
    EXPECT_FLOAT_EQ(GISceneMapping::GetDynamicLightmapST(renderer, &owner).x, 0.2f);
    EXPECT_FLOAT_EQ(GISceneMapping::GetDynamicLightmapST(renderer, nullptr).w, 0.8f);
}

TEST(GISceneMapping, AppendedScenesAreRebasedAndRemovedScenesShiftTheRest)
{
    GISceneMapping mapping = MakeGIMapping(5, 10);
    mapping.ResetSceneParts(1);
    GISceneMapping added = MakeGIMapping(3, 100);
    added.terrainChunks.push_back({1, 1, 1});
    mapping.AppendSceneMapping(2, added);

    ASSERT_EQ(mapping.sceneParts.size(), 2u);
    EXPECT_EQ(mapping.sceneParts[1].firstSystem, 5);
    EXPECT_EQ(mapping.sceneParts[1].systemCount, 3);
    for (int system = 5; system < 8; ++system)
    {
        const GIRendererInformation* renderer = mapping.GetSystemRenderer(system);
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->systemId, system);
        EXPECT_EQ(renderer->renderer.GetInstanceID(), 100 + system - 5);
    }
    EXPECT_EQ(mapping.systems[5].atlasIndex, 3);
    EXPECT_EQ(mapping.systemAtlases[3].firstSystemId, 5);
    EXPECT_EQ(mapping.terrainChunks[0].firstSystemId, 6);
    EXPECT_EQ(mapping.FindRendererIndex(102), 7);

    // A third scene, then the first removed: its 3 atlases go, the later records move down.
    mapping.AppendSceneMapping(3, MakeGIMapping(2, 300));
    const std::pair<int, int> shift = mapping.RemoveScenePart(0);
    EXPECT_EQ(shift, std::make_pair(3, -3));
    ASSERT_EQ(mapping.systems.size(), 5u);
    ASSERT_EQ(mapping.renderers.size(), 5u);
    ASSERT_EQ(mapping.systemAtlases.size(), 3u);
    EXPECT_EQ(mapping.sceneParts[0].firstSystem, 0);
    EXPECT_EQ(mapping.sceneParts[1].firstSystem, 3);
    EXPECT_EQ(mapping.systems[0].rendererIndex, 0u);
    EXPECT_EQ(mapping.systems[0].atlasIndex, 0);
    EXPECT_EQ(mapping.systems[3].atlasIndex, 2);
    EXPECT_EQ(mapping.renderers[3].systemId, 3);
    EXPECT_EQ(mapping.systemAtlases[2].firstSystemId, 3);
    EXPECT_EQ(mapping.terrainChunks[0].firstSystemId, 1);
    EXPECT_EQ(mapping.FindRendererIndex(10), -1);
    EXPECT_EQ(mapping.FindRendererIndex(300), 3);

    // The last part: no shift. Then an index out of range changes nothing.
    EXPECT_EQ(mapping.RemoveScenePart(1), std::make_pair(-1, 0));
    EXPECT_EQ(mapping.systems.size(), 3u);
    EXPECT_EQ(mapping.RemoveScenePart(5), std::make_pair(-1, 0));
    EXPECT_EQ(mapping.RemoveScenePart(-1), std::make_pair(-1, 0));
    EXPECT_EQ(mapping.systems.size(), 3u);

    // A part whose counts run past the tables removes only what exists.
    mapping.sceneParts[0].systemCount = 1000;
    mapping.systems[2].rendererSize = 1000;
    mapping.systems[2].atlasIndex = 1000;
    EXPECT_EQ(mapping.RemoveScenePart(0), std::make_pair(-1, 0));
    EXPECT_TRUE(mapping.systems.empty());
    EXPECT_TRUE(mapping.renderers.empty());
    EXPECT_TRUE(mapping.systemAtlases.empty());
    EXPECT_TRUE(mapping.terrainChunks.empty());
}

TEST(GISceneMapping, ResetScenePartsAndRendererLookupKeepTheFirstOfEachRenderer)
{
    GISceneMapping mapping;
    mapping.ResetSceneParts(7);
    EXPECT_TRUE(mapping.sceneParts.empty());
    mapping = MakeGIMapping(3, 10);
    mapping.AddScenePart(9, 0, 1);
    mapping.ResetSceneParts(7);
    ASSERT_EQ(mapping.sceneParts.size(), 1u);
    EXPECT_EQ(mapping.sceneParts[0].sceneId, 7);
    EXPECT_EQ(mapping.sceneParts[0].systemCount, 3);
    EXPECT_EQ(mapping.FindScenePart(7), 0);

    mapping.renderers[0].renderer.SetInstanceID(30);
    mapping.renderers[2].renderer.SetInstanceID(30);
    mapping.renderers[1].renderer.SetInstanceID(-4);
    mapping.RebuildRendererLookup();
    ASSERT_EQ(mapping.rendererLookup.size(), 2u);
    EXPECT_EQ(mapping.rendererLookup[0], std::make_pair(-4, 1));
    EXPECT_EQ(mapping.FindRendererIndex(30), 0);
}

TEST(GISceneMapping, PackedLightmapIndicesShiftFromTheirStart)
{
    struct Case
    {
        uint32_t packed;
        int staticStart, staticDelta, dynamicStart, dynamicDelta;
        uint32_t expected;
    };
    const Case cases[] = {
        {2, 2, 1, 0, 0, 3},
        {1, 2, 1, 0, 0, 1},
        {0xFFFE, 2, 1, 0, 0, 0xFFFE},
        {0xFFFF, 0, 1, 0, 0, 0xFFFF},
        // The dynamic index in the high half, shifted down; the static one untouched.
        {(5u << 16) | 4u, 0, 0, 3, -3, (2u << 16) | 4u},
        {(2u << 16) | 4u, 0, 0, 3, -3, (2u << 16) | 4u},
        {(0xFFFFu << 16) | 0xFFFDu, 0, 1, 0, 1, (0xFFFFu << 16) | 0xFFFEu},
        // 16-bit wrap-around.
        {0, 0, -1, 0, 0, 0xFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShiftPackedLightmapIndices(c.packed, c.staticStart, c.staticDelta, c.dynamicStart,
                                             c.dynamicDelta),
                  c.expected)
            << std::hex << c.packed;
}

TEST(GISceneMapping, LightmapManagerResetsDefaultsAndCopiesGIOutputRecords)
{
    Object::StaticInitialize();
    LightmapSettings::RegisterClass();
    Object::InitializeAllClasses();
    // Another test of this program may have built the shared class table, which registers
    // class 157 without a factory.
    if (Object::RTTI* record = Object::ClassIDToRTTI(LightmapSettings::GetClassIDStatic()))
        record->factory = &LightmapSettings::PRODUCE;
    auto* settings =
        static_cast<LightmapSettings*>(Object::Produce(157, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(settings, nullptr);
    settings->GetGISettings().indirectOutputScale = 3.0f;
    settings->GetGISettings().enableRealtimeLightmaps = false;
    settings->GetGISceneMapping().systems.resize(2);
    settings->SetLightProbes(settings);
    settings->ResetDefaults();
    EXPECT_EQ(settings->GetLightmapsMode(), 1);
    EXPECT_EQ(settings->GetRuntimeCPUUsage(), 25);
    EXPECT_FLOAT_EQ(settings->GetGISettings().indirectOutputScale, 1.0f);
    EXPECT_TRUE(settings->GetGISettings().enableRealtimeLightmaps);
    // The mapping and the probe reference stay.
    EXPECT_EQ(settings->GetGISceneMapping().systems.size(), 2u);
    EXPECT_EQ(settings->GetLightProbes().GetInstanceID(), settings->GetInstanceID());
    settings->SetLightProbes(nullptr);
    EXPECT_EQ(settings->GetLightProbes().GetInstanceID(), 0);

    RealtimeLightmapTextureIDs records[2];
    records[0].ids[0] = 5;
    records[1].ids[2] = 9;
    settings->SetGIOutputRecords(records, 2);
    ASSERT_EQ(settings->GetGIOutputRecords().size(), 2u);
    EXPECT_EQ(settings->GetGIOutputRecords()[0].ids[0], 5);
    EXPECT_EQ(settings->GetGIOutputRecords()[1].ids[2], 9);
    settings->SetGIOutputRecords(nullptr, 3);
    ASSERT_EQ(settings->GetGIOutputRecords().size(), 3u);
    EXPECT_EQ(settings->GetGIOutputRecords()[1].ids[2], 0);
    settings->SetGIOutputRecords(records, -4);
    EXPECT_TRUE(settings->GetGIOutputRecords().empty());
    Object::DestroyObjectLocked(settings);
}
} // namespace
