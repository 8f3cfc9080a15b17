/*
 * Draws the objects that have a deferred pass into four G-buffer targets, marks their pixels in
 * the stencil buffer and leaves the rest in a list for forward rendering.
 * InstallDeferredShadingRenderLoop puts the entry point into the render loop's pass table. From
 * there RenderDeferredShading sorts the objects, has RenderGBuffer fill the targets, publishes
 * them as global textures and fires the camera's command-buffer events. An HDR camera uses its own
 * target as the fourth G-buffer target, while an LDR camera needs a final resolve from a temporary
 * one. Pass-controlled stencil is switched off during the G-buffer and must be switched on again
 * before returning.
 */
#include "Runtime/Camera/RenderLoops/DeferredShadingRenderLoop.h"

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/RenderLoops/RenderLoopObjectState.h"
#include "Runtime/Camera/RenderLoops/RenderLoopShared.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/GraphicsSettings.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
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

namespace
{
// Shared by successive renders; GetDeferredShadingMaterial refreshes it from the graphics settings
// before handing it out.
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

const char* const kGBufferNames[kGBufferTargetCount] = {"_CameraGBufferTexture0", "_CameraGBufferTexture1",
                                                        "_CameraGBufferTexture2", "_CameraGBufferTexture3"};

void InvokeCameraEvent(Camera* camera, int event)
{
    const CameraRenderServices& services = GetCameraRenderServices();
    if (camera != nullptr && services.executeCommandBuffers != nullptr)
        services.executeCommandBuffers(*camera, event);
}

// A null result means the camera draws to the back buffer, and the code below then takes the
// device's own surfaces.
RenderTexture* CurrentCameraTarget(const Camera& camera)
{
    return PPtr<RenderTexture>::FromInstanceID(camera.GetCurrentTargetTexture().GetInstanceID());
}

// The first sub-shader with a deferred pass, -1 when there is none.
int FirstDeferredSubShader(const Shader* shader)
{
    const ShaderLab::ParsedShader* parsed = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    if (parsed == nullptr)
        return -1;
    for (size_t s = 0; s < parsed->GetSubShaderCount(); ++s)
    {
        const ShaderLab::SubShader& sub = parsed->GetSubShader(s);
        for (size_t p = 0; p < sub.GetPassCount(); ++p)
            if (sub.GetPass(p)->GetLightMode() == ShaderLab::kLightModeDeferred)
                return int(s);
    }
    return -1;
}

// Honours the sub-shader already chosen for the object and searches only when none was. If the
// chosen one has no deferred pass the result is null, even when another sub-shader has one, and
// the object goes to forward rendering.
const ShaderLab::SubShader* DeferredSubShader(RenderObjectData& object)
{
    const ShaderLab::ParsedShader* parsed =
        object.shader != nullptr ? object.shader->GetShaderLabShader() : nullptr;
    if (parsed == nullptr)
        return nullptr;
    int index = object.GetSubShaderIndex();
    if (index == kRenderObjectNoSubShader)
        index = FirstDeferredSubShader(object.shader);
    if (index < 0 || size_t(index) >= parsed->GetSubShaderCount())
        return nullptr;
    const ShaderLab::SubShader& sub = parsed->GetSubShader(size_t(index));
    for (size_t p = 0; p < sub.GetPassCount(); ++p)
        if (sub.GetPass(p)->GetLightMode() == ShaderLab::kLightModeDeferred)
            return &sub;
    return nullptr;
}

// False when the object lies wholly beyond the shadow distance: its view depth and the depth
// of its nearest bounds corner are both beyond it.
bool ObjectInShadowRange(const RenderObjectData& object, const Matrix4x4f& view, float shadowDistance)
{
    if (object.viewDepth <= shadowDistance)
        return true;
    // Projects the box extents onto the view's depth axis to find how far the box reaches towards
    // the camera. Extents (1, 2, 3) with depth along z reach 3, so a centre at depth 52 still
    // counts for a shadow distance of 50.
    const Vector3f e = object.record->transformInfo.worldAABB.GetExtent();
    const float reach = std::fabs(e.x) * std::fabs(view.Get(2, 0)) +
                        std::fabs(e.y) * std::fabs(view.Get(2, 1)) +
                        std::fabs(e.z) * std::fabs(view.Get(2, 2));
    return object.viewDepth - reach <= shadowDistance;
}

bool ObjectProbeLit(const BaseRenderer& renderer, bool lightmapped)
{
    if (lightmapped || renderer.GetLightProbeMode() == 0)
        return false;
    const LightmapIndices& indices = renderer.GetLightmapIndices();
    // Clearing the lowest bit folds the two reserved indices 0xFFFE and 0xFFFF into one test. Any
    // other value is a real dynamic lightmap, which rules out probe lighting.
    if ((indices.indices[kDynamicLightmap] & 0xFFFEu) != 0xFFFEu)
        return false;
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr && !settings->GetLightProbes().IsNull();
}

// Targets and colors are parallel by slot. A slot whose temporary texture could not be obtained
// keeps a null target, and in HDR slot 3 refers to the camera's target rather than a pooled
// texture.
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
    Camera& camera = *loop.camera;
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    // The G-buffer shares the camera target's depth-stencil surface, which is why the pooled
    // textures ask for no depth. Later passes on the camera target then see the depth and stencil
    // written here.
    setup.depth =
        cameraTarget != nullptr ? cameraTarget->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
    for (int i = 0; i < kGBufferTargetCount; ++i)
    {
        // With HDR the fourth output goes straight into the camera target, so no resolve is needed
        // afterwards.
        if (hdr && i == 3)
        {
            setup.targets[i] = cameraTarget;
            setup.colors[i] = cameraTarget != nullptr ? cameraTarget->GetColorSurfaceHandle()
                                                      : device.GetBackBufferColorSurface();
            continue;
        }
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

    // Slot 3 is the visible image in HDR, so it gets the camera's own clear first. The clear to
    // zero further down runs with only the first three targets bound and would otherwise wipe that
    // background; the fourth is attached after it.
    if (hdr)
    {
        RenderTexture::SetActive(cameraTarget, 0, -1, kRTActiveKeepViewport);
        camera.ClearNoSkybox(true);
    }
    // A camera that clears nothing relies on depth that is already there, so depth is then neither
    // cleared nor dropped at bind time.
    const bool keepsDepth = camera.GetClearFlags() == kCameraClearNothing;
    const uint32_t clearFlags = keepsDepth ? kGfxClearColor : kGfxClearAll;
    unsigned bindFlags =
        keepsDepth ? kRTActiveDontLoadColor : (kRTActiveDontLoadColor | kRTActiveDontLoadDepth);
    if (hdr)
        bindFlags |= kRTActiveKeepViewport;
    const int poolTargets = hdr ? 3 : 4;
    RenderTexture::SetActive(poolTargets, setup.colors, setup.depth, setup.targets, 0, -1, bindFlags);
    ClearRenderTargetInViewport(clearFlags, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0, context);
    if (hdr)
        RenderTexture::SetActive(kGBufferTargetCount, setup.colors, setup.depth, setup.targets, 0, -1,
                                 bindFlags);
}

// Draws the objects in the given order, batching neighbours that share state. Objects without a
// deferred pass are copied to forwardObjects in that same order. The receivers box grows by the
// bounds of shadow receivers within the shadow distance, whether they are deferred or forward.
int RenderGBuffer(RenderLoop& loop, RenderObjectDataContainer& objects, const dynamic_array<int>& order,
                  RenderTexture* cameraTarget, const LayerStencilBits& layerBits,
                  RenderObjectDataContainer& forwardObjects, bool& forwardReceivers, MinMaxAABB& receivers,
                  GBufferSetup& setup, bool hdr)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *loop.camera;
    ShaderKeywordSet& keywords = GetGlobalPassKeywords();
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    const float shadowDistance = camera.CalculateShadowDistance();
    device.SetInvertProjectionMatrix(false);

