// The Direct3D 9 device's state cache, state objects, transforms, viewport and scissor,
// clears and the frame: begin, end, present and the bound on buffered frames.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/GfxDevice/D3D/D3D11SwapChain.h"
#include "Runtime/GfxDevice/D3D/D3D9Caps.h"
#include "Runtime/GfxDevice/D3D/D3D9Context.h"
#include "Runtime/GfxDevice/D3D/D3D9Formats.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/D3D9DeviceResetCallbacks.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <cstring>
#include <thread>

using namespace d3d;

namespace
{
// The raw bytes of the description serve as the key of the state maps, so two descriptions share a
// state object only when all their bytes match, padding included.
template <class Description> std::vector<std::uint8_t> D3D9StateKey(const Description& description)
{
    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(&description);
    return std::vector<std::uint8_t>(bytes, bytes + sizeof(Description));
}

// A blend operation the adapter can do: subtract needs the subtract capability, min and max
// theirs; add always works.
bool D3D9BlendOpSupported(D3DBLENDOP op)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    switch (op)
    {
    case D3DBLENDOP_SUBTRACT:
    case D3DBLENDOP_REVSUBTRACT:
        return caps.hasBlendSubtract;
    case D3DBLENDOP_MIN:
    case D3DBLENDOP_MAX:
        return caps.hasBlendMinMax;
    default:
        return true;
    }
}

// Values from 0 to 10 index the table. Anything else becomes a factor of one instead of reading
// past it, and the three lookups below guard their tables in the same way.
D3DBLEND D3D9BlendFactor(int engineValue)
{
    return engineValue >= 0 && engineValue < 11 ? kBlendModeD3D9[engineValue] : D3DBLEND_ONE;
}
D3DBLENDOP D3D9BlendOp(int engineValue)
{
    return engineValue >= 0 && engineValue < 36 ? kBlendOpD3D9[engineValue] : D3DBLENDOP_ADD;
}
// An out-of-range comparison becomes "always", so the test it controls passes everything.
std::uint32_t D3D9CmpFunc(int engineValue)
{
    return engineValue >= 0 && engineValue < 9 ? kCmpFuncD3D9[engineValue] : D3DCMP_ALWAYS;
}
std::uint32_t D3D9StencilOp(int engineValue)
{
    return engineValue >= 0 && engineValue < 8 ? kStencilOpD3D9[engineValue] : D3DSTENCILOP_KEEP;
}

// The bit ActiveTargetHasColor looks for in the flags of a render surface.
constexpr int kD3D9NoColorSurfaceFlag = 0x40;
} // namespace

// No comparison happens here: the value goes to the device on each call. Callers that want to skip
// repeated values compare with m_State first and update it themselves. Without a device the call
// does nothing.
void GfxDeviceD3D9::SetRenderStateCached(D3DRENDERSTATETYPE state, std::uint32_t value)
{
    if (IDirect3DDevice9* device = GetD3DDevice())
        device->SetRenderState(state, value);
}

// True when an odd number of the three conditions hold: inverted projection, odd negative scale,
// user backface mode. Each of them reverses the winding, so two cancel out. With only the
// projection inverted, the inner comparison is true and equals the first term, so faces flip; with
// a negative scale as well, the inner one is false and they do not.
bool GfxDeviceD3D9::FaceFlip() const
{
    return GetInvertProjectionMatrix() == (m_State.oddNegativeScale == GetUserBackfaceMode());
}

bool GfxDeviceD3D9::ActiveTargetHasColor() const
{
    // The back buffer always has colour; render textures made without it carry a flag.
    const RenderSurfaceBase* color = m_ActiveCount > 0 ? m_ActiveColors[0] : nullptr;
    // With no active colour surface the back buffer is assumed, which counts as having colour.
    return color == nullptr || color->backBuffer || (color->flags & kD3D9NoColorSurfaceFlag) == 0;
}

