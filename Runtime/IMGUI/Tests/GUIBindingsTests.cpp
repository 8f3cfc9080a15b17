// The style and state internal calls, called from a C# script: record defaults and fields,
// offset arithmetic, the refusals (null records, indices, foreign event pointers), borrowed
// records that their borrower's Cleanup leaves alone, the GUI state's values and the cursor
// flash speed.

#include "Platform/Win32/Window.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIBindings.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/WindowsPlayer/Input/InputEventQueue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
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
             {&GetEventBindingTable(), &GetGUIBindingTable(), &GetGUISettingsBindingTable(),
              &GetGUIStyleBindingTable(), &GetGUIUtilityBindingTable()})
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
} // namespace
