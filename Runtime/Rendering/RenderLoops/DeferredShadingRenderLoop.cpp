/*
 * Draws opaque objects into a four-target G-buffer, then builds the lit image from it in screen
 * space. RenderDeferredShading drives the order: sort, geometry pass, light list, depth copy,
 * reflections, lights, resolve, depth-normals. Each step leaves what the next one reads: the
 * sorted records, a stencil value per pixel, the box of shadow receivers, and textures bound as
 * shader globals. Objects without a deferred pass are copied to a second list for the forward
 * loop. Device state and the global property sheet are shared by all steps, so the order of the
 * calls matters.
 */
#include "Runtime/Rendering/RenderLoops/DeferredShadingRenderLoop.h"

#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/CameraView.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/PerObjectLighting.h"
#include "Runtime/Rendering/DepthTextures.h"
#include "Runtime/Rendering/RenderLoops/DeferredLights.h"
#include "Runtime/Rendering/RenderLoops/DeferredReflections.h"
#include "Runtime/Rendering/RenderLoops/JobParallelSort.h"
#include "Runtime/Rendering/RenderLoops/RenderLoopObjectState.h"
#include "Runtime/Rendering/Shadows/ShadowInterfaces.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/RenderLoops/RenderLoopShared.h"
#include "Runtime/Rendering/RenderingCommandBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/GraphicsSettings.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Shaders/ShaderLabPassApply.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Kept between frames; UpdateDeferredMaterial receives this slot by reference and refreshes it on
// each request.
Zelva::Material* s_DeferredShadingMaterial = nullptr;

enum
{
    kRTFormatARGB2101010 = 8,
    kDeferredStencilCompareAlways = 8,
    kDeferredStencilOpReplace = 2,
    kDeferredStencilOpKeep = 0,
    // The camera's command-buffer events of this path.
    kEventBeforeGBuffer = 4,
    kEventAfterGBuffer = 5,
    kEventBeforeLighting = 6,
    kEventAfterLighting = 7,
    kEventBeforeFinalPass = 8,
    kEventAfterFinalPass = 9
};

// Entry i is the shader name under which G-buffer target i is published before reflections and
// lights run, so the order must match GBufferSetup::targets.
const char* const kGBufferNames[kGBufferTargetCount] = {"_CameraGBufferTexture0", "_CameraGBufferTexture1",
                                                        "_CameraGBufferTexture2", "_CameraGBufferTexture3"};

const ShaderLab::SubShader* DeferredSubShader(RenderObjectData& object)
{
    return ObjectSubShaderWithPass(object, ShaderLab::kLightModeDeferred);
}
} // namespace

RenderTexture* CurrentCameraTarget(const CameraView& camera)
{
    return PPtr<RenderTexture>::FromInstanceID(camera.GetCurrentTargetTexture().GetInstanceID());
}

// Returns -1 for a null shader, an unparsed shader and a shader without such a pass alike, so
// callers need only one test.
int FirstSubShaderWithPass(const Shader* shader, int lightMode)
{
    const ShaderLab::ParsedShader* parsed = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    if (parsed == nullptr)
        return -1;
    for (size_t s = 0; s < parsed->GetSubShaderCount(); ++s)
    {
        const ShaderLab::SubShader& sub = parsed->GetSubShader(s);
        for (size_t p = 0; p < sub.GetPassCount(); ++p)
            if (sub.GetPass(p)->GetLightMode() == lightMode)
                return int(s);
    }
    return -1;
}

// An object that already has a sub-shader index is held to it: if that sub-shader lacks the pass,
// the result is null even when another sub-shader has one. The search over all sub-shaders runs
// only for kRenderObjectNoSubShader.
const ShaderLab::SubShader* ObjectSubShaderWithPass(const RenderObjectData& object, int lightMode)
{
    const ShaderLab::ParsedShader* parsed =
        object.shader != nullptr ? object.shader->GetShaderLabShader() : nullptr;
    if (parsed == nullptr)
        return nullptr;
    int index = object.GetSubShaderIndex();
    if (index == kRenderObjectNoSubShader)
        index = FirstSubShaderWithPass(object.shader, lightMode);
    // The index may be -1 from the search or lie beyond this shader's sub-shaders; both mean there
    // is no pass to draw with.
    if (index < 0 || size_t(index) >= parsed->GetSubShaderCount())
        return nullptr;
    const ShaderLab::SubShader& sub = parsed->GetSubShader(size_t(index));
    for (size_t p = 0; p < sub.GetPassCount(); ++p)
        if (sub.GetPass(p)->GetLightMode() == lightMode)
            return &sub;
    return nullptr;
}

// Tests the centre depth first because it is cheap, then the depth of the nearest point of the
// world bounds.
bool ObjectInShadowRange(const RenderObjectData& object, const Matrix4x4f& view, float shadowDistance)
{
    if (object.viewDepth <= shadowDistance)
        return true;
    const Vector3f e = object.record->transformInfo.worldAABB.GetExtent();
    // Projects the box's half-size on the view's depth axis; the absolute values pick the nearest
    // corner whatever the rotation. With a depth row of (0, 0, -1) and extents (1, 1, 6) the reach
    // is 6, so an object at depth 55 counts as 49 and is within a distance of 50. With a z extent
    // of 4 it counts as 51 and is out.
    const float reach = std::fabs(e.x) * std::fabs(view.Get(2, 0)) +
                        std::fabs(e.y) * std::fabs(view.Get(2, 1)) +
                        std::fabs(e.z) * std::fabs(view.Get(2, 2));
    return object.viewDepth - reach <= shadowDistance;
}

