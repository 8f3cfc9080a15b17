#include "Runtime/Foundation/Memory/DynamicHeapAllocator.h"

#include "Platform/Win32/Heap.h"
#include "Runtime/Foundation/Memory/BucketAllocator.h"
#include "Runtime/Foundation/Tests/ThreadProcessorTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr size_t kPool = 1048576;

std::atomic<size_t> g_FailFrom{0};
std::atomic<size_t> g_FailTo{0};

// Makes system requests of sizes in [from, to) fail while in scope; the heap's retries do
// not sleep meanwhile.
struct ScopedSystemFailure
{
    ScopedSystemFailure(size_t from, size_t to)
    {
        g_FailFrom = from;
        g_FailTo = to;
        DynamicHeapAllocator::SetProbeSleepEnabled(false);
        win32::SetAlignedHeapFailureHook([](size_t size, size_t)
                                         { return size >= g_FailFrom.load() && size < g_FailTo.load(); });
    }
    ~ScopedSystemFailure()
    {
        win32::SetAlignedHeapFailureHook(nullptr);
        DynamicHeapAllocator::SetProbeSleepEnabled(true);
    }
};

bool IsAligned(const void* p, size_t a)
{
    return reinterpret_cast<std::uintptr_t>(p) % a == 0;
}
} // namespace

TEST(DynamicHeapAllocator, RecordsAreReLaidInMachineWords)
{
    EXPECT_EQ(sizeof(DynamicHeapAllocator::PoolRecord), 48u);
    EXPECT_EQ(sizeof(DynamicHeapAllocator::BigBlockRecord), 40u);
    EXPECT_EQ(DynamicHeapAllocator::kBigBlockHeaderSize, 8u);
}

TEST(DynamicHeapAllocator, AlignedBigBlockHasAMarkedGapAndItsRequestedSize)
{
    DynamicHeapAllocator heap(kPool, 0, true, nullptr, "test");
    for (size_t align : {size_t(16), size_t(64), size_t(4096)})
    {
        const size_t size = 2 * kPool + 3;
        unsigned char* p = static_cast<unsigned char*>(heap.Allocate(size, align));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(IsAligned(p, align)) << align;
        EXPECT_EQ(heap.GetPtrSize(p), size);
        EXPECT_EQ(heap.GetPoolCount(false), 0); // no pool for it
        std::uint64_t header;
        std::memcpy(&header, p - 8, 8);
        std::uint64_t gap;
        std::memcpy(&gap, p - 16, 8);
        EXPECT_EQ(header, std::uint64_t(size) * 2 + 1);
        // The gap sits below the header: its word holds its length, every other byte 0xAA.
        ASSERT_GE(gap, 8u);
        ASSERT_LT(gap, align);
        const unsigned char* start = p - 8 - gap;
        for (size_t i = 0; i + 8 < gap; ++i)
            ASSERT_EQ(start[i], 0xAA) << align << " at " << i;
        EXPECT_EQ(heap.GetReservedBytes(), size);
        EXPECT_EQ(heap.GetOverheadBytes(), align + 7);
        std::memset(p, 1, size);
        EXPECT_TRUE(heap.TryDeallocate(p));
        EXPECT_EQ(heap.GetReservedBytes(), 0u);
        EXPECT_EQ(heap.GetOverheadBytes(), 0u);
    }
}

TEST(DynamicHeapAllocator, FreeingAPoolsOnlyBlockReleasesThePool)
{
    DynamicHeapAllocator heap(kPool, 0, false, nullptr, "test");
    void* p = heap.Allocate(1000, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.GetReservedBytes(), kPool);
    // The request rounded to its alignment and 1/32 of its size (1,008), then to a pool block
    // size that keeps the next block 16-byte aligned.
    EXPECT_EQ(heap.GetUsedBytes(), 1016u);
    EXPECT_EQ(heap.GetPtrSize(p), 1016u);
    EXPECT_EQ(heap.GetAllocationCount(), 1u);
    heap.Deallocate(p);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetPoolCount(false), 0);
    EXPECT_GE(heap.GetPeakUsedBytes(), 1016u);
}

TEST(DynamicHeapAllocator, LargeRequestsUseOnlyTheFirstPoolOrABigBlock)
{
    DynamicHeapAllocator heap(kPool, 0, true, nullptr, "test");
    void* small = heap.Allocate(100, 16);
    // A quarter pool or more fits the first pool: served there, no new pool.
    void* quarter = heap.Allocate(kPool / 4, 16);
    ASSERT_TRUE(small && quarter);
    EXPECT_EQ(heap.GetPoolCount(false), 1);
    EXPECT_EQ(heap.GetReservedBytes(), kPool);
    // Another 800 KB does not fit what is left: a big block, not a new pool.
    void* big = heap.Allocate(800 * 1024, 16);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(heap.GetPoolCount(false), 1);
    EXPECT_EQ(heap.GetReservedBytes(), kPool + 800 * 1024);
    // The pool size or more is always a big block.
    void* whole = heap.Allocate(kPool, 16);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(heap.GetPtrSize(whole), kPool);
    // Below a quarter pool, a full first pool makes a new one.
    std::vector<void*> more;
    for (int i = 0; i < 8; ++i)
        more.push_back(heap.Allocate(200 * 1024, 16));
    EXPECT_GE(heap.GetPoolCount(false), 2);
    for (void* p : more)
        heap.Deallocate(p);
    for (void* p : {small, quarter, big, whole})
        EXPECT_TRUE(heap.TryDeallocate(p));
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetAllocationCount(), 0u);
}

