#include "Runtime/Foundation/Memory/DualThreadAllocator.h"

#include "Runtime/Foundation/Memory/BucketAllocator.h"
#include "Runtime/Foundation/Memory/DynamicHeapAllocator.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace
{
class DualThreadAllocatorTest : public ::testing::Test
{
protected:
    // The set is built on this (the main) thread: its main-thread heaps are this thread's.
    void SetUp() override
    {
        GetMemoryManager().InitializeAllocators();
        ASSERT_TRUE(IsAllocatorMainThread());
    }

    BucketAllocator m_Bucket{"bucket", 16, 8, 4194304, 1};
    DynamicHeapAllocator m_Main{1048576, 0, false, nullptr, "main"};
    DynamicHeapAllocator m_Thread{1048576, 0, true, nullptr, "thread"};
    DualThreadAllocator m_Dual{"dual", &m_Bucket, &m_Main, &m_Thread};
};

template <typename F> void OnWorker(F f)
{
    std::thread worker(f);
    worker.join();
}
} // namespace

TEST_F(DualThreadAllocatorTest, EachThreadAllocatesFromItsHeapAndSmallBlocksFromTheBucket)
{
    void* small = m_Dual.Allocate(100, 16);
    EXPECT_TRUE(m_Bucket.Contains(small));
    EXPECT_EQ(m_Dual.GetPtrSize(small), 112u);
    void* mainBlock = m_Dual.Allocate(1000, 16);
    EXPECT_TRUE(m_Main.Contains(mainBlock));
    void* workerBlock = nullptr;
    OnWorker([&] { workerBlock = m_Dual.Allocate(1000, 16); });
    EXPECT_TRUE(m_Thread.Contains(workerBlock));
    EXPECT_TRUE(m_Dual.Contains(workerBlock));
    EXPECT_EQ(m_Dual.GetUsedBytes(), m_Main.GetUsedBytes() + m_Thread.GetUsedBytes());
    EXPECT_EQ(m_Dual.GetReservedBytes(), 2u * 1048576u);

    // A worker's block freed on the main thread goes at once.
    EXPECT_TRUE(m_Dual.TryDeallocate(workerBlock));
    EXPECT_EQ(m_Thread.GetUsedBytes(), 0u);
    EXPECT_TRUE(m_Dual.TryDeallocate(mainBlock));
    EXPECT_TRUE(m_Dual.TryDeallocate(small));
    EXPECT_EQ(m_Dual.GetUsedBytes(), 0u);
    EXPECT_TRUE(m_Dual.CheckIntegrity());
}

TEST_F(DualThreadAllocatorTest, MainBlockFreedOnAWorkerWaitsForTheMainThread)
{
    void* a = m_Dual.Allocate(1000, 16);
    void* b = m_Dual.Allocate(2000, 16);
    size_t used = m_Main.GetUsedBytes();
    bool result = false;
    OnWorker([&] { result = m_Dual.TryDeallocate(a) && m_Dual.TryDeallocate(b); });
    EXPECT_TRUE(result);
    EXPECT_EQ(m_Main.GetUsedBytes(), used); // still used: queued
    EXPECT_EQ(m_Dual.GetQueuedCount(), 2u);
    EXPECT_EQ(m_Dual.GetQueueCapacity(), 128u);
    // The main thread's next allocation from this allocator frees them first.
    void* c = m_Dual.Allocate(500, 16);
    EXPECT_EQ(m_Dual.GetQueuedCount(), 0u);
    EXPECT_EQ(m_Main.GetUsedBytes(), m_Main.GetPtrSize(c));

    // Or the frame's maintenance does.
    OnWorker([&] { m_Dual.Deallocate(c); });
    EXPECT_EQ(m_Main.GetAllocationCount(), 1u);
    m_Dual.FrameMaintenance(false);
    EXPECT_EQ(m_Main.GetAllocationCount(), 0u);
    m_Dual.FrameMaintenance(true); // the queue goes with the clean-up
    EXPECT_EQ(m_Dual.GetQueueCapacity(), 0u);
}

