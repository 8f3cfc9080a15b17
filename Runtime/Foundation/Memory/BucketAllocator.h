#pragma once
// Small blocks of fixed size classes from 16 KB pages carved out of a few big system
// blocks. Allocation and free are lock-free (a tagged stack per class); a lock is taken
// only to add a page or a big block. A block's class is read from the first word of the
// 16 KB-aligned page holding it, so blocks carry no header.

#include "Runtime/Foundation/Jobs/AtomicContainers.h"
#include "Runtime/Foundation/Memory/BaseAllocator.h"
#include "Runtime/Foundation/Memory/ThreadBlockCache.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <atomic>

class BucketAllocator final : public BaseAllocator, private ThreadBlockCacheOwner
{
    struct Bucket;

public:
    static constexpr size_t kPageSize = 16384;
    static constexpr size_t kPageHeaderSize = 16;
    // With the thread cache on: the most blocks of one class a thread keeps (for the standard
    // 16-128-byte classes at most 144 KB per thread), and how many a thread takes from the
    // shared stack at once (a full list gives half back). Blocks passed on through the shared
    // stacks end up next to other threads' blocks in the same cache lines, whose writes then
    // stall each other: a deep list keeps that traffic rare.
    static constexpr std::uint32_t kCacheLimit = 256;
    static constexpr std::uint32_t kCacheBatch = 64;

    static std::uint32_t PageBlockSize(const void* p)
    {
        return *reinterpret_cast<const std::uint32_t*>(reinterpret_cast<std::uintptr_t>(p) &
                                                       ~std::uintptr_t(kPageSize - 1));
    }

    // What the inline hit paths read: the first big block's range, its page-class table and
    // the thread-list registration. None of it changes once the lists are on (the first big
    // block is made by the constructor and kept to the end), so a front that offers requests
    // here (the dual-thread allocators) keeps a copy beside its own hot fields and follows no
    // pointer to this allocator on a hit. Such a front must not outlive this allocator (as
    // it must not already: it offers requests here): the slot of a copy left behind could be
    // another owner's by then.
    struct HitView
    {
        ThreadBlockCache::Handle cache;
        std::uintptr_t firstStart = 0;
        std::uintptr_t firstEnd = 0;
        // The class index of each page of the first big block from its first 16 KB boundary
        // on (ClassOf); the span is 0 while there is no table.
        std::atomic<std::uint8_t>* firstPageClass = nullptr;
        std::uintptr_t firstPageBase = 0;
        std::uintptr_t firstTableSpan = 0;
        // The bytes from firstPageBase that hold the first big block's pages, as far as the
        // table covers them (0 without a table): an address there is a block of the table.
        std::uintptr_t firstPagesSpan = 0;
        size_t maxSize = 0; // 0: nothing is served (no allocator, or it could not be made)
        int shift = 0;