    // The stencil test always passes and replaces, so a pixel that survives the depth test takes
    // the reference of the object drawn last; a depth failure leaves it alone. One state object
    // serves the whole loop because only the reference differs between draws.
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.readMask = 0xFF;
    stencil.writeMask = kGBufferStencilWriteMask;
    stencil.stencilFuncFront = stencil.stencilFuncBack = kDeferredStencilCompareAlways;
    stencil.stencilPassOpFront = stencil.stencilPassOpBack = kDeferredStencilOpReplace;
    stencil.stencilFailOpFront = stencil.stencilFailOpBack = kDeferredStencilOpKeep;
    stencil.stencilZFailOpFront = stencil.stencilZFailOpBack = kDeferredStencilOpKeep;
    const DeviceStencilState* stencilState = device.CreateStencilState(stencil);

    SetupGBufferTargets(loop, cameraTarget, hdr, setup, context);
    device.SetViewMatrix(loop.worldToCamera);
    // Fired after the targets are bound and cleared and the view matrix is set, so command buffers
    // draw into the G-buffer and are not erased by its clear.
    InvokeCameraEvent(&camera, kEventBeforeGBuffer);

    if (ShaderLab::PropertySheet* globals = ShaderLab::GetGlobalPropertySheet())
        SetLightmapDecodeValues(*globals, nullptr);
    BatchRenderer batch(device);
    // Zeroed probe values at blend 1 are applied once for the whole loop, and no object sets its
    // own.
    ReflectionProbeData black;
    std::memset(&black, 0, sizeof(black));
    black.blend = 1.0f;
    ApplyReflectionProbeValues(batch, black);

