/*
 * Checks the Direct3D 9 format and state tables, the adapter probe and the plug-in events of
 * device creation and reset against a scripted adapter. A probing test first shapes the adapter
 * through GetD3D9TestControls(), then calls Probe, which starts Direct3D 9, fills a GraphicsCaps
 * record and returns the log text. Tests that probe more than once call CleanupD3D9 before they
 * change the controls for the next probe. The caps records, the controls and the video memory
 * amount are process-wide, so SetUp puts them back to defaults, while the list of recorded events
 * is cleared by the test that uses it.
 */
#include "Platform/D3D/D3D9.h"
#include "Platform/Win32/Window.h"
#include "Runtime/GfxDevice/D3D/D3D9Caps.h"
#include "Runtime/GfxDevice/D3D/D3D9Context.h"
#include "Runtime/GfxDevice/D3D/D3D9Formats.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D9.h"
#include "Runtime/Mono/PluginInterface.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/PlayerShell/GraphicsBackendOptions.h"

#include "Runtime/GfxDevice/D3D/Tests/D3D9TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace d3d;

namespace
{
// Megabytes that TestVideoMemory reports. SetUp puts it back to 256; VendorWorkarounds lowers it
// to 16 to reach the low-memory path.
int s_VideoMemoryMB = 256;
// Gives a fixed amount whatever the monitor, so the results don't depend on the machine that runs
// the tests. The method name shows up in the probe's log as "(via test)".
int TestVideoMemory(HMONITOR, const char** method)
{
    // The method name is an optional output, so a null pointer is accepted.
    if (method != nullptr)
        *method = "test";
    return s_VideoMemoryMB;
}

// Plug-in events in order of arrival. It is a global because RecordEvent is registered as a plain
// function and has no object to keep state in.
std::vector<int> s_Events;
// The calling convention belongs to the function's type, so it must match what pluginDeviceEvent
// registers.
void ZELVA_PLUGIN_CALLCONV RecordEvent(int eventType)
{
    s_Events.push_back(eventType);
}

// NVIDIA driver versions as the identifier carries them: 6.14.10.build.
std::int64_t DriverVersion(std::uint32_t build)
{
    // The high half holds 6 and 14 (0x0006, 0x000E), the low half 10 (0x000A) and the build: 9147
    // is 0x23BB, which gives 0x000A23BB. The first part is widened to 64 bits before the shift, as
    // shifting a 32-bit value by 32 is undefined. A build above 65535 would run into the 10.
    return static_cast<std::int64_t>((std::uint64_t(0x6000E) << 32) | (0xA0000u | build));
}

// Gives a test one scripted adapter, a fixed video memory amount and empty caps records, and
// undoes these settings afterwards so that they don't leak into the next test.
class D3D9CapsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetAdaptersForTests(OneMonitorD3D9Machine("Caps test adapter", 0x10de));
        ResetD3D9TestControls();
        s_VideoMemoryMB = 256;
        SetD3D9VideoMemoryQuery(&TestVideoMemory);
        GetGraphicsCaps() = GraphicsCaps();
        GetD3D9Caps() = D3D9CapsSection();
    }
    void TearDown() override
    {
        // The window, the device and then the Direct3D 9 interface go before the controls and the
        // adapter list they were made under are reset. m_Window stays null in tests that don't
        // call Window().
        if (m_Window != nullptr)
            win32::DestroyWindow(m_Window);
        DestroyD3DDevice();
        CleanupD3D9();
        ResetD3D9TestControls();
        SetD3D9VideoMemoryQuery(nullptr);
        SetAdaptersForTests({});
        GetGraphicsCaps() = GraphicsCaps();
        GetD3D9Caps() = D3D9CapsSection();
    }
    // Probes the adapter into a fresh record and returns the log.
    std::string Probe(GraphicsCaps& caps, D3DDEVTYPE type = D3DDEVTYPE_HAL)
    {
        // Runs before the capture starts, so whatever the initialization prints stays out of the
        // returned log.
        EXPECT_TRUE(InitializeD3D9(type));
        ::testing::internal::CaptureStdout();
        // Fills the caller's record, not the global one. The findings special to Direct3D 9 land
        // in GetD3D9Caps(), which the tests read after this call.
        FillCapsD3D9(caps);
        return ::testing::internal::GetCapturedStdout();
    }
    // Makes a new window on each call, and TearDown destroys just the last one, so a test should
    // call it once.
    win32::HWND Window()
    {
        m_Window = MakeD3D9TestWindow(640, 480);
        return m_Window;
    }
    win32::HWND m_Window = nullptr;
};
} // namespace

