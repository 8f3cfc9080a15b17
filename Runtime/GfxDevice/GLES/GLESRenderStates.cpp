/*
 * Turns engine blend, depth, stencil and raster descriptions into cached state objects and sends
 * them to GL. The caches hand out one object per distinct description, so the Apply functions can
 * recognise an unchanged state by its address alone. Blend, depth and raster then compare fields
 * with the previous object and send what differs, while stencil is sent whole. GLESRenderStates
 * keeps the pointers to the objects applied last and derives variants of them for clears, global
 * biases and surfaces without storage. Reset has to run before the Set operations and
 * PrepareClearStates, which do nothing while m_Api is null.
 */
#include "Runtime/GfxDevice/GLES/GLESRenderStates.h"

#include "Runtime/GfxDevice/GLES/GLESApi.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GLES/GLESTranslate.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

namespace
{
// The sizes of the engine enumerations behind the description bytes; a value past them has
// no GL equivalent.
constexpr int kBlendFactorCount = 11;
constexpr int kBlendOperationCount = 36;
constexpr int kCompareFunctionCount = 9;
constexpr int kStencilOperationCount = 8;
constexpr int kBlendOperationMin = 3;
constexpr int kBlendOperationMax = 4;
constexpr int kFirstAdvancedBlendOperation = 21;

constexpr uint32_t kCoverageBufferBitNV = 0x8000;

// A factor of 11 or more never reaches the translation. It becomes kGLInvalidValue, which
// ApplyBlendState looks for before it sends the factors. The three functions below follow the same
// pattern with their own limits.
uint32_t BlendFactor(int factor)
{
    return factor < kBlendFactorCount ? TranslateBlendFactor(factor) : kGLInvalidValue;
}
uint32_t BlendOperation(int operation)
{
    return operation < kBlendOperationCount ? TranslateBlendOperation(operation) : kGLInvalidValue;
}
uint32_t CompareFunction(int function)
{
    return function < kCompareFunctionCount ? TranslateCompareFunction(function) : kGLInvalidValue;
}
uint32_t StencilOperation(int operation)
{
    return operation < kStencilOperationCount ? TranslateStencilOperation(operation) : kGLInvalidValue;
}

// The ranges match the translation limit: operation 3 gives the min/max flag, 21 and 35 the
// advanced flag, and 36 gives 0 because it has no GL equivalent.
uint32_t BlendFlagsOf(int operation)
{
    if (operation == kBlendOperationMin || operation == kBlendOperationMax)
        return kGLESBlendFlagMinMax;
    if (operation >= kFirstAdvancedBlendOperation && operation < kBlendOperationCount)
        return kGLESBlendFlagAdvanced;
    return 0;
}

// Source times one plus destination times zero is the source itself, so blending can be disabled.
// Only the four factors decide; the equations are not consulted.
bool IsBlendingOff(const DeviceBlendStateGLES& state)
{
    return state.srcColor == GL_ONE && state.dstColor == GL_ZERO && state.srcAlpha == GL_ONE &&
           state.dstAlpha == GL_ZERO;
}

bool AnyInvalid(std::initializer_list<uint32_t> values)
{
    for (uint32_t value : values)
        if (value == kGLInvalidValue)
            return true;
    return false;
}

// Gives raster descriptions an integer sort key for their slope bias. Comparing floats directly
// would break the map's ordering for NaN, which is neither less than nor greater than anything. By
// bits, 0.0 and -0.0 are two different keys.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The integer part of the sum, truncated toward zero and held inside the 32-bit range.
int32_t AddDepthBias(int32_t bias, float globalBias)
{
    // The addition is done in float, so a bias beyond 2^24 can lose its low bits. Example: 3 plus
    // -4.5 is -1.5, which truncates to -1.
    const double sum = std::trunc(double(float(bias) + globalBias));
    // The negated comparison is also true for NaN, which therefore ends up as the minimum instead
    // of reaching the cast below.
    if (!(sum > double(std::numeric_limits<int32_t>::min())))
        return std::numeric_limits<int32_t>::min();
    // Converting a double outside the int32_t range is undefined behaviour, so the limit is
    // returned before the cast.
    if (sum >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(sum);
}
} // namespace

// Construction and ordering ------------------------------------------------------------

void InitGLESBlendState(DeviceBlendStateGLES& state, const GfxBlendState& description)
{
    // The description is kept beside the GL values because ApplyBlendState reads its write mask
    // and the variants for clears and missing storage start from a copy of it.
    state.sourceState = description;
    state.srcColor = BlendFactor(description.srcBlend);
    state.dstColor = BlendFactor(description.dstBlend);
    state.srcAlpha = BlendFactor(description.srcBlendAlpha);
    state.dstAlpha = BlendFactor(description.dstBlendAlpha);
    state.colorEquation = BlendOperation(description.blendOp);
    state.alphaEquation = BlendOperation(description.blendOpAlpha);
    // The flags of both operations are merged, so one min/max or advanced operation in either
    // channel marks the whole state.
    state.flags = BlendFlagsOf(description.blendOp) | BlendFlagsOf(description.blendOpAlpha);
}

void InitGLESDepthState(DeviceDepthStateGLES& state, const GfxDepthState& description)
{
    state.sourceState = description;
    state.compareFunction = CompareFunction(description.depthFunc);
}

bool GLESBlendDescriptionLess::operator()(const GfxBlendState& a, const GfxBlendState& b) const
{
    // Two descriptions that are equal in this list share one state object. A field left out of it
    // would let descriptions that differ only there receive the same GL values.
    return std::tie(a.renderTargetWriteMask, a.srcBlend, a.dstBlend, a.srcBlendAlpha, a.dstBlendAlpha,
                    a.blendOp, a.blendOpAlpha, a.alphaToMask) <
           std::tie(b.renderTargetWriteMask, b.srcBlend, b.dstBlend, b.srcBlendAlpha, b.dstBlendAlpha,
                    b.blendOp, b.blendOpAlpha, b.alphaToMask);
}

bool GLESDepthDescriptionLess::operator()(const GfxDepthState& a, const GfxDepthState& b) const
{
    return std::tie(a.depthWrite, a.depthFunc) < std::tie(b.depthWrite, b.depthFunc);
}

bool GLESStencilDescriptionLess::operator()(const GfxStencilState& a, const GfxStencilState& b) const
{
    // Eleven single-byte fields without padding: byte order is field order.
    static_assert(sizeof(GfxStencilState) == 11);
    // memcmp compares unsigned bytes, and a result of 0 makes neither side less, which the map
    // treats as the same key.
    return std::memcmp(&a, &b, sizeof(GfxStencilState)) < 0;
}

// The casts only have to give a consistent order, not a numeric one: a depth bias of -1 becomes
// 4294967295 and sorts after every non-negative bias.
bool GLESRasterDescriptionLess::operator()(const GfxRasterState& a, const GfxRasterState& b) const
{
    return std::make_tuple(uint32_t(a.cullMode), uint32_t(a.depthBias), FloatBits(a.slopeScaledDepthBias)) <
           std::make_tuple(uint32_t(b.cullMode), uint32_t(b.depthBias), FloatBits(b.slopeScaledDepthBias));
}

// Application ----------------------------------------------------------------------------

void ApplyBlendState(GLESApi& api, const GLESStateFeatures& features, const DeviceBlendStateGLES*& last,
                     const DeviceBlendStateGLES& state)
{
    // Comparing addresses is enough for objects from the cache, since equal descriptions yield the
    // same object.
    if (last == &state)
        return;
    // The old object is saved because the comparisons below need it after `last` has been
    // overwritten. Recording the new state first also keeps `last` right on each early return.
    const DeviceBlendStateGLES* previous = last;
    last = &state;
    // Bit 3 is red, bit 2 green, bit 1 blue and bit 0 alpha. A mask of 8 writes red only, 1 alpha
    // only and 15 all four channels.
    const uint32_t mask = state.sourceState.renderTargetWriteMask;
    if (previous == nullptr || previous->sourceState.renderTargetWriteMask != mask)
        GLES_API_CALL(api, glColorMask, PFNGLCOLORMASKPROC, GLboolean((mask >> 3) & 1),
                  GLboolean((mask >> 2) & 1), GLboolean((mask >> 1) & 1), GLboolean(mask & 1));

    // An unknown previous state counts as not off, so the first state after a reset issues the
    // disable call even if it does not blend.
    const bool previousOff = previous != nullptr && IsBlendingOff(*previous);
    if (IsBlendingOff(state))
    {
        if (!previousOff)
            api.DisableCapability(kGLESCapBlend);
        // Factors and equations are not sent for a state that does not blend, so GL still holds
        // those of an earlier one. This is why the code below resends them when the previous state
        // was off.
        return;
    }
    const bool factorsValid = !AnyInvalid({state.srcColor, state.dstColor, state.srcAlpha, state.dstAlpha});
    // Coming from an unknown or non-blending state, the previous object's factors say nothing
    // about what GL holds, so no comparison is made and valid factors are sent in full.
    if (previous == nullptr || previousOff)
    {
        api.EnableCapability(kGLESCapBlend);
        if (factorsValid)
            GLES_API_CALL(api, glBlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC, state.srcColor, state.dstColor,
                      state.srcAlpha, state.dstAlpha);
    }
    else if (factorsValid && (previous->srcColor != state.srcColor || previous->dstColor != state.dstColor ||
                              previous->srcAlpha != state.srcAlpha || previous->dstAlpha != state.dstAlpha))
        GLES_API_CALL(api, glBlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC, state.srcColor, state.dstColor,
                  state.srcAlpha, state.dstAlpha);

    // The equations may be skipped only if the previous state was blending, as otherwise its
    // equations were never sent.
    if (previous != nullptr && !previousOff && previous->colorEquation == state.colorEquation &&
        previous->alphaEquation == state.alphaEquation)
        return;
    // The flag may come from either operation, but the colour equation is the one sent, and
    // glBlendEquation sets it for colour and alpha alike.
    if ((state.flags & kGLESBlendFlagAdvanced) != 0)
    {
        // Advanced equations have no separate alpha form.
        if (features.advancedBlend && state.colorEquation != kGLInvalidValue)
            GLES_API_CALL(api, glBlendEquation, PFNGLBLENDEQUATIONPROC, state.colorEquation);
        // Without advanced blending support the equation already in GL stays in force.
        return;
    }
    if ((state.flags & kGLESBlendFlagMinMax) != 0 && !features.blendMinMax)
        return;
    // Logical operations have no blend equation: GL keeps the one it has.
    if (!AnyInvalid({state.colorEquation, state.alphaEquation}))
        GLES_API_CALL(api, glBlendEquationSeparate, PFNGLBLENDEQUATIONSEPARATEPROC, state.colorEquation,
                  state.alphaEquation);
}

// Treats depth function 0 as "test off" and handles the function and the write flag separately.
// Going from function 0 to 4 enables the test and sets the function, going from 4 to 3 only sets
// the function, and going back to 0 only disables the test.
void ApplyDepthState(GLESApi& api, const DeviceDepthStateGLES*& last, const DeviceDepthStateGLES& state)
{
    if (last == &state)
        return;
    const DeviceDepthStateGLES* previous = last;
    last = &state;
    const GfxDepthState& description = state.sourceState;
    if (previous == nullptr || previous->sourceState.depthFunc != description.depthFunc)
    {
        if (description.depthFunc == 0)
            api.DisableCapability(kGLESCapDepthTest);
        else
        {
            // The test is already enabled when the previous function was non-zero, so the enable
            // call is needed only after a disabled or unknown state.
            if (previous == nullptr || previous->sourceState.depthFunc == 0)
                api.EnableCapability(kGLESCapDepthTest);
            if (state.compareFunction != kGLInvalidValue)
                GLES_API_CALL(api, glDepthFunc, PFNGLDEPTHFUNCPROC, state.compareFunction);
        }
    }
    // The write mask is sent even when the test is off, because GL clears obey it too.
    if (previous == nullptr || previous->sourceState.depthWrite != description.depthWrite)
        GLES_API_CALL(api, glDepthMask, PFNGLDEPTHMASKPROC, GLboolean(description.depthWrite != 0));
}

void ApplyStencilState(GLESApi& api, const GLESStateFeatures& features, const DeviceStencilStateGLES*& last,
                       int& lastReference, const DeviceStencilStateGLES& state, int reference)
{
    // The reference is not part of the description, so the same object with another reference must
    // be applied again. With `last` null the first test fails, whatever lastReference holds.
    if (last == &state && lastReference == reference)
        return;
    last = &state;
    lastReference = reference;
    // No field comparison follows: once the object or the reference changes, the whole stencil
    // state is sent, even with the test disabled.
    const GfxStencilState& d = state.sourceState;
    if (d.stencilEnable != 0)
        api.EnableCapability(kGLESCapStencilTest);
    else
        api.DisableCapability(kGLESCapStencilTest);

    const uint32_t frontCompare = CompareFunction(d.stencilFuncFront);
    const uint32_t frontFail = StencilOperation(d.stencilFailOpFront);
    const uint32_t frontDepthFail = StencilOperation(d.stencilZFailOpFront);
    const uint32_t frontPass = StencilOperation(d.stencilPassOpFront);
    const bool frontValid = !AnyInvalid({frontCompare, frontFail, frontDepthFail, frontPass});
    // Front and back are validated apart from each other, so an invalid value on one face does not
    // hold back the other. Both share one reference, read mask and write mask.
    if (features.twoSidedStencil)
    {
        const uint32_t backCompare = CompareFunction(d.stencilFuncBack);
        const uint32_t backFail = StencilOperation(d.stencilFailOpBack);
        const uint32_t backDepthFail = StencilOperation(d.stencilZFailOpBack);
        const uint32_t backPass = StencilOperation(d.stencilPassOpBack);
        if (frontValid)
        {
            GLES_API_CALL(api, glStencilFuncSeparate, PFNGLSTENCILFUNCSEPARATEPROC, GL_FRONT, frontCompare,
                      reference, d.readMask);
            GLES_API_CALL(api, glStencilOpSeparate, PFNGLSTENCILOPSEPARATEPROC, GL_FRONT, frontFail,
                      frontDepthFail, frontPass);
        }
        if (!AnyInvalid({backCompare, backFail, backDepthFail, backPass}))
        {
            GLES_API_CALL(api, glStencilFuncSeparate, PFNGLSTENCILFUNCSEPARATEPROC, GL_BACK, backCompare,
                      reference, d.readMask);
            GLES_API_CALL(api, glStencilOpSeparate, PFNGLSTENCILOPSEPARATEPROC, GL_BACK, backFail, backDepthFail,
                      backPass);
        }
    }
    else if (frontValid)
    {
        // Without two-sided support the front values serve both faces and the back fields are
        // ignored.
        GLES_API_CALL(api, glStencilFunc, PFNGLSTENCILFUNCPROC, frontCompare, reference, d.readMask);
        GLES_API_CALL(api, glStencilOp, PFNGLSTENCILOPPROC, frontFail, frontDepthFail, frontPass);
    }
    // The write mask needs no translation, so it is sent even when the functions or operations
    // were invalid.
    GLES_API_CALL(api, glStencilMask, PFNGLSTENCILMASKPROC, d.writeMask);
}

void ApplyRasterState(GLESApi& api, const DeviceRasterStateGLES*& last, const DeviceRasterStateGLES& state)
{
    if (last == &state)
        return;
    const DeviceRasterStateGLES* previous = last;
    last = &state;
    const GfxRasterState& d = state.sourceState;
    if (previous == nullptr || previous->sourceState.cullMode != d.cullMode)
        api.SetCullMode(d.cullMode);
    // glPolygonOffset takes the bias as a float, so the comparison is made on converted values.
    // Biases 16777216 and 16777217 become the same float and cause no new call.
    const float bias = float(d.depthBias);
    if (previous == nullptr || previous->sourceState.slopeScaledDepthBias != d.slopeScaledDepthBias ||
        float(previous->sourceState.depthBias) != bias)
    {
        GLES_API_CALL(api, glPolygonOffset, PFNGLPOLYGONOFFSETPROC, d.slopeScaledDepthBias, bias);
        // Either term alone is enough to need the offset; it is disabled only when both are zero.
        if (d.slopeScaledDepthBias != 0.0f || bias != 0.0f)
            api.EnableCapability(kGLESCapPolygonOffsetFill);
        else
            api.DisableCapability(kGLESCapPolygonOffsetFill);
    }
}

// The two flags each reverse the winding, so setting both cancels out. No last value is kept here,
// so each call reaches GL.
void ApplyFrontFace(GLESApi& api, bool userBackface, bool oddNegativeScale)
{
    GLES_API_CALL(api, glFrontFace, PFNGLFRONTFACEPROC, userBackface == oddNegativeScale ? GL_CW : GL_CCW);
}

void ApplySRGBWrite(GLESApi& api, const GLESStateFeatures& features, bool requested, bool& applied)
{
    if (!features.srgbFramebuffer || requested == applied)
        return;
    // Without write control there is nothing to switch, yet the request is still recorded below,
    // so `applied` then tells what was asked for rather than a GL setting.
    if (api.Features().srgbWriteControl)
    {
        if (requested)
            api.EnableCapability(kGLESCapFramebufferSRGB);
        else
            api.DisableCapability(kGLESCapFramebufferSRGB);
    }
    applied = requested;
}

// Answers from the request passed in, not from GL or from the value ApplySRGBWrite recorded.
bool IsSRGBWriteOn(GLESApi& api, const GLESStateFeatures& features, bool requested)
{
    return features.srgbFramebuffer && api.Features().srgbWriteControl && requested;
}

// GLESRenderStates -----------------------------------------------------------------------

void GLESRenderStates::Reset(GLESApi& api, const GLESStateFeatures& features)
{
    // The pointer is kept, not owned, so the api object must outlive its use here. Once it is set
    // the other operations run, and they rely on m_DefaultDepth and m_NoColorWrite, which are
    // created just below.
    m_Api = &api;
    m_Features = features;

    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = 0;
    // The caches survive a reset, so a later call gets the same default objects again instead of
    // new ones.
    m_DefaultDepth = CreateDepthState(depth);

    GfxBlendState noColor;
    noColor.renderTargetWriteMask = 0;
    m_NoColorWrite = CreateBlendState(noColor);

    // Write mask 15, one, zero, one, zero, add, add; stencil off with masks 255, always,
    // keep, keep, keep; back-face culling without bias: the descriptions' own defaults.
    const DeviceBlendStateGLES* blend = CreateBlendState(GfxBlendState());
    const DeviceStencilStateGLES* stencil = CreateStencilState(GfxStencilState());
    const DeviceRasterStateGLES* raster = CreateRasterState(GfxRasterState());

    // GL's state is unknown after a reset: every default is issued in full.
    m_Blend = nullptr;
    m_Depth = nullptr;
    m_AppliedStencil = nullptr;
    m_AppliedRaster = nullptr;
    // The pointers had to be cleared first: if a default was also the object applied last, the
    // address test would return early and GL would never receive it.
    ApplyBlendState(api, m_Features, m_Blend, *blend);
    ApplyDepthState(api, m_Depth, *m_DefaultDepth);
    m_Stencil = stencil;
    m_StencilReference = -1;
    // m_AppliedStencilReference needs no clearing, because the null m_AppliedStencil already
    // forces the calls.
    ApplyStencilState(api, m_Features, m_AppliedStencil, m_AppliedStencilReference, *stencil, -1);
    m_RequestedRaster = raster;
    ApplyRasterState(api, m_AppliedRaster, *raster);
}

// Works before Reset as well, since only the cache is touched. The cache keeps ownership, and the
// pointer stays valid until the cache is cleared or destroyed. The same holds for the three
// functions below.
DeviceBlendStateGLES* GLESRenderStates::CreateBlendState(const GfxBlendState& description)
{
    return m_BlendStates.FindOrCreate(description);
}
DeviceDepthStateGLES* GLESRenderStates::CreateDepthState(const GfxDepthState& description)
{
    return m_DepthStates.FindOrCreate(description);
}
DeviceStencilStateGLES* GLESRenderStates::CreateStencilState(const GfxStencilState& description)
{
    return m_StencilStates.FindOrCreate(description);
}
DeviceRasterStateGLES* GLESRenderStates::CreateRasterState(const GfxRasterState& description)
{
    return m_RasterStates.FindOrCreate(description);
}

void GLESRenderStates::SetBlendState(const DeviceBlendStateGLES* state, bool colorSurfaceWithoutStorage)
{
    if (m_Api == nullptr)
        return;
    const DeviceBlendStateGLES* use = state;
    if (colorSurfaceWithoutStorage)
    {
        // With no state given, the variant is built from the one applied last, or from the default
        // description before any was applied.
        const DeviceBlendStateGLES* base = state != nullptr ? state : m_Blend;
        GfxBlendState description = base != nullptr ? base->sourceState : GfxBlendState();
        // Only the mask changes, so moving from the base state to its variant costs a single
        // glColorMask call.
        description.renderTargetWriteMask = 0;
        use = CreateBlendState(description);
    }
    else if (state == nullptr)
        return;
    else if (state->sourceState.renderTargetWriteMask == 0)
        use = m_NoColorWrite;
    // m_Blend receives the object really applied, so CurrentBlend may return the variant or
    // m_NoColorWrite instead of the caller's state.
    ApplyBlendState(*m_Api, m_Features, m_Blend, *use);
}

void GLESRenderStates::SetDepthState(const DeviceDepthStateGLES* state, bool depthSurfaceWithoutStorage)
{
    if (m_Api == nullptr)
        return;
    // A missing depth storage takes precedence over the given state, even a null one. Otherwise
    // null leaves the current depth state alone.
    const DeviceDepthStateGLES* use = depthSurfaceWithoutStorage ? m_DefaultDepth : state;
    if (use != nullptr)
        ApplyDepthState(*m_Api, m_Depth, *use);
}

void GLESRenderStates::SetStencilState(const DeviceStencilStateGLES* state, int reference)
{
    if (m_Api == nullptr || state == nullptr)
        return;
    // PrepareClearStates builds its stencil variant from these two members, so they must follow
    // each request.
    m_Stencil = state;
    m_StencilReference = reference;
    ApplyStencilState(*m_Api, m_Features, m_AppliedStencil, m_AppliedStencilReference, *state, reference);
}

void GLESRenderStates::SetRasterState(const DeviceRasterStateGLES* state, float globalBias,
                                      float globalSlopeBias, int forcedCullMode)
{
    if (m_Api == nullptr || state == nullptr)
        return;
    // Recorded before any variant is derived. Re-applying a variant as if it were the request
    // would add the global biases twice.
    m_RequestedRaster = state;
    const DeviceRasterStateGLES* use = state;
    if (globalBias != 0.0f || globalSlopeBias != 0.0f)
    {
        // Example: a depth bias of 2 with a global bias of 1.75 gives 3, and a slope bias of 1.0
        // with 0.5 gives 1.5. Each new combination adds an object that stays in the cache.
        GfxRasterState description = state->sourceState;
        description.depthBias = AddDepthBias(description.depthBias, globalBias);
        description.slopeScaledDepthBias += globalSlopeBias;
        use = CreateRasterState(description);
    }
    if (forcedCullMode != -1)
    {
        // Starts from `use`, not `state`, so the biases added above are kept.
        GfxRasterState description = use->sourceState;
        description.cullMode = forcedCullMode;
        use = CreateRasterState(description);
    }
    // The same request with the same biases finds the same cached variant, so repeating it issues
    // no GL calls.
    ApplyRasterState(*m_Api, m_AppliedRaster, *use);
}

// GL clears obey the colour, depth and stencil write masks, so each requested buffer first gets a
// variant of its current state with full writes. These variants stay current afterwards; the
// earlier states are not restored here. Colour plus depth returns 0x4100, and 0xC100 with coverage
// sampling.
uint32_t GLESRenderStates::PrepareClearStates(bool color, bool depth, bool stencil)
{
    if (m_Api == nullptr)
        return 0;
    uint32_t mask = 0;
    if (color)
    {
        // Copying the current description keeps factors and equations, so at most the colour mask
        // has to be sent.
        GfxBlendState description = m_Blend != nullptr ? m_Blend->sourceState : GfxBlendState();
        description.renderTargetWriteMask = 15;
        ApplyBlendState(*m_Api, m_Features, m_Blend, *CreateBlendState(description));
        mask |= GL_COLOR_BUFFER_BIT;
        if (m_Features.coverageSample)
            mask |= kCoverageBufferBitNV;
    }
    if (depth)
    {
        // m_DefaultDepth can be read without a check because Reset creates it in the same call
        // that sets m_Api.
        GfxDepthState description = m_Depth != nullptr ? m_Depth->sourceState : m_DefaultDepth->sourceState;
        description.depthWrite = 1;
        ApplyDepthState(*m_Api, m_Depth, *CreateDepthState(description));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (stencil)
    {
        GfxStencilState description = m_Stencil != nullptr ? m_Stencil->sourceState : GfxStencilState();
        description.writeMask = 255;
        // Going through SetStencilState makes the variant the current stencil state too. If the
        // write mask was already 255 the cache returns the same object, and nothing is sent if it
        // is the one applied last.
        SetStencilState(CreateStencilState(description), m_StencilReference);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    return mask;
}
