/*
 * Lights opaque objects in three draws: a base pass stores normals and specular beside the
 * camera's depth and marks the stencil, the lights add up in a light buffer, and a final pass
 * draws the objects again into the camera target while reading that buffer. RenderDeferredLighting
 * runs the steps in this order, because each one reads what the one before left in the depth, the
 * stencil or a global texture. Objects whose shader has no base pass are copied to a forward list
 * for the caller. The light buffer is made only when the first light asks for it, through a hook
 * the light pass carries. HDR and LDR buffers encode "no light" differently, so the clear colour,
 * the material pass and the fallback texture must all follow the same hdr flag.
 */
#include "Runtime/Rendering/RenderLoops/LegacyDeferredLighting.h"

#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/CameraView.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/PerObjectLighting.h"
#include "Runtime/Rendering/RenderLoops/DeferredLights.h"
#include "Runtime/Rendering/RenderLoops/DeferredShadingRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/RenderLoopObjectState.h"
#include "Runtime/Rendering/RenderLoops/RenderLoopShared.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Shadows/ShadowInterfaces.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/GraphicsSettings.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Shaders/ShaderLabPassApply.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstring>

namespace
{
Zelva::Material* s_LegacyLightingMaterial = nullptr;

// The first three are stencil settings for the device; the rest are camera event numbers, in
// before/after pairs around the base pass, the lights and the final pass.
enum
{
    kLegacyCompareAlways = 8,
    kLegacyStencilReplace = 2,
    kLegacyStencilKeep = 0,
    kLegacyEventBeforeGBuffer = 4,
    kLegacyEventAfterGBuffer = 5,
    kLegacyEventBeforeLighting = 6,
    kLegacyEventAfterLighting = 7,
    kLegacyEventBeforeFinalPass = 8,
    kLegacyEventAfterFinalPass = 9
};

// The material is an object of the scene's clean-up: forget it when the engine shuts down.
StartupCallbackRegistrar
    s_ResetLegacyLightingMaterialAtShutdown(nullptr, &ResetLegacyDeferredLightingMaterial, 0, nullptr);

// The comparison passes everywhere and the reference is written only where the depth test passes
// too, so after the base pass a pixel holds the mark of the surface that won the depth test there.
// Both faces get the same operations, so mirrored and two-sided geometry marks the stencil like
// any other.
const DeviceStencilState* CreateBaseStencilState(GfxDevice& device)
{
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.readMask = 0xFF;
    // Bits outside this mask keep their value, whatever reference is set.
    stencil.writeMask = kGBufferStencilWriteMask;
    stencil.stencilFuncFront = stencil.stencilFuncBack = kLegacyCompareAlways;
    stencil.stencilPassOpFront = stencil.stencilPassOpBack = kLegacyStencilReplace;
    stencil.stencilFailOpFront = stencil.stencilFailOpBack = kLegacyStencilKeep;
    stencil.stencilZFailOpFront = stencil.stencilZFailOpBack = kLegacyStencilKeep;
    return device.CreateStencilState(stencil);
}

// The colour that means "no light yet": zero in HDR, one in LDR. It has to agree with the material
// pass chosen in RenderPrepassLights and with the black or white fallback in RenderPrepassFinal,
// or unlit pixels would come out lit, or the reverse.
ColorRGBAf LightBufferClearColor(bool hdr)
{
    return hdr ? ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f) : ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
}

// What the pass keeps between the lights: the light buffer, made by the first light drawn.
struct LegacyLightTargets
{
    RenderTexture* cameraTarget = nullptr;
    // The surface the base pass drew into; it carries the depth and the stencil marks, so every
    // bind of the light buffer pairs it with this one.
    RenderSurfaceHandle depth;
    // Null until a light is drawn; still null after the last light means that a fake buffer is
    // needed.
    RenderTexture* lightBuffer = nullptr;
};

// Pairs a texture's colour with a depth surface it does not own. The flags name the contents that
// need not be loaded; 0 keeps both colour and depth.
void BindWithCameraDepth(RenderTexture* texture, RenderSurfaceHandle depth, unsigned flags)
{
    RenderSurfaceHandle color = texture->GetColorSurfaceHandle();
    RenderTexture* textures[1] = {texture};
    RenderTexture::SetActive(1, &color, depth, textures, 0, -1, flags);
}

