/*
 * Keeps a process-wide table of window classes and a table of window records, and implements
 * window creation, messaging, state changes and destruction on top of them. Handles are ID numbers
 * looked up in the table on use, so a stale handle yields an error or a neutral answer instead of
 * a dangling pointer. State changes follow one pattern: update the record under gMutex, release
 * the lock, then send messages or wake the owning thread's queue. Active window, focus, capture
 * and last error are held per thread, while the cursor is shared by all threads under its own
 * lock. A class must be registered before a window can be created from it, and it can't be removed
 * while windows of it exist.
 */
#include "Platform/Win32/Window.h"

#include "Platform/Win32/SdlWindowEvents.h"
#include "Platform/Win32/Thread.h"
#include "Platform/Win32/WindowInternal.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace win32
{
namespace
{
// A registered class with its own copies of the caller's strings. registration.className and
// registration.menuName point into name and menuName here, so the entry must not be moved or
// copied after RegisterClass has set them.
struct ClassData
{
    WindowClass registration;
    std::u16string name;
    std::u16string menuName;
    // Raised by CreateWindowEx and lowered by RemoveRecord; UnregisterClass refuses while it is
    // above zero.
    int windowCount = 0;
};

// State of one window. Visibility and minimization live in their own flags, and WS_VISIBLE is
// masked out of style whenever style is stored, so GetWindowLongPtr has to merge the bits back in.
struct WindowData
{
    std::u16string className;
    WindowProcedure procedure = nullptr;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::u16string title;
    int x = 0, y = 0, width = 0, height = 0;
    HWND parent = nullptr;
    void* instance = nullptr;
    // The per-window extra bytes, zeroed at creation and addressed by byte offset through
    // Get/SetWindowLongPtr.
    std::vector<unsigned char> extra;
    LONG_PTR userData = 0;
    // The creating thread. SendMessage and DestroyWindow work only when called from it.
    std::uint32_t threadId = 0;
    bool visible = false;
    bool minimized = false;
    // Set by InvalidateRect and by becoming visible, cleared by ValidateRect;
    // FindWindowNeedingPaint looks for it.
    bool paintPending = false;
    // Set once at the start of DestroyWindow and never cleared. It stops a nested destroy and
    // hides the window from hit testing and paint search while its last messages run.
    bool destroying = false;
    bool topmost = false;
};

// One lock for the class table and the window table. Window procedures are always called
// with it released: they may create, change or destroy windows.
std::mutex gMutex;
// A node-based map is needed: inserting or erasing other classes leaves an entry in place, which
// keeps the string pointers inside its registration valid.
std::map<std::u16string, ClassData> gClasses;
std::unordered_map<std::uintptr_t, std::unique_ptr<WindowData>> gWindows;
// Grows by 0x10 per window and starts above zero, so a handle differs from null and an old handle
// doesn't come to mean a newer window. WindowFromPoint and FindWindowNeedingPaint also read the
// order of IDs as the order of creation.
std::uintptr_t gNextWindowId = 0x10;
ATOM gNextAtom = 0xC000;

thread_local std::uint32_t tLastError = 0;
thread_local HWND tActiveWindow = nullptr;
thread_local HWND tFocusWindow = nullptr;

std::uintptr_t IdOf(HWND window)
{
    return reinterpret_cast<std::uintptr_t>(window);
}

// The record of a live window; the caller holds gMutex.
WindowData* Find(HWND window)
{
    // The pointer returned is good only while gMutex stays held; once it is released the owner
    // thread may erase the record.
    auto it = gWindows.find(IdOf(window));
    return it == gWindows.end() ? nullptr : it->second.get();
}

// Reads the live record under the lock; absent for a handle that is no window.
template <typename R, typename F> R ReadRecord(HWND window, R absent, F read)
{
    // The callback runs with the non-recursive gMutex held, so it must not call any function here
    // that locks it again. Unlike ChangeRecord, a missing window leaves the last error untouched.
    std::lock_guard<std::mutex> lock(gMutex);
    WindowData* data = Find(window);
    return data == nullptr ? absent : read(*data);
}

// Changes the live record under the lock; false with EBADF for a handle that is no window.
template <typename F> bool ChangeRecord(HWND window, F change)
{
    std::lock_guard<std::mutex> lock(gMutex);
    WindowData* data = Find(window);
    if (data == nullptr)
    {
        tLastError = EBADF;
        return false;
    }
    change(*data);
    return true;
}

// The window's procedure when the calling thread owns it; sets the error otherwise.
WindowProcedure OwnedProcedure(HWND window)
{
    // Only the pointer is fetched under the lock; the caller invokes it after return, when gMutex
    // is free and the procedure can call back into this API.
    std::lock_guard<std::mutex> lock(gMutex);
    WindowData* data = Find(window);
    if (data == nullptr)
    {
        tLastError = EBADF;
        return nullptr;
    }
    if (data->threadId != GetCurrentThreadId())
    {
        tLastError = EPERM;
        return nullptr;
    }
    return data->procedure;
}

// Takes the window out of the table, gives back its count on the class, and then clears queued
// messages and this thread's active and focus entries. An unknown handle is ignored, so a second
// removal can't lower the class count twice.
void RemoveRecord(HWND window)
{
    std::uint32_t threadId = 0;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        auto it = gWindows.find(IdOf(window));
        if (it == gWindows.end())
            return;
        threadId = it->second->threadId;
        auto cls = gClasses.find(it->second->className);
        if (cls != gClasses.end() && cls->second.windowCount > 0)
            --cls->second.windowCount;
        gWindows.erase(it);
    }
    // Done after the lock is released; the thread ID was copied out beforehand because the record
    // no longer exists here.
    detail::DropPostedMessages(window, threadId);
    detail::ForgetActiveWindow(window);
}

// Packs a size the way WM_SIZE carries it, width in the low 16 bits and height in the high 16. For
// 640 by 480 the result is 0x01E00280. Larger values are cut to their low 16 bits.
LPARAM PackSize(int width, int height)
{
    return static_cast<LPARAM>((static_cast<std::uint32_t>(height & 0xFFFF) << 16) |
                               static_cast<std::uint32_t>(width & 0xFFFF));
}
} // namespace

