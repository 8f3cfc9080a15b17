#pragma once
// The renderers' per-frame and after-load updates.

// Updates every renderer's transform-dependent state; called at the end of the main-data
// scene load and after single scene loads.
void UpdateAllRenderers();
int GetUpdateAllRenderersCount();

namespace SkinnedMeshRenderer
{
// Skins the visible (visibleOnly = 1) or all skinned meshes of the frame.
void UpdateAllSkinnedMeshes(int visibleOnly, void* unused);
} // namespace SkinnedMeshRenderer
