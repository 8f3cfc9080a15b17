// HID game controllers (HidDevice) and the XInput triggers of the input back end.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Foundation/Strings/UnicodeConversion.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/WindowsPlayer/Input/RawInputManager.h"

#include "Platform/Win32/Module.h"

#include <algorithm>
#include <cstring>

namespace
{
using XInputGetStateFunction = std::uint32_t (*)(std::uint32_t, win32::XINPUT_STATE*);
win32::HMODULE gXInputModule = nullptr;
XInputGetStateFunction gXInputGetState = nullptr;

constexpr std::uint32_t kXInputNotConnected = 1167;
constexpr int kHidModeError = 1;

void LogHidLine(const std::string& text, int mode = kHidModeError)
{
    ZELVA_LOG_AT(text.c_str(), mode, 0);
}

std::string HidDeviceErrorText()
{
    return std::strerror(static_cast<int>(win32::GetLastError()));
}

struct HidValueRecord
{
    enum Kind : std::uint16_t
    {
        kAxis = 0,
        kSlider = 1,
        kHat = 2
    };
    std::uint16_t kind;
    std::uint16_t order;
    std::uint16_t dataIndex;
    std::int32_t minimum;
    std::int32_t maximum;
};

// Sorts one value of the device into the records (page: the top-level collection's).
void ClassifyHidValue(std::vector<HidValueRecord>& records, int& sliders, int& hats, std::uint16_t page,
                      std::uint16_t usage, std::uint16_t dataIndex, std::int32_t logicalMin,
                      std::int32_t logicalMax)
{
    const std::int32_t maximum16 =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(logicalMax) & 0xFFFFu);
    if (page == 1 && usage >= 0x30 && usage <= 0x35)
        records.push_back(
            {HidValueRecord::kAxis, static_cast<std::uint16_t>(usage - 0x30), dataIndex, 0, maximum16});
    else if (page == 2 && usage == 0xBA)
        records.push_back({HidValueRecord::kAxis, 2, dataIndex, 0, maximum16});
    else if ((page == 1 && usage >= 0x36 && usage <= 0x38) || (page == 2 && usage == 0xBB))
    {
        if (sliders < 2)
            records.push_back(
                {HidValueRecord::kSlider, static_cast<std::uint16_t>(sliders++), dataIndex, 0, maximum16});
    }
    else if (page == 1 && usage == 0x39)
    {
        const std::int64_t positions = static_cast<std::int64_t>(logicalMax) - logicalMin + 1;
        if (positions == 8 && hats < 4)
            records.push_back({HidValueRecord::kHat, static_cast<std::uint16_t>(hats++), dataIndex,
                               logicalMin, logicalMax});
    }
}
} // namespace

bool LoadXInput()
{
    UnloadXInput();
    gXInputModule = win32::LoadLibraryA("xinput1_3.dll");
    if (gXInputModule == nullptr)
    {
        printf_console("XInput1_3.dll not found. Trying XInput9_1_0.dll instead...\n");
        gXInputModule = win32::LoadLibraryA("xinput9_1_0.dll");
        if (gXInputModule == nullptr)
        {
            printf_console("XInput9_1_0.dll not found either. XInput-based controllers will not have full "
                           "functionality.\n");
            return false;
        }
    }
    gXInputGetState =
        reinterpret_cast<XInputGetStateFunction>(win32::GetProcAddress(gXInputModule, "XInputGetState"));
    if (gXInputGetState == nullptr)
    {
        printf_console("XInputGetState not found in the XInput DLL.\n");
        win32::FreeLibrary(gXInputModule);
        gXInputModule = nullptr;
        return false;
    }
    return true;
}

void UnloadXInput()
{
    gXInputGetState = nullptr;
    if (gXInputModule != nullptr)
    {
        win32::FreeLibrary(gXInputModule);
        gXInputModule = nullptr;
    }
}

std::uint32_t XInputGetStateSafe(std::uint32_t userIndex, win32::XINPUT_STATE* state)
{
    return gXInputGetState != nullptr ? gXInputGetState(userIndex, state) : kXInputNotConnected;
}

bool IsXInputDevicePath(const std::u16string& path)
{
    return path.find(u"IG_") != std::u16string::npos || path.find(u"ig_") != std::u16string::npos;
}

bool FindFreeXInputUserIndex(std::uint32_t indicesInUse, std::uint32_t& userIndex)
{
    if (gXInputGetState == nullptr)
        return false;
    for (std::uint32_t index = 0; index < 4; ++index)
    {
        win32::XINPUT_STATE state;
        if ((indicesInUse & (1u << index)) != 0 || gXInputGetState(index, &state) != 0)
            continue;
        userIndex = index;
        return true;
    }
    return false;
}

