#pragma once
// The HID interface of the window layer ("hid.dll"): game controllers as HID devices with
// button and value capabilities and fixed-length input reports.
//
// A device is described by a capability descriptor, a little-endian byte record of this
// layer (HidDescriptorWriter builds one):
//   "ZHID", top-level usage page (u16), usage (u16), input report length in bytes (u16),
//   button capability count (u16), value capability count (u16), then
//   each button capability (14 bytes): usage page (u16), is range (u8), 0 (u8), usage
//     minimum and maximum (u16 each), data index minimum and maximum (u16 each), bit offset
//     of its first button in the report (u16); one bit per data index follows;
//   each value capability (22 bytes): usage page (u16), is range (u8), bit size 1-32 (u8),
//     usage minimum and maximum, data index minimum and maximum, bit offset (u16 each),
//     logical minimum and maximum (i32 each); one field of the bit size per data index.
// A descriptor that is truncated or longer than its counts say, declares more than 64
// capabilities of a kind, a range whose minimum is above its maximum, a data index above
// 1023, a bit size outside 1-32, a logical minimum above the maximum, a report length
// outside 1-4096 or a field outside the report is refused.
//
// Devices come from the SDL2 joysticks (HidPollSystemDevices) and from whoever registers
// one (tests, tools). Reads never block: a device answers its queued reports in order.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace win32
{
using NTSTATUS = std::uint32_t;
constexpr NTSTATUS HIDP_STATUS_SUCCESS = 0x00110000u;
constexpr NTSTATUS HIDP_STATUS_INVALID_PREPARSED_DATA = 0xC0110001u;
constexpr NTSTATUS HIDP_STATUS_INVALID_REPORT_TYPE = 0xC0110002u;
constexpr NTSTATUS HIDP_STATUS_INVALID_REPORT_LENGTH = 0xC0110003u;
constexpr NTSTATUS HIDP_STATUS_BUFFER_TOO_SMALL = 0xC0110007u;

enum HIDP_REPORT_TYPE
{
    HidP_Input = 0,
    HidP_Output = 1,
    HidP_Feature = 2
};

constexpr std::uint16_t kHidMaxDataIndex = 1023;
constexpr std::uint16_t kHidMaxCapabilities = 64;
constexpr std::uint16_t kHidMaxReportLength = 4096;

struct HIDP_CAPS
{
    std::uint16_t Usage;
    std::uint16_t UsagePage;
    std::uint16_t InputReportByteLength;
    std::uint16_t NumberInputButtonCaps;
    std::uint16_t NumberInputValueCaps;
    std::uint16_t NumberInputDataIndices;
};

// A single capability has minimum = maximum.
struct HIDP_BUTTON_CAPS
{
    std::uint16_t UsagePage;
    bool IsRange;
    std::uint16_t UsageMin;
    std::uint16_t UsageMax;
    std::uint16_t DataIndexMin;
    std::uint16_t DataIndexMax;
    std::uint16_t BitOffset;
};

struct HIDP_VALUE_CAPS
{
    std::uint16_t UsagePage;
    bool IsRange;
    std::uint8_t BitSize;
    std::uint16_t UsageMin;
    std::uint16_t UsageMax;
    std::uint16_t DataIndexMin;
    std::uint16_t DataIndexMax;
    std::uint16_t BitOffset;
    std::int32_t LogicalMin;
    std::int32_t LogicalMax;
};

// One item of a parsed report (8 bytes): a value's raw bits, or a button that is on (1).
struct HIDP_DATA
{
    std::uint16_t DataIndex;
    std::uint16_t Reserved;
    std::uint32_t RawValue;
};
static_assert(sizeof(HIDP_DATA) == 8, "HID data items are 8 bytes");

using PHIDP_PREPARSED_DATA = struct HidPreparsedData*;

// Parses a capability descriptor; HIDP_STATUS_INVALID_PREPARSED_DATA when it is refused.
NTSTATUS HidP_CreatePreparsedData(const std::uint8_t* descriptor, std::size_t size,
                                  PHIDP_PREPARSED_DATA* out);
bool HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data);
NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA data, HIDP_CAPS* caps);
// length: in, the room of the array; out, the number of capabilities. Too little room gives
// HIDP_STATUS_BUFFER_TOO_SMALL with the needed number.
NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE type, HIDP_BUTTON_CAPS* caps, std::uint16_t* length,
                            PHIDP_PREPARSED_DATA data);
NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE type, HIDP_VALUE_CAPS* caps, std::uint16_t* length,
                           PHIDP_PREPARSED_DATA data);
// The most items HidP_GetData can answer for one report (0 for a bad handle or type).
std::uint32_t HidP_MaxDataListLength(HIDP_REPORT_TYPE type, PHIDP_PREPARSED_DATA data);
// Every value and every button that is on, by ascending data index. A report whose length
// differs from the input report length gives HIDP_STATUS_INVALID_REPORT_LENGTH.
NTSTATUS HidP_GetData(HIDP_REPORT_TYPE type, HIDP_DATA* list, std::uint32_t* length,
                      PHIDP_PREPARSED_DATA data, const std::uint8_t* report, std::uint32_t reportLength);

