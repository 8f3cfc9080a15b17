/*
 * Runs HttpClient against a small scripted socket server and checks the exact request bytes, the
 * parsed response and the error texts. A test starts a OneShotServer with the raw bytes to answer,
 * sends one request to its address and then waits on the HttpClientResponse, which a worker fills
 * in the meantime. Errors carry the phase they arose in as a prefix, such as "Connecting:" or
 * "Receiving:". The server handles a single connection, so each request needs a server of its own.
 */
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "HostTestsSupport.h"
#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/kernel/Network/Http/HttpClient.h"
#include "Plugin/kernel/Network/Http/HttpVocabulary.h"

using namespace nbprv;

namespace
{
// A one-connection server on 127.0.0.1: reads the request head, answers with the scripted
// bytes and closes, or, when silent, keeps the connection open without answering until the
// client goes away.
class OneShotServer
{
public:
    // The socket is bound and listening before the constructor returns, so a client may connect at
    // once: the connection waits in the backlog until the server thread accepts it.
    explicit OneShotServer(std::string response, bool silent = false)
        : m_Response(std::move(response)), m_Silent(silent)
    {
        m_Listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed port asks the system for any free one; getsockname below reads back which one
        // it chose.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(m_Listener, 1);
        socklen_t length = sizeof(address);
        getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
        // Started last, because Serve uses the listening socket and the scripted response from the
        // first moment on.
        m_Thread = std::thread([this] { Serve(); });
    }
    // The flag ends the waiting loops at their next poll time-out, so a server that no client ever
    // reached can be joined too. The listener is closed only after the join, since the thread may
    // still be polling it.
    ~OneShotServer()
    {
        m_Stop = true;
        m_Thread.join();
        ::close(m_Listener);
    }

    int Port() const { return m_Port; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_Port); }
    // The request bytes received (complete once the server thread has answered).
    std::string Request()
    {
        // Joining makes m_Request complete and readable without a lock. It lasts as long as Serve
        // does, so a client must have connected before, and with a silent server it must also have
        // gone away.
        m_Thread.join();
        // The destructor joins as well, and joining a thread twice throws. This empty thread gives
        // it something to join.
        m_Thread = std::thread([] {});
        return m_Request;
    }

private:
    // Polls in steps of 20 ms so that m_Stop is noticed soon. A closed or broken connection also
    // counts as readable; the recv that follows then returns 0 or less.
    bool WaitReadable(int descriptor)
    {
        while (!m_Stop)
        {
            pollfd entry{descriptor, POLLIN, 0};
            if (::poll(&entry, 1, 20) > 0)
                return true;
        }
        return false;
    }

    void Serve()
    {
        if (!WaitReadable(m_Listener))
            return;
        const int peer = ::accept(m_Listener, nullptr, nullptr);
        char buffer[4096];
        // The search for the blank line comes first: once the head is whole, the client may send
        // nothing more, and another wait would hold back the answer. One recv can bring body bytes
        // along, so m_Request may hold more than the head.
        while (m_Request.find("\r\n\r\n") == std::string::npos && WaitReadable(peer))
        {
            const ssize_t count = ::recv(peer, buffer, sizeof(buffer), 0);
            if (count <= 0)
                break;
            m_Request.append(buffer, static_cast<size_t>(count));
        }
        if (m_Silent)
        {
            // Discards whatever arrives until the client closes, which makes recv return 0, or
            // until the server is stopped.
            while (WaitReadable(peer) && ::recv(peer, buffer, sizeof(buffer), 0) > 0)
            {
            }
        }
        else
        {
            ::send(peer, m_Response.data(), m_Response.size(), MSG_NOSIGNAL);
        }
        ::close(peer);
    }

    std::string m_Response;
    bool m_Silent;
    int m_Listener = -1;
    int m_Port = 0;
    // Set by the thread that destroys the server and read by the server thread, hence atomic.
    std::atomic<bool> m_Stop{false};
    std::string m_Request;
    std::thread m_Thread;
};

// Sends a GET for resource, resolved against base. The local client pointer is gone when this
// returns, so the tests also rely on a response that works on without its caller holding the
// client.
HttpClientResponse Get(const std::string& base, const char* resource, HttpClient::Settings settings = {})
{
    std::shared_ptr<HttpClient> client = HttpClient::Create(Uri(base), settings);
    return client->Send(HttpRequest(Uri(resource), HttpMethod::Get));
}
} // namespace