// Takes a light buffer from the pool (LDR: ARGB32, HDR: the default HDR format; a fake one
// is 16 x 16 ARGB32), binds it with the camera's depth and clears its colour.
RenderTexture* MakeLightBuffer(RenderLoop& loop, const LegacyLightTargets& targets, bool hdr, bool fake)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    const int side = fake ? int(kFakeLightBufferSize) : -1;
    // A fake buffer is ARGB32 even for an HDR camera, but it is still cleared by the hdr flag, so
    // it reads as "no light" in either mode.
    const RenderTextureFormat format =
        RenderTextureFormat(hdr && !fake ? kRTFormatDefaultHDR : kRTFormatARGB32);
    RenderTexture* buffer = pool->GetTempBuffer(side, side, kDepthFormatNone, format, 0, 1, 1);
    if (buffer == nullptr)
        return nullptr;
    buffer->SetName(fake ? "Fake Light Buffer" : "Light Buffer");
    buffer->SetFilterMode(0);
    buffer->Create();
    // The old colour may be dropped because the clear follows at once. The depth must be loaded
    // and left out of the clear, as it holds the base pass's result.
    BindWithCameraDepth(buffer, targets.depth, kRTActiveDontLoadColor);
    GetGfxDevice().Clear(kGfxClearColor, LightBufferClearColor(hdr), 1.0f, 0);
    SetBuiltinTexture(loop, kBuiltinRenderTextureLightBuffer, buffer);
    return buffer;
}

// Hook handed to the light pass as ensureTarget; pass.user must point to a LegacyLightTargets. The
// first call makes and binds the buffer, and later calls bind it again only when something else
// took its place. If the buffer can't be made, the pointer stays null and the next call tries
// again.
void EnsureLegacyLightTarget(DeferredLightPass& pass, bool afterShadowMap)
{
    LegacyLightTargets& targets = *static_cast<LegacyLightTargets*>(pass.user);
    if (targets.lightBuffer == nullptr)
    {
        targets.lightBuffer = MakeLightBuffer(*pass.loop, targets, pass.hdr, false);
        pass.lightingBuffer = targets.lightBuffer;
        if (targets.lightBuffer != nullptr)
            pass.lightingColor = targets.lightBuffer->GetColorSurfaceHandle();
        // MakeLightBuffer has already bound the buffer, so there is nothing left to bind here.
        return;
    }
    // Rendering a shadow map changes the target, hence the rebind. Flags of 0 load the colour,
    // which keeps the light added up so far.
    if (afterShadowMap || GetGfxDevice().GetActiveRenderColorSurface(0) != pass.lightingColor)
        BindWithCameraDepth(targets.lightBuffer, targets.depth, 0);
}

