/*
 * Feeds the player's command line code with argument lists and raw buffers, and checks the option
 * lookups, flags, screen overrides, device selection, log stream and single instance lock that
 * result. Most tests install a list with SetArgs, then either query it directly or call
 * ParsePlayerCommandLine and read the process-wide settings it leaves behind. A parse has to come
 * between SetArgs and reading those settings. They outlive a test, so several tests end by putting
 * back what they changed, and rows of a table also show that one parse does not inherit the flags
 * of the one before.
 */
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"
#include "Runtime/PlayerShell/GraphicsBackendOptions.h"
#include "Runtime/PlayerShell/PlayerServices.h"
#include "Runtime/PlayerShell/SingleInstanceGuard.h"

#include "Runtime/Serialization/Files/LocalFileSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
void SetArgs(std::vector<const char*> args)
{
    // The program path takes entry 0, so the options of a test start at entry 1 as they would in a
    // real start.
    args.insert(args.begin(), "/opt/game/zelva_runner");
    SetupArgv(int(args.size()), args.data());
}

TEST(CommandLineTest, OptionsMatchWholeArgumentsCaseInsensitively)
{
    // Exactly one dash is taken off and the rest is compared as a whole. With "--batchmode" the
    // rest is "-batchmode", and "-batch" or "-batchmodes" are only a prefix or an extension of the
    // name, so none of them match.
    const struct
    {
        const char* arg;
        bool matches;
    } cases[] = {
        {"-batchmode", true},   {"-BATCHMODE", true},
        {"-BatchMode", true},   {"--batchmode", false},
        {"/batchmode", false},  {"-batchmodes", false},
        {"-batch", false},      {"batchmode", false},
        {"-", false},           {"", false},
        {"-batchmode ", false},
    };
    for (const auto& c : cases)
    {
        SetArgs({c.arg});
        EXPECT_EQ(HasARGV("batchmode"), c.matches) << c.arg;
    }
    // Only A-Z fold: other bytes must be equal.
    SetArgs({"-\xc3\x84x"});
    EXPECT_TRUE(HasARGV("\xc3\x84X"));
    // The second bytes 0x84 and 0xA4 differ by 0x20, just as 'A' and 'a' do. A fold that merely
    // flipped that bit in any byte would match here by mistake.
    EXPECT_FALSE(HasARGV("\xc3\xa4x"));
    // Entry 0 counts as an argument too.
    const char* own[] = {"-self"};
    SetupArgv(1, own);
    EXPECT_TRUE(HasARGV("self"));
}

