#include "Runtime/Foundation/Memory/MemoryPool.h"

#include "Platform/Win32/Heap.h"
#include "Runtime/Foundation/Memory/BaseAllocator.h"
#include "Runtime/Foundation/Memory/DynamicHeapAllocator.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
class MemoryPoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!GetMemoryManager().IsInitialized())
            GetMemoryManager().InitializeAllocators();
    }
    static size_t PoolLabelBlocks()
    {
        return GetMemoryManager().GetAllocator(kMemPoolAlloc)->GetAllocationCount();
    }
};

// Bubbles above every heap's pool size get a system block of their own (the bubble plus
// the heap's alignment and header): those requests fail.
constexpr size_t kFailingBubble = 9 * 1024 * 1024;

bool FailBubbles(size_t size, size_t)
{
    return size >= kFailingBubble && size < kFailingBubble + 4096;
}
} // namespace

TEST_F(MemoryPoolTest, DerivedSizes)
{
    struct Case
    {
        size_t blockSize, bubbleSize;
        size_t expectedBlock, expectedBubble, expectedBlocksPerBubble;
    };
    // The free-list link is a pointer: 8 bytes is the smallest block on 64-bit.
    const Case cases[] = {
        {2, 4096, 8, 4096, 512},        {0, 100, 8, 4096, 512},    {8, 4096, 8, 4096, 512},
        {20, 5000, 20, 8192, 409},      {24, 4097, 24, 8192, 341}, {100, 0, 100, 4096, 40},
        {10000, 4096, 10000, 12288, 1}, // a block larger than the bubble still fits one
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        MemoryPool pool(true, "test", c.blockSize, c.bubbleSize);
        EXPECT_EQ(pool.GetBlockSize(), c.expectedBlock) << c.blockSize;
        EXPECT_EQ(pool.GetBubbleSize(), c.expectedBubble) << c.bubbleSize;
        EXPECT_EQ(pool.GetBlocksPerBubble(), c.expectedBlocksPerBubble);
        EXPECT_EQ(pool.GetAllocatedBytes(), 0u);
        void* p = pool.Allocate();
        ASSERT_NE(p, nullptr);
        std::memset(p, 0xEE, pool.GetBlockSize());
        EXPECT_EQ(pool.GetAllocatedBytes(), c.expectedBlocksPerBubble * c.expectedBlock);
    }
    EXPECT_EQ(size_t(MemoryPool::kFreeListLinkSize), sizeof(void*));
}

TEST_F(MemoryPoolTest, TwentyByteBlocksComeInAddressOrderAndRecycle)
{
    MemoryPool pool(false, "twenty", 20, 5000, kMemDefault, 16);
    std::vector<char*> blocks;
    for (int i = 0; i < 409; ++i)
        blocks.push_back(static_cast<char*>(pool.Allocate(20)));
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
    for (int i = 1; i < 409; ++i)
        ASSERT_EQ(blocks[i], blocks[0] + 20 * i); // one fresh bubble, in address order
    EXPECT_TRUE(reinterpret_cast<std::uintptr_t>(blocks[0]) % 16 == 0);
    // Every byte of every block is the caller's: filling them must not break the list.
    for (int i = 0; i < 409; ++i)
        std::memset(blocks[i], i & 0xFF, 20);
    for (int i = 0; i < 409; ++i)
        for (int b = 0; b < 20; ++b)
            ASSERT_EQ(static_cast<unsigned char>(blocks[i][b]), unsigned(i & 0xFF));

    // The 410th block needs a second bubble.
    char* extra = static_cast<char*>(pool.Allocate());
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(pool.GetBubbleCount(), 2u);
    EXPECT_EQ(pool.GetAllocatedBytes(), 2u * 409u * 20u);

    // Freed blocks come back last-in first-out, at odd (unaligned) addresses too.
    pool.Deallocate(blocks[3]);
    pool.Deallocate(blocks[200]);
    pool.Deallocate(nullptr);
    EXPECT_EQ(pool.Allocate(), blocks[200]);
    EXPECT_EQ(pool.Allocate(), blocks[3]);
    std::set<void*> distinct;
    for (int i = 0; i < 408; ++i)
        distinct.insert(pool.Allocate());
    EXPECT_EQ(distinct.size(), 408u);
    EXPECT_EQ(distinct.count(extra), 0u);
}

