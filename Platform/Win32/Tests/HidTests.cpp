/*
 * Drives the HID layer from both ends: hand-built descriptors and reports go in, and capabilities
 * and decoded items come out. A descriptor is parsed into preparsed data, which the capability and
 * data calls then need to make sense of a report's bits. Further tests cover the device registry
 * with its report queues, XInput pads, keyboard and touch records, and SDL virtual joysticks
 * passing through the whole chain. Devices, pads and key states are shared by the process, so the
 * tests reset or remove what they rely on.
 */
#include "Platform/Win32/Hid.h"
#include "Platform/Win32/Input.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/XInput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// A pad: 12 buttons at bits 8-19, X and Y (8 bits each) at bytes 3 and 4, a hat at bits 40-43.
std::vector<std::uint8_t> HidTestPadDescriptor()
{
    // Usage page 1, usage 5 and a report of 6 bytes, 48 bits in all. The first byte holds no
    // field, which is why the buttons start at bit 8.
    win32::HidDescriptorWriter writer(1, 5, 6);
    // Buttons 1 to 12 take data indexes 0 to 11, one bit each from bit 8.
    writer.AddButtons(1, 12, 0, 11, 8);
    // One range describes both axes: usages 0x30 and 0x31 take data indexes 12 and 13, each 8 bits
    // wide, from bit 24. The second axis therefore starts at bit 32, which is byte 4.
    writer.AddValueRange(1, 0x30, 0x31, 12, 13, 8, 24, 0, 255);
    writer.AddValue(1, 0x39, 14, 4, 40, 0, 7);
    return writer.Bytes();
}

// Frees the preparsed data when the test leaves its scope, including an early return from a failed
// ASSERT. The pointer is still null if creation failed.
struct HidPreparsedHolder
{
    win32::PHIDP_PREPARSED_DATA data = nullptr;
    ~HidPreparsedHolder() { win32::HidD_FreePreparsedData(data); }
};

TEST(HidTest, CapabilitiesAndReportsOfAPad)
{
    const std::vector<std::uint8_t> descriptor = HidTestPadDescriptor();
    HidPreparsedHolder preparsed;
    ASSERT_EQ(win32::HidP_CreatePreparsedData(descriptor.data(), descriptor.size(), &preparsed.data),
              win32::HIDP_STATUS_SUCCESS);
    win32::HIDP_CAPS caps{};
    ASSERT_EQ(win32::HidP_GetCaps(preparsed.data, &caps), win32::HIDP_STATUS_SUCCESS);
    EXPECT_EQ(caps.UsagePage, 1);
    EXPECT_EQ(caps.Usage, 5);
    EXPECT_EQ(caps.InputReportByteLength, 6);
    EXPECT_EQ(caps.NumberInputButtonCaps, 1);
    // The axis range counts as one capability and the hat as another, though they stand for three
    // values. The data indexes count each item: 12 buttons, 2 axes and 1 hat make 15.
    EXPECT_EQ(caps.NumberInputValueCaps, 2);
    EXPECT_EQ(caps.NumberInputDataIndices, 15);
    EXPECT_EQ(win32::HidP_MaxDataListLength(win32::HidP_Input, preparsed.data), 15u);

    win32::HIDP_VALUE_CAPS values[2];
    // The length goes in as the room available and comes out as the number needed. The first call
    // has room for one, fails and leaves 2, which the second call then passes on.
    std::uint16_t length = 1;
    EXPECT_EQ(win32::HidP_GetValueCaps(win32::HidP_Input, values, &length, preparsed.data),
              win32::HIDP_STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 2);
    ASSERT_EQ(win32::HidP_GetValueCaps(win32::HidP_Input, values, &length, preparsed.data),
              win32::HIDP_STATUS_SUCCESS);
    EXPECT_TRUE(values[0].IsRange);
    EXPECT_EQ(values[0].UsageMax, 0x31);
    EXPECT_EQ(values[1].LogicalMax, 7);

    std::vector<std::uint8_t> report(6, 0);
    win32::HidWriteReportField(report, 8 + 2, 1, 1);  // button 2
    win32::HidWriteReportField(report, 8 + 11, 1, 1); // button 11
    report[3] = 200;
    report[4] = 7;
    // Four bits from bit 40 are the low half of byte 5, so the hat reads 3.
    win32::HidWriteReportField(report, 40, 4, 3);
    win32::HIDP_DATA items[15];
    std::uint32_t count = 15;
    ASSERT_EQ(win32::HidP_GetData(win32::HidP_Input, items, &count, preparsed.data, report.data(), 6),
              win32::HIDP_STATUS_SUCCESS);
    // Buttons that are on and every value, by data index.
    ASSERT_EQ(count, 5u);
    // Two pressed buttons and three values make five items. The ten released buttons are left out,
    // so an item's place in the list is not its data index.
    const std::uint16_t indexes[] = {2, 11, 12, 13, 14};
    const std::uint32_t raws[] = {1, 1, 200, 7, 3};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(items[i].DataIndex, indexes[i]);
        EXPECT_EQ(items[i].RawValue, raws[i]);
    }
    // Reports of another length are refused.
    for (std::uint32_t wrong : {0u, 5u, 7u})
    {
        // One byte more than the stated length, so that the pointer is usable even for length 0
        // and only the length can be the reason for the refusal.
        std::vector<std::uint8_t> other(wrong + 1, 0);
        count = 15;
        EXPECT_EQ(win32::HidP_GetData(win32::HidP_Input, items, &count, preparsed.data, other.data(), wrong),
                  win32::HIDP_STATUS_INVALID_REPORT_LENGTH);
    }
    // The report yields five items, and room for two is refused.
    count = 2;
    EXPECT_EQ(win32::HidP_GetData(win32::HidP_Input, items, &count, preparsed.data, report.data(), 6),
              win32::HIDP_STATUS_BUFFER_TOO_SMALL);
}

