// The SDL2 joysticks and game controllers as HID devices and XInput pads (Hid.h, XInput.h).

#include "Platform/Win32/Hid.h"
#include "Platform/Win32/XInput.h"

#include <SDL.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace win32
{
namespace
{
// With these caps the longest report is 8 + 8*16 + 4*4 + 128 = 280 bits, or 35 bytes, so the casts
// to 16 bits in the descriptor lose nothing.
constexpr int kSdlPadMaxAxes = 8;
constexpr int kSdlPadMaxHats = 4;
constexpr int kSdlPadMaxButtons = 128;

// One open device. When `controller` is set it owns the handle and `joystick` is borrowed from it;
// otherwise `joystick` was opened by itself. SdlClosePad closes accordingly.
struct SdlPadRecord
{
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr;
    std::u16string path;
    int axes = 0, hats = 0, buttons = 0;
    std::uint32_t reportLength = 0;
    int userIndex = -1; // XInput slot of a game controller
    std::vector<std::uint8_t> lastReport;
};
std::map<SDL_JoystickID, SdlPadRecord>& SdlPads()
{
    static std::map<SDL_JoystickID, SdlPadRecord> pads;
    return pads;
}

std::u16string SdlAsciiToUtf16(const std::string& text)
{
    std::u16string out;
    for (unsigned char c : text)
        out.push_back(c < 0x80 ? static_cast<char16_t>(c) : u'?');
    return out;
}

// Report layout: byte 0 the report number (0), then the axes (16 bits each), the hats (4 bits
// each) and the buttons (1 bit each).
std::uint32_t SdlHatOffset(const SdlPadRecord& pad)
{
    return 8u + 16u * static_cast<std::uint32_t>(pad.axes);
}
std::uint32_t SdlButtonOffset(const SdlPadRecord& pad)
{
    return SdlHatOffset(pad) + 4u * static_cast<std::uint32_t>(pad.hats);
}

std::vector<std::uint8_t> SdlPadDescriptor(const SdlPadRecord& pad)
{
    // The order buttons, axes, hats fixes the data indices, which run on without a gap: with 10
    // buttons they take 0-9, the first axis 10. Bit offsets come from the same helpers
    // SdlPadReport uses, so the two must change together.
    HidDescriptorWriter writer(1, pad.controller != nullptr ? 5 : 4,
                               static_cast<std::uint16_t>(pad.reportLength));
    std::uint16_t dataIndex = 0;
    if (pad.buttons > 0)
    {
        writer.AddButtons(1, static_cast<std::uint16_t>(pad.buttons), 0,
                          static_cast<std::uint16_t>(pad.buttons - 1),
                          static_cast<std::uint16_t>(SdlButtonOffset(pad)));
        dataIndex = static_cast<std::uint16_t>(pad.buttons);
    }
    // Axes 0-5 get the usages 0x30-0x35; axes 6 and 7 share 0x36 and differ by data index and bit
    // offset.
    for (int axis = 0; axis < pad.axes; ++axis)
        writer.AddValue(1, static_cast<std::uint16_t>(axis < 6 ? 0x30 + axis : 0x36), dataIndex++, 16,
                        static_cast<std::uint16_t>(8 + 16 * axis), 0, 65535);
    for (int hat = 0; hat < pad.hats; ++hat)
        writer.AddValue(1, 0x39, dataIndex++, 4, static_cast<std::uint16_t>(SdlHatOffset(pad) + 4 * hat), 0,
                        7);
    return writer.Bytes();
}

int SdlHatPosition(Uint8 hat)
{
    switch (hat)
    {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 1;
    case SDL_HAT_RIGHT:
        return 2;
    case SDL_HAT_RIGHTDOWN:
        return 3;
    case SDL_HAT_DOWN:
        return 4;
    case SDL_HAT_LEFTDOWN:
        return 5;
    case SDL_HAT_LEFT:
        return 6;
    case SDL_HAT_LEFTUP:
        return 7;
    default:
        return 8; // centred: outside the logical range
    }
}

std::vector<std::uint8_t> SdlPadReport(const SdlPadRecord& pad)
{
    std::vector<std::uint8_t> report(pad.reportLength, 0);
    // SDL's -32768..32767 moves up to the unsigned 0..65535 the descriptor declares, so a centred
    // axis reads 32768.
    for (int axis = 0; axis < pad.axes; ++axis)
        HidWriteReportField(report, 8u + 16u * static_cast<std::uint32_t>(axis), 16,
                            static_cast<std::uint32_t>(SDL_JoystickGetAxis(pad.joystick, axis) + 32768));
    for (int hat = 0; hat < pad.hats; ++hat)
        HidWriteReportField(
            report, SdlHatOffset(pad) + 4u * static_cast<std::uint32_t>(hat), 4,
            static_cast<std::uint32_t>(SdlHatPosition(SDL_JoystickGetHat(pad.joystick, hat))));
    for (int button = 0; button < pad.buttons; ++button)
        HidWriteReportField(report, SdlButtonOffset(pad) + static_cast<std::uint32_t>(button), 1,
                            SDL_JoystickGetButton(pad.joystick, button) != 0 ? 1u : 0u);
    return report;
}

XINPUT_GAMEPAD SdlControllerPad(SDL_GameController* controller)
{
    XINPUT_GAMEPAD pad{};
    auto trigger = [&](SDL_GameControllerAxis axis)
    {
        const int value = SDL_GameControllerGetAxis(controller, axis); // 0-32767
        // Adding 16383, half the divisor, rounds to the nearest step: 16384 gives 128 and 32767
        // gives exactly 255.
        return static_cast<std::uint8_t>(value <= 0 ? 0 : (value * 255 + 16383) / 32767);
    };
    pad.bLeftTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    pad.bRightTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    pad.sThumbLX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    // SDL's Y axis grows downwards, XInput's upwards. -1 - y maps -32768 to 32767 and 32767 to
    // -32768, where plain negation of -32768 would not fit in 16 bits; a centred stick reads -1.
    pad.sThumbLY =
        static_cast<std::int16_t>(-1 - SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
    pad.sThumbRX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX);
    pad.sThumbRY =
        static_cast<std::int16_t>(-1 - SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY));
    return pad;
}

void SdlClosePad(SdlPadRecord& pad)
{
    HidRemoveDevice(pad.path);
    if (pad.userIndex >= 0)
        XInputSetPadState(static_cast<std::uint32_t>(pad.userIndex), false, {});
    // Closing the controller also releases the joystick it opened, so exactly one of the two is
    // closed.
    if (pad.controller != nullptr)
        SDL_GameControllerClose(pad.controller);
    else
        SDL_JoystickClose(pad.joystick);
}

void SdlOpenPad(int deviceIndex)
{
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // The poll calls this for every index each time, so a known instance ID ends it here. A
    // negative ID means the index no longer names a device.
    if (id < 0 || SdlPads().count(id) != 0)
        return;
    SdlPadRecord pad;
    if (SDL_IsGameController(deviceIndex) && SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0)
    {
        pad.controller = SDL_GameControllerOpen(deviceIndex);
        pad.joystick = pad.controller != nullptr ? SDL_GameControllerGetJoystick(pad.controller) : nullptr;
    }
    // Also reached when the device could not be opened as a controller; it then serves as a plain
    // joystick, with no XInput slot and no marker in its path.
    if (pad.joystick == nullptr)
        pad.joystick = SDL_JoystickOpen(deviceIndex);
    if (pad.joystick == nullptr)
        return;
    pad.axes = std::min(std::max(SDL_JoystickNumAxes(pad.joystick), 0), kSdlPadMaxAxes);
    pad.hats = std::min(std::max(SDL_JoystickNumHats(pad.joystick), 0), kSdlPadMaxHats);
    pad.buttons = std::min(std::max(SDL_JoystickNumButtons(pad.joystick), 0), kSdlPadMaxButtons);
    // Rounded up to whole bytes: 2 axes, 1 hat and 10 buttons take 8 + 32 + 4 + 10 = 54 bits, so 7
    // bytes.
    pad.reportLength = (SdlButtonOffset(pad) + static_cast<std::uint32_t>(pad.buttons) + 7u) / 8u;
    // Game controllers carry the marker that tells XInput pads from other HID devices.
    pad.path =
        SdlAsciiToUtf16("\\\\?\\HID#VID_0000&PID_0000" +
                        std::string(pad.controller != nullptr ? "&IG_00" : "") + "#sdl" + std::to_string(id));
    const char* name = SDL_JoystickName(pad.joystick);
    // The lowest slot no open pad holds is taken. When every slot is in use the index stays -1 and
    // the controller is a HID device alone.
    if (pad.controller != nullptr)
        for (std::uint32_t index = 0; index < XUSER_MAX_COUNT; ++index)
        {
            bool taken = false;
            for (const auto& other : SdlPads())
                taken = taken || other.second.userIndex == static_cast<int>(index);
            if (!taken)
            {
                pad.userIndex = static_cast<int>(index);
                XInputSetPadState(index, true, SdlControllerPad(pad.controller));
                break;
            }
        }
    // On failure the slot and the handle are given back and nothing enters the map, so the next
    // poll tries the device again.
    if (!HidRegisterDevice(pad.path, SdlPadDescriptor(pad), SdlAsciiToUtf16(name != nullptr ? name : "")))
    {
        SdlClosePad(pad);
        return;
    }
    SdlPads()[id] = pad;
}
} // namespace

