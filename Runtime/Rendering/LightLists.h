#pragma once
// Per-object light lists: for every visible renderer lit per object, the visible lights that
// can reach it, each with an importance, sorted by decreasing importance. The forward and
// vertex-lit loops pick pixel, vertex and ambient lights from these lists.

#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/SceneCulling.h"

#include <cstdint>
#include <vector>

// Added to an importance by render mode: automatic, forced per-pixel, forced per-vertex.
constexpr float kLightImportanceBias[3] = {0.0f, 1000.0f, -1000.0f};

// Importance of a light for an object whose world bounds are centred at objectCenter.
float LightImportanceForObject(const VisibleLight& light, const Vector3f& objectCenter);

// What the light tests read of one visible record.
struct LightListObject
{
    TransformInfo transformInfo;
    uint32_t layerMask = 1;
    bool lightmapped = false;
};

// Whether record i needs a light list: every record on the vertex-lit and forward paths
// (0 and 1); on the deferred paths (2 and 3) a record whose renderer has a transparent
// material or a material whose shader lacks the path's deferred pass (light-prepass base
// or final on path 2, deferred on path 3); an unresolved material counts as the default one.
std::vector<bool> ComputeNeedsLightsBits(int renderingPath, const VisibleRendererRecord* records, int count);

// The object's lights among the visible lights, in list order and unsorted, appended to out.
// Returns whether an off-view light was added.
bool CollectObjectLights(const LightListObject& object, const VisibleLightList& lights,
                         std::vector<LightPair>& out);

// The lists of all records: pairs object by object and count + 1 offsets (record i owns
// pairs [offsets[i], offsets[i + 1])). Sets each record's lit-by-off-view-light flag. Nothing
// is written when there are no records or no visible lights. The records are split into
// ranges of about 500 object-light tests culled on the job queue; returns when joined.
void BuildPerObjectLightLists(int renderingPath, VisibleRendererRecord* records, int count,
                              const VisibleLightList& lights, const std::vector<bool>& needsLights,
                              std::vector<LightPair>& pairs, std::vector<int>& offsets,
                              bool probesAvailable = false, bool indexedProbesAvailable = false);

// Object description of a visible record as the light tests take it: lightmapped when it
// has a baked lightmap or, off the vertex-lit path, is lit by light probes (the scene's two
// probe availability flags).
LightListObject MakeLightListObject(const VisibleRendererRecord& record, int renderingPath,
                                    bool probesAvailable = false, bool indexedProbesAvailable = false);
