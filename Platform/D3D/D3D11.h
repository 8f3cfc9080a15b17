#pragma once
// Our in-memory Direct3D 11: the device with its immediate context, 2D textures, the render
// target, depth-stencil and shader resource views over them, and event queries, as far as a
// swap chain's back buffers and the surfaces around them need. Views and the context's bound
// targets hold references to what they use, so a back buffer is free only when every view of
// it was released and it was unbound, as on a driver. Creation arguments are checked: a view
// must suit its texture's bind flags, sample count and array size.
//
// "d3d11.dll" is a built-in module exporting "D3D11CreateDevice".

#include "Platform/D3D/DXGI.h"

#include "Platform/Win32/Module.h"

#include <cstdint>
#include <string>
#include <vector>

namespace d3d
{
enum D3D_DRIVER_TYPE : std::uint32_t
{
    D3D_DRIVER_TYPE_UNKNOWN = 0,
    D3D_DRIVER_TYPE_HARDWARE = 1,
    D3D_DRIVER_TYPE_REFERENCE = 2,
    D3D_DRIVER_TYPE_NULL = 3,
    D3D_DRIVER_TYPE_SOFTWARE = 4,
    D3D_DRIVER_TYPE_WARP = 5,
};

enum D3D_FEATURE_LEVEL : std::uint32_t
{
    D3D_FEATURE_LEVEL_9_1 = 0x9100,
    D3D_FEATURE_LEVEL_9_2 = 0x9200,
    D3D_FEATURE_LEVEL_9_3 = 0x9300,
    D3D_FEATURE_LEVEL_10_0 = 0xa000,
    D3D_FEATURE_LEVEL_10_1 = 0xa100,
    D3D_FEATURE_LEVEL_11_0 = 0xb000,
    D3D_FEATURE_LEVEL_11_1 = 0xb100,
    D3D_FEATURE_LEVEL_12_0 = 0xc000,
    D3D_FEATURE_LEVEL_12_1 = 0xc100,
};

constexpr UINT D3D11_CREATE_DEVICE_SINGLETHREADED = 1;
constexpr UINT D3D11_CREATE_DEVICE_DEBUG = 2;
constexpr UINT D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS = 8;
constexpr UINT D3D11_SDK_VERSION = 7;

constexpr UINT D3D11_BIND_VERTEX_BUFFER = 0x1;
constexpr UINT D3D11_BIND_INDEX_BUFFER = 0x2;
constexpr UINT D3D11_BIND_CONSTANT_BUFFER = 0x4;
constexpr UINT D3D11_BIND_SHADER_RESOURCE = 0x8;
constexpr UINT D3D11_BIND_STREAM_OUTPUT = 0x10;
constexpr UINT D3D11_BIND_RENDER_TARGET = 0x20;
constexpr UINT D3D11_BIND_DEPTH_STENCIL = 0x40;
constexpr UINT D3D11_BIND_UNORDERED_ACCESS = 0x80;

enum D3D11_RTV_DIMENSION : std::uint32_t
{
    D3D11_RTV_DIMENSION_UNKNOWN = 0,
    D3D11_RTV_DIMENSION_TEXTURE2D = 4,
    D3D11_RTV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_RTV_DIMENSION_TEXTURE2DMS = 6,
    D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY = 7,
    // Shader resource views only.
    D3D11_SRV_DIMENSION_TEXTURE3D = 8,
    D3D11_SRV_DIMENSION_TEXTURECUBE = 9,
};
constexpr UINT D3D11_RESOURCE_MISC_GENERATE_MIPS = 0x1;
constexpr UINT D3D11_RESOURCE_MISC_TEXTURECUBE = 0x4;
constexpr UINT D3D11_RESOURCE_MISC_GDI_COMPATIBLE = 0x200;
constexpr UINT D3D11_RESOURCE_MISC_TILE_POOL = 0x20000;
constexpr UINT D3D11_RESOURCE_MISC_TILED = 0x40000;
// Tiled resources: 64 KiB tiles; a tile's shape in texels, the region of tiles an update
// covers, the packed mip levels that share tiles.
struct D3D11_TILE_SHAPE
{
    UINT WidthInTexels = 0, HeightInTexels = 0, DepthInTexels = 0;
};
struct D3D11_PACKED_MIP_DESC
{
    std::uint8_t NumStandardMips = 0, NumPackedMips = 0;
    UINT NumTilesForPackedMips = 0, StartTileIndexInOverallResource = 0;
};
struct D3D11_SUBRESOURCE_TILING
{
    UINT WidthInTiles = 0;
    std::uint16_t HeightInTiles = 0, DepthInTiles = 0;
    UINT StartTileIndexInOverallResource = 0;
};
struct D3D11_TILED_RESOURCE_COORDINATE
{
    UINT X = 0, Y = 0, Z = 0, Subresource = 0;
};
struct D3D11_TILE_REGION_SIZE
{
    UINT NumTiles = 0;
    std::int32_t bUseBox = 0;
    UINT Width = 0;
    std::uint16_t Height = 0, Depth = 0;
};
constexpr UINT D3D11_TILE_RANGE_NULL = 1;
constexpr UINT D3D11_TILE_RANGE_REUSE_SINGLE_TILE = 4;
constexpr UINT D3D11_TILE_MAPPING_NO_OVERWRITE = 1;
// The shader resource and depth-stencil view dimensions of 2D textures share these values
// in our layer (2D 4, 2D array 5, multisampled 6, multisampled array 7).
using D3D11_SRV_DIMENSION = D3D11_RTV_DIMENSION;
using D3D11_DSV_DIMENSION = D3D11_RTV_DIMENSION;

enum D3D11_QUERY : std::uint32_t
{
    D3D11_QUERY_EVENT = 0,
    D3D11_QUERY_OCCLUSION = 1,
    D3D11_QUERY_TIMESTAMP = 2,
    D3D11_QUERY_TIMESTAMP_DISJOINT = 3,
};

enum D3D11_FEATURE : std::uint32_t
{
    D3D11_FEATURE_D3D11_OPTIONS = 7,
    D3D11_FEATURE_D3D11_OPTIONS1 = 10,
};
struct D3D11_FEATURE_DATA_D3D11_OPTIONS
{
    std::int32_t OutputMergerLogicOp = 0; // BOOL
    std::int32_t UAVOnlyRenderingForcedSampleCount = 0;
    std::int32_t DiscardAPIsSeenByDriver = 0;
    std::int32_t FlagsForUpdateAndCopySeenByDriver = 0;
    std::int32_t ClearView = 0;
    std::int32_t CopyWithOverlap = 0;
    std::int32_t ConstantBufferPartialUpdate = 0;
    std::int32_t ConstantBufferOffsetting = 0;
    std::int32_t MapNoOverwriteOnDynamicConstantBuffer = 0;
    std::int32_t MapNoOverwriteOnDynamicBufferSRV = 0;
    std::int32_t MultisampleRTVWithForcedSampleCountOne = 0;
    std::int32_t SAD4ShaderInstructions = 0;
    std::int32_t ExtendedDoublesShaderInstructions = 0;
    std::int32_t ExtendedResourceSharing = 0;
};
struct D3D11_FEATURE_DATA_D3D11_OPTIONS1
{
    std::uint32_t TiledResourcesTier = 0;
    std::int32_t MinMaxFiltering = 0;
    std::int32_t ClearViewAlsoSupportsDepthOnlyFormats = 0;
    std::int32_t MapOnDefaultBuffers = 0;
};

struct D3D11_TEXTURE2D_DESC
{
    UINT Width = 0;
    UINT Height = 0;
    UINT MipLevels = 1;
    UINT ArraySize = 1;
    DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
    DXGI_SAMPLE_DESC SampleDesc;
    UINT Usage = 0;
    UINT BindFlags = 0;
    UINT CPUAccessFlags = 0;
    UINT MiscFlags = 0;
};

// One description for the three view kinds over a 2D texture: the mip and the slice range
// (for array dimensions; FirstArraySlice and ArraySize) of the texture the view covers.
struct D3D11_VIEW_DESC_2D
{
    DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN; // unknown: the texture's format
    D3D11_RTV_DIMENSION ViewDimension = D3D11_RTV_DIMENSION_UNKNOWN;
    UINT MostDetailedMip = 0; // MipSlice for render target and depth-stencil views
    UINT MipLevels = 1;
    UINT FirstArraySlice = 0;
    UINT ArraySize = 1;
};
using D3D11_RENDER_TARGET_VIEW_DESC = D3D11_VIEW_DESC_2D;
using D3D11_SHADER_RESOURCE_VIEW_DESC = D3D11_VIEW_DESC_2D;
using D3D11_DEPTH_STENCIL_VIEW_DESC = D3D11_VIEW_DESC_2D;

struct D3D11_QUERY_DESC
{
    D3D11_QUERY Query = D3D11_QUERY_EVENT;
    UINT MiscFlags = 0;
};

enum D3D11_USAGE : std::uint32_t
{
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    D3D11_USAGE_STAGING = 3,
};
constexpr UINT D3D11_CPU_ACCESS_WRITE = 0x10000;
constexpr UINT D3D11_CPU_ACCESS_READ = 0x20000;

enum D3D11_MAP : std::uint32_t
{
    D3D11_MAP_READ = 1,
    D3D11_MAP_WRITE = 2,
    D3D11_MAP_READ_WRITE = 3,
    D3D11_MAP_WRITE_DISCARD = 4,
    D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};

struct D3D11_BUFFER_DESC
{
    UINT ByteWidth = 0;
    D3D11_USAGE Usage = D3D11_USAGE_DEFAULT;
    UINT BindFlags = 0;
    UINT CPUAccessFlags = 0;
    UINT MiscFlags = 0;
    UINT StructureByteStride = 0;
};

struct D3D11_SUBRESOURCE_DATA
{
    const void* pSysMem = nullptr;
    UINT SysMemPitch = 0;
    UINT SysMemSlicePitch = 0;
};

struct D3D11_MAPPED_SUBRESOURCE
{
    void* pData = nullptr;
    UINT RowPitch = 0;
    UINT DepthPitch = 0;
};

// One call on a context, with its arguments as integers (pointers and enumerations
// converted); tests read the record and clear it.
struct D3D11Call
{
    std::string name;
    std::vector<std::uint64_t> args;
};

struct D3D11_VIEWPORT
{
    float TopLeftX = 0, TopLeftY = 0, Width = 0, Height = 0, MinDepth = 0, MaxDepth = 1;
};

class ID3D11Device;

// Objects the device creates: they keep a reference to nothing but know their device.
class ID3D11DeviceChild : public DXGIObject
{
public:
    // The debug name is the only private data kept.
    HRESULT SetPrivateData(std::uint32_t guid, UINT size, const void* data);
};
// The identifier of the debug-name private data.
constexpr std::uint32_t WKPDID_D3DDebugObjectName = 0x429b8c22u;

struct D3D11_TEXTURE3D_DESC
{
    UINT Width = 0, Height = 0, Depth = 0;
    UINT MipLevels = 1;
    DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
    UINT Usage = 0;
    UINT BindFlags = 0;
    UINT CPUAccessFlags = 0;
    UINT MiscFlags = 0;
};
struct D3D11_BOX
{
    UINT left = 0, top = 0, front = 0, right = 0, bottom = 0, back = 1;
};

// Row bytes and rows of one level of a format (block formats count rows of 4 x 4 blocks);
// false for a format the layer does not know.
bool GetD3D11LevelLayout(DXGI_FORMAT format, UINT width, UINT height, UINT* rowBytes, UINT* rows);

// 2D, cube (six array slices) and 3D textures (a depth above 1 or made by CreateTexture3D)
// keep their pixel memory per subresource (mip + slice x mips), rows packed at the level's
// row bytes, slices of a 3D level one after another.
class ID3D11Texture2D : public ID3D11DeviceChild
{
public:
    explicit ID3D11Texture2D(const D3D11_TEXTURE2D_DESC& desc, UINT depth = 1, bool volume = false);
    void GetDesc(D3D11_TEXTURE2D_DESC* desc) const { *desc = m_Desc; }
    const D3D11_TEXTURE2D_DESC& Desc() const { return m_Desc; }
    bool IsVolume() const { return m_Volume; }
    UINT SubresourceCount() const { return static_cast<UINT>(m_Memory.size()); }
    // Size of the subresource's level (1 at least); false past the last subresource.
    bool GetLevelSize(UINT subresource, UINT* width, UINT* height, UINT* depth) const;
    UINT RowPitch(UINT subresource) const;
    UINT Rows(UINT subresource) const;
    std::vector<std::uint8_t>* Memory(UINT subresource);
    bool mapped = false;
    // The colour the texture was last cleared to through a render target view, and how many
    // resolves wrote into it (our stand-in for its pixels).
    float clearColor[4] = {0, 0, 0, 0};
    int clearCount = 0;
    int resolveCount = 0;

protected:
    bool Implements(InterfaceId id) const override;

private:
    D3D11_TEXTURE2D_DESC m_Desc;
    UINT m_Depth;
    bool m_Volume;
    std::vector<std::vector<std::uint8_t>> m_Memory;
};
using ID3D11Resource = ID3D11Texture2D;
using ID3D11Texture3D = ID3D11Texture2D;

class ID3D11Buffer;
constexpr UINT D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS = 0x10;
constexpr UINT D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS = 0x20;
constexpr UINT D3D11_RESOURCE_MISC_BUFFER_STRUCTURED = 0x40;
// Views over buffers: the element range and the raw / append / counter flags (1, 2, 4).
constexpr UINT D3D11_SRV_DIMENSION_BUFFER = 1;
constexpr UINT D3D11_SRV_DIMENSION_BUFFEREX = 11;
constexpr UINT D3D11_UAV_DIMENSION_BUFFER = 1;
struct D3D11_BUFFER_VIEW_DESC
{
    DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
    UINT ViewDimension = 0;
    UINT FirstElement = 0;
    UINT NumElements = 0;
    UINT Flags = 0;
};

// A view holds one reference to its texture (or buffer) until it is released.
class ID3D11View : public ID3D11DeviceChild
{
public:
    ID3D11View(ID3D11Texture2D* texture, const D3D11_VIEW_DESC_2D& desc);
    ID3D11View(ID3D11Buffer* buffer, const D3D11_BUFFER_VIEW_DESC& desc);
    ~ID3D11View() override;
    // Null for a buffer view.
    ID3D11Texture2D* GetResource() const { return m_Texture; }
    ID3D11Buffer* GetBuffer() const { return m_Buffer; }
    const D3D11_VIEW_DESC_2D& GetDesc() const { return m_Desc; }
    const D3D11_BUFFER_VIEW_DESC& GetBufferDesc() const { return m_BufferDesc; }

protected:
    bool Implements(InterfaceId id) const override;

private:
    ID3D11Texture2D* m_Texture = nullptr;
    ID3D11Buffer* m_Buffer = nullptr;
    D3D11_VIEW_DESC_2D m_Desc;
    D3D11_BUFFER_VIEW_DESC m_BufferDesc;
};
using ID3D11RenderTargetView = ID3D11View;
using ID3D11ShaderResourceView = ID3D11View;
using ID3D11DepthStencilView = ID3D11View;
using ID3D11UnorderedAccessView = ID3D11View;

// A buffer's memory: what Map hands out. A discarding map gives fresh memory (filled with
// 0xcd, as a driver's renamed buffer holds nothing the caller wrote), so a test that reads
// the memory after Unmap sees exactly what the last writer put there.
class ID3D11Buffer : public ID3D11DeviceChild
{
public:
    explicit ID3D11Buffer(const D3D11_BUFFER_DESC& desc) : memory(desc.ByteWidth, 0), m_Desc(desc) {}
    void GetDesc(D3D11_BUFFER_DESC* desc) const { *desc = m_Desc; }
    const D3D11_BUFFER_DESC& Desc() const { return m_Desc; }
    std::vector<std::uint8_t> memory;
    bool mapped = false;
    int mapCount = 0;

protected:
    bool Implements(InterfaceId id) const override;

private:
    D3D11_BUFFER_DESC m_Desc;
};

enum D3D11_BLEND : std::uint32_t
{
    D3D11_BLEND_ZERO = 1,
    D3D11_BLEND_ONE = 2,
    D3D11_BLEND_SRC_COLOR = 3,
    D3D11_BLEND_INV_SRC_COLOR = 4,
    D3D11_BLEND_SRC_ALPHA = 5,
    D3D11_BLEND_INV_SRC_ALPHA = 6,
    D3D11_BLEND_DEST_ALPHA = 7,
    D3D11_BLEND_INV_DEST_ALPHA = 8,
    D3D11_BLEND_DEST_COLOR = 9,
    D3D11_BLEND_INV_DEST_COLOR = 10,
    D3D11_BLEND_SRC_ALPHA_SAT = 11,
};
enum D3D11_BLEND_OP : std::uint32_t
{
    D3D11_BLEND_OP_ADD = 1,
    D3D11_BLEND_OP_SUBTRACT = 2,
    D3D11_BLEND_OP_REV_SUBTRACT = 3,
    D3D11_BLEND_OP_MIN = 4,
    D3D11_BLEND_OP_MAX = 5,
};
// CLEAR 0, SET 1, COPY 2, COPY_INVERTED 3, NOOP 4, INVERT 5, AND 6, NAND 7, OR 8, NOR 9,
// XOR 10, EQUIV 11, AND_REVERSE 12, AND_INVERTED 13, OR_REVERSE 14, OR_INVERTED 15.
using D3D11_LOGIC_OP = std::uint32_t;
constexpr D3D11_LOGIC_OP D3D11_LOGIC_OP_CLEAR = 0;
constexpr D3D11_LOGIC_OP D3D11_LOGIC_OP_OR = 8;
constexpr std::uint8_t D3D11_COLOR_WRITE_ENABLE_RED = 1;
constexpr std::uint8_t D3D11_COLOR_WRITE_ENABLE_GREEN = 2;
constexpr std::uint8_t D3D11_COLOR_WRITE_ENABLE_BLUE = 4;
constexpr std::uint8_t D3D11_COLOR_WRITE_ENABLE_ALPHA = 8;

struct D3D11_RENDER_TARGET_BLEND_DESC1
{
    std::int32_t BlendEnable = 0;
    std::int32_t LogicOpEnable = 0;
    std::uint32_t SrcBlend = 0, DestBlend = 0, BlendOp = 0;
    std::uint32_t SrcBlendAlpha = 0, DestBlendAlpha = 0, BlendOpAlpha = 0;
    D3D11_LOGIC_OP LogicOp = 0;
    std::uint8_t RenderTargetWriteMask = 0;
};
// The plain and the logic-operation blend descriptions share one layout in our layer (the
// plain one leaves LogicOpEnable 0).
struct D3D11_BLEND_DESC1
{
    std::int32_t AlphaToCoverageEnable = 0;
    std::int32_t IndependentBlendEnable = 0;
    D3D11_RENDER_TARGET_BLEND_DESC1 RenderTarget[8];
};
using D3D11_BLEND_DESC = D3D11_BLEND_DESC1;

enum D3D11_COMPARISON_FUNC : std::uint32_t
{
    D3D11_COMPARISON_NEVER = 1,
    D3D11_COMPARISON_LESS = 2,
    D3D11_COMPARISON_EQUAL = 3,
    D3D11_COMPARISON_LESS_EQUAL = 4,
    D3D11_COMPARISON_GREATER = 5,
    D3D11_COMPARISON_NOT_EQUAL = 6,
    D3D11_COMPARISON_GREATER_EQUAL = 7,
    D3D11_COMPARISON_ALWAYS = 8,
};
enum D3D11_STENCIL_OP : std::uint32_t
{
    D3D11_STENCIL_OP_KEEP = 1,
    D3D11_STENCIL_OP_ZERO = 2,
    D3D11_STENCIL_OP_REPLACE = 3,
    D3D11_STENCIL_OP_INCR_SAT = 4,
    D3D11_STENCIL_OP_DECR_SAT = 5,
    D3D11_STENCIL_OP_INVERT = 6,
    D3D11_STENCIL_OP_INCR = 7,
    D3D11_STENCIL_OP_DECR = 8,
};
enum D3D11_DEPTH_WRITE_MASK : std::uint32_t
{
    D3D11_DEPTH_WRITE_MASK_ZERO = 0,
    D3D11_DEPTH_WRITE_MASK_ALL = 1,
};
struct D3D11_DEPTH_STENCILOP_DESC
{
    std::uint32_t StencilFailOp = 0, StencilDepthFailOp = 0, StencilPassOp = 0, StencilFunc = 0;
};
struct D3D11_DEPTH_STENCIL_DESC
{
    std::int32_t DepthEnable = 0;
    std::uint32_t DepthWriteMask = 0;
    std::uint32_t DepthFunc = 0;
    std::int32_t StencilEnable = 0;
    std::uint8_t StencilReadMask = 0, StencilWriteMask = 0;
    D3D11_DEPTH_STENCILOP_DESC FrontFace, BackFace;
};
enum D3D11_FILL_MODE : std::uint32_t
{
    D3D11_FILL_WIREFRAME = 2,
    D3D11_FILL_SOLID = 3,
};
enum D3D11_CULL_MODE : std::uint32_t
{
    D3D11_CULL_NONE = 1,
    D3D11_CULL_FRONT = 2,
    D3D11_CULL_BACK = 3,
};
struct D3D11_RASTERIZER_DESC
{
    std::uint32_t FillMode = 0, CullMode = 0;
    std::int32_t FrontCounterClockwise = 0;
    std::int32_t DepthBias = 0;
    float DepthBiasClamp = 0, SlopeScaledDepthBias = 0;
    std::int32_t DepthClipEnable = 0, ScissorEnable = 0, MultisampleEnable = 0, AntialiasedLineEnable = 0;
};

// State objects keep the description they were made from.
template <class DescType> class D3D11StateObject : public ID3D11DeviceChild
{
public:
    explicit D3D11StateObject(const DescType& desc) : m_Desc(desc) {}
    void GetDesc(DescType* desc) const { *desc = m_Desc; }
    const DescType& Desc() const { return m_Desc; }

protected:
    bool Implements(InterfaceId) const override { return false; }

private:
    DescType m_Desc;
};
using ID3D11BlendState = D3D11StateObject<D3D11_BLEND_DESC1>;
using ID3D11BlendState1 = ID3D11BlendState;
using ID3D11DepthStencilState = D3D11StateObject<D3D11_DEPTH_STENCIL_DESC>;
using ID3D11RasterizerState = D3D11StateObject<D3D11_RASTERIZER_DESC>;

enum D3D11_FILTER : std::uint32_t
{
    D3D11_FILTER_MIN_MAG_MIP_POINT = 0,
    D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT = 0x14,
    D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
    D3D11_FILTER_ANISOTROPIC = 0x55,
    D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT = 0x80,
    D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT = 0x94,
};
enum D3D11_TEXTURE_ADDRESS_MODE : std::uint32_t
{
    D3D11_TEXTURE_ADDRESS_WRAP = 1,
    D3D11_TEXTURE_ADDRESS_CLAMP = 3,
};
struct D3D11_SAMPLER_DESC
{
    std::uint32_t Filter = 0;
    std::uint32_t AddressU = 0, AddressV = 0, AddressW = 0;
    float MipLODBias = 0;
    UINT MaxAnisotropy = 0;
    std::uint32_t ComparisonFunc = 0;
    float BorderColor[4] = {0, 0, 0, 0};
    float MinLOD = 0, MaxLOD = 0;
};
using ID3D11SamplerState = D3D11StateObject<D3D11_SAMPLER_DESC>;

// A native shader keeps its bytecode; the stage is the template argument (0 vertex, 1 pixel,
// 2 geometry, 3 hull, 4 domain).
// One captured output of a stream-output geometry shader.
struct D3D11_SO_DECLARATION_ENTRY
{
    UINT Stream = 0;
    const char* SemanticName = nullptr;
    UINT SemanticIndex = 0;
    std::uint8_t StartComponent = 0, ComponentCount = 0, OutputSlot = 0;
};
constexpr UINT D3D11_SO_NO_RASTERIZED_STREAM = 0xffffffffu;
// What a stream-output shader keeps of its declaration.
struct D3D11StreamOutputEntry
{
    std::string semanticName;
    UINT semanticIndex = 0, startComponent = 0, componentCount = 0;
};
template <int Stage> class D3D11ShaderObject : public ID3D11DeviceChild
{
public:
    D3D11ShaderObject(const void* bytecode, size_t size)
        : bytecode(static_cast<const std::uint8_t*>(bytecode),
                   static_cast<const std::uint8_t*>(bytecode) + size)
    {
    }
    std::vector<std::uint8_t> bytecode;
    // Geometry shaders made with stream output: the captured outputs, the buffer strides and
    // the stream rasterized (D3D11_SO_NO_RASTERIZED_STREAM: none).
    std::vector<D3D11StreamOutputEntry> streamOutput;
    std::vector<UINT> strides;
    UINT rasterizedStream = 0;

protected:
    bool Implements(InterfaceId) const override { return false; }
};
using ID3D11VertexShader = D3D11ShaderObject<0>;
using ID3D11PixelShader = D3D11ShaderObject<1>;
using ID3D11GeometryShader = D3D11ShaderObject<2>;
using ID3D11HullShader = D3D11ShaderObject<3>;
using ID3D11DomainShader = D3D11ShaderObject<4>;
using ID3D11ComputeShader = D3D11ShaderObject<5>;
class ID3D11ClassLinkage;

constexpr UINT D3D11_INPUT_PER_VERTEX_DATA = 0;
constexpr UINT D3D11_INPUT_PER_INSTANCE_DATA = 1;
struct D3D11_INPUT_ELEMENT_DESC
{
    const char* SemanticName = nullptr;
    UINT SemanticIndex = 0;
    DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
    UINT InputSlot = 0;
    UINT AlignedByteOffset = 0;
    UINT InputSlotClass = D3D11_INPUT_PER_VERTEX_DATA;
    UINT InstanceDataStepRate = 0;
};
// An input layout keeps its elements (with copies of their semantic names).
class ID3D11InputLayout : public ID3D11DeviceChild
{
public:
    struct Element
    {
        std::string semanticName;
        D3D11_INPUT_ELEMENT_DESC desc;
    };
    explicit ID3D11InputLayout(std::vector<Element> elements) : elements(std::move(elements)) {}
    std::vector<Element> elements;

protected:
    bool Implements(InterfaceId) const override { return false; }
};

class ID3D11Query : public ID3D11DeviceChild
{
public:
    explicit ID3D11Query(const D3D11_QUERY_DESC& desc) : m_Desc(desc) {}
    const D3D11_QUERY_DESC& GetDesc() const { return m_Desc; }
    bool ended = false;
    // Polls that answer S_FALSE before the query completes (tests model a slow GPU).
    int pendingPolls = 0;

protected:
    bool Implements(InterfaceId id) const override;

private:
    D3D11_QUERY_DESC m_Desc;
};

// Primitive topologies (the n-control-point patch lists are 32 + n).
enum D3D11_PRIMITIVE_TOPOLOGY : std::uint32_t
{
    D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
    D3D11_PRIMITIVE_TOPOLOGY_POINTLIST = 1,
    D3D11_PRIMITIVE_TOPOLOGY_LINELIST = 2,
    D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP = 3,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = 5,
    D3D11_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST = 33,
    D3D11_PRIMITIVE_TOPOLOGY_2_CONTROL_POINT_PATCHLIST = 34,
    D3D11_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST = 35,
    D3D11_PRIMITIVE_TOPOLOGY_4_CONTROL_POINT_PATCHLIST = 36,
};
constexpr UINT D3D11_CLEAR_DEPTH = 1;
constexpr UINT D3D11_CLEAR_STENCIL = 2;
struct D3D11_RECT
{
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};
class ID3D11ClassInstance;

class ID3D11DeviceContext : public DXGIObject
{
public:
    ~ID3D11DeviceContext() override;
    // The context keeps a reference to each bound view until it is replaced or unbound.
    void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth);
    void OMGetRenderTargets(UINT count, ID3D11RenderTargetView** views, ID3D11DepthStencilView** depth);
    // The targets, then unordered-access views from uavStart (slots below it are emptied).
    void OMSetRenderTargetsAndUnorderedAccessViews(UINT count, ID3D11RenderTargetView* const* views,
                                                   ID3D11DepthStencilView* depth, UINT uavStart,
                                                   UINT uavCount, ID3D11UnorderedAccessView* const* uavs,
                                                   const UINT* initialCounts);
    // The unordered-access view bound for the pixel stage at the slot, or null.
    ID3D11View* GetUnorderedAccessView(UINT slot) const
    {
        return slot < m_UnorderedAccessViews.size() ? m_UnorderedAccessViews[slot] : nullptr;
    }
    void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports);
    const D3D11_VIEWPORT& GetViewport() const { return m_Viewport; }
    void ClearRenderTargetView(ID3D11RenderTargetView* view, const float color[4]);
    void ResolveSubresource(ID3D11Resource* destination, UINT destinationSubresource, ID3D11Resource* source,
                            UINT sourceSubresource, DXGI_FORMAT format);
    void Begin(ID3D11Query* query) { (void)query; }
    void End(ID3D11Query* query);
    // S_OK once the query completed, S_FALSE while it is pending (our work completes at
    // once unless the query's pendingPolls say otherwise).
    HRESULT GetData(ID3D11Query* query, void* data, UINT size, UINT flags);
    void ClearState();
    // Dynamic buffers with CPU write access only; E_INVALIDARG for anything else, a
    // subresource other than 0 or a buffer already mapped.
    HRESULT Map(ID3D11Buffer* buffer, UINT subresource, D3D11_MAP type, UINT flags,
                D3D11_MAPPED_SUBRESOURCE* mapped);
    void Unmap(ID3D11Buffer* buffer, UINT subresource);
    // Staging textures with CPU access: the subresource's memory at its row pitch.
    HRESULT Map(ID3D11Texture2D* texture, UINT subresource, D3D11_MAP type, UINT flags,
                D3D11_MAPPED_SUBRESOURCE* mapped);
    void Unmap(ID3D11Texture2D* texture, UINT subresource);
    // Copies the box (null: the whole level) of a source subresource to (x, y, z) of the
    // destination's; the copy is clipped to both levels and needs equal formats.
    void CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y,
                               UINT z, ID3D11Resource* source, UINT sourceSubresource, const D3D11_BOX* box);
    void UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box,
                           const void* data, UINT rowPitch, UINT depthPitch);
    // Stages: the context keeps a reference to each bound constant buffer (14 slots).
    void VSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers);
    void PSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers);
    void GSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers);
    void HSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers);
    void DSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers);
    void CSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers);
    // The context keeps a reference to each bound state object.
    void OMSetBlendState(ID3D11BlendState* state, const float factor[4], UINT sampleMask);
    void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef);
    void RSSetState(ID3D11RasterizerState* state);
    ID3D11BlendState* GetBlendState() const { return m_BlendState; }
    ID3D11DepthStencilState* GetDepthStencilState() const { return m_DepthStencilState; }
    UINT GetStencilRef() const { return m_StencilRef; }
    ID3D11RasterizerState* GetRasterizerState() const { return m_RasterizerState; }
    // Shader stage 0 vertex, 1 pixel, 2 geometry, 3 hull, 4 domain, 5 compute.
    ID3D11Buffer* GetConstantBuffer(int stage, UINT slot) const;

    // Input assembly, shader stages, draws and copies are recorded only: the layer draws
    // nothing, and binds made here hold no references (nothing reads the objects later).
    void IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                            const UINT* offsets);
    void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset);
    void IASetInputLayout(ID3D11InputLayout* layout);
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology);
    void Draw(UINT vertexCount, UINT startVertex);
    void DrawIndexed(UINT indexCount, UINT startIndex, std::int32_t baseVertex);
    void DrawInstanced(UINT vertexCount, UINT instanceCount, UINT startVertex, UINT startInstance);
    void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const* instances, UINT count);
    void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const* instances, UINT count);
    void GSSetShader(ID3D11GeometryShader* shader, ID3D11ClassInstance* const* instances, UINT count);
    void HSSetShader(ID3D11HullShader* shader, ID3D11ClassInstance* const* instances, UINT count);
    void DSSetShader(ID3D11DomainShader* shader, ID3D11ClassInstance* const* instances, UINT count);
    void VSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views);
    void PSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views);
    void GSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views);
    void HSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views);
    void DSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views);
    void VSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers);
    void PSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers);
    void GSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers);
    void HSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers);
    void DSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers);
    void RSSetScissorRects(UINT count, const D3D11_RECT* rects);
    void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, std::uint8_t stencil);
    // Copies what stands for a texture's pixels (its clear colour) when both are textures.
    void CopyResource(ID3D11Resource* destination, ID3D11Resource* source);
    void GenerateMips(ID3D11ShaderResourceView* view);
    // Buffers: whole copies between buffers of one size, writes of a default buffer's bytes.
    void CopyResource(ID3D11Buffer* destination, ID3D11Buffer* source);
    void UpdateSubresource(ID3D11Buffer* destination, UINT subresource, const D3D11_BOX* box,
                           const void* data, UINT rowPitch, UINT depthPitch);
    // Compute: the shader, the unordered-access slots (8, with references) and the dispatch.
    void CSSetShader(ID3D11ComputeShader* shader, ID3D11ClassInstance* const* instances, UINT count);
    void CSSetUnorderedAccessViews(UINT start, UINT count, ID3D11UnorderedAccessView* const* views,
                                   const UINT* initialCounts);
    ID3D11View* GetComputeUnorderedAccessView(UINT slot) const
    {
        return slot < 8 ? m_ComputeUnorderedAccessViews[slot] : nullptr;
    }
    void CSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views);
    void CSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers);
    // The hidden counter of an append or counter view written into a buffer (recorded).
    void CopyStructureCount(ID3D11Buffer* destination, UINT offset, ID3D11UnorderedAccessView* source);
    void Dispatch(UINT x, UINT y, UINT z);
    void SOSetTargets(UINT count, ID3D11Buffer* const* buffers, const UINT* offsets);
    void DrawInstancedIndirect(ID3D11Buffer* arguments, UINT offset);
    // Tiled resources (recorded; a pool keeps its size): E_INVALIDARG for a resource that is
    // not tiled or a buffer that is not a tile pool.
    HRESULT UpdateTileMappings(ID3D11Resource* resource, UINT regionCount,
                               const D3D11_TILED_RESOURCE_COORDINATE* coordinates,
                               const D3D11_TILE_REGION_SIZE* sizes, ID3D11Buffer* pool, UINT rangeCount,
                               const UINT* rangeFlags, const UINT* poolOffsets, const UINT* rangeTileCounts,
                               UINT flags);
    HRESULT ResizeTilePool(ID3D11Buffer* pool, std::uint64_t bytes);
    void UpdateTiles(ID3D11Resource* resource, const D3D11_TILED_RESOURCE_COORDINATE* coordinate,
                     const D3D11_TILE_REGION_SIZE* size, const void* data, UINT flags);

    // The record is kept only while recording is on (off at creation: a running player
    // would grow it every frame).
    void SetCallRecording(bool on) { m_Recording = on; }
    const std::vector<D3D11Call>& GetCalls() const { return m_Calls; }
    size_t CountCalls(const std::string& name) const;
    void ClearCalls() { m_Calls.clear(); }
    void Flush() { ++m_Flushes; }
    int GetFlushCount() const { return m_Flushes; }
    int GetResolveCount() const { return m_Resolves; }

