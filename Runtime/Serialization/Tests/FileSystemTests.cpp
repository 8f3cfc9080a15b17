/*
 * Checks the file layer from path helpers up to whole-file writes: how a path picks its handler,
 * what open files and listings report, and how refused or failing calls answer. A fixture gives a
 * test its own directory on disk and unmounts the built-in memory handler afterwards. Mounted
 * handlers and the current directory belong to one shared file system, so a test that changes them
 * has to undo it or leave it to the fixture. Tests that expect log messages capture them in a
 * narrow scope and count them. The last test pins the sizes of the records.
 */
#include "Runtime/Foundation/Files/AsyncReadManager.h"
#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Tests/FileSizeLimit.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/Serialization/Files/MemoryFileSystem.h"
#include "Runtime/Serialization/Tests/SerializationLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

using serialtest::LogCapture;

namespace
{
// A fresh directory per test below the test temp folder.
class FileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Process id and test name together keep test processes that run side by side out of each
        // other's directories.
        m_Root = std::string(::testing::TempDir()) + "zelva_fs_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        DeleteFileOrDirectory(m_Root.c_str());
        ASSERT_TRUE(CreateDirectoryIfMissing(m_Root.c_str()));
    }
    void TearDown() override
    {
        FileSystem& fs = GetFileSystem();
        // Runs after tests that never mounted the handler too, and after one that stopped at a
        // failed ASSERT, so the next test again finds "mem:/" paths going to disk.
        fs.Unmount(fs.GetMemoryFileSystem());
        DeleteFileOrDirectory(m_Root.c_str());
    }
    std::string PathOf(const std::string& name) const { return m_Root + "/" + name; }

    std::string m_Root;
};

// A path of exactly the given length, under the root.
std::string PathOfLength(const std::string& root, size_t length)
{
    std::string path = root + "/";
    // A slash falls on every index that is a multiple of 200, which keeps the added names to 199
    // characters, below the usual limit of 255 for one name. The total length is then the only
    // thing that can be refused.
    while (path.size() < length)
        path += (path.size() % 200 == 0) ? '/' : 'x';
    // Cuts the path when root and slash are already longer than the length asked for.
    path.resize(length);
    // Ends the path in a name and keeps its length: at length 401 the last index is 400, where the
    // loop puts a slash, and it becomes 'y'.
    if (path.back() == '/')
        path.back() = 'y';
    return path;
}
} // namespace

TEST(PathNameUtility, SlashesAndJoining)
{
    // An array and not a pointer to a literal, because the conversion writes into it.
    char path[] = "a\\b\\c/d";
    ToForwardSlashesInPlace(path);
    EXPECT_STREQ(path, "a/b/c/d");
    // An empty side adds no slash; otherwise joining "" and "b" would turn a relative path into
    // "/b".
    EXPECT_EQ(JoinPath("", "b"), "b");
    EXPECT_EQ(JoinPath("a", ""), "a");
    EXPECT_EQ(JoinPath("a/", "/b"), "a/b");
    EXPECT_EQ(JoinPath("a", "b"), "a/b");
    EXPECT_EQ(JoinPath("a/", "b"), "a/b");
    EXPECT_STREQ(GetPathLastComponent("a/b/c.txt"), "c.txt");
    EXPECT_STREQ(GetPathLastComponent("plain"), "plain");
}

TEST_F(FileSystemTest, BackslashPathBindsLikeTheSlashPath)
{
    std::string slashed = PathOf("sub/file.txt");
    ASSERT_TRUE(CreateDirectoryIfMissing(PathOf("sub").c_str()));
    ASSERT_TRUE(WriteBytesToFile("hello", 5, slashed.c_str()));
    std::string backslashed = slashed;
    // Changes only the last separator. On a POSIX disk a backslash is an ordinary name character,
    // so without conversion this would name a file called "sub\file.txt" in the root, and the
    // checks below would not find it.
    backslashed.replace(backslashed.rfind('/'), 1, "\\");
    FileSystemEntry entry(backslashed.c_str());
    EXPECT_STREQ(entry.Path(), slashed.c_str());
    EXPECT_TRUE(entry.Exists());
    EXPECT_EQ(entry.Size(), 5u);
    EXPECT_EQ(GetFileLength(backslashed.c_str()), 5u);
}

