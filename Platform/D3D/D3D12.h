#pragma once
// Our in-memory Direct3D 12: the device, its direct command queue, committed resources
// (textures, and buffers that upload heaps map into CPU memory), fences, command allocators
// and lists that record every call, descriptor heaps with real handle arithmetic, root
// signatures, samplers and pipeline states that keep their descriptions, the debug
// interface and the message filter of the debug layer. Work submitted to the queue completes
// at once: a fence signalled from the queue reaches its value immediately, unless a test
// holds the fences (then it completes them itself).
//
// Creation entry points can be made to fail with SetD3D11NextResultForTests (one store of
// injected results for the whole layer), under their own names ("CreateRootSignature",
// "CreateGraphicsPipelineState", ...).
//
// "d3d12.dll" is a built-in module exporting "D3D12CreateDevice", "D3D12GetDebugInterface"
// and "D3D12SerializeRootSignature".

#include "Platform/D3D/D3D11.h"
#include "Platform/Win32/KernelObjects.h"

#include <cstdint>
#include <string>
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
    D3D12_FEATURE_ARCHITECTURE = 1,
    D3D12_FEATURE_FEATURE_LEVELS = 2,
    D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS = 4,
};

struct D3D12_FEATURE_DATA_ARCHITECTURE
{
    UINT NodeIndex = 0;
    std::int32_t TileBasedRenderer = 0;
    std::int32_t UMA = 0;
    std::int32_t CacheCoherentUMA = 0;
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
    D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER = 0x1,
    D3D12_RESOURCE_STATE_INDEX_BUFFER = 0x2,
    D3D12_RESOURCE_STATE_RENDER_TARGET = 0x4,
    D3D12_RESOURCE_STATE_UNORDERED_ACCESS = 0x8,
    D3D12_RESOURCE_STATE_DEPTH_WRITE = 0x10,
    D3D12_RESOURCE_STATE_DEPTH_READ = 0x20,
    D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE = 0x40,
    D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE = 0x80,
    D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT = 0x200,
    D3D12_RESOURCE_STATE_COPY_DEST = 0x400,
    D3D12_RESOURCE_STATE_COPY_SOURCE = 0x800,
    D3D12_RESOURCE_STATE_RESOLVE_DEST = 0x1000,
    D3D12_RESOURCE_STATE_RESOLVE_SOURCE = 0x2000,
    D3D12_RESOURCE_STATE_GENERIC_READ = 0xAC3,
};

enum D3D12_RESOURCE_DIMENSION : std::uint32_t
{
    D3D12_RESOURCE_DIMENSION_UNKNOWN = 0,
    D3D12_RESOURCE_DIMENSION_BUFFER = 1,
    D3D12_RESOURCE_DIMENSION_TEXTURE1D = 2,
    D3D12_RESOURCE_DIMENSION_TEXTURE2D = 3,
    D3D12_RESOURCE_DIMENSION_TEXTURE3D = 4,
};
constexpr UINT D3D12_RESOURCE_FLAG_NONE = 0;
constexpr UINT D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET = 0x1;
constexpr UINT D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL = 0x2;
constexpr UINT D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS = 0x4;
constexpr UINT D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE = 0x8;
constexpr UINT D3D12_TEXTURE_LAYOUT_UNKNOWN = 0;
constexpr UINT D3D12_TEXTURE_LAYOUT_ROW_MAJOR = 1;
constexpr UINT D3D12_HEAP_TYPE_DEFAULT = 1;
constexpr UINT D3D12_HEAP_TYPE_UPLOAD = 2;
constexpr UINT D3D12_HEAP_TYPE_READBACK = 3;
constexpr UINT D3D12_HEAP_FLAG_NONE = 0;
// Buffers larger than this are refused (the layer keeps their bytes in memory).
constexpr std::uint64_t kD3D12MaxBufferBytes = 256ull * 1024 * 1024;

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

// Every object the device creates can be named (the name is the object's debug name).
class ID3D12Object : public DXGIObject
{
public:
    // Characters outside ASCII are kept as '?'.
    HRESULT SetName(const char16_t* name);
};

struct D3D12_RANGE
{
    std::uint64_t Begin = 0;
    std::uint64_t End = 0;
};

class ID3D12Resource : public ID3D12Object
{
public:
    ID3D12Resource(const D3D12_RESOURCE_DESC& desc, UINT heapType = D3D12_HEAP_TYPE_DEFAULT);
    D3D12_RESOURCE_DESC GetDesc() const { return m_Desc; }
    UINT GetHeapType() const { return m_HeapType; }
    // Buffers in upload and read-back heaps only, subresource 0; nested maps are counted.
    HRESULT Map(UINT subresource, const D3D12_RANGE* readRange, void** data);
    void Unmap(UINT subresource, const D3D12_RANGE* writtenRange);
    int GetMapCount() const { return m_Maps; }
    // The written range of every Unmap, in order ({0, size} for a null range: everything).
    const std::vector<D3D12_RANGE>& GetWrittenRanges() const { return m_WrittenRanges; }
    // A unique address per resource (buffers; 0 for textures).
    std::uint64_t GetGPUVirtualAddress() const { return m_GpuAddress; }
    // A buffer's bytes (every heap type: the GPU copies of a command list write them).
    std::vector<std::uint8_t>& Memory() { return m_Memory; }
    // Textures: mip levels times array slices (3D textures: the mip levels).
    UINT GetSubresourceCount() const;
    // A texture subresource's tightly packed layout: bytes of one row of pixels (or of
    // 4 x 4 blocks), rows (block rows) and slices; false outside the texture or for an
    // unknown format.
    bool GetSubresourceLayout(UINT subresource, UINT* rowBytes, UINT* rows, UINT* depth) const;
    // A texture subresource's bytes in that layout, zero until something writes them (made
    // on first use; empty for a subresource outside the texture).
    std::vector<std::uint8_t>& SubresourceMemory(UINT subresource);

protected:
    bool Implements(InterfaceId id) const override;

private:
    D3D12_RESOURCE_DESC m_Desc;
    UINT m_HeapType;
    std::uint64_t m_GpuAddress = 0;
    std::vector<std::uint8_t> m_Memory;
    std::vector<std::vector<std::uint8_t>> m_Subresources;
    int m_Maps = 0;
    std::vector<D3D12_RANGE> m_WrittenRanges;
};

