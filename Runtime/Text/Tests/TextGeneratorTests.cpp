// The UI text generation: the vertex array's size, best fit, placement by anchor and pivot
// with y growing upwards, and the fallback of a too-tall line to the upper row.

#include "Runtime/Text/Tests/TextTestSupport.h"
#include "Runtime/Text/TextGenerator.h"

#include <gtest/gtest.h>

namespace
{
using texttest::DestroyFont;

struct TextGeneratorTest : ::testing::Test
{
    Font* font = nullptr;
    void SetUp() override { font = texttest::NewTableFont({{u'a', 10.0f}, {u' ', 10.0f}, {0xE9, 10.0f}}); }
    void TearDown() override { DestroyFont(font); }
    TextGenerationSettings Settings(const std::string& text)
    {
        TextGenerationSettings s;
        s.text = text;
        s.font = font;
        s.generationExtents = Vector2f(100.0f, 100.0f);
        return s;
    }
};

TEST_F(TextGeneratorTest, WithoutAFontNothingIsPopulated)
{
    TextGeneratorData data;
    TextGenerationSettings settings = Settings("a");
    settings.font = nullptr;
    TextGenerator::Populate(data, settings);
    EXPECT_FALSE(data.populated);
}

TEST_F(TextGeneratorTest, ResultsCoverEveryCharacterAndLine)
{
    TextGeneratorData data;
    // Two-byte UTF-8 characters: the vertex array is sized from the 4 bytes, never overrun.
    TextGenerator::Populate(data, Settings("\xC3\xA9\xC3\xA9"));
    ASSERT_TRUE(data.populated);
    EXPECT_EQ(data.vertexCount, 12);
    EXPECT_EQ(data.vertices.size(), 12u);
    EXPECT_EQ(data.characters.size(), 3u);
    ASSERT_EQ(data.lines.size(), 1u);
    EXPECT_EQ(data.lines[0].height, 12);
    EXPECT_EQ(data.characters[1].charWidth, 10.0f);
    // Upper-left anchor, pivot (0, 0): the block hangs below the box's top, y up (the box
    // carries 0.0001 of slack).
    EXPECT_EQ(data.characters[0].cursorPos.x, 0.0f);
    EXPECT_NEAR(data.characters[0].cursorPos.y, 100.0f, 1e-3f);
    EXPECT_NEAR(data.vertices[0].position.y, 100.0f, 1e-3f);
    EXPECT_NEAR(data.vertices[2].position.y, 90.0f, 1e-3f) << "the glyph's bottom, 10 below";
}

TEST_F(TextGeneratorTest, AnchorsAndPivotPlaceTheBlock)
{
    TextGeneratorData data;
    TextGenerationSettings settings = Settings("aa");
    settings.textAnchor = 4;
    settings.pivot = Vector2f(0.5f, 0.5f);
    TextGenerator::Populate(data, settings);
    // Centred in x around the pivot; the 12-high line centred in the 100-high box.
    EXPECT_NEAR(data.vertices[0].position.x, -10.0f, 1e-3f);
    EXPECT_NEAR(data.vertices[4].position.x, 0.0f, 1e-3f);
    EXPECT_NEAR(data.characters[0].cursorPos.y, 6.0f, 1e-3f);
}

TEST_F(TextGeneratorTest, ALineTallerThanTheBoxMovesToTheUpperRow)
{
    TextGeneratorData data;
    TextGenerationSettings settings = Settings("a");
    settings.textAnchor = 4;
    settings.generationExtents = Vector2f(100.0f, 5.0f);
    TextGenerator::Populate(data, settings);
    ASSERT_TRUE(data.populated);
    EXPECT_NEAR(data.characters[0].cursorPos.y, 5.0f, 1e-3f) << "placed as if anchored upper-centre";
}

TEST_F(TextGeneratorTest, BestFitFindsTheLargestSizeThatFits)
{
    Font* dynamic = texttest::NewDynamicFont(16);
    TextGeneratorData data;
    TextGenerationSettings settings = Settings("aaaa");
    settings.font = dynamic;
    settings.fontSize = 40;
    settings.resizeTextForBestFit = true;
    settings.resizeTextMinSize = 10;
    settings.resizeTextMaxSize = 60;
    settings.generationExtents = Vector2f(1000.0f, 30.0f);
    TextGenerator::Populate(data, settings);
    EXPECT_TRUE(data.populated);
    const int best = data.fontSizeUsedForBestFit;
    EXPECT_GE(best, 10);
    EXPECT_LT(best, 40);
    // One size more does not fit the 30-pixel height; the best one does.
    auto fits = [&](int size)
    {
        TextGeneratorData probe;
        TextGenerationSettings fixed = settings;
        fixed.resizeTextForBestFit = false;
        fixed.fontSize = size;
        TextGenerator::Populate(probe, fixed);
        return probe.lines.size() == 1 && probe.lines[0].height <= 30;
    };
    EXPECT_TRUE(fits(best));
    EXPECT_FALSE(fits(best + 1));

    // A minimum above the maximum makes both limits the minimum.
    settings.resizeTextMinSize = 20;
    settings.resizeTextMaxSize = 12;
    settings.generationExtents = Vector2f(1000.0f, 1000.0f);
    TextGenerator::Populate(data, settings);
    EXPECT_EQ(data.fontSizeUsedForBestFit, 20);
    DestroyFont(dynamic);
}
} // namespace
