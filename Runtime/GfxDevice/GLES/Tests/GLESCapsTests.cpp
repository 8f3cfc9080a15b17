// Capability detection of the core/ES back end: the driver strings, vendor quirks, clamped
// mode and limits over a fake driver that answers only glGetString, glGetStringi and
// glGetIntegerv (every other entry is null, so nothing else can be called), the render-texture
// probe over recording fakes, and the whole detection on the real driver (SDL's offscreen
// driver).

#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/GLES/GLESApi.h"
#include "Runtime/GfxDevice/GLES/GLESCaps.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/OpenGL/GraphicsContextGL.h"
#include "Runtime/GfxDevice/GfxDisplaySettings.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The initialiser runs before main, so the variable is set before a test can start SDL. The 0
// keeps a value already present in the environment, and the comma expression only yields the
// constant's true.
const bool kOffscreenDriver = (setenv("SDL_VIDEODRIVER", "offscreen", 0), true);
constexpr GLenum kMaxAnisotropy = 0x84FF; // GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT

// What the fake driver answers. Tests edit these fields and then call Detect, which rebuilds
// joined from extensions, so the single string and the indexed list name the same extensions.
struct FakeStrings
{
    const char* vendor = "Fake Vendor";
    const char* renderer = "Fake Renderer";
    const char* version = "4.5 (Core Profile) Fake 1.0";
    std::vector<std::string> extensions;
    bool noExtensionString = false; // ES 2.0: GL_EXTENSIONS answers null
    // Answers of FakeGetIntegerv by query name. GL_NUM_EXTENSIONS is not looked up here; it comes
    // from the size of extensions.
    std::map<GLenum, GLint> integers;
    std::string joined;
};
// GL entry points are plain functions without a context argument, so the fakes reach their data
// through this pointer. It is set only while a GLESCapsTest fixture is alive.
FakeStrings* gFake = nullptr;

const GLubyte* APIENTRY FakeGetString(GLenum name)
{
    // Stays null for a name the switch does not know.
    const char* text = nullptr;
    switch (name)
    {
    case GL_VENDOR:
        text = gFake->vendor;
        break;
    case GL_RENDERER:
        text = gFake->renderer;
        break;
    case GL_VERSION:
        text = gFake->version;
        break;
    case GL_EXTENSIONS:
        text = gFake->noExtensionString ? nullptr : gFake->joined.c_str();
        break;
    }
    return reinterpret_cast<const GLubyte*>(text);
}
const GLubyte* APIENTRY FakeGetStringi(GLenum name, GLuint index)
{
    // An index past the end answers null instead of reading outside the vector.
    if (name != GL_EXTENSIONS || index >= gFake->extensions.size())
        return nullptr;
    return reinterpret_cast<const GLubyte*>(gFake->extensions[index].c_str());
}
void APIENTRY FakeGetIntegerv(GLenum name, GLint* value)
{
    if (name == GL_NUM_EXTENSIONS)
    {
        *value = GLint(gFake->extensions.size());
        return;
    }
    // A name without an answer leaves *value untouched, so the caller sees whatever it had stored
    // there before the query.
    auto found = gFake->integers.find(name);
    if (found != gFake->integers.end())
        *value = found->second;
}

void SetOptions(std::vector<const char*> options)
{
    // The first argument is the program's name, so it is put in front of the switches. The vector
    // is taken by value, which leaves the caller's list as it was.
    options.insert(options.begin(), "zelva_runner");
    SetupArgv(int(options.size()), options.data());
}

class GLESCapsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before a test body runs, because the fakes dereference it without a check. The
        // command line is process-wide, so it is reset here and again in TearDown to keep one
        // test's switches from reaching the next.
        gFake = &m_Fake;
        SetOptions({});
    }
    void TearDown() override
    {
        gFake = nullptr;
        g_GraphicsCapsGLES = nullptr; // the record it points at goes with the fixture
        SetOptions({});
    }
    // A fresh record and call layer detected at `level`; the console output in `m_Console`.
    GraphicsCaps& Detect(int level, std::vector<const char*> options = {})
    {
        // Comes first because the switches are read from the command line further down.
        SetOptions(options);
        m_Fake.joined.clear();
        for (const std::string& name : m_Fake.extensions)
            m_Fake.joined += (m_Fake.joined.empty() ? "" : " ") + name;
        // Replaces the previous record and call layer, so a reference returned by an earlier
        // Detect, or taken from the old m_Api, dangles from here on. A test that compares two
        // detections must copy the first.
        m_Caps = std::make_unique<GraphicsCaps>();
        m_Api = std::make_unique<GLESApi>();
        GLEntryPoints& e = m_Api->Entries();
        e.switches = GfxDeviceSwitchesFromCommandLine();
        e.entries[kGLEntry_glGetString] = reinterpret_cast<void*>(&FakeGetString);
        // When the flag is off the entry stays null, which stands for a driver that lacks the
        // function.
        if (m_WithIntegers)
            e.entries[kGLEntry_glGetIntegerv] = reinterpret_cast<void*>(&FakeGetIntegerv);
        if (m_WithIndexedStrings)
            e.entries[kGLEntry_glGetStringi] = reinterpret_cast<void*>(&FakeGetStringi);
        ::testing::internal::CaptureStdout();
        // Standard output is captured just around this call, so m_Console holds what detection
        // printed and nothing else.
        InitGLESCaps(*m_Api, *m_Caps, level);
        m_Console = ::testing::internal::GetCapturedStdout();
        return *m_Caps;
    }

    FakeStrings m_Fake;
    bool m_WithIntegers = true;
    bool m_WithIndexedStrings = true;
    std::unique_ptr<GraphicsCaps> m_Caps;
    std::unique_ptr<GLESApi> m_Api;
    std::string m_Console;
};