// Forgets what the device is believed to hold, so that the next setter of each state sends its
// value again. The cached values become ones that no real setting equals, mostly -1.
void GfxDeviceD3D9::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_Transform.worldMatrix.SetIdentity();
    m_Transform.worldViewMatrix.SetIdentity();
    m_Transform.projectionMatrix.SetIdentity();
    m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatView).SetIdentity();
    m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProj).SetIdentity();
    m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatViewProj).SetIdentity();
    // All three matrices were reset above, so everything derived from them has to be computed
    // again.
    m_Transform.dirtyFlags =
        TransformState::kWorldDirty | TransformState::kViewDirty | TransformState::kProjDirty;

    DeviceStateD3D9& state = m_State;
    state.depthFunc = state.depthWrite = -1;
    state.blending = state.srcBlend = state.destBlend = state.srcBlendAlpha = state.destBlendAlpha = -1;
    state.blendOp = state.blendOpAlpha = -1;
    state.cullMode = -1;
    // This caches the Direct3D value, not the engine's mode, and the all-ones value differs from
    // the three entries of m_CullTable.
    state.d3dCullMode = 0xFFFFFFFFu;
    state.scissorEnabled = -1;
    state.sRGBApplied = -1;
    // SetSRGBWrite applies a request only when this is 0, so while it is -1 an enable is sent as
    // off.
    state.sRGBForbidden = -1;
    state.colorWriteMask = -1;
    state.stencilRef = -1;
    for (int& texture : state.samplerTextures)
        texture = -1;
    // Zero would be a usual bias and would make SetRasterState skip its first update, hence a
    // value far from normal ones.
    state.depthBias = state.slopeDepthBias = -1000.0f;
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        m_Programs[stage] = nullptr;
        m_ProgramParams[stage] = nullptr;
        m_NativeShaders[stage] = nullptr;
    }
    // A lost device gets no calls, but the cached values are reset all the same.
    if (IDirect3DDevice9* device = GetD3DDevice(); device != nullptr && !IsD3D9DeviceLost())
    {
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        // cullMode is -1 by now, so unless a mode is forced this rebuilds the cull table without
        // setting a cull mode. m_CurrentStencil is cleared further down, so the faces of a stencil
        // state still current are sent again here.
        UpdateCullingAndStencilFaces();
        SetRenderStateCached(D3DRS_LOCALVIEWER, 1);
    }
    m_VertexConstants.Invalidate();
    m_PixelConstants.Invalidate();
    // The setters for blend, depth and stencil return early when given the pointer they already
    // hold. Without these resets, setting the same object after an invalidation would send
    // nothing.
    m_CurrentBlend = nullptr;
    m_CurrentDepth = nullptr;
    m_CurrentStencil = nullptr;
    m_CurrentRaster = nullptr;
}

// Bit 1 of clearFlags stands for colour, 2 for depth and 4 for stencil. Parts the bound target
// lacks are removed before the call, because Direct3D fails the whole clear, colour included, when
// depth or stencil is asked for and not there.
void GfxDeviceD3D9::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    GfxDevice::Clear(clearFlags, color, depth, stencil);
    IDirect3DDevice9* device = GetD3DDevice();
    if (device == nullptr)
        return;
    // The mask 6 is depth plus stencil: without a depth surface, flags 7 become 1.
    if (!IsD3D9DepthBound())
        clearFlags &= ~6u;
    if (!ActiveTargetHasColor())
        clearFlags &= ~1u;
    std::uint32_t flags = 0;
    if ((clearFlags & 1) != 0)
        flags |= D3DCLEAR_TARGET;
    if ((clearFlags & 2) != 0)
        flags |= D3DCLEAR_ZBUFFER;
    // A depth format may come without stencil bits, so a bound depth surface alone is not enough.
    if ((clearFlags & 4) != 0 && GetD3D9StencilBits(GetD3D9CurrentDepthFormat()) > 0)
        flags |= D3DCLEAR_STENCIL;
    if (flags == 0)
        return;
    // Direct3D takes the colour as one value with alpha in the top byte, then red, green and blue:
    // opaque red is 0xFFFF0000.
    const std::uint32_t packed = (std::uint32_t(NormalizedFloatToByte(color.a)) << 24) |
                                 (std::uint32_t(NormalizedFloatToByte(color.r)) << 16) |
                                 (std::uint32_t(NormalizedFloatToByte(color.g)) << 8) |
                                 std::uint32_t(NormalizedFloatToByte(color.b));
    // With no rectangles given, the clear covers the current viewport, not necessarily the whole
    // target.
    device->Clear(0, nullptr, flags, packed, depth, static_cast<std::uint32_t>(stencil));
}

void GfxDeviceD3D9::SetInvertProjectionMatrix(bool enable)
{
    // The old value has to be compared before the base class stores the new one, and the update
    // below has to follow that, since FaceFlip reads the stored flag.
    const bool changed = enable != GetInvertProjectionMatrix();
    GfxDevice::SetInvertProjectionMatrix(enable);
    if (!changed)
        return;
    UpdateCullingAndStencilFaces();
    m_Transform.dirtyFlags |= TransformState::kProjDirty;
}

