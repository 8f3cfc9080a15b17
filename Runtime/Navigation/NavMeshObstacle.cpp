#include "Runtime/Navigation/NavMeshObstacle.h"

#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

namespace
{
void RegisterNavMeshObstacleClass()
{
    NavMeshObstacle::RegisterClass();
}
} // namespace

void RegisterNavMeshObstacleClassCallback()
{
    RegisterInitializeClassCallback(NavMeshObstacle::GetClassIDStatic(), &RegisterNavMeshObstacleClass,
                                    nullptr, nullptr, nullptr);
}

NavMeshObstacle::NavMeshObstacle(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_ManagerIndex(-1)
{
}

NavMeshObstacle::~NavMeshObstacle() = default;

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(NavMeshObstacle)

void NavMeshObstacle::AddToManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterObstacle(*this, m_ManagerIndex);
}

void NavMeshObstacle::RemoveFromManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterObstacle(m_ManagerIndex);
}
