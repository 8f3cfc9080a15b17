#pragma once
// The billboard renderer (class 227): draws one billboard asset at its game object's
// position, never inheriting the object's rotation; the yaw and the lossy scale reach the
// shader as per-instance values.

#include "Runtime/Meshes/BillboardAsset.h"
#include "Runtime/Meshes/Renderer.h"

class BillboardRenderer : public Renderer
{
    ZELVA_DECLARE_OBJECT_CLASS(BillboardRenderer, "BillboardRenderer", Renderer, 227, false, false)
public:
    BillboardRenderer(MemLabelId label, ObjectCreationMode mode);
    ~BillboardRenderer() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void UpdateLocalAABB() override;
    void UpdateTransformInfo() override;
    void UpdateRenderer() override;
    void AddToScene() override;
    void RemoveFromScene() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool AllowsBatching() const override { return m_BatchMaterial != nullptr; }
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;
    int GetMaterialCount() const override { return m_BatchMaterial != nullptr ? 1 : 0; }
    PPtr<Material> GetMaterial(int) const override;

    void SetBillboard(PPtr<BillboardAsset> billboard);
    PPtr<BillboardAsset> GetBillboard() const { return m_Billboard; }
    BillboardAsset* GetCachedAsset() const { return m_CachedAsset; }
    float GetRotation() const { return m_Rotation; }
    float GetScaleX() const { return m_ScaleX; }
    float GetScaleY() const { return m_ScaleY; }
    float GetExtra() const { return m_Extra; }
    // The wind phase its billboard draws pass on; the tree component writes it each frame.
    void SetExtra(float phase) { m_Extra = phase; }

    void OnAssetDeleted() { m_CachedAsset = nullptr; }
    void OnAssetBoundsChanged();
    int GetBillboardIndex() const { return m_BillboardIndex; }
    Zelva::Material* GetBatchMaterial() const { return m_BatchMaterial; }
    void SetBatchMaterial(Zelva::Material* material) { m_BatchMaterial = material; }

private:
    void RefreshCachedAsset();
    void AddToBatchManager();
    void RemoveFromBatchManager();

    PPtr<BillboardAsset> m_Billboard;
    ListNode<Object> m_AssetNode{this};
    BillboardAsset* m_CachedAsset = nullptr;
    float m_ScaleX = 1.0f;
    float m_ScaleY = 1.0f;
    float m_Rotation = 0.0f;
    float m_Extra = 0.0f;
    bool m_Registered = false;
    int m_BillboardIndex = -1;
    Zelva::Material* m_BatchMaterial = nullptr;
    ListNode<Object> m_RendererListNode{this};
};

// Before every camera (after the batch manager's refresh): hands each billboard entry's
// current batch material to the renderers showing it, and forgets entries nobody shows.
void RefreshBillboardRendererMap();
// Frees the renderer map (player clean-up).
void CleanupBillboardRendererMap();

void RegisterBillboardRendererClass();
