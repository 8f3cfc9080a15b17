/*
 * Implements the Direct3D 9 device's start-up, shutdown and output to secondary displays. The
 * factory at the end initialises the API, fills the caps, builds the device object and then
 * creates the native device; the destructor undoes this in reverse. Each secondary display has a
 * slot in m_Displays holding its window, swap chain and surface records. A display is activated
 * first, can then be set as the render target, and is presented together with the others, after
 * which the main back buffer is current again. Swap chains can be dropped and rebuilt while the
 * windows stay open.
 */
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D9.h"

#include "Runtime/GfxDevice/D3D/D3D9Caps.h"

#include "Runtime/GfxDevice/D3D/D3D9Context.h"
#include "Runtime/GfxDevice/D3D/D3D9Formats.h"
#include "Runtime/GfxDevice/GfxDevicePluginEvents.h"
#include "Runtime/PlayerShell/Display/DisplayList.h"

#include <cstring>

using namespace d3d;

namespace
{
// Holds the device context on the calling thread when another thread owns the real device.
class ScopedDeviceContext
{
public:
    // The decision is stored because the destructor must release exactly when the constructor
    // acquired. With no device, or already on the real device's thread, the object does nothing.
    ScopedDeviceContext() : m_Acquired(IsGfxDevice() && !IsRealGfxDeviceThread())
    {
        if (m_Acquired)
            GetGfxDevice().AcquireThreadOwnership();
    }
    ~ScopedDeviceContext()
    {
        if (m_Acquired)
            GetGfxDevice().ReleaseThreadOwnership();
    }
    // A copy would carry the same flag and release the ownership a second time.
    ScopedDeviceContext(const ScopedDeviceContext&) = delete;
    ScopedDeviceContext& operator=(const ScopedDeviceContext&) = delete;

private:
    bool m_Acquired;
};

const char16_t kWindowClassName[] = u"ZelvaWndClass";
const char16_t kSecondaryWindowName[] = u"Zelva Secondary Display";
} // namespace

GfxDeviceD3D9::GfxDeviceD3D9() : GfxDevice(kGfxRendererD3D9)
{
    m_IsThreadable = true;
    InitSecondaryDisplays();
    InvalidateState();
    m_MaxBufferedFrames = 1;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
}

// The order matters: the displays' swap chains and surfaces go while the native device still
// exists, and plug-ins get the shutdown event with a device pointer they can still use. Queries,
// the dynamic buffer and the declarations follow, then the device that created them, and the API
// object last.
GfxDeviceD3D9::~GfxDeviceD3D9()
{
    DestroySecondaryDisplays();
    SendGfxPluginDeviceEvent(GetD3DDevice(), kGfxRendererD3D9, kZelvaGfxDeviceEventShutdown);
    OnDelete();
    ReleaseFrameQueries();
    ReleaseDynamicVBO();
    m_VertexDeclarations.Clear();
    DestroyD3DDevice();
    CleanupD3D9();
}

void GfxDeviceD3D9::InitSecondaryDisplays()
{
    // One slot is made per display, so slot and display list share an index: three displays give
    // slots 0 to 2. The primary's slot stays empty because ActivateDisplay refuses that index. A
    // negative count gives no slots.
    const int count = GetDisplayDeviceCount();
    m_Displays.assign(static_cast<size_t>(count < 0 ? 0 : count), SecondaryDisplayD3D9());
}

// Opens a window and swap chain on a display. Returns false for an index out of range, the primary
// display, an unavailable one, or one that already has a window, so a second activation changes
// nothing.
bool GfxDeviceD3D9::ActivateDisplay(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Displays.size())
        return false;
    const DisplayDevice* record = GetDisplayDevice(index);
    if (record == nullptr || index == GetPrimaryDisplayIndex() || !record->available)
        return false;
    SecondaryDisplayD3D9& display = m_Displays[static_cast<size_t>(index)];
    if (display.window != nullptr)
        return false;

    // Width and height fall back separately: a rendering width of 0 with a native width of 1920
    // gives 1920, whatever the height does.
    display.width = record->renderingWidth > 0 ? record->renderingWidth : record->nativeWidth;
    display.height = record->renderingHeight > 0 ? record->renderingHeight : record->nativeHeight;
    display.window = win32::CreateWindowEx(
        0, kWindowClassName, kSecondaryWindowName, win32::WS_POPUP | win32::WS_VISIBLE, record->monitorX,
        record->monitorY, display.width, display.height, nullptr, nullptr, nullptr, nullptr);
    if (display.window == nullptr)
        return false;
    if (DisplayDevice* update = GetDisplayDeviceForUpdate(index))
        update->window = display.window;
    if (CreateDisplaySwapChain(display))
    {
        display.displayIndex = index;
        win32::ShowWindow(display.window, win32::SW_SHOW);
        return true;
    }
    // CreateDisplaySwapChain may fail halfway, with a swap chain but no depth surface, so whatever
    // exists is released before the window it presents to is destroyed. Clearing the window in the
    // slot and the display list lets a later call try again.
    ReleaseDisplaySurfaces(display);
    win32::DestroyWindow(display.window);
    display.window = nullptr;
    if (DisplayDevice* update = GetDisplayDeviceForUpdate(index))
        update->window = nullptr;
    return false;
}

