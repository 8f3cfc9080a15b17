// Readback operations of the Direct3D 11 device: screenshots, image readback and grabs of
// colour target 0 through staging textures.

#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/D3D/D3D11Caps.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D11SwapChain.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/QuadHelpers.h"

#include <algorithm>

using namespace d3d;

namespace
{
bool IsRGBA8Family(DXGI_FORMAT format)
{
    // Typeless counts as well, because Direct3D copies between formats of one typeless group; an
    // R8G8B8A8_UNORM staging texture can therefore receive any of the three.
    return format == DXGI_FORMAT_R8G8B8A8_TYPELESS || format == DXGI_FORMAT_R8G8B8A8_UNORM ||
           format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
}

bool IsBGRA8Family(DXGI_FORMAT format)
{
    return format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
}

// A staging texture the CPU reads.
ID3D11Texture2D* CreateReadbackStaging(int width, int height, DXGI_FORMAT format, const char* name)
{
    ID3D11Texture2D* staging = nullptr;
    if (FAILED(CreateD3D11StagingTexture(width, height, 1, format, D3D11_CPU_ACCESS_READ, &staging)))
        return nullptr;
    // The name is a format string that must take two integers, width then height. The caller owns
    // the returned texture's one reference.
    SetD3D11DebugName(staging, Format(name, width, height));
    return staging;
}

// The engine rectangle (y from the bottom) as a box of a target of height H.
D3D11_BOX ScreenBox(int x, int y, int width, int height, int targetHeight)
{
    D3D11_BOX box;
    box.left = static_cast<UINT>(x);
    box.right = static_cast<UINT>(x + width);
    // Direct3D counts rows from the top, so the rectangle is flipped. With a target height of 600,
    // y 10 and height 100, top is 490 and bottom is 590; the bottom row is exclusive.
    box.top = static_cast<UINT>(targetHeight - y - height);
    box.bottom = static_cast<UINT>(targetHeight - y);
    return box;
}

bool InsideTarget(int x, int y, int width, int height, int targetWidth, int targetHeight)
{
    // Comparing x with targetWidth - width, instead of adding x and width, avoids integer overflow
    // for large x. In an 800-wide target a 200-wide rectangle may start at 600 at most.
    return width > 0 && height > 0 && x >= 0 && y >= 0 && x <= targetWidth - width &&
           y <= targetHeight - height;
}
} // namespace

// Returns the bound texture with a reference the caller must release, and sets source to the
// borrowed texture to copy from: the target itself, or its resolved copy when it is multisampled.
// Source can be null while the return value is not, so callers release the target before testing
// source.
ID3D11Texture2D* GfxDeviceD3D11::BoundTargetForReadback(ID3D11Texture2D** source, bool sRGB)
{
    ApplySRGBWrite();
    *source = nullptr;
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr)
        return nullptr;
    ID3D11RenderTargetView* view = nullptr;
    context->OMGetRenderTargets(1, &view, nullptr);
    if (view == nullptr)
        return nullptr;
    ID3D11Texture2D* texture = view->GetResource();
    // The texture takes its own reference before the view, which was keeping it alive here, is
    // released.
    texture->AddRef();
    view->Release();
    *source = texture;
    const D3D11_TEXTURE2D_DESC& desc = texture->Desc();
    // A multisampled texture cannot be copied into a single-sample staging texture, so its samples
    // are first resolved into a cached texture of the same size.
    if (desc.SampleDesc.Count > 1)
    {
        RenderSurfaceBase* color = GetActiveRenderColorSurface(0).object;
        const int format = color != nullptr ? color->format : 0;
        D3D11ResolveCache::Entry* entry =
            m_ResolveCache.Get(static_cast<int>(desc.Width), static_cast<int>(desc.Height), format, sRGB);
        if (entry == nullptr)
        {
            *source = nullptr;
            return texture;
        }
        context->ResolveSubresource(entry->texture, 0, texture, 0, GetD3D11RenderTextureFormat(format, sRGB));
        *source = entry->texture;
    }
    return texture;
}

