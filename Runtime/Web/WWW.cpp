#include "Runtime/Web/WWW.h"

#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Web/CurlLibrary.h"
#include "Runtime/Web/WebRequest.h"
#include "Runtime/Web/WebStream.h"
#include "Runtime/PlayerShell/PlayerServices.h" // GetTimeSinceStartup

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <sys/stat.h>

namespace
{
std::mutex s_CurlGlobalLock;
int s_CurlGlobalCount = 0;
// The module's wish that the global state, once made, outlive the transfers, and whether
// the reference it stands for is among the count.
bool s_CurlGlobalKept = false;
bool s_CurlGlobalKeptCounted = false;

std::mutex s_UserAgentLock;
std::string s_UserAgentAddress = "https://zelva.example";

const char* const kVersionHeader = "X-Zelva-Version";

bool IsFileUrl(const std::string& url)
{
    return BeginsWithCaseInsensitive(url, "file://");
}

// libcurl refuses a URL holding a blank or a control byte outright (malformed, and it writes
// no message). Games build file URLs from local paths, "file://" + persistentDataPath + ...,
// and on Linux those folders carry blanks from the company and product names; so a file URL
// has exactly those bytes escaped before it is handed over. Nothing else changes: '%' still
// starts an escape (a URL escaped by its caller loads as before), '#' and '?' keep their URL
// meaning, and bytes above 127 go as they are, so every file URL that loaded before reads
// the same file now. Web URLs go as given.
std::string UrlForCurl(const std::string& url)
{
    if (!IsFileUrl(url))
        return url;
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(url.size());
    for (const char c : url)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f)
        {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xf];
        }
        else
            escaped += c;
    }
    return escaped;
}

// The local path a file URL names, unescaped; empty when libcurl cannot take it apart.
std::string LocalPathOfFileUrl(const CurlFunctions& api, const std::string& url)
{
    CURLU* parsed = api.UrlNew();
    if (parsed == nullptr)
        return std::string();
    std::string path;
    char* text = nullptr;
    if (api.UrlSet(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        api.UrlGet(parsed, CURLUPART_PATH, &text, CURLU_URLDECODE) == CURLUE_OK && text != nullptr)
        path = text;
    if (text != nullptr)
        api.Free(text);
    api.UrlCleanup(parsed);
    return path;
}

size_t WriteCallback(char* data, size_t size, size_t count, void* self)
{
    WWWCurl* www = static_cast<WWWCurl*>(self);
    if (www->IsAborted())
        return size_t(-1);
    return www->AppendData(reinterpret_cast<const uint8_t*>(data), size * count);
}

size_t HeaderCallback(char* line, size_t size, size_t count, void* self)
{
    WWWCurl* www = static_cast<WWWCurl*>(self);
    if (www->IsAborted())
        return size_t(-1);
    return www->OnHeaderLine(line, size * count);
}

size_t ReadCallback(char* buffer, size_t size, size_t count, void* self)
{
    WWWCurl* www = static_cast<WWWCurl*>(self);
    if (www->IsAborted())
        return CURL_READFUNC_ABORT;
    return www->ReadBody(buffer, size * count);
}

int ProgressCallback(void* self, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                     curl_off_t uploaded)
{
    return static_cast<WWWCurl*>(self)->OnProgress(double(downloadTotal), double(downloaded),
                                                   double(uploadTotal), double(uploaded));
}
} // namespace

bool AcquireCurlGlobal()
{
    std::lock_guard<std::mutex> lock(s_CurlGlobalLock);
    if (s_CurlGlobalCount == 0)
    {
        const CurlFunctions* curl = GetCurl();
        if (curl == nullptr)
            return false;
        if (curl->GlobalInit(CURL_GLOBAL_SSL) != CURLE_OK)
        {
            ErrorString("Unable to initialize curl");
            return false;
        }
        if (s_CurlGlobalKept)
        {
            ++s_CurlGlobalCount;
            s_CurlGlobalKeptCounted = true;
        }
    }
    ++s_CurlGlobalCount;
    return true;
}

