/*
 * Runs the local disk file system against real files in a scratch folder that is made anew for
 * each test. The fixture points XDG_DATA_HOME into that folder, so user data and trash land there
 * too, and puts the variable back afterwards. The tests mostly prepare their files with free
 * functions such as WriteBytesToFile, act through FileSystemEntry, FileAccessor or the fixture's
 * handler, and then look at the disk again. Links, file modes, pipes and sockets are made with
 * direct POSIX calls.
 */
#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Serialization/Files/LocalFileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// The environment belongs to the whole process, so a change made in SetUp has to be undone in
// TearDown or later tests would see it.
class LocalFileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process ID keeps test processes that run at the same time apart, and the test name
        // keeps the tests of one process apart.
        m_Root = std::string(::testing::TempDir()) + "zelva_local_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A run that was cut short may have left a folder of the same name. Tests that count
        // entries or expect a path to be absent need an empty one.
        DeleteFileOrDirectory(m_Root.c_str());
        ASSERT_TRUE(CreateDirectoryIfMissing(m_Root.c_str()));
        const char* data = std::getenv("XDG_DATA_HOME");
        // Records whether the variable was set at all, which an empty string alone could not tell:
        // set but empty and not set are restored differently.
        m_HadDataHome = data != nullptr;
        // The text is copied before setenv is called, because the pointer from getenv may not
        // survive a change of the environment.
        if (m_HadDataHome)
            m_DataHome = data;
        ::setenv("XDG_DATA_HOME", (m_Root + "/data").c_str(), 1);
    }
    void TearDown() override
    {
        if (m_HadDataHome)
            ::setenv("XDG_DATA_HOME", m_DataHome.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        DeleteFileOrDirectory(m_Root.c_str());
    }
    // Builds the full path by plain joining, so a name may itself contain slashes, as in
    // "tree/inner/file".
    std::string PathOf(const std::string& name) const { return m_Root + "/" + name; }

    std::string m_Root;
    std::string m_DataHome;
    bool m_HadDataHome = false;
    // The handler called directly by some tests. The free functions and FileSystemEntry are given
    // only a path and find their handler themselves.
    LocalFileSystem m_Local;
};

TEST_F(LocalFileSystemTest, WindowsPathKeepsShortPathsAndExtendsLongOnes)
{
    // The two sides of the limit: 247 characters stay a plain path, 248 is the first length that
    // gets the prefix. The length counts the leading slash but not the terminator.
    struct PathCase
    {
        size_t length;
        bool extended;
    } const cases[] = {{247, false}, {248, true}, {300, true}};
    for (const PathCase& c : cases)
    {
        std::string path = "/" + std::string(c.length - 1, 'a');
        // Puts a second separator inside the name without changing the length, so the conversion
        // of slashes is checked beyond the first character.
        path[10] = '/';
        std::u16string wide;
        m_Local.ToWindowsPath(path.c_str(), wide);
        std::u16string expected;
        for (char ch : path)
            expected.push_back(ch == '/' ? u'\\' : char16_t(ch));
        // The literal spells the four characters \\?\, which make Windows accept long paths.
        // Windows does not convert forward slashes behind this prefix, so they must be backslashes
        // already.
        if (c.extended)
            expected = u"\\\\?\\" + expected;
        // The result counts its terminator as a character: a path of 247 gives a size of 248, and
        // one of 248 gives 4 + 248 + 1 = 253.
        expected.push_back(u'\0');
        EXPECT_EQ(wide, expected) << c.length;
        // Reads the string's own terminator, which follows the zero already counted in the size.
        EXPECT_EQ(wide.c_str()[wide.size()], u'\0') << "two zero characters end it";
    }
    // Starts with content to show that an empty path clears the output. It does not even get the
    // counted zero that other paths end with.
    std::u16string empty = u"x";
    m_Local.ToWindowsPath("", empty);
    EXPECT_TRUE(empty.empty());
}

