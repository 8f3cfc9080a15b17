/*
 * Creates, resizes, presents and tears down the window's swap chain, and keeps the engine's
 * colour, depth and resolve surfaces pointed at the right textures. SetupD3D12SwapChain creates
 * the chain if there is none and then applies the mode, while ResizeD3D12SwapChainBuffers handles
 * a changed size alone. Both have the buffers in place before they build surfaces, because
 * CreateSurfaces reads m_BackBuffers and m_BackBufferIndex. Once per frame PrepareForPresent
 * records the last barriers and Present then moves the surfaces on to the next buffer. Buffers are
 * dropped after WaitForGPU; replaced depth and multisampled textures go through the
 * deferred-release queue when a device is set.
 */
#include "Runtime/GfxDevice/D3D/D3D12SwapChain.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D12Context.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D12.h"

#include <map>

using namespace d3d;

namespace
{
// Bit n of the result stands for n samples per pixel: a device that takes 1, 2, 4 and 8 samples
// gives 0x116. SetMode walks down this mask to find a usable count.
std::uint32_t SupportedSampleMask(bool linear)
{
    ID3D12Device* device = GetD3D12Device();
    // Without a device only bit 1 is set, so that any request falls back to a single sample.
    if (device == nullptr)
        return 2;
    std::uint32_t mask = 0;
    for (UINT samples = 1; samples <= 8; ++samples)
    {
        D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS query = {
            linear ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_UNORM, samples, 0, 0};
        // A count is usable only if the query succeeds and also reports at least one quality
        // level; a successful call with zero levels means unsupported.
        if (SUCCEEDED(device->CheckFeatureSupport(D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS, &query,
                                                  sizeof(query))) &&
            query.NumQualityLevels > 0)
            mask |= 1u << samples;
    }
    return mask;
}

// Null when the device belongs to another back end; the callers then leave without touching
// anything.
SwapChainD3D12* DeviceSwapChain(GfxDevice& device)
{
    GfxDeviceD3D12* d3d12 = dynamic_cast<GfxDeviceD3D12*>(&device);
    return d3d12 != nullptr ? &d3d12->GetSwapChain() : nullptr;
}

// Both formats are the same for every colour space; only the srgb flag follows `linear`. A
// colour-space change therefore needs no new textures, just another call of this.
void SetColorFormats(RenderSurfaceD3D12& surface, bool linear)
{
    surface.viewFormat = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    surface.linearFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
    surface.srgb = linear;
    surface.backBuffer = true;
}

// Returns a committed texture with one reference owned by the caller, or null without a device or
// on failure. The new resource is entered in the state table as COMMON, the state it is created
// in, so that the first transition starts from the right one.
ID3D12Resource* CreateTexture(int width, int height, DXGI_FORMAT format, int samples, UINT flags,
                              const D3D12_CLEAR_VALUE& clear)
{
    ID3D12Device* device = GetD3D12Device();
    if (device == nullptr)
        return nullptr;
    D3D12_HEAP_PROPERTIES heap;
    D3D12_RESOURCE_DESC desc;
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = static_cast<std::uint64_t>(width);
    desc.Height = static_cast<UINT>(height);
    desc.Format = format;
    desc.SampleDesc = DXGI_SAMPLE_DESC{static_cast<UINT>(samples), 0};
    desc.Flags = flags;
    ID3D12Resource* resource = nullptr;
    if (FAILED(device->CreateCommittedResource(&heap, 0, &desc, D3D12_RESOURCE_STATE_COMMON, &clear,
                                               IID_ID3D12Resource, reinterpret_cast<void**>(&resource))))
        return nullptr;
    SetResourceState(resource, D3D12_RESOURCE_STATE_COMMON);
    return resource;
}

void ReleaseTracked(ID3D12Resource*& resource)
{
    if (resource == nullptr)
        return;
    // The state table is keyed by the resource, so its entry goes before the reference does: a
    // later resource could get the same address and would inherit a stale state.
    ForgetResource(resource);
    resource->Release();
    resource = nullptr;
}
} // namespace

SwapChainD3D12::~SwapChainD3D12()
{
    Shutdown();
}

