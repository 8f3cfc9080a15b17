#pragma once
// The engine's general-purpose heap: requests are served from a list of pools, each one
// system block managed by a TLSF pool, with separate lists for small and large requests;
// requests too large for a pool get a system block of their own behind a small header.
// Small requests may go to a bucket allocator first. A pool is released as soon as its
// last block is freed. The pools of both lists are also kept in one array sorted by address,
// so that finding the pool of a freed block is a binary search, not a walk of the lists.
//
// Big-block layout (64-bit): the system block has s + a + 7 bytes. With
// k = a - 1 - ((block + 7) mod a), the first k bytes are a gap filled with 0xAA; when k > 0
// the 8 bytes just below the header hold k; the 8-byte header at offset k holds
// (s * 2) | (k > 0); the user address is block + k + 8, a multiple of a. System blocks are
// 16-byte aligned, so k is 0 for a <= 8 and at least 8 (room for the gap word) for a >= 16.

#include "Runtime/Foundation/Memory/BaseAllocator.h"
#include "Runtime/Foundation/Memory/TlsfPool.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <atomic>

class BucketAllocator;

class DynamicHeapAllocator final : public BaseAllocator
{
public:
    DynamicHeapAllocator(size_t poolSize, size_t poolSplitSize, bool threadSafe, BucketAllocator* bucket,
                         const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    bool CheckIntegrity() override;
    size_t GetPeakUsedBytes() const override { return m_PeakRequestedBytes; }

    // The records, re-laid for 64-bit: six and five machine words.
    struct PoolRecord
    {
        PoolRecord* prev;
        PoolRecord* next;
        void* tlsf;
        char* memory;
        size_t size;
        size_t liveCount;
    };
    struct BigBlockRecord
    {
        BigBlockRecord* next;
        char* memory;
        char* user;
        size_t total;
        size_t requested;
    };
    static constexpr size_t kBigBlockHeaderSize = 8;
    static constexpr unsigned char kGapFill = 0xAA;

    // Without the lock: the TLSF size of p when it lies in one of this heap's pools of the
    // heap's pool size that has an entry, else 0. Sound for a live block, whose pool cannot be
    // released meanwhile; the dual-thread allocator's thread cache asks on every free. Each
    // entry is the pool's start alone, one word read whole: a pool given back and its entry
    // taken by a new pool meanwhile is seen as either, never as a mix of two ranges.
    size_t OwnedPoolBlockSize(const void* p) const
    {
        return PublishedPoolOf(p) != 0 ? TlsfPool::BlockSize(p) : 0;
    }
    // The start of the published pool that holds p (as OwnedPoolBlockSize finds it), or 0.
    // Its block addresses c are those with c - (start + 1) < GetPoolSize() - 1.
    //
    // A pool of the pool size is entered in the slot of the chunk it starts in (chunks of the
    // largest power of two not above the pool size, so that no two such pools start in one
    // chunk; slots by chunk modulo kPublishedPools), when that slot is free. A look-up reads
    // the slots of the address's chunk and of the chunks below it where a pool reaching the
    // address can start: two slots for a power-of-two pool size, three otherwise, however
    // many pools the heap has.
    std::uintptr_t PublishedPoolOf(const void* p) const
    {
        std::uintptr_t start;
        return PublishedSlotOf(p, start) >= 0 ? start : 0;
    }
    // The slot of the published pool that holds p, with its start; -1 when none does.
    int PublishedSlotOf(const void* p, std::uintptr_t& start) const
    {
        std::uintptr_t c = reinterpret_cast<std::uintptr_t>(p);
        std::uintptr_t chunk = c >> m_EntryChunkShift;
        for (unsigned below = 0; below <= m_EntryChunkReach; ++below)
        {
            const int slot = int((chunk - below) & (kPublishedPools - 1));
            start = m_PoolEntries[slot].load(std::memory_order_acquire);
            // start < c < start + size (no user address at the pool's start).
            if (start != 0 && c - start - 1 < m_EntryPoolSize - 1)
                return slot;
        }
        return -1;
    }
    // Moves on whenever a published pool of any heap is given back (before its memory goes)
    // and when a thread becomes the allocators' main thread: a range a thread noted as a pool
    // of its own heap at an earlier value may be something else now. Read before the look-up
    // whose result is noted. Relaxed: a free of a block from a pool made after a release is
    // ordered after that release by the block's own hand-over, and a noted pool holding a
    // live block cannot go meanwhile (a plain load, which the free's compare takes whole).
    static std::uint64_t PoolEpoch() { return s_PoolEpoch.load(std::memory_order_relaxed); }
    static void AdvancePoolEpoch() { s_PoolEpoch.fetch_add(1, std::memory_order_acq_rel); }
    static constexpr int kPublishedPools = 256;

    // The size a request is served with: a multiple of the alignment, and above 32 bytes a
    // multiple of the power of two just below size / 32, so that freed blocks are reused for
    // similar requests.
    static constexpr size_t RoundedSize(size_t size, size_t align)
    {
        size_t r = RoundUp(size, align == 0 ? 1 : align);
        if (r > 32)
        {
            size_t step = size_t(1) << (63 - __builtin_clzll(r / 32));
            r = (r + step - 1) & ~(step - 1);
        }
        return r;
    }
    // Pool blocks keep every user address 16-byte aligned without a leading gap: the pool
    // starts one word into its system block, so the first user address is a multiple of 16,
    // and every block size is 8 more than a multiple of 16 (the next user address is the
    // user address + size + the 8-byte size word). Splits, trims and merges keep that, so a
    // request of alignment 16 or less needs no aligned search.
    static constexpr size_t PoolBlockSize(size_t rounded) { return ((rounded + 8 + 15) & ~size_t(15)) - 8; }
    // The pool block a rounded request takes: only a request of 0 bytes rounds below the
    // pool's smallest block.
    static constexpr size_t ServedBlockSize(size_t rounded)
    {
        size_t block = PoolBlockSize(rounded);
        return block < TlsfPool::kBlockSizeMin ? TlsfPool::kBlockSizeMin : block;
    }

    // A request of alignment 16 and at most this many bytes finds its rounded size, its pool
    // block size and the free list the pool's search starts at in a table (by size / 16):
    // the label front's requests, most of which miss its lists at a few sizes.
    static constexpr size_t kMappedRequestMax = 1024;
    struct MappedRequest
    {
        std::uint32_t rounded;
        std::uint16_t block; // at least TlsfPool::kBlockSizeMin
        std::uint8_t fl;
        std::uint8_t sl;
    };
    static constexpr MappedRequest MapRequest(size_t size)
    {
        size_t rounded = RoundedSize(size, 16);
        size_t block = ServedBlockSize(rounded);
        int fl = 0, sl = 0;
        tlsf_detail::MappingSearch(block, &fl, &sl);
        return MappedRequest{std::uint32_t(rounded), std::uint16_t(block), std::uint8_t(fl),
                             std::uint8_t(sl)};
    }

    // Allocate(size, 16) for a request of at most kMappedRequestMax bytes, for a caller that
    // offers only such requests (the dual-thread allocator's thread-list miss): the same block
    // and figures; a heap without a bucket or a lock goes straight to its head pool.
    void* AllocateMapped16(size_t size);

    // Held frees, for a heap that takes no lock (a thread-safe heap ignores both calls):
    // while a batch is open, a block of a pool freed here leaves the figures at once (used
    // bytes, allocation count) but stays in its pool, held in a list of kFreeBatchCapacity
    // blocks; the list is freed when the outermost batch ends, when it fills, when a block
    // held empties its pool (which is then given back at the same free as without the
    // batch), and before a request that finds no room in the pools makes a pool or a block. Held
    // blocks are freed sorted by address, a pool at a time, each run of neighbours as one
    // block (TlsfPool::FreeAscending): an object's blocks, made one after another, are mostly
    // neighbours, and their teardown then reads the free blocks around each run and a list
    // head once, not around each block, which in a large scene are cold. A held block is not
    // handed out again before the list is freed. (Holding them past the batch, for the next
    // object's to join, measured slower: by then their headers are cold.)
    static constexpr size_t kFreeBatchCapacity = 512;
    void BeginFreeBatch()
    {
        if (!m_ThreadSafe)
            ++m_FreeBatchDepth;
    }
    void EndFreeBatch()
    {
        if (m_FreeBatchDepth != 0 && --m_FreeBatchDepth == 0 && m_FreeBatchCount != 0)
            FreeHeldBlocks();
    }
    size_t GetHeldFreeCount() const { return m_FreeBatchCount; }

    int GetPoolCount(bool small) const;
    size_t GetPoolSize() const { return m_PoolSize; }

    // Test hook: sleeps between big-block attempts are skipped when false.
    static void SetProbeSleepEnabled(bool enabled);

private:
    // A pool in the address index, with the list it is on.
    struct PoolIndexEntry
    {
        std::uintptr_t start;
        size_t size;
        PoolRecord* pool;
        bool small;
    };
    struct PoolList
    {
        PoolRecord* head = nullptr;
        // The head's pool, beside the head: the allocation's fast path starts from it without
        // a load through the head record.
        void* headTlsf = nullptr;
        void SetHead(PoolRecord* pool)
        {
            head = pool;
            headTlsf = pool != nullptr ? pool->tlsf : nullptr;
        }
    };

    static constexpr size_t RoundUp(size_t x, size_t a)
    {
        // Alignments and the rounding steps are powers of two: a mask instead of a division,
        // which costs tens of cycles on every allocation.
        if (__builtin_expect((a & (a - 1)) == 0, 1))
            return (x + a - 1) & ~(a - 1);
        return (x + a - 1) / a * a;
    }

    void* AllocateBucketFirst(size_t size, size_t align);
    void* AllocateGuarded(size_t size, size_t align);
    void* AllocateLocked(size_t size, size_t align);
    void* AllocateSearch(size_t size, size_t align);
    __attribute__((always_inline)) void* AllocateMappedLocked(size_t size);
    __attribute__((always_inline)) void* AllocateFromHead(size_t size, size_t align, size_t rounded,
                                                          size_t block, int fl, int sl);
    __attribute__((noinline)) void* AllocateAfterMisaligned(PoolRecord* pool, void* p, size_t size,
                                                            size_t align);
    void* CountPoolBlock(PoolRecord* pool, void* p);
    void* AllocateBig(size_t size, size_t align);
    bool TryDeallocateBucketFirst(void* p);
    bool TryDeallocateGuarded(void* p);
    bool TryDeallocateLocked(void* p);
    bool TryDeallocateBig(void* p);
    void HoldFree(PoolRecord* pool, void* p);
    void FreeHeldBlocks();
    PoolRecord* FindPool(const void* p) const;
    // The address index: false (nothing changed) when it cannot grow.
    bool IndexPool(PoolRecord* pool, bool small);
    void UnindexPool(PoolRecord* pool);
    // The index entry of the pool that holds p, or null.
    const PoolIndexEntry* FindPoolEntry(const void* p) const;
    BigBlockRecord* FindBigBlock(const void* p, BigBlockRecord** previous) const;
    // The published entry's slot of a pool that starts at `start`.
    std::atomic<std::uintptr_t>& EntryOf(const char* start)
    {
        return m_PoolEntries[(reinterpret_cast<std::uintptr_t>(start) >> m_EntryChunkShift) &
                             (kPublishedPools - 1)];
    }
    PoolRecord* MakePool(PoolList& list, size_t request);
    void MoveToFront(PoolList& list, PoolRecord* pool);
    void Unlink(PoolList& list, PoolRecord* pool);
    void ReleasePool(PoolRecord* pool);
    bool ContainsUnlocked(const void* p) const;
    size_t GetPtrSizeUnlocked(const void* p) const;

    BucketAllocator* m_Bucket;
    size_t m_PoolSize;
    size_t m_PoolSplitSize;
    bool m_ThreadSafe;
    PoolList m_SmallPools;
    PoolList m_LargePools;
    BigBlockRecord* m_BigBlocks = nullptr;
    // Every pool of both lists by its start, ascending (pools never overlap), changed under
    // m_Lock where the lists are; system memory, as the records.
    PoolIndexEntry* m_PoolIndex = nullptr;
    size_t m_PoolIndexCount = 0;
    size_t m_PoolIndexCapacity = 0;
    mutable Mutex m_Lock;
    // The held frees of the open batch (BeginFreeBatch).
    std::uint32_t m_FreeBatchDepth = 0;
    std::uint32_t m_FreeBatchCount = 0;
    void* m_FreeBatch[kFreeBatchCapacity];
    // Read on every free of the dual-thread allocators' fast path, written only when a pool
    // comes or goes: on cache lines of their own (the alignment also pads the object's end),
    // apart from the lock and the counters that every locked call writes.
    alignas(64) size_t m_EntryPoolSize; // m_PoolSize, beside the entries
    unsigned m_EntryChunkShift;         // log2 of the chunk
    unsigned m_EntryChunkReach;         // the chunks below an address's where its pool may start
    // The starts of published pools, 0 for a free entry.
    std::atomic<std::uintptr_t> m_PoolEntries[kPublishedPools];
    // Each published pool's index entry, by its slot: the heap's own frees find a block's
    // pool in two or three reads, where the binary search over the index takes a branch
    // that cannot be foreseen at every level (five among some thirty pools). Written with
    // the slot, under m_Lock; read by the heap's calls only (under the lock where the heap
    // takes one), not by the lock-free look-up.
    PoolIndexEntry m_PublishedIndex[kPublishedPools];
    // Read on every such free, written when a pool goes: a line of its own, and hidden, so
    // that position-independent code reads it directly rather than through the GOT.
    alignas(64) static inline std::atomic<std::uint64_t> s_PoolEpoch __attribute__((visibility("hidden"))){0};
};
