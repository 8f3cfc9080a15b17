#pragma once
// The detail layer of a terrain asset (grass and detail meshes). Only the stored settings of
// the layer and the tree database it carries are kept yet: no patches, prototypes or atlas.
// Main thread only.

#include "Runtime/Terrain/TreeDatabase.h"

#include <cstdint>

class DetailDatabase
{
public:
    DetailDatabase(TerrainData& owner, TreeDatabase& trees) : m_Owner(owner), m_Trees(trees) {}

    TerrainData& GetOwner() const { return m_Owner; }
    int GetPatchCount() const { return m_PatchCount; }
    int GetPatchSamples() const { return m_PatchSamples; }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PatchCount, "m_PatchCount");
        transfer.Transfer(m_PatchSamples, "m_PatchSamples");
        transfer.Transfer(m_WavingGrassStrength, "m_WavingGrassStrength");
        transfer.Transfer(m_WavingGrassAmount, "m_WavingGrassAmount");
        transfer.Transfer(m_WavingGrassSpeed, "m_WavingGrassSpeed");
        m_Trees.Transfer(transfer);
    }
    static const char* GetTypeString() { return "DetailDatabase"; }

private:
    TerrainData& m_Owner;
    TreeDatabase& m_Trees;
    int32_t m_PatchCount = 0;
    int32_t m_PatchSamples = 8;
    float m_WavingGrassStrength = 0.5f;
    float m_WavingGrassAmount = 0.5f;
    float m_WavingGrassSpeed = 0.5f;
};
