#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Foundation/Tests/AddressSpaceLimit.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Platform/Win32/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <sched.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <thread>
#include <vector>

// Times the running thread gave its processor up through sched_yield. The program's own
// definition takes the place of the C library's for every caller in this program (the queue's
// code included) and does what that one does.
thread_local unsigned t_SchedYields = 0;
extern "C" int sched_yield() noexcept
{
    ++t_SchedYields;
    return int(syscall(SYS_sched_yield));
}

namespace
{
// Spins until the condition holds or about five seconds passed; false on time-out.
template <typename Condition> bool SpinUntil(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class JobQueueTest : public ::testing::TestWithParam<unsigned>
{
protected:
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        m_Queue = std::make_unique<JobQueue>(GetParam(), -1, 3, "ZelvaWorker");
    }
    void TearDown() override { m_Queue.reset(); }

    std::unique_ptr<JobQueue> m_Queue;
};

struct Counter
{
    std::atomic<int> value{0};
};

void Increment(void* userData)
{
    static_cast<Counter*>(userData)->value.fetch_add(1);
}

// 64-bit layouts of the records: the pointer/tag word takes 16 bytes, so a queue node is
// four 8-byte words and a job record five.
TEST(JobQueueLayout, RecordSizesFor64Bit)
{
    EXPECT_EQ(sizeof(AtomicTaggedPointer), 16u);
    EXPECT_EQ(alignof(AtomicTaggedPointer), 16u);
    EXPECT_EQ(sizeof(AtomicStack), 16u);
    EXPECT_EQ(sizeof(AtomicNode), 32u);
    EXPECT_EQ(sizeof(JobInfo), 40u);
    EXPECT_EQ(sizeof(JobGroup), 80u);
    EXPECT_EQ(sizeof(JobGroupID), 16u);
}

TEST(AtomicContainers, StackTagChangesOnEveryChangeSoAReinsertedTopIsDetected)
{
    AtomicStack stack;
    AtomicStackNode a{}, b{};
    stack.Push(&b);
    stack.Push(&a);
    const std::uint64_t tagBefore = stack.GetTag();
    // Another thread pops a and pushes it back: same top, different tag.
    ASSERT_EQ(stack.Pop(), &a);
    stack.Push(&a);
    EXPECT_EQ(stack.GetTag(), tagBefore + 2);
    EXPECT_EQ(stack.PopAll(), &a);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.Pop(), nullptr);
}

TEST(AtomicContainers, QueueHandsPayloadsOutInOrderAndKeepsEmptyHead)
{
    AtomicNode nodes[4] = {};
    AtomicQueue queue(&nodes[0]);
    EXPECT_EQ(queue.Dequeue(), nullptr);
    EXPECT_EQ(queue.GetDummy(), &nodes[0]);
    int one = 1, two = 2, three = 3;
    nodes[1].data[0] = &one;
    nodes[2].data[0] = &two;
    nodes[3].data[0] = &three;
    queue.Enqueue(&nodes[1]);
    nodes[2].SetNext(&nodes[3]);
    queue.EnqueueAll(&nodes[2], &nodes[3]);
    std::vector<int> seen;
    while (AtomicNode* node = queue.Dequeue())
        seen.push_back(*static_cast<int*>(node->data[0]));
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    // The last dequeued node is now the dummy.
    EXPECT_EQ(queue.GetDummy(), &nodes[3]);
}

TEST_P(JobQueueTest, ForEachGroupCombinesOnceAfterAllJobsBeforeCompletion)
{
    struct Data
    {
        std::atomic<int> done{0};
        std::atomic<int> combines{0};
        std::atomic<int> doneAtCombine{-1};
        std::atomic<unsigned> indexMask{0};
    } data;
    JobGroupID id = m_Queue->ScheduleJobsForEach(
        [](void* user, unsigned index)
        {
            auto* d = static_cast<Data*>(user);
            SleepMs(1);
            d->indexMask.fetch_or(1u << index);
            d->done.fetch_add(1);
        },
        &data, 8,
        [](void* user)
        {
            auto* d = static_cast<Data*>(user);
            d->doneAtCombine.store(d->done.load());
            d->combines.fetch_add(1);
        },
        JobGroupID(), JobQueue::kNormalJobQueuePriority);
    ASSERT_FALSE(id.IsNull());
    // Whenever completion is visible, the combine function has already run.
    while (!JobQueue::HasJobGroupCompleted(id))
    {
        if (GetParam() == 0)
            m_Queue->WaitForJobGroup(id, false);
    }
    EXPECT_EQ(data.combines.load(), 1);
    EXPECT_EQ(data.doneAtCombine.load(), 8);
    EXPECT_EQ(data.indexMask.load(), 0xffu);
    m_Queue->WaitForJobGroup(id, false);
    EXPECT_EQ(data.combines.load(), 1);
}

TEST_P(JobQueueTest, DependentGroupRunsOnlyAfterItsDependencyAndChainsWait)
{
    struct Data
    {
        std::atomic<int> first{0};
        std::atomic<int> seenBySecond{-1};
        std::atomic<int> seenByThird{-1};
    } data;
    JobGroupID a = m_Queue->ScheduleJobsForEach(
        [](void* user, unsigned)
        {
            SleepMs(2);
            static_cast<Data*>(user)->first.fetch_add(1);
        },
        &data, 6, nullptr, JobGroupID(), JobQueue::kNormalJobQueuePriority);
    JobGroupID b = m_Queue->ScheduleJob(
        [](void* user)
        {
            auto* d = static_cast<Data*>(user);
            d->seenBySecond.store(d->first.load());
        },
        &data, a, JobQueue::kNormalJobQueuePriority);
    JobGroupID c = m_Queue->ScheduleJob(
        [](void* user)
        {
            auto* d = static_cast<Data*>(user);
            d->seenByThird.store(d->seenBySecond.load());
        },
        &data, b, JobQueue::kHighJobQueuePriority);
    m_Queue->WaitForJobGroup(c, false);
    EXPECT_EQ(data.seenBySecond.load(), 6);
    EXPECT_EQ(data.seenByThird.load(), 6);
    EXPECT_TRUE(JobQueue::HasJobGroupCompleted(a));
    EXPECT_TRUE(JobQueue::HasJobGroupCompleted(b));
}

TEST_P(JobQueueTest, StaleIDOfARecycledGroupReadsCompleted)
{
    Counter counter;
    JobGroupID old = m_Queue->ScheduleJob(&Increment, &counter, JobGroupID(), 0);
    m_Queue->WaitForJobGroup(old, false);
    ASSERT_TRUE(SpinUntil([&] { return JobQueue::HasJobGroupCompleted(old); }));
    // Reuse groups until the old one comes back from the pool.
    for (int i = 0; i < 64; ++i)
    {
        JobGroup* group = m_Queue->CreateJob(&Increment, &counter, JobGroupID());
        EXPECT_TRUE(JobQueue::HasJobGroupCompleted(old));
        JobGroupID id = m_Queue->ScheduleGroup(group, 0);
        EXPECT_TRUE(JobQueue::HasJobGroupCompleted(old));
        m_Queue->WaitForJobGroup(id, false);
    }
    EXPECT_EQ(counter.value.load(), 65);
    EXPECT_TRUE(JobQueue::HasJobGroupCompleted(JobGroupID()));

    // The root group never completes, yet a dependency on it is no dependency and a wait
    // on it returns at once instead of hanging.
    const JobGroupID root = m_Queue->GetAnyJobGroupID();
    EXPECT_FALSE(JobQueue::HasJobGroupCompleted(root));
    m_Queue->WaitForJobGroup(root, false);
    JobGroupID afterRoot = m_Queue->ScheduleJob(&Increment, &counter, root, 0);
    m_Queue->WaitForJobGroup(afterRoot, false);
    EXPECT_EQ(counter.value.load(), 66);
}

TEST_P(JobQueueTest, JobThatSchedulesAndWaitsForJobsCompletes)
{
    struct Data
    {
        JobQueue* queue;
        Counter children;
    } data{m_Queue.get(), {}};
    JobGroupID parent = m_Queue->ScheduleJobsForEach(
        [](void* user, unsigned)
        {
            auto* d = static_cast<Data*>(user);
            JobGroupID child = d->queue->ScheduleJobsForEach(
                [](void* u, unsigned) { static_cast<Data*>(u)->children.value.fetch_add(1); }, d, 10, nullptr,
                JobGroupID(), 0);
            d->queue->WaitForJobGroup(child, false);
        },
        &data, 4, nullptr, JobGroupID(), 0);
    m_Queue->WaitForJobGroup(parent, false);
    EXPECT_EQ(data.children.value.load(), 40);
}

