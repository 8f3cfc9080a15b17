/*
 * Converts bytes to and from hexadecimal and Base64 text, computes SHA-1 and FNV-1a hashes, codes
 * sizes as one to five bytes and swaps byte order. The text overloads for C strings and nb::string
 * all end in the pointer-and-length forms, which do the work. Sha1 pads the message and feeds it
 * to Sha1Block, which carries the state from block to block. WriteMBSize and ReadMBSize put the
 * in-memory size coding onto stream writers and readers. Nothing is kept between calls.
 */
#include "Plugin/kernel/Utilities/Encoding.h"

#include <cstring>

#include "Plugin/kernel/IO/StreamReader.h"
#include "Plugin/kernel/IO/StreamWriter.h"
#include "Plugin/kernel/Logger/Log.h"

namespace nbprv
{
namespace Util
{
namespace
{
const char kHexDigits[] = "0123456789ABCDEF";
const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Any other character counts as 0, so FromHexString reports no error for it: "4G" becomes the byte
// 0x40.
unsigned int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned int>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned int>(c - 'a' + 10);
    return 0;
}

// The six-bit value of a Base64 character, or -1.
int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// bits must lie in 1 to 31; with 0 the right shift would be by 32, which is undefined for a 32-bit
// value.
uint32_t RotateLeft(uint32_t value, unsigned int bits)
{
    return (value << bits) | (value >> (32 - bits));
}
} // namespace

// Mixes one 64-byte block into state, which must hold the SHA-1 start values or the result of the
// preceding block. Blocks have to be passed in message order.
void Sha1Block(uint32_t state[5], const unsigned char block[64])
{
    // The 80 round words: the first 16 are the block read as big-endian numbers, the others are
    // derived from earlier words.
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = static_cast<uint32_t>(block[4 * i]) << 24 | static_cast<uint32_t>(block[4 * i + 1]) << 16 |
               static_cast<uint32_t>(block[4 * i + 2]) << 8 | static_cast<uint32_t>(block[4 * i + 3]);
    for (int i = 16; i < 80; ++i)
        w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i)
    {
        uint32_t f;
        uint32_t k;
        if (i < 20)
        {
            // Each bit of b picks the matching bit of c where it is set and of d where it is
            // clear.
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        }
        else if (i < 40)
        {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        }
        else if (i < 60)
        {
            // Each result bit is the majority of the three input bits.
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        }
        else
        {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t temp = RotateLeft(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = temp;
    }
    // Adding to the old state, rather than replacing it, is what chains this block to those before
    // it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

// Each byte gives two upper-case digits, high half first, so 0x0A becomes "0A". Null data gives an
// empty string whatever the length.
nb::string ToHexString(const void* data, size_t length)
{
    nb::string result;
    if (data == nullptr)
        return result;
    result.reserve(length * 2);
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < length; ++i)
    {
        result += kHexDigits[bytes[i] >> 4];
        result += kHexDigits[bytes[i] & 0x0F];
    }
    return result;
}

// Stops at the first zero byte; data that may contain zeros needs one of the other overloads.
nb::string ToHexString(const char* text)
{
    return text == nullptr ? nb::string() : ToHexString(text, std::strlen(text));
}

nb::string ToHexString(const nb::string& data)
{
    return ToHexString(data.data(), data.size());
}

nb::string FromHexString(const char* text, size_t length)
{
    nb::string result;
    if (text == nullptr)
        return result;
    result.reserve(length / 2);
    // Takes digits in pairs and leaves an unpaired last digit out: "ABC" gives the single byte
    // 0xAB.
    for (size_t i = 0; i + 1 < length; i += 2)
        result += static_cast<char>(16 * HexValue(text[i]) + HexValue(text[i + 1]));
    return result;
}

nb::string FromHexString(const char* text)
{
    return text == nullptr ? nb::string() : FromHexString(text, std::strlen(text));
}

nb::string FromHexString(const nb::string& text)
{
    return FromHexString(text.data(), text.size());
}

nb::string ToBase64(const void* data, size_t length)
{
    nb::string result;
    if (data == nullptr)
        return result;
    // Four characters for every started group of three bytes: 5 bytes need (1 + 1) * 4 = 8.
    result.reserve((length / 3 + (length % 3 != 0 ? 1 : 0)) * 4);
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t i = 0;
    for (; i + 3 <= length; i += 3)
    {
        // Three bytes form 24 bits, read as four six-bit indexes. 4D 61 6E gives 19, 22, 5 and 46,
        // written as "TWFu".
        const uint32_t n =
            static_cast<uint32_t>(bytes[i]) << 16 | static_cast<uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2];
        result += kBase64Alphabet[n >> 18];
        result += kBase64Alphabet[(n >> 12) & 63];
        result += kBase64Alphabet[(n >> 6) & 63];
        result += kBase64Alphabet[n & 63];
    }
    const size_t left = length - i;
    if (left == 1)
    {
        // Eight bits fill one character and two bits of the next, whose low four bits stay zero:
        // 4D becomes "TQ==".
        result += kBase64Alphabet[bytes[i] >> 2];
        result += kBase64Alphabet[(bytes[i] << 4) & 63];
        result += "==";
    }
    else if (left == 2)
    {
        // Sixteen bits fill two characters and four bits of the third: 4D 61 becomes "TWE=".
        result += kBase64Alphabet[bytes[i] >> 2];
        result += kBase64Alphabet[((bytes[i] << 4) | (bytes[i + 1] >> 4)) & 63];
        result += kBase64Alphabet[(bytes[i + 1] << 2) & 63];
        result += '=';
    }
    return result;
}

nb::string ToBase64(const char* text)
{
    return text == nullptr ? nb::string() : ToBase64(text, std::strlen(text));
}

nb::string ToBase64(const nb::string& data)
{
    return ToBase64(data.data(), data.size());
}

// Malformed text gives an empty vector, the same as empty text; only the log entry tells them
// apart.
std::vector<uint8_t> Base64Decode(const char* text, size_t length)
{
    std::vector<uint8_t> result;
    if (text == nullptr || length == 0)
        return result;
    if (length % 4 != 0)
    {
        // Decoding only the whole groups would hand back a silently shortened result.
        LogError(__FILE__, __LINE__, "Base64Decode", 0, "Invalid Length of Base 64 text!");
        return result;
    }
    // The length is now at least 4, so both characters looked at below exist. Eight characters
    // ending in "==" reserve 6 - 2 = 4 bytes.
    size_t reserved = length / 4 * 3;
    reserved -= text[length - 1] == '=' ? 1 : 0;
    reserved -= text[length - 2] == '=' ? 1 : 0;
    result.reserve(reserved);

    uint32_t group = 0;
    size_t inGroup = 0;
    for (size_t i = 0; i < length; ++i)
    {
        const char c = text[i];
        if (c == '=')
        {
            // One padding character is accepted only as the very last one, after three values.
            // They hold 18 bits: two bytes and two spare bits that the shifts drop.
            if (i == length - 1 && inGroup == 3)
            {
                result.push_back(static_cast<uint8_t>(group >> 10));
                result.push_back(static_cast<uint8_t>(group >> 2));
                return result;
            }
            // Two values hold 12 bits, of which the low four are dropped. "TQ==" gives 19 * 64 +
            // 16 = 1232, and 1232 >> 4 is 0x4D.
            if (i == length - 2 && inGroup == 2)
            {
                result.push_back(static_cast<uint8_t>(group >> 4));
                return result;
            }
            LogError(__FILE__, __LINE__, "Base64Decode", 0, "Invalid Padding in Base 64!");
            return {};
        }
        const int value = Base64Value(c);
        // Spaces and line breaks are rejected too, so wrapped text must be joined beforehand.
        // Bytes decoded so far are discarded.
        if (value < 0)
        {
            LogError(__FILE__, __LINE__, "Base64Decode", 0, "Non-Valid Character in Base 64!");
            return {};
        }
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++inGroup == 4)
        {
            result.push_back(static_cast<uint8_t>(group >> 16));
            result.push_back(static_cast<uint8_t>(group >> 8));
            result.push_back(static_cast<uint8_t>(group));
            group = 0;
            inGroup = 0;
        }
    }
    // Reached only by text without padding. Its length is a multiple of 4, so no partial group is
    // left over.
    return result;
}