TEST_F(GLESCapsTest, VersionTextGivesTheESVersionDriverAndVersionString)
{
    // Each row gives the raw version text and what is parsed from it. "OpenGL ES 3.0 tag" yields
    // major version 3 and driver "tag"; with nothing after the number the driver reads "n/a". Text
    // whose first word is not exactly OpenGL gets "OpenGL " put in front, so "4.5.0 NVIDIA 123.4"
    // becomes "OpenGL 4.5.0 NVIDIA 123.4".
    const struct
    {
        int level;
        const char* version;
        int es;
        const char* driver;
        const char* versionString;
    } cases[] = {
        {2, "OpenGL ES 3.0 tag", 3, "tag", "OpenGL ES 3.0 tag"},
        {1, "OpenGL ES 2.0", 2, "n/a", "OpenGL ES 2.0"},
        {13, "4.5.0 NVIDIA 123.4", 0, "n/a", "OpenGL 4.5.0 NVIDIA 123.4"},
        {13, "OpenGL 4.5", 0, "n/a", "OpenGL 4.5"},
        // Runs of blanks separate; the driver part is the whole remainder.
        {3, "OpenGL  ES   3.2   Mesa 22.3 (git)", 3, "Mesa 22.3 (git)", "OpenGL  ES   3.2   Mesa 22.3 (git)"},
        // Under three words, a number that is none, a first word that only starts with OpenGL.
        {2, "OpenGL ES", 0, "n/a", "OpenGL ES"},
        {2, "OpenGL ES x.y drv 1", 0, "drv 1", "OpenGL ES x.y drv 1"},
        {2, "OpenGLES 3.0 tag", 0, "n/a", "OpenGL OpenGLES 3.0 tag"},
        {13, "", 0, "n/a", "OpenGL "},
        {13, nullptr, 0, "n/a", "OpenGL "},
    };
    for (const auto& c : cases)
    {
        m_Fake.version = c.version;
        const GraphicsCaps& caps = Detect(c.level);
        // A null const char* can't be made into a std::string, so the null row needs a label of
        // its own.
        const std::string label = c.version != nullptr ? c.version : "(null)";
        EXPECT_EQ(caps.gles.esMajorVersion, c.es) << label;
        EXPECT_EQ(caps.driverVersionString, c.driver) << label;
        EXPECT_EQ(caps.fixedVersionString, c.versionString) << label;
        // extraString keeps the driver's text unchanged, without the added prefix; null becomes
        // empty.
        EXPECT_EQ(caps.extraString, c.version != nullptr ? c.version : "") << label;
        EXPECT_NE(m_Console.find("GLES:     " + std::to_string(c.es) + "\n"), std::string::npos) << label;
    }
}

TEST_F(GLESCapsTest, NullStringsReadAsEmptyAndTheConsoleShowsTheDriver)
{
    m_Fake.renderer = nullptr;
    m_Fake.vendor = nullptr;
    m_Fake.extensions = {"GL_A", "GL_B"};
    const GraphicsCaps& caps = Detect(13);
    EXPECT_EQ(caps.rendererString, "");
    EXPECT_EQ(caps.vendorString, "");
    // Compares everything before the first extension, which pins the four heading lines and their
    // order. Each extension is printed with a blank in front, hence the search for " GL_A".
    EXPECT_EQ(m_Console.substr(0, m_Console.find(" GL_A")),
              "Renderer: \nVendor:   \nVersion:  4.5 (Core Profile) Fake 1.0\nGLES:     0\n");
    EXPECT_NE(m_Console.find(" GL_A GL_B\n"), std::string::npos);
}

TEST_F(GLESCapsTest, ExtensionListIsPrintedInLinesOfAtMost1023Characters)
{
    std::string expected;
    // The 300 names with their leading blanks come to 6490 characters, so at 1023 per line the
    // list needs at least seven lines.
    for (int i = 0; i < 300; ++i)
    {
        m_Fake.extensions.push_back("GL_FAKE_extension_" + std::to_string(i));
        expected += " " + m_Fake.extensions.back();
    }
    Detect(13);
    std::istringstream lines(m_Console);
    std::string line, printed;
    // Skips the renderer, vendor, version and GLES lines.
    for (int i = 0; i < 4; ++i)
        std::getline(lines, line);
    int count = 0;
    while (std::getline(lines, line))
    {
        EXPECT_LE(line.size(), 1023u);
        printed += line;
        ++count;
    }
    // The lines joined together must equal the list, so a line break may neither drop nor add a
    // character.
    EXPECT_EQ(printed, expected);
    EXPECT_GT(count, 1);
}

