#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "HostTestsSupport.h"
#include "Plugin/kernel/Network/Uri.h"
#include "Plugin/kernel/Network/UriBuilder.h"

using nbprv::Uri;
using nbprv::UriBuilder;
using nbtest::LogCapture;

namespace
{
TEST(UriBuilderTest, DefaultBuilderComposesNothing)
{
    LogCapture capture;
    UriBuilder builder;
    EXPECT_EQ(builder.GetPath(), "");
    EXPECT_EQ(builder.GetQuery(), "");
    EXPECT_EQ(builder.GetFragment(), "");
    EXPECT_FALSE(builder.IsValid());
    EXPECT_TRUE(capture.Messages().empty());
    EXPECT_EQ(builder.ToString(), "");
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Failed to parse URI: "});
}

TEST(UriBuilderTest, ComposesAndNormalisesFields)
{
    LogCapture capture;
    UriBuilder builder;
    builder.SetScheme("SCH").SetHost("Example.COM", false).SetPort(8080).SetPath("a/b", false);
    builder.SetQuery("x=1", false).SetFragment("top", false).SetUserInfo("user:pw", false);
    const Uri uri = builder.ToUri();
    EXPECT_EQ(uri.ToString(), "sch://example.com:8080/a/b?x=1#top");
    EXPECT_EQ(uri.GetUserInfo(), "");
    // Composition fixed the builder's own path.
    EXPECT_EQ(builder.GetPath(), "/a/b");

    UriBuilder portZero;
    portZero.SetScheme("sch").SetHost("h", false).SetPort(0);
    EXPECT_EQ(portZero.ToString(), "sch://h:0/");

    UriBuilder file;
    file.SetScheme("file").SetPath("/x", false);
    EXPECT_EQ(file.ToString(), "file:///x");

    UriBuilder noHost;
    noHost.SetScheme("sch").SetPath("x", false);
    EXPECT_EQ(noHost.ToString(), "sch:x");
    EXPECT_TRUE(capture.Messages().empty());
}

TEST(UriBuilderTest, SettersEncodeOnRequest)
{
    UriBuilder builder;
    builder.SetScheme("sch").SetHost("h", true).SetPath("/a b/%", true).SetQuery("q=a b?#", true);
    builder.SetFragment("f g", true).SetUserInfo("u@v", true);
    EXPECT_EQ(builder.GetPath(), "/a%20b/%25");
    EXPECT_EQ(builder.GetQuery(), "q=a%20b?%23");
    EXPECT_EQ(builder.GetFragment(), "f%20g");
    const Uri uri = builder.ToUri();
    EXPECT_EQ(uri.ToString(), "sch://h/a%20b/%25?q=a%20b?%23#f%20g");
    EXPECT_EQ(uri.GetUserInfo(), "");

    UriBuilder plain;
    plain.SetPath("/a b", false);
    EXPECT_EQ(plain.GetPath(), "/a b");
    LogCapture capture;
    EXPECT_FALSE(plain.IsValid());
    EXPECT_TRUE(capture.Messages().empty());
    EXPECT_TRUE(plain.ToUri().IsEmpty());
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Failed to parse URI: /a b"});
}

TEST(UriBuilderTest, AppendPath)
{
    struct Case
    {
        const char* path;
        const char* segment;
        bool encode;
        const char* expected;
    };
    const Case cases[] = {
        {"/api/", "/list", false, "/api/list"},
        {"/api", "list", false, "/api/list"},
        {"/api/", "list", false, "/api/list"},
        {"/api", "/list", false, "/api/list"},
        {"", "list", false, "/list"},
        {"/", "list", false, "/list"},
        {"", "/list", false, "/list"},
        {"/api", "/", false, "/api"},
        {"/api", "", false, "/api"},
        {"/api", "a b", true, "/api/a%20b"},
        {"/api", "a b", false, "/api/a b"},
        {"/api", "x/y", true, "/api/x/y"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + " + " + c.segment);
        UriBuilder builder;
        builder.SetPath(c.path, false);
        EXPECT_EQ(builder.AppendPath(c.segment, c.encode).GetPath(), c.expected);
    }
}

TEST(UriBuilderTest, AppendQueryText)
{
    struct Case
    {
        const char* query;
        const char* segment;
        bool encode;
        const char* expected;
    };
    const Case cases[] = {
        {"a=1", "b=2", false, "a=1&b=2"},
        {"a=1&", "&b=2", false, "a=1&b=2"},
        {"a=1&", "b=2", false, "a=1&b=2"},
        {"a=1", "&b=2", false, "a=1&b=2"},
        {"", "b=2", false, "b=2"},
        {"", "&b=2", false, "&b=2"},
        {"a=1", "", true, "a=1"},
        // Text is escaped as a path: '?' and spaces escaped, '&' and '=' kept.
        {"a=1", "b=x y?&c=3", true, "a=1&b=x%20y%3F&c=3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.query) + " + " + c.segment);
        UriBuilder builder;
        builder.SetQuery(c.query, false);
        EXPECT_EQ(builder.AppendQuery(c.segment, c.encode).GetQuery(), c.expected);
    }
}

TEST(UriBuilderTest, AppendQueryParameterKeepsSeparatorsInsideTheParameter)
{
    UriBuilder builder;
    builder.AppendQuery("q", "x y&z");
    EXPECT_EQ(builder.GetQuery(), "q=x%20y%26z");
    builder.AppendQuery("n", 42).AppendQuery("neg", -7);
    EXPECT_EQ(builder.GetQuery(), "q=x%20y%26z&n=42&neg=-7");

    // A value or name that tries to add a parameter stays one parameter.
    UriBuilder injected;
    injected.SetScheme("sch").SetHost("h", false);
    injected.AppendQuery("user", std::string("bob&admin=1")).AppendQuery("a=b&c", "v=w");
    EXPECT_EQ(injected.GetQuery(), "user=bob%26admin%3D1&a%3Db%26c=v%3Dw");
    const Uri uri = injected.ToUri();
    const auto parameters = Uri::ParseQuery(uri.GetQuery());
    ASSERT_EQ(parameters.size(), 2u);
    EXPECT_EQ(Uri::Decode(parameters.at("user")), "bob&admin=1");
    EXPECT_EQ(Uri::Decode(parameters.at("a%3Db%26c")), "v=w");

    UriBuilder other;
    other.AppendQuery("k", "%?#/").AppendQuery("empty", "");
    EXPECT_EQ(other.GetQuery(), "k=%25%3F%23/&empty=");
}

TEST(UriBuilderTest, AppendRelativeUri)
{
    LogCapture capture;
    UriBuilder builder(Uri("sch://h/api?a=1#x"));
    builder.Append(Uri("list?b=2#y"));
    EXPECT_EQ(builder.GetPath(), "/api/list");
    EXPECT_EQ(builder.GetQuery(), "a=1&b=2");
    EXPECT_EQ(builder.GetFragment(), "xy");
    EXPECT_EQ(builder.ToString(), "sch://h/api/list?a=1&b=2#xy");

    // Escapes in the relative reference are taken as they are, not escaped again.
    UriBuilder escaped(Uri("sch://h/"));
    escaped.Append(Uri("/a%20b?c=%26"));
    EXPECT_EQ(escaped.ToString(), "sch://h/a%20b?c=%26");
    EXPECT_TRUE(capture.Messages().empty());
}

TEST(UriBuilderTest, CopyFromUriDropsUserInfoFromTheText)
{
    const Uri original("sch://user:pw@Host:9/p?q#f");
    UriBuilder builder(original);
    const Uri rebuilt = builder.ToUri();
    EXPECT_EQ(rebuilt.ToString(), "sch://host:9/p?q#f");
    EXPECT_EQ(rebuilt.GetUserInfo(), "");
    EXPECT_FALSE(rebuilt == original);
    EXPECT_TRUE(builder.IsValid());
}
} // namespace
