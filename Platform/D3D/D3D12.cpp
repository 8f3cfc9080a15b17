#include "Platform/D3D/D3D12.h"

#include <atomic>

namespace d3d
{
namespace
{
// Set by EnableDebugLayer: devices created afterwards carry an info queue.
std::atomic<bool> gDebugLayer{false};
} // namespace

HRESULT ID3D12Resource::SetName(const char16_t* name)
{
    std::string text;
    for (; name != nullptr && *name != 0; ++name)
        text.push_back(*name < 0x80 ? static_cast<char>(*name) : '?');
    SetDebugName(text.data(), static_cast<UINT>(text.size()));
    return S_OK;
}

bool ID3D12Resource::Implements(InterfaceId id) const
{
    return id == IID_ID3D12Resource;
}

bool ID3D12Fence::Implements(InterfaceId id) const
{
    return id == IID_ID3D12Fence;
}

bool ID3D12InfoQueue::Implements(InterfaceId id) const
{
    return id == IID_ID3D12InfoQueue;
}

HRESULT ID3D12InfoQueue::AddStorageFilterEntries(const std::vector<UINT>& denyIds)
{
    m_Filters.push_back(denyIds);
    return S_OK;
}

bool ID3D12Debug::Implements(InterfaceId id) const
{
    return id == IID_ID3D12Debug;
}

void ID3D12Debug::EnableDebugLayer()
{
    gDebugLayer.store(true);
}

// ---- command queue

ID3D12CommandQueue::ID3D12CommandQueue(ID3D12Device* device, const D3D12_COMMAND_QUEUE_DESC& desc)
    : m_Device(device), m_Desc(desc)
{
    m_Device->AddRef();
}

ID3D12CommandQueue::~ID3D12CommandQueue()
{
    m_Device->Release();
}

bool ID3D12CommandQueue::Implements(InterfaceId id) const
{
    return id == IID_ID3D12CommandQueue;
}

HRESULT ID3D12CommandQueue::Signal(ID3D12Fence* fence, std::uint64_t value)
{
    if (fence == nullptr)
        return E_INVALIDARG;
    return fence->Signal(value);
}

HRESULT ID3D12CommandQueue::Wait(ID3D12Fence* fence, std::uint64_t value)
{
    // Nothing else signals our fences, so a wait for a value never reached would hang.
    if (fence == nullptr || fence->GetCompletedValue() < value)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT ID3D12CommandQueue::CreateSwapChainBuffer(const SwapChainBufferDesc& desc, DXGIObject** buffer)
{
    D3D12_RESOURCE_DESC resource;
    resource.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    resource.Width = desc.width;
    resource.Height = desc.height;
    resource.DepthOrArraySize = static_cast<std::uint16_t>(desc.arraySize);
    resource.Format = desc.format;
    resource.SampleDesc.Count = desc.sampleCount;
    resource.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    *buffer = new ID3D12Resource(resource);
    return S_OK;
}

IDXGIAdapter* ID3D12CommandQueue::GetSwapChainAdapter()
{
    return m_Device->GetAdapter();
}

// ---- device

ID3D12Device::ID3D12Device(IDXGIAdapter* adapter, bool debugLayer) : m_Adapter(adapter)
{
    if (m_Adapter != nullptr)
        m_Adapter->AddRef();
    else
        m_Adapter = new IDXGIAdapter(0);
    if (debugLayer)
        m_InfoQueue = new ID3D12InfoQueue();
}

ID3D12Device::~ID3D12Device()
{
    if (m_InfoQueue != nullptr)
        m_InfoQueue->Release();
    m_Adapter->Release();
}

bool ID3D12Device::Implements(InterfaceId id) const
{
    return id == IID_ID3D12Device;
}

HRESULT ID3D12Device::QueryInterface(InterfaceId id, void** object)
{
    if (id == IID_ID3D12InfoQueue)
    {
        if (object == nullptr)
            return E_INVALIDARG;
        *object = nullptr;
        if (m_InfoQueue == nullptr)
            return E_NOINTERFACE;
        m_InfoQueue->AddRef();
        *object = m_InfoQueue;
        return S_OK;
    }
    return DXGIObject::QueryInterface(id, object);
}

HRESULT ID3D12Device::CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* desc, InterfaceId id, void** queue)
{
    if (desc == nullptr || queue == nullptr || desc->Type > D3D12_COMMAND_LIST_TYPE_COPY ||
        desc->Type == D3D12_COMMAND_LIST_TYPE_BUNDLE || desc->NodeMask > 1)
        return E_INVALIDARG;
    ID3D12CommandQueue* created = new ID3D12CommandQueue(this, *desc);
    const HRESULT result = created->QueryInterface(id, queue);
    created->Release();
    return result;
}

HRESULT ID3D12Device::CheckFeatureSupport(D3D12_FEATURE feature, void* data, UINT size)
{
    if (data == nullptr)
        return E_INVALIDARG;
    if (feature == D3D12_FEATURE_D3D12_OPTIONS)
    {
        if (size != sizeof(D3D12_FEATURE_DATA_D3D12_OPTIONS))
            return E_INVALIDARG;
        D3D12_FEATURE_DATA_D3D12_OPTIONS* options = static_cast<D3D12_FEATURE_DATA_D3D12_OPTIONS*>(data);
        *options = D3D12_FEATURE_DATA_D3D12_OPTIONS();
        options->ResourceBindingTier = 2;
        options->TiledResourcesTier = 1;
        options->ResourceHeapTier = 1;
        options->MaxGPUVirtualAddressBitsPerResource = 40;
        return S_OK;
    }
    if (feature == D3D12_FEATURE_FEATURE_LEVELS)
    {
        if (size != sizeof(D3D12_FEATURE_DATA_FEATURE_LEVELS))
            return E_INVALIDARG;
        D3D12_FEATURE_DATA_FEATURE_LEVELS* levels = static_cast<D3D12_FEATURE_DATA_FEATURE_LEVELS*>(data);
        if (levels->NumFeatureLevels == 0 || levels->pFeatureLevelsRequested == nullptr)
            return E_INVALIDARG;
        D3D_FEATURE_LEVEL best = static_cast<D3D_FEATURE_LEVEL>(0);
        for (UINT i = 0; i < levels->NumFeatureLevels; ++i)
        {
            const D3D_FEATURE_LEVEL level = levels->pFeatureLevelsRequested[i];
            if (level <= D3D_FEATURE_LEVEL_12_0 && level > best)
                best = level;
        }
        levels->MaxSupportedFeatureLevel = best;
        return S_OK;
    }
    if (feature == D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS)
    {
        if (size != sizeof(D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS))
            return E_INVALIDARG;
        D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS* query =
            static_cast<D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS*>(data);
        const UINT samples = query->SampleCount;
        query->NumQualityLevels = GetDXGIFormatBytesPerPixel(query->Format) != 0 &&
                                          (samples == 1 || samples == 2 || samples == 4 || samples == 8) &&
                                          samples <= GetMaxSampleCount()
                                      ? 1
                                      : 0;
        return S_OK;
    }
    return E_INVALIDARG;
}

UINT ID3D12Device::GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE type) const
{
    switch (type)
    {
    case D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV:
        return 32;
    case D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER:
        return 16;
    case D3D12_DESCRIPTOR_HEAP_TYPE_RTV:
    case D3D12_DESCRIPTOR_HEAP_TYPE_DSV:
        return 8;
    }
    return 0;
}