TEST_F(GLESCapsTest, MissingExtensionListLogsTheFailureAndDetectionGoesOn)
{
    // Level 1 gets a null extension string here, and the integer queries still work, so the limits
    // below show that detection went on after the message.
    m_Fake.noExtensionString = true;
    m_Fake.integers = {{GL_MAX_TEXTURE_SIZE, 4096}, {GL_MAX_VERTEX_UNIFORM_VECTORS, 128}};
    const GraphicsCaps& es2 = Detect(1);
    EXPECT_NE(m_Console.find("glGetString(GL_EXTENSIONS) - failure\n"), std::string::npos);
    EXPECT_EQ(es2.maxTextureSize, 4096);
    // The driver reports 128 vectors of four components each, so 512.
    EXPECT_EQ(es2.gles.maxVertexUniformComponents, 512);
    EXPECT_EQ(es2.shaderCaps, 30);
    EXPECT_FALSE(es2.supportsTextureFormat[10]);
    EXPECT_FALSE(es2.gles.depth24);

    // An indexed list of no names, and a driver without glGetStringi.
    for (bool indexed : {true, false})
    {
        // On the first pass glGetStringi exists but the count is 0; on the second the entry itself
        // is null. Both must end in the same message.
        m_WithIndexedStrings = indexed;
        const GraphicsCaps& core = Detect(13);
        EXPECT_NE(m_Console.find("glGetString(GL_EXTENSIONS) - failure\n"), std::string::npos) << indexed;
        EXPECT_EQ(core.shaderCaps, 50);
        // This flag needs its extension even at level 13, unlike shaderCaps, which the level alone
        // sets to 50.
        EXPECT_FALSE(core.gles.arbES2Compatibility);
    }
}

// Only glGetString: every limit reads as 0 and the clamped ones stay in range.
TEST_F(GLESCapsTest, ADriverWithoutIntegerQueriesGivesZeroLimits)
{
    m_WithIntegers = false;
    m_WithIndexedStrings = false;
    const GraphicsCaps& caps = Detect(13);
    EXPECT_EQ(caps.gles.glMajor, 0);
    EXPECT_EQ(caps.maxTextureSize, 0);
    // A reported 0 would be out of range here, so the render target count and, below, the
    // anisotropy level are held at 1 or more.
    EXPECT_EQ(caps.supportedRenderTargetCount, 1);
    EXPECT_EQ(caps.gles.maxVertexAttributes, 0);
    EXPECT_FALSE(caps.gles.programBinary);
    EXPECT_EQ(caps.maxAnisoLevel, 1);
}

TEST_F(GLESCapsTest, LimitsAreClampedAndReachTheCallLayer)
{
    // Most values lie above the limits the engine keeps, so the expectations show the upper bound:
    // 16 attributes become 11, 84 uniform bindings 64, 12 attachments 8 and 96 texture units 32.
    // The 8 samples pass through unchanged.
    m_Fake.integers = {{GL_MAX_VERTEX_ATTRIBS, 16},
                       {GL_MAX_UNIFORM_BUFFER_BINDINGS, 84},
                       {GL_MAX_COLOR_ATTACHMENTS, 12},
                       {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 96},
                       {GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, 96},
                       {GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS, 16},
                       {GL_MAX_TRANSFORM_FEEDBACK_BUFFERS, 8},
                       {GL_MAX_SAMPLES, 8},
                       {GL_MAJOR_VERSION, 4},
                       {GL_MINOR_VERSION, 5}};
    // Uniform buffers need the extension on core levels.
    m_Fake.extensions = {"GL_ARB_uniform_buffer_object"};
    const GraphicsCaps& caps = Detect(13);
    EXPECT_EQ(caps.gles.maxVertexAttributes, 11);
    EXPECT_EQ(caps.gles.maxUniformBufferBindings, 64);
    EXPECT_EQ(caps.supportedRenderTargetCount, 8);
    EXPECT_EQ(caps.maxTexUnits, 32);
    EXPECT_EQ(caps.maxTexImageUnits, 32);
    EXPECT_EQ(caps.gles.maxShaderStorageBindings, 24);
    EXPECT_EQ(caps.gles.maxAtomicCounterBindings, 8);
    EXPECT_EQ(caps.gles.maxTransformFeedbackBuffers, 4);
    EXPECT_EQ(caps.gles.maxSamples, 8);
    EXPECT_EQ(caps.glMajor, 4);
    EXPECT_EQ(caps.glLevel, 13);
    // The global points into the record itself, so it is valid only as long as that record;
    // TearDown clears it for this reason.
    EXPECT_EQ(g_GraphicsCapsGLES, &caps.gles);
    EXPECT_EQ(GetCurrentGLApiLevel(), 13);

    // The call layer keeps its own set of features, which must agree with the clamped values in
    // the record, not with the driver's raw numbers.
    const GLESApiFeatures& f = m_Api->Features();
    EXPECT_EQ(f.vertexAttributes, 11);
    EXPECT_EQ(f.uniformBufferBindings, 64);
    EXPECT_EQ(f.textureUnits, 32);
    EXPECT_EQ(f.directStateAccess, 2);
    EXPECT_TRUE(f.compute);
    EXPECT_TRUE(f.uniformBuffers);
    EXPECT_EQ(m_Api->ApiLevel(), 13);

    // Without uniform buffers or compute their limits are not read.
    m_Fake.extensions.clear();
    // From here caps and f refer to freed objects. The fake still answers 84, 96 and 8 for these
    // three limits, so the lower results come from the level and the missing extension, not from
    // the driver.
    const GraphicsCaps& lower = Detect(7);
    EXPECT_EQ(lower.gles.maxUniformBufferBindings, 0);
    EXPECT_EQ(lower.gles.maxShaderStorageBindings, 0);
    EXPECT_EQ(lower.gles.maxTransformFeedbackBuffers, 1);
}

