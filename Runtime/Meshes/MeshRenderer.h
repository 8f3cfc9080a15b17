#pragma once
// The mesh renderer (class 23): draws the mesh its mesh filter hands it with the renderer's
// materials. It caches the mesh, listens to the mesh's change messages through the mesh's
// user list, takes its local bounds from the mesh (or from the sub-meshes of a statically
// batched combined mesh) and can bind the vertex streams of a second mesh as well.

#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/BaseClasses/BehaviourManager.h"

class Mesh;

class MeshRenderer : public Renderer
{
    ZELVA_DECLARE_OBJECT_CLASS(MeshRenderer, "MeshRenderer", Renderer, 23, false, true)
public:
    MeshRenderer(MemLabelId label, ObjectCreationMode mode);
    ~MeshRenderer() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Registers the mesh-changed and mesh-deleted message handlers for class 23.
    static void InitializeClass();
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void UpdateLocalAABB() override;

    // Draws one sub-mesh of the cached mesh; nothing without one.
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool AllowsBatching() const override { return !m_BatchingDisabled && !m_TreeWind; }
    // Set while a tree component feeds this renderer its own wind block: it then never
    // batches with others.
    void SetTreeWind(bool treeWind) { m_TreeWind = treeWind; }
    bool GetTreeWind() const { return m_TreeWind; }
    // Draws a run of queued mesh renderers with RenderMultipleMeshes (MeshBatching.h): static
    // batch parts and small meshes merged, the rest each under its own matrix.
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;
    int GetStaticBatchIndex() const override;
    uint32_t GetMeshIDSmall() const override;

    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetAdditionalVertexStreams() const;
    void SetAdditionalVertexStreams(Mesh* mesh);
    const PPtr<Mesh>& GetSharedMesh() const { return m_SharedMesh; }
    // Stores the reference and brings the cached mesh in line with it.
    void SetSharedMesh(PPtr<Mesh> mesh);
    void UpdateCachedMesh();
    void SetBatchingDisabled(bool disabled) { m_BatchingDisabled = disabled; }

    // The mesh's change messages: content or bounds changed, or the mesh is going away.
    void OnMeshChanged();
    // The mesh is going away: nothing is drawn until the mesh that the renderer still refers
    // to is looked up again, once, at the next renderer pass (a mesh unloaded from memory but
    // kept in its file is read back there under the same instance ID).
    void OnMeshDeleted();
    void UpdateRenderer() override;

private:
    // The cached mesh's sub-mesh for a slot, clamped to the mesh's sub-meshes.
    int GetClampedSubMesh(int materialIndex) const;

    ListNode<Object> m_MeshNode{this};
    Mesh* m_CachedMesh = nullptr;
    bool m_MeshLost = false; // the cached mesh was deleted; look the reference up again
    PPtr<Mesh> m_SharedMesh;
    PPtr<Mesh> m_AdditionalVertexStreams;
    bool m_BatchingDisabled = false;
    bool m_TreeWind = false;
};

// Puts the mesh renderer's class callbacks (register, message handlers) into the class
// registry; the player calls it with the other engine classes.
void RegisterMeshRendererClass();

// Draws batched instances one after another, each by its own renderer under its own world
// matrix (the device layer's matrix draw list), merging nothing.
void RenderBatchInstancesByMatrices(const RenderMultipleMeshData& data, const ChannelAssigns& channels);
