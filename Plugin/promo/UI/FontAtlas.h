#pragma once
// The glyph cache of the promotion UI: TrueType fonts loaded from memory, glyphs rasterised on
// demand and packed into one 8-bit coverage image by a skyline packer, blur and dilation of glyph
// cells, a stack of text states (font, size, alignment, effects, fallbacks) and a UTF-8 text
// iterator producing glyph quads, with measuring helpers. One context record, operated on by the
// static functions below; it knows nothing of the display. Not thread-safe: one thread at a time.
#include <cstdint>

namespace nbprv
{
class FontRasterizer;

struct FontAtlas
{
    // Alignment flags.
    static constexpr int32_t kAlignLeft = 1;
    static constexpr int32_t kAlignCenter = 2;
    static constexpr int32_t kAlignRight = 4;
    static constexpr int32_t kAlignTop = 8;
    static constexpr int32_t kAlignMiddle = 16;
    static constexpr int32_t kAlignBottom = 32;
    static constexpr int32_t kAlignBaseline = 64;
    // Creation flag: the origin is at the top-left and y grows downward.
    static constexpr uint8_t kZeroTopLeft = 1;

    static constexpr int32_t kMaxStates = 20;
    static constexpr int32_t kMaxFallbacks = 8;
    static constexpr int32_t kVertexCount = 1024;
    static constexpr int32_t kScratchBytes = 64000;
    static constexpr int32_t kHashSize = 256;
    static constexpr int32_t kMaxEffect = 20;

    // Error codes of the error callback.
    enum Error : int32_t
    {
        kAtlasFull = 1,
        kScratchFull = 2,
        kStatesOverflow = 3,
        kStatesUnderflow = 4,
        kDilateBufferFull = 5,
    };

    struct Params
    {
        int32_t width = 0;
        int32_t height = 0;
        uint8_t flags = 0;
        void* userPtr = nullptr;
        int (*renderCreate)(void* user, int width, int height) = nullptr;
        int (*renderResize)(void* user, int width, int height) = nullptr;
        void (*renderUpdate)(void* user, int* rect, const uint8_t* data) = nullptr;
        void (*renderDraw)(void* user, const float* positions, const float* texCoords, const uint32_t* colors,
                           int count) = nullptr;
        void (*renderDelete)(void* user) = nullptr;
    };

    struct Quad
    {
        float x0, y0, s0, t0;
        float x1, y1, s1, t1;
    };

    struct Glyph
    {
        uint32_t codepoint;
        int32_t index;
        int32_t next;
        int16_t size, blur, dilate;
        int16_t x0, y0, x1, y1;
        int16_t xadv, xoff, yoff;
    };

    struct Font;

    struct TextIter
    {
        float x, y, nextx, nexty, scale, spacing;
        uint32_t codepoint;
        int16_t isize, iblur, idilate;
        Font* font;
        int32_t prevGlyphIndex;
        int32_t measureOnly;
        const char* str;
        const char* next;
        const char* end;
        uint32_t utf8state;
    };

    struct State
    {
        int32_t font;
        int32_t align;
        float size;
        uint32_t color;
        float blur;
        float spacing;
        float dilate;
        int32_t fallbacks[kMaxFallbacks];
        int32_t nfallbacks;
    };

    struct SkylineNode
    {
        int16_t x, y, width;
    };

    struct SkylinePacker
    {
        int32_t width, height;
        SkylineNode* nodes;
        int32_t nnodes;
        int32_t cnodes;
    };

    // --- the interface ---------------------------------------------------------------------
    static FontAtlas* Create(const Params& params);
    static void Destroy(FontAtlas* s);
    static void SetErrorCallback(FontAtlas* s, void (*callback)(void* user, int error, int value),
                                 void* user);
    static void GetAtlasSize(FontAtlas* s, int* width, int* height);
    static int ExpandAtlas(FontAtlas* s, int width, int height);
    static int ResetAtlas(FontAtlas* s, int width, int height);

    static int AddFontFile(FontAtlas* s, const char* name, const char* path);
    // The bytes stay the caller's unless freeData is set (then they were allocated with malloc
    // and the atlas frees them with the font, also when the font is refused).
    static int AddFontMemory(FontAtlas* s, const char* name, uint8_t* data, int32_t dataSize, bool freeData);
    static int FindFont(FontAtlas* s, const char* name);
    static int GetFontCount(FontAtlas* s) { return s ? s->nfonts : 0; }
    static void AddFallback(FontAtlas* s, int fallback);

    static void PushState(FontAtlas* s);
    static void PopState(FontAtlas* s);
    static void ClearState(FontAtlas* s);
    static State* GetState(FontAtlas* s) { return &s->states[s->nstates - 1]; }
    static int GetStateCount(FontAtlas* s) { return s->nstates; }

    static void SetSize(FontAtlas* s, float size);
    static void SetColor(FontAtlas* s, uint32_t color);
    static void SetSpacing(FontAtlas* s, float spacing);
    static void SetBlur(FontAtlas* s, float blur);
    static void SetDilate(FontAtlas* s, float dilate);
    static void SetAlign(FontAtlas* s, int align);
    static void SetFont(FontAtlas* s, int font);

    static float DrawText(FontAtlas* s, float x, float y, const char* string, const char* end);
    static float TextBounds(FontAtlas* s, float x, float y, const char* string, const char* end,
                            float* bounds);
    static void LineBounds(FontAtlas* s, float y, float* miny, float* maxy);
    static void VerticalMetrics(FontAtlas* s, float* ascender, float* descender, float* lineh);

    static int TextIterInit(FontAtlas* s, TextIter* iter, float x, float y, const char* str, const char* end,
                            int measureOnly);
    static int TextIterNext(FontAtlas* s, TextIter* iter, Quad* quad);

    static const uint8_t* GetTextureData(FontAtlas* s, int* width, int* height);
    static int ValidateTexture(FontAtlas* s, int* dirty);
    static void DrawDebug(FontAtlas* s, float x, float y);

    // The glyph records cached for a font (for tests and diagnostics).
    static int GetGlyphCount(FontAtlas* s, int font);
    static const Glyph* GetGlyphs(FontAtlas* s, int font);
    // The codepoint hash of the lookup chains.
    static uint32_t HashInt(uint32_t a);

    // --- the record --------------------------------------------------------------------------
    Params params;
    float itw, ith;
    uint8_t* texData;
    int32_t dirtyRect[4];
    Font** fonts;
    int32_t cfonts;
    int32_t nfonts;
    SkylinePacker* atlas;
    float verts[kVertexCount * 2];
    float tcoords[kVertexCount * 2];
    uint32_t colors[kVertexCount];
    int32_t nverts;
    uint8_t* dilateBuffer;
    State states[kMaxStates];
    int32_t nstates;
    void (*handleError)(void* user, int error, int value);
    void* errorUser;
    FontRasterizer* rasterizer;
};
} // namespace nbprv
