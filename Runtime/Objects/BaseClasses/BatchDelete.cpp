#include "Runtime/Objects/BaseClasses/BatchDelete.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Foundation/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Objects/BaseClasses/InstanceIdToObjectPtrHashMap.h"

#include <algorithm>
#include <atomic>

namespace
{
// Set while the deletion thread sleeps for want of batches (there is one such thread).
std::atomic<bool> s_ReaderSleeping{false};

void NoteReaderSleeping(bool sleeping)
{
    s_ReaderSleeping.store(sleeping, std::memory_order_release);
}

// The objects handed over to the thread and those it finished, since start-up: the first is
// raised before a batch is published, the second after the batch's objects are destroyed, so
// the first is never below the second.
std::atomic<std::uint64_t> s_HandedOverObjects{0};
std::atomic<std::uint64_t> s_FinishedObjects{0};

std::uint32_t CountObjects(Object* const* objects, std::uint64_t count)
{
    std::uint32_t n = 0;
    for (std::uint64_t i = 0; i < count; ++i)
        n += objects[i] != nullptr ? 1 : 0;
    return n;
}

// The hand-over: a threaded stream of 0x80000 bytes whose only writer is the main thread
// and whose only reader is the deletion thread. A batch is a 32-bit count (0 is the stop
// request), stored in an 8-byte slot so the object slots stay aligned, then that many pointer-sized
// object slots (null allowed). The writer publishes whole batches; the reader releases a
// batch's bytes after it destroyed its objects.
//
// A ring walked end to end touches every page of it, so a game that destroys a few objects
// a frame would see its resident size creep up by the ring's size over minutes. When the
// reader has released everything and the writer is past kRewindAfterBytes (16 KB), the writer
// writes kRewindMarker in a count slot and reserves the rest of the lap unwritten; the reader
// skips the same bytes, and both go on at the ring's start. Only the pages of the largest
// frame's batches are used.
//
// A batch is published at once, but the thread is woken for it only once kWakeAfterBytes
// (three quarters of the ring) wait unreleased, which leaves the last quarter (some 4,000
// destructions of a game object with two components) for the thread to get going before the
// writer would wait for room; otherwise the player's wake (WakeBatchDeleteThread, after the
// frame's scripts and at its end), a wait for the thread or the stop request wakes it.
// Woken for every batch, the thread ran beside the main thread while a script destroyed
// objects one by one, and the two freeing into the same heaps at once made each destruction
// on the main thread about a quarter dearer; the thread now runs while the frame renders. It
// spins only briefly once it has caught up (kReaderSpins) and then sleeps, so it does not
// pick the batches of a frame up one by one either.
class BatchDeleteStream
{
public:
    static constexpr std::uint32_t kRingBytes = 0x80000;
    static constexpr std::uint32_t kRewindAfterBytes = 0x4000;
    static constexpr std::uint64_t kRewindMarker = ~std::uint64_t(0);
    static constexpr std::uint32_t kWakeAfterBytes = kRingBytes / 4 * 3;
    static constexpr std::uint32_t kReaderSpins = 100;

    BatchDeleteStream()
    {
        m_Valid = m_Stream.Create(ThreadedStreamBuffer::kModeThreaded, kRingBytes);
        m_Stream.SetSpinCount(kReaderSpins);
        m_Stream.SetReaderWaitNotification(&NoteReaderSleeping);
    }
    BatchDeleteStream(const BatchDeleteStream&) = delete;
    BatchDeleteStream& operator=(const BatchDeleteStream&) = delete;

    bool IsValid() const { return m_Valid; }

    // Writer: copies one batch in (waiting inside the stream for room) and publishes it.
    void WriteBatch(Object* const* objects, std::uint32_t count)
    {
        // The main thread is the expected writer; the lock keeps a second one from
        // interleaving its slots.
        Mutex::AutoLock lock(m_WriterMutex);
        RewindWhenDrained();
        m_Stream.WriteValueType<std::uint64_t>(count);
        if (count > 0)
            m_Stream.WriteData(objects, count * std::uint32_t(sizeof(Object*)));
        // The stop request always wakes the thread.
        if (count == 0 ||
            m_Stream.GetWriterPosition() - m_Stream.GetPublishedReadPosition() >= kWakeAfterBytes)
            m_Stream.SendWriteSignal();
        else
            m_Stream.PublishWritePosition();
        const std::uint64_t end = kRingBytes - RestOfLap(m_Stream.GetWriterPosition());
        m_HighWaterBytes.store(std::max<std::uint64_t>(m_HighWaterBytes.load(std::memory_order_relaxed), end),
                               std::memory_order_relaxed);
    }

    // The furthest any batch ended from the start of its lap of the ring.
    std::uint64_t GetHighWaterBytes() const { return m_HighWaterBytes.load(std::memory_order_relaxed); }

    // Lets a sleeping reader start on what is published and not yet released.
    void WakeReaderWhenBehind()
    {
        if (m_Stream.GetPublishedReadPosition() != m_Stream.GetPublishedWritePosition())
            m_Stream.WakeReader();
    }

