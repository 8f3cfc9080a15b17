// Internal calls of ZelvaEngine.MonoBehaviour (delayed invocation, coroutines, GUI layout),
// Coroutine (the release of its engine record) and ScriptableObject (creation). Every check
// raises before any object with a destructor lives in the frame.

#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptBindings/MonoScriptBindings.h"
#include "Runtime/Mono/ScriptingObjectServices.h"

#include <string>

namespace
{
// Connects managed behaviours, coroutines and scriptable objects to their native counterparts.
// Most behaviour calls resolve the managed wrapper to its native object here and then hand over to
// the behaviour or to the delayed-invocation functions. Starting a coroutine, or stopping one by
// enumerator or by Coroutine object, also passes a class and instance ID check. A raise leaves the
// frame without running C++ destructors, so arguments are checked before strings are built. Three
// tables are filed under two core tables at the end.
MonoBehaviour& SelfMonoBehaviour(MonoObject* self)
{
    return ScriptingSelf<MonoBehaviour>(self);
}

// The coroutine checks: a behaviour whose wrapper has an instance ID and whose managed class
// is MonoBehaviour or derived from it.
MonoBehaviour& CheckedCoroutineBehaviour(MonoObject* self, const char* message)
{
    // The native object is resolved before the wrapper's class and instance ID are examined, so a
    // self that cannot be resolved is dealt with ahead of the coroutine message.
    MonoBehaviour& behaviour = SelfMonoBehaviour(self);
    ScriptingManager* manager = GetScriptingManager();
    // Without a scripting manager the class stays null, isScript becomes false and the call is
    // refused.
    MonoClass* monoBehaviour = manager != nullptr ? manager->GetCommonClasses().monoBehaviour : nullptr;
    MonoClass* klass = scripting_object_get_class(self);
    // The equality test admits MonoBehaviour itself, without relying on the subclass test to count
    // a class as its own subclass.
    const bool isScript = monoBehaviour != nullptr &&
                          (klass == monoBehaviour || scripting_class_is_subclass_of(klass, monoBehaviour));
    // Either failure raises the same message. It is passed through "%s", so a percent sign in it
    // would not be read as a format.
    if (Scripting::GetInstanceIDFromScriptingWrapper(self) == 0 || !isScript)
        Scripting::RaiseArgumentException("%s", message);
    return behaviour;
}

// Shared by both ways of starting a coroutine, by enumerator and by method name.
const char kStartMessage[] = "Coroutines can only be started from a MonoBehaviour";
const char kStopMessage[] = "Coroutines can only be stopped on a MonoBehaviour";

// Leaves the object untouched; the entry gives the managed constructor a function to bind to.
void MonoBehaviour_ctor(MonoObject*) {}

void MonoBehaviour_Internal_CancelInvokeAll(MonoObject* self)
{
    CancelAllInvokes(&SelfMonoBehaviour(self));
}

ManagedBool MonoBehaviour_Internal_IsInvokingAll(MonoObject* self)
{
    return IsInvokingAny(&SelfMonoBehaviour(self)) ? 1 : 0;
}

void MonoBehaviour_Invoke(MonoObject* self, MonoString* methodName, float time)
{
    // A repeat rate of 0 marks a single call. MonoBehaviour_InvokeRepeating with a rate of 0
    // therefore makes exactly the same request.
    InvokeDelayed(&SelfMonoBehaviour(self), methodName, time, 0.0f);
}

void MonoBehaviour_InvokeRepeating(MonoObject* self, MonoString* methodName, float time, float repeatRate)
{
    InvokeDelayed(&SelfMonoBehaviour(self), methodName, time, repeatRate);
}

void MonoBehaviour_CancelInvoke(MonoObject* self, MonoString* methodName)
{
    // Resolved in its own statement, because argument evaluation order is not fixed: inside the
    // call below, the string could be built first and then leak if the lookup raised.
    MonoBehaviour& behaviour = SelfMonoBehaviour(self);
    CancelInvoke(&behaviour, ICallString{methodName}.AsUTF8().c_str());
}

ManagedBool MonoBehaviour_IsInvoking(MonoObject* self, MonoString* methodName)
{
    MonoBehaviour& behaviour = SelfMonoBehaviour(self);
    return IsInvoking(&behaviour, ICallString{methodName}.AsUTF8().c_str()) ? 1 : 0;
}

MonoObject* MonoBehaviour_StartCoroutine_Auto(MonoObject* self, MonoObject* routine)
{
    // The routine is checked before the behaviour, so when both are bad the null argument is the
    // error reported.
    Scripting::RaiseIfNull(routine);
    MonoBehaviour& behaviour = CheckedCoroutineBehaviour(self, kStartMessage);
    return behaviour.StartCoroutineManaged(routine);
}

MonoObject* MonoBehaviour_StartCoroutine(MonoObject* self, MonoString* methodName, MonoObject* value)
{
    Scripting::RaiseIfNull(methodName);
    MonoBehaviour& behaviour = CheckedCoroutineBehaviour(self, kStartMessage);
    // The name is known to be non-null here, while value is passed on unchecked, null included.
    return behaviour.StartCoroutineByNameManaged(ICallString{methodName}.AsUTF8().c_str(), value);
}

// The name is converted before the behaviour is looked up (and freed before a raise).
void MonoBehaviour_StopCoroutine(MonoObject* self, MonoString* methodName)
{
    std::string name = ICallString{methodName}.AsUTF8();
    // This lookup gives null instead of raising, which leaves room to free the name first.
    MonoBehaviour* behaviour = ScriptingObjectOf<MonoBehaviour>(self);
    if (behaviour == nullptr)
    {
        // Swapping with an empty temporary hands the buffer to that temporary, which frees it at
        // the end of the statement. The raise would skip the destructor of name, and clear() may
        // keep the buffer allocated.
        std::string().swap(name);
        Scripting::RaiseNullExceptionObject(self);
    }
    behaviour->StopCoroutineByName(name.c_str());
}

void MonoBehaviour_StopCoroutineViaEnumerator_Auto(MonoObject* self, MonoObject* routine)
{
    Scripting::RaiseIfNull(routine);
    CheckedCoroutineBehaviour(self, kStopMessage).StopCoroutineByEnumerator(routine);
}

void MonoBehaviour_StopCoroutine_Auto(MonoObject* self, MonoObject* routine)
{
    Coroutine* coroutine = CoroutineOfManaged(routine);
    // The native record is tested, not the managed argument, so a Coroutine object that has no
    // record is refused as well.
    Scripting::RaiseIfNull(coroutine);
    CheckedCoroutineBehaviour(self, kStopMessage).StopCoroutine(coroutine);
}

void MonoBehaviour_StopAllCoroutines(MonoObject* self)
{
    // Only the native object is needed here; the class and instance ID check is not made.
    SelfMonoBehaviour(self).StopAllCoroutines();
}

ManagedBool MonoBehaviour_get_useGUILayout(MonoObject* self)
{
    return SelfMonoBehaviour(self).GetUseGUILayout() ? 1 : 0;
}

void MonoBehaviour_set_useGUILayout(MonoObject* self, ManagedBool value)
{
    SelfMonoBehaviour(self).SetUseGUILayout(value != 0);
}

#define MONO_BEHAVIOUR_BINDINGS(X)                                                                           \
    X("ZelvaEngine.MonoBehaviour::.ctor", MonoBehaviour_ctor)                                                \
    X("ZelvaEngine.MonoBehaviour::Internal_CancelInvokeAll", MonoBehaviour_Internal_CancelInvokeAll)         \
    X("ZelvaEngine.MonoBehaviour::Internal_IsInvokingAll", MonoBehaviour_Internal_IsInvokingAll)             \
    X("ZelvaEngine.MonoBehaviour::Invoke", MonoBehaviour_Invoke)                                             \
    X("ZelvaEngine.MonoBehaviour::InvokeRepeating", MonoBehaviour_InvokeRepeating)                           \
    X("ZelvaEngine.MonoBehaviour::CancelInvoke", MonoBehaviour_CancelInvoke)                                 \
    X("ZelvaEngine.MonoBehaviour::IsInvoking", MonoBehaviour_IsInvoking)                                     \
    X("ZelvaEngine.MonoBehaviour::StartCoroutine_Auto", MonoBehaviour_StartCoroutine_Auto)                   \
    X("ZelvaEngine.MonoBehaviour::StartCoroutine", MonoBehaviour_StartCoroutine)                             \
    X("ZelvaEngine.MonoBehaviour::StopCoroutine", MonoBehaviour_StopCoroutine)                               \
    X("ZelvaEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto",                                          \
      MonoBehaviour_StopCoroutineViaEnumerator_Auto)                                                         \
    X("ZelvaEngine.MonoBehaviour::StopCoroutine_Auto", MonoBehaviour_StopCoroutine_Auto)                     \
    X("ZelvaEngine.MonoBehaviour::StopAllCoroutines", MonoBehaviour_StopAllCoroutines)                       \
    X("ZelvaEngine.MonoBehaviour::get_useGUILayout", MonoBehaviour_get_useGUILayout)                         \
    X("ZelvaEngine.MonoBehaviour::set_useGUILayout", MonoBehaviour_set_useGUILayout)

// Coroutine: the finaliser's call (any thread). The object's own field is read, not the
// scripting manager's table, which a domain reload may be rebuilding meanwhile.
void Coroutine_ReleaseCoroutine(MonoObject* self)
{
    // The pointer is read without the checks used elsewhere, since a finaliser may run for an
    // object that has no record.
    Coroutine* coroutine = static_cast<Coroutine*>(GetNativePointerOfManaged(self));
    if (coroutine == nullptr)
        return;
    // Cleared before the cleanup, so the managed object never points at a record being released,
    // and a second call stops at the null test above.
    SetNativePointerOfManaged(self, nullptr);
    Coroutine::CleanupFromManaged(coroutine);
}

#define COROUTINE_BINDINGS(X) X("ZelvaEngine.Coroutine::ReleaseCoroutine", Coroutine_ReleaseCoroutine)

void ScriptableObject_Internal_CreateScriptableObject(MonoObject* self)
{
    // The managed object already exists, as its constructor is running, so nothing is returned.
    // The two CreateInstance functions return an object instead.
    CreateScriptableObjectFromConstructor(self);
}

// Nothing is saved in the player.
void ScriptableObject_INTERNAL_CALL_SetDirty(MonoObject* self)
{
    // The returned reference is dropped; the call remains for the check it makes on self.
    ScriptingSelf<Object>(self);
}

MonoObject* ScriptableObject_CreateInstance(MonoString* className)
{
    // The UTF-8 text is a temporary that lives until the end of this statement, so the pointer is
    // valid during the call but must not be kept.
    return CreateScriptableObjectFromName(ICallString{className}.AsUTF8().c_str());
}

MonoObject* ScriptableObject_CreateInstanceFromType(MonoObject* type)
{
    return CreateScriptableObjectFromType(type);
}

#define SCRIPTABLE_OBJECT_BINDINGS(X)                                                                        \
    X("ZelvaEngine.ScriptableObject::Internal_CreateScriptableObject",                                       \
      ScriptableObject_Internal_CreateScriptableObject)                                                      \
    X("ZelvaEngine.ScriptableObject::INTERNAL_CALL_SetDirty", ScriptableObject_INTERNAL_CALL_SetDirty)       \
    X("ZelvaEngine.ScriptableObject::CreateInstance", ScriptableObject_CreateInstance)                       \
    X("ZelvaEngine.ScriptableObject::CreateInstanceFromType", ScriptableObject_CreateInstanceFromType)

ZELVA_DEFINE_BINDING_TABLE(kMonoBehaviourBindings, MONO_BEHAVIOUR_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kCoroutineBindings, COROUTINE_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kScriptableObjectBindings, SCRIPTABLE_OBJECT_BINDINGS)
} // namespace

// The table addresses are taken directly, so this function must stay in the same source file as
// their definitions, which the unnamed namespace hides from other files.
void AddMonoBehaviourBindingTables()
{
    // Table 1 holds SystemInfo (the player's part, place 0), Coroutine, ScriptableObject and
    // Profiler.
    AddCoreBindingTable(kCoreTableSystemInfo, kSystemInfoPlaceCoroutine, &kCoroutineBindings);
    // Shares a core table with the coroutine part, so the two need different places in it.
    AddCoreBindingTable(kCoreTableSystemInfo, kSystemInfoPlaceScriptableObject, &kScriptableObjectBindings);
    AddCoreBindingTable(kCoreTableMonoBehaviour, 0, &kMonoBehaviourBindings);
}
