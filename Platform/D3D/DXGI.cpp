/*
 * Imitates DXGI in memory: factories list adapters, adapters list outputs, and swap chains hold
 * buffers that the device makes for them. Adapters and outputs are created from indices, and their
 * descriptions are read from the shared machine list when asked for. Both swap chain creation
 * calls lead to MakeSwapChain, which checks the request, ties the chain to its device and window
 * and calls CreateBuffers; Present and ResizeBuffers then work on that buffer set. Objects are
 * reference-counted, and a caller must release those it is given. Two atomic flags and a present
 * counter are shared by the whole process.
 */
#include "Platform/D3D/DXGI.h"

#include "Platform/Win32/Module.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace d3d
{
namespace
{
// Read at the time an interface is queried or a swap chain is created for a window, so a change
// also affects factories that already exist.
std::atomic<bool> gFactory2Supported{true};
std::atomic<bool> gWindowedStereo{false};
// Shared by all swap chains, so the numbers it hands out order presents across chains and not just
// within one.
std::atomic<std::uint64_t> gPresentSequence{0};

template <size_t N> void CopyText(char16_t (&target)[N], const std::string& text)
{
    // The bound i + 1 < N keeps room for the terminator: with N = 4, "abcdef" is cut to "abc". The
    // cast to unsigned char stops sign extension, so byte 0xE9 becomes 0x00E9 and not 0xFFE9.
    size_t i = 0;
    for (; i + 1 < N && i < text.size(); ++i)
        target[i] = static_cast<unsigned char>(text[i]);
    target[i] = 0;
}

// The colour depth that a format's mode list offers.
UINT BitsOfFormat(DXGI_FORMAT format)
{
    switch (format)
    {
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        return 32;
    // Counts the three 10-bit colour channels without the 2 alpha bits, matching how
    // DisplayModeDesc::bitsPerPixel is written, although a pixel takes 4 bytes in memory.
    case DXGI_FORMAT_R10G10B10A2_UNORM:
        return 30;
    case DXGI_FORMAT_B5G6R5_UNORM:
        return 16;
    case DXGI_FORMAT_B5G5R5A1_UNORM:
        return 15;
    default:
        return 0;
    }
}

std::vector<DXGI_MODE_DESC> ModesOf(HMONITOR monitor, DXGI_FORMAT format)
{
    std::vector<DXGI_MODE_DESC> modes;
    const MonitorDesc* desc = GetMonitorDesc(monitor);
    const UINT bits = BitsOfFormat(format);
    // An unknown monitor and a format without a display depth both give an empty list, so the
    // callers need no separate error path for them.
    if (desc == nullptr || bits == 0)
        return modes;
    for (const DisplayModeDesc& mode : desc->modes)
    {
        if (mode.bitsPerPixel != bits)
            continue;
        DXGI_MODE_DESC entry;
        entry.Width = mode.width;
        entry.Height = mode.height;
        entry.RefreshRate = DXGI_RATIONAL{mode.refreshNumerator, mode.refreshDenominator};
        entry.Format = format;
        modes.push_back(entry);
    }
    return modes;
}

bool IsWindowedResizeRequest(const DXGI_MODE_DESC& mode)
{
    return mode.Width != 0 && mode.Height != 0;
}
} // namespace

// Bytes for one pixel of an uncompressed format. Zero means the format is not covered here, and
// MakeSwapChain relies on that to refuse such a format for its buffers.
UINT GetDXGIFormatBytesPerPixel(DXGI_FORMAT format)
{
    switch (format)
    {
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
    case DXGI_FORMAT_R32G32B32A32_SINT:
        return 16;
    case DXGI_FORMAT_R32G32B32_FLOAT:
        return 12;
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
    case DXGI_FORMAT_R16G16B16A16_UNORM:
    case DXGI_FORMAT_R32G32_FLOAT:
    case DXGI_FORMAT_R32G32_SINT:
        return 8;
    case DXGI_FORMAT_R10G10B10A2_UNORM:
    case DXGI_FORMAT_R8G8B8A8_TYPELESS:
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    case DXGI_FORMAT_R8G8B8A8_SNORM:
    case DXGI_FORMAT_R16G16_FLOAT:
    case DXGI_FORMAT_R32_FLOAT:
    case DXGI_FORMAT_R32_SINT:
    case DXGI_FORMAT_R24G8_TYPELESS:
    case DXGI_FORMAT_D24_UNORM_S8_UINT:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        return 4;
    case DXGI_FORMAT_R16_FLOAT:
    case DXGI_FORMAT_D16_UNORM:
    case DXGI_FORMAT_B5G6R5_UNORM:
    case DXGI_FORMAT_B5G5R5A1_UNORM:
    case DXGI_FORMAT_B4G4R4A4_UNORM:
        return 2;
    case DXGI_FORMAT_R8_UNORM:
        return 1;
    default:
        return 0;
    }
}

HRESULT DXGIObject::QueryInterface(InterfaceId id, void** object)
{
    if (object == nullptr)
        return E_INVALIDARG;
    *object = nullptr;
    // IID_IUnknown is accepted for every object here, so the Implements overrides list only their
    // own interfaces. On refusal the caller's pointer has already been cleared and no reference is
    // taken.
    if (id != IID_IUnknown && !Implements(id))
        return E_NOINTERFACE;
    AddRef();
    *object = this;
    return S_OK;
}

// ---- outputs

bool IDXGIOutput::Implements(InterfaceId id) const
{
    return id == IID_IDXGIObject || id == IID_IDXGIOutput;
}

HRESULT IDXGIOutput::GetDesc(DXGI_OUTPUT_DESC* desc)
{
    // The monitor is looked up on each call, so an output whose position no longer exists after
    // the machine description was replaced reports E_INVALIDARG.
    const MonitorDesc* monitor = GetMonitorDesc(GetMonitor());
    if (desc == nullptr || monitor == nullptr)
        return E_INVALIDARG;
    *desc = DXGI_OUTPUT_DESC();
    CopyText(desc->DeviceName, monitor->deviceName);
    desc->DesktopCoordinates = monitor->desktopRect;
    desc->AttachedToDesktop = true;
    desc->Monitor = GetMonitor();
    return S_OK;
}

HRESULT IDXGIOutput::GetDisplayModeList(DXGI_FORMAT format, UINT flags, UINT* count, DXGI_MODE_DESC* modes)
{
    (void)flags;
    if (count == nullptr)
        return E_INVALIDARG;
    const std::vector<DXGI_MODE_DESC> list = ModesOf(GetMonitor(), format);
    // Supports the usual two calls: the first passes null modes to learn the count, the second
    // passes an array of that size. A format with no modes gives a count of 0 and S_OK.
    if (modes == nullptr)
    {
        *count = static_cast<UINT>(list.size());
        return S_OK;
    }
    // On input *count is the array's capacity, on output the number written. With 10 modes and
    // room for 4, the first 4 are copied, *count stays 4 and DXGI_ERROR_MORE_DATA tells the caller
    // that more exist.
    const UINT copied = *count < list.size() ? *count : static_cast<UINT>(list.size());
    for (UINT i = 0; i < copied; ++i)
        modes[i] = list[i];
    *count = copied;
    return copied < list.size() ? DXGI_ERROR_MORE_DATA : S_OK;
}

HRESULT IDXGIOutput::FindClosestMatchingMode(const DXGI_MODE_DESC* wanted, DXGI_MODE_DESC* closest, Unknown*)
{
    if (wanted == nullptr || closest == nullptr)
        return E_INVALIDARG;
    const DXGI_FORMAT format =
        wanted->Format == DXGI_FORMAT_UNKNOWN ? DXGI_FORMAT_R8G8B8A8_UNORM : wanted->Format;
    const std::vector<DXGI_MODE_DESC> list = ModesOf(GetMonitor(), format);
    if (list.empty())
        return DXGI_ERROR_NOT_FOUND;
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (const DXGI_MODE_DESC& mode : list)
    {
        std::int64_t cost = std::llabs(std::int64_t(mode.Width) - wanted->Width) +
                            std::llabs(std::int64_t(mode.Height) - wanted->Height);
        // The factor makes size outweigh refresh rate, which then decides between modes of equal
        // size. For a wanted 1900 x 1080 at 75 Hz, a 1920 x 1080 mode at 60 Hz costs 20 * 1000 +
        // 15 = 20015.
        cost *= 1000;
        // A rate with a zero numerator or denominator means no preference, and skipping it also
        // avoids dividing by zero. The division is in whole hertz, so 60000/1001 counts as 59.
        if (wanted->RefreshRate.Numerator != 0 && wanted->RefreshRate.Denominator != 0 &&
            mode.RefreshRate.Denominator != 0)
            cost += std::llabs(std::int64_t(mode.RefreshRate.Numerator / mode.RefreshRate.Denominator) -
                               wanted->RefreshRate.Numerator / wanted->RefreshRate.Denominator);
        // The strict comparison keeps the earliest mode in the list when costs are equal. The list
        // is not empty here, so closest is filled in before the loop ends.
        if (cost < best)
        {
            best = cost;
            *closest = mode;
        }
    }
    return S_OK;
}

// ---- adapters

bool IDXGIAdapter::Implements(InterfaceId id) const
{
    return id == IID_IDXGIObject || id == IID_IDXGIAdapter || id == IID_IDXGIAdapter1;
}

HRESULT IDXGIAdapter::EnumOutputs(UINT output, IDXGIOutput** result)
{
    if (result == nullptr)
        return E_INVALIDARG;
    *result = nullptr;
    // A negative index marks the software adapter, which has no outputs. Callers can count output
    // up from 0 until DXGI_ERROR_NOT_FOUND.
    if (m_Index < 0 || GetMonitorHandle(static_cast<std::uint32_t>(m_Index), output) == nullptr)
        return DXGI_ERROR_NOT_FOUND;
    *result = new IDXGIOutput(static_cast<std::uint32_t>(m_Index), output);
    return S_OK;
}

HRESULT IDXGIAdapter::GetDesc(DXGI_ADAPTER_DESC* desc)
{
    if (desc == nullptr)
        return E_INVALIDARG;
    *desc = DXGI_ADAPTER_DESC();
    if (m_Index < 0)
    {
        CopyText(desc->Description, "Zelva in-memory software adapter");
        desc->VendorId = 0x1414;
        desc->DeviceId = 0x008C;
        // Lies just below the range given to listed adapters, which starts at 0x1000 for index 0,
        // so the software adapter's identifier differs from theirs.
        desc->AdapterLuid.LowPart = 0x0FFF;
        return S_OK;
    }
    const std::vector<AdapterDesc>& adapters = GetAdapters();
    if (static_cast<size_t>(m_Index) >= adapters.size())
        return DXGI_ERROR_NOT_FOUND;
    const AdapterDesc& adapter = adapters[static_cast<size_t>(m_Index)];
    CopyText(desc->Description, adapter.description);
    desc->VendorId = adapter.vendorID;
    desc->DeviceId = adapter.deviceID;
    desc->DedicatedVideoMemory = adapter.dedicatedVideoMemory;
    desc->DedicatedSystemMemory = adapter.dedicatedSystemMemory;
    desc->SharedSystemMemory = adapter.sharedSystemMemory;
    // Each adapter has a locally unique identifier of its own, stable for the process.
    desc->AdapterLuid.LowPart = 0x1000u + static_cast<std::uint32_t>(m_Index);
    return S_OK;
}

HRESULT IDXGIAdapter::GetParent(InterfaceId id, void** parent)
{
    // The parent is a new factory, not the one that enumerated this adapter, so a window
    // association made on that one is not visible here. If the query fails, the Release below
    // deletes the new factory.
    IDXGIFactory* factory = new IDXGIFactory(0);
    const HRESULT result = factory->QueryInterface(id, parent);
    factory->Release();
    return result;
}

// ---- swap chains

bool IDXGISwapChain::Implements(InterfaceId id) const
{
    return id == IID_IDXGIObject || id == IID_IDXGISwapChain || id == IID_IDXGISwapChain1 ||
           id == IID_IDXGISwapChain3;
}

// The device goes last because m_Provider is the same object seen through another interface and
// has no reference of its own: the reference in m_Device is what keeps both pointers valid.
IDXGISwapChain::~IDXGISwapChain()
{
    ReleaseBuffers();
    if (m_FullscreenOutput != nullptr)
        m_FullscreenOutput->Release();
    if (m_RestrictOutput != nullptr)
        m_RestrictOutput->Release();
    if (m_Device != nullptr)
        m_Device->Release();
}

bool IDXGISwapChain::IsFlipModel() const
{
    return m_Desc.SwapEffect == DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL ||
           m_Desc.SwapEffect == DXGI_SWAP_EFFECT_FLIP_DISCARD;
}

HRESULT IDXGISwapChain::CreateBuffers()
{
    // Discard and sequential swap chains render into buffer 0 only; the flip model hands
    // out every buffer.
    const UINT count = IsFlipModel() ? m_Desc.BufferCount : 1;
    for (UINT i = 0; i < count; ++i)
    {
        // A stereo chain asks for two layers, one for each eye. The last value is the buffer's
        // position, which is also its index in m_Buffers.
        SwapChainBufferDesc desc{m_Desc.Width,
                                 m_Desc.Height,
                                 m_Desc.Format,
                                 m_Desc.SampleDesc.Count,
                                 m_Desc.Stereo ? 2u : 1u,
                                 m_Desc.BufferUsage,
                                 i};
        DXGIObject* buffer = nullptr;
        const HRESULT result = m_Provider->CreateSwapChainBuffer(desc, &buffer);
        if (FAILED(result))
        {
            // Drops the buffers made so far, so a failure leaves the set empty and never partly
            // filled.
            ReleaseBuffers();
            return result;
        }
        // The chain keeps the reference that came with the buffer. ResizeBuffers depends on this:
        // a count of 1 means that only the chain holds it.
        m_Buffers.push_back(buffer);
    }
    m_CurrentBuffer = 0;
    return S_OK;
}

void IDXGISwapChain::ReleaseBuffers()
{
    for (DXGIObject* buffer : m_Buffers)
        buffer->Release();
    m_Buffers.clear();
}

HRESULT IDXGISwapChain::Present(UINT syncInterval, UINT flags)
{
    // Refused before anything is recorded, so a failed present changes neither the chain's
    // counters nor its current buffer.
    if (syncInterval > 4)
        return DXGI_ERROR_INVALID_CALL;
    ++m_PresentCount;
    m_LastPresentSequence = ++gPresentSequence;
    m_LastSyncInterval = syncInterval;
    m_LastPresentFlags = flags;
    // Only the flip model rotates: three buffers go 0, 1, 2, 0. Other chains have a single buffer
    // and stay at 0. The empty check prevents a modulo by zero.
    if (IsFlipModel() && !m_Buffers.empty())
        m_CurrentBuffer = (m_CurrentBuffer + 1) % static_cast<UINT>(m_Buffers.size());
    return S_OK;
}

HRESULT IDXGISwapChain::Present1(UINT syncInterval, UINT flags, const DXGI_PRESENT_PARAMETERS* parameters)
{
    if (parameters == nullptr)
        return E_INVALIDARG;
    // The parameters must be given, but their contents do not affect the result.
    return Present(syncInterval, flags);
}

HRESULT IDXGISwapChain::GetBuffer(UINT index, InterfaceId id, void** buffer)
{
    if (buffer == nullptr)
        return E_INVALIDARG;
    *buffer = nullptr;
    // The limit is the number of buffers that exist, not BufferCount: a discard chain asked for 2
    // buffers has only index 0. The reference returned must be released before ResizeBuffers can
    // succeed.
    if (index >= m_Buffers.size())
        return DXGI_ERROR_INVALID_CALL;
    return m_Buffers[index]->QueryInterface(id, buffer);
}

HRESULT IDXGISwapChain::GetDesc(DXGI_SWAP_CHAIN_DESC* desc)
{
    if (desc == nullptr)
        return E_INVALIDARG;
    *desc = DXGI_SWAP_CHAIN_DESC();
    desc->BufferDesc.Width = m_Desc.Width;
    desc->BufferDesc.Height = m_Desc.Height;
    desc->BufferDesc.Format = m_Desc.Format;
    desc->BufferDesc.RefreshRate = m_RefreshRate;
    desc->SampleDesc = m_Desc.SampleDesc;
    desc->BufferUsage = m_Desc.BufferUsage;
    // Reports the count that was requested, which for chains outside the flip model can be larger
    // than the one buffer they hold.
    desc->BufferCount = m_Desc.BufferCount;
    desc->OutputWindow = m_Window;
    desc->Windowed = !m_Fullscreen;
    desc->SwapEffect = m_Desc.SwapEffect;
    desc->Flags = m_Desc.Flags;
    return S_OK;
}

HRESULT IDXGISwapChain::GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc)
{
    if (desc == nullptr)
        return E_INVALIDARG;
    *desc = m_Desc;
    return S_OK;
}

