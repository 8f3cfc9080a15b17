/*
 * Draws a queue range of objects with per-vertex lighting in three stages that share one
 * VertexLitPassState. Preparation turns the objects into pass entries and packs their light lists
 * into a byte buffer, sorting orders the entries, and drawing walks them, repeating the pass
 * set-up only when the state key changes. Entries point into the object container, so it must not
 * be resized between preparation and the end of drawing. RenderVertexLitPass is the form handed to
 * the loop dispatch; it picks the lights and runs the three stages through RenderVertexLit.
 */
#include "Runtime/Rendering/RenderLoops/VertexLitRenderLoop.h"

#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/CameraView.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/PerObjectLighting.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/RenderLoops/RenderLoopObjectState.h"
#include "Runtime/Rendering/RenderLoops/RenderLoopShared.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabObjects.h"

#include <algorithm>

namespace
{
// The rendering-path slots of a parsed shader's sub-shader table.
enum
{
    kVertexLitPathPlain = 0,
    kVertexLitPathLightmapped = 1
};

enum
{
    kVertexLitEventBeforeOpaque = 10,
    kVertexLitEventAfterOpaque = 11,
    kVertexLitEventBeforeTransparent = 16,
    kVertexLitEventAfterTransparent = 17
};

// Whether the lightmap settings hold a lightmap for the object's baked index; an index at or
// beyond the list counts as none.
bool HasLightmapTexture(const LightmapSettings* settings, const RenderObjectData& object)
{
    // Only the low 16 bits hold the baked index: 0x00030002 gives index 2.
    const uint32_t index = object.lightmapIndices & 0xFFFFu;
    // 0xFFFE and 0xFFFF are reserved values and are turned away before the list is looked at.
    if (settings == nullptr || index >= 0xFFFEu)
        return false;
    const std::vector<LightmapData>& lightmaps = settings->GetLightmaps();
    // An entry inside the list whose texture reference is empty (instance ID 0) also counts as no
    // lightmap.
    return index < lightmaps.size() && lightmaps[index].lightmap.GetInstanceID() != 0;
}

// The object's sub-shader: the vertex-lit fallback when the loop left the choice to the path
// (written back into the object); null when the shader has none.
const ShaderLab::SubShader* ChooseVertexLitSubShader(RenderObjectData& object, bool lightmapped)
{
    const ShaderLab::ParsedShader* parsed =
        object.shader != nullptr ? object.shader->GetShaderLabShader() : nullptr;
    if (parsed == nullptr)
        return nullptr;
    int index = object.GetSubShaderIndex();
    if (index == kRenderObjectNoSubShader)
    {
        // A lightmapped object asks for a different path slot, so the lightmap state has to be
        // known before this call.
        index = parsed->GetSubShaderForPath(lightmapped ? kVertexLitPathLightmapped : kVertexLitPathPlain);
        if (index < 0)
            return nullptr;
        // Bit 15 is the flip flag that the draw later passes on as handedness, so it is kept and
        // only the low 15 bits are replaced: flipped with index 2 becomes 0x8002. Writing the
        // choice back lets the draw key compare the sub-shader really used.
        object.subShaderAndFlip = uint16_t((object.subShaderAndFlip & 0x8000u) | (uint32_t(index) & 0x7FFFu));
    }
    // An index chosen earlier by the loop may not fit this shader; the cast also turns a negative
    // index into a huge one, which fails here.
    if (size_t(index) >= parsed->GetSubShaderCount())
        return nullptr;
    return &parsed->GetSubShader(size_t(index));
}

// Compares contents, since each object has a list of its own and two objects lit by the same
// lights still have different pointers. The pointer test is a shortcut for several passes of one
// object.
bool VertexLightListsEqual(const VertexLightList& a, const VertexLightList& b)
{
    if (&a == &b)
        return true;
    if (a.count != b.count)
        return false;
    // The counts must already be equal, because std::equal is given no end for the second list.
    return std::equal(a.GetLights(), a.GetLights() + a.count, b.GetLights());
}

// The state that one pass set-up depends on. Consecutive entries with matching keys share the
// set-up and may share a batch, so anything new that the set-up reads per object belongs in here
// too.
struct VertexLitDrawKey
{
    Zelva::Material* material = nullptr;
    Shader* shader = nullptr;
    uint32_t propertyHash = 0;
    uint32_t subShaderWord = 0;
    uint32_t lightmapIndices = 0;
    float fade = -1.0f;
    ShaderLab::Pass* pass = nullptr;
    // Points into the pass state's light buffer, which is not changed while drawing; null marks a
    // cache that has not been filled yet.
    const VertexLightList* lights = nullptr;
};

// The null test on the cached lights comes first: it forces a set-up for the first entry and keeps
// the list comparison from dereferencing null. The new key must always carry a list.
bool VertexLitKeysMatch(const VertexLitDrawKey& key, const VertexLitDrawKey& cached)
{
    return cached.lights != nullptr && key.material == cached.material && key.shader == cached.shader &&
           key.propertyHash == cached.propertyHash && key.subShaderWord == cached.subShaderWord &&
           key.lightmapIndices == cached.lightmapIndices && key.pass == cached.pass &&
           FadeValuesMatch(key.fade, cached.fade) && VertexLightListsEqual(*key.lights, *cached.lights);
}

// Walks the sorted entries and collects them in a batch. Queued objects are drawn with the device
// state present at the flush, so the batch is flushed before hooks run and before the state
// changes.
void DrawVertexLitPass(VertexLitPassState& state, bool clearFirst)
{
    RenderLoop& loop = *state.loop;
    GfxDevice& device = GetGfxDevice();
    ShaderKeywordSet& keywords = GetGlobalPassKeywords();
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    CameraView* camera = loop.camera;

    // 1. View, clear, ambient, command buffers, batch.
    device.SetViewMatrix(loop.worldToCamera);
    // The clear comes before the camera event, so it cannot wipe what the event's command buffers
    // draw.
    if (clearFirst && camera != nullptr)
        camera->ClearNoSkybox(false);
    SetupRecordAmbient(loop.record);
    InvokeCameraRenderEvent(loop,
                            state.opaque ? kVertexLitEventBeforeOpaque : kVertexLitEventBeforeTransparent);
    BatchRenderer batch(device);
    batch.SetDynamicBatchingAllowed(loop.record.dynamicBatching);
    VertexLitDrawKey cache;
    // The result of the latest set-up, kept across entries with equal keys. While it is null, the
    // entries of that run are skipped.
    const ChannelAssigns* binding = nullptr;
    RenderableWalker renderables(loop);
    int lastQueue = loop.queueStart;

    // 2. The entries in sorted order.
    RenderObjectDataContainer& objects = *state.objects;
    for (const VertexLitPassEntry& entry : state.entries)
    {
        RenderObjectData& object = objects[size_t(entry.objectIndex)];
        const VisibleRendererRecord& record = *object.record;
        BaseRenderer* renderer = record.renderer;
        const VertexLightList& lights = state.GetLightList(entry.objectIndex);
        const int passIndex = int(entry.flags & kVertexLitPassIndexMask);

        // a. Render-queue hooks up to this object's queue.
        if (object.queue > lastQueue)
        {
            // Objects from lower queues must reach the device before the hooks draw. With objects
            // at 2000 and 2450 and a hook at 2400, the second object flushes the first, runs the
            // hook and is then queued itself. A hook at exactly 2450 would also run before that
            // object.
            batch.Flush();
            renderables.InvokeUpTo(object.queue, context);
            lastQueue = object.queue;
        }

        // b-d. Whether the previous pass setup can be kept.
        VertexLitDrawKey key;
        key.material = object.material;
        key.shader = object.shader;
        key.propertyHash =
            renderer->GetCustomProperties() != nullptr ? renderer->GetCustomPropertiesHash() : 0u;
        key.subShaderWord = object.subShaderAndFlip;
        key.lightmapIndices = object.lightmapIndices;
        key.fade = record.lodFade;
        key.pass = entry.pass;
        key.lights = &lights;
        // Statically batched objects are exempt, even when they have several passes.
        const bool noBatch = object.staticBatchIndex == 0 && (entry.flags & kVertexLitPassMultiPass) != 0;
        bool needSetup = false;
        if (VertexLitKeysMatch(key, cache))
        {
            // The state still fits, so no set-up is needed; the flush only keeps this object from
            // joining those already queued.
            if (noBatch ||
                (object.shader != nullptr && object.shader->IsBatchingDisabled(record.lodFade != 0.0f)))
                batch.Flush();
        }
        else
        {
            // Flush first: the objects already queued belong to the old key and must not be drawn
            // with the new constants.
            batch.Flush();
            cache = key;
            SetLODFadeConstants(device, keywords, record.lodFade);
            SetHandednessConstant(device, (object.subShaderAndFlip & 0x8000u) != 0);
            needSetup = true;
        }

        // e. Per-object constants.
        Matrix4x4f identity;
        // The device gets an identity world matrix; the object's own transform goes along with
        // batch.Add.
        identity.SetIdentity();
        device.SetWorldMatrix(identity);
        const bool staticBatched = object.staticBatchIndex != 0;
        ApplyLightmapST(batch, *renderer, staticBatched);
        ApplyLightmapMatrix(*renderer, device, staticBatched);

        // f-g. Set up once per run of equal keys, then queue the object.
        if (needSetup)
        {
            // The lightmap set-up works on the same keyword set that SetPassFast receives below,
            // so it has to run before it.
            SetupLightmaps(device, keywords, ForwardLightmapSource(loop.record.lightmaps),
                           renderer->GetLightmapIndices());
            SetupVertexLightsForLights(lights.count, lights.GetLights());
            binding =
                object.material->SetPassFast(entry.pass, context, keywords, object.shader, passIndex, true);
        }
        // A multi-pass object keeps its own matrix in every pass (never merged on the CPU).
        if (binding != nullptr)
            batch.Add(renderer, record.transformInfo, object.subsetIndex, binding,
                      noBatch ? uint32_t(kBatchInstanceNotBatchable) : 0u);
    }

    // 3. Finish.
    batch.Flush();
    // The view is set again so that the remaining hooks and the closing camera event start from
    // the loop's own matrix.
    device.SetViewMatrix(loop.worldToCamera);
    // The end of the range is exclusive, hence the minus one. This reaches hooks above the last
    // object's queue, and all hooks of the range when there were no entries.
    renderables.InvokeUpTo(loop.queueEnd - 1, context);
    InvokeCameraRenderEvent(loop,
                            state.opaque ? kVertexLitEventAfterOpaque : kVertexLitEventAfterTransparent);
}
} // namespace

