/*
 * Queues calls on objects for a later time and runs those that are due. CallDelayed computes the
 * due time and inserts an entry; Update walks the queue from the earliest entry, and the cancel
 * functions and ClearAll take entries out. Called code may change the queue in the middle of a
 * pass, so removals go through RemoveFromCallQueue, which keeps the shared m_NextIterator valid.
 * An entry holds its object by instance ID and is dropped when the object is gone. Queue nodes
 * come from a pool that is created on first use.
 */
#include "Runtime/Objects/GameManagers/DelayedCallManager.h"

#include "Runtime/Foundation/Memory/MemoryPool.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"

#include <iterator>
#include <new>
#include <vector>

namespace
{
// A red-black tree node is three links and a colour word before the entry.
const std::size_t kNodeHeaderSize = 4 * sizeof(void*);
// Rounds up to a multiple of 16: a sum of 100 bytes gives (100 + 15) / 16 * 16 = 112.
const std::size_t kNodeBlockSize = (kNodeHeaderSize + sizeof(DelayedCallManager::Callback) + 15) / 16 * 16;
const std::size_t kBubbleSize = 32768;

MemoryPool* s_CallPool = nullptr;

MemoryPool& CallPool()
{
    if (s_CallPool == nullptr)
    {
        void* memory = malloc_internal(sizeof(MemoryPool), 16, MemLabelId(kMemPoolAllocId),
                                       kAllocateOptionNone, __FILE__, __LINE__);
        s_CallPool = new (memory) MemoryPool(false, "DelayedCallManager", kNodeBlockSize, kBubbleSize,
                                             MemLabelId(kMemPoolAllocId), 16);
        // Released with the other static pools at shutdown.
        MemoryPool::RegisterStaticMemoryPool(s_CallPool);
    }
    return *s_CallPool;
}

// The run-time clean-up releases the static pools, this one among them: the pointer goes with
// it, and a call queued after a later start-up makes a new pool.
void ForgetCallPool(void*)
{
    s_CallPool = nullptr;
}
StartupCallbackRegistrar s_CallPoolRegistrar(nullptr, &ForgetCallPool);

Object* FindLoadedObject(int32_t instanceID)
{
    // An ID of 0 gives null without a look-up, so an entry queued for no object ends with its
    // clean-up and is never called.
    return instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
}

void DestroyObjectHighLevelCallback(Object* object, void*)
{
    Zelva::DestroyObjectHighLevel(object);
}
} // namespace

void* AllocateDelayedCallNode(std::size_t bytes)
{
    if (bytes <= kNodeBlockSize)
        return CallPool().Allocate();
    return malloc_internal(bytes, 16, MemLabelId(kMemPoolAllocId), kAllocateOptionNone, __FILE__, __LINE__);
}

void FreeDelayedCallNode(void* node, std::size_t bytes)
{
    // The size decides which allocator gets the node back, so it must be the size passed when the
    // node was allocated.
    if (bytes <= kNodeBlockSize)
        CallPool().Deallocate(node);
    else
        free_alloc_internal(node, MemLabelId(kMemPoolAllocId));
}

std::size_t GetDelayedCallNodeBlockSize()
{
    return kNodeBlockSize;
}

DelayedCallManager::DelayedCallManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_NextIterator(m_CallQueue.end()), m_CallObjectTimeStamp(0)
{
}

DelayedCallManager::~DelayedCallManager() = default;

void DelayedCallManager::MainThreadCleanup()
{
    // Pending calls and clean-ups end here, not in the destructor, which runs none of them.
    ClearAll();
    GlobalGameManager::MainThreadCleanup();
}

DelayedCallManager::CallQueue::iterator DelayedCallManager::RemoveFromCallQueue(CallQueue::iterator it)
{
    // Update continues from m_NextIterator, so it must step off an entry before that entry is
    // erased. Outside a pass it is end(), which no removed entry equals.
    if (it == m_NextIterator)
        ++m_NextIterator;
    return m_CallQueue.erase(it);
}

