/*
 * Links canvases into a tree of parents derived from the transform hierarchy, resolves inherited
 * settings along it and gathers the render records below each canvas. The registry lists canvases
 * that have no parent or override sorting; the others sit in the nested list of their parent, and
 * the methods that change either condition must keep both lists in step. Transform and hierarchy
 * messages lead to UpdateParent, which does the relinking. Structural changes only raise flags,
 * and CollectRecords later rebuilds the records, sorts the nested canvases and renumbers depths
 * from the sorting root.
 */
#include "Runtime/UI/Canvas.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Objects/BaseClasses/ComponentRequirement.h"
#include "Runtime/Objects/BaseClasses/GameObjectSearches.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TagManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/UI/RectTransform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/UI/CanvasRegistry.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"

#include <algorithm>
#include <cmath>

namespace
{
const int kDefaultCanvasMaterialHideFlags = 61;
// The message handlers are registered for the class ID of Canvas, which is what permits the
// unchecked cast of the receiver. The integer in the message is the mask of transform changes.
void CanvasTransformChangedHandler(void* receiver, int, MessageData& data)
{
    static_cast<Canvas*>(receiver)->OnTransformChanged(data.GetInt());
}

void CanvasHierarchyChangedHandler(void* receiver, int, MessageData&)
{
    static_cast<Canvas*>(receiver)->OnCanvasHierarchyChanged();
}

// Canvas derives from Behaviour, so the base is registered first if it has no type information
// yet.
void RegisterCanvasClassOnly()
{
    if (Object::ClassIDToRTTI(Behaviour::GetClassIDStatic()) == nullptr)
        Behaviour::RegisterClass();
    Canvas::RegisterClass();
}

// Null when the component has no game object or the object has no transform, so callers have to
// test the result.
Transform* TransformOf(const Zelva::Component& component)
{
    Zelva::GameObject* go = component.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponentTransform() : nullptr;
}

bool IsActiveAndEnabled(const Canvas& canvas)
{
    return canvas.IsActive() && canvas.GetEnabled();
}

// Nested order -1 means no place yet: a placed canvas comes first, two unplaced are equal.
bool NestedOrderLess(float a, float b)
{
    // A plain comparison would sort -1 before 0 and put unplaced canvases first. Two unplaced ones
    // give false in both directions, as a sort predicate must.
    if (a == -1.0f || b == -1.0f)
        return a != -1.0f && b == -1.0f;
    return a < b;
}
} // namespace

Canvas* FindNearestCanvas(const Zelva::GameObject& go)
{
    return static_cast<Canvas*>(FindAncestorComponentExactType(go, Canvas::GetClassIDStatic()));
}

void RegisterCanvasClass()
{
    // Makes repeated calls harmless: the class callbacks are registered once.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterInitializeClassCallback(Canvas::GetClassIDStatic(), &RegisterCanvasClassOnly,
                                    &Canvas::InitializeClass, nullptr, nullptr);
}

Canvas::Canvas(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    SetEnabled(true);
}

Canvas::~Canvas() = default;

// The parameter kind has to agree with the handler: the transform handler reads an integer, while
// the hierarchy handler ignores its data.
void Canvas::InitializeClass()
{
    Zelva::GameObject::RegisterMessageHandler(Canvas::GetClassIDStatic(), kTransformChanged,
                                              &CanvasTransformChangedHandler, kMessageParamInt);
    Zelva::GameObject::RegisterMessageHandler(Canvas::GetClassIDStatic(), kCanvasHierarchyChanged,
                                              &CanvasHierarchyChangedHandler, 0);
}

// The order and the names of these calls define the stored layout. Parent link, nested list, scale
// factor and cached layer value are not stored here, so they have to be set up again after
// loading.
template <class TransferFunction> void Canvas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_Camera, "m_Camera", 2048);
    transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
    transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
    transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
    transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
    transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", 1);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", 1);
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Canvas)

Canvas& Canvas::GetRootCanvas()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return *canvas;
}

const Canvas& Canvas::GetRootCanvas() const
{
    return const_cast<Canvas*>(this)->GetRootCanvas();
}

