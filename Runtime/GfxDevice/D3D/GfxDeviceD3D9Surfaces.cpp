// The Direct3D 9 device's render-surface resolve and the sample counts its render targets
// can have.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D9Caps.h"
#include "Runtime/GfxDevice/D3D/D3D9Formats.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D9.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <cstdio>

using namespace d3d;

// Walks down from the requested count and returns the first one the adapter accepts for this
// format and window mode. With 8 asked for and 8 to 5 refused, 4 is tried next and returned if it
// passes. A request below 1 skips the loop and gives 0.
int GetSupportedSampleCountD3D9(int samples, D3DFORMAT format)
{
    IDirect3D9* object = GetD3D9Object();
    // Windowed unless the display record the device applied last is full screen.
    const GfxDeviceD3D9* device = GetGfxDeviceD3D9();
    // The && binds tighter than the ?:, so having no device also counts as windowed. Direct3D
    // answers the multisample question separately for windowed and full-screen use, hence the
    // flag.
    const std::int32_t windowed = device != nullptr && device->GetDisplaySettings().fullScreen ? 0 : 1;
    for (int count = samples; count >= 1; --count)
    {
        const std::uint32_t type = SampleCountToD3D(count);
        if (type == D3DMULTISAMPLE_NONE)
            return 1; // one sample always works
        // With no Direct3D object, counts are passed over until one maps to D3DMULTISAMPLE_NONE.
        // The last argument is null because the number of quality levels isn't needed: the
        // surfaces below are created with quality 0.
        if (object != nullptr &&
            SUCCEEDED(object->CheckDeviceMultiSampleType(GetD3D9AdapterIndex(), GetD3D9DeviceType(), format,
                                                         windowed, type, nullptr)))
            return count;
    }
    return 0;
}

// Copies one colour surface onto another of the same kind, format and size. The null test comes
// first in the chain because the later checks read both records. A mismatch logs one message and
// leaves the destination as it was.
void GfxDeviceD3D9::ResolveColorSurface(RenderSurfaceHandle sourceHandle,
                                        RenderSurfaceHandle destinationHandle)
{
    RenderSurfaceD3D9* source = static_cast<RenderSurfaceD3D9*>(sourceHandle.object);
    RenderSurfaceD3D9* destination = static_cast<RenderSurfaceD3D9*>(destinationHandle.object);
    const auto fail = [](const char* message) { ZELVA_LOG_AT_LINE(message, 0, 512, 0); };
    if (source == nullptr || destination == nullptr || !source->colorSurface || !destination->colorSurface)
        return fail("RenderTexture: Resolving non-color surfaces.");
    if (source->surface == nullptr || destination->surface == nullptr)
        return fail("RenderTexture: Resolving NULL surfaces.");
    if (source->dim != destination->dim)
        return fail("RenderTexture: Resolving surfaces of different types.");
    if (source->format != destination->format)
        return fail("RenderTexture: Resolving surfaces of different formats.");
    if (source->width != destination->width || source->height != destination->height)
        return fail("RenderTexture: Resolving surfaces of different sizes.");
    // Null rectangles mean the whole surface on both sides. The sizes were just found equal, so
    // nothing is scaled and no filter is needed.
    if (IDirect3DDevice9* device = GetD3DDevice())
        device->StretchRect(source->surface, nullptr, destination->surface, nullptr, D3DTEXF_NONE);
}

// ---- Creation ----

namespace
{
// snprintf cuts the text to the buffer, so a long error string is shortened rather than written
// past the 160 bytes.
void LogRenderTextureError(const char* what, HRESULT result)
{
    char message[160];
    std::snprintf(message, sizeof(message), "RenderTexture creation error: %s failed [%s]", what,
                  GetD3D9ErrorText(result));
    ErrorString(message);
}
} // namespace

