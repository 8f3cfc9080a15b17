/*
 * Turns renderers into sorted lists of material slots and draws them in one of two ways. The depth
 * path draws a shadow-caster pass and gathers neighbours in a batch renderer; the replacement path
 * draws the passes of a matched replacement sub-shader, one renderer at a time. The public render
 * functions build entries from culled nodes or from an object list, then pass them to a draw
 * function that sorts them in place. Entries point into the caller's records, so those must stay
 * where they are until drawing ends. RenderDepthAfterTransparent runs both paths into a camera's
 * textures.
 */
#include "Runtime/Rendering/DepthTextures.h"

#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/CameraView.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Rendering/Shadows/ShadowInterfaces.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cstring>

namespace
{
// The test against this limit is a strict greater-than: a material with queue 2500 is still drawn,
// one with 2501 is left out.
const int kDepthOpaqueQueueLimit = 2500;

// Resolves the slot through its instance ID, so the result can be null. AppendDepthEntry drops
// such a slot, while AppendReplacementEntry puts the default material in its place.
Zelva::Material* ResolveSlotMaterial(const BaseRenderer& renderer, int slot)
{
    return PPtr<Zelva::Material>::FromInstanceID(renderer.GetMaterial(slot).GetInstanceID());
}

Shader* MaterialShader(Zelva::Material& material)
{
    return dynamic_zelva_object_cast<Shader>(material.GetShader());
}

// The shadow-caster pass of a sub-shader: its own, else the one its shader takes from its
// fallback; none when the sub-shader does not cast shadows.
ShaderLab::Pass* ShadowCasterPass(Shader& shader, int subShaderIndex, int& passIndex)
{
    ShaderLab::ParsedShader* parsed = shader.GetShaderLabShader();
    if (parsed == nullptr || subShaderIndex < 0 || size_t(subShaderIndex) >= parsed->GetSubShaderCount())
        return nullptr;
    ShaderLab::SubShader& subShader = parsed->GetSubShader(size_t(subShaderIndex));
    if (!subShader.CastsShadows())
        return nullptr;
    // passIndex is written before it is range-checked, so it can hold an unusable number when the
    // result is null. Callers must go by the returned pointer.
    passIndex = subShader.GetShadowCasterPassIndex();
    if (passIndex >= 0 && size_t(passIndex) < subShader.GetPassCount())
        return subShader.GetPass(size_t(passIndex));
    return nullptr;
}

// Reads both node->renderer and material, so neither may be null. distanceSortPriority keeps its
// default of 0 here; the replacement path fills it in afterwards.
DepthDrawEntry MakeEntry(int subShader, Zelva::Material* material, const VisibleRendererRecord* node,
                         Shader* shader, int materialIndex, float distance)
{
    DepthDrawEntry entry;
    entry.subShader = subShader;
    entry.material = material;
    entry.node = node;
    entry.shader = shader;
    entry.materialIndex = materialIndex;
    entry.sortingKey = node->renderer->GetGlobalLayeringData();
    entry.key = MakeDepthEntryKey(subShader, node->renderer->GetStaticBatchIndex(), distance,
                                  material->GetInstanceID());
    return entry;
}

// Adds one slot to the depth list and tells whether it did. All the checks come before the push,
// so a rejected slot leaves the list unchanged.
bool AppendDepthEntry(Zelva::Material* material, const VisibleRendererRecord* node, int materialIndex,
                      float distance, Shader* replacement, int replacementTag,
                      std::vector<DepthDrawEntry>& out)
{
    if (material == nullptr || material->GetActualRenderQueue() > kDepthOpaqueQueueLimit)
        return false;
    Shader* shader = MaterialShader(*material);
    if (shader == nullptr)
        return false;
    const int value = replacementTag >= 0 ? material->GetOverrideTag(replacementTag) : -1;
    // Without a replacement the shader's own active sub-shader is taken, with a negative index
    // raised to 0. With one, the material's tag value picks the sub-shader, and a negative result
    // means no match and drops the slot.
    const int subShader = replacement != nullptr
                              ? ReplacementSubShaderIndex(shader, replacement, replacementTag, value)
                              : std::max(shader->GetActiveSubShaderIndex(), 0);
    if (subShader < 0)
        return false;
    // The sub-shader index belongs to this shader, so the two must be stored as a pair:
    // DrawDepthEntries looks the shadow-caster pass up again from them.
    Shader* drawing = replacement != nullptr ? replacement : shader;
    int passIndex = -1;
    if (ShadowCasterPass(*drawing, subShader, passIndex) == nullptr)
        return false;
    out.push_back(MakeEntry(subShader, material, node, drawing, materialIndex, distance));
    return true;
}

bool AppendReplacementEntry(Zelva::Material* material, const VisibleRendererRecord* node, int materialIndex,
                            Shader* replacement, int tag, std::vector<DepthDrawEntry>& out)
{
    // The fallback must come before the tag is read, since the default material's tag value then
    // decides the sub-shader.
    if (material == nullptr)
        material = Zelva::Material::GetDefault();
    if (material == nullptr || replacement == nullptr)
        return false;
    const int value = tag >= 0 ? material->GetOverrideTag(tag) : -1;
    const int subShader = ReplacementSubShaderIndex(MaterialShader(*material), replacement, tag, value);
    if (subShader < 0)
        return false;
    // The distance of 0 gives these entries the same distance bucket, so their keys differ by
    // sub-shader, static batch and material, not by depth.
    DepthDrawEntry entry = MakeEntry(subShader, material, node, replacement, materialIndex, 0.0f);
    entry.distanceSortPriority = node->renderer->GetDistanceSortPriority();
    out.push_back(entry);
    return true;
}

// Applies just the third row of the matrix to the centre of the world bounds. With a row of (0, 0,
// -1, 0) and a centre at (0, 0, 5) the depth is -5, so the sign follows the view convention and is
// not made positive.
float ViewDepthOf(const Matrix4x4f& worldToCamera, const VisibleRendererRecord& record)
{
    const Vector3f c = record.transformInfo.worldAABB.GetCenter();
    return worldToCamera.Get(2, 0) * c.x + worldToCamera.Get(2, 1) * c.y + worldToCamera.Get(2, 2) * c.z +
           worldToCamera.Get(2, 3);
}

Matrix4x4f ViewWorldToCamera(const CameraView* view)
{
    return view != nullptr ? view->GetWorldToCameraMatrix() : Matrix4x4f();
}

// Draws the list in key order with as few pass changes as the order allows. Neighbours that share
// material, shader, sub-shader, fade and property hash go into one batch group.
void DrawDepthEntries(std::vector<DepthDrawEntry>& entries, bool flushUnbatched, const CameraView* view,
                      ShaderLab::ShaderPassContext& context)
{
    if (entries.empty() || !IsGfxDevice())
        return;
    std::sort(entries.begin(), entries.end(),
              [](const DepthDrawEntry& a, const DepthDrawEntry& b) { return a.key < b.key; });
    GfxDevice& device = GetGfxDevice();
    BatchRenderer batch(device);
    const CameraRenderRecord* record = view != nullptr ? &view->GetRenderRecord() : nullptr;
    batch.SetDynamicBatchingAllowed(record == nullptr || record->dynamicBatching);
    device.SetViewMatrix(ViewWorldToCamera(view));
    // Shadow-caster passes are used here for camera depth, so the light's shadow bias is set to
    // zero before they run.
    SetDeviceBuiltinVector("zelva_LightShadowBias", Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    SetShadowKeywords(context, 1, 1, false, true, record != nullptr ? record->quality : nullptr);
    ShaderKeywordSet& keywords = GetGlobalPassKeywords();
    const ChannelAssigns* binding = nullptr;
    const Zelva::Material* lastMaterial = nullptr;
    const Shader* lastShader = nullptr;
    int lastSubShader = -1;
    float lastFade = 0.0f;
    uint32_t lastHash = 0;
    bool first = true;
    for (const DepthDrawEntry& entry : entries)
    {
        BaseRenderer* renderer = entry.node->renderer;
        const uint32_t hash = renderer->GetCustomPropertiesHash();
        // The first flag forces the opening entry to bind its pass, whatever the start values of
        // the last variables. The property hash takes part because renderers with different custom
        // properties must not share a group.
        const bool same = !first && entry.material == lastMaterial && entry.shader == lastShader &&
                          entry.subShader == lastSubShader &&
                          FadeValuesMatch(entry.node->lodFade, lastFade) && hash == lastHash;
        if (same)
        {
            // When asked for, a renderer outside any static batch (index 0) starts a new batch
            // even though the pass state is unchanged.
            if (flushUnbatched && renderer->GetStaticBatchIndex() == 0)
                batch.Flush();
        }
        else
        {
            // What has been gathered must be drawn before the fade, handedness or pass changes, or
            // it would be drawn with the next group's state.
            batch.Flush();
            first = false;
            lastMaterial = entry.material;
            lastShader = entry.shader;
            lastSubShader = entry.subShader;
            lastFade = entry.node->lodFade;
            lastHash = hash;
            // The fade call is given the keyword set that SetPassFast takes below, so it has to
            // run first.
            SetLODFadeConstants(device, keywords, entry.node->lodFade);
            SetHandednessConstant(device,
                                  (entry.node->transformInfo.transformType & kOddNegativeScaleType) != 0);
            int passIndex = -1;
            ShaderLab::Pass* pass = ShadowCasterPass(*entry.shader, entry.subShader, passIndex);
            binding = pass != nullptr ? entry.material->SetPassFast(pass, context, keywords, entry.shader,
                                                                    passIndex, true)
                                      : nullptr;
        }
        // A null binding stays in force for the whole group, so entries that match a failed pass
        // are skipped without trying it again.
        if (binding != nullptr)
            batch.Add(renderer, entry.node->transformInfo, renderer->GetSubsetIndex(entry.materialIndex),
                      binding);
    }
    // The loop flushes when state changes, so the last group still waits here.
    batch.Flush();
}

// Draws without batching, because each entry goes through all the passes of its sub-shader before
// the next entry starts.
void DrawReplacementEntries(std::vector<DepthDrawEntry>& entries, const CameraView* view,
                            ShaderLab::ShaderPassContext& context)
{
    if (entries.empty() || !IsGfxDevice())
        return;
    // Layering order comes first, then the key, then the higher distance priority: with equal
    // layers and keys, priority 5 is drawn before priority 3. Entries equal in all three have no
    // fixed order, as std::sort is not stable.
    std::sort(entries.begin(), entries.end(),
              [](const DepthDrawEntry& a, const DepthDrawEntry& b)
              {
                  if (a.sortingKey != b.sortingKey)
                      return a.sortingKey < b.sortingKey;
                  if (a.key != b.key)
                      return a.key < b.key;
                  return a.distanceSortPriority > b.distanceSortPriority;
              });
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(ViewWorldToCamera(view));
    ShaderKeywordSet& keywords = GetGlobalPassKeywords();
    for (const DepthDrawEntry& entry : entries)
    {
        BaseRenderer* renderer = entry.node->renderer;
        SetLODFadeConstants(device, keywords, entry.node->lodFade);
        SetHandednessConstant(device, (entry.node->transformInfo.transformType & kOddNegativeScaleType) != 0);
        ShaderLab::ParsedShader* parsed = entry.shader->GetShaderLabShader();
        // The shader is looked up again at draw time, so the index stored with the entry is
        // checked against its present sub-shader count.
        if (parsed == nullptr || size_t(entry.subShader) >= parsed->GetSubShaderCount())
            continue;
        ShaderLab::SubShader& subShader = parsed->GetSubShader(size_t(entry.subShader));
        for (size_t p = 0; p < subShader.GetPassCount(); ++p)
        {
            const ChannelAssigns* channels = entry.material->SetPassFast(
                subShader.GetPass(p), context, keywords, entry.shader, int(p), true);
            // A pass that cannot be set is skipped on its own; the entry's later passes still get
            // their turn.
            if (channels == nullptr)
                continue;
            // The object matrix is set after the pass is bound and again for each pass, right
            // before the draw that uses it.
            SetupObjectMatrix(entry.node->transformInfo.worldMatrix,
                              int(entry.node->transformInfo.transformType));
            renderer->Render(renderer->GetSubsetIndex(entry.materialIndex), *channels);
        }
    }
}
} // namespace

uint32_t MakeDepthEntryKey(int subShader, int staticBatchIndex, float distance, int materialInstanceID)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &distance, sizeof(bits));
    return (uint32_t(subShader) & 0x1Fu) << 27 | (uint32_t(staticBatchIndex) & 0xFFu) << 19 |
           ((bits >> 22) & 0x3FFu) << 9 | ((uint32_t(materialInstanceID) >> 1) & 0x1Fu) << 4;
}