// The nearest canvas, starting with this one, that overrides sorting, or the root if none does.
// Depth numbering starts from it.
Canvas& Canvas::GetSortingRoot()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverrideSorting)
        canvas = canvas->m_ParentCanvas;
    return *canvas;
}

// The root decides the mode for its whole tree. Camera mode without a live camera falls back to
// overlay, so callers need not handle a destroyed camera themselves.
int Canvas::GetEffectiveRenderMode() const
{
    const Canvas& root = GetRootCanvas();
    if (root.m_RenderMode == kCanvasScreenSpaceCamera &&
        Object::IDToPointer(root.m_Camera.GetInstanceID()) == nullptr)
        return kCanvasScreenSpaceOverlay;
    return root.m_RenderMode;
}

// Climbs until a canvas overrides sorting or has no parent: a plain nested canvas under a root of
// order 5 reports 5, whatever its own field holds.
int16_t Canvas::GetEffectiveSortingOrder() const
{
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
        return m_SortingOrder;
    return m_ParentCanvas->GetEffectiveSortingOrder();
}

int Canvas::GetEffectiveSortingLayerID() const
{
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
        return m_SortingLayerID;
    return m_ParentCanvas->GetEffectiveSortingLayerID();
}

// Ignored in overlay mode, and for a nested canvas that inherits its sorting. An ID unknown to the
// tag manager, or a missing tag manager, selects layer 0.
void Canvas::SetSortingLayerID(int uniqueID)
{
    if (GetEffectiveRenderMode() == kCanvasScreenSpaceOverlay ||
        (m_ParentCanvas != nullptr && !m_OverrideSorting))
        return;
    const TagManager* tags = GetTagManager();
    if (tags == nullptr || !tags->IsSortingLayerUniqueIDValid(uniqueID))
        uniqueID = 0;
    if (uniqueID == m_SortingLayerID)
        return;
    m_SortingLayerID = uniqueID;
    // The position of the layer among the layers, kept so that the sort in CollectRecords needs no
    // look-up for each comparison. It must be refreshed whenever the ID changes.
    m_CachedSortingLayerValue =
        static_cast<int16_t>(tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(uniqueID) : 0);
}

// Same climb as for sorting but steered by its own override flag, so the two settings may come
// from different canvases.
bool Canvas::GetEffectivePixelPerfect() const
{
    const Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverridePixelPerfect)
        canvas = canvas->m_ParentCanvas;
    return canvas->m_PixelPerfect;
}

void Canvas::SetSortingOrder(int16_t order)
{
    if (m_ParentCanvas != nullptr && !m_OverrideSorting)
        return;
    m_SortingOrder = order;
    // Overlay canvases are put in order right away; in the other modes the value is only stored.
    if (GetEffectiveRenderMode() == kCanvasScreenSpaceOverlay)
        GetCanvasRegistry().SortRootCanvases();
}

// Acts on the root, so a call on a nested canvas changes the mode of the whole tree.
void Canvas::SetRenderMode(int mode)
{
    Canvas& root = GetRootCanvas();
    if (root.m_RenderMode == mode)
        return;
    root.m_RenderMode = mode;
    root.FitToScreen(true);
}

void Canvas::SetScaleFactor(float factor)
{
    Canvas& root = GetRootCanvas();
    // The lower limit keeps the factor above zero. std::max returns its first argument when that
    // is NaN, so NaN passes this line and needs the test below.
    factor = std::max(factor, 0.0001f);
    if (factor == root.m_ScaleFactor || std::isnan(factor))
        return;
    root.m_ScaleFactor = factor;
    root.FitToScreen(true);
    // Sent after the fit, so that receivers react once the canvas has been fitted with the new
    // factor.
    root.BroadcastDimensionsChanged();
}

void Canvas::SetReferencePixelsPerUnit(float value)
{
    Canvas& root = GetRootCanvas();
    value = std::max(value, 0.0001f);
    if (value == root.m_ReferencePixelsPerUnit)
        return;
    root.m_ReferencePixelsPerUnit = value;
    root.BroadcastDimensionsChanged();
}

// Changes this canvas and not the root, because a nested canvas may hold its own setting.
void Canvas::SetPixelPerfect(bool value)
{
    if (value == m_PixelPerfect)
        return;
    m_PixelPerfect = value;
    BroadcastDimensionsChanged();
}

