/*
 * Tests the path and string helpers mostly through tables of inputs and results, with the edge
 * cases written out: empty text, roots, repeated separators, truncation and malformed numbers.
 * Path helpers are checked as pure text operations, apart from the one that creates directories
 * under /tmp. Where a function writes into a caller's buffer or reports how far it read, that is
 * checked along with the result.
 */
#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Strings/StringUtility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdlib>
#include <string>
#include <unistd.h>

TEST(PathNameUtility, JoinExtensionsAndComponents)
{
    // Exactly one separator ends up between the parts, whether both, one or neither bring it. An
    // empty part adds none, so joining "" and "b" does not turn a relative path into an absolute
    // one.
    EXPECT_EQ(JoinPath("a/", "/b"), "a/b");
    EXPECT_EQ(JoinPath("a", "b"), "a/b");
    EXPECT_EQ(JoinPath("a/", "b"), "a/b");
    EXPECT_EQ(JoinPath("", "b"), "b");
    EXPECT_EQ(JoinPath("a", ""), "a");
    EXPECT_EQ(JoinPathWindows("a\\", "\\b"), "a\\b");
    EXPECT_EQ(JoinPathWindows("a", "b"), "a\\b");
    EXPECT_EQ(AppendPathExtension("file", ""), "file");
    EXPECT_EQ(AppendPathExtension("file", "txt"), "file.txt");
    // A dot in a directory name is not an extension; the search stops at the last slash.
    EXPECT_EQ(GetPathExtension("dir.x/file"), "");
    EXPECT_EQ(GetPathExtension("file.tar.gz"), "gz");
    EXPECT_EQ(GetPathExtension("file"), "");
    EXPECT_EQ(RemovePathExtension("dir.x/file"), "dir.x/file");
    EXPECT_EQ(RemovePathExtension("dir/file.txt"), "dir/file");
    EXPECT_EQ(GetPathLastComponent(std::string("a/b/c")), "c");
    EXPECT_STREQ(GetPathLastComponent("abc"), "abc");
    const char* text = "a/b/c";
    // The length bounds the search, and the result points into the same text. With length 2 only
    // "a/" is seen, so the result is the end of that range, text + 2.
    EXPECT_EQ(AfterLastSlash(text, 5), text + 4);
    EXPECT_EQ(AfterLastSlash(text, 2), text + 2);
    EXPECT_EQ(AfterLastSlash(text, 0), text);
}

TEST(PathNameUtility, DeleteLastComponentAndLeadingSlash)
{
    // A trailing slash does not count as a component, so "a/b/" loses b as well. The root survives
    // as the parent of "/a", but "/" itself becomes empty.
    struct Case
    {
        const char* path;
        const char* result;
    } cases[] = {{"a/b/c", "a/b"}, {"a/b/", "a"}, {"/a", "/"}, {"a", ""}, {"", ""}, {"/", ""}, {"a//b", "a"}};
    for (const Case& c : cases)
        EXPECT_EQ(DeleteLastPathNameComponent(c.path), c.result) << c.path;
    EXPECT_EQ(DeleteLastPathNameComponent("a\\b\\c", "\\/"), "a\\b");
    // The second argument lists the accepted separators; a root is returned as "/" whichever of
    // them the input used.
    EXPECT_EQ(DeleteLastPathNameComponent("\\a", "\\/"), "/");
    EXPECT_EQ(RemoveLeadingSlash("/a"), "a");
    // A double slash starts a network path and is kept, as is a slash with nothing after it.
    EXPECT_EQ(RemoveLeadingSlash("//server"), "//server");
    EXPECT_EQ(RemoveLeadingSlash("/"), "/");
}

TEST(PathNameUtility, IsUnderPathAndSkipPrefix)
{
    // Case is ignored, but the prefix has to end at a component boundary, which is why "AssetsX"
    // is not under "Assets".
    EXPECT_TRUE(IsUnderPath("Assets/Sub", "assets"));
    EXPECT_FALSE(IsUnderPath("AssetsX", "Assets"));
    EXPECT_FALSE(IsUnderPath("Assets", "Assets/"));
    EXPECT_TRUE(IsUnderPath("Assets", "Assets"));
    EXPECT_TRUE(IsUnderPath("Assets/x", "Assets/"));
    EXPECT_TRUE(IsUnderPath("x", ""));
    // Separators of both kinds after the prefix are skipped too. The last argument set to true
    // accepts the prefix only at the start; with false it is also found further inside, as in the
    // third call.
    EXPECT_STREQ(SkipPathPrefix("archive:/\\inner/file", "archive:", 8, true), "inner/file");
    EXPECT_STREQ(SkipPathPrefix("other/file", "archive:", 8, true), "other/file");
    EXPECT_STREQ(SkipPathPrefix("x/archive:/inner", "archive:", 8, false), "inner");
}