HRESULT IDXGISwapChain::ResizeBuffers(UINT bufferCount, UINT width, UINT height, DXGI_FORMAT format,
                                      UINT flags)
{
    // The buffers are replaced, so nobody else may still hold one: a render target view or
    // a GetBuffer reference left over makes the resize fail and keeps the old buffers.
    for (DXGIObject* buffer : m_Buffers)
        if (buffer->GetReferenceCount() > 1)
            return DXGI_ERROR_INVALID_CALL;
    // Zero keeps the present count. The limits are those of MakeSwapChain, and they are checked
    // before any state changes, so a refused call leaves the chain as it was.
    const UINT count = bufferCount == 0 ? m_Desc.BufferCount : bufferCount;
    if (count > 16 || (IsFlipModel() && count < 2))
        return DXGI_ERROR_INVALID_CALL;
    // Each zero dimension is taken from the window by itself: with an 800 x 500 client area, a
    // request for 0 x 600 gives 800 x 600. A window with an empty client area leads to
    // DXGI_ERROR_INVALID_CALL below.
    if (width == 0 || height == 0)
    {
        win32::Rect client{0, 0, 0, 0};
        win32::GetClientRect(m_Window, &client);
        if (width == 0)
            width = static_cast<UINT>(client.right - client.left);
        if (height == 0)
            height = static_cast<UINT>(client.bottom - client.top);
    }
    if (width == 0 || height == 0)
        return DXGI_ERROR_INVALID_CALL;
    // CreateBuffers reads its sizes and format from m_Desc, so the new values must be in place
    // before it runs. The copy lets a failed resize go back to the former description and build
    // buffers for it; these are new objects, since the old ones are already released.
    DXGI_SWAP_CHAIN_DESC1 previous = m_Desc;
    m_Desc.BufferCount = count;
    m_Desc.Width = width;
    m_Desc.Height = height;
    if (format != DXGI_FORMAT_UNKNOWN)
        m_Desc.Format = format;
    m_Desc.Flags = flags;
    ReleaseBuffers();
    const HRESULT result = CreateBuffers();
    if (FAILED(result))
    {
        m_Desc = previous;
        CreateBuffers();
    }
    return result;
}

