/*
 * Pins the behaviour of the text helpers: ASCII case mapping, conversion between UTF-8, UTF-16 and
 * Windows-1250, formatting, parsing and case-insensitive comparison. The shared fixture captures
 * log records, so many tests check two things at once: the returned text and whether the call
 * logged. Conversions and case mapping keep the valid prefix of bad input and log one error, while
 * the code point functions stop silently. Parsers report failure through their return value and
 * leave the target untouched. Expected strings are spelled as bytes or code units, so they don't
 * depend on the encoding of the source.
 */
#include <cstdarg>
#include <cfloat>
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"
#include "Plugin/kernel/Utilities/TextUtils.h"

using namespace nbprv;

namespace
{
// Collects the log records written while a test runs.
class TextUtilsTest : public ::testing::Test
{
protected:
    std::vector<nbtest::LogRecord> Records() { return m_Log.Records(); }

    // The test framework builds a new fixture object for each test, so records of one test don't
    // leak into the next. Within a test they pile up until Clear is called.
    nbtest::LogCapture m_Log;
};

// Takes ints because values such as 0xFF would be a narrowing error in a list of signed chars. It
// also avoids hex escapes that swallow a following letter, and the result may hold NUL bytes.
std::string Bytes(std::initializer_list<int> bytes)
{
    std::string text;
    for (int b : bytes)
        text.push_back(static_cast<char>(b));
    return text;
}
// FormatV takes a va_list, which can only be made inside a variadic function; this wrapper
// supplies one and lets a test pass a target that already has content.
void FormatInto(nb::string& out, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Util::FormatV(out, format, arguments);
    va_end(arguments);
}
} // namespace

TEST_F(TextUtilsTest, CaseMappingChangesOnlyAsciiLetters)
{
    // The literals are split because a hex escape takes as many hex digits as follow: "\x9Fe"
    // would be read as one number. The z after \x80 further down is no hex digit and needs no
    // split.
    EXPECT_EQ(Util::ToUpper("stra\xC3\x9F"
                            "e"),
              "STRA\xC3\x9F"
              "E");
    EXPECT_EQ(Util::ToLower("\xC3\x84"
                            "BC"),
              "\xC3\x84"
              "bc");
    const std::string emoji = "a\xF0\x9F\x98\x80z";
    EXPECT_EQ(Util::ToUpper(emoji), "A\xF0\x9F\x98\x80Z");
    // The two escapes are the surrogate pair of U+1F600, which must come through unchanged, as
    // must the accented letter.
    EXPECT_EQ(Util::ToUpper(nb::wstring(u"ab\u00e4\xD83D\xDE00")), nb::wstring(u"AB\u00e4\xD83D\xDE00"));
    EXPECT_EQ(Util::ToLower(u"ABC\u00c4"), nb::wstring(u"abc\u00c4"));
    // The length form reads only the given characters.
    EXPECT_EQ(Util::ToUpper("abcdef", 3), "ABC");
    EXPECT_TRUE(Records().empty());
}

TEST_F(TextUtilsTest, CaseMappingStopsAtInvalidUtf8WithOneRecord)
{
    // The letters before the bad byte are returned already mapped; the c behind it is dropped
    // although it is valid.
    EXPECT_EQ(Util::ToUpper(Bytes({'a', 'b', 0xFF, 'c'})), "AB");
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(Records()[0].kind, 'e');
    EXPECT_EQ(Records()[0].function, "nbprv::Util::ToUpper");
    EXPECT_NE(Records()[0].message.find("is not valid UTF-8 string. Error: Invalid UTF-8"),
              std::string::npos);
}

