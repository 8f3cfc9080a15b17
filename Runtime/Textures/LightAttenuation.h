#pragma once
// The light attenuation curve shared by the lighting code and the built-in attenuation
// texture: 1 / (25t + 1), faded linearly to 0 from t = 0.64 to t = 1, and 0 beyond.

inline float LightAttenuationCurve(float t)
{
    if (t > 1.0f)
        return 0.0f;
    float value = 1.0f / (25.0f * t + 1.0f);
    if (t >= 0.64f)
        value *= 1.0f - (t - 0.64f) / 0.36f;
    return value;
}
