#include "Runtime/Mono/NativePlugin.h"

#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDevicePluginEvents.h"
#include "Runtime/Mono/EventQueue.h"
#include "Runtime/Mono/PluginInterface.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"

#include <map>
#include <mutex>
#include <vector>

namespace
{
struct NativePluginEntry
{
    win32::HMODULE module;
    ZelvaSetGraphicsDeviceFunction setGraphicsDevice;
    ZelvaRenderEventFunction renderEvent;
    ZelvaGetAudioEffectDefinitionsFunction getAudioEffectDefinitions;
    ZelvaPluginLoadFunction pluginLoad;
    ZelvaPluginUnloadFunction pluginUnload; // kept, never called
};

NativePluginPathResolver s_Resolver = nullptr;

std::mutex& PathCacheLock()
{
    static std::mutex lock;
    return lock;
}

// Name asked for → path it resolved to. Map nodes never move, so the returned C strings stay
// valid until the engine's clean-up.
std::map<std::string, std::string>& PathCache()
{
    static std::map<std::string, std::string> cache;
    return cache;
}

std::vector<NativePluginEntry>& Plugins()
{
    static std::vector<NativePluginEntry> plugins;
    return plugins;
}

void CleanupAtShutdown(void*)
{
    CleanupNativePlugins();
}

StartupCallbackRegistrar s_Cleanup(nullptr, &CleanupAtShutdown, 0);

// The device pointer a plug-in is told of: Direct3D 9 and 11 hand over their device, the
// other renderers none.
void* GetNativeGfxDevice(int32_t renderer)
{
    if (renderer != kGfxRendererD3D9 && renderer != kGfxRendererD3D11)
        return nullptr;
    PluginD3D9Interface* d3d9 = nullptr;
    PluginD3D11Interface* d3d11 = nullptr;
    if (PluginInterfaceRegistry* registry = PluginInterfaceRegistry::Get())
    {
        d3d9 = static_cast<PluginD3D9Interface*>(registry->GetInterface(kPluginD3D9InterfaceGUID));
        d3d11 = static_cast<PluginD3D11Interface*>(registry->GetInterface(kPluginD3D11InterfaceGUID));
    }
    if (renderer == kGfxRendererD3D9)
        return d3d9 != nullptr ? d3d9->GetDevice() : nullptr;
    return d3d11 != nullptr ? d3d11->GetDevice() : nullptr;
}
} // namespace

void SetNativePluginPathResolver(NativePluginPathResolver resolver)
{
    s_Resolver = resolver;
}

const char* FindNativePlugin(const char* name, win32::HMODULE* handleOut)
{
    if (name == nullptr)
        return nullptr;
    const char* path = nullptr;
    {
        std::lock_guard<std::mutex> guard(PathCacheLock());
        auto found = PathCache().find(name);
        if (found == PathCache().end())
        {
            const std::string resolved = s_Resolver != nullptr ? s_Resolver(name) : std::string(name);
            found = PathCache().emplace(name, resolved).first;
        }
        path = found->second.c_str();
    }
    if (path[0] != '\0' && std::string(path) != name)
    {
        if (win32::HMODULE module = LoadNativePluginLibrary(path))
        {
            RegisterNativePlugin(module);
            if (handleOut != nullptr)
                *handleOut = module;
        }
    }
    return path;
}

win32::HMODULE LoadNativePluginLibrary(const char* path)
{
    // The path stays UTF-8 with "/" separators: that is what the system loader takes here.
    return path != nullptr ? win32::LoadLibraryA(path) : nullptr;
}

void RegisterNativePlugin(win32::HMODULE module)
{
    if (module == nullptr)
        return;
    auto setGraphicsDevice = reinterpret_cast<ZelvaSetGraphicsDeviceFunction>(
        win32::GetProcAddress(module, "ZelvaSetGraphicsDevice"));
    auto renderEvent =
        reinterpret_cast<ZelvaRenderEventFunction>(win32::GetProcAddress(module, "ZelvaRenderEvent"));
    auto getAudioEffectDefinitions = reinterpret_cast<ZelvaGetAudioEffectDefinitionsFunction>(
        win32::GetProcAddress(module, "ZelvaGetAudioEffectDefinitions"));
    auto pluginLoad =
        reinterpret_cast<ZelvaPluginLoadFunction>(win32::GetProcAddress(module, "ZelvaPluginLoad"));
    auto pluginUnload =
        reinterpret_cast<ZelvaPluginUnloadFunction>(win32::GetProcAddress(module, "ZelvaPluginUnload"));
    AddNativePlugin(module, setGraphicsDevice, renderEvent, getAudioEffectDefinitions, pluginLoad,
                    pluginUnload);
}

