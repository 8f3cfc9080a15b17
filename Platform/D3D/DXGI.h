#pragma once
// Our in-memory DXGI: a factory over the machine description of D3DCommon.h (its adapters,
// their outputs and display modes), and swap chains whose buffers the Direct3D 11 device or
// the Direct3D 12 command queue that made them creates. Nothing is shown on a screen: a
// swap chain keeps its buffers, its full-screen state and target mode, and counts presents.
// The rules a back end must follow are checked as a driver would: a swap chain cannot
// resize its buffers while anything else holds a reference to one of them, flip-model swap
// chains need at least two single-sampled buffers, and so on.
//
// "dxgi.dll" is a built-in module exporting "CreateDXGIFactory", "CreateDXGIFactory1" and
// "CreateDXGIFactory2".

#include "Platform/D3D/D3DCommon.h"

#include <cstdint>
#include <vector>

namespace d3d
{
using UINT = std::uint32_t;

// Interfaces that QueryInterface, GetParent, GetBuffer and the creation functions hand out.
// The newer interface versions are the same objects as the older ones.
enum InterfaceId : std::uint32_t
{
    IID_IUnknown = 0,
    IID_IDXGIObject,
    IID_IDXGIFactory,
    IID_IDXGIFactory1,
    IID_IDXGIFactory2,
    IID_IDXGIFactory4,
    IID_IDXGIAdapter,
    IID_IDXGIAdapter1,
    IID_IDXGIOutput,
    IID_IDXGIDevice,
    IID_IDXGISwapChain,
    IID_IDXGISwapChain1,
    IID_IDXGISwapChain3,
    IID_ID3D11Device,
    IID_ID3D11Device1,
    IID_ID3D11Device2,
    IID_ID3D11DeviceContext,
    IID_ID3D11DeviceContext2,
    IID_ID3D11Resource,
    IID_ID3D11Texture2D,
    IID_ID3D12Device,
    IID_ID3D12CommandQueue,
    IID_ID3D12Resource,
    IID_ID3D12Fence,
    IID_ID3D12Debug,
    IID_ID3D12InfoQueue,
    IID_ID3D12CommandAllocator,
    IID_ID3D12GraphicsCommandList,
    IID_ID3D12DescriptorHeap,
    IID_ID3D12RootSignature,
    IID_ID3D12PipelineState,
    IID_ID3DBlob,
    IID_ID3D12CommandSignature,
};

constexpr HRESULT DXGI_ERROR_INVALID_CALL = static_cast<HRESULT>(0x887A0001u);
constexpr HRESULT DXGI_ERROR_NOT_FOUND = static_cast<HRESULT>(0x887A0002u);
constexpr HRESULT DXGI_ERROR_MORE_DATA = static_cast<HRESULT>(0x887A0003u);
constexpr HRESULT DXGI_ERROR_NOT_CURRENTLY_AVAILABLE = static_cast<HRESULT>(0x887A0022u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);

enum DXGI_FORMAT : std::uint32_t
{
    DXGI_FORMAT_UNKNOWN = 0,
    DXGI_FORMAT_R32G32B32A32_FLOAT = 2,
    DXGI_FORMAT_R32G32B32A32_SINT = 4,
    DXGI_FORMAT_R32G32B32_FLOAT = 6,
    DXGI_FORMAT_R16G16B16A16_FLOAT = 10,
    DXGI_FORMAT_R16G16B16A16_UNORM = 11,
    DXGI_FORMAT_R32G32_FLOAT = 16,
    DXGI_FORMAT_R32G32_SINT = 18,
    DXGI_FORMAT_R10G10B10A2_UNORM = 24,
    DXGI_FORMAT_R8G8B8A8_TYPELESS = 27,
    DXGI_FORMAT_R8G8B8A8_UNORM = 28,
    DXGI_FORMAT_R8G8B8A8_UNORM_SRGB = 29,
    DXGI_FORMAT_R8G8B8A8_SNORM = 31,
    DXGI_FORMAT_R16G16_FLOAT = 34,
    DXGI_FORMAT_R32_TYPELESS = 39,
    DXGI_FORMAT_R32_FLOAT = 41,
    DXGI_FORMAT_R32_SINT = 43,
    DXGI_FORMAT_R24G8_TYPELESS = 44,
    DXGI_FORMAT_D24_UNORM_S8_UINT = 45,
    DXGI_FORMAT_R16_FLOAT = 54,
    DXGI_FORMAT_R16_UNORM = 56,
    DXGI_FORMAT_R16_UINT = 57,
    DXGI_FORMAT_D16_UNORM = 55,
    DXGI_FORMAT_R8_UNORM = 61,
    DXGI_FORMAT_A8_UNORM = 65,
    DXGI_FORMAT_G8R8_G8B8_UNORM = 69,
    DXGI_FORMAT_BC1_UNORM = 71,
    DXGI_FORMAT_BC1_UNORM_SRGB = 72,
    DXGI_FORMAT_BC2_UNORM = 74,
    DXGI_FORMAT_BC2_UNORM_SRGB = 75,
    DXGI_FORMAT_BC3_UNORM = 77,
    DXGI_FORMAT_BC3_UNORM_SRGB = 78,
    DXGI_FORMAT_B5G6R5_UNORM = 85,
    DXGI_FORMAT_B5G5R5A1_UNORM = 86,
    DXGI_FORMAT_B8G8R8A8_UNORM = 87,
    DXGI_FORMAT_B8G8R8A8_UNORM_SRGB = 91,
    DXGI_FORMAT_B4G4R4A4_UNORM = 115,
    // Typeless and further formats the Direct3D 12 back end creates resources and views with.
    DXGI_FORMAT_R32G32B32A32_TYPELESS = 1,
    DXGI_FORMAT_R16G16B16A16_TYPELESS = 9,
    DXGI_FORMAT_R32G32_TYPELESS = 15,
    DXGI_FORMAT_R10G10B10A2_TYPELESS = 23,
    DXGI_FORMAT_R8G8B8A8_UINT = 30,
    DXGI_FORMAT_R16G16_TYPELESS = 33,
    DXGI_FORMAT_R24_UNORM_X8_TYPELESS = 46,
    DXGI_FORMAT_R16_TYPELESS = 53,
    DXGI_FORMAT_R8_TYPELESS = 60,
    DXGI_FORMAT_B8G8R8A8_TYPELESS = 90,
    DXGI_FORMAT_YUY2 = 107,
};
// Bytes per pixel of the formats above (0 for unknown ones).
UINT GetDXGIFormatBytesPerPixel(DXGI_FORMAT format);

constexpr UINT DXGI_USAGE_SHADER_INPUT = 0x10;
constexpr UINT DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x20;
constexpr UINT DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH = 2;
constexpr UINT DXGI_MWA_NO_WINDOW_CHANGES = 1;
constexpr UINT DXGI_MWA_NO_ALT_ENTER = 2;
constexpr UINT DXGI_PRESENT_RESTART = 4;
constexpr UINT DXGI_CREATE_FACTORY_DEBUG = 1;

enum DXGI_SWAP_EFFECT : std::uint32_t
{
    DXGI_SWAP_EFFECT_DISCARD = 0,
    DXGI_SWAP_EFFECT_SEQUENTIAL = 1,
    DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL = 3,
    DXGI_SWAP_EFFECT_FLIP_DISCARD = 4,
};

struct DXGI_RATIONAL
{
    UINT Numerator = 0;
    UINT Denominator = 0;
};

struct DXGI_MODE_DESC
{
    UINT Width = 0;
    UINT Height = 0;
    DXGI_RATIONAL RefreshRate;
    DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
    UINT ScanlineOrdering = 0;
    UINT Scaling = 0;
};

struct DXGI_SAMPLE_DESC
{
    UINT Count = 1;
    UINT Quality = 0;
};

struct DXGI_SWAP_CHAIN_DESC
{
    DXGI_MODE_DESC BufferDesc;
    DXGI_SAMPLE_DESC SampleDesc;
    UINT BufferUsage = 0;
    UINT BufferCount = 0;
    win32::HWND OutputWindow = nullptr;
    bool Windowed = true;
    DXGI_SWAP_EFFECT SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    UINT Flags = 0;
};

struct DXGI_SWAP_CHAIN_DESC1
{
    UINT Width = 0;
    UINT Height = 0;
    DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
    bool Stereo = false;
    DXGI_SAMPLE_DESC SampleDesc;
    UINT BufferUsage = 0;
    UINT BufferCount = 0;
    UINT Scaling = 0;
    DXGI_SWAP_EFFECT SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    UINT AlphaMode = 0;
    UINT Flags = 0;
};

struct DXGI_SWAP_CHAIN_FULLSCREEN_DESC
{
    DXGI_RATIONAL RefreshRate;
    UINT ScanlineOrdering = 0;
    UINT Scaling = 0;
    bool Windowed = true;
};

struct DXGI_PRESENT_PARAMETERS
{
    UINT DirtyRectsCount = 0;
    const win32::Rect* pDirtyRects = nullptr;
    const win32::Rect* pScrollRect = nullptr;
    const win32::Point* pScrollOffset = nullptr;
};

struct LUID
{
    std::uint32_t LowPart = 0;
    std::int32_t HighPart = 0;
};

struct DXGI_ADAPTER_DESC
{
    char16_t Description[128] = {};
    UINT VendorId = 0;
    UINT DeviceId = 0;
    UINT SubSysId = 0;
    UINT Revision = 0;
    std::uint64_t DedicatedVideoMemory = 0; // bytes
    std::uint64_t DedicatedSystemMemory = 0;
    std::uint64_t SharedSystemMemory = 0;
    LUID AdapterLuid;
};

struct DXGI_OUTPUT_DESC
{
    char16_t DeviceName[32] = {};
    win32::Rect DesktopCoordinates{0, 0, 0, 0};
    bool AttachedToDesktop = false;
    UINT Rotation = 1; // identity
    HMONITOR Monitor = nullptr;
};

// Objects of this layer answer QueryInterface for every interface they implement: one
// reference is added to what is returned.
class DXGIObject : public Unknown
{
public:
    virtual HRESULT QueryInterface(InterfaceId id, void** object);
    // Sets the object's debug name (the only private data the layer keeps).
    void SetDebugName(const char* data, UINT size) { m_DebugName.assign(data, size); }
    const std::string& GetDebugName() const { return m_DebugName; }

protected:
    // True when the object implements `id`; QueryInterface then hands out `this`.
    virtual bool Implements(InterfaceId id) const = 0;

private:
    std::string m_DebugName;
};

class IDXGIOutput : public DXGIObject
{
public:
    IDXGIOutput(std::uint32_t adapter, std::uint32_t output) : m_Adapter(adapter), m_Output(output) {}
    HRESULT GetDesc(DXGI_OUTPUT_DESC* desc);
    // With `modes` null, the number of modes of `format` in `count`; otherwise up to `count`
    // modes and DXGI_ERROR_MORE_DATA when there are more. R8G8B8A8 (and its sRGB form)
    // lists the 32-bit modes, R10G10B10A2 the 30-bit ones, B5G6R5 the 16-bit and B5G5R5A1
    // the 15-bit modes of the monitor.
    HRESULT GetDisplayModeList(DXGI_FORMAT format, UINT flags, UINT* count, DXGI_MODE_DESC* modes);
    // The listed mode of the format closest in size to `wanted` (its refresh rate breaking
    // ties when given).
    HRESULT FindClosestMatchingMode(const DXGI_MODE_DESC* wanted, DXGI_MODE_DESC* closest, Unknown* device);
    HMONITOR GetMonitor() const { return GetMonitorHandle(m_Adapter, m_Output); }

protected:
    bool Implements(InterfaceId id) const override;

private:
    std::uint32_t m_Adapter;
    std::uint32_t m_Output;
};

class IDXGIAdapter : public DXGIObject
{
public:
    // `index` in GetAdapters(); -1 is the software (WARP) adapter, which has no outputs.
    explicit IDXGIAdapter(int index) : m_Index(index) {}
    HRESULT EnumOutputs(UINT output, IDXGIOutput** result);
    HRESULT GetDesc(DXGI_ADAPTER_DESC* desc);
    HRESULT GetParent(InterfaceId id, void** parent);
    int GetIndex() const { return m_Index; }
    bool IsSoftware() const { return m_Index < 0; }

protected:
    bool Implements(InterfaceId id) const override;

private:
    int m_Index;
};
using IDXGIAdapter1 = IDXGIAdapter;

// What a device gives DXGI to make a swap chain's buffers: the Direct3D 11 device and the
// Direct3D 12 command queue implement it.
struct SwapChainBufferDesc
{
    UINT width;
    UINT height;
    DXGI_FORMAT format;
    UINT sampleCount;
    UINT arraySize; // 2 for a stereo buffer
    UINT usage;     // DXGI_USAGE_* bits
    UINT index;
};
class SwapChainBufferProvider
{
public:
    virtual ~SwapChainBufferProvider() = default;
    virtual HRESULT CreateSwapChainBuffer(const SwapChainBufferDesc& desc, DXGIObject** buffer) = 0;
    // The adapter the device runs on (no reference added).
    virtual IDXGIAdapter* GetSwapChainAdapter() = 0;
};

class IDXGISwapChain : public DXGIObject
{
public:
    ~IDXGISwapChain() override;
    HRESULT Present(UINT syncInterval, UINT flags);
    HRESULT Present1(UINT syncInterval, UINT flags, const DXGI_PRESENT_PARAMETERS* parameters);
    // Buffer `index` as `id` (ID3D11Resource / ID3D11Texture2D or ID3D12Resource), one
    // reference added. Discard and sequential swap chains expose only buffer 0.
    HRESULT GetBuffer(UINT index, InterfaceId id, void** buffer);
    HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc);
    HRESULT GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc);
    // Count, format 0 keep the present values; width or height 0 take the window's client
    // size. DXGI_ERROR_INVALID_CALL while a buffer is referenced outside the swap chain
    // (views included) or when the count does not suit the swap effect.
    HRESULT ResizeBuffers(UINT bufferCount, UINT width, UINT height, DXGI_FORMAT format, UINT flags);
    // Windowed: the window's client area becomes the mode's size. Full screen: the output
    // switches to the listed mode closest to it (refresh 0 keeps any rate).
    HRESULT ResizeTarget(const DXGI_MODE_DESC* mode);
    // Null output: the output of the device's adapter that holds the window (its first).
    HRESULT SetFullscreenState(bool fullscreen, IDXGIOutput* output);
    HRESULT GetFullscreenState(bool* fullscreen, IDXGIOutput** output);
    UINT GetCurrentBackBufferIndex() const { return m_CurrentBuffer; }

    // Inspection of what a screen would show (tests and diagnostics).
    const DXGI_MODE_DESC& GetOutputMode() const { return m_OutputMode; }
    std::uint64_t GetPresentCount() const { return m_PresentCount; }
    // The process-wide order number of this swap chain's last present (0: never).
    std::uint64_t GetLastPresentSequence() const { return m_LastPresentSequence; }
    UINT GetLastSyncInterval() const { return m_LastSyncInterval; }
    UINT GetLastPresentFlags() const { return m_LastPresentFlags; }
    win32::HWND GetWindow() const { return m_Window; }