TEST_F(FileSystemTest, MemoryPathsGoToDiskUntilTheMemoryHandlerIsMounted)
{
    FileSystem& fs = GetFileSystem();
    // Without the memory handler "mem:/" is no prefix at all, just a directory name in a relative
    // path, so the default handler takes it.
    FileSystemEntry before("mem:/asset.bin");
    ASSERT_NE(before.Handler(), nullptr);
    EXPECT_STREQ(before.Handler()->GetName(), "Local");
    EXPECT_FALSE(fs.IsAbsolute("mem:/asset.bin")) << "a relative disk path";

    MemoryFileSystem* memory = fs.MountMemoryFileSystem();
    EXPECT_EQ(fs.MountMemoryFileSystem(), memory) << "mounted once";
    // The prefix is recognised in the middle of a path too, and what stands before it plays no
    // part in finding the file.
    FileSystemEntry during("some/mem:/asset.bin");
    EXPECT_EQ(during.Handler(), memory);
    EXPECT_STREQ(during.Handler()->GetName(), "Memory");
    EXPECT_TRUE(fs.IsAbsolute("mem:/asset.bin"));

    // A file made through one spelling is the file of the other ("some/mem:/" keys after
    // the prefix as "mem:/" does).
    EXPECT_FALSE(during.Exists());
    EXPECT_TRUE(during.CreateAsFile());
    EXPECT_FALSE(during.CreateAsFile()) << "it exists now";
    EXPECT_FALSE(during.IsDir());
    File file;
    ASSERT_TRUE(file.Open("mem:/asset.bin", kFileWrite));
    EXPECT_TRUE(file.Write("12345", 5));
    file.Close();
    // The entry was bound before the file was written through the other spelling, yet reports the
    // new size, so both reach the same file.
    EXPECT_EQ(during.Size(), 5u);
    dynamic_array<FileEntryInfo> listing;
    EXPECT_TRUE(EnumerateDirectory("mem:/", listing, true, 0));
    ASSERT_EQ(listing.size(), 1u);
    // The listing gives the short spelling, although the file was created as
    // "some/mem:/asset.bin".
    EXPECT_STREQ(listing[0].path, "mem:/asset.bin");

    // Deleting leaves it with nothing but its root: it unmounts, and disk serves again.
    EXPECT_TRUE(during.Delete(false));
    EXPECT_FALSE(fs.IsMounted(memory));
    FileSystemEntry after("mem:/asset.bin");
    EXPECT_STREQ(after.Handler()->GetName(), "Local");
}

TEST_F(FileSystemTest, MostRecentlyMountedHandlerWins)
{
    FileSystem& fs = GetFileSystem();
    // Claims the same prefix as the built-in handler, so the order of mounting alone decides which
    // one serves "mem:/x".
    MemoryFileSystem other("mem:/");
    MemoryFileSystem* builtIn = fs.MountMemoryFileSystem();
    fs.Mount(&other);
    // Mounting null must change nothing: the lookup below still finds the handler mounted before
    // it.
    fs.Mount(nullptr);
    EXPECT_EQ(fs.HandlerForPath("mem:/x"), &other);
    // Also needed for lifetime: the handler is a local object and must be off the shared file
    // system before the test returns.
    fs.Unmount(&other);
    EXPECT_EQ(fs.HandlerForPath("mem:/x"), builtIn);
    EXPECT_EQ(fs.HandlerForPath(PathOf("x").c_str()), fs.GetDefaultHandler());
}

