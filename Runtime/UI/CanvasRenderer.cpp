/*
 * Holds what one UI element draws with and copies it into the render records of its canvas.
 * Setters change only the renderer's own fields, set dirty bits and queue it with the canvas
 * registry; SyncRecords later turns the bits into record updates through ApplyBits. Changes to
 * which records exist, or to their order, flag the canvas for a recollect instead. An element has
 * a main record and may have a second, pop record, and both are filled from the same bits. The
 * renderer and each record hold their own reference to the mesh data.
 */
#include "Runtime/UI/CanvasRenderer.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Objects/BaseClasses/GameObjectSearches.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRegistry.h"

#include <algorithm>
#include <cmath>

namespace
{
// Change mask bits of a transform notification.
// Each parent canvas from the first upward is marked, up to the first that already holds
// records (that one draws the change; the ones above it see only its marker).
void MarkAncestorsForRecollect(Canvas& canvas)
{
    // Starts at the parent; callers flag the canvas itself. An ancestor without records does not
    // stop the walk, since it has nothing to draw the change with.
    for (Canvas* parent = canvas.GetParentCanvas(); parent != nullptr; parent = parent->GetParentCanvas())
    {
        parent->GetRenderData().SetFlags(CanvasRenderData::kCanvasRecollect);
        if (!parent->GetRenderData().GetRecords().empty())
            break;
    }
}

// Largest distance from the canvas plane, in canvas space, at which an element still counts as
// flat.
const float kFlatTolerance = 0.001f;

void CanvasRendererTransformChangedHandler(void* receiver, int, MessageData& data)
{
    static_cast<CanvasRenderer*>(receiver)->OnTransformChanged(data.GetInt());
}

void CanvasRendererGroupChangedHandler(void* receiver, int, MessageData&)
{
    static_cast<CanvasRenderer*>(receiver)->OnCanvasGroupChanged();
}

void RegisterCanvasRendererClassOnly()
{
    CanvasRenderer::RegisterClass();
}

// Records have room for kUIRecordMaxMaterials entries, so sub-meshes and materials beyond that are
// left out of them.
int ClampedRecordCount(size_t count)
{
    return static_cast<int>(std::min<size_t>(count, kUIRecordMaxMaterials));
}
} // namespace

void RegisterCanvasRendererClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterInitializeClassCallback(CanvasRenderer::GetClassIDStatic(), &RegisterCanvasRendererClassOnly,
                                    &CanvasRenderer::InitializeClass, nullptr, nullptr);
}

CanvasRenderer::CanvasRenderer(MemLabelId label, ObjectCreationMode mode) : Zelva::Component(label, mode) {}

CanvasRenderer::~CanvasRenderer()
{
    // Already null if MainThreadCleanup ran, because Clear drops the mesh there.
    if (m_MeshData != nullptr)
        m_MeshData->Release();
}

void CanvasRenderer::InitializeClass()
{
    Zelva::GameObject::RegisterMessageHandler(CanvasRenderer::GetClassIDStatic(), kTransformChanged,
                                              &CanvasRendererTransformChangedHandler, kMessageParamInt);
    Zelva::GameObject::RegisterMessageHandler(CanvasRenderer::GetClassIDStatic(), kCanvasGroupChanged,
                                              &CanvasRendererGroupChangedHandler, 0);
}

template <class TransferFunction> void CanvasRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(CanvasRenderer)

void CanvasRenderer::MarkAndQueue(uint16_t bits)
{
    // Bits add up until SyncRecords clears them, so several changes in a frame cost one update.
    // Without a canvas nothing is queued, but the bits are kept for when one is attached.
    m_DirtyBits = static_cast<uint16_t>(m_DirtyBits | bits);
    GetCanvasRegistry().QueueRendererUpdate(m_Canvas, this);
}

