// The lightmap manager across scenes: appending within the lightmap limit, removing one
// scene's block and shifting the renderers above it, textures that resolve to black, light
// probe queries, the merge of an additively loaded scene's manager, and the scene mapping's
// look-ups by instance ID and its refusal of mapping data that points outside itself.

#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Textures/BuiltinTextures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// What the renderer hooks were asked to do, and a few packed renderer indices they act on.
struct RendererHookLog
{
    // One {baked, realtime} pair per call of the patch hook, so the list's length also tells how
    // often the hook ran.
    std::vector<std::vector<int>> patches;
    // One {bakedFirst, bakedDelta, realtimeFirst, realtimeDelta} row per call of the shift hook.
    std::vector<std::vector<int>> shifts;
    // Filled by a test before it unloads a scene; the baked index sits in the low 16 bits, the
    // real-time index in the high 16.
    std::vector<uint32_t> packed;
};
// The hooks are free functions with no fixture to write to, so they and the tests share this one
// log. It lives as long as the process, which is why the fixture assigns a fresh log before each
// test.
RendererHookLog& HookLog()
{
    static RendererHookLog log;
    return log;
}
void RecordPatch(AwakeFromLoadQueue&, int baked, int realtime)
{
    HookLog().patches.push_back({baked, realtime});
}
void RecordShift(int bakedFirst, int bakedDelta, int realtimeFirst, int realtimeDelta)
{
    // Besides keeping the arguments, the hook runs the real index arithmetic over the packed
    // values, so a test can check where the renderers end up and not just what was asked for.
    HookLog().shifts.push_back({bakedFirst, bakedDelta, realtimeFirst, realtimeDelta});
    for (uint32_t& packed : HookLog().packed)
        packed = ShiftPackedLightmapIndices(packed, bakedFirst, bakedDelta, realtimeFirst, realtimeDelta);
}

// Whether a message was logged (the log adds line ends after the text).
bool WasLogged(const std::string& text)
{
    // Taken by value on purpose: the trimming below must not change the stored log.
    for (std::string message : objtest::LoggedMessages())
    {
        // Only line ends are dropped. A trailing space stays part of the text, so an expected
        // message has to carry it too, as the lightmap-limit one does.
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        if (message == text)
            return true;
    }
    return false;
}

// The destructor body runs before that of LightingFixtureBase, so the hooks and the manager slot
// are cleared while the kept settings objects still exist.
class LightmapScenesTest : public ::testing::Test, public lighttest::LightingFixtureBase
{
protected:
    LightmapScenesTest()
    {
        // The shared set-up gives LightProbes no factory of its own, and these tests produce such
        // objects.
        lighttest::UseRealFactory<LightProbes>();
        // Comes before the hooks are installed, so whatever they record belongs to the current
        // test.
        HookLog() = RendererHookLog();
        SetLightmapRendererHooks(&RecordPatch, &RecordShift);
    }
    ~LightmapScenesTest() override
    {
        SetLightmapRendererHooks(nullptr, nullptr);
        // The slot must be emptied before the base class destroys the kept settings; otherwise it
        // would go on pointing at a destroyed manager.
        StoreManagerInContext(ManagerContext::kLightmapSettings, nullptr);
    }

    // Pass keep = false for a manager that the scene merge will destroy. If it were also on the
    // fixture's list, the base destructor would destroy it a second time.
    LightmapSettings* Settings(bool keep = true)
    {
        LightmapSettings* settings = lighttest::NewObjectOf<LightmapSettings>();
        settings->Reset();
        if (keep)
            Keep(settings);
        return settings;
    }
    LightmapSettings* CurrentSettings()
    {
        // Kept by the fixture and also placed in the manager slot, which is how the scene-loaded
        // and scene-unloaded handlers reach it without being passed a pointer.
        LightmapSettings* settings = Settings();
        StoreManagerInContext(ManagerContext::kLightmapSettings, settings);
        return settings;
    }
};

// Every entry refers to the same texture, or to none when it is null. The indirect texture is left
// unset, which the black-texture test relies on.
std::vector<LightmapData> Lightmaps(int count, Texture2D* texture = nullptr)
{
    std::vector<LightmapData> lightmaps(static_cast<size_t>(count));
    for (LightmapData& data : lightmaps)
        data.lightmap = PPtr<Texture2D>(texture);
    return lightmaps;
}