protected:
    bool Implements(InterfaceId id) const override;

private:
    void Unbind();
    void UnbindTargets();
    void Record(const char* name, std::vector<std::uint64_t> args);
    void SetConstantBuffers(const char* name, int stage, UINT start, UINT count,
                            ID3D11Buffer* const* buffers);
    static constexpr UINT kConstantBufferSlots = 14;
    ID3D11Buffer* m_ConstantBuffers[6][kConstantBufferSlots] = {};
    std::vector<D3D11Call> m_Calls;
    bool m_Recording = false;
    ID3D11BlendState* m_BlendState = nullptr;
    ID3D11DepthStencilState* m_DepthStencilState = nullptr;
    UINT m_StencilRef = 0;
    ID3D11RasterizerState* m_RasterizerState = nullptr;
    std::vector<ID3D11RenderTargetView*> m_Targets;
    std::vector<ID3D11View*> m_UnorderedAccessViews;
    ID3D11View* m_ComputeUnorderedAccessViews[8] = {};
    ID3D11DepthStencilView* m_Depth = nullptr;
    D3D11_VIEWPORT m_Viewport;
    int m_Flushes = 0;
    int m_Resolves = 0;
};
using ID3D11DeviceContext2 = ID3D11DeviceContext;

class ID3D11Device : public DXGIObject, public SwapChainBufferProvider
{
public:
    // The adapter gets one reference (null: the first adapter of the machine).
    ID3D11Device(IDXGIAdapter* adapter, D3D_FEATURE_LEVEL level, UINT flags);
    ~ID3D11Device() override;
    HRESULT QueryInterface(InterfaceId id, void** object) override;
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const void* initialData,
                            ID3D11Texture2D** texture);
    HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const void* initialData,
                            ID3D11Texture3D** texture);
    HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                   ID3D11RenderTargetView** view);
    HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                     ID3D11ShaderResourceView** view);
    HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                   ID3D11DepthStencilView** view);
    // Feature level 11.0 only.
    HRESULT CreateUnorderedAccessView(ID3D11Resource* resource, const D3D11_VIEW_DESC_2D* desc,
                                      ID3D11UnorderedAccessView** view);
    HRESULT CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query);
    // A zero size, a constant buffer larger than 65536 bytes or not a multiple of 16, or a
    // dynamic buffer without CPU write access is refused (E_INVALIDARG).
    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                         ID3D11Buffer** buffer);
    // CreateBlendState refuses a description that enables a logic operation (that needs
    // CreateBlendState1, which refuses it when the test machine has no logic operations).
    HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state);
    HRESULT CreateBlendState1(const D3D11_BLEND_DESC1* desc, ID3D11BlendState1** state);
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state);
    // Shaders: E_INVALIDARG for bytecode that is not a DXBC container (magic, a total size
    // that matches, a checksum that matches its bytes 20 to the end).
    // E_INVALIDARG unless the signature is a valid container with an "ISGN" (or "ISG1")
    // chunk and every semantic it declares (but the "SV_" system values) is named by an
    // element, and every element has a name and a known format.
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* signature,
                              size_t size, ID3D11InputLayout** layout);
    HRESULT CreateVertexShader(const void* bytecode, size_t size, ID3D11ClassLinkage* linkage,
                               ID3D11VertexShader** shader);
    HRESULT CreatePixelShader(const void* bytecode, size_t size, ID3D11ClassLinkage* linkage,
                              ID3D11PixelShader** shader);
    HRESULT CreateGeometryShader(const void* bytecode, size_t size, ID3D11ClassLinkage* linkage,
                                 ID3D11GeometryShader** shader);
    HRESULT CreateHullShader(const void* bytecode, size_t size, ID3D11ClassLinkage* linkage,
                             ID3D11HullShader** shader);
    HRESULT CreateDomainShader(const void* bytecode, size_t size, ID3D11ClassLinkage* linkage,
                               ID3D11DomainShader** shader);
    // The tiling of a tiled 2D texture: 64 KiB tiles of the format's shape; levels smaller
    // than a tile are packed.
    void GetResourceTiling(ID3D11Resource* resource, UINT* tileCount, D3D11_PACKED_MIP_DESC* packed,
                           D3D11_TILE_SHAPE* shape, UINT* subresourceCount, UINT firstSubresource,
                           D3D11_SUBRESOURCE_TILING* tilings);
    HRESULT CreateComputeShader(const void* bytecode, size_t size, ID3D11ClassLinkage* linkage,
                                ID3D11ComputeShader** shader);
    HRESULT CreateGeometryShaderWithStreamOutput(const void* bytecode, size_t size,
                                                 const D3D11_SO_DECLARATION_ENTRY* entries, UINT entryCount,
                                                 const UINT* strides, UINT strideCount, UINT rasterizedStream,
                                                 ID3D11ClassLinkage* linkage, ID3D11GeometryShader** shader);
    // Buffer views: shader resource (BUFFER, or BUFFEREX for raw views) and unordered access
    // (level 11.0), within the buffer's elements.
    HRESULT CreateShaderResourceView(ID3D11Buffer* buffer, const D3D11_BUFFER_VIEW_DESC* desc,
                                     ID3D11ShaderResourceView** view);
    HRESULT CreateUnorderedAccessView(ID3D11Buffer* buffer, const D3D11_BUFFER_VIEW_DESC* desc,
                                      ID3D11UnorderedAccessView** view);
    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state);
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state);
    // Quality levels for a format and sample count: 0 when the count is not supported (1, 2,
    // 4 and 8 samples are, for the colour and depth formats above).
    HRESULT CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT sampleCount, UINT* levels);
    // The two option records above (logic operations, tiled-resources tier, as the test
    // machine says); E_INVALIDARG for other features or a size that does not match, E_FAIL
    // when a test models a driver that refuses the query.
    HRESULT CheckFeatureSupport(D3D11_FEATURE feature, void* data, UINT size);
    void GetImmediateContext(ID3D11DeviceContext** context);
    D3D_FEATURE_LEVEL GetFeatureLevel() const { return m_FeatureLevel; }
    UINT GetCreationFlags() const { return m_Flags; }
    int GetLiveTextureCount() const { return m_LiveTextures; }

    HRESULT CreateSwapChainBuffer(const SwapChainBufferDesc& desc, DXGIObject** buffer) override;
    IDXGIAdapter* GetSwapChainAdapter() override { return m_Adapter; }