// Makes the native objects for a record whose size, format, samples and flags are already set. A
// record without a texture ID gets a plain render target, which may be multisampled; one with an
// ID and no texture yet gets a single-sampled 2D or cube texture. After false the caller must drop
// the record.
bool CreateColorSurfaceD3D9(RenderColorSurfaceD3D9& record)
{
    IDirect3DDevice9* device = GetD3DDevice();
    if (device == nullptr)
        return false;
    const bool noColor = (record.flags & kSurfaceCreateNeverUsed) != 0;
    if (record.textureID == 0 || record.texture != nullptr)
    {
        D3DFORMAT format = GetD3D9RenderTextureFormat(record.format);
        std::uint32_t samples = D3DMULTISAMPLE_NONE;
        // A colour surface that is never used takes the NULL driver format where there is one,
        // which needs no real colour memory. Otherwise an ordinary format stands in, because
        // Direct3D 9 wants a colour target in slot 0 even for depth-only drawing.
        if (noColor)
            format = GetD3D9Caps().nullFormat ? D3DFMT_NULL : D3DFMT_A8R8G8B8;
        else
            samples = SampleCountToD3D(GetSupportedSampleCountD3D9(record.samples, format));
        const HRESULT result = device->CreateRenderTarget(static_cast<std::uint32_t>(record.width),
                                                          static_cast<std::uint32_t>(record.height), format,
                                                          samples, 0, 0, &record.surface, nullptr);
        if (FAILED(result))
        {
            // The caller runs ReleaseNative on a failed record, so the field must hold null and
            // not whatever the failed call left there.
            record.surface = nullptr;
            LogRenderTextureError("CreateRenderTarget", result);
            return false;
        }
        return true;
    }
    const D3DFORMAT format = GetD3D9RenderTextureFormat(record.format);
    std::uint32_t usage = D3DUSAGE_RENDERTARGET;
    std::uint32_t levels = 1;
    if ((record.flags & kSurfaceCreateMipmap) != 0 && !IsDepthRTFormat(record.format))
    {
        // With automatic generation the level count stays 1, since Direct3D 9 takes no more than
        // that with this usage and keeps the sublevels itself. Otherwise the full chain is
        // allocated, and each level can be bound through the mip argument of
        // BindRenderTargetsD3D9.
        if ((record.flags & kSurfaceCreateAutoGenMips) != 0)
            usage |= D3DUSAGE_AUTOGENMIPMAP;
        else
            levels = static_cast<std::uint32_t>(CalculateMipMapCount3D(record.width, record.height, 1));
    }
    HRESULT result = D3DERR_INVALIDCALL;
    if (record.dim == kTexDim2D)
    {
        IDirect3DTexture9* texture = nullptr;
        result = device->CreateTexture(static_cast<std::uint32_t>(record.width),
                                       static_cast<std::uint32_t>(record.height), levels, usage, format,
                                       D3DPOOL_DEFAULT, &texture, nullptr);
        if (FAILED(result))
        {
            LogRenderTextureError("CreateTexture", result);
            return false;
        }
        record.texture = texture;
        // GetSurfaceLevel adds a reference, which the record holds beside the one on the texture.
        // Both have to be given up on release, because a default-pool resource still in use makes
        // a device reset fail.
        texture->GetSurfaceLevel(0, &record.surface);
    }
    else if (record.dim == kTexDimCube)
    {
        IDirect3DCubeTexture9* texture = nullptr;
        // Cube faces are square, so the width alone is passed and the record's height plays no
        // part.
        result = device->CreateCubeTexture(static_cast<std::uint32_t>(record.width), levels, usage, format,
                                           D3DPOOL_DEFAULT, &texture, nullptr);
        if (FAILED(result))
        {
            LogRenderTextureError("CreateCubeTexture", result);
            return false;
        }
        // No surface is stored for a cube. BindRenderTargetsD3D9 asks the texture for the wanted
        // face and level at bind time.
        record.texture = texture;
    }
    else
    {
        ErrorString("RenderTexture creation error: D3D9 only supports 2D or CUBE textures");
        return false;
    }
    // Registration comes last, so a failed creation leaves no ID that leads to a missing texture.
    // The plain render targets above return earlier and are not registered.
    RegisterRenderTextureD3D9(record.textureID, record.texture);
    return true;
}

