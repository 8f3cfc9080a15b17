#include "Runtime/Objects/BaseClasses/BatchDelete.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"

#include <algorithm>
#include <atomic>

namespace
{
// The hand-over: a ring of 0x80000 bytes of 8-byte slots. A batch is one count slot (0 is
// the stop request) followed by that many object slots (null allowed). The writer publishes
// whole batches by moving the written position; the reader moves the released position
// after it destroyed a batch's objects. Both positions only grow; a slot's index is the
// position modulo the ring size.
class BatchDeleteStream
{
public:
    static constexpr std::uint64_t kRingBytes = 0x80000;
    static constexpr std::uint64_t kSlotCount = kRingBytes / sizeof(std::uint64_t);

    BatchDeleteStream()
    {
        m_Slots = static_cast<std::uint64_t*>(
            malloc_internal(kRingBytes, 16, kMemGarbageCollector, kAllocateOptionNone, __FILE__, __LINE__));
    }
    ~BatchDeleteStream() { free_alloc_internal(m_Slots, kMemGarbageCollector); }
    BatchDeleteStream(const BatchDeleteStream&) = delete;
    BatchDeleteStream& operator=(const BatchDeleteStream&) = delete;

    bool IsValid() const { return m_Slots != nullptr; }

    // Writer: copies one batch in (waiting for room) and publishes it.
    void WriteBatch(Object* const* objects, std::uint32_t count)
    {
        // The main thread is the expected writer; the lock keeps a second one from
        // interleaving its slots.
        Mutex::AutoLock lock(m_WriterMutex);
        const std::uint64_t needed = std::uint64_t(count) + 1;
        const std::uint64_t start = m_Written.load(std::memory_order_relaxed);
        while (start + needed - m_Released.load(std::memory_order_acquire) > kSlotCount)
            m_RoomSignal.WaitForSignal();
        m_Slots[start % kSlotCount] = count;
        for (std::uint32_t i = 0; i < count; ++i)
            m_Slots[(start + 1 + i) % kSlotCount] = reinterpret_cast<std::uintptr_t>(objects[i]);
        m_Written.store(start + needed, std::memory_order_release);
        m_DataSignal.Signal();
    }

    // Writer: waits until the reader released everything published.
    void WaitForReadAll()
    {
        while (m_Released.load(std::memory_order_acquire) != m_Written.load(std::memory_order_relaxed))
            m_RoomSignal.WaitForSignal();
    }

    // Reader: the thread's loop. Returns at the stop request.
    void ReadLoop()
    {
        std::uint64_t position = m_Released.load(std::memory_order_relaxed);
        for (;;)
        {
            while (m_Written.load(std::memory_order_acquire) == position)
                m_DataSignal.WaitForSignal();
            const std::uint32_t count = std::uint32_t(m_Slots[position % kSlotCount]);
            for (std::uint32_t i = 0; i < count; ++i)
            {
                Object* object = reinterpret_cast<Object*>(m_Slots[(position + 1 + i) % kSlotCount]);
                if (object != nullptr)
                    Object::FinishDestroy(object);
            }
            position += std::uint64_t(count) + 1;
            m_Released.store(position, std::memory_order_release);
            m_RoomSignal.Signal();
            if (count == 0)
                return;
        }
    }

private:
    std::uint64_t* m_Slots = nullptr;
    Mutex m_WriterMutex;
    std::atomic<std::uint64_t> m_Written{0};
    std::atomic<std::uint64_t> m_Released{0};
    // Counts may be dropped at the semaphore's maximum; every wait re-checks its position.
    Semaphore m_DataSignal;
    Semaphore m_RoomSignal;
};

struct BatchDeleteThreadState
{
    Thread thread;
    BatchDeleteStream stream;
};

BatchDeleteThreadState* s_BatchDelete = nullptr;

void* BatchDeleteThreadLoop(void* userData)
{
    static_cast<BatchDeleteThreadState*>(userData)->stream.ReadLoop();
    return nullptr;
}

// Hands the filled objects over (or finishes them here without a thread).
void PublishBatch(BatchDelete& batch)
{
    for (std::uint32_t i = batch.filled; i < batch.capacity; ++i)
        batch.objects[i] = nullptr;
    if (s_BatchDelete != nullptr)
        s_BatchDelete->stream.WriteBatch(batch.objects, batch.capacity);
    else
        for (std::uint32_t i = 0; i < batch.filled; ++i)
            if (batch.objects[i] != nullptr)
                Object::FinishDestroy(batch.objects[i]);
    batch.filled = 0;
}
} // namespace

