/*
 * Drives the process-wide memory manager through its front functions and global new and delete,
 * and checks which allocator serves a block, how it is aligned and freed, and what a failed
 * request returns and prints. The fixture's tests share one manager, which the first of them
 * initialises, so they compare counts and byte totals with a baseline read beforehand instead of
 * with fixed numbers. Out-of-memory paths are reached through a failure hook in the system heap,
 * while stdout is captured to read the report. The shutdown test runs in a child process, because
 * tearing the allocators down here would take them away from the other tests.
 */
#include "Runtime/Foundation/Memory/MemoryManager.h"

#include "Platform/Win32/Heap.h"
#include "Runtime/Foundation/Memory/BaseAllocator.h"
#include "Runtime/Foundation/Memory/DualThreadAllocator.h"
#include "Runtime/Foundation/Memory/DynamicHeapAllocator.h"
#include "Runtime/Foundation/Memory/StackAllocator.h"
#include "Runtime/Foundation/Memory/TLSAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Lower end of the size window that FailConfiguredSize rejects, written by ScopedHeapFailure. It
// is atomic because the hook may run on whichever thread reaches the system heap.
std::atomic<size_t> g_FailSize{0};

// A request above every heap's pool size: the heaps serve it with a system block of its
// own (the request plus alignment and header), so a failing system heap makes it fail.
constexpr size_t kHugeRequest = 9 * 1024 * 1024 + 17;

// Hook for the system heap: returning true makes that request fail. With kHugeRequest, which is
// 9437201, it rejects sizes from 9437201 up to 9441296 and lets smaller pool requests and
// unrelated allocations through.
bool FailConfiguredSize(size_t size, size_t)
{
    // Loaded once, so both comparisons use the same value even if another thread changes it in
    // between.
    size_t fail = g_FailSize.load();
    return size >= fail && size < fail + 4096;
}

// Makes every system-heap request of `size` bytes (up to 4 KB more, room for the heaps'
// alignment and header) fail while in scope; the heaps' retries do not sleep meanwhile.
struct ScopedHeapFailure
{
    explicit ScopedHeapFailure(size_t size)
    {
        // The size is set before the hook goes in. With the hook active and the value still 0, the
        // window would be 0 to 4095 and unrelated small system requests would fail.
        g_FailSize = size;
        DynamicHeapAllocator::SetProbeSleepEnabled(false);
        win32::SetAlignedHeapFailureHook(&FailConfiguredSize);
    }
    ~ScopedHeapFailure()
    {
        // Undone in the reverse order for the same reason: the hook has to be gone before the size
        // returns to 0. As this is a destructor, an ASSERT that leaves the test early also
        // restores the heap.
        win32::SetAlignedHeapFailureHook(nullptr);
        DynamicHeapAllocator::SetProbeSleepEnabled(true);
        g_FailSize = 0;
    }
};

// The manager outlives each test, so whatever a test leaves allocated, or leaves in a thread's
// lists, is still there for the next one. Tests should free what they take and measure
// differences, not absolute figures.
class MemoryManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Initialises only once per process; later tests find the manager ready and reuse its
        // allocators.
        if (!GetMemoryManager().IsInitialized())
            GetMemoryManager().InitializeAllocators();
    }

    static MemoryManager& Manager() { return GetMemoryManager(); }
    static const char* OwnerName(const void* p)
    {
        // A pointer without an owner gives a null allocator, which is turned into a string here so
        // that callers can hand the result straight to EXPECT_STREQ.
        BaseAllocator* owner = Manager().FindOwningAllocator(p);
        return owner != nullptr ? owner->GetName() : "";
    }
};

bool IsAligned(const void* p, size_t alignment)
{
    return reinterpret_cast<std::uintptr_t>(p) % alignment == 0;
}
} // namespace

// Pins the numeric value and the printed name of selected labels. A number after the last named
// one, 114, still makes a valid label object, but its name is "Custom": 115 and 4000 show the
// nearest and a distant case.
TEST_F(MemoryManagerTest, LabelObjectsAreNumberedAndNamed)
{
    struct Case
    {
        MemLabelId label;
        int identifier;
        const char* name;
    };
    const Case cases[] = {
        {kMemDefault, 0, "Default"},
        {kMemNewDelete, 2, "NewDelete"},
        {kMemThread, 4, "Thread"},
        {kMemTexture, 13, "Texture"},
        {kMemPoolAlloc, 65, "PoolAlloc"},
        {kMemYaml, 93, "Yaml"},
        {kMemCADImporter, 95, "CADImporter"},
        {kMemTempAlloc, 97, "TempAlloc"},
        {kMemTempJobAlloc, 99, "TempJobAlloc"},
        {kMemSketchUp, 114, "SketchUp"},
        {MemLabelId(MemLabelIdentifier(115)), 115, "Custom"},
        {MemLabelId(MemLabelIdentifier(4000)), 4000, "Custom"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.label.identifier, c.identifier) << c.name;
        EXPECT_STREQ(GetMemoryLabelName(c.label), c.name);
    }
    // A label is exactly as large as its 32-bit number, so passing one by value costs no more than
    // an integer.
    EXPECT_EQ(sizeof(MemLabelId), 4u);
}

TEST_F(MemoryManagerTest, OverviewListsTheStandardSetInOrder)
{
    const char* expected[] = {"ALLOC_DEFAULT",      "ALLOC_TEMP_JOB", "ALLOC_GFX",
                              "ALLOC_CACHEOBJECTS", "ALLOC_TYPETREE", "ALLOC_PROFILER"};
    ASSERT_TRUE(Manager().IsActive());
    // An ASSERT, not an EXPECT, because the loop below indexes six entries and must not run past a
    // shorter set.
    ASSERT_EQ(Manager().GetAllocatorCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(Manager().GetAllocatorAt(i)->GetName(), expected[i]);
    EXPECT_STREQ(Manager().GetFallbackAllocator()->GetName(), "ALLOC_FALLBACK");
}

// Checks the routing table twice per row: by the name of the allocator the label maps to, and by
// allocating a block and asking that allocator whether it holds it. Several labels share one
// allocator, for example kMemVertexData and kMemTexture both use ALLOC_GFX.
TEST_F(MemoryManagerTest, LabelsRouteToTheirAllocators)
{
    struct Case
    {
        MemLabelId label;
        const char* allocator;
    };
    const Case cases[] = {
        {kMemDefault, "ALLOC_DEFAULT"},
        {kMemNewDelete, "ALLOC_DEFAULT"},
        {kMemTempOverflow, "ALLOC_DEFAULT"},
        {kMemTempJobAlloc, "ALLOC_TEMP_JOB"},
        {kMemVertexData, "ALLOC_GFX"},
        {kMemTexture, "ALLOC_GFX"},
        {kMemBatchedGeometry, "ALLOC_GFX"},
        {kMemTextureCache, "ALLOC_CACHEOBJECTS"},
        {kMemSerialization, "ALLOC_CACHEOBJECTS"},
        {kMemFile, "ALLOC_CACHEOBJECTS"},
        {kMemTypeTree, "ALLOC_TYPETREE"},
        {kMemMemoryProfilerString, "ALLOC_PROFILER"},
        {kMemThread, "ALLOC_DEFAULT_THREAD"},
        {kMemGfxThread, "ALLOC_GFX_THREAD"},
        {kMemShader, "ALLOC_DEFAULT"},
    };
    for (const Case& c : cases)
    {
        // The loop variable is a reference into the array, so the pointer difference is the row
        // index. A copy would make the subtraction meaningless.
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        BaseAllocator* allocator = Manager().GetAllocator(c.label);
        ASSERT_NE(allocator, nullptr) << c.allocator;
        EXPECT_STREQ(allocator->GetName(), c.allocator) << GetMemoryLabelName(c.label);
        void* p = malloc_internal(24, 16, c.label, 0, __FILE__, __LINE__);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(allocator->Contains(p));
        free_alloc_internal(p, c.label);
    }
    // A number beyond the named labels has no allocator at all, so code that calls GetAllocator
    // with such a label has to expect null.
    EXPECT_EQ(Manager().GetAllocator(MemLabelId(MemLabelIdentifier(115))), nullptr);
}

TEST_F(MemoryManagerTest, AlignmentsAreNormalised)
{
    struct Case
    {
        size_t requested;
        size_t expected;
    };
    // 0, 1, 4 and 8 become 16; 48 is not a power of two and rounds up to 64.
    const Case cases[] = {{0, 16},  {1, 16},  {4, 16},  {8, 16},    {16, 16},
                          {32, 32}, {48, 64}, {64, 64}, {256, 256}, {4096, 4096}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // Tries four sizes, 40, 48, 56 and 64, since an address can meet an alignment by chance
        // for one size. Each block is filled to its full requested length before it is freed.
        for (int i = 0; i < 4; ++i)
        {
            void* p = malloc_internal(40 + i * 8, c.requested, kMemDefault, 0, __FILE__, __LINE__);
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(IsAligned(p, c.expected)) << c.requested;
            std::memset(p, 0xAB, 40 + i * 8);
            free_alloc_internal(p, kMemDefault);
        }
    }
}

TEST_F(MemoryManagerTest, SizeZeroGivesAOneByteBlock)
{
    // A zero-byte request still returns a real, distinct block that has an owner and must be freed
    // like any other.
    void* p = malloc_internal(0, 16, kMemDefault, 0, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    // At least the one byte; the small-block classes report their class size.
    EXPECT_GE(Manager().FindOwningAllocator(p)->GetPtrSize(p), 1u);
    free_alloc_internal(p, kMemDefault);
    free_alloc_internal(nullptr, kMemDefault); // does nothing
}

// Follows one block through the four roles of realloc_internal: a null pointer allocates, a larger
// size grows, another label moves the block to that label's allocator, and size 0 frees it and
// returns null.
TEST_F(MemoryManagerTest, ReallocAllocatesFreesAndMovesAcrossLabels)
{
    BaseAllocator* defaultAlloc = Manager().GetAllocator(kMemDefault);
    BaseAllocator* gfx = Manager().GetAllocator(kMemTexture);
    // Read before the first allocation, so the later checks can show one block added and, after
    // the move, the same block gone again.
    size_t before = defaultAlloc->GetAllocationCount();

    // Above the small-block classes, so the heaps' own counts show the block.
    char* p = static_cast<char*>(realloc_internal(nullptr, 200, 16, kMemDefault, 0, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(defaultAlloc->GetAllocationCount(), before + 1);
    for (int i = 0; i < 64; ++i)
        p[i] = char(i);

    // Growing in place or not, the contents survive.
    p = static_cast<char*>(realloc_internal(p, 4000, 16, kMemDefault, 0, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(p[i], char(i));

    // ALLOC_GFX does not hold the block: it moves there, keeping min(old, new) bytes.
    char* q = static_cast<char*>(realloc_internal(p, 32, 64, kMemTexture, 0, __FILE__, __LINE__));
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(gfx->Contains(q));
    EXPECT_TRUE(IsAligned(q, 64));
    // The default heap's count is back at its baseline, which shows that the move freed the source
    // block after copying it. With 4000 bytes before and 32 after, only the first 32 bytes carry
    // over.
    EXPECT_EQ(defaultAlloc->GetAllocationCount(), before);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(q[i], char(i));

    // Taken after the move, so the block is already included and freeing it through size 0 must
    // lower the count by exactly one.
    size_t gfxCount = gfx->GetAllocationCount();
    EXPECT_EQ(realloc_internal(q, 0, 16, kMemTexture, 0, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(gfx->GetAllocationCount(), gfxCount - 1);
}

// A move to another allocator has to obtain the new block before it gives up the old one. Here the
// type-tree heap cannot get the memory, so the call returns null and the caller still owns the
// original 100 bytes.
TEST_F(MemoryManagerTest, FailedMoveKeepsTheOldBlock)
{
    char* p = static_cast<char*>(malloc_internal(100, 16, kMemDefault, 0, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    std::memset(p, 7, 100);
    {
        ScopedHeapFailure fail(kHugeRequest);
        testing::internal::CaptureStdout();
        // The may-fail option only suppresses the front's report. The heap still prints its own
        // line about the large allocation, and that line is what the test looks for.
        EXPECT_EQ(realloc_internal(p, kHugeRequest, 16, kMemTypeTree, kAllocateOptionReturnNullIfOutOfMemory,
                                   __FILE__, __LINE__),
                  nullptr);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("DynamicHeapAllocator out of memory - Could not get memory for large allocation " +
                           std::to_string(kHugeRequest) + "!"),
                  std::string::npos)
            << out;
    }
    EXPECT_TRUE(Manager().GetAllocator(kMemDefault)->Contains(p));
    // Byte 99 is the last of the 100 filled with 7, so it shows the old contents were kept to the
    // end.
    EXPECT_EQ(p[99], 7);
    free_alloc_internal(p, kMemDefault);
}

// The first call asks for 50 times 20, or 1000 bytes, and each of them must read as zero. The
// second asks for a product that does not fit in size_t, and must give null instead of a block of
// the wrapped size.
TEST_F(MemoryManagerTest, CallocZeroesAndRefusesOverflow)
{
    unsigned char* p =
        static_cast<unsigned char*>(calloc_internal(50, 20, 16, kMemDefault, 0, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(p[i], 0);
    free_alloc_internal(p, kMemDefault);
    EXPECT_EQ(calloc_internal(SIZE_MAX / 2, 4, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory,
                              __FILE__, __LINE__),
              nullptr);
}

// Checks the whole text of an out-of-memory report, not only that there is one. The request passes
// alignment 4 and the report shows 16, so the printed alignment is the normalised one, while size,
// file and line are the caller's.
TEST_F(MemoryManagerTest, FailureReportNamesNormalisedRequestAndOverview)
{
    ScopedHeapFailure fail(kHugeRequest);
    testing::internal::CaptureStdout();
    void* p = malloc_internal(kHugeRequest, 4, kMemDefault, 0, "SomeFile.cpp", 321);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(p, nullptr);
    size_t first = out.find("Could not allocate memory: System out of memory!\n"
                            "Trying to allocate: " +
                            std::to_string(kHugeRequest) +
                            "B with 16 alignment. MemoryLabel: Default\n"
                            "Allocation happend at: Line:321 in SomeFile.cpp\n"
                            "Memory overview\n\n[ ALLOC_DEFAULT ] used: ");
    ASSERT_NE(first, std::string::npos) << out;
    // Each search starts where the previous name was found, so the names must appear in this
    // order; an entry printed too early would not be found.
    size_t last = first;
    for (const char* name :
         {"ALLOC_TEMP_JOB", "ALLOC_GFX", "ALLOC_CACHEOBJECTS", "ALLOC_TYPETREE", "ALLOC_PROFILER"})
    {
        size_t at = out.find(std::string("[ ") + name + " ] used: ", last);
        ASSERT_NE(at, std::string::npos) << name;
        last = at;
    }
    EXPECT_NE(out.find("B | peak: ", first), std::string::npos);
    EXPECT_NE(out.find("B \n", last), std::string::npos);
}

// Rejects system requests of every size. A window around the caller's size would not do here,
// because a small block comes out of a pool and the heap asks the system for the pool's size, not
// for 496 bytes.
bool FailEverySystemRequest(size_t, size_t)
{
    return true;
}

// A small request that the label's per-thread lists were offered fails once its heap needs a
// pool that the system cannot give: the report names the request as the caller made it.
TEST_F(MemoryManagerTest, SmallRequestFailureReportsTheCallersRequest)
{
    // The heap's pools have room for a few MB of such blocks at most; 64 MB is far past that.
    const size_t most = 64 * 1024 * 1024 / 496;
    // The space for all 135300 pointers is reserved before the hook goes in. Global new runs
    // through the same memory manager, so a push_back that had to grow the vector would itself hit
    // the failing heap.
    std::vector<void*> blocks;
    blocks.reserve(most);
    // Any non-null value lets the loop start. It is neither dereferenced nor freed, as only
    // results of malloc_internal go into the vector.
    void* failed = reinterpret_cast<void*>(1);
    testing::internal::CaptureStdout();
    DynamicHeapAllocator::SetProbeSleepEnabled(false);
    win32::SetAlignedHeapFailureHook(&FailEverySystemRequest);
    // Uses up the room in the existing pools until the heap needs a new one and cannot get it. The
    // limit of 67108864 / 496 = 135300 blocks ends the loop even if no request ever fails.
    for (size_t i = 0; i < most && failed != nullptr; ++i)
    {
        failed = malloc_internal(496, 8, kMemDefault, 0, "Small.cpp", 77);
        if (failed != nullptr)
            blocks.push_back(failed);
    }
    // The hook is removed before the output is fetched, since building the string and the checks
    // below may need memory themselves.
    win32::SetAlignedHeapFailureHook(nullptr);
    DynamicHeapAllocator::SetProbeSleepEnabled(true);
    std::string out = testing::internal::GetCapturedStdout();
    // The blocks are freed before the ASSERT, which would leave the test at once and keep up to 64
    // MB allocated for the tests that follow.
    for (void* p : blocks)
        free_alloc_internal(p, kMemDefault);
    ASSERT_EQ(failed, nullptr);
    EXPECT_NE(out.find("Could not allocate memory: System out of memory!\n"
                       "Trying to allocate: 496B with 16 alignment. MemoryLabel: Default\n"
                       "Allocation happend at: Line:77 in Small.cpp\n"
                       "Memory overview\n\n[ ALLOC_DEFAULT ] used: "),
              std::string::npos)
        << out;
}

// With the may-fail option, null is the whole answer: neither malloc_internal nor realloc_internal
// on a null pointer adds a report. Callers using the option must handle the null themselves.
TEST_F(MemoryManagerTest, MayFailOptionReturnsNullSilently)
{
    ScopedHeapFailure fail(kHugeRequest);
    testing::internal::CaptureStdout();
    void* a = malloc_internal(kHugeRequest, 16, kMemGfxDevice, kAllocateOptionReturnNullIfOutOfMemory,
                              __FILE__, __LINE__);
    void* b = realloc_internal(nullptr, kHugeRequest, 16, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory,
                               __FILE__, __LINE__);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    // Only the heap's own probe lines: the front makes no report.
    EXPECT_EQ(out.find("Could not allocate memory"), std::string::npos) << out;
    EXPECT_EQ(out.find("MemoryLabel"), std::string::npos) << out;
}

// The name in the report comes from the label that the failing attempt used, which is not
// necessarily the caller's. One failure scope covers all rows, and each row captures its own
// output so that an earlier report cannot satisfy a later check.
TEST_F(MemoryManagerTest, ReportNamesTheLabel)
{
    struct Case
    {
        MemLabelId label;
        const char* reported;
    };
    // A failed temporary request is retried as kMemDefault, so its report names "Default".
    const Case cases[] = {{kMemNewDelete, "NewDelete"},
                          {kMemTempJobAlloc, "TempJobAlloc"},
                          {kMemTempAlloc, "Default"},
                          {MemLabelId(MemLabelIdentifier(300)), "Custom"}};
    ScopedHeapFailure fail(kHugeRequest);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        testing::internal::CaptureStdout();
        void* p = malloc_internal(kHugeRequest, 8, c.label, 0, "f", 1);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(p, nullptr);
        EXPECT_NE(out.find("Trying to allocate: " + std::to_string(kHugeRequest) +
                           "B with 16 alignment. MemoryLabel: " + c.reported + "\n"),
                  std::string::npos)
            << out;
    }
}

// A label without an allocator cannot allocate, so even 64 bytes fail with a report while the
// system has memory. Freeing under such a label still works, because the front then looks for the
// allocator that holds the block.
TEST_F(MemoryManagerTest, CustomLabelFailsAndItsFreeSearchesTheOwner)
{
    MemLabelId custom(MemLabelIdentifier(200));
    testing::internal::CaptureStdout();
    void* p = malloc_internal(64, 16, custom, 0, "f", 2);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(p, nullptr);
    EXPECT_NE(out.find("MemoryLabel: Custom\n"), std::string::npos);

    BaseAllocator* typeTree = Manager().GetAllocator(kMemTypeTree);
    size_t before = typeTree->GetAllocationCount();
    // Above the small-block classes, so the heap's own count shows it.
    void* q = malloc_internal(300, 16, kMemTypeTree, 0, __FILE__, __LINE__);
    ASSERT_EQ(typeTree->GetAllocationCount(), before + 1);
    free_alloc_internal(q, custom);
    EXPECT_EQ(typeTree->GetAllocationCount(), before);
}

// kMemTempAlloc blocks come from ALLOC_DEFAULT here and go back there when freed under the same
// label. At 200 bytes the block is above the small-block classes, so the default heap's own count
// falls by one.
TEST_F(MemoryManagerTest, TempAllocIsServedAndFreedAsDefault)
{
    void* p = malloc_internal(200, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(OwnerName(p), "ALLOC_DEFAULT");
    BaseAllocator* defaultAlloc = Manager().GetAllocator(kMemDefault);
    size_t count = defaultAlloc->GetAllocationCount();
    free_alloc_internal(p, kMemTempAlloc);
    EXPECT_EQ(defaultAlloc->GetAllocationCount(), count - 1);
}

// Passing 0 asks for the default size, 65536 on a worker, and an explicit 262144 then replaces it
// on the same thread. Clean-up brings the size down to 0.
TEST_F(MemoryManagerTest, ThreadsAskForTheirStackSizes)
{
    // The size belongs to the calling thread, so the worker copies it into these variables and the
    // test reads them after the join. The last one starts at 1 so that a 0 can only come from the
    // worker.
    size_t workerDefault = 0, workerExplicit = 0, afterCleanup = 1;
    std::thread worker(
        [&]
        {
            MemoryManager::ThreadInitialize(0);
            workerDefault = MemoryManager::GetThreadTempAllocatorSize();
            MemoryManager::ThreadInitialize(262144);
            workerExplicit = MemoryManager::GetThreadTempAllocatorSize();
            MemoryManager::ThreadCleanup();
            afterCleanup = MemoryManager::GetThreadTempAllocatorSize();
        });
    worker.join();
    EXPECT_EQ(workerDefault, 65536u);
    EXPECT_EQ(workerExplicit, 262144u);
    EXPECT_EQ(afterCleanup, 0u);
    // A worker's clean-up leaves the manager running.
    EXPECT_TRUE(Manager().IsActive());
}

// Freeing must tell three kinds of pointer apart: a block held by an allocator, a block made
// directly by the system heap, and memory that is neither. The last kind is reported and left
// untouched, which stack and static storage require.
TEST_F(MemoryManagerTest, ForeignPointersAreNeverFreed)
{
    alignas(16) char stackBuffer[64] = {};
    alignas(16) static char globalBuffer[64];
    // The offsets leave 16 and 32 bytes of each buffer in front of the address, so a look at the
    // bytes before it, where a heap block would have its header, stays inside the buffer.
    for (void* foreign : {static_cast<void*>(stackBuffer + 16), static_cast<void*>(globalBuffer + 32)})
    {
        EXPECT_EQ(Manager().FindOwningAllocator(foreign), nullptr);
        testing::internal::CaptureStdout();
        free_alloc_internal(foreign, kMemDefault);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Trying to free a pointer no allocator owns"), std::string::npos) << out;
    }
    // A block of the system heap itself (made by SystemAllocate) is released there.
    size_t system = GetSystemAllocatedBytes();
    void* block = SystemAllocate(96);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GetSystemAllocatedBytes(), system + 96);
    // No allocator claims this block, yet the heap recognises it as its own, and that is why the
    // free below releases it quietly instead of reporting it.
    EXPECT_EQ(Manager().FindOwningAllocator(block), nullptr);
    EXPECT_TRUE(win32::IsAlignedHeapBlock(block));
    testing::internal::CaptureStdout();
    free_alloc_internal(block, kMemDefault);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Released: the counter is back (the freed block's header is not read again).
    EXPECT_EQ(GetSystemAllocatedBytes(), system);
}

TEST_F(MemoryManagerTest, GlobalNewAndDeleteGoThroughTheFront)
{
    BaseAllocator* defaultAlloc = Manager().GetAllocator(kMemNewDelete);
    // Small blocks are counted by the bucket allocator the default allocator offers them to.
    BaseAllocator* bucket = Manager().GetBucketAllocator();
    // Adds the heap's count and the bucket's, so the total moves by one per block whichever of the
    // two served it. The test can then mix 4-byte and 256-byte requests without knowing where the
    // small-block limit lies.
    auto liveBlocks = [&] { return defaultAlloc->GetAllocationCount() + bucket->GetAllocationCount(); };
    size_t count = liveBlocks();

    int* single = new int(5);
    EXPECT_TRUE(defaultAlloc->Contains(single));
    char* zero = new char[0];
    EXPECT_GE(defaultAlloc->GetPtrSize(zero), 4u); // size 0 becomes 4
    int* nothrow = new (std::nothrow) int[3];
    EXPECT_TRUE(defaultAlloc->Contains(nothrow));
    // An alignment of 128 is above what plain operator new promises, so the compiler picks the
    // overloads that take an alignment for both new and delete.
    struct alignas(128) Wide
    {
        char bytes[128];
    };
    Wide* wide = new Wide;
    EXPECT_TRUE(IsAligned(wide, 128));
    EXPECT_TRUE(defaultAlloc->Contains(wide));
    Wide* wideArray = new (std::nothrow) Wide[2];
    EXPECT_TRUE(IsAligned(wideArray, 128));
    // Five blocks are live: the int, the empty array, the three ints, the single Wide and the pair
    // of them. The deletes below use different forms, and each must give back exactly one block.
    EXPECT_EQ(liveBlocks(), count + 5);

    ::operator delete(single, sizeof(int)); // sized form
    delete[] zero;
    delete[] nothrow;
    delete wide; // sized, aligned form
    delete[] wideArray;
    EXPECT_EQ(liveBlocks(), count);

    std::vector<std::string> strings(20, std::string(100, 'x'));
    EXPECT_TRUE(defaultAlloc->Contains(strings.data()));
}

TEST_F(MemoryManagerTest, GlobalNewFailureReportsThenThrowsAndNothrowGivesNull)
{
    ScopedHeapFailure fail(kHugeRequest);
    testing::internal::CaptureStdout();
    // A volatile pointer makes the result count as used, so the compiler may not drop the
    // allocation. The throw happens before the assignment, which is why the pointer is still null
    // afterwards.
    char* volatile sink = nullptr;
    EXPECT_THROW(sink = new char[kHugeRequest], std::bad_alloc);
    EXPECT_EQ(sink, nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("MemoryLabel: NewDelete\nAllocation happend at: Line:0 in Overloaded New[]\n"),
              std::string::npos)
        << out;
    // The second capture only keeps the nothrow attempt's output off the console; its text is
    // dropped.
    testing::internal::CaptureStdout();
    EXPECT_EQ(new (std::nothrow) char[kHugeRequest], nullptr);
    testing::internal::GetCapturedStdout();
}

TEST_F(MemoryManagerTest, LabelledNewAndDelete)
{
    struct Item
    {
        int value;
        explicit Item(int v) : value(v) {}
    };
    Item* item = new (kMemTypeTree, false, 64, __FILE__, __LINE__) Item(9);
    EXPECT_TRUE(IsAligned(item, 64));
    EXPECT_STREQ(OwnerName(item), "ALLOC_TYPETREE");
    EXPECT_EQ(item->value, 9);
    // Read while the item is live. The type-tree heap's own count has to fall by one on the
    // delete, so this check depends on the 64-aligned item being held by that heap and not by the
    // bucket.
    size_t count = Manager().GetAllocator(kMemTypeTree)->GetAllocationCount();
    delete_internal(item, kMemTypeTree);
    EXPECT_EQ(Manager().GetAllocator(kMemTypeTree)->GetAllocationCount(), count - 1);

    // A failed labelled new yields null and constructs nothing.
    static bool constructed = false;
    // The flag above is static because a member function of a local class cannot use the enclosing
    // function's automatic variables. The array makes one object as large as kHugeRequest, so
    // constructing it needs a failing request.
    struct Big
    {
        char bytes[kHugeRequest];
        Big() { constructed = true; }
    };
    ScopedHeapFailure fail(sizeof(Big));
    testing::internal::CaptureStdout();
    // The language skips the constructor on a null result only if the allocation function is
    // declared non-throwing. Without that on the labelled operator new, Big would be constructed
    // at address null.
    Big* big = new (kMemDefault, false, 16, "here.cpp", 5) Big;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(big, nullptr);
    EXPECT_FALSE(constructed);
    EXPECT_NE(out.find("Allocation happend at: Line:5 in here.cpp"), std::string::npos);
}

TEST_F(MemoryManagerTest, ABlockFreedUnderAnotherLabelReachesItsOwner)
{
    // The front frees a block through the label's allocator when that holds it, else through
    // the block's owner: no allocator keeps or counts another one's block.
    struct Case
    {
        MemLabelId allocated;
        MemLabelId freed;
        size_t size;
        // The owner keeps the block for this thread's next request of the size (the bucket's
        // blocks are kept by whichever dual-thread allocator frees them).
        bool kept;
    };
    const Case cases[] = {
        {kMemTexture, kMemDefault, 200, true},   {kMemDefault, kMemTexture, 200, true},
        {kMemTypeTree, kMemProfiler, 300, true}, {kMemSerialization, kMemDefault, 900, true},
        {kMemThread, kMemDefault, 200, false},   {kMemDefault, kMemThread, 200, true},
        {kMemTexture, kMemDefault, 40, false},   {kMemDefault, kMemTypeTree, 5000, false},
    };
    // For the first row, 200 bytes come from ALLOC_GFX and are freed under kMemDefault.
    // ALLOC_DEFAULT does not hold them, so ALLOC_GFX gets them back, and its next 200-byte request
    // returns the same address.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        BaseAllocator* owner = Manager().GetAllocator(c.allocated);
        BaseAllocator* other = Manager().GetAllocator(c.freed);
        // Lists left full by earlier tests would not keep the block.
        owner->ThreadCleanup();
        Manager().GetBucketAllocator()->ThreadCleanup();
        size_t ownerUsed = owner->GetUsedBytes();
        size_t otherUsed = other->GetUsedBytes();
        size_t ownerCount = owner->GetAllocationCount();
        BaseAllocator* bucket = Manager().GetBucketAllocator();
        size_t bucketUsed = bucket->GetUsedBytes();
        void* p = malloc_internal(c.size, 16, c.allocated, 0, __FILE__, __LINE__);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(owner->Contains(p)) << c.size;
        free_alloc_internal(p, c.freed);
        // The owner's figures are back at their baseline even when the block waits in a thread
        // list, so kept blocks do not count as used.
        EXPECT_EQ(owner->GetUsedBytes(), ownerUsed) << GetMemoryLabelName(c.allocated) << " " << c.size;
        EXPECT_EQ(owner->GetAllocationCount(), ownerCount)
            << GetMemoryLabelName(c.allocated) << " " << c.size;
        // If the free had been booked on the label's allocator instead of the owner, this total
        // would have moved while the owner's stayed too high.
        EXPECT_EQ(other->GetUsedBytes(), otherUsed) << GetMemoryLabelName(c.freed) << " " << c.size;
        EXPECT_EQ(bucket->GetUsedBytes(), bucketUsed) << c.size;
        // Freed into the owner, not lost: a kept block serves the same request again.
        void* again = malloc_internal(c.size, 16, c.allocated, 0, __FILE__, __LINE__);
        // Rows marked false make no claim about the address: the second block may or may not be
        // the first one again.
        if (c.kept)
            EXPECT_EQ(again, p) << GetMemoryLabelName(c.allocated) << " " << c.size;
        free_alloc_internal(again, c.allocated);
    }
}

// Allocates from two different heaps and expects the process-wide total to grow by the sum of both
// block sizes. The sizes are read back with GetPtrSize, because the 10000 and 3000 bytes asked for
// are only a lower bound.
TEST_F(MemoryManagerTest, TotalsFollowAllocations)
{
    size_t used = MemoryManager::GetTotalAllocatedMemory();
    void* p = malloc_internal(10000, 16, kMemProfiler, 0, __FILE__, __LINE__);
    void* t = malloc_internal(3000, 16, kMemThread, 0, __FILE__, __LINE__);
    // Pool blocks count with their rounded size.
    size_t sizes = Manager().GetAllocator(kMemProfiler)->GetPtrSize(p) +
                   Manager().GetAllocator(kMemThread)->GetPtrSize(t);
    EXPECT_GE(sizes, 13000u);
    EXPECT_EQ(MemoryManager::GetTotalAllocatedMemory(), used + sizes);
    size_t reserved = MemoryManager::GetTotalReservedMemory();
    size_t allocated = MemoryManager::GetTotalAllocatedMemory();
    // Two live blocks in separate heaps mean at least two system blocks, each with its own header,
    // so the reserved total exceeds the allocated one by no less than two headers.
    EXPECT_GE(reserved, allocated + 2 * win32::kHeapHeaderSize);
    EXPECT_EQ(MemoryManager::GetTotalUnusedReservedMemory(), reserved - allocated);
    BaseAllocator* profiler = Manager().GetAllocator(kMemProfiler);
    EXPECT_GE(profiler->GetPeakUsedBytes(), profiler->GetUsedBytes());
    EXPECT_GE(profiler->GetUsedBytes(), 10000u);
    free_alloc_internal(p, kMemProfiler);
    free_alloc_internal(t, kMemDefault); // the thread heap's block is found through ALLOC_DEFAULT
    EXPECT_EQ(MemoryManager::GetTotalAllocatedMemory(), used);
}

// The main-thread scope holds the main heaps' frees until it ends, the heap's figures
// following each free at once; on another thread it holds nothing.
TEST_F(MemoryManagerTest, TheMainThreadFreeBatchHoldsOnlyTheMainHeapsFrees)
{
    // The cast is unchecked and relies on the default label being served by a DualThreadAllocator.
    // If that changes, this test has to change with it.
    auto* dual = static_cast<DualThreadAllocator*>(Manager().GetAllocator(kMemDefault));
    DynamicHeapAllocator* mainHeap = dual->GetMainHeap();
    // Above the largest block the thread lists keep: the free reaches the heap. A block made
    // before the two and one made after keep their pools from emptying (which would free the
    // held blocks at once), also where the heap, as the earlier tests left it, fills its head
    // pool between them and makes the next.
    constexpr size_t kSize = 3000;
    void* keep = malloc_internal(kSize, 16, kMemDefault, 0, __FILE__, __LINE__);
    void* p = malloc_internal(kSize, 16, kMemDefault, 0, __FILE__, __LINE__);
    void* q = malloc_internal(kSize, 16, kMemDefault, 0, __FILE__, __LINE__);
    void* keepAfter = malloc_internal(kSize, 16, kMemDefault, 0, __FILE__, __LINE__);
    ASSERT_TRUE(mainHeap->Contains(p) && mainHeap->Contains(q));
    // Read while q is live, since its size cannot be asked for once it has been freed.
    const size_t blockSize = mainHeap->GetPtrSize(q);
    // The figures are stored inside the scopes and checked after them, so nothing the checks
    // allocate or free can disturb the held counts.
    size_t heldInside = 0, heldAfterInner = 0, usedBefore = 0, usedAfter = 0;
    {
        MainThreadFreeBatch outer;
        {
            MainThreadFreeBatch inner;
            free_alloc_internal(p, kMemDefault);
        }
        // The inner scope has ended by now but p is still held, so the count is 1. Freeing q
        // raises it to 2, and the end of the outer scope brings it to 0.
        heldAfterInner = mainHeap->GetHeldFreeCount();
        usedBefore = mainHeap->GetUsedBytes();
        free_alloc_internal(q, kMemDefault);
        usedAfter = mainHeap->GetUsedBytes();
        heldInside = mainHeap->GetHeldFreeCount();
    }
    const size_t heldAfter = mainHeap->GetHeldFreeCount();
    EXPECT_EQ(heldAfterInner, 1u) << "the inner scope's end frees nothing";
    EXPECT_EQ(heldInside, 2u);
    EXPECT_EQ(usedBefore - usedAfter, blockSize) << "the figures drop at the free";
    EXPECT_EQ(heldAfter, 0u);
    free_alloc_internal(keep, kMemDefault);
    free_alloc_internal(keepAfter, kMemDefault);

    // Starts at the largest size_t value, so the 0 expected below proves that the worker really
    // stored its result.
    size_t heldOnThread = ~size_t(0);
    std::thread worker(
        [&]
        {
            void* t = malloc_internal(kSize, 16, kMemDefault, 0, __FILE__, __LINE__);
            MainThreadFreeBatch batch;
            free_alloc_internal(t, kMemDefault);
            // Adds the held frees of both heaps, so the check does not depend on which of them
            // served the worker's block.
            heldOnThread = mainHeap->GetHeldFreeCount() + dual->GetThreadHeap()->GetHeldFreeCount();
            MemoryManager::ThreadCleanup();
        });
    worker.join();
    EXPECT_EQ(heldOnThread, 0u);
}

// Four threads allocate and free through the default label at once, each touching only its own
// blocks. Once all are done, the shared count and byte total must match the baseline exactly; a
// lost update on either would show as a difference.
TEST_F(MemoryManagerTest, StatisticsHoldUnderConcurrentChurn)
{
    BaseAllocator* defaultAlloc = Manager().GetAllocator(kMemDefault);
    std::thread threads[4];
    size_t count = defaultAlloc->GetAllocationCount();
    size_t used = defaultAlloc->GetUsedBytes();
    for (int t = 0; t < 4; ++t)
        threads[t] = std::thread(
            [t]
            {
                MemoryManager::ThreadInitialize(0);
                void* blocks[64] = {};
                for (int i = 0; i < 20000; ++i)
                {
                    // As 7 and 64 share no factor, any 64 iterations in a row visit each slot
                    // once, so a block lives for 64 steps. In the first round the slots are null
                    // and the free does nothing.
                    void*& slot = blocks[(i * 7 + t) % 64];
                    free_alloc_internal(slot, kMemDefault);
                    // Sizes run from 8 to 207 bytes, which covers both the small-block classes and
                    // blocks the heap counts itself. Adding t makes the threads ask for different
                    // sizes at the same step.
                    slot = malloc_internal(8 + (i + t) % 200, 16, kMemDefault, 0, __FILE__, __LINE__);
                }
                for (void* p : blocks)
                    free_alloc_internal(p, kMemDefault);
                MemoryManager::ThreadCleanup();
            });
    for (std::thread& thread : threads)
        thread.join();
    // Read only after all the joins, when no worker can still change the figures.
    EXPECT_EQ(defaultAlloc->GetAllocationCount(), count);
    EXPECT_EQ(defaultAlloc->GetUsedBytes(), used);
}

// Uses no fixture, because SetUp would initialise the manager and the test needs to see the very
// first initialisation. It covers the order of a process's life: the main thread initialises,
// allocates and cleans up, after which the set is empty, new requests go to the fallback allocator
// under any label, and initialising again does not bring the set back.
TEST(MemoryManagerLifecycleTest, ShutdownRoutesEverythingToTheFallback)
{
    // In this style the test program is started again for the child, which runs this test alone,
    // so its manager is untouched by whatever the parent has run before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child, where gtest assertions would not reach the parent. Each
    // step is therefore folded into one flag, and the parent judges only the exit code and the
    // text on stderr.
    EXPECT_EXIT(
        {
            // A fresh process: the main thread's first initialise builds the set and asks
            // for the larger stack; once initialised, the default is the worker size.
            bool ok = !GetMemoryManager().IsInitialized();
            MemoryManager::ThreadInitialize(0);
            ok = ok && MemoryManager::GetThreadTempAllocatorSize() == 524288;
            ok = ok && TLSAllocator::GetCurrent() != nullptr &&
                 TLSAllocator::GetCurrent()->GetBlockSize() == 524288;
            MemoryManager::ThreadInitialize(0);
            ok = ok && MemoryManager::GetThreadTempAllocatorSize() == 65536;
            ok = ok && TLSAllocator::GetCurrent()->GetBlockSize() == 65536;
            // A block above the pool size has a system block of its own, which outlives
            // its heap.
            void* early = malloc_internal(5000000, 16, kMemTexture, 0, __FILE__, __LINE__);
            MemoryManager::ThreadCleanup();
            MemoryManager& manager = GetMemoryManager();
            ok = ok && !manager.IsActive() && manager.IsInitialized() && manager.GetAllocatorCount() == 0;
            void* later = malloc_internal(48, 16, kMemTexture, 0, __FILE__, __LINE__);
            ok = ok && later != nullptr &&
                 manager.FindOwningAllocator(later) == manager.GetFallbackAllocator();
            later = realloc_internal(later, 4096, 16, kMemShader, 0, __FILE__, __LINE__);
            ok = ok && later != nullptr;
            free_alloc_internal(later, kMemShader);
            // A block of a torn-down allocator is owned by nobody now: ignored, without a report.
            free_alloc_internal(early, kMemTexture);
            // A second main-thread initialise does not build the set again.
            MemoryManager::ThreadInitialize(0);
            ok = ok && manager.GetAllocatorCount() == 0;
            // Inactive: a failure makes no report; a foreign pointer is ignored.
            ScopedHeapFailure fail(kHugeRequest);
            ok = ok && malloc_internal(kHugeRequest, 16, kMemDefault, 0, __FILE__, __LINE__) == nullptr;
            static char foreign[64];
            free_alloc_internal(foreign + 16, kMemDefault);
            std::fprintf(stderr, ok ? "shutdown-ok\n" : "shutdown-failed\n");
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "shutdown-ok");
}

// The counter follows the sizes the caller passes in, so a wrong old size would leave it off for
// good. The steps go from 1000 to 250 bytes and back to the start, with failing calls and a null
// free in between that must not move it.
TEST_F(MemoryManagerTest, SystemMemoryCounterFollowsEveryCall)
{
    size_t start = GetSystemAllocatedBytes();
    void* p = SystemAllocate(1000);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(IsAligned(p, 16));
    EXPECT_EQ(GetSystemAllocatedBytes(), start + 1000);
    // The new size comes first and the old size second: the counter gives up 1000 and takes on
    // 250.
    p = SystemReallocate(p, 250, 1000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetSystemAllocatedBytes(), start + 250);
    {
        // After the failed reallocation p is still a valid block of 250 bytes, which is why it can
        // be freed with that size at the end.
        ScopedHeapFailure fail(9000);
        EXPECT_EQ(SystemReallocate(p, 9000, 250), nullptr); // failure leaves the counter alone
        EXPECT_EQ(SystemAllocate(9000), nullptr);
    }
    EXPECT_EQ(GetSystemAllocatedBytes(), start + 250);
    // For a null pointer the given size is ignored; subtracting the 123 would push the counter
    // below what is really allocated.
    SystemFree(nullptr, 123);
    EXPECT_EQ(GetSystemAllocatedBytes(), start + 250);
    SystemFree(p, 250);
    EXPECT_EQ(GetSystemAllocatedBytes(), start);
}

TEST_F(MemoryManagerTest, AllocatorIdentifiersCountFromSeventeen)
{
    // The fallback allocator is the first allocator the process constructs.
    EXPECT_EQ(Manager().GetFallbackAllocator()->GetAllocatorIdentifier(), 17u);
    std::uint32_t previous = 17;
    for (int i = 0; i < Manager().GetAllocatorCount(); ++i)
    {
        std::uint32_t id = Manager().GetAllocatorAt(i)->GetAllocatorIdentifier();
        // Only a rising order is required, not consecutive numbers, so other allocators may be
        // constructed in between and take identifiers of their own.
        EXPECT_GT(id, previous);
        previous = id;
    }
}
