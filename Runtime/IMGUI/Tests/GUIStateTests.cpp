// The event-type filter (disabled GUI, mouse outside the clip area, hot control), the OnGUI pass
// with its begin, end and exception paths, the native event and the tooltips.

#include "Runtime/IMGUI/Tests/IMGUITestSupport.h"
#include "Runtime/Foundation/Strings/UTF16String.h"
#include "Runtime/Foundation/Interfaces/ObjectGUIState.h"

#include <string>
#include <vector>

namespace
{
using imguitest::GUIFixture;

// Adds nothing to the shared fixture, whose State(), Event() and SetEvent() the tests use; it
// gives them a suite name of their own.
class GUIStateTest : public GUIFixture
{
};

// Puts the clip stack's mouse inside or outside the root (the root spans -10000 to 30000).
void PlaceMouse(GUIState& state, bool inside)
{
    InputEvent& event = *state.m_CurrentEvent;
    // Only x decides: 50000 lies beyond the root's right edge at 30000, while y stays inside in
    // both cases.
    event.mousePosition[0] = inside ? 10.0f : 50000.0f;
    event.mousePosition[1] = 10.0f;
    // Has to follow the two writes, because the clip stack takes its mouse position from the event
    // at this call.
    state.m_Clip.BeginOnGUI(event);
}

// The table crosses the three conditions. Being disabled wins over being hot: a drag for hot
// control 5 still reads ignore when the GUI is disabled. A repaint passes even with all three
// against it.
TEST_F(GUIStateTest, TheFilterPassesReadsIgnoreOrReachesOnlyTheHotAndKeyboardControls)
{
    struct Case
    {
        const char* name;
        int type;
        bool enabled;
        bool inside;
        // ID of the control that holds the mouse, or 0 for none. When it is set, the expected
        // result depends on the control that asks.
        int hot;
        int keyboard;
        // The control that asks. With hot 5 and keyboard 6, controls 5 and 6 are let through
        // outside the clip area, while 7 reads ignore.
        int control;
        int expected;
    } cases[] = {
        {"disabled press", InputEvent::kMouseDown, false, true, 0, 0, 5, InputEvent::kIgnore},
        {"disabled repaint", InputEvent::kRepaint, false, true, 0, 0, 5, InputEvent::kRepaint},
        {"disabled layout", 8, false, true, 0, 0, 5, 8},
        {"disabled used", InputEvent::kUsed, false, true, 0, 0, 5, InputEvent::kUsed},
        {"disabled key", InputEvent::kKeyDown, false, true, 0, 0, 5, InputEvent::kIgnore},
        {"press inside", InputEvent::kMouseDown, true, true, 0, 0, 5, InputEvent::kMouseDown},
        {"press outside", InputEvent::kMouseDown, true, false, 0, 0, 5, InputEvent::kIgnore},
        {"drag outside, no hot control", InputEvent::kMouseDrag, true, false, 0, 0, 5,
         InputEvent::kMouseDrag},
        {"type 16 outside", 16, true, false, 0, 0, 5, InputEvent::kIgnore},
        {"drag outside for the hot control", InputEvent::kMouseDrag, true, false, 5, 0, 5,
         InputEvent::kMouseDrag},
        {"drag outside for another control", InputEvent::kMouseDrag, true, false, 5, 0, 6,
         InputEvent::kIgnore},
        {"key outside for the keyboard control", InputEvent::kKeyDown, true, false, 5, 6, 6,
         InputEvent::kKeyDown},
        {"key outside for a third control", InputEvent::kKeyDown, true, false, 5, 6, 7, InputEvent::kIgnore},
        {"repaint with a hot control", InputEvent::kRepaint, false, false, 5, 0, 7, InputEvent::kRepaint},
        {"disabled drag with a hot control", InputEvent::kMouseDrag, false, true, 5, 0, 5,
         InputEvent::kIgnore},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetEvent(c.type);
        // After SetEvent, since it overwrites the mouse position of the current event and hands it
        // to the clip stack.
        PlaceMouse(State(), c.inside);
        State().m_Enabled = c.enabled ? 1 : 0;
        State().m_EternalState->m_HotControl = c.hot;
        State().m_KeyboardControl = c.keyboard;
        EXPECT_EQ(GetEventTypeForControl(State(), Event(), c.control), c.expected);
        // GetEventType takes no control ID, so it can agree with the per-control answer only while
        // no control is hot.
        if (c.hot == 0)
            EXPECT_EQ(GetEventType(State(), Event()), c.expected);
    }
}

// Records the managed calls of a pass; the OnGUI may raise.
struct PassLog
{
    // A static inside the function, as in the accessors below: the hooks are lambdas without
    // captures and need state they can reach without an object.
    static std::vector<std::string>& Calls()
    {
        static std::vector<std::string> calls;
        return calls;
    }
    // When true, the fake OnGUI returns an exception object instead of null.
    static bool& Raise()
    {
        static bool raise = false;
        return raise;
    }
    // What endGUIFromException answers; true means the exception was dealt with and must not be
    // logged.
    static bool& Handled()
    {
        static bool handled = false;
        return handled;
    }
    // The instance ID given to logException. It is set back to 0 by InstallPassCalls, so 0 means
    // that nothing was logged.
    static int& LoggedID()
    {
        static int id = 0;
        return id;
    }
    // The GUI depth as OnGUI found it, kept because it can only be observed from inside the pass.
    static int& DepthSeen()
    {
        static int depth = 0;
        return depth;
    }
};

// Only its address matters: the hooks compare it to tell that the same exception object travelled
// from OnGUI to the exception path.
int g_FakeException;

// Resets the call log and the logged ID but not Raise, Handled or DepthSeen. Those keep their
// values from an earlier test, so a test has to set the ones it relies on.
void InstallPassCalls()
{
    PassLog::Calls().clear();
    PassLog::LoggedID() = 0;
    GUIManagedCalls& calls = GetGUIManagedCalls();
    calls.beginGUI = [](int skin, int id, int layout)
    {
        PassLog::Calls().push_back("begin " + std::to_string(skin) + " " + std::to_string(id) + " " +
                                   std::to_string(layout));
    };
    calls.endGUI = [](int layout) { PassLog::Calls().push_back("end " + std::to_string(layout)); };
    calls.invokeOnGUI = [](MonoMethod*, int32_t) -> void*
    {
        GUIState& state = GetGUIState();
        // Read before anything else in the pass could change it.
        PassLog::DepthSeen() = state.m_Depth;
        PassLog::Calls().push_back("OnGUI depth " + std::to_string(state.m_OnGUIDepth));
        // An unbalanced push: the normal end reports it, the exception path drops it.
        state.m_Clip.Push(*state.m_CurrentEvent, Rectf(0, 0, 10, 10), 0, 0, Vector2f(), false);
        return PassLog::Raise() ? &g_FakeException : nullptr;
    };
    // Takes the place of endGUI when OnGUI raised, so a pass logs either "end" or "from
    // exception", never both.
    calls.endGUIFromException = [](void* exception)
    {
        PassLog::Calls().push_back(exception == &g_FakeException ? "from exception" : "from other");
        return PassLog::Handled();
    };
    calls.logException = [](void*, int32_t id) { PassLog::LoggedID() = id; };
}

TEST_F(GUIStateTest, APassBeginsTheGUIRunsOnGUIAndEndsWithTheClipStackChecked)
{
    InstallPassCalls();
    PassLog::Raise() = false;
    ObjectGUIState list;
    SetEvent(InputEvent::kRepaint, 30.0f, 40.0f);
    // A leftover value from before the pass. OnGUI must not see it: the pass starts at depth 1, as
    // DepthSeen shows below.
    State().m_Depth = 7;
    // Layout mode 1, skin 0, instance ID 42; beginGUI receives them in another order, hence "begin
    // 0 42 1". The answer is false because nobody used the repaint.
    EXPECT_FALSE(DoOnGUIPass(list, 1, 0, nullptr, 42));
    EXPECT_EQ(PassLog::Calls(), (std::vector<std::string>{"begin 0 42 1", "OnGUI depth 1", "end 1"}));
    EXPECT_EQ(PassLog::DepthSeen(), 1);
    // The nesting count was 1 inside OnGUI, as the log says, and returns to 0. The ID list is
    // unbound too, so no later call can write into a list that has gone.
    EXPECT_EQ(State().m_OnGUIDepth, 0);
    EXPECT_EQ(State().m_ObjectGUIState, nullptr);
    EXPECT_EQ(CountLogged("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are "
                          "balanced)"),
              1);
    // The event is back in screen coordinates.
    EXPECT_EQ(Event().mousePosition[0], 30.0f);
    EXPECT_EQ(Event().mousePosition[1], 40.0f);
}

TEST_F(GUIStateTest, AnExceptionIsHandedToTheGUIThenLoggedWithTheInstanceIDUnlessHandled)
{
    for (bool handled : {false, true})
    {
        SCOPED_TRACE(handled ? "handled" : "not handled");
        InstallPassCalls();
        PassLog::Raise() = true;
        PassLog::Handled() = handled;
        // Cleared in each round, so that the CountLogged check below covers this round alone.
        logcapture::Lines().clear();
        ObjectGUIState list;
        // The event starts out used, so the returned flag depends on the exception alone: true
        // when it was handled, false when it was not.
        SetEvent(InputEvent::kUsed);
        const bool used = DoOnGUIPass(list, 0, 0, nullptr, 77);
        EXPECT_EQ(PassLog::Calls(),
                  (std::vector<std::string>{"begin 0 77 0", "OnGUI depth 1", "from exception"}));
        EXPECT_EQ(PassLog::LoggedID(), handled ? 0 : 77);
        EXPECT_EQ(used, handled); // the event was already used
        EXPECT_EQ(State().m_OnGUIDepth, 0);
        EXPECT_EQ(State().m_ObjectGUIState, nullptr);
        // The clip that OnGUI pushed is gone, and without the balance error: an exception explains
        // the missing pop, so the exception path drops it silently.
        EXPECT_EQ(State().m_Clip.GetCount(), 0u);
        EXPECT_EQ(CountLogged("GUIClips"), 0);
    }
}

TEST_F(GUIStateTest, ANativeEventReplacesTheOwnedOneOnceAndTheSameOneChangesNothing)
{
    InputEvent* owned = State().m_CurrentEvent;
    // Setting the event that is already current must be a no-op. If it freed the owned event
    // first, m_CurrentEvent would point at freed memory.
    State().SetNativeEvent(owned);
    EXPECT_TRUE(State().m_OwnsEvent);
    EXPECT_EQ(State().m_CurrentEvent, owned);

    // Both live on the stack, so the state may borrow but never delete them; m_OwnsEvent turning
    // false records that.
    InputEvent first, second;
    State().SetNativeEvent(&first);
    EXPECT_FALSE(State().m_OwnsEvent);
    EXPECT_EQ(State().m_CurrentEvent, &first);
    State().SetNativeEvent(&second); // the borrowed one is not freed
    EXPECT_EQ(State().m_CurrentEvent, &second);
    // Tear-down frees nothing borrowed.
    DestroyGUIState();
    // A fresh state replaces the one that pointed at this test's local events before they go out
    // of scope.
    CreateGUIState();
}

TEST_F(GUIStateTest, SetEventCopiesTheCommandNameAndMakesTheMasterEventCurrent)
{
    static int madeCurrent = 0;
    // The counter is static because the hook cannot capture; without the reset a repeated run
    // would start from the old count.
    madeCurrent = 0;
    GetGUIManagedCalls().makeMasterEventCurrent = [] { ++madeCurrent; };
    InputEvent event;
    event.type = InputEvent::kKeyDown;
    event.SetCommandName("Copy");
    State().SetEvent(event);
    // Changes the source after the copy. The state still reads "Copy", so it holds its own string
    // and does not share the sender's.
    event.SetCommandName("Paste");
    EXPECT_EQ(madeCurrent, 1);
    EXPECT_STREQ(Event().commandName, "Copy");
    EXPECT_EQ(Event().type, InputEvent::kKeyDown);
}

TEST_F(GUIStateTest, EndingAPassFreesTheTooltipsAndThePendingName)
{
    ObjectGUIState list;
    State().BeginOnGUI(list);
    State().SetMouseTooltip(UTF16String("mouse"));
    // Setting a tooltip twice replaces the first text: the length checked below is 11, that of
    // "mouse again", and not 5 or 16.
    State().SetMouseTooltip(UTF16String("mouse again"));
    State().SetKeyTooltip(UTF16String("key"));
    // No control is asked for afterwards, so the name is still waiting when the pass ends and
    // EndOnGUI has to free it.
    State().SetNextControlName("pending");
    ASSERT_NE(State().m_MouseTooltip, nullptr);
    EXPECT_EQ(State().m_MouseTooltip->length(), 11u);
    State().EndOnGUI();
    EXPECT_EQ(State().m_MouseTooltip, nullptr);
    EXPECT_EQ(State().m_KeyTooltip, nullptr);
    EXPECT_EQ(State().m_NextControlName, nullptr);
}
} // namespace
