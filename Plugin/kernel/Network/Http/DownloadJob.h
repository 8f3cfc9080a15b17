#pragma once
// One HTTP transfer on one libcurl easy handle: the transfer description (URI, request headers,
// start offset, upload stream or download sink, handlers) becomes libcurl options; response
// header lines are parsed into a header map; the body goes to a data handler or an output
// stream; an upload body is read from a stream. Jobs are made, run and destroyed by the download
// host (DownloadHost.h); their owners hold them through a JobPtr.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Network/HttpRequest/IHttpRequest.h"
#include "Plugin/kernel/Network/Uri.h"
#include "Plugin/kernel/Threading/NonCopyable.h"

typedef void CURL;
struct curl_slist;

namespace nbprv
{
class IStream;

namespace HttpRequestImpl
{
class Host;

class Job : private NonCopyable
{
public:
    // Bytes consumed of a body block; anything other than size stops the transfer (Failed).
    typedef std::function<unsigned(Job* job, const void* data, unsigned size)> DataCallback;
    typedef std::function<void(Job* job, HttpRequestStatus::Type status)> StatusCallback;
    // Called once, before the first body block; false stops the transfer (Cancelled).
    typedef std::function<bool(Job* job, const HttpHeaderMap& headers)> HeadersCallback;

    explicit Job(Host* host);
    ~Job();

    // Sets the transfer up. Exactly one sink (onData or output) must be given, or neither with
    // an input (an upload whose response body is discarded). False when the description is
    // refused or libcurl refuses an option; the status handler is kept only on success.
    bool Initialize(const Uri& uri, const HttpHeaderMap& headers, unsigned offset,
                    std::shared_ptr<IStream> input, std::shared_ptr<IStream> output, DataCallback onData,
                    StatusCallback onStatus);
    // Launches the transfer through the host.
    bool Start();

    // Changes the status and notifies the status handler (nothing happens when it is unchanged).
    // Completed, Cancelled and Failed clear the response state first.
    void SetStatus(HttpRequestStatus::Type status);
    HttpRequestStatus::Type GetStatus() const { return m_Status.load(); }

    void SetStatusCallback(StatusCallback callback);
    StatusCallback GetStatusCallback() const;
    void SetHeadersCallback(HeadersCallback callback);
    HeadersCallback GetHeadersCallback() const;

    CURL* GetEasyHandle() const { return m_Easy; }
    const Uri& GetUri() const { return m_Uri; }
    int GetResponseCode() const { return m_ResponseCode; }
    const nb::string& GetReason() const { return m_Reason; }
    const HttpHeaderMap& GetResponseHeaders() const { return m_ResponseHeaders; }
    Host* GetHost() const { return m_Host; }

    // Clears the data handler, the input, the output, the status handler and the headers
    // handler, in that order: the job no longer reaches its owner.
    void Detach();

    // libcurl's handlers (run on the host's worker, inside a transfer step).
    size_t OnHeader(char* line, size_t size, size_t count);
    size_t OnWrite(const void* data, size_t size, size_t count);
    size_t OnRead(void* buffer, size_t size, size_t count);
    static size_t HeaderFunction(char* line, size_t size, size_t count, void* job);
    static size_t WriteFunction(char* data, size_t size, size_t count, void* job);
    static size_t ReadFunction(char* buffer, size_t size, size_t count, void* job);

    // True once (then false) when the headers handler rejected the response: the host then
    // reports Cancelled instead of the transfer error the rejection causes.
    bool TakeHeadersRejected();

private:
    bool SetOptions(const std::shared_ptr<IStream>& input, unsigned offset);

    Host* m_Host;
    CURL* m_Easy;
    Uri m_Uri;
    HttpHeaderMap m_RequestHeaders;
    curl_slist* m_HeaderList;
    unsigned m_Offset;
    DataCallback m_DataCallback;
    std::shared_ptr<IStream> m_Input;
    std::shared_ptr<IStream> m_Output;
    StatusCallback m_StatusCallback;
    HeadersCallback m_HeadersCallback;
    std::atomic<HttpRequestStatus::Type> m_Status;
    int m_ResponseCode;
    nb::string m_Reason;
    bool m_HeadersDelivered;
    HttpHeaderMap m_ResponseHeaders;
    bool m_HeadersRejected;
};

// The owning pointer CreateJob returns; its deleter hands the job back to its host.
typedef std::unique_ptr<Job, void (*)(Job*)> JobPtr;
} // namespace HttpRequestImpl
} // namespace nbprv
