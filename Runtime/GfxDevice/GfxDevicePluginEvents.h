#pragma once
// The receivers of what the device tells native plug-ins: its render events, and its device
// events (created, shutting down, before and after a reset). The native plug-ins live in the
// scripting layer above the device, which installs both receivers. Without one an event
// reaches nobody. Setters run on the main thread; the senders may run on the device's thread.

#include <cstdint>

// Graphics device events announced to plug-ins.
enum ZelvaGfxDeviceEventType
{
    kZelvaGfxDeviceEventInitialize = 0,
    kZelvaGfxDeviceEventShutdown = 1,
    kZelvaGfxDeviceEventBeforeReset = 2,
    kZelvaGfxDeviceEventAfterReset = 3,
};

// The render-event receiver is installed when the scripting layer starts and removed when it
// stops.

using GfxPluginRenderEventReceiver = void (*)(int eventId);

void SetGfxPluginRenderEventReceiver(GfxPluginRenderEventReceiver receiver);
// Hands the event to the installed receiver, if any.
void SendGfxPluginRenderEvent(int eventId);

// The device-event receiver is installed by the scripting layer's static initialisation and
// never removed: a device is made and shut down outside the start-up list's lifetime too.
// `device` is the native device (or null), `renderer` a GfxDeviceRenderer value and
// `eventType` a ZelvaGfxDeviceEventType value.
using GfxPluginDeviceEventReceiver = void (*)(void* device, int32_t renderer, int32_t eventType);

void SetGfxPluginDeviceEventReceiver(GfxPluginDeviceEventReceiver receiver);
// Hands the event to the installed receiver, if any.
void SendGfxPluginDeviceEvent(void* device, int32_t renderer, int32_t eventType);
