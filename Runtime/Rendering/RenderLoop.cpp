/*
 * Draws one camera's view from its cull results and sorts the draw entries. DoRenderLoop first has
 * PrepareRenderLoop turn the visible renderers into one entry per material, split into an opaque
 * and a transparent list. It then runs the opaque passes, the skybox, the opaque image filters,
 * the transparent passes and the depth update, in that order. The passes themselves are function
 * pointers in one table shared by all loops, and an empty slot is skipped or replaced by a
 * fallback. The comparison functions at the end order entries by the keys that PrepareRenderLoop
 * stored.
 */
#include "Runtime/Rendering/RenderLoop.h"

#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/DepthTextures.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/RenderingCommandBuffer.h"
#include "Runtime/Textures/RenderTexture.h"

#include "Runtime/Rendering/CameraView.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Shaders/ShaderLabObjects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// One table serves every RenderLoop. Its entries may be null, so the code here tests a pointer
// before calling through it.
RenderLoopPasses s_RenderLoopPasses;
RenderPipelineCameraHooks s_CameraHooks;

// Bit 2 of a transform type: the transform mirrors (odd negative scale).
constexpr uint32_t kRenderLoopOddNegativeScaleBit = 4;

// Gives null when the material has no shader or one of another type. Callers pass that null on to
// RenderLoopShaderQueue, which accepts it.
Shader* RenderLoopMaterialShader(Zelva::Material& material)
{
    return dynamic_cast<Shader*>(material.GetShader());
}

// The render queue of sub-shader `index` of a shader, or its active one for index < 0.
int RenderLoopShaderQueue(const Shader* shader, int index)
{
    // 2000 lies below the 2500 split in PrepareRenderLoop, so a material without a shader lands in
    // the opaque list.
    if (shader == nullptr)
        return 2000;
    const ShaderLab::ParsedShader* parsed = shader->GetShaderLabShader();
    // With no sub-shader there is no index to ask for, so the queue comes from the shader as a
    // whole.
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return shader->GetRenderQueue();
    return parsed->GetRenderQueue(index < 0 ? parsed->GetActiveSubShaderIndex() : index);
}

// The opaque or transparent pass through the installed loop of the path; without one nothing
// is drawn but the first pass still clears the camera's target.
void RenderLoopRunPass(RenderLoop& loop, RenderObjectDataContainer& objects, int path, bool opaque,
                       bool noBatching, bool clearFirst)
{
    // The vertex path does not fall back to the forward loop, nor the other way round: a missing
    // loop for the path leads to the bare clear. An installed loop gets clearFirst and has to do
    // the clearing itself.
    if (path == kRenderPathVertex && s_RenderLoopPasses.vertexLit != nullptr)
        s_RenderLoopPasses.vertexLit(loop, objects, opaque, clearFirst);
    else if (path != kRenderPathVertex && s_RenderLoopPasses.forward != nullptr)
        s_RenderLoopPasses.forward(loop, objects, opaque, noBatching, clearFirst);
    else if (clearFirst && loop.camera != nullptr)
        loop.camera->Clear();
}
} // namespace

// Replaces the whole table, so an entry left null in passes removes the one installed before. To
// change a single entry, copy GetRenderLoopPasses, edit the copy and set it again.
void SetRenderLoopPasses(const RenderLoopPasses& passes)
{
    s_RenderLoopPasses = passes;
}

// The reference is to the live table, so a later SetRenderLoopPasses shows through it.
const RenderLoopPasses& GetRenderLoopPasses()
{
    return s_RenderLoopPasses;
}

void SetRenderPipelineCameraHooks(const RenderPipelineCameraHooks& hooks)
{
    s_CameraHooks = hooks;
}

// Asks the hook anew on each call. Null means that no hook is installed or that the hook itself
// returned null.
const RenderQueueHookMap* GetRenderQueueHookMap()
{
    return s_CameraHooks.renderQueueHooks != nullptr ? s_CameraHooks.renderQueueHooks() : nullptr;
}

