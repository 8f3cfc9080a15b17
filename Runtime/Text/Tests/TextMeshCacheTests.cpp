// The text mesh cache: sharing, ageing and flushing of entries, the warning for static fonts,
// text offsets by anchor and cursor queries.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Text/Tests/TextTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using texttest::DestroyFont;
using texttest::NewTableFont;

// Requests an entry with every other layout argument fixed, so two calls can differ only in the
// font, text, anchor, alignment and font size. The cache keeps the entry: the pointer is good only
// until the entry is dropped or flushed.
CachedTextMesh* Get(Font* font, const std::u16string& text, int anchor = 0, int alignment = 0,
                    int fontSize = 0)
{
    return GetCachedTextMesh(text, font, anchor, alignment, 0.0f, 4.0f, 1.0f, false, false,
                             ColorRGBA32(255, 255, 255, 255), 1.0f, fontSize, 0);
}

// The cache outlives a single test, so it is flushed before and after each one, which lets the
// tests count entries from zero. The frame count is pinned to 100 to make the ages exact. On the
// way out the entries go before the font they were built from.
struct TextMeshCacheTest : ::testing::Test
{
    Font* font = nullptr;
    void SetUp() override
    {
        texttest::EnsureTextClasses();
        FlushTextMeshCache();
        SetTextFrameCountForTests(100);
        font = NewTableFont({{u'a', 10.0f}, {u'b', 10.0f}, {u' ', 10.0f}});
    }
    void TearDown() override
    {
        FlushTextMeshCache();
        SetTextFrameCountForTests(-1);
        DestroyFont(font);
    }
};

TEST_F(TextMeshCacheTest, EntriesAreSharedWhileUsedAndDroppedAfterFiveIdleFrames)
{
    CachedTextMesh* first = Get(font, u"ab");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->GetMesh(), nullptr);
    EXPECT_EQ(first->GetMesh()->GetVertexCount(), 12u);
    EXPECT_EQ(Get(font, u"ab"), first);
    EXPECT_EQ(Get(font, u"ab", 9), first) << "anchor 9 matches any anchor";
    EXPECT_NE(Get(font, u"ab", 4), first);
    // Anchor 0 and anchor 4 have an entry each; the request with anchor 9 added none.
    EXPECT_EQ(GetTextMeshCacheSize(), 2u);

    // Used every frame: kept.
    for (int frame = 101; frame <= 110; ++frame)
    {
        // The request marks the entry as used in this frame, so its age is 0 at the release. The
        // anchor-4 entry was last used in frame 100 and goes in frame 106.
        SetTextFrameCountForTests(frame);
        EXPECT_EQ(Get(font, u"ab"), first);
        ReleaseUnusedTextMeshes();
    }
    EXPECT_EQ(GetTextMeshCacheSize(), 1u) << "the anchor-4 entry went after 5 idle frames";
    // The last use was in frame 110, so 115 is 5 frames behind and 116 is 6.
    SetTextFrameCountForTests(115);
    ReleaseUnusedTextMeshes();
    EXPECT_EQ(GetTextMeshCacheSize(), 1u) << "5 frames behind is kept";
    SetTextFrameCountForTests(116);
    ReleaseUnusedTextMeshes();
    EXPECT_EQ(GetTextMeshCacheSize(), 0u) << "6 frames behind is dropped";
    // Only the size is checked: the old pointer is dangling by now, and a new entry might get the
    // same address.
    Get(font, u"ab");
    EXPECT_EQ(GetTextMeshCacheSize(), 1u) << "the next request builds it again";
}

TEST_F(TextMeshCacheTest, StaticFontsLayOutAtTheirOwnSizeWithAWarningPerNewEntry)
{
    logcapture::Lines().clear();
    CachedTextMesh* entry = Get(font, u"a", 0, 0, 20);
    // The requested size 20 is stored as 0, yet the same request below finds this entry again and
    // logs nothing.
    EXPECT_EQ(entry->m_FontSize, 0);
    EXPECT_EQ(entry->GetTextRect().height, 12.0f) << "the font's own line height";
    EXPECT_TRUE(logcapture::Has("Font size and style overrides are only supported for dynamic fonts."));
    logcapture::Lines().clear();
    EXPECT_EQ(Get(font, u"a", 0, 0, 20), entry);
    EXPECT_FALSE(logcapture::Has("Font size and style overrides are only supported for dynamic fonts."));
}

