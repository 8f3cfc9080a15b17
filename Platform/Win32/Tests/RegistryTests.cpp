#include "Platform/Win32/Registry.h"
#include "Platform/Win32/Tests/ConcurrentJobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <new>
#include <pwd.h>
#include <string>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
class RegistryTest : public ::testing::Test
{
protected:
    // The store is the default one of a private XDG_CONFIG_HOME (inherited by forked writers).
    void SetUp() override
    {
        char pattern[] = "/tmp/zelva-registry-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        m_Store = m_Root + "/zelva-registry";
        const char* config = std::getenv("XDG_CONFIG_HOME");
        m_HadConfig = config != nullptr;
        m_SavedConfig = m_HadConfig ? config : "";
        setenv("XDG_CONFIG_HOME", m_Root.c_str(), 1);
        registry::SetStoreFolder(std::string());
        ASSERT_EQ(registry::GetStoreFolder(), m_Store);
    }
    void TearDown() override
    {
        registry::SetStoreFolder(std::string());
        if (m_HadConfig)
            setenv("XDG_CONFIG_HOME", m_SavedConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::system(("rm -rf '" + m_Root + "'").c_str());
    }
    // Every path below the test's folder.
    std::vector<std::string> ListAll(const std::string& folder)
    {
        std::vector<std::string> paths;
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr)
            return paths;
        while (dirent* entry = readdir(dir))
        {
            std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            paths.push_back(folder + "/" + name);
            for (const std::string& inner : ListAll(folder + "/" + name))
                paths.push_back(inner);
        }
        closedir(dir);
        return paths;
    }
    std::string m_Root;
    std::string m_Store;
    bool m_HadConfig = false;
    std::string m_SavedConfig;
};

bool SetDword(const std::string& key, const std::string& name, uint32_t number)
{
    const uint8_t bytes[4] = {uint8_t(number), uint8_t(number >> 8), uint8_t(number >> 16),
                              uint8_t(number >> 24)};
    return registry::SetValue(registry::kCurrentUser, key, name, registry::kRegDword, bytes, 4);
}

// The stored number, or -1 when the value is missing and -2 when it is not a 4-byte DWORD.
int64_t GetDword(const std::string& key, const std::string& name)
{
    uint32_t type;
    std::vector<uint8_t> data;
    if (!registry::QueryValue(registry::kCurrentUser, key, name, type, data))
        return -1;
    if (type != registry::kRegDword || data.size() != 4)
        return -2;
    return int64_t(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                   uint32_t(data[3]) << 24);
}

// Writes 1..rounds to its own value of the key. Nobody else writes that value, so before each
// write it must still hold the number written last: anything else is a write that another
// writer's stale copy of the key file undid.
int WriteOwnCounter(const std::string& key, const std::string& name, int rounds)
{
    int problems = 0;
    for (int i = 1; i <= rounds; ++i)
    {
        if (GetDword(key, name) != (i == 1 ? -1 : i - 1))
            ++problems;
        if (!SetDword(key, name, uint32_t(i)))
            ++problems;
    }
    return problems;
}

TEST_F(RegistryTest, ValuesKeepTheirTypeAndBytesAcrossKeysAndRoots)
{
    const uint8_t dword[4] = {1, 2, 3, 4};
    const char text[] = "hello";
    ASSERT_TRUE(
        registry::SetValue(registry::kCurrentUser, "Software\\Co\\Game", "a", registry::kRegDword, dword, 4));
    ASSERT_TRUE(
        registry::SetValue(registry::kCurrentUser, "Software\\Co\\Game", "b", registry::kRegBinary, text, 6));
    ASSERT_TRUE(registry::SetValue(registry::kCurrentUser, "Software\\Co\\Game", "empty",
                                   registry::kRegBinary, nullptr, 0));
    // Overwriting keeps one value of the name, with the new type.
    ASSERT_TRUE(
        registry::SetValue(registry::kCurrentUser, "Software\\Co\\Game", "a", registry::kRegQword, text, 2));

    uint32_t type = 0;
    std::vector<uint8_t> data;
    ASSERT_TRUE(registry::QueryValue(registry::kCurrentUser, "Software\\Co\\Game", "a", type, data));
    EXPECT_EQ(type, registry::kRegQword);
    EXPECT_EQ(data, (std::vector<uint8_t>{'h', 'e'}));
    ASSERT_TRUE(registry::QueryValue(registry::kCurrentUser, "Software\\Co\\Game", "b", type, data));
    EXPECT_EQ(type, registry::kRegBinary);
    EXPECT_EQ(data.size(), 6u);
    ASSERT_TRUE(registry::QueryValue(registry::kCurrentUser, "Software\\Co\\Game", "empty", type, data));
    EXPECT_TRUE(data.empty());

    // Another root, another key, a missing name: nothing.
    EXPECT_FALSE(registry::QueryValue(registry::kLocalMachine, "Software\\Co\\Game", "b", type, data));
    EXPECT_FALSE(registry::QueryValue(registry::kCurrentUser, "Software\\Co", "b", type, data));
    EXPECT_FALSE(registry::QueryValue(registry::kCurrentUser, "Software\\Co\\Game", "c", type, data));
    EXPECT_TRUE(registry::KeyExists(registry::kCurrentUser, "Software\\Co"));
}

