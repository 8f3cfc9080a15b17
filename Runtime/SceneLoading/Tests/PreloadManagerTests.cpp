// The preload manager: selection by priority, the integration budget, the order in which
// operations are performed and integrated, scene activation holding integration back, and a
// stop that drops what was only queued.

#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/Foundation/Tests/AddressSpaceLimit.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace
{
// Every event of every operation, in the order it happened (both threads write).
struct EventLog
{
    std::mutex mutex;
    std::vector<std::string> events;
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
    }
    std::vector<std::string> Snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
};

class RecordingOperation : public PreloadOperation
{
public:
    RecordingOperation(EventLog& log, const std::string& name, int priority = 0) : m_Log(log), m_Name(name)
    {
        m_Priority = priority;
    }
    ~RecordingOperation() override { m_Log.Add("delete " + m_Name); }

    void Perform() override
    {
        m_Log.Add("perform " + m_Name);
        m_Progress = 0.5f;
    }
    void IntegrateMainThread() override
    {
        m_Log.Add("integrate " + m_Name);
        m_Progress = 1.0f;
    }
    bool GetAllowSceneActivation() override { return m_AllowActivation; }
    void SetAllowSceneActivation(bool allow) override { m_AllowActivation = allow; }
    bool MustCompleteNextFrame() override { return m_MustComplete; }

    bool m_AllowActivation = true;
    bool m_MustComplete = false;

private:
    EventLog& m_Log;
    std::string m_Name;
};

void Completed(int32_t, void* userData)
{
    static_cast<EventLog*>(userData)->Add("completed");
}
void CleanedUp(void* userData)
{
    static_cast<EventLog*>(userData)->Add("cleanup");
}

PreloadOperation* Op(EventLog& log, const char* name, int priority)
{
    return new RecordingOperation(log, name, priority);
}
} // namespace

TEST(PreloadManagerTest, HighestPriorityWinsAndTheEarliestAmongEquals)
{
    EventLog log;
    struct Case
    {
        std::vector<int> priorities;
        int expected;
    };
    const Case cases[] = {
        {{}, -1}, {{0}, 0}, {{0, 0, 0}, 0}, {{1, 3, 3, 2}, 1}, {{-5, -1, -1}, 1}, {{4, 0, 4}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        dynamic_array<PreloadOperation*> operations;
        for (int priority : c.priorities)
            operations.push_back(Op(log, "x", priority));
        EXPECT_EQ(PreloadManager::FindHighestPriorityOperation(operations), c.expected);
        for (PreloadOperation* operation : operations)
            operation->Release();
    }
}

TEST(PreloadManagerTest, BudgetFollowsThePriorityOfTheLoadingThread)
{
    const int expected[][2] = {{0, 2}, {1, 4}, {2, 10}, {4, 50}, {3, 4}, {-1, 4}, {99, 4}};
    for (const auto& row : expected)
        EXPECT_EQ(PreloadManager::GetIntegrationBudgetMs(row[0]), row[1]) << "priority " << row[0];

    PreloadManager manager;
    EXPECT_EQ(manager.GetThreadPriority(), kBelowNormalPriority);
    EXPECT_FALSE(manager.IsThreadRunning());
}

TEST(PreloadManagerTest, OperationsArePerformedByPriorityAndIntegratedInThatOrder)
{
    EventLog log;
    {
        PreloadManager manager;
        PreloadOperation* low = Op(log, "low", 0);
        PreloadOperation* high = Op(log, "high", 5);
        PreloadOperation* middle = Op(log, "middle", 2);
        high->SetCompletionCallback(&Completed, &CleanedUp, &log, 0);
        // Queued before the thread exists: the first update starts it and the loading
        // thread then picks by priority.
        manager.AddToQueue(low);
        manager.AddToQueue(high);
        manager.AddToQueue(middle);
        EXPECT_EQ(low->GetRefCount(), 2);
        EXPECT_TRUE(manager.IsLoadingOrQueued());

        manager.WaitForAllAsyncOperationsToComplete();
        EXPECT_FALSE(manager.IsLoadingOrQueued());
        EXPECT_TRUE(low->IsDone());
        EXPECT_TRUE(high->IsDone());
        EXPECT_EQ(high->GetState(), PreloadOperation::kIntegrated);
        EXPECT_FLOAT_EQ(high->GetProgress(), 1.0f);
        EXPECT_EQ(low->GetRefCount(), 1) << "the manager released its reference";
        // The wait restores the priority it raised.
        EXPECT_EQ(manager.GetThreadPriority(), kBelowNormalPriority);

        std::vector<std::string> performs, integrations;
        for (const std::string& event : log.Snapshot())
        {
            if (event.rfind("perform ", 0) == 0)
                performs.push_back(event.substr(8));
            if (event.rfind("integrate ", 0) == 0)
                integrations.push_back(event.substr(10));
        }
        // The thread may take "low" before the other two were queued only if it ran before
        // they were added; it starts at the first update, after all three were queued.
        EXPECT_EQ(performs, (std::vector<std::string>{"high", "middle", "low"}));
        EXPECT_EQ(integrations, performs);
        const std::vector<std::string> events = log.Snapshot();
        auto at = [&](const std::string& e)
        { return std::find(events.begin(), events.end(), e) - events.begin(); };
        EXPECT_LT(at("integrate high"), at("completed"));
        EXPECT_EQ(at("completed") + 1, at("cleanup"));
        low->Release();
        high->Release();
        middle->Release();
    }
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), std::string("delete low")), 1);
}

