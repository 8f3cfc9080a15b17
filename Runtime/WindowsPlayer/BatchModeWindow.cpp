/*
 * Gives a batch run a window with no visible style, so that close requests and termination signals
 * reach the player through an ordinary message loop. Creation registers the shared window class,
 * allocates a record and passes it to the window procedure, which keeps it in the window's extra
 * bytes and looks it up for later messages. An accepted close destroys the window and posts the
 * quit message, but the record and its class reference stay until DestroyBatchModeWindow. The
 * class count and the signal target are plain globals without a lock.
 */
#include "Runtime/WindowsPlayer/BatchModeWindow.h"

#include "Platform/Win32/MessageQueue.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"
#include "Runtime/WindowsPlayer/PlayerMessageLoop.h"

#include <new>

using namespace win32;

const char16_t kBatchModeWindowClassName[] = u"Zelva.BatchModeWindow";

namespace
{
// Counts live records, not open windows: two creations take it from 0 to 2, and only the second
// release, back to 0, unregisters the class.
int gClassReferences = 0;
// The window that termination signals are routed to: the first batch window.
BatchModeWindow* gSignalTarget = nullptr;

std::string ErrorText(std::uint32_t error)
{
    return FormatWindowsErrorText(static_cast<int>(error));
}

// The first window registers the class. (There is no shell library whose version would need
// probing on this platform: every system it runs on is supported.)
bool AcquireWindowClass()
{
    if (gClassReferences > 0)
    {
        ++gClassReferences;
        return true;
    }
    WindowClass windowClass;
    windowClass.style = 0;
    windowClass.windowProcedure = BatchModeWindowProc;
    // Room for one pointer, the record, which the window procedure stores and reads at offset 0.
    windowClass.windowExtraBytes = static_cast<int>(sizeof(BatchModeWindow*));
    windowClass.instance = GetInstanceHandle();
    windowClass.className = kBatchModeWindowClassName;
    if (RegisterClass(windowClass) == 0)
    {
        AddErrorDetails("Failed to register batch mode window class: %s", ErrorText(GetLastError()).c_str());
        return false;
    }
    // Set only after registration succeeds, so a failed attempt leaves 0 and the next creation
    // tries again.
    gClassReferences = 1;
    return true;
}

void ReleaseWindowClass()
{
    if (gClassReferences == 0)
        return;
    if (--gClassReferences > 0)
        return;
    if (!UnregisterClass(kBatchModeWindowClassName, GetInstanceHandle()))
        printf_console("Failed to unregister batch mode window class: %s\n",
                       ErrorText(GetLastError()).c_str());
}

void DestroyOrReport(HWND window)
{
    if (!DestroyWindow(window))
        printf_console("Failed to destroy batch mode window: %s\n", ErrorText(GetLastError()).c_str());
}
} // namespace

int GetBatchModeWindowClassReferenceCount()
{
    return gClassReferences;
}

BatchModeWindow* CreateBatchModeWindow(const std::u16string& title)
{
    if (!AcquireWindowClass())
    {
        AddErrorDetails("Failed to create batch mode window.");
        return nullptr;
    }
    BatchModeWindow* record = new (std::nothrow) BatchModeWindow{nullptr};
    if (record == nullptr)
    {
        AddErrorDetails("Failed to create batch mode window: Out of memory.");
        ReleaseWindowClass();
        return nullptr;
    }
    HWND window = CreateWindowEx(0, kBatchModeWindowClassName, title.c_str(), 0, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetInstanceHandle(), record);
    if (window == nullptr)
    {
        // The error is read before the clean-up below, whose own calls could overwrite it.
        AddErrorDetails("Failed to create batch mode window: %s", ErrorText(GetLastError()).c_str());
        delete record;
        ReleaseWindowClass();
        return nullptr;
    }
    // SIGINT, SIGTERM and SIGHUP end a batch run through this window's close request.
    if (gSignalTarget == nullptr)
    {
        if (InstallCloseSignals(window))
            gSignalTarget = record;
        else
            printf_console("Batch mode: termination signals cannot be routed to the window: %s\n",
                           ErrorText(GetLastError()).c_str());
    }
    return record;
}

void DestroyBatchModeWindow(BatchModeWindow* record)
{
    if (record == nullptr)
        return;
    // Null when a close request has already destroyed the window; only the record and the class
    // reference are then left to release.
    if (record->window != nullptr)
        DestroyOrReport(record->window);
    // Other open windows do not take over the signals; the next one created does.
    if (gSignalTarget == record)
    {
        UninstallCloseSignals();
        gSignalTarget = nullptr;
    }
    delete record;
    // Comes after the window's destruction, since a class cannot be unregistered while a window of
    // it exists.
    ReleaseWindowClass();
}

LRESULT BatchModeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE)
    {
        const auto* parameters = reinterpret_cast<const CreateParameters*>(lParam);
        auto* record = static_cast<BatchModeWindow*>(parameters->createParameter);
        // SetWindowLongPtr returns the previous value, which is 0 here even on success, so only a
        // cleared error code can reveal a failure.
        SetLastError(0);
        SetWindowLongPtr(window, 0, reinterpret_cast<LONG_PTR>(record));
        if (record == nullptr || GetLastError() != 0)
        {
            AddErrorDetails("Failed to initialize batch mode window: %s",
                            ErrorText(record == nullptr ? EINVAL : GetLastError()).c_str());
            // Makes CreateWindowEx return null, and the creator then frees the record.
            return -1;
        }
        record->window = window;
        return 0;
    }

    // A zero result means either an empty slot or a failed read; the cleared error code tells them
    // apart.
    SetLastError(0);
    auto* record = reinterpret_cast<BatchModeWindow*>(GetWindowLongPtr(window, 0));
    if (record == nullptr)
    {
        if (GetLastError() != 0)
        {
            CallPlayerCleanup(true);
            ExitWithFatalError("Invalid batch mode window handle.");
        }
        // Before WM_CREATE and after WM_DESTROY the window has no record.
        return DefWindowProc(window, message, wParam, lParam);
    }

    switch (message)
    {
    case WM_CLOSE:
        // The quit path of a close request: clean-up (not forced); when the scripts let the
        // quit go on, the window goes and its destruction posts the quit message.
        if (RequestPlayerQuit(false))
            DestroyOrReport(window);
        // DefWindowProc would destroy the window on WM_CLOSE even when the quit was refused, so
        // the message ends here.
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        record->window = nullptr;
        // Messages that follow WM_DESTROY then find no record and go to DefWindowProc.
        SetWindowLongPtr(window, 0, 0);
        return 0;
    default:
        return DefWindowProc(window, message, wParam, lParam);
    }
}
