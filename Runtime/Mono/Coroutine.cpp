#include "Runtime/Mono/Coroutine.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/GameManagers/DelayedCallManager.h"
#include "Runtime/Serialization/Loading/AsyncOperation.h"
#include "Runtime/Web/WWW.h"

#include <cstring>

namespace
{
std::atomic<int32_t> s_LiveCoroutines{0};

const CommonScriptingClasses* Common()
{
    ScriptingManager* manager = GetScriptingManager();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

bool IsOfClass(MonoClass* klass, MonoClass* expected)
{
    return klass != nullptr && expected != nullptr &&
           (klass == expected || scripting_class_is_subclass_of(klass, expected));
}

int32_t BehaviourInstanceID(const MonoBehaviour* behaviour)
{
    return behaviour != nullptr ? behaviour->GetInstanceID() : 0;
}

void ScheduleContinue(Coroutine* coroutine, float delay, int mode)
{
    coroutine->Retain();
    CallDelayed(&ContinueCoroutine, PPtr<Object>(coroutine->m_Behaviour), delay, coroutine, 0.0f,
                &Coroutine::Release, mode);
}

// The delayed-call modes of the waits: the frame passes and not before the next frame; the
// pass after a fixed step; the pass after the cameras.
const int kNextFrameMode = DelayedCallManager::kCallInFrame | DelayedCallManager::kCallNotBeforeNextFrame;
const int kFixedUpdateMode = DelayedCallManager::kCallFixedClock;
const int kEndOfFrameMode = DelayedCallManager::kCallAtEndOfFrame;

// The operation completed: the coroutine's wait (and its hold on the operation) ends, then it
// continues.
void AsyncOperationContinue(int32_t waitingInstanceID, void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (AsyncOperation* operation = coroutine->m_AsyncOperation)
    {
        coroutine->m_AsyncOperation = nullptr;
        operation->Release();
    }
    ContinueCoroutineOfInstanceID(waitingInstanceID, coroutine);
}

void AsyncOperationCleanup(void* coroutine)
{
    Coroutine::Release(coroutine);
}
} // namespace

void* GetNativePointerOfManaged(MonoObject* object)
{
    MonoClassField* field =
        object != nullptr ? scripting_class_get_field_from_name(scripting_object_get_class(object), "m_Ptr")
                          : nullptr;
    if (field == nullptr)
        return nullptr;
    void* value = nullptr;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + scripting_field_get_offset(field),
                sizeof(value));
    return value;
}

void SetNativePointerOfManaged(MonoObject* object, void* pointer)
{
    MonoClassField* field =
        object != nullptr ? scripting_class_get_field_from_name(scripting_object_get_class(object), "m_Ptr")
                          : nullptr;
    if (field != nullptr)
        std::memcpy(reinterpret_cast<char*>(object) + scripting_field_get_offset(field), &pointer,
                    sizeof(pointer));
}

// CoroutineList

CoroutineList::~CoroutineList()
{
    while (Coroutine* coroutine = m_First)
    {
        Remove(coroutine);
        coroutine->m_Behaviour = nullptr;
    }
}

void CoroutineList::PushBack(Coroutine* coroutine)
{
    coroutine->m_Previous = m_Last;
    coroutine->m_Next = nullptr;
    coroutine->m_List = this;
    if (m_Last != nullptr)
        m_Last->m_Next = coroutine;
    else
        m_First = coroutine;
    m_Last = coroutine;
}

void CoroutineList::Remove(Coroutine* coroutine)
{
    if (coroutine->m_List != this)
        return;
    if (coroutine->m_Previous != nullptr)
        coroutine->m_Previous->m_Next = coroutine->m_Next;
    else
        m_First = coroutine->m_Next;
    if (coroutine->m_Next != nullptr)
        coroutine->m_Next->m_Previous = coroutine->m_Previous;
    else
        m_Last = coroutine->m_Previous;
    coroutine->m_Previous = nullptr;
    coroutine->m_Next = nullptr;
    coroutine->m_List = nullptr;
}

// Coroutine

Coroutine::Coroutine()
{
    s_LiveCoroutines.fetch_add(1);
}

