#include "Plugin/kernel/Network/UriBuilder.h"

#include "Plugin/kernel/Utilities/TextUtils.h"

namespace nbprv
{
namespace
{
void LowerAscii(nb::string& text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

// Joins current and segment with exactly one separator between them.
void AppendWithSeparator(nb::string& current, const nb::string& segment, char separator)
{
    const bool endsWith = !current.empty() && current.back() == separator;
    const bool beginsWith = !segment.empty() && segment.front() == separator;
    if (endsWith && beginsWith)
    {
        current.pop_back();
        current += segment;
    }
    else if (!endsWith && !beginsWith)
    {
        current += separator;
        current += segment;
    }
    else
    {
        current += segment;
    }
}

// One name or value of a query parameter: escaped as a path, and the parameter separators
// '&' and '=' escaped as well so the text stays inside its parameter.
nb::string EncodeParameterText(const nb::string& text)
{
    nb::string encoded = Uri::Encode(text, Uri::Component::Path);
    nb::string result;
    result.reserve(encoded.size());
    for (const char c : encoded)
    {
        if (c == '&')
            result += "%26";
        else if (c == '=')
            result += "%3D";
        else
            result += c;
    }
    return result;
}
} // namespace

UriBuilder::UriBuilder() = default;

UriBuilder::UriBuilder(const Uri& uri)
    : m_Scheme(uri.m_Scheme), m_UserInfo(uri.m_UserInfo), m_Host(uri.m_Host), m_Port(uri.m_Port),
      m_Path(uri.m_Path), m_Query(uri.m_Query), m_Fragment(uri.m_Fragment)
{
}

UriBuilder& UriBuilder::SetScheme(const nb::string& text)
{
    m_Scheme = text;
    return *this;
}

UriBuilder& UriBuilder::SetUserInfo(const nb::string& text, bool encode)
{
    m_UserInfo = encode ? Uri::Encode(text, Uri::Component::UserInfo) : text;
    return *this;
}

UriBuilder& UriBuilder::SetHost(const nb::string& text, bool encode)
{
    m_Host = encode ? Uri::Encode(text, Uri::Component::Host) : text;
    return *this;
}

UriBuilder& UriBuilder::SetPath(const nb::string& text, bool encode)
{
    m_Path = encode ? Uri::Encode(text, Uri::Component::Path) : text;
    return *this;
}

UriBuilder& UriBuilder::SetQuery(const nb::string& text, bool encode)
{
    m_Query = encode ? Uri::Encode(text, Uri::Component::Query) : text;
    return *this;
}

UriBuilder& UriBuilder::SetFragment(const nb::string& text, bool encode)
{
    m_Fragment = encode ? Uri::Encode(text, Uri::Component::Fragment) : text;
    return *this;
}

UriBuilder& UriBuilder::SetPort(int port)
{
    m_Port = port;
    return *this;
}

UriBuilder& UriBuilder::AppendPath(const nb::string& text, bool encode)
{
    if (text.empty() || text == "/")
        return *this;
    const nb::string segment = encode ? Uri::Encode(text, Uri::Component::Path) : text;
    if (m_Path.empty() || m_Path == "/")
        m_Path = segment.front() == '/' ? segment : "/" + segment;
    else
        AppendWithSeparator(m_Path, segment, '/');
    return *this;
}

UriBuilder& UriBuilder::AppendQuery(const nb::string& text, bool encode)
{
    if (text.empty())
        return *this;
    // The path class on purpose: it escapes '?' while keeping '&' and '='.
    const nb::string segment = encode ? Uri::Encode(text, Uri::Component::Path) : text;
    if (m_Query.empty())
        m_Query = segment;
    else
        AppendWithSeparator(m_Query, segment, '&');
    return *this;
}

UriBuilder& UriBuilder::AppendQuery(const nb::string& name, const nb::string& value)
{
    return AppendQuery(EncodeParameterText(name) + "=" + EncodeParameterText(value), false);
}

UriBuilder& UriBuilder::AppendQuery(const nb::string& name, const char* value)
{
    return AppendQuery(name, nb::string(value != nullptr ? value : ""));
}

UriBuilder& UriBuilder::AppendQuery(const nb::string& name, int value)
{
    return AppendQuery(name, Util::Format("%d", value));
}

UriBuilder& UriBuilder::Append(const Uri& relative)
{
    AppendPath(relative.GetPath(), false);
    AppendQuery(relative.GetQuery(), false);
    m_Fragment += relative.GetFragment();
    return *this;
}

nb::string UriBuilder::Compose()
{
    LowerAscii(m_Scheme);
    LowerAscii(m_Host);
    if (!m_Host.empty())
    {
        if (m_Path.empty())
            m_Path = "/";
        else if (m_Path.front() != '/')
            m_Path.insert(m_Path.begin(), '/');
    }

    nb::string text;
    if (!m_Scheme.empty())
    {
        text += m_Scheme;
        text += ':';
    }
    if (m_Host.empty())
    {
        // Without a host, "//" is written for file URIs and before a path that itself starts
        // with "//", so that parsing the text again never reads the path as a host. A file path
        // that does not start with '/' is written without it for the same reason.
        const bool pathHasSlash = m_Path.empty() || m_Path.front() == '/';
        const bool pathLooksLikeAuthority = m_Path.size() >= 2 && m_Path[0] == '/' && m_Path[1] == '/';
        if ((m_Scheme == "file" && pathHasSlash) || pathLooksLikeAuthority)
            text += "//";
    }
    else
    {
        text += "//";
        text += m_Host;
        if (m_Port >= 0)
            text += Util::Format(":%d", m_Port);
    }
    text += m_Path;
    if (!m_Query.empty())
    {
        text += '?';
        text += m_Query;
    }
    if (!m_Fragment.empty())
    {
        text += '#';
        text += m_Fragment;
    }
    return text;
}

Uri UriBuilder::ToUri()
{
    return Uri(Compose());
}

nb::string UriBuilder::ToString()
{
    return ToUri().ToString();
}

bool UriBuilder::IsValid()
{
    return Uri::IsValid(Compose());
}
} // namespace nbprv
