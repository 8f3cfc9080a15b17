/*
 * Draws a list of render objects with forward lighting, first opaque or transparent, as the caller
 * asks. RenderForward runs fixed steps on one ForwardPassState: preparation gives each drawable
 * object a sub-shader, a light set and one entry per accepted pass, and gathers the lights whose
 * shadows fall on it. Shadow maps are then looked up or prepared, the entries go to a job sort,
 * and drawing waits on the sort's fence before it walks them. Consecutive entries with equal draw
 * keys share one pass setup so that their objects can be batched. The chosen sub-shader is written
 * back into the caller's objects.
 */
#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"

#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Utilities/PrefetchMemory.h"

#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/CameraView.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/PerObjectLighting.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/RenderLoops/JobParallelSort.h"
#include "Runtime/Rendering/RenderLoops/RenderLoopShared.h"
#include "Runtime/Rendering/RenderLoops/RenderLoopObjectState.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/ShadowMapCache.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Textures/RenderTexture.h"

#include <cmath>
#include <cstring>

namespace
{
// The rendering-path slots of a parsed shader's sub-shader table.
enum
{
    kShaderPathVertex = 0,
    kShaderPathVertexLightmapped = 1,
    kShaderPathForward = 2
};

// Bit 16 of the draw key's sub-shader word: the object receives shadows.
constexpr uint32_t kDrawKeyReceivesShadows = 1u << 16;

// Read once per pass and then held constant, so that one pass judges its objects by the same
// limits and lightmap encoding.
struct ForwardSettings
{
    int pixelLightCount = 0;
    bool rgbm = false;
    uint32_t lightmapDataFlags = 0;
    float ambientSH[kSHCoefficientCount] = {};
};

ForwardSettings ReadForwardSettings(const RenderLoop& loop)
{
    ForwardSettings settings;
    settings.pixelLightCount = loop.record.pixelLightCount;
    settings.rgbm = UsesRGBMLightmaps();
    if (loop.record.lightProbesAvailable)
        settings.lightmapDataFlags |= kObjectLightProbesAvailable;
    // The byte count comes from the destination array, so the record's probe has to hold at least
    // kSHCoefficientCount floats.
    std::memcpy(settings.ambientSH, loop.record.ambientProbe, sizeof(settings.ambientSH));
    return settings;
}

bool HasBakedLightmap(const RenderObjectData& object)
{
    // The static lightmap index sits in the low 16 bits. Clearing bit 0 makes 0xFFFE and 0xFFFF
    // both mean no lightmap: 0xFFFF masks to 0xFFFE and fails, while index 3 masks to 2 and
    // passes. The dynamic index in the upper half has no say here.
    return (object.lightmapIndices & 0xFFFEu) != 0xFFFEu;
}

// The result is the key under which shadow maps are found in and added to the shadow map cache; a
// light without data gives 0.
int LightInstanceID(const VisibleLight& light)
{
    return light.data != nullptr ? light.data->instanceID : 0;
}

int LightShadowType(const VisibleLight& light)
{
    if (light.data != nullptr)
        return light.data->shadows.m_Type;
    // Without light data the shadow type is unknown, so the culling flag can only tell hard
    // shadows from none.
    return light.hasShadows ? kShadowHard : kShadowNone;
}

float LightShadowStrength(const VisibleLight& light)
{
    return light.data != nullptr ? light.data->shadows.m_Strength : 1.0f;
}

// Returns null for a missing shader or an index out of range. PrepareForwardPass dereferences the
// result without a test, which relies on ChooseForwardSubShader having reported a sub-shader for
// the same object just before.
ShaderLab::SubShader* ObjectSubShader(const RenderObjectData& object)
{
    const ShaderLab::ParsedShader* parsed =
        object.shader != nullptr ? object.shader->GetShaderLabShader() : nullptr;
    const int index = object.GetSubShaderIndex();
    if (parsed == nullptr || index < 0 || size_t(index) >= parsed->GetSubShaderCount())
        return nullptr;
    return &parsed->GetSubShader(size_t(index));
}

// Chooses the object's sub-shader when the loop left the choice to the path and writes it
// back; returns the flag bits it implies (vertex-lit fallback, no additive pass).
uint32_t ChooseForwardSubShader(RenderObjectData& object, uint32_t flags, bool& hasSubShader)
{
    // Stays false through the early returns, so the caller skips an object whose shader offers no
    // usable path.
    hasSubShader = false;
    const ShaderLab::ParsedShader* parsed =
        object.shader != nullptr ? object.shader->GetShaderLabShader() : nullptr;
    if (parsed == nullptr)
        return flags;
    int index = object.GetSubShaderIndex();
    // A sub-shader that was chosen earlier is kept, and the vertex-lit flag is then left as it
    // came in. Otherwise the forward path is tried first, and the vertex path, lightmapped or not,
    // is the fallback.
    if (index == kRenderObjectNoSubShader)
    {
        index = parsed->GetSubShaderForPath(kShaderPathForward);
        if (index < 0)
        {
            const bool lightmapped = (flags & kObjectLightUsesLightmap) != 0;
            index =
                parsed->GetSubShaderForPath(lightmapped ? kShaderPathVertexLightmapped : kShaderPathVertex);
            if (index < 0)
                return flags;
            flags |= kObjectLightVertexLitPass;
        }
        // Bit 15 is the flip flag and must survive; the index takes the low 15 bits. With the flip
        // set and index 2 the word becomes 0x8002. Later readers, such as ObjectSubShader and the
        // draw key, see the choice through this word.
        object.subShaderAndFlip = uint16_t((object.subShaderAndFlip & 0x8000u) | (uint32_t(index) & 0x7FFFu));
    }
    if (size_t(index) >= parsed->GetSubShaderCount())
        return flags;
    hasSubShader = true;
    // The flag travels with the light settings into BuildObjectLightSet, so the light set is built
    // knowing that no additive pass will draw further lights.
    if ((flags & kObjectLightVertexLitPass) == 0 && !parsed->GetSubShader(size_t(index)).HasForwardAddPass())
        flags |= kObjectLightNoAdditivePass;
    return flags;
}

bool AcceptsForwardPass(int lightMode, uint32_t flags, int pixelLightCount, bool rgbm)
{
    const bool lightmapped = (flags & kObjectLightUsesLightmap) != 0;
    // An additive pass is accepted only when the object has a per-pixel light, because
    // DrawForwardAddLights draws once per such light and an entry without one would cost sorting
    // for nothing.
    if ((flags & kObjectLightVertexLitPass) == 0)
        return lightMode == ShaderLab::kLightModeAlways || lightMode == ShaderLab::kLightModeForwardBase ||
               (lightMode == ShaderLab::kLightModeForwardAdd && pixelLightCount > 0);
    return AcceptsVertexLitPass(lightMode, lightmapped, rgbm);
}

// The light's receiver entry among the additional ones, or null.
ShadowReceiverEntry* FindAdditionalReceiver(ForwardPassState& state, const VisibleLight* light)
{
    // Entries are matched by the light's address, so the visible light list must not be moved or
    // rebuilt while the pass state is in use.
    for (ShadowReceiverEntry& entry : state.receivers)
        if (entry.visibleLight == light)
            return &entry;
    return nullptr;
}

void AddShadowReceiver(ForwardPassState& state, const AABB& bounds, const VisibleLight& light)
{
    // A light has one entry however many objects it shades; further receivers only widen the
    // bounds its shadow map must cover.
    if (ShadowReceiverEntry* entry = FindAdditionalReceiver(state, &light))
    {
        entry->receiverBounds.Encapsulate(bounds);
        return;
    }
    if (light.type != kLightDirectional)
    {
        // A light whose whole range lies beyond the shadow distance shades no receiver there.
        const float viewZ = state.loop->worldToCamera.MultiplyPoint3(light.position).z;
        // The camera looks down negative z in view space, so -viewZ is the distance in front of
        // it. With a shadow distance of 40, a light 60 ahead with range 10 starts at 50 and is
        // dropped, while one with range 25 starts at 35 and is kept.
        if (-viewZ - light.range > state.shadowDistance)
            return;
    }
    ShadowReceiverEntry entry;
    entry.visibleLight = &light;
    entry.receiverBounds = MinMaxAABB(bounds);
    state.receivers.push_back(entry);
}

// Fills either cached or prepared. A cache hit takes the texture and first matrix at once and
// needs no rendering; otherwise the map is only prepared here and is rendered later by
// RenderShadowMapForEntry. ReleaseShadowReceivers gives the prepared one back.
void PrepareReceiverShadowMap(ForwardPassState& state, ShadowReceiverEntry& entry)
{
    const ShadowMapCache* cache = state.loop->shadowMapCache;
    if (const CachedShadowMap* cached =
            cache != nullptr ? cache->Find(LightInstanceID(*entry.visibleLight)) : nullptr)
    {
        entry.cached = cached;
        entry.shadowTexture = cached->shadowMap;
        entry.worldToShadow = cached->worldToShadow[0];
        return;
    }
    // The margin gives flat receivers some thickness: a ground plane of zero height becomes 0.02
    // units tall.
    const Vector3f grow(0.01f, 0.01f, 0.01f);
    entry.receiverBounds.m_Min = entry.receiverBounds.m_Min - grow;
    entry.receiverBounds.m_Max = entry.receiverBounds.m_Max + grow;
    // A null result leaves the entry without a shadow texture, and the light is then drawn without
    // shadows.
    entry.prepared = state.loop->cullResults != nullptr
                         ? PrepareShadowMap(*state.loop->cullResults, state.loop->camera, *entry.visibleLight,
                                            entry.receiverBounds)
                         : nullptr;
}

// Compares what the shared pass setup depends on. The spherical harmonics are left out on purpose,
// since DrawForwardPass applies them per object, even when the setup is kept.
bool LightSetsEqual(const ObjectLightSet& a, const ObjectLightSet& b)
{
    // Entries of the same object point at the same set, so this settles such pairs without a walk.
    if (&a == &b)
        return true;
    if (a.mainLight != b.mainLight || a.pixelLightCount != b.pixelLightCount ||
        a.vertexLightCount != b.vertexLightCount)
        return false;
    // The per-pixel lights come first in the array and the per-vertex lights follow, so one loop
    // covers both. Lights are compared by address and in order: the same two lights swapped count
    // as different sets.
    const int count = a.pixelLightCount + a.vertexLightCount;
    const VisibleLight* const* x = a.GetLights();
    const VisibleLight* const* y = b.GetLights();
    for (int i = 0; i < count; ++i)
        if (x[i] != y[i])
            return false;
    // The fades are computed floats, so a tiny tolerance keeps rounding from breaking a run of
    // otherwise equal objects.
    return std::fabs(a.lastPixelLightFade - b.lastPixelLightFade) <= 1e-6f &&
           std::fabs(a.lastVertexLightFade - b.lastVertexLightFade) <= 1e-6f;
}

// What decides whether an object can share the previous object's pass setup.
struct ForwardDrawKey
{
    Zelva::Material* material = nullptr;
    Shader* shader = nullptr;
    uint32_t subShaderWord = 0;
    // Custom property blocks are compared by this hash and not by content; a renderer without a
    // block has 0.
    uint32_t propertyHash = 0;
    uint32_t lightmapIndices = 0;
    float fade = -1.0f;
    ShaderLab::Pass* pass = nullptr;
    // Null marks a key that was never filled, so the first entry of a pass cannot match it.
    // Otherwise it points into the state's light set buffer, which must not grow while keys are
    // alive.
    const ObjectLightSet* lightSet = nullptr;
};

bool DrawKeysMatch(const ForwardDrawKey& key, const ForwardDrawKey& cached)
{
    // The null test has to come first, because LightSetsEqual dereferences the cached set. The
    // comparison that walks the light list comes last, so a cheaper mismatch ends the test before
    // it.
    return cached.lightSet != nullptr && key.material == cached.material && key.shader == cached.shader &&
           key.subShaderWord == cached.subShaderWord && key.propertyHash == cached.propertyHash &&
           key.lightmapIndices == cached.lightmapIndices && FadeValuesMatch(key.fade, cached.fade) &&
           key.pass == cached.pass && LightSetsEqual(*key.lightSet, *cached.lightSet);
}

void SetBuiltinMatrixByName(GfxDevice& device, const char* name, const Matrix4x4f& value)
{
    // A name the device has no built-in matrix slot for is passed over without effect.
    int slot = -1;
    if (FindBuiltinMatrixParam(name, &slot))
        device.GetBuiltinParamValues().SetMatrixParam(slot, value);
}

// Publishes what a shader needs to sample one light's shadow: matrix, texture, strength and fade,
// and filter offsets. These are global values, so they must be set again whenever the light being
// drawn changes.
void SetReceiverConstants(ForwardPassState& state, const VisibleLight& light, RenderTexture* texture,
                          const Matrix4x4f& worldToShadow)
{
    GfxDevice& device = GetGfxDevice();
    SetBuiltinMatrixByName(device, "_World2Shadow", worldToShadow);
    if (ShaderLab::PropertySheet* globals = ShaderLab::GetGlobalPropertySheet())
        globals->SetTexture(PropertyNameToID("_ShadowMapTexture"), texture);
    // The fourth component is the inverse range, so range 20 gives 0.05. A range of zero gives 0
    // instead of a division by zero.
    if (light.type == kLightPoint)
        SetDeviceBuiltinVector("_LightPositionRange",
                               Vector4f(light.position.x, light.position.y, light.position.z,
                                        light.range > 0.0f ? 1.0f / light.range : 0.0f));
    // Without a camera there is no distance fade to work out, and only the strength counts:
    // strength 0.8 gives 0.2 in x.
    const Vector4f shadowData = state.loop->camera != nullptr
                                    ? ComputeLightShadowData(*state.loop->camera, LightShadowStrength(light),
                                                             state.shadowDistance, state.fadeDistance)
                                    : Vector4f(1.0f - LightShadowStrength(light), 0.0f, 0.0f, 1.0f);
    SetDeviceBuiltinVector("_LightShadowData", shadowData);
    SetDeviceBuiltinVector("zelva_LightmapFade", shadowData);
    // A missing texture or a zero size counts as one texel, which keeps the divisions below
    // finite.
    const float w = texture != nullptr && texture->GetWidth() > 0 ? float(texture->GetWidth()) : 1.0f;
    const float h = texture != nullptr && texture->GetHeight() > 0 ? float(texture->GetHeight()) : 1.0f;
    // The four offsets are the corners of a square half a texel away from the sample point; for a
    // map 1024 wide, x is about plus or minus 0.000488.
    SetDeviceBuiltinVector("_ShadowOffsets0", Vector4f(-0.5f / w, -0.5f / h, 0.0f, 0.0f));
    SetDeviceBuiltinVector("_ShadowOffsets1", Vector4f(0.5f / w, -0.5f / h, 0.0f, 0.0f));
    SetDeviceBuiltinVector("_ShadowOffsets2", Vector4f(-0.5f / w, 0.5f / h, 0.0f, 0.0f));
    SetDeviceBuiltinVector("_ShadowOffsets3", Vector4f(0.5f / w, 0.5f / h, 0.0f, 0.0f));
}

// Draws (or takes from the cache) the entry's shadow map before the pass draws its objects.
void RenderShadowMapForEntry(ForwardPassState& state, ShadowReceiverEntry& entry,
                             ShaderLab::ShaderPassContext& context, bool softShadows)
{
    // When nothing is cached, entry.prepared must not be null. PrepareForwardShadowMaps clears a
    // main receiver that has neither, and RenderForwardShadowMaps skips such additional entries.
    const VisibleLight& light = *entry.visibleLight;
    const int shadowType = LightShadowType(light);
    GfxDevice& device = GetGfxDevice();
    SetShadowKeywords(context, light.type, shadowType, false, softShadows, state.loop->record.quality);
    device.SetViewMatrix(state.loop->worldToCamera);

    // A local copy, so that replacing the texture with a collected one below does not alter the
    // cache's own record.
    CachedShadowMap record;
    if (entry.cached != nullptr)
    {
        record = *entry.cached;
    }
    else
    {
        record.shadowMap = CreateAndRenderShadowMap(*entry.prepared, context);
        for (int i = 0; i < 4; ++i)
        {
            // The matrices, spheres and split distances are stored with the texture, because a
            // later pass that finds the map in the cache has no prepared data to take them from.
            record.worldToShadow[i] = entry.prepared->worldToShadow[i];
            record.splitSpheres[i] = entry.prepared->splitSpheres[i];
        }
        std::memcpy(record.splitDistances, entry.prepared->splitDistances, sizeof(record.splitDistances));
        record.cascadeCount = entry.prepared->cascadeCount;
    }
    entry.shadowTexture = record.shadowMap;
    entry.worldToShadow = record.worldToShadow[0];
    entry.releaseTexture = false;

    CameraView* camera = state.loop->camera;
    const bool stereo = camera != nullptr && camera->GetStereoEnabled();
    // Turns a directional light's map into a screen-space shadow texture. Without stereo, the
    // collected texture is what goes into the cache, so a hit is already collected and is left
    // alone. With stereo the cache keeps the uncollected map, so the collection is repeated on a
    // hit too.
    if (UsesScreenSpaceShadows() && entry.shadowTexture != nullptr && light.type == kLightDirectional &&
        camera != nullptr && (stereo || entry.cached == nullptr))
    {
        SetShadowKeywords(context, kLightDirectional, shadowType, false, softShadows,
                          state.loop->record.quality);
        camera->SetupRender(context, 0);
        SetReceiverConstants(state, light, entry.shadowTexture, entry.worldToShadow);
        SetShadowReceiverParams(record.worldToShadow, record.cascadeCount, record.splitDistances,
                                record.splitSpheres, context);
        // When the collection yields nothing, the entry keeps the plain shadow map.
        if (RenderTexture* collected =
                CollectScreenSpaceShadows(*camera, light, entry.shadowTexture, shadowType, context))
        {
            // A stereo result belongs to this pass and is marked for release at its end. Otherwise
            // the record takes it, so that the cache entry made below holds the collected texture.
            entry.shadowTexture = collected;
            if (stereo)
                entry.releaseTexture = true;
            else
                record.shadowMap = collected;
        }
    }
    else
    {
        SetShadowsOffKeywords(context);
    }
    // Only a map rendered just now is added; a hit is already there.
    if (entry.cached == nullptr && record.shadowMap != nullptr && state.loop->shadowMapCache != nullptr)
        state.loop->shadowMapCache->Add(LightInstanceID(light), record);
}

// The receiver entry of a light drawn with shadows, when it has a shadow texture.
ShadowReceiverEntry* ReceiverWithTexture(ForwardPassState& state, const VisibleLight* light, bool& isMain)
{
    // Tells the main receiver by address before searching the others. A null return means that the
    // caller draws the light without shadow constants or keywords.
    isMain = light == state.mainReceiver.visibleLight;
    ShadowReceiverEntry* entry = isMain ? &state.mainReceiver : FindAdditionalReceiver(state, light);
    return entry != nullptr && entry->shadowTexture != nullptr ? entry : nullptr;
}

// The camera's command-buffer events around the forward loop's lists.
enum
{
    kForwardEventBeforeOpaque = 10,
    kForwardEventAfterOpaque = 11,
    kForwardEventBeforeTransparent = 16,
    kForwardEventAfterTransparent = 17
};

// What every entry of one forward pass draws with.
struct ForwardPassScope
{
    // The references lead to objects owned or used by DrawForwardPass, some of them its locals, so
    // a scope must not outlive that call.
    ForwardPassState& state;
    GfxDevice& device;
    ShaderKeywordSet& keywords;
    ShaderLab::ShaderPassContext& context;
    bool softShadows;
    // The scissor as the pass found it, put back after each light's scissored draw.
    bool scissorWasOn;
    RectInt savedScissor;
};

// Renders the shadow maps of the pass's shadowed lights and sets the shadow fade; answers
// whether any light of the pass has shadows.
bool RenderForwardShadowMaps(ForwardPassState& state, ShaderLab::ShaderPassContext& context, bool softShadows)
{
    CameraView* camera = state.loop->camera;
    if (camera != nullptr)
    {
        // Done before the shadow maps, because SetReceiverConstants reads the shadow and fade
        // distances handed to this call.
        Vector4f centerAndType;
        GetShadowFadeSphere(*camera, centerAndType, state.shadowDistance, state.fadeDistance);
        SetDeviceBuiltinVector("zelva_ShadowFadeCenterAndType", centerAndType);
    }
    if (state.HasMainShadowLight())
        RenderShadowMapForEntry(state, state.mainReceiver, context, softShadows);
    // Entries with neither a cached nor a prepared map are passed over: there is nothing to render
    // for them, and they keep a null texture.
    for (ShadowReceiverEntry& entry : state.receivers)
        if (entry.cached != nullptr || entry.prepared != nullptr)
            RenderShadowMapForEntry(state, entry, context, softShadows);
    const bool anyShadowLight = state.HasAnyShadowLight();
    if (anyShadowLight && camera != nullptr)
    {
        // Shadow maps are rendered to targets of their own, so the camera's target has to be set
        // again before objects are drawn. The keywords are cleared because collecting screen-space
        // shadows leaves them switched on.
        camera->SetupRender(context, kRenderFlagSetRenderTarget);
        SetShadowsOffKeywords(context);
    }
    return anyShadowLight;
}

// The pixels a draw of an object can touch, in the frame of the light scissors (the loop's
// render rectangle, y up): its world bounds' corners through the camera's world-to-clip
// matrix, a pixel wider on every side, cut to the viewport, outside which nothing is drawn.
// Not bounded when a corner lies on or behind the camera's plane.
struct ObjectFootprint
{
    bool bounded = false;
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;

