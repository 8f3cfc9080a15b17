#pragma once
// The renderer scene: one node and one world box for every renderer in the scene, the
// renderers drawn for a single frame, the per-renderer visibility across frames with its
// became-visible / became-invisible notifications, and the order that puts the static
// renderers of the loaded occlusion data first. Scene culling reads the arrays directly.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"

#include <cstdint>

class BaseRenderer;
class IntermediateRenderers;
class IUmbra;
struct UmbraOcclusionData;
struct UmbraSceneBuffer;

// One renderer of the scene (also the node format of the one-frame and terrain lists).
struct SceneNode
{
    BaseRenderer* renderer = nullptr; // null: an empty static slot or a placeholder
    int layer = 0;
    int occlusionIndex = -1;         // position in the occlusion data's static objects
    std::uint16_t lodDataSet = 0;    // which LOD manager the group index refers to
    std::uint16_t lodGroupIndex = 0; // 0: no LOD group
    int lodMask = 0;                 // bit i: member of LOD level i; 0: not LOD-controlled
    bool wantsWillRenderMessage = false;
    bool boundsDirty = false;
    bool pendingRemoval = false;
};

// Visible positions inside one renderer list's own arrays.
struct IndexList
{
    int* indices = nullptr;
    int size = 0;
    int reservedSize = 0;
};

// One renderer list of the culling input.
struct RendererCullData
{
    const AABB* bounds = nullptr;
    const SceneNode* nodes = nullptr;
    int count = 0;
};

// Where the occlusion rebuild finds the current occlusion data and the renderers of its
// static objects (the scene settings manager installs it; none: no occlusion data).
struct RendererSceneOcclusionSource
{
    UmbraOcclusionData* data = nullptr;
    // Entry k: the renderer of static-object array entry k (null when it does not resolve)
    // and its scene handle (-1 when not in the scene).
    BaseRenderer* const* renderers = nullptr;
    const int* sceneHandles = nullptr;
    int count = 0;
};
typedef bool (*RendererSceneOcclusionSourceFunc)(RendererSceneOcclusionSource& out);
void SetRendererSceneOcclusionSource(RendererSceneOcclusionSourceFunc func);

// Visibility byte bits.
enum
{
    kSceneNodeVisible = 1,
    kSceneNodeVisibleLastFrame = 2,
    kSceneNodeBecameVisibleSent = 4
};

class RendererScene
{
public:
    // Registers MarkVisible into the engine's culling-output callbacks.
    RendererScene();
    // Clears the frame renderers and the occlusion state and unregisters MarkVisible.
    ~RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    // The new node's handle; -1 without change while the scene is locked.
    int AddRenderer(BaseRenderer* renderer);
    // The renderer the node held; null (and "Invalid SceneHandle") for a handle outside the
    // nodes. While locked the removal waits for FlushPendingRemovals.
    BaseRenderer* RemoveRenderer(int handle);
    // Queues the node for a bounds refresh (once until the refresh).
    void SetDirty(int handle);
    void UpdateDirtyBounds();

    int GetNodeCount() const { return static_cast<int>(m_Nodes.size()); }
    SceneNode* GetNodes() { return m_Nodes.data(); }
    const SceneNode* GetNodes() const { return m_Nodes.data(); }
    AABB* GetBounds() { return m_Bounds.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    std::uint8_t GetVisibility(int handle) const { return m_Visibility[handle]; }

    // Nodes [0, N) are the static renderers of the occlusion data, the rest are dynamic.
    int StaticNodeCount() const;
    int DynamicNodeCount() const { return GetNodeCount() - StaticNodeCount(); }
    SceneNode* FirstDynamicNode() { return m_Nodes.data() + StaticNodeCount(); }
    const SceneNode* FirstDynamicNode() const { return m_Nodes.data() + StaticNodeCount(); }
    AABB* FirstDynamicBounds() { return m_Bounds.data() + StaticNodeCount(); }
    const AABB* FirstDynamicBounds() const { return m_Bounds.data() + StaticNodeCount(); }

    UmbraOcclusionData* GetOcclusionData() const { return m_OcclusionData; }
    UmbraSceneBuffer* GetOcclusionBuffer() const { return m_OcclusionBuffer; }
    void SetOcclusionDirty();
    // A portal's open state reaches the occlusion module's portal states (nothing without data).
    void SetPortalOpen(int portalIndex, bool open);
    bool IsOcclusionDirty() const { return m_OcclusionDirty; }
    void RebuildOcclusionIfDirty();
    void FlushPendingRemovals();
    int GetPendingRemovalCount() const { return static_cast<int>(m_PendingRemovals.size()); }

    void Lock() { ++m_LockCount; }
    void Unlock() { --m_LockCount; }
    bool IsLocked() const { return m_LockCount > 0; }

    // Culling output: marks the visible nodes of lists 0 and 1 and sends became-visible.
    void MarkVisible(const IndexList* visible, const RendererCullData* lists);
    // Sends became-invisible to nodes seen last frame but not this one and ages the bytes.
    void EndFrameVisibility();

    // The one-frame renderers queued for every camera (culled as renderer list 2), owned by
    // the scene and destroyed by ClearFrameRenderers once per frame.
    IntermediateRenderers& GetIntermediateRenderers() { return *m_FrameRenderers; }
    int GetFrameRendererCount() const;
    const SceneNode* GetFrameRendererNodes() const;
    const AABB* GetFrameRendererBounds() const;
    void ClearFrameRenderers();

private:
    BaseRenderer* RemoveNode(int handle, int staticCount);
    void ClearOcclusionState();
    void RebuildOcclusion();
    void SwapNodes(int a, int b);

    IntermediateRenderers* m_FrameRenderers;
    dynamic_array<int> m_PendingRemovals;
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<std::uint8_t> m_Visibility;
    dynamic_array<int> m_DirtyBounds;
    UmbraSceneBuffer* m_OcclusionBuffer = nullptr;
    UmbraOcclusionData* m_OcclusionData = nullptr;
    int m_LockCount = 0;
    bool m_OcclusionDirty = false;
};

// The singleton, created on first use; DestroyRendererScene ends it (engine clean-up).
RendererScene& GetRendererScene();
bool RendererSceneExists();
void DestroyRendererScene();
