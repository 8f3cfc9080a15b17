// Device selection and creation: the forced renderer, the OpenGL core device, the build
// settings' renderer list, then the Direct3D fallbacks; each candidate created directly or
// behind the threaded client. Also the device-wide services the player calls around it.

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Foundation/Interfaces/IVRDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/PlayerShell/GraphicsBackendOptions.h"

#include <algorithm>
#include <cstdint>

namespace
{
// Creation functions of the back ends, by renderer type (the player registers them at
// start-up: the back ends sit above this layer).
struct CreatorEntry
{
    int renderer;
    GfxDeviceCreator creator;
};
CreatorEntry gCreators[8];

const char kAllFailedDetails[] = "Failed to initialize Direct3D.\r\nMake sure you have at least DirectX 9.0c "
                                 "installed, have drivers for your\r\ngraphics card and have not disabled 3D "
                                 "acceleration\r\nin display settings.";

// The renderers CreateRealGfxDevice can make.
bool IsCreatableRenderer(int renderer)
{
    switch (renderer)
    {
    case kGfxRendererOpenGL:
    case kGfxRendererD3D9:
    case kGfxRendererD3D11:
    case kGfxRendererNull:
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
    case kGfxRendererOpenGLCore:
    case kGfxRendererD3D12:
        return true;
    default:
        return false;
    }
}

bool MachineQualifiesForThreading()
{
    return GetGfxDeviceProcessorCount() > 1 && !IsBatchmode() && !IsAutomated();
}

uint32_t FlagsForRenderer(int renderer, uint32_t flags)
{
    return IsThreadableGfxDevice(renderer) ? flags : flags | kGfxCreateDirect;
}
} // namespace

#if !ZELVA_GFX_DEVICE_CLIENT
// Without the threaded client every device is made directly: the request for a client
// makes the real device itself and the threading mode stays 0.
GfxDevice* CreateGfxDeviceClient(GfxDeviceRenderer renderer, uint32_t flags)
{
    return CreateRealGfxDevice(renderer, (flags & kGfxCreateD3D9Reference) != 0);
}
#endif

void SetGfxDeviceCreator(int renderer, GfxDeviceCreator creator)
{
    CreatorEntry* freeEntry = nullptr;
    for (CreatorEntry& entry : gCreators)
    {
        if (entry.creator != nullptr && entry.renderer == renderer)
        {
            entry.creator = creator;
            return;
        }
        if (entry.creator == nullptr && freeEntry == nullptr)
            freeEntry = &entry;
    }
    if (creator != nullptr && freeEntry != nullptr)
        *freeEntry = {renderer, creator};
}

GfxDeviceCreator GetGfxDeviceCreator(int renderer)
{
    for (const CreatorEntry& entry : gCreators)
        if (entry.creator != nullptr && entry.renderer == renderer)
            return entry.creator;
    return nullptr;
}

GfxDevice* CreateRealGfxDevice(GfxDeviceRenderer renderer, bool reference)
{
    if (renderer == kGfxRendererNull)
        return CreateNullGfxDevice();
    if (!IsCreatableRenderer(renderer))
        return nullptr;
    // The OpenGL core/ES device takes its API level, 13 (core 4.5) when none was chosen.
    int level = 0;
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
        renderer == kGfxRendererOpenGLCore)
    {
        level = GetGfxDeviceSelection().openGLLevel;
        if (level == 0)
            level = 13;
    }
    else if (renderer == kGfxRendererOpenGL)
    {
        level = 5;
    }
    // The core/ES renderers share one device: one creator serves the three types.
    const int creatorType = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x
                                ? kGfxRendererOpenGLCore
                                : renderer;
    GfxDeviceCreator creator = GetGfxDeviceCreator(creatorType);
    return creator != nullptr ? creator(reference, level) : nullptr;
}

GfxDevice* CreateGfxDeviceFromBuildSettings(uint32_t flags)
{
    BuildSettings* settings = GetBuildSettings();
    if (settings == nullptr)
        return nullptr;
    for (const int32_t renderer : settings->m_GraphicsAPIs)
    {
        // Values that make no device here (negative, console types, above 20) are skipped.
        if (!IsCreatableRenderer(renderer))
            continue;
        if (GfxDevice* device =
                CreateGfxDeviceClient(GfxDeviceRenderer(renderer), FlagsForRenderer(renderer, flags)))
            return device;
    }
    return nullptr;
}

