#pragma once
// The canvas (class 223): the root of a tree of UI elements. Every canvas renderer below it
// belongs to the nearest canvas above it; a canvas below another is nested. Root canvases
// and nested canvases that override sorting are listed in the canvas registry; other nested
// canvases are listed in their parent and drawn at the place their content takes there.
// The canvas owns the render data that holds its renderers' records and the batch data its
// frame's build makes from them (CanvasBatchData.h); it fits itself to the screen in the
// screen-space modes and draws (overlay) or hands its batches to cameras. Main thread only.

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/UI/CanvasBatchData.h"
#include "Runtime/UI/UIRenderRecord.h"

#include <cstdint>
#include <string>
#include <vector>

class Camera;
class Transform;
namespace Zelva
{
class Material;
}

enum CanvasRenderMode
{
    kCanvasScreenSpaceOverlay = 0,
    kCanvasScreenSpaceCamera = 1,
    kCanvasWorldSpace = 2
};

class Canvas : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(Canvas, "Canvas", Behaviour, 223, false, true)
public:
    Canvas(MemLabelId label, ObjectCreationMode mode);
    ~Canvas() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    // Version 2, after Behaviour's fields: render mode, camera, plane distance, the four
    // flags, alignment, sorting layer ID and the 16-bit sorting order.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Registers the transform-changed and hierarchy-changed handlers for class 223.
    static void InitializeClass();
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Mends loaded data (scale factor, list place, root order, the RectTransform); sends no
    // message, since it runs before the scripts beside the canvas have woken.
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    CanvasRenderData& GetRenderData() { return m_RenderData; }
    const CanvasRenderData& GetRenderData() const { return m_RenderData; }
    CanvasBatchData& GetBatchData() { return m_BatchData; }
    const CanvasBatchData& GetBatchData() const { return m_BatchData; }

    // --- Settings and their effective values
    int GetOwnRenderMode() const { return m_RenderMode; }
    void SetOwnRenderModeInternal(int mode) { m_RenderMode = mode; }
    // On the root canvas: a different mode is stored and the root fitted (camera placed).
    void SetRenderMode(int mode);
    // The root's render mode; screen-space camera counts as overlay when the camera is gone.
    int GetEffectiveRenderMode() const;
    bool IsRootCanvas() const { return m_ParentCanvas == nullptr; }
    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    Canvas& GetRootCanvas();
    const Canvas& GetRootCanvas() const;
    // The nearest canvas, starting with this one, that is a root or overrides sorting.
    Canvas& GetSortingRoot();

    int16_t GetSortingOrder() const { return m_SortingOrder; }
    int16_t GetEffectiveSortingOrder() const;
    // Ignored for a nested canvas without override; sorts the root list for overlay.
    void SetSortingOrder(int16_t order);
    int GetEffectiveSortingLayerID() const;
    // Ignored for overlay canvases and for a nested canvas without override; an ID the tag
    // manager does not know becomes 0. A changed ID also caches its layer value.
    void SetSortingLayerID(int uniqueID);
    int16_t GetCachedSortingLayerValue() const { return m_CachedSortingLayerValue; }
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    void SetOverrideSorting(bool value);
    bool GetPixelPerfect() const { return m_PixelPerfect; }
    bool GetEffectivePixelPerfect() const;
    bool GetOverridePixelPerfect() const { return m_OverridePixelPerfect; }
    void SetOverridePixelPerfect(bool value) { m_OverridePixelPerfect = value; }
    bool GetReceivesEvents() const { return m_ReceivesEvents; }
    float GetPlaneDistance() const { return m_PlaneDistance; }
    void SetPlaneDistance(float distance);
    float GetScaleFactor() const { return GetRootCanvas().m_ScaleFactor; }
    // On the root: held at 0.0001 or more; an equal value or NaN changes nothing; a new value
    // fits the root and tells the subtree its dimensions changed.
    void SetScaleFactor(float factor);
    float GetReferencePixelsPerUnit() const { return GetRootCanvas().m_ReferencePixelsPerUnit; }
    void SetReferencePixelsPerUnit(float value);
    // When changed: stored, and the subtree told its dimensions changed.
    void SetPixelPerfect(bool value);
    PPtr<Camera> GetCamera() const { return GetRootCanvas().m_Camera; }
    void SetCamera(PPtr<Camera> camera);
    // Screen-space camera: the camera's pixel rect (the parent's for a nested canvas);
    // otherwise the whole screen.
    Rectf GetPixelRect() const;
    std::string GetSortingLayerName() const;
    void SetSortingLayerName(const std::string& name);

    // --- Batches (one frame's build and what draws it)
    // The canvas alpha: the groups between this canvas and its parent canvas times the
    // parent's cumulative alpha.
    float GetCumulativeAlpha() const;
    // The sorting root's geometry bounds with those of its nested canvases.
    const MinMaxAABB& GetTotalBounds();
    void InvalidateBounds();
    // Collects and applies queued updates when asked to, starts a batch build when the
    // geometry changed, then the same on the nested canvases.
    void UpdateBatches();
    // Hands the batches to the camera's (or the scene's) intermediate renderers; a marker
    // batch emits the next nested canvas. `force` also emits for an inactive camera.
    void EmitBatchRenderers(Camera* camera, uint16_t& counter, bool force);
    void EmitBatchRenderer(const CanvasBatch& batch, const Matrix4x4f& matrix, int layer, Camera* camera,
                           uint16_t counter);
    // Draws an overlay canvas over the finished frame, nested canvases at their markers.
    void DrawOverlay();
    void DrawBatch(const CanvasBatch& batch);
    const Matrix4x4f& GetOverlayProjection();
    // The sorting value of this canvas's renderers: layer value and order of its sorting
    // root, each + 32768, in the high and low halves.
    uint32_t GetPackedSortingValue();

    // --- Screen fitting (root canvases in screen space)
    void FitToScreen(bool placeCamera);
    void PlaceInFrontOfCamera(int& changeMask);
    void FollowCamera();

    // The material of UI elements without one: made on first use from the shader
    // "UI/Default", named "Default UI Material" with hide flags 61, then kept for the
    // process (made again only if something destroyed it). Text uses the same one.
    static Zelva::Material* GetDefaultCanvasMaterial();
    static Zelva::Material* GetDefaultCanvasTextMaterial() { return GetDefaultCanvasMaterial(); }

    // --- Hierarchy
    // Relinks the canvas under the nearest active and enabled canvas above it.
    void UpdateParent();
    // The root matrix = world-to-local matrix of the root canvas's transform.
    void UpdateRootMatrix();
    // Collects the records of the renderers this canvas owns, with one marker record for
    // each nested canvas at the place of its first renderer, and numbers absolute depths.
    void CollectRecords();
    const std::vector<Canvas*>& GetNestedCanvases() const { return m_NestedCanvases; }
    float GetNestedOrder() const { return m_NestedOrder; }

    void OnTransformChanged(int32_t mask);
    void OnCanvasHierarchyChanged();

