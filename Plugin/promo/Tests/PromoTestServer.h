/*
 * Three kinds of thread meet here: the test's own, one that accepts connections and one for each
 * connection. AcceptLoop hands a socket to Serve, which reads and parses the request, and Respond
 * then records it, looks up the handler and sends the answer. One mutex guards what they share:
 * the stop flag, the connection threads, the handlers and the recorded requests. Start has to
 * succeed before Url gives a usable address, and Stop, which the destructor also calls, waits for
 * the threads to end.
 */
#pragma once
// A loopback HTTP/1.1 server for the promotion library's tests, in-process: it listens on
// 127.0.0.1 on a port the system picks, answers each connection on a thread of its own and
// closes the connection after one exchange. Tests set what a path answers (status, headers,
// body, a delay, or a dropped connection); a path without an answer gets 404, except POSTs,
// which get 200 (the statistics uploads). Every request is recorded, so tests can count and
// inspect them.
//
//     PromoTestServer server;
//     ASSERT_TRUE(server.Start());
//     server.SetResponse("/nbpromo/json/1", {200, {{"Package-Version", "1"}}, body});
//     ... point the library at server.Url("") ...
//     EXPECT_EQ(server.CountRequests("/nbpromo/json/1"), 1u);
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>
#include <thread>
#include <utility>
#include <vector>

namespace nbtest
{
class PromoTestServer
{
public:
    struct Request
    {
        std::string method;
        std::string target; // path with query
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;

        // Without a '?' the search gives npos and the whole target is taken; "/a?x=1" gives "/a".
        std::string Path() const { return target.substr(0, target.find('?')); }
        std::string Query() const
        {
            const size_t mark = target.find('?');
            return mark == std::string::npos ? std::string() : target.substr(mark + 1);
        }
        // The first header of that name (any letter case); null when absent.
        const std::string* FindHeader(const std::string& name) const
        {
            for (const auto& header : headers)
                if (strcasecmp(header.first.c_str(), name.c_str()) == 0)
                    return &header.second;
            return nullptr;
        }
    };

    // The defaults make a plain 200 with an empty body, which is also what a POST without a
    // handler gets.
    struct Response
    {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // Waited before the answer is sent (cut short when the server stops).
        int delayMs = 0;
        // Close the connection without answering: the client sees a transport error.
        bool drop = false;
    };

    using Handler = std::function<Response(const Request&)>;

    PromoTestServer() = default;
    ~PromoTestServer() { Stop(); }
    // The running threads hold this object's address, so it must stay where it is.
    PromoTestServer(const PromoTestServer&) = delete;
    PromoTestServer& operator=(const PromoTestServer&) = delete;

    // Calling it while running changes nothing and returns true. After a failure no socket stays
    // open. It can be called again after Stop; handlers and recorded requests are kept, but the
    // port may differ.
    bool Start()
    {
        if (m_Listener >= 0)
            return true;
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0)
            return false;
        const int yes = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free one, which getsockname then reads back into the
        // same structure.
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(listener, 64) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        {
            close(listener);
            return false;
        }
        m_Port = ntohs(address.sin_port);
        m_Listener = listener;
        // No lock is needed, as no server thread is running yet. The flag must be cleared before
        // the acceptor starts, or the loop would end at once after a restart.
        m_Stopping = false;
        m_Acceptor = std::thread([this] { AcceptLoop(); });
        return true;
    }