void Canvas::SetCamera(PPtr<Camera> camera)
{
    Canvas& root = GetRootCanvas();
    if (root.m_Camera.GetInstanceID() != camera.GetInstanceID())
        root.m_Camera = camera;
}

// In camera mode a nested canvas asks upwards until the root answers with the viewport of its
// camera. Any other mode yields the full screen, or an empty rectangle when there is no screen
// manager.
Rectf Canvas::GetPixelRect() const
{
    if (GetEffectiveRenderMode() == kCanvasScreenSpaceCamera)
    {
        if (m_ParentCanvas != nullptr)
            return m_ParentCanvas->GetPixelRect();
        if (const Camera* camera = PPtr<Camera>::FromInstanceID(m_Camera.GetInstanceID()))
            return camera->GetScreenViewportRect();
    }
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    return Rectf(0.0f, 0.0f, float(screen->GetWidth()), float(screen->GetHeight()));
}

std::string Canvas::GetSortingLayerName() const
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->GetSortingLayerNameFromUniqueID(GetEffectiveSortingLayerID())
                           : std::string();
}

void Canvas::SetSortingLayerName(const std::string& name)
{
    const TagManager* tags = GetTagManager();
    SetSortingLayerID(tags != nullptr ? tags->GetSortingLayerUniqueIDFromName(name) : 0);
}

void Canvas::BroadcastDimensionsChanged()
{
    if (Transform* transform = TransformOf(*this))
    {
        MessageData data;
        transform->BroadcastMessageAny(kOnRectTransformDimensionsChange, data);
    }
}

// The distance is stored for nested canvases too, but only one without a parent triggers a new
// sort and a rebuild.
void Canvas::SetPlaneDistance(float distance)
{
    m_PlaneDistance = distance;
    if (m_ParentCanvas == nullptr)
    {
        GetCanvasRegistry().SortRootCanvases();
        m_RenderData.SetFlags(CanvasRenderData::kCanvasGeometryDirty | CanvasRenderData::kCanvasRecollect);
    }
}

// Changes the list only: the parent link of the nested canvas is up to the caller, and so is
// avoiding a double entry, which is not checked.
void Canvas::AddNested(Canvas& nested)
{
    m_NestedCanvases.push_back(&nested);
    m_RenderData.SetFlags(CanvasRenderData::kCanvasRecollect);
}

void Canvas::RemoveNested(Canvas& nested)
{
    // A canvas that is not in the list is tolerated, which MainThreadCleanup relies on when it
    // calls this for canvases that override sorting.
    auto found = std::find(m_NestedCanvases.begin(), m_NestedCanvases.end(), &nested);
    if (found != m_NestedCanvases.end())
        m_NestedCanvases.erase(found);
    m_RenderData.SetFlags(CanvasRenderData::kCanvasRecollect);
}

// Has no effect without a parent, since a root is in the registry either way. The parent link
// stays as it is; only the list that holds the canvas changes.
void Canvas::SetOverrideSorting(bool value)
{
    if (m_ParentCanvas == nullptr || value == m_OverrideSorting)
        return;
    m_OverrideSorting = value;
    if (value)
    {
        m_ParentCanvas->RemoveNested(*this);
        GetCanvasRegistry().AddRootCanvas(this);
    }
    else
    {
        m_ParentCanvas->AddNested(*this);
        GetCanvasRegistry().RemoveRootCanvas(this);
    }
    BroadcastHierarchyChanged();
    UpdateRootMatrix();
}

Zelva::Material* Canvas::GetDefaultCanvasMaterial()
{
    // Held by instance ID: an unload that destroys it leaves no dangling pointer here.
    static int32_t s_MaterialID = 0;
    // An ID that no longer leads to a material falls through, and a new material is created.
    if (auto* material = dynamic_cast<Zelva::Material*>(Object::IDToPointer(s_MaterialID)))
        return material;
    Shader* shader = nullptr;
    if (ScriptMapper* mapper = GetScriptMapper())
        shader = mapper->FindShader("UI/Default");
    Zelva::Material* material = Zelva::Material::CreateMaterial(shader, kDefaultCanvasMaterialHideFlags);
    // The stored ID is left alone on failure, so the next call tries again.
    if (material == nullptr)
        return nullptr;
    material->SetName("Default UI Material");
    s_MaterialID = material->GetInstanceID();
    return material;
}

