#include "Runtime/WindowsPlayer/Display/SplashScreen.h"

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Random.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/IVRDevice.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class SplashRecordingDevice : public GfxDevice
{
public:
    SplashRecordingDevice() : GfxDevice(kGfxRendererNull) {}
    ~SplashRecordingDevice() override { OnDelete(); }
    void Clear(uint32_t flags, const ColorRGBAf& color, float, int) override
    {
        clears.push_back(color);
        clearFlags = flags;
    }
    void PresentFrame(void*) override { ++presents; }

    std::vector<ColorRGBAf> clears;
    uint32_t clearFlags = 0;
    int presents = 0;
};

class SplashActiveVRDevice : public IVRDevice
{
public:
    bool IsActive() const override { return true; }
    void SetPause(bool) override {}
    bool PacesFrames() const override { return false; }
};
} // namespace

TEST(SplashScreen, FrameClearsToTheSplashColourAndPresents)
{
    SplashRecordingDevice device;
    GfxDevice* previous = SetGfxDevice(&device);
    StartSplashTimer();
    DrawSplashFrame();
    ASSERT_EQ(device.clears.size(), 1u);
    EXPECT_FLOAT_EQ(device.clears[0].r * 255.0f, 34.0f);
    EXPECT_FLOAT_EQ(device.clears[0].g * 255.0f, 44.0f);
    EXPECT_FLOAT_EQ(device.clears[0].b * 255.0f, 55.0f);
    EXPECT_FLOAT_EQ(device.clears[0].a, 1.0f);
    EXPECT_EQ(device.clearFlags, uint32_t(kGfxClearAll));
    EXPECT_EQ(device.presents, 1);
    EXPECT_FALSE(IsSplashFinished());

    // An active VR device: nothing is drawn.
    SplashActiveVRDevice vr;
    IVRDevice* previousVR = GetIVRDevice();
    SetIVRDevice(&vr);
    DrawSplashFrame();
    SetIVRDevice(previousVR);
    EXPECT_EQ(device.clears.size(), 1u);
    EXPECT_EQ(device.presents, 1);
    SetGfxDevice(previous);
}

TEST(SplashScreen, RandomRange)
{
    const struct
    {
        int min, max;
    } cases[] = {{0, 6}, {230, 255}, {10, 3}, {-5, 5}};
    for (const auto& c : cases)
    {
        Rand generator(42);
        Rand reference(42);
        for (int i = 0; i < 50; ++i)
        {
            const int value = RandomRange(generator, c.min, c.max);
            const uint32_t next = reference.Get();
            const int expected = c.min < c.max ? c.min + int(next % uint32_t(c.max - c.min))
                                               : c.min - int(next % uint32_t(c.min - c.max));
            ASSERT_EQ(value, expected) << c.min << " " << c.max;
            if (c.min < c.max)
                ASSERT_TRUE(value >= c.min && value < c.max);
            else
                ASSERT_TRUE(value <= c.min && value > c.max);
        }
    }
    // Equal bounds give the bound and leave the generator as it was.
    Rand generator(7);
    EXPECT_EQ(RandomRange(generator, 4, 4), 4);
    EXPECT_EQ(generator.Get(), Rand(7).Get());
}

TEST(SplashScreen, TriangleColoursArePaleAndTheSameEveryRun)
{
    float first[28][4];
    float second[28][4];
    GetSplashTriangleColors(first);
    GetSplashTriangleColors(second);
    bool allEqual = true;
    for (int t = 0; t < 28; ++t)
        for (int c = 0; c < 4; ++c)
        {
            allEqual = allEqual && first[t][c] == second[t][c];
            EXPECT_GE(first[t][c], 229.0f / 255.0f) << t << " " << c;
            EXPECT_LE(first[t][c], 1.0f);
        }
    EXPECT_TRUE(allEqual);
    // Not one colour for all.
    bool varied = false;
    for (int t = 1; t < 28; ++t)
        varied =
            varied || first[t][0] != first[0][0] || first[t][1] != first[0][1] || first[t][2] != first[0][2];
    EXPECT_TRUE(varied);
}

TEST(SplashScreen, AnimationTimingAndSizes)
{
    const struct
    {
        float u;
        int first, second;
        float weight;
    } frames[] = {
        {0.0f, 0, 1, 0.0f}, {0.5f, 14, 15, 0.5f}, {1.0f, 29, 30, 0.0f}, {33.0f / 29.0f, 33, 33, 0.0f}};
    for (const auto& f : frames)
    {
        int first = -1, second = -1;
        float weight = -1.0f;
        GetSplashKeyFrames(f.u, first, second, weight);
        EXPECT_EQ(first, f.first) << f.u;
        EXPECT_EQ(second, f.second) << f.u;
        EXPECT_NEAR(weight, f.weight, 1e-4f) << f.u;
    }
    int first = 0, second = 0;
    float weight = 0.0f;
    GetSplashKeyFrames(5.0f, first, second, weight);
    EXPECT_EQ(first, 33); // the last key frame stays
    EXPECT_EQ(second, 33);

    EXPECT_FLOAT_EQ(GetSplashCameraDistance(0.0f), -580.0f);
    EXPECT_LT(GetSplashCameraDistance(1.0f), -580.0f);
    EXPECT_EQ(GetSplashCameraDistance(2.3f), GetSplashCameraDistance(9.0f));
    EXPECT_GT(GetSplashCameraDistance(9.0f), -800.0f);

    EXPECT_EQ(GetSplashTargetSize(2000, 1178), 512);
    EXPECT_EQ(GetSplashTargetSize(1177, 2000), 256);
    EXPECT_EQ(GetSplashTargetSize(640, 480), 256);
}
