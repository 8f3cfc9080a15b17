#include "Runtime/Foundation/Memory/ThreadBlockCache.h"

#include "Runtime/Foundation/Memory/BucketAllocator.h"
#include "Runtime/Foundation/Memory/DualThreadAllocator.h"
#include "Runtime/Foundation/Memory/DynamicHeapAllocator.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace
{
constexpr size_t kBigBlock = 4194304;

template <typename F> void OnWorker(F f)
{
    std::thread worker(f);
    worker.join();
}
} // namespace

TEST(ThreadBlockCache, BucketBlocksStayWithTheirThreadUntilItEndsOrCleansUp)
{
    BucketAllocator bucket("ALLOC_BUCKET", 16, 8, kBigBlock, 1);
    bucket.EnableThreadCache();
    ASSERT_TRUE(bucket.HasThreadCache());

    void* p = bucket.Allocate(20, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(bucket.GetAllocationCount(), 1u);
    EXPECT_EQ(bucket.GetUsedBytes(), 32u);
    bucket.Deallocate(p);
    // Kept by this thread, but no longer counted.
    EXPECT_EQ(bucket.GetAllocationCount(), 0u);
    EXPECT_EQ(bucket.GetUsedBytes(), 0u);
    void* q = bucket.Allocate(30, 16); // the same class: the same block again
    EXPECT_EQ(q, p);
    bucket.Deallocate(q);

    // A worker does not see this thread's block; what it frees goes back when it ends.
    void* workerBlock = nullptr;
    OnWorker(
        [&]
        {
            workerBlock = bucket.Allocate(20, 16);
            bucket.Deallocate(workerBlock);
        });
    EXPECT_NE(workerBlock, q);
    EXPECT_EQ(bucket.GetAllocationCount(), 0u);

    // The clean-up gives this thread's block back: it tops the shared stack again.
    bucket.ThreadCleanup();
    void* seen = nullptr;
    OnWorker(
        [&]
        {
            seen = bucket.Allocate(20, 16);
            bucket.Deallocate(seen);
            bucket.ThreadCleanup();
        });
    EXPECT_EQ(seen, q);
    EXPECT_EQ(bucket.GetAllocationCount(), 0u);
}

TEST(ThreadBlockCache, BlocksBeyondAThreadsLimitGoBackToTheSharedStack)
{
    BucketAllocator bucket("ALLOC_BUCKET", 16, 8, kBigBlock, 1);
    bucket.EnableThreadCache();
    std::vector<void*> blocks;
    for (std::uint32_t i = 0; i < BucketAllocator::kCacheLimit + 1; ++i)
        blocks.push_back(bucket.Allocate(16, 16));
    EXPECT_EQ(bucket.GetAllocationCount(), blocks.size());
    for (void* p : blocks)
        bucket.Deallocate(p);
    EXPECT_EQ(bucket.GetAllocationCount(), 0u);
    EXPECT_EQ(bucket.GetUsedBytes(), 0u);

    // A worker's first request takes a run from the shared stack, which the overflow topped.
    std::set<void*> mine(blocks.begin(), blocks.end());
    void* workerBlock = nullptr;
    OnWorker(
        [&]
        {
            workerBlock = bucket.Allocate(16, 16);
            bucket.Deallocate(workerBlock);
        });
    EXPECT_EQ(mine.count(workerBlock), 1u);
    bucket.ThreadCleanup();
}

TEST(ThreadBlockCache, BucketBlocksGoBackToTheirOwnClassInEveryBigBlock)
{
    // 64 KB big blocks hold two or three pages: the eight classes spread over several big
    // blocks, so both ways of finding a freed block's class are used.
    BucketAllocator bucket("ALLOC_BUCKET", 16, 8, 65536, 8);
    bucket.EnableThreadCache();
    std::vector<void*> first(8), second(8);
    for (int i = 0; i < 8; ++i)
    {
        first[size_t(i)] = bucket.Allocate(size_t(16 * i + 9), 16);
        second[size_t(i)] = bucket.Allocate(size_t(16 * i + 16), 16);
        ASSERT_TRUE(first[size_t(i)] != nullptr && second[size_t(i)] != nullptr) << i;
    }
    ASSERT_GT(bucket.GetBigBlockCount(), 2);
    for (int i = 0; i < 8; ++i)
    {
        bucket.Deallocate(first[size_t(i)]);
        bucket.Deallocate(second[size_t(i)]);
    }
    EXPECT_EQ(bucket.GetUsedBytes(), 0u);
    // Each class's list holds exactly its own two blocks, the last freed on top.
    for (int i = 7; i >= 0; --i)
    {
        size_t size = size_t(16 * i + 1);
        void* a = bucket.Allocate(size, 16);
        void* b = bucket.Allocate(size, 16);
        EXPECT_EQ(a, second[size_t(i)]) << size;
        EXPECT_EQ(b, first[size_t(i)]) << size;
        EXPECT_EQ(bucket.GetPtrSize(a), size_t(16 * (i + 1)));
        EXPECT_EQ(bucket.GetUsedBytes(), size_t(32 * (i + 1)));
        bucket.Deallocate(a);
        bucket.Deallocate(b);
    }
    bucket.ThreadCleanup();
    EXPECT_EQ(bucket.GetAllocationCount(), 0u);
}

TEST(ThreadBlockCache, BlocksHandedBetweenThreadsKeepTheirContentsAndCounts)
{
    // Every block goes to another thread, which checks and frees it: the shared stacks are
    // refilled and drained all the time while the blocks' first words are being written.
    BucketAllocator bucket("ALLOC_BUCKET", 16, 8, kBigBlock, 1);
    bucket.EnableThreadCache();
    constexpr int kSlots = 256;
    std::atomic<void*> slots[kSlots];
    for (auto& slot : slots)
        slot.store(nullptr);
    std::atomic<int> damaged{0};
    std::atomic<int> refused{0};
    auto check = [&](void* p)
    {
        if (p == nullptr)
            return;
        const std::uint64_t* words = static_cast<const std::uint64_t*>(p);
        if (words[0] != reinterpret_cast<std::uintptr_t>(p) || words[1] != ~words[0])
            damaged.fetch_add(1);
        bucket.Deallocate(p);
    };
    std::thread threads[4];
    for (int t = 0; t < 4; ++t)
        threads[t] = std::thread(
            [&, t]
            {
                for (int i = 0; i < 40000; ++i)
                {
                    std::uint64_t* p = static_cast<std::uint64_t*>(bucket.Allocate(16 + (i + t) % 113, 16));
                    if (p == nullptr)
                    {
                        refused.fetch_add(1);
                        continue;
                    }
                    p[0] = reinterpret_cast<std::uintptr_t>(p);
                    p[1] = ~p[0];
                    check(slots[(i * 7 + t * 61) % kSlots].exchange(p));
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    for (auto& slot : slots)
        check(slot.exchange(nullptr));
    bucket.ThreadCleanup();
    EXPECT_EQ(damaged.load(), 0);
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(bucket.GetAllocationCount(), 0u);
    EXPECT_EQ(bucket.GetUsedBytes(), 0u);
}

TEST(ThreadBlockCache, BlocksOfAnEndedThreadAreServedOnceTheBucketCannotGrow)
{
    // One 64 KB big block: two or three pages, all taken by the 32-byte class below.
    BucketAllocator bucket("ALLOC_BUCKET", 16, 8, 65536, 1);
    bucket.EnableThreadCache();
    std::vector<void*> blocks;
    while (void* p = bucket.Allocate(32, 16))
        blocks.push_back(p);
    ASSERT_GT(blocks.size(), 1000u);
    const size_t total = blocks.size();
    // A worker frees 100 of them into its own list and ends.
    std::vector<void*> handed(blocks.end() - 100, blocks.end());
    blocks.resize(total - 100);
    OnWorker(
        [&]
        {
            for (void* p : handed)
                bucket.Deallocate(p);
        });
    EXPECT_EQ(bucket.GetAllocationCount(), total - 100);
    // This thread's own list is empty and the bucket cannot grow: exactly the worker's blocks
    // are served, then nothing.
    std::set<void*> expected(handed.begin(), handed.end()), served;
    for (int i = 0; i < 100; ++i)
    {
        void* p = bucket.Allocate(32, 16);
        ASSERT_NE(p, nullptr) << i;
        served.insert(p);
        blocks.push_back(p);
    }
    EXPECT_EQ(served, expected);
    EXPECT_EQ(bucket.Allocate(32, 16), nullptr);
    EXPECT_EQ(bucket.GetAllocationCount(), total);
    for (void* p : blocks)
        bucket.Deallocate(p);
    bucket.ThreadCleanup();
    EXPECT_EQ(bucket.GetAllocationCount(), 0u);
}

TEST(ThreadBlockCache, AnAllocatorTakingAFreedSlotStartsWithEmptyCaches)
{
    // The thread holding a cache of the slot is this one, or a worker still running while
    // this thread unregisters the owner (the worker's entry is cleared from outside).
    for (bool onWorker : {false, true})
    {
        SCOPED_TRACE(onWorker ? "worker" : "this thread");
        auto first = std::make_unique<BucketAllocator>("first", 16, 8, kBigBlock, 1);
        std::unique_ptr<BucketAllocator> second;
        first->EnableThreadCache();
        auto cacheOnFirst = [&]
        {
            void* stale = first->Allocate(16, 16);
            first->Deallocate(stale); // cached on the thread when `first` goes away
        };
        auto replaceFirst = [&]
        {
            first.reset();
            second = std::make_unique<BucketAllocator>("second", 16, 8, kBigBlock, 1);
            second->EnableThreadCache();
        };
        auto useSecond = [&]
        {
            ASSERT_TRUE(second->HasThreadCache());
            void* p = second->Allocate(16, 16);
            ASSERT_NE(p, nullptr);
            // Served by `second` itself (a block of the old cache would not be counted, and
            // would lie in freed memory).
            EXPECT_TRUE(second->Contains(p));
            EXPECT_EQ(second->GetAllocationCount(), 1u);
            EXPECT_EQ(second->GetPtrSize(p), 16u);
            second->Deallocate(p);
            second->ThreadCleanup();
        };
        if (!onWorker)
        {
            cacheOnFirst();
            replaceFirst();
            useSecond();
            continue;
        }
        std::atomic<int> step{0};
        auto waitFor = [&](int s)
        {
            while (step.load(std::memory_order_acquire) < s)
                std::this_thread::yield();
        };
        std::thread worker(
            [&]
            {
                cacheOnFirst();
                step.store(1, std::memory_order_release);
                waitFor(2);
                useSecond();
            });
        waitFor(1);
        replaceFirst();
        step.store(2, std::memory_order_release);
        worker.join();
    }
}

namespace
{
class DualThreadCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetMemoryManager().InitializeAllocators();
        ASSERT_TRUE(IsAllocatorMainThread());
        m_Dual->EnableThreadCache();
        ASSERT_TRUE(m_Dual->HasThreadCache());
    }

    DynamicHeapAllocator m_Main{1048576, 0, false, nullptr, "main"};
    DynamicHeapAllocator m_Thread{1048576, 0, true, nullptr, "thread"};
    std::unique_ptr<DualThreadAllocator> m_Dual =
        std::make_unique<DualThreadAllocator>("dual", nullptr, &m_Main, &m_Thread);
};
} // namespace

TEST_F(DualThreadCacheTest, APoolBlockFreedOnItsOwnThreadIsKeptAndLeftOutOfTheFigures)
{
    void* p = m_Dual->Allocate(200, 16);
    ASSERT_TRUE(m_Main.Contains(p));
    size_t size = m_Dual->GetPtrSize(p);
    EXPECT_EQ(m_Dual->GetUsedBytes(), size);
    EXPECT_TRUE(m_Dual->TryDeallocate(p));
    EXPECT_EQ(m_Dual->GetUsedBytes(), 0u);
    EXPECT_EQ(m_Dual->GetAllocationCount(), 0u);
    EXPECT_EQ(m_Main.GetAllocationCount(), 1u); // still the heap's, kept for this thread
    // Every request served with the same block size takes it again.
    EXPECT_EQ(m_Dual->Allocate(193, 16), p);
    EXPECT_EQ(m_Dual->GetUsedBytes(), size);
    m_Dual->Deallocate(p);

    // Blocks above the cached sizes and big blocks are freed at once.
    void* large = m_Dual->Allocate(4000, 16);
    m_Dual->Deallocate(large);
    EXPECT_EQ(m_Main.GetAllocationCount(), 1u);

    // Going away, the allocator gives the kept block back: the pool is released.
    m_Dual.reset();
    EXPECT_EQ(m_Main.GetAllocationCount(), 0u);
    EXPECT_EQ(m_Main.GetReservedBytes(), 0u);
}

TEST_F(DualThreadCacheTest, EveryKeptSizeIsServedAgainWithItsOwnBlock)
{
    // The inline path finds a request's list from its size alone; the block kept there must be
    // the one the heap serves that size with (else the request misses, or gets a smaller block).
    for (size_t align : {size_t(16), size_t(8)})
    {
        for (size_t size = 1; size <= DualThreadAllocator::kMaxCachedRequest; ++size)
        {
            void* p = m_Dual->Allocate(size, align);
            ASSERT_NE(p, nullptr);
            ASSERT_GE(m_Dual->GetPtrSize(p), size);
            m_Dual->Deallocate(p);
            void* q = m_Dual->Allocate(size, align);
            EXPECT_EQ(q, p) << size << " aligned " << align;
            m_Dual->Deallocate(q);
        }
        m_Dual->ThreadCleanup();
        EXPECT_EQ(m_Main.GetAllocationCount(), 0u);
    }
}

TEST_F(DualThreadCacheTest, AMainHeapBlockFreedOnAWorkerIsStillQueuedForTheMainThread)
{
    void* p = m_Dual->Allocate(200, 16);
    void* kept = m_Dual->Allocate(300, 16);
    m_Dual->Deallocate(kept); // in this thread's cache
    OnWorker([&] { EXPECT_TRUE(m_Dual->TryDeallocate(p)); });
    EXPECT_EQ(m_Dual->GetQueuedCount(), 1u);
    EXPECT_EQ(m_Main.GetAllocationCount(), 2u);
    // The main thread's next allocation flushes the queue, even when its cache serves it.
    EXPECT_EQ(m_Dual->Allocate(300, 16), kept);
    EXPECT_EQ(m_Dual->GetQueuedCount(), 0u);
    EXPECT_EQ(m_Main.GetAllocationCount(), 1u);
    m_Dual->Deallocate(kept);
    m_Dual->ThreadCleanup();
    EXPECT_EQ(m_Main.GetAllocationCount(), 0u);
}

TEST_F(DualThreadCacheTest, AWorkersKeptBlocksGoBackToTheThreadHeapWhenItEnds)
{
    void* first = nullptr;
    OnWorker(
        [&]
        {
            first = m_Dual->Allocate(200, 16);
            m_Dual->Deallocate(first);
            // Served again on this thread from its cache.
            EXPECT_EQ(m_Dual->Allocate(200, 16), first);
            m_Dual->Deallocate(first);
            EXPECT_EQ(m_Thread.GetAllocationCount(), 1u);
        });
    EXPECT_TRUE(m_Thread.GetAllocationCount() == 0u && m_Thread.GetReservedBytes() == 0u);

    // A worker's block freed on the main thread is not kept there (it is not the main
    // heap's): it goes back to the thread heap at once.
    void* workerBlock = nullptr;
    OnWorker([&] { workerBlock = m_Dual->Allocate(200, 16); });
    EXPECT_TRUE(m_Dual->TryDeallocate(workerBlock));
    EXPECT_EQ(m_Thread.GetAllocationCount(), 0u);
}

TEST(ThreadBlockCache, APoolBlockOfALaterPoolIsKeptWhetherOrNotTheFirstPoolIsLive)
{
    // The free path finds the owning heap among its published pool ranges: a block of the
    // second pool is kept like one of the first, also once the first pool is released and its
    // entry is free.
    GetMemoryManager().InitializeAllocators();
    ASSERT_TRUE(IsAllocatorMainThread());
    for (bool releaseFirst : {false, true})
    {
        DynamicHeapAllocator main{65536, 0, false, nullptr, "main"};
        DynamicHeapAllocator thread{65536, 0, true, nullptr, "thread"};
        auto dual = std::make_unique<DualThreadAllocator>("dual", nullptr, &main, &thread);
        dual->EnableThreadCache();
        std::vector<void*> fillers;
        while (main.GetPoolCount(false) < 2)
        {
            fillers.push_back(dual->Allocate(4000, 16));
            ASSERT_NE(fillers.back(), nullptr);
        }
        void* p = dual->Allocate(200, 16); // from the new pool, now the list's head
        ASSERT_TRUE(main.Contains(p));
        if (releaseFirst)
        {
            for (void* filler : fillers)
                dual->Deallocate(filler);
            fillers.clear();
            ASSERT_EQ(main.GetPoolCount(false), 1);
        }
        size_t count = main.GetAllocationCount();
        EXPECT_TRUE(dual->TryDeallocate(p));
        EXPECT_EQ(main.GetAllocationCount(), count) << "kept, release first " << releaseFirst;
        EXPECT_EQ(dual->Allocate(200, 16), p) << "release first " << releaseFirst;
        dual->Deallocate(p);
        for (void* filler : fillers)
            dual->Deallocate(filler);
        dual.reset();
        EXPECT_EQ(main.GetAllocationCount(), 0u);
        EXPECT_EQ(main.GetReservedBytes(), 0u);
    }
}

TEST_F(DualThreadCacheTest, AnAddressOfAReleasedPoolIsDeclined)
{
    // The pool goes with its only block; a later free of that address (a stale pointer) finds
    // no pool and no big block and is declined, not kept in a thread list.
    void* p = m_Dual->Allocate(200, 16);
    void* large = m_Dual->Allocate(4000, 16); // above the kept sizes: freed at once
    m_Dual->Deallocate(p);
    m_Dual->ThreadCleanup();
    m_Dual->Deallocate(large);
    ASSERT_EQ(m_Main.GetReservedBytes(), 0u);
    EXPECT_FALSE(m_Dual->TryDeallocate(p));
    EXPECT_FALSE(m_Dual->TryDeallocate(large));
    EXPECT_EQ(m_Dual->GetAllocationCount(), 0u);
    // The next pool block is served from a new pool, not from a thread list.
    void* q = m_Dual->Allocate(200, 16);
    EXPECT_TRUE(m_Main.Contains(q));
    EXPECT_EQ(m_Main.GetAllocationCount(), 1u);
    m_Dual->Deallocate(q);
}

TEST_F(DualThreadCacheTest, ABlockOfAnotherHeapWhereAReleasedPoolWasIsDeclined)
{
    // The thread's lists remember the pool they last took a block of; once that pool is
    // gone, its memory may come back as another heap's pool (the system often hands the
    // same range out again), whose blocks are not this allocator's to keep.
    void* p = m_Dual->Allocate(200, 16);
    m_Dual->Deallocate(p);
    m_Dual->ThreadCleanup();
    ASSERT_EQ(m_Main.GetReservedBytes(), 0u);
    DynamicHeapAllocator other{1048576, 0, false, nullptr, "other"};
    for (size_t size : {size_t(200), size_t(8), size_t(900)})
    {
        void* q = other.Allocate(size, 16);
        ASSERT_NE(q, nullptr);
        EXPECT_FALSE(m_Dual->TryDeallocate(q)) << size;
        EXPECT_EQ(other.GetAllocationCount(), 1u) << size;
        other.Deallocate(q);
    }
    EXPECT_EQ(m_Dual->GetAllocationCount(), 0u);
}

TEST(ThreadBlockCache, ADualThreadAllocatorFreesBucketBlocksOfEveryBigBlock)
{
    GetMemoryManager().InitializeAllocators();
    BucketAllocator bucket("bucket", 16, 8, 65536, 8);
    DynamicHeapAllocator mainHeap(1048576, 0, false, nullptr, "main");
    DynamicHeapAllocator threadHeap(1048576, 0, true, nullptr, "thread");
    bucket.EnableThreadCache();
    {
        DualThreadAllocator dual("dual", &bucket, &mainHeap, &threadHeap);
        dual.EnableThreadCache();
        std::vector<void*> blocks;
        for (int i = 0; i < 8; ++i)
            blocks.push_back(dual.Allocate(size_t(16 * i + 16), 16));
        ASSERT_GT(bucket.GetBigBlockCount(), 2);
        for (void* p : blocks)
        {
            ASSERT_TRUE(bucket.Contains(p));
            EXPECT_TRUE(dual.TryDeallocate(p));
        }
        EXPECT_EQ(bucket.GetAllocationCount(), 0u);
        EXPECT_EQ(bucket.GetUsedBytes(), 0u);
        EXPECT_EQ(mainHeap.GetAllocationCount(), 0u);
        // Kept in the bucket's lists of this thread, each for its own class.
        for (int i = 7; i >= 0; --i)
        {
            void* p = dual.Allocate(size_t(16 * i + 1), 16);
            EXPECT_EQ(p, blocks[size_t(i)]) << i;
            dual.Deallocate(p);
        }
        dual.ThreadCleanup();
    }
    bucket.ThreadCleanup();
    EXPECT_EQ(bucket.GetAllocationCount(), 0u);
}

TEST(ThreadBlockCache, ADualThreadAllocatorMadeBeforeTheBucketsListsServesThemInline)
{
    // The memory manager's order: the dual-thread allocator exists before the bucket's lists
    // are on, and its inline paths read its own copy of the bucket's view, taken again when
    // its lists are turned on.
    GetMemoryManager().InitializeAllocators();
    BucketAllocator bucket("bucket", 16, 8, 4194304, 1);
    DynamicHeapAllocator mainHeap(1048576, 0, false, nullptr, "main");
    DynamicHeapAllocator threadHeap(1048576, 0, true, nullptr, "thread");
    DualThreadAllocator dual("dual", &bucket, &mainHeap, &threadHeap);
    bucket.EnableThreadCache();
    dual.EnableThreadCache();
    for (size_t size : {size_t(1), size_t(16), size_t(17), size_t(100), size_t(128)})
    {
        void* p = dual.Allocate(size, 16);
        ASSERT_TRUE(bucket.ContainsInFirstBlock(p)) << size;
        EXPECT_TRUE(dual.DeallocateCached(p)) << size;
        EXPECT_EQ(bucket.GetUsedBytes(), 0u) << size;
        EXPECT_EQ(dual.AllocateCached(size, 16), p) << size;
        EXPECT_EQ(bucket.GetPtrSize(p), (size + 15) & ~size_t(15)) << size;
        dual.Deallocate(p);
    }
    // Past the bucket's sizes the inline path does not take the bucket's lists.
    void* p = dual.Allocate(129, 16);
    EXPECT_FALSE(bucket.Contains(p));
    EXPECT_TRUE(mainHeap.Contains(p));
    dual.Deallocate(p);
    dual.ThreadCleanup();
    bucket.ThreadCleanup();
    EXPECT_EQ(bucket.GetAllocationCount(), 0u);
}

TEST(ThreadBlockCache, ADualThreadAllocatorServesAFullBucketClassFromItsHeapUntilABlockComesBack)
{
    // The view the dual-thread allocator copies is current when the bucket's lists were on
    // first; taken before, it holds no lists and the bucket's own Allocate serves instead.
    struct Case
    {
        const char* name;
        bool bucketListsFirst;
    };
    const Case cases[] = {{"bucket lists first", true}, {"view taken before the bucket's lists", false}};
    GetMemoryManager().InitializeAllocators();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One 64 KB big block: a few pages, all taken by the 32-byte class below.
        BucketAllocator bucket("bucket", 16, 8, 65536, 1);
        DynamicHeapAllocator mainHeap(1048576, 0, false, nullptr, "main");
        DynamicHeapAllocator threadHeap(1048576, 0, true, nullptr, "thread");
        if (c.bucketListsFirst)
            bucket.EnableThreadCache();
        {
            DualThreadAllocator dual("dual", &bucket, &mainHeap, &threadHeap);
            dual.EnableThreadCache();
            if (!c.bucketListsFirst)
                bucket.EnableThreadCache();
            std::vector<void*> blocks;
            void* first = nullptr;
            while ((first = dual.Allocate(32, 16)) != nullptr && bucket.Contains(first))
                blocks.push_back(first);
            ASSERT_GT(blocks.size(), 1000u);
            // The class is used up: its requests go to the main heap, with the heap's figures.
            ASSERT_TRUE(mainHeap.Contains(first));
            EXPECT_EQ(mainHeap.GetAllocationCount(), 1u);
            EXPECT_EQ(dual.GetAllocationCount(), 1u);
            EXPECT_EQ(dual.GetUsedBytes(), dual.GetPtrSize(first));
            EXPECT_EQ(bucket.GetAllocationCount(), blocks.size());
            // A bucket block freed on a worker goes back to the shared stack when the worker
            // ends: the class serves it again, then refuses once more.
            void* handed = blocks.back();
            blocks.pop_back();
            OnWorker([&] { EXPECT_TRUE(dual.TryDeallocate(handed)); });
            EXPECT_EQ(dual.Allocate(32, 16), handed);
            blocks.push_back(handed);
            void* second = dual.Allocate(32, 16);
            ASSERT_TRUE(mainHeap.Contains(second));
            EXPECT_EQ(mainHeap.GetAllocationCount(), 2u);
            EXPECT_EQ(bucket.GetAllocationCount(), blocks.size());

            for (void* p : blocks)
                EXPECT_TRUE(dual.TryDeallocate(p));
            dual.Deallocate(first);
            dual.Deallocate(second);
            EXPECT_EQ(dual.GetAllocationCount(), 0u);
            EXPECT_EQ(dual.GetUsedBytes(), 0u);
            dual.ThreadCleanup();
        }
        bucket.ThreadCleanup();
        EXPECT_EQ(bucket.GetAllocationCount(), 0u);
        EXPECT_EQ(mainHeap.GetAllocationCount(), 0u);
    }
}

TEST(ThreadBlockCache, TheStandardSetKeepsExactFiguresUnderChurnOnManyThreads)
{
    GetMemoryManager().InitializeAllocators();
    BaseAllocator* defaultAlloc = GetMemoryManager().GetAllocator(kMemDefault);
    BaseAllocator* bucket = GetMemoryManager().GetBucketAllocator();
    size_t count = defaultAlloc->GetAllocationCount() + bucket->GetAllocationCount();
    std::thread threads[4]; // no vector: its own block would be counted
    for (int t = 0; t < 4; ++t)
        threads[t] = std::thread(
            [t]
            {
                void* blocks[128] = {};
                for (int i = 0; i < 20000; ++i)
                {
                    void*& slot = blocks[(i * 31 + t) % 128];
                    free_alloc_internal(slot, kMemDefault);
                    slot = malloc_internal(16 + (i * 13 + t) % 600, 16, kMemDefault, 0, __FILE__, __LINE__);
                    static_cast<char*>(slot)[0] = char(i);
                }
                // Freed here; what the thread's caches keep goes back when it ends.
                for (void* p : blocks)
                    free_alloc_internal(p, kMemDefault);
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(defaultAlloc->GetAllocationCount() + bucket->GetAllocationCount(), count);
    EXPECT_TRUE(defaultAlloc->CheckIntegrity());
}
