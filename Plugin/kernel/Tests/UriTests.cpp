#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "HostTestsSupport.h"
#include "Plugin/kernel/Network/Uri.h"
#include "Plugin/kernel/Network/UriBuilder.h"

using nbprv::Uri;
using nbtest::LogCapture;

namespace
{
struct ParseCase
{
    const char* input;
    const char* text;
    const char* scheme;
    const char* userInfo;
    const char* host;
    int port;
    const char* path;
    const char* query;
    const char* fragment;
};

const ParseCase kParseCases[] = {
    {"SCH://HOST/Path", "sch://host/Path", "sch", "", "host", -1, "/Path", "", ""},
    {"sch://host", "sch://host/", "sch", "", "host", -1, "/", "", ""},
    {"sch://host:8080/a?q=1#frag", "sch://host:8080/a?q=1#frag", "sch", "", "host", 8080, "/a", "q=1",
     "frag"},
    // The usual port of a scheme is neither added nor removed.
    {"http://host:80/", "http://host:80/", "http", "", "host", 80, "/", "", ""},
    {"http://host/", "http://host/", "http", "", "host", -1, "/", "", ""},
    {"sch://user@host/x", "sch://host/x", "sch", "user", "host", -1, "/x", "", ""},
    {"sch://user:secret@host:81/x", "sch://host:81/x", "sch", "user:secret", "host", 81, "/x", "", ""},
    // A colon without digits stays part of the host.
    {"sch://host:/x", "sch://host:/x", "sch", "", "host:", -1, "/x", "", ""},
    {"sch://host:99999/", "sch://host:99999/", "sch", "", "host", 99999, "/", "", ""},
    {"sch://host:12ab/", "sch://host:12ab/", "sch", "", "host:12ab", -1, "/", "", ""},
    // Values past the 32-bit range saturate as strtol does with a 32-bit long.
    {"sch://host:99999999999/", "sch://host:2147483647/", "sch", "", "host", 2147483647, "/", "", ""},
    // An authority made only of digits has no port.
    {"sch://8080/", "sch://8080/", "sch", "", "8080", -1, "/", "", ""},
    {"mailto:x", "mailto:x", "", "", "", -1, "mailto:x", "", ""},
    {"//host/x", "//host/x", "", "", "host", -1, "/x", "", ""},
    {"file:/x", "file:///x", "file", "", "", -1, "/x", "", ""},
    {"file:///C:/x", "file:///C:/x", "file", "", "", -1, "/C:/x", "", ""},
    {"file://", "file:///", "file", "", "", -1, "/", "", ""},
    // Without a host, a path starting with "//" keeps an empty authority in front of it, and a
    // file path without a leading '/' gets none, so the text never turns the path into a host.
    {"sch:////x", "sch:////x", "sch", "", "", -1, "//x", "", ""},
    {"////x", "////x", "", "", "", -1, "//x", "", ""},
    {"file:x/y", "file:x/y", "file", "", "", -1, "x/y", "", ""},
    {"?a=1", "/?a=1", "", "", "", -1, "/", "a=1", ""},
    {"#f", "/#f", "", "", "", -1, "/", "", "f"},
    {"sch:[x]/", "sch:/", "sch", "", "", -1, "/", "", ""},
    {"/", "/", "", "", "", -1, "/", "", ""},
    // Escapes and the query's '?' are kept as found; a '?' may appear in query and fragment.
    {"sch://h/%7e?a=%20?#x?/", "sch://h/%7e?a=%20?#x?/", "sch", "", "h", -1, "/%7e", "a=%20?", "x?/"},
    // The input ends at its first NUL byte.
    {"sch://h/a\0 b", "sch://h/a", "sch", "", "h", -1, "/a", "", ""},
    {"a+b.c-d://h/", "a+b.c-d://h/", "a+b.c-d", "", "h", -1, "/", "", ""},
};

TEST(UriTest, ParsesAndNormalisesComponents)
{
    LogCapture capture;
    for (const ParseCase& c : kParseCases)
    {
        SCOPED_TRACE(c.input);
        const Uri uri(c.input);
        EXPECT_EQ(uri.ToString(), c.text);
        EXPECT_EQ(uri.GetScheme(), c.scheme);
        EXPECT_EQ(uri.GetUserInfo(), c.userInfo);
        EXPECT_EQ(uri.GetHost(), c.host);
        EXPECT_EQ(uri.GetPort(), c.port);
        EXPECT_EQ(uri.GetPath(), c.path);
        EXPECT_EQ(uri.GetQuery(), c.query);
        EXPECT_EQ(uri.GetFragment(), c.fragment);
        EXPECT_TRUE(Uri::IsValid(c.input));
        // The normalised text parses to itself.
        EXPECT_EQ(Uri(uri.ToString()).ToString(), uri.ToString());
    }
    EXPECT_TRUE(capture.Messages().empty());
}

TEST(UriTest, StringConstructorStopsAtNulLikeTheTextForm)
{
    const std::string withNul("sch://h/a\0zz", 12);
    EXPECT_EQ(Uri(withNul).ToString(), "sch://h/a");
}

TEST(UriTest, RejectedTextIsLoggedAndLeavesAnEmptyUri)
{
    const char* const rejected[] = {
        "",
        "sch://host/a b",
        "sch://ho st/",
        "sch://host/a?b c",
        "sch://host/a#b c",
        "sch://[::1]/",
        "1sch://host/",
        "s_h://host/",
        ":/x",
        "sch://host/\xC3\xBC",
        "sch://host/a\"b",
    };
    for (const char* input : rejected)
    {
        SCOPED_TRACE(input);
        LogCapture capture;
        const Uri uri(input);
        EXPECT_TRUE(uri.IsEmpty());
        EXPECT_EQ(uri.ToString(), "");
        EXPECT_EQ(uri.GetScheme(), "");
        EXPECT_EQ(uri.GetHost(), "");
        EXPECT_EQ(uri.GetUserInfo(), "");
        EXPECT_EQ(uri.GetPort(), -1);
        EXPECT_EQ(uri.GetPath(), "");
        EXPECT_EQ(uri.GetQuery(), "");
        EXPECT_EQ(uri.GetFragment(), "");
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{std::string("Failed to parse URI: ") + input});
        EXPECT_FALSE(Uri::IsValid(input));
    }

