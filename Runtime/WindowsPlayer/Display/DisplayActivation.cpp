#include "Runtime/WindowsPlayer/Display/DisplayActivation.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/OpenGL/GraphicsContextGL.h"
#include "Runtime/GfxDevice/GfxDisplaySettings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"
#include "Runtime/WindowsPlayer/Display/ScreenManagerWin.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"
#include "Runtime/WindowsPlayer/GfxDeviceContextGuard.h"
#include "Runtime/WindowsPlayer/PlayerMessageLoop.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

bool ActivateDisplay(int index, int width, int height, int refreshRate)
{
    DisplayDevice* display = GetDisplayDeviceForUpdate(index);
    if (display == nullptr || !IsMultipleDisplaysEnabled() || !display->available)
        return false;
    const bool prepared = PrepareDesktopPopup();
    if (!prepared)
        return false;
    ScreenManagerWin* screen = GetScreenManagerWinPtr();
    win32::HWND mainWindow = screen != nullptr ? screen->GetWindow() : nullptr;
    if (index == 0)
    {
        display->window = mainWindow;
    }
    else
    {
        if (width > 0 && height > 0)
        {
            display->renderingWidth = std::min(display->nativeWidth, width);
            display->renderingHeight = std::min(display->nativeHeight, height);
        }
        display->refreshRate = refreshRate;
        bool opened = false;
        if (IsGfxDevice())
        {
            GfxDeviceContextGuard context;
            opened = GetRealGfxDevice().OpenExtraDisplay(index);
        }
        display->active = opened;
        CountActivatedExtraDisplay();
        if (const DisplayDevice* primary = GetDisplayDevice(GetPrimaryDisplayIndex()))
            if (mainWindow != nullptr)
                win32::SetWindowPos(mainWindow, nullptr, primary->monitorX, primary->monitorY, 0, 0,
                                    win32::SWP_SHOWWINDOW | win32::SWP_NOSIZE);
    }
    // The taskbar's full-screen marking of the display's window has no counterpart here.
    return prepared;
}

bool PrepareDesktopPopup()
{
    ScreenManagerWin* screen = GetScreenManagerWinPtr();
    const DisplayDevice* display = GetDisplayDevice(0);
    if (screen == nullptr || display == nullptr)
        return false;
    if (screen->IsDesktopPopup())
        return true;
    const bool prepared =
        screen->SetResolutionImmediate(display->nativeWidth, display->nativeHeight, false, 0);
    screen->SetDesktopPopup(prepared);
    return prepared;
}

void PassDisplayListToScripts()
{
    const std::vector<int>& indexes = BuildDisplayListForScripts();
    MonoManager* manager = GetScriptingManager();
    if (manager == nullptr)
        return;
    const CommonScriptingClasses& common = manager->GetCommonClasses();
    if (common.displayRecreateDisplayList.IsEmpty() || common.intptr == nullptr)
        return;
    // The managed side takes native display handles: pointer-sized integers.
    MonoArray* array = scripting_array_new(common.intptr, static_cast<int32_t>(sizeof(std::intptr_t)),
                                           static_cast<uint32_t>(indexes.size()));
    if (array == nullptr)
        return;
    for (size_t i = 0; i < indexes.size(); ++i)
        *static_cast<std::intptr_t*>(scripting_array_element_ptr(
            array, static_cast<uint32_t>(i), static_cast<int32_t>(sizeof(std::intptr_t)))) = indexes[i];
    void* arguments[1] = {array};
    MonoObject* exception = nullptr;
    scripting_method_invoke(common.displayRecreateDisplayList.method, nullptr, arguments, &exception);
    if (exception != nullptr)
        Scripting::LogException(exception, 0, std::string());
}

void ResizeDisplayWindowList(std::vector<DisplayWindowGL>& list)
{
    list.assign(static_cast<size_t>(GetDisplayDeviceCount()), DisplayWindowGL());
}

bool CreateDisplayWindow(std::vector<DisplayWindowGL>& list, int index)
{
    const DisplayDevice* display = GetDisplayDevice(index);
    if (display == nullptr || static_cast<size_t>(index) >= list.size() || !display->available ||
        display->firstEnumerated)
        return false;
    DisplayWindowGL& record = list[static_cast<size_t>(index)];
    if (record.window != nullptr)
        return false;
    win32::HWND window = win32::CreateWindowEx(
        0, kPlayerWindowClassName, u"Zelva Secondary Display", win32::WS_POPUP | win32::WS_VISIBLE,
        display->monitorX, display->monitorY, display->renderingWidth, display->renderingHeight, nullptr,
        nullptr, GetInstanceHandle(), nullptr);
    if (window == nullptr)
        return false;
    // The display record the screen manager applied last.
    const ScreenManagerWin* screen = GetScreenManagerWinPtr();
    const GfxDisplaySettings settings =
        screen != nullptr ? screen->GetDisplaySettings() : GfxDisplaySettings();
    int samples = 0;
    GraphicsContextHandle context = CreateGLContextForWindow(
        window, display->renderingWidth, display->renderingHeight, settings.samples, &samples, settings);
    if (context == nullptr)
    {
        win32::DestroyWindow(window);
        return false;
    }
    win32::ShowWindow(window, win32::SW_SHOW);
    record.window = window;
    record.width = display->renderingWidth;
    record.height = display->renderingHeight;
    record.displayIndex = index;
    record.context = context;
    return true;
}

bool MakeDisplayWindowCurrent(std::vector<DisplayWindowGL>& list, GfxDevice& device, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        return false;
    DisplayWindowGL& record = list[static_cast<size_t>(index)];
    if (record.context == nullptr || !MakeGraphicsContextCurrent(record.context, 0))
        return false;
    device.SetViewport(RectInt(0, 0, record.width, record.height));
    return true;
}

void ActivateDisplayWindowContexts(std::vector<DisplayWindowGL>& list)
{
    for (DisplayWindowGL& record : list)
        if (record.context != nullptr)
            MakeGraphicsContextCurrent(record.context, 0);
    if (GraphicsContextHandle main = GetCurrentGraphicsContext())
        MakeGraphicsContextCurrent(main, 0);
}

void DestroyDisplayWindows(std::vector<DisplayWindowGL>& list)
{
    for (DisplayWindowGL& record : list)
    {
        if (record.context != nullptr)
        {
            GraphicsContextHandle context = record.context;
            DestroyGraphicsContext(context);
            record.context = nullptr;
        }
        if (record.window != nullptr)
            win32::DestroyWindow(record.window);
        record = DisplayWindowGL();
    }
}
