// A dynamic font's glyph cache. Glyphs are rasterised on first use and packed into the font's
// Alpha8 texture in square blocks that tile the texture row by row; within a block, glyphs go
// to candidate corners (ordered by x + y, then x) and slide towards the block's origin. A full
// texture is cleared and refilled with the glyphs in use this frame plus the new ones, and
// grows (the narrower side doubles) when that is still not enough, up to the device maximum
// or 4096. Every clear invalidates all generated text, which is then regenerated.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureImage.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/RichTextMarkup.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Text/TextMeshCache.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/GfxDevice/HeldDraws.h"

#include <algorithm>
#include <vector>

namespace
{
// Counts nested rebuilds: RefreshAllText runs inside EnsureCharactersInTexture, so a rebuild it
// sets off raises the depth further, and scripts are notified only once it is back at 0.
int gFontTextureRebuildDepth = 0;
int gFontTextureRebuildNotifications = 0;

// Copies the highest set bit of v - 1 into all the bits below it, then adds 1: 104 becomes 103,
// then 127, then 128. A power of two stays as it is, and 0 wraps round and gives 0 again.
unsigned NextPowerOfTwo(unsigned v)
{
    v -= 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

// Two corners tie only when they are identical, since equal sums and equal x force equal y.
// InsertCorner relies on this to find a duplicate exactly at the lower bound.
bool CornerLess(const GlyphPackingState::Corner& a, const GlyphPackingState::Corner& b)
{
    if (a.x + a.y != b.x + b.y)
        return a.x + a.y < b.x + b.y;
    return a.x < b.x;
}

void InsertCorner(std::vector<GlyphPackingState::Corner>& corners, GlyphPackingState::Corner corner)
{
    const auto it = std::lower_bound(corners.begin(), corners.end(), corner, CornerLess);
    // The same corner can arise from two neighbouring glyphs. It is kept once, so that
    // PackGlyphRect can find a corner again by its coordinates alone.
    if (it != corners.end() && it->x == corner.x && it->y == corner.y)
        return;
    corners.insert(it, corner);
}

bool GfxAvailable()
{
    return IsGfxDevice();
}

// Writes a tight Alpha8 block into the texture at (x, y): through the device, or into the
// texture's CPU image (applied later by the caller).
void WriteTexels(Texture2D& texture, const uint8_t* pixels, int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    FlushHeldDraws(); // held text reads the glyphs placed until now
    if (GetGraphicsCaps().fontTextureUsesCpuImage)
    {
        ImageReference image;
        if (!texture.GetWriteImageReference(&image, 0, 0))
            return;
        ImageReference target = ClipImage(image, x, y, width, height);
        ImageReference source(width, height, width, kTexFormatAlpha8, const_cast<uint8_t*>(pixels));
        target.BlitImage(source);
        return;
    }
    // Without a device the texels are skipped, but the caller still packs the glyph and records
    // its entry, so character widths stay available.
    if (GfxAvailable())
        GetGfxDevice().UploadTextureSubData2D(texture.GetTextureID(), pixels, width * height, 0, x, y, width,
                                              height, kTexFormatAlpha8, texture.GetActiveTextureColorSpace());
}
} // namespace

// The rotation in numbers: a bitmap 3 wide and 2 high is stored 2 wide and 3 high. Source (0, 0)
// goes to row 2, column 1, which is tight[5], and source (2, 1) goes to tight[0]. A square glyph
// is not rotated.
bool StoreGlyphBitmap(const uint8_t* bitmap, int width, int rows, int pitch, std::vector<uint8_t>& tight,
                      int& storedWidth, int& storedHeight)
{
    // Only the distance between rows matters here: the rows are read forwards from bitmap whatever
    // the sign of pitch.
    const int rowBytes = pitch < 0 ? -pitch : pitch;
    tight.resize(static_cast<size_t>(width) * rows);
    if (width > rows)
    {
        // Source (column x, row y) goes to row width - 1 - x, column rows - 1 - y.
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x)
                tight[static_cast<size_t>(width - 1 - x) * rows + (rows - 1 - y)] =
                    bitmap[static_cast<size_t>(y) * rowBytes + x];
        storedWidth = rows;
        storedHeight = width;
        return true;
    }
    // Copies width bytes out of each rowBytes, which drops the padding at the row ends, as the
    // upload expects rows without gaps.
    for (int y = 0; y < rows; ++y)
        std::copy(bitmap + static_cast<size_t>(y) * rowBytes,
                  bitmap + static_cast<size_t>(y) * rowBytes + width,
                  tight.begin() + static_cast<ptrdiff_t>(y) * width);
    storedWidth = width;
    storedHeight = rows;
    return false;
}