// Finds the nearest active and enabled canvas above and relinks to it. The search starts at the
// parent object so that the canvas cannot find itself, and it continues above canvases that are
// switched off: with C under a disabled B under A, C is linked to A.
void Canvas::UpdateParent()
{
    Canvas* parent = nullptr;
    const Zelva::GameObject* from = GetGameObjectPtr();
    while (from != nullptr)
    {
        const Transform* transform = from->QueryComponentTransform();
        const Transform* father = transform != nullptr ? transform->GetParent() : nullptr;
        if (father == nullptr || father->GetGameObjectPtr() == nullptr)
            break;
        Canvas* candidate = FindNearestCanvas(*father->GetGameObjectPtr());
        if (candidate == nullptr)
            break;
        if (IsActiveAndEnabled(*candidate))
        {
            parent = candidate;
            break;
        }
        from = candidate->GetGameObjectPtr();
    }
    // Leaving early keeps the lists and their order untouched when nothing has changed.
    if (parent == m_ParentCanvas)
        return;
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->InvalidateBounds();
    if (parent != nullptr)
        parent->InvalidateBounds();
    // Must run before the parent is replaced, because the old parent together with the override
    // flag tells which list holds this canvas.
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
        GetCanvasRegistry().RemoveRootCanvas(this);
    else
        m_ParentCanvas->RemoveNested(*this);
    m_ParentCanvas = parent;
    // The same rule applied to the new parent: registry for a root or an override, otherwise the
    // nested list.
    if (parent == nullptr || m_OverrideSorting)
        GetCanvasRegistry().AddRootCanvas(this);
    else
        parent->AddNested(*this);
    UpdateRootMatrix();
}

// Stores the inverse of the root's transform even in a nested canvas, so geometry of the whole
// tree is expressed in the space of the root.
void Canvas::UpdateRootMatrix()
{
    if (Transform* transform = TransformOf(GetRootCanvas()))
        m_RenderData.SetRootMatrix(transform->GetWorldToLocalMatrix());
}

// Adds a placeholder record at the point in the hierarchy where a nested canvas appears. It takes
// up a record index but no slot, and NumberDepths recognises it by that gap.
void Canvas::AppendMarker(Canvas& nested)
{
    dynamic_array<UIRenderRecord>& records = m_RenderData.GetRecords();
    UIRenderRecord marker;
    marker.nestedCanvasMarker = true;
    marker.recordIndex = static_cast<int>(records.size());
    Matrix4x4f local = Matrix4x4f::identity;
    if (Transform* transform = TransformOf(nested))
        transform->CalculateTransformMatrix(local);
    // Local to world first, then world to root space. A nested canvas without a transform keeps
    // the identity as its local matrix.
    MultiplyMatrices3x4(m_RenderData.GetRootMatrix(), local, marker.matrix);
    if (Zelva::GameObject* go = nested.GetGameObjectPtr())
        if (auto* rect = static_cast<RectTransform*>(
                go->QueryComponentExactTypeImplementation(RectTransform::GetClassIDStatic())))
        {
            const Rectf& r = rect->GetRect();
            marker.localBounds =
                MinMaxAABB(Vector3f(r.x, r.y, 0.0f), Vector3f(r.x + r.width, r.y + r.height, 0.0f));
        }
    MinMaxAABB box;
    TransformAABBCorners(marker.localBounds, marker.matrix, box);
    // The last two entries hold the opposite edges negated, so an overlap can be tested with one
    // kind of comparison: each rectMin of one box against the rectMax of the other. A box from (0,
    // 0) to (10, 5) gives minima 0, 0, -10, -5 and maxima 10, 5, 0, 0.
    const float rectMin[4] = {box.m_Min.x, box.m_Min.y, -box.m_Max.x, -box.m_Max.y};
    const float rectMax[4] = {box.m_Max.x, box.m_Max.y, -box.m_Min.x, -box.m_Min.y};
    std::copy(rectMin, rectMin + 4, marker.rectMin);
    std::copy(rectMax, rectMax + 4, marker.rectMax);
    records.push_back(marker);
}