void ReleaseCurlGlobal()
{
    std::lock_guard<std::mutex> lock(s_CurlGlobalLock);
    // A count above 0 means the library was loaded.
    if (s_CurlGlobalCount > 0 && --s_CurlGlobalCount == 0)
        GetCurl()->GlobalCleanup();
}

void KeepCurlGlobal(bool keep)
{
    std::lock_guard<std::mutex> lock(s_CurlGlobalLock);
    s_CurlGlobalKept = keep;
    if (keep && s_CurlGlobalCount > 0 && !s_CurlGlobalKeptCounted)
    {
        ++s_CurlGlobalCount;
        s_CurlGlobalKeptCounted = true;
    }
    else if (!keep && s_CurlGlobalKeptCounted)
    {
        s_CurlGlobalKeptCounted = false;
        if (--s_CurlGlobalCount == 0)
            GetCurl()->GlobalCleanup();
    }
}

void SetWWWUserAgentAddress(const std::string& address)
{
    std::lock_guard<std::mutex> lock(s_UserAgentLock);
    s_UserAgentAddress = address;
}

std::string GetWWWUserAgent()
{
    std::lock_guard<std::mutex> lock(s_UserAgentLock);
    return std::string("ZelvaPlayer/") + GetBuildEngineVersion() + " (" + s_UserAgentAddress + ")";
}

std::string ProxyAddressForLog(const std::string& proxy)
{
    // The host starts after "scheme://" when the text opens with a scheme, else at the start;
    // the user information, when there is any, ends at the last "@" after that.
    size_t hostStart = proxy.find("://");
    if (hostStart == std::string::npos || hostStart == 0 ||
        !std::all_of(proxy.begin(), proxy.begin() + long(hostStart),
                     [](char c) {
                         return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' ||
                                c == '.';
                     }))
        hostStart = 0;
    else
        hostStart += 3;
    const size_t at = proxy.rfind('@');
    if (at == std::string::npos || at < hostStart)
        return proxy;
    return proxy.substr(0, hostStart) + proxy.substr(at + 1);
}

void SetupCurlProxy(void* transfer, const char*)
{
    const char* proxy = std::getenv("ZELVA_PROXYSERVER");
    if (proxy == nullptr)
        return;
    // The console is copied into the log and the crash folder: the proxy's password stays out.
    printf_console("Setting up proxyserver from ZELVA_PROXYSERVER environment variable. Setting to: %s\n",
                   ProxyAddressForLog(proxy).c_str());
    GetCurl()->EasySetopt(static_cast<CURL*>(transfer), CURLOPT_PROXY, proxy);
}

// ---------------------------------------------------------------------------------------
// WWW

WWW* WWW::Create(const char* url, const char* postData, int postLength, const WWWHeaders& headers,
                 bool cached, const Hash128& cacheVersion, uint32_t expectedCRC, const char* engineVersion)
{
    if (url == nullptr)
        url = "";
    WWWHeaders copy = headers;
    if (std::strlen(url) > 3 && std::strncmp(url, "http", 4) == 0)
        copy[kVersionHeader] = engineVersion != nullptr ? engineVersion : GetBuildEngineVersion();
    return new WWWCurl(url, postData, postLength, copy, cached, cacheVersion, expectedCRC);
}

WWW::WWW(bool cached, const Hash128& cacheVersion, uint32_t expectedCRC)
    : m_Cached(cached), m_CacheVersion(cacheVersion), m_ExpectedCRC(expectedCRC)
{
}

WWW::~WWW()
{
    if (m_WebStream != nullptr)
        m_WebStream.load()->Release();
}

void WWW::Release()
{
    if (m_RefCount.fetch_sub(1) == 1)
        delete this;
}

