// The realtime GI scene mapping: look-ups (with indices out of range answering not found),
// terrain chunk rectangles, appending and removing scene parts, the renderer lookup, and the
// packed lightmap index shift, and the tables read out of a resource image.

#include "Runtime/Lighting/GISceneMapping.h"
#include "Runtime/Lighting/GISceneMappingTransfer.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Objects/Tests/ObjectTestsSupport.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Only the first word carries the value, so different numbers give different hashes and a test can
// name a hash by a small number.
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
        // Even systems open an atlas, whose index is then i / 2, the value stored in the system
        // above. Three systems give two atlases starting at systems 0 and 2, the second with a
        // single system.
        if (i % 2 == 0)
        {
            GISystemAtlasInformation atlas;
            atlas.atlasSize = 64;
            atlas.firstSystemId = i;
            mapping.systemAtlases.push_back(atlas);
        }
    }
    // The lookup is a separate table derived from the renderer records, so it is built after the
    // last one is added.
    mapping.RebuildRendererLookup();
    return mapping;
}

TEST(GISceneMapping, LookupsFindRecordsAndAnswerNotFoundOutOfRange)
{
    // Systems 0 to 2 own the renderers with IDs 10 to 12 and use the atlases 0, 0 and 1.
    GISceneMapping mapping = MakeGIMapping(3, 10);
    ASSERT_NE(mapping.GetSystemRenderer(2), nullptr);
    EXPECT_EQ(mapping.GetSystemRenderer(2)->renderer.GetInstanceID(), 12);
    EXPECT_EQ(mapping.GetSystemRendererCount(1), 1u);
    // Systems are found by their input hash, here 100 + 2, whereas CollectSystemHashes further
    // down returns the radiosity hashes, 200 + i.
    EXPECT_EQ(mapping.FindSystemIndexByHash(GIHashOf(102)), 2);
    EXPECT_EQ(mapping.GetSystemAtlasByHash(GIHashOf(102)), &mapping.systemAtlases[1]);
    // The list starts with a foreign entry; a result of exactly three shows that collecting
    // replaces the contents and does not append.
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
    // Here the system index is valid but the record itself points outside its table, once through
    // an unsigned and once through a signed field. Both the size and the sign have to be checked.
    mapping.systems[0].rendererIndex = 0xFFFFFFFFu;
    mapping.systems[1].atlasIndex = -5;
    EXPECT_EQ(mapping.GetSystemRenderer(0), nullptr);
    EXPECT_EQ(mapping.GetSystemAtlas(&mapping.systems[1]), nullptr);
    // No scene part has been added to this mapping, so any scene ID is unknown.
    EXPECT_EQ(mapping.FindScenePart(4), -1);
}