// With 65533 entries the highest index is 65532 (0xFFFC), so a real lightmap never gets 0xFFFE or
// 0xFFFF, the values carried by renderers without one.
TEST_F(LightmapScenesTest, AppendingStopsAtTheLightmapLimitAndChangesNothingWhenRefused)
{
    LightmapSettings* settings = Settings();
    settings->SetLightmaps(Lightmaps(65530));
    // An empty append must not leave a range of length zero behind for scene 101.
    settings->AppendLightmaps(101, Lightmaps(0));
    EXPECT_TRUE(settings->GetLightmapSceneRanges().empty());

    // 65530 + 4 = 65534 is one past the limit. The append is refused as a whole: it does not fill
    // the three free places and records no range.
    settings->AppendLightmaps(101, Lightmaps(4));
    EXPECT_EQ(settings->GetLightmaps().size(), 65530u);
    EXPECT_TRUE(settings->GetLightmapSceneRanges().empty());
    // Exactly one message also shows that the empty append before it logged nothing.
    ASSERT_EQ(objtest::LoggedMessages().size(), 1u);
    EXPECT_TRUE(WasLogged("Can't append 4 lightmaps, since that would exceed the 65533 lightmaps limit. "));

    // 65530 + 3 = 65533 meets the limit exactly and is accepted; the new range starts at 65530,
    // where the list ended before.
    settings->AppendLightmaps(102, Lightmaps(3));
    EXPECT_EQ(settings->GetLightmaps().size(), 65533u);
    ASSERT_EQ(settings->GetLightmapSceneRanges().size(), 1u);
    EXPECT_EQ(settings->GetLightmapSceneRanges()[0].first, 65530);
    // The texture IDs are a parallel list and have to grow together with the lightmaps.
    EXPECT_EQ(settings->GetLightmapTextureIDs().size(), 65533u);

    // Replacing the list forgets the ranges.
    settings->SetLightmaps(Lightmaps(2));
    EXPECT_TRUE(settings->GetLightmapSceneRanges().empty());
}

TEST_F(LightmapScenesTest, UnloadingAMiddleSceneRemovesItsBlockAndShiftsTheRenderersAbove)
{
    // The unload handler works on the manager in the slot, so this test needs CurrentSettings
    // rather than a loose object.
    LightmapSettings* settings = CurrentSettings();
    const int a = 101, b = 102, c = 103;
    // The blocks follow each other in order of appending: A holds 0 to 2, B 3 and 4, C 5 to 8.
    settings->AppendLightmaps(a, Lightmaps(3));
    settings->AppendLightmaps(b, Lightmaps(2));
    settings->AppendLightmaps(c, Lightmaps(4));
    ASSERT_EQ(settings->GetLightmaps().size(), 9u);

    // Renderers of A (0), B (3), C (5 to 8), without a lightmap (0xFFFE, 0xFFFF); real-time
    // indices 0xFFFF.
    for (uint32_t index : {0u, 3u, 5u, 6u, 7u, 8u, 0xFFFEu, 0xFFFFu})
        HookLog().packed.push_back(index | 0xFFFF0000u);
    HandleSceneUnloadedForLightmaps(b);
    EXPECT_EQ(settings->GetLightmaps().size(), 7u);
    ASSERT_EQ(settings->GetLightmapSceneRanges().size(), 2u);
    // C moves up to second place in the ranges, and its start drops from 5 to 3 because B's two
    // entries are gone.
    EXPECT_EQ(settings->GetLightmapSceneRanges()[1].sceneHandle, c);
    EXPECT_EQ(settings->GetLightmapSceneRanges()[1].first, 3);
    ASSERT_EQ(HookLog().shifts.size(), 1u);
    // Baked indices from 5 upwards move down by 2. The real-time half is -1 and 0, since no
    // real-time atlas was removed.
    EXPECT_EQ(HookLog().shifts[0], (std::vector<int>{5, -2, -1, 0}));
    std::vector<uint32_t> baked;
    for (uint32_t packed : HookLog().packed)
        baked.push_back(packed & 0xFFFFu);
    // 5 to 8 become 3 to 6. A's 0 and B's 3 lie below the start of the shift and stay, and 0xFFFE
    // and 0xFFFF stay although they are greater than 5, as they are markers and not positions.
    EXPECT_EQ(baked, (std::vector<uint32_t>{0, 3, 3, 4, 5, 6, 0xFFFE, 0xFFFF}));

    // The last scene's block goes without a shift; a scene that gave nothing changes nothing.
    EXPECT_EQ(settings->RemoveLightmapsForScene(c), std::make_pair(-1, 0));
    // 7 - 4 = 3, which leaves A's block alone.
    EXPECT_EQ(settings->GetLightmaps().size(), 3u);
    HandleSceneUnloadedForLightmaps(b);
    EXPECT_EQ(settings->GetLightmaps().size(), 3u);
    // Still the one shift from the first unload: a scene without a range does not reach the
    // renderers.
    EXPECT_EQ(HookLog().shifts.size(), 1u);
}

