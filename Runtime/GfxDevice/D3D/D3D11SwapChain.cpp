/*
 * Owns the window's swap chain and the colour and depth surfaces around its buffers, and binds
 * render targets on the context. SetupD3D11SwapChain settles the sample count, decides whether the
 * engine draws straight into the swap chain or into intermediate textures, then creates or resizes
 * the chain; CreateBackBufferViews makes the views and binds eye 0. The state lives in file-level
 * globals, so order matters: surface sizes, flags and samples are written before views are made,
 * and references to the buffers are dropped before the buffers are resized. SetD3D11RenderTargets
 * remembers what it bound and skips an identical request; random-write slots are merely recorded
 * until its next real bind. ResolveD3D11BackBuffers turns multisampled intermediates into
 * single-sample images.
 */
#include "Runtime/GfxDevice/D3D/D3D11SwapChain.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D11Textures.h"

#include <cstdio>
#include <string>

using namespace d3d;

namespace
{
// Kept from one set-up to the next and resized in place, unless the sample count changes.
IDXGISwapChain* gSwapChain = nullptr;
// A second reference to the same object as gSwapChain, so both have to be released before the
// chain can go away.
IDXGISwapChain1* gSwapChain1 = nullptr; // set only when made through the DXGI 1.2 factory
DXGI_FORMAT gSwapFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
int gSyncInterval = 0;
// The count the current chain was made with; a set-up that needs another count replaces the chain.
int gSwapChainSamples = 1;
int gEyeCount = 1;
// True implies gIntermediate. The reverse does not hold: a multisampled stereo back buffer of the
// window's size is intermediate too.
bool gSizeDiffers = false;
bool gIntermediate = false;
// What the engine draws into. Without intermediates these wrap the swap chain's own buffer and
// gSwapChainSurfaces is not used; with them, gSwapChainSurfaces wraps the buffer and these hold
// separate textures.
RenderColorSurfaceD3D11 gEngineBackBuffers[2];
RenderColorSurfaceD3D11 gSwapChainSurfaces[2];
RenderDepthSurfaceD3D11 gDepthSurfaces[2];
// A one-sample copy at back buffer size, needed when the back buffer is multisampled and the
// window has another size: a resolve cannot scale, so the stretch has to read from a resolved
// texture.
RenderColorSurfaceD3D11 gScaledResolve;
int gBackBufferWidth = 0;
int gBackBufferHeight = 0;
// The last binding made by SetD3D11RenderTargets, kept to skip repeats. It points at surfaces
// without owning them.
D3D11ActiveTargets gActiveTargets;
// For each slot at most one of these two arrays is non-zero, because setting a texture clears the
// buffer and the reverse. Zero in both means the slot is empty.
TextureID gRandomWrite[kMaxSupportedRenderTargets] = {};
ComputeBufferID gRandomWriteBuffers[kMaxSupportedRenderTargets] = {};
D3D11BufferViewLookup gBufferViewLookup = nullptr;
D3D11LetterboxQuery gLetterboxQuery = nullptr;
// The texture sampling values the device's SetTextureParams takes.
const int kFilterBilinear = 1;
const int kWrapClamp = 1;

// The pattern must hold exactly two %d, width first. Longer results are cut to 95 characters.
std::string SizeName(const char* pattern, int width, int height)
{
    char text[96];
    std::snprintf(text, sizeof(text), pattern, width, height);
    return text;
}

// Bit n is set when n samples are supported for the back buffer's format.
std::uint32_t SupportedSampleMask(bool linear)
{
    std::uint32_t mask = 0;
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr)
        return 2; // 1 sample
    const DXGI_FORMAT format = linear ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_UNORM;
    // With 1, 2, 4 and 8 samples supported the mask is 2 + 4 + 16 + 256 = 278.
    for (UINT samples = 1; samples <= 8; ++samples)
    {
        UINT levels = 0;
        // The call can succeed and still report zero quality levels, which means the count is not
        // supported, so both are tested.
        if (SUCCEEDED(device->CheckMultisampleQualityLevels(format, samples, &levels)) && levels > 0)
            mask |= 1u << samples;
    }
    return mask;
}

// The array case wins over the sample count. For the back buffer this loses nothing, since a
// stereo swap chain is given one sample.
D3D11_RTV_DIMENSION ViewDimension(int samples, bool arraySlice)
{
    if (arraySlice)
        return D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
    return samples > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
}

