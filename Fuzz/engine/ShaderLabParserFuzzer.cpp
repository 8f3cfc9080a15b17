// Feeds arbitrary ShaderLab text to the parser and, when it parses without errors, to the
// conversion on the null device: no crash, no leak, and a failed parse always leaves a
// "Parse error: " entry.
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/ShaderLabConversion.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Shaders/ShaderLabParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NullGfxDevice* device = []
    {
        InitializePropertyNameTable(nullptr);
        NullGfxDevice* created = new NullGfxDevice();
        SetGfxDevice(created);
        return created;
    }();
    (void)device;
    if (size == 0)
        return 0;
    const int renderer = data[0] % kGfxRendererCount;
    ShaderErrors errors;
    std::unique_ptr<ShaderLab::ParserShader> tree =
        ShaderLab::ParseShaderText(reinterpret_cast<const char*>(data + 1), size - 1, renderer, errors);
    if (!tree)
    {
        bool parseError = false;
        for (const ShaderError& error : errors.GetErrors())
            parseError |= error.message.rfind("Parse error: ", 0) == 0;
        if (!parseError)
            abort();
        return 0;
    }
    if (!errors.HasErrors())
        delete ShaderLab::BuildParsedShader(*tree, errors, true);
    return 0;
}
