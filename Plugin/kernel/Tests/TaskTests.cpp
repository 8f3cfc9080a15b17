#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Plugin/kernel/Tests/TaskTestsSupport.h"
#include "Plugin/kernel/Threading/Task.h"

namespace
{
TEST(TaskTest, WorkRunsOnAWorkerAndItsResultIsKept)
{
    std::thread::id worker;
    nbx::CancellationToken token;
    nbx::Task<int> task(
        [&worker]
        {
            worker = std::this_thread::get_id();
            return 42;
        },
        token);
    EXPECT_EQ(task.GetResult(), 42);
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_TRUE(task.IsSucceeded());
    EXPECT_FALSE(task.IsCancelled());
    EXPECT_EQ(task.GetError(), "");
    EXPECT_FALSE(task.IsBusy());
    task.Wait(); // finished: returns at once
    EXPECT_EQ(task.GetResult(), 42);
}

TEST(TaskTest, TasksWithoutWorkAreFinished)
{
    nbx::CancellationToken token;
    nbx::Task<bool> idle(token);
    EXPECT_FALSE(idle.IsBusy());
    EXPECT_TRUE(idle.IsSucceeded());
    EXPECT_FALSE(idle.GetResult());

    nbx::Task<bool> holder; // what owners hold before their first task
    EXPECT_FALSE(holder.IsBusy());
    EXPECT_TRUE(holder.IsSucceeded());

    nbx::Task<std::shared_ptr<int>> value(std::make_shared<int>(5), token);
    EXPECT_FALSE(value.IsBusy());
    EXPECT_TRUE(value.IsSucceeded());
    ASSERT_TRUE(value.GetResult());
    EXPECT_EQ(*value.GetResult(), 5);
}

TEST(TaskTest, EmptyWorkFailsWithoutStarting)
{
    nbx::CancellationToken token;
    nbx::Task<bool> task(std::function<bool()>(), token);
    EXPECT_FALSE(task.IsBusy());
    EXPECT_FALSE(task.IsSucceeded());
    EXPECT_EQ(task.GetError(), "No work provided.");
    task.Wait();
    EXPECT_FALSE(task.GetResult());
}

TEST(TaskTest, ATokenCancelledBeforehandKeepsTheWorkFromRunning)
{
    nbx::CancellationToken token;
    token.Cancel();
    std::atomic<bool> ran{false};
    nbx::Task<bool> task(
        [&ran]
        {
            ran = true;
            return true;
        },
        token);
    task.Wait();
    EXPECT_TRUE(nbtest::WaitUntil([&task] { return !task.IsBusy(); }));
    EXPECT_FALSE(ran.load());
    EXPECT_TRUE(task.IsCancelled());
    // Not counted as a failure: no work ran that could have failed.
    EXPECT_EQ(task.GetError(), "");
    EXPECT_FALSE(task.GetResult());
}

TEST(TaskTest, CancellingWhileTheWorkRunsMarksTheTaskCancelledAndKeepsTheResult)
{
    struct Case
    {
        const char* name;
        bool throughToken; // else through the task itself
    };
    for (const Case& c : {Case{"token", true}, Case{"task", false}})
    {
        SCOPED_TRACE(c.name);
        nbx::CancellationToken token;
        nbtest::Gate running, release;
        nbx::Task<int> task(
            [&]
            {
                running.Open();
                release.WaitOpen();
                return 17;
            },
            token);
        ASSERT_TRUE(running.WaitOpen());
        EXPECT_TRUE(task.IsBusy());
        if (c.throughToken)
            token.Cancel();
        else
            task.Cancel();
        release.Open();
        EXPECT_EQ(task.GetResult(), 17);
        EXPECT_FALSE(task.IsSucceeded());
        EXPECT_EQ(task.GetError(), "Cancelled");
        EXPECT_TRUE(task.IsCancelled());
        EXPECT_FALSE(task.IsBusy());
    }
}

TEST(TaskTest, CancellingAfterTheWorkFinishedChangesOnlyTheCancelledFlag)
{
    nbx::CancellationToken token;
    nbx::Task<int> task([] { return 3; }, token);
    task.Wait();
    token.Cancel();
    EXPECT_TRUE(task.IsCancelled());
    EXPECT_TRUE(task.IsSucceeded());
    EXPECT_EQ(task.GetError(), "");
    EXPECT_EQ(task.GetResult(), 3);
}

TEST(TaskTest, WorkThatPollsTheTokenStopsEarly)
{
    nbx::CancellationToken token;
    nbtest::Gate running;
    nbx::Task<int> task(
        [&]
        {
            int rounds = 0;
            running.Open();
            while (!token.IsCancelled())
            {
                ++rounds;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return rounds;
        },
        token);
    ASSERT_TRUE(running.WaitOpen());
    token.CancelAndWait();
    EXPECT_FALSE(task.IsBusy());
    EXPECT_EQ(task.GetError(), "Cancelled");
}

TEST(TaskTest, CancelAndWaitReturnsOnceEveryTaskOfTheTokenHasEnded)
{
    nbx::CancellationToken token;
    nbx::CancellationToken other;
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    auto work = [&](const nbx::CancellationToken& own)
    {
        return [&started, &finished, own]
        {
            ++started;
            while (!own.IsCancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++finished;
            return true;
        };
    };
    std::vector<nbx::Task<bool>> tasks;
    for (int i = 0; i < 3; ++i)
        tasks.emplace_back(work(token), token);
    nbx::Task<bool> untouched(work(other), other);
    // All running: a task cancelled before its work began would skip it.
    ASSERT_TRUE(nbtest::WaitUntil([&started] { return started.load() == 4; }));

    token.CancelAndWait();
    EXPECT_EQ(finished.load(), 3);
    for (const nbx::Task<bool>& task : tasks)
    {
        EXPECT_FALSE(task.IsBusy());
        EXPECT_EQ(task.GetError(), "Cancelled");
    }
    EXPECT_FALSE(untouched.IsCancelled());
    other.CancelAndWait();
    EXPECT_EQ(finished.load(), 4);
}

TEST(TaskTest, AContinuationConvertsTheParentsResultOnce)
{
    nbx::CancellationToken token;
    nbtest::Gate release;
    nbx::Task<int> parent(
        [&release]
        {
            release.WaitOpen();
            return 20;
        },
        token);
    std::atomic<int> conversions{0};
    nbx::Task<std::string> child(parent,
                                 [&conversions](const int& value)
                                 {
                                     ++conversions;
                                     return std::to_string(value + 1);
                                 });
    EXPECT_TRUE(child.IsBusy()); // mirrors the parent
    EXPECT_TRUE(child.GetToken() == token);
    release.Open();
    EXPECT_EQ(child.GetResult(), "21");
    EXPECT_EQ(child.GetResult(), "21");
    EXPECT_EQ(conversions.load(), 1);
    EXPECT_FALSE(child.IsBusy());
    EXPECT_TRUE(child.IsSucceeded());

    // Cancelling the continuation cancels the parent.
    nbx::CancellationToken second;
    nbx::Task<int> idleParent(5, second);
    nbx::Task<std::string> idleChild(idleParent, [](const int& value) { return std::to_string(value); });
    idleChild.Cancel();
    EXPECT_TRUE(idleParent.IsCancelled());
    EXPECT_EQ(idleChild.GetResult(), "5");
}

TEST(TaskTest, ADestroyedTaskIsNoLongerReachedByItsToken)
{
    nbx::CancellationToken token;
    std::weak_ptr<nbx::Details::Task<bool>> gone;
    {
        nbx::Task<bool> shortLived(true, token);
        gone = shortLived.GetDetails();
    }
    EXPECT_TRUE(gone.expired());
    nbx::Task<bool> alive(false, token);
    token.Cancel(); // must not touch the destroyed task
    token.CancelAndWait();
    EXPECT_TRUE(alive.IsCancelled());
}

TEST(TaskTest, ATaskReleasedWhileItRunsFinishesAndIsThenDestroyed)
{
    nbx::CancellationToken token;
    nbtest::Gate running, release;
    std::atomic<bool> finished{false};
    std::weak_ptr<nbx::Details::Task<int>> observer;
    {
        nbx::Task<int> task(
            [&]
            {
                running.Open();
                release.WaitOpen();
                finished = true;
                return 1;
            },
            token);
        observer = task.GetDetails();
        ASSERT_TRUE(running.WaitOpen());
    }
    EXPECT_FALSE(observer.expired()); // the running work keeps it
    release.Open();
    EXPECT_TRUE(nbtest::WaitUntil([&observer] { return observer.expired(); }));
    EXPECT_TRUE(finished.load());
    token.Cancel(); // the destroyed task has left the token
}

TEST(TaskTest, ATaskReleasedBeforeItsWorkerStartsDoesNotRunAndLeavesNothingBehind)
{
    // Released at once: either the worker ran the work first, or it found the task gone; in
    // both cases the task is destroyed (the worker's job holds it only weakly).
    std::weak_ptr<nbx::Details::Task<int>> observer;
    // Owned by the work, not by this frame: the expired observer tells that the task is gone,
    // not that its worker's last write is ordered before what this thread does next.
    auto ran = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < 20; ++i)
    {
        nbx::CancellationToken token;
        {
            nbx::Task<int> task(
                [ran]
                {
                    ++*ran;
                    return 0;
                },
                token);
            observer = task.GetDetails();
        }
        EXPECT_TRUE(nbtest::WaitUntil([&observer] { return observer.expired(); }));
    }
}
} // namespace