TEST_F(RegistryTest, NamesCannotReachOutsideTheStore)
{
    const uint8_t byte = 7;
    const std::vector<std::string> keys = {"..\\..\\..\\escaped", "../../escaped", "Software\\..\\x",
                                           "/etc/passwd",         "a\\.values",    "\xC3\xA9t\xC3\xA9"};
    for (const std::string& key : keys)
        ASSERT_TRUE(registry::SetValue(registry::kCurrentUser, key, "../v", registry::kRegBinary, &byte, 1))
            << key;
    for (const std::string& path : ListAll(m_Root))
        EXPECT_TRUE(path == m_Store || path.compare(0, m_Store.size() + 1, m_Store + "/") == 0) << path;
    EXPECT_EQ(ListAll(m_Root).size(), ListAll(m_Store).size() + 1); // only the store itself beside
    // Each key reads back its own value; the key named ".values" does not clash with a value file.
    for (const std::string& key : keys)
    {
        uint32_t type;
        std::vector<uint8_t> data;
        ASSERT_TRUE(registry::QueryValue(registry::kCurrentUser, key, "../v", type, data)) << key;
        EXPECT_EQ(data, std::vector<uint8_t>{7});
    }
    EXPECT_EQ(registry::EscapeName("a.b/c\\d e-f_g"), "a%2Eb%2Fc%5Cd e-f_g");
}

TEST_F(RegistryTest, DeletesValuesAndWholeKeyTrees)
{
    const uint8_t byte = 1;
    ASSERT_TRUE(registry::SetValue(registry::kCurrentUser, "Software\\Co\\Game", "v", registry::kRegBinary,
                                   &byte, 1));
    ASSERT_TRUE(registry::SetValue(registry::kCurrentUser, "Software\\Co\\Game\\Sub", "w",
                                   registry::kRegBinary, &byte, 1));
    ASSERT_TRUE(registry::SetValue(registry::kCurrentUser, "Software\\Co\\Other", "v", registry::kRegBinary,
                                   &byte, 1));

    EXPECT_TRUE(registry::DeleteValue(registry::kCurrentUser, "Software\\Co\\Game", "v"));
    EXPECT_FALSE(registry::DeleteValue(registry::kCurrentUser, "Software\\Co\\Game", "v"));
    EXPECT_TRUE(registry::DeleteKeyTree(registry::kCurrentUser, "Software\\Co\\Game"));
    EXPECT_FALSE(registry::KeyExists(registry::kCurrentUser, "Software\\Co\\Game\\Sub"));
    EXPECT_TRUE(registry::DeleteKeyTree(registry::kCurrentUser, "Software\\Co\\Game")); // missing: fine
    uint32_t type;
    std::vector<uint8_t> data;
    EXPECT_TRUE(registry::QueryValue(registry::kCurrentUser, "Software\\Co\\Other", "v", type, data));
}

TEST_F(RegistryTest, DeletingAllValuesOfAKeyKeepsItsSubKeysAndOtherKeys)
{
    const uint8_t byte = 1;
    for (const char* name : {"a", "b"})
        ASSERT_TRUE(
            registry::SetValue(registry::kCurrentUser, "Software\\Co", name, registry::kRegBinary, &byte, 1));
    ASSERT_TRUE(registry::SetValue(registry::kCurrentUser, "Software\\Co\\Game", "v", registry::kRegBinary,
                                   &byte, 1));
    EXPECT_TRUE(registry::DeleteAllValues(registry::kCurrentUser, "Software\\Co"));
    uint32_t type;
    std::vector<uint8_t> data;
    EXPECT_FALSE(registry::QueryValue(registry::kCurrentUser, "Software\\Co", "a", type, data));
    EXPECT_FALSE(registry::QueryValue(registry::kCurrentUser, "Software\\Co", "b", type, data));
    EXPECT_TRUE(registry::KeyExists(registry::kCurrentUser, "Software\\Co"));
    EXPECT_TRUE(registry::QueryValue(registry::kCurrentUser, "Software\\Co\\Game", "v", type, data));
    // A key without values, or none at all, is nothing to do; an empty path names no key.
    EXPECT_TRUE(registry::DeleteAllValues(registry::kCurrentUser, "Software\\Co"));
    EXPECT_TRUE(registry::DeleteAllValues(registry::kCurrentUser, "Software\\Missing"));
    EXPECT_FALSE(registry::KeyExists(registry::kCurrentUser, "Software\\Missing"));
    EXPECT_FALSE(registry::DeleteAllValues(registry::kCurrentUser, ""));
}

TEST_F(RegistryTest, WritesLeaveNoTemporaryFileAndADamagedFileKeepsItsReadableValues)
{
    const uint8_t bytes[3] = {1, 2, 3};
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(registry::SetValue(registry::kCurrentUser, "K", "v" + std::to_string(i),
                                       registry::kRegBinary, bytes, 3));
    const std::string folder = registry::GetKeyFolder(registry::kCurrentUser, "K");
    std::vector<std::string> files = ListAll(folder);
    ASSERT_EQ(files.size(), 1u);

    // Cut the file in the middle of its last record: the earlier values still read.
    struct stat info;
    ASSERT_EQ(stat(files[0].c_str(), &info), 0);
    ASSERT_EQ(truncate(files[0].c_str(), info.st_size - 2), 0);
    uint32_t type;
    std::vector<uint8_t> data;
    EXPECT_TRUE(registry::QueryValue(registry::kCurrentUser, "K", "v0", type, data));
    EXPECT_TRUE(registry::QueryValue(registry::kCurrentUser, "K", "v18", type, data));
    EXPECT_FALSE(registry::QueryValue(registry::kCurrentUser, "K", "v19", type, data));

    // A file that is not a value file at all reads as an empty key.
    std::ofstream(files[0], std::ios::trunc) << "garbage";
    EXPECT_FALSE(registry::QueryValue(registry::kCurrentUser, "K", "v0", type, data));
    EXPECT_TRUE(registry::SetValue(registry::kCurrentUser, "K", "v0", registry::kRegBinary, bytes, 3));
    EXPECT_TRUE(registry::QueryValue(registry::kCurrentUser, "K", "v0", type, data));
}