std::uint32_t GetLastError()
{
    return tLastError;
}

void SetLastError(std::uint32_t error)
{
    tLastError = error;
}

// Stores a private copy of the class under its name and returns a nonzero atom, or 0 with EINVAL
// for unusable input and EEXIST for a name already taken. Later lookups go by name, not by atom.
ATOM RegisterClass(const WindowClass& windowClass)
{
    if (windowClass.className == nullptr || windowClass.className[0] == 0 ||
        windowClass.windowProcedure == nullptr || windowClass.windowExtraBytes < 0 ||
        windowClass.classExtraBytes < 0)
    {
        tLastError = EINVAL;
        return 0;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    std::u16string name(windowClass.className);
    if (gClasses.count(name) != 0)
    {
        tLastError = EEXIST;
        return 0;
    }
    ClassData& data = gClasses[name];
    data.registration = windowClass;
    data.name = name;
    if (windowClass.menuName != nullptr)
        data.menuName = windowClass.menuName;
    // Redirects the copied registration from the caller's strings to the stored ones, so the
    // caller may free its buffers once this returns.
    data.registration.className = data.name.c_str();
    data.registration.menuName = windowClass.menuName != nullptr ? data.menuName.c_str() : nullptr;
    // Extra bytes come in whole pointer-sized words.
    const int word = static_cast<int>(sizeof(LONG_PTR));
    // Rounds up to a multiple of the word size: with 8-byte words, 10 becomes (10 + 7) / 8 * 8 =
    // 16, and 0 stays 0.
    data.registration.windowExtraBytes = (windowClass.windowExtraBytes + word - 1) / word * word;
    // Wraps before 0xFFFF is handed out, so atoms stay within 0xC000 to 0xFFFE.
    if (gNextAtom == 0xFFFF)
        gNextAtom = 0xC000;
    return gNextAtom++;
}

// Fails with EBUSY while windows of the class remain, which lets CreateWindowEx and RemoveRecord
// keep an accurate count. Success also ends the life of the strings that an earlier GetClassInfo
// handed out.
bool UnregisterClass(const char16_t* className, void* /*instance*/)
{
    if (className == nullptr)
    {
        tLastError = EINVAL;
        return false;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gClasses.find(className);
    if (it == gClasses.end())
    {
        tLastError = ENOENT;
        return false;
    }
    if (it->second.windowCount > 0)
    {
        tLastError = EBUSY;
        return false;
    }
    gClasses.erase(it);
    return true;
}

// The copy's className and menuName still point at the strings owned by the class table, so they
// are usable only until the class is unregistered. windowExtraBytes comes back rounded up, not as
// registered.
bool GetClassInfo(void* /*instance*/, const char16_t* className, WindowClass* windowClass)
{
    if (className == nullptr || windowClass == nullptr)
    {
        tLastError = EINVAL;
        return false;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gClasses.find(className);
    if (it == gClasses.end())
    {
        tLastError = ENOENT;
        return false;
    }
    *windowClass = it->second.registration;
    return true;
}

// Inserts the record first and then lets the window procedure accept or refuse it through
// WM_NCCREATE and WM_CREATE. The handle is therefore already live in both handlers. On failure the
// result is null with a nonzero last error; on success the earlier last error is put back.
HWND CreateWindowEx(std::uint32_t exStyle, const char16_t* className, const char16_t* windowName,
                    std::uint32_t style, int x, int y, int width, int height, HWND parent, void* menu,
                    void* instance, void* parameter)
{
    if (className == nullptr)
    {
        tLastError = EINVAL;
        return nullptr;
    }
    // The window is tied to this thread, whose queue is woken when a paint becomes due, so the
    // queue is set up before the window exists.
    detail::EnsureCurrentThreadQueue();
    HWND window = nullptr;
    WindowProcedure procedure = nullptr;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        auto cls = gClasses.find(className);
        if (cls == gClasses.end())
        {
            tLastError = ENOENT;
            return nullptr;
        }
        if (parent != nullptr && Find(parent) == nullptr)
        {
            tLastError = EBADF;
            return nullptr;
        }
        auto data = std::make_unique<WindowData>();
        data->className = cls->first;
        data->procedure = procedure = cls->second.registration.windowProcedure;
        // The window starts hidden even when WS_VISIBLE was asked for. ShowWindow applies it at
        // the end, so WM_SHOWWINDOW and the first paint come only after creation has succeeded.
        data->style = style & ~WS_VISIBLE;
        data->exStyle = exStyle;
        if (windowName != nullptr)
            data->title = windowName;
        // Each coordinate is defaulted by itself: position to 0, size to 640 by 480. Other
        // negative sizes become 0.
        data->x = x == CW_USEDEFAULT ? 0 : x;
        data->y = y == CW_USEDEFAULT ? 0 : y;
        data->width = width == CW_USEDEFAULT ? 640 : (width < 0 ? 0 : width);
        data->height = height == CW_USEDEFAULT ? 480 : (height < 0 ? 0 : height);
        data->parent = parent;
        data->instance = instance;
        data->extra.assign(static_cast<size_t>(cls->second.registration.windowExtraBytes), 0);
        data->threadId = GetCurrentThreadId();
        // Counted before any message is sent, so a handler that tries to unregister the class gets
        // EBUSY. Every failure path below ends in RemoveRecord, which takes the count back.
        ++cls->second.windowCount;
        window = reinterpret_cast<HWND>(gNextWindowId);
        gNextWindowId += 0x10;
        gWindows.emplace(IdOf(window), std::move(data));
    }

    CreateParameters parameters{parameter, instance, menu,  parent,     0,         0,
                                0,         0,        style, windowName, className, exStyle};
    {
        // The handlers get the resolved geometry rather than CW_USEDEFAULT or negative sizes. The
        // style they see is the caller's own, WS_VISIBLE included.
        std::lock_guard<std::mutex> lock(gMutex);
        WindowData* data = Find(window);
        parameters.width = data->width;
        parameters.height = data->height;
        parameters.x = data->x;
        parameters.y = data->y;
    }
    // Clearing the error shows whether a handler set one itself: a refusal without an error is
    // reported as ECANCELED, while a handler's own code is kept.
    const std::uint32_t errorBefore = tLastError;
    tLastError = 0;
    // A 0 here refuses the window before it counts as created, so the record is dropped without
    // WM_DESTROY or WM_NCDESTROY.
    if (procedure(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&parameters)) == 0)
    {
        RemoveRecord(window);
        if (tLastError == 0)
            tLastError = ECANCELED;
        return nullptr;
    }
    if (!IsWindow(window))
    {
        // The procedure destroyed its own window during creation.
        if (tLastError == 0)
            tLastError = ECANCELED;
        return nullptr;
    }
    if (procedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&parameters)) == -1)
    {
        // DestroyWindow runs the procedure twice more, and those handlers may change the last
        // error, so the value from WM_CREATE is saved first.
        const std::uint32_t error = tLastError;
        DestroyWindow(window);
        tLastError = error != 0 ? error : ECANCELED;
        return nullptr;
    }
    // WM_CREATE may return something other than -1 and still have destroyed the window, so the
    // handle is checked again before it is returned.
    if (!IsWindow(window))
    {
        if (tLastError == 0)
            tLastError = ECANCELED;
        return nullptr;
    }
    tLastError = errorBefore;
    if ((style & WS_VISIBLE) != 0)
        ShowWindow(window, SW_SHOW);
    return window;
}