// Walks the transforms depth first, each object before its children, so records follow the order
// of the hierarchy. The counter is shared by the whole walk and gives nested canvases their
// places.
void Canvas::CollectFrom(Transform& transform, int& counter)
{
    CanvasRenderer* renderer = nullptr;
    Canvas* owner = nullptr;
    if (Zelva::GameObject* go = transform.GetGameObjectPtr())
    {
        renderer = static_cast<CanvasRenderer*>(
            go->QueryComponentExactTypeImplementation(CanvasRenderer::GetClassIDStatic()));
        if (renderer != nullptr)
            owner = FindNearestCanvas(*go);
    }
    if (renderer != nullptr && owner != nullptr)
    {
        if (owner == this)
            renderer->AttachToCanvas(this, false);
        else
        {
            // Climbs from the owner to the canvas directly below this one: with B under this
            // canvas and C under B, a renderer of C marks B.
            Canvas* reached = owner;
            while (reached->m_ParentCanvas != nullptr && reached->m_ParentCanvas != this)
                reached = reached->m_ParentCanvas;
            // The first renderer met below a nested canvas fixes its place. Later ones find the
            // order already set and add no second marker.
            if (reached->m_NestedOrder == -1.0f)
            {
                AppendMarker(*reached);
                reached->m_NestedOrder = static_cast<float>(counter);
                ++counter;
            }
        }
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectFrom(transform.GetChild(i), counter);
    // The second attach comes after the children, so that the pop instruction closes around
    // everything drawn below this renderer.
    if (renderer != nullptr && owner == this && renderer->HasPopInstruction())
        renderer->AttachToCanvas(this, true);
}

// Rebuilds the records from the transforms. The steps depend on each other: the walk assigns the
// places that the sort uses, and the sort fixes the order in which depths are numbered.
void Canvas::CollectRecords()
{
    // The build in flight reads the records.
    m_BatchData.Finish();
    m_RenderData.ClearRecords();
    // Without this reset, canvases placed in an earlier pass would count as already marked and get
    // no marker.
    for (Canvas* nested : m_NestedCanvases)
        nested->m_NestedOrder = -1.0f;
    int counter = 0;
    if (Transform* transform = TransformOf(*this))
        CollectFrom(*transform, counter);

    const bool overlay = GetEffectiveRenderMode() == kCanvasScreenSpaceOverlay;
    // Compares by layer except in overlay mode, then by order, then by place in the hierarchy. The
    // sort is stable, so full ties keep their previous order.
    std::stable_sort(m_NestedCanvases.begin(), m_NestedCanvases.end(),
                     [overlay](const Canvas* a, const Canvas* b)
                     {
                         if (!overlay && a->m_CachedSortingLayerValue != b->m_CachedSortingLayerValue)
                             return a->m_CachedSortingLayerValue < b->m_CachedSortingLayerValue;
                         const int16_t orderA = a->GetEffectiveSortingOrder();
                         const int16_t orderB = b->GetEffectiveSortingOrder();
                         if (orderA != orderB)
                             return orderA < orderB;
                         return NestedOrderLess(a->m_NestedOrder, b->m_NestedOrder);
                     });
    int depth = 0;
    // Numbering restarts at the sorting root because a different number of records here shifts the
    // depths of whatever is drawn afterwards.
    GetSortingRoot().NumberDepths(depth);
    m_RenderData.ClearFlags(CanvasRenderData::kCanvasRecollect);
    m_RenderData.SetFlags(CanvasRenderData::kCanvasGeometryDirty);
}

// Numbers the slots in drawing order and descends into nested canvases at the gaps their markers
// leave. With slots at record indices 0 and 2, the first slot gets depth 0; at j = 1 the index 2
// is ahead, so the next nested canvas is numbered from 1; the second slot then takes the following
// number.
void Canvas::NumberDepths(int& counter)
{
    dynamic_array<UIRecordSlot*>& slots = m_RenderData.GetSlots();
    size_t nextNested = 0;
    size_t i = 0;
    for (int j = 0; i < slots.size(); ++j)
    {
        UIRecordSlot* slot = slots[i];
        // An empty slot uses up a position but no depth.
        if (slot == nullptr)
        {
            ++i;
            continue;
        }
        if (slot->recordIndex > j && nextNested < m_NestedCanvases.size())
        {
            m_NestedCanvases[nextNested++]->NumberDepths(counter);
            continue;
        }
        slot->absoluteDepth = counter++;
        ++i;
    }
    // Nested canvases without a gap before the last slot are drawn after it.
    for (; nextNested < m_NestedCanvases.size(); ++nextNested)
        m_NestedCanvases[nextNested]->NumberDepths(counter);
}

void Canvas::BroadcastHierarchyChanged()
{
    if (Transform* transform = TransformOf(*this))
    {
        MessageData data;
        transform->BroadcastMessageAny(kCanvasHierarchyChanged, data);
    }
}

void Canvas::AddToManager()
{
    // Listed as a root first, because UpdateParent returns early while the parent stays null and
    // would not list it. If a parent is found later, UpdateParent moves the canvas to the right
    // list.
    GetCanvasRegistry().AddRootCanvas(this);
    BroadcastHierarchyChanged();
    UpdateRootMatrix();
    m_RenderData.SetFlags(CanvasRenderData::kCanvasGeometryDirty | CanvasRenderData::kCanvasRecollect);
    // The hierarchy message may have set the parent by now, and that parent needs a marker for
    // this canvas.
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->m_RenderData.SetFlags(CanvasRenderData::kCanvasGeometryDirty |
                                              CanvasRenderData::kCanvasRecollect);
}

void Canvas::RemoveFromManager()
{
    // The parent must still be set here, since it decides which list to leave; it is cleared only
    // after the broadcast.
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
        GetCanvasRegistry().RemoveRootCanvas(this);
    else
        m_ParentCanvas->RemoveNested(*this);
    BroadcastHierarchyChanged();
    m_ParentCanvas = nullptr;
    // A build in flight reads the records, so it has to end before the render data is released.
    m_BatchData.Finish();
    m_RenderData.Release();
}

void Canvas::ReleaseRenderers()
{
    // Renderers keep naming their canvas until their next parent change; a canvas that goes
    // away takes itself out of every renderer below that still names it.
    Transform* root = TransformOf(*this);
    if (root == nullptr)
        return;
    // Uses its own stack instead of recursion and goes on through nested canvases, as renderers
    // below those may name this canvas too.
    std::vector<Transform*> pending{root};
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        if (Zelva::GameObject* go = transform->GetGameObjectPtr())
            if (auto* renderer = static_cast<CanvasRenderer*>(
                    go->QueryComponentExactTypeImplementation(CanvasRenderer::GetClassIDStatic())))
                renderer->ForgetCanvas(this);
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            pending.push_back(&transform->GetChild(i));
    }
}