TEST(GISceneMapping, TerrainChunksGiveTheirPlaceInTheTerrain)
{
    // A 2 x 2 terrain (renderer 50) whose chunks are systems 1-4 after one other system.
    GISceneMapping mapping = MakeGIMapping(5, 49);
    // The record holds the first system and the chunk counts in x and y. System 1 owns renderer
    // 50, which is how the terrain is found by its renderer ID.
    mapping.terrainChunks.push_back({1, 2, 2});
    int first = -1, nx = 0, ny = 0;
    ASSERT_TRUE(mapping.GetTerrainChunksInfo(50, first, nx, ny));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(nx, 2);
    EXPECT_EQ(ny, 2);
    EXPECT_FALSE(mapping.GetTerrainChunksInfo(49, first, nx, ny));
    // Only the hash of the first chunk, system 1, identifies the terrain here; 102 belongs to its
    // second chunk and is not found.
    ASSERT_TRUE(mapping.GetTerrainChunksSizeForHash(nx, ny, GIHashOf(101)));
    EXPECT_FALSE(mapping.GetTerrainChunksSizeForHash(nx, ny, GIHashOf(102)));

    struct Case
    {
        uint32_t hash;
        Vector4f st;
    };
    // Chunks run along x first. Hash 104 is system 4, so chunk 3 of the terrain: column 3 % 2 = 1,
    // row 3 / 2 = 1. With a scale of 1 / 2 on both axes its offset is (0.5, 0.5).
    const Case cases[] = {{101, {0.5f, 0.5f, 0, 0}},
                          {102, {0.5f, 0.5f, 0.5f, 0}},
                          {103, {0.5f, 0.5f, 0, 0.5f}},
                          {104, {0.5f, 0.5f, 0.5f, 0.5f}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        Vector4f st;
        ASSERT_TRUE(mapping.GetTerrainChunkUVST(st, 50, GIHashOf(c.hash))) << c.hash;
        EXPECT_FLOAT_EQ(st.x, c.st.x);
        EXPECT_FLOAT_EQ(st.y, c.st.y);
        EXPECT_FLOAT_EQ(st.z, c.st.z);
        EXPECT_FLOAT_EQ(st.w, c.st.w);
    }
    Vector4f st;
    // Hash 100 exists, but its system lies before the first chunk of the terrain.
    EXPECT_FALSE(mapping.GetTerrainChunkUVST(st, 50, GIHashOf(100)));
    // A record claiming more chunks than there are systems stops at the last system.
    mapping.terrainChunks[0] = {1, 100, 100};
    EXPECT_FALSE(mapping.GetTerrainChunkUVST(st, 50, GIHashOf(999)));
    // With no chunks in x there is no scale 1 / x to give, so the record is refused even though
    // its first system carries the wanted hash.
    mapping.terrainChunks[0] = {1, 0, 2};
    EXPECT_FALSE(mapping.GetTerrainChunkUVST(st, 50, GIHashOf(101)));
}

TEST(GISceneMapping, DynamicLightmapSTRemovesAValidOwnersScaleAndOffset)
{
    // A stand-alone owner with fixed scale and offset; the scales differ between x and y so that
    // mixed-up axes show.
    struct TestOwner : IGIDynamicLightmapSTOwner
    {
        bool valid = true;
        bool IsValidForDynamicLightmapST() const override { return valid; }
        Vector2f GetDynamicLightmapScale() const override { return Vector2f(0.5f, 0.25f); }
        Vector2f GetDynamicLightmapOffset() const override { return Vector2f(0.5f, 0.5f); }
    } owner;
    GIRendererInformation renderer;
    renderer.dynamicLightmapSTInSystem = Vector4f(0.2f, 0.4f, 0.6f, 0.8f);
    // The result undoes what the owner applies to the coordinates first. In x, 0.2 / 0.5 gives a
    // scale of 0.4, and 0.6 - 0.4 x 0.5 gives an offset of 0.4. Applied after the owner's own
    // scale and offset, these yield the stored 0.2 and 0.6 again.
    const Vector4f adjusted = GISceneMapping::GetDynamicLightmapST(renderer, &owner);
    EXPECT_FLOAT_EQ(adjusted.x, 0.4f);
    EXPECT_FLOAT_EQ(adjusted.y, 1.6f);
    EXPECT_FLOAT_EQ(adjusted.z, 0.6f - 0.2f * 0.5f / 0.5f);
    EXPECT_FLOAT_EQ(adjusted.w, 0.8f - 0.4f * 0.5f / 0.25f);
    // An owner that is not valid is treated like no owner at all: the stored values come back
    // unchanged.
    owner.valid = false;
    EXPECT_FLOAT_EQ(GISceneMapping::GetDynamicLightmapST(renderer, &owner).x, 0.2f);
    EXPECT_FLOAT_EQ(GISceneMapping::GetDynamicLightmapST(renderer, nullptr).w, 0.8f);
}

TEST(GISceneMapping, AppendedScenesAreRebasedAndRemovedScenesShiftTheRest)
{
    GISceneMapping mapping = MakeGIMapping(5, 10);
    // Turns the existing five systems into the part of scene 1, so that the appended scene becomes
    // a second part beside it.
    mapping.ResetSceneParts(1);
    GISceneMapping added = MakeGIMapping(3, 100);
    added.terrainChunks.push_back({1, 1, 1});
    mapping.AppendSceneMapping(2, added);

    ASSERT_EQ(mapping.sceneParts.size(), 2u);
    EXPECT_EQ(mapping.sceneParts[1].firstSystem, 5);
    EXPECT_EQ(mapping.sceneParts[1].systemCount, 3);
    // The appended records were numbered from 0 in their own mapping. Each system must now reach
    // its own renderer, and that renderer must name the system by its new number.
    for (int system = 5; system < 8; ++system)
    {
        const GIRendererInformation* renderer = mapping.GetSystemRenderer(system);
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->systemId, system);
        EXPECT_EQ(renderer->renderer.GetInstanceID(), 100 + system - 5);
    }
    // The first mapping has 5 systems and 3 atlases, so system numbers rise by 5 and atlas numbers
    // by 3. The terrain record moves from system 1 to 6 in the same way.
    EXPECT_EQ(mapping.systems[5].atlasIndex, 3);
    EXPECT_EQ(mapping.systemAtlases[3].firstSystemId, 5);
    EXPECT_EQ(mapping.terrainChunks[0].firstSystemId, 6);
    EXPECT_EQ(mapping.FindRendererIndex(102), 7);

    // A third scene, then the first removed: its 3 atlases go, the later records move down.
    mapping.AppendSceneMapping(3, MakeGIMapping(2, 300));
    // The pair is the first atlas index that moved and the distance it moved. Atlases 0 to 2 are
    // gone, so an index of 3 or more drops by 3, the start and delta form that
    // ShiftPackedLightmapIndices takes.
    const std::pair<int, int> shift = mapping.RemoveScenePart(0);
    EXPECT_EQ(shift, std::make_pair(3, -3));
    ASSERT_EQ(mapping.systems.size(), 5u);
    ASSERT_EQ(mapping.renderers.size(), 5u);
    ASSERT_EQ(mapping.systemAtlases.size(), 3u);
    EXPECT_EQ(mapping.sceneParts[0].firstSystem, 0);
    EXPECT_EQ(mapping.sceneParts[1].firstSystem, 3);
    EXPECT_EQ(mapping.systems[0].rendererIndex, 0u);
    EXPECT_EQ(mapping.systems[0].atlasIndex, 0);
    // Before the removal this was system 8 with atlas 5. Five systems and three atlases went away
    // in front of it, which leaves system 3 with atlas 2.
    EXPECT_EQ(mapping.systems[3].atlasIndex, 2);
    EXPECT_EQ(mapping.renderers[3].systemId, 3);
    EXPECT_EQ(mapping.systemAtlases[2].firstSystemId, 3);
    EXPECT_EQ(mapping.terrainChunks[0].firstSystemId, 1);
    // The lookup follows the removal too: a renderer of the removed scene is no longer found, and
    // one that moved is found at its new index.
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
    // Without systems there is nothing for a part to cover, so none is made.
    mapping.ResetSceneParts(7);
    EXPECT_TRUE(mapping.sceneParts.empty());
    mapping = MakeGIMapping(3, 10);
    // This part covers only one system and belongs to another scene; resetting must drop it and
    // make a single part over all three systems.
    mapping.AddScenePart(9, 0, 1);
    mapping.ResetSceneParts(7);
    ASSERT_EQ(mapping.sceneParts.size(), 1u);
    EXPECT_EQ(mapping.sceneParts[0].sceneId, 7);
    EXPECT_EQ(mapping.sceneParts[0].systemCount, 3);
    EXPECT_EQ(mapping.FindScenePart(7), 0);

    // Renderers 0 and 2 share ID 30 and renderer 1 has a negative one. Rebuilding keeps one entry
    // per ID, ordered by signed ID, so -4 comes first and 30 leads to record 0, not 2.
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
    // The low 16 bits hold the static index and the high 16 bits the dynamic one. Each half has
    // its own start, from which indices move, and its own delta.
    struct Case
    {
        uint32_t packed;
        int staticStart, staticDelta, dynamicStart, dynamicDelta;
        uint32_t expected;
    };
    // An index equal to the start moves, one below it stays. 0xFFFE and 0xFFFF never move, while
    // 0xFFFD is still an ordinary index and becomes 0xFFFE. In the last row 0 - 1 wraps to 0xFFFF
    // inside the low half and must not borrow from the high half.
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
    // The class has to be registered before InitializeAllClasses runs, and both must be done
    // before Produce can make an object by class number.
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
    // These values differ from the defaults, so the checks after ResetDefaults cannot pass by
    // accident.
    settings->GetGISettings().indirectOutputScale = 3.0f;
    settings->GetGISettings().enableRealtimeLightmaps = false;
    settings->GetGISceneMapping().systems.resize(2);
    // The object refers to itself here only because some existing object is needed; nothing but
    // the instance ID is compared.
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
    // Null records with a positive count ask for that many empty records. The 9 stored in record 1
    // before must be gone, so the old contents are not kept.
    settings->SetGIOutputRecords(nullptr, 3);
    ASSERT_EQ(settings->GetGIOutputRecords().size(), 3u);
    EXPECT_EQ(settings->GetGIOutputRecords()[1].ids[2], 0);
    // A negative count is taken as zero even though the record pointer is valid.
    settings->SetGIOutputRecords(records, -4);
    EXPECT_TRUE(settings->GetGIOutputRecords().empty());
    Object::DestroyObjectLocked(settings);
}
} // namespace

