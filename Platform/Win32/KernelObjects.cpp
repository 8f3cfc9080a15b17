/*
 * Implements semaphores, events, waits, sleeps and queued callbacks (APCs) on POSIX threads. One
 * global mutex guards the signal state of all objects and the callback queues, while each object
 * has its own condition to sleep on. A waiter loops under the mutex, looking for callbacks, the
 * signal and the deadline in that order, and sleeps only when it finds none; setters change the
 * state under the same mutex and then broadcast. Objects are reference counted, so a wait keeps
 * its object alive even if the handle is closed meanwhile. Callbacks are detached under the mutex
 * but run after it is released.
 */
#include "Platform/Win32/KernelObjects.h"

#include "Platform/Win32/BlockingWait.h"
#include "Platform/Win32/KernelObjectsInternal.h"
#include "Platform/Win32/MessageQueue.h"
#include "Platform/Win32/PerformanceCounter.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <new>
#include <optional>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace win32
{
namespace detail
{
pthread_mutex_t g_KernelLock = PTHREAD_MUTEX_INITIALIZER;

namespace
{
// Caches the calling thread's record, which is either one set by SetCurrentThreadRecord or the
// thread's own t_ForeignRecord.
thread_local ThreadRecord* t_Record = nullptr;

// Records of threads this layer did not start; released when such a thread ends.
struct ForeignThreadRecord
{
    ThreadRecord record;
    bool initialised = false;
    ~ForeignThreadRecord()
    {
        if (!initialised)
            return;
        pthread_mutex_lock(&g_KernelLock);
        DestroyThreadRecord(&record);
        pthread_mutex_unlock(&g_KernelLock);
        pthread_cond_destroy(&record.sleepCondition);
    }
};
thread_local ForeignThreadRecord t_ForeignRecord;

// Builds an absolute time on the monotonic clock, the clock that InitMonotonicCondition gives the
// conditions. At 10.7 s, 1500 ms gives 700000000 + 500000000 = 1200000000 ns, which carries one
// second: the deadline is 12 s and 200000000 ns.
timespec DeadlineAfter(std::uint32_t milliseconds)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::int64_t ns = std::int64_t(now.tv_nsec) + std::int64_t(milliseconds % 1000) * 1000000;
    timespec deadline;
    deadline.tv_sec = now.tv_sec + time_t(milliseconds / 1000) + time_t(ns / 1000000000);
    deadline.tv_nsec = long(ns % 1000000000);
    return deadline;
}

bool DeadlinePassed(const timespec& deadline)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

// Takes the object's signal for the caller when it has one; g_KernelLock is held.
bool TryConsume(KernelObjectBase* object)
{
    // A semaphore gives up one unit and an auto-reset event its signal, so each satisfies one
    // waiter. A manual-reset event and an ended thread stay signalled and satisfy every waiter.
    switch (object->type)
    {
    case ObjectType::kSemaphore:
        if (object->count > 0)
        {
            --object->count;
            return true;
        }
        return false;
    case ObjectType::kEvent:
        if (!object->signalled)
            return false;
        if (!object->manualReset)
            object->signalled = false;
        return true;
    case ObjectType::kThread:
        return object->thread.ended;
    }
    return false;
}

// Detaches the record's queued callbacks; g_KernelLock is held.
ApcNode* TakeApcs(ThreadRecord* record)
{
    // Taking the whole list at once means that callbacks queued while these run start a new list,
    // which waits for the thread's next alertable call.
    ApcNode* head = record->apcHead;
    record->apcHead = record->apcTail = nullptr;
    return head;
}

// Runs and frees detached callbacks in queue order, without the lock.
void RunApcs(ApcNode* node)
{
    while (node)
    {
        ApcNode* next = node->next;
        // The callback may queue, signal or wait itself; with g_KernelLock held that would
        // deadlock, as the mutex is not recursive.
        node->function(node->parameter);
        std::free(node);
        node = next;
    }
}
} // namespace

void InitMonotonicCondition(pthread_cond_t* condition)
{
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // pthread_cond_timedwait reads its deadline on the condition's clock, which is the wall clock
    // by default; without this, deadlines from DeadlineAfter would be misread.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(condition, &attributes);
    pthread_condattr_destroy(&attributes);
}

void InitThreadRecord(ThreadRecord* record)
{
    record->apcHead = record->apcTail = nullptr;
    record->waitingOn = nullptr;
    record->thread = nullptr;
    InitMonotonicCondition(&record->sleepCondition);
}

// Frees callbacks that never ran, without calling them. The sleep condition is left for the caller
// to destroy.
void DestroyThreadRecord(ThreadRecord* record)
{
    ApcNode* node = TakeApcs(record);
    while (node)
    {
        ApcNode* next = node->next;
        std::free(node);
        node = next;
    }
}

ThreadRecord* CurrentThreadRecord()
{
    if (t_Record)
        return t_Record;
    // The record is set up on the first call only, so threads that never make an alertable call
    // pay nothing for it.
    ForeignThreadRecord& foreign = t_ForeignRecord;
    if (!foreign.initialised)
    {
        InitThreadRecord(&foreign.record);
        foreign.initialised = true;
    }
    t_Record = &foreign.record;
    return t_Record;
}

// QueueUserAPC writes to the record inside the thread object, so a thread sees those callbacks
// only when that same record is set here.
void SetCurrentThreadRecord(ThreadRecord* record)
{
    t_Record = record;
}

KernelObject* NewObject(ObjectType type)
{
    void* memory = std::malloc(sizeof(KernelObject));
    if (!memory)
        return nullptr;
    // Built in malloc memory, which is why ReleaseReference calls the destructor by hand and then
    // free. The single reference belongs to the caller.
    KernelObject* object = new (memory) KernelObject();
    object->type = type;
    object->references.store(1, std::memory_order_relaxed);
    InitMonotonicCondition(&object->condition);
    object->count = object->maximum = 0;
    object->manualReset = object->signalled = false;
    // Leaves the thread's record without an initialised condition. ReleaseReference destroys that
    // condition for thread objects, so InitThreadRecord has to run on the record before the last
    // reference goes.
    object->thread = ThreadState{};
    return object;
}

void AddReference(KernelObject* object)
{
    // Relaxed order is enough because the caller already holds a reference; nothing is published
    // by the increment.
    object->references.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseReference(KernelObject* object)
{
    // fetch_sub answers the old count, so 1 means this was the last reference. Acquire-release
    // order makes the other threads' earlier writes to the object visible before it is torn down.
    if (object->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (object->type == ObjectType::kThread)
    {
        DestroyThreadRecord(&object->thread.record);
        pthread_cond_destroy(&object->thread.record.sleepCondition);
        DestroyThreadStop(object->thread);
    }
    pthread_cond_destroy(&object->condition);
    object->~KernelObject();
    std::free(object);
}
} // namespace detail

using namespace detail;

bool CloseHandle(Handle handle)
{
    if (!handle)
        return false;
    // Gives up just the caller's reference, so each handle must be closed once; a second close
    // would take a reference that belongs to someone else.
    ReleaseReference(handle);
    return true;
}

std::uint32_t WaitForSingleObjectEx(Handle handle, std::uint32_t milliseconds, bool alertable)
{
    if (!handle)
        return kWaitFailed;
    // Without alertable the record stays null, and queued callbacks neither end the wait nor run.
    ThreadRecord* self = alertable ? CurrentThreadRecord() : nullptr;
    const bool timed = milliseconds != kInfinite;
    const timespec deadline = timed ? DeadlineAfter(milliseconds) : timespec{};

    // Another thread may close the handle during the wait; this reference keeps the object and its
    // condition alive until the loop is done.
    AddReference(handle);
    std::optional<BlockingWaitScope> blocking;
    pthread_mutex_lock(&g_KernelLock);
    std::uint32_t result = kWaitTimeout;
    ApcNode* apcs = nullptr;
    for (;;)
    {
        // Callbacks come before the signal, so a wait that finds both leaves the object's signal
        // untaken.
        if (self && self->apcHead)
        {
            apcs = TakeApcs(self);
            result = kWaitIoCompletion;
            break;
        }
        // Tested before the deadline, so a zero timeout still takes an available signal, and so
        // does a waiter that wakes late.
        if (TryConsume(handle))
        {
            result = kWaitObject0;
            break;
        }
        if (timed && (milliseconds == 0 || DeadlinePassed(deadline)))
            break;
        if (!blocking)
        {
            // The wait blocks: the hooks run without the lock, then everything is looked at
            // again.
            pthread_mutex_unlock(&g_KernelLock);
            blocking.emplace();
            pthread_mutex_lock(&g_KernelLock);
            // The object may have been signalled while the lock was free. Sleeping without another
            // look would miss that broadcast.
            continue;
        }
        // Tells QueueUserAPC which condition to broadcast. It is set and cleared under the lock,
        // so no other thread sees it once the wait is over and the object may be gone.
        if (self)
            self->waitingOn = &handle->condition;
        if (timed)
            pthread_cond_timedwait(&handle->condition, &g_KernelLock, &deadline);
        else
            pthread_cond_wait(&handle->condition, &g_KernelLock);
        if (self)
            self->waitingOn = nullptr;
    }
    pthread_mutex_unlock(&g_KernelLock);
    blocking.reset();
    // May free the object if the handle was closed meanwhile, so the handle is not used after
    // this.
    ReleaseReference(handle);
    // APCs run the caller's code, outside the blocking region.
    RunApcs(apcs);
    return result;
}

Handle CreateSemaphore(long initialCount, long maximumCount)
{
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount)
        return nullptr;
    KernelObject* object = NewObject(ObjectType::kSemaphore);
    if (!object)
        return nullptr;
    object->count = initialCount;
    object->maximum = maximumCount;
    return object;
}

bool ReleaseSemaphore(Handle semaphore, long count, long* previousCount)
{
    if (!semaphore || semaphore->type != ObjectType::kSemaphore || count <= 0)
        return false;
    pthread_mutex_lock(&g_KernelLock);
    const long previous = semaphore->count;
    // Subtracting avoids overflow in the sum. With a maximum of 10 and a count of 8, releasing 2
    // fits and reports 8 as the previous count, while releasing 3 fails and changes nothing.
    const bool fits = count <= semaphore->maximum - previous;
    if (fits)
    {
        semaphore->count = previous + count;
        // Alertable waiters share the condition, so wake all and let them re-check.
        pthread_cond_broadcast(&semaphore->condition);
    }
    pthread_mutex_unlock(&g_KernelLock);
    if (fits && previousCount)
        *previousCount = previous;
    return fits;
}

Handle CreateEvent(bool manualReset, bool initialState)
{
    KernelObject* object = NewObject(ObjectType::kEvent);
    if (!object)
        return nullptr;
    object->manualReset = manualReset;
    object->signalled = initialState;
    return object;
}

bool SetEvent(Handle event)
{
    if (!event || event->type != ObjectType::kEvent)
        return false;
    pthread_mutex_lock(&g_KernelLock);
    event->signalled = true;
    // Wakes every waiter, but with an auto-reset event the first to get the lock clears the signal
    // and the rest go back to sleep. An event nobody waits for stays signalled for the next wait.
    pthread_cond_broadcast(&event->condition);
    pthread_mutex_unlock(&g_KernelLock);
    return true;
}

bool ResetEvent(Handle event)
{
    if (!event || event->type != ObjectType::kEvent)
        return false;
    pthread_mutex_lock(&g_KernelLock);
    event->signalled = false;
    pthread_mutex_unlock(&g_KernelLock);
    return true;
}

bool QueueUserAPC(ApcFunction function, Handle thread, std::uintptr_t parameter)
{
    if (!function || !thread || thread->type != ObjectType::kThread)
        return false;
    ApcNode* node = static_cast<ApcNode*>(std::malloc(sizeof(ApcNode)));
    if (!node)
        return false;
    node->function = function;
    node->parameter = parameter;
    node->next = nullptr;

    pthread_mutex_lock(&g_KernelLock);
    ThreadState& state = thread->thread;
    // Checked under the lock, so nothing is queued on a thread already marked as ended; the node
    // is freed here because no queue took it.
    if (state.ended)
    {
        pthread_mutex_unlock(&g_KernelLock);
        std::free(node);
        return false;
    }
    ThreadRecord& record = state.record;
    if (record.apcTail)
        record.apcTail->next = node;
    else
        record.apcHead = node;
    record.apcTail = node;
    // The target may be in WaitForSingleObjectEx, asleep on an object's condition, or in SleepEx,
    // asleep on its own, so both are woken. Other waiters on that object look again and go back to
    // sleep.
    if (record.waitingOn)
        pthread_cond_broadcast(record.waitingOn);
    pthread_cond_broadcast(&record.sleepCondition);
    pthread_mutex_unlock(&g_KernelLock);
    return true;
}

void SleepHighResolution(double seconds)
{
    // Written as a negation so that NaN returns at once too, along with zero and negative times.
    if (!(seconds > 0.0))
        return;
    // Beyond about 292 years the nanoseconds would not fit; such a sleep never ends anyway.
    const double nanoseconds = seconds >= 9e18 ? 9e18 : seconds * 1e9;
    SleepHighResolutionUntil(QueryPerformanceCounter() + std::uint64_t(nanoseconds));
}

// Sleeps to an absolute counter time: true when it is reached, false when a close signal is
// pending and the caller asked to be woken for it. A deadline already past returns without
// sleeping.
bool SleepHighResolutionUntil(std::uint64_t deadline, bool wakeOnCloseSignal)
{
    thread_local bool slackSet = false;
    if (!slackSet)
    {
        // Timer slack belongs to the calling thread, hence the thread-local flag. 1000 ns lets the
        // kernel delay a wake-up by about a microsecond.
        prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
        slackSet = true;
    }
    BlockingWaitScope blocking;
    for (;;)
    {
        if (wakeOnCloseSignal && IsCloseSignalPending())
            return false;
        // The signal may reach another thread, so this one cannot count on an interruption:
        // it sleeps in slices and looks between them. The last slice ends at the deadline
        // itself, so the wake-up is as precise as one sleep's.
        std::uint64_t until = deadline;
        if (wakeOnCloseSignal)
        {
            const std::uint64_t now = QueryPerformanceCounter();
            if (now >= deadline)
                return true;
            // A deadline two and a half intervals away is slept in two full slices and a short one
            // that ends at the deadline.
            if (deadline - now > kCloseSignalLookInterval)
                until = now + kCloseSignalLookInterval;
        }
        // The performance counter is the monotonic clock in nanoseconds.
        timespec at;
        at.tv_sec = time_t(until / 1000000000u);
        at.tv_nsec = long(until % 1000000000u);
        // The time is absolute, so resuming after a signal handler does not lengthen the sleep.
        // clock_nanosleep returns the error itself and does not set errno.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR)
        {
            if (wakeOnCloseSignal && IsCloseSignalPending())
                return false;
        }
        if (until == deadline)
            return true;
    }
}

std::uint32_t SleepEx(std::uint32_t milliseconds, bool alertable)
{
    if (!alertable)
    {
        if (milliseconds == 0)
        {
            sched_yield();
            return 0;
        }
        BlockingWaitScope blocking;
        if (milliseconds == kInfinite)
        {
            // pause returns after each handled signal, so an endless sleep has to call it again.
            for (;;)
                pause();
        }
        // 2345 ms becomes 2 s and 345000000 ns. An interrupted nanosleep writes the unslept time
        // back, and the loop continues with that.
        timespec remaining{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000};
        while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
        {
        }
        return 0;
    }

    ThreadRecord* self = CurrentThreadRecord();
    const bool timed = milliseconds != kInfinite;
    const timespec deadline = timed ? DeadlineAfter(milliseconds) : timespec{};
    std::optional<BlockingWaitScope> blocking;
    pthread_mutex_lock(&g_KernelLock);
    ApcNode* apcs = nullptr;
    for (;;)
    {
        // Looked at before the timeout, so an alertable sleep of 0 ms still runs callbacks that
        // are already queued.
        if (self->apcHead)
        {
            apcs = TakeApcs(self);
            break;
        }
        if (timed && (milliseconds == 0 || DeadlinePassed(deadline)))
            break;
        if (!blocking)
        {
            pthread_mutex_unlock(&g_KernelLock);
            blocking.emplace();
            pthread_mutex_lock(&g_KernelLock);
            // A callback may have been queued while the lock was free, so the queue is checked
            // again before sleeping.
            continue;
        }
        // Nothing but QueueUserAPC has to wake this sleep, and it broadcasts this condition each
        // time; a spurious wake-up just goes round the loop again.
        if (timed)
            pthread_cond_timedwait(&self->sleepCondition, &g_KernelLock, &deadline);
        else
            pthread_cond_wait(&self->sleepCondition, &g_KernelLock);
    }
    pthread_mutex_unlock(&g_KernelLock);
    blocking.reset();
    if (!apcs)
    {
        if (milliseconds == 0)
            sched_yield();
        return 0;
    }
    RunApcs(apcs);
    return kWaitIoCompletion;
}
} // namespace win32
