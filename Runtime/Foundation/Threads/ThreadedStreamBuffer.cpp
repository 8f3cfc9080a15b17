/*
 * Handles the slow paths of a stream whose inline reservations only compare against a cached
 * limit. When a reservation passes that limit, the overflow handlers wrap the side to the buffer's
 * start, refresh the limit from the other side's published position, and spin or sleep until the
 * range fits. Publishing is a separate step: written bytes stay unseen, and read bytes stay
 * occupied, until it happens. Both sides must reserve the same sizes in the same order, because
 * wraps and padding are not recorded in the stream.
 */
#include "Runtime/Foundation/Threads/ThreadedStreamBuffer.h"

#include "Runtime/Foundation/Jobs/AtomicContainers.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Threads/HighResolutionTimer.h"
#include "Runtime/Foundation/Threads/Semaphore.h"

#include <algorithm>

namespace
{
// Divides, so the alignment need not be a power of two, but it must not be 0. Rounding 5 up to a
// multiple of 4 gives (5 + 3) / 4 * 4 = 8.
std::uint64_t RoundUp(std::uint64_t value, std::uint64_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

double SecondsSince(std::uint64_t startTicks)
{
    return double(TicksToNanoseconds(GetElapsedTicks(startTicks))) * 1e-9;
}

// Clears a waiting flag that is set and releases that side's semaphore; false when the
// flag was not set (nobody sleeps, or someone else woke it).
bool WakeIfWaiting(std::atomic<int>& flag, Semaphore* semaphore)
{
    int expected = 1;
    // Both sides may try to clear the same flag; the exchange lets one of them win, so each set
    // flag yields one release and no spare count is left to end a later sleep early.
    if (!flag.compare_exchange_strong(expected, 0))
        return false;
    if (semaphore != nullptr)
        semaphore->Signal();
    return true;
}
} // namespace

// Frees nothing, so Destroy releases the memory first. Spin count, grow step and hooks are reset
// too, and since Create and CreateReadOnly begin with Destroy, settings must be made after them.
void ThreadedStreamBuffer::ResetFields()
{
    m_Shared.mode = kModeReadOnly;
    m_Shared.buffer = nullptr;
    m_Shared.bufferSize = 0;
    m_Shared.growStep = kDefaultGrowStep;
    m_Shared.spinCount = kDefaultSpinCount;
    m_Shared.writerSemaphore = nullptr;
    m_Shared.readerSemaphore = nullptr;
    m_Shared.writerWaiting.store(0);
    m_Shared.readerWaiting.store(0);
    m_Shared.totalReaderWait = 0.0;
    m_Shared.totalWriterWait = 0.0;
    m_Shared.readerWaitHook = nullptr;
    m_Shared.writerWaitHook = nullptr;
    m_Shared.readerIdleHook = nullptr;
    m_Shared.writerSleeps = 0;
    m_Shared.readerSleeps = 0;
    m_Published.read.store(0);
    m_Published.write.store(0);
    m_Reader = Side();
    m_Writer = Side();
}

bool ThreadedStreamBuffer::Create(Mode mode, std::uint32_t size)
{
    Destroy();
    m_Shared.mode = mode;
    if (size > 0)
    {
        m_Shared.buffer = static_cast<std::uint8_t*>(
            malloc_internal(size, 64, kMemUtility, kAllocateOptionNone, __FILE__, __LINE__));
        if (m_Shared.buffer == nullptr)
        {
            ErrorString("ThreadedStreamBuffer: the stream's buffer could not be allocated.");
            ResetFields();
            return false;
        }
    }
    m_Shared.bufferSize = size;
    // The writer may fill the empty buffer at once; the reader's limit stays 0, so its first read
    // looks up the published write position.
    m_Writer.limit = size;
    if (mode == kModeThreaded)
    {
        m_Shared.writerSemaphore = new (kMemUtility, false, 16, __FILE__, __LINE__) Semaphore();
        m_Shared.readerSemaphore = new (kMemUtility, false, 16, __FILE__, __LINE__) Semaphore();
    }
    return true;
}

// The bytes are borrowed: mode 1 keeps Destroy from freeing them, and they must outlive their use
// here. The writer's limit stays 0, so a write of even one byte reaches HandleWriteOverflow and is
// refused.
void ThreadedStreamBuffer::CreateReadOnly(const void* memory, std::uint32_t size)
{
    Destroy();
    m_Shared.mode = kModeReadOnly;
    m_Shared.buffer = static_cast<std::uint8_t*>(const_cast<void*>(memory));
    m_Shared.bufferSize = size;
    m_Reader.limit = size;
    m_Published.write.store(size);
}

// Keeps the buffer at the size it has grown to. Replay is bounded by the published position, so a
// recording must be published before it is read.
void ThreadedStreamBuffer::ResetGrowable()
{
    m_Reader = Side();
    m_Writer = Side();
    m_Writer.limit = m_Shared.bufferSize;
    m_Published.read.store(0);
    m_Published.write.store(0);
}

void ThreadedStreamBuffer::Destroy()
{
    if (m_Shared.mode != kModeReadOnly && m_Shared.buffer != nullptr)
        free_alloc_internal(m_Shared.buffer, kMemUtility);
    if (m_Shared.writerSemaphore != nullptr)
        delete_internal(m_Shared.writerSemaphore, kMemUtility);
    if (m_Shared.readerSemaphore != nullptr)
        delete_internal(m_Shared.readerSemaphore, kMemUtility);
    ResetFields();
}

void ThreadedStreamBuffer::SendWriteSignal()
{
    PublishWritePosition();
    // The position must be visible before the flag is tested. In the other order a reader could
    // set its flag between the two steps, find the old position and sleep through this
    // publication.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    WakeIfWaiting(m_Shared.readerWaiting, m_Shared.readerSemaphore);
}

void ThreadedStreamBuffer::PublishWritePosition()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_Published.write.store(m_Writer.base + m_Writer.position, std::memory_order_seq_cst);
}