// Draws the objects that have a base pass, in the given order, and copies the others to
// forwardObjects. It also reports the camera's depth surface, the bounds of the shadow receivers
// of both kinds of object, and whether a forward object is among those receivers. Returns null
// when there is no buffer for the normals.
RenderTexture* RenderPrepassBase(RenderLoop& loop, RenderObjectDataContainer& objects,
                                 const dynamic_array<int>& order, RenderTexture* cameraTarget,
                                 const LayerStencilBits& layerBits, RenderObjectDataContainer& forwardObjects,
                                 bool& forwardReceivers, MinMaxAABB& receivers, RenderSurfaceHandle& depth)
{
    GfxDevice& device = GetGfxDevice();
    CameraView& camera = *loop.camera;
    ShaderKeywordSet& keywords = GetGlobalPassKeywords();
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    const float shadowDistance = camera.CalculateShadowDistance();
    device.SetInvertProjectionMatrix(false);
    const DeviceStencilState* stencilState = CreateBaseStencilState(device);

    // The normals-and-specular buffer with the camera target's depth-stencil surface.
    depth =
        cameraTarget != nullptr ? cameraTarget->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* normals =
        pool != nullptr ? pool->GetTempBuffer(-1, -1, kDepthFormatNone, RenderTextureFormat(kRTFormatARGB32),
                                              0, kTempBufferColorSpaceLinear, 1)
                        : nullptr;
    // A camera that clears nothing draws over depth that is already there, so that depth has to be
    // loaded and kept. The normals come from a temporary buffer and are cleared in both cases.
    const bool keepsDepth = camera.GetClearFlags() == kCameraClearNothing;
    if (normals != nullptr)
    {
        normals->SetName("Deferred NormalsSpec");
        normals->SetFilterMode(0);
        normals->Create();
        BindWithCameraDepth(normals, depth,
                            keepsDepth ? kRTActiveDontLoadColor
                                       : (kRTActiveDontLoadColor | kRTActiveDontLoadDepth));
        SetBuiltinTexture(loop, kBuiltinRenderTextureNormalsSpec, normals);
    }
    ClearRenderTargetInViewport(keepsDepth ? kGfxClearColor : kGfxClearAll,
                                ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0, context);
    device.SetViewMatrix(loop.worldToCamera);
    InvokeCameraRenderEvent(loop, kLegacyEventBeforeGBuffer);

    BatchRenderer batch(device);
    batch.SetDynamicBatchingAllowed(loop.record.dynamicBatching);
    const ReflectionProbeData defaultProbes = GetDefaultReflectionProbeData();
    // The defaults are applied right here so that boundProbes matches what is bound before the
    // first object is compared with it.
    ReflectionProbeData boundProbes = defaultProbes;
    ApplyReflectionProbeValues(batch, boundProbes);

    DeferredObjectState state;
    // No pass has index -1, so the first pass drawn is always set up.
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
        const ShaderLab::SubShader* sub = ObjectSubShaderWithPass(object, ShaderLab::kLightModePrePassBase);
        const bool inRange = ObjectInShadowRange(object, loop.worldToCamera, shadowDistance);
        const bool receives = inRange && renderer.GetReceiveShadows();
        const AABB& bounds = record->transformInfo.worldAABB;
        // Without a base pass the object is left to the forward list, but its bounds still count
        // as a receiver: the light list is built from these bounds, and they must cover the
        // forward objects as well.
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
        // Objects without custom properties share the hash 0, so they don't look different to the
        // state check on that account.
        const uint32_t hash =
            renderer.GetCustomProperties() != nullptr ? renderer.GetCustomPropertiesHash() : 0u;
        const bool changed = state.Update(object, hash, batch, keywords);
        ReflectionProbeData probes;
        GetReflectionProbeData(renderer, bounds, defaultProbes, probes);
        // The comparison is bytewise; a difference that doesn't matter costs one more apply,
        // nothing else.
        if (std::memcmp(&probes, &boundProbes, sizeof(probes)) != 0)
        {
            boundProbes = probes;
            ApplyReflectionProbeValues(batch, boundProbes);
        }
        // Looks at the low 16 bits only, and the mask makes 0xFFFE and 0xFFFF both mean "no
        // lightmap". Index 3 gives 3 & 0xFFFE = 2, which is lightmapped; 0xFFFF gives 0xFFFE,
        // which is not.
        const bool lightmapped = (object.lightmapIndices & 0xFFFEu) != 0xFFFEu;
        const bool probeLit = ObjectProbeLit(loop, renderer, lightmapped);
        // The mark depends on the object, not just on its material: baked light, shadow range and
        // layer all go in. Masking with 31 keeps the layer index within 0 to 31.
        const uint32_t reference = GBufferStencilReference(lightmapped || probeLit, inRange,
                                                           layerBits.bits[renderer.GetLayer() & 31]);
        // Pass indices above 255 are not drawn, here and in the other two object loops.
        for (size_t p = 0; p < sub->GetPassCount() && p <= 0xFF; ++p)
        {
            ShaderLab::Pass* pass = sub->GetPass(p);
            if (pass->GetLightMode() != ShaderLab::kLightModePrePassBase)
                continue;
            // The stencil reference is device state shared by a whole batch. Two objects with the
            // same material and pass but different references, say one lightmapped and one not,
            // must therefore not share a batch: what is pending is drawn before the reference
            // changes.
            const bool passChanged = int(p) != lastPass || reference != lastReference;
            if (passChanged)
                batch.Flush();
            if (passChanged || changed)
            {
                lastPass = int(p);
                lastReference = reference;
                binding = object.material->SetPassFast(pass, context, keywords, object.shader, int(p), true);
                // Set after SetPassFast, so this state is the last one in place when the batch
                // draws. The user's reference bits are merged in.
                device.SetStencilState(stencilState, int(reference | uint32_t(device.GetUserStencilRef())));
            }
            if (receives)
                receivers.Encapsulate(bounds);
            // The binding is kept from the last setup and serves every following object that needs
            // no new one; when that setup gave null, those objects are skipped too.
            if (binding != nullptr)
                batch.Add(&renderer, record->transformInfo, object.subsetIndex, binding);
        }
    }
    // Draws what is still pending, so that the event below runs after the last object.
    batch.Flush();
    InvokeCameraRenderEvent(loop, kLegacyEventAfterGBuffer);
    return normals;
}

