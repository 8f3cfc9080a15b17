/*
 * Checks the temporary-memory chain from its parts up to the labelled entry points. A request goes
 * to the calling thread's stack, from there to the temp-job allocator's blocks when it does not
 * fit, and on to the overflow heap when it is too large for those. Each layer still answers for
 * the blocks it passed on, so a free must travel the same route back. The early tests build small
 * allocators of their own to reach exact limits; the last ones use the manager's shared set on a
 * worker thread and therefore compare with figures taken beforehand.
 */
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Memory/StackAllocator.h"
#include "Runtime/Foundation/Memory/TLSAllocator.h"
#include "Runtime/Foundation/Memory/TempJobAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// SetUp runs before each test, so InitializeAllocators is called repeatedly in one process. Even a
// stack built locally in a test depends on it, because its overflow goes to the manager's
// allocator.
class TemporaryAllocatorTest : public ::testing::Test
{
protected:
    // The stack allocators overflow into the manager's "ALLOC_TEMP_JOB".
    void SetUp() override { GetMemoryManager().InitializeAllocators(); }
};

// Reads the four bytes that end where the block's payload begins. memcpy avoids assumptions about
// alignment and aliasing. Reading them after a free works only while the owning allocator still
// holds the surrounding memory.
std::uint32_t MagicOf(const void* p)
{
    std::uint32_t magic;
    std::memcpy(&magic, static_cast<const char*>(p) - 4, 4);
    return magic;
}
} // namespace

TEST_F(TemporaryAllocatorTest, StackFreedOutOfOrderEmptiesWhenTheTopGoes)
{
    StackAllocator stack(65536, "ALLOC_TEMP_THREAD");
    EXPECT_EQ(stack.GetReservedBytes(), 65536u);
    void* first = stack.Allocate(100, 16);
    void* second = stack.Allocate(200, 16);
    void* newest = stack.Allocate(300, 64);
    ASSERT_TRUE(first && second && newest);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(newest) % 64, 0u);
    // 100 + 200 + 300: only the requested sizes count here, without alignment padding. Headers are
    // reported separately as overhead.
    EXPECT_EQ(stack.GetUsedBytes(), 600u);
    EXPECT_EQ(stack.GetOverheadBytes(), 3 * StackAllocator::kHeaderSize);
    EXPECT_EQ(stack.GetPtrSize(second), 200u);
    EXPECT_TRUE(stack.Contains(first));

    // The second-newest first: only marked; then the newest takes both back.
    stack.Deallocate(second);
    EXPECT_FALSE(stack.IsEmpty());
    // The marked block leaves the figures at once (600 - 200), although its space cannot be reused
    // while newest lies above it.
    EXPECT_EQ(stack.GetUsedBytes(), 400u);
    stack.Deallocate(newest);
    // first is still live at the bottom, so the stack winds back only as far as its end.
    EXPECT_FALSE(stack.IsEmpty());
    void* again = stack.Allocate(16, 16);
    // The space of second and newest is reused at once.
    EXPECT_LT(reinterpret_cast<std::uintptr_t>(again), reinterpret_cast<std::uintptr_t>(second) + 16);
    stack.Deallocate(again);
    stack.Deallocate(first);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetUsedBytes(), 0u);
    EXPECT_EQ(stack.GetAllocationCount(), 0u);
}

TEST_F(TemporaryAllocatorTest, StackOverflowsIntoTempJobAndGrowsAfterTheFrame)
{
    StackAllocator stack(65536, "ALLOC_TEMP_THREAD");
    BaseAllocator* tempJob = GetMemoryManager().GetAllocator(kMemTempJobAlloc);
    void* inside = stack.Allocate(60000, 16);
    void* overflow = stack.Allocate(10000, 16);
    // 60000 + 10000 is more than the 65536 bytes of the block, so the second request cannot fit
    // whatever the headers cost.
    ASSERT_TRUE(inside && overflow);
    EXPECT_TRUE(tempJob->Contains(overflow));
    // Both allocators claim the block: its memory is the temp-job allocator's, but the stack must
    // recognise it too, since the caller frees it through the stack.
    EXPECT_TRUE(stack.Contains(overflow));
    EXPECT_EQ(stack.GetPtrSize(overflow), 10000u);
    EXPECT_EQ(stack.GetCurrentOverflow(), 10000u);
    // No growth while blocks are live.
    stack.FrameMaintenance(false);
    // Growing replaces the block, which would leave the pointer in inside dangling.
    EXPECT_EQ(stack.GetBlockSize(), 65536u);
    stack.Deallocate(overflow);
    stack.Deallocate(inside);
    // The peak outlives the frees; it is what tells the next maintenance call how much room was
    // lacking.
    EXPECT_EQ(stack.GetPeakOverflow(), 10000u);
    stack.FrameMaintenance(false);
    // 65536 + 10000 = 75536 bytes were needed, which becomes 131072, as in the first case below.
    EXPECT_EQ(stack.GetBlockSize(), 131072u);
    EXPECT_EQ(stack.GetReservedBytes(), 131072u);
    // Growth uses up the peak, so the same overflow does not enlarge the stack again in a later
    // frame.
    EXPECT_EQ(stack.GetPeakOverflow(), 0u);
    EXPECT_NE(stack.Allocate(70000, 16), nullptr); // fits now

    struct Case
    {
        size_t needed;
        size_t grown;
    };
    // The expected sizes are powers of two up to 2 MB and whole megabytes above: one byte past
    // 2097152 gives 3 MB, not 4 MB, and 5000000 gives 5 MB.
    for (Case c :
         {Case{75536, 131072}, Case{2097152, 2097152}, Case{2097153, 3145728}, Case{5000000, 5242880}})
        EXPECT_EQ(StackAllocator::GrownBlockSize(c.needed), c.grown) << c.needed;
}