namespace
{
// The stored bytes of a table's records: the stream writer's form without its count.
template <class Record> std::vector<uint8_t> StoredRecords(std::vector<Record> records)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // An EXPECT, because an ASSERT cannot be used in a function that returns a value. The four
    // bytes skipped below are the record count the writer puts first.
    EXPECT_TRUE(streamtest::WriteStreamed(records, bytes));
    return std::vector<uint8_t>(bytes.begin() + 4, bytes.end());
}

// Reads one table with the reader's resource-image mode armed: the stream holds the count,
// the byte offset in the image and a marker that must follow them.
template <class Record>
std::vector<Record> ReadFromImage(ResourceImage& image, int32_t count, int32_t offset, size_t& logged)
{
    const int32_t stream[3] = {count, offset, 77};
    // The messages are counted as a difference, so the list need not be cleared and earlier
    // entries do not matter.
    const size_t before = objtest::LoggedMessages().size();
    // Starting with two records makes a refused read visible: the table must end up empty, not
    // merely unchanged.
    std::vector<Record> records(2); // replaced by what is read
    lighttest::ReadWithResourceImage(stream, sizeof(stream), image,
                                     [&](StreamedBinaryRead<false>& reader)
                                     {
                                         reader.Transfer(records, "records");
                                         int32_t marker = 0;
                                         reader.Transfer(marker, "marker");
                                         // If the reader took the records from the stream, or
                                         // consumed more or less than the two numbers, the marker
                                         // would not be read at its place.
                                         EXPECT_EQ(marker, 77) << "the count and the offset take 8 bytes";
                                     });
    logged = objtest::LoggedMessages().size() - before;
    return records;
}

