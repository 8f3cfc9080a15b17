#include "Runtime/WindowsPlayer/Platform/WinUtils.h"

#include "Platform/Win32/Clipboard.h"
#include "Platform/Win32/Crypt.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
std::string WinUtilsDigestHex(const std::string& text)
{
    std::uint8_t digest[16];
    std::memset(digest, 0xAA, sizeof(digest));
    if (!ComputeMD5(text.data(), text.size(), digest))
        return "failed";
    std::string hex;
    char two[3];
    for (std::uint8_t byte : digest)
    {
        std::snprintf(two, sizeof(two), "%02x", byte);
        hex += two;
    }
    return hex;
}
} // namespace

TEST(WinUtils, ComputeMD5Digests)
{
    const struct
    {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WinUtilsDigestHex(c.text), c.digest) << c.text;
}

TEST(WinUtils, ComputeMD5FailureLeavesTheDigestZero)
{
    for (win32::CryptCallForTests call : {win32::kCryptAcquireContextCall, win32::kCryptCreateHashCall,
                                          win32::kCryptHashDataCall, win32::kCryptGetHashParamCall})
    {
        win32::FailNextCryptCallForTests(call, EINVAL);
        std::uint8_t digest[16];
        std::memset(digest, 0xAA, sizeof(digest));
        EXPECT_FALSE(ComputeMD5("abc", 3, digest)) << call;
        const std::uint8_t zero[16] = {};
        EXPECT_EQ(std::memcmp(digest, zero, 16), 0) << call;
    }
    // Every context and hash was released on the failing paths: a later digest works.
    EXPECT_EQ(WinUtilsDigestHex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(WinUtils, Utf8ToWideBuffer)
{
    const struct
    {
        const char* text;
        int capacity;
        int written;
        std::u16string expected;
    } cases[] = {
        {"abc", 4, 4, u"abc"},     {"abc", 3, 0, u""}, // no room for the terminator
        {"", 1, 1, u""},           {"gr\xc3\xbc\xc3\x9f", 5, 5, u"gr\u00fc\u00df"},
        {"a\xc3(xyz", 8, 0, u""},  // not UTF-8
        {"a\xe2\x82", 8, 2, u"a"}, // a sequence cut by the end is dropped
    };
    for (const auto& c : cases)
    {
        // One unit more than the largest capacity: the guard unit after it.
        char16_t buffer[9];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(Utf8ToWideBuffer(c.text, buffer, c.capacity), c.written) << c.text;
        EXPECT_EQ(std::u16string(buffer), c.expected) << c.text;
        // Nothing beyond the capacity is touched.
        EXPECT_EQ(buffer[c.capacity], u'#') << c.text;
    }
    char16_t one = u'#';
    EXPECT_EQ(Utf8ToWideBuffer(nullptr, &one, 1), 0);
    EXPECT_EQ(one, 0);
    EXPECT_EQ(Utf8ToWideBuffer("abc", nullptr, 4), 0);
}

TEST(WinUtils, FormatMessageStringInsertsAndEscapes)
{
    EXPECT_EQ(FormatMessageString(u"%1!s! has %2!d! items", u"list", 3), u"list has 3 items");
    EXPECT_EQ(
        FormatMessageString(u"[%1] [%2!#x!] [%3!#x!] [%4!08X!] [%5!-4d!]", u"text", 255u, 0, 0xBEEF, -7),
        u"[text] [0xff] [0] [0000BEEF] [-7  ]");
    EXPECT_EQ(FormatMessageString(u"a%nb%%c%.%!%t%b%r"), u"a\r\nb%c.!\t \r");
    EXPECT_EQ(FormatMessageString(u"kept%0 dropped"), u"kept");
    EXPECT_EQ(FormatMessageString(u"%2%1", u"a", u"b"), u"ba");
    EXPECT_EQ(FormatMessageString(u"%10!d!", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10), u"10");
    EXPECT_EQ(FormatMessageString(u"line one\r\nline two"), u"line one\r\nline two");

    // Messages that cannot be formatted give an empty result.
    EXPECT_EQ(FormatMessageString(u"%1 and %2", u"only one"), u"");
    EXPECT_EQ(FormatMessageString(u"%1!d!", u"text for a number"), u"");
    EXPECT_EQ(FormatMessageString(u"%1!s!", 5), u"");
    EXPECT_EQ(FormatMessageString(u"%1!s", u"unclosed"), u"");
    EXPECT_EQ(FormatMessageString(u"%1!q!", 5), u"");
    EXPECT_EQ(FormatMessageStringArguments(nullptr, {}), u"");
}

TEST(WinUtils, FormatOperationError)
{
    const std::string text = FormatOperationError(2);
    EXPECT_EQ(text.rfind("Operation has failed with error 0x2: ", 0), 0u) << text;
    EXPECT_EQ(text, "Operation has failed with error 0x2: No such file or directory.\r\n");
    EXPECT_EQ(FormatOperationError(123456),
              "Operation has failed with error 0x1e240: Unknown error [123456]");
}

// These run without SDL's video: the clipboard is the process's own.
TEST(WinUtils, ClipboardTextRoundTrips)
{
    const std::string texts[] = {"plain", "gr\xc3\xbc\xc3\x9f \xe2\x82\xac", "", std::string(10 << 20, 'z')};
    for (const std::string& text : texts)
    {
        SetClipboardText(text);
        EXPECT_TRUE(win32::IsClipboardFormatAvailable(win32::CF_UNICODETEXT));
        EXPECT_EQ(GetClipboardText(), text) << text.size();
    }
    // Text that is not UTF-8 becomes an empty text, never a read past its end.
    SetClipboardText("bad \xc3(tail");
    EXPECT_TRUE(win32::IsClipboardFormatAvailable(win32::CF_UNICODETEXT));
    EXPECT_EQ(GetClipboardText(), "");
}

TEST(WinUtils, ClipboardWithoutTextOrUnavailable)
{
    // Only an image: no text, and the image stays.
    ASSERT_TRUE(win32::OpenClipboard(nullptr));
    win32::EmptyClipboard();
    ASSERT_NE(win32::SetClipboardData(win32::CF_DIB, win32::GlobalAlloc(win32::GMEM_ZEROINIT, 40)), nullptr);
    win32::CloseClipboard();
    EXPECT_EQ(GetClipboardText(), "");
    EXPECT_TRUE(win32::IsClipboardFormatAvailable(win32::CF_DIB));

    // Held open by another caller: nothing changes.
    SetClipboardText("before");
    ASSERT_TRUE(win32::OpenClipboard(nullptr));
    SetClipboardText("after");
    EXPECT_EQ(GetClipboardText(), "");
    win32::CloseClipboard();
    EXPECT_EQ(GetClipboardText(), "before");

    // No memory for the text: the clipboard is left empty.
    win32::FailNextGlobalAllocForTests();
    SetClipboardText("lost");
    EXPECT_FALSE(win32::IsClipboardFormatAvailable(win32::CF_UNICODETEXT));
    EXPECT_EQ(GetClipboardText(), "");
}
