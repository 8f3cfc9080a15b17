// Render surfaces, resolves, mip chains, blits and read-backs of the Direct3D 12 device.
// Mip levels of render textures are drawn on the GPU from the level above with the built-in
// blit programs when the texture stops being the render target; read-backs copy into a
// buffer of a read-back heap and wait for the GPU once.

#include "Runtime/GfxDevice/D3D/D3D12RenderSurfaces.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11Readback.h"
#include "Runtime/GfxDevice/D3D/D3D11Textures.h"
#include "Runtime/GfxDevice/D3D/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12Context.h"
#include "Runtime/GfxDevice/D3D/D3D12Helpers.h"
#include "Runtime/GfxDevice/D3D/D3D12Submission.h"
#include "Runtime/GfxDevice/D3D/D3D12Textures.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/VertexChannelsLayout.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace d3d;

namespace
{
// Entry for engine formats with no Direct3D 12 counterpart in the table. CreateRenderColorSurface
// and CreateResolveTexture recognise it by its typeless member being DXGI_FORMAT_UNKNOWN and then
// create nothing.
const D3D12RenderTextureFormats kD3D12NoFormat = {DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN,
                                                  DXGI_FORMAT_UNKNOWN};
// Indexed directly by the engine's render-texture format number, so the order of the rows is part
// of the contract: RenderTextureFormatOf returns 0, 2 and 20 and relies on finding RGBA8, half
// float and BGRA8 there. Each row holds the typeless resource format, the linear view format and
// the sRGB view format; where the third differs from the second the format has an sRGB variant,
// otherwise the linear view is repeated.
const D3D12RenderTextureFormats kD3D12RenderTargetFormats[22] = {
    {DXGI_FORMAT_R8G8B8A8_TYPELESS, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_D24_UNORM_S8_UINT},
    {DXGI_FORMAT_R16G16B16A16_TYPELESS, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT},
    {DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_D16_UNORM},
    kD3D12NoFormat,
    kD3D12NoFormat,
    kD3D12NoFormat,
    kD3D12NoFormat,
    {DXGI_FORMAT_R10G10B10A2_TYPELESS, DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R10G10B10A2_UNORM},
    kD3D12NoFormat,
    {DXGI_FORMAT_R16G16B16A16_TYPELESS, DXGI_FORMAT_R16G16B16A16_UNORM, DXGI_FORMAT_R16G16B16A16_UNORM},
    {DXGI_FORMAT_R32G32B32A32_TYPELESS, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT},
    {DXGI_FORMAT_R32G32_TYPELESS, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32_FLOAT},
    {DXGI_FORMAT_R16G16_TYPELESS, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16_FLOAT},
    {DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_FLOAT},
    {DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16_FLOAT},
    {DXGI_FORMAT_R8_TYPELESS, DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8_UNORM},
    {DXGI_FORMAT_R32G32B32A32_TYPELESS, DXGI_FORMAT_R32G32B32A32_SINT, DXGI_FORMAT_R32G32B32A32_SINT},
    {DXGI_FORMAT_R32G32_TYPELESS, DXGI_FORMAT_R32G32_SINT, DXGI_FORMAT_R32G32_SINT},
    {DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_R32_SINT, DXGI_FORMAT_R32_SINT},
    {DXGI_FORMAT_B8G8R8A8_TYPELESS, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB},
    kD3D12NoFormat,
};

// Three floats of position and two of texture coordinates: 5 * 4 = 20 bytes. Both the shared quad
// and the vertices BlitQuad uploads follow this layout, so it must agree with the channels
// ApplyBlitState declares.
const int kBlitVertexStride = 20;

// Describes a volume texture. DepthOrArraySize has 16 bits and Direct3D 12 limits volumes to 2048
// slices, so the depth is clamped into 1 to 2048 before the narrowing cast.
D3D12_RESOURCE_DESC Texture3DDesc(DXGI_FORMAT format, int width, int height, int depth, int mips, UINT flags)
{
    D3D12_RESOURCE_DESC desc;
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE3D;
    desc.Width = static_cast<std::uint64_t>(width);
    desc.Height = static_cast<UINT>(height);
    desc.DepthOrArraySize = static_cast<std::uint16_t>(std::clamp(depth, 1, 2048));
    desc.MipLevels = static_cast<std::uint16_t>(mips);
    desc.Format = format;
    desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
    desc.Flags = flags;
    return desc;
}

// Accepts null, which lets ResolveColorSurface test its handles with this before it reads any
// field of them.
bool IsColor(const RenderSurfaceBase* surface)
{
    return surface != nullptr && surface->colorSurface != 0;
}
} // namespace

// Any integer may be passed: one outside 0 to 21 yields the empty entry instead of reading past
// the table. The reference names static storage and stays valid, so callers keep it rather than
// copying.
const D3D12RenderTextureFormats& GetD3D12RenderTextureFormats(int format)
{
    return format >= 0 && format < 22 ? kD3D12RenderTargetFormats[format] : kD3D12NoFormat;
}

// ---- surface records

RenderSurfaceBase* GfxDeviceD3D12::AllocRenderSurface(bool colour)
{
    // The record embeds its native part, and the native part points back to the record. Binding
    // state holds native pointers, so this link is how SetRenderTargets and the active-surface
    // getters get from a bound target to the engine's surface. It is null for a target with no
    // engine record, which those callers check.
    RenderSurfaceRecordD3D12* surface = new RenderSurfaceRecordD3D12();
    surface->colorSurface = colour ? 1 : 0;
    surface->native.engineSurface = surface;
    return surface;
}

// Overwrites the destination record with the source's contents. Nothing is created or released on
// the GPU here. Null arguments and copying a surface onto itself are ignored.
void GfxDeviceD3D12::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    RenderSurfaceRecordD3D12* to = AsD3D12Surface(destination);
    *to = *static_cast<const RenderSurfaceRecordD3D12*>(source);
    // The assignment has just copied the source's back pointer. Without this line the
    // destination's native part would lead to the source record, and would dangle once that one is
    // deleted.
    to->native.engineSurface = to;
}

// Frees the record alone. The resource, the texture record and the mip views have to be given up
// first, which DestroyRenderSurface does before calling this; null is accepted.
void GfxDeviceD3D12::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    delete AsD3D12Surface(surface);
}

