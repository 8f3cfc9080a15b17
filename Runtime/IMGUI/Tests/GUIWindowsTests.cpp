// Windows: dropped when a layout pass does not declare them, brought to the front and focused by
// a press, the modal window's hold on presses, the refused second modal window, dragging and
// the order operations.

#include "Runtime/IMGUI/GUIWindows/GUIWindows.h"
#include "Runtime/IMGUI/Tests/IMGUITestSupport.h"

#include <string>
#include <vector>

namespace
{
using imguitest::GUIFixture;

// One "id:type" entry for each call of a window function. It is global because the delegate hook
// cannot capture.
std::vector<std::string> g_WindowCalls;
// What the window functions do: drag within (0, 0, 100, 20) of the window.
bool g_DragInWindow = false;

// The delegate hook ignores the object it is given, so the address of the log serves as the
// function of every window.
MonoObject* Function()
{
    return reinterpret_cast<MonoObject*>(&g_WindowCalls);
}

class GUIWindowsTest : public GUIFixture
{
protected:
    void SetUp() override
    {
        GUIFixture::SetUp();
        g_WindowCalls.clear();
        g_DragInWindow = false;
        SetGUIWindowDelegateCall(
            [](MonoObject*, int id, MonoObject*, int, float, float, MonoObject*) -> void*
            {
                GUIState& state = GetGUIState();
                g_WindowCalls.push_back(std::to_string(id) + ":" +
                                        std::to_string(state.m_CurrentEvent->type));
                // DragWindow works only while a window function runs, so the drag tests switch it
                // on here instead of calling it directly.
                if (g_DragInWindow)
                    DragWindow(state, Rectf(0.0f, 0.0f, 100.0f, 20.0f));
                return nullptr;
            });
    }
    void TearDown() override
    {
        SetGUIWindowDelegateCall(nullptr);
        GUIFixture::TearDown();
    }
    // A layout pass declaring the windows (id, rectangle, modal).
    struct Declared
    {
        int id;
        Rectf rect;
        bool modal;
    };
    // One whole layout pass. DoWindow records the windows between BeginWindows and EndWindows; one
    // that is not among them is dropped at the end.
    void Layout(const std::vector<Declared>& windows)
    {
        SetEvent(8);
        // HasModal is asked again for EndWindows, because a DoWindow in between may have created
        // the modal window.
        BeginWindows(State(), true, !HasModal());
        State().m_Clip.BeginOnGUI(Event());
        GUIContent title;
        for (const Declared& w : windows)
            DoWindow(State(), w.id, w.rect, Function(), title, nullptr, nullptr, false, w.modal);
        State().m_Clip.EndOnGUI(Event());
        State().m_Clip.BeginOnGUI(Event());
        EndWindows(State(), !HasModal());
        State().m_Clip.EndOnGUI(Event());
    }
    // An input event through the windows as the manager brackets it; answers the resulting type.
    int Input(int type, float x, float y)
    {
        // Needs no EndWindows: for input, BeginWindows already finds the window under the mouse
        // and calls its function.
        SetEvent(type, x, y);
        BeginWindows(State(), true, !HasModal());
        return Event().type;
    }
    // m_Windows may still be null before the first window is declared, which is the case in the
    // first Layout of a test.
    bool HasModal() { return State().m_Windows != nullptr && State().m_Windows->m_ModalWindow != nullptr; }
    // Has no null check, so call it only after a window has been declared.
    GUIWindowState& Windows() { return *State().m_Windows; }
};

TEST_F(GUIWindowsTest, AWindowNotDeclaredInALayoutPassIsDroppedAndLosesTheFocus)
{
    Layout({{1, Rectf(0, 0, 50, 50), false}, {2, Rectf(100, 0, 50, 50), false}});
    ASSERT_EQ(Windows().m_Windows.size(), 2u);
    FocusWindow(State(), 2);
    Layout({{1, Rectf(0, 0, 50, 50), false}});
    ASSERT_EQ(Windows().m_Windows.size(), 1u);
    EXPECT_EQ(Windows().m_Windows[0]->m_ID, 1);
    // The focus was on the dropped window; -1 stands for no focused window, so no stale ID
    // remains.
    EXPECT_EQ(Windows().m_FocusedWindow, -1);
}

TEST_F(GUIWindowsTest, APressBringsTheWindowUnderTheMouseToTheFrontAndFocusesIt)
{
    Layout({{1, Rectf(0, 0, 50, 50), false}, {2, Rectf(25, 0, 50, 50), false}});
    // Reads the front window instead of assuming which declaration ends up there. The windows span
    // x from 0 to 50 and from 25 to 75, so x = 70 hits only window 2 and x = 10 only window 1.
    const int front = Windows().m_Windows[0]->m_ID;
    const int behind = front == 1 ? 2 : 1;
    // A press where both overlap goes to the front one; one on the back window's own part
    // brings it forward.
    const float x = behind == 2 ? 70.0f : 10.0f;
    g_WindowCalls.clear();
    Input(InputEvent::kMouseDown, x, 10.0f);
    EXPECT_EQ(Windows().m_FocusedWindow, behind);
    EXPECT_EQ(Windows().m_Windows[0]->m_ID, behind);
    // The depths are numbered afresh from 0 at the front after the move, in step with the vector's
    // order.
    EXPECT_EQ(Windows().m_Windows[0]->m_Depth, 0);
    EXPECT_EQ(Windows().m_Windows[1]->m_Depth, 1);
    EXPECT_EQ(g_WindowCalls, (std::vector<std::string>{std::to_string(behind) + ":0"}));
}

TEST_F(GUIWindowsTest, WithAModalWindowAPressOutsideReadsIgnoreAndASecondModalIsRefused)
{
    Layout({{1, Rectf(0, 0, 50, 50), false}, {7, Rectf(200, 200, 50, 50), true}});
    ASSERT_TRUE(HasModal());
    EXPECT_EQ(Windows().m_ModalWindow->m_ID, 7);
    // The modal window is held apart from the ordinary ones, so the list counts only window 1.
    EXPECT_EQ(Windows().m_Windows.size(), 1u);
    g_WindowCalls.clear();
    // The point (10, 10) lies in window 1, but the modal window's function gets the press, and
    // whatever handles the event afterwards reads ignore.
    EXPECT_EQ(Input(InputEvent::kMouseDown, 10.0f, 10.0f), InputEvent::kIgnore);
    EXPECT_EQ(g_WindowCalls, (std::vector<std::string>{"7:0"}));

    SetEvent(8);
    GUIContent title;
    const Rectf asked(1, 2, 3, 4);
    const Rectf answered = DoWindow(State(), 8, asked, Function(), title, nullptr, nullptr, true, true);
    EXPECT_EQ(CountLogged("You cannot show two modal windows at once"), 1);
    // The refused window answers with the rectangle it was asked for and leaves no record behind.
    EXPECT_EQ(answered.x, asked.x);
    EXPECT_EQ(answered.height, asked.height);
    EXPECT_EQ(Windows().FindWindow(8), nullptr);
}

TEST_F(GUIWindowsTest, DraggingMovesTheWindowAndTheNextDeclarationKeepsTheDraggedPlace)
{
    Layout({{1, Rectf(10, 10, 100, 100), false}});
    g_DragInWindow = true;
    // Press inside the drag strip (window coordinates (5, 5)), drag by (30, 40), release.
    Input(InputEvent::kMouseDown, 15.0f, 15.0f);
    // The press makes the drag hot, which is what ties the following drag event to this window.
    EXPECT_NE(State().m_EternalState->m_HotControl, 0);
    Input(InputEvent::kMouseDrag, 45.0f, 55.0f);
    // The mouse moved by (30, 40), so the origin goes from (10, 10) to (40, 50).
    EXPECT_EQ(Windows().m_Windows[0]->m_Position.x, 40.0f);
    EXPECT_EQ(Windows().m_Windows[0]->m_Position.y, 50.0f);
    Input(InputEvent::kMouseUp, 45.0f, 55.0f);
    EXPECT_EQ(State().m_EternalState->m_HotControl, 0);
    // The script still declares the old place, but the first layout after a drag keeps the dragged
    // one, so the script can pick it up. The second layout takes the declared x = 10 again.
    Layout({{1, Rectf(10, 10, 100, 100), false}});
    EXPECT_EQ(Windows().m_Windows[0]->m_Position.x, 40.0f);
    Layout({{1, Rectf(10, 10, 100, 100), false}});
    EXPECT_EQ(Windows().m_Windows[0]->m_Position.x, 10.0f);
}

TEST_F(GUIWindowsTest, DraggingOutsideAWindowFunctionIsRefused)
{
    Layout({{1, Rectf(10, 10, 100, 100), false}});
    SetEvent(InputEvent::kMouseDown, 15.0f, 15.0f);
    DragWindow(State(), Rectf(0, 0, 100, 100));
    EXPECT_EQ(CountLogged("Dragwindow can only be called within a window callback"), 1);
    // The refused call leaves no hot control and moves nothing, although the press was inside the
    // window.
    EXPECT_EQ(State().m_EternalState->m_HotControl, 0);
    EXPECT_EQ(Windows().m_Windows[0]->m_Position.x, 10.0f);
}

TEST_F(GUIWindowsTest, OrderOperationsMoveAndBoundsCoverEveryWindow)
{
    Layout({{1, Rectf(0, 0, 10, 10), false}});
    BringWindowToBack(State(), 1);
    // Only the depth changes at once; the list is put in order later, which m_NeedsSort asks for.
    EXPECT_EQ(Windows().m_Windows[0]->m_Depth, 1);
    EXPECT_TRUE(Windows().m_NeedsSort);
    Layout({{1, Rectf(0, 0, 10, 10), false}, {2, Rectf(20, 30, 10, 10), false}});
    MoveWindow(State(), 2, Rectf(40, 30, 10, 10));
    EXPECT_EQ(GetWindowRect(State(), 2).x, 40.0f);
    // An unknown ID answers with an empty rectangle.
    EXPECT_EQ(GetWindowRect(State(), 9).width, 0.0f);
    const Rectf bounds = GetWindowsBounds(State());
    // The union of (0, 0, 10, 10) and the moved (40, 30, 10, 10) reaches to x = 50 and y = 40.
    EXPECT_EQ(bounds.width, 50.0f);
    EXPECT_EQ(bounds.height, 40.0f);
}
} // namespace
