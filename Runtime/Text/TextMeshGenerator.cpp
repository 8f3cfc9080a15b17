/*
 * Lays a string out into quads, index lists per material, cursor positions and line records.
 * Setup, Prepare and Generate must run in that order: the first resets the state, the second
 * parses tags, requests glyphs and sizes the arrays, and the third walks the characters with a
 * single cursor. Character i owns vertices 4i to 4i + 3 and cursor position i even when it draws
 * nothing, so later steps can move a range of characters by index alone. Each line is laid out
 * from x 0 and is aligned and shifted down once its end is known. The caller supplies the vertex
 * buffer, which must stay alive throughout.
 */
#include "Runtime/Text/TextMeshGenerator.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/MathUtility.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Text/Font.h"

#include <algorithm>
#include <cmath>

// Assigning a fresh object clears everything a previous run left, so one generator can be used
// again. The font must not be null.
void TextMeshGenerator::Setup(const TextMeshGeneratorSettings& settings)
{
    *this = TextMeshGenerator();
    m_Settings = settings;
    Font& font = *m_Settings.font;
    if (m_Settings.fontSize == 0)
        m_Settings.fontSize = font.m_FontSize;
    // Size 13 at scale 1.5 is 19.5 and becomes 20.
    m_BasePixelSize = SaturatedFloatToInt(std::floor(m_Settings.fontSize * m_Settings.sizeScale + 0.5f));
    // This bottom state is never popped, so m_Stack.back() is valid throughout Generate.
    m_Stack.push_back(FormatState{m_Settings.fontStyle, m_Settings.color, m_BasePixelSize, 0});
}

float TextMeshGenerator::PixelRound(float x) const
{
    return m_Settings.pixelCorrect ? std::floor(x + 0.5f) : x;
}

// With multiplier 1, a font made at size 16 with spacing 18 gives 36 for size 32. Size 0 means the
// font's own spacing, unscaled.
float TextMeshGenerator::LineHeightForSize(int size) const
{
    const Font& font = *m_Settings.font;
    if (size == 0 || font.m_FontSize == 0)
        return PixelRound(m_Settings.lineSpacing * font.m_LineSpacing);
    return PixelRound(
        m_Settings.lineSpacing *
        (font.m_LineSpacing * static_cast<float>(std::min(size, static_cast<int>(kFontMaxSize))) /
         static_cast<float>(font.m_FontSize)));
}