HRESULT IDXGISwapChain::ResizeTarget(const DXGI_MODE_DESC* mode)
{
    if (mode == nullptr)
        return E_INVALIDARG;
    // In a window this resizes the window itself, and a mode with a zero width or height is
    // accepted without effect. In full screen the window is left alone and only m_OutputMode
    // changes. The buffers keep their size in both cases until ResizeBuffers is called.
    if (!m_Fullscreen)
    {
        if (IsWindowedResizeRequest(*mode))
            win32::SetWindowPos(m_Window, nullptr, 0, 0, static_cast<int>(mode->Width),
                                static_cast<int>(mode->Height), win32::SWP_NOMOVE | win32::SWP_NOZORDER);
        return S_OK;
    }
    DXGI_MODE_DESC wanted = *mode;
    if (wanted.Format == DXGI_FORMAT_UNKNOWN)
        wanted.Format = m_Desc.Format;
    // BitsOfFormat knows no depth for the typeless format, so without this replacement the search
    // would find no modes and fail.
    if (wanted.Format == DXGI_FORMAT_R8G8B8A8_TYPELESS)
        wanted.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    // One zero is enough to replace both dimensions, so a width from the caller is never paired
    // with a height from the current mode.
    if (wanted.Width == 0 || wanted.Height == 0)
    {
        wanted.Width = m_OutputMode.Width;
        wanted.Height = m_OutputMode.Height;
    }
    DXGI_MODE_DESC closest;
    const HRESULT result = m_FullscreenOutput->FindClosestMatchingMode(&wanted, &closest, nullptr);
    if (FAILED(result))
        return result;
    m_OutputMode = closest;
    return S_OK;
}

