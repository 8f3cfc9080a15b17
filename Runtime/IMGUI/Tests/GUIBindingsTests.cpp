// The style and state internal calls, called from a C# script: record defaults and fields,
// offset arithmetic, the refusals (null records, indices, foreign event pointers), borrowed
// records that their borrower's Cleanup leaves alone, the GUI state's values, the cursor
// flash speed; the label, button and toggle, windows and their layout, the clip stack, the
// clipboard and text-field flag, the skins, and a style's drawing and measuring.

#include "Platform/Win32/Window.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/Foundation/Interfaces/ObjectGUIState.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIBindings.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/PlayerShell/Input/InputEventQueue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <set>
#include <sstream>
#include <string>

namespace
{
class GUIBindingsTest : public monotest::ScriptingFixture
{
protected:
    void SetUp() override
    {
        monotest::ScriptingFixture::SetUp();
        if (GetGUIStatePtr() == nullptr)
            CreateGUIState();
        for (const BindingTable* table :
             {&GetEventBindingTable(), &GetGUIBindingTable(), &GetGUILayoutUtilityBindingTable(),
              &GetGUISettingsBindingTable(), &GetGUIStyleBindingTable(), &GetGUIUtilityBindingTable()})
            RegisterBindingTable(*table);
        probe = ScriptClass("GUIBindingProbe");
        ASSERT_NE(probe, nullptr);
    }
    void TearDown() override { win32::SetCaretBlinkTimeForTests(0, false); }

    std::string Call(const char* method) { return monotest::CallForString(probe, method, {}); }

