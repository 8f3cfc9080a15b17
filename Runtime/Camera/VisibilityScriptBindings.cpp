// Internal calls of the visibility classes: ZelvaEngine.LODGroup (levels of detail of a group
// of renderers), ZelvaEngine.CullingGroup (a script's own bounding spheres, tested by every
// cull of the group's camera and reported back through its onStateChanged callback). The
// occlusion areas' and portals' calls are beside their classes (OcclusionScriptBindings.cpp).

#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Objects/BaseClasses/ScriptingRuntimeFunctions.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Camera/CameraScriptBindings.h"
#include "Runtime/Mono/ScriptApiCommon.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace
{
// --- LODGroup

// The managed LOD as it lies in an array: the two floats, then the renderer array.
struct ManagedLOD
{
    // The layout is a contract with the managed struct: GetLODs and SetLODs cast array elements
    // straight to this type and use its size as the stride. With 8-byte pointers the floats fill
    // bytes 0 to 7 and the reference starts at 8, 16 bytes in all. Adding, removing or reordering
    // a field has to happen on both sides at once.
    float screenRelativeTransitionHeight;
    float fadeTransitionWidth;
    // A managed reference inside a value type, so writing it from native code needs the
    // collector's write barrier, as GetLODs does.
    MonoArray* renderers;
};

void LODGroup_INTERNAL_get_localReferencePoint(MonoObject* self, Vector3f* point)
{
    *point = ScriptingSelf<LODGroup>(self).GetLocalReferencePoint();
}
void LODGroup_INTERNAL_set_localReferencePoint(MonoObject* self, const Vector3f* point)
{
    ScriptingSelf<LODGroup>(self).SetLocalReferencePoint(*point);
}
float LODGroup_get_size(MonoObject* self)
{
    return ScriptingSelf<LODGroup>(self).GetSize();
}
void LODGroup_set_size(MonoObject* self, float size)
{
    ScriptingSelf<LODGroup>(self).SetSize(size);
}
int32_t LODGroup_get_lodCount(MonoObject* self)
{
    return ScriptingSelf<LODGroup>(self).GetLODCount();
}
int32_t LODGroup_get_fadeMode(MonoObject* self)
{
    return ScriptingSelf<LODGroup>(self).GetFadeMode();
}
void LODGroup_set_fadeMode(MonoObject* self, int32_t mode)
{
    // The setter is reached only on a real change, so a script that assigns the same mode every
    // frame costs no more than the comparison.
    LODGroup& group = ScriptingSelf<LODGroup>(self);
    if (group.GetFadeMode() != mode)
        group.SetFadeMode(mode);
}
ManagedBool LODGroup_get_animateCrossFading(MonoObject* self)
{
    return ScriptingSelf<LODGroup>(self).GetAnimateCrossFading() ? 1 : 0;
}
void LODGroup_set_animateCrossFading(MonoObject* self, ManagedBool animate)
{
    LODGroup& group = ScriptingSelf<LODGroup>(self);
    // A ManagedBool may hold any non-zero value for true, so it is reduced to a bool before the
    // comparison; comparing the raw value would see 2 as different from true.
    if (group.GetAnimateCrossFading() != (animate != 0))
        group.SetAnimateCrossFading(animate != 0);
}
ManagedBool LODGroup_get_enabled(MonoObject* self)
{
    return ScriptingSelf<LODGroup>(self).GetEnabled() ? 1 : 0;
}
void LODGroup_set_enabled(MonoObject* self, ManagedBool enabled)
{
    ScriptingSelf<LODGroup>(self).SetEnabled(enabled != 0);
}

// The combined bounds of every level's renderers in the group's local space: the centre
// becomes the reference point and the largest extent the size; no renderer gives the
// origin and 1.
void RecalculateLODGroupBounds(LODGroup& group)
{
    MinMaxAABB combined;
    // A group without a game object or transform falls back to the identity matrix below, which
    // means its world bounds are taken as local ones.
    Transform* transform =
        group.GetGameObjectPtr() != nullptr ? group.GetGameObject().QueryComponentTransform() : nullptr;
    const Matrix4x4f worldToLocal =
        transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
    for (const LOD& lod : group.GetLODs())
        for (const LODRenderer& entry : lod.renderers)
        {
            // The entry can resolve to null, for instance when its renderer has been destroyed;
            // such entries are skipped and do not pull the bounds towards the origin.
            Renderer* renderer = entry.renderer;
            if (renderer == nullptr)
                continue;
            // The renderer's box is axis-aligned in world space and has to be boxed again in the
            // group's axes, so under a rotated group the local box can be larger than the renderer
            // itself.
            AABB world, local;
            renderer->GetWorldAABB(world);
            TransformAABB(world, worldToLocal, local);
            combined.Encapsulate(local);
        }
    // Still invalid when the group has no levels, when its levels are empty or when no entry
    // resolved to a renderer. The early return keeps the empty box's meaningless limits out of the
    // group.
    if (!combined.IsValid())
    {
        group.SetLocalReferencePoint(Vector3f(0.0f, 0.0f, 0.0f));
        group.SetSize(1.0f);
        return;
    }
    const AABB bounds = MinMaxToAABB(combined);
    const Vector3f& extent = bounds.GetExtent();
    group.SetLocalReferencePoint(bounds.GetCenter());
    // One number has to cover all three axes, so the largest wins: an extent of (1, 3, 2) gives a
    // size of 3.
    group.SetSize(std::max({extent.x, extent.y, extent.z}));
}
void LODGroup_RecalculateBounds(MonoObject* self)
{
    RecalculateLODGroupBounds(ScriptingSelf<LODGroup>(self));
}

MonoArray* LODGroup_GetLODs(MonoObject* self)
{
    // A reference to the group's own list, not a copy; the loop below only reads it while it
    // builds new managed arrays, so a script that edits the result changes nothing in the group
    // until it calls SetLODs.
    const std::vector<LOD>& lods = ScriptingSelf<LODGroup>(self).GetLODs();
    MonoClass* lodClass = GetScriptApiCommonClass(&CommonScriptingClasses::lod);
    // The arrays are typed with the base renderer class, so one level can mix different kinds of
    // renderer.
    MonoClass* rendererClass = scripting_class_for_class_id(Renderer::GetClassIDStatic());
    MonoArray* result = scripting_array_new(lodClass, sizeof(ManagedLOD), uint32_t(lods.size()));
    for (size_t i = 0; i < lods.size(); ++i)
    {
        const LOD& lod = lods[i];
        MonoArray* renderers =
            scripting_array_new(rendererClass, sizeof(MonoObject*), uint32_t(lod.renderers.size()));
        for (size_t r = 0; r < lod.renderers.size(); ++r)
        {
            // A renderer that no longer resolves keeps its slot as null, so the managed array has
            // the same length and order as the native list.
            Renderer* renderer = lod.renderers[r].renderer;
            scripting_array_set_object(renderers, uint32_t(r),
                                       renderer != nullptr ? Scripting::ScriptingWrapperFor(renderer)
                                                           : nullptr);
        }
        // The element's address is taken only after the level's renderer array has been allocated,
        // so no pointer into the result array is held across an allocation, which may start a
        // collection.
        ManagedLOD* element =
            static_cast<ManagedLOD*>(scripting_array_element_ptr(result, uint32_t(i), sizeof(ManagedLOD)));
        element->screenRelativeTransitionHeight = lod.screenRelativeHeight;
        element->fadeTransitionWidth = lod.fadeTransitionWidth;
        // The two floats above are plain stores, but this one puts a reference into a heap object
        // through a raw pointer. The barrier tells the collector about it; without it a
        // generational collection could miss the renderer array.
        gMonoFunctions.mono_gc_wbarrier_generic_store(&element->renderers,
                                                      reinterpret_cast<MonoObject*>(renderers));
    }
    return result;
}

// Every level is checked before the group is touched: more than eight are clamped with a
// warning, a height not below the previous level's refuses the whole array.
void LODGroup_SetLODs(MonoObject* self, MonoArray* managed)
{
    uint32_t count = scripting_array_length_safe(managed);
    if (count > kMaximumLODLevels)
    {
        WarningString(Format("SetLODs: Attempting to set more then the maximum number of LODS (%i) clamping",
                             int(kMaximumLODLevels))
                          .c_str());
        // Levels past the limit are not looked at: with ten elements the first eight are used, and
        // a wrong height in the last two can't refuse the array.
        count = kMaximumLODLevels;
    }
    // The levels are built in a local list, so the early return below leaves the group with its
    // old levels and bounds.
    std::vector<LOD> lods(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const ManagedLOD& element =
            *static_cast<const ManagedLOD*>(scripting_array_element_ptr(managed, i, sizeof(ManagedLOD)));
        LOD& lod = lods[i];
        lod.screenRelativeHeight = std::clamp(element.screenRelativeTransitionHeight, 0.0f, 1.0f);
        // Compared after clamping, and equal heights are refused too. Heights of 0.6, 0.3 and 0.1
        // pass, while 1.5 followed by 1.2 both clamp to 1.0 and are refused at the second level.
        if (i > 0 && lod.screenRelativeHeight >= lods[i - 1].screenRelativeHeight)
        {
            ErrorString(
                "SetLODs: Attempting to set LOD where the screen relative size is greater then or equal "
                "to a higher detail LOD level.");
            return;
        }
        lod.fadeTransitionWidth = std::clamp(element.fadeTransitionWidth, 0.0f, 1.0f);
        const uint32_t renderers = scripting_array_length_safe(element.renderers);
        lod.renderers.resize(renderers);
        // Renderers are stored by instance ID, so the native level holds no managed reference and
        // needs no handle to keep the script's array alive.
        for (uint32_t r = 0; r < renderers; ++r)
            lod.renderers[r].renderer =
                PPtr<Renderer>::FromInstanceID(Scripting::GetInstanceIDFromScriptingWrapper(
                    scripting_array_get_object(element.renderers, r)));
    }
    LODGroup& group = ScriptingSelf<LODGroup>(self);
    group.SetLODs(lods);
    // Has to follow SetLODs on the group, because the bounds are computed from the levels the
    // group holds at that moment. It also means that assigning levels overwrites a size or
    // reference point the script set earlier.
    RecalculateLODGroupBounds(group);
}

void LODGroup_ForceLOD(MonoObject* self, int32_t index)
{
    ScriptingSelf<LODGroup>(self).ForceLOD(index);
}
float LODGroup_get_crossFadeAnimationDuration()
{
    return GetLODGroupManager().GetCrossFadeAnimationDuration();
}
void LODGroup_set_crossFadeAnimationDuration(float seconds)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative values;
    // a test for seconds <= 0 would let NaN through. The duration is held by the manager, so it is
    // shared by all groups and the call takes no self.
    if (!(seconds > 0.0f))
        Scripting::RaiseArgumentException("Duration must be positive.");
    GetLODGroupManager().SetCrossFadeAnimationDuration(seconds);
}