// Copies the rectangle into a staging texture of just that size, maps it and converts it to
// tightly packed RGBA. The buffer must hold width x height x 4 bytes, and it is left untouched on
// failure.
bool GfxDeviceD3D11::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    RenderSurfaceBase* color = GetActiveRenderColorSurface(0).object;
    if (context == nullptr || color == nullptr || rgba32 == nullptr)
        return false;
    ID3D11Texture2D* source = nullptr;
    ID3D11Texture2D* target = BoundTargetForReadback(&source, false);
    if (target == nullptr)
        return false;
    // The description is copied because the reference is given up on the next line. The texture
    // itself lives on through its binding to the context.
    const D3D11_TEXTURE2D_DESC desc = target->Desc();
    target->Release();
    const bool rgba = IsRGBA8Family(desc.Format);
    const int targetHeight = color->height;
    if (source == nullptr ||
        (!rgba && !IsBGRA8Family(desc.Format) && desc.Format != DXGI_FORMAT_B8G8R8A8_UNORM) ||
        !InsideTarget(left, bottom, width, height, static_cast<int>(desc.Width),
                      std::min(targetHeight, static_cast<int>(desc.Height))))
        return false;
    ID3D11Texture2D* staging =
        CreateReadbackStaging(width, height, rgba ? DXGI_FORMAT_R8G8B8A8_UNORM : DXGI_FORMAT_B8G8R8A8_UNORM,
                              "CaptureScreenshot-Texture2D-%dx%d");
    if (staging == nullptr)
        return false;
    const D3D11_BOX box = ScreenBox(left, bottom, width, height, targetHeight);
    context->CopySubresourceRegion(staging, 0, 0, 0, 0, source, 0, &box);
    D3D11_MAPPED_SUBRESOURCE mapped;
    // Without a do-not-wait flag, Map blocks until the GPU has finished the copy.
    const bool ok = SUCCEEDED(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped));
    if (ok)
    {
        // Mapped rows run top to bottom, the output bottom to top: with height 4, mapped row 0
        // lands in output row 3. Source rows are stepped by RowPitch, which may be larger than
        // width x 4.
        for (int row = 0; row < height; ++row)
            ConvertPixelRow(
                static_cast<const uint8_t*>(mapped.pData) + static_cast<size_t>(row) * mapped.RowPitch,
                rgba ? kTexFormatRGBA32 : kTexFormatBGRA32,
                rgba32 + static_cast<size_t>(height - 1 - row) * width * 4, kTexFormatRGBA32, width);
        context->Unmap(staging, 0);
    }
    staging->Release();
    return ok;
}

bool GfxDeviceD3D11::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height,
                                   int destX, int destY)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    // These tests keep the destination rectangle inside the image. A zero or negative width or
    // height can pass here and is refused by InsideTarget further down.
    if (context == nullptr || image.GetImageData() == nullptr || destX < 0 || destY < 0 ||
        destX > image.GetWidth() - width || destY > image.GetHeight() - height)
        return false;
    ID3D11RenderTargetView* view = nullptr;
    context->OMGetRenderTargets(1, &view, nullptr);
    if (view == nullptr)
        return false;
    const D3D11_TEXTURE2D_DESC desc = view->GetResource()->Desc();
    view->Release();
    DXGI_FORMAT stagingFormat;
    bool half = false, bgr = false, sRGB = false;
    // Picks a staging format the target can be copied to without conversion, plus the flags the
    // later steps need. sRGB targets use the plain UNORM format, so their encoded bytes arrive
    // unchanged; the sRGB flag selects the matching resolve texture. Other formats are refused
    // before anything is allocated.
    switch (desc.Format)
    {
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
        stagingFormat = DXGI_FORMAT_R32G32B32A32_FLOAT;
        break;
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
        stagingFormat = DXGI_FORMAT_R16G16B16A16_FLOAT;
        half = true;
        break;
    case DXGI_FORMAT_R8G8B8A8_TYPELESS:
    case DXGI_FORMAT_R8G8B8A8_UNORM:
        stagingFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
        break;
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        stagingFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
        sRGB = true;
        break;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
        stagingFormat = DXGI_FORMAT_B8G8R8A8_UNORM;
        bgr = true;
        break;
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        stagingFormat = DXGI_FORMAT_B8G8R8A8_UNORM;
        bgr = sRGB = true;
        break;
    default:
        return false;
    }
    const int targetHeight = static_cast<int>(desc.Height);
    if (!InsideTarget(left, bottom, width, height, static_cast<int>(desc.Width), targetHeight))
        return false;
    ID3D11Texture2D* source = nullptr;
    ID3D11Texture2D* target = BoundTargetForReadback(&source, sRGB);
    if (target == nullptr)
        return false;
    target->Release();
    if (source == nullptr)
        return false;
    ID3D11Texture2D* staging =
        CreateReadbackStaging(width, height, stagingFormat, "Readback-Texture2D-%dx%d");
    if (staging == nullptr)
        return false;
    const int face = GetD3D11ActiveTargets().cubeFace;
    // Subresources are numbered face by face, with the mip levels of a face together: face 2 of a
    // texture with 5 levels starts at 10. A resolved copy is read from subresource 0.
    const UINT subresource = source == target ? static_cast<UINT>(face) * desc.MipLevels : 0u;
    const D3D11_BOX box = ScreenBox(left, bottom, width, height, targetHeight);
    context->CopySubresourceRegion(staging, 0, 0, 0, 0, source, subresource, &box);
    D3D11_MAPPED_SUBRESOURCE mapped;
    bool ok = SUCCEEDED(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped));
    if (ok)
    {
        // The conversion has its own result, so the call can still fail after a successful map.
        ok =
            ConvertReadbackRows(image, width, height, destX, destY, static_cast<const uint8_t*>(mapped.pData),
                                static_cast<int>(mapped.RowPitch), bgr, half);
        context->Unmap(staging, 0);
    }
    staging->Release();
    return ok;
}

