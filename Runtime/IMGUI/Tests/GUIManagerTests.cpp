// The GUI manager's event dispatch over fake behaviours: the depth order of input and repaint
// with the windows between, the queue filtering, the keyboard focus after an unused press and
// after Tab, and the behaviours without automatic layout.

#include "Runtime/IMGUI/GUIWindows/GUIWindows.h"
#include "Runtime/IMGUI/Tests/IMGUITestSupport.h"
#include "Runtime/Foundation/Interfaces/ObjectGUIState.h"

#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
using imguitest::GUIFixture;

// A behaviour of the manager's list: its depth, whether it uses layout, and what it does with
// the event.
struct FakeBehaviour
{
    // Reaches the manager only through state.m_Depth, which callGUI sets during a pass. A lower
    // depth lies nearer the front: it gets input earlier and is painted later.
    int depth = 0;
    // Asked through usesLayout when an event is handled, not when the behaviour is added, so a
    // test may change it after Add.
    bool layout = true;
    bool usePress = false;
    bool declareWindow = false;
    std::vector<int> focusable; // hints asked with keyboard focus on every pass
    // Lives as long as the fake, so the control IDs handed out in one pass are still there for the
    // next event.
    ObjectGUIState list;
    // Linked into the manager's own list by Add, so the fake has to outlive the manager.
    ListNode<Behaviour> node;
};

// Owns the fakes. A fake's instance ID is its index plus one, so elements must not be removed or
// reordered during a test.
std::vector<FakeBehaviour*> g_Behaviours;
// One entry per callback in call order: "depth:type" for a behaviour and "window id:type" for a
// window function.
std::vector<std::string> g_Calls;

// Valid for IDs from 1 to the number of fakes: ID 1 is element 0. There is no range check, so ID 0
// or an ID past the end must not get here.
FakeBehaviour& Of(int32_t id)
{
    return *g_Behaviours[static_cast<size_t>(id - 1)];
}

class GUIManagerTest : public GUIFixture
{
protected:
    // Installs the client hooks over the fakes first and creates the manager last, so the manager
    // finds them in place from its first call.
    void SetUp() override
    {
        GUIFixture::SetUp();
        g_Behaviours.clear();
        g_Calls.clear();
        GUIClientCalls& calls = GetGUIClientCalls();
        // The Behaviour pointer is no real object but the instance ID cast to a pointer by Add.
        // Casting it back gives the ID; it must never be dereferenced.
        calls.instanceIDOf = [](Behaviour* b) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(b)); };
        calls.usesLayout = [](Behaviour* b)
        { return Of(static_cast<int32_t>(reinterpret_cast<intptr_t>(b))).layout; };
        calls.objectGUIStateOf = [](int32_t id) { return &Of(id).list; };
        calls.callGUI = [](int32_t id, int layoutMode, int)
        {
            FakeBehaviour& b = Of(id);
            GUIState& state = GetGUIState();
            InputEvent& event = *state.m_CurrentEvent;
            // Logged before usePress can change the type, so a press that this fake uses still
            // appears as "3:0" and not with the used type.
            g_Calls.push_back(std::to_string(b.depth) + ":" + std::to_string(event.type));
            // Binds the fake's own ID list to the state; the GetControlID calls below draw on it
            // until EndOnGUI.
            state.BeginOnGUI(b.list);
            // Set inside the pass because this is how the manager learns the depth: neither the
            // node nor the hook's return value carries it.
            state.m_Depth = b.depth;
            for (int hint : b.focusable)
                state.GetControlID(hint, 1);
            // Type 8 is the layout pass. The window is declared there only, and the manager calls
            // its function in the later passes by itself.
            if (b.declareWindow && event.type == 8)
            {
                GUIContent title;
                DoWindow(state, 1, Rectf(0, 0, 50, 50), reinterpret_cast<MonoObject*>(&g_Calls), title,
                         nullptr, nullptr, false, false);
            }
            // Changing the type in place is how a control uses an event; the return value below
            // and the caller's event both follow from it.
            if (b.usePress && event.type == InputEvent::kMouseDown)
                event.type = InputEvent::kUsed;
            state.EndOnGUI();
            (void)layoutMode;
            // Answers whether the event is used after the pass, which is also true for an event
            // that arrived already used.
            return event.type == InputEvent::kUsed;
        };
        SetGUIWindowDelegateCall(
            [](MonoObject*, int id, MonoObject*, int, float, float, MonoObject*) -> void*
            {
                g_Calls.push_back("window " + std::to_string(id) + ":" +
                                  std::to_string(GetGUIState().m_CurrentEvent->type));
                return nullptr;
            });
        CreateGUIManager();
    }
    // The manager goes first because its list still links the nodes inside the fakes; deleting the
    // fakes before it would leave it with dangling links.
    void TearDown() override
    {
        DestroyGUIManager();
        SetGUIWindowDelegateCall(nullptr);
        for (FakeBehaviour* b : g_Behaviours)
            delete b;
        g_Behaviours.clear();
        GUIFixture::TearDown();
    }
    // Each fake is allocated on its own, so neither the returned reference nor the linked node
    // moves when the vector grows.
    FakeBehaviour& Add(int depth)
    {
        FakeBehaviour* b = new FakeBehaviour();
        b->depth = depth;
        g_Behaviours.push_back(b);
        // Runs after push_back, so the size is already the new fake's ID: the first fake gets 1,
        // the second 2, matching the lookup in Of.
        b->node.SetData(reinterpret_cast<Behaviour*>(static_cast<intptr_t>(g_Behaviours.size())));
        GetGUIManager()->AddGUIObject(b->node);
        return *b;
    }
    static InputEvent Make(int type, char16_t character = 0, int modifiers = 0)
    {
        InputEvent event;
        event.type = type;
        event.character = character;
        event.modifiers = modifiers;
        return event;
    }
};

