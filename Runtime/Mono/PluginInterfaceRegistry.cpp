#include "Runtime/Mono/PluginInterface.h"

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/GfxDevice/GfxDevicePluginEvents.h"
#include "Runtime/Mono/NativePlugin.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"

#include <map>

struct PluginInterfaceRegistry::Storage
{
    std::map<PluginInterfaceGUID, void*> interfaces;
};

namespace
{
PluginInterfaceRegistry* s_Registry = nullptr;
PluginD3DQueries s_D3DQueries;
int32_t s_RendererType = 4; // the null renderer until a device announces itself

void* ZELVA_PLUGIN_CALLCONV GetInterfaceExport(PluginInterfaceGUID guid)
{
    return s_Registry != nullptr ? s_Registry->GetInterface(guid) : nullptr;
}

void ZELVA_PLUGIN_CALLCONV RegisterInterfaceExport(PluginInterfaceGUID guid, void* ptr)
{
    if (s_Registry != nullptr)
        s_Registry->RegisterInterface(guid, ptr);
}

PluginInterfaces s_PluginInterfaces = {&GetInterfaceExport, &RegisterInterfaceExport};

// Graphics interface.
int32_t ZELVA_PLUGIN_CALLCONV GraphicsGetRenderer()
{
    return s_RendererType;
}
void ZELVA_PLUGIN_CALLCONV GraphicsRegisterDeviceEventCallback(PluginDeviceEventCallback callback)
{
    if (callback != nullptr)
        GlobalCallbacks::Get().pluginDeviceEvent.Register(callback);
}
void ZELVA_PLUGIN_CALLCONV GraphicsUnregisterDeviceEventCallback(PluginDeviceEventCallback callback)
{
    GlobalCallbacks::Get().pluginDeviceEvent.Unregister(callback);
}

// Direct3D interfaces, answered by the getters the player installed.
template <void* (*PluginD3DQueries::*Field)()> void* ZELVA_PLUGIN_CALLCONV AskPointer()
{
    return s_D3DQueries.*Field != nullptr ? (s_D3DQueries.*Field)() : nullptr;
}
uint64_t ZELVA_PLUGIN_CALLCONV D3D12NextFrameFenceValue()
{
    if (s_D3DQueries.d3d12FrameFence == nullptr || s_D3DQueries.d3d12FrameFence() == nullptr ||
        s_D3DQueries.d3d12FrameFenceLastValue == nullptr)
        return 0;
    return s_D3DQueries.d3d12FrameFenceLastValue() + 1;
}
bool ZELVA_PLUGIN_CALLCONV D3D12GetResourceState(void* resource, int32_t* state)
{
    return s_D3DQueries.d3d12GetResourceState != nullptr && resource != nullptr && state != nullptr &&
           s_D3DQueries.d3d12GetResourceState(resource, state);
}
void ZELVA_PLUGIN_CALLCONV D3D12SetResourceState(void* resource, int32_t state)
{
    if (s_D3DQueries.d3d12SetResourceState != nullptr && resource != nullptr)
        s_D3DQueries.d3d12SetResourceState(resource, state);
}

PluginGraphicsInterface s_GraphicsInterface = {&GraphicsGetRenderer, &GraphicsRegisterDeviceEventCallback,
                                               &GraphicsUnregisterDeviceEventCallback};
PluginD3D9Interface s_D3D9Interface = {&AskPointer<&PluginD3DQueries::d3d9Object>,
                                       &AskPointer<&PluginD3DQueries::d3d9Device>};
PluginD3D11Interface s_D3D11Interface = {&AskPointer<&PluginD3DQueries::d3d11Device>};
PluginD3D12Interface s_D3D12Interface = {&AskPointer<&PluginD3DQueries::d3d12Device>,
                                         &AskPointer<&PluginD3DQueries::d3d12CommandQueue>,
                                         &AskPointer<&PluginD3DQueries::d3d12FrameFence>,
                                         &D3D12NextFrameFenceValue,
                                         &D3D12GetResourceState,
                                         &D3D12SetResourceState};

// Order -1: the registry exists before anything registers into it.
void CreateRegistry(void*)
{
    if (s_Registry != nullptr)
        return;
    s_Registry = new (kMemPermanent, false, 16, __FILE__, __LINE__) PluginInterfaceRegistry();
    s_Registry->m_Storage =
        new (kMemPermanent, false, 16, __FILE__, __LINE__) PluginInterfaceRegistry::Storage();
}

void DestroyRegistry(void*)
{
    if (s_Registry == nullptr)
        return;
    delete_internal(s_Registry->m_Storage, kMemPermanent);
    delete_internal(s_Registry, kMemPermanent);
    s_Registry = nullptr;
}

// Order 0: the engine's own interfaces.
void RegisterEngineInterfaces(void*)
{
    s_RendererType = 4;
    // The device's render events reach the loaded plug-ins from now on.
    SetGfxPluginRenderEventReceiver(&SendRenderEventToPlugins);
    if (s_Registry == nullptr)
        return;
    s_Registry->RegisterInterface(kPluginGraphicsInterfaceGUID, &s_GraphicsInterface);
    s_Registry->RegisterInterface(kPluginD3D9InterfaceGUID, &s_D3D9Interface);
    s_Registry->RegisterInterface(kPluginD3D11InterfaceGUID, &s_D3D11Interface);
    s_Registry->RegisterInterface(kPluginD3D12InterfaceGUID, &s_D3D12Interface);
}

void ForgetRenderer(void*)
{
    s_RendererType = 4;
    SetGfxPluginRenderEventReceiver(nullptr);
}

StartupCallbackRegistrar s_RegistryLifetime(&CreateRegistry, &DestroyRegistry, -1);
StartupCallbackRegistrar s_EngineInterfaces(&RegisterEngineInterfaces, &ForgetRenderer, 0);
} // namespace

PluginInterfaceRegistry* PluginInterfaceRegistry::Get()
{
    return s_Registry;
}

void* PluginInterfaceRegistry::GetInterface(const PluginInterfaceGUID& guid) const
{
    auto found = m_Storage->interfaces.find(guid);
    return found != m_Storage->interfaces.end() ? found->second : nullptr;
}

bool PluginInterfaceRegistry::RegisterInterface(const PluginInterfaceGUID& guid, void* ptr)
{
    return m_Storage->interfaces.emplace(guid, ptr).second;
}

int PluginInterfaceRegistry::GetCount() const
{
    return static_cast<int>(m_Storage->interfaces.size());
}

PluginInterfaces* GetPluginInterfaces()
{
    return &s_PluginInterfaces;
}

void SetPluginD3DQueries(const PluginD3DQueries& queries)
{
    s_D3DQueries = queries;
}

int32_t GetPluginRendererType()
{
    return s_RendererType;
}

void SetPluginRendererType(int32_t renderer)
{
    s_RendererType = renderer;
}
