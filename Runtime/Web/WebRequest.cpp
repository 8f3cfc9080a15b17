#include "Runtime/Web/WebRequest.h"

#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Web/CurlLibrary.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/Web/WebRequestHandlers.h"
#include "Runtime/Web/WebRequestModule.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>

const char* const kWebRequestEngineVersion = "5.2.3f1";

namespace
{
const char* const kUserAgent = "ZelvaPlayer/5.2.3f1 (ZelvaWebRequest/1.0, libcurl/7.24.0)";
// A redirect limit of 0 sets no cap of its own; a server that redirects for ever still ends
// the request after this many hops.
const uint32_t kUnlimitedRedirectCap = 128;

const char* const kWebErrorMessages[] = {
    nullptr,
    nullptr,
    "Unknown Error",
    "Backend Initialization Error",
    "Unsupported Protocol",
    "Malformed URL",
    "Cannot resolve proxy",
    "Cannot resolve destination host",
    "Cannot connect to destination host",
    "Access denied",
    "Generic/unknown HTTP error",
    "Unable to write data",
    "Unable to read data",
    "Out of memory",
    "Request timeout",
    "Error during HTTP POST transmission",
    "Unable to complete SSL connection",
    "Request aborted",
    "Redirect limit exceeded",
    "Received no data in response",
    "Destination host does not support SSL",
    "Failed to transmit data",
    "Failed to receive data",
    "Destination host has an erroneous SSL certificate",
    "Unable to load SSL Cipher for verification",
    "SSL CA certificate error",
    "Unrecognized content-encoding",
    "Login failed",
    "SSL shutdown failed",
    "Redirect limit is invalid",
    "Encountered invalid redirect (missing Location header?)",
    "Cannot modify request at this time",
    "Header name contains invalid characters",
    "Header value contains invalid characters",
    "Cannot override system-specified headers",
    "Request already transmitted",
    "Invalid HTTP Method",
};

const char* const kReservedHeaders[] = {
    "Accept-Charset",
    "Accept-Encoding",
    "Access-Control-Request-Headers",
    "Access-Control-Request-Method",
    "Connection",
    "Content-Length",
    "Date",
    "DNT",
    "Expect",
    "Host",
    "Keep-Alive",
    "Origin",
    "Referer",
    "TE",
    "Trailer",
    "Transfer-Encoding",
    "Upgrade",
    "User-Agent",
    "Via",
    "X-Zelva-Version",
};

inline unsigned char FoldCase(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    const size_t length = std::strlen(b);
    if (a.size() != length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

inline bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}
inline bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Live requests (module shut-down aborts the running ones).
std::mutex s_LiveLock;
// Guards each request's operation pointer between its job and the operation's destructor.
std::mutex s_OperationLock;
std::list<ZelvaWebRequest*>& LiveRequests()
{
    static std::list<ZelvaWebRequest*> s_List;
    return s_List;
}

// libcurl once a request holds an easy handle (so the library is loaded).
const CurlFunctions& Curl()
{
    return *GetCurl();
}

// The header list of a hop; a request that made none has not loaded libcurl.
void FreeHeaderList(curl_slist*& list)
{
    if (list != nullptr)
        Curl().SlistFreeAll(list);
    list = nullptr;
}

// libcurl callbacks.
int CurlProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<ZelvaWebRequest*>(self)->IsAborted() ? 1 : 0;
}
size_t CurlWrite(char* data, size_t size, size_t count, void* self)
{
    return static_cast<ZelvaWebRequest*>(self)->OnCurlWrite(data, size, count);
}
size_t CurlRead(char* buffer, size_t size, size_t count, void* self)
{
    return static_cast<ZelvaWebRequest*>(self)->OnCurlRead(buffer, size, count);
}
size_t CurlHeader(char* bytes, size_t size, size_t count, void* self)
{
    return static_cast<ZelvaWebRequest*>(self)->OnCurlHeader(bytes, size, count);
}

void WebRequestJob(void* userData)
{
    ZelvaWebRequest* request = static_cast<ZelvaWebRequest*>(userData);
    request->Execute();
    request->Release();
    WebRequestJobEnded();
}

void InvokeOperationCompletion(void* userData)
{
    static_cast<AsyncOperation*>(userData)->InvokeCompletionCallback();
}

// Whether a location names a scheme other than the web's. As URLs define it, the scheme is the
// text before the first ":" when no "/", "?" or "#" comes before it; a location without one is
// relative and goes to libcurl as it is. Whatever the text before the ":" is (a host name that
// would make libcurl guess a protocol, an empty or malformed scheme), only "http" and "https"
// pass.
bool NamesOtherThanWebScheme(const std::string& location)
{
    const size_t end = location.find_first_of(":/?#");
    if (end == std::string::npos || location[end] != ':')
        return false;
    const std::string scheme = location.substr(0, end);
    return !EqualsIgnoringCase(scheme, "http") && !EqualsIgnoringCase(scheme, "https");
}

} // namespace