// Adds the depths as 5, -1, 0 so that list order and depth order differ, and a pass that used the
// wrong one would show in the log.
TEST_F(GUIManagerTest, InputGoesFrontToBackWithTheWindowsBeforePositiveDepthsAndRepaintTheOtherWay)
{
    Add(5);
    Add(-1).declareWindow = true;
    Add(0);
    InputEvent press = Make(InputEvent::kMouseDown);
    press.mousePosition[0] = press.mousePosition[1] = 500.0f; // outside the window
    GetGUIManager()->DoGUIEvent(press, true);
    // The layout pass in list order, then the input by depth: -1, 0, the windows, 5.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"5:8", "-1:8", "0:8", "window 1:8", "-1:0", "0:0", "5:0"}));

    g_Calls.clear();
    // The repaint paints the lowest depth last and so on top. The window function now sees type 7
    // although the mouse was outside the window: a repaint does not depend on the mouse.
    GetGUIManager()->Repaint();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"5:8", "-1:8", "0:8", "window 1:8", "5:7", "window 1:7",
                                                 "0:7", "-1:7"}));
}

TEST_F(GUIManagerTest, MouseMovesStayQueuedUsedEventsLeaveAndOthersStay)
{
    Add(0).usePress = true;
    InputEventQueue queue;
    queue.AddEvent(Make(InputEvent::kMouseMove));
    queue.AddEvent(Make(InputEvent::kMouseDown));
    queue.AddEvent(Make(InputEvent::kKeyDown, 'a'));
    GetGUIManager()->DoGUIEvents(queue);
    // An ASSERT, since GetEvent(0) and GetEvent(1) below need both entries. Of three events the
    // press was used and left; the key stays because usePress reacts to presses only.
    ASSERT_EQ(queue.GetEventCount(), 2);
    EXPECT_EQ(queue.GetEvent(0).type, InputEvent::kMouseMove);
    EXPECT_EQ(queue.GetEvent(1).type, InputEvent::kKeyDown);
    // The move never reached OnGUI.
    for (const std::string& call : g_Calls)
        EXPECT_EQ(call.find(":2"), std::string::npos) << call;
}

