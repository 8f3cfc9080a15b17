#include "Runtime/Foundation/Memory/DynamicHeapAllocator.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/BucketAllocator.h"
#include "Runtime/Foundation/Memory/TlsfPool.h"
#include "Runtime/Foundation/Threads/Thread.h"

#include <algorithm>
#include <functional>
#include <atomic>
#include <cstring>

static_assert(sizeof(DynamicHeapAllocator::PoolRecord) == 48, "pool record: six words");
static_assert(sizeof(DynamicHeapAllocator::BigBlockRecord) == 40, "big-block record: five words");

namespace
{
std::atomic<bool> g_ProbeSleep{true};

// The pool starts one word into its system block (see PoolBlockSize).
constexpr size_t kPoolOffset = 8;

// MapRequest of every alignment-16 request up to kMappedRequestMax bytes, by (size + 15) / 16.
struct MappedRequestTable
{
    DynamicHeapAllocator::MappedRequest entries[DynamicHeapAllocator::kMappedRequestMax / 16 + 1];
    constexpr MappedRequestTable() : entries()
    {
        for (size_t i = 0; i < sizeof(entries) / sizeof(entries[0]); ++i)
            entries[i] = DynamicHeapAllocator::MapRequest(i * 16);
    }
};
constexpr MappedRequestTable kMappedRequests;
static_assert(sizeof(DynamicHeapAllocator::MappedRequest) == 8, "a table entry is one word");
static_assert(kMappedRequests.entries[DynamicHeapAllocator::kMappedRequestMax / 16].block ==
                  DynamicHeapAllocator::ServedBlockSize(
                      DynamicHeapAllocator::RoundedSize(DynamicHeapAllocator::kMappedRequestMax, 16)),
              "the largest entry's block size fits its field");

// Inline: the call would cost about as much as the checks around the pool's own search.
inline __attribute__((always_inline)) void* PoolAllocate(void* tlsf, size_t align, size_t rounded)
{
    size_t size = DynamicHeapAllocator::PoolBlockSize(rounded);
    if (align <= 16)
    {
        void* p = TlsfPool::AllocateAligned(tlsf, TlsfPool::kAlignSize, size);
        if (p == nullptr || reinterpret_cast<std::uintptr_t>(p) % 16 == 0)
            return p;
        TlsfPool::Free(tlsf, p); // not expected: fall back to the aligned search
    }
    return TlsfPool::AllocateAligned(tlsf, align < 16 ? 16 : align, size);
}

// Locks when asked, so one code path serves thread-safe and main-thread-only heaps.
struct ConditionalLock
{
    Mutex& mutex;
    bool locked;
    ConditionalLock(Mutex& m, bool lock) : mutex(m), locked(lock)
    {
        if (locked)
            mutex.Lock();
    }
    ~ConditionalLock()
    {
        if (locked)
            mutex.Unlock();
    }
};
} // namespace

void DynamicHeapAllocator::SetProbeSleepEnabled(bool enabled)
{
    g_ProbeSleep.store(enabled);
}

DynamicHeapAllocator::DynamicHeapAllocator(size_t poolSize, size_t poolSplitSize, bool threadSafe,
                                           BucketAllocator* bucket, const char* name)
    : BaseAllocator(name), m_Bucket(bucket), m_PoolSize(poolSize), m_PoolSplitSize(poolSplitSize),
      m_ThreadSafe(threadSafe), m_EntryPoolSize(poolSize),
      m_EntryChunkShift(poolSize > 1 ? unsigned(63 - __builtin_clzll(poolSize)) : 0),
      m_EntryChunkReach(poolSize > 1 && (poolSize & (poolSize - 1)) == 0 ? 1 : 2)
{
    for (std::atomic<std::uintptr_t>& entry : m_PoolEntries)
        entry.store(0, std::memory_order_relaxed);
    for (PoolIndexEntry& entry : m_PublishedIndex)
        entry = PoolIndexEntry{0, 0, nullptr, false};
}

