#pragma once
// The process-wide native objects of the Direct3D 12 back end: "d3d12.dll" and "dxgi.dll"
// loaded by name, the DXGI factory, the adapter ("gpu" index, or the software adapter with
// "force-driver-type-warp"), the full-screen output ("adapter" index), the device, its one
// direct command queue and the few capabilities the back end reads. InitializeD3D12 makes
// them, CleanupD3D12 releases them and frees both libraries.

#include "Platform/D3D/D3D12.h"
#include "Runtime/GfxDevice/GfxDisplaySettings.h"

#include <cstdint>

// The whole load sequence; the switches choose the debug layer and the software adapter.
// Every failure logs a "d3d12: ..." line, cleans up and answers false.
bool InitializeD3D12(const GfxDeviceSwitches& switches);
// Releases queue, device, output, adapter and factory (in that order), then frees the DXGI
// and the Direct3D 12 libraries.
void CleanupD3D12();
// The adapter of that enumeration index (one reference for the caller), null when the
// factory has fewer adapters.
d3d::IDXGIAdapter* GetD3D12AdapterByIndex(int index);
// With the debug layer on, keeps three noisy message identifiers out of its store.
void FilterD3D12DebugMessages();

d3d::ID3D12Device* GetD3D12Device();
d3d::ID3D12CommandQueue* GetD3D12CommandQueue();
d3d::D3D_FEATURE_LEVEL GetD3D12FeatureLevel();
std::uint32_t GetD3D12ResourceBindingTier();
d3d::IDXGIFactory4* GetD3D12Factory();
d3d::IDXGIAdapter* GetD3D12Adapter();
d3d::IDXGIOutput* GetD3D12Output();
std::uint32_t GetD3D12DescriptorSize(d3d::D3D12_DESCRIPTOR_HEAP_TYPE type);
d3d::PFN_D3D12_SERIALIZE_ROOT_SIGNATURE GetD3D12SerializeRootSignature();
bool IsD3D12DebugLayerEnabled();
