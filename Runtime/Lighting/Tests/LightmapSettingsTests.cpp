// The lightmap manager's class (its ID, name and manager slot) and its stored form: field
// order and types, both byte orders, the scene mapping's records without padding and its
// renderer lookup rebuilt on reading, the upgrades of older data and damaged streams.

#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Uses no fixture, so the test registers the class, initialises all classes and sets up the
// manager context itself. The class has to be known before its slot's class ID can be checked.
TEST(LightmapSettingsClass, FillsTheLightmapSlot)
{
    Object::StaticInitialize();
    LightmapSettings::RegisterClass();
    Object::InitializeAllClasses();
    InitializeManagerContext();
    EXPECT_EQ(Object::StringToClassID("LightmapSettings"), 157);
    EXPECT_EQ(GetManagerContext().m_ManagerClassIDs[ManagerContext::kLightmapSettings], 157);
    EXPECT_STREQ(GetManagerClassName(ManagerContext::kLightmapSettings), "LightmapSettings");

    // Produced by its number rather than its C++ type, the way stored data refers to a class.
    Object* manager = Object::Produce(157, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->IsDerivedFrom(LevelGameManager::GetClassIDStatic()));
    StoreManagerInContext(ManagerContext::kLightmapSettings, manager);
    EXPECT_EQ(GetLightmapSettings(), static_cast<LightmapSettings*>(manager));
    // The slot is cleared first, so that it never points at a destroyed object; nothing else
    // cleans up here.
    StoreManagerInContext(ManagerContext::kLightmapSettings, nullptr);
    Object::DestroyObjectLocked(manager);
}

// Sixteen consecutive bytes starting at the seed. The seeds in use lie 20 apart, so no two hashes
// share a byte value, and a swapped, shifted or misplaced hash shows up. The highest, 130 + 15 =
// 145, still fits a byte.
Hash128 LightmapTestHash(uint8_t seed)
{
    Hash128 hash;
    for (int i = 0; i < 16; ++i)
        hash.bytes[i] = uint8_t(seed + i);
    return hash;
}

class LightmapSettingsTest : public ::testing::Test, public lighttest::LightingFixtureBase
{
protected:
    LightmapSettings* Settings()
    {
        // The fixture destroys each of these at the end, so tests may make as many as they like.
        LightmapSettings* settings = lighttest::NewObjectOf<LightmapSettings>();
        settings->Reset();
        Keep(settings);
        return settings;
    }

