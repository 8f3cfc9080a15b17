#include "Runtime/Foundation/Jobs/RecordRingBuffer.h"

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Threads/Thread.h"

#include <algorithm>
#include <cstring>

bool RecordRingBuffer::Create(std::uint32_t size)
{
    Destroy();
    if (size < 8 || (size & (size - 1)) != 0)
        return false;
    m_Buffer = static_cast<std::uint8_t*>(
        malloc_internal(size, 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__));
    if (m_Buffer == nullptr)
        return false;
    m_BufferEnd = m_Buffer + size;
    m_Size = size;
    m_Read.store(0);
    m_Commit.store(0);
    m_Reserve.store(0);
    return true;
}

void RecordRingBuffer::Destroy()
{
    if (m_Buffer != nullptr)
        free_alloc_internal(m_Buffer, kMemThread);
    m_Buffer = m_BufferEnd = nullptr;
    m_Size = 0;
}

void* RecordRingBuffer::Reserve(std::uint32_t length)
{
    if (m_Buffer == nullptr)
        return nullptr;
    const std::uint64_t bytes = 4 + ((std::uint64_t(length) + 3u) & ~std::uint64_t(3));
    // A record as large as the ring could never be placed: the reserve position may not
    // catch up with the read position.
    if (bytes >= m_Size)
        return nullptr;
    std::uint32_t r = m_Reserve.load(std::memory_order_acquire);
    for (;;)
    {
        const std::uint32_t c = m_Read.load(std::memory_order_acquire);
        const std::uint64_t end = r + bytes;
        const std::uint32_t wrapped = std::uint32_t(end & (m_Size - 1));
        if (r < c)
        {
            if (end >= c)
                return nullptr;
        }
        else if (end != wrapped && wrapped >= c)
            return nullptr;
        if (m_Reserve.compare_exchange_weak(r, wrapped, std::memory_order_acq_rel, std::memory_order_acquire))
        {
            std::memcpy(m_Buffer + r, &length, 4);
            return m_Buffer + r;
        }
    }
}

void RecordRingBuffer::CopyIn(std::uint32_t offset, const void* data, std::uint32_t bytes)
{
    const std::uint32_t first = std::min(bytes, m_Size - offset);
    std::memcpy(m_Buffer + offset, data, first);
    if (first < bytes)
        std::memcpy(m_Buffer, static_cast<const std::uint8_t*>(data) + first, bytes - first);
}

void RecordRingBuffer::CopyOut(std::uint32_t offset, void* data, std::uint32_t bytes) const
{
    const std::uint32_t first = std::min(bytes, m_Size - offset);
    std::memcpy(data, m_Buffer + offset, first);
    if (first < bytes)
        std::memcpy(static_cast<std::uint8_t*>(data) + first, m_Buffer, bytes - first);
}

void RecordRingBuffer::Commit(void* record, const void* data, std::uint32_t length)
{
    const std::uint32_t offset = std::uint32_t(static_cast<std::uint8_t*>(record) - m_Buffer);
    if (data != nullptr && length > 0)
        CopyIn((offset + 4) & (m_Size - 1), data, length);
    const std::uint32_t next = std::uint32_t((offset + std::uint64_t(RecordBytes(length))) & (m_Size - 1));
    // Earlier reservations commit first, so records appear in reservation order.
    for (;;)
    {
        std::uint32_t expected = offset;
        if (m_Commit.compare_exchange_weak(expected, next, std::memory_order_acq_rel,
                                           std::memory_order_acquire))
            return;
        Thread::Sleep(0.000001);
    }
}

bool RecordRingBuffer::Read(void* destination, std::uint32_t* lengthOut)
{
    const std::uint32_t r = m_Read.load(std::memory_order_relaxed);
    if (m_Buffer == nullptr || r == m_Commit.load(std::memory_order_acquire))
        return false;
    std::uint32_t length = 0;
    std::memcpy(&length, m_Buffer + r, 4);
    if (length > 0 && destination != nullptr)
        CopyOut((r + 4) & (m_Size - 1), destination, length);
    if (lengthOut != nullptr)
        *lengthOut = length;
    m_Read.store(std::uint32_t((r + std::uint64_t(RecordBytes(length))) & (m_Size - 1)),
                 std::memory_order_release);
    return true;
}
