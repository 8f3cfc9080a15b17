// Feeds arbitrary texts to the Hash128 parser: at most 16 bytes are parsed, and a parsed
// hash prints back as the lower-case form of a 32-digit hexadecimal text.
#include "Runtime/Foundation/Strings/AsciiCase.h"
#include "Runtime/Foundation/Utilities/Hash128.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly size bytes, so a read past the text is seen by the sanitizer.
    char* text = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
    if (size != 0)
        std::memcpy(text, data, size);
    const Hash128 hash = StringToHash128(text, size);
    for (size_t i = size / 2; i < 16; ++i)
        if (hash.bytes[i] != 0)
            abort(); // bytes not parsed stay 0
    const std::string printed = Hash128ToString(hash);
    if (printed.size() != 32 || StringToHash128(printed) != hash)
        abort();
    if (size == 32 && strspn(std::string(text, 32).c_str(), "0123456789abcdefABCDEF") == 32 &&
        printed != ToLowerASCIICopy(std::string(text, 32)))
        abort();
    std::free(text);
    return 0;
}
