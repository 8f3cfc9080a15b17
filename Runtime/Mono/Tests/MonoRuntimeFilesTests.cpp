// Where the managed runtime's class libraries and configuration are taken from: the runtime
// package's class libraries before a data folder's copy, the data folder's configuration before
// the package's, and every file that is not a regular one refused wherever it is looked for.

#include "Runtime/Mono/MonoRuntimeFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// A temporary root with a "package" (lib, etc) and a "data" folder (Managed, Mono/etc).
class MonoRuntimeFilesTest : public testing::Test
{
protected:
    // Creates the root alone and sets the four search places to paths below it. The folders
    // themselves appear only when Make puts something into them, so a place a test does not fill
    // is missing.
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X's in place with the name it chose.
        char pattern[] = "/tmp/zelva-runtime-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        m_Sources.dataClassLibraryRoot = m_Root + "/data/Managed";
        m_Sources.dataConfigFolder = m_Root + "/data/Mono/etc";
        m_Sources.packageClassLibraryRoots = {m_Root + "/lib"};
        m_Sources.packageConfigFolders = {m_Root + "/etc"};
    }
    void TearDown() override { fs::remove_all(m_Root); }

    enum Kind
    {
        kFile,
        kPipe,
        kFolder,
    };
    // Creates the parent folders first, so a test can name a deep path in an empty root. A failed
    // mkfifo returns from this function only; the calling test goes on, marked as failed.
    void Make(const std::string& relative, Kind kind)
    {
        const fs::path path = m_Root + "/" + relative;
        fs::create_directories(path.parent_path());
        if (kind == kFile)
            std::ofstream(path) << "x";
        else if (kind == kPipe)
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else
            fs::create_directories(path);
    }

    std::string m_Root;
    MonoRuntimeFileSources m_Sources;
};

// Relative to the fixture's root. Each begins with one of the folders set in SetUp, and the rest
// is what the search looks for below it: lib is the package's root and mono/4.5/mscorlib.dll the
// library within it.
const char kPackageLibrary[] = "lib/mono/4.5/mscorlib.dll";
const char kDataLibrary[] = "data/Managed/mono/4.5/mscorlib.dll";
const char kPackageConfig[] = "etc/mono/config";
const char kDataConfig[] = "data/Mono/etc/mono/config";
const char kDataMachineConfig[] = "data/Mono/etc/mono/4.5/machine.config";
} // namespace

TEST_F(MonoRuntimeFilesTest, ClassLibrariesAndConfigurationComeFromTheFirstPlaceThatHasThem)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> files;
        const char* libraryRoot; // relative to the root
        const char* libraryOwner;
        const char* configFolder; // relative to the root
        // Empty when no configuration was found.
        const char* configOwner;
    };
    // The second row has the library in both places and expects lib, the package's. The fourth has
    // no configuration in the data folder and falls back to etc. The last has none at all: the
    // search still succeeds and names the data folder's path, and only the empty owner tells that
    // nothing was found there.
    const Case cases[] = {
        {"the package's libraries, the folder's configuration",
         {kPackageLibrary, kDataConfig, kPackageConfig},
         "lib",
         "the runtime package's",
         "data/Mono/etc",
         "the data folder's"},
        {"the package's libraries before a shipped copy",
         {kPackageLibrary, kDataLibrary, kDataConfig},
         "lib",
         "the runtime package's",
         "data/Mono/etc",
         "the data folder's"},
        {"the shipped copy without the package",
         {kDataLibrary, kDataConfig},
         "data/Managed",
         "the data folder's",
         "data/Mono/etc",
         "the data folder's"},
        {"the package's configuration when the folder has none",
         {kPackageLibrary, kPackageConfig},
         "lib",
         "the runtime package's",
         "etc",
         "the runtime package's"},
        {"no configuration anywhere: the runtime's defaults",
         {kPackageLibrary},
         "lib",
         "the runtime package's",
         "data/Mono/etc",
         ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The rows share one root, so a package library left by an earlier row would win over the
        // shipped copy in the third.
        fs::remove_all(m_Root);
        fs::create_directories(m_Root);
        for (const char* file : c.files)
            Make(file, kFile);
        MonoRuntimeFiles files;
        std::string error;
        ASSERT_TRUE(FindMonoRuntimeFiles(m_Sources, files, error)) << error;
        EXPECT_EQ(files.classLibraryRoot, m_Root + "/" + c.libraryRoot);
        EXPECT_EQ(files.classLibrariesOwner, c.libraryOwner);
        EXPECT_EQ(files.configFolder, m_Root + "/" + c.configFolder);
        EXPECT_EQ(files.configOwner, c.configOwner);
        // A position of 0 means that the description begins with this text; what follows
        // "configuration: " is not compared.
        EXPECT_EQ(DescribeMonoRuntimeFiles(files).find("Mono class libraries: '" + m_Root + "/" +
                                                       c.libraryRoot + "/mono/4.5' (" + c.libraryOwner +
                                                       "); configuration: "),
                  0u);
    }
}

