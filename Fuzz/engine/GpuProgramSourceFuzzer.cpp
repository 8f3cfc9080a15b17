// Feeds arbitrary program texts to the prefix decisions and the ifdef block splitter: no
// read past the text, and the blocks plus the rest never hold more than the text.
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int renderer = data[0] % kGfxRendererCount;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    GpuProgramTarget target;
    target.renderer = renderer;
    target.glLevel = data[0] % 14;
    target.d3d11FeatureLevel = data[0] % 6;
    ShouldSkipGpuProgramSource(text.c_str(), target);
    const GpuProgramSourceChoice choice = ChooseGpuProgramSource(text, target);
    if (choice.bodyOffset > text.size())
        abort();
    std::string rest;
    const std::string blocks = ExtractIfdefBlocks("VERTEX", text, &rest);
    if (blocks.size() + rest.size() > text.size())
        abort();
    return 0;
}
