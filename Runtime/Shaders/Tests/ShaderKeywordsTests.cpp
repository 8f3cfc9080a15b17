// The keyword registry's fixed built-in indices, its 128-keyword cap and the text forms of
// keyword sets; the render-path flags derived from the capability record.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderSystem.h"

#include "Runtime/Foundation/Tests/CapturedLogLines.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace keywordtest
{
// Gives the tests one shared list of captured log lines, by reference, so a test can empty it
// before the step it watches and count entries afterwards. The list outlives a single test, so a
// test that skips the emptying also counts what earlier code logged.
std::vector<std::string>& KeywordLogLines()
{
    return logcapture::Lines();
}

// Counts entries, not occurrences: an entry holding the needle twice still adds one, because the
// comparison yields 0 or 1. An entry can span several text lines, so a needle may contain line
// breaks.
int CountLinesContaining(const std::string& needle)
{
    int count = 0;
    for (const std::string& line : KeywordLogLines())
        count += line.find(needle) != std::string::npos;
    return count;
}
} // namespace keywordtest

TEST(ShaderKeywordsTest, BuiltinsHaveFixedIndicesAndNewTextsFollowFrom31)
{
    // The registry is shared by the whole process. Without this clean-up, keywords left by an
    // earlier test would hold index 31 and shift the numbers expected below.
    CleanupShaderKeywords();
    InitializeShaderKeywords();
    EXPECT_EQ(FindOrCreateShaderKeyword("SPOT"), 0);
    EXPECT_EQ(FindOrCreateShaderKeyword("SHADOWS_DEPTH"), 6);
    EXPECT_EQ(FindOrCreateShaderKeyword("SHADOWS_CUBE"), 8);
    EXPECT_EQ(FindOrCreateShaderKeyword("FOG_LINEAR"), 20);
    EXPECT_EQ(FindOrCreateShaderKeyword("LOD_FADE_CROSSFADE"), 30);
    // The built-ins fill 0 to 30, so the first unknown text gets 31 and the next distinct one 32.
    // Asking for the same text again must not use up an index.
    EXPECT_EQ(FindOrCreateShaderKeyword("MY_FIRST"), 31);
    EXPECT_EQ(FindOrCreateShaderKeyword("MY_FIRST"), 31) << "a known text keeps its index";
    EXPECT_EQ(FindOrCreateShaderKeyword("fog_linear"), 32) << "texts are case-sensitive";
    EXPECT_EQ(GetShaderKeywordName(31), "MY_FIRST");
    EXPECT_EQ(GetShaderKeywordName(3), "POINT");
    // Only indices 0 to 32 are taken at this point, so 100 is within the cap but unassigned. Both
    // an unassigned and a negative index give an empty name instead of failing.
    EXPECT_EQ(GetShaderKeywordName(100), "");
    EXPECT_EQ(GetShaderKeywordName(-1), "");
}

// The pass code enables and disables these by index, without looking their texts up.
TEST(ShaderKeywordsTest, TheNamedBuiltinIndicesAreTheirTexts)
{
    // Each row pairs a constant with the text it must stand for. The look-up runs from index to
    // text, so a wrong constant shows up as another keyword's name and no new keyword gets
    // registered by accident.
    struct Case
    {
        int index;
        const char* name;
    };
    const Case cases[] = {
        {kShaderKeywordSpot, "SPOT"},
        {kShaderKeywordShadowsOff, "SHADOWS_OFF"},
        {kShaderKeywordShadowsDepth, "SHADOWS_DEPTH"},
        {kShaderKeywordShadowsScreen, "SHADOWS_SCREEN"},
        {kShaderKeywordShadowsCube, "SHADOWS_CUBE"},
        {kShaderKeywordShadowsSoft, "SHADOWS_SOFT"},
        {kShaderKeywordShadowsSplitSpheres, "SHADOWS_SPLIT_SPHERES"},
        {kShaderKeywordShadowsNative, "SHADOWS_NATIVE"},
        {kShaderKeywordShadowsSingleCascade, "SHADOWS_SINGLE_CASCADE"},
        {kShaderKeywordLightmapOff, "LIGHTMAP_OFF"},
        {kShaderKeywordLightmapOn, "LIGHTMAP_ON"},
        {kShaderKeywordDirLightmapOff, "DIRLIGHTMAP_OFF"},
        {kShaderKeywordDirLightmapCombined, "DIRLIGHTMAP_COMBINED"},
        {kShaderKeywordDirLightmapSeparate, "DIRLIGHTMAP_SEPARATE"},
        {kShaderKeywordDynamicLightmapOff, "DYNAMICLIGHTMAP_OFF"},
        {kShaderKeywordDynamicLightmapOn, "DYNAMICLIGHTMAP_ON"},
        {kShaderKeywordLodFadeCrossfade, "LOD_FADE_CROSSFADE"},
    };
    CleanupShaderKeywords();
    InitializeShaderKeywords();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetShaderKeywordName(c.index), c.name);
    }
}

