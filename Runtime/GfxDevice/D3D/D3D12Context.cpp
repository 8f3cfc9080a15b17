/*
 * Starts and stops the process-wide Direct3D 12 state: two DLL handles, the DXGI factory, adapter
 * and output, the device and its direct command queue. InitializeD3D12 fills the file-scope
 * globals in dependency order, and a step that fails through Fail undoes the earlier ones by way
 * of CleanupD3D12. The getters just read those globals, so they are meaningful only between a
 * successful start and the next cleanup. There is no locking around this state, and a second start
 * should be preceded by CleanupD3D12, since initialization overwrites the handles and pointers.
 */
#include "Runtime/GfxDevice/D3D/D3D12Context.h"

#include "Platform/Win32/Module.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"

#include <mutex>

using namespace d3d;

namespace
{
win32::HMODULE gD3D12Module = nullptr;
win32::HMODULE gDXGIModule = nullptr;
bool gDebugLayer = false;
IDXGIFactory4* gFactory = nullptr;
IDXGIAdapter* gAdapter = nullptr;
IDXGIOutput* gOutput = nullptr;
ID3D12Device* gDevice = nullptr;
ID3D12CommandQueue* gQueue = nullptr;
PFN_D3D12_SERIALIZE_ROOT_SIGNATURE gSerializeRootSignature = nullptr;
D3D_FEATURE_LEVEL gFeatureLevel = D3D_FEATURE_LEVEL_11_0;
std::uint32_t gResourceBindingTier = 0;
// Indexed by the numeric D3D12_DESCRIPTOR_HEAP_TYPE, 0 to 3; filled once the device exists.
std::uint32_t gDescriptorSizes[4] = {0, 0, 0, 0};

// The once_flag outlives CleanupD3D12, so stopping and starting again does not register the
// modules twice.
void RegisterBuiltinLibrariesOnce()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       RegisterDXGIModule();
                       RegisterD3D12Module();
                   });
}

// Prints through "%s", so a percent sign in the message stays literal. Returning false lets
// callers report, clean up and leave in one statement.
bool Fail(const char* message)
{
    printf_console("%s", message);
    CleanupD3D12();
    return false;
}

// The format must contain exactly one conversion for an unsigned value, such as 0x%08x;
// E_UNEXPECTED then prints as 0x8000ffff.
bool Fail(const char* format, HRESULT result)
{
    printf_console(format, static_cast<unsigned>(result));
    CleanupD3D12();
    return false;
}
} // namespace

IDXGIAdapter* GetD3D12AdapterByIndex(int index)
{
    return FindDXGIAdapterOfFactory(gFactory, index);
}

// The info queue interface is available only while the debug layer is active, so a failed query is
// the normal case and simply ends the function.
void FilterD3D12DebugMessages()
{
    ID3D12InfoQueue* queue = nullptr;
    if (gDevice == nullptr ||
        FAILED(gDevice->QueryInterface(IID_ID3D12InfoQueue, reinterpret_cast<void**>(&queue))))
        return;
    queue->AddStorageFilterEntries({820, 821, 679});
    // QueryInterface added a reference; the device keeps its own filter state after this one is
    // dropped.
    queue->Release();
}

