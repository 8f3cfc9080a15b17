#pragma once
// The process-wide runner of every libcurl transfer of the plug-in: one multi handle and one
// background worker that drives all its transfers. The host creates jobs (DownloadJob.h),
// starts them, reports their end and destroys them once their owners have released them. The
// worker starts with the first transfer and ends by itself after 30 s without work once every
// job has been released.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Plugin/kernel/Network/Http/DownloadJob.h"
#include "Plugin/kernel/Threading/CriticalSection.h"
#include "Plugin/kernel/Threading/Event.h"
#include "Plugin/kernel/Threading/NonCopyable.h"

typedef void CURLM;

namespace nbprv
{
class IAsyncTask;

namespace HttpRequestImpl
{
class Host : private NonCopyable
{
public:
    // The host, created on first use; null when libcurl could not be set up (never retried).
    static Host* GetInstance();

    ~Host();

    // Each returns an empty JobPtr when the job cannot be made. A registered job is part of the
    // transfer set at once: a running worker may begin it before StartJob.
    JobPtr CreateJob(const Uri& uri, const HttpHeaderMap& headers, unsigned offset,
                     std::shared_ptr<IStream> input, std::shared_ptr<IStream> output,
                     Job::DataCallback onData, Job::StatusCallback onStatus);
    JobPtr CreateJob(const Uri& uri, Job::DataCallback onData, Job::StatusCallback onStatus);
    JobPtr CreateJob(const Uri& uri, const HttpHeaderMap& headers, Job::DataCallback onData,
                     Job::StatusCallback onStatus);
    JobPtr CreateJob(const Uri& uri, unsigned offset, Job::DataCallback onData, Job::StatusCallback onStatus);
    JobPtr CreateJob(const Uri& uri, const HttpHeaderMap& headers, unsigned offset, Job::DataCallback onData,
                     Job::StatusCallback onStatus);
    JobPtr CreateJob(const Uri& uri, const HttpHeaderMap& headers, std::shared_ptr<IStream> output,
                     Job::StatusCallback onStatus);
    JobPtr CreateJob(const Uri& uri, unsigned offset, std::shared_ptr<IStream> output,
                     Job::StatusCallback onStatus);
    JobPtr CreateJob(const Uri& uri, const HttpHeaderMap& headers, unsigned offset,
                     std::shared_ptr<IStream> output, Job::StatusCallback onStatus);
    // An upload of input; the response body is discarded. (A download into a stream without
    // headers or offset is CreateJob(uri, 0u, output, onStatus): both streams have one type.)
    JobPtr CreateJob(const Uri& uri, std::shared_ptr<IStream> input, Job::StatusCallback onStatus);

    // Launches a created job: Downloading, or Failed when the worker cannot be started.
    bool StartJob(Job* job);
    // The host's lock as any thread but the worker takes it (the jobs' owners, and the jobs
    // themselves), for a scope; nothing for a null host. The worker holds the lock while it
    // waits on the transfers' sockets and takes it again at once when the wait ends, so a caller
    // that only queued on it could wait for as long as transfers run: a caller announces itself
    // and ends the wait, and the worker lets announced callers in before it takes the lock again.
    class OwnerLock
    {
    public:
        explicit OwnerLock(Host* host);
        ~OwnerLock();
        OwnerLock(const OwnerLock&) = delete;
        OwnerLock& operator=(const OwnerLock&) = delete;

    private:
        Host* m_Host;
    };
    // Takes a job back from its owner: a running transfer is cancelled (Cancelled), the job is
    // detached and destroyed by the worker's next cycle.
    void ReleaseJob(Job* job);
    // The JobPtr deleter: ReleaseJob on the job's own host; nothing for null.
    static void JobDeleter(Job* job);

    // Transfer limits, read by each job when it is created. A transfer fails when it moves fewer
    // than limit bytes per second for seconds in a row (defaults 1 and 30); a connection must
    // be made within connectSeconds (default 15). There is no limit on the total time.
    void SetStallLimit(long bytesPerSecond, long seconds);
    long GetStallBytesPerSecond() const { return m_StallBytesPerSecond.load(); }
    long GetStallSeconds() const { return m_StallSeconds.load(); }
    void SetConnectTimeout(long seconds);
    long GetConnectTimeout() const { return m_ConnectTimeout.load(); }

    // Worker states.
    static constexpr int kWorkerStopped = 0;
    static constexpr int kWorkerStarting = 1;
    static constexpr int kWorkerRunning = 2;
    // Without work the worker waits this long per cycle, and ends once this much time has
    // passed without work and without registered jobs.
    static constexpr uint32_t kIdleMilliseconds = 30000;
    // While transfers run, the worker waits on their sockets at most this long per cycle.
    static constexpr int kPollMilliseconds = 50;

    // Test hooks: the worker's clock (null restores the kernel clock), a wake-up of a waiting
    // worker, the worker state, the number of workers started so far and the number of times a
    // worker began its idle wait (each such wait follows a completed stop check).
    void SetClockForTesting(uint64_t (*clock)());
    void WakeWorkerForTesting();
    int GetWorkerStateForTesting();
    unsigned GetWorkersStartedForTesting();
    unsigned GetIdleWaitsForTesting();

private:
    friend class Job;

    Host();
    bool Initialize();
    bool StartWorker();
    void Worker(const std::shared_ptr<IAsyncTask>& task);
    Job* FindJob(CURL* easy);
    void DestroyReleasedJobs();
    void WakeMulti();
    void LetOwnersIn();
    uint32_t Now32();
    static void DestroyInstance();

    CURLM* m_Multi;
    std::shared_ptr<IAsyncTask> m_WorkerTask;
    int m_WorkerState;
    CriticalSection m_Lock;
    std::atomic<int> m_OwnersWaiting;
    Event m_WakeEvent;
    std::vector<Job*> m_Jobs;
    std::vector<Job*> m_ReleasedJobs;

    bool m_GlobalInitialized;
    std::atomic<long> m_StallBytesPerSecond;
    std::atomic<long> m_StallSeconds;
    std::atomic<long> m_ConnectTimeout;
    std::atomic<uint64_t (*)()> m_Clock;
    unsigned m_WorkersStarted;
    unsigned m_IdleWaits;
};
} // namespace HttpRequestImpl
} // namespace nbprv
