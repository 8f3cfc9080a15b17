#include "Runtime/Foundation/Memory/TlsfPool.h"

#include <cstdio>
#include <cstring>

namespace
{
// The list and split steps are a few instructions each and sit on every allocation and
// free: inlined, the hot paths keep their values in registers.
#define AlwaysInline inline __attribute__((always_inline))

using tlsf_detail::BlockHeader;
using tlsf_detail::Control;
using tlsf_detail::HighestBit;
using tlsf_detail::kFreeBit;
using tlsf_detail::kPrevFreeBit;
using tlsf_detail::kSizeMask;
using tlsf_detail::MappingInsert;
using tlsf_detail::MappingSearch;
using tlsf_detail::Offset;

static_assert(sizeof(BlockHeader) == TlsfPool::kBlockHeaderSize, "header figure");
static_assert(offsetof(BlockHeader, size) + sizeof(size_t) == TlsfPool::kUserOffset, "user offset figure");
static_assert(kSizeMask == ~size_t(3), "BlockSize masks the two flag bits");
static_assert(sizeof(BlockHeader) - sizeof(BlockHeader*) == TlsfPool::kBlockSizeMin, "smallest block figure");

static_assert(sizeof(Control) == TlsfPool::kControlSize, "control figure");
static_assert(TlsfPool::kFirstLevelCount == 30 - TlsfPool::kFirstLevelShift + 1, "row count");
static_assert(TlsfPool::kSmallBlockSize == size_t(1) << TlsfPool::kFirstLevelShift, "small row");

inline int LowestBit(std::uint32_t v)
{
    return __builtin_ctz(v);
}

inline BlockHeader* FromUser(const void* p)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) -
                                          TlsfPool::kUserOffset);
}
inline void* ToUser(const BlockHeader* b)
{
    return const_cast<char*>(reinterpret_cast<const char*>(b)) + TlsfPool::kUserOffset;
}
inline BlockHeader* Next(const BlockHeader* b)
{
    return Offset(ToUser(b), std::ptrdiff_t(b->Size()) - std::ptrdiff_t(TlsfPool::kBlockOverhead));
}
inline BlockHeader* LinkNext(BlockHeader* b)
{
    BlockHeader* next = Next(b);
    next->prevPhysical = b;
    return next;
}
inline void MarkFree(BlockHeader* b)
{
    BlockHeader* next = LinkNext(b);
    next->SetPrevFree();
    b->SetFree();
}
inline void MarkUsed(BlockHeader* b)
{
    Next(b)->SetPrevUsed();
    b->SetUsed();
}

inline size_t AlignUp(size_t x, size_t a)
{
    return (x + (a - 1)) & ~(a - 1);
}
inline size_t AlignDown(size_t x, size_t a)
{
    return x - (x & (a - 1));
}
inline char* AlignPtr(const void* p, size_t a)
{
    return reinterpret_cast<char*>(AlignUp(reinterpret_cast<std::uintptr_t>(p), a));
}

// The request rounded to the alignment unit and raised to the smallest block; 0 for an
// empty request or one no pool can hold.
inline size_t AdjustRequest(size_t size, size_t align)
{
    if (size == 0 || size >= TlsfPool::kBlockSizeMax)
        return 0;
    size_t aligned = AlignUp(size, align);
    if (aligned >= TlsfPool::kBlockSizeMax)
        return 0;
    return aligned < TlsfPool::kBlockSizeMin ? TlsfPool::kBlockSizeMin : aligned;
}

AlwaysInline void RemoveFree(Control* c, BlockHeader* b, int fl, int sl)
{
    BlockHeader* prev = b->prevFree;
    BlockHeader* next = b->nextFree;
    next->prevFree = prev;
    prev->nextFree = next;
    if (c->blocks[fl][sl] == b)
    {
        c->blocks[fl][sl] = next;
        if (next == &c->nullBlock)
        {
            c->secondLevelBitmap[fl] &= ~(1u << sl);
            if (c->secondLevelBitmap[fl] == 0)
                c->firstLevelBitmap &= ~(1u << fl);
        }
    }
}

AlwaysInline void InsertFree(Control* c, BlockHeader* b, int fl, int sl)
{
    BlockHeader* current = c->blocks[fl][sl];
    b->nextFree = current;
    b->prevFree = &c->nullBlock;
    current->prevFree = b;
    c->blocks[fl][sl] = b;
    c->firstLevelBitmap |= 1u << fl;
    c->secondLevelBitmap[fl] |= 1u << sl;
}

AlwaysInline void Remove(Control* c, BlockHeader* b)
{
    int fl, sl;
    MappingInsert(b->Size(), &fl, &sl);
    RemoveFree(c, b, fl, sl);
}