    // Must not be called from a handler, because it joins the thread that the handler runs on.
    void Stop()
    {
        if (m_Listener < 0)
            return;
        {
            // Setting the flag under the mutex prevents a delayed answer from testing it, missing
            // the notification and then sleeping through its full delay.
            std::lock_guard<std::mutex> guard(m_Mutex);
            m_Stopping = true;
        }
        m_Wake.notify_all();
        // With the acceptor joined first, nobody polls the listener once it is closed, and no
        // connection is added after the list is taken below.
        m_Acceptor.join();
        close(m_Listener);
        m_Listener = -1;
        // The threads are moved out and joined without the lock. They need the mutex to finish, so
        // holding it here would deadlock.
        std::vector<std::thread> connections;
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            connections.swap(m_Connections);
        }
        for (std::thread& connection : connections)
            connection.join();
    }

    int GetPort() const { return m_Port; }
    // "http://127.0.0.1:<port>" followed by path.
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_Port) + path;
    }

    // What a path (without query) answers from now on.
    void SetResponse(const std::string& path, const Response& response)
    {
        // The response is captured by value, so later changes to the caller's object have no
        // effect.
        SetHandler(path, [response](const Request&) { return response; });
    }
    // Handlers run on connection threads, possibly several at once, so state they share needs its
    // own protection.
    void SetHandler(const std::string& path, Handler handler)
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Handlers[path] = std::move(handler);
    }
    void RemoveResponse(const std::string& path)
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Handlers.erase(path);
    }

    // Returns a copy, so the caller can go through it while further requests arrive.
    std::vector<Request> Requests() const
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Requests;
    }
    // The recorded requests to a path (without query), in arrival order.
    std::vector<Request> RequestsTo(const std::string& path) const
    {
        std::vector<Request> result;
        for (Request& request : Requests())
            if (request.Path() == path)
                result.push_back(std::move(request));
        return result;
    }
    size_t CountRequests(const std::string& path) const { return RequestsTo(path).size(); }
    void ClearRequests()
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Requests.clear();
    }
    // Waits until at least count requests to path have been recorded; false after timeoutMs.
    bool WaitForRequests(const std::string& path, size_t count, int timeoutMs = 10000) const
    {
        // Polls every 5 ms. A request is recorded before it is answered, so a true result does not
        // mean that the client has its response.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (CountRequests(path) < count)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    void AcceptLoop()
    {
        for (;;)
        {
            {
                std::lock_guard<std::mutex> guard(m_Mutex);
                if (m_Stopping)
                    return;
            }
            // The 20 ms timeout brings the loop back to the stop flag when nobody connects.
            pollfd p{m_Listener, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            const int connection = accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            // Finished threads stay in the list until Stop joins them.
            std::lock_guard<std::mutex> guard(m_Mutex);
            m_Connections.emplace_back([this, connection] { Serve(connection); });
        }
    }

    // Reads until the predicate holds on the received bytes, the peer closes or the server stops.
    bool ReadUntil(int connection, std::string& received, const std::function<bool()>& done)
    {
        // The condition is tested before reading, so a body that arrived together with the headers
        // is not waited for.
        while (!done())
        {
            pollfd p{connection, POLLIN, 0};
            const int ready = poll(&p, 1, 20);
            if (ready < 0)
                return false;
            if (ready == 0)
            {
                std::lock_guard<std::mutex> guard(m_Mutex);
                if (m_Stopping)
                    return false;
                continue;
            }
            char buffer[16384];
            const ssize_t n = recv(connection, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return false;
            // May take in more bytes than needed; Serve cuts the body to its declared length.
            received.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    static std::string Trim(const std::string& text)
    {
        const size_t first = text.find_first_not_of(" \t");
        const size_t last = text.find_last_not_of(" \t\r");
        return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    }

    // Owns the socket and closes it at the end, whether or not a full request arrived. A request
    // cut short is neither recorded nor answered.
    void Serve(int connection)
    {
        std::string received;
        Request request;
        if (ReadUntil(connection, received, [&] { return received.find("\r\n\r\n") != std::string::npos; }))
        {
            const size_t headerEnd = received.find("\r\n\r\n");
            size_t lineStart = 0;
            size_t contentLength = 0;
            bool first = true;
            // The last header line ends at headerEnd itself, so its line break is still found and
            // the loop then stops.
            while (lineStart < headerEnd)
            {
                size_t lineEnd = received.find("\r\n", lineStart);
                const std::string line = received.substr(lineStart, lineEnd - lineStart);
                lineStart = lineEnd + 2;
                if (first)
                {
                    first = false;
                    // In "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, so the target has 10 -
                    // 3 - 1 = 6 characters: "/a?x=1".
                    const size_t space = line.find(' ');
                    const size_t second = line.find(' ', space + 1);
                    request.method = line.substr(0, space);
                    request.target = line.substr(space + 1, second - space - 1);
                    continue;
                }
                const size_t colon = line.find(':');
                if (colon == std::string::npos)
                    continue;
                request.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
                if (strcasecmp(request.headers.back().first.c_str(), "Content-Length") == 0)
                    contentLength = std::stoul(request.headers.back().second);
            }
            const size_t bodyStart = headerEnd + 4;
            // Continues with the same buffer, as the first read may already hold part of the body.
            // Without a Content-Length the body is empty and this returns at once.
            if (ReadUntil(connection, received, [&] { return received.size() >= bodyStart + contentLength; }))
            {
                request.body = received.substr(bodyStart, contentLength);
                Respond(connection, request);
            }
        }
        shutdown(connection, SHUT_RDWR);
        close(connection);
    }

    void Respond(int connection, const Request& request)
    {
        // The handler is copied under the lock and called without it, so it may use the server's
        // own methods, such as Requests or SetHandler, without deadlocking.
        Handler handler;
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            m_Requests.push_back(request);
            const auto found = m_Handlers.find(request.Path());
            if (found != m_Handlers.end())
                handler = found->second;
        }
        Response response;
        if (handler)
            response = handler(request);
        else if (request.method != "POST")
            response = {404, {}, "not found"};
        if (response.delayMs > 0)
        {
            // The wait releases the mutex, so other connections go on during a delay. If the
            // server stops meanwhile, nothing is sent.
            std::unique_lock<std::mutex> guard(m_Mutex);
            m_Wake.wait_for(guard, std::chrono::milliseconds(response.delayMs),
                            [this] { return m_Stopping; });
            if (m_Stopping)
                return;
        }
        // Comes after the recording and the delay, so a dropped request still counts and can be
        // dropped late.
        if (response.drop)
            return;
        std::string text = "HTTP/1.1 " + std::to_string(response.status) + " Test\r\n";
        for (const auto& header : response.headers)
            text += header.first + ": " + header.second + "\r\n";
        text += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
        text += response.body;
        size_t sent = 0;
        while (sent < text.size())
        {
            // May accept only part of the text, hence the loop. MSG_NOSIGNAL turns a client that
            // has gone away into an error return instead of a SIGPIPE that would end the test
            // process.
            const ssize_t n = send(connection, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += static_cast<size_t>(n);
        }
    }

    // Mutable because the const readers lock it too.
    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_Stopping = false;
    // -1 means not running; Start and Stop both decide by it.
    int m_Listener = -1;
    int m_Port = 0;
    std::thread m_Acceptor;
    std::vector<std::thread> m_Connections;
    std::map<std::string, Handler> m_Handlers;
    std::vector<Request> m_Requests;
};
} // namespace nbtest
