#include "Runtime/Foundation/Memory/TlsfPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
struct WalkedBlock
{
    std::uintptr_t address;
    size_t size;
    bool used;
};

std::vector<WalkedBlock> WalkAll(void* pool)
{
    std::vector<WalkedBlock> blocks;
    TlsfPool::Walk(
        pool,
        [](void* address, size_t size, bool used, void* user)
        {
            static_cast<std::vector<WalkedBlock>*>(user)->push_back(
                {reinterpret_cast<std::uintptr_t>(address), size, used});
        },
        &blocks);
    return blocks;
}

// A 64-byte-aligned buffer of the given size for a pool.
struct PoolMemory
{
    explicit PoolMemory(size_t bytes) : storage(bytes / 64 + 2) {}
    void* data() { return storage.data(); }
    struct alignas(64) Line
    {
        unsigned char bytes[64];
    };
    std::vector<Line> storage;
};

bool IsAligned(const void* p, size_t a)
{
    return reinterpret_cast<std::uintptr_t>(p) % a == 0;
}
} // namespace

TEST(TlsfPool, FiguresAreThoseOfA64BitProcess)
{
    EXPECT_EQ(TlsfPool::kAlignSize, 8u);
    EXPECT_EQ(TlsfPool::kBlockOverhead, 8u);
    EXPECT_EQ(TlsfPool::kBlockSizeMin, 24u);
    EXPECT_EQ(TlsfPool::kControlSize, 6016u);
    EXPECT_EQ(TlsfPool::kFirstLevelCount, 23);
    EXPECT_EQ(TlsfPool::kMinCreateBytes, 6056u);
    EXPECT_EQ(TlsfPool::kMaxCreateBytes, 1073747856u);
}

TEST(TlsfPool, CreateRefusesSizesOutsideTheBoundsWithTheDerivedLimits)
{
    PoolMemory memory(TlsfPool::kMinCreateBytes);
    const std::string message = "tlsf_create: Pool size must be between 6056 and 1073747856 bytes.\n";
    for (size_t bytes :
         {size_t(0), TlsfPool::kMinCreateBytes - 1, TlsfPool::kMaxCreateBytes + 8, size_t(1) << 40})
    {
        testing::internal::CaptureStdout();
        // The bounds are checked before the memory is touched.
        EXPECT_EQ(TlsfPool::Create(memory.data(), bytes), nullptr) << bytes;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), message) << bytes;
    }
}

TEST(TlsfPool, SmallestPoolHoldsOneSmallestFreeBlock)
{
    PoolMemory memory(TlsfPool::kMinCreateBytes);
    void* pool = TlsfPool::Create(memory.data(), TlsfPool::kMinCreateBytes);
    ASSERT_EQ(pool, memory.data());
    std::vector<WalkedBlock> blocks = WalkAll(pool);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].size, TlsfPool::kBlockSizeMin);
    EXPECT_FALSE(blocks[0].used);
    EXPECT_EQ(TlsfPool::Check(pool), 0);

    void* p = TlsfPool::AllocateAligned(pool, 8, 24);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(TlsfPool::BlockSize(p), 24u);
    EXPECT_EQ(TlsfPool::AllocateAligned(pool, 8, 1), nullptr);
    std::memset(p, 0x5C, 24); // the whole block is the caller's
    TlsfPool::Free(pool, p);
    EXPECT_EQ(TlsfPool::Check(pool), 0);
    EXPECT_EQ(TlsfPool::BlockSize(nullptr), 0u);
}

