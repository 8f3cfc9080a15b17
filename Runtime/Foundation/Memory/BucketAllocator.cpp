/*
 * Serves small requests by popping blocks from a shared stack per size class, and refills an empty
 * stack by cutting a fresh page out of a big block. With the thread cache on, a miss takes a whole
 * run of blocks and leaves the spare ones on the calling thread's list, and an overfull list hands
 * a batch back. One atomic cursor deals out pages for all classes. Two locks guard growth, taken
 * in a fixed order: the bucket's lock first, then m_GrowLock. The usage figures are derived from
 * per-class counters minus what the thread lists hold.
 */
#include "Runtime/Foundation/Memory/BucketAllocator.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// The page cursor packs two values: the big-block index in the low 8 bits and a byte offset above
// them. Offsets are multiples of 16384, so their low bits are free for the index, which is why the
// constructor caps the big blocks at 256.
constexpr std::uint32_t kCursorIndexMask = 255;

inline char* PageOf(const void* p)
{
    return reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(p) &
                                   ~std::uintptr_t(BucketAllocator::kPageSize - 1));
}
} // namespace

// The granularity must be a power of two, because classes are found by shifting. With 16, m_Shift
// is 63 - 59 = 4, and a 33-byte request goes to class (33 - 1) >> 4 = 2, whose blocks hold 48
// bytes. The stride is rounded up to 16 to keep blocks aligned: 24-byte blocks of an 8-byte
// granularity lie 32 bytes apart.
BucketAllocator::BucketAllocator(const char* name, size_t granularity, int bucketCount, size_t bigBlockSize,
                                 int maxBigBlocks)
    : BaseAllocator(name), m_Granularity(granularity), m_Shift(63 - __builtin_clzll(granularity)),
      m_BucketCount(bucketCount), m_MaxSize(granularity * size_t(bucketCount)), m_BigBlockSize(bigBlockSize),
      m_MaxBigBlocks(maxBigBlocks < 1 ? 1 : (maxBigBlocks > 256 ? 256 : maxBigBlocks))
{
    // The buckets and the big-block table come straight from system memory: this allocator
    // is built before the heaps a label could reach.
    m_Hit.shift = m_Shift;
    bool ok = true;
    m_Buckets = static_cast<Bucket**>(SystemAllocate(sizeof(Bucket*) * size_t(m_BucketCount)));
    if (m_Buckets == nullptr)
    {
        m_BucketCount = 0;
        m_MaxSize = 0;
        return;
    }
    for (int i = 0; i < m_BucketCount; ++i)
    {
        void* memory = SystemAllocate(sizeof(Bucket));
        m_Buckets[i] = memory != nullptr ? new (memory) Bucket() : nullptr;
        if (m_Buckets[i] == nullptr)
        {
            ok = false;
            continue;
        }
        m_Buckets[i]->blockSize = m_Granularity * size_t(i + 1);
        m_Buckets[i]->stride = (m_Buckets[i]->blockSize + 15) & ~size_t(15);
    }
    m_Hit.buckets = m_Buckets;
    m_BigBlocks = static_cast<BigBlock*>(SystemAllocate(sizeof(BigBlock) * size_t(m_MaxBigBlocks)));
    ok = ok && m_BigBlocks != nullptr && MakeBigBlock();
    if (!ok)
    {
        // Every request is refused from now on.
        m_MaxSize = 0;
        for (int i = 0; i < m_BucketCount; ++i)
            if (m_Buckets[i] != nullptr)
                m_Buckets[i]->canGrow.store(0);
    }
    // Set last, so that the view still has its default of 0 and serves nothing when the
    // constructor returns early.
    m_Hit.maxSize = m_MaxSize;
}

BucketAllocator::~BucketAllocator()
{
    // Cached blocks lie in the big blocks freed below: the caches just forget them.
    ThreadBlockCache::Unregister(m_Hit.cache, false);
    for (int i = 0; i < m_BucketCount; ++i)
    {
        if (m_Buckets[i] == nullptr)
            continue;
        m_Buckets[i]->~Bucket();
        SystemFree(m_Buckets[i], sizeof(Bucket));
    }
    if (m_Buckets != nullptr)
        SystemFree(m_Buckets, sizeof(Bucket*) * size_t(m_BucketCount));
    int count = m_BigBlockCount.load();
    for (int i = 0; i < count; ++i)
        SystemFree(m_BigBlocks[i].start, m_BigBlockSize);
    if (m_BigBlocks != nullptr)
        SystemFree(m_BigBlocks, sizeof(BigBlock) * size_t(m_MaxBigBlocks));
    if (m_Hit.firstPageClass != nullptr)
        SystemFree(m_Hit.firstPageClass, FirstTablePages());
}

