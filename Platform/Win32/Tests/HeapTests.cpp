/*
 * Exercises an aligned heap whose blocks carry a 16-byte header directly in front of the address
 * handed out, then the system heap's settings and the per-thread slots. Size, owner and overhead
 * are read back from that header, and the same header decides whether a pointer is accepted for
 * freeing or resizing. The failure hook and the environment variables are state of the whole
 * process, so the tests that change them put them back before they end.
 */
#include "Platform/Win32/Heap.h"
#include "Platform/Win32/Tls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <thread>
#include <vector>

namespace
{
bool IsAligned(const void* p, std::size_t alignment)
{
    return reinterpret_cast<std::uintptr_t>(p) % alignment == 0;
}

// Installed as the failure hook, it answers true for whatever is asked, which makes each
// allocation fail.
bool FailEverything(std::size_t, std::size_t)
{
    return true;
}
} // namespace

TEST(HeapTest, HeaderLayoutIsSixteenBytes)
{
    // 48-bit size and 16-bit owner in one word, then the offset and the tag.
    EXPECT_EQ(win32::kHeapHeaderSize, 16u);
    // The size field has 48 bits, so the largest size is 2^48 - 1.
    EXPECT_EQ(win32::kHeapMaxBlockSize, (std::size_t(1) << 48) - 1);
}

TEST(HeapTest, BlocksHonourAlignmentAndRecordTheirHeader)
{
    struct Case
    {
        std::size_t requested;
        std::size_t alignment;
        std::size_t overhead;
    };
    // The alignment in force is the requested one raised to at least 16 and then to a power of
    // two: 8 becomes 16, 24 becomes 32 and 100 becomes 128. The overhead equals it, because the
    // space in front must hold the 16-byte header and still leave the block aligned.
    const Case cases[] = {{0, 16, 16},  {1, 16, 16},  {8, 16, 16},     {16, 16, 16},
                          {24, 32, 32}, {64, 64, 64}, {100, 128, 128}, {4096, 4096, 4096}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        void* p = win32::AlignedMalloc(37, c.requested, 9);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(IsAligned(p, c.alignment)) << c.requested;
        // Fills the block to its last byte before the header is read, so a header overlapping the
        // usable bytes would show up as wrong values.
        std::memset(p, 0x5A, 37);
        win32::AlignedHeapBlockInfo info{};
        ASSERT_TRUE(win32::GetAlignedHeapBlockInfo(p, &info));
        EXPECT_EQ(info.size, 37u);
        EXPECT_EQ(info.overhead, c.overhead);
        EXPECT_EQ(info.ownerTag, 9u);
        EXPECT_EQ(win32::AlignedMsize(p), 37u);
        EXPECT_TRUE(win32::AlignedFree(p));
    }
}

TEST(HeapTest, SmallBlockHeadersNeverStartAPage)
{
    // A header on the page before its block would need the slow, kernel-checked read.
    std::vector<void*> blocks;
    int headersOnPage = 0;
    for (int i = 0; i < 6000; ++i)
    {
        // Sizes vary from 16 to 515 bytes, so the blocks fall at many different places within
        // their pages.
        void* p = win32::AlignedMalloc(16 + (i * 37) % 500, 16);
        ASSERT_NE(p, nullptr);
        // The header occupies the 16 bytes before the block. A block at page offset 0 has its
        // header at offset 4080 of the page before, while one at offset 16 has it on its own page.
        if ((reinterpret_cast<std::uintptr_t>(p) & 4095) < win32::kHeapHeaderSize)
            ++headersOnPage;
        blocks.push_back(p);
        // Every third step grows an earlier block to between 600 and 799 bytes, so that resizing
        // is held to the same placement rule. The slot i / 2 is already filled, even for i = 0,
        // because the push comes first.
        if (i % 3 == 0)
        {
            void* q = win32::AlignedRealloc(blocks[i / 2], 600 + i % 200, 16);
            ASSERT_NE(q, nullptr);
            if ((reinterpret_cast<std::uintptr_t>(q) & 4095) < win32::kHeapHeaderSize)
                ++headersOnPage;
            // The old pointer may be gone after the resize, so the slot takes the new one for the
            // final loop to free.
            blocks[i / 2] = q;
        }
    }
    EXPECT_EQ(headersOnPage, 0);
    for (void* p : blocks)
        EXPECT_TRUE(win32::AlignedFree(p));
}