bool InitializeGfxDevice(bool batchMode)
{
    if (IsGfxDevice())
        return true;
    GlobalCallbacks::Get().createGfxDevice.Invoke();

    const GfxDeviceSelection& selection = GetGfxDeviceSelection();
    uint32_t flags = 0;
    switch (selection.threadingRequest)
    {
    case 1:
        flags = kGfxCreateThreaded;
        break;
    case 2:
        flags = 0;
        break;
    case 0:
        flags = kGfxCreateDirect | (MachineQualifiesForThreading() ? kGfxCreateThreaded : 0);
        break;
    default:
        flags = MachineQualifiesForThreading() ? kGfxCreateThreaded : 0;
        break;
    }
    if (selection.d3d9Reference)
        flags |= kGfxCreateD3D9Reference;

    // Batch mode has no window: the null device.
    const int forced = batchMode ? int(kGfxRendererNull) : selection.forcedRenderer;
    GfxDevice* device = nullptr;
    if (forced >= 0 && forced < kGfxRendererCount)
    {
        printf_console("Forcing GfxDevice: %s\n", GetGfxDeviceRendererName(forced));
        device = CreateGfxDeviceClient(GfxDeviceRenderer(forced), FlagsForRenderer(forced, flags));
    }
    // The OpenGL core device is the one that draws on this platform: without a forced
    // renderer it is the windowed default, ahead of the build settings' list (whose Direct3D
    // devices keep their resources but draw nothing). Those and the Direct3D devices remain
    // the fallbacks.
    if (device == nullptr && forced < 0)
        device =
            CreateGfxDeviceClient(kGfxRendererOpenGLCore, FlagsForRenderer(kGfxRendererOpenGLCore, flags));
    if (device == nullptr)
        device = CreateGfxDeviceFromBuildSettings(flags);
    if (device == nullptr)
        device = CreateGfxDeviceClient(kGfxRendererD3D11, flags);
    if (device == nullptr)
        device = CreateGfxDeviceClient(kGfxRendererD3D9, flags);
    if (device == nullptr)
        AddErrorDetails("%s", kAllFailedDetails);
    // The in-memory Direct3D devices keep and check what they are given but show nothing: said
    // once, so that an empty window reached by the fallback (no OpenGL library, the line before
    // names it) is not taken for a fault of the game.
    if (device != nullptr &&
        (device->GetRenderer() == kGfxRendererD3D9 || device->GetRenderer() == kGfxRendererD3D11 ||
         device->GetRenderer() == kGfxRendererD3D12))
        printf_console(
            "%s: this player's Direct3D devices check what they are given but draw nothing, so the "
            "window stays empty%s\n",
            GetGfxDeviceRendererName(device->GetRenderer()),
            forced == int(device->GetRenderer()) ? "" : " (the OpenGL device could not be made: see above)");

    SetGfxDevice(device);
    GetGraphicsCaps().SharedCapsPostInitialize(GetGfxDeviceSystemMemoryMB());
    TextureIdMap::Initialize();
    return device != nullptr;
}

namespace
{
GfxDeviceResourceReloadHooks gReloadHooks;
}

void SetGfxDeviceResourceReloadHooks(const GfxDeviceResourceReloadHooks& hooks)
{
    gReloadHooks = hooks;
}

void ReloadGfxDeviceResources(int flags)
{
    if (IsGfxDevice())
        ++GetGfxDevice().GetFrameStats().resourceReloads;
    // Textures first: shaders and render textures may sample them once rebuilt.
    if ((flags & kGfxReloadTextures) != 0 && gReloadHooks.reloadTextures != nullptr)
        gReloadHooks.reloadTextures();
    if ((flags & kGfxReloadShaders) != 0 && gReloadHooks.recreateShaderPrograms != nullptr)
        gReloadHooks.recreateShaderPrograms();
    if ((flags & kGfxReloadRenderTextures) != 0 && gReloadHooks.releaseRenderTextures != nullptr)
        gReloadHooks.releaseRenderTextures();
}

std::string GetGPURequirementError()
{
    if (!IsGfxDevice())
        return "No graphics device was created.";
    const GraphicsCaps& caps = GetGraphicsCaps();
    const char* gpu = caps.rendererString.c_str();
    const int major = caps.glMajor;
    const int minor = caps.glMinor;
    const int version = major * 10 + minor;
    switch (GetGfxDevice().GetRenderer())
    {
    case kGfxRendererOpenGL:
        if (caps.glVersion < 20)
            return Format(
                "OpenGL 2.0 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", gpu,
                caps.glVersion / 10, caps.glVersion % 10);
        break;
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
        switch (caps.esLevel)
        {
        case 1:
            if (version < 20)
                return Format(
                    "OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL "
                    "%i.%i",
                    gpu, major, minor);
            break;
        case 2:
            if (major == 0 && minor == 0)
                return Format("Your GPU (%s) or driver doesn't support OpenGL ES 3", gpu);
            if (version < 30)
                return Format(
                    "OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL "
                    "%i.%i",
                    gpu, major, minor);
            break;
        case 3:
        case 4:
            if (version < 31)
                return Format(
                    "OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL "
                    "%i.%i",
                    gpu, major, minor);
            break;
        default:
            break;
        }
        break;
    case kGfxRendererOpenGLCore:
        if (version < 32)
            return Format(
                "OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", gpu,
                major, minor);
        break;
    case kGfxRendererD3D9:
    {
        const uint32_t vs = caps.d3d9VertexShaderVersion & 0xFFFFu;
        const uint32_t ps = caps.d3d9PixelShaderVersion & 0xFFFFu;
        if ((vs != 0 && vs < 0x0200u) || ps < 0x0200u)
            return Format(
                "DirectX9 GPU (Shader Model 2.0) is required.\r\nYour GPU (%s)\r\nonly supports Shader "
                "Model %i.%i",
                gpu, int(ps >> 8), int(ps & 0xFFu));
        break;
    }
    default:
        break;
    }
    return std::string();
}

void CheckGPUSupport(std::string& reason)
{
    reason = GetGPURequirementError();
}

int ClampAntiAliasingToVideoMemory(int width, int height, int perSampleBytesA, int perPixelBytes,
                                   int perSampleBytesB, int samples)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.supportsMultisampling)
        return 0;
    if (IVRDevice* vr = GetIVRDevice())
        if (vr->RendersToEyeTextures())
            return 0;
    // The video memory less 16 MB, at most 256 MB and at most half of it (KB).
    const int64_t memoryKB = int64_t(double(caps.videoMemoryMB) * 1024.0);
    const int64_t budgetKB = std::min({memoryKB - 16384, int64_t(262144), int64_t(double(memoryKB) * 0.5)});
    int s = samples;
    do
    {
        const int64_t perPixel =
            int64_t(std::max(s, 1)) * (int64_t(perSampleBytesA) + perSampleBytesB) + int64_t(perPixelBytes);
        const int64_t bytes = perPixel * int64_t(width) * int64_t(height);
        if (bytes / 1024 < budgetKB)
            break;
        s /= 2;
    } while (s > 1);
    return s == 1 ? 0 : s;
}
