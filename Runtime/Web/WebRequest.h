#pragma once
// Native web requests behind the script class ZelvaWebRequest: a method, a URL, request
// headers and optional upload and download handlers (WebRequestHandlers.h). A request is
// configured on the main thread while its state is 1 (created), begun once, and then runs as
// one job on the web-request job queue: the job drives libcurl's easy interface, follows
// redirects itself hop by hop (recording the status and headers of every hop), and hands the
// response body to the download handler. The job writes the state, the error and the response
// records; the main thread reads them once the state is 3 (done) or 4 (error).

#include "Runtime/Serialization/Loading/AsyncOperation.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class UploadHandler;
class DownloadHandler;
class WebRequestAsyncOperation;

// The engine version requests announce in "X-Zelva-Version" and their user agent.
extern const char* const kWebRequestEngineVersion;

// Error codes of a request; GetWebErrorString gives the text scripts see.
enum WebError
{
    kWebErrorOK = 0,
    kWebErrorNoTransferNeeded = 1, // the download handler had the result without a transfer
    kWebErrorUnknown = 2,
    kWebErrorBackendInitialization = 3,
    kWebErrorUnsupportedProtocol = 4,
    kWebErrorMalformedUrl = 5,
    kWebErrorCannotResolveProxy = 6,
    kWebErrorCannotResolveHost = 7,
    kWebErrorCannotConnect = 8,
    kWebErrorAccessDenied = 9,
    kWebErrorGenericHttp = 10,
    kWebErrorWriteData = 11,
    kWebErrorReadData = 12,
    kWebErrorOutOfMemory = 13,
    kWebErrorTimeout = 14,
    kWebErrorHttpPost = 15,
    kWebErrorSslCannotConnect = 16,
    kWebErrorAborted = 17,
    kWebErrorTooManyRedirects = 18,
    kWebErrorReceivedNoData = 19,
    kWebErrorSslNotSupported = 20,
    kWebErrorFailedToSendData = 21,
    kWebErrorFailedToReceiveData = 22,
    kWebErrorSslCertificateError = 23,
    kWebErrorSslCipherUnavailable = 24,
    kWebErrorSslCACertError = 25,
    kWebErrorUnrecognizedContentEncoding = 26,
    kWebErrorLoginFailed = 27,
    kWebErrorSslShutdownFailed = 28,
    kWebErrorRedirectLimitInvalid = 29,
    kWebErrorInvalidRedirect = 30,
    kWebErrorCannotModifyRequest = 31,
    kWebErrorHeaderNameContainsInvalidCharacters = 32,
    kWebErrorHeaderValueContainsInvalidCharacters = 33,
    kWebErrorCannotOverrideSystemHeaders = 34,
    kWebErrorAlreadySent = 35,
    kWebErrorInvalidMethod = 36
};

// The message of codes 2 to 36; null for every other code.
const char* GetWebErrorString(int error);
// The WebError of a libcurl result code.
WebError CurlCodeToWebError(int curlCode);

// Request and response headers: names ordered and matched without regard to ASCII letter
// case (a name that is a prefix of another orders first); a name keeps the spelling it was
// first stored with.
class HeaderMap
{
public:
    struct CaseInsensitiveLess
    {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    typedef std::map<std::string, std::string, CaseInsensitiveLess> Map;

