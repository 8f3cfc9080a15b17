/*
 * Hands out equal-sized blocks from a free list whose links lie inside the free blocks themselves.
 * Allocate pops the head and Deallocate pushes onto it; when the list is empty, AllocNewBubble
 * obtains a bubble, records it in a pointer array and chains its blocks. ReleaseBubbles walks that
 * array to give the memory back, which invalidates blocks still in use. Separately, a static list
 * owns the registered pools, and the startup registrar's two callbacks create and destroy it.
 */
#include "Runtime/Foundation/Memory/MemoryPool.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"

#include <cstdio>
#include <cstring>

MemoryPool::PoolList* MemoryPool::s_MemoryPools = nullptr;

namespace
{
void StaticInitializeMemoryPools(void*)
{
    MemoryPool::StaticInitialize();
}

void StaticDestroyMemoryPools(void*)
{
    MemoryPool::StaticDestroy();
}

// The static pool list is created at run-time initialisation and released at clean-up.
StartupCallbackRegistrar s_MemoryPoolRegistrar(&StaticInitializeMemoryPools, &StaticDestroyMemoryPools, 0);
} // namespace

namespace
{
// Blocks need not be pointer-aligned (a 20-byte block keeps its size), so the link is
// copied rather than dereferenced.
inline void* ReadLink(const void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof(next));
    return next;
}

inline void WriteLink(void* block, void* next)
{
    std::memcpy(block, &next, sizeof(next));
}

// Appends to an array of pointers whose capacity doubles, starting from 1. False when the
// storage cannot grow (the array is then unchanged).
bool AppendPointer(void**& items, size_t& count, size_t& capacity, void* item, MemLabelId label)
{
    if (count == capacity)
    {
        size_t newCapacity = capacity == 0 ? 1 : capacity * 2;
        void* grown = realloc_internal(items, newCapacity * sizeof(void*), 16, label,
                                       kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        // The caller's pointer and capacity are replaced only after success, so a failed growth
        // leaves the old array usable.
        if (grown == nullptr)
            return false;
        items = static_cast<void**>(grown);
        capacity = newCapacity;
    }
    items[count++] = item;
    return true;
}
} // namespace

MemoryPool::MemoryPool(bool, const char*, size_t blockSize, size_t bubbleSize, MemLabelId label,
                       size_t alignment)
    : m_BlockSize(blockSize < size_t(kFreeListLinkSize) ? size_t(kFreeListLinkSize) : blockSize),
      m_Bubbles(nullptr), m_BubbleCount(0), m_BubbleCapacity(0), m_HeadOfFreeList(nullptr),
      m_AllocateMemoryAutomatically(true), m_Alignment(alignment), m_Label(label)
{
    // A bubble always holds at least one block: a block larger than the bubble would
    // otherwise be handed out past the bubble's end.
    size_t bubble = bubbleSize < m_BlockSize ? m_BlockSize : bubbleSize;
    // With 20-byte blocks and a requested bubble of 5,000 bytes, the bubble becomes 8,192 bytes
    // and holds 409 blocks; the last 12 bytes stay unused.
    m_BubbleSize = (bubble + kBubbleGranularity - 1) / kBubbleGranularity * kBubbleGranularity;
    m_BlocksPerBubble = m_BubbleSize / m_BlockSize;
}

MemoryPool::~MemoryPool()
{
    DeallocateAll();
}

void* MemoryPool::Allocate()
{
    return Allocate(m_BlockSize);
}

void* MemoryPool::Allocate(size_t requestedSize)
{
    // A smaller request still takes a whole block.
    if (requestedSize > m_BlockSize)
    {
        char message[128];
        std::snprintf(message, sizeof(message),
                      "requested larger amount than block size! requested: %d, blocksize: %d",
                      int(requestedSize), int(m_BlockSize));
        ErrorString(message);
        return nullptr;
    }
    if (m_HeadOfFreeList == nullptr)
        AllocNewBubble();
    // AllocNewBubble reports nothing back. The list is still empty when automatic growth is off or
    // memory ran out, so the head is tested again.
    if (m_HeadOfFreeList == nullptr)
        return nullptr;
    void* block = m_HeadOfFreeList;
    // The link must be read now, because the caller may overwrite the block's first bytes.
    m_HeadOfFreeList = ReadLink(block);
    return block;
}

void MemoryPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    // The link overwrites the start of the block, so its contents are lost at once. The block must
    // come from this pool and not be free already. The last block freed is the next one handed
    // out.
    WriteLink(block, m_HeadOfFreeList);
    m_HeadOfFreeList = block;
}

