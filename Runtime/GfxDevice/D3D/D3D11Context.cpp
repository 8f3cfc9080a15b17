/*
 * Brings up Direct3D 11 for the process and holds the resulting native objects in file-level
 * pointers that the accessors hand out. InitializeD3D11 drives the sequence: load the library,
 * choose an adapter through the DXGI factory, create device and context, query the newer
 * interfaces, and make sure a factory exists. The adapter and output searches return a reference
 * that the caller must release, while the accessors return borrowed pointers. A failed start
 * releases what it gathered; ShutdownD3D11 tears a working one down in a fixed order. The library
 * handles survive both, so a later start reuses them.
 */
#include "Runtime/GfxDevice/D3D/D3D11Context.h"

#include "Platform/Win32/Module.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11SwapChain.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Foundation/Interfaces/IVRDevice.h"

#include <mutex>

using namespace d3d;

namespace
{
win32::HMODULE gD3D11Module = nullptr;
win32::HMODULE gDXGIModule = nullptr;
ID3D11Device* gDevice = nullptr;
ID3D11DeviceContext* gContext = nullptr;
// These three are further interfaces of the objects in gDevice and gContext, each holding its own
// reference. They stay null when the runtime does not support the interface, so users must test
// them.
ID3D11Device1* gDevice1 = nullptr;
ID3D11Device2* gDevice2 = nullptr;
ID3D11DeviceContext2* gContext2 = nullptr;
IDXGIFactory* gFactory = nullptr;
IDXGIFactory2* gFactory2 = nullptr;
IDXGIOutput* gFullscreenOutput = nullptr;
// Taken from the chosen adapter before the device is created. It stays 0 until an adapter's
// description has been read, and releasing the device does not reset it.
std::uint64_t gAdapterLuid = 0;

// Our built-in libraries are registered once per process; a test that removes one later
// keeps it removed.
void RegisterBuiltinLibrariesOnce()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       RegisterDXGIModule();
                       RegisterD3D11Module();
                   });
}

void ReleaseAll()
{
    SafeRelease(&gFullscreenOutput);
    SafeRelease(&gFactory);
    SafeRelease(&gFactory2);
    SafeRelease(&gDevice2);
    SafeRelease(&gDevice1);
    SafeRelease(&gDevice);
    SafeRelease(&gContext);
    SafeRelease(&gContext2);
}
} // namespace

// D3D11CreateDevice grants the first level in the list that the driver supports, so forced levels
// go in front. Forcing 9.3 alone gives 9.3, 11.0, 10.1, 10.0: 9.3 wins where it is supported, and
// the rest are fallbacks.
std::vector<D3D_FEATURE_LEVEL> BuildD3D11FeatureLevels(const GfxDeviceSwitches& switches)
{
    // In the order of the switches' feature levels.
    static const D3D_FEATURE_LEVEL kForced[GfxDeviceSwitches::kFeatureLevelCount] = {
        D3D_FEATURE_LEVEL_9_1,  D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_3,
        D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_11_0,
    };
    std::vector<D3D_FEATURE_LEVEL> levels;
    for (int i = 0; i < GfxDeviceSwitches::kFeatureLevelCount; ++i)
        if (switches.forceFeatureLevel[i])
            levels.push_back(kForced[i]);
    levels.push_back(D3D_FEATURE_LEVEL_11_0);
    levels.push_back(D3D_FEATURE_LEVEL_10_1);
    levels.push_back(D3D_FEATURE_LEVEL_10_0);
    return levels;
}

void ForgetD3D11LibrariesForTests()
{
    if (gDevice != nullptr)
        return;
    // The factories' code lives in dxgi.dll, so they must be released before the library is freed.
    SafeRelease(&gFactory);
    SafeRelease(&gFactory2);
    for (win32::HMODULE* module : {&gD3D11Module, &gDXGIModule})
    {
        if (*module != nullptr)
            win32::FreeLibrary(*module);
        *module = nullptr;
    }
}

bool LoadDXGIFactory()
{
    RegisterBuiltinLibrariesOnce();
    if (gFactory != nullptr)
        return true;
    // A handle, once loaded, is kept even if the steps below fail; a failed load is tried again on
    // the next call.
    if (gDXGIModule == nullptr)
        gDXGIModule = win32::LoadLibraryW(L"dxgi.dll");
    if (gDXGIModule == nullptr)
        return false;
    PFN_CREATE_DXGI_FACTORY create =
        reinterpret_cast<PFN_CREATE_DXGI_FACTORY>(win32::GetProcAddress(gDXGIModule, "CreateDXGIFactory1"));
    // The older entry point serves systems whose dxgi.dll does not export CreateDXGIFactory1.
    if (create == nullptr)
        create = reinterpret_cast<PFN_CREATE_DXGI_FACTORY>(
            win32::GetProcAddress(gDXGIModule, "CreateDXGIFactory"));
    if (create == nullptr)
        return false;
    return SUCCEEDED(create(IID_IDXGIFactory, reinterpret_cast<void**>(&gFactory))) && gFactory != nullptr;
}