TEST(PathNameUtility, StripVolumeAndNormalize)
{
    // Rows cover drive letters, network shares and device forms. A drive without a slash, "C:dir",
    // stays relative, and a bare "//?" leaves nothing.
    struct Case
    {
        const char* path;
        const char* result;
    } volumes[] = {{"C:\\dir\\file", "/dir/file"},
                   {"//?/C:/dir/file", "/dir/file"},
                   {"//server/share/dir", "/dir"},
                   {"//?/UNC/server/share/dir", "/dir"},
                   {"C:dir", "dir"},
                   {"//./device/x", "/x"},
                   {"/plain/path", "/plain/path"},
                   {"//?", ""}};
    for (const Case& c : volumes)
        EXPECT_EQ(StripPathVolume(c.path), c.result) << c.path;

    // With true, the leading slash and a leading ".." are dropped, which gives a relative path
    // that cannot climb. With false both are kept. A trailing slash stays in this case.
    EXPECT_EQ(NormalizePath("/a/./b/../c/", true), "a/c/");
    EXPECT_EQ(NormalizePath("../x", true), "x");
    EXPECT_EQ(NormalizePath("../x", false), "../x");
    EXPECT_EQ(NormalizePath("/a/b", false), "/a/b");
    EXPECT_EQ(NormalizePath("a//b///c", false), "a/b/c");
    EXPECT_EQ(NormalizePath("./.", false), "");
    EXPECT_EQ(NormalizePath("", false), "");

    const std::string text = "/a//b/";
    const std::vector<std::string> pieces = SplitStringByChar(text.data(), text.size(), '/');
    EXPECT_EQ(pieces, (std::vector<std::string>{"a", "b"}));
}

TEST(PathNameUtility, CreateDirectoryRecursiveMakesEveryParent)
{
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char base[] = "/tmp/zelva-paths-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    const std::string deep = std::string(base) + "/one/two/three";
    EXPECT_TRUE(CreateDirectoryRecursive(deep));
    EXPECT_TRUE(DirectoryExists(deep));
    EXPECT_TRUE(CreateDirectoryRecursive(deep)); // already there
    EXPECT_FALSE(CreateDirectoryRecursive(""));
    // The checks above are expectations, not assertions, so the directory is removed even after
    // one of them fails.
    EXPECT_EQ(std::system(("rm -rf " + std::string(base)).c_str()), 0);
}

// The wide form for the system boundary: "\\" separators, bounded by the buffer, the address
// of the terminating zero returned, nothing for a text that does not convert.
TEST(PathNameUtility, WidePathsAreBoundedAndUseBackslashes)
{
    const struct
    {
        const char* utf8;
        size_t capacity;
        std::u16string expected;
    } cases[] = {
        {"a/b/c", 16, u"a\\b\\c"},
        {"Data/Zo\xc3\xab.txt", 32, u"Data\\Zo\u00eb.txt"},
        {"abcdef", 4, u"abc"}, // cut to capacity - 1 units
        {"a/b", 1, u""},
        {"", 8, u""},
        {"\xc0\x80/x", 8, u""}, // an overlong zero does not convert
    };
    for (const auto& c : cases)
    {
        char16_t buffer[40];
        // The marker fill makes a write past the capacity visible. The buffer is longer than the
        // largest capacity, 32, so reading buffer[c.capacity] stays inside it.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        char16_t* end = ConvertUTF8ToWidePath(c.utf8, buffer, c.capacity);
        EXPECT_EQ(std::u16string(buffer, end), c.expected) << c.utf8;
        EXPECT_EQ(*end, u'\0') << c.utf8;
        EXPECT_EQ(buffer[c.capacity], u'#') << "wrote past the capacity: " << c.utf8;
    }
    // With capacity 0 there is no room even for the terminating zero, so nothing is written and
    // the start is returned.
    char16_t untouched = u'#';
    EXPECT_EQ(ConvertUTF8ToWidePath("a", &untouched, 0), &untouched);
    EXPECT_EQ(untouched, u'#');
}