        bool CanServe(size_t size, size_t align) const { return size <= maxSize && align <= 16; }
        // True for a block of the first big block (a range check, no call): false for null.
        bool ContainsInFirstBlock(const void* p) const
        {
            std::uintptr_t c = reinterpret_cast<std::uintptr_t>(p);
            return c >= firstStart && c < firstEnd;
        }
        // The class index of a block. For the first big block it comes from a table written
        // when a page is filled: the page header shares its cache line with the page's first
        // blocks, which another thread may be writing, so reading it on every free would stall.
        size_t ClassOf(const void* p) const
        {
            std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(p) - firstPageBase;
            if (__builtin_expect(offset < firstTableSpan, 1))
                return firstPageClass[offset / kPageSize].load(std::memory_order_relaxed);
            return size_t((PageBlockSize(p) - 1) >> shift);
        }
        // A pop from, or a push on, the calling thread's list: null / false when it cannot
        // serve (the caller then runs the allocator's Allocate / Deallocate).
        void* AllocateCached(size_t size) const
        {
            size_t index = size == 0 ? 0 : (size - 1) >> shift;
            ThreadBlockCache* c = ThreadBlockCache::Find(cache);
            return c != nullptr ? c->Pop(index) : nullptr;
        }
        bool DeallocateCached(void* p) const
        {
            ThreadBlockCache* c = ThreadBlockCache::Find(cache);
            return c != nullptr && c->Push(ClassOf(p), p);
        }
        // For a free's fast path: the offset of p from the first big block's first page, which
        // is below firstPagesSpan exactly for a block there (false for null and for every other
        // address, which the caller's other paths settle), and then the block's class.
        bool InFirstPages(const void* p, std::uintptr_t& offset) const
        {
            offset = reinterpret_cast<std::uintptr_t>(p) - firstPageBase;
            return offset < firstPagesSpan;
        }
        bool DeallocateCachedInFirstPages(void* p, std::uintptr_t offset) const
        {
            ThreadBlockCache* c = ThreadBlockCache::Find(cache);
            return c != nullptr &&
                   c->Push(firstPageClass[offset / kPageSize].load(std::memory_order_relaxed), p);
        }
        // For a request of 1 to maxSize bytes whose AllocateCached has just returned null: true
        // when the allocator would refuse it (its class has used up the big blocks), read
        // without a call. False while the view holds no registration (AllocateCached then
        // tried no list, and Allocate would).
        bool IsUsedUpAfterListMiss(size_t size) const
        {
            return cache.IsValid() && buckets[(size - 1) >> shift]->IsUsedUp();
        }
        // The allocator's classes (they live as long as it does).
        Bucket* const* buckets = nullptr;
    };
    // The current view; take it again after EnableThreadCache.
    const HitView& GetHitView() const { return m_Hit; }

    BucketAllocator(const char* name, size_t granularity, int bucketCount, size_t bigBlockSize,
                    int maxBigBlocks);
    ~BucketAllocator() override;

    // The common cases are inline (the heaps and dual-thread allocators offer every small
    // request here): a pop from, or a push on, the calling thread's list.
    void* Allocate(size_t size, size_t align) override
    {
        if (size > m_MaxSize || align > 16)
            return nullptr;
        int index = size == 0 ? 0 : int((size - 1) >> m_Shift);
        if (ThreadBlockCache* cache = ThreadBlockCache::Get(m_Hit.cache))
        {
            if (void* p = cache->Pop(index))
                return p;
        }
        return AllocateFromBucket(index);
    }
    // The thread-cache halves of Allocate and Deallocate alone, for callers that keep their
    // own slow path (Allocate, Deallocate) out of line: null / false when the calling
    // thread's list cannot serve.
    void* AllocateCached(size_t size) { return m_Hit.AllocateCached(size); }
    bool DeallocateCached(void* p) { return m_Hit.DeallocateCached(p); }
    // Allocate for a caller that has just found the calling thread's list of the class empty
    // through this allocator's own view (AllocateCached, or a copy of the view taken after
    // EnableThreadCache): the shared stack alone, since popping the list again would fail as
    // well (a list not made yet is empty too). A class that has used up the big blocks refuses
    // here inline, as AllocateFromBucket would, without the call.
    void* AllocateAfterListMiss(size_t size)
    {
        if (size > m_MaxSize)
            return nullptr;
        int index = size == 0 ? 0 : int((size - 1) >> m_Shift);
        if (m_Buckets[index]->IsUsedUp())
            return nullptr;
        return AllocateFromBucket(index);
    }
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override
    {
        if (p == nullptr)
            return;
        if (ThreadBlockCache* cache = ThreadBlockCache::Get(m_Hit.cache))
        {
            if (cache->Push(ClassOf(p), p))
                return;
        }
        DeallocateToBucket(p);
    }
    bool TryDeallocate(void* p) override
    {
        if (!Contains(p))
            return false;
        Deallocate(p);
        return true;
    }
    // True for a block of the first big block (a range check, no call): a fast path's test,
    // whose slow path uses Contains.
    bool ContainsInFirstBlock(const void* p) const { return m_Hit.ContainsInFirstBlock(p); }
    bool Contains(const void* p) const override
    {
        if (m_Hit.ContainsInFirstBlock(p))
            return true;
        return m_MaxBigBlocks > 1 && ContainsPastFirst(p);
    }
    size_t GetPtrSize(const void* p) const override;