    bool Inside(const RectInt& rect) const
    {
        // An unbounded footprint is never inside, so a doubtful object gets the light's scissor
        // rather than skipping it. Touching edges count as inside.
        return bounded && x0 >= float(rect.x) && y0 >= float(rect.y) && x1 <= float(rect.x + rect.width) &&
               y1 <= float(rect.y + rect.height);
    }
};

// Projects the eight corners and keeps their extremes in pixels. It gives up, leaving the
// footprint unbounded, at the first corner that cannot be projected, since the extremes of the
// others would then say nothing about the object's true extent.
ObjectFootprint ComputeObjectFootprint(const AABB& bounds, const Matrix4x4f& worldToClip,
                                       const Rectf& renderRect, const RectInt& viewport)
{
    ObjectFootprint footprint;
    Vector3f corners[8];
    GetAABBCorners(bounds, corners);
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector4f clip = worldToClip.MultiplyVector4(Vector4f(corners[corner], 1.0f));
        // Written as a negated comparison so that a NaN fails as well. Dividing by a w near zero
        // or below it would give huge or mirrored coordinates.
        if (!(clip.w > 1e-5f))
            return footprint;
        const float nx = clip.x / clip.w, ny = clip.y / clip.w;
        if (!std::isfinite(nx) || !std::isfinite(ny))
            return footprint;
        // Corner 0 seeds the extremes; the zeros they start from would otherwise drag the centre
        // of the view into every footprint.
        minX = corner == 0 ? nx : std::min(minX, nx);
        maxX = corner == 0 ? nx : std::max(maxX, nx);
        minY = corner == 0 ? ny : std::min(minY, ny);
        maxY = corner == 0 ? ny : std::max(maxY, ny);
    }
    footprint.bounded = true;
    // Maps -1..1 to the render rectangle and adds the one-pixel margin. With a rectangle at x 0
    // and 800 wide, nx from -0.5 to 0.5 becomes 200 to 600, and with the margin 199 to 601, before
    // the cut to the viewport.
    footprint.x0 = std::max(renderRect.x + (minX + 1.0f) * 0.5f * renderRect.width - 1.0f, float(viewport.x));
    footprint.x1 = std::min(renderRect.x + (maxX + 1.0f) * 0.5f * renderRect.width + 1.0f,
                            float(viewport.x + viewport.width));
    footprint.y0 =
        std::max(renderRect.y + (minY + 1.0f) * 0.5f * renderRect.height - 1.0f, float(viewport.y));
    footprint.y1 = std::min(renderRect.y + (maxY + 1.0f) * 0.5f * renderRect.height + 1.0f,
                            float(viewport.y + viewport.height));
    // Wholly outside the viewport: nothing is drawn, under any scissor.
    if (footprint.x0 > footprint.x1 || footprint.y0 > footprint.y1)
        footprint.x0 = footprint.x1 = float(viewport.x), footprint.y0 = footprint.y1 = float(viewport.y);
    return footprint;
}

