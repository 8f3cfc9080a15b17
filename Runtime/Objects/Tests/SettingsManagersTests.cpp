// The player and build settings: defaults, their serialized records in both byte orders and
// as type trees, the fix-ups applied while reading, the aspect-ratio test, the derived level
// file names and scene look-ups, the hash look-ups and the packing of version texts.

#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/ObjectTestsSupport.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Produces one settings object at a time, changes or serializes it, and compares its answers with
// fixed values. The byte order is a template argument of the helpers: one object is written into a
// temporary byte array, a second one reads it, and the read has to end exactly at the last byte.
// The free look-up functions take no manager, so their tests first store the object in the manager
// context and empty the slot afterwards. Objects are destroyed by the test that produced them.
template <typename T> T* NewManager()
{
    objtest::EnsureClassTable();
    classtest::MakeProducible<T>();
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// The byte order is fixed at compile time, so a test with a run-time flag has to name both
// instantiations. A failed write is recorded as a test failure, but the bytes are still returned
// and the test goes on.
template <bool kSwap> dynamic_array<uint8_t> Write(Object& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    EXPECT_TRUE(streamtest::WriteStreamed<kSwap>(object, bytes));
    return bytes;
}

template <bool kSwap> void Read(Object& object, const dynamic_array<uint8_t>& bytes)
{
    // Comparing the end position catches layout errors that field values may hide: a missed
    // alignment or a field of the wrong size leaves the reader short of the last byte or past it.
    EXPECT_EQ(bytes.size(), streamtest::ReadStreamed<kSwap>(object, bytes).end);
}

// Lists the direct children of the root only, in sibling order; the parts of a vector or a nested
// structure do not appear.
std::vector<std::string> FieldNames(Object& object)
{
    TypeTree tree;
    BuildTypeTreeForObject(object, tree, 0);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    return names;
}

// Sets one byte in each eight-byte half, so two keys can differ in either half. Copying bytes
// instead of assigning words keeps the byte positions the same whatever the byte order of the
// host.
Hash128 MakeHash(uint8_t first, uint8_t ninth)
{
    Hash128 hash;
    uint8_t bytes[16] = {};
    bytes[0] = first;
    bytes[8] = ninth;
    std::memcpy(hash.u32, bytes, 16);
    return hash;
}

struct ContextSlot
{
    int slot;
    // The slot is held for the scope, but the manager is not owned: the destructor only stores
    // null, and the test destroys the object itself.
    explicit ContextSlot(int s, Object* manager) : slot(s) { StoreManagerInContext(s, manager); }
    ~ContextSlot() { StoreManagerInContext(slot, nullptr); }
};
} // namespace

TEST(PlayerSettingsTest, ResetGivesTheDocumentedDefaults)
{
    PlayerSettings* settings = NewManager<PlayerSettings>();
    settings->Reset();
    EXPECT_EQ(settings->defaultScreenWidth, 1024);
    EXPECT_EQ(settings->defaultScreenHeight, 768);
    EXPECT_TRUE(settings->defaultIsFullScreen);
    EXPECT_TRUE(settings->defaultIsNativeResolution);
    EXPECT_EQ(settings->displayResolutionDialog, 1);
    EXPECT_TRUE(settings->usePlayerLog);
    EXPECT_TRUE(settings->GetSubmitAnalytics());
    EXPECT_EQ(settings->m_RenderingPath, 1);
    EXPECT_EQ(settings->m_ActiveColorSpace, 0);
    EXPECT_EQ(settings->d3d9FullscreenMode, 1);
    EXPECT_EQ(settings->d3d11FullscreenMode, 1);
    EXPECT_EQ(settings->bundleIdentifier, "com.Company.ProductName");
    EXPECT_EQ(settings->bundleVersion, "1.0");
    EXPECT_TRUE(settings->m_ShowZelvaSplashScreen);
    EXPECT_FALSE(settings->runInBackground);
    Object::DestroySingleObject(settings);
}

TEST(PlayerSettingsTest, TheApplicationIdentityQueriesCopyTheStoredTexts)
{
    // Needs an empty slot at the start, so a manager left in the context by an earlier test would
    // break this check.
    EXPECT_EQ(GetApplicationBundleIdentifier(), "") << "no player settings";
    EXPECT_EQ(GetApplicationBundleVersion(), "");
    PlayerSettings* settings = NewManager<PlayerSettings>();
    settings->Reset();
    StoreManagerInContext(ManagerContext::kPlayerSettings, settings);
    settings->bundleIdentifier = "";
    // Outer spaces and a single backslash would show up any trimming or escaping on the way.
    settings->bundleVersion = " 2.0-beta\\x ";
    EXPECT_EQ(GetApplicationBundleIdentifier(), "") << "a game built without an identifier";
    EXPECT_EQ(GetApplicationBundleVersion(), " 2.0-beta\\x ") << "unchanged";
    settings->bundleIdentifier = "com.Example.Game";
    EXPECT_EQ(GetApplicationBundleIdentifier(), "com.Example.Game");
    // Emptied while the object still exists, so the context never points at a destroyed manager.
    StoreManagerInContext(ManagerContext::kPlayerSettings, nullptr);
    Object::DestroySingleObject(settings);
}

