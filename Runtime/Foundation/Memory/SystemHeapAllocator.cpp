/*
 * Passes requests to the win32 aligned heap functions and stamps each block with this allocator's
 * owner tag. Resizing, freeing and queries read the block's information back, turn away foreign
 * tags and hand a companion's block to the companion. Account books each change in the calling
 * thread's shard, and the query methods add the shards up. A block may be freed by another thread
 * than the one that allocated it, so a single shard can go negative and only the sum has meaning.
 */
#include "Runtime/Foundation/Memory/SystemHeapAllocator.h"

#include "Platform/Win32/Heap.h"

#include <cstring>

namespace
{
// Shard 0 is shared and updated with atomic additions; shards 1-15 each belong to one
// thread at a time, which updates them with plain relaxed stores. A thread claims a shard
// on its first allocation and gives it back when it ends.
std::atomic<std::uint32_t> g_ClaimedShards{1};
// The engine links this library into the executable, so the fast TLS model is available.
__attribute__((tls_model("initial-exec"))) thread_local int t_StatShard = -1;

// Its destructor runs at thread end and returns the shard; index 0 means there is nothing to
// return.
struct ShardRelease
{
    int index = 0;
    ~ShardRelease()
    {
        // Release order pairs with the acquire in ClaimShard, so the next owner sees this thread's
        // last plain stores and continues from them.
        if (index > 0)
            g_ClaimedShards.fetch_and(~(1u << index), std::memory_order_release);
        index = 0;
        // Allocations made by thread-local destructors that run later go to the shared shard,
        // since the old one may already belong to another thread.
        t_StatShard = 0;
    }
};

int ClaimShard()
{
    std::uint32_t claimed = g_ClaimedShards.load(std::memory_order_relaxed);
    for (;;)
    {
        // Bit 0 is set from the start, so the shared shard is never claimed. With claimed at
        // 0x0007 the free mask is 0xFFF8 and index 3 is taken.
        std::uint32_t free = ~claimed & ((1u << SystemHeapAllocator::kStatShards) - 1);
        // All exclusive shards are in use. The caller caches the 0, so this thread stays on the
        // shared shard even if another becomes free.
        if (free == 0)
            return 0;
        int index = __builtin_ctz(free);
        // A failed exchange reloads claimed, and the next round computes the free mask again.
        if (g_ClaimedShards.compare_exchange_weak(claimed, claimed | (1u << index), std::memory_order_acquire,
                                                  std::memory_order_relaxed))
        {
            // Reached only after a successful claim, so threads on the shared shard register no
            // destructor.
            static thread_local ShardRelease release;
            release.index = index;
            return index;
        }
    }
}

inline int CurrentShard()
{
    // A negative value means no shard has been chosen yet. The index belongs to the thread and
    // serves all allocators of this class, each with its own shard array.
    int shard = t_StatShard;
    if (__builtin_expect(shard < 0, 0))
        shard = t_StatShard = ClaimShard();
    return shard;
}

inline void AddTo(std::atomic<std::int64_t>& counter, std::int64_t delta, bool exclusive)
{
    if (exclusive)
        counter.store(counter.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    else
        counter.fetch_add(delta, std::memory_order_relaxed);
}

inline size_t Clamp(std::int64_t value)
{
    // A sum taken while other threads work can include a free but miss the matching allocation; a
    // negative result is reported as 0.
    return value > 0 ? size_t(value) : 0;
}

// The peak is sampled: at every 64th allocation of a shard and at every query.
constexpr std::uint32_t kPeakSampleMask = 63;
} // namespace

// The tag ranges from 1 to 65,535 and is never 0: identifier 0 gives 1, 65,534 gives 65,535, and
// 65,535 gives 1 again.
SystemHeapAllocator::SystemHeapAllocator(const char* name)
    : BaseAllocator(name), m_OwnerTag(std::uint16_t(m_AllocatorIdentifier % 0xFFFFu + 1))
{
}

SystemHeapAllocator::~SystemHeapAllocator() = default;

// Inline and branch-light: this runs on every allocation and free. Blocks carry a 16-byte
// header; only the extra padding of over-aligned blocks is counted apart.
__attribute__((always_inline)) inline void SystemHeapAllocator::Account(std::int64_t count, std::int64_t used,
                                                                        std::int64_t overhead)
{
    int index = CurrentShard();
    StatShard& shard = m_Shards[index];
    // A block aligned to 64 has 64 bytes of overhead, so 48 are counted here; freeing it gives -64
    // + 16 = -48, which cancels them. For a resize count is 0, and this is the plain change in
    // overhead.
    std::int64_t extra = overhead - std::int64_t(win32::kHeapHeaderSize) * count;
    if (__builtin_expect(index != 0, 1))
    {
        // Only the owning thread writes this shard, so a separate load and store lose no update.
        // The atomics are there for threads that read the sums.
        std::int64_t n = shard.count.load(std::memory_order_relaxed) + count;
        shard.count.store(n, std::memory_order_relaxed);
        shard.used.store(shard.used.load(std::memory_order_relaxed) + used, std::memory_order_relaxed);
        if (extra != 0)
            shard.extraOverhead.store(shard.extraOverhead.load(std::memory_order_relaxed) + extra,
                                      std::memory_order_relaxed);
        if (count > 0)
        {
            std::uint32_t allocations = shard.allocations.load(std::memory_order_relaxed) + 1;
            shard.allocations.store(allocations, std::memory_order_relaxed);
            // Summing all shards is too costly for each call, so short spikes between samples can
            // be missed. The shared shard takes no samples; its usage reaches the peak through
            // another shard's sample or a query.
            if ((allocations & kPeakSampleMask) == 0)
                UpdatePeak(GetUsedBytes());
        }
        return;
    }
    shard.count.fetch_add(count, std::memory_order_relaxed);
    shard.used.fetch_add(used, std::memory_order_relaxed);
    if (extra != 0)
        shard.extraOverhead.fetch_add(extra, std::memory_order_relaxed);
}

void SystemHeapAllocator::UpdatePeak(size_t used) const
{
    size_t peak = m_Peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends as soon as any thread has recorded a value
    // at least as large.
    while (used > peak && !m_Peak.compare_exchange_weak(peak, used, std::memory_order_relaxed))
    {
    }
}

void* SystemHeapAllocator::Allocate(size_t size, size_t align)
{
    void* p = win32::AlignedMalloc(size, align, m_OwnerTag);
    if (p != nullptr)
    {
        // This must match the overhead the heap later reports for the block, because freeing
        // subtracts the reported figure.
        size_t overhead = align > win32::kHeapHeaderSize ? align : win32::kHeapHeaderSize;
        Account(1, std::int64_t(size), std::int64_t(overhead));
    }
    return p;
}

void* SystemHeapAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (p == nullptr)
        return Allocate(size, align);
    win32::AlignedHeapBlockInfo info;
    // A foreign pointer is left untouched and yields null.
    if (!win32::GetAlignedHeapBlockInfo(p, &info) || !OwnsTag(info.ownerTag))
        return nullptr;
    // OwnsTag accepted the tag and it is not this allocator's own, so a companion must exist.
    if (info.ownerTag != m_OwnerTag)
        return m_Companion->Reallocate(p, size, align);
    // Size 0 frees the block, so the null returned here is not a failure.
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }
    void* q = win32::AlignedRealloc(p, size, align);
    if (q != nullptr)
    {
        win32::AlignedHeapBlockInfo moved;
        win32::GetAlignedHeapBlockInfo(q, &moved);
        // Growing from 100 to 250 bytes adds 150 to used and nothing to count. The overhead is
        // read again because the new alignment can change it.
        Account(0, std::int64_t(size) - std::int64_t(info.size),
                std::int64_t(moved.overhead) - std::int64_t(info.overhead));
    }
    return q;
}