HRESULT IDXGISwapChain::SetFullscreenState(bool fullscreen, IDXGIOutput* output)
{
    if (!fullscreen)
    {
        if (m_FullscreenOutput != nullptr)
            m_FullscreenOutput->Release();
        m_FullscreenOutput = nullptr;
        m_Fullscreen = false;
        return S_OK;
    }
    // The output is chosen in order: the one passed in, then the one the chain was restricted to,
    // then output 0 of the device's adapter. The first two need an AddRef; EnumOutputs already
    // returns a reference for the third.
    if (output == nullptr)
        output = m_RestrictOutput;
    if (output != nullptr)
        output->AddRef();
    else
    {
        IDXGIAdapter* adapter = m_Provider->GetSwapChainAdapter();
        if (adapter == nullptr || FAILED(adapter->EnumOutputs(0, &output)))
            return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
    }
    // The new output holds its reference before the old one is released. When both are the same
    // object, the opposite order could delete it while it is still needed.
    if (m_FullscreenOutput != nullptr)
        m_FullscreenOutput->Release();
    m_FullscreenOutput = output;
    m_Fullscreen = true;
    // Entering full screen keeps the output's current mode until ResizeTarget picks one.
    if (const MonitorDesc* monitor = GetMonitorDesc(output->GetMonitor()))
    {
        m_OutputMode.Width = monitor->currentMode.width;
        m_OutputMode.Height = monitor->currentMode.height;
        m_OutputMode.RefreshRate =
            DXGI_RATIONAL{monitor->currentMode.refreshNumerator, monitor->currentMode.refreshDenominator};
        m_OutputMode.Format = m_Desc.Format;
    }
    return S_OK;
}

