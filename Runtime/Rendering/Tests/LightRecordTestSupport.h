#pragma once
// Lights as the pipeline's tests build them: plain records, filled the way the light component
// fills them (the spot-angle terms, the forward axis and the attenuation matrix of an unturned
// light at a position), without any component or light manager.

#include "Runtime/Lighting/LightRenderData.h"

#include <cmath>

namespace rendertest
{
// The spot-angle terms the light derives from its angle.
inline void SetSpotAngle(LightRenderData& light, float angle)
{
    light.spotAngle = angle;
    const float h = float(float(angle * 0.5f) / 360.0f * 2.0f * 3.1415927f);
    light.cotanHalfSpotAngle = std::cos(h) / std::sin(h);
    light.invCosHalfSpotAngle = 1.0f / std::cos(h);
}

// A light of that type at the position, shining down +z: white, intensity 1, range 10, a 30
// degree spot angle, no shadows, realtime, seen by every layer, with its type's keyword.
inline LightRenderData LightRecord(LightType type, const Vector3f& position)
{
    LightRenderData light;
    light.type = type;
    light.position = position;
    light.worldToLocal.SetTranslate(-position);
    light.forward = Vector3f(0.0f, 0.0f, 1.0f);
    SetSpotAngle(light, 30.0f);
    light.attenuationKind = type == kLightSpot    ? kLightAttenuationSpot
                            : type == kLightPoint ? kLightAttenuationPoint
                                                  : kLightAttenuationDirectional;
    light.keyword = type == kLightSpot    ? kLightKeywordSpot
                    : type == kLightPoint ? kLightKeywordPoint
                                          : kLightKeywordDirectional;
    light.vertexLight.type = type;
    light.vertexLight.color = light.finalColor;
    light.vertexLight.range = light.range;
    return light;
}
} // namespace rendertest