nb::string FromBase64(const char* text, size_t length)
{
    // Built from the byte range, so zero bytes inside the decoded data are kept.
    const std::vector<uint8_t> bytes = Base64Decode(text, length);
    return nb::string(bytes.begin(), bytes.end());
}

nb::string FromBase64(const char* text)
{
    return text == nullptr ? nb::string() : FromBase64(text, std::strlen(text));
}

nb::string FromBase64(const nb::string& text)
{
    return FromBase64(text.data(), text.size());
}

void Sha1(unsigned char digest[20], const void* data, unsigned int length)
{
    // The start values defined for SHA-1; changing one changes every digest.
    uint32_t state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t offset = 0;
    for (; bytes != nullptr && offset + 64 <= length; offset += 64)
        Sha1Block(state, bytes + offset);

    // The last block(s): the remaining bytes, 0x80, zeros, and the bit length big-endian.
    unsigned char tail[128] = {};
    // Null data is hashed as an empty message, whatever length says.
    const size_t remaining = bytes != nullptr ? length - offset : 0;
    if (remaining > 0)
        std::memcpy(tail, bytes + offset, remaining);
    tail[remaining] = 0x80;
    // The 0x80 byte and the 8-byte length must fit behind the remaining bytes. 55 still fit one
    // block (55 + 1 + 8 = 64); 56 need a second.
    const size_t tailLength = remaining + 1 + 8 <= 64 ? 64 : 128;
    // Widened before multiplying, since length * 8 passes 32 bits from 512 MiB on.
    const uint64_t bitLength = static_cast<uint64_t>(bytes != nullptr ? length : 0) * 8;
    for (int i = 0; i < 8; ++i)
        tail[tailLength - 1 - i] = static_cast<unsigned char>(bitLength >> (8 * i));
    Sha1Block(state, tail);
    if (tailLength == 128)
        Sha1Block(state, tail + 64);

    for (int i = 0; i < 5; ++i)
    {
        digest[4 * i] = static_cast<unsigned char>(state[i] >> 24);
        digest[4 * i + 1] = static_cast<unsigned char>(state[i] >> 16);
        digest[4 * i + 2] = static_cast<unsigned char>(state[i] >> 8);
        digest[4 * i + 3] = static_cast<unsigned char>(state[i]);
    }
}