bool ObjectProbeLit(const RenderLoop& loop, const BaseRenderer& renderer, bool lightmapped)
{
    if (lightmapped || renderer.GetLightProbeMode() == 0)
        return false;
    const LightmapIndices& indices = renderer.GetLightmapIndices();
    // Masking off the lowest bit makes 0xFFFE and 0xFFFF both mean no lightmap. An index of 3
    // becomes 2, differs from 0xFFFE and so counts as a real dynamic lightmap, which rules out
    // probes.
    if ((indices.indices[kDynamicLightmap] & 0xFFFEu) != 0xFFFEu)
        return false;
    return loop.record.lightProbesAvailable;
}

// Returns while the jobs may still be running. The two flags are captured by value because the
// comparison outlives this call; a capture by reference would read a dead stack frame.
void SortDeferredObjects(RenderObjectData* first, RenderObjectData* last, bool depthBuckets,
                         bool legacyLighting, JobFence& fence)
{
    JobParallelSort(
        first, size_t(last - first),
        [depthBuckets, legacyLighting](const RenderObjectData& a, const RenderObjectData& b)
        { return DeferredObjectLess(a, b, depthBuckets, legacyLighting); },
        fence);
}

void MakeDeferredIndexList(size_t count, dynamic_array<int>& order)
{
    // The new elements hold no defined values until the loop below has written every one of them.
    order.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = int(i);
}

const VisibleLightList& DeferredLoopLights(const RenderLoop& loop)
{
    // A static empty list lets the function return a reference that stays valid when there are no
    // cull results.
    static const VisibleLightList s_NoLights;
    return loop.cullResults != nullptr ? loop.cullResults->visibleLights : s_NoLights;
}

// Without a readable depth texture nothing could sample the extra depth, so the answer is no
// whatever the light or camera asks. A null main light leaves the decision to bit 1 of the
// camera's depth texture mode.
bool WantsForwardObjectsDepth(const CameraView& camera, const VisibleLight* mainLight)
{
    if (!GetGraphicsCaps().hasDepthTexture)
        return false;
    const bool mainShadows = mainLight != nullptr && mainLight->type == kLightDirectional &&
                             mainLight->data != nullptr && mainLight->data->shadows.m_Type != 0;
    return mainShadows || (camera.GetDepthTextureMode() & 1) != 0;
}

// DeferredObjectState::Update sets handedness per object, so a mirrored object could leave its
// value behind for whatever draws next. This puts the view matrix, winding and handedness back to
// the loop's plain state.
void RestoreDeferredLoopState(RenderLoop& loop)
{
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(loop.worldToCamera);
    device.SetInvertProjectionMatrix(false);
    SetHandednessConstant(device, false);
}

void GrowReceiverBounds(MinMaxAABB& bounds)
{
    const float inf = std::numeric_limits<float>::infinity();
    const Vector3f& lo = bounds.m_Min;
    const Vector3f& hi = bounds.m_Max;
    // A box that nothing was added to still has its minimum at plus infinity and its maximum at
    // minus infinity on all three axes. It is left exactly so, and a later test for emptiness
    // still works.
    if (lo.x == inf && lo.y == inf && lo.z == inf && hi.x == -inf && hi.y == -inf && hi.z == -inf)
        return;
    const Vector3f grow(0.01f, 0.01f, 0.01f);
    bounds.m_Min = bounds.m_Min - grow;
    bounds.m_Max = bounds.m_Max + grow;
}