    // A manager with every stored field away from its default: two lightmaps, a probe
    // reference, and a mapping of two systems whose renderers list one renderer twice.
    LightmapSettings* FilledSettings()
    {
        LightmapSettings* settings = Settings();
        // The textures only lend their instance IDs to the references. They are handed to the
        // fixture's clean-up list when made, and the members are plain pointers for ExpectFilled.
        m_Colour = NewTexture2D(4, 4);
        m_Indirect = NewTexture2D(8, 8);
        m_Renderer = NewTexture2D(2, 2); // any object serves as the renderer reference
        m_Other = NewTexture2D(2, 2);
        // The second entry's indirect texture is left empty on purpose, so that a null reference
        // is stored and read back as well.
        LightmapData first, second;
        first.lightmap = PPtr<Texture2D>(m_Colour);
        first.indirectLightmap = PPtr<Texture2D>(m_Indirect);
        second.lightmap = PPtr<Texture2D>(m_Indirect);
        settings->SetLightmaps({first, second});
        // A texture in the probe slot is enough here, because only the stored ID is compared and
        // the probes are never used.
        settings->SetLightProbes(m_Other);
        // Differs from the mode 1 that the upgrade test expects for older data, so a kept value
        // and a replaced one can be told apart.
        settings->SetLightmapsMode(2);
        settings->SetRuntimeCPUUsage(50);
        // The fractions are exact in binary, which lets ExpectFilled compare the floats for
        // equality.
        GISettings& gi = settings->GetGISettings();
        gi.bounceScale = 2.0f;
        gi.indirectOutputScale = 0.5f;
        gi.albedoBoost = 1.5f;
        gi.temporalCoherenceThreshold = 0.25f;
        gi.environmentLightingMode = 1;
        // Baked off and real-time on is the opposite of what version 1 data is upgraded to, so the
        // upgrade test can see the switch.
        gi.enableBakedLightmaps = false;
        gi.enableRealtimeLightmaps = true;

        GISceneMapping& mapping = settings->GetGISceneMapping();
        GIRendererInformation renderer;
        renderer.renderer = PPtr<Object>(m_Renderer);
        renderer.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.25f, 0.125f, 1.0f);
        renderer.systemId = 1;
        renderer.instanceHash = LightmapTestHash(10);
        GIRendererInformation other = renderer;
        other.renderer = PPtr<Object>(m_Other);
        other.systemId = 0;
        other.instanceHash = LightmapTestHash(30);
        GIRendererInformation again = renderer;
        again.instanceHash = LightmapTestHash(50);
        // m_Other is entry 0 in system 0; m_Renderer is entries 1 and 2, both in system 1. The two
        // entries for m_Renderer differ in their hash alone.
        mapping.renderers = {other, renderer, again};
        // Blocks, atlas index and first system IDs must all point inside the mapping, because a
        // mapping that does not is refused on reading and would come back empty.
        GISystemInformation system;
        system.rendererIndex = 0;
        system.rendererSize = 1;
        system.atlasIndex = 0;
        system.atlasOffsetX = 3;
        system.atlasOffsetY = 4;
        system.inputSystemHash = LightmapTestHash(70);
        system.radiositySystemHash = LightmapTestHash(90);
        // Copied from the first system, then changed in its block, X offset and input hash; the Y
        // offset and radiosity hash stay shared.
        GISystemInformation secondSystem = system;
        secondSystem.rendererIndex = 1;
        secondSystem.rendererSize = 2;
        secondSystem.atlasOffsetX = 64;
        secondSystem.inputSystemHash = LightmapTestHash(110);
        mapping.systems = {system, secondSystem};
        GISystemAtlasInformation atlas;
        atlas.atlasSize = 256;
        atlas.atlasHash = LightmapTestHash(130);
        atlas.firstSystemId = 0;
        mapping.systemAtlases = {atlas};
        GITerrainChunksInformation chunks;
        chunks.firstSystemId = 0;
        chunks.numChunksInX = 2;
        chunks.numChunksInY = 1;
        mapping.terrainChunks = {chunks};
        // Runtime state that is not stored.
        mapping.AddScenePart(7, 0, 2);
        return settings;
    }

    // Needs FilledSettings to have run in the same test, since it compares against the textures
    // made there. A failed ASSERT leaves only this function, so the size checks protect the
    // indexing below them while the calling test carries on.
    void ExpectFilled(const LightmapSettings& read)
    {
        ASSERT_EQ(read.GetLightmaps().size(), 2u);
        EXPECT_EQ(read.GetLightmaps()[0].lightmap.GetInstanceID(), m_Colour->GetInstanceID());
        EXPECT_EQ(read.GetLightmaps()[0].indirectLightmap.GetInstanceID(), m_Indirect->GetInstanceID());
        EXPECT_EQ(read.GetLightmaps()[1].lightmap.GetInstanceID(), m_Indirect->GetInstanceID());
        // An empty reference reads back as instance ID 0.
        EXPECT_EQ(read.GetLightmaps()[1].indirectLightmap.GetInstanceID(), 0);
        EXPECT_EQ(read.GetLightProbes().GetInstanceID(), m_Other->GetInstanceID());
        EXPECT_EQ(read.GetLightmapsMode(), 2);
        EXPECT_EQ(read.GetRuntimeCPUUsage(), 50);
        // The cast only gets past the accessor on a const object; nothing is changed through it.
        const GISettings& gi = const_cast<LightmapSettings&>(read).GetGISettings();
        EXPECT_EQ(gi.bounceScale, 2.0f);
        EXPECT_EQ(gi.indirectOutputScale, 0.5f);
        EXPECT_EQ(gi.albedoBoost, 1.5f);
        EXPECT_EQ(gi.temporalCoherenceThreshold, 0.25f);
        EXPECT_EQ(gi.environmentLightingMode, 1u);
        EXPECT_FALSE(gi.enableBakedLightmaps);
        EXPECT_TRUE(gi.enableRealtimeLightmaps);

        const GISceneMapping& mapping = read.GetGISceneMapping();
        ASSERT_EQ(mapping.renderers.size(), 3u);
        EXPECT_EQ(mapping.renderers[1].renderer.GetInstanceID(), m_Renderer->GetInstanceID());
        EXPECT_EQ(mapping.renderers[1].dynamicLightmapSTInSystem, Vector4f(0.5f, 0.25f, 0.125f, 1.0f));
        EXPECT_EQ(mapping.renderers[1].systemId, 1);
        // The renderer's second entry keeps its own hash: duplicates are stored as they are, not
        // merged.
        EXPECT_EQ(mapping.renderers[2].instanceHash, LightmapTestHash(50));
        ASSERT_EQ(mapping.systems.size(), 2u);
        EXPECT_EQ(mapping.systems[1].rendererIndex, 1u);
        EXPECT_EQ(mapping.systems[1].rendererSize, 2u);
        EXPECT_EQ(mapping.systems[1].atlasOffsetX, 64);
        EXPECT_EQ(mapping.systems[0].atlasOffsetY, 4);
        EXPECT_EQ(mapping.systems[1].inputSystemHash, LightmapTestHash(110));
        EXPECT_EQ(mapping.systems[0].radiositySystemHash, LightmapTestHash(90));
        ASSERT_EQ(mapping.systemAtlases.size(), 1u);
        EXPECT_EQ(mapping.systemAtlases[0].atlasSize, 256);
        EXPECT_EQ(mapping.systemAtlases[0].atlasHash, LightmapTestHash(130));
        ASSERT_EQ(mapping.terrainChunks.size(), 1u);
        EXPECT_EQ(mapping.terrainChunks[0].numChunksInX, 2);
        EXPECT_EQ(mapping.terrainChunks[0].numChunksInY, 1);
        EXPECT_TRUE(mapping.sceneParts.empty()) << "scene parts are not stored";
        // The lookup is rebuilt from the renderers read: the renderer listed twice maps to
        // its first entry.
        EXPECT_EQ(mapping.FindRendererIndex(m_Renderer->GetInstanceID()), 1);
        EXPECT_EQ(mapping.FindRendererIndex(m_Other->GetInstanceID()), 0);
        // Three renderers but two distinct IDs, so the table has two keys.
        EXPECT_EQ(mapping.rendererLookup.size(), 2u);
    }

    // Null until FilledSettings runs. Not owned here: the base class destroys the textures.
    Texture2D* m_Colour = nullptr;
    Texture2D* m_Indirect = nullptr;
    Texture2D* m_Renderer = nullptr;
    Texture2D* m_Other = nullptr;
};

