#include "Runtime/Textures/TextureDecodeValues.h"

#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Textures/Blitter.h"

#include <cmath>
#include <cstring>

namespace
{
// 5^2.2, the RGBM range raised to the gamma exponent, computed in double precision.
float RGBMGammaRange()
{
    return float(std::pow(5.0, 2.2));
}

// The byte position of a channel mask inside a 32-bit word, or -1 when the mask is not one
// whole byte.
int DecodeChannelByte(uint32_t mask)
{
    for (int i = 0; i < 4; ++i)
        if (mask == (0xFFu << (i * 8)))
            return i;
    return -1;
}
} // namespace

Vector4f GetTextureDecodeValues(TextureUsageMode usageMode, bool sRGB)
{
    switch (usageMode)
    {
    case 1: // double-LDR encodings
    case 7:
        return Vector4f(2.0f, 0.01f, 0.0f, 0.0f);
    case 2: // RGBM encodings with a range of 5
    case 5:
        if (sRGB)
            return Vector4f(RGBMGammaRange(), 2.2f, 0.0f, 0.0f);
        return Vector4f(5.0f, 1.0f, 0.0f, 0.0f);
    case 4: // normal maps expand [0, 1] to [-1, 1]
        return Vector4f(2.0f, 0.01f, -1.0f, 0.0f);
    default:
        return Vector4f(1.0f, 0.01f, 0.0f, 0.0f);
    }
}

Vector4f GetTextureDecodeValuesWithIntensity(TextureUsageMode usageMode, bool sRGB, float intensity)
{
    switch (usageMode)
    {
    case 0:
        return Vector4f(sRGB ? GammaToLinearSpace(intensity) : intensity, 0.01f, 0.0f, 0.0f);
    case 1:
    case 7:
        return Vector4f(intensity * 2.0f, 0.01f, 0.0f, 0.0f);
    case 2:
    case 5:
        if (sRGB)
            return Vector4f(RGBMGammaRange() * GammaToLinearSpace(intensity), 2.2f, 0.0f, 0.0f);
        return Vector4f(intensity * 5.0f, 1.0f, 0.0f, 0.0f);
    case 4:
        return Vector4f(2.0f, 0.01f, -1.0f, 0.0f);
    default:
        return Vector4f(1.0f, 0.01f, 0.0f, 0.0f);
    }
}

Vector4f GetLightmapDecodeValues()
{
    const float exponent = GetActiveColorSpace() == 0 ? float(1.0 / 2.2) : 1.0f;
    return Vector4f(5.0f, exponent, 0.0f, 0.0f);
}

void DecodeRGBMToDoubleLDR(int width, int height, uint8_t* pixels, int rowBytes, int format, int range)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || range < 0)
        return;
    const int blitterFormat = GetBlitterFormat(format);
    if (GetBlitterBytesPerPixel(blitterFormat) != 4)
        return;
    const BlitterFormat& layout = GetBlitterFormatDescriptor(blitterFormat);
    int channel[4];
    for (int i = 0; i < 4; ++i)
    {
        channel[i] = DecodeChannelByte(layout.masks[i]);
        if (channel[i] < 0)
            return;
    }
    const unsigned scale = static_cast<unsigned>(range);
    for (int y = 0; y < height; ++y)
    {
        uint8_t* pixel = pixels + static_cast<size_t>(y) * static_cast<size_t>(rowBytes);
        for (int x = 0; x < width; ++x, pixel += 4)
        {
            // Byte i of the little-endian word is memory byte i.
            const unsigned alpha = pixel[channel[3]];
            for (int c = 0; c < 3; ++c)
            {
                const unsigned value = pixel[channel[c]] * alpha * scale / 510u;
                pixel[channel[c]] = static_cast<uint8_t>(value > 255u ? 255u : value);
            }
            pixel[channel[3]] = 255;
        }
    }
}
