#pragma once
// The canvas renderer (class 222): what one UI element draws (mesh, colour, up to five
// materials, a texture, an optional clip rectangle and an optional pop draw issued after the
// element's children). It draws nothing itself: the nearest canvas keeps its records. Every
// change only sets dirty bits and queues the renderer in the canvas registry; SyncRecords
// brings the records up to date once per frame. Main thread only.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/UI/UIRenderRecord.h"

#include <cstdint>

class Canvas;
class Texture;
namespace Zelva
{
class Material;
}

// Pending record updates of a renderer.
enum UIDirtyBits : uint16_t
{
    kUIDirtyWorldBounds = 0x001,
    kUIDirtyTransform = 0x002,
    kUIDirtyLocalBounds = 0x004,
    kUIDirtyMaterials = 0x008,
    kUIDirtyClipping = 0x010,
    kUIDirtyMesh = 0x020,
    kUIDirtyColor = 0x040,
    kUIDirtyGroupAlpha = 0x080,
    kUIDirtyRecordIndex = 0x100,
    kUIDirtyCull = 0x200,
    // Applied even while the game object is inactive.
    kUIDirtyEvenIfInactive = 0x400,
    // The world bounds, transform and clipping updates also mark the canvas geometry dirty.
    kUIDirtyMarksGeometry = 0x800
};

class CanvasRenderer : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(CanvasRenderer, "CanvasRenderer", Zelva::Component, 222, false, true)
public:
    CanvasRenderer(MemLabelId label, ObjectCreationMode mode);
    ~CanvasRenderer() override;

    // The stored form is the component base only.
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Registers the transform-changed and canvas-group-changed handlers for class 222.
    static void InitializeClass();
    void MainThreadCleanup() override;
    // Outside a load from disk, an active renderer without a record asks its canvas to
    // collect again.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;

    // --- Script-visible state
    // Stores the colour and queues, also when it is unchanged.
    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    float GetAlpha() const { return m_Color.a; }
    void SetAlpha(float alpha);

    void EnableRectClipping(const float rect[4]);
    void DisableRectClipping();
    bool HasRectClipping() const { return m_HasRectClipping; }
    const float* GetClipRect() const { return m_ClipRect; }

    bool HasPopInstruction() const { return m_HasPopInstruction; }
    void SetHasPopInstruction(bool pop);

    int GetMaterialCount() const { return static_cast<int>(m_Materials.size()); }
    void SetMaterialCount(int count);
    int GetPopMaterialCount() const { return static_cast<int>(m_PopMaterials.size()); }
    void SetPopMaterialCount(int count);
    // An index not below the count logs "Failed setting material. Index is out of bounds."
    // and changes nothing.
    void SetMaterial(PPtr<Zelva::Material> material, int index);
    void SetPopMaterial(PPtr<Zelva::Material> material, int index);
    // Null for an index not below the count.
    PPtr<Zelva::Material> GetMaterial(int index) const;
    PPtr<Zelva::Material> GetPopMaterial(int index) const;

    void SetTexture(Texture* texture);
    TextureID GetTextureID() const { return m_TextureID; }
    bool IsTextureAlphaOnly() const { return m_TextureIsAlphaOnly; }

    // Takes a reference on the mesh's shared data (null drops it) and copies its bounds and
    // sub-mesh records.
    void SetMesh(Mesh* mesh);
    void Clear();

    bool GetCull() const { return m_Cull; }
    void SetCull(bool cull);

    // The main slot's record index, or -1 when unattached.
    int GetRelativeDepth() const { return m_MainSlot.IsAttached() ? m_MainSlot.recordIndex : -1; }
    int GetAbsoluteDepth() const { return m_MainSlot.IsAttached() ? m_MainSlot.absoluteDepth : -1; }
    bool HasMoved() const
    {
        return (m_DirtyBits & (kUIDirtyWorldBounds | kUIDirtyTransform | kUIDirtyLocalBounds |
                               kUIDirtyEvenIfInactive)) != 0;
    }
    // The renderer keeps no mask state.
    bool IsMask() const { return false; }

    // --- Used by the canvas
    // Adds the main record (or the pop record) to the canvas's render data; null does nothing.
    void AttachToCanvas(Canvas* canvas, bool pop);
    // Applies the pending bits to the records (postponed while the game object is inactive,
    // unless kUIDirtyEvenIfInactive is set).
    void SyncRecords();
    // Forgets the canvas without touching it (the canvas is being destroyed).
    void ForgetCanvas(Canvas* canvas);
    void OnCanvasGroupChanged();
    // The transform-changed handler's work; the mask holds the transform's change bits.
    void OnTransformChanged(int32_t mask);

    // The canvas above has just moved: the next notification passed down from a parent
    // updates only the bounds and matrix (see OnTransformChanged).
    void SetCanvasMovedPending() { m_CanvasMovedPending = true; }
    Canvas* GetCanvas() const { return m_Canvas; }
    uint16_t GetDirtyBits() const { return m_DirtyBits; }
    int GetVertexCount() const { return m_VertexCount; }
    int GetIndexCount() const { return m_IndexCount; }
    const UIRecordSlot& GetMainSlot() const { return m_MainSlot; }
    const UIRecordSlot& GetPopSlot() const { return m_PopSlot; }
    const dynamic_array<SubMesh>& GetSubMeshes() const { return m_SubMeshes; }
    const MinMaxAABB& GetLocalBounds() const { return m_LocalBounds; }

private:
    void MarkAndQueue(uint16_t bits);
    void UpdateGeometryCounts();
    void ApplyBits(uint16_t bits, UIRecordSlot& slot, bool pop);
    static void SetMaterialIn(dynamic_array<PPtr<Zelva::Material>>& list, PPtr<Zelva::Material> material,
                              int index, CanvasRenderer& renderer);
    static void ResizeMaterials(dynamic_array<PPtr<Zelva::Material>>& list, int count,
                                CanvasRenderer& renderer);

    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    // One reference, or null.
    SharedMeshGeometry* m_MeshData = nullptr;
    MinMaxAABB m_LocalBounds;
    dynamic_array<SubMesh> m_SubMeshes{kMemDynamicArray};
    dynamic_array<PPtr<Zelva::Material>> m_Materials{kMemDynamicArray};
    dynamic_array<PPtr<Zelva::Material>> m_PopMaterials{kMemDynamicArray};
    TextureID m_TextureID = 0;
    bool m_TextureIsAlphaOnly = false;
    uint16_t m_DirtyBits = 0;
    bool m_Cull = false;
    bool m_HasRectClipping = false;
    float m_ClipRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool m_HasPopInstruction = false;
    Canvas* m_Canvas = nullptr;
    int m_VertexCount = 0;
    int m_IndexCount = 0;
    bool m_CanvasMovedPending = false;
    UIRecordSlot m_MainSlot;
    UIRecordSlot m_PopSlot;
};

// Puts the canvas renderer's class callbacks into the class registry.
void RegisterCanvasRendererClass();