// With a texture ID the depth becomes a 2D texture, whatever depthKind says, and has one sample
// because Direct3D 9 textures can't be multisampled. Without an ID, depthKind chooses a plain
// depth surface or none.
bool CreateDepthSurfaceD3D9(RenderDepthSurfaceD3D9& record, int depthKind)
{
    IDirect3DDevice9* device = GetD3DDevice();
    if (device == nullptr)
        return false;
    if (record.textureID != 0)
    {
        const D3D9CapsSection& section = GetD3D9Caps();
        // Shadow maps take D16. Other depth textures prefer INTZ, which also carries stencil bits,
        // and fall back to DF16, which doesn't.
        const D3DFORMAT format = (record.flags & kSurfaceCreateShadowmap) != 0 ? D3DFMT_D16
                                 : section.intz                                ? D3DFMT_INTZ
                                 : section.df16                                ? D3DFMT_DF16
                                                                               : D3DFMT_UNKNOWN;
        IDirect3DTexture9* texture = nullptr;
        const HRESULT result = device->CreateTexture(
            static_cast<std::uint32_t>(record.width), static_cast<std::uint32_t>(record.height), 1,
            D3DUSAGE_DEPTHSTENCIL, format, D3DPOOL_DEFAULT, &texture, nullptr);
        if (FAILED(result))
        {
            LogRenderTextureError("CreateTexture", result);
            return false;
        }
        record.texture = texture;
        texture->GetSurfaceLevel(0, &record.surface);
        RegisterRenderTextureD3D9(record.textureID, record.texture);
        return true;
    }
    // Kind 0 succeeds without making a surface. Binding a record whose surface is null turns the
    // depth buffer off.
    if (depthKind == 0)
        return true;
    const D3DFORMAT format = depthKind == 1 ? D3DFMT_D16 : D3DFMT_D24S8;
    // The sample count is looked up for the depth format itself, which may allow fewer samples
    // than a colour format. The 0 and 1 after it are the quality and the discard flag, which lets
    // the driver drop the contents once another depth surface is bound.
    const HRESULT result = device->CreateDepthStencilSurface(
        static_cast<std::uint32_t>(record.width), static_cast<std::uint32_t>(record.height), format,
        SampleCountToD3D(GetSupportedSampleCountD3D9(record.samples, format)), 0, 1, &record.surface,
        nullptr);
    if (FAILED(result))
    {
        record.surface = nullptr;
        LogRenderTextureError("CreateDepthStencilSurface", result);
        return false;
    }
    return true;
}

// The format is range-checked before it indexes the caps table. An empty handle reports every
// failure here; on success the handle carries a heap record that DestroyRenderSurface later frees.
RenderSurfaceHandle GfxDeviceD3D9::CreateRenderColorSurface(TextureID texture, int width, int height,
                                                            int samples, int, TextureDimension dimension,
                                                            RenderTextureFormat format, uint32_t createFlags)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.supportsRenderTextures || format < 0 || format >= kGraphicsCapsRenderTextureFormatCount ||
        !caps.supportsRenderTextureFormat[format])
        return RenderSurfaceHandle();
    RenderColorSurfaceD3D9* record = new RenderColorSurfaceD3D9();
    record->textureID = texture;
    record->width = width;
    record->height = height;
    record->samples = samples;
    record->dim = dimension;
    record->format = format;
    record->flags = createFlags;
    if (!CreateColorSurfaceD3D9(*record))
    {
        // Native objects are released while the record still points to them, then the record goes.
        record->ReleaseNative();
        delete record;
        return RenderSurfaceHandle();
    }
    return RenderSurfaceHandle(record);
}

// Follows the colour version but checks just the general render texture support. The dimension is
// ignored, since depth textures are made as 2D, and depthFormat is passed on as depthKind.
RenderSurfaceHandle GfxDeviceD3D9::CreateRenderDepthSurface(TextureID texture, int width, int height,
                                                            int samples, TextureDimension,
                                                            DepthBufferFormat depthFormat,
                                                            uint32_t createFlags)
{
    if (!GetGraphicsCaps().supportsRenderTextures)
        return RenderSurfaceHandle();
    RenderDepthSurfaceD3D9* record = new RenderDepthSurfaceD3D9();
    record->textureID = texture;
    record->width = width;
    record->height = height;
    record->samples = samples;
    record->format = depthFormat;
    record->flags = createFlags;
    if (!CreateDepthSurfaceD3D9(*record, depthFormat))
    {
        record->ReleaseNative();
        delete record;
        return RenderSurfaceHandle();
    }
    return RenderSurfaceHandle(record);
}

// ---- Binding ----

RenderColorSurfaceD3D9* GfxDeviceD3D9::BackBufferColorHandle()
{
    if (m_ColorHandle.width == 0)
    {
        m_ColorHandle.backBuffer = 1;
        m_ColorHandle.dim = kTexDim2D;
    }
    const RenderColorSurfaceD3D9& engine = GetD3D9BackBuffers().engineBackBuffer;
    m_ColorHandle.width = engine.width;
    m_ColorHandle.height = engine.height;
    m_ColorHandle.backBuffer = 1;
    return &m_ColorHandle;
}

