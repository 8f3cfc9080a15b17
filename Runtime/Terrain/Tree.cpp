#include "Runtime/Terrain/Tree.h"

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/WindZone.h"

namespace
{
void OnWillRenderObjectHandler(void* receiver, int, MessageData&)
{
    static_cast<Tree*>(receiver)->OnWillRenderObject();
}

Renderer* FirstRenderer(const Tree& tree)
{
    Zelva::GameObject* go = tree.GetGameObjectPtr();
    return go != nullptr
               ? static_cast<Renderer*>(go->QueryComponentImplementation(Renderer::GetClassIDStatic()))
               : nullptr;
}
} // namespace

Tree::Tree(MemLabelId label, ObjectCreationMode mode) : Zelva::Component(label, mode) {}

Tree::~Tree() = default;

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Tree)

bool Tree::HasSpeedTreeWind() const
{
    return static_cast<SpeedTreeWindAsset*>(m_SpeedTreeWindAsset) != nullptr;
}

void Tree::OnWillRenderObject()
{
    Renderer* renderer = FirstRenderer(*this);
    if (renderer == nullptr)
        return;
    bool result = false;
    if (SpeedTreeWindAsset* asset = m_SpeedTreeWindAsset)
        result = UpdateSpeedTreeWind(*asset);
    else
    {
        static const ShaderLab::FastPropertyName kWind("_Wind");
        AABB bounds;
        renderer->GetWorldAABB(bounds);
        Vector4f wind = ComputeWindForce(bounds);
        MaterialPropertyBlock& block = renderer->GetPropertyBlockRememberToUpdateHash();
        block.Clear();
        if (wind != Vector4f(0.0f, 0.0f, 0.0f, 0.0f))
            if (Transform* transform = GetGameObject().QueryComponentTransform())
            {
                const Vector3f local = transform->InverseTransformDirection(Vector3f(wind.x, wind.y, wind.z));
                wind = Vector4f(local.x, local.y, local.z, wind.w);
            }
        block.AddPropertyVector(kWind, wind);
        block.ComputeHash();
    }
    if (renderer->IsDerivedFrom(MeshRenderer::GetClassIDStatic()))
        static_cast<MeshRenderer*>(renderer)->SetTreeWind(result);
}

bool Tree::UpdateSpeedTreeWind(SpeedTreeWindAsset&)
{
    Renderer* renderer = FirstRenderer(*this);
    if (renderer == nullptr)
        return false;
    // The tree wind manager that turns the asset into shader values is not part of this build:
    // the renderer keeps no stale wind block and draws without wind.
    m_LastWindTime = -1.0f;
    renderer->ClearPropertyBlock();
    return false;
}

void Tree::Cleanup()
{
    Zelva::GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    if (auto* renderer = static_cast<MeshRenderer*>(
            go->QueryComponentExactTypeImplementation(MeshRenderer::GetClassIDStatic())))
    {
        renderer->ClearPropertyBlock();
        renderer->SetTreeWind(false);
    }
}

void TreeRegisterClass()
{
    if (Object::ClassIDToRTTI(Zelva::Component::GetClassIDStatic()) == nullptr)
        Zelva::Component::RegisterClass();
    Tree::RegisterClass();
}

void TreeInitializeClass()
{
    Zelva::GameObject::RegisterMessageHandler(Tree::GetClassIDStatic(), kOnWillRenderObject,
                                              &OnWillRenderObjectHandler, 0);
}