TEST_F(TextUtilsTest, Utf8AndUtf16RoundTrip)
{
    // Holds one character each of one, two, three and four UTF-8 bytes. The last needs two UTF-16
    // units, so four characters become five units.
    const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    const nb::wstring wide = Util::ToWideString(text);
    EXPECT_EQ(wide, nb::wstring(u"A\u00e9\u20ac\xD83D\xDE00"));
    EXPECT_EQ(Util::ToString(wide), text);
    EXPECT_EQ(Util::ToString(wide.c_str()), text);
    EXPECT_EQ(Util::ToWideString(""), nb::wstring());
    // A null pointer counts as empty text in both directions and is not logged.
    EXPECT_EQ(Util::ToWideString(static_cast<const char*>(nullptr)), nb::wstring());
    EXPECT_EQ(Util::ToString(static_cast<const char16_t*>(nullptr)), "");
    // A huge text converts whole.
    const std::string huge(1 << 20, 'x');
    EXPECT_EQ(Util::ToWideString(huge).size(), huge.size());
    EXPECT_TRUE(Records().empty());
}

TEST_F(TextUtilsTest, InvalidUtf8IsReportedAndCut)
{
    struct Case
    {
        std::string input;
        nb::wstring expected;
        const char* error;
    };
    const Case cases[] = {
        {Bytes({'a', 'b', 0xFF, 'c', 'd'}), u"ab", "Invalid UTF-8"},
        {Bytes({'a', 'b', 0xE2, 0x82}), u"ab", "Not enough space"},
        {Bytes({'a', 0xC0, 0x80}), u"a", "Invalid UTF-8"},            // overlong form
        {Bytes({'a', 0xED, 0xA0, 0x80}), u"a", "Invalid code point"}, // a surrogate
        {Bytes({0xF4, 0x90, 0x80, 0x80}), u"", "Invalid code point"}, // above U+10FFFF
        {Bytes({'x', 0xE2, 'y'}), u"x", "Invalid UTF-8"},             // missing continuation
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.input);
        // Without clearing, the records of earlier rows would break the count of exactly one.
        m_Log.Clear();
        EXPECT_EQ(Util::ToWideString(c.input), c.expected);
        ASSERT_EQ(Records().size(), 1u);
        EXPECT_EQ(Records()[0].function, "nbprv::Util::ToWideString");
        const std::string tail = std::string(" is not valid UTF-8 string. Error: ") + c.error;
        EXPECT_NE(Records()[0].message.find(tail), std::string::npos) << Records()[0].message;
        // The message opens with the rejected input in quotes, which is why the error text is
        // searched for as a tail and not compared whole.
        EXPECT_EQ(Records()[0].message[0], '"');
    }
}

TEST_F(TextUtilsTest, UnpairedSurrogateEndsUtf16Conversion)
{
    // A high surrogate followed by a letter, a low surrogate with none before it, and a high
    // surrogate right before the terminator. All end the text after the a.
    const char16_t cases[][4] = {{u'a', 0xD800, u'b', 0}, {u'a', 0xDC00, u'b', 0}, {u'a', 0xD83D, 0, 0}};
    for (const char16_t* units : cases)
    {
        m_Log.Clear();
        EXPECT_EQ(Util::ToString(units), "a");
        ASSERT_EQ(Records().size(), 1u);
        EXPECT_EQ(Records()[0].function, "nbprv::Util::ToString");
        EXPECT_NE(Records()[0].message.find("Invalid code point"), std::string::npos);
    }
}

TEST_F(TextUtilsTest, NarrowAndWindows1250)
{
    // Narrowing keeps the low byte of each unit: U+0141 becomes 0x41, which is a plain A, and
    // U+00E9 becomes 0xE9.
    EXPECT_EQ(Util::ToNarrowString(u"A\u0141\u00e9"), Bytes({'A', 0x41, 0xE9}));
    EXPECT_EQ(Util::Cp1250ToString(Bytes({0x80})), "\xE2\x82\xAC");
    EXPECT_EQ(Util::Cp1250ToString(Bytes({0x8A})), "\xC5\xA0");
    // Windows-1250 assigns no character to 0x81, so the byte maps to the code point of the same
    // value, U+0081. The same goes for 0x98 in the wide check below.
    EXPECT_EQ(Util::Cp1250ToString(Bytes({0x81})), "\xC2\x81");
    EXPECT_EQ(Util::Cp1250ToString(Bytes({0xE9})), "\xC3\xA9");
    EXPECT_EQ(Util::Cp1250ToString(Bytes({'a', 0xFF})), "a\xCB\x99");
    EXPECT_EQ(Util::Cp1250ToWideString(Bytes({'a', 0x80, 0x8A, 0x98, 0xA3})),
              nb::wstring(u"a\u20ac\u0160\u0098\u0141"));
    // Every byte value gives valid UTF-8, the NUL included in the length form.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    // The first byte is NUL, so the length must be passed along; read as a C string this text
    // would be empty.
    const nb::string converted = Util::Cp1250ToString(all.data(), all.size());
    EXPECT_TRUE(Util::IsValidUtf8(converted.data(), converted.size()));
    // One unit per byte: no Windows-1250 character needs a surrogate pair.
    EXPECT_EQ(Util::Cp1250ToWideString(all.data(), all.size()).size(), 256u);
}

