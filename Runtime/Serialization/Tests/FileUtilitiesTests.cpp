// Path operations with their checks: creation over existing entries, moves that must not lose
// a destination's contents, and the executable's folder.

#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/Serialization/Files/FileUtilities.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace
{
// Each fixture test works in a directory of its own, set up before its body and deleted after it.
// PathOf turns short names into paths there, and Write and Read go through it, so a move is judged
// by the bytes on disk as well as by the returned bool. The last test needs no directory and
// stands outside the fixture.
class FileUtilitiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process ID keeps simultaneous runs apart, the test name keeps tests of one run
        // apart.
        m_Root = std::string(::testing::TempDir()) + "zelva_fileutil_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears what an interrupted run with the same process ID may have left. The result is
        // ignored, as there is usually nothing to delete.
        DeleteFileOrDirectory(m_Root.c_str());
        ASSERT_TRUE(CreateDirectoryIfMissing(m_Root.c_str()));
    }
    void TearDown() override { DeleteFileOrDirectory(m_Root.c_str()); }
    std::string PathOf(const std::string& name) const { return m_Root + "/" + name; }
    void Write(const std::string& name, const std::string& text)
    {
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(WriteBytesToFile(text.data(), text.size(), PathOf(name).c_str()));
    }
    std::string Read(const std::string& name)
    {
        // The read fills an existing buffer, so the string gets the file's length first.
        std::string text(GetFileLength(PathOf(name).c_str()), '\0');
        EXPECT_TRUE(ReadFromFile(PathOf(name).c_str(), text.data(), 0, text.size()));
        return text;
    }

    std::string m_Root;
};
} // namespace

TEST_F(FileUtilitiesTest, CreationKeepsWhatExists)
{
    ASSERT_TRUE(EnsureDirectoryExists(PathOf("dir")));
    // Success means the directory is there, not that this call made it.
    EXPECT_TRUE(EnsureDirectoryExists(PathOf("dir")));
    EXPECT_FALSE(CreateFileIfMissing(PathOf("dir"))) << "a directory is not a file";
    EXPECT_TRUE(DirectoryExists(PathOf("dir").c_str()));

    EXPECT_TRUE(CreateFileIfMissing(PathOf("dir/new.txt")));
    EXPECT_TRUE(FileExists(PathOf("dir/new.txt").c_str()));
    Write("kept.txt", "contents");
    EXPECT_TRUE(CreateFileIfMissing(PathOf("kept.txt")));
    EXPECT_EQ(Read("kept.txt"), "contents");
    EXPECT_FALSE(EnsureDirectoryExists(PathOf("kept.txt")));
    EXPECT_FALSE(CreateFileIfMissing(PathOf("missing/x.txt")));

    EXPECT_FALSE(DeletePathIfExists(PathOf("nothing"), true));
    // "dir" still holds new.txt: with false it is refused, with true it goes together with its
    // contents.
    EXPECT_FALSE(DeletePathIfExists(PathOf("dir"), false)) << "not empty";
    EXPECT_TRUE(DeletePathIfExists(PathOf("dir"), true));
    EXPECT_FALSE(PathExists(PathOf("dir").c_str()));
}

TEST_F(FileUtilitiesTest, ParentDirectoryChecks)
{
    Write("file", "x");
    struct Case
    {
        std::string path;
        bool expected;
    };
    // Trailing slashes do not count as a level: "child///" is judged like "child", whose parent is
    // the test's directory. Otherwise the missing "child" would be the parent and the answer
    // false.
    const Case cases[] = {
        {"name-without-parent", true},
        {PathOf("child"), true},
        {PathOf("child///"), true},
        {PathOf("missing/child"), false},
        {PathOf("file/child"), false}, // the parent is a file
        {"/etc", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParentDirectoryExists(c.path), c.expected) << c.path;
}

TEST_F(FileUtilitiesTest, MovesNeverLoseADestinationsContents)
{
    Write("x", "source");
    ASSERT_TRUE(EnsureDirectoryExists(PathOf("y")));
    Write("y/inside", "kept");
    EXPECT_FALSE(MoveFileOrDirectory(PathOf("x"), PathOf("y"))) << "onto an existing directory";
    EXPECT_EQ(Read("y/inside"), "kept");
    EXPECT_EQ(Read("x"), "source");

    // On this system "Data" and "data" are two entries: moving onto the other one is refused too.
    ASSERT_TRUE(EnsureDirectoryExists(PathOf("Data")));
    ASSERT_TRUE(EnsureDirectoryExists(PathOf("data")));
    Write("data/inside", "kept");
    EXPECT_FALSE(MoveFileOrDirectory(PathOf("Data"), PathOf("data")));
    EXPECT_EQ(Read("data/inside"), "kept");

    EXPECT_FALSE(MoveFileOrDirectory(PathOf("x"), PathOf("missing/x")));
    EXPECT_EQ(Read("x"), "source") << "the source stays";

    // A file destination is replaced; no backup is left behind.
    Write("old", "old");
    ASSERT_TRUE(MoveFileOrDirectory(PathOf("x"), PathOf("old")));
    EXPECT_EQ(Read("old"), "source");
    EXPECT_FALSE(PathExists(PathOf("x").c_str()));
    EXPECT_FALSE(PathExists(PathOf("old.backup").c_str()));

    // A directory renamed to a free name keeps its contents.
    ASSERT_TRUE(MoveFileOrDirectory(PathOf("y"), PathOf("z")));
    EXPECT_EQ(Read("z/inside"), "kept");

    // A failing replacing move puts the destination back.
    Write("victim", "victim");
    EXPECT_FALSE(MoveReplacing(PathOf("absent"), PathOf("victim")));
    EXPECT_EQ(Read("victim"), "victim");
    // "z/sub" does not exist, so nothing is in the way; the move fails because the destination
    // lies inside the source.
    EXPECT_FALSE(MoveReplacing(PathOf("z"), PathOf("z/sub"))) << "a directory cannot move into itself";
    EXPECT_EQ(Read("z/inside"), "kept");
}

TEST(FileUtilities, ApplicationFolderIsTheExecutablesFolder)
{
    const std::string path = GetApplicationPath();
    ASSERT_FALSE(path.empty());
    const std::string folder = GetApplicationFolder();
    // With path "/opt/app/run" and folder "/opt/app", the first 9 characters are "/opt/app/" and
    // no slash follows. A folder one level too high, "/opt", would pass this check but fail the
    // next.
    EXPECT_EQ(path.substr(0, folder.size() + 1), folder + "/");
    EXPECT_EQ(path.find('/', folder.size() + 1), std::string::npos);
}
