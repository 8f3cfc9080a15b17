/*
 * Turns 128-bit hashes into hexadecimal text and back. The three printing overloads end in the one
 * that takes bytes, and both parsing overloads end in the one that takes a pointer and a count.
 */
#include "Runtime/Foundation/Utilities/Hash128.h"

#include "Runtime/Foundation/Strings/StringUtility.h"

namespace
{
const char kHexDigits[] = "0123456789abcdef";

// A digit's value, 0 for a character that is no hexadecimal digit.
int HexValue(char c)
{
    const int value = HexDigitValue(c);
    return value < 0 ? 0 : value;
}
} // namespace

std::string Hash128ToString(const uint8_t bytes[16])
{
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i)
    {
        text[2 * i] = kHexDigits[bytes[i] >> 4];
        text[2 * i + 1] = kHexDigits[bytes[i] & 15];
    }
    return text;
}

std::string Hash128ToString(const Hash128& hash)
{
    return Hash128ToString(hash.bytes);
}

std::string Hash128ToString(uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3)
{
    const uint32_t words[4] = {d0, d1, d2, d3};
    uint8_t bytes[16];
    // Shifting writes the low byte first on any host: 0x12345678 becomes 78 56 34 12, so the text
    // starts with "78563412".
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b)
            bytes[4 * w + b] = static_cast<uint8_t>(words[w] >> (8 * b));
    return Hash128ToString(bytes);
}

Hash128 StringToHash128(const char* characters, size_t count)
{
    Hash128 hash;
    // The cap at 16 keeps the loop inside hash.bytes, and halving keeps 2 * i + 1 below count: 7
    // characters give 3 bytes.
    const size_t parsed = count <= 32 ? count / 2 : 16;
    for (size_t i = 0; i < parsed; ++i)
        hash.bytes[i] =
            static_cast<uint8_t>(16 * HexValue(characters[2 * i]) + HexValue(characters[2 * i + 1]));
    return hash;
}

Hash128 StringToHash128(const std::string& text)
{
    return StringToHash128(text.data(), text.size());
}
