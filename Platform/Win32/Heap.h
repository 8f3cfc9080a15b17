#pragma once
// The system heap the engine's allocators draw from: 16-byte-aligned blocks (larger
// power-of-two alignments honoured) with a 16-byte header in front of every block. The
// header carries a tag derived from the block's address, so the heap can tell its own
// blocks from foreign pointers before it frees them.

#include <cstddef>
#include <cstdint>

namespace win32
{
constexpr std::size_t kHeapHeaderSize = 16;
constexpr std::size_t kHeapMinAlignment = 16;

// A block of at least size bytes aligned to max(alignment, 16) (rounded up to a power of
// two), or null when the system fails or the request cannot be represented.
// The owner tag is a 16-bit value the caller may store in the header (0 for plain blocks).
void* AlignedMalloc(std::size_t size, std::size_t alignment, std::uint16_t ownerTag = 0);
// Resizes a block of this heap, keeping min(old, new) bytes; null block allocates, size 0
// frees and returns null. On failure returns null and the old block stays valid.
void* AlignedRealloc(void* block, std::size_t size, std::size_t alignment);
// Frees a block of this heap; null is ignored. Returns false (and frees nothing) for a
// pointer the heap does not recognise as its own.
bool AlignedFree(void* block);
// True when the pointer is a live block of this heap (header tag check; safe on foreign
// pointers as long as the 16 bytes before them are readable or on another page).
bool IsAlignedHeapBlock(const void* block);
// The size requested for a block of this heap (0 for a pointer that is not one).
std::size_t AlignedMsize(const void* block);
// What the header of a block of this heap records.
struct AlignedHeapBlockInfo
{
    std::size_t size;     // the size requested
    std::size_t overhead; // bytes in front of the block (the header and alignment padding)
    std::uint16_t ownerTag;
};
// Reads the header of a block of this heap; false for a pointer that is not one.
bool GetAlignedHeapBlockInfo(const void* block, AlignedHeapBlockInfo* info);
// Frees a block whose header GetAlignedHeapBlockInfo has just read, without reading it again.
void AlignedFreeOwnBlock(void* block, const AlignedHeapBlockInfo& info);
// Largest size a block can have (the header keeps sizes in 48 bits).
constexpr std::size_t kHeapMaxBlockSize = (std::size_t(1) << 48) - 1;

// Blocks from 128 KiB up (the engine allocators' pools and big blocks) are mapped for
// themselves and handed back to the system when freed, in whichever thread's arena they were
// made. The system heap otherwise raises that limit to the largest block freed so far, after
// which such blocks come from the arenas and stay there when freed (the resident size grows
// with each level streamed in and out). Called once at start-up; when the environment sets
// MALLOC_MMAP_THRESHOLD_ (or GLIBC_TUNABLES names glibc.malloc.mmap_threshold) the user's limit
// stays. True when the limit was set here.
bool MapLargeBlocksForThemselves();
// At most `arenas` heap arenas for all the threads (the system heap otherwise gives each thread
// that allocates one of its own, up to eight per core, each reserving 64 MiB of address space).
// Called once at start-up; when the environment sets MALLOC_ARENA_MAX (or GLIBC_TUNABLES names
// glibc.malloc.arena_max) the user's count stays. True when the count was set here.
bool LimitHeapArenas(int arenas);

// Test hook: when set, every AlignedMalloc/AlignedRealloc asks it first and fails when it
// answers true. Null removes it.
using AlignedHeapFailureHook = bool (*)(std::size_t size, std::size_t alignment);
void SetAlignedHeapFailureHook(AlignedHeapFailureHook hook);
} // namespace win32
