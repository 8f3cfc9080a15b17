/*
 * Checks how cache, data, application and known folders are chosen from host settings, environment
 * variables and the executable's place, and how directories and files are created, deleted and
 * renamed on a real disk. The folder tests share a fixture that registers a test host globally, so
 * a test states just the settings it changes. Environment changes are held in scoped objects. The
 * file tests need no host and work inside temporary folders, which are removed with the same
 * DeleteDirectory that one of the tests checks.
 */
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Plugin/kernel/Platform/Folders.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"
#include "Plugin/kernel/Utilities/TextUtils.h"

namespace
{
using nbprv::Util::ToString;
using nbprv::Util::ToWideString;

// A fresh folder under the system's temporary folder, removed at the end.
class TemporaryFolder
{
public:
    // A failed creation leaves m_Path empty, so a test must assert that Path() is not empty before
    // using it.
    TemporaryFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        // TMPDIR counts only when it is an absolute path: "/var/tmp" gives
        // "/var/tmp/nbfolders.XXXXXX", while an unset, empty or relative value gives
        // "/tmp/nbfolders.XXXXXX".
        std::string pattern =
            std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/nbfolders.XXXXXX";
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and
        // pattern holds the real name afterwards.
        if (mkdtemp(pattern.data()) != nullptr)
            m_Path = pattern;
    }
    ~TemporaryFolder()
    {
        // An empty path means no folder was made, so there is nothing to delete. Passing true asks
        // for the folder itself to go, not just its contents.
        if (!m_Path.empty())
            nbprv::Internal::DeleteDirectory(ToWideString(m_Path), true);
    }
    // Two copies would own one folder, and the first to be destroyed would remove it while the
    // other still used it.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    // The relative part is appended without a separator, so it must start with a slash; the
    // default gives the folder itself.
    nb::wstring Wide(const std::string& relative = "") const { return ToWideString(m_Path + relative); }

private:
    std::string m_Path;
};

void WriteFile(const std::string& path)
{
    // The unnamed stream is closed at the end of the statement, so the one-byte file is complete
    // before the caller goes on. The parent folder must already exist.
    std::ofstream(path) << "x";
}

class FolderTest : public ::testing::Test
{
protected:
    // A new fixture is built for each test, so settings never leak into the next. The three names
    // become the middle segments of the per-user paths.
    FolderTest()
    {
        m_Host.SetCompanyName("Hollowbranch");
        m_Host.SetProductName("NimboPromo");
        m_Host.SetApplicationName("client-7");
        nbprv::HostInterface::SetHost(&m_Host);
    }
    // The body runs before m_Host is destroyed, so the global registration is cleared while the
    // host is still alive.
    ~FolderTest() override { nbprv::HostInterface::SetHost(nullptr); }

    std::string ExecutableFolder() const { return ToString(nbprv::Internal::GetExecutableFolder()); }

    nbtest::TestHost m_Host;
};

TEST_F(FolderTest, HostFoldersAreClosedButOtherwiseUnchanged)
{
    // A slash is added unless the folder already ends in a slash or a backslash, so "D:\c" becomes
    // "D:\c/" but "D:\c\" stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"D:\\c", "D:\\c/"},       {"D:\\c\\", "D:\\c\\"},
        {"D:\\c/", "D:\\c/"},      {"/var/cache/x", "/var/cache/x/"},
        {"rel/../x", "rel/../x/"}, // not normalised or tested
    };
    for (const auto& [folder, expected] : cases)
    {
        m_Host.SetCacheFolder(folder);
        m_Host.SetDataFolder(folder);
        EXPECT_EQ(nbprv::Internal::GetCacheFolder(), expected);
        EXPECT_EQ(nbprv::Internal::GetDataFolder(), expected);
    }
}

TEST_F(FolderTest, PerUserFoldersLieUnderTheXdgRoots)
{
    // One root lacks the closing slash and the other has it; both must be joined with exactly one.
    nbtest::ScopedEnvironment cache("XDG_CACHE_HOME", "/xdg/cache");
    nbtest::ScopedEnvironment data("XDG_DATA_HOME", "/xdg/data/");
    EXPECT_EQ(nbprv::Internal::GetCacheFolder(), "/xdg/cache/Hollowbranch/NimboPromo/client-7/cache/");
    EXPECT_EQ(nbprv::Internal::GetDataFolder(), "/xdg/data/Hollowbranch/NimboPromo/client-7/data/");
    // The user data root is the bare XDG root, without the company, product and application
    // segments.
    EXPECT_EQ(ToString(nbprv::Internal::GetUserDataRoot()), "/xdg/data/");
    EXPECT_EQ(ToString(nbprv::Internal::GetKnownFolder(nbprv::Internal::kCsidlAppData)), "/xdg/data/");
}