    // The value of the header, or null.
    const std::string* Find(const std::string& name) const;
    void Set(const std::string& name, const std::string& value);
    bool Empty() const { return m_Headers.empty(); }
    size_t Size() const { return m_Headers.size(); }
    std::vector<std::string> GetNames() const;
    const Map& GetMap() const { return m_Headers; }
    void Clear() { m_Headers.clear(); }

private:
    Map m_Headers;
};

// Header rules of scripts' requests.
bool IsValidHeaderName(const std::string& name);
// A request method is an HTTP token; a custom method that is not one ends the request with
// kWebErrorInvalidMethod before anything is sent.
bool IsValidMethodName(const std::string& method);
// allowComments false: a "(" outside quotes is refused.
bool IsValidHeaderValue(const std::string& value, bool allowComments);
// One of the 20 names the request sets itself (compared without regard to letter case).
bool IsReservedRequestHeader(const std::string& name);
// Outside text made fit for one log line: control bytes become "?" and a long text is cut.
std::string PrintableForLog(const std::string& text);

// Parses header lines of a response into `headers` (a later header replaces an earlier one
// of the same name); the status line has no ":" and is never stored. Never reads outside
// the bytes given.
void ParseHeaderBlock(const char* bytes, size_t length, HeaderMap& headers);

class HttpStatus
{
public:
    virtual ~HttpStatus() = default;
    virtual int GetCode() const { return m_Code; }
    virtual int SetCode(int code)
    {
        m_Code = code;
        return 0;
    }
    virtual bool IsError() const { return m_Code >= 400; }
    // False for 100, 101 and the redirect codes.
    virtual bool IsFinal() const { return m_Code != 100 && m_Code != 101 && !IsRedirectCode(m_Code); }
    virtual bool IsRedirect() const { return IsRedirectCode(m_Code); }

    // 300 to 307 without 304 and 306.
    static bool IsRedirectCode(int code) { return code >= 300 && code <= 307 && code != 304 && code != 306; }

private:
    int m_Code = 0;
};

struct HttpResponse
{
    HttpStatus status;
    HeaderMap headers;
};

class RedirectLimit
{
public:
    enum : uint32_t
    {
        // A request's limit until the script sets one; WWW downloads follow at most as many.
        kDefaultLimit = 32
    };

    // 29 when the limit is below the count already reached, else 0.
    int SetLimit(uint32_t limit);
    // For a redirect code: counts it, and gives 18 when a non-zero limit is exceeded.
    int CountRedirect(int statusCode);
    uint32_t GetLimit() const { return m_Limit; }
    uint32_t GetCount() const { return m_Count; }

private:
    uint32_t m_Limit = kDefaultLimit;
    uint32_t m_Count = 0;
};

// A request. Reference counted: the script wrapper holds the first reference, Begin adds one
// for the job and one for the operation; the last Release destroys it.
class ZelvaWebRequest
{
public:
    // Fixed underlying type: a script may set any code, and one that names no method is
    // refused when the request is sent (kWebErrorInvalidMethod).
    enum Method : int32_t
    {
        kGet = 0,
        kPost = 1,
        kPut = 2,
        kHead = 3,
        kCustom = 4
    };
    enum State
    {
        kCreated = 1,
        kSent = 2,
        kDone = 3,
        kError = 4
    };

    void Retain() { m_RefCount.fetch_add(1); }
    // At 0: aborts, runs the destructor and frees the memory.
    void Release();
    int GetRefCount() const { return m_RefCount.load(); }

    // Sets the abort flag: libcurl's callbacks see it and end the transfer with 17.
    void Abort() { m_Abort.store(1); }
    bool IsAborted() const { return m_Abort.load() != 0; }

    // State 1 only (the script API refuses otherwise): schedules the job and returns the new
    // operation (one reference, owned by the caller). Null when the module has no job queue.
    WebRequestAsyncOperation* Begin();

    int SetRequestHeader(const std::string& name, const std::string& value);
    const std::string* GetRequestHeader(const std::string& name) const { return m_RequestHeaders.Find(name); }
    const HeaderMap& GetRequestHeaders() const { return m_RequestHeaders; }
    // The value in the last response's headers, or null.
    const std::string* GetResponseHeader(const std::string& name) const;
    int SetRedirectLimit(uint32_t limit) { return m_RedirectLimit.SetLimit(limit); }
    uint32_t GetRedirectLimit() const { return m_RedirectLimit.GetLimit(); }

    // Handlers: setting one adds a reference to the new handler and drops the old one's.
    void SetUploadHandler(UploadHandler* handler);
    void SetDownloadHandler(DownloadHandler* handler);
    UploadHandler* GetUploadHandler() const { return m_UploadHandler; }
    DownloadHandler* GetDownloadHandler() const { return m_DownloadHandler; }