// Checks the format, fills the record, creates the resource and then, for a non-zero texture ID,
// its shader views. An empty handle means the request was refused. A valid handle does not promise
// a resource: without a device, after a failed creation, or for a depth format without random
// write, native.resource is null, and the methods working on surfaces test for that.
RenderSurfaceHandle GfxDeviceD3D12::CreateRenderColorSurface(TextureID texture, int width, int height,
                                                             int samples, int depth,
                                                             TextureDimension dimension,
                                                             RenderTextureFormat format, uint32_t createFlags)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const D3D12RenderTextureFormats& formats = GetD3D12RenderTextureFormats(format);
    // The range test on `format` comes before the caps array is indexed with it. The table lookup
    // above needs no such guard because it does its own range check.
    if (!caps.hasRenderToTexture || format < 0 || format >= kGraphicsCapsRenderTextureFormatCount ||
        !caps.supportsRenderTextureFormat[format] || formats.typeless == DXGI_FORMAT_UNKNOWN || width <= 0 ||
        height <= 0)
        return RenderSurfaceHandle();
    RenderSurfaceRecordD3D12* surface = AsD3D12Surface(AllocRenderSurface(true));
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    // Zero or negative sample counts mean one sample, so later tests can simply ask whether the
    // count is above 1.
    surface->samples = std::max(samples, 1);
    surface->depth = std::max(depth, 1);
    surface->dim = dimension;
    surface->flags = createFlags;
    surface->format = format;
    RenderSurfaceD3D12& native = surface->native;
    native.width = width;
    native.height = height;
    native.samples = surface->samples;
    native.textureID = texture;
    native.ownsResource = true;
    const bool depthFormat = IsDepthRTFormat(format);
    const bool randomWrite = (createFlags & kD3D12SurfaceRandomWrite) != 0;
    // A depth format used as a colour surface gets no render-target flag. That later also decides
    // whether a clear value may be passed and whether a target view dimension is set.
    UINT resourceFlags = depthFormat ? 0u : D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    if (randomWrite)
        resourceFlags |= D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    const bool volume = dimension == kTexDim3D;
    const bool cube = dimension == kTexDimCube;
    // One level unless mipmaps were asked for and the format is not a depth format. The third
    // dimension counts for volumes alone; a 256x128 2D surface gets the 9 levels 256 down to 1.
    int mips = 1;
    if ((createFlags & kD3D12SurfaceMipMaps) != 0 && !depthFormat)
        mips = CalculateMipMapCount3D(width, height, volume ? surface->depth : 1);
    if ((volume && caps.textures3DNeedMipmaps) || (cube && caps.cubeMapsNeedMipmaps))
        mips = 1;
    surface->mipCount = mips;
    const bool srgb = (createFlags & kD3D12SurfaceSRGB) != 0;
    // Two view formats are kept because the resource itself is typeless. The shader view below
    // uses viewFormat, which decodes sRGB when requested, while ResolveColorSurface resolves with
    // linearFormat.
    native.linearFormat = formats.view;
    native.viewFormat = srgb ? formats.sRGBView : formats.view;
    native.srgb = srgb;
    native.multisampledView = surface->samples > 1;
    ID3D12Device* device = GetD3D12Device();
    // A depth format gets a resource here only when random write is requested; otherwise the
    // surface remains a description with sizes and flags.
    if (device != nullptr && (!depthFormat || randomWrite))
    {
        D3D12_RESOURCE_DESC desc;
        char name[96];
        if (volume)
        {
            // The typeless format is what allows linear and sRGB views of the same memory.
            desc = Texture3DDesc(formats.typeless, width, height, surface->depth, mips, resourceFlags);
            std::snprintf(name, sizeof(name), "RenderTexture-3D-%dx%dx%d", width, height, surface->depth);
        }
        else
        {
            // A cube map is a 2D texture with six array slices, one for each face; its
            // subresources are therefore numbered face * mips + level.
            desc = BuildTexture2DResourceDesc(
                formats.typeless, static_cast<std::uint64_t>(width), static_cast<std::uint32_t>(height),
                cube ? 6 : 1, static_cast<std::uint16_t>(mips), static_cast<std::uint32_t>(surface->samples),
                0, resourceFlags, D3D12_TEXTURE_LAYOUT_UNKNOWN, 0);
            std::snprintf(name, sizeof(name), "RenderTexture-2D-%dx%d", width, height);
        }
        D3D12_HEAP_PROPERTIES heap;
        heap.Type = D3D12_HEAP_TYPE_DEFAULT;
        D3D12_CLEAR_VALUE clear;
        // The clear value needs a fully typed format, so the linear view format stands in for the
        // typeless one of the resource.
        clear.Format = formats.view;
        // Direct3D 12 rejects an optimised clear value on a resource that allows neither render
        // target nor depth-stencil use. A random-write depth format has neither flag here, so it
        // must be created with a null clear value.
        const bool target = (resourceFlags & D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET) != 0;
        if (SUCCEEDED(device->CreateCommittedResource(
                &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON, target ? &clear : nullptr,
                IID_ID3D12Resource, reinterpret_cast<void**>(&native.resource))))
        {
            SetDebugName(native.resource, name);
            // Must name the same state the resource was created in. Transition is given just the
            // new state, so the old one in its barrier has to come from this record.
            SetResourceState(native.resource, D3D12_RESOURCE_STATE_COMMON);
        }
        else
            native.resource = nullptr;
    }
    // Render-target views have no cube dimension, so cube faces are drawn as slices of a 2D array.
    // Depth formats keep the default because they are not bound as colour targets through such a
    // view.
    if (!depthFormat)
        native.rtvDimension = volume ? D3D12_RTV_DIMENSION_TEXTURE3D
                              : cube ? (native.multisampledView ? D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY
                                                                : D3D12_RTV_DIMENSION_TEXTURE2DARRAY)
                                     : (native.multisampledView ? D3D12_RTV_DIMENSION_TEXTURE2DMS
                                                                : D3D12_RTV_DIMENSION_TEXTURE2D);
    // The shader-visible side: a surface with texture ID 0 can be drawn to but not sampled, and so
    // gets neither a texture record nor mip views.
    if (texture != 0 && native.resource != nullptr && device != nullptr)
    {
        TextureD3D12* record = TextureD3D12Pool::Get().Allocate();
        if (record != nullptr)
        {
            record->resource = native.resource;
            // Lets DestroyRenderSurface check that the record registered under this ID still
            // belongs to the surface before it releases it.
            record->renderSurface = surface;
            record->shaderResourceView = m_ViewDescriptors->Allocate();
            D3D12_SHADER_RESOURCE_VIEW_DESC view;
            view.Format = native.viewFormat;
            view.ViewDimension = volume ? D3D12_SRV_DIMENSION_TEXTURE3D
                                 : cube ? (native.multisampledView ? D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY
                                                                   : D3D12_SRV_DIMENSION_TEXTURECUBE)
                                        : (native.multisampledView ? D3D12_SRV_DIMENSION_TEXTURE2DMS
                                                                   : D3D12_SRV_DIMENSION_TEXTURE2D);
            view.Texture.MipLevels = static_cast<UINT>(mips);
            device->CreateShaderResourceView(native.resource, &view, record->shaderResourceView.handle);
            if (randomWrite)
            {
                record->unorderedAccessView = m_ViewDescriptors->Allocate();
                D3D12_UNORDERED_ACCESS_VIEW_DESC access;
                // Unordered access views cannot have an sRGB format, so the linear one is used
                // even for an sRGB surface.
                access.Format = formats.view;
                access.ViewDimension = volume ? D3D12_UAV_DIMENSION_TEXTURE3D : D3D12_UAV_DIMENSION_TEXTURE2D;
                // All ones selects every depth slice from the first one on, whatever the depth of
                // the volume.
                if (volume)
                    access.Texture.WSize = ~0u;
                device->CreateUnorderedAccessView(native.resource, nullptr, &access,
                                                  record->unorderedAccessView.handle);
            }
            m_Textures.insert(texture);
            RegisterTextureD3D12(texture, record);
        }
        // One view of each level but the last, per face: the sources of the mip chain.
        const int faces = cube ? 6 : 1;
        // The order matters: all levels of face 0, then all of face 1, and so on, with mips - 1
        // views for each face. GenerateRenderSurfaceMips computes its index from that. A cube of
        // edge 256 has 9 levels, hence 8 views for each face and 48 in all; with a single level
        // the loop does not run.
        for (int face = 0; face < faces && mips > 1; ++face)
            for (int level = 0; level < mips - 1; ++level)
            {
                D3D12DescriptorAllocator::Descriptor descriptor = m_ViewDescriptors->Allocate();
                D3D12_SHADER_RESOURCE_VIEW_DESC view;
                view.Format = formats.view;
                // A cube view always covers all six faces, so one face is picked through a 2D
                // array view whose first slice is the face and whose size is 1.
                view.ViewDimension = volume ? D3D12_SRV_DIMENSION_TEXTURE3D
                                     : cube ? D3D12_SRV_DIMENSION_TEXTURE2DARRAY
                                            : D3D12_SRV_DIMENSION_TEXTURE2D;
                view.Texture.MostDetailedMip = static_cast<UINT>(level);
                view.Texture.MipLevels = 1;
                view.Texture.FirstArraySlice = static_cast<UINT>(face);
                view.Texture.ArraySize = cube ? 1 : 0;
                device->CreateShaderResourceView(native.resource, &view, descriptor.handle);
                surface->mipViews.push_back(descriptor);
            }
    }
    return RenderSurfaceHandle(surface);
}

