/*
 * Keeps an in-memory registry of HID devices and decodes their input reports. HidRegisterDevice
 * parses a binary descriptor, which HidDescriptorWriter can build, into capability lists plus a
 * flat table of report fields; HidPushInputReport queues raw reports, HidReadInputReport takes
 * them off again, and HidP_GetData turns one into data-index entries by walking that table. One
 * mutex guards the device list, the report queues and the windows told about arrivals and
 * removals. Handles share ownership of a device record, so a removed device stays readable through
 * handles already open, though its reports do not. Callers read capabilities from preparsed data,
 * which they get as their own copy and must free.
 */
#include "Platform/Win32/Hid.h"

#include "Platform/Win32/Input.h"
#include "Platform/Win32/MessageQueue.h"
#include "Platform/Win32/Module.h"
#include "Runtime/FoundationHash/ByteCursor.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace win32
{
// The parsed form of a descriptor. HidP_CreatePreparsedData fills it and the functions here then
// just read it. Its members copy by value, which lets HidD_GetPreparsedData hand out independent
// copies.
struct HidPreparsedData
{
    HIDP_CAPS caps;
    std::vector<HIDP_BUTTON_CAPS> buttons;
    std::vector<HIDP_VALUE_CAPS> values;
    // One field per data index, sorted by data index: where its bits lie in the report.
    struct Field
    {
        std::uint16_t dataIndex;
        bool button;
        std::uint8_t bitSize;
        std::uint32_t bitOffset;
    };
    // Ranges are expanded here to one entry per data index, so HidP_GetData needs no range
    // arithmetic. A button range with data indexes 0 to 9 gives ten entries of one bit each.
    std::vector<Field> fields;
};

// One registered device (shared with the handles open on it).
struct HidDeviceRecord
{
    std::u16string path;
    std::u16string product;
    // Owned by the record from the moment HidRegisterDevice stores it, and released by the
    // destructor.
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    // Turns false on removal. The record may outlive its place in the registry, and this flag is
    // how an open handle learns that the device has gone.
    bool connected = true;
    // Oldest report first. The queue belongs to the device and not to a handle, so a report read
    // through one handle is gone for the others.
    std::deque<std::vector<std::uint8_t>> reports;
    ~HidDeviceRecord() { HidD_FreePreparsedData(preparsed); }
};

namespace
{
// Sizes of the packed descriptor parts: the header is 4 magic bytes and five 16-bit fields (4 + 10
// = 14). A button entry is a 16-bit page, two single bytes and five 16-bit fields (2 + 2 + 10 =
// 14); a value entry adds two 32-bit limits (14 + 8 = 22). They must change together with the
// parser and HidDescriptorWriter.
constexpr std::size_t kHidHeaderBytes = 14;
constexpr std::size_t kHidButtonCapBytes = 14;
constexpr std::size_t kHidValueCapBytes = 22;

void HidAppendU16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void HidAppendI32(std::vector<std::uint8_t>& out, std::int32_t value)
{
    // Shifting the unsigned form gives the two's complement bytes of a negative value, low byte
    // first: -2 becomes FE FF FF FF.
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>((bits >> shift) & 0xFF));
}

// Reads an unsigned field, least significant bit first, through a cursor over the report: a
// field that does not lie inside it fails the cursor and reads as zero.
std::uint32_t HidReadReportField(ByteCursor& report, std::uint32_t bitOffset, std::uint32_t bitSize)
{
    // Bit offset 12 with size 8 covers bits 12 to 19, so bytes 1 and 2 are fetched. The size must
    // be at least 1, or the last-byte sum would be off; the parser rejects value fields of size 0
    // and gives buttons size 1.
    const std::uint32_t firstByte = bitOffset / 8;
    const std::uint32_t lastByte = (bitOffset + bitSize - 1) / 8;
    report.Seek(firstByte);
    const std::uint8_t* bytes = report.Bytes(lastByte - firstByte + 1);
    if (bytes == nullptr)
        return 0;
    // 64 bits are needed because a 32-bit field that starts inside a byte spans five bytes.
    std::uint64_t value = 0;
    // Runs from the highest byte down, so the first byte of the field ends up lowest. The shift
    // below then drops the bits in front of the field, and the mask those behind it.
    for (std::uint32_t byte = lastByte - firstByte + 1; byte-- > 0;)
        value = (value << 8) | bytes[byte];
    value >>= bitOffset % 8;
    return static_cast<std::uint32_t>(bitSize == 32 ? value & 0xFFFFFFFFu : value & ((1ull << bitSize) - 1));
}

// State shared by the whole process. The lock covers the three containers as well as the connected
// flag and report queue of the records.
struct HidRegistry
{
    std::mutex lock;
    std::vector<std::shared_ptr<HidDeviceRecord>> devices;
    std::vector<HWND> notifyWindows;
    // Storage for the payloads of posted WM_DEVICECHANGE messages, which carry a pointer into this
    // deque. Adding or removing at the ends of a deque leaves references to its other elements
    // valid; a vector could move them.
    std::deque<DEV_BROADCAST_DEVICEINTERFACE> broadcasts;
};
HidRegistry& Hids()
{
    // A function-local static is built on first use, and C++ makes that initialisation
    // thread-safe.
    static HidRegistry registry;
    return registry;
}

// Compares paths without regard to ASCII case, so "HID#A" equals "hid#a". Characters outside A to
// Z must match exactly.
bool HidPathsEqual(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z')
            x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z')
            y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y)
            return false;
    }
    return true;
}

