/*
 * Keeps input state between the code that feeds window messages and the code that handles them: a
 * keyboard record, stored touch contacts and raw mouse records. The first three tables are
 * function-local statics, built on first use, and each has its own mutex, held while an entry
 * point works on it. Touch and raw input follow one path: a Create call copies the data and
 * answers a number dressed as a pointer, and a reader later looks that number up. Touch entries
 * live until they are closed, while raw records are pushed out by newer ones. The extra
 * information of a message is kept per thread and needs no lock.
 */
#include "Platform/Win32/Input.h"

#include "Platform/Win32/Module.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace win32
{
namespace
{
struct KeyboardRecord
{
    std::mutex lock;
    // Both arrays are indexed by virtual key, so the public functions check for 0-255 before they
    // touch them.
    bool held[256] = {};
    bool toggled[256] = {};
};
KeyboardRecord& LayerKeyboard()
{
    static KeyboardRecord record;
    return record;
}

// Maps a left or right key to its generic key, or gives -1 for other keys. SetVirtualKeyDown
// relies on each pair being two consecutive codes with the left or lower one first.
int GenericKeyOfSide(int virtualKey)
{
    switch (virtualKey)
    {
    case 0xA0:
    case 0xA1:
        return 0x10; // shift
    case 0xA2:
    case 0xA3:
        return 0x11; // control
    case 0xA4:
    case 0xA5:
        return 0x12; // menu
    default:
        return -1;
    }
}

struct TouchHandleTable
{
    std::mutex lock;
    std::map<TouchInputRecords*, std::vector<TOUCHINPUT>> handles;
    std::vector<HWND> touchWindows;
    // Starts at 1 so that no handle is ever the null pointer at the start; the numbers are looked
    // up in the map and never dereferenced.
    std::uintptr_t nextHandle = 1;
};
TouchHandleTable& TouchHandles()
{
    static TouchHandleTable table;
    return table;
}

// A value set on one thread is not seen by another, so the setter must run on the thread that
// handles the message.
thread_local std::uintptr_t tMessageExtraInfo = 0;
} // namespace

std::int16_t GetAsyncKeyState(int virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    KeyboardRecord& keyboard = LayerKeyboard();
    std::lock_guard<std::mutex> guard(keyboard.lock);
    // 0x8000 becomes -32768 as a signed 16-bit value, so callers can test for a negative result as
    // well as for the bit.
    return keyboard.held[virtualKey] ? static_cast<std::int16_t>(0x8000) : 0;
}

std::int16_t GetKeyState(int virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    KeyboardRecord& keyboard = LayerKeyboard();
    std::lock_guard<std::mutex> guard(keyboard.lock);
    return static_cast<std::int16_t>((keyboard.held[virtualKey] ? 0x8000 : 0) |
                                     (keyboard.toggled[virtualKey] ? 1 : 0));
}

void SetVirtualKeyDown(int virtualKey, bool down)
{
    if (virtualKey < 0 || virtualKey > 255)
        return;
    KeyboardRecord& keyboard = LayerKeyboard();
    std::lock_guard<std::mutex> guard(keyboard.lock);
    const bool toggleKey = virtualKey == 0x14 || virtualKey == 0x90 || virtualKey == 0x91;
    // Compares with the old held state, so this must come before the update below. With caps lock,
    // down, down (a repeat), up, down gives on, on, on, off: only a change from released to held
    // flips the toggle.
    if (toggleKey && down && !keyboard.held[virtualKey])
        keyboard.toggled[virtualKey] = !keyboard.toggled[virtualKey];
    keyboard.held[virtualKey] = down;
    const int generic = GenericKeyOfSide(virtualKey);
    if (generic >= 0)
    {
        // The generic key is held while either side is.
        const int first = generic == 0x10 ? 0xA0 : generic == 0x11 ? 0xA2 : 0xA4;
        // Recomputed from both sides after the side key was stored. With 0xA0 and 0xA1 both down,
        // releasing 0xA0 leaves 0x10 held until 0xA1 is released too.
        keyboard.held[generic] = keyboard.held[first] || keyboard.held[first + 1];
    }
}

void ResetKeyboardState()
{
    KeyboardRecord& keyboard = LayerKeyboard();
    std::lock_guard<std::mutex> guard(keyboard.lock);
    for (int key = 0; key < 256; ++key)
        keyboard.held[key] = keyboard.toggled[key] = false;
}

HTOUCHINPUT CreateTouchInputHandle(const TOUCHINPUT* inputs, UINT count)
{
    TouchHandleTable& table = TouchHandles();
    std::lock_guard<std::mutex> guard(table.lock);
    HTOUCHINPUT handle = reinterpret_cast<HTOUCHINPUT>(table.nextHandle++);
    // Null inputs give an empty list whatever the count says, and the handle is still valid and
    // must be closed.
    table.handles[handle] = std::vector<TOUCHINPUT>(inputs, inputs + (inputs != nullptr ? count : 0));
    return handle;
}

bool GetTouchInputInfo(HTOUCHINPUT handle, UINT count, TOUCHINPUT* inputs, int recordSize)
{
    TouchHandleTable& table = TouchHandles();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.handles.find(handle);
    // The caller's record size must match exactly, which catches callers built with another layout
    // of TOUCHINPUT before anything is copied.
    if (found == table.handles.end() || inputs == nullptr ||
        recordSize != static_cast<int>(sizeof(TOUCHINPUT)))
    {
        SetLastError(EINVAL);
        return false;
    }
    // Asking for 5 records when 2 are stored copies 2 and still succeeds; the other 3 elements
    // keep their old contents.
    const std::size_t copied = std::min<std::size_t>(count, found->second.size());
    for (std::size_t i = 0; i < copied; ++i)
        inputs[i] = found->second[i];
    return true;
}

bool CloseTouchInputHandle(HTOUCHINPUT handle)
{
    TouchHandleTable& table = TouchHandles();
    std::lock_guard<std::mutex> guard(table.lock);
    if (table.handles.erase(handle) == 0)
    {
        SetLastError(EINVAL);
        return false;
    }
    return true;
}

bool RegisterTouchWindow(HWND window, std::uint32_t)
{
    if (!IsWindow(window))
    {
        SetLastError(EBADF);
        return false;
    }
    TouchHandleTable& table = TouchHandles();
    std::lock_guard<std::mutex> guard(table.lock);
    // Registering a window twice adds a second entry, which makes no difference to the search in
    // IsTouchWindow.
    table.touchWindows.push_back(window);
    return true;
}

bool IsTouchWindow(HWND window)
{
    TouchHandleTable& table = TouchHandles();
    std::lock_guard<std::mutex> guard(table.lock);
    for (HWND registered : table.touchWindows)
        if (registered == window)
            return true;
    return false;
}

std::uintptr_t GetMessageExtraInfo()
{
    return tMessageExtraInfo;
}

void SetMessageExtraInfo(std::uintptr_t info)
{
    tMessageExtraInfo = info;
}

void RegisterTouchInputModule()
{
    // The null pair ends the list. The casts drop the function types, so whoever looks up an
    // export has to cast it back to the exact signature.
    static const BuiltinExport kExports[] = {
        {"GetTouchInputInfo", reinterpret_cast<void*>(&GetTouchInputInfo)},
        {"CloseTouchInputHandle", reinterpret_cast<void*>(&CloseTouchInputHandle)},
        {"RegisterTouchWindow", reinterpret_cast<void*>(&RegisterTouchWindow)},
        {nullptr, nullptr},
    };
    RegisterBuiltinModule("User32.dll", kExports);
}
} // namespace win32