TEST(DynamicHeapAllocator, AllocationFollowsTheHeadPoolWhenAPoolGoesOrMovesToTheFront)
{
    // Small pools of 216-byte blocks (below 256 bytes each list holds one size, so a freed
    // block is found again). The most recently used pool serves first: after the head pool
    // is released, and after an older pool served a request the head could not, the next
    // request must come from the new head (and never from released memory).
    constexpr size_t kSmallPool = 65536;
    DynamicHeapAllocator heap(kSmallPool, 0, false, nullptr, "head");
    auto fillUntilNewPool = [&heap](std::vector<void*>& blocks)
    {
        int pools = heap.GetPoolCount(false);
        for (;;)
        {
            void* p = heap.Allocate(200, 16);
            EXPECT_TRUE(heap.Contains(p));
            if (heap.GetPoolCount(false) > pools)
                return p;
            blocks.push_back(p);
        }
    };
    std::vector<void*> first{heap.Allocate(200, 16)};
    void* inSecond = fillUntilNewPool(first);
    ASSERT_EQ(heap.GetPoolCount(false), 2);

    // The head pool's only block goes: the first pool is the head again.
    heap.Deallocate(first[0]);
    heap.Deallocate(inSecond);
    EXPECT_EQ(heap.GetPoolCount(false), 1);
    void* again = heap.Allocate(200, 16);
    EXPECT_EQ(again, first[0]);
    first[0] = again;

    // A new head pool fills up; the next request is served by the first pool, which moves
    // to the front and then serves before the new pool.
    std::vector<void*> third;
    third.push_back(fillUntilNewPool(first));
    heap.Deallocate(first[1]);
    void* moved = nullptr;
    for (;;)
    {
        void* p = heap.Allocate(200, 16);
        ASSERT_TRUE(heap.Contains(p));
        if (p == first[1])
        {
            moved = p;
            break;
        }
        third.push_back(p);
        ASSERT_EQ(heap.GetPoolCount(false), 2);
    }
    // A block of each pool between blocks in use: either would serve the request whole.
    heap.Deallocate(third[1]);
    heap.Deallocate(first[2]);
    void* fromHead = heap.Allocate(200, 16);
    EXPECT_EQ(fromHead, first[2]);
    third[1] = heap.Allocate(200, 16);
    EXPECT_TRUE(heap.Contains(third[1]));

    for (std::vector<void*>* blocks : {&first, &third})
        for (void* p : *blocks)
            if (p != first[1] && p != first[2])
                heap.Deallocate(p);
    EXPECT_TRUE(heap.CheckIntegrity());
    heap.Deallocate(moved);
    heap.Deallocate(fromHead);
    EXPECT_EQ(heap.GetPoolCount(false), 0);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
}

TEST(DynamicHeapAllocator, PoolBlocksAreRoundedToAlignmentThenAThirtySecondOfTheSize)
{
    // size rounded to the alignment, above 32 bytes to the power of two below a 32nd of it,
    // then to 8 above a multiple of 16 (the next block's user address stays 16-aligned).
    struct Case
    {
        size_t size, align, blockSize;
    };
    const Case cases[] = {{1, 16, 24},      {33, 16, 56},     {129, 16, 152},  {200, 16, 216},
                          {1000, 16, 1016}, {4095, 16, 4104}, {100, 64, 136},  {1000, 64, 1032},
                          {24, 8, 24},      {40, 0, 40},      {7, 1, 24},      {0, 16, 24},
                          {1009, 16, 1032}, {1024, 16, 1032}, {1025, 16, 1064}};
    DynamicHeapAllocator heap(kPool, 0, false, nullptr, "rounding");
    for (const Case& c : cases)
    {
        void* p = heap.Allocate(c.size, c.align);
        ASSERT_NE(p, nullptr) << c.size;
        EXPECT_TRUE(IsAligned(p, c.align == 0 ? 1 : c.align)) << c.size << " / " << c.align;
        EXPECT_EQ(heap.GetPtrSize(p), c.blockSize) << c.size << " / " << c.align;
        std::memset(p, 0x3C, c.size);
        heap.Deallocate(p);
    }
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_TRUE(heap.CheckIntegrity());
}