TEST(TlsfPool, FreedNeighboursMergeIntoOneFreeBlock)
{
    PoolMemory memory(65536);
    void* pool = TlsfPool::Create(memory.data(), 65536);
    ASSERT_NE(pool, nullptr);
    void* a = TlsfPool::AllocateAligned(pool, 8, 100);
    void* b = TlsfPool::AllocateAligned(pool, 8, 200);
    void* c = TlsfPool::AllocateAligned(pool, 8, 300);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(WalkAll(pool).size(), 4u); // a, b, c and the free rest

    // Freed in either order, a and b end up one free block; c keeps the rest apart.
    TlsfPool::Free(pool, b);
    EXPECT_EQ(TlsfPool::Check(pool), 0);
    TlsfPool::Free(pool, a);
    EXPECT_EQ(TlsfPool::Check(pool), 0);
    std::vector<WalkedBlock> blocks = WalkAll(pool);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_FALSE(blocks[0].used);
    EXPECT_EQ(blocks[0].size, 104u + 200u + TlsfPool::kBlockOverhead);
    EXPECT_TRUE(blocks[1].used);
    EXPECT_FALSE(blocks[2].used);

    // Freeing c merges all three: one free block as after Create.
    TlsfPool::Free(pool, c);
    blocks = WalkAll(pool);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].size, 65536 - TlsfPool::kControlSize - TlsfPool::kPoolOverhead);
    EXPECT_EQ(TlsfPool::Check(pool), 0);
}

TEST(TlsfPool, AlignedRequestLeavesItsLeadingGapForLaterRequests)
{
    PoolMemory memory(65536);
    void* pool = TlsfPool::Create(memory.data(), 65536);
    ASSERT_NE(pool, nullptr);
    // The first block's user address is the (64-aligned) buffer + 6,024: not 64-aligned.
    ASSERT_FALSE(IsAligned(static_cast<char*>(memory.data()) + TlsfPool::kControlSize + 8, 64));
    void* aligned = TlsfPool::AllocateAligned(pool, 64, 100);
    ASSERT_NE(aligned, nullptr);
    EXPECT_TRUE(IsAligned(aligned, 64));
    std::vector<WalkedBlock> blocks = WalkAll(pool);
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_FALSE(blocks[0].used); // the gap
    EXPECT_LT(blocks[0].address, reinterpret_cast<std::uintptr_t>(aligned));
    EXPECT_EQ(TlsfPool::Check(pool), 0);

    // A small request fits the gap and is served from it.
    void* small = TlsfPool::AllocateAligned(pool, 8, 16);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(small), blocks[0].address);
    EXPECT_EQ(TlsfPool::Check(pool), 0);
}

TEST(TlsfPool, ReallocateGrowsInPlaceShrinksAndRefusesImpossibleSizes)
{
    PoolMemory memory(65536);
    void* pool = TlsfPool::Create(memory.data(), 65536);
    char* a = static_cast<char*>(TlsfPool::AllocateAligned(pool, 8, 64));
    char* last = static_cast<char*>(TlsfPool::AllocateAligned(pool, 8, 64));
    ASSERT_TRUE(a && last);
    std::memset(last, 0x3D, 64);
    // The last used block is followed by the free rest of the pool: it grows in place.
    EXPECT_EQ(TlsfPool::Reallocate(pool, last, 8, 4000), last);
    EXPECT_GE(TlsfPool::BlockSize(last), 4000u);
    EXPECT_EQ(last[63], 0x3D);
    // a is followed by a used block: growing moves it, keeping the contents.
    std::memset(a, 0x11, 64);
    char* moved = static_cast<char*>(TlsfPool::Reallocate(pool, a, 8, 500));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a);
    EXPECT_EQ(moved[0], 0x11);
    EXPECT_EQ(moved[63], 0x11);
    // Shrinking stays in place and gives the tail back.
    EXPECT_EQ(TlsfPool::Reallocate(pool, last, 8, 100), last);
    EXPECT_EQ(TlsfPool::BlockSize(last), 104u);
    EXPECT_EQ(TlsfPool::Check(pool), 0);
    // No pool holds 2^30 bytes: null, and the block keeps its memory.
    EXPECT_EQ(TlsfPool::Reallocate(pool, last, 8, size_t(1) << 30), nullptr);
    EXPECT_EQ(TlsfPool::BlockSize(last), 104u);
    EXPECT_EQ(last[63], 0x3D);
    // Size 0 frees.
    EXPECT_EQ(TlsfPool::Reallocate(pool, last, 8, 0), nullptr);
    TlsfPool::Free(pool, moved);
    EXPECT_EQ(WalkAll(pool).size(), 1u);
    EXPECT_EQ(TlsfPool::Check(pool), 0);
}

