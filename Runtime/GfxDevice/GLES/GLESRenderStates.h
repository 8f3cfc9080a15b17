#pragma once
// Blend, depth, stencil and raster state objects of the core/ES device, their caches keyed by
// the engine description (equal descriptions share one object for the device's lifetime),
// and their application: each apply compares with the state applied last and issues only
// the GL calls whose inputs changed. GLESRenderStates bundles the caches, the current and
// default objects and the device operations over them; the device embeds one.

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <map>

class GLESApi;

// What the driver offers that the application of states chooses by; the device fills it
// from its capability detection.
struct GLESStateFeatures
{
    // GL_KHR_blend_equation_advanced or GL_NV_blend_equation_advanced (and "force-clamped"
    // not given, or the level is 4).
    bool advancedBlend = false;
    // Min and max equations: every level but 1, or GL_EXT_blend_minmax.
    bool blendMinMax = true;
    // Separate front and back stencil: every level but 1, or a packed depth-stencil extension.
    bool twoSidedStencil = true;
    // sRGB framebuffers: every core and ES level from 2, or GL_EXT_sRGB / GL_ARB_framebuffer_sRGB.
    bool srgbFramebuffer = false;
    // GL_NV_coverage_sample: colour clears also clear the coverage buffer.
    bool coverageSample = false;
};

enum
{
    // The blend state uses a min or max equation (engine operation 3 or 4).
    kGLESBlendFlagMinMax = 1 << 0,
    // The blend state uses an advanced equation (engine operations 21 to 35).
    kGLESBlendFlagAdvanced = 1 << 1,
};

struct DeviceBlendStateGLES : DeviceBlendState
{
    uint32_t srcColor = 0;
    uint32_t dstColor = 0;
    uint32_t srcAlpha = 0;
    uint32_t dstAlpha = 0;
    uint32_t colorEquation = 0;
    uint32_t alphaEquation = 0;
    uint32_t flags = 0;
};
struct DeviceDepthStateGLES : DeviceDepthState
{
    uint32_t compareFunction = 0;
};
// Compare functions and operations are translated at each application.
struct DeviceStencilStateGLES : DeviceStencilState
{
};
struct DeviceRasterStateGLES : DeviceRasterState
{
};

// The GL values of a blend description; an out-of-range engine value gives kGLInvalidValue.
void InitGLESBlendState(DeviceBlendStateGLES& state, const GfxBlendState& description);
void InitGLESDepthState(DeviceDepthStateGLES& state, const GfxDepthState& description);
inline void InitGLESStencilState(DeviceStencilStateGLES& state, const GfxStencilState& description)
{
    state.sourceState = description;
}
inline void InitGLESRasterState(DeviceRasterStateGLES& state, const GfxRasterState& description)
{
    state.sourceState = description;
}
inline void InitGLESState(DeviceBlendStateGLES& s, const GfxBlendState& d)
{
    InitGLESBlendState(s, d);
}
inline void InitGLESState(DeviceDepthStateGLES& s, const GfxDepthState& d)
{
    InitGLESDepthState(s, d);
}
inline void InitGLESState(DeviceStencilStateGLES& s, const GfxStencilState& d)
{
    InitGLESStencilState(s, d);
}
inline void InitGLESState(DeviceRasterStateGLES& s, const GfxRasterState& d)
{
    InitGLESRasterState(s, d);
}

// Cache orders: blend, depth and stencil descriptions field by field in their declaration
// order; raster descriptions as three unsigned 32-bit words (cull, bias, slope bias bits).
struct GLESBlendDescriptionLess
{
    bool operator()(const GfxBlendState& a, const GfxBlendState& b) const;
};
struct GLESDepthDescriptionLess
{
    bool operator()(const GfxDepthState& a, const GfxDepthState& b) const;
};
struct GLESStencilDescriptionLess
{
    bool operator()(const GfxStencilState& a, const GfxStencilState& b) const;
};
struct GLESRasterDescriptionLess
{
    bool operator()(const GfxRasterState& a, const GfxRasterState& b) const;
};

// One state object per distinct description, owned by the cache (device memory) and freed
// with it.
template <typename Description, typename State, typename Less> class GLESStateCache
{
public:
    GLESStateCache() = default;
    GLESStateCache(const GLESStateCache&) = delete;
    GLESStateCache& operator=(const GLESStateCache&) = delete;
    ~GLESStateCache() { Clear(); }

    // The object of the description, built on its first request; never fails.
    State* FindOrCreate(const Description& description)
    {
        auto found = m_States.find(description);
        if (found != m_States.end())
            return found->second;
        State* state = new (kMemGfxDevice, false, alignof(State), __FILE__, __LINE__) State();
        InitGLESState(*state, description);
        m_States.emplace(description, state);
        return state;
    }
    size_t Size() const { return m_States.size(); }
    void Clear()
    {
        for (auto& entry : m_States)
            delete_internal(entry.second, kMemGfxDevice);
        m_States.clear();
    }

private:
    std::map<Description, State*, Less> m_States;
};
using GLESBlendStateCache = GLESStateCache<GfxBlendState, DeviceBlendStateGLES, GLESBlendDescriptionLess>;
using GLESDepthStateCache = GLESStateCache<GfxDepthState, DeviceDepthStateGLES, GLESDepthDescriptionLess>;
using GLESStencilStateCache =
    GLESStateCache<GfxStencilState, DeviceStencilStateGLES, GLESStencilDescriptionLess>;