TEST(DynamicHeapAllocator, EveryAlignment16RequestAroundTheMappedRangeGetsItsRoundedBlock)
{
    // Requests up to kMappedRequestMax at alignment 16 read their block from a table: every
    // size must get the block the rounding rule gives, as the sizes past the table do.
    DynamicHeapAllocator heap(kPool, 0, false, nullptr, "mapped");
    for (size_t size = 0; size <= DynamicHeapAllocator::kMappedRequestMax + 48; ++size)
    {
        void* p = heap.Allocate(size, 16);
        ASSERT_NE(p, nullptr) << size;
        EXPECT_TRUE(IsAligned(p, 16)) << size;
        size_t expected = DynamicHeapAllocator::ServedBlockSize(DynamicHeapAllocator::RoundedSize(size, 16));
        EXPECT_EQ(heap.GetPtrSize(p), expected) << size;
        EXPECT_GE(heap.GetPtrSize(p), size);
        heap.Deallocate(p);
    }
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
}

TEST(DynamicHeapAllocator, TheMappedEntryServesEveryHeapAsAllocateAtAlignment16)
{
    // AllocateMapped16 goes straight to the head pool only on a heap without a bucket or a
    // lock; every heap must see the same blocks, in the same places, and the same figures as
    // from Allocate(size, 16) on a twin heap.
    struct Case
    {
        const char* name;
        size_t split;
        bool threadSafe, bucket;
    };
    const Case cases[] = {{"main", 0, false, false},
                          {"split", 1024, false, false},
                          {"thread-safe", 0, true, false},
                          {"bucket", 0, false, true}};
    for (const Case& c : cases)
    {
        BucketAllocator bucketA("ALLOC_BUCKET", 16, 8, 4194304, 1);
        BucketAllocator bucketB("ALLOC_BUCKET", 16, 8, 4194304, 1);
        DynamicHeapAllocator viaAllocate(kPool, c.split, c.threadSafe, c.bucket ? &bucketA : nullptr, "a");
        DynamicHeapAllocator viaMapped(kPool, c.split, c.threadSafe, c.bucket ? &bucketB : nullptr, "b");
        std::vector<void*> a, b;
        for (size_t size = 0; size <= DynamicHeapAllocator::kMappedRequestMax; size += 7)
        {
            a.push_back(viaAllocate.Allocate(size, 16));
            b.push_back(viaMapped.AllocateMapped16(size));
            ASSERT_NE(b.back(), nullptr) << c.name << " " << size;
            EXPECT_TRUE(IsAligned(b.back(), 16)) << c.name << " " << size;
            EXPECT_EQ(viaMapped.GetPtrSize(b.back()), viaAllocate.GetPtrSize(a.back()))
                << c.name << " " << size;
            EXPECT_EQ(bucketB.Contains(b.back()), bucketA.Contains(a.back())) << c.name << " " << size;
            // Every fourth block goes again, so that later requests also reuse freed blocks.
            if (a.size() % 4 == 0)
            {
                viaAllocate.Deallocate(a[a.size() - 2]);
                viaMapped.Deallocate(b[b.size() - 2]);
                a[a.size() - 2] = b[b.size() - 2] = nullptr;
            }
        }
        // The pools of twin heaps are laid out alike: each pool block lies as far from the
        // first one of its list (small or large requests).
        size_t first[2] = {a.size(), a.size()};
        for (size_t i = 0; i < a.size(); ++i)
        {
            if (a[i] == nullptr || bucketA.Contains(a[i]))
                continue;
            int list = DynamicHeapAllocator::RoundedSize(i * 7, 16) < c.split ? 0 : 1;
            if (first[list] == a.size())
                first[list] = i;
            EXPECT_EQ(static_cast<char*>(b[i]) - static_cast<char*>(b[first[list]]),
                      static_cast<char*>(a[i]) - static_cast<char*>(a[first[list]]))
                << c.name << " " << i;
        }
        EXPECT_LT(first[1], a.size()) << c.name;
        EXPECT_EQ(viaMapped.GetUsedBytes(), viaAllocate.GetUsedBytes()) << c.name;
        EXPECT_EQ(viaMapped.GetAllocationCount(), viaAllocate.GetAllocationCount()) << c.name;
        EXPECT_EQ(viaMapped.GetPeakUsedBytes(), viaAllocate.GetPeakUsedBytes()) << c.name;
        EXPECT_EQ(viaMapped.GetReservedBytes(), viaAllocate.GetReservedBytes()) << c.name;
        EXPECT_EQ(viaMapped.GetPoolCount(true), viaAllocate.GetPoolCount(true)) << c.name;
        EXPECT_EQ(viaMapped.GetPoolCount(false), viaAllocate.GetPoolCount(false)) << c.name;
        EXPECT_TRUE(viaMapped.CheckIntegrity()) << c.name;
        for (void* p : a)
            viaAllocate.Deallocate(p);
        for (void* p : b)
            viaMapped.Deallocate(p);
        EXPECT_EQ(viaMapped.GetUsedBytes(), 0u) << c.name;
    }
}

