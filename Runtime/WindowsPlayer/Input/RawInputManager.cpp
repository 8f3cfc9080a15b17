// The device side of the input back end: enumeration, arrival and removal of HID game
// controllers, the joystick names and the raw mouse registration.

#include "Runtime/WindowsPlayer/Input/RawInputManager.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"

#include <algorithm>

namespace
{
// Only A to Z are folded, so paths that differ in the case of any other letter count as different.
// The sizes are compared first because this form of std::equal reads as many characters from b as
// a has.
bool DevicePathsEqual(const std::u16string& a, const std::u16string& b)
{
    auto lower = [](char16_t c)
    { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

void LogDeviceLine(const std::string& text, int mode)
{
    ZELVA_LOG_AT(text.c_str(), mode, 0);
}
} // namespace

std::u16string NormalizeDevicePath(const std::u16string& path)
{
    std::u16string copy = path.substr(0, 1023);
    if (copy.compare(0, 3, u"\\??") == 0)
        copy[1] = u'\\';
    return copy;
}

RawInputManager::RawInputManager(float dpi) : m_Touches(dpi)
{
    m_PendingKeys.reserve(256);
    // Looked up once here, so that the any-joystick codes are at hand as numbers: "joystick button
    // 3" gives 333.
    for (int m = 0; m < 20; ++m)
        m_AnyJoystickButtonCodes[m] = KeyNameToKeyCode(Format("joystick button %d", m));
}

RawInputManager::~RawInputManager()
{
    RawInputManager::Shutdown();
}

bool RawInputManager::RegisterRawMouse(win32::HWND window)
{
    // Raw mouse records reach the window as WM_INPUT messages from the window layer; there is
    // nothing to register with it beyond the window that receives them.
    m_Window = window;
    return true;
}

bool RawInputManager::Initialize(win32::HWND window)
{
    // Drops the devices of an earlier start, so that joystick numbers begin at 0 again. It must
    // come before the window is stored, because Shutdown sets m_Window to null.
    Shutdown();
    m_Window = window;
    LoadXInput();
    win32::HidPollSystemDevices();
    // On page 1, usages 4 and 5 are joystick and game pad; page 2, simulation controls, is taken
    // whole. The result of AddDevice is ignored, so a device that fails to open does not stop the
    // others.
    for (const win32::HidDeviceInfo& device : win32::HidEnumerateDevices())
        if ((device.usagePage == 1 && (device.usage == 4 || device.usage == 5)) || device.usagePage == 2)
            AddDevice(device.path, false);
    if (!RegisterRawMouse(window))
    {
        LogDeviceLine("<RI> Failed to register devices:\r\n", 1);
        Shutdown();
        return false;
    }
    printf_console("<RI> Input initialized.\r\n");
    return true;
}

void RawInputManager::Shutdown()
{
    UnloadXInput();
    m_Joysticks.clear();
    m_Devices.clear();
    m_JoystickCount = 0;
    m_Window = nullptr;
}

bool RawInputManager::SetWindow(bool, win32::HWND window)
{
    return RegisterRawMouse(window);
}

bool RawInputManager::AddDevice(const std::u16string& path, bool notify)
{
    const std::u16string copy = NormalizeDevicePath(path);
    // One bit per XInput user index held by an open pad: indices 0 and 2 give binary 101.
    // Joysticks of closed devices stay in the map, so they are skipped to leave their index free.
    std::uint32_t inUse = 0;
    for (const auto& entry : m_Joysticks)
    {
        if (entry.second->isXInput == 0)
            continue;
        bool closed = false;
        for (const auto& device : m_Devices)
            closed = closed || (device->GetJoystickIndex() == entry.first && !device->IsOpen());
        if (!closed)
            inUse |= 1u << (entry.second->xinputUserIndex & 31);
    }
    // A returning device reopens its old entry and so keeps its joystick number.
    if (notify)
        for (const auto& device : m_Devices)
        {
            if (!DevicePathsEqual(device->GetPath(), copy))
                continue;
            if (!device->Open(copy, inUse))
                return false;
            m_Joysticks[device->GetJoystickIndex()] = device->GetJoystick();
            LogDeviceLine(Format("Joystick reconnected (\"%s\").", device->GetProductName().c_str()), 4);
            return true;
        }
    auto device = std::make_shared<HidDevice>(m_JoystickCount);
    if (!device->Open(copy, inUse))
        return false;
    // Stored and counted only after Open has succeeded, so a failed open uses up no joystick
    // number.
    m_Devices.push_back(device);
    m_Joysticks[m_JoystickCount] = device->GetJoystick();
    ++m_JoystickCount;
    if (notify)
        LogDeviceLine(Format("Joystick connected (\"%s\").", device->GetProductName().c_str()), 4);
    return true;
}

win32::LRESULT RawInputManager::OnDeviceChange(const std::u16string& path, bool arrived)
{
    if (arrived)
    {
        AddDevice(path, true);
        return 1;
    }
    const std::u16string copy = NormalizeDevicePath(path);
    // The closed device stays in m_Devices, where AddDevice finds it by path when it comes back.
    for (const auto& device : m_Devices)
        if (DevicePathsEqual(device->GetPath(), copy))
        {
            if (!device->IsOpen())
                return 1;
            const std::string name = device->GetProductName();
            device->Close();
            LogDeviceLine(Format("Joystick disconnected (\"%s\").", name.c_str()), 512);
            return 1;
        }
    return 1;
}

bool RawInputManager::GetJoystickNames(std::vector<std::string>& names)
{
    names.clear();
    int highest = -1;
    for (const auto& device : m_Devices)
        highest = std::max(highest, device->GetJoystickIndex());
    // Indexed by joystick number, so a closed device leaves an empty name: with 0 to 2 known and 1
    // unplugged, the middle of three entries is empty. With no devices, highest stays -1 and so
    // does the list stay empty.
    names.assign(static_cast<std::size_t>(highest + 1), std::string());
    for (const auto& device : m_Devices)
        if (device->IsOpen())
            names[static_cast<std::size_t>(device->GetJoystickIndex())] = device->GetProductName();
    return true;
}
