#include "Plugin/kernel/Network/Http/DownloadHost.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include "Plugin/kernel/IO/Stream.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Threading/AsyncTask.h"
#include "Plugin/kernel/Threading/ScopedCriticalSection.h"
#include "Plugin/kernel/Utilities/Clock.h"

namespace nbprv
{
namespace HttpRequestImpl
{
namespace
{
std::unique_ptr<Host> g_Instance;
std::atomic<Host*> g_InstancePointer{nullptr};
std::atomic<bool> g_CreationAttempted{false};

CriticalSection& InstanceLock()
{
    // Constructed once, thread-safely, on first use.
    static CriticalSection lock("DownloadHost instance");
    return lock;
}

uint64_t KernelClock()
{
    return Util::GetMilliseconds();
}
} // namespace

Host::Host()
    : m_Multi(nullptr), m_WorkerState(kWorkerStopped), m_Lock("DownloadHost"), m_OwnersWaiting(0),
      m_GlobalInitialized(false), m_StallBytesPerSecond(1), m_StallSeconds(30), m_ConnectTimeout(15),
      m_Clock(&KernelClock), m_WorkersStarted(0), m_IdleWaits(0)
{
}

Host* Host::GetInstance()
{
    if (g_CreationAttempted.load(std::memory_order_acquire))
        return g_InstancePointer.load(std::memory_order_acquire);
    ScopedCriticalSection guard(InstanceLock());
    if (g_CreationAttempted.load(std::memory_order_acquire))
        return g_InstancePointer.load(std::memory_order_acquire);
    std::unique_ptr<Host> host(new Host());
    if (host->Initialize())
    {
        g_Instance = std::move(host);
        g_InstancePointer.store(g_Instance.get(), std::memory_order_release);
        std::atexit(&Host::DestroyInstance);
    }
    else
        host.reset();
    g_CreationAttempted.store(true, std::memory_order_release);
    return g_InstancePointer.load(std::memory_order_acquire);
}

void Host::DestroyInstance()
{
    ScopedCriticalSection guard(InstanceLock());
    g_InstancePointer.store(nullptr, std::memory_order_release);
    g_Instance.reset();
}

bool Host::Initialize()
{
    const CURLcode global = curl_global_init(CURL_GLOBAL_ALL);
    // Balanced by curl_global_cleanup in the destructor, also when the init failed.
    m_GlobalInitialized = true;
    if (global != CURLE_OK)
    {
        LogError(__FILE__, __LINE__, "nbprv::HttpRequestImpl::Host::Initialize", 0,
                 "DownloadHost: Failed to initialize cURL: %s", curl_easy_strerror(global));
        return false;
    }
    m_Multi = curl_multi_init();
    if (m_Multi == nullptr)
    {
        LogError(__FILE__, __LINE__, "nbprv::HttpRequestImpl::Host::Initialize", 0,
                 "DownloadHost: Failed to create cURL Multi object.");
        return false;
    }
    m_WakeEvent.Create(true, false);
    return true;
}

Host::~Host()
{
    {
        ScopedCriticalSection guard(m_Lock);
        LogAssert(m_Jobs.empty(), __FILE__, __LINE__, "nbprv::HttpRequestImpl::Host::~Host", 0,
                  "DownloadHost: %u job(s) still registered at shutdown.",
                  static_cast<unsigned>(m_Jobs.size()));
    }
    // The worker ends first: a cycle in progress may still hold jobs that were released
    // meanwhile, so released jobs are destroyed only once it is gone.
    std::shared_ptr<IAsyncTask> task;
    {
        ScopedCriticalSection guard(m_Lock);
        task = m_WorkerTask;
    }
    if (task)
    {
        task->Cancel();
        m_WakeEvent.Set();
        WakeMulti();
        task->Wait();
    }
    DestroyReleasedJobs();
    m_WorkerTask.reset();
    m_WakeEvent.Close();
    if (m_Multi != nullptr)
    {
        curl_multi_cleanup(m_Multi);
        m_Multi = nullptr;
    }
    if (m_GlobalInitialized)
        curl_global_cleanup();
}

void Host::WakeMulti()
{
    // The one multi call libcurl allows from any thread: it ends a wait in curl_multi_poll so
    // that the worker lets go of the lock.
    if (m_Multi != nullptr)
        curl_multi_wakeup(m_Multi);
}

uint32_t Host::Now32()
{
    return static_cast<uint32_t>(m_Clock.load()());
}

JobPtr Host::CreateJob(const Uri& uri, const HttpHeaderMap& headers, unsigned offset,
                       std::shared_ptr<IStream> input, std::shared_ptr<IStream> output,
                       Job::DataCallback onData, Job::StatusCallback onStatus)
{
    JobPtr job(new Job(this), &Host::JobDeleter);
    if (!job->Initialize(uri, headers, offset, std::move(input), std::move(output), std::move(onData),
                         std::move(onStatus)))
        return JobPtr(nullptr, &Host::JobDeleter);
    // Registered only: the transfer joins the multi handle when the job is started, once its
    // owner holds it (a running worker could otherwise finish it before the owner hears of it).
    ScopedCriticalSection guard(m_Lock);
    m_Jobs.push_back(job.get());
    return job;
}

JobPtr Host::CreateJob(const Uri& uri, Job::DataCallback onData, Job::StatusCallback onStatus)
{
    return CreateJob(uri, HttpHeaderMap(), 0, nullptr, nullptr, std::move(onData), std::move(onStatus));
}

JobPtr Host::CreateJob(const Uri& uri, const HttpHeaderMap& headers, Job::DataCallback onData,
                       Job::StatusCallback onStatus)
{
    return CreateJob(uri, headers, 0, nullptr, nullptr, std::move(onData), std::move(onStatus));
}

JobPtr Host::CreateJob(const Uri& uri, unsigned offset, Job::DataCallback onData,
                       Job::StatusCallback onStatus)
{
    return CreateJob(uri, HttpHeaderMap(), offset, nullptr, nullptr, std::move(onData), std::move(onStatus));
}

JobPtr Host::CreateJob(const Uri& uri, const HttpHeaderMap& headers, unsigned offset,
                       Job::DataCallback onData, Job::StatusCallback onStatus)
{
    return CreateJob(uri, headers, offset, nullptr, nullptr, std::move(onData), std::move(onStatus));
}

JobPtr Host::CreateJob(const Uri& uri, const HttpHeaderMap& headers, std::shared_ptr<IStream> output,
                       Job::StatusCallback onStatus)
{
    return CreateJob(uri, headers, 0, nullptr, std::move(output), Job::DataCallback(), std::move(onStatus));
}

JobPtr Host::CreateJob(const Uri& uri, unsigned offset, std::shared_ptr<IStream> output,
                       Job::StatusCallback onStatus)
{
    return CreateJob(uri, HttpHeaderMap(), offset, nullptr, std::move(output), Job::DataCallback(),
                     std::move(onStatus));
}

JobPtr Host::CreateJob(const Uri& uri, const HttpHeaderMap& headers, unsigned offset,
                       std::shared_ptr<IStream> output, Job::StatusCallback onStatus)
{
    return CreateJob(uri, headers, offset, nullptr, std::move(output), Job::DataCallback(),
                     std::move(onStatus));
}

JobPtr Host::CreateJob(const Uri& uri, std::shared_ptr<IStream> input, Job::StatusCallback onStatus)
{
    return CreateJob(uri, HttpHeaderMap(), 0, std::move(input), nullptr, Job::DataCallback(),
                     std::move(onStatus));
}

bool Host::StartJob(Job* job)
{
    if (job == nullptr)
        return false;
    // The handlers hear of the start outside the host's lock: a handler may take its owner's
    // lock, and owners call into the host while holding theirs. Downloading is told before the
    // transfer joins the multi handle, since the worker may finish it at once after that.
    job->SetStatus(HttpRequestStatus::Downloading);
    bool started = false;
    {
        OwnerLock guard(this);
        if (StartWorker())
        {
            const CURLMcode added = curl_multi_add_handle(m_Multi, job->GetEasyHandle());
            started = added == CURLM_OK || added == CURLM_ADDED_ALREADY;
            if (!started)
                LogError(__FILE__, __LINE__, "nbprv::HttpRequestImpl::Host::StartJob", 0,
                         "DownloadHost: Failed to add job: %s", curl_multi_strerror(added));
        }
        if (started)
            m_WakeEvent.Set();
    }
    if (!started)
        job->SetStatus(HttpRequestStatus::Failed);
    return started;
}

bool Host::StartWorker()
{
    if (m_WorkerState == kWorkerStarting || m_WorkerState == kWorkerRunning)
        return true;
    std::shared_ptr<IAsyncTask> task = AsyncTask::Create();
    if (!task)
        return false;
    m_WorkerTask = task;
    task->SetWork([this](const std::shared_ptr<IAsyncTask>& self) { Worker(self); });
    task->SetCancelable(true);
    if (!task->RunAsync(0))
        return false;
    m_WorkerState = kWorkerStarting;
    ++m_WorkersStarted;
    return true;
}

void Host::ReleaseJob(Job* job)
{
    if (job == nullptr)
        return;
    OwnerLock guard(this);
    if (job->GetStatus() == HttpRequestStatus::Downloading)
        job->SetStatus(HttpRequestStatus::Cancelled);
    job->Detach();
    m_Jobs.erase(std::remove(m_Jobs.begin(), m_Jobs.end(), job), m_Jobs.end());
    m_ReleasedJobs.push_back(job);
}

Host::OwnerLock::OwnerLock(Host* host) : m_Host(host)
{
    if (m_Host == nullptr)
        return;
    m_Host->m_OwnersWaiting.fetch_add(1, std::memory_order_acq_rel);
    m_Host->WakeMulti();
    m_Host->m_Lock.Enter();
    m_Host->m_OwnersWaiting.fetch_sub(1, std::memory_order_acq_rel);
}

Host::OwnerLock::~OwnerLock()
{
    if (m_Host != nullptr)
        m_Host->m_Lock.Leave();
}

void Host::LetOwnersIn()
{
    for (int spins = 0; m_OwnersWaiting.load(std::memory_order_acquire) > 0; ++spins)
    {
        if (spins < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void Host::JobDeleter(Job* job)
{
    if (job == nullptr)
        return;
    Host* host = job->GetHost();
    if (host != nullptr)
        host->ReleaseJob(job);
    else
        delete job;
}

Job* Host::FindJob(CURL* easy)
{
    for (Job* job : m_Jobs)
    {
        if (job->GetEasyHandle() == easy)
            return job;
    }
    return nullptr;
}

void Host::DestroyReleasedJobs()
{
    std::vector<Job*> released;
    {
        ScopedCriticalSection guard(m_Lock);
        released.swap(m_ReleasedJobs);
    }
    for (Job* job : released)
    {
        {
            ScopedCriticalSection guard(m_Lock);
            if (m_Multi != nullptr && job->GetEasyHandle() != nullptr)
                curl_multi_remove_handle(m_Multi, job->GetEasyHandle());
        }
        delete job;
    }
}

void Host::Worker(const std::shared_ptr<IAsyncTask>& task)
{
    {
        ScopedCriticalSection guard(m_Lock);
        m_WorkerState = kWorkerRunning;
    }
    uint32_t last = Now32();

    struct Finished
    {
        Job* job;
        HttpRequestStatus::Type status;
    };
    std::vector<Job*> completed;
    std::vector<Finished> failed;

    for (;;)
    {
        int running = 0;
        bool messageRead = false;
        completed.clear();
        failed.clear();

        LetOwnersIn();
        m_Lock.Enter();
        const CURLMcode performed = curl_multi_perform(m_Multi, &running);
        if (performed != CURLM_OK)
        {
            LogError(__FILE__, __LINE__, "nbprv::HttpRequestImpl::Host::Worker", 0,
                     "DownloadHost: Worker failed: %s", curl_multi_strerror(performed));
            m_WorkerState = kWorkerStopped;
            m_Lock.Leave();
            break;
        }
        const uint32_t now = Now32();
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_Multi, &left))
        {
            messageRead = true;
            if (message->msg != CURLMSG_DONE)
                continue;
            Job* job = FindJob(message->easy_handle);
            if (job == nullptr)
                continue;
            if (job->TakeHeadersRejected())
                failed.push_back({job, HttpRequestStatus::Cancelled});
            else if (message->data.result == CURLE_OK)
                completed.push_back(job);
            else
            {
                LogTrace(__FILE__, __LINE__, "nbprv::HttpRequestImpl::Host::Worker", 0,
                         "DownloadHost: Job failed: %s", curl_easy_strerror(message->data.result));
                failed.push_back({job, HttpRequestStatus::Failed});
            }
        }
        m_Lock.Leave();

        // Jobs are destroyed only by DestroyReleasedJobs below, on this thread, so the pointers
        // stay valid even when a handler releases its job.
        for (Job* job : completed)
            job->SetStatus(HttpRequestStatus::Completed);
        for (const Finished& item : failed)
            item.job->SetStatus(item.status);

        DestroyReleasedJobs();

        if (messageRead || running > 0)
            last = now;

        {
            ScopedCriticalSection guard(m_Lock);
            if (static_cast<uint32_t>(now - last) > kIdleMilliseconds && m_Jobs.empty())
            {
                m_WorkerState = kWorkerStopped;
                break;
            }
        }
        if (task->IsCancelRequested())
        {
            ScopedCriticalSection guard(m_Lock);
            m_WorkerState = kWorkerStopped;
            break;
        }
        if (!messageRead && running == 0)
        {
            {
                ScopedCriticalSection guard(m_Lock);
                ++m_IdleWaits;
            }
            if (m_WakeEvent.Wait(kIdleMilliseconds) == WaitResult::Abandoned)
            {
                ScopedCriticalSection guard(m_Lock);
                m_WorkerState = kWorkerStopped;
                break;
            }
        }
        else if (!messageRead)
        {
            // Transfers are running: wait for their sockets (or a wake-up from an owner) instead
            // of spinning on curl_multi_perform.
            LetOwnersIn();
            ScopedCriticalSection guard(m_Lock);
            curl_multi_poll(m_Multi, nullptr, 0, kPollMilliseconds, nullptr);
        }
        m_WakeEvent.Reset();
    }
}

void Host::SetStallLimit(long bytesPerSecond, long seconds)
{
    m_StallBytesPerSecond.store(bytesPerSecond);
    m_StallSeconds.store(seconds);
}

void Host::SetConnectTimeout(long seconds)
{
    m_ConnectTimeout.store(seconds);
}

void Host::SetClockForTesting(uint64_t (*clock)())
{
    m_Clock.store(clock != nullptr ? clock : &KernelClock);
}

void Host::WakeWorkerForTesting()
{
    m_WakeEvent.Set();
    WakeMulti();
}

int Host::GetWorkerStateForTesting()
{
    ScopedCriticalSection guard(m_Lock);
    return m_WorkerState;
}

unsigned Host::GetWorkersStartedForTesting()
{
    ScopedCriticalSection guard(m_Lock);
    return m_WorkersStarted;
}

unsigned Host::GetIdleWaitsForTesting()
{
    ScopedCriticalSection guard(m_Lock);
    return m_IdleWaits;
}
} // namespace HttpRequestImpl
} // namespace nbprv