protected:
    bool Implements(InterfaceId id) const override;

private:
    friend class IDXGIFactory;
    HRESULT CreateBuffers();
    void ReleaseBuffers();
    bool IsFlipModel() const;

    SwapChainBufferProvider* m_Provider = nullptr;
    Unknown* m_Device = nullptr; // one reference
    win32::HWND m_Window = nullptr;
    DXGI_SWAP_CHAIN_DESC1 m_Desc;
    DXGI_RATIONAL m_RefreshRate;
    std::vector<DXGIObject*> m_Buffers;
    UINT m_CurrentBuffer = 0;
    bool m_Fullscreen = false;
    IDXGIOutput* m_FullscreenOutput = nullptr;
    IDXGIOutput* m_RestrictOutput = nullptr;
    DXGI_MODE_DESC m_OutputMode;
    std::uint64_t m_PresentCount = 0;
    std::uint64_t m_LastPresentSequence = 0;
    UINT m_LastSyncInterval = 0;
    UINT m_LastPresentFlags = 0;
};
using IDXGISwapChain1 = IDXGISwapChain;
using IDXGISwapChain3 = IDXGISwapChain;

class IDXGIFactory : public DXGIObject
{
public:
    explicit IDXGIFactory(UINT flags) : m_Flags(flags) {}
    HRESULT EnumAdapters(UINT adapter, IDXGIAdapter** result);
    HRESULT EnumAdapters1(UINT adapter, IDXGIAdapter1** result) { return EnumAdapters(adapter, result); }
    HRESULT EnumWarpAdapter(InterfaceId id, void** adapter);
    // `device` is a Direct3D 11 device (or a Direct3D 12 command queue).
    HRESULT CreateSwapChain(Unknown* device, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain);
    HRESULT CreateSwapChainForHwnd(Unknown* device, win32::HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                   const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreenDesc,
                                   IDXGIOutput* restrictToOutput, IDXGISwapChain1** swapChain);
    HRESULT MakeWindowAssociation(win32::HWND window, UINT flags);
    bool IsWindowedStereoEnabled() const;
    HRESULT GetWindowAssociation(win32::HWND* window);
    UINT GetWindowAssociationFlags() const { return m_AssociationFlags; }
    UINT GetCreationFlags() const { return m_Flags; }

protected:
    bool Implements(InterfaceId id) const override;

private:
    HRESULT MakeSwapChain(Unknown* device, win32::HWND window, const DXGI_SWAP_CHAIN_DESC1& desc,
                          const DXGI_RATIONAL& refreshRate, IDXGIOutput* restrictToOutput,
                          IDXGISwapChain** swapChain);