HRESULT IDXGISwapChain::GetFullscreenState(bool* fullscreen, IDXGIOutput** output)
{
    if (fullscreen != nullptr)
        *fullscreen = m_Fullscreen;
    // Either argument may be null if the caller does not want it. The output is null in windowed
    // mode; otherwise it carries a reference that the caller must release.
    if (output != nullptr)
    {
        *output = m_FullscreenOutput;
        if (m_FullscreenOutput != nullptr)
            m_FullscreenOutput->AddRef();
    }
    return S_OK;
}

// ---- factories

bool IDXGIFactory::Implements(InterfaceId id) const
{
    // The two newer interfaces can be switched off together, which lets tests act as a system that
    // offers only the older factories.
    if (id == IID_IDXGIFactory2 || id == IID_IDXGIFactory4)
        return gFactory2Supported.load();
    return id == IID_IDXGIObject || id == IID_IDXGIFactory || id == IID_IDXGIFactory1;
}

HRESULT IDXGIFactory::EnumAdapters(UINT adapter, IDXGIAdapter** result)
{
    if (result == nullptr)
        return E_INVALIDARG;
    *result = nullptr;
    if (adapter >= GetAdapters().size())
        return DXGI_ERROR_NOT_FOUND;
    *result = new IDXGIAdapter(static_cast<int>(adapter));
    return S_OK;
}