TEST_F(LocalFileSystemTest, TextConversionHelpers)
{
    std::u16string wide;
    // The bytes C3 A9 are one character, U+00E9, so seven bytes become six UTF-16 units. The path
    // variants also swap the separators, here to backslashes and below back to forward slashes.
    Utf8PathToWide("a/b\xC3\xA9/c", wide);
    EXPECT_EQ(wide, u"a\\b\u00e9\\c");
    std::string utf8;
    WidePathToUtf8(u"x\\y\u00e9", utf8);
    EXPECT_EQ(utf8, "x/y\xC3\xA9");
    // The output still holds the previous result, so this shows that a null input clears it rather
    // than leaving it alone.
    WideToUtf8(nullptr, utf8);
    EXPECT_TRUE(utf8.empty());
    Utf8ToWide("", 0, wide);
    EXPECT_TRUE(wide.empty());
    EXPECT_EQ(LocalFileSystem::ToForwardSlashes("a\\b\\c"), "a/b/c");
}

TEST_F(LocalFileSystemTest, UserFoldersLiveUnderTheDataHome)
{
    // The fixture set the variable to the "data" folder under the root, and the handler appends
    // its own folder name to that.
    EXPECT_EQ(m_Local.GetUserDataFolder(), PathOf("data/Zelva"));
    const std::string caches = m_Local.GetCachesFolder();
    // The compared tail is 13 characters long, 6 for "/Zelva" and 7 for "/Caches". What comes
    // before it is left open, since the fixture does not set it.
    EXPECT_EQ(caches.substr(caches.size() - 13), "/Zelva/Caches");
    // The folder exists once the getter has returned, so a caller can write into it without making
    // it first.
    EXPECT_TRUE(DirectoryExists(caches.c_str()));
    EXPECT_EQ(m_Local.GetDataFolder(), JoinPath(LocalFileSystem::GetApplicationFolder(), "Data"));
    EXPECT_EQ(m_Local.GetManagedFolder(), JoinPath(m_Local.GetDataFolder(), "Managed"));
    EXPECT_TRUE(m_Local.GetReservedName().empty());
}

TEST_F(LocalFileSystemTest, EnumerationSkipsDotEntriesAndMarksDotNamesHidden)
{
    ASSERT_TRUE(WriteBytesToFile("x", 1, PathOf(".secret").c_str()));
    ASSERT_TRUE(WriteBytesToFile("y", 1, PathOf("plain").c_str()));
    dynamic_array<FileEntryInfo> listing;
    ASSERT_TRUE(EnumerateDirectory(m_Root.c_str(), listing, false, 0));
    // The count is exact: the data folder named in SetUp is not there yet, because nothing in this
    // test has asked for it.
    ASSERT_EQ(listing.size(), 2u);
    for (const FileEntryInfo& info : listing)
    {
        const std::string name = GetPathLastComponent(std::string(info.path));
        EXPECT_NE(name, ".");
        EXPECT_NE(name, "..");
        // Checks both directions: ".secret" must be marked hidden and "plain" must not be.
        EXPECT_EQ(info.isHidden, name[0] == '.') << name;
    }
}

TEST_F(LocalFileSystemTest, MoveToTrashRemovesThePathAndRecordsIt)
{
    ASSERT_TRUE(WriteBytesToFile("bin", 3, PathOf("doomed").c_str()));
    FileSystemEntry entry(PathOf("doomed").c_str());
    EXPECT_TRUE(m_Local.MoveToTrash(entry));
    EXPECT_FALSE(PathExists(PathOf("doomed").c_str()));
    // The trash has the freedesktop.org layout under the data home: the file itself goes to
    // "files", and a record with the same name plus ".trashinfo" goes to "info".
    EXPECT_TRUE(FileExists(PathOf("data/Trash/files/doomed").c_str()));
    EXPECT_TRUE(FileExists(PathOf("data/Trash/info/doomed.trashinfo").c_str()));
    // A path that does not exist is a failure, not a success with nothing to do.
    FileSystemEntry missing(PathOf("never").c_str());
    EXPECT_FALSE(m_Local.MoveToTrash(missing));
}