// The caller must hold the registry lock. Returning a shared pointer keeps the record alive even
// if the caller then erases it from the list, as HidRemoveDevice does.
std::shared_ptr<HidDeviceRecord> HidFindConnected(HidRegistry& registry, const std::u16string& path)
{
    for (const auto& device : registry.devices)
        if (device->connected && HidPathsEqual(device->path, path))
            return device;
    return nullptr;
}

// Sent in each broadcast and also returned by HidD_GetHidGuid, so a window can compare the two to
// recognise HID messages.
const GUID kHidClassGuid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// Posts a device-change notification to every registered window (lock held).
void HidNotify(HidRegistry& registry, const std::u16string& path, bool arrived)
{
    if (registry.notifyWindows.empty())
        return;
    // At most 64 payloads are kept. A payload is therefore destroyed by the 64th notification
    // after it, and a window has to read it before then.
    if (registry.broadcasts.size() >= 64)
        registry.broadcasts.pop_front();
    DEV_BROADCAST_DEVICEINTERFACE& broadcast = registry.broadcasts.emplace_back();
    // Zeroing first also supplies the terminator behind the copied name, which is cut to 1023
    // characters.
    std::memset(&broadcast, 0, sizeof(broadcast));
    broadcast.dbcc_size = sizeof(broadcast);
    broadcast.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    broadcast.dbcc_classguid = kHidClassGuid;
    const std::size_t length = std::min<std::size_t>(path.size(), 1023);
    std::copy(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(length), broadcast.dbcc_name);
    // One payload serves all the windows, so a receiver must treat it as read-only. A window
    // registered twice gets the message twice.
    for (HWND window : registry.notifyWindows)
        PostMessage(window, WM_DEVICECHANGE, arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                    reinterpret_cast<LPARAM>(&broadcast));
}
} // namespace

// What a HID_HANDLE points to. It holds a share of the record, which is freed when neither the
// registry nor a handle refers to it.
struct HidDeviceHandle
{
    std::shared_ptr<HidDeviceRecord> device;
};