TEST_F(GLESCapsTest, ClampedModeOffersOnlyWhatTheLevelGuarantees)
{
    // These offer more than level 7 guarantees, so a feature absent from the clamped record was
    // refused by the mode and not for want of an extension.
    m_Fake.extensions = {"GL_ARB_compute_shader",
                         "GL_ARB_shader_image_load_store",
                         "GL_ARB_shader_storage_buffer_object",
                         "GL_ARB_tessellation_shader",
                         "GL_EXT_texture_compression_s3tc",
                         "GL_IMG_texture_compression_pvrtc",
                         "GL_AMD_compressed_ATC_texture",
                         "GL_EXT_texture_filter_anisotropic",
                         "GL_ARB_direct_state_access",
                         "GL_NV_sRGB_formats",
                         "GL_EXT_debug_label",
                         "GL_ARB_ES2_compatibility",
                         "GL_ARB_ES3_compatibility",
                         "GL_ARB_ES3_1_compatibility"};
    m_Fake.integers = {{kMaxAnisotropy, 16}, {GL_MAJOR_VERSION, 3}, {GL_MINOR_VERSION, 3}};
    // Both records are copies, because the second Detect destroys the first record and the table
    // below reads the two side by side.
    const GraphicsCaps loose = Detect(7);
    const GraphicsCaps tight = Detect(7, {"-force-clamped"});
    // Each row holds one feature as seen by the two detections: it must be on without the switch
    // and off with it.
    const struct
    {
        const char* what;
        bool unclamped, clamped;
    } flags[] = {
        {"compute", loose.supportsComputeShaders, tight.supportsComputeShaders},
        {"tessellation", loose.gles.tessellationShaders, tight.gles.tessellationShaders},
        {"DXT1", loose.supportsTextureFormat[10], tight.supportsTextureFormat[10]},
        {"DXT5", loose.supportsTextureFormat[12], tight.supportsTextureFormat[12]},
        {"PVRTC", loose.supportsTextureFormat[30], tight.supportsTextureFormat[30]},
        {"ATC", loose.supportsTextureFormat[35], tight.supportsTextureFormat[35]},
        {"anisotropy", loose.hasAnisoFilter, tight.hasAnisoFilter},
        {"direct state access", loose.gles.directStateAccess == 2, tight.gles.directStateAccess != 0},
    };
    for (const auto& flag : flags)
    {
        EXPECT_TRUE(flag.unclamped) << flag.what;
        EXPECT_FALSE(flag.clamped) << flag.what;
    }
    // The texture-format tables leave immutable storage off when clamped; so does the call
    // layer, even at a level that guarantees it.
    EXPECT_FALSE(Detect(13, {"-force-clamped"}).gles.textureStorage);
    // m_Api belongs to the latest Detect, here the clamped one, so this check must stay ahead of
    // the next call.
    EXPECT_FALSE(m_Api->Features().immutableStorage);
    EXPECT_TRUE(Detect(13).gles.textureStorage);
    EXPECT_TRUE(tight.gles.clamped);
    EXPECT_FALSE(loose.gles.clamped);
    // Guaranteed by the level, or honoured whatever the mode.
    EXPECT_TRUE(tight.gles.geometryShaders);
    EXPECT_TRUE(tight.gles.srgbDXT);
    EXPECT_TRUE(tight.gles.debugLabel);
    EXPECT_TRUE(tight.gles.arbES2Compatibility && tight.gles.arbES3Compatibility &&
                tight.gles.arbES31Compatibility);
    // Three prefixes are expected with the ES2, ES3 and ES3.1 compatibility extensions all
    // present; the ES3 one comes last.
    EXPECT_EQ(tight.gles.shaderPrefixCount, 3);
    EXPECT_STREQ(tight.gles.shaderPrefixes[2], "gles3 ");
    EXPECT_TRUE(tight.glAcceptsES3Programs);

    // The WEBKIT name is honoured even when clamped, whereas GL_EXT_texture_filter_anisotropic
    // alone was refused above. The level of 16 is the fake's answer for kMaxAnisotropy.
    m_Fake.extensions.push_back("WEBKIT_EXT_texture_filter_anisotropic");
    const GraphicsCaps& webkit = Detect(7, {"-force-clamped"});
    EXPECT_EQ(webkit.maxAnisoLevel, 16);
    EXPECT_TRUE(webkit.hasAnisoFilter);
}