// The depth partner of BackBufferColorHandle, sized from the colour back buffer too. Its address
// is what gets stored and compared; binding swaps it for the real record.
RenderDepthSurfaceD3D9* GfxDeviceD3D9::BackBufferDepthHandle()
{
    const RenderColorSurfaceD3D9& engine = GetD3D9BackBuffers().engineBackBuffer;
    m_DepthHandle.width = engine.width;
    m_DepthHandle.height = engine.height;
    m_DepthHandle.backBuffer = 1;
    return &m_DepthHandle;
}

bool GfxDeviceD3D9::BindRenderTargetsD3D9(int count, RenderSurfaceBase* const* colors,
                                          RenderSurfaceBase* depth, int mip, int face, bool force)
{
    count = count < 0 ? 0 : (count > 8 ? 8 : count);
    if (!force && depth == m_ActiveDepth && mip == m_ActiveMip && face == m_ActiveFace &&
        count == m_ActiveCount)
    {
        bool same = true;
        for (int i = 0; i < count; ++i)
            same = same && colors[i] == m_ActiveColors[i];
        if (same)
            return false;
    }
    IDirect3DDevice9* device = GetD3DDevice();
    if (device == nullptr)
        return false;
    RenderSurfaceBase* first = count > 0 ? colors[0] : nullptr;
    // Switches to the back buffer are left out of the statistic, as are changes made while the
    // timer isn't running.
    if (first != nullptr && !first->backBuffer && m_Stats.timerRunning)
        ++m_Stats.renderTargetChanges;
    const auto substitute = [this](RenderSurfaceBase* surface) -> RenderSurfaceD3D9*
    {
        if (surface == &m_ColorHandle)
            return m_RealBackColor != nullptr ? m_RealBackColor : &GetD3D9BackBuffers().engineBackBuffer;
        if (surface == &m_DepthHandle)
            return m_RealBackDepth != nullptr ? m_RealBackDepth : &GetD3D9BackBuffers().depth;
        return static_cast<RenderSurfaceD3D9*>(surface);
    };
    // Frees the slots the previous binding used beyond the new count. Going from 4 targets to 2
    // clears slots 2 and 3.
    for (int i = count; i < m_ActiveCount; ++i)
        device->SetRenderTarget(static_cast<std::uint32_t>(i), nullptr);
    RenderSurfaceD3D9* realColor = nullptr;
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceD3D9* record = substitute(colors[i]);
        if (i == 0)
            realColor = record;
        if (record == nullptr)
        {
            device->SetRenderTarget(static_cast<std::uint32_t>(i), nullptr);
            continue;
        }
        // Direct3D doesn't allow a texture to be read by a sampler while it is the render target,
        // so it is taken off the samplers first.
        if (record->textureID != 0)
            UnbindTextureFromSamplers(record->textureID);
        IDirect3DSurface9* surface = nullptr;
        bool taken = false;
        HRESULT result = S_OK;
        if (record->texture != nullptr && record->texture->GetType() == D3DRTYPE_CUBETEXTURE)
        {
            // SwitchToBackBuffer passes -1 for the face, and the clamp maps it to face 0.
            const int clamped = face < 0 ? 0 : (face > 5 ? 5 : face);
            result = static_cast<IDirect3DCubeTexture9*>(record->texture)
                         ->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(clamped),
                                             static_cast<std::uint32_t>(mip), &surface);
            taken = true;
        }
        else if (record->texture != nullptr && record->texture->GetType() == D3DRTYPE_TEXTURE)
        {
            result = static_cast<IDirect3DTexture9*>(record->texture)
                         ->GetSurfaceLevel(static_cast<std::uint32_t>(mip), &surface);
            taken = true;
        }
        else
            surface = record->surface;
        // A slot whose surface can't be had is logged and skipped, and the remaining targets are
        // still bound.
        if (surface == nullptr)
        {
            char message[128];
            std::snprintf(message, sizeof(message),
                          "RenderTexture error: failed to retrieve color surface [%s]",
                          GetD3D9ErrorText(result));
            ErrorString(message);
            continue;
        }
        result = device->SetRenderTarget(static_cast<std::uint32_t>(i), surface);
        if (FAILED(result))
        {
            char message[128];
            std::snprintf(message, sizeof(message), "RenderTexture error: failed to set render target [%s]",
                          GetD3D9ErrorText(result));
            ErrorString(message);
        }
        // Surfaces fetched from a texture came with a reference of their own, and the device holds
        // another after SetRenderTarget. A surface borrowed from the record must not be released
        // here.
        if (taken)
            surface->Release();
    }
    RenderSurfaceD3D9* realDepth = substitute(depth);
    if (realDepth != nullptr && realDepth->surface != nullptr)
    {
        if (realDepth->textureID != 0)
            UnbindTextureFromSamplers(realDepth->textureID);
        const HRESULT result = device->SetDepthStencilSurface(realDepth->surface);
        if (FAILED(result))
        {
            char message[128];
            std::snprintf(message, sizeof(message), "RenderTexture error: failed to set depth stencil [%s]",
                          GetD3D9ErrorText(result));
            ErrorString(message);
        }
        // The format is read from the surface itself, because the record's format field holds the
        // engine's value and not the one chosen at creation.
        D3DSURFACE_DESC desc{};
        realDepth->surface->GetDesc(&desc);
        SetD3D9DepthBinding(true, desc.Format);
    }
    else
    {
        device->SetDepthStencilSurface(nullptr);
        SetD3D9DepthBinding(false, D3DFMT_UNKNOWN);
    }
    // All eight entries are written, so slots past the count read as null in
    // GetActiveRenderColorSurface.
    for (int i = 0; i < 8; ++i)
        m_ActiveColors[i] = i < count ? colors[i] : nullptr;
    m_ActiveCount = count;
    m_ActiveDepth = depth;
    m_ActiveMip = mip;
    m_ActiveFace = face;
    if (first != nullptr && first->backBuffer)
    {
        m_RealBackColor = static_cast<RenderColorSurfaceD3D9*>(realColor);
        m_RealBackDepth = static_cast<RenderDepthSurfaceD3D9*>(realDepth);
        m_ActiveColors[0] = BackBufferColorHandle();
        m_ActiveDepth = BackBufferDepthHandle();
    }
    return true;
}

