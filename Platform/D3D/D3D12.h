#pragma once
// Our in-memory Direct3D 12: the device, its direct command queue, committed resources,
// fences, the debug interface and the message filter of the debug layer, as far as the
// back end's loading, its swap chain and its waits need. Work submitted to the queue
// completes at once: a fence signalled from the queue reaches its value immediately.
//
// "d3d12.dll" is a built-in module exporting "D3D12CreateDevice", "D3D12GetDebugInterface"
// and "D3D12SerializeRootSignature".

#include "Platform/D3D/D3D11.h"

#include <cstdint>
#include <vector>

namespace d3d
{
enum D3D12_COMMAND_LIST_TYPE : std::uint32_t
{
    D3D12_COMMAND_LIST_TYPE_DIRECT = 0,
    D3D12_COMMAND_LIST_TYPE_BUNDLE = 1,
    D3D12_COMMAND_LIST_TYPE_COMPUTE = 2,
    D3D12_COMMAND_LIST_TYPE_COPY = 3,
};
constexpr UINT D3D12_COMMAND_QUEUE_FLAG_DISABLE_GPU_TIMEOUT = 1;

struct D3D12_COMMAND_QUEUE_DESC
{
    D3D12_COMMAND_LIST_TYPE Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    std::int32_t Priority = 0;
    UINT Flags = 0;
    UINT NodeMask = 0;
};

enum D3D12_FEATURE : std::uint32_t
{
    D3D12_FEATURE_D3D12_OPTIONS = 0,
    D3D12_FEATURE_FEATURE_LEVELS = 2,
    D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS = 4,
};

struct D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS
{
    DXGI_FORMAT Format;
    UINT SampleCount;
    UINT Flags;
    UINT NumQualityLevels;
};

// 15 four-byte fields: 60 bytes, the size CheckFeatureSupport expects.
struct D3D12_FEATURE_DATA_D3D12_OPTIONS
{
    std::int32_t DoublePrecisionFloatShaderOps;
    std::int32_t OutputMergerLogicOp;
    std::uint32_t MinPrecisionSupport;
    std::uint32_t TiledResourcesTier;
    std::uint32_t ResourceBindingTier;
    std::int32_t PSSpecifiedStencilRefSupported;
    std::int32_t TypedUAVLoadAdditionalFormats;
    std::int32_t ROVsSupported;
    std::uint32_t ConservativeRasterizationTier;
    std::uint32_t MaxGPUVirtualAddressBitsPerResource;
    std::int32_t StandardSwizzle64KBSupported;
    std::uint32_t CrossNodeSharingTier;
    std::int32_t CrossAdapterRowMajorTextureSupported;
    std::int32_t VPAndRTArrayIndexFromAnyShaderFeedingRasterizerSupportedWithoutGSEmulation;
    std::uint32_t ResourceHeapTier;
};

struct D3D12_FEATURE_DATA_FEATURE_LEVELS
{
    UINT NumFeatureLevels;
    const D3D_FEATURE_LEVEL* pFeatureLevelsRequested;
    D3D_FEATURE_LEVEL MaxSupportedFeatureLevel;
};

enum D3D12_DESCRIPTOR_HEAP_TYPE : std::uint32_t
{
    D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV = 0,
    D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER = 1,
    D3D12_DESCRIPTOR_HEAP_TYPE_RTV = 2,
    D3D12_DESCRIPTOR_HEAP_TYPE_DSV = 3,
};

enum D3D12_RESOURCE_STATES : std::uint32_t
{
    D3D12_RESOURCE_STATE_COMMON = 0,
    D3D12_RESOURCE_STATE_PRESENT = 0,
    D3D12_RESOURCE_STATE_RENDER_TARGET = 0x4,
    D3D12_RESOURCE_STATE_DEPTH_WRITE = 0x10,
    D3D12_RESOURCE_STATE_RESOLVE_DEST = 0x1000,
    D3D12_RESOURCE_STATE_RESOLVE_SOURCE = 0x2000,
};

enum D3D12_RESOURCE_DIMENSION : std::uint32_t
{
    D3D12_RESOURCE_DIMENSION_UNKNOWN = 0,
    D3D12_RESOURCE_DIMENSION_BUFFER = 1,
    D3D12_RESOURCE_DIMENSION_TEXTURE2D = 3,
};
constexpr UINT D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET = 0x1;
constexpr UINT D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL = 0x2;
constexpr UINT D3D12_HEAP_TYPE_DEFAULT = 1;

struct D3D12_HEAP_PROPERTIES
{
    UINT Type = D3D12_HEAP_TYPE_DEFAULT;
    UINT CPUPageProperty = 0;
    UINT MemoryPoolPreference = 0;
    UINT CreationNodeMask = 1;
    UINT VisibleNodeMask = 1;
};

struct D3D12_RESOURCE_DESC
{
    D3D12_RESOURCE_DIMENSION Dimension = D3D12_RESOURCE_DIMENSION_UNKNOWN;
    std::uint64_t Alignment = 0;
    std::uint64_t Width = 0;
    UINT Height = 0;
    std::uint16_t DepthOrArraySize = 1;
    std::uint16_t MipLevels = 1;
    DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
    DXGI_SAMPLE_DESC SampleDesc;
    UINT Layout = 0;
    UINT Flags = 0;
};

struct D3D12_CLEAR_VALUE
{
    DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
    float Color[4] = {0, 0, 0, 0}; // depth in Color[0], stencil in Color[1] for depth formats
};

class ID3D12Resource : public DXGIObject
{
public:
    explicit ID3D12Resource(const D3D12_RESOURCE_DESC& desc) : m_Desc(desc) {}
    D3D12_RESOURCE_DESC GetDesc() const { return m_Desc; }
    HRESULT SetName(const char16_t* name);

protected:
    bool Implements(InterfaceId id) const override;

private:
    D3D12_RESOURCE_DESC m_Desc;
};

class ID3D12Fence : public DXGIObject
{
public:
    explicit ID3D12Fence(std::uint64_t value) : m_Value(value) {}
    std::uint64_t GetCompletedValue() const { return m_Value; }
    HRESULT Signal(std::uint64_t value)
    {
        m_Value = value;
        return S_OK;
    }

protected:
    bool Implements(InterfaceId id) const override;

private:
    std::uint64_t m_Value;
};

class ID3D12Device;

class ID3D12CommandQueue : public DXGIObject, public SwapChainBufferProvider
{
public:
    ID3D12CommandQueue(ID3D12Device* device, const D3D12_COMMAND_QUEUE_DESC& desc);
    ~ID3D12CommandQueue() override;
    D3D12_COMMAND_QUEUE_DESC GetDesc() const { return m_Desc; }
    // The queue's work is done at once: the fence reaches the value.
    HRESULT Signal(ID3D12Fence* fence, std::uint64_t value);
    HRESULT Wait(ID3D12Fence* fence, std::uint64_t value);

