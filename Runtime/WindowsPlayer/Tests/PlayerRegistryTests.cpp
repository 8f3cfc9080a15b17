// The player's registry settings: yes/no texts, the hive order, and values that one run of
// the program stores and the next run reads (two child processes of this test program).

#include "Platform/Win32/Registry.h"
#include "Runtime/WindowsPlayer/Platform/PlayerRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
class PlayerRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zelva-player-registry-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        registry::SetStoreFolder(m_Folder);
    }
    void TearDown() override
    {
        registry::SetStoreFolder(std::string());
        std::system(("rm -rf '" + m_Folder + "'").c_str());
    }
    std::string m_Folder;
};

// Runs this test program with only the child test and the given mode; answers its exit code.
int RunRegistryChild(const std::string& configHome, const std::string& mode)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        setenv("ZELVA_PLAYER_REGISTRY_CHILD", mode.c_str(), 1);
        execl("/proc/self/exe", "player-registry-child", "--gtest_filter=PlayerRegistryChild.Run", nullptr);
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
} // namespace

TEST_F(PlayerRegistryTest, YesAndNoTextsAndTheDefault)
{
    struct Case
    {
        const char* stored;
        bool defaultValue;
        bool expected;
    };
    const Case cases[] = {
        {"yes", false, true}, {"no", true, false}, {"Yes", false, false},
        {"Yes", true, true},  {"", true, true},    {"yes ", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.stored);
        ASSERT_TRUE(SetPlayerRegistryString("flag", c.stored));
        EXPECT_EQ(GetPlayerRegistryBool("flag", c.defaultValue), c.expected) << c.stored;
    }
    EXPECT_TRUE(GetPlayerRegistryBool("absent", true));
    EXPECT_EQ(GetPlayerRegistryString("absent"), "");

    ASSERT_TRUE(SetPlayerRegistryBool("sent", false));
    EXPECT_EQ(GetPlayerRegistryString("sent"), "no");
    ASSERT_TRUE(SetPlayerRegistryBool("sent", true));
    EXPECT_TRUE(GetPlayerRegistryBool("sent", false));

    // A value only the local machine has is found; the current user's wins when both have it.
    const std::vector<uint8_t> machine = {'m', 0, 'a', 0};
    ASSERT_TRUE(registry::SetValue(registry::kLocalMachine, kPlayerRegistryKey, "shared", registry::kRegSz,
                                   machine.data(), machine.size()));
    EXPECT_EQ(GetPlayerRegistryString("shared"), "ma");
    ASSERT_TRUE(SetPlayerRegistryString("shared", "user \xC3\xA9"));
    EXPECT_EQ(GetPlayerRegistryString("shared"), "user \xC3\xA9");
    // A value that is not text reads as missing.
    const uint32_t number = 1;
    ASSERT_TRUE(registry::SetValue(registry::kCurrentUser, kPlayerRegistryKey, "number", registry::kRegDword,
                                   &number, sizeof(number)));
    EXPECT_EQ(GetPlayerRegistryString("number"), "");
}

TEST_F(PlayerRegistryTest, AValueStoredByOneRunIsReadByTheNext)
{
    EXPECT_EQ(RunRegistryChild(m_Folder, "read-missing"), 0);
    EXPECT_EQ(RunRegistryChild(m_Folder, "write"), 0);
    EXPECT_EQ(RunRegistryChild(m_Folder, "read"), 0);
}

// The child side: does nothing unless started by the test above.
TEST(PlayerRegistryChild, Run)
{
    const char* mode = std::getenv("ZELVA_PLAYER_REGISTRY_CHILD");
    if (mode == nullptr)
        GTEST_SKIP() << "not a test of its own: the child process that "
                        "PlayerRegistryTest.AValueStoredByOneRunIsReadByTheNext starts (with "
                        "ZELVA_PLAYER_REGISTRY_CHILD set), skipped when ctest runs it alone";
    registry::SetStoreFolder(std::string());
    const std::string m = mode;
    bool ok = false;
    if (m == "write")
        ok = SetPlayerRegistryString("lastRun", "first run") && SetPlayerRegistryBool("sent", true);
    else if (m == "read")
        ok = GetPlayerRegistryString("lastRun") == "first run" && GetPlayerRegistryBool("sent", false);
    else if (m == "read-missing")
        ok = GetPlayerRegistryString("lastRun").empty() && !GetPlayerRegistryBool("sent", false);
    std::_Exit(ok ? 0 : 1);
}
