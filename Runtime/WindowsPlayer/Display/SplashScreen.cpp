#include "Runtime/WindowsPlayer/Display/SplashScreen.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/WindowsPlayer/PlayerServices.h"

namespace
{
double gSplashStartTime = 0.0;
constexpr double kSplashDuration = 4.5;
} // namespace

void StartSplashTimer()
{
    gSplashStartTime = GetTimeSinceStartup();
}

bool IsSplashFinished()
{
    return GetTimeSinceStartup() >= gSplashStartTime + kSplashDuration;
}

void DrawSplashFrame()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    device.BeginFrame();
    if (device.IsValidState())
    {
        device.Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    }
    device.EndFrame();
    device.PresentFrame(nullptr);
}

float SmoothStep(float a, float b, float t)
{
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float s = 3.0f * t * t - 2.0f * t * t * t;
    return (1.0f - s) * a + s * b;
}