void CallDelayed(DelayedCallManager::DelayedCall* call, PPtr<Object> object, float delay, void* userData,
                 float repeatRate, DelayedCallManager::CleanupUserData* cleanup, int mode)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr || call == nullptr)
        return;
    const TimeManager* time = GetTimeManager();

    double base = 0.0;
    int frameCount = 0;
    if (time != nullptr)
    {
        const double fixedTime = time->GetFixedTimeHolder().m_CurFrameTime;
        const double frameTime = time->GetDynamicTimeHolder().m_CurFrameTime;
        // With both flags the earlier clock counts: a frame time of 10.00 and a fixed time of
        // 10.02 give 10.00, while 10.05 and 10.02 give 10.02.
        if (mode & DelayedCallManager::kCallFixedClock)
            base = (mode & DelayedCallManager::kCallInFrame) && frameTime < fixedTime ? frameTime : fixedTime;
        else if (mode & DelayedCallManager::kCallInFrame)
            base = frameTime;
        else
            base = time->GetCurTime();
        frameCount = time->GetFrameCount();
    }

    DelayedCallManager::Callback callback;
    callback.time = base + delay;
    // A frame of -1 passes the frame test in Update at once, leaving only the time to wait for.
    callback.frame = (mode & DelayedCallManager::kCallNotBeforeNextFrame) ? frameCount + 1 : -1;
    callback.repeatRate = repeatRate;
    callback.repeat = repeatRate != 0.0f;
    callback.userData = userData;
    callback.call = call;
    callback.cleanup = cleanup;
    callback.object = object.GetInstanceID();
    callback.mode = mode;
    // Update raises the counter before its walk. An entry queued at 5 runs in pass 6, while one
    // queued during pass 6 carries 6 and is skipped until pass 7.
    callback.timeStamp = manager->m_CallObjectTimeStamp;
    manager->m_CallQueue.insert(callback);
}

void DestroyObjectDelayed(Object* object, float delay)
{
    // kCallOnClear makes ClearAll carry out the destruction early instead of dropping it.
    CallDelayed(&DestroyObjectHighLevelCallback, PPtr<Object>(object), delay, nullptr, 0.0f, nullptr,
                DelayedCallManager::kCallFixedClock | DelayedCallManager::kCallInFrame |
                    DelayedCallManager::kCallOnClear);
}

void DelayedCallManager::Update(int modeMask)
{
    const TimeManager* time = GetTimeManager();
    const double now = time != nullptr ? time->GetCurTime() : 0.0;
    const int frame = time != nullptr ? time->GetFrameCount() : 0;
    ++m_CallObjectTimeStamp;

    CallQueue::iterator it = m_CallQueue.begin();
    // Stopping at the first entry that is not due relies on the queue being ordered by time. The
    // time is read once, so the whole pass is judged against the same moment.
    while (it != m_CallQueue.end() && it->time <= now)
    {
        m_NextIterator = std::next(it);
        const Callback& entry = *it;
        // Entries made during this pass wait for the next one.
        if ((entry.mode & modeMask) != 0 && entry.timeStamp != m_CallObjectTimeStamp && frame >= entry.frame)
        {
            // A copy is needed because the entry is erased before its function and clean-up run.
            const Callback current = entry;
            Object* object = FindLoadedObject(current.object);
            if (object == nullptr)
            {
                RemoveFromCallQueue(it);
                if (current.cleanup != nullptr)
                    current.cleanup(current.userData);
            }
            else if (current.repeat)
            {
                // The copy is due one period after the old due time: a call that fell behind
                // catches up one period per pass, unless the copy lands behind the next entry.
                Callback copy = current;
                // An entry due at 2.0 with a rate of 0.5 gives a copy due at 2.5, even if the time
                // is now 3.2. If the next entry is due at 2.3, this pass still reaches the copy;
                // if it is due at 2.9, the copy lies before it and waits for the next pass.
                copy.time += copy.repeatRate;
                if (copy.mode & kCallNotBeforeNextFrame)
                    copy.frame = (time != nullptr ? time->GetFrameCount() : 0) + 1;
                // The copy is queued before the call so that the called function can cancel its
                // own repetition. No clean-up runs here, as the copy still uses the user data.
                m_CallQueue.insert(copy);
                RemoveFromCallQueue(it);
                current.call(object, current.userData);
            }
            else
            {
                // Removed before the call, so a cancel made from inside it does not find this
                // entry and the clean-up below runs just once.
                RemoveFromCallQueue(it);
                current.call(object, current.userData);
                if (current.cleanup != nullptr)
                    current.cleanup(current.userData);
            }
        }
        // The old iterator is erased in some branches, and a call may have removed the entry that
        // followed; m_NextIterator has been moved past such removals.
        it = m_NextIterator;
    }
    m_NextIterator = m_CallQueue.end();
}

