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
    // The most blocks queued by other threads that the main thread's first allocation after
    // they were queued frees (about a fifth of a millisecond); the rest wait for the next block
    // queued or for the frame's maintenance. Blocks the small-block bucket serves never look
    // at the queue, so a queue a busy deletion thread filled may hold a hundred thousand blocks
    // when the main thread next misses the bucket: freeing them all there was a pause of 10 ms
    // in the middle of whatever script was running.
    static constexpr size_t kAllocationFlushBlocks = 4096;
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
    // Both run the free in their own body: a call through the allocator's table reaches the
    // free with no further jump.
    void Deallocate(void* p) override { TryDeallocateInline(p); }
    bool TryDeallocate(void* p) override { return TryDeallocateInline(p); }
    __attribute__((always_inline)) bool TryDeallocateInline(void* p)
    {
        ThreadBlockCache* cache;
        CachedFree step = DeallocateCachedStep(p, cache);
        if (step == CachedFree::kKept)
            return true;
        if (step == CachedFree::kLookUp)
            return TryDeallocateAfterLookUp(*cache, p);
        if (step == CachedFree::kOwnHeap)
            return DeallocateToOwnHeap(p);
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
        return cache != nullptr ? cache->Pop(CachedRequestClass(size, align)) : nullptr;
    }
    // AllocateCached(size, 16) for a request of at least one byte on an allocator whose bucket
    // classes are 16 bytes apart (HasGranule16Bucket), as the memory manager's are: the
    // bucket's class is a shift by a constant, which keeps the label front's hit path free of
    // a shift by a register.
    __attribute__((always_inline)) void* AllocateCached16(size_t size)
    {
        if (size <= m_BucketHit.maxSize)
        {
            ThreadBlockCache* cache = ThreadBlockCache::Find(m_BucketHit.cache);
            return cache != nullptr ? cache->Pop((size - 1) >> 4) : nullptr;
        }
        if (size > kMaxCachedRequest ||
            (m_QueuePending.load(std::memory_order_acquire) && IsAllocatorMainThread()))
            return nullptr;
        ThreadBlockCache* cache = ThreadBlockCache::Find(m_Cache);
        return cache != nullptr ? cache->Pop(CachedRequestClass(size, 16)) : nullptr;
    }
    bool HasGranule16Bucket() const { return m_BucketHit.maxSize == 0 || m_BucketHit.shift == 4; }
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
        if (void* p = cache->Pop(CachedRequestClass(size, 16)))
            return p;
        return (main ? m_MainHeap : m_ThreadHeap)->AllocateMapped16(size);
    }
    // The thread-list half of a free in four outcomes, so that a caller reaches each of its
    // continuations by a jump: kept; not kept (the full path decides); a block outside the
    // pool noted in the calling thread's lists (`cache`), which DeallocateCachedLookUp
    // settles; or a block of that pool whose list is full, which DeallocateToOwnHeap frees.
    enum class CachedFree
    {
        kKept,
        kNotKept,
        kLookUp,
        kOwnHeap
    };
    __attribute__((always_inline)) CachedFree DeallocateCachedStep(void* p, ThreadBlockCache*& cache)
    {
        // A block of the bucket's first big block is known by one comparison, which also gives
        // the offset its class is read at. A block of the bucket's later big blocks is neither
        // the bucket's here nor a pool block below: the slow path frees it.
        std::uintptr_t offset;
        if (m_BucketHit.InFirstPages(p, offset)) // false for null
            return m_BucketHit.DeallocateCachedInFirstPages(p, offset) ? CachedFree::kKept
                                                                       : CachedFree::kNotKept;
        // Only a block of the calling thread's own heap is kept: a main-heap block freed on
        // another thread still goes through the queue (the slow path). The thread's lists
        // note the pool of its heap that it last freed into, so a block there is known as
        // the heap's with one comparison; any other block runs the heap's pool look-up.
        cache = ThreadBlockCache::Find(m_Cache);
        if (cache == nullptr)
            return CachedFree::kNotKept;
        const ThreadBlockCache::Range& own = cache->OwnRange();
        if (__builtin_expect(reinterpret_cast<std::uintptr_t>(p) - own.first < own.span &&
                                 own.epoch == DynamicHeapAllocator::PoolEpoch(),
                             1))
            return KeepOwnPoolBlock(*cache, p) ? CachedFree::kKept : CachedFree::kOwnHeap;
        return CachedFree::kLookUp;
    }
    // For a block DeallocateCachedStep found in the calling thread's noted pool with its list
    // full: the thread's heap frees it (a block of a pool is no block of the bucket, and the
    // list would refuse it again), the rest of the full path only when the heap declines it.
    // A large teardown frees most of its blocks so once the lists are full: destroying
    // animated objects in a scene that has filled the bucket, about 60 blocks each.
    __attribute__((noinline)) bool DeallocateToOwnHeap(void* p);
    // True when the calling thread's lists took the block (the step and the look-up).
    bool DeallocateCached(void* p)
    {
        ThreadBlockCache* cache;
        CachedFree step = DeallocateCachedStep(p, cache);
        return step == CachedFree::kKept ||
               (step == CachedFree::kLookUp && DeallocateCachedLookUp(*cache, p));
    }
    // For a block DeallocateCachedStep sent here: the calling thread's heap looks for the
    // pool that holds it, which the lists then note; true when the lists took the block.
    __attribute__((noinline)) bool DeallocateCachedLookUp(ThreadBlockCache& cache, void* p);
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
        return DynamicHeapAllocator::ServedBlockSize(DynamicHeapAllocator::RoundedSize(size, align));
    }
    // CacheClass(CachedRequestBlockSize(size, align)) in one step for alignment 16: the block
    // is the multiple of 16 + 8, whose class is that multiple / 16 + 1.
    static size_t CachedRequestClass(size_t size, size_t align)
    {
        if (__builtin_expect(align == 16, 1))
            return (size + 31) >> 4;
        return CacheClass(CachedRequestBlockSize(size, align));
    }
    static_assert(((kMaxCachedBlockSize + 8) >> 4) < ThreadBlockCache::kClassCount,
                  "every cached size has a class");

    // Keeps p, a block of a pool of the calling thread's heap, in the thread's list of its
    // size when the size is cached and the list has room. The class is read from the size
    // word whole: its flag bits (the low two) do not reach it, as pool block sizes are 8 more
    // than a multiple of 16.
    static bool KeepOwnPoolBlock(ThreadBlockCache& cache, void* p)
    {
        size_t word = __atomic_load_n(static_cast<const size_t*>(p) - 1, __ATOMIC_RELAXED);
        // The class times 16 (a list's size), tested as such: the list's address needs no
        // second shift.
        size_t classTimes16 = (word + 8) & ~size_t(15);
        if (classTimes16 > CacheClass(kMaxCachedBlockSize) * 16)
            return false;
        return cache.Push(classTimes16 >> 4, p);
    }
    // TryDeallocate after a step that sent the block to the look-up.
    __attribute__((noinline)) bool TryDeallocateAfterLookUp(ThreadBlockCache& cache, void* p);
    DynamicHeapAllocator* CurrentHeap() const;
    DynamicHeapAllocator* OtherHeap() const;
    bool TryDeallocateSlow(void* p);
    void EnsureQueue();
    // Frees up to `maxBlocks` of the queued blocks, the most recently queued first, and lowers
    // the pending flag; blocks left over are noted for the frame's maintenance.
    void FlushQueue(size_t maxBlocks = ~size_t(0));
    void ReturnCachedBlocks(ThreadBlockCache& cache) override;
    size_t CachedBlockSize(int c) const override { return c > 0 ? size_t(c) * 16 - 8 : 0; }
    std::uint32_t CachedBlockLimit(int c) const override { return kDualThreadCacheLimits.limit[c]; }

    // What the hit paths read, first and together: a copy of the bucket's view (an empty one
    // without a bucket: it serves and holds nothing), so that a hit reads the label's
    // allocator and then the thread's lists, with no hop through the bucket.
    BucketAllocator::HitView m_BucketHit;
    ThreadBlockCache::Handle m_Cache;
    DynamicHeapAllocator* m_MainHeap;
    DynamicHeapAllocator* m_ThreadHeap;
    // Set while blocks wait in the queue (read on every allocation of the thread-list path).
    std::atomic<bool> m_QueuePending{false};
    // Set while blocks a bounded flush left wait in the queue (read by the frame's maintenance).
    std::atomic<bool> m_QueueLeftOver{false};
    BucketAllocator* m_Bucket;
    DeferredFreeQueue* m_Queue = nullptr;
};