// Lists round down to whole primitives and strips share vertices: 7 indices make 7 / 3 = 2
// triangles, a strip of 5 makes 5 - 2 = 3, and a line strip of 4 makes 3 lines. A strip of 1 must
// give 0; unsigned 1 - 2 would wrap to a huge count.
TEST(D3D9Formats, PrimitiveCountsPerTopology)
{
    struct Case
    {
        // Signed, so that -1 can be passed. The rows with 6 and -1 expect an empty triangle list,
        // which means an unknown topology draws nothing.
        int topology;
        std::uint32_t count;
        D3DPRIMITIVETYPE type;
        std::uint32_t primitives;
    };
    const Case cases[] = {
        {kPrimitiveTriangles, 7, D3DPT_TRIANGLELIST, 2},
        {kPrimitiveTriangleStrip, 5, D3DPT_TRIANGLESTRIP, 3},
        {kPrimitiveTriangleStrip, 1, D3DPT_TRIANGLESTRIP, 0},
        // Three quads (12 indices) arrive as 18 triangle-list indices: 6 triangles, nothing
        // read past the range.
        {kPrimitiveQuads, 18, D3DPT_TRIANGLELIST, 6},
        {kPrimitiveLines, 5, D3DPT_LINELIST, 2},
        {kPrimitiveLineStrip, 4, D3DPT_LINESTRIP, 3},
        {kPrimitivePoints, 9, D3DPT_POINTLIST, 9},
        {6, 12, D3DPT_TRIANGLELIST, 0},
        {-1, 12, D3DPT_TRIANGLELIST, 0},
    };
    for (const Case& c : cases)
    {
        const D3D9Primitives result = GetD3D9Primitives(c.topology, c.count);
        EXPECT_EQ(result.type, c.type) << c.topology;
        EXPECT_EQ(result.count, c.primitives) << c.topology << " " << c.count;
    }
}

