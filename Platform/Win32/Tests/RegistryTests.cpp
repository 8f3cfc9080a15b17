#include "Platform/Win32/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zelva-registry-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        m_Store = m_Root + "/store";
        registry::SetStoreFolder(m_Store);
    }
    void TearDown() override
    {
        registry::SetStoreFolder(std::string());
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
};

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
} // namespace