class ID3D12Fence : public ID3D12Object
{
public:
    explicit ID3D12Fence(std::uint64_t value) : m_Value(value), m_Signalled(value) {}
    ~ID3D12Fence() override;
    std::uint64_t GetCompletedValue() const { return m_Value; }
    // The value reaches the fence: at once, unless fences are held (then a test completes
    // it with CompleteForTests). Events waiting for values up to it are set.
    HRESULT Signal(std::uint64_t value);
    // The event is set once the fence reaches the value (at once when it already has).
    HRESULT SetEventOnCompletion(std::uint64_t value, win32::Handle event);
    int GetEventRequestCount() const { return m_EventRequests; }
    std::uint64_t GetLastSignalledValue() const { return m_Signalled; }
    void CompleteForTests(std::uint64_t value);

protected:
    bool Implements(InterfaceId id) const override;

private:
    struct Waiter
    {
        std::uint64_t value;
        win32::Handle event;
    };
    void SetReachedEvents();
    std::uint64_t m_Value;
    std::uint64_t m_Signalled;
    std::vector<Waiter> m_Waiters;
    int m_EventRequests = 0;
};
// While held, fences signalled from a queue keep their completed value (tests).
void SetD3D12FencesHeldForTests(bool held);

// ---- descriptors

struct D3D12_CPU_DESCRIPTOR_HANDLE
{
    std::size_t ptr = 0;
};
struct D3D12_GPU_DESCRIPTOR_HANDLE
{
    std::uint64_t ptr = 0;
};

constexpr UINT D3D12_DESCRIPTOR_HEAP_FLAG_NONE = 0;
constexpr UINT D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE = 1;
struct D3D12_DESCRIPTOR_HEAP_DESC
{
    D3D12_DESCRIPTOR_HEAP_TYPE Type = D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV;
    UINT NumDescriptors = 0;
    UINT Flags = 0;
    UINT NodeMask = 0;
};

enum D3D12_FILTER : std::uint32_t
{
    D3D12_FILTER_MIN_MAG_MIP_POINT = 0,
    D3D12_FILTER_MIN_MAG_LINEAR_MIP_POINT = 0x14,
    D3D12_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
    D3D12_FILTER_ANISOTROPIC = 0x55,
    D3D12_FILTER_COMPARISON_MIN_MAG_MIP_POINT = 0x80,
    D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT = 0x94,
};
enum D3D12_TEXTURE_ADDRESS_MODE : std::uint32_t
{
    D3D12_TEXTURE_ADDRESS_MODE_WRAP = 1,
    D3D12_TEXTURE_ADDRESS_MODE_CLAMP = 3,
};
enum D3D12_COMPARISON_FUNC : std::uint32_t
{
    D3D12_COMPARISON_FUNC_NEVER = 1,
    D3D12_COMPARISON_FUNC_LESS = 2,
    D3D12_COMPARISON_FUNC_EQUAL = 3,
    D3D12_COMPARISON_FUNC_LESS_EQUAL = 4,
    D3D12_COMPARISON_FUNC_GREATER = 5,
    D3D12_COMPARISON_FUNC_NOT_EQUAL = 6,
    D3D12_COMPARISON_FUNC_GREATER_EQUAL = 7,
    D3D12_COMPARISON_FUNC_ALWAYS = 8,
};
struct D3D12_SAMPLER_DESC
{
    D3D12_FILTER Filter = D3D12_FILTER_MIN_MAG_MIP_POINT;
    D3D12_TEXTURE_ADDRESS_MODE AddressU = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    D3D12_TEXTURE_ADDRESS_MODE AddressV = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    D3D12_TEXTURE_ADDRESS_MODE AddressW = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    float MipLODBias = 0;
    UINT MaxAnisotropy = 0;
    D3D12_COMPARISON_FUNC ComparisonFunc = D3D12_COMPARISON_FUNC_NEVER;
    float BorderColor[4] = {0, 0, 0, 0};
    float MinLOD = 0;
    float MaxLOD = 0;
};

enum D3D12_RTV_DIMENSION : std::uint32_t
{
    D3D12_RTV_DIMENSION_UNKNOWN = 0,
    D3D12_RTV_DIMENSION_TEXTURE2D = 4,
    D3D12_RTV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D12_RTV_DIMENSION_TEXTURE2DMS = 6,
    D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY = 7,
    D3D12_RTV_DIMENSION_TEXTURE3D = 8,
};
// The view forms the back end writes (the platform's union is spelled out).
struct D3D12_RENDER_TARGET_VIEW_DESC
{
    DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
    D3D12_RTV_DIMENSION ViewDimension = D3D12_RTV_DIMENSION_UNKNOWN;
    struct
    {
        UINT MipSlice = 0;
        UINT PlaneSlice = 0;
    } Texture2D;
    struct
    {
        UINT MipSlice = 0;
        UINT FirstArraySlice = 0;
        UINT ArraySize = 0;
        UINT PlaneSlice = 0;
    } Texture2DArray;
    struct
    {
        UINT FirstArraySlice = 0;
        UINT ArraySize = 0;
    } Texture2DMSArray;
    struct
    {
        UINT MipSlice = 0;
        UINT FirstWSlice = 0;
        UINT WSize = 0;
    } Texture3D;
};
enum D3D12_DSV_DIMENSION : std::uint32_t
{
    D3D12_DSV_DIMENSION_UNKNOWN = 0,
    D3D12_DSV_DIMENSION_TEXTURE2D = 3,
    D3D12_DSV_DIMENSION_TEXTURE2DMS = 5,
};
struct D3D12_DEPTH_STENCIL_VIEW_DESC
{
    DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
    D3D12_DSV_DIMENSION ViewDimension = D3D12_DSV_DIMENSION_UNKNOWN;
    UINT Flags = 0;
    struct
    {
        UINT MipSlice = 0;
    } Texture2D;
};
struct D3D12_CONSTANT_BUFFER_VIEW_DESC
{
    std::uint64_t BufferLocation = 0;
    UINT SizeInBytes = 0;
};