// Returns false when a single default line is already taller than the extents; the arrays are set
// up either way.
bool TextMeshGenerator::Prepare()
{
    Font& font = *m_Settings.font;
    const std::u16string& text = m_Settings.text;
    if (m_Settings.richText)
        ParseRichTextTags(text.data(), static_cast<int>(text.size()), m_Formats);

    // The default line height comes from the smallest size in use and lines grow from there, so a
    // line of small text is not forced to the base height.
    int smallest = m_BasePixelSize;
    for (FormatChange& change : m_Formats)
    {
        if ((change.flags & kFormatSize) != 0)
        {
            // An explicit size still needs sizeScale, while the base size used for 0 already
            // includes it.
            if (change.size != 0)
                change.size = SaturatedFloatToInt(m_Settings.scale * change.size * m_Settings.sizeScale);
            else
                change.size = SaturatedFloatToInt(m_Settings.scale * m_BasePixelSize);
            smallest = std::min(smallest, change.size);
        }
        if ((change.flags & (kFormatMaterial | kFormatImage)) != 0)
        {
            // The material number later picks an index list, so a value out of range is replaced
            // by 0.
            if (change.material < 0 || change.material >= kTextMaxMaterials)
            {
                WarningString(
                    Format("Only %d materials are allowed per TextMesh.", kTextMaxMaterials).c_str());
                change.material = 0;
            }
            // Sub-meshes are counted up to the highest material: using 0 and 2 makes at least 3,
            // with an empty list for 1.
            m_SubMeshCount = std::max(m_SubMeshCount, change.material + 1);
        }
    }

    // Rasterising may rebuild the font texture, which rebuilds every TextMesh: objects that
    // rebuild destroys must outlive this pass.
    const bool wasDisabled = Object::GetDisableImmediateDestruction();
    Object::SetDisableImmediateDestruction(true);
    const std::vector<FormatChange> none;
    // The space is requested on its own because the tab width needs its advance even when the text
    // has no space.
    font.EnsureCharactersInTexture(u" ", 1, m_BasePixelSize, m_Settings.fontStyle, none);
    font.EnsureCharactersInTexture(text.data(), static_cast<int>(text.size()), m_BasePixelSize,
                                   m_Settings.fontStyle, m_Formats);
    // Restoring the earlier value, not plain false, keeps a caller's own setting in force.
    Object::SetDisableImmediateDestruction(wasDisabled);

    float spaceAdvance = font.GetCharacterWidth(u' ', m_BasePixelSize, m_Settings.fontStyle);
    if (spaceAdvance == 0.0f)
        spaceAdvance = 4.0f;
    m_TabWidth = static_cast<float>(SaturatedFloatToInt(m_Settings.tabSize * spaceAdvance));

    m_DefaultLineHeight = LineHeightForSize(smallest);
    m_LineHeight = m_DefaultLineHeight;

    // One quad is held back for the closing newline: room for 16 vertices allows 3 characters.
    const int capacity = std::max(0, (m_Settings.vertexCapacity - 4) / 4);
    m_CharacterCount = std::min(static_cast<int>(text.size()), capacity);
    // Indices are 16 bits wide, and 16383 characters plus the closing quad would need 65536
    // vertices.
    if (4 * static_cast<int64_t>(m_CharacterCount) + 4 > 65535)
    {
        ErrorString("String too long for TextMeshGenerator. Cutting off characters.");
        m_CharacterCount = kTextMaxCharacters;
    }
    // One element more than there are characters, for the position after the last one.
    m_Positions.assign(m_CharacterCount + 1, Vector2f(0.0f, 0.0f));
    m_Advances.assign(m_CharacterCount + 1, 0.0f);
    m_IndexLineHeights.assign(m_CharacterCount + 1, m_DefaultLineHeight);
    m_VertexCount = 0;
    m_Fits = m_DefaultLineHeight <= m_Settings.extents.y;
    return m_Fits;
}

// The colour is passed by value, so the swap leaves the format state's colour alone.
ColorRGBA32 TextMeshGenerator::VertexColor(ColorRGBA32 color) const
{
    if (m_Settings.convertColors && Mesh::GetDeviceVertexSupport().swizzleColors)
        std::swap(color.r, color.b);
    return color;
}

// Collapses the quad of a character that draws nothing to a point. It gets no indices but keeps
// the numbering of 4 vertices per character.
void TextMeshGenerator::EmitDegenerate(int i)
{
    UIVertex* v = m_Settings.vertices + 4 * i;
    for (int k = 0; k < 4; ++k)
        v[k].position = Vector3f(m_CursorX, m_CursorY, m_CursorZ);
    m_VertexCount = std::max(m_VertexCount, 4 * i + 4);
}

void TextMeshGenerator::AppendIndices(int i, int material)
{
    const uint16_t b = static_cast<uint16_t>(4 * i);
    std::vector<uint16_t>& list = m_Indices[material];
    // Two triangles: character 2 gives 9, 10, 8 and 10, 11, 8.
    const uint16_t quad[6] = {static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2), b,
                              static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3), b};
    list.insert(list.end(), quad, quad + 6);
}

// The range excludes end, and an empty range gives 0.
float TextMeshGenerator::MaxLineHeight(int first, int end) const
{
    float height = 0.0f;
    for (int k = first; k < end; ++k)
        height = std::max(height, m_IndexLineHeights[k]);
    return height;
}

void TextMeshGenerator::RecordLine(int start, float height)
{
    m_LineStarts.push_back(start);
    m_LineHeightsOut.push_back(height);
}

