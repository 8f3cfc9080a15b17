// The agent's navigation operations: destinations, path state, script paths, off-mesh links,
// queries from the agent's position and its own area costs.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshMath.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Stands for "no known value" in the getters below, so a caller can tell it from a real distance
// or point.
const float kAgentInfinity = std::numeric_limits<float>::infinity();

// Looks the crowd up afresh on each call instead of caching it, and gives null when there is no
// manager. Callers test the result, or rely on CheckPlaced or IsOnOffMeshLink having done so.
dtCrowd* AgentCrowd()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetCrowd() : nullptr;
}

void LogError(const char* message)
{
    ErrorString(message);
}
} // namespace

// Tests both the handle and the crowd, so after true a caller may use AgentCrowd() with
// m_AgentHandle without a null check of its own. After false the error is already logged and the
// caller only has to pick its fallback.
bool NavMeshAgent::CheckPlaced(const char* operation) const
{
    if (IsOnNavMesh() && AgentCrowd() != nullptr)
        return true;
    LogError(
        Format("\"%s\" can only be called on an active agent that has been placed on a NavMesh.", operation)
            .c_str());
    return false;
}

bool NavMeshAgent::SetDestination(const Vector3f& target)
{
    if (!CheckPlaced("SetDestination"))
        return false;
    return AgentCrowd()->setDestination(m_AgentHandle, target);
}

// Polls without logging: an agent that is not placed answers with infinity on all three axes.
Vector3f NavMeshAgent::GetDestination() const
{
    if (!IsOnNavMesh() || AgentCrowd() == nullptr)
        return Vector3f(kAgentInfinity, kAgentInfinity, kAgentInfinity);
    return AgentCrowd()->getTargetPosition(m_AgentHandle);
}

// Prefers the distance stored on the agent and otherwise adds up the corners of the corridor.
// Infinity means the length is not known, not that the target is unreachable.
float NavMeshAgent::GetRemainingDistance() const
{
    if (!CheckPlaced("GetRemainingDistance"))
        return kAgentInfinity;
    const dtCrowdAgent* ag = AgentCrowd()->getAgent(m_AgentHandle);
    // A negative stored value means there is none, so the length has to be worked out below.
    if (ag->remainingDistance >= 0.0f)
        return ag->remainingDistance;
    if (ag->state == DT_CROWDAGENT_STATE_OFFMESH)
        return kAgentInfinity;
    Vector3f verts[DT_CROWDAGENT_MAX_CORNERS];
    unsigned char flags[DT_CROWDAGENT_MAX_CORNERS];
    dtPolyRef polys[DT_CROWDAGENT_MAX_CORNERS];
    int n = 0;
    ag->corridor.findCorners(verts, flags, polys, &n, DT_CROWDAGENT_MAX_CORNERS,
                             AgentCrowd()->getNavMeshQuery());
    // The sum is the whole remaining length only if the last corner found is the end of the path.
    // When the corner buffer fills up earlier the flag is missing and the result is infinity. For
    // an agent at (0,0,0) with corners (3,0,0) and (3,0,4), the last one flagged, the result is 3
    // + 4 = 7.
    if (n > 0 && (flags[n - 1] & DT_STRAIGHTPATH_END) != 0)
    {
        float d = dtVdist(ag->npos, verts[0]);
        for (int i = 1; i < n; ++i)
            d += dtVdist(verts[i - 1], verts[i]);
        return d;
    }
    // With no corner and a single polygon left, the target lies in the agent's own polygon and the
    // straight line is the distance.
    if (n == 0 && ag->corridor.getPathCount() == 1)
        return dtVdist(ag->npos, ag->corridor.getTarget());
    return kAgentInfinity;
}

bool NavMeshAgent::IsOnOffMeshLink() const
{
    return IsOnNavMesh() && AgentCrowd() != nullptr &&
           AgentCrowd()->getAgent(m_AgentHandle)->state == DT_CROWDAGENT_STATE_OFFMESH;
}

void NavMeshAgent::CompleteOffMeshLink()
{
    if (CheckPlaced("CompleteOffMeshLink"))
        AgentCrowd()->completeOffMeshLink(m_AgentHandle, true);
}

bool NavMeshAgent::GetCurrentOffMeshLinkData(OffMeshLinkData& data) const
{
    // Cleared before any test, so a false return leaves an empty record.
    memset(static_cast<void*>(&data), 0, sizeof(data));
    if (!IsOnOffMeshLink())
        return false;
    const dtCrowdAgentAnimation* anim = AgentCrowd()->getAgentAnimation(m_AgentHandle);
    const dtNavMesh* mesh = GetNavMeshManager()->GetNavMesh();
    // The lookup can fail even while the agent is crossing, so a missing connection is reported as
    // no link.
    const dtOffMeshConnection* con =
        mesh != nullptr ? mesh->getOffMeshConnectionByRef(anim->linkRef) : nullptr;
    if (con == nullptr)
        return false;
    data.valid = 1;
    data.activated = con->flags != 0 ? 1 : 0;
    data.instanceID = con->userID;
    data.linkType = con->linkType;
    // The end points come from the agent's own crossing record, the other fields from the mesh
    // connection.
    data.startPos = anim->startPos;
    data.endPos = anim->endPos;
    return true;
}

