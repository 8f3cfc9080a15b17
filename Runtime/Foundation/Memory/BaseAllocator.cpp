/*
 * Gives each allocator its identifier and routes system memory through wrappers that keep one
 * process-wide byte count.
 */
#include "Runtime/Foundation/Memory/BaseAllocator.h"

#include "Platform/Win32/Heap.h"

namespace
{
// Constant-initialised: usable before any static constructor has run.
std::atomic<std::uint32_t> g_AllocatorIdentifierCounter{16};
std::atomic<size_t> g_SystemAllocatedBytes{0};
} // namespace

// fetch_add returns the old value, so the first allocator built gets 16 + 1 = 17. Only the name
// pointer is kept, so the string must outlive the allocator.
BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name), m_AllocatorIdentifier(g_AllocatorIdentifierCounter.fetch_add(1) + 1)
{
}

BaseAllocator::~BaseAllocator() = default;

bool BaseAllocator::TryDeallocate(void* p)
{
    if (!Contains(p))
        return false;
    Deallocate(p);
    return true;
}

void* SystemAllocate(size_t size)
{
    void* p = win32::AlignedMalloc(size, 16);
    if (p != nullptr)
        g_SystemAllocatedBytes.fetch_add(size, std::memory_order_relaxed);
    return p;
}

// A shrink relies on unsigned wrap-around: from 100 to 40 bytes, adding newSize - oldSize lowers
// the count by 60. On failure with a nonzero newSize the count stays as it was.
void* SystemReallocate(void* p, size_t newSize, size_t oldSize)
{
    void* q = win32::AlignedRealloc(p, newSize, 16);
    if (q != nullptr)
        g_SystemAllocatedBytes.fetch_add(newSize - oldSize, std::memory_order_relaxed);
    else if (newSize == 0 && p != nullptr)
        g_SystemAllocatedBytes.fetch_sub(oldSize, std::memory_order_relaxed);
    return q;
}

void SystemFree(void* p, size_t size)
{
    if (p == nullptr)
        return;
    if (win32::AlignedFree(p))
        g_SystemAllocatedBytes.fetch_sub(size, std::memory_order_relaxed);
}

size_t GetSystemAllocatedBytes()
{
    return g_SystemAllocatedBytes.load(std::memory_order_relaxed);
}