// Applies every tag that starts at or before i and moves i past the tag's characters, which become
// empty quads. For "<b>x" with a 3 character tag at 0, i goes from 0 to 3. The changes must be
// ordered by start index.
void TextMeshGenerator::ApplyFormatChanges(int& i)
{
    while (m_NextFormat < m_Formats.size() && m_Formats[m_NextFormat].startIndex <= i)
    {
        const FormatChange& change = m_Formats[m_NextFormat++];
        const int first = i;
        // A tag that crosses the character limit is cut there, so writes stay inside the arrays.
        const int end = std::min(i + change.length, m_CharacterCount);
        for (int k = first; k < end; ++k)
        {
            m_Positions[k] = Vector2f(m_CursorX, m_CursorY);
            EmitDegenerate(k);
            m_IndexLineHeights[k] = m_LineHeight;
        }
        i = end;
        if ((change.flags & kFormatClosing) != 0)
        {
            // A closing tag with nothing open is ignored.
            if (m_Stack.size() > 1)
                m_Stack.pop_back();
        }
        else
        {
            // The new state starts as a copy of the current one, so nested tags add up and closing
            // one restores all that it changed.
            FormatState state = m_Stack.back();
            if (change.flags & kFormatBold)
                state.style |= 1;
            if (change.flags & kFormatItalic)
                state.style |= 2;
            if (change.flags & kFormatColor)
                state.color = change.color;
            if (change.flags & kFormatSize)
                state.size = change.size;
            if (change.flags & kFormatMaterial)
                state.material = change.material;
            m_Stack.push_back(state);
            // An image needs at least one tag character, because it borrows that character's quad.
            if ((change.flags & kFormatImage) != 0 && end > first)
            {
                const Font& font = *m_Settings.font;
                const float ascent = font.m_Ascent;
                const int size = state.size != 0 ? state.size : font.m_FontSize;
                // The image is as tall as the ascent at the current size: ascent 12 at font size
                // 16 gives 24 at size 32. With an aspect of 2 it is then 48 wide.
                const float h =
                    font.m_FontSize != 0 ? static_cast<float>(size) / font.m_FontSize * ascent : ascent;
                const float aspect =
                    change.imageHeight != 0.0f ? change.imageWidth / change.imageHeight : 0.0f;
                const float x = m_CursorX;
                const float y = m_CursorY;
                // The image goes into the quad of the tag's last character, replacing the empty
                // one written above.
                const int last = end - 1;
                UIVertex* v = m_Settings.vertices + 4 * last;
                v[0].position = Vector3f(x, ascent + y - h, m_CursorZ);
                v[1].position = Vector3f(x + aspect * h, ascent + y - h, m_CursorZ);
                v[2].position = Vector3f(x + aspect * h, ascent + y, m_CursorZ);
                v[3].position = Vector3f(x, ascent + y, m_CursorZ);
                const float ix = change.imageX, iy = change.imageY, iw = change.imageWidth,
                            ih = change.imageHeight;
                v[0].uv0 = Vector2f(ix, iy + ih);
                v[1].uv0 = Vector2f(ix + iw, iy + ih);
                v[2].uv0 = Vector2f(ix + iw, iy);
                v[3].uv0 = Vector2f(ix, iy);
                const ColorRGBA32 color = VertexColor(state.color);
                for (int k = 0; k < 4; ++k)
                    v[k].color = color;
                AppendIndices(last, state.material);
                m_CursorX += PixelRound(aspect * h);
                m_LineWidth = m_CursorX;
                m_LineHeight = std::max(m_LineHeight, aspect * h);
            }
        }
        // Leaves i at m_CharacterCount, where Generate handles the closing newline.
        if (i >= m_CharacterCount)
            break;
    }
}

// The loop runs one step past the text and treats that step as a newline, so the last line is
// aligned and recorded like the others. Returns whether the text fitted.
bool TextMeshGenerator::Generate()
{
    const std::u16string& text = m_Settings.text;
    for (int i = 0; i <= m_CharacterCount; ++i)
    {
        // This can move i forward, so the character must be read afterwards.
        ApplyFormatChanges(i);
        m_IndexLineHeights[i] = LineHeightForSize(m_Stack.back().size);
        m_Positions[i] = Vector2f(m_CursorX, m_CursorY);
        const char16_t c = i == m_CharacterCount ? u'\n' : text[i];
        if (c == u'\t')
        {
            if (!PlaceTab(i))
                return false;
        }
        else if (c == u'\n')
        {
            bool stop = false;
            if (!EndLine(i, &stop))
            {
                // EndLine also reports whether another line would fit. After the closing newline
                // none follows, so a failure there does not count.
                if (i != m_CharacterCount)
                    m_Fits = false;
                if (stop)
                    return m_Fits;
            }
        }
        else if (c == u' ')
            PlaceSpace(i);
        else if (!PlaceCharacter(c, i))
            return false;
    }
    return m_Fits;
}

