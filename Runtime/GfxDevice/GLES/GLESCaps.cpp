/*
 * Detects what a GL context can do and records it in GraphicsCaps, its nested GLES part and the
 * call layer's feature switches. One pass runs in a fixed order: version and driver strings first,
 * then GPU makers, then groups of rules that combine the API level, the extensions and the maker,
 * with later groups reading flags set by earlier ones. Clamped mode hides the extensions asked for
 * through Ext, so there most optional features depend on the API level alone. A second entry
 * point, run after the first, settles which render-texture formats work, mostly by building a
 * small framebuffer in each candidate format.
 */
#include "Runtime/GfxDevice/GLES/GLESCaps.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GLESApi.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

// Not owned: InitGLESCaps points it at the gles member of the caller's GraphicsCaps, so that
// object must outlive every reader. Null until the first detection.
GraphicsCapsGLES* g_GraphicsCapsGLES = nullptr;

// Gives 0 before detection has run, so a caller can ask at any time without a null check.
int GetCurrentGLApiLevel()
{
    return g_GraphicsCapsGLES != nullptr ? g_GraphicsCapsGLES->apiLevel : 0;
}

namespace
{
// Replaces GL_MAX_SAMPLES as the sample-count query on drivers that list
// GL_IMG_multisampled_render_to_texture.
constexpr GLenum kMaxSamplesIMG = 0x9135;
constexpr GLenum kMaxTextureMaxAnisotropy = 0x84FF;

// The level tests every rule below is written in.
struct Level
{
    int value;
    bool ES2() const { return value == kGLApiLevelES20; }
    bool ES() const { return value >= kGLApiLevelES20 && value <= kGLApiLevelES31; }
    // Level 5, the legacy one, lies between the ES and the core levels, so the upper bound is
    // needed here: a plain "2 or more" would take desktop contexts for ES 3.
    bool ES3Plus() const { return value >= 2 && value <= kGLApiLevelES31; }
    bool ES31Plus() const { return value == 3 || value == kGLApiLevelES31; }
    bool AEP() const { return value == kGLApiLevelES31; }
    bool Legacy() const { return value == 5; }
    bool Core() const { return value >= kGLApiLevelCore32 && value <= kGLApiLevelCore45; }
    // Core at GL major.minor or later: 3.2 is level 6, 3.3 level 7, 4.0 level 8 ... 4.5 level 13.
    bool CoreFrom(int major, int minor) const
    {
        // CoreFrom(3, 3) gives 6 + 1 = 7 and CoreFrom(4, 3) gives 8 + 3 = 11, so a 4.2 context
        // (level 10) passes the first and fails the second. Any major other than 3 is counted as
        // 4, and 3.x makes sense from minor 2 on.
        const int first = major == 3 ? kGLApiLevelCore32 + (minor - 2) : 8 + minor;
        return Core() && value >= first;
    }
};

// Extension queries of one detection: `Has` asks the driver whatever the mode, `Ext` only
// outside clamped mode.
struct Extensions
{
    // Held by reference, so the entry table must outlive this object; both users keep it on the
    // stack for one detection.
    const GLEntryPoints& table;
    int level;
    bool clamped;

