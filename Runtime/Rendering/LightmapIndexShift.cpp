/*
 * Renumbers the lightmap indices that renderers hold when entries of the shared lightmap tables
 * come or go. One path walks the nodes of a renderer scene, moves the indices at or above a start
 * value and then hands the same four numbers to the terrain manager. The other walks the buckets
 * of a load queue and adds an offset to the indices of the renderers queued there. Both read a
 * renderer's index pair, change it and write it back, and both return early when there is nothing
 * to add.
 */
#include "Runtime/Rendering/LightmapIndexShift.h"

#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Foundation/Interfaces/ITerrainManager.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Lighting/GISceneMapping.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"

void ShiftLightmapIndices(RendererScene& scene, int staticStart, int staticDelta, int dynamicStart,
                          int dynamicDelta)
{
    if (staticDelta == 0 && dynamicDelta == 0)
        return;
    SceneNode* nodes = scene.GetNodes();
    for (int i = 0; i < scene.GetNodeCount(); ++i)
    {
        BaseRenderer* renderer = nodes[i].renderer;
        if (renderer == nullptr)
            continue;
        LightmapIndices indices = renderer->GetLightmapIndices();
        // The static index takes the low 16 bits and the dynamic one the high 16, so static 5 with
        // dynamic 2 packs to 0x00020005. The unpacking below relies on the same layout.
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

void PatchLightmapIndicesOfLoadedRenderers(AwakeFromLoadQueue& queue, int bakedOffset, int realtimeOffset)
{
    if (bakedOffset == 0 && realtimeOffset == 0)
        return;
    // Adding in 32 unsigned bits and cutting to 16 lets a negative offset work as well: 3 with -1
    // gives 2.
    auto raise = [](uint16_t index, int offset)
    { return index >= 0xFFFE ? index : uint16_t(uint32_t(index) + uint32_t(offset)); };
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kMaxQueues; ++bucket)
    {
        for (const AwakeFromLoadQueue::Item& item : queue.GetBucket(bucket))
        {
            // An item without a pointer is looked up by its instance ID. Whatever is not a
            // Renderer is skipped, which is what makes the static_cast below valid.
            Object* object = item.object != nullptr ? item.object : Object::IDToPointer(item.instanceID);
            if (object == nullptr || !object->IsDerivedFrom(Renderer::GetClassIDStatic()))
                continue;
            Renderer* renderer = static_cast<Renderer*>(object);
            LightmapIndices indices = renderer->GetLightmapIndices();
            indices.indices[kStaticLightmap] = raise(indices.indices[kStaticLightmap], bakedOffset);
            indices.indices[kDynamicLightmap] = raise(indices.indices[kDynamicLightmap], realtimeOffset);
            renderer->SetLightmapIndices(indices);
        }
    }
    // The terrain module's loaded terrains follow the same rule; it is absent in this build
    // (its manager declares no patch for loaded terrains).
}
