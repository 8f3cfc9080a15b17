// The internal calls of the navigation script classes: NavMeshAgent, NavMesh, NavMeshObstacle,
// NavMeshPath and OffMeshLink (with OffMeshLinkData), one table each. The wrappers convert
// arguments and results and raise the null-reference exceptions; every decision is the wrapped
// component's or manager's. Engine objects are found through the wrapper's cached pointer,
// NavMeshPath's native record through its "m_Ptr" field, both by name (no fixed offsets).

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/NavigationModule.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Stands in for an answer when the static NavMesh queries find no manager: the first vector and
// the float are infinite, the second vector and both integers are zero. NavMesh_Raycast,
// NavMesh_FindClosestEdge and NavMesh_SamplePosition write it before they return 0, so a script
// that ignores the result still reads defined values, and a test such as distance < 5 fails.
NavQueryHit FailedHit()
{
    const float inf = std::numeric_limits<float>::infinity();
    // The values are positional. Exchanging the two vectors would still compile, but it would put
    // the infinities where the zero vector belongs.
    return NavQueryHit{Vector3f(inf, inf, inf), Vector3f(0, 0, 0), inf, 0, 0};
}

// Builds a fresh filter for one static query. The area mask comes from the script and the cost is
// the same for each area; the costs kept in NavMeshAreas are not read here, so a change through
// NavMesh_SetAreaCost does not alter this filter.
dtQueryFilter FilterFor(int32_t areaMask)
{
    dtQueryFilter filter;
    // The loop variable has to be a reference: by value it would change copies and leave the
    // filter's own costs as they were.
    for (float& cost : filter.areaCost)
        cost = 1.0f;
    // The cast keeps the bit pattern. A script mask of -1 becomes 0xFFFFFFFF, with all 32 bits
    // set, and a mask of 5 has bits 0 and 2 set.
    filter.areaMask = static_cast<uint32_t>(areaMask);
    return filter;
}

// The path object's native record; "(null)" for a null path or one without a record.
NavMeshPath& PathRecord(MonoObject* path)
{
    // The object is checked before its pointer field is read, and the record before it is
    // dereferenced. The second check covers a path object whose record Path_Destroy has already
    // released. Callers get a reference and need no test of their own.
    Scripting::RaiseIfNull(path);
    NavMeshPath* record = static_cast<NavMeshPath*>(GetNativePointerOfManaged(path));
    Scripting::RaiseIfNull(record);
    return *record;
}

// Looks a class up by its plain name in the engine's script assembly and namespace.
// NavMesh_TriangulateInternal tests the result for null before creating an object from it.
MonoClass* EngineClass(const char* name)
{
    return scripting_class_find("ZelvaEngine.dll", "ZelvaEngine", name);
}

// Copies native vectors into a new script array; the caller keeps ownership of the source and may
// free it afterwards. A count of zero still makes an array, an empty one, so scripts can tell "no
// elements" from the null that a failed allocation gives.
MonoArray* Vector3Array(const Vector3f* values, size_t count)
{
    // The element size given here and the one used for element access below must be the same, and
    // must match the script struct, because the data is copied as one block.
    MonoArray* array =
        scripting_array_new(EngineClass("Vector3"), sizeof(Vector3f), static_cast<uint32_t>(count));
    // An empty array has no element 0 to take the address of, and an empty container may hand over
    // a null data pointer, which memcpy does not permit even for zero bytes. A raw copy is enough
    // because the elements are plain floats and hold no references the garbage collector must
    // learn about.
    if (array != nullptr && count > 0)
        memcpy(scripting_array_element_ptr(array, 0, sizeof(Vector3f)), values, count * sizeof(Vector3f));
    return array;
}

// The integer twin of Vector3Array, with the same handling of empty and failed arrays. It serves
// the index and area lists of a triangulation.
MonoArray* IntArray(const int32_t* values, size_t count)
{
    // Int32 belongs to the core library and not to the engine assembly, so EngineClass cannot find
    // it.
    MonoArray* array =
        scripting_array_new(scripting_class_from_name(scripting_get_corlib(), "System", "Int32"),
                            sizeof(int32_t), static_cast<uint32_t>(count));
    if (array != nullptr && count > 0)
        memcpy(scripting_array_element_ptr(array, 0, sizeof(int32_t)), values, count * sizeof(int32_t));
    return array;
}

// Stores a reference in a field found by name on the object's own class. Path_ctor passes null to
// clear a field. If the class has no such field nothing is stored and nothing is reported, so a
// renamed script field shows up only as a value that stays unset.
void SetObjectField(MonoObject* object, const char* name, MonoObject* value)
{
    MonoClassField* field = scripting_class_get_field_from_name(scripting_object_get_class(object), name);
    // For a reference-type field Mono expects the object pointer itself as the value, not the
    // address of a variable holding it.
    if (field != nullptr)
        gMonoFunctions.mono_field_set_value(object, field, value);
}

// ---- NavMeshAgent ----
typedef NavMeshAgent Agent;
// The Agent wrappers all start here, so the step from script object to native component is in one
// place and they can use the returned reference directly.
Agent& A(MonoObject* self)
{
    return ScriptingSelf<Agent>(self);
}