    // Writer: waits until the reader released everything published.
    void WaitForReadAll()
    {
        Mutex::AutoLock lock(m_WriterMutex);
        m_Stream.WakeReader();
        while (m_Stream.GetPublishedReadPosition() != m_Stream.GetWriterPosition())
            Thread::Sleep(0.0002);
    }

    // Reader: the thread's loop. Returns at the stop request.
    void ReadLoop()
    {
        Object* objects[BatchDelete::kMaxObjectsPerBatch];
        for (;;)
        {
            std::uint64_t count = 0;
            if (!m_Stream.ReadValueType(count))
                return;
            if (count == kRewindMarker)
            {
                // The writer reserved the rest of this lap without writing it.
                if (m_Stream.GetReadDataPointer(RestOfLap(m_Stream.GetReaderPosition())) == nullptr)
                    return;
                m_Stream.SendReadSignal();
                continue;
            }
            if (count > BatchDelete::kMaxObjectsPerBatch)
                return;
            if (count > 0 && !m_Stream.ReadData(objects, std::uint32_t(count * sizeof(Object*))))
                return;
            for (std::uint64_t i = 0; i < count; ++i)
                if (objects[i] != nullptr)
                    Object::FinishDestroy(objects[i]);
            s_FinishedObjects.fetch_add(CountObjects(objects, count), std::memory_order_release);
            m_Stream.SendReadSignal();
            if (count == 0)
                return;
        }
    }

private:
    static std::uint32_t RestOfLap(std::uint64_t position)
    {
        return std::uint32_t((kRingBytes - position % kRingBytes) % kRingBytes);
    }

    // Writer, under the writer's lock. The reader has released every byte (nothing it could
    // still be reading is skipped), so neither side waits for the other here.
    void RewindWhenDrained()
    {
        const std::uint64_t position = m_Stream.GetWriterPosition();
        if (position % kRingBytes < kRewindAfterBytes || m_Stream.GetPublishedReadPosition() != position)
            return;
        m_Stream.WriteValueType<std::uint64_t>(kRewindMarker);
        m_Stream.GetWriteDataPointer(RestOfLap(m_Stream.GetWriterPosition()));
        // The reader has caught up and may sleep: the skip waits for the next batch's wake.
        m_Stream.PublishWritePosition();
    }

    ThreadedStreamBuffer m_Stream;
    bool m_Valid = false;
    Mutex m_WriterMutex;
    std::atomic<std::uint64_t> m_HighWaterBytes{0};
};

struct BatchDeleteThreadState
{
    Thread thread;
    BatchDeleteStream stream;
};

BatchDeleteThreadState* s_BatchDelete = nullptr;
// Written by the batches' writer only; read by tests.
std::atomic<std::uint64_t> s_HandedOverBatches{0};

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
    {
        s_HandedOverObjects.fetch_add(CountObjects(batch.objects, batch.capacity), std::memory_order_relaxed);
        s_BatchDelete->stream.WriteBatch(batch.objects, batch.capacity);
        s_HandedOverBatches.fetch_add(1, std::memory_order_relaxed);
    }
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
    BatchDeleteThreadState* state = new (kMemGarbageCollector, false, alignof(BatchDeleteThreadState),
                                         __FILE__, __LINE__) BatchDeleteThreadState();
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

std::uint64_t GetDeleteRingHighWaterBytes()
{
    return s_BatchDelete != nullptr ? s_BatchDelete->stream.GetHighWaterBytes() : 0;
}

std::uint64_t GetHandedOverDeleteBatchCount()
{
    return s_HandedOverBatches.load(std::memory_order_relaxed);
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
        // Each removal from the instance-ID table reads one bucket, in a table far larger than
        // the caches once a scene holds many objects: the batch's buckets are asked for at once.
        if (const InstanceIdToObjectPtrHashMap* ids = Object::GetIDToPointerMapInternal())
            for (std::uint32_t i = 0; i < batch.filled; ++i)
                if (batch.objects[i] != nullptr)
                    ids->prefetch(batch.objects[i]->GetInstanceID());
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

void WakeBatchDeleteThread()
{
    if (s_BatchDelete != nullptr)
        s_BatchDelete->stream.WakeReaderWhenBehind();
}

std::uint64_t GetDeletionBacklog()
{
    if (s_BatchDelete == nullptr)
        return 0;
    const std::uint64_t finished = s_FinishedObjects.load(std::memory_order_acquire);
    return s_HandedOverObjects.load(std::memory_order_acquire) - finished;
}

void WaitForDeletionBacklog(std::uint64_t maxObjects)
{
    if (s_BatchDelete == nullptr || GetDeletionBacklog() <= maxObjects)
        return;
    // Woken again on every turn: a batch counted as handed over may reach the stream only after
    // the reader looked and went back to sleep.
    do
    {
        s_BatchDelete->stream.WakeReaderWhenBehind();
        Thread::Sleep(0.0002);
    } while (GetDeletionBacklog() > maxObjects);
}

bool IsBatchDeleteThreadSleeping()
{
    return s_BatchDelete != nullptr && s_ReaderSleeping.load(std::memory_order_acquire);
}

void WaitForBatchDeleteThread()
{
    if (s_BatchDelete != nullptr)
        s_BatchDelete->stream.WaitForReadAll();
}
