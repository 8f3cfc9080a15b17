/*
 * Builds mesh and canvas-batch renderers, puts them in a camera's queue or the global one, and
 * destroys them when that queue is cleared. Creation runs in a fixed order: allocate, initialise,
 * then queue, because queueing reads the layer and world box once and stores them beside the
 * pointer. The queue owns what it receives, so a returned pointer is valid only until its queue is
 * cleared or destroyed.
 */
#include "Runtime/Rendering/IntermediateRenderers.h"

#include "Runtime/Rendering/CameraView.h"
#include "Runtime/Meshes/IntermediateRenderer.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
IntermediateRenderers& QueueFor(CameraView* camera)
{
    return camera != nullptr ? camera->GetIntermediateRenderers() : GetGlobalIntermediateRenderers();
}
} // namespace

IntermediateRenderers::IntermediateRenderers()
    : m_Nodes(MemLabelId(kMemRendererId)), m_Bounds(MemLabelId(kMemRendererId))
{
}

IntermediateRenderers::~IntermediateRenderers()
{
    Clear(0);
}

void IntermediateRenderers::Add(IntermediateRenderer* renderer)
{
    if (renderer == nullptr)
        return;
    SceneNode node;
    node.renderer = renderer;
    node.layer = renderer->GetLayer();
    node.occlusionIndex = -1;
    AABB bounds;
    // The box is a snapshot: a renderer that moves after being queued is still culled with this
    // one.
    renderer->GetWorldAABB(bounds);
    // Both arrays grow together, so index i means the same renderer in each; GetCullData passes
    // one count for the two.
    m_Nodes.push_back(node);
    m_Bounds.push_back(bounds);
}

void IntermediateRenderers::Clear(int firstIndex)
{
    if (firstIndex < 0)
        firstIndex = 0;
    // An index at or past the end must return here, since the resize below would otherwise grow
    // the arrays with uninitialised entries.
    const int count = GetRendererCount();
    if (firstIndex >= count)
        return;
    // The downcast holds because Add accepts nothing but IntermediateRenderer. With 5 queued and
    // firstIndex 2, entries 2, 3 and 4 are destroyed and both arrays shrink to 2.
    for (int i = firstIndex; i < count; ++i)
        delete static_cast<IntermediateRenderer*>(m_Nodes[size_t(i)].renderer);
    m_Nodes.resize_uninitialized(size_t(firstIndex));
    m_Bounds.resize_uninitialized(size_t(firstIndex));
}

// The result borrows the arrays' storage, so a later Add or Clear on this queue can leave it
// stale.
RendererCullData IntermediateRenderers::GetCullData() const
{
    RendererCullData data;
    data.nodes = m_Nodes.data();
    data.bounds = m_Bounds.data();
    data.count = GetRendererCount();
    return data;
}

IntermediateRenderers& GetGlobalIntermediateRenderers()
{
    return GetRendererScene().GetIntermediateRenderers();
}

MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh,
                                                      PPtr<Material> material, int layer,
                                                      ShadowCastingMode castShadows, bool receiveShadows,
                                                      int subMeshIndex, CameraView* camera)
{
    const AABB bounds =
        mesh != nullptr ? mesh->GetLocalAABB() : AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    return AddMeshIntermediateRendererWithBounds(matrix, mesh, bounds, material, layer, castShadows,
                                                 receiveShadows, subMeshIndex, camera);
}

MeshIntermediateRenderer* AddMeshIntermediateRendererWithBounds(const Matrix4x4f& matrix, Mesh* mesh,
                                                                const AABB& bounds, PPtr<Material> material,
                                                                int layer, ShadowCastingMode castShadows,
                                                                bool receiveShadows, int subMeshIndex,
                                                                CameraView* camera)
{
    MeshIntermediateRenderer* renderer = new MeshIntermediateRenderer();
    renderer->Initialize(matrix, mesh, bounds, material, layer, castShadows, receiveShadows, subMeshIndex);
    QueueFor(camera).Add(renderer);
    return renderer;
}

CanvasBatchIntermediateRenderer* AddCanvasBatchIntermediateRenderer(
    VertexBuffer* vertexBuffer, VertexDeclaration* declaration, uint32_t stride, IndexBuffer* indexBuffer,
    const Matrix4x4f& matrix, uint16_t distanceSortPriority, const AABB& bounds, PPtr<Material> material,
    int layer, ShadowCastingMode castShadows, bool receiveShadows, CameraView* camera)
{
    CanvasBatchIntermediateRenderer* renderer = new CanvasBatchIntermediateRenderer();
    renderer->Initialize(vertexBuffer, declaration, stride, indexBuffer, matrix, distanceSortPriority, bounds,
                         material, layer, castShadows, receiveShadows);
    QueueFor(camera).Add(renderer);
    return renderer;
}

// Ownership passes to the queue, which frees with delete: the renderer must come from new and be
// queued only once.
void AddIntermediateRenderer(IntermediateRenderer* renderer, CameraView* camera)
{
    QueueFor(camera).Add(renderer);
}