void SystemHeapAllocator::Deallocate(void* p)
{
    win32::AlignedHeapBlockInfo info;
    if (p == nullptr || !win32::GetAlignedHeapBlockInfo(p, &info) || !OwnsTag(info.ownerTag))
        return;
    if (info.ownerTag != m_OwnerTag)
    {
        m_Companion->Deallocate(p);
        return;
    }
    // The figures come from the copy in info, so nothing has to be read from the block after it is
    // freed.
    Account(-1, -std::int64_t(info.size), -std::int64_t(info.overhead));
    win32::AlignedFreeOwnBlock(p, info);
}

// Works like Deallocate but tells the caller whether the block was owned here, so that it can look
// for another owner.
bool SystemHeapAllocator::TryDeallocate(void* p)
{
    win32::AlignedHeapBlockInfo info;
    if (p == nullptr || !win32::GetAlignedHeapBlockInfo(p, &info) || !OwnsTag(info.ownerTag))
        return false;
    if (info.ownerTag != m_OwnerTag)
    {
        m_Companion->Deallocate(p);
        return true;
    }
    Account(-1, -std::int64_t(info.size), -std::int64_t(info.overhead));
    win32::AlignedFreeOwnBlock(p, info);
    return true;
}

bool SystemHeapAllocator::OwnsTag(std::uint16_t tag) const
{
    // Only the direct companion is considered, not a companion of the companion.
    return tag == m_OwnerTag || (m_Companion != nullptr && tag == m_Companion->m_OwnerTag);
}

