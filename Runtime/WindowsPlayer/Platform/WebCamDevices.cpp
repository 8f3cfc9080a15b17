/*
 * Turns the camera kit's devices into a list of uniquely named entries and finds the entry a
 * device name selects. The kit and the camera count are shared state of the file: listing goes
 * through the kit in use and keeps the count for later calls, and installing another kit resets
 * it. A position in the list is also the kit's device index, which lets callers pass the found
 * index straight back to the kit.
 */
#include "Runtime/WindowsPlayer/Platform/WebCamDevices.h"

#include "Platform/WebCamKit/WebCamKit.h"
#include "Runtime/Foundation/Log/LogAssert.h"

#include <algorithm>
#include <memory>

namespace
{
webcamkit::WebCamKit* s_InstalledKit = nullptr;
std::unique_ptr<webcamkit::WebCamKit> s_MachineKit;
int s_CachedCameraCount = 0;

bool IsWebCamNameListed(const std::vector<WebCamDeviceEntry>& devices, const std::string& name)
{
    return std::any_of(devices.begin(), devices.end(),
                       [&](const WebCamDeviceEntry& entry) { return entry.name == name; });
}
} // namespace

webcamkit::WebCamKit& GetWebCamKit()
{
    if (s_InstalledKit != nullptr)
        return *s_InstalledKit;
    // The machine's kit is kept once made, so going back to it after another kit was installed
    // gives the same object.
    if (!s_MachineKit)
        s_MachineKit = webcamkit::CreateVideo4LinuxKit();
    return *s_MachineKit;
}

void SetWebCamKit(webcamkit::WebCamKit* kit)
{
    s_InstalledKit = kit;
    s_CachedCameraCount = 0;
}

void GetWebCamDevices(std::vector<WebCamDeviceEntry>& devices, bool refresh)
{
    devices.clear();
    webcamkit::WebCamKit& kit = GetWebCamKit();
    // A count of 0 also means "not listed yet", so while no camera is found each call asks the kit
    // again.
    if (s_CachedCameraCount == 0 || refresh)
        s_CachedCameraCount = kit.ListDevices();
    for (int i = 0; i < s_CachedCameraCount; ++i)
    {
        std::string name;
        // Stopping here, and not skipping the device, keeps list positions equal to kit indices.
        if (!kit.GetDeviceName(i, name))
            break;
        std::string unique = name;
        // Three cameras called "Cam" become "Cam", "Cam 1" and "Cam 2".
        for (int number = 1; IsWebCamNameListed(devices, unique); ++number)
            unique = name + " " + std::to_string(number);
        devices.push_back(WebCamDeviceEntry{unique, 1});
    }
}

int FindWebCamDeviceIndex(const std::string& deviceName)
{
    std::vector<WebCamDeviceEntry> devices;
    GetWebCamDevices(devices, false);
    if (deviceName.empty())
    {
        if (!devices.empty())
            return 0;
        ErrorString(
            "No available webcams are found. Either there is no webcam connected, or they are all in use by "
            "other applications (like Skype).");
        return -1;
    }
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i].name == deviceName)
            return static_cast<int>(i);
    ErrorString(("Cannot find webcam device " + deviceName + ".").c_str());
    return -1;
}