// Needs a display with its window and size set. Returns true only if the depth surface was made
// too; on failure, partial results stay in the slot for the caller to release.
bool GfxDeviceD3D9::CreateDisplaySwapChain(SecondaryDisplayD3D9& display)
{
    IDirect3D9* object = GetD3D9Object();
    IDirect3DDevice9* device = GetD3DDevice();
    if (object == nullptr || device == nullptr)
        return false;
    // The slot's position doubles as the adapter number, so the reference must point into
    // m_Displays itself; a copy would give a meaningless index.
    const int index = static_cast<int>(&display - m_Displays.data());
    D3DDISPLAYMODE mode{};
    object->GetAdapterDisplayMode(static_cast<std::uint32_t>(index), &mode);

    D3DPRESENT_PARAMETERS& params = display.params;
    std::memset(&params, 0, sizeof(params));
    params.BackBufferWidth = static_cast<std::uint32_t>(display.width);
    params.BackBufferHeight = static_cast<std::uint32_t>(display.height);
    params.hDeviceWindow = display.window;
    params.Windowed = 1;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    params.EnableAutoDepthStencil = 0;
    params.FullScreen_RefreshRateInHz = 0;
    // The secondary displays follow the antialiasing of the current quality level, which the
    // last resolution change of the main window was given.
    ChoosePresentParameters(display.width, display.height, mode.Format, true, 0,
                            GetD3D9RequestedAntiAliasing(), params);

    // Held to the end of the function, so it also covers fetching the back buffer and creating the
    // depth surface.
    ScopedDeviceContext context;
    if (FAILED(device->CreateAdditionalSwapChain(&params, &display.swapChain)) ||
        display.swapChain == nullptr)
    {
        display.swapChain = nullptr;
        return false;
    }
    IDirect3DSurface9* backBuffer = nullptr;
    if (SUCCEEDED(display.swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)))
    {
        display.color = new RenderColorSurfaceD3D9();
        display.color->width = display.width;
        display.color->height = display.height;
        display.color->samples = 1;
        display.color->format = 0;
        display.color->dim = kTexDim2D;
        display.color->surface = backBuffer;
        display.color->backBuffer = backBuffer != nullptr;

        // The depth surface is a render-surface record of the device: 24-bit depth with
        // stencil at the swap chain's sample count.
        display.depth = new RenderDepthSurfaceD3D9();
        display.depth->width = display.width;
        display.depth->height = display.height;
        // Direct3D 9 numbers its multisample types by sample count, so D3DMULTISAMPLE_4_SAMPLES
        // gives 4 and D3DMULTISAMPLE_NONE gives 0.
        display.depth->samples = static_cast<int>(params.MultiSampleType);
        display.depth->format = 2;
        if (CreateDepthSurfaceD3D9(*display.depth, 2) && display.depth->surface != nullptr)
            display.depth->backBuffer = display.color->backBuffer;
        else
        {
            delete display.depth;
            display.depth = nullptr;
        }
        // The record keeps the surface without a reference: the swap chain owns it.
        backBuffer->Release();
    }
    return display.depth != nullptr;
}

void GfxDeviceD3D9::ReleaseDisplaySurfaces(SecondaryDisplayD3D9& display)
{
    // The device must not keep pointers to records deleted below. Both are cleared when either
    // matches, since they are used as a pair.
    if (m_RealBackColor == display.color || (display.depth != nullptr && m_RealBackDepth == display.depth))
    {
        m_RealBackColor = nullptr;
        m_RealBackDepth = nullptr;
    }
    if (display.depth != nullptr)
    {
        display.depth->ReleaseNative();
        delete display.depth;
        display.depth = nullptr;
    }
    if (display.color != nullptr)
    {
        display.color->surface = nullptr; // not a reference of its own
        delete display.color;
        display.color = nullptr;
    }
    if (display.swapChain != nullptr)
        display.swapChain->Release();
    display.swapChain = nullptr;
}

