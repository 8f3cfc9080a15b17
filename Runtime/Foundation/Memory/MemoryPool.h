#pragma once
// Fixed-size blocks carved from larger "bubbles" and chained in a free list. Bubbles are
// released only all together. A pool takes no lock: its owner serialises use.

#include "Runtime/Foundation/Memory/MemLabels.h"

class MemoryPool
{
public:
    // The flag and the name have no effect. Block size is raised to hold the free-list
    // link; the bubble size is rounded up to a multiple of 4,096 (and to at least one block).
    MemoryPool(bool threadCheck, const char* name, size_t blockSize, size_t bubbleSize,
               MemLabelId label = MemLabelId(kMemPoolAllocId), size_t alignment = 16);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    enum
    {
        kBubbleGranularity = 4096,
        // A free block's first bytes hold the next free block's address.
        kFreeListLinkSize = sizeof(void*)
    };

    void* Allocate();
    void* Allocate(size_t requestedSize);
    void Deallocate(void* block);
    void DeallocateAll();
    void PreallocateMemory(size_t bytes);
    void SetAllocateMemoryAutomatically(bool allocateAutomatically)
    {
        m_AllocateMemoryAutomatically = allocateAutomatically;
    }

    size_t GetAllocatedBytes() const { return m_BubbleCount * m_BlocksPerBubble * m_BlockSize; }
    MemLabelId GetAllocLabel() const { return m_Label; }
    size_t GetBlockSize() const { return m_BlockSize; }
    size_t GetBubbleSize() const { return m_BubbleSize; }
    size_t GetBlocksPerBubble() const { return m_BlocksPerBubble; }
    size_t GetBubbleCount() const { return m_BubbleCount; }

    static void StaticInitialize();
    static void StaticDestroy();
    // Appends a pool (allocated under kMemPoolAlloc) to the list StaticDestroy releases.
    static void RegisterStaticMemoryPool(MemoryPool* pool);

    struct PoolList
    {
        MemoryPool** pools;
        size_t count;
        size_t capacity;
    };
    static PoolList* s_MemoryPools;

private:
    void AllocNewBubble();
    void ReleaseBubbles();

    size_t m_BlockSize;
    size_t m_BubbleSize;
    size_t m_BlocksPerBubble;
    void** m_Bubbles;
    size_t m_BubbleCount;
    size_t m_BubbleCapacity;
    void* m_HeadOfFreeList;
    bool m_AllocateMemoryAutomatically;
    size_t m_Alignment;
    MemLabelId m_Label;
};
