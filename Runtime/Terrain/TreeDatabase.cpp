/*
 * Edits and checks the planted trees of a terrain, builds the per-prototype records from the
 * prefabs, and unpacks both tree arrays from a resource image. Instances refer to prototypes by
 * list position, so bulk edits pass through ValidateTrees before the owner's users are told.
 * SetTreePrototypes goes on to RefreshPrototypes, which destroys the old material copies and then
 * has Prototype::Set inspect each prefab and take either the LOD group route or the single mesh
 * route. Records stay parallel to the prototype list even when a prefab fails, so one index serves
 * both.
 */
#include "Runtime/Terrain/TreeDatabase.h"

#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Meshes/BillboardRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/CachedReader.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Hidden, not saved, not unloaded (the database owns and destroys its copies).
const int kTreeMaterialHideFlags = 61;

// The look-up goes by T's own class ID, which is what justifies the unchecked static_cast. Callers
// test the result for null.
template <class T> T* FirstComponent(Zelva::GameObject& go)
{
    return static_cast<T*>(go.QueryComponentImplementation(T::GetClassIDStatic()));
}

// The format must contain exactly one %s, which receives the prefab's name.
void WarnTree(const char* format, Zelva::GameObject& prefab)
{
    WarningStringObject(Format(format, prefab.GetName()).c_str(), prefab.GetInstanceID());
}

// The renderer's material slots all hold loadable materials.
bool CheckTreeMaterials(Renderer& renderer, Zelva::GameObject& prefab)
{
    // A renderer without materials fails too, so the callers can rely on at least one usable slot
    // after a true result.
    const int count = renderer.GetMaterialCount();
    if (count == 0)
    {
        WarnTree("The tree %s couldn't be instanced because it has no material.", prefab);
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        // Each slot is resolved through its instance ID: zero means nothing is assigned, while a
        // non-zero ID that yields null is a reference whose object can't be obtained. Both count
        // as missing.
        PPtr<Zelva::Material> material =
            PPtr<Zelva::Material>::FromInstanceID(renderer.GetMaterial(i).GetInstanceID());
        if (material.GetInstanceID() == 0 || static_cast<Zelva::Material*>(material) == nullptr)
        {
            WarnTree("The tree %s couldn't be instanced because one of the materials is missing.", prefab);
            return false;
        }
    }
    return true;
}

// Takes the pointer by reference so that the slot itself becomes null; destroying the same slot
// again then does nothing.
void DestroyMaterial(Zelva::Material*& material)
{
    if (material != nullptr)
        Object::DestroySingleObject(material);
    material = nullptr;
}
} // namespace

TreeDatabase::Prototype::Prototype()
    : inverseAlphaCutoff(kMemTerrain), materials(kMemTerrain), materialColors(kMemTerrain),
      imposterMaterials(kMemTerrain)
{
}

// The record has no destructor that does this, so it must run before a record is discarded or its
// material copies are lost. The arrays keep their length, with null entries.
void TreeDatabase::Prototype::DestroyObjects()
{
    for (Zelva::Material*& material : materials)
        DestroyMaterial(material);
    for (Zelva::Material*& material : imposterMaterials)
        DestroyMaterial(material);
}

// Fills entry i of the four parallel arrays, which Set must have sized beforehand. An index
// outside them returns true, so the caller logs no shader warning for it.
bool TreeDatabase::Prototype::SetupImposterMaterial(int i, Zelva::Material& material)
{
    if (i < 0 || size_t(i) >= materials.size())
        return true;
    static const ShaderLab::FastPropertyName kColor("_Color");
    static const ShaderLab::FastPropertyName kCutoff("_Cutoff");
    static const ShaderLab::FastPropertyName kHalfOverCutoff("_HalfOverCutoff");
    static const ShaderLab::FastPropertyName kBendTree("_TerrainEngineBendTree");
    materialColors[i] = material.HasProperty(kColor) ? material.GetColor(kColor) : ColorRGBAf(1, 1, 1, 1);
    // The stored value is half the reciprocal of the cutoff: a _Cutoff of 0.25 gives 2.0, and 0.5
    // gives 1.0, the same as for a material without that property.
    inverseAlphaCutoff[i] = 1.0f;
    if (material.HasProperty(kCutoff))
        inverseAlphaCutoff[i] = 0.5f / material.GetFloat(kCutoff);
    // Slots start as null, so this matters when the same slot is filled again: the earlier copy is
    // released before its pointer is overwritten.
    DestroyMaterial(materials[i]);
    materials[i] = Zelva::Material::CreateMaterial(material, kTreeMaterialHideFlags);
    DestroyMaterial(imposterMaterials[i]);
    imposterMaterials[i] = Zelva::Material::CreateMaterial(material, kTreeMaterialHideFlags);
    Shader* shader = dynamic_zelva_object_cast<Shader>(material.GetShader());
    Shader* billboard = shader != nullptr ? shader->GetDependency("BillboardShader") : nullptr;
    // By now both copies are stored in the arrays, so a false result leaks nothing; DestroyObjects
    // still finds them.
    if (billboard == nullptr || imposterMaterials[i] == nullptr)
        return false;
    Zelva::Material& imposter = *imposterMaterials[i];
    imposter.SetShader(billboard);
    imposter.SetColor(kColor, materialColors[i]);
    imposter.SetFloat(kHalfOverCutoff, inverseAlphaCutoff[i]);
    imposter.SetMatrix(kBendTree, Matrix4x4f::identity);
    return true;
}

