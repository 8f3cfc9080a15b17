#pragma once
// The devices of the player window's input back end: relative mouse movement and wheels
// from raw input, joysticks and game pads as HID devices whose reports are parsed into up
// to 20 axes and their buttons, and the two triggers of XInput pads. One RawInputManager
// exists per process while input is initialised (WinInput.h). Main thread only.

#include "Platform/Win32/Hid.h"
#include "Platform/Win32/Window.h"
#include "Platform/Win32/XInput.h"
#include "Runtime/WindowsPlayer/Input/TouchTracker.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// XInput, loaded at run time: "xinput1_3.dll", then "xinput9_1_0.dll".
bool LoadXInput();
void UnloadXInput();
// The loaded entry's answer, or ERROR_DEVICE_NOT_CONNECTED (1167) when none is loaded.
std::uint32_t XInputGetStateSafe(std::uint32_t userIndex, win32::XINPUT_STATE* state);
bool IsXInputDevicePath(const std::u16string& path);
bool FindFreeXInputUserIndex(std::uint32_t indicesInUse, std::uint32_t& userIndex);

// The hat position (0-7, clockwise from up) as an axis pair; (0, 0) for any other value.
void HatDirection(int position, float& x, float& y);

struct Joystick
{
    explicit Joystick(int index);

    int joystickIndex;
    int isXInput = 0;
    int xinputUserIndex = 0;
    int buttonCodes[20];
    std::vector<std::pair<int, bool>> pendingButtons;
    float axes[20] = {};
};

class HidDevice
{
public:
    enum HandlerKind
    {
        kAxisHandler,
        kButtonHandler,
        kHatHandler
    };
    struct Handler
    {
        HandlerKind kind;
        int argument;
        std::int32_t minimum;
        std::int32_t maximum;
    };

    explicit HidDevice(int joystickIndex) : m_JoystickIndex(joystickIndex) {}
    ~HidDevice() { Close(); }
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    bool Open(const std::u16string& path, std::uint32_t xinputIndicesInUse);
    void Close();
    bool ReadReports();
    bool ParseReport(const std::uint8_t* report, std::uint32_t length);
    // Deactivation: buttons and hats forget their state.
    void Deactivate();

    bool IsOpen() const { return m_Handle != nullptr; }
    int GetJoystickIndex() const { return m_JoystickIndex; }
    const std::u16string& GetPath() const { return m_Path; }
    const std::string& GetProductName() const { return m_ProductName; }
    const std::shared_ptr<Joystick>& GetJoystick() const { return m_Joystick; }
    const std::map<std::uint16_t, Handler>& GetHandlers() const { return m_Handlers; }
    int GetButtonCount() const { return static_cast<int>(m_CurrentButtons.size()); }
    std::uint32_t GetReportLength() const { return static_cast<std::uint32_t>(m_Report.size()); }

private:
    int m_JoystickIndex;
    std::u16string m_Path;
    std::string m_ProductName;
    win32::HID_HANDLE m_Handle = nullptr;
    win32::PHIDP_PREPARSED_DATA m_Preparsed = nullptr;
    std::vector<std::uint8_t> m_Report;
    bool m_ReadPending = false;
    std::vector<win32::HIDP_DATA> m_DataList;
    std::map<std::uint16_t, Handler> m_Handlers;
    // The handler of each data index for the report loop (null: none), filled from the map.
    std::vector<const Handler*> m_HandlerByIndex;
    std::vector<bool> m_CurrentButtons, m_PreviousButtons;
    std::map<std::uint16_t, int> m_CurrentHats, m_PreviousHats;
    std::shared_ptr<Joystick> m_Joystick;
};

class RawInputManager
{
public:
    explicit RawInputManager(float dpi);
    virtual ~RawInputManager();

    virtual bool Initialize(win32::HWND window);
    virtual void Shutdown();
    virtual bool GetJoystickNames(std::vector<std::string>& names);
    virtual bool SetActive(bool active);
    virtual bool SetWindow(bool fullscreen, win32::HWND window);
    virtual bool Update(bool skipApply);
    virtual win32::LRESULT OnKeyMessage(win32::HWND window, win32::UINT message, win32::WPARAM virtualKey,
                                        win32::LPARAM lParam);
    virtual win32::LRESULT OnRawInput(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                                      win32::LPARAM lParam);
    virtual win32::LRESULT OnDeviceChange(const std::u16string& path, bool arrived);
    virtual bool Poll();

    bool AddDevice(const std::u16string& path, bool notify);

    win32::HWND GetWindow() const { return m_Window; }
    bool IsActive() const { return m_Active; }
    TouchTracker& GetTouches() { return m_Touches; }
    const std::vector<std::pair<int, bool>>& GetPendingKeys() const { return m_PendingKeys; }
    void GetRawMouse(float& x, float& y, float& wheelX, float& wheelY) const
    {
        x = m_MouseX, y = m_MouseY, wheelX = m_WheelX, wheelY = m_WheelY;
    }
    const std::vector<std::shared_ptr<HidDevice>>& GetDevices() const { return m_Devices; }
    const std::map<int, std::shared_ptr<Joystick>>& GetJoysticks() const { return m_Joysticks; }

private:
    bool RegisterRawMouse(win32::HWND window);
    void ClearAccumulators() { m_MouseX = m_MouseY = m_WheelX = m_WheelY = 0.0f; }

    win32::HWND m_Window = nullptr;
    bool m_Active = false;
    float m_MouseX = 0.0f, m_MouseY = 0.0f, m_WheelX = 0.0f, m_WheelY = 0.0f;
    std::vector<std::pair<int, bool>> m_PendingKeys;
    TouchTracker m_Touches;
    int m_AnyJoystickButtonCodes[20];
    std::vector<std::shared_ptr<HidDevice>> m_Devices;
    std::map<int, std::shared_ptr<Joystick>> m_Joysticks;
    int m_JoystickCount = 0;
};

// Normalises a device path ("\??\" becomes "\\?\", at most 1023 characters).
std::u16string NormalizeDevicePath(const std::u16string& path);