// The callback comes from the loop's own record, not from the shared table. Without a camera or a
// callback the event is dropped silently.
void InvokeCameraRenderEvent(const RenderLoop& loop, int eventType)
{
    if (loop.camera != nullptr && loop.record.executeCommandBuffers != nullptr)
        loop.record.executeCommandBuffers(*loop.camera, eventType);
}

static_assert(sizeof(CameraRenderRecord::ambientProbe) == sizeof(float) * kSHCoefficientCount,
              "the record holds one probe of the batch renderer's coefficients");

// Each settings pointer may be null and then gets a fallback, so a record can be filled before any
// settings exist. The record keeps plain pointers to the current quality level, the lightmap
// settings and the graphics settings, so these must outlive its use.
void FillRecordSettings(CameraRenderRecord& record, const RenderSettings* render,
                        const QualitySettings* quality, const LightmapSettings* lightmaps,
                        const GraphicsSettings* graphics, const BuildSettings* build)
{
    // Remembered because the branch without render settings leaves the half-sky, sky, equator and
    // ground colours unwritten. SetupRecordAmbient tests this flag before it reads them.
    record.hasAmbient = render != nullptr;
    if (render != nullptr)
    {
        // A raw copy of as many bytes as the record's array holds, which is why that array's size
        // is asserted above.
        std::memcpy(record.ambientProbe, render->GetFinalAmbientProbe().sh, sizeof(record.ambientProbe));
        render->GetAmbientConstants(record.ambientHalfSky, record.ambientSky, record.ambientEquator,
                                    record.ambientGround);
        record.ambientFlat = render->GetFlatAmbientColor();
        record.defaultSpotCookie = render->GetDefaultSpotCookie();
    }
    else
    {
        std::memset(record.ambientProbe, 0, sizeof(record.ambientProbe));
        record.ambientFlat = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
        record.defaultSpotCookie = nullptr;
    }
    // Without quality settings there are no per-pixel lights, while the shadow setting falls back
    // to 2 rather than 0.
    record.pixelLightCount = quality != nullptr ? quality->GetCurrent().pixelLightCount : 0;
    record.qualityShadows = quality != nullptr ? quality->GetCurrent().shadows : 2;
    record.quality = quality != nullptr ? &quality->GetCurrent() : nullptr;
    record.lightmaps = lightmaps;
    record.lightProbesAvailable = lightmaps != nullptr && !lightmaps->GetLightProbes().IsNull();
    record.graphics = graphics;
    // Batching stays on when there are no build settings; only settings that disable it turn it
    // off.
    record.dynamicBatching = build == nullptr || build->enableDynamicBatching;
}

// Without render settings the device keeps whatever ambient values were set before, since the
// record's colours hold nothing usable.
void SetupRecordAmbient(const CameraRenderRecord& record)
{
    if (!record.hasAmbient)
        return;
    SetDeviceBuiltinVector("glstate_lightmodel_ambient", record.ambientHalfSky);
    SetDeviceBuiltinVector("zelva_AmbientSky", record.ambientSky);
    SetDeviceBuiltinVector("zelva_AmbientEquator", record.ambientEquator);
    SetDeviceBuiltinVector("zelva_AmbientGround", record.ambientGround);
}

void SetupObjectMatrix(const Matrix4x4f& matrix, int transformType)
{
    GetGfxDevice().SetWorldMatrixAndType(matrix, static_cast<TransformType>(transformType));
}

// The caller owns the result and gives it back through DeleteRenderLoop. The loop owns its image
// filters but only points at the camera, which must outlive it.
RenderLoop* CreateRenderLoop(CameraView& camera)
{
    RenderLoop* loop = new RenderLoop();
    loop->camera = &camera;
    loop->imageFilters = new ImageFilters();
    return loop;
}

// Accepts null. The filters go first because the only pointer to them used here is in the loop;
// the camera is left alone.
void DeleteRenderLoop(RenderLoop* loop)
{
    if (loop == nullptr)
        return;
    delete loop->imageFilters;
    delete loop;
}

