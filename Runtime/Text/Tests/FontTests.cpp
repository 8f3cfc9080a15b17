// The font asset's character look-up (case conversion, size rules, duplicate entries), its
// stored form and the conversion of old grid fonts.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Text/Tests/TextTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace
{
using texttest::DestroyFont;
using texttest::New;
using texttest::NewTableFont;

// Size 0 and style 0 make a plain entry, one for the font's own size.
CharacterInfo Entry(int index, float width, int size = 0, int style = 0)
{
    CharacterInfo info;
    info.index = index;
    info.width = width;
    info.size = size;
    info.style = style;
    return info;
}

TEST(Font, CaseConversionFoldsOnlyAsciiLetters)
{
    // There is no 'a' in the table, so a width of 7 for it can only come from the entry for 'A'.
    Font* font = NewTableFont({{u'A', 7.0f}, {233, 3.0f}, {0x100, 5.0f}});
    font->m_ConvertCase = 1;
    EXPECT_EQ(font->GetCharacterWidth(u'a', 0, 0), 7.0f);
    // 233 is a small e with an acute accent, whose capital is 201. That code has no entry, so
    // folding it would give 0 instead of 3.
    EXPECT_EQ(font->GetCharacterWidth(233, 0, 0), 3.0f) << "233 is looked up as itself";
    EXPECT_EQ(font->GetCharacterWidth(0x100, 0, 0), 5.0f);
    font->m_ConvertCase = 2;
    EXPECT_EQ(font->GetCharacterWidth(u'A', 0, 0), 0.0f) << "'A' becomes 'a', which is missing";
    DestroyFont(font);
}

TEST(Font, SizesAboveTheMaximumActAsTheMaximum)
{
    Font* font = New<Font>();
    font->m_ConvertCase = kFontDynamic;
    font->m_FontSize = 16;
    font->m_CharacterRects = {Entry('x', 4.0f, 500), Entry('x', 2.0f)};
    // The entries were assigned directly, so the look-up tables have to be rebuilt before any
    // query sees them.
    font->RebuildCharacterLookup();
    // 600 is cut to 500 and finds the first entry. In the next check 16 equals m_FontSize, is
    // turned into 0 and finds the second.
    EXPECT_EQ(font->GetCharacterWidth('x', 600, 0), 4.0f);
    EXPECT_EQ(font->GetCharacterWidth('x', 16, 0), 2.0f) << "the font's own size is size 0";
    // A space counts as present although neither entry describes one; a tab gets no such
    // treatment.
    EXPECT_TRUE(font->HasCharacter(' ', 0, 0));
    EXPECT_FALSE(font->HasCharacter('\t', 0, 0));
    DestroyFont(font);
}

TEST(Font, StaticFontsIgnoreSizeAndStyleWithAWarning)
{
    Font* font = NewTableFont({{u'A', 7.0f}});
    logcapture::Lines().clear();
    // The override is dropped, not refused: after the warning the plain entry's width is still
    // returned.
    EXPECT_EQ(font->GetCharacterWidth(u'A', 30, 1), 7.0f);
    EXPECT_TRUE(logcapture::Has("Font size and style overrides are only supported for dynamic fonts."));
    DestroyFont(font);
}

TEST(Font, DuplicatePlainEntriesKeepTheLaterAndKeyedOnesTheEarlier)
{
    Font* font = New<Font>();
    // 65 and 300 take different paths: a small index goes into a direct table, where a later entry
    // overwrites an earlier one, while 300 goes into the keyed list, where the first entry stays.
    font->m_CharacterRects = {Entry(65, 1.0f), Entry(65, 2.0f), Entry(300, 3.0f), Entry(300, 4.0f)};
    font->RebuildCharacterLookup();
    EXPECT_EQ(font->GetCharacterWidth(65, 0, 0), 2.0f);
    EXPECT_EQ(font->GetCharacterWidth(300, 0, 0), 3.0f);
    // An unassigned index (-1) becomes the entry's position; a character below the start
    // offset has a negative index and is looked up in the keyed list.
    font->m_AsciiStartOffset = 70;
    font->m_CharacterRects = {Entry(-1, 1.0f), Entry(65 - 70, 9.0f)};
    font->RebuildCharacterLookup();
    EXPECT_EQ(font->m_CharacterRects[0].index, 0);
    // The look-up subtracts the offset: 70 - 70 = 0 finds the first entry, and 65 - 70 = -5 finds
    // the second through the keyed list.
    EXPECT_EQ(font->GetCharacterWidth(70, 0, 0), 1.0f);
    EXPECT_EQ(font->GetCharacterWidth(65, 0, 0), 9.0f);
    // Only -5 is keyed now; the entries for 300 from the earlier list went with the rebuild.
    EXPECT_EQ(font->GetKeyedCharacters().size(), 1u);
    DestroyFont(font);
}

TEST(Font, MissingCharactersGiveZeroRectangles)
{
    Font* font = NewTableFont({{u'A', 7.0f}});
    // The outputs start with values other than zero, so the checks prove that a missing character
    // overwrites them.
    Rectf vert(1, 1, 1, 1), uv(1, 1, 1, 1);
    bool flipped = true;
    font->GetCharacterRenderInfo(u'B', 0, 0, vert, uv, flipped);
    EXPECT_EQ(vert.width, 0.0f);
    EXPECT_EQ(uv.x, 0.0f);
    EXPECT_FALSE(flipped);
    EXPECT_FALSE(font->HasCharacterInTexture(u'B', 0, 0));
    font->m_Kerning = 2.0f;
    // 7 * 2 = 14: the factor applies at look-up, with no rebuild after the change.
    EXPECT_EQ(font->GetCharacterWidth(u'A', 0, 0), 14.0f) << "widths carry the kerning factor";
    DestroyFont(font);
}

// Feeds named values to a font's old-file reader.
struct OldGridFontReader
{
    bool gridFont = true;
    int32_t countX = 16, countY = 16;
    std::vector<std::pair<int32_t, float>> kerning;
    void Transfer(bool& value, const char*) { value = gridFont; }
    void Transfer(int32_t& value, const char* name)
    {
        // Any integer not named m_FontCountX receives the row count.
        value = std::string(name) == "m_FontCountX" ? countX : countY;
    }
    void Transfer(std::vector<std::pair<int32_t, float>>& value, const char*) { value = kerning; }
};

TEST(Font, OldGridFontsBecomeEntriesScaledToTheirTexture)
{
    Font* font = New<Font>();
    Texture2D* texture = New<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(256, 256, 5, 0, 1, 1, 0));
    font->m_Texture = texture;
    font->m_LineSpacing = 1.0f;
    OldGridFontReader reader;
    // With the start offset 32, character 33 belongs to cell 33 - 32 = 1. Both pairs name that
    // cell, so the second width replaces the first.
    reader.kerning = {{33, 0.5f}, {33, 0.75f}};
    font->m_AsciiStartOffset = 32;
    font->TransferOldGridFont(reader);
    ASSERT_EQ(font->m_CharacterRects.size(), 256u);
    // The old form is converted in two steps. After reading, the scale is negative and widths are
    // still fractions of a cell; AwakeFromLoad below turns them into pixels and the scale into
    // 1/16.
    EXPECT_EQ(font->m_PixelScale, -16.0f);
    EXPECT_EQ(font->m_CharacterRects[1].width, 0.75f) << "the last pair of a cell wins";
    // Cell 17: column 1, row 1.
    EXPECT_FLOAT_EQ(font->m_CharacterRects[17].uv.x, 1.0f / 16.0f);
    // Rows count from the top while v grows upward, so the lower edge of row 1 is two cells down:
    // 1 - 2/16 = 0.875.
    EXPECT_FLOAT_EQ(font->m_CharacterRects[17].uv.y, 1.0f - 2.0f / 16.0f);
    font->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(font->m_PixelScale, 0.0625f);
    for (const CharacterInfo& info : font->m_CharacterRects)
    {
        EXPECT_EQ(info.vert.x, 0.0f);
        EXPECT_EQ(info.vert.y, 0.0f);
        // 256 texels over 16 cells give 16 pixels a cell. The height is negative because the
        // rectangle reaches down from y = 0.
        EXPECT_EQ(info.vert.width, 16.0f);
        EXPECT_EQ(info.vert.height, -16.0f);
    }
    EXPECT_EQ(font->m_LineSpacing, 16.0f);
    // Character 33 is cell 1, with 0.75 of a cell: 0.75 * 16 = 12 pixels.
    EXPECT_EQ(font->GetCharacterWidth(32 + 1, 0, 0), 12.0f);
    Object::DestroySingleObject(texture);
    DestroyFont(font);
}

