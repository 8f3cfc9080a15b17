#pragma once
// Tree (193): the component of tree prefabs. Each time its game object's renderer is about to
// draw, it refreshes that renderer's wind properties: from its tree wind asset through the tree
// wind manager (once per frame per leader: the first mesh renderer of its LOD group whose tree
// has the same asset; the others copy the leader's block), or from the wind zones ("_Wind", in
// the object's local space) without an asset. A mesh renderer with its own wind block never
// batches. In a terrain's tree prototype only its asset is read. Main thread only.

#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Serialization/PPtr.h"

class Renderer;
#include "Runtime/Terrain/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/SpeedTreeWindManager.h"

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
    const WindPhaseCache& GetPhases() const { return m_Phases; }
    SpeedTreeLocalWind* GetLocalWind() const { return m_LocalWind; }

private:
    Tree* Leader(Renderer& renderer);

    PPtr<SpeedTreeWindAsset> m_SpeedTreeWindAsset;
    float m_LastWindTime = -1.0f;
    SpeedTreeLocalWind* m_LocalWind = nullptr;
    WindPhaseCache m_Phases;
};

// The class callbacks the terrain module hands over (registration, then the message handler).
void TreeRegisterClass();
void TreeInitializeClass();

template <class TransferFunction> void Tree::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SpeedTreeWindAsset, "m_SpeedTreeWindAsset");
}