// An image holding 4 filler bytes and then the given bytes.
std::unique_ptr<ResourceImage> ImageOf(const std::vector<uint8_t>& records)
{
    // The filler puts the first record at offset 4, so a reader that ignored the offset would
    // decode 0xEE bytes.
    std::vector<uint8_t> bytes(4, 0xEE);
    bytes.insert(bytes.end(), records.begin(), records.end());
    return lighttest::ResourceImageOf(bytes);
}
} // namespace

TEST(GISceneMapping, ResourceImageTablesAreDecodedFromTheStoredRecordsAndCheckedAgainstTheImage)
{
    GISceneMapping source = MakeGIMapping(3, 500);
    // Every component has its own value, so fields read in the wrong order or at the wrong place
    // do not match.
    source.renderers[1].dynamicLightmapSTInSystem = Vector4f(0.5f, 0.25f, 0.125f, 0.75f);
    source.renderers[1].instanceHash = GIHashOf(0xABCD1234u);
    source.systems[2].atlasOffsetX = 17;
    source.systems[2].atlasOffsetY = -3;
    source.systemAtlases[1].atlasHash = GIHashOf(0x5151u);
    source.terrainChunks = {GITerrainChunksInformation{1, 2, 3}, GITerrainChunksInformation{0, 4, 5}};

    size_t logged = 0;
    {
        auto image = ImageOf(StoredRecords(source.systems));
        const std::vector<GISystemInformation> read =
            ReadFromImage<GISystemInformation>(*image, 3, 4, logged);
        EXPECT_EQ(logged, 0u);
        ASSERT_EQ(read.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
        {
            // rendererIndex and the two hashes differ from record to record, so a wrong record
            // size would show from the second one on.
            EXPECT_EQ(read[i].rendererIndex, source.systems[i].rendererIndex);
            EXPECT_EQ(read[i].rendererSize, 1u);
            EXPECT_EQ(read[i].atlasIndex, source.systems[i].atlasIndex);
            EXPECT_EQ(read[i].inputSystemHash, source.systems[i].inputSystemHash);
            EXPECT_EQ(read[i].radiositySystemHash, source.systems[i].radiositySystemHash);
        }
        EXPECT_EQ(read[2].atlasOffsetX, 17);
        EXPECT_EQ(read[2].atlasOffsetY, -3);
    }
    {
        auto image = ImageOf(StoredRecords(source.systemAtlases));
        const auto read = ReadFromImage<GISystemAtlasInformation>(*image, 2, 4, logged);
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[1].atlasSize, 64);
        EXPECT_EQ(read[1].atlasHash, GIHashOf(0x5151u));
        EXPECT_EQ(read[1].firstSystemId, 2);
    }
    {
        auto image = ImageOf(StoredRecords(source.terrainChunks));
        const auto read = ReadFromImage<GITerrainChunksInformation>(*image, 2, 4, logged);
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[0].numChunksInY, 3);
        EXPECT_EQ(read[1].numChunksInX, 4);
        EXPECT_EQ(read[1].numChunksInY, 5);
    }
    {
        // The references are file-local pairs; written outside a file their identifier in
        // the file is 0, which names no object.
        auto image = ImageOf(StoredRecords(source.renderers));
        const auto read = ReadFromImage<GIRendererInformation>(*image, 3, 4, logged);
        ASSERT_EQ(read.size(), 3u);
        EXPECT_EQ(read[1].renderer.GetInstanceID(), 0);
        EXPECT_EQ(read[1].dynamicLightmapSTInSystem.y, 0.25f);
        EXPECT_EQ(read[1].dynamicLightmapSTInSystem.w, 0.75f);
        EXPECT_EQ(read[2].systemId, 2);
        EXPECT_EQ(read[1].instanceHash, GIHashOf(0xABCD1234u));
    }

    // Records reaching past the image, negative counts or offsets and counts whose size
    // overflows 32 bits are refused with one error and leave the table empty.
    auto image = ImageOf(StoredRecords(source.systems)); // 4 + 3 x 52 bytes
    // A system record takes 52 bytes and the image 160. Three records from 4 end exactly at 160
    // and are accepted, as is an empty table at 160; from 5 they end at 161 and are refused.
    // 0x7FFFFFFF x 52 is 52 short of a multiple of 2^32, so in signed 32 bits it would look like
    // -52. The size must be computed wider.
    struct Case
    {
        int32_t count, offset;
        bool accepted;
    } cases[] = {{3, 4, true},           {2, 56, true},         {0, 160, true}, {3, 5, false},
                 {4, 4, false},          {-1, 4, false},        {1, -4, false}, {1, 160, false},
                 {0x7FFFFFFF, 0, false}, {1, 0x7FFFFFFF, false}};
    for (const Case& c : cases)
    {
        const auto read = ReadFromImage<GISystemInformation>(*image, c.count, c.offset, logged);
        EXPECT_EQ(read.size(), c.accepted ? size_t(c.count) : 0u) << c.count << " at " << c.offset;
        EXPECT_EQ(logged, c.accepted ? 0u : 1u) << c.count << " at " << c.offset;
    }
    // Offset 56 is 4 + 52, the start of the second record, so the second one read here is record 2
    // of the source.
    const auto shifted = ReadFromImage<GISystemInformation>(*image, 2, 56, logged);
    ASSERT_EQ(shifted.size(), 2u);
    EXPECT_EQ(shifted[1].radiositySystemHash, source.systems[2].radiositySystemHash);
}

