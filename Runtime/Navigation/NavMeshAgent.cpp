/*
 * Ties an agent component on a game object to an agent in the crowd simulation. Settings are
 * clamped, scaled by the transform and sent to the crowd, and UpdateTransform writes the simulated
 * position and heading back to the transform. Transform changes from elsewhere arrive as messages
 * and reach the crowd through OnTransformChanged. The link between both sides is m_AgentHandle,
 * which is -1 outside the crowd, so methods that need a crowd agent check IsOnNavMesh() first. An
 * infinite m_CachedYaw means that the heading must be read from the transform again.
 */
#include "Runtime/Navigation/NavMeshAgent.h"

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Meshes/RendererBounds.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Shared by all agents: while it is set, no agent reacts to transform messages.
bool s_IgnoreTransformChanged = false;
const float kInfinity = std::numeric_limits<float>::infinity();

void AgentTransformChanged(void* receiver, int, MessageData& data)
{
    if (!s_IgnoreTransformChanged)
        static_cast<NavMeshAgent*>(receiver)->OnTransformChanged(data.GetInt());
}

void RegisterNavMeshAgentClass()
{
    NavMeshAgent::RegisterClass();
}

void InitializeNavMeshAgentClass()
{
    Zelva::GameObject::RegisterMessageHandler(NavMeshAgent::GetClassIDStatic(), kTransformChanged,
                                              &AgentTransformChanged, kMessageParamInt);
}

// Null when there is no manager or it has no crowd, so callers test the result before using it.
dtCrowd* Crowd()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetCrowd() : nullptr;
}
} // namespace

void RegisterNavMeshAgentClassCallback()
{
    RegisterInitializeClassCallback(NavMeshAgent::GetClassIDStatic(), &RegisterNavMeshAgentClass,
                                    &InitializeNavMeshAgentClass, nullptr, nullptr);
}

void NavMeshAgent::SetIgnoreTransformChanged(bool ignore)
{
    s_IgnoreTransformChanged = ignore;
}

// The handle and manager index are set here and not in Reset, so resetting a live component does
// not make it lose its crowd agent.
NavMeshAgent::NavMeshAgent(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_AgentHandle(-1), m_ManagerIndex(-1)
{
    Reset();
}

NavMeshAgent::~NavMeshAgent() = default;

void NavMeshAgent::Reset()
{
    Behaviour::Reset();
    m_Radius = 0.5f;
    m_Height = 2.0f;
    m_BaseOffset = 0.0f;
    m_Speed = 3.5f;
    m_AngularSpeed = 120.0f;
    m_CachedYaw = kInfinity;
    m_Acceleration = 8.0f;
    m_StoppingDistance = 0.0f;
    m_RememberedLinkInstanceID = 0;
    m_RememberedLinkRef = 0;
    m_ObstacleAvoidanceType = 4;
    m_WalkableMask = 0xffffffffu;
    m_AvoidancePriority = 50;
    m_AutoTraverseOffMeshLink = true;
    m_AutoBraking = true;
    m_AutoRepath = true;
    // Two bits, both on; SetUpdateRotation works on the one with value 2.
    m_UpdateFlags = 3;
}

void NavMeshAgent::SmartReset()
{
    Behaviour::SmartReset();
    // Fitted to the game object's local bounds (its renderer's) when it has them.
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && CalculateLocalAABB(GetGameObject(), bounds))
    {
        const Vector3f& c = bounds.GetCenter();
        const Vector3f& e = bounds.GetExtent();
        // Bounds centred on the pivot with extents 0.5, 1, 0.5 give radius 0.5, height 2 and base
        // offset 1.
        SetRadius(std::max(c.x + e.x, c.z + e.z));
        SetHeight(2.0f * (c.y + e.y));
        SetBaseOffset(c.y + e.y);
        return;
    }
    SetRadius(0.5f);
    SetHeight(2.0f);
    SetBaseOffset(0.0f);
}

// The strings identify the stored fields, so renaming a member must leave its string alone;
// avoidancePriority has no prefix for that reason to be kept as it is. The crowd handle, manager
// index, cached yaw and update flags are runtime state and are not stored.
template <class TransferFunction> void NavMeshAgent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Acceleration, "m_Acceleration");
    transfer.Transfer(m_AvoidancePriority, "avoidancePriority");
    transfer.Transfer(m_AngularSpeed, "m_AngularSpeed");
    transfer.Transfer(m_StoppingDistance, "m_StoppingDistance");
    transfer.Transfer(m_AutoTraverseOffMeshLink, "m_AutoTraverseOffMeshLink");
    transfer.Transfer(m_AutoBraking, "m_AutoBraking");
    transfer.Transfer(m_AutoRepath, "m_AutoRepath");
    // Pads after the three on/off fields so that the height that follows starts on an aligned
    // position.
    transfer.Align();
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_BaseOffset, "m_BaseOffset");
    transfer.Transfer(m_WalkableMask, "m_WalkableMask");
    transfer.Transfer(m_ObstacleAvoidanceType, "m_ObstacleAvoidanceType");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(NavMeshAgent)

