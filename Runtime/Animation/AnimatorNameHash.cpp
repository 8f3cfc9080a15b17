/*
 * Hashes a name as the CRC32 of its UTF-8 bytes, so the scripting string overload and the UTF-16
 * one give the same number for the same text.
 */
#include "Runtime/Animation/AnimatorNameHash.h"

#include "Runtime/FoundationHash/CRC32.h"
#include "Runtime/Foundation/Strings/UnicodeConversion.h"
#include "Runtime/Foundation/Strings/UTF16String.h"
#include "Runtime/Mono/ScriptingUTF16String.h"

#include <string>

uint32_t AnimatorNameHash(const char16_t* units, size_t length)
{
    // The low bytes of ASCII units are the UTF-8 bytes: fed in chunks through a small buffer.
    uint32_t crc = CRC32Finish(0);
    unsigned char chunk[128];
    size_t filled = 0;
    for (size_t i = 0; i < length; ++i)
    {
        const char16_t unit = units[i];
        // One non-ASCII unit restarts the hash over the whole converted string, dropping what was
        // accumulated. If conversion fails, the name hashes like an empty one.
        if (unit >= 128)
        {
            std::string utf8;
            if (!ConvertUTF16ToUTF8(units, length, utf8))
                utf8.clear();
            return CRC32Finish(CRC32Accumulate(CRC32Finish(0), utf8.data(), utf8.size()));
        }
        chunk[filled++] = static_cast<unsigned char>(unit);
        if (filled == sizeof(chunk))
        {
            crc = CRC32Accumulate(crc, chunk, filled);
            filled = 0;
        }
    }
    // Adds the units left in the buffer: 130 units make one full chunk and 2 here.
    return CRC32Finish(CRC32Accumulate(crc, chunk, filled));
}

uint32_t AnimatorNameHash(MonoString* name)
{
    if (name == nullptr)
        return 0;
    UTF16String units;
    BorrowFromScriptingString(units, name);
    return AnimatorNameHash(units.text(), units.length());
}
