/*
 * Keeps the scene's renderers in parallel arrays of nodes, bounds and visibility bytes, where a
 * renderer's handle is its index. Removal fills the gap with the last node and an occlusion
 * rebuild reorders the nodes, so handles change and renderer components are told their new ones.
 * Static nodes of the loaded occlusion data occupy the front and keep their slots until that data
 * is cleared. Culling results come in through a global callback that marks nodes visible, and
 * EndFrameVisibility then ages those marks once all culling of the frame is done. While the scene
 * is locked, additions are refused and removals are queued for FlushPendingRemovals.
 */
#include "Runtime/Rendering/RendererScene.h"

#include "Runtime/Foundation/Interfaces/IUmbra.h"
#include "Runtime/Rendering/IntermediateRenderers.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"

#include <algorithm>
#include <utility>

namespace
{
RendererSceneOcclusionSourceFunc s_RendererSceneOcclusionSource = nullptr;
RendererScene* s_RendererSceneInstance = nullptr;

// A null renderer gives layer 0.
int SceneRendererLayer(BaseRenderer* renderer)
{
    return renderer != nullptr ? renderer->GetLayer() : 0;
}

AABB SceneRendererWorldAABB(BaseRenderer* renderer)
{
    AABB box;
    if (renderer != nullptr)
        renderer->GetWorldAABB(box);
    return box;
}

// A renderer component learns its node's new handle (one-frame renderers have no handle).
void SceneRendererHandleChanged(BaseRenderer* renderer, int handle)
{
    if (Renderer* component = dynamic_cast<Renderer*>(renderer))
        component->NotifySceneHandleChange(handle);
}

// The callback list takes a plain function, so the call is routed to the singleton, which may not
// exist.
void RendererSceneMarkVisibleCallback(const IndexList* visible, const RendererCullData* lists)
{
    if (s_RendererSceneInstance != nullptr)
        s_RendererSceneInstance->MarkVisible(visible, lists);
}
} // namespace

void SetRendererSceneOcclusionSource(RendererSceneOcclusionSourceFunc func)
{
    s_RendererSceneOcclusionSource = func;
}

RendererScene::RendererScene()
    : m_FrameRenderers(new IntermediateRenderers()), m_PendingRemovals(kMemCulling), m_Nodes(kMemCulling),
      m_Bounds(kMemCulling), m_Visibility(kMemCulling), m_DirtyBounds(kMemCulling)
{
    GlobalCallbacks::Get().afterCull.Register(&RendererSceneMarkVisibleCallback);
}

RendererScene::~RendererScene()
{
    delete m_FrameRenderers;
    ClearOcclusionState();
    GlobalCallbacks::Get().afterCull.Unregister(&RendererSceneMarkVisibleCallback);
}

// Zero without occlusion data, which makes every node dynamic. The minimum keeps the static range
// inside the node array.
int RendererScene::StaticNodeCount() const
{
    if (m_OcclusionData == nullptr)
        return 0;
    IUmbra* umbra = GetIUmbra();
    if (umbra == nullptr)
        return 0;
    return std::min(umbra->GetStaticObjectCount(m_OcclusionData), GetNodeCount());
}

// The three arrays grow together, so one index addresses the same renderer in each of them.
int RendererScene::AddRenderer(BaseRenderer* renderer)
{
    if (m_LockCount > 0)
        return -1;
    SceneNode node;
    node.renderer = renderer;
    node.layer = SceneRendererLayer(renderer);
    m_Nodes.push_back(node);
    m_Bounds.push_back(SceneRendererWorldAABB(renderer));
    m_Visibility.push_back(0);
    return GetNodeCount() - 1;
}