enum D3D12_SRV_DIMENSION : std::uint32_t
{
    D3D12_SRV_DIMENSION_UNKNOWN = 0,
    D3D12_SRV_DIMENSION_BUFFER = 1,
    D3D12_SRV_DIMENSION_TEXTURE2D = 4,
    D3D12_SRV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D12_SRV_DIMENSION_TEXTURE2DMS = 6,
    D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY = 7,
    D3D12_SRV_DIMENSION_TEXTURE3D = 8,
    D3D12_SRV_DIMENSION_TEXTURECUBE = 9,
};
constexpr UINT D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING = 0x1688;
constexpr UINT D3D12_BUFFER_SRV_FLAG_RAW = 1;
constexpr UINT D3D12_BUFFER_UAV_FLAG_RAW = 1;
// The view forms the back end writes (the platform's union spelled out): buffers, and the
// texture dimensions with their mip range (array fields for arrays and cube faces).
struct D3D12_SHADER_RESOURCE_VIEW_DESC
{
    DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
    D3D12_SRV_DIMENSION ViewDimension = D3D12_SRV_DIMENSION_UNKNOWN;
    UINT Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    struct
    {
        std::uint64_t FirstElement = 0;
        UINT NumElements = 0;
        UINT StructureByteStride = 0;
        UINT Flags = 0;
    } Buffer;
    struct
    {
        UINT MostDetailedMip = 0;
        UINT MipLevels = 0;
        UINT FirstArraySlice = 0;
        UINT ArraySize = 0;
        float ResourceMinLODClamp = 0;
    } Texture;
};
enum D3D12_UAV_DIMENSION : std::uint32_t
{
    D3D12_UAV_DIMENSION_UNKNOWN = 0,
    D3D12_UAV_DIMENSION_BUFFER = 1,
    D3D12_UAV_DIMENSION_TEXTURE2D = 4,
    D3D12_UAV_DIMENSION_TEXTURE3D = 8,
};
struct D3D12_UNORDERED_ACCESS_VIEW_DESC
{
    DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
    D3D12_UAV_DIMENSION ViewDimension = D3D12_UAV_DIMENSION_UNKNOWN;
    struct
    {
        std::uint64_t FirstElement = 0;
        UINT NumElements = 0;
        UINT StructureByteStride = 0;
        std::uint64_t CounterOffsetInBytes = 0;
        UINT Flags = 0;
    } Buffer;
    struct
    {
        UINT MipSlice = 0;
        UINT FirstWSlice = 0;
        UINT WSize = 0;
    } Texture;
};

// What a descriptor holds in our heaps: its kind and the description it was written from.
enum D3D12DescriptorKind : std::uint32_t
{
    kD3D12DescriptorEmpty = 0,
    kD3D12DescriptorSampler,
    kD3D12DescriptorConstantBuffer,
    kD3D12DescriptorShaderResource,
    kD3D12DescriptorUnorderedAccess,
    kD3D12DescriptorRenderTarget,
    kD3D12DescriptorDepthStencil,
};
struct D3D12DescriptorContent
{
    D3D12DescriptorKind kind = kD3D12DescriptorEmpty;
    ID3D12Resource* resource = nullptr; // not referenced
    D3D12_SAMPLER_DESC sampler;
    D3D12_CONSTANT_BUFFER_VIEW_DESC constantBuffer;
    D3D12_RENDER_TARGET_VIEW_DESC renderTarget;
    D3D12_DEPTH_STENCIL_VIEW_DESC depthStencil;
    D3D12_SHADER_RESOURCE_VIEW_DESC shaderResource;
    D3D12_UNORDERED_ACCESS_VIEW_DESC unorderedAccess;
    ID3D12Resource* counter = nullptr; // an unordered-access view's counter buffer (not referenced)
    bool hasDesc = false;              // written from a description (not the default view)
};

// Descriptor i lies at the CPU start plus i times the type's increment (and likewise on the
// GPU for shader-visible heaps); the CPU addresses are those of the heap's own storage.
class ID3D12DescriptorHeap : public ID3D12Object
{
public:
    ID3D12DescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC& desc, UINT increment);
    ~ID3D12DescriptorHeap() override;
    D3D12_DESCRIPTOR_HEAP_DESC GetDesc() const { return m_Desc; }
    D3D12_CPU_DESCRIPTOR_HANDLE GetCPUDescriptorHandleForHeapStart() const;
    // 0 for heaps that are not shader visible.
    D3D12_GPU_DESCRIPTOR_HANDLE GetGPUDescriptorHandleForHeapStart() const;
    // The descriptor that many bytes past the CPU start; null off the grid or past the end.
    D3D12DescriptorContent* At(std::size_t offset);

protected:
    bool Implements(InterfaceId id) const override;

private:
    D3D12_DESCRIPTOR_HEAP_DESC m_Desc;
    UINT m_Increment;
    std::vector<D3D12DescriptorContent> m_Descriptors;
    std::size_t m_CpuStart = 0;
    std::uint64_t m_GpuStart = 0;
};
// The descriptor at a CPU handle of a live heap of that type, null for any other address.
D3D12DescriptorContent* FindD3D12Descriptor(D3D12_CPU_DESCRIPTOR_HANDLE handle,
                                            D3D12_DESCRIPTOR_HEAP_TYPE type);

// ---- root signatures