TEST_F(TextUtilsTest, CodePointsStopSilentlyAtTheFirstBadItem)
{
    // The leftover 99 shows that the target is replaced, not appended to. The second call below
    // likewise drops the three points of the first.
    std::vector<uint32_t> points{99};
    Util::ToCodePoints("a\xC3\xA9\xF0\x9F\x98\x80", points);
    EXPECT_EQ(points, (std::vector<uint32_t>{'a', 0xE9, 0x1F600}));
    Util::ToCodePoints(Bytes({'a', 'b', 0xFF, 'c'}), points);
    EXPECT_EQ(points, (std::vector<uint32_t>{'a', 'b'}));

    nb::string out = "old";
    Util::FromCodePoints({'a', 0xE9, 0x1F600}, out);
    EXPECT_EQ(out, "a\xC3\xA9\xF0\x9F\x98\x80");
    // A surrogate is no valid code point on its own, and 0x110000 is one past the highest,
    // 0x10FFFF. Both cut the text after the a.
    Util::FromCodePoints({'a', 0xD800, 'b'}, out);
    EXPECT_EQ(out, "a");
    Util::FromCodePoints({'a', 0x110000}, out);
    EXPECT_EQ(out, "a");
    EXPECT_TRUE(Records().empty());
}

TEST_F(TextUtilsTest, FormatReturnsTheWholeTextAtAnyLength)
{
    // The lengths lie on and around 1024 and 2048, so a text cut or badly ended at those sizes
    // would show. Length 0 also checks that the old content of the target is cleared.
    for (size_t length : {0u, 1u, 1023u, 1024u, 1025u, 2048u, 2049u, 5000u})
    {
        const std::string expected(length, 'q');
        EXPECT_EQ(Util::Format("%s", expected.c_str()), expected) << length;
        nb::string out = "previous";
        FormatInto(out, "%s", expected.c_str());
        EXPECT_EQ(out, expected) << length;
    }
    EXPECT_EQ(Util::Format("%d-%s-%.2f", 42, "x", 1.5), "42-x-1.50");
    // In a wide format %s takes a narrow UTF-8 argument: its two bytes C3 A9 become the single
    // unit U+00E9.
    EXPECT_EQ(Util::FormatWide(u"%d:%s \u00e9", 7, "\xC3\xA9"), nb::wstring(u"7:\u00e9 \u00e9"));
    const std::string longText(3000, 'w');
    EXPECT_EQ(Util::FormatWide(u"%s", longText.c_str()).size(), 3000u);
}

TEST_F(TextUtilsTest, FormatValueTexts)
{
    nb::string out;
    Util::FormatValue(out, true);
    EXPECT_EQ(out, "true");
    Util::FormatValue(out, false);
    EXPECT_EQ(out, "false");
    Util::FormatValue(out, INT_MIN);
    EXPECT_EQ(out, "-2147483648");
    // These limits assume a 64-bit long, as on 64-bit Linux; with a 32-bit long the expected texts
    // for LONG_MIN and ULONG_MAX would not hold.
    Util::FormatValue(out, LONG_MIN);
    EXPECT_EQ(out, "-9223372036854775808");
    Util::FormatValue(out, LLONG_MAX);
    EXPECT_EQ(out, "9223372036854775807");
    Util::FormatValue(out, UINT_MAX);
    EXPECT_EQ(out, "4294967295");
    Util::FormatValue(out, ULONG_MAX);
    EXPECT_EQ(out, "18446744073709551615");
    Util::FormatValue(out, ULLONG_MAX);
    EXPECT_EQ(out, "18446744073709551615");
    Util::FormatValue(out, 0.1f);
    EXPECT_EQ(out, "0.1");
    // Floating values keep six significant digits, so 123456789 is rounded to 1.23457e+08 and
    // cannot be read back exactly.
    Util::FormatValue(out, 123456789.0);
    EXPECT_EQ(out, "1.23457e+08");
    Util::FormatValue(out, -DBL_MAX);
    EXPECT_EQ(out, "-1.79769e+308");
    Util::FormatValue(out, nb::string("as is"));
    EXPECT_EQ(out, "as is");
    Util::FormatValue(out, nb::wstring(u"\u00e9"));
    EXPECT_EQ(out, "\xC3\xA9");
}

