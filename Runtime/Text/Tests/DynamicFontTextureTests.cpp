// A dynamic font's glyph cache: rotation of wide glyphs, packing into blocks, growth of the
// texture, its limit, the texels written and the notification of scripts.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Text/Tests/TextTestSupport.h"
#include "Runtime/Textures/Image.h"

#include <gtest/gtest.h>

#include <cctype>
#include <numeric>

namespace
{
using texttest::DestroyFont;
using texttest::NewDynamicFont;
using texttest::ScopedFontCaps;

// Covers both paths of StoreGlyphBitmap: a glyph wider than high is turned and returns true, a
// square one is only copied and returns false.
TEST(GlyphStorage, WideGlyphsAreStoredRotated)
{
    // A 20 x 10 glyph whose pixel value is 10 x row + column / 2 (unique enough to follow).
    std::vector<uint8_t> glyph(20 * 10);
    // Each pixel holds its own index, 0 to 199. That fits a byte without repeats, so a value found
    // in the output names its source pixel.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            glyph[y * 20 + x] = static_cast<uint8_t>(y * 20 + x);
    std::vector<uint8_t> stored;
    int width = 0, height = 0;
    EXPECT_TRUE(StoreGlyphBitmap(glyph.data(), 20, 10, 20, stored, width, height));
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 20);
    // Source (x 0, y 0) lands at row 19, column 9; source (19, 9) at row 0, column 0.
    EXPECT_EQ(stored[19 * 10 + 9], glyph[0]);
    // The first stored byte is the last source pixel, 199, and the last stored byte is the first
    // one, 0.
    EXPECT_EQ(stored[0], glyph[9 * 20 + 19]);

    // A square glyph with a padded pitch is copied tight, not rotated.
    std::vector<uint8_t> square(12 * 10, 7);
    // The source rows are 12 bytes apart but only 10 are glyph, so the result has 10 x 10 = 100
    // bytes, not the 120 of the input.
    EXPECT_FALSE(StoreGlyphBitmap(square.data(), 10, 10, 12, stored, width, height));
    EXPECT_EQ(width, 10);
    EXPECT_EQ(stored.size(), 100u);
}