TEST_F(LightmapScenesTest, MissingTexturesAndIndicesPastTheListBindBlack)
{
    // Needed before GetBlackTextureID below, because the black texture is one of the built-in
    // ones.
    InitializeBuiltinTextures();
    LightmapSettings* settings = Settings();
    Texture2D* texture = NewTexture2D(4, 4);
    std::vector<LightmapData> lightmaps = Lightmaps(2, texture);
    lightmaps[1].lightmap.SetInstanceID(987654); // nothing loads under this ID
    settings->SetLightmaps(lightmaps);
    const TextureID black = GetBlackTextureID();
    ASSERT_EQ(settings->GetLightmapTextureIDs().size(), 2u);
    EXPECT_EQ(settings->GetLightmapTextureIDs()[0].lightmap, texture->GetTextureID());
    // The indirect texture was never set; an empty reference and an ID that resolves to nothing
    // end in the same black.
    EXPECT_EQ(settings->GetLightmapTextureIDs()[0].indirectLightmap, black);
    EXPECT_EQ(settings->GetLightmapTextureIDs()[1].lightmap, black);
    // The first index past the two entries, a large one that a 16-bit field can hold, and a
    // negative one; each must give black instead of reading outside the list.
    for (int index : {2, 0xFFFD, -1})
    {
        const LightmapTextureIDs ids = settings->GetLightmapTextureIDsForIndex(index);
        EXPECT_EQ(ids.lightmap, black) << index;
        EXPECT_EQ(ids.indirectLightmap, black) << index;
    }
}

TEST_F(LightmapScenesTest, ProbeQueriesGoThroughTheAssetWithTheGIOutputScale)
{
    LightmapSettings* settings = Settings();
    SphericalHarmonicsL2 probe;
    // Starts at 4 so that the -1 expected below can only come from the query, which reports no
    // cell when there is no probe asset.
    int cell = 4;
    settings->GetInterpolatedLightProbe(Vector3f(0, 0, 0), cell, probe);
    EXPECT_EQ(cell, -1);
    EXPECT_EQ(probe.sh[0], 0.0f);
    EXPECT_FALSE(settings->HasLightProbes());

    LightProbes* probes = lighttest::NewObjectOf<LightProbes>();
    Keep(probes);
    // One position to go with the one baked and the one real-time probe set below.
    probes->GetWritableData().m_Positions.push_back(Vector3f(0, 0, 0));
    SphericalHarmonicsL2 baked;
    baked.SetZero();
    baked.sh[0] = 1.0f;
    probes->SetBakedCoefficients(&baked, 1);
    RealtimeProbeL1 realtime = {};
    realtime.sh[0] = 2.0f;
    probes->SetRealtimeProbes(&realtime, 1);
    settings->SetLightProbes(probes);
    settings->GetGISettings().indirectOutputScale = 0.25f;
    EXPECT_EQ(settings->GetLightProbesAsset(), probes);
    EXPECT_TRUE(settings->HasLightProbes());
    // A single position cannot span a tetrahedron, so the asset has probes but no cells.
    EXPECT_FALSE(settings->HasLightProbeTetrahedra());
    lighttest::ChosenColorSpace() = 1;
    settings->GetLightProbeCoefficients(0, probe);
    // Baked 1.0 plus real-time 2.0 scaled by 0.25 gives 1.5. The scale applies to the real-time
    // part alone; scaling both would give 0.75.
    EXPECT_FLOAT_EQ(probe.sh[0], 1.5f);

    // A reference to an object of another class is no probe asset.
    settings->SetLightProbes(NewTexture2D(2, 2));
    EXPECT_EQ(settings->GetLightProbesAsset(), nullptr);
}