    HRESULT CreateSwapChainBuffer(const SwapChainBufferDesc& desc, DXGIObject** buffer) override;
    IDXGIAdapter* GetSwapChainAdapter() override;

protected:
    bool Implements(InterfaceId id) const override;

private:
    ID3D12Device* m_Device; // one reference
    D3D12_COMMAND_QUEUE_DESC m_Desc;
};

// The debug layer's message store: only its storage filters are kept.
class ID3D12InfoQueue : public DXGIObject
{
public:
    HRESULT AddStorageFilterEntries(const std::vector<UINT>& denyIds);
    const std::vector<std::vector<UINT>>& GetStorageFilters() const { return m_Filters; }

protected:
    bool Implements(InterfaceId id) const override;

private:
    std::vector<std::vector<UINT>> m_Filters;
};

class ID3D12Debug : public DXGIObject
{
public:
    void EnableDebugLayer();

protected:
    bool Implements(InterfaceId id) const override;
};

class ID3D12Device : public DXGIObject
{
public:
    ID3D12Device(IDXGIAdapter* adapter, bool debugLayer);
    ~ID3D12Device() override;
    HRESULT QueryInterface(InterfaceId id, void** object) override;
    HRESULT CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* desc, InterfaceId id, void** queue);
    // D3D12_FEATURE_D3D12_OPTIONS (60 bytes), D3D12_FEATURE_FEATURE_LEVELS and
    // D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS (as the Direct3D 11 device answers); a wrong
    // size is E_INVALIDARG.
    HRESULT CheckFeatureSupport(D3D12_FEATURE feature, void* data, UINT size);
    UINT GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE type) const;
    HRESULT CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heap, UINT heapFlags,
                                    const D3D12_RESOURCE_DESC* desc, D3D12_RESOURCE_STATES initialState,
                                    const D3D12_CLEAR_VALUE* clearValue, InterfaceId id, void** resource);
    HRESULT CreateFence(std::uint64_t initialValue, UINT flags, InterfaceId id, void** fence);
    IDXGIAdapter* GetAdapter() const { return m_Adapter; }
    ID3D12InfoQueue* GetInfoQueue() const { return m_InfoQueue; }

protected:
    bool Implements(InterfaceId id) const override;

private:
    IDXGIAdapter* m_Adapter;
    ID3D12InfoQueue* m_InfoQueue = nullptr; // with the debug layer only
};

using PFN_D3D12_CREATE_DEVICE = HRESULT (*)(IDXGIAdapter* adapter, D3D_FEATURE_LEVEL minimumLevel,
                                            InterfaceId id, void** device);
using PFN_D3D12_GET_DEBUG_INTERFACE = HRESULT (*)(InterfaceId id, void** debug);
using PFN_D3D12_SERIALIZE_ROOT_SIGNATURE = HRESULT (*)(const void* rootSignature, UINT version, void** blob,
                                                       void** errorBlob);

// Devices are made for levels up to 12.0 (the most our layer reports); a null adapter is
// the first adapter of the machine.
HRESULT D3D12CreateDevice(IDXGIAdapter* adapter, D3D_FEATURE_LEVEL minimumLevel, InterfaceId id,
                          void** device);
HRESULT D3D12GetDebugInterface(InterfaceId id, void** debug);
// Root signatures are not modelled by our layer: E_NOTIMPL, no blob.
HRESULT D3D12SerializeRootSignature(const void* rootSignature, UINT version, void** blob, void** errorBlob);

// Registers "d3d12.dll" as a built-in module (again, when a test removed it).
void RegisterD3D12Module();
} // namespace d3d