const char* GetWebErrorString(int error)
{
    if (error < 2 || error > kWebErrorInvalidMethod)
        return nullptr;
    return kWebErrorMessages[error];
}

WebError CurlCodeToWebError(int curlCode)
{
    switch (curlCode)
    {
    case CURLE_OK:
        return kWebErrorOK;
    case CURLE_FAILED_INIT:
        return kWebErrorBackendInitialization;
    case CURLE_URL_MALFORMAT:
        return kWebErrorMalformedUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return kWebErrorCannotResolveProxy;
    case CURLE_COULDNT_RESOLVE_HOST:
        return kWebErrorCannotResolveHost;
    case CURLE_COULDNT_CONNECT:
        return kWebErrorCannotConnect;
    case CURLE_REMOTE_ACCESS_DENIED:
        return kWebErrorAccessDenied;
    case CURLE_HTTP_RETURNED_ERROR:
        return kWebErrorGenericHttp;
    case CURLE_WRITE_ERROR:
        return kWebErrorWriteData;
    case CURLE_READ_ERROR:
        return kWebErrorReadData;
    case CURLE_OUT_OF_MEMORY:
        return kWebErrorOutOfMemory;
    case CURLE_OPERATION_TIMEDOUT:
        return kWebErrorTimeout;
    case CURLE_HTTP_POST_ERROR:
        return kWebErrorHttpPost;
    case CURLE_SSL_CONNECT_ERROR:
        return kWebErrorSslCannotConnect;
    case CURLE_ABORTED_BY_CALLBACK:
        return kWebErrorAborted;
    case CURLE_TOO_MANY_REDIRECTS:
        return kWebErrorTooManyRedirects;
    case CURLE_GOT_NOTHING:
        return kWebErrorReceivedNoData;
    case 53: // SSL engine not found
    case 54: // SSL engine set failed
    case 64: // use-SSL failed
    case 66: // SSL engine initialisation failed
        return kWebErrorSslNotSupported;
    case CURLE_SEND_ERROR:
        return kWebErrorFailedToSendData;
    case CURLE_RECV_ERROR:
        return kWebErrorFailedToReceiveData;
    case CURLE_SSL_CERTPROBLEM:
        return kWebErrorSslCertificateError;
    case CURLE_SSL_CIPHER:
        return kWebErrorSslCipherUnavailable;
    case 60:
        return kWebErrorSslCACertError; // peer certificate could not be verified
    case CURLE_BAD_CONTENT_ENCODING:
        return kWebErrorUnrecognizedContentEncoding;
    case CURLE_LOGIN_DENIED:
        return kWebErrorLoginFailed;
    case CURLE_SSL_SHUTDOWN_FAILED:
        return kWebErrorSslShutdownFailed;
    default:
        return kWebErrorUnknown;
    }
}

// ---------------------------------------------------------------------------------------
// Headers

bool HeaderMap::CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i)
    {
        const unsigned char x = FoldCase(static_cast<unsigned char>(a[i]));
        const unsigned char y = FoldCase(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

const std::string* HeaderMap::Find(const std::string& name) const
{
    const Map::const_iterator found = m_Headers.find(name);
    return found == m_Headers.end() ? nullptr : &found->second;
}

void HeaderMap::Set(const std::string& name, const std::string& value)
{
    const Map::iterator found = m_Headers.find(name);
    if (found != m_Headers.end())
        found->second = value;
    else
        m_Headers.emplace(name, value);
}

std::vector<std::string> HeaderMap::GetNames() const
{
    std::vector<std::string> names;
    names.reserve(m_Headers.size());
    for (const auto& entry : m_Headers)
        names.push_back(entry.first);
    return names;
}

bool IsValidHeaderName(const std::string& name)
{
    if (name.empty())
        return false;
    for (const char c : name)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x21 || u > 0x7E)
            return false;
        if (std::strchr("()<>@,;:\\\"/[]?={}", c) != nullptr)
            return false;
    }
    return true;
}

