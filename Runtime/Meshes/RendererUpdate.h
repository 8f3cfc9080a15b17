#pragma once
// The renderers' per-frame and after-load updates (the frame's skinning pass is
// SkinnedMeshRenderer::UpdateAllSkinnedMeshes).

#include "Runtime/Meshes/SkinnedMeshRenderer.h"

// Updates every renderer's transform-dependent state; called at the end of the main-data
// scene load and after single scene loads.
void UpdateAllRenderers();
int GetUpdateAllRenderersCount();