TEST_F(FileSystemTest, OverlongPathsAreRefusedAndTouchNothing)
{
    // The path buffer holds 1040 bytes with the terminating zero, so 1039 is the longest path that
    // fits and 1040 the first one refused. The larger lengths show that the refusal does not
    // depend on how far a path runs over.
    for (size_t length : {1040u, 1041u, 4000u})
    {
        std::string path = PathOfLength(m_Root, length);
        ASSERT_EQ(path.size(), length);
        // A new capture in each round, so that the count of one message covers only the entry
        // built next.
        LogCapture log;
        FileSystemEntry entry(path.c_str());
        ASSERT_EQ(log.Messages().size(), 1u) << length;
        EXPECT_NE(log.Messages()[0].find(path.substr(0, 40)), std::string::npos)
            << "names the start of the path";
        // A refused path leaves the entry without a handler. The calls below must cope with that
        // and answer false or 0, since callers may use such an entry without checking it first.
        EXPECT_EQ(entry.Handler(), nullptr);
        EXPECT_EQ(entry.AccessorHandler(), nullptr);
        EXPECT_FALSE(entry.Exists());
        EXPECT_FALSE(entry.IsDir());
        EXPECT_FALSE(entry.IsLocked());
        EXPECT_FALSE(entry.CreateAsFile());
        EXPECT_FALSE(entry.CreateAsDir());
        EXPECT_FALSE(entry.SetFlags(kFileFlagHidden, kFileFlagHidden));
        EXPECT_EQ(entry.Size(), 0u);
        EXPECT_FALSE(entry.Delete(true));

        FileAccessor accessor;
        EXPECT_FALSE(accessor.Open(entry, kFileWrite));
        // Starts at 7 to show that a failed write sets the count to 0 and does not leave it as it
        // was.
        uint64_t count = 7;
        EXPECT_FALSE(accessor.Write(3, "abc", &count));
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(accessor.Size(), 0u);

        // The helpers that take a plain path must refuse as well; with a shortened path they would
        // write to some other file.
        EXPECT_FALSE(WriteBytesToFile("abc", 3, path.c_str()));
        File file;
        EXPECT_FALSE(file.Open(path.c_str(), kFileWrite));
    }
    // Nothing was created under a cut name: the root holds no file.
    dynamic_array<FileEntryInfo> listing;
    ASSERT_TRUE(EnumerateDirectory(m_Root.c_str(), listing, true, 0));
    EXPECT_TRUE(listing.empty());

    // 1039 bytes bind unchanged.
    std::string longest = PathOfLength(m_Root, 1039);
    LogCapture log;
    FileSystemEntry entry(longest.c_str());
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(std::string(entry.Path()), longest);
    EXPECT_NE(entry.Handler(), nullptr);
}

TEST_F(FileSystemTest, OverlongCurrentDirectoryIsRefusedAndTheOldOneKept)
{
    FileSystem& fs = GetFileSystem();
    std::string original = fs.SetCurrentDirectory(m_Root);
    EXPECT_EQ(fs.GetCurrentDirectory(), m_Root);
    {
        LogCapture log;
        // A refused call still returns the directory in force, here the unchanged root, so the
        // return value does not tell whether the change was made. The log does.
        std::string previous = fs.SetCurrentDirectory(PathOfLength(m_Root, 1040));
        EXPECT_EQ(previous, m_Root);
        EXPECT_EQ(fs.GetCurrentDirectory(), m_Root);
        EXPECT_EQ(log.Messages().size(), 1u);
    }
    // Relative paths resolve against the current directory.
    ASSERT_TRUE(WriteBytesToFile("12345678", 8, "relative.bin"));
    EXPECT_TRUE(FileExists(PathOf("relative.bin").c_str()));
    EXPECT_EQ(PathToAbsolute("relative.bin"), PathOf("relative.bin"));
    EXPECT_EQ(GetFileLength("relative.bin"), 8u);
    // The longest path that is accepted. The test never creates it, so the setter takes a
    // directory without asking whether it exists.
    std::string longest = PathOfLength("/d", 1039);
    fs.SetCurrentDirectory(longest);
    EXPECT_EQ(fs.GetCurrentDirectory(), longest);
    // Puts the shared setting back; relative paths in later tests would otherwise resolve below
    // "/d".
    fs.SetCurrentDirectory(original);
}

