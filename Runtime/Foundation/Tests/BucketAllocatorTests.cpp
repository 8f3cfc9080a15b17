#include "Runtime/Foundation/Memory/BucketAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace
{
constexpr size_t kBigBlock = 4194304;

std::uintptr_t PageOf(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t(BucketAllocator::kPageSize - 1);
}
} // namespace

TEST(BucketAllocator, SizesMapToTheirClassesAndLargerRequestsAreRefused)
{
    BucketAllocator bucket("ALLOC_BUCKET", 16, 8, kBigBlock, 1);
    struct Case
    {
        size_t size;
        size_t align;
        size_t classSize; // 0: refused
    };
    const Case cases[] = {{0, 16, 16},    {1, 16, 16},    {16, 16, 16},  {17, 16, 32}, {20, 16, 32},
                          {113, 16, 128}, {128, 16, 128}, {128, 8, 128}, {129, 16, 0}, {16, 32, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        void* p = bucket.Allocate(c.size, c.align);
        if (c.classSize == 0)
        {
            EXPECT_EQ(p, nullptr) << c.size << "/" << c.align;
            continue;
        }
        ASSERT_NE(p, nullptr) << c.size;
        EXPECT_EQ(bucket.GetPtrSize(p), c.classSize) << c.size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
        EXPECT_TRUE(bucket.Contains(p));
        std::memset(p, 0xEE, c.classSize);
        EXPECT_TRUE(bucket.TryDeallocate(p));
    }
    EXPECT_EQ(bucket.GetUsedBytes(), 0u);
    EXPECT_EQ(bucket.GetReservedBytes(), kBigBlock);
    EXPECT_EQ(bucket.GetOverheadBytes(), 0u);

    int outside = 0;
    EXPECT_FALSE(bucket.Contains(&outside));
    EXPECT_FALSE(bucket.TryDeallocate(&outside));
    EXPECT_EQ(bucket.GetPtrSize(&outside), 0u);
}

TEST(BucketAllocator, ExhaustedBigBlockFailsThatClassWhileOthersAndFreedBlocksServe)
{
    BucketAllocator bucket("ALLOC_BUCKET", 16, 8, kBigBlock, 1);
    void* small = bucket.Allocate(16, 16); // the 16-byte class takes the first page
    ASSERT_NE(small, nullptr);
    std::set<std::uintptr_t> pages{PageOf(small)};
    std::vector<void*> blocks;
    while (void* p = bucket.Allocate(128, 16))
    {
        blocks.push_back(p);
        pages.insert(PageOf(p));
    }
    // A 4,194,304-byte block yields 254 pages; a page holds 127 blocks of 128 bytes.
    EXPECT_EQ(pages.size(), 254u);
    EXPECT_EQ(blocks.size(), 253u * 127u);
    EXPECT_EQ(bucket.GetUsedBytes(), 16u + blocks.size() * 128u);
    EXPECT_EQ(bucket.GetPeakUsedBytes(), bucket.GetUsedBytes());
    EXPECT_EQ(bucket.GetBigBlockCount(), 1);
    EXPECT_EQ(bucket.Allocate(100, 16), nullptr); // that class cannot grow any more

    // A freed block is served again; the 16-byte class keeps using its own page.
    void* back = blocks.back();
    bucket.Deallocate(back);
    EXPECT_EQ(bucket.Allocate(128, 16), back);
    void* second = bucket.Allocate(16, 16);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(PageOf(second), PageOf(small));
    // Classes without a page fail.
    EXPECT_EQ(bucket.Allocate(48, 16), nullptr);

    for (void* p : blocks)
        bucket.Deallocate(p);
    bucket.Deallocate(small);
    bucket.Deallocate(second);
    EXPECT_EQ(bucket.GetUsedBytes(), 0u);
}

TEST(BucketAllocator, ReallocateKeepsTheBlockWithinItsClassAndMovesOtherwise)
{
    BucketAllocator bucket("ALLOC_BUCKET", 16, 8, kBigBlock, 1);
    char* p = static_cast<char*>(bucket.Reallocate(nullptr, 20, 16));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x42, 32);
    EXPECT_EQ(bucket.Reallocate(p, 32, 16), p);
    char* q = static_cast<char*>(bucket.Reallocate(p, 90, 16));
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    EXPECT_EQ(bucket.GetPtrSize(q), 96u);
    EXPECT_EQ(q[31], 0x42);
    // Too large for any class: null, the block stays.
    EXPECT_EQ(bucket.Reallocate(q, 500, 16), nullptr);
    EXPECT_EQ(q[31], 0x42);
    EXPECT_EQ(bucket.Reallocate(q, 0, 16), nullptr);
    EXPECT_EQ(bucket.GetUsedBytes(), 0u);
}

