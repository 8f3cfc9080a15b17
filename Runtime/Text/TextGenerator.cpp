/*
 * Turns a text and its settings into placed vertices and the character and line records. Populate
 * scales box and sizes, runs the layout once, and for best fit repeats it in a binary search over
 * whole sizes. The runs write into the same data.vertices, so the array is refilled before each
 * one and holds the last run's result at the end. That result is then shifted by anchor and pivot,
 * and its y axis is flipped. The populated flag is set last, after the records agree with each
 * other.
 */
#include "Runtime/Text/TextGenerator.h"

#include "Runtime/Foundation/Strings/UnicodeConversion.h"
#include "Runtime/Text/Font.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

namespace
{
// Keeps the generator alive after its run, because Populate reads the text rectangle, cursor
// positions and lines from it. The vertices are not owned here; they stay in TextGeneratorData.
struct Run
{
    std::unique_ptr<TextMeshGenerator> generator;
    bool fits = false;
};

// Sizes the vertex array for the text's UTF-8 length, which bounds its UTF-16 length: no
// character can overrun it.
void ResizeVertices(TextGeneratorData& data, const std::string& text)
{
    // Assigning, not just resizing, resets the vertices of an earlier run. A two-byte character
    // becomes one UTF-16 unit and a four-byte one becomes two, so the byte count is enough; the
    // extra 4 are for the closing quad.
    data.vertices.assign(4 * text.size() + 4, UIVertex());
}

Run RunOnce(TextGeneratorData& data, const TextGenerationSettings& settings, const std::u16string& text,
            int size, float sizeScale, int alignment, const Vector2f& limits)
{
    TextMeshGeneratorSettings s;
    s.text = text;
    s.font = settings.font;
    s.color = settings.color;
    s.fontSize = size;
    s.scale = settings.scaleFactor;
    s.extents = limits;
    s.richText = settings.richText;
    s.fontStyle = settings.fontStyle;
    s.lineSpacing = settings.lineSpacing;
    s.alignment = alignment;
    s.tabSize = 4.0f;
    s.pixelCorrect = true;
    s.sizeScale = sizeScale;
    s.convertColors = settings.convertColors;
    s.generateOutOfBounds = settings.generateOutOfBounds;
    s.vertices = data.vertices.data();
    s.vertexCapacity = static_cast<int>(data.vertices.size());
    Run run;
    run.generator.reset(new TextMeshGenerator());
    run.generator->Setup(s);
    const bool prepared = run.generator->Prepare();
    // Generate is skipped when Prepare fails, and the run then counts as not fitting.
    run.fits = prepared && run.generator->Generate();
    return run;
}
} // namespace

