/*
 * Translates the engine's blend, depth, stencil and raster states into Direct3D 11 objects and
 * binds them with as few context calls as it can. Blend states get their native object at creation
 * and are bound at once by SetBlendState. The other setters just record a value and mark the
 * resolved object stale; UpdateDepthStencil and UpdateRasterizer then build a key from everything
 * recorded, find or create the object and bind it if something changed. Both must therefore run
 * after the setters and before a draw that relies on them. Native objects stay cached until Clear.
 */
#include "Runtime/GfxDevice/D3D/D3D11States.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"

#include <cstdio>

using namespace d3d;

namespace
{
// Value 0 and values past the table both compare as ALWAYS, so an unset or unknown function lets
// everything pass.
std::uint32_t CompareFunc(std::uint8_t engine)
{
    static const std::uint32_t kTable[9] = {
        D3D11_COMPARISON_ALWAYS,    D3D11_COMPARISON_NEVER,         D3D11_COMPARISON_LESS,
        D3D11_COMPARISON_EQUAL,     D3D11_COMPARISON_LESS_EQUAL,    D3D11_COMPARISON_GREATER,
        D3D11_COMPARISON_NOT_EQUAL, D3D11_COMPARISON_GREATER_EQUAL, D3D11_COMPARISON_ALWAYS};
    return engine < 9 ? kTable[engine] : D3D11_COMPARISON_ALWAYS;
}

// Unknown operations fall back to KEEP, which leaves the stencil buffer as it is.
std::uint32_t StencilOp(std::uint8_t engine)
{
    static const std::uint32_t kTable[8] = {D3D11_STENCIL_OP_KEEP,     D3D11_STENCIL_OP_ZERO,
                                            D3D11_STENCIL_OP_REPLACE,  D3D11_STENCIL_OP_INCR_SAT,
                                            D3D11_STENCIL_OP_DECR_SAT, D3D11_STENCIL_OP_INVERT,
                                            D3D11_STENCIL_OP_INCR,     D3D11_STENCIL_OP_DECR};
    return engine < 8 ? kTable[engine] : D3D11_STENCIL_OP_KEEP;
}

// Direct3D 11 doesn't accept colour factors in the alpha slots, so the second table swaps them for
// their alpha counterparts: factor 2 is DEST_COLOR for colour and DEST_ALPHA for alpha. Values
// from 11 up become ONE.
std::uint32_t BlendFactor(std::uint8_t engine, bool alpha)
{
    static const std::uint32_t kColor[11] = {D3D11_BLEND_ZERO,           D3D11_BLEND_ONE,
                                             D3D11_BLEND_DEST_COLOR,     D3D11_BLEND_SRC_COLOR,
                                             D3D11_BLEND_INV_DEST_COLOR, D3D11_BLEND_SRC_ALPHA,
                                             D3D11_BLEND_INV_SRC_COLOR,  D3D11_BLEND_DEST_ALPHA,
                                             D3D11_BLEND_INV_DEST_ALPHA, D3D11_BLEND_SRC_ALPHA_SAT,
                                             D3D11_BLEND_INV_SRC_ALPHA};
    static const std::uint32_t kAlpha[11] = {D3D11_BLEND_ZERO,           D3D11_BLEND_ONE,
                                             D3D11_BLEND_DEST_ALPHA,     D3D11_BLEND_SRC_ALPHA,
                                             D3D11_BLEND_INV_DEST_ALPHA, D3D11_BLEND_SRC_ALPHA,
                                             D3D11_BLEND_INV_SRC_ALPHA,  D3D11_BLEND_DEST_ALPHA,
                                             D3D11_BLEND_INV_DEST_ALPHA, D3D11_BLEND_SRC_ALPHA_SAT,
                                             D3D11_BLEND_INV_SRC_ALPHA};
    if (engine >= 11)
        return D3D11_BLEND_ONE;
    return alpha ? kAlpha[engine] : kColor[engine];
}

std::uint32_t BlendOp(std::uint8_t engine)
{
    static const std::uint32_t kTable[5] = {D3D11_BLEND_OP_ADD, D3D11_BLEND_OP_SUBTRACT,
                                            D3D11_BLEND_OP_REV_SUBTRACT, D3D11_BLEND_OP_MIN,
                                            D3D11_BLEND_OP_MAX};
    // Logic operations (5 to 20) add in an ordinary blend description.
    return engine < 5 ? kTable[engine] : D3D11_BLEND_OP_ADD;
}

// The engine's bits run the other way round from Direct3D's, with red as 8 and alpha as 1. Red and
// green together are 12 here and 3 in the result.
std::uint8_t WriteMask(std::uint32_t engine)
{
    std::uint8_t mask = 0;
    if (engine & 8)
        mask |= D3D11_COLOR_WRITE_ENABLE_RED;
    if (engine & 4)
        mask |= D3D11_COLOR_WRITE_ENABLE_GREEN;
    if (engine & 2)
        mask |= D3D11_COLOR_WRITE_ENABLE_BLUE;
    if (engine & 1)
        mask |= D3D11_COLOR_WRITE_ENABLE_ALPHA;
    return mask;
}

// Names longer than 63 characters are cut off by snprintf.
void Name(ID3D11DeviceChild* object, const char* format, int a, int b)
{
    char name[64];
    std::snprintf(name, sizeof(name), format, a, b);
    SetD3D11DebugName(object, name);
}
} // namespace