bool SystemHeapAllocator::Contains(const void* p) const
{
    win32::AlignedHeapBlockInfo info;
    return p != nullptr && win32::GetAlignedHeapBlockInfo(p, &info) && OwnsTag(info.ownerTag);
}

size_t SystemHeapAllocator::GetPtrSize(const void* p) const
{
    win32::AlignedHeapBlockInfo info;
    if (p == nullptr || !win32::GetAlignedHeapBlockInfo(p, &info) || !OwnsTag(info.ownerTag))
        return 0;
    return info.size;
}

std::int64_t SystemHeapAllocator::SumShards(std::atomic<std::int64_t> StatShard::*counter) const
{
    std::int64_t sum = 0;
    for (const StatShard& shard : m_Shards)
        sum += (shard.*counter).load(std::memory_order_relaxed);
    // Follows the whole chain of companions, so companions must not form a cycle; two allocators
    // naming each other would recurse without end.
    if (m_Companion != nullptr)
        sum += m_Companion->SumShards(counter);
    return sum;
}

// The figures of an allocator with a companion cover both, as a dual-thread allocator's
// figures are the sums of its two heaps.
size_t SystemHeapAllocator::GetUsedBytes() const
{
    return Clamp(SumShards(&StatShard::used));
}

size_t SystemHeapAllocator::GetReservedBytes() const
{
    std::int64_t count = SumShards(&StatShard::count);
    // Two 100-byte blocks, one aligned to 16 and one to 64, give 200 + 32 + 48 = 280.
    return Clamp(SumShards(&StatShard::used) + count * std::int64_t(win32::kHeapHeaderSize) +
                 SumShards(&StatShard::extraOverhead));
}

size_t SystemHeapAllocator::GetAllocationCount() const
{
    // Counts live blocks, since each free adds -1.
    return Clamp(SumShards(&StatShard::count));
}

size_t SystemHeapAllocator::GetOverheadBytes() const
{
    size_t reserved = GetReservedBytes();
    size_t used = GetUsedBytes();
    // The two figures are summed at different moments and can cross while other threads allocate,
    // hence the test before subtracting.
    return reserved > used ? reserved - used : 0;
}

size_t SystemHeapAllocator::GetPeakUsedBytes() const
{
    // Sampling first keeps the result from falling below the usage just measured.
    UpdatePeak(GetUsedBytes());
    return m_Peak.load(std::memory_order_relaxed);
}
