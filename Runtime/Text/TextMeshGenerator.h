#pragma once
// The one text layout pass behind all text the engine draws as geometry. It takes a UTF-16
// text, a font and layout settings and writes one quad of four UIVertex per input character
// (tag characters, spaces, tabs and line ends get degenerate quads, so vertex 4 i always
// belongs to character i), triangle lists split by material index (0-7), the cursor position
// and advance of every character, and the first character and height of every line.
//
// Coordinates: x to the right, y growing downwards line by line; each line is aligned around
// x = 0 (left edge, centre or right edge) and the first line starts at y = 0. Single use:
// Setup, Prepare, Generate once, read the results. At most 16382 characters are laid out.
// Main thread only (it asks the font to rasterise).

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Text/RichTextMarkup.h"

#include <cstdint>
#include <string>
#include <vector>

class Font;

// The vertex record scripts read (60 bytes, no gaps).
struct UIVertex
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f normal = Vector3f(0.0f, 0.0f, -1.0f);
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    Vector2f uv0 = Vector2f(0.0f, 0.0f);
    Vector2f uv1 = Vector2f(0.0f, 0.0f);
    Vector4f tangent = Vector4f(1.0f, 0.0f, 0.0f, -1.0f);
};
static_assert(sizeof(UIVertex) == 60, "UIVertex is read by scripts as 60 bytes");

enum
{
    kTextMaxMaterials = 8,
    kTextMaxCharacters = 16382
};

struct TextMeshGeneratorSettings
{
    std::u16string text;
    Font* font = nullptr;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int fontSize = 0; // 0: the font's own size
    float scale = 1.0f;
    Vector2f extents = Vector2f(0.0f, 0.0f); // width <= 0: no wrapping
    bool richText = false;
    int fontStyle = 0;
    float lineSpacing = 1.0f;
    int alignment = 0; // 0 left, 1 centre, 2 right
    float tabSize = 4.0f;
    bool pixelCorrect = false;
    float sizeScale = 1.0f;
    bool convertColors = false;
    bool generateOutOfBounds = false;
    // Caller-owned, at least 4 x (characters + 1) vertices; never grown.
    UIVertex* vertices = nullptr;
    int vertexCapacity = 0;
};

class TextMeshGenerator
{
public:
    void Setup(const TextMeshGeneratorSettings& settings);
    // Parses the markup, rasterises what the text needs, sizes the arrays; true when one
    // default line fits the height.
    bool Prepare();
    // Lays out every character; true when all text fitted the height.
    bool Generate();
    Rectf GetTextRect() const;

    int GetVertexCount() const { return m_VertexCount; }
    const std::vector<uint16_t>& GetIndices(int material) const { return m_Indices[material]; }
    int GetSubMeshCount() const { return m_SubMeshCount; }
    int GetCharacterCount() const { return m_CharacterCount; }
    const std::vector<Vector2f>& GetCursorPositions() const { return m_Positions; }
    const std::vector<float>& GetAdvances() const { return m_Advances; }
    const std::vector<int>& GetLineStarts() const { return m_LineStarts; }
    const std::vector<float>& GetLineHeights() const { return m_LineHeightsOut; }
    float GetCurrentLineHeight() const { return m_LineHeight; }
    float GetDefaultLineHeight() const { return m_DefaultLineHeight; }
    const std::vector<FormatChange>& GetFormatChanges() const { return m_Formats; }

private:
    struct FormatState
    {
        int style;
        ColorRGBA32 color;
        int size;
        int material;
    };

    float PixelRound(float x) const;
    float LineHeightForSize(int size) const;
    // Applies the changes that start at or before i; may move i past tag characters.
    void ApplyFormatChanges(int& i);
    bool PlaceCharacter(char16_t c, int i);
    void PlaceSpace(int i);
    bool PlaceTab(int i);
    bool EndLine(int i, bool* stop);
    void AlignLine(float width, int first, int end);
    float GetLineShift(float height) const;
    void ShiftDown(float shift, int first, int end);
    void EmitDegenerate(int i);
    void AppendIndices(int i, int material);
    ColorRGBA32 VertexColor(ColorRGBA32 color) const;
    float MaxLineHeight(int first, int end) const;
    void RecordLine(int start, float height);

    TextMeshGeneratorSettings m_Settings;
    int m_BasePixelSize = 0;
    std::vector<FormatChange> m_Formats;
    size_t m_NextFormat = 0;
    std::vector<uint16_t> m_Indices[kTextMaxMaterials];
    std::vector<FormatState> m_Stack;
    int m_PreviousCharacter = -1;
    int m_LineStart = 0;
    int m_WordStart = 0;
    int m_CharacterCount = 0;
    int m_SubMeshCount = 1;
    float m_LineHeight = 0.0f;
    float m_LineWidth = 0.0f;
    float m_WordWidth = 0.0f;
    float m_WidthBeforeSpaces = 0.0f;
    float m_WordStartX = 0.0f;
    int m_TrailingSpaceCount = 0;
    float m_TrailingSpaceWidth = 0.0f;
    float m_MaxWidth = 0.0f;
    float m_CursorX = 0.0f, m_CursorY = 0.0f, m_CursorZ = 0.0f;
    float m_DefaultLineHeight = 0.0f;
    float m_TabWidth = 0.0f;
    std::vector<float> m_IndexLineHeights;
    bool m_Fits = true;
    std::vector<Vector2f> m_Positions;
    std::vector<float> m_Advances;
    std::vector<int> m_LineStarts;
    std::vector<float> m_LineHeightsOut;
    int m_VertexCount = 0;
};