void GfxDeviceD3D9::SetRenderTargets(const RenderSurfaceSetup& setup)
{
    if (BindRenderTargetsD3D9(setup.colorCount, setup.color, setup.depth, setup.mipLevel, setup.cubemapFace,
                              (setup.flags & kRenderTargetForceBind) != 0))
        m_CurrentBlend = nullptr; // the colour write mask depends on the target
    bool sRGBTarget = false;
    for (int i = 0; i < m_ActiveCount; ++i)
        sRGBTarget = sRGBTarget ||
                     (m_ActiveColors[i] != nullptr && (m_ActiveColors[i]->flags & kSurfaceCreateSRGB) != 0);
    const bool backBuffer =
        m_ActiveCount > 0 && m_ActiveColors[0] != nullptr && m_ActiveColors[0]->backBuffer;
    // Writing sRGB is allowed if at least one target was created with the sRGB flag or the first
    // one is a back buffer. The request is applied again right after, so that the new setting
    // takes effect even if the binding itself didn't change.
    m_State.sRGBForbidden = !sRGBTarget && !backBuffer ? 1 : 0;
    SetSRGBWrite(m_State.sRGBRequested);
}

RenderSurfaceHandle GfxDeviceD3D9::GetActiveRenderColorSurface(int index)
{
    if (index < 0 || index >= 8)
        return RenderSurfaceHandle();
    // Slot 0 falls back to the back buffer when nothing has been bound; other empty slots give an
    // empty handle.
    return RenderSurfaceHandle(m_ActiveColors[index] != nullptr
                                   ? m_ActiveColors[index]
                                   : (index == 0 ? BackBufferColorHandle() : nullptr));
}

RenderSurfaceHandle GfxDeviceD3D9::GetActiveRenderDepthSurface()
{
    return RenderSurfaceHandle(m_ActiveDepth != nullptr ? m_ActiveDepth : BackBufferDepthHandle());
}

void GfxDeviceD3D9::SwitchToBackBuffer()
{
    RenderSurfaceBase* colors[1] = {BackBufferColorHandle()};
    BindRenderTargetsD3D9(1, colors, BackBufferDepthHandle(), 0, -1, true);
}

