#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Plugin/kernel/Tests/HostTestsSupport.h"
#include "Plugin/kernel/Tests/TaskTestsSupport.h"
#include "Plugin/kernel/Threading/AsyncTask.h"

using nbprv::AsyncTask;
using nbprv::IAsyncTask;

namespace
{
std::vector<std::string> ErrorsOf(const nbtest::LogCapture& log, const std::string& function)
{
    std::vector<std::string> errors;
    for (const nbtest::LogRecord& record : log.Records())
        if (record.kind == 'e' && record.function == function)
            errors.push_back(record.message);
    return errors;
}

TEST(AsyncTaskTest, RunsTheJobAndThenTheCompletionOnOneWorkerThread)
{
    std::thread::id jobThread, completionThread;
    std::shared_ptr<IAsyncTask> seenByJob, seenByCompletion;
    int valueInJob = -1;
    std::shared_ptr<IAsyncTask> task = AsyncTask::Create(
        [&](const std::shared_ptr<IAsyncTask>& self)
        {
            jobThread = std::this_thread::get_id();
            seenByJob = self;
            valueInJob = self->GetUserValue();
        },
        [&](const std::shared_ptr<IAsyncTask>& self)
        {
            completionThread = std::this_thread::get_id();
            seenByCompletion = self;
        },
        7);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->GetUserValue(), 7);
    EXPECT_FALSE(task->IsBusy());
    ASSERT_TRUE(task->RunAsync(3));
    task->Wait();
    EXPECT_FALSE(task->IsBusy());
    EXPECT_EQ(valueInJob, 3); // the run's own user value replaces the one given at creation
    EXPECT_EQ(task->GetUserValue(), 3);
    EXPECT_EQ(seenByJob, task);
    EXPECT_EQ(seenByCompletion, task);
    EXPECT_NE(jobThread, std::this_thread::get_id());
    EXPECT_EQ(jobThread, completionThread);
}

TEST(AsyncTaskTest, ATaskRunsOnceAndASecondRunIsRefusedWithARecord)
{
    nbtest::LogCapture log;
    std::atomic<int> runs{0};
    std::shared_ptr<IAsyncTask> task =
        AsyncTask::Create([&runs](const std::shared_ptr<IAsyncTask>&) { ++runs; }, 0);
    ASSERT_TRUE(task->RunAsync(0));
    task->Wait();
    EXPECT_FALSE(task->RunAsync(0));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(ErrorsOf(log, "nbprv::AsyncTask::RunAsync"),
              std::vector<std::string>{"Failed to run async task. Task is already running."});
}

TEST(AsyncTaskTest, OfTwoConcurrentRunsOnlyOneStarts)
{
    for (int round = 0; round < 20; ++round)
    {
        nbtest::LogCapture log;
        std::atomic<int> runs{0};
        std::shared_ptr<IAsyncTask> task =
            AsyncTask::Create([&runs](const std::shared_ptr<IAsyncTask>&) { ++runs; }, 0);
        std::atomic<int> accepted{0};
        std::thread a([&] { accepted += task->RunAsync(0) ? 1 : 0; });
        std::thread b([&] { accepted += task->RunAsync(0) ? 1 : 0; });
        a.join();
        b.join();
        task->Wait();
        EXPECT_EQ(accepted.load(), 1);
        EXPECT_EQ(runs.load(), 1);
        EXPECT_EQ(ErrorsOf(log, "nbprv::AsyncTask::RunAsync").size(), 1u);
    }
}

TEST(AsyncTaskTest, WithoutAJobRunAsyncFailsSilentlyAndTheTaskCanStillRun)
{
    nbtest::LogCapture log;
    std::shared_ptr<IAsyncTask> task = AsyncTask::Create();
    EXPECT_FALSE(task->RunAsync(5));
    EXPECT_EQ(task->GetUserValue(), 0);
    EXPECT_TRUE(log.Records().empty());

    std::atomic<bool> ran{false};
    task->SetWork([&ran](const std::shared_ptr<IAsyncTask>&) { ran = true; });
    ASSERT_TRUE(task->RunAsync(0));
    task->Wait();
    EXPECT_TRUE(ran.load());
}