// Lists one level only, as "name:type" in stored order. A nested structure shows up by its type
// and has to be listed by a further call.
std::vector<std::string> LightmapTreeFields(TypeTreeIterator node)
{
    std::vector<std::string> fields;
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        fields.push_back(std::string(child.Name()) + ":" + child.Type());
    return fields;
}

// The element node of an array field ("Array" then "size" and "data").
TypeTreeIterator LightmapTreeElement(TypeTreeIterator vectorNode)
{
    // The first child of the vector node is its "Array" node, and the element description is that
    // node's "data" child.
    TypeTreeIterator array = vectorNode.Children();
    return lighttest::LightingTreeChild(array, "data");
}

TEST_F(LightmapSettingsTest, TypeTreeHasVersionFiveAndTheFieldsInFileOrder)
{
    LightmapSettings* settings = Settings();
    TypeTree tree;
    // A settings object with empty arrays is enough, because the tree describes the element type
    // even when there are no elements.
    BuildTypeTreeForObject(*settings, tree, 0);
    EXPECT_STREQ(tree.Root().Type(), "LightmapSettings");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 5);
    // The whole list is compared at once, so an added, missing, renamed or reordered field fails,
    // as each would change the stored form.
    EXPECT_EQ(LightmapTreeFields(tree.Root()),
              (std::vector<std::string>{"m_EnlightenSceneMapping:EnlightenSceneMapping",
                                        "m_LightProbes:PPtr<LightProbes>", "m_Lightmaps:vector",
                                        "m_LightmapsMode:int", "m_GISettings:GISettings",
                                        "m_RuntimeCPUUsage:int"}));

    TypeTreeIterator gi = lighttest::LightingTreeChild(tree.Root(), "m_GISettings");
    // The GI settings carry a version of their own, apart from the object's 5; the upgrade test
    // lowers each separately.
    EXPECT_EQ(gi.GetNode().m_Version, 2);
    EXPECT_EQ(LightmapTreeFields(gi),
              (std::vector<std::string>{"m_BounceScale:float", "m_IndirectOutputScale:float",
                                        "m_AlbedoBoost:float", "m_TemporalCoherenceThreshold:float",
                                        "m_EnvironmentLightingMode:unsigned int",
                                        "m_EnableBakedLightmaps:bool", "m_EnableRealtimeLightmaps:bool"}));

    TypeTreeIterator lightmaps = lighttest::LightingTreeChild(tree.Root(), "m_Lightmaps");
    TypeTreeIterator lightmap = LightmapTreeElement(lightmaps);
    EXPECT_STREQ(lightmap.Type(), "LightmapData");
    EXPECT_EQ(LightmapTreeFields(lightmap),
              (std::vector<std::string>{"m_Lightmap:PPtr<Texture2D>", "m_IndirectLightmap:PPtr<Texture2D>"}));

    TypeTreeIterator mapping = lighttest::LightingTreeChild(tree.Root(), "m_EnlightenSceneMapping");
    EXPECT_EQ(LightmapTreeFields(mapping),
              (std::vector<std::string>{"m_Renderers:vector", "m_Systems:vector", "m_SystemAtlases:vector",
                                        "m_TerrainChunks:vector"}));
    // The expected type names are those kept in stored data, not the names of the C++ structs, so
    // renaming a struct must not change them.
    struct Element
    {
        const char* field;
        const char* type;
        std::vector<std::string> members;
    };
    const Element elements[] = {
        {"m_Renderers",
         "EnlightenRendererInformation",
         {"renderer:PPtr<Object>", "dynamicLightmapSTInSystem:Vector4f", "systemId:int",
          "instanceHash:Hash128"}},
        {"m_Systems",
         "EnlightenSystemInformation",
         {"rendererIndex:unsigned int", "rendererSize:unsigned int", "atlasIndex:int", "atlasOffsetX:int",
          "atlasOffsetY:int", "inputSystemHash:Hash128", "radiositySystemHash:Hash128"}},
        {"m_SystemAtlases",
         "EnlightenSystemAtlasInformation",
         {"atlasSize:int", "atlasHash:Hash128", "firstSystemId:int"}},
        {"m_TerrainChunks",
         "EnlightenTerrainChunksInformation",
         {"firstSystemId:int", "numChunksInX:int", "numChunksInY:int"}},
    };
    for (const Element& e : elements)
    {
        // Names the row in each failure message; the pointer difference gives its position in the
        // table.
        SCOPED_TRACE(testing::Message() << "row " << (&e - elements) << ": " << e.field);
        TypeTreeIterator element = LightmapTreeElement(lighttest::LightingTreeChild(mapping, e.field));
        // Stops before the type of a missing node is read.
        ASSERT_FALSE(element.IsNull()) << e.field;
        EXPECT_STREQ(element.Type(), e.type);
        EXPECT_EQ(LightmapTreeFields(element), e.members) << e.field;
    }
}