    UINT m_Flags;
    win32::HWND m_AssociatedWindow = nullptr;
    UINT m_AssociationFlags = 0;
};
using IDXGIFactory1 = IDXGIFactory;
using IDXGIFactory2 = IDXGIFactory;
using IDXGIFactory4 = IDXGIFactory;

// The creation functions "dxgi.dll" exports. Every factory interface version is offered.
HRESULT CreateDXGIFactory(InterfaceId id, void** factory);
HRESULT CreateDXGIFactory1(InterfaceId id, void** factory);
HRESULT CreateDXGIFactory2(UINT flags, InterfaceId id, void** factory);
using PFN_CREATE_DXGI_FACTORY = HRESULT (*)(InterfaceId id, void** factory);
using PFN_CREATE_DXGI_FACTORY2 = HRESULT (*)(UINT flags, InterfaceId id, void** factory);

// Whether factories answer for IDXGIFactory2 (DXGI 1.2); true unless a test models an
// older system.
void SetDXGIFactory2SupportedForTests(bool supported);
// What IDXGIFactory2::IsWindowedStereoEnabled answers (false unless a test models a stereo
// display).
void SetDXGIWindowedStereoForTests(bool enabled);

// Registers "dxgi.dll" as a built-in module (again, when a test removed it).
void RegisterDXGIModule();
} // namespace d3d