DynamicHeapAllocator::~DynamicHeapAllocator()
{
    Mutex::AutoLock lock(m_Lock);
    for (PoolList* list : {&m_SmallPools, &m_LargePools})
    {
        while (PoolRecord* pool = list->head)
        {
            list->SetHead(pool->next);
            ReleasePool(pool);
        }
    }
    if (m_PoolIndex != nullptr)
        SystemFree(m_PoolIndex, m_PoolIndexCapacity * sizeof(PoolIndexEntry));
    // Big blocks still live stay allocated: their owners may still use them.
}

void DynamicHeapAllocator::ReleasePool(PoolRecord* pool)
{
    // The entry goes before the memory: a look-up from then on declines the pool's addresses,
    // and a range noted from an earlier look-up is no longer trusted.
    std::atomic<std::uintptr_t>& entry = EntryOf(pool->memory);
    if (entry.load(std::memory_order_relaxed) == reinterpret_cast<std::uintptr_t>(pool->memory))
    {
        AdvancePoolEpoch();
        entry.store(0, std::memory_order_release);
    }
    UnindexPool(pool);
    SystemFree(pool->memory, pool->size);
    SystemFree(pool, sizeof(PoolRecord));
}

int DynamicHeapAllocator::GetPoolCount(bool small) const
{
    Mutex::AutoLock lock(m_Lock);
    int n = 0;
    for (PoolRecord* pool = (small ? m_SmallPools : m_LargePools).head; pool != nullptr; pool = pool->next)
        ++n;
    return n;
}

void DynamicHeapAllocator::MoveToFront(PoolList& list, PoolRecord* pool)
{
    if (list.head == pool)
        return;
    Mutex::AutoLock lock(m_Lock);
    Unlink(list, pool);
    pool->prev = nullptr;
    pool->next = list.head;
    if (list.head != nullptr)
        list.head->prev = pool;
    list.SetHead(pool);
}

void DynamicHeapAllocator::Unlink(PoolList& list, PoolRecord* pool)
{
    if (pool->prev != nullptr)
        pool->prev->next = pool->next;
    else
        list.SetHead(pool->next);
    if (pool->next != nullptr)
        pool->next->prev = pool->prev;
    pool->prev = pool->next = nullptr;
}

DynamicHeapAllocator::PoolRecord* DynamicHeapAllocator::MakePool(PoolList& list, size_t request)
{
    size_t size = m_PoolSize;
    char* memory = nullptr;
    for (;;)
    {
        memory = static_cast<char*>(SystemAllocate(size));
        if (memory != nullptr)
            break;
        size /= 2;
        if (size <= 2 * request)
            return nullptr;
    }
    PoolRecord* pool = static_cast<PoolRecord*>(SystemAllocate(sizeof(PoolRecord)));
    void* tlsf = pool != nullptr ? TlsfPool::Create(memory + kPoolOffset, size - kPoolOffset) : nullptr;
    if (tlsf == nullptr)
    {
        if (pool != nullptr)
            SystemFree(pool, sizeof(PoolRecord));
        SystemFree(memory, size);
        return nullptr;
    }
    *pool = PoolRecord{nullptr, nullptr, tlsf, memory, size, 0};
    Mutex::AutoLock lock(m_Lock);
    if (!IndexPool(pool, &list == &m_SmallPools))
    {
        // A pool its blocks' frees could not find is no pool: the request goes on without it.
        SystemFree(pool, sizeof(PoolRecord));
        SystemFree(memory, size);
        return nullptr;
    }
    m_TotalReservedBytes += size;
    pool->next = list.head;
    if (list.head != nullptr)
        list.head->prev = pool;
    list.SetHead(pool);
    // A smaller pool (made when system memory was short) has no entry, nor has a pool whose
    // slot another pool holds: their blocks are freed through the lock.
    if (size == m_PoolSize)
    {
        std::atomic<std::uintptr_t>& entry = EntryOf(memory);
        if (entry.load(std::memory_order_relaxed) == 0)
        {
            m_PublishedIndex[&entry - m_PoolEntries] =
                PoolIndexEntry{reinterpret_cast<std::uintptr_t>(memory), size, pool, &list == &m_SmallPools};
            entry.store(reinterpret_cast<std::uintptr_t>(memory), std::memory_order_release);
        }
    }
    return pool;
}