// An additive pass: one draw per per-pixel light of the object, each with its own light
// constants, scissor and shadow.
void DrawForwardAddLights(const ForwardPassScope& scope, const ForwardPassEntry& entry,
                          const RenderObjectData& object, const ObjectLightSet& lightSet, bool receives,
                          BatchRenderer& batch)
{
    ForwardPassState& state = scope.state;
    const RenderLoop& loop = *state.loop;
    GfxDevice& device = scope.device;
    ShaderKeywordSet& keywords = scope.keywords;
    ShaderLab::ShaderPassContext& context = scope.context;
    const bool softShadows = scope.softShadows;
    const bool scissorWasOn = scope.scissorWasOn;
    const RectInt& savedScissor = scope.savedScissor;
    const VisibleRendererRecord& record = *object.record;
    BaseRenderer* renderer = record.renderer;
    const int passIndex = int(entry.flags & kForwardPassIndexMask);
    const VisibleLight* const* lights = lightSet.GetLights();
    // A light's scissor stays until the next light sets its own, or one without a scissor (or
    // the object's last light) puts the pass's back: each draw sees the scissor it did before,
    // without switching the scissor test off and on again between the lights of one object.
    // An object that lies inside both the light's rectangle and the scissor in force draws the
    // same pixels under either: the scissor is left as it is (on a software rasteriser every
    // change of it costs the driver a copy of its whole fragment state).
    bool lightScissor = false;
    // The footprint is worked out at the first light that has a scissor and reused for the rest,
    // so objects lit by directional lights alone do not pay for it. Without a camera it stays
    // unbounded and each light's rectangle is applied.
    bool footprintKnown = false;
    ObjectFootprint footprint;
    for (int k = 0; k < lightSet.pixelLightCount; ++k)
    {
        const VisibleLight& light = *lights[k];
        // The fade belongs to the last per-pixel light alone: with three lights the values are 1,
        // 1 and lastPixelLightFade.
        const float fade = k == lightSet.pixelLightCount - 1 ? lightSet.lastPixelLightFade : 1.0f;
        SetupForwardAddLight(light, fade);
        if (light.type != kLightDirectional)
        {
            const RectInt rect = ComputeLightScissorRect(
                Rectf(light.screenRect[0], light.screenRect[1], light.screenRect[2], light.screenRect[3]),
                loop.renderRect);
            if (!footprintKnown && loop.camera != nullptr)
                footprint = ComputeObjectFootprint(record.transformInfo.worldAABB,
                                                   loop.camera->GetWorldToClipMatrix(), loop.renderRect,
                                                   device.GetViewport());
            footprintKnown = true;
            // Both rectangles matter. Being inside the new one is not enough, because the scissor
            // in force may be a previous light's smaller one, which would cut the object.
            if (!footprint.Inside(rect) ||
                (device.IsScissorEnabled() && !footprint.Inside(device.GetScissorRect())))
            {
                device.SetScissorRect(rect);
                lightScissor = true;
            }
        }
        else if (lightScissor)
        {
            // A directional light reaches the whole object, so a rectangle left by an earlier
            // light must not clip it.
            RestoreScissorState(scissorWasOn, savedScissor, device);
            lightScissor = false;
        }
        bool keywordsSet = false;
        if (receives && light.hasShadows)
        {
            bool isMain = false;
            // A light whose map could not be made has no texture here; it is still drawn, just
            // unshadowed.
            if (ShadowReceiverEntry* shadow = ReceiverWithTexture(state, &light, isMain))
            {
                SetReceiverConstants(state, light, shadow->shadowTexture, shadow->worldToShadow);
                SetShadowKeywords(context, light.type, LightShadowType(light),
                                  light.type == kLightDirectional, softShadows, state.loop->record.quality);
                keywordsSet = true;
            }
        }
        // The pass is set again for each light, after its constants and keywords. The object is
        // drawn at once instead of being queued, since the next light overwrites those values.
        // Nothing older is waiting in the batch, because the caller flushes before an additive
        // entry.
        if (const ChannelAssigns* channels =
                object.material->SetPassFast(entry.pass, context, keywords, object.shader, passIndex, true))
            batch.DrawNow(renderer, record.transformInfo, object.subsetIndex, channels);
        // Keeps a following light without shadows from inheriting this one's keywords.
        if (keywordsSet)
            SetShadowsOffKeywords(context);
    }
    if (lightScissor)
        RestoreScissorState(scissorWasOn, savedScissor, device);
}