// Walks the corridor for the first polygon that is an off-mesh connection and reports that one;
// later links are ignored.
bool NavMeshAgent::GetNextOffMeshLinkData(OffMeshLinkData& data) const
{
    memset(static_cast<void*>(&data), 0, sizeof(data));
    if (!IsOnNavMesh() || AgentCrowd() == nullptr)
        return false;
    const dtCrowdAgent* ag = AgentCrowd()->getAgent(m_AgentHandle);
    const dtNavMesh* mesh = GetNavMeshManager()->GetNavMesh();
    if (!ag->corridor.isValid() || mesh == nullptr)
        return false;
    const dtPolyRef* path = ag->corridor.getPath();
    // Starts at 1 because the end point lookup needs the polygon before the link, path[i - 1].
    for (int i = 1; i < ag->corridor.getPathCount(); ++i)
    {
        const dtOffMeshConnection* con = mesh->getOffMeshConnectionByRef(path[i]);
        if (con == nullptr)
            continue;
        data.valid = 1;
        data.activated = con->flags != 0 ? 1 : 0;
        data.instanceID = con->userID;
        data.linkType = con->linkType;
        if (mesh->getOffMeshConnectionPolyEndPoints(path[i - 1], path[i], &data.startPos, &data.endPos) !=
            DT_SUCCESS)
        {
            // Wipes the fields filled in above, so that false again comes with an empty record.
            memset(static_cast<void*>(&data), 0, sizeof(data));
            return false;
        }
        return true;
    }
    return false;
}

// Works as a pair of calls: false remembers the link under the agent and switches it off, a later
// true switches the remembered link on and forgets it. Both calls do nothing unless the agent is
// on a link at that moment.
void NavMeshAgent::ActivateCurrentOffMeshLink(bool activated)
{
    if (!IsOnOffMeshLink())
        return;
    NavMeshManager* manager = GetNavMeshManager();
    if (!activated)
    {
        m_RememberedLinkRef = AgentCrowd()->getAgentAnimation(m_AgentHandle)->linkRef;
        // Stays 0 without a mesh, which sends the change to the connection itself below.
        int userID = 0;
        if (manager->GetNavMesh() != nullptr)
            manager->GetNavMesh()->getOffMeshConnectionUserID(m_RememberedLinkRef, &userID);
        m_RememberedLinkInstanceID = userID;
    }
    // A link component keeps its own activated flag, which the connection follows; a baked link
    // (user ID 0) or a component that is gone has only the connection.
    OffMeshLink* link =
        m_RememberedLinkInstanceID != 0
            ? dynamic_zelva_object_cast<OffMeshLink>(PPtr<Object>::FromInstanceID(m_RememberedLinkInstanceID))
            : nullptr;
    if (link != nullptr)
        link->SetActivated(activated);
    else
        manager->SetOffMeshConnectionActive(m_RememberedLinkRef, activated);
    if (activated)
    {
        // Cleared only after the link was switched on, since the lines above still read both
        // fields.
        m_RememberedLinkRef = 0;
        m_RememberedLinkInstanceID = 0;
    }
}

bool NavMeshAgent::HasPath() const
{
    return IsOnNavMesh() && AgentCrowd() != nullptr && AgentCrowd()->hasPath(m_AgentHandle);
}

bool NavMeshAgent::PathPending() const
{
    return IsOnNavMesh() && AgentCrowd() != nullptr &&
           (AgentCrowd()->getAgent(m_AgentHandle)->flags & DT_CROWD_AGENT_PATH_PENDING) != 0;
}

bool NavMeshAgent::IsPathStale() const
{
    return IsOnNavMesh() && AgentCrowd() != nullptr &&
           AgentCrowd()->getAgent(m_AgentHandle)->corridor.isStale();
}

// Gives 0 for a complete path, 1 for a partial one and 2 for an invalid one or an agent that is
// not placed. SetPath and CopyPathTo use the same numbers in NavMeshPath::status.
int NavMeshAgent::GetPathStatus() const
{
    if (!IsOnNavMesh() || AgentCrowd() == nullptr)
        return 2;
    const dtPathCorridor& c = AgentCrowd()->getAgent(m_AgentHandle)->corridor;
    return c.isValid() ? (c.isPartial() ? 1 : 0) : 2;
}