// ---- State objects ----

DeviceBlendState* GfxDeviceD3D9::CreateBlendState(const GfxBlendState& description)
{
    // Indexing the map inserts an empty entry for a new key, which is filled below. The map owns
    // the object, and equal descriptions return the same pointer, which is what SetBlendState
    // relies on to skip a repeated state by comparing pointers.
    std::unique_ptr<DeviceBlendStateD3D9>& entry = m_BlendStates[D3D9StateKey(description)];
    if (entry == nullptr)
    {
        entry = std::make_unique<DeviceBlendStateD3D9>();
        entry->sourceState = description;
        // The write mask is translated once here. Factors and operations stay in engine values and
        // are translated in SetBlendState.
        entry->colorWriteMask = ColorMaskToD3D9(description.renderTargetWriteMask);
    }
    return entry.get();
}

DeviceDepthState* GfxDeviceD3D9::CreateDepthState(const GfxDepthState& description)
{
    std::unique_ptr<DeviceDepthStateD3D9>& entry = m_DepthStates[D3D9StateKey(description)];
    if (entry == nullptr)
    {
        entry = std::make_unique<DeviceDepthStateD3D9>();
        entry->sourceState = description;
        // The Direct3D comparison is kept beside the engine's value: SetDepthState compares the
        // engine value with its cache and sends this one.
        entry->depthFunc = static_cast<D3DCMPFUNC>(D3D9CmpFunc(description.depthFunc));
    }
    return entry.get();
}

DeviceStencilState* GfxDeviceD3D9::CreateStencilState(const GfxStencilState& description)
{
    std::unique_ptr<DeviceStencilStateD3D9>& entry = m_StencilStates[D3D9StateKey(description)];
    if (entry == nullptr)
    {
        entry = std::make_unique<DeviceStencilStateD3D9>();
        entry->sourceState = description;
        // Face 0 is the front and face 1 the back, an order ApplyStencilFaces depends on. The
        // values are given as function, fail, depth fail and pass, and have to follow the field
        // order of StencilFaceD3D9.
        entry->faces[0] = {
            D3D9CmpFunc(description.stencilFuncFront), D3D9StencilOp(description.stencilFailOpFront),
            D3D9StencilOp(description.stencilZFailOpFront), D3D9StencilOp(description.stencilPassOpFront)};
        entry->faces[1] = {
            D3D9CmpFunc(description.stencilFuncBack), D3D9StencilOp(description.stencilFailOpBack),
            D3D9StencilOp(description.stencilZFailOpBack), D3D9StencilOp(description.stencilPassOpBack)};
    }
    return entry.get();
}

DeviceRasterState* GfxDeviceD3D9::CreateRasterState(const GfxRasterState& description)
{
    std::unique_ptr<DeviceRasterStateD3D9>& entry = m_RasterStates[D3D9StateKey(description)];
    if (entry == nullptr)
    {
        entry = std::make_unique<DeviceRasterStateD3D9>();
        // Nothing is translated in advance, because the cull value depends on the current flip and
        // the bias on the global bias, both of which can change after creation.
        entry->sourceState = description;
    }
    return entry.get();
}