// Lines start at x 0, so a width of 100 moves centred text by -50 and right-aligned text by -100.
// Cursor positions move with the vertices to keep cursor queries in step.
void TextMeshGenerator::AlignLine(float width, int first, int end)
{
    float dx = 0.0f;
    if (m_Settings.alignment == 1)
        dx = PixelRound(-width * 0.5f);
    else if (m_Settings.alignment == 2)
        dx = -width;
    else
        return;
    end = std::min(end, m_CharacterCount + 1);
    for (int k = first; k < end; ++k)
    {
        UIVertex* v = m_Settings.vertices + 4 * k;
        for (int j = 0; j < 4; ++j)
            v[j].position.x += dx;
        m_Positions[k].x += dx;
    }
}

// Tells how far a line's glyphs drop to make room for its tallest text. A static font uses the
// extra height over the default line; a dynamic font turns the height back into a size and takes
// the growth of the ascent.
float TextMeshGenerator::GetLineShift(float height) const
{
    const Font& font = *m_Settings.font;
    if (!font.IsDynamic())
        return height - m_DefaultLineHeight;
    if (font.m_FontSize == 0 || font.m_LineSpacing == 0.0f)
        return 0.0f;
    // Undoes the multiplier that LineHeightForSize applied, since SizeForLineHeight is given the
    // height without it.
    const float lineHeight = m_Settings.lineSpacing != 0.0f ? height / m_Settings.lineSpacing : 0.0f;
    const float size = font.SizeForLineHeight(lineHeight);
    // Size 32 in a font made at 16 with ascent 12 gives a shift of 12.
    return PixelRound((size / static_cast<float>(font.m_FontSize) - 1.0f) * font.m_Ascent);
}

// A larger y is lower down. The whole range gets one shift, so cursor positions on a line keep a
// common y.
void TextMeshGenerator::ShiftDown(float shift, int first, int end)
{
    if (shift == 0.0f)
        return;
    end = std::min(end, m_CharacterCount + 1);
    for (int k = first; k < end; ++k)
    {
        UIVertex* v = m_Settings.vertices + 4 * k;
        for (int j = 0; j < 4; ++j)
            v[j].position.y += shift;
        m_Positions[k].y += shift;
    }
}

