/*
 * Serves allocations by advancing a fill offset in the current block, and counts each block's live
 * allocations so that an emptied block can be rewound whole. Allocate reserves a span and writes a
 * header just below the user address; freeing and resizing read that header to find the block or
 * heap span again. Atomics carry the common path, m_Lock is taken to change the current block, and
 * m_OverflowLock guards the table of overflow addresses. When no block can take over, m_Current
 * becomes -1 and requests go to the overflow heap until a Release brings a block back.
 */
#include "Runtime/Foundation/Memory/TempJobAllocator.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <cstring>
#include <new>

namespace
{
// Bit 0 of Header::info marks overflow, bits 1 to 8 hold the block index and the bits from 9 up
// the distance. Block 3 with a distance of 32 gives 3 * 2 + 32 * 512 = 16390.
constexpr std::uint64_t kOverflowBit = 1;
constexpr int kDistanceShift = 9;

struct Header
{
    std::uint64_t size;
    std::uint64_t info;
    std::uint32_t reserved;
    std::uint32_t magic;
};
static_assert(sizeof(Header) == TempJobAllocator::kHeaderSize, "temp-job header: three words");

inline Header* HeaderOf(const void* p)
{
    return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(Header));
}
} // namespace

// The capacity stops at 255 because the header has eight bits for the block index. One block is
// requested here and the others on demand. Without a block table the capacity is 0 and m_Current
// stays -1, which sends every request to overflow.
TempJobAllocator::TempJobAllocator(size_t blockSize, int blockCapacity, const char* name)
    : BaseAllocator(name), m_BlockSize(blockSize), m_Capacity(blockCapacity > 255 ? 255 : blockCapacity)
{
    m_Blocks = static_cast<Block*>(SystemAllocate(sizeof(Block) * size_t(m_Capacity)));
    if (m_Blocks == nullptr)
    {
        m_Capacity = 0;
        return;
    }
    for (int i = 0; i < m_Capacity; ++i)
    {
        Block* block = new (&m_Blocks[i]) Block();
        block->memory = nullptr;
        block->fill.store(0);
        block->live.store(0);
    }
    Mutex::AutoLock lock(m_Lock);
    MakeAnotherCurrent(-1);
}

TempJobAllocator::~TempJobAllocator()
{
    int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
        SystemFree(m_Blocks[i].memory, m_BlockSize);
    if (m_Blocks != nullptr)
        SystemFree(m_Blocks, sizeof(Block) * size_t(m_Capacity));
    if (m_OverflowPointers != nullptr)
        SystemFree(m_OverflowPointers, sizeof(void*) * size_t(m_OverflowCapacity));
}

// Doubles the table when it is full: 16, 32, 64 entries. On failure the old table is left as it
// was, and Allocate undoes the allocation it was recording.
bool TempJobAllocator::RememberOverflow(void* user)
{
    Mutex::AutoLock lock(m_OverflowLock);
    if (m_OverflowUsed == m_OverflowCapacity)
    {
        const int capacity = m_OverflowCapacity == 0 ? 16 : m_OverflowCapacity * 2;
        void** grown = static_cast<void**>(SystemAllocate(sizeof(void*) * size_t(capacity)));
        if (grown == nullptr)
            return false;
        for (int i = 0; i < m_OverflowUsed; ++i)
            grown[i] = m_OverflowPointers[i];
        if (m_OverflowPointers != nullptr)
            SystemFree(m_OverflowPointers, sizeof(void*) * size_t(m_OverflowCapacity));
        m_OverflowPointers = grown;
        m_OverflowCapacity = capacity;
    }
    m_OverflowPointers[m_OverflowUsed++] = user;
    return true;
}

void TempJobAllocator::ForgetOverflow(const void* user)
{
    Mutex::AutoLock lock(m_OverflowLock);
    for (int i = 0; i < m_OverflowUsed; ++i)
        if (m_OverflowPointers[i] == user)
        {
            // The order of entries means nothing, so the last one fills the gap.
            m_OverflowPointers[i] = m_OverflowPointers[--m_OverflowUsed];
            return;
        }
}