TEST_F(GUIManagerTest, QueuedEventsOfAnyTypePassThroughTheFilterAndStayUnlessUsed)
{
    FakeBehaviour& b = Add(0);
    b.focusable = {1, 2};
    InputEventQueue queue;
    // (The queue itself refuses 11 and 16.)
    const int types[] = {-7, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 17, 1000, -2147483647 - 1};
    for (int type : types)
    {
        // Character 9 is Tab, so the event of type 4, a key press, also takes the Tab path with
        // two focusable controls. The count below shows that it stays in the queue all the same.
        InputEvent event = Make(type, 9);
        // Far outside the root clip on both axes, so the clip and window code also has to cope
        // with extreme coordinates.
        event.mousePosition[0] = 1.0e30f;
        event.mousePosition[1] = -1.0e30f;
        queue.AddEvent(event);
    }
    GetGUIManager()->DoGUIEvents(queue);
    // The fake controls use nothing: only the used event (12) leaves the queue.
    EXPECT_EQ(queue.GetEventCount(), static_cast<int>(std::size(types)) - 1);
    // The count alone could hide a wrong removal, so each event that stayed is checked as well: 19
    // types went in and 18 remain.
    for (int i = 0; i < queue.GetEventCount(); ++i)
        EXPECT_NE(queue.GetEvent(i).type, InputEvent::kUsed);
}

TEST_F(GUIManagerTest, AnUnusedPressClearsTheKeyboardFocusAndAUsedOneKeepsIt)
{
    FakeBehaviour& b = Add(0);
    for (bool used : {true, false})
    {
        SCOPED_TRACE(used ? "used" : "unused");
        // The same fake serves both rounds, so the flag has to be set again in each.
        b.usePress = used;
        // Focus is kept by the manager between events.
        GetGUIState().m_KeyboardControl = 0;
        InputEvent key = Make(InputEvent::kKeyDown, 'x');
        GetGUIManager()->DoGUIEvent(key, true);
        // Written after the key event, so nothing in that pass can change it. The value 9 belongs
        // to no control, as this fake asks for none; it only has to be recognisable afterwards.
        const_cast<GUIKeyboardState&>(GetGUIManager()->GetKeyboardState()).m_KeyboardControl = 9;
        InputEvent press = Make(InputEvent::kMouseDown);
        GetGUIManager()->DoGUIEvent(press, true);
        EXPECT_EQ(GetGUIManager()->GetKeyboardState().m_KeyboardControl, used ? 9 : 0);
        // The event is taken by reference, so the caller sees whether a behaviour used it.
        EXPECT_EQ(press.type, used ? InputEvent::kUsed : InputEvent::kMouseDown);
    }
}

TEST_F(GUIManagerTest, TabAndShiftTabMoveTheFocusWhenNoControlUsedTheKey)
{
    FakeBehaviour& b = Add(0);
    b.focusable = {11, 12, 13};
    InputEvent repaint = Make(InputEvent::kRepaint);
    // Runs one pass first so that the three hints get their control IDs; before it the fake's list
    // has no entries to read.
    GetGUIManager()->DoGUIEvent(repaint, false);
    const int a = b.list.m_IDs[0].id, c = b.list.m_IDs[2].id;
    // Focus starts on the last of the three controls, so the Tab has to wrap round to the first,
    // and Shift+Tab from there has to wrap back to the last.
    const_cast<GUIKeyboardState&>(GetGUIManager()->GetKeyboardState()).m_KeyboardControl = c;
    InputEvent tab = Make(InputEvent::kKeyDown, 9);
    GetGUIManager()->DoGUIEvent(tab, true);
    EXPECT_EQ(GetGUIManager()->GetKeyboardState().m_KeyboardControl, a);
    InputEvent back = Make(InputEvent::kKeyDown, 9, InputEvent::kShift);
    GetGUIManager()->DoGUIEvent(back, true);
    EXPECT_EQ(GetGUIManager()->GetKeyboardState().m_KeyboardControl, c);
}

