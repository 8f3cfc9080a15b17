// The test kit: cameras and frames set by the caller.

#include "Platform/WebCamKit/WebCamKit.h"

#include <algorithm>
#include <cstring>

namespace webcamkit
{
MemoryWebCamKit::Camera* MemoryWebCamKit::Find(int index)
{
    return index >= 0 && index < kMaxWebCams && std::size_t(index) < m_Listed.size() ? &m_Cameras[index]
                                                                                     : nullptr;
}

const MemoryWebCamKit::Camera* MemoryWebCamKit::Find(int index) const
{
    return index >= 0 && index < kMaxWebCams && std::size_t(index) < m_Listed.size() ? &m_Cameras[index]
                                                                                     : nullptr;
}

int MemoryWebCamKit::ListDevices()
{
    ++m_ListCount;
    m_Listed.assign(m_Plugged.begin(),
                    m_Plugged.begin() + std::ptrdiff_t(std::min<std::size_t>(m_Plugged.size(), kMaxWebCams)));
    return static_cast<int>(m_Listed.size());
}

bool MemoryWebCamKit::GetDeviceName(int index, std::string& name)
{
    if (Find(index) == nullptr)
        return false;
    name = m_Listed[std::size_t(index)].substr(0, 253);
    return true;
}

void MemoryWebCamKit::SetIdealFramerate(int index, float framesPerSecond)
{
    if (Camera* camera = Find(index))
        if (!camera->open)
            camera->framerate = framesPerSecond;
}

float MemoryWebCamKit::GetRequestedFramerate(int index) const
{
    const Camera* camera = Find(index);
    return camera != nullptr ? camera->framerate : 0.0f;
}

bool MemoryWebCamKit::SetupDevice(int index, int width, int height)
{
    Camera* camera = Find(index);
    if (camera == nullptr || camera->open)
        return false;
    camera->open = true;
    camera->disconnected = false;
    camera->width = width > 0 ? width : 640;
    camera->height = height > 0 ? height : 480;
    camera->frameNew = false;
    camera->frame.assign(std::size_t(camera->width) * std::size_t(camera->height) * 4, 0);
    return true;
}

int MemoryWebCamKit::GetWidth(int index)
{
    Camera* camera = Find(index);
    return camera != nullptr && camera->open ? camera->width : 0;
}

int MemoryWebCamKit::GetHeight(int index)
{
    Camera* camera = Find(index);
    return camera != nullptr && camera->open ? camera->height : 0;
}

void MemoryWebCamKit::PushFrame(int index, const std::vector<std::uint8_t>& bgra)
{
    Camera* camera = Find(index);
    if (camera == nullptr || !camera->open || bgra.size() != camera->frame.size())
        return;
    camera->frame = bgra;
    camera->frameNew = true;
}

void MemoryWebCamKit::Disconnect(int index)
{
    if (Camera* camera = Find(index))
        camera->disconnected = true;
}

int MemoryWebCamKit::IsFrameNew(int index)
{
    Camera* camera = Find(index);
    if (camera == nullptr || !camera->open)
        return 0;
    if (camera->disconnected)
        return -1;
    return camera->frameNew ? 1 : 0;
}

bool MemoryWebCamKit::GetPixels(int index, std::uint8_t* destination, std::size_t rowBytes)
{
    Camera* camera = Find(index);
    if (camera == nullptr || !camera->open || destination == nullptr ||
        rowBytes < std::size_t(camera->width) * 4)
        return false;
    for (int y = 0; y < camera->height; ++y)
        std::memcpy(destination + std::size_t(y) * rowBytes,
                    camera->frame.data() + std::size_t(y) * std::size_t(camera->width) * 4,
                    std::size_t(camera->width) * 4);
    camera->frameNew = false;
    return true;
}

void MemoryWebCamKit::StopDevice(int index)
{
    if (Camera* camera = Find(index))
    {
        camera->open = false;
        camera->frameNew = false;
        camera->frame.clear();
    }
}
} // namespace webcamkit
