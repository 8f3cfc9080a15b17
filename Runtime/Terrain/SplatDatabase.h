#pragma once
// The splat layer of a terrain asset (surface textures and their alpha maps). Not built yet:
// the layer stores nothing, has no base map to recompute and sends no notifications.
// Main thread only.

class TerrainData;

class SplatDatabase
{
public:
    explicit SplatDatabase(TerrainData& owner) : m_Owner(owner) {}

    TerrainData& GetOwner() const { return m_Owner; }
    static const char* GetTypeString() { return "SplatDatabase"; }
    template <class TransferFunction> void Transfer(TransferFunction&) {}
    // The per-camera pass lets the layer refresh a base map it marked dirty; there is none.
    void RecalculateBasemapIfDirty() {}

private:
    TerrainData& m_Owner;
};