    MonoClass* probe = nullptr;
};

TEST_F(GUIBindingsTest, StylesOffsetsAndStatesKeepTheirFields)
{
    const struct
    {
        const char* method;
        const char* expected;
    } cases[] = {
        // rich text, stretch width, stretch height, word wrap, font size, alignment, name
        // length, normal text alpha, border left
        {"NewStyle", "True True False False 0 0 0 1 0"},
        {"StyleFields", "box 3 8 True 1 1.5 -2 40 12.5 False True 14 2 False 7 0.5"},
        {"Offsets", "9 17 33 47 | 10 20 30 40 | 3 7"},
        {"AssignIntoStyle", "RectOffset (l:5 r:6 t:7 b:8) 1 0"},
        {"Font", "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call(c.method), c.expected) << c.method;
}

TEST_F(GUIBindingsTest, BadIndicesAndNullRecordsRaise)
{
    const std::string range = "ArgumentException: The style state index ";
    EXPECT_EQ(Call("BadIndices"),
              range + "8 is outside 0 to 7 | " + range +
                  "-1 is outside 0 to 7 | ArgumentException: The rect offset index 4 is outside 0 "
                  "to 3 | ArgumentException: The rect offset index -1 is outside 0 to 3 | " +
                  range + "8 is outside 0 to 7");
    EXPECT_EQ(Call("NullRecords"), "NullReferenceException: GetRef | NullReferenceException: GetRef | "
                                   "NullReferenceException: GetRef | NullReferenceException: GetRef | "
                                   "NullReferenceException: GetRef");
}

TEST_F(GUIBindingsTest, CleanupOfARecordInsideAStyleFreesNothing)
{
    // Under the address sanitizer a freed interior pointer would abort here.
    EXPECT_EQ(Call("BorrowedCleanup"), "9 1");
}

TEST_F(GUIBindingsTest, EventRecordsCopyUseAndPop)
{
    EXPECT_EQ(Call("EventRecord"), "[] 11 | Paste 3 4 -1 2 2 5 0.5 3 z 32 | 12 12");
    InputEventQueue& queue = GetGUIEventQueue();
    InputEvent ignored;
    while (queue.PopEvent(ignored))
    {
    }
    EXPECT_EQ(Call("PopEmpty"), "False 0 5 keep 11");
}

TEST_F(GUIBindingsTest, OnlyLiveRecordsCanBeAdoptedAndABorrowerFreesNothing)
{
    EXPECT_EQ(Call("AdoptPointers"), "ArgumentException: The pointer is not an event record | none 4 | 4 | "
                                     "ArgumentException: The pointer is not an event record");
}

TEST_F(GUIBindingsTest, GUIStateValuesTooltipsAndPermanentIDs)
{
    EXPECT_EQ(Call("GUIState"), "null tip 1 | 0.5 False True -3 77 12");
    EXPECT_EQ(GetGUIState().m_Enabled, 1);
}

TEST_F(GUIBindingsTest, CursorFlashSpeedFollowsTheCaretBlinkTime)
{
    // The script prints the float so that it reads back exactly ("R" format).
    const struct
    {
        uint32_t blink;
        bool active;
        float expected;
    } cases[] = {{0, false, 1000.0f / 530.0f},
                 {4294967295u, true, 1000.0f / 4294967295.0f},
                 {0, true, std::numeric_limits<float>::infinity()},
                 {250, true, 4.0f}};
    for (const auto& c : cases)
    {
        win32::SetCaretBlinkTimeForTests(c.blink, c.active);
        const std::string printed = Call("FlashSpeed");
        const float speed = printed == "infinity" ? std::numeric_limits<float>::infinity()
                                                  : std::strtof(printed.c_str(), nullptr);
        EXPECT_EQ(speed, c.expected) << c.blink << " printed " << printed;
    }
}

namespace
{
double g_FakeRealtime = 0.0;
double FakeRealtime()
{
    return g_FakeRealtime;
}
} // namespace

TEST_F(GUIBindingsTest, CursorFlashOffsetIsTheTimeOfTheLastPressOrKey)
{
    // The module's start-up may have made the process's manager: the test runs on a fresh one
    // and leaves a fresh one behind (its last input time 0), as a later test expects.
    const bool existed = GetGUIManager() != nullptr;
    DestroyGUIManager();
    CreateGUIManager();
    const GUIClientCalls saved = GetGUIClientCalls();
    GetGUIClientCalls().realtime = &FakeRealtime;
    // Each row queues one event at a new time; moves and other events leave the offset alone.
    const struct
    {
        const char* name;
        int type;
        double time;
        const char* expected;
    } cases[] = {
        {"a mouse press", InputEvent::kMouseDown, 12.5, "12.5"},
        {"a mouse move", InputEvent::kMouseMove, 13.0, "12.5"},
        {"a key press", InputEvent::kKeyDown, 20.25, "20.25"},
        {"a scroll", InputEvent::kScrollWheel, 21.0, "20.25"},
        {"a mouse release", InputEvent::kMouseUp, 30.75, "30.75"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_FakeRealtime = c.time;
        InputEventQueue queue;
        InputEvent event;
        event.type = c.type;
        queue.AddEvent(event);
        GetGUIManager()->DoGUIEvents(queue);
        EXPECT_EQ(Call("FlashOffset"), c.expected);
    }
    GetGUIClientCalls() = saved;
    DestroyGUIManager();
    if (existed)
        CreateGUIManager();
}

// A fresh GUI state per test, with the current event and (for a pass) the root clip group set.
class GUIControlBindingsTest : public GUIBindingsTest
{
protected:
    void SetUp() override
    {
        GUIBindingsTest::SetUp();
        GetGUIClientCalls() = GUIClientCalls();
        DestroyGUIState();
        CreateGUIState();
        logcapture::Lines().clear();
    }
    void TearDown() override
    {
        DestroyGUIState();
        CreateGUIState();
        GetGUIClientCalls() = GUIClientCalls();
        GUIBindingsTest::TearDown();
    }
    void SetEvent(int type, float x, float y)
    {
        InputEvent event;
        event.type = type;
        event.mousePosition[0] = x;
        event.mousePosition[1] = y;
        GetGUIState().SetEvent(event);
    }
    void BeginPass(int type, float x, float y)
    {
        SetEvent(type, x, y);
        GetGUIState().m_Clip.BeginOnGUI(GetGUIState().GetCurrentEvent());
    }
    int CountLogged(const std::string& text)
    {
        int count = 0;
        for (const std::string& line : logcapture::Lines())
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    std::string CallWith(const char* method, std::vector<void*> arguments)
    {
        return monotest::CallForString(probe, method, std::move(arguments));
    }
};

TEST_F(GUIControlBindingsTest, ARepaintDrawsLabelAndButtonAndTheButtonTakesOneControlID)
{
    BeginPass(InputEvent::kRepaint, 5.0f, 5.0f);
    EXPECT_EQ(Call("RepaintControls"), "label tip | null | button tip False 2 | NullReferenceException: "
                                       "GetRef | NullReferenceException: GetRef");
    EXPECT_EQ(CountLogged("GUIContent is null. Use GUIContent.none."), 1);
}

TEST_F(GUIControlBindingsTest, AButtonFiresOnTheReleaseInsideAndAToggleFlips)
{
    // One behaviour's passes: the button keeps its control ID from pass to pass.
    ObjectGUIState list;
    auto pass = [&](int type, float x, const char* method, std::vector<void*> arguments = {})
    {
        BeginPass(type, x, 5.0f);
        GetGUIState().BeginOnGUI(list);
        const std::string printed = CallWith(method, std::move(arguments));
        GetGUIState().EndOnGUI();
        GetGUIState().m_Clip.EndThroughException();
        return printed;
    };
    const std::string press = pass(InputEvent::kMouseDown, 5.0f, "PressButton");
    ASSERT_EQ(press.substr(0, 6), "False ");
    const int hot = std::stoi(press.substr(6));
    EXPECT_GT(hot, 0);
    EXPECT_EQ(GetGUIState().GetCurrentEvent().type, InputEvent::kUsed);
    EXPECT_EQ(pass(InputEvent::kMouseUp, 5.0f, "PressButton"), "True 0");
    EXPECT_EQ(GetGUIState().m_Changed, 1);
    // Released outside: no press.
    pass(InputEvent::kMouseDown, 5.0f, "PressButton");
    EXPECT_EQ(pass(InputEvent::kMouseUp, 500.0f, "PressButton"), "False 0");

    int id = 600;
    bool value = true;
    EXPECT_EQ(pass(InputEvent::kMouseDown, 5.0f, "PressToggle", {&id, &value}), "True 600");
    EXPECT_EQ(pass(InputEvent::kMouseUp, 5.0f, "PressToggle", {&id, &value}), "False 0");
    EXPECT_EQ(pass(InputEvent::kMouseMove, 5.0f, "PressToggle", {&id, &value}), "True 0");
}

TEST_F(GUIControlBindingsTest, WindowsKeepTheirRectanglesMovesAndTheModalWindow)
{
    SetEvent(8, 0.0f, 0.0f); // layout
    // Without windows every rectangle is zero; a moved window keeps its moved rectangle once;
    // the bounds enclose both windows and the modal one.
    EXPECT_EQ(Call("Windows"), "0 0 0 0 0 0 0 0 | 10 20 30 40 | 0 0 30 40 0 0 30 40 10 20 30 40 | "
                               "1 2 109 58 | False True 1 2 3 4");
    ASSERT_NE(GetGUIState().m_Windows, nullptr);
    EXPECT_EQ(GetGUIState().m_Windows->m_FocusedWindow, -1);
    EXPECT_EQ(CountLogged("Dragwindow can only be called within a window callback"), 1);
    // Brought to the front: one depth below every other listed window.
    const GUIWindow* two = GetGUIState().m_Windows->FindWindow(2);
    const GUIWindow* one = GetGUIState().m_Windows->FindWindow(1);
    ASSERT_TRUE(two != nullptr && one != nullptr);
    EXPECT_LT(two->m_Depth, one->m_Depth);
}

TEST_F(GUIControlBindingsTest, TheClipStackConvertsPushesAndRefusesAFlatMatrix)
{
    BeginPass(InputEvent::kMouseMove, 120.0f, 80.0f);
    const std::string printed = Call("Clip");
    // The group at (100, 50) moves points and rectangles; its rectangles (pushed, cut, visible);
    // the absolute mouse position is the pass's; a doubled x axis with an offset of 5.
    const std::string group =
        " | 120 80 20 30 101 52 3 4 1 2 3 4 | 100 50 200 100 100 50 200 100 0 0 200 100 | ";
    EXPECT_NE(printed.find(group), std::string::npos) << printed;
    EXPECT_NE(printed.find("| 120 80 | 7 1 2 5 True"), std::string::npos) << printed;
    EXPECT_EQ(CountLogged("Ignoring invalid matrix assinged to GUI.matrix"), 1);
    EXPECT_EQ(GetGUIState().m_Clip.GetCount(), 1u);
}

TEST_F(GUIControlBindingsTest, TheClipboardAndTextFieldFlagGoThroughThePlayersCalls)
{
    // Not installed: the clipboard reads empty and the flag false.
    EXPECT_EQ(Call("CopyBufferAndTextField"), "[] 0 False False");
    static std::string clipboard;
    static bool textField = false;
    GUIClientCalls& calls = GetGUIClientCalls();
    calls.getCopyBuffer = [] { return clipboard; };
    calls.setCopyBuffer = [](const std::string& text) { clipboard = text; };
    calls.getTextFieldInput = [] { return textField; };
    calls.setTextFieldInput = [](bool value) { textField = value; };
    EXPECT_EQ(Call("CopyBufferAndTextField"), "[caf\u00e9 \u4e2d] 6 True False");
    EXPECT_EQ(clipboard, "caf\xc3\xa9 \xe4\xb8\xad");
}

TEST_F(GUIControlBindingsTest, OnlySkinZeroIsBuiltinAndTheSkinModeIsIgnored)
{
    EXPECT_EQ(Call("Skins"), "null same");
}

TEST_F(GUIControlBindingsTest, AStyleMeasuresAContentWithItsFixedSize)
{
    // A fixed size is the measure whatever the padding; without a text module nothing fits and a
    // cursor cannot be placed; a style without a record raises; a null content is measured empty.
    EXPECT_EQ(Call("Measure"), "50 20 20 50 50 | 0 0 0 0 | NullReferenceException: GetRef | none");
    EXPECT_EQ(CountLogged("GUIContent is null. Use GUIContent.none."), 1);
}

TEST_F(GUIControlBindingsTest, AStyleDrawsOnRepaintAndThePrefixLabelUsesItsOwnContent)
{
    BeginPass(InputEvent::kRepaint, 5.0f, 5.0f);
    EXPECT_EQ(Call("Draw"), "control tip | prefix tip | 0 | NullReferenceException: GetRef");
    // The prefix label's content stays in the second scratch record.
    EXPECT_EQ(GetTempGUIContent2().m_Tooltip.length(), 10u);
}

TEST_F(GUIBindingsTest, EveryDeclaredInternalCallHasANativeAndEveryNativeADeclaration)
{
    // The module's tables in their registration order, with the names of each.
    const struct
    {
        const char* name;
        const BindingTable* table;
        int count;
    } tables[] = {{"Event", &GetEventBindingTable(), 30},
                  {"GUI", &GetGUIBindingTable(), 35},
                  {"GUILayoutUtility", &GetGUILayoutUtilityBindingTable(), 3},
                  {"GUISettings", &GetGUISettingsBindingTable(), 1},
                  // 71 with the five record calls the scripting bridge registers
                  {"GUIStyle", &GetGUIStyleBindingTable(), 66},
                  {"GUIUtility and GUIClip", &GetGUIUtilityBindingTable(), 35}};
    std::set<std::string> native;
    for (const auto& t : tables)
    {
        EXPECT_EQ(CountBindingTable(*t.table), t.count) << t.name;
        for (int i = 0; t.table->names[i] != nullptr; ++i)
        {
            EXPECT_NE(t.table->functions[i], nullptr) << t.table->names[i];
            EXPECT_TRUE(native.insert(t.table->names[i]).second) << "twice: " << t.table->names[i];
        }
    }
    // Made and freed by the scripting bridge's structured types.
    for (const char* bridge : {"ZelvaEngine.GUIStyle::Init", "ZelvaEngine.GUIStyle::InitCopy",
                               "ZelvaEngine.GUIStyle::Cleanup", "ZelvaEngine.RectOffset::Init",
                               "ZelvaEngine.RectOffset::Cleanup"})
        native.insert(bridge);

    std::set<std::string> declared;
    std::istringstream words(Call("DeclaredInternalCalls"));
    for (std::string name; words >> name;)
        declared.insert(name);
    for (const std::string& name : declared)
        EXPECT_TRUE(native.count(name)) << "declared without a native: " << name;
    for (const std::string& name : native)
        EXPECT_TRUE(declared.count(name)) << "native without a declaration: " << name;
}
} // namespace
