#pragma once
// The glyph rasteriser behind the font atlas, over FreeType. Fonts are read from memory that the
// caller keeps alive. Values keep the meanings the atlas's formulas use: vertical metrics and
// advances in font units, a scale that maps the font's ascent-to-descent height onto a pixel
// height, bitmap boxes in whole pixels with y growing downward, kerning in font units. The
// glyph outlines are rendered unhinted, so a glyph's shape depends only on the scale.
#include <cstdint>

namespace nbprv
{
class FontRasterizer
{
public:
    // One rasteriser library instance; false when it cannot be created.
    bool Initialize();
    ~FontRasterizer();

    // A font face over the caller's bytes (which must stay alive); null when the data is not a
    // font the rasteriser reads.
    struct Face;
    Face* OpenFace(const uint8_t* data, int32_t size);
    void CloseFace(Face* face);

    static void GetVerticalMetrics(const Face* face, int32_t* ascent, int32_t* descent, int32_t* lineGap);
    static float ScaleForPixelHeight(const Face* face, float pixels);
    // 0 when the font has no glyph for the codepoint.
    static int32_t FindGlyphIndex(Face* face, uint32_t codepoint);
    // Advance and left side bearing in font units; false (both 0) when the glyph cannot be read.
    static bool GetGlyphHMetrics(Face* face, int32_t glyph, int32_t* advance, int32_t* leftSideBearing);
    // The glyph's pixel box at the scale, y downward: x0 = floor(xMin s), y0 = floor(-yMax s),
    // x1 = ceil(xMax s), y1 = ceil(-yMin s). All 0 for an empty or unreadable glyph.
    static void GetGlyphBitmapBox(Face* face, int32_t glyph, float scale, int32_t* x0, int32_t* y0,
                                  int32_t* x1, int32_t* y1);
    // Renders the glyph's coverage into width x height bytes at output (rows stride bytes apart),
    // placed so that the box of GetGlyphBitmapBox starts at output's first byte. Nothing is written
    // outside the width x height area.
    static void RenderGlyph(Face* face, int32_t glyph, float scale, uint8_t* output, int32_t width,
                            int32_t height, int32_t stride);
    // Horizontal kerning between two glyphs in font units.
    static int32_t GetKernAdvance(Face* face, int32_t left, int32_t right);

private:
    void* m_Library = nullptr;
};
} // namespace nbprv
