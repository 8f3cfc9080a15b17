/*
 * Drives the font renderer and the drawing context against a RecordingDisplay and checks row
 * breaking, glyph batches, atlas textures, measuring and font loading. The fixture builds a
 * context with the debug font and then clears the call list, so a test sees only the calls it
 * causes. Text is queued by DrawText and reaches the display as triangle lists when another kind
 * of draw arrives or the frame ends, so most drawing tests read the recorded calls after EndFrame.
 * Expected widths are given in glyph advances, which works because the debug font is monospaced.
 */
#include "Plugin/promo/UI/FontRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Plugin/promo/Tests/DrawingTestsSupport.h"
#include "Plugin/promo/UI/DebugFontData.h"
#include "Plugin/promo/UI/GfxObject.h"

namespace
{
using nbtest::RecordedCall;
using Renderer = nbx::GfxContext::FontRenderer;
using Row = Renderer::TextRow;

class TextRenderingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context = nbx::GfxContext::Create(&display);
        ASSERT_TRUE(context);
        font = context->GetDebugFont();
        ASSERT_TRUE(font);
        renderer = context->GetFontRenderer();
        renderer->SetFont(font);
        renderer->SetStyle(nbx::TextStyle());
        // Drops the calls made while the context was set up. Textures created then stay in
        // display.textures, so LiveTextures still counts them.
        display.calls.clear();
    }

    // The advance of one monospaced glyph in caller units.
    float Advance()
    {
        return nbprv::FontAtlas::TextBounds(renderer->GetAtlas(), 0, 0, "A", nullptr, nullptr) /
               renderer->GetScale();
    }

    // Collects the rows through a buffer of two, so a text of three or more rows also tests
    // resuming in the middle. The guard ends the loop after 100 passes if WrapLines ever stops
    // moving forward, so a failure shows as wrong rows and not as a hang.
    std::vector<std::string> Rows(const std::string& text, float width)
    {
        std::vector<std::string> rows;
        const char* first = text.data();
        const char* end = first + text.size();
        Row buffer[2];
        for (int guard = 0; guard < 100; ++guard)
        {
            const int n = renderer->WrapLines(first, end, width, buffer, 2);
            if (n == 0)
                break;
            for (int i = 0; i < n; ++i)
                rows.emplace_back(buffer[i].start, buffer[i].end);
            // Continues from next and not from end: the line break or spaces between two rows
            // belong to neither and have to be stepped over.
            first = buffer[n - 1].next;
        }
        return rows;
    }

    // Declared before the context, which holds on to its address, so that it is destroyed after
    // the context.
    nbtest::RecordingDisplay display;
    std::shared_ptr<nbx::GfxContext> context;
    std::shared_ptr<nbx::GfxFont> font;
    Renderer* renderer = nullptr;
};

TEST_F(TextRenderingTest, LineBreaksCountPairsOnce)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> rows;
    };
    // A mixed pair, in either order, is one break; the same character twice is two breaks with an
    // empty row between. The width of 1000 used below is far beyond these texts, so only the break
    // characters split them.
    const Case cases[] = {
        {std::string("a\r\nb"), {"a", "b"}},        {std::string("a\n\rb"), {"a", "b"}},
        {std::string("a\n\nb"), {"a", "", "b"}},    {std::string("a\r\rb"), {"a", "", "b"}},
        {std::string("  a  \n   b  "), {"a", "b"}}, // spaces around are not part of rows
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rows(c.text, 1000.0f), c.rows) << c.text;

    // The empty middle row starts and ends at the second line feed.
    const std::string text = "a\n\nb";
    Row rows[3];
    ASSERT_EQ(renderer->WrapLines(text.data(), text.data() + text.size(), 1000.0f, rows, 3), 3);
    EXPECT_EQ(rows[1].start, text.data() + 2);
    EXPECT_EQ(rows[1].end, text.data() + 2);
}