TEST(PreloadManagerTest, SceneActivationHoldsIntegrationOfLaterOperationsToo)
{
    EventLog log;
    PreloadManager manager;
    auto* scene = static_cast<RecordingOperation*>(Op(log, "scene", 0));
    PreloadOperation* after = Op(log, "after", 0);
    scene->m_AllowActivation = false;
    manager.AddToQueue(scene);
    manager.AddToQueue(after);

    // Frames go by: both get performed, neither integrates while the first waits.
    for (int frame = 0; frame < 200 && after->GetState() != PreloadOperation::kPerformed; ++frame)
    {
        manager.UpdatePreloading();
        Thread::Sleep(0.005);
    }
    manager.UpdatePreloading();
    EXPECT_EQ(scene->GetState(), PreloadOperation::kPerformed);
    EXPECT_EQ(after->GetState(), PreloadOperation::kPerformed);
    EXPECT_FALSE(scene->IsDone());
    EXPECT_FALSE(after->IsDone());

    scene->m_AllowActivation = true;
    manager.UpdatePreloading();
    EXPECT_TRUE(scene->IsDone());
    EXPECT_TRUE(after->IsDone()) << "the second integrates within the same budget";
    scene->Release();
    after->Release();
}

TEST(PreloadManagerTest, MustCompleteNextFrameFinishesEverythingInOneUpdate)
{
    EventLog log;
    PreloadManager manager;
    auto* urgent = static_cast<RecordingOperation*>(Op(log, "urgent", 0));
    urgent->m_MustComplete = true;
    urgent->m_AllowActivation = false; // the synchronous completion ignores the switch
    manager.AddToQueue(urgent);
    manager.UpdatePreloading();
    EXPECT_TRUE(urgent->IsDone());
    urgent->Release();
}