void GfxDeviceD3D9::SetBlendState(const DeviceBlendState* base)
{
    const DeviceBlendStateD3D9* state = static_cast<const DeviceBlendStateD3D9*>(base);
    // A null state is ignored and leaves the current one in force.
    if (state == nullptr || state == m_CurrentBlend)
        return;
    m_CurrentBlend = state;
    DeviceStateD3D9& cache = m_State;
    const GfxBlendState& desc = state->sourceState;

    // A target without colour gets mask 0, so nothing is written to it whatever the state asks
    // for.
    const int mask = ActiveTargetHasColor() ? static_cast<int>(state->colorWriteMask) : 0;
    if (mask != cache.colorWriteMask)
    {
        cache.colorWriteMask = mask;
        SetRenderStateCached(D3DRS_COLORWRITEENABLE, static_cast<std::uint32_t>(mask));
        // Render targets 1 to 3 have masks of their own on adapters with this capability, and they
        // get the same mask as target 0.
        if ((GetD3D9Caps().caps.PrimitiveMiscCaps & D3DPMISCCAPS_INDEPENDENTWRITEMASKS) != 0)
        {
            SetRenderStateCached(D3DRS_COLORWRITEENABLE1, static_cast<std::uint32_t>(mask));
            SetRenderStateCached(D3DRS_COLORWRITEENABLE2, static_cast<std::uint32_t>(mask));
            SetRenderStateCached(D3DRS_COLORWRITEENABLE3, static_cast<std::uint32_t>(mask));
        }
    }

    // Source times one plus destination times zero is the source itself, so blending can be
    // switched off. The cached factors are left alone: nothing was sent for them, so they still
    // match the device when blending returns.
    const bool opaque =
        desc.srcBlend == 1 && desc.dstBlend == 0 && desc.srcBlendAlpha == 1 && desc.dstBlendAlpha == 0;
    if (opaque)
    {
        if (cache.blending != 0)
        {
            cache.blending = 0;
            SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
        }
        return;
    }

    const int src = D3D9BlendFactor(desc.srcBlend);
    const int dst = D3D9BlendFactor(desc.dstBlend);
    if (src != cache.srcBlend || dst != cache.destBlend)
    {
        cache.srcBlend = src;
        cache.destBlend = dst;
        SetRenderStateCached(D3DRS_SRCBLEND, static_cast<std::uint32_t>(src));
        SetRenderStateCached(D3DRS_DESTBLEND, static_cast<std::uint32_t>(dst));
    }
    const D3DBLENDOP op = D3D9BlendOp(desc.blendOp);
    // An operation the adapter lacks is neither sent nor cached, so the last one sent stays in
    // force.
    if (static_cast<int>(op) != cache.blendOp && D3D9BlendOpSupported(op))
    {
        cache.blendOp = static_cast<int>(op);
        SetRenderStateCached(D3DRS_BLENDOP, op);
    }
    // Without this capability the alpha factors of the description are not used.
    if (GetGraphicsCaps().hasSeparateAlphaBlend)
    {
        const int srcAlpha = D3D9BlendFactor(desc.srcBlendAlpha);
        const int dstAlpha = D3D9BlendFactor(desc.dstBlendAlpha);
        const D3DBLENDOP opAlpha = D3D9BlendOp(desc.blendOpAlpha);
        if (srcAlpha != cache.srcBlendAlpha || dstAlpha != cache.destBlendAlpha ||
            static_cast<int>(opAlpha) != cache.blendOpAlpha)
        {
            const bool separate = srcAlpha != src || dstAlpha != dst || opAlpha != op;
            SetRenderStateCached(D3DRS_SEPARATEALPHABLENDENABLE, separate ? 1 : 0);
            cache.srcBlendAlpha = srcAlpha;
            cache.destBlendAlpha = dstAlpha;
            SetRenderStateCached(D3DRS_SRCBLENDALPHA, static_cast<std::uint32_t>(srcAlpha));
            SetRenderStateCached(D3DRS_DESTBLENDALPHA, static_cast<std::uint32_t>(dstAlpha));
            if (D3D9BlendOpSupported(opAlpha))
            {
                cache.blendOpAlpha = static_cast<int>(opAlpha);
                SetRenderStateCached(D3DRS_BLENDOPALPHA, opAlpha);
            }
        }
    }
    // Reached only by states that are not opaque, so this undoes the switch-off an opaque state
    // made above.
    if (cache.blending != 1)
    {
        cache.blending = 1;
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    }
}

// Unlike the other state setters this one does not return early on the same pointer, because the
// forced cull mode and the global biases can change while the state object stays the same. The
// values are compared instead.
void GfxDeviceD3D9::SetRasterState(const DeviceRasterState* base)
{
    const DeviceRasterStateD3D9* state = static_cast<const DeviceRasterStateD3D9*>(base);
    m_CurrentRaster = state;
    if (state == nullptr)
        return;
    const GfxRasterState& desc = state->sourceState;
    ApplyCullMode(desc.cullMode);
    const float bias = static_cast<float>(desc.depthBias) + GetGlobalDepthBias();
    const float slope = desc.slopeScaledDepthBias + GetGlobalSlopeDepthBias();
    // The cache holds the summed, unscaled values, so a change of the global bias alone is enough
    // to send them again.
    if (bias != m_State.depthBias || slope != m_State.slopeDepthBias)
    {
        m_State.depthBias = bias;
        m_State.slopeDepthBias = slope;
        const std::uint32_t rasterCaps = GetD3D9Caps().caps.RasterCaps;
        if ((rasterCaps & D3DPRASTERCAPS_DEPTHBIAS) != 0)
        {
            // The cache keeps the bias before this scaling: a bias of 2 is sent as 2.88e-6.
            const float scaled = bias * 1.44e-6f;
            std::uint32_t bits;
            // SetRenderState takes a 32-bit integer, and for this state Direct3D reads it as the
            // bits of a float. A plain cast would turn a small bias into 0.
            std::memcpy(&bits, &scaled, sizeof(bits));
            SetRenderStateCached(D3DRS_DEPTHBIAS, bits);
        }
        if ((rasterCaps & D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS) != 0)
        {
            std::uint32_t bits;
            std::memcpy(&bits, &slope, sizeof(bits));
            SetRenderStateCached(D3DRS_SLOPESCALEDEPTHBIAS, bits);
        }
    }
}

