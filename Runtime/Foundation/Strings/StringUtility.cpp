/*
 * Builds strings and numbers from text without keeping state between calls. Formatting prints into
 * a stack buffer and copies out what fitted, and the prefix and suffix tests settle the lengths
 * before they look at characters. The numeric parsers walk zero-terminated text by hand and report
 * how far they came. Hexadecimal conversion rests on one digit table lookup each way, and the
 * version packer reduces its text to decimal digits that each fit a nibble.
 */
#include "Runtime/Foundation/Strings/StringUtility.h"

#include "Runtime/Foundation/Strings/AsciiCase.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string VFormat(const char* format, va_list arguments)
{
    char buffer[10240];
    const int written = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    // A negative result is an encoding error, and the buffer then holds nothing to rely on.
    if (written < 0)
        return std::string();
    // vsnprintf returns the length the whole output would have had, not what it stored. A
    // 12000-character result is therefore clamped to 10239, so that the copy stays inside the
    // buffer and leaves out the terminator.
    return std::string(buffer, std::min<size_t>(size_t(written), sizeof(buffer) - 1));
}

std::string Format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = VFormat(format, arguments);
    va_end(arguments);
    return text;
}

std::string FloatToString(float value, const char* format)
{
    // Handled before printing because printf has its own spellings for these values ("nan",
    // "inf"), which the caller's format could also change.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    char buffer[256];
    const int written = std::snprintf(buffer, sizeof(buffer), format, double(value));
    if (written < 0)
        return std::string();
    // The same clamp as in VFormat: at most 255 characters survive.
    return std::string(buffer, std::min<size_t>(size_t(written), sizeof(buffer) - 1));
}

std::string IntToString(int value)
{
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer), "%i", value);
    return buffer;
}

std::string Append(const char* first, const char* second)
{
    const size_t a = std::strlen(first), b = std::strlen(second);
    std::string text;
    text.reserve(a + b);
    text.append(first, a);
    text.append(second, b);
    return text;
}

std::string AppendToString(const std::string& first, const char* second)
{
    return first + second;
}

std::string JoinWithSeparator(const std::string& first, const std::string& separator,
                              const std::string& second)
{
    // With one side empty the sum is just the other side, so no separator is left dangling: "" and
    // "b" give "b".
    if (first.empty() || second.empty())
        return first + second;
    return first + separator + second;
}

std::string TrimString(const std::string& text, const char* characters)
{
    const size_t begin = text.find_first_not_of(characters);
    // Empty text, or text made only of the set's characters. Past this point the search from the
    // end is sure to find something.
    if (begin == std::string::npos)
        return std::string();
    const size_t end = text.find_last_not_of(characters);
    // For "  ab " begin is 2 and end is 3, so two characters are kept.
    return text.substr(begin, end - begin + 1);
}

void SplitStringByDelimiter(const std::string& text, char delimiter, std::vector<std::string>& out,
                            int maximum)
{
    size_t position = 0;
    // The maximum counts down with each piece taken, and 1 means that only the rest may follow.
    // "a,b,c" with a maximum of 2 takes "a" and leaves "b,c" whole. Starting from 0 the countdown
    // moves away from 1, so there is no limit.
    while (maximum != 1)
    {
        const size_t found = text.find(delimiter, position);
        if (found == std::string::npos)
            break;
        // Adjacent delimiters enclose an empty piece, which is neither stored nor counted against
        // the maximum.
        if (found > position)
        {
            out.push_back(text.substr(position, found - position));
            --maximum;
        }
        position = found + 1;
    }
    // The rest starts at its first non-empty piece: delimiters right after the last piece
    // taken would only make empty pieces.
    if (position > 0)
        while (position < text.size() && text[position] == delimiter)
            ++position;
    if (position < text.size())
        out.push_back(text.substr(position));
}

bool BeginsWith(const char* text, const char* prefix)
{
    // strncmp stops at the terminator of a shorter text, so nothing behind it is read. An empty
    // prefix matches any text.
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool BeginsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool BeginsWithCaseInsensitive(const std::string& text, const std::string& prefix)
{
    // The size test must come first, because the comparison reads prefix.size() characters of
    // text.
    return text.size() >= prefix.size() &&
           EqualsIgnoringASCIICase(text.data(), prefix.size(), prefix.data(), prefix.size());
}

bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    // Without this test the subtraction below would wrap around and point outside the text.
    if (textLength < suffixLength)
        return false;
    return std::memcmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return EndsWith(text.data(), text.size(), suffix.data(), suffix.size());
}

int StrCmp(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        // Compared as unsigned so that bytes from 0x80 up sort after ASCII whether or not char is
        // signed.
        const unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        // One zero test is enough, since both bytes are equal when it decides. "a" against "ab"
        // ends with 0 - 98 = -98.
        if (ca != cb || ca == 0)
            return int(ca) - int(cb);
    }
}

int StrICmp(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        // The result is the difference of the folded bytes: "B" against "a" gives 98 - 97 = 1.
        const unsigned char ca = static_cast<unsigned char>(ToLowerASCII(*a));
        const unsigned char cb = static_cast<unsigned char>(ToLowerASCII(*b));
        if (ca != cb || ca == 0)
            return int(ca) - int(cb);
    }
}

int StringToInt(const char* text)
{
    return std::atoi(text);
}