using GLESRasterStateCache = GLESStateCache<GfxRasterState, DeviceRasterStateGLES, GLESRasterDescriptionLess>;

// Application. `last` is the state applied last (null: unknown, every call is issued) and
// becomes `state`. Nothing is issued when `state` is the one applied last.
void ApplyBlendState(GLESApi& api, const GLESStateFeatures& features, const DeviceBlendStateGLES*& last,
                     const DeviceBlendStateGLES& state);
void ApplyDepthState(GLESApi& api, const DeviceDepthStateGLES*& last, const DeviceDepthStateGLES& state);
// Skipped when both the object and the reference equal the last applied ones.
void ApplyStencilState(GLESApi& api, const GLESStateFeatures& features, const DeviceStencilStateGLES*& last,
                       int& lastReference, const DeviceStencilStateGLES& state, int reference);
void ApplyRasterState(GLESApi& api, const DeviceRasterStateGLES*& last, const DeviceRasterStateGLES& state);
// glFrontFace(GL_CW) when the two flags are equal, GL_CCW otherwise.
void ApplyFrontFace(GLESApi& api, bool userBackface, bool oddNegativeScale);
// With sRGB framebuffers, a request that differs from `applied` switches GL_FRAMEBUFFER_SRGB
// (when the call layer has sRGB write control) and is recorded in `applied`.
void ApplySRGBWrite(GLESApi& api, const GLESStateFeatures& features, bool requested, bool& applied);
// sRGB framebuffers, sRGB write control and the request.
bool IsSRGBWriteOn(GLESApi& api, const GLESStateFeatures& features, bool requested);

// The render-state part of the device's current-state record.
class GLESRenderStates
{
public:
    // Makes the defaults current and applies them, forgetting what GL had (Init and every
    // state reset of the device).
    void Reset(GLESApi& api, const GLESStateFeatures& features);

    DeviceBlendStateGLES* CreateBlendState(const GfxBlendState& description);
    DeviceDepthStateGLES* CreateDepthState(const GfxDepthState& description);
    DeviceStencilStateGLES* CreateStencilState(const GfxStencilState& description);
    DeviceRasterStateGLES* CreateRasterState(const GfxRasterState& description);

    // `colorSurfaceWithoutStorage`: the first bound colour surface has no storage; then a
    // write-mask-0 variant of the state (null: the current one) is used. Otherwise a state
    // writing no colour is replaced by the no-colour-write state.
    void SetBlendState(const DeviceBlendStateGLES* state, bool colorSurfaceWithoutStorage);
    // `depthSurfaceWithoutStorage`: the bound depth surface has no storage; then the default
    // depth state is applied.
    void SetDepthState(const DeviceDepthStateGLES* state, bool depthSurfaceWithoutStorage);
    void SetStencilState(const DeviceStencilStateGLES* state, int reference);
    // A variant with the global biases added (depth bias truncated toward zero) and the
    // forced cull mode (-1 none); `state` stays the requested one for later re-application.
    void SetRasterState(const DeviceRasterStateGLES* state, float globalBias, float globalSlopeBias,
                        int forcedCullMode);
    // The states a clear needs made current (colour: write mask 15; depth: write on; stencil:
    // write mask 255 with the current reference); the GL clear mask, which the device passes
    // to GLESApi::ClearBuffers.
    uint32_t PrepareClearStates(bool color, bool depth, bool stencil);

    const DeviceBlendStateGLES* CurrentBlend() const { return m_Blend; }
    const DeviceDepthStateGLES* CurrentDepth() const { return m_Depth; }
    const DeviceStencilStateGLES* CurrentStencil() const { return m_Stencil; }
    int CurrentStencilReference() const { return m_StencilReference; }
    // The state last given to SetRasterState (not its variant).
    const DeviceRasterStateGLES* CurrentRaster() const { return m_RequestedRaster; }
    const DeviceRasterStateGLES* AppliedRaster() const { return m_AppliedRaster; }
    const DeviceDepthStateGLES* DefaultDepth() const { return m_DefaultDepth; }
    const DeviceBlendStateGLES* NoColorWriteBlend() const { return m_NoColorWrite; }

    GLESBlendStateCache& BlendStates() { return m_BlendStates; }
    GLESDepthStateCache& DepthStates() { return m_DepthStates; }
    GLESStencilStateCache& StencilStates() { return m_StencilStates; }
    GLESRasterStateCache& RasterStates() { return m_RasterStates; }

private:
    GLESBlendStateCache m_BlendStates;
    GLESDepthStateCache m_DepthStates;
    GLESStencilStateCache m_StencilStates;
    GLESRasterStateCache m_RasterStates;

    GLESApi* m_Api = nullptr;
    GLESStateFeatures m_Features;

    // Current (applied last) objects.
    const DeviceBlendStateGLES* m_Blend = nullptr;
    const DeviceDepthStateGLES* m_Depth = nullptr;
    const DeviceStencilStateGLES* m_Stencil = nullptr;
    int m_StencilReference = -1;
    const DeviceRasterStateGLES* m_RequestedRaster = nullptr;
    const DeviceRasterStateGLES* m_AppliedRaster = nullptr;
    // What ApplyStencilState compared against.
    const DeviceStencilStateGLES* m_AppliedStencil = nullptr;
    int m_AppliedStencilReference = -1;

    const DeviceDepthStateGLES* m_DefaultDepth = nullptr;
    const DeviceBlendStateGLES* m_NoColorWrite = nullptr;
};
