#pragma once
// The tree layer of a terrain asset: its prototypes (prefabs with a bend factor), the planted
// instances in terrain-normalised coordinates, and one run-time record per prototype built
// from its prefab (kind, bounds, billboard sizes, private material copies). After every change
// made here each instance lies in [0, 1]^3 and names an existing prototype. The material
// copies belong to the database and are destroyed when the records are rebuilt or the
// database goes. Main thread only.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <string>
#include <vector>

class BillboardRenderer;
class ResourceImage;
class LODGroup;
class Mesh;
class Renderer;
class TerrainData;
namespace Zelva
{
class Material;
}

// Scripts exchange instances with the engine as raw memory: 40 bytes, no padding. The plain
// stream carries the first seven fields (36 bytes); the last float is the tree renderer's
// scratch value (squared horizontal distance from the camera).
struct TreeInstance
{
    Vector3f position;
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    float rotation = 0.0f;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    ColorRGBA32 lightmapColor = ColorRGBA32(255, 255, 255, 255);
    int32_t index = 0;
    float temporaryDistance = 0.0f;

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
static_assert(sizeof(TreeInstance) == 40, "scripts copy tree instances as 40-byte records");

struct TreePrototype
{
    PPtr<Zelva::GameObject> prefab;
    float bendFactor = 1.0f;

    static const char* GetTypeString() { return "TreePrototype"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(prefab, "prefab");
        transfer.Transfer(bendFactor, "bendFactor");
    }
};

// The readers' resource-image step for the tree arrays (found by argument-dependent look-up in
// place of the generic view, which a standard vector cannot be): `count` records at `offset`
// in `image` are copied into `data`. An instance record is the 40-byte layout above (the
// scratch float included); a prototype record is 8 bytes, the prefab's instance ID then the
// bend factor. Records reaching outside the image (computed in 64 bits), a negative count or
// offset, or no image leave `data` empty and log an error naming the source.
void AssignResourceImageArray(std::vector<TreeInstance>& data, ResourceImage* image, int32_t count,
                              int32_t offset, const std::string& sourceName);
void AssignResourceImageArray(std::vector<TreePrototype>& data, ResourceImage* image, int32_t count,
                              int32_t offset, const std::string& sourceName);

class TreeDatabase
{
public:
    enum PrototypeType
    {
        kPrototypeInvalid = 0,
        kPrototypeSoftOcclusion = 1,
        kPrototypeLODGroup = 2
    };

    // What the renderers need of one prototype, rebuilt by RefreshPrototypes.
    struct Prototype
    {
        Prototype();
        int32_t prefab = 0;
        PrototypeType type = kPrototypeInvalid;
        PPtr<LODGroup> lodGroup;
        PPtr<BillboardRenderer> billboardRenderer;
        PPtr<Mesh> mesh;
        AABB bounds;
        Vector3f scale = Vector3f(1.0f, 1.0f, 1.0f);
        dynamic_array<float> inverseAlphaCutoff;
        dynamic_array<Zelva::Material*> materials;
        dynamic_array<ColorRGBAf> materialColors;
        dynamic_array<Zelva::Material*> imposterMaterials;
        float treeVisibleHeight = 1.0f;
        float treeHeight = 1.0f;
        float treeWidth = 1.0f;
        float treeAspectRatio = 1.0f;
        float bendFactor = 0.0f;

        // Fills the record from the prefab; a failed check logs a warning naming the prefab
        // and leaves the record invalid.
        void Set(Zelva::GameObject& prefab, float bendFactor, bool ignorePrefabScale);
        // Material copies for slot i; false when the material's shader has no billboard
        // dependency (the imposter copy then keeps the material's own shader).
        bool SetupImposterMaterial(int i, Zelva::Material& material);
        void DestroyObjects();
    };

    explicit TreeDatabase(TerrainData& owner) : m_Owner(owner) {}
    ~TreeDatabase();
    TreeDatabase(const TreeDatabase&) = delete;
    TreeDatabase& operator=(const TreeDatabase&) = delete;

    TerrainData& GetOwner() const { return m_Owner; }
    const std::vector<TreeInstance>& GetInstances() const { return m_Instances; }
    std::vector<TreeInstance>& GetInstances() { return m_Instances; }
    const std::vector<TreePrototype>& GetTreePrototypes() const { return m_TreePrototypes; }
    const std::vector<Prototype>& GetPrototypes() const { return m_Prototypes; }

    // Clamps every position into [0, 1]^3 and removes instances naming no prototype (logged
    // once per index, ascending). Notifies nobody.
    void ValidateTrees();
    // Puts every instance on the ground, validates, notifies (flag 2).
    void RecalculateTreePositions();
    // Appends the instance on the ground at its x, z; false (logged) for a bad prototype.
    bool AddTree(const TreeInstance& instance);
    // Removes the instances within the normalised circle (prototype -1: any); the count.
    int RemoveTrees(const Vector2f& position, float radius, int prototype);
    // Copies into an existing slot; the caller keeps its prototype and position unchanged.
    void SetTreeInstance(int index, const TreeInstance& instance);
    void SetTreeInstances(const std::vector<TreeInstance>& instances);
    void SetTreePrototypes(const std::vector<TreePrototype>& prototypes);
    // Rebuilds the run-time records, then notifies (flag 8).
    void RefreshPrototypes();
    bool NeedUpgradeScaledPrototypes() const;
    void DestroyPrototypeObjects();
    // Not available in the player: logged, nothing changes.
    void RemoveTreePrototype(int index);

    bool GetIgnorePrefabScale() const { return m_IgnorePrefabScale; }
    void SetIgnorePrefabScale(bool ignore) { m_IgnorePrefabScale = ignore; }

    // Written inside the detail database's transfer. Data whose detail-database node has
    // version 1 or lower ignores the prefabs' scale (they were planted before it counted).
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Instances, "m_TreeInstances");
        transfer.Transfer(m_TreePrototypes, "m_TreePrototypes");
        if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
            m_IgnorePrefabScale = true;
    }

private:
    float GroundHeight(const Vector3f& position) const;

    TerrainData& m_Owner;
    std::vector<TreeInstance> m_Instances;
    std::vector<TreePrototype> m_TreePrototypes;
    std::vector<Prototype> m_Prototypes;
    bool m_IgnorePrefabScale = false;
};
