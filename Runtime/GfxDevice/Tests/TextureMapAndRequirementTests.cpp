/*
 * Checks the texture id table, the order in which device resources are reloaded, and the limits
 * derived from the graphics capabilities, without needing a GPU. Apart from the table, the tests
 * work on global state: they install hooks, a current device or capability values, call the
 * function and compare the result with a table row. That state outlives a test, so hooks are reset
 * at the end and the capability fixture writes back the values it saved. Stub devices live for one
 * loop pass and have to be detached before they go out of scope.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
TEST(TextureIdMap, UpdatesInPlaceRemovesOnlyPresentIdsAndGrowsPastHalfFull)
{
    TextureIdMap map;
    EXPECT_EQ(map.GetBucketCount(), 32u);
    map.UpdateTexture(5, 100);
    map.UpdateTexture(5, 200);
    EXPECT_EQ(map.GetCount(), 1u);
    EXPECT_EQ(map.QueryNativeTexture(5), 200);
    // Removing an absent id must leave the count alone; a blind decrement would take it from 1 to
    // 0 while id 5 is still stored.
    map.RemoveTexture(77); // never registered
    EXPECT_EQ(map.GetCount(), 1u);
    EXPECT_EQ(map.QueryNativeTexture(77), 0);
    map.RemoveTexture(5);
    EXPECT_EQ(map.QueryNativeTexture(5), 0);
    EXPECT_EQ(map.GetCount(), 0u);
    // The reserved keys are never stored.
    map.UpdateTexture(-1, 1);
    map.UpdateTexture(-2, 1);
    EXPECT_EQ(map.GetCount(), 0u);

    TextureIdMap fresh;
    // Sixteen entries in 32 buckets are exactly half, which does not yet grow the table. The
    // seventeenth passes half and doubles it to 64.
    for (TextureID id = 1; id <= 16; ++id)
        fresh.UpdateTexture(id, id * 10);
    EXPECT_EQ(fresh.GetBucketCount(), 32u);
    fresh.UpdateTexture(17, 170);
    EXPECT_EQ(fresh.GetBucketCount(), 64u);
    // Growing moves entries to other buckets, so every id is looked up again, the ones added
    // before the growth included.
    for (TextureID id = 1; id <= 17; ++id)
        EXPECT_EQ(fresh.QueryNativeTexture(id), id * 10);
}

// Shared with the hook lambdas, which capture nothing. Each row clears it before the call.
std::vector<std::string> gReloads;

TEST(GfxDeviceResources, ReloadRunsTexturesThenShadersThenRenderTextures)
{
    GfxDeviceResourceReloadHooks hooks;
    hooks.reloadTextures = [] { gReloads.push_back("textures"); };
    hooks.recreateShaderPrograms = [] { gReloads.push_back("shaders"); };
    hooks.releaseRenderTextures = [] { gReloads.push_back("render textures"); };
    SetGfxDeviceResourceReloadHooks(hooks);
    const struct
    {
        // Bit 1 selects the render textures, and 6 (2 + 4) the textures and the shaders. The rows
        // do not try 2 and 4 separately.
        int flags;
        std::vector<std::string> order;
    } cases[] = {
        {7, {"textures", "shaders", "render textures"}},
        {1, {"render textures"}},
        {6, {"textures", "shaders"}},
        {0, {}},
    };
    for (const auto& c : cases)
    {
        gReloads.clear();
        ReloadGfxDeviceResources(c.flags);
        EXPECT_EQ(gReloads, c.order) << c.flags;
    }
    // Empty hooks replace the recording ones, so a reload in a later test does not append here.
    SetGfxDeviceResourceReloadHooks(GfxDeviceResourceReloadHooks());
}

class RendererDevice : public NullGfxDevice
{
public:
    // Writes the inherited renderer field, so a single stub class can play each renderer of the
    // table.
    explicit RendererDevice(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
};

// The capabilities are one global object that the tests change by reference. The fixture keeps a
// copy by value and writes it back, so a test can set any field without cleaning up.
class GpuRequirementTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Saved = GetGraphicsCaps(); }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_Saved;
    }
    GraphicsCaps m_Saved;
};

TEST_F(GpuRequirementTest, EachRendererHasItsMinimum)
{
    const struct
    {
        GfxDeviceRenderer renderer;
        // glVersion packs the version as major times ten plus minor, so 14 is reported as 1.4. The
        // renderers that use major and minor leave it 0.
        int glVersion, major, minor, esLevel;
        // Shader versions hold the major number in the high byte and the minor in the low one:
        // 0x0104 is reported as 1.4.
        uint32_t vs, ps;
        const char* message;
    } cases[] = {
        {kGfxRendererOpenGL, 14, 0, 0, 0, 0, 0,
         "OpenGL 2.0 is required. Your GPU (TestGPU) or OpenGL drivers only supports OpenGL 1.4"},
        {kGfxRendererOpenGL, 20, 0, 0, 0, 0, 0, ""},
        {kGfxRendererOpenGLCore, 0, 3, 1, 0, 0, 0,
         "OpenGL 3.2 is required. Your GPU (TestGPU) or OpenGL drivers only supports OpenGL 3.1"},
        {kGfxRendererOpenGLCore, 0, 3, 2, 0, 0, 0, ""},
        {kGfxRendererOpenGLES20, 0, 1, 1, 1, 0, 0,
         "OpenGL ES 2.0 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 1.1"},
        {kGfxRendererOpenGLES3x, 0, 0, 0, 2, 0, 0,
         "Your GPU (TestGPU) or driver doesn't support OpenGL ES 3"},
        {kGfxRendererOpenGLES3x, 0, 2, 0, 2, 0, 0,
         "OpenGL ES 3.0 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 2.0"},
        {kGfxRendererOpenGLES3x, 0, 3, 0, 4, 0, 0,
         "OpenGL ES 3.1 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 3.0"},
        {kGfxRendererOpenGLES3x, 0, 3, 1, 3, 0, 0, ""},
        {kGfxRendererOpenGLES3x, 0, 1, 0, 5, 0, 0, ""}, // a level outside 1-4 is not checked
        {kGfxRendererD3D9, 0, 0, 0, 0, 0x0300, 0x0104,
         "DirectX9 GPU (Shader Model 2.0) is required.\r\nYour GPU (TestGPU)\r\nonly supports Shader Model "
         "1.4"},
        {kGfxRendererD3D9, 0, 0, 0, 0, 0x0101, 0x0200,
         "DirectX9 GPU (Shader Model 2.0) is required.\r\nYour GPU (TestGPU)\r\nonly supports Shader Model "
         "2.0"},
        {kGfxRendererD3D9, 0, 0, 0, 0, 0, 0x0200, ""}, // no vertex shader version reported
        {kGfxRendererD3D11, 0, 0, 0, 0, 0, 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        RendererDevice device(c.renderer);
        SetGfxDevice(&device);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.rendererString = "TestGPU";
        caps.glVersion = c.glVersion;
        caps.glMajor = c.major;
        caps.glMinor = c.minor;
        caps.esLevel = c.esLevel;
        caps.d3d9VertexShaderVersion = c.vs;
        caps.d3d9PixelShaderVersion = c.ps;
        EXPECT_EQ(GetGPURequirementError(), c.message) << c.renderer << " " << c.major << "." << c.minor;
        // The old text shows that CheckGPUSupport overwrites the string even when there is no
        // error; the rows with an empty message would otherwise still read "stale".
        std::string reason = "stale";
        CheckGPUSupport(reason);
        EXPECT_EQ(reason, c.message);
        // The device is a local of this loop pass and must be detached before it is destroyed.
        SetGfxDevice(nullptr);
    }
}

TEST_F(GpuRequirementTest, AntiAliasingIsHalvedUntilItFitsTheBudget)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.supportsMultisampling = true;
    const struct
    {
        // The budget is not simply half the memory. 512 MB allow 262144 KB, which is half, but 24
        // MB allow 8192 KB, which is 24 - 16 MB. Half of 24 MB would be 12288 KB and would let 4
        // samples (10800 KB) pass, where the row expects 2.
        float memoryMB;
        int width, height, a, perPixel, b, samples, expected;
    } cases[] = {
        {512.0f, 1920, 1080, 4, 4, 4, 8, 8}, // 137700 KB of 262144
        {128.0f, 1920, 1080, 4, 4, 4, 8, 2}, // 4 samples (72900 KB) exceed 65536
        {2048.0f, 1920, 1080, 4, 4, 4, 8, 8},
        {24.0f, 640, 480, 4, 4, 4, 4, 2},    // 8192 KB budget: 4 samples take 10800 KB, 2 take 6000
        {24.0f, 1024, 1024, 4, 4, 4, 4, 0},  // 2 samples (12288 KB) exceed 8192
        {15.0f, 1, 1, 4, 4, 4, 8, 0},        // below 16 MB nothing fits
        {512.0f, 1920, 1080, 4, 4, 4, 1, 0}, // one sample is no anti-aliasing
        {512.0f, 1920, 1080, 4, 4, 4, 0, 0},
        // Sizes whose byte count passes 32 bits.
        {16384.0f, 16384, 16384, 16, 16, 16, 8, 0},
    };
    for (const auto& c : cases)
    {
        caps.videoMemoryMB = c.memoryMB;
        // At 1920 x 1080 the row notes give 68 bytes a pixel for 8 samples and 36 for 4. In the
        // last row 16384 x 16384 x 16 bytes is exactly 2^32, so in 32 bits every multiple of it
        // would wrap to 0 and 8 samples would seem to fit.
        EXPECT_EQ(ClampAntiAliasingToVideoMemory(c.width, c.height, c.a, c.perPixel, c.b, c.samples),
                  c.expected)
            << c.memoryMB << " MB " << c.width << "x" << c.height << " x" << c.samples;
    }
    caps.supportsMultisampling = false;
    caps.videoMemoryMB = 512.0f;
    // The same arguments and memory gave 8 in the first row, so only the missing support explains
    // the 0.
    EXPECT_EQ(ClampAntiAliasingToVideoMemory(1920, 1080, 4, 4, 4, 8), 0) << "no multi-sampling support";
}
} // namespace
