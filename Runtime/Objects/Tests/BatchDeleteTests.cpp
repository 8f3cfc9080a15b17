#include "Platform/Win32/Thread.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Objects/BaseClasses/BatchDelete.h"
#include "Runtime/Objects/Tests/ObjectTestsSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace objtest;

namespace
{
// Shared by the destructors that run on the deletion thread.
struct DestructionRecord
{
    std::atomic<int> destroyed{0};
    std::atomic<int> onCallingThread{0};
    std::atomic<std::uint64_t> lastThread{0};
    std::atomic<bool> holdDestructors{false};
    std::uint64_t callingThread = 0;
    char threadName[32] = {};
};

DestructionRecord* s_Record = nullptr;

class RecordingThing : public TestThing
{
public:
    RecordingThing(MemLabelId label, ObjectCreationMode mode) : TestThing(label, mode) {}
    ~RecordingThing() override
    {
        if (s_Record == nullptr)
            return;
        while (s_Record->holdDestructors.load())
            std::this_thread::yield();
        const std::uint64_t self = Thread::GetCurrentThreadID();
        s_Record->lastThread.store(self);
        win32::GetCurrentThreadName(s_Record->threadName, sizeof(s_Record->threadName));
        if (self == s_Record->callingThread)
            s_Record->onCallingThread.fetch_add(1);
        s_Record->destroyed.fetch_add(1);
    }
};

class BatchDeleteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureClassTable();
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        m_Record.callingThread = Thread::GetCurrentThreadID();
        s_Record = &m_Record;
    }
    void TearDown() override
    {
        StopBatchDeleteThread();
        s_Record = nullptr;
    }

    static RecordingThing* Make()
    {
        void* memory = malloc_internal(sizeof(RecordingThing), 16, kMemBaseObject, kAllocateOptionNone,
                                       __FILE__, __LINE__);
        RecordingThing* thing = new (memory) RecordingThing(kMemBaseObject, kCreateObjectDefault);
        Object::AllocateAndAssignInstanceID(thing);
        return thing;
    }

    // Polls until the condition holds or ten seconds pass; true when it holds.
    template <typename Condition> static bool WaitUntil(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    // Hands over `count` destructions of three objects each (a game object and two
    // components), one batch each, as a script destroying objects one by one does.
    static void DestroyOneByOne(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            BatchDelete batch = BeginDeleteBatch(3);
            for (int k = 0; k < 3; ++k)
                AddToDeleteBatch(batch, Make());
            CommitDeleteBatch(batch);
        }
    }

    DestructionRecord m_Record;
};

TEST_F(BatchDeleteTest, HandedOverObjectsLeaveTheTableAtOnceAndAreDestroyedOnTheThread)
{
    StartBatchDeleteThread();
    ASSERT_TRUE(IsBatchDeleteThreadRunning());
    ASSERT_NE(GetBatchDeleteThreadID(), 0u);

    std::vector<std::int32_t> ids;
    // Destructors wait, so the objects are still in the thread's hands after the commit.
    m_Record.holdDestructors.store(true);
    BatchDelete batch = BeginDeleteBatch(3);
    EXPECT_EQ(batch.capacity, 3u);
    for (int i = 0; i < 3; ++i)
    {
        RecordingThing* thing = Make();
        ids.push_back(thing->GetInstanceID());
        AddToDeleteBatch(batch, thing);
    }
    CommitDeleteBatch(batch);
    for (std::int32_t id : ids)
        EXPECT_EQ(Object::IDToPointer(id), nullptr) << "still in the object table after the commit";
    EXPECT_EQ(m_Record.destroyed.load(), 0);
    m_Record.holdDestructors.store(false);

    WaitForBatchDeleteThread();
    EXPECT_EQ(m_Record.destroyed.load(), 3);
    EXPECT_EQ(m_Record.onCallingThread.load(), 0);
    EXPECT_EQ(m_Record.lastThread.load(), GetBatchDeleteThreadID());
    // The system keeps 15 bytes of a thread's name.
    EXPECT_STREQ(m_Record.threadName, "BatchDeleteObje");
}

