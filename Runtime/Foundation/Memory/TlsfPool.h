#pragma once
// A two-level segregated-fit allocator over one caller-supplied block: the control
// structure sits at the start of the block and the pool's physical blocks follow it.
// Allocation and free are constant time; free blocks merge with their neighbours at once.
// Nothing inside locks: the owning heap serialises access.
//
// The figures below are those of a 64-bit process, derived from the algorithm:
// - alignment unit: 8 bytes (one machine word), so every block size is a multiple of 8;
// - a block header holds the previous physical block and the size word (the only field
//   live while the block is used) and, while free, the two free-list links: 4 x 8 = 32
//   bytes; the size word is the per-block overhead: 8 bytes;
// - the user address is the header + 16 (after the previous-block field and the size word);
// - smallest block: the header minus its previous-block field, 32 - 8 = 24 bytes;
// - second level: 32 lists (5 bits); first-level shift = 5 + log2(8) = 8, so sizes below
//   256 bytes form the small-size row; largest first level 30 (largest block 2^30 bytes),
//   giving 30 - 8 + 1 = 23 rows;
// - control: the null block (32) + the first-level bitmap (4) + 23 second-level bitmaps
//   (92) + 23 x 32 list heads of 8 bytes (5,888) = 6,016 bytes;
// - pool overhead: the first block's size word and the end marker's header words, 2 x 8 =
//   16 bytes, so Create needs 6,016 + 16 + 24 = 6,056 bytes at least and takes at most
//   6,016 + 16 + 2^30 = 1,073,747,856 bytes;
// - a leading gap must hold a whole header to be split off: 32 bytes.

#include <cstddef>
#include <cstdint>

// The layout of blocks and of the control structure, for the pool's code and the inline
// allocation path below. Nothing else should reach into it.
namespace tlsf_detail
{
constexpr size_t kFreeBit = 1;
constexpr size_t kPrevFreeBit = 2;
constexpr size_t kSizeMask = ~(kFreeBit | kPrevFreeBit);

struct BlockHeader
{
    // Valid only while the previous physical block is free; it lies in that block's last
    // eight bytes.
    BlockHeader* prevPhysical;
    size_t size;
    BlockHeader* nextFree;
    BlockHeader* prevFree;

    size_t Size() const { return size & kSizeMask; }
    void SetSize(size_t s) { size = s | (size & (kFreeBit | kPrevFreeBit)); }
    bool IsLast() const { return Size() == 0; }
    bool IsFree() const { return (size & kFreeBit) != 0; }
    void SetFree() { size |= kFreeBit; }
    void SetUsed() { size &= ~kFreeBit; }
    bool IsPrevFree() const { return (size & kPrevFreeBit) != 0; }
    // The two writes that reach the size word of a block in use: the heap sets them when the
    // block before it is freed or taken, while the block's owner may be reading its size
    // (BlockSize, without the heap's lock). Single stores of the whole word, so that reader
    // sees the size whole either way (the heap's lock orders the read-modify-write itself).
    void SetPrevFree() { StoreSizeWord(size | kPrevFreeBit); }
    void SetPrevUsed() { StoreSizeWord(size & ~kPrevFreeBit); }
    void StoreSizeWord(size_t word) { __atomic_store_n(&size, word, __ATOMIC_RELAXED); }
};

constexpr int kSecondLevelCount = 32;
constexpr int kFirstLevelCount = 23;
constexpr int kFirstLevelShift = 8;
constexpr size_t kSmallBlockSize = 256;

struct Control
{
    BlockHeader nullBlock;
    std::uint32_t firstLevelBitmap;
    std::uint32_t secondLevelBitmap[kFirstLevelCount];
    BlockHeader* blocks[kFirstLevelCount][kSecondLevelCount];
};

inline BlockHeader* Offset(const void* p, std::ptrdiff_t d)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) + d);
}

constexpr int HighestBit(size_t v)
{
    return 63 - __builtin_clzll(v);
}

