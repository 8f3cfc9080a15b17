#pragma once
// TerrainData (156): the asset behind terrains. It bundles the splat, tree and detail
// databases and the heightmap, and keeps the sorted set of the game objects that use it
// (terrains, colliders, scripts), telling each of them about every change: first its Terrain
// component, then the message "OnTerrainChanged" with the change flags. Main thread only.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/SplatDatabase.h"
#include "Runtime/Terrain/TreeDatabase.h"

#include <cstdint>

namespace Zelva
{
class GameObject;
}

// What changed, as an int of bits (the parameter of "OnTerrainChanged").
enum TerrainChangedFlags
{
    kTerrainHeightmapChanged = 1,
    kTerrainTreesChanged = 2,
    kTerrainHeightmapLODPending = 4,
    kTerrainFlushRenderers = 8,
    kTerrainDetailsChanged = 16,
    kTerrainDataUnloading = 256
};

class TerrainData : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(TerrainData, "TerrainData", NamedObject, 156, false, false)
public:
    TerrainData(MemLabelId label, ObjectCreationMode mode);
    ~TerrainData() override;
    static void InitializeClass() {}
    static void CleanupClass() {}

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    void MainThreadCleanup() override;

    Heightmap& GetHeightmap() { return m_Heightmap; }
    const Heightmap& GetHeightmap() const { return m_Heightmap; }
    SplatDatabase& GetSplatDatabase() { return m_SplatDatabase; }
    TreeDatabase& GetTreeDatabase() { return m_TreeDatabase; }
    DetailDatabase& GetDetailDatabase() { return m_DetailDatabase; }

    // A null game object counts as instance ID 0.
    bool HasUser(Zelva::GameObject* user) const;
    void AddUser(Zelva::GameObject* user);
    bool RemoveUser(Zelva::GameObject* user);
    const dynamic_array<int32_t>& GetUsers() const { return m_Users; }
    // Tells every user (in ascending ID order, loading unloaded ones) about the change.
    void UpdateUsers(int flags);
    // Tells every user that one tree instance changed (message flags 2).
    void UpdateUsersTreeInstance(int index);

private:
    size_t LowerBound(int32_t id) const;
    template <class Visit> void VisitUsers(Visit visit);

    SplatDatabase m_SplatDatabase;
    TreeDatabase m_TreeDatabase;
    DetailDatabase m_DetailDatabase;
    Heightmap m_Heightmap;
    dynamic_array<int32_t> m_Users;
};

// Registers the class (and NamedObject first when it is not registered yet).
void RegisterTerrainDataClass();

template <class TransferFunction> void TerrainData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SplatDatabase, "m_SplatDatabase", 1);
    transfer.Transfer(m_DetailDatabase, "m_DetailDatabase", 1);
    transfer.Transfer(m_Heightmap, "m_Heightmap", 1);
}
