#pragma once
// What the Direct3D 9 device tests share: a popup window of the player's kind and a machine
// of one adapter with one 1920 x 1080 monitor.

#include "Platform/D3D/D3DCommon.h"
#include "Platform/Win32/Window.h"

#include <string>
#include <vector>

inline win32::LRESULT D3D9TestWindowProcedure(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                                              win32::LPARAM lParam)
{
    return win32::DefWindowProc(window, message, wParam, lParam);
}

inline win32::HWND MakeD3D9TestWindow(int width, int height)
{
    win32::WindowClass windowClass;
    windowClass.windowProcedure = &D3D9TestWindowProcedure;
    windowClass.className = u"ZelvaD3D9TestClass";
    win32::RegisterClass(windowClass); // already there after the first test
    return win32::CreateWindowEx(0, u"ZelvaD3D9TestClass", u"", win32::WS_POPUP, 0, 0, width, height, nullptr,
                                 nullptr, nullptr, nullptr);
}

inline std::vector<d3d::AdapterDesc> OneMonitorD3D9Machine(const std::string& description,
                                                           std::uint32_t vendor = 0)
{
    d3d::AdapterDesc adapter;
    adapter.description = description;
    adapter.vendorID = vendor;
    d3d::MonitorDesc monitor;
    monitor.deviceName = "\\\\.\\DISPLAY1";
    monitor.currentMode = {1920, 1080, 60, 1, 32};
    monitor.modes = {{640, 480, 60, 1, 32}, {1920, 1080, 60, 1, 32}};
    adapter.monitors = {monitor};
    return {adapter};
}