uint32_t Fnv1aHash(const char* text)
{
    // Null hashes like an empty string, giving the start value 0x811C9DC5.
    return text == nullptr ? Fnv1aHash(nullptr, 0) : Fnv1aHash(text, std::strlen(text));
}

uint32_t Fnv1aHash(const void* data, size_t length)
{
    uint32_t hash = 0x811C9DC5u;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; bytes != nullptr && i < length; ++i)
    {
        // XOR before multiplying is what makes this FNV-1a; the reverse order is a different hash.
        // The product wraps modulo 2^32 as intended.
        hash ^= bytes[i];
        hash *= 0x01000193u;
    }
    return hash;
}

// The count of leading one bits in the first byte tells how many bytes follow; the value comes
// after them, big-endian. 300 (0x12C) becomes 81 2C, and with a minimumLength of 4 it becomes E0
// 00 01 2C.
unsigned int EncodeMBSize(uint32_t value, unsigned char out[5], unsigned int minimumLength)
{
    unsigned int length;
    // Each further byte adds seven bits of room, up to 28 bits in four bytes; larger values take
    // the five-byte form.
    if (value <= 0x7F)
        length = 1;
    else if (value <= 0x3FFF)
        length = 2;
    else if (value <= 0x1FFFFF)
        length = 3;
    else if (value <= 0x0FFFFFFF)
        length = 4;
    else
        length = 5;
    // A minimum can only lengthen the form, and is capped at 5 because out holds no more. The
    // decoder reads the longer forms to the same value.
    if (minimumLength > length)
        length = minimumLength > 5 ? 5 : minimumLength;

    switch (length)
    {
    case 1:
        out[0] = static_cast<unsigned char>(value);
        break;
    case 2:
        out[0] = static_cast<unsigned char>(0x80 | (value >> 8));
        out[1] = static_cast<unsigned char>(value);
        break;
    case 3:
        out[0] = static_cast<unsigned char>(0xC0 | (value >> 16));
        out[1] = static_cast<unsigned char>(value >> 8);
        out[2] = static_cast<unsigned char>(value);
        break;
    case 4:
        out[0] = static_cast<unsigned char>(0xE0 | (value >> 24));
        out[1] = static_cast<unsigned char>(value >> 16);
        out[2] = static_cast<unsigned char>(value >> 8);
        out[3] = static_cast<unsigned char>(value);
        break;
    default:
        // This form keeps no value bits in the first byte; all 32 are in the four that follow.
        out[0] = 0xF0;
        out[1] = static_cast<unsigned char>(value >> 24);
        out[2] = static_cast<unsigned char>(value >> 16);
        out[3] = static_cast<unsigned char>(value >> 8);
        out[4] = static_cast<unsigned char>(value);
        break;
    }
    return length;
}