protected:
    bool Implements(InterfaceId id) const override;

private:
    friend class ID3D11Texture2D;
    HRESULT CreateView(ID3D11Resource* resource, const D3D11_VIEW_DESC_2D* desc, UINT bindFlag,
                       ID3D11View** view);
    IDXGIAdapter* m_Adapter;
    ID3D11DeviceContext* m_Context;
    D3D_FEATURE_LEVEL m_FeatureLevel;
    UINT m_Flags;
    int m_LiveTextures = 0;
};
using ID3D11Device1 = ID3D11Device;
using ID3D11Device2 = ID3D11Device;

// The DXGI side of a Direct3D device: its parent is the device's adapter.
class IDXGIDevice : public DXGIObject
{
public:
    explicit IDXGIDevice(IDXGIAdapter* adapter);
    ~IDXGIDevice() override;
    HRESULT GetParent(InterfaceId id, void** parent);
    HRESULT GetAdapter(IDXGIAdapter** adapter);

protected:
    bool Implements(InterfaceId id) const override;

private:
    IDXGIAdapter* m_Adapter;
};

using PFN_D3D11_CREATE_DEVICE = HRESULT (*)(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType,
                                            win32::HMODULE software, UINT flags,
                                            const D3D_FEATURE_LEVEL* featureLevels, UINT featureLevelCount,
                                            UINT sdkVersion, ID3D11Device** device,
                                            D3D_FEATURE_LEVEL* grantedLevel, ID3D11DeviceContext** context);