TEST_F(TemporaryAllocatorTest, StackReallocatesInPlaceAtTheTopAndMovesBelow)
{
    StackAllocator stack(4096, "ALLOC_TEMP_THREAD");
    char* below = static_cast<char*>(stack.Allocate(64, 16));
    char* top = static_cast<char*>(stack.Allocate(64, 16));
    std::memset(below, 0x21, 64);
    EXPECT_EQ(stack.Reallocate(top, 1000, 16), top); // the top grows in place
    EXPECT_EQ(stack.GetPtrSize(top), 1000u);
    // Growing below in place would run into top, so it gets a new block and its contents are
    // copied.
    char* moved = static_cast<char*>(stack.Reallocate(below, 128, 16)); // below the top: moves
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, below);
    // Byte 63 is the last one of the old 64, so a copy that stops short shows up here.
    EXPECT_EQ(moved[63], 0x21);
    EXPECT_EQ(stack.Reallocate(moved, 32, 16), moved); // shrinking stays
    // A pointer that is neither ours nor an overflow block is declined.
    alignas(16) char foreign[32];
    // The pointer is taken from the middle of the array so that the bytes in front of it, where a
    // header would be, also belong to the array.
    EXPECT_FALSE(stack.TryDeallocate(foreign + 16));
}

TEST_F(TemporaryAllocatorTest, TempJobMarksFreedBlocksAndOverflowsLargeRequests)
{
    TempJobAllocator tempJob(65536, 4, "ALLOC_TEMP_JOB");
    EXPECT_EQ(tempJob.GetBlockCount(), 1); // a fresh allocator already holds one block
    EXPECT_EQ(tempJob.GetCurrentBlock(), 0);
    void* p = tempJob.Allocate(1000, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
    EXPECT_EQ(MagicOf(p), TempJobAllocator::kLiveMagic);
    EXPECT_EQ(tempJob.GetPtrSize(p), 1000u);
    EXPECT_TRUE(tempJob.Contains(p));
    // The charge includes the worst-case alignment padding (alignment - 1) and the header, so it
    // does not depend on where the block happened to land.
    EXPECT_EQ(tempJob.GetUsedBytes(), 1000u + 64 + TempJobAllocator::kHeaderSize - 1);
    tempJob.Deallocate(p);
    EXPECT_EQ(MagicOf(p), TempJobAllocator::kFreedMagic);
    EXPECT_EQ(tempJob.GetUsedBytes(), 0u);

    // size + alignment + 23 reaching the block size goes straight to kMemTempOverflow.
    void* large = tempJob.Allocate(65536 - 16 - 23, 16);
    // The request is 65497 bytes, and 65497 + 16 + 23 is exactly 65536: the smallest size at this
    // alignment that bypasses the blocks.
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(tempJob.GetOverflowCount(), 1);
    EXPECT_TRUE(tempJob.Contains(large));
    EXPECT_TRUE(tempJob.TryDeallocate(large));
    EXPECT_EQ(tempJob.GetOverflowCount(), 0);
    // Up to four blocks are allowed, yet none was added: an oversized request must not open a
    // block that could not hold it.
    EXPECT_EQ(tempJob.GetBlockCount(), 1);

    // Freed twice, or not a block of this allocator: declined, nothing written.
    EXPECT_FALSE(tempJob.TryDeallocate(p));
    // Zero-filled so that the loop below can detect even a single byte written by the declined
    // free, such as a freed mark.
    alignas(16) unsigned char foreign[64] = {};
    EXPECT_FALSE(tempJob.TryDeallocate(foreign + 32));
    for (unsigned char byte : foreign)
        EXPECT_EQ(byte, 0);
}

TEST_F(TemporaryAllocatorTest, TempJobReusesEmptiedBlocksAndOverflowsWhenAllAreFull)
{
    TempJobAllocator tempJob(65536, 2, "ALLOC_TEMP_JOB");
    // Ends up holding the overflow block as well, as its last entry. At most 16 requests of 4000
    // bytes fit in 65536, so the loop ends by the 33rd.
    std::vector<void*> live;
    // Fill both blocks; the next request overflows.
    while (tempJob.GetOverflowCount() == 0)
        live.push_back(tempJob.Allocate(4000, 16));
    EXPECT_EQ(tempJob.GetBlockCount(), 2);
    // -1 means that no block is current, not that none exists.
    EXPECT_EQ(tempJob.GetCurrentBlock(), -1);
    // Overflow memory is left out: it belongs to the heap that served it.
    EXPECT_EQ(tempJob.GetReservedBytes(), 2u * 65536u);
    for (void* p : live)
        tempJob.Deallocate(p);
    // An emptied block becomes current again while none is.
    EXPECT_GE(tempJob.GetCurrentBlock(), 0);
    // The overflow block was in live too, so the loop above returned it along with the others.
    EXPECT_EQ(tempJob.GetOverflowCount(), 0);
    void* p = tempJob.Allocate(100, 16);
    EXPECT_EQ(tempJob.GetOverflowCount(), 0);
    EXPECT_EQ(tempJob.Reallocate(p, 50, 16), p); // the recorded size already covers it
    char* q = static_cast<char*>(tempJob.Reallocate(p, 3000, 16));
    ASSERT_NE(q, nullptr);
    // Reallocate has already freed the old block, so only q may be freed from here on.
    EXPECT_EQ(MagicOf(p), TempJobAllocator::kFreedMagic);
    tempJob.Deallocate(q);
}

TEST_F(TemporaryAllocatorTest, TempJobServesManyThreadsAtOnce)
{
    TempJobAllocator tempJob(262144, 8, "ALLOC_TEMP_JOB");
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                unsigned char* slots[32] = {};
                size_t sizes[32] = {};
                for (int i = 0; i < 20000; ++i)
                {
                    // 5 and 32 share no factor, so 32 steps visit every slot once. Each block
                    // therefore lives for 32 steps and is freed oldest first, while the other
                    // threads allocate in between.
                    int s = (i * 5 + t) % 32;
                    if (slots[s] != nullptr)
                    {
                        // Each thread fills its blocks with its own non-zero value t + 1, so
                        // memory handed to two threads at once shows up as a foreign byte.
                        // Checking every fifth byte keeps the loop quick.
                        for (size_t k = 0; k < sizes[s]; k += 5)
                            if (slots[s][k] != static_cast<unsigned char>(t + 1))
                                failed = true;
                        tempJob.Deallocate(slots[s]);
                    }
                    sizes[s] = 1 + size_t(i * 17 + t) % 2000;
                    slots[s] = static_cast<unsigned char*>(tempJob.Allocate(sizes[s], 16));
                    if (slots[s] == nullptr)
                        failed = true;
                    else
                        std::memset(slots[s], t + 1, sizes[s]);
                }
                for (unsigned char* p : slots)
                    tempJob.Deallocate(p);
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(failed.load());
    // Says that no overflow block is left, not that none was ever needed.
    EXPECT_EQ(tempJob.GetOverflowCount(), 0);
    EXPECT_EQ(tempJob.GetUsedBytes(), 0u);
}

TEST_F(TemporaryAllocatorTest, SecondTlsAllocatorLogsAnError)
{
    // Both streams are captured, so the test does not depend on which one the log writes to.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        // The manager's own TLS allocator already exists after SetUp, which makes this one the
        // second. The scope ends its life before the output is collected.
        TLSAllocator second("ALLOC_TEMP_THREAD");
    }
    std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Only one instance of the TLS allocator is allowed because of TLS implementation"),
              std::string::npos)
        << out;
}

