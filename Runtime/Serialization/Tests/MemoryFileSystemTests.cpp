/*
 * Runs the in-memory file system through the same global functions and accessors that serve files
 * on disk. The fixture mounts a handler, after which paths with the "mem:" prefix are routed to
 * it, and everything the tests make lies below "mem:/t". Calls that only this handler offers, such
 * as KeyOf, Move and WriteFromBuffer, go through the fixture's pointer. Names and data are
 * separate: a stream that is already open can go on reading after its file has been moved or
 * deleted.
 */
#include "Runtime/Serialization/Files/FileStream.h"
#include "Runtime/Serialization/Files/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// A mounted memory handler of the global file system, emptied after each test.
class MemoryFileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Memory = GetFileSystem().MountMemoryFileSystem(); }
    void TearDown() override
    {
        // Has to come before Unmount, which takes away the handler that this path is routed to.
        DeleteFileOrDirectory("mem:/t");
        GetFileSystem().Unmount(m_Memory);
    }
    MemoryFileSystem* m_Memory = nullptr;
};

TEST_F(MemoryFileSystemTest, KeysIgnoreLetterCaseAfterThePrefix)
{
    // The key starts after the prefix, wherever in the path that stands, and loses the slashes at
    // both ends: "some/mem:/T/" becomes "t". A backslash is kept as an ordinary character, and a
    // path without the prefix is just put in lower case.
    struct KeyCase
    {
        const char* path;
        const char* key;
    } const cases[] = {{"mem:/T/Dir/File.BIN", "t/dir/file.bin"},
                       {"mem:///t\\x/", "t\\x"},
                       {"some/mem:/T/", "t"},
                       {"no/prefix/X", "no/prefix/x"}};
    for (const KeyCase& c : cases)
        EXPECT_EQ(m_Memory->KeyOf(c.path), c.key) << c.path;

    ASSERT_TRUE(CreateDirectoryIfMissing("mem:/t"));
    ASSERT_TRUE(WriteBytesToFile("upper", 5, "mem:/t/Data.BIN"));
    EXPECT_TRUE(FileExists("mem:/T/data.bin"));
    EXPECT_EQ(GetFileLength("mem:/t/DATA.bin"), 5u);
    char out[5];
    EXPECT_TRUE(ReadFromFile("mem:/T/DaTa.BiN", out, 0, 5));
    EXPECT_EQ(0, std::memcmp(out, "upper", 5));
    // The prefix itself is matched case-sensitively: "MEM:" is a disk path.
    EXPECT_STREQ(GetFileSystem().HandlerForPath("MEM:/t/data.bin")->GetName(), "Local");
}

TEST_F(MemoryFileSystemTest, ReadersAndWritersShareAFileByTheRules)
{
    ASSERT_TRUE(CreateDirectoryIfMissing("mem:/t"));
    ASSERT_TRUE(WriteBytesToFile("abc", 3, "mem:/t/f"));
    FileSystemEntry entry("mem:/t/f");
    FileAccessor writer;
    // Append mode keeps "abc", so the three bytes written later make it "abcdef".
    ASSERT_TRUE(writer.Open(entry, kFileAppend));
    EXPECT_TRUE(entry.IsLocked());
    // Differs from the local disk, where a reader may open a file that a writer holds.
    FileAccessor reader, secondWriter;
    EXPECT_FALSE(reader.Open(entry, kFileRead)) << "no new reader while a writer holds it";
    EXPECT_FALSE(secondWriter.Open(entry, kFileWrite));
    uint64_t count = 0;
    EXPECT_TRUE(writer.Write(3, "def", &count));
    writer.Close();
    EXPECT_FALSE(entry.IsLocked());

    FileAccessor first, second;
    ASSERT_TRUE(first.Open(entry, kFileRead));
    ASSERT_TRUE(second.Open(entry, kFileRead));
    // Opening for reading and writing empties nothing, so the first reader still gets all six
    // bytes afterwards.
    FileAccessor late;
    EXPECT_TRUE(late.Open(entry, kFileReadWrite)) << "a writer may join readers";
    char out[8] = {};
    EXPECT_TRUE(first.Read(8, out, &count));
    EXPECT_EQ(count, 6u);
    EXPECT_STREQ(out, "abcdef");
    EXPECT_TRUE(second.Seek(6, kSeekBegin)) << "the exact size is a valid position in memory";
    EXPECT_FALSE(second.Seek(7, kSeekBegin));

    FileSystemEntry directory("mem:/t");
    FileAccessor asFile;
    ASSERT_TRUE(asFile.Open(directory, kFileRead)) << "a directory reads as an empty file";
    EXPECT_EQ(asFile.Size(), 0u);
    FileAccessor dirWriter;
    EXPECT_FALSE(dirWriter.Open(directory, kFileWrite));
}

