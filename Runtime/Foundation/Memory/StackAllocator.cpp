/*
 * Serves short-lived allocations by advancing a top pointer through one block, with each header
 * linking to the allocation below. Methods given a pointer first test whether it lies on the stack
 * and otherwise turn to the overflow allocator. Bytes that overflowed are counted, and
 * FrameMaintenance uses their peak to choose a larger block once nothing is live. The block may
 * move only while the stack is empty, because callers hold raw addresses into it.
 */
#include "Runtime/Foundation/Memory/StackAllocator.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <cstring>

namespace
{
// The size is stored shifted left by one to leave the low bit for the freed mark: 100 live bytes
// give 200, and 201 once freed.
struct Header
{
    char* previous;
    std::uint64_t sizeWord;
};
static_assert(sizeof(Header) == StackAllocator::kHeaderSize, "stack header: two words");

// Valid only for addresses on the stack; an overflow block has no such header.
inline Header* HeaderOf(const void* p)
{
    return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(Header));
}
inline size_t SizeOf(const void* p)
{
    return size_t(HeaderOf(p)->sizeWord >> 1);
}
inline bool IsFreed(const void* p)
{
    return (HeaderOf(p)->sizeWord & 1) != 0;
}
inline size_t RoundUp(size_t x, size_t a)
{
    // Division instead of a bit mask lets this work for alignments that are not powers of two.
    return (x + a - 1) / a * a;
}
inline char* AlignPtr(char* p, size_t a)
{
    return reinterpret_cast<char*>(RoundUp(reinterpret_cast<std::uintptr_t>(p), a));
}
inline size_t NormalisedAlignment(size_t align)
{
    // Yields a power of two of at least 16 for the overflow allocator: 0 gives 16, 24 gives 32,
    // and 40 gives first 48 and then 64.
    size_t a = ((align == 0 ? 1 : align) - 1) | 15;
    ++a;
    if ((a & (a - 1)) != 0)
        a = size_t(1) << (64 - __builtin_clzll(a));
    return a;
}
BaseAllocator* OverflowAllocator()
{
    return GetMemoryManager().GetAllocator(kMemTempJobAlloc);
}
} // namespace

StackAllocator::StackAllocator(size_t blockSize, const char* name) : BaseAllocator(name)
{
    m_Block = static_cast<char*>(SystemAllocate(blockSize));
    // Without a block the size is 0 and Allocate sends each request to the overflow allocator;
    // FrameMaintenance can obtain a block later.
    m_BlockSize = m_Block != nullptr ? blockSize : 0;
    m_TotalReservedBytes = m_BlockSize;
}

StackAllocator::~StackAllocator()
{
    SystemFree(m_Block, m_BlockSize);
}

size_t StackAllocator::GrownBlockSize(size_t needed)
{
    size_t size = 1;
    // For 3,000,000 bytes the size doubles up to 2,097,152 and then takes one step to 3,145,728.
    while (size < needed)
        size = size < 2097152 ? size * 2 : size + 1048576;
    return size;
}

char* StackAllocator::FreeStart() const
{
    // The free space is derived from the top header, so resizing the top allocation in place moves
    // it without further bookkeeping.
    return m_Top != nullptr ? m_Top + SizeOf(m_Top) : m_Block;
}

void* StackAllocator::Allocate(size_t size, size_t align)
{
    if (align == 0)
        align = 1;
    // The header space is rounded up so that the user address is aligned while the header stays
    // directly below it. For 100 bytes aligned to 32, h is 32 and need is 160; the header begins
    // 16 bytes after start.
    size_t h = RoundUp(kHeaderSize, align);
    size_t need = RoundUp(h + size, align);
    char* start = m_Block != nullptr ? AlignPtr(FreeStart(), align) : nullptr;
    // Aligning can push start past the end, so that is tested before the subtraction, which would
    // otherwise wrap. The last test rejects sizes so large that need itself wrapped to a small
    // number.
    if (start != nullptr && start >= m_Block && start <= m_Block + m_BlockSize &&
        size_t(m_Block + m_BlockSize - start) >= need && need >= size)
    {
        char* user = start + h;
        Header* header = HeaderOf(user);
        header->previous = m_Top;
        header->sizeWord = std::uint64_t(size) * 2;
        m_Top = user;
        m_TotalRequestedBytes += size;
        m_BookKeepingMemoryUsage += kHeaderSize;
        ++m_NumAllocations;
        if (m_TotalRequestedBytes > m_PeakRequestedBytes)
            m_PeakRequestedBytes = m_TotalRequestedBytes;
        return user;
    }
    BaseAllocator* overflow = OverflowAllocator();
    if (overflow == nullptr)
        return nullptr;
    void* p = overflow->Allocate(size, NormalisedAlignment(align));
    if (p != nullptr)
    {
        // The size the overflow allocator reports is counted, not the requested one, because the
        // same query supplies the figure to subtract on release.
        m_CurrentOverflow += overflow->GetPtrSize(p);
        if (m_CurrentOverflow > m_PeakOverflow)
            m_PeakOverflow = m_CurrentOverflow;
    }
    return p;
}