// Relies on the filters that CreateRenderLoop made; a loop built any other way must set them
// before this call.
ImageFilters& GetImageFilters(RenderLoop& loop)
{
    return *loop.imageFilters;
}

// Finds the replacement's sub-shader whose tag value matches the material's. The material's
// override value wins, and the shader's own tag is read only when the override is negative. A
// negative result tells PrepareRenderLoop to leave the material out.
int ReplacementSubShaderIndex(const Shader* materialShader, const Shader* replacement, int tag,
                              int overrideValue)
{
    // No tag means that everything is drawn with sub-shader 0. This test comes before the null
    // test, so a negative tag gives 0 even without a replacement.
    if (tag < 0)
        return 0;
    if (replacement == nullptr)
        return -1;
    int value = overrideValue;
    if (value < 0)
    {
        const ShaderLab::ParsedShader* parsed =
            materialShader != nullptr ? materialShader->GetShaderLabShader() : nullptr;
        value = parsed != nullptr ? parsed->GetTag(tag, true) : -1;
    }
    // A material whose shader lacks the tag has nothing to match, so it is not drawn under this
    // replacement.
    if (value < 0)
        return -1;
    return replacement->FindSubShaderWithTag(tag, value);
}

// Rebuilds the loop's state for one camera and fills both object lists. The camera must be set
// already. The entries point into cullResults.visibleRecords, so that container must neither
// change nor go away while the lists are in use.
void PrepareRenderLoop(RenderLoop& loop, CullResults& cullResults, ShadowMapCache* shadowMapCache,
                       bool skipRenderables)
{
    loop.cullResults = &cullResults;
    loop.shadowCullData = nullptr; // the shadow culling data joins the cull results with shadows
    loop.shadowMapCache = shadowMapCache;
    // Kept so that DoRenderLoop can restore the mode at its end; without a device it counts as
    // off.
    loop.previousWireframe = IsGfxDevice() && GetGfxDevice().GetWireframe();

    CameraView& camera = *loop.camera;
    loop.worldToCamera = camera.GetWorldToCameraMatrix();
    loop.renderRect = camera.GetRenderRectangle();
    loop.cameraPosition = camera.GetCameraToWorldMatrix().GetPosition();
    const int sortMode = camera.GetTransparencySortMode();
    // The two explicit modes override the camera; any other mode follows its projection.
    loop.sortOrthographic = sortMode == CameraView::kTransparencySortPerspective ? false
                            : sortMode == CameraView::kTransparencySortOrthographic
                                ? true
                                : camera.GetOrthographic();
    loop.skipRenderables = skipRenderables;
    Shader* replacement = cullResults.replacementShader;
    const int replacementTag = cullResults.replacementTag;
    loop.hasReplacementShader = replacement != nullptr;
    // A loop can be prepared many times. Entries left from the last run would be drawn again
    // through pointers to old records.
    loop.opaqueObjects.resize_uninitialized(0);
    loop.transparentObjects.resize_uninitialized(0);
    // This only forgets the textures. Those that must be handed back have to go through
    // ReleaseBuiltinTextures before the loop is prepared again.
    for (RenderTexture*& slot : loop.builtinTextures)
        slot = nullptr;

    const Matrix4x4f& view = loop.worldToCamera;
    for (const VisibleRendererRecord& record : cullResults.visibleRecords)
    {
        BaseRenderer* renderer = record.renderer;
        // Renderers that only cast shadows have no visible surface, so they get no entry in either
        // list.
        if (renderer == nullptr || renderer->GetShadowCastingMode() == kShadowCastingShadowsOnly)
            continue;
        const Vector3f c = record.transformInfo.worldAABB.GetCenter();
        // The third row of the view matrix applied to the bounds' centre. It is negative in front
        // of the camera, hence the sign change for viewDepth below.
        const float viewZ =
            view.Get(2, 0) * c.x + view.Get(2, 1) * c.y + view.Get(2, 2) * c.z + view.Get(2, 3);
        const Vector3f toCamera = c - loop.cameraPosition;
        const float squared = toCamera.x * toCamera.x + toCamera.y * toCamera.y + toCamera.z * toCamera.z;
        // A larger key means nearer. In perspective, distances 3 and 10 give -9 and -100, so
        // ascending order draws the far object first. In orthographic sorting the view z plays the
        // same part. A positive fudge lowers the key and makes the object count as farther away.
        const float distanceKey = (loop.sortOrthographic ? viewZ : -squared) - renderer->GetSortingFudge();
        const bool mirrored = (record.transformInfo.transformType & kRenderLoopOddNegativeScaleBit) != 0;
        const LightmapIndices& lightmaps = renderer->GetLightmapIndices();

        const int materialCount = renderer->GetMaterialCount();
        for (int i = 0; i < materialCount; ++i)
        {
            Zelva::Material* material =
                PPtr<Zelva::Material>::FromInstanceID(renderer->GetMaterial(i).GetInstanceID());
            // An empty or unresolved material slot is drawn with the default material; the slot is
            // skipped only if that is missing too.
            if (material == nullptr)
                material = Zelva::Material::GetDefault();
            if (material == nullptr)
                continue;
            Shader* materialShader = RenderLoopMaterialShader(*material);
            int subShader = kRenderObjectNoSubShader;
            // A negative value means the material sets no queue of its own, and the shader's queue
            // is used. A custom queue also wins under a replacement shader.
            int queue = material->GetCustomRenderQueue();
            if (replacement != nullptr)
            {
                const int chosen = ReplacementSubShaderIndex(
                    materialShader, replacement, replacementTag,
                    replacementTag >= 0 ? material->GetOverrideTag(replacementTag) : -1);
                // Drops this material only; the renderer's other materials are still tried.
                if (chosen < 0)
                    continue;
                subShader = chosen;
                if (queue < 0)
                    queue = RenderLoopShaderQueue(replacement, chosen);
            }
            else if (queue < 0)
            {
                // The -1 picks the queue of the shader's active sub-shader.
                queue = RenderLoopShaderQueue(materialShader, -1);
            }

            RenderObjectData data;
            data.material = material;
            // Queues up to and including 2500 go to the opaque list and higher ones to the
            // transparent list, so a custom queue alone can move a material between them.
            data.queue = static_cast<int16_t>(queue);
            data.subsetIndex = static_cast<uint16_t>(renderer->GetSubsetIndex(i));
            // The low 15 bits hold the sub-shader and the top bit the mirroring: sub-shader 2 on a
            // mirrored object gives 0x8002. Readers must mask the top bit off to get the index.
            data.subShaderAndFlip = static_cast<uint16_t>((subShader & 0x7FFF) | (mirrored ? 0x8000 : 0));
            data.materialIndex = static_cast<uint16_t>(i);
            // The static index sits in the low half and the dynamic one in the high half: static 3
            // with dynamic 1 gives 0x00010003. RenderSortBakedLightmap depends on this layout.
            data.lightmapIndices = static_cast<uint32_t>(lightmaps.indices[kStaticLightmap]) |
                                   (static_cast<uint32_t>(lightmaps.indices[kDynamicLightmap]) << 16);
            data.staticBatchIndex = renderer->GetStaticBatchIndex();
            data.distanceKey = distanceKey;
            data.viewDepth = -viewZ;
            data.record = &record;
            data.shader = replacement != nullptr ? replacement : materialShader;
            data.distanceSortPriority = renderer->GetDistanceSortPriority();
            data.sortingKey = renderer->GetGlobalLayeringData();
            (queue > 2500 ? loop.transparentObjects : loop.opaqueObjects).push_back(data);
        }
    }
    if (IsGfxDevice())
        GetGfxDevice().SetSRGBWrite(GetActiveColorSpace() == 1);
}