TEST_F(LightmapSettingsTest, EveryStoredFieldSurvivesBothByteOrders)
{
    LightmapSettings* written = FilledSettings();
    const std::vector<uint8_t> little = lighttest::WriteStreamed<false>(*written);
    const std::vector<uint8_t> big = lighttest::WriteStreamed<true>(*written);
    // Guards the test itself: equal streams would mean that no bytes were swapped and one order
    // went untested.
    EXPECT_NE(little, big);
    LightmapSettings* fromLittle = Settings();
    LightmapSettings* fromBig = Settings();
    lighttest::ReadStreamed<false>(*fromLittle, little);
    lighttest::ReadStreamed<true>(*fromBig, big);
    ExpectFilled(*fromLittle);
    ExpectFilled(*fromBig);
    // Writing again also catches what ExpectFilled does not compare, such as the atlas's first
    // system ID.
    EXPECT_EQ(lighttest::WriteStreamed<false>(*fromLittle), little) << "written again byte for byte";

    // The tolerant reader over the type tree reads the same.
    TypeTree tree;
    BuildTypeTreeForObject(*written, tree, 0);
    // The tolerant reader takes the native-order bytes, in the engine's own array type.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(little.begin(), little.end());
    LightmapSettings* tolerant = Settings();
    EXPECT_TRUE(lighttest::ReadTolerant(*tolerant, tree, bytes));
    ExpectFilled(*tolerant);
}