TEST_F(GLESCapsTest, VendorQuirks)
{
    // The vendor string stays the same in all rows; the renderer, level and context version vary.
    // The Intel 3000 row loses multisampling, the AMD row at 3.3 loses both texture storage and
    // ETC2, and the ATI row at 4.0 loses ETC2 only.
    const struct
    {
        const char* renderer;
        int level, major, minor;
        bool multisampling, textureStorage, etc2;
    } cases[] = {
        {"Intel(R) HD Graphics 3000", 6, 3, 1, false, true, true},
        {"Intel(R) HD Graphics 4000", 6, 3, 2, true, true, true},
        {"AMD Radeon HD 5450", 7, 3, 3, true, false, false},
        {"ATI Radeon HD 4800", 8, 4, 0, true, true, false},
        {"GeForce GT 710", 7, 3, 3, true, true, true},
    };
    // Texture storage and ETC2 come from extensions at these levels.
    m_Fake.extensions = {"GL_ARB_texture_storage", "GL_ARB_ES3_compatibility"};
    for (const auto& c : cases)
    {
        m_Fake.renderer = c.renderer;
        m_Fake.integers = {{GL_MAJOR_VERSION, c.major}, {GL_MINOR_VERSION, c.minor}};
        const GraphicsCaps& caps = Detect(c.level);
        EXPECT_EQ(caps.supportsMultisampling, c.multisampling) << c.renderer;
        EXPECT_EQ(caps.gles.textureStorage, c.textureStorage) << c.renderer;
        // The record and the call layer must agree, or textures could be created by a path the
        // record says is off.
        EXPECT_EQ(m_Api->Features().immutableStorage, c.textureStorage) << c.renderer;
        // The etc2 column stands for two table entries, 41 and 34, which are switched together.
        EXPECT_EQ(caps.supportsTextureFormat[41], c.etc2) << c.renderer;
        EXPECT_EQ(caps.supportsTextureFormat[34], c.etc2) << c.renderer;
    }
}

TEST_F(GLESCapsTest, ProgramBinariesNeedTheLevelOrBothExtensionsAndAFormat)
{
    // Rows differ in one condition at a time where possible. Mali at level 2 passes with one
    // format and fails with none; Vivante fails with the same input as the passing Mali row. At
    // level 7 one extension is too few and both are enough, while level 9 needs neither.
    const struct
    {
        const char* renderer;
        int level;
        std::vector<std::string> extensions;
        int formats;
        bool expected;
    } cases[] = {
        {"Mali-G71", 2, {}, 1, true},
        {"Mali-G71", 2, {}, 0, false},
        {"Immersion GPU", 13, {}, 1, false},
        {"Vivante GC7000", 2, {}, 1, false},
        {"GeForce", 7, {"GL_ARB_get_program_binary"}, 1, false},
        {"GeForce", 7, {"GL_ARB_get_program_binary", "GL_OES_get_program_binary"}, 1, true},
        {"GeForce", 9, {}, 1, true},
    };
    for (const auto& c : cases)
    {
        m_Fake.renderer = c.renderer;
        m_Fake.extensions = c.extensions;
        // Assigning the map drops the previous row's answers, so the format count is the only
        // integer known to the driver.
        m_Fake.integers = {{GL_NUM_PROGRAM_BINARY_FORMATS, c.formats}};
        EXPECT_EQ(Detect(c.level).gles.programBinary, c.expected) << c.renderer << " " << c.level;
    }
}