// Relies on the sizes, flags and sample counts already stored in the surfaces, and on the old
// views having been released, because new views are appended to the lists. It stops at the first
// failure and leaves what was made so far in the surfaces, for ReleaseD3D11BackBuffers.
bool CreateBackBufferViews(GfxDevice& gfx)
{
    ID3D11Device* device = GetD3D11Device();
    const bool srgb = (gEngineBackBuffers[0].flags & kSurfaceCreateSRGB) != 0;
    for (int eye = 0; eye < gEyeCount; ++eye)
    {
        // Whichever surface wraps the real swap chain buffer; the loop further down creates the
        // intermediate textures.
        RenderColorSurfaceD3D11& target = gIntermediate ? gSwapChainSurfaces[eye] : gEngineBackBuffers[eye];
        // In stereo both eyes fetch buffer 0 and each holds its own reference to it; the array
        // slice in the view is what tells the eyes apart.
        if (FAILED(gSwapChain->GetBuffer(0, IID_ID3D11Resource, reinterpret_cast<void**>(&target.texture))))
            return false;
        SetD3D11DebugName(target.texture,
                          SizeName("SwapChain-BackBuffer-Texture-%dx%d", target.width, target.height));
        // Two views of the same pixels: key 0 converts to sRGB on write when the surface is
        // flagged sRGB, the secondary one never does. SetD3D11RenderTargets picks between them for
        // each bind.
        for (const bool secondary : {false, true})
        {
            D3D11_RENDER_TARGET_VIEW_DESC desc;
            desc.Format = srgb && !secondary ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_UNORM;
            desc.ViewDimension = ViewDimension(target.samples, gEyeCount == 2);
            desc.MostDetailedMip = 0;
            desc.FirstArraySlice = gEyeCount == 2 ? static_cast<UINT>(eye) : 0;
            desc.ArraySize = 1;
            ID3D11RenderTargetView* view = nullptr;
            if (FAILED(device->CreateRenderTargetView(target.texture, &desc, &view)))
                return false;
            SetD3D11DebugName(view, SizeName(secondary ? "SwapChain-BackBuffer-RTVSec-%dx%d"
                                                       : "SwapChain-BackBuffer-RTV-%dx%d",
                                             target.width, target.height));
            target.renderTargetViews.emplace_back(secondary ? kD3D11SecondaryViewKey : 0u, view);
        }
    }
    if (gIntermediate)
    {
        for (int eye = 0; eye < gEyeCount; ++eye)
        {
            RenderColorSurfaceD3D11& surface = gEngineBackBuffers[eye];
            // Releasing a surface leaves its texture ID alone, so the ID is made once and stays
            // the same through later resizes.
            if (surface.textureID == 0)
                surface.textureID = GfxDevice::CreateTextureID();
            if (!CreateD3D11RenderTexture(surface))
                return false;
            // Sampled when it is stretched into the window: bilinear, clamped, no mipmaps.
            gfx.SetTextureParams(surface.textureID, kTexDim2D, kFilterBilinear, kWrapClamp, 0, 0.0f, false,
                                 1);
            surface.backBuffer = true;
        }
        if (gSizeDiffers && gEngineBackBuffers[0].samples > 1)
        {
            const RenderColorSurfaceD3D11& eye0 = gEngineBackBuffers[0];
            gScaledResolve.width = eye0.width;
            gScaledResolve.height = eye0.height;
            gScaledResolve.format = eye0.format;
            gScaledResolve.flags = eye0.flags;
            gScaledResolve.samples = 1;
            if (gScaledResolve.textureID == 0)
                gScaledResolve.textureID = GfxDevice::CreateTextureID();
            if (!CreateD3D11RenderTexture(gScaledResolve))
                return false;
            gfx.SetTextureParams(gScaledResolve.textureID, kTexDim2D, kFilterBilinear, kWrapClamp, 0, 0.0f,
                                 false, 1);
            gScaledResolve.backBuffer = true;
        }
    }
    // The same condition decides in SetupD3D11SwapChain whether the chain gets shader-input usage;
    // without that usage its buffer cannot have a shader view.
    if (GetD3D11FeatureLevelIndex() >= 3)
    {
        for (int eye = 0; eye < gEyeCount; ++eye)
        {
            RenderColorSurfaceD3D11& surface = gEngineBackBuffers[eye];
            if (surface.shaderResourceView != nullptr)
                continue; // the intermediate texture made its own
            D3D11_SHADER_RESOURCE_VIEW_DESC desc;
            desc.Format = gSwapFormat;
            // Only a surface that wraps the stereo swap chain directly is a slice of an array; an
            // intermediate texture is a plain one for each eye.
            desc.ViewDimension = ViewDimension(surface.samples, gEyeCount == 2 && !gIntermediate);
            desc.MostDetailedMip = 0;
            desc.MipLevels = 1;
            desc.FirstArraySlice = gEyeCount == 2 && !gIntermediate ? static_cast<UINT>(eye) : 0;
            desc.ArraySize = 1;
            if (FAILED(device->CreateShaderResourceView(surface.texture, &desc, &surface.shaderResourceView)))
                return false;
            SetD3D11DebugName(surface.shaderResourceView,
                              SizeName("SwapChain-BackBuffer-SRV-%dx%d", surface.width, surface.height));
        }
    }
    // Depth follows the engine's surface, not the window's, because colour and depth targets bound
    // together must agree in size and sample count.
    for (int eye = 0; eye < gEyeCount; ++eye)
    {
        RenderDepthSurfaceD3D11& depth = gDepthSurfaces[eye];
        depth.width = gEngineBackBuffers[eye].width;
        depth.height = gEngineBackBuffers[eye].height;
        depth.samples = gEngineBackBuffers[eye].samples;
        depth.backBuffer = true;
        depth.depthFormat = 2;
        if (!CreateD3D11DepthSurface(depth))
            return false;
    }
    // Leaves eye 0 bound with a matching viewport, which also replaces the bindings that releasing
    // the old buffers removed.
    RestoreBackBufferTargets(0);
    return true;
}
// Resizes the swap chain's buffers. A refused resize (a buffer still referenced elsewhere)
// leaves the old buffers in place: the failure is logged and the size actually in effect is
// answered, so the surfaces describe the buffers they wrap.
void ResizeSwapChainBuffers(UINT count, int width, int height, DXGI_FORMAT format, int* actualWidth,
                            int* actualHeight)
{
    // The flag has to repeat the one given when the chain was created, since ResizeBuffers cannot
    // add or drop mode switching.
    const HRESULT result =
        gSwapChain->ResizeBuffers(count, static_cast<UINT>(width), static_cast<UINT>(height), format,
                                  DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH);
    if (FAILED(result))
        printf_console("d3d11: swap chain ResizeBuffers failed (0x%08x)\n", static_cast<unsigned>(result));
    DXGI_SWAP_CHAIN_DESC desc;
    gSwapChain->GetDesc(&desc);
    *actualWidth = static_cast<int>(desc.BufferDesc.Width);
    *actualHeight = static_cast<int>(desc.BufferDesc.Height);
}
} // namespace