bool SwapChainD3D12::Create(win32::HWND window, int width, int height, bool fullscreen, IDXGIOutput* output)
{
    IDXGIFactory4* factory = GetD3D12Factory();
    ID3D12CommandQueue* queue = GetD3D12CommandQueue();
    if (factory == nullptr || queue == nullptr)
        return false;
    m_Created = true;
    // The new output gets its reference before the old one is released, so passing the output
    // already held does not destroy it.
    if (output != nullptr)
        output->AddRef();
    SafeRelease(&m_Output);
    m_Output = output;
    DXGI_SWAP_CHAIN_DESC1 desc;
    desc.Width = static_cast<UINT>(width);
    desc.Height = static_cast<UINT>(height);
    // Flip-model chains take no sRGB buffer format, so the buffers are plain UNORM and sRGB
    // writing is left to the views.
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.Stereo = false;
    // Flip-model buffers cannot be multisampled either; that is why CreateSurfaces makes a
    // separate texture and PrepareForPresent resolves it.
    desc.SampleDesc = DXGI_SAMPLE_DESC{1, 0};
    desc.BufferUsage = DXGI_USAGE_SHADER_INPUT | DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 3;
    desc.Scaling = 0;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
    // Lets ResizeTarget change the display mode. ResizeBuffers must be given the same flags again,
    // so its callers pass on those read from the chain's description.
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    DXGI_SWAP_CHAIN_FULLSCREEN_DESC fullscreenDesc;
    fullscreenDesc.Windowed = false;
    IDXGISwapChain1* first = nullptr;
    // Direct3D 12 takes the command queue here in place of the device, since presents are ordered
    // with the work on that queue.
    const HRESULT result = factory->CreateSwapChainForHwnd(
        queue, window, &desc, fullscreen ? &fullscreenDesc : nullptr, m_Output, &first);
    if (FAILED(result))
    {
        printf_console("d3d12: swap chain could not be created (0x%08x).\n", static_cast<unsigned>(result));
        return false;
    }
    // IDXGISwapChain3 is needed for GetCurrentBackBufferIndex. The query takes a reference of its
    // own, so `first` is released whether or not it succeeds, and its result decides what Create
    // returns.
    const HRESULT query = first->QueryInterface(IID_IDXGISwapChain3, reinterpret_cast<void**>(&m_SwapChain));
    first->Release();
    // Keeps DXGI from reacting to Alt+Enter and window changes by itself, so that mode switches
    // come through SetMode.
    factory->MakeWindowAssociation(window, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);
    if (fullscreen && m_SwapChain != nullptr)
        m_SwapChain->SetFullscreenState(true, m_Output);
    return SUCCEEDED(query);
}

bool SwapChainD3D12::SetMode(win32::HWND window, int windowWidth, int windowHeight, int backBufferWidth,
                             int backBufferHeight, int refreshRate, bool fullscreen, bool stereo,
                             int vSyncCount, int antiAliasing, bool justCreated)
{
    (void)window;
    // Read before m_SampleCount is overwritten below: CreateSurfaces must know whether the
    // surfaces it replaces were multisampled.
    const bool oldMultisampled = m_SampleCount > 1;
    const bool linear = IsActiveColorSpaceLinear();
    m_SyncInterval = vSyncCount;
    m_ViewCount = stereo ? 2 : 1;
    int samples = antiAliasing;
    if (samples > 1)
    {
        const std::uint32_t mask = SupportedSampleMask(linear);
        // Steps down to the next supported count. With 2 and 4 supported, a request for 8 passes
        // 7, 6 and 5 and ends at 4. The test against 32 comes first because a shift by 32 or more
        // is undefined.
        while (samples > 1 && (samples >= 32 || (mask & (1u << samples)) == 0))
            --samples;
    }
    if (samples < 1)
        samples = 1;
    m_SampleCount = samples;

    // A new chain already has the right size and full-screen state, so its buffers only need to be
    // fetched.
    if (justCreated)
    {
        AcquireBackBuffers();
        CreateSurfaces(backBufferWidth, backBufferHeight, samples, linear, oldMultisampled);
        return true;
    }
    DXGI_SWAP_CHAIN_DESC desc;
    m_SwapChain->GetDesc(&desc);
    // The display mode is touched only while the low bit of m_ModeSwitch is set, as it is by
    // default; otherwise just the buffers change.
    if (m_Created && (m_ModeSwitch & 1) != 0)
    {
        DXGI_MODE_DESC mode;
        mode.Width = static_cast<UINT>(windowWidth);
        mode.Height = static_cast<UINT>(windowHeight);
        mode.RefreshRate = DXGI_RATIONAL{static_cast<UINT>(refreshRate), 1};
        mode.Format = desc.BufferDesc.Format;
        m_SwapChain->ResizeTarget(&mode);
        m_SwapChain->SetFullscreenState(fullscreen, fullscreen ? m_Output : nullptr);
        if (fullscreen)
        {
            // After the switch the target is resized once more with a zero refresh rate, the usual
            // DXGI practice: the rate is then left to DXGI and not matched a second time.
            mode.RefreshRate = DXGI_RATIONAL{0, 0};
            m_SwapChain->ResizeTarget(&mode);
        }
    }
    // The buffers must be resized after every full-screen change, as a flip-model chain cannot
    // present until that is done.
    ResizeBuffers(backBufferWidth, backBufferHeight, desc.BufferDesc.Format, desc.Flags);
    CreateSurfaces(backBufferWidth, backBufferHeight, samples, linear, oldMultisampled);
    UpdateSurfaceFormats(linear);
    return true;
}