private:
    void NumberDepths(int& counter);
    void AddNested(Canvas& nested);
    void RemoveNested(Canvas& nested);
    void AppendMarker(Canvas& nested);
    void CollectFrom(Transform& transform, int& counter);
    void BroadcastHierarchyChanged();
    void BroadcastDimensionsChanged();
    // This canvas's geometry bounds with its nested canvases' own totals.
    const MinMaxAABB& GetOwnTotalBounds();
    // Drops this canvas from every renderer below that still names it.
    void ReleaseRenderers();

    int m_RenderMode = kCanvasWorldSpace;
    PPtr<Camera> m_Camera;
    Matrix4x4f m_OverlayProjection = Matrix4x4f::identity;
    CanvasRenderData m_RenderData;
    Canvas* m_ParentCanvas = nullptr;
    float m_NestedOrder = 0.0f;
    float m_ScaleFactor = 1.0f;
    float m_ReferencePixelsPerUnit = 100.0f;
    bool m_PixelPerfect = false;
    bool m_OverridePixelPerfect = false;
    bool m_ReceivesEvents = true;
    float m_PlaneDistance = 100.0f;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    bool m_OverrideSorting = false;
    MinMaxAABB m_TotalBounds;
    bool m_TotalBoundsStale = true;
    int16_t m_CachedSortingLayerValue = 0;
    std::vector<Canvas*> m_NestedCanvases;
    CanvasBatchData m_BatchData;
};

// Sorting layer value and order packed as the intermediate renderers sort them.
uint32_t PackCanvasSortingValue(int layerValue, int order);

// The nearest canvas at or above the game object, or null.
Canvas* FindNearestCanvas(const Zelva::GameObject& go);

// Puts the canvas's class callbacks into the class registry.
void RegisterCanvasClass();