bool IsValidMethodName(const std::string& method)
{
    // A method is a token, as a header name is: no blank, control byte or separator can end
    // the request line early or start another line.
    return IsValidHeaderName(method);
}

bool IsValidHeaderValue(const std::string& value, bool allowComments)
{
    bool quoted = false;
    int commentDepth = 0;
    const size_t length = value.size();
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c == '\\')
        {
            if (!quoted)
                return false;
            // A quoted pair: the escaped byte is a tab, a space, a visible character or
            // obs-text, never a control byte (a line feed would end the header line).
            if (i + 1 >= length)
                return false;
            const unsigned char escaped = static_cast<unsigned char>(value[++i]);
            if (escaped != '\t' && (escaped < 0x20 || escaped == 0x7F))
                return false;
            continue;
        }
        if (c == '"')
        {
            quoted = !quoted;
            continue;
        }
        if (!quoted && c == ')')
        {
            if (--commentDepth < 0)
                return false;
            continue;
        }
        if (!quoted && c == '(')
        {
            if (!allowComments)
                return false;
            ++commentDepth;
            continue;
        }
        // A carriage return is refused as every other line break is, folding (CR LF and a
        // blank) too: a sender must not fold a value, and the next line would reach the wire as
        // a line of its own for any receiver that does not unfold it.
        if (c < 0x20 || c == 0x7F || c >= 0x80)
        {
            if (c != '\t')
                return false;
        }
    }
    return !quoted && commentDepth == 0;
}

bool IsReservedRequestHeader(const std::string& name)
{
    for (const char* reserved : kReservedHeaders)
        if (EqualsIgnoringCase(name, reserved))
            return true;
    return false;
}

std::string PrintableForLog(const std::string& text)
{
    const size_t kMaxLength = 256;
    std::string printable = text.substr(0, kMaxLength);
    for (char& c : printable)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    if (text.size() > kMaxLength)
        printable += "...";
    return printable;
}

void ParseHeaderBlock(const char* bytes, size_t length, HeaderMap& headers)
{
    if (bytes == nullptr || length == 0)
        return;
    if (std::all_of(bytes, bytes + length, [](char c) { return IsWhiteSpace(c); }))
        return;
    size_t at = 0;
    while (at < length)
    {
        while (at < length && IsLineBreak(bytes[at]))
            ++at;
        const size_t lineStart = at;
        size_t colon = at;
        while (colon < length && bytes[colon] != ':' && !IsLineBreak(bytes[colon]))
            ++colon;
        if (colon >= length)
            return; // no ":" left
        if (IsLineBreak(bytes[colon]))
        {
            at = colon; // a line without ":" (the status line) is dropped
            continue;
        }
        const std::string name(bytes + lineStart, colon - lineStart);
        size_t valueStart = colon + 1;
        while (valueStart < length && (bytes[valueStart] == ' ' || bytes[valueStart] == '\t'))
            ++valueStart;
        size_t valueEnd = valueStart;
        while (valueEnd < length && !IsLineBreak(bytes[valueEnd]))
            ++valueEnd;
        headers.Set(name, std::string(bytes + valueStart, valueEnd - valueStart));
        at = valueEnd;
    }
}

// ---------------------------------------------------------------------------------------
// Redirects

int RedirectLimit::SetLimit(uint32_t limit)
{
    if (limit < m_Count)
        return kWebErrorRedirectLimitInvalid;
    m_Limit = limit;
    return 0;
}

int RedirectLimit::CountRedirect(int statusCode)
{
    if (!HttpStatus::IsRedirectCode(statusCode))
        return 0;
    ++m_Count;
    if (m_Limit != 0 && m_Count > m_Limit)
        return kWebErrorTooManyRedirects;
    return 0;
}

// ---------------------------------------------------------------------------------------
// The request