// Creates the depth buffer and, for a non-zero texture ID, a view that lets shaders read its
// depth. The dimension argument is ignored and the surface is always 2D with one level. With
// depthFormat 0, or when creation fails, the handle is still valid but has no resource.
RenderSurfaceHandle GfxDeviceD3D12::CreateRenderDepthSurface(TextureID texture, int width, int height,
                                                             int samples, TextureDimension,
                                                             DepthBufferFormat depthFormat,
                                                             uint32_t createFlags)
{
    if (!GetGraphicsCaps().hasRenderToTexture || width <= 0 || height <= 0)
        return RenderSurfaceHandle();
    RenderSurfaceRecordD3D12* surface = AsD3D12Surface(AllocRenderSurface(false));
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->samples = std::max(samples, 1);
    surface->dim = kTexDim2D;
    surface->flags = createFlags;
    surface->depthFormatClass = static_cast<int>(depthFormat);
    RenderSurfaceD3D12& native = surface->native;
    native.width = width;
    native.height = height;
    native.samples = surface->samples;
    native.textureID = texture;
    native.ownsResource = true;
    native.multisampledView = surface->samples > 1;
    // Shadow maps take 16-bit depth whatever format was asked for, as does depth format 1; every
    // other value gets 24-bit depth with 8 bits of stencil.
    const bool shortDepth = (createFlags & kD3D12SurfaceShadowMap) != 0 || depthFormat == 1;
    // A depth buffer that is also sampled needs a typeless resource, because its depth view and
    // its shader view have different formats: D16 with R16_UNORM, or D24S8 with R24_UNORM_X8,
    // which exposes the depth bits and hides the stencil.
    const DXGI_FORMAT typeless = shortDepth ? DXGI_FORMAT_R16_TYPELESS : DXGI_FORMAT_R24G8_TYPELESS;
    const DXGI_FORMAT shaderView = shortDepth ? DXGI_FORMAT_R16_UNORM : DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
    native.viewFormat = native.linearFormat =
        shortDepth ? DXGI_FORMAT_D16_UNORM : DXGI_FORMAT_D24_UNORM_S8_UINT;
    ID3D12Device* device = GetD3D12Device();
    if (depthFormat != 0 && device != nullptr)
    {
        // Without a texture ID no shader will read the buffer. Saying so lets the driver choose a
        // layout for depth testing alone; Direct3D 12 accepts this flag only together with the
        // depth-stencil one.
        const UINT flags = D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL |
                           (texture == 0 ? D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE : 0u);
        const D3D12_RESOURCE_DESC desc = BuildTexture2DResourceDesc(
            typeless, static_cast<std::uint64_t>(width), static_cast<std::uint32_t>(height), 1, 1,
            static_cast<std::uint32_t>(surface->samples), 0, flags, D3D12_TEXTURE_LAYOUT_UNKNOWN, 0);
        D3D12_HEAP_PROPERTIES heap;
        heap.Type = D3D12_HEAP_TYPE_DEFAULT;
        D3D12_CLEAR_VALUE clear;
        clear.Format = native.viewFormat;
        // In the Direct3D 12 clear value the first colour float shares its storage with the depth,
        // so this makes 1.0 the fast clear depth.
        clear.Color[0] = 1.0f;
        if (SUCCEEDED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                      D3D12_RESOURCE_STATE_COMMON, &clear, IID_ID3D12Resource,
                                                      reinterpret_cast<void**>(&native.resource))))
        {
            char name[64];
            std::snprintf(name, sizeof(name), "RenderTexture-2D-%dx%d", width, height);
            SetDebugName(native.resource, name);
            SetResourceState(native.resource, D3D12_RESOURCE_STATE_COMMON);
        }
        else
            native.resource = nullptr;
    }
    if (texture != 0 && native.resource != nullptr)
    {
        TextureD3D12* record = TextureD3D12Pool::Get().Allocate();
        if (record != nullptr)
        {
            record->resource = native.resource;
            record->renderSurface = surface;
            record->shaderResourceView = m_ViewDescriptors->Allocate();
            D3D12_SHADER_RESOURCE_VIEW_DESC view;
            view.Format = shaderView;
            view.ViewDimension =
                native.multisampledView ? D3D12_SRV_DIMENSION_TEXTURE2DMS : D3D12_SRV_DIMENSION_TEXTURE2D;
            view.Texture.MipLevels = 1;
            device->CreateShaderResourceView(native.resource, &view, record->shaderResourceView.handle);
            // A shadow map is sampled by comparing against a reference depth, so its sampler is
            // switched to comparison mode before the record is registered.
            if ((createFlags & kD3D12SurfaceShadowMap) != 0)
                record->sampler.SetComparison(true);
            m_Textures.insert(texture);
            RegisterTextureD3D12(texture, record);
        }
    }
    return RenderSurfaceHandle(surface);
}

// Takes the surface out of everything that refers to it, then gives up what it owns, and deletes
// the record last. The caller's handle is emptied first, even when nothing else happens. The
// surfaces standing for the back buffer belong to the device and are left alone.
void GfxDeviceD3D12::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    RenderSurfaceRecordD3D12* surface = AsD3D12Surface(handle.object);
    handle = RenderSurfaceHandle();
    if (surface == nullptr || surface == m_BackBufferColor || surface == m_BackBufferDepth)
        return;
    RenderSurfaceD3D12& native = surface->native;
    m_Binding.CheckRenderTargetHazard(&native, false);
    // A surface still bound leaves the target set (the back buffer takes its place).
    D3D12RenderTargetSet targets = m_Binding.GetDrawState().targets;
    // Depth and colour slots are both searched. If the surface is in any of them the whole target
    // set is replaced, not just the one slot, so the binding state keeps no pointer into the
    // record deleted below.
    bool bound = targets.depth == &native;
    for (int i = 0; i < targets.colorCount; ++i)
        bound = bound || targets.color[i] == &native;
    if (bound)
        BindBackBuffer();
    // A surface can own a texture ID without a resource, or the reverse, so either one is enough
    // to look for bindings and a record.
    if (native.resource != nullptr || surface->textureID != 0)
    {
        m_Binding.UnbindTexture(surface->textureID);
        TextureD3D12* record = FindTextureD3D12(surface->textureID);
        // The ID may by now be registered to a different surface or texture; that record must
        // survive.
        if (record != nullptr && record->renderSurface == surface)
            ReleaseTextureRecord(surface->textureID, false);
    }
    if (native.resource != nullptr)
    {
        // The state record is keyed by the resource pointer. It is dropped before the release,
        // since a later resource may be given the same address and would inherit a stale state.
        ForgetResource(native.resource);
        // Command lists already recorded or still executing may use the resource, so the reference
        // is handed to the queue with the fence's next value instead of being released here.
        QueueDeferredRelease(kDeferredReleaseCOM, static_cast<DXGIObject*>(native.resource),
                             m_FrameFence->GetNextValue());
        native.resource = nullptr;
    }
    for (D3D12DescriptorAllocator::Descriptor& view : surface->mipViews)
        m_ViewDescriptors->Free(view);
    // Must come last: `native` is a reference into this record, and the mip views were read from
    // it too.
    DeallocRenderSurface(surface);
}

// ---- binding