TEST(CommandLineTest, ValuesRunToTheNextDashedArgument)
{
    SetArgs({"-logfile", "a.txt", "b.txt", "-nolog", "c", "-LOGFILE", "d"});
    // The first matching option decides. "-LOGFILE" names the same option ignoring case, yet its
    // value "d" is not added to the list.
    EXPECT_EQ(GetValuesForARGV("logfile"), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(GetFirstValueForARGV("logfile"), "a.txt");
    EXPECT_EQ(GetValuesForARGV("nolog"), (std::vector<std::string>{"c"}));
    EXPECT_TRUE(GetValuesForARGV("missing").empty());
    EXPECT_EQ(GetFirstValueForARGV("missing"), "");

    // "logfile" directly followed by another option has no value; a negative number
    // cannot be a value.
    SetArgs({"-logfile", "-nolog", "-monitor", "-2", "-screen-width", ""});
    // Anything that begins with a dash ends the value list, so "-nolog" is read as the next option
    // and "-2" leaves "monitor" without a value.
    EXPECT_EQ(GetFirstValueForARGV("logfile"), "");
    EXPECT_TRUE(GetValuesForARGV("monitor").empty());
    EXPECT_EQ(GetValuesForARGV("screen-width"), (std::vector<std::string>{""}));
}

TEST(CommandLineTest, ArgumentBufferSplitsOnTerminators)
{
    // A zero byte ends each argument, so two in a row give an empty argument between them. Spaces
    // do not split: "x y" stays one argument.
    const char buffer[] = "prog\0-logfile\0\0x y\0tail";
    SetupArgvFromBuffer(buffer, sizeof(buffer) - 1); // last argument unterminated
    EXPECT_EQ(GetArgv(), (std::vector<std::string>{"prog", "-logfile", "", "x y", "tail"}));
    // Five bytes are "prog" and its terminator. A terminator at the very end closes the last
    // argument and does not start another, empty one.
    SetupArgvFromBuffer(buffer, 5);
    EXPECT_EQ(GetArgv(), (std::vector<std::string>{"prog"}));
    SetupArgvFromBuffer(nullptr, 0);
    EXPECT_TRUE(GetArgv().empty());
}

TEST(CommandLineTest, FlagsFollowBatchmodeAndAutomated)
{
    // Batch mode and automation each rule out a human at the controls, while running unit tests
    // does not. The rows share one process, so a flag left set by an earlier row would fail a
    // later one: row 2 needs batch to be off again after row 1.
    const struct
    {
        std::vector<const char*> args;
        bool batch, automated, unitTests, human;
    } cases[] = {
        {{}, false, false, false, true},
        {{"-batchmode"}, true, false, false, false},
        {{"-automated"}, false, true, false, false},
        {{"-runUnitTests", "-x"}, false, false, true, true},
        {{"-AUTOMATED", "-batchmode"}, true, true, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        SetArgs(c.args);
        EXPECT_TRUE(ParsePlayerCommandLine());
        EXPECT_EQ(IsBatchmode(), c.batch);
        EXPECT_EQ(IsAutomated(), c.automated);
        EXPECT_EQ(IsRunningUnitTests(), c.unitTests);
        EXPECT_EQ(IsHumanControllingUs(), c.human);
    }
}

TEST(CommandLineTest, StackTraceLogTypeTakesExactWordsOnly)
{
    // The word is compared with case, unlike the option name in front of it. A word that is not
    // known leaves the setting as it was, which is why those rows expect "after" to equal
    // "before".
    const struct
    {
        const char* word;
        StackTraceLogType before, after;
    } cases[] = {
        {"None", StackTraceLogType_Full, StackTraceLogType_None},
        {"ScriptOnly", StackTraceLogType_None, StackTraceLogType_ScriptOnly},
        {"Full", StackTraceLogType_None, StackTraceLogType_Full},
        {"full", StackTraceLogType_None, StackTraceLogType_None},
        {"", StackTraceLogType_Full, StackTraceLogType_Full},
        {"Full2", StackTraceLogType_ScriptOnly, StackTraceLogType_ScriptOnly},
    };
    for (const auto& c : cases)
    {
        // In the rows with a known word the starting value differs from the expected one, so a
        // parse that did nothing could not pass.
        SetStackTraceLogTypeGlobal(c.before);
        SetArgs({"-stackTraceLogType", c.word});
        ParsePlayerCommandLine();
        EXPECT_EQ(GetStackTraceLogTypeGlobal(), c.after) << c.word;
    }
    // Later tests in this process see the same global, so it does not stay at the last row's
    // value.
    SetStackTraceLogTypeGlobal(StackTraceLogType_ScriptOnly);
}

TEST(CommandLineTest, ScreenOverridesKeepOnlyAcceptableNumbers)
{
    // -1 stands for "no override". The limits lie between the second and third rows: width 299 is
    // dropped and 300 kept, height 199 dropped and 200 kept, and quality 0 dropped. Full screen
    // mode takes the number as it is read: "abc" gives 0, " +1" gives 1, and only a missing value
    // leaves -1. A width too large for an int is held at 2147483647 and does not wrap.
    const struct
    {
        std::vector<const char*> args;
        CommandLineScreenOverrides expected;
    } cases[] = {
        {{}, {-1, -1, -1, -1}},
        {{"-screen-width", "299", "-screen-height", "199", "-screen-quality", "0"}, {-1, -1, -1, -1}},
        {{"-screen-width", "300", "-screen-height", "200", "-screen-quality", "3"}, {300, 200, 3, -1}},
        {{"-screen-fullscreen", "abc"}, {-1, -1, -1, 0}},
        {{"-screen-fullscreen", " +1"}, {-1, -1, -1, 1}},
        {{"-screen-fullscreen"}, {-1, -1, -1, -1}},
        {{"-screen-width", "99999999999999999999"}, {2147483647, -1, -1, -1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        SetArgs(c.args);
        ParsePlayerCommandLine();
        // Read again after each parse. The row with "abc" follows one that set 300, 200 and 3 and
        // expects -1 for all three, so every parse has to start from no overrides.
        const CommandLineScreenOverrides& got = GetCommandLineScreenOverrides();
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
        EXPECT_EQ(got.quality, c.expected.quality);
        EXPECT_EQ(got.fullscreenMode, c.expected.fullscreenMode);
    }
}

TEST(CommandLineTest, CleanedLogFileOptionOpensTheStream)
{
    // The process id keeps two test runs on one machine from writing the same file.
    std::string path = "/tmp/zelva_cleaned_" + std::to_string(getpid()) + ".log";
    FILE* old = fopen(path.c_str(), "w");
    ASSERT_NE(old, nullptr);
    // An earlier cleaned log of this player is replaced.
    fputs(kPlayerLogFirstLine, old);
    fputs("old contents\n", old);
    fclose(old);

    SetArgs({"-cleanedLogFile", path.c_str(), "-multidisplay", "-popupwindow"});
    ParsePlayerCommandLine();
    EXPECT_TRUE(GetMultiDisplayFlag());
    EXPECT_TRUE(GetPopupWindowFlag());
    // Without stack traces the log holds just the message, so the whole file can be compared
    // below.
    SetStackTraceLogTypeGlobal(StackTraceLogType_None);
    fflush(stdout);
    DebugStringToFile("for the cleaned log", 0, "", 0, kLogModeLog);
    // The log handlers are shut down before the file is opened for reading, so that the comparison
    // sees the finished log.
    CleanupLogHandlers();

    FILE* file = fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    char text[128] = {};
    size_t got = fread(text, 1, sizeof(text) - 1, file);
    fclose(file);
    // Comparing the full content proves two things at once: "old contents" is gone, and the
    // message is followed by its line end and one blank line.
    EXPECT_EQ(std::string(text, got), std::string(kPlayerLogFirstLine) + "for the cleaned log\n\n");
    unlink(path.c_str());
    SetStackTraceLogTypeGlobal(StackTraceLogType_ScriptOnly);
}

TEST(CommandLineTest, DeviceAndMonitorOptionsTakeTheirNumbers)
{
    // Without its option the adapter is the default one (0) and the GPU the back end's choice
    // (-1).
    const struct
    {
        std::vector<const char*> args;
        int adapter, gpu, monitor;
    } cases[] = {
        {{"-adapter", "2", "-gpu", "1", "-monitor", "2"}, 2, 1, 1},
        {{"-monitor", "0"}, 0, -1, -1},
        {{"-monitor", "1"}, 0, -1, 0},
        {{"-monitor", "x"}, 0, -1, -1},
        {{"-adapter"}, 0, -1, -1}, // present without a value: number 0
        {{"-adapter", "3", "-gpu", "-monitor", "-3"}, 3, 0, -1},
    };
    for (const auto& c : cases)
    {
        SetArgs(c.args);
        ParsePlayerCommandLine();
        EXPECT_EQ(GetGfxDeviceSelection().adapterIndex, c.adapter) << c.args[0];
        EXPECT_EQ(GetGfxDeviceSelection().gpuIndex, c.gpu) << c.args[0];
        EXPECT_EQ(GetSelectedMonitorIndex(), c.monitor) << c.args[0];
    }
    // A parse of an empty list brings the adapter, GPU and monitor back to their defaults for the
    // tests that follow.
    SetArgs({});
    ParsePlayerCommandLine();
}

TEST(CommandLineTest, NoDialogsOptionsTurnDialogsOff)
{
    for (const char* option : {"-no-dialogs", "-silent-crashes", "-Silent-Crashes"})
    {
        // Switched off before each option, so the true below can only come from the option of this
        // round.
        SetNoDialogs(false);
        SetArgs({option});
        EXPECT_TRUE(ParsePlayerCommandLine());
        EXPECT_TRUE(GetNoDialogs()) << option;
    }
    SetNoDialogs(false);
    // Near misses: one letter short, and one dash too many.
    SetArgs({"-no-dialog", "--no-dialogs"});
    ParsePlayerCommandLine();
    EXPECT_FALSE(GetNoDialogs());
}

TEST(CommandLineTest, SingleInstanceEndsTheStartWhileAnotherInstanceHoldsTheLock)
{
    // Another holder of the player's lock stands in for a running instance: flock locks of
    // two open files conflict within one process too.
    SingleInstanceGuard other(MakeSingleInstanceIdentityName(LocalFileSystem::GetApplicationPath()));
    // Both guards must derive the same lock file from the application path, otherwise the refusal
    // expected below could not happen.
    EXPECT_EQ(other.GetLockPath(), GetPlayerSingleInstanceGuard().GetLockPath());
    // This question also takes the lock, so it has to come before the parse that is meant to find
    // the lock held.
    EXPECT_FALSE(other.IsAnotherInstanceRunning());

    SetArgs({"-batchmode"});
    EXPECT_TRUE(ParsePlayerCommandLine()); // without the option nobody asks
    SetArgs({"-single-instance", "-batchmode"});
    EXPECT_FALSE(ParsePlayerCommandLine());
    EXPECT_TRUE(IsBatchmode()); // the flags are set all the same

    // Names are kept apart; the answer, once given, stays.
    SingleInstanceGuard unrelated("/some/other/program");
    EXPECT_NE(unrelated.GetLockPath(), other.GetLockPath());
    EXPECT_FALSE(unrelated.IsAnotherInstanceRunning());
    // Asking twice must not make the guard mistake its own lock for that of another instance.
    EXPECT_FALSE(unrelated.IsAnotherInstanceRunning());
    // The same name as "unrelated", which is still in scope and holds the lock, so this guard
    // finds it taken.
    SingleInstanceGuard second("/some/other/program");
    EXPECT_TRUE(second.IsAnotherInstanceRunning());
}
} // namespace