Coroutine::~Coroutine()
{
    s_LiveCoroutines.fetch_sub(1);
}

int32_t Coroutine::GetLiveCount()
{
    return s_LiveCoroutines.load();
}

const char* Coroutine::GetName() const
{
    return m_CoroutineMethod.IsEmpty() ? nullptr : scripting_method_get_name(m_CoroutineMethod.method);
}

void Coroutine::SetReferencedByManaged()
{
    m_Ownership.fetch_or(kReferencedByManaged);
}

bool Coroutine::IsReferencedByManaged() const
{
    return (m_Ownership.load() & kReferencedByManaged) != 0;
}

bool Coroutine::InvokeMoveNext(MonoObject** exception)
{
    ScriptingInvocation invocation(m_MoveNext);
    invocation.object = m_CoroutineEnumerator;
    invocation.objectInstanceIDContextForException = BehaviourInstanceID(m_Behaviour);
    invocation.classContextForProfiler = m_Behaviour != nullptr ? m_Behaviour->GetClass() : nullptr;
    return invocation.InvokeBool(exception);
}

void Coroutine::Resume()
{
    Retain();
    MonoObject* exception = nullptr;
    const bool keepGoing = InvokeMoveNext(&exception);
    // Only this step still holds the coroutine: everything else let go while "MoveNext" ran
    // (the script stopped it or destroyed its behaviour).
    const bool onlyThisStep = m_RefCount == 1;
    if (onlyThisStep || exception != nullptr)
    {
        Release(this);
        return;
    }
    if (!keepGoing)
    {
        if (Coroutine* waiter = m_ContinueWhenFinished)
        {
            m_ContinueWhenFinished = nullptr;
            waiter->m_WaitingFor = nullptr;
            if (waiter->m_Behaviour != nullptr)
                waiter->Resume();
            Release(waiter);
        }
        Release(this);
        return;
    }
    if (m_Behaviour != nullptr)
        ProcessCurrent();
    Release(this);
}

void Coroutine::ProcessCurrent()
{
    ScriptingInvocation invocation(m_Current);
    invocation.object = m_CoroutineEnumerator;
    invocation.objectInstanceIDContextForException = BehaviourInstanceID(m_Behaviour);
    MonoObject* exception = nullptr;
    MonoObject* current = invocation.Invoke(&exception);
    if (exception != nullptr)
        return;
    if (current == nullptr)
    {
        ScheduleContinue(this, 0.0f, kNextFrameMode);
        return;
    }
    HandleYieldValue(current);
}

