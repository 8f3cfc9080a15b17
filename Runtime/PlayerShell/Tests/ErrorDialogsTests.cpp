/*
 * Checks how the player reports a fatal error and formats the texts that go with it. Most
 * fatal-error tests install a recording back end: ExitWithFatalError picks a dialog, a message box
 * or the console, the hooks note the choice in gRecorder, and the exit hook throws so that control
 * returns to the test. Error details, the dialog switch and the back end are process-wide, so the
 * fixture resets them before and after each test. The remaining tests cover system error texts,
 * window centring, stack walk messages, the instance handle and the display check of the SDL back
 * end.
 */
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// A dialog back end that records what the fatal-error path decided.
struct Recorder
{
    bool display = true;
    std::vector<std::string> shown; // "dialog|message|details" or "box|caption|message"
    int exitCode = -1;
};
Recorder gRecorder;

// Thrown by the exit hook in place of ending the process, and caught in RunFatal.
struct ExitCalled
{
    int code;
};

// The hooks are matched by position: display check, dialog with details, plain message box, exit.
// Their order here must follow the order of the members in FatalErrorDialogBackend.
const FatalErrorDialogBackend kRecordingBackend = {
    [] { return gRecorder.display; },
    [](const std::string& message, const std::string& details)
    { gRecorder.shown.push_back("dialog|" + message + "|" + details); },
    [](const std::string& caption, const std::string& message)
    { gRecorder.shown.push_back("box|" + caption + "|" + message); },
    [](int code)
    {
        gRecorder.exitCode = code;
        // Without the throw ExitWithFatalError would carry on after a hook that is meant not to
        // return.
        throw ExitCalled{code};
    },
};

class ErrorDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gRecorder = Recorder();
        // Details add up from call to call, so leftovers of another test would turn a message box
        // into a dialog.
        ClearErrorDetails();
        SetNoDialogs(false);
        SetFatalErrorDialogBackend(&kRecordingBackend);
    }
    void TearDown() override
    {
        // The recording back end must not stay installed for tests outside this fixture, since its
        // exit hook throws and only RunFatal catches that.
        SetFatalErrorDialogBackend(nullptr);
        SetNoDialogs(false);
        ClearErrorDetails();
    }
    // Runs ExitWithFatalError and returns the exit code the back end was asked for.
    static int RunFatal(const char* message)
    {
        try
        {
            ExitWithFatalError(message);
        }
        catch (const ExitCalled& exit)
        {
            return exit.code;
        }
        // Reached only if ExitWithFatalError returned without asking for an exit. -1 cannot be
        // confused with the expected code 1.
        return -1;
    }
};

TEST_F(ErrorDialogsTest, DialogWithDetailsMessageBoxWithout)
{
    EXPECT_EQ(RunFatal("Data folder not found"), 1);
    EXPECT_EQ(gRecorder.shown, (std::vector<std::string>{"box|Fatal error|Data folder not found"}));
    EXPECT_EQ(GetFatalErrorMessage(), "Data folder not found");

    gRecorder.shown.clear();
    AddErrorDetails("first %d", 1);
    AddErrorDetails("%s", "second");
    EXPECT_EQ(RunFatal("Failed to load mono"), 1);
    // Each AddErrorDetails call becomes one entry, and entries are joined by "\r\n" with none
    // after the last.
    EXPECT_EQ(gRecorder.shown, (std::vector<std::string>{"dialog|Failed to load mono|first 1\r\nsecond"}));
}