void TextGenerator::Populate(TextGeneratorData& data, const TextGenerationSettings& settings)
{
    // Cleared before the font check, so a call without a font leaves the data marked as not
    // populated while its old records stay.
    data.populated = false;
    if (settings.font == nullptr)
        return;
    // Anchors 0 to 8 are rows of three, so 5 gives column 2, right alignment. Values outside that
    // range align left.
    const int column = settings.textAnchor % 3;
    const int alignment = settings.textAnchor >= 0 && settings.textAnchor <= 8 ? column : 0;
    const Vector2f box(settings.generationExtents.x * settings.scaleFactor + 0.0001f,
                       settings.generationExtents.y * settings.scaleFactor + 0.0001f);
    // An overflowing axis gets no layout limit, but the box is kept for placing the text below.
    const Vector2f limits(settings.horizontalOverflow == 1 ? FLT_MAX : box.x,
                          settings.verticalOverflow == 1 ? FLT_MAX : box.y);

    auto scaled = [&](int value)
    {
        return std::min(static_cast<int>(std::floor(value * settings.scaleFactor)),
                        static_cast<int>(kFontMaxSize));
    };
    int size = scaled(settings.fontSize);
    const int minimum = scaled(settings.resizeTextMinSize);
    // Taking the larger of both limits keeps minimum <= maximum for a positive scale factor, which
    // std::clamp requires. Sizes round down: 13 at a scale of 1.5 becomes 19.
    const int maximum = scaled(std::max(settings.resizeTextMinSize, settings.resizeTextMaxSize));
    if (settings.resizeTextForBestFit)
        size = std::clamp(size, minimum, maximum);
    const std::u16string text = UTF8ToWideString(settings.text.c_str());

    ResizeVertices(data, settings.text);
    Run run = RunOnce(data, settings, text, size, 1.0f, alignment, limits);
    int finalSize = size;
    if (settings.resizeTextForBestFit)
    {
        // The font size passed to the layout stays at first; other candidates are reached through
        // the ratio, such as 15 / 20 = 0.75.
        const int first = size;
        int low = minimum, high = maximum, best = first, c = first;
        // With limits 10 and 40, a start at 20 and a text that fits up to 27, the candidates are
        // 20, 30, 25, 27 and 28, then 27 again. The last pass repeats the best size because the
        // run before it may have left a larger one in the vertices.
        for (bool last = false; !last;)
        {
            if (run.fits)
            {
                best = c;
                low = c;
            }
            else
                high = c - 1;
            if (high < low)
                low = high = minimum;
            if (high == low)
            {
                c = best;
                last = true;
            }
            else
                c = low + static_cast<int>(std::ceil((high - low) / 2.0f));
            // The generator was given a pointer into data.vertices, so it goes before the array is
            // refilled.
            run.generator.reset();
            ResizeVertices(data, settings.text);
            const float ratio = first != 0 ? static_cast<float>(c) / static_cast<float>(first) : 0.0f;
            run = RunOnce(data, settings, text, first, ratio, alignment, limits);
        }
        finalSize = c;
    }
    // Without best fit this is the scaled size of the single run.
    data.fontSizeUsedForBestFit = finalSize;

    TextMeshGenerator& generator = *run.generator;
    int anchor = settings.textAnchor;
    if (generator.GetCurrentLineHeight() > limits.y)
    {
        // Middle and lower anchors move to the upper row in the same column, so 7 becomes 1. With
        // vertical overflow the limit is FLT_MAX and this does not apply.
        if (anchor >= 3 && anchor <= 8)
            anchor = column;
    }
    const Rectf rect = generator.GetTextRect();
    Vector2f extents = box;
    if (settings.verticalOverflow == 1 && settings.updateBounds)
        extents.y = rect.height;
    if (settings.horizontalOverflow == 1 && settings.updateBounds)
        extents.x = rect.width;
    data.extents = extents;

    const int anchorColumn = anchor % 3;
    const int anchorRow = anchor / 3;
    // Aligned lines lie around x = 0, so dx moves that origin to the middle or right edge of the
    // box, rounded to a whole pixel. The pivot share is subtracted unrounded.
    float dx = 0.0f;
    if (anchorColumn == 1)
        dx = std::floor(extents.x * 0.5f + 0.5f);
    else if (anchorColumn == 2)
        dx = std::floor(extents.x + 0.5f);
    dx -= settings.pivot.x * extents.x;
    const float d = extents.y - rect.height;
    float dy = 0.0f;
    if (anchorRow == 1)
        dy = std::floor(d * 0.5f + 0.5f);
    else if (anchorRow == 2)
        dy = std::floor(d + 0.5f);
    // Here y still grows downwards: a pivot y of 1 leaves the top of the box at 0, and a pivot y
    // of 0 puts it at +height after the flip.
    dy -= (1.0f - settings.pivot.y) * extents.y;

    const int vertexCount = generator.GetVertexCount();
    for (int i = 0; i < vertexCount; ++i)
    {
        data.vertices[i].position.x += dx;
        data.vertices[i].position.y = -(data.vertices[i].position.y + dy);
    }
    data.characters.clear();
    const std::vector<Vector2f>& positions = generator.GetCursorPositions();
    const std::vector<float>& advances = generator.GetAdvances();
    // A cursor position without an advance of its own gets width 0.
    for (size_t i = 0; i < positions.size(); ++i)
        data.characters.push_back(UICharInfo{Vector2f(positions[i].x + dx, -(positions[i].y + dy)),
                                             i < advances.size() ? advances[i] : 0.0f});
    data.lines.clear();
    for (size_t i = 0; i < generator.GetLineStarts().size(); ++i)
        data.lines.push_back(
            UILineInfo{generator.GetLineStarts()[i], static_cast<int32_t>(generator.GetLineHeights()[i])});
    data.vertexCount = vertexCount;
    data.vertices.resize(static_cast<size_t>(vertexCount));
    data.populated = true;
}
