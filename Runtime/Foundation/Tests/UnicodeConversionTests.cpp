/*
 * Runs tables of byte strings and UTF-16 strings through the converters and compares the text they
 * produce and, where there is one, the success flag. The strict converters come first, ending in a
 * round trip over the non-surrogate units. The later tests cover the lenient path, which carries
 * each undecodable byte through UTF-16 as a single low surrogate and turns it back into the same
 * byte.
 */
#include "Runtime/Foundation/Strings/UnicodeConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Utf8Result
{
    bool ok;
    std::u16string units;
};

// The string is built from the reported length whatever the flag says, so the converter has to set
// the length on failure too. The starting value of 12345 makes an untouched length show up.
Utf8Result ToUTF16(const std::string& bytes)
{
    // No UTF-8 sequence yields more units than it has bytes, so one unit per byte is enough. The
    // extra element keeps the buffer non-empty for the empty input.
    std::vector<char16_t> buffer(bytes.size() + 1, u'\x7777');
    size_t length = 12345;
    bool ok = ConvertUTF8ToUTF16(bytes.data(), bytes.size(), buffer.data(), length);
    return {ok, std::u16string(buffer.data(), length)};
}

// Several rows sit on either side of a limit: E0 A0 80 is the smallest legal three-byte form and
// E0 9F BF lies just below it; F4 8F BF BF is U+10FFFF and F4 90 80 80 is one past it.
TEST(UnicodeConversionTest, UTF8ToUTF16Cases)
{
    const struct
    {
        const char* name;
        std::string input;
        bool ok;
        // Failing rows expect no units at all, so text decoded before the bad sequence is dropped:
        // "ok" followed by C0 80 gives length 0, not 2.
        std::u16string expected;
    } cases[] = {
        {"empty", "", true, u""},
        {"ascii", "Ab~\x7f", true, u"Ab~\x7f"},
        {"two bytes", "\xc3\xa4\xc2\x80", true, u"\u00e4\u0080"},
        {"three bytes", "\xe2\x82\xac\xef\xbf\xbf", true, u"\u20ac\uffff"},
        {"smallest three bytes", "\xe0\xa0\x80", true, u"\u0800"},
        // Code points above U+FFFF become one replacement unit, never a pair.
        {"emoji",
         "a\xf0\x9f\x98\x80"
         "b",
         true, u"a\ufffdb"},
        {"largest code point", "\xf4\x8f\xbf\xbf", true, u"\ufffd"},
        // Cut inside the last character: success with what came before.
        {"cut two-byte", "ab\xc3", true, u"ab"},
        {"cut emoji", "x\xf0\x9f\x98", true, u"x"},
        {"cut five-byte lead", "x\xf8\x88", true, u"x"},
        // Illegal sequences fail the whole conversion.
        {"overlong C0 80", "ok\xc0\x80", false, u""},
        {"overlong C1", "\xc1\xbf", false, u""},
        {"encoded surrogate", "ok\xed\xa0\x80", false, u""},
        {"overlong three bytes", "\xe0\x9f\xbf", false, u""},
        {"overlong four bytes", "\xf0\x8f\xbf\xbf", false, u""},
        {"above U+10FFFF", "\xf4\x90\x80\x80", false, u""},
        {"lead F5", "\xf5\x80\x80\x80", false, u""},
        {"lone trailing byte",
         "a\x80"
         "b",
         false, u""},
        {"bad trailing byte", "\xc3\x28", false, u""},
        {"five-byte sequence", "\xf8\x88\x80\x80\x80", false, u""},
        {"six-byte sequence", "\xfc\x84\x80\x80\x80\x80", false, u""},
    };
    for (const auto& c : cases)
    {
        Utf8Result got = ToUTF16(c.input);
        EXPECT_EQ(got.ok, c.ok) << c.name;
        EXPECT_EQ(got.units, c.expected) << c.name;
    }
}

