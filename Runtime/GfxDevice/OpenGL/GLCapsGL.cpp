/*
 * Asks the current OpenGL driver and the machine what they can do and turns the answers into
 * capability flags. FillCapsGL drives the work: it reads the version and vendor texts, corrects a
 * wrongly reported version, derives the shared record and the legacy section from extensions and
 * limits, and lets the driver workarounds take capabilities away at the end. The answers come
 * through a GLDriverQueries object; the one built in here needs a GL context current on the
 * calling thread. The legacy section and the installed machine queries are process-wide globals,
 * so machine queries have to be installed before the fill that should use them.
 */
#include "Runtime/GfxDevice/OpenGL/GLCapsGL.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/OpenGL/GLIncludes.h"
#include "Runtime/GfxDevice/OpenGL/GLLegacyCalls.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{
GraphicsCapsGL gGraphicsCapsGL;

// Video memory when the driver reports none of its own: what the detection's fallback gives.
// The video-memory detection's own fallback, when no detection is installed.
constexpr int kFallbackVideoMemoryMB = 64;
GLMachineQueries gMachineQueries;

// A missing or unreadable file yields an empty string, not an error. The callers rely on that: an
// empty class fails the prefix test, an empty id fails the length test and an empty boot_vga is
// simply not "1".
std::string ReadFirstLineOfSysFile(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// Holds no data of its own. GL answers are fetched from whichever context is current at the call,
// and the machine answers go through gMachineQueries, which is also read at the call.
class CurrentContextDriverQueries : public GLDriverQueries
{
public:
    const char* GetString(unsigned name) override { return reinterpret_cast<const char*>(glGetString(name)); }
    int GetInteger(unsigned name) override
    {
        // The starting value is the answer when the driver rejects the name, so it has to be set
        // before the call. GetFloat does the same with 1, the anisotropy factor that means no
        // anisotropic filtering.
        GLint value = 0;
        glGetIntegerv(name, &value);
        // A limit the driver does not know leaves an error and the value untouched.
        ClearGLErrors(glGetError);
        return value;
    }
    float GetFloat(unsigned name) override
    {
        GLfloat value = 1.0f;
        glGetFloatv(name, &value);
        ClearGLErrors(glGetError);
        return value;
    }
    std::vector<int> GetCompressedTextureFormats() override
    {
        const int count = GetInteger(GL_NUM_COMPRESSED_TEXTURE_FORMATS);
        // The driver writes as many integers as it reported, so the vector gets its full size
        // first. A zero or negative count gives an empty list and the second query is skipped.
        std::vector<int> formats(count > 0 ? size_t(count) : 0);
        if (!formats.empty())
            glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
        return formats;
    }
    // The primary display adapter is the PCI display-class device the firmware booted on
    // (boot_vga 1), else the first display-class device; its ids are written in the form
    // the rest of the engine parses ("PCI\VEN_xxxx&DEV_xxxx").
    std::string GetPrimaryDisplayDeviceId() override
    {
        // With an error code the iterator does not throw when the directory cannot be opened; the
        // loop then runs zero times and the result is empty, which later parses to ids of 0.
        std::error_code error;
        const std::filesystem::path root("/sys/bus/pci/devices");
        std::string first, primary;
        for (const auto& entry : std::filesystem::directory_iterator(root, error))
        {
            const std::string deviceClass = ReadFirstLineOfSysFile(entry.path() / "class");
            // The top byte of a PCI class code is the base class, and 03 is display: "0x030000"
            // passes and "0x020000" is skipped.
            if (deviceClass.compare(0, 4, "0x03") != 0)
                continue;
            const std::string vendor = ReadFirstLineOfSysFile(entry.path() / "vendor");
            const std::string device = ReadFirstLineOfSysFile(entry.path() / "device");
            // Guards the substr(2) below, which drops the "0x" prefix: at least one character has
            // to follow it.
            if (vendor.size() < 3 || device.size() < 3)
                continue;
            // For example "0x10de" and "0x1c82" become "PCI\VEN_10de&DEV_1c82". The lower-case
            // digits do no harm, because ParseDisplayDeviceIds reads them with %x.
            const std::string id = "PCI\\VEN_" + vendor.substr(2) + "&DEV_" + device.substr(2);
            if (first.empty())
                first = id;
            if (ReadFirstLineOfSysFile(entry.path() / "boot_vga") == "1")
                primary = id;
        }
        return primary.empty() ? first : primary;
    }
    bool GetDisplayDriverInfo(std::string& name, uint64_t& version) override
    {
        // With no detection installed this returns false and leaves both outputs as they were, so
        // a caller may use them only after true.
        return gMachineQueries.displayDriverInfo != nullptr &&
               gMachineQueries.displayDriverInfo(name, version);
    }
    float GetVideoMemoryMB(std::string& method) override
    {
        // Preset so that a detection that does not name its method still reports one; the check
        // after the call covers a detection that stores null.
        const char* found = "fallback";
        const int megabytes = gMachineQueries.videoMemoryMB != nullptr ? gMachineQueries.videoMemoryMB(&found)
                                                                       : kFallbackVideoMemoryMB;
        method = found != nullptr ? found : "fallback";
        return float(megabytes);
    }
};

// Null text counts as no match, so driver strings can be passed in unchecked. The search is
// case-sensitive, which is why the vendor tests try several spellings.
bool TextContainsPart(const char* text, const char* part)
{
    return text != nullptr && std::strstr(text, part) != nullptr;
}

// Unless workarounds are off: a SiS 630/730-class driver that claims GL 2.0 or later is
// really a GL 1.1 one.
void ApplyVersionWorkaround(const char* vendor, const char* renderer, int& version, int& major, int& minor)
{
    if (AreGraphicsDriverWorkaroundsDisabled())
    {
        printf_console("GL: disabling graphics workarounds\n");
        return;
    }
    const bool sis = vendor != nullptr && std::strncmp(vendor, "SiS", 3) == 0;
    // The version test leaves drivers that already report less than 2.0 alone. A reported 20
    // becomes 11, so FillCapsGL's later version checks (at least 12, 14 or 30) fail and those
    // features then depend on their extensions, where one is tested.
    if (sis && (TextContainsPart(renderer, "Compatible VGA") || TextContainsPart(renderer, "630/730")) &&
        version >= 20)
    {
        printf_console("GL: Wrong GL version reported, treating as GL 1.1\n");
        version = 11;
        major = 1;
        minor = 1;
    }
}

// Mostly takes capabilities away, so it has to run after they have been filled in, with
// gl.isIntel, gl.glVersion and caps.videoMemoryMB already set.
void ApplyDriverWorkarounds(GraphicsCaps& caps, GraphicsCapsGL& gl, const char* versionText,
                            const char* renderer)
{
    int parts[3] = {};
    if (versionText != nullptr)
        std::sscanf(versionText, "%i.%i.%i", &parts[0], &parts[1], &parts[2]);
    // The switches get their values before the early return, so they are all off when workarounds
    // are disabled.
    gl.rgba8RenderbufferForDepthFormats = false;
    gl.depth24 = false;
    gl.depthStencilTextureFallback = false;
    if (AreGraphicsDriverWorkaroundsDisabled())
    {
        printf_console("GL: disabling graphics workarounds\n");
        return;
    }
    gl.rgba8RenderbufferForDepthFormats = true;
    // glVersion is major x 10 + minor, so this covers versions up to and including 3.0; a 3.1
    // driver gives 31 and is left alone.
    if (gl.isIntel && gl.glVersion <= 30)
    {
        if ((TextContainsPart(renderer, "965/963") || TextContainsPart(renderer, "Broadwater")) &&
            caps.hasRenderToTexture)
        {
            printf_console("GL: Disabling render to texture on Intel card (buggy)\n");
            caps.hasRenderToTexture = false;
            caps.supportsRenderTextures = false;
            caps.supportsRenderToCubemap = false;
            caps.hasAutoMipMapGeneration = false;
            // Clears every render texture format, since none can be used without render to
            // texture. The other drivers in this branch lose only entry 1, below.
            std::fill(std::begin(caps.supportsRenderTextureFormat),
                      std::end(caps.supportsRenderTextureFormat), false);
            caps.supportedRenderTargetCount = 1;
        }
        printf_console("GL: disabling shadows on Intel 9xx (buggy)\n");
        caps.supportsRenderTextureFormat[1] = false;
        caps.supportsRenderToCubemap = false;
        caps.hasAutoMipMapGeneration = false;
    }
    printf_console("GL: Detected %.0f MB VRAM\n", caps.videoMemoryMB);
    // Raises small amounts to a floor of 32: a reported 16 is logged as 16 but stored as 32. The
    // 64 MB fallback is not affected.
    if (caps.videoMemoryMB < 32.0f)
    {
        printf_console("GL: VRAM amount suspiciously low (less than 32MB for fragment program card)\n");
        caps.videoMemoryMB = 32.0f;
    }
}
} // namespace

