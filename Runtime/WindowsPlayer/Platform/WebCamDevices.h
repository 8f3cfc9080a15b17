#pragma once
// The cameras as the web-camera textures and their script API see them: the kit's cameras
// under unique names, and the camera a texture's device name selects. The kit is the
// machine's Video4Linux2 cameras unless another one is installed.

#include <string>
#include <vector>

namespace webcamkit
{
class WebCamKit;
}

struct WebCamDeviceEntry
{
    std::string name;
    int flags = 1;
};

// The kit in use: the installed one, else the machine's cameras (made on first use).
webcamkit::WebCamKit& GetWebCamKit();
// Installs a kit (not owned; null goes back to the machine's cameras) and forgets the cached
// camera count.
void SetWebCamKit(webcamkit::WebCamKit* kit);

// The camera list: the kit lists its cameras when none were counted yet or `refresh` is set;
// a name already in the list gets " 1", " 2" ... (the smallest number that is unused).
void GetWebCamDevices(std::vector<WebCamDeviceEntry>& devices, bool refresh);
// The index of the camera a device name selects (no new listing): an empty name the first
// camera, else the camera of exactly that unique name; -1 with a logged error when there is
// none.
int FindWebCamDeviceIndex(const std::string& deviceName);
