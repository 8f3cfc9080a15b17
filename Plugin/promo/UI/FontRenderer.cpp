/*
 * Draws, measures and wraps text through a glyph atlas whose image is copied into display
 * textures. Positions enter the atlas multiplied by m_Scale and results leave it multiplied by
 * m_InverseScale, so glyphs are rasterised near their final size while callers keep their own
 * units. DrawText queues triangles that are already transformed, FlushVertices uploads changed
 * glyphs and draws the queue, and AddAtlasTexture moves to the next texture slot when a glyph does
 * not fit. A font must be set before text is drawn or measured, and EndFrame draws what is left
 * and returns the current texture to slot 0.
 */
#include "Plugin/promo/UI/FontRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Plugin/promo/UI/GfxObject.h"

namespace nbx
{
namespace
{
using Atlas = nbprv::FontAtlas;
constexpr float kLargestFloat = 3.4028235e38f;
// Vertices reserved at most per string; longer text flushes when the buffer is full.
constexpr int64_t kMaxReserve = 65536;

enum CodepointType
{
    kSpace,
    kNewline,
    kChar,
};
} // namespace

GfxContext::FontRenderer::FontRenderer(GfxContext* context) : m_Context(context), m_Slots(kMaxTextures)
{
    IDisplay* display = context->GetDisplay();
    const uint8_t* caps = display != nullptr ? display->GetCapabilities() : nullptr;
    // Format 1 uploads the atlas's coverage bytes as they are; format 0 makes UploadAtlas expand
    // each byte to a 32-bit pixel.
    m_TextureFormat = (caps != nullptr && (caps[1] & IDisplay::kCanCreate) != 0) ? 1 : 0;
    Atlas::Params params;
    params.width = m_InitialTextureSize;
    params.height = m_InitialTextureSize;
    params.flags = Atlas::kZeroTopLeft;
    m_Atlas = Atlas::Create(params);
    if (display != nullptr)
    {
        // Slot 0 starts with the same size as the atlas. The two sizes must stay equal, because
        // UploadAtlas sends the atlas image with a region taken from the slot.
        m_Slots[0].texture =
            display->CreateTexture(m_InitialTextureSize, m_InitialTextureSize, m_TextureFormat, nullptr, 0);
        m_Slots[0].width = m_InitialTextureSize;
        m_Slots[0].height = m_InitialTextureSize;
    }
}

GfxContext::FontRenderer::~FontRenderer()
{
    if (IDisplay* display = m_Context->GetDisplay())
        for (ImageInfo& slot : m_Slots)
            if (slot.texture != nullptr)
                display->DestroyTexture(slot.texture);
    m_Slots.clear();
    if (m_Atlas != nullptr)
        Atlas::Destroy(m_Atlas);
}

// Estimates how much the current transform enlarges text, so that glyphs can be rasterised at
// about that size. Under perspective the enlargement varies along the text, so one fixed value is
// used. Otherwise it is the mean length of the transformed x and y axes: lengths 1 and 2 give 1.5.
float GfxContext::FontRenderer::GetRasterScale() const
{
    const Matrix4& m = m_Context->GetTransform();
    if (m.m[11] != 0.0f)
        return 1.75f;
    float s =
        (std::sqrt(m.m[0] * m.m[0] + m.m[1] * m.m[1]) + std::sqrt(m.m[4] * m.m[4] + m.m[5] * m.m[5])) / 2.0f;
    // At most 4 (also for huge or undefined values); a collapsed transform would give an
    // infinite inverse scale, so the smallest step stands in for it.
    if (!(s < 4.0f))
        return s != s ? 0.01f : 4.0f;
    // Rounding to steps of 0.01 lets nearly equal transforms ask the atlas for the same glyph
    // size: 1.234 and 1.231 both become 1.23.
    s = float(int(s / 0.01f + 0.5f)) * 0.01f;
    return std::max(s, 0.01f);
}

void GfxContext::FontRenderer::Reset()
{
    m_HasFont = false;
    m_Scale = 1.0f;
    m_InverseScale = 1.0f;
    m_FontSize = 16.0f;
}

void GfxContext::FontRenderer::SetFont(const std::shared_ptr<GfxFont>& font)
{
    if (!font || m_Atlas == nullptr)
    {
        Reset();
        return;
    }
    // The state is cleared before the font applies itself, so that what Apply sets is not wiped;
    // the size follows last.
    Atlas::ClearState(m_Atlas);
    const float r = GetRasterScale();
    m_HasFont = font->Apply(m_Context);
    if (!m_HasFont)
    {
        Reset();
        return;
    }
    const float d = m_Context->GetDisplayScale();
    // Points become pixels at 96 per inch, so 12 points are 16. With a raster scale of 1.5 and a
    // display scale of 2, the atlas is asked for size 48 and m_InverseScale is 1/3.
    m_FontSize = font->GetDefaultSize() * 96.0f / 72.0f;
    m_Scale = r * d;
    m_InverseScale = 1.0f / m_Scale;
    m_LineHeight = 1.0f;
    Atlas::SetSize(m_Atlas, m_FontSize * r * d);
}

void GfxContext::FontRenderer::SetAlign(int32_t flags)
{
    m_Align = flags;
    if (m_Atlas != nullptr)
        Atlas::SetAlign(m_Atlas, flags);
}

void GfxContext::FontRenderer::SetStyle(const TextStyle& style)
{
    if (m_Atlas == nullptr)
        return;
    // Taken afresh, since the transform may have changed after SetFont. Blur, dilation and spacing
    // are given in the caller's units and must be scaled like the glyphs they apply to.
    const float r = GetRasterScale();
    const float d = m_Context->GetDisplayScale();
    SetColor(m_Context->ModulateColor(style.color));
    SetAlign(style.align);
    Atlas::SetBlur(m_Atlas, style.blur * r * d);
    Atlas::SetDilate(m_Atlas, style.dilate * r * d);
    Atlas::SetSpacing(m_Atlas, style.spacing * r * d);
    m_LineHeight = style.lineHeight;
    // A size of 0 or less means that the style keeps the font size already set.
    if (style.size > 0.0f)
    {
        m_FontSize = style.size * 96.0f / 72.0f;
        m_Scale = r * d;
        m_InverseScale = 1.0f / m_Scale;
        Atlas::SetSize(m_Atlas, m_FontSize * r * d);
    }
}

// Grows the three vertex arrays together and never shrinks them; vertices already queued survive
// the resize. The capacity is a multiple of 3 so that a full buffer ends on a whole triangle: 300
// is rounded up to 512 entries, of which 510 are used.
void GfxContext::FontRenderer::ReserveVertices(int32_t n)
{
    if (m_VertexCapacity >= n)
        return;
    n = (n + 255) / 256 * 256;
    m_VertexCapacity = n - (n % 3);
    m_Positions.resize(size_t(n));
    m_TexCoords.resize(size_t(n));
    m_Colors.resize(size_t(n));
}

void GfxContext::FontRenderer::PushVertex(float x, float y, float s, float t, Color color)
{
    if (m_VertexCapacity == 0)
        return;
    if (!m_Skipping && m_VertexCount < m_VertexCapacity)
    {
        m_Positions[size_t(m_VertexCount)] = PointF{x, y};
        m_TexCoords[size_t(m_VertexCount)] = PointF{s, t};
        m_Colors[size_t(m_VertexCount)] = color;
        ++m_VertexCount;
    }
    // Corners are counted even when a vertex is dropped, so that skipping ends exactly at the end
    // of its triangle.
    if (++m_Corner == 3)
    {
        m_Corner = 0;
        m_Skipping = false;
    }
}

// Perspective counterpart of PushVertex: transforms each vertex at once and divides by w. A vertex
// with z of 1 or more discards its whole triangle, both the corners already queued and those still
// to come.
void GfxContext::FontRenderer::PushTransformedVertex(float x, float y, float s, float t, Color color)
{
    // A full buffer is flushed only between triangles, so a triangle never straddles two draws.
    if (m_VertexCount >= m_VertexCapacity && m_Corner == 0)
        FlushVertices();
    if (m_VertexCapacity == 0)
        return;
    Vec4 v{x, y, 0.0f, 1.0f};
    m_Context->GetTransform().TransformPoints(&v, 1);
    const bool wasSkipping = m_Skipping;
    if (v.w != 0.0f)
    {
        v.x /= v.w;
        v.y /= v.w;
        v.z /= v.w;
        if (v.z >= 1.0f)
            m_Skipping = true;
    }
    // Takes back the corners this triangle has already queued. If the third corner fails with 8
    // vertices queued, m_Corner is 2 and the count returns to 6.
    if (m_Skipping && !wasSkipping)
        m_VertexCount = std::max(0, m_VertexCount - m_Corner);
    if (!m_Skipping && m_VertexCount < m_VertexCapacity)
    {
        m_Positions[size_t(m_VertexCount)] = PointF{v.x, v.y};
        m_TexCoords[size_t(m_VertexCount)] = PointF{s, t};
        m_Colors[size_t(m_VertexCount)] = color;
        ++m_VertexCount;
    }
    if (++m_Corner == 3)
    {
        m_Corner = 0;
        m_Skipping = false;
    }
}

// Queues two triangles per glyph and leaves them queued, so later strings can share the same draw.
// Without perspective the vertices are stored in atlas units and transformed in one batch; with
// perspective each one is transformed as it is pushed. When a glyph finds no room, the atlas moves
// to another texture and that glyph is tried once more; if that fails too, the rest of the string
// is not drawn.
void GfxContext::FontRenderer::DrawText(float x, float y, const char* first, const char* end)
{
    if (!m_HasFont || first == nullptr)
        return;
    if (end == nullptr)
        end = first + std::strlen(first);
    // A codepoint takes at least one byte and yields at most six vertices, so bytes times six is
    // enough for the whole string up to the limit.
    ReserveVertices(int32_t(std::clamp<int64_t>(int64_t(end - first) * 6, 2, kMaxReserve)));
    x *= m_Scale;
    y *= m_Scale;
    Atlas::TextIter iter;
    if (!Atlas::TextIterInit(m_Atlas, &iter, x, y, first, end, 0))
        return;
    // Text too small to rasterise draws nothing (it must not be taken for a full atlas).
    if (iter.isize < 2)
        return;
    // The iterator as it was before the latest step. A failed step has already moved past its
    // glyph, so the retry has to start from this copy.
    Atlas::TextIter previous = iter;
    Atlas::Quad q;
    const Matrix4& m = m_Context->GetTransform();
    if (m.m[11] == 0.0f)
    {
        Matrix4 t = m;
        // Folds the inverse scale into the x, y and z columns, so atlas units go straight to
        // transformed positions. The translation is left alone because it is not in atlas units.
        for (int i : {0, 4, 8, 1, 5, 9})
            t.m[i] *= m_InverseScale;
        // Vertices before this index come from earlier strings and are already transformed;
        // transforming them again would misplace them.
        int32_t start = m_VertexCount;
        auto transformPending = [&]
        {
            // The pending vertices must be transformed before any flush, because FlushVertices
            // draws with an identity matrix. The flush empties the buffer, so the start index
            // returns to 0.
            t.TransformPoints2D(m_Positions.data() + start, m_VertexCount - start);
            FlushVertices();
            start = m_VertexCount;
        };
        while (Atlas::TextIterNext(m_Atlas, &iter, &q))
        {
            if (iter.prevGlyphIndex == -1)
            {
                // This has to come before AddAtlasTexture, which flushes by itself and would
                // otherwise draw vertices still in atlas units.
                transformPending();
                if (!AddAtlasTexture())
                    break;
                iter = previous;
                if (!Atlas::TextIterNext(m_Atlas, &iter, &q) || iter.prevGlyphIndex == -1)
                    break;
            }
            previous = iter;
            if (m_VertexCapacity - m_VertexCount < 6)
                transformPending();
            PushVertex(q.x0, q.y0, q.s0, q.t0, m_Color);
            PushVertex(q.x1, q.y1, q.s1, q.t1, m_Color);
            PushVertex(q.x1, q.y0, q.s1, q.t0, m_Color);
            PushVertex(q.x0, q.y0, q.s0, q.t0, m_Color);
            PushVertex(q.x0, q.y1, q.s0, q.t1, m_Color);
            PushVertex(q.x1, q.y1, q.s1, q.t1, m_Color);
        }
        // Done even though nothing is drawn yet: the next flush may come from another call, which
        // knows nothing of this string's matrix.
        t.TransformPoints2D(m_Positions.data() + start, m_VertexCount - start);
        return;
    }
    const float inv = m_InverseScale;
    while (Atlas::TextIterNext(m_Atlas, &iter, &q))
    {
        if (iter.prevGlyphIndex == -1)
        {
            // The queued glyphs belong to the texture in use now, so they are drawn before the
            // slot changes.
            FlushVertices();
            if (!AddAtlasTexture())
                break;
            iter = previous;
            if (!Atlas::TextIterNext(m_Atlas, &iter, &q) || iter.prevGlyphIndex == -1)
                break;
        }
        previous = iter;
        PushTransformedVertex(q.x0 * inv, q.y0 * inv, q.s0, q.t0, m_Color);
        PushTransformedVertex(q.x1 * inv, q.y1 * inv, q.s1, q.t1, m_Color);
        PushTransformedVertex(q.x1 * inv, q.y0 * inv, q.s1, q.t0, m_Color);
        PushTransformedVertex(q.x0 * inv, q.y0 * inv, q.s0, q.t0, m_Color);
        PushTransformedVertex(q.x0 * inv, q.y1 * inv, q.s0, q.t1, m_Color);
        PushTransformedVertex(q.x1 * inv, q.y1 * inv, q.s1, q.t1, m_Color);
    }
}

namespace
{
// How a codepoint takes part in wrapping; a CR LF or LF CR pair is one line break.
CodepointType WrapCodepointType(uint32_t codepoint, uint32_t previousCodepoint)
{
    switch (codepoint)
    {
    case 9:
    case 11:
    case 12:
    case 32:
    case 160:
        return kSpace;
    case 10:
        return previousCodepoint == 13 ? kSpace : kNewline;
    case 13:
        return previousCodepoint == 10 ? kSpace : kNewline;
    case 133:
        return kNewline;
    default:
        return kChar;
    }
}

// The rows found so far and the one being measured, in atlas units: where it starts, its last word, and the
// last place it may break (after the word before a space).
struct RowWrapper
{
    // The caller's array, with room for maximum rows. Emit multiplies by inv, so the rows hold the
    // caller's units while the other measures here stay in atlas units.
    GfxContext::FontRenderer::TextRow* rows;
    int32_t maximum;
    float inv;
    int32_t count = 0;
    const char* rowStart = nullptr;
    const char* rowEnd = nullptr;
    float rowStartX = 0.0f, rowWidth = 0.0f, rowMinX = 0.0f, rowMaxX = 0.0f;
    const char* wordStart = nullptr;
    float wordStartX = 0.0f, wordMinX = 0.0f;
    // Equal to rowStart while the row has no place to break; ExtendRow relies on this to choose
    // between breaking at a word and cutting inside one.
    const char* breakEnd = nullptr;
    float breakWidth = 0.0f, breakMaxX = 0.0f;