// Gives the bytes read so far back to the writer, which may overwrite them at once: pointers from
// GetReadDataPointer must no longer be used after this.
void ThreadedStreamBuffer::SendReadSignal()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_Published.read.store(m_Reader.base + m_Reader.position, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    WakeIfWaiting(m_Shared.writerWaiting, m_Shared.writerSemaphore);
}

void ThreadedStreamBuffer::WakeReader()
{
    WakeIfWaiting(m_Shared.readerWaiting, m_Shared.readerSemaphore);
}

bool ThreadedStreamBuffer::HasData() const
{
    // The signed difference matters once the reader has wrapped ahead of the writer: with base 64,
    // position 0 and 60 published it is -4, not a huge unsigned number.
    return std::int64_t(m_Published.write.load(std::memory_order_acquire) - m_Reader.base -
                        m_Reader.position) > 0;
}

std::uint64_t ThreadedStreamBuffer::GetCurrentSize() const
{
    return m_Shared.mode == kModeGrowable ? m_Writer.position : m_Shared.bufferSize;
}

// Both arguments are updated when the range moves to the buffer's start, so the caller must use
// them afterwards. On false the writer's position is unchanged.
bool ThreadedStreamBuffer::HandleWriteOverflow(std::uint64_t& start, std::uint64_t& end)
{
    if (m_Shared.mode == kModeGrowable)
    {
        // With a step of 8192, a full 1000-byte buffer grows to 9192 for a 100-byte request and to
        // 11000 for one of 10000. The 64-bit sum cannot wrap before the 4 GB check.
        const std::uint64_t grown =
            std::uint64_t(m_Shared.bufferSize) + std::max<std::uint64_t>(end - start, m_Shared.growStep);
        if (grown > 0xffffffffu)
        {
            ErrorString("ThreadedStreamBuffer: a recording cannot grow beyond 4 GB.");
            return false;
        }
        // The buffer may move, so pointers from earlier reservations are invalid after a growth.
        void* buffer = realloc_internal(m_Shared.buffer, std::size_t(grown), 16, kMemUtility,
                                        kAllocateOptionNone, __FILE__, __LINE__);
        if (buffer == nullptr)
        {
            ErrorString("ThreadedStreamBuffer: the recording buffer could not grow.");
            return false;
        }
        m_Shared.buffer = static_cast<std::uint8_t*>(buffer);
        m_Shared.bufferSize = std::uint32_t(grown);
        m_Writer.limit = grown;
        return true;
    }
    const std::uint64_t size = m_Shared.bufferSize;
    if (m_Shared.mode != kModeThreaded || end - start > size)
    {
        // A read-only view takes no writes; a request larger than the ring would wait
        // for room that never comes.
        ErrorString("ThreadedStreamBuffer: the write does not fit the stream.");
        return false;
    }
    // A range is never split across the end. In a 64-byte ring, 8 bytes at offset 60 would end at
    // 68, so the last 4 bytes are skipped and the range becomes 0 to 8, with the base 64 higher.
    if (end > size)
    {
        end -= start;
        start = 0;
        m_Writer.base += size;
        m_Writer.position = 0;
    }
    std::uint32_t spins = 0;
    bool slept = false;
    for (;;)
    {
        const std::uint64_t publishedRead = m_Published.read.load(std::memory_order_acquire);
        // Room is the offset the writer may fill up to in its current lap. With size 64 and base
        // 64, a published read position of 4 gives 4, so a range ending at 8 waits. A reader more
        // than a lap behind gives a negative value, clamped to 0.
        const std::int64_t room = std::int64_t(publishedRead + size - m_Writer.base);
        m_Writer.limit =
            std::uint64_t(std::min<std::int64_t>(std::max<std::int64_t>(room, 0), std::int64_t(size)));
        if (end <= m_Writer.limit)
            return true;
        if (!slept && spins < m_Shared.spinCount)
        {
            ++spins;
            CpuPause();
            continue;
        }
        // The flag is set before the position is looked at again, so a reader publishing in
        // between either sees the flag or is noticed here. In the second case the writer releases
        // its own semaphore, and the wait below returns at once.
        m_Shared.writerWaiting.store(1, std::memory_order_seq_cst);
        if (m_Published.read.load(std::memory_order_seq_cst) != publishedRead)
            WakeIfWaiting(m_Shared.writerWaiting, m_Shared.writerSemaphore);
        // PublishWritePosition may have left the reader asleep with data ready; without this wake
        // both sides could sleep.
        WakeIfWaiting(m_Shared.readerWaiting, m_Shared.readerSemaphore);
        if (m_Shared.writerWaitHook != nullptr)
            m_Shared.writerWaitHook(true);
        const std::uint64_t startTicks = GetHighResolutionTicks();
        m_Shared.writerSemaphore->WaitForSignal();
        m_Shared.totalWriterWait += SecondsSince(startTicks);
        ++m_Shared.writerSleeps;
        if (m_Shared.writerWaitHook != nullptr)
            m_Shared.writerWaitHook(false);
        slept = true;
    }
}