// The lights, lightmaps and shadow of a pass other than the additive one, set up once per
// run of equal draw keys; answers the pass's channel binding (null when it draws nothing).
const ChannelAssigns* SetupForwardPass(const ForwardPassScope& scope, const ForwardPassEntry& entry,
                                       const RenderObjectData& object, const ObjectLightSet& lightSet,
                                       bool receives)
{
    ForwardPassState& state = scope.state;
    GfxDevice& device = scope.device;
    ShaderKeywordSet& keywords = scope.keywords;
    ShaderLab::ShaderPassContext& context = scope.context;
    const bool softShadows = scope.softShadows;
    BaseRenderer* renderer = object.record->renderer;
    const int lightMode = entry.GetLightMode();
    const int passIndex = int(entry.flags & kForwardPassIndexMask);
    const LightmapIndices& lightmaps = renderer->GetLightmapIndices();
    // A pass of this mode takes no lights, so the vertex lights are set to none; lights left by an
    // earlier setup would otherwise remain.
    if (lightMode == ShaderLab::kLightModeAlways)
    {
        SetupVertexLightParams(0, nullptr);
        SetupLightmaps(device, keywords, ForwardLightmapSource(state.loop->record.lightmaps), lightmaps);
    }
    else if (lightMode == ShaderLab::kLightModeForwardBase)
    {
        // Lights and lightmaps are set for the first object of a run and hold for the others,
        // which is why the draw key covers both the light set and the lightmap indices.
        SetupForwardBaseLights(lightSet);
        SetupLightmaps(device, keywords, ForwardLightmapSource(state.loop->record.lightmaps), lightmaps);
        if (receives && lightSet.mainLight != nullptr)
        {
            const VisibleLight& main = *lightSet.mainLight;
            bool isMain = false;
            // This object's main light need not be the pass's main receiver: the first shadowed
            // main light met while preparing takes that place, and a different one is found among
            // the additional receivers.
            ShadowReceiverEntry* shadow = ReceiverWithTexture(state, &main, isMain);
            if (shadow != nullptr && (isMain || main.hasShadows))
            {
                SetReceiverConstants(state, main, shadow->shadowTexture, shadow->worldToShadow);
                SetShadowKeywords(context, main.type, LightShadowType(main),
                                  isMain || main.type == kLightDirectional, softShadows,
                                  state.loop->record.quality);
            }
        }
    }
    else
    {
        // The remaining modes are the vertex-lit ones. The world matrix may still be that of an
        // object drawn before, so it is reset before the vertex lights are handed over.
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetWorldMatrix(identity);
        SetupLightmaps(device, keywords, ForwardLightmapSource(state.loop->record.lightmaps), lightmaps);
        SetupVertexLightsForLights(lightSet.vertexLightCount, lightSet.GetVertexLights());
    }
    // Comes last because it is given the keyword set that the steps above have changed.
    return object.material->SetPassFast(entry.pass, context, keywords, object.shader, passIndex, true);
}

