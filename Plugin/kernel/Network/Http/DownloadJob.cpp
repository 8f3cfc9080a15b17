#include "Plugin/kernel/Network/Http/DownloadJob.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Plugin/kernel/IO/Stream.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Network/Http/DownloadHost.h"
#include "Plugin/kernel/Threading/ScopedCriticalSection.h"

namespace nbprv
{
namespace HttpRequestImpl
{
namespace
{
// A header name or value with CR, LF or NUL would end the header line early and let the text
// after it become headers (or a request) of its own; such headers are refused.
bool IsSafeHeaderText(const nb::string& text)
{
    return text.find_first_of(nb::string("\r\n\0", 3)) == nb::string::npos;
}
} // namespace

#define NB_JOB_LOCK() Host::OwnerLock hostLock(m_Host)

Job::Job(Host* host)
    : m_Host(host), m_Easy(nullptr), m_HeaderList(nullptr), m_Offset(0), m_Status(HttpRequestStatus::Idle),
      m_ResponseCode(0), m_HeadersDelivered(false), m_HeadersRejected(false)
{
}

Job::~Job()
{
    if (m_HeaderList != nullptr)
        curl_slist_free_all(m_HeaderList);
    if (m_Easy != nullptr)
        curl_easy_cleanup(m_Easy);
}

bool Job::Initialize(const Uri& uri, const HttpHeaderMap& headers, unsigned offset,
                     std::shared_ptr<IStream> input, std::shared_ptr<IStream> output, DataCallback onData,
                     StatusCallback onStatus)
{
    const bool hasData = static_cast<bool>(onData);
    if ((hasData && output) || (!hasData && !output && !input))
        return false;

    m_Easy = curl_easy_init();
    if (m_Easy == nullptr)
    {
        LogError(__FILE__, __LINE__, "nbprv::HttpRequestImpl::Job::Initialize", 0, "Failed to create curl.");
        return false;
    }

    m_Uri = uri;
    m_RequestHeaders = headers;
    m_Offset = offset;
    m_DataCallback = std::move(onData);
    m_Output = std::move(output);
    m_Input = input;

    for (const auto& header : m_RequestHeaders)
    {
        if (!IsSafeHeaderText(header.first) || !IsSafeHeaderText(header.second))
        {
            LogError(__FILE__, __LINE__, "nbprv::HttpRequestImpl::Job::Initialize", 0,
                     "Failed to create download job: %s", "request header contains CR, LF or NUL");
            return false;
        }
    }

    if (!SetOptions(input, offset))
        return false;

    m_StatusCallback = std::move(onStatus);
    return true;
}

bool Job::SetOptions(const std::shared_ptr<IStream>& input, unsigned offset)
{
    CURLcode result = CURLE_OK;
    auto set = [&result](CURLcode code)
    {
        if (result == CURLE_OK)
            result = code;
        return result == CURLE_OK;
    };
    auto failed = [&result]()
    {
        LogError(__FILE__, __LINE__, "nbprv::HttpRequestImpl::Job::Initialize", 0,
                 "Failed to create download job: %s", curl_easy_strerror(result));
        return false;
    };

    // Every transfer of the plug-in speaks http or https only, also where a redirect leads:
    // libcurl would otherwise read local files or speak its other protocols for an address
    // that a configuration or a server supplied.
    const nb::string url = m_Uri.ToString();
    if (!set(curl_easy_setopt(m_Easy, CURLOPT_URL, url.c_str())) ||
        !set(curl_easy_setopt(m_Easy, CURLOPT_PROTOCOLS_STR, "http,https")) ||
        !set(curl_easy_setopt(m_Easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https")) ||
        !set(curl_easy_setopt(m_Easy, CURLOPT_WRITEFUNCTION, &Job::WriteFunction)) ||
        !set(curl_easy_setopt(m_Easy, CURLOPT_WRITEDATA, this)))
        return failed();

    if (input)
    {
        if (!input->CanRead())
        {
            LogError(__FILE__, __LINE__, "nbprv::HttpRequestImpl::Job::Initialize", 0,
                     "Failed to create download job: input stream is unreadable");
            return false;
        }
        if (!set(curl_easy_setopt(m_Easy, CURLOPT_READFUNCTION, &Job::ReadFunction)) ||
            !set(curl_easy_setopt(m_Easy, CURLOPT_READDATA, this)))
            return failed();
        if (input->HasLength())
        {
            if (!set(curl_easy_setopt(m_Easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(input->GetLength()))))
                return failed();
        }
        else
        {
            // Without a known length the body goes in chunks.
            m_RequestHeaders.erase("Transfer-Encoding");
            m_RequestHeaders["Transfer-Encoding"] = "chunked";
        }
    }

    if (!set(curl_easy_setopt(m_Easy, CURLOPT_HEADERFUNCTION, &Job::HeaderFunction)) ||
        !set(curl_easy_setopt(m_Easy, CURLOPT_HEADERDATA, this)))
        return failed();

    if (input)
    {
        if (!set(curl_easy_setopt(m_Easy, CURLOPT_POST, 1L)))
            return failed();
    }
    else if (!set(curl_easy_setopt(m_Easy, CURLOPT_HTTPGET, 1L)))
        return failed();

    if (offset != 0)
    {
        char range[16];
        std::snprintf(range, sizeof(range), "%u-", offset);
        if (!set(curl_easy_setopt(m_Easy, CURLOPT_RANGE, range)))
            return failed();
    }

    if (!m_RequestHeaders.empty())
    {
        for (const auto& header : m_RequestHeaders)
        {
            const nb::string line = header.first + ": " + header.second;
            curl_slist* list = curl_slist_append(m_HeaderList, line.c_str());
            if (list == nullptr)
            {
                result = CURLE_OUT_OF_MEMORY;
                return failed();
            }
            m_HeaderList = list;
        }
        if (!set(curl_easy_setopt(m_Easy, CURLOPT_HTTPHEADER, m_HeaderList)))
            return failed();
    }

    // Transfers run on the host's worker thread: no signals, a bounded connect and a stall limit
    // (a transfer that keeps moving, however slowly, is never cut off). A transfer removed while
    // its name is still being resolved leaves the resolver thread behind instead of joining it:
    // the join lasts as long as the name server takes to answer (seconds where there is none), and
    // the worker holds the host's lock meanwhile, which the finalisation and the process's exit
    // wait for.
    const long connectTimeout = m_Host != nullptr ? m_Host->GetConnectTimeout() : 15L;
    const long stallBytes = m_Host != nullptr ? m_Host->GetStallBytesPerSecond() : 1L;
    const long stallSeconds = m_Host != nullptr ? m_Host->GetStallSeconds() : 30L;
    if (!set(curl_easy_setopt(m_Easy, CURLOPT_NOSIGNAL, 1L)) ||
        !set(curl_easy_setopt(m_Easy, CURLOPT_QUICK_EXIT, 1L)) ||
        !set(curl_easy_setopt(m_Easy, CURLOPT_CONNECTTIMEOUT, connectTimeout)) ||
        !set(curl_easy_setopt(m_Easy, CURLOPT_LOW_SPEED_LIMIT, stallBytes)) ||
        !set(curl_easy_setopt(m_Easy, CURLOPT_LOW_SPEED_TIME, stallSeconds)))
        return failed();
    return true;
}

bool Job::Start()
{
    return m_Host != nullptr && m_Host->StartJob(this);
}

void Job::SetStatus(HttpRequestStatus::Type status)
{
    StatusCallback callback;
    {
        NB_JOB_LOCK();
        if (m_Status.load() == status)
            return;
        if (status == HttpRequestStatus::Completed || status == HttpRequestStatus::Cancelled ||
            status == HttpRequestStatus::Failed)
        {
            m_ResponseCode = 0;
            m_Reason.clear();
            m_ResponseHeaders.clear();
            m_HeadersDelivered = false;
        }
        m_Status.store(status);
        callback = m_StatusCallback;
    }
    // The handler runs on a copy, outside the job's own bookkeeping: it may release the job or
    // replace its handlers.
    if (callback)
        callback(this, status);
}

void Job::SetStatusCallback(StatusCallback callback)
{
    NB_JOB_LOCK();
    m_StatusCallback = std::move(callback);
}

Job::StatusCallback Job::GetStatusCallback() const
{
    NB_JOB_LOCK();
    return m_StatusCallback;
}

void Job::SetHeadersCallback(HeadersCallback callback)
{
    NB_JOB_LOCK();
    m_HeadersCallback = std::move(callback);
}

Job::HeadersCallback Job::GetHeadersCallback() const
{
    NB_JOB_LOCK();
    return m_HeadersCallback;
}

void Job::Detach()
{
    NB_JOB_LOCK();
    m_DataCallback = nullptr;
    m_Input.reset();
    m_Output.reset();
    m_StatusCallback = nullptr;
    m_HeadersCallback = nullptr;
}

bool Job::TakeHeadersRejected()
{
    const bool rejected = m_HeadersRejected;
    m_HeadersRejected = false;
    return rejected;
}

size_t Job::OnHeader(char* line, size_t size, size_t count)
{
    const size_t n = size * count;
    if (n <= 2)
        return count;

    if (std::memcmp(line, "HTTP/", std::min<size_t>(n, 5)) == 0 && n >= 5)
    {
        const char* cr = static_cast<const char*>(std::memchr(line, '\r', n));
        if (cr == nullptr)
            return 0;
        const nb::string status(line, static_cast<size_t>(cr - line));
        int major = 0;
        int minor = 0;
        int code = 0;
        char reason[129];
        std::memset(reason, 0, sizeof(reason));
        const int fields =
            std::sscanf(status.c_str(), "HTTP/%d.%d %d%*c%128s", &major, &minor, &code, reason);
        if (fields >= 3)
            m_ResponseCode = code;
        if (fields >= 4)
            m_Reason = reason;
        else
            m_Reason.clear();
        m_ResponseHeaders[nb::string(line, n - 2)] = "";
        return count;
    }

    const char* colon = static_cast<const char*>(std::memchr(line, ':', n));
    if (colon != nullptr)
    {
        const size_t nameLength = static_cast<size_t>(colon - line);
        size_t valueStart = nameLength + 1;
        while (valueStart < n && (line[valueStart] == ' ' || line[valueStart] == '\t'))
            ++valueStart;
        const size_t valueEnd = n - 2;
        nb::string value =
            valueStart < valueEnd ? nb::string(line + valueStart, valueEnd - valueStart) : nb::string();
        m_ResponseHeaders[nb::string(line, nameLength)] = std::move(value);
    }
    else
        m_ResponseHeaders[nb::string(line, n - 2)] = "";
    return count;
}

size_t Job::OnWrite(const void* data, size_t size, size_t count)
{
    if (!m_HeadersDelivered)
    {
        m_HeadersDelivered = true;
        if (m_HeadersCallback && !m_HeadersCallback(this, m_ResponseHeaders))
        {
            // Reported as Cancelled by the host once the transfer step has ended and its lock is
            // released, so a status handler that takes a lock of its own cannot deadlock
            // against an owner waiting for the host.
            m_HeadersRejected = true;
            return 0;
        }
    }
    const size_t n = size * count;
    if (size == 0)
        return 0;
    // Counts passed on are 32-bit; libcurl's blocks are far smaller.
    const unsigned block = static_cast<unsigned>(std::min<size_t>(n, std::numeric_limits<unsigned>::max()));
    if (m_DataCallback)
        return m_DataCallback(this, data, block) / size;
    if (m_Output)
        return m_Output->Write(data, block) / size;
    return n;
}

size_t Job::OnRead(void* buffer, size_t size, size_t count)
{
    if (!m_Input)
        return 0;
    const size_t n = size * count;
    const uint32_t wanted = static_cast<uint32_t>(std::min<size_t>(n, std::numeric_limits<uint32_t>::max()));
    return m_Input->Read(buffer, wanted);
}

size_t Job::HeaderFunction(char* line, size_t size, size_t count, void* job)
{
    return static_cast<Job*>(job)->OnHeader(line, size, count);
}

size_t Job::WriteFunction(char* data, size_t size, size_t count, void* job)
{
    return static_cast<Job*>(job)->OnWrite(data, size, count);
}

size_t Job::ReadFunction(char* buffer, size_t size, size_t count, void* job)
{
    return static_cast<Job*>(job)->OnRead(buffer, size, count);
}
} // namespace HttpRequestImpl
} // namespace nbprv