// The matching entries leave the queue first; their clean-ups run afterwards, so a clean-up
// that touches the queue cannot disturb the walk.
template <class Matches> void DelayedCallManager::CancelMatching(Matches matches)
{
    std::vector<Callback> removed;
    for (CallQueue::iterator it = m_CallQueue.begin(); it != m_CallQueue.end();)
    {
        if (matches(*it))
        {
            removed.push_back(*it);
            it = RemoveFromCallQueue(it);
        }
        else
            ++it;
    }
    for (const Callback& entry : removed)
        if (entry.cleanup != nullptr)
            entry.cleanup(entry.userData);
}

void DelayedCallManager::CancelCallDelayed(PPtr<Object> object, DelayedCall* call,
                                           ShouldCancelCall* shouldCancel, void* cancelData)
{
    const int32_t instanceID = object.GetInstanceID();
    CancelMatching(
        [&](const Callback& entry)
        {
            // The test function is asked only after object and function match, so it sees just the
            // user data queued for that function. It runs during the walk and must not change the
            // queue.
            return entry.object == instanceID && entry.call == call &&
                   (shouldCancel == nullptr || shouldCancel(entry.userData, cancelData));
        });
}

void DelayedCallManager::CancelCallDelayedEither(PPtr<Object> object, DelayedCall* callA, DelayedCall* callB)
{
    const int32_t instanceID = object.GetInstanceID();
    CancelMatching([&](const Callback& entry)
                   { return entry.object == instanceID && (entry.call == callA || entry.call == callB); });
}

bool DelayedCallManager::HasDelayedCall(PPtr<Object> object, DelayedCall* call,
                                        ShouldCancelCall* shouldCancel, void* cancelData) const
{
    // A one-shot call that is running has already left the queue and is not found, while a
    // repeating one is found through its queued copy.
    const int32_t instanceID = object.GetInstanceID();
    for (const Callback& entry : m_CallQueue)
        if (entry.object == instanceID && entry.call == call &&
            (shouldCancel == nullptr || shouldCancel(entry.userData, cancelData)))
            return true;
    return false;
}

void DelayedCallManager::ClearAll()
{
    // Each entry leaves the queue before its call: a call that destroys objects, cancels
    // or schedules entries sees a consistent queue, and every clean-up runs exactly once.
    // Entries scheduled meanwhile are ended the same way, so the queue is empty at the end.
    while (!m_CallQueue.empty())
    {
        const Callback entry = *m_CallQueue.begin();
        RemoveFromCallQueue(m_CallQueue.begin());
        // Entries without this flag are dropped without their call, but their clean-up still runs.
        if (entry.mode & kCallOnClear)
            if (Object* object = FindLoadedObject(entry.object))
                entry.call(object, entry.userData);
        if (entry.cleanup != nullptr)
            entry.cleanup(entry.userData);
    }
}