bool StackAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    // The test against m_Top matters for a zero-size allocation whose header fills the block's
    // last 16 bytes. Its address equals the block's end, which InBlock excludes.
    if (p == m_Top || (m_Top != nullptr && InBlock(p)))
    {
        m_TotalRequestedBytes -= SizeOf(p);
        m_BookKeepingMemoryUsage -= kHeaderSize;
        --m_NumAllocations;
        HeaderOf(p)->sizeWord |= 1;
        // With A, B and C stacked, freeing B only marks it; freeing C then drops both, and A
        // becomes the top.
        while (m_Top != nullptr && IsFreed(m_Top))
            m_Top = HeaderOf(m_Top)->previous;
        return true;
    }
    // An overflow block: only one the overflow allocator holds is freed there. Any other
    // pointer (another thread's stack block, a foreign block) is declined, so the caller
    // can look for its owner instead of corrupting a heap with it.
    BaseAllocator* overflow = OverflowAllocator();
    if (overflow == nullptr || overflow == this || !overflow->Contains(p))
        return false;
    size_t size = overflow->GetPtrSize(p);
    m_CurrentOverflow = m_CurrentOverflow > size ? m_CurrentOverflow - size : 0;
    overflow->Deallocate(p);
    return true;
}

void* StackAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (p == nullptr)
        return Allocate(size, align);
    if (align == 0)
        align = 1;
    if (p == m_Top || (m_Top != nullptr && InBlock(p)))
    {
        size_t old = SizeOf(p);
        char* freeStart = AlignPtr(FreeStart(), align);
        size_t freeBytes = freeStart < m_Block + m_BlockSize ? size_t(m_Block + m_BlockSize - freeStart) : 0;
        // The top allocation can grow into the free space, while a lower one can only shrink. With
        // 524 free bytes behind a top of 100, sizes up to 623 stay in place.
        bool fits = p == m_Top ? freeBytes + old > size : old >= size;
        if (fits && reinterpret_cast<std::uintptr_t>(p) % align == 0)
        {
            Header* header = HeaderOf(p);
            // The former size is forgotten, so a lower block cut from 100 to 40 bytes cannot
            // return to 100 in place.
            header->sizeWord = std::uint64_t(size) * 2 | (header->sizeWord & 1);
            m_TotalRequestedBytes += size;
            m_TotalRequestedBytes -= old;
            if (m_TotalRequestedBytes > m_PeakRequestedBytes)
                m_PeakRequestedBytes = m_TotalRequestedBytes;
            return p;
        }
        void* q = Allocate(size, align);
        if (q != nullptr)
        {
            // The old block is released only after the copy, and it stays untouched if no new one
            // was obtained. If the new block lies above it on the stack, the old space returns
            // once the new block is freed.
            std::memcpy(q, p, old < size ? old : size);
            TryDeallocate(p);
        }
        return q;
    }
    BaseAllocator* overflow = OverflowAllocator();
    if (overflow == nullptr)
        return nullptr;
    size_t before = overflow->GetPtrSize(p);
    void* q = overflow->Reallocate(p, size, NormalisedAlignment(align));
    if (q != nullptr)
    {
        // The new size is added before the old one is taken off, so the unsigned counter does not
        // wrap: from 300, shrinking a 300-byte block to 200 gives 500 and then 200.
        m_CurrentOverflow += overflow->GetPtrSize(q);
        m_CurrentOverflow = m_CurrentOverflow > before ? m_CurrentOverflow - before : 0;
        if (m_CurrentOverflow > m_PeakOverflow)
            m_PeakOverflow = m_CurrentOverflow;
    }
    return q;
}

bool StackAllocator::Contains(const void* p) const
{
    if (p == nullptr)
        return false;
    if (p == m_Top || (m_Top != nullptr && InBlock(p)))
        return true;
    BaseAllocator* overflow = OverflowAllocator();
    // Excluding this allocator stops Contains from calling itself without end if the label is
    // routed to this stack. The answer is true for any block the overflow allocator holds,
    // including those not requested through this stack.
    return overflow != nullptr && overflow != this && overflow->Contains(p);
}

size_t StackAllocator::GetPtrSize(const void* p) const
{
    if (p == m_Top || (m_Top != nullptr && InBlock(p)))
        return SizeOf(p);
    BaseAllocator* overflow = OverflowAllocator();
    return overflow != nullptr ? overflow->GetPtrSize(p) : 0;
}

void StackAllocator::FrameMaintenance(bool)
{
    // Growth waits until the stack is empty and no overflow is outstanding, and happens only if
    // something overflowed since the last growth.
    if (m_Top != nullptr || m_CurrentOverflow != 0 || m_PeakOverflow == 0)
        return;
    size_t size = GrownBlockSize(m_BlockSize + size_t(m_PeakOverflow));
    // The larger block is obtained before the old one goes, so a failure leaves a working
    // stack (never a null one) and the growth is tried again after the next overflow.
    char* block = static_cast<char*>(SystemAllocate(size));
    if (block == nullptr)
        return;
    SystemFree(m_Block, m_BlockSize);
    m_Block = block;
    m_BlockSize = size;
    m_TotalReservedBytes = size;
    m_CurrentOverflow = 0;
    m_PeakOverflow = 0;
}

bool StackAllocator::ResizeBlock(size_t size)
{
    if (m_Top != nullptr || size == 0)
        return false;
    char* block = static_cast<char*>(SystemAllocate(size));
    if (block == nullptr)
        return false;
    // The overflow counters are kept, so a peak recorded earlier still makes a later
    // FrameMaintenance grow the block, starting from this new size.
    SystemFree(m_Block, m_BlockSize);
    m_Block = block;
    m_BlockSize = size;
    m_TotalReservedBytes = size;
    return true;
}
