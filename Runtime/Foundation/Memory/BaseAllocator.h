#pragma once
// The interface every engine allocator implements, with its statistics, and the system
// memory primitive all allocators draw from.

#include <atomic>
#include <cstddef>
#include <cstdint>

class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator();
    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    virtual void* Allocate(size_t size, size_t align) = 0;
    virtual void* Reallocate(void* p, size_t size, size_t align) = 0;
    virtual void Deallocate(void* p) = 0;
    // Frees the block when this allocator owns it.
    virtual bool TryDeallocate(void* p);
    virtual bool Contains(const void* p) const = 0;
    virtual size_t GetPtrSize(const void* p) const = 0;
    virtual bool IsUsableOnCurrentThread() const { return true; }
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetUsedBytes() const { return m_TotalRequestedBytes; }
    virtual size_t GetReservedBytes() const { return m_TotalReservedBytes; }
    virtual size_t GetPeakUsedBytes() const { return m_PeakRequestedBytes; }
    virtual size_t GetOverheadBytes() const { return m_BookKeepingMemoryUsage; }
    virtual size_t GetAllocationCount() const { return m_NumAllocations; }

    // Two hooks no allocator of the system acts on.
    virtual void AllocationRootHook(void*, size_t) {}
    virtual void ProfilerHook(void*, size_t) {}

    virtual void ThreadInitialize(BaseAllocator* allocator) {}
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool cleanup) {}
    virtual bool IsDelayedRelease() const { return false; }

    const char* GetName() const { return m_Name; }
    std::uint32_t GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }

protected:
    const char* m_Name;
    std::uint32_t m_AllocatorIdentifier;
    // Byte counts are 64-bit here: a 32-bit counter would wrap past 4 GiB.
    size_t m_NumAllocations = 0;
    size_t m_TotalRequestedBytes = 0;
    size_t m_TotalReservedBytes = 0;
    size_t m_PeakRequestedBytes = 0;
    size_t m_BookKeepingMemoryUsage = 0;
};

// 16-byte-aligned blocks from the system heap. The process-wide counter of system bytes
// follows every successful call; callers pass the size back on free.
void* SystemAllocate(size_t size);
void* SystemReallocate(void* p, size_t newSize, size_t oldSize);
void SystemFree(void* p, size_t size);
size_t GetSystemAllocatedBytes();

// True on the thread that built the memory manager's allocator set (the main thread): the
// only thread that allocates from the heaps that take no lock. Inline: every allocation of
// the dual-thread allocators asks.
extern __thread bool g_IsAllocatorMainThread __attribute__((tls_model("initial-exec")));
inline bool IsAllocatorMainThread()
{
    return g_IsAllocatorMainThread;
}