// Under m_Lock.
bool TempJobAllocator::MakeAnotherCurrent(int current)
{
    // Looks for a block with no live allocations before asking the system for a new one.
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (i != current && m_Blocks[i].live.load(std::memory_order_acquire) == 0)
        {
            // Rewound before it is published, so that a thread reading the new m_Current finds
            // room in the block.
            m_Blocks[i].fill.store(0, std::memory_order_release);
            m_Current.store(i, std::memory_order_release);
            return true;
        }
    }
    if (count >= m_Capacity)
        return false;
    char* memory = static_cast<char*>(SystemAllocate(m_BlockSize));
    if (memory == nullptr)
        return false;
    m_Blocks[count].memory = memory;
    m_Blocks[count].fill.store(0);
    m_Blocks[count].live.store(0);
    // The count goes up only after the block's fields are set, because InBlocks reads the memory
    // pointer without a lock.
    m_BlockCount.store(count + 1, std::memory_order_release);
    m_Current.store(count, std::memory_order_release);
    return true;
}

void* TempJobAllocator::Allocate(size_t size, size_t align)
{
    if (align == 0)
        align = 1;
    // Room for the header and the worst alignment gap: size 100 at alignment 16 needs 100 + 16 +
    // 24 - 1 = 139 bytes.
    size_t need;
    if (__builtin_add_overflow(size, align + kHeaderSize - 1, &need))
        return nullptr;
    char* span = nullptr;
    int index = -1;
    if (need < m_BlockSize)
    {
        for (;;)
        {
            index = m_Current.load(std::memory_order_acquire);
            if (index < 0)
                break;
            Block& block = m_Blocks[index];
            // Counted as live before the span is reserved: MakeAnotherCurrent rewinds blocks whose
            // count is 0, and must not find this one idle once a span has been taken from it.
            block.live.fetch_add(1, std::memory_order_acq_rel);
            // A failed reservation is not taken back. With 1000-byte blocks, 950 filled and 139
            // needed, fill becomes 1089, and every later attempt fails too until the block is
            // rewound.
            size_t previous = block.fill.fetch_add(need, std::memory_order_acq_rel);
            if (previous + need <= m_BlockSize)
            {
                span = block.memory + previous;
                break;
            }
            block.live.fetch_sub(1, std::memory_order_acq_rel);
            bool overflow = false;
            {
                Mutex::AutoLock lock(m_Lock);
                // Another thread may have switched blocks while this one waited for the lock. Then
                // nothing changes here and the loop tries the new current block.
                if (m_Current.load(std::memory_order_acquire) == index && !MakeAnotherCurrent(index))
                {
                    int expected = index;
                    overflow = m_Current.compare_exchange_strong(expected, -1);
                }
            }
            if (overflow)
            {
                index = -1;
                break;
            }
        }
    }
    std::uint64_t info;
    if (span == nullptr)
    {
        span = static_cast<char*>(
            malloc_internal(need, 16, kMemTempOverflow, kAllocateOptionNone, __FILE__, __LINE__));
        if (span == nullptr)
            return nullptr;
        // Raised before the address is recorded, because IsOverflowBlock skips the table while the
        // count is 0.
        m_OverflowCount.fetch_add(1, std::memory_order_acq_rel);
        info = kOverflowBit;
    }
    else
        info = std::uint64_t(index) * 2;
    // Rounds up past the header. A span at 1139 with alignment 16 gives 1178 / 16 * 16 = 1168: the
    // header starts at 1144, the distance is 29, and 100 bytes end at 1268, inside the span's end
    // at 1278. Division lets the alignment be other than a power of two.
    char* user = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(span) + kHeaderSize + align - 1) /
                                         align * align);
    Header* header = HeaderOf(user);
    header->size = size;
    header->info = info | (std::uint64_t(user - span) << kDistanceShift);
    header->reserved = 0;
    header->magic = kLiveMagic;
    if ((info & kOverflowBit) != 0 && !RememberOverflow(user))
    {
        header->magic = kFreedMagic;
        free_alloc_internal(span, kMemTempOverflow);
        m_OverflowCount.fetch_sub(1, std::memory_order_acq_rel);
        return nullptr;
    }
    return user;
}

