#pragma once
// A small HTTP/1.1 client over the kernel's sockets, without TLS. Send starts one request on a
// background worker and returns a handle through which the caller watches the progress, waits
// for the status, headers or content, picks the stream that receives the content, or cancels.
// Every request says "Connection: close"; the content is every byte the server sends until it
// closes the connection. "https" URIs are refused: this client would send them in plain text.
#include <cstdint>
#include <functional>
#include <memory>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Network/Http/HttpRequest.h"
#include "Plugin/kernel/Network/Uri.h"

namespace nbprv
{
class ISocket;
class IStream;
class HttpClientTask;
class HttpClientResponse;

class HttpClient
{
public:
    struct Settings
    {
        uint32_t timeout = 30000;   // milliseconds without progress before a wait fails
        int32_t bufferSize = 65536; // 0 means 65536
    };
    // Makes the sockets of the transfers (ISocket::Create unless replaced).
    typedef std::function<std::shared_ptr<ISocket>()> SocketFactory;

    static std::shared_ptr<HttpClient> Create(const Uri& base);
    static std::shared_ptr<HttpClient> Create(const Uri& base, const Settings& settings);
    static std::shared_ptr<HttpClient> Create(const Uri& base, const Settings& settings,
                                              SocketFactory sockets);

    const Uri& GetBaseUri() const;
    const Settings& GetSettings() const;
    const SocketFactory& GetSocketFactory() const;

    // Starts the transfer of a copy of the request.
    HttpClientResponse Send(const HttpRequest& request);

    struct Impl;

private:
    HttpClient() = default;
    std::shared_ptr<Impl> m_Impl;
};

// Task states.
struct HttpClientState
{
    enum Type : int32_t
    {
        Created = 0,
        Connecting = 1,
        SendingHead = 2,
        SendingBody = 3,
        ReceivingStatus = 4,
        ReceivingHeaders = 5,
        ReceivingContent = 6,
        Completed = 7,
        Cancelled = 8,
        Failed = 9,
    };
};

class HttpClientTask
{
public:
    HttpClientTask(std::shared_ptr<HttpClient> client, const HttpRequest& request);
    // A busy transfer is cancelled and waited for.
    ~HttpClientTask();
    HttpClientTask(const HttpClientTask&) = delete;
    HttpClientTask& operator=(const HttpClientTask&) = delete;

    int GetState() const;
    const nb::string& GetError() const;
    // Blocks until the worker has ended; nothing on a completed task.
    void Cancel();
    bool IsCancelled() const;
    bool IsStatusReceived() const;
    bool AreHeadersReceived() const;
    bool IsContentReceived() const;
    bool WaitForStatus();
    bool WaitForHeaders();
    // False (and logged) while no output stream is set.
    bool WaitForContent();
    int GetStatusCode() const;
    const nb::string& GetReasonPhrase() const;
    const HttpHeaderMap& GetResponseHeaders() const;
    void SetOutputStream(std::shared_ptr<IStream> stream);
    std::shared_ptr<IStream> GetOutputStream() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_Impl;
};

// The handle Send returns. On an empty handle queries answer false, 0 or empty and commands do
// nothing.
class HttpClientResponse
{
public:
    HttpClientResponse() = default;
    explicit HttpClientResponse(std::shared_ptr<HttpClientTask> task) : m_Task(std::move(task)) {}

    int GetState() const;
    const nb::string& GetError() const;
    void Cancel();
    bool IsCancelled() const;
    bool IsStatusReceived() const;
    bool AreHeadersReceived() const;
    bool IsContentReceived() const;
    bool WaitForStatus();
    bool WaitForHeaders();
    bool WaitForContent();
    int GetStatusCode() const;
    const nb::string& GetReasonPhrase() const;
    const HttpHeaderMap& GetResponseHeaders() const;
    void SetOutputStream(std::shared_ptr<IStream> stream);
    std::shared_ptr<IStream> GetOutputStream() const;

    bool IsCompleted() const;
    bool IsFailed() const;
    bool ReadContent(std::shared_ptr<IStream> destination);
    // The bytes received so far (all of them once the transfer ended), also after a failure.
    bool ReadContentAsString(nb::string& out);
    const std::shared_ptr<HttpClientTask>& GetTask() const { return m_Task; }

private:
    std::shared_ptr<HttpClientTask> m_Task;
};
} // namespace nbprv
