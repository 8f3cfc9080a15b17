/*
 * Gives each extra monitor its own popup window, swap chain and pair of surfaces, all held in a
 * caller-owned vector indexed by display number. A display goes from placement lookup to
 * activation, is then selected as render target and presented each time the caller asks, and is
 * finally torn down. A non-null window marks a record as active, which is what blocks a second
 * activation. Failed activation undoes whatever it built, so the same display can be tried again.
 */
#include "Runtime/GfxDevice/D3D/D3D11SecondaryDisplays.h"

#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/PlayerShell/Display/DisplayList.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"

using namespace d3d;

namespace
{
const char16_t kWindowClassName[] = u"ZelvaWndClass";
const char16_t kSecondaryWindowName[] = u"Zelva Secondary Display";

// Holds the device context on the calling thread while it is not the main thread.
class ContextScopeOffMainThread
{
public:
    // The thread is tested once and the result kept as a null or valid pointer, so acquire and
    // release always pair up. A null device makes the scope do nothing as well.
    explicit ContextScopeOffMainThread(GfxDevice* device)
        : m_Device(Thread::CurrentThreadIsMainThread() ? nullptr : device)
    {
        if (m_Device != nullptr)
            m_Device->AcquireThreadOwnership();
    }
    ~ContextScopeOffMainThread()
    {
        if (m_Device != nullptr)
            m_Device->ReleaseThreadOwnership();
    }
    // A copy would release the ownership a second time.
    ContextScopeOffMainThread(const ContextScopeOffMainThread&) = delete;
    ContextScopeOffMainThread& operator=(const ContextScopeOffMainThread&) = delete;

private:
    GfxDevice* m_Device;
};

// Releases the native objects before deleting the structs that hold them. The pointers are nulled,
// so it can be called on a record that was only partly built or already freed.
void FreeDisplaySurfaces(SecondaryDisplayD3D11& display)
{
    if (display.depthSurface != nullptr)
    {
        ReleaseD3D11DepthSurface(*display.depthSurface);
        delete display.depthSurface;
        display.depthSurface = nullptr;
    }
    if (display.colorSurface != nullptr)
    {
        ReleaseD3D11ColorSurface(*display.colorSurface);
        delete display.colorSurface;
        display.colorSurface = nullptr;
    }
}
} // namespace

// Returns the adapter with a reference that the caller must release, or null if there is no such
// display. `outputDesc` may be null and is written only on success.
IDXGIAdapter* FindAdapterForDisplay(int displayIndex, DXGI_OUTPUT_DESC* outputDesc)
{
    IDXGIFactory* factory = GetDXGIFactory();
    if (factory == nullptr || displayIndex < 0)
        return nullptr;
    // Outputs are numbered in one run across all adapters. If adapter 0 has two outputs and
    // adapter 1 has one, display 2 is output 0 of adapter 1.
    int running = 0;
    for (UINT a = 0;; ++a)
    {
        IDXGIAdapter* adapter = nullptr;
        // Enumeration past the last adapter fails, and that is the way out of this loop for an
        // index that is too large.
        if (FAILED(factory->EnumAdapters(a, &adapter)))
            return nullptr;
        for (UINT o = 0;; ++o)
        {
            IDXGIOutput* output = nullptr;
            if (FAILED(adapter->EnumOutputs(o, &output)))
                break;
            DXGI_OUTPUT_DESC desc;
            output->GetDesc(&desc);
            // The description has been copied out, so the output can go before the index test and
            // neither branch has to release it.
            output->Release();
            if (running++ == displayIndex)
            {
                if (outputDesc != nullptr)
                    *outputDesc = desc;
                return adapter;
            }
        }
        // Reached only when this adapter's outputs ran out without a match; the matching adapter
        // leaves above with its reference intact.
        adapter->Release();
    }
}

