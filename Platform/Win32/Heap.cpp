#include "Platform/Win32/Heap.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/uio.h>
#include <unistd.h>

namespace win32
{
namespace
{
// Sits in the 16 bytes right before every user pointer. The tag mixes the user address with
// the other fields, so a copied or stale header, or random bytes, do not pass for a block.
struct BlockHeader
{
    std::uint64_t sizeAndOwner; // bits 0-47: requested size, bits 48-63: owner tag
    std::uint32_t offset;       // user pointer minus the pointer the C runtime returned
    std::uint32_t tag;
};
static_assert(sizeof(BlockHeader) == kHeapHeaderSize, "the header fills the 16 bytes before a block");

constexpr std::uint64_t kSizeMask = kHeapMaxBlockSize;
constexpr std::size_t kMaxAlignment = std::size_t(1) << 28;
constexpr std::size_t kPageSize = 4096;

std::atomic<AlignedHeapFailureHook> g_FailureHook{nullptr};

// Cheap on purpose (it runs on every allocation and free): the tag only has to make a
// random or copied header fail, not resist a deliberate forgery.
inline std::uint32_t ComputeTag(std::uintptr_t user, std::uint64_t sizeAndOwner, std::uint32_t offset)
{
    std::uint64_t x = (user >> 4) ^ sizeAndOwner ^ (std::uint64_t(offset) << 52) ^ 0x5A17C0DE2B6D3F41ull;
    return (std::uint32_t(x) ^ std::uint32_t(x >> 32)) | 1u; // never 0, so a zeroed header never matches
}

BlockHeader* HeaderOf(const void* block)
{
    return reinterpret_cast<BlockHeader*>(reinterpret_cast<std::uintptr_t>(block) - kHeapHeaderSize);
}

// Returns the normalised alignment (a power of two, at least 16), or 0 when unsupported.
std::size_t NormaliseAlignment(std::size_t alignment)
{
    if (alignment <= kHeapMinAlignment)
        return kHeapMinAlignment;
    if (alignment > kMaxAlignment)
        return 0;
    std::size_t a = kHeapMinAlignment;
    while (a < alignment)
        a <<= 1;
    return a;
}

bool ShouldFail(std::size_t size, std::size_t alignment)
{
    AlignedHeapFailureHook hook = g_FailureHook.load(std::memory_order_relaxed);
    return hook != nullptr && hook(size, alignment);
}

// The header of a foreign pointer may lie on a page that is not mapped. Headers that share
// the block's page are read directly; the rare one on the previous page is first copied
// through the kernel, which reports an unreadable address instead of faulting.
__attribute__((noinline)) bool CopyHeaderFromPreviousPage(const BlockHeader* header, BlockHeader* out)
{
    iovec local{out, sizeof(BlockHeader)};
    iovec remote{const_cast<BlockHeader*>(header), sizeof(BlockHeader)};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == ssize_t(sizeof(BlockHeader));
}

// Reading the 16 bytes before a foreign pointer is deliberate: the sanitizer would report
// the left red zone of a foreign block. Under the sanitizer the function stays out of line,
// since inlining would instrument the read in its callers.
#if defined(__SANITIZE_ADDRESS__)
#define ZELVA_HEAP_READ_HEADER_INLINE noinline
#else
#define ZELVA_HEAP_READ_HEADER_INLINE always_inline
#endif
__attribute__((no_sanitize("address"), ZELVA_HEAP_READ_HEADER_INLINE)) inline bool
ReadHeader(const void* block, BlockHeader* out)
{
    std::uintptr_t user = reinterpret_cast<std::uintptr_t>(block);
    if (__builtin_expect(user < kPageSize || (user & (kHeapMinAlignment - 1)) != 0, 0))
        return false;
    const BlockHeader* header = HeaderOf(block);
    if (__builtin_expect((user & (kPageSize - 1)) < kHeapHeaderSize, 0))
    {
        if (!CopyHeaderFromPreviousPage(header, out))
            return false;
    }
    else
    {
        std::memcpy(out, header, sizeof(BlockHeader));
    }
    if (out->tag != ComputeTag(user, out->sizeAndOwner, out->offset))
        return false;
    // The offset is 16, 32 or the block's power-of-two alignment.
    return out->offset >= kHeapHeaderSize && out->offset <= kMaxAlignment &&
           (out->offset & (out->offset - 1)) == 0;
}

void WriteHeader(void* user, std::size_t size, std::uint16_t owner, std::uint32_t offset)
{
    BlockHeader* header = HeaderOf(user);
    header->sizeAndOwner = std::uint64_t(size) | (std::uint64_t(owner) << 48);
    header->offset = offset;
    header->tag = ComputeTag(reinterpret_cast<std::uintptr_t>(user), header->sizeAndOwner, offset);
}

// A header that starts a page's last 16 bytes would make every ownership check of the block
// take the slow, kernel-checked read. Such a placement (about one block in 256) is
// avoided by shifting the block 16 bytes further into a fresh, slightly larger block.
void* PlaceSmallBlock(void* raw, std::size_t size, std::uint16_t owner)
{
    std::uintptr_t user = reinterpret_cast<std::uintptr_t>(raw) + kHeapMinAlignment;
    if ((user & (kPageSize - 1)) == 0)
    {
        void* wider = std::malloc(size + 2 * kHeapMinAlignment);
        std::free(raw);
        if (wider == nullptr)
            return nullptr;
        raw = wider;
        user = reinterpret_cast<std::uintptr_t>(raw) + kHeapMinAlignment;
        if ((user & (kPageSize - 1)) == 0)
        {
            WriteHeader(reinterpret_cast<void*>(user + kHeapMinAlignment), size, owner,
                        2 * kHeapMinAlignment);
            return reinterpret_cast<void*>(user + kHeapMinAlignment);
        }
    }
    WriteHeader(reinterpret_cast<void*>(user), size, owner, std::uint32_t(kHeapMinAlignment));
    return reinterpret_cast<void*>(user);
}

// After realloc the contents start 16 bytes into the block; a header placed at a page's
// end is moved as in PlaceSmallBlock, contents included.
void* PlaceSmallBlockAfterRealloc(void* raw, std::size_t size, std::uint16_t owner)
{
    std::uintptr_t user = reinterpret_cast<std::uintptr_t>(raw) + kHeapMinAlignment;
    if ((user & (kPageSize - 1)) != 0)
    {
        WriteHeader(reinterpret_cast<void*>(user), size, owner, std::uint32_t(kHeapMinAlignment));
        return reinterpret_cast<void*>(user);
    }
    void* wider = std::malloc(size + 2 * kHeapMinAlignment);
    if (wider == nullptr)
    {
        // Keep the block where it is: correct, only slower to check.
        WriteHeader(reinterpret_cast<void*>(user), size, owner, std::uint32_t(kHeapMinAlignment));
        return reinterpret_cast<void*>(user);
    }
    std::uintptr_t target = reinterpret_cast<std::uintptr_t>(wider) + kHeapMinAlignment;
    std::uint32_t offset = std::uint32_t(kHeapMinAlignment);
    if ((target & (kPageSize - 1)) == 0)
    {
        target += kHeapMinAlignment;
        offset = 2 * kHeapMinAlignment;
    }
    std::memcpy(reinterpret_cast<void*>(target), reinterpret_cast<void*>(user), size);
    std::free(raw);
    WriteHeader(reinterpret_cast<void*>(target), size, owner, offset);
    return reinterpret_cast<void*>(target);
}

void* Allocate(std::size_t size, std::size_t alignment, std::uint16_t owner)
{
    std::size_t align = NormaliseAlignment(alignment);
    if (align == 0 || size > kHeapMaxBlockSize)
        return nullptr;
    if (ShouldFail(size, align))
        return nullptr;
    if (align == kHeapMinAlignment)
    {
        // glibc's malloc returns 16-byte-aligned blocks on x86-64; the header takes the
        // first 16 bytes.
        void* raw = std::malloc(size + kHeapMinAlignment);
        return raw != nullptr ? PlaceSmallBlock(raw, size, owner) : nullptr;
    }
    // A larger alignment: the header sits at the end of a whole alignment step, so the user
    // pointer keeps the alignment.
    void* raw = nullptr;
    if (posix_memalign(&raw, align, size + align) != 0)
        return nullptr;
    void* user = static_cast<char*>(raw) + align;
    WriteHeader(user, size, owner, std::uint32_t(align));
    return user;
}
} // namespace

void* AlignedMalloc(std::size_t size, std::size_t alignment, std::uint16_t ownerTag)
{
    return Allocate(size, alignment, ownerTag);
}

void* AlignedRealloc(void* block, std::size_t size, std::size_t alignment)
{
    if (block == nullptr)
        return Allocate(size, alignment, 0);
    BlockHeader header;
    if (!ReadHeader(block, &header))
        return nullptr;
    if (size == 0)
    {
        AlignedFree(block);
        return nullptr;
    }
    std::size_t align = NormaliseAlignment(alignment);
    if (align == 0 || size > kHeapMaxBlockSize)
        return nullptr;
    std::uint16_t owner = std::uint16_t(header.sizeAndOwner >> 48);
    std::size_t oldSize = std::size_t(header.sizeAndOwner & kSizeMask);
    if (align == kHeapMinAlignment && header.offset == kHeapMinAlignment &&
        ((reinterpret_cast<std::uintptr_t>(block)) & (kPageSize - 1)) >= kHeapHeaderSize)
    {
        if (ShouldFail(size, align))
            return nullptr;
        void* raw = static_cast<char*>(block) - header.offset;
        HeaderOf(block)->tag = 0;
        void* moved = std::realloc(raw, size + kHeapMinAlignment);
        if (moved == nullptr)
        {
            WriteHeader(block, oldSize, owner, header.offset);
            return nullptr;
        }
        return PlaceSmallBlockAfterRealloc(moved, size, owner);
    }
    void* user = Allocate(size, align, owner);
    if (user == nullptr)
        return nullptr;
    std::memcpy(user, block, oldSize < size ? oldSize : size);
    AlignedFree(block);
    return user;
}

bool AlignedFree(void* block)
{
    if (block == nullptr)
        return true;
    BlockHeader header;
    if (!ReadHeader(block, &header))
        return false;
    HeaderOf(block)->tag = 0; // a second free of the same block is then refused
    std::free(static_cast<char*>(block) - header.offset);
    return true;
}

void AlignedFreeOwnBlock(void* block, const AlignedHeapBlockInfo& info)
{
    HeaderOf(block)->tag = 0;
    std::free(static_cast<char*>(block) - info.overhead);
}

bool IsAlignedHeapBlock(const void* block)
{
    BlockHeader header;
    return block != nullptr && ReadHeader(block, &header);
}

std::size_t AlignedMsize(const void* block)
{
    BlockHeader header;
    if (block == nullptr || !ReadHeader(block, &header))
        return 0;
    return std::size_t(header.sizeAndOwner & kSizeMask);
}

bool GetAlignedHeapBlockInfo(const void* block, AlignedHeapBlockInfo* info)
{
    BlockHeader header;
    if (block == nullptr || !ReadHeader(block, &header))
        return false;
    info->size = std::size_t(header.sizeAndOwner & kSizeMask);
    info->overhead = header.offset;
    info->ownerTag = std::uint16_t(header.sizeAndOwner >> 48);
    return true;
}

void SetAlignedHeapFailureHook(AlignedHeapFailureHook hook)
{
    g_FailureHook.store(hook, std::memory_order_relaxed);
}
namespace
{
// Whether GLIBC_TUNABLES ("name=value:name=value...") sets the tunable `name` ("name="), as
// the heap's own variables do.
bool TunableIsSet(const char* name)
{
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    const std::size_t length = std::strlen(name);
    for (const char* at = tunables; at != nullptr && *at != '\0';)
    {
        if (std::strncmp(at, name, length) == 0)
            return true;
        at = std::strchr(at, ':');
        at = at != nullptr ? at + 1 : nullptr;
    }
    return false;
}
} // namespace

bool MapLargeBlocksForThemselves()
{
    static constexpr int kLargeBlockBytes = 128 * 1024;
    if (std::getenv("MALLOC_MMAP_THRESHOLD_") != nullptr || TunableIsSet("glibc.malloc.mmap_threshold="))
        return false;
    return mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes) == 1;
}

bool LimitHeapArenas(int arenas)
{
    if (std::getenv("MALLOC_ARENA_MAX") != nullptr || TunableIsSet("glibc.malloc.arena_max="))
        return false;
    return mallopt(M_ARENA_MAX, arenas) == 1;
}
} // namespace win32