// A deletion thread that ran for a while may have queued a hundred thousand blocks by the
// time the main thread next allocates outside the bucket: that allocation frees a bounded slice
// of them first (freeing them all was a pause of 10 ms inside a script's loop), the next slice
// waits for a block queued after it, and the frame's maintenance frees whatever is left.
TEST_F(DualThreadAllocatorTest, AnAllocationFreesABoundedSliceOfTheQueueAndTheFrameTheRest)
{
    const size_t slice = DualThreadAllocator::kAllocationFlushBlocks;
    const size_t queued = 2 * slice + 100;
    std::vector<void*> blocks;
    for (size_t i = 0; i < queued; ++i)
        blocks.push_back(m_Dual.Allocate(200, 16));
    OnWorker(
        [&]
        {
            for (void* block : blocks)
                m_Dual.Deallocate(block);
        });
    ASSERT_EQ(m_Dual.GetQueuedCount(), queued);
    ASSERT_EQ(m_Main.GetAllocationCount(), queued);

    void* first = m_Dual.Allocate(500, 16);
    EXPECT_EQ(m_Dual.GetQueuedCount(), queued - slice);
    EXPECT_EQ(m_Main.GetAllocationCount(), queued - slice + 1);
    // Later allocations take the fast path again and free nothing more...
    void* second = m_Dual.Allocate(500, 16);
    void* small = m_Dual.Allocate(16, 16);
    EXPECT_TRUE(m_Bucket.Contains(small));
    EXPECT_EQ(m_Dual.GetQueuedCount(), queued - slice);
    // ... until another block is queued: then the next one takes the next slice.
    void* late = m_Dual.Allocate(300, 16);
    OnWorker([&] { m_Dual.Deallocate(late); });
    void* third = m_Dual.Allocate(500, 16);
    EXPECT_EQ(m_Dual.GetQueuedCount(), queued + 1 - 2 * slice);

    m_Dual.FrameMaintenance(false);
    EXPECT_EQ(m_Dual.GetQueuedCount(), 0u);
    EXPECT_EQ(m_Main.GetAllocationCount(), 3u);
    EXPECT_EQ(m_Main.GetUsedBytes(),
              m_Main.GetPtrSize(first) + m_Main.GetPtrSize(second) + m_Main.GetPtrSize(third));
    m_Dual.Deallocate(first);
    m_Dual.Deallocate(second);
    m_Dual.Deallocate(third);
    m_Dual.Deallocate(small);
    m_Dual.FrameMaintenance(true); // the queue's own array goes with the clean-up
    EXPECT_EQ(m_Dual.GetUsedBytes(), 0u);
    EXPECT_TRUE(m_Dual.CheckIntegrity());
}

// The frame's maintenance flushes only a queue that holds blocks: frames with nothing queued
// leave it be, and each block a worker queues after them is still freed by the next frame's.
TEST_F(DualThreadAllocatorTest, EachFramesMaintenanceFreesWhatWasQueuedSinceTheLast)
{
    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        void* block = m_Dual.Allocate(1000 + 100 * frame, 16);
        m_Dual.FrameMaintenance(false); // nothing queued yet
        EXPECT_EQ(m_Main.GetAllocationCount(), 1u);
        OnWorker([&] { m_Dual.Deallocate(block); });
        EXPECT_EQ(m_Dual.GetQueuedCount(), 1u);
        m_Dual.FrameMaintenance(false);
        EXPECT_EQ(m_Dual.GetQueuedCount(), 0u);
        EXPECT_EQ(m_Main.GetAllocationCount(), 0u);
    }
    m_Dual.FrameMaintenance(true);
}