// No row expects a failure here. Even unpaired surrogates convert, although the strict reader
// rejects the resulting bytes, as its "encoded surrogate" row shows.
TEST(UnicodeConversionTest, UTF16ToUTF8Cases)
{
    const struct
    {
        const char* name;
        // Passed with its size, because the nul row holds three units and would end after the
        // first if it were read up to a terminator.
        std::u16string input;
        std::string expected;
    } cases[] = {
        {"empty", u"", ""},
        {"ascii", u"A~", "A~"},
        {"nul unit kept", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {"two bytes", u"\u00e4\u07ff", "\xc3\xa4\xdf\xbf"},
        {"three bytes", u"\u0800\u20ac\uffff", "\xe0\xa0\x80\xe2\x82\xac\xef\xbf\xbf"},
        {"pair", u"\U0001F600", "\xf0\x9f\x98\x80"},
        {"largest pair", u"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
        // Unpaired surrogates are written as their own three-byte form.
        {"lone high", std::u16string(1, char16_t(0xD800)), "\xed\xa0\x80"},
        {"lone low", std::u16string(1, char16_t(0xDC00)), "\xed\xb0\x80"},
        {"high then ascii", std::u16string{char16_t(0xDBFF), u'a'},
         "\xed\xaf\xbf"
         "a"},
        {"low before high", std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "\xed\xb0\x80\xed\xa0\x80"},
    };
    for (const auto& c : cases)
    {
        // The old content must be replaced, not appended to; the empty row would otherwise still
        // hold "stale".
        std::string out = "stale";
        EXPECT_TRUE(ConvertUTF16ToUTF8(c.input.data(), c.input.size(), out)) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(UnicodeConversionTest, RoundTripOfTheBasicPlaneAndZeroTerminatedForms)
{
    // Every non-surrogate unit survives UTF-16 -> UTF-8 -> UTF-16.
    std::u16string all;
    // Starts at 1 because the zero-terminated forms below would stop at a zero unit. The counter
    // is wider than 16 bits, as a 16-bit one would wrap from 0xFFFF to 0 and never leave the loop.
    for (uint32_t unit = 1; unit <= 0xFFFF; ++unit)
        if (unit < 0xD800 || unit > 0xDFFF)
            all += char16_t(unit);
    std::string utf8;
    ASSERT_TRUE(ConvertUTF16ToUTF8(all.data(), all.size(), utf8));
    EXPECT_EQ(UTF8ToWideString(utf8.c_str()), all);
    EXPECT_EQ(WideStringToUTF8(all.c_str()), utf8);

    EXPECT_EQ(WideStringToUTF8(nullptr), "");
    EXPECT_EQ(UTF8ToWideString(nullptr), u"");
    // An illegal sequence empties the whole result, so "bad" is lost, while a sequence cut by the
    // end keeps the text before it.
    EXPECT_EQ(UTF8ToWideString("bad\xc0\x80"), u"");
    EXPECT_EQ(UTF8ToWideString("cut\xe2\x82"), u"cut");
}
} // namespace

// Folder names as the file system gives them: every malformed form is told apart from UTF-8,
// escaped to valid UTF-8, and kept byte for byte through UTF-16 and back.
TEST(UnicodeConversionTest, InvalidBytesAreEscapedOrKept)
{
    const struct
    {
        const char* name;
        std::string bytes;
        bool valid;
        // A percent sign already in the text is not escaped, so the escaped form cannot be turned
        // back into the original bytes with certainty.
        std::string escaped;
        // A bad byte is kept as 0xDC00 plus its value: FC becomes U+DCFC. Bad bytes are 80 or
        // above, so the kept units lie between U+DC80 and U+DCFF.
        std::u16string kept;
    } cases[] = {
        {"empty", "", true, "", u""},
        {"utf-8 umlaut", "M\xc3\xbcll", true, "M\xc3\xbcll", u"M\u00fcll"},
        {"four bytes", "a\xf0\x9f\x98\x80", true, "a\xf0\x9f\x98\x80", u"a\U0001F600"},
        {"percent stays", "100%", true, "100%", u"100%"},
        {"latin-1", "M\xfcll", false, "M%FCll", u"M\xdcfcll"},
        {"latin-1 pair",
         "g\xff\xfe"
         "ame",
         false, "g%FF%FEame",
         u"g\xdcff\xdcfe"
         u"ame"},
        {"lone continuation", "a\x80z", false, "a%80z", u"a\xdc80z"},
        // An overlong "/" must not read as a separator.
        {"overlong", "\xc0\xaf", false, "%C0%AF", u"\xdcc0\xdcaf"},
        {"three-byte overlong", "\xe0\x80\xaf", false, "%E0%80%AF", u"\xdce0\xdc80\xdcaf"},
        {"encoded surrogate", "\xed\xa0\x80", false, "%ED%A0%80", u"\xdced\xdca0\xdc80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", false, "%F4%90%80%80", u"\xdcf4\xdc90\xdc80\xdc80"},
        {"0xff", "\xff", false, "%FF", u"\xdcff"},
        // A sequence cut by the end: each byte alone.
        {"cut at the end", "x\xe2\x82", false, "x%E2%82", u"x\xdce2\xdc82"},
        // The bytes after a bad lead are read again as leads of their own.
        {"bad lead before a good sequence", "\xc3\xc3\xbc", false, "%C3\xc3\xbc", u"\xdcc3\u00fc"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValidUTF8(c.bytes), c.valid);
        EXPECT_EQ(EscapeInvalidUTF8(c.bytes), c.escaped);
        EXPECT_TRUE(IsValidUTF8(EscapeInvalidUTF8(c.bytes)));
        const std::u16string kept = UTF8ToUTF16KeepingInvalidBytes(c.bytes);
        EXPECT_EQ(kept, c.kept);
        // Valid UTF-8 cannot encode a surrogate, so a kept unit appears exactly when the input was
        // invalid.
        EXPECT_EQ(HasKeptInvalidBytes(kept.data(), kept.size()), !c.valid);
        EXPECT_EQ(UTF16ToUTF8RestoringInvalidBytes(kept.data(), kept.size()), c.bytes);
    }
}

// A lone surrogate that is no kept byte keeps its three-byte form; a pair is no kept byte.
TEST(UnicodeConversionTest, RestoringLeavesOtherSurrogatesAlone)
{
    // U+DC7F and U+DD00 are the direct neighbours of the kept range U+DC80 to U+DCFF, so an
    // off-by-one at either end would turn one of them into a single byte.
    const std::u16string text = u"\xd800-\xdc7f-\xdd00-\U0001F600";
    EXPECT_FALSE(HasKeptInvalidBytes(text.data(), text.size()));
    EXPECT_EQ(UTF16ToUTF8RestoringInvalidBytes(text.data(), text.size()),
              "\xed\xa0\x80-\xed\xb1\xbf-\xed\xb4\x80-\xf0\x9f\x98\x80");
}
