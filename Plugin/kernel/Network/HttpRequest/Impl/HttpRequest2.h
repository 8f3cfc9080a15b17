#pragma once
// The kernel's request object. It owns no network code: every transfer is a job of the download
// host, and the request binds its own handlers to the job and forwards to the caller's.
//
// Threads: the owner calls the public operations; the job calls back on the host's worker (and,
// for Downloading and a failed start, inside Download/Post on the owner's thread). A small lock
// guards the fields both sides touch and is never held while a caller's handler or the host
// runs. A status notification holds a strong reference to the request while it runs, so the
// request cannot vanish under it, and Cancel never waits for a status handler; headers and data
// notifications run inside the host's transfer step, which Cancel waits for when it hands the
// job back.
#include <atomic>
#include <memory>

#include "Plugin/kernel/Network/Http/DownloadHost.h"
#include "Plugin/kernel/Network/HttpRequest/IHttpRequest.h"
#include "Plugin/kernel/Network/Uri.h"
#include "Plugin/kernel/Threading/CriticalSection.h"

namespace nbprv
{
class HttpRequest2 : public IHttpRequest, public std::enable_shared_from_this<HttpRequest2>
{
public:
    // Must be owned by a shared pointer before Download or Post (CreateHttpRequest does that).
    HttpRequest2(const Uri& uri, const HttpHeaderMap& headers);
    ~HttpRequest2() override;

    bool Download(std::shared_ptr<IStream> output, unsigned offset) override;
    bool Download(DataCallback onData, unsigned offset) override;
    bool Post(std::shared_ptr<IStream> body) override;
    void Cancel() override;
    const Uri& GetUri() const override { return m_Uri; }
    HttpRequestStatus::Type GetStatus() const override { return m_Status.load(); }
    void SetStatusCallback(StatusCallback callback) override;
    StatusCallback GetStatusCallback() const override;
    void SetHeadersCallback(HeadersCallback callback) override;
    HeadersCallback GetHeadersCallback() const override;
    // Replaced by the worker at every status change: read it in the headers handler or while no
    // transfer runs.
    const HttpHeaderMap& GetResponseHeaders() const override { return m_ResponseHeaders; }
    // Returns once the status is anything but Downloading, looking every 50 ms.
    void Wait() override;

    static constexpr int kWaitPollMilliseconds = 50;

private:
    enum class Sink
    {
        Stream,
        Handler,
        Upload,
    };

    bool StartTransfer(Sink sink, std::shared_ptr<IStream> stream, DataCallback onData, unsigned offset);
    HttpRequestImpl::Job::StatusCallback MakeJobStatusCallback();

    void OnJobStatus(HttpRequestImpl::Job* job, HttpRequestStatus::Type status);
    bool OnJobHeaders(HttpRequestImpl::Job* job, const HttpHeaderMap& headers);
    unsigned OnJobData(HttpRequestImpl::Job* job, const void* data, unsigned size);

    HttpRequestImpl::JobPtr m_Job;
    const Uri m_Uri;
    const HttpHeaderMap m_RequestHeaders;
    std::atomic<HttpRequestStatus::Type> m_Status;
    StatusCallback m_StatusCallback;
    HeadersCallback m_HeadersCallback;
    DataCallback m_DataCallback;
    HttpHeaderMap m_ResponseHeaders;

    // Guards the fields above that the worker touches (job, status, handlers, response headers).
    mutable CriticalSection m_Lock;
    // Set while Download/Post starts the job: a final status that arrives meanwhile leaves the
    // job attached, and the starting call hands it back once the start has returned.
    bool m_Starting;
};
} // namespace nbprv