void* DynamicHeapAllocator::Allocate(size_t size, size_t align)
{
    // The bucket and the lock are taken in functions of their own, so that a request of a
    // main-thread-only heap that no bucket takes keeps no frame here and jumps to the pools.
    if (m_Bucket != nullptr && m_Bucket->CanServe(size, align))
        return AllocateBucketFirst(size, align);
    if (!m_ThreadSafe)
        return AllocateLocked(size, align);
    return AllocateGuarded(size, align);
}

void* DynamicHeapAllocator::AllocateBucketFirst(size_t size, size_t align)
{
    if (void* p = m_Bucket->Allocate(size, align))
        return p;
    if (!m_ThreadSafe)
        return AllocateLocked(size, align);
    return AllocateGuarded(size, align);
}

void* DynamicHeapAllocator::AllocateGuarded(size_t size, size_t align)
{
    Mutex::AutoLock lock(m_Lock);
    return AllocateLocked(size, align);
}

void* DynamicHeapAllocator::AllocateLocked(size_t size, size_t align)
{
    // The common case first, without a call: the head pool of the request's list serves it at
    // alignment 16 or less through the pool's inline path. Everything else (the head pool
    // full or its block not one of the inline cases, no pool yet, a larger alignment, a big
    // block) runs the full search, which tries the head pool again (a failed try changes
    // nothing).
    if (__builtin_expect(align <= 16 && size < m_PoolSize, 1))
    {
        if (__builtin_expect(align == 16 && size <= kMappedRequestMax, 1))
            return AllocateMappedLocked(size);
        size_t rounded = RoundedSize(size, align);
        size_t block = ServedBlockSize(rounded);
        int fl = 0, sl = 0;
        tlsf_detail::MappingSearch(block, &fl, &sl);
        if (fl >= TlsfPool::kFirstLevelCount)
            return AllocateSearch(size, align);
        return AllocateFromHead(size, align, rounded, block, fl, sl);
    }
    return AllocateSearch(size, align);
}

void* DynamicHeapAllocator::AllocateMapped16(size_t size)
{
    if (__builtin_expect(m_Bucket == nullptr && !m_ThreadSafe && size < m_PoolSize, 1))
        return AllocateMappedLocked(size);
    return Allocate(size, 16);
}

// The label front's requests: the mapping from the table.
inline void* DynamicHeapAllocator::AllocateMappedLocked(size_t size)
{
    const MappedRequest& mapped = kMappedRequests.entries[(size + 15) / 16];
    return AllocateFromHead(size, 16, mapped.rounded, mapped.block, mapped.fl, mapped.sl);
}

// The head pool's inline path for a mapped request (fl below kFirstLevelCount).
inline void* DynamicHeapAllocator::AllocateFromHead(size_t size, size_t align, size_t rounded, size_t block,
                                                    int fl, int sl)
{
    PoolList& list = rounded < m_PoolSplitSize ? m_SmallPools : m_LargePools;
    if (void* tlsf = list.headTlsf)
    {
        void* p = TlsfPool::AllocateBlockFastFrom(tlsf, block, unsigned(fl), unsigned(sl));
        if (__builtin_expect(p != nullptr && reinterpret_cast<std::uintptr_t>(p) % 16 == 0, 1))
            return CountPoolBlock(list.head, p);
        if (p != nullptr)
            return AllocateAfterMisaligned(list.head, p, size, align);
    }
    return AllocateSearch(size, align);
}

// Not expected (see PoolBlockSize): the block goes back and the search takes the aligned way.
// A function of its own, so that the common case keeps no registers across a call.
void* DynamicHeapAllocator::AllocateAfterMisaligned(PoolRecord* pool, void* p, size_t size, size_t align)
{
    TlsfPool::Free(pool->tlsf, p);
    return AllocateSearch(size, align);
}

