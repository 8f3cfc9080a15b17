#pragma once
// Tree (193): the component of tree prefabs. Each time its game object's renderer is about to
// draw, it refreshes that renderer's wind properties: from the wind zones ("_Wind", in the
// object's local space) when it has no tree wind asset. The renderer then never batches while
// it carries such a block. In a terrain's tree prototype only its asset is read. Main thread
// only.

#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Terrain/SpeedTreeWindAsset.h"

class Tree : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(Tree, "Tree", Zelva::Component, 193, false, true)
public:
    Tree(MemLabelId label, ObjectCreationMode mode);
    ~Tree() override;
    static void InitializeClass() {}
    static void CleanupClass() {}

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // The will-render message wants this component.
    uint32_t CalculateSupportedMessages() override { return 16; }
    void WillDestroyComponent() override { Cleanup(); }

    PPtr<SpeedTreeWindAsset> GetSpeedTreeWindAsset() const { return m_SpeedTreeWindAsset; }
    void SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset> asset) { m_SpeedTreeWindAsset = asset; }
    bool HasSpeedTreeWind() const;

    // The will-render handler: refreshes the renderer's wind block.
    void OnWillRenderObject();
    // The asset's wind for the renderer; true when the block it wrote has wind enabled.
    bool UpdateSpeedTreeWind(SpeedTreeWindAsset& asset);
    // Clears the mesh renderer's block and tree-wind flag.
    void Cleanup();

    float GetLastWindTime() const { return m_LastWindTime; }

private:
    PPtr<SpeedTreeWindAsset> m_SpeedTreeWindAsset;
    float m_LastWindTime = -1.0f;
};

// The class callbacks the terrain module hands over (registration, then the message handler).
void TreeRegisterClass();
void TreeInitializeClass();

template <class TransferFunction> void Tree::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SpeedTreeWindAsset, "m_SpeedTreeWindAsset");
}