namespace
{
// The arrays run in parallel: targets[i] is the texture behind colors[i]. With HDR, slot 3 is the
// camera target itself and does not come from the pool; a slot whose pool request failed stays
// null.
struct GBufferSetup
{
    RenderTexture* targets[kGBufferTargetCount] = {};
    RenderSurfaceHandle colors[kGBufferTargetCount];
    RenderSurfaceHandle depth;
};

// Takes the targets, binds them with the camera target's depth-stencil surface and clears them.
void SetupGBufferTargets(RenderLoop& loop, RenderTexture* cameraTarget, bool hdr, GBufferSetup& setup,
                         ShaderLab::ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    CameraView& camera = *loop.camera;
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    // The G-buffer has no depth buffer of its own. Sharing the camera's lets the lights test the
    // stencil values the geometry wrote, and leaves the scene depth in place for later passes.
    setup.depth =
        cameraTarget != nullptr ? cameraTarget->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
    for (int i = 0; i < kGBufferTargetCount; ++i)
    {
        // With HDR the lighting accumulates straight in the camera target, which is why no resolve
        // is needed at the end.
        if (hdr && i == 3)
        {
            setup.targets[i] = cameraTarget;
            setup.colors[i] = cameraTarget != nullptr ? cameraTarget->GetColorSurfaceHandle()
                                                      : device.GetBackBufferColorSurface();
            continue;
        }
        // Targets 2 and 3 are requested as linear data; 0 and 1 take the default colour space
        // handling.
        const int readWrite = i >= 2 ? kTempBufferColorSpaceLinear : kTempBufferColorSpaceDefault;
        RenderTexture* texture =
            pool != nullptr
                ? pool->GetTempBuffer(-1, -1, kDepthFormatNone, RenderTextureFormat(GBufferTargetFormat(i)),
                                      0, readWrite, 1)
                : nullptr;
        setup.targets[i] = texture;
        if (texture == nullptr)
            continue;
        texture->SetName("Deferred GBuffer");
        texture->SetFilterMode(0);
        texture->Create();
        setup.colors[i] = texture->GetColorSurfaceHandle();
        SetBuiltinTexture(loop, kBuiltinRenderTextureGBuffer0 + i, texture);
    }

    // The camera target gets the camera's own clear here, before it becomes slot 3, because the
    // zero clear below must not touch it.
    if (hdr)
    {
        RenderTexture::SetActive(cameraTarget, 0, -1, kRTActiveKeepViewport);
        camera.ClearNoSkybox(true);
    }
    // A camera that clears nothing expects the depth already in the buffer to count, so depth is
    // then neither cleared nor marked as not needing a load.
    const bool keepsDepth = camera.GetClearFlags() == kCameraClearNothing;
    const uint32_t clearFlags = keepsDepth ? kGfxClearColor : kGfxClearAll;
    unsigned bindFlags =
        keepsDepth ? kRTActiveDontLoadColor : (kRTActiveDontLoadColor | kRTActiveDontLoadDepth);
    if (hdr)
        bindFlags |= kRTActiveKeepViewport;
    // With HDR only the three pool targets are bound for the clear to zero; the full set of four
    // is bound afterwards. Binding all four first would wipe the camera's background colour.
    const int poolTargets = hdr ? 3 : 4;
    RenderTexture::SetActive(poolTargets, setup.colors, setup.depth, setup.targets, 0, -1, bindFlags);
    ClearRenderTargetInViewport(clearFlags, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0, context);
    if (hdr)
        RenderTexture::SetActive(kGBufferTargetCount, setup.colors, setup.depth, setup.targets, 0, -1,
                                 bindFlags);
}

// Walks the sorted objects once, either drawing each into the G-buffer or copying it to
// forwardObjects. On the way it gathers the bounds of shadow receivers, both deferred and forward,
// for the light list built afterwards. The sort must have finished before this is called.
int RenderGBuffer(RenderLoop& loop, RenderObjectDataContainer& objects, const dynamic_array<int>& order,
                  RenderTexture* cameraTarget, const LayerStencilBits& layerBits,
                  RenderObjectDataContainer& forwardObjects, bool& forwardReceivers, MinMaxAABB& receivers,
                  GBufferSetup& setup, bool hdr)
{
    GfxDevice& device = GetGfxDevice();
    CameraView& camera = *loop.camera;
    ShaderKeywordSet& keywords = GetGlobalPassKeywords();
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    const float shadowDistance = camera.CalculateShadowDistance();
    device.SetInvertProjectionMatrix(false);

    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.readMask = 0xFF;
    // The mask 0xEF leaves out bit 0x10, so the geometry pass never changes that bit, even if the
    // reference contains it.
    stencil.writeMask = kGBufferStencilWriteMask;
    // The compare always passes and only a depth pass replaces the value, so a hidden fragment
    // leaves the stencil alone and each pixel ends with the class of its visible surface.
    stencil.stencilFuncFront = stencil.stencilFuncBack = kDeferredStencilCompareAlways;
    stencil.stencilPassOpFront = stencil.stencilPassOpBack = kDeferredStencilOpReplace;
    stencil.stencilFailOpFront = stencil.stencilFailOpBack = kDeferredStencilOpKeep;
    stencil.stencilZFailOpFront = stencil.stencilZFailOpBack = kDeferredStencilOpKeep;
    const DeviceStencilState* stencilState = device.CreateStencilState(stencil);

    SetupGBufferTargets(loop, cameraTarget, hdr, setup, context);
    device.SetViewMatrix(loop.worldToCamera);
    InvokeCameraRenderEvent(loop, kEventBeforeGBuffer);

    if (ShaderLab::PropertySheet* globals = ShaderLab::GetGlobalPropertySheet())
        SetLightmapDecodeValues(*globals, nullptr);
    BatchRenderer batch(device);
    batch.SetDynamicBatchingAllowed(loop.record.dynamicBatching);
    // Reflections are added later by ComposeReflections as a step of their own, so the geometry is
    // drawn with a zeroed probe at full blend.
    ReflectionProbeData black;
    std::memset(static_cast<void*>(&black), 0, sizeof(black));
    black.blend = 1.0f;
    ApplyReflectionProbeValues(batch, black);
    const float* ambientSH = loop.record.ambientProbe;
    ObjectSHState shState;
    shState.Init(batch);

    // A fresh state holds a null material and objects without a material are skipped below, so the
    // first one drawn always counts as changed.
    DeferredObjectState state;
    int lastPass = -1;
    uint32_t lastReference = 0;
    const ChannelAssigns* binding = nullptr;

    for (int index : order)
    {
        RenderObjectData& object = objects[size_t(index)];
        const VisibleRendererRecord* record = object.record;
        if (record == nullptr || record->renderer == nullptr || object.material == nullptr)
            continue;
        BaseRenderer& renderer = *record->renderer;
        const ShaderLab::SubShader* sub = DeferredSubShader(object);
        const bool inRange = ObjectInShadowRange(object, loop.worldToCamera, shadowDistance);
        const bool receives = inRange && renderer.GetReceiveShadows();
        const AABB& bounds = record->transformInfo.worldAABB;
        // No deferred pass: the object goes to the forward list in sorted order. If it receives
        // shadows, its bounds still join the receiver box, and the flag tells the light step that
        // forward objects need shadows too.
        if (sub == nullptr)
        {
            if (receives)
            {
                receivers.Encapsulate(bounds);
                forwardReceivers = true;
            }
            forwardObjects.push_back(object);
            continue;
        }

        const bool lightmapped = (object.lightmapIndices & 0xFFFEu) != 0xFFFEu;
        const bool probeLit = ObjectProbeLit(loop, renderer, lightmapped);
        // Objects without custom properties share the hash 0, so they can follow one another
        // without breaking the batch on this account.
        const uint32_t hash =
            renderer.GetCustomProperties() != nullptr ? renderer.GetCustomPropertiesHash() : 0u;
        const bool changed = state.Update(object, hash, batch, keywords);
        ApplyLightmapST(batch, renderer, object.staticBatchIndex != 0);
        float sh[kSHCoefficientCount];
        GetObjectSH(loop.record.lightmaps, &renderer, bounds.GetCenter(), ambientSH, probeLit, sh);
        // Coefficients are compared bit for bit with those bound last, and neighbours with the
        // same lighting skip the update.
        if (std::memcmp(sh, shState.GetBound(), sizeof(sh)) != 0)
            shState.Set(sh);

        const int layer = renderer.GetLayer() & 31;
        const uint32_t reference =
            GBufferStencilReference(lightmapped || probeLit, inRange, layerBits.bits[layer]);
        for (size_t p = 0; p < sub->GetPassCount() && p <= 0xFF; ++p)
        {
            ShaderLab::Pass* pass = sub->GetPass(p);
            if (pass->GetLightMode() != ShaderLab::kLightModeDeferred)
                continue;
            // The stencil reference is device state, not part of a batch entry. Queued draws must
            // go out before it or the pass changes, or they would be drawn with the new object's
            // values.
            const bool passChanged = int(p) != lastPass || reference != lastReference;
            if (passChanged)
                batch.Flush();
            if (passChanged || changed)
            {
                lastPass = int(p);
                lastReference = reference;
                // Lightmap set-up takes the same keyword set that SetPassFast reads next, so it
                // has to come first for the pass to see this object's keywords.
                SetupLightmaps(device, keywords, ForwardLightmapSource(loop.record.lightmaps),
                               renderer.GetLightmapIndices());
                binding = object.material->SetPassFast(pass, context, keywords, object.shader, int(p), true);
                device.SetStencilState(stencilState, int(reference | uint32_t(device.GetUserStencilRef())));
            }
            if (receives)
                receivers.Encapsulate(bounds);
            // A null binding means the pass could not be set; the object is then left out of the
            // batch.
            if (binding != nullptr)
                batch.Add(&renderer, record->transformInfo, object.subsetIndex, binding);
        }
    }
    // Draws the last batch before the event fires, so that command buffers attached after the
    // G-buffer see the complete geometry.
    batch.Flush();
    InvokeCameraRenderEvent(loop, kEventAfterGBuffer);
    return kGBufferTargetCount;
}

// Resolves the LDR lighting target into the camera target with the material's pass 1.
void ResolveLightingBufferLDR(RenderLoop& loop, RenderTexture* cameraTarget, RenderTexture* lighting,
                              Zelva::Material& material)
{
    GfxDevice& device = GetGfxDevice();
    CameraView& camera = *loop.camera;
    device.SetInvertProjectionMatrix(false);
    RenderTexture::SetActive(cameraTarget);
    // The resolve is a full-screen blit; in wireframe mode it would draw only edges. The previous
    // mode is restored at the end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    ShaderLab::PropertySheet* globals = ShaderLab::GetGlobalPropertySheet();
    if (globals != nullptr)
    {
        // 128 is kGBufferStencilDeferred, the bit set in each G-buffer draw's reference, which
        // tells drawn pixels from background.
        globals->SetFloat(PropertyNameToID("_StencilNonBackground"), 128.0f);
        globals->SetTexture(PropertyNameToID("_LightBuffer"), lighting);
    }
    // Without HDR the G-buffer set-up did not clear the camera's colour, so the background is laid
    // down here, before the blit goes over it.
    camera.ClearNoSkybox(true);
    InvokeCameraRenderEvent(loop, kEventBeforeFinalPass);
    ImageFilters::Blit(nullptr, cameraTarget, &material, 1, true, -1);
    InvokeCameraRenderEvent(loop, kEventAfterFinalPass);
    device.SetWireframe(wireframe);
}

void RenderDeferredShadingPass(RenderLoop& loop, RenderObjectDataContainer& objects,
                               RenderObjectDataContainer& forwardObjects, RenderTexture*& depthTexture,
                               RenderTexture*& depthNormalsTexture, bool& depthIsCopy)
{
    RenderDeferredShading(loop, objects, forwardObjects, depthTexture, depthNormalsTexture,
                          DeferredLoopLights(loop), depthIsCopy);
}
} // namespace

