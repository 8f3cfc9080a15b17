// Dialogs over the window records: modal runs with a stand-in for the person, the refusals
// when nobody can see the dialog or the template is missing, control messages at their
// edges, disabled controls, the Escape key and a quit during a run.

#include "Platform/Win32/Dialog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

using namespace win32;

namespace
{
constexpr int kTestDialog = 4001;
// The ids of the combo box and the check box lie above IDCANCEL, so that their WM_COMMAND messages
// do not end the dialog in TestDialogProc.
constexpr int kTestCombo = 10;
constexpr int kTestCheck = 11;

std::function<bool(HWND)>& Step()
{
    static std::function<bool(HWND)> step;
    return step;
}
// True keeps the person at the dialog, false means they walked away, which closes it as Cancel
// does. Without a step the answer is false, so a run cannot wait for input that never comes.
bool Viewer(HWND dialog, int)
{
    return Step() ? Step()(dialog) : false;
}

INT_PTR TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG)
        return 1;
    // The low 16 bits of wParam carry the control's id; the mask drops the notification code above
    // them.
    if (message == WM_COMMAND && (wParam & 0xFFFF) <= IDCANCEL)
    {
        // The added 100 proves that a result came through this procedure: OK gives 101 and Cancel
        // 102, where a bare id would give 1 or 2.
        EndDialog(dialog, INT_PTR(wParam & 0xFFFF) + 100);
        return 1;
    }
    return 0;
}

class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetThreadMessageQueue();
        DialogTemplate dialog;
        dialog.caption = "Test";
        dialog.width = 100;
        dialog.height = 50;
        dialog.items = {{"Button", IDOK, "OK", 0, 0, 20, 10, BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "Cancel", 30, 0, 20, 10, 0},
                        {"ComboBox", kTestCombo, "", 0, 20, 40, 40, 0},
                        {"Button", kTestCheck, "Check", 50, 20, 40, 10, BS_AUTOCHECKBOX}};
        RegisterDialogTemplate(kTestDialog, dialog);
        SetDialogViewer(&Viewer);
    }
    // The viewer, the step and the queue outlive a test object, so they are put back here or the
    // next test would inherit them.
    void TearDown() override
    {
        SetDialogViewer(nullptr);
        Step() = nullptr;
        ResetThreadMessageQueue();
    }
};
} // namespace

TEST_F(DialogTest, ARunEndsWithTheResultItsProcedureGives)
{
    // The step runs inside DialogBoxParamA, while the dialog exists. Its click reaches
    // TestDialogProc as WM_COMMAND with IDOK, and that ends the run.
    Step() = [](HWND dialog)
    {
        EXPECT_EQ(GetWindowTextA(dialog), "Test");
        EXPECT_TRUE(IsWindowVisible(dialog));
        EXPECT_TRUE(ClickDialogButton(dialog, IDOK));
        return true;
    };
    EXPECT_EQ(DialogBoxParamA(nullptr, kTestDialog, nullptr, &TestDialogProc, 0), 100 + IDOK);
    EXPECT_EQ(CountThreadWindows(), 0) << "the dialog or its controls outlived the run";

    // Escape posted to a control becomes IDCANCEL; the person walking away closes it too.
    Step() = [](HWND dialog)
    {
        // 0x1B is the key code of Escape. It goes to the combo box and not to the dialog, so the
        // run has to catch keys meant for any child.
        PostMessage(GetDlgItem(dialog, kTestCombo), WM_KEYDOWN, 0x1B, 0);
        return true;
    };
    EXPECT_EQ(DialogBoxParamA(nullptr, kTestDialog, nullptr, &TestDialogProc, 0), 100 + IDCANCEL);
    Step() = [](HWND) { return false; };
    EXPECT_EQ(DialogBoxParamA(nullptr, kTestDialog, nullptr, &TestDialogProc, 0), 100 + IDCANCEL);
}

