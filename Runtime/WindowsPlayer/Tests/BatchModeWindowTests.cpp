/*
 * Drives the batch-mode window through creation, close requests, a termination signal and two
 * failures, and checks the record, the window and the quit state after them. The cases share
 * process-wide state: the window class with its reference count, the started and quitting flags,
 * and the error details. A close request runs the clean-up step, whose answer decides whether the
 * window is destroyed and WM_QUIT posted. The record outlives its window, so even after an
 * accepted close it goes to DestroyBatchModeWindow.
 */
#include "Runtime/WindowsPlayer/BatchModeWindow.h"

#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"
#include "Runtime/WindowsPlayer/Tests/PlayerShellTestSupport.h"

#include <csignal>
#include <cstdio>

using namespace shelltest;
using namespace win32;

namespace
{
using Strings = std::vector<std::string>;

class BatchModeWindowTest : public PlayerShellTest
{
protected:
    void SetUp() override
    {
        PlayerShellTest::SetUp();
        // A skip in the base set-up only returns from that function, so it has to be tested here.
        if (IsSkipped())
            return;
        ClearErrorDetails();
        SetPlayerStarted(true);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a skipped or failed SetUp.
        if (!m_Prepared)
            return;
        EXPECT_EQ(GetBatchModeWindowClassReferenceCount(), 0);
        PlayerShellTest::TearDown();
    }
};

TEST_F(BatchModeWindowTest, TheClassLivesWhileAnyBatchWindowDoes)
{
    BatchModeWindow* first = CreateBatchModeWindow(u"Sample Game");
    ASSERT_NE(first, nullptr);
    BatchModeWindow* second = CreateBatchModeWindow(u"Second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetBatchModeWindowClassReferenceCount(), 2);
    WindowClass stored;
    ASSERT_TRUE(GetClassInfo(nullptr, kBatchModeWindowClassName, &stored));
    EXPECT_EQ(stored.style, 0u);
    // One pointer-sized extra word holds the record.
    EXPECT_EQ(stored.windowExtraBytes, 8);
    EXPECT_EQ(GetWindowLongPtr(first->window, 0), reinterpret_cast<LONG_PTR>(first));
    EXPECT_EQ(GetWindowText(first->window), u"Sample Game");
    EXPECT_FALSE(IsWindowVisible(first->window));
    // The first window receives the termination signals.
    EXPECT_EQ(GetCloseSignalWindow(), first->window);

    // The handle is copied because the record must not be read once it is destroyed.
    HWND firstWindow = first->window;
    DestroyBatchModeWindow(first);
    EXPECT_FALSE(IsWindow(firstWindow));
    // The signal target is cleared, not passed on to the second window, which is still open.
    EXPECT_EQ(GetCloseSignalWindow(), nullptr);
    EXPECT_EQ(GetBatchModeWindowClassReferenceCount(), 1);
    EXPECT_TRUE(GetClassInfo(nullptr, kBatchModeWindowClassName, &stored));
    DestroyBatchModeWindow(second);
    EXPECT_FALSE(GetClassInfo(nullptr, kBatchModeWindowClassName, &stored));
    DestroyBatchModeWindow(nullptr);
}

TEST_F(BatchModeWindowTest, AcceptedCloseDestroysTheWindowAndPostsTheQuit)
{
    BatchModeWindow* record = CreateBatchModeWindow(u"Game");
    ASSERT_NE(record, nullptr);
    HWND window = record->window;
    // SendMessage returns after the window procedure has run, so the results can be checked
    // without a loop.
    EXPECT_EQ(SendMessage(window, WM_CLOSE, 0, 0), 0);
    // Not forced, with the started flag clear while it runs.
    EXPECT_EQ(Events(), (Strings{"cleanup:0"}));
    EXPECT_TRUE(IsPlayerQuitting());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(record->window, nullptr);
    MSG message;
    ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 0u);
    DestroyBatchModeWindow(record);
}

TEST_F(BatchModeWindowTest, CancelledCloseKeepsTheWindow)
{
    m_Steps.cleanup = [](bool) { return false; };
    BatchModeWindow* record = CreateBatchModeWindow(u"Game");
    ASSERT_NE(record, nullptr);
    SendMessage(record->window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(record->window));
    // The flag is clear during the clean-up, so a refusal has to set it again.
    EXPECT_TRUE(IsPlayerStarted());
    EXPECT_FALSE(IsPlayerQuitting());
    MSG message;
    EXPECT_FALSE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    DestroyBatchModeWindow(record);
}

// A batch run ended by SIGTERM: the signal becomes a close request at the next fetch, the
// quit path runs the clean-up once (not forced), the window goes, the loop returns 0, and the
// handlers found before are back afterwards.
TEST_F(BatchModeWindowTest, TerminationSignalRunsTheQuitPathOnceAndTheLoopReturnsZero)
{
    struct sigaction before;
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &before), 0);
    BatchModeWindow* record = CreateBatchModeWindow(u"Game");
    ASSERT_NE(record, nullptr);
    m_Steps.onFrame = [](int frame)
    {
        if (frame == 3)
        {
            // Two signals in frame 3 must merge into one close: three frame events, one clean-up,
            // no fourth frame.
            raise(SIGTERM);
            raise(SIGTERM);
        }
    };
    EXPECT_EQ(RunLoop(), 0);
    ASSERT_FALSE(m_TimedOut);
    EXPECT_EQ(m_Steps.frames, 3);
    EXPECT_EQ(Events(), (Strings{"frame@state0", "frame@state0", "frame@state0", "cleanup:0"}));
    EXPECT_EQ(record->window, nullptr);
    EXPECT_TRUE(IsPlayerQuitting());
    DestroyBatchModeWindow(record);
    struct sigaction after;
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(BatchModeWindowTest, ATakenClassNameFailsTheCreationWithItsDetails)
{
    WindowClass squatter;
    squatter.windowProcedure = DefWindowProc;
    squatter.className = kBatchModeWindowClassName;
    ASSERT_NE(RegisterClass(squatter), 0);
    EXPECT_EQ(CreateBatchModeWindow(u"Game"), nullptr);
    const std::string details = GetErrorDetails();
    // Both the cause and the outer failure must remain in the details.
    EXPECT_NE(details.find("Failed to register batch mode window class: "), std::string::npos) << details;
    EXPECT_NE(details.find("Failed to create batch mode window."), std::string::npos) << details;
    EXPECT_EQ(GetBatchModeWindowClassReferenceCount(), 0);
    // Success here also shows that the failed creation left the other owner's class registered.
    EXPECT_TRUE(UnregisterClass(kBatchModeWindowClassName, nullptr));
}

