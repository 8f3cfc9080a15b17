/*
 * Converts colours between gamma and linear space, reads HTML-style colour texts and turns floats
 * into half floats. The gamma functions hold no state, and the colour overload applies the scalar
 * one to each of r, g and b. The active colour space comes from a callback in an atomic pointer
 * that can be replaced at run time. Half conversion looks up two tables that must be filled first;
 * Convert sees to that itself.
 */
#include "Runtime/Foundation/Math/ColorConversions.h"

#include "Runtime/Foundation/Strings/AsciiCase.h"
#include "Runtime/Foundation/Strings/StringUtility.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

float GammaToLinearSpace(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return static_cast<float>(std::pow(double((value + 0.055f) / 1.055f), double(2.4f)));
    // From 1 upwards a plain 2.2 power replaces the sRGB curve; both give 1 at 1, so there is no
    // jump.
    return static_cast<float>(std::pow(double(value), double(2.2f)));
}

ColorRGBAf GammaToLinearSpace(const ColorRGBAf& color)
{
    return ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b),
                      color.a);
}

float LinearToGammaSpace(float value)
{
    // Negative input becomes 0 here, whereas GammaToLinearSpace divides it by 12.92, so a negative
    // value does not survive a round trip.
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return value * 12.92f;
    if (value < 1.0f)
        return 1.055f * static_cast<float>(std::pow(double(value), double(0.41666f))) - 0.055f;
    return static_cast<float>(std::pow(double(value), double(0.45454547f)));
}

namespace
{
std::atomic<ActiveColorSpaceQuery> s_ColorSpaceQuery{nullptr};


struct NamedColor
{
    const char* name;
    uint8_t r, g, b;
};
const NamedColor kNamedColors[22] = {
    {"red", 255, 0, 0},       {"cyan", 0, 255, 255},        {"blue", 0, 0, 255},
    {"darkblue", 0, 0, 160},  {"lightblue", 173, 216, 230}, {"purple", 128, 0, 128},
    {"yellow", 255, 255, 0},  {"lime", 0, 255, 0},          {"fuchsia", 255, 0, 255},
    {"white", 255, 255, 255}, {"silver", 192, 192, 192},    {"grey", 128, 128, 128},
    {"black", 0, 0, 0},       {"orange", 255, 165, 0},      {"brown", 165, 42, 42},
    {"maroon", 128, 0, 0},    {"green", 0, 128, 0},         {"olive", 128, 128, 0},
    {"navy", 0, 0, 128},      {"teal", 0, 128, 128},        {"aqua", 0, 255, 255},
    {"magenta", 255, 0, 255}};
} // namespace

int GetActiveColorSpace()
{
    // One load serves both the test and the call, so a concurrent store of null cannot slip in
    // between them.
    const ActiveColorSpaceQuery query = s_ColorSpaceQuery.load();
    return query != nullptr ? query() : -1;
}

void SetActiveColorSpaceQuery(ActiveColorSpaceQuery query)
{
    s_ColorSpaceQuery.store(query);
}

bool ParseHtmlColor(const std::string& text, ColorRGBA32& out)
{
    out = ColorRGBA32(255, 255, 255, 255);
    if (!text.empty() && text[0] == '#')
    {
        if (text.size() > 9)
            return false;
        for (size_t i = 1; i < text.size(); ++i)
            if (HexDigitValue(text[i]) < 0)
                return false;
        std::string digits = text.substr(1);
        if (digits.size() == 3 || digits.size() == 4)
        {
            // Each digit of a short form is written twice: "#f80" becomes "ff8800", which is 255,
            // 136, 0 with alpha left at 255.
            std::string doubled;
            for (char c : digits)
                doubled.append(2, c);
            digits = doubled;
        }
        // A lone "#" has no digits and is refused here, as are five or seven digits.
        if (digits.size() != 6 && digits.size() != 8)
            return false;
        uint8_t channels[4] = {255, 255, 255, 255};
        for (size_t i = 0; i < digits.size() / 2; ++i)
            channels[i] = static_cast<uint8_t>(HexDigitValue(digits[2 * i]) * 16 + HexDigitValue(digits[2 * i + 1]));
        out = ColorRGBA32(channels[0], channels[1], channels[2], channels[3]);
        return true;
    }
    for (const NamedColor& named : kNamedColors)
    {
        if (EqualsIgnoringASCIICase(text.data(), text.size(), named.name, std::strlen(named.name)))
        {
            out = ColorRGBA32(named.r, named.g, named.b, 255);
            return true;
        }
    }
    return false;
}

uint16_t FloatToHalfConverter::s_Base[256];
uint8_t FloatToHalfConverter::s_Shift[256];
bool FloatToHalfConverter::s_Built = false;

void FloatToHalfConverter::Init()
{
    for (int i = 0; i < 256; ++i)
    {
        const int e = i - 127;
        // Below 2^-24 a shift of 24 clears the 23-bit mantissa, leaving a signed zero. Up to 2^-14
        // the result is subnormal: for e = -15 the base 0x0200 is the implicit leading one moved
        // into the mantissa, and the shift is 14. Normal exponents are rebiased from 127 to 15, so
        // 1.0 gives 0x3C00. From 2^16 the result is infinity; the last entry keeps the top ten
        // mantissa bits for NaN.
        if (e < -24)
            s_Base[i] = 0, s_Shift[i] = 24;
        else if (e < -14)
            s_Base[i] = static_cast<uint16_t>(0x0400 >> (-e - 14)), s_Shift[i] = static_cast<uint8_t>(-e - 1);
        else if (e <= 15)
            s_Base[i] = static_cast<uint16_t>((e + 15) << 10), s_Shift[i] = 13;
        else if (e < 128)
            s_Base[i] = 0x7C00, s_Shift[i] = 24;
        else
            s_Base[i] = 0x7C00, s_Shift[i] = 13;
    }
    s_Built = true;
}

uint16_t FloatToHalfConverter::Convert(float value)
{
    static std::once_flag built;
    std::call_once(built,
                   []
                   {
                       if (!s_Built)
                           Init();
                   });
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    return static_cast<uint16_t>(((bits >> 31) << 15) | s_Base[exponent] |
                                 ((bits & 0x7FFFFFu) >> s_Shift[exponent]));
}