TEST_F(DualThreadAllocatorTest, QueueStartsAt128AndDoubles)
{
    std::vector<void*> blocks;
    for (int i = 0; i < 129; ++i)
        blocks.push_back(m_Dual.Allocate(200, 16));
    std::vector<size_t> capacities;
    OnWorker(
        [&]
        {
            for (size_t i = 0; i < blocks.size(); ++i)
            {
                m_Dual.Deallocate(blocks[i]);
                if (i == 0 || i == 127 || i == 128)
                    capacities.push_back(m_Dual.GetQueueCapacity());
            }
        });
    EXPECT_EQ(capacities, (std::vector<size_t>{128, 128, 256}));
    EXPECT_EQ(m_Dual.GetQueuedCount(), 129u);
    m_Dual.FrameMaintenance(false);
    EXPECT_EQ(m_Main.GetUsedBytes(), 0u);
    EXPECT_EQ(m_Main.GetReservedBytes(), 0u);
}

TEST_F(DualThreadAllocatorTest, WorkerDeclinesABlockTheMainHeapDoesNotHold)
{
    DynamicHeapAllocator elsewhere(1048576, 0, true, nullptr, "elsewhere");
    char* foreign = static_cast<char*>(elsewhere.Allocate(300, 16));
    std::memset(foreign, 0x5A, 300);
    bool result = true;
    OnWorker([&] { result = m_Dual.TryDeallocate(foreign); });
    // Not queued and not freed: the owner can still take it.
    EXPECT_FALSE(result);
    EXPECT_EQ(m_Dual.GetQueuedCount(), 0u);
    EXPECT_EQ(foreign[299], 0x5A);
    EXPECT_TRUE(elsewhere.TryDeallocate(foreign));
}

TEST_F(DualThreadAllocatorTest, WorkerReallocationMovesAMainBlockAndQueuesTheOld)
{
    char* p = static_cast<char*>(m_Dual.Allocate(400, 16));
    std::memset(p, 0x33, 400);
    char* q = nullptr;
    OnWorker([&] { q = static_cast<char*>(m_Dual.Reallocate(p, 800, 16)); });
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(m_Thread.Contains(q));
    EXPECT_EQ(q[399], 0x33);
    EXPECT_EQ(m_Dual.GetQueuedCount(), 1u);
    m_Dual.FrameMaintenance(false);
    EXPECT_EQ(m_Main.GetUsedBytes(), 0u);
    // A bucket block growing past the classes leaves the bucket.
    char* small = static_cast<char*>(m_Dual.Allocate(64, 16));
    std::memset(small, 0x44, 64);
    char* big = static_cast<char*>(m_Dual.Reallocate(small, 1000, 16));
    EXPECT_FALSE(m_Bucket.Contains(big));
    EXPECT_EQ(big[63], 0x44);
    EXPECT_EQ(m_Bucket.GetUsedBytes(), 0u);
    m_Dual.Deallocate(big);
    m_Dual.Deallocate(q);
}

TEST_F(DualThreadAllocatorTest, FrontFindsTheOwnerOfABlockFreedUnderAnotherLabel)
{
    // A block of ALLOC_GFX's main heap freed on a worker under kMemDefault: ALLOC_DEFAULT
    // declines it and the owner queues it for the main thread.
    MemoryManager& manager = GetMemoryManager();
    auto* gfx = static_cast<DualThreadAllocator*>(manager.GetAllocator(kMemTexture));
    size_t used = gfx->GetMainHeap()->GetUsedBytes();
    void* p = malloc_internal(3000, 16, kMemTexture, 0, __FILE__, __LINE__);
    ASSERT_GT(gfx->GetMainHeap()->GetUsedBytes(), used);
    OnWorker(
        [&]
        {
            MemoryManager::ThreadInitialize(0);
            free_alloc_internal(p, kMemDefault);
            MemoryManager::ThreadCleanup();
        });
    EXPECT_EQ(gfx->GetQueuedCount(), 1u);
    MemoryManager::FrameMaintenance(false);
    EXPECT_EQ(gfx->GetQueuedCount(), 0u);
    EXPECT_EQ(gfx->GetMainHeap()->GetUsedBytes(), used);
}