    // Adds a row; true when the rows are full.
    bool Emit(const char* start, const char* stop, float rw, float minx, float maxx, const char* next)
    {
        GfxContext::FontRenderer::TextRow& row = rows[count++];
        row.start = start;
        row.end = stop;
        row.width = rw * inv;
        row.minx = minx * inv;
        row.maxx = maxx * inv;
        row.next = next;
        return count >= maximum;
    }

    // A line break ends the row (an empty one when no row was open); true when the rows are full.
    bool BreakLine(const Atlas::TextIter& iter)
    {
        if (Emit(rowStart != nullptr ? rowStart : iter.str, rowEnd != nullptr ? rowEnd : iter.str, rowWidth,
                 rowMinX, rowMaxX, iter.next))
            return true;
        breakEnd = rowStart;
        breakWidth = 0.0f;
        breakMaxX = 0.0f;
        rowStart = nullptr;
        rowEnd = nullptr;
        rowWidth = rowMinX = rowMaxX = 0.0f;
        return false;
    }

    // Opens a row at this glyph and measures everything from its x. The glyph is taken without a
    // width test, so a single glyph wider than the limit still gets a row.
    void StartRow(const Atlas::TextIter& iter, const Atlas::Quad& q)
    {
        rowStartX = iter.x;
        rowStart = iter.str;
        rowEnd = iter.next;
        rowWidth = iter.nextx - rowStartX;
        rowMinX = q.x0 - rowStartX;
        rowMaxX = q.x1 - rowStartX;
        wordStart = iter.str;
        wordStartX = iter.x;
        wordMinX = q.x0 - rowStartX;
        breakEnd = rowStart;
        breakWidth = 0.0f;
        breakMaxX = 0.0f;
    }