TEST(DynamicHeapAllocator, TheRoundedSizeAgainstTheSplitSizeChoosesTheList)
{
    // The list is chosen by the rounded size: 1010 bytes round to 1024, which is not below a
    // split size of 1024; 1000 round to 1008, which is.
    struct Case
    {
        size_t split, size, align;
        bool small;
    };
    const Case cases[] = {{1024, 1000, 16, true}, {1024, 1010, 16, false}, {1024, 1008, 16, true},
                          {1024, 1010, 8, false}, {1040, 1010, 16, true},  {64, 40, 16, true},
                          {64, 50, 16, false},    {2048, 1500, 16, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        DynamicHeapAllocator heap(kPool, c.split, false, nullptr, "split");
        void* p = heap.Allocate(c.size, c.align);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(heap.GetPoolCount(true), c.small ? 1 : 0) << c.split << " / " << c.size;
        EXPECT_EQ(heap.GetPoolCount(false), c.small ? 0 : 1) << c.split << " / " << c.size;
        heap.Deallocate(p);
    }
}

TEST(DynamicHeapAllocator, PoolSplitSizeChoosesTheList)
{
    DynamicHeapAllocator split(kPool, 1024, false, nullptr, "split");
    void* a = split.Allocate(100, 16);
    void* b = split.Allocate(2000, 16);
    EXPECT_EQ(split.GetPoolCount(true), 1);
    EXPECT_EQ(split.GetPoolCount(false), 1);
    split.Deallocate(a);
    split.Deallocate(b);

    DynamicHeapAllocator unsplit(kPool, 0, false, nullptr, "unsplit");
    void* c = unsplit.Allocate(16, 16);
    EXPECT_EQ(unsplit.GetPoolCount(true), 0);
    EXPECT_EQ(unsplit.GetPoolCount(false), 1);
    unsplit.Deallocate(c);
}

TEST(DynamicHeapAllocator, ShortSystemMemoryMakesAHalfSizePool)
{
    DynamicHeapAllocator heap(kPool, 0, true, nullptr, "test");
    {
        ScopedSystemFailure fail(kPool, kPool + 1);
        void* p = heap.Allocate(1000, 16);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(heap.GetReservedBytes(), kPool / 2);
        heap.Deallocate(p);
    }
    // With no system memory at all a big request fails after four probes.
    ScopedSystemFailure fail(0, SIZE_MAX);
    testing::internal::CaptureStdout();
    EXPECT_EQ(heap.Allocate(3 * kPool, 16), nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    const std::string size = std::to_string(3 * kPool);
    for (int n = 1; n <= 4; ++n)
        EXPECT_NE(out.find("DynamicHeapAllocator allocation probe " + std::to_string(n) +
                           " failed - Could not get memory for large allocation " + size + ".\n"),
                  std::string::npos)
            << out;
    EXPECT_NE(out.find("DynamicHeapAllocator out of memory - Could not get memory for large allocation " +
                       size + "!\n"),
              std::string::npos);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
}

TEST(DynamicHeapAllocator, APoolTheAddressIndexCannotTakeIsGivenBack)
{
    // The index of pools by address starts with room for 16 pools (512 bytes). When that
    // cannot be had, no pool is made whose blocks a free could not find: the request is a
    // big block of its own, freed as one; once memory is back, pools are made and found.
    DynamicHeapAllocator heap(kPool, 0, false, nullptr, "test");
    void* big = nullptr;
    {
        ScopedSystemFailure fail(512, 513);
        big = heap.Allocate(100, 16);
        ASSERT_NE(big, nullptr);
        EXPECT_EQ(heap.GetPoolCount(false), 0);
        EXPECT_EQ(heap.GetReservedBytes(), 100u);
    }
    void* pooled = heap.Allocate(100, 16);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(heap.GetPoolCount(false), 1);
    EXPECT_TRUE(heap.Contains(big));
    EXPECT_TRUE(heap.Contains(pooled));
    EXPECT_TRUE(heap.TryDeallocate(big));
    EXPECT_TRUE(heap.TryDeallocate(pooled));
    EXPECT_EQ(heap.GetPoolCount(false), 0);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
    EXPECT_EQ(heap.GetAllocationCount(), 0u);
}

TEST(DynamicHeapAllocator, TheLockFreePoolLookUpCoversEveryPoolBlockAndDeclinesReleasedPools)
{
    // The look-up behind the thread caches' free path: every block of a full-size pool is
    // found with its size, addresses that are not a pool block of this heap are declined, and
    // so is every address of a pool once it is released. A half-size pool (short system
    // memory) is not published: its blocks are declined too (the heap frees them under its
    // lock), however near its start or end.
    for (bool halfSize : {false, true})
    {
        DynamicHeapAllocator heap(kPool, 0, false, nullptr, "test");
        DynamicHeapAllocator other(kPool, 0, false, nullptr, "other");
        std::vector<void*> blocks;
        {
            ScopedSystemFailure fail(halfSize ? kPool : 0, halfSize ? kPool + 1 : 0);
            while (heap.GetPoolCount(false) < 2)
            {
                blocks.push_back(heap.Allocate(4000, 16));
                ASSERT_NE(blocks.back(), nullptr);
            }
            EXPECT_EQ(heap.GetReservedBytes(), halfSize ? kPool : 2 * kPool);
        }
        for (void* p : blocks)
            EXPECT_EQ(heap.OwnedPoolBlockSize(p), halfSize ? 0u : heap.GetPtrSize(p))
                << "half size " << halfSize;
        void* foreign = other.Allocate(4000, 16);
        int local = 0;
        EXPECT_EQ(heap.OwnedPoolBlockSize(foreign), 0u);
        EXPECT_EQ(heap.OwnedPoolBlockSize(&local), 0u);
        EXPECT_EQ(heap.OwnedPoolBlockSize(nullptr), 0u);
        EXPECT_EQ(other.OwnedPoolBlockSize(blocks.front()), 0u);
        // Both pools go with their last blocks: their addresses are not read any more.
        for (void* p : blocks)
            heap.Deallocate(p);
        EXPECT_EQ(heap.GetReservedBytes(), 0u);
        for (void* p : blocks)
            EXPECT_EQ(heap.OwnedPoolBlockSize(p), 0u) << "half size " << halfSize;
        // A new full-size pool takes a freed entry and is found again.
        void* again = heap.Allocate(4000, 16);
        EXPECT_EQ(heap.OwnedPoolBlockSize(again), heap.GetPtrSize(again));
        heap.Deallocate(again);
        other.Deallocate(foreign);
    }
}

TEST(DynamicHeapAllocator, TheLockFreePoolLookUpFindsTheBlocksOfManyPools)
{
    // Pools made one after another start in chunks of their own, and each takes its chunk's
    // slot: the blocks of all 64 pools are found (a list of the first 16 pools left the rest
    // to the locked free), and each pool's release empties its slot for the next.
    for (size_t poolSize : {size_t(32768), size_t(40000)})
    {
        DynamicHeapAllocator heap(poolSize, 0, false, nullptr, "many");
        std::vector<void*> blocks;
        while (heap.GetPoolCount(false) < 64)
        {
            blocks.push_back(heap.Allocate(6000, 16));
            ASSERT_NE(blocks.back(), nullptr);
        }
        size_t found = 0;
        for (void* p : blocks)
            found += heap.OwnedPoolBlockSize(p) == heap.GetPtrSize(p) ? 1 : 0;
        EXPECT_EQ(found, blocks.size()) << "pool size " << poolSize;
        for (void* p : blocks)
            heap.Deallocate(p);
        for (void* p : blocks)
            EXPECT_EQ(heap.OwnedPoolBlockSize(p), 0u) << "pool size " << poolSize;
        void* again = heap.Allocate(6000, 16);
        EXPECT_EQ(heap.OwnedPoolBlockSize(again), heap.GetPtrSize(again)) << "pool size " << poolSize;
        heap.Deallocate(again);
    }
}

TEST(DynamicHeapAllocator, SmallRequestsGoToTheBucketFirst)
{
    BucketAllocator bucket("ALLOC_BUCKET", 16, 8, 4194304, 1);
    DynamicHeapAllocator heap(kPool, 0, false, &bucket, "test");
    void* p = heap.Allocate(20, 16);
    EXPECT_TRUE(bucket.Contains(p));
    EXPECT_TRUE(heap.Contains(p));
    EXPECT_EQ(heap.GetPtrSize(p), 32u);
    EXPECT_EQ(heap.GetReservedBytes(), 0u); // no pool needed
    // Over-aligned or larger requests go to the pools.
    void* aligned = heap.Allocate(20, 64);
    EXPECT_FALSE(bucket.Contains(aligned));
    EXPECT_TRUE(IsAligned(aligned, 64));
    // A bucket block that grows past the classes moves into the pools with its bytes.
    std::memset(p, 0x77, 32);
    char* grown = static_cast<char*>(heap.Reallocate(p, 400, 16));
    ASSERT_NE(grown, nullptr);
    EXPECT_FALSE(bucket.Contains(grown));
    EXPECT_EQ(grown[31], 0x77);
    EXPECT_EQ(bucket.GetUsedBytes(), 0u);
    heap.Deallocate(grown);
    heap.Deallocate(aligned);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
}

TEST(DynamicHeapAllocator, ReallocateKeepsContentsAcrossPoolsAndBigBlocks)
{
    DynamicHeapAllocator heap(kPool, 0, true, nullptr, "test");
    char* p = static_cast<char*>(heap.Reallocate(nullptr, 300, 16));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 300; ++i)
        p[i] = char(i);
    p = static_cast<char*>(heap.Reallocate(p, 5000, 16)); // in its pool
    ASSERT_NE(p, nullptr);
    p = static_cast<char*>(heap.Reallocate(p, 2 * kPool, 16)); // into a big block
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.GetPtrSize(p), 2 * kPool);
    p = static_cast<char*>(heap.Reallocate(p, 200, 16)); // back into a pool
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(p[i], char(i));
    EXPECT_EQ(heap.Reallocate(p, 0, 16), nullptr); // frees
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);

    // A block of nobody here is refused, never freed or moved.
    alignas(16) char foreign[64];
    EXPECT_FALSE(heap.TryDeallocate(foreign + 16));
    EXPECT_EQ(heap.Reallocate(foreign + 16, 100, 16), nullptr);
    EXPECT_FALSE(heap.Contains(foreign + 16));
    EXPECT_EQ(heap.GetPtrSize(foreign + 16), 0u);
}