// Sends WM_DESTROY to the window, destroys its children, sends WM_NCDESTROY, and removes the
// record last, so both handlers can still read the window's data. Fails with EBADF for an unknown
// handle and EPERM on a thread that doesn't own the window.
bool DestroyWindow(HWND window)
{
    WindowProcedure procedure = nullptr;
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        WindowData* data = Find(window);
        if (data == nullptr)
        {
            tLastError = EBADF;
            return false;
        }
        if (data->threadId != GetCurrentThreadId())
        {
            tLastError = EPERM;
            return false;
        }
        // A handler that destroys its own window again during WM_DESTROY lands here; without this
        // the messages would recurse.
        if (data->destroying)
            return true;
        data->destroying = true;
        data->visible = false;
        procedure = data->procedure;
        // The children are listed before any message goes out, because a handler may change
        // gWindows and break an iteration over it.
        for (auto& entry : gWindows)
            if (entry.second->parent == window)
                children.push_back(reinterpret_cast<HWND>(entry.first));
    }
    detail::ForgetActiveWindow(window);
    procedure(window, WM_DESTROY, 0, 0);
    // A child that a WM_DESTROY handler already destroyed just fails with EBADF here, and the
    // result is ignored.
    for (HWND child : children)
        DestroyWindow(child);
    procedure(window, WM_NCDESTROY, 0, 0);
    RemoveRecord(window);
    return true;
}