    // The start values cannot match a real object, since null materials are skipped in the loop,
    // so the first object drawn always sets its full state.
    Zelva::Material* lastMaterial = nullptr;
    Shader* lastShader = nullptr;
    uint32_t lastHash = 0, lastPassKey = 0xFFFFFFFFu, lastLightmaps = 0;
    float lastFade = -1.0f;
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

        // The low half of the packed indices is the static lightmap; 0xFFFE and 0xFFFF there both
        // mean none.
        const bool lightmapped = (object.lightmapIndices & 0xFFFEu) != 0xFFFEu;
        const bool probeLit = ObjectProbeLit(renderer, lightmapped);
        const uint32_t hash =
            renderer.GetCustomProperties() != nullptr ? renderer.GetCustomPropertiesHash() : 0u;
        const bool changed = object.material != lastMaterial || object.shader != lastShader ||
                             hash != lastHash || object.subShaderAndFlip != lastPassKey ||
                             object.lightmapIndices != lastLightmaps || record->lodFade != lastFade;
        if (changed)
        {
            // Queued objects must be drawn before the fade and handedness constants change, or
            // they would pick up the values of the next object.
            batch.Flush();
            lastMaterial = object.material;
            lastShader = object.shader;
            lastHash = hash;
            lastPassKey = object.subShaderAndFlip;
            lastLightmaps = object.lightmapIndices;
            lastFade = record->lodFade;
            SetLODFadeConstants(device, keywords, record->lodFade);
            SetHandednessConstant(device, object.GetOddNegativeScale());
        }
        else if (!FadeValuesMatch(record->lodFade, lastFade))
        {
            batch.Flush();
        }
        ApplyLightmapST(batch, renderer, object.staticBatchIndex != 0);

        const int layer = renderer.GetLayer() & 31;
        // Computed per object, as lighting, shadow range and layer can differ between objects that
        // share a material.
        const uint32_t reference =
            GBufferStencilReference(lightmapped || probeLit, inRange, layerBits.bits[layer]);
        for (size_t p = 0; p < sub->GetPassCount() && p <= 0xFF; ++p)
        {
            ShaderLab::Pass* pass = sub->GetPass(p);
            if (pass->GetLightMode() != ShaderLab::kLightModeDeferred)
                continue;
            // The stencil reference is device state, so a new one ends the batch. Two objects with
            // the same material are split when only one of them lies beyond the shadow distance.
            const bool passChanged = int(p) != lastPass || reference != lastReference;
            if (passChanged)
                batch.Flush();
            if (passChanged || changed)
            {
                lastPass = int(p);
                lastReference = reference;
                // Lightmap setup comes before SetPassFast because it works on the same keyword set
                // that SetPassFast is given. The stencil state follows the pass, with the device's
                // user reference bits merged in.
                SetupLightmaps(device, keywords, ForwardLightmapSource(), renderer.GetLightmapIndices());
                binding = object.material->SetPassFast(pass, context, keywords, object.shader, int(p), true);
                device.SetStencilState(stencilState, int(reference | uint32_t(device.GetUserStencilRef())));
            }
            if (receives)
                receivers.Encapsulate(bounds);
            // The binding is kept from the last pass set, so objects with unchanged state reuse
            // it. A null binding draws nothing.
            if (binding != nullptr)
                batch.Add(&renderer, record->transformInfo, object.subsetIndex, binding);
        }
    }
    // The last batch has to be drawn before the event, or command buffers attached there would run
    // ahead of it.
    batch.Flush();
    InvokeCameraEvent(&camera, kEventAfterGBuffer);
    return kGBufferTargetCount;
}