TEST(HidTest, MalformedDescriptorsAreRefused)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // Overwrites a 16-bit field, low byte first: 5000 is 0x1388 and is stored as 0x88, 0x13. The
    // bytes come in by value, so the good descriptor stays whole for the next case.
    auto withField = [](std::size_t offset, std::vector<std::uint8_t> bytes, std::uint16_t value)
    {
        bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
        bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
        return bytes;
    };
    const std::vector<std::uint8_t> good = HidTestPadDescriptor();
    // Offsets: header 14 bytes, the button capability 14-27, the value capabilities from 28.
    std::vector<std::uint8_t> truncated(good.begin(), good.end() - 1);
    // One byte too many is refused as well: the size must match what the header's counts call for.
    std::vector<std::uint8_t> longer = good;
    longer.push_back(0);
    std::vector<std::uint8_t> badMagic = good;
    badMagic[0] = 'X';
    std::vector<std::uint8_t> zeroBits = good;
    // Byte 3 of a value capability is its width in bits. Zero is refused here, and so is 33 below,
    // one more than a 32-bit raw value can hold.
    zeroBits[28 + 3] = 0;
    std::vector<std::uint8_t> wideBits = good;
    wideBits[28 + 3] = 33;
    std::vector<std::uint8_t> logicalInverted = good;
    // Logical minimum 9 (bytes 14-17 of the capability), maximum 0 (bytes 18-21).
    logicalInverted[28 + 14] = 9;
    logicalInverted[28 + 18] = 0;
    logicalInverted[28 + 19] = 0;
    logicalInverted[28 + 20] = 0;
    logicalInverted[28 + 21] = 0;
    // Each row breaks one rule of an otherwise good descriptor. A button data minimum of 12 lies
    // above the maximum of 11. Twelve buttons from bit 40 would end at bit 51, and two 8-bit axes
    // from bit 40 at bit 55, both past the report's last bit, 47.
    const Case cases[] = {
        {"empty", {}},
        {"magic only", std::vector<std::uint8_t>(good.begin(), good.begin() + 4)},
        {"header only, truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + 10)},
        {"header one byte short", std::vector<std::uint8_t>(good.begin(), good.begin() + 13)},
        {"header whole, capabilities missing", std::vector<std::uint8_t>(good.begin(), good.begin() + 14)},
        {"truncated", truncated},
        {"longer than its counts", longer},
        {"bad magic", badMagic},
        {"huge button count", withField(10, good, 0xFFFF)},
        {"huge value count", withField(12, good, 65)},
        {"report length 0", withField(8, good, 0)},
        {"report length above 4096", withField(8, good, 5000)},
        {"button data range inverted", withField(14 + 8, good, 12)},
        {"button usage range inverted", withField(14 + 4, good, 40)},
        {"button data index above 1023", withField(14 + 10, good, 2000)},
        {"buttons beyond the report", withField(14 + 12, good, 40)},
        {"value data range inverted", withField(28 + 8, good, 14)},
        {"value field beyond the report", withField(28 + 12, good, 40)},
        {"value bit size 0", zeroBits},
        {"value bit size 33", wideBits},
        {"logical minimum above maximum", logicalInverted},
    };
    for (const Case& c : cases)
    {
        // Starts as a non-null dummy, so the null checked below proves that the failing call
        // cleared it.
        win32::PHIDP_PREPARSED_DATA data = reinterpret_cast<win32::PHIDP_PREPARSED_DATA>(1);
        EXPECT_EQ(win32::HidP_CreatePreparsedData(c.bytes.data(), c.bytes.size(), &data),
                  win32::HIDP_STATUS_INVALID_PREPARSED_DATA)
            << c.name;
        EXPECT_EQ(data, nullptr) << c.name;
    }
    // A device with no capabilities at all is well-formed (and has nothing to report).
    const std::vector<std::uint8_t> bare = win32::HidDescriptorWriter(1, 4, 1).Bytes();
    HidPreparsedHolder preparsed;
    EXPECT_EQ(win32::HidP_CreatePreparsedData(bare.data(), bare.size(), &preparsed.data),
              win32::HIDP_STATUS_SUCCESS);
    EXPECT_EQ(win32::HidP_MaxDataListLength(win32::HidP_Input, preparsed.data), 0u);
}