TEST_F(MonoRuntimeFilesTest, FilesThatAreNotRegularAreRefusedWhereverTheyAreLookedFor)
{
    struct Case
    {
        const char* name;
        const char* place;
        Kind kind;
        const char* expected;
    };
    // An irregular file is refused even where a regular one comes first in the search: the first
    // row has the package's library in place, the last the data folder's configuration. A machine
    // configuration is held to the same rule although the main one beside it is regular.
    const Case cases[] = {
        {"a pipe as the shipped class library, the package's present", kDataLibrary, kPipe,
         "The class library '%s' is a pipe, not a regular file"},
        {"a folder as the package's class library", kPackageLibrary, kFolder,
         "The class library '%s' is a folder, not a regular file"},
        {"a pipe as the folder's configuration", kDataConfig, kPipe,
         "The runtime configuration '%s' is a pipe, not a regular file"},
        {"a pipe as the folder's machine configuration", kDataMachineConfig, kPipe,
         "The runtime configuration '%s' is a pipe, not a regular file"},
        {"a pipe as the package's configuration", kPackageConfig, kPipe,
         "The runtime configuration '%s' is a pipe, not a regular file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_Root);
        fs::create_directories(m_Root);
        // These two files are enough for the search to succeed, so a refusal can come only from
        // the row's own entry. The one that lies in the row's place is left out, because mkfifo
        // fails on a path that exists.
        for (const char* file : {kPackageLibrary, kDataConfig})
            if (std::string(file) != c.place)
                Make(file, kFile);
        Make(c.place, c.kind);
        MonoRuntimeFiles files;
        std::string error;
        EXPECT_FALSE(FindMonoRuntimeFiles(m_Sources, files, error));
        std::string expected = c.expected;
        // Puts the full path into the row's text, since the temporary root is known only at run
        // time. The error has to begin with the result and may go on after it.
        expected.replace(expected.find("%s"), 2, m_Root + "/" + c.place);
        EXPECT_EQ(error.find(expected), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// The configuration is present, so only the class libraries can be the cause. The message lists
// the places in the order of preference, the package's before the data folder's.
TEST_F(MonoRuntimeFilesTest, MissingClassLibrariesNameEveryPlaceLookedIn)
{
    Make(kDataConfig, kFile);
    MonoRuntimeFiles files;
    std::string error;
    EXPECT_FALSE(FindMonoRuntimeFiles(m_Sources, files, error));
    EXPECT_EQ(error,
              "The managed runtime's class libraries are missing: mscorlib.dll is in none of '" + m_Root +
                  "/lib/mono/4.5', '" + m_Root +
                  "/data/Managed/mono/4.5' (install the runtime package, or write the data folder with "
                  "the builder's --copy-class-libraries)");
}

TEST(MonoRuntimeFileRefusal, TheRuntimeLibraryMissingOrRegularIsLeftToTheLoader)
{
    // An empty string means no refusal. A missing file gets one too, which leaves the loader to
    // report it in its own words.
    EXPECT_EQ(RefuseIrregularRuntimeFile("/nonexistent/zelva/libmono.so", "The runtime library"), "");
    // This path is a link to the running program, a regular file, so being reached through a link
    // is no ground for refusal.
    EXPECT_EQ(RefuseIrregularRuntimeFile("/proc/self/exe", "The runtime library"), "");
    EXPECT_EQ(RefuseIrregularRuntimeFile("/dev/null", "The runtime library"),
              "The runtime library '/dev/null' is a device, not a regular file: the managed runtime does not "
              "read it");
}

// The test data folders are made as the builder makes a game's: files of their own, the runtime
// configuration written into them, no link to the system's folders.
TEST(MonoTestDataFolder, HoldsFilesOfItsOwnAndNoLink)
{
    const fs::path folder = ZELVA_MONO_TEST_DATA;
    std::vector<std::string> links;
    // The iterator does not enter linked folders by default, and is_symlink asks about the entry
    // itself, so a linked folder is listed once as a link.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_symlink())
            links.push_back(entry.path().string());
    // The message is evaluated only when the check fails, and then the list has a first element.
    EXPECT_TRUE(links.empty()) << links.front();
    // symlink_status does not follow a link, so a link to a regular file would fail here, where a
    // plain is_regular_file on the path would accept it.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "Mono" / "etc" / "mono" / "config")));
    MonoRuntimeFiles files;
    std::string error;
    // Only the data folder's two places are set and the package's keep their initial values, so
    // the test checks the owner of the configuration and not that of the libraries.
    MonoRuntimeFileSources sources;
    sources.dataClassLibraryRoot = (folder / "Managed").string();
    sources.dataConfigFolder = (folder / "Mono" / "etc").string();
    ASSERT_TRUE(FindMonoRuntimeFiles(sources, files, error)) << error;
    EXPECT_EQ(files.configOwner, "the data folder's");
}
