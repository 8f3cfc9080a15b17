/*
 * Checks start-up helpers of the player: the exit on a missing data folder, the help request, the
 * detail texts and paths, the single-instance name, the state flags and the crash text. Most tests
 * pass literal input to one function and compare the string or flag it returns. The exit test
 * instead installs a dialog backend that writes into one shared record and throws where a real one
 * would end the process, so the record has to be reset before each run and the backend removed
 * after it.
 */
#include "Runtime/WindowsPlayer/Tests/ManagedRuntimeOnce.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"
#include "Runtime/WindowsPlayer/PlayerWinMain.h"
#include "Runtime/PlayerShell/SingleInstanceGuard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{
struct FatalRecord
{
    std::vector<std::string> dialogs;
    // Stays -1 until the exit callback runs, which tells "no exit" apart from exit code 0 or 1.
    int exitCode = -1;
};
FatalRecord gFatal;
// A type of its own lets EXPECT_THROW accept this simulated exit and no other exception.
struct ExitCalled
{
};
const FatalErrorDialogBackend kRecordingBackend = {
    [] { return true; },
    [](const std::string& message, const std::string& details)
    { gFatal.dialogs.push_back(message + "|" + details); },
    [](const std::string& caption, const std::string& message)
    { gFatal.dialogs.push_back(caption + "|" + message); },
    [](int code)
    {
        // Stored before the throw, which leaves the callback at once. The throw also keeps control
        // from returning to the code that asked for the exit.
        gFatal.exitCode = code;
        throw ExitCalled{};
    },
};

TEST(PlayerStartup, AMissingDataFolderEndsWithTheDetailLineAndExitCode1)
{
    gFatal = FatalRecord();
    ClearErrorDetails();
    SetNoDialogs(false);
    SetFatalErrorDialogBackend(&kRecordingBackend);
    EXPECT_THROW(ExitIfDataFolderMissing(""), ExitCalled);
    // Removed before the checks: a failing ASSERT_EQ below returns from the test and would leave
    // the recording backend installed for later tests.
    SetFatalErrorDialogBackend(nullptr);

    EXPECT_EQ(gFatal.exitCode, 1);
    EXPECT_EQ(GetFatalErrorMessage(), "Data folder not found");
    const std::string detail =
        "There should be '" + GetPlayerExecutableBaseName() + "_Data'\r\nfolder next to the executable";
    EXPECT_EQ(GetErrorDetails(), detail);
    ASSERT_EQ(gFatal.dialogs.size(), 1u);
    EXPECT_EQ(gFatal.dialogs[0], "Data folder not found|" + detail);
    ClearErrorDetails();

    // A data folder lets the start go on without a word.
    gFatal = FatalRecord();
    SetFatalErrorDialogBackend(&kRecordingBackend);
    EXPECT_NO_THROW(ExitIfDataFolderMissing("/some/zelva_runner_Data"));
    SetFatalErrorDialogBackend(nullptr);
    EXPECT_TRUE(gFatal.dialogs.empty());
    EXPECT_EQ(GetErrorDetails(), "");
}

TEST(PlayerStartup, OnlyTwoDashesAskForTheHelp)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> arguments;
        bool help;
    };
    const Case cases[] = {
        {"no arguments", {"zelva_runner"}, false},
        {"two dashes", {"zelva_runner", "--help"}, true},
        {"among other options", {"zelva_runner", "-batchmode", "--help", "-nolog"}, true},
        {"one dash is the game's", {"zelva_runner", "-help"}, false},
        {"case counts", {"zelva_runner", "--HELP"}, false},
        {"a longer word", {"zelva_runner", "--helpme"}, false},
        {"the program's own path", {"--help"}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Holds exactly the listed arguments, without the null pointer that ends main's argv, so
        // the callee has to go by the count. The entries point to string literals and must not be
        // written to.
        std::vector<char*> argv;
        for (const char* a : c.arguments)
            argv.push_back(const_cast<char*>(a));
        EXPECT_EQ(IsPlayerHelpRequest(int(argv.size()), argv.data()), c.help);
    }
    // One line per option the shell reads.
    const std::string help = GetPlayerCommandLineHelp();
    for (const char* option : {"-batchmode", "-nolog", "-logfile PATH", "-screen-width N", "-screen-height N",
                               "-single-instance", "-force-glcore", "-parentHWND HANDLE"})
    {
        SCOPED_TRACE(option);
        // The leading newline and two spaces demand that the option starts an indented line of its
        // own; a mention inside another option's text does not count.
        EXPECT_NE(help.find(std::string("\n  ") + option), std::string::npos);
    }
}

