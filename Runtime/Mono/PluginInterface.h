#pragma once
// What native plug-ins see of the engine: interface identifiers, the table of registry
// functions handed to "ZelvaPluginLoad", the engine's own interface tables (graphics and the
// three Direct3D ones) and the graphics device events. Every function a plug-in calls or
// implements uses ZELVA_PLUGIN_CALLCONV, the one spelling of the plug-in calling convention.

#include "Runtime/GfxDevice/GfxDevicePluginEvents.h"
#include "Runtime/Objects/Modules/CallbackArray.h"

#include <cstdint>

// A 128-bit identifier passed by value as four 32-bit words. Keys are ordered as two
// unsigned 64-bit numbers: first (w1 << 32 | w0), then (w3 << 32 | w2).
struct PluginInterfaceGUID
{
    uint32_t w0;
    uint32_t w1;
    uint32_t w2;
    uint32_t w3;

    uint64_t First() const { return uint64_t(w1) << 32 | w0; }
    uint64_t Second() const { return uint64_t(w3) << 32 | w2; }
};
static_assert(sizeof(PluginInterfaceGUID) == 16, "plug-ins pass the identifier as 16 bytes");

inline bool operator<(const PluginInterfaceGUID& a, const PluginInterfaceGUID& b)
{
    return a.First() != b.First() ? a.First() < b.First() : a.Second() < b.Second();
}
inline bool operator==(const PluginInterfaceGUID& a, const PluginInterfaceGUID& b)
{
    return a.w0 == b.w0 && a.w1 == b.w1 && a.w2 == b.w2 && a.w3 == b.w3;
}

typedef void(ZELVA_PLUGIN_CALLCONV* PluginDeviceEventCallback)(int eventType);

// The registry functions handed to "ZelvaPluginLoad".
struct PluginInterfaces
{
    // The registered interface, or null.
    void*(ZELVA_PLUGIN_CALLCONV* GetInterface)(PluginInterfaceGUID guid);
    // Adds the interface; a GUID already registered keeps its first registration.
    void(ZELVA_PLUGIN_CALLCONV* RegisterInterface)(PluginInterfaceGUID guid, void* ptr);
};

struct PluginGraphicsInterface
{
    // The renderer type last announced with the initialise event (4, the null renderer,
    // before any).
    int32_t(ZELVA_PLUGIN_CALLCONV* GetRenderer)();
    void(ZELVA_PLUGIN_CALLCONV* RegisterDeviceEventCallback)(PluginDeviceEventCallback callback);
    void(ZELVA_PLUGIN_CALLCONV* UnregisterDeviceEventCallback)(PluginDeviceEventCallback callback);
};

// The Direct3D interfaces answer the objects of the Direct3D back ends; a back end that is
// not in use answers null.
struct PluginD3D9Interface
{
    void*(ZELVA_PLUGIN_CALLCONV* GetD3D9Object)();
    void*(ZELVA_PLUGIN_CALLCONV* GetDevice)();
};

struct PluginD3D11Interface
{
    void*(ZELVA_PLUGIN_CALLCONV* GetDevice)();
};

struct PluginD3D12Interface
{
    void*(ZELVA_PLUGIN_CALLCONV* GetDevice)();
    void*(ZELVA_PLUGIN_CALLCONV* GetCommandQueue)();
    void*(ZELVA_PLUGIN_CALLCONV* GetFrameFence)();
    // The frame fence's last value plus 1.
    uint64_t(ZELVA_PLUGIN_CALLCONV* GetNextFrameFenceValue)();
    bool(ZELVA_PLUGIN_CALLCONV* GetResourceState)(void* resource, int32_t* state);
    void(ZELVA_PLUGIN_CALLCONV* SetResourceState)(void* resource, int32_t state);
};

constexpr PluginInterfaceGUID kPluginGraphicsInterfaceGUID = {0xA4DDB544u, 0x7CBA0A9Cu, 0x6EB17B11u,
                                                              0x8C5AD492u};
constexpr PluginInterfaceGUID kPluginD3D9InterfaceGUID = {0x23D53C4Cu, 0xE90746A5u, 0xB6F82AC3u, 0xAC825B19u};
constexpr PluginInterfaceGUID kPluginD3D11InterfaceGUID = {0x7A87D748u, 0xAAB37EF8u, 0x07EFB177u,
                                                           0xBF76967Fu};
constexpr PluginInterfaceGUID kPluginD3D12InterfaceGUID = {0xA45F4C4Cu, 0xEF4CEC88u, 0x2A38D9DEu,
                                                           0xBD295B6Fu};

// The process's registry of interfaces: created by a start-up callback that runs before the
// engine registers its own interfaces, destroyed by that callback's clean-up. The registry
// is changed on the main thread only.
class PluginInterfaceRegistry
{
public:
    // Null when the registry does not exist (before start-up, after clean-up).
    static PluginInterfaceRegistry* Get();

    void* GetInterface(const PluginInterfaceGUID& guid) const;
    // False (and nothing changes) when the GUID is registered already.
    bool RegisterInterface(const PluginInterfaceGUID& guid, void* ptr);
    int GetCount() const;

    struct Storage;
    Storage* m_Storage = nullptr;
};

// The one process-wide table handed to plug-ins.
PluginInterfaces* GetPluginInterfaces();

// Where the Direct3D interface functions get their answers: the player installs the Direct3D
// back ends' getters at start-up (this layer lies beneath them). An unset function answers
// null (0, false).
struct PluginD3DQueries
{
    void* (*d3d9Object)() = nullptr;
    void* (*d3d9Device)() = nullptr;
    void* (*d3d11Device)() = nullptr;
    void* (*d3d12Device)() = nullptr;
    void* (*d3d12CommandQueue)() = nullptr;
    void* (*d3d12FrameFence)() = nullptr;
    uint64_t (*d3d12FrameFenceLastValue)() = nullptr;
    bool (*d3d12GetResourceState)(void* resource, int32_t* state) = nullptr;
    void (*d3d12SetResourceState)(void* resource, int32_t state) = nullptr;
};
void SetPluginD3DQueries(const PluginD3DQueries& queries);

// The renderer type GetRenderer answers; PluginsSetGraphicsDevice sets it on the initialise
// event.
int32_t GetPluginRendererType();
void SetPluginRendererType(int32_t renderer);
