/*
 * Exercises the font atlas through its static calls: every test gets a fresh 256 x 256 atlas
 * holding one font, sets size and effects on the current state, then draws or measures text.
 * Drawing walks a text iterator and fills the font's glyph cache, so the tests read the glyph
 * count and the glyph records to see what was rasterised. Errors arrive through a callback that
 * appends their codes to a vector in the fixture. Glyph indices follow the order in which the
 * glyphs were first drawn.
 */
#include "Plugin/promo/UI/FontAtlas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Plugin/promo/UI/DebugFontData.h"

namespace
{
using nbprv::FontAtlas;

// GoogleTest builds a new fixture for each test, so the cache, the state stack and the recorded
// errors never carry over.
class FontAtlasTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FontAtlas::Params params;
        params.width = 256;
        params.height = 256;
        params.flags = FontAtlas::kZeroTopLeft;
        atlas = FontAtlas::Create(params);
        ASSERT_NE(atlas, nullptr);
        font = FontAtlas::AddFontMemory(atlas, "debug", const_cast<uint8_t*>(nbx::kDebugFontData),
                                        int32_t(nbx::kDebugFontDataSize), false);
        // The tests count on index 0 for this font, as a fallback and as the result of FindFont.
        ASSERT_EQ(font, 0);
        // Installed after the font is loaded, so errors holds just what a test provokes. The atlas
        // is given a pointer to the vector; TearDown destroys the atlas while the vector still
        // lives.
        FontAtlas::SetErrorCallback(
            atlas, [](void* user, int error, int) { static_cast<std::vector<int>*>(user)->push_back(error); },
            &errors);
    }
    void TearDown() override { FontAtlas::Destroy(atlas); }

    // Runs a drawing iteration and returns the glyph indices it reported.
    std::vector<int> Draw(const char* text)
    {
        std::vector<int> indices;
        FontAtlas::TextIter iter;
        FontAtlas::Quad q;
        // The last argument 0 selects drawing, which adds missing glyphs to the cache; the
        // measuring test passes 1.
        if (!FontAtlas::TextIterInit(atlas, &iter, 0, 0, text, nullptr, 0))
            return indices;
        // A character without a glyph still makes a step and reports -1, so the size of the result
        // counts steps, not cached glyphs.
        while (FontAtlas::TextIterNext(atlas, &iter, &q))
            indices.push_back(iter.prevGlyphIndex);
        return indices;
    }

    FontAtlas* atlas = nullptr;
    int font = -1;
    std::vector<int> errors;
};

TEST_F(FontAtlasTest, EffectsAreClampedToTwentyInTheCacheKey)
{
    FontAtlas::SetSize(atlas, 20.0f);
    FontAtlas::SetBlur(atlas, 25.0f);
    ASSERT_EQ(Draw("A").size(), 1u);
    ASSERT_EQ(FontAtlas::GetGlyphCount(atlas, font), 1);
    EXPECT_EQ(FontAtlas::GetGlyphs(atlas, font)[0].blur, 20);
    // Blur 20 finds the same cached glyph; blur 19 is another one.
    FontAtlas::SetBlur(atlas, 20.0f);
    Draw("A");
    EXPECT_EQ(FontAtlas::GetGlyphCount(atlas, font), 1);
    FontAtlas::SetBlur(atlas, 19.0f);
    Draw("A");
    EXPECT_EQ(FontAtlas::GetGlyphCount(atlas, font), 2);
    // A dilated glyph keeps its coverage inside its cell.
    FontAtlas::SetBlur(atlas, 0.0f);
    FontAtlas::SetDilate(atlas, 3.0f);
    Draw("W");
    // Index 2, because the A with blur 20 and the A with blur 19 took 0 and 1.
    const FontAtlas::Glyph& dilated = FontAtlas::GetGlyphs(atlas, font)[2];
    EXPECT_EQ(dilated.dilate, 3);
    int width = 0, height = 0;
    const uint8_t* image = FontAtlas::GetTextureData(atlas, &width, &height);
    int covered = 0;
    // The cell is half-open: x1 and y1 lie just outside it. Rows are width bytes apart, with one
    // byte of coverage per pixel.
    for (int y = dilated.y0; y < dilated.y1; ++y)
        for (int x = dilated.x0; x < dilated.x1; ++x)
            covered += image[y * width + x] != 0;
    EXPECT_GT(covered, 0);
}