TEST(Font, AbsurdGridsFromOldFilesYieldNoEntries)
{
    Font* font = New<Font>();
    OldGridFontReader reader;
    // The product would be 10,000,000,000 cells, beyond what 32 bits hold, so it cannot serve as
    // an entry count.
    reader.countX = 100000;
    reader.countY = 100000;
    font->TransferOldGridFont(reader);
    EXPECT_TRUE(font->m_CharacterRects.empty());
    // The row count is still 100000, so only the column count is negative here.
    reader.countX = -3;
    font->TransferOldGridFont(reader);
    EXPECT_TRUE(font->m_CharacterRects.empty());
    DestroyFont(font);
}
} // namespace

namespace
{
using texttest::DestroyFont;
using texttest::New;

TEST(Font, StoredFontsKeepTheirFieldsAndDynamicFontsDropTheirEntries)
{
    Font* source = texttest::NewTableFont({{u'A', 7.0f}, {300, 4.0f}});
    source->m_KerningValues.push_back({{u'A', u'V'}, -1.5f});
    source->m_FontSize = 13;
    source->m_FontNames = {"F", "G"};
    source->m_CharacterRects[1].flipped = true;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *source, 0);
    Font* copy = New<Font>();
    ReadObjectFromBytes(*copy, bytes, 0);
    // The tables used by look-ups are built from the entries, so they are rebuilt after the read
    // and before the width query below.
    copy->RebuildCharacterLookup();
    EXPECT_EQ(copy->m_FontSize, 13);
    EXPECT_EQ(copy->m_FontNames, source->m_FontNames);
    ASSERT_EQ(copy->m_KerningValues.size(), 1u);
    EXPECT_EQ(copy->m_KerningValues[0].second, -1.5f);
    ASSERT_EQ(copy->m_CharacterRects.size(), 2u);
    EXPECT_TRUE(copy->m_CharacterRects[1].flipped);
    EXPECT_EQ(copy->GetCharacterWidth(300, 0, 0), 4.0f);