// Builds capability descriptors.
class HidDescriptorWriter
{
public:
    HidDescriptorWriter(std::uint16_t usagePage, std::uint16_t usage, std::uint16_t reportLength);
    void AddButtons(std::uint16_t usageMin, std::uint16_t usageMax, std::uint16_t dataIndexMin,
                    std::uint16_t dataIndexMax, std::uint16_t bitOffset, std::uint16_t usagePage = 9);
    void AddValue(std::uint16_t usagePage, std::uint16_t usage, std::uint16_t dataIndex, std::uint8_t bitSize,
                  std::uint16_t bitOffset, std::int32_t logicalMin, std::int32_t logicalMax);
    void AddValueRange(std::uint16_t usagePage, std::uint16_t usageMin, std::uint16_t usageMax,
                       std::uint16_t dataIndexMin, std::uint16_t dataIndexMax, std::uint8_t bitSize,
                       std::uint16_t bitOffset, std::int32_t logicalMin, std::int32_t logicalMax);
    std::vector<std::uint8_t> Bytes() const;

private:
    std::vector<std::uint8_t> m_Buttons;
    std::vector<std::uint8_t> m_Values;
    std::uint16_t m_UsagePage, m_Usage, m_ReportLength, m_ButtonCount = 0, m_ValueCount = 0;
};
// Writes an unsigned field of bitSize bits at bitOffset of a report (bits beyond the report
// are dropped).
void HidWriteReportField(std::vector<std::uint8_t>& report, std::uint32_t bitOffset, std::uint32_t bitSize,
                         std::uint32_t value);

// Devices.
struct HidDeviceInfo
{
    std::u16string path;
    std::uint16_t usagePage;
    std::uint16_t usage;
};
// Adds a device (replacing a removed one of the same path); false when the descriptor is
// refused or a connected device has the path already.
bool HidRegisterDevice(const std::u16string& path, const std::vector<std::uint8_t>& descriptor,
                       const std::u16string& product);
// The device is disconnected: handles open on it read ERROR_DEVICE_NOT_CONNECTED.
bool HidRemoveDevice(const std::u16string& path);
// Queues an input report (any length; the reader checks it).
bool HidPushInputReport(const std::u16string& path, const std::vector<std::uint8_t>& report);
// The connected devices in registration order.
std::vector<HidDeviceInfo> HidEnumerateDevices();
// Every device forgotten (tests).
void HidRemoveAllDevices();

using HID_HANDLE = struct HidDeviceHandle*;
// Paths compare without regard to case; null with ENOENT for an unknown or removed device.
HID_HANDLE HidOpenDevice(const std::u16string& path);
void HidCloseDevice(HID_HANDLE handle);
bool HidD_GetPreparsedData(HID_HANDLE handle, PHIDP_PREPARSED_DATA* data);
// The product name, zero-terminated, in at most bufferBytes bytes.
bool HidD_GetProductString(HID_HANDLE handle, char16_t* buffer, std::size_t bufferBytes);
// Reads the next queued report: 0 (with its length in bytesRead, at most bufferLength bytes
// copied), ERROR_IO_PENDING when none is queued, ERROR_DEVICE_NOT_CONNECTED once the device is
// removed.
constexpr std::uint32_t ERROR_IO_PENDING = 997;
constexpr std::uint32_t ERROR_DEVICE_NOT_CONNECTED = 1167;
std::uint32_t HidReadInputReport(HID_HANDLE handle, std::uint8_t* buffer, std::size_t bufferLength,
                                 std::uint32_t* bytesRead);

// Device-change notifications: each arrival or removal posts WM_DEVICECHANGE to the window
// (wParam 0x8000 arrival, 0x8004 removal; lParam a DEV_BROADCAST_DEVICEINTERFACE record that
// stays valid until the 64th notification after it).
constexpr std::uintptr_t DBT_DEVICEARRIVAL = 0x8000;
constexpr std::uintptr_t DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr std::uint32_t DBT_DEVTYP_DEVICEINTERFACE = 5;
struct GUID
{
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
bool operator==(const GUID& a, const GUID& b);
void HidD_GetHidGuid(GUID* guid);
struct DEV_BROADCAST_DEVICEINTERFACE
{
    std::uint32_t dbcc_size;
    std::uint32_t dbcc_devicetype;
    std::uint32_t dbcc_reserved;
    GUID dbcc_classguid;
    char16_t dbcc_name[1024];
};
using HDEVNOTIFY = struct DeviceNotification*;
HDEVNOTIFY RegisterDeviceNotification(struct WindowRecord* window);
bool UnregisterDeviceNotification(HDEVNOTIFY notification);

// Connects, updates and disconnects the SDL2 joysticks when SDL2's joystick part is running:
// each joystick is a device whose path holds its instance number ("IG_" when SDL2 knows it as
// a game controller) and whose report carries its axes (16 bits each, 0-65535), hats (4 bits,
// positions 0-7, 8 centred) and buttons; a report is queued whenever its state changed.
void HidPollSystemDevices();
// Starts SDL2's joystick and game-controller parts (their events are taken whether or not a
// window of this process has the focus); false when SDL2 cannot start them.
bool HidStartSystemDevices();
// Disconnects the SDL2 joysticks' devices and pads and stops the parts started above.
void HidStopSystemDevices();

// The "hid.dll" built-in module.
void RegisterHidModule();
} // namespace win32