// Vectors cross the script boundary by pointer in these calls, and booleans as a ManagedBool that
// is exactly 1 or 0. The result tells the script what the component answered, which the property
// setter below does not.
ManagedBool Agent_SetDestination(MonoObject* self, const Vector3f* target)
{
    return A(self).SetDestination(*target) ? 1 : 0;
}
// The property form makes the same component call as Agent_SetDestination but drops its boolean,
// since a property setter has no way to return one.
void Agent_set_destination(MonoObject* self, const Vector3f* target)
{
    A(self).SetDestination(*target);
}
// A vector result is written through the caller's pointer instead of being returned. The other
// vector getters of the agent and the obstacle follow the same pattern.
void Agent_get_destination(MonoObject* self, Vector3f* out)
{
    *out = A(self).GetDestination();
}
float Agent_get_stoppingDistance(MonoObject* self)
{
    return A(self).GetStoppingDistance();
}
void Agent_set_stoppingDistance(MonoObject* self, float v)
{
    A(self).SetStoppingDistance(v);
}
void Agent_get_velocity(MonoObject* self, Vector3f* out)
{
    *out = A(self).GetVelocity();
}
// The argument is read during the call through the script's pointer; this wrapper keeps no copy
// and makes no check on the values.
void Agent_set_velocity(MonoObject* self, const Vector3f* v)
{
    A(self).SetVelocity(*v);
}
void Agent_get_nextPosition(MonoObject* self, Vector3f* out)
{
    *out = A(self).GetNextPosition();
}
void Agent_set_nextPosition(MonoObject* self, const Vector3f* v)
{
    A(self).SetNextPosition(*v);
}
void Agent_get_steeringTarget(MonoObject* self, Vector3f* out)
{
    *out = A(self).GetSteeringTarget();
}
void Agent_get_desiredVelocity(MonoObject* self, Vector3f* out)
{
    *out = A(self).GetDesiredVelocity();
}
float Agent_get_remainingDistance(MonoObject* self)
{
    return A(self).GetRemainingDistance();
}
float Agent_get_baseOffset(MonoObject* self)
{
    return A(self).GetBaseOffset();
}
void Agent_set_baseOffset(MonoObject* self, float v)
{
    A(self).SetBaseOffset(v);
}
ManagedBool Agent_get_isOnOffMeshLink(MonoObject* self)
{
    return A(self).IsOnOffMeshLink() ? 1 : 0;
}
// Any non-zero byte counts as true: the comparison turns the script's value into a proper C++ bool
// before the component sees it.
void Agent_ActivateCurrentOffMeshLink(MonoObject* self, ManagedBool activated)
{
    A(self).ActivateCurrentOffMeshLink(activated != 0);
}
// The component fills the caller's struct in place, so the native OffMeshLinkData and the script
// struct must keep the same field order and sizes. A field added on one side alone would shift the
// others.
void Agent_GetCurrentOffMeshLinkData(MonoObject* self, OffMeshLinkData* out)
{
    A(self).GetCurrentOffMeshLinkData(*out);
}
void Agent_GetNextOffMeshLinkData(MonoObject* self, OffMeshLinkData* out)
{
    A(self).GetNextOffMeshLinkData(*out);
}
void Agent_CompleteOffMeshLink(MonoObject* self)
{
    A(self).CompleteOffMeshLink();
}
ManagedBool Agent_get_autoTraverseOffMeshLink(MonoObject* self)
{
    return A(self).GetAutoTraverseOffMeshLink() ? 1 : 0;
}
void Agent_set_autoTraverseOffMeshLink(MonoObject* self, ManagedBool v)
{
    A(self).SetAutoTraverseOffMeshLink(v != 0);
}
ManagedBool Agent_get_autoBraking(MonoObject* self)
{
    return A(self).GetAutoBraking() ? 1 : 0;
}
void Agent_set_autoBraking(MonoObject* self, ManagedBool v)
{
    A(self).SetAutoBraking(v != 0);
}
ManagedBool Agent_get_autoRepath(MonoObject* self)
{
    return A(self).GetAutoRepath() ? 1 : 0;
}
void Agent_set_autoRepath(MonoObject* self, ManagedBool v)
{
    A(self).SetAutoRepath(v != 0);
}
ManagedBool Agent_get_hasPath(MonoObject* self)
{
    return A(self).HasPath() ? 1 : 0;
}
ManagedBool Agent_get_pathPending(MonoObject* self)
{
    return A(self).PathPending() ? 1 : 0;
}
ManagedBool Agent_get_isPathStale(MonoObject* self)
{
    return A(self).IsPathStale() ? 1 : 0;
}
// The status travels as a plain integer, so its values must stay in step with the script
// enumeration that reads it. Path_get_status returns the status held by a path object in the same
// way.
int32_t Agent_get_pathStatus(MonoObject* self)
{
    return A(self).GetPathStatus();
}
void Agent_get_pathEndPosition(MonoObject* self, Vector3f* out)
{
    *out = A(self).GetPathEndPosition();
}
// Unlike Agent_set_nextPosition, this call gives the script a success flag.
ManagedBool Agent_Warp(MonoObject* self, const Vector3f* position)
{
    return A(self).Warp(*position) ? 1 : 0;
}
void Agent_Move(MonoObject* self, const Vector3f* offset)
{
    A(self).Move(*offset);
}
void Agent_Stop(MonoObject* self)
{
    A(self).Stop();
}
void Agent_Resume(MonoObject* self)
{
    A(self).Resume();
}
void Agent_ResetPath(MonoObject* self)
{
    A(self).ResetPath();
}
ManagedBool Agent_SetPath(MonoObject* self, MonoObject* path)
{
    // The agent is resolved in a statement of its own, before the path. If both are invalid, the
    // exception raised is the agent's, whatever order the compiler would choose within a single
    // expression.
    Agent& agent = A(self);
    return agent.SetPath(PathRecord(path)) ? 1 : 0;
}
void Agent_CopyPathTo(MonoObject* self, MonoObject* path)
{
    // The agent again comes first. The copy goes into the record the script's path object already
    // has, so no script object is allocated and the path must have been constructed beforehand.
    Agent& agent = A(self);
    agent.CopyPathTo(PathRecord(path));
}
// The hit is filled through the reference by the component. There is no FailedHit fallback here,
// because an agent query goes to the component and this wrapper does not look up the manager.
ManagedBool Agent_FindClosestEdge(MonoObject* self, NavQueryHit* hit)
{
    return A(self).FindClosestEdge(*hit) ? 1 : 0;
}
ManagedBool Agent_Raycast(MonoObject* self, const Vector3f* target, NavQueryHit* hit)
{
    return A(self).Raycast(*target, *hit) ? 1 : 0;
}
// The component writes the path into the script's record and returns a number; the wrapper reduces
// it to a flag. A result of 3 gives 1, while 0 or a negative value gives 0. The path's own state
// is read separately, through Path_get_status.
ManagedBool Agent_CalculatePath(MonoObject* self, const Vector3f* target, MonoObject* path)
{
    Agent& agent = A(self);
    return agent.CalculatePolygonPath(*target, PathRecord(path)) > 0 ? 1 : 0;
}
// The mask keeps its bits when made unsigned, so -1 selects all 32 area bits.
ManagedBool Agent_SamplePathPosition(MonoObject* self, int32_t areaMask, float maxDistance, NavQueryHit* hit)
{
    return A(self).SamplePathPosition(static_cast<uint32_t>(areaMask), maxDistance, *hit) ? 1 : 0;
}
// No range check is made here. A negative index reaches the component as a very large one, -1 as
// 4294967295, so the bounds are the callee's concern. The older SetLayerCost name is bound to this
// function too.
void Agent_SetAreaCost(MonoObject* self, int32_t area, float cost)
{
    A(self).SetAreaCost(static_cast<unsigned>(area), cost);
}
// The index is converted as in Agent_SetAreaCost, so a setter and getter called with the same
// number address the same area.
float Agent_GetAreaCost(MonoObject* self, int32_t area)
{
    return A(self).GetAreaCost(static_cast<unsigned>(area));
}
// Scripts see the mask as a signed integer: a mask with all bits set reads back as -1, and handing
// that to the setter restores the same bits.
int32_t Agent_get_areaMask(MonoObject* self)
{
    return static_cast<int32_t>(A(self).GetAreaMask());
}
void Agent_set_areaMask(MonoObject* self, int32_t mask)
{
    A(self).SetAreaMask(static_cast<uint32_t>(mask));
}
float Agent_get_speed(MonoObject* self)
{
    return A(self).GetSpeed();
}
void Agent_set_speed(MonoObject* self, float v)
{
    A(self).SetSpeed(v);
}
float Agent_get_angularSpeed(MonoObject* self)
{
    return A(self).GetAngularSpeed();
}
void Agent_set_angularSpeed(MonoObject* self, float v)
{
    A(self).SetAngularSpeed(v);
}
float Agent_get_acceleration(MonoObject* self)
{
    return A(self).GetAcceleration();
}
void Agent_set_acceleration(MonoObject* self, float v)
{
    A(self).SetAcceleration(v);
}
ManagedBool Agent_get_updatePosition(MonoObject* self)
{
    return A(self).GetUpdatePosition() ? 1 : 0;
}
void Agent_set_updatePosition(MonoObject* self, ManagedBool v)
{
    A(self).SetUpdatePosition(v != 0);
}
ManagedBool Agent_get_updateRotation(MonoObject* self)
{
    return A(self).GetUpdateRotation() ? 1 : 0;
}
void Agent_set_updateRotation(MonoObject* self, ManagedBool v)
{
    A(self).SetUpdateRotation(v != 0);
}
float Agent_get_radius(MonoObject* self)
{
    return A(self).GetRadius();
}
void Agent_set_radius(MonoObject* self, float v)
{
    A(self).SetRadius(v);
}
float Agent_get_height(MonoObject* self)
{
    return A(self).GetHeight();
}
void Agent_set_height(MonoObject* self, float v)
{
    A(self).SetHeight(v);
}
int32_t Agent_get_obstacleAvoidanceType(MonoObject* self)
{
    return A(self).GetObstacleAvoidanceType();
}
// The integer is passed on as it came. This wrapper neither limits it nor compares it with known
// types.
void Agent_set_obstacleAvoidanceType(MonoObject* self, int32_t v)
{
    A(self).SetObstacleAvoidanceType(v);
}
int32_t Agent_get_avoidancePriority(MonoObject* self)
{
    return A(self).GetAvoidancePriority();
}
// The priority is not clamped here, so any limit on its range has to be looked for in the
// component.
void Agent_set_avoidancePriority(MonoObject* self, int32_t v)
{
    A(self).SetAvoidancePriority(v);
}
ManagedBool Agent_get_isOnNavMesh(MonoObject* self)
{
    return A(self).IsOnNavMesh() ? 1 : 0;
}