// Draws the base-pass objects a second time, into a texture with its own depth, for devices where
// DeviceNeedsBasePassDepth holds. Nothing is batched or remembered between objects: each pass is
// set up afresh and drawn directly. Returns null when there is no texture, and the caller then
// stays with the camera target.
RenderTexture* RenderBasePassDepth(RenderLoop& loop, RenderObjectDataContainer& objects,
                                   const dynamic_array<int>& order, ShaderLab::ShaderPassContext& context)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* texture =
        pool != nullptr ? pool->GetTempBuffer(-1, -1, kDepthFormat24, RenderTextureFormat(1), 0, 1, 1)
                        : nullptr;
    if (texture == nullptr)
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    texture->SetName("Deferred BasePassDepth");
    texture->SetFilterMode(0);
    texture->Create();
    RenderTexture::SetActive(texture);
    SetBuiltinTexture(loop, kBuiltinRenderTextureBasePassDepth, texture);
    ClearRenderTargetInViewport(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0, context);
    device.SetViewMatrix(loop.worldToCamera);
    ShaderKeywordSet& keywords = GetGlobalPassKeywords();
    for (int index : order)
    {
        RenderObjectData& object = objects[size_t(index)];
        const VisibleRendererRecord* record = object.record;
        if (record == nullptr || record->renderer == nullptr || object.material == nullptr)
            continue;
        const ShaderLab::SubShader* sub = ObjectSubShaderWithPass(object, ShaderLab::kLightModePrePassBase);
        if (sub == nullptr)
            continue;
        SetHandednessConstant(device, object.GetOddNegativeScale());
        for (size_t p = 0; p < sub->GetPassCount() && p <= 0xFF; ++p)
        {
            ShaderLab::Pass* pass = sub->GetPass(p);
            if (pass->GetLightMode() != ShaderLab::kLightModePrePassBase)
                continue;
            const ChannelAssigns* channels =
                object.material->SetPassFast(pass, context, keywords, object.shader, int(p), false);
            if (channels == nullptr)
                continue;
            // The matrix is set per object right before its draw, as no batch renderer does it
            // here.
            SetupObjectMatrix(record->transformInfo.worldMatrix, int(record->transformInfo.transformType));
            record->renderer->Render(object.subsetIndex, *channels);
        }
    }
    return texture;
}

// Draws all lights into the light buffer and returns it. Without the lighting material it returns
// null before either lighting event is invoked, and the final pass then uses a plain texture
// instead.
RenderTexture* RenderPrepassLights(RenderLoop& loop, DeferredLightList& list, RenderTexture* cameraTarget,
                                   RenderTexture* depthTexture, RenderTexture* normals,
                                   RenderSurfaceHandle depth, const Vector4f& fade,
                                   const LayerStencilBits& layerBits, bool forwardReceivers, bool hdr)
{
    Zelva::Material* material = GetLegacyDeferredLightingMaterial(loop.record.graphics);
    if (material == nullptr)
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    LoadLightVolumeMeshes();
    if (GetGraphicsCaps().hasDepthTexture)
        BindCameraDepthTexture(depthTexture);
    if (ShaderLab::PropertySheet* globals = ShaderLab::GetGlobalPropertySheet())
        globals->SetTexture(PropertyNameToID("_CameraNormalsTexture"), normals);

    // Light shapes must be filled even when the camera draws in wireframe, so the setting is
    // saved, switched off and put back after the lights.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.SetInvertProjectionMatrix(false);
    SetDefaultStencilState();
    LegacyLightTargets targets;
    targets.cameraTarget = cameraTarget;
    targets.depth = depth;
    {
        // The braces limit the life of savedMatrices: the world matrix is set to identity inside
        // them, and the lights and both events run within this scope.
        DeviceMVPMatricesState savedMatrices(device);
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetWorldMatrix(identity);
        InvokeCameraRenderEvent(loop, kLegacyEventBeforeLighting);

        DeferredLightPass pass;
        pass.loop = &loop;
        pass.material = material;
        // Picks the material pass that matches the buffer's encoding, the same choice as in
        // LightBufferClearColor.
        pass.materialPass = hdr ? 1 : 0;
        pass.setBlend = false;
        pass.hdr = hdr;
        pass.qualityShadows = loop.record.qualityShadows;
        pass.depth = depth;
        pass.fade = fade;
        pass.layerBits = &layerBits;
        pass.forwardReceivers = forwardReceivers;
        pass.ensureTarget = &EnsureLegacyLightTarget;
        pass.user = &targets;
        for (const DeferredLightEntry& entry : list.entries)
            RenderDeferredLight(pass, entry, context);
        // The main light is kept apart from the other entries and drawn last; a null visibleLight
        // means there is none.
        if (list.mainLight.visibleLight != nullptr)
            RenderDeferredLight(pass, list.mainLight, context);

        SetShadowsOffKeywords(context);
        // Replaces the value set before the base pass: x and y stay, z and w become 1. This is
        // what the final pass finds, unless the missing material ended the function early.
        SetDeviceBuiltinVector("zelva_LightmapFade", Vector4f(fade.x, fade.y, 1.0f, 1.0f));
        SetDefaultStencilState();
        // No light made a buffer, so a small cleared one stands in and the final pass can sample
        // it like a real one.
        if (targets.lightBuffer == nullptr)
            targets.lightBuffer = MakeLightBuffer(loop, targets, hdr, true);
        InvokeCameraRenderEvent(loop, kLegacyEventAfterLighting);
    }
    device.SetWireframe(wireframe);
    return targets.lightBuffer;
}

