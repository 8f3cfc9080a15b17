#include "Plugin/kernel/Network/Http/HttpClient.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/kernel/IO/Stream.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Network/Http/HttpVocabulary.h"
#include "Plugin/kernel/Network/Socket.h"
#include "Plugin/kernel/Network/UriBuilder.h"
#include "Plugin/kernel/Threading/AsyncTask.h"
#include "Plugin/kernel/Threading/CriticalSection.h"
#include "Plugin/kernel/Threading/Event.h"
#include "Plugin/kernel/Threading/Thread.h"
#include "Plugin/kernel/Utilities/Clock.h"
#include "Plugin/kernel/Utilities/StringUtils.h"
#include "Plugin/kernel/Utilities/TextUtils.h"

namespace nbprv
{
namespace
{
constexpr int32_t kDefaultBufferSize = 65536;
constexpr int kStepMilliseconds = 50;
const nb::string kEmpty;
const HttpHeaderMap kNoHeaders;
} // namespace

struct HttpClient::Impl
{
    std::weak_ptr<HttpClient> self;
    Uri base;
    Settings settings;
    SocketFactory sockets;
};

std::shared_ptr<HttpClient> HttpClient::Create(const Uri& base)
{
    return Create(base, Settings());
}

std::shared_ptr<HttpClient> HttpClient::Create(const Uri& base, const Settings& settings)
{
    return Create(base, settings, SocketFactory());
}

std::shared_ptr<HttpClient> HttpClient::Create(const Uri& base, const Settings& settings,
                                               SocketFactory sockets)
{
    std::shared_ptr<HttpClient> client(new HttpClient());
    client->m_Impl = std::make_shared<Impl>();
    client->m_Impl->self = client;
    client->m_Impl->base = base;
    client->m_Impl->settings = settings;
    client->m_Impl->sockets = sockets ? std::move(sockets) : SocketFactory([] { return ISocket::Create(); });
    return client;
}

const Uri& HttpClient::GetBaseUri() const
{
    return m_Impl->base;
}

const HttpClient::Settings& HttpClient::GetSettings() const
{
    return m_Impl->settings;
}

const HttpClient::SocketFactory& HttpClient::GetSocketFactory() const
{
    return m_Impl->sockets;
}

HttpClientResponse HttpClient::Send(const HttpRequest& request)
{
    return HttpClientResponse(std::make_shared<HttpClientTask>(m_Impl->self.lock(), request));
}

struct HttpClientTask::Impl
{
    Impl(std::shared_ptr<HttpClient> owner, const HttpRequest& copy) : client(std::move(owner)), request(copy)
    {
    }

    std::shared_ptr<HttpClient> client;
    HttpRequest request;
    int statusCode = 0;
    nb::string reasonPhrase;
    HttpHeaderMap responseHeaders;
    mutable CriticalSection lock{"nbprv::HttpClientTask"};
    std::atomic<int32_t> state{HttpClientState::Created};
    nb::string error;
    std::shared_ptr<IAsyncTask> worker;
    std::shared_ptr<ISocket> socket;
    std::vector<char> buffer;
    char* bufferStart = nullptr;
    char* cursor = nullptr;
    int count = 0;
    int bufferSize = kDefaultBufferSize;
    uint32_t stallStart = 0;
    Event statusReceived;
    Event headersReceived;
    Event contentReceived;
    Event outputStreamSet;

    void SetState(int32_t value)
    {
        ScopedCriticalSection guard(lock);
        state.store(value);
    }

    void Fail(const char* message)
    {
        {
            ScopedCriticalSection guard(lock);
            state.store(HttpClientState::Failed);
        }
        error = message;
    }

    void Start()
    {
        worker = AsyncTask::Create();
        if (!worker)
        {
            Fail("Internal Error: Failed to create worker.");
            return;
        }
        const bool hasOutput = request.GetResponseStream() != nullptr;
        if (!statusReceived.Create(true, false) || !headersReceived.Create(true, false) ||
            !contentReceived.Create(true, false) || !outputStreamSet.Create(true, hasOutput))
        {
            Fail("Internal Error: Failed to initialize semaphores.");
            return;
        }
        worker->SetCancelable(true);
        // The work refers to this object by pointer: the task's destructor waits for the worker.
        worker->SetWork([this](std::shared_ptr<IAsyncTask>) { Work(); });
        if (!worker->RunAsync(0))
            Fail("Internal Error: Failed to run worker.");
    }