void GfxDeviceD3D12::BindBackBuffer()
{
    // Slot 0 with the swap chain's colour and depth surfaces. Level and slice keep their defaults,
    // so values left from an earlier target do not carry over.
    D3D12RenderTargetSet targets;
    targets.color[0] = m_SwapChain.GetColorSurface(0);
    targets.depth = m_SwapChain.GetDepthSurface(0);
    targets.colorCount = 1;
    m_Binding.SetRenderTargets(targets);
}

RenderSurfaceD3D12* GfxDeviceD3D12::NativeSurfaceFor(RenderSurfaceBase* surface, bool color)
{
    if (surface == nullptr)
        return nullptr;
    if (surface == m_BackBufferColor || surface == m_BackBufferDepth || surface->backBuffer != 0)
        return color ? m_SwapChain.GetColorSurface(0) : m_SwapChain.GetDepthSurface(0);
    return &AsD3D12Surface(surface)->native;
}

// Finishes the outgoing target, then binds the new set. The order is needed because `current`
// refers to the live binding state: after m_Binding.SetRenderTargets the old surface and the slice
// it was drawn to would be lost.
void GfxDeviceD3D12::SetRenderTargets(const RenderSurfaceSetup& setup)
{
    const D3D12RenderTargetSet& current = m_Binding.GetDrawState().targets;
    RenderSurfaceD3D12* first = current.colorCount > 0 ? current.color[0] : nullptr;
    RenderSurfaceD3D12* next = setup.colorCount > 0 ? NativeSurfaceFor(setup.color[0], true) : nullptr;
    // Levels are generated when colour slot 0 changes to another surface and the old one has both
    // the mipmap and the automatic flag. The slice that was bound picks the cube face. The blits
    // use their own binding state, so m_Binding is not disturbed.
    if (first != nullptr && first != next && first->engineSurface != nullptr)
    {
        const std::uint32_t flags = first->engineSurface->flags;
        if ((flags & kD3D12SurfaceMipMaps) != 0 && (flags & kD3D12SurfaceAutoMips) != 0)
            GenerateRenderSurfaceMips(AsD3D12Surface(first->engineSurface), current.slice);
    }
    D3D12RenderTargetSet targets;
    // Direct3D 12 binds at most eight colour targets; a count outside 0 to 8 is brought into that
    // range before it sizes the loops.
    targets.colorCount = std::clamp(setup.colorCount, 0, 8);
    for (int i = 0; i < targets.colorCount; ++i)
        targets.color[i] = NativeSurfaceFor(setup.color[i], true);
    targets.depth = NativeSurfaceFor(setup.depth, false);
    targets.mipLevel = setup.mipLevel;
    targets.slice = setup.cubemapFace;
    m_Binding.SetRenderTargets(targets);
    // A texture cannot be drawn to and sampled at the same time, so colour surfaces that have just
    // become targets are removed from the texture slots.
    for (int i = 0; i < targets.colorCount; ++i)
        if (targets.color[i] != nullptr)
            m_Binding.UnbindTexture(targets.color[i]->textureID);
}

// Returns the record of the bound target. An index out of range, an empty slot, or a target
// without an engine record falls through to the back buffer's record, handled by the base class.
RenderSurfaceHandle GfxDeviceD3D12::GetActiveRenderColorSurface(int index)
{
    const D3D12RenderTargetSet& targets = m_Binding.GetDrawState().targets;
    if (index >= 0 && index < targets.colorCount && targets.color[index] != nullptr &&
        targets.color[index]->engineSurface != nullptr)
        return RenderSurfaceHandle(targets.color[index]->engineSurface);
    // The back buffer: its record takes the swap chain's size.
    if (const RenderSurfaceD3D12* back = m_SwapChain.GetColorSurface(0))
        if (m_BackBufferColor != nullptr)
        {
            // The swap chain can change size without this record being told, so its size and
            // sample count are refreshed before the caller gets to see it.
            m_BackBufferColor->width = back->width;
            m_BackBufferColor->height = back->height;
            m_BackBufferColor->samples = back->samples;
        }
    return GfxDevice::GetActiveRenderColorSurface(index);
}

RenderSurfaceHandle GfxDeviceD3D12::GetActiveRenderDepthSurface()
{
    const D3D12RenderTargetSet& targets = m_Binding.GetDrawState().targets;
    if (targets.depth != nullptr && targets.depth->engineSurface != nullptr)
        return RenderSurfaceHandle(targets.depth->engineSurface);
    return GfxDevice::GetActiveRenderDepthSurface();
}

// Height of colour target 0, or 0 when no colour target is bound.
int GfxDeviceD3D12::GetActiveColorHeight() const
{
    const D3D12RenderTargetSet& targets = m_Binding.GetDrawState().targets;
    return targets.colorCount > 0 && targets.color[0] != nullptr ? targets.color[0]->height : 0;
}

// ---- resolves

void GfxDeviceD3D12::ResolveColorSurface(RenderSurfaceHandle sourceHandle,
                                         RenderSurfaceHandle destinationHandle)
{
    RenderSurfaceRecordD3D12* source = AsD3D12Surface(sourceHandle.object);
    RenderSurfaceRecordD3D12* destination = AsD3D12Surface(destinationHandle.object);
    // The checks form a chain whose first test also catches null handles, so the later ones can
    // read both records. Only the first mismatch is reported, and nothing is copied.
    const char* mismatch = nullptr;
    if (!IsColor(source) || !IsColor(destination))
        mismatch = "RenderTexture: Resolving non-color surfaces.";
    else if (source->dim != destination->dim)
        mismatch = "RenderTexture: Resolving surfaces of different types.";
    else if (source->format != destination->format)
        mismatch = "RenderTexture: Resolving surfaces of different formats.";
    else if (source->width != destination->width || source->height != destination->height)
        mismatch = "RenderTexture: Resolving surfaces of different sizes.";
    if (mismatch != nullptr)
    {
        WarningString(mismatch);
        return;
    }
    ID3D12Resource* from = source->native.resource;
    ID3D12Resource* to = destination->native.resource;
    if (from == nullptr || to == nullptr || m_CurrentContext == nullptr)
        return;
    // A resolve needs a multisampled source. With two single-sampled surfaces the job is a plain
    // copy, and since CopyResource copies every subresource, the mip levels come along and need no
    // generation.
    if (source->samples < 2 && destination->samples < 2)
    {
        m_CurrentContext->Transition(from, D3D12_RESOURCE_STATE_COPY_SOURCE);
        m_CurrentContext->Transition(to, D3D12_RESOURCE_STATE_COPY_DEST);
        m_CurrentContext->GetList()->CopyResource(to, from);
        return;
    }
    m_CurrentContext->Transition(from, D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
    m_CurrentContext->Transition(to, D3D12_RESOURCE_STATE_RESOLVE_DEST);
    // Resolves level 0 alone. The resources are typeless, so the format to average the samples in
    // must be given explicitly.
    m_CurrentContext->GetList()->ResolveSubresource(to, 0, from, 0, destination->native.linearFormat);
    // The resolve has changed just the top level; the lower ones would still show the old image,
    // so they are redrawn from it when the surface asks for automatic levels.
    if ((destination->flags & kD3D12SurfaceMipMaps) != 0 && (destination->flags & kD3D12SurfaceAutoMips) != 0)
        GenerateRenderSurfaceMips(destination, 0);
}

// Copies the depth buffer bound at the moment into the given surface; the first handle is not
// used. CopyResource demands matching sizes and compatible formats, which the caller has to
// ensure. A surface that is itself the bound depth buffer is skipped, because a resource cannot be
// copied onto itself.
void GfxDeviceD3D12::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle depthHandle)
{
    RenderSurfaceRecordD3D12* destination = AsD3D12Surface(depthHandle.object);
    const RenderSurfaceD3D12* active = m_Binding.GetDrawState().targets.depth;
    if (destination == nullptr || active == nullptr || destination->native.resource == nullptr ||
        active->resource == nullptr || active->resource == destination->native.resource ||
        m_CurrentContext == nullptr)
        return;
    m_CurrentContext->Transition(destination->native.resource, D3D12_RESOURCE_STATE_COPY_DEST);
    m_CurrentContext->Transition(active->resource, D3D12_RESOURCE_STATE_COPY_SOURCE);
    m_CurrentContext->GetList()->CopyResource(destination->native.resource, active->resource);
}

