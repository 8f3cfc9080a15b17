// The internal calls of the script API's "ZelvaEngine.VR" classes. They reach the current
// device without a null test of their own in the managed code's sense: a device (at least the
// none device) exists from the graphics device's creation to the module clean-up, which is
// when scripts run; outside that interval they answer as the none device would.

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VRModule.h"

#include <cstdint>

namespace
{
VRDeviceNone& Fallback()
{
    // Built on first use and kept until the program ends. A render scale or view flag set while no
    // device exists is stored in this object and is not carried over to a device created later.
    static VRDeviceNone none;
    return none;
}

// Asks again on every call because the device can be replaced between two script calls; do not
// keep the returned reference.
VRDevice& Current()
{
    VRDevice* device = GetVRDevice();
    return device != nullptr ? *device : Fallback();
}

uint8_t VRSettings_get_enabled()
{
    return Current().GetEnabled() ? 1 : 0;
}
void VRSettings_set_enabled(uint8_t value)
{
    // Any non-zero byte counts as true, while the getters return exactly 0 or 1.
    Current().SetEnabled(value != 0);
}
uint8_t VRSettings_get_showDeviceView()
{
    return Current().GetShowDeviceView() ? 1 : 0;
}
void VRSettings_set_showDeviceView(uint8_t value)
{
    Current().SetShowDeviceView(value != 0);
}
float VRSettings_get_renderScale()
{
    return Current().GetRenderScale();
}
void VRSettings_set_renderScale(float value)
{
    Current().SetRenderScale(value);
}
int32_t VRSettings_get_loadedDevice()
{
    // Reports the type of the device that is running, not the last one requested: asking for 4
    // gives the none device, which reads back as 0.
    return Current().GetDeviceType();
}
void VRSettings_set_loadedDevice(int32_t value)
{
    // The cast is defined for any script integer because the enum has a fixed int underneath.
    RequestVRDevice(static_cast<VRDeviceType>(value), false);
}
uint8_t VRDevice_get_isPresent()
{
    return Current().IsPresent() ? 1 : 0;
}
MonoString* VRDevice_get_family()
{
    return scripting_string_new(Current().GetDeviceName());
}
MonoString* VRDevice_get_model()
{
    return scripting_string_new(Current().GetDeviceModel());
}
void* VRDevice_GetNativePtr()
{
    return Current().GetNativePtr();
}
void InputTracking_GetLocalPosition(int32_t node, Vector3f* out)
{
    // With a null pointer the call does nothing; otherwise the device writes the result straight
    // into the caller's struct.
    if (out != nullptr)
        Current().GetLocalPosition(*out, node);
}
void InputTracking_GetLocalRotation(int32_t node, Quaternionf* out)
{
    if (out != nullptr)
        Current().GetLocalRotation(*out, node);
}
void InputTracking_Recenter()
{
    Current().Recenter();
}

struct Binding
{
    const char* name;
    const void* function;
};
// The cast drops the function's type, so the compiler cannot check a signature against its managed
// declaration; change both together.
#define ZELVA_VR_BINDING(name, function)                                                                     \
    {                                                                                                        \
        name, reinterpret_cast<const void*>(&function)                                                       \
    }
const Binding kVRBindings[] = {
    ZELVA_VR_BINDING("ZelvaEngine.VR.VRSettings::get_enabled", VRSettings_get_enabled),
    ZELVA_VR_BINDING("ZelvaEngine.VR.VRSettings::set_enabled", VRSettings_set_enabled),
    ZELVA_VR_BINDING("ZelvaEngine.VR.VRSettings::get_showDeviceView", VRSettings_get_showDeviceView),
    ZELVA_VR_BINDING("ZelvaEngine.VR.VRSettings::set_showDeviceView", VRSettings_set_showDeviceView),
    ZELVA_VR_BINDING("ZelvaEngine.VR.VRSettings::get_renderScale", VRSettings_get_renderScale),
    ZELVA_VR_BINDING("ZelvaEngine.VR.VRSettings::set_renderScale", VRSettings_set_renderScale),
    ZELVA_VR_BINDING("ZelvaEngine.VR.VRSettings::get_loadedDevice", VRSettings_get_loadedDevice),
    ZELVA_VR_BINDING("ZelvaEngine.VR.VRSettings::set_loadedDevice", VRSettings_set_loadedDevice),
    ZELVA_VR_BINDING("ZelvaEngine.VR.VRDevice::get_isPresent", VRDevice_get_isPresent),
    ZELVA_VR_BINDING("ZelvaEngine.VR.VRDevice::get_family", VRDevice_get_family),
    ZELVA_VR_BINDING("ZelvaEngine.VR.VRDevice::get_model", VRDevice_get_model),
    ZELVA_VR_BINDING("ZelvaEngine.VR.VRDevice::GetNativePtr", VRDevice_GetNativePtr),
    ZELVA_VR_BINDING("ZelvaEngine.VR.InputTracking::GetLocalPosition", InputTracking_GetLocalPosition),
    ZELVA_VR_BINDING("ZelvaEngine.VR.InputTracking::GetLocalRotation", InputTracking_GetLocalRotation),
    ZELVA_VR_BINDING("ZelvaEngine.VR.InputTracking::Recenter", InputTracking_Recenter),
};
#undef ZELVA_VR_BINDING
} // namespace

void RegisterVRBindings()
{
    // Without Mono's entry point loaded there is nothing to register with, and calling through the
    // null pointer would crash.
    if (gMonoFunctions.mono_add_internal_call == nullptr)
        return;
    for (const Binding& binding : kVRBindings)
        gMonoFunctions.mono_add_internal_call(binding.name, binding.function);
}
