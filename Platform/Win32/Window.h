#pragma once
// Windows and window classes in the Windows form: registered classes with their window
// procedure and extra bytes, window records with style, position, size, title, visibility
// and pointer-sized extra words, and the synchronous message sends (creation, destruction,
// size, activation) a window procedure receives. The records are this layer's own: nothing
// appears on a screen, which is what batch mode and the headless runs need. Each window
// belongs to the thread that created it; its posted messages go to that thread's queue
// (MessageQueue.h).
//
// Handles are numbers that are never reused, so a stale handle is simply invalid. Failing
// calls set the calling thread's last error to an errno value (EINVAL a bad argument,
// EEXIST a class that exists already, ENOENT a class that does not exist, EBUSY a class
// that still has windows, EBADF a handle that is no window, EPERM a window of another
// thread), which FormatWindowsErrorText can describe.

#include <cstdint>
#include <string>

namespace win32
{
using HWND = struct WindowRecord*;
using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LONG_PTR = std::intptr_t;
using ATOM = std::uint16_t;
using WindowProcedure = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Message numbers.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_INPUT = 0x00FF;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSEHWHEEL = 0x020E;
constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
constexpr UINT WM_EXITSIZEMOVE = 0x0232;
constexpr UINT WM_IME_STARTCOMPOSITION = 0x010D;
constexpr UINT WM_IME_ENDCOMPOSITION = 0x010E;
constexpr UINT WM_IME_COMPOSITION = 0x010F;
constexpr UINT WM_IME_SETCONTEXT = 0x0281;
constexpr UINT WM_IME_NOTIFY = 0x0282;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// WM_ACTIVATE's low word.
constexpr unsigned WA_INACTIVE = 0;
constexpr unsigned WA_ACTIVE = 1;
constexpr unsigned WA_CLICKACTIVE = 2;
// WM_SIZE's wParam.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;
// WM_SYSCOMMAND's wParam (masked with 0xFFF0).
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_KEYMENU = 0xF100;
constexpr WPARAM SC_SCREENSAVE = 0xF140;
constexpr WPARAM SC_MONITORPOWER = 0xF170;
// Virtual keys the player itself tests.
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_MENU = 0x12;
constexpr WPARAM VK_F4 = 0x73;

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;
// Window styles and extended styles.
constexpr std::uint32_t WS_OVERLAPPED = 0x00000000u;
constexpr std::uint32_t WS_MAXIMIZEBOX = 0x00010000u;
constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000u;
constexpr std::uint32_t WS_THICKFRAME = 0x00040000u;
constexpr std::uint32_t WS_SYSMENU = 0x00080000u;
constexpr std::uint32_t WS_CAPTION = 0x00C00000u;
constexpr std::uint32_t WS_CLIPSIBLINGS = 0x04000000u;
constexpr std::uint32_t WS_CLIPCHILDREN = 0x02000000u;
constexpr std::uint32_t WS_VISIBLE = 0x10000000u;
constexpr std::uint32_t WS_MINIMIZE = 0x20000000u;
constexpr std::uint32_t WS_CHILD = 0x40000000u;
constexpr std::uint32_t WS_POPUP = 0x80000000u;
constexpr std::uint32_t WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr std::uint32_t WS_EX_TOPMOST = 0x00000008u;
constexpr std::uint32_t WS_EX_APPWINDOW = 0x00040000u;
constexpr std::uint32_t WS_EX_NOACTIVATE = 0x08000000u;
// Position or size left to the system.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Indexes of GetWindowLongPtr / SetWindowLongPtr besides the extra bytes (0, 8, ...).
constexpr int GWLP_WNDPROC = -4;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

// SetWindowPos flags.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
// SetWindowPos's "insert after" values.
inline HWND HwndTop()
{
    return nullptr;
}
inline HWND HwndTopmost()
{
    return reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
}

struct Rect
{
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

struct Point
{
    std::int32_t x;
    std::int32_t y;
};

// WM_GETMINMAXINFO's record (lParam points at it).
struct MinMaxInfo
{
    Point reserved;
    Point maxSize;
    Point maxPosition;
    Point minTrackSize;
    Point maxTrackSize;
};

// What a class registration gives.
struct WindowClass
{
    UINT style = 0;
    WindowProcedure windowProcedure = nullptr;
    int classExtraBytes = 0;
    int windowExtraBytes = 0; // rounded up to whole pointer-sized words
    void* instance = nullptr;
    void* icon = nullptr;
    void* cursor = nullptr;
    void* background = nullptr;
    const char16_t* menuName = nullptr;
    const char16_t* className = nullptr;
};

// WM_NCCREATE's and WM_CREATE's lParam points at this record.
struct CreateParameters
{
    void* createParameter;
    void* instance;
    void* menu;
    HWND parent;
    int height;
    int width;
    int y;
    int x;
    std::uint32_t style;
    const char16_t* windowName;
    const char16_t* className;
    std::uint32_t exStyle;
};

// The calling thread's last error (errno values, 0 for none).
std::uint32_t GetLastError();
void SetLastError(std::uint32_t error);

// Registers a class under its name (compared exactly); 0 with EINVAL for a missing name or
// procedure or negative extra bytes, EEXIST when the name is taken. The atom is non-zero.
ATOM RegisterClass(const WindowClass& windowClass);
// False with ENOENT for an unknown name, EBUSY while windows of the class exist.
bool UnregisterClass(const char16_t* className, void* instance);
// Fills the registration of a class; false with ENOENT when it does not exist.
bool GetClassInfo(void* instance, const char16_t* className, WindowClass* windowClass);

// Creates a window of a registered class, owned by the calling thread: sends WM_NCCREATE
// (0 fails the creation) and WM_CREATE (-1 fails it) with a CreateParameters record, then,
// with WS_VISIBLE, shows it. A failed creation destroys the record again (WM_DESTROY and
// WM_NCDESTROY are sent once WM_NCCREATE succeeded) and returns null; the last error is
// the one the procedure left, or ECANCELED when it left none. CW_USEDEFAULT positions
// are 0 and CW_USEDEFAULT sizes 640 x 480. Unknown class: null with ENOENT.
HWND CreateWindowEx(std::uint32_t exStyle, const char16_t* className, const char16_t* windowName,
                    std::uint32_t style, int x, int y, int width, int height, HWND parent, void* menu,
                    void* instance, void* parameter);
// Sends WM_DESTROY and then WM_NCDESTROY, drops the window's posted messages and frees the
// record. Children go first. False with EBADF for an invalid handle, EPERM from a thread
// that does not own the window. A window already being destroyed answers true.
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);
// The thread that created the window (0 for an invalid handle).
std::uint32_t GetWindowThreadId(HWND window);
// How many windows the calling thread owns.
int CountThreadWindows();

// Extra words, the procedure, the styles and the user data; 0 with EINVAL for a bad index
// (an extra word must lie fully inside the class's extra bytes), EBADF for a bad handle.
// On success the last error is left unchanged, so callers clear it first to tell a stored
// 0 from a failure. SetWindowLongPtr returns the previous value.
LONG_PTR GetWindowLongPtr(HWND window, int index);
LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value);