TEST(PlayerSettingsTest, TheRecordHoldsItsEightySixFieldsInFileOrder)
{
    PlayerSettings* settings = NewManager<PlayerSettings>();
    const std::vector<std::string> names = FieldNames(*settings);
    // Must stop the test on failure, because the look-ups below go up to index 85.
    ASSERT_EQ(names.size(), 86u);
    // Spot checks catch reordering that the count misses: moving the field at index 10 to the end
    // keeps 86 names but brings displayResolutionDialog from 24 down to 23.
    const std::pair<size_t, const char*> spots[] = {
        {0, "AndroidProfiler"},      {6, "companyName"},      {7, "productName"},
        {8, "defaultCursor"},        {9, "cursorHotspot"},    {24, "displayResolutionDialog"},
        {37, "Override IPod Music"}, {39, "submitAnalytics"}, {74, "m_SupportedAspectRatios"},
        {77, "preloadedAssets"},     {82, "cloudProjectId"},  {85, "cloudEnabled"}};
    for (const auto& spot : spots)
        EXPECT_EQ(names[spot.first], spot.second) << spot.first;
    Object::DestroySingleObject(settings);
}

TEST(PlayerSettingsTest, RoundTripsInBothByteOrdersAndMapsOldResolutionCodes)
{
    for (bool swapped : {false, true})
    {
        PlayerSettings* source = NewManager<PlayerSettings>();
        source->companyName = "Zelva Test";
        source->productName = "Sample Game";
        // 640 here and true below differ from the 1024 and false of a reset, so a field that was
        // not carried over shows.
        source->defaultScreenWidth = 640;
        source->runInBackground = true;
        source->forceSingleInstance = true;
        source->cloudProjectId = "abc-123";
        source->m_SupportedAspectRatios.m_16_9 = false;
        source->cursorHotspot = Vector2f(2.5f, -1.0f);
        // Has to be a code that reading leaves alone: 1 would come back as 6 and 2 as 0, as the
        // table further down shows.
        source->targetResolution = 3;
        const dynamic_array<uint8_t> bytes = swapped ? Write<true>(*source) : Write<false>(*source);

        PlayerSettings* target = NewManager<PlayerSettings>();
        if (swapped)
            Read<true>(*target, bytes);
        else
            Read<false>(*target, bytes);
        EXPECT_EQ(target->companyName, "Zelva Test");
        EXPECT_EQ(target->productName, "Sample Game");
        EXPECT_EQ(target->defaultScreenWidth, 640);
        EXPECT_TRUE(target->runInBackground);
        EXPECT_TRUE(target->forceSingleInstance);
        EXPECT_EQ(target->cloudProjectId, "abc-123");
        EXPECT_FALSE(target->m_SupportedAspectRatios.m_16_9);
        // Never set in the source, so it shows that clearing the 16:9 flag did not spill into a
        // neighbouring one.
        EXPECT_TRUE(target->m_SupportedAspectRatios.m_Others);
        EXPECT_EQ(target->cursorHotspot.x, 2.5f);
        EXPECT_EQ(target->cursorHotspot.y, -1.0f);
        EXPECT_EQ(target->targetResolution, 3);
        Object::DestroySingleObject(source);
        Object::DestroySingleObject(target);
    }

    // Each pair is the stored code and the value expected after reading. Only 1 and 2 are
    // translated; 0, 3 and 6 stay as they are.
    const int mapping[][2] = {{1, 6}, {2, 0}, {3, 3}, {0, 0}, {6, 6}};
    for (const auto& row : mapping)
    {
        PlayerSettings* source = NewManager<PlayerSettings>();
        PlayerSettings* target = NewManager<PlayerSettings>();
        // The stored code, as old data has it.
        dynamic_array<uint8_t> bytes = Write<false>(*source);
        // The bool padded to four bytes and two four-byte values put targetResolution at byte 12.
        // A field added in front of it moves this offset.
        const size_t offset = 4 + 4 + 4; // bool + align, orientation, device
        // Copies the integer in host order, which is right only because the record was written
        // without swapping.
        std::memcpy(bytes.data() + offset, &row[0], 4);
        Read<false>(*target, bytes);
        EXPECT_EQ(target->targetResolution, row[1]) << "stored " << row[0];
        Object::DestroySingleObject(source);
        Object::DestroySingleObject(target);
    }
}