TEST_F(TemporaryAllocatorTest, EngineThreadsGetTheirStackAndTempAllocUsesIt)
{
    BaseAllocator* tls = GetMemoryManager().GetTempAllocator();
    ASSERT_NE(tls, nullptr);
    size_t blockSize = 0, reservedWhileLive = 0, reservedAfter = 0;
    // usableAfter starts as true, the failing value, so the test passes only if the worker really
    // reaches the end and sees false.
    bool fromStack = false, freedInStack = false, usable = false, usableAfter = true;
    // The total covers the stacks of other threads as well, so the worker's share is measured as a
    // difference.
    size_t reservedBefore = tls->GetReservedBytes();
    std::thread worker(
        [&]
        {
            MemoryManager::ThreadInitialize(0);
            StackAllocator* stack = TLSAllocator::GetCurrent();
            blockSize = stack != nullptr ? stack->GetBlockSize() : 0;
            usable = tls->IsUsableOnCurrentThread();
            void* p = malloc_internal(500, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
            fromStack = stack != nullptr && stack->Contains(p) && !stack->IsEmpty();
            reservedWhileLive = tls->GetReservedBytes();
            free_alloc_internal(p, kMemTempAlloc);
            freedInStack = stack != nullptr && stack->IsEmpty();
            // Releases the worker's stack, so the pointer in stack must not be used after this
            // call.
            MemoryManager::ThreadCleanup();
            usableAfter = tls->IsUsableOnCurrentThread();
            reservedAfter = tls->GetReservedBytes();
        });
    // The results are plain variables; the join is what makes the worker's writes visible here.
    worker.join();
    EXPECT_EQ(blockSize, 65536u);
    EXPECT_TRUE(usable);
    EXPECT_TRUE(fromStack);
    EXPECT_TRUE(freedInStack);
    EXPECT_EQ(reservedWhileLive, reservedBefore + 65536u);
    EXPECT_FALSE(usableAfter);
    EXPECT_EQ(reservedAfter, reservedBefore);
}

// A temporary request far beyond the stack and the temp-job blocks lands in a large block of
// the default heap, which knows such blocks only by their start. Freeing it through its label
// still finds it: nothing is logged and the memory goes back (it used to leak with the error
// "Trying to free a pointer no allocator owns").
TEST_F(TemporaryAllocatorTest, ATemporaryRequestLargerThanEveryPoolIsFreedThroughItsLabel)
{
    // The cast is unchecked and relies on this label being served by a TempJobAllocator.
    auto* tempJob = static_cast<TempJobAllocator*>(GetMemoryManager().GetAllocator(kMemTempJobAlloc));
    BaseAllocator* overflowHeap = GetMemoryManager().GetAllocator(kMemTempOverflow);
    ASSERT_NE(tempJob, nullptr);
    ASSERT_NE(overflowHeap, nullptr);
    bool containedByStack = false, containedByTempJob = false, stackEmptyAfter = false;
    // -1 is not a possible count, so a worker that leaves early cannot satisfy the final check for
    // 0.
    int overflowsWhileLive = 0, overflowsAfter = -1;
    size_t heapBytesBefore = 0, heapBytesAfter = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::thread worker(
        [&]
        {
            MemoryManager::ThreadInitialize(0);
            StackAllocator* stack = TLSAllocator::GetCurrent();
            // Taken after the thread's stack exists, and read again before the clean-up, so
            // setting up and releasing that stack cannot shift the comparison.
            heapBytesBefore = overflowHeap->GetUsedBytes();
            for (size_t size : {size_t(8) << 20, size_t(3) << 20})
            {
                char* p = static_cast<char*>(malloc_internal(size, 16, kMemTempAlloc, 0, __FILE__, __LINE__));
                ASSERT_NE(p, nullptr);
                p[0] = 1;
                // Touching the last byte as well as the first shows that the whole range is
                // usable.
                p[size - 1] = 2;
                containedByStack = stack != nullptr && stack->Contains(p);
                containedByTempJob = tempJob->Contains(p);
                // Expected to be 1 in both passes, because the 8 MB block is freed before the 3 MB
                // one is requested.
                overflowsWhileLive = tempJob->GetOverflowCount();
                free_alloc_internal(p, kMemTempAlloc);
                // The flags are overwritten in each pass; stopping here keeps a failed result from
                // being hidden by the next size.
                if (!containedByStack || !containedByTempJob)
                    break;
            }
            overflowsAfter = tempJob->GetOverflowCount();
            stackEmptyAfter = stack != nullptr && stack->GetCurrentOverflow() == 0;
            heapBytesAfter = overflowHeap->GetUsedBytes();
            MemoryManager::ThreadCleanup();
        });
    worker.join();
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_TRUE(containedByStack);
    EXPECT_TRUE(containedByTempJob);
    EXPECT_EQ(overflowsWhileLive, 1);
    EXPECT_EQ(overflowsAfter, 0);
    EXPECT_TRUE(stackEmptyAfter);
    EXPECT_EQ(heapBytesAfter, heapBytesBefore);
    EXPECT_EQ(out.find("no allocator owns"), std::string::npos) << out;
}