void HatDirection(int position, float& x, float& y)
{
    constexpr float d = 0.70710677f;
    static const float kDirections[8][2] = {{0, 1},  {d, d},   {1, 0},  {d, -d},
                                            {0, -1}, {-d, -d}, {-1, 0}, {-d, d}};
    if (position < 0 || position > 7)
    {
        x = y = 0.0f;
        return;
    }
    x = kDirections[position][0];
    y = kDirections[position][1];
}

Joystick::Joystick(int index) : joystickIndex(index)
{
    for (int m = 0; m < 20; ++m)
        buttonCodes[m] = index >= 11 ? 0 : KeyNameToKeyCode(Format("joystick %d button %d", index + 1, m));
    pendingButtons.reserve(256);
}

void HidDevice::Close()
{
    m_ReadPending = false;
    m_CurrentButtons.clear();
    m_PreviousButtons.clear();
    m_CurrentHats.clear();
    m_PreviousHats.clear();
    m_Joystick.reset();
    m_ProductName.clear();
    m_Handlers.clear();
    m_HandlerByIndex.clear();
    m_DataList.clear();
    if (m_Preparsed != nullptr)
    {
        win32::HidD_FreePreparsedData(m_Preparsed);
        m_Preparsed = nullptr;
    }
    if (m_Handle != nullptr)
    {
        win32::HidCloseDevice(m_Handle);
        m_Handle = nullptr;
    }
}