VertexLitPassState::VertexLitPassState() : lightListOffsets(kMemTempAlloc), entries(kMemTempAlloc) {}

// Valid only for objects that produced a light list, which holds for every object that has an
// entry; a skipped object has offset -1. The reference lasts until the buffer grows again.
const VertexLightList& VertexLitPassState::GetLightList(int objectIndex) const
{
    return *reinterpret_cast<const VertexLightList*>(lightLists.data() +
                                                     size_t(lightListOffsets[size_t(objectIndex)]));
}

// Refills the state from scratch. Objects without a record, renderer, material or usable
// sub-shader get no entries and are therefore not drawn.
void PrepareVertexLitPass(VertexLitPassState& state, RenderLoop& loop, RenderObjectDataContainer& objects,
                          bool opaque, const VisibleLightList& lights)
{
    state.loop = &loop;
    state.objects = &objects;
    state.opaque = opaque;
    const bool rgbm = UsesRGBMLightmaps();
    const LightmapSettings* lightmaps = loop.record.lightmaps;
    const CullResults* cull = loop.cullResults;
    const size_t count = objects.size();
    // Leaving the values uninitialized is fine because the loop writes each offset before it can
    // skip the object.
    state.lightListOffsets.resize_uninitialized(count);
    state.lightLists.clear();
    // The reserve is only an estimate. The buffer may move while it grows, which is why byte
    // offsets are stored instead of pointers.
    state.lightLists.reserve(count * 16);
    state.entries.resize_uninitialized(0);
    state.entries.reserve(count);

    for (size_t i = 0; i < count; ++i)
    {
        RenderObjectData& object = objects[i];
        state.lightListOffsets[i] = -1;
        const VisibleRendererRecord* record = object.record;
        if (record == nullptr || record->renderer == nullptr || object.material == nullptr)
            continue;
        // 1-2. Lightmap state and sub-shader.
        const bool lightmapped = HasLightmapTexture(lightmaps, object);
        const ShaderLab::SubShader* subShader = ChooseVertexLitSubShader(object, lightmapped);
        if (subShader == nullptr)
            continue;

        // 3. The first eight lights of the object's list.
        const LightPair* pairs = nullptr;
        int pairCount = 0;
        RecordLightPairs(cull, record, pairs, pairCount);
        state.lightListOffsets[i] = int32_t(WriteVertexLightList(state.lightLists, pairs, pairCount, lights));

        // 4. Pass entries.
        const size_t passCount = subShader->GetPassCount();
        // Counted ahead because the multi-pass flag goes on every entry of the object, the first
        // included; counting stops at two, as more makes no difference. Without a lightmap, passes
        // "ALWAYS", "VERTEX" and "VERTEXLM" with their options satisfied give two entries, with
        // flags 0x30000 and 0x20001.
        int accepted = 0;
        for (size_t p = 0; p < passCount && accepted < 2; ++p)
        {
            const ShaderLab::Pass& pass = *subShader->GetPass(p);
            if (PassOptionsSatisfied(pass, loop.record.quality) &&
                AcceptsVertexLitPass(pass.GetLightMode(), lightmapped, rgbm))
                ++accepted;
        }
        bool first = true;
        // The pass index is stored in the low eight bits of the flags, so passes beyond 255 are
        // left out; 256 would read back as 0.
        for (size_t p = 0; p < passCount && p <= kVertexLitPassIndexMask; ++p)
        {
            ShaderLab::Pass* pass = subShader->GetPass(p);
            if (!PassOptionsSatisfied(*pass, loop.record.quality) ||
                !AcceptsVertexLitPass(pass->GetLightMode(), lightmapped, rgbm))
                continue;
            VertexLitPassEntry entry;
            entry.object = &object;
            entry.objectIndex = int(i);
            entry.passIndex = int(p);
            entry.firstPass = first;
            entry.pass = pass;
            entry.flags = uint32_t(p) | (first ? kVertexLitPassFirstOfObject : 0u) |
                          (accepted >= 2 ? kVertexLitPassMultiPass : 0u);
            state.entries.push_back(entry);
            first = false;
        }
    }
}