// Calls the window's procedure at once (on the owning thread only; 0 with EPERM from
// another thread, 0 with EBADF for an invalid handle).
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The default handling: WM_NCCREATE answers 1, WM_CLOSE destroys the window, WM_ERASEBKGND
// answers 1, WM_PAINT validates the window, WM_GETMINMAXINFO leaves the record as it is;
// everything else answers 0.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The window's procedure with the given message (as DispatchMessage does); 0 for a null
// procedure or invalid window.
LRESULT CallWindowProc(WindowProcedure procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

bool SetWindowText(HWND window, const char16_t* text);
std::u16string GetWindowText(HWND window);

// Visibility and minimised state: WM_SHOWWINDOW is sent when visibility changes, WM_SIZE
// with SIZE_MINIMIZED when the window is minimised and SIZE_RESTORED when it is restored.
// Returns whether the window was visible before.
bool ShowWindow(HWND window, int command);
bool IsWindowVisible(HWND window);
bool IsIconic(HWND window);
// Moves and sizes the window as the flags allow (sends WM_SIZE with the new client size when
// the size changed); the Z order is kept as one "top" flag. False for an invalid handle.
bool SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// The client area (0, 0, width, height) and the window's rectangle in screen coordinates
// (no frame: both have the same size).
bool GetClientRect(HWND window, Rect* rect);
bool GetWindowRect(HWND window, Rect* rect);
// Marks the window as needing a repaint (a WM_PAINT is fetched once the queue holds nothing
// else) or as painted.
bool InvalidateRect(HWND window, const Rect* rect, bool erase);
bool ValidateRect(HWND window, const Rect* rect);
bool IsWindowPaintPending(HWND window);
HWND GetParent(HWND window);

// The window that has the keyboard focus / is active on the calling thread (null when none).
HWND GetActiveWindow();
HWND GetFocus();
// Makes the window the active one: WM_ACTIVATE(WA_INACTIVE) goes to the one active before,
// then WM_ACTIVATE(WA_ACTIVE) to this one. Returns the window active before.
HWND SetActiveWindow(HWND window);
// Gives the keyboard focus to a window of the calling thread: WM_KILLFOCUS to the window that
// had it, then WM_SETFOCUS. Returns the window that had it (null with EPERM for another
// thread's window).
HWND SetFocus(HWND window);

// The cursor. Without a display the layer keeps the position, the clip rectangle and the
// show counter itself: SetCursorPos moves it (inside the clip rectangle), GetCursorPos
// reads it back.
bool GetCursorPos(Point* point);
bool SetCursorPos(int x, int y);
// Null removes the clip rectangle.
bool ClipCursor(const Rect* rect);
bool GetClipCursor(Rect* rect);
// The display counter: the cursor is shown while it is 0 or more. Returns the new count.
int ShowCursor(bool show);
// The visible top-level window whose rectangle holds the screen point (the last created
// first), or null.
HWND WindowFromPoint(Point point);
// Screen and client coordinates of a window (its top-left corner is the client origin).
bool ScreenToClient(HWND window, Point* point);
bool ClientToScreen(HWND window, Point* point);
// Mouse capture of the calling thread; SetCapture returns the window that had it.
HWND SetCapture(HWND window);
bool ReleaseCapture();
HWND GetCapture();
// The caret blink time of the user interface in milliseconds (530 here; 4294967295 means
// the caret does not blink). Tests may replace the answer (active false restores it).
std::uint32_t GetCaretBlinkTime();
void SetCaretBlinkTimeForTests(std::uint32_t milliseconds, bool active);

} // namespace win32