bool HidDevice::Open(const std::u16string& path, std::uint32_t xinputIndicesInUse)
{
    Close();
    m_Path = path;
    m_Handle = win32::HidOpenDevice(path);
    if (m_Handle == nullptr)
    {
        const std::uint32_t error = win32::GetLastError();
        LogHidLine(
            Format("<RI.Hid> Failed to create device file:\r\n %x %s", error, HidDeviceErrorText().c_str()));
        return false;
    }
    auto fail = [this]()
    {
        Close();
        return false;
    };
    if (!win32::HidD_GetPreparsedData(m_Handle, &m_Preparsed))
    {
        LogHidLine(Format("<RI.Hid> Failed to get preparsed data: %s", HidDeviceErrorText().c_str()));
        return fail();
    }
    char16_t product[256];
    if (win32::HidD_GetProductString(m_Handle, product, sizeof(product)))
    {
        std::size_t length = 0;
        while (length < 255 && product[length] != 0)
            ++length;
        ConvertUTF16ToUTF8(product, length, m_ProductName);
    }
    win32::HIDP_CAPS caps{};
    const win32::NTSTATUS capsStatus = win32::HidP_GetCaps(m_Preparsed, &caps);
    if (capsStatus != win32::HIDP_STATUS_SUCCESS)
    {
        LogHidLine(
            Format("<RI.Hid> Failed to get device caps (0x%.8x) for %s.", capsStatus, m_ProductName.c_str()));
        return fail();
    }
    if (!((caps.UsagePage == 1 && (caps.Usage == 4 || caps.Usage == 5)) || caps.UsagePage == 2))
        return fail();
    m_Report.assign(caps.InputReportByteLength, 0);

    // Buttons, numbered in the order of their capabilities.
    std::vector<win32::HIDP_BUTTON_CAPS> buttonCaps(caps.NumberInputButtonCaps);
    std::uint16_t buttonCapCount = caps.NumberInputButtonCaps;
    win32::NTSTATUS status =
        win32::HidP_GetButtonCaps(win32::HidP_Input, buttonCaps.data(), &buttonCapCount, m_Preparsed);
    if (status != win32::HIDP_STATUS_SUCCESS)
    {
        LogHidLine(
            Format("<RI.Hid> Failed to get button caps (0x%.8x) for %s.", status, m_ProductName.c_str()));
        return fail();
    }
    int buttons = 0;
    for (std::uint16_t i = 0; i < buttonCapCount; ++i)
    {
        const win32::HIDP_BUTTON_CAPS& cap = buttonCaps[i];
        const std::uint32_t last = cap.IsRange ? cap.DataIndexMax : cap.DataIndexMin;
        for (std::uint32_t index = cap.DataIndexMin; index <= last; ++index)
            m_Handlers.emplace(static_cast<std::uint16_t>(index), Handler{kButtonHandler, buttons++, 0, 0});
    }
    m_CurrentButtons.assign(static_cast<std::size_t>(std::max(buttons, 20)), false);
    m_PreviousButtons = m_CurrentButtons;

    // Values: axes, sliders and hats, numbered after sorting.
    std::vector<win32::HIDP_VALUE_CAPS> valueCaps(caps.NumberInputValueCaps);
    std::uint16_t valueCapCount = caps.NumberInputValueCaps;
    status = win32::HidP_GetValueCaps(win32::HidP_Input, valueCaps.data(), &valueCapCount, m_Preparsed);
    if (status != win32::HIDP_STATUS_SUCCESS)
    {
        LogHidLine(
            Format("<RI.Hid> Failed to get value caps (0x%.8x) for %s.", status, m_ProductName.c_str()));
        return fail();
    }
    std::vector<HidValueRecord> records;
    int sliders = 0, hats = 0;
    for (std::uint16_t i = 0; i < valueCapCount; ++i)
    {
        const win32::HIDP_VALUE_CAPS& cap = valueCaps[i];
        if (!cap.IsRange)
        {
            ClassifyHidValue(records, sliders, hats, caps.UsagePage, cap.UsageMin, cap.DataIndexMin,
                             cap.LogicalMin, cap.LogicalMax);
            continue;
        }
        std::uint32_t usage = cap.UsageMin;
        for (std::uint32_t index = cap.DataIndexMin; index <= cap.DataIndexMax; ++index)
        {
            ClassifyHidValue(records, sliders, hats, caps.UsagePage, static_cast<std::uint16_t>(usage),
                             static_cast<std::uint16_t>(index), cap.LogicalMin, cap.LogicalMax);
            if (usage < cap.UsageMax)
                ++usage;
        }
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const HidValueRecord& a, const HidValueRecord& b)
                     { return a.kind != b.kind ? a.kind < b.kind : a.order < b.order; });
    int axisNumber = 0;
    for (const HidValueRecord& record : records)
    {
        if (record.kind == HidValueRecord::kHat)
        {
            m_Handlers.emplace(record.dataIndex,
                               Handler{kHatHandler, axisNumber, record.minimum, record.maximum});
            m_CurrentHats[static_cast<std::uint16_t>(axisNumber)] = -1;
            m_PreviousHats[static_cast<std::uint16_t>(axisNumber)] = -1;
            axisNumber += 2;
        }
        else
            m_Handlers.emplace(record.dataIndex,
                               Handler{kAxisHandler, axisNumber++, record.minimum, record.maximum});
    }

    const std::uint32_t maxData = win32::HidP_MaxDataListLength(win32::HidP_Input, m_Preparsed);
    if (maxData == 0)
    {
        LogHidLine("<RI.Hid> Failed to get maximum data list length.");
        return fail();
    }
    m_DataList.resize(maxData);
    m_HandlerByIndex.assign(m_Handlers.empty() ? 0 : static_cast<std::size_t>(m_Handlers.rbegin()->first) + 1,
                            nullptr);
    for (const auto& entry : m_Handlers)
        m_HandlerByIndex[entry.first] = &entry.second;

    m_Joystick = std::make_shared<Joystick>(m_JoystickIndex);
    std::uint32_t userIndex = 0;
    if (IsXInputDevicePath(path) && FindFreeXInputUserIndex(xinputIndicesInUse, userIndex))
    {
        m_Joystick->isXInput = 1;
        m_Joystick->xinputUserIndex = static_cast<int>(userIndex);
    }
    // The layer's device handles never block: the first read is pending at once.
    m_ReadPending = true;
    return true;
}

bool HidDevice::ReadReports()
{
    if (m_Handle == nullptr)
        return true;
    for (int round = 0; round < 1000; ++round)
    {
        std::uint32_t bytes = 0;
        const std::uint32_t status =
            win32::HidReadInputReport(m_Handle, m_Report.data(), m_Report.size(), &bytes);
        if (status == win32::ERROR_IO_PENDING)
            return true;
        if (status == win32::ERROR_DEVICE_NOT_CONNECTED)
        {
            const std::string name = m_ProductName;
            Close();
            LogHidLine(Format("Joystick disconnected (\"%s\").", name.c_str()), 512);
            return false;
        }
        if (status != 0)
        {
            LogHidLine(
                Format("<RI.Hid> Failed to start reading input report:\r\n%s", HidDeviceErrorText().c_str()));
            return false;
        }
        if (bytes == m_Report.size())
            ParseReport(m_Report.data(), bytes);
        else
            LogHidLine(Format(
                "<RI.Hid> Input report of %u bytes skipped for %s (the device's reports are %u bytes).",
                bytes, m_ProductName.c_str(), static_cast<unsigned>(m_Report.size())));
    }
    return true;
}