// Each row pairs the full script name of an internal call with the wrapper that serves it. The
// names carry no parameter list, so the wrapper's parameters must be kept in step with the script
// declaration by hand. Older names share the newer wrappers: SetLayerCost with SetAreaCost,
// GetLayerCost with GetAreaCost, and walkableMask with areaMask. Rows are joined by trailing
// backslashes, which the last one must not have.
#define ZELVA_NAVMESHAGENT_BINDINGS(X)                                                                       \
    X("ZelvaEngine.NavMeshAgent::INTERNAL_CALL_SetDestination", Agent_SetDestination)                        \
    X("ZelvaEngine.NavMeshAgent::INTERNAL_set_destination", Agent_set_destination)                           \
    X("ZelvaEngine.NavMeshAgent::INTERNAL_get_destination", Agent_get_destination)                           \
    X("ZelvaEngine.NavMeshAgent::get_stoppingDistance", Agent_get_stoppingDistance)                          \
    X("ZelvaEngine.NavMeshAgent::set_stoppingDistance", Agent_set_stoppingDistance)                          \
    X("ZelvaEngine.NavMeshAgent::INTERNAL_get_velocity", Agent_get_velocity)                                 \
    X("ZelvaEngine.NavMeshAgent::INTERNAL_set_velocity", Agent_set_velocity)                                 \
    X("ZelvaEngine.NavMeshAgent::INTERNAL_get_nextPosition", Agent_get_nextPosition)                         \
    X("ZelvaEngine.NavMeshAgent::INTERNAL_set_nextPosition", Agent_set_nextPosition)                         \
    X("ZelvaEngine.NavMeshAgent::INTERNAL_get_steeringTarget", Agent_get_steeringTarget)                     \
    X("ZelvaEngine.NavMeshAgent::INTERNAL_get_desiredVelocity", Agent_get_desiredVelocity)                   \
    X("ZelvaEngine.NavMeshAgent::get_remainingDistance", Agent_get_remainingDistance)                        \
    X("ZelvaEngine.NavMeshAgent::get_baseOffset", Agent_get_baseOffset)                                      \
    X("ZelvaEngine.NavMeshAgent::set_baseOffset", Agent_set_baseOffset)                                      \
    X("ZelvaEngine.NavMeshAgent::get_isOnOffMeshLink", Agent_get_isOnOffMeshLink)                            \
    X("ZelvaEngine.NavMeshAgent::ActivateCurrentOffMeshLink", Agent_ActivateCurrentOffMeshLink)              \
    X("ZelvaEngine.NavMeshAgent::GetCurrentOffMeshLinkDataInternal", Agent_GetCurrentOffMeshLinkData)        \
    X("ZelvaEngine.NavMeshAgent::GetNextOffMeshLinkDataInternal", Agent_GetNextOffMeshLinkData)              \
    X("ZelvaEngine.NavMeshAgent::CompleteOffMeshLink", Agent_CompleteOffMeshLink)                            \
    X("ZelvaEngine.NavMeshAgent::get_autoTraverseOffMeshLink", Agent_get_autoTraverseOffMeshLink)            \
    X("ZelvaEngine.NavMeshAgent::set_autoTraverseOffMeshLink", Agent_set_autoTraverseOffMeshLink)            \
    X("ZelvaEngine.NavMeshAgent::get_autoBraking", Agent_get_autoBraking)                                    \
    X("ZelvaEngine.NavMeshAgent::set_autoBraking", Agent_set_autoBraking)                                    \
    X("ZelvaEngine.NavMeshAgent::get_autoRepath", Agent_get_autoRepath)                                      \
    X("ZelvaEngine.NavMeshAgent::set_autoRepath", Agent_set_autoRepath)                                      \
    X("ZelvaEngine.NavMeshAgent::get_hasPath", Agent_get_hasPath)                                            \
    X("ZelvaEngine.NavMeshAgent::get_pathPending", Agent_get_pathPending)                                    \
    X("ZelvaEngine.NavMeshAgent::get_isPathStale", Agent_get_isPathStale)                                    \
    X("ZelvaEngine.NavMeshAgent::get_pathStatus", Agent_get_pathStatus)                                      \
    X("ZelvaEngine.NavMeshAgent::INTERNAL_get_pathEndPosition", Agent_get_pathEndPosition)                   \
    X("ZelvaEngine.NavMeshAgent::INTERNAL_CALL_Warp", Agent_Warp)                                            \
    X("ZelvaEngine.NavMeshAgent::INTERNAL_CALL_Move", Agent_Move)                                            \
    X("ZelvaEngine.NavMeshAgent::StopInternal", Agent_Stop)                                                  \
    X("ZelvaEngine.NavMeshAgent::Resume", Agent_Resume)                                                      \
    X("ZelvaEngine.NavMeshAgent::ResetPath", Agent_ResetPath)                                                \
    X("ZelvaEngine.NavMeshAgent::SetPath", Agent_SetPath)                                                    \
    X("ZelvaEngine.NavMeshAgent::CopyPathTo", Agent_CopyPathTo)                                              \
    X("ZelvaEngine.NavMeshAgent::FindClosestEdge", Agent_FindClosestEdge)                                    \
    X("ZelvaEngine.NavMeshAgent::INTERNAL_CALL_Raycast", Agent_Raycast)                                      \
    X("ZelvaEngine.NavMeshAgent::INTERNAL_CALL_CalculatePathInternal", Agent_CalculatePath)                  \
    X("ZelvaEngine.NavMeshAgent::SamplePathPosition", Agent_SamplePathPosition)                              \
    X("ZelvaEngine.NavMeshAgent::SetLayerCost", Agent_SetAreaCost)                                           \
    X("ZelvaEngine.NavMeshAgent::SetAreaCost", Agent_SetAreaCost)                                            \
    X("ZelvaEngine.NavMeshAgent::GetLayerCost", Agent_GetAreaCost)                                           \
    X("ZelvaEngine.NavMeshAgent::GetAreaCost", Agent_GetAreaCost)                                            \
    X("ZelvaEngine.NavMeshAgent::get_walkableMask", Agent_get_areaMask)                                      \
    X("ZelvaEngine.NavMeshAgent::get_areaMask", Agent_get_areaMask)                                          \
    X("ZelvaEngine.NavMeshAgent::set_walkableMask", Agent_set_areaMask)                                      \
    X("ZelvaEngine.NavMeshAgent::set_areaMask", Agent_set_areaMask)                                          \
    X("ZelvaEngine.NavMeshAgent::get_speed", Agent_get_speed)                                                \
    X("ZelvaEngine.NavMeshAgent::set_speed", Agent_set_speed)                                                \
    X("ZelvaEngine.NavMeshAgent::get_angularSpeed", Agent_get_angularSpeed)                                  \
    X("ZelvaEngine.NavMeshAgent::set_angularSpeed", Agent_set_angularSpeed)                                  \
    X("ZelvaEngine.NavMeshAgent::get_acceleration", Agent_get_acceleration)                                  \
    X("ZelvaEngine.NavMeshAgent::set_acceleration", Agent_set_acceleration)                                  \
    X("ZelvaEngine.NavMeshAgent::get_updatePosition", Agent_get_updatePosition)                              \
    X("ZelvaEngine.NavMeshAgent::set_updatePosition", Agent_set_updatePosition)                              \
    X("ZelvaEngine.NavMeshAgent::get_updateRotation", Agent_get_updateRotation)                              \
    X("ZelvaEngine.NavMeshAgent::set_updateRotation", Agent_set_updateRotation)                              \
    X("ZelvaEngine.NavMeshAgent::get_radius", Agent_get_radius)                                              \
    X("ZelvaEngine.NavMeshAgent::set_radius", Agent_set_radius)                                              \
    X("ZelvaEngine.NavMeshAgent::get_height", Agent_get_height)                                              \
    X("ZelvaEngine.NavMeshAgent::set_height", Agent_set_height)                                              \
    X("ZelvaEngine.NavMeshAgent::get_obstacleAvoidanceType", Agent_get_obstacleAvoidanceType)                \
    X("ZelvaEngine.NavMeshAgent::set_obstacleAvoidanceType", Agent_set_obstacleAvoidanceType)                \
    X("ZelvaEngine.NavMeshAgent::get_avoidancePriority", Agent_get_avoidancePriority)                        \
    X("ZelvaEngine.NavMeshAgent::set_avoidancePriority", Agent_set_avoidancePriority)                        \
    X("ZelvaEngine.NavMeshAgent::get_isOnNavMesh", Agent_get_isOnNavMesh)