// Runs in the constructor or under m_GrowLock, so there is one writer at a time and the relaxed
// load suffices. Returns false, with no state changed, when the table is full or the system has no
// memory.
bool BucketAllocator::MakeBigBlock()
{
    int index = m_BigBlockCount.load(std::memory_order_relaxed);
    if (index >= m_MaxBigBlocks)
        return false;
    char* start = static_cast<char*>(SystemAllocate(m_BigBlockSize));
    if (start == nullptr)
        return false;
    BigBlock& block = m_BigBlocks[index];
    block.start = start;
    block.end = start + m_BigBlockSize;
    // Rounded up to the next 16 KB boundary, since a block's page is found by masking its address:
    // a start of 0x5010 gives 0x8000.
    block.firstPage = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + kPageSize - 1) &
                                              ~std::uintptr_t(kPageSize - 1));
    if (index == 0)
    {
        m_Hit.firstEnd = reinterpret_cast<std::uintptr_t>(block.end);
        m_Hit.firstStart = reinterpret_cast<std::uintptr_t>(start);
        // Without the table (no memory for it, or more classes than a byte holds) the classes
        // are read from the page headers.
        size_t pages = FirstTablePages();
        if (m_BucketCount <= 256)
            m_Hit.firstPageClass = static_cast<std::atomic<std::uint8_t>*>(SystemAllocate(pages));
        if (m_Hit.firstPageClass != nullptr)
        {
            for (size_t i = 0; i < pages; ++i)
                new (&m_Hit.firstPageClass[i]) std::atomic<std::uint8_t>(0);
            m_Hit.firstPageBase = reinterpret_cast<std::uintptr_t>(block.firstPage);
            m_Hit.firstTableSpan = pages * kPageSize;
            m_Hit.firstPagesSpan = std::min(m_Hit.firstTableSpan, m_Hit.firstEnd - m_Hit.firstPageBase);
        }
    }
    // The entry is complete before the cursor points into it and before the count shows it.
    m_PageCursor.store(std::uint32_t(index) | std::uint32_t(kPageSize), std::memory_order_release);
    m_BigBlockCount.store(index + 1, std::memory_order_release);
    return true;
}

// The caller holds the bucket's lock, and the page is its own until the push, so plain writes to
// it are enough. The 16-byte header leaves 16368 bytes: a stride of 48 gives 341 blocks, a stride
// of 32 gives 511 and an unused tail of 16 bytes.
void BucketAllocator::FillPage(Bucket& bucket, char* page)
{
    bucket.growGeneration.fetch_add(1, std::memory_order_acq_rel);
    *reinterpret_cast<std::uint32_t*>(page) = std::uint32_t(bucket.blockSize);
    // Published with the blocks by the push below: a thread that pops one sees the entry.
    std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(page) - m_Hit.firstPageBase;
    // One unsigned comparison decides: a page below firstPageBase wraps to a huge offset, and a
    // span of 0 admits no page. The stored class is the bucket's index, for example (48 - 1) >> 4
    // = 2.
    if (offset < m_Hit.firstTableSpan)
        m_Hit.firstPageClass[offset / kPageSize].store(std::uint8_t((bucket.blockSize - 1) >> m_Shift),
                                                       std::memory_order_relaxed);
    // Chained first to last in address order and pushed at once.
    char* first = page + kPageHeaderSize;
    char* last = first;
    for (char* block = first + bucket.stride; block <= page + kPageSize - bucket.stride;
         block += bucket.stride)
    {
        reinterpret_cast<AtomicStackNode*>(last)->_next = reinterpret_cast<AtomicStackNode*>(block);
        last = block;
    }
    bucket.freeStack.PushAll(reinterpret_cast<AtomicStackNode*>(first),
                             reinterpret_cast<AtomicStackNode*>(last));
}

// True means "try the stack again", not that a page was added: the call may only have made a big
// block, or found that another thread had made one. False means that growth failed, and canGrow
// then keeps the class from trying again.
bool BucketAllocator::AddPage(Bucket& bucket)
{
    std::uint32_t old = m_PageCursor.fetch_add(std::uint32_t(kPageSize), std::memory_order_acq_rel);
    std::uint32_t now = old + std::uint32_t(kPageSize);
    // The strict test leaves room for the alignment of firstPage, which can lie up to 16368 bytes
    // past start. With 65536-byte big blocks, offset 32768 gives 49152 and is accepted, while
    // offset 49152 gives 65536 and is refused, as that page could run past the end.
    if (now < m_BigBlockSize)
    {
        char* page = m_BigBlocks[old & kCursorIndexMask].firstPage + (old & ~kCursorIndexMask);
        FillPage(bucket, page);
        return true;
    }
    Mutex::AutoLock lock(m_GrowLock);
    // Several threads can overrun the same big block. The first to get the lock replaces it, and
    // the others see a changed index and leave, so one overrun costs one new big block.
    if ((m_PageCursor.load(std::memory_order_acquire) & kCursorIndexMask) == (old & kCursorIndexMask))
    {
        if (!MakeBigBlock())
        {
            bucket.canGrow.store(0, std::memory_order_release);
            return false;
        }
    }
    return true;
}

