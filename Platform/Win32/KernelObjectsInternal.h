#pragma once
// Shared between the kernel-object files of this layer: the object record, the one lock
// that guards every object's state, and the per-thread record that alertable waits and
// queued completion callbacks use.

#include "Platform/Win32/KernelObjects.h"
#include "Platform/Win32/Thread.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>

namespace win32
{
struct KernelObject;

namespace detail
{
struct ApcNode
{
    ApcFunction function;
    std::uintptr_t parameter;
    ApcNode* next;
};

// What a thread's alertable waits need: its queue of completion callbacks and the
// condition it sleeps on, so that queueing a callback can wake it. Guarded by g_KernelLock.
struct ThreadRecord
{
    ApcNode* apcHead = nullptr;
    ApcNode* apcTail = nullptr;
    pthread_cond_t* waitingOn = nullptr; // set while the thread is in an alertable wait
    pthread_cond_t sleepCondition;       // alertable sleeps wait here
    KernelObject* thread = nullptr;      // the thread object when this layer started it
};

enum class ObjectType
{
    kSemaphore,
    kEvent,
    kThread
};

// A stop of a running thread by SuspendThread (Thread.cpp).
struct ThreadStopRequest;

struct ThreadState
{
    ThreadStartRoutine routine;
    void* parameter;
    pthread_t pthread;
    ThreadId id;
    bool started;
    bool suspended;
    bool ended;
    std::uint32_t exitCode;
    int priority;
    // A level asked for before the thread ran; the thread applies it when it starts.
    int requestedPriority = 0;
    bool priorityRequested = false;
    ThreadRecord record;
    ThreadStopRequest* stop = nullptr; // made on the first SuspendThread, freed with the object
    std::uint32_t stopCount = 0;       // SuspendThread calls not yet resumed (g_StopLock)
    bool stopHeld = false;             // a stop is in progress: the thread may not end yet
};
// Frees the thread's stop record (the object is being destroyed).
void DestroyThreadStop(ThreadState& state);

struct KernelObjectBase
{
    ObjectType type;
    std::atomic<int> references;
    pthread_cond_t condition; // waiters of the object; signalled under g_KernelLock
    // Semaphore
    long count;
    long maximum;
    // Event
    bool manualReset;
    bool signalled;
    // Thread
    ThreadState thread;
};

} // namespace detail

// Kernel objects are allocated with the C heap: this layer sits beneath the engine's
// memory manager and must not call into it.
struct KernelObject : detail::KernelObjectBase
{
};

namespace detail
{
extern pthread_mutex_t g_KernelLock;

KernelObject* NewObject(ObjectType type);
void AddReference(KernelObject* object);
void ReleaseReference(KernelObject* object);
// The calling thread's record: the one of its thread object when this layer started the
// thread, otherwise one kept in thread-local storage.
ThreadRecord* CurrentThreadRecord();
void SetCurrentThreadRecord(ThreadRecord* record);
void InitThreadRecord(ThreadRecord* record);
// Frees queued callbacks that never ran; the caller holds g_KernelLock or owns the record.
void DestroyThreadRecord(ThreadRecord* record);
// Initialises a condition variable on the monotonic clock.
void InitMonotonicCondition(pthread_cond_t* condition);
} // namespace detail
} // namespace win32