float StringToFloat(const char* text, int* consumed)
{
    const char* p = text;
    bool negative = false;
    // Either sign is stepped over, but only a minus sets the flag.
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    double value = 0.0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10.0 + (*p - '0');
    if (*p == '.')
    {
        ++p;
        // ".25" adds 2 * 0.1 and 5 * 0.01. The sum stays in double and is rounded to float once,
        // at the end.
        double factor = 0.1;
        for (; *p >= '0' && *p <= '9'; ++p)
        {
            value += (*p - '0') * factor;
            factor *= 0.1;
        }
    }
    // For "-1.5x" this is 4. Text without digits gives a zero value, yet a sign or point still
    // counts as consumed.
    if (consumed != nullptr)
        *consumed = int(p - text);
    return static_cast<float>(negative ? -value : value);
}

// The point and the comma share one flag, so "1,234.5" is refused at its second mark, with
// examined at 5.
bool IsNumberText(const char* text, int* examined)
{
    int i = 0;
    bool digit = false, mark = false;
    for (; text[i] != '\0'; ++i)
    {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            digit = true;
        else if ((c == '+' || c == '-') && i == 0)
            continue;
        else if ((c == '.' || c == ',') && !mark)
            mark = true;
        else
        {
            if (examined != nullptr)
                *examined = i;
            return false;
        }
    }
    // Reached at the terminator, so examined is the full length even when the answer is false for
    // want of a digit, as for "+".
    if (examined != nullptr)
        *examined = i;
    return digit;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

namespace
{
// A digit's value, 0 for a character that is no hexadecimal digit.
int HexDigit(char c)
{
    const int value = HexDigitValue(c);
    return value < 0 ? 0 : value;
}
} // namespace

void HexToBytes(const char* hex, size_t byteCount, uint8_t* out)
{
    // Reads exactly 2 * byteCount characters and does not look for a terminator. "7F" gives 7 << 4
    // | 15 = 127, and a character that is no digit counts as 0.
    for (size_t i = 0; i < byteCount; ++i)
        out[i] = static_cast<uint8_t>(HexDigit(hex[2 * i]) << 4 | HexDigit(hex[2 * i + 1]));
}

size_t BytesToHex(const uint8_t* bytes, size_t count, char* out)
{
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i)
    {
        // Writes 2 * count characters and no terminator, so the caller's buffer must hold that
        // many.
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    return count;
}

std::string BytesToHexString(const void* bytes, size_t count)
{
    // Sized in full beforehand, because BytesToHex writes in place and cannot grow the string.
    std::string text(count * 2, '0');
    BytesToHex(static_cast<const uint8_t*>(bytes), count, &text[0]);
    return text;
}

// "4.7.2p3" gives 0x0472A003: major 04, minor 7, patch 2, type 10 and revision 003.
uint32_t PackVersionNumber(const std::string& version)
{
    if (version.empty())
        return 0;
    const char* text = version.c_str();
    // The double modulo brings any character into 0-9, so that no field spills into the next
    // nibble: '-' is -3 and becomes 7.
    auto digit = [](char c) { return ((static_cast<int>(c) - '0') % 10 + 10) % 10; };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    int majorTens = 0;
    int majorOnes = digit(text[0]);
    size_t i = 1;
    // A second digit turns the first into the tens: "12.1" has major 1 and 2.
    if (isDigit(text[1]))
    {
        majorTens = majorOnes;
        majorOnes = digit(text[1]);
        i = 2;
    }
    int parts[2] = {0, 0};
    bool ended = false;
    for (int part = 0; part < 2 && !ended; ++part)
    {
        // A missing part stays 0 and the position does not move, so in "5b2" the letter is read
        // right after the major number.
        if (text[i] != '.')
            continue;
        ++i;
        // In "4." the terminator must not be read as a digit: it would count as 2, and the
        // position would move past the end.
        if (text[i] == '\0')
        {
            ended = true;
            break;
        }
        parts[part] = digit(text[i]);
        ++i;
    }
    // A text that ends before the release letter is a release ("r") of revision 0.
    int releaseType = 8;
    int revision = 0;
    if (!ended && text[i] != '\0')
    {
        switch (text[i])
        {
        case 'd':
        case 'D':
            releaseType = 2;
            break;
        case 'a':
        case 'A':
            releaseType = 4;
            break;
        case 'b':
        case 'B':
            releaseType = 6;
            break;
        case 'f':
        case 'F':
        case 'r':
        case 'R':
            releaseType = 8;
            break;
        case 'p':
        case 'P':
            releaseType = 10;
            break;
        default:
            releaseType = 0;
            break;
        }
        ++i;
        for (int n = 0; n < 3 && text[i] != '\0'; ++n, ++i)
            revision = revision * 10 + (static_cast<int>(text[i]) - '0');
    }
    // Characters other than digits can make the revision negative, so each place is folded into
    // 0-9 as above.
    const uint32_t hundreds = static_cast<uint32_t>(((revision / 100) % 10 + 10) % 10);
    const uint32_t tens = static_cast<uint32_t>(((revision / 10) % 10 + 10) % 10);
    const uint32_t ones = static_cast<uint32_t>((revision % 10 + 10) % 10);
    return (static_cast<uint32_t>(majorTens) << 28) | (static_cast<uint32_t>(majorOnes) << 24) |
           (static_cast<uint32_t>(parts[0]) << 20) | (static_cast<uint32_t>(parts[1]) << 16) |
           (static_cast<uint32_t>(releaseType) << 12) | (hundreds << 8) | (tens << 4) | ones;
}