TEST_P(JobQueueTest, MainThreadGroupRunsOnlyOnTheMainThread)
{
    struct Data
    {
        std::atomic<int> runs{0};
        std::atomic<bool> onMain{false};
    } data;
    JobGroupID id = m_Queue->ScheduleJob(
        [](void* user)
        {
            auto* d = static_cast<Data*>(user);
            d->onMain.store(Thread::CurrentThreadIsMainThread());
            d->runs.fetch_add(1);
        },
        &data, JobGroupID(), JobQueue::kMainThreadJobQueuePriority);
    SleepMs(30);
    EXPECT_EQ(data.runs.load(), 0) << "a worker ran a main-thread group";
    EXPECT_FALSE(JobQueue::HasJobGroupCompleted(id));
    EXPECT_TRUE(m_Queue->ExecuteOneJobOnMainThread());
    EXPECT_EQ(data.runs.load(), 1);
    EXPECT_TRUE(data.onMain.load());
    EXPECT_TRUE(JobQueue::HasJobGroupCompleted(id));
    EXPECT_FALSE(m_Queue->ExecuteOneJobOnMainThread());

    // A main-thread wait on such a group runs it.
    JobGroupID second = m_Queue->ScheduleJob([](void* user) { static_cast<Data*>(user)->runs.fetch_add(1); },
                                             &data, JobGroupID(), JobQueue::kMainThreadJobQueuePriority);
    m_Queue->WaitForJobGroup(second, false);
    EXPECT_EQ(data.runs.load(), 2);
}

TEST_P(JobQueueTest, BatchChainRunsAfterScheduleGroups)
{
    Counter counter;
    JobGroup* first = m_Queue->CreateJobBatch(&Increment, &counter, JobGroupID(), nullptr);
    JobGroup* second = m_Queue->CreateJobBatch(&Increment, &counter, JobGroupID(), first);
    JobGroup* third = m_Queue->CreateForEachJobBatch([](void* u, unsigned) { Increment(u); }, &counter, 5,
                                                     nullptr, JobGroupID(), second);
    EXPECT_EQ(JobQueue::CountGroups(first, third), 3u);
    EXPECT_EQ(JobQueue::CountGroup(third), 5u);
    const JobGroupID ids[] = {JobQueue::GetJobGroupID(first), JobQueue::GetJobGroupID(second),
                              JobQueue::GetJobGroupID(third)};
    SleepMs(10);
    EXPECT_EQ(counter.value.load(), 0);
    m_Queue->ScheduleGroups(first, third);
    for (const JobGroupID& id : ids)
        m_Queue->WaitForJobGroup(id, false);
    EXPECT_EQ(counter.value.load(), 7);
}

// Records of finished groups are taken back from the pool in runs: a group larger than one
// run, a small one, and one larger than what is left in the pool (the rest newly allocated),
// all outstanding at once, each run every index exactly once.
TEST_P(JobQueueTest, GroupsTakingRecycledRecordsInRunsRunEveryIndexOnce)
{
    struct Hits
    {
        explicit Hits(unsigned count) : hits(count) {}
        std::vector<std::atomic<int>> hits;
    };
    auto hit = [](void* user, unsigned index) { static_cast<Hits*>(user)->hits[index].fetch_add(1); };
    auto countFaults = [](const Hits& h)
    {
        int faults = 0;
        for (const std::atomic<int>& value : h.hits)
            faults += value.load() != 1;
        return faults;
    };

    Hits warm(1000);
    m_Queue->WaitForJobGroup(m_Queue->ScheduleJobsForEach(hit, &warm, 1000, nullptr, JobGroupID(),
                                                          JobQueue::kNormalJobQueuePriority),
                             false);
    EXPECT_EQ(countFaults(warm), 0);

    for (int round = 0; round < 3; ++round)
    {
        std::vector<std::unique_ptr<Hits>> groups;
        std::vector<JobGroupID> ids;
        for (unsigned count : {300u, 20u, 1000u, 257u})
        {
            groups.push_back(std::make_unique<Hits>(count));
            ids.push_back(m_Queue->ScheduleJobsForEach(hit, groups.back().get(), count, nullptr, JobGroupID(),
                                                       round == 1 ? JobQueue::kHighJobQueuePriority
                                                                  : JobQueue::kNormalJobQueuePriority));
        }
        for (const JobGroupID& id : ids)
            m_Queue->WaitForJobGroup(id, false);
        for (size_t g = 0; g < groups.size(); ++g)
            EXPECT_EQ(countFaults(*groups[g]), 0) << "round " << round << ", group " << g;
    }
}

// For-each groups hand their jobs out in runs a thread takes whole; a thread that takes single
// jobs off the stack (ExecuteOneJob) splits such runs anywhere, and plain jobs lie between
// them. Every index still runs once, with its own group's data.
TEST_P(JobQueueTest, ForEachRunsTakenWholeOrOneJobAtATimeRunEveryIndexOnceWithTheirData)
{
    struct Hits
    {
        explicit Hits(unsigned count) : hits(count) {}
        std::vector<std::atomic<int>> hits;
    };
    auto hit = [](void* user, unsigned index) { static_cast<Hits*>(user)->hits[index].fetch_add(1); };
    Hits first(1000), second(500);
    Counter plain;
    std::vector<JobGroupID> ids;
    ids.push_back(m_Queue->ScheduleJobsForEach(hit, &first, 1000, nullptr, JobGroupID(),
                                               JobQueue::kHighJobQueuePriority));
    JobGroup* group = m_Queue->CreateGroup(64, JobGroupID());
    JobInfo* job = static_cast<JobInfo*>(group->jobsAndTag.pointer);
    for (; job != nullptr; job = static_cast<JobInfo*>(job->Next()))
    {
        job->function.plain = &Increment;
        job->userData = &plain;
    }
    ids.push_back(m_Queue->ScheduleGroup(group, JobQueue::kHighJobQueuePriority));
    ids.push_back(m_Queue->ScheduleJobsForEach(hit, &second, 500, nullptr, JobGroupID(),
                                               JobQueue::kHighJobQueuePriority));
    for (int i = 0; i < 200; ++i)
        m_Queue->ExecuteOneJob();
    for (const JobGroupID& id : ids)
        m_Queue->WaitForJobGroup(id, false);
    for (const Hits* hits : {&first, &second})
        for (size_t i = 0; i < hits->hits.size(); ++i)
            ASSERT_EQ(hits->hits[i].load(), 1)
                << (hits == &first ? "first" : "second") << " group, index " << i;
    EXPECT_EQ(plain.value.load(), 64);
}

// Groups of 16 jobs or more take their records as one block of a power-of-two class; sizes
// on both sides of the class edges, two of each outstanding at once (two blocks of a class),
// then the same again from the recycled blocks. Every index runs once.
TEST_P(JobQueueTest, GroupsOnBothSidesOfTheRecordBlockSizesRunEveryIndexOnce)
{
    struct Hits
    {
        explicit Hits(unsigned count) : hits(count) {}
        std::vector<std::atomic<int>> hits;
    };
    const struct
    {
        const char* name;
        unsigned jobs;
    } cases[] = {
        {"15: records one by one", 15},
        {"16: the smallest block", 16},
        {"17: the next class", 17},
        {"31", 31},
        {"32: a full block", 32},
        {"33", 33},
        {"1024", 1024},
        {"1025", 1025},
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            Hits first(c.jobs), second(c.jobs);
            auto hit = [](void* user, unsigned index)
            { static_cast<Hits*>(user)->hits.at(index).fetch_add(1); };
            const JobGroupID a = m_Queue->ScheduleJobsForEach(hit, &first, c.jobs, nullptr, JobGroupID(),
                                                              JobQueue::kNormalJobQueuePriority);
            const JobGroupID b = m_Queue->ScheduleJobsForEach(hit, &second, c.jobs, nullptr, JobGroupID(),
                                                              JobQueue::kHighJobQueuePriority);
            m_Queue->WaitForJobGroup(a, false);
            m_Queue->WaitForJobGroup(b, false);
            for (const Hits* hits : {&first, &second})
                for (unsigned i = 0; i < c.jobs; ++i)
                    ASSERT_EQ(hits->hits[i].load(), 1) << "round " << round << ", index " << i;
        }
}

INSTANTIATE_TEST_SUITE_P(WorkerCounts, JobQueueTest, ::testing::Values(0u, 1u, 3u));

TEST(JobQueueWorkers, JobsRunOnNamedWorkerThreads)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    JobQueue queue(2, -1, 3, "ZelvaWorker");
    ASSERT_EQ(queue.GetWorkerThreads().size(), 2u);
    for (Thread* thread : queue.GetWorkerThreads())
        EXPECT_STREQ(thread->GetName(), "ZelvaWorker");

    struct Data
    {
        std::atomic<bool> started{false};
        std::atomic<bool> release{false};
        std::atomic<bool> onMain{true};
        std::atomic<int> policy{-1};
        char systemName[32] = {};
    } data;
    // The job holds until the main thread lets it go, so the main thread cannot be the one
    // running it.
    JobGroupID id = queue.ScheduleJob(
        [](void* user)
        {
            auto* d = static_cast<Data*>(user);
            d->onMain.store(Thread::CurrentThreadIsMainThread());
            d->policy.store(sched_getscheduler(0));
            win32::GetCurrentThreadName(d->systemName, sizeof(d->systemName));
            d->started.store(true);
            while (!d->release.load())
                std::this_thread::yield();
        },
        &data, JobGroupID(), 0);
    ASSERT_TRUE(SpinUntil([&] { return data.started.load(); }));
    EXPECT_FALSE(data.onMain.load());
    EXPECT_STREQ(data.systemName, "ZelvaWorker");
    // Workers are of the batch scheduling class: a woken worker does not take the processor
    // from the thread that woke it (often the one that goes on to run the group's jobs too).
    EXPECT_EQ(data.policy.load(), SCHED_BATCH);
    EXPECT_FALSE(JobQueue::HasJobGroupCompleted(id));
    data.release.store(true);
    queue.WaitForJobGroup(id, false);
    EXPECT_TRUE(JobQueue::HasJobGroupCompleted(id));
}

