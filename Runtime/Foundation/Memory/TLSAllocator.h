#pragma once
// The single allocator behind kMemTempAlloc: every request goes to the calling thread's
// stack allocator, found through a thread-local slot. The stack allocators of all threads
// are kept in a registry (for the statistics) under one process-wide lock.

#include "Runtime/Foundation/Memory/BaseAllocator.h"

class StackAllocator;

class TLSAllocator : public BaseAllocator
{
public:
    static constexpr int kRegistrySize = 128;

    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    bool IsUsableOnCurrentThread() const override { return GetCurrent() != nullptr; }

    // Installs the calling thread's stack allocator (an object of StackAllocator).
    void ThreadInitialize(BaseAllocator* allocator) override;
    // Takes the calling thread's stack allocator out, destroys it and frees its object
    // under kMemManager.
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    size_t GetUsedBytes() const override;
    size_t GetReservedBytes() const override;
    size_t GetOverheadBytes() const override;
    size_t GetPeakUsedBytes() const override { return 0; }
    size_t GetAllocationCount() const override { return 0; }

    // The calling thread's stack allocator, or null.
    static StackAllocator* GetCurrent();
};
