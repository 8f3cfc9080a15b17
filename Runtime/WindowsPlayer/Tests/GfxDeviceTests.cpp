#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/WindowsPlayer/Display/D3DDisplayBackEnd.h"
#include "Runtime/WindowsPlayer/GfxDeviceContextGuard.h"
#include "Runtime/PlayerShell/GraphicsBackendOptions.h"
#include "Runtime/PlayerShell/PlayerServices.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
class GfxDeviceTest : public ::testing::Test
{
protected:
    void TearDown() override { DestroyGfxDevice(); }
};

TEST_F(GfxDeviceTest, BatchModeCreatesTheNullDevice)
{
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_TRUE(IsRealGfxDeviceThread()); // no real device: every thread may use the device
    std::string reason;
    CheckGPUSupport(reason);
    EXPECT_FALSE(reason.empty());

    ASSERT_TRUE(InitializeGfxDevice(true));
    ASSERT_TRUE(IsGfxDevice());
    EXPECT_EQ(GetGfxDevice().GetRenderer(), kGfxRendererNull);
    EXPECT_EQ(int(kGfxRendererNull), 4);
    EXPECT_EQ(&GetRealGfxDevice(), &GetGfxDevice());
    EXPECT_EQ(GetGfxDevice().GetPresentMode(), kGfxPresentDirect);
    EXPECT_TRUE(GetGfxDevice().IsValidState());
    EXPECT_TRUE(GetGfxDevice().HandleInvalidState());
    EXPECT_EQ(GetGraphicsCaps().rendererString, "Null Device");
    CheckGPUSupport(reason);
    EXPECT_EQ(reason, "");

    // The frame the loop drives is kept.
    GfxDevice& device = GetGfxDevice();
    device.BeginFrame();
    EXPECT_TRUE(device.IsInsideFrame());
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    device.EndFrame();
    device.PresentFrame(nullptr);
    ReloadGfxDeviceResources(1);
    EXPECT_FALSE(device.IsInsideFrame());
    const GfxDeviceStats& stats = device.GetFrameStats();
    EXPECT_EQ(stats.framesBegun, 1u);
    EXPECT_EQ(stats.framesEnded, 1u);
    EXPECT_EQ(stats.framesPresented, 1u);
    EXPECT_EQ(stats.clears, 1u);
    EXPECT_EQ(stats.resourceReloads, 1u);

    DestroyGfxDevice();
    EXPECT_FALSE(IsGfxDevice());
}

// A device used directly may be used from every thread; once a real device is owned by a
// thread, the guard acquires the device on every other thread only.
TEST_F(GfxDeviceTest, ContextGuardAcquiresOnlyOffTheRealDeviceThread)
{
    {
        GfxDeviceContextGuard noDevice; // no device: nothing to acquire, no crash
    }
    ASSERT_TRUE(InitializeGfxDevice(true));
    GfxDevice& device = GetGfxDevice();
    const auto depthOnAnotherThread = [&]
    {
        int depth = -1;
        std::thread worker(
            [&]
            {
                GfxDeviceContextGuard guard;
                depth = device.GetThreadOwnershipDepth();
            });
        worker.join();
        return depth;
    };
    EXPECT_TRUE(IsRealGfxDeviceThread());
    EXPECT_EQ(depthOnAnotherThread(), 0) << "no real device: nothing to acquire";

    SetRealGfxDevice(&device); // this thread owns it now
    {
        GfxDeviceContextGuard guard;
        EXPECT_EQ(device.GetThreadOwnershipDepth(), 0);
    }
    EXPECT_EQ(depthOnAnotherThread(), 1);
    EXPECT_EQ(device.GetThreadOwnershipDepth(), 0);
    bool otherThreadOwns = true;
    std::thread([&] { otherThreadOwns = IsRealGfxDeviceThread(); }).join();
    EXPECT_FALSE(otherThreadOwns);
    SetRealGfxDevice(nullptr);
}

TEST_F(GfxDeviceTest, AntiAliasingFitsHalfTheVideoMemory)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const float saved = caps.videoMemoryMB;
    const bool savedMultisampling = caps.supportsMultisampling;
    caps.supportsMultisampling = true;
    // 1920x1080 with 4 + 1 bytes per sample and 4 per pixel (2025 KB per byte of a pixel);
    // the budget is the memory less 16 MB, at most 256 MB and at most half.
    const struct
    {
        float memoryMB;
        int requested, expected;
    } cases[] = {
        {0.0f, 8, 0},    // nothing reported: no budget
        {1024.0f, 8, 8}, // 8 samples take 89100 KB of 262144
        {128.0f, 8, 4},  // 8 samples exceed 65536 KB, 4 (48600 KB) fit
        {16.0f, 8, 0},   // a budget of 0 KB fits nothing
        {1024.0f, 3, 3}, // the request when it fits
        {1024.0f, 1, 0}, // one sample is no anti-aliasing
    };
    for (const auto& c : cases)
    {
        caps.videoMemoryMB = c.memoryMB;
        EXPECT_EQ(ClampAntiAliasingToVideoMemory(1920, 1080, 4, 4, 1, c.requested), c.expected)
            << c.memoryMB << " " << c.requested;
    }
    caps.supportsMultisampling = savedMultisampling;
    caps.videoMemoryMB = saved;
}
} // namespace

TEST_F(GfxDeviceTest, TextureIDsAreNeverReusedAndTheNullDeviceCountsUploads)
{
    const TextureID first = GfxDevice::CreateTextureID();
    const TextureID second = GfxDevice::CreateTextureID();
    EXPECT_GE(first, 1);
    EXPECT_EQ(second, first + 1);

    ASSERT_TRUE(InitializeGfxDevice(true));
    GfxDevice& device = GetGfxDevice();
    const uint8_t pixels[2 * 2 * 4] = {};
    device.UploadTexture2D(first, kTexDim2D, pixels, sizeof(pixels), 2, 2, 4, 1, 0, 0, 0);
    device.DeleteTexture(first);
    EXPECT_EQ(device.GetFrameStats().textureUploads, 1u);
    EXPECT_EQ(device.GetFrameStats().textureUploadBytes, sizeof(pixels));
    EXPECT_EQ(device.GetFrameStats().textureDeletes, 1u);
    EXPECT_FALSE(device.OpenExtraDisplay(1));
}

namespace
{
int gBuffersDestroyed = 0;
struct CountedIndexBuffer : IndexBuffer
{
    ~CountedIndexBuffer() override { ++gBuffersDestroyed; }
};
struct CountedVertexBuffer : VertexBuffer
{
    ~CountedVertexBuffer() override { ++gBuffersDestroyed; }
};
} // namespace

// Deleting a geometry buffer on the null device destroys it; null is ignored.
TEST_F(GfxDeviceTest, TheNullDeviceDestroysTheBuffersHandedBack)
{
    ASSERT_TRUE(InitializeGfxDevice(true));
    gBuffersDestroyed = 0;
    GetGfxDevice().DeleteIndexBuffer(new CountedIndexBuffer());
    GetGfxDevice().DeleteVertexBuffer(new CountedVertexBuffer());
    GetGfxDevice().DeleteIndexBuffer(nullptr);
    GetGfxDevice().DeleteVertexBuffer(nullptr);
    EXPECT_EQ(gBuffersDestroyed, 2);
}