TEST(JobQueueShutdown, DrainRunsEveryPendingJobBeforeTheWorkersLeave)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    Counter counter;
    {
        JobQueue queue(1, -1, 3, "ZelvaWorker");
        // The first job keeps the only worker busy while the rest queue up.
        queue.ScheduleJob([](void*) { SleepMs(20); }, nullptr, JobGroupID(), 0);
        for (int i = 0; i < 200; ++i)
            queue.ScheduleJob(&Increment, &counter, JobGroupID(), 0);
        queue.Shutdown(JobQueue::kShutdownDrain);
        EXPECT_EQ(counter.value.load(), 200);
        EXPECT_TRUE(queue.GetWorkerThreads().empty());
        // A second shutdown is ignored.
        queue.Shutdown(JobQueue::kShutdownImmediate);
    }
    EXPECT_EQ(counter.value.load(), 200);
}

TEST(JobQueueShutdown, ImmediateShutdownRunsMainThreadGroupsAndFreesUnrunWork)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    Counter normal, main;
    {
        // No workers: the normal groups stay queued and are dropped at the stop; their
        // records are freed (the address sanitizer's leak check sees it).
        JobQueue queue(0, -1, 3, "ZelvaWorker");
        for (int i = 0; i < 10; ++i)
            queue.ScheduleJobsForEach([](void* u, unsigned) { Increment(u); }, &normal, 3, nullptr,
                                      JobGroupID(), 0);
        queue.ScheduleJob(&Increment, &main, JobGroupID(), JobQueue::kMainThreadJobQueuePriority);
        queue.ScheduleJob(&Increment, &main, JobGroupID(), JobQueue::kMainThreadJobQueuePriority);
    }
    EXPECT_EQ(normal.value.load(), 0);
    EXPECT_EQ(main.value.load(), 2);
}

TEST(JobQueueShutdown, WithoutWorkersExecuteOneJobRunsQueuedGroupsOneAtATime)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    JobQueue queue(0, -1, 3, "ZelvaWorker");
    Counter counter;
    queue.ScheduleJob(&Increment, &counter, JobGroupID(), 0);
    queue.ScheduleJob(&Increment, &counter, JobGroupID(), 0);
    EXPECT_TRUE(queue.ExecuteOneJob());
    EXPECT_EQ(counter.value.load(), 1);
    EXPECT_TRUE(queue.ExecuteOneJob());
    EXPECT_EQ(counter.value.load(), 2);
    EXPECT_FALSE(queue.ExecuteOneJob());
}

TEST(JobQueueStress, ManySmallJobsFromSeveralThreads)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    JobQueue queue(3, -1, 3, "ZelvaWorker");
    Counter counter;
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::vector<std::thread> producers;
    std::atomic<int> orderFaults{0};
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back(
            [&, t]
            {
                struct Pair
                {
                    Counter* counter;
                    std::atomic<int> parts{0};
                    std::atomic<int>* faults;
                };
                for (int round = 0; round < kRounds; ++round)
                {
                    Pair pair{&counter, {}, &orderFaults};
                    JobGroupID parts = queue.ScheduleJobsForEach(
                        [](void* u, unsigned)
                        {
                            auto* p = static_cast<Pair*>(u);
                            p->parts.fetch_add(1);
                            p->counter->value.fetch_add(1);
                        },
                        &pair, 3, nullptr, JobGroupID(), (round + t) % 3 == 0 ? 1 : 2);
                    JobGroupID tail = queue.ScheduleJob(
                        [](void* u)
                        {
                            auto* p = static_cast<Pair*>(u);
                            if (p->parts.load() != 3)
                                p->faults->fetch_add(1);
                            p->counter->value.fetch_add(1);
                        },
                        &pair, parts, 2);
                    queue.WaitForJobGroup(tail, false);
                    queue.WaitForJobGroup(parts, false);
                }
            });
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_EQ(counter.value.load(), kThreads * kRounds * 4);
    EXPECT_EQ(orderFaults.load(), 0);
}

// Large groups make threads take runs of several jobs at once; groups of several producers
// share the stack, so runs stop where another group's jobs begin.
TEST(JobQueueStress, LargeGroupsFromSeveralThreadsRunEveryIndexOnceAndCombineLast)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    JobQueue queue(3, -1, 3, "ZelvaWorker");
    constexpr int kThreads = 3;
    constexpr int kRounds = 40;
    constexpr unsigned kJobs = 2000;
    struct Group
    {
        std::vector<std::atomic<int>> hits = std::vector<std::atomic<int>>(kJobs);
        std::atomic<unsigned> done{0};
        std::atomic<unsigned> doneAtCombine{0};
        std::atomic<int> combines{0};
        std::atomic<unsigned> doneSeenByTail{0};
    };
    std::atomic<int> faults{0};
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back(
            [&, t]
            {
                for (int round = 0; round < kRounds; ++round)
                {
                    Group group;
                    JobGroupID id = queue.ScheduleJobsForEach(
                        [](void* u, unsigned index)
                        {
                            auto* g = static_cast<Group*>(u);
                            g->hits[index].fetch_add(1);
                            g->done.fetch_add(1);
                        },
                        &group, kJobs,
                        [](void* u)
                        {
                            auto* g = static_cast<Group*>(u);
                            g->doneAtCombine.store(g->done.load());
                            g->combines.fetch_add(1);
                        },
                        JobGroupID(), (round + t) % 2 == 0 ? 1 : 2);
                    JobGroupID tail = queue.ScheduleJob(
                        [](void* u)
                        {
                            auto* g = static_cast<Group*>(u);
                            g->doneSeenByTail.store(g->done.load());
                        },
                        &group, id, 2);
                    queue.WaitForJobGroup(tail, false);
                    queue.WaitForJobGroup(id, false);
                    int bad = group.combines.load() != 1 || group.doneAtCombine.load() != kJobs ||
                              group.doneSeenByTail.load() != kJobs;
                    for (const std::atomic<int>& hit : group.hits)
                        bad += hit.load() != 1;
                    if (bad)
                        faults.fetch_add(1);
                }
            });
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_EQ(faults.load(), 0);
}

// Aborts the test program with a message when the scope is not left within the time given: a
// lost wake-up leaves a thread asleep for good, which this turns into a failure that names it.
class HangGuard
{
public:
    HangGuard(const char* what, std::chrono::seconds limit)
        : m_Watch(
              [this, what, limit]
              {
                  std::unique_lock<std::mutex> lock(m_Mutex);
                  if (!m_Done.wait_for(lock, limit, [this] { return m_Left; }))
                  {
                      std::fprintf(stderr, "hang: %s did not end within %d s\n", what, int(limit.count()));
                      std::abort();
                  }
              })
    {
    }
    ~HangGuard()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Left = true;
        }
        m_Done.notify_one();
        m_Watch.join();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    bool m_Left = false;
    std::thread m_Watch;
};

void BusyMicroseconds(unsigned us)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
    while (std::chrono::steady_clock::now() < end)
    {
    }
}

double CurrentThreadSeconds()
{
    return Thread::GetThreadRunningTime(Thread::GetCurrentThreadID());
}