TEST_F(FileSystemTest, ExistenceQueriesOnFilesAndDirectories)
{
    std::string file = PathOf("file.txt");
    std::string dir = PathOf("dir");
    ASSERT_TRUE(WriteBytesToFile("x", 1, file.c_str()));
    ASSERT_TRUE(CreateDirectoryIfMissing(dir.c_str()));
    EXPECT_TRUE(CreateDirectoryIfMissing(dir.c_str())) << "an existing directory";
    EXPECT_FALSE(CreateDirectoryIfMissing(file.c_str())) << "a file is in the way";
    // The expected answers for one path. The two narrow queries exclude each other, and the
    // general one is true when either of them is.
    struct Case
    {
        std::string path;
        bool file, directory, exists;
    };
    const Case cases[] = {
        {file, true, false, true}, {dir, false, true, true}, {PathOf("none"), false, false, false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(FileExists(c.path.c_str()), c.file) << c.path;
        EXPECT_EQ(DirectoryExists(c.path.c_str()), c.directory) << c.path;
        EXPECT_EQ(PathExists(c.path.c_str()), c.exists) << c.path;
    }
    FileSystemEntry missing(PathOf("none").c_str());
    EXPECT_FALSE(missing.Exists());
    // Read after Exists, which leaves its reason on the entry: a plain "not there" and no other
    // failure.
    EXPECT_EQ(missing.GetError(), kFileNotFound);
    EXPECT_TRUE(DeleteFileOrDirectory(dir.c_str()));
    EXPECT_FALSE(PathExists(dir.c_str()));
}

TEST_F(FileSystemTest, OpenWithRetryGivesUpAfterFiveTries)
{
    std::string missing = PathOf("missing.bin");
    File file;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(file.Open(missing.c_str(), kFileRead, kFileOpenFlagRetry));
    // Taken from the steady clock, so that a change of the system time cannot distort it. Only a
    // lower bound is checked, as a busy machine may take longer.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(file.GetLastOpenAttempts(), 5);
    EXPECT_GE(seconds, 0.75);
    EXPECT_FALSE(file.IsOpen());

    EXPECT_FALSE(file.Open(missing.c_str(), kFileRead));
    // The counter belongs to the latest Open: without the retry flag it reads 1, not 6.
    EXPECT_EQ(file.GetLastOpenAttempts(), 1);
}

TEST_F(FileSystemTest, FilesReadWriteSeekAndKeepTheirPosition)
{
    std::string path = PathOf("data.bin");
    File file;
    ASSERT_TRUE(file.Open(path.c_str(), kFileWrite));
    EXPECT_TRUE(file.Write("0123456789", 10));
    EXPECT_EQ(file.GetPosition(), 10u);
    // Writes in place and moves the position to the end of what it wrote, 2 + 2 = 4. The file
    // stays 10 bytes long and now reads "01ab456789".
    EXPECT_TRUE(file.WriteAt(2, "ab", 2));
    EXPECT_EQ(file.GetPosition(), 4u);
    EXPECT_TRUE(file.Close());

    ASSERT_TRUE(file.Open(path.c_str(), kFileRead));
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "01ab");
    // Only bytes 8 and 9 are left, so 2 of the 16 arrive and the position ends at 10.
    EXPECT_EQ(file.ReadAt(8, buffer, 16), 2u) << "a short read answers the count";
    EXPECT_EQ(file.GetPosition(), 10u);
    EXPECT_FALSE(file.Write("z", 1)) << "opened for reading";
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(file.Close()) << "closing a closed file";

    // Appending keeps the 10 bytes and adds two, giving "01ab456789XY", the content that the
    // checks below rely on.
    ASSERT_TRUE(file.Open(path.c_str(), kFileAppend));
    EXPECT_TRUE(file.Write("XY", 2));
    file.Close();
    EXPECT_EQ(GetFileLength(path.c_str()), 12u);

    char middle[3] = {};
    // The offset comes before the size: three bytes from offset 9 are the old last digit and the
    // two appended letters.
    EXPECT_TRUE(ReadFromFile(path.c_str(), middle, 9, 3));
    EXPECT_EQ(std::string(middle, 3), "9XY");

    FileAccessor accessor;
    EXPECT_TRUE(accessor.Close()) << "never opened";
    ASSERT_TRUE(accessor.Open(FileSystemEntry(path.c_str()), kFileReadWrite));
    // Two back from the end of 12 bytes is position 10.
    EXPECT_TRUE(accessor.Seek(-2, kSeekEnd));
    EXPECT_EQ(accessor.Position(), 10u);
    EXPECT_EQ(accessor.Size(), 12u);
    EXPECT_TRUE(accessor.Seek(0, kSeekBegin));
    uint32_t bigEndian = 0;
    EXPECT_TRUE(ReadBigEndianUInt32(accessor, &bigEndian));
    // The bytes '0', '1', 'a', 'b' are 30, 31, 61 and 62 in hex, and the first one read becomes
    // the highest.
    EXPECT_EQ(bigEndian, 0x30316162u);
    uint64_t wide = 0;
    EXPECT_TRUE(ReadBigEndianUInt64(accessor, &wide));
    // Continues at position 4 with "456789XY", which ends exactly at byte 12, so the next read
    // finds nothing.
    EXPECT_EQ(wide, 0x3435363738395859ull);
    EXPECT_FALSE(ReadBigEndianUInt32(accessor, &bigEndian)) << "short read";
    EXPECT_TRUE(accessor.Close());
}