void GfxDeviceD3D9::SetDepthState(const DeviceDepthState* base)
{
    const DeviceDepthStateD3D9* state = static_cast<const DeviceDepthStateD3D9*>(base);
    if (state == nullptr || state == m_CurrentDepth)
        return;
    m_CurrentDepth = state;
    // The cache holds the engine's value, while the translated one is sent.
    const int func = state->sourceState.depthFunc;
    if (func != m_State.depthFunc)
    {
        m_State.depthFunc = func;
        SetRenderStateCached(D3DRS_ZFUNC, state->depthFunc);
    }
    // Any nonzero value counts as 1, so two different nonzero values do not cause a second call.
    const int write = state->sourceState.depthWrite != 0 ? 1 : 0;
    if (write != m_State.depthWrite)
    {
        m_State.depthWrite = write;
        SetRenderStateCached(D3DRS_ZWRITEENABLE, static_cast<std::uint32_t>(write));
    }
}

void GfxDeviceD3D9::SetStencilState(const DeviceStencilState* base, int stencilRef)
{
    const DeviceStencilStateD3D9* state = static_cast<const DeviceStencilStateD3D9*>(base);
    // The reference is not part of the state object, so the same object with a new reference must
    // still go through.
    if (state == m_CurrentStencil && stencilRef == m_State.stencilRef)
        return;
    m_CurrentStencil = state;
    // A null state is remembered but sends nothing. The device keeps its stencil settings, and
    // ApplyStencilFaces does nothing until a state is set.
    if (state == nullptr)
        return;
    const GfxStencilState& desc = state->sourceState;
    SetRenderStateCached(D3DRS_STENCILENABLE, desc.stencilEnable != 0 ? 1 : 0);
    // Two-sided mode makes Direct3D use the separate counter-clockwise settings that
    // ApplyStencilFaces fills in.
    SetRenderStateCached(D3DRS_TWOSIDEDSTENCILMODE, 1);
    SetRenderStateCached(D3DRS_STENCILMASK, desc.readMask);
    SetRenderStateCached(D3DRS_STENCILWRITEMASK, desc.writeMask);
    SetRenderStateCached(D3DRS_STENCILREF, static_cast<std::uint32_t>(stencilRef));
    // The faces are copied in before ApplyStencilFaces, which reads them from m_State. The copy
    // also lets a later flip send them again without the state object.
    m_State.stencilFaces[0] = state->faces[0];
    m_State.stencilFaces[1] = state->faces[1];
    ApplyStencilFaces();
    m_State.stencilRef = stencilRef;
}

void GfxDeviceD3D9::SetSRGBWrite(bool enable)
{
    // The request is stored apart from what is applied, so it is not lost while sRGB writing is
    // forbidden.
    m_State.sRGBRequested = enable;
    const int apply = enable && m_State.sRGBForbidden == 0 ? 1 : 0;
    if (apply != m_State.sRGBApplied)
    {
        m_State.sRGBApplied = apply;
        SetRenderStateCached(D3DRS_SRGBWRITEENABLE, static_cast<std::uint32_t>(apply));
    }
}

void GfxDeviceD3D9::SetUserBackfaceMode(bool enable)
{
    if (enable == GetUserBackfaceMode())
        return;
    // The base class stores the mode first, because FaceFlip reads it back during the update.
    GfxDevice::SetUserBackfaceMode(enable);
    UpdateCullingAndStencilFaces();
}