TEST(StringUtility, FormattingAndNumbers)
{
    EXPECT_EQ(Format("%d-%s", 4, "x"), "4-x");
    const std::string longText(20000, 'y');
    // Output is limited to 10239 characters; longer text is cut, not rejected.
    EXPECT_EQ(Format("%s", longText.c_str()), std::string(10239, 'y'));
    EXPECT_EQ(FloatToString(-INFINITY, "%g"), "-Infinity");
    EXPECT_EQ(FloatToString(INFINITY), "Infinity");
    EXPECT_EQ(FloatToString(NAN), "NaN");
    EXPECT_EQ(FloatToString(1.5f, "%.2f"), "1.50");
    EXPECT_EQ(IntToString(-12), "-12");
    EXPECT_EQ(Append("ab", "cd"), "abcd");
    EXPECT_EQ(AppendToString("ab", "c"), "abc");
    EXPECT_EQ(JoinWithSeparator("a", ", ", "b"), "a, b");
    EXPECT_EQ(JoinWithSeparator("", ", ", "b"), "b");
    EXPECT_EQ(TrimString("  x y \t", " \t"), "x y");
    EXPECT_EQ(TrimString("   ", " "), "");
    EXPECT_EQ(StringToInt("  -42x"), -42);

    int consumed = 0;
    EXPECT_FLOAT_EQ(StringToFloat("-2.5x", &consumed), -2.5f);
    EXPECT_EQ(consumed, 4);
    EXPECT_FLOAT_EQ(StringToFloat("+3"), 3.0f);
    // Exponents are not read: parsing stops at the "e", giving 1 with one character consumed.
    EXPECT_FLOAT_EQ(StringToFloat("1e5", &consumed), 1.0f);
    EXPECT_EQ(consumed, 1);

    // A sign is accepted only in front, at least one digit is needed, and a comma serves as the
    // decimal mark as well as a dot.
    struct NumberCase
    {
        const char* text;
        bool number;
    } numbers[] = {{"-1.5", true}, {"1.2.3", false}, {"-", false}, {"1-", false}, {"1,5", true}, {"", false}};
    for (const NumberCase& c : numbers)
        EXPECT_EQ(IsNumberText(c.text), c.number) << c.text;
    int examined = 0;
    EXPECT_FALSE(IsNumberText("12a4", &examined));
    // On failure this is the index of the first character that does not fit, the "a" after "12".
    EXPECT_EQ(examined, 2);
}

TEST(StringUtility, SplitCompareAndHex)
{
    std::vector<std::string> pieces;
    // The last argument limits the number of pieces, and 0 means no limit. Empty pieces are
    // skipped and do not count, so with 2 the rest, "b,c", is kept whole.
    SplitStringByDelimiter("a,,b,c", ',', pieces, 2);
    EXPECT_EQ(pieces, (std::vector<std::string>{"a", "b,c"}));
    pieces.clear();
    SplitStringByDelimiter("a,,b,c", ',', pieces, 1);
    EXPECT_EQ(pieces, (std::vector<std::string>{"a,,b,c"}));
    pieces.clear();
    SplitStringByDelimiter(",a,,b,", ',', pieces, 0);
    EXPECT_EQ(pieces, (std::vector<std::string>{"a", "b"}));

    EXPECT_TRUE(BeginsWith("abc", ""));
    EXPECT_TRUE(BeginsWith("abc", "ab"));
    EXPECT_FALSE(BeginsWith("abc", "abcd"));
    EXPECT_TRUE(BeginsWithCaseInsensitive("ABCdef", "abc"));
    EXPECT_TRUE(EndsWith("file.txt", 8, ".txt", 4));
    EXPECT_FALSE(EndsWith("txt", 3, ".txt", 4));
    EXPECT_EQ(StrCmp("abc", "abc"), 0);
    // 0xE9 is 233 and "c" is 99. Compared as signed chars it would be -23 and the order would
    // flip.
    EXPECT_GT(StrCmp("ab\xE9", "abc"), 0); // bytes compare unsigned
    EXPECT_EQ(StrICmp("ABC", "abc"), 0);
    EXPECT_LT(StrICmp("abc", "ABD"), 0);

    uint8_t bytes[3] = {};
    // The count is in bytes, so six digits are read. Either case is accepted, and the way back
    // writes lower case.
    HexToBytes("0aFf7C", 3, bytes);
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 0x7C);
    EXPECT_EQ(BytesToHexString(bytes, 3), "0aff7c");
}

// Decimal digits are stored one per hex digit: two for the first number, one each for the second
// and third, one for the release letter and three for the last number. "12.3.4b56" thus gives 12,
// 3, 4, 6 for b, and 056. Without a letter the release digit is 8, the same as for f.
TEST(StringUtility, PackVersionNumber)
{
    struct Case
    {
        const char* text;
        uint32_t packed;
    } cases[] = {{"4.7.2p3", 0x0472A003u}, {"5.0.0.a1", 0x05000491u}, {"12.3.4b56", 0x12346056u},
                 {"4.7", 0x04708000u},     {"4", 0x04008000u},        {"", 0u},
                 {"2.6.1f3", 0x02618003u}, {"4.", 0x04008000u},       {"1.0.0x", 0x01000000u}};
    for (const Case& c : cases)
        EXPECT_EQ(PackVersionNumber(c.text), c.packed) << c.text;
    // The letter digit lies above the last number, so packed versions can be ordered with a plain
    // integer comparison.
    EXPECT_LT(PackVersionNumber("4.7.2a1"), PackVersionNumber("4.7.2p1"));
}