enum D3D12_DESCRIPTOR_RANGE_TYPE : std::uint32_t
{
    D3D12_DESCRIPTOR_RANGE_TYPE_SRV = 0,
    D3D12_DESCRIPTOR_RANGE_TYPE_UAV = 1,
    D3D12_DESCRIPTOR_RANGE_TYPE_CBV = 2,
    D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER = 3,
};
constexpr UINT D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND = 0xffffffffu;
struct D3D12_DESCRIPTOR_RANGE
{
    D3D12_DESCRIPTOR_RANGE_TYPE RangeType = D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    UINT NumDescriptors = 0;
    UINT BaseShaderRegister = 0;
    UINT RegisterSpace = 0;
    UINT OffsetInDescriptorsFromTableStart = 0;
};
struct D3D12_ROOT_DESCRIPTOR_TABLE
{
    UINT NumDescriptorRanges = 0;
    const D3D12_DESCRIPTOR_RANGE* pDescriptorRanges = nullptr;
};
enum D3D12_ROOT_PARAMETER_TYPE : std::uint32_t
{
    D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE = 0,
};
enum D3D12_SHADER_VISIBILITY : std::uint32_t
{
    D3D12_SHADER_VISIBILITY_ALL = 0,
    D3D12_SHADER_VISIBILITY_VERTEX = 1,
    D3D12_SHADER_VISIBILITY_HULL = 2,
    D3D12_SHADER_VISIBILITY_DOMAIN = 3,
    D3D12_SHADER_VISIBILITY_GEOMETRY = 4,
    D3D12_SHADER_VISIBILITY_PIXEL = 5,
};
struct D3D12_ROOT_PARAMETER
{
    D3D12_ROOT_PARAMETER_TYPE ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    D3D12_ROOT_DESCRIPTOR_TABLE DescriptorTable;
    D3D12_SHADER_VISIBILITY ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
};
constexpr UINT D3D12_ROOT_SIGNATURE_FLAG_NONE = 0;
constexpr UINT D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT = 1;
constexpr UINT D3D_ROOT_SIGNATURE_VERSION_1 = 1;
struct D3D12_ROOT_SIGNATURE_DESC
{
    UINT NumParameters = 0;
    const D3D12_ROOT_PARAMETER* pParameters = nullptr;
    UINT NumStaticSamplers = 0;
    const void* pStaticSamplers = nullptr; // static samplers are not modelled
    UINT Flags = 0;
};

// The root signature as the layer keeps it: its parameters with their ranges copied.
struct D3D12RootParameterLayout
{
    D3D12_SHADER_VISIBILITY visibility = D3D12_SHADER_VISIBILITY_ALL;
    std::vector<D3D12_DESCRIPTOR_RANGE> ranges;
};
struct D3D12RootSignatureLayout
{
    std::vector<D3D12RootParameterLayout> parameters;
    UINT flags = 0;
};