// --- CullingGroup

// What the managed group's record field holds: the native group, the strong handle on the
// managed group (through which events are delivered) and the one keeping the script's
// sphere array in place while the group points into it.
struct ScriptCullingGroup
{
    // Made in Init with this record as its owner argument, which is how the event hook gets back
    // from the native group to the script object.
    CullingGroup* group = nullptr;
    // Being strong, it keeps the managed group from being collected until DestroyCullingRecord
    // frees it.
    ScriptingGCHandle owner = 0;
    ScriptingGCHandle spheresHandle = 0;
    // Kept only to recognise the same array when it is assigned again; spheresHandle is what keeps
    // the array alive, so the two have to change together.
    MonoArray* spheres = nullptr;
    // Set (under the live list's lock) when the finaliser ran off the main thread: it has
    // logged, and the clean-up only disposes.
    bool finalized = false;
};

// Null both for a null self and for a group whose record was already taken by Dispose or the
// finaliser. Callers that accept a dead group use this; the rest go through SelfCullingRecord,
// which raises.
ScriptCullingGroup* CullingRecordOf(MonoObject* self)
{
    return self != nullptr ? static_cast<ScriptCullingGroup*>(GetNativePointerOfManaged(self)) : nullptr;
}
ScriptCullingGroup& SelfCullingRecord(MonoObject* self)
{
    ScriptCullingGroup* record = CullingRecordOf(self);
    // The dereference below relies on the raise not returning. This is where a call on a disposed
    // group ends, since its native pointer was cleared before the record was deleted.
    if (record == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *record;
}
CullingGroup& SelfCullingGroup(MonoObject* self)
{
    return *SelfCullingRecord(self).group;
}

// The culling pass's changes go to the managed static CullingGroup.SendEvents(group, records,
// count); a group whose managed side is gone receives nothing.
void SendCullingGroupEventsToScript(CullingGroup& group, const CullingGroupEvent* events, int count)
{
    const ScriptCullingGroup* record = static_cast<const ScriptCullingGroup*>(group.managedOwner);
    const CommonScriptingClasses* common = GetScriptApiCommonClasses();
    // A missing record, handle or managed method drops the events quietly, as a cull can finish
    // with no script side to tell.
    if (record == nullptr || record->owner == 0 || common == nullptr ||
        common->cullingGroupSendEvents.IsEmpty())
        return;
    MonoObject* owner = scripting_gchandle_get_target(record->owner);
    if (owner == nullptr)
        return;
    ScriptingInvocation invocation(common->cullingGroupSendEvents);
    invocation.arguments.AddObject(owner);
    // The script side receives the address of the caller's own records, not a copy, so the pointer
    // is good only for the duration of the call and the count is its only limit.
    invocation.arguments.AddIntPtr(const_cast<CullingGroupEvent*>(events));
    invocation.arguments.AddInt(count);
    invocation.logException = true;
    invocation.Invoke();
}

// The script groups not yet disposed, in creation order. A group the script never disposes
// stays alive through its strong handle until the runtime shuts down, and the runtime then
// runs its finaliser on the finaliser thread, while the native group is the main thread's (the
// manager list, the culling label's memory). So the engine's clean-up, on the main thread with
// the runtime still running, finalises what is left here: it logs the finaliser's error,
// disposes the group and clears the managed object's native pointer, which leaves its
// finaliser nothing to do. The lock is for a finaliser that runs off the main thread.
std::mutex s_LiveCullingRecordsMutex;
std::vector<ScriptCullingGroup*> s_LiveCullingRecords;
// Unlike the list, this flag is not covered by the lock; Init sets it and the clean-up resets it.
bool s_CleanupRegistered = false;

// Does nothing for a record that is not listed. That is the normal case during the engine's
// clean-up, which empties the list before it destroys the records.
void ForgetCullingRecord(ScriptCullingGroup* record)
{
    std::lock_guard<std::mutex> lock(s_LiveCullingRecordsMutex);
    auto found = std::find(s_LiveCullingRecords.begin(), s_LiveCullingRecords.end(), record);
    if (found != s_LiveCullingRecords.end())
        s_LiveCullingRecords.erase(found);
}

// Frees everything the record owns, and the order matters: the native group goes before the sphere
// handle because it points into that array, and the record goes last because the handles are read
// from it. The caller must already have cleared the managed object's native pointer, or that
// object would be left pointing at deleted memory. The finalizer flag only chooses whether the
// group's disposal also logs an error.
void DestroyCullingRecord(ScriptCullingGroup* record, bool finalizer)
{
    ForgetCullingRecord(record);
    if (finalizer)
        CullingGroupFinalizerFailure(record->group);
    else
        DisposeCullingGroup(record->group);
    if (record->spheresHandle != 0)
        scripting_gchandle_free(record->spheresHandle);
    if (record->owner != 0)
        scripting_gchandle_free(record->owner);
    delete record;
}

void CullingGroup_Init(MonoObject* self)
{
    // The event hook goes in with the first script group, so every group a script made
    // reports its changes; so does the clean-up of the groups never disposed.
    SetCullingGroupSendEventsFunction(&SendCullingGroupEventsToScript);
    // Registered once for however many groups exist. The clean-up clears the flag when it
    // unregisters itself, so a group made after that registers it again.
    if (!s_CleanupRegistered)
    {
        GlobalCallbacks::Get().beforeCleanupEngine.Register(&FinalizeUndisposedCullingGroups);
        s_CleanupRegistered = true;
    }
    // The record exists before the native group because the group is given its address as owner.
    // It is listed last, once its handle, group and managed pointer are all set, so the list never
    // shows a half-built record.
    ScriptCullingGroup* record = new ScriptCullingGroup();
    record->owner = scripting_gchandle_new(self);
    record->group = CreateCullingGroup(record);
    SetNativePointerOfManaged(self, record);
    std::lock_guard<std::mutex> lock(s_LiveCullingRecordsMutex);
    s_LiveCullingRecords.push_back(record);
}
// The managed group's record, taken from it (null when it has none any more).
ScriptCullingGroup* TakeCullingRecord(MonoObject* self)
{
    ScriptCullingGroup* record = CullingRecordOf(self);
    // Clearing the pointer at the moment of taking makes disposal happen once: a second Dispose,
    // or a finaliser that runs after Dispose, finds null and does nothing.
    if (record != nullptr)
        SetNativePointerOfManaged(self, nullptr);
    return record;
}
void CullingGroup_Dispose(MonoObject* self)
{
    if (ScriptCullingGroup* record = TakeCullingRecord(self))
        DestroyCullingRecord(record, false);
}
void CullingGroup_FinalizerFailure(MonoObject* self)
{
    ScriptCullingGroup* record = TakeCullingRecord(self);
    if (record == nullptr)
        return;
    // The record was already taken from the managed object above, so from here the live list is
    // the only way to it, and the clean-up must find it there to free it.
    if (!Thread::CurrentThreadIsMainThread())
    {
        // Off the main thread the native group is not ours to touch: it stays listed, and the
        // engine's clean-up disposes it on the main thread.
        {
            std::lock_guard<std::mutex> lock(s_LiveCullingRecordsMutex);
            record->finalized = true;
        }
        // Logged after the inner scope has released the lock, so the lock is held only for setting
        // the flag.
        LogCullingGroupNotDisposed();
        return;
    }
    DestroyCullingRecord(record, true);
}
ManagedBool CullingGroup_get_enabled(MonoObject* self)
{
    return SelfCullingGroup(self).IsEnabled() ? 1 : 0;
}
void CullingGroup_set_enabled(MonoObject* self, ManagedBool enabled)
{
    CullingGroup& group = SelfCullingGroup(self);
    if (group.IsEnabled() != (enabled != 0))
        group.SetEnabled(enabled != 0);
}
MonoObject* CullingGroup_get_targetCamera(MonoObject* self)
{
    // The group keeps the camera as an instance ID and not as a pointer, so the wrapper is looked
    // up again on each read.
    return Scripting::ScriptingWrapperForInstanceID(SelfCullingGroup(self).GetTargetCamera());
}
void CullingGroup_set_targetCamera(MonoObject* self, MonoObject* camera)
{
    SelfCullingGroup(self).SetTargetCamera(Scripting::GetInstanceIDFromScriptingWrapper(camera));
}
void CullingGroup_SetBoundingSpheres(MonoObject* self, MonoArray* spheres)
{
    ScriptCullingGroup& record = SelfCullingRecord(self);
    // Assigning the same array again leaves the handle and the native group as they are. The group
    // reads the script's array in place, so edits to its elements need no new call.
    if (spheres == record.spheres)
        return;
    // From here until the native group gets its new pointer below, the old array is no longer
    // held, so nothing in between may read the group's spheres.
    if (record.spheresHandle != 0)
        scripting_gchandle_free(record.spheresHandle);
    record.spheresHandle =
        spheres != nullptr ? scripting_gchandle_new(reinterpret_cast<MonoObject*>(spheres)) : 0;
    record.spheres = spheres;
    const uint32_t length = scripting_array_length_safe(spheres);
    // An empty array has no first element to point at, so null is passed with a length of 0, the
    // same as for no array.
    CullingGroupSphere* first = length > 0 ? static_cast<CullingGroupSphere*>(scripting_array_element_ptr(
                                                 spheres, 0, sizeof(CullingGroupSphere)))
                                           : nullptr;
    record.group->SetBoundingSpheres(first, int(length));
}
void CullingGroup_SetBoundingSphereCount(MonoObject* self, int32_t count)
{
    SelfCullingGroup(self).SetBoundingSphereCount(count);
}
void CullingGroup_EraseSwapBack(MonoObject* self, int32_t index)
{
    SelfCullingGroup(self).EraseSwapBack(index);
}
int32_t CullingGroup_QueryIndices(MonoObject* self, ManagedBool visible, int32_t distanceIndex,
                                  int32_t options, MonoArray* result, int32_t firstIndex)
{
    // Checked before self is resolved, so a negative firstIndex raises the range error even on a
    // disposed group.
    if (firstIndex < 0)
        Scripting::RaiseOutOfRangeException("firstIndex must not be negative.");
    const CullingGroup& group = SelfCullingGroup(self);
    const uint32_t length = scripting_array_length_safe(result);
    // The group writes its indices straight into the script's array, with the length as the limit.
    // A null array and an empty one both reach it as a null pointer with length 0.
    int32_t* indices =
        length > 0 ? static_cast<int32_t*>(scripting_array_element_ptr(result, 0, sizeof(int32_t))) : nullptr;
    return group.QueryIndices(visible != 0, distanceIndex, options, result != nullptr ? indices : nullptr,
                              int(length), firstIndex);
}
// The shared check for the per-sphere queries, returning the group so that they resolve self only
// once. With three spheres, indices 0 to 2 pass, while -1 and 3 raise. The limit is the group's
// current sphere count, which can be lower than the length of the script's array.
const CullingGroup& SphereOwner(MonoObject* self, int32_t index)
{
    if (index < 0)
        Scripting::RaiseOutOfRangeException("Sphere index is out of range.");
    const CullingGroup& group = SelfCullingGroup(self);
    if (index >= group.GetBoundingSphereCount())
        Scripting::RaiseOutOfRangeException("Sphere index is out of range.");
    return group;
}
ManagedBool CullingGroup_IsVisible(MonoObject* self, int32_t index)
{
    return SphereOwner(self, index).IsVisible(index) ? 1 : 0;
}
int32_t CullingGroup_GetDistance(MonoObject* self, int32_t index)
{
    return SphereOwner(self, index).GetDistance(index);
}
void CullingGroup_SetBoundingDistances(MonoObject* self, MonoArray* distances)
{
    // No handle is taken on the distances, unlike on the spheres, so nothing in the record keeps
    // this array alive after the call.
    CullingGroup& group = SelfCullingGroup(self);
    const uint32_t count = scripting_array_length_safe(distances);
    const float* first =
        count > 0 ? static_cast<const float*>(scripting_array_element_ptr(distances, 0, sizeof(float)))
                  : nullptr;
    group.SetBoundingDistances(first, int(count));
}
void CullingGroup_INTERNAL_CALL_SetDistanceReferencePoint(MonoObject* self, const Vector3f* point)
{
    SelfCullingGroup(self).SetDistanceReferencePoint(*point);
}
void CullingGroup_SetDistanceReferencePoint(MonoObject* self, MonoObject* transform)
{
    CullingGroup& group = SelfCullingGroup(self);
    Transform* native = ScriptingObjectOf<Transform>(transform);
    // The transform is handed over by instance ID, with 0 standing for none, so the group holds no
    // pointer to an object that may be destroyed before it.
    group.SetDistanceReferenceTransform(native != nullptr ? native->GetInstanceID() : 0);
}

// Joins two adjacent string literals at compile time, so the name must be a literal and not a
// variable.
#define LOD_GROUP(name) "ZelvaEngine.LODGroup::" name
// Each entry pairs the managed method's full name with the function that serves it. The name must
// match the managed declaration exactly, and the function's parameters must match its signature,
// with self first for instance methods.
#define LOD_GROUP_BINDINGS(X)                                                                                \
    X(LOD_GROUP("INTERNAL_get_localReferencePoint"), LODGroup_INTERNAL_get_localReferencePoint)              \
    X(LOD_GROUP("INTERNAL_set_localReferencePoint"), LODGroup_INTERNAL_set_localReferencePoint)              \
    X(LOD_GROUP("get_size"), LODGroup_get_size)                                                              \
    X(LOD_GROUP("set_size"), LODGroup_set_size)                                                              \
    X(LOD_GROUP("get_lodCount"), LODGroup_get_lodCount)                                                      \
    X(LOD_GROUP("get_fadeMode"), LODGroup_get_fadeMode)                                                      \
    X(LOD_GROUP("set_fadeMode"), LODGroup_set_fadeMode)                                                      \
    X(LOD_GROUP("get_animateCrossFading"), LODGroup_get_animateCrossFading)                                  \
    X(LOD_GROUP("set_animateCrossFading"), LODGroup_set_animateCrossFading)                                  \
    X(LOD_GROUP("get_enabled"), LODGroup_get_enabled)                                                        \
    X(LOD_GROUP("set_enabled"), LODGroup_set_enabled)                                                        \
    X(LOD_GROUP("RecalculateBounds"), LODGroup_RecalculateBounds)                                            \
    X(LOD_GROUP("GetLODs"), LODGroup_GetLODs)                                                                \
    X(LOD_GROUP("SetLODs"), LODGroup_SetLODs)                                                                \
    X(LOD_GROUP("ForceLOD"), LODGroup_ForceLOD)                                                              \
    X(LOD_GROUP("get_crossFadeAnimationDuration"), LODGroup_get_crossFadeAnimationDuration)                  \
    X(LOD_GROUP("set_crossFadeAnimationDuration"), LODGroup_set_crossFadeAnimationDuration)

#define CULLING_GROUP(name) "ZelvaEngine.CullingGroup::" name
// Init and FinalizerFailure are bound like any other call: the managed class starts and ends the
// record's life through this table.
#define CULLING_GROUP_BINDINGS(X)                                                                            \
    X(CULLING_GROUP("Dispose"), CullingGroup_Dispose)                                                        \
    X(CULLING_GROUP("get_enabled"), CullingGroup_get_enabled)                                                \
    X(CULLING_GROUP("set_enabled"), CullingGroup_set_enabled)                                                \
    X(CULLING_GROUP("get_targetCamera"), CullingGroup_get_targetCamera)                                      \
    X(CULLING_GROUP("set_targetCamera"), CullingGroup_set_targetCamera)                                      \
    X(CULLING_GROUP("SetBoundingSpheres"), CullingGroup_SetBoundingSpheres)                                  \
    X(CULLING_GROUP("SetBoundingSphereCount"), CullingGroup_SetBoundingSphereCount)                          \
    X(CULLING_GROUP("EraseSwapBack"), CullingGroup_EraseSwapBack)                                            \
    X(CULLING_GROUP("QueryIndices"), CullingGroup_QueryIndices)                                              \
    X(CULLING_GROUP("IsVisible"), CullingGroup_IsVisible)                                                    \
    X(CULLING_GROUP("GetDistance"), CullingGroup_GetDistance)                                                \
    X(CULLING_GROUP("SetBoundingDistances"), CullingGroup_SetBoundingDistances)                              \
    X(CULLING_GROUP("INTERNAL_CALL_SetDistanceReferencePoint"),                                              \
      CullingGroup_INTERNAL_CALL_SetDistanceReferencePoint)                                                  \
    X(CULLING_GROUP("SetDistanceReferencePoint"), CullingGroup_SetDistanceReferencePoint)                    \
    X(CULLING_GROUP("Init"), CullingGroup_Init)                                                              \
    X(CULLING_GROUP("FinalizerFailure"), CullingGroup_FinalizerFailure)

// Expands each list above into a table, so a new call needs only its function and one entry in the
// list.
ZELVA_DEFINE_BINDING_TABLE(kLODGroupBindings, LOD_GROUP_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kCullingGroupBindings, CULLING_GROUP_BINDINGS)
} // namespace

