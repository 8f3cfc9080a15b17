/*
 * Feeds made-up HID devices and raw input reports to the joystick code and checks the axes,
 * buttons, names and log lines that come out. The first fixture opens a HidDevice directly and
 * parses reports by hand; the second goes through the player's input loop, where a pushed report
 * takes effect at the next InputProcess. A device must be registered before it can be opened, and
 * once input runs, a change to the device table is followed by OnDeviceChange so that the manager
 * learns of it. The device table and the XInput pad states outlive a single test, so both fixtures
 * reset them before and after.
 */
#include "Runtime/WindowsPlayer/Input/RawInputManager.h"

#include "Platform/Win32/Hid.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/XInput.h"
#include "Runtime/Serialization/Tests/SerializationLogCapture.h"
#include "Runtime/WindowsPlayer/Input/WinInput.h"
#include "Runtime/WindowsPlayer/Tests/PlayerShellTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// A pad with X, Y, Rx and Ry (8 bits each, logical 0-255, in bytes 1-4), one 8-position hat
// (bits 40-43) and 12 buttons (bits 48-59). Usages are listed out of order on purpose.
std::vector<std::uint8_t> HidInputPadDescriptor()
{
    // The report is 8 bytes long. Fields start at bit 8 because the first byte of a Windows HID
    // report holds the report ID.
    win32::HidDescriptorWriter writer(1, 5, 8);
    // The buttons take data indexes 0-11, so the values below start at index 12. Handlers are
    // looked up by these indexes, not by usage.
    writer.AddButtons(1, 12, 0, 11, 48);
    writer.AddValue(1, 0x33, 12, 8, 24, 0, 255); // Rx
    writer.AddValue(1, 0x30, 13, 8, 8, 0, 255);  // X
    writer.AddValue(1, 0x39, 14, 4, 40, 0, 7);   // hat
    writer.AddValue(1, 0x31, 15, 8, 16, 0, 255); // Y
    writer.AddValue(1, 0x34, 16, 8, 32, 0, 255); // Ry
    return writer.Bytes();
}

// Builds a report with the layout of HidInputPadDescriptor; the bit offsets in the two must change
// together. A hat value of 8 lies outside the logical range 0-7 and stands for a centred hat. Bit
// n of buttons is the button with index n, counted from 0.
std::vector<std::uint8_t> HidInputPadReport(std::uint8_t x, std::uint8_t y, std::uint8_t rx, std::uint8_t ry,
                                            int hat, std::uint32_t buttons)
{
    std::vector<std::uint8_t> report(8, 0);
    report[1] = x, report[2] = y, report[3] = rx, report[4] = ry;
    win32::HidWriteReportField(report, 40, 4, static_cast<std::uint32_t>(hat));
    win32::HidWriteReportField(report, 48, 12, buttons);
    return report;
}

// Tests HidDevice without the input loop. Every test starts with no devices and four disconnected
// XInput pads, so what one test registers cannot be found by the next.
class HidInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        win32::HidRemoveAllDevices();
        win32::RegisterXInputModule();
        for (std::uint32_t index = 0; index < 4; ++index)
            win32::XInputSetPadState(index, false, {});
    }
    void TearDown() override
    {
        UnloadXInput();
        win32::HidRemoveAllDevices();
        for (std::uint32_t index = 0; index < 4; ++index)
            win32::XInputSetPadState(index, false, {});
    }
};