// The answer is a snapshot: for a window of another thread it can be out of date as soon as the
// lock is released.
bool IsWindow(HWND window)
{
    return ReadRecord(window, false, [](const WindowData&) { return true; });
}

std::uint32_t GetWindowThreadId(HWND window)
{
    return ReadRecord(window, std::uint32_t(0), [](const WindowData& data) { return data.threadId; });
}

// Windows still being destroyed are counted too, since their records stay until WM_NCDESTROY has
// returned.
int CountThreadWindows()
{
    const std::uint32_t self = GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(gMutex);
    int count = 0;
    for (auto& entry : gWindows)
        if (entry.second->threadId == self)
            ++count;
    return count;
}

// Negative named indexes select fixed fields, others are byte offsets into the extra bytes. 0 can
// be a real value or a failure, and success leaves the last error alone, so a caller telling them
// apart must clear it first.
LONG_PTR GetWindowLongPtr(HWND window, int index)
{
    std::lock_guard<std::mutex> lock(gMutex);
    WindowData* data = Find(window);
    if (data == nullptr)
    {
        tLastError = EBADF;
        return 0;
    }
    switch (index)
    {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(data->procedure);
    case GWL_STYLE:
        return static_cast<LONG_PTR>(data->style | (data->visible ? WS_VISIBLE : 0u) |
                                     (data->minimized ? WS_MINIMIZE : 0u));
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(data->exStyle);
    case GWLP_USERDATA:
        return data->userData;
    default:
        break;
    }
    // The whole word must fit: with 16 extra bytes and an 8-byte word, offset 8 passes and 9
    // fails. Testing for negatives first keeps the cast to size_t from turning them into huge
    // offsets.
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > data->extra.size())
    {
        tLastError = EINVAL;
        return 0;
    }
    LONG_PTR value;
    // An offset need not be a multiple of the word size, so the bytes are copied instead of read
    // through a cast pointer.
    std::memcpy(&value, data->extra.data() + index, sizeof(value));
    return value;
}