TEST_F(BatchDeleteTest, AFramesBatchesWaitForTheWakeUnlessThreeQuartersOfTheRingFill)
{
    StartBatchDeleteThread();
    // With nothing to read the thread spins briefly, then sleeps.
    ASSERT_TRUE(WaitUntil([] { return IsBatchDeleteThreadSleeping(); }));

    // A frame's worth of single destructions (32 bytes each, 32 KB): none wakes the thread.
    DestroyOneByOne(1000);
    EXPECT_EQ(m_Record.destroyed.load(), 0) << "a batch woke the thread before the frame's wake";
    EXPECT_TRUE(IsBatchDeleteThreadSleeping());
    WakeBatchDeleteThread();
    EXPECT_TRUE(WaitUntil([this] { return m_Record.destroyed.load() == 3000; }))
        << m_Record.destroyed.load() << " of 3000 destroyed after the wake";

    // Past three quarters of the 512 KB ring (12,288 such destructions) a batch wakes the
    // thread itself, before the writer would have to wait for room.
    ASSERT_TRUE(WaitUntil([] { return IsBatchDeleteThreadSleeping(); }));
    DestroyOneByOne(13000);
    EXPECT_TRUE(WaitUntil([this] { return m_Record.destroyed.load() > 3000; }))
        << "three quarters of the ring waited and the thread slept on";
    WaitForBatchDeleteThread();
    EXPECT_EQ(m_Record.destroyed.load(), 3000 + 3 * 13000);
}

TEST_F(BatchDeleteTest, AWaitForTheBacklogWakesTheThreadAndEndsWithinItsBound)
{
    EXPECT_EQ(GetDeletionBacklog(), 0u) << "without the thread";
    StartBatchDeleteThread();
    ASSERT_TRUE(WaitUntil([] { return IsBatchDeleteThreadSleeping(); }));
    DestroyOneByOne(1000);
    ASSERT_EQ(GetDeletionBacklog(), 3000u) << "the sleeping thread took objects";
    // A bound the backlog is within returns at once and wakes nothing.
    WaitForDeletionBacklog(3000);
    EXPECT_EQ(GetDeletionBacklog(), 3000u);
    WaitForDeletionBacklog(1024);
    EXPECT_LE(GetDeletionBacklog(), 1024u);
    WaitForDeletionBacklog(0);
    EXPECT_EQ(GetDeletionBacklog(), 0u);
    EXPECT_EQ(m_Record.destroyed.load(), 3000);
}

TEST_F(BatchDeleteTest, ListsOfInstanceIDsGoOverInBatchesOf256AndTheWaitCoversAll)
{
    StartBatchDeleteThread();
    constexpr int kCount = 700;
    std::vector<std::int32_t> ids;
    for (int i = 0; i < kCount; ++i)
    {
        ids.push_back(Make()->GetInstanceID());
        // Unknown and repeated IDs in the list are skipped.
        if (i % 100 == 0)
        {
            ids.push_back(123456789);
            ids.push_back(ids[ids.size() - 2]);
        }
    }
    BatchDeleteInstanceIDs(ids.data(), std::uint32_t(ids.size()));
    WaitForBatchDeleteThread();
    EXPECT_EQ(m_Record.destroyed.load(), kCount);
    EXPECT_EQ(m_Record.onCallingThread.load(), 0);
    for (std::int32_t id : ids)
        EXPECT_EQ(Object::IDToPointer(id), nullptr);
}

TEST_F(BatchDeleteTest, AFullBatchIsCommittedAndANewOneOf256Begun)
{
    StartBatchDeleteThread();
    BatchDelete batch = BeginDeleteBatch(1000);
    EXPECT_EQ(batch.capacity, 256u) << "a batch holds at most 256 objects";
    std::vector<std::int32_t> ids;
    for (int i = 0; i < 300; ++i)
    {
        RecordingThing* thing = Make();
        ids.push_back(thing->GetInstanceID());
        AddToDeleteBatch(batch, thing);
    }
    // The first 256 have gone over; the rest wait in the open batch, still in the table
    // until their commit.
    EXPECT_EQ(batch.filled, 300u - 256u);
    EXPECT_EQ(Object::IDToPointer(ids[0]), nullptr);
    EXPECT_NE(Object::IDToPointer(ids[299]), nullptr);
    CommitDeleteBatch(batch);
    WaitForBatchDeleteThread();
    EXPECT_EQ(m_Record.destroyed.load(), 300);
}