    void Work()
    {
        stallStart = 0;
        bufferSize = client->GetSettings().bufferSize;
        if (bufferSize <= 0)
            bufferSize = kDefaultBufferSize;
        buffer.assign(static_cast<size_t>(bufferSize), 0);
        bufferStart = buffer.data();
        ResetBuffer();

        const Uri base = client->GetBaseUri();
        const Uri resource = request.GetUri();
        const Uri authority = resource.GetAuthority();
        if (authority.IsEmpty() || authority == base.GetAuthority())
        {
            UriBuilder builder(base);
            builder.Append(resource);
            Transfer(builder.ToUri());
        }
        else
        {
            Fail("Connecting: Base URI and resource has different authority.");
        }

        statusReceived.Set();
        headersReceived.Set();
        contentReceived.Set();
        std::vector<char>().swap(buffer);
        bufferStart = cursor = nullptr;
        count = 0;
        socket.reset();
    }

    void Transfer(const Uri& uri)
    {
        SetState(HttpClientState::Connecting);
        Connect(uri);
        if (Aborted())
            return;
        SetState(HttpClientState::SendingHead);
        SendHead(uri);
        if (Aborted())
            return;
        SetState(HttpClientState::SendingBody);
        SendBody();
        if (Aborted())
            return;
        ResetBuffer();
        SetState(HttpClientState::ReceivingStatus);
        ReadStatus();
        if (Aborted())
            return;
        SetState(HttpClientState::ReceivingHeaders);
        statusReceived.Set();
        ReadHeaders();
        if (Aborted())
            return;
        SetState(HttpClientState::ReceivingContent);
        headersReceived.Set();
        ReadContent();
        if (Aborted())
            return;
        SetState(HttpClientState::Completed);
        contentReceived.Set();
    }

    void Connect(const Uri& uri)
    {
        const nb::string& scheme = uri.GetScheme();
        if (scheme == "https")
        {
            // No TLS here: the request would leave in plain text and never reach a TLS server.
            LogError(__FILE__, __LINE__, "nbprv::HttpClientTask::Impl::Connect", 0,
                     "HttpClient: https is not supported: %s", uri.ToString().c_str());
            Fail("Connecting: HTTPS is not supported.");
            return;
        }
        int port = uri.GetPort();
        if (port == -1)
        {
            if (scheme == "http")
                port = 80;
            else if (scheme.empty())
            {
                Fail("Connecting: Port number or known scheme must be specified.");
                return;
            }
            else
            {
                const nb::string message =
                    "Connecting: Unknown default port number for '" + scheme + "' scheme.";
                Fail(message.c_str());
                return;
            }
        }
        std::shared_ptr<ISocket> created = client->GetSocketFactory()();
        if (!created)
        {
            Fail("Connecting: Failed to create socket.");
            return;
        }
        socket = created;
        const nb::string connectMessage = "Connecting: Failed to connect to \"" + uri.GetHost() + "\".";
        socket->SetBlocking(false);
        if (socket->Connect(uri.GetHost().c_str(), port) != 0)
        {
            Fail(connectMessage.c_str());
            return;
        }
        StartStall();
        while (socket->GetState() == SocketState::Connecting)
        {
            if (Aborted())
                return;
            SleepMilliseconds(kStepMilliseconds);
        }
        ClearStall();
        if (socket->GetState() != SocketState::Connected)
            Fail(connectMessage.c_str());
    }

    void SendHead(const Uri& uri)
    {
        HttpHeaderMap headers = request.GetHeaders();
        if (headers.find(HttpHeader::Host) == headers.end())
            headers[HttpHeader::Host] = uri.GetHost();
        if (headers.find(HttpHeader::ContentType) == headers.end())
            headers[HttpHeader::ContentType] = MimeType::ApplicationOctetStream;
        headers[HttpHeader::Connection] = "close";

        nb::string head = request.GetMethod() + " " + ResourceText(uri) + " HTTP/1.1\r\n";
        for (const auto& [name, value] : headers)
        {
            head += name;
            if (!value.empty())
                head += ": " + value;
            head += "\r\n";
        }
        head += "\r\n";
        WriteAll(head.data(), head.size());
    }

    static nb::string ResourceText(const Uri& uri)
    {
        nb::string text = uri.GetPath();
        if (!uri.GetQuery().empty())
            text += "?" + uri.GetQuery();
        if (!uri.GetFragment().empty())
            text += "#" + uri.GetFragment();
        return text;
    }