bool HidDevice::ParseReport(const std::uint8_t* report, std::uint32_t length)
{
    if (m_Joystick == nullptr)
        return false;
    std::uint32_t count = static_cast<std::uint32_t>(m_DataList.size());
    const win32::NTSTATUS status =
        win32::HidP_GetData(win32::HidP_Input, m_DataList.data(), &count, m_Preparsed, report, length);
    if (status != win32::HIDP_STATUS_SUCCESS)
    {
        LogHidLine(Format("<RI.Hid> Failed to get report data (0x%.8x).", status));
        return false;
    }
    m_PreviousButtons.swap(m_CurrentButtons);
    std::fill(m_CurrentButtons.begin(), m_CurrentButtons.end(), false);
    for (auto& hat : m_CurrentHats)
    {
        m_PreviousHats[hat.first] = hat.second;
        hat.second = -1;
    }
    Joystick& joystick = *m_Joystick;
    const int buttonCount = static_cast<int>(m_CurrentButtons.size());
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const win32::HIDP_DATA& item = m_DataList[i];
        if (item.DataIndex >= m_HandlerByIndex.size() || m_HandlerByIndex[item.DataIndex] == nullptr)
            continue;
        const Handler& handler = *m_HandlerByIndex[item.DataIndex];
        switch (handler.kind)
        {
        case kAxisHandler:
            if (handler.argument >= 0 && handler.argument < 20)
            {
                const std::int64_t range = static_cast<std::int64_t>(handler.maximum) - handler.minimum;
                // A range of 0 would divide by zero: such an axis reads 0.
                if (range == 0)
                    joystick.axes[handler.argument] = 0.0f;
                else
                {
                    const std::uint32_t offset =
                        item.RawValue - static_cast<std::uint32_t>(handler.minimum); // unsigned on purpose
                    const std::int64_t numerator = 2 * static_cast<std::int64_t>(offset) - range;
                    joystick.axes[handler.argument] =
                        static_cast<float>(numerator) / static_cast<float>(range);
                }
            }
            break;
        case kButtonHandler:
            if (handler.argument < buttonCount)
                m_CurrentButtons[static_cast<std::size_t>(handler.argument)] = item.RawValue != 0;
            break;
        case kHatHandler:
        {
            auto hat = m_CurrentHats.find(static_cast<std::uint16_t>(handler.argument));
            if (hat != m_CurrentHats.end())
                hat->second = static_cast<int>(
                    static_cast<std::int64_t>(static_cast<std::int32_t>(item.RawValue)) - handler.minimum);
            break;
        }
        }
    }
    if (joystick.isXInput != 0)
    {
        win32::XINPUT_STATE state{};
        if (XInputGetStateSafe(static_cast<std::uint32_t>(joystick.xinputUserIndex), &state) == 0)
        {
            joystick.axes[8] = static_cast<float>(state.Gamepad.bLeftTrigger) / 255.0f;
            joystick.axes[9] = static_cast<float>(state.Gamepad.bRightTrigger) / 255.0f;
        }
        else
            joystick.axes[8] = joystick.axes[9] = 0.0f;
    }
    for (int m = 0; m < buttonCount; ++m)
        if (m_CurrentButtons[static_cast<std::size_t>(m)] != m_PreviousButtons[static_cast<std::size_t>(m)])
            joystick.pendingButtons.emplace_back(m, m_CurrentButtons[static_cast<std::size_t>(m)]);
    for (const auto& hat : m_CurrentHats)
    {
        if (hat.second == m_PreviousHats[hat.first])
            continue;
        float x = 0.0f, y = 0.0f;
        HatDirection(hat.second, x, y);
        if (hat.first < 20)
            joystick.axes[hat.first] = x;
        if (hat.first < 19)
            joystick.axes[hat.first + 1] = y;
    }
    return true;
}

void HidDevice::Deactivate()
{
    if (m_Handle == nullptr)
        return;
    std::fill(m_CurrentButtons.begin(), m_CurrentButtons.end(), false);
    std::fill(m_PreviousButtons.begin(), m_PreviousButtons.end(), false);
    for (auto& hat : m_CurrentHats)
        hat.second = -1;
    for (auto& hat : m_PreviousHats)
        hat.second = -1;
}