// Resolves the LDR lighting target into the camera target with the material's pass 1.
void ResolveLightingBufferLDR(RenderLoop& loop, RenderTexture* cameraTarget, RenderTexture* lighting,
                              Zelva::Material& material)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *loop.camera;
    device.SetInvertProjectionMatrix(false);
    RenderTexture::SetActive(cameraTarget);
    // Wireframe would reduce the full-screen blit to triangle edges, so it is switched off for the
    // resolve and restored at the end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    ShaderLab::PropertySheet* globals = ShaderLab::GetGlobalPropertySheet();
    if (globals != nullptr)
    {
        globals->SetFloat(PropertyNameToID("_StencilNonBackground"), 128.0f);
        globals->SetTexture(PropertyNameToID("_LightBuffer"), lighting);
    }
    // The clear comes before the event so that it does not erase what command buffers draw there.
    camera.ClearNoSkybox(true);
    InvokeCameraEvent(&camera, kEventBeforeFinalPass);
    ImageFilters::Blit(nullptr, cameraTarget, &material, 1, true, -1);
    InvokeCameraEvent(&camera, kEventAfterFinalPass);
    device.SetWireframe(wireframe);
}

// Adapts the pass table's signature to RenderDeferredShading. Without cull results an empty static
// list stands in for the visible lights.
void RenderDeferredShadingPass(RenderLoop& loop, RenderObjectDataContainer& objects,
                               RenderObjectDataContainer& forwardObjects, RenderTexture*& depthTexture,
                               RenderTexture*& depthNormalsTexture, bool& depthIsCopy)
{
    static VisibleLightList s_NoLights;
    const VisibleLightList& lights =
        loop.cullResults != nullptr ? loop.cullResults->visibleLights : s_NoLights;
    RenderDeferredShading(loop, objects, forwardObjects, depthTexture, depthNormalsTexture, lights,
                          depthIsCopy);
}
} // namespace

// Gives stencil bits to the layers that at least one light leaves out. Masks 0xFFFFFFFD and
// 0xFFFFFFFB share 0xFFFFFFF9, so layers 1 and 2 are excluded and take bits from the top down.
// Masks of 0 are ignored, and without lights no layer is excluded.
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
        // Only the first kLayerStencilBitCount excluded layers get a bit; later ones keep -1. The
        // count still goes on, so a value above that limit shows that the bits ran out.
        if (result.count < kLayerStencilBitCount)
            result.bits[layer] = int8_t(kLayerStencilBitCount - 1 - result.count);
        ++result.count;
    }
    return result;
}

LayerStencilBits BuildSceneLayerStencilBits()
{
    std::vector<uint32_t> masks;
    // Takes the light manager's whole list, not just the visible lights. With no lights the count
    // is 0 and the data pointer is never read.
    if (const LightManager* manager = GetLightManager())
        for (const Light* light : manager->GetAllLights())
            masks.push_back(light->GetCullingMask());
    return BuildLayerStencilBits(masks.data(), int(masks.size()));
}

// The counterpart of the layer bit in GBufferStencilReference: it collects the bits of the layers
// a light does not reach. If layer 1 holds bit 5, a mask lacking only layer 1 gives 0x20. Excluded
// layers without a bit add nothing.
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

// The two lighting flags mark an absence: they are set when the object has no lightmap or probe
// lighting and when it lies beyond the shadow distance. A lightmapped object in range on a layer
// without a bit carries only the deferred flag.
uint32_t GBufferStencilReference(bool lightmappedOrProbeLit, bool inShadowRange, int layerBit)
{
    return kGBufferStencilDeferred |
           (lightmappedOrProbeLit ? 0u : uint32_t(kGBufferStencilNoLightmapOrProbes)) |
           (inShadowRange ? 0u : uint32_t(kGBufferStencilBeyondShadowDistance)) |
           (layerBit >= 0 ? 1u << layerBit : 0u);
}

// The first two targets have a fixed format. The others take the 10-bit format where the device
// can render to it and fall back to ARGB32.
int GBufferTargetFormat(int index)
{
    if (index < 2)
        return kRTFormatARGB32;
    return GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB2101010] ? kRTFormatARGB2101010
                                                                               : kRTFormatARGB32;
}

Zelva::Material* GetDeferredShadingMaterial()
{
    GraphicsSettings* settings = GetGraphicsSettings();
    Shader* shader = settings != nullptr ? static_cast<Shader*>(settings->m_Deferred.m_Shader) : nullptr;
    if (shader == nullptr)
        return nullptr;
    settings->m_Deferred.UpdateMaterial(s_DeferredShadingMaterial, 2);
    // The refreshed material is accepted only if it really uses the shader from the settings;
    // otherwise the result is null and the deferred path does not run.
    if (s_DeferredShadingMaterial == nullptr ||
        static_cast<Object*>(s_DeferredShadingMaterial->GetShader()) != shader)
        return nullptr;
    return s_DeferredShadingMaterial;
}

