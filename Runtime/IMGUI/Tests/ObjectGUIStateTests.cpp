// Control IDs kept from pass to pass while the order holds, the used event, IDs outside a pass,
// Tab bookkeeping and the focus search, control names.

#include "Runtime/IMGUI/Tests/IMGUITestSupport.h"
#include "Runtime/Foundation/Interfaces/ObjectGUIState.h"

#include <vector>

namespace
{
using imguitest::GUIFixture;

const int kA = 101, kB = 102, kC = 103, kX = 999;

// SetUp gives each test a fresh GUIState, and the literal IDs in the expectations rely on that:
// the first permanent ID is 1.
class ControlIDTest : public GUIFixture
{
protected:
    // One pass of the list asking for the hints in order (keyboard-focusable when asked).
    std::vector<int> Pass(ObjectGUIState& list, const std::vector<int>& hints, int focusType = 0)
    {
        // BeginOnGUI and EndOnGUI bracket one pass. The list belongs to the caller, so its entries
        // survive and the next call can match against them.
        State().BeginOnGUI(list);
        std::vector<int> ids;
        for (int hint : hints)
            ids.push_back(State().GetControlID(hint, focusType));
        State().EndOnGUI();
        return ids;
    }
};

// The mixed pass shows how matching moves forward only. A matches entry 1, X is not found and is
// appended as 4, and the old B and C now lie behind the mark, so they are appended as 5 and 6. On
// the repeat, X is found at 4 by skipping the old B and C, and the rest follows in order.
TEST_F(ControlIDTest, TheSameOrderKeepsItsIDsAndADifferentControlMakesItAndTheRestNew)
{
    ObjectGUIState list;
    const std::vector<int> first = Pass(list, {kA, kB, kC});
    EXPECT_EQ(first, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Pass(list, {kA, kB, kC}), first);
    // X breaks the sequence: A keeps its ID, X, B and C get fresh ones appended.
    EXPECT_EQ(Pass(list, {kA, kX, kB, kC}), (std::vector<int>{1, 4, 5, 6}));
    EXPECT_EQ(list.m_IDs.size(), 6u);
    // The list only grows: the same mixed order now finds its own entries again.
    EXPECT_EQ(Pass(list, {kA, kX, kB, kC}), (std::vector<int>{1, 4, 5, 6}));
}

// The mark staying at 0 matters: once the event is a repaint again, the same request still finds
// the first entry and gets ID 1 rather than being taken for the second control.
TEST_F(ControlIDTest, AUsedEventAnswersMinusOneWithoutAdvancing)
{
    ObjectGUIState list;
    Pass(list, {kA, kB});
    SetEvent(InputEvent::kUsed);
    State().BeginOnGUI(list);
    EXPECT_EQ(State().GetControlID(kA, 0), -1);
    EXPECT_EQ(list.m_Mark, 0);
    SetEvent(InputEvent::kRepaint);
    EXPECT_EQ(State().GetControlID(kA, 0), 1);
    State().EndOnGUI();
}

// With no list to match against, the same hint gets 1 and then 2. The pending name stays queued,
// since there is no pass in which it could be attached.
TEST_F(ControlIDTest, OutsideAPassTheNextPermanentIDIsHandedOutAndAPendingNameIgnored)
{
    State().SetNextControlName("field");
    EXPECT_EQ(State().GetControlID(kA, 1), 1);
    EXPECT_EQ(State().GetControlID(kA, 1), 2);
    EXPECT_EQ(State().m_NamedControls, nullptr);
    ASSERT_NE(State().m_NextControlName, nullptr);
    EXPECT_EQ(*State().m_NextControlName, "field");
    EXPECT_EQ(State().GetPermanentControlID(), 3);
}

// A rectangle of -1 marks an entry whose position was not stored.
TEST_F(ControlIDTest, TheRectangleIsStoredForFocusableControlsOutsideLayoutAndUsedEvents)
{
    struct Case
    {
        const char* name;
        int eventType;
        int focusType;
        bool stored;
    } cases[] = {
        {"repaint, focusable", InputEvent::kRepaint, 1, true},
        {"layout", 8, 1, false},
        {"passive", InputEvent::kRepaint, 2, false},
        {"not focusable", InputEvent::kRepaint, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new list per case leaves exactly one entry, so an earlier case cannot supply the
        // rectangle.
        ObjectGUIState list;
        SetEvent(c.eventType);
        State().BeginOnGUI(list);
        State().GetControlID(kA, c.focusType, Rectf(1.0f, 2.0f, 3.0f, 4.0f));
        State().EndOnGUI();
        ASSERT_EQ(list.m_IDs.size(), 1u);
        EXPECT_EQ(list.m_IDs[0].rect.x, c.stored ? 1.0f : -1.0f);
        EXPECT_EQ(list.m_IDs[0].rect.height, c.stored ? 4.0f : -1.0f);
    }
}

// Character 9 is Tab. CycleKeyboardFocus works from what the last pass recorded around the focused
// control, so the list is passed again after each change of focus. A neighbour of -1 means that
// the list ends there, which is what causes the wrap.
TEST_F(ControlIDTest, TabFromTheLastControlWrapsToTheFirstAndShiftTabFromTheFirstToTheLast)
{
    ObjectGUIState list;
    const std::vector<int> ids = Pass(list, {kA, kB, kC}, 1);
    SetEvent(InputEvent::kKeyDown, 0, 0, 9);
    State().m_KeyboardControl = ids[2];
    Pass(list, {kA, kB, kC}, 1);
    EXPECT_TRUE(list.m_HasKeyboardControl);
    EXPECT_EQ(list.m_NextKeyboardControl, -1);
    EXPECT_EQ(list.m_PreviousKeyboardControl, ids[1]);
    State().CycleKeyboardFocus({&list}, true);
    EXPECT_EQ(State().m_KeyboardControl, ids[0]);

    Pass(list, {kA, kB, kC}, 1);
    EXPECT_EQ(list.m_PreviousKeyboardControl, -1);
    EXPECT_EQ(list.m_NextKeyboardControl, ids[1]);
    State().CycleKeyboardFocus({&list}, false);
    EXPECT_EQ(State().m_KeyboardControl, ids[2]);
}

// Focus sits on the last control of the front list. The empty list offers nothing focusable and is
// stepped over, so the back list's first control is next.
TEST_F(ControlIDTest, FocusMovesAcrossListsAndStaysZeroWithoutFocusableControls)
{
    ObjectGUIState front, back, empty;
    const std::vector<int> frontIDs = Pass(front, {kA, kB}, 1);
    const std::vector<int> backIDs = Pass(back, {kC}, 1);
    SetEvent(InputEvent::kKeyDown, 0, 0, 9);
    State().m_KeyboardControl = frontIDs[1];
    Pass(front, {kA, kB}, 1);
    Pass(back, {kC}, 1);
    Pass(empty, {kX}, 0);
    State().CycleKeyboardFocus({&front, &empty, &back}, true);
    EXPECT_EQ(State().m_KeyboardControl, backIDs[0]);

    State().m_KeyboardControl = 0;
    Pass(empty, {kX}, 0);
    State().CycleKeyboardFocus({&empty}, true);
    EXPECT_EQ(State().m_KeyboardControl, 0);
}

// The value -1 means that no focusable control was recorded.
TEST_F(ControlIDTest, KeyPressesOfADisabledGUIKeepNoTabBookkeeping)
{
    ObjectGUIState list;
    SetEvent(InputEvent::kKeyDown, 0, 0, 9);
    State().BeginOnGUI(list);
    State().m_Enabled = 0;
    State().GetControlID(kA, 1);
    State().EndOnGUI();
    EXPECT_EQ(list.m_FirstKeyboardControl, -1);
    EXPECT_EQ(list.m_LastKeyboardControl, -1);
}

TEST_F(ControlIDTest, NamesMoveToTheirLatestControlAndAControlKeepsOneName)
{
    ObjectGUIState list;
    State().BeginOnGUI(list);
    State().SetNextControlName("first");
    const int a = State().GetControlID(kA, 1);
    State().SetNextControlName("second");
    const int b = State().GetControlID(kB, 1);
    // A passive request leaves the name for the next control.
    State().SetNextControlName("first");
    // Had this request consumed the name, "first" would belong to X and not to C.
    State().GetControlID(kX, 2);
    const int c = State().GetControlID(kC, 1);
    State().EndOnGUI();
    ASSERT_NE(State().m_NamedControls, nullptr);
    EXPECT_EQ(State().m_NamedControls->at("first").controlID, c);
    EXPECT_EQ(State().m_NamedControls->at("first").windowID, -1);
    EXPECT_EQ(State().m_NamedControls->at("second").controlID, b);

    // Naming b again removes its old name.
    State().BeginOnGUI(list);
    State().GetControlID(kA, 1);
    State().SetNextControlName("third");
    State().GetControlID(kB, 1);
    State().EndOnGUI();
    EXPECT_EQ(State().m_NamedControls->count("second"), 0u);
    EXPECT_EQ(State().m_NamedControls->at("third").controlID, b);

    EXPECT_EQ(State().GetNameOfFocusedControl(), "");
    State().FocusControl("third");
    EXPECT_EQ(State().m_KeyboardControl, b);
    EXPECT_EQ(State().GetNameOfFocusedControl(), "third");
    // An unknown name clears the focus instead of leaving it on b.
    State().FocusControl("missing");
    EXPECT_EQ(State().m_KeyboardControl, 0);
    EXPECT_NE(a, 0);
}
} // namespace
