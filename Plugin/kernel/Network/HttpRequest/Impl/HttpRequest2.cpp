#include "Plugin/kernel/Network/HttpRequest/Impl/HttpRequest2.h"

#include <utility>

#include "Plugin/kernel/IO/Stream.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Threading/Thread.h"

namespace nbprv
{
using HttpRequestImpl::Host;
using HttpRequestImpl::Job;
using HttpRequestImpl::JobPtr;

namespace
{
bool IsFinal(HttpRequestStatus::Type status)
{
    return status != HttpRequestStatus::Idle && status != HttpRequestStatus::Downloading;
}

// CR, LF or NUL in a header name or value would end its line early and let the rest become
// headers of its own.
bool HasUnsafeHeader(const HttpHeaderMap& headers)
{
    const nb::string unsafe("\r\n\0", 3);
    for (const auto& header : headers)
    {
        if (header.first.find_first_of(unsafe) != nb::string::npos ||
            header.second.find_first_of(unsafe) != nb::string::npos)
            return true;
    }
    return false;
}
} // namespace

HttpRequest2::HttpRequest2(const Uri& uri, const HttpHeaderMap& headers)
    : m_Job(nullptr, &Host::JobDeleter), m_Uri(uri), m_RequestHeaders(headers),
      m_Status(HttpRequestStatus::Idle), m_Lock("HttpRequest"), m_Starting(false)
{
}

HttpRequest2::~HttpRequest2()
{
    Cancel();
}

bool HttpRequest2::Download(std::shared_ptr<IStream> output, unsigned offset)
{
    return StartTransfer(Sink::Stream, std::move(output), DataCallback(), offset);
}

bool HttpRequest2::Download(DataCallback onData, unsigned offset)
{
    return StartTransfer(Sink::Handler, nullptr, std::move(onData), offset);
}

bool HttpRequest2::Post(std::shared_ptr<IStream> body)
{
    return StartTransfer(Sink::Upload, std::move(body), DataCallback(), 0);
}

bool HttpRequest2::StartTransfer(Sink sink, std::shared_ptr<IStream> stream, DataCallback onData,
                                 unsigned offset)
{
    {
        ScopedCriticalSection guard(m_Lock);
        if (m_Job)
            return false;
    }
    Host* host = Host::GetInstance();
    if (host == nullptr)
        return false;
    if (weak_from_this().expired())
    {
        // The job's handlers reach the request through a weak reference; without an owning
        // shared pointer they could never be delivered.
        LogError(__FILE__, __LINE__, "nbprv::HttpRequest2::StartTransfer", 0,
                 "HttpRequest: the request is not owned by a shared pointer.");
        m_Status.store(HttpRequestStatus::Failed);
        return false;
    }

    JobPtr job(nullptr, &Host::JobDeleter);
    switch (sink)
    {
    case Sink::Stream:
        job = host->CreateJob(m_Uri, m_RequestHeaders, offset, std::move(stream), MakeJobStatusCallback());
        break;
    case Sink::Handler:
        if (!onData)
        {
            LogError(__FILE__, __LINE__, "nbprv::HttpRequest2::Download", 0,
                     "HttpRequest: Download was given an empty data handler.");
        }
        else
        {
            job = host->CreateJob(m_Uri, m_RequestHeaders, offset,
                                  Job::DataCallback([this](Job* j, const void* data, unsigned size)
                                                    { return OnJobData(j, data, size); }),
                                  MakeJobStatusCallback());
        }
        break;
    case Sink::Upload:
        // Uploads do not send the request headers, but a request made with headers that could
        // never be sent safely is refused for uploads as it is for downloads.
        if (HasUnsafeHeader(m_RequestHeaders))
        {
            LogError(__FILE__, __LINE__, "nbprv::HttpRequest2::Post", 0, "Failed to create download job: %s",
                     "request header contains CR, LF or NUL");
        }
        else
            job = host->CreateJob(m_Uri, std::move(stream), MakeJobStatusCallback());
        break;
    }
    if (!job)
    {
        m_Status.store(HttpRequestStatus::Failed);
        return false;
    }
    // Attached before anything else: a running worker may begin a registered job at once.
    Job* started = job.get();
    DataCallback previousData;
    {
        ScopedCriticalSection guard(m_Lock);
        m_Job = std::move(job);
        previousData = std::move(m_DataCallback);
        m_DataCallback = std::move(onData);
        m_Starting = true;
    }
    if (sink != Sink::Upload)
    {
        // Headers and data arrive only inside the host's transfer step, which Cancel and the
        // destructor wait for when they hand the job back, so the request outlives these calls.
        started->SetHeadersCallback([this](Job* j, const HttpHeaderMap& headers)
                                    { return OnJobHeaders(j, headers); });
    }
    previousData = nullptr;

    // Downloading (or Failed when the worker cannot be launched) is reported during this call.
    const bool ok = started->Start();

    JobPtr finished(nullptr, &Host::JobDeleter);
    DataCallback finishedData;
    {
        ScopedCriticalSection guard(m_Lock);
        m_Starting = false;
        // The job may have been handed back meanwhile (a status handler that cancelled), so only
        // the attached pointer is looked at, never the started one.
        if (m_Job && (!ok || IsFinal(m_Status.load())))
        {
            finished = std::move(m_Job);
            finishedData = std::move(m_DataCallback);
        }
        if (!ok)
            m_Status.store(HttpRequestStatus::Failed);
    }
    finished.reset();
    return ok;
}

HttpRequestImpl::Job::StatusCallback HttpRequest2::MakeJobStatusCallback()
{
    // A strong reference taken for the length of the notification keeps the request alive while
    // its handler runs on the worker; once the owner has let go, the notification is dropped.
    std::weak_ptr<HttpRequest2> weak = weak_from_this();
    return [weak](Job* job, HttpRequestStatus::Type status)
    {
        if (std::shared_ptr<HttpRequest2> self = weak.lock())
            self->OnJobStatus(job, status);
    };
}

void HttpRequest2::Cancel()
{
    JobPtr job(nullptr, &Host::JobDeleter);
    {
        ScopedCriticalSection guard(m_Lock);
        if (!m_Job)
            return;
        job = std::move(m_Job);
        m_Status.store(HttpRequestStatus::Cancelled);
    }
    // Nothing more of this transfer reaches the request; handing the job back waits for a
    // running transfer step and stops the transfer.
    job->SetStatusCallback(nullptr);
    job->SetHeadersCallback(nullptr);
    job.reset();
}

void HttpRequest2::SetStatusCallback(StatusCallback callback)
{
    ScopedCriticalSection guard(m_Lock);
    m_StatusCallback = std::move(callback);
}

IHttpRequest::StatusCallback HttpRequest2::GetStatusCallback() const
{
    ScopedCriticalSection guard(m_Lock);
    return m_StatusCallback;
}

void HttpRequest2::SetHeadersCallback(HeadersCallback callback)
{
    ScopedCriticalSection guard(m_Lock);
    m_HeadersCallback = std::move(callback);
}

IHttpRequest::HeadersCallback HttpRequest2::GetHeadersCallback() const
{
    ScopedCriticalSection guard(m_Lock);
    return m_HeadersCallback;
}

void HttpRequest2::Wait()
{
    while (m_Status.load() == HttpRequestStatus::Downloading)
        SleepMilliseconds(kWaitPollMilliseconds);
}

void HttpRequest2::OnJobStatus(Job* job, HttpRequestStatus::Type status)
{
    StatusCallback callback;
    JobPtr finished(nullptr, &Host::JobDeleter);
    DataCallback finishedData;
    {
        ScopedCriticalSection guard(m_Lock);
        // A late notification of a job this request no longer holds is dropped.
        if (!m_Job || m_Job.get() != job)
            return;
        m_Status.store(status);
        m_ResponseHeaders = job->GetResponseHeaders();
        if (status != HttpRequestStatus::Downloading && !m_Starting)
        {
            finished = std::move(m_Job);
            finishedData = std::move(m_DataCallback);
        }
        callback = m_StatusCallback;
    }
    // The job goes back to the host before the handler runs, so the handler may start the next
    // transfer at once.
    finished.reset();
    finishedData = nullptr;
    if (callback)
        callback(this, status);
}

bool HttpRequest2::OnJobHeaders(Job* job, const HttpHeaderMap& headers)
{
    HeadersCallback callback;
    {
        ScopedCriticalSection guard(m_Lock);
        if (!m_Job || m_Job.get() != job)
            return false;
        m_ResponseHeaders = headers;
        callback = m_HeadersCallback;
    }
    return callback ? callback(this, headers) : true;
}

unsigned HttpRequest2::OnJobData(Job* job, const void* data, unsigned size)
{
    DataCallback callback;
    {
        ScopedCriticalSection guard(m_Lock);
        if (!m_Job || m_Job.get() != job)
            return 0;
        callback = m_DataCallback;
    }
    return callback ? callback(this, data, size) : 0;
}
} // namespace nbprv
