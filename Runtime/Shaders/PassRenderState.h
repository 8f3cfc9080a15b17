#pragma once
// A pass's fixed-function state (blending, depth, culling, depth offset, stencil). Every
// setting is a value pair: a constant, or the name of a material property read as a float,
// so one pass renders differently per material. Pairs are resolved into device state
// descriptions (clamped to each setting's range; NaN counts as 0) and the pass keeps a
// cache of device state objects keyed by the values its state reads.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <vector>

struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;
struct GraphicsCaps;

namespace ShaderLab
{
class PropertySheet;
class ShaderPassContext;

// A constant (id -1) or the id of the property read as a float.
struct StateValuePair
{
    float value = 0.0f;
    int32_t id = -1;

    static StateValuePair Constant(float value) { return StateValuePair{value, -1}; }
    static StateValuePair Property(int32_t id) { return StateValuePair{0.0f, id}; }
    bool IsConstant() const { return id == -1; }
};

// The float of a property: the local sheet, then the context's sheet; a built-in vector
// name reads the device's built-in vector (x); 0 when found nowhere.
float ResolvePropertyFloat(int32_t nameId, const PropertySheet* local, const ShaderPassContext* context);
float ResolveStateValue(const StateValuePair& pair, const PropertySheet* local,
                        const ShaderPassContext* context);

// (comparison, pass, fail, depth-fail) of one face group.
struct StencilFaceState
{
    StateValuePair comparison = StateValuePair::Constant(8.0f); // always
    StateValuePair passOp;
    StateValuePair failOp;
    StateValuePair depthFailOp;

    // Comparison 8 and three zero operations, all constants.
    bool IsDefault() const;
};

struct PassRenderState
{
    StateValuePair stencilRef;
    // Blend.
    StateValuePair srcBlend = StateValuePair::Constant(1.0f);
    StateValuePair dstBlend;
    StateValuePair srcBlendAlpha = StateValuePair::Constant(1.0f);
    StateValuePair dstBlendAlpha;
    StateValuePair blendOp;
    StateValuePair blendOpAlpha;
    StateValuePair colorMask = StateValuePair::Constant(15.0f);
    StateValuePair alphaToMask;
    // Depth.
    StateValuePair depthWrite = StateValuePair::Constant(1.0f);
    StateValuePair depthTest = StateValuePair::Constant(4.0f);
    // Raster: the units are the second value of an offset command, the factor the first.
    StateValuePair cull = StateValuePair::Constant(2.0f);
    StateValuePair offsetUnits;
    StateValuePair offsetFactor;
    // Stencil.
    StateValuePair stencilReadMask = StateValuePair::Constant(255.0f);
    StateValuePair stencilWriteMask = StateValuePair::Constant(255.0f);
    StencilFaceState stencilBoth;
    StencilFaceState stencilFront;
    StencilFaceState stencilBack;
};

GfxBlendState ResolveBlendState(const PassRenderState& state, const PropertySheet* local,
                                const ShaderPassContext* context);
GfxDepthState ResolveDepthState(const PassRenderState& state, const PropertySheet* local,
                                const ShaderPassContext* context);
GfxRasterState ResolveRasterState(const PassRenderState& state, const PropertySheet* local,
                                  const ShaderPassContext* context);
GfxStencilState ResolveStencilState(const PassRenderState& state, const PropertySheet* local,
                                    const ShaderPassContext* context);

// The stencil reference as the device takes it: truncated and clamped to 0..255.
int ResolveStencilRef(const PassRenderState& state, const PropertySheet* local,
                      const ShaderPassContext* context);

// Whether the device can blend as described (the pass's failed-stage flag is checked by
// the caller).
bool IsBlendStateSupportedByCaps(const GfxBlendState& blend, const GraphicsCaps& caps);

struct PassStateEntry
{
    int key = 0;
    DeviceBlendState* blend = nullptr;
    DeviceDepthState* depth = nullptr;
    DeviceRasterState* raster = nullptr;
    DeviceStencilState* stencil = nullptr;
};

// The state of one pass with its cache of device state objects (only ever grown).
class PassStateCache
{
public:
    PassRenderState state;

    // Appends the non-constant, non-built-in property ids the state reads (visiting blend,
    // depth, raster, stencil in a fixed order) to `passList` when new; `undeclared` is set
    // when one of them has no float default in `defaults`. The stencil reference is left
    // out: it is resolved at every application.
    void CollectStateProperties(const PropertySheet* defaults, std::vector<int32_t>& passList,
                                bool& undeclared) const;
    // The index of the entry of the key, made from the state resolved against the sheets
    // (blend, depth, raster, stencil objects created in that order) when new.
    int CreateStateEntry(int key, const PropertySheet* local, const ShaderPassContext* context);
    const std::vector<PassStateEntry>& GetEntries() const { return m_Entries; }

private:
    std::vector<PassStateEntry> m_Entries;
};

// The hash of the resolved floats of the listed properties (0 for an empty list).
int ComputeStateKeyHash(const std::vector<int32_t>& propertyIds, const PropertySheet* local,
                        const ShaderPassContext* context);
} // namespace ShaderLab