// A linear search is enough for the short list. Null means that this exact key has no view, and
// the caller decides whether to fall back to another key.
ID3D11RenderTargetView* RenderColorSurfaceD3D11::FindView(std::uint32_t key) const
{
    for (const auto& entry : renderTargetViews)
        if (entry.first == key)
            return entry.second;
    return nullptr;
}

// A negative arraySlice means the texture is not an array; zero or more selects that slice. Views
// are appended, so calling this twice without a release leaves duplicates, of which FindView
// returns the first.
bool CreateD3D11ColorSurfaceViews(RenderColorSurfaceD3D11& surface, int arraySlice)
{
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr || surface.texture == nullptr)
        return false;
    for (const bool secondary : {false, true})
    {
        D3D11_RENDER_TARGET_VIEW_DESC desc;
        desc.Format = (surface.flags & kSurfaceCreateSRGB) != 0 && !secondary
                          ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB
                          : DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.ViewDimension = ViewDimension(surface.samples, arraySlice >= 0);
        desc.FirstArraySlice = arraySlice >= 0 ? static_cast<UINT>(arraySlice) : 0;
        ID3D11RenderTargetView* view = nullptr;
        if (FAILED(device->CreateRenderTargetView(surface.texture, &desc, &view)))
            return false;
        surface.renderTargetViews.emplace_back(secondary ? kD3D11SecondaryViewKey : 0u, view);
    }
    return true;
}

// Reads width, height, samples and flags from the surface and fills in the texture, both target
// views and the shader view. On failure the parts already made stay in the surface until
// ReleaseD3D11ColorSurface.
bool CreateD3D11RenderTexture(RenderColorSurfaceD3D11& surface)
{
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr)
        return false;
    D3D11_TEXTURE2D_DESC desc;
    desc.Width = static_cast<UINT>(surface.width);
    desc.Height = static_cast<UINT>(surface.height);
    desc.Format = DXGI_FORMAT_R8G8B8A8_TYPELESS; // read and written as sRGB or not
    desc.SampleDesc.Count = static_cast<UINT>(surface.samples);
    desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    if (FAILED(device->CreateTexture2D(&desc, nullptr, &surface.texture)))
        return false;
    SetD3D11DebugName(surface.texture, SizeName("RenderTexture-%dx%d", surface.width, surface.height));
    if (!CreateD3D11ColorSurfaceViews(surface, -1))
        return false;
    D3D11_SHADER_RESOURCE_VIEW_DESC view;
    // A typeless texture has no readable format of its own, so the view must name one. The sRGB
    // form makes the hardware convert samples to linear values on read.
    view.Format = (surface.flags & kSurfaceCreateSRGB) != 0 ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB
                                                            : DXGI_FORMAT_R8G8B8A8_UNORM;
    view.ViewDimension = ViewDimension(surface.samples, false);
    return SUCCEEDED(device->CreateShaderResourceView(surface.texture, &view, &surface.shaderResourceView));
}

// Depth and stencil share one texture, 24 bits and 8 bits. Its bind flags allow depth-stencil use
// alone, so no shader view is made here.
bool CreateD3D11DepthSurface(RenderDepthSurfaceD3D11& surface)
{
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr)
        return false;
    D3D11_TEXTURE2D_DESC desc;
    desc.Width = static_cast<UINT>(surface.width);
    desc.Height = static_cast<UINT>(surface.height);
    desc.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    desc.SampleDesc.Count = static_cast<UINT>(surface.samples);
    desc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    if (FAILED(device->CreateTexture2D(&desc, nullptr, &surface.texture)))
        return false;
    D3D11_DEPTH_STENCIL_VIEW_DESC view;
    view.ViewDimension = ViewDimension(surface.samples, false);
    return SUCCEEDED(device->CreateDepthStencilView(surface.texture, &view, &surface.depthStencilView));
}

// Drops the device objects but keeps size, format, flags and texture ID, so the same surface can
// be filled again by a later create call.
void ReleaseD3D11ColorSurface(RenderColorSurfaceD3D11& surface)
{
    SafeRelease(&surface.texture);
    SafeRelease(&surface.shaderResourceView);
    SafeRelease(&surface.mipsView);
    for (auto& entry : surface.renderTargetViews)
        SafeRelease(&entry.second);
    surface.renderTargetViews.clear();
    surface.renderTargetViews.shrink_to_fit();
}

void ReleaseD3D11DepthSurface(RenderDepthSurfaceD3D11& surface)
{
    SafeRelease(&surface.texture);
    SafeRelease(&surface.depthStencilView);
    SafeRelease(&surface.shaderResourceView);
}