// Axis numbers follow the order of the usages, not of the data indexes: X 0x30, Y 0x31, Rx 0x33
// and Ry 0x34 get 0 to 3 although Rx has the lowest index. The hat follows with axis 4 for x and
// axis 5 for y.
TEST_F(HidInputTest, PadAxesTakeSortedNumbersAndTheHatTheNextTwo)
{
    const std::u16string path = u"\\\\?\\HID#PAD_A";
    ASSERT_TRUE(win32::HidRegisterDevice(path, HidInputPadDescriptor(), u"Pad A"));
    HidDevice device(0);
    ASSERT_TRUE(device.Open(path, 0));
    EXPECT_EQ(device.GetProductName(), "Pad A");
    EXPECT_EQ(device.GetButtonCount(), 20); // at least 20
    const auto& handlers = device.GetHandlers();
    EXPECT_EQ(handlers.at(13).argument, 0); // X
    EXPECT_EQ(handlers.at(15).argument, 1); // Y
    EXPECT_EQ(handlers.at(12).argument, 2); // Rx: no gap for the missing Z
    EXPECT_EQ(handlers.at(16).argument, 3); // Ry
    EXPECT_EQ(handlers.at(14).kind, HidDevice::kHatHandler);
    EXPECT_EQ(handlers.at(14).argument, 4);

    struct Case
    {
        std::uint8_t x;
        int hat;
        float axis0, hatX, hatY;
    };
    // The hat axes are compared exactly, so this must be the very float the parser yields for half
    // the square root of two.
    const float d = 0.70710677f;
    // An axis reads (2 * raw - 255) / 255, so 128 gives 1/255 and not 0. Hat positions go
    // clockwise from up in steps of 45 degrees: 1 is up and right (d, d), 5 is down and left (-d,
    // -d).
    const Case cases[] = {{255, 1, 1.0f, d, d},
                          {0, 0, -1.0f, 0, 1},
                          {128, 5, 1.0f / 255.0f, -d, -d},
                          {255, 8, 1.0f, 0, 0}}; // 8: outside the hat's positions
    // All rows go through the same open device, so each report must fully replace the axis values
    // of the one before; the last row shows the hat returning to 0, 0.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        const std::vector<std::uint8_t> report = HidInputPadReport(c.x, 255, 0, 128, c.hat, 0);
        ASSERT_TRUE(device.ParseReport(report.data(), static_cast<std::uint32_t>(report.size())));
        const Joystick& joystick = *device.GetJoystick();
        EXPECT_FLOAT_EQ(joystick.axes[0], c.axis0) << int(c.x);
        EXPECT_FLOAT_EQ(joystick.axes[1], 1.0f);
        EXPECT_FLOAT_EQ(joystick.axes[2], -1.0f);
        EXPECT_EQ(joystick.axes[4], c.hatX) << c.hat;
        EXPECT_EQ(joystick.axes[5], c.hatY) << c.hat;
    }
}

TEST_F(HidInputTest, ButtonChangesBecomePendingEvents)
{
    const std::u16string path = u"\\\\?\\HID#PAD_B";
    ASSERT_TRUE(win32::HidRegisterDevice(path, HidInputPadDescriptor(), u"Pad B"));
    HidDevice device(0);
    ASSERT_TRUE(device.Open(path, 0));
    // The first report presses buttons 0 and 2. The second holds 2, releases 0 and presses 11.
    // Only changes are queued, so the held button adds no second event, and the queue keeps the
    // events of both reports in order.
    std::vector<std::uint8_t> report = HidInputPadReport(0, 0, 0, 0, 8, 0b101);
    ASSERT_TRUE(device.ParseReport(report.data(), 8));
    report = HidInputPadReport(0, 0, 0, 0, 8, 0b100000000100);
    ASSERT_TRUE(device.ParseReport(report.data(), 8));
    const std::vector<std::pair<int, bool>> expected = {{0, true}, {2, true}, {0, false}, {11, true}};
    EXPECT_EQ(device.GetJoystick()->pendingButtons, expected);
    // A report of another length is refused by the parser, with a logged line.
    serialtest::LogCapture log;
    // The descriptor declares 8 bytes, so a length of 7 does not match.
    EXPECT_FALSE(device.ParseReport(report.data(), 7));
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_NE(log.Messages()[0].find("<RI.Hid> Failed to get report data (0xc0110003)."), std::string::npos);
}