TEST(ShaderKeywordsTest, ShaderSystemStartAndCleanupOwnTheRegistry)
{
    CleanupShaderKeywords();
    InitializeShaderSystem();
    EXPECT_EQ(FindOrCreateShaderKeyword("FROM_THE_FIRST_RUN"), 31);
    // If the registry survived this call, the second run's text would get 32, since 31 would still
    // belong to the first run's keyword.
    CleanupShaderSystemGraphics();
    InitializeShaderSystem();
    EXPECT_EQ(FindOrCreateShaderKeyword("FROM_THE_SECOND_RUN"), 31)
        << "the clean-up dropped the first run's keyword";
    EXPECT_EQ(GetShaderKeywordName(31), "FROM_THE_SECOND_RUN");
    CleanupShaderSystemGraphics();
}

TEST(ShaderKeywordsTest, NameLookUpCreatesTheRegistry)
{
    CleanupShaderKeywords();
    // No initialization comes before this call, so the name look-up itself has to fill in the
    // built-ins before it can answer for index 1.
    EXPECT_EQ(GetShaderKeywordName(1), "DIRECTIONAL");
}

TEST(ShaderKeywordsTest, FullRegistryMapsNewTextsTo127AndLogsEachOnce)
{
    CleanupShaderKeywords();
    // The once-only log set must exist and be empty before the registry overflows, so that a
    // message remembered from earlier cannot suppress the ones counted below.
    CreateLogOnceSet();
    ClearLogOnceSet();
    InitializeShaderKeywords();
    // Fills each remaining slot, KW_31 up to KW_127, leaving the registry exactly full with no
    // overflow yet.
    for (int i = kBuiltinShaderKeywordCount; i < kMaxShaderKeywords; ++i)
        ASSERT_EQ(FindOrCreateShaderKeyword(("KW_" + std::to_string(i)).c_str()), i);
    // Drops whatever was captured during the setup, so the counts cover only the three overflowing
    // calls.
    keywordtest::KeywordLogLines().clear();

    // An overflowing text is not registered; it gets the last index, which still belongs to
    // KW_127. Two different rejected texts therefore share one index, and the name look-up for 127
    // keeps returning KW_127.
    EXPECT_EQ(FindOrCreateShaderKeyword("ONE_TOO_MANY"), 127);
    EXPECT_EQ(FindOrCreateShaderKeyword("ONE_TOO_MANY"), 127);
    EXPECT_EQ(FindOrCreateShaderKeyword("TWO_TOO_MANY"), 127);
    EXPECT_EQ(FindOrCreateShaderKeyword("KW_40"), 40) << "registered texts still resolve";
    EXPECT_EQ(GetShaderKeywordName(127), "KW_127");

    const std::string head =
        "Maximum number (128) of shader keywords exceeded, keyword ONE_TOO_MANY will be "
        "ignored.\nYou will have to delete some shaders or make them use less keywords.\n"
        "Keywords used in project now:";
    EXPECT_EQ(keywordtest::CountLinesContaining(head), 1);
    EXPECT_EQ(keywordtest::CountLinesContaining("keyword TWO_TOO_MANY will be ignored"), 1);
    // The registered keywords follow in byte-wise order: "DIRECTIONAL" before "DIRECTIONAL_COOKIE",
    // "KW_100" before "KW_31", and the rejected text is not among them.
    for (const std::string& line : keywordtest::KeywordLogLines())
    {
        if (line.find(head) == std::string::npos)
            continue;
        // What remains after the fixed head is the keyword list, each name preceded by a blank.
        // The TWO_TOO_MANY message has a different head and was skipped above.
        const std::string list = line.substr(line.find(head) + head.size());
        EXPECT_EQ(list.rfind(" DIRECTIONAL DIRECTIONAL_COOKIE DIRLIGHTMAP_COMBINED", 0), 0u) << list;
        EXPECT_LT(list.find(" KW_100 "), list.find(" KW_31 "));
        EXPECT_EQ(list.find("ONE_TOO_MANY"), std::string::npos);
    }
    // Leaves no full registry behind, as later tests could not register new texts in it.
    CleanupShaderKeywords();
    DestroyLogOnceSet();
}