void NavMeshAgent::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // BuildCrowdParams subtracts this from 99 and narrows it to a byte, which needs the range 0 to
    // 99.
    m_AvoidancePriority = m_AvoidancePriority < 0 ? 0 : (m_AvoidancePriority > 99 ? 99 : m_AvoidancePriority);
    if (m_Speed < 0.0f)
        m_Speed = 0.0f;
    if (m_Speed > 1e15f)
        m_Speed = 1e15f;
    // The negated comparison is also true for NaN, so NaN is replaced by the lower limit along
    // with values that are too small. The checks below work the same way.
    if (!(m_StoppingDistance > 0.0f))
        m_StoppingDistance = 0.0f;
    if (!(m_Acceleration > 0.0f))
        m_Acceleration = 0.0f;
    if (!(m_AngularSpeed > 0.0f))
        m_AngularSpeed = 0.0f;
    if (!(m_Height > 1e-5f))
        m_Height = 1e-5f;
    if (!(m_Radius > 1e-5f))
        m_Radius = 1e-5f;
}

void NavMeshAgent::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    // Loaded values can be out of range, so they are clamped before any of them reaches the crowd.
    CheckConsistency();
    if (IsOnNavMesh())
        if (dtCrowd* crowd = Crowd())
            crowd->updateAgentParameters(m_AgentHandle, BuildCrowdParams());
}

void NavMeshAgent::SettingsChanged()
{
    CheckConsistency();
    if (IsOnNavMesh())
        if (dtCrowd* crowd = Crowd())
            crowd->updateAgentParameters(m_AgentHandle, BuildCrowdParams());
}

// Turns the settings into crowd units. Radius follows the larger horizontal scale and height the
// vertical one: scale (2, 3, -4) with radius 0.5 and height 2 gives radius 2 and height 6. Angular
// speed is left out because UpdateRotation applies it here. Without a game object or transform the
// scale counts as 1.
dtCrowdAgentParams NavMeshAgent::BuildCrowdParams() const
{
    Vector3f s(1.0f, 1.0f, 1.0f);
    if (Transform* t = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr)
        s = t->GetWorldScaleLossy();
    // Mirrored objects have negative scale, which must not shrink or flip the agent's size.
    s = Vector3f(std::fabs(s.x), std::fabs(s.y), std::fabs(s.z));
    dtCrowdAgentParams p{};
    p.radius = (s.z > s.x ? s.z : s.x) * m_Radius;
    // A zero scale would otherwise produce a zero radius even though m_Radius itself was clamped.
    if (!(p.radius > 1e-5f))
        p.radius = 1e-5f;
    p.height = s.y * m_Height;
    if (!(p.height > 1e-5f))
        p.height = 1e-5f;
    p.maxAcceleration = m_Acceleration;
    p.maxSpeed = m_Speed;
    p.stoppingDistance = m_StoppingDistance;
    p.walkableMask = m_WalkableMask;
    // Reverses the order: setting 0 becomes 99, 50 becomes 49 and 99 becomes 0.
    p.priority = static_cast<uint8_t>(99 - m_AvoidancePriority);
    p.updateFlags = static_cast<uint8_t>(
        (m_ObstacleAvoidanceType != 0 ? DT_CROWD_OBSTACLE_AVOIDANCE : 0) |
        (m_AutoTraverseOffMeshLink ? DT_CROWD_AUTO_TRAVERSE_OFFMESH_LINK : 0) |
        (m_AutoBraking ? DT_CROWD_AUTO_BRAKING : 0) | (m_AutoRepath ? DT_CROWD_AUTO_REPATH : 0));
    p.obstacleAvoidanceType = static_cast<uint8_t>(m_ObstacleAvoidanceType);
    return p;
}

// The offset passes through the whole transform, so it scales and rotates with the object: with
// base offset 1 and a vertical scale of 2, an upright object's foot point lies 2 units below its
// position.
Vector3f NavMeshAgent::FootPoint() const
{
    return GetGameObject().QueryComponentTransform()->TransformPoint(Vector3f(0.0f, -m_BaseOffset, 0.0f));
}