    source->m_ConvertCase = kFontDynamic;
    // The buffer is used again, so the bytes of the first object must go before the second is
    // written.
    bytes.clear();
    WriteObjectToBytes(bytes, *source, 0);
    Font* dynamic = New<Font>();
    ReadObjectFromBytes(*dynamic, bytes, 0);
    EXPECT_TRUE(dynamic->IsDynamic());
    EXPECT_TRUE(dynamic->m_CharacterRects.empty()) << "a dynamic font's entries describe one run's texture";
    DestroyFont(source);
    DestroyFont(copy);
    DestroyFont(dynamic);
}

// Stored offsets and sizes beyond any character code or size read as the ends of the stored
// range, so the look-ups' arithmetic stays in range.
TEST(Font, AbsurdStoredOffsetsAndSizesAreHeldToTheStoredRange)
{
    struct Case
    {
        // The first two rows give offset and size opposite extremes, so a mix-up of fields or
        // signs would show. The third is in range and must come back unchanged.
        int32_t offset, size, readOffset, readSize;
    } cases[] = {{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), -kFontStoredRange,
                  kFontStoredRange},
                 {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), kFontStoredRange,
                  -kFontStoredRange},
                 {32, 16, 32, 16}};
    for (const Case& c : cases)
    {
        // The row number is the distance of c from the array's start, which works because c is a
        // reference into the array and not a copy.
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        Font* source = texttest::NewTableFont({{u'A', 7.0f}});
        source->m_AsciiStartOffset = c.offset;
        source->m_FontSize = c.size;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToBytes(bytes, *source, 0);
        Font* copy = New<Font>();
        ReadObjectFromBytes(*copy, bytes, 0);
        EXPECT_EQ(copy->m_AsciiStartOffset, c.readOffset) << c.offset;
        EXPECT_EQ(copy->m_FontSize, c.readSize) << c.size;
        copy->RebuildCharacterLookup();
        // The width itself is not the point: the rebuild and the subtraction of an extreme offset
        // from a character code have to run without leaving the integer range.
        EXPECT_GE(copy->GetCharacterWidth(u' ', 0, 0), 0.0f);
        DestroyFont(source);
        DestroyFont(copy);
    }
}
} // namespace