// Example: masks 0xFFFFFFFE and 0xFFFFFFFB leave 0xFFFFFFFA in common, so excludedMask is 5. Layer
// 0 gets bit 3, layer 2 gets bit 2 and count is 2. With no masks the common set stays full and no
// layer is excluded.
LayerStencilBits BuildLayerStencilBits(const uint32_t* cullingMasks, int count)
{
    LayerStencilBits result;
    uint32_t lit = 0xFFFFFFFFu;
    for (int i = 0; i < count; ++i)
        if (cullingMasks[i] != 0)
            lit &= cullingMasks[i];
    result.excludedMask = ~lit;
    for (int layer = 0; layer < 32; ++layer)
    {
        result.bits[layer] = -1;
        if ((result.excludedMask & (1u << layer)) == 0)
            continue;
        // From the fifth excluded layer on there is no bit left and the layer keeps -1; a count
        // above four shows that this happened.
        if (result.count < kLayerStencilBitCount)
            result.bits[layer] = int8_t(kLayerStencilBitCount - 1 - result.count);
        ++result.count;
    }
    return result;
}

// Uses the scene's whole light list rather than the visible one. An empty list passes a count of
// 0, so the data pointer is never read.
LayerStencilBits BuildSceneLayerStencilBits(const RenderLoop& loop)
{
    std::vector<uint32_t> masks;
    for (const LightRenderData& light : loop.record.lights)
        masks.push_back(light.cullingMask);
    return BuildLayerStencilBits(masks.data(), int(masks.size()));
}