// Copies a rectangle of colour target 0 to the destination, directly when pixel sizes match and
// otherwise by drawing. Unusable input or a failed lookup returns silently, leaving the
// destination as it was.
void GfxDeviceD3D11::GrabIntoRenderTexture(RenderSurfaceHandle colorHandle, RenderSurfaceHandle depthHandle,
                                           int x, int y, int width, int height)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    RenderSurfaceBase* destination = colorHandle.object;
    RenderSurfaceBase* current = GetActiveRenderColorSurface(0).object;
    // The colorSurface test has to precede the cast below, which relies on the surface being a
    // colour one.
    if (context == nullptr || destination == nullptr || current == nullptr || !current->colorSurface)
        return;
    TextureRecordD3D11* record = FindTextureRecordD3D11(destination->textureID);
    auto* active = static_cast<RenderColorSurfaceD3D11*>(current);
    if (record == nullptr || record->texture == nullptr || active->texture == nullptr)
        return;
    ID3D11Texture2D* source = active->texture;
    if (active->samples > 1)
    {
        // Index 3 is feature level 10.0; below it the resolve uses the non-sRGB format whatever
        // the surface flag says.
        const bool sRGB =
            (active->flags & kSurfaceCreateSRGB) != 0 && GetGraphicsCaps().d3d11FeatureLevel >= 3;
        D3D11ResolveCache::Entry* entry =
            m_ResolveCache.Get(active->width, active->height, active->format, sRGB);
        if (entry == nullptr)
            return;
        context->ResolveSubresource(entry->texture, 0, source, 0,
                                    GetD3D11RenderTextureFormat(active->format, sRGB));
        source = entry->texture;
    }
    const int targetHeight = current->height;
    if (!InsideTarget(x, y, width, height, static_cast<int>(source->Desc().Width),
                      std::min(targetHeight, static_cast<int>(source->Desc().Height))))
        return;
    // Equal pixel sizes take the plain copy, which lands at the destination's top-left corner and
    // changes no pipeline state. A 32-bit source with a 64-bit destination goes on to the draw.
    if (DXGIFormatBitsPerPixel(source->Desc().Format) ==
        DXGIFormatBitsPerPixel(record->texture->Desc().Format))
    {
        const D3D11_BOX box = ScreenBox(x, y, width, height, targetHeight);
        context->CopySubresourceRegion(record->texture, 0, 0, 0, 0, source, 0, &box);
        return;
    }
    // Other pixel sizes: drawn with the internal blit into the destination.
    ID3D11ShaderResourceView* view = source == active->texture ? active->shaderResourceView : nullptr;
    // The surface's own view shows the multisampled texture, so a resolved source needs the view
    // of its cache entry, found by comparing texture pointers.
    if (source != active->texture)
        for (int i = 0; i < D3D11ResolveCache::kEntryCount; ++i)
            if (m_ResolveCache.At(i).texture == source)
                view = m_ResolveCache.At(i).view;
    if (view == nullptr)
        return;
    const RectInt savedViewport = GetViewport();
    const bool scissor = IsScissorEnabled();
    const RectInt savedScissor = GetScissorRect();
    // A copy by value, since binding the destination below replaces the active targets.
    const D3D11ActiveTargets saved = GetD3D11ActiveTargets();
    const float sourceWidth = static_cast<float>(source->Desc().Width);
    const float sourceHeight = static_cast<float>(source->Desc().Height);
    SetViewport(RectInt(0, 0, static_cast<int>(sourceWidth), static_cast<int>(sourceHeight)));
    // A scissor rectangle left on from earlier drawing would clip the blit.
    DisableScissor();
    RenderSurfaceBase* into = destination;
    SetRenderTargetsFromSurfaces(*this, 1, &into, depthHandle.object, 0, -1, 0);
    // Texture coordinates run from the top, so y is flipped. In an 800x600 source, x 200 and width
    // 400 give 0.25 to 0.75; y 10 and height 100 give about 0.983 to 0.817.
    InternalBlit(x / sourceWidth, (sourceHeight - y) / sourceHeight, (x + width) / sourceWidth,
                 (sourceHeight - y - height) / sourceHeight, view);
    RenderSurfaceBase* colors[kMaxSupportedRenderTargets];
    // Entries from colorCount on stay unset; the count passed below keeps them from being used.
    for (int i = 0; i < saved.colorCount; ++i)
        colors[i] = saved.color[i];
    SetRenderTargetsFromSurfaces(*this, saved.colorCount, colors, saved.depth, saved.mipLevel, -1, 0);
    SetViewport(savedViewport);
    // If the scissor was off before, DisableScissor has already left it that way and nothing needs
    // restoring.
    if (scissor)
        SetScissorRect(savedScissor);
}