TEST(PlayerStartup, AFolderNamedLikeTheDataFolderWithoutMainDataIsNamed)
{
    const std::string root = ::testing::TempDir() + "/no-main-data-" + std::to_string(::getpid());
    const std::string folder = root + "/game_Data";
    // Managed exists in every case, so even "empty folder" tests the absence of mainData rather
    // than a folder with nothing in it.
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "/Managed'").c_str()), 0);
    struct Case
    {
        const char* name;
        const char* setUp;
        bool named;
    };
    // The cases share one folder and depend on their order: the last must first delete the
    // mainData folder left by the second, because touch would succeed on it and leave it a folder.
    const Case cases[] = {
        {"empty folder", "", true},
        {"mainData is a folder", "mkdir -p '@/mainData'", true},
        {"with mainData", "rm -rf '@/mainData' && touch '@/mainData'", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string command = c.setUp;
        // Puts the folder path in for each '@'; the last case needs two passes. The search
        // restarts at the front, so the path itself must not contain '@'.
        for (size_t at = command.find('@'); at != std::string::npos; at = command.find('@'))
            command.replace(at, 1, folder);
        if (!command.empty())
            ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(MakeDataFolderWithoutMainDataDetail(folder),
                  c.named ? "'" + folder + "' exists but holds no mainData" : std::string());
    }
    // A folder that does not exist yields no detail, unlike one that exists without mainData.
    EXPECT_EQ(MakeDataFolderWithoutMainDataDetail(root + "/other_Data"), "");
    std::system(("rm -rf '" + root + "'").c_str());
}

TEST(PlayerStartup, DetailLineAndMonoPathsAreBuiltFromTheExecutableAndTheDataFolder)
{
    EXPECT_EQ(MakeDataFolderMissingDetail("game"),
              "There should be 'game_Data'\r\nfolder next to the executable");
    EXPECT_EQ(GetPlayerExecutableBaseName().find('/'), std::string::npos);

    PlayerMonoPaths paths = MakePlayerMonoPaths("/opt/game_Data");
    EXPECT_EQ(paths.managedFolder, "/opt/game_Data/Managed");
    EXPECT_EQ(paths.monoFolder, "/opt/game_Data/Mono");
    EXPECT_EQ(paths.configFolder, "/opt/game_Data/Mono/etc");
    EXPECT_EQ(paths.libraryPath, "/opt/game_Data/Mono/libmono.so");
}

TEST(PlayerStartup, SingleInstanceIdentityKeepsTheLast30CharactersAsLettersDigitsAndDashes)
{
    struct Case
    {
        std::string path;
        std::string identity;
    };
    // Replacement works byte by byte: in the third path the slash, the two UTF-8 bytes of one
    // letter and the dot become four dashes.
    const std::vector<Case> cases = {
        {"/opt/game", "-opt-game"},
        {"", ""},
        {"/a/b c/\xC3\xA9.x86_64", "-a-b-c----x86-64"},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"/very/long/folder/name/that/goes/on/zelva_runner", "der-name-that-goes-on-zelva-runner"},
    };
    // An expected name over 30 characters is cut here too: the last one has 34, loses "der-" and
    // is compared as "name-that-goes-on-zelva-runner".
    for (const Case& c : cases)
        EXPECT_EQ(MakeSingleInstanceIdentityName(c.path),
                  c.identity.size() > 30 ? c.identity.substr(c.identity.size() - 30) : c.identity)
            << c.path;
    EXPECT_EQ(MakeSingleInstanceIdentityName("x/123456789012345678901234567890").size(), 30u);
    EXPECT_EQ(MakeSingleInstanceIdentityName("x/123456789012345678901234567890"),
              "123456789012345678901234567890");
}

TEST(PlayerStartup, StateFlagsStartAsTheSequenceExpects)
{
    // The initial values can be seen only while nothing in this process has changed the flags.
    SKIP_IF_PLAYER_RAN_BEFORE();
    EXPECT_TRUE(IsPlayerWindowActive());
    EXPECT_FALSE(IsPlayerStarted());
    EXPECT_FALSE(IsPlayerQuitting());
    EXPECT_FALSE(IsPlayerCleanedUp());
    EXPECT_EQ(GetPlayerMainWindow(), nullptr);
    SetPlayerStarted(true);
    // Takes no argument and is not undone here, unlike the started flag below, so the shell
    // fixture skips its tests if they follow in the same process.
    SetPlayerQuitting();
    EXPECT_TRUE(IsPlayerStarted());
    EXPECT_TRUE(IsPlayerQuitting());
    SetPlayerStarted(false);
}

TEST(PlayerStartup, CrashInformationNamesTheEngineVersion)
{
    const std::string text = GetPlayerCrashInformationText();
    // With start position 0, rfind can match only at the very beginning, which makes this a prefix
    // check.
    EXPECT_EQ(text.rfind("Zelva ", 0), 0u);
    EXPECT_NE(text.find('_'), std::string::npos);
}
} // namespace