// The head lists its names in alphabetical order, and Host goes without the port. In the answer,
// X-One comes twice in different letter case: the later value wins and loses its surrounding
// blanks, and the line without a colon becomes a name with an empty value, which leaves two
// entries.
TEST(HttpClientTests, GetSendsExactHeadAndReadsResponse)
{
    OneShotServer server("HTTP/1.1 404 Not Found\r\nX-One: 1\r\nNoColon\r\nx-one:  2 \r\n\r\nbody bytes");
    HttpClientResponse response = Get(server.Base(), "/a?b=1");
    nb::string content;
    // The scripted answer has no Content-Length, so the body ends where the server closes the
    // connection.
    ASSERT_TRUE(response.ReadContentAsString(content));
    EXPECT_EQ(server.Request(), "GET /a?b=1 HTTP/1.1\r\nConnection: close\r\nContent-Type: "
                                "application/octet-stream\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(response.IsCompleted()) << response.GetError();
    EXPECT_EQ(response.GetStatusCode(), 404);
    EXPECT_EQ(response.GetReasonPhrase(), "Not Found");
    EXPECT_EQ(content, "body bytes");
    const HttpHeaderMap& headers = response.GetResponseHeaders();
    EXPECT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers.at("X-One"), "2");
    EXPECT_EQ(headers.at("NoColon"), "");
    EXPECT_EQ(response.GetOutputStream(), nullptr); // cleared once delivered
}

TEST(HttpClientTests, HeadersAsGivenAndEmptyValueAsNameAlone)
{
    OneShotServer server("HTTP/1.1 200\r\n\r\n");
    std::shared_ptr<HttpClient> client = HttpClient::Create(Uri(server.Base()));
    HttpRequest request(Uri("/p"), HttpMethod::Post);
    request.SetBody("xyz", MimeType::TextPlain);
    request.GetHeaders()["X-Empty"] = "";
    // A header set by the caller replaces the default Host and keeps the letter case it was given
    // in.
    request.GetHeaders()["host"] = "example";
    HttpClientResponse response = client->Send(request);
    nb::string content;
    ASSERT_TRUE(response.ReadContentAsString(content));
    const std::string head = "POST /p HTTP/1.1\r\nConnection: close\r\nContent-Length: 3\r\nContent-Type: "
                             "text/plain\r\nhost: example\r\nX-Empty\r\n\r\n";
    // The body follows the head, possibly in the same segment.
    EXPECT_EQ(server.Request().substr(0, head.size()), head);
    EXPECT_EQ(response.GetStatusCode(), 200);
    EXPECT_EQ(response.GetReasonPhrase(), "");
    EXPECT_TRUE(response.IsCompleted());
}

// The server answers, but the status line cannot be used. The waits still return true, because
// they only tell that the phase is over; whether it went well has to be asked with IsFailed. The
// eleven digits in the second row do not fit a 32-bit status code.
TEST(HttpClientTests, FailuresNameTheirPhase)
{
    struct Case
    {
        std::string response;
        const char* error;
    };
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\n", "Client: Unsupported HTTP version."},
        {"HTTP/1.1 99999999999 Big\r\n\r\n", "Client: Failed to parse status code."},
        {"HTTP/1\r\n\r\n", "Client: Unsupported HTTP version."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.response);
        OneShotServer server(c.response);
        HttpClientResponse response = Get(server.Base(), "/");
        EXPECT_TRUE(response.WaitForHeaders());
        EXPECT_TRUE(response.WaitForStatus());
        EXPECT_TRUE(response.IsFailed());
        EXPECT_EQ(response.GetError(), c.error);
    }
}

