#include "Runtime/Meshes/RendererUpdate.h"

namespace
{
int s_UpdateAllRenderersCount = 0;
} // namespace

// Renderer components are not part of this build: there is nothing to update but the count.
void UpdateAllRenderers()
{
    ++s_UpdateAllRenderersCount;
}

int GetUpdateAllRenderersCount()
{
    return s_UpdateAllRenderersCount;
}

namespace SkinnedMeshRenderer
{
void UpdateAllSkinnedMeshes(int, void*) {}
} // namespace SkinnedMeshRenderer