// Does nothing outside play, when disabled, or when already on the mesh, which prevents a second
// crowd agent for one component. Failure only logs a warning and leaves m_AgentHandle as it was.
void NavMeshAgent::AddToCrowd()
{
    if (!IsWorldPlaying() || !GetEnabled() || IsOnNavMesh())
        return;
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr || manager->GetNavMesh() == nullptr || manager->GetCrowd() == nullptr)
    {
        WarningString("Failed to create agent because there is no valid NavMesh");
        return;
    }
    int handle = -1;
    if (!manager->GetCrowd()->addAgent(FootPoint(), BuildCrowdParams(), &handle))
    {
        WarningStringObject("Failed to create agent because it is not close enough to the NavMesh",
                            GetInstanceID());
        return;
    }
    m_AgentHandle = handle;
    // The object may have been turned while it was outside the crowd, so an old yaw must not be
    // reused.
    m_CachedYaw = kInfinity;
    // Costs are set per crowd agent and need the handle, so they follow addAgent. Without area
    // settings each area costs 1.
    float costs[NavMeshAreas::kAreaCount];
    NavMeshAreas* areas = GetNavMeshAreas();
    for (int i = 0; i < NavMeshAreas::kAreaCount; ++i)
        costs[i] = areas != nullptr ? areas->GetAreaCost(static_cast<unsigned>(i)) : 1.0f;
    manager->GetCrowd()->setAgentAreaCosts(handle, costs, NavMeshAreas::kAreaCount);
}

void NavMeshAgent::RemoveFromCrowd()
{
    if (!IsOnNavMesh())
        return;
    if (dtCrowd* crowd = Crowd())
        crowd->removeAgent(&m_AgentHandle);
    // Cleared here as well because the crowd may already be gone, in which case removeAgent is not
    // called.
    m_AgentHandle = -1;
}

void NavMeshAgent::AddToManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterAgent(*this, m_ManagerIndex);
    AddToCrowd();
}

// Undoes AddToManager in reverse order: first out of the crowd, then out of the manager's list.
void NavMeshAgent::RemoveFromManager()
{
    RemoveFromCrowd();
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterAgent(m_ManagerIndex);
}

// Leaving the crowd first makes OnTransformChanged return early during SetPosition, and AddToCrowd
// then places a new agent from the new foot point. On false the transform has still moved, but no
// crowd agent exists.
bool NavMeshAgent::Warp(const Vector3f& position)
{
    RemoveFromCrowd();
    GetGameObject().QueryComponentTransform()->SetPosition(position);
    AddToCrowd();
    return IsOnNavMesh();
}

void NavMeshAgent::SetUpdateRotation(bool v)
{
    // Only a switch from off to on drops the cached yaw. While rotation updates are off,
    // OnTransformChanged does not drop it, so it could be out of date.
    if (v && !GetUpdateRotation())
        m_CachedYaw = kInfinity;
    m_UpdateFlags = v ? (m_UpdateFlags | 2) : (m_UpdateFlags & ~2);
}

Vector3f NavMeshAgent::GetVelocity() const
{
    dtCrowd* crowd = Crowd();
    return IsOnNavMesh() && crowd != nullptr ? crowd->getAgent(m_AgentHandle)->actualVel : Vector3f(0, 0, 0);
}

void NavMeshAgent::SetVelocity(const Vector3f& velocity)
{
    if (dtCrowd* crowd = Crowd(); IsOnNavMesh() && crowd != nullptr)
        crowd->setAgentVelocity(m_AgentHandle, velocity);
}

Vector3f NavMeshAgent::GetDesiredVelocity() const
{
    dtCrowd* crowd = Crowd();
    return IsOnNavMesh() && crowd != nullptr ? crowd->getAgent(m_AgentHandle)->nvel : Vector3f(0, 0, 0);
}

Vector3f NavMeshAgent::GetNextPosition() const
{
    Transform* t = GetGameObject().QueryComponentTransform();
    dtCrowd* crowd = Crowd();
    if (!IsOnNavMesh() || crowd == nullptr)
        return t->GetPosition();
    return t->TransformPointWithLocalOffset(crowd->getAgent(m_AgentHandle)->npos,
                                            Vector3f(0.0f, -m_BaseOffset, 0.0f));
}

// Without a crowd agent the call has no effect, and the transform is not moved either.
void NavMeshAgent::SetNextPosition(const Vector3f& position)
{
    dtCrowd* crowd = Crowd();
    if (!IsOnNavMesh() || crowd == nullptr)
        return;
    Transform* t = GetGameObject().QueryComponentTransform();
    crowd->moveAgent(m_AgentHandle,
                     t->TransformPointWithLocalOffset(position, Vector3f(0.0f, m_BaseOffset, 0.0f)));
    // Uses the position the crowd holds after the move, not the requested one, so both sides agree
    // even if the crowd adjusted it.
    if (GetUpdatePosition())
        t->SetPositionWithLocalOffset(crowd->getAgent(m_AgentHandle)->npos,
                                      Vector3f(0.0f, -m_BaseOffset, 0.0f));
}