TEST(DynamicHeapAllocator, ThreadSafeHeapStaysConsistentUnderConcurrentChurn)
{
    DynamicHeapAllocator heap(kPool, 1024, true, nullptr, "test");
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                unsigned char* slots[64] = {};
                size_t sizes[64] = {};
                for (int i = 0; i < 5000; ++i)
                {
                    int s = (i * 11 + t) % 64;
                    if (slots[s] != nullptr)
                    {
                        for (size_t k = 0; k < sizes[s]; k += 7)
                            if (slots[s][k] != static_cast<unsigned char>(t + 1))
                                failed = true;
                        heap.Deallocate(slots[s]);
                    }
                    sizes[s] = 16 + size_t(i * 37 + t) % (i % 50 == 0 ? 300000 : 3000);
                    slots[s] = static_cast<unsigned char*>(heap.Allocate(sizes[s], 16));
                    if (slots[s] == nullptr)
                        failed = true;
                    else
                        std::memset(slots[s], t + 1, sizes[s]);
                }
                for (unsigned char* p : slots)
                    heap.Deallocate(p);
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(failed.load());
    EXPECT_TRUE(heap.CheckIntegrity());
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetAllocationCount(), 0u);
    EXPECT_EQ(heap.GetReservedBytes(), 0u); // every pool released with its last block
}