// The type is reset to invalid first and is set to a usable kind once the checks of the chosen
// route have passed, so every early return leaves the record marked invalid. An LOD group takes
// precedence over a mesh on the same prefab. That route makes no material copies and doesn't use
// the bend.
void TreeDatabase::Prototype::Set(Zelva::GameObject& go, float bend, bool ignorePrefabScale)
{
    prefab = go.GetInstanceID();
    type = kPrototypeInvalid;
    MeshFilter* filter = FirstComponent<MeshFilter>(go);
    Renderer* renderer = FirstComponent<Renderer>(go);
    LODGroup* group = FirstComponent<LODGroup>(go);
    if (group != nullptr)
    {
        const std::vector<LOD>& lods = group->GetLODs();
        for (size_t l = 0; l < lods.size(); ++l)
            for (const LODRenderer& slot : lods[l].renderers)
            {
                // An empty renderer slot matches neither kind and rejects the prefab in the final
                // else branch, just as an unsupported renderer type does.
                Renderer* lodRenderer = slot.renderer;
                if (lodRenderer != nullptr && lodRenderer->IsDerivedFrom(MeshRenderer::GetClassIDStatic()))
                {
                    if (!CheckTreeMaterials(*lodRenderer, go))
                        return;
                }
                else if (lodRenderer != nullptr &&
                         lodRenderer->IsDerivedFrom(BillboardRenderer::GetClassIDStatic()))
                {
                    // With three LODs, a billboard is accepted at l = 2 alone.
                    if (l + 1 != lods.size())
                    {
                        WarnTree("The tree %s couldn't be instanced because billboard can only appear as "
                                 "the last LOD.",
                                 go);
                        return;
                    }
                    billboardRenderer = static_cast<BillboardRenderer*>(lodRenderer);
                }
                else
                {
                    WarnTree("The tree %s couldn't be instanced because one of its LODs contains renderer of "
                             "type other than MeshRenderer and BillboardRenderer.",
                             go);
                    return;
                }
            }
        type = kPrototypeLODGroup;
        lodGroup = group;
        // A group without usable bounds gets a zero-sized box at the origin instead of an invalid
        // one, so the scaling at the end works on finite numbers.
        const MinMaxAABB local = CalculateLODGroupLocalBounds(*group);
        bounds = local.IsValid() ? AABB(local.GetCenter(), local.GetExtent())
                                 : AABB(Vector3f::zero, Vector3f::zero);
    }
    else
    {
        Mesh* treeMesh = filter != nullptr ? static_cast<Mesh*>(filter->GetSharedMesh()) : nullptr;
        if (treeMesh == nullptr || renderer == nullptr)
        {
            WarnTree("The tree %s couldn't be instanced because the prefab contains no valid mesh renderer.",
                     go);
            return;
        }
        if (!CheckTreeMaterials(*renderer, go))
            return;
        type = kPrototypeSoftOcclusion;
        mesh = treeMesh;
        // All four arrays are sized before the loop because SetupImposterMaterial writes by index.
        // The null fill is needed as well, since it destroys whatever pointer the slot holds
        // before storing a new one.
        const size_t count = size_t(renderer->GetMaterialCount());
        inverseAlphaCutoff.resize_initialized(count, 1.0f);
        materials.resize_initialized(count, nullptr);
        materialColors.resize_initialized(count, ColorRGBAf(1, 1, 1, 1));
        imposterMaterials.resize_initialized(count, nullptr);
        for (size_t i = 0; i < count; ++i)
        {
            // CheckTreeMaterials has already resolved every slot, which is why the pointer is
            // dereferenced without a test. A false result below only warns; the prototype stays
            // usable.
            Zelva::Material* material =
                PPtr<Zelva::Material>::FromInstanceID(renderer->GetMaterial(int(i)).GetInstanceID());
            if (!SetupImposterMaterial(int(i), *material))
                WarnTree(
                    "The tree %s must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting "
                    "will not work correctly.",
                    go);
        }
        // The billboard sizes come from the unscaled mesh box, since the prefab scale is applied
        // to the bounds further down. For centre (1, 3, 0) and extent (2, 4, 1), the top is at 3 +
        // 4 = 7, the visible height is 8, and the farthest side from the trunk axis is 3, giving a
        // width of 1.9 * 3 = 5.7 and an aspect of 0.7125.
        bounds = treeMesh->GetLocalAABB();
        const Vector3f& c = bounds.GetCenter();
        const Vector3f& e = bounds.GetExtent();
        treeHeight = c.y + e.y;
        treeVisibleHeight = 2.0f * e.y;
        treeWidth = 1.9f * std::max({std::fabs(c.x + e.x), std::fabs(c.x - e.x), std::fabs(c.z + e.z),
                                     std::fabs(c.z - e.z)});
        treeAspectRatio = treeWidth / treeVisibleHeight;
        bendFactor = bend;
    }
    // Unit scale stays in force when the prefab's scale is ignored or it has no transform.
    scale = Vector3f(1.0f, 1.0f, 1.0f);
    if (!ignorePrefabScale)
        if (Transform* transform = go.QueryComponentTransform())
            scale = transform->GetWorldScaleLossy();
    // The centre is scaled along with the extent, so an off-centre box keeps its proportions about
    // the prefab's origin: a centre height of 3 at scale 2 becomes 6.
    bounds.SetCenterAndExtent(Scale(bounds.GetCenter(), scale), Scale(bounds.GetExtent(), scale));
}