// The figures of a block just taken from a pool.
inline void* DynamicHeapAllocator::CountPoolBlock(PoolRecord* pool, void* p)
{
    ++pool->liveCount;
    ++m_NumAllocations;
    size_t used = m_TotalRequestedBytes + TlsfPool::BlockSize(p);
    m_TotalRequestedBytes = used;
    if (used > m_PeakRequestedBytes)
        m_PeakRequestedBytes = used;
    return p;
}

void* DynamicHeapAllocator::AllocateSearch(size_t size, size_t align)
{
    if (align == 0)
        align = 1;
    size_t rounded = RoundedSize(size, align);
    PoolList& list = rounded < m_PoolSplitSize ? m_SmallPools : m_LargePools;
    void* p = nullptr;
    PoolRecord* from = nullptr;
    if (size < m_PoolSize && list.head != nullptr)
    {
        p = PoolAllocate(list.head->tlsf, align, rounded);
        from = list.head;
    }
    if (p == nullptr && size < m_PoolSize / 4)
    {
        for (PoolRecord* pool = list.head != nullptr ? list.head->next : nullptr; pool != nullptr;
             pool = pool->next)
        {
            p = PoolAllocate(pool->tlsf, align, rounded);
            if (p != nullptr)
            {
                from = pool;
                MoveToFront(list, pool);
                break;
            }
        }
        if (p == nullptr && m_FreeBatchCount != 0)
        {
            // Blocks held by an open batch are freed before a pool is made: a pool is made only
            // for a request that finds no room with them freed, as without the batch.
            FreeHeldBlocks();
            return AllocateSearch(size, align);
        }
        if (p == nullptr)
        {
            from = MakePool(list, size);
            p = from != nullptr ? PoolAllocate(from->tlsf, align, rounded) : nullptr;
            if (p == nullptr && from != nullptr && from->liveCount == 0)
            {
                // The new pool cannot hold the request after all: give it back.
                Mutex::AutoLock listLock(m_Lock);
                Unlink(list, from);
                m_TotalReservedBytes -= from->size;
                ReleasePool(from);
            }
        }
    }
    if (p != nullptr)
        return CountPoolBlock(from, p);
    if (m_FreeBatchCount != 0 && size < m_PoolSize)
    {
        // A request of a quarter pool or more tries the head pool only: its held blocks are
        // freed before the request becomes a block of its own.
        FreeHeldBlocks();
        return AllocateSearch(size, align);
    }
    p = AllocateBig(size, align);
    if (p == nullptr)
        return nullptr;
    ++m_NumAllocations;
    if (m_TotalRequestedBytes > m_PeakRequestedBytes)
        m_PeakRequestedBytes = m_TotalRequestedBytes;
    return p;
}

void* DynamicHeapAllocator::AllocateBig(size_t size, size_t align)
{
    if (align < 1)
        align = 1;
    size_t total;
    if (__builtin_add_overflow(size, align + kBigBlockHeaderSize - 1, &total))
        return nullptr;
    char* memory = nullptr;
    for (int attempt = 1; attempt <= 5; ++attempt)
    {
        memory = static_cast<char*>(SystemAllocate(total));
        if (memory != nullptr)
            break;
        if (attempt == 5)
        {
            printf_console(
                "DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n",
                static_cast<unsigned long long>(size));
            return nullptr;
        }
        printf_console("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large "
                       "allocation %llu.\n",
                       attempt, static_cast<unsigned long long>(size));
        if (g_ProbeSleep.load())
            Thread::Sleep(attempt * 0.05);
    }
    BigBlockRecord* record = static_cast<BigBlockRecord*>(SystemAllocate(sizeof(BigBlockRecord)));
    if (record == nullptr)
    {
        SystemFree(memory, total);
        return nullptr;
    }
    size_t k = align - 1 - ((reinterpret_cast<std::uintptr_t>(memory) + kBigBlockHeaderSize - 1) % align);
    std::memset(memory, kGapFill, k);
    if (k >= sizeof(std::uint64_t))
        std::memcpy(memory + k - sizeof(std::uint64_t), &k, sizeof(std::uint64_t));
    std::uint64_t header = std::uint64_t(size) * 2 | (k > 0 ? 1u : 0u);
    std::memcpy(memory + k, &header, sizeof(header));
    char* user = memory + k + kBigBlockHeaderSize;
    *record = BigBlockRecord{nullptr, memory, user, total, size};
    {
        Mutex::AutoLock lock(m_Lock);
        record->next = m_BigBlocks;
        m_BigBlocks = record;
    }
    m_TotalReservedBytes += size;
    m_BookKeepingMemoryUsage += total - size;
    m_TotalRequestedBytes += size;
    return user;
}