// Parses a descriptor strictly in byte order: header, button entries, then value entries. On
// success the caller owns the result and frees it with HidD_FreePreparsedData; on failure a
// non-null out receives null.
NTSTATUS HidP_CreatePreparsedData(const std::uint8_t* descriptor, std::size_t size, PHIDP_PREPARSED_DATA* out)
{
    if (out == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    *out = nullptr;
    ByteCursor reader(descriptor, size);
    const std::uint8_t* magic = reader.Bytes(4);
    if (magic == nullptr || std::memcmp(magic, "ZHID", 4) != 0)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    // Held by a unique_ptr so that the early returns below free the half-built data; ownership
    // passes to the caller at the end.
    auto data = std::make_unique<HidPreparsedData>();
    HIDP_CAPS& caps = data->caps;
    caps.UsagePage = reader.U16LE();
    caps.Usage = reader.U16LE();
    caps.InputReportByteLength = reader.U16LE();
    caps.NumberInputButtonCaps = reader.U16LE();
    caps.NumberInputValueCaps = reader.U16LE();
    // The limits are checked before the counts are used for the size sum and the loops.
    if (!reader.Ok() || caps.InputReportByteLength == 0 || caps.InputReportByteLength > kHidMaxReportLength ||
        caps.NumberInputButtonCaps > kHidMaxCapabilities || caps.NumberInputValueCaps > kHidMaxCapabilities)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    // The size must match exactly, so trailing bytes are refused as well as missing ones. One
    // button entry and two value entries need 14 + 14 + 44 = 72 bytes.
    if (size != kHidHeaderBytes + caps.NumberInputButtonCaps * kHidButtonCapBytes +
                    caps.NumberInputValueCaps * kHidValueCapBytes)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    const std::uint32_t reportBits = caps.InputReportByteLength * 8u;
    std::uint32_t indices = 0;
    // A range is sound when its minimums are not above its maximums, its data indexes are in
    // range and every field lies inside the report.
    auto rangeFits = [&](std::uint16_t usageMin, std::uint16_t usageMax, std::uint16_t dataMin,
                         std::uint16_t dataMax, std::uint32_t bitOffset, std::uint32_t bitSize)
    {
        if (usageMin > usageMax || dataMin > dataMax || dataMax > kHidMaxDataIndex)
            return false;
        // Both ends of a range are inclusive. Ten one-bit fields from bit 16 end at 16 + 10 = 26,
        // which fits a 4-byte report of 32 bits; from bit 24 they would end at 34 and be refused.
        const std::uint32_t count = dataMax - dataMin + 1u;
        return static_cast<std::uint64_t>(bitOffset) + static_cast<std::uint64_t>(count) * bitSize <=
               reportBits;
    };
    for (std::uint16_t i = 0; i < caps.NumberInputButtonCaps; ++i)
    {
        HIDP_BUTTON_CAPS cap{};
        cap.UsagePage = reader.U16LE();
        cap.IsRange = reader.U8() != 0;
        // Skips the byte that a value entry uses for its bit size. It has to be consumed to keep
        // the following fields aligned.
        reader.U8();
        cap.UsageMin = reader.U16LE();
        cap.UsageMax = reader.U16LE();
        cap.DataIndexMin = reader.U16LE();
        cap.DataIndexMax = reader.U16LE();
        cap.BitOffset = reader.U16LE();
        // For a single entry the maximums in the descriptor are ignored and replaced by the
        // minimums. This must come before the range check, which would otherwise judge the ignored
        // numbers.
        if (!cap.IsRange)
            cap.UsageMax = cap.UsageMin, cap.DataIndexMax = cap.DataIndexMin;
        if (!reader.Ok() ||
            !rangeFits(cap.UsageMin, cap.UsageMax, cap.DataIndexMin, cap.DataIndexMax, cap.BitOffset, 1))
            return HIDP_STATUS_INVALID_PREPARSED_DATA;
        // The counter is wider than the 16-bit index, so it can step past the maximum and end the
        // loop.
        for (std::uint32_t index = cap.DataIndexMin; index <= cap.DataIndexMax; ++index)
            data->fields.push_back(
                {static_cast<std::uint16_t>(index), true, 1, cap.BitOffset + (index - cap.DataIndexMin)});
        indices += cap.DataIndexMax - cap.DataIndexMin + 1u;
        data->buttons.push_back(cap);
    }
    for (std::uint16_t i = 0; i < caps.NumberInputValueCaps; ++i)
    {
        HIDP_VALUE_CAPS cap{};
        cap.UsagePage = reader.U16LE();
        cap.IsRange = reader.U8() != 0;
        cap.BitSize = reader.U8();
        cap.UsageMin = reader.U16LE();
        cap.UsageMax = reader.U16LE();
        cap.DataIndexMin = reader.U16LE();
        cap.DataIndexMax = reader.U16LE();
        cap.BitOffset = reader.U16LE();
        cap.LogicalMin = reader.I32LE();
        cap.LogicalMax = reader.I32LE();
        if (!cap.IsRange)
            cap.UsageMax = cap.UsageMin, cap.DataIndexMax = cap.DataIndexMin;
        // A size of 1 to 32 bits is what HidReadReportField can return in its 32-bit result.
        if (!reader.Ok() || cap.BitSize == 0 || cap.BitSize > 32 || cap.LogicalMin > cap.LogicalMax ||
            !rangeFits(cap.UsageMin, cap.UsageMax, cap.DataIndexMin, cap.DataIndexMax, cap.BitOffset,
                       cap.BitSize))
            return HIDP_STATUS_INVALID_PREPARSED_DATA;
        // Fields of a range lie back to back: with 8-bit fields from bit 16, the third index
        // starts at 16 + 2 * 8 = 32.
        for (std::uint32_t index = cap.DataIndexMin; index <= cap.DataIndexMax; ++index)
            data->fields.push_back({static_cast<std::uint16_t>(index), false, cap.BitSize,
                                    cap.BitOffset + (index - cap.DataIndexMin) * cap.BitSize});
        indices += cap.DataIndexMax - cap.DataIndexMin + 1u;
        data->values.push_back(cap);
    }
    // Entries arrive in descriptor order, which need not be index order. The stable sort keeps
    // that order among equal indexes, so buttons stay before values, and HidP_GetData reports in
    // the sorted order.
    std::stable_sort(data->fields.begin(), data->fields.end(),
                     [](const HidPreparsedData::Field& a, const HidPreparsedData::Field& b)
                     { return a.dataIndex < b.dataIndex; });
    // Counts fields, so an index named by two entries counts twice. The total is capped at 0xFFFF
    // because the field has 16 bits.
    caps.NumberInputDataIndices = static_cast<std::uint16_t>(std::min<std::uint32_t>(indices, 0xFFFF));
    *out = data.release();
    return HIDP_STATUS_SUCCESS;
}

// Deleting null does nothing, so a null pointer is accepted and merely gives false.
bool HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data)
{
    delete data;
    return data != nullptr;
}

NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA data, HIDP_CAPS* caps)
{
    if (data == nullptr || caps == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    *caps = data->caps;
    return HIDP_STATUS_SUCCESS;
}

// Follows the two-call pattern: with a length of 0 it stores the number of entries and returns
// HIDP_STATUS_BUFFER_TOO_SMALL, and a second call with enough room copies them. Nothing is copied
// when the room is short. A descriptor without buttons succeeds even with null caps.
NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE type, HIDP_BUTTON_CAPS* caps, std::uint16_t* length,
                            PHIDP_PREPARSED_DATA data)
{
    if (data == nullptr || length == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (type != HidP_Input)
        return HIDP_STATUS_INVALID_REPORT_TYPE;
    const std::uint16_t needed = static_cast<std::uint16_t>(data->buttons.size());
    if (*length < needed || (needed > 0 && caps == nullptr))
    {
        *length = needed;
        return HIDP_STATUS_BUFFER_TOO_SMALL;
    }
    std::copy(data->buttons.begin(), data->buttons.end(), caps);
    *length = needed;
    return HIDP_STATUS_SUCCESS;
}

// Uses the same length protocol as HidP_GetButtonCaps, applied to the value entries.
NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE type, HIDP_VALUE_CAPS* caps, std::uint16_t* length,
                           PHIDP_PREPARSED_DATA data)
{
    if (data == nullptr || length == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (type != HidP_Input)
        return HIDP_STATUS_INVALID_REPORT_TYPE;
    const std::uint16_t needed = static_cast<std::uint16_t>(data->values.size());
    if (*length < needed || (needed > 0 && caps == nullptr))
    {
        *length = needed;
        return HIDP_STATUS_BUFFER_TOO_SMALL;
    }
    std::copy(data->values.begin(), data->values.end(), caps);
    *length = needed;
    return HIDP_STATUS_SUCCESS;
}

// An upper bound for the list HidP_GetData fills: one entry per field, reached when every button
// is down.
std::uint32_t HidP_MaxDataListLength(HIDP_REPORT_TYPE type, PHIDP_PREPARSED_DATA data)
{
    if (data == nullptr || type != HidP_Input)
        return 0;
    return static_cast<std::uint32_t>(data->fields.size());
}

// Decodes one report into entries sorted by data index. Length holds the room in the list on entry
// and the number of entries found on return; a null list counts as no room.
NTSTATUS HidP_GetData(HIDP_REPORT_TYPE type, HIDP_DATA* list, std::uint32_t* length,
                      PHIDP_PREPARSED_DATA data, const std::uint8_t* report, std::uint32_t reportLength)
{
    if (data == nullptr || length == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (type != HidP_Input)
        return HIDP_STATUS_INVALID_REPORT_TYPE;
    if (report == nullptr || reportLength != data->caps.InputReportByteLength)
        return HIDP_STATUS_INVALID_REPORT_LENGTH;
    std::uint32_t count = 0;
    const std::uint32_t room = list != nullptr ? *length : 0;
    ByteCursor bytes(report, reportLength);
    for (const HidPreparsedData::Field& field : data->fields)
    {
        const std::uint32_t raw = HidReadReportField(bytes, field.bitOffset, field.bitSize);
        if (!bytes.Ok())
            return HIDP_STATUS_INVALID_REPORT_LENGTH; // a field outside the report
        // A released button yields no entry, so callers infer a release from its absence. Values
        // are reported even when zero.
        if (field.button && raw == 0)
            continue;
        // The raw bits go out unsigned, without regard to the logical limits: an 8-bit field
        // holding 0xFF gives 255 even if its minimum is negative.
        if (count < room)
            list[count] = {field.dataIndex, 0, raw};
        // Counts past the room as well. With room for 2 and 3 entries found, the first 2 are
        // written, length becomes 3 and the status is HIDP_STATUS_BUFFER_TOO_SMALL.
        ++count;
    }
    const bool fits = count <= room;
    *length = count;
    return fits ? HIDP_STATUS_SUCCESS : HIDP_STATUS_BUFFER_TOO_SMALL;
}

HidDescriptorWriter::HidDescriptorWriter(std::uint16_t usagePage, std::uint16_t usage,
                                         std::uint16_t reportLength)
    : m_UsagePage(usagePage), m_Usage(usage), m_ReportLength(reportLength)
{
}

// Appends one entry in the layout the parser reads. Nothing is checked here; bad ranges come to
// light when HidP_CreatePreparsedData parses the bytes.
void HidDescriptorWriter::AddButtons(std::uint16_t usageMin, std::uint16_t usageMax,
                                     std::uint16_t dataIndexMin, std::uint16_t dataIndexMax,
                                     std::uint16_t bitOffset, std::uint16_t usagePage)
{
    HidAppendU16(m_Buttons, usagePage);
    // The range flag is derived: it is 0 only when both the usages and the data indexes are
    // single, in which case the parser discards the maximums.
    m_Buttons.push_back(usageMin != usageMax || dataIndexMin != dataIndexMax ? 1 : 0);
    m_Buttons.push_back(0);
    for (std::uint16_t value : {usageMin, usageMax, dataIndexMin, dataIndexMax, bitOffset})
        HidAppendU16(m_Buttons, value);
    ++m_ButtonCount;
}

// Writes a single value, with usage and index repeated as both minimum and maximum to fill the
// fixed 22-byte entry.
void HidDescriptorWriter::AddValue(std::uint16_t usagePage, std::uint16_t usage, std::uint16_t dataIndex,
                                   std::uint8_t bitSize, std::uint16_t bitOffset, std::int32_t logicalMin,
                                   std::int32_t logicalMax)
{
    HidAppendU16(m_Values, usagePage);
    m_Values.push_back(0);
    m_Values.push_back(bitSize);
    for (std::uint16_t value : {usage, usage, dataIndex, dataIndex, bitOffset})
        HidAppendU16(m_Values, value);
    HidAppendI32(m_Values, logicalMin);
    HidAppendI32(m_Values, logicalMax);
    ++m_ValueCount;
}

void HidDescriptorWriter::AddValueRange(std::uint16_t usagePage, std::uint16_t usageMin,
                                        std::uint16_t usageMax, std::uint16_t dataIndexMin,
                                        std::uint16_t dataIndexMax, std::uint8_t bitSize,
                                        std::uint16_t bitOffset, std::int32_t logicalMin,
                                        std::int32_t logicalMax)
{
    HidAppendU16(m_Values, usagePage);
    // Marked as a range even when both ends are equal; the parser then reads a range of one.
    m_Values.push_back(1);
    m_Values.push_back(bitSize);
    for (std::uint16_t value : {usageMin, usageMax, dataIndexMin, dataIndexMax, bitOffset})
        HidAppendU16(m_Values, value);
    HidAppendI32(m_Values, logicalMin);
    HidAppendI32(m_Values, logicalMax);
    ++m_ValueCount;
}

// Puts the header in front of the collected entries. Buttons and values are gathered separately
// because the parser expects every button entry first, whatever order the Add calls came in.
std::vector<std::uint8_t> HidDescriptorWriter::Bytes() const
{
    std::vector<std::uint8_t> out = {'Z', 'H', 'I', 'D'};
    for (std::uint16_t value : {m_UsagePage, m_Usage, m_ReportLength, m_ButtonCount, m_ValueCount})
        HidAppendU16(out, value);
    out.insert(out.end(), m_Buttons.begin(), m_Buttons.end());
    out.insert(out.end(), m_Values.begin(), m_Values.end());
    return out;
}

// The inverse of HidReadReportField, lowest bit first; bitSize must not exceed 32. Writing 5 in 4
// bits at offset 6 sets bit 6 and clears bit 7 of byte 0, then sets bit 0 and clears bit 1 of byte
// 1. Neighbouring bits keep their values.
void HidWriteReportField(std::vector<std::uint8_t>& report, std::uint32_t bitOffset, std::uint32_t bitSize,
                         std::uint32_t value)
{
    for (std::uint32_t bit = 0; bit < bitSize; ++bit)
    {
        const std::uint32_t at = bitOffset + bit;
        // A field running past the end is cut there; the bits already written stay.
        if (at / 8 >= report.size())
            return;
        const std::uint8_t mask = static_cast<std::uint8_t>(1u << (at % 8));
        if ((value >> bit) & 1u)
            report[at / 8] |= mask;
        else
            report[at / 8] &= static_cast<std::uint8_t>(~mask);
    }
}

// Returns false for a descriptor that does not parse or a path that is already connected, compared
// without ASCII case.
bool HidRegisterDevice(const std::u16string& path, const std::vector<std::uint8_t>& descriptor,
                       const std::u16string& product)
{
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    // Parsing touches no shared state, so it runs before the lock is taken.
    if (HidP_CreatePreparsedData(descriptor.data(), descriptor.size(), &preparsed) != HIDP_STATUS_SUCCESS)
        return false;
    HidRegistry& registry = Hids();
    std::lock_guard<std::mutex> guard(registry.lock);
    if (HidFindConnected(registry, path))
    {
        // No record owns the parsed data yet, so it has to be freed by hand on this path.
        HidD_FreePreparsedData(preparsed);
        return false;
    }
    auto device = std::make_shared<HidDeviceRecord>();
    device->path = path;
    device->product = product;
    device->preparsed = preparsed;
    registry.devices.push_back(device);
    HidNotify(registry, path, true);
    return true;
}

bool HidRemoveDevice(const std::u16string& path)
{
    HidRegistry& registry = Hids();
    std::lock_guard<std::mutex> guard(registry.lock);
    std::shared_ptr<HidDeviceRecord> device = HidFindConnected(registry, path);
    if (!device)
        return false;
    // Open handles still share this record, so it is marked and its pending reports dropped; their
    // next read returns ERROR_DEVICE_NOT_CONNECTED.
    device->connected = false;
    device->reports.clear();
    registry.devices.erase(std::find(registry.devices.begin(), registry.devices.end(), device));
    HidNotify(registry, path, false);
    return true;
}

bool HidPushInputReport(const std::u16string& path, const std::vector<std::uint8_t>& report)
{
    HidRegistry& registry = Hids();
    std::lock_guard<std::mutex> guard(registry.lock);
    std::shared_ptr<HidDeviceRecord> device = HidFindConnected(registry, path);
    if (!device)
        return false;
    // The length is not compared with the descriptor here; HidP_GetData refuses a report whose
    // length differs from InputReportByteLength.
    device->reports.push_back(report);
    return true;
}

std::vector<HidDeviceInfo> HidEnumerateDevices()
{
    HidRegistry& registry = Hids();
    std::lock_guard<std::mutex> guard(registry.lock);
    std::vector<HidDeviceInfo> out;
    // Copies the details in registration order, so the result stays usable after the lock is
    // released, even if devices go away.
    for (const auto& device : registry.devices)
        out.push_back({device->path, device->preparsed->caps.UsagePage, device->preparsed->caps.Usage});
    return out;
}

// Disconnects open handles as HidRemoveDevice does, but posts no device-change messages and leaves
// the windows registered.
void HidRemoveAllDevices()
{
    HidRegistry& registry = Hids();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (const auto& device : registry.devices)
        device->connected = false;
    registry.devices.clear();
}

// The handle must be given back through HidCloseDevice. An unknown path gives null with the last
// error set to ENOENT.
HID_HANDLE HidOpenDevice(const std::u16string& path)
{
    HidRegistry& registry = Hids();
    std::lock_guard<std::mutex> guard(registry.lock);
    std::shared_ptr<HidDeviceRecord> device = HidFindConnected(registry, path);
    if (!device)
    {
        SetLastError(ENOENT);
        return nullptr;
    }
    return new HidDeviceHandle{device};
}

void HidCloseDevice(HID_HANDLE handle)
{
    // Drops the handle's share of the record, which frees the record if the device was already
    // removed and no other handle is open on it. Null is accepted.
    delete handle;
}

// Takes no lock, as the parsed data is not changed after registration. It also works after the
// device was removed.
bool HidD_GetPreparsedData(HID_HANDLE handle, PHIDP_PREPARSED_DATA* data)
{
    if (handle == nullptr || data == nullptr)
    {
        SetLastError(EINVAL);
        return false;
    }
    // The caller owns a copy, as it frees it with HidD_FreePreparsedData.
    *data = new HidPreparsedData(*handle->device->preparsed);
    return true;
}

bool HidD_GetProductString(HID_HANDLE handle, char16_t* buffer, std::size_t bufferBytes)
{
    // The size is in bytes and an odd byte is ignored: 9 bytes give room for 4 characters, 3 of
    // the name and the terminator. A longer name is cut and the call still returns true.
    const std::size_t room = bufferBytes / sizeof(char16_t);
    if (handle == nullptr || buffer == nullptr || room == 0)
    {
        SetLastError(EINVAL);
        return false;
    }
    const std::u16string& product = handle->device->product;
    const std::size_t length = std::min(product.size(), room - 1);
    std::copy(product.begin(), product.begin() + static_cast<std::ptrdiff_t>(length), buffer);
    buffer[length] = 0;
    return true;
}

// Takes the oldest report without waiting. Returns 0 on success, ERROR_IO_PENDING when the queue
// is empty and ERROR_DEVICE_NOT_CONNECTED for a null handle or a removed device; bytesRead is
// written on success only.
std::uint32_t HidReadInputReport(HID_HANDLE handle, std::uint8_t* buffer, std::size_t bufferLength,
                                 std::uint32_t* bytesRead)
{
    HidRegistry& registry = Hids();
    std::lock_guard<std::mutex> guard(registry.lock);
    if (handle == nullptr || !handle->device->connected)
        return ERROR_DEVICE_NOT_CONNECTED;
    std::deque<std::vector<std::uint8_t>>& reports = handle->device->reports;
    if (reports.empty())
        return ERROR_IO_PENDING;
    const std::vector<std::uint8_t>& report = reports.front();
    const std::size_t copied = std::min(report.size(), bufferLength);
    // Skipping an empty copy keeps null pointers away from memcpy.
    if (copied > 0)
        std::memcpy(buffer, report.data(), copied);
    // Gives the full report length, not the number of bytes copied. An 8-byte report read into 4
    // bytes stores 8 here, and its tail is lost with the pop below.
    if (bytesRead != nullptr)
        *bytesRead = static_cast<std::uint32_t>(report.size());
    // Must come last, since report refers to the element being removed.
    reports.pop_front();
    return 0;
}

bool operator==(const GUID& a, const GUID& b)
{
    // Data4 is an array, so it needs memcmp; == would compare addresses.
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof(a.Data4)) == 0;
}

void HidD_GetHidGuid(GUID* guid)
{
    if (guid != nullptr)
        *guid = kHidClassGuid;
}

// Remembers which window to take off the list when the registration ends.
struct DeviceNotification
{
    HWND window;
};

HDEVNOTIFY RegisterDeviceNotification(WindowRecord* window)
{
    if (!IsWindow(window))
    {
        SetLastError(EBADF);
        return nullptr;
    }
    HidRegistry& registry = Hids();
    std::lock_guard<std::mutex> guard(registry.lock);
    // Duplicates are kept, so each registration needs its own UnregisterDeviceNotification, which
    // removes one entry.
    registry.notifyWindows.push_back(window);
    return new DeviceNotification{window};
}

bool UnregisterDeviceNotification(HDEVNOTIFY notification)
{
    if (notification == nullptr)
        return false;
    HidRegistry& registry = Hids();
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        auto found =
            std::find(registry.notifyWindows.begin(), registry.notifyWindows.end(), notification->window);
        if (found != registry.notifyWindows.end())
            registry.notifyWindows.erase(found);
    }
    // The token is freed even when its window was no longer listed, so it must not be used again
    // after this call.
    delete notification;
    return true;
}