// Equal states share one record, so SetBlendState can compare pointers. The record is stored
// before the native object is made and stays stored if that fails; later calls return it as it is
// and don't try again until Clear.
DeviceBlendState* StatesD3D11::CreateBlendState(const GfxBlendState& state, int featureLevelIndex,
                                                bool logicOps)
{
    auto found = m_BlendStates.find(state);
    if (found != m_BlendStates.end())
        return &found->second;
    DeviceBlendStateD3D11& object = m_BlendStates[state];
    object.sourceState = state;
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr)
        return &object;
    D3D11_BLEND_DESC1 desc;
    // Below index 3 alpha to coverage is off whatever the state asks for.
    desc.AlphaToCoverageEnable = featureLevelIndex >= 3 ? state.alphaToMask : 0;
    D3D11_RENDER_TARGET_BLEND_DESC1& target = desc.RenderTarget[0];
    target.RenderTargetWriteMask = WriteMask(state.renderTargetWriteMask);
    // A logic operation needs both the caller's flag and the 11.1 device interface. Without
    // either, the ordinary path below is taken and BlendOp turns the operation into an add.
    const bool logic = state.blendOp >= 5 && state.blendOp <= 20 && logicOps && GetD3D11Device1() != nullptr;
    if (logic)
    {
        target.LogicOpEnable = 1;
        // Operations 5 to 20 become 0 to 15, the range of D3D11_LOGIC_OP.
        target.LogicOp = static_cast<D3D11_LOGIC_OP>(state.blendOp - 5);
        if (FAILED(GetD3D11Device1()->CreateBlendState1(&desc, &object.native)))
            object.native = nullptr;
    }
    else
    {
        target.BlendEnable =
            state.srcBlend == 1 && state.srcBlendAlpha == 1 && state.dstBlend == 0 && state.dstBlendAlpha == 0
                ? 0
                : 1;
        target.SrcBlend = BlendFactor(state.srcBlend, false);
        target.DestBlend = BlendFactor(state.dstBlend, false);
        target.SrcBlendAlpha = BlendFactor(state.srcBlendAlpha, true);
        target.DestBlendAlpha = BlendFactor(state.dstBlendAlpha, true);
        target.BlendOp = BlendOp(state.blendOp);
        target.BlendOpAlpha = BlendOp(state.blendOpAlpha);
        if (FAILED(device->CreateBlendState(&desc, &object.native)))
            object.native = nullptr;
    }
    if (object.native != nullptr)
        Name(object.native, "BlendState-%d-%d", static_cast<int>(target.SrcBlend),
             static_cast<int>(target.DestBlend));
    return &object;
}

// No native object is made here: Direct3D 11 keeps depth and stencil in a single object, so
// UpdateDepthStencil has to wait until both halves are known. Equal states return the same
// pointer, which the setter relies on to spot a repeat.
DeviceDepthState* StatesD3D11::CreateDepthState(const GfxDepthState& state)
{
    DeviceDepthState& object = m_DepthStates[state];
    object.sourceState = state;
    return &object;
}