// A thread held up in the middle of one of a group's jobs (as one that lost its processor on a
// busy machine) holds none of the group's other jobs: the waiter and the other workers run all of
// them meanwhile. The held job lets go only once every other job ran, so a job kept back with it
// (kept in hand while sleepers were woken, or taken with it) would hang the wait. The groups
// have at most four jobs per thread, which threads take one at a time (larger groups are taken in
// runs). One row per job held and way of scheduling; the waiter waits at once or after the group
// was taken.
TEST(JobQueueWaits, AJobHeldUpOnOneThreadHoldsNoneOfTheGroupsOtherJobs)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    constexpr unsigned kMaxJobs = 16;
    const struct
    {
        const char* name;
        unsigned workers;
        unsigned jobs;
        unsigned held;
        int priority;
        bool waitAfterStart;
    } cases[] = {
        {"first job, one worker, wait at once", 1, 8, 0, JobQueue::kNormalJobQueuePriority, false},
        {"first job, one worker, wait after a worker took the group", 1, 8, 0,
         JobQueue::kNormalJobQueuePriority, true},
        {"first job, three workers, wait after a worker took the group", 3, 16, 0,
         JobQueue::kNormalJobQueuePriority, true},
        {"a middle job, three workers", 3, 16, 7, JobQueue::kNormalJobQueuePriority, true},
        {"last job, three workers", 3, 16, 15, JobQueue::kNormalJobQueuePriority, true},
        {"high priority, first job, three workers", 3, 16, 0, JobQueue::kHighJobQueuePriority, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        JobQueue queue(c.workers, -1, 3, "ZelvaWorker");
        struct Data
        {
            unsigned jobs;
            unsigned held;
            std::atomic<unsigned> others{0};
            std::atomic<bool> heldStarted{false};
            std::atomic<int> runs[kMaxJobs] = {};
        } data;
        data.jobs = c.jobs;
        data.held = c.held;
        HangGuard guard("a group with one held-up job", std::chrono::seconds(20));
        JobGroupID id = queue.ScheduleJobsForEach(
            [](void* user, unsigned index)
            {
                auto* d = static_cast<Data*>(user);
                d->runs[index].fetch_add(1);
                if (index != d->held)
                {
                    d->others.fetch_add(1);
                    return;
                }
                d->heldStarted.store(true);
                while (d->others.load() < d->jobs - 1)
                    std::this_thread::yield();
            },
            &data, c.jobs, nullptr, JobGroupID(), c.priority);
        if (c.waitAfterStart)
            ASSERT_TRUE(SpinUntil([&] { return data.others.load() > 0 || data.heldStarted.load(); }));
        queue.WaitForJobGroup(id, false);
        EXPECT_TRUE(JobQueue::HasJobGroupCompleted(id));
        for (unsigned i = 0; i < c.jobs; ++i)
            EXPECT_EQ(data.runs[i].load(), 1) << "job " << i;
    }
}

// A worker held up in the first job of a run it took (larger groups are taken off the stack in
// runs of up to 32 jobs) holds none of the run's other jobs: the waiter claims those the worker
// has not begun. The second job to start (the head of the first marked run, on a worker, as the
// waiter waits only once it started) lets go only once every other job ran, so a run kept in
// the worker's hands would hang the wait. Every job runs once. One row per group size, worker
// count and way of scheduling.
TEST(JobQueueWaits, AWorkerHeldUpInARunHoldsNoneOfTheRunsOtherJobs)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    constexpr unsigned kMaxJobs = 1000;
    const struct
    {
        const char* name;
        unsigned workers;
        unsigned jobs;
        int priority;
    } cases[] = {
        {"400 jobs, one worker", 1, 400, JobQueue::kNormalJobQueuePriority},
        {"1000 jobs, one worker", 1, 1000, JobQueue::kNormalJobQueuePriority},
        {"1000 jobs, three workers", 3, 1000, JobQueue::kNormalJobQueuePriority},
        {"400 jobs, high priority, one worker", 1, 400, JobQueue::kHighJobQueuePriority},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        JobQueue queue(c.workers, -1, 3, "ZelvaWorker");
        struct Data
        {
            unsigned jobs;
            std::atomic<unsigned> starts{0};
            std::atomic<unsigned> others{0};
            std::atomic<bool> heldStarted{false};
            std::atomic<int> runs[kMaxJobs] = {};
        };
        auto data = std::make_unique<Data>();
        data->jobs = c.jobs;
        HangGuard guard("a group with a run held up on a worker", std::chrono::seconds(20));
        JobGroupID id = queue.ScheduleJobsForEach(
            [](void* user, unsigned index)
            {
                auto* d = static_cast<Data*>(user);
                d->runs[index].fetch_add(1);
                if (d->starts.fetch_add(1) != 1)
                {
                    d->others.fetch_add(1);
                    return;
                }
                d->heldStarted.store(true);
                while (d->others.load() < d->jobs - 1)
                    std::this_thread::yield();
            },
            data.get(), c.jobs, nullptr, JobGroupID(), c.priority);
        ASSERT_TRUE(SpinUntil([&] { return data->heldStarted.load(); }));
        queue.WaitForJobGroup(id, false);
        EXPECT_TRUE(JobQueue::HasJobGroupCompleted(id));
        for (unsigned i = 0; i < c.jobs; ++i)
            EXPECT_EQ(data->runs[i].load(), 1) << "job " << i;
    }
}

// A thread waiting for a group takes the group's jobs while there are any, then sleeps until
// the last one, running on a worker, ends: the wait lasts as long as that job, while the
// waiting thread's processor time stays a small part of it. The first job to start (never on
// the main thread, which waits only once it started) holds until the main thread sleeps on
// the group and then a further 60 ms. One row per way of waiting; the global queue starts its
// workers on first use.
TEST(JobQueueWaits, AWaitingThreadSleepsUntilTheLastJobEndsOnAWorker)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    enum Wait
    {
        kWaitForGroup,
        kSyncFence,
        kWaitRunningMainThreadGroups
    };
    const struct
    {
        const char* name;
        Wait wait;
        unsigned jobs;
        int priority;
    } cases[] = {
        {"one job", kWaitForGroup, 1, JobQueue::kNormalJobQueuePriority},
        {"for-each group of 40, the others short", kWaitForGroup, 40, JobQueue::kNormalJobQueuePriority},
        {"high-priority group of 3", kWaitForGroup, 3, JobQueue::kHighJobQueuePriority},
        {"fence", kSyncFence, 1, JobQueue::kNormalJobQueuePriority},
        // The long job also schedules a main-thread group and holds until it ran: the sleeping
        // main thread must wake for it.
        {"wait that runs main-thread groups", kWaitRunningMainThreadGroups, 1,
         JobQueue::kNormalJobQueuePriority},
    };
    CreateJobQueue(2);
    JobQueue* queue = GetJobQueue();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        struct Data
        {
            JobQueue* queue;
            bool scheduleMainThreadGroup;
            std::atomic<JobGroup*> group{nullptr};
            std::atomic<bool> longTaken{false};
            std::atomic<bool> started{false};
            std::atomic<bool> sawSleeper{false};
            std::atomic<bool> mainThreadGroupRan{false};
            std::atomic<bool> ranOnMain{false};
            std::atomic<int> done{0};
        } data;
        data.queue = queue;
        data.scheduleMainThreadGroup = c.wait == kWaitRunningMainThreadGroups;
        auto job = [](void* user, unsigned)
        {
            auto* d = static_cast<Data*>(user);
            if (!d->longTaken.exchange(true))
            {
                d->ranOnMain.store(Thread::CurrentThreadIsMainThread());
                d->started.store(true);
                JobGroup* group = nullptr;
                const bool slept = SpinUntil(
                    [&]
                    {
                        group = d->group.load();
                        return group != nullptr && (group->waitWord.load() & JobQueue::kWaiterMask) != 0;
                    });
                d->sawSleeper.store(slept);
                if (d->scheduleMainThreadGroup)
                {
                    d->queue->ScheduleJob([](void* u)
                                          { static_cast<Data*>(u)->mainThreadGroupRan.store(true); },
                                          d, JobGroupID(), JobQueue::kMainThreadJobQueuePriority);
                    SpinUntil([&] { return d->mainThreadGroupRan.load(); });
                }
                SleepMs(60);
            }
            d->done.fetch_add(1);
        };
        JobFence fence;
        JobGroupID id;
        if (c.wait == kSyncFence)
        {
            ScheduleJobForEachFence(fence, job, &data, c.jobs, nullptr, c.priority);
            id = fence.id;
        }
        else
            id = queue->ScheduleJobsForEach(job, &data, c.jobs, nullptr, JobGroupID(), c.priority);
        data.group.store(id.group);
        ASSERT_TRUE(SpinUntil([&] { return data.started.load(); }));
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = CurrentThreadSeconds();
        switch (c.wait)
        {
        case kWaitForGroup:
            queue->WaitForJobGroup(id, false);
            break;
        case kSyncFence:
            SyncFence(fence);
            break;
        case kWaitRunningMainThreadGroups:
            queue->WaitForJobGroup(id, true);
            break;
        }
        const double cpu = CurrentThreadSeconds() - cpuStart;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        EXPECT_TRUE(JobQueue::HasJobGroupCompleted(id));
        EXPECT_EQ(data.done.load(), int(c.jobs));
        EXPECT_FALSE(data.ranOnMain.load());
        EXPECT_TRUE(data.sawSleeper.load()) << "the waiting thread never slept on the group";
        EXPECT_GE(wall, 0.055);
        EXPECT_LT(cpu, 0.025) << "the waiting thread ran " << cpu << " s of a " << wall << " s wait";
        if (c.wait == kWaitRunningMainThreadGroups)
            EXPECT_TRUE(data.mainThreadGroupRan.load());
    }
    DestroyJobQueue();
}

