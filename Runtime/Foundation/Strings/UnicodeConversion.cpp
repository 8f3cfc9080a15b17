/*
 * Decodes and encodes UTF-8 through a few shared helpers: the lead byte gives the sequence length,
 * a legality test refuses malformed sequences, and one subtraction strips the marker bits. The
 * lenient converters serve ordinary text and fold or drop what does not fit. A second pair maps
 * each malformed byte to a lone low surrogate and back, so that such text survives the round trip.
 * No function keeps state between calls.
 */
#include "Runtime/Foundation/Strings/UnicodeConversion.h"

#include <cstdint>

namespace
{
// Sequence length by lead byte (0x80-0xBF count as 1 and are refused as illegal leads).
int TrailingBytesFor(uint8_t lead)
{
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

// What the lead byte contributes beyond its 6-bit groups, by number of trailing bytes.
const uint32_t kOffsetsFromUTF8[6] = {0x00000000u, 0x00003080u, 0x000E2080u,
                                      0x03C82080u, 0xFA082080u, 0x82082080u};

bool IsLegalUTF8(const uint8_t* source, int length)
{
    // Five- and six-byte forms have a length in the table but are never legal.
    if (length > 4)
        return false;
    const uint8_t lead = source[0];
    for (int i = 1; i < length; ++i)
        if (source[i] < 0x80 || source[i] > 0xBF)
            return false;
    // Some leads narrow the second byte. After E0 a value below A0, and after F0 one below 90,
    // would be an overlong form; after ED, A0 and up would encode a surrogate; after F4, 90 and up
    // would exceed U+10FFFF.
    if (length >= 2)
    {
        const uint8_t second = source[1];
        if (lead == 0xE0 && second < 0xA0)
            return false;
        if (lead == 0xED && second >= 0xA0)
            return false;
        if (lead == 0xF0 && second < 0x90)
            return false;
        if (lead == 0xF4 && second >= 0x90)
            return false;
    }
    // Refuses a continuation byte as lead, C0 and C1, which could only start overlong forms, and
    // everything above F4.
    return !((lead >= 0x80 && lead < 0xC2) || lead > 0xF4);
}

// Does not check for surrogates: a lone one takes the three-byte branch, which the UTF-16
// converters count on.
void AppendUTF8(std::string& out, uint32_t code)
{
    if (code < 0x80)
        out += char(code);
    else if (code < 0x800)
    {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    }
    else if (code > 0xFFFF)
    {
        // U+1F600 becomes F0 9F 98 80.
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
    else
    {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}
} // namespace

bool ConvertUTF8ToUTF16(const char* utf8, size_t length, char16_t* utf16, size_t& outLength)
{
    outLength = 0;
    const uint8_t* source = reinterpret_cast<const uint8_t*>(utf8);
    size_t position = 0;
    size_t written = 0;
    while (position < length)
    {
        const int trailing = TrailingBytesFor(source[position]);
        // Must precede the legality test, which reads all the trailing bytes: with two bytes left,
        // a three-byte lead stops here.
        if (size_t(trailing) >= length - position)
            break; // cut inside the last character: keep what was converted
        if (!IsLegalUTF8(source + position, trailing + 1))
            return false;
        uint32_t code = 0;
        for (int i = 0; i <= trailing; ++i)
        {
            if (i > 0)
                code <<= 6;
            // Whole bytes are added, marker bits included, and the offset removes all the markers
            // at once. C3 A9 sums to 0x3169, and less 0x3080 that is 0xE9.
            code += source[position + size_t(i)];
        }
        code -= kOffsetsFromUTF8[trailing];
        position += size_t(trailing) + 1;
        if (code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF))
            code = 0xFFFD;
        utf16[written++] = char16_t(code);
    }
    // Set only on success; after a failure it is still 0, although the buffer may already hold
    // some units.
    outLength = written;
    return true;
}

bool ConvertUTF16ToUTF8(const char16_t* utf16, size_t length, std::string& utf8)
{
    utf8.clear();
    utf8.reserve(length * 4);
    for (size_t i = 0; i < length; ++i)
    {
        uint32_t code = utf16[i];
        // A high surrogate as the last unit has no partner to read, so it falls through and is
        // written alone.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF)
        {
            // D83D DE00 gives 0xF400 + 0x200 + 0x10000 = 0x1F600.
            code = ((code - 0xD800) << 10) + (uint32_t(utf16[i + 1]) - 0xDC00) + 0x10000;
            ++i;
        }
        AppendUTF8(utf8, code);
    }
    return true;
}

namespace
{
// The length of the well-formed sequence at the position, or 0 when there is none.
size_t WellFormedSequenceLength(const uint8_t* source, size_t remaining)
{
    const size_t length = size_t(TrailingBytesFor(source[0])) + 1;
    // The length table counts a continuation byte as a sequence of one, so it is turned away here.
    if (source[0] >= 0x80 && source[0] < 0xC0)
        return 0;
    // The length is tested first, so that the legality test never reads past the remaining bytes.
    return length <= remaining && IsLegalUTF8(source, int(length)) ? length : 0;
}
} // namespace

bool IsValidUTF8(const char* text, size_t length)
{
    const uint8_t* source = reinterpret_cast<const uint8_t*>(text);
    for (size_t position = 0; position < length;)
    {
        const size_t sequence = WellFormedSequenceLength(source + position, length - position);
        if (sequence == 0)
            return false;
        position += sequence;
    }
    return true;
}

std::string EscapeInvalidUTF8(const std::string& text)
{
    // A "%" already in the text is not escaped, so the result cannot be turned back without doubt.
    if (IsValidUTF8(text))
        return text;
    static const char kHex[] = "0123456789ABCDEF";
    const uint8_t* source = reinterpret_cast<const uint8_t*>(text.data());
    std::string escaped;
    escaped.reserve(text.size() + 8);
    for (size_t position = 0; position < text.size();)
    {
        const size_t sequence = WellFormedSequenceLength(source + position, text.size() - position);
        if (sequence == 0)
        {
            escaped += '%';
            escaped += kHex[source[position] >> 4];
            escaped += kHex[source[position] & 0x0F];
            // Only one byte is given up, so a good sequence right behind it is still found: E2 41
            // becomes "%E2A".
            ++position;
            continue;
        }
        escaped.append(text, position, sequence);
        position += sequence;
    }
    return escaped;
}

std::u16string UTF8ToUTF16KeepingInvalidBytes(const std::string& text)
{
    const uint8_t* source = reinterpret_cast<const uint8_t*>(text.data());
    std::u16string result;
    result.reserve(text.size());
    for (size_t position = 0; position < text.size();)
    {
        const size_t sequence = WellFormedSequenceLength(source + position, text.size() - position);
        if (sequence == 0)
        {
            // An ASCII byte always forms a sequence of its own, so only bytes from 0x80 up come
            // here and the unit falls in U+DC80-U+DCFF.
            result += char16_t(0xDC00 + source[position]);
            ++position;
            continue;
        }
        uint32_t code = 0;
        for (size_t i = 0; i < sequence; ++i)
            code = (code << 6) + source[position + i];
        code -= kOffsetsFromUTF8[sequence - 1];
        position += sequence;
        if (code > 0xFFFF)
        {
            // U+1F600 leaves 0xF600, whose upper ten bits give D83D and whose lower ten give DE00.
            code -= 0x10000;
            result += char16_t(0xD800 + (code >> 10));
            result += char16_t(0xDC00 + (code & 0x3FF));
        }
        else
            result += char16_t(code);
    }
    return result;
}

namespace
{
bool IsHighSurrogate(uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
} // namespace

std::string UTF16ToUTF8RestoringInvalidBytes(const char16_t* utf16, size_t length)
{
    std::string utf8;
    utf8.reserve(length * 3);
    for (size_t i = 0; i < length; ++i)
    {
        uint32_t code = utf16[i];
        // Pairs must be tested before kept bytes, because the low half of a real pair can lie in
        // the same range: U+10080 is D800 DC80.
        if (IsHighSurrogate(code) && i + 1 < length && IsLowSurrogate(utf16[i + 1]))
        {
            code = ((code - 0xD800) << 10) + (uint32_t(utf16[i + 1]) - 0xDC00) + 0x10000;
            ++i;
        }
        else if (code >= 0xDC80 && code <= 0xDCFF)
        {
            utf8 += char(code - 0xDC00);
            continue;
        }
        AppendUTF8(utf8, code);
    }
    return utf8;
}

bool HasKeptInvalidBytes(const char16_t* utf16, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        // Skips whole pairs, in the same order as UTF16ToUTF8RestoringInvalidBytes, so that both
        // agree on what a kept byte is.
        if (IsHighSurrogate(utf16[i]) && i + 1 < length && IsLowSurrogate(utf16[i + 1]))
            ++i;
        else if (utf16[i] >= 0xDC80 && utf16[i] <= 0xDCFF)
            return true;
    }
    return false;
}

std::string WideStringToUTF8(const char16_t* text)
{
    std::string result;
    if (text == nullptr)
        return result;
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    if (!ConvertUTF16ToUTF8(text, length, result))
        result.clear();
    return result;
}

std::u16string UTF8ToWideString(const char* text)
{
    std::u16string result;
    if (text == nullptr)
        return result;
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    // A sequence never yields more units than it has bytes, so the byte count is room enough; the
    // string is cut to the written units afterwards.
    result.resize(length);
    size_t written = 0;
    if (!ConvertUTF8ToUTF16(text, length, result.data(), written))
        written = 0;
    result.resize(written);
    return result;
}
