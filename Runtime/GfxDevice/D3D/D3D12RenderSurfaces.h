#pragma once
// Render surfaces of the Direct3D 12 back end: the engine's surface record followed by the
// native surface the binding state binds, with the views its use needs (per face and level
// one shader-resource view for the mip chain's blits). Surfaces of render textures register
// a TextureD3D12 under the texture's id so that programs can sample them.

#include "Runtime/GfxDevice/D3D/D3D12Descriptors.h"
#include "Runtime/GfxDevice/D3D/D3D12SwapChain.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <vector>

// Engine render-texture creation flags the back end reads.
enum
{
    kD3D12SurfaceMipMaps = 1 << 1,
    kD3D12SurfaceSRGB = 1 << 2,
    kD3D12SurfaceShadowMap = 1 << 3,
    kD3D12SurfaceRandomWrite = 1 << 4,
    kD3D12SurfaceAutoMips = 1 << 7,
};

// Colour and depth surfaces share the record; `colorSurface` of the base tells them apart.
struct RenderSurfaceRecordD3D12 : RenderSurfaceBase
{
    RenderSurfaceD3D12 native;
    int mipCount = 1;
    std::vector<D3D12DescriptorAllocator::Descriptor> mipViews; // faces x (mips - 1)
    int depthFormatClass = 0;                                   // depth: 0 none, 1 16-bit, 2 24-bit
};

// The record of an engine surface (null for null).
inline RenderSurfaceRecordD3D12* AsD3D12Surface(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceRecordD3D12*>(surface);
}

// The typeless, view and sRGB view formats of a render-texture format (UNKNOWN: none).
struct D3D12RenderTextureFormats
{
    d3d::DXGI_FORMAT typeless;
    d3d::DXGI_FORMAT view;
    d3d::DXGI_FORMAT sRGBView;
};
const D3D12RenderTextureFormats& GetD3D12RenderTextureFormats(int format);