bool GfxDeviceD3D9::SetDisplayTarget(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Displays.size())
        return false;
    SecondaryDisplayD3D9& display = m_Displays[static_cast<size_t>(index)];
    IDirect3DDevice9* device = GetD3DDevice();
    if (display.window == nullptr || display.color == nullptr || device == nullptr)
        return false;
    // The display's records become the real back-buffer records behind the engine-facing
    // handles.
    RenderSurfaceBase* colors[1] = {display.color};
    BindRenderTargetsD3D9(1, colors, display.depth, 0, -1, false);
    SetViewport(RectInt(0, 0, display.width, display.height));
    SetInvertProjectionMatrix(false);
    return true;
}

void GfxDeviceD3D9::PresentSecondaryDisplays()
{
    for (SecondaryDisplayD3D9& display : m_Displays)
    {
        // The lost state is tested again for each display, so once one present reports a loss, the
        // remaining displays are skipped.
        if (display.swapChain == nullptr || IsD3D9DeviceLost())
            continue;
        const HRESULT result = display.swapChain->Present(nullptr, nullptr, nullptr, nullptr, 0);
        WaitForBufferedFrames();
        if (result == D3DERR_DEVICELOST || result == D3DERR_DRIVERINTERNALERROR)
            SetD3D9DeviceLost(true);
    }
    // The engine back buffer stands behind the back-buffer handles again.
    SetBackBufferAsRenderTarget();
    // These may still point at a secondary display's records from SetDisplayTarget. The active
    // target state is reset with them, to the main colour and depth handles at mip 0 with no face.
    m_RealBackColor = nullptr;
    m_RealBackDepth = nullptr;
    for (RenderSurfaceBase*& color : m_ActiveColors)
        color = nullptr;
    m_ActiveColors[0] = BackBufferColorHandle();
    m_ActiveDepth = BackBufferDepthHandle();
    m_ActiveCount = 1;
    m_ActiveMip = 0;
    m_ActiveFace = -1;
}

// Direct3D 9 cannot reset a device while additional swap chains exist. The windows and sizes are
// kept, and RecreateDisplaySwapChains uses them to rebuild.
void GfxDeviceD3D9::ReleaseDisplaySwapChains()
{
    for (SecondaryDisplayD3D9& display : m_Displays)
        if (display.window != nullptr)
            ReleaseDisplaySurfaces(display);
}

void GfxDeviceD3D9::RecreateDisplaySwapChains()
{
    // Slots without a window were never activated, and those that still have a swap chain need no
    // new one.
    for (SecondaryDisplayD3D9& display : m_Displays)
        if (display.window != nullptr && display.swapChain == nullptr)
            CreateDisplaySwapChain(display);
}

void GfxDeviceD3D9::DestroySecondaryDisplays()
{
    for (SecondaryDisplayD3D9& display : m_Displays)
    {
        ReleaseDisplaySurfaces(display);
        if (display.window != nullptr)
        {
            win32::DestroyWindow(display.window);
            DisplayDevice* update = GetDisplayDeviceForUpdate(static_cast<int>(&display - m_Displays.data()));
            // The display list entry is cleared only if it still names this window; the handle is
            // merely compared here, not used.
            if (update != nullptr && update->window == display.window)
                update->window = nullptr;
        }
        display.window = nullptr;
    }
    m_Displays.clear();
}

GfxDeviceD3D9* GetGfxDeviceD3D9()
{
    if (!IsGfxDevice())
        return nullptr;
    // The cast yields null when the real device belongs to another renderer.
    return dynamic_cast<GfxDeviceD3D9*>(&GetRealGfxDevice());
}

GfxDeviceD3D9* CreateGfxDeviceD3D9(bool forceReference, win32::HWND window, int width, int height,
                                   int adapterIndex)
{
    // A failure here returns before any device object exists, so no plug-in event is sent.
    if (!InitializeD3D9(forceReference ? D3DDEVTYPE_REF : D3DDEVTYPE_HAL, adapterIndex))
        return nullptr;
    FillCapsD3D9(GetGraphicsCaps());
    GfxDeviceD3D9* device = new GfxDeviceD3D9();
    if (!InitializeOrResetD3DDevice(device, window, width, height, width, height, 0, false, 0, 0, nullptr,
                                    nullptr, nullptr, nullptr))
    {
        // The destructor also releases the object and the library.
        delete device;
        device = nullptr;
    }
    else
        GetGraphicsCaps().hasTimerQuery = true;
    // Plug-ins hear of the creation also when it failed: with no device.
    SendGfxPluginDeviceEvent(device != nullptr ? GetD3DDevice() : nullptr, kGfxRendererD3D9,
                             kZelvaGfxDeviceEventInitialize);
    return device;
}
