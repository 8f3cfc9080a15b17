#pragma once
// The forward render loop: draws one list of render objects (the opaque list of a forward
// camera, the transparent list, the forward-only objects of the deferred paths). For every
// object it picks the shader passes to draw, builds its light set (main light, per-pixel and
// per-vertex lights, ambient spherical harmonics), gathers the bounds of the shadow receivers
// of every shadowed light, prepares and renders the shadow maps, sorts all passes of all
// objects on the job queue and draws them in order through the BatchRenderer, the additive
// per-pixel light passes one light at a time.

#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/Shadows/ShadowInterfaces.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"

#include <cstdint>
#include <vector>

class RenderTexture;
struct CachedShadowMap;
struct ObjectLightSet;
struct VisibleLight;
struct VisibleLightList;
namespace ShaderLab
{
class Pass;
}

enum ForwardPassEntryFlags : uint32_t
{
    kForwardPassIndexMask = 0xFFu,        // pass index within the sub-shader
    kForwardPassTypeShift = 8,            // bits 8-15: the pass's light mode
    kForwardPassFirstOfObject = 1u << 24, // the object's first accepted pass
    kForwardPassMultiPass = 1u << 25,     // the object has two or more accepted passes
};

// One pass of one object. The sort keys (object, index, pass index, first pass) are the
// render loop's pass sort entry.
struct ForwardPassEntry : RenderPassSortEntry
{
    ShaderLab::Pass* pass = nullptr;
    uint32_t flags = 0;

    int GetLightMode() const { return int((flags >> kForwardPassTypeShift) & 0xFFu); }
};

// One shadowed light whose receivers this pass draws.
struct ShadowReceiverEntry
{
    const VisibleLight* visibleLight = nullptr;
    RenderTexture* shadowTexture = nullptr;
    Matrix4x4f worldToShadow;
    MinMaxAABB receiverBounds;
    const CachedShadowMap* cached = nullptr;
    ShadowMapRenderData* prepared = nullptr;
    // The texture is a temporary one of this pass (stereo screen-space collection).
    bool releaseTexture = false;
};

struct ForwardPassState
{
    ForwardPassState();

    RenderLoop* loop = nullptr;
    RenderObjectDataContainer* objects = nullptr;
    const VisibleLightList* lights = nullptr;
    // Per object: the offset of its light set in lightSets (-1 when it has no passes) and
    // whether it receives shadows in this pass.
    dynamic_array<int32_t> lightSetOffsets;
    dynamic_array<uint8_t> receivesShadows;
    std::vector<uint8_t> lightSets;
    dynamic_array<ForwardPassEntry> entries;
    // The first shadowed main light met; null when there is none (or it got no shadow map).
    ShadowReceiverEntry mainReceiver;
    dynamic_array<ShadowReceiverEntry> receivers;
    float shadowDistance = 0.0f;
    float fadeDistance = 0.0f;
    bool doShadows = false;
    // The opaque list (command-buffer events 10 and 11) or the transparent one (16 and 17).
    bool opaque = true;

    const ObjectLightSet& GetLightSet(int objectIndex) const;
    bool HasMainShadowLight() const { return mainReceiver.visibleLight != nullptr; }
    // Whether any receiver entry has a cached or prepared shadow map.
    bool HasAnyShadowLight() const;
};

// Steps of the preparation, in the order RenderForward runs them.
// Per object: sub-shader choice, light set, shadow receivers and pass entries.
void PrepareForwardPass(ForwardPassState& state, RenderLoop& loop, RenderObjectDataContainer& objects,
                        bool opaque, const VisibleLightList& lights);
// Looks every receiver entry's light up in the shadow-map cache or prepares its shadow map from
// the receivers' bounds grown by 0.01 on every side.
void PrepareForwardShadowMaps(ForwardPassState& state);
// Sorts the entries in the opaque or transparent order; the fence completes when sorted.
void SortForwardPassEntries(ForwardPassEntry* entries, size_t count, bool opaque, bool useBucket,
                            JobFence& fence, int maxSlots = 4);

// The whole loop: prepares, sorts and draws. opaque picks the sort order and allows shadows;
// noBatching ends the batch before each object that is not statically batched; clearFirst
// clears the camera's target before drawing.
void RenderForward(RenderLoop& loop, RenderObjectDataContainer& objects, bool opaque, bool noBatching,
                   VisibleLightList& lights, bool clearFirst);
// The form the render-loop dispatch calls: the lights are those of the loop's cull results.
void RenderForwardPass(RenderLoop& loop, RenderObjectDataContainer& objects, bool opaque, bool noBatching,
                       bool clearFirst);

// Installs RenderForwardPass as the dispatch's forward loop (player start-up) and removes it.
void InstallForwardRenderLoop();
void RemoveForwardRenderLoop();