IDXGIAdapter* FindDXGIAdapterOfFactory(IDXGIFactory* factory, int index)
{
    if (factory == nullptr || index < 0)
        return nullptr;
    // The loop has no bound of its own: EnumAdapters fails past the last adapter, and that ends
    // it. For index 2, adapters 0 and 1 are released and adapter 2 is returned with its reference.
    for (UINT i = 0;; ++i)
    {
        IDXGIAdapter* adapter = nullptr;
        if (FAILED(factory->EnumAdapters(i, &adapter)))
            return nullptr;
        if (static_cast<int>(i) == index)
            return adapter;
        adapter->Release();
    }
}

IDXGIAdapter* FindDXGIAdapterByIndex(int index)
{
    return LoadDXGIFactory() ? FindDXGIAdapterOfFactory(gFactory, index) : nullptr;
}

IDXGIAdapter* FindDXGIAdapterByLuid(std::uint64_t luid)
{
    if (!LoadDXGIFactory())
        return nullptr;
    for (UINT i = 0;; ++i)
    {
        IDXGIAdapter* adapter = nullptr;
        if (FAILED(gFactory->EnumAdapters(i, &adapter)))
            return nullptr;
        DXGI_ADAPTER_DESC desc;
        // The two halves are joined into one 64-bit number: HighPart 1 and LowPart 2 compare as
        // 0x0000000100000002. An adapter whose description cannot be read is passed over.
        if (SUCCEEDED(adapter->GetDesc(&desc)) &&
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(desc.AdapterLuid.HighPart)) << 32 |
             desc.AdapterLuid.LowPart) == luid)
            return adapter;
        adapter->Release();
    }
}

IDXGIOutput* FindDXGIOutput(int index, IDXGIAdapter* adapter)
{
    // Index 0 means that no particular output is asked for. Enumeration itself counts from 0, so
    // index 1 returns the adapter's second output.
    if (index <= 0 || adapter == nullptr)
        return nullptr;
    for (UINT i = 0;; ++i)
    {
        IDXGIOutput* output = nullptr;
        if (FAILED(adapter->EnumOutputs(i, &output)))
            return nullptr;
        if (static_cast<int>(i) == index)
            return output;
        output->Release();
    }
}

bool InitializeD3D11(const GfxDeviceSwitches& switches)
{
    RegisterBuiltinLibrariesOnce();
    const std::vector<D3D_FEATURE_LEVEL> levels = BuildD3D11FeatureLevels(switches);
    bool attempted = false;
    HRESULT result = S_OK;
    IDXGIAdapter* adapter = nullptr;
    PFN_D3D11_CREATE_DEVICE create = nullptr;

    if (gD3D11Module == nullptr)
        gD3D11Module = win32::LoadLibraryW(L"d3d11.dll");
    if (gD3D11Module == nullptr)
        printf_console("d3d11: no D3D11 installed\n");
    else if ((create = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(
                  win32::GetProcAddress(gD3D11Module, "D3D11CreateDevice"))) == nullptr)
        printf_console("d3d11: D3D11CreateDevice not found\n");
    else
    {
        // With the single-threaded flag the runtime drops its own locking, so calls on the device
        // must then be serialized by the callers.
        UINT flags = switches.d3d11NoSingleThreaded ? 0 : D3D11_CREATE_DEVICE_SINGLETHREADED;
        if (switches.d3d11NoThreads)
            flags |= D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS;
        // A VR device names the adapter its display is attached to (low half first); otherwise
        // the adapter comes from the "gpu" index (unset counts as 0).
        const std::uint32_t* vrAdapter =
            GetIVRDevice() != nullptr ? GetIVRDevice()->GetGraphicsAdapterId() : nullptr;
        // The array holds the low half first: {5, 1} becomes 0x0000000100000005. If no adapter
        // matches, the pointer stays null and the index search below takes over.
        if (vrAdapter != nullptr)
            adapter = FindDXGIAdapterByLuid(std::uint64_t(vrAdapter[1]) << 32 | vrAdapter[0]);
        if (adapter == nullptr)
            adapter = FindDXGIAdapterByIndex(switches.gpuIndex < 0 ? 0 : switches.gpuIndex);
        if (adapter != nullptr)
        {
            DXGI_ADAPTER_DESC desc;
            if (SUCCEEDED(adapter->GetDesc(&desc)))
                gAdapterLuid =
                    static_cast<std::uint64_t>(static_cast<std::uint32_t>(desc.AdapterLuid.HighPart)) << 32 |
                    desc.AdapterLuid.LowPart;
            SafeRelease(&gFullscreenOutput);
            gFullscreenOutput = FindDXGIOutput(switches.adapterIndex, adapter);
        }
        const bool warp = switches.driverTypeWarp;
        D3D_FEATURE_LEVEL granted = D3D_FEATURE_LEVEL_11_0;
        if (gDevice == nullptr)
        {
            attempted = true;
            result = E_FAIL;
            if (!warp)
                result =
                    create(adapter, adapter != nullptr ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE,
                           nullptr, flags, levels.data(), static_cast<UINT>(levels.size()), D3D11_SDK_VERSION,
                           &gDevice, &granted, &gContext);
            // A machine without a capable GPU still runs batch-mode jobs on the software
            // rasterizer.
            if (warp || (FAILED(result) && switches.batchMode))
            {
                // The software rasterizer is created without an adapter, and an output of the
                // hardware adapter would not belong to it, so both are dropped first.
                SafeRelease(&adapter);
                SafeRelease(&gFullscreenOutput);
                result = create(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, flags, levels.data(),
                                static_cast<UINT>(levels.size()), D3D11_SDK_VERSION, &gDevice, &granted,
                                &gContext);
            }
        }
        if (gDevice != nullptr && gContext != nullptr)
        {
            SafeRelease(&adapter);
            gDevice->QueryInterface(IID_ID3D11Device1, reinterpret_cast<void**>(&gDevice1));
            gDevice->QueryInterface(IID_ID3D11Device2, reinterpret_cast<void**>(&gDevice2));
            gContext->QueryInterface(IID_ID3D11DeviceContext2, reinterpret_cast<void**>(&gContext2));
            // Reached when dxgi.dll gave no factory earlier. The device's adapter then leads to
            // the factory it came from, by way of its parents.
            if (gFactory == nullptr)
            {
                IDXGIDevice* dxgiDevice = nullptr;
                IDXGIAdapter* parent = nullptr;
                if (SUCCEEDED(
                        gDevice->QueryInterface(IID_IDXGIDevice, reinterpret_cast<void**>(&dxgiDevice))) &&
                    SUCCEEDED(dxgiDevice->GetParent(IID_IDXGIAdapter, reinterpret_cast<void**>(&parent))))
                    parent->GetParent(IID_IDXGIFactory, reinterpret_cast<void**>(&gFactory));
                SafeRelease(&parent);
                SafeRelease(&dxgiDevice);
            }
            // Success needs a factory as well as device and context; without one, control falls
            // through to the release below.
            if (gFactory != nullptr)
            {
                gFactory->QueryInterface(IID_IDXGIFactory2, reinterpret_cast<void**>(&gFactory2));
                return true;
            }
        }
    }
    // The missing-library and missing-entry-point cases have already logged their own line, so
    // this one is kept for a creation that was tried.
    if (attempted && gDevice == nullptr)
        printf_console("d3d11: failed to create D3D11 device (0x%08x)\n", static_cast<unsigned>(result));
    SafeRelease(&adapter);
    ReleaseAll();
    return false;
}

