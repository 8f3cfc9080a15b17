#pragma once
// A thread's temporary allocator: one system block used as a stack. Freeing the newest
// block (and the freed blocks below it) gives memory back at once; a block freed below the
// top is only marked. Requests that do not fit overflow into the allocator of
// kMemTempJobAlloc; after an overflow the block grows between frames. Used only by its
// thread; it takes no lock.
//
// Per-allocation header (64-bit), the 16 bytes just below the user address: at -16 the
// previous top (the user address of the allocation below, or null), at -8 the word
// (size * 2) | freed.

#include "Runtime/Foundation/Memory/BaseAllocator.h"

class StackAllocator : public BaseAllocator
{
public:
    static constexpr size_t kHeaderSize = 16;

    StackAllocator(size_t blockSize, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override { TryDeallocate(p); }
    // False for a pointer that is neither a block of this stack nor an overflow block.
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    void FrameMaintenance(bool cleanup) override;

    // Moves the stack to a system block of the new size. Only an empty stack moves (live
    // blocks would be left behind); false otherwise or when the block cannot be obtained.
    bool ResizeBlock(size_t size);

    size_t GetBlockSize() const { return m_BlockSize; }
    bool IsEmpty() const { return m_Top == nullptr; }
    size_t GetCurrentOverflow() const { return m_CurrentOverflow; }
    size_t GetPeakOverflow() const { return m_PeakOverflow; }

    // The next block size after an overflow: the first of 1, 2, 4, ... 2 MiB, then steps of
    // 1 MiB, that is not below `needed`.
    static size_t GrownBlockSize(size_t needed);

private:
    bool InBlock(const void* p) const
    {
        const char* c = static_cast<const char*>(p);
        return m_Block != nullptr && c >= m_Block && c < m_Block + m_BlockSize;
    }
    char* FreeStart() const;

    char* m_Block = nullptr;
    size_t m_BlockSize = 0;
    char* m_Top = nullptr;
    std::uint64_t m_CurrentOverflow = 0;
    std::uint64_t m_PeakOverflow = 0;
};