TEST_F(DialogTest, NobodyToShowItToOrNoTemplateIsRefused)
{
    // Without a viewer a modal run could never be answered, so it is refused with -1, a value none
    // of the results in these tests can take.
    SetDialogViewer(nullptr);
    EXPECT_FALSE(CanShowDialogs());
    SetLastError(0);
    EXPECT_EQ(DialogBoxParamA(nullptr, kTestDialog, nullptr, &TestDialogProc, 0), -1);
    EXPECT_EQ(GetLastError(), std::uint32_t(EPERM));
    // The viewer is put back first, so that the missing template is the only reason left for a
    // refusal.
    SetDialogViewer(&Viewer);
    SetLastError(0);
    EXPECT_EQ(DialogBoxParamA(nullptr, 999999, nullptr, &TestDialogProc, 0), -1);
    EXPECT_EQ(GetLastError(), std::uint32_t(ENOENT));
    EXPECT_EQ(CreateDialogParamA(nullptr, 999999, nullptr, &TestDialogProc, 0), nullptr);
    // A template naming a control class the layer does not offer makes no dialog.
    DialogTemplate odd;
    odd.items = {{"RichEdit", 5, "", 0, 0, 10, 10, 0}};
    RegisterDialogTemplate(kTestDialog + 1, odd);
    // The refusal comes from an item, not from the dialog itself; the window count below shows
    // that nothing half made stays behind.
    EXPECT_EQ(CreateDialogParamA(nullptr, kTestDialog + 1, nullptr, &TestDialogProc, 0), nullptr);
    EXPECT_EQ(CountThreadWindows(), 0);
}

TEST_F(DialogTest, ControlsAtTheirEdgesAndDisabledControls)
{
    // Created without a modal run, so the test can send messages to the controls directly and must
    // destroy the dialog itself.
    HWND dialog = CreateDialogParamA(nullptr, kTestDialog, nullptr, &TestDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(SendDlgItemMessage(dialog, kTestCombo, CB_GETCURSEL, 0, 0), CB_ERR);
    SendDlgItemMessage(dialog, kTestCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
    SendDlgItemMessage(dialog, kTestCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("two"));
    EXPECT_EQ(SendDlgItemMessage(dialog, kTestCombo, CB_SETCURSEL, 1, 0), 1);
    // Two entries allow the indices 0 and 1. An index of 2 fails and also clears the selection
    // made above, so the next query gives CB_ERR and not 1.
    EXPECT_EQ(SendDlgItemMessage(dialog, kTestCombo, CB_SETCURSEL, 2, 0), CB_ERR);
    EXPECT_EQ(SendDlgItemMessage(dialog, kTestCombo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendDlgItemMessage(dialog, kTestCombo, CB_GETLBTEXTLEN, 7, 0), CB_ERR);
    EXPECT_EQ(SendDlgItemMessage(dialog, kTestCombo, CB_GETLBTEXT, 0, 0), CB_ERR); // no buffer
    EXPECT_FALSE(SelectComboEntry(dialog, kTestCombo, 2));
    EXPECT_TRUE(SelectComboEntry(dialog, kTestCombo, 0));

    EXPECT_TRUE(ClickDialogButton(dialog, kTestCheck));
    EXPECT_EQ(IsDlgButtonChecked(dialog, kTestCheck), BST_CHECKED);
    EnableWindow(GetDlgItem(dialog, kTestCheck), false);
    EXPECT_FALSE(ClickDialogButton(dialog, kTestCheck));
    // EnableWindow returns whether the window was disabled before the call, not whether the call
    // worked.
    EXPECT_TRUE(EnableWindow(GetDlgItem(dialog, kTestCheck), true)); // it was disabled
    // A disabled dialog takes no clicks on any of its controls.
    EnableWindow(dialog, false);
    // The check box itself is enabled again, so this refusal comes from its parent. A click that
    // got through would have switched the box to unchecked.
    EXPECT_FALSE(ClickDialogButton(dialog, kTestCheck));
    EXPECT_EQ(IsDlgButtonChecked(dialog, kTestCheck), BST_CHECKED);
    EXPECT_EQ(GetDlgItem(dialog, 12345), nullptr);
    EXPECT_EQ(GetDlgCtrlID(dialog), 0);
    EXPECT_TRUE(DestroyWindow(dialog));
    // The handle is dead after DestroyWindow, and ending the dialog through it reports failure.
    EXPECT_FALSE(EndDialog(dialog, 0));
}

TEST_F(DialogTest, AQuitDuringARunEndsItAndIsPostedAgain)
{
    Step() = [](HWND)
    {
        PostQuitMessage(7);
        return true;
    };
    // The quit ends the run without EndDialog, so the result is 0 and not 101 or 102.
    EXPECT_EQ(DialogBoxParamA(nullptr, kTestDialog, nullptr, &TestDialogProc, 0), 0);
    MSG message;
    // The run took WM_QUIT from the queue to end itself. It must post it again with its exit code
    // 7, or the program's outer loop would never learn of the quit.
    ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 7u);
    EXPECT_EQ(CountThreadWindows(), 0);
}