TEST_F(HidInputTest, ExtraSlidersExtraHatsAndHatsOfOtherSizesAreIgnored)
{
    win32::HidDescriptorWriter writer(1, 4, 16);
    // Indexes and bit offsets advance with each added value, including those the device will
    // ignore. Inserting or resizing a value shifts all later ones, and with them the numbers in
    // the checks below.
    std::uint16_t index = 0, bit = 8;
    auto add = [&](std::uint16_t usage, std::uint8_t bits, std::int32_t minimum, std::int32_t maximum)
    {
        writer.AddValue(1, usage, index++, bits, bit, minimum, maximum);
        bit = static_cast<std::uint16_t>(bit + bits);
    };
    add(0x39, 4, 0, 7);    // hat 0: index 0
    add(0x36, 8, 0, 255);  // slider 0: index 1
    add(0x37, 8, 0, 255);  // slider 1 (dial): index 2
    add(0x38, 8, 0, 255);  // a third slider-like value: ignored
    // A hat is accepted only with exactly 8 positions, maximum - minimum + 1: 0-3 gives 4 and 1-9
    // gives 9, while 1-8 below gives 8.
    add(0x39, 4, 0, 3);    // a 4-position hat: ignored
    add(0x39, 4, 1, 9);    // a 9-position hat: ignored
    add(0x39, 4, 1, 8);    // hat 1: index 6
    add(0x39, 4, 0, 7);    // hat 2: index 7
    add(0x39, 4, 0, 7);    // hat 3: index 8
    add(0x39, 4, 0, 7);    // a fifth hat: ignored
    add(0x30, 8, 0, 1023); // X: index 10
    add(0x32, 16, 0, 0);   // Z with a range of 0: index 11
    const std::u16string path = u"\\\\?\\HID#STICK_C";
    ASSERT_TRUE(win32::HidRegisterDevice(path, writer.Bytes(), u"Stick C"));
    HidDevice device(0);
    ASSERT_TRUE(device.Open(path, 0));
    const auto& handlers = device.GetHandlers();
    auto has = [&](std::uint16_t dataIndex) { return handlers.count(dataIndex) != 0; };
    EXPECT_FALSE(has(3));
    EXPECT_FALSE(has(4));
    EXPECT_FALSE(has(5));
    EXPECT_FALSE(has(9));
    // Axes first (X 0, Z 1), then the sliders (2, 3), then the hats two axes each (4, 6, 8, 10).
    EXPECT_EQ(handlers.at(10).argument, 0);
    EXPECT_EQ(handlers.at(11).argument, 1);
    EXPECT_EQ(handlers.at(1).argument, 2);
    EXPECT_EQ(handlers.at(2).argument, 3);
    EXPECT_EQ(handlers.at(0).argument, 4);
    EXPECT_EQ(handlers.at(6).argument, 6);
    EXPECT_EQ(handlers.at(7).argument, 8);
    EXPECT_EQ(handlers.at(8).argument, 10);

    // The hat that starts at 1 reads its position relative to its minimum; the axis of
    // range 0 reads 0 rather than dividing by zero.
    std::vector<std::uint8_t> report(16, 0);
    // Skips the first byte, hat 0, three 8-bit slider values and two ignored hats: 8 + 4 + 24 + 8
    // = bit 44. Four 4-bit hats from there put X at bit 60, and Z follows at 68.
    std::uint32_t offset = 8 + 4 + 8 * 3 + 4 * 2;
    // Raw 3 minus the minimum 1 is position 2, or 90 degrees, hence x 1 and y 0 below.
    win32::HidWriteReportField(report, offset, 4, 3); // hat 1 at raw 3: position 2 (right)
    win32::HidWriteReportField(report, 60, 8, 255);   // X
    win32::HidWriteReportField(report, 68, 16, 77);   // Z
    ASSERT_TRUE(device.ParseReport(report.data(), 16));
    const Joystick& joystick = *device.GetJoystick();
    EXPECT_FLOAT_EQ(joystick.axes[6], 1.0f);
    EXPECT_FLOAT_EQ(joystick.axes[7], 0.0f);
    EXPECT_FLOAT_EQ(joystick.axes[1], 0.0f);
    // The axis maximum is the low 16 bits of the logical maximum (1023): 255 reads below 0.
    EXPECT_FLOAT_EQ(joystick.axes[0], (2.0f * 255 - 1023) / 1023);
}