// The entries are in draw order and their objects, records, light sets and renderers in scene
// order: a large pass reads them in no order the processor can foresee. What the entries a few
// places ahead will read is asked for while this one is drawn, one link of the chain per step
// (the object, then its record and light set, then its renderer).
void PrefetchForwardEntries(const ForwardPassState& state, size_t e)
{
    // The distances are staggered so that each link has arrived before it is followed. For entry
    // 12, the object is requested at step 0, its record and light set at step 4 and its renderer
    // at step 8, and it is drawn at step 12.
    constexpr size_t kObjectAhead = 12, kRecordAhead = 8, kRendererAhead = 4;
    const dynamic_array<ForwardPassEntry>& entries = state.entries;
    const RenderObjectDataContainer& objects = *state.objects;
    if (e + kObjectAhead < entries.size())
        PrefetchForRead(&objects[size_t(entries[e + kObjectAhead].objectIndex)]);
    if (e + kRecordAhead < entries.size())
    {
        const size_t index = size_t(entries[e + kRecordAhead].objectIndex);
        if (const VisibleRendererRecord* record = objects[index].record)
            PrefetchForRead(record);
        // An object without a light set has offset -1, and no address may be formed from that.
        const int32_t offset = state.lightSetOffsets[index];
        if (offset >= 0 && size_t(offset) < state.lightSets.size())
            PrefetchForRead(state.lightSets.data() + offset);
    }
    if (e + kRendererAhead < entries.size())
        if (const VisibleRendererRecord* record =
                objects[size_t(entries[e + kRendererAhead].objectIndex)].record)
            if (record->renderer != nullptr)
                PrefetchForRead(record->renderer);
}

// Gives back the pass's shadow maps and the temporary textures its receivers hold.
void ReleaseShadowReceivers(ForwardPassState& state)
{
    const RenderLoopPasses& passes = GetRenderLoopPasses();
    auto releaseEntry = [&passes](ShadowReceiverEntry& entry)
    {
        // Only textures collected for stereo carry this mark. A cached map or one added to the
        // cache must not be returned here, since later passes can still find it.
        if (entry.releaseTexture && entry.shadowTexture != nullptr && passes.releaseTempTexture != nullptr)
            passes.releaseTempTexture(entry.shadowTexture);
        entry.releaseTexture = false;
        ReleaseShadowMap(entry.prepared);
        entry.prepared = nullptr;
    };
    releaseEntry(state.mainReceiver);
    for (ShadowReceiverEntry& entry : state.receivers)
        releaseEntry(entry);
}

