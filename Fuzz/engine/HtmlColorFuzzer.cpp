// Feeds arbitrary colour texts to the HTML colour parser: a refused text leaves opaque white.
#include "Runtime/Foundation/Math/ColorConversions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ColorRGBA32 color(1, 2, 3, 4);
    if (!ParseHtmlColor(text, color) && color.GetUInt32() != 0xFFFFFFFFu)
        abort();
    return 0;
}