// ---- NavMesh (static) ----
ManagedBool NavMesh_Raycast(const Vector3f* source, const Vector3f* target, NavQueryHit* hit,
                            int32_t areaMask)
{
    // The manager is looked up anew on each call and not cached, so these wrappers work whether or
    // not one exists at the moment. This lookup and its null test repeat in the static functions
    // that need the manager.
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
    {
        *hit = FailedHit();
        // The flag is 0, as for a ray that met nothing, so a script tells the two cases apart only
        // by the infinite values in the hit.
        return 0;
    }
    // The manager takes the hit first while the script passes it third. The filter is a temporary
    // that lives until the call has returned.
    return manager->Raycast(*hit, *source, *target, FilterFor(areaMask)) ? 1 : 0;
}
ManagedBool NavMesh_CalculatePath(const Vector3f* source, const Vector3f* target, int32_t areaMask,
                                  MonoObject* path)
{
    // The path is resolved before the manager, so a null path raises its exception even when no
    // manager exists.
    NavMeshPath& record = PathRecord(path);
    NavMeshManager* manager = GetNavMeshManager();
    // Leaving here does not touch the record: polygons and status from an earlier calculation stay
    // in it, and only the returned 0 tells the script that this calculation did not take place.
    if (manager == nullptr)
        return 0;
    // As with the agent's version, only a positive result counts as success.
    return manager->CalculatePath(record, *source, *target, FilterFor(areaMask)) > 0 ? 1 : 0;
}
ManagedBool NavMesh_FindClosestEdge(const Vector3f* position, NavQueryHit* hit, int32_t areaMask)
{
    // Same shape as NavMesh_Raycast: without a manager the hit gets the infinite values and the
    // script gets 0.
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
    {
        *hit = FailedHit();
        return 0;
    }
    return manager->FindClosestEdge(*hit, *position, FilterFor(areaMask)) ? 1 : 0;
}
ManagedBool NavMesh_SamplePosition(const Vector3f* position, NavQueryHit* hit, float maxDistance,
                                   int32_t areaMask)
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
    {
        *hit = FailedHit();
        return 0;
    }
    // The script passes the distance before the mask, the manager takes it after the filter. Both
    // values are numbers in the script call, so the parameter order of this wrapper has to follow
    // the script side exactly.
    return manager->SamplePosition(*hit, *position, FilterFor(areaMask), maxDistance) ? 1 : 0;
}
void NavMesh_SetAreaCost(int32_t index, float cost)
{
    // Without an areas object the new cost is dropped silently. With one, a negative index arrives
    // as a large unsigned number, as in the agent's version.
    if (NavMeshAreas* areas = GetNavMeshAreas())
        areas->SetAreaCost(static_cast<unsigned>(index), cost);
}
float NavMesh_GetAreaCost(int32_t index)
{
    NavMeshAreas* areas = GetNavMeshAreas();
    // The 0 for a missing areas object differs from the cost of 1 that FilterFor puts in its
    // filters.
    return areas != nullptr ? areas->GetAreaCost(static_cast<unsigned>(index)) : 0.0f;
}
int32_t NavMesh_GetAreaFromName(MonoString* name)
{
    NavMeshAreas* areas = GetNavMeshAreas();
    // A missing areas object gives -1, which cannot be mistaken for area 0. The temporary string
    // object lives until the end of the whole expression, so its UTF-8 text is still there while
    // the lookup runs.
    return areas != nullptr ? areas->GetAreaFromName(ICallString{name}.AsUTF8()) : -1;
}
// Returns the whole triangulation as one script object with vertices, indices and areas.
// NavMesh_Triangulate delivers the first two as separate arrays.
MonoObject* NavMesh_TriangulateInternal()
{
    // With no manager the result stays as constructed, and the code below still builds the object
    // from it instead of returning null.
    NavMeshTriangulation result;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->Triangulate(result);
    MonoClass* klass = EngineClass("NavMeshTriangulation");
    // The class is tested first because an object cannot be created from a null class. Both
    // failures, class not found and object not created, end in the same null return.
    MonoObject* object = klass != nullptr ? scripting_object_new(klass) : nullptr;
    if (object == nullptr)
        return nullptr;
    // The field names must match those of the script type exactly, since SetObjectField skips a
    // name it cannot find.
    SetObjectField(
        object, "vertices",
        reinterpret_cast<MonoObject*>(Vector3Array(result.vertices.data(), result.vertices.size())));
    SetObjectField(object, "indices",
                   reinterpret_cast<MonoObject*>(IntArray(result.indices.data(), result.indices.size())));
    SetObjectField(object, "areas",
                   reinterpret_cast<MonoObject*>(IntArray(result.areas.data(), result.areas.size())));
    return object;
}
void NavMesh_Triangulate(MonoArray** vertices, MonoArray** indices)
{
    NavMeshTriangulation result;
    // As in NavMesh_TriangulateInternal, a missing manager leaves the result as constructed, and
    // the script still gets arrays made from it.
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->Triangulate(result);
    // Either output may be null and is then skipped, which also saves building its array. The
    // store goes through Mono's write barrier because the target is memory the script side
    // supplies: with a generational collector a plain assignment could leave the new reference
    // unrecorded.
    if (vertices != nullptr)
        gMonoFunctions.mono_gc_wbarrier_generic_store(
            vertices,
            reinterpret_cast<MonoObject*>(Vector3Array(result.vertices.data(), result.vertices.size())));
    if (indices != nullptr)
        gMonoFunctions.mono_gc_wbarrier_generic_store(
            indices, reinterpret_cast<MonoObject*>(IntArray(result.indices.data(), result.indices.size())));
}
// Serves AddOffMeshLinks and RestoreNavMesh. Scripts can still call them, because the names
// resolve, but the calls have no effect.
void NavMesh_Nothing() {}
// The value is lost if no manager exists at the time; it is not remembered for a later one.
void NavMesh_SetAvoidancePredictionTime(float t)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->SetAvoidancePredictionTime(t);
}
// Without a manager the answer is 0, whatever a script tried to set before.
float NavMesh_GetAvoidancePredictionTime()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetAvoidancePredictionTime() : 0.0f;
}
// The number is handed over unchecked, zero and negatives included. Without a manager the call
// does nothing.
void NavMesh_SetPathfindingIterationsPerFrame(int32_t n)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->SetPathfindingIterationsPerFrame(n);
}
int32_t NavMesh_GetPathfindingIterationsPerFrame()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetPathfindingIterationsPerFrame() : 0;
}