TEST_F(FileSystemTest, EnumerationAppliesTheFilter)
{
    ASSERT_TRUE(CreateDirectoryIfMissing(PathOf("visible").c_str()));
    ASSERT_TRUE(CreateDirectoryIfMissing(PathOf(".hidden").c_str()));
    ASSERT_TRUE(WriteBytesToFile("a", 1, PathOf("a.txt").c_str()));
    ASSERT_TRUE(WriteBytesToFile("b", 1, PathOf(".b").c_str()));
    ASSERT_TRUE(WriteBytesToFile("c", 1, PathOf("visible/c.txt").c_str()));
    // Strips the root and the slash after it, then sorts, because a listing comes in no promised
    // order. Names with a leading dot sort first, as '.' comes before the letters.
    auto names = [&](uint32_t filter, bool recursive)
    {
        dynamic_array<FileEntryInfo> listing;
        EXPECT_TRUE(EnumerateDirectory(m_Root.c_str(), listing, recursive, filter));
        std::vector<std::string> result;
        for (const FileEntryInfo& info : listing)
            result.push_back(std::string(info.path).substr(m_Root.size() + 1));
        std::sort(result.begin(), result.end());
        return result;
    };
    typedef std::vector<std::string> Names;
    EXPECT_EQ(names(0, false), (Names{".b", ".hidden", "a.txt", "visible"}));
    EXPECT_EQ(names(0, true), (Names{".b", ".hidden", "a.txt", "visible", "visible/c.txt"}));
    // ".hidden" stays, since it is a directory and the flag concerns files only; the next check is
    // the reverse case.
    EXPECT_EQ(names(kSkipHiddenFiles, false), (Names{".hidden", "a.txt", "visible"}));
    EXPECT_EQ(names(kSkipHiddenDirectories, false), (Names{".b", "a.txt", "visible"}));
    // The filter also works below the top level: "visible" is listed, but the file inside it is
    // not.
    EXPECT_EQ(names(kSkipVisibleFiles, true), (Names{".b", ".hidden", "visible"}));
    EXPECT_EQ(names(kSkipVisibleDirectories, false), (Names{".b", ".hidden", "a.txt"}));
    // Drops names with a leading dot whether they are files or directories.
    EXPECT_EQ(names(kSkipDotNames, false), (Names{"a.txt", "visible"}));

    dynamic_array<FileEntryInfo> listing;
    ASSERT_TRUE(EnumerateDirectory(PathOf("visible").c_str(), listing, false, 0));
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_FALSE(listing[0].isDirectory);
    EXPECT_FALSE(listing[0].isHidden);
    EXPECT_GT(listing[0].lastModified.GetSeconds(), 0u);
}

