/*
 * Checks how OpenGL capabilities are detected, without needing a real driver. The plain tests call
 * the parsing helpers directly with tables of texts. The fixture tests set answers on a scripted
 * driver, call Fill to run the detection with standard output captured, and then compare the caps
 * record, the process-wide GL caps and the console lines. Driver answers persist between Fill
 * calls within one test, so later steps build on earlier ones, while the caps record and the log
 * start afresh at each Fill.
 */
#include "Runtime/GfxDevice/OpenGL/GLCapsGL.h"

#include "Runtime/GfxDevice/OpenGL/GLIncludes.h"
#include "Runtime/GfxDevice/OpenGL/GraphicsContextGL.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace glcapstests
{
// The console text of the last detection, one entry per line (line break kept).
std::vector<std::string> gCapsLog;
// Cuts the text after each line break, so "a\nb" gives "a\n" and "b". A last line without a break
// is kept, and empty text leaves an empty log.
void SplitCapsOutput(const std::string& output)
{
    gCapsLog.clear();
    size_t begin = 0;
    while (begin < output.size())
    {
        size_t end = output.find('\n', begin);
        end = end == std::string::npos ? output.size() : end + 1;
        gCapsLog.push_back(output.substr(begin, end - begin));
        begin = end;
    }
}
// Compares whole entries, so the expected text must include its indentation and its line break.
// Zero proves that a message was not printed.
int CountCapsLog(const std::string& line)
{
    int count = 0;
    for (const std::string& entry : gCapsLog)
        count += entry == line ? 1 : 0;
    return count;
}

// A driver that answers what the test gives it.
class ScriptedGLDriver : public GLDriverQueries
{
public:
    const char* version = "2.1.2 x";
    const char* renderer = "Test Renderer";
    const char* vendor = "Test Vendor";
    std::string extensions;
    // Names that are not in the map answer 0, so a test has to list each limit it wants the
    // detection to see.
    std::map<unsigned, int> integers;
    float anisotropy = 16.0f;
    std::vector<int> compressedFormats;
    std::string deviceId;
    // While false, the driver query fails and leaves its outputs untouched, which lets a test
    // cover the path with no driver information.
    bool hasDriverInfo = false;
    float videoMemory = 256.0f;

    const char* GetString(unsigned name) override
    {
        // The strings may be null when a test sets them so. The extension pointer refers to the
        // member string and is good only until a test changes it.
        switch (name)
        {
        case GL_VERSION:
            return version;
        case GL_RENDERER:
            return renderer;
        case GL_VENDOR:
            return vendor;
        case GL_EXTENSIONS:
            return extensions.c_str();
        default:
            return nullptr;
        }
    }
    int GetInteger(unsigned name) override
    {
        auto found = integers.find(name);
        return found != integers.end() ? found->second : 0;
    }
    // Gives the same answer whichever name is asked for.
    float GetFloat(unsigned name) override { return anisotropy; }
    std::vector<int> GetCompressedTextureFormats() override { return compressedFormats; }
    std::string GetPrimaryDisplayDeviceId() override { return deviceId; }
    bool GetDisplayDriverInfo(std::string& name, uint64_t& driverVersion) override
    {
        if (!hasDriverInfo)
            return false;
        name = "testdrv";
        // Packs four 16-bit parts from the highest down, so 10, 18, 13 and 5161 are expected to
        // print as 10.18.13.5161.
        driverVersion = (uint64_t(10) << 48) | (uint64_t(18) << 32) | (uint64_t(13) << 16) | 5161;
        return true;
    }
    float GetVideoMemoryMB(std::string& method) override
    {
        // The method name comes back in the log, as in "256 MB (via test)".
        method = "test";
        return videoMemory;
    }
};

// The pieces join into one string, and the space closing the first line keeps two extension names
// from running together.
const char* const kFramebufferExtensions =
    "GL_EXT_framebuffer_object GL_ARB_depth_texture GL_ARB_draw_buffers GL_ARB_texture_float "
    "GL_ARB_half_float_pixel GL_ARB_texture_rg GL_ARB_color_buffer_float";

// Gives each test a new scripted driver with plausible limits, and isolates it from the process:
// the environment switch is cleared before and after, and the global GL caps are put back.
class GLCapsGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A value inherited from the shell would turn the driver workarounds off and change the
        // expected results.
        unsetenv("ZELVA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
        gCapsLog.clear();
        m_SavedCapsGL = GetGraphicsCapsGL(); // filling the caps writes the process's GL caps too
        // These are the defaults that tests lean on, such as 8 draw buffers and 4 samples; a test
        // overrides single entries.
        m_Driver.integers = {{GL_MAX_TEXTURE_SIZE, 8192},          {GL_MAX_CUBE_MAP_TEXTURE_SIZE, 4096},
                             {GL_MAX_VERTEX_ATTRIBS_ARB, 16},      {GL_MAX_TEXTURE_UNITS_ARB, 4},
                             {GL_MAX_TEXTURE_IMAGE_UNITS_ARB, 16}, {GL_MAX_TEXTURE_COORDS_ARB, 8},
                             {GL_MAX_DRAW_BUFFERS_ARB, 8},         {GL_MAX_SAMPLES_EXT, 4}};
    }
    void TearDown() override
    {
        unsetenv("ZELVA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
        // GetGraphicsCapsGL returns a reference, so this assignment restores the shared record for
        // whatever test runs next.
        GetGraphicsCapsGL() = m_SavedCapsGL;
    }
    // Runs one detection from a blank caps record, so no flag from an earlier call can satisfy a
    // later check. Driver settings are deliberately not reset here.
    void Fill()
    {
        m_Caps = GraphicsCaps();
        ::testing::internal::CaptureStdout();
        // Must stay between the start and the end of the capture, since the log checks read only
        // what is printed in that span.
        FillCapsGL(m_Caps, m_Driver);
        SplitCapsOutput(::testing::internal::GetCapturedStdout());
    }

    ScriptedGLDriver m_Driver;
    GraphicsCaps m_Caps;
    GraphicsCapsGL m_SavedCapsGL;
};

// The number is major times ten plus the first minor digit: "4.10" gives 4 and 1, hence 41, not
// 50. A text must start with its number, so "OpenGL 2.1" gives 0, while a missing part counts as
// 0: "3" gives 30 and ".5" gives 5. The long run of nines stops at 999999, which makes 9999991
// with minor 1.
TEST(GLCapsGLParse, VersionNumberOfDriverTexts)
{
    struct Case
    {
        const char* text;
        int number, major, minor;
    } cases[] = {
        {"2.1.2 x", 21, 2, 1},
        {"4.10", 41, 4, 1},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 45, 4, 5},
        {"3", 30, 3, 0},
        {"1.", 10, 1, 0},
        {".5", 5, 0, 5},
        {"", 0, 0, 0},
        {"OpenGL 2.1", 0, 0, 0},
        {nullptr, 0, 0, 0},
        // Absurdly long digit runs do not overflow.
        {"99999999999999999999999.1", 9999991, 999999, 1},
    };
    for (const Case& c : cases)
    {
        // The loop variable refers into the array, so the pointer difference is the row index. It
        // identifies rows whose text is empty or null.
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // Starting at -1 shows that the parser writes both outputs, even for a null text.
        int major = -1, minor = -1;
        EXPECT_EQ(ParseGLVersionNumber(c.text, &major, &minor), c.number) << (c.text ? c.text : "(null)");
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
    }
}