TEST_F(LocalFileSystemTest, RecursiveDeleteRemovesTheTreeButNotWhatALinkInItPointsAt)
{
    ASSERT_TRUE(CreateDirectoryIfMissing(PathOf("tree").c_str()));
    ASSERT_TRUE(CreateDirectoryIfMissing(PathOf("tree/inner").c_str()));
    // Lies beside the tree, not in it, so its file can be lost only if the delete follows the
    // link.
    ASSERT_TRUE(CreateDirectoryIfMissing(PathOf("outside").c_str()));
    ASSERT_TRUE(WriteBytesToFile("a", 1, PathOf("tree/inner/file").c_str()));
    // A recursive delete has to see dot names too. One left behind would keep its directory from
    // being removed.
    ASSERT_TRUE(WriteBytesToFile("b", 1, PathOf("tree/.hidden").c_str()));
    ASSERT_TRUE(WriteBytesToFile("c", 1, PathOf("outside/kept").c_str()));
    ASSERT_EQ(::symlink(PathOf("outside").c_str(), PathOf("tree/inner/link").c_str()), 0);

    FileSystemEntry tree(PathOf("tree").c_str());
    EXPECT_FALSE(tree.Delete(false)) << "a directory with content is not removed without recursion";
    // The refused call must not have started on the content before it gave up.
    EXPECT_TRUE(PathExists(PathOf("tree/inner/file").c_str()));
    EXPECT_TRUE(tree.Delete(true));
    EXPECT_FALSE(PathExists(PathOf("tree").c_str()));
    EXPECT_TRUE(FileExists(PathOf("outside/kept").c_str())) << "the link was removed, not followed";
}

TEST_F(LocalFileSystemTest, ReadOnlyFileIsDeletedAndWritesOf4GiBFail)
{
    ASSERT_TRUE(WriteBytesToFile("r", 1, PathOf("ro").c_str()));
    // Takes away write permission for everyone. On POSIX systems removing a name depends on the
    // permissions of its directory, not on those of the file.
    ASSERT_EQ(::chmod(PathOf("ro").c_str(), 0444), 0);
    FileSystemEntry entry(PathOf("ro").c_str());
    EXPECT_TRUE(entry.Delete(false));
    EXPECT_FALSE(PathExists(PathOf("ro").c_str()));

    FileSystemEntry target(PathOf("w").c_str());
    FileAccessor writer;
    ASSERT_TRUE(writer.Open(target, kFileWrite));
    // Starts at a value no correct result has, so the check for 0 below proves that the failing
    // call sets the count.
    uint64_t written = 7;
    char byte = 0;
    // The size is 4294967296, one more than 32 bits can hold; cut to 32 bits it would be 0 and
    // look like an empty write that succeeded. Only one byte stands behind the pointer, so the
    // size must be refused before the buffer is read.
    EXPECT_FALSE(writer.Write(uint64_t(1) << 32, &byte, &written)) << "never touches the buffer";
    EXPECT_EQ(written, 0u);
    writer.Close();
}
} // namespace

namespace
{
TEST_F(LocalFileSystemTest, WritersHoldFilesExclusivelyAndLocksShowThroughDirectories)
{
    ASSERT_TRUE(CreateDirectoryIfMissing(PathOf("dir").c_str()));
    ASSERT_TRUE(WriteBytesToFile("kept", 4, PathOf("dir/f").c_str()));
    FileSystemEntry file(PathOf("dir/f").c_str()), directory(PathOf("dir").c_str());
    EXPECT_FALSE(file.IsLocked());
    {
        // The block ends the lives of all three accessors, which gives up their hold on the file.
        // The checks after it rely on that.
        FileAccessor writer;
        // Append mode keeps the four bytes, so the length checked after the block can show whether
        // the refused writer emptied the file.
        ASSERT_TRUE(writer.Open(file, kFileAppend));
        EXPECT_TRUE(file.IsLocked());
        // A directory counts as locked while a file in it is held, which lets a caller ask once
        // for the whole folder.
        EXPECT_TRUE(directory.IsLocked());
        FileAccessor second;
        EXPECT_FALSE(second.Open(file, kFileWrite)) << "a second writer is refused";
        // The reason for the failure is read from the accessor's entry, not from the entry that
        // was passed to Open.
        EXPECT_EQ(second.Entry().GetError(), kFileAccessDenied);
        FileAccessor reader;
        EXPECT_TRUE(reader.Open(file, kFileRead)) << "readers share";
    }
    EXPECT_EQ(GetFileLength(PathOf("dir/f").c_str()), 4u) << "the refused writer emptied nothing";
    EXPECT_FALSE(directory.IsLocked());

    FileSystemEntry held(PathOf("dir/f").c_str());
    // The hold is taken through the handler without an accessor. It belongs to the file on disk,
    // so the separate entry for the same path sees it too, until the call with kFileLockRelease
    // ends it.
    EXPECT_TRUE(held.Handler()->Lock(held, 1));
    EXPECT_TRUE(file.IsLocked());
    EXPECT_EQ(GetFileLength(PathOf("dir/f").c_str()), 0u) << "a hold opens the file for writing";
    EXPECT_TRUE(held.Handler()->Lock(held, kFileLockRelease));
    EXPECT_FALSE(file.IsLocked());
}
} // namespace