// Has to run before the swap chain's buffers are resized: DXGI refuses ResizeBuffers while a
// texture or view still refers to them.
void ReleaseD3D11BackBuffers()
{
    // Both eyes are released whatever gEyeCount says, since the surfaces may come from an earlier
    // stereo set-up.
    for (int eye = 0; eye < 2; ++eye)
    {
        ReleaseD3D11DepthSurface(gDepthSurfaces[eye]);
        ReleaseD3D11ColorSurface(gSwapChainSurfaces[eye]);
        ReleaseD3D11ColorSurface(gEngineBackBuffers[eye]);
    }
    ReleaseD3D11ColorSurface(gScaledResolve);
    // Targets bound on the context hold references of their own, so releasing the surfaces alone
    // would not free the buffers.
    if (ID3D11DeviceContext* context = GetD3D11Context())
        context->OMSetRenderTargets(0, nullptr, nullptr);
    // The surfaces are globals whose addresses do not change when they are filled again. Without
    // this reset, a later bind of the same pointers would look like a repeat and be skipped.
    gActiveTargets = D3D11ActiveTargets();
}

namespace
{
// The sample count the back buffer gets: the one asked for (the display set-up already fitted it to video
// memory), lowered to one the device supports.
int ChooseSampleCount(int antiAliasing, bool linear)
{
    int samples = antiAliasing;
    const std::uint32_t mask = SupportedSampleMask(linear);
    // Steps down to the nearest supported count. Asked for 8 with a mask of 22 (1, 2 and 4
    // samples), it passes 7, 6 and 5 and stops at 4. The test against 32 comes first because
    // shifting a 32-bit value by 32 or more is undefined.
    while (samples > 1 && (samples >= 32 || (mask & (1u << samples)) == 0))
        --samples;
    // A request of 0, meaning no anti-aliasing, skips the loop and becomes 1 here, as a texture
    // needs at least one sample.
    if (samples < 1)
        samples = 1;
    return samples;
}

// The swap chain's own sample count; the engine draws into intermediate surfaces when the window and the back
// buffer differ in size, or when a stereo swap chain cannot hold the samples.
int ChooseSwapChainSamples(int windowWidth, int windowHeight, int backBufferWidth, int backBufferHeight,
                           bool stereo, int samples)
{
    int swapSamples = samples;
    // Also sets gSizeDiffers and gIntermediate, so it must run before DescribeBackBuffers. A
    // 1920x1080 window with a 1280x720 back buffer at 4 samples gives a one-sample swap chain and
    // 4-sample intermediates; with equal sizes and no stereo the chain itself gets the 4 samples.
    if (windowWidth == backBufferWidth && windowHeight == backBufferHeight)
    {
        gSizeDiffers = false;
        gIntermediate = stereo && samples > 1;
        if (gIntermediate)
            swapSamples = 1;
    }
    else
    {
        gSizeDiffers = true;
        gIntermediate = true;
        swapSamples = 1;
    }
    return swapSamples;
}

// Writes descriptions only and creates nothing. It reads gEyeCount and gIntermediate, so both must
// be settled first.
void DescribeBackBuffers(bool linear, int windowWidth, int windowHeight, int backBufferWidth,
                         int backBufferHeight, int samples, int swapSamples)
{
    for (int eye = 0; eye < gEyeCount; ++eye)
    {
        RenderColorSurfaceD3D11& engine = gEngineBackBuffers[eye];
        // Just this one bit is changed, so other flags on the surface survive a change of colour
        // space.
        if (linear)
            engine.flags |= kSurfaceCreateSRGB;
        else
            engine.flags &= ~kSurfaceCreateSRGB;
        if (gIntermediate)
        {
            RenderColorSurfaceD3D11& swap = gSwapChainSurfaces[eye];
            swap.width = windowWidth;
            swap.height = windowHeight;
            swap.samples = swapSamples;
            swap.format = 0;
            swap.backBuffer = false;
        }
        engine.width = backBufferWidth;
        engine.height = backBufferHeight;
        engine.samples = samples;
        engine.format = 0;
        engine.backBuffer = true;
    }
}

// A new swap chain: made through the newer factory where there is one, else the older way (which cannot make
// a stereo one).
bool CreateSwapChain(ID3D11Device* native, IDXGIFactory* factory, win32::HWND window, int windowWidth,
                     int windowHeight, int refreshRate, bool fullscreen, bool stereo, int swapSamples,
                     UINT usage, IDXGIOutput* output)
{
    IDXGIFactory2* factory2 = GetDXGIFactory2();
    // Starts as a failure, so that without the newer factory the older path below is taken.
    HRESULT result = E_FAIL;
    if (factory2 != nullptr)
    {
        DXGI_SWAP_CHAIN_DESC1 desc;
        desc.Width = static_cast<UINT>(windowWidth);
        desc.Height = static_cast<UINT>(windowHeight);
        desc.Format = gSwapFormat;
        desc.Stereo = stereo;
        desc.SampleDesc = DXGI_SAMPLE_DESC{static_cast<UINT>(swapSamples), 0};
        desc.BufferUsage = usage;
        // Stereo works only with the flip model, which needs at least two buffers; the mono chain
        // uses the discard model, which can be multisampled and manages with one.
        desc.BufferCount = stereo ? 2 : 1;
        desc.Scaling = 0;
        desc.SwapEffect = stereo ? DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL : DXGI_SWAP_EFFECT_DISCARD;
        desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
        DXGI_SWAP_CHAIN_FULLSCREEN_DESC fullscreenDesc;
        fullscreenDesc.RefreshRate = DXGI_RATIONAL{static_cast<UINT>(refreshRate), 1};
        // The chain starts windowed even when fullscreen was asked for; the switch is made by
        // SetFullscreenState at the end, once the chain exists.
        fullscreenDesc.Windowed = true;
        result =
            factory2->CreateSwapChainForHwnd(native, window, &desc, &fullscreenDesc, nullptr, &gSwapChain1);
        if (SUCCEEDED(result))
            result = gSwapChain1->QueryInterface(IID_IDXGISwapChain, reinterpret_cast<void**>(&gSwapChain));
        // Covers a failed QueryInterface as well, so gSwapChain1 does not stay set beside a chain
        // made the older way.
        if (FAILED(result))
            SafeRelease(&gSwapChain1);
    }
    if (FAILED(result))
    {
        if (stereo)
        {
            printf_console("d3d11: stereo swap chain could not be created (0x%08x)\n",
                           static_cast<unsigned>(result));
            return false;
        }
        DXGI_SWAP_CHAIN_DESC desc;
        desc.BufferDesc.Width = static_cast<UINT>(windowWidth);
        desc.BufferDesc.Height = static_cast<UINT>(windowHeight);
        desc.BufferDesc.Format = gSwapFormat;
        desc.BufferDesc.RefreshRate = DXGI_RATIONAL{static_cast<UINT>(refreshRate), 1};
        desc.SampleDesc = DXGI_SAMPLE_DESC{static_cast<UINT>(swapSamples), 0};
        desc.BufferUsage = usage;
        desc.BufferCount = 1;
        desc.OutputWindow = window;
        desc.Windowed = true;
        desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
        desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
        result = factory->CreateSwapChain(native, &desc, &gSwapChain);
        if (FAILED(result))
        {
            printf_console("d3d11: swap chain could not be created (0x%08x)\n",
                           static_cast<unsigned>(result));
            return false;
        }
    }
    // Keeps DXGI from watching the window's messages and from switching modes on Alt+Enter by
    // itself.
    factory->MakeWindowAssociation(window, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);
    if (fullscreen)
        gSwapChain->SetFullscreenState(true, output);
    return true;
}

// The swap chain kept: its target takes the new mode, its buffers the window's size.
void ResizeSwapChain(int windowWidth, int windowHeight, int refreshRate, bool fullscreen, IDXGIOutput* output)
{
    DXGI_MODE_DESC mode;
    mode.Width = static_cast<UINT>(windowWidth);
    mode.Height = static_cast<UINT>(windowHeight);
    mode.RefreshRate = DXGI_RATIONAL{static_cast<UINT>(refreshRate), 1};
    mode.Format = gSwapFormat;
    // The target takes the new size before the fullscreen switch, so the switch already finds the
    // wanted mode.
    gSwapChain->ResizeTarget(&mode);
    // DXGI accepts an output only when entering fullscreen; for windowed mode it must be null.
    gSwapChain->SetFullscreenState(fullscreen, fullscreen ? output : nullptr);
    if (fullscreen)
    {
        // Once fullscreen, the size is asked for again with a refresh rate of 0/0, which names no
        // particular rate.
        mode.RefreshRate = DXGI_RATIONAL{0, 0};
        gSwapChain->ResizeTarget(&mode);
    }
    int actualWidth = windowWidth, actualHeight = windowHeight;
    // The buffers come last, after the mode changes, so they are sized for the final state. The
    // count matches creation: two buffers for stereo, one otherwise.
    ResizeSwapChainBuffers(static_cast<UINT>(gEyeCount), windowWidth, windowHeight, gSwapFormat, &actualWidth,
                           &actualHeight);
    // A refused resize leaves the old size in effect, so the surface that wraps the buffer takes
    // the size reported back rather than the one asked for.
    for (int eye = 0; eye < gEyeCount; ++eye)
    {
        RenderColorSurfaceD3D11& surface = gIntermediate ? gSwapChainSurfaces[eye] : gEngineBackBuffers[eye];
        surface.width = actualWidth;
        surface.height = actualHeight;
    }
}

// Clears the window-side surfaces, not the textures the engine draws into. Without intermediates
// their view lists are empty and nothing would be cleared.
void ClearIntermediateSurfaces()
{
    const float clear[4] = {0, 0, 0, 0};
    for (int eye = 0; eye < gEyeCount; ++eye)
        for (const auto& entry : gSwapChainSurfaces[eye].renderTargetViews)
            GetD3D11Context()->ClearRenderTargetView(entry.second, clear);
}
} // namespace

