// The legacy OpenGL device's windows on extra displays: one popup per display with a context
// of its own that shares the master's objects. The device renders into a display's window
// after SetRenderTargetDisplay and shows every open one when it presents the frame.
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"

#include "Platform/Win32/Window.h"
#include "Runtime/PlayerShell/Display/DisplayList.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"

namespace
{
// The player window's class (the player registers it before any device exists).
const char16_t kGLDisplayWindowClassName[] = u"ZelvaWndClass";
const char16_t kGLDisplayWindowName[] = u"Zelva Secondary Display";
} // namespace

void GfxDeviceGL::InitSecondaryDisplays()
{
    const int count = GetDisplayDeviceCount();
    m_Displays.assign(size_t(count < 0 ? 0 : count), SecondaryDisplayGL());
}

bool GfxDeviceGL::OpenExtraDisplay(int index)
{
    // A display enumerated after the device was made gets its record now.
    if (index >= 0 && size_t(index) >= m_Displays.size() && index < GetDisplayDeviceCount())
        m_Displays.resize(size_t(GetDisplayDeviceCount()));
    if (index < 0 || size_t(index) >= m_Displays.size())
        return false;
    const DisplayDevice* record = GetDisplayDevice(index);
    if (record == nullptr || !record->available || record->firstEnumerated ||
        index == GetPrimaryDisplayIndex())
        return false;
    SecondaryDisplayGL& display = m_Displays[size_t(index)];
    if (display.window != nullptr)
        return false;
    const int width = record->renderingWidth > 0 ? record->renderingWidth : record->nativeWidth;
    const int height = record->renderingHeight > 0 ? record->renderingHeight : record->nativeHeight;
    win32::HWND window = win32::CreateWindowEx(
        0, kGLDisplayWindowClassName, kGLDisplayWindowName, win32::WS_POPUP | win32::WS_VISIBLE,
        record->monitorX, record->monitorY, width, height, nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr)
        return false;
    const int antiAliasing = m_DisplaySettings.samples;
    // Context creation leaves the new context current: the one in use comes back after it.
    GraphicsContextHandle previous = GetCurrentGraphicsContext();
    int samples = 0;
    GraphicsContextHandle context =
        CreateGLContextForWindow(window, width, height, antiAliasing, &samples, m_DisplaySettings);
    if (previous != nullptr)
        MakeGraphicsContextCurrent(previous, 0);
    if (context == nullptr)
    {
        win32::DestroyWindow(window);
        return false;
    }
    win32::ShowWindow(window, win32::SW_SHOW);
    display.window = window;
    display.context = context;
    display.width = width;
    display.height = height;
    display.displayIndex = index;
    if (DisplayDevice* update = GetDisplayDeviceForUpdate(index))
        update->window = window;
    return true;
}

bool GfxDeviceGL::SetRenderTargetDisplay(int index)
{
    if (index < 0 || size_t(index) >= m_Displays.size())
        return false;
    const SecondaryDisplayGL& display = m_Displays[size_t(index)];
    if (display.context == nullptr)
        return false;
    const bool activated = ActivateGraphicsContext(display.context, false, 0);
    SetViewport(RectInt(0, 0, display.width, display.height));
    return activated;
}

void GfxDeviceGL::PresentSecondaryDisplays()
{
    bool presented = false;
    for (const SecondaryDisplayGL& display : m_Displays)
        if (display.context != nullptr)
        {
            ActivateGraphicsContext(display.context, false, 0);
            PresentGraphicsContext(display.context);
            presented = true;
        }
    if (presented)
        ActivateGraphicsContext(GetCurrentGraphicsContext(), false, 0);
}

void GfxDeviceGL::DestroySecondaryDisplays()
{
    for (size_t index = 0; index < m_Displays.size(); ++index)
    {
        SecondaryDisplayGL& display = m_Displays[index];
        if (display.context != nullptr)
        {
            GraphicsContextHandle context = display.context;
            DestroyGraphicsContext(context);
        }
        if (display.window != nullptr)
        {
            win32::DestroyWindow(display.window);
            DisplayDevice* update = GetDisplayDeviceForUpdate(int(index));
            if (update != nullptr && update->window == display.window)
                update->window = nullptr;
        }
        display = SecondaryDisplayGL();
    }
}