// A thread waiting for jobs that run on other threads gives its processor up only by sleeping
// on the group, never by yielding it: on a machine busier than its processors a yield hands the
// processor to another program for a whole turn (and the scheduler counts the yield against the
// thread afterwards), while a job on a worker ends in microseconds and the wait that sleeps is
// woken by it. Every job but the first to start ends at once; that one holds until the waiter
// counts itself as sleeping on the group, so the waiter looks for its whole budget first. One
// row per group size; the waiter takes the jobs left to take.
TEST(JobQueueWaits, AWaiterForJobsRunningElsewhereSleepsWithoutYielding)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    const struct
    {
        const char* name;
        unsigned jobs;
    } cases[] = {{"one job", 1}, {"a group of 8", 8}, {"a group of 40", 40}};
    JobQueue queue(2, -1, 3, "ZelvaWorker");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        struct Data
        {
            std::atomic<JobGroup*> group{nullptr};
            std::atomic<bool> longTaken{false};
            std::atomic<bool> started{false};
            std::atomic<bool> sawSleeper{false};
            std::atomic<unsigned> done{0};
        } data;
        HangGuard guard("a wait for a job held on a worker", std::chrono::seconds(20));
        JobGroupID id = queue.ScheduleJobsForEach(
            [](void* user, unsigned)
            {
                auto* d = static_cast<Data*>(user);
                if (!d->longTaken.exchange(true))
                {
                    d->started.store(true);
                    d->sawSleeper.store(SpinUntil(
                        [&]
                        {
                            JobGroup* group = d->group.load();
                            return group != nullptr && (group->waitWord.load() & JobQueue::kWaiterMask) != 0;
                        }));
                }
                d->done.fetch_add(1);
            },
            &data, c.jobs, nullptr, JobGroupID(), JobQueue::kNormalJobQueuePriority);
        data.group.store(id.group);
        // The long job runs on a worker: the waiter only waits once it started. A worker can
        // start it while the worker that dequeued the group is still inside the dequeue's last
        // instructions (another worker pops the jobs as soon as they are on the stack), and a
        // waiter does yield while a dequeue is in progress: a dequeuer that lost its processor
        // there needs one to finish. That wait is not the one timed here, so the waiter starts
        // only once no dequeue is in progress; nothing else is queued, so none starts later.
        ASSERT_TRUE(SpinUntil([&] { return data.started.load(); }));
        ASSERT_TRUE(SpinUntil([&] { return queue.GetThreadsInDequeue() == 0; }));
        const unsigned yieldsBefore = t_SchedYields;
        queue.WaitForJobGroup(id, false);
        const unsigned yields = t_SchedYields - yieldsBefore;
        EXPECT_TRUE(JobQueue::HasJobGroupCompleted(id));
        EXPECT_EQ(data.done.load(), c.jobs);
        EXPECT_TRUE(data.sawSleeper.load()) << "the waiting thread never slept on the group";
        EXPECT_EQ(yields, 0u) << "the waiting thread yielded its processor while it waited";
    }
}

// A queue that starts its workers on first use starts none until work comes, then a worker
// for the first job (which runs there while nobody waits for it), and more as the work needs
// them at once: three jobs that only end once all three run together get three workers. The
// priority set before they started applies to them.
TEST(JobQueueWorkers, WorkersStartedOnFirstUseRunTheFirstJobsAndGrowWithTheWork)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    JobQueue queue(3, -1, 3, "ZelvaWorker", JobQueue::kStartWorkersOnFirstUse);
    EXPECT_EQ(queue.GetWorkerCount(), 3u);
    EXPECT_EQ(queue.GetStartedWorkerCount(), 0u);
    EXPECT_TRUE(queue.GetWorkerThreads().empty());
    queue.SetThreadPriority(kBelowNormalPriority);

    struct First
    {
        std::atomic<bool> ran{false};
        std::atomic<bool> onMain{true};
        char systemName[32] = {};
    } first;
    const JobGroupID firstID = queue.ScheduleJob(
        [](void* user)
        {
            auto* f = static_cast<First*>(user);
            f->onMain.store(Thread::CurrentThreadIsMainThread());
            win32::GetCurrentThreadName(f->systemName, sizeof(f->systemName));
            f->ran.store(true);
        },
        &first, JobGroupID(), JobQueue::kNormalJobQueuePriority);
    ASSERT_TRUE(SpinUntil([&] { return first.ran.load(); })) << "no worker ran the first job";
    EXPECT_FALSE(first.onMain.load());
    EXPECT_STREQ(first.systemName, "ZelvaWorker");
    EXPECT_GE(queue.GetStartedWorkerCount(), 1u);
    queue.WaitForJobGroup(firstID, false);

    struct Meeting
    {
        std::atomic<int> arrived{0};
        std::atomic<int> metAll{0};
    } meeting;
    const JobGroupID meetID = queue.ScheduleJobsForEach(
        [](void* user, unsigned)
        {
            auto* m = static_cast<Meeting*>(user);
            m->arrived.fetch_add(1);
            if (SpinUntil([&] { return m->arrived.load() == 3; }))
                m->metAll.fetch_add(1);
        },
        &meeting, 3, nullptr, JobGroupID(), JobQueue::kNormalJobQueuePriority);
    // The main thread does not take part: it waits only once all three met.
    EXPECT_TRUE(SpinUntil([&] { return meeting.metAll.load() == 3; }))
        << meeting.arrived.load() << " jobs ran at once";
    queue.WaitForJobGroup(meetID, false);
    EXPECT_EQ(queue.GetStartedWorkerCount(), 3u);
    ASSERT_EQ(queue.GetWorkerThreads().size(), 3u);
    for (Thread* thread : queue.GetWorkerThreads())
        EXPECT_EQ(thread->GetPriority(), kBelowNormalPriority);

    // A queue that is never used starts no worker and shuts down at once.
    JobQueue unused(4, -1, 3, "ZelvaWorker", JobQueue::kStartWorkersOnFirstUse);
    unused.Shutdown(JobQueue::kShutdownDrain);
    EXPECT_EQ(unused.GetStartedWorkerCount(), 0u);
}

// Sleeping workers are woken for every job that can run at once, however the jobs come: one
// group of as many jobs as there are workers, a chain of as many one-job groups scheduled in
// one go, or as many one-job groups scheduled one by one. Each job ends only once all of them
// run together, and the main thread takes no part (it waits only once they met).
constexpr unsigned kMeetingWorkers = 4;
struct Meeting
{
    std::atomic<unsigned> arrived{0};
    std::atomic<unsigned> met{0};
};
void Meet(void* user)
{
    auto* m = static_cast<Meeting*>(user);
    m->arrived.fetch_add(1);
    if (SpinUntil([&] { return m->arrived.load() == kMeetingWorkers; }))
        m->met.fetch_add(1);
}

TEST(JobQueueWorkers, SleepingWorkersAreAllWokenForJobsThatCanRunAtOnce)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    enum Kind
    {
        kOneGroup,
        kChain,
        kOneByOne
    };
    const struct
    {
        const char* name;
        Kind kind;
        int priority;
    } cases[] = {
        {"one group of four jobs", kOneGroup, JobQueue::kNormalJobQueuePriority},
        {"one high-priority group of four jobs", kOneGroup, JobQueue::kHighJobQueuePriority},
        {"a chain of four one-job groups", kChain, JobQueue::kNormalJobQueuePriority},
        {"four one-job groups one by one", kOneByOne, JobQueue::kNormalJobQueuePriority},
    };
    for (JobQueue::WorkerStart start : {JobQueue::kStartWorkersAtOnce, JobQueue::kStartWorkersOnFirstUse})
    {
        JobQueue queue(kMeetingWorkers, -1, 3, "ZelvaWorker", start);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            SleepMs(30); // the workers (once started) are asleep
            Meeting meeting;
            std::vector<JobGroupID> ids;
            switch (c.kind)
            {
            case kOneGroup:
                ids.push_back(queue.ScheduleJobsForEach([](void* u, unsigned) { Meet(u); }, &meeting,
                                                        kMeetingWorkers, nullptr, JobGroupID(), c.priority));
                break;
            case kChain:
            {
                JobGroup* first = queue.CreateJobBatch(&Meet, &meeting, JobGroupID(), nullptr);
                JobGroup* last = first;
                ids.push_back(JobQueue::GetJobGroupID(first));
                for (unsigned i = 1; i < kMeetingWorkers; ++i)
                {
                    last = queue.CreateJobBatch(&Meet, &meeting, JobGroupID(), last);
                    ids.push_back(JobQueue::GetJobGroupID(last));
                }
                queue.ScheduleGroups(first, last);
                break;
            }
            case kOneByOne:
                for (unsigned i = 0; i < kMeetingWorkers; ++i)
                    ids.push_back(queue.ScheduleJob(&Meet, &meeting, JobGroupID(), c.priority));
                break;
            }
            EXPECT_TRUE(SpinUntil([&] { return meeting.met.load() == kMeetingWorkers; }))
                << meeting.arrived.load() << " of " << kMeetingWorkers << " jobs ran at once";
            for (const JobGroupID& id : ids)
                queue.WaitForJobGroup(id, false);
        }
    }
}