// The label front's hit path takes a bucket class by a shift by a constant: for every size, it
// must reach the list the general hit path reaches. A block freed through the thread lists
// comes back from either path; an allocator whose bucket classes lie 32 bytes apart is not one
// the front may take that path on.
TEST_F(DualThreadAllocatorTest, TheLabelFrontsHitPathReachesTheListOfTheGeneralOne)
{
    m_Bucket.EnableThreadCache();
    m_Dual.EnableThreadCache();
    ASSERT_TRUE(m_Dual.HasGranule16Bucket());
    const struct
    {
        const char* name;
        size_t size;
    } cases[] = {
        {"1 byte, the smallest bucket class", 1},
        {"16", 16},
        {"17, the second bucket class", 17},
        {"112", 112},
        {"128, the largest bucket class", 128},
        {"129, the smallest pool request", 129},
        {"500", 500},
        {"992, the largest cached request", 992},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        void* p = m_Dual.Allocate(c.size, 16);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(m_Dual.DeallocateCached(p));
        EXPECT_EQ(m_Dual.AllocateCached16(c.size), p);
        ASSERT_TRUE(m_Dual.DeallocateCached(p));
        EXPECT_EQ(m_Dual.AllocateCached(c.size, 16), p);
        m_Dual.Deallocate(p);
    }

    BucketAllocator coarse{"coarse", 32, 4, 4194304, 1};
    DualThreadAllocator other{"other", &coarse, &m_Main, &m_Thread};
    EXPECT_FALSE(other.HasGranule16Bucket());
}

// Blocks of the calling thread's own pool freed once its list of their size is full go
// straight to that thread's heap: on the main thread the main heap (held there while a batch
// is open), on a worker the thread heap at once; a main-heap block freed on a worker is still
// queued for the main thread.
TEST_F(DualThreadAllocatorTest, OwnPoolBlocksPastAFullListGoToTheCallingThreadsHeap)
{
    m_Dual.EnableThreadCache();
    constexpr size_t kSize = 400; // a pool block the lists keep, up to about 20 of them
    constexpr int kBlocks = 60;
    struct Side
    {
        const char* name;
        bool onWorker;
    };
    for (const Side side : {Side{"main thread", false}, Side{"worker", true}})
    {
        SCOPED_TRACE(side.name);
        DynamicHeapAllocator& own = side.onWorker ? m_Thread : m_Main;
        size_t heapCount = ~size_t(0), dualCount = ~size_t(0), held = 0, ownFreedAtOnce = 0;
        auto run = [&]
        {
            std::vector<void*> blocks;
            for (int i = 0; i < kBlocks; ++i)
                blocks.push_back(m_Dual.Allocate(kSize, 16));
            own.BeginFreeBatch();
            const size_t before = own.GetAllocationCount();
            for (void* p : blocks)
                m_Dual.Deallocate(p);
            ownFreedAtOnce = before - own.GetAllocationCount();
            held = own.GetHeldFreeCount();
            own.EndFreeBatch();
            heapCount = own.GetAllocationCount();
            dualCount = m_Dual.GetAllocationCount();
            m_Dual.ThreadCleanup(); // the thread's lists go back to the heap
        };
        if (side.onWorker)
            OnWorker(run);
        else
            run();
        const size_t kept = kBlocks - ownFreedAtOnce;
        EXPECT_GT(kept, 0u) << "the list took the first blocks";
        EXPECT_LT(kept, size_t(kBlocks)) << "and the heap the rest";
        EXPECT_EQ(heapCount, kept) << "the heap still counts the list's blocks";
        EXPECT_EQ(dualCount, 0u) << "the allocator's figures leave them out";
        EXPECT_EQ(held, side.onWorker ? 0u : ownFreedAtOnce) << "a locked heap holds nothing";
        EXPECT_EQ(own.GetAllocationCount(), 0u);
        EXPECT_EQ(m_Dual.GetQueuedCount(), 0u);
    }

    void* mainBlock = m_Dual.Allocate(kSize, 16);
    OnWorker([&] { m_Dual.Deallocate(mainBlock); });
    EXPECT_EQ(m_Dual.GetQueuedCount(), 1u);
    m_Dual.FrameMaintenance(false);
    EXPECT_EQ(m_Main.GetAllocationCount(), 0u);
}