    size_t GetUsedBytes() const override;
    size_t GetReservedBytes() const override;
    size_t GetPeakUsedBytes() const override;
    size_t GetOverheadBytes() const override { return 0; }
    size_t GetAllocationCount() const override;

    // Turns on the per-thread free lists (ThreadBlockCache.h): the memory manager's bucket
    // allocator has them, so that small blocks churned on a thread stay on that thread. The
    // figures still count only the blocks handed out; the peak counts cached blocks too.
    void EnableThreadCache();
    bool HasThreadCache() const { return m_Hit.cache.IsValid(); }
    // Gives the calling thread's cached blocks back to the shared stacks.
    void ThreadCleanup() override;

    size_t GetMaxSize() const { return m_MaxSize; }
    int GetBigBlockCount() const { return m_BigBlockCount.load(std::memory_order_acquire); }

    // Inline so that callers offering small requests pay no call for a refusal.
    bool CanServe(size_t size, size_t align) const { return m_Hit.CanServe(size, align); }

private:
    struct Bucket
    {
        AtomicStack freeStack;
        std::atomic<std::int64_t> usedCount{0};
        std::atomic<std::int64_t> peakCount{0};
        std::atomic<std::uint32_t> growGeneration{0};
        std::atomic<int> canGrow{1};
        size_t blockSize = 0;
        size_t stride = 0;
        Mutex lock;
        // The class has used up the big blocks and nothing was given back to it: a request
        // is refused at once (once they are full, every request of the class is offered here
        // before its heap serves it).
        bool IsUsedUp() const { return canGrow.load(std::memory_order_acquire) == 0 && freeStack.IsEmpty(); }
    };
    struct BigBlock
    {
        char* start;
        char* end;
        char* firstPage;
    };

    size_t ClassOf(const void* p) const { return m_Hit.ClassOf(p); }
    size_t FirstTablePages() const { return m_BigBlockSize / kPageSize + 1; }
    void* AllocateFromBucket(int index);
    void DeallocateToBucket(void* p);
    bool ContainsPastFirst(const void* p) const;
    // 16-byte aligned and inside a made big block: safe to read a link from.
    bool IsBlockAddress(const void* p) const;
    bool AddPage(Bucket& bucket);
    // Pops one block, or a run of up to `want` blocks (count set), growing the bucket when
    // its stack is empty; null when it cannot grow.
    AtomicStackNode* PopBlocks(Bucket& bucket, unsigned want, AtomicStackNode*& last, unsigned& count);
    void CountUsed(Bucket& bucket, std::int64_t count);
    void ReturnCachedBlocks(ThreadBlockCache& cache) override;
    size_t CachedBlockSize(int c) const override
    {
        return c < m_BucketCount ? m_Granularity * size_t(c + 1) : 0;
    }
    std::uint32_t CachedBlockLimit(int) const override { return kCacheLimit; }
    bool MakeBigBlock();
    void FillPage(Bucket& bucket, char* page);
    Bucket& BucketOf(const void* p) const;

    size_t m_Granularity;
    int m_Shift;
    int m_BucketCount;
    size_t m_MaxSize;
    size_t m_BigBlockSize;
    int m_MaxBigBlocks;
    BigBlock* m_BigBlocks = nullptr;
    std::atomic<int> m_BigBlockCount{0};
    std::atomic<std::uint32_t> m_PageCursor{0};
    Bucket** m_Buckets = nullptr;
    Mutex m_GrowLock;
    // The registration, the first big block's range and its page-class table.
    HitView m_Hit;
};