HRESULT IDXGIFactory::EnumWarpAdapter(InterfaceId id, void** adapter)
{
    // The index -1 selects the software adapter, which EnumAdapters never returns. Query and then
    // release leaves the caller with the only reference, or deletes the adapter if the query
    // fails.
    IDXGIAdapter* warp = new IDXGIAdapter(-1);
    const HRESULT result = warp->QueryInterface(id, adapter);
    warp->Release();
    return result;
}

HRESULT IDXGIFactory::MakeSwapChain(Unknown* device, win32::HWND window, const DXGI_SWAP_CHAIN_DESC1& desc,
                                    const DXGI_RATIONAL& refreshRate, IDXGIOutput* restrictToOutput,
                                    IDXGISwapChain** swapChain)
{
    if (swapChain == nullptr)
        return E_INVALIDARG;
    *swapChain = nullptr;
    // The device must also be able to make buffers. A null device or one without that interface
    // gives a null provider and is refused below.
    SwapChainBufferProvider* provider = dynamic_cast<SwapChainBufferProvider*>(device);
    if (provider == nullptr || !win32::IsWindow(window))
        return DXGI_ERROR_INVALID_CALL;
    const bool flip = desc.SwapEffect == DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL ||
                      desc.SwapEffect == DXGI_SWAP_EFFECT_FLIP_DISCARD;
    // All chains need 1 to 16 buffers, at least one sample, render target usage and a format of
    // known size. Flip chains need at least 2 buffers and exactly one sample, and stereo is
    // allowed only with them.
    if (desc.BufferCount < 1 || desc.BufferCount > 16 || desc.SampleDesc.Count < 1 ||
        (flip && (desc.BufferCount < 2 || desc.SampleDesc.Count != 1)) || (desc.Stereo && !flip) ||
        (desc.BufferUsage & DXGI_USAGE_RENDER_TARGET_OUTPUT) == 0 ||
        GetDXGIFormatBytesPerPixel(desc.Format) == 0)
        return DXGI_ERROR_INVALID_CALL;
    IDXGISwapChain* chain = new IDXGISwapChain();
    chain->m_Provider = provider;
    chain->m_Device = device;
    device->AddRef();
    chain->m_Window = window;
    chain->m_Desc = desc;
    chain->m_RefreshRate = refreshRate;
    // The sizes found are stored in the chain's own description, so GetDesc and GetDesc1 report
    // real dimensions and not the zeros that were passed in.
    if (chain->m_Desc.Width == 0 || chain->m_Desc.Height == 0)
    {
        win32::Rect client{0, 0, 0, 0};
        win32::GetClientRect(window, &client);
        if (chain->m_Desc.Width == 0)
            chain->m_Desc.Width = static_cast<UINT>(client.right - client.left);
        if (chain->m_Desc.Height == 0)
            chain->m_Desc.Height = static_cast<UINT>(client.bottom - client.top);
    }
    if (restrictToOutput != nullptr)
    {
        restrictToOutput->AddRef();
        chain->m_RestrictOutput = restrictToOutput;
    }
    const HRESULT result = chain->m_Desc.Width == 0 || chain->m_Desc.Height == 0 ? DXGI_ERROR_INVALID_CALL
                                                                                 : chain->CreateBuffers();
    if (FAILED(result))
    {
        // Deletes the chain, whose destructor gives back the references taken above on the device
        // and the output. *swapChain is still null at this point.
        chain->Release();
        return result;
    }
    *swapChain = chain;
    return S_OK;
}