void CanvasRenderer::MainThreadCleanup()
{
    // The canvas's build in flight reads this renderer's records.
    if (m_Canvas != nullptr && (m_MainSlot.IsAttached() || m_PopSlot.IsAttached()))
        m_Canvas->GetBatchData().Finish();
    // Detaching follows the Finish above, so the build is done with the records before they go.
    if (m_MainSlot.IsAttached())
        m_MainSlot.renderData->DetachSlot(m_MainSlot);
    if (m_PopSlot.IsAttached())
        m_PopSlot.renderData->DetachSlot(m_PopSlot);
    Clear();
    // Has to come after Clear, whose setters queue this renderer again; otherwise the registry
    // would keep a pointer to a destroyed object.
    GetCanvasRegistry().DequeueRenderer(m_Canvas, this);
    Zelva::Component::MainThreadCleanup();
}

void CanvasRenderer::CheckConsistency()
{
    Zelva::Component::CheckConsistency();
    if (m_MainSlot.IsAttached())
        m_MainSlot.renderData->SetFlags(CanvasRenderData::kCanvasRecollect);
}

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    // There is no equality test here, so every call marks the geometry, even one with the same
    // colour.
    MarkAndQueue(kUIDirtyColor | kUIDirtyMarksGeometry);
}

void CanvasRenderer::SetAlpha(float alpha)
{
    ColorRGBAf color = m_Color;
    color.a = alpha;
    SetColor(color);
}

void CanvasRenderer::EnableRectClipping(const float rect[4])
{
    // The stored rectangle outlives DisableRectClipping, so an equal one counts as unchanged only
    // while clipping is on.
    if (m_HasRectClipping && std::equal(rect, rect + 4, m_ClipRect))
        return;
    std::copy(rect, rect + 4, m_ClipRect);
    m_HasRectClipping = true;
    MarkAndQueue(kUIDirtyClipping | kUIDirtyMarksGeometry);
}

void CanvasRenderer::DisableRectClipping()
{
    if (!m_HasRectClipping)
        return;
    m_HasRectClipping = false;
    MarkAndQueue(kUIDirtyClipping | kUIDirtyMarksGeometry);
}

void CanvasRenderer::SetHasPopInstruction(bool pop)
{
    if (pop == m_HasPopInstruction)
        return;
    m_HasPopInstruction = pop;
    // The flag decides whether a second record is wanted, which a dirty bit on existing records
    // cannot express, so the canvas has to collect again.
    if (m_Canvas != nullptr)
        m_Canvas->GetRenderData().SetFlags(CanvasRenderData::kCanvasRecollect);
}

void CanvasRenderer::ResizeMaterials(dynamic_array<PPtr<Zelva::Material>>& list, int count,
                                     CanvasRenderer& renderer)
{
    // A negative count is treated as zero. Growing adds null materials and keeps the existing
    // ones.
    const size_t size = static_cast<size_t>(std::max(count, 0));
    if (size == list.size())
        return;
    list.resize_initialized(size, PPtr<Zelva::Material>());
    renderer.MarkAndQueue(kUIDirtyMaterials | kUIDirtyMarksGeometry);
}

void CanvasRenderer::SetMaterialCount(int count)
{
    ResizeMaterials(m_Materials, count, *this);
}

void CanvasRenderer::SetPopMaterialCount(int count)
{
    ResizeMaterials(m_PopMaterials, count, *this);
}

void CanvasRenderer::SetMaterialIn(dynamic_array<PPtr<Zelva::Material>>& list, PPtr<Zelva::Material> material,
                                   int index, CanvasRenderer& renderer)
{
    if (index < 0 || static_cast<size_t>(index) >= list.size())
    {
        ZELVA_LOG_AT_LINE("Failed setting material. Index is out of bounds.", 0, 1, 0);
        return;
    }
    // Compared before the slot is overwritten, so that setting the same material again does not
    // cause a geometry rebuild.
    const bool changed = list[static_cast<size_t>(index)].GetInstanceID() != material.GetInstanceID();
    list[static_cast<size_t>(index)] = material;
    if (changed)
        renderer.MarkAndQueue(kUIDirtyMaterials | kUIDirtyMarksGeometry);
}