bool HidStartSystemDevices()
{
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    return SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
}

void HidStopSystemDevices()
{
    // SDL_WasInit does not itself start a load of SDL, so stopping or polling devices that were
    // never started stays cheap.
    if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0)
        return;
    for (auto& entry : SdlPads())
        SdlClosePad(entry.second);
    SdlPads().clear();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

void HidPollSystemDevices()
{
    if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0)
        return;
    SDL_JoystickUpdate();
    // Detached pads go before new ones are opened, so that a pad plugged in again can have the
    // slot its old record held.
    for (auto it = SdlPads().begin(); it != SdlPads().end();)
    {
        if (SDL_JoystickGetAttached(it->second.joystick))
        {
            ++it;
            continue;
        }
        SdlClosePad(it->second);
        it = SdlPads().erase(it);
    }
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index)
        SdlOpenPad(index);
    for (auto& entry : SdlPads())
    {
        SdlPadRecord& pad = entry.second;
        if (pad.userIndex >= 0)
            XInputSetPadState(static_cast<std::uint32_t>(pad.userIndex), true,
                              SdlControllerPad(pad.controller));
        std::vector<std::uint8_t> report = SdlPadReport(pad);
        // HID readers hear changes only, while the XInput state is refreshed at each poll.
        // `lastReport` starts empty and a report has at least one byte, so the first one is always
        // pushed.
        if (report != pad.lastReport)
        {
            HidPushInputReport(pad.path, report);
            pad.lastReport = std::move(report);
        }
    }
}
} // namespace win32