TEST(ShaderKeywordsTest, KeywordStringsSplitAtSingleBlanks)
{
    CleanupShaderKeywords();
    struct Case
    {
        const char* text;
        std::vector<const char*> keywords;
    };
    // Leading, doubled and trailing blanks must not produce empty keywords: "  A  B " gives just A
    // and B.
    const Case cases[] = {
        {"", {}},
        {"  A  B ", {"A", "B"}},
        {"POINT SHADOWS_DEPTH", {"POINT", "SHADOWS_DEPTH"}},
        {"A\tB", {"A\tB"}},
    };
    for (const Case& c : cases)
    {
        ShaderKeywordSet set;
        set.Enable(99); // cleared by the parse
        ParseShaderKeywordString(c.text, set);
        ShaderKeywordSet expected;
        // The expected set is built through the registry, so the rows need not know which indices
        // A and B receive.
        for (const char* keyword : c.keywords)
            expected.Enable(FindOrCreateShaderKeyword(keyword));
        EXPECT_EQ(set, expected) << "'" << c.text << "'";
        // Equality alone would still hold if two keywords fell on the same index, as both sets
        // would collapse alike; the count exposes that.
        EXPECT_EQ(set.Count(), int(c.keywords.size())) << "'" << c.text << "'";
    }
    EXPECT_EQ(GetShaderKeywordName(FindOrCreateShaderKeyword("A\tB")), "A\tB")
        << "a tab is part of the keyword";
}

TEST(ShaderKeywordsTest, SetsPrintInTextOrder)
{
    CleanupShaderKeywords();
    ShaderKeywordSet set;
    // The old content shows that the output is replaced, not appended to, even for an empty set.
    std::string text = "stale";
    ShaderKeywordSetToString(set, text);
    EXPECT_EQ(text, "");

    ParseShaderKeywordString("SHADOWS_DEPTH POINT FOG_EXP", set);
    EXPECT_EQ(set.Count(), 3);
    ShaderKeywordSetToString(set, text);
    // The order follows the names, not the input or the indices: SHADOWS_DEPTH was given first and
    // comes out last.
    EXPECT_EQ(text, "FOG_EXP POINT SHADOWS_DEPTH");

    std::vector<std::string> names = {"Z", "B", "A"};
    ShaderKeywordNamesToString(names, text);
    EXPECT_EQ(text, "A B Z");
    // Joining keeps the given order. Getting "Z B A" here also proves that the sorting call above
    // left the caller's vector untouched.
    JoinKeywordNames(names, text);
    EXPECT_EQ(text, "Z B A");
    JoinKeywordNames({}, text);
    EXPECT_EQ(text, "");
}

TEST(ShaderKeywordsTest, SetCountsAndComparisonsCoverAllFourWords)
{
    ShaderKeywordSet a, b;
    // The indices sit on word edges, with 32 bits to a word: 0 and 31 are the ends of the first,
    // 32 starts the second, 95 ends the third and 127 ends the fourth.
    for (int index : {0, 31, 32, 95, 127})
        a.Enable(index);
    for (int index : {31, 64, 127})
        b.Enable(index);
    EXPECT_EQ(a.Count(), 5);
    // Shared are 31 and 127. Missing from b are 0, 32 and 95, while only 64 is missing from a, so
    // the missing count depends on the direction.
    EXPECT_EQ(a.CountShared(b), 2);
    EXPECT_EQ(a.CountMissingFrom(b), 3);
    EXPECT_EQ(b.CountMissingFrom(a), 1);
    EXPECT_NE(a, b);
    b.Disable(64);
    for (int index : {0, 32, 95})
        b.Enable(index);
    EXPECT_EQ(a, b);
    // Equal sets must hash alike even when reached by different enable and disable steps, or a
    // hashed container would miss them.
    EXPECT_EQ(ShaderKeywordSetHash()(a), ShaderKeywordSetHash()(b));
}

