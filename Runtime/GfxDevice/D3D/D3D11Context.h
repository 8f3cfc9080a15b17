#pragma once
// The process-wide native objects of the Direct3D 11 back end: "d3d11.dll" and "dxgi.dll"
// loaded by name, the adapter and full-screen output the "gpu" and "adapter" options pick,
// the device and its immediate context at the best feature level the driver grants, the
// DXGI factory. The swap chain, the capability probe and the screen manager reach them
// through the accessors below; the device object releases them last (ShutdownD3D11).

#include "Platform/D3D/D3D11.h"
#include "Runtime/GfxDevice/GfxDisplaySettings.h"

#include <cstdint>
#include <string>
#include <vector>

// The requested feature levels: the levels the switches' "force-feature-level-..." ask for,
// in the fixed order 9.1, 9.2, 9.3, 10.0, 10.1, 11.0, then always 11.0, 10.1 and 10.0.
std::vector<d3d::D3D_FEATURE_LEVEL> BuildD3D11FeatureLevels(const GfxDeviceSwitches& switches);

// Loads the libraries and creates device and context (see the log lines of the failure
// paths: "d3d11: no D3D11 installed", "d3d11: D3D11CreateDevice not found", "d3d11: failed
// to create D3D11 device (0x%08x)"). The switches choose the feature levels, the creation
// flags and the driver type. True when a device and a context exist afterwards.
bool InitializeD3D11(const GfxDeviceSwitches& switches);
// Releases the swap chain (out of full screen first), the back buffers, the context, the
// device, the output and the factories; nothing unless device, context and factory exist.
void ShutdownD3D11();

// Frees the two libraries so that the next InitializeD3D11 loads them again (tests that
// model a missing library); nothing while a device exists.
void ForgetD3D11LibrariesForTests();

// Loads "dxgi.dll" once and creates the factory ("CreateDXGIFactory1", else
// "CreateDXGIFactory") unless one exists. True when a factory exists afterwards.
bool LoadDXGIFactory();
// The adapter of that enumeration index (one reference for the caller), null when there is
// no factory or fewer adapters.
d3d::IDXGIAdapter* FindDXGIAdapterByIndex(int index);
// The same walk over a given factory (each adapter passed over is released).
d3d::IDXGIAdapter* FindDXGIAdapterOfFactory(d3d::IDXGIFactory* factory, int index);
d3d::IDXGIAdapter* FindDXGIAdapterByLuid(std::uint64_t luid);
// Null for index 0; otherwise the adapter's output of that index (one reference), null when
// the adapter has fewer.
d3d::IDXGIOutput* FindDXGIOutput(int index, d3d::IDXGIAdapter* adapter);

// The stored objects; no reference is added.
d3d::ID3D11Device* GetD3D11Device();
d3d::ID3D11DeviceContext* GetD3D11Context();
d3d::ID3D11Device1* GetD3D11Device1();
d3d::ID3D11Device2* GetD3D11Device2();
d3d::ID3D11DeviceContext2* GetD3D11Context2();
d3d::IDXGIFactory* GetDXGIFactory();
d3d::IDXGIFactory2* GetDXGIFactory2();
d3d::IDXGIOutput* GetD3D11FullscreenOutput();
std::uint64_t GetD3D11AdapterLuid();
// The feature-level index of the created device: 0 = 9.1, 1 = 9.2, 2 = 9.3, 3 = 10.0,
// 4 = 10.1, 5 = 11.0 (-1 without a device).
int GetD3D11FeatureLevelIndex();

// Names a native object for the debugger (nothing for an empty object).
void SetD3D11DebugName(d3d::ID3D11DeviceChild* object, const std::string& name);
template <class T> void SafeRelease(T** object)
{
    if (*object != nullptr)
    {
        (*object)->Release();
        *object = nullptr;
    }
}

// Whether the real device's display record asks for linear colour space (false without a
// device).
bool IsActiveColorSpaceLinear();