// Expects a prepared state and the fence of the sort started on its entries. Work that does not
// read the entries comes before the fence is waited on, so it can overlap with the sort.
void DrawForwardPass(ForwardPassState& state, bool noBatching, bool clearFirst, JobFence& sortFence)
{
    RenderLoop& loop = *state.loop;
    GfxDevice& device = GetGfxDevice();
    ShaderKeywordSet& keywords = GetGlobalPassKeywords();
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    CameraView* camera = loop.camera;

    // 1. Shadow state and shadow maps.
    SetShadowsOffKeywords(context);
    // Read before the shadow maps are drawn, so that what is restored later is the state the
    // caller left and not one set along the way.
    const bool scissorWasOn = device.IsScissorEnabled();
    const RectInt savedScissor = device.GetScissorRect();
    const bool softShadows = CanUseSoftShadows(loop.record.quality);
    const bool anyShadowLight = RenderForwardShadowMaps(state, context, softShadows);

    // 2-3. Per-pass constants, the target and the batch.
    if (context.properties != nullptr)
        SetLightmapDecodeValues(*ShaderLab::GetGlobalPropertySheet(), nullptr);
    device.SetViewMatrix(loop.worldToCamera);
    // Clearing waits until the shadow maps are done and the camera's target is bound again.
    if (clearFirst && camera != nullptr)
        camera->ClearNoSkybox(false);
    SetupRecordAmbient(loop.record);
    InvokeCameraRenderEvent(loop, state.opaque ? kForwardEventBeforeOpaque : kForwardEventBeforeTransparent);
    BatchRenderer batch(device);
    batch.SetDynamicBatchingAllowed(loop.record.dynamicBatching);
    ObjectSHState shState;
    shState.Init(batch);
    const float zeroSH[kSHCoefficientCount] = {};
    const ReflectionProbeData defaultProbes = GetDefaultReflectionProbeData();
    // Starts as the default probes, so nothing is applied until an object's probes differ from
    // them.
    ReflectionProbeData boundProbes = defaultProbes;
    // The empty key matches nothing, which forces a full setup for the first entry.
    ForwardDrawKey cache;
    // Kept from entry to entry while the keys match, null included: a pass that could not be set
    // leaves out its whole run, not just the first object.
    const ChannelAssigns* binding = nullptr;
    RenderableWalker renderables(loop);
    int lastQueue = loop.queueStart;
    const ForwardPassScope scope{state, device, keywords, context, softShadows, scissorWasOn, savedScissor};
    // The sort may still be moving entries up to this point, so nothing above may read them.
    SyncFence(sortFence);

    // 4. The entries in sorted order.
    RenderObjectDataContainer& objects = *state.objects;
    const size_t entryCount = state.entries.size();
    for (size_t e = 0; e < entryCount; ++e)
    {
        const ForwardPassEntry& entry = state.entries[e];
        PrefetchForwardEntries(state, e);
        RenderObjectData& object = objects[size_t(entry.objectIndex)];
        // Entries exist only for objects that were given a light set, a record and a renderer, so
        // none of these needs a test here.
        const ObjectLightSet& lightSet = state.GetLightSet(entry.objectIndex);
        const VisibleRendererRecord& record = *object.record;
        BaseRenderer* renderer = record.renderer;
        const int lightMode = entry.GetLightMode();

        // a. Render-queue hooks up to this object's queue.
        if (object.queue > lastQueue)
        {
            // Queued objects belong to earlier render queues and must reach the device before the
            // hooks draw.
            batch.Flush();
            renderables.InvokeUpTo(object.queue, context);
            lastQueue = object.queue;
        }

        // b-d. Whether the pass setup of the previous object can be kept.
        const bool receives = anyShadowLight && state.receivesShadows[size_t(entry.objectIndex)] != 0;
        ForwardDrawKey key;
        key.material = object.material;
        key.shader = object.shader;
        // The sub-shader word fills the low 16 bits, so the shadow bit above it cannot collide
        // with the index or the flip. A receiver and a non-receiver therefore never share a setup.
        key.subShaderWord = uint32_t(object.subShaderAndFlip) | (receives ? kDrawKeyReceivesShadows : 0u);
        key.propertyHash =
            renderer->GetCustomProperties() != nullptr ? renderer->GetCustomPropertiesHash() : 0u;
        key.lightmapIndices = object.lightmapIndices;
        key.fade = record.lodFade;
        key.pass = entry.pass;
        key.lightSet = &lightSet;
        // Objects in a static batch are exempt, even when they are drawn by several passes or the
        // caller asked for no batching.
        const bool noBatch =
            object.staticBatchIndex == 0 && ((entry.flags & kForwardPassMultiPass) != 0 || noBatching);
        bool needSetup = false;
        // Additive entries take this branch even when the keys match, since their draws replace
        // the light constants. Storing their key also makes the next entry of another pass
        // mismatch, so that it sets up its own lights again.
        if (lightMode == ShaderLab::kLightModeForwardAdd || !DrawKeysMatch(key, cache))
        {
            // Queued objects were meant for the state in force now, so they are drawn before it
            // changes.
            batch.Flush();
            cache = key;
            SetLODFadeConstants(device, keywords, record.lodFade);
            SetHandednessConstant(device, (object.subShaderAndFlip & 0x8000u) != 0);
            needSetup = true;
        }
        else if (noBatch ||
                 (object.shader != nullptr && object.shader->IsBatchingDisabled(record.lodFade != 0.0f)))
        {
            // The pass setup still fits, but this object must not be merged with those already
            // queued, so they are drawn first and the binding is kept.
            batch.Flush();
        }

        // e-g. Lightmap scale-and-offset, ambient SH, reflection probes.
        const bool staticBatched = object.staticBatchIndex != 0;
        ApplyLightmapST(batch, *renderer, staticBatched);
        if (lightMode == ShaderLab::kLightModeVertexLM || lightMode == ShaderLab::kLightModeVertexLMRGBM)
            ApplyLightmapMatrix(*renderer, device, staticBatched);
        // Only base passes use the object's own harmonics; the other modes get zeros, so that
        // light from an earlier base pass does not leak into them. Comparing with the bound values
        // avoids needless changes within a batch.
        if (lightMode == ShaderLab::kLightModeForwardBase)
        {
            if (std::memcmp(lightSet.sh, shState.GetBound(), sizeof(lightSet.sh)) != 0)
                shState.Set(lightSet.sh);
        }
        else if (std::memcmp(shState.GetBound(), zeroSH, sizeof(zeroSH)) != 0)
        {
            shState.Set(zeroSH);
        }
        ReflectionProbeData probes;
        GetReflectionProbeData(*renderer, record.transformInfo.worldAABB, defaultProbes, probes);
        if (std::memcmp(&probes, &boundProbes, sizeof(probes)) != 0)
        {
            // Remembered so that the next objects with the same probes cause no further change.
            boundProbes = probes;
            ApplyReflectionProbeValues(batch, boundProbes);
        }

        // h. Additive passes: one draw per per-pixel light.
        if (lightMode == ShaderLab::kLightModeForwardAdd)
        {
            DrawForwardAddLights(scope, entry, object, lightSet, receives, batch);
            // The object is already drawn, once per light, and must not be queued as well.
            continue;
        }

        // i. Other passes: set up once per run of equal keys, then queue the object.
        if (needSetup)
            binding = SetupForwardPass(scope, entry, object, lightSet, receives);
        // An object drawn again by other passes keeps its own matrix: its vertices are not
        // merged on the CPU, so every pass puts them at the same depth.
        if (binding != nullptr)
            batch.Add(renderer, record.transformInfo, object.subsetIndex, binding,
                      noBatch ? uint32_t(kBatchInstanceNotBatchable) : 0u);
        // The pass was bound with its keywords already, so they can be switched off here.
        // SetupForwardPass only ever turns them on and counts on starting from none.
        if (lightMode == ShaderLab::kLightModeForwardBase)
            SetShadowsOffKeywords(context);
    }

    // 5. Finish.
    batch.Flush();
    // Follows the flush, since the objects still queued needed the state as it was.
    SetShadowsOffKeywords(context);
    RestoreScissorState(scissorWasOn, savedScissor, device);
    // queueEnd is exclusive. This runs the hooks for queues after the last object's, or all of the
    // range when there were no objects.
    renderables.InvokeUpTo(loop.queueEnd - 1, context);
    device.SetViewMatrix(loop.worldToCamera);
    InvokeCameraRenderEvent(loop, state.opaque ? kForwardEventAfterOpaque : kForwardEventAfterTransparent);
    // Comes after the last draw, because objects and hooks may sample the shadow textures until
    // then.
    ReleaseShadowReceivers(state);
}
} // namespace