BaseRenderer* RendererScene::RemoveRenderer(int handle)
{
    if (handle < 0 || handle >= GetNodeCount())
    {
        ErrorString("Invalid SceneHandle");
        return nullptr;
    }
    // While locked the node stays in place and only gets flagged, so loops over the nodes keep
    // valid indices. The caller still gets the renderer back at once.
    if (m_LockCount > 0)
    {
        m_PendingRemovals.push_back(handle);
        m_Nodes[handle].pendingRemoval = true;
        return m_Nodes[handle].renderer;
    }
    return RemoveNode(handle, StaticNodeCount());
}

// Static slots are emptied in place; a dynamic node is replaced by the last one, which costs the
// same however many nodes there are. Removing handle 2 of 6 moves node 5 to slot 2 and tells its
// renderer so. Passing a static count of 0 forces real removal.
BaseRenderer* RendererScene::RemoveNode(int handle, int staticCount)
{
    SceneNode& slot = m_Nodes[handle];
    BaseRenderer* removed = slot.renderer;
    if (handle < staticCount)
    {
        // A static slot keeps its place in the occlusion order.
        m_Visibility[handle] = 0;
        slot.renderer = nullptr;
        slot.boundsDirty = false;
        return removed;
    }
    const int last = GetNodeCount() - 1;
    if (handle != last)
    {
        m_Nodes[handle] = m_Nodes[last];
        m_Bounds[handle] = m_Bounds[last];
        m_Visibility[handle] = m_Visibility[last] != 0 ? 1 : 0;
        // The dirty list still names the moved node by its old handle, so the new handle is queued
        // as well; otherwise its bounds would stay out of date.
        if (m_Nodes[handle].boundsDirty)
            m_DirtyBounds.push_back(handle);
        SceneRendererHandleChanged(m_Nodes[handle].renderer, handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
    return removed;
}

void RendererScene::SetDirty(int handle)
{
    if (handle < 0 || handle >= GetNodeCount())
        return;
    SceneNode& node = m_Nodes[handle];
    if (node.boundsDirty)
        return;
    node.boundsDirty = true;
    m_DirtyBounds.push_back(handle);
}

// The list may hold handles that removals have since made stale. Those out of range or no longer
// flagged dirty are skipped, and clearing the flag makes a duplicate harmless.
void RendererScene::UpdateDirtyBounds()
{
    for (int handle : m_DirtyBounds)
    {
        if (handle < 0 || handle >= GetNodeCount())
            continue;
        SceneNode& node = m_Nodes[handle];
        if (!node.boundsDirty)
            continue;
        if (node.renderer != nullptr)
            m_Bounds[handle] = SceneRendererWorldAABB(node.renderer);
        node.boundsDirty = false;
    }
    m_DirtyBounds.clear();
}

// The old data is dropped at once and not at the rebuild, so until then all nodes count as
// dynamic.
void RendererScene::SetOcclusionDirty()
{
    ClearOcclusionState();
    m_OcclusionDirty = true;
}

void RendererScene::SetPortalOpen(int portalIndex, bool open)
{
    if (m_OcclusionData != nullptr && m_OcclusionBuffer != nullptr)
        if (IUmbra* umbra = GetIUmbra())
            umbra->SetPortalState(m_OcclusionData, m_OcclusionBuffer, portalIndex, open);
}

void RendererScene::ClearOcclusionState()
{
    if (m_OcclusionBuffer != nullptr)
    {
        if (IUmbra* umbra = GetIUmbra())
            umbra->ReleaseSceneBuffer(m_OcclusionBuffer);
        m_OcclusionBuffer = nullptr;
    }
    m_OcclusionData = nullptr;
    for (SceneNode& node : m_Nodes)
        node.occlusionIndex = -1;
    // Without occlusion data every node is dynamic: empty slots and placeholders go.
    for (int i = 0; i < GetNodeCount();)
    {
        // The index does not advance after a removal, because the node moved in from the end may
        // be empty too.
        if (m_Nodes[i].renderer == nullptr)
            RemoveNode(i, 0);
        else
            ++i;
    }
}

void RendererScene::RebuildOcclusionIfDirty()
{
    if (!m_OcclusionDirty)
        return;
    // Cleared before the rebuild, so a rebuild that finds no occlusion data is not repeated until
    // the scene is marked dirty again.
    m_OcclusionDirty = false;
    RebuildOcclusion();
}

// Exchanges all three arrays and reports both new handles. Dirty-list entries are not adjusted, so
// the bounds must be refreshed beforehand.
void RendererScene::SwapNodes(int a, int b)
{
    std::swap(m_Nodes[a], m_Nodes[b]);
    std::swap(m_Bounds[a], m_Bounds[b]);
    std::swap(m_Visibility[a], m_Visibility[b]);
    SceneRendererHandleChanged(m_Nodes[a].renderer, a);
    SceneRendererHandleChanged(m_Nodes[b].renderer, b);
}

// Gives each static object of the occlusion data a node, then reorders the nodes so that static
// object i sits at handle i, the order in which the occlusion data refers to them.
void RendererScene::RebuildOcclusion()
{
    // Must run before any node moves, since the dirty list refers to nodes by handle.
    UpdateDirtyBounds();
    ClearOcclusionState();
    IUmbra* umbra = GetIUmbra();
    RendererSceneOcclusionSource source;
    // Leaving here keeps the scene fully dynamic, as the old state is already cleared.
    if (umbra == nullptr || s_RendererSceneOcclusionSource == nullptr ||
        !s_RendererSceneOcclusionSource(source) || source.data == nullptr)
        return;

    const int staticCount = umbra->GetStaticObjectCount(source.data);
    for (int i = 0; i < staticCount; ++i)
    {
        const int k = umbra->GetStaticObjectIndex(source.data, i);
        int handle = -1;
        // A listed handle counts only if its node still holds the listed renderer, which rules out
        // stale handles.
        if (k >= 0 && k < source.count && source.renderers != nullptr && source.renderers[k] != nullptr &&
            source.sceneHandles != nullptr && source.sceneHandles[k] >= 0 &&
            source.sceneHandles[k] < GetNodeCount() &&
            m_Nodes[source.sceneHandles[k]].renderer == source.renderers[k] &&
            m_Nodes[source.sceneHandles[k]].occlusionIndex == -1)
            handle = source.sceneHandles[k];
        // A renderer listed twice takes only its first static object; the others get
        // placeholders, so that the indices stay unique and the re-ordering ends.
        if (handle < 0)
        {
            // A placeholder keeps the static object's place: no renderer, layer 0, zero box.
            m_Nodes.push_back(SceneNode());
            m_Bounds.push_back(AABB());
            m_Visibility.push_back(0);
            handle = GetNodeCount() - 1;
        }
        m_Nodes[handle].occlusionIndex = i;
    }

    // Each swap puts one node at its final index, so the inner loop ends once slot p holds its own
    // node or a dynamic one. Indices 1, 2, 0 become 2, 1, 0 after the first swap and 0, 1, 2 after
    // the second.
    for (int p = 0; p < GetNodeCount(); ++p)
    {
        for (int j = m_Nodes[p].occlusionIndex; j != -1 && j != p; j = m_Nodes[p].occlusionIndex)
            SwapNodes(p, j);
    }

    // Set only after the reordering, because a non-null pointer makes StaticNodeCount report the
    // front nodes as static.
    m_OcclusionData = source.data;
    m_OcclusionBuffer = umbra->CreateSceneBuffer(source.data);
}

void RendererScene::FlushPendingRemovals()
{
    // Sorted so that removal can run from the highest handle down. With 7 nodes and removals 3 and
    // 6, going upwards would move node 6 into slot 3 and then miss it; going downwards removes 6
    // first and fills slot 3 with node 5.
    std::sort(m_PendingRemovals.begin(), m_PendingRemovals.end());
    dynamic_array<int> pending(kMemCulling);
    pending.swap(m_PendingRemovals);
    for (size_t i = pending.size(); i-- > 0;)
    {
        // The same handle may be queued twice; the second request finds a node moved in
        // from the end (or none) and must not remove it.
        if (i + 1 < pending.size() && pending[i] == pending[i + 1])
            continue;
        const int handle = pending[i];
        if (handle < GetNodeCount() && m_Nodes[handle].pendingRemoval)
        {
            // A static slot outlives its removal, so the flag has to be reset by hand.
            m_Nodes[handle].pendingRemoval = false;
            RemoveRenderer(handle);
        }
    }
    m_PendingRemovals.clear_dealloc();
}

// May run several times in a frame, once per culling output; the visible bits add up, and the sent
// bit keeps a renderer from being notified again.
void RendererScene::MarkVisible(const IndexList* visible, const RendererCullData* lists)
{
    const int count = GetNodeCount();
    const int staticCount = StaticNodeCount();
    // Only lists culled over this scene's arrays mark its nodes.
    if (lists[0].nodes == GetNodes())
        for (int i = 0; i < visible[0].size; ++i)
        {
            const int handle = visible[0].indices[i];
            if (handle >= 0 && handle < count)
                m_Visibility[handle] |= kSceneNodeVisible;
        }
    if (lists[1].nodes == FirstDynamicNode())
        for (int i = 0; i < visible[1].size; ++i)
        {
            // List 1 counts from the first dynamic node: with 100 static nodes, index 4 is handle
            // 104.
            const int handle = visible[1].indices[i] + staticCount;
            if (handle >= 0 && handle < count)
                m_Visibility[handle] |= kSceneNodeVisible;
        }
    // The notified renderers may try to add or remove renderers; the lock keeps the arrays from
    // changing under the loop.
    Lock();
    for (int i = 0; i < GetNodeCount(); ++i)
    {
        // Exactly the visible bit means newly seen: a node also seen last frame has 3, and one
        // already notified has 5.
        if (m_Visibility[i] != kSceneNodeVisible)
            continue;
        if (m_Nodes[i].renderer != nullptr)
            m_Nodes[i].renderer->RendererBecameVisible();
        m_Visibility[i] |= kSceneNodeBecameVisibleSent;
    }
    Unlock();
}

// A node seen for the first time goes from 5 to 2 here. If it is seen again it reaches 3 and
// returns to 2 without a message; if not, it is still 2 at the next call, gets the
// became-invisible message and drops to 0.
void RendererScene::EndFrameVisibility()
{
    for (int i = 0; i < GetNodeCount(); ++i)
    {
        if (m_Visibility[i] == kSceneNodeVisibleLastFrame && m_Nodes[i].renderer != nullptr)
            m_Nodes[i].renderer->RendererBecameInvisible();
        m_Visibility[i] = (m_Visibility[i] & kSceneNodeVisible) != 0 ? kSceneNodeVisibleLastFrame : 0;
    }
}

int RendererScene::GetFrameRendererCount() const
{
    return m_FrameRenderers->GetRendererCount();
}

const SceneNode* RendererScene::GetFrameRendererNodes() const
{
    return m_FrameRenderers->GetSceneNodes();
}

const AABB* RendererScene::GetFrameRendererBounds() const
{
    return m_FrameRenderers->GetBounds();
}

void RendererScene::ClearFrameRenderers()
{
    m_FrameRenderers->Clear(0);
}

RendererScene& GetRendererScene()
{
    if (s_RendererSceneInstance == nullptr)
        s_RendererSceneInstance = new RendererScene();
    return *s_RendererSceneInstance;
}

bool RendererSceneExists()
{
    return s_RendererSceneInstance != nullptr;
}

// Resetting the pointer lets a later GetRendererScene create a fresh scene; deleting a null
// instance does nothing.
void DestroyRendererScene()
{
    delete s_RendererSceneInstance;
    s_RendererSceneInstance = nullptr;
}