// Counts leading one bits: 0x2C gives 1, 0x81 gives 2, 0xF0 gives 5. Bytes from 0xF8 up give 6,
// which no encoded size uses and DecodeMBSize answers with 0.
unsigned int GetMBSizeLength(unsigned char firstByte)
{
    unsigned int ones = 0;
    while (ones < 5 && (firstByte & (0x80u >> ones)) != 0)
        ++ones;
    return ones + 1;
}

// length has to be the one GetMBSizeLength gives for bytes[0], with that many bytes readable,
// because the masks strip exactly that form's prefix bits.
unsigned int DecodeMBSize(uint32_t& value, unsigned int length, const unsigned char* bytes)
{
    switch (length)
    {
    case 1:
        value = bytes[0] & 0x7Fu;
        return 1;
    case 2:
        value = (bytes[0] & 0x3Fu) << 8 | bytes[1];
        return 2;
    case 3:
        value = (bytes[0] & 0x1Fu) << 16 | static_cast<uint32_t>(bytes[1]) << 8 | bytes[2];
        return 3;
    case 4:
        value = (bytes[0] & 0x0Fu) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
        return 4;
    case 5:
        value = static_cast<uint32_t>(bytes[1]) << 24 | static_cast<uint32_t>(bytes[2]) << 16 |
                static_cast<uint32_t>(bytes[3]) << 8 | bytes[4];
        return 5;
    default:
        value = 0;
        return 0;
    }
}

// Looks at the first byte before knowing the length, so at least one byte must be readable, and up
// to four more as it demands.
unsigned int DecodeMBSize(uint32_t& value, const unsigned char* bytes)
{
    return DecodeMBSize(value, GetMBSizeLength(bytes[0]), bytes);
}

unsigned int WriteMBSize(uint32_t value, const std::shared_ptr<IStreamWriter>& writer,
                         unsigned int minimumLength)
{
    if (!writer)
        return 0;
    unsigned char bytes[5];
    const unsigned int length = EncodeMBSize(value, bytes, minimumLength);
    // Returns what the writer reports, so a result below the encoded length means an incomplete
    // prefix.
    return writer->Write(static_cast<const void*>(bytes), length);
}

unsigned int ReadMBSize(uint32_t& value, const std::shared_ptr<IStreamReader>& reader)
{
    value = 0;
    if (!reader)
        return 0;
    unsigned char bytes[5] = {};
    uint8_t first = 0;
    if (reader->Read(first) != 1)
        return 0;
    bytes[0] = first;
    const unsigned int length = GetMBSizeLength(first);
    // Stops first bytes from 0xF8 up, which also keeps the read below within the four places left
    // in bytes.
    if (length > 5)
        return 0;
    const uint32_t rest = length > 1 ? reader->Read(static_cast<void*>(bytes + 1), length - 1) : 0;
    if (rest != length - 1)
        return 1 + rest; // a short prefix: the value stays 0 rather than decode unread bytes
    return DecodeMBSize(value, length, bytes);
}

void SwapBytes(uint16_t& value)
{
    // The operands are widened to int, and the cast drops the bits shifted above 16: 0x1234
    // becomes 0x3412.
    value = static_cast<uint16_t>((value >> 8) | (value << 8));
}

void SwapBytes(int16_t& value)
{
    // Goes through the unsigned type because shifting a negative value right would drag copies of
    // its sign bit into the low byte.
    auto bits = static_cast<uint16_t>(value);
    SwapBytes(bits);
    value = static_cast<int16_t>(bits);
}

void SwapBytes(uint32_t& value)
{
    value = __builtin_bswap32(value);
}

void SwapBytes(int32_t& value)
{
    auto bits = static_cast<uint32_t>(value);
    SwapBytes(bits);
    value = static_cast<int32_t>(bits);
}

void SwapBytes(uint64_t& value)
{
    value = __builtin_bswap64(value);
}

void SwapBytes(int64_t& value)
{
    auto bits = static_cast<uint64_t>(value);
    SwapBytes(bits);
    value = static_cast<int64_t>(bits);
}

bool IsLittleEndian()
{
    const uint16_t one = 1;
    unsigned char first = 0;
    // Copies the byte at the lowest address of the number 1; it is 1 only when the low byte is
    // stored first.
    std::memcpy(&first, &one, 1);
    return first == 1;
}
} // namespace Util
} // namespace nbprv