// Runs all steps for one camera. The cull results and the shadow cache are borrowed for the call
// only, and the loop's pointers to them are cleared before it returns.
void DoRenderLoop(RenderLoop& loop, int renderingPath, CullResults& cullResults,
                  ShadowMapCache* shadowMapCache, bool skipRenderables)
{
    PrepareRenderLoop(loop, cullResults, shadowMapCache, skipRenderables);

    // These stay null on the forward and vertex paths; only the deferred callback is given them to
    // fill. The depth step after the transparent objects reads them.
    RenderTexture* depthTexture = nullptr;
    RenderTexture* depthNormalsTexture = nullptr;
    bool depthIsCopy = false;
    loop.queueStart = 0;
    loop.queueEnd = kOpaqueQueueEnd;
    if (renderingPath == kRenderPathDeferred || renderingPath == kRenderPathPrePass)
    {
        auto deferred = renderingPath == kRenderPathDeferred ? s_RenderLoopPasses.deferredShading
                                                             : s_RenderLoopPasses.deferredLighting;
        RenderObjectDataContainer forwardObjects(kMemTempAlloc);
        if (deferred != nullptr)
            deferred(loop, loop.opaqueObjects, forwardObjects, depthTexture, depthNormalsTexture,
                     depthIsCopy);
        // Objects handed back for forward drawing go on top of the deferred result, so this pass
        // must not clear. It also runs with batching off.
        if (!forwardObjects.empty())
            RenderLoopRunPass(loop, forwardObjects, kRenderPathForward, true, true, false);
    }
    else
    {
        // The first drawing into the target on this path, so it is the one that clears.
        RenderLoopRunPass(loop, loop.opaqueObjects, renderingPath, true, false, true);
    }

    // The sky comes after the opaque objects, so that it fills only what they left open, and
    // before the transparent ones, which must blend over it.
    loop.camera->RenderSkybox();
    RenderImageFiltersStep(
        loop, PPtr<RenderTexture>::FromInstanceID(loop.camera->GetTargetTexture().GetInstanceID()), true);

    loop.queueStart = kOpaqueQueueEnd;
    loop.queueEnd = kTransparentQueueEnd;
    // Deferred paths draw their transparent objects forward, since a deferred buffer keeps one
    // surface per pixel and cannot blend. Clearing here would wipe the opaque picture.
    RenderLoopRunPass(loop, loop.transparentObjects,
                      renderingPath == kRenderPathVertex ? kRenderPathVertex : kRenderPathForward, false,
                      false, false);

    // An installed callback replaces the built-in step entirely and is called even when there is
    // no depth texture, so it has to cope with null.
    if (s_RenderLoopPasses.afterTransparentDepth != nullptr)
        s_RenderLoopPasses.afterTransparentDepth(loop, depthTexture, depthNormalsTexture, depthIsCopy,
                                                 loop.transparentObjects, cullResults.replacementShader,
                                                 cullResults.replacementTag);
    else if (depthTexture != nullptr)
    {
        ShaderLab::ShaderPassContext context;
        context.properties = ShaderLab::GetGlobalPropertySheet();
        RenderDepthAfterTransparent(depthTexture, depthNormalsTexture, loop.transparentObjects,
                                    cullResults.replacementShader, cullResults.replacementTag, depthIsCopy,
                                    *loop.camera, context);
    }

    loop.cullResults = nullptr;
    loop.shadowCullData = nullptr;
    loop.shadowMapCache = nullptr;
    if (IsGfxDevice())
        GetGfxDevice().SetWireframe(loop.previousWireframe);
}

