#include "Runtime/Meshes/MeshFilter.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

namespace
{
void MeshFilterDidAddComponentHandler(void* receiver, int, MessageData&)
{
    static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
}

void RegisterMeshFilterClassOnly()
{
    MeshFilter::RegisterClass();
}

// Only a component of exactly the mesh renderer class is fed by the filter.
MeshRenderer* FindMeshFilterRenderer(const Zelva::GameObject& gameObject)
{
    return static_cast<MeshRenderer*>(
        gameObject.QueryComponentExactTypeImplementation(MeshRenderer::GetClassIDStatic()));
}
} // namespace

void RegisterMeshFilterClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterInitializeClassCallback(MeshFilter::GetClassIDStatic(), &RegisterMeshFilterClassOnly,
                                    &MeshFilter::InitializeClass, nullptr, nullptr);
}

void MeshFilter::InitializeClass()
{
    // Older data named the reference after the level-of-detail mesh.
    RegisterAllowNameConversion(MeshFilter::GetClassStringStatic(), "m_LodMesh", "m_Mesh");
    Zelva::GameObject::RegisterMessageHandler(MeshFilter::GetClassIDStatic(), kDidAddComponent,
                                              &MeshFilterDidAddComponentHandler, 0);
}

template <class TransferFunction> void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh", 0x800);
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)

void MeshFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Zelva::Component::AwakeFromLoad(mode);
    AssignMeshToRenderer();
}

void MeshFilter::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    if (const Zelva::GameObject* gameObject = GetGameObjectPtr())
        if (MeshRenderer* renderer = FindMeshFilterRenderer(*gameObject))
            renderer->SetSharedMesh(m_Mesh);
}

void MeshFilter::SetInstantiatedMesh(Mesh* mesh)
{
    SetSharedMesh(PPtr<Mesh>(mesh));
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* instance = Mesh::GetInstantiatedMesh(static_cast<Mesh*>(m_Mesh), *this);
    if (instance != nullptr && instance->GetInstanceID() != m_Mesh.GetInstanceID())
        SetSharedMesh(PPtr<Mesh>(instance));
    return instance;
}

void MeshFilter::AssignMeshToRenderer()
{
    const Zelva::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    MeshRenderer* renderer = FindMeshFilterRenderer(*gameObject);
    if (renderer != nullptr && renderer->GetSharedMesh() != m_Mesh)
        renderer->SetSharedMesh(m_Mesh);
}
