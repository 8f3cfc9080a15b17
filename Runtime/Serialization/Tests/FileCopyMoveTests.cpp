/*
 * Exercises copying and moving between the disk and a second handler mounted under "rec:/",
 * including what is left behind when an operation breaks halfway. The fixture gives a test its own
 * disk directory and a fresh recording handler, mounted on the shared file system for the length
 * of that test. A test first lays out files, then sets the handler's failure switches, runs one
 * copy or move, and compares source, destination and backup. Setup writes and later checks on
 * "rec:/" paths go through the same handler, so a switch is set after the setup and reset before
 * contents are read back.
 */
#include "Runtime/Serialization/Files/FileStream.h"
#include "Runtime/Serialization/Files/MemoryFileSystem.h"
#include "Runtime/Serialization/Tests/SerializationLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// A memory handler under its own prefix that records the size of every write and can be
// told to fail its reads, so copies between handlers can be watched and broken.
class RecordingMemoryFileSystem : public MemoryFileSystem
{
public:
    RecordingMemoryFileSystem() : MemoryFileSystem("rec:/") {}
    bool Write(FileSystemEntry& entry, uint64_t size, const void* buffer, uint64_t* written) override
    {
        // Recorded before the failure check, so a refused write is counted as well.
        writes.push_back(size);
        if (failWrites)
        {
            // The count pointer is optional; when given, it is zeroed so that the caller never
            // sees a stale number beside the failure.
            if (written != nullptr)
                *written = 0;
            return false;
        }
        return MemoryFileSystem::Write(entry, size, buffer, written);
    }
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read) override
    {
        if (failReads)
        {
            if (read != nullptr)
                *read = 0;
            return false;
        }
        return MemoryFileSystem::Read(entry, size, buffer, read);
    }
    // Zero refuses, a positive count is used up by one, and a negative count is left alone. With
    // movesLeft at 1 the first move goes through and leaves 0, so the second is refused. The count
    // drops before the base call, so a move that fails there uses it up too.
    bool Move(FileSystemEntry& source, FileSystemEntry& destination) override
    {
        if (movesLeft == 0)
            return false;
        if (movesLeft > 0)
            --movesLeft;
        return MemoryFileSystem::Move(source, destination);
    }
    // Grows over the whole test and is never cleared, so a test that compares it must make its
    // copy the first write to this handler.
    std::vector<uint64_t> writes;
    bool failReads = false;
    bool failWrites = false;
    int movesLeft = -1; // native moves still allowed; -1 without limit
};

class FileCopyMoveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Root = std::string(::testing::TempDir()) + "zelva_copy_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears what an interrupted run with the same process id may have left, so that tests
        // start from an empty directory.
        DeleteFileOrDirectory(m_Root.c_str());
        ASSERT_TRUE(CreateDirectoryIfMissing(m_Root.c_str()));
        GetFileSystem().Mount(&m_Recording);
    }
    void TearDown() override
    {
        // The handler is a member of the fixture, so it has to leave the shared file system before
        // the fixture is destroyed.
        GetFileSystem().Unmount(&m_Recording);
        DeleteFileOrDirectory(m_Root.c_str());
    }
    std::string PathOf(const std::string& name) const { return m_Root + "/" + name; }
    // Uses EXPECT because the ASSERT macros need a function returning void. A failed read is
    // reported with its path and the test carries on with the string as it stands.
    static std::string Contents(const std::string& path)
    {
        std::string text;
        EXPECT_TRUE(ReadWholeFileToString(text, path.c_str())) << path;
        return text;
    }

    std::string m_Root;
    RecordingMemoryFileSystem m_Recording;
};

TEST_F(FileCopyMoveTest, CopyBetweenHandlersGoesInBlocksOf64KiB)
{
    std::string data(200000, '\0');
    // Multiplying by an odd number runs through all 256 byte values before repeating, zero bytes
    // included, so a copy that treated the data as text would show.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    ASSERT_TRUE(WriteBytesToFile(data.data(), data.size(), PathOf("big").c_str()));
    FileSystemEntry source(PathOf("big").c_str()), destination("rec:/big");
    ASSERT_TRUE(FileSystemEntry::Copy(source, destination, 0));
    // 200000 bytes are three full blocks of 65536, which make 196608, and a last one of 3392. The
    // tail is written at its own size, not padded to a block.
    EXPECT_EQ(m_Recording.writes, (std::vector<uint64_t>{65536, 65536, 65536, 3392}));
    EXPECT_EQ(Contents("rec:/big"), data);

    // An empty file copies as an empty destination.
    ASSERT_TRUE(WriteBytesToFile("", 0, PathOf("empty").c_str()));
    FileSystemEntry empty(PathOf("empty").c_str()), emptyCopy("rec:/empty");
    EXPECT_TRUE(FileSystemEntry::Copy(empty, emptyCopy, 0));
    EXPECT_TRUE(emptyCopy.Exists());
    EXPECT_EQ(emptyCopy.Size(), 0u);
}