TEST_F(BatchDeleteTest, StopFinishesPendingBatchesAndJoinsTheThread)
{
    StartBatchDeleteThread();
    m_Record.holdDestructors.store(true);
    std::vector<std::int32_t> ids;
    for (int i = 0; i < 50; ++i)
        ids.push_back(Make()->GetInstanceID());
    BatchDeleteInstanceIDs(ids.data(), std::uint32_t(ids.size()));
    std::thread release(
        [this]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            m_Record.holdDestructors.store(false);
        });
    StopBatchDeleteThread();
    release.join();
    EXPECT_FALSE(IsBatchDeleteThreadRunning());
    EXPECT_EQ(GetBatchDeleteThreadID(), 0u);
    EXPECT_EQ(m_Record.destroyed.load(), 50) << "the stop request must come after the pending batches";
    // A second stop, and a wait without a thread, do nothing.
    StopBatchDeleteThread();
    WaitForBatchDeleteThread();
}

TEST_F(BatchDeleteTest, WithoutTheThreadBatchesAreFinishedOnTheCaller)
{
    ASSERT_FALSE(IsBatchDeleteThreadRunning());
    BatchDelete batch = BeginDeleteBatch(2);
    AddToDeleteBatch(batch, Make());
    AddToDeleteBatch(batch, Make());
    CommitDeleteBatch(batch);
    std::int32_t id = Make()->GetInstanceID();
    BatchDeleteInstanceIDs(&id, 1);
    EXPECT_EQ(m_Record.destroyed.load(), 3);
    EXPECT_EQ(m_Record.onCallingThread.load(), 3);
}

TEST_F(BatchDeleteTest, ManyBatchesWrapTheHandOverRing)
{
    // More than the ring's 65536 slots pass through, so the writer waits for room.
    StartBatchDeleteThread();
    constexpr int kRounds = 400;
    int made = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        std::vector<std::int32_t> ids;
        for (int i = 0; i < 256; ++i, ++made)
            ids.push_back(Make()->GetInstanceID());
        BatchDeleteInstanceIDs(ids.data(), std::uint32_t(ids.size()));
    }
    WaitForBatchDeleteThread();
    EXPECT_EQ(m_Record.destroyed.load(), made);
}
TEST_F(BatchDeleteTest, RoundsOfDeletionsStayAtTheStartOfTheRing)
{
    // A level's worth of objects destroyed a frame, a game object and its transform a batch,
    // the frame waiting for the thread as the end of the object clean-up does: some 1.8 MB go
    // through the 512 KB ring. The writer goes back to the ring's start whenever the thread
    // has caught up, so the batches stay within the first 16 KB and one frame's batches.
    StartBatchDeleteThread();
    constexpr int kRounds = 300, kPairsPerRound = 250;
    constexpr std::uint64_t kRoundBytes = kPairsPerRound * (8 + 2 * sizeof(Object*));
    int made = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        for (int i = 0; i < kPairsPerRound; ++i, made += 2)
        {
            BatchDelete batch = BeginDeleteBatch(2);
            AddToDeleteBatch(batch, Make());
            AddToDeleteBatch(batch, Make());
            CommitDeleteBatch(batch);
        }
        WaitForBatchDeleteThread();
        ASSERT_EQ(m_Record.destroyed.load(), made) << "round " << round;
    }
    EXPECT_GE(GetDeleteRingHighWaterBytes(), 0x4000u);
    EXPECT_LE(GetDeleteRingHighWaterBytes(), 0x4000u + kRoundBytes);
    // A stop request after a skipped lap still reaches the thread.
    StopBatchDeleteThread();
    EXPECT_FALSE(IsBatchDeleteThreadRunning());
    EXPECT_EQ(m_Record.destroyed.load(), made);
}
} // namespace