namespace
{
// What a CallWhenDone poll holds.
struct CallWhenDoneRequest
{
    WWW* download;
    DelayedCallManager::DelayedCall* callback;
    void* userData;
    DelayedCallManager::CleanupUserData* cleanup;
};

void CleanupCallWhenDone(void* data)
{
    CallWhenDoneRequest* request = static_cast<CallWhenDoneRequest*>(data);
    if (request->download != nullptr)
        request->download->Release();
    if (request->cleanup != nullptr)
        request->cleanup(request->userData);
    delete request;
}

// Cancels exactly one poll: the entry whose request is this one.
bool IsSameRequest(void* userData, void* request)
{
    return userData == request;
}
} // namespace

void WWW::CallWhenDone(WWW* download, DelayedCallManager::DelayedCall* callback, Object* behaviour,
                       void* userData, DelayedCallManager::CleanupUserData* cleanup)
{
    if (download != nullptr)
        download->Retain();
    CallWhenDoneRequest* request = new CallWhenDoneRequest{download, callback, userData, cleanup};
    // Due at once and repeated with a tiny period: in practice once per frame pass.
    CallDelayed(&PollCallWhenDone, PPtr<Object>(behaviour), 0.0f, request, 0.001f, &CleanupCallWhenDone,
                DelayedCallManager::kCallInFrame | DelayedCallManager::kCallNotBeforeNextFrame);
}

void WWW::PollCallWhenDone(Object* behaviour, void* data)
{
    CallWhenDoneRequest* request = static_cast<CallWhenDoneRequest*>(data);
    if (request->download != nullptr && !request->download->IsDone())
        return;
    // The poll ends before the callback runs, so that whatever the callback does to the
    // behaviour's calls cannot reach this request; the caller's clean-up runs after it.
    DelayedCallManager::DelayedCall* callback = request->callback;
    DelayedCallManager::CleanupUserData* cleanup = request->cleanup;
    void* userData = request->userData;
    request->callback = nullptr;
    request->cleanup = nullptr;
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(PPtr<Object>(behaviour), &PollCallWhenDone, &IsSameRequest, request);
    if (callback != nullptr)
        callback(behaviour, userData);
    if (cleanup != nullptr)
        cleanup(userData);
}

double WWW::GetETA()
{
    return 0.0;
}

bool WWW::IsDone()
{
    // A download that feeds a web stream is done once the stream's files are extracted.
    if (m_WebStream != nullptr)
        return m_WebStream.load()->IsDone();
    return IsDownloadFinished();
}

const char* WWW::GetError()
{
    if (!m_Error.empty())
        return m_Error.c_str();
    if (const char* streamError = GetWebStreamError())
        return streamError;
    return nullptr;
}

const char* WWW::GetWebStreamError()
{
    if (m_WebStream == nullptr || !m_WebStream.load()->HasError())
        return nullptr;
    m_Error = m_WebStream.load()->GetError() + " URL: " + GetUrl();
    return m_Error.c_str();
}

void WWW::LogErrorOnDataAccess(const char* error)
{
    std::string message = "You are trying to load data from a www stream which had the following error when "
                          "downloading.\n";
    message += error;
    ErrorString(message.c_str());
}

bool WWW::HasDownloadedOrMayBlock()
{
    if (const char* error = GetError())
    {
        LogErrorOnDataAccess(error);
        return false;
    }
    const char* url = GetUrl();
    if (IsDone() || (url != nullptr && std::strncmp(url, "file://", 7) == 0))
        return true;
    ErrorString(
        "You are trying to load data from a www stream which has not completed the download yet.\nYou "
        "need to yield the download or wait until isDone returns true.");
    return false;
}

bool WWW::IsCached()
{
    if (m_WebStream != nullptr)
        return !m_WebStream.load()->GetURL().empty();
    return m_Cached;
}

void WWW::SetThreadPriority(ThreadPriority priority)
{
    m_ThreadPriority = priority;
    if (m_WebStream != nullptr)
        m_WebStream.load()->SetThreadPriority(priority);
}

