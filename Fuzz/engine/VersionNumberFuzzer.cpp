// Feeds arbitrary version texts to the version packer: every text packs without reading
// past its end, and each field stays inside its nibble range.
#include "Runtime/Foundation/Strings/StringUtility.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const uint32_t packed = PackVersionNumber(text);
    if (text.empty() && packed != 0)
        abort();
    for (int shift = 0; shift < 32; shift += 4)
        if (shift != 12 && ((packed >> shift) & 15u) > 9)
            abort(); // digit fields hold 0..9
    int consumed = 0;
    StringToFloat(text.c_str(), &consumed);
    if (consumed < 0 || size_t(consumed) > text.size())
        abort();
    int examined = 0;
    IsNumberText(text.c_str(), &examined);
    if (examined < 0 || size_t(examined) > text.size())
        abort();
    std::vector<std::string> pieces;
    SplitStringByDelimiter(text, ',', pieces, int(size % 4));
    for (const std::string& piece : pieces)
        if (piece.empty())
            abort();
    return 0;
}
