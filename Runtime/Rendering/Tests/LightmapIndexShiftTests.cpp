// Lightmap index shift over the renderer scene: static and dynamic halves move from their
// start, reserved indices stay, zero deltas change nothing.

#include "Runtime/Rendering/LightmapIndexShift.h"

#include "Runtime/Rendering/Tests/SceneTestDoubles.h"
#include "Runtime/Foundation/Tests/NullTerrainManager.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Static and dynamic indices have separate starts and deltas. With the static start 2 and delta 1,
// index 2 becomes 3 and 1 stays; with the dynamic start 4 and delta -2, index 4 becomes 2 and 3
// stays. The values 0xFFFE and 0xFFFF lie above both starts and still must not move.
TEST(LightmapIndexShift, ShiftsIndicesFromTheirStartAndKeepsReservedOnes)
{
    RendererScene scene;
    struct Case
    {
        uint16_t staticIndex, dynamicIndex;
        uint16_t expectedStatic, expectedDynamic;
    };
    // ShiftLightmapIndices(2, 1, 4, -2) on each renderer.
    const Case cases[] = {
        {2, 4, 3, 2}, {1, 3, 1, 3}, {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
        {7, 9, 8, 7},
    };
    std::vector<std::unique_ptr<scenetest::BoxRenderer>> renderers;
    for (const Case& c : cases)
    {
        renderers.push_back(std::make_unique<scenetest::BoxRenderer>(0, AABB()));
        LightmapIndices indices;
        indices.indices[kStaticLightmap] = c.staticIndex;
        indices.indices[kDynamicLightmap] = c.dynamicIndex;
        renderers.back()->SetLightmapIndices(indices);
        // The scene gets a raw pointer while the vector keeps ownership, so the renderers are
        // taken out of the scene before the vector goes away.
        scene.AddRenderer(renderers.back().get());
    }
    ShiftLightmapIndices(scene, 2, 1, 4, -2);
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        EXPECT_EQ(renderers[i]->GetLightmapIndex(kStaticLightmap), cases[i].expectedStatic) << i;
        EXPECT_EQ(renderers[i]->GetLightmapIndex(kDynamicLightmap), cases[i].expectedDynamic) << i;
    }
    // Both deltas zero: nothing moves, even from start 0.
    ShiftLightmapIndices(scene, 0, 0, 0, 0);
    EXPECT_EQ(renderers[0]->GetLightmapIndex(kStaticLightmap), 3);
    // Counting down keeps the handles still to be visited below the node count while it shrinks.
    for (int handle = scene.GetNodeCount() - 1; handle >= 0; --handle)
        scene.RemoveRenderer(handle);
}

// A terrain manager that records the shifts handed to it.
class RecordingTerrainManager : public NullTerrainManager
{
public:
    void ShiftLightmapIndices(int bakedFirst, int bakedDelta, int realtimeFirst, int realtimeDelta) override
    {
        calls.push_back({bakedFirst, bakedDelta, realtimeFirst, realtimeDelta});
    }
    std::vector<std::vector<int>> calls;
};

TEST(LightmapIndexShift, TheTerrainManagerGetsTheSameShift)
{
    RendererScene scene;
    RecordingTerrainManager terrain;
    // The manager is global to the process, so the previous one is put back before the local one
    // is destroyed.
    ITerrainManager* previous = GetITerrainManager();
    SetITerrainManager(&terrain);
    // One delta that is not zero is enough for the terrains to be asked, and all four values are
    // passed on unchanged.
    ShiftLightmapIndices(scene, 2, 1, 0, -3);
    ShiftLightmapIndices(scene, 5, 0, 7, 0); // nothing to shift: the terrains are not asked
    SetITerrainManager(previous);
    ShiftLightmapIndices(scene, 1, 1, 1, 1); // no terrain module: renderers only
    // A single entry also shows that neither of the two later calls reached this manager.
    EXPECT_EQ(terrain.calls, (std::vector<std::vector<int>>{{2, 1, 0, -3}}));
}
TEST(LightmapIndexShift, RenderersOfALoadedSceneAreRaisedByTheLightmapsAlreadyThere)
{
    gotest::EnsureGameObjectClasses();
    classtest::EnsureClasses<MeshRenderer>();
    struct Case
    {
        // The shifts are 3 for static and 2 for dynamic, with no start index. 0xFFFD is not
        // reserved, so it moves like any other: 65533 + 3 is 65536, which wraps to 0 in 16 bits.
        uint16_t staticIndex, dynamicIndex, expectedStatic, expectedDynamic;
    } cases[] = {{0, 0, 3, 2}, {4, 0xFFFE, 7, 0xFFFE}, {0xFFFF, 1, 0xFFFF, 3}, {0xFFFD, 0xFFFF, 0, 0xFFFF}};
    AwakeFromLoadQueue queue(kMemTempAlloc);
    std::vector<MeshRenderer*> renderers;
    for (const Case& c : cases)
    {
        // c is a reference into the array, so subtracting the array start gives the row number.
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        auto* renderer = static_cast<MeshRenderer*>(
            Object::Produce(MeshRenderer::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(renderer, nullptr);
        LightmapIndices indices;
        indices.indices[kStaticLightmap] = c.staticIndex;
        indices.indices[kDynamicLightmap] = c.dynamicIndex;
        renderer->SetLightmapIndices(indices);
        queue.Add(*renderer);
        renderers.push_back(renderer);
    }
    // Objects of other classes in the queue are left alone.
    Zelva::GameObject* other = gotest::NewGameObject("not a renderer");
    queue.Add(*other);

    PatchLightmapIndicesOfLoadedRenderers(queue, 3, 2);
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        EXPECT_EQ(renderers[i]->GetLightmapIndex(kStaticLightmap), cases[i].expectedStatic) << i;
        EXPECT_EQ(renderers[i]->GetLightmapIndex(kDynamicLightmap), cases[i].expectedDynamic) << i;
    }
    // With nothing loaded before, both shifts are zero and the index stays at the 3 from the first
    // patch; a repeated shift would give 6.
    PatchLightmapIndicesOfLoadedRenderers(queue, 0, 0);
    EXPECT_EQ(renderers[0]->GetLightmapIndex(kStaticLightmap), 3);
    // Destroyed only after the last patch, because the queue was filled with these same objects.
    for (MeshRenderer* renderer : renderers)
        Object::DestroySingleObject(renderer);
    Object::DestroySingleObject(other);
}
} // namespace