int GetFontTextureRebuildNotificationCount()
{
    return gFontTextureRebuildNotifications;
}

// Starts an empty block whose only corner is its origin. The block index and size are left alone:
// PackGlyphRect moves the index on before calling this, and ClearDynamicTexture sets both
// afterwards.
void Font::ResetGlyphPacking()
{
    m_Packing.placed.clear();
    m_Packing.candidates.assign(1, GlyphPackingState::Corner{0, 0});
    m_Packing.currentCandidate = 0;
}

bool Font::GlyphRectFits(int x, int y, int width, int height) const
{
    const int block = static_cast<int>(m_Packing.blockSize);
    if (x < 0 || y < 0 || x + width > block || y + height > block)
        return false;
    // Rectangles exclude their far edges, so neighbours may touch: with one covering x from 0 to
    // 10, another may start at x = 10 but not at 9.
    for (const GlyphPackingState::Rect& q : m_Packing.placed)
        if (x < q.x + q.width && y < q.y + q.height && q.x < x + width && q.y < y + height)
            return false;
    return true;
}

// Each round scans from the current candidate. If nothing fits, it scans once more from candidate
// 0, and after that it leaves the block for the next, empty one. A block that was left is not
// revisited until ClearDynamicTexture resets the packing. The index only rises, so the loop ends
// even for a rectangle larger than a block, which uses up the remaining blocks and returns false.
bool Font::PackGlyphRect(int W, int H, int& x, int& y)
{
    GlyphPackingState& s = m_Packing;
    for (;;)
    {
        size_t chosen = s.candidates.size();
        for (size_t i = s.currentCandidate; i < s.candidates.size(); ++i)
            if (GlyphRectFits(s.candidates[i].x, s.candidates[i].y, W, H))
            {
                chosen = i;
                break;
            }
        if (chosen == s.candidates.size())
        {
            // A scan that began at 0 has tried the whole list, so this block has no room for the
            // rectangle.
            if (s.currentCandidate == 0)
            {
                // A block size of 0 would divide by zero in the count below.
                if (s.blockSize == 0)
                    return false;
                const uint64_t blocks =
                    static_cast<uint64_t>(s.textureHeight / s.blockSize) * (s.textureWidth / s.blockSize);
                // A 256 x 256 texture with blocks of 128 has 4 blocks, so index 3 is the last one
                // and the texture counts as full there.
                if (s.blockIndex + 1 >= blocks)
                    return false;
                s.blockIndex += 1;
                ResetGlyphPacking();
            }
            else
                s.currentCandidate = 0;
            continue;
        }
        x = s.candidates[chosen].x;
        y = s.candidates[chosen].y;
        // Slides one texel at a time, first in x and then in y from the new x, to close gaps the
        // corner left. The slide stops at coordinate 1 at the lowest; a corner already on 0 stays
        // there.
        while (x - 1 > 0 && GlyphRectFits(x - 1, y, W, H))
            --x;
        while (y - 1 > 0 && GlyphRectFits(x, y - 1, W, H))
            --y;
        s.placed.push_back(GlyphPackingState::Rect{x, y, W, H});
        // The next candidate is remembered by value because the erase and the two sorted inserts
        // below shift the indices.
        const bool hasFollower = chosen + 1 < s.candidates.size();
        const GlyphPackingState::Corner follower =
            hasFollower ? s.candidates[chosen + 1] : GlyphPackingState::Corner{};
        s.candidates.erase(s.candidates.begin() + static_cast<std::ptrdiff_t>(chosen));
        // The new corners come from the position after the slide, so they touch the rectangle as
        // it was really placed.
        InsertCorner(s.candidates, GlyphPackingState::Corner{x + W, y});
        InsertCorner(s.candidates, GlyphPackingState::Corner{x, y + H});
        // Without a follower the index stays past the end, so the next call scans nothing at
        // first, goes back to 0 and tries the whole list.
        s.currentCandidate = s.candidates.size();
        if (hasFollower)
            for (size_t i = 0; i < s.candidates.size(); ++i)
                if (s.candidates[i].x == follower.x && s.candidates[i].y == follower.y)
                {
                    s.currentCandidate = i;
                    break;
                }
        return true;
    }
}

