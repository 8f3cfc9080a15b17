#pragma once
// The receiver of the device's plug-in render events. The native plug-ins live in the
// scripting layer above the device; it installs the receiver when it starts and removes it
// when it stops. Without one a render event reaches nobody.

using GfxPluginRenderEventReceiver = void (*)(int eventId);

void SetGfxPluginRenderEventReceiver(GfxPluginRenderEventReceiver receiver);
// Hands the event to the installed receiver, if any.
void SendGfxPluginRenderEvent(int eventId);
