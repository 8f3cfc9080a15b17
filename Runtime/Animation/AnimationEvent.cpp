/*
 * Keeps event lists in time order, works out which events a step in time crosses, and calls the
 * script methods they name. FireEvents gets indices from CollectEventsToFire, FireEventOnTarget
 * walks the script components of the game object, and CallEventOnBehaviour chooses the argument
 * and invokes the method. During that call the event carries the sender's state and clip records,
 * which CreateScriptAnimationEvent copies into the managed object. The collecting loops stop at
 * the first time out of range, so a list must be sorted before it is fired.
 */
#include "Runtime/Animation/AnimationEvent.h"

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// FireEventOnTarget casts a component to MonoBehaviour on the strength of this ID alone, so it has
// to remain the ID of that class.
const int kEventBehaviourClassID = 114;

// The comparison is strict, as std::lower_bound and std::sort require. With <= two events of equal
// time would each count as less than the other, which breaks both algorithms.
bool TimeLess(const AnimationEvent& a, const AnimationEvent& b)
{
    return a.time < b.time;
}

// Writes a field of the managed event by name (references through the write barrier).
template <class T> void SetField(MonoObject* object, MonoClass* klass, const char* name, const T& value)
{
    // A name the managed class doesn't have is skipped without a message, so renaming a managed
    // field silently loses its value.
    MonoClassField* field = gMonoFunctions.mono_class_get_field_from_name(klass, name);
    if (field == nullptr)
        return;
    // Mono counts a field's offset from the start of the object, header included, so it is added
    // to the object pointer as it is.
    void* slot = reinterpret_cast<char*>(object) + gMonoFunctions.mono_field_get_offset(field);
    // The collector has to be told about a reference stored in a managed object, otherwise it may
    // miss the target. Plain values hold no references and are copied as bytes, so T must have the
    // same size and layout as the managed field.
    if constexpr (std::is_pointer_v<T>)
        gMonoFunctions.mono_gc_wbarrier_generic_store(slot, reinterpret_cast<MonoObject*>(value));
    else
        std::memcpy(slot, &value, sizeof(T));
}
template <class T> T GetField(MonoObject* object, MonoClass* klass, const char* name)
{
    // The value starts at zero or null and stays so when the field is not found.
    T value{};
    MonoClassField* field = gMonoFunctions.mono_class_get_field_from_name(klass, name);
    if (field != nullptr)
        std::memcpy(&value, reinterpret_cast<char*>(object) + gMonoFunctions.mono_field_get_offset(field),
                    sizeof(T));
    return value;
}
} // namespace

void InsertAnimationEvent(AnimationEventList& events, const AnimationEvent& event)
{
    // The list must already be sorted. With times 0.2, 0.5, 0.5 a new event at 0.5 goes in at
    // index 1, ahead of both equal ones.
    auto position = std::lower_bound(events.begin(), events.end(), event, TimeLess);
    events.insert(position, event);
}

void SortAnimationEvents(AnimationEventList& events)
{
    std::sort(events.begin(), events.end(), TimeLess);
}

void CollectEventsToFire(const AnimationEventList& events, float from, float to, bool reverse,
                         std::vector<int>& out)
{
    // Clearing comes before any return, so a reused vector never keeps indices from an earlier
    // step.
    out.clear();
    const int count = int(events.size());
    if (from == to)
        return;
    if (!reverse)
    {
        if (from < to)
        {
            // The lower end is open and the upper end closed, so consecutive steps don't fire an
            // event twice. With times 0, 0.5 and 1, the step 0 to 0.5 gives index 1 and the step
            // 0.5 to 1 gives index 2.
            for (int i = 0; i < count && events[size_t(i)].time <= to; ++i)
                if (events[size_t(i)].time > from)
                    out.push_back(i);
            return;
        }
        // Time wrapped round: the tail of the clip fires first, then the beginning. With times 0.1
        // and 0.95, going from 0.9 to 0.2 gives index 1 and then index 0.
        for (int i = 0; i < count; ++i)
            if (events[size_t(i)].time > from)
                out.push_back(i);
        for (int i = 0; i < count && events[size_t(i)].time < to; ++i)
            out.push_back(i);
        return;
    }
    if (from > to)
    {
        // Walks from the end so that later events fire first. With times 0.1, 0.4 and 0.7, going
        // from 0.7 back to 0.1 gives indices 1 and 0; the event at 0.7 is the open end.
        for (int i = count - 1; i >= 0 && events[size_t(i)].time >= to; --i)
            if (events[size_t(i)].time < from)
                out.push_back(i);
        return;
    }
    // Backward wrap: the events before the old time fire first, then those at the clip's end. With
    // times 0.1 and 0.95, going from 0.2 to 0.9 gives index 0 and then index 1.
    for (int i = count - 1; i >= 0; --i)
        if (events[size_t(i)].time < from)
            out.push_back(i);
    for (int i = count - 1; i >= 0 && events[size_t(i)].time > to; --i)
        out.push_back(i);
}