void AddNativePlugin(win32::HMODULE module, ZelvaSetGraphicsDeviceFunction setGraphicsDevice,
                     ZelvaRenderEventFunction renderEvent,
                     ZelvaGetAudioEffectDefinitionsFunction getAudioEffectDefinitions,
                     ZelvaPluginLoadFunction pluginLoad, ZelvaPluginUnloadFunction pluginUnload)
{
    for (const NativePluginEntry& entry : Plugins())
        if (entry.module == module)
            return;
    Plugins().push_back(
        {module, setGraphicsDevice, renderEvent, getAudioEffectDefinitions, pluginLoad, pluginUnload});

    if (pluginLoad != nullptr)
        pluginLoad(GetPluginInterfaces());
    if (auto setEventQueue =
            reinterpret_cast<ZelvaSetEventQueueFunction>(win32::GetProcAddress(module, "ZelvaSetEventQueue")))
        setEventQueue(GetGlobalEventQueue());
    if (IsGfxDevice() && setGraphicsDevice != nullptr)
    {
        GfxDevice& device = GetGfxDevice();
        const bool takeContext = !IsRealGfxDeviceThread();
        if (takeContext)
            device.AcquireThreadOwnership();
        const int32_t renderer = device.GetRenderer();
        setGraphicsDevice(GetNativeGfxDevice(renderer), renderer, kZelvaGfxDeviceEventInitialize);
        if (takeContext)
            device.ReleaseThreadOwnership();
    }
}

void PluginsSetGraphicsDevice(void* device, int32_t renderer, int32_t eventType)
{
    if (eventType == kZelvaGfxDeviceEventInitialize)
        SetPluginRendererType(renderer);
    GlobalCallbacks::Get().pluginDeviceEvent.Invoke(eventType);
    // Indexed: a plug-in's call may load another plug-in, which appends to the list.
    for (size_t i = 0; i < Plugins().size(); ++i)
        if (ZelvaSetGraphicsDeviceFunction setGraphicsDevice = Plugins()[i].setGraphicsDevice)
            setGraphicsDevice(device, renderer, eventType);
}

// The back ends send their device events through the device's receiver; installed once, by
// static initialisation, so every device made or shut down in this process is heard.
const bool s_DeviceEventReceiverInstalled =
    (SetGfxPluginDeviceEventReceiver(&PluginsSetGraphicsDevice), true);

void SendRenderEventToPlugins(int32_t eventID)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetRealGfxDevice();
    for (size_t i = 0; i < Plugins().size(); ++i)
    {
        ZelvaRenderEventFunction renderEvent = Plugins()[i].renderEvent;
        if (renderEvent == nullptr)
            continue;
        device.AcquireThreadOwnership();
        renderEvent(eventID);
        device.ReleaseThreadOwnership();
    }
}

int GetNativePluginCount()
{
    return static_cast<int>(Plugins().size());
}

int GetNativePluginAudioEffectDefinitions(int index, void** definitions)
{
    if (index < 0 || index >= GetNativePluginCount())
        return 0;
    ZelvaGetAudioEffectDefinitionsFunction function = Plugins()[index].getAudioEffectDefinitions;
    return function != nullptr ? function(definitions) : 0;
}

bool LoadPreloadedPlugin(const char* name)
{
    FindNativePlugin(name, nullptr);
    PluginsSetGraphicsDevice(nullptr, kGfxRendererNull, kZelvaGfxDeviceEventInitialize);
    return true;
}

void CleanupNativePlugins()
{
    Plugins().clear();
    Plugins().shrink_to_fit();
    std::lock_guard<std::mutex> guard(PathCacheLock());
    PathCache().clear();
}