GraphicsCapsGL& GetGraphicsCapsGL()
{
    return gGraphicsCapsGL;
}

void SetGLMachineQueries(const GLMachineQueries& queries)
{
    // Copies the function pointers, so the caller's struct need not outlive the call. Passing a
    // default-constructed one returns to the fallbacks.
    gMachineQueries = queries;
}

GLDriverQueries& GetCurrentGLDriverQueries()
{
    // Created on first use and shared by all callers. One object can serve any context because it
    // stores nothing about them.
    static CurrentContextDriverQueries queries;
    return queries;
}

// "4.6.0" gives 4, 6 and 46. "3.10" gives 31, because only the first minor digit counts. Text that
// does not start with a digit gives 0.
int ParseGLVersionNumber(const char* version, int* major, int* minor)
{
    int majorNumber = 0, minorNumber = 0;
    if (version != nullptr)
    {
        const char* p = version;
        while (*p >= '0' && *p <= '9')
        {
            // A run of digits longer than any real version stops growing instead of
            // overflowing.
            if (majorNumber < 100000)
                majorNumber = majorNumber * 10 + (*p - '0');
            ++p;
        }
        if (*p == '.' && p[1] >= '0' && p[1] <= '9')
            minorNumber = p[1] - '0';
    }
    if (major != nullptr)
        *major = majorNumber;
    if (minor != nullptr)
        *minor = minorNumber;
    // The digit limit keeps the major number at 999999 or less, so this product cannot overflow an
    // int.
    return majorNumber * 10 + minorNumber;
}