HRESULT IDXGIFactory::CreateSwapChain(Unknown* device, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain)
{
    if (desc == nullptr)
        return E_INVALIDARG;
    DXGI_SWAP_CHAIN_DESC1 desc1;
    desc1.Width = desc->BufferDesc.Width;
    desc1.Height = desc->BufferDesc.Height;
    desc1.Format = desc->BufferDesc.Format;
    desc1.SampleDesc = desc->SampleDesc;
    desc1.BufferUsage = desc->BufferUsage;
    desc1.BufferCount = desc->BufferCount;
    desc1.SwapEffect = desc->SwapEffect;
    desc1.Flags = desc->Flags;
    // The older description has no stereo setting or output restriction, so Stereo keeps its
    // default and a null output is passed.
    const HRESULT result =
        MakeSwapChain(device, desc->OutputWindow, desc1, desc->BufferDesc.RefreshRate, nullptr, swapChain);
    // Full screen is entered only once the buffers exist. Its result is not passed on: if no
    // output is available, creation still succeeds and the chain stays windowed, which
    // GetFullscreenState shows.
    if (SUCCEEDED(result) && !desc->Windowed)
        (*swapChain)->SetFullscreenState(true, nullptr);
    return result;
}

HRESULT IDXGIFactory::CreateSwapChainForHwnd(Unknown* device, win32::HWND window,
                                             const DXGI_SWAP_CHAIN_DESC1* desc,
                                             const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreenDesc,
                                             IDXGIOutput* restrictToOutput, IDXGISwapChain1** swapChain)
{
    if (desc == nullptr)
        return E_INVALIDARG;
    if (!gFactory2Supported.load())
        return E_NOINTERFACE;
    const DXGI_RATIONAL rate = fullscreenDesc != nullptr ? fullscreenDesc->RefreshRate : DXGI_RATIONAL{};
    const HRESULT result = MakeSwapChain(device, window, *desc, rate, restrictToOutput, swapChain);
    // Without a full-screen description the chain starts windowed. Otherwise restrictToOutput is
    // also the output to fill, and null leaves the choice to SetFullscreenState.
    if (SUCCEEDED(result) && fullscreenDesc != nullptr && !fullscreenDesc->Windowed)
        (*swapChain)->SetFullscreenState(true, restrictToOutput);
    return result;
}