class ID3DBlob : public DXGIObject
{
public:
    explicit ID3DBlob(std::vector<std::uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    void* GetBufferPointer() { return m_Bytes.data(); }
    std::size_t GetBufferSize() const { return m_Bytes.size(); }

protected:
    bool Implements(InterfaceId id) const override;

private:
    std::vector<std::uint8_t> m_Bytes;
};

class ID3D12RootSignature : public ID3D12Object
{
public:
    explicit ID3D12RootSignature(D3D12RootSignatureLayout layout) : m_Layout(std::move(layout)) {}
    const D3D12RootSignatureLayout& GetLayout() const { return m_Layout; }

protected:
    bool Implements(InterfaceId id) const override;

private:
    D3D12RootSignatureLayout m_Layout;
};

// ---- pipeline states

struct D3D12_SHADER_BYTECODE
{
    const void* pShaderBytecode = nullptr;
    std::size_t BytecodeLength = 0;
};
enum D3D12_BLEND : std::uint32_t
{
    D3D12_BLEND_ZERO = 1,
    D3D12_BLEND_ONE = 2,
    D3D12_BLEND_SRC_COLOR = 3,
    D3D12_BLEND_INV_SRC_COLOR = 4,
    D3D12_BLEND_SRC_ALPHA = 5,
    D3D12_BLEND_INV_SRC_ALPHA = 6,
    D3D12_BLEND_DEST_ALPHA = 7,
    D3D12_BLEND_INV_DEST_ALPHA = 8,
    D3D12_BLEND_DEST_COLOR = 9,
    D3D12_BLEND_INV_DEST_COLOR = 10,
    D3D12_BLEND_SRC_ALPHA_SAT = 11,
};
enum D3D12_BLEND_OP : std::uint32_t
{
    D3D12_BLEND_OP_ADD = 1,
    D3D12_BLEND_OP_SUBTRACT = 2,
    D3D12_BLEND_OP_REV_SUBTRACT = 3,
    D3D12_BLEND_OP_MIN = 4,
    D3D12_BLEND_OP_MAX = 5,
};
enum D3D12_LOGIC_OP : std::uint32_t
{
    D3D12_LOGIC_OP_CLEAR = 0,
    D3D12_LOGIC_OP_NOOP = 4,
};
struct D3D12_RENDER_TARGET_BLEND_DESC
{
    std::int32_t BlendEnable = 0;
    std::int32_t LogicOpEnable = 0;
    D3D12_BLEND SrcBlend = D3D12_BLEND_ONE;
    D3D12_BLEND DestBlend = D3D12_BLEND_ZERO;
    D3D12_BLEND_OP BlendOp = D3D12_BLEND_OP_ADD;
    D3D12_BLEND SrcBlendAlpha = D3D12_BLEND_ONE;
    D3D12_BLEND DestBlendAlpha = D3D12_BLEND_ZERO;
    D3D12_BLEND_OP BlendOpAlpha = D3D12_BLEND_OP_ADD;
    D3D12_LOGIC_OP LogicOp = D3D12_LOGIC_OP_NOOP;
    std::uint8_t RenderTargetWriteMask = 15;
};
struct D3D12_BLEND_DESC
{
    std::int32_t AlphaToCoverageEnable = 0;
    std::int32_t IndependentBlendEnable = 0;
    D3D12_RENDER_TARGET_BLEND_DESC RenderTarget[8];
};
enum D3D12_FILL_MODE : std::uint32_t
{
    D3D12_FILL_MODE_WIREFRAME = 2,
    D3D12_FILL_MODE_SOLID = 3,
};
enum D3D12_CULL_MODE : std::uint32_t
{
    D3D12_CULL_MODE_NONE = 1,
    D3D12_CULL_MODE_FRONT = 2,
    D3D12_CULL_MODE_BACK = 3,
};
struct D3D12_RASTERIZER_DESC
{
    D3D12_FILL_MODE FillMode = D3D12_FILL_MODE_SOLID;
    D3D12_CULL_MODE CullMode = D3D12_CULL_MODE_BACK;
    std::int32_t FrontCounterClockwise = 0;
    std::int32_t DepthBias = 0;
    float DepthBiasClamp = 0;
    float SlopeScaledDepthBias = 0;
    std::int32_t DepthClipEnable = 1;
    std::int32_t MultisampleEnable = 0;
    std::int32_t AntialiasedLineEnable = 0;
    UINT ForcedSampleCount = 0;
    UINT ConservativeRaster = 0;
};
enum D3D12_STENCIL_OP : std::uint32_t
{
    D3D12_STENCIL_OP_KEEP = 1,
    D3D12_STENCIL_OP_ZERO = 2,
    D3D12_STENCIL_OP_REPLACE = 3,
    D3D12_STENCIL_OP_INCR_SAT = 4,
    D3D12_STENCIL_OP_DECR_SAT = 5,
    D3D12_STENCIL_OP_INVERT = 6,
    D3D12_STENCIL_OP_INCR = 7,
    D3D12_STENCIL_OP_DECR = 8,
};
struct D3D12_DEPTH_STENCILOP_DESC
{
    D3D12_STENCIL_OP StencilFailOp = D3D12_STENCIL_OP_KEEP;
    D3D12_STENCIL_OP StencilDepthFailOp = D3D12_STENCIL_OP_KEEP;
    D3D12_STENCIL_OP StencilPassOp = D3D12_STENCIL_OP_KEEP;
    D3D12_COMPARISON_FUNC StencilFunc = D3D12_COMPARISON_FUNC_ALWAYS;
};
constexpr UINT D3D12_DEPTH_WRITE_MASK_ZERO = 0;
constexpr UINT D3D12_DEPTH_WRITE_MASK_ALL = 1;
struct D3D12_DEPTH_STENCIL_DESC
{
    std::int32_t DepthEnable = 1;
    UINT DepthWriteMask = D3D12_DEPTH_WRITE_MASK_ALL;
    D3D12_COMPARISON_FUNC DepthFunc = D3D12_COMPARISON_FUNC_LESS;
    std::int32_t StencilEnable = 0;
    std::uint8_t StencilReadMask = 0xFF;
    std::uint8_t StencilWriteMask = 0xFF;
    D3D12_DEPTH_STENCILOP_DESC FrontFace;
    D3D12_DEPTH_STENCILOP_DESC BackFace;
};
// The same record as the Direct3D 11 element description.
using D3D12_INPUT_ELEMENT_DESC = D3D11_INPUT_ELEMENT_DESC;
struct D3D12_INPUT_LAYOUT_DESC
{
    const void* pInputElementDescs = nullptr;
    UINT NumElements = 0;
};
enum D3D12_PRIMITIVE_TOPOLOGY_TYPE : std::uint32_t
{
    D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED = 0,
    D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT = 1,
    D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE = 2,
    D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE = 3,
    D3D12_PRIMITIVE_TOPOLOGY_TYPE_PATCH = 4,
};
// The topology values are Direct3D 11's.
using D3D_PRIMITIVE_TOPOLOGY = D3D11_PRIMITIVE_TOPOLOGY;
struct D3D12_CACHED_PIPELINE_STATE
{
    const void* pCachedBlob = nullptr;
    std::size_t CachedBlobSizeInBytes = 0;
};
struct D3D12_GRAPHICS_PIPELINE_STATE_DESC
{
    ID3D12RootSignature* pRootSignature = nullptr;
    D3D12_SHADER_BYTECODE VS, PS, DS, HS, GS;
    D3D12_BLEND_DESC BlendState;
    UINT SampleMask = 0xffffffffu;
    D3D12_RASTERIZER_DESC RasterizerState;
    D3D12_DEPTH_STENCIL_DESC DepthStencilState;
    D3D12_INPUT_LAYOUT_DESC InputLayout;
    UINT IBStripCutValue = 0;
    D3D12_PRIMITIVE_TOPOLOGY_TYPE PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED;
    UINT NumRenderTargets = 0;
    DXGI_FORMAT RTVFormats[8] = {};
    DXGI_FORMAT DSVFormat = DXGI_FORMAT_UNKNOWN;
    DXGI_SAMPLE_DESC SampleDesc;
    UINT NodeMask = 0;
    D3D12_CACHED_PIPELINE_STATE CachedPSO;
    UINT Flags = 0;
};
struct D3D12_COMPUTE_PIPELINE_STATE_DESC
{
    ID3D12RootSignature* pRootSignature = nullptr;
    D3D12_SHADER_BYTECODE CS;
    UINT NodeMask = 0;
    D3D12_CACHED_PIPELINE_STATE CachedPSO;
    UINT Flags = 0;
};

// Keeps the description it was made from (pointers as given; the root signature referenced).
class ID3D12PipelineState : public ID3D12Object
{
public:
    ID3D12PipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC* graphics,
                        const D3D12_COMPUTE_PIPELINE_STATE_DESC* compute);
    ~ID3D12PipelineState() override;
    bool IsCompute() const { return m_Compute; }
    const D3D12_GRAPHICS_PIPELINE_STATE_DESC& GetGraphicsDesc() const { return m_Graphics; }
    const D3D12_COMPUTE_PIPELINE_STATE_DESC& GetComputeDesc() const { return m_ComputeDesc; }

protected:
    bool Implements(InterfaceId id) const override;

private:
    bool m_Compute;
    D3D12_GRAPHICS_PIPELINE_STATE_DESC m_Graphics;
    D3D12_COMPUTE_PIPELINE_STATE_DESC m_ComputeDesc;
};

// ---- command allocators and lists

class ID3D12CommandAllocator : public ID3D12Object
{
public:
    HRESULT Reset()
    {
        ++m_Resets;
        return S_OK;
    }
    int GetResetCount() const { return m_Resets; }

protected:
    bool Implements(InterfaceId id) const override;

private:
    int m_Resets = 0;
};

