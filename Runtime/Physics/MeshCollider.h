#pragma once
// MeshCollider (64): a collider made from a mesh, its convex hull or its triangles. Colliders
// share the mesh's cooked kit meshes under their own scale; a skewed or mirrored transform
// bakes a kit mesh of the collider's own. Triangle shapes are refused on triggers and on
// non-kinematic bodies, with a message logged at the next fixed step.

#include "Runtime/Foundation/Containers/ListElement.h"
#include "Runtime/Objects/BaseClasses/BehaviourManager.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Serialization/PPtr.h"

class Mesh;

class MeshCollider : public Collider
{
    ZELVA_DECLARE_OBJECT_CLASS(MeshCollider, "MeshCollider", Collider, 64, false, true)
public:
    MeshCollider(MemLabelId label, ObjectCreationMode mode);
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass();
    static void CleanupClass() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void MainThreadCleanup() override;
    void SetIsTrigger(bool trigger) override;
    void Create(const Rigidbody* ignore) override;
    void Cleanup() override;
    void ScaleChanged() override;
    void TransformChanged(uint32_t mask) override;

    const PPtr<Mesh>& GetSharedMesh() const { return m_Mesh; }
    void SetSharedMesh(const PPtr<Mesh>& mesh);
    bool GetConvex() const { return m_Convex; }
    void SetConvex(bool convex);
    bool UsesSharedMesh() const { return m_UsesSharedMesh; }

private:
    // The kit mesh for the current mesh and scale, and the geometry scale; false without one.
    bool ChooseKitMesh(void*& kitMesh, Vector3f& scale, bool& shared) const;
    void ReleaseDedicatedMesh(const physx::PxGeometry& geometry);
    void QueueMessage(const char* message);

    PPtr<Mesh> m_Mesh;
    bool m_Convex = false;
    PPtr<Mesh> m_MeshInUse;
    bool m_UsesSharedMesh = true;
    ListNode<Object> m_MeshNode{this};
};