TEST_F(TextRenderingTest, RowsBreakAtWordEnds)
{
    // The case widths are multiplied by this measured advance, so they do not depend on the size
    // of the font.
    const float a = Advance();
    ASSERT_GT(a, 0.0f);
    struct Case
    {
        std::string text;
        float width; // in advances
        std::vector<std::string> rows;
    };
    // The half advance in most widths keeps the limit away from a glyph boundary, where rounding
    // could tip the result. In the second case 8.5 advances hold "one two " and the t is the ninth
    // glyph, so the row goes back to the end of "two". In "ab cdefghij" the d overflows first,
    // which moves the whole long word to a new row before it is cut.
    const Case cases[] = {
        // The space after B is the first glyph past the width: the row ends after A.
        {"A B C", 3.5f, {"A", "B C"}},
        {"one two three", 8.5f, {"one two", "three"}},
        // A word wider than the width is cut at the glyph that overflows.
        {"abcdefgh", 3.5f, {"abc", "def", "gh"}},
        {"ab cdefghij", 4.5f, {"ab", "cdef", "ghij"}},
        {"fits on one", 20.0f, {"fits on one"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rows(c.text, c.width * a), c.rows) << c.text;

    // Row widths leave out trailing spaces.
    const std::string text = "one two three";
    Row rows[2];
    // The end pointer is null here, unlike in Rows. The first row measures the 7 glyphs of "one
    // two"; the space at offset 7 belongs to no row, so the second starts at 8.
    ASSERT_EQ(renderer->WrapLines(text.data(), nullptr, 8.5f * a, rows, 2), 2);
    EXPECT_NEAR(rows[0].width, 7 * a, 0.01f);
    EXPECT_EQ(rows[1].start, text.data() + 8);
    EXPECT_NEAR(rows[1].minx, 0.0f, 2.0f); // measured from the new row's start
}

TEST_F(TextRenderingTest, QueuedTextLeavesAsOneTriangleListWithTheIdentity)
{
    nbx::Matrix4 m;
    m.Scale(2.0f, 2.0f, 1.0f, nbx::Matrix4::kReplace);
    // Pre-multiplying applies the shift after the scale, so the origin lands at (100, 50) and not
    // at (200, 100).
    m.Translate(100.0f, 50.0f, 0.0f, nbx::Matrix4::kPreMultiply);
    context->SetTransform(m);
    context->BeginFrame();
    nbx::TextStyle style;
    style.singleLine = true;
    context->DrawText(font, "Hello", nbx::PointF{0, 0}, style);
    context->DrawText(font, "World", nbx::PointF{0, 30}, style);
    // Both texts are still queued at this point; EndFrame sends them together.
    EXPECT_EQ(display.Count(RecordedCall::kDrawTriangles), 0u);
    context->EndFrame();
    const std::vector<RecordedCall> lists = nbtest::CallsOf(display.calls, RecordedCall::kDrawTriangles);
    ASSERT_EQ(lists.size(), 1u);
    nbx::Matrix4 drawn;
    std::memcpy(drawn.m, lists[0].matrix, sizeof(drawn.m));
    // The transform has already been applied to the vertices, so the list itself must carry the
    // identity or the text would be transformed twice.
    EXPECT_EQ(drawn, nbx::Matrix4());
    // 10 glyphs of two triangles with three vertices each.
    EXPECT_EQ(lists[0].colors.size(), 60u);
    // Vertices are in display space: the origin moved to (100, 50), glyphs drawn twice as large
    // (rasterised at scale 2).
    float minx = 1e9f, maxy = -1e9f;
    for (size_t i = 0; i < lists[0].colors.size(); ++i)
    {
        minx = std::min(minx, lists[0].positions[i * 2]);
        maxy = std::max(maxy, lists[0].positions[i * 2 + 1]);
    }
    // Allows a few pixels to the left of x = 100 for the glyph's edge. The second text is placed
    // at y = 30, which maps to 2 * 30 + 50 = 110, so the lowest vertex must lie below that.
    EXPECT_GE(minx, 96.0f);
    EXPECT_LT(minx, 110.0f);
    EXPECT_GT(maxy, 50.0f + 60.0f);
    EXPECT_EQ(renderer->GetScale(), 2.0f);
}

TEST_F(TextRenderingTest, PerspectiveTextDropsTrianglesBehindTheNearPlane)
{
    struct Case
    {
        float depth; // element 14: the z every vertex gets
        size_t vertices;
    };
    // Two glyphs make 12 vertices. Each vertex of a row gets the same z, so a row keeps the whole
    // text or loses all of it.
    const Case cases[] = {{0.0f, 12u}, {0.5f, 12u}, {5.0f, 0u}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        nbx::Matrix4 m;
        m.m[11] = 0.5f; // a perspective matrix
        m.m[14] = c.depth;
        context->SetTransform(m);
        display.calls.clear();
        context->BeginFrame();
        nbx::TextStyle style;
        style.singleLine = true;
        context->DrawText(font, "ab", nbx::PointF{10, 20}, style);
        // The same raster scale is expected in all three rows, so it must not depend on the depth.
        EXPECT_EQ(renderer->GetRasterScale(), 1.75f);
        context->EndFrame();
        const std::vector<RecordedCall> lists = nbtest::CallsOf(display.calls, RecordedCall::kDrawTriangles);
        // Summing over the lists covers the last row too, where no list or an empty one both give
        // 0.
        size_t vertices = 0;
        for (const RecordedCall& list : lists)
            vertices += list.colors.size();
        EXPECT_EQ(vertices, c.vertices) << c.depth;
    }
}

TEST_F(TextRenderingTest, CentredTextWithoutABoxWidthStaysFinite)
{
    // Multi-line text without a rectangle is laid out in a box as wide as the largest float:
    // centred rows land far away, at positions an int can hold, never at overflowed ones.
    nbx::TextStyle style;
    style.align = nbx::TextStyle::kCenter | nbx::TextStyle::kTop;
    context->BeginFrame();
    context->DrawText(font, "far\naway", nbx::PointF{0, 0}, style);
    context->EndFrame();
    const std::vector<RecordedCall> lists = nbtest::CallsOf(display.calls, RecordedCall::kDrawTriangles);
    ASSERT_EQ(lists.size(), 1u);
    // An int reaches about 2.1e9, so a limit of 1.1e9 leaves room while still allowing very
    // distant rows.
    for (float v : lists[0].positions)
        EXPECT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.1e9f) << v;
}

TEST_F(TextRenderingTest, AnotherDrawFlushesTheQueuedText)
{
    context->BeginFrame();
    nbx::TextStyle style;
    style.singleLine = true;
    context->DrawText(font, "ab", nbx::PointF{0, 20}, style);
    // The queued "ab" has to go out before the rectangle, or it would be painted over it; "cd"
    // then needs a second list to end up on top.
    context->FillRect(nbx::RectF{0, 0, 5, 5}, nbx::Color::White);
    context->DrawText(font, "cd", nbx::PointF{0, 40}, style);
    context->EndFrame();
    std::vector<RecordedCall::Kind> draws;
    // Only the draws are compared, so mode changes and texture uploads between them do not matter.
    for (const RecordedCall& call : display.calls)
        if (call.kind == RecordedCall::kDrawTriangles || call.kind == RecordedCall::kDrawTexturedRect)
            draws.push_back(call.kind);
    EXPECT_EQ(draws,
              (std::vector<RecordedCall::Kind>{RecordedCall::kDrawTriangles, RecordedCall::kDrawTexturedRect,
                                               RecordedCall::kDrawTriangles}));
}

TEST_F(TextRenderingTest, FourByteTexturesCarryCoverageAsAlpha)
{
    context->BeginFrame();
    context->DrawText(font, "Coverage", nbx::TextStyle());
    context->EndFrame();
    // The fixture's display can create only format 0, so the one-byte atlas has to be expanded to
    // four bytes per texel for the upload.
    const std::vector<RecordedCall> uploads = nbtest::CallsOf(display.calls, RecordedCall::kUpdateTexture);
    ASSERT_FALSE(uploads.empty());
    const nbtest::RecordedTexture* texture = uploads.back().texture;
    EXPECT_EQ(texture->format, 0);
    int width = 0, height = 0;
    const uint8_t* image = nbprv::FontAtlas::GetTextureData(renderer->GetAtlas(), &width, &height);
    ASSERT_EQ(texture->pixels.size(), size_t(width) * size_t(height) * 4);
    size_t covered = 0;
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
    {
        uint32_t pixel;
        std::memcpy(&pixel, texture->pixels.data() + i * 4, 4);
        // Each texel is white with its coverage in the top byte: coverage 0x80 gives 0x80FFFFFF.
        // Uncovered texels stay white too, with alpha 0.
        ASSERT_EQ(pixel, 0x00FFFFFFu | uint32_t(image[i]) << 24) << i;
        covered += image[i] != 0;
    }
    // Without this a blank atlas would pass the loop above.
    EXPECT_GT(covered, 50u);
    // The region names the changed part of the atlas.
    EXPECT_GT(uploads.back().rect[2], 0.0f);
    EXPECT_LE(uploads.back().rect[0] + uploads.back().rect[2], float(width));
}

TEST_F(TextRenderingTest, OneByteTexturesWhenTheDisplayTakesThem)
{
    nbtest::RecordingDisplay coverage;
    // Set before the context is created, so that the renderer can choose the one-byte format from
    // the start.
    coverage.capabilities[1] = nbx::IDisplay::kCanCreate;
    std::shared_ptr<nbx::GfxContext> other = nbx::GfxContext::Create(&coverage);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->GetFontRenderer()->GetTextureFormat(), 1);
    other->BeginFrame();
    other->DrawText(other->GetDebugFont(), "x", nbx::TextStyle());
    other->EndFrame();
    const std::vector<RecordedCall> uploads = nbtest::CallsOf(coverage.calls, RecordedCall::kUpdateTexture);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].texture->format, 1);
    // The upload passes the whole 256 x 256 atlas at one byte per texel, even for a single glyph.
    // Four-byte texels would make it four times as large.
    EXPECT_EQ(uploads[0].byteCount, 256 * 256);
}