void RenderDeferredShading(RenderLoop& loop, RenderObjectDataContainer& objects,
                           RenderObjectDataContainer& forwardObjects, RenderTexture*& depthResult,
                           RenderTexture*& depthNormalsResult, const VisibleLightList& lights,
                           bool& depthCopied)
{
    (void)lights;
    // Results are reset before the early exits, so a caller never reads stale pointers. On such an
    // exit forwardObjects is untouched as well.
    depthResult = nullptr;
    depthNormalsResult = nullptr;
    depthCopied = false;
    if (!IsGfxDevice() || loop.camera == nullptr)
        return;
    Zelva::Material* material = GetDeferredShadingMaterial();
    if (material == nullptr)
        return;
    Camera& camera = *loop.camera;
    GfxDevice& device = GetGfxDevice();

    // Sort an index list over the objects.
    dynamic_array<int> order(kMemTempAlloc);
    order.resize_uninitialized(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        order[i] = int(i);
    const bool buckets = camera.GetShouldUseOpaqueDepthSorting();
    // Sorting indices leaves the caller's container in its order, and the stable sort keeps
    // objects that compare equal in their original sequence.
    std::stable_sort(order.begin(), order.end(),
                     [&objects, buckets](int a, int b)
                     { return DeferredObjectLess(objects[size_t(a)], objects[size_t(b)], buckets, false); });

    RenderTexture* cameraTarget = CurrentCameraTarget(camera);
    // The target must exist before the G-buffer setup asks it for its depth and colour surfaces.
    if (cameraTarget != nullptr)
        cameraTarget->Create();
    // Built once before drawing, because the stencil reference of each object depends on the layer
    // bits.
    const LayerStencilBits layerBits = BuildSceneLayerStencilBits();
    const bool hdr = camera.GetUsingHDR();

    // The G-buffer: the loop owns the stencil buffer until the lights are done.
    ShaderLab::SetPassStencilSwitch(false);
    MinMaxAABB receivers;
    bool forwardReceivers = false;
    GBufferSetup setup;
    RenderGBuffer(loop, objects, order, cameraTarget, layerBits, forwardObjects, forwardReceivers, receivers,
                  setup, hdr);
    depthResult = setup.targets[0];

    ShaderLab::PropertySheet* globals = ShaderLab::GetGlobalPropertySheet();
    // Published after the G-buffer is drawn, so later shaders can sample it by name. In HDR the
    // fourth name refers to the camera target, which is null for the back buffer.
    if (globals != nullptr)
        for (int i = 0; i < kGBufferTargetCount; ++i)
            globals->SetTexture(PropertyNameToID(kGBufferNames[i]), setup.targets[i]);

    // The lighting stage: its command-buffer events frame the light draws.
    InvokeCameraEvent(&camera, kEventBeforeLighting);
    InvokeCameraEvent(&camera, kEventAfterLighting);
    // Pairs with the switch-off before the G-buffer. An early return added between the two would
    // leave passes without their own stencil state.
    ShaderLab::SetPassStencilSwitch(true);

    if (!hdr)
    {
        ResolveLightingBufferLDR(loop, cameraTarget, setup.targets[3], *material);
    }
    else
    {
        // The LDR resolve fires these two events around its blit, so the HDR branch fires them
        // itself and command buffers run once in either case.
        InvokeCameraEvent(&camera, kEventBeforeFinalPass);
        InvokeCameraEvent(&camera, kEventAfterFinalPass);
    }

    // Rebinds the camera target and resets the view state, because the G-buffer targets or the
    // resolve may have left other state behind.
    RenderTexture::SetActive(cameraTarget);
    if (camera.GetClearStencilAfterLightingPass())
        device.Clear(kGfxClearStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    device.SetViewMatrix(loop.worldToCamera);
    device.SetInvertProjectionMatrix(false);
    // The last object drawn may have been mirrored by a negative scale, so the handedness goes
    // back to normal for whatever draws next.
    SetHandednessConstant(device, false);
}

void InstallDeferredShadingRenderLoop()
{
    // The table is read, changed in one entry and written back, which keeps passes installed by
    // others.
    RenderLoopPasses passes = GetRenderLoopPasses();
    passes.deferredShading = &RenderDeferredShadingPass;
    SetRenderLoopPasses(passes);
}

void RemoveDeferredShadingRenderLoop()
{
    RenderLoopPasses passes = GetRenderLoopPasses();
    // Clears the entry only while it still points here, so a pass installed later by other code
    // survives the removal.
    if (passes.deferredShading == &RenderDeferredShadingPass)
        passes.deferredShading = nullptr;
    SetRenderLoopPasses(passes);
}
