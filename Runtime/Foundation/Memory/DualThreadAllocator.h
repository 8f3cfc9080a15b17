#pragma once
// Two dynamic heaps behind one allocator: the main thread allocates from a heap that takes
// no lock, every other thread from a thread-safe heap. Small requests go to the bucket
// allocator first. A main-heap block freed by another thread is queued and freed by the
// main thread at its next allocation from this allocator or at the frame's maintenance.

#include "Runtime/Foundation/Memory/BaseAllocator.h"
#include "Runtime/Foundation/Memory/BucketAllocator.h"
#include "Runtime/Foundation/Memory/DynamicHeapAllocator.h"
#include "Runtime/Foundation/Memory/ThreadBlockCache.h"

// Up to 8 KB of one block size in a thread's list, at least 4 and at most 64 blocks: a table,
// no division per free.
struct DualThreadCacheLimits
{
    std::uint8_t limit[ThreadBlockCache::kClassCount];
    constexpr DualThreadCacheLimits() : limit()
    {
        for (int c = 1; c < ThreadBlockCache::kClassCount; ++c)
        {
            size_t n = 8192 / (size_t(c) * 16 - 8);
            limit[c] = std::uint8_t(n < 4 ? 4 : (n > 64 ? 64 : n));
        }
    }
};
inline constexpr DualThreadCacheLimits kDualThreadCacheLimits{};

class DualThreadAllocator final : public BaseAllocator, private ThreadBlockCacheOwner
{
public:
    static constexpr size_t kInitialQueueCapacity = 128;
    // With the thread cache on: pool blocks up to this size freed on the thread whose heap
    // holds them are kept for that thread's next request of the same block size, up to 8 KB
    // of each size (at least 4 and at most 64 blocks), so at most about 500 KB per thread.
    static constexpr size_t kMaxCachedBlockSize = 1000;
    // The largest request whose block can be cached (its block is 1,000 bytes).
    static constexpr size_t kMaxCachedRequest = 992;

    DualThreadAllocator(const char* name, BucketAllocator* bucket, DynamicHeapAllocator* mainHeap,
                        DynamicHeapAllocator* threadHeap);
    ~DualThreadAllocator() override;

    // The common cases (a hit in the calling thread's lists) are inline and call nothing;
    // everything else goes to out-of-line paths that run the full order.
    void* Allocate(size_t size, size_t align) override
    {
        if (void* p = AllocateCached(size, align))
            return p;
        return AllocateSlow(size, align);
    }
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override { TryDeallocate(p); }
    bool TryDeallocate(void* p) override
    {
        if (DeallocateCached(p))
            return true;
        return TryDeallocateSlow(p);
    }

    // The thread-list halves of Allocate and TryDeallocate alone, for the memory manager's
    // label front, which keeps its own slow path: null / false when the calling thread's lists
    // cannot serve (the caller then runs Allocate / TryDeallocate).
    __attribute__((always_inline)) void* AllocateCached(size_t size, size_t align)
    {
        if (align > 16)
            return nullptr;
        if (m_BucketHit.CanServe(size, align))
            return m_BucketHit.AllocateCached(size);
        // The main thread's queue is flushed first (the slow path) when blocks wait in it.
        if (size > kMaxCachedRequest ||
            (m_QueuePending.load(std::memory_order_acquire) && IsAllocatorMainThread()))
            return nullptr;
        ThreadBlockCache* cache = ThreadBlockCache::Find(m_Cache);
        return cache != nullptr ? cache->Pop(CacheClass(CachedRequestBlockSize(size, align))) : nullptr;
    }
    // The rest of Allocate, for a caller whose AllocateCached of the same request has just
    // returned null on the calling thread: the bucket's thread list is not popped again.
    void* AllocateSlow(size_t size, size_t align);
    // AllocateSlow for the label front's miss, inline there: a request of 1 to
    // kMaxCachedRequest bytes at alignment 16 whose AllocateCached has just returned null, on
    // an allocator with the thread cache on. The common case calls only the heap: a request
    // that needs another call first (a bucket class with blocks left, blocks waiting in the
    // main thread's queue, no thread list made yet) runs AllocateSlow instead.
    __attribute__((always_inline)) void* AllocateAfterListMiss(size_t size)
    {
        if (size <= m_BucketHit.maxSize && !m_BucketHit.IsUsedUpAfterListMiss(size)) // maxSize 0: no bucket
            return AllocateSlow(size, 16);
        bool main = IsAllocatorMainThread();
        if (main && m_QueuePending.load(std::memory_order_acquire))
            return AllocateSlow(size, 16);
        ThreadBlockCache* cache = ThreadBlockCache::Find(m_Cache);
        if (__builtin_expect(cache == nullptr, 0))
            return AllocateSlow(size, 16);
        if (void* p = cache->Pop(CacheClass(CachedRequestBlockSize(size, 16))))
            return p;
        return (main ? m_MainHeap : m_ThreadHeap)->Allocate(size, 16);
    }
    __attribute__((always_inline)) bool DeallocateCached(void* p)
    {
        // A block of the bucket's later big blocks is neither the bucket's here nor a pool
        // block below: the slow path frees it.
        if (m_BucketHit.ContainsInFirstBlock(p)) // false for null
            return m_BucketHit.DeallocateCached(p);
        // Only a block of the calling thread's own heap is kept: a main-heap block freed on
        // another thread still goes through the queue (the slow path).
        DynamicHeapAllocator* current = IsAllocatorMainThread() ? m_MainHeap : m_ThreadHeap;
        size_t block = current != nullptr ? current->OwnedPoolBlockSize(p) : 0;
        if (!IsCacheable(block))
            return false;
        ThreadBlockCache* cache = ThreadBlockCache::Find(m_Cache);
        size_t c = CacheClass(block);
        return cache != nullptr && cache->Push(c, p, kDualThreadCacheLimits.limit[c]);
    }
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
    // still queued for the main thread; the figures leave cached blocks out. Also takes the
    // bucket's hit-path view again: the bucket's lists are served inline only when they were
    // turned on first.
    void EnableThreadCache();
    bool HasThreadCache() const { return m_Cache.IsValid(); }

