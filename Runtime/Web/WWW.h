#pragma once
// Downloads: the reference-counted download object behind the script class "WWW". A
// download starts when it is made, runs on a thread of its own ("WWWCurl", libcurl's easy
// interface), keeps the whole response in memory and reports progress, size, response
// headers and an error text. WWWCached (WWWCached.h) implements the same interface over the
// asset-bundle cache.

#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Objects/GameManagers/DelayedCallManager.h"
#include "Runtime/Serialization/SerializedFile.h" // Hash128

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct curl_slist;

class AudioClip;
class WebStream;
struct CurlFunctions;

// Request headers: name -> value, ordered byte-wise (names are case-sensitive and unique).
typedef std::map<std::string, std::string> WWWHeaders;

enum WWWType
{
    kWWWTypeCurl = 0,
    kWWWTypeCached = 2
};

class WWW
{
public:
    // A new download of `url` that starts at once, with one reference owned by the caller.
    // postData/postLength: the body to send (null and -1, or null and 0, for none). For a URL
    // of more than 3 characters beginning with "http" the header "X-Zelva-Version" is set to
    // the engine version, replacing a value the caller gave. Only "http", "https" and "file"
    // URLs are transferred (redirects only to "http" and "https"); any other scheme ends the
    // transfer with libcurl's error.
    // `engineVersion` (when given) is sent in that header instead of the build's version.
    static WWW* Create(const char* url, const char* postData, int postLength, const WWWHeaders& headers,
                       bool cached = false, const Hash128& cacheVersion = Hash128(), uint32_t expectedCRC = 0,
                       const char* engineVersion = nullptr);

    void Retain() { m_RefCount.fetch_add(1); }
    // Drops one reference; the last one destroys the download (waiting for its thread).
    void Release();
    int GetRefCount() const { return m_RefCount.load(); }

    virtual const uint8_t* GetData() = 0;        // waits until done
    virtual const uint8_t* GetPartialData() = 0; // no wait; hold LockPartialData while reading
    virtual size_t GetSize() = 0;                // waits until done
    virtual size_t GetPartialSize() = 0;
    virtual double GetETA();
    virtual void LockPartialData() = 0;
    virtual void UnlockPartialData() = 0;
    virtual void Cancel() = 0;
    virtual bool IsDone();
    virtual float GetProgress() = 0;
    virtual float GetUploadProgress() = 0;
    // The error text, or null when there is none.
    virtual const char* GetError();
    virtual void SetError(const std::string& error) { m_Error = error; }
    virtual const char* GetUrl() = 0;
    virtual std::string GetResponseHeaders() = 0;
    // True when the data may be read now; logs why not otherwise.
    virtual bool HasDownloadedOrMayBlock();
    virtual void BlockUntilDone() = 0;
    virtual int GetSecurityPolicy() { return 1; }
    virtual WWWType GetType() = 0;
    virtual WebStream* GetWebStream() { return m_WebStream; }
    virtual bool IsCached();
    virtual ThreadPriority GetThreadPriority() { return m_ThreadPriority; }
    virtual void SetThreadPriority(ThreadPriority priority);
    virtual AudioClip* GetAudioClip() { return m_AudioClip; }
    virtual void SetAudioClip(AudioClip* clip) { m_AudioClip = clip; }
    virtual bool IsDownloadFinished() = 0;

    // Calls callback(behaviour, userData) once the download is done (or when there is none),
    // polled once per frame by a repeating delayed call of the behaviour. The call holds a
    // reference on the download; when it ends (done, cancelled, or its behaviour gone) the
    // reference is released and cleanup(userData) runs.
    static void CallWhenDone(WWW* download, DelayedCallManager::DelayedCall* callback, Object* behaviour,
                             void* userData, DelayedCallManager::CleanupUserData* cleanup);
    // The delayed call that polls for CallWhenDone (to cancel the polls of an object).
    static void PollCallWhenDone(Object* behaviour, void* request);

protected:
    WWW(bool cached, const Hash128& cacheVersion, uint32_t expectedCRC);
    virtual ~WWW();
    // The web stream's error followed by " URL: " and the URL (kept as the error text), or
    // null when there is no stream or it has no error.
    const char* GetWebStreamError();
    // Logs that data was asked of a download that failed with `error`.
    static void LogErrorOnDataAccess(const char* error);
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    // Set once the content is recognised as a web stream, by the transfer thread while the
    // main thread polls it: published whole (made and retained first).
    std::atomic<WebStream*> m_WebStream{nullptr};
    bool m_StreamSniffed = false;
    uint32_t m_BytesFed = 0;
    AudioClip* m_AudioClip = nullptr;
    std::string m_Error;
    bool m_Cached;
    Hash128 m_CacheVersion;
    uint32_t m_ExpectedCRC;
    ThreadPriority m_ThreadPriority = kNormalPriority;
    std::string m_ResponseHeaders;

private:
    std::atomic<int32_t> m_RefCount{1};
};

// The libcurl transfer.
class WWWCurl : public WWW
{
public:
    WWWCurl(const char* url, const char* postData, int postLength, const WWWHeaders& headers, bool cached,
            const Hash128& cacheVersion, uint32_t expectedCRC);

