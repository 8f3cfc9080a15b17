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

class TlsfPool
{
public:
    static constexpr size_t kAlignSize = 8;
    static constexpr size_t kBlockHeaderSize = 32;
    static constexpr size_t kBlockOverhead = 8;
    static constexpr size_t kUserOffset = 16;
    static constexpr size_t kBlockSizeMin = 24;
    static constexpr size_t kBlockSizeMax = size_t(1) << 30;
    static constexpr int kSecondLevelCount = 32;
    static constexpr int kFirstLevelShift = 8;
    static constexpr int kFirstLevelCount = 23;
    static constexpr size_t kSmallBlockSize = 256;
    static constexpr size_t kControlSize = 6016;
    static constexpr size_t kPoolOverhead = 16;
    static constexpr size_t kMinCreateBytes = kControlSize + kPoolOverhead + kBlockSizeMin;
    static constexpr size_t kMaxCreateBytes = kControlSize + kPoolOverhead + kBlockSizeMax;

    using Walker = void (*)(void* address, size_t size, bool used, void* user);

    // Builds the control structure and one pool over [memory, memory + bytes). Returns the
    // handle (memory) or null, with a message on the standard output, when the size is
    // outside [kMinCreateBytes, kMaxCreateBytes]. memory must be 8-byte aligned.
    static void* Create(void* memory, size_t bytes);
    static void* AllocateAligned(void* handle, size_t alignment, size_t size);
    // In place when the block allows; otherwise a new block with the contents copied and the
    // old block freed. Null (old block kept) on failure or for a size the pool cannot hold;
    // size 0 frees and returns null.
    static void* Reallocate(void* handle, void* address, size_t alignment, size_t size);
    static void Free(void* handle, void* address);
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