DeviceStencilState* StatesD3D11::CreateStencilState(const GfxStencilState& state)
{
    DeviceStencilState& object = m_StencilStates[state];
    object.sourceState = state;
    return &object;
}

// The native rasterizer also depends on the cull override, the global bias, mirroring, wireframe
// and scissor, so it is left to UpdateRasterizer.
DeviceRasterState* StatesD3D11::CreateRasterState(const GfxRasterState& state)
{
    DeviceRasterState& object = m_RasterStates[state];
    object.sourceState = state;
    return &object;
}

// Takes effect at once, unlike the raster, depth and stencil setters. The state must come from
// CreateBlendState, because it is cast to that record type without a check; null binds the default
// blend state.
void StatesD3D11::SetBlendState(const DeviceBlendState* state)
{
    if (state == m_Blend)
        return;
    m_Blend = state;
    if (ID3D11DeviceContext* context = GetD3D11Context())
        context->OMSetBlendState(state != nullptr ? static_cast<const DeviceBlendStateD3D11*>(state)->native
                                                  : nullptr,
                                 nullptr, 0xFFFFFFFFu);
}

void StatesD3D11::SetRasterState(const DeviceRasterState* state)
{
    if (state == m_Raster)
        return;
    m_Raster = state;
    m_RasterizerValid = false;
}

void StatesD3D11::SetDepthState(const DeviceDepthState* state)
{
    if (state == m_Depth)
        return;
    m_Depth = state;
    m_DepthStencilValid = false;
}

// The reference value is not part of the native object but an argument of the bind call, so a
// change of it alone keeps the resolved object. UpdateDepthStencil notices the difference and
// binds again.
void StatesD3D11::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (state != m_Stencil)
    {
        m_Stencil = state;
        m_DepthStencilValid = false;
    }
    m_StencilRef = stencilRef;
}

// Mirroring swaps front and back faces, which touches culling as well as the two stencil faces, so
// both resolved objects go stale.
void StatesD3D11::SetOddNegativeScale(bool negative)
{
    if (negative == m_OddNegativeScale)
        return;
    m_OddNegativeScale = negative;
    m_DepthStencilValid = false;
    m_RasterizerValid = false;
}

void StatesD3D11::SetWireframe(bool wireframe)
{
    if (wireframe == m_Wireframe)
        return;
    m_Wireframe = wireframe;
    m_RasterizerValid = false;
}

void StatesD3D11::SetScissorEnabled(bool enabled)
{
    if (enabled == m_Scissor)
        return;
    m_Scissor = enabled;
    m_RasterizerValid = false;
}

void StatesD3D11::SetInvertProjection(bool invert)
{
    if (invert == m_InvertProjection)
        return;
    m_InvertProjection = invert;
    m_RasterizerValid = false;
}

// Stale marks are needed on both sides, since both keys compare this flag with the mirroring flag.
void StatesD3D11::SetUserBackfaceMode(bool enabled)
{
    if (enabled == m_UserBackface)
        return;
    m_UserBackface = enabled;
    m_DepthStencilValid = false;
    m_RasterizerValid = false;
}

void StatesD3D11::SetForceCullMode(int mode)
{
    if (mode == m_ForceCullMode)
        return;
    m_ForceCullMode = mode;
    m_RasterizerValid = false;
}

// There is no test for equal values; a repeated call costs a key lookup but no new object, because
// the cache finds the same key.
void StatesD3D11::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeBias = slopeBias;
    m_RasterizerValid = false;
}

