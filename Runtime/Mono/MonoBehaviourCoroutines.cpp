// The behaviour's coroutines and delayed invocation: starting and stopping coroutines, the
// script API's Invoke family, and their internal calls.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/GameManagers/DelayedCallManager.h"
#include "Runtime/Web/WWW.h"

#include <cstring>
#include <string>

namespace
{
// Null when there is no scripting manager. Callers test this first and then the single class they
// need, since that entry may be null too.
const CommonScriptingClasses* Common()
{
    ScriptingManager* manager = GetScriptingManager();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

bool HasActiveGameObject(const MonoBehaviour& behaviour)
{
    const Zelva::GameObject* gameObject = behaviour.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

// A managed "Coroutine" object holding the engine coroutine, which it then frees when it is
// finalised.
MonoObject* CreateManagedCoroutine(Coroutine* coroutine)
{
    const CommonScriptingClasses* common = Common();
    MonoObject* object =
        common != nullptr && common->coroutine != nullptr ? scripting_object_new(common->coroutine) : nullptr;
    if (object == nullptr)
        return nullptr;
    // The coroutine is marked and linked only once the managed object exists: marked without one,
    // it would wait for a finaliser that never runs.
    coroutine->SetReferencedByManaged();
    SetNativePointerOfManaged(object, coroutine);
    return object;
}

bool IsCoroutineNamed(void* userData, void* name)
{
    const char* coroutineName = static_cast<Coroutine*>(userData)->GetName();
    return coroutineName != nullptr && std::strcmp(coroutineName, static_cast<const char*>(name)) == 0;
}

bool IsCoroutineOfEnumerator(void* userData, void* enumerator)
{
    return static_cast<Coroutine*>(userData)->m_CoroutineEnumerator == enumerator;
}

bool IsSameCoroutine(void* userData, void* coroutine)
{
    return userData == coroutine;
}

DelayedCallManager* CallManager()
{
    return GetDelayedCallManager();
}
} // namespace

// Compares the exact class before the native pointer is read, so an object of another class gives
// null instead of having its pointer taken for a Coroutine.
Coroutine* CoroutineOfManaged(MonoObject* object)
{
    const CommonScriptingClasses* common = Common();
    if (object == nullptr || common == nullptr || scripting_object_get_class(object) != common->coroutine)
        return nullptr;
    return static_cast<Coroutine*>(GetNativePointerOfManaged(object));
}

// Starting

Coroutine* MonoBehaviour::CreateCoroutine(MonoObject* enumerator, const ScriptingMethodMono& method)
{
    // MoveNext and Current are looked up on the enumerator itself, which turns the interface's
    // methods into the ones its class implements. A null enumerator or a method that is not found
    // ends in the log message and null, before anything is allocated.
    const CommonScriptingClasses* common = Common();
    ScriptingMethodMono moveNext;
    ScriptingMethodMono current;
    if (common != nullptr && enumerator != nullptr)
    {
        if (!common->iEnumerator_MoveNext.IsEmpty())
            moveNext = scripting_object_get_virtual_method(enumerator, common->iEnumerator_MoveNext.method);
        if (!common->iEnumerator_Current.IsEmpty())
            current = scripting_object_get_virtual_method(enumerator, common->iEnumerator_Current.method);
    }
    if (moveNext.IsEmpty() || current.IsEmpty())
    {
        const std::string message =
            method.IsEmpty() ? std::string("Coroutine couldn't be started!")
                             : "Coroutine '" + std::string(scripting_method_get_name(method.method)) +
                                   "' couldn't be started!";
        ZELVA_LOG_AT(message.c_str(), kLogModeLog, GetInstanceID());
        return nullptr;
    }

    Coroutine* coroutine = new (MemLabelId(kMemDefaultId), false, 16, __FILE__, __LINE__) Coroutine();
    if (coroutine == nullptr)
        return nullptr;
    coroutine->m_CoroutineEnumerator = enumerator;
    // The plain pointer above serves for comparing; the handle is what keeps the enumerator alive,
    // as the collector does not see references held in the engine's own memory.
    coroutine->m_CoroutineEnumeratorGCHandle = scripting_gchandle_new(enumerator);
    coroutine->m_CoroutineMethod = method;
    coroutine->m_MoveNext = moveNext;
    coroutine->m_Current = current;
    coroutine->m_Behaviour = this;
    // This function's own reference keeps the coroutine readable after Resume, which may finish it
    // and drop the others. With one pending wait the count is 2, so the release leaves 1 and the
    // pointer is returned; a finished one stands at 1, and the release takes the last reference.
    coroutine->Retain();
    // Listed before the first Resume, so that script code run by it can already find this
    // coroutine through the stop functions, which walk this list.
    m_ActiveCoroutines.PushBack(coroutine);

    coroutine->Resume();

    // Something still holds it (a delayed call, a wait): it keeps running.
    if (coroutine->GetRefCount() > 1)
    {
        Coroutine::Release(coroutine);
        return coroutine;
    }
    // Null here means that nothing holds the coroutine any more, not that the start failed: a body
    // that ends in its first step comes out this way.
    Coroutine::Release(coroutine);
    return nullptr;
}

// Goes by the declared return type, not by the object: a method declared to return IEnumerator
// starts a coroutine, while one declared to return object does not, even if it hands back an
// enumerator.
Coroutine* MonoBehaviour::StartCoroutineIfEnumerator(const ScriptingMethodMono& method, MonoObject* result)
{
    const CommonScriptingClasses* common = Common();
    if (result == nullptr || method.IsEmpty() || common == nullptr || common->iEnumerator == nullptr)
        return nullptr;
    MonoType* returnType = scripting_method_get_return_type(method.method);
    if (returnType == nullptr || scripting_class_from_type(returnType) != common->iEnumerator)
        return nullptr;
    return CreateCoroutine(result, method);
}

MonoObject* MonoBehaviour::StartCoroutineManaged(MonoObject* enumerator)
{
    if (!HasActiveGameObject(*this))
    {
        const std::string message = "Coroutine couldn't be started because the the game object '" +
                                    std::string(GetName()) + "' is inactive!";
        ZELVA_LOG_AT(message.c_str(), kLogModeError, GetInstanceID());
        return nullptr;
    }
    Coroutine* coroutine = CreateCoroutine(enumerator, ScriptingMethodMono());
    return coroutine != nullptr ? CreateManagedCoroutine(coroutine) : nullptr;
}

Coroutine* MonoBehaviour::StartCoroutineByName(const char* name, MonoObject* argument)
{
    if (!HasActiveGameObject(*this))
    {
        const std::string message = "Coroutine '" + std::string(name) +
                                    "' couldn't be started because the the game object '" +
                                    std::string(GetName()) + "' is inactive!";
        ZELVA_LOG_AT(message.c_str(), kLogModeError, GetInstanceID());
        return nullptr;
    }
    const ScriptingMethodMono method = FindMethod(name);
    if (method.IsEmpty() || !HasManagedInstance())
    {
        const std::string message = "Coroutine '" + std::string(name) + "' couldn't be started!";
        ZELVA_LOG_AT(message.c_str(), kLogModeError, GetInstanceID());
        return nullptr;
    }
    return CallMethodOrStartCoroutine(method, argument);
}

MonoObject* MonoBehaviour::StartCoroutineByNameManaged(const char* name, MonoObject* argument)
{
    Coroutine* coroutine = StartCoroutineByName(name, argument);
    return coroutine != nullptr ? CreateManagedCoroutine(coroutine) : nullptr;
}

// Stopping

void MonoBehaviour::CleanupStoppedCoroutine(Coroutine* coroutine)
{
    // Undoes what ties the coroutine to this behaviour and to what it waits for. The release comes
    // last in either branch because it may free the coroutine; callers must not read it
    // afterwards.
    m_ActiveCoroutines.Remove(coroutine);
    coroutine->m_Behaviour = nullptr;
    // The link runs both ways: cleared on one side only, the coroutine waited for would still
    // point to one that was stopped and perhaps freed.
    if (Coroutine* waitedFor = coroutine->m_WaitingFor)
    {
        waitedFor->m_ContinueWhenFinished = nullptr;
        coroutine->m_WaitingFor = nullptr;
        Coroutine::Release(coroutine);
    }
    else if (coroutine->m_AsyncOperation != nullptr)
    {
        Coroutine::Release(coroutine);
    }
}

void MonoBehaviour::StopCoroutineByName(const char* name)
{
    if (name == nullptr)
        return;
    // A pending step sits in the delayed call manager, while a coroutine that waits for another
    // one is found through the list; hence both are searched, the calls first.
    if (DelayedCallManager* calls = CallManager())
        calls->CancelCallDelayed(PPtr<Object>(this), &ContinueCoroutine, &IsCoroutineNamed,
                                 const_cast<char*>(name));
    for (Coroutine* coroutine = m_ActiveCoroutines.First(); coroutine != nullptr;
         coroutine = coroutine->m_Next)
    {
        const char* coroutineName = coroutine->GetName();
        if (coroutineName != nullptr && std::strcmp(coroutineName, name) == 0)
        {
            // Leaves at once: the coroutine is off the list and may be gone, so the loop could not
            // go on to its m_Next.
            CleanupStoppedCoroutine(coroutine);
            return;
        }
    }
}

// Matches by address, so it must be the very enumerator object that was started; a second one from
// the same method is a different coroutine.
void MonoBehaviour::StopCoroutineByEnumerator(MonoObject* enumerator)
{
    if (enumerator == nullptr)
        return;
    if (DelayedCallManager* calls = CallManager())
        calls->CancelCallDelayed(PPtr<Object>(this), &ContinueCoroutine, &IsCoroutineOfEnumerator,
                                 enumerator);
    for (Coroutine* coroutine = m_ActiveCoroutines.First(); coroutine != nullptr;
         coroutine = coroutine->m_Next)
        if (coroutine->m_CoroutineEnumerator == enumerator)
        {
            CleanupStoppedCoroutine(coroutine);
            return;
        }
}

void MonoBehaviour::StopCoroutine(Coroutine* target)
{
    if (target == nullptr)
        return;
    // The cancelled call's clean-up may free the coroutine: it is compared, never read, after.
    if (DelayedCallManager* calls = CallManager())
        calls->CancelCallDelayed(PPtr<Object>(this), &ContinueCoroutine, &IsSameCoroutine, target);
    for (Coroutine* coroutine = m_ActiveCoroutines.First(); coroutine != nullptr;
         coroutine = coroutine->m_Next)
        if (coroutine == target)
        {
            CleanupStoppedCoroutine(coroutine);
            return;
        }
}

void MonoBehaviour::StopAllCoroutines()
{
    if (m_ActiveCoroutines.IsEmpty())
        return;
    // The calls are chosen by their function alone, as all of this behaviour's go. Polls for a WWW
    // are cancelled in the same pass as the ContinueCoroutine calls.
    if (DelayedCallManager* calls = CallManager())
        calls->CancelCallDelayedEither(PPtr<Object>(this), &ContinueCoroutine, &WWW::PollCallWhenDone);
    // Takes the head anew each turn, because the clean-up unlinks it and may free it. The loop
    // ends only because CleanupStoppedCoroutine removes the entry.
    while (Coroutine* coroutine = m_ActiveCoroutines.First())
        CleanupStoppedCoroutine(coroutine);
}

// Delayed invocation

namespace
{
// The label must be the one InvokeDelayed allocates with.
void FreeInvokeName(void* name)
{
    free_alloc_internal(name, MemLabelId(kMemDefaultId));
}

bool IsInvokeNamed(void* userData, void* name)
{
    return std::strcmp(static_cast<const char*>(userData), static_cast<const char*>(name)) == 0;
}
} // namespace

// Queues a call of the named method. The rate test is written as a negation so that NaN is refused
// too: 0.5 and 0 pass, while 0.00001, -1 and NaN raise.
void InvokeDelayed(MonoBehaviour* behaviour, MonoString* methodName, float time, float repeatRate)
{
    // Checked before anything is allocated: raising leaves this frame without unwinding it.
    if (!(repeatRate > 0.00001f || repeatRate == 0.0f))
        Scripting::RaiseZelvaException("Invoke repeat rate has to be larger than 0.00001F)");
    const std::string name = scripting_cpp_string_for(methodName);
    // The queued call outlives the local string, so it gets its own copy with the terminator:
    // "Fire" takes 5 bytes.
    char* owned = static_cast<char*>(
        malloc_internal(name.size() + 1, 1, MemLabelId(kMemDefaultId), 0, __FILE__, __LINE__));
    if (owned == nullptr)
        return;
    std::memcpy(owned, name.c_str(), name.size() + 1);
    // From here the copy belongs to the queued call, which frees it through FreeInvokeName. The
    // behaviour goes as a PPtr, not an address, since it may be destroyed before the time comes.
    CallDelayed(&InvokeCallback, PPtr<Object>(behaviour), time, owned, repeatRate, &FreeInvokeName,
                DelayedCallManager::kCallFixedClock | DelayedCallManager::kCallInFrame);
}

void InvokeCallback(Object* object, void* methodName)
{
    MonoBehaviour* behaviour = dynamic_zelva_object_cast<MonoBehaviour>(object);
    if (behaviour != nullptr && behaviour->HasManagedInstance())
        behaviour->CallMethodByName(static_cast<const char*>(methodName));
}

// Selects by behaviour, callback and name, so pending coroutine steps, queued under
// ContinueCoroutine, stay.
void CancelInvoke(MonoBehaviour* behaviour, const char* methodName)
{
    if (DelayedCallManager* calls = CallManager())
        calls->CancelCallDelayed(PPtr<Object>(behaviour), &InvokeCallback, &IsInvokeNamed,
                                 const_cast<char*>(methodName));
}

void CancelAllInvokes(MonoBehaviour* behaviour)
{
    if (DelayedCallManager* calls = CallManager())
        calls->CancelCallDelayed(PPtr<Object>(behaviour), &InvokeCallback);
}

bool IsInvoking(MonoBehaviour* behaviour, const char* methodName)
{
    DelayedCallManager* calls = CallManager();
    return calls != nullptr && calls->HasDelayedCall(PPtr<Object>(behaviour), &InvokeCallback, &IsInvokeNamed,
                                                     const_cast<char*>(methodName));
}

// Counts invokes of any name but no coroutines, and says false when there is no manager.
bool IsInvokingAny(MonoBehaviour* behaviour)
{
    DelayedCallManager* calls = CallManager();
    return calls != nullptr && calls->HasDelayedCall(PPtr<Object>(behaviour), &InvokeCallback);
}