TEST(HeapTest, ForeignPointersAreRecognisedAndRefused)
{
    alignas(16) char stackBuffer[128] = {};
    void* fromMalloc = std::malloc(64);
    // A page whose predecessor is not mapped: the header read must not fault.
    long page = sysconf(_SC_PAGESIZE);
    char* pages = static_cast<char*>(
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    // Unmapping the first of the two pages leaves the second with a hole in front, exactly where a
    // header would be read.
    ASSERT_EQ(munmap(pages, page), 0);
    void* afterHole = pages + page;

    // Covers aligned stack memory, a plain malloc block, the page after the hole, a misaligned
    // address and one close to null.
    const void* foreign[] = {stackBuffer + 32, fromMalloc, afterHole, stackBuffer + 3,
                             reinterpret_cast<void*>(std::uintptr_t(64))};
    for (const void* p : foreign)
    {
        EXPECT_FALSE(win32::IsAlignedHeapBlock(p));
        EXPECT_EQ(win32::AlignedMsize(p), 0u);
        EXPECT_FALSE(win32::AlignedFree(const_cast<void*>(p)));
        EXPECT_EQ(win32::AlignedRealloc(const_cast<void*>(p), 10, 16), nullptr);
    }
    // A copied header does not make another address a block: the tag binds the address.
    void* own = win32::AlignedMalloc(32, 16);
    ASSERT_NE(own, nullptr);
    // Puts a genuine header in the 16 bytes before stackBuffer + 32, so that only its address
    // differs from that of a real block.
    std::memcpy(stackBuffer + 16, static_cast<char*>(own) - 16, 16);
    EXPECT_FALSE(win32::IsAlignedHeapBlock(stackBuffer + 32));
    EXPECT_TRUE(win32::AlignedFree(own));

    // The first page went earlier, so just the second is left to unmap.
    munmap(afterHole, page);
    std::free(fromMalloc);
}

TEST(HeapTest, SecondFreeIsRefused)
{
    void* a = win32::AlignedMalloc(40, 16);
    void* b = win32::AlignedMalloc(40, 16); // keeps a's memory from being reused at once
    ASSERT_TRUE(win32::AlignedFree(a));
    EXPECT_FALSE(win32::IsAlignedHeapBlock(a));
    EXPECT_FALSE(win32::AlignedFree(a));
    // Freeing null succeeds, unlike freeing a pointer the heap does not know.
    EXPECT_TRUE(win32::AlignedFree(nullptr));
    EXPECT_TRUE(win32::AlignedFree(b));
}

TEST(HeapTest, ReallocKeepsContentsOwnerAndAlignment)
{
    // Resizing null allocates a new block.
    char* p = static_cast<char*>(win32::AlignedRealloc(nullptr, 50, 64));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(IsAligned(p, 64));
    for (int i = 0; i < 50; ++i)
        p[i] = char(i);
    p = static_cast<char*>(win32::AlignedRealloc(p, 5000, 64));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(IsAligned(p, 64));
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(p[i], char(i));

    // The resize call takes no owner, so the 77 found afterwards can only have been carried over
    // from the old block.
    char* q = static_cast<char*>(win32::AlignedMalloc(20, 16, 77));
    std::memcpy(q, "twenty bytes of text", 20);
    q = static_cast<char*>(win32::AlignedRealloc(q, 100000, 16));
    ASSERT_NE(q, nullptr);
    win32::AlignedHeapBlockInfo info{};
    ASSERT_TRUE(win32::GetAlignedHeapBlockInfo(q, &info));
    EXPECT_EQ(info.ownerTag, 77u);
    EXPECT_EQ(info.size, 100000u);
    EXPECT_EQ(std::memcmp(q, "twenty bytes of text", 20), 0);
    // Shrinking keeps just the first 8 bytes, so the comparison stops there.
    q = static_cast<char*>(win32::AlignedRealloc(q, 8, 16));
    EXPECT_EQ(std::memcmp(q, "twenty b", 8), 0);

    EXPECT_EQ(win32::AlignedRealloc(q, 0, 16), nullptr); // frees
    EXPECT_TRUE(win32::AlignedFree(p));
}

TEST(HeapTest, FailuresReturnNullAndKeepTheOldBlock)
{
    // The first size is one more than the header can record. SIZE_MAX would wrap round to a small
    // number if the header's space were simply added to it, and the third call asks for little
    // memory but an alignment of 2^40.
    EXPECT_EQ(win32::AlignedMalloc(win32::kHeapMaxBlockSize + 1, 16), nullptr);
    EXPECT_EQ(win32::AlignedMalloc(SIZE_MAX, 16), nullptr);
    EXPECT_EQ(win32::AlignedMalloc(16, std::size_t(1) << 40), nullptr);

    char* p = static_cast<char*>(win32::AlignedMalloc(30, 16));
    ASSERT_NE(p, nullptr);
    std::memset(p, 3, 30);
    win32::SetAlignedHeapFailureHook(&FailEverything);
    EXPECT_EQ(win32::AlignedMalloc(10, 16), nullptr);
    // Fails once with the block's own alignment and once with a stricter one. After either failure
    // the caller still owns p, which is why its contents are checked and it is freed below.
    EXPECT_EQ(win32::AlignedRealloc(p, 300, 16), nullptr);
    EXPECT_EQ(win32::AlignedRealloc(p, 300, 64), nullptr);
    win32::SetAlignedHeapFailureHook(nullptr);
    EXPECT_TRUE(win32::IsAlignedHeapBlock(p));
    EXPECT_EQ(p[29], 3);
    EXPECT_TRUE(win32::AlignedFree(p));
}

TEST(HeapTest, LargeBlocksAreMappedForThemselvesAfterOneOfTheirSizeWasFreed)
{
    // A sanitizer build's heap is the sanitizer's own, which takes no such setting.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer build's heap is the sanitizer's own";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "a sanitizer build's heap is the sanitizer's own";
#endif
#endif
    if (std::getenv("MALLOC_MMAP_THRESHOLD_") != nullptr)
        GTEST_SKIP() << "the environment sets the limit";
    ASSERT_TRUE(win32::MapLargeBlocksForThemselves());
    // Freeing a mapped block raises the system heap's own limit to its size, so that a block
    // a little smaller made after it would come from an arena, and stay there when freed.
    const std::size_t sizes[] = {4u << 20, 3u << 20, 2u << 20};
    // The sizes go down from 4 to 2 MiB on purpose: each block is smaller than the one just freed,
    // which is the case where a raised limit would keep it in an arena.
    for (std::size_t size : sizes)
    {
        // hblkhd counts the bytes in blocks mapped on their own. It must grow by at least the
        // block's size and return to the old figure once the block is freed.
        const std::size_t before = mallinfo2().hblkhd;
        void* block = win32::AlignedMalloc(size, 16);
        ASSERT_NE(block, nullptr);
        EXPECT_GE(mallinfo2().hblkhd, before + size) << size << " bytes";
        EXPECT_TRUE(win32::AlignedFree(block));
        EXPECT_EQ(mallinfo2().hblkhd, before) << size << " bytes, freed";
    }
}

// A heap setting the user made in the environment stays, whichever way it was given.
TEST(HeapTest, HeapSettingsKeepWhatTheEnvironmentSets)
{
    struct Case
    {
        const char* name;
        bool (*apply)();
        const char* variable;
        const char* value;
        // True if the call is expected to make the setting itself, false if it must leave the
        // environment's choice alone.
        bool setHere;
    };
    // Lambdas without captures convert to plain function pointers, which lets both settings share
    // one table although LimitHeapArenas takes an argument.
    bool (*const largeBlocks)() = [] { return win32::MapLargeBlocksForThemselves(); };
    bool (*const arenas)() = [] { return win32::LimitHeapArenas(2); };
    const Case cases[] = {
        {"large blocks: the heap's own variable", largeBlocks, "MALLOC_MMAP_THRESHOLD_", "65536", false},
        {"large blocks: the tunable alone", largeBlocks, "GLIBC_TUNABLES",
         "glibc.malloc.mmap_threshold=65536", false},
        {"large blocks: the tunable after another", largeBlocks, "GLIBC_TUNABLES",
         "glibc.malloc.arena_max=2:glibc.malloc.mmap_threshold=65536", false},
        {"large blocks: other tunables only", largeBlocks, "GLIBC_TUNABLES",
         "glibc.malloc.arena_max=2:glibc.malloc.trim_threshold=65536", true},
        {"arenas: the heap's own variable", arenas, "MALLOC_ARENA_MAX", "1", false},
        {"arenas: the tunable after another", arenas, "GLIBC_TUNABLES",
         "glibc.malloc.mmap_threshold=65536:glibc.malloc.arena_max=1", false},
        {"arenas: other tunables only", arenas, "GLIBC_TUNABLES", "glibc.malloc.trim_threshold=65536", true},
    };
    // A sanitizer build's heap is the sanitizer's own, which takes no such setting.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr bool kSystemHeap = false;
#else
    constexpr bool kSystemHeap = true;
#endif
    // Each row overwrites and then removes its variable, which would lose a value the user had
    // set, so the test is skipped in that case.
    for (const char* variable : {"MALLOC_MMAP_THRESHOLD_", "MALLOC_ARENA_MAX", "GLIBC_TUNABLES"})
        if (std::getenv(variable) != nullptr)
            GTEST_SKIP() << "the environment sets " << variable;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Rows that expect success need the system heap to take the setting. Rows that expect a
        // refusal can run with any heap.
        if (c.setHere && !kSystemHeap)
            continue;
        ASSERT_EQ(setenv(c.variable, c.value, 1), 0);
        EXPECT_EQ(c.apply(), c.setHere);
        // Without this the next row would also see this row's variable, and a row expecting
        // success could be refused.
        unsetenv(c.variable);
    }
}