namespace
{
// The fastest of three runs of freeing the blocks of a heap of `pools` small pools, oldest
// block first, per block in nanoseconds of the thread's processor time. Each pool's first
// block is freed after the timing: the pools stay, so that only the free itself is timed, not
// the system's work of taking back a pool's memory (which varies with the process's heap).
double FreeNanosecondsPerBlock(int pools)
{
    constexpr size_t kSmallPool = 16384;
    constexpr size_t kBlock = 3000; // five to a pool, below a quarter pool
    double best = 1e300;
    for (int run = 0; run < 3; ++run)
    {
        DynamicHeapAllocator heap(kSmallPool, 0, false, nullptr, "pools");
        std::vector<void*> timed, firsts;
        while (heap.GetPoolCount(false) < pools)
        {
            const int before = heap.GetPoolCount(false);
            void* p = heap.Allocate(kBlock, 16);
            EXPECT_NE(p, nullptr);
            if (p == nullptr)
                return 0.0; // fails the comparison
            (heap.GetPoolCount(false) > before ? firsts : timed).push_back(p);
        }
        const double start = threadtime::Nanoseconds();
        for (void* p : timed)
            heap.Deallocate(p);
        const double ns = threadtime::Nanoseconds() - start;
        EXPECT_EQ(heap.GetPoolCount(false), pools);
        for (void* p : firsts)
            heap.Deallocate(p);
        EXPECT_EQ(heap.GetPoolCount(false), 0);
        EXPECT_EQ(heap.GetUsedBytes(), 0u);
        best = std::min(best, ns / static_cast<double>(timed.size()));
    }
    return best;
}
} // namespace

TEST(DynamicHeapAllocator, FreeingCostsTheSamePerBlockWithSixteenTimesAsManyPools)
{
    // A free finds its block's pool. A walk of the pool list costs 16 times as much per block
    // with 16 times the pools (the oldest blocks' pools are at its end); a search of the pools
    // by address about the same. The margin covers a working set 16 times as large, which
    // misses the caches more often, the more so while other processes share them.
    const double few = FreeNanosecondsPerBlock(64);
    const double many = FreeNanosecondsPerBlock(1024);
    EXPECT_LT(many, 8.0 * few) << "per block: " << few << " ns with 64 pools, " << many << " ns with 1,024";
}