AtomicStackNode* BucketAllocator::PopBlocks(Bucket& bucket, unsigned want, AtomicStackNode*& last,
                                            unsigned& count)
{
    for (;;)
    {
        AtomicStackNode* node;
        if (want <= 1)
        {
            node = bucket.freeStack.Pop();
            last = node;
            count = 1;
        }
        else
        {
            // The walk reads the links of blocks that another thread may have taken (and
            // written into) meanwhile; the swap then fails on the tag. A link read so is only
            // followed when it names a block of the big blocks, which stay mapped.
            node = bucket.freeStack.PopRun([this, want](AtomicStackNode*, AtomicStackNode* next, unsigned n)
                                           { return n < want && IsBlockAddress(next); },
                                           last, count);
        }
        if (node != nullptr)
            return node;
        if (bucket.canGrow.load(std::memory_order_acquire) == 0)
            return nullptr;
        // Read before waiting for the lock and compared once it is held. If another thread filled
        // a page meanwhile, the values differ and this thread goes back to the stack instead of
        // adding a page of its own.
        std::uint32_t generation = bucket.growGeneration.load(std::memory_order_acquire);
        Mutex::AutoLock lock(bucket.lock);
        if (generation == bucket.growGeneration.load(std::memory_order_acquire) && !AddPage(bucket))
            return nullptr;
    }
}

// A failed exchange reloads peak, so the loop ends once this thread has raised it or another has
// stored a value at least as high.
void BucketAllocator::CountUsed(Bucket& bucket, std::int64_t count)
{
    std::int64_t used = bucket.usedCount.fetch_add(count, std::memory_order_relaxed) + count;
    std::int64_t peak = bucket.peakCount.load(std::memory_order_relaxed);
    while (used > peak && !bucket.peakCount.compare_exchange_weak(peak, used, std::memory_order_relaxed))
    {
    }
}

void* BucketAllocator::AllocateFromBucket(int index)
{
    Bucket& bucket = *m_Buckets[index];
    if (bucket.IsUsedUp())
        return nullptr;
    AtomicStackNode* last;
    unsigned count;
    if (ThreadBlockCache* cache = ThreadBlockCache::Get(m_Hit.cache))
    {
        // The thread's list is empty: a run from the shared stack, the rest kept here.
        AtomicStackNode* first = PopBlocks(bucket, kCacheBatch, last, count);
        if (first == nullptr)
            return nullptr;
        // The whole run counts as used, including the blocks left on the thread's list. For a run
        // of 64, usedCount rises by 64 and the getters take off the 63 cached ones, which leaves
        // the one handed out.
        CountUsed(bucket, count);
        if (count > 1)
            cache->PutChain(index, first->Next(), last, count - 1);
        return first;
    }
    AtomicStackNode* node = PopBlocks(bucket, 1, last, count);
    if (node == nullptr)
        return nullptr;
    CountUsed(bucket, 1);
    return node;
}

BucketAllocator::Bucket& BucketAllocator::BucketOf(const void* p) const
{
    return *m_Buckets[(PageBlockSize(p) - 1) >> m_Shift];
}

void BucketAllocator::DeallocateToBucket(void* p)
{
    Bucket& bucket = BucketOf(p);
    if (ThreadBlockCache* cache = ThreadBlockCache::Get(m_Hit.cache))
    {
        // The thread's list is full: half of it goes back to the shared stack.
        int index = int((bucket.blockSize - 1) >> m_Shift);
        std::uint32_t count;
        void* last;
        void* first = cache->TakeSome(index, kCacheLimit / 2, count, last);
        if (first != nullptr)
        {
            bucket.freeStack.PushAll(static_cast<AtomicStackNode*>(first),
                                     static_cast<AtomicStackNode*>(last));
            // Only the blocks given back leave the count. The block being freed stays in it if the
            // push below succeeds, because it is then a cached block and the getters deduct it.
            bucket.usedCount.fetch_sub(count, std::memory_order_relaxed);
        }
        if (cache->Push(index, p))
            return;
    }
    bucket.freeStack.Push(static_cast<AtomicStackNode*>(p));
    bucket.usedCount.fetch_sub(1, std::memory_order_relaxed);
}

