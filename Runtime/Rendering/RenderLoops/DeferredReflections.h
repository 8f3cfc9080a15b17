#pragma once
// The deferred reflection pass: after the geometry buffer is drawn, the scene's default
// reflection is drawn over the whole screen into a reflections buffer, then every reflection
// probe of the probe manager as a box volume blended over what lies below it (least
// important and, among equals, largest first). The deferred shading loop adds the buffer
// into its lighting buffer.

#include "Runtime/Foundation/Math/Vector3.h"

#include <cstddef>

class GraphicsSettings;
class ReflectionProbe;
class RenderTexture;
struct RenderLoop;
namespace Zelva
{
class Material;
}

// The process-wide reflections material, kept on the graphics settings' deferred-reflections
// shader (null without settings, when none is configured or it has too few passes).
Zelva::Material* GetDeferredReflectionsMaterial(const GraphicsSettings* settings);

// Sorts the probes in drawing order: importance ascending, then the squared length of the box
// extent descending; a null probe counts as importance 1 and zero extent.
void SortDeferredReflectionProbes(ReflectionProbe** probes, size_t count);
// The blend distance as the shader gets it (never below 0.001).
float DeferredReflectionBlendDistance(float blendDistance);

// The pass; reflections is set to the buffer it drew (left as it was when the pass cannot run:
// no material, "Failed to create deferred reflections materials"; no buffer, "Failed to create
// RenderTexture with format %d").
void RenderDeferredReflections(RenderLoop& loop, RenderTexture* cameraTarget, RenderTexture*& reflections);