bool SetupD3D11SwapChain(GfxDevice& device, win32::HWND window, int windowWidth, int windowHeight,
                         int backBufferWidth, int backBufferHeight, int refreshRate, bool fullscreen,
                         bool stereo, int vSyncCount, int antiAliasing, int results[4])
{
    // Comes before any choice is made, because both resizing and replacing the chain need the old
    // buffer references gone.
    ReleaseD3D11BackBuffers();
    // Written before the first return, so the caller finds values here even when the call fails.
    results[0] = 4;
    results[1] = 4;
    results[2] = 4;
    results[3] = 0;
    gBackBufferWidth = backBufferWidth;
    gBackBufferHeight = backBufferHeight;
    ID3D11Device* native = GetD3D11Device();
    IDXGIFactory* factory = GetDXGIFactory();
    if (native == nullptr || factory == nullptr)
        return false;
    const bool linear = IsActiveColorSpaceLinear();

    const int samples = ChooseSampleCount(antiAliasing, linear);
    const int swapSamples =
        ChooseSwapChainSamples(windowWidth, windowHeight, backBufferWidth, backBufferHeight, stereo, samples);

    // ResizeBuffers cannot change the sample count, so a different count needs a new chain. Going
    // from 1 to 4 samples lands here; a change of size alone does not.
    if (gSwapChain != nullptr && gSwapChainSamples != swapSamples)
    {
        // DXGI does not allow a fullscreen swap chain to be released, so it goes back to windowed
        // first.
        gSwapChain->SetFullscreenState(false, nullptr);
        SafeRelease(&gSwapChain);
        SafeRelease(&gSwapChain1);
    }
    gSwapChainSamples = swapSamples;
    gSwapFormat = linear ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_UNORM;
    gSyncInterval = vSyncCount;
    gEyeCount = stereo ? 2 : 1;

    // Needs the eye count and the intermediate choice set above, and must precede the resize,
    // which may correct the sizes stored here.
    DescribeBackBuffers(linear, windowWidth, windowHeight, backBufferWidth, backBufferHeight, samples,
                        swapSamples);

    const UINT usage =
        DXGI_USAGE_RENDER_TARGET_OUTPUT | (GetD3D11FeatureLevelIndex() >= 3 ? DXGI_USAGE_SHADER_INPUT : 0);
    IDXGIOutput* output = GetD3D11FullscreenOutput();
    if (gSwapChain == nullptr)
    {
        if (!CreateSwapChain(native, factory, window, windowWidth, windowHeight, refreshRate, fullscreen,
                             stereo, swapSamples, usage, output))
            return false;
    }
    else
        ResizeSwapChain(windowWidth, windowHeight, refreshRate, fullscreen, output);

    if (gEngineBackBuffers[0].texture == nullptr && !CreateBackBufferViews(device))
        printf_console("d3d11: could not create the back-buffer views\n");

    if (gIntermediate)
        ClearIntermediateSurfaces();
    return true;
}

