#include <gtest/gtest.h>

#include "Plugin/kernel/Utilities/StringUtils.h"

namespace
{
using nbprv::Util::HtmlEscape;
using Pieces = std::vector<nb::string>;

const nb::string kBlanks = " \t\r\n";

TEST(StringEditTest, TrimRemovesOnlyCharactersOfTheSet)
{
    EXPECT_EQ(nbprv::Util::TrimLeft(" \t x y \n", kBlanks), "x y \n");
    EXPECT_EQ(nbprv::Util::TrimRight(" \t x y \n", kBlanks), " \t x y");
    EXPECT_EQ(nbprv::Util::Trim(" \t x y \n", kBlanks), "x y");
    EXPECT_EQ(nbprv::Util::Trim("  \r\n ", kBlanks), "");
    EXPECT_EQ(nbprv::Util::Trim("", kBlanks), "");
    EXPECT_EQ(nbprv::Util::Trim("xxaxbxx", "x"), "axb");
    EXPECT_EQ(nbprv::Util::Trim(nb::wstring(u"\t\u00e9a \n"), nb::wstring(u" \t\r\n")), u"\u00e9a");
}

TEST(StringEditTest, SplitCases)
{
    struct Case
    {
        const char* text;
        const char* delimiters;
        bool trim;
        bool skipEmpty;
        Pieces expected;
    };
    const Case cases[] = {
        {"a,b,,c", ",", false, false, {"a", "b", "", "c"}},
        {"a,b,,c", ",", false, true, {"a", "b", "c"}},
        {"a,", ",", false, false, {"a", ""}},
        {"a,", ",", false, true, {"a"}},
        {"", ",", false, false, {}},
        {"abc", ",", false, false, {"abc"}},
        {"  x ; y  ", ";", true, false, {"x", "y"}},
        {" ; ", ";", true, false, {"", ""}},
        {" ; ", ";", true, true, {}},
        {"a\\b/c", "\\/", false, false, {"a", "b", "c"}},
        {",a", ",", false, false, {"", "a"}},
    };
    for (const Case& c : cases)
    {
        Pieces pieces = {"stale"};
        nbprv::Util::Split(c.text, pieces, c.delimiters, c.trim, c.skipEmpty);
        EXPECT_EQ(pieces, c.expected) << "text \"" << c.text << "\"";
    }

    std::vector<nb::wstring> wide;
    nbprv::Util::Split(nb::wstring(u"\u00e9;b;"), wide, u";", false, false);
    EXPECT_EQ(wide, (std::vector<nb::wstring>{u"\u00e9", u"b", u""}));
}

TEST(StringEditTest, JoinCases)
{
    nb::string out = "stale";
    nbprv::Util::Join(out, {"C:", "Game", "out"}, "\\", false);
    EXPECT_EQ(out, "C:\\Game\\out");
    nbprv::Util::Join(out, {}, ",", false);
    EXPECT_EQ(out, "");
    nbprv::Util::Join(out, {" a ", " b\t", "\nc "}, ",", true);
    EXPECT_EQ(out, "a,b,c");
    nbprv::Util::Join(out, {" only "}, ",", true);
    EXPECT_EQ(out, "only");
    nbprv::Util::Join(out, {"a", "b"}, nullptr, false);
    EXPECT_EQ(out, "ab");

    nb::wstring wide;
    nbprv::Util::Join(wide, {u"x", u"y"}, u"--", false);
    EXPECT_EQ(wide, u"x--y");
}

TEST(StringEditTest, UnescapeHandlesBackslashAndNewlineOnly)
{
    const std::pair<nb::string, nb::string> cases[] = {
        {"a\\\\n", "a\\n"},   // the produced backslash starts no further escape
        {"\\n", "\n"},        // backslash n is a line feed
        {"\\t\\x", "\\t\\x"}, // other escapes stay
        {"end\\", "end\\"},   // a trailing backslash stays
        {"\\\\\\\\", "\\\\"}, // two escaped backslashes
        {"\\\\\\n", "\\\n"},  // escaped backslash, then a line feed
    };
    for (const auto& [input, expected] : cases)
    {
        nb::string text = input;
        nbprv::Util::Unescape(text);
        EXPECT_EQ(text, expected) << "input " << input;
    }
    nb::wstring wide = u"x\\n\\\\";
    nbprv::Util::Unescape(wide);
    EXPECT_EQ(wide, u"x\n\\");
}

TEST(StringEditTest, ReplaceAllContinuesAfterTheReplacement)
{
    nb::string text = "aaa";
    nbprv::Util::ReplaceAll(text, "a", "aa");
    EXPECT_EQ(text, "aaaaaa");
    text = "one two one";
    nbprv::Util::ReplaceAll(text, "one", "1");
    EXPECT_EQ(text, "1 two 1");
    text = "abc";
    nbprv::Util::ReplaceAll(text, "", "x"); // must return
    EXPECT_EQ(text, "abc");
    nbprv::Util::ReplaceAll(text, "b", "");
    EXPECT_EQ(text, "ac");
}

TEST(StringEditTest, HtmlEscapeCases)
{
    const std::pair<nb::string, nb::string> cases[] = {
        {"a & b", "a &amp; b"},
        {"\"", "&quot;"},
        {"'<>'", "&#39;&lt;&gt;&#39;"},
        {"\n5", "&#10;5"},
        {"\xC3\xA9", "&#233;"},
        {"\xFF", "?"},
        {"\x7F", "\x7F"},
        {"\xF0\x9F\x98\x80", "&#128512;"},
        {"\xC0\xAF", "?"},         // overlong '/' is one '?'
        {"\xED\xA0\x80x", "?x"},   // a surrogate code point
        {"a\xE2\x82", "a?"},       // cut at the end of the text
        {"\xE2\x82z", "?z"},       // incomplete sequence before an ASCII byte
        {"\x80\x80", "??"},        // stray continuation bytes, one '?' each
        {"\xF4\x90\x80\x80", "?"}, // above U+10FFFF
        {"", ""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(HtmlEscape(input), expected) << "input of " << input.size() << " bytes";

    const char withNul[] = {'a', '\0', 'b'};
    EXPECT_EQ(HtmlEscape(withNul, 3), "a&#0;b");
    EXPECT_EQ(HtmlEscape("x<y"), "x&lt;y");
    EXPECT_EQ(HtmlEscape(static_cast<const char*>(nullptr)), "");
}

TEST(StringEditTest, HtmlEscapeOfHugeBrokenTextStaysInBounds)
{
    nb::string text(1 << 20, '\xE2'); // a megabyte of lead bytes without continuations
    text.back() = '\xF0';
    const nb::string escaped = HtmlEscape(text);
    EXPECT_EQ(escaped, nb::string(text.size(), '?'));
}

TEST(StringEditTest, UrlEncodeKeepsUnreservedAndReservedCharacters)
{
    EXPECT_EQ(nbprv::Util::UrlEncode("a b/c?d=\xC3\xA9"), "a%20b/c?d=%C3%A9");
    EXPECT_EQ(nbprv::Util::UrlEncode("AZaz09-._~!#$&'()*+,/:;=?[]@"), "AZaz09-._~!#$&'()*+,/:;=?[]@");
    EXPECT_EQ(nbprv::Util::UrlEncode(nb::string("\"%<>\\^`{|}\x7F\x01", 12)),
              "%22%25%3C%3E%5C%5E%60%7B%7C%7D%7F%01");
    const char withNul[] = {'a', '\0'};
    EXPECT_EQ(nbprv::Util::UrlEncode(withNul, 2), "a%00");
    EXPECT_EQ(nbprv::Util::UrlEncode(""), "");
}
} // namespace