bool GetSecondaryDisplayPlacement(int displayIndex, SecondaryDisplayPlacement* placement)
{
    const DisplayDevice* record = GetDisplayDevice(displayIndex);
    if (record == nullptr)
        return false;
    *placement = SecondaryDisplayPlacement();
    // A rendering size that is not positive means none was chosen, so the native size is used.
    // Width and height fall back separately.
    placement->width = record->renderingWidth > 0 ? record->renderingWidth : record->nativeWidth;
    placement->height = record->renderingHeight > 0 ? record->renderingHeight : record->nativeHeight;
    placement->x = record->monitorX;
    placement->y = record->monitorY;
    // The shell's monitor enumeration found the display; the shell excludes none.
    placement->hasMonitor = record->available;
    placement->excluded = false;
    return true;
}

// Returns true only when window, swap chain and both surfaces exist. The size is stored in the
// record early and stays there after a failure; the window pointer is what tells whether the
// display is active.
bool ActivateSecondaryDisplay(std::vector<SecondaryDisplayD3D11>& records, int displayIndex,
                              const SecondaryDisplayPlacement& placement, GfxDisplaySettings settings)
{
    if (displayIndex < 0 || static_cast<size_t>(displayIndex) >= records.size())
        return false;
    SecondaryDisplayD3D11& display = records[static_cast<size_t>(displayIndex)];
    if (placement.excluded || !placement.hasMonitor || display.window != nullptr)
        return false;
    display.width = placement.width;
    display.height = placement.height;

    // Only checks that DXGI knows an output with this number; the adapter itself is not used,
    // hence the immediate release.
    IDXGIAdapter* adapter = FindAdapterForDisplay(displayIndex, nullptr);
    if (adapter == nullptr)
        return false;
    adapter->Release();
    ID3D11Device* device = GetD3D11Device();
    IDXGIFactory* factory = GetDXGIFactory();
    IDXGIDevice* dxgiDevice = nullptr;
    if (device == nullptr || factory == nullptr ||
        FAILED(device->QueryInterface(IID_IDXGIDevice, reinterpret_cast<void**>(&dxgiDevice))))
        return false;
    // The device made the swap chain's buffers; the DXGI device only confirms the device
    // is a DXGI one.
    dxgiDevice->Release();

    // The window has to exist before the swap chain, whose description names it as output. Returns
    // before this point have nothing to undo.
    display.window = win32::CreateWindowEx(
        0, kWindowClassName, kSecondaryWindowName, win32::WS_POPUP | win32::WS_VISIBLE, placement.x,
        placement.y, placement.width, placement.height, nullptr, nullptr, GetInstanceHandle(), nullptr);
    if (display.window == nullptr)
        return false;

    const bool linear = settings.linearColorSpace;
    int samples = settings.samples;
    // DXGI counts a surface without multisampling as one sample, so 0 from the settings becomes 1.
    if (samples == 0)
        samples = 1;

    bool ok = false;
    {
        // Covers the swap chain and surface creation, and ends with this block, before the success
        // or cleanup work below.
        ContextScopeOffMainThread scope(IsGfxDevice() ? &GetGfxDevice() : nullptr);
        DXGI_SWAP_CHAIN_DESC desc;
        desc.BufferDesc.Width = static_cast<UINT>(placement.width);
        desc.BufferDesc.Height = static_cast<UINT>(placement.height);
        desc.BufferDesc.Format = linear ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc = DXGI_SAMPLE_DESC{static_cast<UINT>(samples), 0};
        desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        desc.BufferCount = 1;
        desc.OutputWindow = display.window;
        desc.Windowed = true;
        desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
        ID3D11Texture2D* texture = nullptr;
        if (SUCCEEDED(factory->CreateSwapChain(device, &desc, &display.swapChain)) &&
            SUCCEEDED(
                display.swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&texture))))
        {
            D3D11_TEXTURE2D_DESC textureDesc;
            texture->GetDesc(&textureDesc);
            factory->MakeWindowAssociation(display.window, 0);
            display.colorSurface = new RenderColorSurfaceD3D11();
            // The size is taken from the buffer the swap chain really made, not from the request.
            RenderColorSurfaceD3D11& color = *display.colorSurface;
            color.width = static_cast<int>(textureDesc.Width);
            color.height = static_cast<int>(textureDesc.Height);
            color.samples = samples;
            color.depth = 1;
            color.format = 0;
            color.flags = linear ? kSurfaceCreateSRGB : 0;
            // From here the surface owns the texture, and a later failure releases it through
            // FreeDisplaySurfaces. The release in the else branch is for the case where no surface
            // was made.
            color.texture = texture; // the surface keeps this reference
            color.backBuffer = true;
            if (CreateD3D11ColorSurfaceViews(color, -1))
            {
                display.depthSurface = new RenderDepthSurfaceD3D11();
                RenderDepthSurfaceD3D11& depth = *display.depthSurface;
                depth.width = color.width;
                depth.height = color.height;
                depth.samples = samples;
                depth.depthFormat = 2;
                depth.backBuffer = true;
                // Decides the whole activation: `ok` stays false if any earlier step failed,
                // including the colour views.
                ok = CreateD3D11DepthSurface(depth);
            }
        }
        else if (texture != nullptr)
            texture->Release();
    }
    if (ok)
    {
        display.displayIndex = displayIndex;
        // Publishes the window in the shell's display list only once everything works, so no
        // failed window is recorded there.
        if (DisplayDevice* record = GetDisplayDeviceForUpdate(displayIndex))
            record->window = display.window;
        win32::ShowWindow(display.window, win32::SW_SHOW);
        return true;
    }
    // Surfaces hold references to the swap chain's buffer, so they go first, then the chain, then
    // the window it presents to. Nulling the window makes the record available for another
    // attempt.
    FreeDisplaySurfaces(display);
    SafeRelease(&display.swapChain);
    win32::DestroyWindow(display.window);
    display.window = nullptr;
    return false;
}