// Returns false only when the packing has no room, and then neither the texture nor the entries
// have changed, so the caller can clear and try again. A glyph that cannot be drawn still gets an
// entry and returns true.
bool Font::AddCharacterToTexture(uint16_t code, int size, int style)
{
    int width = 0, rows = 0, pitch = 0;
    Rectf vert;
    float advance = 0.0f;
    // The font's default style affects only the drawing. The entry below keeps the style as
    // requested, because look-ups ask for that one.
    const uint8_t* bitmap = RasterizeGlyph(code, size, style | static_cast<int>(m_DefaultStyle), width, rows,
                                           pitch, vert, advance);
    // No bitmap although the glyph has pixels: it is kept as an empty glyph.
    if (bitmap == nullptr && width * rows != 0)
        advance = 0.0f;
    // An empty glyph still takes up its padding and spacing in the packing. One with no pixels to
    // begin with, such as a space, keeps its advance.
    if (bitmap == nullptr)
        width = rows = 0;

    // Wide glyphs are stored rotated so that every stored glyph is no wider than tall.
    std::vector<uint8_t> tight;
    int storedWidth = 0, storedHeight = 0;
    const bool flipped =
        bitmap != nullptr && StoreGlyphBitmap(bitmap, width, rows, pitch, tight, storedWidth, storedHeight);
    const int P = m_CharacterPadding;
    // The quad grows by the padding on every side, matching the uv rectangle below, so the glyph
    // itself keeps its size and place. As the height is negative, y 10 and height -12 with padding
    // 1 become 11 and -14: the quad now spans 11 to -3 instead of 10 to -2.
    vert.x -= P;
    vert.y += P;
    vert.width += 2 * P;
    vert.height -= 2 * P;
    // Spacing is added once per axis, on the far side, and is left out of the uv rectangle. It
    // only keeps neighbouring glyphs apart.
    const int W = m_CharacterSpacing + 2 * P + storedWidth;
    const int H = m_CharacterSpacing + 2 * P + storedHeight;

    GlyphPackingState& s = m_Packing;
    int x = 0, y = 0;
    if (!PackGlyphRect(W, H, x, y))
        return false;
    // Treats the blocks as one long row and wraps it at the texture width, which must be a
    // multiple of the block size. Block 3 of size 128 in a width of 256 has origin 384, giving x =
    // 128 and y = 128 * 1.
    const unsigned origin = s.blockIndex * s.blockSize;
    x += static_cast<int>(origin % s.textureWidth);
    y += static_cast<int>(s.blockSize * (origin / s.textureWidth));

    // The offset by P leaves the padding round the glyph at the zeros written by
    // ClearDynamicTexture.
    if (!tight.empty())
        if (Texture2D* texture = dynamic_zelva_object_cast<Texture2D>(static_cast<Texture*>(m_Texture)))
            WriteTexels(*texture, tight.data(), x + P, y + P, storedWidth, storedHeight);

    CharacterInfo info;
    info.index = static_cast<int32_t>(code) - m_AsciiStartOffset;
    // The font's own size is stored as 0, just as MakeKey turns it into 0; otherwise the entry
    // would not be found again.
    info.size = size == m_FontSize ? 0 : size;
    info.style = style;
    const float tw = static_cast<float>(s.textureWidth);
    const float th = static_cast<float>(s.textureHeight);
    // The rectangle starts at the far y edge and has a negative height, like vert. A 10 x 12 glyph
    // at (0, 0) without padding in a 256 texture gets y 12/256 and height -12/256.
    info.uv = Rectf(x / tw, (y + storedHeight + 2 * P) / th, (storedWidth + 2 * P) / tw,
                    -(storedHeight + 2 * P) / th);
    info.vert = vert;
    info.width = advance;
    // Counts as used from the start, so a rebuild later in this frame keeps the glyph.
    info.lastUsedFrame = GetTextFrameCount();
    info.flipped = flipped;
    m_CharacterRects.push_back(info);
    InsertIntoLookup(info);
    return true;
}

