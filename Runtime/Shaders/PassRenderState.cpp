/*
 * Turns a pass's settings, each a constant or a property name, into device state descriptions and
 * caches the device objects made from them. CollectStateProperties lists the properties the state
 * depends on, ComputeStateKeyHash turns their current values into a key, and CreateStateEntry
 * finds or builds the entry for that key. The resolvers read each setting through
 * ResolveStateValue and force it into range before it is narrowed. The list, the key and the entry
 * belong together: a key is only meaningful when computed from the list of the same state and with
 * the same sheets.
 */
#include "Runtime/Shaders/PassRenderState.h"

#include "Runtime/FoundationHash/MurmurHash.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ShaderLab
{
namespace
{
// Truncates toward zero and clamps into [low, high]; NaN gives `low` (a property value
// never reaches the device outside the setting's range).
int ClampStateInt(float value, int low, int high)
{
    // NaN is the one value unequal to itself. It would pass both range tests below, and converting
    // it to int is undefined.
    if (!(value == value))
        return low;
    if (value <= float(low))
        return low;
    // Comparing as float before the cast keeps huge values away from the int conversion. For the
    // range 0 to 8, 4.9 gives 4 and 1e20 gives 8.
    if (value >= float(high))
        return high;
    return int(value);
}

// Truncation of a float that may be huge or NaN into an int.
int SaturatingTruncate(float value)
{
    if (!(value == value))
        return 0;
    // This is the largest float below 2^31. It and everything above it become the int maximum, so
    // the cast below stays in range.
    if (value >= 2147483520.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return int(value);
}

bool StencilGroupIsDefault(const StencilFaceState& face)
{
    return face.IsDefault();
}

// Fills one face's four fields through references, so the same code serves front and back. The
// comparison runs to 8, the three operations to 7.
void ApplyStencilFace(const StencilFaceState& face, const PropertySheet* local,
                      const ShaderPassContext* context, uint8_t& func, uint8_t& passOp, uint8_t& failOp,
                      uint8_t& zFailOp)
{
    func = uint8_t(ClampStateInt(ResolveStateValue(face.comparison, local, context), 0, 8));
    passOp = uint8_t(ClampStateInt(ResolveStateValue(face.passOp, local, context), 0, 7));
    failOp = uint8_t(ClampStateInt(ResolveStateValue(face.failOp, local, context), 0, 7));
    zFailOp = uint8_t(ClampStateInt(ResolveStateValue(face.depthFailOp, local, context), 0, 7));
}

// Constants and ids with category bits set are skipped: they do not depend on the material's
// sheets. An id already listed is not added twice, but is still checked for a default.
void AddStateProperty(const StateValuePair& pair, const PropertySheet* defaults, std::vector<int32_t>& list,
                      bool& undeclared)
{
    if (pair.id == -1 || (uint32_t(pair.id) & FastPropertyName::kCategoryMask) != 0)
        return;
    if (std::find(list.begin(), list.end(), pair.id) == list.end())
        list.push_back(pair.id);
    // Only whether the default exists matters here; its value is dropped. `undeclared` is only
    // ever set, never cleared, so one flag can gather the result over many calls.
    float unused;
    if (!defaults || !defaults->GetFloat(pair.id, unused))
        undeclared = true;
}
} // namespace

// Works without a context: only the local sheet and the device's built-in values are then passed
// on.
float ResolvePropertyFloat(int32_t nameId, const PropertySheet* local, const ShaderPassContext* context)
{
    return PropertySheet::ResolveFloat(nameId, local, context ? context->properties : nullptr,
                                       GetGfxDevice().GetBuiltinParamValues(), nullptr);
}

float ResolveStateValue(const StateValuePair& pair, const PropertySheet* local,
                        const ShaderPassContext* context)
{
    return pair.IsConstant() ? pair.value : ResolvePropertyFloat(pair.id, local, context);
}

// A setting bound to a property is not default even if it currently resolves to the default
// number, so such a group enables the stencil whatever the material holds.
bool StencilFaceState::IsDefault() const
{
    return comparison.IsConstant() && comparison.value == 8.0f && passOp.IsConstant() &&
           passOp.value == 0.0f && failOp.IsConstant() && failOp.value == 0.0f && depthFailOp.IsConstant() &&
           depthFailOp.value == 0.0f;
}

// The limits are 10 for blend factors, 35 for blend operations and 15 for the colour mask. Colour
// and alpha settings are resolved separately, and IsBlendStateSupportedByCaps later compares them.
GfxBlendState ResolveBlendState(const PassRenderState& state, const PropertySheet* local,
                                const ShaderPassContext* context)
{
    GfxBlendState blend;
    blend.srcBlend = uint8_t(ClampStateInt(ResolveStateValue(state.srcBlend, local, context), 0, 10));
    blend.dstBlend = uint8_t(ClampStateInt(ResolveStateValue(state.dstBlend, local, context), 0, 10));
    blend.srcBlendAlpha =
        uint8_t(ClampStateInt(ResolveStateValue(state.srcBlendAlpha, local, context), 0, 10));
    blend.dstBlendAlpha =
        uint8_t(ClampStateInt(ResolveStateValue(state.dstBlendAlpha, local, context), 0, 10));
    blend.blendOp = uint8_t(ClampStateInt(ResolveStateValue(state.blendOp, local, context), 0, 35));
    blend.blendOpAlpha = uint8_t(ClampStateInt(ResolveStateValue(state.blendOpAlpha, local, context), 0, 35));
    blend.renderTargetWriteMask =
        uint32_t(ClampStateInt(ResolveStateValue(state.colorMask, local, context), 0, 15));
    const float alphaToMask = ResolveStateValue(state.alphaToMask, local, context);
    // NaN compares unequal to 0 and would switch this on, so the self-comparison turns it off.
    blend.alphaToMask = alphaToMask != 0.0f && alphaToMask == alphaToMask ? 1 : 0;
    return blend;
}

GfxDepthState ResolveDepthState(const PassRenderState& state, const PropertySheet* local,
                                const ShaderPassContext* context)
{
    GfxDepthState depth;
    const float write = ResolveStateValue(state.depthWrite, local, context);
    // Same NaN rule as alpha to mask: only a real non-zero number enables depth writes.
    depth.depthWrite = write != 0.0f && write == write ? 1 : 0;
    depth.depthFunc = uint8_t(ClampStateInt(ResolveStateValue(state.depthTest, local, context), 0, 8));
    return depth;
}

GfxRasterState ResolveRasterState(const PassRenderState& state, const PropertySheet* local,
                                  const ShaderPassContext* context)
{
    GfxRasterState raster;
    raster.cullMode = ClampStateInt(ResolveStateValue(state.cull, local, context), 0, 2);
    // The units become an integer by truncation, so 1.9 gives 1 and -1.9 gives -1.
    raster.depthBias = SaturatingTruncate(ResolveStateValue(state.offsetUnits, local, context));
    const float factor = ResolveStateValue(state.offsetFactor, local, context);
    // The factor stays a float without a range, but an infinity or NaN is replaced with 0.
    raster.slopeScaledDepthBias = std::isfinite(factor) ? factor : 0.0f;
    return raster;
}

GfxStencilState ResolveStencilState(const PassRenderState& state, const PropertySheet* local,
                                    const ShaderPassContext* context)
{
    GfxStencilState stencil;
    // The masks are not clamped: narrowing keeps the low 8 bits, so 255 stays 255, 256 becomes 0
    // and -1 becomes 255.
    stencil.readMask = uint8_t(SaturatingTruncate(ResolveStateValue(state.stencilReadMask, local, context)));
    stencil.writeMask =
        uint8_t(SaturatingTruncate(ResolveStateValue(state.stencilWriteMask, local, context)));
    stencil.stencilEnable = 0;

    // The group for both faces takes a face's place by the resolved cull mode: with front
    // faces culled it is the back group; otherwise the front one, and with culling off the
    // back one too.
    StencilFaceState front = state.stencilFront;
    StencilFaceState back = state.stencilBack;
    if (!StencilGroupIsDefault(state.stencilBoth))
    {
        // The cull mode is clamped as in ResolveRasterState, so both agree on the culled face.
        // With a non-default shared group, cull 2 replaces the front group, cull 1 the back group
        // and cull 0 both.
        const int cull = ClampStateInt(ResolveStateValue(state.cull, local, context), 0, 2);
        if (cull == 1)
            back = state.stencilBoth;
        else
        {
            front = state.stencilBoth;
            if (cull == 0)
                back = state.stencilBoth;
        }
    }
    // A default group is not written, so that face keeps the values GfxStencilState starts with.
    // One non-default face is enough to enable the stencil.
    if (!StencilGroupIsDefault(front))
    {
        ApplyStencilFace(front, local, context, stencil.stencilFuncFront, stencil.stencilPassOpFront,
                         stencil.stencilFailOpFront, stencil.stencilZFailOpFront);
        stencil.stencilEnable = 1;
    }
    if (!StencilGroupIsDefault(back))
    {
        ApplyStencilFace(back, local, context, stencil.stencilFuncBack, stencil.stencilPassOpBack,
                         stencil.stencilFailOpBack, stencil.stencilZFailOpBack);
        stencil.stencilEnable = 1;
    }
    return stencil;
}

int ResolveStencilRef(const PassRenderState& state, const PropertySheet* local,
                      const ShaderPassContext* context)
{
    return ClampStateInt(ResolveStateValue(state.stencilRef, local, context), 0, 255);
}

// Expects a description that is already resolved and clamped. Each test rejects one kind of
// blending the device lacks, and a state that passes them all is accepted.
bool IsBlendStateSupportedByCaps(const GfxBlendState& blend, const GraphicsCaps& caps)
{
    const bool usesSrcColor = blend.srcBlend == 3 || blend.srcBlend == 6;
    const bool usesDstColor = blend.dstBlend == 2 || blend.dstBlend == 4;
    if ((usesSrcColor || usesDstColor) && !caps.hasBlendSrcColor)
        return false;
    // Alpha counts as separate as soon as one of its factors or its operation differs from the
    // colour one. Equal settings need no extra capability.
    const bool separateAlpha = blend.srcBlendAlpha != blend.srcBlend ||
                               blend.dstBlendAlpha != blend.dstBlend || blend.blendOpAlpha != blend.blendOp;
    if (separateAlpha && !caps.hasSeparateAlphaBlend)
        return false;
    auto isSubtract = [](int op) { return op == 1 || op == 2; };
    auto isMinMax = [](int op) { return op == 3 || op == 4; };
    auto isAdvanced = [](int op) { return op >= 21 && op <= 35; };
    if ((isSubtract(blend.blendOp) || isSubtract(blend.blendOpAlpha)) && !caps.hasBlendSubtract)
        return false;
    if ((isMinMax(blend.blendOp) || isMinMax(blend.blendOpAlpha)) && !caps.hasBlendMinMax)
        return false;
    if (blend.blendOp >= 5 && blend.blendOp <= 20 && !caps.hasBlendLogicOps)
        return false;
    // Advanced operations need the capability and also the same operation for colour and alpha; 21
    // for colour with 0 for alpha is refused even on a capable device.
    if ((isAdvanced(blend.blendOp) || isAdvanced(blend.blendOpAlpha)) &&
        !(caps.hasBlendAdvanced && blend.blendOp == blend.blendOpAlpha))
        return false;
    return true;
}

void PassStateCache::CollectStateProperties(const PropertySheet* defaults, std::vector<int32_t>& passList,
                                            bool& undeclared) const
{
    // The order here decides the order of ids in the list, and through it the order of the floats
    // hashed by ComputeStateKeyHash. Reordering changes the keys.
    const StateValuePair* pairs[] = {
        &state.srcBlend,
        &state.dstBlend,
        &state.srcBlendAlpha,
        &state.dstBlendAlpha,
        &state.colorMask,
        &state.alphaToMask,
        &state.blendOp,
        &state.blendOpAlpha,
        &state.depthWrite,
        &state.depthTest,
        &state.cull,
        &state.offsetUnits,
        &state.offsetFactor,
        &state.stencilReadMask,
        &state.stencilWriteMask,
    };
    for (const StateValuePair* pair : pairs)
        AddStateProperty(*pair, defaults, passList, undeclared);
    for (const StencilFaceState* face : {&state.stencilBoth, &state.stencilFront, &state.stencilBack})
    {
        AddStateProperty(face->comparison, defaults, passList, undeclared);
        AddStateProperty(face->passOp, defaults, passList, undeclared);
        AddStateProperty(face->failOp, defaults, passList, undeclared);
        AddStateProperty(face->depthFailOp, defaults, passList, undeclared);
    }
}

int PassStateCache::CreateStateEntry(int key, const PropertySheet* local, const ShaderPassContext* context)
{
    // The key alone decides a match; on a hit the sheets are not read and no device object is
    // made.
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].key == key)
            return int(i);
    GfxDevice& device = GetGfxDevice();
    PassStateEntry entry;
    entry.key = key;
    entry.blend = device.CreateBlendState(ResolveBlendState(state, local, context));
    entry.depth = device.CreateDepthState(ResolveDepthState(state, local, context));
    entry.raster = device.CreateRasterState(ResolveRasterState(state, local, context));
    entry.stencil = device.CreateStencilState(ResolveStencilState(state, local, context));
    // Indices stay valid because entries are only appended, but growth can move them, so a
    // reference to an entry should not be held across this call.
    m_Entries.push_back(entry);
    return int(m_Entries.size() - 1);
}

// The ids must come in the same order each time, because the values are hashed in list order. With
// an unchanged list, equal values give the same key and so reach the same entry.
int ComputeStateKeyHash(const std::vector<int32_t>& propertyIds, const PropertySheet* local,
                        const ShaderPassContext* context)
{
    // A state built only from constants and built-ins has nothing to vary by, so it uses the
    // single key 0.
    if (propertyIds.empty())
        return 0;
    std::vector<float> values(propertyIds.size());
    for (size_t i = 0; i < propertyIds.size(); ++i)
        values[i] = ResolvePropertyFloat(propertyIds[i], local, context);
    return int(MurmurHash2(values.data(), values.size() * sizeof(float), 0x9747b28cu));
}
} // namespace ShaderLab