// These script methods are static, so their wrappers take no self object and the first parameter
// is already the first script argument. The Layer names again lead to the Area functions, and two
// rows share NavMesh_Nothing.
#define ZELVA_NAVMESH_BINDINGS(X)                                                                            \
    X("ZelvaEngine.NavMesh::INTERNAL_CALL_Raycast", NavMesh_Raycast)                                         \
    X("ZelvaEngine.NavMesh::INTERNAL_CALL_CalculatePathInternal", NavMesh_CalculatePath)                     \
    X("ZelvaEngine.NavMesh::INTERNAL_CALL_FindClosestEdge", NavMesh_FindClosestEdge)                         \
    X("ZelvaEngine.NavMesh::INTERNAL_CALL_SamplePosition", NavMesh_SamplePosition)                           \
    X("ZelvaEngine.NavMesh::SetLayerCost", NavMesh_SetAreaCost)                                              \
    X("ZelvaEngine.NavMesh::SetAreaCost", NavMesh_SetAreaCost)                                               \
    X("ZelvaEngine.NavMesh::GetLayerCost", NavMesh_GetAreaCost)                                              \
    X("ZelvaEngine.NavMesh::GetAreaCost", NavMesh_GetAreaCost)                                               \
    X("ZelvaEngine.NavMesh::GetNavMeshLayerFromName", NavMesh_GetAreaFromName)                               \
    X("ZelvaEngine.NavMesh::GetAreaFromName", NavMesh_GetAreaFromName)                                       \
    X("ZelvaEngine.NavMesh::TriangulateInternal", NavMesh_TriangulateInternal)                               \
    X("ZelvaEngine.NavMesh::Triangulate", NavMesh_Triangulate)                                               \
    X("ZelvaEngine.NavMesh::AddOffMeshLinks", NavMesh_Nothing)                                               \
    X("ZelvaEngine.NavMesh::RestoreNavMesh", NavMesh_Nothing)                                                \
    X("ZelvaEngine.NavMesh::SetAvoidancePredictionTime", NavMesh_SetAvoidancePredictionTime)                 \
    X("ZelvaEngine.NavMesh::GetAvoidancePredictionTime", NavMesh_GetAvoidancePredictionTime)                 \
    X("ZelvaEngine.NavMesh::SetPathfindingIterationsPerFrame", NavMesh_SetPathfindingIterationsPerFrame)     \
    X("ZelvaEngine.NavMesh::GetPathfindingIterationsPerFrame", NavMesh_GetPathfindingIterationsPerFrame)