// The lighter path for a changed window size: sample count, eye count and the intermediate choice
// stay as the last set-up left them. Does nothing before a chain exists.
void ResizeD3D11SwapChainBuffers(GfxDevice& device, int width, int height)
{
    if (gSwapChain == nullptr)
        return;
    if (gDepthSurfaces[0].texture != nullptr)
        ReleaseD3D11BackBuffers();
    bool stereo = false;
    // Stereo can be read only through the DXGI 1.2 description; a chain made the older way is
    // never stereo.
    if (gSwapChain1 != nullptr)
    {
        DXGI_SWAP_CHAIN_DESC1 desc;
        gSwapChain1->GetDesc1(&desc);
        stereo = desc.Stereo;
    }
    const bool linear = IsActiveColorSpaceLinear();
    // Width and height are passed in as the request and come back as the size in effect, which the
    // lines below then use.
    ResizeSwapChainBuffers(stereo ? 2 : 1, width, height,
                           linear ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_UNORM, &width,
                           &height);
    for (int eye = 0; eye < gEyeCount; ++eye)
    {
        RenderColorSurfaceD3D11& surface = gIntermediate ? gSwapChainSurfaces[eye] : gEngineBackBuffers[eye];
        surface.width = width;
        surface.height = height;
        surface.samples = gSwapChainSamples;
        surface.format = 0;
        surface.backBuffer = true;
    }
    if (!CreateBackBufferViews(device))
        printf_console("d3d11: could not create the back-buffer views\n");
    gBackBufferWidth = width;
    gBackBufferHeight = height;
}

bool SetResolutionD3D11(GfxDevice* device, win32::HWND window, int windowWidth, int windowHeight,
                        bool exclusive, bool stereo, GfxDisplaySettings display, int results[4])
{
    if (device == nullptr)
        return false;
    return SetupD3D11SwapChain(*device, window, windowWidth, windowHeight, display.width, display.height,
                               display.refreshRate, exclusive, stereo, display.vSyncCount, display.samples,
                               results);
}

void ResizeSwapChainD3D11(GfxDevice* device, win32::HWND window, int width, int height)
{
    (void)window; // the swap chain knows its window
    if (device != nullptr)
        ResizeD3D11SwapChainBuffers(*device, width, height);
}

// Windowed mode comes first because a fullscreen chain must not be released; then the buffers'
// references and finally both interfaces of the chain.
void ShutdownD3D11SwapChain()
{
    if (gSwapChain != nullptr)
        gSwapChain->SetFullscreenState(false, nullptr);
    ReleaseD3D11BackBuffers();
    SafeRelease(&gSwapChain1);
    SafeRelease(&gSwapChain);
}

IDXGISwapChain* GetD3D11SwapChain()
{
    return gSwapChain;
}
int GetD3D11SyncInterval()
{
    return gSyncInterval;
}
int GetD3D11EyeCount()
{
    return gEyeCount;
}
int GetD3D11SwapChainSampleCount()
{
    return gSwapChainSamples;
}
bool IsD3D11BackBufferSizeDifferent()
{
    return gSizeDiffers;
}
bool IsD3D11BackBufferIntermediate()
{
    return gIntermediate;
}

void GetD3D11BackBufferSize(int* width, int* height)
{
    *width = gBackBufferWidth;
    *height = gBackBufferHeight;
}