// Removes the references that other objects hold to this canvas before the base class cleans up.
// The batch data goes before the records it reads, and both removals tolerate a canvas that has
// already left its list.
void Canvas::MainThreadCleanup()
{
    m_BatchData.Release();
    m_RenderData.ClearRecords();
    ReleaseRenderers();
    GetCanvasRegistry().RemoveRootCanvas(this);
    // Nested canvases are detached only if they still name this one, so a link to a different
    // parent survives.
    for (Canvas* nested : m_NestedCanvases)
        if (nested->m_ParentCanvas == this)
            nested->m_ParentCanvas = nullptr;
    m_NestedCanvases.clear();
    if (m_ParentCanvas != nullptr)
    {
        m_ParentCanvas->RemoveNested(*this);
        m_ParentCanvas = nullptr;
    }
    Behaviour::MainThreadCleanup();
}

void Canvas::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    m_RenderData.SetFlags(CanvasRenderData::kCanvasGeometryDirty | CanvasRenderData::kCanvasRecollect);
    // Fitting and broadcasting are limited to an active, enabled canvas and to two load modes; the
    // rebuild flags above are set in any case.
    if (IsActiveAndEnabled(*this) && (mode == 0 || mode == 4))
    {
        FitToScreen(true);
        BroadcastDimensionsChanged();
    }
    if ((int(mode) & (0x1 | 0x4 | 0x8)) != 0)
    {
        const TagManager* tags = GetTagManager();
        // Only the layer ID is stored with the canvas, so its sort value is looked up again.
        m_CachedSortingLayerValue =
            int16_t(tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(m_SortingLayerID) : 0);
    }
}