bool InitializeD3D12(const GfxDeviceSwitches& switches)
{
    RegisterBuiltinLibrariesOnce();
    gD3D12Module = win32::LoadLibraryW(L"d3d12.dll");
    if (gD3D12Module == nullptr)
        return Fail("d3d12: no D3D12 installed.\n");
    printf_console("d3d12: loaded!\n");
    gDXGIModule = win32::LoadLibraryW(L"dxgi.dll");
    if (gDXGIModule == nullptr)
        return Fail("d3d12: could not load dxgi.dll.\n");

    // This must happen before the device is created: enabling the debug layer afterwards would
    // remove the existing device.
    if (switches.d3d12Debug)
    {
        auto getDebug = reinterpret_cast<PFN_D3D12_GET_DEBUG_INTERFACE>(
            win32::GetProcAddress(gD3D12Module, "D3D12GetDebugInterface"));
        if (getDebug == nullptr)
            return Fail("d3d12: D3D12GetDebugInterface not found.\n");
        ID3D12Debug* debug = nullptr;
        const HRESULT result = getDebug(IID_ID3D12Debug, reinterpret_cast<void**>(&debug));
        if (FAILED(result))
            return Fail("d3d12: could not get the debug interface (0x%08x).\n", result);
        debug->EnableDebugLayer();
        debug->Release();
        gDebugLayer = true;
    }

    auto createFactory =
        reinterpret_cast<PFN_CREATE_DXGI_FACTORY2>(win32::GetProcAddress(gDXGIModule, "CreateDXGIFactory2"));
    if (createFactory == nullptr)
        return Fail("d3d12: CreateDXGIFactory not found.\n");
    HRESULT result = createFactory(gDebugLayer ? DXGI_CREATE_FACTORY_DEBUG : 0, IID_IDXGIFactory4,
                                   reinterpret_cast<void**>(&gFactory));
    if (FAILED(result))
        return Fail("d3d12: could not create a DXGI factory (0x%08x).\n", result);

    // WARP is the software rasterizer. This path selects no output, so gOutput is not assigned
    // here.
    if (switches.driverTypeWarp)
    {
        result = gFactory->EnumWarpAdapter(IID_IDXGIAdapter, reinterpret_cast<void**>(&gAdapter));
        if (FAILED(result))
            return Fail("d3d12: could not enum WARP adapter (0x%08x).\n", result);
    }
    else
    {
        // A negative index means no explicit choice: -1 becomes adapter 0, while 2 stays 2.
        gAdapter = GetD3D12AdapterByIndex(switches.gpuIndex < 0 ? 0 : switches.gpuIndex);
        if (gAdapter == nullptr)
            return Fail("d3d12: could not find an adapter (0x%08x).\n", E_UNEXPECTED);
        // The result is not tested, so a null output does not stop initialization.
        gOutput = FindDXGIOutput(switches.adapterIndex, gAdapter);
    }

    auto createDevice =
        reinterpret_cast<PFN_D3D12_CREATE_DEVICE>(win32::GetProcAddress(gD3D12Module, "D3D12CreateDevice"));
    if (createDevice == nullptr)
        return Fail("d3d12: D3D12CreateDevice not found.\n");
    gSerializeRootSignature = reinterpret_cast<PFN_D3D12_SERIALIZE_ROOT_SIGNATURE>(
        win32::GetProcAddress(gD3D12Module, "D3D12SerializeRootSignature"));
    if (gSerializeRootSignature == nullptr)
        return Fail("d3d12: D3D12SerializeRootSignature not found.\n");
    // Level 11_0 is the minimum accepted here, not the level finally reported; that is queried
    // further down.
    result =
        createDevice(gAdapter, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, reinterpret_cast<void**>(&gDevice));
    if (FAILED(result))
        return Fail("d3d12: failed to create D3D12 device (0x%08x).\n", result);

    D3D12_COMMAND_QUEUE_DESC queueDesc;
    queueDesc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    queueDesc.Priority = 0;
    // Lets long-running GPU work on this queue continue past the usual timeout.
    queueDesc.Flags = D3D12_COMMAND_QUEUE_FLAG_DISABLE_GPU_TIMEOUT;
    queueDesc.NodeMask = 0;
    gDevice->CreateCommandQueue(&queueDesc, IID_ID3D12CommandQueue, reinterpret_cast<void**>(&gQueue));

    D3D12_FEATURE_DATA_D3D12_OPTIONS options = {};
    result = gDevice->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS, &options, sizeof(options));
    if (FAILED(result))
        return Fail("d3d12: failed to check D3D12 feature support (0x%08x).\n", result);
    gResourceBindingTier = options.ResourceBindingTier;
    for (std::uint32_t type = 0; type < 4; ++type)
        gDescriptorSizes[type] =
            gDevice->GetDescriptorHandleIncrementSize(static_cast<D3D12_DESCRIPTOR_HEAP_TYPE>(type));

    static const D3D_FEATURE_LEVEL kLevels[] = {
        D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_11_0,
        D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_12_0, D3D_FEATURE_LEVEL_12_1};
    // The 7 must equal the number of entries in kLevels. The driver answers with the highest
    // listed level it supports, so a device beyond 12_1 is still reported as 12_1.
    D3D12_FEATURE_DATA_FEATURE_LEVELS levels = {7, kLevels, D3D_FEATURE_LEVEL_11_0};
    result = gDevice->CheckFeatureSupport(D3D12_FEATURE_FEATURE_LEVELS, &levels, sizeof(levels));
    // Not fatal, unlike the options query above: the device was already created at 11_0, so that
    // level is a valid fallback.
    if (result != S_OK)
    {
        printf_console("d3d12: failed to get the feature level (0x%08x). Defaulting to 11.0.\n",
                       static_cast<unsigned>(result));
        gFeatureLevel = D3D_FEATURE_LEVEL_11_0;
    }
    else
        gFeatureLevel = levels.MaxSupportedFeatureLevel;

    FilterD3D12DebugMessages();
    return true;
}

// Objects are released before the libraries are unloaded because their Release code lives in those
// DLLs. Also runs after a partial start, when some globals are still null. Feature level, binding
// tier and descriptor sizes keep their last values.
void CleanupD3D12()
{
    SafeRelease(&gQueue);
    SafeRelease(&gDevice);
    SafeRelease(&gOutput);
    SafeRelease(&gAdapter);
    SafeRelease(&gFactory);
    if (gDXGIModule != nullptr)
        win32::FreeLibrary(gDXGIModule);
    gDXGIModule = nullptr;
    if (gD3D12Module != nullptr)
        win32::FreeLibrary(gD3D12Module);
    gD3D12Module = nullptr;
    // Points into d3d12.dll, so it must not outlive the unload.
    gSerializeRootSignature = nullptr;
    // The next start asks for the debug layer again (its command-line switch may be gone).
    gDebugLayer = false;
}

// Like the other pointer getters, this hands out a borrowed pointer without AddRef: callers must
// not release it or keep it past CleanupD3D12.
ID3D12Device* GetD3D12Device()
{
    return gDevice;
}
ID3D12CommandQueue* GetD3D12CommandQueue()
{
    return gQueue;
}
D3D_FEATURE_LEVEL GetD3D12FeatureLevel()
{
    return gFeatureLevel;
}
std::uint32_t GetD3D12ResourceBindingTier()
{
    return gResourceBindingTier;
}
IDXGIFactory4* GetD3D12Factory()
{
    return gFactory;
}
IDXGIAdapter* GetD3D12Adapter()
{
    return gAdapter;
}
IDXGIOutput* GetD3D12Output()
{
    return gOutput;
}
std::uint32_t GetD3D12DescriptorSize(D3D12_DESCRIPTOR_HEAP_TYPE type)
{
    // Heap type 2 reads the third entry; a type of 4 or more yields 0 instead of reading past the
    // array.
    return type < 4 ? gDescriptorSizes[type] : 0;
}
PFN_D3D12_SERIALIZE_ROOT_SIGNATURE GetD3D12SerializeRootSignature()
{
    return gSerializeRootSignature;
}
bool IsD3D12DebugLayerEnabled()
{
    return gDebugLayer;
}