// Makes the single-sampled texture that a multisampled target is resolved into before a copy.
// `format` is an engine format number; an unknown one, or a failed creation, gives null. The
// caller owns the result and must call ForgetResource on it before giving up the reference.
ID3D12Resource* GfxDeviceD3D12::CreateResolveTexture(int width, int height, int format)
{
    ID3D12Device* device = GetD3D12Device();
    const DXGI_FORMAT typeless = GetD3D12RenderTextureFormats(format).typeless;
    if (device == nullptr || typeless == DXGI_FORMAT_UNKNOWN)
        return nullptr;
    const D3D12_RESOURCE_DESC desc = BuildTexture2DResourceDesc(
        typeless, static_cast<std::uint64_t>(width), static_cast<std::uint32_t>(height), 1, 1, 1, 0,
        D3D12_RESOURCE_FLAG_NONE, D3D12_TEXTURE_LAYOUT_UNKNOWN, 0);
    D3D12_HEAP_PROPERTIES heap;
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    ID3D12Resource* resource = nullptr;
    // The clear value is null because the texture is not a render target.
    if (FAILED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                               D3D12_RESOURCE_STATE_COMMON, nullptr, IID_ID3D12Resource,
                                               reinterpret_cast<void**>(&resource))))
        return nullptr;
    SetResourceState(resource, D3D12_RESOURCE_STATE_COMMON);
    char name[64];
    std::snprintf(name, sizeof(name), "ResolveTexture-%dx%d", width, height);
    SetDebugName(resource, name);
    return resource;
}

// ---- blits

void GfxDeviceD3D12::EnsureQuadBuffers()
{
    // Both buffers are made together, so testing one is enough.
    if (m_QuadVertices != nullptr)
        return;
    // Four corners in clip space, running bottom left, top left, top right, bottom right, each as
    // x, y, z, u, v. Clip-space y points up while v points down, so the bottom corners have v = 1
    // and the image keeps its orientation. The indices form two clockwise triangles sharing the
    // diagonal 0 to 2.
    static const float kVertices[20] = {-1, -1, 0, 0, 1, -1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, -1, 0, 1, 1};
    static const std::uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
    m_QuadVertices = std::make_unique<BufferD3D12>(*this, kD3D12BufferVertex);
    m_QuadVertices->Update(0, 0, sizeof(kVertices), kVertices);
    m_QuadIndices = std::make_unique<BufferD3D12>(*this, kD3D12BufferIndex);
    m_QuadIndices->Update(0, 0, sizeof(kIndices), kIndices);
}

// View of the shared full-surface quad, created on first use. An index other than 0, or a buffer
// without a resource, yields the view in its default state.
D3D12_VERTEX_BUFFER_VIEW GfxDeviceD3D12::GetQuadVertexBufferView(int index)
{
    D3D12_VERTEX_BUFFER_VIEW view;
    if (index != 0)
        return view;
    EnsureQuadBuffers();
    if (m_QuadVertices->GetResource() == nullptr)
        return view;
    view.BufferLocation = m_QuadVertices->GetResource()->GetGPUVirtualAddress();
    // Four vertices of 20 bytes.
    view.SizeInBytes = 80;
    view.StrideInBytes = kBlitVertexStride;
    return view;
}

D3D12_INDEX_BUFFER_VIEW GfxDeviceD3D12::GetQuadIndexBufferView(int index)
{
    D3D12_INDEX_BUFFER_VIEW view;
    if (index != 0)
        return view;
    EnsureQuadBuffers();
    if (m_QuadIndices->GetResource() == nullptr)
        return view;
    view.BufferLocation = m_QuadIndices->GetResource()->GetGPUVirtualAddress();
    // Six 16-bit indices, which fits the format set next.
    view.SizeInBytes = 12;
    view.Format = DXGI_FORMAT_R16_UINT;
    return view;
}

// Prepares the command list for drawing a quad with `source` as its texture into one level and
// face of `target`. All state is kept in m_Blit, apart from the device's own bindings. On success
// the caller still has to set a vertex buffer and draw; false means there is no context or target,
// or the state could not be applied, and the caller must not draw.
bool GfxDeviceD3D12::ApplyBlitState(RenderSurfaceD3D12* target, int level, int face, int width, int height,
                                    D3D12_CPU_DESCRIPTOR_HANDLE source, ID3D12Resource* sourceResource)
{
    if (m_CurrentContext == nullptr || target == nullptr || target->resource == nullptr)
        return false;
    // Shaders, the binding between them and the vertex declaration are set up once and reused by
    // every later blit; target, viewport and source change with each call below.
    if (m_Blit == nullptr)
    {
        m_Blit = std::make_unique<BlitState>();
        m_Blit->vertex.bytecode = *GetBuiltinShaderBytecode(0);
        m_Blit->pixel.bytecode = *GetBuiltinShaderBytecode(1);
        m_Blit->pixel.shaderResourceCount = 1;
        m_Blit->pixel.samplerCount = 1;
        D3D12ShaderProgram* programs[kShaderTypeCount] = {};
        programs[kShaderVertex] = &m_Blit->vertex;
        programs[kShaderFragment] = &m_Blit->pixel;
        m_Blit->binding.SetShaders(programs, nullptr, nullptr);
        ChannelInfo channels[kShaderChannelCount];
        BuildPositionUVChannelInfo(channels);
        // The channel array is passed as a VertexChannelsLayout by reinterpreting its memory, so
        // the two must share their layout. The cast then gets at the interface through which the
        // pipeline obtains its input layout.
        m_Blit->declaration = dynamic_cast<const D3D12VertexDeclaration*>(
            m_VertexDeclarations.GetVertexDecl(reinterpret_cast<const VertexChannelsLayout&>(channels)));
    }
    D3D12BindingState& blit = m_Blit->binding;
    D3D12RenderTargetSet targets;
    targets.color[0] = target;
    targets.colorCount = 1;
    targets.mipLevel = level;
    targets.slice = face;
    blit.SetRenderTargets(targets);
    // The viewport takes the size of the level being drawn, not that of the whole surface, so the
    // quad fills exactly that level.
    D3D12Rect viewport;
    viewport.width = width;
    viewport.height = height;
    blit.SetViewport(viewport);
    // The stage tables are indexed by program type minus one.
    D3D12StageBindings& pixel = blit.GetTables().stages[kShaderFragment - 1];
    // The descriptor is what the shader reads through; the resource is stored next to it so that
    // the two always describe the same texture.
    pixel.shaderResources[0].handle = source;
    pixel.shaderResources[0].resource = sourceResource;
    if (D3D12SamplerState* bilinear = SamplerCache::GetBuiltinSampler(1))
        pixel.samplers[0] = bilinear->GetDescriptor();
    GraphicsPipelineKey& key = blit.GetDrawState().key;
    key.vertexDeclaration = m_Blit->declaration;
    key.primitiveType = kPrimitiveTriangles;
    if (!m_CurrentContext->ApplyGraphicsState(blit.GetDrawState(), &blit.GetTables()))
        return false;
    ID3D12GraphicsCommandList* list = m_CurrentContext->GetList();
    // The topology and the index buffer are set straight on the list, as both callers draw the
    // same six indices. The vertex buffer is left to them, because they differ there.
    list->IASetPrimitiveTopology(PrimitiveTopologyFor(kPrimitiveTriangles, false));
    const D3D12_INDEX_BUFFER_VIEW indices = GetQuadIndexBufferView(0);
    list->IASetIndexBuffer(&indices);
    return true;
}