ZelvaWebRequest* CreateWebRequest()
{
    if (!IsWebRequestSystemInitialized())
    {
        ErrorString("Cannot create web request without initializing the system");
        return nullptr;
    }
    ZelvaWebRequest* request = new (kMemWebRequest, false, 16, __FILE__, __LINE__) ZelvaWebRequest();
    if (request != nullptr)
    {
        std::lock_guard<std::mutex> lock(s_LiveLock);
        LiveRequests().push_back(request);
    }
    return request;
}

// libcurl is loaded and the easy handle made by the first hop, on the job's thread.
ZelvaWebRequest::ZelvaWebRequest() = default;

ZelvaWebRequest::~ZelvaWebRequest()
{
    {
        std::lock_guard<std::mutex> lock(s_LiveLock);
        LiveRequests().remove(this);
    }
    if (WebRequestAsyncOperation* operation = GetOperation())
    {
        operation->CancelCompletionCallback();
        SetOperation(nullptr);
    }
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Release();
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->Release();
    FreeHeaderList(m_HeaderList);
    if (m_Curl != nullptr)
        Curl().EasyCleanup(static_cast<CURL*>(m_Curl));
    if (m_HoldsCurlGlobal)
        ReleaseCurlGlobal();
}

void ZelvaWebRequest::Release()
{
    if (m_RefCount.fetch_sub(1) != 1)
        return;
    Abort();
    this->~ZelvaWebRequest();
    free_alloc_internal(this, kMemWebRequest);
}

void ZelvaWebRequest::AbortAllRunning()
{
    std::lock_guard<std::mutex> lock(s_LiveLock);
    // A request whose state already reads done may still be in its job, waiting for the
    // main thread to drain its handler: it is aborted too (the flag alone harms none).
    for (ZelvaWebRequest* request : LiveRequests())
        if (request->GetState() != kCreated)
            request->Abort();
}

int ZelvaWebRequest::GetLiveRequestCount()
{
    std::lock_guard<std::mutex> lock(s_LiveLock);
    return int(LiveRequests().size());
}

WebRequestAsyncOperation* ZelvaWebRequest::Begin()
{
    JobQueue* queue = GetWebRequestJobQueue();
    if (queue == nullptr)
    {
        ErrorString("Cannot send a web request before the web request job queue exists");
        return nullptr;
    }
    m_State.store(kSent);
    Retain(); // the job's
    // Operations are freed by AsyncOperation::Release with the plain delete.
    WebRequestAsyncOperation* operation = new WebRequestAsyncOperation(this);
    WebRequestJobStarted();
    queue->ScheduleJob(&WebRequestJob, this, queue->GetAnyJobGroupID(), 0);
    return operation;
}

int ZelvaWebRequest::SetRequestHeader(const std::string& name, const std::string& value)
{
    if (GetState() != kCreated)
        return kWebErrorCannotModifyRequest;
    if (!IsValidHeaderName(name))
        return kWebErrorHeaderNameContainsInvalidCharacters;
    if (!IsValidHeaderValue(value, false))
        return kWebErrorHeaderValueContainsInvalidCharacters;
    if (IsReservedRequestHeader(name))
        return kWebErrorCannotOverrideSystemHeaders;
    m_RequestHeaders.Set(name, value);
    return 0;
}

void ZelvaWebRequest::SetCheckedHeader(const std::string& name, const std::string& value)
{
    if (IsValidHeaderName(name) && IsValidHeaderValue(value, false))
        m_RequestHeaders.Set(name, value);
}

const std::string* ZelvaWebRequest::GetResponseHeader(const std::string& name) const
{
    if (m_Responses.empty())
        return nullptr;
    return m_Responses.back().headers.Find(name);
}

int ZelvaWebRequest::GetResponseCode() const
{
    return m_Responses.empty() ? 0 : m_Responses.back().status.GetCode();
}

void ZelvaWebRequest::SetUploadHandler(UploadHandler* handler)
{
    if (handler != nullptr)
        handler->Retain();
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Release();
    m_UploadHandler = handler;
}

void ZelvaWebRequest::SetDownloadHandler(DownloadHandler* handler)
{
    if (handler != nullptr)
        handler->Retain();
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->Release();
    m_DownloadHandler = handler;
}

