#include "Plugin/kernel/Utilities/TextUtils.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utf8.h>

#include "Plugin/kernel/Logger/Log.h"

namespace nbprv
{
namespace Util
{
namespace
{
// Windows-1250 bytes 0x80..0xFF; the five bytes the code page leaves unassigned map to the
// code point of the same number.
const uint16_t kCp1250High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

uint32_t Cp1250CodePoint(unsigned char byte)
{
    return byte < 0x80 ? byte : kCp1250High[byte - 0x80];
}

size_t Length(const char* text)
{
    return text ? std::strlen(text) : 0;
}

size_t Length(const char16_t* text)
{
    size_t length = 0;
    if (text)
        while (text[length] != 0)
            ++length;
    return length;
}

// Decodes the next code point of [it, end) with the validating decoder. On failure returns the
// decoder's error text and leaves it where it was.
const char* DecodeNext(const char*& it, const char* end, uint32_t& codePoint)
{
    try
    {
        codePoint = utf8::next(it, end);
        return nullptr;
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
}

void AppendUtf8(nb::string& out, uint32_t codePoint)
{
    utf8::unchecked::append(codePoint, std::back_inserter(out));
}

bool IsEncodable(uint32_t codePoint)
{
    return codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

uint32_t AsciiUpper(uint32_t c)
{
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

uint32_t AsciiLower(uint32_t c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// The C library's case mapping in the "C" locale changes the ASCII letters only.
nb::string MapUtf8(const char* text, size_t length, uint32_t (*map)(uint32_t), const char* function)
{
    nb::string result;
    if (!text)
        return result;
    const char* it = text;
    const char* end = text + length;
    while (it < end)
    {
        uint32_t codePoint = 0;
        if (const char* error = DecodeNext(it, end, codePoint))
        {
            LogError(__FILE__, __LINE__, function, 0, "\"%.*s\" is not valid UTF-8 string. Error: %s",
                     static_cast<int>(length > INT_MAX ? INT_MAX : length), text, error);
            break;
        }
        AppendUtf8(result, codePoint <= 0xFFFF ? map(codePoint) : codePoint);
    }
    return result;
}

nb::wstring MapWide(const char16_t* text, size_t length, uint32_t (*map)(uint32_t))
{
    nb::wstring result;
    if (!text)
        return result;
    result.reserve(length);
    for (size_t i = 0; i < length; ++i)
        result.push_back(static_cast<char16_t>(map(text[i])));
    return result;
}

// Reads the decimal form: at most the first 20 characters, by strtoll's rules.
bool ParseDecimal(const char* text, size_t length, long long& value)
{
    char buffer[21] = {};
    const size_t count = length < 20 ? length : 20;
    if (count > 0)
        std::memcpy(buffer, text, count);
    errno = 0;
    const long long parsed = std::strtoll(buffer, nullptr, 10);
    if (errno == ERANGE)
        return false;
    value = parsed;
    return true;
}

template <typename T> bool ParseHexDigits(const char* text, size_t length, T& out)
{
    if (!text || length < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return false;
    T value = 0;
    for (size_t i = 2; i < length; ++i)
    {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        value = static_cast<T>(value * 16u + digit); // excess leading digits wrap away
    }
    out = value;
    return true;
}

// Compares the first length characters of text with word the way a length-bounded C string
// comparison does: a leading part of the word matches, and so does an empty text.
bool BoundedEquals(const char* text, size_t length, const char* word, bool ignoreCase)
{
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char a = static_cast<unsigned char>(text[i]);
        const unsigned char b = static_cast<unsigned char>(*word);
        if ((ignoreCase ? AsciiLower(a) : a) != (ignoreCase ? AsciiLower(b) : b))
            return false;
        if (a == 0)
            return true;
        ++word;
    }
    return true;
}

bool ParseFloating(const char* text, size_t length, double& value)
{
    // Only the given characters are read: the text need not be terminated.
    const nb::string copy(text ? text : "", text ? length : 0);
    errno = 0;
    const double parsed = std::strtod(copy.c_str(), nullptr);
    if (errno == ERANGE)
        return false;
    value = parsed;
    return true;
}
} // namespace

nb::string ToUpper(const char* text, size_t length)
{
    return MapUtf8(text, length, AsciiUpper, "nbprv::Util::ToUpper");
}
nb::string ToUpper(const char* text)
{
    return ToUpper(text, Length(text));
}
nb::string ToUpper(const nb::string& text)
{
    return ToUpper(text.data(), text.size());
}
nb::string ToLower(const char* text, size_t length)
{
    return MapUtf8(text, length, AsciiLower, "nbprv::Util::ToLower");
}
nb::string ToLower(const char* text)
{
    return ToLower(text, Length(text));
}
nb::string ToLower(const nb::string& text)
{
    return ToLower(text.data(), text.size());
}

nb::wstring ToUpper(const char16_t* text, size_t length)
{
    return MapWide(text, length, AsciiUpper);
}
nb::wstring ToUpper(const char16_t* text)
{
    return ToUpper(text, Length(text));
}
nb::wstring ToUpper(const nb::wstring& text)
{
    return ToUpper(text.data(), text.size());
}
nb::wstring ToLower(const char16_t* text, size_t length)
{
    return MapWide(text, length, AsciiLower);
}
nb::wstring ToLower(const char16_t* text)
{
    return ToLower(text, Length(text));
}
nb::wstring ToLower(const nb::wstring& text)
{
    return ToLower(text.data(), text.size());
}

nb::wstring ToWideString(const char* text, size_t length)
{
    nb::wstring result;
    if (!text)
        return result;
    result.reserve(length);
    const char* it = text;
    const char* end = text + length;
    while (it < end)
    {
        uint32_t codePoint = 0;
        if (const char* error = DecodeNext(it, end, codePoint))
        {
            LogError(__FILE__, __LINE__, "nbprv::Util::ToWideString", 0,
                     "\"%.*s\" is not valid UTF-8 string. Error: %s",
                     static_cast<int>(length > INT_MAX ? INT_MAX : length), text, error);
            break;
        }
        if (codePoint <= 0xFFFF)
        {
            result.push_back(static_cast<char16_t>(codePoint));
        }
        else
        {
            codePoint -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
        }
    }
    return result;
}
nb::wstring ToWideString(const char* text)
{
    return ToWideString(text, Length(text));
}
nb::wstring ToWideString(const nb::string& text)
{
    return ToWideString(text.data(), text.size());
}

nb::string ToString(const char16_t* text, size_t length)
{
    nb::string result;
    if (!text)
        return result;
    result.reserve(length);
    for (size_t i = 0; i < length; ++i)
    {
        uint32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDFFF)
        {
            const bool paired =
                unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
            if (!paired)
            {
                LogError(__FILE__, __LINE__, "nbprv::Util::ToString", 0,
                         "Text is not valid UTF-16 string (unit 0x%04X at %zu). Error: Invalid code point",
                         unit, i);
                break;
            }
            unit = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
            ++i;
        }
        AppendUtf8(result, unit);
    }
    return result;
}
nb::string ToString(const char16_t* text)
{
    return ToString(text, Length(text));
}
nb::string ToString(const nb::wstring& text)
{
    return ToString(text.data(), text.size());
}

nb::string ToNarrowString(const char16_t* text, size_t length)
{
    nb::string result;
    if (!text)
        return result;
    result.reserve(length);
    for (size_t i = 0; i < length; ++i)
        result.push_back(static_cast<char>(text[i] & 0xFF));
    return result;
}
nb::string ToNarrowString(const char16_t* text)
{
    return ToNarrowString(text, Length(text));
}
nb::string ToNarrowString(const nb::wstring& text)
{
    return ToNarrowString(text.data(), text.size());
}

nb::string Cp1250ToString(const char* text, size_t length)
{
    nb::string result;
    if (!text)
        return result;
    result.reserve(length);
    for (size_t i = 0; i < length; ++i)
        AppendUtf8(result, Cp1250CodePoint(static_cast<unsigned char>(text[i])));
    return result;
}
nb::string Cp1250ToString(const char* text)
{
    return Cp1250ToString(text, Length(text));
}
nb::string Cp1250ToString(const nb::string& text)
{
    return Cp1250ToString(text.data(), text.size());
}

nb::wstring Cp1250ToWideString(const char* text, size_t length)
{
    nb::wstring result;
    if (!text)
        return result;
    result.reserve(length);
    for (size_t i = 0; i < length; ++i)
        result.push_back(static_cast<char16_t>(Cp1250CodePoint(static_cast<unsigned char>(text[i]))));
    return result;
}
nb::wstring Cp1250ToWideString(const char* text)
{
    return Cp1250ToWideString(text, Length(text));
}
nb::wstring Cp1250ToWideString(const nb::string& text)
{
    return Cp1250ToWideString(text.data(), text.size());
}

bool IsValidUtf8(const char* text, size_t length)
{
    if (!text)
        return length == 0;
    return utf8::is_valid(text, text + length);
}

void ToCodePoints(const nb::string& utf8, std::vector<uint32_t>& out)
{
    out.clear();
    const char* it = utf8.data();
    const char* end = it + utf8.size();
    while (it < end)
    {
        uint32_t codePoint = 0;
        if (DecodeNext(it, end, codePoint))
            return;
        out.push_back(codePoint);
    }
}

void FromCodePoints(const std::vector<uint32_t>& codePoints, nb::string& out)
{
    out.clear();
    for (uint32_t codePoint : codePoints)
    {
        if (!IsEncodable(codePoint))
            return;
        AppendUtf8(out, codePoint);
    }
}

void FormatV(nb::string& out, const char* format, va_list arguments)
{
    if (!format)
    {
        out.clear();
        return;
    }
    char static_buffer[1025];
    va_list attempt;
    va_copy(attempt, arguments);
    const int count = std::vsnprintf(static_buffer, sizeof(static_buffer), format, attempt);
    va_end(attempt);
    if (count >= 0 && count <= 1024)
    {
        out.assign(static_buffer, static_cast<size_t>(count));
        return;
    }
    if (count < 0)
    {
        // Not a matter of space (an encoding error): no length would help.
        out.clear();
        return;
    }
    // The C library reports the full length, so one exact buffer holds the whole text.
    std::vector<char> dynamic_buffer(static_cast<size_t>(count) + 1, 0);
    va_copy(attempt, arguments);
    const int written = std::vsnprintf(dynamic_buffer.data(), dynamic_buffer.size(), format, attempt);
    va_end(attempt);
    if (written < 0)
        out.clear();
    else
        out.assign(dynamic_buffer.data(), static_cast<size_t>(written) < dynamic_buffer.size() - 1
                                              ? static_cast<size_t>(written)
                                              : dynamic_buffer.size() - 1);
}

nb::string Format(const char* format, ...)
{
    nb::string out;
    va_list arguments;
    va_start(arguments, format);
    FormatV(out, format, arguments);
    va_end(arguments);
    return out;
}

void FormatWideV(nb::wstring& out, const char16_t* format, va_list arguments)
{
    // The C library has no UTF-16 formatting: format through UTF-8.
    const nb::string narrowFormat = ToString(format);
    nb::string narrow;
    FormatV(narrow, narrowFormat.c_str(), arguments);
    out = ToWideString(narrow);
}

nb::wstring FormatWide(const char16_t* format, ...)
{
    nb::wstring out;
    va_list arguments;
    va_start(arguments, format);
    FormatWideV(out, format, arguments);
    va_end(arguments);
    return out;
}

void FormatValue(nb::string& out, bool value)
{
    out = value ? "true" : "false";
}
void FormatValue(nb::string& out, int value)
{
    char buffer[17];
    std::snprintf(buffer, sizeof(buffer), "%d", value);
    out = buffer;
}
void FormatValue(nb::string& out, long value)
{
    char buffer[33];
    std::snprintf(buffer, sizeof(buffer), "%ld", value);
    out = buffer;
}
void FormatValue(nb::string& out, long long value)
{
    char buffer[33];
    std::snprintf(buffer, sizeof(buffer), "%lld", value);
    out = buffer;
}
void FormatValue(nb::string& out, unsigned int value)
{
    char buffer[17];
    std::snprintf(buffer, sizeof(buffer), "%u", value);
    out = buffer;
}
void FormatValue(nb::string& out, unsigned long value)
{
    char buffer[33];
    std::snprintf(buffer, sizeof(buffer), "%lu", value);
    out = buffer;
}
void FormatValue(nb::string& out, unsigned long long value)
{
    char buffer[33];
    std::snprintf(buffer, sizeof(buffer), "%llu", value);
    out = buffer;
}
void FormatValue(nb::string& out, float value)
{
    FormatValue(out, static_cast<double>(value));
}
void FormatValue(nb::string& out, double value)
{
    // "%g" has at most 6 significant digits, but "-nan"/"-inf" and 3-digit exponents need room.
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%g", value);
    out = buffer;
}
void FormatValue(nb::string& out, const nb::string& value)
{
    out = value;
}
void FormatValue(nb::string& out, const nb::wstring& value)
{
    out = ToString(value);
}

bool ParseValue(const char* text, size_t length, bool& out)
{
    if (!text)
        return false;
    if (BoundedEquals(text, length, "true", true) || BoundedEquals(text, length, "1", false))
    {
        out = true;
        return true;
    }
    if (BoundedEquals(text, length, "false", true) || BoundedEquals(text, length, "0", false))
    {
        out = false;
        return true;
    }
    return false;
}

bool ParseValue(const char* text, size_t length, int& out)
{
    if (!text)
        return false;
    uint32_t hex = 0;
    if (ParseHexDigits(text, length, hex))
    {
        out = static_cast<int>(hex);
        return true;
    }
    long long value = 0;
    if (!ParseDecimal(text, length, value) || value < INT_MIN || value > INT_MAX)
        return false;
    out = static_cast<int>(value);
    return true;
}

bool ParseValue(const char* text, size_t length, long long& out)
{
    if (!text)
        return false;
    uint64_t hex = 0;
    if (ParseHexDigits(text, length, hex))
    {
        out = static_cast<long long>(hex);
        return true;
    }
    long long value = 0;
    if (!ParseDecimal(text, length, value))
        return false;
    out = value;
    return true;
}

bool ParseValue(const char* text, size_t length, float& out)
{
    double value = 0;
    if (!text || !ParseFloating(text, length, value))
        return false;
    out = static_cast<float>(value);
    return true;
}

bool ParseValue(const char* text, size_t length, double& out)
{
    double value = 0;
    if (!text || !ParseFloating(text, length, value))
        return false;
    out = value;
    return true;
}

bool ParseValue(const char* text, size_t length, nb::string& out)
{
    if (!text)
    {
        out.clear();
        return true;
    }
    out.assign(text, length);
    return true;
}

bool ParseValue(const char* text, size_t length, nb::wstring& out)
{
    out = ToWideString(text, length);
    return true;
}

bool ParseHex(const char* text, size_t length, uint32_t& out)
{
    return ParseHexDigits(text, length, out);
}

bool ParseHex(const char* text, size_t length, uint64_t& out)
{
    return ParseHexDigits(text, length, out);
}

int WideCompareNoCase(const char16_t* a, const char16_t* b)
{
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    for (;; ++a, ++b)
    {
        const uint32_t x = AsciiLower(*a);
        const uint32_t y = AsciiLower(*b);
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

bool string_case_insensitive_less::operator()(const nb::string& a, const nb::string& b) const
{
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i)
    {
        const uint32_t x = AsciiLower(static_cast<unsigned char>(a[i]));
        const uint32_t y = AsciiLower(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}
} // namespace Util
} // namespace nbprv