// Draws the objects of the base pass once more, now into the camera target with their full
// material, reading the light buffer as a global texture.
void RenderPrepassFinal(RenderLoop& loop, RenderObjectDataContainer& objects, const dynamic_array<int>& order,
                        RenderTexture* cameraTarget, RenderTexture* lightBuffer, bool hdr)
{
    GfxDevice& device = GetGfxDevice();
    CameraView& camera = *loop.camera;
    device.SetInvertProjectionMatrix(false);
    RenderTexture::SetActive(cameraTarget);
    camera.ClearNoSkybox(true);
    ShaderLab::PropertySheet* globals = ShaderLab::GetGlobalPropertySheet();
    if (globals != nullptr)
    {
        const Texture* bound = lightBuffer;
        // With no buffer at all, a plain texture gives the same "no light" value as the clear:
        // black for HDR, white for LDR.
        if (bound == nullptr)
            bound = hdr ? static_cast<const Texture*>(GetBlackTexture())
                        : static_cast<const Texture*>(GetWhiteTexture());
        globals->SetTextureWithScaleAndOffset(PropertyNameToID("_LightBuffer"), bound, 1.0f, 1.0f, 0.0f,
                                              0.0f);
    }
    InvokeCameraRenderEvent(loop, kLegacyEventBeforeFinalPass);
    if (globals != nullptr)
        SetLightmapDecodeValues(*globals, nullptr);
    const float* ambientSH = loop.record.ambientProbe;

    ShaderKeywordSet& keywords = GetGlobalPassKeywords();
    ShaderLab::ShaderPassContext context;
    context.properties = globals;
    device.SetViewMatrix(loop.worldToCamera);
    BatchRenderer batch(device);
    batch.SetDynamicBatchingAllowed(loop.record.dynamicBatching);
    // Init comes before the loop because each object's coefficients are compared with the bound
    // ones, and Set runs only when they differ.
    ObjectSHState shState;
    shState.Init(batch);
    DeferredObjectState state;
    int lastPass = -1;
    const ChannelAssigns* binding = nullptr;
    for (int index : order)
    {
        RenderObjectData& object = objects[size_t(index)];
        const VisibleRendererRecord* record = object.record;
        if (record == nullptr || record->renderer == nullptr || object.material == nullptr)
            continue;
        // These objects went to the forward list in RenderPrepassBase; drawing them here as well
        // would draw them twice.
        if (ObjectSubShaderWithPass(object, ShaderLab::kLightModePrePassBase) == nullptr)
            continue;
        // Looked up apart from the base pass. An object that has only a base pass adds its normals
        // and depth but is not drawn here.
        const ShaderLab::SubShader* sub = ObjectSubShaderWithPass(object, ShaderLab::kLightModePrePassFinal);
        if (sub == nullptr)
            continue;
        BaseRenderer& renderer = *record->renderer;
        const bool changed = state.Update(object, 0u, batch, keywords);
        ApplyLightmapST(batch, renderer, object.staticBatchIndex != 0);
        float sh[kSHCoefficientCount];
        GetObjectSH(loop.record.lightmaps, &renderer, record->transformInfo.worldAABB.GetCenter(), ambientSH,
                    renderer.GetLightProbeMode() != 0, sh);
        if (std::memcmp(sh, shState.GetBound(), sizeof(sh)) != 0)
            shState.Set(sh);
        for (size_t p = 0; p < sub->GetPassCount() && p <= 0xFF; ++p)
        {
            ShaderLab::Pass* pass = sub->GetPass(p);
            if (pass->GetLightMode() != ShaderLab::kLightModePrePassFinal)
                continue;
            if (int(p) != lastPass)
                batch.Flush();
            if (int(p) != lastPass || changed)
            {
                lastPass = int(p);
                // Comes before SetPassFast, which gets the same keyword set and so sees the
                // lightmap keywords of this object.
                SetupLightmaps(device, keywords, ForwardLightmapSource(loop.record.lightmaps),
                               renderer.GetLightmapIndices());
                binding = object.material->SetPassFast(pass, context, keywords, object.shader, int(p), true);
            }
            if (binding != nullptr)
                batch.Add(&renderer, record->transformInfo, object.subsetIndex, binding);
        }
    }
    batch.Flush();
    InvokeCameraRenderEvent(loop, kLegacyEventAfterFinalPass);
}