TEST(PreloadManagerTest, StopDropsQueuedOperationsWithTheirCleanupAndTheManagerRestarts)
{
    EventLog log;
    PreloadManager manager;
    PreloadOperation* queued = Op(log, "queued", 0);
    queued->SetCompletionCallback(&Completed, &CleanedUp, &log, 0);
    manager.AddToQueue(queued);
    // No update ran: the thread never started, the operation is still queued.
    manager.Stop();
    EXPECT_FALSE(manager.IsLoadingOrQueued());
    EXPECT_EQ(queued->GetState(), PreloadOperation::kQueued);
    EXPECT_EQ(queued->GetRefCount(), 1);
    const std::vector<std::string> events = log.Snapshot();
    EXPECT_EQ(std::count(events.begin(), events.end(), std::string("cleanup")), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), std::string("completed")), 0);
    queued->Release();

    // Used again after the stop: a new thread performs the next operation.
    PreloadOperation* next = Op(log, "next", 0);
    manager.AddToQueue(next);
    manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(next->IsDone());
    next->Release();
    manager.Stop();
    EXPECT_FALSE(manager.IsThreadRunning());
}

TEST(PreloadManagerTest, TheGlobalManagerIsCreatedOnFirstUseAndReleased)
{
    ReleasePreloadManager();
    EXPECT_EQ(GetPreloadManagerPtr(), nullptr);
    StopPreloadManager(); // nothing to stop
    PreloadManager& manager = GetPreloadManager();
    EXPECT_EQ(GetPreloadManagerPtr(), &manager);
    AsyncOperation* unload = QueueUnloadUnusedAssets(true);
    EXPECT_EQ(unload->GetRefCount(), 2);
    manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(unload->IsDone());
    EXPECT_FLOAT_EQ(unload->GetProgress(), 1.0f);
    unload->Release();
    ReleasePreloadManager();
    EXPECT_EQ(GetPreloadManagerPtr(), nullptr);
}