TreeDatabase::~TreeDatabase()
{
    DestroyPrototypeObjects();
}

// Samples the ground at x and z, ignoring the incoming y, and converts it to the normalised range:
// a height of 50 on a terrain of size y 200 gives 0.25.
float TreeDatabase::GroundHeight(const Vector3f& position) const
{
    const Heightmap& heightmap = m_Owner.GetHeightmap();
    const float sizeY = heightmap.GetSize().y;
    const float height = heightmap.GetInterpolatedHeight(position.x, position.z);
    // A flat terrain (size y 0) keeps every tree at its root.
    return sizeY != 0.0f ? height / sizeY : 0.0f;
}

// Compacts the list in place, so instances after a removed one move to lower indices and any index
// held from before may name another tree. With two prototypes, instances naming 0, 5, 1, 5 become
// 0, 1, and prototype 5 is reported once.
void TreeDatabase::ValidateTrees()
{
    const int prototypeCount = int(m_TreePrototypes.size());
    // The removed instances' prototype indices, reported once each in ascending order. They are
    // collected and sorted rather than flagged in a list indexed by prototype: a damaged file's
    // index near 2^31 would make such a list gigabytes long.
    std::vector<int> removed;
    // This write position never passes the read position i, so no unread instance is overwritten.
    size_t kept = 0;
    for (size_t i = 0; i < m_Instances.size(); ++i)
    {
        TreeInstance tree = m_Instances[i];
        tree.position.x = std::clamp(tree.position.x, 0.0f, 1.0f);
        tree.position.y = std::clamp(tree.position.y, 0.0f, 1.0f);
        tree.position.z = std::clamp(tree.position.z, 0.0f, 1.0f);
        // NaN passes every clamp unchanged: it is kept out of the list as well.
        if (std::isnan(tree.position.x) || std::isnan(tree.position.y) || std::isnan(tree.position.z))
            tree.position = Vector3f(0.0f, 0.0f, 0.0f);
        if (tree.index >= 0 && tree.index < prototypeCount)
            m_Instances[kept++] = tree; // order kept
        else
            removed.push_back(tree.index);
    }
    m_Instances.resize(kept);
    std::sort(removed.begin(), removed.end());
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    const int ownerID = m_Owner.GetInstanceID();
    for (int index : removed)
        ErrorStringObject(Format("Tree removed: invalid prototype %d", index).c_str(), ownerID);
}