// The same HidDevice is used for three failing opens: a device of another kind, a pad that
// declares no buttons or values, and a path that is not registered.
TEST_F(HidInputTest, DevicesOfOtherKindsOrWithoutDataAreRefused)
{
    const std::u16string mouse = u"\\\\?\\HID#MOUSE";
    ASSERT_TRUE(win32::HidRegisterDevice(mouse, win32::HidDescriptorWriter(1, 2, 4).Bytes(), u"Mouse"));
    HidDevice device(0);
    EXPECT_FALSE(device.Open(mouse, 0));
    EXPECT_FALSE(device.IsOpen());

    const std::u16string empty = u"\\\\?\\HID#EMPTY_PAD";
    ASSERT_TRUE(win32::HidRegisterDevice(empty, win32::HidDescriptorWriter(1, 5, 4).Bytes(), u"Empty"));
    serialtest::LogCapture log;
    EXPECT_FALSE(device.Open(empty, 0));
    // Searches the log instead of comparing all of it, so other lines may be logged as well.
    EXPECT_NE(std::find(log.Messages().begin(), log.Messages().end(),
                        "<RI.Hid> Failed to get maximum data list length."),
              log.Messages().end());
    EXPECT_FALSE(device.Open(u"\\\\?\\HID#NOT_THERE", 0));
}

// Runs the whole input path on top of the player shell fixture, with results read from m_Input.
// Tests register their first devices before StartInput, so that start-up finds them without a
// change message.
class HidJoystickInputTest : public shelltest::PlayerShellTest
{
protected:
    void SetUp() override
    {
        PlayerShellTest::SetUp();
        if (IsSkipped())
            return;
        win32::HidRemoveAllDevices();
        for (std::uint32_t index = 0; index < 4; ++index)
            win32::XInputSetPadState(index, false, {});
    }
    void TearDown() override
    {
        if (!m_Prepared)
            return;
        InputShutdown();
        // One test below unregisters an XInput module. Registering it here again restores it even
        // when that test stops early at a failed assertion.
        win32::RegisterXInputModule();
        win32::HidRemoveAllDevices();
        for (std::uint32_t index = 0; index < 4; ++index)
            win32::XInputSetPadState(index, false, {});
        PlayerShellTest::TearDown();
    }
    void StartInput()
    {
        InputInit(nullptr);
        InputActivate();
        // A failed ASSERT here leaves only this helper; the calling test carries on.
        ASSERT_NE(GetRawInputManager(), nullptr);
    }
};