// The sort does not keep the order of entries that compare equal, so any order that matters has to
// come from the comparison functions.
void SortVertexLitPassEntries(VertexLitPassEntry* entries, size_t count, bool opaque, bool useBucket)
{
    // std::sort is an introspective sort: quick sort with a depth budget, heap sort past it,
    // insertion sort for short ranges.
    if (opaque)
        std::sort(entries, entries + count,
                  [useBucket](const VertexLitPassEntry& a, const VertexLitPassEntry& b)
                  { return VertexLitOpaquePassLess(a, b, useBucket); });
    else
        std::sort(entries, entries + count,
                  [useBucket](const VertexLitPassEntry& a, const VertexLitPassEntry& b)
                  { return VertexLitTransparentPassLess(a, b, useBucket); });
}

// Preparation must come first, as it fills the entries and settles the sub-shaders that sorting
// and drawing rely on. Without a graphics device nothing happens, not even the clear.
void RenderVertexLit(RenderLoop& loop, RenderObjectDataContainer& objects, bool opaque,
                     const VisibleLightList& lights, bool clearFirst)
{
    if (!IsGfxDevice())
        return;
    VertexLitPassState state;
    PrepareVertexLitPass(state, loop, objects, opaque, lights);
    // Without a camera the comparison runs with bucketing off.
    const bool useBucket = loop.camera != nullptr && loop.camera->GetShouldUseOpaqueDepthSorting();
    SortVertexLitPassEntries(state.entries.data(), state.entries.size(), opaque, useBucket);
    DrawVertexLitPass(state, clearFirst);
}

void RenderVertexLitPass(RenderLoop& loop, RenderObjectDataContainer& objects, bool opaque, bool clearFirst)
{
    // Static, so that the reference below has an empty list to bind to when there are no cull
    // results.
    static VisibleLightList s_NoLights;
    const VisibleLightList& lights =
        loop.cullResults != nullptr ? loop.cullResults->visibleLights : s_NoLights;
    RenderVertexLit(loop, objects, opaque, lights, clearFirst);
}

void InstallVertexLitRenderLoop()
{
    InstallRenderLoopPass(&RenderLoopPasses::vertexLit, &RenderVertexLitPass);
}

// Names the same slot and function as the installation.
void RemoveVertexLitRenderLoop()
{
    RemoveRenderLoopPass(&RenderLoopPasses::vertexLit, &RenderVertexLitPass);
}
