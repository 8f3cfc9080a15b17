#include "Plugin/kernel/Utilities/StringUtils.h"

#include <cstdint>
#include <cstring>

namespace nbprv
{
namespace Util
{
namespace
{
template <class TString> const TString& WhiteSpace();

template <> const nb::string& WhiteSpace<nb::string>()
{
    static const nb::string s_Set = " \t\r\n";
    return s_Set;
}

template <> const nb::wstring& WhiteSpace<nb::wstring>()
{
    static const nb::wstring s_Set = u" \t\r\n";
    return s_Set;
}

template <class TString> TString TrimLeftT(const TString& text, const TString& set)
{
    const size_t first = text.find_first_not_of(set);
    return first == TString::npos ? TString() : text.substr(first);
}

template <class TString> TString TrimRightT(const TString& text, const TString& set)
{
    const size_t last = text.find_last_not_of(set);
    return last == TString::npos ? TString() : text.substr(0, last + 1);
}

template <class TString> TString TrimT(const TString& text, const TString& set)
{
    return TrimLeftT(TrimRightT(text, set), set);
}

template <class TString>
void SplitT(const TString& text, std::vector<TString>& pieces, const TString& delimiters, bool trim,
            bool skipEmpty)
{
    const TString& blanks = WhiteSpace<TString>();
    TString rest = trim ? TrimT(text, blanks) : text;
    pieces.clear();
    if (rest.empty())
        return;
    size_t position;
    while (!rest.empty() && (position = rest.find_first_of(delimiters)) != TString::npos)
    {
        TString piece = rest.substr(0, position);
        rest.erase(0, position + 1);
        if (trim)
        {
            piece = TrimT(piece, blanks);
            rest = TrimT(rest, blanks);
        }
        if (!skipEmpty || !piece.empty())
            pieces.push_back(std::move(piece));
    }
    if (!skipEmpty || !rest.empty())
        pieces.push_back(std::move(rest));
}

template <class TString, class TChar>
void JoinT(TString& out, const std::vector<TString>& pieces, const TChar* separator, bool trim)
{
    const TString& blanks = WhiteSpace<TString>();
    TString result;
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        result += trim ? TrimT(pieces[i], blanks) : pieces[i];
        if (i + 1 < pieces.size() && separator != nullptr)
            result += separator;
    }
    out = std::move(result);
}

template <class TString> void UnescapeT(TString& text)
{
    TString result;
    result.reserve(text.size());
    bool previousIsBackslash = false;
    for (const auto c : text)
    {
        if (previousIsBackslash && (c == '\\' || c == 'n'))
        {
            // The backslash already copied is replaced by the escaped character, which never
            // starts another escape.
            result.back() = c == 'n' ? static_cast<decltype(c)>('\n') : c;
            previousIsBackslash = false;
            continue;
        }
        result.push_back(c);
        previousIsBackslash = c == '\\';
    }
    text = std::move(result);
}

// Decodes one UTF-8 sequence at text[index]: returns the code point and sets consumed, or
// returns -1 (with consumed covering the lead byte and the continuation bytes belonging to it)
// for an invalid, incomplete, overlong or out-of-range sequence.
int32_t DecodeUtf8(const unsigned char* text, size_t length, size_t index, size_t& consumed)
{
    const unsigned char lead = text[index];
    consumed = 1;
    if (lead < 0x80)
        return lead;
    size_t needed;
    uint32_t codePoint;
    uint32_t minimum;
    if ((lead & 0xE0) == 0xC0)
    {
        needed = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        needed = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        needed = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    }
    else
    {
        return -1; // a continuation byte or 0xF8..0xFF as lead
    }
    while (consumed < needed && index + consumed < length && (text[index + consumed] & 0xC0) == 0x80)
    {
        codePoint = (codePoint << 6) | (text[index + consumed] & 0x3F);
        ++consumed;
    }
    if (consumed < needed)
        return -1;
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return -1;
    return static_cast<int32_t>(codePoint);
}
} // namespace

nb::string TrimLeft(const nb::string& text, const nb::string& set)
{
    return TrimLeftT(text, set);
}
nb::string TrimRight(const nb::string& text, const nb::string& set)
{
    return TrimRightT(text, set);
}
nb::string Trim(const nb::string& text, const nb::string& set)
{
    return TrimT(text, set);
}
nb::wstring TrimLeft(const nb::wstring& text, const nb::wstring& set)
{
    return TrimLeftT(text, set);
}
nb::wstring TrimRight(const nb::wstring& text, const nb::wstring& set)
{
    return TrimRightT(text, set);
}
nb::wstring Trim(const nb::wstring& text, const nb::wstring& set)
{
    return TrimT(text, set);
}

void Split(const nb::string& text, std::vector<nb::string>& pieces, const nb::string& delimiters, bool trim,
           bool skipEmpty)
{
    SplitT(text, pieces, delimiters, trim, skipEmpty);
}
void Split(const nb::wstring& text, std::vector<nb::wstring>& pieces, const nb::wstring& delimiters,
           bool trim, bool skipEmpty)
{
    SplitT(text, pieces, delimiters, trim, skipEmpty);
}

void Join(nb::string& out, const std::vector<nb::string>& pieces, const char* separator, bool trim)
{
    JoinT(out, pieces, separator, trim);
}
void Join(nb::wstring& out, const std::vector<nb::wstring>& pieces, const char16_t* separator, bool trim)
{
    JoinT(out, pieces, separator, trim);
}

void Unescape(nb::string& text)
{
    UnescapeT(text);
}
void Unescape(nb::wstring& text)
{
    UnescapeT(text);
}

void ReplaceAll(nb::string& text, const nb::string& pattern, const nb::string& replacement)
{
    if (pattern.empty())
        return; // would match everywhere and never end
    size_t position = 0;
    while ((position = text.find(pattern, position)) != nb::string::npos)
    {
        text.replace(position, pattern.size(), replacement);
        position += replacement.size();
    }
}

nb::string HtmlEscape(const char* text, size_t length)
{
    nb::string result;
    if (text == nullptr)
        return result;
    result.reserve(length);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t index = 0;
    while (index < length)
    {
        size_t consumed = 1;
        const int32_t c = DecodeUtf8(bytes, length, index, consumed);
        index += consumed;
        if (c < 0)
        {
            result += '?';
            continue;
        }
        switch (c)
        {
        case '"':
            result += "&quot;";
            break;
        case '\'':
            result += "&#39;";
            break;
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        default:
            if (c < 0x20 || c > 0x7F)
            {
                result += "&#";
                result += std::to_string(c);
                result += ';';
            }
            else
            {
                result += static_cast<char>(c);
            }
            break;
        }
    }
    return result;
}

nb::string HtmlEscape(const char* text)
{
    return text == nullptr ? nb::string() : HtmlEscape(text, std::strlen(text));
}

nb::string HtmlEscape(const nb::string& text)
{
    return HtmlEscape(text.data(), text.size());
}

nb::string UrlEncode(const char* text, size_t length)
{
    static const char s_Digits[] = "0123456789ABCDEF";
    static const char s_Kept[] = "-._~!#$&'()*+,/:;=?[]@";
    nb::string result;
    if (text == nullptr)
        return result;
    result.reserve(length);
    for (size_t i = 0; i < length; ++i)
    {
        const auto b = static_cast<unsigned char>(text[i]);
        const bool alphanumeric = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
        if (alphanumeric || (b != 0 && std::strchr(s_Kept, b) != nullptr))
        {
            result += static_cast<char>(b);
        }
        else
        {
            result += '%';
            result += s_Digits[b >> 4];
            result += s_Digits[b & 0x0F];
        }
    }
    return result;
}

nb::string UrlEncode(const char* text)
{
    return text == nullptr ? nb::string() : UrlEncode(text, std::strlen(text));
}

nb::string UrlEncode(const nb::string& text)
{
    return UrlEncode(text.data(), text.size());
}
} // namespace Util
} // namespace nbprv