// Overwrites each stored height, including one supplied through SetTreeInstances.
void TreeDatabase::RecalculateTreePositions()
{
    for (TreeInstance& tree : m_Instances)
        tree.position.y = GroundHeight(tree.position);
    ValidateTrees();
    m_Owner.UpdateUsers(kTerrainTreesChanged);
}

bool TreeDatabase::AddTree(const TreeInstance& instance)
{
    // Checked before the append; otherwise ValidateTrees would drop the new instance again while
    // this method still returned true.
    if (instance.index < 0 || size_t(instance.index) >= m_TreePrototypes.size())
    {
        ErrorString(Format("Cannot add tree instance: invalid prototype index %d", instance.index).c_str());
        return false;
    }
    m_Instances.push_back(instance);
    // This reference is used up to the ValidateTrees call, which may resize the list.
    TreeInstance& added = m_Instances.back();
    // x and z are clamped first because they choose where the ground is sampled: a tree given at x
    // 1.2 takes the height at the edge, 1.0.
    added.position.x = std::clamp(added.position.x, 0.0f, 1.0f);
    added.position.z = std::clamp(added.position.z, 0.0f, 1.0f);
    added.position.y = GroundHeight(added.position);
    ValidateTrees();
    m_Owner.UpdateUsers(kTerrainTreesChanged);
    return true;
}

// The circle lies in the ground plane, so position.y is compared with the tree's z and height
// plays no part. For radius 0.05, a tree offset by (0.03, 0.03) has squared distance 0.0018, below
// 0.0025, and goes; one at (0.04, 0.04) has 0.0032 and stays.
int TreeDatabase::RemoveTrees(const Vector2f& position, float radius, int prototype)
{
    std::vector<TreeInstance> kept;
    kept.reserve(m_Instances.size());
    const float radiusSquared = radius * radius;
    for (const TreeInstance& tree : m_Instances)
    {
        const float dx = tree.position.x - position.x;
        const float dz = tree.position.z - position.y;
        const bool matches = prototype == -1 || prototype == tree.index;
        // Written as a negation so that a NaN distance, for which the comparison is false, keeps
        // the tree.
        if (!(matches && dx * dx + dz * dz <= radiusSquared))
            kept.push_back(tree);
    }
    const int removed = int(m_Instances.size() - kept.size());
    // With no match the list is untouched and users aren't notified.
    if (removed == 0)
        return 0;
    m_Instances.swap(kept);
    ValidateTrees();
    m_Owner.UpdateUsers(kTerrainTreesChanged);
    return removed;
}

void TreeDatabase::SetTreeInstance(int index, const TreeInstance& instance)
{
    // The bindings check the index; an index outside the slots is ignored here as well.
    if (index < 0 || size_t(index) >= m_Instances.size())
        return;
    // ValidateTrees isn't run here, so the list keeps its length and order and the index passed on
    // still names this slot.
    m_Instances[size_t(index)] = instance;
    m_Owner.UpdateUsersTreeInstance(index);
}

// Heights are taken as given and merely clamped, not sampled from the ground as AddTree does.
void TreeDatabase::SetTreeInstances(const std::vector<TreeInstance>& instances)
{
    m_Instances = instances;
    ValidateTrees();
    m_Owner.UpdateUsers(kTerrainTreesChanged);
}

void TreeDatabase::SetTreePrototypes(const std::vector<TreePrototype>& prototypes)
{
    // Instances keep their indices, so reordering the prototypes changes which prefab a tree uses.
    // Shrinking the list from three to two removes the trees naming index 2 before the records are
    // rebuilt.
    m_TreePrototypes = prototypes;
    ValidateTrees();
    RefreshPrototypes();
}

void TreeDatabase::RefreshPrototypes()
{
    // Must come before the clear, which would drop the raw material pointers without destroying
    // the copies.
    DestroyPrototypeObjects();
    m_Prototypes.clear();
    m_Prototypes.resize(m_TreePrototypes.size());
    for (size_t i = 0; i < m_TreePrototypes.size(); ++i)
    {
        const TreePrototype& source = m_TreePrototypes[i];
        Zelva::GameObject* prefab =
            source.prefab.GetInstanceID() != 0 ? static_cast<Zelva::GameObject*>(source.prefab) : nullptr;
        if (prefab == nullptr)
        {
            // The default record stays at position i with an invalid type, so later records still
            // line up with their prototypes.
            ErrorStringObject("A tree couldn't be loaded because the prefab is missing.",
                              m_Owner.GetInstanceID());
            continue;
        }
        // The scale flag is read here, so changing it takes effect at the next refresh.
        m_Prototypes[i].Set(*prefab, source.bendFactor, m_IgnorePrefabScale);
    }
    m_Owner.UpdateUsers(kTerrainFlushRenderers);
}