// ES 2.0 decides most things by extension words; ES 3.x and core by the level.
TEST_F(GLESCapsTest, LevelsAndES2Extensions)
{
    // The first detection has no extensions, so what it finds comes from the level, the renderer
    // name and the few integers below.
    m_Fake.renderer = "Adreno (TM) 330";
    m_Fake.integers = {
        {GL_RED_BITS, 5}, {GL_GREEN_BITS, 6}, {GL_BLUE_BITS, 5}, {GL_MAX_COLOR_ATTACHMENTS, 4}};
    const GraphicsCaps& bare = Detect(1);
    EXPECT_EQ(bare.gles.halfFloatType, GLenum(GL_HALF_FLOAT_OES_VALUE));
    EXPECT_EQ(bare.gles.srgbAlphaFormat, GLenum(GL_SRGB_ALPHA_EXT_VALUE));
    // Derived from the 5, 6 and 5 colour bits answered above.
    EXPECT_EQ(bare.gles.backBufferFormat, 4);
    // The fake gives no GL_MAJOR_VERSION here and its version text says 4.5, so the 2 follows from
    // the ES 2.0 level.
    EXPECT_EQ(bare.gles.glMajor, 2);
    EXPECT_FALSE(bare.gles.depth24);
    EXPECT_FALSE(bare.gles.multipleRenderTargets);
    // The driver reports 4 colour attachments, but without an extension for multiple render
    // targets only one may be used.
    EXPECT_EQ(bare.supportedRenderTargetCount, 1);
    EXPECT_FALSE(bare.supports3DTextures);
    EXPECT_FALSE(bare.hasDepthTexture);
    EXPECT_EQ(bare.npotSupport, 1);
    EXPECT_TRUE(bare.gles.defaultHighpFloat) << "Adreno";
    // The Adreno record asks for an invalidate on a don't-care load; the PowerVR record further
    // down asks for a clear.
    EXPECT_TRUE(bare.gles.invalidateOnDontCareLoad);
    EXPECT_TRUE(bare.isTileBasedGPU);
    EXPECT_EQ(bare.gles.shaderPrefixCount, 1);
    EXPECT_STREQ(bare.gles.shaderPrefixes[0], "gles ");

    // Whole words anywhere in the string; a longer name that begins with one does not count.
    m_Fake.extensions = {"GL_OES_depth24_extra",        "GL_OES_depth24",    "GL_NV_draw_buffers",
                         "GL_NV_fbo_color_attachments", "GL_OES_texture_3D", "GL_OES_packed_depth_stencil",
                         "GL_OES_depth_texture"};
    m_Fake.renderer = "PowerVR SGX 544";
    const GraphicsCaps& es2 = Detect(1);
    EXPECT_TRUE(es2.gles.depth24);
    EXPECT_TRUE(es2.gles.multipleRenderTargets);
    // The same 4 attachments as before now count, because the draw buffer extensions are present.
    EXPECT_EQ(es2.supportedRenderTargetCount, 4);
    EXPECT_TRUE(es2.supports3DTextures);
    EXPECT_TRUE(es2.hasDepthTexture);
    EXPECT_TRUE(es2.hasDepthStencilTexture);
    EXPECT_TRUE(es2.supportsNativeDepthTexture);
    EXPECT_FALSE(es2.gles.defaultHighpFloat) << "neither Tegra nor Adreno";
    EXPECT_TRUE(es2.gles.clearOnDontCareLoad);

    // The same words mean nothing at ES 3.0, where the level decides.
    const GraphicsCaps& es3 = Detect(2);
    // Shader capability rises with the level: 30 at level 1 (tested above), 40 at level 2 and 50
    // at level 3.
    EXPECT_EQ(es3.shaderCaps, 40);
    EXPECT_EQ(es3.gles.halfFloatType, GLenum(GL_HALF_FLOAT));
    EXPECT_TRUE(es3.gles.uniformBuffers);
    EXPECT_TRUE(es3.supportsTextureFormat[41]);
    EXPECT_FALSE(es3.supportsComputeShaders);
    EXPECT_STREQ(es3.gles.shaderPrefixes[0], "gles3 ");
    EXPECT_TRUE(es3.gles.isES);
    EXPECT_FALSE(es3.gles.desktopContext);
    // Makes a new record, so es3 must not be read after this line.
    EXPECT_TRUE(Detect(2, {"-force-desktop-glcontext"}).gles.desktopContext);
    const GraphicsCaps& es31 = Detect(3);
    EXPECT_EQ(es31.shaderCaps, 50);
    EXPECT_TRUE(es31.supportsComputeShaders);
    EXPECT_TRUE(es31.supportsRandomWriteFormat[11]);
    EXPECT_FALSE(es31.supportsRandomWriteFormat[12]) << "core levels only";

    // "no-extensions" makes every query false.
    const GraphicsCaps& none = Detect(1, {"-no-extensions"});
    EXPECT_FALSE(none.gles.depth24);
    EXPECT_FALSE(none.supports3DTextures);
}

// Recording fakes for the render-texture probe: each framebuffer is complete unless its
// texture has a rejected internal format.
struct ProbeLog
{
    // Internal formats in the order in which images were defined, which lets a test check what was
    // probed and in what order.
    std::vector<GLint> images;
    std::vector<GLint> rejected;
    // Binding and attaching are ignored by the fakes, so the image defined last stands for the
    // attached texture when the status is asked.
    GLint lastImage = 0;
    // Objects alive now: creation adds one and deletion takes one away, so 0 after the probe means
    // that nothing leaked.
    int framebuffers = 0, textures = 0;
};
// Set by the test for the time of its probes; the fakes dereference it without a check.
ProbeLog* gProbe = nullptr;
void APIENTRY ProbeGenFramebuffers(GLsizei, GLuint* names)
{
    // The count rises before it is added, so the first framebuffer is named 101. Texture names
    // start at 201, which keeps the two kinds apart and never gives 0.
    names[0] = GLuint(100 + ++gProbe->framebuffers);
}
void APIENTRY ProbeDeleteFramebuffers(GLsizei, const GLuint*)
{
    --gProbe->framebuffers;
}
void APIENTRY ProbeBindFramebuffer(GLenum, GLuint) {}
void APIENTRY ProbeGenTextures(GLsizei, GLuint* names)
{
    names[0] = GLuint(200 + ++gProbe->textures);
}
void APIENTRY ProbeDeleteTextures(GLsizei, const GLuint*)
{
    --gProbe->textures;
}
void APIENTRY ProbeTexImage2D(GLenum, GLint, GLint internalFormat, GLsizei, GLsizei, GLint, GLenum, GLenum,
                              const void*)
{
    gProbe->images.push_back(internalFormat);
    gProbe->lastImage = internalFormat;
}
void APIENTRY ProbeAttach(GLenum, GLenum, GLenum, GLuint, GLint) {}
GLenum APIENTRY ProbeStatus(GLenum)
{
    // Formats are accepted unless listed, so a test names only the ones its driver should refuse.
    for (GLint format : gProbe->rejected)
        if (format == gProbe->lastImage)
            return GL_FRAMEBUFFER_UNSUPPORTED;
    return GL_FRAMEBUFFER_COMPLETE;
}

