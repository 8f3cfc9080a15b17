#include "Runtime/GfxDevice/FastPropertyName.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using ShaderLab::FastPropertyName;

namespace
{
// Static names as modules declare them: built by static initialisers, before the table.
FastPropertyName g_StaticMainTex("_MainTex");
FastPropertyName g_StaticCutoff("_Cutoff");
FastPropertyName g_StaticMainTexAgain("_MainTex");
FastPropertyName g_StaticWhite("white");

constexpr int32_t kVector = int32_t(FastPropertyName::kBuiltinVectorBits);
constexpr int32_t kMatrix = int32_t(FastPropertyName::kBuiltinMatrixBits);
constexpr int32_t kTexEnv = int32_t(FastPropertyName::kBuiltinTexEnvBits);

int32_t Intern(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

class FastPropertyNameTest : public ::testing::Test
{
protected:
    // A fresh, empty table: the first build also hands out the static names' IDs, so build,
    // drop and build again.
    void SetUp() override
    {
        InitializePropertyNameTable(nullptr);
        CleanupPropertyNameTable(nullptr);
        InitializePropertyNameTable(nullptr);
    }
    void TearDown() override { CleanupPropertyNameTable(nullptr); }
};

TEST_F(FastPropertyNameTest, OrdinaryNamesCountFromZeroAndInternOnce)
{
    struct Case
    {
        const char* name;
        int32_t id;
    };
    const Case cases[] = {
        {"_MainTex", 0}, {"_Color", 1},      {"_MainTex", 0}, // seen before: same ID
        {"_maintex", 2},                                      // case matters
        {"", 3},                                              // the empty text is an ordinary name
        {"_Color", 1},   {"_Glossiness", 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Intern(c.name), c.id) << '"' << c.name << '"';
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FastPropertyName property;
        property.index = c.id;
        EXPECT_STREQ(property.GetName(), c.name);
    }

    // The constructor from text is the same as Init.
    EXPECT_EQ(FastPropertyName("_Color").index, 1);

    // A name seen before costs no allocation.
    size_t before = MemoryManager::GetTotalAllocatedMemory();
    FastPropertyName again;
    again.Init("_Glossiness");
    EXPECT_EQ(MemoryManager::GetTotalAllocatedMemory(), before);
    EXPECT_EQ(again.index, 4);
}

TEST_F(FastPropertyNameTest, BuiltinNamesGetTheirCategoryAndSlot)
{
    struct Case
    {
        const char* name;
        int32_t id;
        const char* readBack;
    };
    const Case cases[] = {
        {"zelva_LightColor0", kVector | 0, "zelva_LightColor0"},
        {"glstate_light0_diffuse", kVector | 0, "zelva_LightColor0"},
        {"zelva_SpecCube1_ProbePosition", kVector | 115, "zelva_SpecCube1_ProbePosition"},
        {"_World2Shadow", kMatrix | 5, "_World2Shadow"},
        {"zelva_World2Shadow", kMatrix | 5, "_World2Shadow"},
        {"zelva_World2Shadow0", kMatrix | 5, "_World2Shadow"},
        {"zelva_MatrixV", kMatrix | 0, "zelva_MatrixV"},
        {"white", kTexEnv | 0, "white"},
        {"_PlanarReflectionTex2", kTexEnv | 23, "_PlanarReflectionTex2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FastPropertyName property(c.name);
        EXPECT_EQ(property.index, c.id) << c.name;
        EXPECT_TRUE(property.IsBuiltin()) << c.name;
        EXPECT_STREQ(property.GetName(), c.readBack);
    }
    EXPECT_TRUE(FastPropertyName("white").IsBuiltinTexEnv());
    EXPECT_TRUE(FastPropertyName("_World2Shadow").IsBuiltinMatrix());
    EXPECT_EQ(FastPropertyName("zelva_World2Shadow3").BuiltinIndex(), 8);

    // Built-in names take no ordinary ID: the first ordinary name is still 0.
    FastPropertyName ordinary("zelva_lightcolor0");
    EXPECT_EQ(ordinary.index, 0);
    EXPECT_FALSE(ordinary.IsBuiltin());
}

TEST_F(FastPropertyNameTest, IdsThatNameNothingReadAsNonInit)
{
    Intern("_OnlyName");
    const int32_t ids[] = {
        -1,
        -5, // both top bits set: a texture-environment slot far past the table
        1,  // past the end of the name list
        kVector | 116,
        kMatrix | 17,
        kTexEnv | 24,
    };
    for (int32_t id : ids)
    {
        FastPropertyName property;
        property.index = id;
        EXPECT_STREQ(property.GetName(), "<noninit>") << id;
    }
    FastPropertyName matrixZero;
    matrixZero.index = int32_t(0x80000000u); // the most negative value is matrix slot 0
    EXPECT_STREQ(matrixZero.GetName(), "zelva_MatrixV");
    EXPECT_FALSE(FastPropertyName().IsValid());
    EXPECT_FALSE(FastPropertyName().IsBuiltin());
}

TEST_F(FastPropertyNameTest, PropertyNameToIdMatchesInit)
{
    EXPECT_EQ(PropertyNameToID("_BumpMap"), 0);
    EXPECT_EQ(PropertyNameToID("_BumpMap"), 0);
    EXPECT_EQ(Intern("_BumpMap"), 0);
    EXPECT_EQ(PropertyNameToID("_Parallax"), 1);
    EXPECT_EQ(PropertyNameToID("white"), kTexEnv);
    EXPECT_EQ(PropertyNameToID(nullptr), -1);
}

TEST_F(FastPropertyNameTest, NullNameLeavesTheIdAlone)
{
    FastPropertyName property;
    property.Init(nullptr);
    EXPECT_EQ(property.index, -1);
    property.Init("_A");
    property.Init(nullptr);
    EXPECT_EQ(property.index, 0);
}

TEST_F(FastPropertyNameTest, AfterCleanupNamesWaitForTheNextTable)
{
    Intern("_Old");
    CleanupPropertyNameTable(nullptr);
    EXPECT_FALSE(IsPropertyNameTableInitialized());
    FastPropertyName stale;
    stale.index = 0;
    EXPECT_STREQ(stale.GetName(), "<noninit>");

    // No table: PropertyNameToID has no ID to give and queues nothing.
    EXPECT_EQ(PropertyNameToID("_NotQueued"), -1);
    // A long-lived name is queued and gets its ID from the next table.
    static FastPropertyName queued;
    queued.index = -1; // a repeated run starts from a fresh name
    queued.Init("_Queued");
    EXPECT_EQ(queued.index, -1);

    InitializePropertyNameTable(nullptr);
    EXPECT_EQ(queued.index, 0);
    EXPECT_STREQ(queued.GetName(), "_Queued");
    EXPECT_EQ(Intern("_Old"), 1); // the old table's names are gone
}

// Static names of the program, through the process-wide start-up list, in a fresh process.
TEST(FastPropertyNameDeathTest, StaticNamesGetTheirIdsFromTheStartupList)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool waited = !IsPropertyNameTableInitialized() && g_StaticMainTex.index == -1 &&
                          g_StaticCutoff.index == -1 && g_StaticWhite.index == -1;
            StartupCallbackRegistry::ExecuteInitializations();
            bool assigned = IsPropertyNameTableInitialized() && g_StaticMainTex.index >= 0 &&
                            g_StaticMainTexAgain.index == g_StaticMainTex.index &&
                            g_StaticCutoff.index > g_StaticMainTex.index && g_StaticWhite.index == kTexEnv &&
                            std::strcmp(g_StaticCutoff.GetName(), "_Cutoff") == 0 &&
                            PropertyNameToID("_MainTex") == g_StaticMainTex.index;
            StartupCallbackRegistry::ExecuteCleanup();
            bool cleaned = !IsPropertyNameTableInitialized();
            std::fprintf(stderr, "waited %d assigned %d cleaned %d\n", waited, assigned, cleaned);
            ::_exit(waited && assigned && cleaned ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// More names than the fixed queue holds are all kept, in order.
TEST(FastPropertyNameDeathTest, QueueBeyondFiveHundredNames)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            constexpr int kCount = 620;
            static char texts[kCount][16];
            static FastPropertyName names[kCount];
            for (int i = 0; i < kCount; ++i)
            {
                std::snprintf(texts[i], sizeof(texts[i]), "_Queued%d", i);
                names[i].Init(texts[i]);
            }
            // A long-lived object queued twice ends with the later text.
            static FastPropertyName twice;
            twice.Init("_First");
            twice.Init("_Second");
            InitializePropertyNameTable(nullptr);
            int bad = 0;
            for (int i = 0; i < kCount; ++i)
            {
                if (std::strcmp(names[i].GetName(), texts[i]) != 0)
                    ++bad;
                if (i > 0 && names[i].index <= names[i - 1].index)
                    ++bad;
            }
            if (std::strcmp(twice.GetName(), "_Second") != 0)
                ++bad;
            std::fprintf(stderr, "bad %d\n", bad);
            ::_exit(bad == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace
