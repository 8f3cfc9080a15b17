#pragma once
// The mesh filter (class 33): names the mesh its game object shows and hands it to the mesh
// renderer of the same game object when the reference changes, the object loads or a
// component is added.

#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Serialization/PPtr.h"

class Mesh;

class MeshFilter : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(MeshFilter, "MeshFilter", Zelva::Component, 33, false, false)
public:
    MeshFilter(MemLabelId label, ObjectCreationMode mode) : Zelva::Component(label, mode) {}

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Registers the old field name "m_LodMesh" and the did-add-component handler for class 33.
    static void InitializeClass();
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    const PPtr<Mesh>& GetSharedMesh() const { return m_Mesh; }
    // Stores the reference and always passes it to the mesh renderer.
    void SetSharedMesh(PPtr<Mesh> mesh);
    void SetInstantiatedMesh(Mesh* mesh);
    // The filter's own copy of its mesh, made on the first call (Mesh::GetInstantiatedMesh)
    // and passed to the renderer; later calls return the same copy.
    Mesh* GetInstantiatedMesh();
    void OnDidAddMesh() { AssignMeshToRenderer(); }
    // Passes the reference to the mesh renderer only when the renderer's differs.
    void AssignMeshToRenderer();

    // Marks the mesh as used. The marking state provides a static MarkInstanceID (instance
    // ID, state) that ignores 0.
    template <class MarkingState> void MarkDependencies(MarkingState& state) const
    {
        MarkingState::MarkInstanceID(m_Mesh.GetInstanceID(), state);
    }

private:
    PPtr<Mesh> m_Mesh;
};

// Puts the mesh filter's class callbacks into the class registry; the player calls it with
// the other engine classes.
void RegisterMeshFilterClass();
