#pragma once
// What the legacy OpenGL device's driver can do: read once at device creation (after the
// entry points are loaded on the master context) into the process-wide capability record,
// plus the legacy device's own section below for the switches only this device reads. It
// also builds the renderer texts shown in the log and to scripts, detects the GPU vendor,
// reads the PCI ids of the primary display adapter and applies the driver workarounds,
// which "ZELVA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS=yes" (any letter case) switches off.
//
// The record's texts: rendererString GL_RENDERER, vendorString GL_VENDOR,
// driverVersionString "OpenGL <major>.<minor> [<GL_VERSION>]" (the version scripts read),
// fixedVersionString "<major>.<minor>" and extraString the display driver ("n/a" when it is
// not known).
//
// Everything the detection reads from the driver and the machine goes through
// GLDriverQueries, so that tests can hand it any driver's answers.

#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <cstdint>
#include <string>
#include <vector>

// The legacy device's own capability switches (the shared record has no field for them).
struct GraphicsCapsGL
{
    bool isNVIDIA = false;
    bool isATI = false;
    bool isIntel = false;
    bool hasSeamlessCubeMap = false;
    bool hasMipLevelBias = false;
    bool hasMapBufferRange = false;
    bool hasInvalidateSubData = false;
    bool hasFloatTextures = false;
    bool hasTwoChannelTextures = false;
    bool hasFramebufferBlit = false;
    bool hasSRGBReadWrite = false;
    // Uniform values are uploaded on every set; only on ATI does the device keep the last
    // value of each uniform and skip a repeat.
    bool uniformsAlwaysUploaded = true;
    int maxVertexAttributes = 0;
    int maxSamples = 1;
    // Driver workaround switches the render surfaces read: depth-format colour surfaces get
    // a plain RGBA8 renderbuffer; 24-bit depth; depth-stencil textures fall back.
    bool rgba8RenderbufferForDepthFormats = false;
    bool depth24 = false;
    bool depthStencilTextureFallback = false;
    // The GL version as major x 10 + minor (after the version workaround).
    int glVersion = 0;
};
GraphicsCapsGL& GetGraphicsCapsGL();

// The driver's and the machine's answers the detection reads.
class GLDriverQueries
{
public:
    virtual ~GLDriverQueries() = default;
    // GL_VERSION, GL_RENDERER, GL_VENDOR or GL_EXTENSIONS; null when the driver has none.
    virtual const char* GetString(unsigned name) = 0;
    // An integer limit (GL_MAX_TEXTURE_SIZE, ...); 0 when unknown.
    virtual int GetInteger(unsigned name) = 0;
    // GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT; 1 when unknown.
    virtual float GetFloat(unsigned name) = 0;
    // The list of GL_COMPRESSED_TEXTURE_FORMATS (GL_NUM_COMPRESSED_TEXTURE_FORMATS entries).
    virtual std::vector<int> GetCompressedTextureFormats() = 0;
    // The device id text of the primary display adapter ("PCI\VEN_10DE&DEV_1C82&..."); empty
    // when there is no primary display device.
    virtual std::string GetPrimaryDisplayDeviceId() = 0;
    // The display driver's name and its 64-bit file version (four 16-bit parts, most
    // significant first); false when not known.
    virtual bool GetDisplayDriverInfo(std::string& name, uint64_t& version) = 0;
    // The video memory in MB of the primary monitor's adapter, with the name of the method
    // that found it.
    virtual float GetVideoMemoryMB(std::string& method) = 0;
};
// The answers of the context current on the calling thread and of this machine.
GLDriverQueries& GetCurrentGLDriverQueries();

// The machine's video-memory and display-driver detection of the primary monitor's adapter,
// which lives in the player above the graphics devices; the player installs it at start-up.
// Without it the driver is unknown and the memory is the detection's fallback (64 MB).
struct GLMachineQueries
{
    // Megabytes, and the method that found them.
    int (*videoMemoryMB)(const char** method) = nullptr;
    // The installed display driver's name and 64-bit file version; false when unknown.
    bool (*displayDriverInfo)(std::string& name, uint64_t& version) = nullptr;
};
void SetGLMachineQueries(const GLMachineQueries& queries);

// Major x 10 + minor of a GL_VERSION text: leading digits are the major number, a '.'
// switches to the minor one, whose first digit is kept; any other character ends the parse.
// 0 for null. `major` and `minor` receive the two numbers when given.
int ParseGLVersionNumber(const char* version, int* major = nullptr, int* minor = nullptr);

// True when `name` occurs anywhere in `extensions` (a plain substring search: a name that
// is the start of a longer one matches it too). False for a null list.
bool HasGLExtensionIn(const char* extensions, const char* name);
// The same over the GL_EXTENSIONS string of the current context.
bool HasGLExtension(const char* name);

// The hexadecimal numbers after "VEN_" and "DEV_" in a display device id; each stays 0 when
// its text is missing.
void ParseDisplayDeviceIds(const std::string& deviceId, int& vendorId, int& productId);
// The PCI vendor and device ids of the primary display adapter (0 when unknown).
void GetPrimaryDisplayIds(GLDriverQueries& driver, int& vendorId, int& deviceId);

// True when the driver has "GL_EXT_texture_compression_s3tc" and lists every format of
// `formats` (ended by -1) among its compressed texture formats.
bool HasS3TCFormats(GLDriverQueries& driver, const int* formats);

// True when "ZELVA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS" is "yes" in any letter case.
bool AreGraphicsDriverWorkaroundsDisabled();

// Fills the record and the legacy section from the driver's answers and logs the
// "OpenGL:" summary.
void FillCapsGL(GraphicsCaps& caps, GLDriverQueries& driver);
