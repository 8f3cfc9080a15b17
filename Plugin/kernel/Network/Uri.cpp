#include "Plugin/kernel/Network/Uri.h"

#include <cstring>

#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Network/UriBuilder.h"
#include "Plugin/kernel/Utilities/Encoding.h"

namespace nbprv
{
namespace
{
// Character classes over unsigned bytes; letters and digits are those of the C locale only,
// so no byte of 128 or above belongs to any class.
bool IsAlpha(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool IsUnreserved(unsigned char c)
{
    return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool IsSubDelim(unsigned char c)
{
    return c != 0 && std::strchr("!$&'()*+,;=", c) != nullptr;
}

bool IsSchemeChar(unsigned char c)
{
    return IsAlpha(c) || IsDigit(c) || c == '+' || c == '-' || c == '.';
}

bool IsAuthorityChar(unsigned char c)
{
    return IsUnreserved(c) || IsSubDelim(c) || c == '%' || c == ':' || c == '@';
}

bool IsHostChar(unsigned char c)
{
    return IsUnreserved(c) || IsSubDelim(c) || c == '%' || c == ':' || c == '[' || c == ']';
}

bool IsPathChar(unsigned char c)
{
    return IsUnreserved(c) || IsSubDelim(c) || c == '%' || c == '/' || c == ':' || c == '@';
}

// Also the fragment class.
bool IsQueryChar(unsigned char c)
{
    return IsPathChar(c) || c == '?';
}

bool IsUserInfoChar(unsigned char c)
{
    return IsUnreserved(c) || IsSubDelim(c) || c == '%' || c == ':';
}

// A half-open range [begin, end) of input positions.
struct Span
{
    size_t begin = 0;
    size_t end = 0;
    bool present = false;
};

struct ParsedRanges
{
    Span scheme;
    Span userInfo;
    Span host;
    int32_t port = -1;
    Span path;
    Span query;
    Span fragment;
};

bool AllOf(const unsigned char* text, size_t begin, size_t end, bool (*belongs)(unsigned char))
{
    for (size_t i = begin; i < end; ++i)
        if (!belongs(text[i]))
            return false;
    return true;
}

size_t FindFirst(const unsigned char* text, size_t begin, size_t length, const char* stops)
{
    size_t i = begin;
    while (i < length && std::strchr(stops, text[i]) == nullptr)
        ++i;
    return i;
}

// The decimal digits as the C library's strtol reads them with a 32-bit long: values past the
// range saturate at 2147483647, so the port keeps the same value as on a 32-bit build.
int32_t ReadPort(const unsigned char* text, size_t begin, size_t end)
{
    int64_t value = 0;
    for (size_t i = begin; i < end && IsDigit(text[i]); ++i)
    {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

// Runs the grammar; records component ranges only. The input ends at its first NUL byte.
bool ParseRanges(const char* input, ParsedRanges& out)
{
    if (input == nullptr || input[0] == '\0')
        return false;
    const auto* text = reinterpret_cast<const unsigned char*>(input);
    const size_t length = std::strlen(input);
    size_t at = 0;

    // A scheme exists only when the first ':' comes before the first '/'.
    const char* firstColon = std::strchr(input, ':');
    const char* firstSlash = std::strchr(input, '/');
    if (firstColon != nullptr && firstSlash != nullptr && firstColon < firstSlash)
    {
        const size_t colon = static_cast<size_t>(firstColon - input);
        if (!IsAlpha(text[0]) || !AllOf(text, 0, colon, IsSchemeChar))
            return false;
        out.scheme = {0, colon, true};
        at = colon + 1;
    }

    if (at + 1 < length && text[at] == '/' && text[at + 1] == '/')
    {
        const size_t begin = at + 2;
        const size_t end = FindFirst(text, begin, length, "/?#");
        if (!AllOf(text, begin, end, IsAuthorityChar))
            return false;
        if (end > begin)
        {
            // Port: the digits at the end of the authority, when a ':' precedes them.
            size_t hostEnd = end;
            size_t i = end - 1;
            while (i > begin && IsDigit(text[i]))
                --i;
            if (text[i] == ':' && i + 1 < end)
            {
                hostEnd = i;
                out.port = ReadPort(text, i + 1, end);
            }
            size_t hostBegin = begin;
            const size_t atSign = FindFirst(text, begin, end, "@");
            if (atSign < hostEnd)
            {
                out.userInfo = {begin, atSign, true};
                hostBegin = atSign + 1;
            }
            if (!AllOf(text, hostBegin, hostEnd, IsHostChar))
                return false;
            out.host = {hostBegin, hostEnd, true};
        }
        at = end;
    }

    if (at < length && IsPathChar(text[at]))
    {
        const size_t end = FindFirst(text, at, length, "?#");
        if (!AllOf(text, at, end, IsPathChar))
            return false;
        out.path = {at, end, true};
        at = end;
    }
    if (at < length && text[at] == '?')
    {
        const size_t end = FindFirst(text, at + 1, length, "#");
        if (!AllOf(text, at + 1, end, IsQueryChar))
            return false;
        out.query = {at + 1, end, true};
        at = end;
    }
    if (at < length && text[at] == '#')
    {
        if (!AllOf(text, at + 1, length, IsQueryChar))
            return false;
        out.fragment = {at + 1, length, true};
    }
    // Anything left that starts no component is ignored.
    return true;
}

nb::string Extract(const char* text, const Span& span)
{
    return span.present ? nb::string(text + span.begin, span.end - span.begin) : nb::string();
}

// The input as it goes into the parse-failure log: user information (the authority's text up
// to its last '@') is replaced by "***" so a password in a rejected URI is not written out.
nb::string WithoutUserInfo(const char* text)
{
    nb::string result(text);
    // The authority starts with "//" at the beginning or right after the scheme's ':'.
    size_t slashes = 0;
    const size_t colon = result.find(':');
    if (colon != nb::string::npos && colon < result.find('/'))
        slashes = colon + 1;
    if (result.compare(slashes, 2, "//") != 0)
        return result;
    const size_t begin = slashes + 2;
    size_t end = result.find_first_of("/?#", begin);
    if (end == nb::string::npos)
        end = result.size();
    const size_t atSign = result.rfind('@', end == 0 ? 0 : end - 1);
    if (atSign == nb::string::npos || atSign < begin)
        return result;
    result.replace(begin, atSign - begin, "***");
    return result;
}

template <typename Kept> nb::string PercentEncode(const nb::string& text, Kept kept)
{
    static const char s_Digits[] = "0123456789ABCDEF";
    nb::string result;
    result.reserve(text.size());
    for (const char ch : text)
    {
        const auto b = static_cast<unsigned char>(ch);
        if (kept(b))
        {
            result += ch;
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
} // namespace

Uri::Uri() = default;

Uri::Uri(const char* text)
{
    Parse(text);
}

Uri::Uri(const nb::string& text)
{
    Parse(text.c_str());
}

void Uri::Parse(const char* text)
{
    ParsedRanges ranges;
    if (!ParseRanges(text, ranges))
    {
        const nb::string logged = text != nullptr ? WithoutUserInfo(text) : nb::string();
        LogError(__FILE__, __LINE__, "nbprv::Uri::Uri", 0, "Failed to parse URI: %s", logged.c_str());
        return;
    }
    m_Scheme = Extract(text, ranges.scheme);
    m_UserInfo = Extract(text, ranges.userInfo);
    m_Host = Extract(text, ranges.host);
    m_Port = ranges.port;
    m_Path = Extract(text, ranges.path);
    if (m_Path.empty())
        m_Path = "/";
    m_Query = Extract(text, ranges.query);
    m_Fragment = Extract(text, ranges.fragment);

    // Composition lower-cases scheme and host; the components take the normalised values.
    UriBuilder builder(*this);
    m_Text = builder.Compose();
    m_Scheme = builder.m_Scheme;
    m_Host = builder.m_Host;
    m_Path = builder.m_Path;
}

bool Uri::IsEmpty() const
{
    return m_Text.empty() || m_Text == "/";
}

bool Uri::operator==(const Uri& other) const
{
    const bool empty = IsEmpty();
    if (empty || other.IsEmpty())
        return empty == other.IsEmpty();
    return m_Scheme == other.m_Scheme && Decode(m_UserInfo) == Decode(other.m_UserInfo) &&
           Decode(m_Host) == Decode(other.m_Host) && m_Port == other.m_Port &&
           Decode(m_Path) == Decode(other.m_Path) && Decode(m_Query) == Decode(other.m_Query) &&
           Decode(m_Fragment) == Decode(other.m_Fragment);
}

Uri Uri::GetAuthority() const
{
    UriBuilder builder;
    builder.SetScheme(m_Scheme).SetHost(m_Host, false).SetUserInfo(m_UserInfo, false).SetPort(m_Port);
    return builder.ToUri();
}

Uri Uri::GetResource() const
{
    UriBuilder builder;
    builder.SetPath(m_Path, false).SetQuery(m_Query, false).SetFragment(m_Fragment, false);
    return builder.ToUri();
}

bool Uri::IsValid(const nb::string& text)
{
    ParsedRanges ranges;
    return ParseRanges(text.c_str(), ranges);
}

nb::string Uri::Encode(const nb::string& text, Component component)
{
    switch (component)
    {
    case Component::UserInfo:
        return PercentEncode(text, [](unsigned char c) { return c != '%' && IsUserInfoChar(c); });
    case Component::Host:
        return PercentEncode(text, [](unsigned char c) { return c < 128; });
    case Component::Path:
        return PercentEncode(text, [](unsigned char c) { return c != '%' && IsPathChar(c); });
    case Component::Query:
    case Component::Fragment:
        return PercentEncode(text, [](unsigned char c) { return c != '%' && IsQueryChar(c); });
    }
    // An out-of-range component value keeps nothing unescaped.
    return EncodeAll(text);
}

nb::string Uri::EncodeAll(const nb::string& text)
{
    return PercentEncode(text, IsUnreserved);
}

nb::string Uri::Decode(const nb::string& text)
{
    nb::string result;
    result.reserve(text.size());
    const size_t length = text.size();
    for (size_t i = 0; i < length; ++i)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c != '%')
        {
            result += static_cast<char>(c);
            continue;
        }
        if (length - i < 3)
        {
            LogError(__FILE__, __LINE__, "nbprv::Uri::Decode", 0, "Encoded URI is not valid: %s",
                     text.c_str());
            return nb::string();
        }
        // Non-hexadecimal digits count as 0 ("%zz" is the byte 0).
        result += Util::FromHexString(text.data() + i + 1, 2);
        i += 2;
    }
    return result;
}

std::vector<nb::string> Uri::SplitPath(const nb::string& path)
{
    std::vector<nb::string> segments;
    size_t begin = 0;
    while (begin <= path.size())
    {
        size_t end = path.find('/', begin);
        if (end == nb::string::npos)
            end = path.size();
        if (end > begin)
            segments.emplace_back(path, begin, end - begin);
        begin = end + 1;
    }
    return segments;
}

std::map<nb::string, nb::string> Uri::ParseQuery(const nb::string& query)
{
    std::map<nb::string, nb::string> parameters;
    const char separator = query.find('&') != nb::string::npos ? '&' : ';';
    size_t begin = 0;
    while (true)
    {
        const size_t end = query.find(separator, begin);
        const size_t partEnd = end == nb::string::npos ? query.size() : end;
        const size_t equals = query.find('=', begin);
        if (equals != nb::string::npos && equals < partEnd)
            parameters[query.substr(begin, equals - begin)] = query.substr(equals + 1, partEnd - equals - 1);
        if (end == nb::string::npos)
            break;
        begin = end + 1;
    }
    return parameters;
}
} // namespace nbprv