// Fixes the loose matching as intended behaviour: a name is found inside a longer one, so a caller
// cannot tell GL_EXT_blend from GL_EXT_blend_minmax. A null list contains nothing.
TEST(GLCapsGLParse, ExtensionSearchIsASubstringSearch)
{
    const char* list = "GL_ARB_multisample GL_EXT_framebuffer_object_extra GL_EXT_blend_minmax";
    EXPECT_TRUE(HasGLExtensionIn(list, "GL_ARB_multisample"));
    EXPECT_TRUE(HasGLExtensionIn(list, "GL_EXT_framebuffer_object")); // a prefix of a longer name
    EXPECT_TRUE(HasGLExtensionIn(list, "GL_EXT_blend"));
    EXPECT_FALSE(HasGLExtensionIn(list, "GL_ARB_texture_rg"));
    EXPECT_FALSE(HasGLExtensionIn(nullptr, "GL_ARB_multisample"));
}

// The vendor follows VEN_ and the device DEV_, both read as hexadecimal in either letter case, so
// "2a02" is 0x2A02. Each is independent: a missing part, or one with no hexadecimal digits such as
// "zz", gives 0 without spoiling the other.
TEST(GLCapsGLParse, DisplayDeviceIds)
{
    struct Case
    {
        const char* id;
        int vendor, device;
    } cases[] = {
        {"PCI\\VEN_10DE&DEV_1C82&SUBSYS_00000000", 0x10DE, 0x1C82},
        {"PCI\\VEN_8086&DEV_2a02", 0x8086, 0x2A02},
        {"PCI\\DEV_1234", 0, 0x1234},
        {"PCI\\VEN_1002", 0x1002, 0},
        {"PCI\\VEN_&DEV_zz", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases)
    {
        // Values that a result could not have, so an output left unwritten fails the check.
        int vendor = -1, device = -1;
        ParseDisplayDeviceIds(c.id, vendor, device);
        EXPECT_EQ(vendor, c.vendor) << c.id;
        EXPECT_EQ(device, c.device) << c.id;
    }
}

// Covers both ends of the range: legacy is 5 and lies above the last ES level 4, while ES 3.0 is 2
// and lies below the minimum 3.
TEST(GLCapsGLParse, ESLevels)
{
    EXPECT_FALSE(IsGfxLevelES(kGfxLevelLegacy, kGfxLevelES2));
    EXPECT_TRUE(IsGfxLevelES(kGfxLevelES31AEP, kGfxLevelES2));
    EXPECT_FALSE(IsGfxLevelES(kGfxLevelES3, kGfxLevelES31));
}

TEST_F(GLCapsGLTest, VersionTextsAndSummaryLog)
{
    m_Driver.renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    m_Driver.vendor = "Mesa";
    m_Driver.deviceId = "PCI\\VEN_1234&DEV_1111";
    Fill();
    EXPECT_EQ(m_Caps.glVersion, 21);
    // The version must reach the process-wide record as well as the one passed in.
    EXPECT_EQ(GetGraphicsCapsGL().glVersion, 21);
    // The parsed version comes first and the driver's own text is kept in brackets.
    EXPECT_EQ(m_Caps.driverVersionString, "OpenGL 2.1 [2.1.2 x]");
    EXPECT_EQ(m_Caps.extraString, "n/a");
    EXPECT_EQ(m_Caps.vendorID, 0x1234);
    EXPECT_EQ(m_Caps.rendererID, 0x1111);
    EXPECT_EQ(m_Caps.shaderCaps, 30);
    EXPECT_EQ(CountCapsLog("OpenGL:\n"), 1);
    EXPECT_EQ(CountCapsLog("    Version:  OpenGL 2.1 [2.1.2 x]\n"), 1);
    EXPECT_EQ(CountCapsLog("    Renderer: llvmpipe (LLVM 15.0.6, 256 bits)\n"), 1);
    EXPECT_EQ(CountCapsLog("    Vendor:   Mesa\n"), 1);
    EXPECT_EQ(CountCapsLog("    VRAM:     256 MB (via test)\n"), 1);
    // With no driver information the line is left out altogether and the extra string is "n/a".
    EXPECT_EQ(CountCapsLog("    Driver:   testdrv 10.18.13.5161\n"), 0);

    // Two-digit minor: only its first digit counts, so the text "4.10" is reported as 4.1 and 41.
    m_Driver.version = "4.10";
    m_Driver.hasDriverInfo = true;
    Fill();
    EXPECT_EQ(m_Caps.glVersion, 41);
    EXPECT_EQ(m_Caps.driverVersionString, "OpenGL 4.1 [4.10]");
    EXPECT_EQ(m_Caps.extraString, "testdrv 10.18.13.5161");
    EXPECT_EQ(CountCapsLog("    Driver:   testdrv 10.18.13.5161\n"), 1);
}

// Detection must survive null and unreadable strings. The version becomes 0, a null text leaves
// the brackets empty, as in "OpenGL 0.0 []", and the shader level falls to 20 from the 30 seen
// with version 2.1.
TEST_F(GLCapsGLTest, MissingOrOddDriverStringsGiveVersionZero)
{
    const char* versions[] = {nullptr, "", "garbage", "x.5"};
    for (const char* version : versions)
    {
        m_Driver.version = version;
        m_Driver.renderer = nullptr;
        m_Driver.vendor = nullptr;
        Fill();
        EXPECT_EQ(m_Caps.glVersion, 0);
        EXPECT_EQ(m_Caps.driverVersionString, std::string("OpenGL 0.0 [") + (version ? version : "") + "]");
        EXPECT_EQ(m_Caps.rendererString, "");
        EXPECT_EQ(m_Caps.shaderCaps, 20);
        EXPECT_FALSE(m_Caps.supports3DTextures); // below 1.2 and no extension
    }
}

// Rows one and two are lowered to 1.1, each with a different renderer text. The next three show
// what is left alone: a version already below 2, another SiS renderer, and a vendor that merely
// contains the name. The rest test the variable, which counts only when its whole value is "yes"
// in any letter case; "1" and "yes please" do nothing. One detection prints the disabling message
// twice, hence the 2.
TEST_F(GLCapsGLTest, SiSVersionWorkaroundAndItsSwitch)
{
    struct Case
    {
        const char* vendor;
        const char* renderer;
        const char* version;
        const char* variable; // null: unset
        int expectedVersion;
        int wrongVersionLines, disablingLines;
    } cases[] = {
        {"SiS", "SiS 630/730", "2.0.1", nullptr, 11, 1, 0},
        {"SiS Corp", "Compatible VGA", "2.1", nullptr, 11, 1, 0},
        {"SiS", "SiS 630/730", "1.4", nullptr, 14, 0, 0},
        {"SiS", "SiS 315", "2.0", nullptr, 20, 0, 0},
        {"Not SiS", "630/730", "2.0", nullptr, 20, 0, 0},
        {"SiS", "SiS 630/730", "2.0", "YES", 20, 0, 2},
        {"SiS", "SiS 630/730", "2.0", "yEs", 20, 0, 2},
        {"SiS", "SiS 630/730", "2.0", "1", 11, 1, 0},
        {"SiS", "SiS 630/730", "2.0", "yes please", 11, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.vendor) + " / " + c.renderer + " / " + c.version);
        // Set or cleared on every row, because the environment would otherwise carry over from the
        // row before.
        if (c.variable != nullptr)
            setenv("ZELVA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS", c.variable, 1);
        else
            unsetenv("ZELVA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
        m_Driver.vendor = c.vendor;
        m_Driver.renderer = c.renderer;
        m_Driver.version = c.version;
        Fill();
        EXPECT_EQ(m_Caps.glVersion, c.expectedVersion);
        EXPECT_EQ(CountCapsLog("GL: Wrong GL version reported, treating as GL 1.1\n"), c.wrongVersionLines);
        EXPECT_EQ(CountCapsLog("GL: disabling graphics workarounds\n"), c.disablingLines);
        // Only the parsed number is replaced; the brackets still show what the driver reported.
        if (c.expectedVersion == 11)
            EXPECT_EQ(m_Caps.driverVersionString, std::string("OpenGL 1.1 [") + c.version + "]");
        // With workarounds off there is no VRAM line either.
        EXPECT_EQ(CountCapsLog("GL: Detected 256 MB VRAM\n"), c.disablingLines == 0 ? 1 : 0);
    }
}

// The same renderer is tried at 2.0 and 3.1, then another Intel renderer at 2.0, to separate what
// depends on the version from what depends on the card.
TEST_F(GLCapsGLTest, IntelNineHundredSeriesLosesRenderTextures)
{
    m_Driver.vendor = "Intel";
    m_Driver.renderer = "Intel 965/963 Graphics Media Accelerator";
    m_Driver.extensions = kFramebufferExtensions;
    m_Driver.version = "2.0.0 - Build 7.14";
    Fill();
    EXPECT_EQ(CountCapsLog("GL: Disabling render to texture on Intel card (buggy)\n"), 1);
    EXPECT_EQ(CountCapsLog("GL: disabling shadows on Intel 9xx (buggy)\n"), 1);
    EXPECT_FALSE(m_Caps.hasRenderToTexture);
    EXPECT_FALSE(m_Caps.supportsRenderToCubemap);
    EXPECT_FALSE(m_Caps.hasAutoMipMapGeneration);
    // The driver offers 8 draw buffers and the extension, yet one target remains once render to
    // texture is disabled.
    EXPECT_EQ(m_Caps.supportedRenderTargetCount, 1);
    for (int format = 0; format < kGraphicsCapsRenderTextureFormatCount; ++format)
        EXPECT_FALSE(m_Caps.supportsRenderTextureFormat[format]) << format;
    EXPECT_TRUE(GetGraphicsCapsGL().rgba8RenderbufferForDepthFormats);

    // A later driver version changes nothing.
    m_Driver.version = "3.1.0 - Build 8.15";
    // Vendor, renderer and extensions are unchanged from the first run, so the version alone
    // accounts for the differences.
    Fill();
    EXPECT_EQ(CountCapsLog("GL: Disabling render to texture on Intel card (buggy)\n"), 0);
    EXPECT_EQ(CountCapsLog("GL: disabling shadows on Intel 9xx (buggy)\n"), 0);
    EXPECT_TRUE(m_Caps.hasRenderToTexture);
    EXPECT_TRUE(m_Caps.supportsRenderTextureFormat[0]);
    EXPECT_TRUE(m_Caps.supportsRenderTextureFormat[1]);
    EXPECT_EQ(m_Caps.supportedRenderTargetCount, 8);

    // Another Intel renderer at 2.0 only loses its depth render textures.
    m_Driver.version = "2.0";
    m_Driver.renderer = "Intel GMA X3100";
    Fill();
    EXPECT_EQ(CountCapsLog("GL: Disabling render to texture on Intel card (buggy)\n"), 0);
    EXPECT_EQ(CountCapsLog("GL: disabling shadows on Intel 9xx (buggy)\n"), 1);
    EXPECT_TRUE(m_Caps.hasRenderToTexture);
    EXPECT_FALSE(m_Caps.supportsRenderTextureFormat[1]);
    // Format 3 survives where format 1 does not, so the loss is limited to some formats, unlike
    // the first run.
    EXPECT_TRUE(m_Caps.supportsRenderTextureFormat[3]);
    EXPECT_FALSE(m_Caps.supportsRenderToCubemap);
}

// The detected amount is logged as reported, 16 MB, and only the stored value is raised to 32. An
// amount of 512 passes through without the warning.
TEST_F(GLCapsGLTest, LowVideoMemoryIsRaisedTo32MB)
{
    m_Driver.videoMemory = 16.0f;
    Fill();
    EXPECT_EQ(CountCapsLog("GL: Detected 16 MB VRAM\n"), 1);
    EXPECT_EQ(CountCapsLog("GL: VRAM amount suspiciously low (less than 32MB for fragment program card)\n"),
              1);
    EXPECT_EQ(m_Caps.videoMemoryMB, 32.0f);

    m_Driver.videoMemory = 512.0f;
    Fill();
    EXPECT_EQ(CountCapsLog("GL: VRAM amount suspiciously low (less than 32MB for fragment program card)\n"),
              0);
    EXPECT_EQ(m_Caps.videoMemoryMB, 512.0f);
}

// Row one checks the lower bounds: 0 texture units and 0 draw buffers both become 1. Row two
// checks the upper bounds: 64 units and 64 image units become 32, 32 coordinates become 8, 32
// attributes become 16, and 16 draw buffers become 8. Row three lies inside the limits and must
// come through unchanged.
TEST_F(GLCapsGLTest, LimitsAreClamped)
{
    struct Case
    {
        int units, imageUnits, coords, attributes, drawBuffers;
        int expectedUnits, expectedImageUnits, expectedCoords, expectedAttributes, expectedTargets;
    } cases[] = {
        {0, 8, 4, 8, 0, 1, 8, 4, 8, 1},
        {64, 64, 32, 32, 16, 32, 32, 8, 16, 8},
        {8, 16, 8, 16, 4, 8, 16, 8, 16, 4},
    };
    // Needed for the target column: without this extension the count would stay 1 on every row.
    m_Driver.extensions = "GL_ARB_draw_buffers";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        m_Driver.integers[GL_MAX_TEXTURE_UNITS_ARB] = c.units;
        m_Driver.integers[GL_MAX_TEXTURE_IMAGE_UNITS_ARB] = c.imageUnits;
        m_Driver.integers[GL_MAX_TEXTURE_COORDS_ARB] = c.coords;
        m_Driver.integers[GL_MAX_VERTEX_ATTRIBS_ARB] = c.attributes;
        m_Driver.integers[GL_MAX_DRAW_BUFFERS_ARB] = c.drawBuffers;
        Fill();
        EXPECT_EQ(m_Caps.maxTexUnits, c.expectedUnits);
        EXPECT_EQ(m_Caps.maxTexImageUnits, c.expectedImageUnits);
        EXPECT_EQ(m_Caps.maxTexCoords, c.expectedCoords);
        EXPECT_EQ(GetGraphicsCapsGL().maxVertexAttributes, c.expectedAttributes);
        EXPECT_EQ(m_Caps.supportedRenderTargetCount, c.expectedTargets);
    }
    // Without the draw-buffers extension there is one target whatever the limit.
    m_Driver.extensions = "";
    Fill();
    // The driver still answers 4 draw buffers from the last row, along with anisotropy 16 and 4
    // samples, yet each of the three limits stays at 1.
    EXPECT_EQ(m_Caps.supportedRenderTargetCount, 1);
    EXPECT_EQ(m_Caps.maxAnisoLevel, 1);
    EXPECT_EQ(GetGraphicsCapsGL().maxSamples, 1);
}

