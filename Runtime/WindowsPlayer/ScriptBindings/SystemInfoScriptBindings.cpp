// Internal calls of ZelvaEngine.SystemInfo: the machine through the player's system queries,
// the graphics device through the capabilities it filled at start-up.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/WindowsPlayer/Platform/SystemInfo.h"
#include "Runtime/WindowsPlayer/ScriptBindings/PlayerScriptBindings.h"

#include <cstdint>

namespace
{
// Answers script queries about the machine and its graphics device with small functions that each
// read one value and convert it for the managed side. Machine facts come from the systeminfo
// functions and most graphics facts from the shared GraphicsCaps record, so the latter are only
// meaningful once that record has been filled. Render-texture answers also depend on
// RenderTexture::IsEnabled, and the two format queries check their argument before using it as an
// array index. The list at the end pairs each managed name with its function, and the table, its
// getter and its adder are built from that list.
MonoString* SystemInfo_get_operatingSystem()
{
    return scripting_string_new(systeminfo::GetOperatingSystem());
}
MonoString* SystemInfo_get_processorType()
{
    return scripting_string_new(systeminfo::GetProcessorType());
}
int32_t SystemInfo_get_processorCount()
{
    return systeminfo::GetProcessorCount();
}
int32_t SystemInfo_get_systemMemorySize()
{
    return systeminfo::GetSystemMemorySizeMB();
}
int32_t SystemInfo_get_graphicsMemorySize()
{
    // The capability field is cast to the signed 32-bit integer the managed property returns; the
    // figure stays in megabytes, as the field name states.
    return static_cast<int32_t>(GetGraphicsCaps().videoMemoryMB);
}
MonoString* SystemInfo_get_graphicsDeviceName()
{
    return scripting_string_new(GetGraphicsCaps().rendererString);
}
MonoString* SystemInfo_get_graphicsDeviceVendor()
{
    return scripting_string_new(GetGraphicsCaps().vendorString);
}
int32_t SystemInfo_get_graphicsDeviceID()
{
    return GetGraphicsCaps().rendererID;
}
int32_t SystemInfo_get_graphicsDeviceVendorID()
{
    return GetGraphicsCaps().vendorID;
}
int32_t SystemInfo_get_graphicsDeviceType()
{
    // The device is asked for its renderer only after IsGfxDevice confirms there is one, so a
    // player without a graphics device gets 0 instead of reaching GetGfxDevice. The other graphics
    // properties read the capabilities record and need no such test.
    return IsGfxDevice() ? static_cast<int32_t>(GetGfxDevice().GetRenderer()) : 0;
}
MonoString* SystemInfo_get_graphicsDeviceVersion()
{
    return scripting_string_new(GetGraphicsCaps().fixedVersionString);
}
int32_t SystemInfo_get_graphicsShaderLevel()
{
    return GetGraphicsCaps().shaderCaps;
}
ManagedBool SystemInfo_get_graphicsMultiThreaded()
{
    // Only the threaded mode counts as multithreaded here; whatever other value
    // GetGfxThreadingMode returns gives 0.
    return GetGfxThreadingMode() == kGfxThreadingModeThreaded ? 1 : 0;
}

// Render-texture features need render textures enabled first.
ManagedBool SystemInfo_get_supportsRenderTextures()
{
    return RenderTexture::IsEnabled() ? 1 : 0;
}
ManagedBool SystemInfo_get_supportsShadows()
{
    // The reference avoids asking for the capabilities again for each of the five fields tested
    // below.
    const GraphicsCaps& caps = GetGraphicsCaps();
    // All conditions must hold together, except that a depth texture and a native shadow map are
    // alternatives. A device with hasNativeShadowMap but no hasDepthTexture still passes, provided
    // that it has shadows, render-to-texture and render-texture format 0. Dropping the inner
    // parentheses would change the grouping and let a native shadow map skip the tests before it.
    return RenderTexture::IsEnabled() && caps.hasShadows && caps.hasRenderToTexture &&
                   (caps.hasDepthTexture || caps.hasNativeShadowMap) && caps.supportsRenderTextureFormat[0]
               ? 1
               : 0;
}
ManagedBool SystemInfo_get_supportsRenderToCubemap()
{
    // The && binds tighter than the ?:, so the 1 or 0 is chosen from both tests together.
    return RenderTexture::IsEnabled() && GetGraphicsCaps().supportsRenderToCubemap ? 1 : 0;
}
ManagedBool SystemInfo_get_supportsImageEffects()
{
    // The support level is a number, not a flag: 0 means no image effects and every positive level
    // counts as yes. It is a separate field from the npotSupport value that scripts can read
    // directly.
    return RenderTexture::IsEnabled() && GetGraphicsCaps().npotImageEffectSupport > 0 ? 1 : 0;
}
int32_t SystemInfo_get_supportedRenderTargetCount()
{
    // With render textures disabled the count is 0, whatever the device itself could bind, which
    // keeps this answer in step with supportsRenderTextures.
    return RenderTexture::IsEnabled() ? GetGraphicsCaps().supportedRenderTargetCount : 0;
}
ManagedBool SystemInfo_get_supports3DTextures()
{
    return GetGraphicsCaps().supports3DTextures ? 1 : 0;
}
ManagedBool SystemInfo_get_supportsComputeShaders()
{
    return GetGraphicsCaps().supportsComputeShaders ? 1 : 0;
}
ManagedBool SystemInfo_get_supportsInstancing()
{
    return GetGraphicsCaps().supportsInstancing ? 1 : 0;
}
ManagedBool SystemInfo_get_supportsSparseTextures()
{
    // Either sign of support is enough: a nonzero tier gives 1 even when the
    // supportsSparseTextures flag is false, and the flag gives 1 even when the tier is 0.
    return GetGraphicsCaps().sparseTextureTier != 0 || GetGraphicsCaps().supportsSparseTextures ? 1 : 0;
}
// Unlike the neighbouring supports queries this one returns a 32-bit integer, not a ManagedBool.
// The return type has to agree with the managed declaration, so it should not be changed on this
// side alone.
int32_t SystemInfo_get_supportsStencil()
{
    return GetGraphicsCaps().hasStencil ? 1 : 0;
}
int32_t SystemInfo_get_npotSupport()
{
    // The raw support level is passed on as a number, so scripts can tell its levels apart.
    return GetGraphicsCaps().npotSupport;
}
int32_t SystemInfo_get_maxTextureSize()
{
    return GetGraphicsCaps().maxTextureSize;
}

// Formats are compared unsigned, so negative values are out of range too.
ManagedBool SystemInfo_SupportsRenderTextureFormat(int32_t format)
{
    // For example, -1 becomes 4294967295 and fails the same single comparison as a format that is
    // too large. The array access below relies on the raise leaving the function.
    if (static_cast<uint32_t>(format) >= kGraphicsCapsRenderTextureFormatCount)
        Scripting::RaiseArgumentException(
            "Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
    // The range check runs even when render textures are disabled, so a bad format raises an
    // exception in both cases, while a valid one simply gives 0 when they are off.
    return RenderTexture::IsEnabled() && GetGraphicsCaps().supportsRenderTextureFormat[format] ? 1 : 0;
}
ManagedBool SystemInfo_SupportsTextureFormat(int32_t format)
{
    // Format 0 is refused here, although the render-texture query above accepts it. The valid
    // range is 1 to kGraphicsCapsTextureFormatCount - 1, and the test must come before the lookup
    // because the format is used directly as the index.
    if (format < 1 || format >= kGraphicsCapsTextureFormatCount)
        Scripting::RaiseArgumentException(
            "Failed SupportsTextureFormat; format is not a valid TextureFormat");
    return GetGraphicsCaps().supportsTextureFormat[format] ? 1 : 0;
}

MonoString* SystemInfo_get_deviceUniqueIdentifier()
{
    return scripting_string_new(systeminfo::GetDeviceUniqueIdentifier());
}
MonoString* SystemInfo_get_deviceName()
{
    return scripting_string_new(systeminfo::GetDeviceName());
}
MonoString* SystemInfo_get_deviceModel()
{
    return scripting_string_new(systeminfo::GetDeviceModel());
}
// A desktop machine.
int32_t SystemInfo_get_deviceType()
{
    return 3;
}

// Each X entry pairs the full managed name with the native function that answers it. A new
// property needs its function above and one entry here. The entry's text must match the managed
// declaration exactly, and so must the function's signature. The four sensor, location and
// vibration queries share ScriptingConstant::False and so need no function of their own.
#define SYSTEM_INFO_BINDINGS(X)                                                                              \
    X("ZelvaEngine.SystemInfo::get_operatingSystem", SystemInfo_get_operatingSystem)                         \
    X("ZelvaEngine.SystemInfo::get_processorType", SystemInfo_get_processorType)                             \
    X("ZelvaEngine.SystemInfo::get_processorCount", SystemInfo_get_processorCount)                           \
    X("ZelvaEngine.SystemInfo::get_systemMemorySize", SystemInfo_get_systemMemorySize)                       \
    X("ZelvaEngine.SystemInfo::get_graphicsMemorySize", SystemInfo_get_graphicsMemorySize)                   \
    X("ZelvaEngine.SystemInfo::get_graphicsDeviceName", SystemInfo_get_graphicsDeviceName)                   \
    X("ZelvaEngine.SystemInfo::get_graphicsDeviceVendor", SystemInfo_get_graphicsDeviceVendor)               \
    X("ZelvaEngine.SystemInfo::get_graphicsDeviceID", SystemInfo_get_graphicsDeviceID)                       \
    X("ZelvaEngine.SystemInfo::get_graphicsDeviceVendorID", SystemInfo_get_graphicsDeviceVendorID)           \
    X("ZelvaEngine.SystemInfo::get_graphicsDeviceType", SystemInfo_get_graphicsDeviceType)                   \
    X("ZelvaEngine.SystemInfo::get_graphicsDeviceVersion", SystemInfo_get_graphicsDeviceVersion)             \
    X("ZelvaEngine.SystemInfo::get_graphicsShaderLevel", SystemInfo_get_graphicsShaderLevel)                 \
    X("ZelvaEngine.SystemInfo::get_graphicsMultiThreaded", SystemInfo_get_graphicsMultiThreaded)             \
    X("ZelvaEngine.SystemInfo::get_supportsShadows", SystemInfo_get_supportsShadows)                         \
    X("ZelvaEngine.SystemInfo::get_supportsRenderTextures", SystemInfo_get_supportsRenderTextures)           \
    X("ZelvaEngine.SystemInfo::get_supportsRenderToCubemap", SystemInfo_get_supportsRenderToCubemap)         \
    X("ZelvaEngine.SystemInfo::get_supportsImageEffects", SystemInfo_get_supportsImageEffects)               \
    X("ZelvaEngine.SystemInfo::get_supports3DTextures", SystemInfo_get_supports3DTextures)                   \
    X("ZelvaEngine.SystemInfo::get_supportsComputeShaders", SystemInfo_get_supportsComputeShaders)           \
    X("ZelvaEngine.SystemInfo::get_supportsInstancing", SystemInfo_get_supportsInstancing)                   \
    X("ZelvaEngine.SystemInfo::get_supportsSparseTextures", SystemInfo_get_supportsSparseTextures)           \
    X("ZelvaEngine.SystemInfo::get_supportedRenderTargetCount", SystemInfo_get_supportedRenderTargetCount)   \
    X("ZelvaEngine.SystemInfo::get_supportsStencil", SystemInfo_get_supportsStencil)                         \
    X("ZelvaEngine.SystemInfo::SupportsRenderTextureFormat", SystemInfo_SupportsRenderTextureFormat)         \
    X("ZelvaEngine.SystemInfo::SupportsTextureFormat", SystemInfo_SupportsTextureFormat)                     \
    X("ZelvaEngine.SystemInfo::get_npotSupport", SystemInfo_get_npotSupport)                                 \
    X("ZelvaEngine.SystemInfo::get_deviceUniqueIdentifier", SystemInfo_get_deviceUniqueIdentifier)           \
    X("ZelvaEngine.SystemInfo::get_deviceName", SystemInfo_get_deviceName)                                   \
    X("ZelvaEngine.SystemInfo::get_deviceModel", SystemInfo_get_deviceModel)                                 \
    X("ZelvaEngine.SystemInfo::get_supportsAccelerometer", ScriptingConstant::False)                         \
    X("ZelvaEngine.SystemInfo::get_supportsGyroscope", ScriptingConstant::False)                             \
    X("ZelvaEngine.SystemInfo::get_supportsLocationService", ScriptingConstant::False)                       \
    X("ZelvaEngine.SystemInfo::get_supportsVibration", ScriptingConstant::False)                             \
    X("ZelvaEngine.SystemInfo::get_deviceType", SystemInfo_get_deviceType)                                   \
    X("ZelvaEngine.SystemInfo::get_maxTextureSize", SystemInfo_get_maxTextureSize)

// The table is defined inside the unnamed namespace because the functions it points to are visible
// only there.
ZELVA_DEFINE_BINDING_TABLE(kSystemInfoBindings, SYSTEM_INFO_BINDINGS)
} // namespace

// The getter stands outside the unnamed namespace and is the way to the table from elsewhere; the
// adder below registers its address, not the table itself.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetSystemInfoBindingTable, kSystemInfoBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddSystemInfoBindingTables,
                                 {kCoreTableSystemInfo, kSystemInfoPlaceSystemInfo,
                                  &GetSystemInfoBindingTable})