enum D3D12_RESOURCE_BARRIER_TYPE : std::uint32_t
{
    D3D12_RESOURCE_BARRIER_TYPE_TRANSITION = 0,
};
constexpr UINT D3D12_RESOURCE_BARRIER_FLAG_NONE = 0;
constexpr UINT D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES = 0xffffffffu;
struct D3D12_RESOURCE_TRANSITION_BARRIER
{
    ID3D12Resource* pResource = nullptr;
    UINT Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    D3D12_RESOURCE_STATES StateBefore = D3D12_RESOURCE_STATE_COMMON;
    D3D12_RESOURCE_STATES StateAfter = D3D12_RESOURCE_STATE_COMMON;
};
struct D3D12_RESOURCE_BARRIER
{
    D3D12_RESOURCE_BARRIER_TYPE Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    UINT Flags = D3D12_RESOURCE_BARRIER_FLAG_NONE;
    D3D12_RESOURCE_TRANSITION_BARRIER Transition;
};
struct D3D12_VIEWPORT
{
    float TopLeftX = 0, TopLeftY = 0, Width = 0, Height = 0, MinDepth = 0, MaxDepth = 1;
};
using D3D12_RECT = D3D11_RECT;
constexpr UINT D3D12_CLEAR_FLAG_DEPTH = 1;
constexpr UINT D3D12_CLEAR_FLAG_STENCIL = 2;

struct D3D12_VERTEX_BUFFER_VIEW
{
    std::uint64_t BufferLocation = 0;
    UINT SizeInBytes = 0;
    UINT StrideInBytes = 0;
};
struct D3D12_INDEX_BUFFER_VIEW
{
    std::uint64_t BufferLocation = 0;
    UINT SizeInBytes = 0;
    DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
};

struct D3D12_SUBRESOURCE_FOOTPRINT
{
    DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
    UINT Width = 0;
    UINT Height = 0;
    UINT Depth = 0;
    UINT RowPitch = 0;
};
struct D3D12_PLACED_SUBRESOURCE_FOOTPRINT
{
    std::uint64_t Offset = 0;
    D3D12_SUBRESOURCE_FOOTPRINT Footprint;
};
constexpr UINT D3D12_TEXTURE_DATA_PITCH_ALIGNMENT = 256;
constexpr UINT D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT = 512;
enum D3D12_TEXTURE_COPY_TYPE : std::uint32_t
{
    D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX = 0,
    D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT = 1,
};
struct D3D12_TEXTURE_COPY_LOCATION
{
    ID3D12Resource* pResource = nullptr;
    D3D12_TEXTURE_COPY_TYPE Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT PlacedFootprint; // placed footprints (in a buffer)
    UINT SubresourceIndex = 0;                          // subresource indices (of a texture)
};
struct D3D12_BOX
{
    UINT left = 0, top = 0, front = 0, right = 0, bottom = 0, back = 0;
};
// A format's storage unit: bytes of one pixel, or of one block of blockWidth x blockHeight
// pixels (4 x 4 for the block-compressed formats, 2 x 1 for YUY2). False for formats
// without a layout here.
bool GetD3D12FormatBlock(DXGI_FORMAT format, UINT* bytes, UINT* blockWidth, UINT* blockHeight);

enum D3D12_INDIRECT_ARGUMENT_TYPE : std::uint32_t
{
    D3D12_INDIRECT_ARGUMENT_TYPE_DRAW = 0,
    D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED = 1,
    D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH = 2,
};
struct D3D12_INDIRECT_ARGUMENT_DESC
{
    D3D12_INDIRECT_ARGUMENT_TYPE Type = D3D12_INDIRECT_ARGUMENT_TYPE_DRAW;
};
struct D3D12_COMMAND_SIGNATURE_DESC
{
    UINT ByteStride = 0;
    UINT NumArgumentDescs = 0;
    const D3D12_INDIRECT_ARGUMENT_DESC* pArgumentDescs = nullptr;
    UINT NodeMask = 0;
};
// Keeps its stride and argument types.
class ID3D12CommandSignature : public ID3D12Object
{
public:
    ID3D12CommandSignature(UINT stride, std::vector<D3D12_INDIRECT_ARGUMENT_TYPE> arguments)
        : m_Stride(stride), m_Arguments(std::move(arguments))
    {
    }
    UINT GetByteStride() const { return m_Stride; }
    const std::vector<D3D12_INDIRECT_ARGUMENT_TYPE>& GetArguments() const { return m_Arguments; }

protected:
    bool Implements(InterfaceId id) const override;

private:
    UINT m_Stride;
    std::vector<D3D12_INDIRECT_ARGUMENT_TYPE> m_Arguments;
};

// One recorded call, with its arguments as integers (pointers, handles and enumerations
// converted; floats by their bits).
using D3D12Call = D3D11Call;

// Records every call since its last Reset. Recording into a closed list is counted as a
// misuse (GetMisuseCount), as a driver's debug layer would report it. The copies
// (CopyBufferRegion, CopyResource, CopyTextureRegion, ResolveSubresource) also run on the
// resources' memory when the queue executes the list, clipped to both resources; the list
// holds a reference to each resource a pending copy names until the copy ran (or the list
// is reset). A list executed again does not repeat its copies.
class ID3D12GraphicsCommandList : public ID3D12Object
{
public:
    explicit ID3D12GraphicsCommandList(ID3D12CommandAllocator* allocator);
    ~ID3D12GraphicsCommandList() override;
    HRESULT Close();
    // Only a closed list can be reset; the record starts again.
    HRESULT Reset(ID3D12CommandAllocator* allocator, ID3D12PipelineState* initialState);
    bool IsClosed() const { return m_Closed; }