// The result refers to one shared static, so a later call with other settings also changes what an
// earlier caller still holds. Use it at once rather than keeping it.
const LightmapBindingSource& ForwardLightmapSource(const LightmapSettings* settings)
{
    // The scene's lightmap textures, taken again whenever a lightmap manager changes them.
    static LightmapBindingSource source;
    static const LightmapSettings* from = nullptr;
    static uint32_t generation = 0;
    static bool filled = false;
    // The filled flag is needed for the first call: null settings with generation 0 would equal
    // the starting values, and the empty source would be returned as if it had been filled.
    if (!filled || settings != from || LightmapSettings::GetTextureIDsGeneration() != generation)
    {
        FillLightmapBindingSource(settings, source);
        from = settings;
        generation = LightmapSettings::GetTextureIDsGeneration();
        filled = true;
    }
    return source;
}

// Finds the run of light pairs that culling stored for one record. Whenever that run cannot be
// established the result is null and 0, which callers treat as an object without lights.
void RecordLightPairs(const CullResults* cull, const VisibleRendererRecord* record, const LightPair*& pairs,
                      int& count)
{
    pairs = nullptr;
    count = 0;
    if (cull == nullptr || cull->lightOffsets.empty())
        return;
    const VisibleRendererRecord* records = cull->visibleRecords.data();
    // The record's index is its position in the cull results' own array, so a record from
    // elsewhere has no light list here. The range test must precede the subtraction, which has
    // meaning only within one array.
    const bool ownRecord = record >= records && record < records + cull->visibleRecords.size();
    const size_t recordIndex = ownRecord ? size_t(record - records) : 0;
    if (!ownRecord || recordIndex + 1 >= cull->lightOffsets.size())
        return;
    // Neighbouring offsets bound each run, so the table needs one more element than there are
    // records. With offsets 0, 3, 3, 5, record 0 has pairs 0 to 2, record 1 has none and record 2
    // has pairs 3 and 4.
    const int begin = cull->lightOffsets[recordIndex];
    const int end = cull->lightOffsets[recordIndex + 1];
    if (begin >= 0 && begin <= end && size_t(end) <= cull->lightPairs.size())
    {
        pairs = cull->lightPairs.data() + begin;
        count = end - begin;
    }
}

bool AcceptsVertexLitPass(int lightMode, bool lightmapped, bool rgbm)
{
    // The three vertex modes exclude one another: for given lightmap flags exactly one is
    // accepted, besides the one that is always drawn. An object without a lightmap ignores the
    // encoding.
    switch (lightMode)
    {
    case ShaderLab::kLightModeAlways:
        return true;
    case ShaderLab::kLightModeVertex:
        return !lightmapped;
    case ShaderLab::kLightModeVertexLM:
        return lightmapped && !rgbm;
    case ShaderLab::kLightModeVertexLMRGBM:
        return lightmapped && rgbm;
    default:
        return false;
    }
}

ForwardPassState::ForwardPassState()
    : lightSetOffsets(kMemTempAlloc), receivesShadows(kMemTempAlloc), entries(kMemTempAlloc),
      receivers(kMemTempAlloc)
{
}

// Must not be called for an object that was skipped while preparing, whose offset is -1. The
// reference points into the set buffer and holds only while no further sets are appended.
const ObjectLightSet& ForwardPassState::GetLightSet(int objectIndex) const
{
    return GetObjectLightSet(lightSets, size_t(lightSetOffsets[size_t(objectIndex)]));
}

bool ForwardPassState::HasAnyShadowLight() const
{
    // A light counts only once a map was found or prepared for it, so the answer has meaning after
    // PrepareForwardShadowMaps and not before.
    if (HasMainShadowLight() && (mainReceiver.cached != nullptr || mainReceiver.prepared != nullptr))
        return true;
    for (const ShadowReceiverEntry& entry : receivers)
        if (entry.cached != nullptr || entry.prepared != nullptr)
            return true;
    return false;
}