TEST_F(ErrorDialogsTest, NoDialogsOrNoDisplayShowsNothingButStillExitsWithOne)
{
    const struct
    {
        std::vector<const char*> args;
        bool display;
    } cases[] = {
        {{"-no-dialogs"}, true},
        {{"-silent-crashes"}, true},
        {{"-NO-DIALOGS"}, true},
        {{}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        SetNoDialogs(false);
        gRecorder = Recorder();
        // In the last row dialogs stay allowed and just the display is missing, so both reasons
        // for silence are tested apart.
        gRecorder.display = c.display;
        std::vector<const char*> args = {"zelva_runner"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SetupArgv(int(args.size()), args.data());
        ASSERT_TRUE(ParsePlayerCommandLine());
        // Rows with an option must have turned dialogs off through the real parser; the row
        // without one must have left them on.
        EXPECT_EQ(GetNoDialogs(), !c.args.empty());
        AddErrorDetails("There should be '%s_Data'\r\nfolder next to the executable", "game");
        testing::internal::CaptureStdout();
        EXPECT_EQ(RunFatal("Data folder not found"), 1);
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(gRecorder.shown.empty()) << (c.args.empty() ? "no display" : c.args[0]);
        // The message a dialog would have shown reaches the console instead.
        EXPECT_NE(console.find("Data folder not found\n"), std::string::npos) << console;
    }
}

TEST(ErrorDialogsDeathTest, NoDialogsEndsWithExitCodeOneAndTheDetailLineOnTheConsole)
{
    // In this style the child process runs the test binary afresh instead of continuing from a
    // fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child, so the dialog switch and the details it sets do not reach this
    // process.
    EXPECT_EXIT(
        {
            SetNoDialogs(true);
            AddErrorDetails("There should be '%s_Data'\r\nfolder next to the executable", "game");
            ExitWithFatalError("Data folder not found");
        },
        ::testing::ExitedWithCode(1), "");
    // The console line goes to standard output, which the death test does not capture:
    // check the collected form instead.
    ClearErrorDetails();
    AddErrorDetails("There should be '%s_Data'\r\nfolder next to the executable", "game");
    EXPECT_EQ(GetErrorDetails(), "There should be 'game_Data'\r\nfolder next to the executable");
    ClearErrorDetails();
}

TEST_F(ErrorDialogsTest, DetailsAreCutAt2047Characters)
{
    // The limit holds for each entry and not for the total: 5000 characters are cut to 2047, and
    // the separator and the next entry still follow in full.
    std::string longText(5000, 'x');
    AddErrorDetails("%s", longText.c_str());
    AddErrorDetails("short");
    EXPECT_EQ(GetErrorDetails(), std::string(2047, 'x') + "\r\nshort");
}

TEST(ErrorTextTest, SystemTextsAndUnknownNumbers)
{
    // A known number gives its text with a full stop and a line end, an unknown one the bare
    // number in brackets with neither. PrintStackWalkError depends on that difference.
    EXPECT_EQ(FormatWindowsErrorText(2), "No such file or directory.\r\n");
    EXPECT_EQ(FormatWindowsErrorText(123456), "Unknown error [123456]");
    EXPECT_EQ(FormatWindowsErrorText(-7), "Unknown error [-7]");
}

TEST(ErrorTextTest, WindowCentresOverItsParent)
{
    // The position is the parent's corner plus half the difference in size. For the second row
    // that is 100 + (301 - 100) / 2 = 200 and 50 + (201 - 100) / 2 = 100. In the last row (100 -
    // 201) / 2 is -50 and (100 - 103) / 2 is -1, where rounding down would give -51 and -2.
    const struct
    {
        int left, top, width, height, w, h, x, y;
    } cases[] = {
        {0, 0, 1920, 1080, 400, 300, 760, 390},
        {100, 50, 301, 201, 100, 100, 200, 100},
        // A window larger than its parent: division toward zero of a negative difference.
        {0, 0, 100, 100, 201, 103, -50, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        WindowPosition p = CenterWindowOnParentPosition(c.left, c.top, c.width, c.height, c.w, c.h);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
}

TEST(ErrorTextTest, StackWalkErrorCutsAfterTheLastFullStop)
{
    testing::internal::CaptureStdout();
    PrintStackWalkError("StackWalk64", 2, reinterpret_cast<const void*>(0x1234));
    PrintStackWalkError("SymFromAddr", 99999, nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    // The cut takes the "\r\n" off the system text so that the address stays on the same line. The
    // unknown text has no full stop and is printed whole.
    EXPECT_NE(
        out.find("  ERROR: StackWalk64, GetLastError: 'No such file or directory.' (Address: 0x1234)\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("  ERROR: SymFromAddr, GetLastError: 'Unknown error [99999]' (Address: "),
              std::string::npos)
        << out;
}

TEST(ErrorTextTest, InstanceHandleIsKept)
{
    int marker = 0;
    SetInstanceHandle(&marker);
    EXPECT_EQ(GetInstanceHandle(), &marker);
    SetInstanceHandle(nullptr);
    EXPECT_EQ(GetInstanceHandle(), nullptr);
}

TEST(ErrorDialogsDisplayTest, SDLBackendNeedsADisplayAndAWindowingVideoDriver)
{
    // Either display variable is enough, but a video driver without windows, such as "offscreen"
    // or "dummy", overrules both.
    const struct
    {
        const char* x11;
        const char* wayland;
        const char* driver;
        bool display;
    } cases[] = {
        {nullptr, nullptr, nullptr, false},  {"", "", nullptr, false},
        {":0", nullptr, nullptr, true},      {nullptr, "wayland-0", nullptr, true},
        {":0", nullptr, "x11", true},        {":0", nullptr, "offscreen", false},
        {":0", "wayland-0", "dummy", false},
    };
    auto set = [](const char* name, const char* value)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    const char* saved[3] = {getenv("DISPLAY"), getenv("WAYLAND_DISPLAY"), getenv("SDL_VIDEODRIVER")};
    // Copies are needed because setenv and unsetenv may invalidate the pointers getenv returned.
    // Afterwards "saved" only tells whether a variable was set at all.
    std::string keep[3];
    for (int i = 0; i < 3; ++i)
        keep[i] = saved[i] ? saved[i] : "";
    for (const auto& c : cases)
    {
        set("DISPLAY", c.x11);
        set("WAYLAND_DISPLAY", c.wayland);
        set("SDL_VIDEODRIVER", c.driver);
        EXPECT_EQ(GetSDLFatalErrorDialogBackend().hasDisplay(), c.display)
            << (c.x11 ? c.x11 : "-") << " " << (c.wayland ? c.wayland : "-") << " "
            << (c.driver ? c.driver : "-");
    }
    set("DISPLAY", saved[0] ? keep[0].c_str() : nullptr);
    set("WAYLAND_DISPLAY", saved[1] ? keep[1].c_str() : nullptr);
    set("SDL_VIDEODRIVER", saved[2] ? keep[2].c_str() : nullptr);
}
} // namespace