    void ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER* barriers);
    void SetGraphicsRootSignature(ID3D12RootSignature* signature);
    void SetComputeRootSignature(ID3D12RootSignature* signature);
    void SetPipelineState(ID3D12PipelineState* state);
    void SetDescriptorHeaps(UINT count, ID3D12DescriptorHeap* const* heaps);
    void SetGraphicsRootDescriptorTable(UINT parameter, D3D12_GPU_DESCRIPTOR_HANDLE table);
    void SetComputeRootDescriptorTable(UINT parameter, D3D12_GPU_DESCRIPTOR_HANDLE table);
    void RSSetViewports(UINT count, const D3D12_VIEWPORT* viewports);
    void RSSetScissorRects(UINT count, const D3D12_RECT* rects);
    void OMSetStencilRef(UINT reference);
    void OMSetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE* targets, bool singleRange,
                            const D3D12_CPU_DESCRIPTOR_HANDLE* depthStencil);
    void ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE target, const float color[4], UINT rectCount,
                               const D3D12_RECT* rects);
    void ClearDepthStencilView(D3D12_CPU_DESCRIPTOR_HANDLE target, UINT flags, float depth,
                               std::uint8_t stencil, UINT rectCount, const D3D12_RECT* rects);
    void IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY topology);
    // One record per view: slot, address, size, stride.
    void IASetVertexBuffers(UINT startSlot, UINT count, const D3D12_VERTEX_BUFFER_VIEW* views);
    // Address, size, format (a null view records no arguments).
    void IASetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW* view);
    void DrawInstanced(UINT vertices, UINT instances, UINT firstVertex, UINT firstInstance);
    void DrawIndexedInstanced(UINT indices, UINT instances, UINT firstIndex, std::int32_t baseVertex,
                              UINT firstInstance);
    void Dispatch(UINT x, UINT y, UINT z);
    void CopyBufferRegion(ID3D12Resource* destination, std::uint64_t destinationOffset,
                          ID3D12Resource* source, std::uint64_t sourceOffset, std::uint64_t bytes);
    void CopyResource(ID3D12Resource* destination, ID3D12Resource* source);
    void ResolveSubresource(ID3D12Resource* destination, UINT destinationSubresource, ID3D12Resource* source,
                            UINT sourceSubresource, DXGI_FORMAT format);
    // Records destination resource, type, subresource or footprint offset, x, y, z, source
    // resource, type, subresource or footprint offset, and the box (left, top, front,
    // right, bottom, back; all ones without a box).
    void CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* destination, UINT x, UINT y, UINT z,
                           const D3D12_TEXTURE_COPY_LOCATION* source, const D3D12_BOX* box);
    void ExecuteIndirect(ID3D12CommandSignature* signature, UINT maxCommands, ID3D12Resource* arguments,
                         std::uint64_t argumentsOffset, ID3D12Resource* countBuffer,
                         std::uint64_t countOffset);
    // Runs the recorded copies in order and drops them (the queue's execution).
    void RunCopies();

    const std::vector<D3D12Call>& GetCalls() const { return m_Calls; }
    std::size_t CountCalls(const std::string& name) const;
    int GetMisuseCount() const { return m_Misuses; }

protected:
    bool Implements(InterfaceId id) const override;

private:
    void Record(const char* name, std::vector<std::uint64_t> args);
    enum CopyKind
    {
        kCopyBufferRegion,
        kCopyResource,
        kCopyTextureRegion,
        kCopyResolve,
    };
    struct PendingCopy
    {
        CopyKind kind = kCopyResource;
        D3D12_TEXTURE_COPY_LOCATION destination; // the resource (referenced) and where
        D3D12_TEXTURE_COPY_LOCATION source;
        UINT x = 0, y = 0, z = 0;
        bool hasBox = false;
        D3D12_BOX box;
        std::uint64_t bytes = 0; // buffer regions: offsets in the footprint offsets
    };
    void AddCopy(const PendingCopy& copy);
    void DropCopies();
    ID3D12CommandAllocator* m_Allocator; // one reference
    std::vector<PendingCopy> m_Copies;
    bool m_Closed = false;
    int m_Misuses = 0;
    std::vector<D3D12Call> m_Calls;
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
    // Every list must be closed (an open one counts as a misuse and nothing is executed).
    void ExecuteCommandLists(UINT count, ID3D12GraphicsCommandList* const* lists);
    // The lists of each ExecuteCommandLists call, in order (not referenced).
    const std::vector<std::vector<ID3D12GraphicsCommandList*>>& GetExecutions() const { return m_Executions; }
    void ClearExecutions() { m_Executions.clear(); }
    int GetMisuseCount() const { return m_Misuses; }

    HRESULT CreateSwapChainBuffer(const SwapChainBufferDesc& desc, DXGIObject** buffer) override;
    IDXGIAdapter* GetSwapChainAdapter() override;

protected:
    bool Implements(InterfaceId id) const override;