void FireEvents(AnimationEventList& events, float from, float to, Zelva::Component& target,
                const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo, bool reverse)
{
    std::vector<int> order;
    CollectEventsToFire(events, from, to, reverse, order);
    // The indices are fixed before any method runs. Each is compared with the current size, so if
    // a called method shortens the list, indices past its new end are skipped.
    for (int index : order)
        if (size_t(index) < events.size())
            FireEventOnTarget(events[size_t(index)], target, nullptr, stateInfo, clipInfo);
}

bool FireEventOnTarget(AnimationEvent& event, Zelva::Component& target, AnimationState* state,
                       const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo)
{
    Zelva::GameObject* gameObject = target.GetGameObjectPtr();
    // Activity is tested once, before the walk. A method that deactivates the object doesn't stop
    // the calls on the components after it.
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    // A method may add or remove components: the walk re-reads the count each time.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Zelva::Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (component != nullptr && component->GetClassID() == kEventBehaviourClassID)
            CallEventOnBehaviour(event, *static_cast<MonoBehaviour*>(component), state, stateInfo, clipInfo);
    }
    // True says that the object was active, not that a method ran, since the result of each
    // CallEventOnBehaviour is dropped.
    return true;
}

MonoObject* CreateScriptAnimationEvent(const AnimationEvent& event)
{
    ScriptingManager* manager = GetScriptingManager();
    MonoClass* klass = manager != nullptr ? manager->GetCommonClasses().animationEvent : nullptr;
    if (klass == nullptr || gMonoFunctions.mono_object_new == nullptr)
        return nullptr;
    // Mono returns zeroed memory and runs no constructor here, so a field not written below stays
    // zero or null.
    MonoObject* object = gMonoFunctions.mono_object_new(gMonoFunctions.mono_domain_get(), klass);
    if (object == nullptr)
        return nullptr;
    Object* referenced = event.objectReferenceParameter;
    // A legacy state takes precedence: 1 when there is a state, 2 when there is only clip info, 0
    // for neither. Events fired through FireEvents have no state, so they give 2 if clip info was
    // passed.
    const int32_t source = event.stateSender != nullptr ? 1 : event.animatorClipInfo != nullptr ? 2 : 0;
    SetField(object, klass, "m_Time", event.time);
    SetField(object, klass, "m_FunctionName", scripting_string_new(event.functionName));
    SetField(object, klass, "m_StringParameter", scripting_string_new(event.stringParameter));
    SetField(object, klass, "m_ObjectReferenceParameter",
             referenced != nullptr ? Scripting::ScriptingWrapperFor(referenced) : nullptr);
    SetField(object, klass, "m_FloatParameter", event.floatParameter);
    SetField(object, klass, "m_IntParameter", event.intParameter);
    SetField(object, klass, "m_MessageOptions", event.messageOptions);
    SetField(object, klass, "m_Source", source);
    SetField(object, klass, "m_StateSender", AnimationStateScriptWrapper(event.stateSender));
    // The Animator's state and clip that fire the event; zero records for other events.
    if (event.animatorStateInfo != nullptr)
        SetField(object, klass, "m_AnimatorStateInfo", *event.animatorStateInfo);
    if (event.animatorClipInfo != nullptr)
    {
        // The event's record belongs to the caller and is const, so the ID is corrected in a copy.
        // A clip that no longer exists is reported to the script as ID 0.
        AnimatorClipInfo clipInfo = *event.animatorClipInfo;
        if (Object::IDToPointer(clipInfo.m_ClipInstanceID) == nullptr)
            clipInfo.m_ClipInstanceID = 0;
        SetField(object, klass, "m_AnimatorClipInfo", clipInfo);
    }
    return object;
}

bool ReadScriptAnimationEvent(MonoObject* object, AnimationEvent& event)
{
    // Resetting first means that a null object also leaves a default event behind, not the
    // caller's old values.
    event = AnimationEvent();
    if (object == nullptr)
        return false;
    MonoClass* klass = scripting_object_get_class(object);
    event.time = GetField<float>(object, klass, "m_Time");
    event.functionName = scripting_cpp_string_for(GetField<MonoString*>(object, klass, "m_FunctionName"));
    event.stringParameter =
        scripting_cpp_string_for(GetField<MonoString*>(object, klass, "m_StringParameter"));
    MonoObject* referenced = GetField<MonoObject*>(object, klass, "m_ObjectReferenceParameter");
    const Object* native = referenced != nullptr
                               ? static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(referenced))
                               : nullptr;
    event.objectReferenceParameter =
        PPtr<Object>::FromInstanceID(native != nullptr ? native->GetInstanceID() : 0);
    event.floatParameter = GetField<float>(object, klass, "m_FloatParameter");
    event.intParameter = GetField<int32_t>(object, klass, "m_IntParameter");
    event.messageOptions = GetField<int32_t>(object, klass, "m_MessageOptions");
    return true;
}