void SwapChainD3D12::WaitForGPU()
{
    // Before buffers are replaced: what the device's context recorded runs first, and every
    // earlier submission has finished.
    if (m_Device != nullptr)
    {
        D3D12CommandContext* context = m_Device->GetCurrentContext();
        if (context != nullptr &&
            (context->GetState() != D3D12CommandList::kIdle || context->HasLocalStates()))
            m_Device->FlushCommandList(context);
        else
            m_Device->GetSubmissionFence().Wait(m_Device->GetSubmissionFence().GetValue());
        return;
    }
    ID3D12CommandQueue* queue = GetD3D12CommandQueue();
    ID3D12Device* device = GetD3D12Device();
    if (queue == nullptr || device == nullptr)
        return;
    // Without a device object the chain keeps a fence of its own, made on first use and kept until
    // Shutdown.
    if (m_Fence == nullptr &&
        FAILED(device->CreateFence(0, 0, IID_ID3D12Fence, reinterpret_cast<void**>(&m_Fence))))
        return;
    // The signal is queued behind all earlier work, so reaching its value means that work is done.
    // The first call signals 1 and spins while the fence still reads 0.
    queue->Signal(m_Fence, ++m_FenceValue);
    while (m_Fence->GetCompletedValue() < m_FenceValue)
    {
    }
}

void SwapChainD3D12::AcquireBackBuffers()
{
    for (UINT i = 0; i < 3; ++i)
    {
        if (FAILED(
                m_SwapChain->GetBuffer(i, IID_ID3D12Resource, reinterpret_cast<void**>(&m_BackBuffers[i]))))
            m_BackBuffers[i] = nullptr;
        SetResourceState(m_BackBuffers[i], D3D12_RESOURCE_STATE_PRESENT);
    }
    // The index is read from the chain and not assumed to be 0; from here on Present advances it
    // by itself.
    m_BackBufferIndex = static_cast<int>(m_SwapChain->GetCurrentBackBufferIndex());
}

void SwapChainD3D12::ReleaseBackBuffers()
{
    // ResizeBuffers fails while any reference to a buffer is left, so all three go here first.
    for (ID3D12Resource*& buffer : m_BackBuffers)
        ReleaseTracked(buffer);
    // The surfaces designate the buffers without references of their own.
    for (int view = 0; view < 2; ++view)
    {
        if (!m_Color[view].ownsResource)
            m_Color[view].resource = nullptr;
        if (!m_Resolve[view].ownsResource)
            m_Resolve[view].resource = nullptr;
    }
}

// The order is fixed: the GPU finishes, the references go, the chain resizes, the buffers are
// fetched again. Surfaces that stood for a buffer have a null resource afterwards, so
// CreateSurfaces must follow.
void SwapChainD3D12::ResizeBuffers(int width, int height, DXGI_FORMAT format, std::uint32_t flags)
{
    WaitForGPU();
    ReleaseBackBuffers();
    const HRESULT result =
        m_SwapChain->ResizeBuffers(3, static_cast<UINT>(width), static_cast<UINT>(height), format, flags);
    // A failure is only logged; the buffers are still fetched, because the old references are
    // already gone.
    if (FAILED(result))
        printf_console("d3d12: swapchain resize failed (%x).\n", static_cast<unsigned>(result));
    AcquireBackBuffers();
}

void SwapChainD3D12::ReleaseSurfaceTextures(bool multisampled)
{
    // The GPU may still use them in the frames in flight: with a device they go once its
    // frame fence passes the next value.
    auto release = [this](ID3D12Resource*& resource)
    {
        if (resource == nullptr || m_Device == nullptr)
        {
            ReleaseTracked(resource);
            return;
        }
        QueueDeferredRelease(kDeferredReleaseCOM, resource, m_Device->GetFrameFence().GetValue() + 1);
        resource = nullptr;
    };
    // Both views are covered whatever m_ViewCount says now, so leaving stereo also drops the
    // second view's textures.
    for (int view = 0; view < 2; ++view)
    {
        release(m_Depth[view].resource);
        if (multisampled && m_Color[view].ownsResource)
        {
            release(m_Color[view].resource);
            // Cleared so that later code does not take the next resource stored here, perhaps a
            // back buffer, for a texture to release.
            m_Color[view].ownsResource = false;
        }
    }
}