TEST_F(HidJoystickInputTest, UnpluggedStickKeepsItsAxisUntilItReturns)
{
    const std::u16string path = u"\\\\?\\HID#PAD_D";
    ASSERT_TRUE(win32::HidRegisterDevice(path, HidInputPadDescriptor(), u"Pad D"));
    StartInput();
    ASSERT_TRUE(win32::HidPushInputReport(path, HidInputPadReport(255, 128, 128, 128, 8, 0b10)));
    InputProcess();
    // Joysticks are numbered from 1 here, while the manager's joystick map is keyed from 0.
    EXPECT_FLOAT_EQ(m_Input->GetJoystickPosition(1, 0), 1.0f);
    EXPECT_TRUE(m_Input->GetKey(KeyNameToKeyCode("joystick 1 button 1")));
    // The name without a joystick number answers for the press as well.
    EXPECT_TRUE(m_Input->GetKey(KeyNameToKeyCode("joystick button 1")));

    serialtest::LogCapture log;
    ASSERT_TRUE(win32::HidRemoveDevice(path));
    GetRawInputManager()->OnDeviceChange(path, false);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Joystick disconnected (\"Pad D\").");
    InputProcess();
    InputProcess();
    // The last position stays after the removal, even over two updates, and the name list keeps an
    // empty entry so that later joysticks would not move up.
    EXPECT_FLOAT_EQ(m_Input->GetJoystickPosition(1, 0), 1.0f);
    std::vector<std::string> names;
    InputGetJoystickNames(names);
    EXPECT_EQ(names, std::vector<std::string>{""});

    ASSERT_TRUE(win32::HidRegisterDevice(path, HidInputPadDescriptor(), u"Pad D"));
    // The path arrives with another prefix and in lower case, yet must match the device opened
    // earlier, or it would be taken for a new joystick.
    GetRawInputManager()->OnDeviceChange(u"\\??\\hid#pad_d", true);
    EXPECT_EQ(log.Messages().back(), "Joystick reconnected (\"Pad D\").");
    InputGetJoystickNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"Pad D"});
    ASSERT_TRUE(win32::HidPushInputReport(path, HidInputPadReport(0, 128, 128, 128, 8, 0)));
    InputProcess();
    EXPECT_FLOAT_EQ(m_Input->GetJoystickPosition(1, 0), -1.0f);

    // A second device takes the next joystick index; a removal of an unknown path does nothing.
    const std::u16string second = u"\\\\?\\HID#PAD_E";
    ASSERT_TRUE(win32::HidRegisterDevice(second, HidInputPadDescriptor(), u"Pad E"));
    GetRawInputManager()->OnDeviceChange(second, true);
    EXPECT_EQ(log.Messages().back(), "Joystick connected (\"Pad E\").");
    // A removal that matches no device still returns 1 and leaves the names as they are.
    EXPECT_EQ(GetRawInputManager()->OnDeviceChange(u"\\\\?\\HID#UNKNOWN", false), 1);
    InputGetJoystickNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Pad D", "Pad E"}));
}

TEST_F(HidJoystickInputTest, ReportsOfTheWrongLengthAreSkippedWithALoggedLine)
{
    const std::u16string path = u"\\\\?\\HID#PAD_F";
    ASSERT_TRUE(win32::HidRegisterDevice(path, HidInputPadDescriptor(), u"Pad F"));
    StartInput();
    serialtest::LogCapture log;
    // One report is too short and one far too long. Each logs a line and is dropped, and the valid
    // report queued behind them must still be applied in the same InputProcess.
    ASSERT_TRUE(win32::HidPushInputReport(path, std::vector<std::uint8_t>(3, 0xFF)));
    ASSERT_TRUE(win32::HidPushInputReport(path, std::vector<std::uint8_t>(4000, 0xFF)));
    ASSERT_TRUE(win32::HidPushInputReport(path, HidInputPadReport(255, 0, 0, 0, 8, 0)));
    InputProcess();
    EXPECT_EQ(log.Messages().size(), 2u);
    EXPECT_FLOAT_EQ(m_Input->GetJoystickPosition(1, 0), 1.0f);
    EXPECT_FLOAT_EQ(m_Input->GetJoystickPosition(1, 1), -1.0f);
}