void ShutdownD3D11()
{
    if (gDevice == nullptr || gContext == nullptr || gFactory == nullptr)
        return;
    // The swap chain's buffers belong to the device, so it goes while device and context still
    // exist.
    ShutdownD3D11SwapChain();
    // Unbinding everything drops the references the context holds on views and buffers. The flush
    // then lets the runtime carry out destruction it had deferred.
    gContext->ClearState();
    gContext->Flush();
    SafeRelease(&gContext);
    SafeRelease(&gContext2);
    SafeRelease(&gDevice1);
    SafeRelease(&gDevice2);
    SafeRelease(&gDevice);
    SafeRelease(&gFullscreenOutput);
    SafeRelease(&gFactory);
    SafeRelease(&gFactory2);
}

ID3D11Device* GetD3D11Device()
{
    return gDevice;
}
ID3D11DeviceContext* GetD3D11Context()
{
    return gContext;
}
ID3D11Device1* GetD3D11Device1()
{
    return gDevice1;
}
ID3D11Device2* GetD3D11Device2()
{
    return gDevice2;
}
ID3D11DeviceContext2* GetD3D11Context2()
{
    return gContext2;
}
IDXGIFactory* GetDXGIFactory()
{
    return gFactory;
}
IDXGIFactory2* GetDXGIFactory2()
{
    return gFactory2;
}
IDXGIOutput* GetD3D11FullscreenOutput()
{
    return gFullscreenOutput;
}
std::uint64_t GetD3D11AdapterLuid()
{
    return gAdapterLuid;
}

int GetD3D11FeatureLevelIndex()
{
    if (gDevice == nullptr)
        return -1;
    switch (gDevice->GetFeatureLevel())
    {
    case D3D_FEATURE_LEVEL_9_1:
        return 0;
    case D3D_FEATURE_LEVEL_9_2:
        return 1;
    case D3D_FEATURE_LEVEL_9_3:
        return 2;
    case D3D_FEATURE_LEVEL_10_0:
        return 3;
    case D3D_FEATURE_LEVEL_10_1:
        return 4;
    // A level above 11.0 also reports 5.
    default:
        return 5;
    }
}

void SetD3D11DebugName(ID3D11DeviceChild* object, const std::string& name)
{
    if (object == nullptr)
        return;
    // The length is passed in bytes without the terminating zero.
    object->SetPrivateData(WKPDID_D3DDebugObjectName, static_cast<UINT>(name.size()), name.data());
}

bool IsActiveColorSpaceLinear()
{
    // The device test comes first so that GetRealGfxDevice is not reached when there is no device.
    return IsGfxDevice() && GetRealGfxDevice().GetDisplaySettings().linearColorSpace;
}