    LogCapture capture;
    const Uri fromNull(static_cast<const char*>(nullptr));
    EXPECT_TRUE(fromNull.IsEmpty());
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Failed to parse URI: "});
}

TEST(UriTest, ParseFailureLogLeavesOutUserInformation)
{
    LogCapture capture;
    const Uri uri("sch://user:secret@host/a b");
    EXPECT_TRUE(uri.IsEmpty());
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Failed to parse URI: sch://***@host/a b"});

    // A second at sign rejects the host; everything up to the last one is hidden.
    capture.Clear();
    EXPECT_TRUE(Uri("sch://a@b@c/").IsEmpty());
    EXPECT_FALSE(Uri::IsValid("sch://a@b@c/"));
    // Without an authority there is no user information to hide.
    EXPECT_TRUE(Uri("sch:/a@b c").IsEmpty());
    EXPECT_TRUE(Uri("sch:/x//a@b c").IsEmpty());
    EXPECT_TRUE(Uri("//u@h/a b").IsEmpty());
    EXPECT_EQ(
        capture.Messages(),
        (std::vector<std::string>{"Failed to parse URI: sch://***@c/", "Failed to parse URI: sch:/a@b c",
                                  "Failed to parse URI: sch:/x//a@b c", "Failed to parse URI: //***@h/a b"}));
}