bool TempJobAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    // Ownership is settled by address before the header is read, since the bytes below a foreign
    // pointer may not be readable.
    if (!InBlocks(p) && !IsOverflowBlock(p))
        return false;
    if (HeaderOf(p)->magic != kLiveMagic)
        return false;
    Release(p);
    return true;
}

// Expects a live allocation of this allocator: unlike TryDeallocate, it checks neither the address
// nor the magic.
void TempJobAllocator::Release(void* p)
{
    Header* header = HeaderOf(p);
    header->magic = kFreedMagic;
    std::uint64_t info = header->info;
    if ((info & kOverflowBit) != 0)
    {
        // Forgotten before the span is freed. Otherwise the heap could give the same address to
        // another thread, and the search might remove that thread's entry.
        ForgetOverflow(p);
        free_alloc_internal(static_cast<char*>(p) - (info >> kDistanceShift), kMemTempOverflow);
        m_OverflowCount.fetch_sub(1, std::memory_order_acq_rel);
        return;
    }
    // Undoes the packing: 16390 >> 1 is 8195, and 8195 & 255 is block 3.
    int index = int((info >> 1) & 255);
    if (m_Blocks[index].live.fetch_sub(1, std::memory_order_acq_rel) == 1 &&
        m_Current.load(std::memory_order_acquire) < 0)
    {
        Mutex::AutoLock lock(m_Lock);
        // Tested again under the lock, as another thread may have installed a block since the
        // first look.
        if (m_Current.load(std::memory_order_acquire) < 0)
        {
            m_Blocks[index].fill.store(0, std::memory_order_release);
            m_Current.store(index, std::memory_order_release);
        }
    }
}

// Trusts the header of p, which must be a live allocation of this allocator. If the new allocation
// fails, p stays valid and null is returned.
void* TempJobAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (p == nullptr)
        return Allocate(size, align);
    if (align == 0)
        align = 1;
    size_t old = size_t(HeaderOf(p)->size);
    // A smaller request keeps the address and the recorded size: after shrinking 100 bytes to 60,
    // GetPtrSize still reports 100.
    if (old >= size && reinterpret_cast<std::uintptr_t>(p) % align == 0)
        return p;
    void* q = Allocate(size, align);
    if (q != nullptr)
    {
        std::memcpy(q, p, old < size ? old : size);
        Release(p);
    }
    return q;
}

bool TempJobAllocator::InBlocks(const void* p) const
{
    const char* c = static_cast<const char*>(p);
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        if (c >= m_Blocks[i].memory && c < m_Blocks[i].memory + m_BlockSize)
            return true;
    return false;
}

// A live overflow allocation is known by its user address: a heap that knows large blocks only
// by their start would not recognise the user address (past this allocator's header), and a
// foreign pointer is never read around.
bool TempJobAllocator::IsOverflowBlock(const void* p) const
{
    if (m_OverflowCount.load(std::memory_order_acquire) == 0)
        return false;
    Mutex::AutoLock lock(m_OverflowLock);
    for (int i = 0; i < m_OverflowUsed; ++i)
        if (m_OverflowPointers[i] == p)
            return true;
    return false;
}

bool TempJobAllocator::Contains(const void* p) const
{
    if (p == nullptr)
        return false;
    return InBlocks(p) || IsOverflowBlock(p);
}

size_t TempJobAllocator::GetPtrSize(const void* p) const
{
    return p != nullptr ? size_t(HeaderOf(p)->size) : 0;
}

// Counts whole spans, with headers and alignment gaps, in blocks that have live allocations;
// overflow memory is left out. Other threads may be allocating meanwhile, so the sum is
// approximate.
size_t TempJobAllocator::GetUsedBytes() const
{
    size_t sum = 0;
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        if (m_Blocks[i].live.load(std::memory_order_relaxed) > 0)
        {
            size_t fill = m_Blocks[i].fill.load(std::memory_order_relaxed);
            // Failed reservations push fill past the end of the block, hence the cap.
            sum += fill < m_BlockSize ? fill : m_BlockSize;
        }
    return sum;
}

size_t TempJobAllocator::GetReservedBytes() const
{
    return size_t(m_BlockCount.load(std::memory_order_acquire)) * m_BlockSize;
}