TEST(PlayerSettingsTest, ConsistencyClampsRenderingPathAndColourSpace)
{
    PlayerSettings* settings = NewManager<PlayerSettings>();
    // Columns are path in, colour space in, path out, colour space out. The path is held to 0..3
    // and the colour space to 0..1: 7 and 5 become 3 and 1, -2 and -3 become 0 and 0, and the last
    // two rows are already in range.
    const int cases[][4] = {{7, 5, 3, 1}, {-2, -3, 0, 0}, {2, 1, 2, 1}, {3, 0, 3, 0}};
    for (const auto& c : cases)
    {
        settings->m_RenderingPath = c[0];
        settings->m_ActiveColorSpace = c[1];
        settings->CheckConsistency();
        EXPECT_EQ(settings->m_RenderingPath, c[2]);
        EXPECT_EQ(settings->m_ActiveColorSpace, c[3]);
    }
    // Without sRGB support the colour space is gamma.
    settings->m_ActiveColorSpace = 1;
    EXPECT_EQ(settings->GetValidatedColorSpace(), 0);
    Object::DestroySingleObject(settings);
}

TEST(PlayerSettingsTest, AspectRatiosAreTestedAgainstTheKnownRatiosThenOthers)
{
    PlayerSettings* settings = NewManager<PlayerSettings>();
    struct Case
    {
        // Same order as the members of AspectRatios, which are filled by position below; as they
        // are all flags, a mix-up would still compile.
        bool r43, r54, r1610, r169, others;
        int width, height;
        bool expected;
    };
    // A known ratio within the tolerance decides, and the last flag counts only when none is near.
    // 1290x1000 is 1.29, which is 0.043 from 4:3 and 0.04 from 5:4, so either flag accepts it;
    // with both off it is refused although others is on. 1000x100 is 10 and near nothing, so
    // others decides.
    const Case cases[] = {
        {true, true, true, false, true, 1920, 1080, false}, // 16:9 refused
        {true, true, true, false, true, 1280, 1024, true},  // 5:4
        {true, true, true, false, true, 1366, 768, false},  // within 0.05 of 16:9
        {true, true, true, true, false, 1000, 100, false},  // no known ratio, others off
        {true, true, true, true, true, 1000, 100, true},
        {false, false, false, false, true, 0, 768, true}, // a zero side skips the known ratios
        {false, false, false, false, false, 1024, 0, false},
        {false, true, false, false, false, 1290, 1000, true}, // 1.29: near 4:3 and 5:4
        {true, false, false, false, false, 1290, 1000, true},
        {false, false, false, false, true, 1290, 1000, false},
    };
    for (const Case& c : cases)
    {
        settings->m_SupportedAspectRatios =
            PlayerSettings::AspectRatios{c.r43, c.r54, c.r1610, c.r169, c.others};
        EXPECT_EQ(settings->IsAspectRatioSupported(c.width, c.height), c.expected)
            << c.width << "x" << c.height;
    }
    Object::DestroySingleObject(settings);
}

TEST(BuildSettingsTest, AFreshObjectDescribesAnEmptyDebugBuildOfVersion160)
{
    BuildSettings* settings = NewManager<BuildSettings>();
    // No reset and no read come first, so these values are set by producing the object.
    EXPECT_EQ(settings->m_Version, "1.6.0");
    EXPECT_EQ(settings->GetPackedVersion(), PackVersionNumber("1.6.0"));
    EXPECT_TRUE(settings->isDebugBuild);
    EXPECT_TRUE(settings->enableDynamicBatching);
    EXPECT_TRUE(settings->usesOnMouseEvents);
    EXPECT_EQ(settings->GetSceneCount(), 0);
    // Compares the whole list, so adding, renaming or moving a field of the record fails here.
    EXPECT_EQ(
        FieldNames(*settings),
        (std::vector<std::string>{"scenes", "preloadedPlugins", "enableDynamicBatching", "isDebugBuild",
                                  "usesOnMouseEvents", "hasClusterRendering", "m_Version", "m_AuthToken",
                                  "runtimeClassHashes", "scriptHashes", "m_GraphicsAPIs"}));
    Object::DestroySingleObject(settings);
}