// Applies the size held in the packing state, which GrowDynamicTexture may have raised. The
// entries and look-ups are dropped before anything can fail, so a false return leaves no entry
// pointing at old texels.
bool Font::ClearDynamicTexture()
{
    if (!IsDynamic())
        return true;
    m_CharacterRects.clear();
    RebuildCharacterLookup();
    GraphicsCaps& caps = GetGraphicsCaps();
    // Keeps the limit between 1 and 4096: a device maximum of 16384 gives 4096.
    const unsigned maximum = static_cast<unsigned>(std::min(std::max(caps.maxTextureSize, 1), 4096));
    GlyphPackingState& s = m_Packing;
    if (s.textureWidth > maximum || s.textureHeight > maximum)
    {
        ErrorStringObject(
            Format("Failed to update dynamic font (%s) texture; all the needed characters do not fit "
                   "onto a single texture (max size %i). Try using less text or a smaller font size.",
                   GetName(), static_cast<int>(maximum))
                .c_str(),
            GetInstanceID());
        // Brings the size back to the limit, so that a later clear passes this check instead of
        // failing again.
        s.textureWidth = s.textureHeight = maximum;
        return false;
    }
    Texture2D* texture = dynamic_zelva_object_cast<Texture2D>(static_cast<Texture*>(m_Texture));
    if (texture == nullptr)
        return false;
    FlushHeldDraws(); // held text reads the glyphs placed until now
    const bool cpu = caps.fontTextureUsesCpuImage;
    if (cpu)
        texture->SetIsReadable(true);
    else
        texture->SetIsUnreloadable(true);
    const int width = static_cast<int>(s.textureWidth);
    const int height = static_cast<int>(s.textureHeight);
    // A texture that already has the right size and is uploaded is kept and only zeroed.
    if (texture->GetDataWidth() != width || texture->GetDataHeight() != height || !texture->GetIsUploaded())
    {
        if (!texture->InitTexture(width, height, kTexFormatAlpha8, 0, 1, -1, 0))
            return false;
        texture->UpdateImageData();
    }
    std::vector<uint8_t> zeros(static_cast<size_t>(width) * height, 0);
    if (cpu)
    {
        ImageReference image;
        if (texture->GetWriteImageReference(&image, 0, 0))
            for (int row = 0; row < image.GetHeight(); ++row)
                std::fill(image.GetRowPtr(row), image.GetRowPtr(row) + image.GetWidth(), 0);
        texture->UpdateImageData();
    }
    else if (GfxAvailable())
        GetGfxDevice().UploadTextureSubData2D(texture->GetTextureID(), zeros.data(), width * height, 0, 0, 0,
                                              width, height, kTexFormatAlpha8,
                                              texture->GetActiveTextureColorSpace());
    ResetGlyphPacking();
    s.blockIndex = 0;
    // Eight times the font size, rounded up: size 13 gives 104, then 128. The maximum keeps a
    // larger block chosen by GrowDynamicTexture, and the texture width caps it.
    s.blockSize = std::min(s.textureWidth,
                           std::max(s.blockSize, NextPowerOfTwo(static_cast<unsigned>(m_FontSize) * 8)));
    return true;
}