bool DynamicHeapAllocator::IndexPool(PoolRecord* pool, bool small)
{
    if (m_PoolIndexCount == m_PoolIndexCapacity)
    {
        size_t capacity = m_PoolIndexCapacity != 0 ? m_PoolIndexCapacity * 2 : 16;
        auto* grown = static_cast<PoolIndexEntry*>(SystemAllocate(capacity * sizeof(PoolIndexEntry)));
        if (grown == nullptr)
            return false;
        if (m_PoolIndexCount != 0)
            std::memcpy(grown, m_PoolIndex, m_PoolIndexCount * sizeof(PoolIndexEntry));
        if (m_PoolIndex != nullptr)
            SystemFree(m_PoolIndex, m_PoolIndexCapacity * sizeof(PoolIndexEntry));
        m_PoolIndex = grown;
        m_PoolIndexCapacity = capacity;
    }
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(pool->memory);
    PoolIndexEntry* end = m_PoolIndex + m_PoolIndexCount;
    PoolIndexEntry* at = std::lower_bound(
        m_PoolIndex, end, start, [](const PoolIndexEntry& e, std::uintptr_t s) { return e.start < s; });
    std::memmove(at + 1, at, size_t(end - at) * sizeof(PoolIndexEntry));
    *at = PoolIndexEntry{start, pool->size, pool, small};
    ++m_PoolIndexCount;
    return true;
}

void DynamicHeapAllocator::UnindexPool(PoolRecord* pool)
{
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(pool->memory);
    PoolIndexEntry* end = m_PoolIndex + m_PoolIndexCount;
    PoolIndexEntry* at = std::lower_bound(
        m_PoolIndex, end, start, [](const PoolIndexEntry& e, std::uintptr_t s) { return e.start < s; });
    if (at == end || at->pool != pool)
        return;
    std::memmove(at, at + 1, size_t(end - at - 1) * sizeof(PoolIndexEntry));
    --m_PoolIndexCount;
}

inline const DynamicHeapAllocator::PoolIndexEntry* DynamicHeapAllocator::FindPoolEntry(const void* p) const
{
    // A published pool by its slot; else the last pool that starts at or below the address,
    // if the address lies inside it: one unsigned comparison, as an address below the pool
    // wraps to a large offset.
    std::uintptr_t start;
    const int slot = PublishedSlotOf(p, start);
    if (slot >= 0)
        return &m_PublishedIndex[slot];
    const std::uintptr_t c = reinterpret_cast<std::uintptr_t>(p);
    const PoolIndexEntry* begin = m_PoolIndex;
    const PoolIndexEntry* end = begin + m_PoolIndexCount;
    const PoolIndexEntry* after = std::upper_bound(
        begin, end, c, [](std::uintptr_t a, const PoolIndexEntry& e) { return a < e.start; });
    if (after == begin)
        return nullptr;
    const PoolIndexEntry* entry = after - 1;
    return c - entry->start < entry->size ? entry : nullptr;
}

inline DynamicHeapAllocator::PoolRecord* DynamicHeapAllocator::FindPool(const void* p) const
{
    const PoolIndexEntry* entry = FindPoolEntry(p);
    return entry != nullptr ? entry->pool : nullptr;
}