// Frees held in a batch change the figures at the free, as without the batch (a pool whose
// last block goes is given back at that very free), and every held block is freed once by
// the batch's end: a heap that freed each block at once, fed the same calls, is the reference.
TEST(DynamicHeapAllocator, HeldFreesKeepTheFiguresAndFreeEveryBlockOnce)
{
    // Small pools, so that the larger cases empty pools in the middle of the batch.
    constexpr size_t kSmallPool = 65536;
    const size_t sizes[] = {24, 40, 200, 72, 1000, 120};
    struct Case
    {
        const char* name;
        size_t blocks;
        bool shuffled;
    };
    const Case cases[] = {
        {"a few blocks in any order", 40, true},
        {"in the order they were made", 300, false},
        {"more than the batch holds, over several pools", 2 * DynamicHeapAllocator::kFreeBatchCapacity + 7,
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DynamicHeapAllocator batched(kSmallPool, 0, false, nullptr, "batched");
        DynamicHeapAllocator reference(kSmallPool, 0, false, nullptr, "reference");
        // The first block stays: its pool is the one a large request checks at the end.
        void* anchorB = batched.Allocate(24, 16);
        void* anchorR = reference.Allocate(24, 16);
        std::vector<void*> blocksB, blocksR;
        for (size_t i = 0; i < c.blocks; ++i)
        {
            blocksB.push_back(batched.Allocate(sizes[i % 6], 16));
            blocksR.push_back(reference.Allocate(sizes[i % 6], 16));
            ASSERT_TRUE(blocksB.back() != nullptr && blocksR.back() != nullptr);
        }
        ASSERT_EQ(batched.GetReservedBytes(), reference.GetReservedBytes());
        std::vector<size_t> order(c.blocks);
        for (size_t i = 0; i < c.blocks; ++i)
            order[i] = i;
        if (c.shuffled)
        {
            std::uint32_t seed = 12345;
            for (size_t i = c.blocks - 1; i > 0; --i)
            {
                seed = seed * 1664525u + 1013904223u;
                std::swap(order[i], order[seed % (i + 1)]);
            }
        }
        batched.BeginFreeBatch();
        size_t mostHeld = 0;
        for (size_t i : order)
        {
            batched.Deallocate(blocksB[i]);
            reference.Deallocate(blocksR[i]);
            ASSERT_EQ(batched.GetUsedBytes(), reference.GetUsedBytes());
            ASSERT_EQ(batched.GetAllocationCount(), reference.GetAllocationCount());
            ASSERT_EQ(batched.GetReservedBytes(), reference.GetReservedBytes());
            ASSERT_LE(batched.GetHeldFreeCount(), DynamicHeapAllocator::kFreeBatchCapacity);
            mostHeld = std::max(mostHeld, batched.GetHeldFreeCount());
        }
        EXPECT_GT(mostHeld, 1u) << "frees were held";
        batched.EndFreeBatch();
        EXPECT_EQ(batched.GetHeldFreeCount(), 0u);
        EXPECT_EQ(batched.GetPoolCount(false), reference.GetPoolCount(false));
        EXPECT_EQ(batched.GetReservedBytes(), reference.GetReservedBytes());
        // Every freed block of the anchor's pool is free again and merged: most of the pool
        // serves one request without a new pool.
        void* large = batched.Allocate(kSmallPool / 2, 16);
        EXPECT_TRUE(batched.Contains(large));
        EXPECT_EQ(batched.GetPoolCount(false), 1);
        batched.Deallocate(large);
        batched.Deallocate(anchorB);
        reference.Deallocate(anchorR);
        EXPECT_EQ(batched.GetReservedBytes(), 0u);
        EXPECT_EQ(batched.GetUsedBytes(), 0u);
        EXPECT_EQ(batched.GetAllocationCount(), 0u);
    }
}

// A held block is not handed out before the batch ends; a batch opened inside another frees
// nothing when it ends; a heap that takes a lock frees at once.
TEST(DynamicHeapAllocator, HeldBlocksWaitForTheOutermostBatchAndLockedHeapsHoldNothing)
{
    DynamicHeapAllocator heap(kPool, 0, false, nullptr, "held");
    void* keep = heap.Allocate(64, 16);
    void* a = heap.Allocate(64, 16);
    void* b = heap.Allocate(64, 16);
    heap.BeginFreeBatch();
    heap.BeginFreeBatch();
    heap.Deallocate(a);
    heap.Deallocate(b);
    EXPECT_EQ(heap.GetHeldFreeCount(), 2u);
    void* c = heap.Allocate(64, 16);
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    heap.EndFreeBatch();
    EXPECT_EQ(heap.GetHeldFreeCount(), 2u) << "the inner batch's end";
    heap.EndFreeBatch();
    EXPECT_EQ(heap.GetHeldFreeCount(), 0u);
    heap.EndFreeBatch(); // one end too many changes nothing
    void* again = heap.Allocate(64, 16);
    EXPECT_TRUE(again == a || again == b);
    heap.Deallocate(again);
    heap.Deallocate(c);
    heap.Deallocate(keep);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);

    DynamicHeapAllocator locked(kPool, 0, true, nullptr, "locked");
    void* p = locked.Allocate(64, 16);
    void* q = locked.Allocate(64, 16);
    locked.BeginFreeBatch();
    locked.Deallocate(p);
    EXPECT_EQ(locked.GetHeldFreeCount(), 0u);
    EXPECT_EQ(locked.Allocate(64, 16), p);
    locked.EndFreeBatch();
    locked.Deallocate(p);
    locked.Deallocate(q);
    EXPECT_EQ(locked.GetReservedBytes(), 0u);
}