void GfxDeviceD3D9::SetForceCullMode(int cullMode)
{
    if (cullMode == GetForcedCullMode())
        return;
    // Stored before the update, which reads the forced mode through GetForcedCullMode; -1 there
    // means that none is forced.
    GfxDevice::SetForceCullMode(cullMode);
    UpdateCullingAndStencilFaces();
}

void GfxDeviceD3D9::SetWireframe(bool wire)
{
    // Sent on every call, without a comparison with the stored flag.
    SetRenderStateCached(D3DRS_FILLMODE, wire ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    m_State.wireframe = wire;
}

void GfxDeviceD3D9::SetOddNegativeScale(bool negative)
{
    if (negative == m_State.oddNegativeScale)
        return;
    m_State.oddNegativeScale = negative;
    UpdateCullingAndStencilFaces();
}

// Has to run after a change to anything FaceFlip or the forced cull mode depends on. It rebuilds
// the table from engine cull modes to Direct3D ones and then applies the current mode and stencil
// faces through it.
void GfxDeviceD3D9::UpdateCullingAndStencilFaces()
{
    const bool flip = FaceFlip();
    m_CullTable[0] = D3DCULL_NONE;
    // Mode 1 culls clockwise faces and mode 2 counter-clockwise ones; a flip swaps the two, and
    // mode 0 culls nothing either way.
    m_CullTable[1] = flip ? D3DCULL_CCW : D3DCULL_CW;
    m_CullTable[2] = flip ? D3DCULL_CW : D3DCULL_CCW;
    const int mode = GetForcedCullMode() != -1 ? GetForcedCullMode() : m_State.cullMode;
    // -1 means that no mode has been set since the last invalidation, so there is nothing to apply
    // yet.
    if (mode != -1)
        ApplyCullMode(mode);
    ApplyStencilFaces();
}

void GfxDeviceD3D9::ApplyCullMode(int engineMode)
{
    // A forced mode replaces the caller's, so raster states set meanwhile do not override it.
    if (GetForcedCullMode() != -1)
        engineMode = GetForcedCullMode();
    // The table has three entries, and a mode outside 0 to 2 leaves the device as it is.
    if (engineMode < 0 || engineMode > 2)
        return;
    m_State.cullMode = engineMode;
    const std::uint32_t value = m_CullTable[engineMode];
    // The comparison uses the translated value, because a flip changes it while the engine mode
    // stays the same: mode 2 goes from D3DCULL_CCW to D3DCULL_CW and must be sent.
    if (value != m_State.d3dCullMode)
    {
        m_State.d3dCullMode = value;
        SetRenderStateCached(D3DRS_CULLMODE, value);
    }
}

void GfxDeviceD3D9::ApplyStencilFaces()
{
    const bool flip = FaceFlip();
    // The plain stencil states act on clockwise triangles and the CCW ones on counter-clockwise
    // triangles. Unflipped, the front face (0) is the clockwise one; after a flip the back face
    // (1) takes that place.
    const StencilFaceD3D9& clockwise = m_State.stencilFaces[flip ? 1 : 0];
    const StencilFaceD3D9& counter = m_State.stencilFaces[flip ? 0 : 1];
    if (m_CurrentStencil == nullptr)
        return;
    SetRenderStateCached(D3DRS_STENCILFUNC, clockwise.func);
    SetRenderStateCached(D3DRS_STENCILFAIL, clockwise.fail);
    SetRenderStateCached(D3DRS_STENCILZFAIL, clockwise.zfail);
    SetRenderStateCached(D3DRS_STENCILPASS, clockwise.pass);
    SetRenderStateCached(D3DRS_CCW_STENCILFUNC, counter.func);
    SetRenderStateCached(D3DRS_CCW_STENCILFAIL, counter.fail);
    SetRenderStateCached(D3DRS_CCW_STENCILZFAIL, counter.zfail);
    SetRenderStateCached(D3DRS_CCW_STENCILPASS, counter.pass);
}

// ---- Transforms ----

void GfxDeviceD3D9::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_Transform.SetWorldMatrix(matrix);
}

void GfxDeviceD3D9::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_Transform.SetViewMatrix(matrix, m_BuiltinParamValues);
}

void GfxDeviceD3D9::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    // The engine's matrix is kept as given, while a copy is converted for the device and published
    // to the shaders. The inversion flag is read at this moment and becomes part of the converted
    // copy.
    m_Transform.SetProjectionMatrix(matrix);
    m_DeviceProjection = matrix;
    CalculateDeviceProjectionMatrix(m_DeviceProjection, false, GetInvertProjectionMatrix());
    m_BuiltinParamValues.SetMatrixParam(kShaderMatProj, m_DeviceProjection);
}