void MemoryPool::AllocNewBubble()
{
    if (!m_AllocateMemoryAutomatically)
        return;
    char* bubble =
        static_cast<char*>(malloc_internal(m_BubbleSize, m_Alignment, m_Label, 0, __FILE__, __LINE__));
    if (bubble == nullptr || !AppendPointer(m_Bubbles, m_BubbleCount, m_BubbleCapacity, bubble, m_Label))
    {
        // Reached also when the bubble exists but could not be recorded. It has to go back here,
        // since ReleaseBubbles finds only recorded bubbles.
        free_alloc_internal(bubble, m_Label);
        ErrorString("out of memory!");
        return;
    }
    // Chain the blocks in address order; the last one continues with the former list.
    for (size_t i = 0; i + 1 < m_BlocksPerBubble; ++i)
        WriteLink(bubble + i * m_BlockSize, bubble + (i + 1) * m_BlockSize);
    // PreallocateMemory adds bubbles while free blocks remain; without this link those blocks
    // would be lost until the release.
    WriteLink(bubble + (m_BlocksPerBubble - 1) * m_BlockSize, m_HeadOfFreeList);
    m_HeadOfFreeList = bubble;
}

void MemoryPool::PreallocateMemory(size_t bytes)
{
    // The count is the whole quotient plus one. With 4,096 usable bytes in a bubble, 0 bytes gives
    // one bubble, 4,096 gives two and 10,000 gives three.
    size_t bubbles = bytes / (m_BlocksPerBubble * m_BlockSize) + 1;
    bool automatically = m_AllocateMemoryAutomatically;
    // AllocNewBubble does nothing while automatic growth is off, so the switch is forced on for
    // the loop and then restored. A pool with growth off can thus still be filled in advance.
    m_AllocateMemoryAutomatically = true;
    for (size_t i = 0; i < bubbles; ++i)
        AllocNewBubble();
    m_AllocateMemoryAutomatically = automatically;
}

void MemoryPool::ReleaseBubbles()
{
    for (size_t i = 0; i < m_BubbleCount; ++i)
        free_alloc_internal(m_Bubbles[i], m_Label);
    free_alloc_internal(m_Bubbles, m_Label);
    // Back to the empty state: the pool can allocate again, and the destructor finds no bubbles
    // left after an earlier DeallocateAll.
    m_Bubbles = nullptr;
    m_BubbleCount = 0;
    m_BubbleCapacity = 0;
    m_HeadOfFreeList = nullptr;
}

void MemoryPool::DeallocateAll()
{
    ReleaseBubbles();
}

void MemoryPool::StaticInitialize()
{
    // The list may already hold pools, because RegisterStaticMemoryPool creates it on demand.
    if (s_MemoryPools != nullptr)
        return;
    s_MemoryPools = static_cast<PoolList*>(
        malloc_internal(sizeof(PoolList), 16, MemLabelId(kMemPoolAllocId), 0, __FILE__, __LINE__));
    if (s_MemoryPools != nullptr)
        *s_MemoryPools = PoolList{nullptr, 0, 0};
}

void MemoryPool::RegisterStaticMemoryPool(MemoryPool* pool)
{
    // A pool created before the list exists still gets registered.
    if (s_MemoryPools == nullptr)
        StaticInitialize();
    if (s_MemoryPools == nullptr || pool == nullptr)
        return;
    // The helper works on a local copy of the array pointer, which is stored back only on success.
    // After a failure the pool is not listed, so StaticDestroy will not release it.
    void** items = reinterpret_cast<void**>(s_MemoryPools->pools);
    if (AppendPointer(items, s_MemoryPools->count, s_MemoryPools->capacity, pool,
                      MemLabelId(kMemPoolAllocId)))
        s_MemoryPools->pools = reinterpret_cast<MemoryPool**>(items);
    else
        ErrorString("out of memory!");
}

void MemoryPool::StaticDestroy()
{
    if (s_MemoryPools == nullptr)
        return;
    for (size_t i = 0; i < s_MemoryPools->count; ++i)
    {
        MemoryPool* pool = s_MemoryPools->pools[i];
        // The destructor runs first because it needs the pool's own fields to release the bubbles;
        // only then is the storage freed.
        pool->~MemoryPool();
        free_alloc_internal(pool, MemLabelId(kMemPoolAllocId));
    }
    free_alloc_internal(s_MemoryPools->pools, MemLabelId(kMemPoolAllocId));
    free_alloc_internal(s_MemoryPools, MemLabelId(kMemPoolAllocId));
    // A later StaticInitialize or registration can then build a new list.
    s_MemoryPools = nullptr;
}