// Appends to entries without clearing it. The stored addresses are those of the array elements, so
// the array must outlive the list.
void BuildDepthEntriesFromNodes(const VisibleRendererRecord* records, size_t count, Shader* replacement,
                                int replacementTag, const Matrix4x4f& worldToCamera,
                                std::vector<DepthDrawEntry>& entries)
{
    for (size_t i = 0; i < count; ++i)
    {
        const VisibleRendererRecord& record = records[i];
        BaseRenderer* renderer = record.renderer;
        if (renderer == nullptr || renderer->GetShadowCastingMode() == kShadowCastingShadowsOnly)
            continue;
        // Measured once per renderer, so all its slots fall into the same distance bucket.
        const float distance = ViewDepthOf(worldToCamera, record);
        for (int slot = 0; slot < renderer->GetMaterialCount(); ++slot)
            AppendDepthEntry(ResolveSlotMaterial(*renderer, slot), &record, slot, distance, replacement,
                             replacementTag, entries);
    }
}

void BuildReplacementEntriesFromNodes(const VisibleRendererRecord* records, size_t count, Shader* replacement,
                                      const char* tagName, std::vector<DepthDrawEntry>& entries)
{
    // A null or empty name becomes -1, and AppendReplacementEntry then reads no tag from the
    // material.
    const int tag = tagName != nullptr && *tagName != '\0' ? GetShaderTagID(tagName) : -1;
    for (size_t i = 0; i < count; ++i)
    {
        const VisibleRendererRecord& record = records[i];
        if (record.renderer == nullptr)
            continue;
        for (int slot = 0; slot < record.renderer->GetMaterialCount(); ++slot)
            AppendReplacementEntry(ResolveSlotMaterial(*record.renderer, slot), &record, slot, replacement,
                                   tag, entries);
    }
}

