#include "Runtime/GfxDevice/GfxDevicePluginEvents.h"

#include <atomic>

namespace
{
// Read by the device's thread, written at start-up and shutdown on the main thread.
std::atomic<GfxPluginRenderEventReceiver> s_Receiver{nullptr};
// Constant-initialised, so a static initialiser of another library may set it.
std::atomic<GfxPluginDeviceEventReceiver> s_DeviceEventReceiver{nullptr};
} // namespace

void SetGfxPluginRenderEventReceiver(GfxPluginRenderEventReceiver receiver)
{
    s_Receiver.store(receiver);
}

void SendGfxPluginRenderEvent(int eventId)
{
    if (GfxPluginRenderEventReceiver receiver = s_Receiver.load())
        receiver(eventId);
}

void SetGfxPluginDeviceEventReceiver(GfxPluginDeviceEventReceiver receiver)
{
    s_DeviceEventReceiver.store(receiver);
}

void SendGfxPluginDeviceEvent(void* device, int32_t renderer, int32_t eventType)
{
    if (GfxPluginDeviceEventReceiver receiver = s_DeviceEventReceiver.load())
        receiver(device, renderer, eventType);
}