// The list of a free block of the given size: one size per list in the small row (first
// level 0), 32 lists per power of two above it.
constexpr void MappingInsert(size_t size, int* fl, int* sl)
{
    if (size < kSmallBlockSize)
    {
        *fl = 0;
        *sl = int(size / (kSmallBlockSize / kSecondLevelCount));
        return;
    }
    int f = HighestBit(size);
    *sl = int(size >> (f - 5)) ^ kSecondLevelCount;
    *fl = f - (kFirstLevelShift - 1);
}

// Rounds up so that any block of the list found fits the request.
constexpr void MappingSearch(size_t size, int* fl, int* sl)
{
    if (size >= 32)
        size += (size_t(1) << (HighestBit(size) - 5)) - 1;
    MappingInsert(size, fl, sl);
}
} // namespace tlsf_detail

class TlsfPool
{
public:
    static constexpr size_t kAlignSize = 8;
    static constexpr size_t kBlockHeaderSize = 32;
    static constexpr size_t kBlockOverhead = 8;
    static constexpr size_t kUserOffset = 16;
    static constexpr size_t kBlockSizeMin = 24;
    static constexpr size_t kBlockSizeMax = size_t(1) << 30;
    static constexpr int kSecondLevelCount = tlsf_detail::kSecondLevelCount;
    static constexpr int kFirstLevelShift = tlsf_detail::kFirstLevelShift;
    static constexpr int kFirstLevelCount = tlsf_detail::kFirstLevelCount;
    static constexpr size_t kSmallBlockSize = tlsf_detail::kSmallBlockSize;
    static constexpr size_t kControlSize = 6016;
    static constexpr size_t kPoolOverhead = 16;
    static constexpr size_t kMinCreateBytes = kControlSize + kPoolOverhead + kBlockSizeMin;
    static constexpr size_t kMaxCreateBytes = kControlSize + kPoolOverhead + kBlockSizeMax;
    // How far past a carve's rest the fast path prefetches.
    static constexpr size_t kCarvePrefetchDistance = 512;

    using Walker = void (*)(void* address, size_t size, bool used, void* user);

    // Builds the control structure and one pool over [memory, memory + bytes). Returns the
    // handle (memory) or null, with a message on the standard output, when the size is
    // outside [kMinCreateBytes, kMaxCreateBytes]. memory must be 8-byte aligned.
    static void* Create(void* memory, size_t bytes);
    static void* AllocateAligned(void* handle, size_t alignment, size_t size);
    // The common cases of AllocateAligned at the alignment unit, inline, for a request the
    // caller has already rounded: blockSize is a multiple of kAlignSize, at least
    // kBlockSizeMin. The head of the first list that holds blocks large enough (the
    // request's own list when it is not empty) serves it whole when it is too small to split,
    // or has the request carved off its front when the rest stays in its list (a fresh pool
    // serving one request after another). The same block and the same lists as
    // AllocateAligned; null when the pool has no such block or the case is another one
    // (AllocateAligned then decides).
    __attribute__((always_inline)) static void* AllocateBlockFast(void* handle, size_t blockSize);
    // AllocateBlockFast for a caller that knows the list the search starts at: (fl, sl) is
    // what tlsf_detail::MappingSearch gives for blockSize, with fl below kFirstLevelCount (a
    // caller with a table of common requests saves the mapping's work).
    __attribute__((always_inline)) static void* AllocateBlockFastFrom(void* handle, size_t blockSize,
                                                                      unsigned fl, unsigned sl);
    // In place when the block allows; otherwise a new block with the contents copied and the
    // old block freed. Null (old block kept) on failure or for a size the pool cannot hold;
    // size 0 frees and returns null.
    static void* Reallocate(void* handle, void* address, size_t alignment, size_t size);
    static void Free(void* handle, void* address);
    // Frees `count` blocks of this pool given in ascending address order, each once. Blocks
    // that lie next to each other are joined first and reach the lists as one block: a run
    // of k neighbours costs one look at the free blocks around it and one list insertion
    // instead of k. The pool ends as k calls of Free would leave it, but for which free block
    // heads which list.
    static void FreeAscending(void* handle, void* const* addresses, size_t count);
    // The size word lies just below the user address; its two low bits are the flags.
    static size_t BlockSize(const void* address)
    {
        if (address == nullptr)
            return 0;
        // Atomic: the heap may set the flag bits at the same time (the block before this
        // one being freed or taken on another thread).
        const size_t* word =
            reinterpret_cast<const size_t*>(static_cast<const char*>(address) - sizeof(size_t));
        return __atomic_load_n(word, __ATOMIC_RELAXED) & ~size_t(3);
    }
    // Every physical block in address order; without a walker each is printed.
    static void Walk(void* handle, Walker walker, void* user);
    // 0 when consistent; each failed condition lowers the result by one.
    static int Check(void* handle);
};

