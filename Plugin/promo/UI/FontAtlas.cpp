#include "Plugin/promo/UI/FontAtlas.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Plugin/promo/UI/FontRasterizer.h"

namespace nbprv
{
struct FontAtlas::Font
{
    FontRasterizer::Face* face;
    char name[64];
    uint8_t* data;
    int32_t dataSize;
    bool freeData;
    float ascender;
    float descender;
    float lineh;
    Glyph* glyphs;
    int32_t cglyphs;
    int32_t nglyphs;
    int32_t lut[kHashSize];
};

namespace
{
using Atlas = FontAtlas;
constexpr float kFloatMax = 3.4028235e38f;

template <class T> T Min(T a, T b)
{
    return a < b ? a : b;
}
template <class T> T Max(T a, T b)
{
    return a > b ? a : b;
}

// The table-driven UTF-8 decoder: byte classes, then the transitions of states 0 (accept), 12
// (reject) and the multiples of 12 between.
const uint8_t kUtf8d[] = {
    // clang-format off
    0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
    0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
    0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
    0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
    1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,
    7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,
    8,8,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,
    10,3,3,3,3,3,3,3,3,3,3,3,3,4,3,3,11,6,6,6,5,8,8,8,8,8,8,8,8,8,8,8,

    0,12,24,36,60,96,84,12,12,12,48,72,12,12,12,12,12,12,12,12,12,12,12,12,
    12,0,12,12,12,12,12,0,12,0,12,12,12,24,12,12,12,12,12,24,12,24,12,12,
    12,12,12,12,12,12,12,24,12,12,12,12,12,24,12,12,12,12,12,12,12,24,12,12,
    12,12,12,12,12,12,12,36,12,36,12,12,12,36,12,12,12,12,12,36,12,36,12,12,
    12,36,12,12,12,12,12,12,12,12,12,12,
    // clang-format on
};
constexpr uint32_t kUtf8Accept = 0;
constexpr uint32_t kUtf8Reject = 12;

// Feeds one byte; true when a codepoint completed. A rejected sequence starts the decoder over
// (instead of leaving it stuck), so the bytes after a bad sequence still decode.
bool NextCodepoint(uint32_t* state, uint32_t* codep, uint8_t byte)
{
    const uint32_t type = kUtf8d[byte];
    *codep = (*state != kUtf8Accept) ? (byte & 0x3fu) | (*codep << 6) : (0xffu >> type) & byte;
    *state = kUtf8d[256 + *state + type];
    if (*state == kUtf8Reject)
    {
        *state = kUtf8Accept;
        return false;
    }
    return *state == kUtf8Accept;
}

void Report(Atlas* s, int error, int value)
{
    if (s->handleError)
        s->handleError(s->errorUser, error, value);
}

// --- skyline packer --------------------------------------------------------------------------
Atlas::SkylinePacker* PackerCreate(int w, int h, int nnodes)
{
    Atlas::SkylinePacker* atlas =
        static_cast<Atlas::SkylinePacker*>(std::calloc(1, sizeof(Atlas::SkylinePacker)));
    if (atlas == nullptr)
        return nullptr;
    atlas->width = w;
    atlas->height = h;
    atlas->nodes = static_cast<Atlas::SkylineNode*>(std::calloc(size_t(nnodes), sizeof(Atlas::SkylineNode)));
    if (atlas->nodes == nullptr)
    {
        std::free(atlas);
        return nullptr;
    }
    atlas->cnodes = nnodes;
    atlas->nnodes = 1;
    atlas->nodes[0] = {0, 0, int16_t(w)};
    return atlas;
}

void PackerDelete(Atlas::SkylinePacker* atlas)
{
    if (atlas == nullptr)
        return;
    std::free(atlas->nodes);
    std::free(atlas);
}

int PackerInsertNode(Atlas::SkylinePacker* atlas, int idx, int x, int y, int w)
{
    if (atlas->nnodes + 1 > atlas->cnodes)
    {
        const int capacity = atlas->cnodes == 0 ? 8 : atlas->cnodes * 2;
        void* grown = std::realloc(atlas->nodes, sizeof(Atlas::SkylineNode) * size_t(capacity));
        if (grown == nullptr)
            return 0;
        atlas->nodes = static_cast<Atlas::SkylineNode*>(grown);
        atlas->cnodes = capacity;
    }
    for (int i = atlas->nnodes; i > idx; i--)
        atlas->nodes[i] = atlas->nodes[i - 1];
    atlas->nodes[idx] = {int16_t(x), int16_t(y), int16_t(w)};
    atlas->nnodes++;
    return 1;
}

void PackerRemoveNode(Atlas::SkylinePacker* atlas, int idx)
{
    if (atlas->nnodes == 0)
        return;
    for (int i = idx; i < atlas->nnodes - 1; i++)
        atlas->nodes[i] = atlas->nodes[i + 1];
    atlas->nnodes--;
}

void PackerExpand(Atlas::SkylinePacker* atlas, int w, int h)
{
    if (w > atlas->width)
        PackerInsertNode(atlas, atlas->nnodes, atlas->width, 0, w - atlas->width);
    atlas->width = w;
    atlas->height = h;
}

void PackerReset(Atlas::SkylinePacker* atlas, int w, int h)
{
    atlas->width = w;
    atlas->height = h;
    atlas->nnodes = 0;
    atlas->nodes[0] = {0, 0, int16_t(w)};
    atlas->nnodes++;
}

int PackerAddSkylineLevel(Atlas::SkylinePacker* atlas, int idx, int x, int y, int w, int h)
{
    if (PackerInsertNode(atlas, idx, x, y + h, w) == 0)
        return 0;
    for (int i = idx + 1; i < atlas->nnodes; i++)
    {
        Atlas::SkylineNode& prev = atlas->nodes[i - 1];
        Atlas::SkylineNode& node = atlas->nodes[i];
        if (node.x < prev.x + prev.width)
        {
            const int shrink = prev.x + prev.width - node.x;
            node.x = int16_t(node.x + shrink);
            node.width = int16_t(node.width - shrink);
            if (node.width <= 0)
            {
                PackerRemoveNode(atlas, i);
                i--;
            }
            else
            {
                break;
            }
        }
        else
        {
            break;
        }
    }
    for (int i = 0; i < atlas->nnodes - 1; i++)
    {
        if (atlas->nodes[i].y == atlas->nodes[i + 1].y)
        {
            atlas->nodes[i].width = int16_t(atlas->nodes[i].width + atlas->nodes[i + 1].width);
            PackerRemoveNode(atlas, i + 1);
            i--;
        }
    }
    return 1;
}

int PackerRectFits(Atlas::SkylinePacker* atlas, int i, int w, int h)
{
    const int x = atlas->nodes[i].x;
    int y = atlas->nodes[i].y;
    if (x + w > atlas->width)
        return -1;
    int spaceLeft = w;
    while (spaceLeft > 0)
    {
        if (i == atlas->nnodes)
            return -1;
        y = Max<int>(y, atlas->nodes[i].y);
        if (y + h > atlas->height)
            return -1;
        spaceLeft -= atlas->nodes[i].width;
        ++i;
    }
    return y;
}

int PackerAddRect(Atlas::SkylinePacker* atlas, int rw, int rh, int* rx, int* ry)
{
    int besth = atlas->height, bestw = atlas->width, besti = -1;
    int bestx = -1, besty = -1;
    for (int i = 0; i < atlas->nnodes; i++)
    {
        const int y = PackerRectFits(atlas, i, rw, rh);
        if (y != -1)
        {
            if (y + rh < besth || (y + rh == besth && atlas->nodes[i].width < bestw))
            {
                besti = i;
                bestw = atlas->nodes[i].width;
                besth = y + rh;
                bestx = atlas->nodes[i].x;
                besty = y;
            }
        }
    }
    if (besti == -1)
        return 0;
    if (PackerAddSkylineLevel(atlas, besti, bestx, besty, rw, rh) == 0)
        return 0;
    *rx = bestx;
    *ry = besty;
    return 1;
}

void AddWhiteRect(Atlas* s, int w, int h)
{
    int gx, gy;
    if (PackerAddRect(s->atlas, w, h, &gx, &gy) == 0)
        return;
    uint8_t* dst = &s->texData[gx + gy * s->params.width];
    for (int y = 0; y < h; y++)
    {
        for (int x = 0; x < w; x++)
            dst[x] = 0xff;
        dst += s->params.width;
    }
    s->dirtyRect[0] = Min<int>(s->dirtyRect[0], gx);
    s->dirtyRect[1] = Min<int>(s->dirtyRect[1], gy);
    s->dirtyRect[2] = Max<int>(s->dirtyRect[2], gx + w);
    s->dirtyRect[3] = Max<int>(s->dirtyRect[3], gy + h);
}

void ClearDirty(Atlas* s)
{
    s->dirtyRect[0] = s->params.width;
    s->dirtyRect[1] = s->params.height;
    s->dirtyRect[2] = 0;
    s->dirtyRect[3] = 0;
}

void FreeFont(Atlas::Font* font, FontRasterizer* rasterizer)
{
    if (font == nullptr)
        return;
    if (rasterizer)
        rasterizer->CloseFace(font->face);
    std::free(font->glyphs);
    if (font->freeData && font->data)
        std::free(font->data);
    std::free(font);
}

Atlas::Font* StateFont(Atlas* s)
{
    const Atlas::State* state = Atlas::GetState(s);
    if (state->font < 0 || state->font >= s->nfonts)
        return nullptr;
    Atlas::Font* font = s->fonts[state->font];
    if (font->data == nullptr || font->face == nullptr)
        return nullptr;
    return font;
}

// --- effects ---------------------------------------------------------------------------------
constexpr int kAprec = 16;
constexpr int kZprec = 7;

void BlurCols(uint8_t* dst, int w, int h, int dstStride, int alpha)
{
    for (int y = 0; y < h; y++)
    {
        int z = 0;
        for (int x = 1; x < w; x++)
        {
            z += (alpha * ((int(dst[x]) << kZprec) - z)) >> kAprec;
            dst[x] = uint8_t(z >> kZprec);
        }
        dst[w - 1] = 0;
        z = 0;
        for (int x = w - 2; x >= 0; x--)
        {
            z += (alpha * ((int(dst[x]) << kZprec) - z)) >> kAprec;
            dst[x] = uint8_t(z >> kZprec);
        }
        dst[0] = 0;
        dst += dstStride;
    }
}

void BlurRows(uint8_t* dst, int w, int h, int dstStride, int alpha)
{
    for (int x = 0; x < w; x++)
    {
        int z = 0;
        for (int y = dstStride; y < h * dstStride; y += dstStride)
        {
            z += (alpha * ((int(dst[y]) << kZprec) - z)) >> kAprec;
            dst[y] = uint8_t(z >> kZprec);
        }
        dst[(h - 1) * dstStride] = 0;
        z = 0;
        for (int y = (h - 2) * dstStride; y >= 0; y -= dstStride)
        {
            z += (alpha * ((int(dst[y]) << kZprec) - z)) >> kAprec;
            dst[y] = uint8_t(z >> kZprec);
        }
        dst[0] = 0;
        dst++;
    }
}

void Blur(uint8_t* dst, int w, int h, int dstStride, int blur)
{
    if (blur < 1 || w < 1 || h < 1)
        return;
    const float sigma = float(blur) * 0.57735f;
    const int alpha = int((1 << kAprec) * (1.0f - std::exp(-2.3f / (sigma + 1.0f))));
    BlurRows(dst, w, h, dstStride, alpha);
    BlurCols(dst, w, h, dstStride, alpha);
    BlurRows(dst, w, h, dstStride, alpha);
    BlurCols(dst, w, h, dstStride, alpha);
}

// The rounded square root of a 16.16 value, in 16.16.
uint32_t FixedSqrt(uint32_t value)
{
    const uint64_t n = uint64_t(value) << 16;
    uint64_t root = 0;
    uint64_t bit = uint64_t(1) << 62;
    uint64_t rest = n;
    while (bit > rest)
        bit >>= 2;
    while (bit != 0)
    {
        if (rest >= root + bit)
        {
            rest -= root + bit;
            root = (root >> 1) + bit;
        }
        else
        {
            root >>= 1;
        }
        bit >>= 2;
    }
    if (rest > root)
        ++root;
    return uint32_t(root);
}

// Adds to one pixel of a w x h cell, saturating at 255; points outside the cell are dropped.
struct Cell
{
    uint8_t* data;
    int w, h, stride;
    void Add(int x, int y, int amount) const
    {
        if (x < 0 || y < 0 || x >= w || y >= h || amount <= 0)
            return;
        uint8_t& p = data[y * stride + x];
        p = uint8_t(Min(255, int(p) + amount));
    }
};

void StampDisc(const Cell& cell, int cx, int cy, int r, int v)
{
    if (v == 0)
        return;
    const int e = ((r << 24) / 92682 + 128) >> 8;
    int previous = r + 1;
    for (int i = 0; i <= e; ++i)
    {
        const uint32_t s = FixedSqrt(uint32_t(r * r - i * i) << 16);
        const int hi = int(s >> 16);
        const int f = int((s & 0xFFFF) >> 8);
        if (hi != previous)
        {
            for (int k = -i + 1; k <= i - 1; ++k)
            {
                cell.Add(cx + k, cy - 1 - hi, v);
                cell.Add(cx + k, cy + 1 + hi, v);
                cell.Add(cx - 1 - hi, cy + k, v);
                cell.Add(cx + 1 + hi, cy + k, v);
            }
            previous = hi;
        }
        const int edge = v * f / 255;
        cell.Add(cx - i, cy - 1 - hi, edge);
        cell.Add(cx + i, cy - 1 - hi, edge);
        cell.Add(cx - i, cy + 1 + hi, edge);
        cell.Add(cx + i, cy + 1 + hi, edge);
        cell.Add(cx - 1 - hi, cy - i, edge);
        cell.Add(cx - 1 - hi, cy + i, edge);
        cell.Add(cx + 1 + hi, cy - i, edge);
        cell.Add(cx + 1 + hi, cy + i, edge);
        for (int k = -e; k <= e; ++k)
        {
            cell.Add(cx + k, cy + i, v);
            if (i != 0)
                cell.Add(cx + k, cy - i, v);
        }
    }
}

void Dilate(Atlas* s, uint8_t* dst, int w, int h, int dstStride, int radius)
{
    if (radius <= 0 || w < 1 || h <= 0)
        return;
    if (w * h > Atlas::kScratchBytes)
    {
        Report(s, Atlas::kDilateBufferFull, w * h);
        return;
    }
    uint8_t* copy = s->dilateBuffer;
    for (int y = 0; y < h; ++y)
    {
        std::memcpy(copy + y * w, dst + y * dstStride, size_t(w));
        std::memset(dst + y * dstStride, 0, size_t(w));
    }
    const Cell cell{dst, w, h, dstStride};
    for (int y = radius; y < h - radius; ++y)
        for (int x = radius; x < w - radius; ++x)
            StampDisc(cell, x, y, radius, copy[y * w + x]);
}

// --- glyphs ----------------------------------------------------------------------------------
// An advance in tenths of a pixel as stored in a glyph record, held to the 16-bit range.
int16_t Advance16(float tenths)
{
    if (!(tenths > -32768.0f))
        return tenths != tenths ? 0 : -32768;
    if (!(tenths < 32767.0f))
        return 32767;
    return int16_t(tenths);
}

// The glyph index for a codepoint in the font or the state's fallbacks (in list order), and the
// font that supplies it; the font's own missing-glyph shape when none has it.
int FindGlyph(Atlas* s, Atlas::Font* font, uint32_t codepoint, Atlas::Font** renderFont)
{
    *renderFont = font;
    int index = FontRasterizer::FindGlyphIndex(font->face, codepoint);
    if (index != 0)
        return index;
    const Atlas::State* state = Atlas::GetState(s);
    for (int i = 0; i < state->nfallbacks; ++i)
    {
        const int id = state->fallbacks[i];
        if (id < 0 || id >= s->nfonts || s->fonts[id]->face == nullptr)
            continue;
        Atlas::Font* fallback = s->fonts[id];
        const int fallbackIndex = FontRasterizer::FindGlyphIndex(fallback->face, codepoint);
        if (fallbackIndex != 0)
        {
            *renderFont = fallback;
            return fallbackIndex;
        }
    }
    return 0;
}

Atlas::Glyph* AllocGlyph(Atlas::Font* font)
{
    if (font->nglyphs + 1 > font->cglyphs)
    {
        const int capacity = font->cglyphs == 0 ? 8 : font->cglyphs * 2;
        void* grown = std::realloc(font->glyphs, sizeof(Atlas::Glyph) * size_t(capacity));
        if (grown == nullptr)
            return nullptr;
        font->glyphs = static_cast<Atlas::Glyph*>(grown);
        font->cglyphs = capacity;
    }
    font->nglyphs++;
    return &font->glyphs[font->nglyphs - 1];
}

Atlas::Glyph* LookupGlyph(Atlas::Font* font, uint32_t codepoint, short isize, short iblur, short idilate)
{
    const uint32_t h = Atlas::HashInt(codepoint) & (Atlas::kHashSize - 1);
    int i = font->lut[h];
    while (i != -1)
    {
        Atlas::Glyph* g = &font->glyphs[i];
        if (g->codepoint == codepoint && g->size == isize && g->blur == iblur && g->dilate == idilate)
            return g;
        i = g->next;
    }
    return nullptr;
}

Atlas::Glyph* GetGlyph(Atlas* s, Atlas::Font* font, uint32_t codepoint, short isize, short iblur,
                       short idilate)
{
    if (isize < 2)
        return nullptr;
    if (iblur > Atlas::kMaxEffect)
        iblur = Atlas::kMaxEffect;
    if (idilate > Atlas::kMaxEffect)
        idilate = Atlas::kMaxEffect;
    if (iblur < 0)
        iblur = 0;
    if (idilate < 0)
        idilate = 0;
    const int pad = Max(idilate + 2, iblur + 2);

    if (Atlas::Glyph* cached = LookupGlyph(font, codepoint, isize, iblur, idilate))
        return cached;

    Atlas::Font* renderFont = nullptr;
    const int g = FindGlyph(s, font, codepoint, &renderFont);
    const float size = float(isize) / 10.0f;
    const float scale = FontRasterizer::ScaleForPixelHeight(renderFont->face, size);
    int advance = 0, lsb = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    FontRasterizer::GetGlyphHMetrics(renderFont->face, g, &advance, &lsb);
    FontRasterizer::GetGlyphBitmapBox(renderFont->face, g, scale, &x0, &y0, &x1, &y1);
    const int gw = x1 - x0 + pad * 2;
    const int gh = y1 - y0 + pad * 2;
    // A cell larger than the atlas can never be placed (and would not fit the 16-bit records).
    if (gw <= 0 || gh <= 0 || gw > s->params.width || gh > s->params.height)
        return nullptr;

    int gx = 0, gy = 0;
    if (PackerAddRect(s->atlas, gw, gh, &gx, &gy) == 0)
    {
        if (s->handleError == nullptr)
            return nullptr;
        Report(s, Atlas::kAtlasFull, 0);
        if (PackerAddRect(s->atlas, gw, gh, &gx, &gy) == 0)
            return nullptr;
    }

    Atlas::Glyph* glyph = AllocGlyph(font);
    if (glyph == nullptr)
        return nullptr;
    glyph->codepoint = codepoint;
    glyph->size = isize;
    glyph->blur = iblur;
    glyph->dilate = idilate;
    glyph->index = g;
    glyph->x0 = int16_t(gx);
    glyph->y0 = int16_t(gy);
    glyph->x1 = int16_t(gx + gw);
    glyph->y1 = int16_t(gy + gh);
    glyph->xadv = Advance16(float(advance) * scale * 10.0f);
    glyph->xoff = int16_t(x0 - pad);
    glyph->yoff = int16_t(y0 - pad);
    const uint32_t h = Atlas::HashInt(codepoint) & (Atlas::kHashSize - 1);
    glyph->next = font->lut[h];
    font->lut[h] = font->nglyphs - 1;

    const int stride = s->params.width;
    uint8_t* dst = &s->texData[(glyph->x0 + pad) + (glyph->y0 + pad) * stride];
    FontRasterizer::RenderGlyph(renderFont->face, g, scale, dst, gw - pad * 2, gh - pad * 2, stride);

    // The cell's outermost rows and columns stay empty so that bilinear sampling never bleeds.
    dst = &s->texData[glyph->x0 + glyph->y0 * stride];
    for (int y = 0; y < gh; y++)
    {
        dst[y * stride] = 0;
        dst[gw - 1 + y * stride] = 0;
    }
    for (int x = 0; x < gw; x++)
    {
        dst[x] = 0;
        dst[x + (gh - 1) * stride] = 0;
    }

    if (idilate > 0)
        Dilate(s, dst, gw, gh, stride, idilate);
    if (iblur > 0)
        Blur(dst, gw, gh, stride, iblur);

    s->dirtyRect[0] = Min<int>(s->dirtyRect[0], glyph->x0);
    s->dirtyRect[1] = Min<int>(s->dirtyRect[1], glyph->y0);
    s->dirtyRect[2] = Max<int>(s->dirtyRect[2], glyph->x1);
    s->dirtyRect[3] = Max<int>(s->dirtyRect[3], glyph->y1);
    return glyph;
}

// Truncates toward zero; pen positions far outside any texture (a box as wide as the largest
// float, centred) are held to a range an int holds instead of overflowing the conversion.
float Trunc(float v)
{
    constexpr float kLimit = 1073741824.0f;
    if (!(v > -kLimit))
        return v != v ? 0.0f : -kLimit;
    if (!(v < kLimit))
        return kLimit;
    return float(int(v));
}

void GetQuad(Atlas* s, Atlas::Font* font, int prevGlyphIndex, const Atlas::Glyph* glyph, float scale,
             float spacing, float* x, float* y, Atlas::Quad* q)
{
    if (prevGlyphIndex != -1)
    {
        const float adv =
            float(FontRasterizer::GetKernAdvance(font->face, prevGlyphIndex, glyph->index)) * scale;
        *x += Trunc(adv + spacing + 0.5f);
    }
    const float xoff = float(int16_t(glyph->xoff + 1));
    const float yoff = float(int16_t(glyph->yoff + 1));
    const float x0 = float(glyph->x0 + 1);
    const float y0 = float(glyph->y0 + 1);
    const float x1 = float(glyph->x1 - 1);
    const float y1 = float(glyph->y1 - 1);
    float rx, ry;
    if (s->params.flags & Atlas::kZeroTopLeft)
    {
        rx = Trunc(*x + xoff);
        ry = Trunc(*y + yoff);
        q->x0 = rx;
        q->y0 = ry;
        q->x1 = rx + x1 - x0;
        q->y1 = ry + y1 - y0;
    }
    else
    {
        rx = Trunc(*x + xoff);
        ry = Trunc(*y - yoff);
        q->x0 = rx;
        q->y0 = ry;
        q->x1 = rx + x1 - x0;
        q->y1 = ry - y1 + y0;
    }
    q->s0 = x0 * s->itw;
    q->t0 = y0 * s->ith;
    q->s1 = x1 * s->itw;
    q->t1 = y1 * s->ith;
    *x += Trunc(float(glyph->xadv) / 10.0f + 0.5f);
}

// Measures a glyph without rasterising or packing it.
int GetGlyphMetrics(Atlas* s, Atlas::Font* font, short isize, short iblur, short idilate, uint32_t codepoint,
                    int prevGlyphIndex, float scale, float spacing, float* x, float* y, Atlas::Quad* q)
{
    if (isize < 2)
        return 0;
    const short blur = short(Min<int>(Max<int>(iblur, 0), Atlas::kMaxEffect));
    const short dilate = short(Min<int>(Max<int>(idilate, 0), Atlas::kMaxEffect));
    if (const Atlas::Glyph* cached = LookupGlyph(font, codepoint, isize, blur, dilate))
    {
        GetQuad(s, font, prevGlyphIndex, cached, scale, spacing, x, y, q);
        return cached->index;
    }
    Atlas::Font* renderFont = nullptr;
    const int g = FindGlyph(s, font, codepoint, &renderFont);
    const float glyphScale = FontRasterizer::ScaleForPixelHeight(renderFont->face, float(isize) / 10.0f);
    int advance = 0, lsb = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    FontRasterizer::GetGlyphHMetrics(renderFont->face, g, &advance, &lsb);
    FontRasterizer::GetGlyphBitmapBox(renderFont->face, g, glyphScale, &x0, &y0, &x1, &y1);
    const int pad = 2;
    Atlas::Glyph temp{};
    temp.codepoint = codepoint;
    temp.index = g;
    temp.x0 = 0;
    temp.y0 = 0;
    temp.x1 = int16_t(x1 - x0 + pad * 2);
    temp.y1 = int16_t(y1 - y0 + pad * 2);
    temp.xadv = Advance16(float(advance) * glyphScale * 10.0f);
    temp.xoff = int16_t(x0 - pad);
    temp.yoff = int16_t(y0 - pad);
    GetQuad(s, font, prevGlyphIndex, &temp, scale, spacing, x, y, q);
    return g;
}

float VertAlign(Atlas* s, Atlas::Font* font, int align, short isize)
{
    float offset = 0.0f;
    if (align & Atlas::kAlignTop)
        offset = font->ascender * float(isize) / 10.0f;
    else if (align & Atlas::kAlignMiddle)
        offset = (font->ascender + font->descender) / 2.0f * float(isize) / 10.0f;
    else if ((align & Atlas::kAlignBaseline) || !(align & Atlas::kAlignBottom))
        offset = 0.0f;
    else
        offset = font->descender * float(isize) / 10.0f;
    return (s->params.flags & Atlas::kZeroTopLeft) ? offset : -offset;
}

void Flush(Atlas* s)
{
    if (s->dirtyRect[0] < s->dirtyRect[2] && s->dirtyRect[1] < s->dirtyRect[3])
    {
        if (s->params.renderUpdate)
            s->params.renderUpdate(s->params.userPtr, s->dirtyRect, s->texData);
        ClearDirty(s);
    }
    if (s->nverts > 0)
    {
        if (s->params.renderDraw)
            s->params.renderDraw(s->params.userPtr, s->verts, s->tcoords, s->colors, s->nverts);
        s->nverts = 0;
    }
}

void Vertex(Atlas* s, float x, float y, float u, float v, uint32_t c)
{
    s->verts[s->nverts * 2 + 0] = x;
    s->verts[s->nverts * 2 + 1] = y;
    s->tcoords[s->nverts * 2 + 0] = u;
    s->tcoords[s->nverts * 2 + 1] = v;
    s->colors[s->nverts] = c;
    s->nverts++;
}
} // namespace

uint32_t FontAtlas::HashInt(uint32_t a)
{
    a += ~(a << 15);
    a ^= (a >> 10);
    a += (a << 3);
    a ^= (a >> 6);
    a += ~(a << 11);
    a ^= (a >> 16);
    return a;
}

FontAtlas* FontAtlas::Create(const Params& params)
{
    if (params.width <= 0 || params.height <= 0 || params.width > 32767 || params.height > 32767)
        return nullptr;
    FontAtlas* s = static_cast<FontAtlas*>(std::calloc(1, sizeof(FontAtlas)));
    if (s == nullptr)
        return nullptr;
    s->params = params;
    s->dilateBuffer = static_cast<uint8_t*>(std::malloc(kScratchBytes));
    s->rasterizer = new (std::nothrow) FontRasterizer();
    if (s->dilateBuffer == nullptr || s->rasterizer == nullptr || !s->rasterizer->Initialize())
    {
        Destroy(s);
        return nullptr;
    }
    if (s->params.renderCreate && s->params.renderCreate(s->params.userPtr, params.width, params.height) == 0)
    {
        Destroy(s);
        return nullptr;
    }
    s->atlas = PackerCreate(params.width, params.height, 256);
    s->fonts = static_cast<Font**>(std::calloc(4, sizeof(Font*)));
    s->texData = static_cast<uint8_t*>(std::calloc(size_t(params.width) * size_t(params.height), 1));
    if (s->atlas == nullptr || s->fonts == nullptr || s->texData == nullptr)
    {
        Destroy(s);
        return nullptr;
    }
    s->cfonts = 4;
    s->nfonts = 0;
    s->itw = 1.0f / float(params.width);
    s->ith = 1.0f / float(params.height);
    ClearDirty(s);
    AddWhiteRect(s, 2, 2);
    PushState(s);
    ClearState(s);
    return s;
}

void FontAtlas::Destroy(FontAtlas* s)
{
    if (s == nullptr)
        return;
    if (s->params.renderDelete)
        s->params.renderDelete(s->params.userPtr);
    for (int i = 0; i < s->nfonts; ++i)
        FreeFont(s->fonts[i], s->rasterizer);
    PackerDelete(s->atlas);
    std::free(s->fonts);
    std::free(s->texData);
    std::free(s->dilateBuffer);
    delete s->rasterizer;
    std::free(s);
}

void FontAtlas::SetErrorCallback(FontAtlas* s, void (*callback)(void* user, int error, int value), void* user)
{
    if (s == nullptr)
        return;
    s->handleError = callback;
    s->errorUser = user;
}

void FontAtlas::GetAtlasSize(FontAtlas* s, int* width, int* height)
{
    if (s == nullptr)
        return;
    *width = s->params.width;
    *height = s->params.height;
}

int FontAtlas::ExpandAtlas(FontAtlas* s, int width, int height)
{
    if (s == nullptr)
        return 0;
    width = Max(width, s->params.width);
    height = Max(height, s->params.height);
    if (width == s->params.width && height == s->params.height)
        return 1;
    if (width > 32767 || height > 32767)
        return 0;
    Flush(s);
    if (s->params.renderResize && s->params.renderResize(s->params.userPtr, width, height) == 0)
        return 0;
    uint8_t* data = static_cast<uint8_t*>(std::malloc(size_t(width) * size_t(height)));
    if (data == nullptr)
        return 0;
    for (int i = 0; i < s->params.height; i++)
    {
        uint8_t* dst = &data[size_t(i) * size_t(width)];
        const uint8_t* src = &s->texData[size_t(i) * size_t(s->params.width)];
        std::memcpy(dst, src, size_t(s->params.width));
        if (width > s->params.width)
            std::memset(dst + s->params.width, 0, size_t(width - s->params.width));
    }
    if (height > s->params.height)
        std::memset(&data[size_t(s->params.height) * size_t(width)], 0,
                    size_t(height - s->params.height) * size_t(width));
    std::free(s->texData);
    s->texData = data;
    PackerExpand(s->atlas, width, height);
    int maxy = 0;
    for (int i = 0; i < s->atlas->nnodes; i++)
        maxy = Max<int>(maxy, s->atlas->nodes[i].y);
    s->dirtyRect[0] = 0;
    s->dirtyRect[1] = 0;
    s->dirtyRect[2] = s->params.width;
    s->dirtyRect[3] = maxy;
    s->params.width = width;
    s->params.height = height;
    s->itw = 1.0f / float(width);
    s->ith = 1.0f / float(height);
    return 1;
}

int FontAtlas::ResetAtlas(FontAtlas* s, int width, int height)
{
    if (s == nullptr || width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return 0;
    Flush(s);
    if (s->params.renderResize && s->params.renderResize(s->params.userPtr, width, height) == 0)
        return 0;
    PackerReset(s->atlas, width, height);
    void* data = std::realloc(s->texData, size_t(width) * size_t(height));
    if (data == nullptr)
        return 0;
    s->texData = static_cast<uint8_t*>(data);
    std::memset(s->texData, 0, size_t(width) * size_t(height));
    s->params.width = width;
    s->params.height = height;
    ClearDirty(s);
    for (int i = 0; i < s->nfonts; i++)
    {
        Font* font = s->fonts[i];
        font->nglyphs = 0;
        for (int j = 0; j < kHashSize; j++)
            font->lut[j] = -1;
    }
    s->itw = 1.0f / float(width);
    s->ith = 1.0f / float(height);
    AddWhiteRect(s, 2, 2);
    return 1;
}

int FontAtlas::AddFontFile(FontAtlas* s, const char* name, const char* path)
{
    if (s == nullptr || path == nullptr)
        return -1;
    FILE* fp = std::fopen(path, "rb");
    if (fp == nullptr)
        return -1;
    uint8_t* data = nullptr;
    long size = -1;
    if (std::fseek(fp, 0, SEEK_END) == 0)
        size = std::ftell(fp);
    if (size > 0 && size <= 0x7FFFFFFF && std::fseek(fp, 0, SEEK_SET) == 0)
    {
        data = static_cast<uint8_t*>(std::malloc(size_t(size)));
        if (data != nullptr && std::fread(data, 1, size_t(size), fp) != size_t(size))
        {
            std::free(data);
            data = nullptr;
        }
    }
    std::fclose(fp);
    if (data == nullptr)
        return -1;
    return AddFontMemory(s, name, data, int32_t(size), true);
}

int FontAtlas::AddFontMemory(FontAtlas* s, const char* name, uint8_t* data, int32_t dataSize, bool freeData)
{
    auto refuse = [&]
    {
        if (freeData)
            std::free(data);
        return -1;
    };
    if (s == nullptr || data == nullptr || dataSize <= 0)
        return refuse();
    if (s->nfonts + 1 > s->cfonts)
    {
        const int capacity = s->cfonts == 0 ? 8 : s->cfonts * 2;
        void* grown = std::realloc(s->fonts, sizeof(Font*) * size_t(capacity));
        if (grown == nullptr)
            return refuse();
        s->fonts = static_cast<Font**>(grown);
        s->cfonts = capacity;
    }
    Font* font = static_cast<Font*>(std::calloc(1, sizeof(Font)));
    if (font == nullptr)
        return refuse();
    font->glyphs = static_cast<Glyph*>(std::malloc(sizeof(Glyph) * 256));
    if (font->glyphs == nullptr)
    {
        std::free(font);
        return refuse();
    }
    font->cglyphs = 256;
    std::strncpy(font->name, name != nullptr ? name : "", sizeof(font->name));
    font->name[sizeof(font->name) - 1] = '\0';
    for (int i = 0; i < kHashSize; ++i)
        font->lut[i] = -1;
    font->data = data;
    font->dataSize = dataSize;
    font->face = s->rasterizer->OpenFace(data, dataSize);
    if (font->face == nullptr)
    {
        std::free(font->glyphs);
        std::free(font);
        return refuse();
    }
    font->freeData = freeData;
    int ascent = 0, descent = 0, lineGap = 0;
    FontRasterizer::GetVerticalMetrics(font->face, &ascent, &descent, &lineGap);
    const float fh = float(ascent - descent);
    font->ascender = float(ascent) / fh;
    font->descender = float(descent) / fh;
    font->lineh = (fh + float(lineGap)) / fh;
    s->fonts[s->nfonts++] = font;
    return s->nfonts - 1;
}

int FontAtlas::FindFont(FontAtlas* s, const char* name)
{
    if (s == nullptr || name == nullptr)
        return -1;
    for (int i = 0; i < s->nfonts; i++)
        if (std::strcmp(s->fonts[i]->name, name) == 0)
            return i;
    return -1;
}

void FontAtlas::AddFallback(FontAtlas* s, int fallback)
{
    State* state = GetState(s);
    if (state->font < 0 || state->font >= s->nfonts || fallback < 0 || fallback >= s->nfonts)
        return;
    if (state->nfallbacks < kMaxFallbacks)
        state->fallbacks[state->nfallbacks++] = fallback;
}

void FontAtlas::PushState(FontAtlas* s)
{
    if (s->nstates >= kMaxStates)
    {
        Report(s, kStatesOverflow, 0);
        return;
    }
    if (s->nstates > 0)
        std::memcpy(&s->states[s->nstates], &s->states[s->nstates - 1], sizeof(State));
    s->nstates++;
}

void FontAtlas::PopState(FontAtlas* s)
{
    if (s->nstates <= 1)
    {
        Report(s, kStatesUnderflow, 0);
        return;
    }
    s->nstates--;
}

void FontAtlas::ClearState(FontAtlas* s)
{
    State* state = GetState(s);
    state->size = 12.0f;
    state->color = 0xffffffff;
    state->font = 0;
    state->blur = 0;
    state->dilate = 0;
    state->spacing = 0;
    state->align = kAlignLeft | kAlignBaseline;
    state->nfallbacks = 0;
}

void FontAtlas::SetSize(FontAtlas* s, float size)
{
    GetState(s)->size = size;
}
void FontAtlas::SetColor(FontAtlas* s, uint32_t color)
{
    GetState(s)->color = color;
}
void FontAtlas::SetSpacing(FontAtlas* s, float spacing)
{
    GetState(s)->spacing = spacing;
}
void FontAtlas::SetBlur(FontAtlas* s, float blur)
{
    GetState(s)->blur = blur;
}
void FontAtlas::SetDilate(FontAtlas* s, float dilate)
{
    GetState(s)->dilate = dilate;
}
void FontAtlas::SetAlign(FontAtlas* s, int align)
{
    GetState(s)->align = align;
}
void FontAtlas::SetFont(FontAtlas* s, int font)
{
    GetState(s)->font = font;
}

namespace
{
// Effect radii as stored in glyph keys: truncated, never negative and at most the limit, so that
// a huge or non-finite value cannot overflow the 16-bit fields.
short EffectValue(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= float(FontAtlas::kMaxEffect))
        return short(FontAtlas::kMaxEffect);
    return short(int(value));
}

// The size in tenths of a pixel; sizes that do not fit the 16-bit field give no glyph.
short SizeValue(float size)
{
    if (!(size > 0.0f) || size * 10.0f >= 32767.0f)
        return 0;
    return short(int(size * 10.0f));
}
} // namespace

float FontAtlas::DrawText(FontAtlas* s, float x, float y, const char* str, const char* end)
{
    if (s == nullptr || str == nullptr)
        return x;
    State* state = GetState(s);
    Font* font = StateFont(s);
    if (font == nullptr)
        return x;
    if (end == nullptr)
        end = str + std::strlen(str);
    TextIter iter;
    if (!TextIterInit(s, &iter, x, y, str, end, 0))
        return x;
    Quad q;
    while (TextIterNext(s, &iter, &q))
    {
        if (iter.prevGlyphIndex == -1)
            continue;
        if (s->nverts + 6 > kVertexCount)
            Flush(s);
        Vertex(s, q.x0, q.y0, q.s0, q.t0, state->color);
        Vertex(s, q.x1, q.y0, q.s1, q.t0, state->color);
        Vertex(s, q.x1, q.y1, q.s1, q.t1, state->color);
        Vertex(s, q.x0, q.y0, q.s0, q.t0, state->color);
        Vertex(s, q.x1, q.y1, q.s1, q.t1, state->color);
        Vertex(s, q.x0, q.y1, q.s0, q.t1, state->color);
    }
    Flush(s);
    return iter.nextx;
}

int FontAtlas::TextIterInit(FontAtlas* s, TextIter* iter, float x, float y, const char* str, const char* end,
                            int measureOnly)
{
    std::memset(iter, 0, sizeof(*iter));
    if (s == nullptr || str == nullptr)
        return 0;
    State* state = GetState(s);
    Font* font = StateFont(s);
    if (font == nullptr)
        return 0;
    if (end == nullptr)
        end = str + std::strlen(str);
    iter->font = font;
    iter->measureOnly = measureOnly;
    iter->isize = SizeValue(state->size);
    iter->iblur = EffectValue(state->blur);
    iter->idilate = EffectValue(state->dilate);
    iter->scale = FontRasterizer::ScaleForPixelHeight(font->face, float(iter->isize) / 10.0f);

    if (state->align & kAlignLeft)
    {
    }
    else if (state->align & kAlignRight)
    {
        x -= TextBounds(s, x, y, str, end, nullptr);
    }
    else if (state->align & kAlignCenter)
    {
        x -= TextBounds(s, x, y, str, end, nullptr) * 0.5f;
    }
    y += VertAlign(s, font, state->align, iter->isize);
    iter->x = iter->nextx = x;
    iter->y = iter->nexty = y;
    iter->spacing = state->spacing;
    iter->str = str;
    iter->next = str;
    iter->end = end;
    iter->codepoint = 0;
    iter->prevGlyphIndex = -1;
    return 1;
}

int FontAtlas::TextIterNext(FontAtlas* s, TextIter* iter, Quad* quad)
{
    const char* str = iter->next;
    iter->str = iter->next;
    if (str == iter->end)
        return 0;
    for (; str != iter->end; ++str)
    {
        if (!NextCodepoint(&iter->utf8state, &iter->codepoint, uint8_t(*str)))
            continue;
        ++str;
        iter->x = iter->nextx;
        iter->y = iter->nexty;
        if (iter->measureOnly)
        {
            iter->prevGlyphIndex = GetGlyphMetrics(s, iter->font, iter->isize, iter->iblur, iter->idilate,
                                                   iter->codepoint, iter->prevGlyphIndex, iter->scale,
                                                   iter->spacing, &iter->nextx, &iter->nexty, quad);
        }
        else
        {
            Glyph* glyph = GetGlyph(s, iter->font, iter->codepoint, iter->isize, iter->iblur, iter->idilate);
            if (glyph != nullptr)
                GetQuad(s, iter->font, iter->prevGlyphIndex, glyph, iter->scale, iter->spacing, &iter->nextx,
                        &iter->nexty, quad);
            iter->prevGlyphIndex = glyph != nullptr ? glyph->index : -1;
        }
        iter->next = str;
        return 1;
    }
    // Only an unfinished sequence was left: no codepoint, so no quad either.
    iter->next = str;
    iter->str = str;
    return 0;
}

float FontAtlas::TextBounds(FontAtlas* s, float x, float y, const char* str, const char* end, float* bounds)
{
    if (s == nullptr || str == nullptr)
        return 0.0f;
    State* state = GetState(s);
    Font* font = StateFont(s);
    if (font == nullptr)
        return 0.0f;
    if (end == nullptr)
        end = str + std::strlen(str);
    const short isize = SizeValue(state->size);
    const short iblur = EffectValue(state->blur);
    const short idilate = EffectValue(state->dilate);
    const float scale = FontRasterizer::ScaleForPixelHeight(font->face, float(isize) / 10.0f);
    y += VertAlign(s, font, state->align, isize);
    float minx = kFloatMax, miny = kFloatMax, maxx = -kFloatMax, maxy = -kFloatMax;
    const float startx = x;
    uint32_t codepoint = 0, utf8state = 0;
    int prevGlyphIndex = -1;
    Quad q;
    for (; str != end; ++str)
    {
        if (!NextCodepoint(&utf8state, &codepoint, uint8_t(*str)))
            continue;
        const int index = GetGlyphMetrics(s, font, isize, iblur, idilate, codepoint, prevGlyphIndex, scale,
                                          state->spacing, &x, &y, &q);
        if (index != 0)
        {
            minx = Min(minx, q.x0);
            maxx = Max(maxx, q.x1);
            if (s->params.flags & kZeroTopLeft)
            {
                miny = Min(miny, q.y0);
                maxy = Max(maxy, q.y1);
            }
            else
            {
                miny = Min(miny, q.y1);
                maxy = Max(maxy, q.y0);
            }
        }
        prevGlyphIndex = index;
    }
    const float advance = x - startx;
    if (minx > maxx)
        minx = maxx = x;
    if (miny > maxy)
        miny = maxy = y;
    if (state->align & kAlignLeft)
    {
    }
    else if (state->align & kAlignRight)
    {
        minx -= advance;
        maxx -= advance;
    }
    else if (state->align & kAlignCenter)
    {
        minx -= advance * 0.5f;
        maxx -= advance * 0.5f;
    }
    if (bounds)
    {
        bounds[0] = minx;
        bounds[1] = miny;
        bounds[2] = maxx;
        bounds[3] = maxy;
    }
    return advance;
}

void FontAtlas::LineBounds(FontAtlas* s, float y, float* miny, float* maxy)
{
    if (s == nullptr)
        return;
    State* state = GetState(s);
    Font* font = StateFont(s);
    if (font == nullptr)
        return;
    const short isize = SizeValue(state->size);
    y += VertAlign(s, font, state->align, isize);
    if (s->params.flags & kZeroTopLeft)
    {
        *miny = y - font->ascender * float(isize) / 10.0f;
        *maxy = *miny + font->lineh * float(isize) / 10.0f;
    }
    else
    {
        *maxy = y + font->descender * float(isize) / 10.0f;
        *miny = *maxy - font->lineh * float(isize) / 10.0f;
    }
}

void FontAtlas::VerticalMetrics(FontAtlas* s, float* ascender, float* descender, float* lineh)
{
    if (s == nullptr)
        return;
    Font* font = StateFont(s);
    if (font == nullptr)
        return;
    const short isize = SizeValue(GetState(s)->size);
    if (ascender)
        *ascender = font->ascender * float(isize) / 10.0f;
    if (descender)
        *descender = font->descender * float(isize) / 10.0f;
    if (lineh)
        *lineh = font->lineh * float(isize) / 10.0f;
}

const uint8_t* FontAtlas::GetTextureData(FontAtlas* s, int* width, int* height)
{
    if (width)
        *width = s->params.width;
    if (height)
        *height = s->params.height;
    return s->texData;
}

int FontAtlas::ValidateTexture(FontAtlas* s, int* dirty)
{
    if (s->dirtyRect[0] < s->dirtyRect[2] && s->dirtyRect[1] < s->dirtyRect[3])
    {
        dirty[0] = s->dirtyRect[0];
        dirty[1] = s->dirtyRect[1];
        dirty[2] = s->dirtyRect[2];
        dirty[3] = s->dirtyRect[3];
        ClearDirty(s);
        return 1;
    }
    return 0;
}

void FontAtlas::DrawDebug(FontAtlas* s, float x, float y)
{
    const float w = float(s->params.width);
    const float h = float(s->params.height);
    const float u = w == 0 ? 0 : (1.0f / w);
    const float v = h == 0 ? 0 : (1.0f / h);
    auto quad =
        [s](float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1, uint32_t c)
    {
        if (s->nverts + 6 > kVertexCount)
            Flush(s);
        Vertex(s, x0, y0, s0, t0, c);
        Vertex(s, x1, y1, s1, t1, c);
        Vertex(s, x1, y0, s1, t0, c);
        Vertex(s, x0, y0, s0, t0, c);
        Vertex(s, x0, y1, s0, t1, c);
        Vertex(s, x1, y1, s1, t1, c);
    };
    quad(x, y, x + w, y + h, u, v, u, v, 0x0fffffff);
    quad(x, y, x + w, y + h, 0, 0, 1, 1, 0xffffffff);
    for (int i = 0; i < s->atlas->nnodes; i++)
    {
        const SkylineNode& n = s->atlas->nodes[i];
        quad(x + n.x, y + n.y, x + n.x + n.width, y + n.y + 1, u, v, u, v, 0xc00000ff);
    }
    Flush(s);
}

int FontAtlas::GetGlyphCount(FontAtlas* s, int font)
{
    if (s == nullptr || font < 0 || font >= s->nfonts)
        return 0;
    return s->fonts[font]->nglyphs;
}

const FontAtlas::Glyph* FontAtlas::GetGlyphs(FontAtlas* s, int font)
{
    if (s == nullptr || font < 0 || font >= s->nfonts)
        return nullptr;
    return s->fonts[font]->glyphs;
}
} // namespace nbprv
