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
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }

    void SetBillboard(PPtr<BillboardAsset> billboard);
    PPtr<BillboardAsset> GetBillboard() const { return m_Billboard; }
    BillboardAsset* GetCachedAsset() const { return m_CachedAsset; }
    float GetRotation() const { return m_Rotation; }
    float GetScaleX() const { return m_ScaleX; }
    float GetScaleY() const { return m_ScaleY; }

    void OnAssetDeleted() { m_CachedAsset = nullptr; }
    void OnAssetBoundsChanged();

private:
    void RefreshCachedAsset();

    PPtr<BillboardAsset> m_Billboard;
    ListNode<Object> m_AssetNode{this};
    BillboardAsset* m_CachedAsset = nullptr;
    float m_ScaleX = 1.0f;
    float m_ScaleY = 1.0f;
    float m_Rotation = 0.0f;
    float m_Extra = 0.0f;
};

void RegisterBillboardRendererClass();