    DynamicHeapAllocator* GetMainHeap() const { return m_MainHeap; }
    DynamicHeapAllocator* GetThreadHeap() const { return m_ThreadHeap; }
    // Queued blocks and the queue's capacity (0 when no queue exists).
    size_t GetQueuedCount() const;
    size_t GetQueueCapacity() const;

private:
    struct DeferredFreeQueue;

    // Pool blocks are 8 more than a multiple of 16 bytes (DynamicHeapAllocator::PoolBlockSize):
    // one cache class per such size.
    static size_t CacheClass(size_t blockSize) { return (blockSize + 8) >> 4; }
    static bool IsCacheable(size_t blockSize)
    {
        return blockSize != 0 && blockSize <= kMaxCachedBlockSize && ((blockSize + 8) & 15) == 0;
    }
    // The pool block a request up to kMaxCachedRequest bytes is served with. For alignment 16
    // (every request through the label front) the heap's rounding below 1,024 bytes is just
    // the multiple of 16, so the block is that + 8. No pool block is below the pool's smallest.
    static size_t CachedRequestBlockSize(size_t size, size_t align)
    {
        if (__builtin_expect(align == 16, 1))
            return ((size + 15) & ~size_t(15)) + 8;
        size_t block = DynamicHeapAllocator::PoolBlockSize(DynamicHeapAllocator::RoundedSize(size, align));
        return block < TlsfPool::kBlockSizeMin ? TlsfPool::kBlockSizeMin : block;
    }
    static_assert(((kMaxCachedBlockSize + 8) >> 4) < ThreadBlockCache::kClassCount,
                  "every cached size has a class");

    DynamicHeapAllocator* CurrentHeap() const;
    DynamicHeapAllocator* OtherHeap() const;
    bool TryDeallocateSlow(void* p);
    void EnsureQueue();
    void FlushQueue();
    void ReturnCachedBlocks(ThreadBlockCache& cache) override;
    size_t CachedBlockSize(int c) const override { return c > 0 ? size_t(c) * 16 - 8 : 0; }

    // What the hit paths read, first and together: a copy of the bucket's view (an empty one
    // without a bucket: it serves and holds nothing), so that a hit reads the label's
    // allocator and then the thread's lists, with no hop through the bucket.
    BucketAllocator::HitView m_BucketHit;
    ThreadBlockCache::Handle m_Cache;
    DynamicHeapAllocator* m_MainHeap;
    DynamicHeapAllocator* m_ThreadHeap;
    // Set while blocks wait in the queue (read on every allocation of the thread-list path).
    std::atomic<bool> m_QueuePending{false};
    BucketAllocator* m_Bucket;
    DeferredFreeQueue* m_Queue = nullptr;
};
