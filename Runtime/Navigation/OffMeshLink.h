/*
 * Declares a component whose serialized settings describe a link and whose other fields track the
 * connection built from them. Changing an end transform or the area rebuilds the connection at
 * once if the link can update, while the manager drives PerFrameUpdate and has its registration
 * index stored here.
 */
#pragma once
// OffMeshLink (class 191): joins two points of the navigation mesh, given by two transforms,
// with one off-mesh connection while it is enabled and active. Agents find it again through
// the connection's user ID, the component's instance ID.

#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/PPtr.h"

class OffMeshLink : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(OffMeshLink, "OffMeshLink", Behaviour, 191, false, false)
public:
    OffMeshLink(MemLabelId label, ObjectCreationMode mode);
    ~OffMeshLink() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void UpdatePositions();
    // The manager's per-frame pass and its drop of the mesh.
    void PerFrameUpdate();
    void ClearConnection();

    dtPolyRef GetConnectionRef() const { return m_ConnectionRef; }
    // Returned by reference, so the caller can rewrite the stored index; -1 means not registered.
    int& ManagerIndex() { return m_ManagerIndex; }
    bool GetOccupied() const;

    Transform* GetStartTransform() const { return m_Start; }
    Transform* GetEndTransform() const { return m_End; }
    void SetStartTransform(Transform* t)
    {
        m_Start = PPtr<Transform>(t);
        UpdatePositions();
    }
    void SetEndTransform(Transform* t)
    {
        m_End = PPtr<Transform>(t);
        UpdatePositions();
    }
    uint32_t GetArea() const { return m_AreaIndex; }
    void SetArea(uint32_t area);
    float GetCostOverride() const { return m_CostOverride; }
    void SetCostOverride(float cost);
    bool GetActivated() const { return m_Activated; }
    void SetActivated(bool activated);
    bool GetBiDirectional() const { return m_BiDirectional; }
    // Only stores the flag, which reaches the manager when UpdateConnection next builds a
    // connection.
    void SetBiDirectional(bool b) { m_BiDirectional = b; }
    bool GetAutoUpdatePositions() const { return m_AutoUpdatePositions; }
    void SetAutoUpdatePositions(bool b) { m_AutoUpdatePositions = b; }
    float GetRadius() const { return m_Radius; }

private:
    bool CanUpdate() const;
    void RemoveConnection();
    void UpdateConnection();
    bool HasMoved() const;

    // 0 while there is no connection; a nonzero value is given back through RemoveConnection.
    dtPolyRef m_ConnectionRef;
    PPtr<Transform> m_Start;
    PPtr<Transform> m_End;
    // The end points at the last connection attempt, which HasMoved compares with the current
    // ones.
    Vector3f m_LastEndPosition;
    Vector3f m_LastStartPosition;
    // Not serialized: starts at 0.5, is refreshed from a built connection and doubles as the
    // movement tolerance.
    float m_Radius;
    float m_CostOverride;
    uint32_t m_AreaIndex;
    int m_ManagerIndex;
    bool m_AutoUpdatePositions;
    // Asks PerFrameUpdate for a rebuild; cleared by each rebuild.
    bool m_NeedsUpdate;
    bool m_BiDirectional;
    bool m_Activated;
};

void RegisterOffMeshLinkClassCallback();