bool HasGLExtensionIn(const char* extensions, const char* name)
{
    return extensions != nullptr && name != nullptr && std::strstr(extensions, name) != nullptr;
}

bool HasGLExtension(const char* name)
{
    // Needs a current context. Without an extension string the answer is false for every name.
    return HasGLExtensionIn(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

void ParseDisplayDeviceIds(const std::string& deviceId, int& vendorId, int& productId)
{
    vendorId = 0;
    productId = 0;
    unsigned value = 0;
    const size_t vendor = deviceId.find("VEN_");
    // %x stops at the first character that is not a hex digit, so "VEN_10DE&DEV_1C82" gives vendor
    // 0x10DE (4318), and the search for "DEV_" below gives device 0x1C82 (7298).
    if (vendor != std::string::npos && std::sscanf(deviceId.c_str() + vendor, "VEN_%x", &value) == 1)
        vendorId = int(value);
    value = 0;
    const size_t device = deviceId.find("DEV_");
    if (device != std::string::npos && std::sscanf(deviceId.c_str() + device, "DEV_%x", &value) == 1)
        productId = int(value);
}

void GetPrimaryDisplayIds(GLDriverQueries& driver, int& vendorId, int& deviceId)
{
    ParseDisplayDeviceIds(driver.GetPrimaryDisplayDeviceId(), vendorId, deviceId);
}

bool HasS3TCFormats(GLDriverQueries& driver, const int* formats)
{
    if (!HasGLExtensionIn(driver.GetString(GL_EXTENSIONS), "GL_EXT_texture_compression_s3tc"))
        return false;
    const std::vector<int> available = driver.GetCompressedTextureFormats();
    // The walk ends only at -1, so a list without that terminator would be read past its end.
    for (const int* format = formats; *format != -1; ++format)
        if (std::find(available.begin(), available.end(), *format) == available.end())
            return false;
    return true;
}

bool AreGraphicsDriverWorkaroundsDisabled()
{
    // Read from the environment at each call, not cached. An unset variable leaves the workarounds
    // on.
    const char* value = std::getenv("ZELVA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
    return value != nullptr && StrICmp(value, "yes") == 0;
}

// The order matters: the version is corrected before anything compares it, and the workarounds run
// after the capabilities they withdraw have been set.
void FillCapsGL(GraphicsCaps& caps, GLDriverQueries& driver)
{
    GraphicsCapsGL& gl = GetGraphicsCapsGL();
    // Assigning in place clears what an earlier fill left behind, while references handed out by
    // GetGraphicsCapsGL stay valid.
    gl = GraphicsCapsGL();

    // This pointer and the renderer, vendor and extension ones are kept uncopied and used until
    // the end of the function, so the driver object has to keep its strings alive that long.
    const char* versionText = driver.GetString(GL_VERSION);
    int major = 0, minor = 0;
    int version = ParseGLVersionNumber(versionText, &major, &minor);
    const char* renderer = driver.GetString(GL_RENDERER);
    const char* vendor = driver.GetString(GL_VENDOR);
    caps.rendererString = renderer != nullptr ? renderer : "";
    caps.vendorString = vendor != nullptr ? vendor : "";

    gl.isNVIDIA = TextContainsPart(vendor, "NVIDIA") || TextContainsPart(vendor, "Nvidia");
    gl.isATI = TextContainsPart(vendor, "ATI") || TextContainsPart(vendor, "Advanced Micro Devices") ||
               TextContainsPart(vendor, "X.Org R300 Project");
    gl.isIntel = TextContainsPart(vendor, "INTEL") || TextContainsPart(vendor, "Intel") ||
                 TextContainsPart(renderer, "Intel");

    // Corrects version, major and minor together before they are stored, so the record, the texts
    // and the checks below agree.
    ApplyVersionWorkaround(vendor, renderer, version, major, minor);
    gl.glVersion = version;
    caps.glVersion = version;
    caps.glMajor = major;
    caps.glMinor = minor;
    caps.glLevel = 5;

    char text[200];
    // The numbers are the corrected ones and the brackets hold the driver's raw text, so a
    // corrected driver shows both. Text too long for the buffer is cut off, still terminated.
    std::snprintf(text, sizeof(text), "OpenGL %d.%d [%s]", major, minor,
                  versionText != nullptr ? versionText : "");
    caps.driverVersionString = text;
    std::snprintf(text, sizeof(text), "%d.%d", major, minor);
    caps.fixedVersionString = text;

    GetPrimaryDisplayIds(driver, caps.vendorID, caps.rendererID);
    caps.extraString = "n/a";

    printf_console("OpenGL:\n");
    printf_console("    Version:  %s\n", caps.driverVersionString.c_str());
    printf_console("    Renderer: %s\n", caps.rendererString.c_str());
    printf_console("    Vendor:   %s\n", caps.vendorString.c_str());

    std::string driverName;
    uint64_t driverVersion = 0;
    if (driver.GetDisplayDriverInfo(driverName, driverVersion))
    {
        // Takes the version apart 16 bits at a time from the top: 0x001F000F00110001 prints as
        // 31.15.17.1.
        std::snprintf(text, sizeof(text), "%s %i.%i.%i.%i", driverName.c_str(),
                      int((driverVersion >> 48) & 0xFFFF), int((driverVersion >> 32) & 0xFFFF),
                      int((driverVersion >> 16) & 0xFFFF), int(driverVersion & 0xFFFF));
        caps.extraString = text;
        printf_console("    Driver:   %s\n", caps.extraString.c_str());
    }

    std::string memoryMethod;
    caps.videoMemoryMB = driver.GetVideoMemoryMB(memoryMethod);
    const char* extensions = driver.GetString(GL_EXTENSIONS);
    printf_console("    VRAM:     %.0f MB (via %s)\n", caps.videoMemoryMB, memoryMethod.c_str());
    printf_console("    Extensions: %s\n", extensions != nullptr ? extensions : "");

    // With a null extension string every test is false, so features with no version alternative
    // are reported as absent.
    auto has = [extensions](const char* name) { return HasGLExtensionIn(extensions, name); };

    caps.hasVertexHalfFloats = has("GL_ARB_half_float_vertex");
    gl.hasSeamlessCubeMap = has("GL_ARB_seamless_cube_map");
    caps.maxTextureSize = driver.GetInteger(GL_MAX_TEXTURE_SIZE);
    caps.maxCubeMapSize = driver.GetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    caps.maxRenderTextureSize = caps.maxTextureSize;
    caps.hasBlendSrcColor = has("GL_NV_blend_square");
    caps.hasSeparateAlphaBlend = has("GL_EXT_blend_func_separate");
    // A driver with separate alpha blend functions must also have separate blend equations, or
    // subtract and min/max are both reported as missing. A driver without separate functions needs
    // only the extension for each operation.
    const bool equationSeparate = !caps.hasSeparateAlphaBlend || has("GL_EXT_blend_equation_separate");
    caps.hasBlendSubtract = has("GL_EXT_blend_subtract") && equationSeparate;
    caps.hasBlendMinMax = has("GL_EXT_blend_minmax") && equationSeparate;
    gl.maxVertexAttributes = std::min(driver.GetInteger(GL_MAX_VERTEX_ATTRIBS_ARB), 16);
    // The lower bound of 1 covers a driver that does not know this limit and answers 0. The
    // attribute, image unit and coordinate limits are only capped from above, so 0 stays 0 there.
    caps.maxTexUnits = std::clamp(driver.GetInteger(GL_MAX_TEXTURE_UNITS_ARB), 1, 32);
    caps.maxTexImageUnits = std::min(driver.GetInteger(GL_MAX_TEXTURE_IMAGE_UNITS_ARB), 32);
    caps.maxTexCoords = std::min(driver.GetInteger(GL_MAX_TEXTURE_COORDS_ARB), 8);
    caps.hasAnisoFilter = has("GL_EXT_texture_filter_anisotropic");
    caps.maxAnisoLevel = caps.hasAnisoFilter ? int(driver.GetFloat(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT)) : 1;
    gl.hasMipLevelBias = version >= 14;
    // The -1 ends the list for HasS3TCFormats. All three formats must be listed by the driver, so
    // a driver lacking one of them counts as having no S3TC at all.
    const int s3tcFormats[] = {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
                               GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, -1};
    caps.hasS3TC = HasS3TCFormats(driver, s3tcFormats);
    gl.hasMapBufferRange = has("GL_ARB_map_buffer_range");
    gl.hasInvalidateSubData = has("GL_ARB_invalidate_subdata");
    caps.supports3DTextures = has("GL_EXT_texture3D") || version >= 12;
    const bool npot = has("GL_ARB_texture_non_power_of_two");
    caps.npotSupport = npot ? 2 : 0;
    caps.npotRenderTextureSupport = npot ? 2 : 0;
    caps.supportsMultisampling = has("GL_ARB_multisample") && has("GL_EXT_framebuffer_multisample");
    // The sample limit is asked for only when multisampling is supported; otherwise, or when the
    // answer is below 1, it is 1.
    gl.maxSamples = caps.supportsMultisampling ? std::max(driver.GetInteger(GL_MAX_SAMPLES_EXT), 1) : 1;
    gl.hasSRGBReadWrite = has("GL_EXT_texture_sRGB") && has("GL_EXT_framebuffer_sRGB");
    caps.SRGBFrameBufferSupport = gl.hasSRGBReadWrite;
    const bool framebufferObjects = has("GL_EXT_framebuffer_object");
    caps.hasRenderToTexture = framebufferObjects;
    caps.supportsRenderTextures = framebufferObjects;
    caps.supportsRenderToCubemap = framebufferObjects;
    caps.hasPackedDepthStencil = has("GL_EXT_packed_depth_stencil");
    caps.supportedRenderTargetCount =
        has("GL_ARB_draw_buffers") ? std::clamp(driver.GetInteger(GL_MAX_DRAW_BUFFERS_ARB), 1, 8) : 1;
    caps.supportsStencil = true;
    caps.hasStencil = true;
    gl.hasFloatTextures = version >= 30 || has("GL_ARB_texture_float");
    gl.hasTwoChannelTextures = has("GL_ARB_texture_rg");
    const bool depthTextures = has("GL_ARB_depth_texture");
    caps.hasDepthTexture = depthTextures;
    caps.supportsNativeShadowMap = depthTextures;
    caps.hasNativeShadowMap = depthTextures;
    caps.supportsNativeDepthTexture = depthTextures;
    gl.hasFramebufferBlit = has("GL_EXT_framebuffer_blit");
    gl.uniformsAlwaysUploaded = !gl.isATI;
    caps.hasAutoMipMapGeneration = version >= 14 || has("GL_SGIS_generate_mipmap");
    caps.supportsSparseTextures =
        has("GL_ARB_texture_storage") && has("GL_ARB_sparse_texture") && has("GL_ARB_internalformat_query");
    caps.supportsInstancing = false;
    caps.supportsComputeShaders = false;

    // Texture formats 0 to 21; the float ones need float textures, the two-channel float
    // ones two-channel textures too.
    for (int format = 0; format <= 21; ++format)
        caps.supportsTextureFormat[format] = true;
    // These loops overwrite entries the loop above set to true, so they have to come after it.
    for (int format : {6, 17, 20})
        caps.supportsTextureFormat[format] = gl.hasFloatTextures;
    for (int format : {15, 16, 18, 19})
        caps.supportsTextureFormat[format] = gl.hasFloatTextures && gl.hasTwoChannelTextures;

    const bool half = gl.hasFloatTextures && has("GL_ARB_half_float_pixel");
    const bool colorBufferFloat =
        gl.hasFloatTextures && (has("GL_ARB_color_buffer_float") || has("GL_APPLE_float_pixels"));
    const bool rg = gl.hasTwoChannelTextures;
    // Indexed by render texture format. For example, with framebuffer objects, float textures and
    // GL_ARB_half_float_pixel but no GL_ARB_texture_rg, entry 2 is true while 13, 15 and 16 are
    // false.
    bool* rt = caps.supportsRenderTextureFormat;
    rt[0] = framebufferObjects;
    rt[1] = depthTextures;
    rt[3] = depthTextures;
    rt[2] = framebufferObjects && half;
    for (int format : {4, 5, 6, 7})
        rt[format] = framebufferObjects;
    rt[8] = true;
    rt[10] = false;
    rt[11] = framebufferObjects && colorBufferFloat;
    rt[12] = rt[14] = framebufferObjects && colorBufferFloat && rg;
    rt[13] = rt[15] = framebufferObjects && half && rg;
    rt[16] = framebufferObjects && rg;

    // Render textures are stored bottom row first and vertex colours are not swizzled.
    caps.usesBottomUpRenderTextures = true;
    caps.usesOtherColorByteOrder = false;

    // Runs after the tables are filled; any earlier, the assignments above would switch the
    // withdrawn formats back on.
    ApplyDriverWorkarounds(caps, gl, versionText, renderer);
    caps.shaderCaps = version < 20 ? 20 : 30;
}
