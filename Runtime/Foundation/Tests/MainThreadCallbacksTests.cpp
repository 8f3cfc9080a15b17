/*
 * Checks how work is handed to the main thread, through queued callbacks and through jobs
 * scheduled at main-thread priority. Callbacks append labels to one shared list, so a test reads
 * back both what ran and in which order. Queuing just stores the work; it runs when the test calls
 * the matching execute function. The fixture empties the global queues around each test.
 */
#include "Runtime/Foundation/Threads/MainThreadCallbacks.h"

#include "Runtime/Foundation/Jobs/JobQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
// Labels in the order the callbacks ran. It has no lock: the worker thread below queues callbacks
// but never touches this list.
std::vector<std::string> g_Ran;

// userData must point to a null-terminated string. The text is copied into the list.
void Record(void* userData)
{
    g_Ran.push_back(static_cast<const char*>(userData));
}

void QueueAnother(void*)
{
    g_Ran.push_back("outer");
    // Queues from inside a running pass, so the pass must cope with its queue growing while it
    // works.
    QueueMainThreadCallback(&Record, const_cast<char*>("inner"));
}

class MainThreadCallbacksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The queues outlive a single test, so a leftover callback would otherwise add its label
        // to the next test's list.
        ClearMainThreadQueues();
        g_Ran.clear();
    }
    void TearDown() override { ClearMainThreadQueues(); }
};

TEST_F(MainThreadCallbacksTest, CallbacksFromOtherThreadsRunInOrderOnThePass)
{
    std::thread worker(
        []
        {
            QueueMainThreadCallback(&Record, const_cast<char*>("a"));
            QueueMainThreadCallback(&Record, const_cast<char*>("b"));
            QueueMainThreadCallback(nullptr, nullptr); // ignored
        });
    // Joining first guarantees that the worker's calls have finished before the pass starts, so
    // the expected order is fixed.
    worker.join();
    EXPECT_TRUE(g_Ran.empty());
    ExecuteMainThreadCallbacks();
    EXPECT_EQ(g_Ran, (std::vector<std::string>{"a", "b"}));
    // A second pass finds nothing, which shows that a callback is removed once it has run.
    ExecuteMainThreadCallbacks();
    EXPECT_EQ(g_Ran.size(), 2u);
}

TEST_F(MainThreadCallbacksTest, ACallbackQueuedDuringThePassWaitsForTheNextOne)
{
    QueueMainThreadCallback(&QueueAnother, nullptr);
    ExecuteMainThreadCallbacks();
    EXPECT_EQ(g_Ran, (std::vector<std::string>{"outer"}));
    ExecuteMainThreadCallbacks();
    EXPECT_EQ(g_Ran, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(MainThreadCallbacksTest, OneMainThreadGroupOfTheJobQueueRunsPerCall)
{
    EXPECT_FALSE(ExecuteMainThreadJob()) << "no queue: nothing to run";
    JobQueue* queue = CreateJobQueue(1);
    ASSERT_NE(queue, nullptr);
    const JobGroupID first = queue->ScheduleJob(&Record, const_cast<char*>("first"), JobGroupID(),
                                                JobQueue::kMainThreadJobQueuePriority);
    const JobGroupID second = queue->ScheduleJob(&Record, const_cast<char*>("second"), JobGroupID(),
                                                 JobQueue::kMainThreadJobQueuePriority);
    // Two groups are waiting, so the calls return true, true and then false, taking the groups in
    // the order they were scheduled.
    EXPECT_TRUE(ExecuteMainThreadJob());
    EXPECT_EQ(g_Ran, (std::vector<std::string>{"first"}));
    EXPECT_TRUE(ExecuteMainThreadJob());
    EXPECT_FALSE(ExecuteMainThreadJob());
    EXPECT_EQ(g_Ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(queue->HasJobGroupCompleted(first));
    EXPECT_TRUE(queue->HasJobGroupCompleted(second));
    CleanupJobsAndThreads();

    // Clearing drops queued callbacks unrun.
    QueueMainThreadCallback(&Record, const_cast<char*>("dropped"));
    ClearMainThreadQueues();
    ExecuteMainThreadCallbacks();
    // The count is still 2 from "first" and "second"; "dropped" was never recorded.
    EXPECT_EQ(g_Ran.size(), 2u);
}
} // namespace