TEST(BucketAllocator, ConcurrentChurnNeverHandsOutALiveBlockTwice)
{
    BucketAllocator bucket("ALLOC_BUCKET", 16, 8, kBigBlock, 1);
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                unsigned char* slots[64] = {};
                size_t sizes[64] = {};
                for (int i = 0; i < 20000; ++i)
                {
                    int s = (i * 7 + t) % 64;
                    if (slots[s] != nullptr)
                    {
                        // Every byte still holds this thread's mark: nobody else got the block.
                        for (size_t k = 0; k < sizes[s]; ++k)
                            if (slots[s][k] != static_cast<unsigned char>(t + 1))
                                failed = true;
                        bucket.Deallocate(slots[s]);
                    }
                    sizes[s] = 1 + size_t(i * 13 + t) % 128;
                    slots[s] = static_cast<unsigned char*>(bucket.Allocate(sizes[s], 16));
                    if (slots[s] == nullptr)
                        failed = true;
                    else
                        std::memset(slots[s], t + 1, sizes[s]);
                }
                for (unsigned char* p : slots)
                    bucket.Deallocate(p);
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(failed.load());
    EXPECT_EQ(bucket.GetUsedBytes(), 0u);
    EXPECT_EQ(bucket.GetAllocationCount(), 0u);
}

// A free's fast path tells a block of the first big block from every other address by one
// comparison of its offset from the first page, and reads its class at that offset: true for
// blocks handed out, on the first page and on the last; false just outside the pages, at the
// big block's end (which the page table reaches past when the big block does not start on a
// page) and for null.
TEST(BucketAllocator, TheFirstPagesTellTheFirstBigBlocksBlocksFromEveryOtherAddress)
{
    BucketAllocator bucket("ALLOC_BUCKET", 16, 8, 1048576, 1);
    const BucketAllocator::HitView& hit = bucket.GetHitView();
    std::uintptr_t offset = 0;
    void* first = bucket.Allocate(48, 16);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(hit.InFirstPages(first, offset));
    EXPECT_EQ(hit.firstPageClass[offset / BucketAllocator::kPageSize].load(), 2u) << "the class of 48 bytes";
    void* last = nullptr;
    std::vector<void*> blocks;
    while (void* p = bucket.Allocate(128, 16))
        blocks.push_back(last = p);
    ASSERT_NE(last, nullptr);
    ASSERT_TRUE(hit.InFirstPages(last, offset)) << "the last page's block";
    EXPECT_EQ(hit.firstPageClass[offset / BucketAllocator::kPageSize].load(), 7u);

    const struct
    {
        const char* name;
        std::uintptr_t address;
    } outside[] = {
        {"null", 0},
        {"below the first page", hit.firstPageBase - 16},
        {"the big block's end", hit.firstEnd},
        {"the page table's end", hit.firstPageBase + hit.firstTableSpan},
    };
    for (const auto& c : outside)
        EXPECT_FALSE(hit.InFirstPages(reinterpret_cast<void*>(c.address), offset)) << c.name;
    for (void* p : blocks)
        bucket.Deallocate(p);
    bucket.Deallocate(first);
}