// Tells whether ignoring the prefab scales makes a difference for at least one loadable prefab. It
// is false at once when the scales already count.
bool TreeDatabase::NeedUpgradeScaledPrototypes() const
{
    if (!m_IgnorePrefabScale)
        return false;
    for (const TreePrototype& source : m_TreePrototypes)
    {
        Zelva::GameObject* prefab =
            source.prefab.GetInstanceID() != 0 ? static_cast<Zelva::GameObject*>(source.prefab) : nullptr;
        Transform* transform = prefab != nullptr ? prefab->QueryComponentTransform() : nullptr;
        if (transform == nullptr)
            continue;
        const Vector3f s = transform->GetWorldScaleLossy();
        const float d =
            (1.0f - s.x) * (1.0f - s.x) + (1.0f - s.y) * (1.0f - s.y) + (1.0f - s.z) * (1.0f - s.z);
        // Compares squared distance from unit scale with a squared tolerance of 1e-5, avoiding a
        // square root: scale (1, 1, 1.1) gives about 0.01 and counts as scaled.
        if (d > 1e-5f * 1e-5f)
            return true;
    }
    return false;
}

void TreeDatabase::DestroyPrototypeObjects()
{
    // The records themselves remain, with null material slots, so a second call is harmless.
    for (Prototype& prototype : m_Prototypes)
        prototype.DestroyObjects();
}

void TreeDatabase::RemoveTreePrototype(int)
{
    ErrorString("only implemented in editor");
}

namespace
{
// Whether `count` records of `recordSize` bytes at `offset` lie inside the image; logs the
// reader's error otherwise.
bool ImageHoldsRecords(const ResourceImage* image, int32_t count, int32_t offset, size_t recordSize,
                       const std::string& sourceName)
{
    // The signs are tested before the casts, which would turn a negative value into a huge one.
    // Three 40-byte records at offset 16 need 136 bytes; zero records pass as long as the offset
    // isn't beyond the end.
    if (image != nullptr && image->GetData() != nullptr && count >= 0 && offset >= 0 &&
        uint64_t(offset) + uint64_t(count) * recordSize <= image->GetSize())
        return true;
    const std::string message = "Resource image for '" + sourceName + "' is too small for an array of " +
                                std::to_string(count) + " elements at offset " + std::to_string(offset) + "!";
    ErrorString(message.c_str());
    return false;
}
} // namespace

void AssignResourceImageArray(std::vector<TreeInstance>& data, ResourceImage* image, int32_t count,
                              int32_t offset, const std::string& sourceName)
{
    data.clear();
    if (!ImageHoldsRecords(image, count, offset, sizeof(TreeInstance), sourceName))
        return;
    // The stride in the image equals sizeof(TreeInstance), so one block copy fills the whole list.
    data.resize(size_t(count));
    // The image may place the records at any offset: copied byte-wise, not read in place.
    if (count > 0)
        std::memcpy(data.data(), image->GetData() + offset, size_t(count) * sizeof(TreeInstance));
}

void AssignResourceImageArray(std::vector<TreePrototype>& data, ResourceImage* image, int32_t count,
                              int32_t offset, const std::string& sourceName)
{
    // The stride is fixed by the stored format and not taken from sizeof(TreePrototype), so it
    // doesn't depend on how the prefab pointer is laid out in memory.
    const size_t kRecordSize = 8;
    data.clear();
    if (!ImageHoldsRecords(image, count, offset, kRecordSize, sourceName))
        return;
    data.resize(size_t(count));
    const uint8_t* bytes = image->GetData() + offset;
    for (TreePrototype& prototype : data)
    {
        // The ID is read into a plain integer and handed over through SetInstanceID, so raw bytes
        // are never written over the pointer object. The second record's ID starts at byte 8 and
        // its bend factor at byte 12, counted from the offset.
        int32_t prefab = 0;
        std::memcpy(&prefab, bytes, 4);
        std::memcpy(&prototype.bendFactor, bytes + 4, 4);
        prototype.prefab.SetInstanceID(prefab);
        bytes += kRecordSize;
    }
}
