#pragma once
// NavMeshObstacle (class 208), least body: the class is registered and an enabled obstacle
// keeps a record with the navigation runtime (for the agent/obstacle warning). Its shape,
// per-frame state, crowd obstacle and carving are not built yet.

#include "Runtime/Objects/BaseClasses/Behaviour.h"

class NavMeshObstacle : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(NavMeshObstacle, "NavMeshObstacle", Behaviour, 208, false, false)
public:
    NavMeshObstacle(MemLabelId label, ObjectCreationMode mode);
    ~NavMeshObstacle() override;

    void AddToManager() override;
    void RemoveFromManager() override;
    int& ManagerIndex() { return m_ManagerIndex; }
    bool IsRegistered() const { return m_ManagerIndex != -1; }

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

private:
    int m_ManagerIndex;
};

void RegisterNavMeshObstacleClassCallback();
