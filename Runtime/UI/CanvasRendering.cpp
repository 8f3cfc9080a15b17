// The canvas's per-frame build and its drawing: overlay canvases draw themselves over the
// finished frame, the others hand one intermediate renderer per batch to the cameras.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Rendering/IntermediateRenderers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Meshes/IntermediateRenderer.h"
#include "Runtime/Objects/GameManagers/TagManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRegistry.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"

#include <cmath>

namespace
{
// Null when the canvas has no game object; callers have to handle that.
Transform* CanvasTransform(const Canvas& canvas)
{
    Zelva::GameObject* go = canvas.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponentTransform() : nullptr;
}

// Nested canvases use the root's matrix as well, because batch geometry is kept in root canvas
// space and not in the space of the canvas that owns the batch.
Matrix4x4f RootLocalToWorld(const Canvas& canvas)
{
    Transform* transform = CanvasTransform(canvas.GetRootCanvas());
    return transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
}
} // namespace

// The layer takes the upper 16 bits and the order the lower 16, each moved from -32768..32767 to
// 0..65535 so that an unsigned comparison puts negative values first. Layer 0 with order 0 gives
// 0x80008000; layer 1 with order -1 gives 0x80017FFF, still above layer 0 with order 32767
// (0x8000FFFF). An order outside that range would carry into the layer's bits.
uint32_t PackCanvasSortingValue(int layerValue, int order)
{
    return (uint32_t(layerValue + 32768) << 16) + uint32_t(order + 32768);
}

// Recurses to the outermost canvas first; each level passes its result down as the inherited
// alpha, and a canvas without parent starts from 1.
float Canvas::GetCumulativeAlpha() const
{
    const float inherited = m_ParentCanvas != nullptr ? m_ParentCanvas->GetCumulativeAlpha() : 1.0f;
    const Transform* parentTransform = m_ParentCanvas != nullptr ? CanvasTransform(*m_ParentCanvas) : nullptr;
    return CalculateGroupAlpha(CanvasTransform(*this), parentTransform, inherited);
}

// A parent's total contains the totals of its nested canvases, so the whole chain upwards goes
// stale. A parent left out would keep returning a box around the old nested geometry.
void Canvas::InvalidateBounds()
{
    for (Canvas* canvas = this; canvas != nullptr; canvas = canvas->m_ParentCanvas)
        canvas->m_TotalBoundsStale = true;
}

const MinMaxAABB& Canvas::GetTotalBounds()
{
    return GetSortingRoot().GetOwnTotalBounds();
}

// Cached until InvalidateBounds marks it. The recursion refreshes just those nested canvases that
// are stale themselves; the others return their stored box.
const MinMaxAABB& Canvas::GetOwnTotalBounds()
{
    if (m_TotalBoundsStale)
    {
        m_TotalBounds = m_BatchData.GetGeometryBounds();
        for (Canvas* nested : m_NestedCanvases)
        {
            const MinMaxAABB& inner = nested->GetOwnTotalBounds();
            // A nested canvas without geometry has no valid box, and its corners must not enter
            // the sum.
            if (inner.IsValid())
            {
                m_TotalBounds.Encapsulate(inner.GetMin());
                m_TotalBounds.Encapsulate(inner.GetMax());
            }
        }
        m_TotalBoundsStale = false;
    }
    return m_TotalBounds;
}

