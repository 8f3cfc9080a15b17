#pragma once
// Per-object constants the render loops set between draws and only re-apply when they
// change: the lightmap scale-and-offset vectors, the lightmap matrix of the vertex-lit
// lightmapped passes, and the reflection-probe values of an object.

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"

#include <cstdint>

class BaseRenderer;
class BatchRenderer;
class GfxDevice;

// One reflection probe as the shaders see it.
struct ReflectionProbeSlot
{
    Vector3f center;
    Vector3f extent;
    // The probe's texture (0: none).
    int32_t texture;
    Vector4f decodeValues;
    Vector4f position;
};

// The two probes an object blends between and the blend factor.
struct ReflectionProbeData
{
    ReflectionProbeSlot probe0;
    float blend;
    ReflectionProbeSlot probe1;
};
static_assert(sizeof(ReflectionProbeData) == 124, "two 60-byte probe records and the blend factor");

// The scene's default reflection in both slots (no box, blend 1): the reflection-probe
// manager's default cube map at its intensity, a zero record without a manager.
ReflectionProbeData GetDefaultReflectionProbeData();
// The probe data of a renderer at its bounds: the reflection-probe manager's blend of the two
// best probes for the renderer's usage and anchor; the default record for a renderer whose
// usage is off or while no cube probe is registered.
void GetReflectionProbeData(const BaseRenderer& renderer, const AABB& worldBounds,
                            const ReflectionProbeData& defaultData, ReflectionProbeData& out);
// Flushes a batch that holds draws, then writes both probes' textures and vectors.
void ApplyReflectionProbeValues(BatchRenderer& batch, const ReflectionProbeData& data);

// zelva_LightmapST and zelva_DynamicLightmapST: (1, 1, 0, 0) for a renderer without a
// lightmap or a statically batched one (unless they already hold it), else the renderer's
// vectors after the batch was flushed.
void ApplyLightmapST(BatchRenderer& batch, const BaseRenderer& renderer, bool staticBatched);
// zelva_LightmapMatrix: identity scaled by (s.x, s.y) with offset (s.z, s.w), s the renderer's
// baked scale-and-offset; plain identity without a lightmap or when statically batched.
void ApplyLightmapMatrix(const BaseRenderer& renderer, GfxDevice& device, bool staticBatched);