// Writes the glyph at the cursor first and then checks the width, moving the current word to the
// next line if it sticks out. Returns false only when the height runs out and generateOutOfBounds
// is off.
bool TextMeshGenerator::PlaceCharacter(char16_t c, int i)
{
    Font& font = *m_Settings.font;
    const FormatState& state = m_Stack.back();
    Rectf vert, uv;
    bool flipped = false;
    font.GetCharacterRenderInfo(c, state.size, state.style, vert, uv, flipped);
    float advance = font.GetCharacterWidth(c, state.size, state.style);
    if (m_Settings.pixelCorrect)
    {
        advance = PixelRound(advance);
        vert = Rectf(PixelRound(vert.x), PixelRound(vert.y), PixelRound(vert.width), PixelRound(vert.height));
    }
    m_Advances[i] = advance;

    // A negative previous character means there is none yet. The binary search needs the kerning
    // table sorted by pair.
    if (!font.m_KerningValues.empty() && m_PreviousCharacter >= 0)
    {
        const std::pair<uint16_t, uint16_t> key(static_cast<uint16_t>(m_PreviousCharacter),
                                                static_cast<uint16_t>(c));
        const auto it =
            std::lower_bound(font.m_KerningValues.begin(), font.m_KerningValues.end(), key,
                             [](const FontKerningPair& pair, const std::pair<uint16_t, uint16_t>& k)
                             { return pair.first < k; });
        if (it != font.m_KerningValues.end() && it->first == key)
        {
            float k = it->second;
            // Kerning is stored for the font's own size: -1 at size 16 becomes -2 at a base size
            // of 32.
            if (m_BasePixelSize != 0 && font.m_FontSize != 0)
                k = PixelRound(static_cast<float>(m_BasePixelSize) * k / static_cast<float>(font.m_FontSize));
            m_CursorX += k;
            m_LineWidth += k;
            m_WordWidth += k;
        }
    }

    const float x = m_CursorX, y = m_CursorY;
    UIVertex* v = m_Settings.vertices + 4 * i;
    v[0].position = Vector3f(x + vert.x, y - vert.y, m_CursorZ);
    v[1].position = Vector3f(x + vert.x + vert.width, y - vert.y, m_CursorZ);
    v[2].position = Vector3f(x + vert.x + vert.width, y - (vert.y + vert.height), m_CursorZ);
    v[3].position = Vector3f(x + vert.x, y - (vert.y + vert.height), m_CursorZ);
    // A flipped glyph lies turned in the texture, so the edge from v[0] to v[1] follows the
    // texture's v axis where it otherwise follows u.
    if (!flipped)
    {
        v[0].uv0 = Vector2f(uv.x, uv.y + uv.height);
        v[1].uv0 = Vector2f(uv.x + uv.width, uv.y + uv.height);
        v[2].uv0 = Vector2f(uv.x + uv.width, uv.y);
        v[3].uv0 = Vector2f(uv.x, uv.y);
    }
    else
    {
        v[0].uv0 = Vector2f(uv.x + uv.width, uv.y);
        v[1].uv0 = Vector2f(uv.x + uv.width, uv.y + uv.height);
        v[2].uv0 = Vector2f(uv.x, uv.y + uv.height);
        v[3].uv0 = Vector2f(uv.x, uv.y);
    }
    m_VertexCount = std::max(m_VertexCount, 4 * i + 4);
    const ColorRGBA32 color = VertexColor(state.color);
    for (int k = 0; k < 4; ++k)
        v[k].color = color;
    AppendIndices(i, state.material);
    m_LineHeight = std::max(m_LineHeight, m_IndexLineHeights[i]);

    if (m_Settings.extents.x > 0.0f && m_CursorX + advance > m_Settings.extents.x)
    {
        // The word began with the line, so there is no earlier break and the line splits at this
        // character. With width 50 and letters 12 wide, the fifth would reach 60 and moves down
        // alone.
        if (m_WordStart == m_LineStart)
        {
            m_WordStart = i;
            m_WordWidth = 0.0f;
            m_WidthBeforeSpaces = m_WordStartX = m_CursorX;
        }
        // Only characters before the word count, because the word leaves this line.
        float finished = m_WordStart > m_LineStart ? MaxLineHeight(m_LineStart, m_WordStart)
                                                   : m_IndexLineHeights[m_LineStart];
        m_LineHeight = std::max(m_DefaultLineHeight, MaxLineHeight(m_WordStart, i + 1));
        bool stopping = false;
        if (m_CursorY + finished + m_LineHeight > m_Settings.extents.y)
        {
            m_Fits = false;
            if (!m_Settings.generateOutOfBounds)
            {
                stopping = true;
                // When layout stops here the word stays on this line, so its height counts after
                // all.
                finished = std::max(finished, MaxLineHeight(m_WordStart, i));
            }
        }
        ShiftDown(GetLineShift(finished), m_LineStart, stopping ? i : m_WordStart);
        if (stopping)
        {
            RecordLine(m_LineStart, finished);
            // Takes back the glyph just written: its four vertices and the six indices that
            // AppendIndices put at the end of this material's list.
            m_VertexCount = 4 * i;
            std::vector<uint16_t>& list = m_Indices[state.material];
            list.resize(list.size() - 6);
            AlignLine(m_CursorX - m_TrailingSpaceWidth, m_LineStart, i - m_TrailingSpaceCount);
            m_MaxWidth = std::max(m_MaxWidth, m_CursorX);
            m_CursorY += finished;
            return false;
        }
        RecordLine(m_LineStart, finished);
        // Aligning by the width before the spaces keeps trailing spaces from pushing centred or
        // right-aligned text aside.
        AlignLine(m_WidthBeforeSpaces, m_LineStart, m_WordStart);
        m_MaxWidth = std::max(m_MaxWidth, m_WordStartX);
        m_CursorY += finished;
        // Moves the word to the start of the next line. The finished line's shift and alignment
        // stopped at m_WordStart, so the word has not been moved yet.
        for (int k = m_WordStart; k <= i; ++k)
        {
            UIVertex* w = m_Settings.vertices + 4 * k;
            for (int j = 0; j < 4; ++j)
            {
                w[j].position.x -= m_WordStartX;
                w[j].position.y += finished;
            }
            m_Positions[k].x -= m_WordStartX;
            m_Positions[k].y += finished;
        }
        m_LineWidth = m_WordWidth;
        m_CursorX -= m_WordStartX;
        m_LineStart = m_WordStart;
        m_WordStartX = 0.0f;
    }
    // The advance is added after any wrap, so it counts towards the line the glyph ended up on.
    m_CursorX += advance;
    m_LineWidth += advance;
    m_WordWidth += advance;
    m_TrailingSpaceWidth = 0.0f;
    m_TrailingSpaceCount = 0;
    m_PreviousCharacter = c;
    return true;
}