// Returns false and leaves the current targets alone if the display is not active or there is no
// context.
bool SetSecondaryDisplayTarget(std::vector<SecondaryDisplayD3D11>& records, GfxDevice& device,
                               int displayIndex)
{
    if (displayIndex < 0 || static_cast<size_t>(displayIndex) >= records.size())
        return false;
    SecondaryDisplayD3D11& display = records[static_cast<size_t>(displayIndex)];
    ID3D11DeviceContext* context = GetD3D11Context();
    if (display.window == nullptr || display.colorSurface == nullptr || context == nullptr)
        return false;
    ID3D11RenderTargetView* view = display.colorSurface->FindView(0);
    context->OMSetRenderTargets(
        1, &view, display.depthSurface != nullptr ? display.depthSurface->depthStencilView : nullptr);
    D3D11_VIEWPORT viewport;
    // Uses the size stored at activation. A new viewport is needed because the one in force
    // belongs to the previous target.
    viewport.Width = static_cast<float>(display.width);
    viewport.Height = static_cast<float>(display.height);
    context->RSSetViewports(1, &viewport);
    device.ResetProjectionFlip();
    return true;
}

// Inactive records have no swap chain and are skipped. The sync interval of 0 presents without
// waiting for a vertical blank, so several displays do not add up their waits.
void PresentSecondaryDisplays(std::vector<SecondaryDisplayD3D11>& records)
{
    for (SecondaryDisplayD3D11& display : records)
        if (display.swapChain != nullptr)
            display.swapChain->Present(0, 0);
    // Runs after the loop even if nothing was presented, so that drawing does not go on into a
    // secondary display's target.
    RestoreBackBufferTargets(0);
}

// Leaves the vector's size unchanged and the window pointers null, so the records can be activated
// again.
void DestroySecondaryDisplays(std::vector<SecondaryDisplayD3D11>& records)
{
    for (SecondaryDisplayD3D11& display : records)
    {
        if (display.swapChain != nullptr)
        {
            FreeDisplaySurfaces(display);
            // DXGI requires a swap chain to be in windowed mode when it is released, so fullscreen
            // is left first.
            display.swapChain->SetFullscreenState(false, nullptr);
            SafeRelease(&display.swapChain);
        }
        // Win32 lets only the thread that created a window destroy it, so this must run on the
        // thread that activated the display.
        if (display.window != nullptr)
            win32::DestroyWindow(display.window);
        display.window = nullptr;
    }
}