void NavMeshAgent::SetBaseOffset(float offset)
{
    // Stored even without a crowd agent. With one, the crowd position stays put and only the
    // transform shifts around it.
    m_BaseOffset = offset;
    dtCrowd* crowd = Crowd();
    if (IsOnNavMesh() && crowd != nullptr && GetUpdatePosition())
        GetGameObject().QueryComponentTransform()->SetPositionWithLocalOffset(
            crowd->getAgent(m_AgentHandle)->npos, Vector3f(0.0f, -m_BaseOffset, 0.0f));
}

dtPolyRef NavMeshAgent::GetCurrentOffMeshLinkRef() const
{
    dtCrowd* crowd = Crowd();
    return IsOnNavMesh() && crowd != nullptr ? crowd->getAgentAnimation(m_AgentHandle)->linkRef : 0;
}

void NavMeshAgent::SetCurrentOffMeshLinkRef(dtPolyRef ref)
{
    if (dtCrowd* crowd = Crowd(); IsOnNavMesh() && crowd != nullptr)
        crowd->setAgentOffMeshLink(m_AgentHandle, ref);
}

void NavMeshAgent::OnTransformChanged(int mask)
{
    if (!IsOnNavMesh())
        return;
    dtCrowd* crowd = Crowd();
    if (crowd == nullptr)
        return;
    // With position updates off, the transform may move freely without dragging the crowd agent
    // along.
    if (GetUpdatePosition() && (mask & kPositionChanged) != 0)
        crowd->setAgentPosition(m_AgentHandle, FootPoint());
    if (GetUpdateRotation() && (mask & kRotationChanged) != 0)
        m_CachedYaw = kInfinity;
    // Crowd radius and height are derived from the scale and have to be computed again.
    if ((mask & kScaleChanged) != 0)
        SettingsChanged();
}

// Returns the mask of what was written, because the setters used here send no notification; one
// would come back through OnTransformChanged as if somebody else had moved the object. Returns 0
// without a crowd agent.
int NavMeshAgent::UpdateTransform(float dt)
{
    dtCrowd* crowd = Crowd();
    if (!IsOnNavMesh() || crowd == nullptr)
        return 0;
    Transform* t = GetGameObject().QueryComponentTransform();
    int mask = 0;
    if (GetUpdatePosition())
    {
        t->SetPositionWithoutNotification(t->TransformPointWithLocalOffset(
            crowd->getAgent(m_AgentHandle)->npos, Vector3f(0.0f, -m_BaseOffset, 0.0f)));
        mask |= kPositionChanged;
    }
    if (GetUpdateRotation())
    {
        UpdateRotation(*t, dt);
        mask |= kRotationChanged;
    }
    return mask;
}

// Turns the cached yaw towards the direction of travel. The caller must have checked that the
// agent and the crowd exist, since Crowd() is used here without a test.
void NavMeshAgent::UpdateRotation(Transform& transform, float dt)
{
    const float kTwoPi = 6.2831854820251465f;
    const float kPi = 3.1415927410125732f;
    if (m_CachedYaw == kInfinity)
        m_CachedYaw = QuaternionToEuler(transform.GetRotation()).y;
    const Vector3f& v = Crowd()->getAgent(m_AgentHandle)->vel;
    const float speed2 = v.x * v.x + v.z * v.z;
    // Below about 0.03 units per second the direction is mostly noise, so the agent keeps its
    // heading.
    if (speed2 > 0.001f)
    {
        // With x first, yaw 0 faces +z and a quarter turn faces +x.
        const float target = std::atan2(v.x, v.z);
        float delta = target - m_CachedYaw;
        // Wraps the difference into 0 to two pi, then into the shorter direction. From yaw 3 to
        // target -3 the raw -6 becomes about 0.28; a raw 4 becomes about -2.28.
        delta = delta - std::floor(delta / kTwoPi) * kTwoPi;
        if (delta > kPi)
            delta -= kTwoPi;
        const float maxTurn = m_AngularSpeed / 360.0f * 2.0f * kPi;
        // The rate grows with speed and remaining angle, so the turn eases out near the target. At
        // speed 3.5 a difference of 0.28 gives about 1.27 radians per second, while 1 would give
        // 4.5 and is cut to 2.09 at the default 120 degrees per second.
        float rate = (std::sqrt(speed2) + 1.0f) * std::fabs(delta);
        if (rate > maxTurn)
            rate = maxTurn;
        const float step = rate * dt;
        // Never turns further than the remaining angle, so a long dt cannot overshoot and swing
        // back.
        const float turn = std::fabs(delta) < step ? std::fabs(delta) : step;
        m_CachedYaw += delta < 0.0f ? -turn : turn;
    }
    // Half-angle quaternion about the vertical axis; any pitch or roll the transform had is
    // discarded.
    transform.SetRotationWithoutNotification(
        Quaternionf(0.0f, std::sin(m_CachedYaw * 0.5f), 0.0f, std::cos(m_CachedYaw * 0.5f)));
}