TEST(TlsfPool, WalkPrintsEveryBlockWithoutAWalker)
{
    PoolMemory memory(16384);
    void* pool = TlsfPool::Create(memory.data(), 16384);
    void* p = TlsfPool::AllocateAligned(pool, 8, 40);
    testing::internal::CaptureStdout();
    TlsfPool::Walk(pool, nullptr, nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    char expected[64];
    std::snprintf(expected, sizeof(expected), "\t%p used size: 28 (%p)\n", p, static_cast<char*>(p) - 16);
    EXPECT_EQ(out.find(expected), 0u) << out;
    EXPECT_NE(out.find(" free size: "), std::string::npos) << out;
}

TEST(TlsfPool, CheckFindsACorruptedBlock)
{
    PoolMemory memory(16384);
    void* pool = TlsfPool::Create(memory.data(), 16384);
    void* a = TlsfPool::AllocateAligned(pool, 8, 40);
    void* b = TlsfPool::AllocateAligned(pool, 8, 40);
    TlsfPool::AllocateAligned(pool, 8, 40);
    TlsfPool::Free(pool, b);
    ASSERT_EQ(TlsfPool::Check(pool), 0);
    (void)a;
    // Clearing the free bit of b's size word leaves a listed block marked used and its
    // successor's previous-free bit unmatched.
    std::uint64_t* sizeWord = reinterpret_cast<std::uint64_t*>(static_cast<char*>(b) - 8);
    *sizeWord &= ~std::uint64_t(1);
    EXPECT_LT(TlsfPool::Check(pool), 0);
}

TEST(TlsfPool, RandomChurnKeepsContentsAndConsistency)
{
    constexpr size_t kBytes = 1 << 20;
    PoolMemory memory(kBytes);
    void* pool = TlsfPool::Create(memory.data(), kBytes);
    ASSERT_NE(pool, nullptr);
    struct Live
    {
        unsigned char* p;
        size_t size;
        unsigned char fill;
    };
    std::vector<Live> live;
    std::mt19937 random(1234);
    const size_t alignments[] = {8, 16, 32, 64, 256};
    for (int step = 0; step < 20000; ++step)
    {
        if (live.empty() || random() % 3 != 0)
        {
            size_t size = 1 + random() % (random() % 8 == 0 ? 20000 : 300);
            size_t align = alignments[random() % 5];
            auto* p = static_cast<unsigned char*>(TlsfPool::AllocateAligned(pool, align, size));
            if (p == nullptr)
                continue;
            ASSERT_TRUE(IsAligned(p, align));
            ASSERT_GE(TlsfPool::BlockSize(p), size);
            unsigned char fill = static_cast<unsigned char>(random());
            std::memset(p, fill, size);
            live.push_back({p, size, fill});
        }
        else
        {
            size_t index = random() % live.size();
            Live block = live[index];
            for (size_t i = 0; i < block.size; ++i)
                ASSERT_EQ(block.p[i], block.fill) << "step " << step;
            TlsfPool::Free(pool, block.p);
            live[index] = live.back();
            live.pop_back();
        }
        if (step % 1000 == 0)
            ASSERT_EQ(TlsfPool::Check(pool), 0) << "step " << step;
    }
    for (const Live& block : live)
        TlsfPool::Free(pool, block.p);
    EXPECT_EQ(TlsfPool::Check(pool), 0);
    EXPECT_EQ(WalkAll(pool).size(), 1u);
}

// Requests carved one after another off a fresh pool: the rest stays one free block in its
// list all along (also when it moves to a smaller list), so the blocks follow each other in
// address order until the pool is full, and blocks freed in between serve the same requests.
TEST(TlsfPool, CarvedBlocksFollowEachOtherAndFreedOnesServeAgain)
{
    constexpr size_t kBytes = 1 << 20;
    constexpr size_t kRequest = 72;
    PoolMemory memory(kBytes);
    void* pool = TlsfPool::Create(memory.data(), kBytes);
    ASSERT_NE(pool, nullptr);
    std::vector<unsigned char*> blocks;
    while (auto* p = static_cast<unsigned char*>(TlsfPool::AllocateAligned(pool, 8, kRequest)))
    {
        ASSERT_EQ(TlsfPool::BlockSize(p), kRequest);
        if (!blocks.empty())
        {
            ASSERT_EQ(p, blocks.back() + kRequest + TlsfPool::kBlockOverhead) << blocks.size();
        }
        std::memset(p, 0x3C, kRequest);
        blocks.push_back(p);
        if (blocks.size() % 499 == 0)
        {
            ASSERT_EQ(TlsfPool::Check(pool), 0) << blocks.size();
        }
    }
    EXPECT_EQ(TlsfPool::Check(pool), 0);
    const size_t usable = kBytes - TlsfPool::kControlSize - TlsfPool::kPoolOverhead;
    EXPECT_EQ(blocks.size(), (usable + TlsfPool::kBlockOverhead) / (kRequest + TlsfPool::kBlockOverhead));
    // What is left at the end is smaller than a request.
    std::vector<WalkedBlock> walked = WalkAll(pool);
    ASSERT_GE(walked.size(), blocks.size());
    for (size_t i = blocks.size(); i < walked.size(); ++i)
        EXPECT_LT(walked[i].size, kRequest);

    std::vector<unsigned char*> freed;
    for (size_t i = 1; i < blocks.size(); i += 2)
    {
        TlsfPool::Free(pool, blocks[i]);
        freed.push_back(blocks[i]);
    }
    ASSERT_EQ(TlsfPool::Check(pool), 0);
    std::vector<unsigned char*> again;
    for (size_t i = 0; i < freed.size(); ++i)
    {
        auto* p = static_cast<unsigned char*>(TlsfPool::AllocateAligned(pool, 8, kRequest));
        ASSERT_NE(p, nullptr) << i;
        again.push_back(p);
    }
    EXPECT_EQ(TlsfPool::AllocateAligned(pool, 8, kRequest), nullptr);
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, freed);
    for (size_t i = 0; i < blocks.size(); i += 2)
        EXPECT_EQ(blocks[i][0], 0x3C) << i;
    for (unsigned char* p : blocks)
        TlsfPool::Free(pool, p);
    EXPECT_EQ(TlsfPool::Check(pool), 0);
    EXPECT_EQ(WalkAll(pool).size(), 1u);
}