// A canvas of many labels asks for each of its texts every frame: a hit compares only the
// entries that share its key, however many the cache holds, and entries dropped in bulk leave
// the rest findable.
TEST_F(TextMeshCacheTest, ALookUpComparesOnlyTheEntriesOfItsOwnKey)
{
    const int count = 1000;
    std::vector<std::u16string> texts;
    for (int i = 0; i < count; ++i)
    {
        // Spells i in binary, lowest bit first, with 'a' for 1 and 'b' for 0: 6 gives "baa", and 0
        // gives "b" through the empty check. Every other number ends in its top bit, an 'a', so no
        // two texts are equal and the cache must hold exactly 1000 entries.
        std::u16string text;
        for (int n = i; n > 0 || text.empty(); n /= 2)
            text += (n % 2) != 0 ? u'a' : u'b';
        text += u' ';
        texts.push_back(text);
    }
    std::vector<CachedTextMesh*> entries;
    for (const std::u16string& text : texts)
        entries.push_back(Get(font, text));
    ASSERT_EQ(GetTextMeshCacheSize(), size_t(count));

    // The counter keeps running, so only its growth over the 1000 hits counts. A scan through all
    // entries in order would need 1 + 2 + ... + 1000 = 500500 comparisons, far above the 2000
    // allowed.
    const uint64_t before = GetTextMeshCacheKeyComparisons();
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(Get(font, texts[i]), entries[i]) << i;
    EXPECT_LE(GetTextMeshCacheKeyComparisons() - before, uint64_t(2 * count))
        << "every hit compared keys of other texts";

    // Only the even texts stay in use; the odd ones age out together.
    for (int frame = 101; frame <= 106; ++frame)
    {
        // The odd texts were last used in frame 100, so all 500 of them pass the age limit in the
        // single release of frame 106.
        SetTextFrameCountForTests(frame);
        for (int i = 0; i < count; i += 2)
            Get(font, texts[i]);
        ReleaseUnusedTextMeshes();
    }
    EXPECT_EQ(GetTextMeshCacheSize(), size_t(count / 2));
    for (int i = 0; i < count; i += 2)
        ASSERT_EQ(Get(font, texts[i]), entries[i]) << i;
    EXPECT_EQ(GetTextMeshCacheSize(), size_t(count / 2));
    Get(font, texts[1]);
    EXPECT_EQ(GetTextMeshCacheSize(), size_t(count / 2 + 1)) << "a dropped text is built again";

    // Any anchor finds the first entry of the text, whichever anchor it was built with.
    CachedTextMesh* centred = Get(font, u"ba ab", 4);
    // Adds a second entry with the same text, so that the request for any anchor has two
    // candidates and must pick the one built first.
    Get(font, u"ba ab", 0);
    EXPECT_EQ(Get(font, u"ba ab", kTextAnchorAny), centred);
}

TEST_F(TextMeshCacheTest, AlignmentThreeFollowsTheAnchorsColumn)
{
    // Anchors run in rows of three, so the column is the anchor modulo 3: 5 gives 2 and 7 gives 1.
    EXPECT_EQ(Get(font, u"a", 5, 3)->GetAlignment(), 2);
    EXPECT_EQ(Get(font, u"a", 7, 3)->GetAlignment(), 1);
}

TEST_F(TextMeshCacheTest, OffsetsPlaceTheBlockByAnchor)
{
    const Rectf rect(10.0f, 20.0f, 100.0f, 50.0f);
    const struct
    {
        int anchor;
        float x, y;
    } cases[] = {
        {0, 10.0f, 20.0f}, {1, 60.0f, 20.0f},  {2, 110.0f, 20.0f}, {4, 60.0f, 39.0f},
        {6, 10.0f, 58.0f}, {8, 110.0f, 58.0f}, {12, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.anchor);
        CachedTextMesh* entry = Get(font, u"a", c.anchor);
        const Vector2f offset = entry->GetTextOffset(rect);
        EXPECT_EQ(offset.x, c.x);
        EXPECT_EQ(offset.y, c.y);
    }
}

TEST_F(TextMeshCacheTest, CursorQueriesFindCharactersAndPositions)
{
    // The line break counts as a character: the second line starts at index 3, and index 5 is the
    // end of the text. A point at y = 15 is below the first line's 12, so x = 11 there gives 3 + 1
    // = 4.
    CachedTextMesh* entry = Get(font, u"ab\nab");
    const Rectf rect(0.0f, 0.0f, 100.0f, 100.0f);
    EXPECT_EQ(entry->GetCursorPosition(rect, 1).x, 10.0f);
    EXPECT_EQ(entry->GetCursorPosition(rect, 4).y, 12.0f);
    EXPECT_EQ(entry->GetCursorPosition(rect, 99).x, entry->GetCursorPosition(rect, 5).x)
        << "clamped to the end";
    EXPECT_EQ(entry->GetCursorIndexAtPosition(rect, Vector2f(-50.0f, 5.0f)), 0) << "left of the first";
    EXPECT_EQ(entry->GetCursorIndexAtPosition(rect, Vector2f(11.0f, 5.0f)), 1);
    EXPECT_EQ(entry->GetCursorIndexAtPosition(rect, Vector2f(11.0f, 15.0f)), 4) << "second line";
    EXPECT_EQ(entry->GetCursorIndexAtPosition(rect, Vector2f(500.0f, 15.0f)), 5) << "right of the last";
}
} // namespace
