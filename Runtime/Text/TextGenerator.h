#pragma once
// The UI text generation behind the scripts' TextGenerator: the layout pass run once, or as a
// search for the largest size that fits (best fit), the block placed inside the requested box
// by anchor and pivot with y growing upwards, and the vertex, character and line records the
// scripts read back. Main thread only.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Text/TextMeshGenerator.h"

#include <cstdint>
#include <string>
#include <vector>

class Font;

// The character record scripts read (12 bytes).
struct UICharInfo
{
    Vector2f cursorPos;
    float charWidth;
};
static_assert(sizeof(UICharInfo) == 12, "UICharInfo is read by scripts as 12 bytes");

// The line record scripts read (8 bytes).
struct UILineInfo
{
    int32_t startCharIdx;
    int32_t height;
};
static_assert(sizeof(UILineInfo) == 8, "UILineInfo is read by scripts as 8 bytes");

struct TextGeneratorData
{
    std::vector<UIVertex> vertices;
    std::vector<UICharInfo> characters;
    std::vector<UILineInfo> lines;
    bool populated = false;
    Vector2f extents = Vector2f(0.0f, 0.0f);
    int vertexCount = 0;
    int fontSizeUsedForBestFit = 0;
};

struct TextGenerationSettings
{
    std::string text; // UTF-8
    Font* font = nullptr;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int fontSize = 0;
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    int fontStyle = 0;
    bool richText = false;
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 0;
    int resizeTextMaxSize = 0;
    int verticalOverflow = 0;   // 1 overflow, else truncate
    int horizontalOverflow = 0; // 1 overflow, else wrap
    bool updateBounds = false;
    int textAnchor = 0;
    Vector2f generationExtents = Vector2f(0.0f, 0.0f);
    Vector2f pivot = Vector2f(0.0f, 0.0f);
    bool convertColors = false;
    bool generateOutOfBounds = false;
};

namespace TextGenerator
{
void Populate(TextGeneratorData& data, const TextGenerationSettings& settings);
}