TEST(HidTest, DevicesReadTheirReportsInOrderUntilRemoved)
{
    const std::u16string path = u"\\\\?\\HID#TEST_LAYER_PAD";
    ASSERT_TRUE(win32::HidRegisterDevice(path, HidTestPadDescriptor(), u"Layer pad"));
    EXPECT_FALSE(win32::HidRegisterDevice(path, HidTestPadDescriptor(), u"again")); // connected already
    EXPECT_FALSE(win32::HidRegisterDevice(u"other", {1, 2, 3}, u"bad"));            // refused descriptor
    win32::HID_HANDLE handle = win32::HidOpenDevice(u"\\\\?\\hid#test_layer_pad");  // any letter case
    ASSERT_NE(handle, nullptr);
    // The size is passed in bytes: four char16_t are 8 bytes, which hold three letters and the
    // terminator.
    char16_t product[4];
    ASSERT_TRUE(win32::HidD_GetProductString(handle, product, sizeof(product)));
    EXPECT_EQ(std::u16string(product), u"Lay"); // cut to the buffer
    std::uint8_t buffer[6];
    std::uint32_t read = 0;
    // With nothing queued the read returns at once with a pending status and does not wait for a
    // report.
    EXPECT_EQ(win32::HidReadInputReport(handle, buffer, sizeof(buffer), &read), win32::ERROR_IO_PENDING);
    ASSERT_TRUE(win32::HidPushInputReport(path, {0, 1, 2, 3, 4, 5}));
    // Queued behind the first report, with 8 bytes against the 6 that the descriptor states. The
    // push does not check the length, so a reader must be ready for a longer one.
    ASSERT_TRUE(win32::HidPushInputReport(path, {9, 9, 9, 9, 9, 9, 9, 9}));
    EXPECT_EQ(win32::HidReadInputReport(handle, buffer, sizeof(buffer), &read), 0u);
    EXPECT_EQ(read, 6u);
    EXPECT_EQ(buffer[5], 5);
    // A longer report says its length and copies no more than the buffer holds.
    EXPECT_EQ(win32::HidReadInputReport(handle, buffer, sizeof(buffer), &read), 0u);
    EXPECT_EQ(read, 8u);
    // Removal does not close handles that are open. Reads through this one report the loss, a new
    // open fails, and the handle still has to be closed.
    ASSERT_TRUE(win32::HidRemoveDevice(path));
    EXPECT_EQ(win32::HidReadInputReport(handle, buffer, sizeof(buffer), &read),
              win32::ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(win32::HidOpenDevice(path), nullptr);
    win32::HidCloseDevice(handle);
}

TEST(HidTest, XInputPadsAnswerByUserIndex)
{
    win32::XINPUT_GAMEPAD pad{};
    pad.bLeftTrigger = 255;
    win32::XInputSetPadState(1, true, pad);
    win32::XINPUT_STATE state{};
    EXPECT_EQ(win32::XInputGetState(1, &state), 0u);
    EXPECT_EQ(state.Gamepad.bLeftTrigger, 255);
    // The same code answers for a slot with no pad and for index 4, which is past the last of
    // XInput's four users, 0 to 3.
    EXPECT_EQ(win32::XInputGetState(0, &state), 1167u);
    EXPECT_EQ(win32::XInputGetState(4, &state), 1167u);
    win32::XInputSetPadState(1, false, pad);
    EXPECT_EQ(win32::XInputGetState(1, &state), 1167u);

    // Registering comes before loading, as it makes the module known by name. The address looked
    // up must be the layer's own function, so a caller that finds it at run time gets the same pad
    // states.
    win32::RegisterXInputModule();
    win32::HMODULE module = win32::LoadLibraryA("XInput1_3.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(win32::GetProcAddress(module, "XInputGetState"),
              reinterpret_cast<void*>(&win32::XInputGetState));
    win32::FreeLibrary(module);
}

TEST(HidTest, KeyboardRecordAnswersBothSidesAndToggles)
{
    win32::ResetKeyboardState();
    win32::SetVirtualKeyDown(win32::VK_RSHIFT, true);
    // The general shift code answers for either side, while the left code stays clear. The top
    // bit, 0x8000, means the key is down.
    EXPECT_NE(win32::GetAsyncKeyState(win32::VK_SHIFT) & 0x8000, 0);
    EXPECT_EQ(win32::GetAsyncKeyState(win32::VK_LSHIFT), 0);
    win32::SetVirtualKeyDown(win32::VK_RSHIFT, false);
    EXPECT_EQ(win32::GetAsyncKeyState(win32::VK_SHIFT), 0);
    win32::SetVirtualKeyDown(win32::VK_CAPITAL, true);
    win32::SetVirtualKeyDown(win32::VK_CAPITAL, false);
    // A press and a release leave the key up but toggled, so only the low bit is set.
    EXPECT_EQ(win32::GetKeyState(win32::VK_CAPITAL), 1);
    // A code beyond the 256 virtual keys reads as not pressed.
    EXPECT_EQ(win32::GetKeyState(300), 0);
    win32::ResetKeyboardState();

    const win32::TOUCHINPUT input{150, 250, nullptr, 7, win32::TOUCHEVENTF_DOWN, 0, 1234};
    win32::HTOUCHINPUT handle = win32::CreateTouchInputHandle(&input, 1);
    win32::TOUCHINPUT out[2]{};
    EXPECT_FALSE(win32::GetTouchInputInfo(handle, 1, out, 12)); // wrong record size
    // Asking for two records when the handle holds one still succeeds, and the first entry gets
    // the data.
    ASSERT_TRUE(win32::GetTouchInputInfo(handle, 2, out, sizeof(win32::TOUCHINPUT)));
    EXPECT_EQ(out[0].dwID, 7u);
    EXPECT_TRUE(win32::CloseTouchInputHandle(handle));
    EXPECT_FALSE(win32::GetTouchInputInfo(handle, 1, out, sizeof(win32::TOUCHINPUT)));
}
} // namespace