// By depth alone the behaviour at 0 would get the press before the one at 3. The log starts with
// "3:0" because the one without layout runs ahead of the layout pass.
TEST_F(GUIManagerTest, ABehaviourWithoutLayoutGetsInputFirstAndStopsTheOthersByUsingIt)
{
    Add(0);
    FakeBehaviour& plain = Add(3);
    plain.layout = false;
    plain.usePress = true;
    InputEvent press = Make(InputEvent::kMouseDown);
    GetGUIManager()->DoGUIEvent(press, true);
    // The plain behaviour ran with the press and used it; the layout pass still ran, the event
    // pass did not.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"3:0", "0:8"}));
    EXPECT_EQ(press.type, InputEvent::kUsed);
}

TEST_F(GUIManagerTest, ALockedCursorHidesTheMouseAndAnOpenDialogTakesEveryEvent)
{
    Add(0);
    FakeBehaviour& dialog = Add(4);
    static int32_t s_Dialog = 0;
    static float s_SeenX = 0.0f;
    // The hooks are plain function pointers, so their lambdas cannot capture locals and read
    // statics instead. Statics outlive the test, hence the reset.
    s_Dialog = 0;
    GetGUIClientCalls().cursorLockState = [] { return 1; };
    GetGUIClientCalls().authorizationDialog = [] { return s_Dialog; };
    GetGUIManagedCalls().makeMasterEventCurrent = [] {};
    GUIClientCalls& calls = GetGUIClientCalls();
    static bool (*s_Record)(int32_t, int, int) = nullptr;
    // Keeps the fixture's hook so that the replacement below can add its reading of the mouse and
    // still log and run the fake.
    s_Record = calls.callGUI;
    calls.callGUI = [](int32_t id, int layout, int skin)
    {
        s_SeenX = GetGUIState().m_CurrentEvent->mousePosition[0];
        return s_Record(id, layout, skin);
    };
    InputEvent press = Make(InputEvent::kMouseDown);
    press.mousePosition[0] = 30.0f;
    GetGUIManager()->DoGUIEvent(press, true);
    // The event carried x = 30, but with the lock state at 1 OnGUI sees -10000, away from any
    // control. The value comes from the last OnGUI call of the event.
    EXPECT_EQ(s_SeenX, -10000.0f);

    g_Calls.clear();
    s_Dialog = 2; // the second fake behaviour
    InputEvent key = Make(InputEvent::kKeyDown, 'k');
    GetGUIManager()->DoGUIEvent(key, true);
    // Only the behaviour whose ID the dialog hook returns gets the layout and the key pass; the
    // one at depth 0, otherwise first in line, gets neither.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"4:8", "4:4"}));
    (void)dialog;
}

// The empty case: the event comes back with its type unchanged, and the manager reports no use of
// the mouse.
TEST_F(GUIManagerTest, WithoutBehavioursNothingRunsAndTheMouseIsNotUsed)
{
    InputEvent press = Make(InputEvent::kMouseDown);
    GetGUIManager()->DoGUIEvent(press, true);
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_FALSE(GetGUIManager()->GetMouseUsed());
    EXPECT_EQ(press.type, InputEvent::kMouseDown);
}

TEST_F(GUIManagerTest, TheSortedListNodesComeFromThePoolOfTheirOwnSize)
{
    Add(0);
    InputEvent repaint = Make(InputEvent::kRepaint);
    GetGUIManager()->DoGUIEvent(repaint, false);
    // The repaint above comes first so that a pass has filled the sorted list; the ASSERT makes
    // sure a node exists before its pool is looked at.
    ASSERT_EQ(GetGUIManager()->GetSortedObjects().size(), 1u);
    MemoryPool& pool = GetGUIObjectWrapperPool(0);
    // A list node holds two links and the wrapper (8 bytes): 24 bytes on a 64-bit build.
    EXPECT_EQ(pool.GetBlockSize(), 2 * sizeof(void*) + sizeof(GUIObjectWrapper));
    EXPECT_EQ(pool.GetBubbleSize(), 32768u);
}
} // namespace
