/*
 * Keeps one process-wide table of pad slots behind a mutex: XInputSetPadState writes a slot and
 * the two query functions read it. Readers get a copy made under the lock, so they never see a
 * half-written state. RegisterXInputModule publishes only the state query, under the name callers
 * look up in the built-in module.
 */
#include "Platform/Win32/XInput.h"

#include "Platform/Win32/Module.h"

#include <mutex>

namespace win32
{
namespace
{
struct XInputPadTable
{
    std::mutex lock;
    bool connected[XUSER_MAX_COUNT] = {};
    XINPUT_STATE states[XUSER_MAX_COUNT] = {};
};
XInputPadTable& XInputPads()
{
    static XInputPadTable table;
    return table;
}
constexpr std::uint32_t kXInputNotConnected = 1167;
} // namespace

std::uint32_t XInputGetState(std::uint32_t userIndex, XINPUT_STATE* state)
{
    XInputPadTable& table = XInputPads();
    std::lock_guard<std::mutex> guard(table.lock);
    if (userIndex >= XUSER_MAX_COUNT || !table.connected[userIndex])
        return kXInputNotConnected;
    // A null state is accepted; the return value then only tells whether a pad is connected.
    if (state != nullptr)
        *state = table.states[userIndex];
    return 0;
}

void XInputSetPadState(std::uint32_t userIndex, bool connected, const XINPUT_GAMEPAD& pad)
{
    if (userIndex >= XUSER_MAX_COUNT)
        return;
    XInputPadTable& table = XInputPads();
    std::lock_guard<std::mutex> guard(table.lock);
    table.connected[userIndex] = connected;
    XINPUT_STATE& state = table.states[userIndex];
    if (!connected)
    {
        // Clearing the slot also restarts the packet number at 0 for the next pad.
        state = {};
        return;
    }
    const XINPUT_GAMEPAD& old = state.Gamepad;
    // This must run before the assignment below, because old refers to the stored pad itself. A
    // first pad with a button down moves the number from 0 to 1; sending the same pad again leaves
    // it at 1.
    if (old.wButtons != pad.wButtons || old.bLeftTrigger != pad.bLeftTrigger ||
        old.bRightTrigger != pad.bRightTrigger || old.sThumbLX != pad.sThumbLX ||
        old.sThumbLY != pad.sThumbLY || old.sThumbRX != pad.sThumbRX || old.sThumbRY != pad.sThumbRY)
        ++state.dwPacketNumber;
    state.Gamepad = pad;
}

bool XInputIsPadConnected(std::uint32_t userIndex)
{
    XInputPadTable& table = XInputPads();
    std::lock_guard<std::mutex> guard(table.lock);
    return userIndex < XUSER_MAX_COUNT && table.connected[userIndex];
}

void RegisterXInputModule()
{
    static const BuiltinExport kExports[] = {
        {"XInputGetState", reinterpret_cast<void*>(&XInputGetState)},
        {nullptr, nullptr},
    };
    RegisterBuiltinModule("xinput1_3.dll", kExports);
}
} // namespace win32