TEST(UriTest, IsValidNeverLogs)
{
    LogCapture capture;
    EXPECT_FALSE(Uri::IsValid(""));
    EXPECT_FALSE(Uri::IsValid("sch://[::1]/"));
    EXPECT_TRUE(Uri::IsValid("sch://host/"));
    EXPECT_TRUE(capture.Messages().empty());
}

TEST(UriTest, EmptyUris)
{
    LogCapture capture;
    const Uri none;
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.GetPort(), -1);
    EXPECT_EQ(none.GetPath(), "");
    EXPECT_TRUE(Uri("/").IsEmpty());
    EXPECT_FALSE(Uri("/a").IsEmpty());
    EXPECT_FALSE(Uri("sch://h").IsEmpty());
    // Constructing an empty URI parses nothing and logs nothing.
    EXPECT_TRUE(capture.Messages().empty());
}

TEST(UriTest, CopiesKeepTextAndComponents)
{
    const Uri original("sch://u@h:5/p?q#f");
    Uri copy(original);
    Uri assigned;
    assigned = original;
    for (const Uri* uri : {&copy, &assigned})
    {
        EXPECT_EQ(uri->ToString(), "sch://h:5/p?q#f");
        EXPECT_EQ(uri->GetUserInfo(), "u");
        EXPECT_EQ(uri->GetPort(), 5);
        EXPECT_EQ(uri->GetFragment(), "f");
    }
}

