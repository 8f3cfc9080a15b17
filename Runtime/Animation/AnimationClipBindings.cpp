// Internal calls of ZelvaEngine.AnimationClip: range and length, frame rate, wrap mode, local
// bounds, the legacy and human-motion queries, and the run-time curve edits.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/ClipObjectSampling.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Mono/MonoScriptManager.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Serialization/ScriptSerializationStructured.h"

#include <string>

namespace
{
// AnimationEvent.cpp casts components with this same ID to MonoBehaviour. AnimationClip_SetCurve
// looks up a script for this class ID only; every other type goes on with script 0.
const int kClipBindingsBehaviourClassID = 114;

// Clip calls resolve their managed object through here at the moment of use, so where a function
// calls it decides which check comes first: the arguments or the clip itself.
AnimationClip& SelfClip(MonoObject* self)
{
    return ScriptingSelf<AnimationClip>(self);
}

// Poses the game object at the time with the clip's own wrap mode.
void AnimationClip_SampleAnimation(MonoObject* self, MonoObject* go, float time)
{
    AnimationClip& clip = SelfClip(self);
    Zelva::GameObject& gameObject = ScriptingSelf<Zelva::GameObject>(go);
    SampleAnimationOnGameObject(gameObject, clip, time, clip.GetWrapMode());
}

// Events: the managed ones are converted before the clip is looked up, so that a bad element
// is reported even for a dead clip.
void AnimationClip_AddEventInternal(MonoObject* self, MonoObject* managedEvent)
{
    AnimationEvent event;
    // The read returns false only for a null managed event. A managed event that merely lacks a
    // field still passes, with that field left at zero, null or empty.
    if (!ReadScriptAnimationEvent(managedEvent, event))
        Scripting::RaiseNullException("%s", "");
    SelfClip(self).AddEvent(event);
}

// Replaces the list as a whole or not at all. The elements are converted into a local list first,
// so with five elements and a null at index 2 the error "Element 2 is null" is raised before the
// clip has been touched.
void AnimationClip_SetEventsInternal(MonoObject* self, MonoArray* managedEvents)
{
    const uint32_t count = scripting_array_length_safe(managedEvents);
    // One default event per element is made up front, and the loop fills them in place by index. A
    // count of 0 skips the loop and hands SetEvents an empty list.
    AnimationEventList events(count);
    for (uint32_t i = 0; i < count; ++i)
        if (!ReadScriptAnimationEvent(*scripting_array_object_ptr(managedEvents, i), events[i]))
            Scripting::RaiseNullException("Element %d is null", int(i));
    SelfClip(self).SetEvents(events);
}

MonoArray* AnimationClip_GetEventsInternal(MonoObject* self)
{
    // This refers to the clip's own list rather than a copy. The script gets newly created managed
    // events, so editing one of them changes nothing in the clip until the array is passed back
    // through SetEvents.
    const AnimationEventList& events = SelfClip(self).GetEvents();
    ScriptingManager* manager = GetScriptingManager();
    // Without the managed event class no array can be typed, so the result is null. A clip without
    // events gives an array of length 0 instead.
    MonoClass* klass = manager != nullptr ? manager->GetCommonClasses().animationEvent : nullptr;
    if (klass == nullptr)
        return nullptr;
    // The element size is that of a pointer because the array holds references to managed event
    // objects, not the events' fields inline.
    MonoArray* array = scripting_array_new(klass, int32_t(sizeof(void*)), uint32_t(events.size()));
    // The array test sits in the loop condition, so a failed allocation skips the filling and null
    // is returned.
    for (size_t i = 0; array != nullptr && i < events.size(); ++i)
        scripting_array_set_object(array, uint32_t(i), CreateScriptAnimationEvent(events[i]));
    return array;
}

// A new clip behind the managed object being constructed.
void AnimationClip_Internal_CreateAnimationClip(MonoObject* self)
{
    auto* clip = static_cast<AnimationClip*>(
        Object::Produce(AnimationClip::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // When no clip could be produced, the managed object is left without a native one behind it
    // and no error is raised here.
    if (clip == nullptr)
        return;
    // The order matters. Reset fills in the defaults, then the wrapper is connected, and
    // AwakeFromLoad comes last so that it runs on a clip that has its values and its managed
    // object.
    clip->Reset();
    Scripting::ConnectScriptingWrapperToObject(self, clip);
    clip->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

float AnimationClip_get_length(MonoObject* self)
{
    return SelfClip(self).GetLength();
}
// Start and stop time are the two halves of the same GetRange pair: first is the start, second the
// stop.
float AnimationClip_get_startTime(MonoObject* self)
{
    return SelfClip(self).GetRange().first;
}
float AnimationClip_get_stopTime(MonoObject* self)
{
    return SelfClip(self).GetRange().second;
}
float AnimationClip_get_frameRate(MonoObject* self)
{
    return SelfClip(self).GetSampleRate();
}
void AnimationClip_set_frameRate(MonoObject* self, float value)
{
    SelfClip(self).SetSampleRate(value);
}

// Turns a managed type into the pair that identifies the curve's target, a class ID plus a script
// instance ID, and passes it on with path, property and curve. The clip is resolved last, so a
// null type or an unknown script is reported before the clip is looked at.
void AnimationClip_SetCurve(MonoObject* self, MonoString* relativePath, MonoObject* type,
                            MonoString* propertyName, MonoObject* curve)
{
    Scripting::RaiseIfNull(type);
    MonoClass* klass = scripting_class_from_systemtype(type);
    // A type with no scripting class gets the ID -1. That is not the behaviour ID, so the script
    // lookup is skipped and -1 is handed to the clip.
    const int32_t classID = klass != nullptr ? Scripting::GetClassIDOfScriptingClass(klass) : -1;
    int32_t script = 0;
    // All script components share one class ID, so the ID alone can't tell two script classes
    // apart. The instance ID of the MonoScript does that.
    if (classID == kClipBindingsBehaviourClassID)
    {
        ScriptingManager* manager = GetScriptingManager();
        MonoScript* found =
            manager != nullptr ? manager->GetMonoScriptManager().FindRuntimeScript(klass) : nullptr;
        // A missing manager ends up here as well, since found is then null. The call logs and
        // returns with the clip unchanged instead of raising an exception.
        if (found == nullptr)
        {
            ErrorString("The script class couldn't be found");
            return;
        }
        script = found->GetInstanceID();
    }
    const std::string property = scripting_cpp_string_for(propertyName);
    const std::string path = scripting_cpp_string_for(relativePath);
    // A null managed curve is accepted and reaches the clip as a null pointer, with the path,
    // class and property still filled in.
    const AnimationCurve* native =
        curve != nullptr ? static_cast<const AnimationCurve*>(GetStructuredRecord(curve)) : nullptr;
    SelfClip(self).SetCurve(path, classID, script, property, native, true);
}

void AnimationClip_EnsureQuaternionContinuity(MonoObject* self)
{
    SelfClip(self).EnsureQuaternionContinuity();
}
void AnimationClip_ClearCurves(MonoObject* self)
{
    SelfClip(self).ClearCurves();
}
// AnimationClip_SampleAnimation passes this same value to the sampler, so a change through the
// setter affects the next sampling call.
int32_t AnimationClip_get_wrapMode(MonoObject* self)
{
    return SelfClip(self).GetWrapMode();
}
void AnimationClip_set_wrapMode(MonoObject* self, int32_t value)
{
    SelfClip(self).SetWrapMode(value);
}
// Bounds cross the script boundary by pointer: the getter writes into the caller's AABB and the
// setter reads from it. Both expect a valid address.
void AnimationClip_get_localBounds(MonoObject* self, AABB* out)
{
    *out = SelfClip(self).GetBounds();
}
void AnimationClip_set_localBounds(MonoObject* self, const AABB* value)
{
    SelfClip(self).SetBounds(*value);
}
ManagedBool AnimationClip_get_legacy(MonoObject* self)
{
    return SelfClip(self).IsLegacy() ? 1 : 0;
}
// Any nonzero value counts as true, so 2 sets the flag just as 1 does. The getters hand back
// exactly 1 or 0.
void AnimationClip_set_legacy(MonoObject* self, ManagedBool value)
{
    SelfClip(self).SetLegacy(value != 0);
}
ManagedBool AnimationClip_get_humanMotion(MonoObject* self)
{
    return SelfClip(self).IsHumanMotion() ? 1 : 0;
}

// Each row ties a managed method's full name to the function that serves it. The name is plain
// text, so the compiler can't notice a misspelling or a changed managed signature; rename or alter
// both sides together. A new function above is not reachable from script until it has a row here.
#define ZELVA_ANIMATION_CLIP_BINDINGS(X)                                                                     \
    X("ZelvaEngine.AnimationClip::SampleAnimation", AnimationClip_SampleAnimation)                           \
    X("ZelvaEngine.AnimationClip::Internal_CreateAnimationClip", AnimationClip_Internal_CreateAnimationClip) \
    X("ZelvaEngine.AnimationClip::get_length", AnimationClip_get_length)                                     \
    X("ZelvaEngine.AnimationClip::get_startTime", AnimationClip_get_startTime)                               \
    X("ZelvaEngine.AnimationClip::get_stopTime", AnimationClip_get_stopTime)                                 \
    X("ZelvaEngine.AnimationClip::get_frameRate", AnimationClip_get_frameRate)                               \
    X("ZelvaEngine.AnimationClip::set_frameRate", AnimationClip_set_frameRate)                               \
    X("ZelvaEngine.AnimationClip::SetCurve", AnimationClip_SetCurve)                                         \
    X("ZelvaEngine.AnimationClip::INTERNAL_CALL_EnsureQuaternionContinuity",                                 \
      AnimationClip_EnsureQuaternionContinuity)                                                              \
    X("ZelvaEngine.AnimationClip::INTERNAL_CALL_ClearCurves", AnimationClip_ClearCurves)                     \
    X("ZelvaEngine.AnimationClip::get_wrapMode", AnimationClip_get_wrapMode)                                 \
    X("ZelvaEngine.AnimationClip::set_wrapMode", AnimationClip_set_wrapMode)                                 \
    X("ZelvaEngine.AnimationClip::INTERNAL_get_localBounds", AnimationClip_get_localBounds)                  \
    X("ZelvaEngine.AnimationClip::INTERNAL_set_localBounds", AnimationClip_set_localBounds)                  \
    X("ZelvaEngine.AnimationClip::get_legacy", AnimationClip_get_legacy)                                     \
    X("ZelvaEngine.AnimationClip::set_legacy", AnimationClip_set_legacy)                                     \
    X("ZelvaEngine.AnimationClip::get_humanMotion", AnimationClip_get_humanMotion)                           \
    X("ZelvaEngine.AnimationClip::AddEventInternal", AnimationClip_AddEventInternal)                         \
    X("ZelvaEngine.AnimationClip::SetEventsInternal", AnimationClip_SetEventsInternal)                       \
    X("ZelvaEngine.AnimationClip::GetEventsInternal", AnimationClip_GetEventsInternal)

ZELVA_DEFINE_BINDING_TABLE(kAnimationClipTable, ZELVA_ANIMATION_CLIP_BINDINGS)
} // namespace

// The table itself is local to this file. This getter is how RegisterBindingsCallback in
// AnimationModule.cpp reaches it.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetAnimationClipBindingTable, kAnimationClipTable)