// Runs once per registration, on the main thread. It stands outside the unnamed namespace, while
// the records it works on stay private to that namespace.
void FinalizeUndisposedCullingGroups()
{
    GlobalCallbacks::Get().beforeCleanupEngine.Unregister(&FinalizeUndisposedCullingGroups);
    s_CleanupRegistered = false;
    // The list is swapped out under the lock and walked without it. DestroyCullingRecord takes the
    // same non-recursive mutex through ForgetCullingRecord, so holding it here would deadlock, and
    // erasing from the list during the walk would break the iteration.
    std::vector<ScriptCullingGroup*> records;
    {
        std::lock_guard<std::mutex> lock(s_LiveCullingRecordsMutex);
        records.swap(s_LiveCullingRecords);
    }
    for (ScriptCullingGroup* record : records)
    {
        // The finaliser has already logged and cleared the managed pointer for this record, so
        // false avoids a second error and the owner is left alone.
        if (record->finalized)
        {
            DestroyCullingRecord(record, false);
            continue;
        }
        // Has to come before the destroy call, which frees the owner handle and deletes the
        // record; afterwards the managed object could no longer be reached from here to clear its
        // pointer.
        if (MonoObject* owner = record->owner != 0 ? scripting_gchandle_get_target(record->owner) : nullptr)
            SetNativePointerOfManaged(owner, nullptr);
        DestroyCullingRecord(record, true);
    }
}

// The tables have internal linkage, so other code reaches them through these getters, whose
// addresses the adder below registers.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetLODGroupBindingTable, kLODGroupBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetCullingGroupBindingTable, kCullingGroupBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddVisibilityBindingTables,
                                 {kCoreTableLODGroup, 0, &GetLODGroupBindingTable},
                                 {kCoreTableCullingGroup, 0, &GetCullingGroupBindingTable})
