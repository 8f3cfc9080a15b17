#pragma once
// Parsed URIs: the normalised text together with its seven components (scheme, user
// information, host, port, path, query, fragment), plus the percent-encoding, decoding and
// splitting helpers that go with them. A Uri is a plain copyable value without shared state.
//
// Parsing follows the component structure of RFC 3986 with these limits: no IPv6 literals, no
// dot-segment resolution. Scheme and host are lower-cased, an absent path becomes "/", and the
// text never carries the user information (the component keeps it). Text that does not parse
// is logged ("Failed to parse URI: %s") and gives an empty Uri.
#include <cstdint>
#include <map>
#include <vector>

#include "Plugin/kernel/Base/String.h"

namespace nbprv
{
class Uri
{
public:
    // Selects the set of bytes that Encode copies unescaped.
    enum class Component : int32_t
    {
        UserInfo = 0,
        Host = 1,
        Path = 2,
        Query = 3,
        Fragment = 4,
    };

    // Empty URI: empty text, empty components, port -1. Nothing is parsed or logged.
    Uri();
    // Parse and normalise; the input ends at its first NUL byte. On failure the error is logged
    // and the URI stays empty.
    Uri(const char* text);
    Uri(const nb::string& text);
    Uri(const Uri& other) = default;
    Uri& operator=(const Uri& other) = default;

    const nb::string& GetScheme() const { return m_Scheme; }
    const nb::string& GetUserInfo() const { return m_UserInfo; }
    const nb::string& GetHost() const { return m_Host; }
    // -1 when the URI has no port.
    int GetPort() const { return m_Port; }
    const nb::string& GetPath() const { return m_Path; }
    // Without the leading '?'.
    const nb::string& GetQuery() const { return m_Query; }
    // Without the leading '#'.
    const nb::string& GetFragment() const { return m_Fragment; }

    // The normalised text; empty when the URI is empty or did not parse.
    nb::string ToString() const { return m_Text; }
    // True when the text is empty or exactly "/".
    bool IsEmpty() const;

    // Schemes compared byte for byte, ports as numbers, every other component after
    // percent-decoding. Two empty URIs are equal.
    bool operator==(const Uri& other) const;
    bool operator!=(const Uri& other) const { return !(*this == other); }

    // Scheme, host and port with the path "/"; no user information. A URI without scheme and
    // host gives an empty URI (and the parse failure of the empty text is logged).
    Uri GetAuthority() const;
    // Path, query and fragment: what an HTTP request line carries.
    Uri GetResource() const;

    // Whether the text is accepted by the grammar; stores and logs nothing.
    static bool IsValid(const nb::string& text);
    // Percent-encodes (upper-case hex) every byte outside the component's kept set; '%' itself
    // is escaped for every component but Host, which escapes only the bytes 128-255.
    static nb::string Encode(const nb::string& text, Component component);
    // Escapes every byte that is not unreserved (letters, digits, "-._~").
    static nb::string EncodeAll(const nb::string& text);
    // Decodes "%XX" escapes ('+' stays '+'). A '%' with fewer than two bytes after it logs
    // "Encoded URI is not valid: %s" and gives the empty text.
    static nb::string Decode(const nb::string& text);
    // The non-empty segments between the '/' separators, in order.
    static std::vector<nb::string> SplitPath(const nb::string& path);
    // The name=value pairs of a query given without its '?', raw (not decoded). Parts are
    // separated by '&'; a query without any '&' is separated by ';'. Parts without '=' are
    // skipped; a repeated name keeps its last value.
    static std::map<nb::string, nb::string> ParseQuery(const nb::string& query);

private:
    friend class UriBuilder;

    void Parse(const char* text);

    nb::string m_Text;
    nb::string m_Scheme;
    nb::string m_UserInfo;
    nb::string m_Host;
    int32_t m_Port = -1;
    nb::string m_Path;
    nb::string m_Query;
    nb::string m_Fragment;
};
} // namespace nbprv