// Draws each level from the one above it, in order, since level 2 needs level 1 to be complete. It
// stops quietly at the first level whose view or state is missing, leaving the remaining ones as
// they were.
void GfxDeviceD3D12::GenerateRenderSurfaceMips(RenderSurfaceRecordD3D12* surface, int face)
{
    if (surface == nullptr || surface->native.resource == nullptr)
        return;
    face = std::clamp(face, 0, 5);
    const int mips = CalculateMipMapCount3D(surface->width, surface->height, 1);
    // Surfaces created with one level end here. For the others the count computed from the size
    // must not exceed the levels that exist, or the loop would draw into missing ones.
    if (mips < 2 || surface->mipCount < mips)
        return;
    const D3D12_VERTEX_BUFFER_VIEW vertices = GetQuadVertexBufferView(0);
    for (int level = 1; level < mips; ++level)
    {
        // Finds the view of the level above, following the order in which creation stored them.
        // With 9 levels, face 2 and level 3 give 2 * 8 + 2 = 18, the view of face 2, level 2.
        const std::size_t view = static_cast<std::size_t>(face) * (mips - 1) + (level - 1);
        if (view >= surface->mipViews.size())
            return;
        // Sizes halve and stop at 1: for 256x4, level 5 is 8 wide and 4 >> 5 = 0, raised to 1,
        // high.
        if (!ApplyBlitState(&surface->native, level, face, std::max(surface->width >> level, 1),
                            std::max(surface->height >> level, 1), surface->mipViews[view].handle,
                            surface->native.resource))
            return;
        ID3D12GraphicsCommandList* list = m_CurrentContext->GetList();
        list->IASetVertexBuffers(0, 1, &vertices);
        // Direct3D numbers subresources by slice times level count plus level, with all levels
        // counted here, unlike the view index. Face 2, source level 2 of 9 gives 2 * 9 + 2 = 20.
        const std::uint32_t subresource = static_cast<std::uint32_t>(face * mips + level - 1);
        // Source and target are levels of one resource, so just the source level is switched to a
        // readable state while the level being drawn stays a render target. The second barrier,
        // after the draw, undoes this, so that the resource is again in one uniform state before
        // the next level is set up.
        m_CurrentContext->Barrier(surface->native.resource, D3D12_RESOURCE_STATE_RENDER_TARGET,
                                  D3D12_RESOURCE_STATE_GENERIC_READ, subresource);
        list->DrawIndexedInstanced(6, 1, 0, 0, 0);
        m_CurrentContext->Barrier(surface->native.resource, D3D12_RESOURCE_STATE_GENERIC_READ,
                                  D3D12_RESOURCE_STATE_RENDER_TARGET, subresource);
    }
}

// Fills level 0 of the destination with a part of the source, converting formats and scaling as
// the sampler does. `left` and `right` are u coordinates; `bottom` and `top` are the v coordinates
// for the lower and upper edge, so an upright image has the larger value in `bottom`.
void GfxDeviceD3D12::BlitQuad(RenderSurfaceD3D12* destination, float left, float bottom, float right,
                              float top, D3D12_CPU_DESCRIPTOR_HANDLE source, ID3D12Resource* sourceResource)
{
    if (destination == nullptr ||
        !ApplyBlitState(destination, 0, 0, destination->width, destination->height, source, sourceResource))
        return;
    // Same corner order as the shared quad, because ApplyBlitState has already bound that quad's
    // indices.
    const float vertices[20] = {-1, -1, 0, left,  bottom, -1, 1,  0, left,  top,
                                1,  1,  0, right, top,    1,  -1, 0, right, bottom};
    D3D12UploadBuffer* upload = nullptr;
    std::uint32_t offset = 0;
    // The texture coordinates differ from call to call, so the vertices go into upload memory
    // rather than a permanent buffer. Null means no memory was available, and the draw is dropped.
    std::uint8_t* memory = TakeUploadMemory(sizeof(vertices), 0, true, &upload, &offset);
    if (memory == nullptr)
        return;
    std::memcpy(memory, vertices, sizeof(vertices));
    D3D12_VERTEX_BUFFER_VIEW view;
    // The memory is a piece of a larger upload buffer, so its offset is added to the buffer's GPU
    // address.
    view.BufferLocation = upload->resource->GetGPUVirtualAddress() + offset;
    view.SizeInBytes = sizeof(vertices);
    view.StrideInBytes = kBlitVertexStride;
    ID3D12GraphicsCommandList* list = m_CurrentContext->GetList();
    list->IASetVertexBuffers(0, 1, &view);
    list->DrawIndexedInstanced(6, 1, 0, 0, 0);
}

// ---- read-backs

namespace
{
// What the pixels are for, which decides the formats accepted: a capture takes 8-bit formats, a
// read-back also takes floating-point ones.
enum ReadbackUse
{
    kForCapture,
    kForReadback,
};
// How the copied rows are to be read: the typed format for the footprint, the channel order, and
// whether the channels are half floats. `srgb` affects just the format a multisampled target is
// resolved in.
struct ReadbackFormat
{
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    bool srgb = false;
    bool bgra = false;
    bool half = false;
};

// Maps a resource's format to a typed one of the same pixel size, which the footprint calculation
// needs. The result is to be used only when this returns true, because some cases fill it in
// before refusing a capture.
bool ChooseReadbackFormat(DXGI_FORMAT resourceFormat, ReadbackUse use, ReadbackFormat* out)
{
    switch (resourceFormat)
    {
    case DXGI_FORMAT_R8G8B8A8_TYPELESS:
    case DXGI_FORMAT_R8G8B8A8_UNORM:
        out->format = DXGI_FORMAT_R8G8B8A8_UNORM;
        return true;
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        out->format = DXGI_FORMAT_R8G8B8A8_UNORM;
        // A capture wants the stored bytes as they are, so the sRGB marker is set for read-backs
        // alone.
        out->srgb = use == kForReadback;
        return true;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
        out->format = DXGI_FORMAT_B8G8R8A8_UNORM;
        out->bgra = true;
        return true;
    case DXGI_FORMAT_B8G8R8A8_TYPELESS:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        out->format = DXGI_FORMAT_B8G8R8A8_UNORM;
        out->bgra = true;
        out->srgb = resourceFormat == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
        // Of the BGRA formats a capture accepts just the plain UNORM one; these two are left to
        // read-backs.
        return use == kForReadback;
    case DXGI_FORMAT_R32G32B32A32_TYPELESS:
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
        out->format = DXGI_FORMAT_R32G32B32A32_FLOAT;
        return use == kForReadback;
    case DXGI_FORMAT_R16G16B16A16_TYPELESS:
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
        out->format = DXGI_FORMAT_R16G16B16A16_FLOAT;
        out->half = true;
        return use == kForReadback;
    default:
        return false;
    }
}

// The engine render-texture format a target's resource stands for (the back buffer has no
// engine record).
int RenderTextureFormatOf(const RenderSurfaceD3D12& surface)
{
    if (surface.engineSurface != nullptr)
        return surface.engineSurface->format;
    const DXGI_FORMAT format = surface.resource->GetDesc().Format;
    if (format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_TYPELESS ||
        format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB)
        return 20;
    if (format == DXGI_FORMAT_R16G16B16A16_FLOAT || format == DXGI_FORMAT_R16G16B16A16_TYPELESS)
        return 2;
    return 0;
}
} // namespace