// Brings this canvas up to date before its nested ones. Records are collected first, then queued
// updates are applied to them, and the dirty flag is tested last, so a change made by either step
// is built in the same call.
void Canvas::UpdateBatches()
{
    // The previous build still reads the records: it ends before any record changes.
    m_BatchData.Finish();
    const float alpha = GetCumulativeAlpha();
    if (m_RenderData.HasFlags(CanvasRenderData::kCanvasRecollect))
        CollectRecords();
    GetCanvasRegistry().ApplyQueuedUpdates(this);
    if (m_RenderData.HasFlags(CanvasRenderData::kCanvasGeometryDirty))
    {
        const dynamic_array<UIRenderRecord>& records = m_RenderData.GetRecords();
        // A fully transparent canvas schedules a build of 0 records, which leaves no batches at
        // all, instead of keeping the previous ones.
        m_BatchData.ScheduleBatchBuild(alpha > 0.0f ? int(records.size()) : 0, records.data(), alpha,
                                       m_RenderData.GetVertexTotal(), m_RenderData.GetIndexTotal());
        m_RenderData.ClearFlags(CanvasRenderData::kCanvasGeometryDirty);
        InvalidateBounds();
    }
    // A copy: a nested canvas's update may reach script-visible state.
    const std::vector<Canvas*> nested = m_NestedCanvases;
    for (Canvas* child : nested)
        child->UpdateBatches();
}

// Layer and order come from the sorting root, so all canvases below it share one value. Without a
// tag manager the layer counts as 0.
uint32_t Canvas::GetPackedSortingValue()
{
    Canvas& root = GetSortingRoot();
    const TagManager* tags = GetTagManager();
    const int layerValue =
        tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(root.GetEffectiveSortingLayerID()) : 0;
    return PackCanvasSortingValue(layerValue, root.GetEffectiveSortingOrder());
}

// Walks the batches in draw order and descends into a nested canvas where its marker stands, so
// nested content lands between the parent's batches. With force set, or without a camera, the
// camera's state is not asked.
void Canvas::EmitBatchRenderers(Camera* camera, uint16_t& counter, bool force)
{
    m_BatchData.Finish();
    if (!force && camera != nullptr && !(camera->IsActive() && camera->GetEnabled()))
        return;
    const Zelva::GameObject* go = GetGameObjectPtr();
    const int layer = go != nullptr ? int(go->GetLayer()) : 0;
    const Matrix4x4f matrix = RootLocalToWorld(*this);
    size_t nextNested = 0;
    for (const CanvasBatch& batch : m_BatchData.GetBatches())
    {
        // Markers carry no reference to their canvas: the n-th marker stands for the n-th entry of
        // m_NestedCanvases, so both must keep the same order.
        if (batch.nestedCanvasMarker && nextNested < m_NestedCanvases.size())
        {
            m_NestedCanvases[nextNested++]->EmitBatchRenderers(camera, counter, force);
            continue;
        }
        // Passed by reference through the recursion, so numbering runs on across nested canvases.
        // A batch, a marker with two batches inside and another batch get 1, 2, 3 and 4 from a
        // counter of 0; the marker takes no number.
        ++counter;
        EmitBatchRenderer(batch, matrix, layer, camera, counter);
    }
}

void Canvas::EmitBatchRenderer(const CanvasBatch& batch, const Matrix4x4f& matrix, int layer, Camera* camera,
                               uint16_t counter)
{
    // The box covers the whole sorting root and not just this batch, so its batches all get the
    // same bounds.
    const MinMaxAABB& bounds = GetTotalBounds();
    const Vector3f& min = bounds.GetMin();
    const Vector3f& max = bounds.GetMax();
    // An empty box has its minimum at +infinity or its maximum at -infinity; centre and extent
    // computed from it would not be finite numbers.
    if ((std::isinf(min.x) && min.x > 0 && std::isinf(min.y) && min.y > 0 && std::isinf(min.z) &&
         min.z > 0) ||
        (std::isinf(max.x) && max.x < 0 && std::isinf(max.y) && max.y < 0 && std::isinf(max.z) && max.z < 0))
        return;
    const AABB box((min + max) * 0.5f, (max - min) * 0.5f);
    CanvasBatchIntermediateRenderer* renderer = AddCanvasBatchIntermediateRenderer(
        m_BatchData.GetVertexBuffer(), m_BatchData.GetVertexDeclaration(),
        uint32_t(m_BatchData.GetVertexStride()), m_BatchData.GetIndexBuffer(), matrix, counter, box,
        PPtr<Material>::FromInstanceID(batch.materialID), layer, kShadowCastingOff, false, camera);
    if (renderer == nullptr)
        return;
    renderer->SetGlobalLayeringData(GetPackedSortingValue());
    const dynamic_array<CanvasSubBatch>& subBatches = m_BatchData.GetSubBatches();
    for (int i = 0; i < batch.subBatchCount; ++i)
    {
        const CanvasSubBatch& sub = subBatches[size_t(batch.firstSubBatch + i)];
        renderer->AddSubBatch(sub.range, sub.properties);
    }
}