TEST_F(FolderTest, UnsetEmptyOrRelativeXdgRootsFallBackToTheHomeFolder)
{
    nbtest::ScopedEnvironment home("HOME", "/home/tester");
    // The cast gives the list one element type, as nullptr and string literals would not deduce to
    // the same one.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/cache"})
    {
        nbtest::ScopedEnvironment cache("XDG_CACHE_HOME", value);
        nbtest::ScopedEnvironment data("XDG_DATA_HOME", value);
        EXPECT_EQ(nbprv::Internal::GetCacheFolder(),
                  "/home/tester/.cache/Hollowbranch/NimboPromo/client-7/cache/");
        EXPECT_EQ(nbprv::Internal::GetDataFolder(),
                  "/home/tester/.local/share/Hollowbranch/NimboPromo/client-7/data/");
    }
}

TEST_F(FolderTest, LocalFoldersWinForDataButNotOverTheHostsCacheFolder)
{
    m_Host.useLocalFolders = true;
    // With no host folders set, both folders lie beside the executable, and the user data root is
    // the data folder itself.
    EXPECT_EQ(nbprv::Internal::GetCacheFolder(), ExecutableFolder() + "cache/");
    EXPECT_EQ(nbprv::Internal::GetDataFolder(), ExecutableFolder() + "data/");
    EXPECT_EQ(ToString(nbprv::Internal::GetUserDataRoot()), ExecutableFolder() + "data/");

    // The order of choice differs: a host cache folder beats the local one, but a host data folder
    // is ignored while local folders are on.
    m_Host.SetCacheFolder("/host/cache");
    m_Host.SetDataFolder("/host/data");
    EXPECT_EQ(nbprv::Internal::GetCacheFolder(), "/host/cache/");
    EXPECT_EQ(nbprv::Internal::GetDataFolder(), ExecutableFolder() + "data/");
}

TEST_F(FolderTest, ApplicationFolderIsTheHostsOrTheExecutables)
{
    // This must come before the loop, while the host has no application folder and the
    // executable's folder is used instead.
    EXPECT_EQ(nbprv::Internal::GetApplicationFolder(), nbprv::Internal::GetExecutableFolder());
    // A path ending in a colon is left alone, so "C:" gains no slash while "D:\p" does.
    const std::pair<const char*, const char*> cases[] = {
        {"/srv/app", "/srv/app/"}, {"/srv/app/", "/srv/app/"}, {"C:", "C:"}, {"D:\\p", "D:\\p/"}};
    for (const auto& [folder, expected] : cases)
    {
        m_Host.SetApplicationFolder(folder);
        EXPECT_EQ(ToString(nbprv::Internal::GetApplicationFolder()), expected);
    }
}

TEST_F(FolderTest, ExecutablePathFolderAndName)
{
    const std::string path = ToString(nbprv::Internal::GetExecutablePath(true));
    const std::string folder = ExecutableFolder();
    const std::string name = ToString(nbprv::Internal::GetExecutableName(true));
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    // The folder keeps its closing slash, so folder and name join into the full path without a
    // separator.
    EXPECT_EQ(folder + name, path);
    // This ties the test to the name of the built program; renaming the test binary means changing
    // it here too.
    EXPECT_EQ(name, "nbkernel_tests");
    EXPECT_TRUE(nbprv::Internal::FileExists(ToWideString(path)));
    EXPECT_TRUE(nbprv::Internal::DirectoryExists(ToWideString(folder)));
    // The test program has no extension, so both forms agree.
    EXPECT_EQ(nbprv::Internal::GetExecutablePath(false), nbprv::Internal::GetExecutablePath(true));
    EXPECT_EQ(nbprv::Internal::GetExecutableName(false), nbprv::Internal::GetExecutableName(true));
}

TEST_F(FolderTest, KnownFoldersAndTheOutputFolder)
{
    nbtest::ScopedEnvironment home("HOME", "/home/tester");
    EXPECT_EQ(ToString(nbprv::Internal::GetDesktopFolder()), "/home/tester/Desktop/");
    EXPECT_EQ(ToString(nbprv::Internal::GetDocumentsFolder()), "/home/tester/Documents/");
    EXPECT_EQ(ToString(nbprv::Internal::GetKnownFolder(nbprv::Internal::kCsidlProfile)), "/home/tester/");
    // An unknown folder id gives an empty string rather than some default folder.
    EXPECT_TRUE(nbprv::Internal::GetKnownFolder(0x7777).empty());
    // The output folder is a relative name without a closing slash, unlike the folders above.
    EXPECT_EQ(nbprv::Internal::GetOutputFolder(), "out");
}