TEST_F(MemoryPoolTest, OversizedRequestIsLoggedAndRefused)
{
    MemoryPool pool(true, "small", 16, 4096);
    testing::internal::CaptureStdout();
    void* p = pool.Allocate(17);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(p, nullptr);
    EXPECT_NE(out.find("requested larger amount than block size! requested: 17, blocksize: 16"),
              std::string::npos)
        << out;
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
}

TEST_F(MemoryPoolTest, ManualPoolAllocatesOnlyWhatWasPreallocated)
{
    MemoryPool pool(true, "manual", 64, 4096, kMemPoolAlloc);
    pool.SetAllocateMemoryAutomatically(false);
    size_t before = PoolLabelBlocks();
    EXPECT_EQ(pool.Allocate(), nullptr);
    EXPECT_EQ(PoolLabelBlocks(), before);

    pool.PreallocateMemory(0); // one bubble
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
    for (int i = 0; i < 64; ++i)
        ASSERT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.Allocate(), nullptr); // the flag stays cleared after preallocation

    pool.PreallocateMemory(2 * 4096); // 2 + 1 more bubbles
    EXPECT_EQ(pool.GetBubbleCount(), 4u);
    EXPECT_EQ(pool.GetAllocatedBytes(), 4u * 4096u);

    pool.DeallocateAll();
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
    EXPECT_EQ(pool.GetAllocatedBytes(), 0u);
    EXPECT_EQ(PoolLabelBlocks(), before);
    EXPECT_EQ(pool.Allocate(), nullptr);
}

TEST_F(MemoryPoolTest, BubbleFailureLogsOutOfMemoryAndLeavesThePool)
{
    MemoryPool pool(true, "failing", 32, kFailingBubble);
    DynamicHeapAllocator::SetProbeSleepEnabled(false);
    win32::SetAlignedHeapFailureHook(&FailBubbles);
    testing::internal::CaptureStdout();
    void* p = pool.Allocate();
    std::string out = testing::internal::GetCapturedStdout();
    win32::SetAlignedHeapFailureHook(nullptr);
    DynamicHeapAllocator::SetProbeSleepEnabled(true);
    EXPECT_EQ(p, nullptr);
    EXPECT_NE(out.find("out of memory!"), std::string::npos) << out;
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
    EXPECT_NE(pool.Allocate(), nullptr);
}

TEST_F(MemoryPoolTest, StaticPoolsAreReleasedTogether)
{
    // Pools other code registered stay untouched: the test works on a list of its own.
    MemoryPool::PoolList* saved = MemoryPool::s_MemoryPools;
    MemoryPool::s_MemoryPools = nullptr;
    size_t before = PoolLabelBlocks();
    MemoryPool::StaticInitialize();
    ASSERT_NE(MemoryPool::s_MemoryPools, nullptr);
    for (int i = 0; i < 3; ++i)
    {
        MemoryPool* pool = new (kMemPoolAlloc, false, 16, __FILE__, __LINE__)
            MemoryPool(true, "static", 48, 4096, kMemPoolAlloc);
        ASSERT_NE(pool->Allocate(), nullptr);
        MemoryPool::RegisterStaticMemoryPool(pool);
    }
    EXPECT_EQ(MemoryPool::s_MemoryPools->count, 3u);
    EXPECT_GT(PoolLabelBlocks(), before);
    MemoryPool::StaticDestroy();
    EXPECT_EQ(MemoryPool::s_MemoryPools, nullptr);
    EXPECT_EQ(PoolLabelBlocks(), before);
    MemoryPool::StaticDestroy(); // a second call finds nothing to do
    MemoryPool::s_MemoryPools = saved;
}