    const uint8_t* GetData() override;
    const uint8_t* GetPartialData() override { return m_Buffer; }
    size_t GetSize() override;
    size_t GetPartialSize() override { return m_Size.load(); }
    double GetETA() override;
    void LockPartialData() override { m_Lock.Lock(); }
    void UnlockPartialData() override { m_Lock.Unlock(); }
    void Cancel() override;
    float GetProgress() override { return m_Progress.load(); }
    float GetUploadProgress() override { return m_UploadProgress.load(); }
    const char* GetError() override;
    const char* GetUrl() override { return m_Url.c_str(); }
    std::string GetResponseHeaders() override;
    void BlockUntilDone() override;
    WWWType GetType() override { return kWWWTypeCurl; }
    void SetThreadPriority(ThreadPriority priority) override;
    bool IsDownloadFinished() override { return !m_Thread.IsRunning(); }

    // The libcurl result of the finished transfer: 0 success, a libcurl code, 1 when no
    // transfer handle could be made (or libcurl could not be loaded: the error text then says
    // so), -1 when the request was refused before it started.
    int GetTransferResult() const { return m_TransferResult.load(); }
    uint32_t GetCapacity() const { return m_Capacity; }

    // Seconds left at the present rate (infinite while nothing was received).
    static double EstimateTimeLeft(uint32_t received, uint32_t total, double startTime);

    // Parts of the transfer that run inside libcurl's callbacks; public for the callbacks.
    size_t AppendData(const uint8_t* data, size_t length);
    size_t OnHeaderLine(const char* line, size_t length);
    size_t ReadBody(char* buffer, size_t length);
    int OnProgress(double downloadTotal, double downloaded, double uploadTotal, double uploaded);
    bool IsAborted() const { return m_Abort.load(); }

protected:
    ~WWWCurl() override;

private:
    static void* TransferThread(void* self);
    // Recognises a web stream in the data so far and passes it the bytes not fed yet.
    void FeedWebStream(bool complete);
    void Transfer();
    // The error text or the web stream's error, as far as the transfer thread can tell (no
    // virtual call).
    bool HasErrorSoFar();
    void CheckStatusLine(const std::string& line);
    // After the transfer: sets an error of ours where it could not be made or read and
    // libcurl said nothing (or, for a folder, reported success).
    void ReportUnreadableTransfer(const CurlFunctions& api, const std::string& curlUrl);

    uint32_t m_Capacity = 0;
    Mutex m_Lock; // the buffer pointer, the capacity and the response headers
    std::atomic<uint32_t> m_Size{0};
    uint8_t* m_Buffer = nullptr;
    std::atomic<bool> m_Abort{false};
    std::atomic<float> m_Progress{0.0f};
    std::atomic<float> m_UploadProgress{0.0f};
    std::atomic<uint32_t> m_ExpectedLength{0};
    std::atomic<double> m_TimeLeft;
    double m_StartTime;
    char* m_PostData = nullptr;
    int m_PostLength = -1;
    uint32_t m_UploadPosition = 0;
    WWWHeaders m_Headers;
    Thread m_Thread;
    std::string m_Url;
    std::atomic<int> m_TransferResult{0};
    char m_CurlError[256]; // libcurl's error buffer
    bool m_HoldsCurlGlobal = false;
    // The script's credential headers follow libcurl's redirects only within the origin of the
    // script's URL: their lines in the transfer's header list are swapped for an empty header
    // (which sends nothing) while a redirect leads elsewhere, and back when it returns.
    void FollowLocation(const std::string& location);
    struct CredentialLine
    {
        curl_slist* node;
        char* original;
    };
    std::vector<CredentialLine> m_CredentialLines;
    char m_WithheldLine[18] = "X-Zelva-Withheld:";
    std::string m_FirstOrigin;
    std::string m_CurrentUrl;
    int m_HopStatus = 0;
    bool m_HopLocationSeen = false; // this response's first Location was taken
};

// libcurl's process-wide state, counted: the first acquire loads libcurl when no one did yet
// (CurlLibrary.h) and initialises the state (false when the library is missing, or with
// "Unable to initialize curl" logged; the count stays), the last release cleans it up. Any
// thread; a download acquires on its transfer thread.
bool AcquireCurlGlobal();
void ReleaseCurlGlobal();
// While kept, the state, once a transfer made it, stays when the transfers end: it counts one
// more reference, which the call with false releases. Neither call loads libcurl. The
// web-request module keeps it from its start to its clean-up.
void KeepCurlGlobal(bool keep);

// The proxy of a transfer: the environment variable "ZELVA_PROXYSERVER" when set (printed to
// the console). Otherwise the system's setting applies, which on Linux is the environment
// (http_proxy, https_proxy, no_proxy) that libcurl reads itself. `transfer` is a libcurl
// easy handle.
void SetupCurlProxy(void* transfer, const char* url);
// A proxy address as the console shows it: without the "user:password@" before its host.
std::string ProxyAddressForLog(const std::string& proxy);

// The advertised web address in the downloads' user agent, a setting.
void SetWWWUserAgentAddress(const std::string& address);
std::string GetWWWUserAgent();

// The per-frame download step of the player loop: advances the downloads (the web streams
// they feed). Main thread, once a frame before background loading.
void UpdateDownloads();