AlwaysInline void Insert(Control* c, BlockHeader* b)
{
    int fl, sl;
    MappingInsert(b->Size(), &fl, &sl);
    InsertFree(c, b, fl, sl);
}

inline bool CanSplit(const BlockHeader* b, size_t size)
{
    return b->Size() >= TlsfPool::kBlockHeaderSize + size;
}

AlwaysInline BlockHeader* Split(BlockHeader* b, size_t size)
{
    BlockHeader* remaining =
        Offset(ToUser(b), std::ptrdiff_t(size) - std::ptrdiff_t(TlsfPool::kBlockOverhead));
    size_t remainSize = b->Size() - (size + TlsfPool::kBlockOverhead);
    remaining->size = remainSize; // flags are set below
    b->SetSize(size);
    MarkFree(remaining);
    return remaining;
}

AlwaysInline BlockHeader* Absorb(BlockHeader* prev, BlockHeader* b)
{
    prev->size += b->Size() + TlsfPool::kBlockOverhead;
    LinkNext(prev);
    return prev;
}

AlwaysInline BlockHeader* MergeNext(Control* c, BlockHeader* b)
{
    BlockHeader* next = Next(b);
    if (next->IsFree())
    {
        Remove(c, next);
        b = Absorb(b, next);
    }
    return b;
}

AlwaysInline void TrimFree(Control* c, BlockHeader* b, size_t size)
{
    if (CanSplit(b, size))
    {
        BlockHeader* remaining = Split(b, size);
        LinkNext(b);
        remaining->SetPrevFree();
        Insert(c, remaining);
    }
}

void TrimUsed(Control* c, BlockHeader* b, size_t size)
{
    if (CanSplit(b, size))
    {
        BlockHeader* remaining = Split(b, size);
        remaining->SetPrevUsed();
        remaining = MergeNext(c, remaining);
        Insert(c, remaining);
    }
}

BlockHeader* TrimFreeLeading(Control* c, BlockHeader* b, size_t size)
{
    BlockHeader* remaining = b;
    if (CanSplit(b, size))
    {
        remaining = Split(b, size - TlsfPool::kBlockOverhead);
        remaining->SetPrevFree();
        LinkNext(b);
        Insert(c, b);
    }
    return remaining;
}

// The head of the first list whose blocks all fit the request, left in its list; fl and sl
// receive the list. Null when no free block fits.
AlwaysInline BlockHeader* FindFree(Control* c, size_t size, int& fl, int& sl)
{
    if (size == 0)
        return nullptr;
    MappingSearch(size, &fl, &sl);
    if (fl >= TlsfPool::kFirstLevelCount)
        return nullptr;
    std::uint32_t slMap = c->secondLevelBitmap[fl] & (~0u << sl);
    if (slMap == 0)
    {
        std::uint32_t flMap = fl + 1 < 32 ? c->firstLevelBitmap & (~0u << (fl + 1)) : 0;
        if (flMap == 0)
            return nullptr;
        fl = LowestBit(flMap);
        slMap = c->secondLevelBitmap[fl];
    }
    sl = LowestBit(slMap);
    return c->blocks[fl][sl];
}

AlwaysInline BlockHeader* LocateFree(Control* c, size_t size)
{
    int fl, sl;
    BlockHeader* b = FindFree(c, size, fl, sl);
    if (b != nullptr)
        RemoveFree(c, b, fl, sl);
    return b;
}

AlwaysInline void* PrepareUsed(Control* c, BlockHeader* b, size_t size)
{
    if (b == nullptr)
        return nullptr;
    TrimFree(c, b, size);
    MarkUsed(b);
    return ToUser(b);
}

void PrintBlock(void* address, size_t size, bool used, void*)
{
    std::printf("\t%p %s size: %x (%p)\n", address, used ? "used" : "free", unsigned(size),
                static_cast<void*>(FromUser(address)));
}
} // namespace

