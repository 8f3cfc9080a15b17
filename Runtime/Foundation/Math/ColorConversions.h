#pragma once
// Conversions between the colour types, normalised values and integers, sRGB and linear,
// HTML-style colour texts, and floats to 16-bit half floats. The roundings are exact: stored
// colours, gradient key times and texture data depend on them.

#include "Runtime/Foundation/Math/Color.h"

#include <cstdint>
#include <string>

// Clamped to [0, 1] (a NaN passes unchanged), times 255, plus 0.5, truncated; each step
// rounded to single precision.
inline uint8_t NormalizedFloatToByte(float f)
{
    f = f < 0.0f ? 0.0f : f;
    f = f > 1.0f ? 1.0f : f;
    const float scaled = f * 255.0f;
    const float rounded = scaled + 0.5f;
    return static_cast<uint8_t>(static_cast<int>(rounded));
}

// The same with 65535.
inline uint16_t NormalizedToWord(float f)
{
    f = f < 0.0f ? 0.0f : f;
    f = f > 1.0f ? 1.0f : f;
    const float scaled = f * 65535.0f;
    const float rounded = scaled + 0.5f;
    return static_cast<uint16_t>(static_cast<int>(rounded));
}

inline ColorRGBA32 ToColorRGBA32(const ColorRGBAf& c)
{
    return ColorRGBA32(NormalizedFloatToByte(c.r), NormalizedFloatToByte(c.g), NormalizedFloatToByte(c.b),
                       NormalizedFloatToByte(c.a));
}

inline ColorRGBAf ToColorRGBAf(const ColorRGBA32& c)
{
    return ColorRGBAf(float(c.r / 255.0), float(c.g / 255.0), float(c.b / 255.0), float(c.a / 255.0));
}

float GammaToLinearSpace(float value);
// r, g and b converted, a kept.
ColorRGBAf GammaToLinearSpace(const ColorRGBAf& color);
float LinearToGammaSpace(float value);

// The colour space the player renders in: -1 without player settings, 0 gamma (also while
// the graphics device lacks sRGB frame buffers), 1 linear. The object model installs the
// query that answers it at class initialisation; until then the answer is -1.
int GetActiveColorSpace();
typedef int (*ActiveColorSpaceQuery)();
void SetActiveColorSpaceQuery(ActiveColorSpaceQuery query);

// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" or one of 22 names (case-insensitive). The output
// is set to opaque white first and stays so when the text is refused (false).
bool ParseHtmlColor(const std::string& text, ColorRGBA32& out);

// Float to half through two 256-entry tables indexed by the exponent byte, built on first
// use. The mantissa is truncated; NaN keeps its upper mantissa bits.
class FloatToHalfConverter
{
public:
    static void Init();
    static uint16_t Convert(float value);

private:
    static uint16_t s_Base[256];
    static uint8_t s_Shift[256];
    static bool s_Built;
};