TEST_F(LightmapSettingsTest, MappingRecordsAreStoredWithoutPadding)
{
    // One more record of each table adds exactly its fields' bytes.
    struct Case
    {
        const char* table;
        size_t bytes;
    };
    // Field by field: a renderer is a reference (4 + 8), a four-float vector (16), the system ID
    // (4) and a hash (16), 48 bytes in all; a system is five 4-byte numbers and two hashes, 52; an
    // atlas is 24 and a terrain entry 12. All are multiples of 4, so an extra record does not
    // change the alignment of what follows.
    const Case cases[] = {{"renderers", 4 + 8 + 16 + 4 + 16},
                          {"systems", 5 * 4 + 2 * 16},
                          {"atlases", 4 + 16 + 4},
                          {"terrain chunks", 3 * 4}};
    for (const Case& c : cases)
    {
        LightmapSettings* settings = Settings();
        // Measured on the same object, so everything but the added record cancels out, including
        // the array's count, which is stored even when the array is empty.
        const size_t before = lighttest::WriteStreamed<false>(*settings).size();
        GISceneMapping& mapping = settings->GetGISceneMapping();
        if (std::string(c.table) == "renderers")
            mapping.renderers.emplace_back();
        else if (std::string(c.table) == "systems")
            mapping.systems.emplace_back();
        else if (std::string(c.table) == "atlases")
            mapping.systemAtlases.emplace_back();
        else
            mapping.terrainChunks.emplace_back();
        EXPECT_EQ(lighttest::WriteStreamed<false>(*settings).size(), before + c.bytes) << c.table;
    }
    // A lightmap is two references; the mode is followed by an alignment that the next
    // 4-byte field already meets.
    LightmapSettings* settings = Settings();
    const size_t before = lighttest::WriteStreamed<false>(*settings).size();
    settings->SetLightmaps({LightmapData()});
    // Two references of 12 bytes each: 24 more.
    EXPECT_EQ(lighttest::WriteStreamed<false>(*settings).size(), before + 2 * (4 + 8));
}

