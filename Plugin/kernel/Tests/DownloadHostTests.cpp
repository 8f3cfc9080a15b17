// The download host's worker: cancellation by release, the stall limit, waiting on sockets
// instead of spinning, and the idle end of the worker with a faked clock.
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Plugin/kernel/Tests/DownloadTestsSupport.h"
#include "Plugin/kernel/Utilities/Clock.h"

namespace nbtest
{
namespace
{
class DownloadHostTest : public DownloadTest
{
};

TEST_F(DownloadHostTest, GetInstanceReturnsOneHost)
{
    EXPECT_EQ(Host::GetInstance(), m_Host);
    EXPECT_FALSE(m_Host->StartJob(nullptr));
    // An empty JobPtr hands nothing back.
    JobPtr empty(nullptr, &Host::JobDeleter);
    empty.reset();
}

TEST_F(DownloadHostTest, ReleasingARunningJobCancelsItAndTheWorkerGoesOn)
{
    StatusRecorder statuses;
    std::atomic<unsigned> received{0};
    JobPtr job = m_Host->CreateJob(Url("/stall?size=100000&after=50"), Count(received), statuses.Callback());
    ASSERT_TRUE(job);
    ASSERT_TRUE(job->Start());
    ASSERT_TRUE(WaitUntil([&] { return received.load() >= 50; }));
    job.reset();
    EXPECT_EQ(statuses.Statuses(), (std::vector<HttpRequestStatus::Type>{HttpRequestStatus::Downloading,
                                                                         HttpRequestStatus::Cancelled}));

    // Another download is served at once, and nothing more reaches the released job.
    StatusRecorder next;
    std::string body;
    JobPtr second = m_Host->CreateJob(Url("/data?size=100"), Collect(body), next.Callback());
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->Start());
    EXPECT_EQ(next.WaitFinal(), HttpRequestStatus::Completed);
    EXPECT_EQ(body, HttpTestServer::Pattern(0, 100));
    EXPECT_EQ(statuses.Statuses().size(), 2u);
}

TEST_F(DownloadHostTest, StalledTransferFailsThroughTheStallLimitWhileASlowOneCompletes)
{
    m_Host->SetStallLimit(1, 1);
    StatusRecorder stalled;
    StatusRecorder slow;
    std::string stalledBody;
    std::string slowBody;
    JobPtr stalledJob =
        m_Host->CreateJob(Url("/stall?size=1000&after=10"), Collect(stalledBody), stalled.Callback());
    // 12 bytes, one every 250 ms: about 3 s in all, always faster than 1 byte per second.
    JobPtr slowJob =
        m_Host->CreateJob(Url("/slow?size=12&chunk=1&delay=250"), Collect(slowBody), slow.Callback());
    ASSERT_TRUE(stalledJob);
    ASSERT_TRUE(slowJob);
    ASSERT_TRUE(stalledJob->Start());
    ASSERT_TRUE(slowJob->Start());
    EXPECT_EQ(stalled.WaitFinal(), HttpRequestStatus::Failed);
    EXPECT_EQ(slow.WaitFinal(), HttpRequestStatus::Completed);
    EXPECT_EQ(stalledBody, HttpTestServer::Pattern(0, 10));
    EXPECT_EQ(slowBody, HttpTestServer::Pattern(0, 12));
    const auto traces = m_Log->Matching("DownloadHost: Job failed: ");
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].first, 't');
    EXPECT_EQ(traces[0].second,
              std::string("DownloadHost: Job failed: ") + curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
}

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TEST_F(DownloadHostTest, WorkerStaysQuietWhileATransferStalls)
{
    StatusRecorder statuses;
    std::atomic<unsigned> received{0};
    JobPtr job =
        m_Host->CreateJob(Url("/stall?size=1000&after=10&seconds=60"), Count(received), statuses.Callback());
    ASSERT_TRUE(job);
    ASSERT_TRUE(job->Start());
    ASSERT_TRUE(WaitUntil([&] { return received.load() >= 10; }));
    // Only the worker runs in this process meanwhile; a worker that spun on the transfer would
    // use about the whole 2 s.
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double used = ProcessCpuSeconds() - before;
    EXPECT_LT(used, 0.4) << "CPU seconds used while the transfer stalled";
    EXPECT_EQ(job->GetStatus(), HttpRequestStatus::Downloading);
    job.reset();
    EXPECT_EQ(statuses.WaitFinal(), HttpRequestStatus::Cancelled);
}