void ZelvaWebRequest::Execute()
{
    int error = Prepare();
    while (error == 0)
    {
        if (!m_Responses.empty() && m_Responses.back().status.IsFinal())
            break;
        error = Perform();
        if (error == kWebErrorWriteData && m_DownloadHandler != nullptr &&
            m_DownloadHandler->RanOutOfMemory())
            error = kWebErrorOutOfMemory;
        if (error != 0 && error != kWebErrorNoTransferNeeded)
            break;
        error = FollowRedirect();
    }
    m_Error.store(error);
    Finish();
}

int ZelvaWebRequest::Prepare()
{
    if (m_UploadHandler != nullptr)
    {
        m_UploadHandler->Rewind();
        if (m_RequestHeaders.Find("Content-Type") == nullptr)
        {
            const std::string& type = m_UploadHandler->GetContentType();
            SetCheckedHeader("Content-Type", type.empty() ? std::string("application/octet-stream") : type);
        }
    }
    m_RequestHeaders.Set("X-Zelva-Version", kWebRequestEngineVersion);
    if (m_DownloadHandler != nullptr)
    {
        const int result = m_DownloadHandler->OnBeforeTransfer();
        if (result != 0)
            return result;
    }
    return IsAborted() ? kWebErrorAborted : 0;
}