TEST(GISceneMapping, AManagerReadInResourceImageModeTakesItsRenderersFromTheImage)
{
    // The manager as written, with systems and atlases but no renderer entries; its stream
    // then starts with the renderer count, which the image form replaces by count and offset.
    lighttest::LightingFixtureBase objects;
    LightmapSettings* written = lighttest::NewObjectOf<LightmapSettings>();
    written->Reset();
    GISceneMapping source = MakeGIMapping(1, 900);
    source.renderers[0].dynamicLightmapSTInSystem = Vector4f(1.0f, 2.0f, 3.0f, 4.0f);
    source.renderers[0].instanceHash = GIHashOf(77);
    // The copy loses its renderers while the source keeps them, as they are written into the image
    // later. If the result has a renderer, it can only come from there.
    GISceneMapping stored = source;
    stored.renderers.clear();
    written->GetGISceneMapping() = stored;
    std::vector<uint8_t> stream = lighttest::WriteStreamed<false>(*written);
    int32_t rendererCount = -1;
    // Confirms the layout before the bytes are patched; if another field came first, the edit
    // below would damage it.
    std::memcpy(&rendererCount, stream.data(), 4);
    ASSERT_EQ(rendererCount, 0) << "the stream starts with the mapping's renderer count";
    const int32_t countAndOffset[2] = {1, 4};
    // The 4-byte count becomes 8 bytes, one record at offset 4 of the image. Everything after it
    // keeps its content and only moves by four bytes.
    stream.erase(stream.begin(), stream.begin() + 4);
    stream.insert(stream.begin(), reinterpret_cast<const uint8_t*>(countAndOffset),
                  reinterpret_cast<const uint8_t*>(countAndOffset) + 8);
    auto image = ImageOf(StoredRecords(source.renderers));

    LightmapSettings* read = lighttest::NewObjectOf<LightmapSettings>();
    lighttest::ReadWithResourceImage(stream.data(), stream.size(), *image,
                                     [&](StreamedBinaryRead<false>& reader)
                                     { read->VirtualRedirectTransfer(reader); });

    const GISceneMapping& mapping = read->GetGISceneMapping();
    ASSERT_EQ(mapping.renderers.size(), 1u);
    EXPECT_EQ(mapping.renderers[0].dynamicLightmapSTInSystem.z, 3.0f);
    EXPECT_EQ(mapping.renderers[0].instanceHash, GIHashOf(77));
    EXPECT_EQ(mapping.systems.size(), 1u) << "the tables after it are read from the stream";
    EXPECT_EQ(mapping.systemAtlases.size(), 1u);
    // This value follows the mapping in the stream, so it matches only if the reader stayed in
    // step after the count and offset.
    EXPECT_EQ(read->GetRuntimeCPUUsage(), written->GetRuntimeCPUUsage());
    Object::DestroySingleObject(written);
    Object::DestroySingleObject(read);
}