std::atomic<uint64_t> g_FakeNow{0};
uint64_t FakeClock()
{
    return g_FakeNow.load();
}

// Wakes the worker until it has run at least one complete cycle (its stop check included) after
// this call, or has ended.
bool CycleWorker(Host* host)
{
    const unsigned waits = host->GetIdleWaitsForTesting();
    return WaitUntil(
        [&]
        {
            host->WakeWorkerForTesting();
            return host->GetIdleWaitsForTesting() >= waits + 2 ||
                   host->GetWorkerStateForTesting() == Host::kWorkerStopped;
        });
}

TEST_F(DownloadHostTest, WorkerEndsAfterIdleTimeOnceEveryJobIsReleased)
{
    g_FakeNow = nbprv::Util::GetMilliseconds();
    m_Host->SetClockForTesting(&FakeClock);

    // A finished job that is still held.
    StatusRecorder statuses;
    std::string body;
    JobPtr job = m_Host->CreateJob(Url("/data?size=10"), Collect(body), statuses.Callback());
    ASSERT_TRUE(job);
    ASSERT_TRUE(job->Start());
    ASSERT_EQ(statuses.WaitFinal(), HttpRequestStatus::Completed);
    const unsigned workers = m_Host->GetWorkersStartedForTesting();

    // Far past the idle time, the held job keeps the worker alive, cycle after cycle.
    for (int round = 0; round < 2; ++round)
    {
        g_FakeNow += 40000;
        ASSERT_TRUE(CycleWorker(m_Host));
        EXPECT_EQ(m_Host->GetWorkerStateForTesting(), Host::kWorkerRunning);
    }

    // Released and idle for more than 30000 ms: the next cycle ends the worker.
    job.reset();
    g_FakeNow += 30001;
    ASSERT_TRUE(CycleWorker(m_Host));
    EXPECT_EQ(m_Host->GetWorkerStateForTesting(), Host::kWorkerStopped);
    EXPECT_EQ(m_Host->GetWorkersStartedForTesting(), workers);

    // The next download starts a new worker and succeeds.
    StatusRecorder again;
    std::string secondBody;
    JobPtr second = m_Host->CreateJob(Url("/data?size=300"), Collect(secondBody), again.Callback());
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->Start());
    EXPECT_EQ(again.WaitFinal(), HttpRequestStatus::Completed);
    EXPECT_EQ(secondBody, HttpTestServer::Pattern(0, 300));
    EXPECT_EQ(m_Host->GetWorkersStartedForTesting(), workers + 1);
}

TEST_F(DownloadHostTest, IdleTimeUpToTheLimitKeepsTheWorkerAndStartWakesItAtOnce)
{
    g_FakeNow = nbprv::Util::GetMilliseconds();
    m_Host->SetClockForTesting(&FakeClock);
    StatusRecorder statuses;
    std::string body;
    JobPtr job = m_Host->CreateJob(Url("/data?size=10"), Collect(body), statuses.Callback());
    ASSERT_TRUE(job);
    ASSERT_TRUE(job->Start());
    ASSERT_EQ(statuses.WaitFinal(), HttpRequestStatus::Completed);
    job.reset();

    // Exactly 30000 ms without work is not more than the limit.
    g_FakeNow += 30000;
    ASSERT_TRUE(CycleWorker(m_Host));
    EXPECT_EQ(m_Host->GetWorkerStateForTesting(), Host::kWorkerRunning);
    const unsigned workers = m_Host->GetWorkersStartedForTesting();

    // The worker now waits up to 30 s on its wake event; a start ends that wait at once.
    StatusRecorder next;
    std::string nextBody;
    JobPtr nextJob = m_Host->CreateJob(Url("/data?size=10"), Collect(nextBody), next.Callback());
    ASSERT_TRUE(nextJob);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(nextJob->Start());
    EXPECT_EQ(next.WaitFinal(), HttpRequestStatus::Completed);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    EXPECT_EQ(m_Host->GetWorkersStartedForTesting(), workers);
}
} // namespace
} // namespace nbtest