int ZelvaWebRequest::Perform()
{
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Rewind();
    m_Responses.emplace_back();
    if (IsAborted())
        return kWebErrorAborted;
    if (m_Curl == nullptr && !m_HoldsCurlGlobal)
    {
        // The first hop. Without libcurl the request ends with the back end's error (the
        // loader has logged why); a failed global start still lets the handle try.
        m_HoldsCurlGlobal = AcquireCurlGlobal();
        if (const CurlFunctions* loaded = GetCurl())
            m_Curl = loaded->EasyInit();
    }
    CURL* curl = static_cast<CURL*>(m_Curl);
    if (curl == nullptr)
        return kWebErrorBackendInitialization;
    const CurlFunctions& api = Curl();
    api.EasyReset(curl);
    api.EasySetopt(curl, CURLOPT_URL, m_Url.c_str());
    // The script's own URL may name any protocol libcurl has; a location a server sent may
    // lead to the web only (libcurl would otherwise guess a protocol for a location without a
    // scheme from its host name).
    if (!m_Redirected)
        m_FirstOrigin = UrlOrigin(api, m_Url);
    else if (api.EasySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK)
        return kWebErrorUnsupportedProtocol;
    const bool sendCredentials =
        !m_Redirected || (!m_FirstOrigin.empty() && UrlOrigin(api, m_Url) == m_FirstOrigin);
    api.EasySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    api.EasySetopt(curl, CURLOPT_XFERINFODATA, this);
    api.EasySetopt(curl, CURLOPT_XFERINFOFUNCTION, &CurlProgress);
    api.EasySetopt(curl, CURLOPT_WRITEDATA, this);
    api.EasySetopt(curl, CURLOPT_WRITEFUNCTION, &CurlWrite);
    // The body reaches the handler as sent (no content decoding), as "identity" promises.
    api.EasySetopt(curl, CURLOPT_ACCEPT_ENCODING, "identity");
    api.EasySetopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    api.EasySetopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    api.EasySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    api.EasySetopt(curl, CURLOPT_USERAGENT, kUserAgent);
    api.EasySetopt(curl, CURLOPT_HEADERFUNCTION, &CurlHeader);
    api.EasySetopt(curl, CURLOPT_HEADERDATA, this);
    SetupCurlProxy(curl, m_Url.c_str());

    FreeHeaderList(m_HeaderList);
    long bodySize = 0;
    switch (m_Method)
    {
    case kGet:
        api.EasySetopt(curl, CURLOPT_HTTPGET, 1L);
        break;
    case kPost:
        api.EasySetopt(curl, CURLOPT_POST, 1L);
        api.EasySetopt(curl, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
        m_HeaderList = api.SlistAppend(m_HeaderList, m_ChunkedTransfer ? "Transfer-Encoding: chunked"
                                                                       : "Transfer-Encoding: identity");
        // The read callback is set without an upload handler too: libcurl's default
        // would read the body of a chunked POST from the process's standard input.
        api.EasySetopt(curl, CURLOPT_READFUNCTION, &CurlRead);
        api.EasySetopt(curl, CURLOPT_READDATA, this);
        if (m_UploadHandler != nullptr)
            bodySize = long(m_UploadHandler->GetRemainingBytes());
        // A chunked body of size 0 is still sent as chunks (libcurl reads until the read
        // callback's 0 and writes the last chunk): announcing size 0 would send the
        // chunked header with no body at all, and the server would wait for it.
        if (!(m_ChunkedTransfer && bodySize == 0))
            api.EasySetopt(curl, CURLOPT_POSTFIELDSIZE, bodySize);
        break;
    case kHead:
        api.EasySetopt(curl, CURLOPT_NOBODY, 1L);
        break;
    case kCustom:
    case kPut:
        if (m_Method == kCustom)
        {
            if (!IsValidMethodName(m_CustomMethod))
                return kWebErrorInvalidMethod;
            api.EasySetopt(curl, CURLOPT_CUSTOMREQUEST, m_CustomMethod.c_str());
        }
        api.EasySetopt(curl, CURLOPT_UPLOAD, 1L);
        api.EasySetopt(curl, CURLOPT_READFUNCTION, &CurlRead);
        api.EasySetopt(curl, CURLOPT_READDATA, this);
        if (m_UploadHandler != nullptr)
            bodySize = long(m_UploadHandler->GetRemainingBytes());
        api.EasySetopt(curl, CURLOPT_INFILESIZE, bodySize);
        break;
    default:
        return kWebErrorInvalidMethod;
    }
    if (!(m_UseHttpContinue && bodySize > 0))
        m_HeaderList = api.SlistAppend(m_HeaderList, "Expect:");
    // A redirect to another host, port or scheme (https to http among them) does not carry the
    // script's credentials there.
    for (const auto& header : m_RequestHeaders.GetMap())
        if (sendCredentials || !IsCredentialHeader(header.first))
            m_HeaderList = api.SlistAppend(m_HeaderList, (header.first + ": " + header.second).c_str());
    api.EasySetopt(curl, CURLOPT_HTTPHEADER, m_HeaderList);

    if (IsAborted())
        return kWebErrorAborted;
    m_CurrentResponse = &m_Responses.back();
    const CURLcode result = api.EasyPerform(curl);
    m_CurrentResponse = nullptr;
    return CurlCodeToWebError(result);
}

int ZelvaWebRequest::FollowRedirect()
{
    long code = 0;
    Curl().EasyGetinfo(static_cast<CURL*>(m_Curl), CURLINFO_RESPONSE_CODE, &code);
    HttpResponse& last = m_Responses.back();
    last.status.SetCode(int(code));
    if (last.status.IsRedirect())
    {
        const int counted = m_RedirectLimit.CountRedirect(int(code));
        if (counted == kWebErrorTooManyRedirects)
            return counted;
        if (m_RedirectLimit.GetLimit() == 0 && m_RedirectLimit.GetCount() > kUnlimitedRedirectCap)
            return kWebErrorTooManyRedirects;
        const std::string* location = last.headers.Find("Location");
        if (location == nullptr)
            return kWebErrorInvalidRedirect;
        // Only web addresses are followed: a server must not steer the player to its files
        // or to other protocols.
        if (NamesOtherThanWebScheme(*location))
        {
            ErrorString(Format("Web request: the redirect to \"%s\" is not followed (only http and https "
                               "locations are)",
                               PrintableForLog(*location).c_str())
                            .c_str());
            return kWebErrorUnsupportedProtocol;
        }
        m_Url = *location;
        m_Redirected = true;
    }
    FreeHeaderList(m_HeaderList);
    return 0;
}

void ZelvaWebRequest::Finish()
{
    const int error = m_Error.load();
    const bool succeeded = error == kWebErrorOK || error == kWebErrorNoTransferNeeded;
    m_State.store(succeeded ? kDone : kError);
    if (m_DownloadHandler != nullptr)
    {
        // The main thread drains script handlers; an aborted request does not wait for it.
        while (m_DownloadHandler->HasPendingData() && !IsAborted())
            Thread::Sleep(0.01);
        if (succeeded)
            m_DownloadHandler->OnCompleteContent();
        else
            m_DownloadHandler->OnAbort();
    }
    // The operation's wrapper may be finalised on the script runtime's thread meanwhile: a
    // reference taken under the lock keeps the operation alive until its completion has run.
    // One whose last reference is already gone is being destroyed (its destructor waits for
    // the lock to clear the pointer) and has no completion to run.
    AsyncOperation* operation = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_OperationLock);
        if (m_Operation != nullptr && m_Operation->RetainUnlessReleased())
            operation = m_Operation;
    }
    if (operation != nullptr)
    {
        JobFence fence;
        ScheduleJobFence(fence, &InvokeOperationCompletion, operation, JobQueue::kMainThreadJobQueuePriority);
        SyncFence(fence);
        operation->Release();
    }
}