// The counterpart of BuildLayerStencilBits for one light. With layer 2 on bit 2, a light with mask
// 0xFFFFFFFB gives 4. An excluded layer that got no bit adds nothing to the result.
uint32_t LightLayerStencilBits(const LayerStencilBits& bits, uint32_t cullingMask)
{
    if (cullingMask == 0xFFFFFFFFu)
        return 0;
    uint32_t result = 0;
    for (int layer = 0; layer < 32; ++layer)
        if ((cullingMask & (1u << layer)) == 0 && bits.bits[layer] >= 0)
            result |= 1u << bits.bits[layer];
    return result;
}

// A lightmapped object in range on a layer with bit 3 gives 0x80 + 0x08 = 0x88. One without
// lightmap or probes, out of range and without a layer bit gives 0x80 + 0x40 + 0x20 = 0xE0.
uint32_t GBufferStencilReference(bool lightmappedOrProbeLit, bool inShadowRange, int layerBit)
{
    return kGBufferStencilDeferred |
           (lightmappedOrProbeLit ? 0u : uint32_t(kGBufferStencilNoLightmapOrProbes)) |
           (inShadowRange ? 0u : uint32_t(kGBufferStencilBeyondShadowDistance)) |
           (layerBit >= 0 ? 1u << layerBit : 0u);
}

int GBufferTargetFormat(int index)
{
    if (index < 2)
        return kRTFormatARGB32;
    return GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB2101010] ? int(kRTFormatARGB2101010)
                                                                               : int(kRTFormatARGB32);
}

Zelva::Material* UpdateDeferredMaterial(const BuiltinShaderSettings& setting, Zelva::Material*& slot,
                                        int passCount)
{
    Shader* shader = setting.m_Shader;
    if (shader == nullptr)
        return nullptr;
    setting.UpdateMaterial(slot, passCount);
    // The slot may still hold a material made for an earlier shader if the update did not succeed;
    // it is refused unless its shader is the configured one.
    if (slot == nullptr || static_cast<Object*>(slot->GetShader()) != shader)
        return nullptr;
    return slot;
}

bool DeferredObjectState::Update(const RenderObjectData& object, uint32_t objectPropertyHash,
                                 BatchRenderer& batch, ShaderKeywordSet& keywords)
{
    const float objectFade = object.record->lodFade;
    const bool changed = object.material != material || object.shader != shader ||
                         objectPropertyHash != propertyHash || object.subShaderAndFlip != passKey ||
                         object.lightmapIndices != lightmaps || objectFade != fade;
    if (changed)
    {
        // Queued draws belong to the previous object's state, so they are flushed before the fade
        // and handedness constants are overwritten.
        batch.Flush();
        material = object.material;
        shader = object.shader;
        propertyHash = objectPropertyHash;
        passKey = object.subShaderAndFlip;
        lightmaps = object.lightmapIndices;
        fade = objectFade;
        SetLODFadeConstants(batch.GetDevice(), keywords, objectFade);
        SetHandednessConstant(batch.GetDevice(), object.GetOddNegativeScale());
    }
    else if (!FadeValuesMatch(objectFade, fade))
    {
        batch.Flush();
    }
    return changed;
}