// ---- NavMeshObstacle ----
NavMeshObstacle& O(MonoObject* self)
{
    // Plays the part for the Obstacle wrappers that A plays for the agent's.
    return ScriptingSelf<NavMeshObstacle>(self);
}
float Obstacle_get_height(MonoObject* self)
{
    return O(self).GetHeight();
}
// The number is passed on unchecked, and so are the other sizes and times of the obstacle.
// Validation, where there is any, belongs to the component.
void Obstacle_set_height(MonoObject* self, float v)
{
    O(self).SetHeight(v);
}
float Obstacle_get_radius(MonoObject* self)
{
    return O(self).GetRadius();
}
void Obstacle_set_radius(MonoObject* self, float v)
{
    O(self).SetRadius(v);
}
void Obstacle_get_velocity(MonoObject* self, Vector3f* out)
{
    *out = O(self).GetVelocity();
}
void Obstacle_set_velocity(MonoObject* self, const Vector3f* v)
{
    O(self).SetVelocity(*v);
}
ManagedBool Obstacle_get_carving(MonoObject* self)
{
    return O(self).GetCarving() ? 1 : 0;
}
void Obstacle_set_carving(MonoObject* self, ManagedBool v)
{
    O(self).SetCarving(v != 0);
}
ManagedBool Obstacle_get_carveOnlyStationary(MonoObject* self)
{
    return O(self).GetCarveOnlyStationary() ? 1 : 0;
}
void Obstacle_set_carveOnlyStationary(MonoObject* self, ManagedBool v)
{
    O(self).SetCarveOnlyStationary(v != 0);
}
// The script names carvingMoveThreshold and carvingTimeToStationary correspond to GetMoveThreshold
// and GetTimeToStationary on the component; a search for the script name in the native class will
// not find them.
float Obstacle_get_carvingMoveThreshold(MonoObject* self)
{
    return O(self).GetMoveThreshold();
}
void Obstacle_set_carvingMoveThreshold(MonoObject* self, float v)
{
    O(self).SetMoveThreshold(v);
}
float Obstacle_get_carvingTimeToStationary(MonoObject* self)
{
    return O(self).GetTimeToStationary();
}
void Obstacle_set_carvingTimeToStationary(MonoObject* self, float v)
{
    O(self).SetTimeToStationary(v);
}
int32_t Obstacle_get_shape(MonoObject* self)
{
    return O(self).GetShape();
}
// The shape crosses as a plain integer in both directions, so the script enumeration and the
// component must agree on its values.
void Obstacle_set_shape(MonoObject* self, int32_t v)
{
    O(self).SetShape(v);
}
void Obstacle_get_center(MonoObject* self, Vector3f* out)
{
    *out = O(self).GetCenter();
}
void Obstacle_set_center(MonoObject* self, const Vector3f* v)
{
    O(self).SetCenter(*v);
}
void Obstacle_get_size(MonoObject* self, Vector3f* out)
{
    *out = O(self).GetSize();
}
void Obstacle_set_size(MonoObject* self, const Vector3f* v)
{
    O(self).SetSize(*v);
}
void Obstacle_FitExtents(MonoObject* self)
{
    O(self).FitExtents();
}

// Built like the agent's list. Members that pass a vector carry the INTERNAL_ prefix and use
// pointer parameters; numbers and flags are passed directly under the plain property name.
#define ZELVA_NAVMESHOBSTACLE_BINDINGS(X)                                                                    \
    X("ZelvaEngine.NavMeshObstacle::get_height", Obstacle_get_height)                                        \
    X("ZelvaEngine.NavMeshObstacle::set_height", Obstacle_set_height)                                        \
    X("ZelvaEngine.NavMeshObstacle::get_radius", Obstacle_get_radius)                                        \
    X("ZelvaEngine.NavMeshObstacle::set_radius", Obstacle_set_radius)                                        \
    X("ZelvaEngine.NavMeshObstacle::INTERNAL_get_velocity", Obstacle_get_velocity)                           \
    X("ZelvaEngine.NavMeshObstacle::INTERNAL_set_velocity", Obstacle_set_velocity)                           \
    X("ZelvaEngine.NavMeshObstacle::get_carving", Obstacle_get_carving)                                      \
    X("ZelvaEngine.NavMeshObstacle::set_carving", Obstacle_set_carving)                                      \
    X("ZelvaEngine.NavMeshObstacle::get_carveOnlyStationary", Obstacle_get_carveOnlyStationary)              \
    X("ZelvaEngine.NavMeshObstacle::set_carveOnlyStationary", Obstacle_set_carveOnlyStationary)              \
    X("ZelvaEngine.NavMeshObstacle::get_carvingMoveThreshold", Obstacle_get_carvingMoveThreshold)            \
    X("ZelvaEngine.NavMeshObstacle::set_carvingMoveThreshold", Obstacle_set_carvingMoveThreshold)            \
    X("ZelvaEngine.NavMeshObstacle::get_carvingTimeToStationary", Obstacle_get_carvingTimeToStationary)      \
    X("ZelvaEngine.NavMeshObstacle::set_carvingTimeToStationary", Obstacle_set_carvingTimeToStationary)      \
    X("ZelvaEngine.NavMeshObstacle::get_shape", Obstacle_get_shape)                                          \
    X("ZelvaEngine.NavMeshObstacle::set_shape", Obstacle_set_shape)                                          \
    X("ZelvaEngine.NavMeshObstacle::INTERNAL_get_center", Obstacle_get_center)                               \
    X("ZelvaEngine.NavMeshObstacle::INTERNAL_set_center", Obstacle_set_center)                               \
    X("ZelvaEngine.NavMeshObstacle::INTERNAL_get_size", Obstacle_get_size)                                   \
    X("ZelvaEngine.NavMeshObstacle::INTERNAL_set_size", Obstacle_set_size)                                   \
    X("ZelvaEngine.NavMeshObstacle::FitExtents", Obstacle_FitExtents)