TEST_F(GLESCapsTest, RenderTextureFormatsAreProbedOnlyWhereTheirPreconditionsHold)
{
    ProbeLog probe;
    gProbe = &probe;
    // Runs detection and the probe at one level. The return type is deduced without a reference,
    // so the result is a copy and outlives the next call, which replaces the fixture's record.
    auto probeAt = [&](int level)
    {
        probe = ProbeLog();
        // Both spellings are refused because the same render-texture format is defined as unsized
        // GL_RGB at ES 2.0 and as sized GL_RGB565 at core levels.
        probe.rejected = {GL_RGB565, GL_RGB};
        GraphicsCaps& caps = Detect(level);
        GLEntryPoints& e = m_Api->Entries();
        // The fakes go in after Detect, because Detect creates a new call layer with an empty
        // table. Detection itself therefore can't add to the probe log.
        e.entries[kGLEntry_glGenFramebuffers] = reinterpret_cast<void*>(&ProbeGenFramebuffers);
        e.entries[kGLEntry_glDeleteFramebuffers] = reinterpret_cast<void*>(&ProbeDeleteFramebuffers);
        e.entries[kGLEntry_glBindFramebuffer] = reinterpret_cast<void*>(&ProbeBindFramebuffer);
        e.entries[kGLEntry_glGenTextures] = reinterpret_cast<void*>(&ProbeGenTextures);
        e.entries[kGLEntry_glDeleteTextures] = reinterpret_cast<void*>(&ProbeDeleteTextures);
        e.entries[kGLEntry_glTexImage2D] = reinterpret_cast<void*>(&ProbeTexImage2D);
        e.entries[kGLEntry_glFramebufferTexture2D] = reinterpret_cast<void*>(&ProbeAttach);
        e.entries[kGLEntry_glCheckFramebufferStatus] = reinterpret_cast<void*>(&ProbeStatus);
        GLTranslationCaps translation;
        translation.level = level;
        // The translation tables are set up for the same level before the probe starts.
        m_Api->Translate().Init(translation);
        InitRenderTextureFormatSupportGLES(*m_Api, caps);
        EXPECT_EQ(probe.framebuffers, 0) << "every framebuffer deleted";
        EXPECT_EQ(probe.textures, 0) << "every texture deleted";
        return caps;
    };

    // ES 2.0 without extensions: the three 16-bit formats, defined with their unsized formats.
    const GraphicsCaps es2 = probeAt(1);
    // Exactly three images means that formats whose preconditions fail are skipped without
    // touching the driver, not tried and rejected.
    EXPECT_EQ(probe.images, (std::vector<GLint>{GL_RGB, GL_RGBA, GL_RGBA}));
    EXPECT_TRUE(es2.supportsRenderTextureFormat[0]);
    EXPECT_FALSE(es2.supportsRenderTextureFormat[4]) << "rejected by the driver";
    EXPECT_TRUE(es2.supportsRenderTextureFormat[5]);
    EXPECT_FALSE(es2.supportsRenderTextureFormat[1]) << "no depth textures";
    EXPECT_FALSE(es2.supportsRenderTextureFormat[16]) << "no red/green textures";
    EXPECT_FALSE(es2.supportsRenderTextureFormat[17]);
    EXPECT_FALSE(es2.supportsRenderTextureFormat[10]);

    const GraphicsCaps core = probeAt(13);
    EXPECT_EQ(probe.images.size(), 13u);
    // Sixteen formats are expected after only thirteen images, so some are accepted without an
    // image of their own.
    for (int format : {0, 1, 2, 3, 5, 6, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19})
        EXPECT_TRUE(core.supportsRenderTextureFormat[format]) << format;
    EXPECT_FALSE(core.supportsRenderTextureFormat[4]);
    EXPECT_FALSE(core.supportsRenderTextureFormat[10]);
    // The log is a local of this test, so the pointer is cleared before it goes out of scope.
    gProbe = nullptr;
}