// A freed block's pool is found by its address chunk's slot: a pool given back and made
// again for the other list (the system tends to hand the same memory back, so the slot is
// reused) is the one each free finds and unlinks from its own list.
TEST(DynamicHeapAllocator, APoolMadeAgainInAReusedSlotIsTheOneItsFreesFind)
{
    DynamicHeapAllocator heap(kPool, 1024, false, nullptr, "slots");
    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE(round);
        const bool small = round % 2 == 0;
        void* p = heap.Allocate(small ? 64 : 2000, 16);
        void* q = heap.Allocate(small ? 512 : 3000, 16);
        ASSERT_TRUE(p != nullptr && q != nullptr);
        ASSERT_EQ(heap.GetPoolCount(true), small ? 1 : 0);
        ASSERT_EQ(heap.GetPoolCount(false), small ? 0 : 1);
        heap.Deallocate(q);
        heap.Deallocate(p);
        EXPECT_EQ(heap.GetPoolCount(true), 0);
        EXPECT_EQ(heap.GetPoolCount(false), 0);
        EXPECT_EQ(heap.GetReservedBytes(), 0u);
    }
}

// A request that finds no room while freed blocks are held gets them freed first, not a new
// pool: the reserved figure stays what it is without the batch. Blocks of 216 bytes (below
// 256 bytes each list holds one size, so the freed block serves the request again).
TEST(DynamicHeapAllocator, ARequestThatFindsNoRoomFreesTheHeldBlocksBeforeMakingAPool)
{
    constexpr size_t kSmallPool = 65536;
    DynamicHeapAllocator heap(kSmallPool, 0, false, nullptr, "full");
    std::vector<void*> blocks;
    for (;;)
    {
        void* p = heap.Allocate(200, 16);
        ASSERT_NE(p, nullptr);
        if (heap.GetPoolCount(false) > 1)
        {
            heap.Deallocate(p); // the first pool is full
            break;
        }
        blocks.push_back(p);
    }
    ASSERT_EQ(heap.GetPoolCount(false), 1);
    heap.BeginFreeBatch();
    heap.Deallocate(blocks[3]);
    EXPECT_EQ(heap.GetHeldFreeCount(), 1u);
    void* again = heap.Allocate(200, 16);
    EXPECT_EQ(again, blocks[3]);
    EXPECT_EQ(heap.GetPoolCount(false), 1);
    EXPECT_EQ(heap.GetReservedBytes(), kSmallPool);
    EXPECT_EQ(heap.GetHeldFreeCount(), 0u);
    heap.EndFreeBatch();
    blocks[3] = again;
    for (void* p : blocks)
        heap.Deallocate(p);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
}

// A request of a quarter pool or more tries the head pool only, and one the head pool cannot
// take is served as a block of its own. Blocks held in the head pool are freed before that:
// the request gets their room, as without the batch, rather than a mapping of its own that
// raises the reserved figure. (Two neighbours are freed: a freed block of just the request's
// size is not found for it, as a list above the small sizes holds a range of sizes.)
TEST(DynamicHeapAllocator, ALargeRequestThatFindsNoRoomFreesTheHeldBlocksBeforeABlockOfItsOwn)
{
    constexpr size_t kSmallPool = 65536;
    constexpr size_t kLarge = kSmallPool / 4 + 1000; // three fit in a pool, a fourth does not
    DynamicHeapAllocator heap(kSmallPool, 0, false, nullptr, "large");
    void* anchor = heap.Allocate(24, 16); // makes the head pool the large requests try
    void* blocks[3];
    for (void*& p : blocks)
    {
        p = heap.Allocate(kLarge, 16);
        ASSERT_NE(p, nullptr);
    }
    ASSERT_EQ(heap.GetPoolCount(false), 1);
    ASSERT_EQ(heap.GetReservedBytes(), kSmallPool);
    heap.BeginFreeBatch();
    heap.Deallocate(blocks[0]);
    heap.Deallocate(blocks[1]);
    ASSERT_EQ(heap.GetHeldFreeCount(), 2u);
    void* again = heap.Allocate(kLarge, 16);
    EXPECT_EQ(again, blocks[0]);
    EXPECT_EQ(heap.GetReservedBytes(), kSmallPool);
    EXPECT_EQ(heap.GetHeldFreeCount(), 0u);
    heap.EndFreeBatch();
    heap.Deallocate(again);
    heap.Deallocate(blocks[2]);
    heap.Deallocate(anchor);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
    EXPECT_EQ(heap.GetAllocationCount(), 0u);
}