// Collects everything the native rasterizer depends on. A raster state must be set;
// UpdateRasterizer checks that before calling.
D3D11RasterKey StatesD3D11::MakeRasterKey() const
{
    D3D11RasterKey key;
    std::memset(&key, 0, sizeof(key));
    const GfxRasterState& raster = m_Raster->sourceState;
    // An override of -1 means none, and the state's own cull mode counts.
    key.cullMode = m_ForceCullMode != -1 ? m_ForceCullMode : raster.cullMode;
    const float bias = static_cast<float>(raster.depthBias) + m_GlobalDepthBias;
    // Converting a float outside the int range is undefined in C++, so the sum is clamped first:
    // NaN becomes 0 and 3e9 becomes 2147483647. Fractions are cut off, so 2 + 0.75 gives 2.
    key.depthBias = bias != bias             ? 0
                    : bias >= 2147483647.0f  ? 2147483647
                    : bias <= -2147483648.0f ? INT32_MIN
                                             : static_cast<std::int32_t>(bias);
    key.slopeBias = static_cast<float>(static_cast<double>(raster.slopeScaledDepthBias) + m_GlobalSlopeBias);
    // Mirroring and the user's backface mode cancel each other when both are on. Without culling
    // the flip makes no difference and is left at 0, so both cases share one object.
    key.flip = key.cullMode != 0 && m_OddNegativeScale != m_UserBackface ? 1 : 0;
    key.invertProjection = m_InvertProjection ? 1 : 0;
    key.wireframe = m_Wireframe ? 1 : 0;
    key.scissor = m_Scissor ? 1 : 0;
    return key;
}

D3D11DepthStencilKey StatesD3D11::MakeDepthStencilKey() const
{
    D3D11DepthStencilKey key;
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    if (m_Depth != nullptr)
        key.depth = m_Depth->sourceState;
    if (m_Stencil != nullptr)
        key.stencil = m_Stencil->sourceState;
    // The same comparison as for the raster flip, but independent of culling, since stencil
    // settings per face matter even when no face is culled.
    key.swapFaces = m_OddNegativeScale != m_UserBackface ? 1 : 0;
    return key;
}

// Resolves and binds the combined object. Without a device or context it returns early and leaves
// the stale marks, so the work is done by a later call.
void StatesD3D11::UpdateDepthStencil()
{
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11Context();
    if (device == nullptr || context == nullptr)
        return;
    // Begins with the last bound object, which is kept if no setter has marked it stale.
    ID3D11DepthStencilState* object = m_ResolvedDepthStencil;
    if (!m_DepthStencilValid)
    {
        const D3D11DepthStencilKey key = MakeDepthStencilKey();
        auto found = m_DepthStencils.find(key);
        if (found != m_DepthStencils.end())
            object = found->second;
        else
        {
            D3D11_DEPTH_STENCIL_DESC desc;
            if (m_Depth != nullptr)
            {
                // The test stays on even for a function that passes everything, because Direct3D
                // 11 writes no depth while it is disabled.
                desc.DepthEnable = 1;
                desc.DepthWriteMask =
                    key.depth.depthWrite ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
                desc.DepthFunc = CompareFunc(key.depth.depthFunc);
            }
            if (m_Stencil != nullptr)
            {
                const GfxStencilState& s = key.stencil;
                desc.StencilEnable = s.stencilEnable;
                desc.StencilReadMask = s.readMask;
                desc.StencilWriteMask = s.writeMask;
                desc.FrontFace = {StencilOp(s.stencilFailOpFront), StencilOp(s.stencilZFailOpFront),
                                  StencilOp(s.stencilPassOpFront), CompareFunc(s.stencilFuncFront)};
                desc.BackFace = {StencilOp(s.stencilFailOpBack), StencilOp(s.stencilZFailOpBack),
                                 StencilOp(s.stencilPassOpBack), CompareFunc(s.stencilFuncBack)};
            }
            // Mirrored geometry winds the other way: the faces trade their stencil settings.
            if (key.swapFaces)
                std::swap(desc.FrontFace, desc.BackFace);
            if (FAILED(device->CreateDepthStencilState(&desc, &object)))
                object = nullptr;
            if (object != nullptr)
                Name(object, "DepthStencilState-%d-%d", static_cast<int>(desc.DepthWriteMask),
                     static_cast<int>(desc.DepthFunc));
            // A failed creation is cached as null, so it isn't repeated for each draw; binding
            // null selects the default state.
            m_DepthStencils[key] = object;
        }
    }
    m_DepthStencilValid = true;
    // The bound flag covers the first call and the one after Invalidate, when the object may be
    // null and would otherwise look unchanged.
    if (!m_DepthStencilBound || object != m_ResolvedDepthStencil || m_StencilRef != m_AppliedStencilRef)
    {
        context->OMSetDepthStencilState(object, static_cast<UINT>(m_StencilRef));
        m_ResolvedDepthStencil = object;
        m_AppliedStencilRef = m_StencilRef;
        m_DepthStencilBound = true;
    }
}