TEST_F(FileCopyMoveTest, DiskCopyAndCreateNeverOverwriteWithoutReplace)
{
    ASSERT_TRUE(WriteBytesToFile("new", 3, PathOf("a").c_str()));
    ASSERT_TRUE(WriteBytesToFile("old", 3, PathOf("b").c_str()));
    FileSystemEntry a(PathOf("a").c_str()), b(PathOf("b").c_str());
    EXPECT_FALSE(FileSystemEntry::Copy(a, b, 0));
    EXPECT_EQ(Contents(PathOf("b")), "old");
    // Creating a file over an existing one is refused and must not truncate it, which the next
    // line checks.
    EXPECT_FALSE(b.CreateAsFile());
    EXPECT_EQ(Contents(PathOf("b")), "old");
    EXPECT_TRUE(FileSystemEntry::Copy(a, b, FileSystemEntry::kCopyReplace));
    EXPECT_EQ(Contents(PathOf("b")), "new");
    // Both files hold "new" by now, so the return value is what this line tests.
    EXPECT_TRUE(FileSystemEntry::Copy(a, b, FileSystemEntry::kCopyKeepExisting)) << "kept, counts as copied";

    // A native move onto an existing file replaces it.
    ASSERT_TRUE(WriteBytesToFile("moved", 5, PathOf("c").c_str()));
    FileSystemEntry c(PathOf("c").c_str());
    // Flags of 0 refuse an existing destination in Copy above, but not in a move within one
    // handler.
    EXPECT_TRUE(FileSystemEntry::Move(c, b, 0));
    EXPECT_EQ(Contents(PathOf("b")), "moved");
    EXPECT_FALSE(FileExists(PathOf("c").c_str()));
}

TEST_F(FileCopyMoveTest, DirectoryCopyIncludesHiddenFilesAndReplacesBelow)
{
    ASSERT_TRUE(CreateDirectoryIfMissing(PathOf("tree").c_str()));
    ASSERT_TRUE(CreateDirectoryIfMissing(PathOf("tree/sub").c_str()));
    ASSERT_TRUE(WriteBytesToFile("h", 1, PathOf("tree/.hidden").c_str()));
    ASSERT_TRUE(WriteBytesToFile("deep", 4, PathOf("tree/sub/file").c_str()));
    ASSERT_TRUE(CreateDirectoryIfMissing("rec:/tree"));
    ASSERT_TRUE(CreateDirectoryIfMissing("rec:/tree/sub"));
    // Longer than the "deep" that replaces it: a destination overwritten without being cut would
    // read "deepe".
    ASSERT_TRUE(WriteBytesToFile("stale", 5, "rec:/tree/sub/file"));
    FileSystemEntry source(PathOf("tree").c_str()), destination("rec:/tree");
    // Keep existing lets the copy enter the "rec:/tree" that is already there. Below that level
    // files are replaced, so a caller cannot use the flag to protect single files in a tree.
    ASSERT_TRUE(FileSystemEntry::Copy(source, destination, FileSystemEntry::kCopyKeepExisting));
    EXPECT_EQ(Contents("rec:/tree/.hidden"), "h");
    EXPECT_EQ(Contents("rec:/tree/sub/file"), "deep") << "keep existing is not handed down";
}

TEST_F(FileCopyMoveTest, MoveAcrossHandlersWithBackupRestoresOrRemovesIt)
{
    const std::string target = PathOf("target"), backup = PathOf("target.bak");
    // Success: the source is gone, the destination holds its data, no backup stays.
    ASSERT_TRUE(WriteBytesToFile("fresh", 5, "rec:/src"));
    ASSERT_TRUE(WriteBytesToFile("previous", 8, target.c_str()));
    {
        FileSystemEntry source("rec:/src"), destination(target.c_str());
        // The two ends belong to different handlers, so the data has to be copied and the source
        // deleted afterwards. The old target waits under the name with ".bak" added until the copy
        // has succeeded.
        EXPECT_TRUE(FileSystemEntry::Move(source, destination, FileSystemEntry::kCopyBackup));
    }
    EXPECT_EQ(Contents(target), "fresh");
    EXPECT_FALSE(PathExists(backup.c_str()));
    EXPECT_FALSE(PathExists("rec:/src"));

    // Failure: the copy breaks, the destination comes back from its backup.
    ASSERT_TRUE(WriteBytesToFile("again", 5, "rec:/src"));
    // Set after the source is written. The source lies on this handler, so the copy fails while
    // reading it, after the old target was set aside.
    m_Recording.failReads = true;
    {
        FileSystemEntry source("rec:/src"), destination(target.c_str());
        EXPECT_FALSE(FileSystemEntry::Move(source, destination, FileSystemEntry::kCopyBackup));
    }
    // Must come before the source is read back below, as that read uses the same handler.
    m_Recording.failReads = false;
    EXPECT_EQ(Contents(target), "fresh");
    EXPECT_FALSE(PathExists(backup.c_str()));
    EXPECT_EQ(Contents("rec:/src"), "again") << "the source stays where it was";

    // Replace and backup together: the destination is deleted, never backed up.
    m_Recording.failReads = true;
    {
        FileSystemEntry source("rec:/src"), destination(target.c_str());
        // The source is still there from the failed move before. With replace in the flags nothing
        // is kept to roll back to, so a failed copy leaves neither target nor backup, and only the
        // source holds data.
        EXPECT_FALSE(FileSystemEntry::Move(source, destination,
                                           FileSystemEntry::kCopyBackup | FileSystemEntry::kCopyReplace));
    }
    m_Recording.failReads = false;
    EXPECT_FALSE(PathExists(backup.c_str()));
    EXPECT_FALSE(PathExists(target.c_str()));
}