// Copies a rectangle of colour target 0 into CPU-readable memory: check, resolve if multisampled,
// record the copy, wait for the GPU, map. The rectangle counts rows from the bottom, but the rows
// returned run top-down and are `pitch` bytes apart. After true the caller must call EndReadBack;
// after false there is nothing to end.
bool GfxDeviceD3D12::ReadBackTarget(int left, int bottom, int width, int height, bool forCapture,
                                    ReadbackResult* result)
{
    const D3D12RenderTargetSet& targets = m_Binding.GetDrawState().targets;
    RenderSurfaceD3D12* surface = targets.colorCount > 0 ? targets.color[0] : nullptr;
    ID3D12Device* device = GetD3D12Device();
    if (surface == nullptr || surface->resource == nullptr || device == nullptr ||
        m_CurrentContext == nullptr)
        return false;
    // The description comes from the resource itself, so the check covers the back buffer too,
    // which has no engine record. Cube maps pass, being 2D arrays; volumes do not.
    const D3D12_RESOURCE_DESC desc = surface->resource->GetDesc();
    ReadbackFormat format;
    if (desc.Dimension != D3D12_RESOURCE_DIMENSION_TEXTURE2D ||
        !ChooseReadbackFormat(desc.Format, forCapture ? kForCapture : kForReadback, &format))
        return false;
    // The rectangle must lie inside the target.
    const int targetHeight = surface->height;
    if (left < 0 || bottom < 0 || width <= 0 || height <= 0 || left + width > static_cast<int>(desc.Width) ||
        bottom + height > targetHeight || targetHeight > static_cast<int>(desc.Height))
        return false;
    ID3D12Resource* source = surface->resource;
    ID3D12Resource* resolved = nullptr;
    // The bound slice picks the cube face, and level 0 of face f is subresource f * mips. If that
    // lies outside the resource, as for a slice other than 0 on a plain 2D texture, subresource 0
    // is read.
    const int face = std::clamp(targets.slice, 0, 5);
    const int mips = surface->engineSurface != nullptr ? AsD3D12Surface(surface->engineSurface)->mipCount : 1;
    UINT sourceSubresource = static_cast<UINT>(face * mips);
    if (sourceSubresource >= source->GetSubresourceCount())
        sourceSubresource = 0;
    // A multisampled texture cannot be copied into a buffer, so the whole target is first resolved
    // into a temporary one, which has a single subresource and becomes the new source.
    if (desc.SampleDesc.Count != 1)
    {
        const int rtFormat = RenderTextureFormatOf(*surface);
        resolved =
            CreateResolveTexture(static_cast<int>(desc.Width), static_cast<int>(desc.Height), rtFormat);
        if (resolved == nullptr)
            return false;
        const D3D12RenderTextureFormats& formats = GetD3D12RenderTextureFormats(rtFormat);
        // Resolving through the sRGB view averages the samples in linear light; a capture uses the
        // linear view and averages the stored values.
        const DXGI_FORMAT resolveFormat = !forCapture && format.srgb ? formats.sRGBView : formats.view;
        m_CurrentContext->Transition(source, D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
        m_CurrentContext->Transition(resolved, D3D12_RESOURCE_STATE_RESOLVE_DEST);
        m_CurrentContext->GetList()->ResolveSubresource(resolved, 0, source, sourceSubresource,
                                                        resolveFormat);
        source = resolved;
        sourceSubresource = 0;
    }
    // Describes a texture of the rectangle's size, not the target's, so the buffer holds just the
    // pixels wanted.
    const D3D12_RESOURCE_DESC footprintDesc = BuildTexture2DResourceDesc(
        format.format, static_cast<std::uint64_t>(width), static_cast<std::uint32_t>(height), 1, 1, 1, 0,
        D3D12_RESOURCE_FLAG_NONE, D3D12_TEXTURE_LAYOUT_UNKNOWN, 0);
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint;
    UINT rows = 0;
    std::uint64_t rowSize = 0, total = 0;
    // Rows in a buffer must start at multiples of 256 bytes. A 100x50 rectangle of 4-byte pixels
    // has 400 bytes in a row but a pitch of 512, and the total is 49 * 512 + 400 = 25488, as the
    // last row is not padded.
    device->GetCopyableFootprints(&footprintDesc, 0, 1, 0, &footprint, &rows, &rowSize, &total);
    // A total of all ones is how Direct3D reports a description it cannot lay out. Otherwise the
    // size is rounded up to a multiple of 256: 25488 becomes 25600.
    ID3D12Resource* readback =
        total != ~std::uint64_t(0) ? CreateReadbackBuffer((total + 255) / 256 * 256) : nullptr;
    if (readback == nullptr)
    {
        if (resolved != nullptr)
        {
            ForgetResource(resolved);
            resolved->Release();
        }
        return false;
    }
    m_CurrentContext->Transition(source, D3D12_RESOURCE_STATE_COPY_SOURCE);
    m_CurrentContext->Transition(readback, D3D12_RESOURCE_STATE_COPY_DEST);
    D3D12_TEXTURE_COPY_LOCATION to;
    to.pResource = readback;
    to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    to.PlacedFootprint = footprint;
    D3D12_TEXTURE_COPY_LOCATION from;
    from.pResource = source;
    from.SubresourceIndex = sourceSubresource;
    D3D12_BOX box;
    box.left = static_cast<UINT>(left);
    // The engine counts rows from the bottom and Direct3D from the top. With a target 100 high,
    // bottom 10 and height 30, the box runs from row 60 to row 90, the end being exclusive.
    box.top = static_cast<UINT>(targetHeight - bottom - height);
    box.front = 0;
    box.right = static_cast<UINT>(left + width);
    box.bottom = static_cast<UINT>(targetHeight - bottom);
    box.back = 1;
    m_CurrentContext->GetList()->CopyTextureRegion(&to, 0, 0, 0, &from, &box);
    // The copy has merely been recorded so far. The list has to be executed and finished before
    // Map, or the CPU would read memory the GPU has not yet written.
    FlushCommandList(m_CurrentContext);
    if (resolved != nullptr)
    {
        // The GPU has finished with it.
        ForgetResource(resolved);
        resolved->Release();
    }
    void* mapped = nullptr;
    if (FAILED(readback->Map(0, nullptr, &mapped)) || mapped == nullptr)
    {
        // No result is handed out, so the buffer is given up here; the caller will not call
        // EndReadBack after false.
        ForgetResource(readback);
        readback->Release();
        return false;
    }
    // Ownership of the buffer passes to the result. `rows` points into its mapping and is valid
    // until EndReadBack.
    result->buffer = readback;
    result->rows = static_cast<const std::uint8_t*>(mapped);
    result->pitch = footprint.Footprint.RowPitch;
    result->bgra = format.bgra;
    result->half = format.half;
    return true;
}

// Unmaps and releases the buffer of a successful ReadBackTarget; `rows` must not be used
// afterwards. The cleared pointer makes a second call, or one on an empty result, do nothing.
void GfxDeviceD3D12::EndReadBack(ReadbackResult& result)
{
    if (result.buffer == nullptr)
        return;
    result.buffer->Unmap(0, nullptr);
    ForgetResource(result.buffer);
    result.buffer->Release();
    result.buffer = nullptr;
}

// Creates a buffer the CPU can read, owned by the caller; null for size 0, without a device, or
// when creation fails.
ID3D12Resource* GfxDeviceD3D12::CreateReadbackBuffer(std::uint64_t size)
{
    ID3D12Device* device = GetD3D12Device();
    if (device == nullptr || size == 0)
        return nullptr;
    D3D12_HEAP_PROPERTIES heap;
    heap.Type = D3D12_HEAP_TYPE_READBACK;
    const D3D12_RESOURCE_DESC desc = BuildBufferResourceDesc(size, D3D12_RESOURCE_FLAG_NONE, 0);
    ID3D12Resource* buffer = nullptr;
    // Direct3D 12 requires resources in a read-back heap to start as copy destinations, so COMMON,
    // used for the textures, is not allowed here.
    if (FAILED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                               D3D12_RESOURCE_STATE_COPY_DEST, nullptr, IID_ID3D12Resource,
                                               reinterpret_cast<void**>(&buffer))))
        return nullptr;
    SetResourceState(buffer, D3D12_RESOURCE_STATE_COPY_DEST);
    return buffer;
}

