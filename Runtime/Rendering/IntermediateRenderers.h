#pragma once
// The queue of one-frame renderers of a camera (or the renderer scene's global queue): scene
// nodes and world bounds kept in step, culled as one renderer list, owned until cleared.

#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/BaseRenderer.h"

#include <cstdint>

class CameraView;
class IndexBuffer;
class IntermediateRenderer;
class Mesh;
class MeshIntermediateRenderer;
class CanvasBatchIntermediateRenderer;
class VertexBuffer;
class VertexDeclaration;

class IntermediateRenderers
{
public:
    IntermediateRenderers();
    // Destroys what is still queued.
    ~IntermediateRenderers();
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    // Appends {renderer, its layer} and its world bounds.
    void Add(IntermediateRenderer* renderer);
    // Destroys the renderers from firstIndex on; the first firstIndex stay as they are.
    void Clear(int firstIndex = 0);

    int GetRendererCount() const { return int(m_Nodes.size()); }
    const SceneNode* GetSceneNodes() const { return m_Nodes.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    // The queue as a renderer list of the scene culling.
    RendererCullData GetCullData() const;

private:
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
};

// The renderer scene's global queue (drawn by every camera, cleared once per frame by
// RendererScene::ClearFrameRenderers).
IntermediateRenderers& GetGlobalIntermediateRenderers();

// Queues a sub-mesh draw on the camera (null: the global queue). A null mesh queues a zero box
// at the matrix's translation, which draws nothing.
MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh,
                                                      PPtr<Material> material, int layer,
                                                      ShadowCastingMode castShadows, bool receiveShadows,
                                                      int subMeshIndex, CameraView* camera);
MeshIntermediateRenderer* AddMeshIntermediateRendererWithBounds(const Matrix4x4f& matrix, Mesh* mesh,
                                                                const AABB& bounds, PPtr<Material> material,
                                                                int layer, ShadowCastingMode castShadows,
                                                                bool receiveShadows, int subMeshIndex,
                                                                CameraView* camera);
// The caller adds the sub-batches afterwards.
CanvasBatchIntermediateRenderer* AddCanvasBatchIntermediateRenderer(
    VertexBuffer* vertexBuffer, VertexDeclaration* declaration, uint32_t stride, IndexBuffer* indexBuffer,
    const Matrix4x4f& matrix, uint16_t distanceSortPriority, const AABB& bounds, PPtr<Material> material,
    int layer, ShadowCastingMode castShadows, bool receiveShadows, CameraView* camera);
// Queues an already initialised renderer.
void AddIntermediateRenderer(IntermediateRenderer* renderer, CameraView* camera);