// The inline path serves a request whole from the head of the first list that fits it or
// carves it off that head when the rest keeps its list; in every other case it declines and
// leaves the pool as it was, and AllocateAligned serves the request as before.
TEST(TlsfPool, FastBlockPathServesTheCommonCasesAndDeclinesTheRest)
{
    enum Outcome
    {
        kFirstBlock, // the fast path carves the pool's first block
        kMiddle,     // the fast path returns the freed middle block
        kDeclines,   // null, pool unchanged; AllocateAligned serves the request
        kNothing,    // no block fits at all
    };
    struct Case
    {
        const char* name;
        size_t poolBytes;
        size_t middle; // when not 0: blocks of 40, middle and 40 bytes, the middle one freed
        size_t request;
        Outcome outcome;
        size_t expectedSize;
    };
    const Case cases[] = {
        {"a fresh pool is carved from its start", 65536, 0, 40, kFirstBlock, 40},
        {"the request's own list", 65536, 40, 40, kMiddle, 40},
        {"a larger list's block too small to split is taken whole", 65536, 64, 40, kMiddle, 64},
        {"a small block to split", 65536, 200, 40, kDeclines, 40},
        // 32,768 bytes start a list: any rest falls below it.
        {"a rest that leaves its list", 32768 + TlsfPool::kControlSize + TlsfPool::kPoolOverhead, 0, 40,
         kDeclines, 40},
        {"a large request's rest keeps its list", 1 << 20, 0, 5000, kFirstBlock, 5000},
        {"no block large enough", TlsfPool::kMinCreateBytes, 0, 32, kNothing, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PoolMemory memory(c.poolBytes);
        void* pool = TlsfPool::Create(memory.data(), c.poolBytes);
        ASSERT_NE(pool, nullptr);
        void* expected = static_cast<char*>(pool) + TlsfPool::kControlSize + 8;
        if (c.middle != 0)
        {
            TlsfPool::AllocateAligned(pool, 8, 40);
            expected = TlsfPool::AllocateAligned(pool, 8, c.middle);
            TlsfPool::AllocateAligned(pool, 8, 40);
            TlsfPool::Free(pool, expected);
        }
        std::vector<WalkedBlock> before = WalkAll(pool);
        void* p = TlsfPool::AllocateBlockFast(pool, c.request);
        EXPECT_EQ(TlsfPool::Check(pool), 0);
        if (c.outcome == kDeclines || c.outcome == kNothing)
        {
            EXPECT_EQ(p, nullptr);
            std::vector<WalkedBlock> after = WalkAll(pool);
            ASSERT_EQ(after.size(), before.size());
            for (size_t i = 0; i < after.size(); ++i)
            {
                EXPECT_EQ(after[i].address, before[i].address) << i;
                EXPECT_EQ(after[i].size, before[i].size) << i;
                EXPECT_EQ(after[i].used, before[i].used) << i;
            }
            p = TlsfPool::AllocateAligned(pool, 8, c.request);
            if (c.outcome == kNothing)
            {
                EXPECT_EQ(p, nullptr);
                continue;
            }
        }
        EXPECT_EQ(p, expected);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(TlsfPool::BlockSize(p), c.expectedSize);
        std::memset(p, 0x6B, c.expectedSize);
        EXPECT_EQ(TlsfPool::Check(pool), 0);
        TlsfPool::Free(pool, p);
        EXPECT_EQ(TlsfPool::Check(pool), 0);
    }
}

// A freed block merges into a free neighbour that is not at the head of its list; the merged
// block stays in that list and goes to its head, so the list's next request takes it.
TEST(TlsfPool, AMergedBlockGoesToTheHeadOfItsList)
{
    constexpr size_t kBytes = 1 << 20;
    PoolMemory memory(kBytes);
    void* pool = TlsfPool::Create(memory.data(), kBytes);
    ASSERT_NE(pool, nullptr);
    // 59,392 bytes start a list of 1,024 sizes: blocks of 59,400 and 59,448 belong to it.
    constexpr size_t kListStart = 59392;
    constexpr size_t kLarge = kListStart + 8;
    for (bool neighbourAfter : {false, true})
    {
        SCOPED_TRACE(neighbourAfter ? "the freed block lies before the free one" : "after the free one");
        std::vector<void*> blocks;
        for (int i = 0; i < 3; ++i)
        {
            // A small block before or after each large one, then a separator.
            if (neighbourAfter)
                blocks.push_back(TlsfPool::AllocateAligned(pool, 8, 40));
            blocks.push_back(TlsfPool::AllocateAligned(pool, 8, kLarge));
            if (!neighbourAfter)
                blocks.push_back(TlsfPool::AllocateAligned(pool, 8, 40));
            blocks.push_back(TlsfPool::AllocateAligned(pool, 8, 24));
        }
        for (void* p : blocks)
            ASSERT_NE(p, nullptr);
        const int large[] = {neighbourAfter ? 1 : 0, neighbourAfter ? 4 : 3, neighbourAfter ? 7 : 6};
        const int small = neighbourAfter ? 0 : 1;
        // The first large block is freed first, so it ends up behind the third in the list.
        TlsfPool::Free(pool, blocks[large[0]]);
        TlsfPool::Free(pool, blocks[large[2]]);
        TlsfPool::Free(pool, blocks[small]);
        ASSERT_EQ(TlsfPool::Check(pool), 0);
        void* merged = neighbourAfter ? blocks[small] : blocks[large[0]];
        EXPECT_EQ(TlsfPool::BlockSize(merged), kLarge + 40 + TlsfPool::kBlockOverhead);
        void* p = TlsfPool::AllocateAligned(pool, 8, kListStart);
        EXPECT_EQ(p, merged);
        void* q = TlsfPool::AllocateAligned(pool, 8, kListStart);
        EXPECT_EQ(q, blocks[large[2]]);
        EXPECT_EQ(TlsfPool::Check(pool), 0);
        TlsfPool::Free(pool, p);
        TlsfPool::Free(pool, q);
        for (size_t i = 0; i < blocks.size(); ++i)
            if (blocks[i] != merged && blocks[i] != blocks[large[2]] && int(i) != small && int(i) != large[0])
                TlsfPool::Free(pool, blocks[i]);
        ASSERT_EQ(TlsfPool::Check(pool), 0);
        ASSERT_EQ(WalkAll(pool).size(), 1u);
    }
}

// Blocks freed together in address order (FreeAscending) leave the same blocks in use and the
// same free blocks, merged as far, as freeing them one by one; runs of neighbours join before
// they reach the lists. Two pools of the same layout, one freed each way, compared by offset.
TEST(TlsfPool, FreeingBlocksInAscendingRunsLeavesThePoolAsFreeingEachWould)
{
    constexpr size_t kBytes = 1 << 18;
    constexpr int kBlocks = 12;
    // Sizes of the twelve blocks carved one after another; a separator stays in use after them.
    const size_t sizes[kBlocks] = {24, 40, 100, 300, 24, 64, 5000, 24, 48, 2000, 80, 24};
    struct Case
    {
        const char* name;
        std::vector<int> freedBefore; // freed one by one on both pools first
        std::vector<int> freed;       // then freed together on one, one by one on the other
    };
    const Case cases[] = {
        {"one block", {}, {4}},
        {"every block: one run", {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"every other block: no run", {}, {0, 2, 4, 6, 8, 10}},
        {"a run between free neighbours", {2, 7}, {3, 4, 5, 6}},
        {"a run after a free block only", {0}, {1, 2, 3}},
        {"a run before a free block only", {9}, {6, 7, 8}},
        // The run's merged size crosses from the small rows into the larger ones.
        {"two runs with a block in use between", {}, {1, 2, 3, 5, 6, 7}},
        {"the last blocks, next to the separator", {}, {10, 11}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PoolMemory memoryA(kBytes), memoryB(kBytes);
        void* poolA = TlsfPool::Create(memoryA.data(), kBytes);
        void* poolB = TlsfPool::Create(memoryB.data(), kBytes);
        ASSERT_TRUE(poolA != nullptr && poolB != nullptr);
        std::vector<void*> blocksA, blocksB;
        for (size_t size : sizes)
        {
            blocksA.push_back(TlsfPool::AllocateAligned(poolA, 8, size));
            blocksB.push_back(TlsfPool::AllocateAligned(poolB, 8, size));
            ASSERT_TRUE(blocksA.back() != nullptr && blocksB.back() != nullptr);
        }
        ASSERT_NE(TlsfPool::AllocateAligned(poolA, 8, 24), nullptr);
        ASSERT_NE(TlsfPool::AllocateAligned(poolB, 8, 24), nullptr);
        for (int i = 0; i < kBlocks - 1; ++i)
            ASSERT_LT(blocksA[size_t(i)], blocksA[size_t(i) + 1]) << "carved in address order";
        for (int i : c.freedBefore)
        {
            TlsfPool::Free(poolA, blocksA[size_t(i)]);
            TlsfPool::Free(poolB, blocksB[size_t(i)]);
        }
        std::vector<void*> together;
        for (int i : c.freed)
            together.push_back(blocksA[size_t(i)]);
        TlsfPool::FreeAscending(poolA, together.data(), together.size());
        for (int i : c.freed)
            TlsfPool::Free(poolB, blocksB[size_t(i)]);

        EXPECT_EQ(TlsfPool::Check(poolA), 0);
        EXPECT_EQ(TlsfPool::Check(poolB), 0);
        std::vector<WalkedBlock> walkA = WalkAll(poolA), walkB = WalkAll(poolB);
        ASSERT_EQ(walkA.size(), walkB.size());
        for (size_t i = 0; i < walkA.size(); ++i)
        {
            EXPECT_EQ(walkA[i].address - reinterpret_cast<std::uintptr_t>(poolA),
                      walkB[i].address - reinterpret_cast<std::uintptr_t>(poolB))
                << "block " << i;
            EXPECT_EQ(walkA[i].size, walkB[i].size) << "block " << i;
            EXPECT_EQ(walkA[i].used, walkB[i].used) << "block " << i;
        }
        // The freed memory serves again: each freed block's request is met inside the pool.
        for (int i : c.freed)
        {
            void* p = TlsfPool::AllocateAligned(poolA, 8, sizes[i]);
            EXPECT_NE(p, nullptr) << "block " << i;
        }
        EXPECT_EQ(TlsfPool::Check(poolA), 0);
    }
}