void CanvasRenderer::SetMaterial(PPtr<Zelva::Material> material, int index)
{
    SetMaterialIn(m_Materials, material, index, *this);
}

void CanvasRenderer::SetPopMaterial(PPtr<Zelva::Material> material, int index)
{
    SetMaterialIn(m_PopMaterials, material, index, *this);
}

PPtr<Zelva::Material> CanvasRenderer::GetMaterial(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_Materials.size())
        return PPtr<Zelva::Material>();
    return m_Materials[static_cast<size_t>(index)];
}

PPtr<Zelva::Material> CanvasRenderer::GetPopMaterial(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_PopMaterials.size())
        return PPtr<Zelva::Material>();
    return m_PopMaterials[static_cast<size_t>(index)];
}

void CanvasRenderer::SetTexture(Texture* texture)
{
    const TextureID id = texture != nullptr ? texture->GetTextureID() : 0;
    // Only a 2D texture stored with the one-channel alpha format is alpha-only.
    bool alphaOnly = false;
    if (texture != nullptr && texture->GetClassID() == Texture2D::GetClassIDStatic())
        alphaOnly = static_cast<Texture2D*>(texture)->GetTextureFormat() == kTexFormatAlpha8;
    // The alpha-only flag is part of the test because records carry it beside the ID, and either
    // one can change alone.
    if (id == m_TextureID && alphaOnly == m_TextureIsAlphaOnly)
        return;
    m_TextureID = id;
    m_TextureIsAlphaOnly = alphaOnly;
    MarkAndQueue(kUIDirtyMaterials | kUIDirtyMarksGeometry);
}

void CanvasRenderer::SetMesh(Mesh* mesh)
{
    // The renderer owns one reference to the shared mesh data; it is given back here or in the
    // destructor.
    if (m_MeshData != nullptr)
        m_MeshData->Release();
    m_MeshData = nullptr;
    m_SubMeshes.clear();
    m_LocalBounds.Init();
    if (mesh != nullptr)
    {
        m_MeshData = mesh->AcquireSharedMeshData();
        const AABB& bounds = mesh->GetLocalAABB();
        m_LocalBounds =
            MinMaxAABB(bounds.GetCenter() - bounds.GetExtent(), bounds.GetCenter() + bounds.GetExtent());
        // The sub-meshes are copied, so later changes to the mesh's list show only after another
        // SetMesh.
        for (const SubMesh& subMesh : mesh->GetSubMeshes())
            m_SubMeshes.push_back(subMesh);
    }
    // The geometry-marking bit is not needed, since ApplyBits marks the geometry for a mesh change
    // in any case.
    MarkAndQueue(kUIDirtyWorldBounds | kUIDirtyLocalBounds | kUIDirtyMesh);
}

void CanvasRenderer::Clear()
{
    SetMesh(nullptr);
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    SetMaterialCount(0);
    if (m_TextureID != 0 || m_TextureIsAlphaOnly)
    {
        m_TextureID = 0;
        m_TextureIsAlphaOnly = false;
        MarkAndQueue(kUIDirtyMaterials | kUIDirtyMarksGeometry);
    }
    // Marked even when nothing differed. The even-if-inactive bit lets SyncRecords empty the
    // record although the game object may be switched off.
    MarkAndQueue(kUIDirtyWorldBounds | kUIDirtyLocalBounds | kUIDirtyMaterials | kUIDirtyMesh |
                 kUIDirtyColor | kUIDirtyEvenIfInactive | kUIDirtyMarksGeometry);
}

void CanvasRenderer::SetCull(bool cull)
{
    if (cull == m_Cull)
        return;
    m_Cull = cull;
    MarkAndQueue(kUIDirtyCull | kUIDirtyMarksGeometry);
}

void CanvasRenderer::AttachToCanvas(Canvas* canvas, bool pop)
{
    if (canvas == nullptr)
        return;
    // Set before MarkAndQueue, which queues the renderer under this canvas.
    m_Canvas = canvas;
    canvas->GetRenderData().AddRecord(pop ? m_PopSlot : m_MainSlot);
    // Counting restarts at zero, so the next UpdateGeometryCounts adds the element's full size to
    // the totals of the canvas it now belongs to.
    m_VertexCount = 0;
    m_IndexCount = 0;
    MarkAndQueue(0xBFF);
}

