#pragma once
// The engine's general-purpose heap: requests are served from a list of pools, each one
// system block managed by a TLSF pool, with separate lists for small and large requests;
// requests too large for a pool get a system block of their own behind a small header.
// Small requests may go to a bucket allocator first. A pool is released as soon as its
// last block is freed.
//
// Big-block layout (64-bit): the system block has s + a + 7 bytes. With
// k = a - 1 - ((block + 7) mod a), the first k bytes are a gap filled with 0xAA; when k > 0
// the 8 bytes just below the header hold k; the 8-byte header at offset k holds
// (s * 2) | (k > 0); the user address is block + k + 8, a multiple of a. System blocks are
// 16-byte aligned, so k is 0 for a <= 8 and at least 8 (room for the gap word) for a >= 16.

#include "Runtime/Foundation/Memory/BaseAllocator.h"
#include "Runtime/Foundation/Threads/Mutex.h"

class BucketAllocator;

class DynamicHeapAllocator : public BaseAllocator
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

    int GetPoolCount(bool small) const;
    size_t GetPoolSize() const { return m_PoolSize; }

    // Test hook: sleeps between big-block attempts are skipped when false.
    static void SetProbeSleepEnabled(bool enabled);

private:
    struct PoolList
    {
        PoolRecord* head = nullptr;
    };

    void* AllocateLocked(size_t size, size_t align);
    void* AllocateBig(size_t size, size_t align);
    bool TryDeallocateLocked(void* p);
    PoolRecord* FindPool(const void* p) const;
    BigBlockRecord* FindBigBlock(const void* p, BigBlockRecord** previous) const;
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
    mutable Mutex m_Lock;
};