TEST(HttpClientTests, FailuresBeforeAnyByte)
{
    nbtest::LogCapture log;
    struct Case
    {
        const char* base;
        const char* resource;
        const char* error;
    };
    // None of these rows gets as far as sending a request: the resource names another authority
    // than the base, the scheme is not supported, the scheme has no known default port, or the
    // name does not resolve. The .invalid domain is reserved, so no lookup can succeed.
    const Case cases[] = {
        {"http://127.0.0.1:1", "http://other:1/x",
         "Connecting: Base URI and resource has different authority."},
        {"https://127.0.0.1", "/x", "Connecting: HTTPS is not supported."},
        {"ftp://127.0.0.1", "/x", "Connecting: Unknown default port number for 'ftp' scheme."},
        {"http://nonexistent.invalid:80", "/x", "Connecting: Failed to connect to \"nonexistent.invalid\"."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.base);
        HttpClientResponse response = Get(c.base, c.resource);
        EXPECT_TRUE(response.WaitForStatus());
        EXPECT_TRUE(response.IsFailed());
        EXPECT_EQ(response.GetError(), c.error);
    }
    // HTTPS is reported twice, as the error of the response and as a log line, so the captured
    // messages are searched as well.
    bool httpsLogged = false;
    for (const std::string& message : log.Messages())
        httpsLogged |= message.find("https is not supported") != std::string::npos;
    EXPECT_TRUE(httpsLogged);
}

TEST(HttpClientTests, SilentServerTimesOutWhileReceiving)
{
    OneShotServer server("", true);
    HttpClient::Settings settings;
    settings.timeout = 300;
    // Taken before the request is sent, so the measured time covers the whole 300 ms of the
    // time-out. The upper limit of 5 s only has to tell a time-out from a hang.
    const auto start = std::chrono::steady_clock::now();
    HttpClientResponse response = Get(server.Base(), "/", settings);
    EXPECT_TRUE(response.WaitForStatus());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(response.IsFailed());
    EXPECT_EQ(response.GetError(), "Receiving: Timeout");
    EXPECT_GE(elapsed, std::chrono::milliseconds(300));
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

// The status line has 213 characters, 13 before the run of x, and a line has to fit into the
// 64-byte buffer as a whole.
TEST(HttpClientTests, LineLongerThanBufferFails)
{
    OneShotServer server("HTTP/1.1 200 " + std::string(200, 'x') + "\r\n\r\n");
    HttpClient::Settings settings;
    settings.bufferSize = 64;
    HttpClientResponse response = Get(server.Base(), "/", settings);
    EXPECT_TRUE(response.WaitForStatus());
    EXPECT_EQ(response.GetState(), HttpClientState::Failed);
    EXPECT_EQ(response.GetError(), "Receiving: Line longer than the buffer.");
}

TEST(HttpClientTests, WaitForContentNeedsAnOutputStreamAndCancelStopsTheWait)
{
    OneShotServer server("HTTP/1.1 200 OK\r\n\r\nlate");
    HttpClientResponse response = Get(server.Base(), "/");
    // The capture starts after the request was sent, so worker messages may be missing or mixed
    // in. That is why the test counts one particular message and not all of them.
    nbtest::LogCapture log;
    EXPECT_FALSE(response.WaitForContent());
    // The worker may log the relative resource's missing authority meanwhile.
    const std::vector<std::string> messages = log.Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         "HttpClient: Cannot wait for content until output stream will be set."),
              1);
    EXPECT_TRUE(response.WaitForHeaders());
    // The worker waits at the content step for a destination; cancelling ends that wait.
    response.Cancel();
    EXPECT_TRUE(response.IsCancelled());
    EXPECT_EQ(response.GetState(), HttpClientState::Cancelled);

    // A default-constructed response belongs to no request, and its getters still answer: not
    // completed, status 0, no headers.
    HttpClientResponse empty;
    EXPECT_FALSE(empty.IsCompleted());
    EXPECT_EQ(empty.GetStatusCode(), 0);
    EXPECT_TRUE(empty.GetResponseHeaders().empty());
}

TEST(HttpClientTests, LateOutputStreamGetsBytesReceivedBefore)
{
    OneShotServer server("HTTP/1.1 200 OK\r\n\r\ncontent");
    HttpClientResponse response = Get(server.Base(), "/");
    EXPECT_TRUE(response.WaitForHeaders());
    // Gives the body time to arrive while there is no stream to put it into. The client has to
    // keep those bytes and deliver them once ReadContent supplies the stream.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::shared_ptr<MemoryStream> stream = MemoryStream::Create();
    ASSERT_TRUE(response.ReadContent(stream));
    EXPECT_TRUE(response.IsCompleted());
    EXPECT_EQ(std::string(static_cast<const char*>(stream->GetBuffer()), stream->GetLength()), "content");
    response.Cancel(); // on a completed task: nothing
    EXPECT_TRUE(response.IsCompleted());
}