// Fits RenderDeferredLighting to the signature of the dispatch slot, taking the lights from the
// loop itself.
void RenderDeferredLightingPass(RenderLoop& loop, RenderObjectDataContainer& objects,
                                RenderObjectDataContainer& forwardObjects, RenderTexture*& depthTexture,
                                RenderTexture*& depthNormalsTexture, bool& depthIsCopy)
{
    RenderDeferredLighting(loop, objects, forwardObjects, depthTexture, depthNormalsTexture,
                           DeferredLoopLights(loop), depthIsCopy);
}
} // namespace

Zelva::Material* GetLegacyDeferredLightingMaterial(const GraphicsSettings* settings)
{
    return settings != nullptr
               ? UpdateDeferredMaterial(settings->m_LegacyDeferred, s_LegacyLightingMaterial, 2)
               : nullptr;
}

// Only forgets the pointer and destroys nothing; the next request starts again from null. The
// parameter is there for the callback's signature.
void ResetLegacyDeferredLightingMaterial(void*)
{
    s_LegacyLightingMaterial = nullptr;
}

// True for OpenGL ES 2.0 in every case, and for desktop OpenGL only when depth-stencil textures
// are not supported.
bool DeviceNeedsBasePassDepth()
{
    const GfxDeviceRenderer renderer = GetGfxDevice().GetRenderer();
    return renderer == kGfxRendererOpenGLES20 ||
           (renderer == kGfxRendererOpenGL && !GetGraphicsCaps().hasDepthStencilTexture);
}

