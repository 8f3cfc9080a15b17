#pragma once
// Lays out and draws text for the drawing context: owns the font atlas, mirrors its image into
// up to four display textures, queues glyph quads as triangles (transformed on the CPU) and
// sends the queue to the display as one triangle list with the identity matrix. Also wraps text
// into rows for a width and measures lines and wrapped boxes. Text is UTF-8.
#include <cstdint>
#include <memory>
#include <vector>

#include "Plugin/promo/UI/FontAtlas.h"
#include "Plugin/promo/UI/GfxContext.h"

namespace nbx
{
class GfxContext::FontRenderer
{
public:
    struct ImageInfo
    {
        TextureHandle texture = nullptr;
        int32_t width = 0;
        int32_t height = 0;
        bool uploadAll = false;
    };

    struct TextRow
    {
        const char* start = nullptr; // the row's first byte
        const char* end = nullptr;   // after its last non-space character
        const char* next = nullptr;  // where the following row's text begins
        float width = 0.0f;
        float minx = 0.0f;
        float maxx = 0.0f;
    };

    static constexpr int32_t kMaxTextures = 4;
    static constexpr int32_t kInitialTextureSize = 256;
    static constexpr int32_t kMaxTextureSize = 2048;

    explicit FontRenderer(GfxContext* context);
    ~FontRenderer();
    FontRenderer(const FontRenderer&) = delete;
    FontRenderer& operator=(const FontRenderer&) = delete;

    void SetFont(const std::shared_ptr<GfxFont>& font);
    void SetStyle(const TextStyle& style);
    void SetAlign(int32_t flags);
    void SetColor(Color color) { m_Color = color; }
    void Reset();

    void DrawText(float x, float y, const char* first, const char* end);
    void DrawTextBox(float x, float y, float width, const char* first, const char* end);
    RectF TextBounds(float x, float y, const char* first, const char* end);
    RectF TextBoxBounds(float x, float y, float width, const char* first, const char* end);
    void TextMetrics(float* ascender, float* descender, float* lineHeight);
    int32_t WrapLines(const char* first, const char* end, float width, TextRow* rows, int32_t maximum);

    void EndFrame();
    void FlushVertices();
    void UploadAtlas();
    void CompactTextures();
    bool AddAtlasTexture();
    void ReserveVertices(int32_t n);
    void PushVertex(float x, float y, float s, float t, Color color);
    void PushTransformedVertex(float x, float y, float s, float t, Color color);
    float GetRasterScale() const;

    nbprv::FontAtlas* GetAtlas() const { return m_Atlas; }
    bool HasFont() const { return m_HasFont; }
    int32_t GetTextureFormat() const { return m_TextureFormat; }
    const ImageInfo& GetSlot(int32_t i) const { return m_Slots[size_t(i)]; }
    int32_t GetCurrentSlot() const { return m_CurrentSlot; }
    int32_t GetVertexCount() const { return m_VertexCount; }
    float GetScale() const { return m_Scale; }
    float GetFontSize() const { return m_FontSize; }

private:
    GfxContext* m_Context;
    int32_t m_TextureFormat = 0;
    bool m_HasFont = false;
    float m_Scale = 1.0f;
    float m_InverseScale = 1.0f;
    float m_FontSize = 16.0f;
    int32_t m_Align = 65;
    float m_LineHeight = 1.0f;
    Color m_Color = Color::White;
    int32_t m_MaxTextures = kMaxTextures;
    int32_t m_InitialTextureSize = kInitialTextureSize;
    int32_t m_MaxTextureSize = kMaxTextureSize;
    nbprv::FontAtlas* m_Atlas = nullptr;
    std::vector<ImageInfo> m_Slots;
    int32_t m_CurrentSlot = 0;
    int32_t m_VertexCount = 0;
    int32_t m_VertexCapacity = 0;
    std::vector<PointF> m_Positions;
    std::vector<PointF> m_TexCoords;
    std::vector<Color> m_Colors;
    int32_t m_Corner = 0;
    bool m_Skipping = false;
    std::vector<uint8_t> m_Conversion;
};
} // namespace nbx