private:
    ID3D12Device* m_Device; // one reference
    D3D12_COMMAND_QUEUE_DESC m_Desc;
    std::vector<std::vector<ID3D12GraphicsCommandList*>> m_Executions;
    int m_Misuses = 0;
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
    // D3D12_FEATURE_D3D12_OPTIONS (60 bytes), D3D12_FEATURE_ARCHITECTURE,
    // D3D12_FEATURE_FEATURE_LEVELS and D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS (as the
    // Direct3D 11 device answers), as SetD3D12FeatureSupportForTests set them; a wrong size
    // is E_INVALIDARG.
    HRESULT CheckFeatureSupport(D3D12_FEATURE feature, void* data, UINT size);
    HRESULT CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, InterfaceId id, void** allocator);
    // The list is open (recording) after creation.
    HRESULT CreateCommandList(UINT nodeMask, D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator,
                              ID3D12PipelineState* initialState, InterfaceId id, void** list);
    HRESULT CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* desc, InterfaceId id, void** heap);
    // From a blob of D3D12SerializeRootSignature; E_INVALIDARG for any other bytes.
    HRESULT CreateRootSignature(UINT nodeMask, const void* blob, std::size_t size, InterfaceId id,
                                void** signature);
    HRESULT CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC* desc, InterfaceId id,
                                        void** state);
    HRESULT CreateComputePipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC* desc, InterfaceId id,
                                       void** state);
    // Descriptor writes; a handle outside every live heap of the right type is ignored (and
    // counted as a misuse).
    void CreateSampler(const D3D12_SAMPLER_DESC* desc, D3D12_CPU_DESCRIPTOR_HANDLE destination);
    void CreateConstantBufferView(const D3D12_CONSTANT_BUFFER_VIEW_DESC* desc,
                                  D3D12_CPU_DESCRIPTOR_HANDLE destination);
    // The descriptor keeps the description (null: the resource's default view) and, for an
    // unordered-access view, its counter buffer.
    void CreateShaderResourceView(ID3D12Resource* resource, const D3D12_SHADER_RESOURCE_VIEW_DESC* desc,
                                  D3D12_CPU_DESCRIPTOR_HANDLE destination);
    void CreateUnorderedAccessView(ID3D12Resource* resource, ID3D12Resource* counter,
                                   const D3D12_UNORDERED_ACCESS_VIEW_DESC* desc,
                                   D3D12_CPU_DESCRIPTOR_HANDLE destination);
    void CreateRenderTargetView(ID3D12Resource* resource, const D3D12_RENDER_TARGET_VIEW_DESC* desc,
                                D3D12_CPU_DESCRIPTOR_HANDLE destination);
    void CreateDepthStencilView(ID3D12Resource* resource, const D3D12_DEPTH_STENCIL_VIEW_DESC* desc,
                                D3D12_CPU_DESCRIPTOR_HANDLE destination);
    void CopyDescriptorsSimple(UINT count, D3D12_CPU_DESCRIPTOR_HANDLE destination,
                               D3D12_CPU_DESCRIPTOR_HANDLE source, D3D12_DESCRIPTOR_HEAP_TYPE type);
    int GetMisuseCount() const { return m_Misuses; }
    UINT GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE type) const;
    HRESULT CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heap, UINT heapFlags,
                                    const D3D12_RESOURCE_DESC* desc, D3D12_RESOURCE_STATES initialState,
                                    const D3D12_CLEAR_VALUE* clearValue, InterfaceId id, void** resource);
    HRESULT CreateFence(std::uint64_t initialValue, UINT flags, InterfaceId id, void** fence);
    // Layouts of `count` subresources from `first` placed one after another from
    // `baseOffset`: offsets aligned to 512 bytes, row pitches to 256; rows, row sizes and
    // the total size (from the first offset to the end of the last row). Any output may be
    // null. A description without a layout gives the total ~0 and zeroed footprints.
    void GetCopyableFootprints(const D3D12_RESOURCE_DESC* desc, UINT first, UINT count,
                               std::uint64_t baseOffset, D3D12_PLACED_SUBRESOURCE_FOOTPRINT* layouts,
                               UINT* numRows, std::uint64_t* rowSizes, std::uint64_t* totalBytes);
    // "CreateCommandSignature" can be made to fail; a null description or stride 0 is
    // E_INVALIDARG.
    HRESULT CreateCommandSignature(const D3D12_COMMAND_SIGNATURE_DESC* desc,
                                   ID3D12RootSignature* rootSignature, InterfaceId id, void** signature);
    IDXGIAdapter* GetAdapter() const { return m_Adapter; }
    ID3D12InfoQueue* GetInfoQueue() const { return m_InfoQueue; }

protected:
    bool Implements(InterfaceId id) const override;

private:
    D3D12DescriptorContent* Destination(D3D12_CPU_DESCRIPTOR_HANDLE handle, D3D12_DESCRIPTOR_HEAP_TYPE type);
    // The emptied descriptor with its kind and resource; null (a misuse) off every heap.
    D3D12DescriptorContent* Write(D3D12_CPU_DESCRIPTOR_HANDLE handle, D3D12_DESCRIPTOR_HEAP_TYPE type,
                                  D3D12DescriptorKind kind, ID3D12Resource* resource);
    IDXGIAdapter* m_Adapter;
    ID3D12InfoQueue* m_InfoQueue = nullptr; // with the debug layer only
    int m_Misuses = 0;
};

// What CheckFeatureSupport answers (default: level 12.0, binding tier 2, no logic operations,
// no tile-based or unified-memory architecture, every query succeeding).
struct D3D12FeatureSupport
{
    D3D_FEATURE_LEVEL maxFeatureLevel = D3D_FEATURE_LEVEL_12_0;
    UINT resourceBindingTier = 2;
    bool logicOps = false;
    bool tileBasedRenderer = false;
    bool uma = false;
    bool cacheCoherentUMA = false;
    HRESULT optionsResult = S_OK;
    HRESULT featureLevelsResult = S_OK;
    HRESULT architectureResult = S_OK;
};
void SetD3D12FeatureSupportForTests(const D3D12FeatureSupport& support);
const D3D12FeatureSupport& GetD3D12FeatureSupport();

using PFN_D3D12_CREATE_DEVICE = HRESULT (*)(IDXGIAdapter* adapter, D3D_FEATURE_LEVEL minimumLevel,
                                            InterfaceId id, void** device);
using PFN_D3D12_GET_DEBUG_INTERFACE = HRESULT (*)(InterfaceId id, void** debug);
using PFN_D3D12_SERIALIZE_ROOT_SIGNATURE = HRESULT (*)(const D3D12_ROOT_SIGNATURE_DESC* rootSignature,
                                                       UINT version, ID3DBlob** blob, ID3DBlob** errorBlob);

// Devices are made for levels up to the feature support's highest level (12.0 unless a test
// sets 12.1); a null adapter is the first adapter of the machine.
HRESULT D3D12CreateDevice(IDXGIAdapter* adapter, D3D_FEATURE_LEVEL minimumLevel, InterfaceId id,
                          void** device);
HRESULT D3D12GetDebugInterface(InterfaceId id, void** debug);
// A blob holding the description (parameters, ranges, flags) for CreateRootSignature;
// E_INVALIDARG with an error blob for another version, static samplers or a parameter that
// is not a descriptor table.
HRESULT D3D12SerializeRootSignature(const D3D12_ROOT_SIGNATURE_DESC* rootSignature, UINT version,
                                    ID3DBlob** blob, ID3DBlob** errorBlob);

// Registers "d3d12.dll" as a built-in module (again, when a test removed it).
void RegisterD3D12Module();
} // namespace d3d
