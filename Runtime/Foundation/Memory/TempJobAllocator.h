#pragma once
// A lock-free bump allocator over a set of large blocks that any thread may use and free
// into. A block is reused as soon as all its allocations are freed. Requests it cannot
// hold go to kMemTempOverflow.
//
// Per-allocation header (64-bit), the 24 bytes just below the user address: at -24 the
// requested size; at -16 the word (distance from the start of the reserved span to the
// user address) * 512, OR (block index * 2) for a block allocation, OR 1 for an overflow
// allocation; at -4 the magic 0xCACEF00D while live, 0xCDCDCDCD once freed.

#include "Runtime/Foundation/Memory/BaseAllocator.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <atomic>

class TempJobAllocator : public BaseAllocator
{
public:
    static constexpr size_t kHeaderSize = 24;
    static constexpr std::uint32_t kLiveMagic = 0xCACEF00Du;
    static constexpr std::uint32_t kFreedMagic = 0xCDCDCDCDu;

    TempJobAllocator(size_t blockSize, int blockCapacity, const char* name);
    ~TempJobAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override { TryDeallocate(p); }
    // Frees a live block of this allocator. A block whose magic is not the live one (freed
    // already, or not a block of this allocator) is declined, so it is never freed twice or
    // written into.
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    size_t GetUsedBytes() const override;
    size_t GetReservedBytes() const override;

    int GetBlockCount() const { return m_BlockCount.load(); }
    int GetCurrentBlock() const { return m_Current.load(); }
    int GetOverflowCount() const { return m_OverflowCount.load(); }

private:
    struct Block
    {
        char* memory;
        std::atomic<size_t> fill;
        std::atomic<int> live;
    };

    bool MakeAnotherCurrent(int current);
    void Release(void* p);
    bool InBlocks(const void* p) const;
    bool IsOverflowBlock(const void* p) const;
    bool RememberOverflow(void* user);
    void ForgetOverflow(const void* user);

    size_t m_BlockSize;
    int m_Capacity;
    Block* m_Blocks;
    std::atomic<int> m_BlockCount{0};
    std::atomic<int> m_Current{-1};
    std::atomic<int> m_OverflowCount{0};
    Mutex m_Lock;
    // User addresses of the live overflow allocations (few: only requests beyond a block).
    mutable Mutex m_OverflowLock;
    void** m_OverflowPointers = nullptr;
    int m_OverflowCapacity = 0;
    int m_OverflowUsed = 0;
};