void ZelvaWebRequest::SetOperation(WebRequestAsyncOperation* operation)
{
    std::lock_guard<std::mutex> lock(s_OperationLock);
    m_Operation = operation;
}

WebRequestAsyncOperation* ZelvaWebRequest::GetOperation() const
{
    std::lock_guard<std::mutex> lock(s_OperationLock);
    return m_Operation;
}

size_t ZelvaWebRequest::OnCurlWrite(const char* data, size_t size, size_t count)
{
    if (IsAborted())
        return 0;
    const size_t total = size * count;
    long code = 0;
    Curl().EasyGetinfo(static_cast<CURL*>(m_Curl), CURLINFO_RESPONSE_CODE, &code);
    if (HttpStatus::IsRedirectCode(int(code)) || m_DownloadHandler == nullptr)
        return total;
    return m_DownloadHandler->OnReceiveData(reinterpret_cast<const uint8_t*>(data), total);
}

size_t ZelvaWebRequest::OnCurlRead(char* buffer, size_t size, size_t count)
{
    if (IsAborted())
        return CURL_READFUNC_ABORT;
    // No upload handler: an empty body (a chunked POST reads until the first 0).
    if (m_UploadHandler == nullptr)
        return 0;
    const int read = m_UploadHandler->Read(buffer, size, count);
    return read < 0 ? CURL_READFUNC_ABORT : size_t(read);
}

size_t ZelvaWebRequest::OnCurlHeader(const char* bytes, size_t size, size_t count)
{
    const size_t total = size * count;
    if (total == 0)
        return 0;
    if (m_CurrentResponse == nullptr)
        return total;
    ParseHeaderBlock(bytes, total, m_CurrentResponse->headers);
    // The blank line ends a response's headers: a final response's Content-Length is
    // announced to the download handler (a figure that does not parse is ignored).
    if (m_DownloadHandler != nullptr && (total == 2 && bytes[0] == '\r' && bytes[1] == '\n'))
    {
        long code = 0;
        Curl().EasyGetinfo(static_cast<CURL*>(m_Curl), CURLINFO_RESPONSE_CODE, &code);
        const std::string* length = m_CurrentResponse->headers.Find("Content-Length");
        if (length != nullptr && code >= 200 && !HttpStatus::IsRedirectCode(int(code)))
        {
            errno = 0;
            char* end = nullptr;
            const unsigned long long value = std::strtoull(length->c_str(), &end, 10);
            if (errno == 0 && end != length->c_str() && *end == '\0' && value <= UINT32_MAX &&
                (*length)[0] != '-')
                m_DownloadHandler->OnReceiveContentLength(uint32_t(value));
        }
    }
    return total;
}

// ---------------------------------------------------------------------------------------
// The operation

WebRequestAsyncOperation::WebRequestAsyncOperation(ZelvaWebRequest* request) : m_Request(request)
{
    m_Request->Retain();
    m_Request->SetOperation(this);
}

WebRequestAsyncOperation::~WebRequestAsyncOperation()
{
    m_Request->SetOperation(nullptr);
    m_Request->Release();
}

bool WebRequestAsyncOperation::IsDone()
{
    const int state = m_Request->GetState();
    return state == ZelvaWebRequest::kDone || state == ZelvaWebRequest::kError;
}

float WebRequestAsyncOperation::GetProgress()
{
    if (DownloadHandler* handler = m_Request->GetDownloadHandler())
        return handler->GetProgress();
    return IsDone() ? 1.0f : 0.0f;
}