bool ForcedCleanupWitness(bool forced)
{
    // EXPECT_EXIT matches its pattern against the child's stderr, so the forced flag is reported
    // there.
    std::fprintf(stderr, "cleanup forced=%d\n", forced ? 1 : 0);
    return true;
}

// The batch procedure on a window whose record cannot be read back (a class without the
// extra word).
[[noreturn]] void SendToWindowWithoutRecord()
{
    SetNoDialogs(true);
    static const PlayerShellSteps steps{&ForcedCleanupWitness, nullptr, nullptr, nullptr};
    SetPlayerShellSteps(&steps);
    WindowClass bare;
    bare.windowProcedure = DefWindowProc;
    bare.className = u"Test.Bare";
    RegisterClass(bare);
    HWND bareWindow = CreateWindowEx(0, u"Test.Bare", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // Called directly, since the bare class has DefWindowProc as its procedure and a sent message
    // would go there.
    BatchModeWindowProc(bareWindow, WM_CLOSE, 0, 0);
    std::fprintf(stderr, "not reached\n");
    // If the procedure returns, exit code 0 fails the test, which expects 1.
    std::exit(0);
}

// Forced clean-up, then the fatal error (exit code 1).
TEST_F(BatchModeWindowTest, UnreadableRecordRunsForcedCleanUpAndEndsFatally)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The call runs in a child process, so its steps, dialog setting and class do not reach the
    // other tests.
    EXPECT_EXIT(SendToWindowWithoutRecord(), ::testing::ExitedWithCode(1), "cleanup forced=1");
}
} // namespace