Zelva::Material* GetDeferredShadingMaterial(const GraphicsSettings* settings)
{
    // Two passes are asked for because the LDR resolve draws with pass 1.
    return settings != nullptr ? UpdateDeferredMaterial(settings->m_Deferred, s_DeferredShadingMaterial, 2)
                               : nullptr;
}

Vector4f SetupDeferredShadowFade(const CameraView& camera)
{
    Vector4f centerAndType(0.0f, 0.0f, 0.0f, 0.0f);
    float shadowDistance = 0.0f;
    float fadeDistance = 0.0f;
    GetShadowFadeSphere(camera, centerAndType, shadowDistance, fadeDistance);
    SetDeviceBuiltinVector("zelva_ShadowFadeCenterAndType", centerAndType);
    return ComputeLightShadowData(camera, 1.0f, shadowDistance, fadeDistance);
}

ColorRGBAf DeferredAmbientColor(const ColorRGBAf& flatAmbient, bool linear)
{
    return linear ? GammaToLinearSpace(flatAmbient) : flatAmbient;
}

void SetupDeferredAmbient(const RenderLoop& loop)
{
    const ColorRGBAf c = DeferredAmbientColor(loop.record.ambientFlat, GetActiveColorSpace() == 1);
    SetDeviceBuiltinVector("zelva_Ambient", Vector4f(c.r, c.g, c.b, c.a));
}

// Where this is false, the loop binds the camera target itself as the depth texture instead of a
// copy.
bool DeviceMakesDeferredDepthCopy()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    switch (GetGfxDevice().GetRenderer())
    {
    case kGfxRendererD3D11:
    case kGfxRendererD3D12:
    case kGfxRendererOpenGL:
    case kGfxRendererOpenGLCore:
    case kGfxRendererOpenGLES3x:
    case kGfxRendererXboxOne:
        return true;
    case kGfxRendererD3D9:
        return caps.supportsNativeDepthTexture && caps.hasDepthTexture && caps.hasDepthStencilTexture;
    default:
        return false;
    }
}

// When the pool gives nothing, depthCopied is left untouched and the caller goes on with the
// camera target.
RenderTexture* MakeDepthCopy(RenderLoop& loop, RenderTexture* cameraTarget, bool& depthCopied)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    const DepthBufferFormat bits = cameraTarget != nullptr ? cameraTarget->GetDepthFormat() : kDepthFormat24;
    RenderTexture* copy = pool->GetTempBuffer(-1, -1, bits, RenderTextureFormat(1), 4, 1, 1);
    if (copy == nullptr)
        return nullptr;
    copy->SetName("Deferred Depth");
    copy->SetFilterMode(0);
    copy->Create();
    SetBuiltinTexture(loop, kBuiltinRenderTextureDeferredDepth, copy);
    GetGfxDevice().ResolveDepthIntoTexture(copy->GetColorSurfaceHandle(), copy->GetDepthSurfaceHandle());
    depthCopied = true;
    return copy;
}

void BindCameraDepthTexture(RenderTexture* depthTexture)
{
    ShaderLab::PropertySheet* globals = ShaderLab::GetGlobalPropertySheet();
    if (globals == nullptr || depthTexture == nullptr)
        return;
    // Sizes are raised to at least 1 because the texel size divides by them: a width of 1920 gives
    // 1/1920, a width of 0 gives 1 instead of infinity.
    const int w = depthTexture->GetWidth() > 0 ? depthTexture->GetWidth() : 1;
    const int h = depthTexture->GetHeight() > 0 ? depthTexture->GetHeight() : 1;
    globals->SetTextureWithTexelSize(PropertyNameToID("_CameraDepthTexture"), depthTexture->GetTextureID(), w,
                                     h, 1.0f / float(w), 1.0f / float(h), 1.0f, 1.0f);
}

