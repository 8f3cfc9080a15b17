#pragma once
// One HTTP exchange of the cloud services at a time, over a WWW download: the URL, a body,
// request headers, and once the download is done the parsed response (status code, headers
// with upper-case names) handed to a listener. Send and Resend may run on the cloud worker
// while the main thread polls: the download pointer and the parsed response are guarded by
// one lock, and the listener is called outside it.

#include "Runtime/Foundation/Threads/Mutex.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class WWW;

typedef std::map<std::string, std::string> CloudHeaderMap;

// What a request tells about its answer. OnSucceeded and OnFailed come from Poll (main
// thread).
class ICloudWebRequestListener
{
public:
    virtual ~ICloudWebRequestListener() = default;
    // The downloaded bytes of a successful answer; returns the count taken.
    virtual size_t Write(const uint8_t* data, size_t length) = 0;
    virtual void SetExpectedLength(size_t length) = 0;
    virtual void OnSucceeded() = 0;
    virtual void OnFailed() = 0;
    virtual bool IsDone() const = 0;
    virtual bool HasFailed() const = 0;
    virtual void ClearDone() = 0;
};

class CloudWebRequest
{
public:
    enum Result
    {
        kResultNone = 0,
        kResultOK = 1,
        kResultFailed = 2
    };

    CloudWebRequest() = default;
    virtual ~CloudWebRequest();
    CloudWebRequest(const CloudWebRequest&) = delete;
    CloudWebRequest& operator=(const CloudWebRequest&) = delete;

    virtual void SetUrl(const std::string& url);
    // The body is not copied: it must outlive the download started by the next Send.
    virtual void SetBody(const char* body, size_t length);
    // Result and code 0, no response headers, the download released, the listener cleared.
    virtual void Reset();
    // Reset, then a new download of the URL with the body and the request headers; false
    // when none could be made.
    virtual bool Send();
    virtual bool Resend();
    virtual bool IsDone();
    virtual void Abort() {}
    virtual bool NeedsPolling() const { return true; }
    // Main thread: once the download is done (or has an error text), parses the answer,
    // releases the download and tells the listener (Write then OnSucceeded, or OnFailed).
    virtual void Poll();
    virtual int GetResponseCode();
    virtual void SetListener(ICloudWebRequestListener* listener);
    virtual void SetRequestHeader(const std::string& name, const std::string& value);
    // Null when the header is not set.
    virtual const std::string* GetRequestHeader(const std::string& name) const;
    // The value under the name as given, else under its upper-case form; false when neither.
    virtual bool GetResponseHeader(const std::string& name, std::string& value);

    const CloudHeaderMap& GetRequestHeaders() const { return m_RequestHeaders; }
    void SetRequestHeaders(const CloudHeaderMap& headers) { m_RequestHeaders = headers; }
    CloudHeaderMap GetResponseHeaders();
    int GetResult();
    const std::string& GetUrl() const { return m_Url; }

    // The status code and headers of a response header text (lines split at line feeds,
    // carriage returns dropped): the first status line gives the code; "Name: value" lines
    // give headers, later ones replacing earlier ones. An error text holding a number
    // replaces the code; a code still 0 becomes 200.
    static void ParseResponse(const std::string& headerText, const char* error, int& code,
                              CloudHeaderMap& headers);

private:
    void ReleaseDownloadLocked();
    void ParseLocked();

    mutable Mutex m_Lock;
    std::string m_Url;
    const char* m_Body = nullptr;
    size_t m_BodyLength = 0;
    ICloudWebRequestListener* m_Listener = nullptr;
    WWW* m_Download = nullptr;
    int m_ResponseCode = 0;
    int m_Result = kResultNone;
    CloudHeaderMap m_RequestHeaders;
    CloudHeaderMap m_ResponseHeaders;
};
