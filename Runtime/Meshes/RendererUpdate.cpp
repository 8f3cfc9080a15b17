#include "Runtime/Meshes/RendererUpdate.h"

#include "Runtime/Foundation/Interfaces/IParticleSystem.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Meshes/Renderer.h"

namespace
{
int s_UpdateAllRenderersCount = 0;
} // namespace

// The frame's renderer pass: the particle systems' jobs of the frame finish first (their
// renderers' bounds come from them), then the deferred renderers join the listed ones, so a
// renderer that re-listed itself during a per-camera pass is updated once more, here.
void UpdateAllRenderers()
{
    ++s_UpdateAllRenderersCount;
    if (IParticleSystem* particles = GetIParticleSystem())
        particles->SyncJobs();
    Renderer::UpdateAllRenderersInternal(true);
}

int GetUpdateAllRenderersCount()
{
    return s_UpdateAllRenderersCount;
}