// A space never wraps a line itself; it marks the next character as the start of a word, which is
// where a wrap will break.
void TextMeshGenerator::PlaceSpace(int i)
{
    EmitDegenerate(i);
    const FormatState& state = m_Stack.back();
    const float advance = m_Settings.font->GetCharacterWidth(u' ', state.size, state.style);
    m_Advances[i] = advance;
    // Only the first space of a run records the width, so "ab" followed by three spaces still
    // aligns as "ab".
    if (m_TrailingSpaceWidth == 0.0f)
        m_WidthBeforeSpaces = m_CursorX;
    m_TrailingSpaceCount += 1;
    m_TrailingSpaceWidth += advance;
    m_WordWidth = 0.0f;
    m_LineWidth += advance;
    m_WordStart = i + 1;
    m_CursorX += advance;
    m_WordStartX = m_CursorX;
}

bool TextMeshGenerator::PlaceTab(int i)
{
    if (m_TrailingSpaceWidth == 0.0f)
        m_WidthBeforeSpaces = m_CursorX;
    m_TrailingSpaceWidth = 0.0f;
    m_TrailingSpaceCount = 0;
    // A tab width of 0 puts the cursor back to the line's start.
    const float stop = m_TabWidth > 0.0f ? (std::floor(m_CursorX / m_TabWidth) + 1.0f) * m_TabWidth : 0.0f;
    // With tab width 20 a cursor at 25 goes to 40, and one at exactly 20 also goes to 40. A stop
    // beyond the width ends the line instead, and the tab is used up by that.
    if (m_Settings.extents.x <= 0.0f || stop <= m_Settings.extents.x)
    {
        m_CursorX = m_LineWidth = stop;
        EmitDegenerate(i);
        m_WordStartX = m_CursorX;
        m_WordStart = i + 1;
        m_WordWidth = 0.0f;
        return true;
    }
    bool stop2 = false;
    if (!EndLine(i, &stop2))
    {
        m_Fits = false;
        if (stop2)
            return false;
    }
    return true;
}

// Closes the line at character i and, unless layout stops, resets the state for the next one.
// False means that a following line would not fit; the line just closed is kept.
bool TextMeshGenerator::EndLine(int i, bool* stop)
{
    EmitDegenerate(i);
    m_Advances[i] = 0.0f;
    // Alignment and shift need the line's final width and height, so they run before the reset
    // below.
    AlignLine(m_LineWidth, m_LineStart, i + 1);
    ShiftDown(GetLineShift(m_LineHeight), m_LineStart, i + 1);
    RecordLine(m_LineStart, m_LineHeight);
    m_MaxWidth = std::max(m_MaxWidth, m_LineWidth);
    m_CursorY += m_LineHeight;
    bool fits = true;
    // The next line's height is not known yet, so the height in force at this character stands in
    // for it.
    if (m_Settings.extents.y < m_CursorY + m_IndexLineHeights[i])
    {
        fits = false;
        if (!m_Settings.generateOutOfBounds)
        {
            *stop = true;
            return false;
        }
    }
    m_LineHeight = m_DefaultLineHeight;
    m_LineStart = m_WordStart = i + 1;
    m_CursorX = m_LineWidth = m_TrailingSpaceWidth = 0.0f;
    m_TrailingSpaceCount = 0;
    m_WordWidth = 0.0f;
    m_WordStartX = 0.0f;
    return fits;
}

// The height is the sum of the finished lines. The x follows the alignment: a width of 100 starts
// at -50 when centred and at -100 when right-aligned.
Rectf TextMeshGenerator::GetTextRect() const
{
    float x = 0.0f;
    if (m_Settings.alignment == 1)
        x = -PixelRound(m_MaxWidth * 0.5f);
    else if (m_Settings.alignment == 2)
        x = -PixelRound(m_MaxWidth);
    return Rectf(x, 0.0f, PixelRound(m_MaxWidth), m_CursorY);
}