void CanvasRenderer::ForgetCanvas(Canvas* canvas)
{
    // A canvas other than the current one is ignored, so a late call from a former canvas does not
    // cut the present link.
    if (canvas == nullptr || canvas != m_Canvas)
        return;
    GetCanvasRegistry().DequeueRenderer(m_Canvas, this);
    m_Canvas = nullptr;
}

void CanvasRenderer::OnCanvasGroupChanged()
{
    MarkAndQueue(kUIDirtyGroupAlpha | kUIDirtyMarksGeometry);
}

void CanvasRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Zelva::Component::AwakeFromLoad(mode);
    // An attached renderer already has its record, and inactive objects and loads from disk do not
    // ask for a recollect here.
    if (!IsActive() || m_MainSlot.IsAttached() || (static_cast<int>(mode) & kDidLoadFromDisk) != 0)
        return;
    if (Canvas* canvas = FindNearestCanvas(GetGameObject()))
    {
        canvas->GetRenderData().SetFlags(CanvasRenderData::kCanvasRecollect);
        MarkAncestorsForRecollect(*canvas);
    }
}

void CanvasRenderer::OnTransformChanged(int32_t mask)
{
    // Screen-space elements of a pixel-perfect canvas snap to pixels.
    auto pixelAligned = [this]()
    {
        return m_Canvas != nullptr && m_Canvas->GetEffectiveRenderMode() != kCanvasWorldSpace &&
               m_Canvas->GetEffectivePixelPerfect();
    };
    // One-shot: the flag is used up by the first notification, whichever way that goes.
    if (m_CanvasMovedPending)
    {
        m_CanvasMovedPending = false;
        // When the element only moved along with an ancestor, its record gets a new matrix, bounds
        // and clip state without the bit that marks the geometry. Pixel-aligned elements fall
        // through, because their geometry depends on the position.
        if ((mask & kChangedByAncestor) != 0 && !pixelAligned())
        {
            MarkAndQueue(kUIDirtyWorldBounds | kUIDirtyTransform | kUIDirtyClipping);
            return;
        }
    }
    if ((mask & kParentChanged) != 0)
    {
        // Must run while m_Canvas is still the old canvas, or that canvas's queue would keep this
        // renderer.
        GetCanvasRegistry().DequeueRenderer(m_Canvas, this);
        m_Canvas = GetGameObjectPtr() != nullptr ? FindNearestCanvas(GetGameObject()) : nullptr;
        if (m_Canvas != nullptr)
        {
            m_Canvas->GetRenderData().SetFlags(CanvasRenderData::kCanvasRecollect);
            // After a move between canvases the old one still holds the record, so both have to
            // collect again.
            if (m_MainSlot.IsAttached() && m_MainSlot.renderData != &m_Canvas->GetRenderData())
                m_MainSlot.renderData->SetFlags(CanvasRenderData::kCanvasRecollect);
            MarkAncestorsForRecollect(*m_Canvas);
        }
        else if (m_MainSlot.IsAttached())
            m_MainSlot.renderData->SetFlags(CanvasRenderData::kCanvasRecollect);
    }
    if ((mask & kSiblingOrderChanged) != 0 && m_MainSlot.IsAttached())
        m_MainSlot.renderData->SetFlags(CanvasRenderData::kCanvasRecollect);
    if ((mask & (kPositionChanged | kRotationChanged | kScaleChanged)) != 0 && pixelAligned())
    {
        // Pixel-aligned elements rebuild their geometry for the new position.
        MessageData data;
        SendMessageAny(kOnRectTransformDimensionsChange, data);
    }
    // A pending recollect makes the marking below unnecessary, as AttachToCanvas marks the
    // renderer itself when it receives a record.
    if (m_MainSlot.IsAttached() && m_MainSlot.renderData->HasFlags(CanvasRenderData::kCanvasRecollect))
        return;
    MarkAndQueue(kUIDirtyWorldBounds | kUIDirtyTransform | kUIDirtyClipping | kUIDirtyMarksGeometry);
}