TEST(HeapTest, TlsSlotsHoldOneValuePerThread)
{
    std::uint32_t slot = win32::TlsAlloc();
    ASSERT_NE(slot, win32::kTlsOutOfIndexes);
    EXPECT_EQ(win32::TlsGetValue(slot), nullptr);
    int mine = 1, theirs = 2;
    EXPECT_TRUE(win32::TlsSetValue(slot, &mine));
    // Starts as a non-null pointer, so the null checked later must have come from the other
    // thread's read.
    void* seenByOther = &mine;
    void* setByOther = nullptr;
    std::thread other(
        [&]
        {
            seenByOther = win32::TlsGetValue(slot);
            win32::TlsSetValue(slot, &theirs);
            setByOther = win32::TlsGetValue(slot);
        });
    // The thread writes to locals of this function, so they are read only after it has ended.
    other.join();
    EXPECT_EQ(seenByOther, nullptr);
    EXPECT_EQ(setByOther, &theirs);
    EXPECT_EQ(win32::TlsGetValue(slot), &mine);

    // Once freed, the slot refuses a second free and a write, and a read gives null, as it does
    // for the out-of-range index.
    EXPECT_TRUE(win32::TlsFree(slot));
    EXPECT_FALSE(win32::TlsFree(slot));
    EXPECT_FALSE(win32::TlsSetValue(slot, &mine));
    EXPECT_EQ(win32::TlsGetValue(slot), nullptr);
    EXPECT_EQ(win32::TlsGetValue(win32::kTlsOutOfIndexes), nullptr);
}