void RenderDepthFromNodes(const VisibleRendererRecord* records, size_t count, Shader* replacement,
                          int replacementTag, bool flushUnbatched, const CameraView* view,
                          ShaderLab::ShaderPassContext& context)
{
    std::vector<DepthDrawEntry> entries;
    BuildDepthEntriesFromNodes(records, count, replacement, replacementTag, ViewWorldToCamera(view), entries);
    DrawDepthEntries(entries, flushUnbatched, view, context);
}

// Uses the distance already stored in each object instead of measuring it from the view, so the
// bucket order follows whatever the list's builder put there. Objects without a record are
// skipped.
void RenderDepthFromList(const RenderObjectDataContainer& objects, Shader* replacement, int replacementTag,
                         bool flushUnbatched, const CameraView* view, ShaderLab::ShaderPassContext& context)
{
    std::vector<DepthDrawEntry> entries;
    for (const RenderObjectData& object : objects)
        if (object.record != nullptr)
            AppendDepthEntry(object.material, object.record, object.materialIndex, object.distanceKey,
                             replacement, replacementTag, entries);
    DrawDepthEntries(entries, flushUnbatched, view, context);
}

void RenderReplacementFromNodes(const VisibleRendererRecord* records, size_t count, Shader* replacement,
                                const char* tagName, const CameraView* view,
                                ShaderLab::ShaderPassContext& context)
{
    std::vector<DepthDrawEntry> entries;
    BuildReplacementEntriesFromNodes(records, count, replacement, tagName, entries);
    DrawReplacementEntries(entries, view, context);
}

