/*
 * Turns glyph outlines read by FreeType into metrics, pixel boxes and 8-bit coverage. A face is
 * opened over bytes in memory, and its single glyph slot serves as a one-glyph cache: metrics, box
 * and rendering all go through LoadOutline, which loads again only when another glyph is wanted.
 * Rendering scales the cached outline in place and therefore marks the slot as empty. Initialize
 * must succeed before a face can be opened, and faces must be closed before the rasterizer is
 * destroyed, because they live inside its library.
 */
#include "Plugin/promo/UI/FontRasterizer.h"

#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace nbprv
{
struct FontRasterizer::Face
{
    // RenderGlyph is static and has no rasterizer object, so the library that
    // FT_Outline_Get_Bitmap needs travels with the face.
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The glyph whose unscaled outline is in the face's slot, -1 for none.
    int32_t loaded = -1;
};

namespace
{
// Loads the unscaled, unhinted outline of a glyph into the face's slot (kept while the same
// glyph is asked for again).
bool LoadOutline(FontRasterizer::Face* face, int32_t glyph)
{
    if (face->loaded == glyph)
        return true;
    // Cleared before the load, because after a failed one the slot no longer holds the old glyph;
    // the number is set again only on success.
    face->loaded = -1;
    if (glyph < 0 || glyph >= face->face->num_glyphs)
        return false;
    if (FT_Load_Glyph(face->face, FT_UInt(glyph),
                      FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0)
        return false;
    face->loaded = glyph;
    return true;
}

// Converts to FreeType's 16.16 fixed point, rounding to the nearest step: 0.5 becomes 32768.
FT_Fixed ToFixed(double value)
{
    return FT_Fixed(std::lround(value * 65536.0));
}
} // namespace

bool FontRasterizer::Initialize()
{
    if (m_Library != nullptr)
        return true;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    m_Library = library;
    return true;
}

FontRasterizer::~FontRasterizer()
{
    if (m_Library != nullptr)
        FT_Done_FreeType(static_cast<FT_Library>(m_Library));
}

FontRasterizer::Face* FontRasterizer::OpenFace(const uint8_t* data, int32_t size)
{
    if (m_Library == nullptr || data == nullptr || size <= 0)
        return nullptr;
    FT_Face face = nullptr;
    // FreeType keeps reading from these bytes while the face is open and takes no copy. Face index
    // 0 picks the first font of a collection.
    if (FT_New_Memory_Face(static_cast<FT_Library>(m_Library), data, FT_Long(size), 0, &face) != 0)
        return nullptr;
    // Only scalable outline fonts with a usable height are taken.
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0 || face->ascender - face->descender <= 0)
    {
        FT_Done_Face(face);
        return nullptr;
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    Face* result = new Face();
    result->library = static_cast<FT_Library>(m_Library);
    result->face = face;
    return result;
}

void FontRasterizer::CloseFace(Face* face)
{
    if (face == nullptr)
        return;
    FT_Done_Face(face->face);
    delete face;
}

void FontRasterizer::GetVerticalMetrics(const Face* face, int32_t* ascent, int32_t* descent, int32_t* lineGap)
{
    const FT_Face f = face->face;
    if (ascent)
        *ascent = f->ascender;
    if (descent)
        *descent = f->descender;
    // The descender is normally negative: ascender 1900, descender -500 and height 2500 leave a
    // gap of 100.
    if (lineGap)
        *lineGap = f->height - (f->ascender - f->descender);
}

float FontRasterizer::ScaleForPixelHeight(const Face* face, float pixels)
{
    // OpenFace refuses faces whose height is not positive, so this never divides by zero. A height
    // of 2400 units at 24 pixels gives 0.01.
    const int32_t height = face->face->ascender - face->face->descender;
    return pixels / float(height);
}

int32_t FontRasterizer::FindGlyphIndex(Face* face, uint32_t codepoint)
{
    return int32_t(FT_Get_Char_Index(face->face, FT_ULong(codepoint)));
}

bool FontRasterizer::GetGlyphHMetrics(Face* face, int32_t glyph, int32_t* advance, int32_t* leftSideBearing)
{
    const bool ok = LoadOutline(face, glyph);
    const FT_Glyph_Metrics& metrics = face->face->glyph->metrics;
    if (advance)
        *advance = ok ? int32_t(metrics.horiAdvance) : 0;
    if (leftSideBearing)
        *leftSideBearing = ok ? int32_t(metrics.horiBearingX) : 0;
    return ok;
}

void FontRasterizer::GetGlyphBitmapBox(Face* face, int32_t glyph, float scale, int32_t* x0, int32_t* y0,
                                       int32_t* x1, int32_t* y1)
{
    *x0 = *y0 = *x1 = *y1 = 0;
    if (!LoadOutline(face, glyph))
        return;
    const FT_GlyphSlot slot = face->face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0)
        return;
    // The control box also encloses off-curve points, so it may be larger than the visible shape
    // but never cuts it. The sign of y flips, which is why the top comes from yMax and the bottom
    // from yMin.
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    *x0 = int32_t(std::floor(double(box.xMin) * scale));
    *y0 = int32_t(std::floor(-double(box.yMax) * scale));
    *x1 = int32_t(std::ceil(double(box.xMax) * scale));
    *y1 = int32_t(std::ceil(-double(box.yMin) * scale));
}

void FontRasterizer::RenderGlyph(Face* face, int32_t glyph, float scale, uint8_t* output, int32_t width,
                                 int32_t height, int32_t stride)
{
    if (output == nullptr || width <= 0 || height <= 0 || stride < width)
        return;
    int32_t x0, y0, x1, y1;
    GetGlyphBitmapBox(face, glyph, scale, &x0, &y0, &x1, &y1);
    if (x1 <= x0 || y1 <= y0)
        return;
    // GetGlyphBitmapBox has just loaded this glyph, so the slot holds its unscaled outline here.
    FT_Outline& outline = face->face->glyph->outline;
    // Font units to 26.6 pixels, then the box's top-left corner to the bitmap's first row.
    const FT_Matrix matrix = {ToFixed(double(scale) * 64.0), 0, 0, ToFixed(double(scale) * 64.0)};
    // With scale 1/64, yMin -128 and yMax 640, the box has y0 = -10 and y1 = 2, so 12 rows. The
    // matrix is then 1, and the shift by 2 * 64 moves the outline from -128..640 to 0..768 in 1/64
    // pixels, exactly 12 rows.
    FT_Outline_Transform(&outline, &matrix);
    FT_Outline_Translate(&outline, -FT_Pos(x0) * 64, FT_Pos(y1) * 64);
    face->loaded = -1; // the slot's outline is no longer the unscaled one

    FT_Bitmap target{};
    target.rows = unsigned(height);
    target.width = unsigned(width);
    target.pitch = stride;
    target.buffer = output;
    target.num_grays = 256;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;
    // The rows of the target count from its top; the outline's y grows upward from its bottom.
    // Only the target's own area is written.
    FT_Outline_Get_Bitmap(face->library, &outline, &target);
}

int32_t FontRasterizer::GetKernAdvance(Face* face, int32_t left, int32_t right)
{
    if (!FT_HAS_KERNING(face->face) || left < 0 || right < 0)
        return 0;
    FT_Vector kerning{};
    if (FT_Get_Kerning(face->face, FT_UInt(left), FT_UInt(right), FT_KERNING_UNSCALED, &kerning) != 0)
        return 0;
    return int32_t(kerning.x);
}
} // namespace nbprv
