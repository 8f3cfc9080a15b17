// Rich-text markup: the format changes of well-formed tags, and the empty list of markup that
// does not nest.

#include "Runtime/Text/RichTextMarkup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The parser appends to a vector that starts empty here, so an empty result means it kept no
// change at all. The length is passed separately, which makes each index below a count of UTF-16
// units.
std::vector<FormatChange> Parse(const std::u16string& text)
{
    std::vector<FormatChange> changes;
    ParseRichTextTags(text.data(), static_cast<int>(text.size()), changes);
    return changes;
}

// One expected entry describes the tag itself, not the text it encloses: in "<b>word</b>" the
// closing tag starts at 3 + 4 = 7 and is 4 long. The low bits of the flags tell the kind of tag,
// and 0x8000 marks the closing entry, so 0x8001 closes 0x1.
struct Expected
{
    int start, length, flags;
};

TEST(RichTextMarkup, TagsYieldTheirSpansAndFlags)
{
    // The quad row is the one where a single tag gives two entries: the 44 characters of the tag,
    // then a closing entry of length 0 at the same start, 0x8000 added to 0x28.
    const struct
    {
        const char* name;
        std::u16string text;
        std::vector<Expected> changes;
    } cases[] = {
        {"bold word", u"<b>word</b>", {{0, 3, 0x1}, {7, 4, 0x8001}}},
        {"upper-case name", u"<B>x</B>", {{0, 3, 0x1}, {4, 4, 0x8001}}},
        {"nested", u"<b><i>x</i></b>", {{0, 3, 0x1}, {3, 3, 0x2}, {7, 4, 0x8002}, {11, 4, 0x8001}}},
        {"size value", u"<size=20>a</size>", {{0, 9, 0x8}, {10, 7, 0x8008}}},
        {"quad closes itself",
         u"<quad size=20 x=0.5 y=0 width=0.25 height=1>",
         {{0, 44, 0x28}, {0, 0, 0x8028}}},
        {"unknown name is text", u"<br>x", {}},
        {"a '<' at the end is text", u"ab<", {}},
        {"crossed", u"<b><i>x</b></i>", {}},
        {"unclosed", u"<b>x", {}},
        {"unopened", u"x</b>", {}},
        {"attribute name as a tag", u"<x=1>", {}},
        // The two closing entries of a closing quad find one opening only.
        {"closing quad", u"<quad></quad>", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<FormatChange> changes = Parse(c.text);
        // A size mismatch has to end the test here, since the loop below indexes both vectors by
        // the same i and would read past the shorter one.
        ASSERT_EQ(changes.size(), c.changes.size());
        for (size_t i = 0; i < changes.size(); ++i)
        {
            EXPECT_EQ(changes[i].startIndex, c.changes[i].start) << i;
            EXPECT_EQ(changes[i].length, c.changes[i].length) << i;
            EXPECT_EQ(changes[i].flags, c.changes[i].flags) << i;
        }
    }
}

TEST(RichTextMarkup, QuadAttributesFillTheImageAndSize)
{
    const std::vector<FormatChange> changes = Parse(u"<quad size=20 x=0.5 y=0 width=0.25 height=1>");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].size, 20);
    EXPECT_FLOAT_EQ(changes[0].imageX, 0.5f);
    EXPECT_FLOAT_EQ(changes[0].imageY, 0.0f);
    EXPECT_FLOAT_EQ(changes[0].imageWidth, 0.25f);
    EXPECT_FLOAT_EQ(changes[0].imageHeight, 1.0f);
    // The closing entry of a quad carries the image width too, not just the opening one.
    EXPECT_EQ(changes[1].imageWidth, changes[0].imageWidth);
}

TEST(RichTextMarkup, ColourValuesLoseOnePairOfQuotes)
{
    // Eight hex digits end with the alpha, 0x80 = 128; with six the alpha is 255.
    const struct
    {
        const char* name;
        std::u16string text;
        ColorRGBA32 color;
    } cases[] = {
        {"plain", u"<color=#ff000080>a</color>", ColorRGBA32(255, 0, 0, 128)},
        {"double quotes", u"<color=\"#00ff00\">a</color>", ColorRGBA32(0, 255, 0, 255)},
        {"single quotes", u"<color='#0000ff'>a</color>", ColorRGBA32(0, 0, 255, 255)},
        // Two quote characters are kept (no content between them), do not parse: white.
        {"only quotes", u"<color=''>a</color>", ColorRGBA32(255, 255, 255, 255)},
        {"not a colour", u"<color=nonsense>a</color>", ColorRGBA32(255, 255, 255, 255)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<FormatChange> changes = Parse(c.text);
        // A colour that does not parse still counts as a well-formed tag: both entries are there,
        // and only the colour falls back to white.
        ASSERT_EQ(changes.size(), 2u);
        EXPECT_EQ(changes[0].flags, 0x4);
        EXPECT_EQ(changes[0].color, c.color);
    }
}

TEST(RichTextMarkup, ValueReadingStopsAtTheTagEnd)
{
    const std::u16string text = u"=abc>rest";
    // The position is both input and output. It starts on the '=' and is left on the character
    // that ended the value, here the '>' at index 4, which is not consumed.
    int position = 0;
    EXPECT_EQ(ReadTagValue(text.data(), static_cast<int>(text.size()), position, false), "abc");
    EXPECT_EQ(position, 4);
    const std::u16string spaced = u"=a b>";
    // Back to the '=' of the new text. With the last argument true a space ends the value as well,
    // so reading stops at index 2, before "b".
    position = 0;
    EXPECT_EQ(ReadTagValue(spaced.data(), static_cast<int>(spaced.size()), position, true), "a");
    EXPECT_EQ(position, 2);
}
} // namespace