bool ThreadedStreamBuffer::HandleReadOverflow(std::uint64_t& start, std::uint64_t& end)
{
    const std::uint64_t size = m_Shared.bufferSize;
    if (end - start > size)
    {
        ErrorString("ThreadedStreamBuffer: the read is larger than the stream.");
        return false;
    }
    // Repeats the writer's wrap, which works only if the same size is requested: asking for 4
    // bytes where the writer skipped the last 4 for an 8-byte value would return the gap.
    if (m_Shared.mode == kModeThreaded && end > size)
    {
        end -= start;
        start = 0;
        m_Reader.base += size;
        m_Reader.position = 0;
    }
    std::uint32_t spins = 0;
    bool slept = false;
    for (;;)
    {
        const std::uint64_t publishedWrite = m_Published.write.load(std::memory_order_acquire);
        const std::int64_t available = std::int64_t(publishedWrite - m_Reader.base);
        m_Reader.limit =
            std::uint64_t(std::min<std::int64_t>(std::max<std::int64_t>(available, 0), std::int64_t(size)));
        if (end <= m_Reader.limit)
            return true;
        if (m_Shared.mode != kModeThreaded)
        {
            // A view or a recording has nobody who could still write: reading past its
            // end is an error, not a wait.
            ErrorString("ThreadedStreamBuffer: read past the end of the recorded data.");
            return false;
        }
        // Runs on every round that lacks data, also between spins. True restarts the spin count,
        // putting off the sleep.
        if (m_Shared.readerIdleHook != nullptr && m_Shared.readerIdleHook())
        {
            spins = 0;
            slept = false;
        }
        if (!slept && spins < m_Shared.spinCount)
        {
            ++spins;
            CpuPause();
            continue;
        }
        // The same handshake as the writer's: flag first, then a second look at the position.
        m_Shared.readerWaiting.store(1, std::memory_order_seq_cst);
        if (m_Published.write.load(std::memory_order_seq_cst) != publishedWrite)
            WakeIfWaiting(m_Shared.readerWaiting, m_Shared.readerSemaphore);
        WakeIfWaiting(m_Shared.writerWaiting, m_Shared.writerSemaphore);
        if (m_Shared.readerWaitHook != nullptr)
            m_Shared.readerWaitHook(true);
        const std::uint64_t startTicks = GetHighResolutionTicks();
        m_Shared.readerSemaphore->WaitForSignal();
        m_Shared.totalReaderWait += SecondsSince(startTicks);
        ++m_Shared.readerSleeps;
        if (m_Shared.readerWaitHook != nullptr)
            m_Shared.readerWaitHook(false);
        slept = true;
    }
}