namespace
{
// SDL2's virtual joysticks stand for real ones: each becomes a HID device whose reports
// carry its axes, hats and buttons; a virtual game controller is also an XInput pad.
TEST(HidTest, SdlVirtualJoysticksBecomeHidDevicesAndXInputPads)
{
    // Devices left by an earlier test would upset the count of exactly one below.
    win32::HidRemoveAllDevices();
    ASSERT_TRUE(win32::HidStartSystemDevices());
    // Six axes, four buttons and one hat, which settle the data indexes read further down.
    const int stickIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 4, 1);
    ASSERT_GE(stickIndex, 0) << SDL_GetError();
    // A newly attached stick becomes a device during a poll, so the list is read only after one.
    win32::HidPollSystemDevices();
    std::vector<win32::HidDeviceInfo> devices = win32::HidEnumerateDevices();
    ASSERT_EQ(devices.size(), 1u);
    const std::u16string path = devices[0].path;
    EXPECT_EQ(devices[0].usagePage, 1);
    win32::HID_HANDLE handle = win32::HidOpenDevice(path);
    ASSERT_NE(handle, nullptr);
    // Freed by hand near the end of the test, separately from the device handle.
    win32::PHIDP_PREPARSED_DATA preparsed = nullptr;
    ASSERT_TRUE(win32::HidD_GetPreparsedData(handle, &preparsed));
    win32::HIDP_CAPS caps{};
    ASSERT_EQ(win32::HidP_GetCaps(preparsed, &caps), win32::HIDP_STATUS_SUCCESS);