// The whole detection and the render-texture probe on the real driver, at its own level and
// clamped at core 3.3.
TEST(GLESCapsRealDriver, DetectsTheOffscreenDriver)
{
    // The thread is registered as the main one and earlier context setup is dropped before the
    // master context is made. The ES test below begins the same way.
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    ResetGLContextSetupForTests();
    SetGLWindowClassName(u"GLESCapsTestClass");
    if (CreateMasterGLContext(kGfxLevelCore45) == 0)
        GTEST_SKIP() << "no OpenGL context here";
    {
        // The block ends the life of the records and the call layer before the context is
        // destroyed below.
        auto caps = std::make_unique<GraphicsCaps>();
        GLESApi api;
        LoadEntryPoints(api.Entries(), kGLApiLevelCore45);
        ::testing::internal::CaptureStdout();
        InitGLESCaps(api, *caps, kGLApiLevelCore45);
        const std::string console = ::testing::internal::GetCapturedStdout();
        // Searching backwards from position 0 can only match at the very start, so this checks
        // that the console output begins with the renderer line.
        EXPECT_EQ(console.rfind("Renderer: " + caps->rendererString + "\n", 0), 0u) << console;
        EXPECT_NE(console.find("GLES:     0\n"), std::string::npos);
        EXPECT_EQ(caps->shaderCaps, 50);
        EXPECT_TRUE(caps->supportsComputeShaders);
        EXPECT_EQ(caps->gles.maxVertexAttributes, 11);
        // A desktop version text has no ES driver part.
        EXPECT_EQ(caps->driverVersionString, "n/a");
        EXPECT_GE(caps->gles.glMajor, 4);
        EXPECT_GE(caps->maxTextureSize, 2048);
        EXPECT_EQ(caps->gles.directStateAccess, 2);

        // Here the translation caps are read from the live driver, unlike the fixture's probe
        // test, which fills in only the level.
        GLTranslationCaps translation = DetectTranslationCaps(api.Entries(), kGLApiLevelCore45,
                                                              caps->vendorString.c_str(), caps->gles.glMajor);
        api.Translate().Init(translation);
        InitRenderTextureFormatSupportGLES(api, *caps);
        auto getError = api.Entries().As<PFNGLGETERRORPROC>(kGLEntry_glGetError);
        ASSERT_NE(getError, nullptr);
        // Asked after both detection and the probe, so an error left behind by either one fails
        // the test.
        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
        for (int format : {0, 2, 11, 16})
            EXPECT_TRUE(caps->supportsRenderTextureFormat[format]) << format;

        // The context is still the 4.5 one, so the features missing below are held back by the
        // clamped mode and the 3.3 level, not by the driver.
        const char* clampedArgs[] = {"zelva_runner", "-force-glcore33", "-force-clamped"};
        SetupArgv(3, clampedArgs);
        // The table holds the switches as read at this moment, so they must be read again after
        // each change of the command line.
        api.Entries().switches = GfxDeviceSwitchesFromCommandLine();
        auto clamped = std::make_unique<GraphicsCaps>();
        ::testing::internal::CaptureStdout();
        InitGLESCaps(api, *clamped, kGfxLevelCore33);
        ::testing::internal::GetCapturedStdout();
        // Puts back a command line without switches, so the clamped mode does not carry over into
        // later tests.
        const char* plainArgs[] = {"zelva_runner"};
        SetupArgv(1, plainArgs);
        api.Entries().switches = GfxDeviceSwitchesFromCommandLine();
        EXPECT_FALSE(clamped->supportsComputeShaders);
        EXPECT_FALSE(clamped->gles.tessellationShaders);
        EXPECT_FALSE(clamped->supportsTextureFormat[10]);
        EXPECT_FALSE(clamped->supportsTextureFormat[12]);
        EXPECT_TRUE(clamped->gles.geometryShaders);
        EXPECT_EQ(clamped->shaderCaps, 40);
    }
    // Runs after the block above, and the setup state is reset last so that the next test can
    // create a context of another kind.
    DestroyMasterGraphicsContext();
    ResetGLContextSetupForTests();
}
// An ES 3.0 context of the offscreen driver: its version text names ES and the driver.
TEST(GLESCapsRealDriver, DetectsAnES3Context)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    ResetGLContextSetupForTests();
    SetGLWindowClassName(u"GLESCapsES3TestClass");
    if (CreateMasterGLContext(kGfxLevelES3) == 0)
        GTEST_SKIP() << "no OpenGL ES context here";
    {
        auto caps = std::make_unique<GraphicsCaps>();
        GLESApi api;
        LoadEntryPoints(api.Entries(), kGfxLevelES3);
        // Read before detection to learn which kind of context was really made, since a request
        // for ES may be answered with a desktop one.
        const std::string version = GetGLString(api.Entries(), 2);
        if (version.rfind("OpenGL ES ", 0) != 0)
        {
            // GTEST_SKIP returns from the test at once, so the teardown at the end has to be done
            // here as well.
            DestroyMasterGraphicsContext();
            ResetGLContextSetupForTests();
            GTEST_SKIP() << "the window layer made a desktop context: " << version;
        }
        ::testing::internal::CaptureStdout();
        InitGLESCaps(api, *caps, kGfxLevelES3);
        const std::string console = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(caps->gles.esMajorVersion, 3);
        EXPECT_NE(console.find("GLES:     3\n"), std::string::npos);
        EXPECT_NE(console.find("Version:  OpenGL ES "), std::string::npos);
        // An ES version text carries the driver's name after the number, so the fallback "n/a"
        // would mean that the remainder was lost.
        EXPECT_NE(caps->driverVersionString, "n/a") << version;
        EXPECT_EQ(caps->shaderCaps, 40);
        EXPECT_TRUE(caps->gles.isES);
        // Compute starts at level 3, one above this context, while uniform buffers are already
        // part of ES 3.0 and need no extension.
        EXPECT_FALSE(caps->supportsComputeShaders);
        EXPECT_TRUE(caps->gles.uniformBuffers);
        EXPECT_GE(caps->gles.maxUniformBufferBindings, 12);
        auto getError = api.Entries().As<PFNGLGETERRORPROC>(kGLEntry_glGetError);
        ASSERT_NE(getError, nullptr);
        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR)) << "no query is invalid on ES";
    }
    DestroyMasterGraphicsContext();
    ResetGLContextSetupForTests();
}
} // namespace