const Matrix4x4f& GfxDeviceD3D9::GetWorldViewMatrix() const
{
    // The derived matrix is a cache of the transform state.
    auto& transform = const_cast<TransformState&>(m_Transform);
    // The product is brought up to date when it is asked for, so setting the world matrix needs no
    // multiplication. The returned reference is to the device's own matrix, which later updates
    // overwrite.
    transform.UpdateWorldViewMatrix(m_BuiltinParamValues);
    return transform.worldViewMatrix;
}

const Matrix4x4f& GfxDeviceD3D9::GetViewMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatView);
}

const Matrix4x4f& GfxDeviceD3D9::GetDeviceProjectionMatrix() const
{
    // This is the converted matrix that SetProjectionMatrix stored, not the one the caller passed
    // in.
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatProj);
}

// ---- Viewport and scissor ----

RectInt GfxDeviceD3D9::ToTargetRect(const RectInt& rect) const
{
    // The engine's bottom-left rectangle in the top-left terms of the current target: the
    // back buffer (the engine's or a display's) is flipped within its height; render
    // textures take it as it is.
    const RenderSurfaceBase* color = m_ActiveCount > 0 ? m_ActiveColors[0] : nullptr;
    // A surface that is not a back buffer is a render texture. No active colour surface counts as
    // the back buffer and goes on to the flip.
    if (color != nullptr && !color->backBuffer)
        return rect;
    const RenderSurfaceD3D9& real =
        m_RealBackColor != nullptr
            ? *m_RealBackColor
            : static_cast<const RenderSurfaceD3D9&>(GetD3D9BackBuffers().engineBackBuffer);
    // Without a known height there is nothing to flip within, so the rectangle passes through
    // unchanged.
    if (real.height > 0)
        return GfxDevice::FlipRectForTarget(rect, real.height);
    return rect;
}

void GfxDeviceD3D9::SetViewport(const RectInt& rect)
{
    // The engine's own rectangle is stored, before the flip and even when there is no device.
    m_State.viewport = rect;
    IDirect3DDevice9* device = GetD3DDevice();
    if (device == nullptr)
        return;
    const RectInt target = ToTargetRect(rect);
    // The fields are unsigned, so a negative value has to become 0: -5 would otherwise turn into
    // 4294967291.
    const D3DVIEWPORT9 viewport{static_cast<std::uint32_t>(target.x > 0 ? target.x : 0),
                                static_cast<std::uint32_t>(target.y > 0 ? target.y : 0),
                                static_cast<std::uint32_t>(target.width > 0 ? target.width : 0),
                                static_cast<std::uint32_t>(target.height > 0 ? target.height : 0),
                                0.0f,
                                1.0f};
    device->SetViewport(&viewport);
}

void GfxDeviceD3D9::SetScissorRect(const RectInt& rect)
{
    const bool scissorCap = (GetD3D9Caps().caps.RasterCaps & D3DPRASTERCAPS_SCISSORTEST) != 0;
    // Both 0 and the unknown -1 lead to the enable being sent.
    if (m_State.scissorEnabled != 1)
    {
        if (scissorCap)
            SetRenderStateCached(D3DRS_SCISSORTESTENABLE, 1);
        // Set even when the adapter has no scissor test, so the flag records what was asked for
        // and not what the device does.
        m_State.scissorEnabled = 1;
    }
    m_State.scissor = rect;
    IDirect3DDevice9* device = GetD3DDevice();
    if (device == nullptr)
        return;
    const RectInt target = ToTargetRect(rect);
    // Direct3D wants edges instead of a size: x 10 with width 100 gives a right edge of 110, which
    // is itself outside.
    const win32::Rect scissor{target.x, target.y, target.x + target.width, target.y + target.height};
    device->SetScissorRect(&scissor);
}

void GfxDeviceD3D9::DisableScissor()
{
    // The unknown value -1 passes this test, so the first call after an invalidation does reach
    // the device.
    if (m_State.scissorEnabled == 0)
        return;
    if ((GetD3D9Caps().caps.RasterCaps & D3DPRASTERCAPS_SCISSORTEST) != 0)
        SetRenderStateCached(D3DRS_SCISSORTESTENABLE, 0);
    m_State.scissorEnabled = 0;
}

// ---- The frame ----