// A job scheduled while a worker runs a job it found while still looking for work gets a worker
// of its own: the running worker is no longer looking and cannot take it. A run of small groups
// keeps both workers looking between them; a job that holds until the next one ran is
// scheduled right after the last, and once the other worker has fallen asleep, the releasing
// job, for which it must wake. The main thread takes no part (it only watches). A release that
// never came within a second is a fault.
TEST(JobQueueWorkers, AJobScheduledWhileAWorkerRunsTheJobItFoundLookingGetsAWorkerOfItsOwn)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    JobQueue queue(2, -1, 3, "ZelvaWorker");
    struct Data
    {
        std::atomic<bool> started{false};
        std::atomic<bool> released{false};
        std::atomic<bool> stuck{false};
    };
    int stuckRounds = 0;
    for (int round = 0; round < 20 && stuckRounds == 0; ++round)
    {
        for (int i = 0; i < 100; ++i)
            queue.WaitForJobGroup(
                queue.ScheduleJobsForEach([](void*, unsigned) {}, nullptr, 8, nullptr, JobGroupID(), 2),
                false);
        Data data;
        const JobGroupID holder = queue.ScheduleJob(
            [](void* u)
            {
                auto* d = static_cast<Data*>(u);
                d->started.store(true);
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
                while (!d->released.load())
                    if (std::chrono::steady_clock::now() > end)
                    {
                        d->stuck.store(true);
                        return;
                    }
            },
            &data, JobGroupID(), 2);
        ASSERT_TRUE(SpinUntil([&] { return data.started.load(); }));
        SleepMs(5); // the other worker's looks end
        const JobGroupID release = queue.ScheduleJob(
            [](void* u) { static_cast<Data*>(u)->released.store(true); }, &data, JobGroupID(), 2);
        ASSERT_TRUE(SpinUntil([&] { return JobQueue::HasJobGroupCompleted(holder); }));
        stuckRounds += data.stuck.load();
        queue.WaitForJobGroup(release, false);
    }
    EXPECT_EQ(stuckRounds, 0) << "the releasing job found no worker";
}

// A job nobody waits for runs only when a worker wakes for it. Jobs scheduled at random
// moments of the workers' idle spells (still looking, deciding to sleep, asleep) all run.
TEST(JobQueueStress, JobsScheduledAsWorkersFallAsleepRunWithoutAWait)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    for (JobQueue::WorkerStart start : {JobQueue::kStartWorkersAtOnce, JobQueue::kStartWorkersOnFirstUse})
    {
        JobQueue queue(2, -1, 3, "ZelvaWorker", start);
        std::mt19937 random(11);
        Counter counter;
        for (int round = 0; round < 1500; ++round)
        {
            const int priority =
                round % 3 == 0 ? JobQueue::kHighJobQueuePriority : JobQueue::kNormalJobQueuePriority;
            const JobGroupID id =
                round % 5 == 0 ? queue.ScheduleJobsForEach([](void* u, unsigned) { Increment(u); }, &counter,
                                                           20, nullptr, JobGroupID(), priority)
                               : queue.ScheduleJob(&Increment, &counter, JobGroupID(), priority);
            ASSERT_TRUE(SpinUntil([&] { return JobQueue::HasJobGroupCompleted(id); }))
                << "round " << round << ": no worker woke for the job";
            // Mostly gaps around the workers' looking time, now and then one long enough for
            // them to be asleep.
            BusyMicroseconds(round % 8 == 0 ? 1000 + random() % 2000 : random() % 80);
        }
        EXPECT_EQ(counter.value.load(), 1500 / 5 * 20 + (1500 - 1500 / 5));
    }
}

// Waiters sleep once their group's remaining jobs all run elsewhere and must be woken by the
// job that ends last (or by jobs put back on the stack). Several threads schedule groups of
// random sizes, whose jobs last from nothing to several times the waiters' looking time, with
// a dependent job each, and wait for them; every wait must end (and some of them slept, or the
// test proved nothing). In every eighth round the first job to start on a thread other than the
// waiting one lasts until the waiter sleeps on one of the two groups (the waiter runs the rest
// of the group, or finds the dependent job taken), however the threads are scheduled; a waiter
// that never slept would leave it at 100 ms and the count at none. Every job looks for a sleeper as it ends:
// a waiter may take any of the jobs itself, the first too (a dequeue puts them all on the stack).
TEST(JobQueueStress, WaitersThatSleepOnGroupsAreAllWoken)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    JobQueue queue(3, -1, 3, "ZelvaWorker");
    HangGuard guard("a wait for a job group", std::chrono::seconds(60));
    constexpr int kThreads = 3;
    constexpr int kRounds = 400;
    std::atomic<int> faults{0};
    std::atomic<int> sleptOn{0};
    std::atomic<int> longElsewhere{0};
    auto produce = [&](int t)
    {
        std::mt19937 random(unsigned(t) * 31u + 5u);
        // On few cores the waiter often takes every job itself and never sleeps: the rounds go
        // on (ten times as many at the most) until some wait has slept.
        for (int round = 0; round < kRounds || (sleptOn.load() == 0 && round < 10 * kRounds); ++round)
        {
            struct Group
            {
                unsigned length;
                bool longRound;
                std::thread::id waiter;
                std::atomic<bool> longTaken{false};
                std::atomic<JobGroup*> group{nullptr};
                std::atomic<JobGroup*> tail{nullptr};
                std::atomic<int>* sleptOn;
                std::atomic<int>* longElsewhere;
                std::atomic<unsigned> done{0};
                std::atomic<unsigned> seenByTail{0};
            } group;
            group.longRound = round % 8 == 7;
            group.length = random() % 300;
            group.waiter = std::this_thread::get_id();
            group.sleptOn = &sleptOn;
            group.longElsewhere = &longElsewhere;
            const unsigned jobs = 1 + random() % 40;
            const JobGroupID id = queue.ScheduleJobsForEach(
                [](void* u, unsigned index)
                {
                    auto* g = static_cast<Group*>(u);
                    if (g->longRound && std::this_thread::get_id() != g->waiter &&
                        !g->longTaken.exchange(true))
                    {
                        g->longElsewhere->fetch_add(1);
                        // It lasts until its waiter sleeps on the group (100 ms at most), off
                        // the processor meanwhile: a busy job of a fixed few milliseconds often
                        // ended, on one busy processor, before the waiter had even run.
                        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
                        auto waiterSleeps = [g]
                        {
                            for (const std::atomic<JobGroup*>* watched : {&g->group, &g->tail})
                            {
                                JobGroup* own = watched->load();
                                if (own != nullptr && (own->waitWord.load() & JobQueue::kWaiterMask) != 0)
                                    return true;
                            }
                            return false;
                        };
                        while (!waiterSleeps() && std::chrono::steady_clock::now() < end)
                            std::this_thread::sleep_for(std::chrono::microseconds(200));
                    }
                    else
                        BusyMicroseconds(index == 0 ? g->length : g->length / 16);
                    for (const std::atomic<JobGroup*>* watched : {&g->group, &g->tail})
                    {
                        JobGroup* own = watched->load();
                        if (own != nullptr && (own->waitWord.load() & JobQueue::kWaiterMask) != 0)
                        {
                            g->sleptOn->fetch_add(1);
                            break;
                        }
                    }
                    g->done.fetch_add(1);
                },
                &group, jobs, nullptr, JobGroupID(), round % 2 == 0 ? 1 : 2);
            group.group.store(id.group);
            const JobGroupID tail = queue.ScheduleJob(
                [](void* u)
                {
                    auto* g = static_cast<Group*>(u);
                    g->seenByTail.store(g->done.load());
                },
                &group, id, 2);
            group.tail.store(tail.group);
            queue.WaitForJobGroup(tail, false);
            queue.WaitForJobGroup(id, false);
            if (group.done.load() != jobs || group.seenByTail.load() != jobs)
                faults.fetch_add(1);
        }
    };
    std::vector<std::thread> producers;
    for (int t = 1; t < kThreads; ++t)
        producers.emplace_back(produce, t);
    produce(0);
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_GT(sleptOn.load(), 0) << "no wait slept on its group; " << longElsewhere.load()
                                 << " long jobs ran on a thread other than their waiter's";
}