TEST(AsyncTaskTest, SettersHaveNoEffectOnceStarted)
{
    nbtest::Gate release;
    std::atomic<int> ranWork{0};
    std::shared_ptr<IAsyncTask> task = AsyncTask::Create();
    task->SetWork(
        [&](const std::shared_ptr<IAsyncTask>&)
        {
            ++ranWork;
            release.WaitOpen();
        });
    ASSERT_TRUE(task->RunAsync(1));

    std::atomic<bool> replacedRan{false};
    // While the job runs, and again after it finished.
    for (int round = 0; round < 2; ++round)
    {
        task->SetWork([&replacedRan](const std::shared_ptr<IAsyncTask>&) { replacedRan = true; });
        task->SetCompletion([&replacedRan](const std::shared_ptr<IAsyncTask>&) { replacedRan = true; });
        task->SetCancelable(true);
        task->SetUserValue(99);
        EXPECT_FALSE(task->IsCancelable());
        EXPECT_EQ(task->GetUserValue(), 1);
        release.Open();
        task->Wait();
    }
    EXPECT_FALSE(task->RunAsync(0));
    EXPECT_EQ(ranWork.load(), 1);
    EXPECT_FALSE(replacedRan.load());
}

TEST(AsyncTaskTest, CancelRaisesTheRequestOnlyForAStartedCancelableTask)
{
    struct Case
    {
        const char* name;
        bool cancelable;
        bool start;
        bool requested;
    };
    const Case cases[] = {
        {"never started", true, false, false},
        {"not cancelable", false, true, false},
        {"started and cancelable", true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        nbtest::Gate release;
        std::shared_ptr<IAsyncTask> task =
            AsyncTask::Create([&release](const std::shared_ptr<IAsyncTask>&) { release.WaitOpen(); }, 0);
        task->SetCancelable(c.cancelable);
        if (c.start)
        {
            ASSERT_TRUE(task->RunAsync(0));
        }
        task->Cancel();
        EXPECT_EQ(task->IsCancelRequested(), c.requested);
        release.Open();
        task->Wait();
    }
}

TEST(AsyncTaskTest, AJobThatPollsTheRequestStopsAfterCancel)
{
    std::atomic<int> rounds{0};
    nbtest::Gate running;
    std::shared_ptr<IAsyncTask> task = AsyncTask::Create();
    task->SetWork(
        [&](const std::shared_ptr<IAsyncTask>& self)
        {
            running.Open();
            while (!self->IsCancelRequested())
            {
                ++rounds;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    task->SetCancelable(true);
    ASSERT_TRUE(task->RunAsync(0));
    ASSERT_TRUE(running.WaitOpen());
    task->Cancel();
    task->Wait();
    EXPECT_FALSE(task->IsBusy());
    EXPECT_TRUE(task->IsCancelRequested());
}

TEST(AsyncTaskTest, BusyUntilTheCompletionHasReturnedAndWaitCoversBoth)
{
    nbtest::Gate jobRunning, releaseJob, completionRunning, releaseCompletion;
    std::atomic<bool> completionDone{false};
    std::shared_ptr<IAsyncTask> task = AsyncTask::Create(
        [&](const std::shared_ptr<IAsyncTask>&)
        {
            jobRunning.Open();
            releaseJob.WaitOpen();
        },
        [&](const std::shared_ptr<IAsyncTask>&)
        {
            completionRunning.Open();
            releaseCompletion.WaitOpen();
            completionDone = true;
        },
        0);
    EXPECT_FALSE(task->IsBusy());
    task->Wait(); // not busy: returns at once
    ASSERT_TRUE(task->RunAsync(0));
    ASSERT_TRUE(jobRunning.WaitOpen());
    EXPECT_TRUE(task->IsBusy());

    // Two waiters, one while the job runs and one while the completion runs: each must find
    // the completion done when its Wait returns, whenever that is.
    std::atomic<bool> doneWhenFirstWaitReturned{false}, doneWhenSecondWaitReturned{false};
    std::thread first(
        [&]
        {
            task->Wait();
            doneWhenFirstWaitReturned = completionDone.load();
        });
    releaseJob.Open();
    ASSERT_TRUE(completionRunning.WaitOpen());
    EXPECT_TRUE(task->IsBusy()); // the job has returned, the completion still runs
    std::thread second(
        [&]
        {
            task->Wait();
            doneWhenSecondWaitReturned = completionDone.load();
        });
    releaseCompletion.Open();
    first.join();
    second.join();
    EXPECT_TRUE(doneWhenFirstWaitReturned.load());
    EXPECT_TRUE(doneWhenSecondWaitReturned.load());
    EXPECT_FALSE(task->IsBusy());
}

TEST(AsyncTaskTest, WhatTheCompletionWroteIsSeenOnceTheTaskIsNotBusy)
{
    // Polling IsBusy instead of calling Wait: the flag clears only after the completion, so a
    // poller that sees it clear may read the completion's result without a lock of its own.
    for (int round = 0; round < 50; ++round)
    {
        int result = 0; // plain on purpose: the task's lock is what orders the two threads
        std::shared_ptr<IAsyncTask> task =
            AsyncTask::Create([](const std::shared_ptr<IAsyncTask>&) {},
                              [&result](const std::shared_ptr<IAsyncTask>&) { result = 42; }, 0);
        ASSERT_TRUE(task->RunAsync(0));
        ASSERT_TRUE(nbtest::WaitUntil([&task] { return !task->IsBusy(); }));
        EXPECT_EQ(result, 42) << "round " << round;
    }
}

TEST(AsyncTaskTest, AJobThatThrowsStaysBusyUntilWaitWhichSkipsTheCompletion)
{
    nbtest::LogCapture log;
    std::atomic<bool> completionRan{false};
    std::shared_ptr<IAsyncTask> task =
        AsyncTask::Create([](const std::shared_ptr<IAsyncTask>&) { throw std::runtime_error("job broke"); },
                          [&completionRan](const std::shared_ptr<IAsyncTask>&) { completionRan = true; }, 0);
    ASSERT_TRUE(task->RunAsync(0));
    ASSERT_TRUE(nbtest::WaitUntil([&log] { return !ErrorsOf(log, "SafeThreadProc").empty(); }));
    EXPECT_EQ(ErrorsOf(log, "SafeThreadProc"),
              std::vector<std::string>{"Thread failed with error: job broke"});
    EXPECT_TRUE(task->IsBusy());
    task->Wait();
    EXPECT_FALSE(task->IsBusy());
    EXPECT_FALSE(completionRan.load());
}

TEST(AsyncTaskTest, WaitingWhileTheJobThrowsDoesNotHang)
{
    nbtest::LogCapture log;
    nbtest::Gate waiting;
    std::shared_ptr<IAsyncTask> task = AsyncTask::Create(
        [&waiting](const std::shared_ptr<IAsyncTask>&)
        {
            waiting.WaitOpen();
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // let the owner block
            throw std::runtime_error("late failure");
        },
        0);
    ASSERT_TRUE(task->RunAsync(0));
    waiting.Open();
    task->Wait();
    EXPECT_FALSE(task->IsBusy());
}

TEST(AsyncTaskTest, WaitFromTheJobItselfReturns)
{
    std::atomic<bool> returned{false};
    std::shared_ptr<IAsyncTask> task = AsyncTask::Create(
        [&returned](const std::shared_ptr<IAsyncTask>& self)
        {
            self->Wait();
            returned = true;
        },
        0);
    ASSERT_TRUE(task->RunAsync(0));
    task->Wait();
    EXPECT_TRUE(returned.load());
}

TEST(AsyncTaskTest, ATaskReleasedByItsOwnerFinishesItsRunAndIsThenDestroyed)
{
    nbtest::Gate release;
    std::atomic<bool> completed{false};
    std::weak_ptr<IAsyncTask> observer;
    {
        std::shared_ptr<IAsyncTask> task =
            AsyncTask::Create([&release](const std::shared_ptr<IAsyncTask>&) { release.WaitOpen(); },
                              [&completed](const std::shared_ptr<IAsyncTask>&) { completed = true; }, 0);
        observer = task;
        ASSERT_TRUE(task->RunAsync(0));
    }
    EXPECT_FALSE(observer.expired()); // the worker holds it while it runs
    release.Open();
    EXPECT_TRUE(nbtest::WaitUntil([&observer] { return observer.expired(); }));
    EXPECT_TRUE(completed.load());
}

TEST(AsyncTaskTest, AnUnstartedTaskHoldsNoReferenceToItself)
{
    std::weak_ptr<IAsyncTask> observer;
    {
        std::shared_ptr<IAsyncTask> task = AsyncTask::Create([](const std::shared_ptr<IAsyncTask>&) {}, 0);
        observer = task;
    }
    EXPECT_TRUE(observer.expired());
}
} // namespace