TEST_F(TextRenderingTest, AtlasTexturesGrowUntilFourAreInUse)
{
    // Many distinct large glyphs in one frame overflow one texture after another.
    std::string text;
    // Appends a code point as UTF-8 in one or two bytes: 0xE9 becomes 0xC3 0xA9. Values from 0x800
    // up would add nothing, and the ranges below stay under that.
    auto append = [&text](uint32_t cp)
    {
        if (cp < 0x80)
            text += char(cp);
        else if (cp < 0x800)
        {
            text += char(0xC0 | (cp >> 6));
            text += char(0x80 | (cp & 0x3F));
        }
    };
    // The four ranges give 94 + 223 + 57 + 64 = 438 distinct code points, none repeated, so a
    // glyph already in the atlas cannot stand in for another.
    for (uint32_t cp = 0x21; cp < 0x7F; ++cp)
        append(cp);
    for (uint32_t cp = 0xA1; cp < 0x180; ++cp)
        append(cp);
    for (uint32_t cp = 0x391; cp < 0x3CA; ++cp)
        append(cp);
    for (uint32_t cp = 0x410; cp < 0x450; ++cp)
        append(cp);
    nbx::TextStyle style;
    style.singleLine = true;
    style.size = 60.0f;
    context->BeginFrame();
    context->DrawText(font, text, nbx::PointF{0, 100}, style);
    std::vector<std::pair<int, int>> sizes;
    // Read before EndFrame, which removes the smaller textures. Each new texture doubles one side
    // of the last. The starting texture was created in SetUp, before the calls were cleared, so
    // three creations lead to slot 3.
    for (const RecordedCall& call : display.calls)
        if (call.kind == RecordedCall::kCreateTexture)
            sizes.emplace_back(call.texture->width, call.texture->height);
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{512, 256}, {512, 512}, {1024, 512}}));
    EXPECT_EQ(renderer->GetCurrentSlot(), 3);
    context->EndFrame();
    // After the frame the largest texture is the first slot and the smaller ones are gone.
    EXPECT_EQ(renderer->GetCurrentSlot(), 0);
    EXPECT_EQ(renderer->GetSlot(0).width, 1024);
    EXPECT_EQ(renderer->GetSlot(0).height, 512);
    size_t live = display.LiveTextures();
    EXPECT_EQ(live, 2u); // the white texture and the 1024 x 512 atlas texture
    // The destroyed ones are the starting texture and the two intermediate sizes.
    EXPECT_EQ(nbtest::CallsOf(display.calls, RecordedCall::kDestroyTexture).size(), 3u);
}

