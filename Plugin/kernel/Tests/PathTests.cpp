/*
 * Table tests for the path helpers: joining, testing for and building absolute paths, changing
 * extensions and converting slashes. CombinePath turns backslashes into slashes and resolves ".."
 * as it joins, and reports failure through its return value. ToAbsolutePath needs a registered
 * host for the data folder, so that test sets one up; the others work on plain text.
 */
#include <gtest/gtest.h>

#include "Plugin/kernel/Platform/Folders.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"
#include "Plugin/kernel/Utilities/TextUtils.h"

namespace
{
using nbprv::Internal::CombinePath;

TEST(PathTest, CombinePathJoinsAndResolves)
{
    struct Case
    {
        const char* base;
        const char* relative;
        const char* expected;
    };
    // Rows worth knowing before a change: "C:" and "x" join without a slash, "." stays in the
    // result while ".." is resolved, repeated and trailing slashes vanish, and the two leading
    // backslashes of a share are lost.
    const Case cases[] = {
        {"C:\\Game\\", "cache", "C:/Game/cache"},
        {"C:\\a\\b", "..\\c", "C:/a/c"},
        {"", "out", "out"},
        {"C:", "x", "C:x"},
        {"C:\\a", "D:\\b", "D:/b"},
        {"a", ".\\b", "a/./b"},
        {"a/b", "../../c", "c"},
        {"/home/user/", "games//x/", "/home/user/games/x"},
        {"/home/user", "/etc/x", "/etc/x"}, // an absolute relative part replaces the base
        {"/", "a", "/a"},
        {"\\\\host\\share", "x", "host/share/x"},
        {"base", "", "base"},
        {"", "", ""},
        {"/a/b/", "..", "/a"},
    };
    for (const Case& c : cases)
    {
        // The old text makes sure the output is replaced even when the result is empty.
        nb::string out = "stale";
        EXPECT_TRUE(CombinePath(out, c.base, c.relative)) << c.base << " + " << c.relative;
        EXPECT_EQ(out, c.expected) << c.base << " + " << c.relative;
    }
}

// On refusal the output still holds the joined but unresolved text: "a" with "..\\..\\b" gives
// "a/..\\..\\b", backslashes included. Callers therefore have to check the return value before
// using the string.
TEST(PathTest, CombinePathRefusesToClimbAboveTheFirstComponent)
{
    struct Case
    {
        const char* base;
        const char* relative;
        const char* joined;
    };
    const Case failures[] = {
        {"a", "..\\..\\b", "a/..\\..\\b"},
        {"/", "..", "//.."},
        {"/srv/cache", "../../../etc/passwd", "/srv/cache/../../../etc/passwd"},
        {"", "..", ".."},
    };
    nbtest::LogCapture log;
    for (const Case& c : failures)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - failures) << ": " << c.base);
        nb::string out;
        EXPECT_FALSE(CombinePath(out, c.base, c.relative)) << c.base << " + " << c.relative;
        EXPECT_EQ(out, c.joined);
    }
    EXPECT_TRUE(log.Records().empty()); // the false result is not logged
}

TEST(PathTest, CombinePathInPlace)
{
    // The same string is output and base, so the function must not overwrite the base before it
    // has read it.
    nb::string folder = "/root/";
    EXPECT_TRUE(CombinePath(folder, folder, "Hollowbranch"));
    EXPECT_TRUE(CombinePath(folder, folder, "NimboPromo"));
    EXPECT_EQ(folder, "/root/Hollowbranch/NimboPromo");
}

TEST(PathTest, CombinePathOfAHugePathStaysCorrect)
{
    // 20000 folders go down and 19999 steps come back up, which leaves one "d". The text is close
    // to 100000 characters long, so it would not fit a fixed path buffer.
    nb::string relative;
    for (int i = 0; i < 20000; ++i)
        relative += "d/";
    for (int i = 0; i < 19999; ++i)
        relative += "../";
    nb::string out;
    EXPECT_TRUE(CombinePath(out, "/base", relative));
    EXPECT_EQ(out, "/base/d");
}

TEST(PathTest, IsAbsolutePathCases)
{
    // A colon makes a path absolute only after a single letter: "x:" passes, ":" and
    // "program_data:x" do not. The characters | " < > rule a path out even when it starts with a
    // slash.
    const std::pair<const char*, bool> cases[] = {
        {"C:x", true},
        {"C:\\x", true},
        {"/x", true},
        {"\\x", true},
        {"x", false},
        {"", false},
        {"a|b", false},
        {"/a\"b", false},
        {"/a<b", false},
        {"/a>b", false},
        {"x:", true},
        {":", false},
        {"program_data:x", false},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(nbprv::Internal::IsAbsolutePath(path), expected) << path;
}

TEST(PathTest, ToAbsolutePathResolvesAgainstTheExecutableOrTheDataFolder)
{
    nbtest::TestHost host;
    host.SetDataFolder("/srv/data");
    nbtest::ScopedHost registration(&host);

    const nb::string executableFolder = nbprv::Util::ToString(nbprv::Internal::GetExecutableFolder());
    ASSERT_FALSE(executableFolder.empty());
    ASSERT_EQ(executableFolder.back(), '/');
    // The expected values add their own slash, so the folder's trailing one is cut off first.
    const nb::string folderWithoutSlash = executableFolder.substr(0, executableFolder.size() - 1);

    // Absolute input comes back as it is, with ".." unresolved, whereas relative input is
    // resolved: "a/../b" ends in "/b". The "program_data:" prefix selects the host's data folder,
    // and alone it gives that folder without a trailing slash.
    const std::pair<const char*, nb::string> cases[] = {
        {"C:\\x\\..\\y", "C:\\x\\..\\y"}, // a drive path is returned unchanged
        {"/etc/x/../y", "/etc/x/../y"},   // as is a POSIX absolute path
        {"program_data:sub/file.db", "/srv/data/sub/file.db"},
        {"program_data:", "/srv/data"},
        {"prog", folderWithoutSlash + "/prog"},
        {"cache", folderWithoutSlash + "/cache"},
        {"a/../b", folderWithoutSlash + "/b"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(nbprv::Util::ToString(nbprv::Internal::ToAbsolutePath(path)), expected) << path;
}

TEST(PathTest, ReplaceExtensionCases)
{
    struct Case
    {
        const char* path;
        const char* extension;
        const char* expected;
    };
    // Only a dot after the last separator starts an extension, so "a.d\\b" gains ".x" and its
    // folder keeps its dot. With several dots the last one counts. The new extension may be given
    // with or without a dot, and an empty one removes the dot too.
    const Case cases[] = {
        {"a\\b.txt", "json", "a\\b.json"},
        {"a.d\\b", ".x", "a.d\\b.x"},
        {"a.d/b", "x", "a.d/b.x"},
        {"b.tar.gz", "zip", "b.tar.zip"},
        {"f.txt", "", "f"},
        {"f", "", "f"},
        {"", "txt", ".txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nbprv::Internal::ReplaceExtension(c.path, c.extension), c.expected) << c.path;
}

TEST(PathTest, ToBackslashesReplacesEverySlash)
{
    nb::string path = "/a/b\\c/";
    nbprv::Internal::ToBackslashes(path);
    EXPECT_EQ(path, "\\a\\b\\c\\");
}
} // namespace