    SDL_Joystick* stick = SDL_JoystickOpen(stickIndex);
    ASSERT_NE(stick, nullptr);
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(stick, 0, 32767), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualButton(stick, 2, 1), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHTUP), 0);
    // Another poll is needed to turn the new axis, button and hat states into a queued report.
    win32::HidPollSystemDevices();
    std::vector<std::uint8_t> report(caps.InputReportByteLength);
    std::uint32_t read = 0;
    // The newest report is the last one queued.
    while (win32::HidReadInputReport(handle, report.data(), report.size(), &read) == 0)
        ASSERT_EQ(read, caps.InputReportByteLength);
    std::vector<win32::HIDP_DATA> items(win32::HidP_MaxDataListLength(win32::HidP_Input, preparsed));
    std::uint32_t count = static_cast<std::uint32_t>(items.size());
    ASSERT_EQ(win32::HidP_GetData(win32::HidP_Input, items.data(), &count, preparsed, report.data(), read),
              win32::HIDP_STATUS_SUCCESS);
    bool buttonOn = false;
    // The hat starts at 99, a value it cannot report, so a missing hat item would fail the check.
    std::uint32_t firstAxis = 0, hat = 99;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        if (items[i].DataIndex == 2)
            buttonOn = items[i].RawValue != 0;
        if (items[i].DataIndex == 4) // after the 4 buttons
            firstAxis = items[i].RawValue;
        // The four buttons have indexes 0 to 3 and the six axes 4 to 9, which leaves 10 for the
        // hat.
        if (items[i].DataIndex == 4 + 6)
            hat = items[i].RawValue;
    }
    EXPECT_TRUE(buttonOn);
    // SDL axes run from -32768 to 32767 and the report's from 0, so full deflection is 32767 +
    // 32768 = 65535.
    EXPECT_EQ(firstAxis, 65535u);
    // Hat positions count clockwise from up at 0, so up and right together are 1.
    EXPECT_EQ(hat, 1u);
    // SDL treats a stick as a game controller only if it has a mapping for it, so the XInput
    // checks depend on that. On Windows, too, IG_ in a device path marks an XInput pad.
    if (SDL_IsGameController(stickIndex))
    {
        EXPECT_NE(path.find(u"IG_"), std::u16string::npos);
        EXPECT_TRUE(win32::XInputIsPadConnected(0));
    }
    SDL_JoystickClose(stick);
    win32::HidD_FreePreparsedData(preparsed);
    ASSERT_EQ(SDL_JoystickDetachVirtual(stickIndex), 0);
    // The poll notices the detached stick, and that removes both the HID device and its XInput
    // pad. The handle opened earlier stays valid for the read that reports the loss.
    win32::HidPollSystemDevices();
    EXPECT_EQ(win32::HidReadInputReport(handle, report.data(), report.size(), &read),
              win32::ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_TRUE(win32::HidEnumerateDevices().empty());
    EXPECT_FALSE(win32::XInputIsPadConnected(0));
    win32::HidCloseDevice(handle);

    // Stopping disconnects what is still attached.
    const int second = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 2, 0);
    ASSERT_GE(second, 0) << SDL_GetError();
    win32::HidPollSystemDevices();
    EXPECT_EQ(win32::HidEnumerateDevices().size(), 1u);
    win32::HidStopSystemDevices();
    EXPECT_TRUE(win32::HidEnumerateDevices().empty());
    // Stopping also shuts down SDL's joystick subsystem, so later use has to start the system
    // devices again.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);
}
} // namespace
