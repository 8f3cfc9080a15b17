/*
 * Implements the serialised box of an occlusion area and the open state of an occlusion portal. A
 * portal's stored flag is first combined with its game object's active state, then sent to the
 * renderer scene under the portal's index. Loading and SetOpen both take that path, while
 * deactivation sends "open" directly.
 */
#include "Runtime/LightingEffects/OcclusionPortal.h"

#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

namespace
{
void RegisterOcclusionAreaOnly()
{
    OcclusionArea::RegisterClass();
}
void RegisterOcclusionPortalOnly()
{
    OcclusionPortal::RegisterClass();
}
} // namespace

OcclusionArea::OcclusionArea(MemLabelId label, ObjectCreationMode mode) : Zelva::Component(label, mode) {}

void OcclusionArea::Reset()
{
    Zelva::Component::Reset();
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_IsViewVolume = true;
}

template <class TransferFunction> void OcclusionArea::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_IsViewVolume, "m_IsViewVolume");
    transfer.Align();
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(OcclusionArea)

OcclusionPortal::OcclusionPortal(MemLabelId label, ObjectCreationMode mode) : Zelva::Component(label, mode) {}

template <class TransferFunction> void OcclusionPortal::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(m_Open, "m_Open");
    // Pads after the one-byte flag so that the vectors start aligned. The order of these calls is
    // the binary layout, so it must not change on its own.
    transfer.Align();
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Size, "m_Size");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(OcclusionPortal)

bool OcclusionPortal::GetEffectiveOpen() const
{
    const Zelva::GameObject* gameObject = GetGameObjectPtr();
    // With m_Open false, an active object gives false, and an inactive or missing one gives true.
    return gameObject == nullptr || !gameObject->IsActive() || m_Open;
}

void OcclusionPortal::PassOpenState(bool open) const
{
    // Index -1 means the portal has no counterpart in the baked data. SetPortalIndex only stores
    // the index, so the state reaches the scene with the next SetOpen, load or deactivation.
    if (m_PortalIndex != -1 && RendererSceneExists())
        GetRendererScene().SetPortalOpen(m_PortalIndex, open);
}

void OcclusionPortal::SetOpen(bool open)
{
    m_Open = open;
    PassOpenState(GetEffectiveOpen());
}

void OcclusionPortal::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Zelva::Component::AwakeFromLoad(mode);
    PassOpenState(GetEffectiveOpen());
}

// An inactive portal never blocks visibility.
void OcclusionPortal::Deactivate(Zelva::DeactivateOperation operation)
{
    Zelva::Component::Deactivate(operation);
    // m_Open keeps its value here, so a later load or SetOpen can restore a closed portal.
    PassOpenState(true);
}

void RegisterOcclusionComponentClasses()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterInitializeClassCallback(OcclusionArea::GetClassIDStatic(), &RegisterOcclusionAreaOnly, nullptr,
                                    nullptr, nullptr);
    RegisterInitializeClassCallback(OcclusionPortal::GetClassIDStatic(), &RegisterOcclusionPortalOnly,
                                    nullptr, nullptr, nullptr);
}
