#pragma once
// The engine side of a script coroutine: the managed enumerator of a method that returns an
// "IEnumerator", stepped by calling its "MoveNext" and reading "Current". The yielded value
// decides when the next step runs (next frame, after seconds, after the next fixed step, at
// the end of the frame, when another coroutine finishes, when a download or an asynchronous
// operation is done). Each coroutine belongs to a MonoBehaviour, which keeps it in its list
// until it ends or is stopped.
//
// Ownership: the engine's holds are counted (the creator, a running step, a pending delayed
// call, a waiting coroutine, a pending download or operation) on the main thread. When the
// script was handed a managed "Coroutine" object, the coroutine is freed by whichever of the
// two sides lets go last: the engine (its count reached zero) or the managed finaliser, which
// runs on the collector's thread. That decision is one atomic word, so the two sides never
// both free the coroutine nor both keep it.

#include "Runtime/Mono/ScriptingAPI.h"

#include <atomic>
#include <cstdint>

class AsyncOperation;
class MonoBehaviour;
class Object;
class Coroutine;

// The intrusive list of a behaviour's running coroutines, in the order they were started.
// Coroutines still listed when the list goes away (their behaviour is destroyed) are detached
// from it and lose their behaviour, so no continuation reaches the destroyed behaviour.
class CoroutineList
{
public:
    CoroutineList() = default;
    CoroutineList(const CoroutineList&) = delete;
    CoroutineList& operator=(const CoroutineList&) = delete;
    ~CoroutineList();

    void PushBack(Coroutine* coroutine);
    void Remove(Coroutine* coroutine);
    bool IsEmpty() const { return m_First == nullptr; }
    Coroutine* First() const { return m_First; }

private:
    Coroutine* m_First = nullptr;
    Coroutine* m_Last = nullptr;
};

class Coroutine
{
public:
    Coroutine();
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    // Runs one step: "MoveNext", then the handling of "Current" (or, when the enumerator
    // finished, the resumption of the coroutine that waits for this one).
    void Resume();
    // Invokes "MoveNext"; true when it returned true and raised no exception.
    bool InvokeMoveNext(MonoObject** exception);
    // Reads "Current" and schedules the next step from it.
    void ProcessCurrent();
    void HandleYieldValue(MonoObject* value);

    void Retain() { ++m_RefCount; }
    // Drops one engine reference (the signature of a delayed call's clean-up). At zero the
    // coroutine is marked done, cut from its waiter, the coroutine it waits for, its
    // behaviour's list and its asynchronous operation, its enumerator handle is freed, and it
    // is deleted unless the script still holds its managed object.
    static void Release(void* coroutine);
    // The managed object's finaliser let go (any thread).
    static void CleanupFromManaged(Coroutine* coroutine);

    // Marks that a managed "Coroutine" object holding this one was handed to the script.
    void SetReferencedByManaged();
    bool IsReferencedByManaged() const;
    bool IsInList() const { return m_List != nullptr; }
    bool IsDone() const { return m_DoneRunning; }
    int32_t GetRefCount() const { return m_RefCount; }
    // The name of the creating method, or null for a coroutine started from an enumerator.
    const char* GetName() const;

    // Coroutines allocated and not yet freed (for leak checks).
    static int32_t GetLiveCount();

    // List links (CoroutineList).
    Coroutine* m_Previous = nullptr;
    Coroutine* m_Next = nullptr;
    CoroutineList* m_List = nullptr;

    MonoObject* m_CoroutineEnumerator = nullptr;
    ScriptingGCHandle m_CoroutineEnumeratorGCHandle = 0;
    ScriptingMethodMono m_CoroutineMethod;
    ScriptingMethodMono m_MoveNext;
    ScriptingMethodMono m_Current;
    MonoBehaviour* m_Behaviour = nullptr;
    Coroutine* m_ContinueWhenFinished = nullptr; // the waiter
    Coroutine* m_WaitingFor = nullptr;
    AsyncOperation* m_AsyncOperation = nullptr;

    // Only Release and CleanupFromManaged free a coroutine.
    ~Coroutine();

private:
    // Bits of m_Ownership.
    enum
    {
        kReferencedByManaged = 1, // the script holds a managed object for it
        kEngineReleased = 2       // the engine's count reached zero and its clean-up ran
    };
    int32_t m_RefCount = 0;
    bool m_DoneRunning = false;
    std::atomic<uint32_t> m_Ownership{0};
};

// The engine object held in the pointer field "m_Ptr" of a managed "Coroutine", "WWW" or
// "AsyncOperation" (null when the class has no such field), and its store.
void* GetNativePointerOfManaged(MonoObject* object);
void SetNativePointerOfManaged(MonoObject* object, void* pointer);

// The delayed-call callback that continues a coroutine: resumes it when its behaviour is
// the object, else logs "Coroutine continue failure".
void ContinueCoroutine(Object* object, void* coroutine);
// The same for a completion callback that names the waiting object by instance ID.
void ContinueCoroutineOfInstanceID(int32_t instanceID, void* coroutine);

// Delayed invocation of script methods by name (Invoke, InvokeRepeating, CancelInvoke,
// IsInvoking). InvokeDelayed raises the engine's managed exception for a repeat rate that is
// neither 0 nor above 0.00001, so it may be called only from an internal call.
void InvokeDelayed(MonoBehaviour* behaviour, MonoString* methodName, float time, float repeatRate);
void InvokeCallback(Object* behaviour, void* methodName);
void CancelInvoke(MonoBehaviour* behaviour, const char* methodName);
void CancelAllInvokes(MonoBehaviour* behaviour);
bool IsInvoking(MonoBehaviour* behaviour, const char* methodName);
bool IsInvokingAny(MonoBehaviour* behaviour);

// The engine coroutine of a managed Coroutine object (null for null or another class).
Coroutine* CoroutineOfManaged(MonoObject* object);