TEST_F(LightmapScenesTest, AnAdditiveSceneIsMergedIntoTheCurrentManagerAndDestroyed)
{
    LightmapSettings* current = CurrentSettings();
    current->SetLightmapsMode(1);
    current->SetLightmaps(Lightmaps(1));
    // Assigns the one lightmap already present to scene 100, so the merged scene's range becomes
    // the second.
    current->ResetLightmapSceneRanges(100);
    LightProbes* currentProbes = lighttest::NewObjectOf<LightProbes>();
    Keep(currentProbes);
    current->SetLightProbes(currentProbes);

    // Not kept, because the merge destroys it.
    LightmapSettings* loaded = Settings(false);
    loaded->SetLightmapsMode(2);
    loaded->SetLightmaps(Lightmaps(2));
    LightProbes* loadedProbes = lighttest::NewObjectOf<LightProbes>();
    Keep(loadedProbes);
    loaded->SetLightProbes(loadedProbes);
    // Read while the object is alive. Afterwards the pointer may not be used, and the ID is the
    // way to ask whether the object still exists.
    const int32_t loadedID = loaded->GetInstanceID();

    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*loaded);
    // The last argument is the load mode: 1 adds the scene to what is loaded, 0 replaces it.
    HandleSceneLoadedForLightmaps(101, queue, 1);

    // The current manager's mode wins over the loaded one's; the difference is only reported.
    EXPECT_EQ(current->GetLightmapsMode(), 1);
    EXPECT_EQ(current->GetLightmaps().size(), 3u);
    ASSERT_EQ(current->GetLightmapSceneRanges().size(), 2u);
    EXPECT_EQ(current->GetLightmapSceneRanges()[1].first, 1);
    EXPECT_EQ(current->GetLightmapSceneRanges()[1].count, 2);
    EXPECT_EQ(current->GetLightProbesAsset(), loadedProbes);
    ASSERT_EQ(HookLog().patches.size(), 1u);
    // The loaded scene's renderers count their lightmaps from 0, and one lightmap already came
    // before them, so their baked indices go up by 1. Without real-time atlases the second offset
    // is 0.
    EXPECT_EQ(HookLog().patches[0], (std::vector<int>{1, 0}));
    EXPECT_EQ(Object::IDToPointer(loadedID), nullptr);
    EXPECT_TRUE(WasLogged("The loaded level has a different lightmaps mode than the current one. Current: 1. "
                          "Loaded: 2. Will use: 1."));

    // A scene without lightmaps, systems or probes keeps everything and is still destroyed.
    LightmapSettings* empty = Settings(false);
    const int32_t emptyID = empty->GetInstanceID();
    AwakeFromLoadQueue second(kMemTempAlloc);
    second.Add(*empty);
    HandleSceneLoadedForLightmaps(102, second, 1);
    EXPECT_EQ(current->GetLightmaps().size(), 3u);
    EXPECT_EQ(current->GetLightProbesAsset(), loadedProbes);
    // No new patch, since nothing was appended that renderers could refer to.
    EXPECT_EQ(HookLog().patches.size(), 1u);
    EXPECT_EQ(Object::IDToPointer(emptyID), nullptr);

    // A single-mode load starts the ranges anew over the whole list.
    AwakeFromLoadQueue none(kMemTempAlloc);
    // The queue holds no manager here, so the current one stays and its three lightmaps pass to
    // scene 103, replacing the ranges of scenes 100 and 101.
    HandleSceneLoadedForLightmaps(103, none, 0);
    ASSERT_EQ(current->GetLightmapSceneRanges().size(), 1u);
    EXPECT_EQ(current->GetLightmapSceneRanges()[0].sceneHandle, 103);
    EXPECT_EQ(current->GetLightmapSceneRanges()[0].count, 3);
}

Hash128 ScenesHash(uint8_t value)
{
    // Only the first byte is set, which is enough to tell the hashes in these tests from each
    // other.
    Hash128 hash;
    hash.bytes[0] = value;
    return hash;
}

// Two systems in one atlas; renderer 500 is listed twice and is also the terrain's first
// renderer.
GISceneMapping TerrainMapping()
{
    GISceneMapping mapping;
    const int32_t ids[3] = {500, 600, 500};
    for (int i = 0; i < 3; ++i)
    {
        GIRendererInformation renderer;
        renderer.renderer.SetInstanceID(ids[i]);
        // Entry 0 belongs to system 0, entries 1 and 2 to system 1. This must agree with the
        // renderer blocks given to the systems below.
        renderer.systemId = i == 0 ? 0 : 1;
        renderer.instanceHash = ScenesHash(uint8_t(10 + i));
        mapping.renderers.push_back(renderer);
    }
    GISystemInformation first, second;
    // The blocks are [0, 1) and [1, 3): together they cover the three renderers without a gap.
    first.rendererIndex = 0;
    first.rendererSize = 1;
    first.inputSystemHash = ScenesHash(40);
    second.rendererIndex = 1;
    second.rendererSize = 2;
    second.inputSystemHash = ScenesHash(41);
    mapping.systems = {first, second};
    mapping.systemAtlases.push_back(GISystemAtlasInformation());
    // Look-ups go through a separate table that does not follow changes to the renderer list, so
    // it is rebuilt after the list is filled.
    mapping.RebuildRendererLookup();
    return mapping;
}

