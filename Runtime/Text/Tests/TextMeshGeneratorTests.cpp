// The text layout pass over a character-table font (size 10, line spacing 12, every glyph a
// quad as wide as its advance): quads per character, lines, alignment, wrapping, tabs,
// kerning, limits and logged refusals.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Text/Tests/TextTestSupport.h"
#include "Runtime/Text/TextMeshGenerator.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace
{
using texttest::DestroyFont;
using texttest::NewTableFont;

// The generator writes into vertices through a raw pointer, so both live in one struct; fits and
// prepared keep the two results apart, which the height tests need.
struct Layout
{
    std::vector<UIVertex> vertices;
    TextMeshGenerator generator;
    bool prepared = false;
    bool fits = false;
};

// Lays the text out with the settings the caller adjusts.
void LayOut(Layout& layout, Font& font, const std::u16string& text, TextMeshGeneratorSettings settings = {})
{
    // Four vertices for each UTF-16 unit plus four for the closing quad, so an empty text still
    // needs 4. Assigning anew also clears what an earlier run left when a Layout is used twice.
    layout.vertices.assign(4 * text.size() + 4, UIVertex());
    settings.text = text;
    settings.font = &font;
    // A caller that leaves the height at 0 gets unlimited height, so a test can limit the width
    // alone. The settings come by value, so the caller's copy keeps its 0.
    if (settings.extents.y == 0.0f)
        settings.extents.y = FLT_MAX;
    settings.vertices = layout.vertices.data();
    settings.vertexCapacity = static_cast<int>(layout.vertices.size());
    layout.generator.Setup(settings);
    // Prepare comes before Generate, and Generate runs even after a failed Prepare.
    layout.prepared = layout.generator.Prepare();
    layout.fits = layout.generator.Generate();
}

// The 'x' is 3 wide so that half its width is not a whole pixel. The caller releases the font with
// DestroyFont.
Font* Letters()
{
    return NewTableFont(
        {{u'a', 10.0f}, {u'b', 10.0f}, {u' ', 10.0f}, {u'x', 3.0f}, {u'A', 10.0f}, {u'V', 10.0f}});
}

TEST(TextMeshGenerator, AnEmptyTextIsOneDegenerateQuadOnOneLine)
{
    Font* font = Letters();
    Layout layout;
    LayOut(layout, *font, u"");
    EXPECT_TRUE(layout.fits);
    EXPECT_EQ(layout.generator.GetVertexCount(), 4);
    ASSERT_EQ(layout.generator.GetLineStarts().size(), 1u);
    EXPECT_EQ(layout.generator.GetLineHeights()[0], 12.0f);
    EXPECT_EQ(layout.generator.GetTextRect().height, 12.0f);
    EXPECT_TRUE(layout.generator.GetIndices(0).empty());
    DestroyFont(font);
}

// Nine characters and the closing quad make 10 quads. Quad i starts at vertex 4 * i, so the
// visible 'b' at index 4 starts at vertex 16, and vertices 4 to 7 belong to '<'.
TEST(TextMeshGenerator, EveryCharacterOwnsFourVerticesAndTagsStayDegenerate)
{
    Font* font = Letters();
    Layout layout;
    TextMeshGeneratorSettings settings;
    settings.richText = true;
    LayOut(layout, *font, u"a<b>b</b>", settings);
    EXPECT_EQ(layout.generator.GetVertexCount(), 4 * 10);
    // 'b' (index 4) follows 'a' directly: the tag's characters take no room.
    EXPECT_EQ(layout.vertices[16].position.x, 10.0f);
    EXPECT_EQ(layout.vertices[4].position.x, layout.vertices[7].position.x) << "tag quads are degenerate";
    // Two visible quads: two triangles each, on the first list.
    EXPECT_EQ(layout.generator.GetIndices(0).size(), 12u);
    // Entry 6 is the first index of the second visible quad: 4 * 4 + 1 = 17, as a quad's first
    // triangle begins at its second vertex.
    EXPECT_EQ(layout.generator.GetIndices(0)[6], 17) << "indices of 'b' start at its own vertices";
    DestroyFont(font);
}

TEST(TextMeshGenerator, CentredPixelCorrectLinesMoveByWholePixels)
{
    Font* font = Letters();
    Layout layout;
    TextMeshGeneratorSettings settings;
    settings.alignment = 1;
    settings.pixelCorrect = true;
    LayOut(layout, *font, u"x", settings);
    // The line is 3 wide: half of it, -1.5, rounds to -1; the rectangle negates the rounded 2.
    EXPECT_EQ(layout.vertices[0].position.x, -1.0f);
    EXPECT_EQ(layout.generator.GetTextRect().x, -2.0f);
    EXPECT_EQ(layout.generator.GetTextRect().width, 3.0f);

    Layout right;
    settings.alignment = 2;
    LayOut(right, *font, u"x", settings);
    // Right alignment shifts the line by its full width of 3, already a whole number, so rounding
    // changes nothing.
    EXPECT_EQ(right.vertices[0].position.x, -3.0f);
    DestroyFont(font);
}

TEST(TextMeshGenerator, KerningPairsApplyAcrossSpaces)
{
    Font* font = Letters();
    Layout plain;
    LayOut(plain, *font, u"A V");
    // Added after the plain layout, so the same font gives both results: 'V' starts at 10 + 10 =
    // 20 without the pair and at 18 with it.
    font->m_KerningValues.push_back({{u'A', u'V'}, -2.0f});
    Layout kerned;
    LayOut(kerned, *font, u"A V");
    EXPECT_EQ(plain.vertices[8].position.x, 20.0f);
    EXPECT_EQ(kerned.vertices[8].position.x, 18.0f);
    DestroyFont(font);
}

TEST(TextMeshGenerator, WrappingBreaksAtSpacesOrBeforeTheFirstCharacterThatDoesNotFit)
{
    Font* font = Letters();
    TextMeshGeneratorSettings settings;
    settings.extents.x = 35.0f;
    Layout words;
    LayOut(words, *font, u"aaa bbb", settings);
    // "aaa" takes 30 of the 35 units. The space at index 3 would end at 40, yet it stays on the
    // first line, and the second starts at 'b', index 4.
    ASSERT_EQ(words.generator.GetLineStarts(), (std::vector<int>{0, 4}));
    EXPECT_EQ(words.generator.GetCursorPositions()[4].x, 0.0f);
    EXPECT_EQ(words.generator.GetCursorPositions()[4].y, 12.0f);
    EXPECT_EQ(words.vertices[16].position.y, 12.0f);

    settings.extents.x = 25.0f;
    Layout word;
    LayOut(word, *font, u"aaaaa", settings);
    // Without a space the break falls inside the word: two letters take 20, a third would reach 30
    // and pass 25.
    EXPECT_EQ(word.generator.GetLineStarts(), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(word.vertices[8].position.x, 0.0f);
    DestroyFont(font);
}

TEST(TextMeshGenerator, TabsGoToTheNextStop)
{
    Font* font = Letters();
    Layout layout;
    LayOut(layout, *font, u"a\tb");
    EXPECT_EQ(layout.vertices[8].position.x, 40.0f) << "tab size 4 x the space advance 10";
    TextMeshGeneratorSettings settings;
    settings.tabSize = 0.0f;
    Layout back;
    LayOut(back, *font, u"a\tb", settings);
    EXPECT_EQ(back.vertices[8].position.x, 0.0f) << "a zero tab width goes back to the line's start";
    DestroyFont(font);
}

TEST(TextMeshGenerator, TextTallerThanTheHeightStopsAtTheFirstLineThatDoesNotFit)
{
    Font* font = Letters();
    TextMeshGeneratorSettings settings;
    // Lines are 12 high: the first fits in 20, the second would end at 24, so one line start
    // remains and Generate returns false.
    settings.extents.y = 20.0f;
    Layout layout;
    LayOut(layout, *font, u"a\nb\nb", settings);
    EXPECT_TRUE(layout.prepared);
    EXPECT_FALSE(layout.fits);
    EXPECT_EQ(layout.generator.GetLineStarts().size(), 1u);
    settings.extents.y = 11.0f;
    Layout none;
    LayOut(none, *font, u"a", settings);
    EXPECT_FALSE(none.prepared) << "not even one default line fits";
    DestroyFont(font);
}

TEST(TextMeshGenerator, LimitsAreLoggedAndApplied)
{
    Font* font = Letters();
    // Emptied first so that a line logged earlier cannot satisfy the check below.
    logcapture::Lines().clear();
    Layout materials;
    TextMeshGeneratorSettings settings;
    settings.richText = true;
    LayOut(materials, *font, u"<material=8>a</material>", settings);
    EXPECT_TRUE(logcapture::Has("Only 8 materials are allowed per TextMesh."));
    // Material indices run from 0 to 7; the refused 8 falls back to 0, so the text still draws its
    // one quad of 6 indices.
    EXPECT_EQ(materials.generator.GetFormatChanges()[0].material, 0);
    EXPECT_EQ(materials.generator.GetSubMeshCount(), 1);
    EXPECT_EQ(materials.generator.GetIndices(0).size(), 6u);

    LayOut(materials, *font, u"<material=2>a</material>", settings);
    // The count is the highest index used plus one: material 2 gives lists 0, 1 and 2, with the
    // letter's quad on the last.
    EXPECT_EQ(materials.generator.GetSubMeshCount(), 3);
    EXPECT_EQ(materials.generator.GetIndices(2).size(), 6u);

    logcapture::Lines().clear();
    Layout longText;
    LayOut(longText, *font, std::u16string(16383, u'a'));
    EXPECT_TRUE(logcapture::Has("String too long for TextMeshGenerator. Cutting off characters."));
    // One more character would need (16383 + 1) * 4 = 65536 vertices; the cut at 16382 gives 16383
    // * 4 = 65532 with the closing quad.
    EXPECT_EQ(longText.generator.GetCharacterCount(), 16382);
    EXPECT_LE(longText.generator.GetVertexCount(), 65532);
    DestroyFont(font);
}
} // namespace