// Moves through three stages: a bare 2.1 driver, the same driver with another vendor and a long
// extension list, and finally one more extension. Features that come from the version are already
// on in the first stage.
TEST_F(GLCapsGLTest, FeatureFlagsFollowTheExtensions)
{
    Fill();
    EXPECT_FALSE(m_Caps.hasRenderToTexture);
    EXPECT_FALSE(m_Caps.hasBlendSubtract);
    EXPECT_FALSE(m_Caps.hasS3TC);
    EXPECT_EQ(m_Caps.npotSupport, 0);
    EXPECT_TRUE(m_Caps.supports3DTextures);      // GL 2.1
    EXPECT_TRUE(m_Caps.hasAutoMipMapGeneration); // GL 2.1
    // The test vendor gets this set, and the ATI vendor text below clears it.
    EXPECT_TRUE(GetGraphicsCapsGL().uniformsAlwaysUploaded);
    EXPECT_FALSE(m_Caps.supportsTextureFormat[6]);  // float formats need float textures
    EXPECT_FALSE(m_Caps.supportsTextureFormat[15]); // and two-channel float ones RG too
    EXPECT_TRUE(m_Caps.supportsTextureFormat[21]);
    EXPECT_TRUE(m_Caps.supportsRenderTextureFormat[8]);
    EXPECT_FALSE(m_Caps.supportsRenderTextureFormat[0]);
    EXPECT_TRUE(m_Caps.supportsRenderTextureFormat[9]); // left at the record's default
    EXPECT_FALSE(m_Caps.supportsRenderTextureFormat[17]);

    m_Driver.vendor = "ATI Technologies Inc.";
    // Each added piece begins with a space so that its first name stays apart from the one before.
    m_Driver.extensions = std::string(kFramebufferExtensions) +
                          " GL_ARB_texture_non_power_of_two GL_EXT_blend_func_separate GL_EXT_blend_subtract"
                          " GL_EXT_blend_minmax GL_EXT_texture_filter_anisotropic GL_ARB_multisample"
                          " GL_EXT_framebuffer_multisample GL_ARB_texture_storage GL_ARB_sparse_texture"
                          " GL_ARB_internalformat_query GL_ARB_seamless_cube_map";
    Fill();
    EXPECT_FALSE(GetGraphicsCapsGL().uniformsAlwaysUploaded);
    EXPECT_TRUE(GetGraphicsCapsGL().hasSeamlessCubeMap);
    EXPECT_TRUE(m_Caps.hasRenderToTexture);
    EXPECT_TRUE(m_Caps.hasSeparateAlphaBlend);
    // Separate alpha blending asks for separate equations too.
    EXPECT_FALSE(m_Caps.hasBlendSubtract);
    EXPECT_FALSE(m_Caps.hasBlendMinMax);
    EXPECT_EQ(m_Caps.npotSupport, 2);
    EXPECT_EQ(m_Caps.npotRenderTextureSupport, 2);
    EXPECT_EQ(m_Caps.maxAnisoLevel, 16);
    EXPECT_TRUE(m_Caps.supportsMultisampling);
    // The count is the driver's GL_MAX_SAMPLES_EXT answer from SetUp, now let through by the
    // multisample extensions.
    EXPECT_EQ(GetGraphicsCapsGL().maxSamples, 4);
    EXPECT_TRUE(m_Caps.supportsSparseTextures);
    EXPECT_TRUE(m_Caps.supportsTextureFormat[6]);
    EXPECT_TRUE(m_Caps.supportsTextureFormat[15]);
    // Formats 9 and 10 are left out: 9 was on even for the bare driver, and 10 stays off despite
    // the extensions.
    for (int format : {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16})
        EXPECT_TRUE(m_Caps.supportsRenderTextureFormat[format]) << format;
    EXPECT_FALSE(m_Caps.supportsRenderTextureFormat[10]);

    // Appended to the list above, so this one extension is what turns subtract and min/max
    // blending on.
    m_Driver.extensions += " GL_EXT_blend_equation_separate";
    Fill();
    EXPECT_TRUE(m_Caps.hasBlendSubtract);
    EXPECT_TRUE(m_Caps.hasBlendMinMax);
}

// Three runs change one condition at a time: formats without the extension, then both, then the
// extension with the DXT3 format dropped. Only the middle one may report support.
TEST_F(GLCapsGLTest, S3TCNeedsTheExtensionAndAllThreeFormats)
{
    const int all[] = {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
                       GL_COMPRESSED_RGBA_S3TC_DXT5_EXT};
    m_Driver.compressedFormats.assign(std::begin(all), std::end(all));
    Fill();
    EXPECT_FALSE(m_Caps.hasS3TC); // formats listed, extension missing

    m_Driver.extensions = "GL_EXT_texture_compression_s3tc";
    Fill();
    EXPECT_TRUE(m_Caps.hasS3TC);

    m_Driver.compressedFormats = {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT};
    Fill();
    EXPECT_FALSE(m_Caps.hasS3TC);
}
} // namespace glcapstests
