#pragma once
// Two dynamic heaps behind one allocator: the main thread allocates from a heap that takes
// no lock, every other thread from a thread-safe heap. Small requests go to the bucket
// allocator first. A main-heap block freed by another thread is queued and freed by the
// main thread at its next allocation from this allocator or at the frame's maintenance.

#include "Runtime/Foundation/Memory/BaseAllocator.h"
#include "Runtime/Foundation/Memory/ThreadBlockCache.h"

class BucketAllocator;
class DynamicHeapAllocator;

class DualThreadAllocator final : public BaseAllocator, private ThreadBlockCacheOwner
{
public:
    static constexpr size_t kInitialQueueCapacity = 128;
    // With the thread cache on: pool blocks up to this size freed on the thread whose heap
    // holds them are kept for that thread's next request of the same block size, up to 8 KB
    // of each size (at least 4 and at most 64 blocks), so at most about 500 KB per thread.
    static constexpr size_t kMaxCachedBlockSize = 1000;

    DualThreadAllocator(const char* name, BucketAllocator* bucket, DynamicHeapAllocator* mainHeap,
                        DynamicHeapAllocator* threadHeap);
    ~DualThreadAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override { TryDeallocate(p); }
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    bool CheckIntegrity() override;
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    size_t GetUsedBytes() const override;
    size_t GetReservedBytes() const override;
    size_t GetOverheadBytes() const override;
    size_t GetPeakUsedBytes() const override;
    size_t GetAllocationCount() const override;

    // Turns on the per-thread free lists (ThreadBlockCache.h) for the heaps' small pool
    // blocks: the memory manager's set has them. A main-heap block freed on another thread is
    // still queued for the main thread; the figures leave cached blocks out.
    void EnableThreadCache();
    bool HasThreadCache() const { return m_Cache.IsValid(); }

    DynamicHeapAllocator* GetMainHeap() const { return m_MainHeap; }
    DynamicHeapAllocator* GetThreadHeap() const { return m_ThreadHeap; }
    // Queued blocks and the queue's capacity (0 when no queue exists).
    size_t GetQueuedCount() const;
    size_t GetQueueCapacity() const;

private:
    struct DeferredFreeQueue;

    DynamicHeapAllocator* CurrentHeap() const;
    DynamicHeapAllocator* OtherHeap() const;
    void* AllocateSlow(size_t size, size_t align);
    bool TryDeallocateSlow(void* p);
    void EnsureQueue();
    void FlushQueue();
    void ReturnCachedBlocks(ThreadBlockCache& cache) override;
    size_t CachedBlockSize(int c) const override { return c > 0 ? size_t(c) * 16 - 8 : 0; }

    BucketAllocator* m_Bucket;
    DynamicHeapAllocator* m_MainHeap;
    DynamicHeapAllocator* m_ThreadHeap;
    DeferredFreeQueue* m_Queue = nullptr;
    ThreadBlockCache::Handle m_Cache;
};