void SwapChainD3D12::CreateSurfaces(int width, int height, int samples, bool linear, bool oldMultisampled)
{
    ReleaseSurfaceTextures(oldMultisampled);
    ID3D12Resource* current = m_BackBuffers[m_BackBufferIndex];
    for (int view = 0; view < m_ViewCount; ++view)
    {
        RenderSurfaceD3D12& color = m_Color[view];
        RenderSurfaceD3D12& resolve = m_Resolve[view];
        SetColorFormats(color, linear);
        SetColorFormats(resolve, linear);
        color.multisampledView = samples > 1;
        color.width = width;
        color.height = height;
        color.samples = samples;
        if (samples > 1)
        {
            // In stereo both views resolve into the same current back buffer; the surface only
            // borrows it, so its ownsResource stays false.
            resolve.resource = current;
            resolve.width = width;
            resolve.height = height;
            D3D12_CLEAR_VALUE clear;
            clear.Format = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
            if (color.ownsResource)
                ReleaseTracked(color.resource); // left by a failed creation only
            // The texture is typeless so that views of either the sRGB or the linear format can be
            // made on it; the clear value has to name a typed format.
            color.resource = CreateTexture(width, height, DXGI_FORMAT_R8G8B8A8_TYPELESS, samples,
                                           D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, clear);
            color.ownsResource = color.resource != nullptr;
        }
        else
        {
            if (color.ownsResource)
                ReleaseTracked(color.resource);
            color.ownsResource = false;
            color.resource = current;
            resolve.resource = nullptr;
        }
        RenderSurfaceD3D12& depth = m_Depth[view];
        D3D12_CLEAR_VALUE clear;
        clear.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
        // The colour and the depth-stencil value of a D3D12 clear value share memory, so the first
        // colour float is the clear depth, here 1.0.
        clear.Color[0] = 1.0f;
        depth.resource = CreateTexture(width, height, DXGI_FORMAT_D24_UNORM_S8_UINT, samples,
                                       D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL, clear);
        depth.ownsResource = depth.resource != nullptr;
        depth.viewFormat = DXGI_FORMAT_D24_UNORM_S8_UINT;
        depth.multisampledView = samples > 1;
        depth.width = width;
        depth.height = height;
        depth.samples = samples;
        depth.backBuffer = false;
    }
}

void SwapChainD3D12::UpdateSurfaceFormats(bool linear)
{
    for (int view = 0; view < m_ViewCount; ++view)
    {
        SetColorFormats(m_Color[view], linear);
        SetColorFormats(m_Resolve[view], linear);
    }
}