// The tables are indexed by the engine's own numbers, so a row that slips by one would still give
// the device a valid state, just another one. That is why single entries are pinned here.
TEST(D3D9Formats, StateTablesMapTheEngineValues)
{
    EXPECT_EQ(kBlendModeD3D9[2], D3DBLEND_DESTCOLOR);
    EXPECT_EQ(kBlendModeD3D9[4], D3DBLEND_INVDESTCOLOR);
    EXPECT_EQ(kBlendModeD3D9[6], D3DBLEND_INVSRCCOLOR);
    EXPECT_EQ(kBlendModeD3D9[10], D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(kBlendOpD3D9[2], D3DBLENDOP_REVSUBTRACT);
    EXPECT_EQ(kBlendOpD3D9[4], D3DBLENDOP_MAX);
    // Operations 5 to 35 have no entry of their own and become plain addition, so the table must
    // hold at least 36 rows.
    for (int op = 5; op < 36; ++op)
        EXPECT_EQ(kBlendOpD3D9[op], D3DBLENDOP_ADD) << op;
    EXPECT_EQ(kCmpFuncD3D9[0], D3DCMP_ALWAYS);
    // From 1 to 8 the engine's numbers equal those of D3DCMPFUNC; 0 has no counterpart there and
    // becomes "always pass".
    for (int func = 1; func <= 8; ++func)
        EXPECT_EQ(static_cast<int>(kCmpFuncD3D9[func]), func);
    // The engine counts stencil operations from 0 and Direct3D from 1, so engine value 2 becomes
    // 3, D3DSTENCILOP_REPLACE.
    for (int op = 0; op < 8; ++op)
        EXPECT_EQ(static_cast<int>(kStencilOpD3D9[op]), op + 1);
    // The four mask bits run in opposite order: engine 8 is red, which is bit value 1 in Direct3D,
    // and engine 1 is alpha, which is 8. 15 and 6 read the same both ways, so the rows with 8 and
    // 1 are the ones that prove the reversal.
    EXPECT_EQ(ColorMaskToD3D9(8), D3DCOLORWRITEENABLE_RED);
    EXPECT_EQ(ColorMaskToD3D9(1), D3DCOLORWRITEENABLE_ALPHA);
    EXPECT_EQ(ColorMaskToD3D9(15), 15u);
    EXPECT_EQ(ColorMaskToD3D9(6), D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE);
    EXPECT_EQ(kMipFilterD3D9[1], D3DTEXF_POINT);
    EXPECT_EQ(kMipFilterD3D9[2], D3DTEXF_LINEAR);
    EXPECT_EQ(kTexAddressD3D9[1], D3DTADDRESS_CLAMP);
    EXPECT_EQ(GetD3D9RenderTextureFormat(3), D3DFMT_D16);
    EXPECT_EQ(GetD3D9RenderTextureFormat(7), D3DFMT_UNKNOWN);
    EXPECT_EQ(GetD3D9RenderTextureFormat(16), D3DFMT_L8);
    EXPECT_EQ(GetD3D9RenderTextureFormat(22), D3DFMT_UNKNOWN);
    EXPECT_EQ(GetD3D9TextureFormat(21), D3DFMT_G8R8_G8B8);
    EXPECT_EQ(GetD3D9TextureFormat(14), D3DFMT_UNKNOWN);
    EXPECT_EQ(GetD3D9TextureFormat(22), D3DFMT_UNKNOWN);
}

TEST_F(D3D9CapsTest, UploadFormatsFallBackToWhatTheAdapterHas)
{
    // Every format present: each takes its own entry.
    GraphicsCaps full;
    Probe(full);
    GetGraphicsCaps() = full;
    EXPECT_EQ(GetUploadFormatD3D9(kTexFormatAlpha8, false).nativeFormat, D3DFMT_A8);
    EXPECT_EQ(GetUploadFormatD3D9(kTexFormatDXT5, false).nativeFormat, D3DFMT_DXT5);
    EXPECT_EQ(GetUploadFormatD3D9(kTexFormatDXT5, false).uploadLayout, 0);
    EXPECT_EQ(GetUploadFormatD3D9(kTexFormatRGB24, false).nativeFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(GetUploadFormatD3D9(kTexFormatRGB24, false).uploadLayout, kTexFormatBGRA32);
    // With true as second argument, RGB24 moves from X8R8G8B8 to the format that has a real alpha
    // channel.
    EXPECT_EQ(GetUploadFormatD3D9(kTexFormatRGB24, true).nativeFormat, D3DFMT_A8R8G8B8);
    // Compressed formats that Direct3D 9 doesn't know end up as 32-bit textures: the two without
    // alpha in X8R8G8B8, the one with alpha in A8R8G8B8.
    EXPECT_EQ(GetUploadFormatD3D9(kTexFormatETC_RGB4, false).nativeFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(GetUploadFormatD3D9(kTexFormatATC_RGB4, false).nativeFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(GetUploadFormatD3D9(kTexFormatATC_RGBA8, false).nativeFormat, D3DFMT_A8R8G8B8);
    // BGRA32 has no native format of its own, nor do numbers outside the table.
    for (int format : {int(kTexFormatBGRA32), 30, -3, 1000})
    {
        EXPECT_EQ(GetUploadFormatD3D9(format, false).nativeFormat, D3DFMT_A8R8G8B8) << format;
        EXPECT_EQ(GetUploadFormatD3D9(format, false).uploadLayout, kTexFormatBGRA32) << format;
    }
    CleanupD3D9();

    // No A8 but A8L8; one DXT format missing.
    GetD3D9TestControls().refusedFormats = {D3DFMT_A8, D3DFMT_DXT3};
    GraphicsCaps lacking;
    Probe(lacking);
    GetGraphicsCaps() = lacking;
    // hasDXTCompression stands for the DXT formats together: refusing DXT3 clears it, although
    // DXT5 is still listed as supported on its own.
    EXPECT_FALSE(lacking.hasDXTCompression);
    EXPECT_TRUE(lacking.supportsTextureFormat[kTexFormatDXT5]);
    const D3D9TextureFormatEntry& alpha = GetUploadFormatD3D9(kTexFormatAlpha8, false);
    EXPECT_EQ(alpha.nativeFormat, D3DFMT_A8L8);
    EXPECT_EQ(alpha.uploadLayout, 9);
    // DXT5 falls back to A8R8G8B8 even though supportsTextureFormat lists it, because one missing
    // DXT format is enough to give up native DXT uploads.
    const D3D9TextureFormatEntry& dxt5 = GetUploadFormatD3D9(kTexFormatDXT5, false);
    EXPECT_EQ(dxt5.nativeFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(dxt5.uploadLayout, kTexFormatBGRA32);
    CleanupD3D9();

    // Neither alpha format: the fall-back.
    GetD3D9TestControls().refusedFormats = {D3DFMT_A8, D3DFMT_A8L8};
    GraphicsCaps none;
    Probe(none);
    EXPECT_EQ(GetUploadFormatD3D9(kTexFormatAlpha8, false).nativeFormat, D3DFMT_A8R8G8B8);
}

TEST_F(D3D9CapsTest, ProbeFillsTheRecordAndLogsTheDirect3DBlock)
{
    GetD3D9TestControls().overrideIdentifier = true;
    GetD3D9TestControls().vendorId = 0x8086;
    // Four 16-bit parts: 0x0008, 0x0011, 0x000C and 0x1234 are 8, 17, 12 and 4660, so the record
    // must read 8.17.12.4660.
    GetD3D9TestControls().driverVersion = (std::int64_t(0x00080011) << 32) | 0x000C1234;
    GetD3D9TestControls().grantedFormats = {D3DFMT_RESZ, D3DFMT_NULL};
    GraphicsCaps caps;
    const std::string log = Probe(caps);
    EXPECT_EQ(caps.rendererString, "Caps test adapter");
    EXPECT_EQ(caps.vendorString, "Intel");
    EXPECT_EQ(caps.driverVersionString, "zelva_d3d9 8.17.12.4660");
    EXPECT_EQ(caps.fixedVersionString, "Direct3D 9.0c [zelva_d3d9 8.17.12.4660]");
    EXPECT_NE(
        log.find("Direct3D:\n    Version:  Direct3D 9.0c [zelva_d3d9 8.17.12.4660]\n    Renderer: Caps test "
                 "adapter\n    Vendor:   Intel\n    VRAM:     256 MB (via test)\n"),
        std::string::npos)
        << log;
    // SlowINTZ stays 0 with both INTZ and RESZ present, since the flag also depends on the vendor;
    // VendorWorkarounds covers the case that sets it.
    EXPECT_NE(
        log.find("    Caps:     Shader=30 DepthRT=1 NativeDepth=1 NativeShadow=1 DF16=1 INTZ=1 NULL=1 RESZ=1 "
                 "SlowINTZ=0\n"),
        std::string::npos)
        << log;
    EXPECT_EQ(caps.maxTextureSize, 8192);
    EXPECT_EQ(caps.maxVSyncCount, 2);
    EXPECT_EQ(caps.maxAnisoLevel, 16);
    EXPECT_EQ(caps.npotSupport, 2);
    EXPECT_EQ(caps.supportedRenderTargetCount, 4);
    EXPECT_EQ(caps.maxTexCoords, 8);
    EXPECT_EQ(caps.defaultStreamChannelMask, 134u);
    EXPECT_TRUE(caps.hasDXTCompression);
    // Format 7 counts as supported although GetD3D9RenderTextureFormat(7) gives D3DFMT_UNKNOWN, so
    // that table alone doesn't decide support.
    EXPECT_TRUE(caps.supportsRenderTextureFormat[7]);
    EXPECT_FALSE(caps.supportsInstancing);
    EXPECT_TRUE(GetD3D9Caps().halfTexelOffset);
    EXPECT_TRUE(GetD3D9Caps().vertexTextures);
    EXPECT_EQ(caps.d3d9PixelShaderVersion, D3DPS_VERSION(3, 0));
}

TEST_F(D3D9CapsTest, AdapterLimitsShapeTheCapabilities)
{
    // The hook edits the D3DCAPS9 the adapter reports, so the probe derives its record from these
    // limits.
    GetD3D9TestControls().adjustCaps = [](D3DCAPS9& caps)
    {
        caps.TextureCaps = D3DPTEXTURECAPS_POW2;
        caps.RasterCaps = 0;
        caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE;
        caps.MaxTextureWidth = 4096;
        caps.MaxTextureHeight = 2048;
        caps.NumSimultaneousRTs = 12;
        caps.PrimitiveMiscCaps = D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING;
        caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    };
    GraphicsCaps caps;
    Probe(caps);
    // The power-of-two flag without the conditional one means no other sizes, hence 0. The
    // unchanged adapter gives 2, and the conditional case further down gives 1.
    EXPECT_EQ(caps.npotSupport, 0);
    // Clearing RasterCaps takes away the anisotropy and mip bias bits, so the level drops to 1,
    // which means no anisotropy.
    EXPECT_EQ(caps.maxAnisoLevel, 1);
    EXPECT_FALSE(caps.hasMipLevelBias);
    EXPECT_EQ(caps.maxVSyncCount, 1);
    // The smaller of width and height counts: min(4096, 2048) = 2048, for cube maps as well.
    EXPECT_EQ(caps.maxTextureSize, 2048);
    EXPECT_EQ(caps.maxCubeMapSize, 2048);
    // The adapter claims 12 simultaneous targets; the record is capped at 8.
    EXPECT_EQ(caps.supportedRenderTargetCount, 8);
    EXPECT_FALSE(caps.hasSeparateAlphaBlend);
    EXPECT_FALSE(caps.supports3DTextures);
    // The shader version is stored as major times ten plus minor, so 2.0 becomes 20 and 3.0
    // becomes 30.
    EXPECT_EQ(caps.shaderCaps, 20);
    CleanupD3D9();

    // Conditional non-power-of-two textures are the restricted kind; without post-shader
    // blending only one target.
    GetD3D9TestControls().adjustCaps = [](D3DCAPS9& caps)
    {
        caps.TextureCaps = D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
        caps.PrimitiveMiscCaps = 0;
    };
    GraphicsCaps restricted;
    Probe(restricted);
    EXPECT_EQ(restricted.npotSupport, 1);
    EXPECT_EQ(restricted.supportedRenderTargetCount, 1);
}

// The reference device reports 128 MB even though the query would answer 256, and its name gets a
// prefix. A vendor without a known name is printed by its ID in hexadecimal.
TEST_F(D3D9CapsTest, ReferenceDeviceAndUnknownVendor)
{
    GetD3D9TestControls().referenceAvailable = true;
    GetD3D9TestControls().overrideIdentifier = true;
    GetD3D9TestControls().vendorId = 0x1234;
    GraphicsCaps caps;
    const std::string log = Probe(caps, D3DDEVTYPE_REF);
    EXPECT_EQ(caps.rendererString, "REF on Caps test adapter");
    EXPECT_EQ(caps.videoMemoryMB, 128.0f);
    EXPECT_EQ(caps.vendorString, "Unknown (ID=1234)");
    EXPECT_NE(log.find("    VRAM:     128 MB"), std::string::npos);
}

TEST_F(D3D9CapsTest, VendorWorkarounds)
{
    struct Case
    {
        std::uint32_t vendor;
        std::uint32_t pixelShader;
        std::uint32_t build;
        bool cubeAndShadowsLost;
        bool fullscreenAABroken;
    };
    // Losing cube targets and shadows takes vendor 0x10de together with pixel shader 2.0; broken
    // antialiasing also takes a build below 9148. Going from 9147 to 9148 clears just the second
    // flag, while shader 3.0 or another vendor clears both.
    const Case cases[] = {
        {0x10de, D3DPS_VERSION(2, 0), 9147, true, true},
        {0x10de, D3DPS_VERSION(2, 0), 9148, true, false},
        {0x10de, D3DPS_VERSION(3, 0), 9147, false, false},
        {0x1002, D3DPS_VERSION(2, 0), 9147, false, false},
    };
    for (const Case& c : cases)
    {
        // c refers into the array, so the pointer difference is the row number.
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // Static because the lambda reads it without a capture, which isn't possible for an
        // ordinary local variable.
        static std::uint32_t s_PixelShader;
        s_PixelShader = c.pixelShader;
        GetD3D9TestControls().adjustCaps = [](D3DCAPS9& caps) { caps.PixelShaderVersion = s_PixelShader; };
        GetD3D9TestControls().overrideIdentifier = true;
        GetD3D9TestControls().vendorId = c.vendor;
        GetD3D9TestControls().driverVersion = DriverVersion(c.build);
        GraphicsCaps caps;
        const std::string log = Probe(caps);
        EXPECT_EQ(!caps.supportsRenderToCubemap, c.cubeAndShadowsLost) << c.build;
        EXPECT_EQ(!caps.supportsNativeShadowMap, c.cubeAndShadowsLost) << c.build;
        EXPECT_EQ(!caps.supportsRenderTextureFormat[1], c.cubeAndShadowsLost) << c.build;
        EXPECT_EQ(log.find("D3D: disabling shadows on pre-GeForce6\n") != std::string::npos,
                  c.cubeAndShadowsLost);
        EXPECT_EQ(GetD3D9Caps().fullscreenAABroken, c.fullscreenAABroken) << c.build;
        EXPECT_EQ(log.find("D3D: disabling fullscreen AA (buggy pre-GeForce6 driver)\n") != std::string::npos,
                  c.fullscreenAABroken);
        // False for vendor 0x1002 too, because "RESZ" isn't granted until after the loop.
        EXPECT_FALSE(GetD3D9Caps().slowINTZ);
        CleanupD3D9();
    }

    // ATI with "RESZ" renders INTZ slowly.
    GetD3D9TestControls().adjustCaps = nullptr;
    // The loop left overrideIdentifier on, so the probe sees this vendor ID.
    GetD3D9TestControls().vendorId = 0x1002;
    GetD3D9TestControls().grantedFormats = {D3DFMT_RESZ};
    GraphicsCaps ati;
    Probe(ati);
    EXPECT_TRUE(GetD3D9Caps().slowINTZ);
    CleanupD3D9();

    // Too little video memory is not believed.
    s_VideoMemoryMB = 16;
    GraphicsCaps small;
    const std::string log = Probe(small);
    EXPECT_NE(log.find("D3D: VRAM amount suspiciously low (less than 32MB)\n"), std::string::npos);
    // The reported 16 MB is raised to the floor of 32, and the rest of the engine works with that
    // amount.
    EXPECT_EQ(small.videoMemoryMB, 32.0f);
}

// Sets the flags by hand instead of probing, since just their effect on the granted sample count
// is under test.
TEST_F(D3D9CapsTest, BrokenFullscreenAntialiasingIsDroppedInFullScreenOnly)
{
    const win32::HWND window = Window();
    ASSERT_TRUE(InitializeD3D9(D3DDEVTYPE_HAL));
    // Enough memory for 4 samples at 1920 x 1080.
    GetGraphicsCaps().supportsMultisampling = true;
    // At 4 bytes a pixel, 1920 x 1080 x 4 samples takes about 33 MB for one surface, far below
    // this amount, so memory can't be what removes the samples.
    GetGraphicsCaps().videoMemoryMB = 1024.0f;
    // One row for each value of the flag. Index 3 receives the sample count that was granted.
    int outputs[2][4] = {};
    for (int broken = 0; broken < 2; ++broken)
    {
        GetD3D9Caps().fullscreenAABroken = broken != 0;
        ASSERT_TRUE(InitializeOrResetD3DDevice(nullptr, window, 1920, 1080, 1920, 1080, 60, true, 0, 4,
                                               &outputs[broken][0], &outputs[broken][1], &outputs[broken][2],
                                               &outputs[broken][3]));
    }
    EXPECT_EQ(outputs[0][3], 4);
    EXPECT_EQ(outputs[1][3], 0);
    // A window keeps its antialiasing.
    int windowed[4] = {};
    // fullscreenAABroken is still true from the last pass, so keeping 4 samples here is due to the
    // windowed mode.
    ASSERT_TRUE(InitializeOrResetD3DDevice(nullptr, window, 640, 480, 640, 480, 0, false, 0, 4, &windowed[0],
                                           &windowed[1], &windowed[2], &windowed[3]));
    EXPECT_EQ(windowed[3], 4);
}

TEST_F(D3D9CapsTest, PluginsHearCreationAndBothResetPaths)
{
    s_Events.clear();
    // Registered before the device is made, because the initialize event is sent during creation.
    GlobalCallbacks::Get().pluginDeviceEvent.Register(&RecordEvent);
    const win32::HWND window = Window();
    GfxDeviceD3D9* device = CreateGfxDeviceD3D9(false, window, 640, 480);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(s_Events, (std::vector<int>{kZelvaGfxDeviceEventInitialize}));
    EXPECT_TRUE(GetGraphicsCaps().hasTimerQuery);

    // A resolution change resets the device: before, then after.
    s_Events.clear();
    // The four outputs are optional; null is passed for callers that don't need the granted
    // values.
    ASSERT_TRUE(InitializeOrResetD3DDevice(device, window, 800, 600, 800, 600, 0, false, 0, 0, nullptr,
                                           nullptr, nullptr, nullptr));
    EXPECT_EQ(s_Events, (std::vector<int>{kZelvaGfxDeviceEventBeforeReset, kZelvaGfxDeviceEventAfterReset}));

    // The recovery of a lost device resets through the kept parameters, with the same pair.
    s_Events.clear();
    // The native device is made to report the loss and the engine's own flag is set by hand, as no
    // present runs here that would notice it.
    GetD3DDevice()->LoseDeviceForTests();
    SetD3D9DeviceLost(true);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(HandleD3DDeviceLost());
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("  HandleD3DDeviceLost: still lost\n"),
              std::string::npos);
    // While the device is still lost, plug-ins hear nothing. The before and after events come as a
    // pair, once the reset can go through.
    EXPECT_TRUE(s_Events.empty());
    GetD3DDevice()->EndDeviceLossForTests();
    EXPECT_TRUE(HandleD3DDeviceLost());
    EXPECT_EQ(s_Events, (std::vector<int>{kZelvaGfxDeviceEventBeforeReset, kZelvaGfxDeviceEventAfterReset}));

    s_Events.clear();
    // The caller owns the created device, and its destruction is what sends the shutdown event.
    delete device;
    EXPECT_EQ(s_Events, (std::vector<int>{kZelvaGfxDeviceEventShutdown}));

    // A device that cannot be created still tells the plug-ins, with no device, after the
    // half-made device object went.
    s_Events.clear();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(CreateGfxDeviceD3D9(false, nullptr, 0, 0), nullptr);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(s_Events, (std::vector<int>{kZelvaGfxDeviceEventShutdown, kZelvaGfxDeviceEventInitialize}));
    GlobalCallbacks::Get().pluginDeviceEvent.Unregister(&RecordEvent);
}