    void WriteAll(const char* data, size_t size)
    {
        size_t done = 0;
        while (done < size && !Aborted())
            done += Write(data + done, size - done);
    }

    void SendBody()
    {
        std::shared_ptr<IStream> body = request.GetBody();
        if (body)
        {
            std::vector<char> scratch(static_cast<size_t>(bufferSize));
            while (!body->IsEOF())
            {
                const uint32_t read = body->Read(scratch.data(), static_cast<uint32_t>(scratch.size()));
                if (Aborted())
                    return;
                if (read == 0)
                {
                    // Not at its end and nothing to give: the stream failed.
                    Fail("Sending: Failed to read input buffer.");
                    return;
                }
                WriteAll(scratch.data(), read);
                if (Aborted())
                    return;
            }
        }
        Flush();
    }

    void ReadStatus()
    {
        nb::string line;
        if (!ReadLine(line))
            return;
        if (line.compare(0, 8, "HTTP/1.1") != 0)
        {
            Fail("Client: Unsupported HTTP version.");
            return;
        }
        // A line of nine characters or fewer has no code text: the code stays 0.
        const nb::string codeText = line.size() > 9 ? line.substr(9) : nb::string();
        const size_t digits = std::min<size_t>(codeText.size(), 20);
        int code = 0;
        if (digits > 0 && !Util::ParseValue(codeText.c_str(), digits, code))
        {
            Fail("Client: Failed to parse status code.");
            return;
        }
        statusCode = code;
        const size_t space = line.size() > 9 ? line.find(' ', 9) : nb::string::npos;
        if (space != nb::string::npos)
            reasonPhrase = line.substr(space + 1);
    }

    void ReadHeaders()
    {
        nb::string line;
        while (ReadLine(line) && !line.empty())
        {
            if (Aborted())
                return;
            const size_t colon = line.find(':');
            if (colon == nb::string::npos)
            {
                responseHeaders[line] = "";
                continue;
            }
            static const nb::string kBlanks(" \t\r\n");
            responseHeaders[Util::Trim(line.substr(0, colon), kBlanks)] =
                Util::Trim(line.substr(colon + 1), kBlanks);
        }
    }

    void ReadContent()
    {
        if (count == 0)
            Fill();
        if (Aborted())
            return;
        std::shared_ptr<IStream> destination;
        for (;;)
        {
            {
                ScopedCriticalSection guard(lock);
                destination = request.GetResponseStream();
            }
            if (destination || outputStreamSet.Wait(kStepMilliseconds) == WaitResult::Signaled)
                break;
            if (Aborted())
                return;
        }
        {
            ScopedCriticalSection guard(lock);
            destination = request.GetResponseStream();
        }
        while (socket->GetState() != SocketState::Closed || count > 0)
        {
            while (destination && count > 0)
            {
                const uint32_t written = destination->Write(cursor, static_cast<uint32_t>(count));
                if (Aborted())
                    return;
                if (written == 0)
                {
                    // A destination that takes nothing would stall the loop for ever.
                    Fail("Receiving: Failed to write output stream.");
                    return;
                }
                cursor += written;
                count -= static_cast<int>(std::min<uint32_t>(written, static_cast<uint32_t>(count)));
            }
            ResetBuffer();
            Fill();
            if (Aborted())
                return;
        }
        {
            ScopedCriticalSection guard(lock);
            request.SetResponseStream(nullptr);
        }
        if (destination)
            destination->Close();
    }

    // Buffering: one buffer serves both directions, one at a time.
    void ResetBuffer()
    {
        cursor = bufferStart;
        count = 0;
    }

    size_t Write(const char* data, size_t size)
    {
        const size_t room = static_cast<size_t>(bufferSize - count);
        const size_t copied = std::min(size, room);
        std::memcpy(bufferStart + count, data, copied);
        count += static_cast<int>(copied);
        if (count == bufferSize)
            Flush();
        return copied;
    }

    void Flush()
    {
        cursor = bufferStart;
        while (count > 0)
        {
            const int sent = socket->Send(cursor, count);
            if (sent < 0)
            {
                Fail("Sending: Failed.");
                return;
            }
            if (socket->GetLastError() == SocketError::SendWouldBlock)
            {
                StartStall();
                if (Aborted())
                    return;
                SleepMilliseconds(kStepMilliseconds);
                continue;
            }
            ClearStall();
            cursor += sent;
            count -= sent;
        }
        ResetBuffer();
    }