TEST(BuildSettingsTest, AwakeNamesTheLevelFilesAndScenesAreFoundByNameWithoutCase)
{
    BuildSettings* settings = NewManager<BuildSettings>();
    // FindLevelIndexByName is a free function and finds the scene list through this slot.
    ContextSlot slot(ManagerContext::kBuildSettings, settings);
    settings->scenes = {"folder/Menu.scene", "folder/Level1.scene", "other/Level1.scene"};
    settings->AwakeFromLoad(kDidLoadFromDisk);
    // The first scene has a name of its own, so the numbers lag by one: scene 1 is level0 and
    // scene 2 is level1. Index 3 is past the last scene and gives an empty text.
    EXPECT_EQ(settings->GetLevelFileName(0), "mainData");
    EXPECT_EQ(settings->GetLevelFileName(1), "level0");
    EXPECT_EQ(settings->GetLevelFileName(2), "level1");
    EXPECT_EQ(settings->GetLevelFileName(3), "");
    EXPECT_EQ(settings->GetLevelName(1), "Level1");
    EXPECT_EQ(settings->GetLevelPathName(-1), "");
    EXPECT_EQ(settings->GetLevelPathName(3), "");
    EXPECT_EQ(FindLevelIndexByName("LEVEL1"), 1) << "the first of two equal names";
    EXPECT_EQ(FindLevelIndexByName("menu"), 0);
    // Scene names are compared without folder and extension, so a name that includes the extension
    // finds nothing.
    EXPECT_EQ(FindLevelIndexByName("Menu.scene"), -1);
    EXPECT_EQ(FindLevelIndexByName(""), -1);

    settings->scenes.clear();
    settings->AwakeFromLoad(kDidLoadFromDisk);
    // An empty scene list gets one entry with an empty path on awake, so there is still a first
    // level file to name.
    EXPECT_EQ(settings->GetSceneCount(), 1);
    EXPECT_EQ(settings->GetLevelPathName(0), "");
    EXPECT_EQ(settings->GetLevelFileName(0), "mainData");
    Object::DestroySingleObject(settings);
}

TEST(BuildSettingsTest, RoundTripsAndLooksUpHashesBySortedKey)
{
    for (bool swapped : {false, true})
    {
        BuildSettings* source = NewManager<BuildSettings>();
        source->scenes = {"a/First.scene", "b/Second.scene"};
        source->m_Version = "4.7.2p3";
        source->isDebugBuild = false;
        // Both lists are given in ascending key order: class 1 before 114, and hashes whose first
        // byte is 1 before 2.
        source->runtimeClassHashes = {{1, MakeHash(1, 0)}, {114, MakeHash(114, 0)}};
        source->scriptHashes = {{MakeHash(1, 9), MakeHash(7, 7)}, {MakeHash(2, 0), MakeHash(8, 8)}};
        source->m_GraphicsAPIs = {2, 1};
        const dynamic_array<uint8_t> bytes = swapped ? Write<true>(*source) : Write<false>(*source);
        BuildSettings* target = NewManager<BuildSettings>();
        if (swapped)
            Read<true>(*target, bytes);
        else
            Read<false>(*target, bytes);
        target->AwakeFromLoad(kDidLoadFromDisk);
        // Also holds after the awake, since a list that is not empty gets no extra entry.
        EXPECT_EQ(target->scenes, source->scenes);
        EXPECT_FALSE(target->isDebugBuild);
        EXPECT_EQ(target->GetPackedVersion(), 0x0472A003u);
        EXPECT_EQ(target->m_GraphicsAPIs, (std::vector<int32_t>{2, 1}));
        EXPECT_EQ(target->GetClassHash(114), MakeHash(114, 0));
        // A key between two stored ones gives the zero hash instead of a neighbour's.
        EXPECT_EQ(target->GetClassHash(2), Hash128());
        EXPECT_EQ(target->GetScriptHash(MakeHash(2, 0)), MakeHash(8, 8));
        EXPECT_EQ(target->GetScriptHash(MakeHash(1, 9)), MakeHash(7, 7));
        EXPECT_EQ(target->GetScriptHash(MakeHash(3, 0)), Hash128());
        Object::DestroySingleObject(source);
        Object::DestroySingleObject(target);
    }
}

TEST(BuildSettingsTest, VersionTextsPackIntoOrderedNumbers)
{
    // Digits are packed one per hex digit: two for the first number, one each for the next two,
    // one for the letter, three for the last number. 12.3.4b21 becomes 12, 3, 4, 6, 021. The
    // letter digit is 6 for b, 8 for f and A for p; a text without a letter gets 8 and 000, so
    // 10.2 is 10, 2, 0, 8, 000.
    const std::pair<const char*, uint32_t> cases[] = {
        {"", 0u},
        {"4.7.2p3", 0x0472A003u},
        {"5.0.0.a1", 0x05000491u},
        {"1.6.0", 0x01608000u},
        {"10.2", 0x10208000u},
        {"2.6.1f3", 0x02618003u},
        {"12.3.4b21", 0x12346021u},
        {"3.", 0x03008000u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackVersionNumber(c.first), c.second) << c.first;
    EXPECT_LT(PackVersionNumber("4.7.2a1"), PackVersionNumber("4.7.2b1"));
    // The letter outranks the number after it: 8009 is below A001.
    EXPECT_LT(PackVersionNumber("4.7.2f9"), PackVersionNumber("4.7.2p1"));
    EXPECT_LT(PackVersionNumber("4.7.2p9"), PackVersionNumber("4.7.3a1"));
}