// Returns the previous value, with the same ambiguity of 0 as GetWindowLongPtr. A replaced
// procedure is returned so that the new one can pass messages on through CallWindowProc.
LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value)
{
    std::lock_guard<std::mutex> lock(gMutex);
    WindowData* data = Find(window);
    if (data == nullptr)
    {
        tLastError = EBADF;
        return 0;
    }
    LONG_PTR previous = 0;
    switch (index)
    {
    case GWLP_WNDPROC:
        // A null procedure is refused because OwnedProcedure uses null to signal failure and other
        // callers invoke the pointer unchecked.
        if (value == 0)
        {
            tLastError = EINVAL;
            return 0;
        }
        previous = reinterpret_cast<LONG_PTR>(data->procedure);
        data->procedure = reinterpret_cast<WindowProcedure>(value);
        return previous;
    case GWL_STYLE:
        previous = static_cast<LONG_PTR>(data->style | (data->visible ? WS_VISIBLE : 0u));
        // The WS_VISIBLE bit of the new style is dropped; visibility changes only through
        // ShowWindow and what calls it.
        data->style = static_cast<std::uint32_t>(value) & ~WS_VISIBLE;
        return previous;
    case GWL_EXSTYLE:
        previous = static_cast<LONG_PTR>(data->exStyle);
        data->exStyle = static_cast<std::uint32_t>(value);
        return previous;
    case GWLP_USERDATA:
        previous = data->userData;
        data->userData = value;
        return previous;
    default:
        break;
    }
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > data->extra.size())
    {
        tLastError = EINVAL;
        return 0;
    }
    std::memcpy(&previous, data->extra.data() + index, sizeof(previous));
    std::memcpy(data->extra.data() + index, &value, sizeof(value));
    return previous;
}

// Calls the procedure directly and returns its result. Nothing is passed across threads: a call
// from a thread other than the owner returns 0 with EPERM, which only the last error tells from a
// handler's own 0.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowProcedure procedure = OwnedProcedure(window);
    if (procedure == nullptr)
        return 0;
    return procedure(window, message, wParam, lParam);
}

LRESULT CallWindowProc(WindowProcedure procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Unlike SendMessage this neither compares threads nor sets an error, and it runs the
    // procedure given, not the one in the record.
    if (procedure == nullptr || !IsWindow(window))
        return 0;
    return procedure(window, message, wParam, lParam);
}

// The answers match what the callers here test: CreateWindowEx takes 0 from WM_NCCREATE as a
// refusal, hence the 1, while the 0 for WM_CREATE lets creation go on.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    switch (message)
    {
    case WM_NCCREATE:
        return 1;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        // Clears the pending flag; otherwise FindWindowNeedingPaint would keep returning this
        // window.
        ValidateRect(window, nullptr);
        return 0;
    default:
        return 0;
    }
}

bool SetWindowText(HWND window, const char16_t* text)
{
    return ChangeRecord(window, [text](WindowData& data) { data.title = text != nullptr ? text : u""; });
}

std::u16string GetWindowText(HWND window)
{
    std::lock_guard<std::mutex> lock(gMutex);
    WindowData* data = Find(window);
    if (data == nullptr)
    {
        tLastError = EBADF;
        return std::u16string();
    }
    return data->title;
}

// Returns whether the window was visible before, not whether the call worked, so false is also the
// normal answer when showing a hidden window. The old and new states are captured under the lock,
// and messages go out only for what changed.
bool ShowWindow(HWND window, int command)
{
    bool wasVisible = false;
    bool nowVisible = false;
    bool wasMinimized = false;
    bool nowMinimized = false;
    int width = 0, height = 0;
    std::uint32_t threadId = 0;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        WindowData* data = Find(window);
        if (data == nullptr)
        {
            tLastError = EBADF;
            return false;
        }
        wasVisible = data->visible;
        wasMinimized = data->minimized;
        switch (command)
        {
        case SW_HIDE:
            data->visible = false;
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            // A minimized window still counts as visible; IsIconic tells the two apart.
            data->visible = true;
            data->minimized = true;
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
        case SW_SHOWDEFAULT:
        case SW_MAXIMIZE:
            data->visible = true;
            data->minimized = false;
            break;
        default: // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE and unknown commands
            // The minimized flag is left alone, so SW_SHOW on a minimized window doesn't restore
            // it.
            data->visible = true;
            break;
        }
        nowVisible = data->visible;
        nowMinimized = data->minimized;
        // Only the step from hidden to visible asks for a paint, so showing a visible window again
        // causes none.
        if (nowVisible && !wasVisible)
            data->paintPending = true;
        width = data->width;
        height = data->height;
        threadId = data->threadId;
    }
    if (nowVisible != wasVisible)
        SendMessage(window, WM_SHOWWINDOW, nowVisible ? 1 : 0, 0);
    // Minimizing leaves the stored width and height as they are, so the restore message can report
    // the size from before.
    if (nowMinimized && !wasMinimized)
        SendMessage(window, WM_SIZE, SIZE_MINIMIZED, 0);
    else if (!nowMinimized && wasMinimized)
        SendMessage(window, WM_SIZE, SIZE_RESTORED, PackSize(width, height));
    if (nowVisible && !wasVisible)
        detail::WakeThreadQueue(threadId);
    SdlFollowWindowVisibility(window);
    return wasVisible;
}

