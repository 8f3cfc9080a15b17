// The internal calls of "ZelvaEngine.WebCamTexture": creation with a device name (an empty
// name takes the first camera's), play/pause/stop, the requested size and rate, the camera
// list, and the pixel read-backs, which need a running camera that keeps its image buffer.
// The audio module registers the table (before the movie texture's); the player's start-up
// installs it there. Main thread.

#include "Runtime/Audio/AudioBindings.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Textures/ImageAccess.h"
#include "Runtime/WindowsPlayer/Platform/WebCamDevices.h"
#include "Runtime/WindowsPlayer/Platform/WebCamTexture.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The 32-bit RGBA format of the image data copy.
const int kRGBA32Format = 4;

// Takes a pointer to member, so one helper serves the device, color and color32 classes. Without a
// manager it gives null, which the callers pass on to scripting_array_new.
MonoClass* CommonClass(MonoClass* CommonScriptingClasses::*member)
{
    const MonoManager* manager = GetMonoManager();
    return manager != nullptr ? manager->GetCommonClasses().*member : nullptr;
}

// Resolves the native texture behind a managed object. Every instance call except creation goes
// through it, since creation is what makes the connection.
WebCamTexture& Self(MonoObject* self)
{
    return ScriptingSelf<WebCamTexture>(self);
}

// The managed form of a camera record: its name and its flags.
struct ManagedWebCamDevice
{
    // The field order and sizes are the array's element layout: sizeof this struct is the element
    // size used to make the array and to find an element, so it has to match the managed struct.
    MonoString* name;
    int32_t flags;
};

