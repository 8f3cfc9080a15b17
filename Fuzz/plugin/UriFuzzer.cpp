// Feeds arbitrary text to the URI parser and the escaping helpers. An accepted text must give a
// normalised text that parses to itself with the same components; a rejected one an empty URI.
// Escaping must round-trip, and the builder must survive appending the parsed parts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Network/Uri.h"
#include "Plugin/kernel/Network/UriBuilder.h"
#include "Fuzz/plugin/FuzzSupport.h"

using namespace nbprv;

namespace
{
bool IsLower(const nb::string& text)
{
    for (const char c : text)
        if (c >= 'A' && c <= 'Z')
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SilenceKernelLog();

    const nb::string input(reinterpret_cast<const char*>(data), size);
    const Uri uri(input);
    const bool valid = Uri::IsValid(input);
    if (!valid)
    {
        Check(uri.ToString().empty());
        Check(uri.GetPath().empty() && uri.GetHost().empty() && uri.GetPort() == -1);
    }
    else
    {
        Check(!uri.ToString().empty());
        Check(!uri.GetPath().empty());
        Check(IsLower(uri.GetScheme()) && IsLower(uri.GetHost()));
        const Uri again(uri.ToString());
        Check(again.ToString() == uri.ToString());
        Check(again.GetScheme() == uri.GetScheme());
        Check(again.GetHost() == uri.GetHost());
        Check(again.GetPath() == uri.GetPath());
        Check(again.GetQuery() == uri.GetQuery());
        Check(again.GetFragment() == uri.GetFragment());
        if (!uri.GetHost().empty())
            Check(again.GetPort() == uri.GetPort());
        Check(again == uri || !uri.GetUserInfo().empty() || uri.GetHost().empty());

        (void)uri.GetAuthority();
        (void)uri.GetResource();
        (void)Uri::SplitPath(uri.GetPath());
        (void)Uri::ParseQuery(uri.GetQuery());

        UriBuilder builder(uri);
        builder.Append(uri).AppendQuery(input, input).AppendPath(input, true).AppendQuery(input, true);
        (void)builder.ToString();
    }

    Check(Uri::Decode(Uri::EncodeAll(input)) == input);
    Check(Uri::Decode(Uri::Encode(input, Uri::Component::Path)) == input);
    Check(Uri::Decode(Uri::Encode(input, Uri::Component::Query)) == input);
    Check(Uri::Decode(Uri::Encode(input, Uri::Component::UserInfo)) == input);
    (void)Uri::Encode(input, Uri::Component::Host);
    (void)Uri::Decode(input);
    (void)Uri::ParseQuery(input);
    (void)Uri::SplitPath(input);
    return 0;
}
