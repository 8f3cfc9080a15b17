#pragma once
// Shifting the lightmap indices of every renderer in the renderer scene, used when the
// lightmaps or GI system atlases of an unloaded scene are removed from the shared tables.

class RendererScene;

// Adds staticDelta to every static index >= staticStart and dynamicDelta to every dynamic
// index >= dynamicStart (16-bit wrap-around); indices 0xFFFE and 0xFFFF are never changed.
// Nothing happens when both deltas are 0.
void ShiftLightmapIndices(RendererScene& scene, int staticStart, int staticDelta, int dynamicStart,
                          int dynamicDelta);
// The same over the engine's renderer scene.
void ShiftLightmapIndices(int staticStart, int staticDelta, int dynamicStart, int dynamicDelta);