TEST_F(LightmapSettingsTest, TolerantReaderUpgradesOlderData)
{
    LightmapSettings* source = FilledSettings();
    source->GetGISettings().enableBakedLightmaps = false;
    TypeTree baseTree;
    BuildTypeTreeForObject(*source, baseTree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Written once in the current layout. The rows below only relabel the version in the type
    // tree, so any change in the values read comes from the upgrade and not from the bytes.
    WriteObjectToBytes(bytes, *source, 0);

    // The bytes hold mode 2, baked off and real-time on. Versions 5 and 4 keep all three, version
    // 3 gets mode 1, and version 1 also has its two switches replaced by baked on and real-time
    // off.
    struct Case
    {
        int version;
        int lightmapsMode;
        bool baked, realtime;
    };
    // Version 3 and older know no lightmaps mode but the default; version 1 had baked
    // lightmaps only.
    for (const Case& c :
         {Case{5, 2, false, true}, Case{4, 2, false, true}, Case{3, 1, false, true}, Case{1, 1, true, false}})
    {
        // A copy per row, so that a changed version does not carry over to the next.
        TypeTree tree = baseTree;
        lighttest::SetTreeVersion(tree, c.version);
        LightmapSettings* target = Settings();
        EXPECT_TRUE(lighttest::ReadTolerant(*target, tree, bytes)) << c.version;
        EXPECT_EQ(target->GetLightmapsMode(), c.lightmapsMode) << c.version;
        EXPECT_EQ(target->GetGISettings().enableBakedLightmaps, c.baked) << c.version;
        EXPECT_EQ(target->GetGISettings().enableRealtimeLightmaps, c.realtime) << c.version;
        // This is the last stored field, so the right value shows that reading still lines up
        // after the upgraded ones.
        EXPECT_EQ(target->GetRuntimeCPUUsage(), 50) << c.version;
    }

    // GI settings of version 1 kept a bool "m_DynamicEnv" in the lighting mode's place: on
    // means real-time (0), off baked (1); absent, it counts as on.
    struct DynamicCase
    {
        int dynamicByte; // -1: the field is absent
        uint32_t mode;
    };
    for (const DynamicCase& c : {DynamicCase{1, 0u}, DynamicCase{0, 1u}, DynamicCase{-1, 0u}})
    {
        // The object stays at version 5 here and only the GI settings go back to 1, so the
        // object's own version 1 upgrade does not interfere.
        TypeTree tree = baseTree;
        TypeTreeIterator gi = lighttest::LightingTreeChild(tree.Root(), "m_GISettings");
        tree.GetNodes()[gi.GetNodeIndex()].m_Version = 1;
        // The recorded size no longer holds once the mode shrinks from four bytes to one.
        tree.GetNodes()[gi.GetNodeIndex()].m_ByteSize = -1;
        TypeTreeIterator mode = lighttest::LightingTreeChild(gi, "m_EnvironmentLightingMode");
        TypeTreeNode& node = tree.GetNodes()[mode.GetNodeIndex()];
        // Fields are matched by name, so under "m_Unused" the byte is still in the stream but the
        // reader finds no "m_DynamicEnv".
        node.m_NameStrOffset = tree.InternString(c.dynamicByte >= 0 ? "m_DynamicEnv" : "m_Unused");
        node.m_TypeStrOffset = tree.InternString("bool");
        node.m_ByteSize = 1;
        // The stream of such data: the 4-byte mode becomes one byte, so the settings end 4
        // bytes sooner (the two bools and the alignment follow it).
        const size_t giStart = bytes.size() - 4 - 24;
        dynamic_array<uint8_t> old(kMemTempAlloc);
        // The stream ends with the CPU usage (4 bytes) after the GI settings (24): four floats
        // (16), the mode (4), two bools and two alignment bytes. This copies everything up to the
        // end of the floats.
        old.assign(bytes.begin(), bytes.begin() + std::ptrdiff_t(giStart + 16));
        // For the absent case the byte is 0 as well. Had it been taken for "off", the mode would
        // be 1, so the expected 0 shows that the default was used.
        old.push_back(uint8_t(c.dynamicByte > 0 ? 1 : 0));
        old.push_back(1); // baked
        old.push_back(1); // real-time
        // Three one-byte bools need one byte of padding to reach the next 4-byte boundary: the
        // settings take 20 bytes instead of 24.
        old.push_back(0); // alignment
        // Moves the CPU usage over unchanged behind the shorter settings.
        for (size_t i = bytes.size() - 4; i < bytes.size(); ++i)
            old.push_back(bytes[i]);
        LightmapSettings* target = Settings();
        // Neither 0 nor 1, so an upgrade that leaves the field alone cannot pass.
        target->GetGISettings().environmentLightingMode = 7;
        EXPECT_TRUE(lighttest::ReadTolerant(*target, tree, old)) << c.dynamicByte;
        EXPECT_EQ(target->GetGISettings().environmentLightingMode, c.mode) << c.dynamicByte;
        // Real-time stays as stored, unlike in version 1 of the whole object, where it is turned
        // off.
        EXPECT_TRUE(target->GetGISettings().enableRealtimeLightmaps) << c.dynamicByte;
        EXPECT_EQ(target->GetRuntimeCPUUsage(), 50) << c.dynamicByte;
    }
}

TEST_F(LightmapSettingsTest, DamagedStreamsStayInsideTheData)
{
    LightmapSettings* source = FilledSettings();
    TypeTree tree;
    BuildTypeTreeForObject(*source, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *source, 0);
    // Cut at every few bytes: the tolerant reader reports leaving the data, never reads past it.
    for (size_t cut = 0; cut < bytes.size(); cut += 7)
    {
        dynamic_array<uint8_t> part(kMemTempAlloc);
        part.assign(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
        // A new object per cut, so nothing left from an earlier partial read can affect this one.
        LightmapSettings* target = Settings();
        EXPECT_FALSE(lighttest::ReadTolerant(*target, tree, part)) << cut;
    }
    // A renderer count far beyond what the bytes hold reads no renderers.
    dynamic_array<uint8_t> huge = bytes;
    // The mapping is the first field and the renderers its first table, so the stream opens with
    // their count. At 48 bytes each, 0x10000000 renderers would need 12 GiB.
    const uint32_t count = 0x10000000u;
    std::memcpy(huge.data(), &count, sizeof(count));
    LightmapSettings* target = Settings();
    // The result is not checked; what matters is that the call returns and how many renderers it
    // leaves.
    lighttest::ReadTolerant(*target, tree, huge);
    // The stream was written with three renderers, so the bound lets through none to three and
    // rejects anything sized by the false count.
    EXPECT_LT(target->GetGISceneMapping().renderers.size(), 4u);
}
} // namespace