// ---- NavMeshPath ----
// The record is made with plain new and freed with delete; its polygon storage lives under
// kMemDynamicArray, whose allocator takes frees from any thread (the finaliser's too).
void Path_ctor(MonoObject* self)
{
    // Runs as the script constructor itself, on an object the runtime has already allocated. The
    // check comes first because the following lines write into that object.
    Scripting::RaiseIfNull(self);
    // From here on the script object owns the record. The collector knows nothing of native
    // memory, so the record lives until Path_Destroy is called for this object.
    SetNativePointerOfManaged(self, new NavMeshPath());
    // Starts the object without cached corners. The record and the script-side cache are separate,
    // and this is the one place in these bindings that touches the cache.
    SetObjectField(self, "m_corners", nullptr);
}
void Path_Destroy(MonoObject* self)
{
    // Here null is a quiet return, where the other path functions raise an exception. A path
    // without a record is accepted as well, so destroying the same path twice is harmless: the
    // second call finds no pointer.
    if (self == nullptr)
        return;
    NavMeshPath* record = static_cast<NavMeshPath*>(GetNativePointerOfManaged(self));
    if (record == nullptr)
        return;
    // The field is cleared before the memory goes, so a later call on this path ends in
    // PathRecord's null-reference exception and not in a read of freed memory.
    SetNativePointerOfManaged(self, nullptr);
    // This gives the polygon storage back to its allocator, while Path_ClearCorners only empties
    // the list. It has to precede the delete, after which the list no longer exists.
    record->polygons.clear_dealloc();
    delete record;
}
// Writes the corners straight into an array the script supplies, so repeated calls need no new
// array. Path_CalculateCorners is the counterpart that allocates one of the right size.
int32_t Path_GetCornersNonAlloc(MonoObject* self, MonoArray* results)
{
    NavMeshPath& record = PathRecord(self);
    // The results array may still be null at this point; it is ruled out, together with an empty
    // one, before any element address is taken.
    const uint32_t length = scripting_array_length_safe(results);
    NavMeshManager* manager = GetNavMeshManager();
    if (results == nullptr || length == 0 || manager == nullptr)
        return 0;
    // The manager writes directly into the array's own storage, which works because the script
    // elements have the same layout as Vector3f. The length passed along is what keeps it inside
    // the array.
    Vector3f* out = static_cast<Vector3f*>(scripting_array_element_ptr(results, 0, sizeof(Vector3f)));
    // The array length is unsigned but the manager takes an int. A length of 0x80000000 would turn
    // negative in a plain cast, so anything above 2147483647 is cut to that value; a length of 8
    // simply stays 8.
    const int maxCorners = length > 0x7fffffffu ? 0x7fffffff : static_cast<int>(length);
    // The count tells the script how many leading entries to use; the array itself keeps its
    // length.
    return manager->CalculatePathCorners(out, maxCorners, record);
}
// Computes the corners into a temporary buffer sized from the polygon count, then copies as many
// as were produced into a new script array. The exact number is known only after the calculation,
// which is why the array cannot be made first.
MonoArray* Path_CalculateCorners(MonoObject* self)
{
    NavMeshPath& record = PathRecord(self);
    // The buffer has room for two corners more than there are polygons, so even an empty path asks
    // for space for 2.
    const size_t capacity = record.polygons.size() + 2;
    // One corner takes 12 bytes, three floats, and 15 bytes are added on top. With 163 polygons
    // this is 12 * 165 + 15 = 1995, which stays on the stack; with 164 it is 12 * 166 + 15 = 2007,
    // which goes to the heap.
    const size_t bytes = 12 * capacity + 15;
    // Paths of up to 163 polygons fit a stack buffer under 2000 bytes.
    alignas(16) unsigned char stackBuffer[2000];
    // Stays null as long as the stack buffer is used, which is how the end of the function knows
    // whether there is anything to free.
    void* heap = nullptr;
    Vector3f* corners = reinterpret_cast<Vector3f*>(stackBuffer);
    if (bytes >= sizeof(stackBuffer))
    {
        // The buffer lives only within this call, hence the temporary label. The release below
        // must name the same label, so that the block returns to the allocator it came from.
        heap = malloc_internal(bytes, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
        corners = static_cast<Vector3f*>(heap);
    }
    NavMeshManager* manager = GetNavMeshManager();
    // A missing manager and a failed heap allocation are both treated as zero corners, and both
    // are tested before the call because the manager writes through the buffer pointer.
    const int count = manager != nullptr && corners != nullptr
                          ? manager->CalculatePathCorners(corners, static_cast<int>(capacity), record)
                          : 0;
    // A negative count becomes 0; converted directly, -1 would turn into an enormous size. With 0
    // the buffer is not read, so a null buffer is acceptable here and the script receives an empty
    // array. The copy must be made before the buffer is freed.
    MonoArray* array = Vector3Array(corners, static_cast<size_t>(count > 0 ? count : 0));
    if (heap != nullptr)
        free_alloc_internal(heap, kMemTempAlloc);
    return array;
}
// Empties the polygon list of the record but leaves its status field alone, so Path_get_status
// still returns the earlier value. The record itself stays in place and can be filled again.
void Path_ClearCorners(MonoObject* self)
{
    PathRecord(self).polygons.clear();
}
// Reads the stored field and asks no manager, so it reports what was last written to the record
// and does not check the path against the current mesh.
int32_t Path_get_status(MonoObject* self)
{
    return PathRecord(self).status;
}

// The .ctor row makes the script constructor itself an internal call, which is why Path_ctor
// receives a finished object and returns nothing. It and DestroyNavMeshPath form a pair: one
// creates the native record, the other releases it.
#define ZELVA_NAVMESHPATH_BINDINGS(X)                                                                        \
    X("ZelvaEngine.NavMeshPath::.ctor", Path_ctor)                                                           \
    X("ZelvaEngine.NavMeshPath::DestroyNavMeshPath", Path_Destroy)                                           \
    X("ZelvaEngine.NavMeshPath::GetCornersNonAlloc", Path_GetCornersNonAlloc)                                \
    X("ZelvaEngine.NavMeshPath::CalculateCornersInternal", Path_CalculateCorners)                            \
    X("ZelvaEngine.NavMeshPath::ClearCornersInternal", Path_ClearCorners)                                    \
    X("ZelvaEngine.NavMeshPath::get_status", Path_get_status)

// ---- OffMeshLink and OffMeshLinkData ----
OffMeshLink& L(MonoObject* self)
{
    // The link wrappers resolve their self object here, as the agent's do through A.
    // LinkData_GetOffMeshLink does not, because it gets an instance ID.
    return ScriptingSelf<OffMeshLink>(self);
}
MonoObject* LinkData_GetOffMeshLink(int32_t instanceID)
{
    // An ID of 0 means no object, so the script gets null without a lookup.
    if (instanceID == 0)
        return nullptr;
    // The cast checks the type as well: an ID that leads to an object of another class gives null
    // instead of a wrongly typed pointer.
    OffMeshLink* link = dynamic_zelva_object_cast<OffMeshLink>(PPtr<Object>::FromInstanceID(instanceID));
    return link != nullptr ? Scripting::ScriptingWrapperFor(link) : nullptr;
}
ManagedBool Link_get_activated(MonoObject* self)
{
    return L(self).GetActivated() ? 1 : 0;
}
void Link_set_activated(MonoObject* self, ManagedBool v)
{
    L(self).SetActivated(v != 0);
}
// There is no setter among these bindings: scripts can read whether the link is occupied but
// cannot change it through them.
ManagedBool Link_get_occupied(MonoObject* self)
{
    return L(self).GetOccupied() ? 1 : 0;
}
float Link_get_costOverride(MonoObject* self)
{
    return L(self).GetCostOverride();
}
void Link_set_costOverride(MonoObject* self, float v)
{
    L(self).SetCostOverride(v);
}
ManagedBool Link_get_biDirectional(MonoObject* self)
{
    return L(self).GetBiDirectional() ? 1 : 0;
}
void Link_set_biDirectional(MonoObject* self, ManagedBool v)
{
    L(self).SetBiDirectional(v != 0);
}
void Link_UpdatePositions(MonoObject* self)
{
    L(self).UpdatePositions();
}
// The area is unsigned on both sides here, so no conversion is needed, unlike the signed indices
// of the agent and NavMesh functions. The navMeshLayer property reads the same value.
uint32_t Link_get_area(MonoObject* self)
{
    return L(self).GetArea();
}
void Link_set_area(MonoObject* self, uint32_t v)
{
    L(self).SetArea(v);
}
ManagedBool Link_get_autoUpdatePositions(MonoObject* self)
{
    return L(self).GetAutoUpdatePositions() ? 1 : 0;
}
void Link_set_autoUpdatePositions(MonoObject* self, ManagedBool v)
{
    L(self).SetAutoUpdatePositions(v != 0);
}
MonoObject* Link_get_startTransform(MonoObject* self)
{
    // A link without a start transform gives the script null, so no wrapper is requested for a
    // null pointer. Link_get_endTransform does the same for the other end.
    Transform* t = L(self).GetStartTransform();
    return t != nullptr ? Scripting::ScriptingWrapperFor(t) : nullptr;
}
void Link_set_startTransform(MonoObject* self, MonoObject* value)
{
    // The link is resolved before the value is looked at, so an invalid link raises first. The
    // setter takes a pointer to the Transform, the form the getter returns.
    OffMeshLink& link = L(self);
    link.SetStartTransform(ScriptingObjectOf<Transform>(value));
}
MonoObject* Link_get_endTransform(MonoObject* self)
{
    Transform* t = L(self).GetEndTransform();
    return t != nullptr ? Scripting::ScriptingWrapperFor(t) : nullptr;
}
void Link_set_endTransform(MonoObject* self, MonoObject* value)
{
    // Same order as for the start transform: the link first, then the value.
    OffMeshLink& link = L(self);
    link.SetEndTransform(ScriptingObjectOf<Transform>(value));
}

// The first row belongs to OffMeshLinkData, a different script class, but is registered with the
// link's table. navMeshLayer and area share one getter and one setter, so both properties change
// the same value.
#define ZELVA_OFFMESHLINK_BINDINGS(X)                                                                        \
    X("ZelvaEngine.OffMeshLinkData::GetOffMeshLinkInternal", LinkData_GetOffMeshLink)                        \
    X("ZelvaEngine.OffMeshLink::get_activated", Link_get_activated)                                          \
    X("ZelvaEngine.OffMeshLink::set_activated", Link_set_activated)                                          \
    X("ZelvaEngine.OffMeshLink::get_occupied", Link_get_occupied)                                            \
    X("ZelvaEngine.OffMeshLink::get_costOverride", Link_get_costOverride)                                    \
    X("ZelvaEngine.OffMeshLink::set_costOverride", Link_set_costOverride)                                    \
    X("ZelvaEngine.OffMeshLink::get_biDirectional", Link_get_biDirectional)                                  \
    X("ZelvaEngine.OffMeshLink::set_biDirectional", Link_set_biDirectional)                                  \
    X("ZelvaEngine.OffMeshLink::UpdatePositions", Link_UpdatePositions)                                      \
    X("ZelvaEngine.OffMeshLink::get_navMeshLayer", Link_get_area)                                            \
    X("ZelvaEngine.OffMeshLink::get_area", Link_get_area)                                                    \
    X("ZelvaEngine.OffMeshLink::set_navMeshLayer", Link_set_area)                                            \
    X("ZelvaEngine.OffMeshLink::set_area", Link_set_area)                                                    \
    X("ZelvaEngine.OffMeshLink::get_autoUpdatePositions", Link_get_autoUpdatePositions)                      \
    X("ZelvaEngine.OffMeshLink::set_autoUpdatePositions", Link_set_autoUpdatePositions)                      \
    X("ZelvaEngine.OffMeshLink::get_startTransform", Link_get_startTransform)                                \
    X("ZelvaEngine.OffMeshLink::set_startTransform", Link_set_startTransform)                                \
    X("ZelvaEngine.OffMeshLink::get_endTransform", Link_get_endTransform)                                    \
    X("ZelvaEngine.OffMeshLink::set_endTransform", Link_set_endTransform)

// Each line turns one of the lists above into a table object. The tables sit in the unnamed
// namespace, so other source files reach them only through the two functions below.
ZELVA_DEFINE_BINDING_TABLE(kNavMeshAgentBindings, ZELVA_NAVMESHAGENT_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kNavMeshBindings, ZELVA_NAVMESH_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kNavMeshObstacleBindings, ZELVA_NAVMESHOBSTACLE_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kNavMeshPathBindings, ZELVA_NAVMESHPATH_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kOffMeshLinkBindings, ZELVA_OFFMESHLINK_BINDINGS)
} // namespace

// Returns pointers to the tables; the vector is the caller's, the tables are not and must not be
// freed. A new table has to be added here as well as defined above, or RegisterNavigationBindings
// will pass it by.
std::vector<const BindingTable*> GetNavigationBindingTables()
{
    return {&kNavMeshAgentBindings, &kNavMeshBindings, &kNavMeshObstacleBindings, &kNavMeshPathBindings,
            &kOffMeshLinkBindings};
}

// Must run before scripts make their first navigation call, because Mono resolves internal calls
// by the names registered here.
void RegisterNavigationBindings()
{
    // The returned vector is a temporary, but the range loop keeps it alive until the last table
    // has been registered.
    for (const BindingTable* table : GetNavigationBindingTables())
        RegisterBindingTable(*table);
}