void RenderReplacementFromList(const RenderObjectDataContainer& objects, Shader* replacement,
                               const char* tagName, const CameraView* view,
                               ShaderLab::ShaderPassContext& context)
{
    const int tag = tagName != nullptr && *tagName != '\0' ? GetShaderTagID(tagName) : -1;
    std::vector<DepthDrawEntry> entries;
    for (const RenderObjectData& object : objects)
        if (object.record != nullptr)
            AppendReplacementEntry(object.material, object.record, object.materialIndex, replacement, tag,
                                   entries);
    DrawReplacementEntries(entries, view, context);
}

// Both textures are normally drawn against the camera target's depth surface, so objects hidden in
// the scene stay hidden here too. A missing depth texture ends the call even when a depth-normals
// texture is given.
void RenderDepthAfterTransparent(RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                                 const RenderObjectDataContainer& objects, Shader* replacement,
                                 int replacementTag, bool depthIsCopy, CameraView& camera,
                                 ShaderLab::ShaderPassContext& context)
{
    if (depthTexture == nullptr || objects.empty() || !IsGfxDevice())
        return;
    RenderTexture* target =
        PPtr<RenderTexture>::FromInstanceID(camera.GetCurrentTargetTexture().GetInstanceID());
    // Without a target texture the camera draws to the back buffer, so its depth surface is the
    // one to share.
    const RenderSurfaceHandle targetDepth =
        target != nullptr ? target->GetDepthSurfaceHandle() : GetGfxDevice().GetBackBufferDepthSurface();
    if (GetGraphicsCaps().supportsNativeDepthTexture &&
        (camera.GetDepthTextureMode() & CameraView::kDepthTexDepthBit) != 0)
    {
        RenderTexture* textures[1] = {depthTexture};
        // A copied depth texture is bound with its own surfaces. Otherwise its colour surface is
        // paired with the target's depth, which the objects are then drawn into.
        if (depthIsCopy)
            RenderTexture::SetActive(depthTexture);
        else
        {
            const RenderSurfaceHandle color = depthTexture->GetColorSurfaceHandle();
            RenderTexture::SetActive(1, &color, targetDepth, textures, 0, -1, 0);
        }
        RenderDepthFromList(objects, replacement, replacementTag, false, &camera, context);
        // The draw above left the depth texture bound, so the camera sets its target up again
        // before the next step or the caller goes on.
        camera.SetupRender(context, kRenderFlagSetRenderTarget | kRenderFlagSetRenderTargetFinal);
    }
    if (depthNormalsTexture != nullptr &&
        (camera.GetDepthTextureMode() & CameraView::kDepthTexDepthNormalsBit) != 0)
    {
        Shader* shader = GetCameraDepthNormalsShader();
        // Returning here is harmless to the depth step, which has already put the camera's target
        // back.
        if (shader == nullptr)
            return;
        RenderTexture* textures[1] = {depthNormalsTexture};
        const RenderSurfaceHandle color = depthNormalsTexture->GetColorSurfaceHandle();
        RenderTexture::SetActive(1, &color, targetDepth, textures, 0, -1, 0);
        RenderReplacementFromList(objects, shader, "RenderType", &camera, context);
        camera.SetupRender(context, kRenderFlagSetRenderTarget | kRenderFlagSetRenderTargetFinal);
    }
}

// A shader that is found but not supported is treated as absent, so callers need just the null
// test.
Shader* GetCameraDepthNormalsShader()
{
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Camera-DepthNormalTexture") : nullptr;
    return shader != nullptr && shader->IsSupported() ? shader : nullptr;
}