// Changes only the packing state; the texture follows in the next ClearDynamicTexture, which also
// checks the limit. Equal sides double the height first: 256 x 256, 256 x 512, 512 x 512.
void Font::GrowDynamicTexture(int largestSize)
{
    GlyphPackingState& s = m_Packing;
    if (s.textureWidth < s.textureHeight)
        s.textureWidth *= 2;
    else
        s.textureHeight *= 2;
    // Makes a block at least four times as wide as the largest size: 100 gives 400, then 512. The
    // size is 0 when only glyphs of the font's own size were met, and the block then stays as it
    // is.
    const unsigned wanted = largestSize > 0 ? NextPowerOfTwo(4u * static_cast<unsigned>(largestSize)) : 0u;
    s.blockSize = std::min(s.textureWidth, std::max(s.blockSize, wanted));
}

// Length goes in as the text's length and comes out as that of the result, which sizes and styles
// match index by index. An entry that also occurs in the text appears twice, which is harmless
// because the second one is then found in the texture.
std::u16string Font::CollectCharactersUsedThisFrame(const char16_t* text, int& length,
                                                    std::vector<int>& sizes, std::vector<int>& styles) const
{
    const int frame = GetTextFrameCount();
    std::u16string result(text, text + length);
    sizes.assign(length, -1);
    styles.assign(length, -1);
    // The table always has 256 slots, so unused ones must be filtered out by index and advance.
    // The keyed list holds only real entries.
    for (const CharacterInfo& info : m_PlainCharacters)
        if (info.index >= 0 && info.width != 0.0f && info.lastUsedFrame == frame)
        {
            result.push_back(static_cast<char16_t>(info.index + m_AsciiStartOffset));
            sizes.push_back(info.size);
            styles.push_back(info.style);
        }
    for (const CharacterInfo& info : m_KeyedCharacters)
        if (info.lastUsedFrame == frame)
        {
            result.push_back(static_cast<char16_t>(info.index + m_AsciiStartOffset));
            sizes.push_back(info.size);
            styles.push_back(info.style);
        }
    length = static_cast<int>(result.size());
    return result;
}