TEST_F(HidJoystickInputTest, XInputPadsTakeFreeUserIndexesAndReadTheirTriggers)
{
    win32::XINPUT_GAMEPAD pad{};
    pad.bLeftTrigger = 255;
    pad.bRightTrigger = 51;
    for (std::uint32_t index = 0; index < 3; ++index)
        win32::XInputSetPadState(index, true, pad);
    // IG_ in the device path marks an XInput pad, in either case: the third path has it in lower
    // case. The plain path lacks it and is handled as an ordinary HID device.
    const std::u16string first = u"\\\\?\\HID#VID_1&IG_00#1", second = u"\\\\?\\HID#VID_1&IG_01#2",
                         plain = u"\\\\?\\HID#VID_2#3", third = u"\\\\?\\HID#VID_1&ig_02#4";
    for (const std::u16string& path : {first, second, plain})
        ASSERT_TRUE(win32::HidRegisterDevice(path, HidInputPadDescriptor(), u"Pad"));
    StartInput();
    const auto& joysticks = GetRawInputManager()->GetJoysticks();
    ASSERT_EQ(joysticks.size(), 3u);
    EXPECT_EQ(joysticks.at(0)->isXInput, 1);
    EXPECT_EQ(joysticks.at(0)->xinputUserIndex, 0);
    EXPECT_EQ(joysticks.at(1)->isXInput, 1);
    EXPECT_EQ(joysticks.at(1)->xinputUserIndex, 1);
    EXPECT_EQ(joysticks.at(2)->isXInput, 0);

    ASSERT_TRUE(win32::HidPushInputReport(first, HidInputPadReport(128, 128, 128, 128, 8, 0)));
    InputProcess();
    EXPECT_FLOAT_EQ(m_Input->GetJoystickPosition(1, 8), 1.0f);
    // A trigger reads raw / 255, so 51 gives 0.2. Left and right appear as axes 8 and 9.
    EXPECT_FLOAT_EQ(m_Input->GetJoystickPosition(1, 9), 0.2f);
    // User index 2 is connected with its left trigger fully down, but the plain device must not
    // pick it up.
    EXPECT_FLOAT_EQ(m_Input->GetJoystickPosition(3, 8), 0.0f);

    // The first pad leaves: its user index is free for the next pad that opens.
    ASSERT_TRUE(win32::HidRemoveDevice(first));
    GetRawInputManager()->OnDeviceChange(first, false);
    ASSERT_TRUE(win32::HidRegisterDevice(third, HidInputPadDescriptor(), u"Pad"));
    GetRawInputManager()->OnDeviceChange(third, true);
    // The reference follows the manager's live map. The removed pad keeps its entry, so the new
    // pad gets key 3 while taking over user index 0.
    ASSERT_EQ(joysticks.size(), 4u);
    EXPECT_EQ(joysticks.at(3)->xinputUserIndex, 0);
}

TEST_F(HidJoystickInputTest, WithoutXInputTheTriggerReadsZero)
{
    win32::XINPUT_GAMEPAD pad{};
    pad.bLeftTrigger = 255;
    win32::XInputSetPadState(0, true, pad);
    const std::u16string path = u"\\\\?\\HID#VID_1&IG_00#9";
    ASSERT_TRUE(win32::HidRegisterDevice(path, HidInputPadDescriptor(), u"Pad"));
    // Must happen before the manager initialises, which is when it looks for the XInput libraries.
    // A local manager is used so that the printed messages can be captured around that single
    // call.
    win32::UnregisterBuiltinModule("xinput1_3.dll");
    RawInputManager manager(0.0f);
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(manager.Initialize(nullptr));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("XInput1_3.dll not found. Trying XInput9_1_0.dll instead...\n"),
              std::string::npos);
    EXPECT_NE(printed.find("XInput9_1_0.dll not found either."), std::string::npos);
    ASSERT_EQ(manager.GetJoysticks().size(), 1u);
    // The path carries IG_, but with no XInput library the pad falls back to plain HID. Its
    // trigger then reads 0 although the pad state holds 255.
    EXPECT_EQ(manager.GetJoysticks().at(0)->isXInput, 0);
    ASSERT_TRUE(win32::HidPushInputReport(path, HidInputPadReport(128, 128, 128, 128, 8, 0)));
    ASSERT_TRUE(manager.SetActive(true));
    ASSERT_TRUE(manager.Update(false));
    EXPECT_FLOAT_EQ(m_Input->GetJoystickPosition(1, 8), 0.0f);
    win32::RegisterXInputModule();
}
} // namespace