// Grants the first requested level that is 11.0 or lower (the default list is 11.0, 10.1,
// 10.0, 9.3, 9.2, 9.1). An adapter needs the driver type UNKNOWN, no adapter any other
// type but SOFTWARE; the software adapter (WARP) has no outputs.
HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, win32::HMODULE software,
                          UINT flags, const D3D_FEATURE_LEVEL* featureLevels, UINT featureLevelCount,
                          UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* grantedLevel,
                          ID3D11DeviceContext** context);

// The largest sample count the layer's devices support (8 unless a test models a weaker
// GPU); counts above it have no quality levels.
void SetMaxSampleCountForTests(UINT samples);
UINT GetMaxSampleCount();

// Makes creation on hardware (driver types UNKNOWN and HARDWARE) fail with `result` (S_OK:
// succeed again), as a machine without a capable GPU does (tests).
void SetD3D11HardwareCreationResultForTests(HRESULT result);

// The answers of CheckFeatureSupport: logic operations, the tiled-resources tier, and whether
// the query succeeds at all (default: no logic operations, tier 0, succeeding).
struct D3D11FeatureSupport
{
    bool logicOps = false;
    UINT tiledResourcesTier = 0;
    bool queryFails = false;
    // Timestamp and timestamp-disjoint queries can be created.
    bool timestampQueries = true;
};
void SetD3D11FeatureSupportForTests(const D3D11FeatureSupport& support);

// The next call of that entry point ("CreateBuffer", "Map", ...) fails with `result` without
// doing anything; one result per call, consumed in order. ClearD3D11NextResultsForTests
// forgets those not consumed.
void SetD3D11NextResultForTests(const std::string& entryPoint, HRESULT result);
void ClearD3D11NextResultsForTests();
// The injected result for this call of the entry point, if one is waiting (the layer's entry
// points call it first).
bool TakeD3D11NextResult(const char* entryPoint, HRESULT* result);

// Registers "d3d11.dll" as a built-in module (again, when a test removed it).
void RegisterD3D11Module();
} // namespace d3d