void* TlsfPool::Create(void* memory, size_t bytes)
{
    size_t poolBytes = bytes > kControlSize + kPoolOverhead
                           ? AlignDown(bytes - kControlSize - kPoolOverhead, kAlignSize)
                           : 0;
    if (memory == nullptr || poolBytes < kBlockSizeMin || poolBytes > kBlockSizeMax)
    {
        std::printf("tlsf_create: Pool size must be between %u and %u bytes.\n", unsigned(kMinCreateBytes),
                    unsigned(kMaxCreateBytes));
        return nullptr;
    }
    Control* c = static_cast<Control*>(memory);
    c->nullBlock.prevPhysical = nullptr;
    c->nullBlock.size = 0;
    c->nullBlock.nextFree = &c->nullBlock;
    c->nullBlock.prevFree = &c->nullBlock;
    c->firstLevelBitmap = 0;
    for (int i = 0; i < kFirstLevelCount; ++i)
    {
        c->secondLevelBitmap[i] = 0;
        for (int j = 0; j < kSecondLevelCount; ++j)
            c->blocks[i][j] = &c->nullBlock;
    }
    char* pool = static_cast<char*>(memory) + kControlSize;
    // The first header starts one word before the pool: its previous-block field lies in
    // the control structure's last word, never read because the previous-free bit is clear.
    BlockHeader* block = Offset(pool, -std::ptrdiff_t(kBlockOverhead));
    block->size = poolBytes | kFreeBit;
    Insert(c, block);
    BlockHeader* end = LinkNext(block);
    end->size = kPrevFreeBit;
    return memory;
}

void* TlsfPool::AllocateAligned(void* handle, size_t alignment, size_t size)
{
    Control* c = static_cast<Control*>(handle);
    if (alignment == 0)
        alignment = 1;
    size_t adjust = AdjustRequest(size, kAlignSize);
    // Every user address is a multiple of the alignment unit: no gap to find or split off.
    if (alignment <= kAlignSize)
    {
        if (adjust == 0)
            return nullptr;
        if (void* p = AllocateBlockFast(handle, adjust))
            return p;
        return PrepareUsed(c, LocateFree(c, adjust), adjust);
    }
    const size_t gapMinimum = kBlockHeaderSize;
    size_t withGap = adjust != 0 ? AdjustRequest(adjust + alignment + gapMinimum, alignment) : 0;
    size_t searchSize = alignment > kAlignSize ? withGap : adjust;
    BlockHeader* b = LocateFree(c, searchSize);
    if (b != nullptr)
    {
        char* ptr = static_cast<char*>(ToUser(b));
        char* aligned = AlignPtr(ptr, alignment);
        size_t gap = size_t(aligned - ptr);
        if (gap != 0 && gap < gapMinimum)
        {
            size_t gapRemain = gapMinimum - gap;
            size_t offset = gapRemain > alignment ? gapRemain : alignment;
            aligned = AlignPtr(aligned + offset, alignment);
            gap = size_t(aligned - ptr);
        }
        if (gap != 0)
            b = TrimFreeLeading(c, b, gap);
    }
    return PrepareUsed(c, b, adjust);
}

// The block merges with its free neighbours and the result goes to the head of its list. When
// a free neighbour is already the head of the list the result belongs to (a block freed next
// to a large free block, which a few bytes more leave in its list), the result takes that
// neighbour's place instead: the lists end as the removal and the insertion leave them,
// without clearing and setting the list's bits and relinking twice.
void TlsfPool::Free(void* handle, void* address)
{
    if (address == nullptr)
        return;
    Control* c = static_cast<Control*>(handle);
    BlockHeader* b = FromUser(address);
    size_t size = b->Size();
    BlockHeader* next = Offset(b, std::ptrdiff_t(kBlockOverhead + size));
    BlockHeader* start = b;    // the merged block's header
    BlockHeader* after = next; // the block after it
    BlockHeader* keep = nullptr;
    size_t keepSize = 0;
    if (b->IsPrevFree())
    {
        start = b->prevPhysical;
        keep = start;
        keepSize = start->Size();
        size += keepSize + kBlockOverhead;
    }
    if (next->IsFree())
    {
        size_t nextSize = next->Size();
        after = Offset(next, std::ptrdiff_t(kBlockOverhead + nextSize));
        size += nextSize + kBlockOverhead;
        // Of two free neighbours the larger one is kept (the more likely to stay in its list);
        // the other leaves its list.
        if (keep == nullptr || nextSize > keepSize)
        {
            if (keep != nullptr)
                Remove(c, keep);
            keep = next;
            keepSize = nextSize;
        }
        else
            Remove(c, next);
    }
    else
        next->SetPrevFree();
    after->prevPhysical = start;
    if (keep != nullptr)
    {
        // Only the rows above the small one hold more than one size per list.
        if (keepSize >= kSmallBlockSize && keep->prevFree == &c->nullBlock)
        {
            int shift = HighestBit(keepSize) - 5;
            if ((size >> shift) == (keepSize >> shift))
            {
                if (keep != start)
                {
                    int fl = shift - 2;
                    int sl = int(keepSize >> shift) ^ kSecondLevelCount;
                    BlockHeader* following = keep->nextFree;
                    start->nextFree = following;
                    start->prevFree = &c->nullBlock;
                    following->prevFree = start;
                    c->blocks[fl][sl] = start;
                }
                start->size = size | kFreeBit;
                return;
            }
        }
        Remove(c, keep);
    }
    // A block before a free one is in use, so the merged block's previous-free bit is clear.
    start->size = size | kFreeBit;
    Insert(c, start);
}