// A shutdown ends every worker, also one that was falling asleep as the shutdown's releases
// came: a semaphore that let a worker sleep with a release counted for it left the shutdown
// waiting for that worker forever. Queues are made, given a job that schedules jobs and waits
// for them, and destroyed, on several threads at once (the race needs a worker going to sleep
// while the releases come); 30 s in which no queue ended is a hang.
TEST(JobQueueStress, ShutdownsRightAfterWorkEndEveryWorker)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    constexpr int kThreads = 4;
    // About three seconds; with the faulty semaphore one run in two or three hung.
    constexpr int kRounds = 4000;
    std::atomic<int> rounds{0};
    std::atomic<int> wrongCounts{0};
    auto churn = [&]
    {
        for (int round = 0; round < kRounds; ++round)
        {
            struct Data
            {
                JobQueue* queue;
                std::atomic<int> children{0};
            };
            JobQueue queue(3, -1, 3, "ZelvaWorker");
            Data data{&queue};
            const JobGroupID parent = queue.ScheduleJobsForEach(
                [](void* user, unsigned)
                {
                    auto* d = static_cast<Data*>(user);
                    const JobGroupID child = d->queue->ScheduleJobsForEach(
                        [](void* u, unsigned) { static_cast<Data*>(u)->children.fetch_add(1); }, d, 10,
                        nullptr, JobGroupID(), 0);
                    d->queue->WaitForJobGroup(child, false);
                },
                &data, 4, nullptr, JobGroupID(), 0);
            queue.WaitForJobGroup(parent, false);
            if (data.children.load() != 40)
                wrongCounts.fetch_add(1);
            rounds.fetch_add(1);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(churn);
    int seen = -1;
    auto lastProgress = std::chrono::steady_clock::now();
    while (rounds.load() < kThreads * kRounds)
    {
        SleepMs(10);
        const int now = rounds.load();
        if (now != seen)
        {
            seen = now;
            lastProgress = std::chrono::steady_clock::now();
        }
        else if (std::chrono::steady_clock::now() - lastProgress > std::chrono::seconds(30))
        {
            ADD_FAILURE() << "no queue ended in 30 s after " << now << " rounds: a worker was left asleep";
            // The hung threads can never be joined; end here rather than hang the test program.
            std::fflush(stdout);
            std::_Exit(1);
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrongCounts.load(), 0);
}

// Workers with nothing to do sleep: after a run of small groups (which teaches them short
// looks) and a short pause, they use next to no processor time while the queue stays idle.
TEST(JobQueueWorkers, IdleWorkersSleep)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    JobQueue queue(3, -1, 3, "ZelvaWorker");
    for (int i = 0; i < 300; ++i)
        queue.WaitForJobGroup(queue.ScheduleJobsForEach([](void*, unsigned) {}, nullptr, 30, nullptr,
                                                        JobGroupID(), JobQueue::kNormalJobQueuePriority),
                              false);
    SleepMs(20);
    auto workerSeconds = [&]
    {
        double total = 0.0;
        for (Thread* thread : queue.GetWorkerThreads())
            total += Thread::GetThreadRunningTime(thread->GetThreadId());
        return total;
    };
    const double before = workerSeconds();
    SleepMs(400);
    const double idle = workerSeconds() - before;
    // Ticks of 10 ms: a few at most, where spinning workers would show 1.2 s.
    EXPECT_LT(idle, 0.1) << "three idle workers ran " << idle << " s in 0.4 s";
}

// The global queue and the fence front.
class JobFenceTest : public ::testing::Test
{
protected:
    void SetUp() override { Thread::mainThreadId = Thread::GetCurrentThreadID(); }
    void TearDown() override { DestroyJobQueue(); }
};

TEST_F(JobFenceTest, GlobalQueueLifecycle)
{
    EXPECT_FALSE(JobQueueExists());
    EXPECT_FALSE(ExecuteOneJobIfQueueExists());
    EXPECT_FALSE(ExecuteOneJobOnMainThreadGlobal());
    JobQueue* queue = CreateJobQueueForCores(4);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(GetJobQueue(), queue);
    EXPECT_EQ(CreateJobQueueForCores(8), queue) << "a second creation keeps the queue";
    EXPECT_STREQ(queue->GetThreadName(), "ZelvaWorker");
    EXPECT_EQ(GetJobQueueThreadCount(), 3u) << "one worker per core but the main thread's";
    CleanupJobsAndThreads();
    EXPECT_FALSE(JobQueueExists());
    EXPECT_EQ(GetJobQueueThreadCount(), 0u);
}

TEST_F(JobFenceTest, SchedulingIntoAFenceWaitsForItsPreviousWork)
{
    CreateJobQueue(2);
    struct Data
    {
        std::atomic<bool> firstDone{false};
        std::atomic<int> secondSawFirst{-1};
    } data;
    JobFence fence;
    EXPECT_FALSE(fence.HasOutstandingWork());
    ScheduleJobFence(
        fence,
        [](void* u)
        {
            SleepMs(20);
            static_cast<Data*>(u)->firstDone.store(true);
        },
        &data);
    EXPECT_TRUE(fence.HasOutstandingWork());
    ScheduleJobFence(
        fence,
        [](void* u)
        {
            auto* d = static_cast<Data*>(u);
            d->secondSawFirst.store(d->firstDone.load() ? 1 : 0);
        },
        &data);
    SyncFence(fence);
    EXPECT_FALSE(fence.HasOutstandingWork());
    EXPECT_EQ(data.secondSawFirst.load(), 1);
}

TEST_F(JobFenceTest, ArrayDependsAndCombinedFences)
{
    CreateJobQueue(3);
    Counter counter;
    JobFence first;
    ScheduleJobForEachFence(
        first,
        [](void* u, unsigned)
        {
            SleepMs(1);
            Increment(u);
        },
        &counter, 5, nullptr);
    struct Seen
    {
        Counter* counter;
        std::atomic<int> value{-1};
    } seen{&counter, {}};
    Counter other;
    const JobArrayEntry entries[] = {
        {[](void* u) { static_cast<Seen*>(u)->value.store(static_cast<Seen*>(u)->counter->value.load()); },
         &seen},
        {&Increment, &other},
    };
    JobFence second;
    ScheduleJobArrayFenceDepends(second, entries, 2, first);
    SyncFence(second);
    EXPECT_EQ(seen.value.load(), 5);
    EXPECT_EQ(other.value.load(), 1);

    // An empty array does not touch the fence.
    JobFence untouched;
    ScheduleJobFence(
        untouched, [](void*) { SleepMs(5); }, nullptr);
    const JobGroupID before = untouched.id;
    ScheduleJobArrayFence(untouched, entries, 0);
    EXPECT_EQ(untouched.id.group, before.group);
    SyncFence(untouched);

    // Two for-each groups behind one fence.
    Counter combined;
    JobFence fence;
    BeginCombinedFence(fence, 2);
    AddForEachJobToCombinedFence(
        fence, [](void* u, unsigned) { Increment(u); }, &combined, 7, JobFence(), nullptr);
    AddForEachJobToCombinedFence(
        fence,
        [](void* u, unsigned)
        {
            SleepMs(1);
            Increment(u);
        },
        &combined, 9, JobFence(), nullptr);
    EndCombinedFence(fence);
    ASSERT_NE(fence.id.group, nullptr);
    SyncFence(fence);
    EXPECT_EQ(combined.value.load(), 16);
}

TEST_F(JobFenceTest, CalculateJobCountByWorkerCount)
{
    const struct
    {
        unsigned workers, items, minimum, expected;
    } cases[] = {
        {3, 1000, 10, 8}, {0, 1000, 10, 1}, {16, 1000, 10, 16}, {3, 25, 10, 3}, {3, 10, 10, 1},
    };
    for (const auto& c : cases)
    {
        DestroyJobQueue();
        CreateJobQueue(c.workers);
        EXPECT_EQ(CalculateJobCount(c.items, c.minimum), c.expected)
            << c.workers << " workers, " << c.items << " items, minimum " << c.minimum;
    }
}

TEST(JobWorkSplitting, BlockRangesAsGivenAndEveryIndexCoveredOnce)
{
    JobRange ranges[16];
    ASSERT_EQ(ConfigureBlockRanges(ranges, 10, 3), 3u);
    const std::uint32_t three[][2] = {{0, 4}, {4, 4}, {8, 2}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(ranges[i].startIndex, three[i][0]);
        EXPECT_EQ(ranges[i].rangeSize, three[i][1]);
        EXPECT_EQ(ranges[i].numJobs, 3u);
    }
    ASSERT_EQ(ConfigureBlockRanges(ranges, 10, 4), 4u);
    const std::uint32_t four[][2] = {{0, 3}, {3, 3}, {6, 3}, {9, 1}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(ranges[i].startIndex, four[i][0]);
        EXPECT_EQ(ranges[i].rangeSize, four[i][1]);
        EXPECT_EQ(ranges[i].numJobs, 4u);
    }
    EXPECT_EQ(ConfigureBlockRanges(ranges, 0, 4), 0u);
    EXPECT_EQ(ConfigureBlockRanges(ranges, 10, 0), 0u);

    for (unsigned items = 1; items <= 300; ++items)
        for (unsigned jobs = 1; jobs <= 16; ++jobs)
        {
            const unsigned count = ConfigureBlockRanges(ranges, items, jobs);
            ASSERT_GE(count, 1u);
            ASSERT_LE(count, jobs);
            std::vector<int> hits(items, 0);
            for (unsigned r = 0; r < count; ++r)
            {
                ASSERT_GT(ranges[r].rangeSize, 0u);
                for (unsigned i = 0; i < ranges[r].rangeSize; ++i)
                    hits.at(ranges[r].startIndex + i)++;
            }
            for (unsigned i = 0; i < items; ++i)
                ASSERT_EQ(hits[i], 1) << items << " items in " << jobs << " jobs, index " << i;
        }
}

TEST_F(JobFenceTest, SplitWorkOnTheQueueTouchesEveryIndexOnce)
{
    CreateJobQueue(3);
    constexpr unsigned kItems = 1003;
    struct Work
    {
        JobRange ranges[16];
        std::atomic<int> hits[kItems];
    };
    auto work = std::make_unique<Work>();
    for (auto& hit : work->hits)
        hit.store(0);
    const unsigned count = ConfigureBlockRangesWithMinCount(work->ranges, kItems, 10);
    EXPECT_EQ(count, 8u);
    JobFence fence;
    ScheduleJobForEachFence(
        fence,
        [](void* u, unsigned index)
        {
            auto* w = static_cast<Work*>(u);
            const JobRange& range = w->ranges[index];
            for (unsigned i = 0; i < range.rangeSize; ++i)
                w->hits[range.startIndex + i].fetch_add(1);
        },
        work.get(), count, nullptr);
    SyncFence(fence);
    for (unsigned i = 0; i < kItems; ++i)
        ASSERT_EQ(work->hits[i].load(), 1) << "index " << i;
}

TEST(JobWorkSplitting, RangesPackIntoBatchesAcrossCalls)
{
    JobRangeBatcher batcher(10);
    dynamic_array<JobRange> ranges;
    dynamic_array<std::uint32_t> indices;
    JobRangeBatchResult result;
    AddRangesToBatches(result, batcher, 15, ranges, indices);
    EXPECT_EQ(result.first, 0u);
    EXPECT_EQ(result.count, 2u);
    AddRangesToBatches(result, batcher, 7, ranges, indices);
    EXPECT_EQ(result.first, 2u);
    EXPECT_EQ(result.count, 2u);
    const std::uint32_t expected[][2] = {{0, 10}, {10, 5}, {0, 5}, {5, 2}};
    ASSERT_EQ(ranges.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(ranges[i].startIndex, expected[i][0]) << i;
        EXPECT_EQ(ranges[i].rangeSize, expected[i][1]) << i;
    }
    ASSERT_EQ(indices.size(), 4u);
    EXPECT_EQ(indices[0], 0u);
    EXPECT_EQ(indices[1], 0u);
    EXPECT_EQ(indices[2], 1u);
    EXPECT_EQ(indices[3], 1u);
    // Batches: {range 0}, {ranges 1 and 2: 5 + 5 items}, {range 3}.
    ASSERT_EQ(batcher.batches.size(), 3u);
    EXPECT_EQ(batcher.batches[0].firstRangeIndex, 0u);
    EXPECT_EQ(batcher.batches[0].rangeCount, 1u);
    EXPECT_EQ(batcher.batches[1].firstRangeIndex, 1u);
    EXPECT_EQ(batcher.batches[1].rangeCount, 2u);
    EXPECT_EQ(batcher.batches[2].firstRangeIndex, 3u);
    EXPECT_EQ(batcher.batches[2].rangeCount, 1u);
}

TEST_F(JobFenceTest, DispatcherKicksAtItsThresholdAndOnKickJobs)
{
    CreateJobQueue(2);
    Counter counter;
    {
        JobBatchDispatcher dispatcher(0, 2);
        JobFence a, b;
        dispatcher.ScheduleJob(a, &Increment, &counter);
        EXPECT_EQ(dispatcher.GetPendingJobCount(), 1u);
        SleepMs(20);
        EXPECT_EQ(counter.value.load(), 0) << "a job ran before the chain was scheduled";
        dispatcher.ScheduleJob(b, &Increment, &counter);
        EXPECT_EQ(dispatcher.GetPendingJobCount(), 0u);
        SyncFence(a);
        SyncFence(b);
        EXPECT_EQ(counter.value.load(), 2);

        JobBatchDispatcher manual(0, -1);
        JobFence fences[5];
        for (JobFence& fence : fences)
            manual.ScheduleJob(fence, &Increment, &counter);
        EXPECT_EQ(manual.GetPendingJobCount(), 5u);
        manual.KickJobs();
        EXPECT_EQ(manual.GetPendingJobCount(), 0u);
        for (JobFence& fence : fences)
            SyncFence(fence);
        EXPECT_EQ(counter.value.load(), 7);

        // A dispatcher that goes away schedules what it still holds.
        JobFence late;
        {
            JobBatchDispatcher leftOver(0, -1);
            leftOver.ScheduleJob(late, &Increment, &counter);
        }
        SyncFence(late);
        EXPECT_EQ(counter.value.load(), 8);
    }
}

TEST_F(JobFenceTest, WithoutAQueueFenceWorkRunsOnTheCaller)
{
    Counter counter;
    JobFence fence;
    ScheduleJobFence(fence, &Increment, &counter);
    ScheduleJobForEachFence(
        fence, [](void* u, unsigned) { Increment(u); }, &counter, 3, &Increment);
    EXPECT_EQ(counter.value.load(), 5);
    EXPECT_FALSE(fence.HasOutstandingWork());
}
} // namespace