// A type outside the range is ignored. The slot's old texture is overwritten without being
// released.
void SetBuiltinTexture(RenderLoop& loop, int type, RenderTexture* texture)
{
    if (type >= 0 && type < kBuiltinRenderTextureCount)
        loop.builtinTextures[type] = texture;
}

RenderTexture* GetBuiltinTexture(const RenderLoop& loop, int type)
{
    // The active texture is never read from a slot but asked for at each call. The test stands
    // before the range check, so that check cannot reject this type.
    if (type == kBuiltinRenderTextureCurrentActive)
        return s_RenderLoopPasses.getActiveRenderTexture != nullptr
                   ? s_RenderLoopPasses.getActiveRenderTexture()
                   : nullptr;
    if (type < 0 || type >= kBuiltinRenderTextureCount)
        return nullptr;
    return loop.builtinTextures[type];
}

// Slots are nulled even when no release callback is installed, so a second call finds nothing to
// hand back.
void ReleaseBuiltinTextures(RenderLoop& loop)
{
    for (RenderTexture*& slot : loop.builtinTextures)
    {
        if (slot != nullptr && s_RenderLoopPasses.releaseTempTexture != nullptr)
            s_RenderLoopPasses.releaseTempTexture(slot);
        slot = nullptr;
    }
}

