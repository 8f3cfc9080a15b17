/*
 * Classifies a light for lightmapping and ranks lights by luminance times intensity, working from
 * the values passed in and keeping nothing between calls.
 */
#include "Runtime/Lighting/LightRenderData.h"

const float kLightRenderModeSortBias[3] = {0.0f, 1000.0f, -1000.0f};

int LightRenderData::LightmapBakeType() const
{
    if (type == kLightBakedOnly)
        return 2;
    if (!actuallyLightmapped)
        return 0;
    return lightmappingMode == 1 ? 1 : 2;
}

float LightQuadraticAttenuation(float range)
{
    return float(25.0 / (double(range) * double(range)));
}

float LightLuminance(const ColorRGBAf& color, float intensity)
{
    return (0.3f * color.r + 0.59f * color.g + 0.11f * color.b) * intensity;
}

int FindBrightestLightIndex(const LightRenderData* const* lights, int count)
{
    float best = -1.0f;
    int result = -1;
    for (int i = 0; i < count; ++i)
    {
        const LightRenderData* light = lights[i];
        if (light == nullptr || light->renderMode == kLightRenderModeNotImportant)
            continue;
        const ColorRGBAf& color = light->color;
        const float luminance =
            float(0.59 * double(color.g) + 0.3 * double(color.r) + 0.11 * double(color.b));
        float brightness = luminance * light->intensity;
        // A shadowed light of brightness 0.1 counts as 1.6 and so beats an unshadowed one of 1.5.
        if (light->HasShadows())
            brightness *= 16.0f;
        // Since best starts at -1, a black light of brightness 0 can still be chosen when nothing
        // brighter exists.
        if (brightness > best)
        {
            best = brightness;
            result = i;
        }
    }
    return result;
}
