#pragma once
// The tree layer of a terrain asset: its prototypes (prefabs with a bend factor) and the
// planted instances, as stored. Placement, validation and the prototypes' run-time objects
// are not built yet: the database keeps what it reads and writes it back unchanged.
// Main thread only.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <vector>

class TerrainData;

struct TreeInstance
{
    Vector3f position;
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    float rotation = 0.0f;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    ColorRGBA32 lightmapColor = ColorRGBA32(255, 255, 255, 255);
    int32_t index = 0;

    static const char* GetTypeString() { return "TreeInstance"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(position, "position");
        transfer.Transfer(widthScale, "widthScale");
        transfer.Transfer(heightScale, "heightScale");
        transfer.Transfer(rotation, "rotation");
        transfer.Transfer(color, "color");
        transfer.Transfer(lightmapColor, "lightmapColor");
        transfer.Transfer(index, "index");
    }
};

struct TreePrototype
{
    PPtr<Zelva::GameObject> prefab;
    float bendFactor = 0.0f;

    static const char* GetTypeString() { return "TreePrototype"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(prefab, "prefab");
        transfer.Transfer(bendFactor, "bendFactor");
    }
};

class TreeDatabase
{
public:
    explicit TreeDatabase(TerrainData& owner) : m_Owner(owner) {}

    const std::vector<TreeInstance>& GetInstances() const { return m_Instances; }
    const std::vector<TreePrototype>& GetPrototypes() const { return m_Prototypes; }
    // Replaces the instances and tells the asset's users (flag 2).
    void SetTreeInstances(const std::vector<TreeInstance>& instances);
    // Tells the users that the trees follow changed heights (flag 2), as placement would.
    void RecalculateTreePositions();
    // Tells the users to rebuild what they cached of the prototypes (flag 8).
    void RefreshPrototypes();

    // Written inside the detail database's transfer.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Instances, "m_TreeInstances");
        transfer.Transfer(m_Prototypes, "m_TreePrototypes");
    }

private:
    TerrainData& m_Owner;
    std::vector<TreeInstance> m_Instances;
    std::vector<TreePrototype> m_Prototypes;
};