void GfxDeviceD3D9::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    RenderSurfaceD3D9* record = static_cast<RenderSurfaceD3D9*>(handle.object);
    if (record == nullptr)
        return;
    // Must come before SwitchToBackBuffer, which would otherwise bind the surface that is about to
    // be destroyed. With both fields null, substitute falls back to the engine's back buffer.
    if (record == m_RealBackColor || record == m_RealBackDepth)
    {
        m_RealBackColor = nullptr;
        m_RealBackDepth = nullptr;
    }
    bool active = record == m_ActiveDepth;
    for (int i = 0; i < m_ActiveCount; ++i)
        active = active || m_ActiveColors[i] == record;
    // The device has to let go of the surface before its native objects are released, so the
    // switch happens first.
    if (active)
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        SwitchToBackBuffer();
    }
    const bool registered = record->texture != nullptr || record->textureID != 0;
    record->ReleaseNative();
    if (registered && record->textureID != 0)
        UnregisterTextureD3D9(record->textureID);
    DeallocRenderSurface(record);
    // Clearing the caller's handle makes a second call on it return at the null check.
    handle.object = nullptr;
}

RenderSurfaceBase* GfxDeviceD3D9::AllocRenderSurface(bool colour)
{
    if (colour)
        return new RenderColorSurfaceD3D9();
    return new RenderDepthSurfaceD3D9();
}

// Assigns the whole Direct3D part of the record, then puts back the destination's colour marker,
// because DeallocRenderSurface uses it to choose the type to delete. A depth destination also
// keeps its own dimension.
void GfxDeviceD3D9::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    RenderSurfaceD3D9& to = static_cast<RenderSurfaceD3D9&>(*destination);
    const std::uint8_t kind = to.colorSurface;
    const TextureDimension dimension = to.dim;
    to = static_cast<const RenderSurfaceD3D9&>(*source);
    to.colorSurface = kind;
    if (kind == 0)
        to.dim = dimension;
}

void GfxDeviceD3D9::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    if (surface->colorSurface != 0)
        delete static_cast<RenderColorSurfaceD3D9*>(surface);
    else
        delete static_cast<RenderDepthSurfaceD3D9*>(surface);
}

void GfxDeviceD3D9::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle depthHandle)
{
    // The "RESZ" resolve: a point drawn with the depth texture on sampler 0 and the point
    // size set to the resolve code copies the bound multisampled depth into that texture.
    IDirect3DDevice9* device = GetD3DDevice();
    const RenderSurfaceD3D9* depth = static_cast<const RenderSurfaceD3D9*>(depthHandle.object);
    if (device == nullptr || depth == nullptr)
        return;
    device->SetRenderState(D3DRS_POINTSIZE, 0);
    GfxTextureParam binding;
    binding.samplerUnit = 0;
    binding.textureID = depth->textureID;
    SetTextures(kShaderFragment, 1, &binding);
    const float point[3] = {0.0f, 0.0f, 0.0f};
    // One vertex of three floats, so the stride is 12 bytes. The draw makes the device take up the
    // texture bound just above; the point size that starts the copy must be written after it.
    device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, point, 12);
    device->SetRenderState(D3DRS_POINTSIZE, 0x7FA05000u);
}

// Copies a rectangle of render target 0 into level 0 of a 2D colour texture. Nothing happens if
// the record's ID has no such texture.
void GfxDeviceD3D9::GrabIntoRenderTexture(RenderSurfaceHandle colorHandle, RenderSurfaceHandle, int x, int y,
                                          int width, int height)
{
    const RenderSurfaceD3D9* color = static_cast<const RenderSurfaceD3D9*>(colorHandle.object);
    IDirect3DDevice9* device = GetD3DDevice();
    if (color == nullptr || device == nullptr)
        return;
    IDirect3DSurface9* target = nullptr;
    if (FAILED(device->GetRenderTarget(0, &target)) || target == nullptr)
        return;
    D3DSURFACE_DESC desc{};
    target->GetDesc(&desc);
    const TextureRecordD3D9* record = GetTextureRecordD3D9(color->textureID);
    IDirect3DSurface9* level = nullptr;
    if (record != nullptr && record->texture != nullptr && record->texture->GetType() == D3DRTYPE_TEXTURE)
        static_cast<IDirect3DTexture9*>(record->texture)->GetSurfaceLevel(0, &level);
    if (level != nullptr)
    {
        const std::int32_t surfaceHeight = static_cast<std::int32_t>(desc.Height);
        // The caller counts y from the bottom and Direct3D from the top. On a surface 600 high, y
        // 100 and height 200 give top 300 and bottom 500.
        const win32::Rect source{x, surfaceHeight - y - height, x + width, surfaceHeight - y};
        device->StretchRect(target, &source, level, nullptr, D3DTEXF_NONE);
        level->Release();
    }
    // GetRenderTarget added a reference, given back here whether or not anything was copied.
    target->Release();
}