// Follows the packer's state through three placements and a refusal. The steps build on each
// other, so their order matters.
TEST(GlyphPacking, GlyphsGoToCandidateCornersAndBlocksFollowEachOther)
{
    Font* font = texttest::New<Font>();
    GlyphPackingState& s = font->GetPackingState();
    // The block size is set before the reset, so that packing starts in an empty block of 64.
    s.blockSize = 64;
    font->ResetGlyphPacking();
    int x = -1, y = -1;
    // An 8 x 12 glyph with spacing 1 and padding 0 needs 9 x 13.
    ASSERT_TRUE(font->PackGlyphRect(9, 13, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // A placed rectangle leaves two corners to try next: the one to its right at (9, 0) and the
    // one below it at (0, 13). The second glyph takes the first of them.
    ASSERT_EQ(s.candidates.size(), 2u);
    EXPECT_EQ(s.candidates[0].x, 9);
    EXPECT_EQ(s.candidates[0].y, 0);
    EXPECT_EQ(s.candidates[1].x, 0);
    EXPECT_EQ(s.candidates[1].y, 13);
    ASSERT_TRUE(font->PackGlyphRect(9, 13, x, y));
    EXPECT_EQ(x, 9);
    EXPECT_EQ(y, 0);
    // A rectangle as large as the block does not fit beside them: the next block starts.
    ASSERT_TRUE(font->PackGlyphRect(64, 64, x, y));
    EXPECT_EQ(s.blockIndex, 1u);
    EXPECT_EQ(x, 0);
    // The 256 x 256 texture holds 16 blocks of 64; too large a rectangle never fits.
    EXPECT_FALSE(font->PackGlyphRect(65, 1, x, y));
    DestroyFont(font);
}

// Growth doubles one side at a time, so the texture is either square or twice as high as wide.
TEST(GlyphPacking, TheTextureGrowsOnItsNarrowerSide)
{
    Font* font = texttest::New<Font>();
    GlyphPackingState& s = font->GetPackingState();
    // Width and height after each successive growth, starting from 256 x 256. With equal sides the
    // height doubles; otherwise the width catches up.
    const unsigned expected[][2] = {{256, 512}, {512, 512}, {512, 1024}, {1024, 1024}};
    for (const auto& size : expected)
    {
        font->GrowDynamicTexture(20);
        EXPECT_EQ(s.textureWidth, size[0]);
        EXPECT_EQ(s.textureHeight, size[1]);
    }
    // Here 4 x 20 = 80, which rounds up to 128.
    EXPECT_EQ(s.blockSize, 128u) << "the next power of two of 4 x the largest size";
    DestroyFont(font);
}

TEST(DynamicFontTexture, GlyphsAreRasterisedOnceAndTheirTexelsWritten)
{
    ScopedFontCaps caps(4096, true);
    Font* font = NewDynamicFont(16);
    // The padding is set before the texture is cleared, so that both glyphs are placed with it.
    font->m_CharacterPadding = 2;
    ASSERT_TRUE(font->ClearDynamicTexture());
    const std::u16string text = u"Hi";
    ASSERT_TRUE(font->EnsureCharactersInTexture(text.data(), 2, 0, 0, {}));
    ASSERT_EQ(font->m_CharacterRects.size(), 2u);
    // Asking for 16 explicitly must find the entries already stored under size 0, as the font was
    // made with size 16.
    EXPECT_TRUE(font->EnsureCharactersInTexture(text.data(), 2, 16, 0, {}));
    EXPECT_EQ(font->m_CharacterRects.size(), 2u) << "the font's own size is size 0: nothing new";

    // The 'H' lies in the rectangle its uv names, inside the padding; the texels there are set.
    const CharacterInfo& h = font->m_CharacterRects[0];
    Texture2D* texture = static_cast<Texture2D*>(static_cast<Texture*>(font->m_Texture));
    ImageReference image;
    ASSERT_TRUE(texture->GetImageReferenceInternal(&image, 0, 0));
    // The uv values are scaled by the texture side of 256, and adding 0.5 before the cast rounds
    // to the nearest texel.
    const int x0 = static_cast<int>(h.uv.x * 256.0f + 0.5f);
    // The uv height is negative, so y plus height is the smaller row, where the scan starts. A
    // height of -0.0625 stands for 16 rows.
    const int y0 = static_cast<int>((h.uv.y + h.uv.height) * 256.0f + 0.5f);
    const int w = static_cast<int>(h.uv.width * 256.0f + 0.5f);
    const int hh = static_cast<int>(-h.uv.height * 256.0f + 0.5f);
    int inside = 0, border = 0;
    for (int y = y0; y < y0 + hh; ++y)
        for (int x = x0; x < x0 + w; ++x)
        {
            // The outer two texels on each side are the padding set above; they are summed apart
            // from the glyph's own area.
            const bool padding = x < x0 + 2 || y < y0 + 2 || x >= x0 + w - 2 || y >= y0 + hh - 2;
            (padding ? border : inside) += image.GetRowPtr(y)[x];
        }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(border, 0) << "padding texels stay empty";
    EXPECT_EQ(h.vert.width, w) << "the quad grows by the padding like the texture rectangle";

    // Characters below 32 add nothing.
    const std::u16string control = u"\t\n";
    EXPECT_TRUE(font->EnsureCharactersInTexture(control.data(), 2, 0, 0, {}));
    EXPECT_EQ(font->m_CharacterRects.size(), 2u);
    DestroyFont(font);
}

// Joins the markup parser to the glyph cache: the same letter appears three times, once plain,
// once bold and once at size 30, and each needs its own entry.
TEST(DynamicFontTexture, TagsSelectTheSizesAndStylesRasterised)
{
    ScopedFontCaps caps(4096, false);
    Font* font = NewDynamicFont(16);
    const std::u16string text = u"a<b>a</b><size=30>a</size>";
    std::vector<FormatChange> formats;
    // The parser yields four entries, with start and length (1, 3), (5, 4), (9, 9) and (19, 7).
    // Only the letters at 0, 4 and 18 lie outside them.
    ParseRichTextTags(text.data(), static_cast<int>(text.size()), formats);
    ASSERT_TRUE(font->EnsureCharactersInTexture(text.data(), static_cast<int>(text.size()), 0, 0, formats));
    EXPECT_TRUE(font->HasCharacterInTexture('a', 0, 0));
    EXPECT_TRUE(font->HasCharacterInTexture('a', 0, 1));
    EXPECT_TRUE(font->HasCharacterInTexture('a', 30, 0));
    // The letter b occurs only inside the tags, so finding it would mean that markup was
    // rasterised.
    EXPECT_FALSE(font->HasCharacterInTexture('b', 0, 0)) << "tag characters are skipped";
    DestroyFont(font);
}

// The 52 letters at size 60 need more room than the first texture has, which forces a rebuild in
// the middle of the call.
TEST(DynamicFontTexture, AFullTextureIsRebuiltOnceAndScriptsToldOnce)
{
    ScopedFontCaps caps(4096, false);
    Font* font = NewDynamicFont(60);
    std::u16string text;
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        text.push_back(c);
    for (char16_t c = u'a'; c <= u'z'; ++c)
        text.push_back(c);
    // The count runs on across tests, so only the difference from this starting value is compared.
    const int before = GetFontTextureRebuildNotificationCount();
    ASSERT_TRUE(font->EnsureCharactersInTexture(text.data(), static_cast<int>(text.size()), 0, 0, {}));
    EXPECT_GT(font->GetPackingState().textureWidth * font->GetPackingState().textureHeight, 256u * 256u);
    EXPECT_EQ(GetFontTextureRebuildNotificationCount(), before + 1);
    // The letters placed before the rebuild must be in the new texture as well, not just those
    // that came after it.
    for (char16_t c : text)
        EXPECT_TRUE(font->HasCharacterInTexture(c, 0, 0)) << static_cast<char>(c);
    DestroyFont(font);
}

TEST(DynamicFontTexture, ARebuildInsideARebuildTellsScriptsOnce)
{
    ScopedFontCaps caps(4096, false);
    SetTextFrameCountForTests(7);
    Font* font = NewDynamicFont(60);
    std::u16string letters;
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        letters.push_back(c);
    for (char16_t c = u'a'; c <= u'z'; ++c)
        letters.push_back(c);
    std::string others;
    // Of the 94 characters from 33 to 126, the 42 that are not letters remain, so the two sets
    // share no glyph.
    for (char c = 33; c < 127; ++c)
        if (!std::isalpha(static_cast<unsigned char>(c)))
            others.push_back(c);
    // The letters overflow the first texture; the refresh after that rebuild lays this text
    // mesh out, whose glyphs do not fit beside the letters: the font rebuilds again inside the
    // first rebuild's refresh.
    TextMesh* text = texttest::New<TextMesh>();
    text->Reset();
    text->AssignForWriting(others, PPtr<Font>(font), 0, 0, 1.0f);
    const int before = GetFontTextureRebuildNotificationCount();
    ASSERT_TRUE(font->EnsureCharactersInTexture(letters.data(), static_cast<int>(letters.size()), 0, 0, {}));
    // The inner rebuild must not add a notification of its own: two rebuilds, one count.
    EXPECT_EQ(GetFontTextureRebuildNotificationCount(), before + 1);
    // One growth gives 256 x 512, the second 512 x 512.
    EXPECT_GE(font->GetPackingState().textureWidth * font->GetPackingState().textureHeight, 512u * 512u)
        << "grown twice: once per rebuild";
    for (char16_t c : letters)
        EXPECT_TRUE(font->HasCharacterInTexture(c, 0, 0)) << static_cast<char>(c);
    // Both sets must survive: the inner rebuild may not drop the letters the outer call asked for,
    // nor the mesh's own characters.
    for (char c : others)
        EXPECT_TRUE(font->HasCharacterInTexture(c, 0, 0)) << c;
    // The mesh is destroyed while the font it refers to still exists, and the frame count set
    // above is replaced before the test ends.
    Object::DestroySingleObject(text);
    FlushTextMeshCache();
    SetTextFrameCountForTests(-1);
    DestroyFont(font);
}

// At the limit, 2048 x 2048 texels shared by 62 characters leave about 260 x 260 for each, too
// little at size 500.
TEST(DynamicFontTexture, TextThatCannotFitTheMaximumIsRefused)
{
    ScopedFontCaps caps(2048, false);
    Font* font = NewDynamicFont(500);
    font->SetName("Huge");
    std::u16string text;
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        text.push_back(c);
    for (char16_t c = u'a'; c <= u'z'; ++c)
        text.push_back(c);
    for (char16_t c = u'0'; c <= u'9'; ++c)
        text.push_back(c);
    // Earlier lines are cleared, so the message found below comes from this call.
    logcapture::Lines().clear();
    EXPECT_FALSE(font->EnsureCharactersInTexture(text.data(), static_cast<int>(text.size()), 0, 0, {}));
    EXPECT_TRUE(logcapture::Has(
        "Failed to update dynamic font (Huge) texture; all the needed characters do not fit "
        "onto a single texture (max size 2048). Try using less text or a smaller font size."));
    // A refusal comes only after growing to the limit, and the texture keeps that size.
    EXPECT_EQ(font->GetPackingState().textureWidth, 2048u);
    EXPECT_EQ(font->GetPackingState().textureHeight, 2048u);
    DestroyFont(font);
}

TEST(DynamicFontTexture, WidthFitCountsAdvances)
{
    Font* font = texttest::NewTableFont({{u'a', 5.0f}, {u'b', 6.0f}, {u'c', 7.0f}});
    const std::u16string text = u"abc";
    // The a takes 5 of the 10; adding b would make 11, so only one character fits. All three need
    // 18, well within 100.
    EXPECT_EQ(font->GetNumCharactersThatFitWithinWidth(text.data(), 3, 10.0f, 0, 0), 1);
    EXPECT_EQ(font->GetNumCharactersThatFitWithinWidth(text.data(), 3, 100.0f, 0, 0), 3);
    const std::u16string missing = u"axc";
    // A character the font lacks gives -1 for the whole text, not the count of those before it.
    EXPECT_EQ(font->GetNumCharactersThatFitWithinWidth(missing.data(), 3, 100.0f, 0, 0), -1);
    DestroyFont(font);
}
} // namespace
