// Feeds arbitrary driver answers to the legacy OpenGL device's capability detection (GL_VERSION,
// GL_RENDERER, GL_VENDOR, GL_EXTENSIONS and the display adapter's device id, each possibly
// missing) and arbitrary "!!GLSL" texts to the stage text builder: no crash, no read past a
// text, a version number that is never negative, and stage texts that hold exactly the source
// plus the defines.
#include "Runtime/GfxDevice/OpenGL/GLCapsGL.h"
#include "Runtime/GfxDevice/OpenGL/GLIncludes.h"
#include "Runtime/GfxDevice/OpenGL/GLSLProgramGL.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The fields of the input, split at '\n': version, renderer, vendor, extensions, device id;
// a field of exactly "-" stands for a driver that returns no string.
class FuzzedDriverQueries : public GLDriverQueries
{
public:
    std::vector<std::string> fields;
    std::vector<bool> missing;
    int limit = 0;

    const char* Field(size_t index)
    {
        return index < fields.size() && !missing[index] ? fields[index].c_str() : nullptr;
    }
    const char* GetString(unsigned name) override
    {
        switch (name)
        {
        case GL_VERSION:
            return Field(0);
        case GL_RENDERER:
            return Field(1);
        case GL_VENDOR:
            return Field(2);
        case GL_EXTENSIONS:
            return Field(3);
        default:
            return nullptr;
        }
    }
    int GetInteger(unsigned name) override { return limit ^ int(name); }
    float GetFloat(unsigned) override { return float(limit); }
    std::vector<int> GetCompressedTextureFormats() override
    {
        return {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, limit};
    }
    std::string GetPrimaryDisplayDeviceId() override
    {
        const char* id = Field(4);
        return id != nullptr ? id : "";
    }
    bool GetDisplayDriverInfo(std::string& name, uint64_t& version) override
    {
        if (fields.size() < 6)
            return false;
        name = fields[5];
        version = uint64_t(uint32_t(limit)) * 0x10001u;
        return true;
    }
    float GetVideoMemoryMB(std::string& method) override
    {
        method = "fuzz";
        return float(limit & 0xffff);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    FuzzedDriverQueries driver;
    std::memcpy(&driver.limit, data, 4);
    const std::string input(reinterpret_cast<const char*>(data + 4), size - 4);
    size_t start = 0;
    while (driver.fields.size() < 6)
    {
        const size_t end = input.find('\n', start);
        const std::string field =
            input.substr(start, end == std::string::npos ? std::string::npos : end - start);
        driver.fields.push_back(field);
        driver.missing.push_back(field == "-");
        if (end == std::string::npos)
            break;
        start = end + 1;
    }

    int major = -1, minor = -1;
    if (ParseGLVersionNumber(driver.Field(0), &major, &minor) < 0 || major < 0 || minor < 0 || minor > 9)
        abort();
    int vendorId = -1, deviceId = -1;
    ParseDisplayDeviceIds(driver.GetPrimaryDisplayDeviceId(), vendorId, deviceId);

    GraphicsCaps caps;
    FillCapsGL(caps, driver);
    if (GetGraphicsCapsGL().glVersion < 0 ||
        (!AreGraphicsDriverWorkaroundsDisabled() && caps.videoMemoryMB < 32.0f))
        abort();

    // The whole input as a program text.
    static const std::string kDefines = "#define highp\n#define mediump\n#define lowp\n#define VERTEX\n";
    const std::string stage = MakeGLSLStageText(input, "#define VERTEX\n");
    if (stage.size() != input.size() + kDefines.size() || stage.find(kDefines) == std::string::npos)
        abort();
    return 0;
}