// Runs the whole path. depthResult starts as the normals buffer and is replaced by the separate
// base-pass depth or by a depth copy when one is made; depthNormalsResult stays null unless the
// camera asks for it.
void RenderDeferredLighting(RenderLoop& loop, RenderObjectDataContainer& objects,
                            RenderObjectDataContainer& forwardObjects, RenderTexture*& depthResult,
                            RenderTexture*& depthNormalsResult, const VisibleLightList& lights,
                            bool& depthCopied)
{
    // 1. Outputs and the order.
    depthResult = nullptr;
    depthNormalsResult = nullptr;
    depthCopied = false;
    // The outputs were reset above, so a caller reads null and false after this return;
    // forwardObjects is left as it was.
    if (!IsGfxDevice() || loop.camera == nullptr)
        return;
    CameraView& camera = *loop.camera;
    GfxDevice& device = GetGfxDevice();
    dynamic_array<int> order(kMemTempAlloc);
    MakeDeferredIndexList(objects.size(), order);
    JobFence sortFence;
    // The sort works on the objects themselves, not on the index list, and may still be running
    // when this returns. Nothing may read or change the objects until the fence is synced.
    SortDeferredObjects(objects.begin(), objects.end(), camera.GetShouldUseOpaqueDepthSorting(), true,
                        sortFence);

    // 2-3. Fade, ambient, the target and the layer bits.
    const Vector4f fade = SetupDeferredShadowFade(camera);
    SetDeviceBuiltinVector("zelva_LightmapFade", fade);
    SetupDeferredAmbient(loop);
    RenderTexture* cameraTarget = CurrentCameraTarget(camera);
    if (cameraTarget != nullptr)
        cameraTarget->Create();
    const LayerStencilBits layerBits = BuildSceneLayerStencilBits(loop);
    // Off through the base pass and the lights, which set the stencil state themselves; turned on
    // again before the final pass.
    ShaderLab::SetPassStencilSwitch(false);
    // The setup above ran beside the sort; the base pass is the first to read the objects, so the
    // wait can't move any lower.
    SyncFence(sortFence);

    // 4. The base pass.
    MinMaxAABB receivers;
    bool forwardReceivers = false;
    RenderSurfaceHandle depth;
    RenderTexture* normals = RenderPrepassBase(loop, objects, order, cameraTarget, layerBits, forwardObjects,
                                               forwardReceivers, receivers, depth);
    depthResult = normals;
    // Must come before the light list is built, since the list takes the grown bounds.
    GrowReceiverBounds(receivers);

    // 5. The lights.
    DeferredLightList lightList;
    BuildDeferredLightList(lightList, lights, loop, receivers);

    // 6-8. The depth the lights read.
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    const bool baseDepth = DeviceNeedsBasePassDepth();
    // By default the lights read the camera target's depth. The two branches below replace it only
    // when their texture was really made, so a failed allocation falls back to this.
    RenderTexture* depthTexture = cameraTarget;
    RenderTexture* depthColorTexture = normals;
    RenderSurfaceHandle depthColor =
        normals != nullptr ? normals->GetColorSurfaceHandle() : RenderSurfaceHandle();
    RenderSurfaceHandle depthSurface = depth;
    if (baseDepth)
        if (RenderTexture* base = RenderBasePassDepth(loop, objects, order, context))
        {
            depthResult = base;
            depthCopied = true;
            depthTexture = base;
            depthColorTexture = base;
            depthColor = base->GetColorSurfaceHandle();
            depthSurface = base->GetDepthSurfaceHandle();
        }
    // Needs the forward list complete, hence after the base pass, and comes before the depth copy
    // so that the copy holds these objects too.
    if (WantsForwardObjectsDepth(camera, lightList.mainLight.visibleLight))
        RenderForwardObjectsDepth(loop, forwardObjects, depthColor, depthColorTexture, depthSurface,
                                  (camera.GetDepthTextureMode() & 1) != 0);
    // Skipped when a separate base-pass depth is in use, even if making that texture failed.
    if (!baseDepth && DeviceMakesDeferredDepthCopy())
        if (RenderTexture* copy = MakeDepthCopy(loop, cameraTarget, depthCopied))
        {
            depthResult = copy;
            depthTexture = copy;
        }

    // 9-10. Lights into the light buffer.
    const bool hdr = camera.GetUsingHDR();
    // Gets the camera's own depth surface to bind, because the stencil marks are in it, while the
    // depth it samples is depthTexture, which may be a copy.
    RenderTexture* lightBuffer = RenderPrepassLights(loop, lightList, cameraTarget, depthTexture, normals,
                                                     depth, fade, layerBits, forwardReceivers, hdr);
    ShaderLab::SetPassStencilSwitch(true);
    if (camera.GetClearStencilAfterLightingPass())
    {
        // The light buffer may still be the bound target, so the camera's is set first; the clear
        // touches the stencil alone and keeps colour and depth.
        RenderTexture::SetActive(cameraTarget);
        device.Clear(kGfxClearStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    }

    // 11. The final pass.
    RenderPrepassFinal(loop, objects, order, cameraTarget, lightBuffer, hdr);

    // 12. Depth-normals when the camera asks for them.
    if ((camera.GetDepthTextureMode() & 2) != 0)
    {
        depthNormalsResult = CombineDepthNormals(loop);
        // Combining may leave another target bound; what follows expects the camera's.
        RenderTexture::SetActive(cameraTarget);
    }

    // 13. The state the loop changed, and the light list.
    RestoreDeferredLoopState(loop);
    FreeDeferredLightList(lightList);
}

// Makes the dispatch call this path for deferred lighting; the removal below names the same slot
// and function, and the two must be kept in step.
void InstallLegacyDeferredRenderLoop()
{
    InstallRenderLoopPass(&RenderLoopPasses::deferredLighting, &RenderDeferredLightingPass);
}

void RemoveLegacyDeferredRenderLoop()
{
    RemoveRenderLoopPass(&RenderLoopPasses::deferredLighting, &RenderDeferredLightingPass);
}