bool IsWindowVisible(HWND window)
{
    return ReadRecord(window, false, [](const WindowData& data) { return data.visible; });
}

bool IsIconic(HWND window)
{
    return ReadRecord(window, false, [](const WindowData& data) { return data.minimized; });
}

// Applies position, size and topmost state unless the matching SWP_NO flag is set, then sends
// WM_SIZE only if the size really changed.
bool SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    bool resized = false;
    int newWidth = 0, newHeight = 0;
    bool show = false, hide = false;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        WindowData* data = Find(window);
        if (data == nullptr)
        {
            tLastError = EBADF;
            return false;
        }
        if ((flags & SWP_NOMOVE) == 0)
        {
            data->x = x;
            data->y = y;
        }
        if ((flags & SWP_NOSIZE) == 0)
        {
            width = width < 0 ? 0 : width;
            height = height < 0 ? 0 : height;
            resized = width != data->width || height != data->height;
            data->width = width;
            data->height = height;
        }
        // The only placement recorded is whether insertAfter is the topmost marker; any other
        // value clears the flag.
        if ((flags & SWP_NOZORDER) == 0)
            data->topmost = insertAfter == HwndTopmost();
        newWidth = data->width;
        newHeight = data->height;
        show = (flags & SWP_SHOWWINDOW) != 0;
        hide = (flags & SWP_HIDEWINDOW) != 0;
    }
    if (resized)
        SendMessage(window, WM_SIZE, SIZE_RESTORED, PackSize(newWidth, newHeight));
    // Showing wins when both flags are given. ShowWindow ends by calling SdlFollowWindowVisibility
    // itself, so the direct call is needed only when neither flag is set.
    if (show)
        ShowWindow(window, SW_SHOWNA);
    else if (hide)
        ShowWindow(window, SW_HIDE);
    else
        SdlFollowWindowVisibility(window);
    return true;
}

// Windows have no frame here, so the client area has the full stored size and GetWindowRect
// differs only by the offset. A bad handle is reported ahead of a null rect.
bool GetClientRect(HWND window, Rect* rect)
{
    std::lock_guard<std::mutex> lock(gMutex);
    WindowData* data = Find(window);
    if (data == nullptr || rect == nullptr)
    {
        tLastError = data == nullptr ? EBADF : EINVAL;
        return false;
    }
    *rect = Rect{0, 0, data->width, data->height};
    return true;
}

bool GetWindowRect(HWND window, Rect* rect)
{
    std::lock_guard<std::mutex> lock(gMutex);
    WindowData* data = Find(window);
    if (data == nullptr || rect == nullptr)
    {
        tLastError = data == nullptr ? EBADF : EINVAL;
        return false;
    }
    *rect = Rect{data->x, data->y, data->x + data->width, data->y + data->height};
    return true;
}

// Marks the whole window for painting whatever rectangle is given. Nothing is painted in this
// call; the owner's queue is woken, after the lock is released, so that it can notice the flag.
bool InvalidateRect(HWND window, const Rect* /*rect*/, bool /*erase*/)
{
    std::uint32_t threadId = 0;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        WindowData* data = Find(window);
        if (data == nullptr)
        {
            tLastError = EBADF;
            return false;
        }
        data->paintPending = true;
        threadId = data->threadId;
    }
    detail::WakeThreadQueue(threadId);
    return true;
}

bool ValidateRect(HWND window, const Rect* /*rect*/)
{
    return ChangeRecord(window, [](WindowData& data) { data.paintPending = false; });
}

bool IsWindowPaintPending(HWND window)
{
    return ReadRecord(window, false, [](const WindowData& data) { return data.paintPending; });
}

HWND GetParent(HWND window)
{
    return ReadRecord(window, HWND(nullptr), [](const WindowData& data) { return data.parent; });
}

HWND GetActiveWindow()
{
    return tActiveWindow;
}

HWND GetFocus()
{
    return tFocusWindow;
}