TEST_F(FontAtlasTest, TheStateStackHoldsTwentyStates)
{
    // A new atlas already has one state, so 19 pushes fill the stack: 1 + 19 = 20.
    for (int i = 0; i < 19; ++i)
        FontAtlas::PushState(atlas);
    EXPECT_EQ(FontAtlas::GetStateCount(atlas), 20);
    FontAtlas::SetSize(atlas, 33.0f);
    // A 21st state is refused with error 3, and the top state stays current with its size of 33.
    FontAtlas::PushState(atlas);
    EXPECT_EQ(FontAtlas::GetStateCount(atlas), 20);
    EXPECT_EQ(FontAtlas::GetState(atlas)->size, 33.0f);
    EXPECT_EQ(errors, (std::vector<int>{3}));
    for (int i = 0; i < 19; ++i)
        FontAtlas::PopState(atlas);
    // The loop went from 20 states back to 1. The last state cannot be popped, so this call
    // reports error 4 and the count stays 1.
    FontAtlas::PopState(atlas);
    EXPECT_EQ(FontAtlas::GetStateCount(atlas), 1);
    EXPECT_EQ(errors, (std::vector<int>{3, 4}));
}

TEST_F(FontAtlasTest, TextBelowTwoTenthsOfAPixelHasNoGlyphs)
{
    FontAtlas::SetSize(atlas, 0.19f);
    EXPECT_EQ(Draw("Ab"), (std::vector<int>{-1, -1}));
    EXPECT_EQ(FontAtlas::GetGlyphCount(atlas, font), 0);
    // Measuring reports index 0 and does not advance.
    FontAtlas::TextIter iter;
    FontAtlas::Quad q;
    // Measuring starts at x = 5, so a pen that does not move shows as nextx 5.
    ASSERT_TRUE(FontAtlas::TextIterInit(atlas, &iter, 5, 0, "Ab", nullptr, 1));
    while (FontAtlas::TextIterNext(atlas, &iter, &q))
    {
        EXPECT_EQ(iter.prevGlyphIndex, 0);
        EXPECT_EQ(iter.nextx, 5.0f);
    }
    // The result is the advance from the start position, hence 0 and not 5.
    EXPECT_EQ(FontAtlas::TextBounds(atlas, 5, 0, "Ab", nullptr, nullptr), 0.0f);
}

TEST_F(FontAtlasTest, Utf8DecodingSkipsBadSequencesAndUnfinishedTails)
{
    FontAtlas::SetSize(atlas, 16.0f);
    struct Case
    {
        std::string text;
        size_t glyphs;
    };
    // The literal with \xFF is split in two because a hex escape takes every hex digit that
    // follows, and b would be one of them.
    const Case cases[] = {
        {"\xC3\xA9", 1},     // e acute, two bytes
        {"\xE2\x82\xAC", 1}, // euro sign, three bytes
        {"a\xFF"
         "b",
         2},                  // an invalid byte is dropped, the decoding goes on
        {"a\xC3", 1},         // an unfinished sequence at the end gives no glyph
        {"\xED\xA0\x80z", 1}, // an encoded surrogate is rejected
    };
    for (const Case& c : cases)
        EXPECT_EQ(Draw(c.text.c_str()).size(), c.glyphs) << c.text;
}

TEST_F(FontAtlasTest, MeasuringNeverRasterises)
{
    FontAtlas::SetSize(atlas, 24.0f);
    float bounds[4];
    const float advance = FontAtlas::TextBounds(atlas, 0, 0, "Hello", nullptr, bounds);
    EXPECT_GT(advance, 0.0f);
    EXPECT_LT(bounds[0], bounds[2]);
    EXPECT_LT(bounds[1], bounds[3]);
    EXPECT_EQ(FontAtlas::GetGlyphCount(atlas, font), 0);
    // The drawn text has the same advance.
    FontAtlas::TextIter iter;
    FontAtlas::Quad q;
    ASSERT_TRUE(FontAtlas::TextIterInit(atlas, &iter, 0, 0, "Hello", nullptr, 0));
    // Only the pen matters here: nextx holds the whole advance once the iterator has run out, and
    // a start at 0 makes it comparable with TextBounds.
    while (FontAtlas::TextIterNext(atlas, &iter, &q))
    {
    }
    EXPECT_EQ(iter.nextx, advance);
    EXPECT_EQ(FontAtlas::GetGlyphCount(atlas, font), 4); // H, e, l, o
}