// Makes the native texture, ties it to the managed wrapper and stores the requests. No camera is
// opened here; the values wait for Play.
void WebCamTexture_Internal_CreateWebCamTexture(MonoObject* self, ICallString device, int32_t width,
                                                int32_t height, float framesPerSecond)
{
    WebCamTexture* texture = static_cast<WebCamTexture*>(
        Object::Produce(WebCamTexture::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return;
    // Runs before the setters below, so whatever defaults it puts in place cannot overwrite the
    // script's size and rate.
    texture->Reset();
    Scripting::ConnectScriptingWrapperToObject(self, texture);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetRequestedWidth(width);
    texture->SetRequestedHeight(height);
    texture->SetRequestedFPS(framesPerSecond);
    const std::string name = device.ToUTF8();
    // No name has been set yet, so for an empty one the getter falls back to the first camera,
    // which may list the cameras. The result is stored as the texture's own name and not looked up
    // again at Play.
    texture->SetDevice(name.empty() ? texture->GetDeviceName() : name);
}
void WebCamTexture_INTERNAL_CALL_Play(MonoObject* self)
{
    Self(self).Play();
}
void WebCamTexture_INTERNAL_CALL_Pause(MonoObject* self)
{
    Self(self).Pause();
}
void WebCamTexture_INTERNAL_CALL_Stop(MonoObject* self)
{
    Self(self).Stop();
}
ManagedBool WebCamTexture_get_isPlaying(MonoObject* self)
{
    return Self(self).IsPlaying() ? 1 : 0;
}
MonoString* WebCamTexture_get_deviceName(MonoObject* self)
{
    // Uses GetDeviceName rather than GetDevice, so a texture without a stored name reports the
    // fallback instead of an empty string.
    return scripting_string_new(Self(self).GetDeviceName());
}
void WebCamTexture_set_deviceName(MonoObject* self, ICallString name)
{
    // Unlike at creation, an empty name is stored as it is. Only the name changes; a camera
    // already open is left alone.
    Self(self).SetDevice(name.ToUTF8());
}
float WebCamTexture_get_requestedFPS(MonoObject* self)
{
    return Self(self).GetRequestedFPS();
}
void WebCamTexture_set_requestedFPS(MonoObject* self, float value)
{
    Self(self).SetRequestedFPS(value);
}
int32_t WebCamTexture_get_requestedWidth(MonoObject* self)
{
    return Self(self).GetRequestedWidth();
}
// Only stores the request: the call neither reopens nor resizes a running camera. The height and
// rate setters work the same way.
void WebCamTexture_set_requestedWidth(MonoObject* self, int32_t value)
{
    Self(self).SetRequestedWidth(value);
}
int32_t WebCamTexture_get_requestedHeight(MonoObject* self)
{
    return Self(self).GetRequestedHeight();
}
void WebCamTexture_set_requestedHeight(MonoObject* self, int32_t value)
{
    Self(self).SetRequestedHeight(value);
}
// Builds a new managed array on each call; an empty camera list gives an array of length zero, not
// null.
MonoArray* WebCamTexture_get_devices()
{
    std::vector<WebCamDeviceEntry> devices;
    GetWebCamDevices(devices, true);
    MonoArray* array = scripting_array_new(CommonClass(&CommonScriptingClasses::webCamDevice),
                                           sizeof(ManagedWebCamDevice), uint32_t(devices.size()));
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < devices.size(); ++i)
    {
        ManagedWebCamDevice* entry = static_cast<ManagedWebCamDevice*>(
            scripting_array_element_ptr(array, uint32_t(i), sizeof(ManagedWebCamDevice)));
        // A reference stored into the managed heap goes through the collector's write barrier.
        gMonoFunctions.mono_gc_wbarrier_generic_store(
            &entry->name, reinterpret_cast<MonoObject*>(scripting_string_new(devices[i].name)));
        // Every entry gets the same flags; only the name is taken from the native record.
        entry->flags = 1;
    }
    return array;
}
ColorRGBAf WebCamTexture_GetPixel(MonoObject* self, int32_t x, int32_t y)
{
    return Self(self).GetPixel(x, y);
}
// The array is made before the read, and the read's answer is not looked at: after a refusal the
// script gets an array of the requested size with no pixels written. Null means that the count was
// too large or the array could not be made.
MonoArray* WebCamTexture_GetPixels(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height)
{
    WebCamTexture& texture = Self(self);
    // Multiplied in 64 bits because the product can exceed 32: 65536 * 65536 is 4294967296, which
    // the limit below turns into null instead of letting it wrap to 0.
    int64_t count = int64_t(width) * int64_t(height);
    // Tests the sides, not the product, as two negative sides give a positive count: -2 * -3 is 6.
    // A negative side ends in an empty array.
    if (width < 0 || height < 0)
        count = 0;
    if (count > INT32_MAX)
        return nullptr;
    MonoArray* array =
        scripting_array_new(CommonClass(&CommonScriptingClasses::color), sizeof(ColorRGBAf), uint32_t(count));
    if (array == nullptr)
        return nullptr;
    // An empty array has no element 0 to point at, so the read is skipped.
    if (count > 0)
        texture.GetPixels(
            x, y, width, height,
            static_cast<ColorRGBAf*>(scripting_array_element_ptr(array, 0, sizeof(ColorRGBAf))));
    return array;
}
// Copies the whole image into the caller's array, or into a new one for null, and returns the
// array used. When GetImageData refuses, that array comes back as it was.
MonoArray* WebCamTexture_GetPixels32(MonoObject* self, MonoArray* colors)
{
    WebCamTexture& texture = Self(self);
    const int width = texture.GetDataWidth();
    const int height = texture.GetDataHeight();
    if (colors != nullptr)
    {
        const uint32_t length = scripting_array_length(colors);
        // The length has to match exactly, not just be large enough: a 640 x 480 image takes
        // 307200 elements, and 307201 are refused.
        if (int64_t(length) != int64_t(width) * int64_t(height))
        {
            ErrorString(Format("Input color array length needs to match width * height, but %d != %d * %d",
                               int(length), width, height)
                            .c_str());
            return nullptr;
        }
    }
    else
    {
        colors = scripting_array_new(CommonClass(&CommonScriptingClasses::color32), sizeof(ColorRGBA32),
                                     uint32_t(width) * uint32_t(height));
        if (colors == nullptr)
            return nullptr;
    }
    // The byte size tells GetImageData how much room it has. It is zero for an image without
    // pixels, and then there is no element to point at and nothing to copy.
    const size_t bytes = size_t(width) * size_t(height) * sizeof(ColorRGBA32);
    if (bytes > 0)
        texture.GetImageData(
            kRGBA32Format, static_cast<uint8_t*>(scripting_array_element_ptr(colors, 0, sizeof(ColorRGBA32))),
            bytes);
    return colors;
}
int32_t WebCamTexture_get_videoRotationAngle(MonoObject* self)
{
    return Self(self).GetVideoRotationAngle();
}
ManagedBool WebCamTexture_get_videoVerticallyMirrored(MonoObject* self)
{
    return Self(self).IsVideoVerticallyMirrored() ? 1 : 0;
}
ManagedBool WebCamTexture_get_didUpdateThisFrame(MonoObject* self)
{
    return Self(self).DidUpdateThisFrame() ? 1 : 0;
}

// Each row pairs a full managed name with the function that answers it. The name has to match the
// managed declaration exactly, and a new call needs its own row here.
#define WEBCAM_TEXTURE_BINDINGS(X)                                                                           \
    X("ZelvaEngine.WebCamTexture::Internal_CreateWebCamTexture", WebCamTexture_Internal_CreateWebCamTexture) \
    X("ZelvaEngine.WebCamTexture::INTERNAL_CALL_Play", WebCamTexture_INTERNAL_CALL_Play)                     \
    X("ZelvaEngine.WebCamTexture::INTERNAL_CALL_Pause", WebCamTexture_INTERNAL_CALL_Pause)                   \
    X("ZelvaEngine.WebCamTexture::INTERNAL_CALL_Stop", WebCamTexture_INTERNAL_CALL_Stop)                     \
    X("ZelvaEngine.WebCamTexture::get_isPlaying", WebCamTexture_get_isPlaying)                               \
    X("ZelvaEngine.WebCamTexture::get_deviceName", WebCamTexture_get_deviceName)                             \
    X("ZelvaEngine.WebCamTexture::set_deviceName", WebCamTexture_set_deviceName)                             \
    X("ZelvaEngine.WebCamTexture::get_requestedFPS", WebCamTexture_get_requestedFPS)                         \
    X("ZelvaEngine.WebCamTexture::set_requestedFPS", WebCamTexture_set_requestedFPS)                         \
    X("ZelvaEngine.WebCamTexture::get_requestedWidth", WebCamTexture_get_requestedWidth)                     \
    X("ZelvaEngine.WebCamTexture::set_requestedWidth", WebCamTexture_set_requestedWidth)                     \
    X("ZelvaEngine.WebCamTexture::get_requestedHeight", WebCamTexture_get_requestedHeight)                   \
    X("ZelvaEngine.WebCamTexture::set_requestedHeight", WebCamTexture_set_requestedHeight)                   \
    X("ZelvaEngine.WebCamTexture::get_devices", WebCamTexture_get_devices)                                   \
    X("ZelvaEngine.WebCamTexture::GetPixel", WebCamTexture_GetPixel)                                         \
    X("ZelvaEngine.WebCamTexture::GetPixels", WebCamTexture_GetPixels)                                       \
    X("ZelvaEngine.WebCamTexture::GetPixels32", WebCamTexture_GetPixels32)                                   \
    X("ZelvaEngine.WebCamTexture::get_videoRotationAngle", WebCamTexture_get_videoRotationAngle)             \
    X("ZelvaEngine.WebCamTexture::get_videoVerticallyMirrored", WebCamTexture_get_videoVerticallyMirrored)   \
    X("ZelvaEngine.WebCamTexture::get_didUpdateThisFrame", WebCamTexture_get_didUpdateThisFrame)

ZELVA_DEFINE_BINDING_TABLE(kWebCamTextureTable, WEBCAM_TEXTURE_BINDINGS)
} // namespace

ZELVA_DEFINE_BINDING_TABLE_GETTER(GetWebCamTextureBindingTable, kWebCamTextureTable)

void InstallWebCamTextureBindings()
{
    // Hands over the address, not a copy; the table is a namespace-scope object, so the pointer
    // stays valid while the program runs.
    SetWebCamTextureBindingTable(&kWebCamTextureTable);
}