TEST_F(FileSystemTest, AsyncReadsFillTheBufferOrFail)
{
    std::string path = PathOf("async.bin");
    ASSERT_TRUE(WriteBytesToFile("abcdefgh", 8, path.c_str()));
    char buffer[4] = {};
    AsyncReadCommand command;
    command.path = path;
    command.buffer = buffer;
    command.offset = 2;
    command.size = 4;
    AsyncReadRequest(command);
    // The wait comes before status and buffer are looked at, and both command and buffer have to
    // stay alive until it returns. Four bytes from offset 2 of "abcdefgh" are "cdef".
    AsyncReadWait(command);
    EXPECT_EQ(command.status, kAsyncReadDone);
    EXPECT_EQ(std::string(buffer, 4), "cdef");

    // The request would run to byte 10 of an 8-byte file. A short read counts as failed here,
    // while File::ReadAt reports the bytes it got.
    command.offset = 6; // only two bytes remain
    AsyncReadRequest(command);
    AsyncReadWait(command);
    EXPECT_EQ(command.status, kAsyncReadFailed);

    LogCapture log;
    command.path = PathOf("nothing.bin");
    command.offset = 0;
    AsyncReadRequest(command);
    AsyncReadWait(command);
    EXPECT_EQ(command.status, kAsyncReadFailed);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Could not open file " + PathOf("nothing.bin") + " for read");
    // Closes by path the file that the first two requests read, before the fixture deletes it.
    AsyncReadCloseFile(path);
}

