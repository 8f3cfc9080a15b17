#pragma once
// Small blocks of fixed size classes from 16 KB pages carved out of a few big system
// blocks. Allocation and free are lock-free (a tagged stack per class); a lock is taken
// only to add a page or a big block. A block's class is read from the first word of the
// 16 KB-aligned page holding it, so blocks carry no header.

#include "Runtime/Foundation/Jobs/AtomicContainers.h"
#include "Runtime/Foundation/Memory/BaseAllocator.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <atomic>

class BucketAllocator : public BaseAllocator
{
public:
    static constexpr size_t kPageSize = 16384;
    static constexpr size_t kPageHeaderSize = 16;

    BucketAllocator(const char* name, size_t granularity, int bucketCount, size_t bigBlockSize,
                    int maxBigBlocks);
    ~BucketAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    size_t GetUsedBytes() const override;
    size_t GetReservedBytes() const override;
    size_t GetPeakUsedBytes() const override;
    size_t GetOverheadBytes() const override { return 0; }
    size_t GetAllocationCount() const override;

    size_t GetMaxSize() const { return m_MaxSize; }
    int GetBigBlockCount() const { return m_BigBlockCount.load(std::memory_order_acquire); }

    // Inline so that callers offering small requests pay no call for a refusal.
    bool CanServe(size_t size, size_t align) const { return size <= m_MaxSize && align <= 16; }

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
    };
    struct BigBlock
    {
        char* start;
        char* end;
        char* firstPage;
    };

    bool AddPage(Bucket& bucket);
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
};
