// Variant choice by keyword score, device programs made on first use, failed variants
// remembered and removed, and the variant cache.

#include "Runtime/Shaders/ShaderLabProgram.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Looking a name up again yields the same keyword, so sets built by separate calls from the same
// names compare equal. The expectations below rely on that.
ShaderKeywordSet VariantKeywords(const std::vector<const char*>& names)
{
    ShaderKeywordSet set;
    for (const char* name : names)
        set.Enable(FindOrCreateShaderKeyword(name));
    return set;
}

// The variant has only its text at first. Its device program is made when a match first chooses
// it, unless a test sets one beforehand. The program it is added to takes ownership.
ShaderLab::SubProgram* NewVariantProgram(const char* text, const std::vector<const char*>& keywords)
{
    ShaderLab::SubProgram* subProgram = new ShaderLab::SubProgram(text, nullptr);
    subProgram->SetKeywords(VariantKeywords(keywords));
    return subProgram;
}
} // namespace

// A variant gains 1 for each keyword it shares with the request and loses 16 for each keyword the
// request lacks. A requested keyword that the variant does not have costs nothing. {A, X} against
// {A} thus scores 1 - 16 = -15.
TEST(ShaderLabProgramTest, BestMatchScoresSharedKeywordsAgainstExtraOnes)
{
    struct Case
    {
        std::vector<std::vector<const char*>> variants;
        std::vector<const char*> requested;
        int expected;
    };
    // In the fifth row the scores are -16, -15 and 1, so index 2 wins. The last row has no
    // variants, which gives -1.
    const Case cases[] = {
        {{{}, {"A"}}, {"A"}, 1},                        // scores 0 and 1
        {{{}, {"A"}}, {}, 0},                           // scores 0 and -16
        {{{"A", "B"}, {"A", "C"}}, {"A", "B", "C"}, 0}, // a tie goes to the first
        {{{"A", "X"}}, {"A"}, 0},                       // -15, but the only variant
        {{{"X"}, {"A", "X"}, {"A"}}, {"A"}, 2},
        {{}, {"A"}, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        std::vector<ShaderKeywordSet> variants;
        for (const std::vector<const char*>& names : c.variants)
            variants.push_back(VariantKeywords(names));
        // The third argument lists the failed sets. It is empty here, so the rows test the score
        // alone.
        EXPECT_EQ(ShaderLab::FindBestMatchingVariant(variants, VariantKeywords(c.requested), {}), c.expected);
    }
    // A failed set never wins, even as the only candidate.
    const std::vector<ShaderKeywordSet> variants = {VariantKeywords({}), VariantKeywords({"A"})};
    // {A} would win with 1, but it is on the failed list, so the plain variant at index 0 wins
    // with 0.
    EXPECT_EQ(ShaderLab::FindBestMatchingVariant(variants, VariantKeywords({"A"}), {VariantKeywords({"A"})}),
              0);
    EXPECT_EQ(ShaderLab::FindBestMatchingVariant({VariantKeywords({"A"})}, VariantKeywords({"A"}),
                                                 {VariantKeywords({"A"})}),
              -1);
}

TEST(ShaderLabProgramTest, ChosenVariantIsCreatedOnceAndCached)
{
    shaderlabtest::ShaderLabRecordingDevice device;
    ShaderLab::Program* program = new ShaderLab::Program(2, 1);
    program->AddSubProgram(NewVariantProgram("plain", {}));
    program->AddSubProgram(NewVariantProgram("with-a", {"A"}));
    EXPECT_TRUE(program->IsUsable());

    ShaderKeywordSet actual;
    int status = -1;
    // "with-a" scores 1 and "plain" scores 0. B belongs to neither variant and does not affect the
    // choice.
    ShaderLab::SubProgram* chosen =
        program->GetMatchingSubProgram(VariantKeywords({"A", "B"}), actual, status);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(status, ShaderLab::Program::kMatchOK);
    // The set handed back is that of the chosen variant, not the requested one, so B is missing
    // from it.
    EXPECT_EQ(actual, VariantKeywords({"A"}));
    ASSERT_NE(chosen->GetGpuProgram(), nullptr);
    EXPECT_TRUE(chosen->GetProgramText().empty()) << "the text is freed once the device program exists";

    ShaderKeywordSet again;
    // The same request gives the same object and the same set. The single created text below shows
    // that the second call made no device program and that "plain" was never made.
    EXPECT_EQ(program->GetMatchingSubProgram(VariantKeywords({"A", "B"}), again, status), chosen);
    EXPECT_EQ(again, VariantKeywords({"A"}));
    EXPECT_EQ(device.createdTexts, std::vector<std::string>{"with-a"});
    program->Release();
    // Both variants are torn down on the device, though only one of them ever had a device program
    // to destroy.
    EXPECT_EQ(device.destroyedSubPrograms, 2);
    EXPECT_EQ(device.destroyedTexts, std::vector<std::string>{"with-a"});
}

TEST(ShaderLabProgramTest, FailedVariantIsReportedThenAvoidedAndRemoved)
{
    // The device is declared before the program, so it is destroyed after it. The program's
    // destructor still finds this device as the current one.
    shaderlabtest::ShaderLabRecordingDevice device;
    device.failingTexts.insert("with-a");
    ShaderLab::Program program(2, 2);
    program.AddSubProgram(NewVariantProgram("plain", {}));
    program.AddSubProgram(NewVariantProgram("with-a", {"A"}));

    ShaderKeywordSet actual;
    int status = 0;
    ShaderLab::SubProgram* chosen = program.GetMatchingSubProgram(VariantKeywords({"A"}), actual, status);
    EXPECT_EQ(status, ShaderLab::Program::kMatchFailedOnDevice);
    // A failed match still returns the variant and its keywords. Callers must go by the status,
    // not by a null check.
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(actual, VariantKeywords({"A"}));
    EXPECT_EQ(program.GetFailedKeywords(), std::vector<ShaderKeywordSet>{VariantKeywords({"A"})});

    // Not cached: the next request picks the next best variant.
    chosen = program.GetMatchingSubProgram(VariantKeywords({"A"}), actual, status);
    EXPECT_EQ(status, ShaderLab::Program::kMatchOK);
    EXPECT_EQ(actual, ShaderKeywordSet());

    program.RemoveVariants(program.GetFailedKeywords());
    EXPECT_EQ(program.GetSubProgramCount(), 1u);
    EXPECT_EQ(program.GetKeywordSets()[0], ShaderKeywordSet());
    // The removal tears down the variant at once, not when the program ends.
    EXPECT_EQ(device.destroyedSubPrograms, 1);
    chosen = program.GetMatchingSubProgram(VariantKeywords({"A"}), actual, status);
    EXPECT_EQ(chosen, program.GetSubProgram(0)) << "the cache was emptied by the removal";
}

TEST(ShaderLabProgramTest, VariantRejectedWhenAddedLeavesTheProgramUnusable)
{
    shaderlabtest::ShaderLabRecordingDevice device;
    ShaderLab::Program program(1, 1);
    EXPECT_FALSE(program.IsUsable()) << "never offered";
    ShaderLab::SubProgram* subProgram = NewVariantProgram("bad", {"A"});
    // With a device program already set, the variant is judged when it is added and not at its
    // first match.
    subProgram->SetGpuProgram(new shaderlabtest::RecordedGpuProgram("bad", true));
    program.AddSubProgram(subProgram);
    EXPECT_FALSE(program.IsUsable());
    EXPECT_EQ(program.GetFailedKeywords(), std::vector<ShaderKeywordSet>{VariantKeywords({"A"})});
    // The rejected device program is released during the add, while its keywords stay on the
    // failed list.
    EXPECT_EQ(device.destroyedTexts, std::vector<std::string>{"bad"});

    // The null device counts every variant as supported.
    shaderlabtest::ShaderLabRecordingDevice nullDevice(kGfxRendererNull);
    nullDevice.failingTexts.insert("bad");
    ShaderLab::Program onNull(1, 1);
    ShaderLab::SubProgram* kept = NewVariantProgram("bad", {});
    // The program is marked as failed exactly as above, so the renderer type alone accounts for
    // the different outcome.
    kept->SetGpuProgram(new shaderlabtest::RecordedGpuProgram("bad", true));
    onNull.AddSubProgram(kept);
    EXPECT_TRUE(onNull.IsUsable());
    ShaderKeywordSet actual;
    int status = -1;
    EXPECT_EQ(onNull.GetMatchingSubProgram(ShaderKeywordSet(), actual, status), kept);
    EXPECT_EQ(status, ShaderLab::Program::kMatchOK);
}

TEST(ShaderLabProgramTest, ShadowFlagFollowsTheShadowKeywords)
{
    shaderlabtest::ShaderLabRecordingDevice device;
    ShaderLab::Program program(2, 1);
    program.AddSubProgram(NewVariantProgram("a", {"POINT"}));
    // The flag is refreshed after each add and before it is read. POINT leaves it clear, and
    // SHADOWS_CUBE sets it.
    program.UpdateShadowFlag();
    EXPECT_FALSE(program.HasShadowVariants());
    program.AddSubProgram(NewVariantProgram("b", {"SHADOWS_CUBE"}));
    program.UpdateShadowFlag();
    EXPECT_TRUE(program.HasShadowVariants());
}
