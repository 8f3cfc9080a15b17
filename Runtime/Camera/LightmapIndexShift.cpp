/*
 * Walks the renderer scene's nodes, rewrites each renderer's static and dynamic lightmap index
 * through one shared shift rule, then passes the same ranges to the terrain module. The short
 * overload runs this on the engine's own scene.
 */
#include "Runtime/Camera/LightmapIndexShift.h"

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Foundation/Interfaces/ITerrainManager.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Lighting/GISceneMapping.h"
#include "Runtime/Meshes/BaseRenderer.h"

void ShiftLightmapIndices(RendererScene& scene, int staticStart, int staticDelta, int dynamicStart,
                          int dynamicDelta)
{
    // This also skips the terrain call, which would have nothing to shift.
    if (staticDelta == 0 && dynamicDelta == 0)
        return;
    SceneNode* nodes = scene.GetNodes();
    for (int i = 0; i < scene.GetNodeCount(); ++i)
    {
        BaseRenderer* renderer = nodes[i].renderer;
        if (renderer == nullptr)
            continue;
        LightmapIndices indices = renderer->GetLightmapIndices();
        // The rule works on one packed word, static index in the low 16 bits and dynamic in the
        // high 16. With static start 2 and delta -1, static index 3 becomes 2 while index 1 stays.
        const uint32_t packed =
            uint32_t(indices.indices[kStaticLightmap]) | (uint32_t(indices.indices[kDynamicLightmap]) << 16);
        const uint32_t shifted =
            ShiftPackedLightmapIndices(packed, staticStart, staticDelta, dynamicStart, dynamicDelta);
        indices.indices[kStaticLightmap] = uint16_t(shifted & 0xFFFFu);
        indices.indices[kDynamicLightmap] = uint16_t(shifted >> 16);
        renderer->SetLightmapIndices(indices);
    }
    // Terrains keep their own renderers: the terrain module shifts them by the same rule.
    if (ITerrainManager* terrain = GetITerrainManager())
        terrain->ShiftLightmapIndices(staticStart, staticDelta, dynamicStart, dynamicDelta);
}

void ShiftLightmapIndices(int staticStart, int staticDelta, int dynamicStart, int dynamicDelta)
{
    ShiftLightmapIndices(GetRendererScene(), staticStart, staticDelta, dynamicStart, dynamicDelta);
}