TEST_F(TextRenderingTest, TinyTextDrawsNothingAndKeepsTheAtlas)
{
    nbx::TextStyle style;
    style.singleLine = true;
    style.size = 0.1f; // 0.13 px
    context->BeginFrame();
    context->DrawText(font, "tiny", style);
    context->EndFrame();
    EXPECT_EQ(display.Count(RecordedCall::kDrawTriangles), 0u);
    // No new atlas texture may be created for text too small to see.
    EXPECT_EQ(display.Count(RecordedCall::kCreateTexture), 0u);
}

TEST_F(TextRenderingTest, BoxesAlignRowsAndMeasure)
{
    const float a = Advance();
    nbx::TextStyle style;
    style.align = nbx::TextStyle::kRight | nbx::TextStyle::kTop;
    // The box is ten advances wide and the text five, so right alignment really has to move the
    // row.
    const nbx::RectF box{10, 20, 10 * a, 100};
    const nbx::RectF bounds = context->MeasureTextInRect(font, "ab cd", box, style);
    // One row, right-aligned in the box.
    EXPECT_NEAR(bounds.x + bounds.width, box.x + box.width, 2.0f);
    EXPECT_GT(bounds.width, 4 * a);
    EXPECT_EQ(display.calls.size(), 0u); // measuring sends nothing

    // Two rows left-aligned share x, one line height apart.
    style.align = nbx::TextStyle::kLeft | nbx::TextStyle::kTop;
    const nbx::RectF two = context->MeasureTextInRect(font, "ab\ncd", box, style);
    float lineHeight = 0.0f;
    renderer->TextMetrics(nullptr, nullptr, &lineHeight);
    const nbx::RectF one = context->MeasureTextInRect(font, "ab", box, style);
    // Taking the difference cancels whatever the bounds of a single row include and leaves one
    // line height.
    EXPECT_NEAR(two.height - one.height, lineHeight, 0.01f);
    EXPECT_EQ(two.x, one.x);

    // Empty text measures (x, y, 0, 0); without a horizontal flag rows still advance.
    EXPECT_EQ(renderer->TextBoxBounds(3, 4, 100, "", nullptr).width, 0.0f);
    const nbx::RectF empty = renderer->TextBoxBounds(3, 4, 100, "", nullptr);
    EXPECT_EQ(empty.x, 3.0f);
    EXPECT_EQ(empty.y, 4.0f);
    style.align = nbx::TextStyle::kTop;
    context->BeginFrame();
    context->DrawTextInRect(font, "no\nalign", box, style);
    context->EndFrame();
    // With only a vertical flag set, neither of the two rows is drawn.
    EXPECT_EQ(display.Count(RecordedCall::kDrawTriangles), 0u);
}