    // A glyph of an open row; a row that grows wider than w breaks at its last word, or at this glyph when it
    // has none. True when the rows are full.
    bool ExtendRow(const Atlas::TextIter& iter, const Atlas::Quad& q, CodepointType type,
                   CodepointType previousType, float w)
    {
        const float nextWidth = iter.nextx - rowStartX;
        // A word starting here is known before the break test, so that a row broken at this
        // glyph goes on with this word (and not with the previous one again).
        if (previousType == kSpace && type == kChar)
        {
            wordStart = iter.str;
            wordStartX = iter.x;
            wordMinX = q.x0 - rowStartX;
        }
        if (w < nextWidth)
        {
            // With glyphs 10 wide and a limit of 25, the third letter of "aaaa" would reach 30.
            // The row ends after two letters with width 20, and the third letter opens the next
            // row at x 20.
            if (breakEnd == rowStart)
            {
                // No word end in this row: cut the word at this glyph.
                if (Emit(rowStart, iter.str, rowWidth, rowMinX, rowMaxX, iter.str))
                    return true;
                rowStart = iter.str;
                rowMinX = q.x0 - iter.x;
                wordStartX = iter.x;
            }
            else
            {
                // With glyphs 10 wide and a limit of 45, the last letter of "aa bb" would reach
                // 50. The row "aa" is emitted with width 20, and the new row starts at the first
                // "b", x 30, and already has width 20.
                if (Emit(rowStart, breakEnd, breakWidth, rowMinX, breakMaxX, wordStart))
                    return true;
                rowStart = wordStart;
                // The word's left edge was measured from the old row's start; the new row
                // starts at the word.
                rowMinX = wordMinX - (wordStartX - rowStartX);
            }
            // Changed only now, because the left edge computed above still needs the old row's
            // start.
            rowStartX = wordStartX;
            rowWidth = iter.nextx - rowStartX;
            rowMaxX = q.x1 - rowStartX;
            rowEnd = iter.next;
            breakEnd = rowStart;
            breakWidth = breakMaxX = 0.0f;
            wordStart = rowStart;
            wordMinX = rowMinX;
        }
        if (type == kChar)
        {
            rowEnd = iter.next;
            rowWidth = iter.nextx - rowStartX;
            rowMaxX = q.x1 - rowStartX;
        }
        // The first space after a word marks a place to break. The width is that of the row up to
        // the word's last character, so the space is not counted; further spaces leave the mark
        // where it is.
        if (previousType == kChar && type == kSpace)
        {
            breakEnd = iter.str;
            breakWidth = rowWidth;
            breakMaxX = rowMaxX;
        }
        return false;
    }
};
} // namespace

// Splits text into at most maximum rows no wider than width where glyphs allow it, and returns how
// many were written. It stops as soon as the array is full, and the caller goes on from the last
// row's next pointer. Empty text gives no rows.
int32_t GfxContext::FontRenderer::WrapLines(const char* first, const char* end, float width, TextRow* rows,
                                            int32_t maximum)
{
    if (!m_HasFont || first == nullptr || rows == nullptr || maximum < 1)
        return 0;
    if (end == nullptr)
        end = first + std::strlen(first);
    if (first == end)
        return 0;
    const float w = width * m_Scale;
    const float inv = m_InverseScale;
    Atlas::TextIter iter;
    if (!Atlas::TextIterInit(m_Atlas, &iter, 0.0f, 0.0f, first, end, 1))
        return 0;
    Atlas::TextIter previous = iter;
    Atlas::Quad q{};

    RowWrapper wrap{rows, maximum, inv};
    CodepointType type = kSpace, previousType = kSpace;
    uint32_t previousCodepoint = 0;
    while (Atlas::TextIterNext(m_Atlas, &iter, &q))
    {
        // A glyph without room in the atlas is measured again after moving to a new texture. If
        // there is no further slot, wrapping goes on with what the iterator returned.
        if (iter.prevGlyphIndex < 0 && AddAtlasTexture())
        {
            iter = previous;
            Atlas::TextIterNext(m_Atlas, &iter, &q);
        }
        previous = iter;
        type = WrapCodepointType(iter.codepoint, previousCodepoint);
        if (type == kNewline)
        {
            if (wrap.BreakLine(iter))
                return wrap.count;
        }
        else if (wrap.rowStart == nullptr)
        {
            // Spaces before a row are skipped; a character starts one.
            if (type == kChar)
                wrap.StartRow(iter, q);
        }
        else if (wrap.ExtendRow(iter, q, type, previousType, w))
            return wrap.count;
        previousCodepoint = iter.codepoint;
        previousType = type;
    }
    // The last row has no break to end it. Its next pointer is the end of the text, so a caller
    // that continues from there gets 0 rows and stops.
    if (wrap.rowStart != nullptr)
        wrap.Emit(wrap.rowStart, wrap.rowEnd, wrap.rowWidth, wrap.rowMinX, wrap.rowMaxX, end);
    return wrap.count;
}

void GfxContext::FontRenderer::TextMetrics(float* ascender, float* descender, float* lineHeight)
{
    if (!m_HasFont)
        return;
    float a = 0.0f, d = 0.0f, l = 0.0f;
    Atlas::VerticalMetrics(m_Atlas, &a, &d, &l);
    if (ascender)
        *ascender = a * m_InverseScale;
    if (descender)
        *descender = d * m_InverseScale;
    if (lineHeight)
        *lineHeight = l * m_InverseScale;
}

// Draws wrapped text two rows at a time, continuing from where the last row says the next one
// begins. Each row is placed here from its measured width: in a box 200 wide, a row of 120 is
// shifted by 40 when centred and by 80 when right-aligned.
void GfxContext::FontRenderer::DrawTextBox(float x, float y, float width, const char* first, const char* end)
{
    if (!m_HasFont || first == nullptr)
        return;
    if (end == nullptr)
        end = first + std::strlen(first);
    const int32_t align = m_Align;
    const int32_t h = align & 7;
    const int32_t v = align & 0x78;
    float l = 0.0f;
    TextMetrics(nullptr, nullptr, &l);
    // The atlas must align left while rows are placed by hand, or the horizontal shift would be
    // applied twice. The vertical flags stay, and the caller's alignment is restored after the
    // loop.
    SetAlign(v | TextStyle::kLeft);
    TextRow rows[2];
    for (;;)
    {
        const int32_t n = WrapLines(first, end, width, rows, 2);
        if (n == 0)
            break;
        for (int32_t i = 0; i < n; ++i)
        {
            const TextRow& row = rows[i];
            if (h & TextStyle::kLeft)
                DrawText(x, y, row.start, row.end);
            else if (h & TextStyle::kCenter)
                DrawText(x + width * 0.5f - row.width * 0.5f, y, row.start, row.end);
            else if (h & TextStyle::kRight)
                DrawText(x + width - row.width, y, row.start, row.end);
            y += l * m_LineHeight;
        }
        // Every row moves forward; a row that does not would repeat for ever.
        if (rows[n - 1].next <= first)
            break;
        first = rows[n - 1].next;
    }
    SetAlign(align);
}

// The horizontal extent comes from the text, the vertical one from the line metrics, so the height
// does not depend on which letters the string contains.
RectF GfxContext::FontRenderer::TextBounds(float x, float y, const char* first, const char* end)
{
    if (!m_HasFont || first == nullptr)
        return RectF();
    float b[4] = {0, 0, 0, 0};
    Atlas::TextBounds(m_Atlas, x * m_Scale, y * m_Scale, first, end, b);
    float miny = 0.0f, maxy = 0.0f;
    Atlas::LineBounds(m_Atlas, y * m_Scale, &miny, &maxy);
    const float inv = m_InverseScale;
    return RectF{b[0] * inv, miny * inv, (b[2] - b[0]) * inv, (maxy - miny) * inv};
}

// Follows the same row loop and offsets as DrawTextBox, and collects a union of row boxes instead
// of drawing. The two must be changed together, or the measured box no longer matches the drawn
// text.
RectF GfxContext::FontRenderer::TextBoxBounds(float x, float y, float width, const char* first,
                                              const char* end)
{
    if (!m_HasFont || first == nullptr)
        return RectF();
    if (end == nullptr)
        end = first + std::strlen(first);
    const int32_t align = m_Align;
    const int32_t h = align & 7;
    const int32_t v = align & 0x78;
    float l = 0.0f;
    TextMetrics(nullptr, nullptr, &l);
    SetAlign(v | TextStyle::kLeft);
    float minx = kLargestFloat, miny = kLargestFloat, maxx = -kLargestFloat, maxy = -kLargestFloat;
    float rmin = 0.0f, rmax = 0.0f;
    // Measured at y 0, this gives the line's top and bottom relative to its y position, which can
    // then be added to every row.
    Atlas::LineBounds(m_Atlas, 0.0f, &rmin, &rmax);
    rmin *= m_InverseScale;
    rmax *= m_InverseScale;
    TextRow rows[2];
    for (;;)
    {
        const int32_t n = WrapLines(first, end, width, rows, 2);
        if (n == 0)
            break;
        for (int32_t i = 0; i < n; ++i)
        {
            const TextRow& row = rows[i];
            float dx = 0.0f;
            if (h & TextStyle::kLeft)
                dx = 0.0f;
            else if (h & TextStyle::kCenter)
                dx = width * 0.5f - row.width * 0.5f;
            else if (h & TextStyle::kRight)
                dx = width - row.width;
            minx = std::min(minx, x + row.minx + dx);
            maxx = std::max(maxx, x + row.maxx + dx);
            miny = std::min(miny, y + rmin);
            maxy = std::max(maxy, y + rmax);
            y += l * m_LineHeight;
        }
        if (rows[n - 1].next <= first)
            break;
        first = rows[n - 1].next;
    }
    SetAlign(align);
    // Without rows the limits are still reversed; an empty box at the given position is returned
    // instead.
    if (minx > maxx)
        minx = maxx = x;
    if (miny > maxy)
        miny = maxy = y;
    return RectF{minx, miny, maxx - minx, maxy - miny};
}

void GfxContext::FontRenderer::EndFrame()
{
    // The flush comes first because the queued vertices refer to the current slot, which
    // compacting moves to index 0.
    FlushVertices();
    CompactTextures();
}

// Brings the current slot's texture up to date with the atlas image: the whole image when the slot
// is marked for it, otherwise only the rectangle changed since the last check, and nothing when
// there is no change.
void GfxContext::FontRenderer::UploadAtlas()
{
    IDisplay* display = m_Context->GetDisplay();
    ImageInfo& slot = m_Slots[size_t(m_CurrentSlot)];
    Rect region;
    if (slot.uploadAll)
    {
        region = Rect{0, 0, slot.width, slot.height};
    }
    else
    {
        int dirty[4];
        if (!Atlas::ValidateTexture(m_Atlas, dirty))
            return;
        // The atlas reports corners while the display takes a position and a size: 10, 20, 42, 52
        // becomes 10, 20 with size 32 by 32.
        region = Rect{dirty[0], dirty[1], dirty[2] - dirty[0], dirty[3] - dirty[1]};
    }
    if (slot.texture == nullptr || display == nullptr)
        return;
    int width = 0, height = 0;
    const uint8_t* image = Atlas::GetTextureData(m_Atlas, &width, &height);
    if (width * height == 0)
        return;
    const size_t pixels = size_t(width) * size_t(height);
    if (m_TextureFormat == 0)
    {
        m_Conversion.resize(pixels * 4);
        uint32_t* out = reinterpret_cast<uint32_t*>(m_Conversion.data());
        for (size_t i = 0; i < pixels; ++i)
            out[i] = 0x00FFFFFFu | (uint32_t(image[i]) << 24);
        display->UpdateTexture(slot.texture, &region, m_Conversion.data(), int32_t(pixels * 4));
    }
    else
    {
        display->UpdateTexture(slot.texture, &region, image, int32_t(pixels));
    }
    slot.uploadAll = false;
}

void GfxContext::FontRenderer::FlushVertices()
{
    if (m_VertexCount <= 0)
        return;
    // The texture must hold every glyph the queued vertices refer to before they are drawn.
    UploadAtlas();
    if (IDisplay* display = m_Context->GetDisplay())
    {
        // The positions were transformed when they were queued, so the display must not transform
        // them again.
        const Matrix4 identity;
        display->DrawTriangles(m_Slots[size_t(m_CurrentSlot)].texture, identity.m,
                               reinterpret_cast<const float*>(m_Positions.data()),
                               reinterpret_cast<const float*>(m_TexCoords.data()),
                               reinterpret_cast<const uint32_t*>(m_Colors.data()), m_VertexCount);
    }
    m_VertexCount = 0;
}

// Moves the current texture to slot 0, where the next frame continues with the same atlas
// contents. Earlier textures smaller than it in either direction are destroyed; the others are
// kept for AddAtlasTexture to reuse.
void GfxContext::FontRenderer::CompactTextures()
{
    IDisplay* display = m_Context->GetDisplay();
    if (m_CurrentSlot == 0 || display == nullptr)
        return;
    const ImageInfo current = m_Slots[size_t(m_CurrentSlot)];
    // Emptied so that the slot can receive a kept texture below without two slots owning the same
    // one.
    m_Slots[size_t(m_CurrentSlot)] = ImageInfo();
    size_t j = 0;
    for (int32_t i = 0; i < m_CurrentSlot; ++i)
    {
        ImageInfo slot = m_Slots[size_t(i)];
        if (slot.texture == nullptr)
            continue;
        m_Slots[size_t(i)] = ImageInfo();
        if (slot.width < current.width || slot.height < current.height)
            display->DestroyTexture(slot.texture);
        else
            m_Slots[j++] = slot;
    }
    // Slots after the old current one keep what they hold: clearing them would lose textures.
    m_Slots[j] = m_Slots[0];
    // If A, B and the current C have equal sizes, A and B are kept in slots 0 and 1, A is then
    // copied to slot 2, and C takes slot 0, which gives C, B, A.
    m_Slots[0] = current;
    m_CurrentSlot = 0;
}

// Makes room for more glyphs by switching to the next slot, reusing its texture if it has one.
// Returns false when the slots are used up, which leaves the current slot in place.
bool GfxContext::FontRenderer::AddAtlasTexture()
{
    UploadAtlas();
    if (m_CurrentSlot + 1 >= m_MaxTextures)
        return false;
    IDisplay* display = m_Context->GetDisplay();
    const ImageInfo& current = m_Slots[size_t(m_CurrentSlot)];
    const int32_t w = current.width, h = current.height;
    ImageInfo& next = m_Slots[size_t(m_CurrentSlot + 1)];
    int32_t width = 0, height = 0;
    if (next.texture != nullptr)
    {
        width = next.width;
        height = next.height;
    }
    else
    {
        // Doubles the shorter side, or the width of a square: 512x512 grows to 1024x512 and then
        // to 1024x1024. Past the largest size both sides take the limit, so the new texture can be
        // as large as the old one.
        if (h < w)
        {
            width = w;
            height = h * 2;
        }
        else
        {
            width = w * 2;
            height = h;
        }
        if (width > m_MaxTextureSize || height > m_MaxTextureSize)
            width = height = m_MaxTextureSize;
        next.texture =
            display != nullptr ? display->CreateTexture(width, height, m_TextureFormat, nullptr, 0) : nullptr;
        next.width = width;
        next.height = height;
    }
    // Must precede the slot change: the queued triangles use coordinates of the old texture.
    FlushVertices();
    ++m_CurrentSlot;
    // At an unchanged size there is no new area to expand into, so the atlas is reset instead.
    if (width == w && height == h)
        Atlas::ResetAtlas(m_Atlas, w, h);
    else
        Atlas::ExpandAtlas(m_Atlas, width, height);
    // The changed rectangle covers only new glyphs, while this texture has not received the atlas
    // image yet, so its first upload sends everything.
    m_Slots[size_t(m_CurrentSlot)].uploadAll = true;
    return true;
}
} // namespace nbx