void StartBatchDeleteThread()
{
    if (s_BatchDelete != nullptr)
        return;
    BatchDeleteThreadState* state =
        new (kMemGarbageCollector, false, 16, __FILE__, __LINE__) BatchDeleteThreadState();
    if (state == nullptr)
        return;
    if (!state->stream.IsValid())
    {
        ErrorString(
            "The batch deletion thread could not get its buffer; objects are deleted on the main thread.");
        delete_internal(state, kMemGarbageCollector);
        return;
    }
    state->thread.SetName("BatchDeleteObjects");
    state->thread.SetPriority(kBelowNormalPriority);
    state->thread.Run(&BatchDeleteThreadLoop, state);
    if (!state->thread.IsRunning())
    {
        delete_internal(state, kMemGarbageCollector);
        return;
    }
    s_BatchDelete = state;
}

void StopBatchDeleteThread()
{
    BatchDeleteThreadState* state = s_BatchDelete;
    if (state == nullptr)
        return;
    // The stop request follows every batch already written, so those are finished first.
    state->stream.WriteBatch(nullptr, 0);
    state->thread.WaitForExit(false);
    s_BatchDelete = nullptr;
    delete_internal(state, kMemGarbageCollector);
}

bool IsBatchDeleteThreadRunning()
{
    return s_BatchDelete != nullptr;
}

std::uint64_t GetBatchDeleteThreadID()
{
    return s_BatchDelete != nullptr ? std::uint64_t(s_BatchDelete->thread.GetThreadId()) : 0;
}

BatchDelete BeginDeleteBatch(std::uint32_t count)
{
    BatchDelete batch;
    batch.capacity = std::clamp<std::uint32_t>(count, 1, BatchDelete::kMaxObjectsPerBatch);
    batch.filled = 0;
    return batch;
}

void AddToDeleteBatch(BatchDelete& batch, Object* object)
{
    if (batch.filled >= batch.capacity)
    {
        CommitDeleteBatch(batch);
        batch = BeginDeleteBatch(BatchDelete::kMaxObjectsPerBatch);
    }
    batch.objects[batch.filled++] = object;
}

void CommitDeleteBatch(BatchDelete& batch)
{
    if (batch.filled == 0)
    {
        // Nothing to hand over; an empty batch would only cost the thread a pass.
        return;
    }
    {
        Mutex::AutoLock lock(GetObjectCreationMutex());
        for (std::uint32_t i = 0; i < batch.filled; ++i)
            if (batch.objects[i] != nullptr)
                Object::BeginDestroy(batch.objects[i]);
    }
    PublishBatch(batch);
}

void BatchDeleteInstanceIDs(const std::int32_t* instanceIDs, std::uint32_t count)
{
    if (instanceIDs == nullptr)
        return;
    std::uint32_t done = 0;
    while (done < count)
    {
        BatchDelete batch = BeginDeleteBatch(std::min(count - done, BatchDelete::kMaxObjectsPerBatch));
        {
            // Look-up and table removal together under the lock: an ID listed twice finds
            // nothing the second time instead of handing one object over twice.
            Mutex::AutoLock lock(GetObjectCreationMutex());
            for (std::uint32_t i = 0; i < batch.capacity; ++i)
            {
                Object* object = Object::IDToPointerNoThreadCheck(instanceIDs[done + i]);
                if (object != nullptr)
                    Object::BeginDestroy(object);
                batch.objects[i] = object;
            }
        }
        batch.filled = batch.capacity;
        done += batch.capacity;
        PublishBatch(batch);
    }
}

void WaitForBatchDeleteThread()
{
    if (s_BatchDelete != nullptr)
        s_BatchDelete->stream.WaitForReadAll();
}
