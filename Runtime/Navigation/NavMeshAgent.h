#pragma once
// NavMeshAgent (class 195): the component that moves a game object over the navigation mesh.
// While enabled, active and placed it is one agent slot of the crowd; once per frame the
// runtime writes the crowd position (and a yaw turned towards the velocity) back onto the
// object's transform.

#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Navigation/Crowd.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"

#include <cstdint>

class Transform;
struct NavQueryHit;
struct NavMeshPath;

// An off-mesh link as scripts see it (40 bytes); all zero when there is none.
struct OffMeshLinkData
{
    int32_t valid;
    int32_t activated;
    int32_t instanceID;
    int32_t linkType;
    Vector3f startPos;
    Vector3f endPos;
};
static_assert(sizeof(OffMeshLinkData) == 40, "the script record is 40 bytes");

class NavMeshAgent : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(NavMeshAgent, "NavMeshAgent", Behaviour, 195, false, false)
public:
    NavMeshAgent(MemLabelId label, ObjectCreationMode mode);
    ~NavMeshAgent() override;

    void Reset() override;
    // Fits the agent to the object's bounds; without a bounds service: radius 0.5, height 2,
    // base offset 0.
    void SmartReset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    dtCrowdAgentParams BuildCrowdParams() const;
    // Places the agent in the crowd at its foot point (warns when it cannot).
    void AddToCrowd();
    void RemoveFromCrowd();
    bool IsOnNavMesh() const { return m_AgentHandle != -1; }
    int GetCrowdAgentHandle() const { return m_AgentHandle; }
    int& ManagerIndex() { return m_ManagerIndex; }
    bool Warp(const Vector3f& position);

    // The per-frame write-back: the change mask (1 position, 2 rotation), 0 when not placed.
    int UpdateTransform(float dt);
    void OnTransformChanged(int mask);
    // The off-mesh connection the agent is crossing (0 when none or not placed), and its
    // replacement after the link re-created its connection.
    dtPolyRef GetCurrentOffMeshLinkRef() const;
    void SetCurrentOffMeshLinkRef(dtPolyRef ref);

    // While set, the agents ignore their transform-changed notifications (the runtime's own
    // write-back notifications).
    static void SetIgnoreTransformChanged(bool ignore);

    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetDesiredVelocity() const;
    Vector3f GetNextPosition() const;
    void SetNextPosition(const Vector3f& position);
    void SetBaseOffset(float offset);

    float GetRadius() const { return m_Radius; }
    void SetRadius(float v)
    {
        m_Radius = v;
        SettingsChanged();
    }
    float GetHeight() const { return m_Height; }
    void SetHeight(float v)
    {
        m_Height = v;
        SettingsChanged();
    }
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float v)
    {
        m_Speed = v;
        SettingsChanged();
    }
    float GetAngularSpeed() const { return m_AngularSpeed; }
    void SetAngularSpeed(float v)
    {
        m_AngularSpeed = v;
        SettingsChanged();
    }
    float GetAcceleration() const { return m_Acceleration; }
    void SetAcceleration(float v)
    {
        m_Acceleration = v;
        SettingsChanged();
    }
    float GetStoppingDistance() const { return m_StoppingDistance; }
    void SetStoppingDistance(float v)
    {
        m_StoppingDistance = v;
        SettingsChanged();
    }
    float GetBaseOffset() const { return m_BaseOffset; }
    int GetAvoidancePriority() const { return m_AvoidancePriority; }
    void SetAvoidancePriority(int v)
    {
        m_AvoidancePriority = v;
        SettingsChanged();
    }
    int GetObstacleAvoidanceType() const { return m_ObstacleAvoidanceType; }
    void SetObstacleAvoidanceType(int v)
    {
        m_ObstacleAvoidanceType = v;
        SettingsChanged();
    }
    uint32_t GetAreaMask() const { return m_WalkableMask; }
    void SetAreaMask(uint32_t v)
    {
        m_WalkableMask = v;
        SettingsChanged();
    }
    bool GetUpdatePosition() const { return (m_UpdateFlags & 1) != 0; }
    void SetUpdatePosition(bool v) { m_UpdateFlags = v ? (m_UpdateFlags | 1) : (m_UpdateFlags & ~1); }
    bool GetUpdateRotation() const { return (m_UpdateFlags & 2) != 0; }
    void SetUpdateRotation(bool v);
    bool GetAutoBraking() const { return m_AutoBraking; }
    void SetAutoBraking(bool v)
    {
        m_AutoBraking = v;
        SettingsChanged();
    }
    bool GetAutoRepath() const { return m_AutoRepath; }
    void SetAutoRepath(bool v)
    {
        m_AutoRepath = v;
        SettingsChanged();
    }
    bool GetAutoTraverseOffMeshLink() const { return m_AutoTraverseOffMeshLink; }
    void SetAutoTraverseOffMeshLink(bool v)
    {
        m_AutoTraverseOffMeshLink = v;
        SettingsChanged();
    }
    float GetCachedYaw() const { return m_CachedYaw; }

    // Navigation operations; each logs its guard message and returns its fallback while the
    // agent is not placed.
    bool SetDestination(const Vector3f& target);
    Vector3f GetDestination() const;
    float GetRemainingDistance() const;
    bool IsOnOffMeshLink() const;
    void CompleteOffMeshLink();
    void ActivateCurrentOffMeshLink(bool activated);
    bool GetCurrentOffMeshLinkData(OffMeshLinkData& data) const;
    bool GetNextOffMeshLinkData(OffMeshLinkData& data) const;
    bool HasPath() const;
    bool PathPending() const;
    bool IsPathStale() const;
    int GetPathStatus() const;
    Vector3f GetPathEndPosition() const;
    Vector3f GetSteeringTarget() const;
    void Move(const Vector3f& offset);
    void Stop();
    void Resume();
    void ResetPath();
    bool SetPath(const NavMeshPath& path);
    void CopyPathTo(NavMeshPath& path) const;
    bool FindClosestEdge(NavQueryHit& hit) const;
    bool Raycast(const Vector3f& target, NavQueryHit& hit) const;
    int CalculatePolygonPath(const Vector3f& target, NavMeshPath& path) const;
    bool SamplePathPosition(uint32_t areaMask, float maxDistance, NavQueryHit& hit) const;
    void SetAreaCost(unsigned area, float cost);
    float GetAreaCost(unsigned area) const;

private:
    bool CheckPlaced(const char* operation) const;
    uint32_t StandingPolyFlags() const;
    void SettingsChanged();
    Vector3f FootPoint() const;
    void UpdateRotation(Transform& transform, float dt);

    float m_Radius;
    float m_Height;
    float m_BaseOffset;
    float m_Speed;
    float m_AngularSpeed;
    float m_CachedYaw;
    float m_Acceleration;
    float m_StoppingDistance;
    int m_AgentHandle;
    int32_t m_RememberedLinkInstanceID;
    dtPolyRef m_RememberedLinkRef;
    int m_ManagerIndex;
    int32_t m_ObstacleAvoidanceType;
    uint32_t m_WalkableMask;
    int32_t m_AvoidancePriority;
    bool m_AutoTraverseOffMeshLink;
    bool m_AutoBraking;
    bool m_AutoRepath;
    uint8_t m_UpdateFlags;
};

void RegisterNavMeshAgentClassCallback();