// Null outside 0 and 1. Eye 1 gives a valid pointer in mono too, but its surface then has no
// texture.
RenderColorSurfaceD3D11* GetEngineBackBuffer(int eye)
{
    return eye >= 0 && eye < 2 ? &gEngineBackBuffers[eye] : nullptr;
}

// Without intermediates this is the very surface GetEngineBackBuffer returns;
// ResolveD3D11BackBuffers compares the two pointers to see that nothing needs resolving.
RenderColorSurfaceD3D11* GetSwapChainBackBuffer(int eye)
{
    if (eye < 0 || eye >= 2)
        return nullptr;
    return gIntermediate ? &gSwapChainSurfaces[eye] : &gEngineBackBuffers[eye];
}

// A resolve needs source and destination of equal size. When the window's size differs, the result
// therefore goes to the back-buffer-sized copy instead of the swap chain.
RenderColorSurfaceD3D11* GetResolveTarget(int eye)
{
    return gSizeDiffers ? &gScaledResolve : GetSwapChainBackBuffer(eye);
}

RenderDepthSurfaceD3D11* GetBackBufferDepthSurface(int eye)
{
    return eye >= 0 && eye < 2 ? &gDepthSurfaces[eye] : nullptr;
}

void SetD3D11LetterboxQuery(D3D11LetterboxQuery query)
{
    gLetterboxQuery = query;
}

// With no query installed it answers false and leaves the four outputs untouched.
bool GetD3D11LetterboxRect(int* x, int* y, int* width, int* height)
{
    return gLetterboxQuery != nullptr && gLetterboxQuery(x, y, width, height);
}

const D3D11ActiveTargets& GetD3D11ActiveTargets()
{
    return gActiveTargets;
}

// Returns true only when it has bound something: a repeat without `force`, or a missing context,
// gives false. `colors` is read up to colorCount, so it may be null when the count is 0.
bool SetD3D11RenderTargets(int colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                           int mipLevel, int cubeFace, bool force, bool linear)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr)
        return false;
    // Clamped before the comparison below, so that a mip level of -1 and one of 0 count as the
    // same request.
    colorCount = colorCount < 0                            ? 0
                 : colorCount > kMaxSupportedRenderTargets ? kMaxSupportedRenderTargets
                                                           : colorCount;
    cubeFace = cubeFace < 0 ? 0 : cubeFace > 5 ? 5 : cubeFace;
    mipLevel = mipLevel < 0 ? 0 : mipLevel;
    bool same = colorCount == gActiveTargets.colorCount && depth == gActiveTargets.depth &&
                linear == gActiveTargets.linear && mipLevel == gActiveTargets.mipLevel &&
                cubeFace == gActiveTargets.cubeFace;
    for (int i = 0; same && i < colorCount; ++i)
        same = colors[i] == gActiveTargets.color[i];
    // The comparison does not cover the random-write slots or the views inside a surface; when
    // those changed, the caller has to pass `force`.
    if (same && !force)
        return false;
    ID3D11RenderTargetView* views[kMaxSupportedRenderTargets] = {};
    const std::uint32_t key = D3D11RenderTargetViewKey(mipLevel, cubeFace, linear);
    for (int i = 0; i < colorCount; ++i)
    {
        RenderSurfaceBase* surface = colors[i];
        // A null entry or a depth surface leaves its slot empty without shifting the slots after
        // it.
        if (surface == nullptr || !surface->colorSurface)
            continue;
        const RenderColorSurfaceD3D11* color = static_cast<const RenderColorSurfaceD3D11*>(surface);
        views[i] = color->FindView(key);
        // Back buffers and displays keep one view pair for the whole surface.
        if (views[i] == nullptr && surface->backBuffer)
            views[i] = color->FindView(linear ? kD3D11SecondaryViewKey : 0u);
    }
    ID3D11DepthStencilView* depthView = depth != nullptr && !depth->colorSurface
                                            ? static_cast<RenderDepthSurfaceD3D11*>(depth)->depthStencilView
                                            : nullptr;
    int highest = -1;
    for (int slot = 0; slot < kMaxSupportedRenderTargets; ++slot)
        if (gRandomWrite[slot] != 0 || gRandomWriteBuffers[slot] != 0)
            highest = slot;
    // Render targets and random-write views share one row of output slots, and targets come first.
    // With 1 colour target and slots 1 and 2 in use, highest is 2, so two views are bound from
    // slot 1 on. With 3 targets the same slots are covered, and the plain call is used.
    if (highest < colorCount)
        context->OMSetRenderTargets(static_cast<UINT>(colorCount), views, depthView);
    else
    {
        ID3D11UnorderedAccessView* uavs[kMaxSupportedRenderTargets] = {};
        // A zero restarts the hidden counter of an append or counter buffer at each bind; other
        // views ignore it.
        const UINT initialCounts[kMaxSupportedRenderTargets] = {};
        for (int slot = colorCount; slot <= highest; ++slot)
        {
            const TextureRecordD3D11* record =
                gRandomWrite[slot] != 0 ? FindTextureRecordD3D11(gRandomWrite[slot]) : nullptr;
            // The array starts at the first slot after the colour targets, so slot 2 with one
            // target lands at index 1. An empty slot between used ones stays null.
            uavs[slot - colorCount] = record != nullptr ? record->unorderedAccessView : nullptr;
            if (gRandomWriteBuffers[slot] != 0 && gBufferViewLookup != nullptr)
                uavs[slot - colorCount] = gBufferViewLookup(gRandomWriteBuffers[slot]);
        }
        context->OMSetRenderTargetsAndUnorderedAccessViews(
            static_cast<UINT>(colorCount), views, depthView, static_cast<UINT>(colorCount),
            static_cast<UINT>(highest - colorCount + 1), uavs, initialCounts);
    }
    // Leaving a target whose mip levels are made automatically: they are made now.
    RenderSurfaceBase* previous = gActiveTargets.colorCount > 0 ? gActiveTargets.color[0] : nullptr;
    // Runs after the new targets are bound, when the old texture is no longer the first output and
    // can be read to fill its smaller levels. Just the first colour target is considered, and it
    // must carry both mipmap flags.
    if (previous != nullptr && previous->colorSurface && (colorCount == 0 || colors[0] != previous) &&
        (previous->flags & kSurfaceCreateMipmap) != 0 && (previous->flags & kSurfaceCreateAutoGenMips) != 0)
    {
        const RenderColorSurfaceD3D11* mipped = static_cast<const RenderColorSurfaceD3D11*>(previous);
        if (mipped->mipsView != nullptr)
            context->GenerateMips(mipped->mipsView);
    }
    // Starting from a fresh record drops entries beyond the new colorCount. A recorded surface
    // must stay alive until the next call, which reads the flags of the first one.
    gActiveTargets = D3D11ActiveTargets();
    for (int i = 0; i < colorCount; ++i)
        gActiveTargets.color[i] = colors[i];
    gActiveTargets.depth = depth;
    gActiveTargets.colorCount = colorCount;
    gActiveTargets.mipLevel = mipLevel;
    gActiveTargets.cubeFace = cubeFace;
    gActiveTargets.linear = linear;
    return true;
}