// Reads the end of the corridor, whereas GetDestination asks the crowd for its target position.
Vector3f NavMeshAgent::GetPathEndPosition() const
{
    if (!IsOnNavMesh() || AgentCrowd() == nullptr)
        return GetGameObject().QueryComponentTransform()->GetPosition();
    return AgentCrowd()->getAgent(m_AgentHandle)->corridor.getTarget();
}

// Where the agent steers now; the object's position while it is not placed.
Vector3f NavMeshAgent::GetSteeringTarget() const
{
    if (!IsOnNavMesh() || AgentCrowd() == nullptr)
        return GetGameObject().QueryComponentTransform()->GetPosition();
    return AgentCrowd()->getSteeringTarget(m_AgentHandle);
}

void NavMeshAgent::Move(const Vector3f& offset)
{
    if (!CheckPlaced("Move"))
        return;
    dtCrowd* crowd = AgentCrowd();
    const Vector3f p = crowd->getAgent(m_AgentHandle)->npos;
    crowd->moveAgent(m_AgentHandle, Vector3f(p.x + offset.x, p.y + offset.y, p.z + offset.z));
    // Reads npos again after the move, so the transform gets the place the crowd settled on rather
    // than the requested point. With position updates off the transform is left alone.
    if (GetUpdatePosition())
        GetGameObject().QueryComponentTransform()->SetPositionWithLocalOffset(
            crowd->getAgent(m_AgentHandle)->npos, Vector3f(0.0f, -m_BaseOffset, 0.0f));
}

void NavMeshAgent::Stop()
{
    if (CheckPlaced("Stop"))
        AgentCrowd()->setAgentStopped(m_AgentHandle, true);
}

void NavMeshAgent::Resume()
{
    if (CheckPlaced("Resume"))
        AgentCrowd()->setAgentStopped(m_AgentHandle, false);
}

void NavMeshAgent::ResetPath()
{
    if (CheckPlaced("ResetPath"))
        AgentCrowd()->resetPath(m_AgentHandle);
}

bool NavMeshAgent::SetPath(const NavMeshPath& path)
{
    if (!CheckPlaced("SetPath"))
        return false;
    dtCrowd* crowd = AgentCrowd();
    // An unusable path still drops the one the agent had. The empty test also protects the call to
    // back() at the end.
    if (path.status == 2 || path.polygons.empty())
    {
        crowd->resetPath(m_AgentHandle);
        return false;
    }
    crowd->setPath(m_AgentHandle, path.source, path.target, path.polygons.data(),
                   static_cast<int>(path.polygons.size()), path.status == 1);
    // Reports success only if the corridor now ends in the last polygon handed in.
    return crowd->getAgent(m_AgentHandle)->corridor.getLastPoly() == path.polygons.back();
}

void NavMeshAgent::CopyPathTo(NavMeshPath& path) const
{
    path.polygons.clear();
    // Only the polygons and the status are changed here; source and target keep their former
    // values.
    if (!IsOnNavMesh() || AgentCrowd() == nullptr)
    {
        path.status = 2;
        return;
    }
    const dtPathCorridor& c = AgentCrowd()->getAgent(m_AgentHandle)->corridor;
    // Rounds the capacity up to a multiple of 32: 33 polygons reserve 64, 32 reserve 32 and 0
    // reserve none.
    path.polygons.reserve(static_cast<size_t>((c.getPathCount() + 31) / 32 * 32));
    for (int i = 0; i < c.getPathCount(); ++i)
        path.polygons.push_back(c.getPath()[i]);
    path.target = c.getTarget();
    path.source = c.getPos();
    path.status = GetPathStatus();
}

// Starts from the corridor position and uses the agent's own filter, as Raycast and
// CalculatePolygonPath do. The error names the operation "DistanceToEdge".
bool NavMeshAgent::FindClosestEdge(NavQueryHit& hit) const
{
    if (!CheckPlaced("DistanceToEdge"))
        return false;
    return GetNavMeshManager()->FindClosestEdge(hit, AgentCrowd()->getAgent(m_AgentHandle)->corridor.getPos(),
                                                *AgentCrowd()->getFilter(m_AgentHandle));
}

bool NavMeshAgent::Raycast(const Vector3f& target, NavQueryHit& hit) const
{
    if (!CheckPlaced("Raycast"))
        return false;
    return GetNavMeshManager()->Raycast(hit, AgentCrowd()->getAgent(m_AgentHandle)->corridor.getPos(), target,
                                        *AgentCrowd()->getFilter(m_AgentHandle));
}