TEST_F(FileCopyMoveTest, ReadWholeFileAndCreateDirectoryRecursive)
{
    // Filled beforehand to tell a failed read, which leaves the string alone, from a successful
    // read of an empty file, which clears it.
    std::string text = "unchanged";
    EXPECT_FALSE(ReadWholeFileToString(text, PathOf("missing").c_str()));
    EXPECT_EQ(text, "unchanged");
    ASSERT_TRUE(WriteBytesToFile("", 0, PathOf("empty").c_str()));
    EXPECT_TRUE(ReadWholeFileToString(text, PathOf("empty").c_str()));
    EXPECT_TRUE(text.empty());

    ASSERT_TRUE(CreateDirectoryIfMissing(PathOf("one").c_str()));
    ASSERT_TRUE(CreateDirectoryIfMissing(PathOf("one/two").c_str()));
    // The current directory belongs to the shared file system, so the earlier one is kept and put
    // back for the tests that follow.
    const std::string previous = GetFileSystem().SetCurrentDirectory(m_Root);
    // The first two levels exist already and are stepped over; the call adds "three" and "four".
    // The absolute path below starts with no level present.
    EXPECT_TRUE(GetFileSystem().CreateDirectoryRecursive("one/two/three/four"));
    GetFileSystem().SetCurrentDirectory(previous);
    EXPECT_TRUE(DirectoryExists(PathOf("one/two/three/four").c_str()));
    EXPECT_TRUE(GetFileSystem().CreateDirectoryRecursive(PathOf("x/y/z").c_str()));
    EXPECT_TRUE(DirectoryExists(PathOf("x/y/z").c_str()));
}
} // namespace

namespace
{
TEST_F(FileCopyMoveTest, DiskReadAtTheEndFailsAndCloseWithoutAHandleSucceeds)
{
    ASSERT_TRUE(WriteBytesToFile("abc", 3, PathOf("f").c_str()));
    FileSystemEntry entry(PathOf("f").c_str());
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(entry, kFileRead));
    char out[8];
    // A start value no read here could give, so the checks prove that the count was written.
    uint64_t got = 99;
    // Asking for 8 bytes with 3 left succeeds and reports 3. Only a read that gets nothing fails,
    // so a reading loop can stop at the first false.
    EXPECT_TRUE(accessor.Read(8, out, &got));
    EXPECT_EQ(got, 3u);
    EXPECT_FALSE(accessor.Read(8, out, &got)) << "nothing left";
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(accessor.Close());
    FileSystemEntry unopened(PathOf("f").c_str());
    // Calls the handler directly with an entry that was never opened, so no accessor can catch the
    // case first.
    EXPECT_TRUE(unopened.Handler()->Close(unopened));
}
} // namespace

namespace
{
// Follows a move whose rollback fails too. Renaming the target to its backup uses the single
// allowed move, the copy then fails at its first write, and the rename back is refused because the
// count is 0. The data must then survive under the backup name, and the log must say where.
TEST_F(FileCopyMoveTest, FailedRollbackIsLoggedAndTheBackupKeepsTheData)
{
    ASSERT_TRUE(WriteBytesToFile("incoming", 8, PathOf("source").c_str()));
    ASSERT_TRUE(WriteBytesToFile("precious", 8, "rec:/target"));
    m_Recording.failWrites = true; // the copy onto the target breaks
    m_Recording.movesLeft = 1;     // the backup is made, putting it back is refused
    // Started after the setup, so the single message expected below can only come from the move.
    serialtest::LogCapture log;
    {
        FileSystemEntry source(PathOf("source").c_str()), destination("rec:/target");
        EXPECT_FALSE(FileSystemEntry::Move(source, destination, FileSystemEntry::kCopyBackup));
    }
    m_Recording.failWrites = false;
    m_Recording.movesLeft = -1;
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Error while rolling data back after failed file move operation from '" +
                                     PathOf("source") +
                                     "' to 'rec:/target'. Backup is located at 'rec:/target.bak'");
    EXPECT_EQ(Contents("rec:/target.bak"), "precious") << "nothing is lost";
    EXPECT_EQ(Contents(PathOf("source")), "incoming");
}
} // namespace