// The key file is replaced (a new inode) by each write; a value set to what it holds writes
// nothing, so that a preference stored again on every start costs no disk sync.
TEST_F(RegistryTest, SettingAValueToWhatItHoldsLeavesTheFileAsItIs)
{
    std::string key;
    std::string file;
    auto inode = [&]
    {
        struct stat info;
        return stat(file.c_str(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    const uint8_t number[4] = {7, 0, 0, 0};
    struct Case
    {
        const char* name;
        std::function<void()> before; // what happens to the file first
        uint32_t type;                // then this value is set to the bytes of 7
        bool written;
    };
    const std::vector<Case> cases = {
        {"the same type and bytes", [] {}, registry::kRegDword, false},
        {"the same bytes as another type", [] {}, registry::kRegBinary, true},
        {"a file with a damaged tail", [&] { std::ofstream(file, std::ios::binary | std::ios::app) << "xy"; },
         registry::kRegDword, true},
        {"a file holding the name twice",
         [&]
         {
             std::string bytes = "ZREG0001";
             for (int i = 0; i < 2; ++i)
                 bytes += std::string("\x01\0\0\0v\x04\0\0\0\x04\0\0\0\x07\0\0\0", 17);
             std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
         },
         registry::kRegDword, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        key = c.name;
        file = registry::GetKeyFolder(registry::kCurrentUser, key) + "/.values";
        ASSERT_TRUE(SetDword(key, "v", 7));
        c.before();
        const ino_t was = inode();
        ASSERT_NE(was, ino_t(0));
        ASSERT_TRUE(registry::SetValue(registry::kCurrentUser, key, "v", c.type, number, 4));
        EXPECT_EQ(inode() != was, c.written);
        uint32_t type;
        std::vector<uint8_t> data;
        ASSERT_TRUE(registry::QueryValue(registry::kCurrentUser, key, "v", type, data));
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(data, std::vector<uint8_t>(number, number + 4));
        if (c.written)
        {
            // What the write left is the one value, whole.
            std::ifstream in(file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(bytes.size(), 8u + 4u + 1u + 4u + 4u + 4u);
        }
    }
}

TEST_F(RegistryTest, ANameStoredTwiceInAForeignFileIsReadWrittenAndDeletedAsOne)
{
    const uint8_t byte = 0;
    ASSERT_TRUE(registry::SetValue(registry::kCurrentUser, "K", "other", registry::kRegBinary, &byte, 1));
    const std::string file = registry::GetKeyFolder(registry::kCurrentUser, "K") + "/.values";
    // "v" = 1, then "v" = 2, in the store's layout.
    std::string bytes = "ZREG0001";
    for (char value : {'\x01', '\x02'})
        bytes += std::string("\x01\0\0\0v\x03\0\0\0\x01\0\0\0", 13) + value;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    uint32_t type;
    std::vector<uint8_t> data;
    ASSERT_TRUE(registry::QueryValue(registry::kCurrentUser, "K", "v", type, data));
    EXPECT_EQ(data, std::vector<uint8_t>{1});
    const uint8_t three = 3;
    ASSERT_TRUE(registry::SetValue(registry::kCurrentUser, "K", "v", registry::kRegBinary, &three, 1));
    ASSERT_TRUE(registry::QueryValue(registry::kCurrentUser, "K", "v", type, data));
    EXPECT_EQ(data, std::vector<uint8_t>{3});
    EXPECT_TRUE(registry::DeleteValue(registry::kCurrentUser, "K", "v"));
    EXPECT_FALSE(registry::QueryValue(registry::kCurrentUser, "K", "v", type, data));
}

TEST(RegistryStoreFolder, FollowsXdgConfigHomeThenHome)
{
    registry::SetStoreFolder(std::string());
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string config = savedConfig != nullptr ? savedConfig : "";
    setenv("XDG_CONFIG_HOME", "/some/config", 1);
    EXPECT_EQ(registry::GetStoreFolder(), "/some/config/zelva-registry");
    setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: ignored
    setenv("HOME", getenv("HOME") != nullptr ? getenv("HOME") : "/root", 1);
    EXPECT_EQ(registry::GetStoreFolder(), std::string(getenv("HOME")) + "/.config/zelva-registry");
    if (savedConfig != nullptr)
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}
// Without an absolute HOME the store follows the user's home in the password database, as a
// shell's "~" does, and not a folder every user of the machine shares.
TEST(RegistryStoreFolder, WithoutHomeFollowsThePasswordDatabase)
{
    registry::SetStoreFolder(std::string());
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string config = savedConfig != nullptr ? savedConfig : "";
    const char* savedHome = std::getenv("HOME");
    const std::string home = savedHome != nullptr ? savedHome : "";
    const struct passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(user->pw_dir[0], '/');
    const std::string fromDatabase = std::string(user->pw_dir) + "/.config/zelva-registry";
    unsetenv("XDG_CONFIG_HOME");
    struct Case
    {
        const char* name;
        const char* home; // null: unset
        std::string expected;
    };
    const Case cases[] = {
        {"home set", "/some/home", "/some/home/.config/zelva-registry"},
        {"home unset", nullptr, fromDatabase},
        {"home empty", "", fromDatabase},
        {"home relative", "some/home", fromDatabase}, // would follow the working folder
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.home != nullptr)
            setenv("HOME", c.home, 1);
        else
            unsetenv("HOME");
        EXPECT_EQ(registry::GetStoreFolder(), c.expected);
    }
    if (savedHome != nullptr)
        setenv("HOME", home.c_str(), 1);
    else
        unsetenv("HOME");
    if (savedConfig != nullptr)
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

// A password entry longer than a first buffer holds (a directory service's long comment field)
// still gives the user's home. The entry is a file of the test's own mounted on /etc/passwd in a
// mount namespace of a child's own (as root only).
TEST(RegistryStoreFolder, WithoutHomeFollowsALongPasswordEntry)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/zelva-passwd-XXXXXX";
    const int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    const std::string entry = "zelvauser:x:" + std::to_string(getuid()) + ":" + std::to_string(getgid()) +
                              ":" + std::string(8000, 'c') + ":/long/entry/home:/bin/sh\n";
    ASSERT_EQ(ssize_t(entry.size()), write(fd, entry.data(), entry.size()));
    close(fd);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(path.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0)
            _exit(77);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("HOME");
        registry::SetStoreFolder(std::string());
        const std::string folder = registry::GetStoreFolder();
        std::fprintf(stderr, "store folder: %s\n", folder.c_str());
        _exit(folder == "/long/entry/home/.config/zelva-registry" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    unlink(path.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no mount namespace can be made here";
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the store is not in the home of the long entry";
}

// Two writers of one key file, as threads and then as processes, each count their own value up
// to 100: neither loses a write of the other, and a value neither touches stays.
// The standard error's lines while it lives.
class StderrLines
{
public:
    explicit StderrLines(const std::string& path) : m_Path(path)
    {
        std::fflush(stderr);
        m_Saved = dup(STDERR_FILENO);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~StderrLines() { Stop(); }
    std::vector<std::string> Stop()
    {
        if (m_Saved != -1)
        {
            std::fflush(stderr);
            dup2(m_Saved, STDERR_FILENO);
            close(m_Saved);
            m_Saved = -1;
            std::ifstream in(m_Path);
            for (std::string line; std::getline(in, line);)
                m_Lines.push_back(line);
            unlink(m_Path.c_str());
        }
        return m_Lines;
    }

private:
    std::string m_Path;
    int m_Saved = -1;
    std::vector<std::string> m_Lines;
};

int CountContaining(const std::vector<std::string>& lines, const std::string& text)
{
    int count = 0;
    for (const std::string& line : lines)
        count += line.find(text) != std::string::npos;
    return count;
}

// Another process that holds the store lock (another open file of it conflicts the same way):
// a change waits for a lock held briefly and is made; past the wait limit it is given up with
// one line, the changes while the lock stays held are given up at once, and the value stored
// before stays; once the lock is free again, changes are made again. A lock held for good never
// holds the game (or its quit) for ever.
TEST_F(RegistryTest, AStoreLockHeldByAnotherProcessIsWaitedForABoundedTime)
{
    const std::string key = "Software\\Co\\Game";
    ASSERT_TRUE(SetDword(key, "count", 1));
    registry::SetStoreLockWaitLimit(0.8);
    const std::string lockPath = m_Store + "/.lock";
    using Clock = std::chrono::steady_clock;
    const auto secondsSince = [](Clock::time_point start)
    { return std::chrono::duration<double>(Clock::now() - start).count(); };
    {
        const int holder = open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_NE(holder, -1);
        ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
        std::thread release(
            [holder]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                close(holder);
            });
        const Clock::time_point start = Clock::now();
        EXPECT_TRUE(SetDword(key, "count", 2)) << "a lock held briefly is waited for";
        EXPECT_GE(secondsSince(start), 0.15);
        release.join();
    }
    EXPECT_EQ(GetDword(key, "count"), 2);

    const int holder = open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_NE(holder, -1);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    StderrLines said(m_Root + "/stderr.txt");
    Clock::time_point start = Clock::now();
    EXPECT_FALSE(SetDword(key, "count", 3));
    const double firstWait = secondsSince(start);
    EXPECT_GE(firstWait, 0.8);
    EXPECT_LT(firstWait, 5.0);
    start = Clock::now();
    EXPECT_FALSE(SetDword(key, "count", 4));
    EXPECT_FALSE(registry::DeleteValue(registry::kCurrentUser, key, "count"));
    EXPECT_LT(secondsSince(start), 0.5) << "the changes while the lock stays held wait no more";
    EXPECT_EQ(GetDword(key, "count"), 2);
    close(holder);
    EXPECT_TRUE(SetDword(key, "count", 5));
    EXPECT_EQ(GetDword(key, "count"), 5);
    const std::vector<std::string> lines = said.Stop();
    EXPECT_EQ(CountContaining(lines, "is held by another process: the change waits for it"), 1);
    EXPECT_EQ(CountContaining(lines, "stayed held by another process"), 1);
    EXPECT_EQ(CountContaining(lines, "is free again"), 1);
    EXPECT_EQ(lines.size(), 3u);
    registry::SetStoreLockWaitLimit(0);
    EXPECT_EQ(registry::GetStoreLockWaitLimit(), registry::kDefaultStoreLockWaitSeconds);
}

TEST_F(RegistryTest, ConcurrentWritersOfOneKeyKeepEachOthersValues)
{
    const std::string key = "Software\\Co\\Game";
    const int rounds = 100;
    for (zelva_test::JobsIn where : {zelva_test::JobsIn::kThreads, zelva_test::JobsIn::kProcesses})
    {
        SCOPED_TRACE(zelva_test::JobsInName(where));
        ASSERT_TRUE(registry::DeleteKeyTree(registry::kCurrentUser, "Software"));
        ASSERT_TRUE(SetDword(key, "kept", 7));
        const std::vector<int> problems =
            zelva_test::RunJobsAtOnce(where, {[&] { return WriteOwnCounter(key, "A", rounds); },
                                              [&] { return WriteOwnCounter(key, "B", rounds); }});
        EXPECT_EQ(problems, (std::vector<int>{0, 0}));
        EXPECT_EQ(GetDword(key, "A"), rounds);
        EXPECT_EQ(GetDword(key, "B"), rounds);
        EXPECT_EQ(GetDword(key, "kept"), 7);
    }
}

// One writer sets a value below a key while another removes the key's tree again and again
// and a third reads (as threads, then as processes): every write and every removal succeeds, the
// reader only ever sees whole values, nothing deleted comes back and the store keeps no
// temporary file or half-removed tree.
TEST_F(RegistryTest, RemovingAKeyTreeWhileAnotherProcessWritesBelowItLeavesWholeKeys)
{
    const std::string top = "Software\\Co";
    const std::string sub = "Software\\Co\\Game\\Sub";
    const int rounds = 100;
    for (zelva_test::JobsIn where : {zelva_test::JobsIn::kThreads, zelva_test::JobsIn::kProcesses})
    {
        SCOPED_TRACE(zelva_test::JobsInName(where));
        ASSERT_TRUE(SetDword(top, "old", 1));
        ASSERT_TRUE(SetDword(sub, "old", 1));
        std::function<int()> writer = [&]
        {
            int problems = 0;
            for (int i = 1; i <= rounds; ++i)
                problems += SetDword(sub, "n", uint32_t(i)) ? 0 : 1;
            return problems;
        };
        std::function<int()> remover = [&]
        {
            int problems = 0;
            for (int i = 0; i < rounds; ++i)
                problems += registry::DeleteKeyTree(registry::kCurrentUser, top) ? 0 : 1;
            return problems;
        };
        std::function<int()> reader = [&]
        {
            int problems = 0;
            for (int i = 0; i < rounds * 4; ++i)
            {
                const int64_t n = GetDword(sub, "n");
                problems += n == -1 || (n >= 1 && n <= rounds) ? 0 : 1;
            }
            return problems;
        };
        EXPECT_EQ(zelva_test::RunJobsAtOnce(where, {writer, remover, reader}), (std::vector<int>{0, 0, 0}));

        // The tree was removed at least once after "old" was written, and nobody wrote it again.
        EXPECT_EQ(GetDword(top, "old"), -1);
        EXPECT_EQ(GetDword(sub, "old"), -1);
        const int64_t n = GetDword(sub, "n");
        EXPECT_TRUE(n == -1 || (n >= 1 && n <= rounds)) << n;
        for (const std::string& path : ListAll(m_Store))
        {
            const std::string name = path.substr(path.rfind('/') + 1);
            EXPECT_TRUE(name == ".lock" || name == ".values" || name[0] != '.') << path;
        }
        ASSERT_TRUE(registry::DeleteKeyTree(registry::kCurrentUser, "Software"));
    }
}

// A value file written by hand in the stored format (and no lock file yet) loads, and the next
// write keeps that format byte for byte.
TEST_F(RegistryTest, StoredFilesKeepLoadingAndTheFormatStaysTheSame)
{
    const std::vector<uint8_t> stored = {'Z', 'R', 'E', 'G', '0', '0', '0', '1', 1, 0, 0, 0, 'v',
                                         4,   0,   0,   0,   4,   0,   0,   0,   5, 0, 0, 0};
    const std::string folder = m_Store + "/HKEY_CURRENT_USER/K";
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    std::ofstream(folder + "/.values", std::ios::binary)
        .write(reinterpret_cast<const char*>(stored.data()), std::streamsize(stored.size()));
    EXPECT_EQ(GetDword("K", "v"), 5);

    ASSERT_TRUE(SetDword("K", "w", 6));
    std::vector<uint8_t> expected = stored;
    for (uint8_t byte : std::vector<uint8_t>{1, 0, 0, 0, 'w', 4, 0, 0, 0, 4, 0, 0, 0, 6, 0, 0, 0})
        expected.push_back(byte);
    std::ifstream file(folder + "/.values", std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()),
              expected);
    EXPECT_EQ(ListAll(folder).size(), 1u);

    // A store removed between two writes is made again, with a new lock file.
    std::system(("rm -rf '" + m_Store + "'").c_str());
    EXPECT_EQ(GetDword("K", "v"), -1);
    ASSERT_TRUE(SetDword("K", "v", 8));
    EXPECT_EQ(GetDword("K", "v"), 8);
    struct stat info;
    EXPECT_EQ(stat((m_Store + "/.lock").c_str(), &info), 0);
}
} // namespace

namespace
{
// The bytes this process has read through read() so far (the kernel's count).
uint64_t BytesReadByThisProcess()
{
    std::ifstream io("/proc/self/io");
    std::string field;
    uint64_t value = 0;
    while (io >> field >> value)
        if (field == "rchar:")
            return value;
    return 0;
}
} // namespace

// A pipe or a device in the value file's place is refused at once (a pipe with no writer
// would block the open for ever, /dev/zero would read without end): the key reads as empty, the
// refusal is reported once, and a write replaces it with a value file.
TEST_F(RegistryTest, APipeOrADeviceInPlaceOfTheValueFileReadsAsAnEmptyKeyAtOnce)
{
    const struct
    {
        const char* name;
        std::function<void(const std::string& path)> make;
    } cases[] = {
        {"a pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"a link to /dev/zero",
         [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }},
        {"a folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string key = std::string("Software\\") + c.name;
        ASSERT_TRUE(registry::CreateKey(registry::kCurrentUser, key));
        const std::string path = registry::GetKeyFolder(registry::kCurrentUser, key) + "/.values";
        c.make(path);
        testing::internal::CaptureStderr();
        EXPECT_EQ(GetDword(key, "width"), -1);
        EXPECT_EQ(GetDword(key, "height"), -1);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, "registry: the preferences file '" + path +
                            "' is not a regular file: its values are not read\n");
        if (std::string(c.name) == "a folder")
            continue; // a write cannot replace a folder
        EXPECT_TRUE(SetDword(key, "width", 640));
        EXPECT_EQ(GetDword(key, "width"), 640);
        struct stat info;
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
    }
}

// A value file past the size limit keeps the values before the limit and is left as it is
// (reported once) until a value of its key is written; the store never writes past the limit.
TEST_F(RegistryTest, AValueFilePastTheLimitKeepsTheValuesBeforeItAndIsLeftAsItIs)
{
    const std::vector<uint8_t> kilobyte(1000, 0x5a);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(registry::SetValue(registry::kCurrentUser, "Big", "v" + std::to_string(i),
                                       registry::kRegBinary, kilobyte.data(), kilobyte.size()));
    const std::string path = registry::GetKeyFolder(registry::kCurrentUser, "Big") + "/.values";
    std::ifstream before(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
    // Each record takes 12 + 2 + 1000 bytes after the 8-byte mark: four fit in 4096 bytes.
    registry::SetValuesFileLimit(4096);
    testing::internal::CaptureStderr();
    uint32_t type;
    std::vector<uint8_t> data;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(
                registry::QueryValue(registry::kCurrentUser, "Big", "v" + std::to_string(i), type, data),
                i < 4)
                << i;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said,
              "registry: the preferences file '" + path +
                  "' is larger than 4096 bytes: the values past that are ignored (the file is left as it is "
                  "until a value of its key is written)\n");
    std::ifstream after(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), bytes);
    // A value that would take the file past the limit is not written.
    EXPECT_FALSE(registry::SetValue(registry::kCurrentUser, "Big", "v4", registry::kRegBinary,
                                    kilobyte.data(), kilobyte.size()));
    EXPECT_FALSE(registry::SetValue(registry::kCurrentUser, "Small", "big", registry::kRegBinary,
                                    std::vector<uint8_t>(5000).data(), 5000));
    EXPECT_TRUE(SetDword("Small", "n", 3));
    registry::SetValuesFileLimit(0);
    EXPECT_EQ(registry::GetValuesFileLimit(), registry::kDefaultValuesFileLimit);
    EXPECT_TRUE(registry::QueryValue(registry::kCurrentUser, "Big", "v9", type, data));
}

// Queries read the value file once and keep it: a thousand queries of a key with a 1 MiB value
// read it once. A write, here or in another process, replaces the file, and the next query reads
// the new one once.
TEST_F(RegistryTest, QueriesReadTheValueFileOnceUntilAWriteReplacesIt)
{
    const std::vector<uint8_t> megabyte(1 << 20, 7);
    ASSERT_TRUE(registry::SetValue(registry::kCurrentUser, "Prefs", "blob", registry::kRegBinary,
                                   megabyte.data(), megabyte.size()));
    ASSERT_TRUE(SetDword("Prefs", "n", 1));
    const uint64_t start = BytesReadByThisProcess();
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(GetDword("Prefs", "n"), 1);
    const uint64_t read = BytesReadByThisProcess() - start;
    EXPECT_GE(read, megabyte.size());
    EXPECT_LT(read, 2 * megabyte.size());

    const std::vector<int> problems = zelva_test::RunJobsAtOnce(
        zelva_test::JobsIn::kProcesses, {[] { return SetDword("Prefs", "n", 2) ? 0 : 1; }});
    EXPECT_EQ(problems, std::vector<int>{0});
    EXPECT_EQ(GetDword("Prefs", "n"), 2);
    EXPECT_TRUE(SetDword("Prefs", "n", 3));
    EXPECT_EQ(GetDword("Prefs", "n"), 3);
}

namespace
{
// Frees of this program's heap by the calling thread so far (its own count, so that other
// threads do not change it). The player's heap is not safe to use in a forked child before the
// exec (another thread may have held its lock at the fork), so a fork handler must free
// nothing; counted here on the system's heap, which this program's operator new keeps.
thread_local long t_Frees = 0;
} // namespace
void* operator new(std::size_t size)
{
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    if (p != nullptr)
        ++t_Frees;
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}
// Every other form goes to the same heap, so that no block is freed by another heap's free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size != 0 ? size : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    operator delete(p);
}
void operator delete[](void* p) noexcept
{
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    operator delete(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    operator delete(p);
}

namespace
{
// The folders the store's sync thread (or a flush) reported synced, in order.
std::mutex g_SyncedLock;
std::vector<std::string> g_Synced;
void RecordSynced(const char* folder)
{
    std::lock_guard<std::mutex> lock(g_SyncedLock);
    g_Synced.push_back(folder);
}
std::vector<std::string> TakeSynced()
{
    std::lock_guard<std::mutex> lock(g_SyncedLock);
    return std::exchange(g_Synced, {});
}

// The sync hook of a forked child: the folder's name down a pipe to the parent.
int g_SyncedPipe = -1;
void WriteSyncedToPipe(const char* folder)
{
    const std::string line = std::string(folder) + "\n";
    if (::write(g_SyncedPipe, line.data(), line.size()) != ssize_t(line.size()))
        ::_exit(3);
}

// The value files this process still holds open although a write replaced them.
size_t ReplacedValueFilesHeld()
{
    size_t held = 0;
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr)
        return 0;
    const std::string suffix = "/.values (deleted)";
    while (dirent* entry = ::readdir(fds))
    {
        char target[4096];
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = ::readlink(path.c_str(), target, sizeof(target) - 1);
        if (n <= 0)
            continue;
        const std::string link(target, size_t(n));
        if (link.size() >= suffix.size() &&
            link.compare(link.size() - suffix.size(), suffix.size(), suffix) == 0)
            ++held;
    }
    ::closedir(fds);
    return held;
}

class RegistrySyncTest : public RegistryTest
{
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        registry::FlushPendingSyncs();
        TakeSynced();
        registry::SetSyncHook(&RecordSynced);
    }
    void TearDown() override
    {
        registry::FlushPendingSyncs();
        registry::SetSyncHook(nullptr);
        registry::SetSyncDelay(0);
        RegistryTest::TearDown();
    }
};
} // namespace

// A write is read back at once, by this process and by another one, while its sync still waits
// for the store's thread; a flush syncs each key written once, however often it was written.
TEST_F(RegistrySyncTest, AWriteIsSeenAtOnceAndSyncedOnceAKeyByAFlush)
{
    registry::SetSyncDelay(3600);
    ASSERT_TRUE(SetDword("Software\\Co\\Game", "a", 1));
    ASSERT_TRUE(SetDword("Software\\Co\\Game", "a", 2));
    ASSERT_TRUE(SetDword("Software\\Co\\Other", "b", 3));
    EXPECT_EQ(registry::PendingSyncs(), 2u);
    EXPECT_EQ(GetDword("Software\\Co\\Game", "a"), 2);
    const std::vector<int> problems = zelva_test::RunJobsAtOnce(
        zelva_test::JobsIn::kProcesses, {[] { return GetDword("Software\\Co\\Game", "a") == 2 ? 0 : 1; },
                                         [] { return GetDword("Software\\Co\\Other", "b") == 3 ? 0 : 1; }});
    EXPECT_EQ(problems, (std::vector<int>{0, 0}));
    EXPECT_TRUE(TakeSynced().empty());

    registry::FlushPendingSyncs();
    EXPECT_EQ(registry::PendingSyncs(), 0u);
    std::vector<std::string> synced = TakeSynced();
    std::sort(synced.begin(), synced.end());
    EXPECT_EQ(synced, (std::vector<std::string>{
                          registry::GetKeyFolder(registry::kCurrentUser, "Software\\Co\\Game"),
                          registry::GetKeyFolder(registry::kCurrentUser, "Software\\Co\\Other")}));
    registry::FlushPendingSyncs();
    EXPECT_TRUE(TakeSynced().empty());
}

// Without a flush the store's thread syncs the key by itself once the delay has passed.
TEST_F(RegistrySyncTest, TheStoresThreadSyncsAWriteAfterTheDelay)
{
    registry::SetSyncDelay(0.01);
    ASSERT_TRUE(SetDword("Prefs", "n", 1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<std::string> synced;
    while (synced.empty() && std::chrono::steady_clock::now() < deadline)
    {
        synced = TakeSynced();
        if (synced.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(synced, std::vector<std::string>{registry::GetKeyFolder(registry::kCurrentUser, "Prefs")});
    EXPECT_EQ(registry::PendingSyncs(), 0u);
    EXPECT_EQ(GetDword("Prefs", "n"), 1);
}

// A process that ends through exit (a game that quits) syncs what it wrote before it is gone.
// The child here is forked while the parent's sync waits: it starts no thread of its own (its
// write stays pending until the exit) and syncs only its own writes.
TEST_F(RegistrySyncTest, AProcessThatEndsSyncsItsWritesOnItsWayOut)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the child's exit runs the leak checker, which locks the sanitizer's allocator: a "
                    "lock the parent's new thread held at the fork never opens in the child";
#endif
    registry::SetSyncDelay(3600);
    ASSERT_TRUE(SetDword("Parent", "n", 1));
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::close(pipeEnds[0]);
        g_SyncedPipe = pipeEnds[1];
        registry::SetSyncHook(&WriteSyncedToPipe);
        if (!SetDword("Child", "n", 2) || registry::PendingSyncs() != 1)
            ::_exit(2);
        std::exit(0);
    }
    ::close(pipeEnds[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof(buffer))) != 0;)
        if (n > 0)
            said.append(buffer, size_t(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(said, registry::GetKeyFolder(registry::kCurrentUser, "Child") + "\n");
    EXPECT_EQ(registry::PendingSyncs(), 1u); // the parent's own write still waits
    EXPECT_EQ(GetDword("Child", "n"), 2);
}

// A fork while writes wait for their sync (as a game that starts a process just after storing a
// preference): the child's fork handler sets the child's queue up anew without freeing the
// parent's pending folders, which are the parent's to sync.
TEST_F(RegistrySyncTest, AForkWhileSyncsWaitFreesNothingInTheChildsForkHandler)
{
    registry::SetSyncDelay(3600);
    ASSERT_TRUE(SetDword("Software\\Co\\Before the fork", "a", 1));
    ASSERT_TRUE(SetDword("Software\\Co\\Also before the fork", "b", 2));
    ASSERT_TRUE(SetDword("Software\\Co\\Also before the fork", "b", 3)); // holds the replaced file
    ASSERT_EQ(registry::PendingSyncs(), 2u);
    ASSERT_EQ(ReplacedValueFilesHeld(), 1u);
    const long freesBefore = t_Frees;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        const long freed = t_Frees - freesBefore;
        // The child lets go of its copy of the parent's held file.
        ::_exit(freed == 0 && registry::PendingSyncs() == 0 && ReplacedValueFilesHeld() == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(registry::PendingSyncs(), 2u);
    EXPECT_EQ(ReplacedValueFilesHeld(), 1u);
}

// The file a write replaces is let go by the store's thread with the sync, not by the writer's
// rename (on a file system that discards freed blocks the writer waited for the disk there);
// a game writing faster than the syncs holds only a few, and a flush lets go of them all.
TEST_F(RegistrySyncTest, TheFileAWriteReplacesIsLetGoWithTheSyncNotByTheWriter)
{
    registry::SetSyncDelay(3600);
    ASSERT_TRUE(SetDword("Software\\Co\\Held", "a", 1));
    registry::FlushPendingSyncs();
    EXPECT_EQ(ReplacedValueFilesHeld(), 0u);

    ASSERT_TRUE(SetDword("Software\\Co\\Held", "a", 2));
    EXPECT_EQ(ReplacedValueFilesHeld(), 1u);
    EXPECT_EQ(GetDword("Software\\Co\\Held", "a"), 2);
    registry::FlushPendingSyncs();
    EXPECT_EQ(ReplacedValueFilesHeld(), 0u);

    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(SetDword("Software\\Co\\Held", "a", 100 + i));
    EXPECT_GE(ReplacedValueFilesHeld(), 1u);
    EXPECT_LE(ReplacedValueFilesHeld(), 16u);
    EXPECT_EQ(GetDword("Software\\Co\\Held", "a"), 299);
    registry::FlushPendingSyncs();
    EXPECT_EQ(ReplacedValueFilesHeld(), 0u);
}

// A game near its limit on descriptors: the replaced files the store holds never take the
// last of them, so neither the game's own files nor the store's next writes fail for them.
TEST_F(RegistrySyncTest, TheHeldReplacedFilesLeaveTheLastDescriptorsFree)
{
    registry::SetSyncDelay(3600);
    ASSERT_TRUE(SetDword("Software\\Co\\Near the limit", "a", 1));
    registry::FlushPendingSyncs();
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(lowestFree) + 8; // eight descriptors left to the process
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    bool written = true;
    for (int i = 0; i < 20 && written; ++i)
        written = SetDword("Software\\Co\\Near the limit", "a", 10 + i);
    std::vector<int> opened;
    for (int i = 0; i < 6; ++i)
    {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            opened.push_back(fd);
    }
    for (int fd : opened)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(written);
    EXPECT_EQ(opened.size(), 6u);
    EXPECT_EQ(GetDword("Software\\Co\\Near the limit", "a"), 29);
    registry::FlushPendingSyncs();
    EXPECT_EQ(ReplacedValueFilesHeld(), 0u);
}

// A write when the system gives no thread (here its limit on the address space leaves no room
// for a thread's stack): the value is written and synced at once, as before the store had a
// thread, and the caller goes on.
TEST_F(RegistrySyncTest, AWriteWhenNoThreadCanBeStartedIsSyncedAtOnce)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own allocator needs the address space the limit takes away";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::ifstream status("/proc/self/status");
            std::string line;
            size_t kilobytes = 0;
            while (std::getline(status, line))
                if (line.rfind("VmSize:", 0) == 0)
                    kilobytes = std::strtoul(line.c_str() + 7, nullptr, 10);
            if (kilobytes == 0)
                ::_exit(2);
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = (kilobytes + 1024) * 1024;
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                ::_exit(3);
            const bool written = SetDword("Prefs", "n", 1);
            const bool synced = TakeSynced() == std::vector<std::string>{
                                                    registry::GetKeyFolder(registry::kCurrentUser, "Prefs")};
            ::_exit(written && synced && registry::PendingSyncs() == 0 && GetDword("Prefs", "n") == 1 ? 0
                                                                                                      : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A process forked before its parent wrote anything is a forked child all the same: its writes
// start no thread (they wait for a flush or its exit). Run in a process of its own, where
// nothing was written before the fork.
TEST_F(RegistrySyncTest, AChildForkedBeforeTheParentsFirstWriteStartsNoThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            registry::SetSyncDelay(3600);
            const pid_t child = ::fork();
            if (child < 0)
                ::_exit(2);
            if (child == 0)
            {
                // Counted before and after the write: a sanitizer has a thread of its own.
                const auto threads = []
                {
                    size_t count = 0;
                    if (DIR* tasks = ::opendir("/proc/self/task"))
                    {
                        while (dirent* entry = ::readdir(tasks))
                            count += entry->d_name[0] != '.';
                        ::closedir(tasks);
                    }
                    return count;
                };
                const size_t before = threads();
                const bool written = SetDword("Child", "n", 1);
                ::_exit(written && threads() == before && registry::PendingSyncs() == 1 ? 0 : 1);
            }
            int status = 0;
            if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
                ::_exit(3);
            ::_exit(WEXITSTATUS(status));
        },
        testing::ExitedWithCode(0), "");
}