DynamicHeapAllocator::BigBlockRecord* DynamicHeapAllocator::FindBigBlock(const void* p,
                                                                         BigBlockRecord** previous) const
{
    BigBlockRecord* prev = nullptr;
    for (BigBlockRecord* record = m_BigBlocks; record != nullptr; prev = record, record = record->next)
    {
        if (record->user == p)
        {
            if (previous != nullptr)
                *previous = prev;
            return record;
        }
    }
    return nullptr;
}

void DynamicHeapAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

bool DynamicHeapAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    // As in Allocate: the bucket and the lock are taken in functions of their own, so that a
    // main-thread-only heap with no bucket keeps no frame here.
    if (m_Bucket != nullptr)
        return TryDeallocateBucketFirst(p);
    if (!m_ThreadSafe)
        return TryDeallocateLocked(p);
    return TryDeallocateGuarded(p);
}

bool DynamicHeapAllocator::TryDeallocateBucketFirst(void* p)
{
    if (m_Bucket->TryDeallocate(p))
        return true;
    if (!m_ThreadSafe)
        return TryDeallocateLocked(p);
    return TryDeallocateGuarded(p);
}

bool DynamicHeapAllocator::TryDeallocateGuarded(void* p)
{
    Mutex::AutoLock lock(m_Lock);
    return TryDeallocateLocked(p);
}

bool DynamicHeapAllocator::TryDeallocateLocked(void* p)
{
    const PoolIndexEntry* entry = FindPoolEntry(p);
    if (entry == nullptr)
        return TryDeallocateBig(p);
    PoolRecord* pool = entry->pool;
    const bool small = entry->small;
    m_TotalRequestedBytes -= TlsfPool::BlockSize(p);
    --m_NumAllocations;
    if (m_FreeBatchDepth != 0)
    {
        HoldFree(pool, p);
        return true;
    }
    TlsfPool::Free(pool->tlsf, p);
    if (--pool->liveCount == 0)
    {
        Mutex::AutoLock listLock(m_Lock);
        Unlink(small ? m_SmallPools : m_LargePools, pool);
        m_TotalReservedBytes -= pool->size;
        ReleasePool(pool);
    }
    return true;
}

void DynamicHeapAllocator::HoldFree(PoolRecord* pool, void* p)
{
    // The pool's count drops now: the free that empties a pool gives it back, as unbatched.
    m_FreeBatch[m_FreeBatchCount++] = p;
    if (--pool->liveCount == 0 || m_FreeBatchCount == kFreeBatchCapacity)
        FreeHeldBlocks();
}

void DynamicHeapAllocator::FreeHeldBlocks()
{
    void** blocks = m_FreeBatch;
    const size_t count = m_FreeBatchCount;
    m_FreeBatchCount = 0;
    std::sort(blocks, blocks + count, std::less<void*>());
    for (size_t i = 0; i < count;)
    {
        // Every held block's pool is still here: a pool goes only once its count is 0, which
        // the free that brings it there sees, and that free lets go of the held blocks first.
        const PoolIndexEntry* entry = FindPoolEntry(blocks[i]);
        PoolRecord* pool = entry->pool;
        const bool small = entry->small;
        const std::uintptr_t end = entry->start + entry->size;
        size_t n = 1;
        while (i + n < count && reinterpret_cast<std::uintptr_t>(blocks[i + n]) < end)
            ++n;
        TlsfPool::FreeAscending(pool->tlsf, blocks + i, n);
        i += n;
        if (pool->liveCount == 0)
        {
            Mutex::AutoLock listLock(m_Lock);
            Unlink(small ? m_SmallPools : m_LargePools, pool);
            m_TotalReservedBytes -= pool->size;
            ReleasePool(pool);
        }
    }
}

bool DynamicHeapAllocator::TryDeallocateBig(void* p)
{
    Mutex::AutoLock listLock(m_Lock);
    BigBlockRecord* prev = nullptr;
    BigBlockRecord* record = FindBigBlock(p, &prev);
    if (record == nullptr)
        return false;
    m_TotalRequestedBytes -= record->requested;
    --m_NumAllocations;
    m_BookKeepingMemoryUsage -= record->total - record->requested;
    m_TotalReservedBytes -= record->requested;
    if (prev != nullptr)
        prev->next = record->next;
    else
        m_BigBlocks = record->next;
    SystemFree(record->memory, record->total);
    SystemFree(record, sizeof(BigBlockRecord));
    return true;
}

void* DynamicHeapAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (p == nullptr)
        return Allocate(size, align);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }
    if (align == 0)
        align = 1;
    if (m_Bucket != nullptr && m_Bucket->Contains(p))
    {
        if (m_Bucket->CanServe(size, align))
        {
            if (void* q = m_Bucket->Reallocate(p, size, align))
                return q;
        }
        void* q;
        {
            ConditionalLock lock(m_Lock, m_ThreadSafe);
            q = AllocateLocked(size, align);
        }
        if (q != nullptr)
        {
            size_t old = m_Bucket->GetPtrSize(p);
            std::memcpy(q, p, old < size ? old : size);
            m_Bucket->Deallocate(p);
        }
        return q;
    }
    ConditionalLock lock(m_Lock, m_ThreadSafe);
    size_t oldSize;
    if (PoolRecord* pool = FindPool(p))
    {
        size_t before = TlsfPool::BlockSize(p);
        void* q = size < m_PoolSize ? TlsfPool::Reallocate(pool->tlsf, p, align < 16 ? 16 : align,
                                                           PoolBlockSize(RoundUp(size, align)))
                                    : nullptr;
        if (q != nullptr)
        {
            m_TotalRequestedBytes += TlsfPool::BlockSize(q);
            m_TotalRequestedBytes -= before;
            if (m_TotalRequestedBytes > m_PeakRequestedBytes)
                m_PeakRequestedBytes = m_TotalRequestedBytes;
            return q;
        }
        oldSize = before;
    }
    else
    {
        Mutex::AutoLock listLock(m_Lock);
        BigBlockRecord* record = FindBigBlock(p, nullptr);
        if (record == nullptr)
            return nullptr; // not a block of this heap
        oldSize = record->requested;
    }
    void* q = AllocateLocked(size, align);
    if (q != nullptr)
    {
        std::memcpy(q, p, oldSize < size ? oldSize : size);
        TryDeallocateLocked(p);
    }
    return q;
}

bool DynamicHeapAllocator::ContainsUnlocked(const void* p) const
{
    if (m_Bucket != nullptr && m_Bucket->Contains(p))
        return true;
    if (FindPool(p) != nullptr)
        return true;
    return FindBigBlock(p, nullptr) != nullptr;
}

bool DynamicHeapAllocator::Contains(const void* p) const
{
    if (p == nullptr)
        return false;
    ConditionalLock lock(m_Lock, m_ThreadSafe || !IsAllocatorMainThread());
    return ContainsUnlocked(p);
}

size_t DynamicHeapAllocator::GetPtrSizeUnlocked(const void* p) const
{
    if (m_Bucket != nullptr && m_Bucket->Contains(p))
        return m_Bucket->GetPtrSize(p);
    if (FindPool(p) != nullptr)
        return TlsfPool::BlockSize(p);
    if (BigBlockRecord* record = FindBigBlock(p, nullptr))
    {
        std::uint64_t header;
        std::memcpy(&header, record->user - kBigBlockHeaderSize, sizeof(header));
        return size_t(header / 2);
    }
    return 0;
}

size_t DynamicHeapAllocator::GetPtrSize(const void* p) const
{
    if (p == nullptr)
        return 0;
    ConditionalLock lock(m_Lock, m_ThreadSafe || !IsAllocatorMainThread());
    return GetPtrSizeUnlocked(p);
}

bool DynamicHeapAllocator::CheckIntegrity()
{
    Mutex::AutoLock lock(m_Lock);
    for (PoolList* list : {&m_SmallPools, &m_LargePools})
    {
        for (PoolRecord* pool = list->head; pool != nullptr; pool = pool->next)
        {
            TlsfPool::Check(pool->tlsf);
            TlsfPool::Walk(
                pool->tlsf, [](void*, size_t, bool, void*) {}, nullptr);
        }
    }
    return true;
}