MonoObject* AnimationStateScriptWrapper(AnimationState* state)
{
    if (state == nullptr)
        return nullptr;
    ScriptingManager* manager = GetScriptingManager();
    MonoClass* klass = manager != nullptr ? manager->GetCommonClasses().animationState : nullptr;
    return klass != nullptr ? Scripting::GetOrCreateWrapperForHandle(state->GetWrapperSlot(), klass)
                            : nullptr;
}

bool CallEventOnBehaviour(AnimationEvent& event, MonoBehaviour& behaviour, AnimationState* state,
                          const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo)
{
    MonoObject* instance = behaviour.GetInstance();
    if (instance == nullptr)
        return false;
    // Both early returns come before the transient members are set, so they have nothing to clear.
    // A script without the method is passed over without a log entry.
    const ScriptingMethodMono method = behaviour.FindMethod(event.functionName.c_str());
    if (method.IsEmpty())
        return false;
    // These must be set before the argument is chosen, because CreateScriptAnimationEvent reads
    // them to fill the managed event.
    event.stateSender = state;
    event.animatorStateInfo = stateInfo;
    event.animatorClipInfo = clipInfo;

    ScriptingManager* manager = GetScriptingManager();
    const int parameterCount = scripting_method_get_param_count(method.method);
    // The manager supplies the classes the parameter type is compared with, so without it the call
    // counts as failed even for a method that takes no parameter.
    bool failed = parameterCount > 1 || manager == nullptr;
    // Storage for a value argument; the runtime reads it through the pointer.
    float floatArgument = event.floatParameter;
    int32_t intArgument = event.intParameter;
    // Value types are passed as the address of a local, reference types as the object pointer
    // itself. For a reference parameter, null is a valid argument and not a failure.
    void* argument = nullptr;
    if (!failed && parameterCount == 1)
    {
        const CommonScriptingClasses& common = manager->GetCommonClasses();
        MonoType* type = scripting_method_get_nth_param_type(method.method, 0);
        MonoClass* klass = type != nullptr ? scripting_class_from_type(type) : nullptr;
        // This test has to come first: a null class would otherwise equal a common class that is
        // itself null and pick the wrong argument.
        if (klass == nullptr)
            failed = true;
        else if (klass == common.floatSingle)
            argument = &floatArgument;
        else if (klass == common.int32)
            argument = &intArgument;
        else if (klass == common.string)
            argument = scripting_string_new(event.stringParameter);
        else if (common.animationEvent != nullptr && klass == common.animationEvent)
            argument = CreateScriptAnimationEvent(event);
        else if (common.engineObject != nullptr && scripting_class_is_subclass_of(klass, common.engineObject))
        {
            // An unset or unresolved reference still calls the method, with null.
            Object* referenced = event.objectReferenceParameter;
            argument = referenced != nullptr ? Scripting::ScriptingWrapperFor(referenced) : nullptr;
        }
        else if (scripting_class_is_enum(klass))
            argument = &intArgument;
        else
            failed = true;
    }
    if (failed)
    {
        char message[1024];
        std::snprintf(message, sizeof(message),
                      "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 "
                      "parameters and the parameter can only be: string, float, int, enum, Object and "
                      "AnimationEvent.",
                      event.functionName.c_str(), behaviour.GetScriptClassName().c_str());
        ErrorStringObject(message, behaviour.GetInstanceID());
    }
    else
    {
        // The earlier setting is saved and put back instead of being set to false, so an event
        // fired from inside another event's method doesn't lift the outer call's protection.
        const bool previous = Object::GetDisableImmediateDestruction();
        Object::SetDisableImmediateDestruction(true);
        void* arguments[1] = {argument};
        MonoObject* exception = nullptr;
        MonoObject* result = scripting_method_invoke(method.method, instance,
                                                     parameterCount == 1 ? arguments : nullptr, &exception);
        Object::SetDisableImmediateDestruction(previous);
        // An exception is logged and goes no further, so the remaining components still get their
        // call. The return value is looked at only without an exception, and an enumerator is
        // started as a coroutine.
        if (exception != nullptr)
            Scripting::LogException(exception, behaviour.GetInstanceID(), std::string());
        else if (result != nullptr)
            behaviour.StartCoroutineIfEnumerator(method, result);
    }
    // Cleared after success and failure alike, because the pointers belong to the caller and may
    // not outlive this call.
    event.stateSender = nullptr;
    event.animatorStateInfo = nullptr;
    event.animatorClipInfo = nullptr;
    // Also true when the failure was logged or the method threw; false is kept for a missing
    // instance or method.
    return true;
}