TEST_F(TextRenderingTest, FontsWithBadDataGiveNoObject)
{
    const nbtest::Bytes garbage(2000, 0x33);
    const nbtest::Bytes truncated(nbx::kDebugFontData, nbx::kDebugFontData + 5000);
    struct Case
    {
        const char* what;
        std::vector<nbx::GfxFont::File> files;
    };
    // Each case must give a null font: a name without a stream that is not registered yet, bytes
    // that are no font, a real font cut off after 5000 bytes, and an empty stream.
    const Case cases[] = {
        {"missing file", {{"font.missing", nullptr}}},
        {"garbage", {{"font.garbage", nbtest::StreamOf(garbage)}}},
        {"truncated", {{"font.truncated", nbtest::StreamOf(truncated)}}},
        {"empty", {{"font.empty", nbtest::StreamOf(nbtest::Bytes())}}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(nbx::GfxFont::CreateFromFiles(context.get(), c.files)) << c.what;

    // A good file registers once; another font naming it reuses it, and fallbacks follow.
    const nbtest::Bytes good(nbx::kDebugFontData, nbx::kDebugFontData + nbx::kDebugFontDataSize);
    std::shared_ptr<nbx::GfxFont> first =
        nbx::GfxFont::CreateFromFiles(context.get(), {{"font.file", nbtest::StreamOf(good)}});
    ASSERT_TRUE(first);
    // Null streams are accepted here because both names are already registered, the first by the
    // font above and the second by the debug font. The equal ids show that no second copy was
    // loaded.
    std::shared_ptr<nbx::GfxFont> second = nbx::GfxFont::CreateFromFiles(
        context.get(), {{"font.file", nullptr}, {nbx::GfxDebugFont::kName, nullptr}});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetFontIds().front(), first->GetFontIds().front());
    EXPECT_EQ(second->GetFontIds().size(), 2u);
    EXPECT_EQ(second->GetDefaultSize(), 12.0f);
    EXPECT_EQ(font->GetDefaultSize(), 12.0f);
    // A font without files loads but cannot be applied: its text draws nothing.
    std::shared_ptr<nbx::GfxFont> none = nbx::GfxFont::CreateFromFiles(context.get(), {});
    // An empty file list still gives an object, unlike the failed files above, so drawing with it
    // has to be harmless.
    ASSERT_TRUE(none);
    context->BeginFrame();
    context->DrawText(none, "nothing", nbx::TextStyle());
    context->EndFrame();
    EXPECT_EQ(display.Count(RecordedCall::kDrawTriangles), 0u);
}
} // namespace
