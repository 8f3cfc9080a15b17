#pragma once
// One HTTP transfer: a download into a stream or a data handler, or an upload of a request body.
// Callers hold requests by shared pointer, made with CreateHttpRequest, and learn the outcome
// through the status handler and GetStatus. The status and header map types are shared with the
// download jobs that carry the transfers.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Threading/NonCopyable.h"
#include "Plugin/kernel/Utilities/TextUtils.h"

namespace nbprv
{
class IStream;
class Uri;

struct HttpRequestStatus
{
    enum Type : int32_t
    {
        // No transfer has been started.
        Idle = 0,
        // A transfer (download or upload) is running.
        Downloading = 1,
        // The transfer ended without a transport error, whatever the HTTP response code.
        Completed = 2,
        // Stopped by Cancel or by a headers handler.
        Cancelled = 3,
        // Refused at set-up, failed to start, or ended with a transport error.
        Failed = 4,
    };
};

// Header name to value; names that differ only in letter case are one key.
using HttpHeaderMap = std::map<nb::string, nb::string, Util::string_case_insensitive_less>;

class IHttpRequest : private NonCopyable
{
public:
    using StatusCallback = std::function<void(const IHttpRequest* request, HttpRequestStatus::Type status)>;
    // True lets the transfer go on; false stops it with status Cancelled.
    using HeadersCallback = std::function<bool(const IHttpRequest* request, const HttpHeaderMap& headers)>;
    // Returns the number of bytes consumed; anything other than size stops the transfer, which
    // then ends Failed.
    using DataCallback =
        std::function<unsigned(const IHttpRequest* request, const void* data, unsigned size)>;

    /* 0 */ virtual ~IHttpRequest() = default;
    // Downloads the resource from byte offset on into output. False when a transfer is already
    // attached or the transfer could not be set up or started.
    /* 1 */ virtual bool Download(std::shared_ptr<IStream> output, unsigned offset) = 0;
    // The same, handing every block of the body to onData.
    /* 2 */ virtual bool Download(DataCallback onData, unsigned offset) = 0;
    // Uploads body; the response body is discarded.
    /* 3 */ virtual bool Post(std::shared_ptr<IStream> body) = 0;
    // Stops the attached transfer without calling any handler; the status becomes Cancelled.
    /* 4 */ virtual void Cancel() = 0;
    /* 5 */ virtual const Uri& GetUri() const = 0;
    /* 6 */ virtual HttpRequestStatus::Type GetStatus() const = 0;
    /* 7 */ virtual void SetStatusCallback(StatusCallback callback) = 0;
    /* 8 */ virtual StatusCallback GetStatusCallback() const = 0;
    /* 9 */ virtual void SetHeadersCallback(HeadersCallback callback) = 0;
    /* 10 */ virtual HeadersCallback GetHeadersCallback() const = 0;
    // The headers of the response while its body arrives; empty before and after.
    /* 11 */ virtual const HttpHeaderMap& GetResponseHeaders() const = 0;
    // Blocks until no transfer is running.
    /* 12 */ virtual void Wait() = 0;
};

// A request for uri with no request headers.
std::shared_ptr<IHttpRequest> CreateHttpRequest(const Uri& uri);
// A request for uri whose downloads send headers.
std::shared_ptr<IHttpRequest> CreateHttpRequest(const Uri& uri, const HttpHeaderMap& headers);
// The request object the registered host supplies; empty when there is no host or it supplies
// none.
std::shared_ptr<IHttpRequest> CreateHttpRequest();
} // namespace nbprv
