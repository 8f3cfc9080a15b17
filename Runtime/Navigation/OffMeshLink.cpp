/*
 * Keeps at most one connection in the navigation mesh manager in step with two transforms and a
 * few serialized settings. UpdateConnection creates it and stores its reference, RemoveConnection
 * gives it back, and each rebuild calls the two in the opposite order. Rebuilds come from loading,
 * from setters and from the per-frame pass, which reacts to m_NeedsUpdate or to movement of the
 * end points. Cost and activation are instead changed on the live connection. A reference of 0
 * stands for no connection throughout.
 */
#include "Runtime/Navigation/OffMeshLink.h"

#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <cmath>
#include <type_traits>

namespace
{
void RegisterOffMeshLinkClass()
{
    OffMeshLink::RegisterClass();
}
} // namespace

void RegisterOffMeshLinkClassCallback()
{
    RegisterInitializeClassCallback(OffMeshLink::GetClassIDStatic(), &RegisterOffMeshLinkClass, nullptr,
                                    nullptr, nullptr);
}

// The infinite last positions make HasMoved report movement until UpdateConnection has recorded
// real ones.
OffMeshLink::OffMeshLink(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_ConnectionRef(0), m_LastEndPosition(Vector3f::infinityVec),
      m_LastStartPosition(Vector3f::infinityVec), m_Radius(0.5f), m_CostOverride(-1.0f), m_AreaIndex(0),
      m_ManagerIndex(-1), m_AutoUpdatePositions(false), m_NeedsUpdate(false), m_BiDirectional(true),
      m_Activated(true)
{
}

OffMeshLink::~OffMeshLink() = default;

template <class TransferFunction> void OffMeshLink::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    Super::Transfer(transfer);
    // Data of version 2 holds the area under another field name, so only the lookup name differs;
    // the value lands in m_AreaIndex either way.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.IsOldVersion(2))
            transfer.Transfer(m_AreaIndex, "m_NavMeshLayer");
        else
            transfer.Transfer(m_AreaIndex, "m_AreaIndex");
    }
    else
        transfer.Transfer(m_AreaIndex, "m_AreaIndex");
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_End, "m_End");
    transfer.Transfer(m_CostOverride, "m_CostOverride");
    transfer.Align();
    transfer.Transfer(m_BiDirectional, "m_BiDirectional");
    transfer.Transfer(m_Activated, "m_Activated");
    transfer.Transfer(m_AutoUpdatePositions, "m_AutoUpdatePositions");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(OffMeshLink)

bool OffMeshLink::CanUpdate() const
{
    return GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && GetEnabled();
}

void OffMeshLink::RemoveConnection()
{
    if (m_ConnectionRef == 0)
        return;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RemoveOffMeshConnection(m_ConnectionRef);
    // Cleared even when there is no manager, so that later setters do not pass on a reference
    // already given up.
    m_ConnectionRef = 0;
}

void OffMeshLink::ClearConnection()
{
    RemoveConnection();
}

// Expects m_ConnectionRef to be 0 already: the new reference overwrites it, and the early returns
// leave it alone. With a missing transform or area index 1 the link ends up without a connection.
void OffMeshLink::UpdateConnection()
{
    Transform* end = m_End;
    if (end == nullptr)
        return;
    Transform* start = m_Start;
    if (start == nullptr || m_AreaIndex == 1)
        return;
    const Vector3f s = start->GetPosition(), e = end->GetPosition();
    NavMeshManager* manager = GetNavMeshManager();
    const dtPolyRef ref = manager != nullptr
                              ? manager->AddOffMeshConnection(s, e, GetInstanceID(), m_BiDirectional,
                                                              static_cast<uint8_t>(m_AreaIndex))
                              : 0;
    m_ConnectionRef = ref;
    if (ref != 0)
    {
        manager->SetOffMeshConnectionCostModifier(ref, m_CostOverride);
        manager->SetOffMeshConnectionActive(ref, m_Activated);
        // Reads the end points and radius back from the manager, so HasMoved measures against the
        // connection as the manager holds it.
        manager->GetOffMeshConnection(ref, m_LastStartPosition, m_LastEndPosition, m_Radius);
    }
    else
    {
        // Remembers the attempted positions, so the automatic update does not repeat a failed
        // attempt until an end moves further than m_Radius.
        m_LastStartPosition = s;
        m_LastEndPosition = e;
    }
}

bool OffMeshLink::HasMoved() const
{
    Transform* start = m_Start;
    Transform* end = m_End;
    if (start == nullptr || end == nullptr)
        return false;
    auto moved = [this](const Vector3f& now, const Vector3f& last)
    {
        const float dx = now.x - last.x, dy = now.y - last.y, dz = now.z - last.z;
        // Negating the comparison makes NaN count as moved. With radius 0.5 the squared limit is
        // 0.25: an offset of (0.3, 0, 0.3) gives 0.18 and is ignored, (0.4, 0, 0.4) gives 0.32 and
        // counts.
        return !(dx * dx + dy * dy + dz * dz <= m_Radius * m_Radius);
    };
    return moved(start->GetPosition(), m_LastStartPosition) || moved(end->GetPosition(), m_LastEndPosition);
}

void OffMeshLink::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    if (CanUpdate())
    {
        RemoveConnection();
        UpdateConnection();
        m_NeedsUpdate = false;
    }
}

void OffMeshLink::UpdatePositions()
{
    if (!CanUpdate())
        return;
    RemoveConnection();
    UpdateConnection();
    m_NeedsUpdate = false;
}

void OffMeshLink::PerFrameUpdate()
{
    // m_NeedsUpdate survives while CanUpdate is false, so the rebuild happens in the first pass
    // after the link becomes active and enabled. The distance test is skipped when a rebuild is
    // already pending or automatic updates are off.
    if ((m_NeedsUpdate || (m_AutoUpdatePositions && HasMoved())) && CanUpdate())
    {
        RemoveConnection();
        UpdateConnection();
        m_NeedsUpdate = false;
    }
}

void OffMeshLink::AddToManager()
{
    if (m_ManagerIndex != -1)
        return;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterOffMeshLink(*this, m_ManagerIndex);
    // Leaves the building of the connection to the next PerFrameUpdate.
    m_NeedsUpdate = true;
}

void OffMeshLink::RemoveFromManager()
{
    RemoveConnection();
    if (m_ManagerIndex != -1)
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->UnregisterOffMeshLink(m_ManagerIndex);
}

void OffMeshLink::SetArea(uint32_t area)
{
    if (area == m_AreaIndex)
        return;
    m_AreaIndex = area;
    UpdatePositions();
}

void OffMeshLink::SetCostOverride(float cost)
{
    if (cost == m_CostOverride)
        return;
    m_CostOverride = cost;
    // A live connection takes the new cost in place and keeps its reference; without one,
    // UpdateConnection applies the stored value later.
    if (m_ConnectionRef != 0)
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->SetOffMeshConnectionCostModifier(m_ConnectionRef, cost);
}

void OffMeshLink::SetActivated(bool activated)
{
    if (activated == m_Activated)
        return;
    m_Activated = activated;
    if (m_ConnectionRef != 0)
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->SetOffMeshConnectionActive(m_ConnectionRef, activated);
}

bool OffMeshLink::GetOccupied() const
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr && m_ConnectionRef != 0 &&
           manager->IsOffMeshConnectionOccupied(m_ConnectionRef);
}
