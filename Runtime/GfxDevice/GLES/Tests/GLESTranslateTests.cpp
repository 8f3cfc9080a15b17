// The enumeration tables of the core/ES back end and the tables that follow the GL API level
// and the driver's extensions.

#include "Runtime/GfxDevice/GLES/GLESEntryPoints.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GLES/GLESTranslate.h"
#include "Runtime/GfxDevice/GfxDisplaySettings.h"
#include "Runtime/PlayerShell/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The functions called here take no caps and need no device, so one flat table covers them. An
// input without a GL counterpart must come back as kGLInvalidValue, which callers can tell apart
// from real enum values such as the GL_POINTS and GL_COLOR_ATTACHMENT7 in neighbouring rows.
TEST(GLESTranslate, SlotsWithoutAGLEquivalentHoldTheInvalidMarker)
{
    // A row carries its result already computed: the translate calls run while the array is being
    // initialised, and the loop below merely compares. The name is what identifies a failing row.
    struct Case
    {
        const char* name;
        uint32_t value;
        uint32_t expected;
    };
    // Some rows come in pairs that differ in one argument. Minification filter 2 is invalid
    // without mipmaps but GL_LINEAR_MIPMAP_LINEAR with them, while magnification filter 2 is
    // GL_LINEAR. The expected attribute keys are written as ORed parts: 2 | 12 | 48 is 62, and the
    // count 0 row gives 3 | 16, which is 19.
    const Case cases[] = {
        {"blend operation 5 (logical)", TranslateBlendOperation(5), kGLInvalidValue},
        {"blend operation 20 (logical)", TranslateBlendOperation(20), kGLInvalidValue},
        {"blend operation 4", TranslateBlendOperation(4), GL_MAX},
        {"blend operation 21", TranslateBlendOperation(21), 0x9294u},
        {"blend operation 35", TranslateBlendOperation(35), 0x92B0u},
        {"topology 2 (quads)", TranslateTopology(2), kGLInvalidValue},
        {"topology 5", TranslateTopology(5), GL_POINTS},
        {"trilinear without mipmaps", TranslateMinFilter(2, false), kGLInvalidValue},
        {"trilinear with mipmaps", TranslateMinFilter(2, true), GL_LINEAR_MIPMAP_LINEAR},
        {"trilinear magnification", TranslateMagFilter(2), GL_LINEAR},
        {"unknown shader type", ShaderStageFromGLType(0x1234), kGLInvalidValue},
        {"fragment shader type", ShaderStageFromGLType(GL_FRAGMENT_SHADER), 4u},
        {"colour surface 1", TranslateColorSurfaceBuffer(1), kGLInvalidValue},
        {"colour surface 10", TranslateColorSurfaceBuffer(10), GL_COLOR_ATTACHMENT7},
        {"compare 0 (disabled)", TranslateCompareFunction(0), GL_ALWAYS},
        {"compare 7", TranslateCompareFunction(7), GL_GEQUAL},
        {"stencil 7", TranslateStencilOperation(7), GL_DECR_WRAP},
        {"blend factor 10", TranslateBlendFactor(10), GL_ONE_MINUS_SRC_ALPHA},
        {"blend factor 6", TranslateBlendFactor(6), GL_ONE_MINUS_SRC_COLOR},
        {"blit mask 3", TranslateBlitMask(3), GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT},
        {"capability 26", TranslateCapability(26), GL_PROGRAM_POINT_SIZE},
        {"capability 16", TranslateCapability(16), GL_PRIMITIVE_RESTART_FIXED_INDEX},
        {"barrier 12", TranslateMemoryBarrier(12), GL_SHADER_STORAGE_BARRIER_BIT},
        {"buffer target 2", TranslateBufferTarget(2), GL_COPY_WRITE_BUFFER},
        {"buffer target 13", TranslateBufferTarget(13), GL_ATOMIC_COUNTER_BUFFER},
        {"render texture 20", TranslateRenderTextureFormat(20), 0x93A1u},
        {"render texture from RGBA16F", RenderTextureFormatFromGL(GL_RGBA16F), 2u},
        {"render texture from an unknown format", RenderTextureFormatFromGL(GL_RGB8), kGLInvalidValue},
        {"render texture from 0", RenderTextureFormatFromGL(0), kGLInvalidValue},
        {"attribute key", VertexAttributeKey(2, 4, 2), 2u | 12u | 48u},
        {"attribute key of count 0", VertexAttributeKey(0, 0, 1), 3u | 16u},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, so one run shows
    // every wrong slot.
    for (const Case& c : cases)
        EXPECT_EQ(c.value, c.expected) << c.name;
    EXPECT_STREQ(GetShaderStageName(3), "geometry evaluation shader");
    // A swizzle is read here as an array of channel sources: element 0 of kind 8 takes alpha, and
    // element 3 of kind 7 takes red.
    EXPECT_EQ(GetTextureSwizzle(8)[0], uint32_t(GL_ALPHA));
    EXPECT_EQ(GetTextureSwizzle(7)[3], uint32_t(GL_RED));
}

// Builds ES 2.0 caps with just the two fields that the format rows vary. The remaining fields keep
// their defaults, and the targets test relies on this: 3D textures and packed depth-stencil stay
// off until it switches them on.
GLTranslationCaps ES2(bool storage, int swizzleMode)
{
    GLTranslationCaps caps;
    caps.level = kGLApiLevelES20;
    caps.immutableStorage = storage;
    caps.swizzleMode = swizzleMode;
    return caps;
}

// The same format index must give different entries depending on API level, immutable storage and
// swizzle mode. Rows therefore carry their own caps, and a new translator is initialised for each
// of them.
TEST(GLESTranslate, TextureFormatsFollowSizedFormatsStorageAndSwizzle)
{
    GLTranslationCaps core;
    core.level = kGLApiLevelCore45;
    core.immutableStorage = true;
    core.swizzleMode = 2;
    core.srgbTextures = true;
    core.textures3D = true;
    // Copied after the core caps are filled in, so es3 differs from core in its level alone. A
    // field set on core below this line would not reach it.
    GLTranslationCaps es3 = core;
    es3.level = 2;
    struct Case
    {
        const char* name;
        GLTranslationCaps caps;
        int format;
        GLTextureFormatEntry expected;
    };
    // Format 4 shows the storage rule: on ES 2.0 its linear format is the unsized GL_RGBA with
    // flags 0, and with immutable storage it becomes GL_RGBA8 with flags 4. Alpha with storage
    // keeps flags 0 on ES 2.0 but has 4 on ES 3. Compressed formats have 0 as pixel format and
    // type. A format without equivalent holds the invalid marker in its five GL fields, whereas
    // entry 0 is all zeros.
    const Case cases[] = {
        {"ES 2.0 RGBA unsized",
         ES2(false, 0),
         4,
         {GL_RGBA8, GL_RGBA, 0x8C42, GL_RGBA, GL_UNSIGNED_BYTE, 0, 4}},
        {"ES 2.0 RGBA with storage",
         ES2(true, 0),
         4,
         {GL_RGBA8, GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4}},
        {"ES 2.0 alpha without swizzle",
         ES2(false, 0),
         1,
         {GL_ALPHA8, GL_ALPHA, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 0, 7}},
        {"ES 2.0 alpha with storage keeps flag 0",
         ES2(true, 2),
         1,
         {GL_R8, GL_R8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 0, 7}},
        {"ES 3 alpha", es3, 1, {GL_R8, GL_R8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 4, 7}},
        {"ES 2.0 ETC1", ES2(false, 0), 34, {0x8D64, 0x8D64, 0x8D64, 0, 0, 3, 3}},
        {"core ETC1", core, 34, {0x8D64, GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_RGB8_ETC2, 0, 0, 7, 3}},
        {"ES 2.0 half floats", ES2(false, 0), 17, {GL_RGBA16F, GL_RGBA, GL_RGBA, GL_RGBA, 0x8D61, 0, 4}},
        {"core half floats", core, 15, {GL_R16F, GL_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, 4, 1}},
        {"core BGRA", core, 14, {0x93A1, GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 6}},
        {"ES 2.0 native BGRA",
         ES2(false, 1),
         14,
         {0x93A1, GL_BGRA, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 0, 6}},
        {"ES 2.0 native BGRA with storage",
         ES2(true, 1),
         14,
         {0x93A1, 0x93A1, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 6}},
        {"DXT1 without sRGB DXT", core, 10, {0x83F0, 0x83F0, 0x83F0, 0, 0, 5, 4}},
        {"ASTC 4x4 without alpha", core, 48, {0x93B0, 0x93B0, 0x93B0, 0, 0, 5, 3}},
        {"ASTC 12x12 with alpha", core, 59, {0x93BD, 0x93BD, 0x93BD, 0, 0, 5, 4}},
        {"no equivalent",
         core,
         22,
         {kGLInvalidValue, kGLInvalidValue, kGLInvalidValue, kGLInvalidValue, kGLInvalidValue, 0, 0}},
        {"entry 0", core, 0, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // A translator per row keeps tables built for one row's caps from answering for the next.
        GLESTranslate translate;
        translate.Init(c.caps);
        // The entry is read while its translator is still alive, so it may refer straight into
        // that translator's tables.
        const GLTextureFormatEntry& e = translate.TextureFormat(c.format);
        EXPECT_EQ(e.storageFormat, c.expected.storageFormat) << c.name;
        EXPECT_EQ(e.linearFormat, c.expected.linearFormat) << c.name;
        EXPECT_EQ(e.srgbFormat, c.expected.srgbFormat) << c.name;
        EXPECT_EQ(e.pixelFormat, c.expected.pixelFormat) << c.name;
        EXPECT_EQ(e.pixelType, c.expected.pixelType) << c.name;
        EXPECT_EQ(e.flags, c.expected.flags) << c.name;
        EXPECT_EQ(e.swizzleKind, c.expected.swizzleKind) << c.name;
    }
}

// The caps are changed in steps and a new translator is initialised after each step.
// DepthFormat(2) shows the order of preference: GL_DEPTH_COMPONENT16 with neither depth cap,
// GL_DEPTH24_STENCIL8 with packed depth-stencil, and GL_DEPTH_COMPONENT24 once packed is off and
// depth24 is on.
TEST(GLESTranslate, TargetsDepthFormatsAndVertexTypesFollowTheCaps)
{
    GLTranslationCaps caps = ES2(false, 0);
    GLESTranslate es2;
    es2.Init(caps);
    EXPECT_EQ(es2.Target(0), uint32_t(GL_FRAMEBUFFER));
    EXPECT_EQ(es2.Target(1), uint32_t(GL_FRAMEBUFFER));
    // Target 3 is the 3D texture, which has no GL value until textures3D is set; the second
    // translator returns GL_TEXTURE_3D for it.
    EXPECT_EQ(es2.Target(3), kGLInvalidValue);
    EXPECT_EQ(es2.DepthFormat(2), uint32_t(GL_DEPTH_COMPONENT16));
    EXPECT_EQ(es2.VertexComponentType(1), 0x8D61u);

    // depth24 is not touched here, so the packed result below comes from packedDepthStencil alone.
    caps.packedDepthStencil = true;
    caps.depthNonlinear = true;
    caps.separateReadDrawFramebuffers = true;
    caps.textures3D = true;
    GLESTranslate packed;
    packed.Init(caps);
    EXPECT_EQ(packed.DepthFormat(2), uint32_t(GL_DEPTH24_STENCIL8)) << "even without 24-bit depth alone";
    EXPECT_EQ(packed.DepthFormat(1), 0x8E2Cu);
    EXPECT_EQ(packed.Target(0), uint32_t(GL_DRAW_FRAMEBUFFER));
    EXPECT_EQ(packed.Target(1), uint32_t(GL_READ_FRAMEBUFFER));
    EXPECT_EQ(packed.Target(3), uint32_t(GL_TEXTURE_3D));
    EXPECT_EQ(packed.Target(4), uint32_t(GL_TEXTURE_CUBE_MAP));

    caps.packedDepthStencil = false;
    caps.depth24 = true;
    GLESTranslate depth24;
    depth24.Init(caps);
    EXPECT_EQ(depth24.DepthFormat(2), uint32_t(GL_DEPTH_COMPONENT24));
    // Separate read and draw framebuffers are still enabled in these caps, yet an object label
    // uses the plain GL_FRAMEBUFFER, because it names the object and not a binding point.
    EXPECT_EQ(depth24.ObjectLabelIdentifier(10), uint32_t(GL_FRAMEBUFFER));

    // A second device of another level gets that level's tables, not the first one's.
    GLTranslationCaps core;
    core.level = kGLApiLevelCore45;
    GLESTranslate later;
    later.Init(core);
    EXPECT_EQ(later.VertexComponentType(1), uint32_t(GL_HALF_FLOAT));
}

// The driver's extensions as a fake ES 2.0 string.
std::string gExtensions;
// Returns a pointer into gExtensions, which a later assignment to that string can invalidate, so
// the tests assign first and detect afterwards. Names other than GL_EXTENSIONS yield null.
// APIENTRY must match the real entry point, since the call goes through a void pointer that hides
// the type.
const GLubyte* APIENTRY FakeGetString(GLenum name)
{
    return name == GL_EXTENSIONS ? reinterpret_cast<const GLubyte*>(gExtensions.c_str()) : nullptr;
}

// Walks detection through changing inputs: the extension string, the vendor name and the command
// line. A result depends on what was set just before the call, so the order of the statements
// matters.
TEST(GLESTranslate, DetectionReadsTheExtensionsAndTheClampOption)
{
    GLEntryPoints table;
    table.entries[kGLEntry_glGetString] = reinterpret_cast<void*>(&FakeGetString);
    const std::vector<const char*> plain = {"zelva_runner"};
    const std::vector<const char*> clamped = {"zelva_runner", "-force-clamped"};
    SetupArgv(1, plain.data());
    // The switches are a snapshot of the command line. They have to be fetched again after another
    // SetupArgv call, as the clamped case below does.
    table.switches = GfxDeviceSwitchesFromCommandLine();

    gExtensions = "GL_EXT_texture_storage GL_OES_packed_depth_stencil GL_NV_depth_nonlinear";
    GLTranslationCaps caps = DetectTranslationCaps(table, kGLApiLevelES20, "Vendor", 2);
    EXPECT_FALSE(caps.immutableStorage) << "ES 2 without the max-level extension";
    EXPECT_TRUE(caps.packedDepthStencil);
    EXPECT_TRUE(caps.depthNonlinear);
    EXPECT_EQ(caps.swizzleMode, 0);
    EXPECT_FALSE(caps.textures3D);

    gExtensions = "GL_EXT_texture_storage GL_APPLE_texture_max_level GL_EXT_texture_format_BGRA8888";
    caps = DetectTranslationCaps(table, kGLApiLevelES20, "Vendor", 2);
    EXPECT_TRUE(caps.immutableStorage);
    EXPECT_EQ(caps.swizzleMode, 1);
    // The extension string is the one that allowed immutable storage just above; the vendor name
    // by itself turns it off.
    caps = DetectTranslationCaps(table, kGLApiLevelES20, "ATI Technologies", 2);
    EXPECT_FALSE(caps.immutableStorage) << "old AMD drivers";

    // With -force-clamped, extensions that would otherwise enable storage and nonlinear depth are
    // ignored.
    SetupArgv(2, clamped.data());
    table.switches = GfxDeviceSwitchesFromCommandLine();
    gExtensions = "GL_EXT_texture_storage GL_APPLE_texture_max_level GL_NV_depth_nonlinear";
    caps = DetectTranslationCaps(table, kGLApiLevelES20, "Vendor", 2);
    EXPECT_FALSE(caps.immutableStorage);
    EXPECT_FALSE(caps.depthNonlinear);
    // The command line is shared by the whole process, so the switch is taken away again before
    // other tests run.
    SetupArgv(1, plain.data());
}
} // namespace