namespace win32
{
namespace
{
struct RawInputRing
{
    std::mutex lock;
    std::deque<std::pair<std::uintptr_t, RAWINPUT>> records;
    std::uintptr_t nextHandle = 1;
};
RawInputRing& RawInputs()
{
    static RawInputRing ring;
    return ring;
}
} // namespace

HRAWINPUT CreateRawInputHandle(const RAWINPUT& input)
{
    RawInputRing& ring = RawInputs();
    std::lock_guard<std::mutex> guard(ring.lock);
    // Makes room before adding, so at most 64 records exist. Creating the 65th drops handle 1, and
    // reading that handle then fails with EINVAL.
    if (ring.records.size() >= 64)
        ring.records.pop_front();
    RAWINPUT copy = input;
    // The stored size is set here, whatever the caller left in the header.
    copy.header.dwSize = sizeof(RAWINPUT);
    ring.records.emplace_back(ring.nextHandle, copy);
    return reinterpret_cast<HRAWINPUT>(ring.nextHandle++);
}

// Reading does not remove the record, so a caller can ask for the size with null data first and
// then fetch the same handle with a buffer.
UINT GetRawInputData(HRAWINPUT handle, UINT command, void* data, UINT* size, UINT headerSize)
{
    if (size == nullptr || command != RID_INPUT || headerSize != sizeof(RAWINPUTHEADER))
    {
        SetLastError(EINVAL);
        return static_cast<UINT>(-1);
    }
    RawInputRing& ring = RawInputs();
    std::lock_guard<std::mutex> guard(ring.lock);
    for (const auto& record : ring.records)
    {
        if (record.first != reinterpret_cast<std::uintptr_t>(handle))
            continue;
        if (data == nullptr)
        {
            *size = sizeof(RAWINPUT);
            return 0;
        }
        // On success *size is left as the caller passed it; the byte count is the return value.
        if (*size < sizeof(RAWINPUT))
        {
            *size = sizeof(RAWINPUT);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return static_cast<UINT>(-1);
        }
        std::memcpy(data, &record.second, sizeof(RAWINPUT));
        return sizeof(RAWINPUT);
    }
    SetLastError(EINVAL);
    return static_cast<UINT>(-1);
}
} // namespace win32
