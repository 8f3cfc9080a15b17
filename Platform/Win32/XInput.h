#pragma once
// The XInput interface of the window layer ("xinput1_3.dll"): the state of up to four game
// pads by user index. The SDL2 game controllers fill it (HidPollSystemDevices in Hid.h); a
// test or tool may set a pad's state itself.

#include <cstdint>

namespace win32
{
constexpr std::uint32_t XUSER_MAX_COUNT = 4;

struct XINPUT_GAMEPAD
{
    std::uint16_t wButtons;
    std::uint8_t bLeftTrigger;
    std::uint8_t bRightTrigger;
    std::int16_t sThumbLX;
    std::int16_t sThumbLY;
    std::int16_t sThumbRX;
    std::int16_t sThumbRY;
};

struct XINPUT_STATE
{
    std::uint32_t dwPacketNumber;
    XINPUT_GAMEPAD Gamepad;
};
static_assert(sizeof(XINPUT_STATE) == 16, "the XInput state record is 16 bytes");

// 0 with the pad's state, or ERROR_DEVICE_NOT_CONNECTED (1167) for a user index without a
// pad (and for indexes 4 and above).
std::uint32_t XInputGetState(std::uint32_t userIndex, XINPUT_STATE* state);
// Connects a pad at the user index with the state (its packet number grows with each
// change), or disconnects it.
void XInputSetPadState(std::uint32_t userIndex, bool connected, const XINPUT_GAMEPAD& pad);
bool XInputIsPadConnected(std::uint32_t userIndex);

// The "xinput1_3.dll" built-in module, exporting "XInputGetState".
void RegisterXInputModule();
} // namespace win32
