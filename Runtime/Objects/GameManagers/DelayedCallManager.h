#pragma once
// Calls run later on behalf of an engine object: delayed destruction, the scripts' Invoke
// and InvokeRepeating, and the waits of coroutines. Each entry has a due time on the time
// manager's clocks, optional repetition, optional user data with a clean-up function and a
// mode mask saying in which of the frame loop's passes it may run. Context slot 8, fetched
// with GetDelayedCallManager. Main thread only; the entries come from a memory pool.

#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstddef>
#include <cstdint>
#include <set>

// Node memory of the call queue: one pool block per node, the rare other size from the heap.
void* AllocateDelayedCallNode(std::size_t bytes);
void FreeDelayedCallNode(void* node, std::size_t bytes);

template <typename T> class DelayedCallNodeAllocator
{
public:
    typedef T value_type;
    DelayedCallNodeAllocator() = default;
    template <typename U> DelayedCallNodeAllocator(const DelayedCallNodeAllocator<U>&) {}
    T* allocate(std::size_t count) { return static_cast<T*>(AllocateDelayedCallNode(count * sizeof(T))); }
    void deallocate(T* node, std::size_t count) { FreeDelayedCallNode(node, count * sizeof(T)); }
    template <typename U> bool operator==(const DelayedCallNodeAllocator<U>&) const { return true; }
    template <typename U> bool operator!=(const DelayedCallNodeAllocator<U>&) const { return false; }
};

class DelayedCallManager : public GlobalGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(DelayedCallManager, "DelayedCallManager", GlobalGameManager, 98, false, false)
public:
    typedef void DelayedCall(Object* object, void* userData);
    typedef void CleanupUserData(void* userData);
    typedef bool ShouldCancelCall(void* userData, void* cancelData);

    // Bits of an entry's mode mask.
    enum
    {
        kCallFixedClock = 0x01,         // the due time counts from the fixed-step clock
        kCallInFrame = 0x02,            // runs in the frame pass (2); counts from the frame clock
        kCallNotBeforeNextFrame = 0x08, // runs no earlier than the next frame
        kCallAfterLevelLoad = 0x10,     // runs in the pass (16) after a level finished loading
        kCallAtEndOfFrame = 0x20,       // runs in the pass (32) after rendering
        kCallOnClear = 0x40             // ClearAll calls it once more while its object exists
    };

    struct Callback
    {
        double time;   // due time, seconds
        int32_t frame; // first frame count at which it may run; -1: no frame condition
        float repeatRate;
        bool repeat;
        void* userData;
        DelayedCall* call;
        CleanupUserData* cleanup;
        int32_t object; // instance ID; 0 for none
        int32_t mode;
        int32_t timeStamp; // the manager's stamp when the entry was made
    };
    struct EarlierTime
    {
        bool operator()(const Callback& a, const Callback& b) const { return a.time < b.time; }
    };
    // Sorted by due time; an entry goes after those of equal time.
    typedef std::multiset<Callback, EarlierTime, DelayedCallNodeAllocator<Callback>> CallQueue;

    DelayedCallManager(MemLabelId label, ObjectCreationMode mode);
    // Frees the remaining entries without calling anything.
    ~DelayedCallManager() override;

    // Ends every entry, then empties the manager's context slots.
    void MainThreadCleanup() override;

    // Runs the due entries whose mode shares a bit with the mask.
    virtual void Update(int modeMask);

    void CancelCallDelayed(PPtr<Object> object, DelayedCall* call, ShouldCancelCall* shouldCancel = nullptr,
                           void* cancelData = nullptr);
    void CancelCallDelayedEither(PPtr<Object> object, DelayedCall* callA, DelayedCall* callB);
    bool HasDelayedCall(PPtr<Object> object, DelayedCall* call, ShouldCancelCall* shouldCancel = nullptr,
                        void* cancelData = nullptr) const;
    // Calls the entries marked kCallOnClear whose object is loaded, runs every clean-up and
    // empties the queue.
    void ClearAll();

    const CallQueue& GetCallQueue() const { return m_CallQueue; }
    int32_t GetCallObjectTimeStamp() const { return m_CallObjectTimeStamp; }

private:
    friend void CallDelayed(DelayedCall* call, PPtr<Object> object, float delay, void* userData,
                            float repeatRate, CleanupUserData* cleanup, int mode);
    // Erases an entry; when the pass would visit it next, the pass moves on first.
    CallQueue::iterator RemoveFromCallQueue(CallQueue::iterator it);
    // Removes every queued entry the predicate accepts, then runs their clean-ups.
    template <class Matches> void CancelMatching(Matches matches);

    CallQueue m_CallQueue;
    CallQueue::iterator m_NextIterator;
    int32_t m_CallObjectTimeStamp;
};

// Queues call(object, userData) on the manager of the context, due `delay` seconds from
// now on the clock the mode names (a negative delay: due at once). A repeat rate other
// than 0 repeats the call with that period. The clean-up releases the user data when the
// entry ends.
void CallDelayed(DelayedCallManager::DelayedCall* call, PPtr<Object> object, float delay = -1.0f,
                 void* userData = nullptr, float repeatRate = 0.0f,
                 DelayedCallManager::CleanupUserData* cleanup = nullptr,
                 int mode = DelayedCallManager::kCallFixedClock | DelayedCallManager::kCallInFrame);

// Destroys the object (high-level destruction) after `delay` seconds, or when the manager
// is cleaned up first.
void DestroyObjectDelayed(Object* object, float delay);

// The size of one block of the entry pool: one queue node with its entry.
std::size_t GetDelayedCallNodeBlockSize();