void Coroutine::HandleYieldValue(MonoObject* value)
{
    const CommonScriptingClasses* common = Common();
    MonoClass* klass = scripting_object_get_class(value);
    if (common == nullptr)
    {
        ScheduleContinue(this, 0.0f, kNextFrameMode);
        return;
    }
    if (IsOfClass(klass, common->waitForSeconds))
    {
        float seconds = 0.0f;
        if (MonoClassField* field = scripting_class_get_field_from_name(klass, "m_Seconds"))
            std::memcpy(&seconds, reinterpret_cast<const char*>(value) + scripting_field_get_offset(field),
                        sizeof(seconds));
        ScheduleContinue(this, seconds, kNextFrameMode);
        return;
    }
    if (IsOfClass(klass, common->waitForFixedUpdate))
    {
        ScheduleContinue(this, 0.0f, kFixedUpdateMode);
        return;
    }
    if (IsOfClass(klass, common->waitForEndOfFrame))
    {
        ScheduleContinue(this, -1.0f, kEndOfFrameMode);
        return;
    }
    if (IsOfClass(klass, common->coroutine))
    {
        Coroutine* other = static_cast<Coroutine*>(GetNativePointerOfManaged(value));
        if (other == nullptr)
        {
            // A managed object the engine did not make: nothing to wait for.
            ScheduleContinue(this, 0.0f, kNextFrameMode);
            return;
        }
        if (other->IsDone())
        {
            ContinueCoroutine(m_Behaviour, this);
            return;
        }
        if (other->m_ContinueWhenFinished != nullptr)
        {
            ZELVA_LOG_AT(
                "Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine "
                "can wait for another coroutine!",
                kLogModeLog, BehaviourInstanceID(m_Behaviour));
            return;
        }
        Retain();
        other->m_ContinueWhenFinished = this;
        m_WaitingFor = other;
        return;
    }
    if (IsOfClass(klass, common->www))
    {
        WWW* download = static_cast<WWW*>(GetNativePointerOfManaged(value));
        if (download == nullptr)
            return;
        Retain();
        WWW::CallWhenDone(download, &ContinueCoroutine, m_Behaviour, this, &Coroutine::Release);
        return;
    }
    if (IsOfClass(klass, common->asyncOperation))
    {
        AsyncOperation* operation = static_cast<AsyncOperation*>(GetNativePointerOfManaged(value));
        if (operation == nullptr)
        {
            ScheduleContinue(this, 0.0f, kNextFrameMode);
            return;
        }
        if (operation->IsDone())
        {
            ScheduleContinue(this, 0.0f, kNextFrameMode);
            return;
        }
        if (operation->HasCompletionCallback())
        {
            ZELVA_LOG_AT("This asynchronous operation is already being yielded from another coroutine. An "
                         "asynchronous operation can only be yielded once.",
                         kLogModeError, 0);
            ScheduleContinue(this, 0.0f, kNextFrameMode);
            return;
        }
        Retain();
        operation->SetCompletionCallback(&AsyncOperationContinue, &AsyncOperationCleanup, this,
                                         BehaviourInstanceID(m_Behaviour));
        operation->Retain();
        if (m_AsyncOperation != nullptr)
            m_AsyncOperation->Release();
        m_AsyncOperation = operation;
        return;
    }
    ScheduleContinue(this, 0.0f, kNextFrameMode);
}

void Coroutine::Release(void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (--coroutine->m_RefCount > 0)
        return;
    coroutine->m_DoneRunning = true;
    if (Coroutine* waiter = coroutine->m_ContinueWhenFinished)
    {
        coroutine->m_ContinueWhenFinished = nullptr;
        waiter->m_WaitingFor = nullptr;
        Release(waiter);
    }
    if (Coroutine* waitedFor = coroutine->m_WaitingFor)
    {
        waitedFor->m_ContinueWhenFinished = nullptr;
        coroutine->m_WaitingFor = nullptr;
    }
    if (coroutine->m_List != nullptr)
        coroutine->m_List->Remove(coroutine);
    if (AsyncOperation* operation = coroutine->m_AsyncOperation)
    {
        coroutine->m_AsyncOperation = nullptr;
        // The operation's callback is this coroutine's wait only while the wait is pending;
        // forgetting it here must not run the clean-up, which would release again.
        operation->SetCompletionCallback(nullptr, nullptr, nullptr, 0);
        operation->Release();
    }
    if (coroutine->m_CoroutineEnumeratorGCHandle != 0)
    {
        scripting_gchandle_free(coroutine->m_CoroutineEnumeratorGCHandle);
        coroutine->m_CoroutineEnumeratorGCHandle = 0;
    }
    coroutine->m_CoroutineEnumerator = nullptr;
    // Whoever of the engine and the finaliser comes second frees it.
    const uint32_t before = coroutine->m_Ownership.fetch_or(kEngineReleased);
    if ((before & kReferencedByManaged) == 0)
        delete_internal(coroutine, MemLabelId(kMemDefaultId));
}

void Coroutine::CleanupFromManaged(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    const uint32_t before = coroutine->m_Ownership.fetch_and(~static_cast<uint32_t>(kReferencedByManaged));
    if ((before & kReferencedByManaged) == 0)
        return;
    if ((before & kEngineReleased) != 0)
        delete_internal(coroutine, MemLabelId(kMemDefaultId));
}

void ContinueCoroutine(Object* object, void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (object == nullptr || static_cast<Object*>(coroutine->m_Behaviour) != object)
    {
        ZELVA_LOG_AT("Coroutine continue failure", kLogModeError, 0);
        return;
    }
    coroutine->Resume();
}

void ContinueCoroutineOfInstanceID(int32_t instanceID, void* coroutine)
{
    ContinueCoroutine(instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr, coroutine);
}