void SwapChainD3D12::PrepareForPresent(D3D12CommandList& list)
{
    // Only view 0 is presented. With one sample its colour surface is the back buffer itself,
    // otherwise the resolve surface is.
    RenderSurfaceD3D12& presented = m_SampleCount > 1 ? m_Resolve[0] : m_Color[0];
    ID3D12Resource* backBuffer = m_BackBuffers[m_BackBufferIndex];
    if (m_SampleCount > 1 && m_Color[0].resource != nullptr && backBuffer != nullptr)
    {
        list.Transition(m_Color[0].resource, D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
        list.Transition(backBuffer, D3D12_RESOURCE_STATE_RESOLVE_DEST);
        // Typeless textures need a typed format for the resolve; UNORM is the format of the back
        // buffer.
        if (ID3D12GraphicsCommandList* native = list.GetList())
            native->ResolveSubresource(backBuffer, 0, m_Color[0].resource, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    }
    // Comes last because the buffer has to be in the PRESENT state when the list is executed ahead
    // of Present.
    list.Transition(presented.resource, D3D12_RESOURCE_STATE_PRESENT);
}

void SwapChainD3D12::Present()
{
    if (m_SwapChain == nullptr)
        return;
    DXGI_PRESENT_PARAMETERS parameters;
    // With interval 0 the restart flag drops frames still queued, so the newest is shown without
    // waiting.
    const HRESULT result = m_SwapChain->Present1(static_cast<UINT>(m_SyncInterval),
                                                 m_SyncInterval == 0 ? DXGI_PRESENT_RESTART : 0, &parameters);
    if (FAILED(result))
    {
        printf_console("d3d12: swapchain present failed (%x).\n", static_cast<unsigned>(result));
        // The index stays as it is after a failure, so the surfaces go on standing for the same
        // buffer.
        return;
    }
    // Flip-model buffers come round in order: 0, 1, 2, then 0 again. The surfaces that stand for
    // the back buffer are moved along below, so the next frame draws into the right one.
    m_BackBufferIndex = (m_BackBufferIndex + 1) % 3;
    for (int view = 0; view < m_ViewCount; ++view)
    {
        RenderSurfaceD3D12& holder = m_SampleCount > 1 ? m_Resolve[view] : m_Color[view];
        holder.resource = m_BackBuffers[m_BackBufferIndex];
    }
}

void SwapChainD3D12::Shutdown()
{
    if (m_SwapChain != nullptr)
        WaitForGPU();
    ReleaseBackBuffers();
    // Runs while m_Device is still set, since the frame fence gives the value at which the
    // textures may go.
    ReleaseSurfaceTextures(true);
    // A surface still bound as a target is reported (quietly) before it goes.
    if (m_Device != nullptr)
        for (int view = 0; view < 2; ++view)
            for (const RenderSurfaceD3D12* surface : {&m_Color[view], &m_Depth[view], &m_Resolve[view]})
                m_Device->GetBindingState().CheckRenderTargetHazard(surface, true);
    m_Device = nullptr;
    // DXGI does not allow a full-screen chain to be released, so it returns to windowed mode
    // first.
    if (m_SwapChain != nullptr)
        m_SwapChain->SetFullscreenState(false, nullptr);
    SafeRelease(&m_SwapChain);
    SafeRelease(&m_Output);
    SafeRelease(&m_Fence);
    m_Created = false;
    for (int view = 0; view < 2; ++view)
        m_Color[view] = m_Depth[view] = m_Resolve[view] = RenderSurfaceD3D12();
}

bool SetupD3D12SwapChain(GfxDevice& device, win32::HWND window, int windowWidth, int windowHeight,
                         int backBufferWidth, int backBufferHeight, int refreshRate, bool fullscreen,
                         bool stereo, int vSyncCount, int antiAliasing, int results[4])
{
    // Filled in before anything can fail, so the caller gets them even when the result is false.
    results[0] = 4;
    results[1] = 4;
    results[2] = 4;
    results[3] = 0;
    SwapChainD3D12* swapChain = DeviceSwapChain(device);
    if (swapChain == nullptr)
        return false;
    bool justCreated = false;
    if (swapChain->GetSwapChain() == nullptr)
    {
        if (!swapChain->Create(window, backBufferWidth, backBufferHeight, fullscreen, GetD3D12Output()))
            return false;
        justCreated = true;
    }
    return swapChain->SetMode(window, windowWidth, windowHeight, backBufferWidth, backBufferHeight,
                              refreshRate, fullscreen, stereo, vSyncCount, antiAliasing, justCreated);
}

void ResizeD3D12SwapChainBuffers(int width, int height)
{
    if (!IsGfxDevice())
        return;
    SwapChainD3D12* swapChain = DeviceSwapChain(GetRealGfxDevice());
    if (swapChain == nullptr || swapChain->GetSwapChain() == nullptr)
        return;
    const bool linear = IsActiveColorSpaceLinear();
    DXGI_SWAP_CHAIN_DESC desc;
    swapChain->GetSwapChain()->GetDesc(&desc);
    // A matching size costs no GPU wait and no new textures; a changed one replaces buffers and
    // surfaces.
    if (desc.BufferDesc.Width == static_cast<UINT>(width) &&
        desc.BufferDesc.Height == static_cast<UINT>(height))
    {
        swapChain->UpdateSurfaceFormats(linear);
        return;
    }
    swapChain->ResizeBuffers(width, height, desc.BufferDesc.Format, desc.Flags);
    // The sample count does not change here, so the same value describes both the old surfaces and
    // the new ones.
    swapChain->CreateSurfaces(width, height, swapChain->GetSampleCount(), linear,
                              swapChain->GetSampleCount() > 1);
}

bool SetResolutionD3D12(GfxDevice* device, win32::HWND window, int windowWidth, int windowHeight,
                        bool exclusive, bool stereo, GfxDisplaySettings display, int results[4])
{
    if (device == nullptr)
        return false;
    return SetupD3D12SwapChain(*device, window, windowWidth, windowHeight, display.width, display.height,
                               display.refreshRate, exclusive, stereo, display.vSyncCount, display.samples,
                               results);
}

void ResizeSwapChainD3D12(int width, int height)
{
    ResizeD3D12SwapChainBuffers(width, height);
}
