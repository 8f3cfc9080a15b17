#pragma once
// A general-purpose allocator straight over the system heap. It stands in, under the
// standard set's names, for the specialised allocators until they exist. Each block's
// header carries the allocator's owner tag, so ownership is a header check. Statistics are
// kept in per-thread shards so that the hot path takes no lock and no atomic
// read-modify-write.

#include "Runtime/Foundation/Memory/BaseAllocator.h"

class SystemHeapAllocator : public BaseAllocator
{
public:
    explicit SystemHeapAllocator(const char* name);
    ~SystemHeapAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    size_t GetUsedBytes() const override;
    size_t GetReservedBytes() const override;
    size_t GetPeakUsedBytes() const override;
    size_t GetOverheadBytes() const override;
    size_t GetAllocationCount() const override;

    // A heap whose blocks this allocator also reports as its own and frees (the thread
    // heap behind a list entry, as a dual-thread allocator does).
    void SetCompanion(SystemHeapAllocator* companion) { m_Companion = companion; }
    std::uint16_t GetOwnerTag() const { return m_OwnerTag; }

    enum
    {
        kStatShards = 16
    };

private:
    struct alignas(64) StatShard
    {
        std::atomic<std::int64_t> count{0};
        std::atomic<std::int64_t> used{0};
        std::atomic<std::int64_t> extraOverhead{0};
        std::atomic<std::uint32_t> allocations{0};
    };

    bool OwnsTag(std::uint16_t tag) const;
    std::int64_t SumShards(std::atomic<std::int64_t> StatShard::*counter) const;
    void Account(std::int64_t count, std::int64_t used, std::int64_t overhead);
    void UpdatePeak(size_t used) const;

    StatShard m_Shards[kStatShards];
    mutable std::atomic<size_t> m_Peak{0};
    SystemHeapAllocator* m_Companion = nullptr;
    std::uint16_t m_OwnerTag;
};