void GfxDeviceD3D9::BeginFrame()
{
    if (IsD3D9DeviceLost())
        return;
    // The base class starts its frame only when the scene could be opened, so a lost device or a
    // failed scene leaves no frame started.
    if (BeginD3D9Scene())
        GfxDevice::BeginFrame();
}

void GfxDeviceD3D9::EndFrame()
{
    // EndScene must pair with a successful BeginScene, so without a frame there is nothing to
    // close.
    if (!IsInsideFrame())
        return;
    EndD3D9Scene();
    GfxDevice::EndFrame();
}

void GfxDeviceD3D9::PresentBackBuffer()
{
    GfxDevice::PresentBackBuffer();
    PresentToSwapChain();
}

void GfxDeviceD3D9::PresentToSwapChain()
{
    IDirect3DDevice9* device = GetD3DDevice();
    if (device == nullptr || IsD3D9DeviceLost())
        return;
    PresentSecondaryDisplays();
    // When the frame was drawn to an offscreen target, it has to be copied to the real back buffer
    // before Present shows that buffer.
    if (IsD3D9RenderingOffscreen())
    {
        int x = 0, y = 0, width = 0, height = 0;
        // Without a letterbox rectangle the image fills the whole real back buffer, starting at 0,
        // 0.
        if (!GetD3D11LetterboxRect(&x, &y, &width, &height))
        {
            const RenderColorSurfaceD3D9& real = GetD3D9BackBuffers().realBackBuffer;
            width = real.width;
            height = real.height;
        }
        BlitOffscreenToBackBuffer(x, y, width, height);
    }
    const HRESULT result = device->Present(nullptr, nullptr, nullptr, nullptr);
    WaitForBufferedFrames();
    // Both results mark the device as lost, after which BeginFrame and this method return early.
    // Other failures of Present are not acted on.
    if (result == D3DERR_DEVICELOST || result == D3DERR_DRIVERINTERNALERROR)
        SetD3D9DeviceLost(true);
}

// Keeps the processor from running too far ahead of the graphics card. An event query is queued
// behind each presented frame and counts as finished once the card has reached it; the oldest are
// waited for while more than the maximum are pending.
void GfxDeviceD3D9::WaitForBufferedFrames()
{
    IDirect3DDevice9* device = GetD3DDevice();
    const int maximum = GetMaxBufferedFrames();
    // A negative maximum means no limit, and then no queries are made.
    if (device == nullptr || maximum < 0)
        return;
    IDirect3DQuery9* query = nullptr;
    if (SUCCEEDED(device->CreateQuery(D3DQUERYTYPE_EVENT, &query)) && query != nullptr)
    {
        // Only an issued query joins the queue, which then owns its reference; one that failed to
        // issue is released at once.
        if (SUCCEEDED(query->Issue(D3DISSUE_END)))
            m_FrameQueries.push_back(query);
        else
            query->Release();
    }
    // With a maximum of 2, the third present makes three queries and waits for the first. With 0
    // it waits for the frame just presented.
    while (static_cast<int>(m_FrameQueries.size()) > maximum)
    {
        IDirect3DQuery9* oldest = m_FrameQueries.front();
        // S_FALSE means not finished yet, while an error such as a lost device ends the wait. The
        // flush flag pushes queued commands to the card, without which the query might not
        // complete. After 1000 polls with a sleep of 1 ms, roughly a second or more, the query is
        // given up so that a stuck card cannot hang the program here.
        for (int poll = 0; poll < 1000 && oldest->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE; ++poll)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        oldest->Release();
        m_FrameQueries.erase(m_FrameQueries.begin());
    }
}

void GfxDeviceD3D9::ReleaseFrameQueries()
{
    // The queries are dropped without waiting for the card, and the count of buffered frames
    // starts again from zero.
    for (IDirect3DQuery9* query : m_FrameQueries)
        query->Release();
    m_FrameQueries.clear();
}

// Belongs before the device's Reset, which Direct3D 9 fails while resources of the default pool
// are still held.
void GfxDeviceD3D9::ReleaseResourcesForReset()
{
    // Owners of device objects let go of theirs first; they rebuild them on their next use.
    D3D9DeviceResetCallbacks.Invoke();
    // Dynamic buffers live in the default pool, which a reset needs empty; they are filled
    // again by their owners.
    UnloadAllBuffers();
    ReleaseDynamicVBO();
    ReleaseFrameQueries();
}