// Records the choice without touching the context. It takes effect at the next
// SetD3D11RenderTargets that is not skipped as a repeat. Texture 0 empties the slot.
void SetD3D11RandomWriteTexture(int slot, TextureID texture)
{
    if (slot < 0 || slot >= kMaxSupportedRenderTargets)
        return;
    gRandomWrite[slot] = texture;
    gRandomWriteBuffers[slot] = 0;
}

void SetD3D11RandomWriteBufferLookup(D3D11BufferViewLookup lookup)
{
    gBufferViewLookup = lookup;
}

// Takes effect like a random-write texture does. The view is looked up at bind time, so a lookup
// function must be installed by then, or the slot is bound as null.
void SetD3D11RandomWriteBuffer(int slot, ComputeBufferID buffer)
{
    if (slot < 0 || slot >= kMaxSupportedRenderTargets)
        return;
    gRandomWriteBuffers[slot] = buffer;
    gRandomWrite[slot] = 0;
}

bool ClearD3D11RandomWriteTargets()
{
    // Asked before the arrays are emptied; afterwards the answer would be false every time. True
    // tells the caller that views may still be bound on the context.
    const bool used = HasD3D11RandomWriteTargets();
    for (TextureID& texture : gRandomWrite)
        texture = 0;
    for (ComputeBufferID& buffer : gRandomWriteBuffers)
        buffer = 0;
    return used;
}

bool HasD3D11RandomWriteTargets()
{
    for (int slot = 0; slot < kMaxSupportedRenderTargets; ++slot)
        if (gRandomWrite[slot] != 0 || gRandomWriteBuffers[slot] != 0)
            return true;
    return false;
}

void RestoreBackBufferTargets(int eye)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr || eye < 0 || eye >= 2)
        return;
    RenderSurfaceBase* color = &gEngineBackBuffers[eye];
    // Forced, because the same pointers may wrap newly made views. The current `linear` choice is
    // carried over, so restoring the targets does not change how colours are written.
    SetD3D11RenderTargets(1, &color, &gDepthSurfaces[eye], 0, 0, true, gActiveTargets.linear);
    // The viewport may still have the size of another target, so it is set to cover this whole
    // surface.
    D3D11_VIEWPORT viewport;
    viewport.Width = static_cast<float>(gEngineBackBuffers[eye].width);
    viewport.Height = static_cast<float>(gEngineBackBuffers[eye].height);
    context->RSSetViewports(1, &viewport);
}

// Eyes drawn straight into the swap chain, or with one sample, are skipped: there is nothing to
// average.
void ResolveD3D11BackBuffers()
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr)
        return;
    for (int eye = 0; eye < gEyeCount; ++eye)
    {
        RenderColorSurfaceD3D11& source = gEngineBackBuffers[eye];
        RenderColorSurfaceD3D11* target = GetSwapChainBackBuffer(eye);
        if (target == &source || source.texture == nullptr || source.samples <= 1)
            continue;
        RenderColorSurfaceD3D11* resolve = GetResolveTarget(eye);
        const bool intoSwapChain = resolve == target;
        // With a single mip level the subresource index equals the array slice, so in stereo eye 1
        // resolves into subresource 1 of the swap chain's buffer. The scaled copy is a plain
        // texture and takes index 0. The format must be named because the intermediate texture is
        // typeless.
        context->ResolveSubresource(resolve->texture, intoSwapChain ? static_cast<UINT>(eye) : 0,
                                    source.texture, 0,
                                    (source.flags & kSurfaceCreateSRGB) != 0 ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB
                                                                             : DXGI_FORMAT_R8G8B8A8_UNORM);
    }
}