// Keeps the canvas totals right by adding only the difference from this renderer's last
// contribution. An element of 4 vertices and 6 indices that becomes culled adds -4 and -6. A
// second call without a change adds zero, so the cull and mesh branches of ApplyBits can both call
// it.
void CanvasRenderer::UpdateGeometryCounts()
{
    if (m_Canvas == nullptr)
        return;
    int vertices = 0;
    int indices = 0;
    if (!m_Cull)
    {
        const size_t count = static_cast<size_t>(ClampedRecordCount(m_SubMeshes.size()));
        for (size_t i = 0; i < count; ++i)
        {
            vertices += static_cast<int>(m_SubMeshes[i].vertexCount);
            indices += static_cast<int>(m_SubMeshes[i].indexCount);
        }
        // The pop record draws the same sub-meshes again, so its share is counted here and not
        // when that record is updated.
        if (m_HasPopInstruction)
        {
            vertices *= 2;
            indices *= 2;
        }
    }
    m_Canvas->GetRenderData().AddToTotals(vertices - m_VertexCount, indices - m_IndexCount);
    m_VertexCount = vertices;
    m_IndexCount = indices;
}

// Copies the fields named by bits into one record; the slot must be attached. The order of the
// branches matters: world bounds are computed from the record's matrix and local bounds, so the
// transform and local bounds branches have to come first.
void CanvasRenderer::ApplyBits(uint16_t bits, UIRecordSlot& slot, bool pop)
{
    CanvasRenderData& data = *slot.renderData;
    UIRenderRecord& record = data.GetRecord(slot);
    // Transform, world bounds and clipping mark the geometry only with this bit; the other
    // branches mark it regardless. The bit covers the whole mask, so one setter that adds it
    // affects all pending changes.
    const bool marksGeometry = (bits & kUIDirtyMarksGeometry) != 0;
    const dynamic_array<PPtr<Zelva::Material>>& materials = pop ? m_PopMaterials : m_Materials;
    auto markGeometry = [&data]() { data.SetFlags(CanvasRenderData::kCanvasGeometryDirty); };

    if (bits & kUIDirtyRecordIndex)
    {
        record.recordIndex = slot.recordIndex;
        markGeometry();
    }
    if (bits & kUIDirtyTransform)
    {
        Matrix4x4f local;
        if (Transform* transform =
                GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr)
            transform->CalculateTransformMatrix(local);
        else
            local = Matrix4x4f::identity;
        // Combines the canvas's root matrix with the object's own. An object without a transform
        // uses the identity, which leaves the root matrix.
        MultiplyMatrices3x4(data.GetRootMatrix(), local, record.matrix);
        if (marksGeometry)
            markGeometry();
    }
    if (bits & kUIDirtyCull)
    {
        // Counts are the renderer's; the pop record shares them.
        if (!pop)
            UpdateGeometryCounts();
        record.culled = m_Cull;
        markGeometry();
    }
    if (bits & kUIDirtyMesh)
    {
        if (!pop)
            UpdateGeometryCounts();
        // The record gives up its old reference before taking a new one. If both are the same mesh
        // data, the renderer's own reference keeps it alive in between.
        record.ReleaseMeshData();
        if (m_MeshData != nullptr)
        {
            m_MeshData->AddRef();
            record.meshData = m_MeshData;
        }
        const int subMeshCount = ClampedRecordCount(m_SubMeshes.size());
        for (int i = 0; i < subMeshCount; ++i)
            record.subMeshes[i] = m_SubMeshes[static_cast<size_t>(i)];
        // A sub-mesh is drawn only if it has a material: 3 sub-meshes with 1 material give 1. The
        // materials branch computes the same minimum, so the count is right whichever side changed
        // last.
        record.materialCount = std::min(subMeshCount, ClampedRecordCount(materials.size()));
        markGeometry();
    }
    if (bits & kUIDirtyLocalBounds)
    {
        record.localBounds = m_LocalBounds;
        markGeometry();
    }
    if (bits & kUIDirtyWorldBounds)
    {
        TransformAABBCorners(record.localBounds, record.matrix, record.canvasBounds);
        const Vector3f& min = record.canvasBounds.m_Min;
        const Vector3f& max = record.canvasBounds.m_Max;
        // The upper edges are stored negated so that one kind of comparison covers all sides: two
        // boxes overlap when each rectMin element of one is below the matching rectMax element of
        // the other. A box from (1, 2) to (3, 5) gives rectMin {1, 2, -3, -5} and rectMax {3, 5,
        // -1, -2}.
        const float rectMin[4] = {min.x, min.y, -max.x, -max.y};
        const float rectMax[4] = {max.x, max.y, -min.x, -min.y};
        std::copy(rectMin, rectMin + 4, record.rectMin);
        std::copy(rectMax, rectMax + 4, record.rectMax);
        // Both depth limits must lie near zero: a box from z = -0.0005 to 0.0005 is flat, while
        // one lying wholly at z = 5 is not, although it has no thickness.
        record.flat = std::fabs(min.z) <= kFlatTolerance && std::fabs(max.z) <= kFlatTolerance;
        if (marksGeometry)
            markGeometry();
    }
    if (bits & kUIDirtyClipping)
    {
        record.hasRectClipping = m_HasRectClipping;
        std::copy(m_ClipRect, m_ClipRect + 4, record.clipRect);
        if (marksGeometry)
            markGeometry();
    }
    if (bits & kUIDirtyColor)
    {
        record.color = m_Color;
        markGeometry();
    }
    if (bits & kUIDirtyGroupAlpha)
    {
        // Groups at and above the canvas are the canvas's own alpha, not the element's.
        const Zelva::GameObject* go = GetGameObjectPtr();
        const Zelva::GameObject* canvasGo = m_Canvas != nullptr ? m_Canvas->GetGameObjectPtr() : nullptr;
        // The walk stops below the canvas's transform and inherits 1, so the canvas's own alpha is
        // not multiplied in twice. Without a canvas it runs up to the root.
        record.groupAlpha =
            CalculateGroupAlpha(go != nullptr ? go->QueryComponentTransform() : nullptr,
                                canvasGo != nullptr ? canvasGo->QueryComponentTransform() : nullptr, 1.0f);
        markGeometry();
    }
    if (bits & kUIDirtyMaterials)
    {
        const int count = ClampedRecordCount(materials.size());
        // Entries past the new count keep their old IDs, so readers have to respect materialCount.
        for (int i = 0; i < count; ++i)
            record.materials[i] = materials[static_cast<size_t>(i)].GetInstanceID();
        record.materialCount = std::min(count, ClampedRecordCount(m_SubMeshes.size()));
        record.textureID = m_TextureID;
        record.textureIsAlphaOnly = m_TextureIsAlphaOnly;
        markGeometry();
    }
}

void CanvasRenderer::SyncRecords()
{
    // The pop slot is not looked at without a main slot; in that case the bits stay set.
    if (!m_MainSlot.IsAttached() || m_DirtyBits == 0)
        return;
    const Zelva::GameObject* gameObject = GetGameObjectPtr();
    const bool active = gameObject != nullptr && gameObject->IsActive();
    // Returning here keeps the bits although the registry has already emptied its queue, so they
    // are applied once something queues the renderer again while it is active.
    if (!active && (m_DirtyBits & kUIDirtyEvenIfInactive) == 0)
        return;
    ApplyBits(m_DirtyBits, m_MainSlot, false);
    if (m_PopSlot.IsAttached())
        ApplyBits(m_DirtyBits, m_PopSlot, true);
    // Cleared only after both records are updated, since each of them reads the same mask.
    m_DirtyBits = 0;
}