namespace
{
// Reads with plain stdio so that the check does not lean on the code under test. A file that
// cannot be opened gives an empty string, the same as an empty file.
std::string ReadWhole(const std::string& path)
{
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb"))
    {
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

// The names in the folder, sorted.
std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    dynamic_array<FileEntryInfo> listing;
    EnumerateDirectory(folder.c_str(), listing, false, 0);
    for (const FileEntryInfo& item : listing)
        names.push_back(GetPathLastComponent(item.path));
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A whole-file write on a disk that cuts it short leaves the earlier file as it was (no empty or
// cut file) and nothing beside it; a write that fits replaces the file and keeps its mode. A link,
// a pipe or a device is never replaced by a file: it is written in place as any write is (a link
// followed, a pipe refused).
TEST_F(FileSystemTest, AWholeFileWriteReplacesTheFileOrLeavesItAsItWas)
{
    // Longer than the 1000-byte limit used below, so a write under that limit cannot finish.
    const std::string fresh(4096, 'n');
    enum Kind
    {
        kMissing,
        kEarlier,
        kLink,
        kFifo,
        kHeld
    };
    const struct
    {
        const char* name;
        Kind kind;
        rlim_t limit; // 0: none
        bool written;
    } cases[] = {
        {"a new file", kMissing, 0, true},
        {"an earlier file", kEarlier, 0, true},
        {"a new file on a full disk", kMissing, 1000, false},
        {"an earlier file on a full disk", kEarlier, 1000, false},
        {"a link to an earlier file", kLink, 0, true},
        {"a pipe", kFifo, 0, false},
        {"a file another writer holds", kHeld, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The loop variable refers into the array, so the subtraction gives the index of the case.
        // A folder per case keeps the listings apart.
        const std::string folder = PathOf(std::to_string(&c - cases));
        ASSERT_TRUE(CreateDirectoryIfMissing(folder.c_str()));
        const std::string path = folder + "/shot.png";
        const std::string target = folder + "/target.png"; // the file a link names
        // For a link the bytes and the mode belong to the file it names, so those are what the
        // later checks look at.
        const std::string& earlierFile = c.kind == kLink ? target : path;
        if (c.kind == kEarlier || c.kind == kLink || c.kind == kHeld)
        {
            ASSERT_TRUE(WriteBytesToFile("earlier", 7, earlierFile.c_str()));
            // Set explicitly, because the mode of a newly created file depends on the umask.
            ASSERT_EQ(chmod(earlierFile.c_str(), 0640), 0);
        }
        if (c.kind == kLink)
            ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
        // An ordinary blocking open for writing on a pipe waits for a reader, and this one has
        // none, so the refusal has to come without such an open.
        if (c.kind == kFifo)
            ASSERT_EQ(mkfifo(path.c_str(), 0640), 0);
        FileAccessor holder;
        // Stays open during the write below, which has to be refused while another writer has the
        // file.
        if (c.kind == kHeld)
            ASSERT_TRUE(holder.Open(FileSystemEntry(path.c_str()), kFileAppend));
        // Taken once the case is set up, so that any extra name found afterwards was left by the
        // write.
        const std::vector<std::string> before = NamesIn(folder);
        bool answered = false;
        {
            // The limit ends with this block, before the checks run. The answer is kept outside it
            // for the same reason.
            testlimits::ScopedFileSizeLimit limit(c.limit != 0 ? c.limit : RLIM_INFINITY);
            ASSERT_TRUE(limit.IsSet());
            answered = WriteBytesToFileWhole(fresh.data(), fresh.size(), path.c_str());
        }
        // Also reached in cases that never opened the holder, where Close simply succeeds.
        holder.Close();
        EXPECT_EQ(answered, c.written);
        // Nothing is left beside the file, and a file is never put in a link's or a pipe's place.
        EXPECT_EQ(NamesIn(folder),
                  before.empty() && c.written ? std::vector<std::string>{"shot.png"} : before);
        // lstat reports on the link itself. With stat a link and a regular file put in its place
        // would look the same.
        struct stat info;
        const bool exists = lstat(path.c_str(), &info) == 0;
        if (c.kind == kLink)
            EXPECT_TRUE(exists && S_ISLNK(info.st_mode));
        if (c.kind == kFifo)
            EXPECT_TRUE(exists && S_ISFIFO(info.st_mode));
        if (c.kind == kMissing)
            EXPECT_EQ(exists, c.written);
        // Opening a pipe for reading would wait for a writer that never comes, and a new file that
        // was refused has nothing to read.
        if (c.kind == kFifo || (c.kind == kMissing && !c.written))
            continue;
        EXPECT_EQ(ReadWhole(earlierFile), c.written ? fresh : "earlier");
        ASSERT_EQ(stat(earlierFile.c_str(), &info), 0);
        // A new file has no earlier mode to keep. The mask removes the file type bits, so 0100640
        // compares as 0640.
        if (c.kind != kMissing)
            EXPECT_EQ(info.st_mode & 07777, 0640u);
    }
}

// A memory file is written as WriteBytesToFile writes it.
TEST_F(FileSystemTest, AWholeFileWriteToAMemoryFileWritesIt)
{
    // Needed first: without the mount the path below would be a relative one on disk.
    GetFileSystem().MountMemoryFileSystem();
    ASSERT_TRUE(WriteBytesToFileWhole("memory", 6, "mem:/shot.png"));
    EXPECT_EQ(GetFileLength("mem:/shot.png"), 6u);
}

// The figures hold for 64-bit builds. An entry adds up to 1040 + 8 + 8 + 8 + 4 = 1068 bytes and is
// rounded up to 1072, a multiple of its 8-byte alignment. A listing record needs no such rounding,
// because its 1052 bytes are already a multiple of 4.
TEST(FileSystemLayout, SixtyFourBitFiguresOfTheEntryAndListingRecord)
{
    // Path buffer 1040, handler, accessor handler, open state (a pointer-sized word), error.
    EXPECT_EQ(sizeof(FileSystemEntry), 1072u);
    // Path buffer, the 8-byte time stamp (4-byte aligned), three flags padded to 4.
    EXPECT_EQ(sizeof(FileEntryInfo), 1040u + 8u + 4u);
    // Data pointer, label (padded), size, capacity; the not-owned mark is bit 63.
    EXPECT_EQ(sizeof(dynamic_array<int>), 32u);
    EXPECT_EQ(dynamic_array<int>::kNotOwnedBit, uint64_t(1) << 63);
}
