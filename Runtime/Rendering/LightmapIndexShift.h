#pragma once
// Shifting the lightmap indices of every renderer in the renderer scene, used when the
// lightmaps or GI system atlases of an unloaded scene are removed from the shared tables.

class AwakeFromLoadQueue;
class RendererScene;

// Adds staticDelta to every static index >= staticStart and dynamicDelta to every dynamic
// index >= dynamicStart (16-bit wrap-around); indices 0xFFFE and 0xFFFF are never changed.
// Nothing happens when both deltas are 0.
void ShiftLightmapIndices(RendererScene& scene, int staticStart, int staticDelta, int dynamicStart,
                          int dynamicDelta);
// The same over the engine's renderer scene.
void ShiftLightmapIndices(int staticStart, int staticDelta, int dynamicStart, int dynamicDelta);

// Raises the indices of every renderer in the load queue (a freshly loaded additive scene) by
// the lightmaps and GI atlases already present: a baked index below 0xFFFE gets bakedOffset
// added, a real-time one realtimeOffset (16-bit arithmetic); then the terrains likewise.
void PatchLightmapIndicesOfLoadedRenderers(AwakeFromLoadQueue& queue, int bakedOffset, int realtimeOffset);