// ---------------------------------------------------------------------------------------
// WWWCurl

WWWCurl::WWWCurl(const char* url, const char* postData, int postLength, const WWWHeaders& headers,
                 bool cached, const Hash128& cacheVersion, uint32_t expectedCRC)
    : WWW(cached, cacheVersion, expectedCRC), m_TimeLeft(std::numeric_limits<double>::infinity()),
      m_StartTime(GetTimeSinceStartup()), m_Url(url)
{
    m_CurlError[0] = '\0';
    m_Thread.SetName("WWWCurl");
    if (postData != nullptr && postLength < 1)
    {
        m_Error = "Error when creating request. POST request with a zero-sized post buffer is not supported.";
        m_TransferResult = -1;
        m_Progress = 1.0f;
        return;
    }
    if (postData == nullptr && postLength > 0)
    {
        m_Error = "Internal error when creating request. Post data is NULL but length is larger than 0";
        m_TransferResult = -1;
        m_Progress = 1.0f;
        return;
    }
    // A script's header goes on the wire as its own line: one whose name or value would end
    // that line early (or is no header text at all) is left out, and the request goes on
    // without it. Values may hold comments, as user agents do.
    for (const auto& header : headers)
    {
        if (IsValidHeaderName(header.first) && IsValidHeaderValue(header.second, true))
            m_Headers.insert(header);
        else
            ErrorString(Format("WWW: the request header \"%s\" is left out: its name or value contains "
                               "invalid characters",
                               PrintableForLog(header.first).c_str())
                            .c_str());
    }
    if (postData != nullptr)
    {
        m_PostData = static_cast<char*>(std::malloc(size_t(postLength)));
        if (m_PostData == nullptr)
        {
            m_Error = "WWW: out of memory";
            m_TransferResult = -1;
            m_Progress = 1.0f;
            return;
        }
        std::memcpy(m_PostData, postData, size_t(postLength));
        m_PostLength = postLength;
    }
    m_Thread.SetPriority(m_ThreadPriority);
    m_Thread.Run(&WWWCurl::TransferThread, this);
}

WWWCurl::~WWWCurl()
{
    m_Abort = true;
    // The stream is told to stop first: the transfer thread may be waiting in the stream's
    // feed for buffers that only its decompression would give back. Only the transfer thread
    // may wait for the stream's thread until it has ended.
    if (m_WebStream != nullptr)
        m_WebStream.load()->SignalStop();
    m_Thread.WaitForExit(false);
    if (m_WebStream != nullptr)
        m_WebStream.load()->StopThread();
    std::free(m_Buffer);
    std::free(m_PostData);
    if (m_HoldsCurlGlobal)
        ReleaseCurlGlobal();
}

// A transfer that failed without a word from libcurl, or a file URL that names a folder
// (which libcurl reads as an empty file), gets a message of ours: a download that could not
// be made or read never ends as an empty success.
void WWWCurl::ReportUnreadableTransfer(const CurlFunctions& api, const std::string& curlUrl)
{
    std::string reason;
    if (m_TransferResult == int(CURLE_TOO_MANY_REDIRECTS))
    {
        Mutex::AutoLock lock(m_Lock);
        if (m_Error.empty())
            m_Error = GetWebErrorString(kWebErrorTooManyRedirects);
        return;
    }
    if (m_TransferResult != 0 && m_CurlError[0] == '\0')
        reason = api.EasyStrerror(CURLcode(m_TransferResult.load()));
    else if (m_TransferResult == 0 && IsFileUrl(curlUrl))
    {
        const std::string path = LocalPathOfFileUrl(api, curlUrl);
        if (!path.empty() && DirectoryExists(path))
            reason = "it is a folder, not a file";
    }
    if (reason.empty())
        return;
    Mutex::AutoLock lock(m_Lock);
    if (m_Error.empty())
        m_Error = "Cannot read " + m_Url + ": " + reason;
}