TEST(GraphicsCapsRenderPathTest, PrePassNeedsLevel30TargetsStencilAndEnoughMemory)
{
    struct Case
    {
        int memoryMB;
        int renderTargets;
        bool prePass;
        bool deferred;
    };
    // The memory limit lies between 449 and 450 MB, yet 0 passes. One render target is enough for
    // the pre-pass path; the deferred path fails with three and works with four.
    const Case cases[] = {
        {449, 4, false, false}, {450, 4, true, true},   {0, 4, true, true},
        {450, 1, true, false},  {8192, 3, true, false},
    };
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        caps.shaderCaps = 30;
        caps.supportsRenderTextures = true;
        caps.supportsRenderTextureFormat[1] = true;
        caps.hasRenderTargetStencil = true;
        caps.hasStencil = true;
        caps.supportedRenderTargetCount = c.renderTargets;
        // The render-path flags are computed here from the fields set above, so those assignments
        // have to come first.
        caps.SharedCapsPostInitialize(c.memoryMB);
        EXPECT_EQ(caps.hasPrePassRenderLoop, c.prePass) << c.memoryMB << " MB";
        EXPECT_EQ(caps.hasDeferredRenderLoop, c.deferred) << c.memoryMB << " MB, " << c.renderTargets;
    }
    // Each requirement alone turns the path off.
    for (int missing = 0; missing < 5; ++missing)
    {
        // A fresh record per round, with one requirement withheld. Memory 0 and four targets pass
        // in the table above, so only the withheld field can turn the paths off.
        GraphicsCaps caps;
        caps.shaderCaps = missing == 0 ? 29 : 30;
        caps.supportsRenderTextures = missing != 1;
        caps.supportsRenderTextureFormat[1] = missing != 2;
        caps.hasRenderTargetStencil = missing != 3;
        caps.hasStencil = missing != 4;
        caps.supportedRenderTargetCount = 4;
        caps.SharedCapsPostInitialize(0);
        EXPECT_FALSE(caps.hasPrePassRenderLoop) << missing;
        EXPECT_FALSE(caps.hasDeferredRenderLoop) << missing;
    }
}

TEST(GraphicsCapsRenderPathTest, DefaultsBeforeAnyDevice)
{
    GraphicsCaps caps;
    EXPECT_EQ(caps.shaderCaps, 20);
    EXPECT_EQ(caps.maxTextureSize, 256);
    EXPECT_EQ(caps.maxRenderTextureSize, 128);
    EXPECT_EQ(caps.supportedRenderTargetCount, 1);
    EXPECT_EQ(caps.maxTexUnits, 8);
    // Texture formats 21 and 22 mark a boundary: the first is on by default, the second off.
    EXPECT_TRUE(caps.supportsTextureFormat[21]);
    EXPECT_FALSE(caps.supportsTextureFormat[22]);
    for (int i = 0; i < kGraphicsCapsRenderTextureFormatCount; ++i)
        EXPECT_EQ(caps.supportsRenderTextureFormat[i], i == 7 || i == 9) << i;
    // All 32 bits are set in this entry by default.
    EXPECT_EQ(caps.depthSampleCountMask[2], 0xFFFFFFFFu);
    EXPECT_FALSE(caps.hasPrePassRenderLoop);
    // Until a device reports them: 16 MB of video memory and no non-power-of-two textures.
    EXPECT_EQ(caps.videoMemoryMB, 16.0f);
    EXPECT_EQ(caps.npotSupport, 0);
    EXPECT_EQ(caps.npotRenderTextureSupport, 0);
}