bool IDXGIFactory::IsWindowedStereoEnabled() const
{
    return gWindowedStereo.load();
}

HRESULT IDXGIFactory::MakeWindowAssociation(win32::HWND window, UINT flags)
{
    // Null is accepted and clears the association. The window and flags belong to this factory
    // object alone, so another factory does not report them.
    if (window != nullptr && !win32::IsWindow(window))
        return DXGI_ERROR_INVALID_CALL;
    m_AssociatedWindow = window;
    m_AssociationFlags = flags;
    return S_OK;
}

HRESULT IDXGIFactory::GetWindowAssociation(win32::HWND* window)
{
    if (window == nullptr)
        return E_INVALIDARG;
    *window = m_AssociatedWindow;
    return S_OK;
}

HRESULT CreateDXGIFactory2(UINT flags, InterfaceId id, void** factory)
{
    if (factory == nullptr)
        return E_INVALIDARG;
    *factory = nullptr;
    IDXGIFactory* created = new IDXGIFactory(flags);
    const HRESULT result = created->QueryInterface(id, factory);
    // Gives up the creation reference, so only the one from QueryInterface remains. If the
    // interface is not supported, this deletes the factory and the caller's pointer stays null.
    created->Release();
    return result;
}

HRESULT CreateDXGIFactory(InterfaceId id, void** factory)
{
    return CreateDXGIFactory2(0, id, factory);
}

HRESULT CreateDXGIFactory1(InterfaceId id, void** factory)
{
    return CreateDXGIFactory2(0, id, factory);
}

void SetDXGIWindowedStereoForTests(bool enabled)
{
    gWindowedStereo.store(enabled);
}

void SetDXGIFactory2SupportedForTests(bool supported)
{
    gFactory2Supported.store(supported);
}

void RegisterDXGIModule()
{
    // Static storage keeps the table valid for the rest of the process, and the null pair closes
    // it. The functions are stored as plain addresses, so whoever looks one up must cast it back
    // to its exact signature.
    static const win32::BuiltinExport kExports[] = {
        {"CreateDXGIFactory", reinterpret_cast<void*>(&CreateDXGIFactory)},
        {"CreateDXGIFactory1", reinterpret_cast<void*>(&CreateDXGIFactory1)},
        {"CreateDXGIFactory2", reinterpret_cast<void*>(&CreateDXGIFactory2)},
        {nullptr, nullptr},
    };
    win32::RegisterBuiltinModule("dxgi.dll", kExports);
}
} // namespace d3d