TEST(PreloadManagerTest, MoreOperationsThanTheOldSemaphoreMaximumAreAllPerformedAndIntegrated)
{
    // 300 operations queued before the first update: every one wakes the loading thread once.
    EventLog log;
    PreloadManager manager;
    std::vector<PreloadOperation*> operations;
    for (int i = 0; i < 300; ++i)
    {
        operations.push_back(Op(log, "bulk", 0));
        manager.AddToQueue(operations.back());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (manager.IsLoadingOrQueued() && std::chrono::steady_clock::now() < deadline)
    {
        manager.UpdatePreloading();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(manager.IsLoadingOrQueued());
    int done = 0;
    for (PreloadOperation* operation : operations)
    {
        done += operation->IsDone() ? 1 : 0;
        EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    }
    EXPECT_EQ(done, 300);
    const std::vector<std::string> events = log.Snapshot();
    EXPECT_EQ(std::count(events.begin(), events.end(), std::string("integrate bulk")), 300);
    manager.Stop();
    for (PreloadOperation* operation : operations)
        operation->Release();
}

namespace
{
// Writes its progress many times on the loading thread while the main thread reads it.
class ProgressWritingOperation : public PreloadOperation
{
public:
    void Perform() override
    {
        for (int i = 1; i <= 20000; ++i)
            SetProgress(static_cast<float>(i) / 20000.0f);
    }
};
} // namespace

TEST(PreloadManagerTest, ProgressIsReadWhileTheLoadingThreadWritesIt)
{
    PreloadManager manager;
    ProgressWritingOperation* operation = new ProgressWritingOperation();
    manager.AddToQueue(operation);
    float last = 0.0f;
    bool monotonic = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!operation->IsDone() && std::chrono::steady_clock::now() < deadline)
    {
        const float progress = operation->GetProgress();
        monotonic = monotonic && progress >= last && progress <= 1.0f;
        last = progress;
        manager.UpdatePreloading();
    }
    EXPECT_TRUE(operation->IsDone());
    EXPECT_TRUE(monotonic);
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    manager.Stop();
    operation->Release();
}

namespace
{
// Performs only once the main thread has looked at it (its time-sliced integration ran, which
// reads the state first): the main thread has then found nothing ready and waits, so the time
// to integration is the time the wait takes to notice the operation is ready.
// With sliceOnceMore it also asks for one more slice once it is performed, as a scene load does
// (it integrates at the step after the one that found it performed): the loading thread is idle
// by then and signals nothing more.
class PerformAfterMainThreadLookedOperation : public PreloadOperation
{
public:
    explicit PerformAfterMainThreadLookedOperation(bool sliceOnceMore = false)
        : m_SliceOnceMore(sliceOnceMore)
    {
    }
    void Perform() override
    {
        while (!m_Looked.load())
            std::this_thread::yield();
    }
    bool IntegrateTimeSliced(int) override
    {
        m_Looked.store(true);
        if (m_SliceOnceMore && !m_SlicedOnceMore && GetState() == kPerformed)
        {
            m_SlicedOnceMore = true;
            return false;
        }
        return true;
    }

private:
    const bool m_SliceOnceMore;
    bool m_SlicedOnceMore = false;
    std::atomic<bool> m_Looked{false};
};

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

TEST(PreloadManagerTest, SynchronousWaitsEndWhenTheLoadingThreadIsDoneNotAtTheNextPoll)
{
    // The manager's longest pause between integration attempts is made 20 s here: a wait that
    // sits the pause out takes that long, one that wakes with the loading thread takes a few
    // scheduler wake-ups, which even one busy processor gives well inside half of it (the
    // loading thread runs below normal priority, so a loaded machine can delay it by tens of
    // milliseconds; the 10 ms pause of the player is no measure of it).
    // Each round: one synchronous completion whose operation becomes ready only while the main
    // thread waits, then a stop of the running thread.
    const std::uint32_t pauseMs = 20000;
    const double wokenSeconds = 0.5 * pauseMs / 1000.0;
    const int rounds = 20;
    PreloadManager manager(pauseMs);
    for (int round = 0; round < rounds; ++round)
    {
        // Odd rounds: an operation that asks for one more slice once performed (a scene load).
        const bool sliceOnceMore = round % 2 == 1;
        auto* operation = new PerformAfterMainThreadLookedOperation(sliceOnceMore);
        manager.AddToQueue(operation);
        auto start = std::chrono::steady_clock::now();
        manager.WaitForAllAsyncOperationsToComplete();
        ASSERT_LT(SecondsSince(start), wokenSeconds)
            << "round " << round << (sliceOnceMore ? ", one more slice" : "");
        EXPECT_TRUE(operation->IsDone());
        EXPECT_FALSE(manager.IsLoadingOrQueued());
        EXPECT_EQ(operation->GetRefCount(), 1);
        operation->Release();

        ASSERT_TRUE(manager.IsThreadRunning());
        start = std::chrono::steady_clock::now();
        manager.Stop();
        ASSERT_LT(SecondsSince(start), wokenSeconds) << "round " << round;
        EXPECT_FALSE(manager.IsThreadRunning());
    }

    // Nothing queued: the wait and the stop return without waiting at all.
    for (int i = 0; i < rounds; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        manager.WaitForAllAsyncOperationsToComplete();
        manager.Stop();
        ASSERT_LT(SecondsSince(start), wokenSeconds) << "round " << i;
    }
    EXPECT_EQ(manager.GetThreadPriority(), kBelowNormalPriority);
}

#if !defined(ZELVA_TEST_SANITIZED_BUILD)
namespace
{
// The child's part: exits 0 when every operation was performed and integrated, with one failure
// of the loading thread logged.
[[noreturn]] void LoadWithoutRoomForTheLoadingThread()
{
    EventLog log;
    logcapture::ScopedCapture captured;
    PreloadManager manager;
    // Room for the heap's small growth, none for the loading thread's stack.
    if (!testlimits::LimitAddressSpaceToMappedPlus(64 * 1024))
        std::_Exit(90);
    std::vector<PreloadOperation*> operations;
    for (int i = 0; i < 5; ++i)
    {
        operations.push_back(Op(log, "op", 0));
        manager.AddToQueue(operations.back());
        // One update per operation, as frames would run them.
        manager.UpdatePreloading();
    }
    manager.WaitForAllAsyncOperationsToComplete();
    int failures = 0;
    for (const std::string& line : captured.Lines())
        failures += line == "Failed to create thread 'ZelvaPreload'." ? 1 : 0;
    int integrated = 0;
    for (PreloadOperation* operation : operations)
        integrated += operation->GetState() == PreloadOperation::kIntegrated ? 1 : 0;
    std::_Exit(integrated != 5 ? 91 : failures == 1 ? 0 : 100 + std::min(failures, 100));
}
} // namespace
#endif

// Without a loading thread (the system refused it) the main thread performs each operation, and
// the thread is asked for once, not again at every update.
TEST(PreloadManagerTest, ALoadingThreadTheSystemRefusesIsNotAskedForAgain)
{
#if defined(ZELVA_TEST_SANITIZED_BUILD)
    GTEST_SKIP() << "a sanitizer build reserves its shadow memory: an address-space limit cannot apply";
#else
    // A fresh process: a forked one would reuse the stacks of threads earlier tests joined.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LoadWithoutRoomForTheLoadingThread(), ::testing::ExitedWithCode(0), "");
#endif
}

namespace
{
// The waiting-thread work of the test below: answers true for each piece of work made available,
// counting it, false when none is left.
std::atomic<int> s_WorkAvailable{0};
std::atomic<int> s_WorkDone{0};
std::atomic<bool> s_WorkAfterIntegration{false};
std::atomic<bool> s_Integrated{false};
bool DoOnePieceOfWork()
{
    if (s_Integrated.load())
        s_WorkAfterIntegration.store(true);
    int available = s_WorkAvailable.load();
    while (available > 0 && !s_WorkAvailable.compare_exchange_weak(available, available - 1))
    {
    }
    if (available <= 0)
        return false;
    s_WorkDone.fetch_add(1);
    return true;
}

// Makes work available while it is performed, wakes the waiting thread for it, and ends once
// the waiting thread has done it (or after 10 s: the test then fails on the count).
class WorkWhilePerformingOperation : public PreloadOperation
{
public:
    WorkWhilePerformingOperation(PreloadManager& manager, int pieces) : m_Manager(manager), m_Pieces(pieces)
    {
    }
    void Perform() override
    {
        s_WorkAvailable.store(m_Pieces);
        m_Manager.WakeWaitingThread();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (s_WorkDone.load() < m_Pieces && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    void IntegrateMainThread() override
    {
        s_Integrated.store(true);
        m_Progress = 1.0f;
    }

private:
    PreloadManager& m_Manager;
    int m_Pieces;
};
} // namespace

TEST(PreloadManagerTest, ASynchronousWaitDoesTheWaitingThreadWorkWhileTheOperationIsPerformed)
{
    // A pause of 20 s: only the wake given with new work can end it within the operation's 10 s.
    PreloadManager manager(20000);
    PreloadManager::SetWaitingThreadWork(&DoOnePieceOfWork);
    for (int pieces : {1, 5})
    {
        SCOPED_TRACE(testing::Message() << pieces << " pieces");
        s_WorkAvailable.store(0);
        s_WorkDone.store(0);
        s_WorkAfterIntegration.store(false);
        s_Integrated.store(false);
        auto* operation = new WorkWhilePerformingOperation(manager, pieces);
        manager.AddToQueue(operation);
        const auto start = std::chrono::steady_clock::now();
        manager.WaitForAllAsyncOperationsToComplete();
        EXPECT_LT(SecondsSince(start), 10.0);
        EXPECT_EQ(s_WorkDone.load(), pieces);
        // Once the operation is performed the wait integrates it and ends.
        EXPECT_FALSE(s_WorkAfterIntegration.load());
        EXPECT_TRUE(operation->IsDone());
        operation->Release();
    }
    PreloadManager::SetWaitingThreadWork(nullptr);
    manager.Stop();
}