void RenderForwardObjectsDepth(RenderLoop& loop, const RenderObjectDataContainer& forwardObjects,
                               RenderSurfaceHandle color, RenderTexture* colorTexture,
                               RenderSurfaceHandle depth, bool depthTextureWanted)
{
    RenderObjectDataContainer drawn(kMemTempAlloc);
    for (const RenderObjectData& object : forwardObjects)
    {
        // A depth texture has to show every object, so all are taken. Otherwise the depth serves
        // only the main light's shadows, and objects that receive none or have no shadow-caster
        // pass are dropped.
        if (depthTextureWanted)
        {
            drawn.push_back(object);
            continue;
        }
        const BaseRenderer* renderer = object.record != nullptr ? object.record->renderer : nullptr;
        if (renderer != nullptr && renderer->GetReceiveShadows() &&
            FirstSubShaderWithPass(object.shader, ShaderLab::kLightModeShadowCaster) >= 0)
            drawn.push_back(object);
    }
    // Leaves before any target is bound, so an empty list changes no device state.
    if (drawn.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    RenderTexture* textures[1] = {colorTexture};
    // The flags are 0, without the don't-load bits of the G-buffer set-up, because both surfaces
    // already hold the geometry pass's results.
    RenderTexture::SetActive(1, &color, depth, textures, 0, -1, 0);
    const bool bias = GetGraphicsCaps().usesBottomUpRenderTextures;
    if (bias)
        device.SetGlobalDepthBias(1.0f, 0.0f);
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    device.SetViewMatrix(loop.worldToCamera);
    RenderDepthFromList(drawn, nullptr, -1, false, loop.camera, context);
    // The bias is global device state and would shift later draws if it stayed set.
    if (bias)
        device.SetGlobalDepthBias(0.0f, 0.0f);
}

RenderTexture* CombineDepthNormals(RenderLoop& loop)
{
    static Zelva::Material* s_CombineMaterial = nullptr;
    // The material is made once and kept for the process. If the shader is not found the pointer
    // stays null, and the next call tries again.
    if (s_CombineMaterial == nullptr)
    {
        ScriptMapper* mapper = GetScriptMapper();
        Shader* shader =
            mapper != nullptr ? mapper->FindShader("Hidden/Internal-CombineDepthNormals") : nullptr;
        if (shader == nullptr)
            return nullptr;
        s_CombineMaterial = Zelva::Material::CreateMaterial(shader, 61);
        if (s_CombineMaterial == nullptr)
            return nullptr;
    }
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* texture =
        pool != nullptr ? pool->GetTempBuffer(-1, -1, kDepthFormatNone, RenderTextureFormat(0), 0, 0, 1)
                        : nullptr;
    if (texture == nullptr)
        return nullptr;
    texture->SetFilterMode(0);
    texture->SetName("Camera DepthNormals");
    RenderTexture::SetActive(texture);
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    ClearRenderTargetInViewport(kGfxClearColor, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0, context);
    ImageFilters::Blit(nullptr, texture, s_CombineMaterial, 0, true, -1);
    SetBuiltinTexture(loop, kBuiltinRenderTextureDepthNormals, texture);
    if (ShaderLab::PropertySheet* globals = ShaderLab::GetGlobalPropertySheet())
        globals->SetTexture(PropertyNameToID("_CameraDepthNormalsTexture"), texture);
    return texture;
}

void ComposeReflections(RenderLoop& loop, RenderTexture* reflections, RenderTexture* lighting,
                        RenderSurfaceHandle lightingColor, RenderSurfaceHandle depth, bool hdr)
{
    Zelva::Material* material = GetDeferredReflectionsMaterial(loop.record.graphics);
    // Drawing uses pass 1, so a material with a single pass cannot be used; the lighting target
    // then stays as it is.
    if (material == nullptr || reflections == nullptr || material->GetPassCount() <= 1)
        return;
    // With HDR both factors are 1 and the reflections add to the target; without HDR the factors
    // are 2 and 0.
    material->SetFloat(ShaderLab::FastPropertyName("_SrcBlend"), hdr ? 1.0f : 2.0f);
    material->SetFloat(ShaderLab::FastPropertyName("_DstBlend"), hdr ? 1.0f : 0.0f);
    ShaderLab::PropertySheet* globals = ShaderLab::GetGlobalPropertySheet();
    if (globals != nullptr)
    {
        globals->SetTexture(PropertyNameToID("_CameraReflectionsTexture"), reflections);
        globals->SetFloat(PropertyNameToID("_LightAsQuad"), 1.0f);
    }
    RenderTexture* textures[1] = {lighting};
    RenderTexture::SetActive(1, &lightingColor, depth, textures, 0, -1, 0);
    ShaderLab::ShaderPassContext context;
    context.properties = globals;
    const ChannelAssigns* channels = material->SetPassSlow(1, context, GetGlobalPassKeywords(), 0, false);
    // The quad sits slightly beyond the near plane so that rounding does not clip it: a near plane
    // of 0.3 gives 0.3003.
    const float nearPlane = loop.camera->GetProjectionNear() * 1.001f;
    DrawViewportQuad(loop, channels, 0.0f, 1.0f, 0.0f, 1.0f, nearPlane);
}

void RenderDeferredShading(RenderLoop& loop, RenderObjectDataContainer& objects,
                           RenderObjectDataContainer& forwardObjects, RenderTexture*& depthResult,
                           RenderTexture*& depthNormalsResult, const VisibleLightList& lights,
                           bool& depthCopied)
{
    // 1. Outputs and the material.
    depthResult = nullptr;
    // All outputs are reset before the first early return, so the caller never reads values from
    // an earlier frame. Both returns also come before the sort starts, which means no job is left
    // running on the objects.
    depthNormalsResult = nullptr;
    depthCopied = false;
    if (!IsGfxDevice() || loop.camera == nullptr)
        return;
    Zelva::Material* material = GetDeferredShadingMaterial(loop.record.graphics);
    if (material == nullptr)
        return;
    CameraView& camera = *loop.camera;
    GfxDevice& device = GetGfxDevice();

    // 2-3. The index list; the objects are sorted on the job queue meanwhile.
    dynamic_array<int> order(kMemTempAlloc);
    // Sorting moves the records themselves, so the plain list 0 to n-1 already names the sorted
    // order. Only the count is needed here, and the sort does not change it.
    MakeDeferredIndexList(objects.size(), order);
    JobFence sortFence;
    SortDeferredObjects(objects.begin(), objects.end(), camera.GetShouldUseOpaqueDepthSorting(), false,
                        sortFence);

    // 4-7. Shadow fade, ambient, the target, the layer bits.
    const Vector4f fade = SetupDeferredShadowFade(camera);
    SetupDeferredAmbient(loop);
    RenderTexture* cameraTarget = CurrentCameraTarget(camera);
    if (cameraTarget != nullptr)
        cameraTarget->Create();
    const LayerStencilBits layerBits = BuildSceneLayerStencilBits(loop);

    // 8. The G-buffer: the loop owns the stencil buffer until the lights are done.
    ShaderLab::SetPassStencilSwitch(false);
    // The geometry pass gets 1 in the last two components; the full fade vector replaces it just
    // before the lights are drawn.
    SetDeviceBuiltinVector("zelva_LightmapFade", Vector4f(fade.x, fade.y, 1.0f, 1.0f));
    const bool hdr = camera.GetUsingHDR();
    // From here the records may be read; until this point the sort jobs may still be moving them.
    SyncFence(sortFence);
    MinMaxAABB receivers;
    bool forwardReceivers = false;
    GBufferSetup setup;
    RenderGBuffer(loop, objects, order, cameraTarget, layerBits, forwardObjects, forwardReceivers, receivers,
                  setup, hdr);
    // Target 0 is the result only until a depth copy is made further down, which then takes its
    // place.
    depthResult = setup.targets[0];
    GrowReceiverBounds(receivers);

    // 9. The light list; forward-only objects into the depth buffer when something samples it.
    DeferredLightList lightList;
    // Must follow the geometry pass, which filled the receiver box, and precede the next test,
    // which reads the main light chosen here.
    BuildDeferredLightList(lightList, lights, loop, receivers);
    const bool depthReadable = GetGraphicsCaps().hasDepthTexture;
    if (WantsForwardObjectsDepth(camera, lightList.mainLight.visibleLight))
    {
        RenderForwardObjectsDepth(loop, forwardObjects, setup.colors[0], setup.targets[0], setup.depth,
                                  (camera.GetDepthTextureMode() & 1) != 0);
        if (hdr)
            RenderTexture::SetActive(cameraTarget);
    }

    // 11-13. The depth copy and the textures the lights read.
    RenderTexture* depthTexture = cameraTarget;
    // Taken after the forward objects' depth was added, so the copy includes them. Lights can then
    // sample the copy while the original stays bound for depth and stencil tests.
    if (DeviceMakesDeferredDepthCopy())
        if (RenderTexture* copy = MakeDepthCopy(loop, cameraTarget, depthCopied))
        {
            depthResult = copy;
            depthTexture = copy;
        }
    if (depthReadable)
        BindCameraDepthTexture(depthTexture);
    ShaderLab::PropertySheet* globals = ShaderLab::GetGlobalPropertySheet();
    if (globals != nullptr)
        for (int i = 0; i < kGBufferTargetCount; ++i)
            globals->SetTexture(PropertyNameToID(kGBufferNames[i]), setup.targets[i]);

    // 14. Reflections into their buffer, composed into the lighting target.
    RenderTexture* reflections = nullptr;
    RenderDeferredReflections(loop, cameraTarget, reflections);
    ComposeReflections(loop, reflections, setup.targets[3], setup.colors[3], setup.depth, hdr);

    // 15. The lights.
    SetDeviceBuiltinVector("zelva_LightmapFade", fade);
    RenderDeferredLights(loop, lightList, cameraTarget, setup.targets, setup.colors[3], setup.depth, fade,
                         layerBits, forwardReceivers, *material, hdr);
    // Pairs with the switch turned off before the G-buffer. There is no return between the two; an
    // added one would leave passes without their own stencil state.
    ShaderLab::SetPassStencilSwitch(true);

    // 16. The resolve.
    if (!hdr)
    {
        ResolveLightingBufferLDR(loop, cameraTarget, setup.targets[3], *material);
    }
    else
    {
        // There is nothing to resolve, since slot 3 was the camera target all along, but command
        // buffers attached to the final pass still have to run.
        InvokeCameraRenderEvent(loop, kEventBeforeFinalPass);
        InvokeCameraRenderEvent(loop, kEventAfterFinalPass);
    }

    // 17. Depth-normals.
    if ((camera.GetDepthTextureMode() & 2) != 0)
        depthNormalsResult = CombineDepthNormals(loop);

    // 18-19. Back to the camera target, its stencil cleared when asked; the state and the light list.
    RenderTexture::SetActive(cameraTarget);
    if (camera.GetClearStencilAfterLightingPass())
        device.Clear(kGfxClearStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    RestoreDeferredLoopState(loop);
    // The list was built after the last early return, so this single call at the end covers every
    // path that built one.
    FreeDeferredLightList(lightList);
}

void InstallDeferredShadingRenderLoop()
{
    InstallRenderLoopPass(&RenderLoopPasses::deferredShading, &RenderDeferredShadingPass);
}

void RemoveDeferredShadingRenderLoop()
{
    // Must name the same slot and function as the installer, so the two calls stay a matching
    // pair.
    RemoveRenderLoopPass(&RenderLoopPasses::deferredShading, &RenderDeferredShadingPass);
}