void* WWWCurl::TransferThread(void* self)
{
    static_cast<WWWCurl*>(self)->Transfer();
    return nullptr;
}

void WWWCurl::Transfer()
{
    // On this thread, so that the first download's loading of libcurl does not hold up a
    // frame. A failed global start still lets the transfer try, as the easy handle's own
    // start may succeed.
    m_HoldsCurlGlobal = AcquireCurlGlobal();
    const CurlFunctions* api = GetCurl();
    CURL* curl = api != nullptr ? api->EasyInit() : nullptr;
    if (api == nullptr)
    {
        Mutex::AutoLock lock(m_Lock);
        if (m_Error.empty())
            m_Error = GetCurlLoadError();
        m_TransferResult = 1;
    }
    else if (curl == nullptr)
    {
        Mutex::AutoLock lock(m_Lock);
        if (m_Error.empty())
            m_Error = "Cannot read " + m_Url + ": libcurl could not make a transfer handle";
        m_TransferResult = 1;
    }
    else
    {
        const std::string curlUrl = UrlForCurl(m_Url);
        api->EasySetopt(curl, CURLOPT_URL, curlUrl.c_str());
        // Only web and local-file downloads; a redirect may lead to the web only.
        api->EasySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,file");
        api->EasySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        api->EasySetopt(curl, CURLOPT_WRITEDATA, this);
        api->EasySetopt(curl, CURLOPT_WRITEFUNCTION, &WriteCallback);
        api->EasySetopt(curl, CURLOPT_NOSIGNAL, 1L);
        // The body arrives as sent, as "identity" promises: libcurl would otherwise decode
        // whatever encoding a server names (stacked layers too), and a few kilobytes could
        // become gigabytes here.
        api->EasySetopt(curl, CURLOPT_ACCEPT_ENCODING, "identity");
        api->EasySetopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        if (m_PostData != nullptr)
        {
            api->EasySetopt(curl, CURLOPT_POST, 1L);
            api->EasySetopt(curl, CURLOPT_POSTFIELDSIZE, long(m_PostLength));
            api->EasySetopt(curl, CURLOPT_READDATA, this);
            api->EasySetopt(curl, CURLOPT_READFUNCTION, &ReadCallback);
            m_Headers["Content-Length"] = std::to_string(m_PostLength);
            m_Headers["Expect"] = "";
        }
        curl_slist* headerList = nullptr;
        m_CredentialLines.clear();
        m_FirstOrigin = UrlOrigin(*api, curlUrl);
        m_CurrentUrl = curlUrl;
        for (const auto& header : m_Headers)
        {
            const std::string line = header.first + ": " + header.second;
            curl_slist* extended = api->SlistAppend(headerList, line.c_str());
            if (extended == nullptr)
                continue;
            headerList = extended;
            if (IsCredentialHeader(header.first))
            {
                curl_slist* last = headerList;
                while (last->next != nullptr)
                    last = last->next;
                m_CredentialLines.push_back(CredentialLine{last, last->data});
            }
        }
        if (headerList != nullptr)
            api->EasySetopt(curl, CURLOPT_HTTPHEADER, headerList);
        api->EasySetopt(curl, CURLOPT_NOPROGRESS, 0L);
        api->EasySetopt(curl, CURLOPT_XFERINFODATA, this);
        api->EasySetopt(curl, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
        api->EasySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        // The web requests' limit: a server that redirects for ever ends the download with
        // their error, not only once libcurl's header total runs out.
        api->EasySetopt(curl, CURLOPT_MAXREDIRS, long(RedirectLimit::kDefaultLimit));
        api->EasySetopt(curl, CURLOPT_ERRORBUFFER, m_CurlError);
        const std::string userAgent = GetWWWUserAgent();
        api->EasySetopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
        api->EasySetopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        api->EasySetopt(curl, CURLOPT_HEADERDATA, this);
        api->EasySetopt(curl, CURLOPT_HEADERFUNCTION, &HeaderCallback);
        SetupCurlProxy(curl, m_Url.c_str());
        // A local file is read only when it is a regular file (or a folder, which libcurl
        // refuses itself): its open of a pipe would wait for a writer for ever, and a device
        // may never end, so the transfer, and the join of its thread at the quit, would not.
        struct stat local;
        const std::string localPath = IsFileUrl(curlUrl) ? LocalPathOfFileUrl(*api, curlUrl) : std::string();
        if (!localPath.empty() && stat(localPath.c_str(), &local) == 0 && !S_ISREG(local.st_mode) &&
            !S_ISDIR(local.st_mode))
        {
            Mutex::AutoLock lock(m_Lock);
            if (m_Error.empty())
                m_Error = "Cannot read " + m_Url + ": it is not a regular file";
            m_TransferResult = 1;
        }
        else
            m_TransferResult = int(api->EasyPerform(curl));
        api->EasyCleanup(curl);
        for (const CredentialLine& credential : m_CredentialLines)
            credential.node->data = credential.original;
        m_CredentialLines.clear();
        api->SlistFreeAll(headerList);
        if (!m_Abort)
            ReportUnreadableTransfer(*api, curlUrl);
    }
    m_Progress = 1.0f;
    m_UploadProgress = 1.0f;
    m_TimeLeft = 0.0;
    // The transfer thread makes no virtual call on its download: a derived download's
    // constructor or destructor may be rewriting the object's table meanwhile.
    if (!m_Abort && m_CurlError[0] == '\0' && !HasErrorSoFar())
        FeedWebStream(true);
    else if (m_WebStream != nullptr)
    {
        // A failed or truncated transfer gives the stream no more data: it fails (else it
        // would wait for the rest for ever) and loads nothing.
        std::string reason = "Download did not complete";
        if (m_CurlError[0] != '\0')
            reason += std::string(": ") + m_CurlError;
        m_WebStream.load()->Fail(reason);
    }
}

void WWWCurl::FeedWebStream(bool complete)
{
    if (!m_StreamSniffed)
    {
        m_Lock.Lock();
        WebStreamHeader header;
        const int parsed = ParseWebStreamHeader(header, m_Buffer, m_Buffer + m_Size.load());
        m_Lock.Unlock();
        if (parsed == kWebStreamHeaderValid)
        {
            WebStream* stream = m_Cached ? new WebStream(m_Url.c_str(), m_CacheVersion, m_ExpectedCRC)
                                         : new WebStream(nullptr, Hash128(), m_ExpectedCRC);
            stream->SetThreadPriority(m_ThreadPriority);
            stream->Retain();
            m_WebStream.store(stream);
            m_StreamSniffed = true;
        }
        else if (parsed == kWebStreamHeaderInvalid || (complete && parsed == kWebStreamHeaderMoreData))
            m_StreamSniffed = true;
    }
    if (m_WebStream != nullptr)
    {
        Mutex::AutoLock lock(m_Lock);
        const uint32_t size = m_Size.load();
        m_WebStream.load()->Feed(m_Buffer + m_BytesFed, size - m_BytesFed, complete);
        m_BytesFed = size;
    }
}

size_t WWWCurl::AppendData(const uint8_t* data, size_t length)
{
    const uint32_t size = m_Size.load();
    if (length > std::numeric_limits<uint32_t>::max() - size)
    {
        ErrorString("WWW: out of memory");
        return 0;
    }
    if (size + length > m_Capacity)
    {
        Mutex::AutoLock lock(m_Lock);
        uint32_t hint = m_ExpectedLength.load();
        if (hint == 0 && m_WebStream != nullptr && m_WebStream.load()->IsHeaderConsumed())
            hint = m_WebStream.load()->GetCompleteFileSize();
        double grown = double(m_Capacity) * 1.5 + double(length);
        uint32_t capacity;
        if (double(m_Capacity) + double(length) <= double(hint))
            capacity = hint;
        else
            capacity = grown >= 4294967295.0 ? std::numeric_limits<uint32_t>::max() : uint32_t(grown);
        uint8_t* buffer = static_cast<uint8_t*>(std::realloc(m_Buffer, capacity));
        if (buffer == nullptr)
        {
            ErrorString("WWW: out of memory");
            return 0;
        }
        m_Buffer = buffer;
        m_Capacity = capacity;
    }
    std::memcpy(m_Buffer + size, data, length);
    m_Size = size + uint32_t(length);
    FeedWebStream(false);
    return length;
}

void WWWCurl::FollowLocation(const std::string& location)
{
    const CurlFunctions* api = GetCurl();
    if (api == nullptr || m_CredentialLines.empty())
        return;
    // A target the engine cannot resolve is one it cannot judge: the credentials are withheld
    // for that hop and every later one (the hops after it are relative to a URL it lost).
    const std::string next = m_CurrentUrl.empty() ? std::string() : ResolveUrl(*api, m_CurrentUrl, location);
    m_CurrentUrl = next;
    const bool sameOrigin = !next.empty() && !m_FirstOrigin.empty() && UrlOrigin(*api, next) == m_FirstOrigin;
    for (const CredentialLine& credential : m_CredentialLines)
        credential.node->data = sameOrigin ? credential.original : m_WithheldLine;
}

size_t WWWCurl::OnHeaderLine(const char* line, size_t length)
{
    const std::string text(line, length);
    // Each response's status, then its location when it redirects: libcurl builds the next
    // request from the header list after this response's headers.
    if (text.compare(0, 5, "HTTP/") == 0)
    {
        const size_t blank = text.find(' ');
        m_HopStatus = blank != std::string::npos ? std::atoi(text.c_str() + blank + 1) : 0;
        m_HopLocationSeen = false;
    }
    else if (m_HopStatus >= 300 && m_HopStatus < 400 && !m_HopLocationSeen &&
             BeginsWithCaseInsensitive(text, "Location:"))
    {
        // libcurl follows a response's first Location and ignores any later one: the
        // credentials are decided by the same one.
        m_HopLocationSeen = true;
        // The value as libcurl takes it: up to the first carriage return or line feed, without
        // the white space around it.
        std::string location = text.substr(9);
        location.resize(std::min(location.size(), location.find_first_of("\r\n")));
        const char* const space = " \t\n\v\f\r";
        const size_t first = location.find_first_not_of(space);
        const size_t last = location.find_last_not_of(space);
        FollowLocation(first == std::string::npos ? std::string() : location.substr(first, last - first + 1));
    }
    unsigned long contentLength = 0;
    if (std::sscanf(text.c_str(), "Content-Length:%lu", &contentLength) == 1 && contentLength > m_Capacity &&
        contentLength <= std::numeric_limits<uint32_t>::max())
    {
        Mutex::AutoLock lock(m_Lock);
        uint8_t* buffer = static_cast<uint8_t*>(std::realloc(m_Buffer, contentLength));
        if (buffer == nullptr)
        {
            ErrorString("WWW: out of memory");
            return 0;
        }
        m_Buffer = buffer;
        m_ExpectedLength = uint32_t(contentLength);
        m_Capacity = uint32_t(contentLength);
    }
    {
        Mutex::AutoLock lock(m_Lock);
        m_ResponseHeaders += text;
        m_ResponseHeaders += "\r\n";
    }
    CheckStatusLine(text);
    return length;
}

// An HTTP status of 400 or more becomes the error text: the rest of the status line after its
// first blank (the status number and reason, without the carriage return). Each response's
// status line is judged as it arrives, so the response that ends the transfer is the one that
// counts: a redirect that ends at a 404 fails as the 404 itself does.
void WWWCurl::CheckStatusLine(const std::string& line)
{
    Mutex::AutoLock lock(m_Lock);
    if (m_ResponseHeaders.compare(0, 4, "HTTP") != 0 || line.compare(0, 4, "HTTP") != 0 || !m_Error.empty())
        return;
    std::string status = line.substr(0, line.find('\n'));
    const size_t blank = status.find(' ');
    if (blank == std::string::npos)
        return;
    std::string rest = status.substr(blank + 1);
    if (std::atoi(rest.c_str()) < 400)
        return;
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n'))
        rest.pop_back();
    m_Error = rest;
}

size_t WWWCurl::ReadBody(char* buffer, size_t length)
{
    const size_t left = size_t(m_PostLength) - m_UploadPosition;
    const size_t count = length < left ? length : left;
    std::memcpy(buffer, m_PostData + m_UploadPosition, count);
    m_UploadPosition += uint32_t(count);
    return count;
}

int WWWCurl::OnProgress(double downloadTotal, double downloaded, double uploadTotal, double uploaded)
{
    if (m_Abort)
        return -1;
    if (downloadTotal > 0)
    {
        m_Progress = float(downloaded / downloadTotal);
        m_ExpectedLength = uint32_t(downloadTotal);
        m_TimeLeft = EstimateTimeLeft(uint32_t(float(downloaded) + 0.5f),
                                      uint32_t(float(downloadTotal) + 0.5f), m_StartTime);
        m_UploadProgress = 1.0f;
    }
    else if (uploadTotal > 0)
    {
        m_UploadProgress = float(uploaded / uploadTotal);
    }
    return 0;
}

double WWWCurl::EstimateTimeLeft(uint32_t received, uint32_t total, double startTime)
{
    const double remaining = total > received ? double(total - received) : 0.0;
    double elapsed = GetTimeSinceStartup() - startTime;
    if (elapsed < 0.1)
        elapsed = 0.1;
    if (received == 0)
        return std::numeric_limits<double>::infinity();
    return remaining / (double(received) / elapsed);
}

const uint8_t* WWWCurl::GetData()
{
    BlockUntilDone();
    return m_Buffer;
}

size_t WWWCurl::GetSize()
{
    BlockUntilDone();
    return m_Size.load();
}

double WWWCurl::GetETA()
{
    return IsDone() ? 0.0 : m_TimeLeft.load();
}

void WWWCurl::Cancel()
{
    {
        Mutex::AutoLock lock(m_Lock);
        m_Error = "WWW request was cancelled";
    }
    if (m_Thread.IsRunning())
        m_Abort = true;
}

const char* WWWCurl::GetError()
{
    {
        Mutex::AutoLock lock(m_Lock);
        if (!m_Error.empty())
            return m_Error.c_str();
        if (const char* streamError = GetWebStreamError())
            return streamError;
    }
    // libcurl writes its message only while the transfer ends; read it once it has.
    if (IsDownloadFinished() && m_CurlError[0] != '\0')
        return m_CurlError;
    return nullptr;
}

bool WWWCurl::HasErrorSoFar()
{
    Mutex::AutoLock lock(m_Lock);
    WebStream* stream = m_WebStream.load();
    return !m_Error.empty() || (stream != nullptr && stream->HasError());
}

std::string WWWCurl::GetResponseHeaders()
{
    Mutex::AutoLock lock(m_Lock);
    return m_ResponseHeaders;
}

void WWWCurl::BlockUntilDone()
{
    m_Thread.WaitForExit(false);
    if (m_WebStream != nullptr)
        m_WebStream.load()->WaitForDecompression();
}

void WWWCurl::SetThreadPriority(ThreadPriority priority)
{
    WWW::SetThreadPriority(priority);
    m_Thread.SetPriority(priority);
}

// ---------------------------------------------------------------------------------------

void UpdateDownloads()
{
    // Downloads advance on their own threads; what the frame advances are the levels of the
    // web streams that downloads feed.
    UpdateAllWebStreams();
}