namespace
{
// A pipe or a socket in a file's place is refused at once, for reading as for writing: the
// open does not wait for a process at the other end, so a thread that reads it (and a quit that
// joins that thread) is never held. A device may be read, never written.
TEST_F(LocalFileSystemTest, APipeOrASocketInAFilesPlaceIsRefusedWithoutWaiting)
{
    const std::string fifo = PathOf("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string socketPath = PathOf("socket");
    // Nothing ever listens or accepts on this socket. Binding it is enough to make the socket's
    // name appear in the folder.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // A socket's name is short (108 bytes): it is bound through the test folder's descriptor.
    const int folder = ::open(m_Root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // On Linux this path leads through the open descriptor to the test folder, however long the
    // folder's real path is. The descriptor therefore has to stay open until bind has returned.
    const std::string shortPath = "/proc/self/fd/" + std::to_string(folder) + "/socket";
    // Zeroed in full, because the whole structure is handed to bind and the bytes after the path
    // must not be random.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // Strictly less, so that the terminator written by strcpy fits as well.
    ASSERT_LT(shortPath.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, shortPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(folder);
    ASSERT_TRUE(WriteBytesToFile("kept", 4, PathOf("file").c_str()));

    // A pipe is refused in each of the three modes, while for the device the mode decides. The
    // regular file at the end shows that the refusal does not reach too far.
    const struct
    {
        const char* name;
        std::string path;
        FileOpenMode mode;
        bool opens;
    } cases[] = {
        {"a pipe read", fifo, kFileRead, false},
        {"a pipe written", fifo, kFileWrite, false},
        {"a pipe appended to", fifo, kFileAppend, false},
        {"a socket read", socketPath, kFileRead, false},
        {"a device read", "/dev/null", kFileRead, true},
        {"a device written", "/dev/null", kFileWrite, false},
        {"a regular file read", PathOf("file"), kFileRead, true},
        {"a regular file appended to", PathOf("file"), kFileAppend, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FileSystemEntry entry(c.path.c_str());
        FileAccessor accessor;
        EXPECT_EQ(accessor.Open(entry, c.mode), c.opens);
        if (!c.opens)
            EXPECT_EQ(accessor.Entry().GetError(), kFileAccessDenied);
        accessor.Close();
        // Neither a refused open nor a closed one may leave a hold behind on the path.
        EXPECT_FALSE(entry.IsLocked());
    }
    // What was opened is read as usual: the descriptor blocks again once it is kept.
    FileSystemEntry file(PathOf("file").c_str());
    FileAccessor reader;
    ASSERT_TRUE(reader.Open(file, kFileRead));
    char bytes[8] = {};
    uint64_t read = 0;
    // The buffer is larger than the file: reading 8 bytes from 4 succeeds and reports 4.
    EXPECT_TRUE(reader.Read(sizeof(bytes), bytes, &read));
    EXPECT_EQ(std::string(bytes, read), "kept");
    reader.Close();
    // Looks at the path itself after the attempts to write, since an open that replaced the pipe
    // would have left a regular file here.
    struct stat info;
    ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe is left as it was";
    ::close(listener);
}
} // namespace
