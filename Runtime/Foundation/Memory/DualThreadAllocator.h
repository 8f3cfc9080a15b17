#pragma once
// Two dynamic heaps behind one allocator: the main thread allocates from a heap that takes
// no lock, every other thread from a thread-safe heap. Small requests go to the bucket
// allocator first. A main-heap block freed by another thread is queued and freed by the
// main thread at its next allocation from this allocator or at the frame's maintenance.

#include "Runtime/Foundation/Memory/BaseAllocator.h"

class BucketAllocator;
class DynamicHeapAllocator;

class DualThreadAllocator : public BaseAllocator
{
public:
    static constexpr size_t kInitialQueueCapacity = 128;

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

    DynamicHeapAllocator* GetMainHeap() const { return m_MainHeap; }
    DynamicHeapAllocator* GetThreadHeap() const { return m_ThreadHeap; }
    // Queued blocks and the queue's capacity (0 when no queue exists).
    size_t GetQueuedCount() const;
    size_t GetQueueCapacity() const;

private:
    struct DeferredFreeQueue;

    DynamicHeapAllocator* CurrentHeap() const;
    DynamicHeapAllocator* OtherHeap() const;
    void EnsureQueue();
    void FlushQueue();

    BucketAllocator* m_Bucket;
    DynamicHeapAllocator* m_MainHeap;
    DynamicHeapAllocator* m_ThreadHeap;
    DeferredFreeQueue* m_Queue = nullptr;
};