TEST_F(TextUtilsTest, ParseBool)
{
    struct Case
    {
        const char* text;
        bool ok;
        bool value;
    };
    // Accepted are "1", "0" and any beginning of "true" or "false" in any case. Empty text is a
    // beginning of both and reads as true.
    const Case cases[] = {
        {"1", true, true},       {"0", true, false},    {"", true, true},        {"T", true, true},
        {"tr", true, true},      {"TRUE", true, true},  {"f", true, false},      {"FaLsE", true, false},
        {"10", false, false},    {"yes", false, false}, {"true ", false, false}, {"01", false, false},
        {"truex", false, false},
    };
    for (const Case& c : cases)
    {
        // Starts as the opposite of the row's value, so a successful parse must write to it and a
        // failed one must leave it alone.
        bool out = !c.value;
        const bool before = out;
        EXPECT_EQ(Util::ParseValue(c.text, std::strlen(c.text), out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : before) << c.text;
    }
    // The bound is the length: "tx" cut to one character reads as true.
    bool out = false;
    EXPECT_TRUE(Util::ParseValue("tx", 1, out));
    EXPECT_TRUE(out);
    EXPECT_TRUE(Records().empty());
}

TEST_F(TextUtilsTest, ParseIntegers)
{
    struct Case
    {
        const char* text;
        bool ok;
        long long value;
    };
    // Hex and decimal differ in two ways. Hex keeps the low 32 bits on overflow, so nine F digits
    // give -1, while decimal overflow fails. A bad character makes the whole hex value 0, as in
    // "0x1G", while decimal keeps what came before it, as in "12abc".
    const Case intCases[] = {
        {"0x1F", true, 31},
        {"0XfF", true, 255},
        {"0xFFFFFFFFF", true, -1}, // the overflowing digit is lost
        {"0x80000000", true, INT_MIN},
        {"-12", true, -12},
        {"  +7", true, 7},
        {"12abc", true, 12},
        {"abc", true, 0},
        {"", true, 0},
        {"0x", true, 0},
        {"0x1G", true, 0},
        {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"2147483648", false, 0},
        {"99999999999", false, 0},
        {"-99999999999", false, 0},
        {"99999999999999999999999", false, 0},
        {"000000000000000000001234", true, 0}, // only the first 20 characters are read
    };
    for (const Case& c : intCases)
    {
        // The start value 4242 occurs in no row, so it shows whether a refused text left the
        // target alone.
        int out = 4242;
        EXPECT_EQ(Util::ParseValue(c.text, std::strlen(c.text), out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? static_cast<int>(c.value) : 4242) << c.text;
    }
    // The same rules at 64 bits: nine F digits now fit, and with seventeen digits the leading 1 is
    // lost, leaving -1. One above LLONG_MAX is refused.
    const Case longCases[] = {
        {"0x1F", true, 31},
        {"0xFFFFFFFFF", true, 0xFFFFFFFFFLL},
        {"0x1FFFFFFFFFFFFFFFF", true, -1},
        {"99999999999", true, 99999999999LL},
        {"-9223372036854775808", true, LLONG_MIN},
        {"9223372036854775808", false, 0},
        {"12abc", true, 12},
        {"abc", true, 0},
    };
    for (const Case& c : longCases)
    {
        long long out = 4242;
        EXPECT_EQ(Util::ParseValue(c.text, std::strlen(c.text), out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : 4242) << c.text;
    }
    // The length form never reads past its length.
    int out = 0;
    EXPECT_TRUE(Util::ParseValue("123456", 3, out));
    EXPECT_EQ(out, 123);

    uint32_t hex32 = 0;
    EXPECT_TRUE(Util::ParseHex("0x1234abcd", 10, hex32));
    EXPECT_EQ(hex32, 0x1234abcdu);
    // ParseHex is stricter than ParseValue: it insists on the 0x prefix and on at least one digit,
    // while ParseValue accepts "0x" as 0.
    EXPECT_FALSE(Util::ParseHex("1234", 4, hex32));
    EXPECT_FALSE(Util::ParseHex("0x", 2, hex32));
    uint64_t hex64 = 0;
    EXPECT_TRUE(Util::ParseHex("0x123456789abcdef0", 18, hex64));
    EXPECT_EQ(hex64, 0x123456789abcdef0ull);
    EXPECT_TRUE(Records().empty());
}

TEST_F(TextUtilsTest, ParseFloatingAndStrings)
{
    double d = 0;
    EXPECT_TRUE(Util::ParseValue("2.5e3", 5, d));
    EXPECT_EQ(d, 2500.0);
    EXPECT_TRUE(Util::ParseValue("abc", 3, d));
    EXPECT_EQ(d, 0.0);
    // Values too large and too small for a double are both refused, and the 7 must survive both
    // calls.
    d = 7;
    EXPECT_FALSE(Util::ParseValue("1e999", 5, d));
    EXPECT_EQ(d, 7.0);
    EXPECT_FALSE(Util::ParseValue("1e-999", 6, d));
    EXPECT_EQ(d, 7.0);
    // Only the given characters are read, so an unterminated text is safe.
    const char unterminated[3] = {'1', '.', '5'};
    // A length of 2 covers "1." and gives 1.0; reading the third character would give 1.5.
    EXPECT_TRUE(Util::ParseValue(unterminated, 2, d));
    EXPECT_EQ(d, 1.0);
    float f = 0;
    EXPECT_TRUE(Util::ParseValue("-0.25", 5, f));
    EXPECT_EQ(f, -0.25f);

    nb::string s;
    EXPECT_TRUE(Util::ParseValue("hello", 3, s));
    EXPECT_EQ(s, "hel");
    nb::wstring w;
    // The length counts bytes, not characters: three bytes give two units.
    EXPECT_TRUE(Util::ParseValue("\xC3\xA9x", 3, w));
    EXPECT_EQ(w, nb::wstring(u"\u00e9x"));
    // Checked before the next call, which is expected to log.
    EXPECT_TRUE(Records().empty());
    // A wide target succeeds with the prefix even when the conversion logs.
    EXPECT_TRUE(Util::ParseValue("ab\xFF", 3, w));
    EXPECT_EQ(w, nb::wstring(u"ab"));
    EXPECT_EQ(Records().size(), 1u);
}

TEST_F(TextUtilsTest, CaseInsensitiveOrdering)
{
    Util::string_case_insensitive_less less;
    // Texts that differ only in case must not be less in either direction, or an ordered container
    // would treat them as two keys.
    EXPECT_FALSE(less("Content-Type", "content-type"));
    EXPECT_FALSE(less("content-type", "Content-Type"));
    EXPECT_TRUE(less("ab", "AbC"));
    EXPECT_FALSE(less("AbC", "ab"));
    // Compared as plain bytes, B (0x42) would come before a (0x61); folding the case first
    // reverses that.
    EXPECT_TRUE(less("a", "B"));
    // Holds only if bytes compare as unsigned, since 0xC3 as a signed char is negative and would
    // sort before Z.
    EXPECT_TRUE(less("Z", "\xC3\xA9")); // bytes above 0x7F sort after ASCII
    EXPECT_EQ(Util::WideCompareNoCase(u"Hello", u"hELLO"), 0);
    EXPECT_LT(Util::WideCompareNoCase(u"abc", u"ABD"), 0);
    EXPECT_GT(Util::WideCompareNoCase(u"abcd", u"ABC"), 0);
}
