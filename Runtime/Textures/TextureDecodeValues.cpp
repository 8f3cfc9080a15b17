#include "Runtime/Textures/TextureDecodeValues.h"

#include <cmath>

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
            return Vector4f(float(std::pow(5.0, 2.2)), 2.2f, 0.0f, 0.0f);
        return Vector4f(5.0f, 1.0f, 0.0f, 0.0f);
    case 4: // normal maps expand [0, 1] to [-1, 1]
        return Vector4f(2.0f, 0.01f, -1.0f, 0.0f);
    default:
        return Vector4f(1.0f, 0.01f, 0.0f, 0.0f);
    }
}
