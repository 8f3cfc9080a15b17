#pragma once
// TerrainCollider (class 154): a terrain's collision. One kit height-field shape over the
// heightmap of its TerrainData, placed at the transform's position only (rotation and scale
// never reach it), and, while the world plays, static colliders for the terrain's trees made
// from the box, sphere and capsule colliders of each tree prototype's prefab. Trees share
// about 64 to a cell actor of a square grid. The heightmap tells the collider when its
// height field changes; the asset's "about to be destroyed" message (256) ends the shapes.

#include "Runtime/Objects/BaseClasses/BehaviourManager.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Terrain/Heightmap.h"

#include <vector>

class TerrainData;
namespace physx
{
class PxRigidStatic;
}

class TerrainCollider : public Collider, public HeightmapPhysicsUser
{
    ZELVA_DECLARE_OBJECT_CLASS(TerrainCollider, "TerrainCollider", Collider, 154, false, false)
public:
    TerrainCollider(MemLabelId label, ObjectCreationMode mode);
    ~TerrainCollider() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    // The old field name and the terrain-changed handler.
    static void InitializeClass();
    static void CleanupClass() {}

    void MainThreadCleanup() override;
    bool SupportsMaterial() const override { return true; }
    bool SupportsIsTrigger() const override { return false; }
    void SetIsTrigger(bool trigger) override;
    bool GetIsTrigger() const override { return false; }
    void Create(const Rigidbody* ignore) override;
    void ScaleChanged() override {}
    void Cleanup() override;
    void TransformChanged(uint32_t mask) override;
    void UpdateStaticActorPose() override;
    bool RaycastTextureCoordinate(const Vector3f& point, Vector2f& out) const override;

    // The heightmap rebuilt its height field or changed it.
    void RecreateHeightfieldShape() override { Create(nullptr); }

    // Stores the asset (an instance ID, 0 for none) and rebuilds; the same asset again does
    // nothing.
    void SetTerrainData(int32_t instanceID);
    TerrainData* GetTerrainData() const;
    bool GetEnableTreeColliders() const { return m_EnableTreeColliders; }
    void SetEnableTreeColliders(bool enable) { m_EnableTreeColliders = enable; }

    // One entry per cell of the tree grid (null for a cell without trees).
    const std::vector<physx::PxRigidStatic*>& GetTreeActors() const { return m_TreeActors; }
    // 1 / size of the terrain at the last build.
    const Vector3f& GetInverseSize() const { return m_InverseSize; }
    // The side of the tree grid for a number of trees: about 64 trees to a cell.
    static int TreeGridSide(size_t treeCount);

private:
    void CreateTreeColliders(const Vector3f& size);
    void ReleaseTreeActors();

    PPtr<TerrainData> m_TerrainData;
    bool m_EnableTreeColliders = true;
    ListNode<HeightmapPhysicsUser> m_HeightmapNode{this};
    std::vector<physx::PxRigidStatic*> m_TreeActors;
    Vector3f m_InverseSize = Vector3f(1.0f, 1.0f, 1.0f);
};

template <class TransferFunction> void TerrainCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_TerrainData, "m_TerrainData");
    transfer.Transfer(m_EnableTreeColliders, "m_EnableTreeColliders");
}

// The module's class registration (Collider first) and its two script bindings.
void RegisterTerrainColliderClass();
void RegisterTerrainPhysicsBindings();