// Runs the filters between a before and an after camera event. With opaqueOnly it is the step that
// DoRenderLoop places ahead of the transparent objects.
void RenderImageFiltersStep(RenderLoop& loop, RenderTexture* target, bool opaqueOnly)
{
    CameraView* camera = loop.camera;
    if (camera == nullptr)
        return;
    camera->InvokeRenderEventCB(opaqueOnly ? kCameraEventBeforeImageEffectsOpaque
                                           : kCameraEventBeforeImageEffects);
    ImageFilters& filters = GetImageFilters(loop);
    const bool needsRT = camera->CalculateNeedsToRenderIntoRT();
    const bool usesScreen = filters.HasFilters() && camera->GetUsesScreenForCompositing(needsRT);
    if (usesScreen)
    {
        // The filters read the picture the camera drew on the screen.
        RenderTexture* grab = opaqueOnly ? (filters.HasOpaqueFilters() ? filters.GetFirstTarget() : nullptr)
                                         : filters.GetTargetForCamera(needsRT, true);
        if (grab != nullptr)
        {
            const RectInt r = RectfToRectInt(camera->GetScreenViewportRect());
            // The copy is limited to the texture's size: a 1920 by 1080 viewport and a 1024 by
            // 1024 texture give a 1024 by 1024 grab.
            grab->GrabPixels(r.x, r.y, std::min(r.width, grab->GetWidth()),
                             std::min(r.height, grab->GetHeight()));
            grab->CorrectVerticalTexelSize(true);
        }
    }
    if (s_RenderLoopPasses.runImageFilters != nullptr)
        s_RenderLoopPasses.runImageFilters(loop, target, needsRT, opaqueOnly, usesScreen,
                                           camera->GetUsingHDR());
    else
        filters.DoRender(target, needsRT, opaqueOnly, usesScreen, camera->GetUsingHDR(), camera);
    // Drawing goes on after the opaque filters, so the camera is pointed at the texture that the
    // following transparent pass must draw into. A null target leaves the camera as it was.
    if (opaqueOnly && !usesScreen)
        if (RenderTexture* current = filters.GetTargetForCamera(needsRT, false))
            camera->SetCurrentTargetTexture(RenderTextureRef::FromInstanceID(current->GetInstanceID()));
    camera->InvokeRenderEventCB(opaqueOnly ? kCameraEventAfterImageEffectsOpaque
                                           : kCameraEventAfterImageEffects);
}

// The top 8 bits of the float are its sign and the upper 7 exponent bits, so one bucket spans a
// factor of 4 in the key, or 2 in perspective distance. Keys -9 and -100 give 193 and 194. For
// negative keys a farther object thus gets a higher bucket, and ascending buckets run near to far,
// opposite to ascending keys.
uint32_t RenderObjectDepthBucket(float distanceKey)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &distanceKey, sizeof(bits));
    return bits >> 24;
}

