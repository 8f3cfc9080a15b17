// Feeds arbitrary HID capability descriptors and reports to the window layer's HID parser:
// a refused descriptor gives no preparsed data and registers no device, the capabilities of
// an accepted one stay inside their declared limits, and every report, of whatever length,
// is parsed or refused without reading outside its bytes.
//
// Input: descriptor length (2 bytes, little-endian), the descriptor, then reports, each a
// length byte followed by that many bytes (the last one cut at the end of the input).
#include "Platform/Win32/Hid.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t descriptorLength = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
    // A copy of exactly the descriptor's bytes, so that a read past its end is caught.
    const std::vector<uint8_t> descriptor(data + 2, data + 2 + descriptorLength);
    win32::PHIDP_PREPARSED_DATA preparsed = nullptr;
    const bool accepted = win32::HidP_CreatePreparsedData(descriptor.data(), descriptor.size(), &preparsed) ==
                          win32::HIDP_STATUS_SUCCESS;
    if (accepted != (preparsed != nullptr))
        abort();
    const std::u16string path = u"\\\\?\\HID#FUZZ_PAD";
    win32::HidRemoveAllDevices();
    if (win32::HidRegisterDevice(path, descriptor, u"Fuzz pad") != accepted)
        abort();
    if (!accepted)
        return 0;

    win32::HIDP_CAPS caps{};
    if (win32::HidP_GetCaps(preparsed, &caps) != win32::HIDP_STATUS_SUCCESS ||
        caps.InputReportByteLength == 0 || caps.InputReportByteLength > win32::kHidMaxReportLength)
        abort();
    std::vector<win32::HIDP_BUTTON_CAPS> buttons(caps.NumberInputButtonCaps);
    std::vector<win32::HIDP_VALUE_CAPS> values(caps.NumberInputValueCaps);
    std::uint16_t buttonCount = caps.NumberInputButtonCaps, valueCount = caps.NumberInputValueCaps;
    if (win32::HidP_GetButtonCaps(win32::HidP_Input, buttons.data(), &buttonCount, preparsed) !=
            win32::HIDP_STATUS_SUCCESS ||
        win32::HidP_GetValueCaps(win32::HidP_Input, values.data(), &valueCount, preparsed) !=
            win32::HIDP_STATUS_SUCCESS)
        abort();
    for (const win32::HIDP_BUTTON_CAPS& cap : buttons)
        if (cap.DataIndexMin > cap.DataIndexMax || cap.DataIndexMax > win32::kHidMaxDataIndex)
            abort();
    for (const win32::HIDP_VALUE_CAPS& cap : values)
        if (cap.DataIndexMin > cap.DataIndexMax || cap.LogicalMin > cap.LogicalMax || cap.BitSize == 0 ||
            cap.BitSize > 32)
            abort();
    const std::uint32_t maxItems = win32::HidP_MaxDataListLength(win32::HidP_Input, preparsed);
    std::vector<win32::HIDP_DATA> items(maxItems);

    win32::HID_HANDLE handle = win32::HidOpenDevice(path);
    if (handle == nullptr)
        abort();
    std::vector<uint8_t> buffer(caps.InputReportByteLength);
    size_t at = 2 + descriptorLength;
    while (at < size)
    {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        const std::vector<uint8_t> report(data + at + 1, data + at + 1 + length);
        at += 1 + length;
        std::uint32_t count = maxItems;
        const win32::NTSTATUS status =
            win32::HidP_GetData(win32::HidP_Input, items.data(), &count, preparsed, report.data(),
                                static_cast<std::uint32_t>(report.size()));
        if ((status == win32::HIDP_STATUS_SUCCESS) != (report.size() == caps.InputReportByteLength))
            abort(); // exactly the reports of the declared length are parsed
        if (status == win32::HIDP_STATUS_SUCCESS && count > maxItems)
            abort();
        // The same report through the device's read path.
        win32::HidPushInputReport(path, report);
        std::uint32_t read = 0;
        if (win32::HidReadInputReport(handle, buffer.data(), buffer.size(), &read) != 0 ||
            read != report.size())
            abort();
    }
    win32::HidCloseDevice(handle);
    win32::HidD_FreePreparsedData(preparsed);
    win32::HidRemoveAllDevices();
    return 0;
}