    void Fill()
    {
        if (socket->GetState() == SocketState::Closed)
            return;
        ResetBuffer();
        while (count < bufferSize)
        {
            const int received = socket->Receive(bufferStart + count, bufferSize - count);
            if (received < 0)
            {
                Fail("Receiving: Failed.");
                return;
            }
            if (socket->GetLastError() == SocketError::WouldBlock)
            {
                // Hand out what arrived already; wait only when nothing did.
                if (count > 0)
                    break;
                StartStall();
                if (Aborted())
                    return;
                SleepMilliseconds(kStepMilliseconds);
                continue;
            }
            ClearStall();
            if (received == 0)
            {
                socket->Close();
                break;
            }
            count += std::min(received, bufferSize - count);
        }
        cursor = bufferStart;
    }

    int ReadByte()
    {
        if (count == 0)
            Fill();
        if (Aborted() || count == 0)
            return -1;
        const int value = static_cast<unsigned char>(*cursor);
        ++cursor;
        --count;
        return value;
    }

    // False when the line could not be completed (failure, cancel, or a line longer than the
    // buffer). A line ends at LF, NUL, the end of data, or the byte after a CR.
    bool ReadLine(nb::string& line)
    {
        line.clear();
        bool afterCr = false;
        for (;;)
        {
            const int value = ReadByte();
            if (Aborted())
                return false;
            if (value < 0 || value == '\n' || value == 0 || afterCr)
                break;
            if (line.size() >= static_cast<size_t>(bufferSize))
            {
                Fail("Receiving: Line longer than the buffer.");
                return false;
            }
            line.push_back(static_cast<char>(value));
            afterCr = value == '\r';
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    }

    void StartStall()
    {
        if (stallStart == 0)
            stallStart = static_cast<uint32_t>(Util::GetMilliseconds());
    }

    void ClearStall() { stallStart = 0; }

    bool Aborted()
    {
        if (stallStart != 0 &&
            static_cast<uint32_t>(Util::GetMilliseconds()) - stallStart > client->GetSettings().timeout &&
            state.load() != HttpClientState::Failed)
        {
            const int32_t now = state.load();
            if (now == HttpClientState::Connecting)
                Fail("Connecting: Timeout");
            else if (now <= HttpClientState::SendingBody)
                Fail("Sending: Timeout");
            else if (now <= HttpClientState::ReceivingContent)
                Fail("Receiving: Timeout");
            else
                Fail("Timeout");
        }
        return worker->IsCancelRequested() || state.load() == HttpClientState::Failed;
    }
};

HttpClientTask::HttpClientTask(std::shared_ptr<HttpClient> client, const HttpRequest& request)
    : m_Impl(std::make_unique<Impl>(std::move(client), request))
{
    m_Impl->Start();
}

HttpClientTask::~HttpClientTask()
{
    if (m_Impl->worker)
    {
        if (m_Impl->worker->IsBusy())
            m_Impl->worker->Cancel();
        m_Impl->worker->Wait();
    }
}

int HttpClientTask::GetState() const
{
    return m_Impl->state.load();
}

const nb::string& HttpClientTask::GetError() const
{
    return m_Impl->error;
}

void HttpClientTask::Cancel()
{
    if (m_Impl->state.load() == HttpClientState::Completed)
        return;
    m_Impl->SetState(HttpClientState::Cancelled);
    if (m_Impl->worker)
    {
        m_Impl->worker->Cancel();
        m_Impl->worker->Wait();
    }
}

bool HttpClientTask::IsCancelled() const
{
    return m_Impl->worker &&
           (m_Impl->worker->IsCancelRequested() || m_Impl->state.load() == HttpClientState::Cancelled);
}

bool HttpClientTask::IsStatusReceived() const
{
    ScopedCriticalSection guard(m_Impl->lock);
    const int32_t state = m_Impl->state.load();
    return state >= HttpClientState::ReceivingHeaders && state <= HttpClientState::Completed;
}

bool HttpClientTask::AreHeadersReceived() const
{
    ScopedCriticalSection guard(m_Impl->lock);
    const int32_t state = m_Impl->state.load();
    return state == HttpClientState::ReceivingContent || state == HttpClientState::Completed;
}

bool HttpClientTask::IsContentReceived() const
{
    ScopedCriticalSection guard(m_Impl->lock);
    return m_Impl->state.load() == HttpClientState::Completed;
}

bool HttpClientTask::WaitForStatus()
{
    return m_Impl->statusReceived.Wait() == WaitResult::Signaled;
}

bool HttpClientTask::WaitForHeaders()
{
    return m_Impl->headersReceived.Wait() == WaitResult::Signaled;
}

bool HttpClientTask::WaitForContent()
{
    // The worker clears the output stream once it has delivered the content, so a stream set
    // earlier is also told by its event, which stays set.
    if (!GetOutputStream() && m_Impl->outputStreamSet.Wait(0) != WaitResult::Signaled)
    {
        LogError(__FILE__, __LINE__, "nbprv::HttpClientTask::WaitForContent", 0,
                 "HttpClient: Cannot wait for content until output stream will be set.");
        return false;
    }
    return m_Impl->contentReceived.Wait() == WaitResult::Signaled;
}

int HttpClientTask::GetStatusCode() const
{
    return m_Impl->statusCode;
}

const nb::string& HttpClientTask::GetReasonPhrase() const
{
    return m_Impl->reasonPhrase;
}

const HttpHeaderMap& HttpClientTask::GetResponseHeaders() const
{
    return m_Impl->responseHeaders;
}

void HttpClientTask::SetOutputStream(std::shared_ptr<IStream> stream)
{
    {
        ScopedCriticalSection guard(m_Impl->lock);
        m_Impl->request.SetResponseStream(std::move(stream));
    }
    m_Impl->outputStreamSet.Set();
}

std::shared_ptr<IStream> HttpClientTask::GetOutputStream() const
{
    ScopedCriticalSection guard(m_Impl->lock);
    return m_Impl->request.GetResponseStream();
}

int HttpClientResponse::GetState() const
{
    return m_Task ? m_Task->GetState() : 0;
}

const nb::string& HttpClientResponse::GetError() const
{
    return m_Task ? m_Task->GetError() : kEmpty;
}

void HttpClientResponse::Cancel()
{
    if (m_Task)
        m_Task->Cancel();
}

bool HttpClientResponse::IsCancelled() const
{
    return m_Task && m_Task->IsCancelled();
}

bool HttpClientResponse::IsStatusReceived() const
{
    return m_Task && m_Task->IsStatusReceived();
}

bool HttpClientResponse::AreHeadersReceived() const
{
    return m_Task && m_Task->AreHeadersReceived();
}

bool HttpClientResponse::IsContentReceived() const
{
    return m_Task && m_Task->IsContentReceived();
}

bool HttpClientResponse::WaitForStatus()
{
    return m_Task && m_Task->WaitForStatus();
}

bool HttpClientResponse::WaitForHeaders()
{
    return m_Task && m_Task->WaitForHeaders();
}

bool HttpClientResponse::WaitForContent()
{
    return m_Task && m_Task->WaitForContent();
}

int HttpClientResponse::GetStatusCode() const
{
    return m_Task ? m_Task->GetStatusCode() : 0;
}

const nb::string& HttpClientResponse::GetReasonPhrase() const
{
    return m_Task ? m_Task->GetReasonPhrase() : kEmpty;
}

const HttpHeaderMap& HttpClientResponse::GetResponseHeaders() const
{
    return m_Task ? m_Task->GetResponseHeaders() : kNoHeaders;
}

void HttpClientResponse::SetOutputStream(std::shared_ptr<IStream> stream)
{
    if (m_Task)
        m_Task->SetOutputStream(std::move(stream));
}

std::shared_ptr<IStream> HttpClientResponse::GetOutputStream() const
{
    return m_Task ? m_Task->GetOutputStream() : nullptr;
}

bool HttpClientResponse::IsCompleted() const
{
    return GetState() == HttpClientState::Completed;
}

bool HttpClientResponse::IsFailed() const
{
    return GetState() == HttpClientState::Failed;
}

bool HttpClientResponse::ReadContent(std::shared_ptr<IStream> destination)
{
    SetOutputStream(std::move(destination));
    return WaitForContent();
}

bool HttpClientResponse::ReadContentAsString(nb::string& out)
{
    std::shared_ptr<MemoryStream> stream = MemoryStream::Create();
    if (!ReadContent(stream))
        return false;
    out.clear();
    const uint32_t length = stream->GetLength();
    out.reserve(length);
    if (length > 0 && stream->GetBuffer() != nullptr)
        out.assign(static_cast<const char*>(stream->GetBuffer()), length);
    return true;
}
} // namespace nbprv