HRESULT ID3D12Device::CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heap, UINT,
                                              const D3D12_RESOURCE_DESC* desc, D3D12_RESOURCE_STATES,
                                              const D3D12_CLEAR_VALUE* clearValue, InterfaceId id,
                                              void** resource)
{
    if (heap == nullptr || desc == nullptr || resource == nullptr)
        return E_INVALIDARG;
    *resource = nullptr;
    const bool target =
        (desc->Flags & (D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET | D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL)) !=
        0;
    if (desc->Dimension != D3D12_RESOURCE_DIMENSION_TEXTURE2D || desc->Width == 0 || desc->Height == 0 ||
        desc->Width > 16384 || desc->Height > 16384 || GetDXGIFormatBytesPerPixel(desc->Format) == 0 ||
        desc->SampleDesc.Count == 0 || (desc->SampleDesc.Count > 1 && !target) ||
        (clearValue != nullptr && !target))
        return E_INVALIDARG;
    ID3D12Resource* created = new ID3D12Resource(*desc);
    const HRESULT result = created->QueryInterface(id, resource);
    created->Release();
    return result;
}

HRESULT ID3D12Device::CreateFence(std::uint64_t initialValue, UINT, InterfaceId id, void** fence)
{
    ID3D12Fence* created = new ID3D12Fence(initialValue);
    const HRESULT result = created->QueryInterface(id, fence);
    created->Release();
    return result;
}

// ---- exports

HRESULT D3D12CreateDevice(IDXGIAdapter* adapter, D3D_FEATURE_LEVEL minimumLevel, InterfaceId id,
                          void** device)
{
    if (minimumLevel < D3D_FEATURE_LEVEL_11_0)
        return E_INVALIDARG;
    if (minimumLevel > D3D_FEATURE_LEVEL_12_0)
        return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
    if (device == nullptr)
        return S_FALSE; // only whether a device could be made was asked
    *device = nullptr;
    ID3D12Device* created = new ID3D12Device(adapter, gDebugLayer.load());
    const HRESULT result = created->QueryInterface(id, device);
    created->Release();
    return result;
}

HRESULT D3D12GetDebugInterface(InterfaceId id, void** debug)
{
    ID3D12Debug* created = new ID3D12Debug();
    const HRESULT result = created->QueryInterface(id, debug);
    created->Release();
    return result;
}

HRESULT D3D12SerializeRootSignature(const void*, UINT, void** blob, void** errorBlob)
{
    if (blob != nullptr)
        *blob = nullptr;
    if (errorBlob != nullptr)
        *errorBlob = nullptr;
    return E_NOTIMPL;
}

void RegisterD3D12Module()
{
    static const win32::BuiltinExport kExports[] = {
        {"D3D12CreateDevice", reinterpret_cast<void*>(&D3D12CreateDevice)},
        {"D3D12GetDebugInterface", reinterpret_cast<void*>(&D3D12GetDebugInterface)},
        {"D3D12SerializeRootSignature", reinterpret_cast<void*>(&D3D12SerializeRootSignature)},
        {nullptr, nullptr},
    };
    win32::RegisterBuiltinModule("d3d12.dll", kExports);
}
} // namespace d3d