int NavMeshAgent::CalculatePolygonPath(const Vector3f& target, NavMeshPath& path) const
{
    if (!CheckPlaced("CalculatePolygonPath"))
        return 0;
    // A NaN or infinite target is refused without a message, and path stays untouched.
    if (!IsFinite(target))
        return 0;
    return GetNavMeshManager()->CalculatePath(path, AgentCrowd()->getAgent(m_AgentHandle)->corridor.getPos(),
                                              target, *AgentCrowd()->getFilter(m_AgentHandle));
}

// Needs a placed agent, because it uses the crowd unchecked; SamplePathPosition calls CheckPlaced
// first.
uint32_t NavMeshAgent::StandingPolyFlags() const
{
    const dtNavMesh* mesh = GetNavMeshManager()->GetNavMesh();
    if (mesh == nullptr)
        return 0;
    dtPolyRef ref = AgentCrowd()->getAgent(m_AgentHandle)->corridor.getFirstPoly();
    // During a crossing the link's polygon counts, not the first one of the corridor.
    if (IsOnOffMeshLink())
        ref = AgentCrowd()->getAgentAnimation(m_AgentHandle)->linkRef;
    return ref != 0 ? mesh->getPolyFlags(ref) : 0;
}

// Follows the agent's current corners for up to maxDistance, casting a ray along each segment.
// True means something stopped the walk; false means nothing did, or that there was nothing to
// walk.
bool NavMeshAgent::SamplePathPosition(uint32_t areaMask, float maxDistance, NavQueryHit& hit) const
{
    if (!CheckPlaced("SamplePathPosition"))
        return false;
    const dtCrowdAgent* ag = AgentCrowd()->getAgent(m_AgentHandle);
    if (ag->ncorners == 0 || maxDistance <= 0.0f)
    {
        hit = NavQueryHit{ag->npos, Vector3f::zero, 0.0f, static_cast<int32_t>(StandingPolyFlags()), 0};
        return false;
    }
    // A copy, so narrowing the mask for this query leaves the agent's own filter as it is. An area
    // must be in both masks to pass: 13 & 5 leaves 5.
    dtQueryFilter filter = *AgentCrowd()->getFilter(m_AgentHandle);
    filter.areaMask &= areaMask;
    Vector3f start = ag->corridor.getPos();
    const dtNavMesh* mesh = GetNavMeshManager()->GetNavMesh();
    const dtPolyRef first = ag->corridor.getFirstPoly();
    // The agent already stands on an area the narrowed mask excludes, so the walk is blocked at
    // distance 0.
    if (((first != 0 ? mesh->getPolyFlags(first) : 0u) & filter.areaMask) == 0)
    {
        hit = NavQueryHit{start, Vector3f::zero, 0.0f, static_cast<int32_t>(StandingPolyFlags()), 1};
        return true;
    }
    float dist = 0.0f;
    for (int i = 0; i < ag->ncorners; ++i)
    {
        const Vector3f& c = ag->cornerVerts[i];
        const float seg = dtVdist(c, start);
        float left = maxDistance - dist;
        Vector3f end = c;
        // This segment uses up the rest of the distance, so its end is cut back. With maxDistance
        // 5 and segments of 3 and 4, the second has left = 2 and k = 0.5, and the walk ends
        // halfway along it.
        if (seg >= left)
        {
            const float k = seg > 0.0f ? left / seg : 0.0f;
            end = Vector3f(c.x * k + start.x * (1.0f - k), c.y * k + start.y * (1.0f - k),
                           c.z * k + start.z * (1.0f - k));
            left = 0.0f;
        }
        if (GetNavMeshManager()->Raycast(hit, start, end, filter))
        {
            // The ray measures from the start of its segment, so the full segments before it are
            // added.
            hit.distance += dist;
            return true;
        }
        // An exact comparison works because left was set to 0.0f above when the segment was cut.
        if (left == 0.0f)
        {
            hit.distance = maxDistance;
            return false;
        }
        dist += seg;
        start = c;
    }
    return false;
}

void NavMeshAgent::SetAreaCost(unsigned area, float cost)
{
    if (!CheckPlaced("SetAreaCost"))
        return;
    // The index is unsigned, so a negative number passed in turns into a huge one and fails this
    // test too.
    if (area >= static_cast<unsigned>(DT_MAX_AREAS))
    {
        LogError("Area index out of bounds");
        return;
    }
    AgentCrowd()->setAreaCost(m_AgentHandle, static_cast<int>(area), cost);
}

// Reads the cost from this agent's filter, not from the project table. Both failures return 0, so
// only the logged message tells them from a stored cost of 0.
float NavMeshAgent::GetAreaCost(unsigned area) const
{
    if (!CheckPlaced("GetAreaCost"))
        return 0.0f;
    if (area >= static_cast<unsigned>(DT_MAX_AREAS))
    {
        LogError("Area index out of bounds");
        return 0.0f;
    }
    return AgentCrowd()->getFilter(m_AgentHandle)->areaCost[area];
}