TEST_F(MemoryFileSystemTest, RecursiveDeleteSparesASiblingWithALongerName)
{
    // The names are chosen so that "t/a" is also the start of "t/ab" and "t/a-file", which are not
    // inside it. In sorted order "t/a-file" even stands between "t/a" and "t/a/deep", because '-'
    // comes before '/'.
    for (const char* dir : {"mem:/t", "mem:/t/a", "mem:/t/ab", "mem:/t/a/deep"})
        ASSERT_TRUE(CreateDirectoryIfMissing(dir)) << dir;
    ASSERT_TRUE(WriteBytesToFile("x", 1, "mem:/t/a/deep/file"));
    ASSERT_TRUE(WriteBytesToFile("y", 1, "mem:/t/ab/file"));
    ASSERT_TRUE(WriteBytesToFile("z", 1, "mem:/t/a-file"));
    FileSystemEntry a("mem:/t/a");
    EXPECT_FALSE(a.Delete(false)) << "not empty";
    EXPECT_TRUE(FileExists("mem:/t/a/deep/file"));
    EXPECT_TRUE(a.Delete(true));
    EXPECT_FALSE(PathExists("mem:/t/a"));
    EXPECT_FALSE(PathExists("mem:/t/a/deep"));
    EXPECT_FALSE(PathExists("mem:/t/a/deep/file"));
    EXPECT_TRUE(FileExists("mem:/t/ab/file"));
    EXPECT_TRUE(FileExists("mem:/t/a-file"));

    dynamic_array<FileEntryInfo> listing;
    ASSERT_TRUE(EnumerateDirectory("mem:/t", listing, false, 0));
    std::vector<std::string> names;
    for (const FileEntryInfo& info : listing)
        names.push_back(info.path);
    // The entries come in the order of their names and carry the full path with the prefix.
    EXPECT_EQ(names, (std::vector<std::string>{"mem:/t/a-file", "mem:/t/ab"}));
    listing.clear();
    ASSERT_TRUE(EnumerateDirectory("mem:/t", listing, true, 0));
    // Going into subdirectories adds "mem:/t/ab/file" to the two entries from before.
    EXPECT_EQ(listing.size(), 3u);
    FileSystemEntry root("mem:/");
    EXPECT_FALSE(root.Delete(true)) << "the root stays";
}

TEST_F(MemoryFileSystemTest, MoveHandsTheDataOverAndKeepsOpenStreamsReadable)
{
    ASSERT_TRUE(CreateDirectoryIfMissing("mem:/t"));
    ASSERT_TRUE(CreateDirectoryIfMissing("mem:/t/dir"));
    ASSERT_TRUE(WriteBytesToFile("source", 6, "mem:/t/a"));
    ASSERT_TRUE(WriteBytesToFile("old", 3, "mem:/t/b"));
    FileSystemEntry a("mem:/t/a"), b("mem:/t/b"), dir("mem:/t/dir"), c("mem:/t/c");
    // Opened before the move and kept open through the move and the delete, to be read at the very
    // end.
    File held;
    ASSERT_TRUE(held.Open("mem:/t/a", kFileRead));
    EXPECT_TRUE(m_Memory->Move(a, b)) << "an existing file is replaced";
    EXPECT_FALSE(a.Exists());
    // The size is that of the moved file, 6, and no longer the 3 bytes of the old content.
    EXPECT_EQ(b.Size(), 6u);
    EXPECT_FALSE(m_Memory->Move(b, dir)) << "never onto a directory";
    EXPECT_FALSE(m_Memory->Move(dir, c)) << "only files move";
    // A move onto itself is refused. Handing the data over and then removing the source would
    // otherwise lose the file.
    EXPECT_FALSE(m_Memory->Move(b, b));
    // Removes the last name of the data. From here on only the open stream still refers to it.
    EXPECT_TRUE(b.Delete(false));
    char out[6];
    EXPECT_EQ(held.Read(out, 6), 6u) << "the open stream keeps its data";
    EXPECT_EQ(0, std::memcmp(out, "source", 6));
}

TEST_F(MemoryFileSystemTest, WriteFromBufferServesTheCallersBytes)
{
    ASSERT_TRUE(CreateDirectoryIfMissing("mem:/t"));
    char* owned =
        static_cast<char*>(malloc_internal(4, 16, kMemFile, kAllocateOptionNone, __FILE__, __LINE__));
    std::memcpy(owned, "down", 4);
    // With true the file takes over the allocated block, so the test does not free it.
    EXPECT_TRUE(m_Memory->WriteFromBuffer("mem:/t/download", owned, 4, true));
    char out[4];
    EXPECT_TRUE(ReadFromFile("mem:/t/download", out, 0, 4));
    EXPECT_EQ(0, std::memcmp(out, "down", 4));
    // With false the caller keeps the buffer, which must stay valid for as long as the file's
    // bytes are used.
    char borrowed[3] = {'a', 'b', 'c'};
    EXPECT_TRUE(m_Memory->WriteFromBuffer("mem:/t/download", borrowed, 3, false))
        << "replaces the owned data";
    EXPECT_EQ(GetFileLength("mem:/t/download"), 3u);
}
} // namespace