// Changes this thread's active window and returns the previous one. Null means either that none
// was active or that the call failed, with EBADF or EPERM. Activating the window already active
// sends nothing.
HWND SetActiveWindow(HWND window)
{
    HWND previous = tActiveWindow;
    if (window == previous)
        return previous;
    // A dead handle has thread ID 0 and so fails this comparison as well; the next line works out
    // which error applies.
    if (window != nullptr && GetWindowThreadId(window) != GetCurrentThreadId())
    {
        tLastError = window != nullptr && !IsWindow(window) ? EBADF : EPERM;
        return nullptr;
    }
    // Both are updated before the messages go out, so a WM_ACTIVATE handler calling
    // GetActiveWindow sees the new window.
    tActiveWindow = window;
    tFocusWindow = window;
    if (previous != nullptr && IsWindow(previous))
        SendMessage(previous, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(window));
    if (window != nullptr)
    {
        // The high word of wParam tells the handler that the window being activated is minimized.
        const WPARAM minimized = IsIconic(window) ? 1 : 0;
        SendMessage(window, WM_ACTIVATE, WA_ACTIVE | (minimized << 16), reinterpret_cast<LPARAM>(previous));
    }
    return previous;
}

// Moves the focus within this thread, telling the old window before the new one. The active window
// is not changed, and null just takes the focus away.
HWND SetFocus(HWND window)
{
    HWND previous = tFocusWindow;
    if (window == previous)
        return previous;
    if (window != nullptr && (!IsWindow(window) || GetWindowThreadId(window) != GetCurrentThreadId()))
    {
        tLastError = !IsWindow(window) ? EBADF : EPERM;
        return nullptr;
    }
    tFocusWindow = window;
    if (previous != nullptr && IsWindow(previous))
        SendMessage(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    if (window != nullptr)
        SendMessage(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

namespace
{
// Guards the cursor state below and is separate from gMutex, so cursor calls don't wait for window
// table work.
std::mutex gCursorMutex;
Point gCursorPosition{0, 0};
bool gCursorClipped = false;
Rect gCursorClip{0, 0, 0, 0};
int gCursorShowCount = 0;
thread_local HWND tCaptureWindow = nullptr;

// Moves a point to the nearest position inside the clip rectangle; the caller holds gCursorMutex.
// Right and bottom are exclusive: with left 0 and right 100, an x of 150 becomes 99.
void ClampToClip(Point& point)
{
    if (!gCursorClipped)
        return;
    // An empty rectangle pins the cursor to its corner.
    const int right = gCursorClip.right > gCursorClip.left ? gCursorClip.right - 1 : gCursorClip.left;
    const int bottom = gCursorClip.bottom > gCursorClip.top ? gCursorClip.bottom - 1 : gCursorClip.top;
    point.x = point.x < gCursorClip.left ? gCursorClip.left : (point.x > right ? right : point.x);
    point.y = point.y < gCursorClip.top ? gCursorClip.top : (point.y > bottom ? bottom : point.y);
}
} // namespace

bool GetCursorPos(Point* point)
{
    if (point == nullptr)
    {
        tLastError = EINVAL;
        return false;
    }
    std::lock_guard<std::mutex> lock(gCursorMutex);
    *point = gCursorPosition;
    return true;
}

// Succeeds even when the clip rectangle moved the point, so GetCursorPos may then report another
// position than the one asked for.
bool SetCursorPos(int x, int y)
{
    std::lock_guard<std::mutex> lock(gCursorMutex);
    gCursorPosition = Point{x, y};
    ClampToClip(gCursorPosition);
    return true;
}

bool ClipCursor(const Rect* rect)
{
    std::lock_guard<std::mutex> lock(gCursorMutex);
    gCursorClipped = rect != nullptr;
    if (rect != nullptr)
    {
        gCursorClip = *rect;
        // The cursor is pulled inside at once, so the stored position respects a new clip without
        // waiting for the next move. Lifting the clip with null leaves it where it is.
        ClampToClip(gCursorPosition);
    }
    return true;
}

bool GetClipCursor(Rect* rect)
{
    if (rect == nullptr)
    {
        tLastError = EINVAL;
        return false;
    }
    std::lock_guard<std::mutex> lock(gCursorMutex);
    // Without a clip rectangle the cursor may go anywhere.
    *rect = gCursorClipped ? gCursorClip : Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    return true;
}

// Showing and hiding are counted, not switched: two calls with false need two with true to get
// back to the same count. The count starts at 0 and the new value is returned.
int ShowCursor(bool show)
{
    std::lock_guard<std::mutex> lock(gCursorMutex);
    gCursorShowCount += show ? 1 : -1;
    return gCursorShowCount;
}

// Finds the newest top-level window that is visible, not minimized and contains the point. The
// hash map has no useful order, so the highest ID is tracked explicitly.
HWND WindowFromPoint(Point point)
{
    std::lock_guard<std::mutex> lock(gMutex);
    HWND found = nullptr;
    std::uintptr_t foundId = 0;
    for (auto& entry : gWindows)
    {
        const WindowData& data = *entry.second;
        if (!data.visible || data.minimized || data.destroying || data.parent != nullptr)
            continue;
        // Left and top edges belong to the window, right and bottom don't: a window at x 0 with
        // width 640 contains 0 to 639.
        if (point.x < data.x || point.y < data.y || point.x >= data.x + data.width ||
            point.y >= data.y + data.height)
            continue;
        if (found == nullptr || entry.first > foundId)
        {
            found = reinterpret_cast<HWND>(entry.first);
            foundId = entry.first;
        }
    }
    return found;
}

bool ScreenToClient(HWND window, Point* point)
{
    std::lock_guard<std::mutex> lock(gMutex);
    WindowData* data = Find(window);
    if (data == nullptr || point == nullptr)
    {
        tLastError = data == nullptr ? EBADF : EINVAL;
        return false;
    }
    // Subtracts the window's stored position: with the window at x 100, screen x 130 becomes 30.
    // ClientToScreen adds it back.
    point->x -= data->x;
    point->y -= data->y;
    return true;
}

bool ClientToScreen(HWND window, Point* point)
{
    std::lock_guard<std::mutex> lock(gMutex);
    WindowData* data = Find(window);
    if (data == nullptr || point == nullptr)
    {
        tLastError = data == nullptr ? EBADF : EINVAL;
        return false;
    }
    point->x += data->x;
    point->y += data->y;
    return true;
}

HWND SetCapture(HWND window)
{
    HWND previous = tCaptureWindow;
    // A handle that is no window, null included, ends the capture instead of failing. The previous
    // handle is returned unchecked.
    tCaptureWindow = IsWindow(window) ? window : nullptr;
    return previous;
}

bool ReleaseCapture()
{
    tCaptureWindow = nullptr;
    return true;
}

HWND GetCapture()
{
    // Destroying a window doesn't reset the capture, so a handle gone stale is noticed and cleared
    // on the next query.
    if (tCaptureWindow != nullptr && !IsWindow(tCaptureWindow))
        tCaptureWindow = nullptr;
    return tCaptureWindow;
}

namespace detail
{
// Picks a window of the given thread whose paint is due, or checks only filter when it isn't null.
// The flag isn't cleared here, so the same window is returned until ValidateRect is called on it.
HWND FindWindowNeedingPaint(std::uint32_t threadId, HWND filter)
{
    std::lock_guard<std::mutex> lock(gMutex);
    // Oldest window first: the IDs grow with creation.
    HWND found = nullptr;
    std::uintptr_t foundId = 0;
    for (auto& entry : gWindows)
    {
        const WindowData& data = *entry.second;
        if (data.threadId != threadId || !data.paintPending || data.destroying)
            continue;
        if (filter != nullptr && IdOf(filter) != entry.first)
            continue;
        if (found == nullptr || entry.first < foundId)
        {
            found = reinterpret_cast<HWND>(entry.first);
            foundId = entry.first;
        }
    }
    return found;
}

// Clears only the calling thread's entries and sends no activation or focus messages, which suits
// a window that is going away.
void ForgetActiveWindow(HWND window)
{
    if (tActiveWindow == window)
        tActiveWindow = nullptr;
    if (tFocusWindow == window)
        tFocusWindow = nullptr;
}
} // namespace detail

namespace
{
bool gCaretBlinkOverridden = false;
std::uint32_t gCaretBlinkTime = 0;
} // namespace

std::uint32_t GetCaretBlinkTime()
{
    return gCaretBlinkOverridden ? gCaretBlinkTime : 530u;
}

// Passing active as false brings back the default of 530, whatever milliseconds holds.
void SetCaretBlinkTimeForTests(std::uint32_t milliseconds, bool active)
{
    gCaretBlinkOverridden = active;
    gCaretBlinkTime = milliseconds;
}
} // namespace win32