TEST(FileSystemTest, CreateDirectoriesMakesEveryMissingParent)
{
    TemporaryFolder temp;
    ASSERT_FALSE(temp.Path().empty());
    const nb::wstring deep = temp.Wide("/x/y/z/");
    nbprv::Internal::CreateDirectories(deep);
    EXPECT_TRUE(nbprv::Internal::DirectoryExists(temp.Wide("/x")));
    EXPECT_TRUE(nbprv::Internal::DirectoryExists(temp.Wide("/x/y/z")));
    nbprv::Internal::CreateDirectories(deep); // an existing folder counts as done
    EXPECT_TRUE(nbprv::Internal::DirectoryExists(deep));
    // An empty path must simply return.
    nbprv::Internal::CreateDirectories(u"");

    // A parent that is a file cannot be passed: the call ends and reports nothing.
    WriteFile(temp.Path() + "/file");
    nbprv::Internal::CreateDirectories(temp.Wide("/file/sub/deeper"));
    EXPECT_FALSE(nbprv::Internal::DirectoryExists(temp.Wide("/file/sub")));
    // The two checks exclude each other: a file is not a directory, and a directory is not a file.
    EXPECT_TRUE(nbprv::Internal::FileExists(temp.Wide("/file")));
    EXPECT_FALSE(nbprv::Internal::DirectoryExists(temp.Wide("/file")));
    EXPECT_FALSE(nbprv::Internal::FileExists(temp.Wide("/x")));
    EXPECT_FALSE(nbprv::Internal::FileExists(temp.Wide("/missing")));
}

TEST(FileSystemTest, DeleteDirectoryKeepsDotFoldersAndNeverFollowsLinks)
{
    TemporaryFolder temp;
    // The link's target lies outside the deleted tree, so its file can show whether the deletion
    // went through the link.
    TemporaryFolder outside;
    ASSERT_FALSE(temp.Path().empty());
    ASSERT_FALSE(outside.Path().empty());
    WriteFile(outside.Path() + "/precious");
    nbprv::Internal::CreateDirectories(temp.Wide("/a/b"));
    nbprv::Internal::CreateDirectories(temp.Wide("/.keep"));
    WriteFile(temp.Path() + "/a/b/f");
    WriteFile(temp.Path() + "/.hidden-file");
    WriteFile(temp.Path() + "/.keep/inside");
    // Asserted, because without the link the later check that it is gone would pass for no reason.
    ASSERT_EQ(symlink(outside.Path().c_str(), (temp.Path() + "/link").c_str()), 0);

    // False empties the folder but keeps it. Dot folders directly inside survive with their
    // contents, while dot files are deleted.
    nbprv::Internal::DeleteDirectory(temp.Wide(), false);
    EXPECT_TRUE(nbprv::Internal::DirectoryExists(temp.Wide()));
    EXPECT_FALSE(nbprv::Internal::DirectoryExists(temp.Wide("/a")));
    EXPECT_FALSE(nbprv::Internal::FileExists(temp.Wide("/.hidden-file")));
    EXPECT_TRUE(nbprv::Internal::FileExists(temp.Wide("/.keep/inside")));
    struct stat status
    {
    };
    // lstat looks at the link and not its target, which still exists, so a failure shows that the
    // entry was removed.
    EXPECT_NE(lstat((temp.Path() + "/link").c_str(), &status), 0); // the link itself is gone
    EXPECT_TRUE(nbprv::Internal::FileExists(outside.Wide("/precious")));

    // A dot folder is spared as a child but not when it is named as the target.
    nbprv::Internal::DeleteDirectory(temp.Wide("/.keep"), true);
    EXPECT_FALSE(nbprv::Internal::DirectoryExists(temp.Wide("/.keep")));
    nbprv::Internal::DeleteDirectory(temp.Wide("/does-not-exist"), true); // nothing to do
}

TEST(FileSystemTest, RenameAndDeleteFile)
{
    TemporaryFolder temp;
    ASSERT_FALSE(temp.Path().empty());
    WriteFile(temp.Path() + "/from");
    EXPECT_TRUE(nbprv::Internal::RenamePath(temp.Wide("/from"), temp.Wide("/to")));
    EXPECT_FALSE(nbprv::Internal::FileExists(temp.Wide("/from")));
    EXPECT_TRUE(nbprv::Internal::FileExists(temp.Wide("/to")));
    // The source moved away in the first rename, so the same call now reports failure.
    EXPECT_FALSE(nbprv::Internal::RenamePath(temp.Wide("/from"), temp.Wide("/again")));
    EXPECT_FALSE(nbprv::Internal::RenamePath(u"", temp.Wide("/again")));

    nbprv::DeleteFile(temp.Path() + "/to");
    EXPECT_FALSE(nbprv::Internal::FileExists(temp.Wide("/to")));
    nbprv::DeleteFile(temp.Path() + "/to"); // a missing file is no error
}
} // namespace