inline void* TlsfPool::AllocateBlockFast(void* handle, size_t blockSize)
{
    using namespace tlsf_detail;
    // The first list whose every block fits.
    int mappedFl, mappedSl;
    MappingSearch(blockSize, &mappedFl, &mappedSl);
    if (mappedFl >= kFirstLevelCount)
        return nullptr;
    return AllocateBlockFastFrom(handle, blockSize, unsigned(mappedFl), unsigned(mappedSl));
}

inline void* TlsfPool::AllocateBlockFastFrom(void* handle, size_t blockSize, unsigned fl, unsigned sl)
{
    using namespace tlsf_detail;
    Control* c = static_cast<Control*>(handle);
    std::uint32_t slMap = c->secondLevelBitmap[fl] & (~0u << sl);
    if (slMap == 0)
    {
        std::uint32_t flMap = c->firstLevelBitmap & (~0u << (fl + 1));
        if (flMap == 0)
            return nullptr;
        fl = unsigned(__builtin_ctz(flMap));
        slMap = c->secondLevelBitmap[fl];
    }
    sl = unsigned(__builtin_ctz(slMap));
    BlockHeader* b = c->blocks[fl][sl];
    // A listed block is free and follows a block in use: its word holds the free bit alone.
    const size_t word = b->size;
    const size_t size = word & kSizeMask;
    BlockHeader* nextFree = b->nextFree;
    if (size < blockSize + kBlockHeaderSize)
    {
        // Too small to split: the whole block, out of its list.
        c->blocks[fl][sl] = nextFree;
        nextFree->prevFree = &c->nullBlock;
        if (nextFree == &c->nullBlock)
        {
            c->secondLevelBitmap[fl] &= ~(1u << sl);
            if (c->secondLevelBitmap[fl] == 0)
                c->firstLevelBitmap &= ~(1u << fl);
        }
        BlockHeader* next = Offset(b, std::ptrdiff_t(kBlockOverhead + size));
        next->StoreSizeWord(next->size & ~kPrevFreeBit);
        b->size = word & ~kFreeBit;
        return reinterpret_cast<char*>(b) + kUserOffset;
    }
    // The rest stays in the block's list when it is not below the list's smallest size,
    // (32 + sl) << (fl + 2) for the rows above the small row. The formula gives 128 + 4 sl for
    // the small row, more than its blocks' 8 sl: a rest there always moves, as it must (one
    // size per list).
    const size_t rest = size - blockSize - kBlockOverhead;
    if (rest < (size_t(kSecondLevelCount | sl) << (fl + 2)))
        return nullptr;
    BlockHeader* remaining = Offset(b, std::ptrdiff_t(kBlockOverhead + blockSize));
    // Requests carved one after another off a large free block walk memory upwards, which
    // the previous pass of the pool has usually pushed out of the cache: the lines a few
    // requests ahead are fetched now, so that the next carves and their callers' first
    // writes find them. A prefetch past the pool's end does nothing.
    __builtin_prefetch(reinterpret_cast<const char*>(remaining) + kCarvePrefetchDistance, 1, 3);
    // The block after the old one keeps its previous-free bit: the rest before it is free.
    Offset(b, std::ptrdiff_t(kBlockOverhead + size))->prevPhysical = remaining;
    remaining->size = rest | kFreeBit;
    remaining->nextFree = nextFree;
    remaining->prevFree = &c->nullBlock;
    nextFree->prevFree = remaining;
    c->blocks[fl][sl] = remaining;
    b->size = blockSize | (word & kPrevFreeBit);
    return reinterpret_cast<char*>(b) + kUserOffset;
}
