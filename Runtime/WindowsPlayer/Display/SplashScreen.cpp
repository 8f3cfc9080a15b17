#include "Runtime/WindowsPlayer/Display/SplashScreen.h"

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Math/Random.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/WindowsPlayer/PlayerServices.h"

#include <algorithm>
#include <cmath>

namespace
{
double gSplashStartTime = 0.0;
constexpr double kSplashDuration = 4.5;
constexpr int kSplashTriangleCount = 28;
constexpr int kSplashKeyFrameCount = 34;

const int kSplashPalette[6][3] = {{0, 204, 204},  {255, 246, 0},  {255, 0, 102},
                                  {25, 227, 177}, {255, 127, 51}, {184, 60, 130}};
} // namespace

void StartSplashTimer()
{
    gSplashStartTime = GetTimeSinceStartup();
}

bool IsSplashFinished()
{
    return GetTimeSinceStartup() >= gSplashStartTime + kSplashDuration;
}

ColorRGBAf GetSplashClearColor()
{
    return ColorRGBAf(34.0f / 255.0f, 44.0f / 255.0f, 55.0f / 255.0f, 1.0f);
}

void DrawSplashFrame()
{
    if (!IsGfxDevice())
        return;
    if (IVRDevice* vr = GetIVRDevice())
        if (vr->IsActive())
            return;
    GfxDevice& device = GetGfxDevice();
    device.BeginFrame();
    if (!device.IsValidState())
    {
        // The device recovers on its own (a lost device is reset by a later frame).
        device.EndFrame();
        return;
    }
    device.Clear(kGfxClearAll, GetSplashClearColor(), 1.0f, 0);
    device.EndFrame();
    device.PresentFrame(nullptr);
}

float SmoothStep(float a, float b, float t)
{
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float s = 3.0f * t * t - 2.0f * t * t * t;
    return (1.0f - s) * a + s * b;
}

int RandomRange(Rand& generator, int min, int max)
{
    if (min < max)
        return min + static_cast<int>(generator.Get() % static_cast<std::uint32_t>(max - min));
    if (max < min)
        return min - static_cast<int>(generator.Get() % static_cast<std::uint32_t>(min - max));
    return min;
}

void GetSplashTriangleColors(float colors[28][4])
{
    Rand generator;
    generator.x = 12345678u;
    generator.y = 2877759943u;
    generator.z = 3721712260u;
    generator.w = 3678122517u;
    for (int t = 0; t < kSplashTriangleCount; ++t)
    {
        const int* first = kSplashPalette[RandomRange(generator, 0, 6)];
        const int* second = kSplashPalette[RandomRange(generator, 0, 6)];
        const int mix = RandomRange(generator, 0, 255);
        const int pale = RandomRange(generator, 230, 255);
        for (int c = 0; c < 3; ++c)
        {
            // Floor division of possibly negative products, as the channel difference may be.
            const int blended = first[c] + static_cast<int>(std::floor((second[c] - first[c]) * mix / 256.0));
            const int tinted = blended + static_cast<int>(std::floor((255 - blended) * pale / 256.0));
            colors[t][c] = static_cast<float>(tinted) / 255.0f;
        }
        colors[t][3] = 1.0f;
    }
}

void GetSplashKeyFrames(float u, int& first, int& second, float& weight)
{
    const float position = u * 29.0f;
    first = std::clamp(static_cast<int>(std::floor(position)), 0, kSplashKeyFrameCount - 1);
    second = std::clamp(first + 1, 0, kSplashKeyFrameCount - 1);
    weight = position - static_cast<float>(first);
}

float GetSplashCameraDistance(float u)
{
    return 220.0f * std::pow(0.275f, std::min(u, 2.3f)) - 800.0f;
}

int GetSplashTargetSize(int screenWidth, int screenHeight)
{
    return 2.3f * 512.0f <= static_cast<float>(std::min(screenWidth, screenHeight)) ? 512 : 256;
}