    bool Has(const char* name) const { return HasGLExtension(table, level, name); }
    // Clamped is tested first, so in that mode the driver is not even asked. Choosing Ext or Has
    // for a rule therefore decides whether the feature survives clamped mode.
    bool Ext(const char* name) const { return !clamped && Has(name); }
    // The fold stops at the first name found, so later names cost no query once one matches.
    template <typename... Names> bool HasAny(Names... names) const { return (Has(names) || ...); }
    template <typename... Names> bool ExtAny(Names... names) const { return !clamped && HasAny(names...); }
};

// A case-sensitive match anywhere in the text, not a whole-word one.
bool Contains(const std::string& text, const char* word)
{
    return text.find(word) != std::string::npos;
}

// The red/green, float and half-float texture rules; also read by the render-texture probe.
bool RedGreenTextures(const Level& l, const Extensions& x)
{
    // Both the sampled formats and the render-texture probes build on this one answer, so a change
    // here moves both tables together.
    return l.Core() || l.ES3Plus() || x.ExtAny("GL_EXT_texture_rg", "GL_ARB_texture_rg");
}
bool FloatColorBuffers(const Level& l, const Extensions& x)
{
    return l.Core() || l.ES3Plus() ||
           x.ExtAny("GL_EXT_color_buffer_float", "GL_ARB_texture_float", "WEBGL_color_buffer_float");
}
// GL_ARB_texture_float counts for full and half floats alike, while each EXT name covers just its
// own size. A driver with only the half-float EXT name passes here and fails FloatColorBuffers.
bool HalfColorBuffers(const Level& l, const Extensions& x)
{
    return l.Core() || l.ES3Plus() || x.ExtAny("GL_EXT_color_buffer_half_float", "GL_ARB_texture_float");
}

// The higher level has to be tested first, since the second test accepts every core level. Core
// 4.2 (level 10) falls through to 40 and core 4.3 (level 11) gets 50; ES 2 and the legacy level
// end at 30.
int ShaderLevelFor(const Level& l)
{
    if (l.ES31Plus() || l.CoreFrom(4, 3))
        return 50;
    if (l.value == 2 || l.Core())
        return 40;
    return 30;
}

int TransformFeedbackBuffers(const Level& l, const GLEntryPoints& table)
{
    if (l.ES3Plus() || (l.Core() && !l.CoreFrom(4, 0)))
        return 1;
    if (l.CoreFrom(4, 0))
        return std::min(GetGLInteger(table, GL_MAX_TRANSFORM_FEEDBACK_BUFFERS), 4);
    return 0;
}

// GL_VERSION into the ES major version, the driver text and the version text: up to four
// blank-separated parts, the fourth the whole remainder.
void ParseVersion(const std::string& version, GraphicsCaps& caps)
{
    // "OpenGL ES 3.1 build 7 (x)" splits into "OpenGL", "ES", "3.1" and "build 7 (x)": major
    // version 3, driver text "build 7 (x)". A desktop text such as "4.5.0 build 7" keeps major
    // version 0 and driver text "n/a", and its version text becomes "OpenGL 4.5.0 build 7".
    std::string parts[4];
    int count = 0;
    size_t at = 0;
    while (count < 4)
    {
        // Runs of blanks count as one separator, and a text that ends in blanks stops the loop
        // here instead of adding an empty part.
        at = version.find_first_not_of(' ', at);
        if (at == std::string::npos)
            break;
        if (count == 3)
        {
            parts[count++] = version.substr(at);
            break;
        }
        // With no further blank, find returns npos; the minimum turns that into the end of the
        // text, so the last part is cut correctly and the next search finds nothing.
        const size_t end = std::min(version.find(' ', at), version.size());
        parts[count++] = version.substr(at, end - at);
        at = end;
    }
    caps.driverVersionString = "n/a";
    caps.gles.esMajorVersion = 0;
    // Parts that were not found stay empty, so the comparisons hold for short texts too; an empty
    // version text simply leaves the defaults above.
    if (count >= 3 && parts[0] == "OpenGL" && parts[1] == "ES")
    {
        // A number that does not start with digits reads as 0.
        caps.gles.esMajorVersion = int(std::strtol(parts[2].c_str(), nullptr, 10));
        if (count == 4)
            caps.driverVersionString = parts[3];
    }
    caps.fixedVersionString = parts[0] == "OpenGL" ? version : "OpenGL " + version;
}

// Reads the bit depths of the framebuffer bound at the time of the call. Core contexts leave early
// because the core profile dropped these queries. Unless the depths are exactly 5, 6 and 5,
// backBufferFormat keeps the value it was reset to.
void CheckBackBufferFormat(const Level& l, const GLEntryPoints& table, GraphicsCapsGLES& gles)
{
    if (l.Core())
        return;
    if (GetGLInteger(table, GL_RED_BITS) == 5 && GetGLInteger(table, GL_GREEN_BITS) == 6 &&
        GetGLInteger(table, GL_BLUE_BITS) == 5)
        gles.backBufferFormat = 4;
}

// Needs the arbES2 and arbES3 flags, so SetRenderTargetCaps must have run. At most three prefixes
// are written, with "glcore " ahead of the ES ones on desktop; unused slots are null, and the
// legacy level ends with a count of 0.
void SetShaderPrefixes(const Level& l, GraphicsCaps& caps)
{
    GraphicsCapsGLES& gles = caps.gles;
    gles.shaderPrefixCount = 0;
    std::fill(std::begin(gles.shaderPrefixes), std::end(gles.shaderPrefixes), nullptr);
    auto add = [&](const char* prefix) { gles.shaderPrefixes[gles.shaderPrefixCount++] = prefix; };
    if (l.Core())
    {
        add("glcore ");
        if (gles.arbES2Compatibility)
            add("gles ");
        if (gles.arbES3Compatibility)
            add("gles3 ");
    }
    else if (l.ES2())
        add("gles ");
    else if (l.ES3Plus())
        add("gles3 ");
    // The program-text selection reads the same answers from these switches.
    caps.glAcceptsES2Programs = l.Core() && gles.arbES2Compatibility;
    caps.glAcceptsES3Programs = l.Core() && gles.arbES3Compatibility;
    // ES 3.1 programs get a switch but no prefix of their own.
    caps.glAcceptsES31Programs = l.Core() && gles.arbES31Compatibility;
}

// Reads the renderer string and isVivante, so it has to follow DetectVendors. The renderers named
// here are refused whatever they report.
bool ProgramBinaries(const Level& l, const Extensions& x, const GraphicsCaps& caps)
{
    if (Contains(caps.rendererString, "Immersion") || caps.gles.isVivante)
        return false;
    const bool levelHasThem = l.CoreFrom(4, 1) || l.ES3Plus();
    if (!levelHasThem && !(x.Ext("GL_OES_get_program_binary") && x.Ext("GL_ARB_get_program_binary")))
        return false;
    // A driver may offer the calls and still list no binary format; nothing could then be stored
    // or loaded, so that counts as unsupported.
    return GetGLInteger(x.table, GL_NUM_PROGRAM_BINARY_FORMATS) != 0;
}

// The indices are the engine's texture format numbers. clamped and textureSwizzleMode must already
// be set, as several rows depend on them.
void SetTextureFormats(const Level& l, const Extensions& x, GraphicsCaps& caps, bool etc2, bool dxt1,
                       bool dxt3, bool dxt5)
{
    bool* formats = caps.supportsTextureFormat;
    const bool pvrtc = x.ExtAny("GL_IMG_texture_compression_pvrtc", "WEBGL_compressed_texture_pvrtc");
    for (int f = 30; f <= 33; ++f)
        formats[f] = pvrtc;
    const bool atc = x.ExtAny("GL_AMD_compressed_ATC_texture", "GL_ATI_texture_compression_atitc",
                              "WEBGL_compressed_texture_atc");
    formats[35] = formats[36] = atc;
    // Uses HasAny behind its own clamped test, not ExtAny, so that the AEP level keeps ASTC in
    // clamped mode. The extension must be listed in either case.
    const bool astc = (!caps.gles.clamped || l.AEP()) &&
                      x.HasAny("GL_KHR_texture_compression_astc_ldr", "WEBGL_compressed_texture_astc_ldr");
    for (int f = 48; f <= 59; ++f)
        formats[f] = astc;
    // ETC2 decoders also read ETC1 data, so ETC2 support switches this format on without the ETC1
    // extension.
    formats[34] = x.ExtAny("GL_OES_compressed_ETC1_RGB8_texture", "WEBGL_compressed_texture_etc1") || etc2;
    for (int f = 41; f <= 47; ++f)
        formats[f] = etc2;
    formats[10] = dxt1;
    formats[11] = dxt3;
    formats[12] = dxt5;
    // Narrower than the three DXT flags: a driver that lists just a DXT1 extension gets format 10
    // but leaves hasS3TC false.
    caps.hasS3TC = x.ExtAny("GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc",
                            "WEBKIT_WEBGL_compressed_texture_s3tc");

    const bool rg = RedGreenTextures(l, x);
    const bool floats = l.Core() || l.ES3Plus() || x.ExtAny("GL_OES_texture_float", "GL_ARB_texture_float");
    const bool halves =
        l.Core() || l.ES3Plus() || x.ExtAny("GL_OES_texture_half_float", "GL_ARB_texture_float");
    // These need two things at once. An ES 2 driver with half-float textures but no red/green
    // extension gets format 17, but not 15 or 16.
    formats[15] = formats[16] = rg && halves;
    formats[17] = halves;
    formats[18] = formats[19] = rg && floats;
    formats[20] = floats;
    // ES drivers are asked through Has, so the answer is the same in clamped mode; other levels
    // are taken to have 16-bit normalised textures.
    const bool norm16 = l.ES() ? x.Has("GL_EXT_texture_norm16") : true;
    // Needs full swizzling (mode 2), whereas format 14 below accepts either mode. With mode 1,
    // format 14 is on and format 9 stays off.
    formats[9] = norm16 && caps.gles.textureSwizzleMode == 2;
    formats[14] = caps.gles.textureSwizzleMode != 0;
    formats[8] = l.Core();
    formats[2] = formats[5] = formats[6] = false;
}

void SetRandomWriteFormats(const Level& l, GraphicsCaps& caps)
{
    // Cleared by hand because InitGLESCaps resets just the gles part of the caps; a second
    // detection would otherwise keep entries of the first.
    std::fill(std::begin(caps.supportsRandomWriteFormat), std::end(caps.supportsRandomWriteFormat), false);
    if (!caps.supportsComputeShaders)
        return;
    // Without compute shaders the table stays empty. With them every level gets these six formats,
    // and core contexts get six more below.
    for (int f : {0, 2, 11, 14, 17, 19})
        caps.supportsRandomWriteFormat[f] = true;
    if (l.Core())
        for (int f : {8, 12, 13, 15, 16, 18})
            caps.supportsRandomWriteFormat[f] = true;
}

// The call layer's switches from the detected capabilities.
void FillApiFeatures(const GraphicsCaps& caps, GLESApiFeatures& f)
{
    // Copies values once, so it must run after every detection step; a capability changed later
    // does not reach the call layer by itself.
    const GraphicsCapsGLES& gles = caps.gles;
    f.directStateAccess = gles.directStateAccess;
    f.isMali = gles.isMali;
    f.copyBuffers = gles.copyBuffer;
    f.queryBuffers = gles.queryBufferObjects;
    f.indirectParameters = gles.indirectParameters;
    f.compute = caps.supportsComputeShaders;
    f.indirectDraw = gles.drawIndirect;
    f.uniformBuffers = gles.uniformBuffers;
    f.uniformBufferBindings = gles.maxUniformBufferBindings;
    f.transformFeedback = caps.supportsTransformFeedback;
    f.transformFeedbackBindings = gles.maxTransformFeedbackBuffers;
    f.shaderStorageBindings = gles.maxShaderStorageBindings;
    f.atomicCounterBindings = gles.maxAtomicCounterBindings;
    f.samplerObjects = gles.samplerObjects;
    f.programBinary = gles.programBinary;
    f.vertexArrayObjects = gles.vertexArrayObjects;
    f.vertexAttributes = gles.maxVertexAttributes;
    f.textureUnits = caps.maxTexUnits;
    f.srgbWriteControl = gles.srgbWriteControl;
    f.multisampling = caps.supportsMultisampling;
    f.desktopContextForES = gles.desktopContext;
    // multisampleResolve is true with framebuffer blits or the APPLE multisample extension, and
    // both of those bring separate read and draw targets.
    f.separateReadDrawFramebuffers = gles.multisampleResolve;
    // glClearDepthf comes with ES and with the ES 2.0 compatibility of desktop GL.
    f.clearDepthf = gles.es2Compatibility;
    f.debugLabel = gles.debugLabel;
    f.textures3D = caps.supports3DTextures;
    f.immutableStorage = gles.textureStorage;
    f.textureMaxLevel = caps.hasMipMaxLevel;
    f.anisotropy = caps.hasAnisoFilter;
    f.maxAnisotropy = caps.maxAnisoLevel;
}

// The context's GL version (2.0 for ES 2, which has no version query).
void ReadGLVersion(const Level& l, const GLEntryPoints& table, GraphicsCaps& caps)
{
    GraphicsCapsGLES& gles = caps.gles;
    if (l.ES2())
    {
        gles.glMajor = 2;
        gles.glMinor = 0;
    }
    else
    {
        gles.glMajor = GetGLInteger(table, GL_MAJOR_VERSION);
        gles.glMinor = GetGLInteger(table, GL_MINOR_VERSION);
    }
    caps.glMajor = gles.glMajor;
    caps.glMinor = gles.glMinor;
}

// The GPU makers read from the renderer string, and what the device does differently for them.
void DetectVendors(const Level& l, const GLEntryPoints& table, GraphicsCaps& caps)
{
    // These flags steer later rules for multisampling, texture storage, ETC2, depth textures,
    // program binaries and skinning, so this must come before all of those steps.
    GraphicsCapsGLES& gles = caps.gles;
    const std::string& renderer = caps.rendererString;
    gles.isPowerVR = Contains(renderer, "PowerVR");
    gles.isMali = Contains(renderer, "Mali");
    gles.isAdreno = Contains(renderer, "Adreno");
    gles.isTegra = Contains(renderer, "Tegra");
    gles.isIntel = Contains(renderer, "Intel");
    gles.isAMD = Contains(renderer, "AMD") || Contains(renderer, "ATI");
    gles.isVivante = Contains(renderer, "Vivante");
    gles.isPowerVROrAdreno = gles.isPowerVR || gles.isAdreno;
    // The two load workarounds go to different GPU makers: Adreno invalidates a target whose old
    // contents don't matter, PowerVR and Mali clear it. Other renderers get neither.
    gles.invalidateOnDontCareLoad = gles.isAdreno;
    gles.clearOnDontCareLoad = gles.isPowerVR || gles.isMali;
    caps.isTileBasedGPU = gles.isPowerVR || gles.isAdreno || gles.isMali || gles.isVivante;
    caps.isPowerVRGPU = gles.isPowerVR;
    // A fixed figure; the driver is not asked for its memory size.
    caps.videoMemoryMB = 1024.0f;
    caps.hasStereo = l.Core() && GetGLInteger(table, GL_STEREO) == 1;
}

// Compute shaders, indirect, base-vertex and instanced draws, and the debug-label and NV extensions.
void SetDrawCaps(const Level& l, const Extensions& x, const GLEntryPoints& table, GraphicsCaps& caps)
{
    GraphicsCapsGLES& gles = caps.gles;
    // Asked through Has, so labels remain available in clamped mode, unlike the two NV extensions
    // below.
    gles.debugLabel = x.Has("GL_EXT_debug_label");
    gles.nonLinearDepth = x.Ext("GL_NV_depth_nonlinear");
    gles.coverageSampling = x.Ext("GL_NV_coverage_sample");
    // Below core 4.3 and ES 3.1 all three extensions are needed together, because compute work
    // here also relies on image access and storage buffers.
    caps.supportsComputeShaders =
        l.CoreFrom(4, 3) || l.ES31Plus() ||
        (x.Ext("GL_ARB_compute_shader") && x.Ext("GL_ARB_shader_image_load_store") &&
         x.Ext("GL_ARB_shader_storage_buffer_object"));
    // The two limits exist only with compute shaders, so they are not queried without them and
    // keep their reset values. A driver that reports 96 storage bindings is recorded with 24.
    if (caps.supportsComputeShaders)
    {
        gles.maxShaderStorageBindings =
            std::min(GetGLInteger(table, GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
        gles.maxAtomicCounterBindings =
            std::min(GetGLInteger(table, GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
    }
    gles.drawIndirect = l.CoreFrom(4, 0) || l.ES31Plus() || x.Ext("GL_ARB_draw_indirect");
    // No ES level brings this by itself: an ES context needs one of the extensions, and so has
    // none in clamped mode.
    gles.drawBaseVertex =
        l.Core() || x.ExtAny("GL_EXT_draw_elements_base_vertex", "GL_OES_draw_elements_base_vertex",
                             "GL_ARB_draw_elements_base_vertex");
    gles.multiDrawIndirect =
        l.CoreFrom(4, 3) || x.ExtAny("GL_EXT_multi_draw_indirect", "GL_ARB_multi_draw_indirect");
    caps.supportsIndirectDraw = gles.drawIndirect;
    caps.supportsInstancing =
        l.Core() || l.ES3Plus() ||
        x.ExtAny("GL_NV_draw_instanced", "GL_EXT_draw_instanced", "GL_ARB_draw_instanced");
}

// The driver's strings and extensions in the console.
void PrintDriverInfo(const GLEntryPoints& table, int apiLevel, const GraphicsCaps& caps)
{
    const GraphicsCapsGLES& gles = caps.gles;
    printf_console("Renderer: %s\n", caps.rendererString.c_str());
    printf_console("Vendor:   %s\n", caps.vendorString.c_str());
    printf_console("Version:  %s\n", caps.extraString.c_str());
    // Prints the major version parsed from the version text, so a desktop context shows 0.
    printf_console("GLES:     %d\n", gles.esMajorVersion);
    const std::string extensions = GetGLExtensionString(table, apiLevel);
    if (extensions.empty())
        printf_console("glGetString(GL_EXTENSIONS) - failure\n");
    else
        PrintConsoleLines(extensions.c_str());
}

// Direct state access, enums, buffer copies and multisampling.
void SetStateAndMultisampleCaps(const Level& l, const Extensions& x, const GLEntryPoints& table, int apiLevel,
                                int glVersion, GraphicsCaps& caps)
{
    GraphicsCapsGLES& gles = caps.gles;
    // 2 stands for the core or ARB form and 1 for the EXT form. ARB is tested before EXT, so a
    // driver with both gets 2; core 4.5 gets 2 even in clamped mode.
    if (apiLevel == kGLApiLevelCore45)
        gles.directStateAccess = 2;
    else if (x.Ext("GL_ARB_direct_state_access"))
        gles.directStateAccess = 2;
    else if (x.Ext("GL_EXT_direct_state_access"))
        gles.directStateAccess = 1;
    // The ES 2 extensions gave the half-float type a value of its own, different from the later
    // core one, so the two can't be swapped. Code that uploads such data should take the value
    // from here.
    gles.halfFloatType = l.ES2() ? GL_HALF_FLOAT_OES_VALUE : GL_HALF_FLOAT;
    gles.srgbAlphaFormat = l.ES2() ? GL_SRGB_ALPHA_EXT_VALUE : GL_SRGB8_ALPHA8;
    gles.maxSamplesQuery = x.Has("GL_IMG_multisampled_render_to_texture") ? kMaxSamplesIMG : GL_MAX_SAMPLES;
    gles.copyBuffer = l.Core() || l.ES3Plus() || x.Ext("GL_ARB_copy_buffer");
    gles.bufferCopyMode = gles.copyBuffer ? 2 : 1;
    caps.hasMultisampledRenderToTexture =
        x.ExtAny("GL_EXT_multisampled_render_to_texture", "GL_IMG_multisampled_render_to_texture");
    // glVersion is major x 10 + minor, so 32 means 3.2. An Intel ES 3.1 context gives 31 and loses
    // multisampling even though its level would grant it.
    if (gles.isIntel && glVersion < 32)
        caps.supportsMultisampling = false;
    else
        caps.supportsMultisampling =
            l.Core() || l.ES3Plus() ||
            x.ExtAny("GL_EXT_multisampled_render_to_texture", "GL_IMG_multisampled_render_to_texture",
                     "GL_ARB_framebuffer_object", "GL_APPLE_framebuffer_multisample") ||
            (x.Ext("GL_NV_framebuffer_multisample") && x.Ext("GL_NV_framebuffer_blit"));
    // Uses the query chosen above, so that assignment must stay first. Without either kind of
    // multisampling nothing is asked and maxSamples keeps its reset value.
    if (caps.supportsMultisampling || caps.hasMultisampledRenderToTexture)
        gles.maxSamples = GetGLInteger(table, gles.maxSamplesQuery);
}

// Texture kinds, storage, swizzles, filtering, stencil texturing and sampler objects.
void SetTextureCaps(const Level& l, const Extensions& x, int glVersion, bool clamped, GraphicsCaps& caps)
{
    GraphicsCapsGLES& gles = caps.gles;
    gles.srgbTextures = l.Core() || l.ES3Plus() || x.ExtAny("GL_EXT_sRGB", "GL_EXT_texture_sRGB");
    gles.srgbDecode = x.Ext("GL_EXT_texture_sRGB_decode");
    gles.srgbDXT = (l.Core() && x.ExtAny("GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc",
                                         "WEBKIT_WEBGL_compressed_texture_s3tc")) ||
                   x.Has("GL_NV_sRGB_formats");
    gles.srgbPVRTC = l.ES() && x.Has("GL_EXT_pvrtc_sRGB");
    // ES 2 has no maximum mip level in its core, hence the extension; the answer reaches the call
    // layer as textureMaxLevel.
    caps.hasMipMaxLevel = l.ES2() ? x.Has("GL_APPLE_texture_max_level") : true;
    // 2 is full support for sizes that are not powers of two, 1 the restricted kind; the
    // image-effect and render-texture values below copy it.
    caps.npotSupport =
        (l.Core() || l.ES3Plus() || x.ExtAny("GL_OES_texture_npot", "GL_ARB_texture_non_power_of_two")) ? 2
                                                                                                        : 1;
    caps.npotImageEffectSupport = caps.npotSupport;
    // Render textures of any size where textures of any size are (camera image filters,
    // screen-sized temporaries).
    caps.npotRenderTextureSupport = caps.npotSupport;
    // Clamped mode leaves immutable storage off at every level, as the texture-format tables
    // do: a texture allocated immutably must never be filled through the image functions.
    if ((gles.isAMD && glVersion < 40) || clamped)
        gles.textureStorage = false;
    else if (l.CoreFrom(4, 2) || l.ES3Plus())
        gles.textureStorage = true;
    else if (x.Ext("GL_ARB_texture_storage"))
        gles.textureStorage = true;
    else
        gles.textureStorage = x.Ext("GL_EXT_texture_storage") &&
                              (!l.ES2() || x.Has("GL_APPLE_texture_max_level") || gles.esMajorVersion > 2);
    gles.multisampleTextures = l.Core() || l.ES31Plus() || x.Ext("GL_ARB_texture_multisample");
    // Must follow the choice above, since it repeats the final textureStorage answer for ES 2.
    gles.es2TextureStorage = l.ES2() && gles.textureStorage;
    // Mode 2 is true channel swizzling, mode 1 just BGRA uploads. With neither, the mode keeps its
    // reset value. SetTextureFormats reads it later.
    if (l.Core() || l.ES3Plus() || x.ExtAny("GL_ARB_texture_swizzle", "GL_EXT_texture_swizzle"))
        gles.textureSwizzleMode = 2;
    else if (x.ExtAny("GL_APPLE_texture_format_BGRA8888", "GL_EXT_texture_format_BGRA8888",
                      "GL_IMG_texture_format_BGRA8888"))
        gles.textureSwizzleMode = 1;
    gles.isES = !l.Core();
    caps.supports3DTextures = !l.ES2() || x.Has("GL_OES_texture_3D");
    gles.halfFloatLinearFiltering =
        !l.ES2() || x.Has("GL_OES_texture_half_float_linear") || x.Has("GL_ARB_texture_float");
    // Stricter than the half-float rule above: ES 3 filters half floats by itself but needs an
    // extension to filter full floats.
    gles.floatLinearFiltering =
        l.Core() || x.Has("GL_OES_texture_float_linear") || x.Has("GL_ARB_texture_float");
    // An ES level can also run on a desktop context; the entry table's switch reports that case.
    gles.desktopContext = l.Core() || x.table.switches.desktopGLContext;

    gles.stencilTexturing = l.CoreFrom(4, 3) || l.ES31Plus() || x.Ext("GL_ARB_stencil_texturing");
    gles.samplerObjects = l.CoreFrom(3, 3) || l.ES3Plus() || x.Ext("GL_ARB_sampler_objects");
    gles.internalFormatQuery = l.CoreFrom(4, 3) || x.Ext("GL_ARB_internalformat_query2");
}

// Texture units, sizes and anisotropy.
void SetTextureLimits(const Extensions& x, const GLEntryPoints& table, GraphicsCaps& caps)
{
    GraphicsCapsGLES& gles = caps.gles;
    // One figure serves units, coordinates and image units. A driver that reports 96 combined
    // units is recorded with 32.
    const int units = std::min(GetGLInteger(table, GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
    caps.maxTexUnits = caps.maxTexCoords = caps.maxTexImageUnits = units;
    gles.vertexTextureFetch = GetGLInteger(table, GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) >= 1;
    caps.maxTextureSize = GetGLInteger(table, GL_MAX_TEXTURE_SIZE);
    caps.maxCubeMapSize = GetGLInteger(table, GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    // Stays 1 without the extension, because the query is valid only with it. Filtering counts as
    // available from 2 up, as a level of 1 changes nothing.
    caps.maxAnisoLevel = 1;
    if (x.Ext("GL_EXT_texture_filter_anisotropic") || x.Has("WEBKIT_EXT_texture_filter_anisotropic"))
        caps.maxAnisoLevel = GetGLInteger(table, kMaxTextureMaxAnisotropy);
    caps.hasAnisoFilter = caps.maxAnisoLevel >= 2;
}

// Render targets, depth and stencil, and buffers.
void SetRenderTargetCaps(const Level& l, const Extensions& x, const GLEntryPoints& table, GraphicsCaps& caps)
{
    GraphicsCapsGLES& gles = caps.gles;
    CheckBackBufferFormat(l, table, gles);
    caps.supportsRenderTextures = true;
    caps.supportsRenderToCubemap = true;
    // Combines results of SetTextureCaps and SetDrawCaps, so both must have run.
    caps.supports3DRenderTextures = caps.supports3DTextures && caps.supportsComputeShaders;
    // Tells whether depth-stencil can be a texture. On ES 2 an Adreno must also list
    // GL_OES_depth_texture_cube_map, so such a GPU may have the packed format for render targets
    // below and still fail here.
    bool depthStencil = false;
    if (l.ES2())
        depthStencil = x.HasAny("GL_OES_packed_depth_stencil", "GL_EXT_packed_depth_stencil") &&
                       (!gles.isAdreno || x.Has("GL_OES_depth_texture_cube_map"));
    else
        depthStencil = !l.Legacy();
    caps.hasDepthStencilTexture = depthStencil;
    const bool packedDepthStencil =
        !l.ES2() || x.HasAny("GL_OES_packed_depth_stencil", "GL_EXT_packed_depth_stencil");
    caps.hasPackedDepthStencil = caps.hasRenderTargetStencil = packedDepthStencil;
    caps.supportsStencil = caps.hasStencil = packedDepthStencil;
    gles.framebufferInvalidate = l.CoreFrom(4, 3) || l.ES3Plus() ||
                                 x.ExtAny("GL_ARB_invalidate_subdata", "GL_EXT_discard_framebuffer");
    gles.framebufferBlit = l.Core() || l.ES3Plus() ||
                           (x.Ext("GL_NV_framebuffer_blit") && x.Ext("GL_NV_read_buffer")) ||
                           x.Ext("GL_ARB_framebuffer_blit");
    // Wider than framebufferBlit: the APPLE extension resolves multisampled targets without a
    // general blit.
    gles.multisampleResolve = gles.framebufferBlit || x.Has("GL_APPLE_framebuffer_multisample");
    gles.scaledMultisampleBlit = x.Ext("GL_EXT_framebuffer_multisample_blit_scaled");
    gles.depthOnlyDrawBuffers =
        l.Core() && (!x.Has("GL_ARB_ES2_compatibility") || gles.isIntel || gles.isAMD);
    if (l.ES2())
        gles.multipleRenderTargets = x.Has("WEBGL_draw_buffers") ||
                                     (x.Has("GL_NV_draw_buffers") && x.Has("GL_NV_fbo_color_attachments"));
    else
        gles.multipleRenderTargets = !l.Legacy();
    gles.depth24 = l.ES2() ? x.Has("GL_OES_depth24") : true;
    caps.supportedRenderTargetCount = 1;
    // The clamp keeps the count usable whatever the driver answers: 0 becomes 1 and 16 becomes 8.
    // Without multiple targets it stays 1 and no query is made.
    if (gles.multipleRenderTargets)
        caps.supportedRenderTargetCount = std::clamp(GetGLInteger(table, GL_MAX_COLOR_ATTACHMENTS), 1, 8);
    caps.isES2 = l.ES2();
    caps.isNotES2 = !l.ES2();
    gles.notES2 = !l.ES2();
    caps.isGLCore = caps.isGLCoreRenderer = l.Core();
    caps.isES = gles.isES;
    gles.isCore = l.Core();
    // ES has the implementation read format at every level. Desktop needs core 4.1 or the ES 2
    // compatibility extension, and Intel is left out in both cases.
    if (l.ES())
        gles.implementationReadFormat = true;
    else if (l.CoreFrom(4, 1))
        gles.implementationReadFormat = !gles.isIntel;
    else
        gles.implementationReadFormat = x.Ext("GL_ARB_ES2_compatibility") && !gles.isIntel;
    gles.srgbWriteControl =
        gles.isIntel || l.Core() || x.ExtAny("GL_EXT_sRGB_write_control", "GL_ARB_framebuffer_sRGB");
    caps.SRGBFrameBufferSupport =
        l.Core() || l.ES3Plus() || x.ExtAny("GL_EXT_sRGB", "GL_ARB_framebuffer_sRGB");
    // True on ES itself as well as on compatible desktop contexts; FillApiFeatures turns it into
    // the clearDepthf switch.
    gles.es2Compatibility = l.ES() || l.CoreFrom(4, 1) || x.Ext("GL_ARB_ES2_compatibility");
    caps.maxRenderTextureSize = GetGLInteger(table, GL_MAX_RENDERBUFFER_SIZE);
    caps.hasDepthTexture =
        !l.ES2() || x.HasAny("GL_OES_depth_texture", "GL_GOOGLE_depth_texture", "WEBGL_depth_texture",
                             "GL_WEBGL_depth_texture", "GL_ARB_depth_texture");
    caps.supportsNativeDepthTexture = caps.hasDepthTexture && depthStencil;
    caps.supportsNativeShadowMap = l.ES2() ? x.Has("GL_EXT_shadow_samplers") : true;
    caps.hasNativeShadowMap = caps.supportsNativeShadowMap;
    // Either kind is enough: hardware comparison, or a depth texture that the shader compares
    // itself.
    caps.hasShadows = caps.supportsNativeShadowMap || caps.hasDepthTexture;
    gles.mapBuffer = l.Core() || x.ExtAny("GL_OES_mapbuffer", "GL_ARB_vertex_buffer_object");
    gles.mapBufferRange =
        l.Core() || l.ES3Plus() || x.ExtAny("GL_EXT_map_buffer_range", "GL_ARB_map_buffer_range");
    caps.hasVertexHalfFloats = l.Core() || l.ES3Plus() || x.Ext("GL_OES_vertex_half_float");
    gles.vertexArrayObjects =
        l.Core() || l.ES31Plus() || x.HasAny("GL_ARB_vertex_array_object", "GL_OES_vertex_array_object");
    gles.indirectParameters = x.Ext("GL_ARB_indirect_parameters");
    gles.queryBufferObjects =
        l.CoreFrom(4, 4) || x.ExtAny("GL_ARB_query_buffer_object", "GL_AMD_query_buffer_object");
    // Asked even in clamped mode, and false outside core contexts. SetShaderPrefixes turns these
    // flags into prefixes and program switches, so they must be set before the shader stage step.
    gles.arbES2Compatibility = l.Core() && x.Has("GL_ARB_ES2_compatibility");
    gles.arbES3Compatibility = l.Core() && x.Has("GL_ARB_ES3_compatibility");
    gles.arbES31Compatibility = l.Core() && x.Has("GL_ARB_ES3_1_compatibility");
    // False just for ES 2 on GPUs other than Tegra and Adreno; every other context is taken to
    // default to high precision.
    gles.defaultHighpFloat = !(l.ES2() && !gles.isTegra && !gles.isAdreno);
}

// Shader stages, uniforms, blending and timer queries.
void SetShaderStageCaps(const Level& l, const Extensions& x, const GLEntryPoints& table, bool clamped,
                        GraphicsCaps& caps)
{
    GraphicsCapsGLES& gles = caps.gles;
    SetShaderPrefixes(l, caps);
    gles.programBinary = ProgramBinaries(l, x, caps);
    // In clamped mode the AEP level may still use the stage extensions; other levels then have
    // just what their version brings.
    const bool stagesByExtension = !clamped || l.AEP();
    gles.geometryShaders =
        l.Core() || (stagesByExtension &&
                     x.HasAny("GL_ARB_geometry_shader4", "GL_OES_geometry_shader", "GL_EXT_geometry_shader"));
    gles.tessellationShaders =
        l.CoreFrom(4, 0) ||
        (stagesByExtension &&
         x.HasAny("GL_ARB_tessellation_shader", "GL_OES_tessellation_shader", "GL_EXT_tessellation_shader"));
    gles.maxTransformFeedbackBuffers = TransformFeedbackBuffers(l, table);
    caps.supportsTransformFeedback = gles.maxTransformFeedbackBuffers >= 1;
    gles.uniformBuffersAlternative = false;
    // Core levels are not granted this by version: a desktop context needs the ARB extension, so
    // in clamped mode it has no uniform buffers and the two limits below keep their reset values.
    gles.uniformBuffers = l.ES3Plus() || x.Ext("GL_ARB_uniform_buffer_object");
    if (gles.uniformBuffers)
    {
        gles.maxUniformBufferBindings = std::min(GetGLInteger(table, GL_MAX_UNIFORM_BUFFER_BINDINGS), 64);
        gles.maxUniformBlockSize = GetGLInteger(table, GL_MAX_UNIFORM_BLOCK_SIZE);
    }
    gles.uniformBufferSkinning = gles.uniformBuffers && !gles.isAdreno;
    // ES 2 counts vectors of four components and later versions count components, so the product
    // makes them comparable: 128 vectors become 512 components.
    gles.maxVertexUniformComponents = l.ES2() ? GetGLInteger(table, GL_MAX_VERTEX_UNIFORM_VECTORS) * 4
                                              : GetGLInteger(table, GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    // At most 11 attributes are used even where the driver offers more, such as the usual 16.
    gles.maxVertexAttributes = std::min(GetGLInteger(table, GL_MAX_VERTEX_ATTRIBS), 11);
    gles.maliPaths = gles.isMali;
    caps.hasBlendMinMax = l.ES2() ? x.Has("GL_EXT_blend_minmax") : true;
    caps.hasBlendAdvanced =
        (!clamped || l.AEP()) && x.HasAny("GL_KHR_blend_equation_advanced", "GL_NV_blend_equation_advanced");
    caps.hasBlendAdvancedCoherent =
        x.ExtAny("GL_KHR_blend_equation_advanced_coherent", "GL_NV_blend_equation_advanced_coherent");
    caps.hasBlendSrcColor = caps.hasSeparateAlphaBlend = caps.hasBlendSubtract = true;
    caps.hasTimerQuery = l.CoreFrom(3, 3) || x.ExtAny("GL_ARB_timer_query", "GL_NV_timer_query",
                                                      "GL_EXT_disjoint_timer_query", "GL_INTEL_timer_query");
    gles.disjointTimerQuery = x.Ext("GL_EXT_disjoint_timer_query");
    gles.textureLodWorkaround = false;
    gles.geometryShaderCache = false;
}

// The compressed texture formats, then the formats of the render and random-write targets.
void SetCompressedTextureFormats(const Level& l, const Extensions& x, GraphicsCaps& caps)
{
    const GraphicsCapsGLES& gles = caps.gles;
    // AMD renderers are refused ETC2 at every level, which also leaves them ETC1 only if they list
    // that extension.
    const bool etc2 = !gles.isAMD && (l.CoreFrom(4, 3) || l.ES3Plus() ||
                                      x.ExtAny("GL_ARB_ES3_compatibility", "WEBGL_compressed_texture_es3"));
    // The three DXT kinds are judged separately because some drivers list extensions for a single
    // kind; the general S3TC names switch on all three.
    const bool dxt1 = x.ExtAny("GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc",
                               "WEBKIT_WEBGL_compressed_texture_s3tc", "GL_EXT_texture_compression_dxt1",
                               "GL_ANGLE_texture_compression_dxt1");
    const bool dxt3 = x.ExtAny("GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc",
                               "WEBKIT_WEBGL_compressed_texture_s3tc", "GL_CHROMIUM_texture_compression_dxt3",
                               "GL_ANGLE_texture_compression_dxt3");
    const bool dxt5 = x.ExtAny("GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc",
                               "WEBKIT_WEBGL_compressed_texture_s3tc", "GL_CHROMIUM_texture_compression_dxt5",
                               "GL_ANGLE_texture_compression_dxt5");
    SetTextureFormats(l, x, caps, etc2, dxt1, dxt3, dxt5);
    SetRandomWriteFormats(l, caps);
}
} // namespace

// Runs the whole detection for the context that is current; the call layer's entry points must be
// loaded already. The order of the steps matters, as later ones read flags of earlier ones. The
// render-texture formats are not filled here: InitRenderTextureFormatSupportGLES does that
// afterwards.
void InitGLESCaps(GLESApi& api, GraphicsCaps& caps, int apiLevel)
{
    GraphicsCapsGLES& gles = caps.gles;
    g_GraphicsCapsGLES = &gles;
    const GLEntryPoints& table = api.Entries();
    const Level l{apiLevel};
    // Resets just the GLES part, so limits that a step skips hold their defaults and not values of
    // an earlier context. The rest of caps is overwritten field by field.
    gles = GraphicsCapsGLES();
    gles.apiLevel = apiLevel;
    api.SetApiLevel(apiLevel);
    caps.glLevel = apiLevel;
    caps.esLevel = l.ES() ? apiLevel : 0;

    // 1. GL version.
    ReadGLVersion(l, table, caps);
    // One number for version comparisons, such as 45 for 4.5; it relies on minor versions being
    // below 10.
    const int glVersion = gles.glMajor * 10 + gles.glMinor;

    // 2. Shader level and ids.
    caps.shaderCaps = ShaderLevelFor(l);
    caps.vendorID = 0;
    caps.rendererID = 0;

    // 3. Driver strings.
    caps.vendorString = GetGLString(table, 0);
    caps.rendererString = GetGLString(table, 1);
    caps.extraString = GetGLString(table, 2);
    // Must be read before the Extensions object is built, because that copies the flag.
    gles.clamped = table.switches.clamped;
    ParseVersion(caps.extraString, caps);
    const Extensions x{table, apiLevel, gles.clamped};
    const bool clamped = gles.clamped;

    // 4. Default framebuffer.
    CheckBackBufferFormat(l, table, gles);

    // 5. Vendors.
    DetectVendors(l, table, caps);

    // 6, 7. Extensions of their own, compute and draw calls.
    SetDrawCaps(l, x, table, caps);

    // 8. Console.
    PrintDriverInfo(table, apiLevel, caps);

    // 9. Direct state access, enums, buffer copies, multisampling.
    SetStateAndMultisampleCaps(l, x, table, apiLevel, glVersion, caps);

    // 10, 11. Textures.
    SetTextureCaps(l, x, glVersion, clamped, caps);

    // 12. Texture limits.
    SetTextureLimits(x, table, caps);

    // 13. Render targets, depth and stencil, buffers.
    SetRenderTargetCaps(l, x, table, caps);

    // 14. Shader stages, uniforms and blending.
    SetShaderStageCaps(l, x, table, clamped, caps);

    // 15. Texture formats.
    SetCompressedTextureFormats(l, x, caps);

    // What the rest of the engine reads from every device.
    caps.supportsSparseTextures = false;
    caps.defaultStreamChannelMask = 4;
    caps.usesBottomUpRenderTextures = true;
    caps.hasAutoMipMapGeneration = true;
    caps.clearsOnlyInViewport = false;

    // Comes last because it copies finished values.
    FillApiFeatures(caps, api.Features());
}

namespace
{
// Pixel format and type of a sized colour format, for a level defined without data.
void PixelFormatOf(uint32_t internalFormat, GLenum& format, GLenum& type)
{
    struct Row
    {
        uint32_t internalFormat;
        GLenum format, type;
    };
    static const Row kRows[] = {
        {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
        {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
        {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
        {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
        {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
        {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
        {GL_RGBA32F, GL_RGBA, GL_FLOAT},
        {GL_RG32F, GL_RG, GL_FLOAT},
        {GL_RG16F, GL_RG, GL_HALF_FLOAT},
        {GL_R32F, GL_RED, GL_FLOAT},
        {GL_R16F, GL_RED, GL_HALF_FLOAT},
        {GL_R8, GL_RED, GL_UNSIGNED_BYTE},
        {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT},
        {GL_RG32I, GL_RG_INTEGER, GL_INT},
        {GL_R32I, GL_RED_INTEGER, GL_INT},
        {GL_BGRA8_EXT_VALUE, GL_BGRA, GL_UNSIGNED_BYTE},
    };
    // A format missing from the table is uploaded as plain RGBA bytes, so a new render format with
    // another layout needs a row of its own.
    format = GL_RGBA;
    type = GL_UNSIGNED_BYTE;
    for (const Row& row : kRows)
        if (row.internalFormat == internalFormat)
        {
            format = row.format;
            type = row.type;
            return;
        }
}

// Renders nothing: attaches a 16x16 texture of the format to a new framebuffer and asks
// whether it is complete. Every object made is deleted again.
bool CanRenderTo(GLESApi& api, int format)
{
    const GLEntryPoints& e = api.Entries();
    const uint32_t internalFormat = TranslateRenderTextureFormat(format);
    auto genFramebuffers = e.As<PFNGLGENFRAMEBUFFERSPROC>(kGLEntry_glGenFramebuffers);
    auto bindFramebuffer = e.As<PFNGLBINDFRAMEBUFFERPROC>(kGLEntry_glBindFramebuffer);
    auto deleteFramebuffers = e.As<PFNGLDELETEFRAMEBUFFERSPROC>(kGLEntry_glDeleteFramebuffers);
    auto texImage2D = e.As<PFNGLTEXIMAGE2DPROC>(kGLEntry_glTexImage2D);
    auto attach = e.As<PFNGLFRAMEBUFFERTEXTURE2DPROC>(kGLEntry_glFramebufferTexture2D);
    auto status = e.As<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(kGLEntry_glCheckFramebufferStatus);
    // Leaves before any GL object exists, so there is nothing to delete on this path. A format
    // with no translation counts as one that can't be rendered to.
    if (internalFormat == 0 || internalFormat == kGLInvalidValue || genFramebuffers == nullptr ||
        bindFramebuffer == nullptr || deleteFramebuffers == nullptr || texImage2D == nullptr ||
        attach == nullptr || status == nullptr)
        return false;
    const GLenum target = api.Translate().Target(0);
    GLuint framebuffer = 0;
    genFramebuffers(1, &framebuffer);
    bindFramebuffer(target, framebuffer);

    int texture = int(api.CreateTexture(2));
    api.BindTexture(uint32_t(texture), 2);
    GLESSamplerState sampler;
    sampler.filter = 0;
    sampler.wrap = 1;
    api.ApplySamplerToTexture(2, sampler);
    GLenum pixelFormat, pixelType;
    PixelFormatOf(internalFormat, pixelFormat, pixelType);
    // ES 2 wants the internal format to equal the pixel format and takes the precision from the
    // type. GL_RGBA16F is therefore passed as GL_RGBA with the OES half-float type there, and as
    // GL_RGBA16F elsewhere.
    const GLint imageFormat = api.ApiLevel() == kGLApiLevelES20 ? GLint(pixelFormat) : GLint(internalFormat);
    if (api.ApiLevel() == kGLApiLevelES20 && pixelType == GL_HALF_FLOAT)
        pixelType = GL_HALF_FLOAT_OES_VALUE;
    // The null data pointer just allocates the level; its contents don't matter, as nothing is
    // drawn or read.
    texImage2D(GL_TEXTURE_2D, 0, imageFormat, 16, 16, 0, pixelFormat, pixelType, nullptr);
    attach(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLuint(texture), 0);
    const bool complete = status(target) == GL_FRAMEBUFFER_COMPLETE;

    // Both objects are unbound before they are deleted. Earlier bindings are not restored:
    // framebuffer 0 is left bound after each probe, which a caller in the middle of rendering
    // would notice.
    bindFramebuffer(target, 0);
    api.BindTexture(0, 2);
    api.DeleteTexture(texture);
    deleteFramebuffers(1, &framebuffer);
    return complete;
}
} // namespace

// Needs the results of InitGLESCaps (level, clamped mode, depth texture and shadow map support)
// and a current context, since the probes create real GL objects.
void InitRenderTextureFormatSupportGLES(GLESApi& api, GraphicsCaps& caps)
{
    const Level l{caps.gles.apiLevel};
    const Extensions x{api.Entries(), l.value, caps.gles.clamped};
    bool* formats = caps.supportsRenderTextureFormat;
    // Formats 0, 1, 3, 16 and 10 are settled without a probe, from the capabilities alone.
    formats[0] = true;
    formats[1] = caps.hasDepthTexture;
    formats[3] = caps.supportsNativeShadowMap;
    const bool rg = RedGreenTextures(l, x);
    formats[16] = rg;
    formats[10] = false;

    const bool floats = FloatColorBuffers(l, x);
    const bool halves = HalfColorBuffers(l, x);
    // On ES 2 the driver is asked even in clamped mode; later levels have the packed type built
    // in.
    const bool packed1010102 = l.ES2() ? x.Has("GL_EXT_texture_type_2_10_10_10_REV") : true;
    // The candidate flag is the cheap first test, from level and extensions; the framebuffer check
    // has the last word. Even formats listed as true can still end up unsupported.
    const struct
    {
        int format;
        bool candidate;
    } probes[] = {
        {4, true},      {5, true},          {6, true},          {14, rg && floats}, {12, rg && floats},
        {11, floats},   {15, rg && halves}, {13, rg && halves}, {2, halves},        {8, packed1010102},
        {17, !l.ES2()}, {18, !l.ES2()},     {19, !l.ES2()},
    };
    // A false candidate ends the test before any GL call. On an ES 2 driver without half-float
    // targets, formats 15, 13 and 2 are recorded as false and no texture is made for them.
    for (const auto& probe : probes)
        formats[probe.format] = probe.candidate && CanRenderTo(api, probe.format);
}