// Works like UpdateDepthStencil, but does nothing until a raster state has been set.
void StatesD3D11::UpdateRasterizer()
{
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11Context();
    if (device == nullptr || context == nullptr || m_Raster == nullptr)
        return;
    ID3D11RasterizerState* object = m_ResolvedRasterizer;
    if (!m_RasterizerValid)
    {
        const D3D11RasterKey key = MakeRasterKey();
        auto found = m_Rasterizers.find(key);
        if (found != m_Rasterizers.end())
            object = found->second;
        else
        {
            D3D11_RASTERIZER_DESC desc;
            desc.FillMode = key.wireframe ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID;
            // Mode 1 culls front faces and mode 2 back faces; a flip trades them, so mode 2 on
            // mirrored geometry culls the front. An unknown mode is logged and keeps the
            // description's initial value.
            switch (key.cullMode)
            {
            case 0:
                desc.CullMode = D3D11_CULL_NONE;
                break;
            case 1:
                desc.CullMode = key.flip ? D3D11_CULL_BACK : D3D11_CULL_FRONT;
                break;
            case 2:
                desc.CullMode = key.flip ? D3D11_CULL_FRONT : D3D11_CULL_BACK;
                break;
            default:
                ZELVA_LOG_WITH_FILE("Unsupported cull mode!", __LINE__, 1, 0);
                break;
            }
            // An inverted projection mirrors the image and with it the winding of each triangle,
            // so the definition of the front face is turned round instead of the cull mode.
            desc.FrontCounterClockwise = key.invertProjection;
            desc.DepthBias = key.depthBias;
            desc.SlopeScaledDepthBias = key.slopeBias;
            desc.DepthClipEnable = 1;
            desc.ScissorEnable = key.scissor;
            desc.MultisampleEnable = 1;
            if (FAILED(device->CreateRasterizerState(&desc, &object)))
                object = nullptr;
            if (object != nullptr)
                Name(object, "RasterizerState-%d-%d", desc.FrontCounterClockwise,
                     static_cast<int>(desc.FillMode));
            m_Rasterizers[key] = object;
        }
    }
    m_RasterizerValid = true;
    if (!m_RasterizerBound || object != m_ResolvedRasterizer)
    {
        context->RSSetState(object);
        m_ResolvedRasterizer = object;
        m_RasterizerBound = true;
    }
}

// Forgets what is bound but keeps the cached objects, for use when the context's state may no
// longer match the record. The engine states must be set again, while the flags, the global bias
// and the stencil reference keep their values.
void StatesD3D11::Invalidate()
{
    m_Blend = nullptr;
    m_Raster = nullptr;
    m_Depth = nullptr;
    m_Stencil = nullptr;
    m_DepthStencilValid = false;
    m_RasterizerValid = false;
    m_ResolvedDepthStencil = nullptr;
    m_ResolvedRasterizer = nullptr;
    m_DepthStencilBound = false;
    m_RasterizerBound = false;
    // Together with the cleared bound flags this makes the next update call the context again.
    m_AppliedStencilRef = -1;
}

// Invalidate comes first so that no current state points into the maps emptied below. Pointers
// returned by the Create methods are dead afterwards and have to be fetched again.
void StatesD3D11::Clear()
{
    Invalidate();
    // Blend records own a native object each; depth, stencil and raster records hold none, and
    // their native objects are released through the two resolved maps.
    for (auto& entry : m_BlendStates)
        SafeRelease(&entry.second.native);
    for (auto& entry : m_DepthStencils)
        SafeRelease(&entry.second);
    for (auto& entry : m_Rasterizers)
        SafeRelease(&entry.second);
    m_BlendStates.clear();
    m_DepthStates.clear();
    m_StencilStates.clear();
    m_RasterStates.clear();
    m_DepthStencils.clear();
    m_Rasterizers.clear();
}