void PrepareForwardPass(ForwardPassState& state, RenderLoop& loop, RenderObjectDataContainer& objects,
                        bool opaque, const VisibleLightList& lights)
{
    // The state keeps plain pointers to its inputs, which therefore have to outlive it and stay
    // where they are.
    state.loop = &loop;
    state.objects = &objects;
    state.lights = &lights;
    const ForwardSettings settings = ReadForwardSettings(loop);
    CameraView* camera = loop.camera;
    state.shadowDistance = camera != nullptr ? camera->CalculateShadowDistance() : 0.0f;
    state.opaque = opaque;
    // Shadows are received in opaque passes only; for a transparent pass no receiver is gathered
    // and no shadow map rendered.
    state.doShadows = opaque && camera != nullptr && camera->CalculateCanDoShadows();
    ShadowRangeContext range;
    if (state.doShadows)
        SetupShadowRangeContext(*camera, range);

    const CullResults* cull = loop.cullResults;
    const size_t count = objects.size();
    // The arrays start with undefined content. The loop writes both elements of an object before
    // its first chance to skip it, so a skipped object still reads as no light set and no shadows.
    state.lightSetOffsets.resize_uninitialized(count);
    state.receivesShadows.resize_uninitialized(count);
    state.lightSets.clear();
    // Sets are appended to one buffer and remembered by offset, because growth beyond this reserve
    // would move them and break pointers.
    state.lightSets.reserve(count * kObjectLightSetReserveBytes);
    state.entries.resize_uninitialized(0);
    state.entries.reserve(count);

    for (size_t i = 0; i < count; ++i)
    {
        RenderObjectData& object = objects[i];
        state.lightSetOffsets[i] = -1;
        state.receivesShadows[i] = 0;
        const VisibleRendererRecord* record = object.record;
        if (record == nullptr || record->renderer == nullptr || object.material == nullptr)
            continue;
        BaseRenderer& renderer = *record->renderer;

        // 1-2. Flags and sub-shader.
        uint32_t flags = settings.lightmapDataFlags;
        if (HasBakedLightmap(object))
            flags |= kObjectLightUsesLightmap;
        bool hasSubShader = false;
        flags = ChooseForwardSubShader(object, flags, hasSubShader);
        if (!hasSubShader)
            continue;
        const ShaderLab::SubShader& subShader = *ObjectSubShader(object);

        // 3. Light set from the record's light list.
        const LightPair* pairs = nullptr;
        int pairCount = 0;
        RecordLightPairs(cull, record, pairs, pairCount);
        ObjectLightingInput input;
        input.layer = renderer.GetLayer();
        input.center = record->transformInfo.worldAABB.GetCenter();
        input.extents = record->transformInfo.worldAABB.GetExtent();
        input.lightProbeUsage = int(renderer.GetLightProbeMode());
        // The two lightmap indices share one word: 0x0003FFFF gives static index 0xFFFF, meaning
        // none, and dynamic index 3.
        input.staticLightmapIndex = uint16_t(object.lightmapIndices & 0xFFFFu);
        input.dynamicLightmapIndex = uint16_t(object.lightmapIndices >> 16);
        ObjectLightSetSettings lightSettings;
        lightSettings.flags = flags;
        lightSettings.pixelLightLimit = settings.pixelLightCount;
        lightSettings.ambientSH = settings.ambientSH;
        const size_t offset =
            BuildObjectLightSet(state.lightSets, pairs, pairCount, lights, input, lightSettings);
        state.lightSetOffsets[i] = int32_t(offset);
        // Valid for this round of the loop only, since the next object's set may move the buffer.
        const ObjectLightSet& lightSet = GetObjectLightSet(state.lightSets, offset);

        // 4. Shadow receivers.
        const AABB& bounds = record->transformInfo.worldAABB;
        // The range context is filled only when doShadows is set, so that test must stay ahead of
        // BoundsInShadowRange.
        if (state.doShadows && renderer.GetReceiveShadows() && BoundsInShadowRange(range, bounds))
        {
            state.receivesShadows[i] = 1;
            const VisibleLight* main = lightSet.mainLight;
            if (main != nullptr && main->hasShadows)
            {
                // The first shadowed main light met becomes the pass's main receiver. Objects with
                // the same main light widen its bounds, and those with another one go to the
                // additional receivers.
                if (state.mainReceiver.visibleLight == nullptr)
                    state.mainReceiver.visibleLight = main;
                if (main == state.mainReceiver.visibleLight)
                    state.mainReceiver.receiverBounds.Encapsulate(bounds);
                else
                    AddShadowReceiver(state, bounds, *main);
            }
            // Per-pixel lights need shadow maps only if the additive pass can sample them. The
            // main receiver's light is left out, as its bounds are kept separately.
            if (subShader.ForwardAddSupportsShadows())
            {
                const VisibleLight* const* pixelLights = lightSet.GetLights();
                for (int k = 0; k < lightSet.pixelLightCount; ++k)
                {
                    const VisibleLight& light = *pixelLights[k];
                    if (light.hasShadows && light.castsShadowsInView &&
                        &light != state.mainReceiver.visibleLight)
                        AddShadowReceiver(state, bounds, light);
                }
            }
        }

        // 5. Pass entries.
        const size_t passCount = subShader.GetPassCount();
        int accepted = 0;
        // Counted ahead because every entry, the first included, has to say whether its object is
        // drawn more than once. The walk stops at two, since the exact number does not matter.
        for (size_t p = 0; p < passCount && accepted < 2; ++p)
        {
            const ShaderLab::Pass& pass = *subShader.GetPass(p);
            if (PassOptionsSatisfied(pass, loop.record.quality) &&
                AcceptsForwardPass(pass.GetLightMode(), flags, lightSet.pixelLightCount, settings.rgbm))
                ++accepted;
        }
        bool first = true;
        // The index is packed into the low bits of the flags and read back through the same mask,
        // so a pass beyond the mask cannot be represented and gets no entry.
        for (size_t p = 0; p < passCount && p <= kForwardPassIndexMask; ++p)
        {
            ShaderLab::Pass* pass = subShader.GetPass(p);
            const int lightMode = pass->GetLightMode();
            if (!PassOptionsSatisfied(*pass, loop.record.quality) ||
                !AcceptsForwardPass(lightMode, flags, lightSet.pixelLightCount, settings.rgbm))
                continue;
            ForwardPassEntry entry;
            // Points into the caller's container, so no object may be added or removed until the
            // pass is drawn.
            entry.object = &object;
            entry.objectIndex = int(i);
            entry.passIndex = int(p);
            entry.firstPass = first;
            entry.pass = pass;
            // Packs pass index, light mode and the two marks into one word. The first mark follows
            // accepted passes, not pass numbers: if pass 0 is rejected, the entry of pass 1
            // carries it.
            entry.flags = uint32_t(p) | (uint32_t(lightMode & 0xFF) << kForwardPassTypeShift) |
                          (first ? kForwardPassFirstOfObject : 0u) |
                          (accepted >= 2 ? kForwardPassMultiPass : 0u);
            state.entries.push_back(entry);
            first = false;
        }
    }
}

// Runs after all objects have been prepared, because a shadow map is fitted to receiver bounds
// that grow until the last object.
void PrepareForwardShadowMaps(ForwardPassState& state)
{
    if (state.HasMainShadowLight())
    {
        PrepareReceiverShadowMap(state, state.mainReceiver);
        // Cleared so that the pass no longer counts it as a shadow light; rendering it would
        // otherwise dereference a null prepared map. Additional receivers without a map may stay,
        // since they are tested before use.
        if (state.mainReceiver.cached == nullptr && state.mainReceiver.prepared == nullptr)
            state.mainReceiver = ShadowReceiverEntry();
    }
    for (ShadowReceiverEntry& entry : state.receivers)
        PrepareReceiverShadowMap(state, entry);
}

// May return while jobs are still sorting. The array must stay in place and unread until the fence
// has been waited on.
void SortForwardPassEntries(ForwardPassEntry* entries, size_t count, bool opaque, bool useBucket,
                            JobFence& fence, int maxSlots)
{
    // The flag is captured by value because the comparison can still be running after this
    // function has returned.
    if (opaque)
        JobParallelSort(
            entries, count,
            [useBucket](const ForwardPassEntry& a, const ForwardPassEntry& b)
            { return ForwardOpaquePassLess(a, b, useBucket); },
            fence, maxSlots);
    else
        JobParallelSort(
            entries, count,
            [useBucket](const ForwardPassEntry& a, const ForwardPassEntry& b)
            { return ForwardTransparentPassLess(a, b, useBucket); },
            fence, maxSlots);
}

void RenderForward(RenderLoop& loop, RenderObjectDataContainer& objects, bool opaque, bool noBatching,
                   VisibleLightList& lights, bool clearFirst)
{
    if (!IsGfxDevice())
        return;
    // The entries being sorted live in this local state. DrawForwardPass waits on the fence before
    // it returns, so the jobs are finished when the state goes away.
    ForwardPassState state;
    PrepareForwardPass(state, loop, objects, opaque, lights);
    PrepareForwardShadowMaps(state);
    JobFence sortFence;
    // Without a camera the entries are sorted without depth buckets.
    const bool useBucket = loop.camera != nullptr && loop.camera->GetShouldUseOpaqueDepthSorting();
    SortForwardPassEntries(state.entries.data(), state.entries.size(), opaque, useBucket, sortFence);
    DrawForwardPass(state, noBatching, clearFirst, sortFence);
}

void RenderForwardPass(RenderLoop& loop, RenderObjectDataContainer& objects, bool opaque, bool noBatching,
                       bool clearFirst)
{
    // Stands in for the visible lights when there are no cull results: the pass keeps a pointer to
    // its list, so it needs one that outlives the call, even if empty.
    static VisibleLightList s_NoLights;
    VisibleLightList& lights = loop.cullResults != nullptr ? loop.cullResults->visibleLights : s_NoLights;
    RenderForward(loop, objects, opaque, noBatching, lights, clearFirst);
}

void InstallForwardRenderLoop()
{
    InstallRenderLoopPass(&RenderLoopPasses::forward, &RenderForwardPass);
}

void RemoveForwardRenderLoop()
{
    RemoveRenderLoopPass(&RenderLoopPasses::forward, &RenderForwardPass);
}