namespace
{
// -1, 0 or 1 for a before, equal to or after b.
template <class T> int RenderSortCompare(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Sorting by ID rather than by address keeps the order independent of where objects lie in memory.
// Null sorts as 0.
int RenderSortInstanceID(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// Keys that differ decide; the first one that differs wins.
struct RenderSortChain
{
    // Stays 0 until some key differs; later calls then leave it alone. The arguments of the later
    // calls are still evaluated.
    int result = 0;
    template <class T> RenderSortChain& Ascending(const T& a, const T& b)
    {
        if (result == 0)
            result = RenderSortCompare(a, b);
        return *this;
    }
    template <class T> RenderSortChain& Descending(const T& a, const T& b)
    {
        if (result == 0)
            result = RenderSortCompare(b, a);
        return *this;
    }
    // First-pass entries before the others.
    RenderSortChain& FirstPassFirst(bool a, bool b) { return Descending(a, b); }
    // With use false the chain passes through unchanged. Both entries of a comparison, and all
    // comparisons of one sort, need the same setting, or the order is inconsistent.
    RenderSortChain& Bucket(bool use, float a, float b)
    {
        return use ? Ascending(RenderObjectDepthBucket(a), RenderObjectDepthBucket(b)) : *this;
    }
};

// Takes the static half only, so objects that differ just in their dynamic lightmap compare equal
// on this key.
uint16_t RenderSortBakedLightmap(const RenderObjectData& data)
{
    return static_cast<uint16_t>(data.lightmapIndices & 0xFFFFu);
}
} // namespace

// Coarse buckets put near objects first to save overdraw; within a bucket, equal lightmaps,
// batches, shaders and materials end up together to save state changes. Exact distance counts only
// after those, nearest first. The object index comes last and settles ties, as std::sort does not
// keep equal entries in place.
bool ForwardOpaquePassLess(const RenderPassSortEntry& a, const RenderPassSortEntry& b, bool useBucket)
{
    const RenderObjectData& x = *a.object;
    const RenderObjectData& y = *b.object;
    RenderSortChain chain;
    chain.Ascending(x.sortingKey, y.sortingKey)
        .Ascending(x.queue, y.queue)
        .FirstPassFirst(a.firstPass, b.firstPass)
        .Bucket(useBucket, x.distanceKey, y.distanceKey)
        .Ascending(x.lightmapIndices, y.lightmapIndices)
        .Descending(x.staticBatchIndex, y.staticBatchIndex)
        .Ascending(RenderSortInstanceID(x.shader), RenderSortInstanceID(y.shader))
        .Ascending(RenderSortInstanceID(x.material), RenderSortInstanceID(y.material))
        .Ascending(a.passIndex, b.passIndex)
        .Descending(x.distanceKey, y.distanceKey)
        .Descending(x.distanceSortPriority, y.distanceSortPriority)
        .Ascending(a.objectIndex, b.objectIndex);
    return chain.result < 0;
}

// Blending needs far objects drawn first, so the exact distance comes right after layer and queue,
// ahead of any state grouping. Keys -100 and -9 put the object at distance 10 before the one at 3.
bool ForwardTransparentPassLess(const RenderPassSortEntry& a, const RenderPassSortEntry& b, bool useBucket)
{
    const RenderObjectData& x = *a.object;
    const RenderObjectData& y = *b.object;
    RenderSortChain chain;
    chain.Ascending(x.sortingKey, y.sortingKey)
        .Ascending(x.queue, y.queue)
        .Ascending(x.distanceKey, y.distanceKey)
        .Ascending(x.distanceSortPriority, y.distanceSortPriority)
        .Ascending(x.materialIndex, y.materialIndex)
        .FirstPassFirst(a.firstPass, b.firstPass)
        .Bucket(useBucket, x.distanceKey, y.distanceKey)
        .Ascending(x.lightmapIndices, y.lightmapIndices)
        .Descending(x.staticBatchIndex, y.staticBatchIndex)
        .Ascending(RenderSortInstanceID(x.shader), RenderSortInstanceID(y.shader))
        .Ascending(RenderSortInstanceID(x.material), RenderSortInstanceID(y.material))
        .Ascending(a.passIndex, b.passIndex)
        .Ascending(a.objectIndex, b.objectIndex);
    return chain.result < 0;
}

// Differs from the forward opaque order in three ways: only the static lightmap counts, static
// batches ascend, and the shader is not a key of its own.
bool VertexLitOpaquePassLess(const RenderPassSortEntry& a, const RenderPassSortEntry& b, bool useBucket)
{
    const RenderObjectData& x = *a.object;
    const RenderObjectData& y = *b.object;
    RenderSortChain chain;
    chain.Ascending(x.sortingKey, y.sortingKey)
        .Ascending(x.queue, y.queue)
        .FirstPassFirst(a.firstPass, b.firstPass)
        .Bucket(useBucket, x.distanceKey, y.distanceKey)
        .Ascending(RenderSortBakedLightmap(x), RenderSortBakedLightmap(y))
        .Ascending(x.staticBatchIndex, y.staticBatchIndex)
        .Ascending(RenderSortInstanceID(x.material), RenderSortInstanceID(y.material))
        .Ascending(a.passIndex, b.passIndex)
        .Descending(x.distanceKey, y.distanceKey)
        .Descending(x.distanceSortPriority, y.distanceSortPriority)
        .Ascending(a.objectIndex, b.objectIndex);
    return chain.result < 0;
}

// Far to near like the forward transparent order, but with the vertex-lit state keys: static
// lightmap, ascending batch, then material.
bool VertexLitTransparentPassLess(const RenderPassSortEntry& a, const RenderPassSortEntry& b, bool useBucket)
{
    const RenderObjectData& x = *a.object;
    const RenderObjectData& y = *b.object;
    RenderSortChain chain;
    chain.Ascending(x.sortingKey, y.sortingKey)
        .Ascending(x.queue, y.queue)
        .Ascending(x.distanceKey, y.distanceKey)
        .Ascending(x.distanceSortPriority, y.distanceSortPriority)
        .Ascending(x.materialIndex, y.materialIndex)
        .FirstPassFirst(a.firstPass, b.firstPass)
        .Bucket(useBucket, x.distanceKey, y.distanceKey)
        .Ascending(RenderSortBakedLightmap(x), RenderSortBakedLightmap(y))
        .Ascending(x.staticBatchIndex, y.staticBatchIndex)
        .Ascending(RenderSortInstanceID(x.material), RenderSortInstanceID(y.material))
        .Ascending(a.passIndex, b.passIndex)
        .Ascending(a.objectIndex, b.objectIndex);
    return chain.result < 0;
}

// Compares whole objects, not passes, so there is no pass key and no index to settle ties. Two
// objects may compare equal, and an unstable sort can then place them either way. The distance
// priority counts only with legacyLighting.
bool DeferredObjectLess(const RenderObjectData& x, const RenderObjectData& y, bool useBucket,
                        bool legacyLighting)
{
    RenderSortChain chain;
    chain.Ascending(x.sortingKey, y.sortingKey)
        .Ascending(x.queue, y.queue)
        .Bucket(useBucket, x.distanceKey, y.distanceKey)
        .Ascending(x.lightmapIndices, y.lightmapIndices)
        .Descending(x.staticBatchIndex, y.staticBatchIndex)
        .Ascending(RenderSortInstanceID(x.material), RenderSortInstanceID(y.material))
        .Descending(x.distanceKey, y.distanceKey);
    if (legacyLighting)
        chain.Descending(x.distanceSortPriority, y.distanceSortPriority);
    return chain.result < 0;
}

// Sorts in place. The comparisons follow each entry's object pointer without a test, so it must be
// set in every entry. A count of 0 leaves nothing to do.
void SortVertexLitPasses(RenderPassSortEntry* entries, size_t count, bool opaque, bool useBucket)
{
    // std::sort is an introspective sort: quick sort with a depth budget, heap sort past it,
    // insertion sort for short ranges.
    if (opaque)
        std::sort(entries, entries + count,
                  [useBucket](const RenderPassSortEntry& a, const RenderPassSortEntry& b)
                  { return VertexLitOpaquePassLess(a, b, useBucket); });
    else
        std::sort(entries, entries + count,
                  [useBucket](const RenderPassSortEntry& a, const RenderPassSortEntry& b)
                  { return VertexLitTransparentPassLess(a, b, useBucket); });
}
