#pragma once
// Editable URI components composed back into text. Every setter and appender returns the
// builder so calls chain. Composition (ToUri, ToString, IsValid) normalises the builder's own
// fields first (scheme and host lower-cased; with a host, the path gets a leading '/'), so those
// calls change the builder too. The user information is kept but never written into the text.
#include <cstdint>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Network/Uri.h"

namespace nbprv
{
class UriBuilder
{
public:
    // Every text empty, port -1.
    UriBuilder();
    // Copies the seven components of the URI (not its text).
    UriBuilder(const Uri& uri);

    // Stored unchanged.
    UriBuilder& SetScheme(const nb::string& text);
    // With encode, the text is first passed through Uri::Encode with the matching component.
    UriBuilder& SetUserInfo(const nb::string& text, bool encode);
    UriBuilder& SetHost(const nb::string& text, bool encode);
    UriBuilder& SetPath(const nb::string& text, bool encode);
    // Without the leading '?'.
    UriBuilder& SetQuery(const nb::string& text, bool encode);
    // Without the leading '#'.
    UriBuilder& SetFragment(const nb::string& text, bool encode);
    // -1 for none.
    UriBuilder& SetPort(int port);

    const nb::string& GetPath() const { return m_Path; }
    const nb::string& GetQuery() const { return m_Query; }
    const nb::string& GetFragment() const { return m_Fragment; }

    // Adds a path segment with exactly one '/' between it and the current path; "" and "/"
    // change nothing. With encode the segment is escaped as a path.
    UriBuilder& AppendPath(const nb::string& text, bool encode);
    // Adds a query part with exactly one '&' between it and the current query; "" changes
    // nothing. With encode the part is escaped as a path (which escapes '?', keeps '&' and '=').
    UriBuilder& AppendQuery(const nb::string& text, bool encode);
    // Adds the parameter "name=value". Name and value are each escaped as a path and, in
    // addition, '&' and '=' inside them are escaped, so a value cannot add a parameter.
    UriBuilder& AppendQuery(const nb::string& name, const nb::string& value);
    UriBuilder& AppendQuery(const nb::string& name, const char* value);
    UriBuilder& AppendQuery(const nb::string& name, int value);
    // Appends the relative URI's path and query (unescaped) and its fragment.
    UriBuilder& Append(const Uri& relative);

    // Composes the text and parses it again; an unparsable composition logs
    // "Failed to parse URI: %s" and gives an empty Uri.
    Uri ToUri();
    // The normalised text of ToUri(); empty when the composition does not parse.
    nb::string ToString();
    // Whether the composed text is accepted by the grammar (nothing logged).
    bool IsValid();

private:
    friend class Uri;

    // Normalises the fields in place and writes the text (user information left out).
    nb::string Compose();

    nb::string m_Scheme;
    nb::string m_UserInfo;
    nb::string m_Host;
    int32_t m_Port = -1;
    nb::string m_Path;
    nb::string m_Query;
    nb::string m_Fragment;
};
} // namespace nbprv