void TlsfPool::FreeAscending(void* handle, void* const* addresses, size_t count)
{
    size_t i = 0;
    while (i < count)
    {
        // The run's first block takes in each block in use that follows it directly: its size
        // word grows by the neighbour and the neighbour's size word, and keeps its own flags
        // (in use, and whether the block before it is free). No list holds a block in use, and
        // Free sets the following block's link and flag for the joined block.
        BlockHeader* run = FromUser(addresses[i]);
        for (++i; i < count; ++i)
        {
            BlockHeader* next = Offset(run, std::ptrdiff_t(kBlockOverhead + run->Size()));
            if (next != FromUser(addresses[i]))
                break;
            run->size += next->Size() + kBlockOverhead;
        }
        Free(handle, ToUser(run));
    }
}

void* TlsfPool::Reallocate(void* handle, void* address, size_t alignment, size_t size)
{
    if (address == nullptr)
        return AllocateAligned(handle, alignment, size);
    if (size == 0)
    {
        Free(handle, address);
        return nullptr;
    }
    Control* c = static_cast<Control*>(handle);
    size_t adjust = AdjustRequest(size, kAlignSize);
    // A size no pool can hold fails and keeps the block (trimming the block to "0" bytes
    // would hand the caller back a block that has lost its memory).
    if (adjust == 0)
        return nullptr;
    if (alignment == 0)
        alignment = 1;
    BlockHeader* b = FromUser(address);
    BlockHeader* next = Next(b);
    size_t current = b->Size();
    size_t combined = current + next->Size() + kBlockOverhead;
    bool aligned = reinterpret_cast<std::uintptr_t>(address) % alignment == 0;
    if (aligned && (adjust <= current || (next->IsFree() && adjust <= combined)))
    {
        if (adjust > current)
        {
            MergeNext(c, b);
            MarkUsed(b);
        }
        TrimUsed(c, b, adjust);
        return address;
    }
    void* p = AllocateAligned(handle, alignment, size);
    if (p != nullptr)
    {
        std::memcpy(p, address, current < size ? current : size);
        Free(handle, address);
    }
    return p;
}

void TlsfPool::Walk(void* handle, Walker walker, void* user)
{
    if (walker == nullptr)
        walker = &PrintBlock;
    BlockHeader* b = Offset(static_cast<char*>(handle) + kControlSize, -std::ptrdiff_t(kBlockOverhead));
    while (b != nullptr && !b->IsLast())
    {
        walker(ToUser(b), b->Size(), !b->IsFree(), user);
        b = Next(b);
    }
}

int TlsfPool::Check(void* handle)
{
    Control* c = static_cast<Control*>(handle);
    int status = 0;
    // Physical order: each block's previous-free bit matches the block before it.
    bool prevFree = false;
    for (BlockHeader* b = Offset(static_cast<char*>(handle) + kControlSize, -std::ptrdiff_t(kBlockOverhead));;
         b = Next(b))
    {
        if (b->IsPrevFree() != prevFree)
            --status;
        if (b->IsLast())
            break;
        prevFree = b->IsFree();
    }
    for (int i = 0; i < kFirstLevelCount; ++i)
    {
        const bool flBit = (c->firstLevelBitmap & (1u << i)) != 0;
        if (flBit != (c->secondLevelBitmap[i] != 0))
            --status; // the first-level bit disagrees with its row
        for (int j = 0; j < kSecondLevelCount; ++j)
        {
            const bool slBit = (c->secondLevelBitmap[i] & (1u << j)) != 0;
            BlockHeader* block = c->blocks[i][j];
            if (!slBit)
            {
                if (block != &c->nullBlock)
                    --status; // a list without its bit
                continue;
            }
            if (block == &c->nullBlock)
                --status; // a bit without its list
            for (; block != &c->nullBlock; block = block->nextFree)
            {
                if (!block->IsFree())
                    --status;
                if (block->IsPrevFree())
                    --status; // unmerged neighbours
                if (Next(block)->IsFree())
                    --status;
                if (!Next(block)->IsPrevFree())
                    --status;
                if (block->Size() < kBlockSizeMin)
                    --status;
                int fl, sl;
                MappingInsert(block->Size(), &fl, &sl);
                if (fl != i || sl != j)
                    --status;
            }
        }
    }
    return status;
}

#undef AlwaysInline