    const std::string& GetUrl() const { return m_Url; }
    void SetUrl(const std::string& url) { m_Url = url; }
    Method GetMethod() const { return m_Method; }
    void SetMethod(Method method)
    {
        m_Method = method;
        m_CustomMethod.clear();
    }
    const std::string& GetCustomMethod() const { return m_CustomMethod; }
    void SetCustomMethod(const std::string& verb)
    {
        m_Method = kCustom;
        m_CustomMethod = verb;
    }
    int GetError() const { return m_Error.load(); }
    State GetState() const { return m_State.load(); }
    bool GetChunkedTransfer() const { return m_ChunkedTransfer; }
    void SetChunkedTransfer(bool on) { m_ChunkedTransfer = on; }
    bool GetUseHttpContinue() const { return m_UseHttpContinue; }
    void SetUseHttpContinue(bool on) { m_UseHttpContinue = on; }

    // Read once the state is 3 or 4.
    const std::vector<HttpResponse>& GetResponses() const { return m_Responses; }
    // The last response's status code, 0 when there is none.
    int GetResponseCode() const;

    // The operation that waits on this request (set and cleared by the operation, whose last
    // reference may go on the script runtime's finaliser thread while the job ends).
    void SetOperation(WebRequestAsyncOperation* operation);
    WebRequestAsyncOperation* GetOperation() const;

    // The live requests (module shut-down aborts the running ones).
    static void AbortAllRunning();
    static int GetLiveRequestCount();

    // Runs the whole transfer on the calling thread (the job's body): Prepare, the hops,
    // Finish. Public for the job function.
    void Execute();

    // libcurl callbacks' bodies, public for the callbacks.
    size_t OnCurlWrite(const char* data, size_t size, size_t count);
    size_t OnCurlRead(char* buffer, size_t size, size_t count);
    size_t OnCurlHeader(const char* bytes, size_t size, size_t count);

private:
    friend ZelvaWebRequest* CreateWebRequest();
    ZelvaWebRequest();
    ~ZelvaWebRequest();
    ZelvaWebRequest(const ZelvaWebRequest&) = delete;
    ZelvaWebRequest& operator=(const ZelvaWebRequest&) = delete;

    int Prepare();
    int Perform();
    int FollowRedirect();
    void Finish();
    // Sets a header the request adds itself, with the name and value checks but no state check.
    void SetCheckedHeader(const std::string& name, const std::string& value);

    std::atomic<int32_t> m_RefCount{1};
    // CurlTransfer: the abort flag, the easy handle, the header list of the current hop and
    // the response being filled while a transfer runs.
    std::atomic<uint8_t> m_Abort{0};
    void* m_Curl = nullptr;
    struct curl_slist* m_HeaderList = nullptr;
    HttpResponse* m_CurrentResponse = nullptr;
    bool m_HoldsCurlGlobal = false;

    RedirectLimit m_RedirectLimit;
    HeaderMap m_RequestHeaders;
    std::vector<HttpResponse> m_Responses;
    DownloadHandler* m_DownloadHandler = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    std::string m_Url;
    Method m_Method = kGet;
    std::string m_CustomMethod;
    std::atomic<int> m_Error{0};
    std::atomic<State> m_State{kCreated};
    WebRequestAsyncOperation* m_Operation = nullptr;
    bool m_ChunkedTransfer = true;
    bool m_UseHttpContinue = true;
    // Set once the URL is a location a server sent; the origin ("scheme://host:port") of the
    // script's own URL, empty when libcurl could not read it.
    bool m_Redirected = false;
    std::string m_FirstOrigin;
};

// The operation Begin returns: done in state 3 or 4, with the download handler's progress.
class WebRequestAsyncOperation : public AsyncOperation
{
public:
    explicit WebRequestAsyncOperation(ZelvaWebRequest* request);
    ~WebRequestAsyncOperation() override;
    bool IsDone() override;
    float GetProgress() override;
    int GetPriority() override { return 0; }
    void SetPriority(int) override {}
    bool GetAllowSceneActivation() override { return true; }
    void SetAllowSceneActivation(bool) override {}
    ZelvaWebRequest* GetRequest() const { return m_Request; }

private:
    ZelvaWebRequest* m_Request;
};

// A new request (one reference, the caller's), or null with "Cannot create web request
// without initializing the system" logged when the module is not initialised.
ZelvaWebRequest* CreateWebRequest();