void Canvas::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_ScaleFactor = std::max(m_ScaleFactor, 0.001f);
    CanvasRegistry& registry = GetCanvasRegistry();
    if (m_ParentCanvas != nullptr)
    {
        // A render order below the number of listed canvases means that this one is in the
        // registry. Loading can change the override flag without SetOverrideSorting, so the lists
        // are brought back in line with it here.
        const bool listed = registry.GetRenderOrder(this) < int(registry.GetRootCanvases().size());
        if (m_OverrideSorting && !listed)
        {
            m_ParentCanvas->RemoveNested(*this);
            registry.AddRootCanvas(this);
        }
        else if (!m_OverrideSorting && listed)
        {
            registry.RemoveRootCanvas(this);
            m_ParentCanvas->AddNested(*this);
        }
    }
    if (GetEffectiveRenderMode() == kCanvasScreenSpaceOverlay)
        registry.SortRootCanvases();
    // Adds the missing RectTransform, but only if that class has been registered.
    if (Zelva::GameObject* go = GetGameObjectPtr())
        if (go->QueryComponentExactTypeImplementation(RectTransform::GetClassIDStatic()) == nullptr &&
            Object::ClassIDToRTTI(RectTransform::GetClassIDStatic()) != nullptr)
        {
            std::string error;
            AddComponent(*go, RectTransform::GetClassIDStatic(), nullptr, &error);
        }
    // The check runs as the canvas loads, before any script beside it has woken: it mends data
    // and sends nothing. The hierarchy message goes out as the canvas joins its manager.
    m_RenderData.SetFlags(CanvasRenderData::kCanvasGeometryDirty | CanvasRenderData::kCanvasRecollect);
}

void Canvas::OnTransformChanged(int32_t mask)
{
    // A canvas that is switched off does not follow transform changes; it is linked again when it
    // rejoins its manager.
    if (!IsActiveAndEnabled(*this))
        return;
    if ((mask & kParentChanged) != 0)
        UpdateParent();
    // A new sibling order moves the marker of this canvas among the parent's records, so it is the
    // parent that has to collect again.
    if ((mask & kSiblingOrderChanged) != 0 && m_ParentCanvas != nullptr)
        m_ParentCanvas->m_RenderData.SetFlags(CanvasRenderData::kCanvasRecollect);
    // Renderers of this canvas (not those below another canvas) take the move as a move of
    // their bounds when the notification reaches them.
    if (Transform* root = TransformOf(*this))
    {
        std::vector<Transform*> pending{root};
        while (!pending.empty())
        {
            Transform* transform = pending.back();
            pending.pop_back();
            Zelva::GameObject* go = transform->GetGameObjectPtr();
            if (go == nullptr)
                continue;
            // Skips the nested canvas and everything below it, since its children are not pushed.
            // The starting transform is exempt because it carries this canvas itself.
            if (transform != root &&
                go->QueryComponentExactTypeImplementation(Canvas::GetClassIDStatic()) != nullptr)
                continue;
            if (auto* renderer = static_cast<CanvasRenderer*>(
                    go->QueryComponentExactTypeImplementation(CanvasRenderer::GetClassIDStatic())))
                renderer->SetCanvasMovedPending();
            for (int i = 0; i < transform->GetChildrenCount(); ++i)
                pending.push_back(&transform->GetChild(i));
        }
    }
    // Comes after UpdateParent, as the root may have changed, and also covers a plain move, for
    // which UpdateParent does not refresh the matrix.
    UpdateRootMatrix();
}

// Marks the canvases for collection even if this one is switched off, but looks for a new parent
// only while it is active and enabled.
void Canvas::OnCanvasHierarchyChanged()
{
    GetCanvasRegistry().MarkAllForRecollect();
    if (IsActiveAndEnabled(*this))
        UpdateParent();
}