TEST(GISceneMappingLookups, ByInstanceIDWithTerrainsFirst)
{
    GISceneMapping mapping = TerrainMapping();
    // A renderer listed twice answers from its first entry.
    EXPECT_EQ(mapping.GetRendererInstanceHash(500), ScenesHash(10));
    // The path is 600 to entry 1, to system 1, to that system's hash.
    EXPECT_EQ(mapping.GetRendererInputSystemHash(600), ScenesHash(41));
    EXPECT_EQ(mapping.GetRendererInformation(700), nullptr);
    EXPECT_EQ(mapping.GetRendererInstanceHash(700), Hash128());
    EXPECT_EQ(mapping.GetRendererInputSystemHash(700), Hash128());

    // The terrain entry's first system is system 1, whose first renderer is entry 1 (600).
    GITerrainChunksInformation chunks;
    chunks.firstSystemId = 1;
    mapping.terrainChunks.push_back(chunks);
    // Entry 1 now carries 500 in place of 600, which puts 500 in all three entries and 600 in
    // none.
    mapping.renderers[1].renderer.SetInstanceID(500);
    mapping.RebuildRendererLookup();
    EXPECT_EQ(mapping.GetRendererInstanceHash(500), ScenesHash(10));
    // The terrain look-up goes through the chunks first: system 1, then its first renderer, entry
    // 1, with hash 11. The plain look-up above answers from entry 0 with hash 10.
    EXPECT_EQ(mapping.GetInstanceHashWithTerrain(500), ScenesHash(11));
    EXPECT_EQ(mapping.GetInstanceHashWithTerrain(600), Hash128());

    GISceneMapping empty;
    EXPECT_EQ(empty.GetRendererInformation(500), nullptr);
    EXPECT_EQ(empty.GetInstanceHashWithTerrain(500), Hash128());
}

TEST_F(LightmapScenesTest, MappingDataPointingOutsideItselfIsRefusedAtLoad)
{
    // Each row breaks one reference in a mapping of three renderers, two systems and one atlas,
    // mostly by a single step: system 2 when 0 and 1 exist, or a block of 3 starting at 1, which
    // would end at 4. The last row changes nothing and guards against refusing good data.
    struct Case
    {
        const char* what;
        void (*damage)(GISceneMapping&);
    } cases[] = {
        {"systemId", [](GISceneMapping& m) { m.renderers[2].systemId = 2; }},
        {"negative systemId", [](GISceneMapping& m) { m.renderers[0].systemId = -1; }},
        {"renderer block", [](GISceneMapping& m) { m.systems[1].rendererSize = 3; }},
        {"atlasIndex", [](GISceneMapping& m) { m.systems[0].atlasIndex = 1; }},
        {"atlas firstSystemId", [](GISceneMapping& m) { m.systemAtlases[0].firstSystemId = 2; }},
        {"terrain firstSystemId",
         [](GISceneMapping& m) {
             m.terrainChunks.push_back(GITerrainChunksInformation{5, 1, 1});
         }},
        {"none", [](GISceneMapping&) {}},
    };
    for (const Case& c : cases)
    {
        // Each row judges whether the log is empty, so messages from the row before must go.
        objtest::LoggedMessages().clear();
        LightmapSettings* settings = Settings();
        settings->GetGISceneMapping() = TerrainMapping();
        c.damage(settings->GetGISceneMapping());
        LightmapSettings* read = Settings();
        // Writing lets the damaged mapping through; the check happens when it is read.
        lighttest::ReadStreamed<true>(*read, lighttest::WriteStreamed<true>(*settings));
        const bool intact = std::string(c.what) == "none";
        // The mapping is refused as a whole: one bad index empties every table instead of dropping
        // just the entry concerned.
        EXPECT_EQ(read->GetGISceneMapping().renderers.size(), intact ? 3u : 0u) << c.what;
        EXPECT_EQ(read->GetGISceneMapping().systems.size(), intact ? 2u : 0u) << c.what;
        EXPECT_EQ(objtest::LoggedMessages().empty(), intact) << c.what;
        // The look-up table must be empty as well, or it would lead to renderers that are gone.
        EXPECT_EQ(read->GetGISceneMapping().GetRendererInformation(600) != nullptr, intact) << c.what;
    }
}
} // namespace
