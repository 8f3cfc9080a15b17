#include "Runtime/WindowsPlayer/Input/InputManager.h"

#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>

namespace
{
double g_Clock = 0.0;
double Clock()
{
    return g_Clock;
}

class InputManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Object::StaticInitialize();
        InputManager::RegisterClass();
        TimeManager::RegisterClass();
        m_Input = static_cast<InputManager*>(
            Object::Produce(InputManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        StoreManagerInContext(ManagerContext::kInputManager, m_Input);
        g_Clock = 0.0;
        TimeManager::SetRealtimeSource(&Clock);
        m_Time = static_cast<TimeManager*>(
            Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        StoreManagerInContext(ManagerContext::kTimeManager, m_Time);
        // Frames of 0.1 s: after the reset frame and the first frame after it, real time drives
        // the clock.
        m_Time->Update();
        m_Time->Update();
    }

    void TearDown() override
    {
        StoreManagerInContext(ManagerContext::kInputManager, nullptr);
        StoreManagerInContext(ManagerContext::kTimeManager, nullptr);
        Object::DestroySingleObject(m_Input);
        Object::DestroySingleObject(m_Time);
        TimeManager::SetRealtimeSource(nullptr);
    }

    // One frame of 0.1 s: the time advances, the axes update, the frame ends.
    void Frame()
    {
        g_Clock += 0.1;
        m_Time->Update();
        m_Input->ProcessInput();
        m_Input->InputEndFrame();
    }

    InputAxis* FindAxis(const char* name, int type)
    {
        for (InputAxis& axis : m_Input->GetAxes())
            if (axis.GetName() == name && axis.type == type)
                return &axis;
        return nullptr;
    }

    InputManager* m_Input = nullptr;
    TimeManager* m_Time = nullptr;
};

TEST(KeyNamesTest, CodesAndNamesFollowTheFixedTable)
{
    const struct
    {
        int code;
        const char* name;
    } named[] = {
        {8, "backspace"},
        {13, "return"},
        {32, "space"},
        {34, "\""},
        {48, "0"},
        {92, "\\"},
        {97, "a"},
        {122, "z"},
        {127, "delete"},
        {160, "world 0"},
        {255, "world 95"},
        {256, "[0]"},
        {266, "[.]"},
        {271, "enter"},
        {272, "equals"},
        {273, "up"},
        {281, "page down"},
        {282, "f1"},
        {296, "f15"},
        {300, "numlock"},
        {306, "left ctrl"},
        {313, "alt gr"},
        {322, "undo"},
        {323, "mouse 0"},
        {329, "mouse 6"},
        {330, "joystick button 0"},
        {349, "joystick button 19"},
        {350, "joystick 1 button 0"},
        {569, "joystick 11 button 19"},
    };
    for (const auto& entry : named)
    {
        EXPECT_EQ(KeyCodeToName(entry.code), entry.name) << entry.code;
        EXPECT_EQ(KeyNameToKeyCode(entry.name), entry.code) << entry.name;
    }
    // Unnamed codes and codes outside the table; unknown, empty and wrongly cased names.
    for (int code : {0, 1, 37, 65, 90, 123, 126, 297, 299, 570, -1, 100000})
        EXPECT_EQ(KeyCodeToName(code), "") << code;
    for (const char* name : {"", "Space", "SPACE", "mouse 7", "joystick 12 button 0", "f16", "world 96"})
        EXPECT_EQ(KeyNameToKeyCode(name), 0) << name;

    int named_count = 0;
    for (int code = 0; code < kKeyCodeCount; ++code)
        named_count += KeyCodeToName(code).empty() ? 0 : 1;
    EXPECT_EQ(named_count, 478);
}

TEST_F(InputManagerTest, TheDefaultAxesAreTheEighteenOfTheTable)
{
    const char* const names[] = {"Horizontal", "Vertical", "Fire1",
                                 "Fire2",      "Fire3",    "Jump",
                                 "Mouse X",    "Mouse Y",  "Mouse ScrollWheel",
                                 "Horizontal", "Vertical", "Fire1",
                                 "Fire2",      "Fire3",    "Jump",
                                 "Submit",     "Submit",   "Cancel"};
    const std::vector<InputAxis>& axes = m_Input->GetAxes();
    ASSERT_EQ(axes.size(), 18u);
    for (size_t i = 0; i < axes.size(); ++i)
        EXPECT_EQ(axes[i].GetName(), names[i]) << i;
    EXPECT_EQ(axes[0].positiveButton, KeyNameToKeyCode("right"));
    EXPECT_EQ(axes[0].altNegativeButton, KeyNameToKeyCode("a"));
    EXPECT_TRUE(axes[0].snap);
    EXPECT_EQ(axes[2].altPositiveButton, KeyNameToKeyCode("mouse 0"));
    EXPECT_EQ(axes[2].gravity, 1000.0f);
    EXPECT_EQ(axes[8].axis, 2);
    EXPECT_EQ(axes[8].dead, 0.0f);
    EXPECT_EQ(axes[10].type, InputAxis::kJoystickAxis);
    EXPECT_TRUE(axes[10].invert);
    EXPECT_EQ(axes[10].dead, 0.19f);
    EXPECT_EQ(axes[16].altPositiveButton, KeyNameToKeyCode("space"));
    EXPECT_EQ(axes[17].positiveButton, KeyNameToKeyCode("escape"));
    EXPECT_EQ(axes[5].dead, 0.001f);

    // Reset restores them after the list was changed.
    m_Input->GetAxes().clear();
    m_Input->SetCompositionString("x");
    m_Input->Reset();
    EXPECT_EQ(m_Input->GetAxes().size(), 18u);
    EXPECT_EQ(m_Input->GetCompositionString(), "");
}

TEST_F(InputManagerTest, AKeyAxisMovesWithSensitivityDecaysWithGravityAndSnaps)
{
    const int right = KeyNameToKeyCode("right");
    const int left = KeyNameToKeyCode("left");
    m_Input->SetKeyState(right, true);
    // 3 per second, frames of 0.1 s.
    const float rising[] = {0.3f, 0.6f, 0.9f, 1.0f, 1.0f};
    for (float expected : rising)
    {
        Frame();
        EXPECT_NEAR(m_Input->GetAxis("Horizontal"), expected, 1e-5);
        EXPECT_EQ(m_Input->GetAxisRaw("Horizontal"), 1.0f);
    }
    m_Input->SetKeyState(right, false);
    Frame();
    EXPECT_NEAR(m_Input->GetAxis("Horizontal"), 0.7f, 1e-5);
    EXPECT_EQ(m_Input->GetAxisRaw("Horizontal"), 0.0f);
    // Left while the value is positive: snap to 0 first, then move down.
    m_Input->SetKeyState(left, true);
    Frame();
    EXPECT_EQ(m_Input->GetAxis("Horizontal"), 0.0f);
    Frame();
    EXPECT_NEAR(m_Input->GetAxis("Horizontal"), -0.3f, 1e-5);
    EXPECT_EQ(m_Input->GetAxisRaw("Horizontal"), -1.0f);
    // Both held: the value stays, the raw value is 0.
    m_Input->SetKeyState(right, true);
    Frame();
    EXPECT_NEAR(m_Input->GetAxis("Horizontal"), -0.3f, 1e-5);
    EXPECT_EQ(m_Input->GetAxisRaw("Horizontal"), 0.0f);

    // The joystick axis of the same name wins when its magnitude is larger.
    m_Input->SetJoystickPosition(2, 0, 0.9f);
    Frame();
    EXPECT_NEAR(m_Input->GetAxis("Horizontal"), (0.9f - 0.19f) / (1.0f - 0.19f), 1e-5);
}

// The manager's frame step moves every axis as the axis's own Update does (which asks the
// context for the input manager and the frame time itself): copies of all the axes, inverted
// ones among them, stepped by Update agree with the manager's through presses, releases,
// mouse and joystick moves.
TEST_F(InputManagerTest, TheFrameStepMovesEachAxisAsItsOwnUpdateDoes)
{
    m_Input->GetAxes()[1].invert = true;
    m_Input->GetAxes()[2].invert = true;
    std::vector<InputAxis> copies = m_Input->GetAxes();
    const int right = KeyNameToKeyCode("right");
    const int space = KeyNameToKeyCode("space");
    const std::function<void()> steps[] = {
        [&] { m_Input->SetKeyState(right, true); },
        [&] { m_Input->SetKeyState(space, true); },
        [] {},
        [&] { m_Input->SetKeyState(right, false); },
        [&] { m_Input->SetJoystickPosition(1, 1, -0.7f); },
        [&] { m_Input->SetKeyState(space, false); },
        [] {},
    };
    for (size_t frame = 0; frame < std::size(steps); ++frame)
    {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        steps[frame]();
        g_Clock += 0.1;
        m_Time->Update();
        m_Input->ProcessInput();
        for (InputAxis& copy : copies)
            copy.Update();
        const std::vector<InputAxis>& axes = m_Input->GetAxes();
        ASSERT_EQ(axes.size(), copies.size());
        for (size_t i = 0; i < axes.size(); ++i)
        {
            EXPECT_EQ(axes[i].GetValue(), copies[i].GetValue()) << axes[i].GetName();
            EXPECT_EQ(axes[i].GetValueRaw(), copies[i].GetValueRaw()) << axes[i].GetName();
        }
        m_Input->InputEndFrame();
    }
    // And something moved at all.
    EXPECT_NE(m_Input->GetAxisRaw("Vertical"), 0.0f);
}

TEST_F(InputManagerTest, JoystickAxesClampBeforeTheDeadZone)
{
    InputAxis* axis = FindAxis("Horizontal", InputAxis::kJoystickAxis);
    ASSERT_NE(axis, nullptr);
    const struct
    {
        float sensitivity;
        float position;
        float value;
    } cases[] = {{1.0f, 0.1f, 0.0f},     {1.0f, 0.595f, 0.5f}, {2.0f, 0.6f, 1.0f},
                 {1.0f, -0.595f, -0.5f}, {1.0f, -1.5f, -1.0f}, {1.0f, 0.19f, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        axis->sensitivity = c.sensitivity;
        m_Input->SetJoystickPosition(1, 0, c.position);
        m_Input->ProcessInput();
        EXPECT_NEAR(axis->GetValue(), c.value, 1e-5) << c.sensitivity << " " << c.position;
        EXPECT_EQ(axis->GetValueRaw(), axis->GetValue());
    }
    // Row 0 holds the largest magnitude of all joysticks; the lower joystick wins ties.
    m_Input->SetJoystickPosition(1, 3, 0.5f);
    m_Input->SetJoystickPosition(4, 3, -0.5f);
    m_Input->SetJoystickPosition(7, 3, -0.25f);
    m_Input->ProcessInput();
    EXPECT_EQ(m_Input->GetJoystickPosition(0, 3), 0.5f);
    m_Input->SetJoystickPosition(9, 3, -0.75f);
    m_Input->ProcessInput();
    EXPECT_EQ(m_Input->GetJoystickPosition(0, 3), -0.75f);
    // Outside the table: reads 0, writes ignored.
    m_Input->SetJoystickPosition(12, 0, 1.0f);
    m_Input->SetJoystickPosition(0, 20, 1.0f);
    EXPECT_EQ(m_Input->GetJoystickPosition(12, 0), 0.0f);
    EXPECT_EQ(m_Input->GetJoystickPosition(-1, 0), 0.0f);
    EXPECT_EQ(m_Input->GetJoystickPosition(0, 20), 0.0f);
}

// Row 0 is formed again only after a joystick write, yet reads as if formed every frame:
// frames without a write keep it, a write after them (a release, too) shows in the next frame,
// and a value written straight into row 0 gives way to the other rows at the next frame.
TEST_F(InputManagerTest, TheAllJoysticksRowFollowsEveryWriteAcrossStillFrames)
{
    InputAxis* axis = FindAxis("Horizontal", InputAxis::kJoystickAxis);
    ASSERT_NE(axis, nullptr);
    m_Input->SetJoystickPosition(3, 0, 0.8f);
    m_Input->ProcessInput();
    for (int still = 0; still < 3; ++still)
        m_Input->ProcessInput();
    EXPECT_EQ(m_Input->GetJoystickPosition(0, 0), 0.8f);
    EXPECT_NEAR(axis->GetValue(), (0.8f - 0.19f) / (1.0f - 0.19f), 1e-5); // past the dead zone

    m_Input->SetJoystickPosition(3, 0, 0.0f);
    m_Input->ProcessInput();
    EXPECT_EQ(m_Input->GetJoystickPosition(0, 0), 0.0f);
    EXPECT_EQ(axis->GetValue(), 0.0f);

    m_Input->SetJoystickPosition(0, 0, 0.6f);
    EXPECT_EQ(m_Input->GetJoystickPosition(0, 0), 0.6f);
    m_Input->ProcessInput();
    EXPECT_EQ(m_Input->GetJoystickPosition(0, 0), 0.0f);

    // After a reset every row is 0, row 0 included, with or without a frame.
    m_Input->SetJoystickPosition(5, 2, -0.4f);
    m_Input->ProcessInput();
    m_Input->ResetInputAxes();
    EXPECT_EQ(m_Input->GetJoystickPosition(0, 2), 0.0f);
    m_Input->ProcessInput();
    EXPECT_EQ(m_Input->GetJoystickPosition(0, 2), 0.0f);
}

TEST_F(InputManagerTest, InvertKeepsAKeyAxisInRangeAndNegatesTheRawValue)
{
    InputAxis* axis = FindAxis("Vertical", InputAxis::kKeyOrMouseButton);
    ASSERT_NE(axis, nullptr);
    axis->invert = true;
    m_Input->SetKeyState(KeyNameToKeyCode("up"), true);
    for (int i = 0; i < 6; ++i)
    {
        Frame();
        EXPECT_GE(axis->GetValue(), -1.0f);
        EXPECT_LE(axis->GetValue(), 1.0f);
        EXPECT_EQ(axis->GetValueRaw(), -1.0f);
    }
    EXPECT_EQ(axis->GetValue(), -1.0f);
}

TEST_F(InputManagerTest, APressAndReleaseInOneFrameIsDownUpAndButton)
{
    const int space = KeyNameToKeyCode("space");
    m_Input->SetKeyState(space, true);
    m_Input->SetKeyState(space, false);
    EXPECT_TRUE(m_Input->GetButtonDown("Jump"));
    EXPECT_TRUE(m_Input->GetButton("Jump"));
    EXPECT_TRUE(m_Input->GetButtonUp("Jump"));
    EXPECT_TRUE(m_Input->GetKeyDown(space));
    EXPECT_TRUE(m_Input->GetKeyUp(space));
    EXPECT_TRUE(m_Input->GetAnyKeyDown());
    m_Input->InputEndFrame();
    EXPECT_FALSE(m_Input->GetButton("Jump"));
    EXPECT_FALSE(m_Input->GetButtonDown("Jump"));
    EXPECT_FALSE(m_Input->GetButtonUp("Jump"));
    EXPECT_FALSE(m_Input->GetAnyKey());
    // Holding a key: down only in the first frame.
    m_Input->SetKeyState(space, true);
    m_Input->InputEndFrame();
    m_Input->SetKeyState(space, true);
    EXPECT_FALSE(m_Input->GetKeyDown(space));
    EXPECT_TRUE(m_Input->GetButton("Jump"));
    EXPECT_FALSE(m_Input->GetButton("NoSuchAxis"));
    EXPECT_EQ(m_Input->GetAxis("NoSuchAxis"), 0.0f);
    // Mouse buttons are the key codes 323 + n.
    m_Input->SetKeyState(kMouseButtonKeyCodeBase + 1, true);
    EXPECT_TRUE(m_Input->GetMouseButtonDown(1));
    EXPECT_TRUE(m_Input->GetButtonDown("Fire2"));
}

TEST_F(InputManagerTest, TheFirstKeyDownSkipsTheAnyJoystickButtonCodes)
{
    int code = -1;
    EXPECT_FALSE(m_Input->GetFirstKeyDown(code));
    // A button of joystick 2 goes down: its per-joystick code and the any-joystick code.
    m_Input->SetKeyState(kJoystickButtonKeyCodeBase + 4, true);
    m_Input->SetKeyState(KeyNameToKeyCode("joystick 2 button 4"), true);
    ASSERT_TRUE(m_Input->GetFirstKeyDown(code));
    EXPECT_EQ(code, KeyNameToKeyCode("joystick 2 button 4"));
    m_Input->SetKeyState(KeyNameToKeyCode("a"), true);
    ASSERT_TRUE(m_Input->GetFirstKeyDown(code));
    EXPECT_EQ(code, KeyNameToKeyCode("a"));
}

TEST_F(InputManagerTest, ResetInputAxesKeepsTheMousePositionOnly)
{
    m_Input->SetKeyState(KeyNameToKeyCode("right"), true);
    m_Input->SetJoystickPosition(3, 2, 0.5f);
    m_Input->SetMousePosition(10.0f, 20.0f);
    m_Input->SetMouseDelta(1.0f, 2.0f);
    m_Input->SetScrollDelta(3.0f, 4.0f);
    Frame();
    ASSERT_NE(m_Input->GetAxis("Horizontal"), 0.0f);
    m_Input->SetMouseDelta(1.0f, 2.0f);
    m_Input->ResetInputAxes();
    float x, y;
    m_Input->GetMousePosition(x, y);
    EXPECT_EQ(x, 10.0f);
    EXPECT_EQ(y, 20.0f);
    m_Input->GetMouseDelta(x, y);
    EXPECT_EQ(x + y, 0.0f);
    EXPECT_EQ(m_Input->GetAxis("Horizontal"), 0.0f);
    EXPECT_EQ(m_Input->GetJoystickPosition(3, 2), 0.0f);
    EXPECT_FALSE(m_Input->GetAnyKey());
    // The consistency check does the same.
    m_Input->SetKeyState(KeyNameToKeyCode("up"), true);
    m_Input->CheckConsistency();
    EXPECT_FALSE(m_Input->GetAnyKey());
}

TEST_F(InputManagerTest, MouseAxesReadTheDeltasAndTheScroll)
{
    m_Input->SetMouseDelta(10.0f, -20.0f);
    m_Input->SetScrollDelta(5.0f, 3.0f);
    m_Input->ProcessInput();
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse X"), 1.0f);
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse Y"), -2.0f);
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse ScrollWheel"), 0.3f);
    EXPECT_FLOAT_EQ(m_Input->GetAxisRaw("Mouse ScrollWheel"), 0.3f);
}

TEST_F(InputManagerTest, DescriptiveNamesFallBackToTheAxisName)
{
    InputAxis axis("Move");
    EXPECT_EQ(axis.GetDescriptiveName(false), "Move");
    EXPECT_EQ(axis.GetDescriptiveName(true), "Move (-)");
    axis.negativeButton = KeyNameToKeyCode("a");
    EXPECT_EQ(axis.GetDescriptiveName(false), "Move (+)");
    axis.descriptiveName = "Walk";
    EXPECT_EQ(axis.GetDescriptiveName(false), "Walk (+)");
    EXPECT_EQ(axis.GetDescriptiveName(true), "Walk (-)");
    axis.descriptiveNegativeName = "Back";
    EXPECT_EQ(axis.GetDescriptiveName(false), "Walk");
    EXPECT_EQ(axis.GetDescriptiveName(true), "Back");
}

TEST_F(InputManagerTest, TheQuitRequestedFlagIsKept)
{
    EXPECT_FALSE(m_Input->GetShouldQuit());
    m_Input->SetShouldQuit(true);
    EXPECT_TRUE(GetInputManager()->GetShouldQuit());
    m_Input->SetShouldQuit(false);
    EXPECT_FALSE(m_Input->GetShouldQuit());
}

TEST_F(InputManagerTest, AxesRoundTripAsKeyNamesAndOldDataGainsSubmitAndCancel)
{
    m_Input->GetAxes().clear();
    InputAxis fly("Fly");
    fly.MakeKeyAxis(KeyNameToKeyCode("e"), KeyNameToKeyCode("q"), KeyNameToKeyCode("joystick 3 button 7"), 0);
    fly.descriptiveName = "Up";
    fly.joyNum = 3;
    fly.axis = 5;
    fly.invert = true;
    fly.dead = 0.25f;
    m_Input->GetAxes().push_back(fly);
    InputAxis unknown("Unknown");
    unknown.positiveButton = 9999; // no name: stored as "" and read back as 0
    m_Input->GetAxes().push_back(unknown);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *m_Input, 0);
    InputManager* loaded = static_cast<InputManager*>(
        Object::Produce(InputManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ReadObjectFromBytes(*loaded, bytes, 0);
    ASSERT_EQ(loaded->GetAxes().size(), 2u);
    const InputAxis& read = loaded->GetAxes()[0];
    EXPECT_EQ(read.GetName(), "Fly");
    EXPECT_EQ(read.GetNameHash(), HashStringFNV1a("Fly"));
    EXPECT_EQ(read.positiveButton, KeyNameToKeyCode("e"));
    EXPECT_EQ(read.negativeButton, KeyNameToKeyCode("q"));
    EXPECT_EQ(read.altPositiveButton, KeyNameToKeyCode("joystick 3 button 7"));
    EXPECT_EQ(read.descriptiveName, "Up");
    EXPECT_EQ(read.joyNum, 3);
    EXPECT_EQ(read.axis, 5);
    EXPECT_TRUE(read.invert);
    EXPECT_TRUE(read.snap);
    EXPECT_EQ(read.dead, 0.25f);
    EXPECT_EQ(loaded->GetAxes()[1].positiveButton, 0);
    // Look-ups by name find the read axis (its hash was recomputed).
    loaded->SetKeyState(KeyNameToKeyCode("e"), true);
    EXPECT_TRUE(loaded->GetButton("Fly"));

    // The tolerant reader: data of version 2 reads as it is; version 1 gains the three axes.
    TypeTree tree;
    BuildTypeTreeForObject(*m_Input, tree, 0);
    EXPECT_EQ(tree.GetNodes()[0].m_Version, 2);
    for (int version : {2, 1})
    {
        tree.GetNodes()[0].m_Version = static_cast<int16_t>(version);
        InputManager* target = static_cast<InputManager*>(
            Object::Produce(InputManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        streamtest::ReadSafeBinary(*target, tree.Root(), bytes);
        const std::vector<InputAxis>& axes = target->GetAxes();
        ASSERT_EQ(axes.size(), version == 1 ? 5u : 2u) << version;
        EXPECT_EQ(axes[0].GetName(), "Fly");
        EXPECT_EQ(axes[0].altPositiveButton, KeyNameToKeyCode("joystick 3 button 7"));
        if (version == 1)
        {
            EXPECT_EQ(axes[2].GetName(), "Submit");
            EXPECT_EQ(axes[3].GetName(), "Submit");
            EXPECT_EQ(axes[4].GetName(), "Cancel");
            EXPECT_EQ(axes[3].positiveButton, KeyNameToKeyCode("enter"));
        }
        Object::DestroySingleObject(target);
    }
    Object::DestroySingleObject(loaded);
}
} // namespace