void RegisterHidModule()
{
    // Maps export names to functions, ended by a null pair. The casts to void* erase the
    // signatures, so the compiler cannot warn a caller that looks up a name when a signature here
    // changes.
    static const BuiltinExport kExports[] = {
        {"HidP_GetCaps", reinterpret_cast<void*>(&HidP_GetCaps)},
        {"HidP_GetButtonCaps", reinterpret_cast<void*>(&HidP_GetButtonCaps)},
        {"HidP_GetValueCaps", reinterpret_cast<void*>(&HidP_GetValueCaps)},
        {"HidP_MaxDataListLength", reinterpret_cast<void*>(&HidP_MaxDataListLength)},
        {"HidP_GetData", reinterpret_cast<void*>(&HidP_GetData)},
        {"HidD_GetPreparsedData", reinterpret_cast<void*>(&HidD_GetPreparsedData)},
        {"HidD_FreePreparsedData", reinterpret_cast<void*>(&HidD_FreePreparsedData)},
        {"HidD_GetProductString", reinterpret_cast<void*>(&HidD_GetProductString)},
        {"HidD_GetHidGuid", reinterpret_cast<void*>(&HidD_GetHidGuid)},
        {nullptr, nullptr},
    };
    RegisterBuiltinModule("hid.dll", kExports);
}
} // namespace win32
