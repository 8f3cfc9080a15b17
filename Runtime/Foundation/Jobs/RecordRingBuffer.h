#pragma once
// A ring of length-prefixed byte records with many producers and one consumer. A record is
// a 4-byte length L and L bytes of data; it takes 4 + (L rounded up to 4) bytes and may
// wrap around the buffer end. Producers reserve room with a compare-and-swap on the
// reserve position, fill it and commit in reservation order, so the consumer sees records
// in the order they were reserved. The positions are atomics of the same kind the other
// lock-free containers use; no operation allocates or locks.

#include <atomic>
#include <cstdint>

class RecordRingBuffer
{
public:
    RecordRingBuffer() = default;
    ~RecordRingBuffer() { Destroy(); }
    RecordRingBuffer(const RecordRingBuffer&) = delete;
    RecordRingBuffer& operator=(const RecordRingBuffer&) = delete;

    // Allocates a buffer of size bytes (a power of two, at least 8) under kMemThread;
    // false for another size or when the allocation fails.
    bool Create(std::uint32_t size);
    void Destroy();

    // Reserves a record of length bytes and writes the length; returns the record's
    // address, or null when it does not fit now (or could never fit the ring).
    void* Reserve(std::uint32_t length);
    // Writes the data (when given and length > 0) after the length word, waits until every
    // earlier record is committed, then makes this one visible.
    void Commit(void* record, const void* data, std::uint32_t length);
    // Single consumer: copies the next record's L data bytes to destination (which holds
    // at least that many) and passes L back; false when no committed record is waiting.
    bool Read(void* destination, std::uint32_t* lengthOut = nullptr);

    std::uint32_t GetSize() const { return m_Size; }
    std::uint32_t GetReservePosition() const { return m_Reserve.load(std::memory_order_acquire); }
    std::uint32_t GetReadPosition() const { return m_Read.load(std::memory_order_acquire); }
    std::uint32_t GetCommitPosition() const { return m_Commit.load(std::memory_order_acquire); }

    static std::uint32_t RecordBytes(std::uint32_t length) { return 4 + ((length + 3u) & ~3u); }

private:
    void CopyIn(std::uint32_t offset, const void* data, std::uint32_t bytes);
    void CopyOut(std::uint32_t offset, void* data, std::uint32_t bytes) const;

    std::uint8_t* m_Buffer = nullptr;
    std::uint8_t* m_BufferEnd = nullptr;
    std::uint32_t m_Size = 0;
    std::atomic<std::uint32_t> m_Read{0};
    std::atomic<std::uint32_t> m_Commit{0};
    std::atomic<std::uint32_t> m_Reserve{0};
};
