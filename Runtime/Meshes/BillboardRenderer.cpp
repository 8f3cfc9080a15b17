#include "Runtime/Meshes/BillboardRenderer.h"

#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Objects/BaseClasses/MessageHandler.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <cmath>

namespace
{
void RegisterBillboardRendererClassOnly()
{
    BillboardRenderer::RegisterClass();
}

void BillboardDeletedHandler(void* receiver, int, MessageData&)
{
    static_cast<BillboardRenderer*>(receiver)->OnAssetDeleted();
}

void BillboardBoundsHandler(void* receiver, int, MessageData&)
{
    static_cast<BillboardRenderer*>(receiver)->OnAssetBoundsChanged();
}
} // namespace

void RegisterBillboardRendererClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterInitializeClassCallback(BillboardRenderer::GetClassIDStatic(),
                                    &RegisterBillboardRendererClassOnly, &BillboardRenderer::InitializeClass,
                                    nullptr, nullptr);
}

BillboardRenderer::BillboardRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererBillboard, label, mode)
{
}

BillboardRenderer::~BillboardRenderer() = default;

void BillboardRenderer::InitializeClass()
{
    Zelva::GameObject::RegisterMessageHandler(BillboardRenderer::GetClassIDStatic(), kDidDeleteBillboard,
                                              &BillboardDeletedHandler, 0);
    Zelva::GameObject::RegisterMessageHandler(BillboardRenderer::GetClassIDStatic(),
                                              kDidModifyBillboardBounds, &BillboardBoundsHandler, 0);
}

template <class TransferFunction> void BillboardRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Billboard, "m_Billboard");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(BillboardRenderer)

void BillboardRenderer::MainThreadCleanup()
{
    m_AssetNode.RemoveFromList();
    Renderer::MainThreadCleanup();
}

void BillboardRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Renderer::AwakeFromLoad(mode);
    RefreshCachedAsset();
}

void BillboardRenderer::OnAssetBoundsChanged()
{
    SetTransformDirty();
    BoundsChanged();
}

void BillboardRenderer::RefreshCachedAsset()
{
    BillboardAsset* asset = m_Billboard.IsNull() ? nullptr : static_cast<BillboardAsset*>(m_Billboard);
    if (asset == m_CachedAsset)
        return;
    m_CachedAsset = asset;
    SetTransformDirty();
    BoundsChanged();
    m_AssetNode.RemoveFromList();
    if (asset != nullptr)
        asset->AddObserver(m_AssetNode);
}

void BillboardRenderer::SetBillboard(PPtr<BillboardAsset> billboard)
{
    if (billboard.GetInstanceID() == m_Billboard.GetInstanceID())
        return;
    m_Billboard = billboard;
    RefreshCachedAsset();
}

void BillboardRenderer::UpdateLocalAABB()
{
    if (m_CachedAsset == nullptr)
    {
        m_TransformInfo.localAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        return;
    }
    const float width = m_CachedAsset->GetWidth(), height = m_CachedAsset->GetHeight();
    m_TransformInfo.localAABB = AABB(Vector3f(0.0f, m_CachedAsset->GetBottom() + height * 0.5f, 0.0f),
                                     Vector3f(width * 0.5f, height * 0.5f, width * 0.5f));
}

void BillboardRenderer::UpdateTransformInfo()
{
    const bool transformDirty = m_TransformDirty;
    Renderer::UpdateTransformInfo();
    if (!transformDirty)
        return;
    const Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    const Vector3f scale = transform->GetWorldScaleLossy();
    m_ScaleX = scale.x;
    m_ScaleY = scale.y;
    const float yaw = QuaternionToEuler(transform->GetRotation()).y;
    const float twoPi = 6.2831854820251465f;
    m_Rotation = yaw - std::floor(yaw / twoPi) * twoPi;
    // The billboard faces the camera: it takes the object's position and scale, never its
    // rotation.
    m_TransformInfo.worldMatrix.SetTRS(transform->GetPosition(), Quaternionf::identity(),
                                       Vector3f(m_ScaleX, m_ScaleY, m_ScaleX));
    TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix, m_TransformInfo.worldAABB);
}

void BillboardRenderer::Render(int, const ChannelAssigns&)
{
    // Drawing goes through the billboard batch manager, which this player does not have yet:
    // the renderer has no batch material and draws nothing.
}