// Writes the rectangle as tightly packed RGBA, so `rgba32` must have room for width * height * 4
// bytes. On false nothing has been written to it.
bool GfxDeviceD3D12::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    if (rgba32 == nullptr)
        return false;
    ReadbackResult result;
    if (!ReadBackTarget(left, bottom, width, height, true, &result))
        return false;
    // Rows come top-down; the engine's image runs bottom-up.
    for (int row = 0; row < height; ++row)
        ConvertPixelRow(result.rows + static_cast<std::size_t>(row) * result.pitch,
                        result.bgra ? kTexFormatBGRA32 : kTexFormatRGBA32,
                        rgba32 + static_cast<std::size_t>(height - 1 - row) * width * 4, kTexFormatRGBA32,
                        width);
    EndReadBack(result);
    return true;
}

// Reads the rectangle into part of an image at destX, destY. The bounds of the target are checked
// by ReadBackTarget, those of the image here, before any GPU work is started.
bool GfxDeviceD3D12::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height,
                                   int destX, int destY)
{
    // The rectangle must also fit the destination image.
    if (destX < 0 || destY < 0 || width <= 0 || height <= 0 || destX + width > image.GetWidth() ||
        destY + height > image.GetHeight() || image.GetImageData() == nullptr)
        return false;
    ReadbackResult result;
    if (!ReadBackTarget(left, bottom, width, height, false, &result))
        return false;
    // The conversion can fail as well, so its result is kept and returned after the buffer is
    // released; returning at once would leak the mapping.
    const bool written = ConvertReadbackRows(image, width, height, destX, destY, result.rows,
                                             static_cast<int>(result.pitch), result.bgra, result.half);
    EndReadBack(result);
    return written;
}

// Copies a rectangle of colour target 0 to the top-left corner of the destination's level 0, by a
// direct copy or, if the pixel sizes differ, by drawing. The second handle is not used. Nothing
// waits for the GPU: the work stays in the current list.
void GfxDeviceD3D12::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int left,
                                           int bottom, int width, int height)
{
    RenderSurfaceRecordD3D12* destination = AsD3D12Surface(color.object);
    const D3D12RenderTargetSet& targets = m_Binding.GetDrawState().targets;
    RenderSurfaceD3D12* surface = targets.colorCount > 0 ? targets.color[0] : nullptr;
    ID3D12Device* device = GetD3D12Device();
    if (destination == nullptr || surface == nullptr || surface->resource == nullptr ||
        destination->native.resource == nullptr || device == nullptr || m_CurrentContext == nullptr ||
        width <= 0 || height <= 0)
        return;
    ID3D12Resource* source = surface->resource;
    ID3D12Resource* target = destination->native.resource;
    ID3D12Resource* resolved = nullptr;
    const D3D12_RESOURCE_DESC sourceDesc = source->GetDesc();
    const int targetHeight = surface->height;
    // Same reason as in ReadBackTarget: the region copy below cannot take part of a multisampled
    // texture, so the target is resolved first and `source` then names the temporary one.
    // `resolved` keeps it for the release at the end.
    if (sourceDesc.SampleDesc.Count != 1)
    {
        const int rtFormat = RenderTextureFormatOf(*surface);
        resolved = CreateResolveTexture(static_cast<int>(sourceDesc.Width),
                                        static_cast<int>(sourceDesc.Height), rtFormat);
        if (resolved == nullptr)
            return;
        const D3D12RenderTextureFormats& formats = GetD3D12RenderTextureFormats(rtFormat);
        m_CurrentContext->Transition(source, D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
        m_CurrentContext->Transition(resolved, D3D12_RESOURCE_STATE_RESOLVE_DEST);
        m_CurrentContext->GetList()->ResolveSubresource(resolved, 0, source, 0,
                                                        surface->srgb ? formats.sRGBView : formats.view);
        source = resolved;
    }
    const D3D12_RESOURCE_DESC resolvedDesc = source->GetDesc();
    // A region copy moves raw bits and cannot convert. A 32-bit source and a 32-bit destination
    // take this path; a 64-bit half-float source with a 32-bit destination takes the other.
    if (DXGIFormatBitsPerPixel(target->GetDesc().Format) == DXGIFormatBitsPerPixel(resolvedDesc.Format))
    {
        m_CurrentContext->Transition(target, D3D12_RESOURCE_STATE_COPY_DEST);
        m_CurrentContext->Transition(source, D3D12_RESOURCE_STATE_COPY_SOURCE);
        D3D12_TEXTURE_COPY_LOCATION to;
        to.pResource = target;
        D3D12_TEXTURE_COPY_LOCATION from;
        from.pResource = source;
        D3D12_BOX box;
        // Negative edges are raised to 0 before the cast, since as unsigned values they would
        // become huge. The vertical edges are flipped as in ReadBackTarget.
        box.left = static_cast<UINT>(std::max(left, 0));
        box.top = static_cast<UINT>(std::max(targetHeight - bottom - height, 0));
        box.right = static_cast<UINT>(std::max(left + width, 0));
        box.bottom = static_cast<UINT>(std::max(targetHeight - bottom, 0));
        box.back = 1;
        m_CurrentContext->GetList()->CopyTextureRegion(&to, 0, 0, 0, &from, &box);
    }
    else
    {
        // Different pixel sizes: a textured quad converts on the GPU.
        D3D12DescriptorAllocator::Descriptor view = m_ViewDescriptors->Allocate();
        D3D12_SHADER_RESOURCE_VIEW_DESC viewDesc;
        viewDesc.Format = resolvedDesc.Format;
        viewDesc.ViewDimension = resolvedDesc.SampleDesc.Count > 1 ? D3D12_SRV_DIMENSION_TEXTURE2DMS
                                                                   : D3D12_SRV_DIMENSION_TEXTURE2D;
        viewDesc.Texture.MipLevels = resolvedDesc.MipLevels;
        device->CreateShaderResourceView(source, &viewDesc, view.handle);
        const float w = static_cast<float>(resolvedDesc.Width);
        const float h = static_cast<float>(resolvedDesc.Height);
        m_CurrentContext->Transition(source, D3D12_RESOURCE_STATE_GENERIC_READ);
        // Texture coordinates are the pixel edges divided by the size, with v counted from the
        // top. For a 200x100 source, left 20, bottom 10, width 100 and height 30, u runs from 0.1
        // to 0.6, v is 0.9 at the lower edge and 0.6 at the upper.
        BlitQuad(&destination->native, left / w, (h - bottom) / h, (left + width) / w,
                 (h - bottom - height) / h, view.handle, source);
        m_ViewDescriptors->Free(view);
    }
    if (resolved != nullptr)
    {
        ForgetResource(resolved);
        // ReadBackTarget may release its temporary at once after its flush. Here the list using it
        // has not been submitted yet, so the release waits for the fence.
        QueueDeferredRelease(kDeferredReleaseCOM, static_cast<DXGIObject*>(resolved),
                             m_FrameFence->GetNextValue());
    }
}