// Combines pixel projection and root matrix, recomputed on each call. The reference points at a
// member that the next call overwrites.
const Matrix4x4f& Canvas::GetOverlayProjection()
{
    ScreenManager* screen = GetScreenManagerPtr();
    const float width = screen != nullptr ? float(screen->GetWidth()) : 0.0f;
    const float height = screen != nullptr ? float(screen->GetHeight()) : 0.0f;
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, width, 0.0f, height, -1000.0f, 1000.0f);
    const Matrix4x4f root = RootLocalToWorld(*this);
    // The root matrix is applied to a vertex first, then the projection.
    MultiplyMatrices4x4(&ortho, &root, &m_OverlayProjection);
    return m_OverlayProjection;
}

void Canvas::DrawOverlay()
{
    m_BatchData.Finish();
    size_t nextNested = 0;
    for (const CanvasBatch& batch : m_BatchData.GetBatches())
    {
        if (batch.nestedCanvasMarker && nextNested < m_NestedCanvases.size())
        {
            m_NestedCanvases[nextNested++]->DrawOverlay();
            continue;
        }
        if (!IsGfxDevice())
            continue;
        GfxDevice& device = GetGfxDevice();
        // Set again for each batch, so state left by a nested canvas or an earlier material does
        // not matter. World and view stay identity because the projection already contains the
        // root's matrix.
        device.SetProjectionMatrix(GetOverlayProjection());
        device.SetWorldMatrix(Matrix4x4f::identity);
        device.SetViewMatrix(Matrix4x4f::identity);
        DrawBatch(batch);
    }
}

// Draws all sub-batches in one pass before the next pass begins. A material that is gone or has no
// shader draws nothing.
void Canvas::DrawBatch(const CanvasBatch& batch)
{
    Zelva::Material* material = PPtr<Zelva::Material>::FromInstanceID(batch.materialID);
    if (material == nullptr || !IsGfxDevice())
        return;
    if (material->GetShader() == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    const dynamic_array<CanvasSubBatch>& subBatches = m_BatchData.GetSubBatches();
    const int passes = material->GetPassCount();
    for (int pass = 0; pass < passes; ++pass)
    {
        const ChannelAssigns* channels =
            material->SetPassSlow(pass, context, GetGlobalPassKeywords(), 0, false);
        // No channels means that this pass has nothing to draw with; the later passes are still
        // tried.
        if (channels == nullptr)
            continue;
        for (int i = 0; i < batch.subBatchCount; ++i)
        {
            if (m_BatchData.GetVertexBuffer() == nullptr || m_BatchData.GetIndexBuffer() == nullptr)
                continue;
            const CanvasSubBatch& sub = subBatches[size_t(batch.firstSubBatch + i)];
            if (sub.properties != nullptr)
                device.SetMaterialProperties(*sub.properties);
            VertexStreamSource stream;
            stream.buffer = m_BatchData.GetVertexBuffer();
            stream.stride = uint32_t(m_BatchData.GetVertexStride());
            device.DrawBuffers(m_BatchData.GetIndexBuffer(), &stream, 1, &sub.range, 1,
                               m_BatchData.GetVertexDeclaration(), *channels);
        }
    }
}