// After shutdown the queues are still there but nobody takes work from them: a group
// scheduled then runs with its completion on the scheduling thread at once, one error is
// logged per schedule, and its ID reads completed.
TEST(JobQueueShutdown, SchedulingAfterShutdownRunsTheGroupOnTheCaller)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    for (unsigned workers : {0u, 2u})
    {
        JobQueue queue(workers, -1, 3, "ZelvaWorker");
        queue.Shutdown(JobQueue::kShutdownImmediate);
        logcapture::ScopedCapture log;

        struct Data
        {
            Counter counter;
            std::atomic<int> combined{0};
            std::uint64_t thread = 0;
        } data;
        data.thread = 0;
        JobGroupID id = queue.ScheduleJobsForEach(
            [](void* u, unsigned) { static_cast<Data*>(u)->counter.value.fetch_add(1); }, &data, 5,
            [](void* u)
            {
                auto* d = static_cast<Data*>(u);
                d->combined.store(d->counter.value.load());
                d->thread = std::uint64_t(Thread::GetCurrentThreadID());
            },
            JobGroupID(), JobQueue::kNormalJobQueuePriority);
        EXPECT_TRUE(JobQueue::HasJobGroupCompleted(id));
        EXPECT_EQ(data.combined.load(), 5);
        EXPECT_EQ(data.thread, std::uint64_t(Thread::GetCurrentThreadID()));

        for (int priority : {1, 4})
            queue.ScheduleJob(&Increment, &data.counter, JobGroupID(), priority);
        JobGroup* first = queue.CreateJobBatch(&Increment, &data.counter, JobGroupID(), nullptr);
        JobGroup* last = queue.CreateJobBatch(&Increment, &data.counter, JobGroupID(), first);
        queue.ScheduleGroups(first, last);
        JobGroup* main = queue.CreateJobBatch(&Increment, &data.counter, JobGroupID(), nullptr);
        queue.MainEnqueueAll(main, main);
        EXPECT_EQ(data.counter.value.load(), 10);
        queue.WaitForJobGroup(id, true);
        const std::vector<std::string> shutdownLog = log.Lines();
        EXPECT_EQ(shutdownLog.size(), 5u);
        for (const std::string& line : shutdownLog)
            EXPECT_NE(line.find("after the job queue was shut down"), std::string::npos) << line;
    }
}

#if !defined(ZELVA_TEST_SANITIZED_BUILD)
namespace
{
// The child's part: exits 0 when every job ran, no worker runs and one failure was logged.
[[noreturn]] void RunJobsWithoutRoomForAWorker()
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    logcapture::ScopedCapture log;
    JobQueue queue(2, -1, 3, "ZelvaWorker", JobQueue::kStartWorkersOnFirstUse);
    std::atomic<int> ran{0};
    // Room for the heap's small growth, none for a thread's stack.
    if (!testlimits::LimitAddressSpaceToMappedPlus(1024 * 1024))
        std::_Exit(90);
    for (int i = 0; i < 20; ++i)
    {
        const JobGroupID id =
            queue.ScheduleJob([](void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); }, &ran,
                              JobGroupID(), JobQueue::kNormalJobQueuePriority);
        queue.WaitForJobGroup(id, false);
    }
    int failures = 0;
    for (const std::string& line : log.Lines())
        failures += line == "Failed to create thread 'ZelvaWorker'." ? 1 : 0;
    const bool none = queue.GetWorkerThreads().empty();
    // 0: every job ran, one failure was logged, no worker runs.
    std::_Exit(ran.load() != 20 ? 91 : !none ? 92 : failures == 1 ? 0 : 100 + std::min(failures, 100));
}
} // namespace
#endif

// A worker the system refuses (here: no address space for its stack) is asked for once: the
// jobs run on the thread that waits for them, and the later jobs neither ask for the worker again
// nor log its failure again. Run in a child process, whose address space is limited.
TEST(JobQueueWorkers, AWorkerTheSystemRefusesIsNotAskedForAgain)
{
#if defined(ZELVA_TEST_SANITIZED_BUILD)
    GTEST_SKIP() << "a sanitizer build reserves its shadow memory: an address-space limit cannot apply";
#else
    // A fresh process: a forked one would reuse the stacks of threads earlier tests joined.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunJobsWithoutRoomForAWorker(), ::testing::ExitedWithCode(0), "");
#endif
}
