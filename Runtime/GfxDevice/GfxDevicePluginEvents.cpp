#include "Runtime/GfxDevice/GfxDevicePluginEvents.h"

#include <atomic>

namespace
{
// Read by the device's thread, written at start-up and shutdown on the main thread.
std::atomic<GfxPluginRenderEventReceiver> s_Receiver{nullptr};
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