TEST(UriTest, Equality)
{
    LogCapture capture;
    struct Case
    {
        Uri a;
        Uri b;
        bool equal;
    };
    const Case cases[] = {
        {Uri("sch://host/%7e"), Uri("sch://host/~"), true},
        {Uri("sch://HOST/"), Uri("sch://host/"), true},
        {Uri("sch://h%41/"), Uri("sch://hA/"), false}, // hosts are lower-cased before decoding
        {Uri("sch://h%61/"), Uri("sch://ha/"), true},
        {Uri("sch://a@host/"), Uri("sch://b@host/"), false},
        {Uri("sch://a@host/"), Uri("sch://%61@host/"), true},
        {Uri("sch://host/"), Uri("other://host/"), false},
        {Uri("sch://host:1/"), Uri("sch://host/"), false},
        {Uri("sch://host/?a=%31"), Uri("sch://host/?a=1"), true},
        {Uri("sch://host/#%66"), Uri("sch://host/#f"), true},
        {Uri("sch://host/#f"), Uri("sch://host/#g"), false},
        {Uri(), Uri("/"), true},
        {Uri(), Uri(""), true},
        {Uri(), Uri("sch://host/"), false},
        {Uri("sch://host/"), Uri(), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.a.ToString() + " vs " + c.b.ToString());
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

TEST(UriTest, AuthorityAndResource)
{
    LogCapture capture;
    const Uri uri("sch://host:81/a?b#c");
    const Uri authority = uri.GetAuthority();
    EXPECT_EQ(authority.ToString(), "sch://host:81/");
    EXPECT_EQ(authority.GetPort(), 81);
    EXPECT_EQ(uri.GetResource().ToString(), "/a?b#c");

    const Uri withUser("sch://user:pw@host/x");
    EXPECT_EQ(withUser.GetAuthority().ToString(), "sch://host/");
    EXPECT_EQ(withUser.GetAuthority().GetUserInfo(), "");
    EXPECT_TRUE(capture.Messages().empty());

    // A relative reference has no authority: the empty composition fails to parse.
    const Uri relative("/a");
    const Uri none = relative.GetAuthority();
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.ToString(), "");
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Failed to parse URI: "});
    EXPECT_EQ(relative.GetResource().ToString(), "/a");
}

TEST(UriTest, EncodeByComponent)
{
    using C = Uri::Component;
    struct Case
    {
        C component;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {C::Path, "a b", "a%20b"},
        {C::Path, "/x:y@z&q=1", "/x:y@z&q=1"},
        {C::Path, "100%", "100%25"},
        {C::Path, "a?b#c", "a%3Fb%23c"},
        {C::Path, "\xC3\xBC", "%C3%BC"},
        {C::Path, std::string("\0\x7F\xFF", 3), "%00%7F%FF"},
        {C::Query, "a=1&b=?/", "a=1&b=?/"},
        {C::Query, "# %", "%23%20%25"},
        {C::Fragment, "x?y/z#", "x?y/z%23"},
        {C::UserInfo, "user:pw", "user:pw"},
        {C::UserInfo, "a@b/c%", "a%40b%2Fc%25"},
        {C::Host, "a b%[]", "a b%[]"},
        {C::Host, "\xC3\xBC.de", "%C3%BC.de"},
        {C::Path, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Uri::Encode(c.input, c.component), c.expected);
    }
}

TEST(UriTest, EncodeAllKeepsOnlyUnreserved)
{
    EXPECT_EQ(Uri::EncodeAll("aZ09-._~"), "aZ09-._~");
    EXPECT_EQ(Uri::EncodeAll("a/b:c&d=e f%\xC3\xBC"), "a%2Fb%3Ac%26d%3De%20f%25%C3%BC");
}

TEST(UriTest, Decode)
{
    LogCapture capture;
    EXPECT_EQ(Uri::Decode("%41%2f%2F"), "A//");
    EXPECT_EQ(Uri::Decode("a+b"), "a+b");
    EXPECT_EQ(Uri::Decode("%zz"), std::string(1, '\0'));
    EXPECT_EQ(Uri::Decode("%C3%bc"), "\xC3\xBC");
    EXPECT_EQ(Uri::Decode("x%25y"), "x%y");
    EXPECT_EQ(Uri::Decode(""), "");
    EXPECT_TRUE(capture.Messages().empty());

    for (const char* bad : {"100%", "%4", "abc%4", "%"})
    {
        SCOPED_TRACE(bad);
        capture.Clear();
        EXPECT_EQ(Uri::Decode(bad), "");
        EXPECT_EQ(capture.Messages(),
                  std::vector<std::string>{std::string("Encoded URI is not valid: ") + bad});
    }
}

TEST(UriTest, EncodeThenDecodeRoundTrips)
{
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    for (Uri::Component c :
         {Uri::Component::UserInfo, Uri::Component::Path, Uri::Component::Query, Uri::Component::Fragment})
        EXPECT_EQ(Uri::Decode(Uri::Encode(bytes, c)), bytes);
    EXPECT_EQ(Uri::Decode(Uri::EncodeAll(bytes)), bytes);
}

TEST(UriTest, SplitPath)
{
    EXPECT_EQ(Uri::SplitPath("/a/b//c/"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Uri::SplitPath("a"), std::vector<std::string>{"a"});
    EXPECT_TRUE(Uri::SplitPath("/").empty());
    EXPECT_TRUE(Uri::SplitPath("").empty());
    EXPECT_EQ(Uri::SplitPath("/%2F/x"), (std::vector<std::string>{"%2F", "x"}));
}

TEST(UriTest, ParseQuery)
{
    using Map = std::map<std::string, std::string>;
    struct Case
    {
        const char* query;
        Map expected;
    };
    const Case cases[] = {
        {"a=1&b=2;c=3", Map{{"a", "1"}, {"b", "2;c=3"}}},
        {"a=1;b=2", Map{{"a", "1"}, {"b", "2"}}},
        {"a=1;b=2&c=3", Map{{"a", "1;b=2"}, {"c", "3"}}},
        {"=5", Map{{"", "5"}}},
        {"flag&x=1", Map{{"x", "1"}}},
        {"a=1&a=2", Map{{"a", "2"}}},
        {"a=b=c", Map{{"a", "b=c"}}},
        {"a=%20&&b=", Map{{"a", "%20"}, {"b", ""}}},
        {"", Map{}},
        {"&", Map{}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(Uri::ParseQuery(c.query), c.expected);
    }
}
} // namespace