// Writes a size word, then each chunk padded and followed by a marker. Ten bytes with alignment 4
// and chunk size 4 take 4 + 3 * (4 + 4) = 28 bytes. Publishing after each chunk lets a record be
// larger than the ring.
void ThreadedStreamBuffer::WriteStreamingData(const void* source, std::uint32_t size, std::uint32_t alignment,
                                              std::uint32_t chunkSize)
{
    const std::uint32_t padTo = std::max<std::uint32_t>(alignment, 4);
    if (chunkSize == 0)
        chunkSize = GetLargestDirectWrite();
    WriteValueType<std::uint32_t>(size);
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(source);
    std::uint32_t done = 0;
    while (done < size)
    {
        const std::uint32_t chunk = std::min(chunkSize, size - done);
        // With alignment 16 and position 20, a 5-byte chunk starts at 32 and ends at 48. If it
        // wraps it starts at 0, which suits any alignment.
        std::uint64_t start = alignment > 4 ? RoundUp(m_Writer.position, alignment) : m_Writer.position;
        std::uint64_t end = start + RoundUp(chunk, padTo);
        if (end > m_Writer.limit && !HandleWriteOverflow(start, end))
            return;
        m_Writer.position = end;
        std::memcpy(m_Shared.buffer + start, bytes + done, chunk);
        WriteValueType<std::uint32_t>(kStreamingMarker);
        SendWriteSignal();
        done += chunk;
    }
    // An empty record never enters the loop, so this is what publishes its size word.
    SendWriteSignal();
}

// Alignment and chunk size must equal the writer's, since the stream records neither. After a
// false result, words already taken stay consumed and the destination may be partly filled.
bool ThreadedStreamBuffer::ReadStreamingData(void* destination, std::uint32_t size, std::uint32_t alignment,
                                             std::uint32_t chunkSize)
{
    const std::uint32_t padTo = std::max<std::uint32_t>(alignment, 4);
    if (chunkSize == 0)
        chunkSize = GetLargestDirectWrite();
    std::uint32_t recorded = 0;
    if (!ReadValueType(recorded))
        return false;
    if (recorded != size)
    {
        ErrorString("ThreadedStreamBuffer: a streamed record's size does not match the size read.");
        return false;
    }
    std::uint8_t* bytes = static_cast<std::uint8_t*>(destination);
    std::uint32_t done = 0;
    while (done < size)
    {
        const std::uint32_t chunk = std::min(chunkSize, size - done);
        std::uint64_t start = alignment > 4 ? RoundUp(m_Reader.position, alignment) : m_Reader.position;
        std::uint64_t end = start + RoundUp(chunk, padTo);
        if (end > m_Reader.limit && !HandleReadOverflow(start, end))
            return false;
        m_Reader.position = end;
        if (bytes != nullptr)
            std::memcpy(bytes + done, m_Shared.buffer + start, chunk);
        std::uint32_t marker = 0;
        if (!ReadValueType(marker) || marker != kStreamingMarker)
        {
            ErrorString("ThreadedStreamBuffer: a streamed chunk does not end with its marker.");
            return false;
        }
        // Only after the copy may the writer reuse the chunk's room, which it may be waiting for
        // to send the next one.
        SendReadSignal();
        done += chunk;
    }
    return true;
}
