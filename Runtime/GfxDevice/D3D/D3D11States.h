#pragma once
// The fixed-function state of the Direct3D 11 device. Each distinct engine description
// (blend, depth, stencil, raster) becomes one device object, the same pointer for equal
// descriptions. The blend object carries its native object at once; the native depth-stencil
// and rasterizer objects depend on more than one engine object (depth with stencil; raster
// with the device's depth bias, winding, wireframe and scissor), so they are built per
// combination when a draw needs them and cached.

#include "Platform/D3D/D3D11.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstring>
#include <map>

struct DeviceBlendStateD3D11 : DeviceBlendState
{
    d3d::ID3D11BlendState* native = nullptr;
};

// Byte-wise order over a whole plain record, for the description maps and combination caches.
template <class T> struct BytewiseLess
{
    bool operator()(const T& a, const T& b) const { return std::memcmp(&a, &b, sizeof(T)) < 0; }
};

// The inputs of the rasterizer combination, zero-filled before the fields are written.
struct D3D11RasterKey
{
    std::int32_t cullMode;
    std::int32_t depthBias;
    float slopeBias;
    std::uint8_t flip, invertProjection, wireframe, scissor;
};
struct D3D11DepthStencilKey
{
    GfxDepthState depth;
    GfxStencilState stencil;
    std::uint8_t swapFaces;
};

class StatesD3D11
{
public:
    StatesD3D11() = default;
    StatesD3D11(const StatesD3D11&) = delete;
    StatesD3D11& operator=(const StatesD3D11&) = delete;
    ~StatesD3D11() { Clear(); }

    // Logic-operation blends (engine operations 5 to 20) take the device-1 path when
    // `logicOps`; alpha-to-coverage needs feature-level index 3.
    DeviceBlendState* CreateBlendState(const GfxBlendState& state, int featureLevelIndex, bool logicOps);
    DeviceDepthState* CreateDepthState(const GfxDepthState& state);
    DeviceStencilState* CreateStencilState(const GfxStencilState& state);
    DeviceRasterState* CreateRasterState(const GfxRasterState& state);

    // The bind operations: each empties the resolved object its input feeds.
    void SetBlendState(const DeviceBlendState* state);
    void SetRasterState(const DeviceRasterState* state);
    void SetDepthState(const DeviceDepthState* state);
    void SetStencilState(const DeviceStencilState* state, int stencilRef);
    void SetOddNegativeScale(bool negative);
    void SetWireframe(bool wireframe);
    void SetScissorEnabled(bool enabled);
    void SetInvertProjection(bool invert);
    void SetUserBackfaceMode(bool enabled);
    void SetForceCullMode(int mode);
    void SetGlobalDepthBias(float bias, float slopeBias);
    bool GetWireframe() const { return m_Wireframe; }

    // The draw-time part: the depth-stencil object (bound when it or the reference changed),
    // then the rasterizer object (nothing while no raster object is current).
    void UpdateDepthStencil();
    void UpdateRasterizer();
    // Forgets the current objects and what the context has bound.
    void Invalidate();
    // Releases every native object.
    void Clear();

    d3d::ID3D11DepthStencilState* GetResolvedDepthStencil() const { return m_ResolvedDepthStencil; }
    d3d::ID3D11RasterizerState* GetResolvedRasterizer() const { return m_ResolvedRasterizer; }
    D3D11RasterKey MakeRasterKey() const;
    D3D11DepthStencilKey MakeDepthStencilKey() const;

private:
    std::map<GfxBlendState, DeviceBlendStateD3D11, BytewiseLess<GfxBlendState>> m_BlendStates;
    std::map<GfxDepthState, DeviceDepthState, BytewiseLess<GfxDepthState>> m_DepthStates;
    std::map<GfxStencilState, DeviceStencilState, BytewiseLess<GfxStencilState>> m_StencilStates;
    std::map<GfxRasterState, DeviceRasterState, BytewiseLess<GfxRasterState>> m_RasterStates;
    std::map<D3D11RasterKey, d3d::ID3D11RasterizerState*, BytewiseLess<D3D11RasterKey>> m_Rasterizers;
    std::map<D3D11DepthStencilKey, d3d::ID3D11DepthStencilState*, BytewiseLess<D3D11DepthStencilKey>>
        m_DepthStencils;

    const DeviceBlendState* m_Blend = nullptr;
    const DeviceRasterState* m_Raster = nullptr;
    const DeviceDepthState* m_Depth = nullptr;
    const DeviceStencilState* m_Stencil = nullptr;
    int m_StencilRef = 0;
    int m_AppliedStencilRef = -1;
    // The native objects last bound, and whether they still suit the current inputs (a
    // combination whose creation failed resolves to null and binds no object).
    d3d::ID3D11DepthStencilState* m_ResolvedDepthStencil = nullptr;
    d3d::ID3D11RasterizerState* m_ResolvedRasterizer = nullptr;
    bool m_DepthStencilValid = false;
    bool m_RasterizerValid = false;
    // False after Invalidate: what the context holds is unknown, so the next draw binds.
    bool m_DepthStencilBound = false;
    bool m_RasterizerBound = false;
    bool m_OddNegativeScale = false, m_Wireframe = false, m_Scissor = false, m_InvertProjection = false;
    bool m_UserBackface = false;
    int m_ForceCullMode = -1;
    float m_GlobalDepthBias = 0, m_GlobalSlopeBias = 0;
};