// Does nothing if the lists are already on, if the allocator refuses all requests, or if it has
// more classes than a cache has lists. Call it before other threads allocate here, as m_Hit is
// changed without a lock.
void BucketAllocator::EnableThreadCache()
{
    if (!m_Hit.cache.IsValid() && m_MaxSize != 0 && m_BucketCount <= ThreadBlockCache::kClassCount)
        m_Hit.cache = ThreadBlockCache::Register(this);
}

void BucketAllocator::ThreadCleanup()
{
    ThreadBlockCache::FlushCallingThread(m_Hit.cache);
}

void BucketAllocator::ReturnCachedBlocks(ThreadBlockCache& cache)
{
    for (int i = 0; i < m_BucketCount; ++i)
    {
        if (m_Buckets[i] == nullptr || cache.Count(i) == 0)
            continue;
        std::uint32_t count;
        void* last;
        // The largest 32-bit value as the limit asks for the whole list of the class.
        void* first = cache.TakeSome(i, ~std::uint32_t(0), count, last);
        m_Buckets[i]->freeStack.PushAll(static_cast<AtomicStackNode*>(first),
                                        static_cast<AtomicStackNode*>(last));
        m_Buckets[i]->usedCount.fetch_sub(count, std::memory_order_relaxed);
    }
}

bool BucketAllocator::IsBlockAddress(const void* p) const
{
    return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0 && Contains(p);
}

// Starts at 1 because Contains has already tested the first big block. The acquire load pairs with
// the release store in MakeBigBlock, so the entries below count are fully written.
bool BucketAllocator::ContainsPastFirst(const void* p) const
{
    const char* c = static_cast<const char*>(p);
    int count = m_BigBlockCount.load(std::memory_order_acquire);
    for (int i = 1; i < count; ++i)
        if (c >= m_BigBlocks[i].start && c < m_BigBlocks[i].end)
            return true;
    return false;
}

// Gives the size of the class, not of the request: 33 bytes asked for with a granularity of 16
// report 48. An address outside the big blocks gives 0.
size_t BucketAllocator::GetPtrSize(const void* p) const
{
    return Contains(p) ? *reinterpret_cast<const std::uint32_t*>(PageOf(p)) : 0;
}

// p must be null or a block of this allocator. A block stays in place while its class is large
// enough, so shrinking does not move it: with a granularity of 16, a 40-byte block can grow to 48
// in place, but 49 moves it and copies 48 bytes. If the new block is refused, null is returned and
// p stays valid.
void* BucketAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (p == nullptr)
        return Allocate(size, align);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }
    size_t old = GetPtrSize(p);
    if (old >= size && align <= 16)
        return p;
    void* q = Allocate(size, align);
    if (q != nullptr)
    {
        std::memcpy(q, p, old < size ? old : size);
        Deallocate(p);
    }
    return q;
}

size_t BucketAllocator::GetUsedBytes() const
{
    std::int64_t sum = 0;
    for (int i = 0; i < m_BucketCount; ++i)
        if (m_Buckets[i] != nullptr)
            sum += m_Buckets[i]->usedCount.load(std::memory_order_relaxed) *
                   std::int64_t(m_Buckets[i]->blockSize);
    size_t cachedBytes, cachedCount;
    ThreadBlockCache::Sum(m_Hit.cache, cachedBytes, cachedCount);
    sum -= std::int64_t(cachedBytes);
    // The counters and the thread lists are read at different moments while other threads run, so
    // the difference can briefly fall below zero and is clamped.
    return sum > 0 ? size_t(sum) : 0;
}

// Adds up peaks that the classes may have reached at different times, so the sum can exceed the
// real peak: 100 blocks of 16 bytes and later 50 of 32 give 3200, even if they never coexisted.
size_t BucketAllocator::GetPeakUsedBytes() const
{
    std::int64_t sum = 0;
    for (int i = 0; i < m_BucketCount; ++i)
        if (m_Buckets[i] != nullptr)
            sum += m_Buckets[i]->peakCount.load(std::memory_order_relaxed) *
                   std::int64_t(m_Buckets[i]->blockSize);
    return size_t(sum);
}

size_t BucketAllocator::GetAllocationCount() const
{
    std::int64_t sum = 0;
    for (int i = 0; i < m_BucketCount; ++i)
        if (m_Buckets[i] != nullptr)
            sum += m_Buckets[i]->usedCount.load(std::memory_order_relaxed);
    size_t cachedBytes, cachedCount;
    ThreadBlockCache::Sum(m_Hit.cache, cachedBytes, cachedCount);
    sum -= std::int64_t(cachedCount);
    return sum > 0 ? size_t(sum) : 0;
}

// Counts big blocks in full, whether or not their pages have been cut, and leaves out the buckets
// and tables.
size_t BucketAllocator::GetReservedBytes() const
{
    return size_t(m_BigBlockCount.load(std::memory_order_acquire)) * m_BigBlockSize;
}