// Walks the text with its markup and adds each missing glyph. When the texture is full, it is
// cleared and the walk starts again from the first character, since the clear also removed the
// glyphs already placed. Each further failure grows the texture, so the loop ends when everything
// fits or ClearDynamicTexture refuses the size.
bool Font::EnsureCharactersInTexture(const char16_t* text, int length, int size, int style,
                                     const std::vector<FormatChange>& formats)
{
    if (!IsDynamic())
        return true;
    if (dynamic_zelva_object_cast<Texture2D>(static_cast<Texture*>(m_Texture)) == nullptr)
    {
        ClearDynamicTexture();
        return false;
    }
    struct State
    {
        int style;
        int size;
    };
    int largest = 0;
    bool added = false;
    bool rebuilt = false;
    int failures = 0;
    std::u16string request;
    std::vector<int> sizes, styles;
    const char16_t* current = text;
    int currentLength = length;
    bool restart = true;
    while (restart)
    {
        restart = false;
        // Every pass replays the markup from the start. This also works on the refill request,
        // because the text is its prefix and positions still match.
        std::vector<State> stack{State{style, size}};
        size_t next = 0;
        for (int p = 0; p < currentLength;)
        {
            // Markup is part of the text, so p jumps over each tag. A bold tag of 3 characters at
            // position 0 moves p to 3, and the character there gets style bit 1. Adjacent tags are
            // taken in the same loop.
            while (next < formats.size() && formats[next].startIndex <= p)
            {
                const FormatChange& change = formats[next++];
                p += change.length;
                if ((change.flags & kFormatClosing) != 0)
                {
                    // The base format stays on the stack, so a surplus closing tag has no effect.
                    if (stack.size() > 1)
                        stack.pop_back();
                }
                else
                {
                    State state = stack.back();
                    if (change.flags & kFormatBold)
                        state.style |= 1;
                    if (change.flags & kFormatItalic)
                        state.style |= 2;
                    if (change.flags & kFormatSize)
                        state.size = change.size;
                    stack.push_back(state);
                }
            }
            // A tag at the very end moves p to the end of the text or past it.
            if (p >= currentLength)
                break;
            const char16_t c = current[p];
            int charSize = stack.back().size;
            int charStyle = stack.back().style;
            // Characters appended by the collection carry their own size and style; those of the
            // text are marked -1 and keep following the markup.
            if (rebuilt && p < static_cast<int>(sizes.size()) && sizes[p] != -1)
            {
                charSize = sizes[p];
                charStyle = styles[p];
            }
            if (charSize == m_FontSize)
                charSize = 0;
            if (charSize > kFontMaxSize)
                charSize = kFontMaxSize;
            largest = std::max(largest, charSize);
            ++p;
            // The check also marks a present glyph as used this frame, which is what the
            // collection below goes by.
            if (c < 32 || HasCharacterInTexture(c, charSize, charStyle))
                continue;
            if (AddCharacterToTexture(c, charSize, charStyle))
            {
                added = true;
                continue;
            }
            // The texture is full: refill it with this request and the glyphs in use this frame.
            ++failures;
            if (failures == 1)
            {
                // Both the entry count and the collection must be taken before the clear. With 100
                // entries, a request of 70 characters is refilled at the same size, while one of
                // 90 also grows the texture.
                const int entries = static_cast<int>(m_CharacterRects.size());
                int requestLength = length;
                request = CollectCharactersUsedThisFrame(text, requestLength, sizes, styles);
                if (requestLength > 0.8f * entries)
                    GrowDynamicTexture(largest);
            }
            else
                GrowDynamicTexture(largest);
            if (!ClearDynamicTexture())
                return false;
            rebuilt = true;
            current = request.data();
            currentLength = static_cast<int>(request.size());
            restart = true;
            break;
        }
    }
    // On the CPU path WriteTexels changed only the image, so it is applied once here for the whole
    // batch.
    if (added && GetGraphicsCaps().fontTextureUsesCpuImage)
        if (Texture2D* texture = dynamic_zelva_object_cast<Texture2D>(static_cast<Texture*>(m_Texture)))
            texture->UpdateImageData();
    if (rebuilt)
    {
        // Text generated earlier holds uv rectangles of the old layout, so it is regenerated
        // before scripts are told.
        ++gFontTextureRebuildDepth;
        RefreshAllText();
        --gFontTextureRebuildDepth;
        if (gFontTextureRebuildDepth == 0)
        {
            ++gFontTextureRebuildNotifications;
            NotifyScriptsFontTextureRebuilt(*this);
        }
    }
    return true;
}

// Takes the text as plain, without markup. Three advances of 5 in a width of 10 give 2, as
// reaching the width exactly still fits. A character without an advance gives -1.
int Font::GetNumCharactersThatFitWithinWidth(const char16_t* text, int length, float width, int size,
                                             int style)
{
    EnsureCharactersInTexture(text, length, size, style, std::vector<FormatChange>());
    float sum = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        const float advance = GetCharacterWidth(text[i], size, style);
        if (advance == 0.0f)
            return -1;
        sum += advance;
        if (sum > width)
            return i;
    }
    return length;
}