TEST_F(FontAtlasTest, ExpandKeepsGlyphsAndResetDropsThem)
{
    FontAtlas::SetSize(atlas, 30.0f);
    Draw("ABC");
    // Copied by value, so that the record of the B from before the expansion can be compared with
    // the later one.
    const FontAtlas::Glyph before = FontAtlas::GetGlyphs(atlas, font)[1];
    int dirty[4];
    // Takes the dirty area left by the three new glyphs; otherwise the check after the unchanged
    // expansion would see it.
    FontAtlas::ValidateTexture(atlas, dirty);
    EXPECT_EQ(FontAtlas::ExpandAtlas(atlas, 128, 128), 1); // not larger: unchanged
    EXPECT_EQ(FontAtlas::ValidateTexture(atlas, dirty), 0);
    EXPECT_EQ(FontAtlas::ExpandAtlas(atlas, 512, 256), 1);
    int w = 0, h = 0;
    FontAtlas::GetAtlasSize(atlas, &w, &h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 256);
    const FontAtlas::Glyph after = FontAtlas::GetGlyphs(atlas, font)[1];
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0);
    // After growing, the old content is reported dirty: from the origin across the old width of
    // 256, and down at least to the bottom of the B.
    ASSERT_EQ(FontAtlas::ValidateTexture(atlas, dirty), 1);
    EXPECT_EQ(dirty[0], 0);
    EXPECT_EQ(dirty[1], 0);
    EXPECT_EQ(dirty[2], 256);
    EXPECT_GE(dirty[3], before.y1);

    EXPECT_EQ(FontAtlas::ResetAtlas(atlas, 256, 256), 1);
    EXPECT_EQ(FontAtlas::GetGlyphCount(atlas, font), 0);
    const uint8_t* image = FontAtlas::GetTextureData(atlas, &w, &h);
    // The 2 x 2 white cell is packed first again.
    EXPECT_EQ(image[0], 255);
    // Pixel (1, 1), the far corner of the white cell; image[2] is pixel (2, 0), just outside it.
    EXPECT_EQ(image[1 + w], 255);
    EXPECT_EQ(image[2], 0);
}

TEST_F(FontAtlasTest, BadFontDataIsRefused)
{
    std::vector<uint8_t> garbage(4096, 0x5A);
    EXPECT_EQ(FontAtlas::AddFontMemory(atlas, "garbage", garbage.data(), int32_t(garbage.size()), false), -1);
    // The first 200 bytes of the valid font: the start is right, but the data ends too early.
    std::vector<uint8_t> truncated(nbx::kDebugFontData, nbx::kDebugFontData + 200);
    EXPECT_EQ(FontAtlas::AddFontMemory(atlas, "cut", truncated.data(), int32_t(truncated.size()), false), -1);
    EXPECT_EQ(FontAtlas::AddFontMemory(atlas, "none", nullptr, 0, false), -1);
    EXPECT_EQ(FontAtlas::GetFontCount(atlas), 1);
    EXPECT_EQ(FontAtlas::FindFont(atlas, "debug"), 0);
    EXPECT_EQ(FontAtlas::FindFont(atlas, "garbage"), -1);
    // Fallbacks outside the font list are ignored; clearing the state empties the list.
    FontAtlas::AddFallback(atlas, 5);
    // With one font loaded, index 5 is out of range and index 0 is valid, so one fallback is
    // counted.
    FontAtlas::AddFallback(atlas, 0);
    EXPECT_EQ(FontAtlas::GetState(atlas)->nfallbacks, 1);
    FontAtlas::ClearState(atlas);
    EXPECT_EQ(FontAtlas::GetState(atlas)->nfallbacks, 0);
}
} // namespace
