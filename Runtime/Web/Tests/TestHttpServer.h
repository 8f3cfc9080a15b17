#pragma once
// A small HTTP/1.1 server on a loopback port for the download tests: it answers each
// connection once from a table of paths and records the requests it received. Request bodies
// announced by Content-Length or sent chunked are read in full (RequestBody decodes them);
// a response may echo the body. The port is chosen by the system, so suites running at the
// same time never meet. `concurrent` serves each connection on a thread of its own.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace webtest
{
struct Response
{
    std::string statusLine = "HTTP/1.1 200 OK";
    std::vector<std::string> headers;
    std::string body;
    // The Content-Length to announce when not negative (a larger one than the body makes a
    // truncated response); else the body's size.
    long long declaredLength = -1;
    // Answers with the request's (decoded) body instead of `body`.
    bool echoBody = false;
};

// `layers` gzip members, each wrapping the one before, around `zeros` zero bytes: a body of a
// few kilobytes that a client which decodes it would grow to `zeros` bytes (the test's bomb).
inline std::string GzipBomb(size_t zeros, int layers)
{
    std::string body(zeros, '\0');
    for (int layer = 0; layer < layers; ++layer)
    {
        z_stream stream = {};
        deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY); // 16: gzip framing
        std::string out(deflateBound(&stream, uLong(body.size())), '\0');
        stream.next_in = reinterpret_cast<Bytef*>(body.data());
        stream.avail_in = uInt(body.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, Z_FINISH);
        out.resize(stream.total_out);
        deflateEnd(&stream);
        body.swap(out);
    }
    return body;
}

// Answers whose Content-Encoding a client asking for "identity" must not decode: a name, the
// header line and the body as sent (bombs among them: two gzip layers around 64 MiB of zeros
// weigh about 2 KB).
struct EncodedAnswer
{
    const char* name;
    const char* encoding;
    std::string body;
};
inline std::vector<EncodedAnswer> EncodedAnswers()
{
    const std::string bomb = GzipBomb(64u << 20, 2);
    return {
        {"gzip", "Content-Encoding: gzip", GzipBomb(16u << 20, 1)},
        {"stacked gzip", "Content-Encoding: gzip, gzip", bomb},
        {"deflate naming gzip bytes", "Content-Encoding: deflate", bomb},
        {"an unknown encoding", "Content-Encoding: zelva-packed", "plain text"},
        {"an empty encoding", "Content-Encoding:", "plain text"},
    };
}

// The body of a recorded request: the bytes after the header block, chunks decoded.
inline std::string RequestBody(const std::string& request)
{
    const size_t headerEnd = request.find("\r\n\r\n");
    if (headerEnd == std::string::npos)
        return std::string();
    const std::string raw = request.substr(headerEnd + 4);
    std::string head = request.substr(0, headerEnd);
    for (char& c : head)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (head.find("transfer-encoding: chunked") == std::string::npos)
        return raw;
    std::string body;
    size_t at = 0;
    while (at < raw.size())
    {
        const size_t lineEnd = raw.find("\r\n", at);
        if (lineEnd == std::string::npos)
            break;
        const size_t size = std::stoul(raw.substr(at, lineEnd - at), nullptr, 16);
        if (size == 0 || lineEnd + 2 + size > raw.size())
            break;
        body += raw.substr(lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
    }
    return body;
}

class TestHttpServer
{
public:
    explicit TestHttpServer(bool concurrent = false) : m_Concurrent(concurrent)
    {
        m_Socket = socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        setsockopt(m_Socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
        listen(m_Socket, 16);
        m_Thread = std::thread([this] { Serve(); });
    }
    ~TestHttpServer()
    {
        m_Stop = true;
        shutdown(m_Socket, SHUT_RDWR);
        close(m_Socket);
        m_Thread.join();
        while (m_Active.load() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    void Set(const std::string& path, const Response& response)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Responses[path] = response;
    }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_Port) + path;
    }
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Requests;
    }
    int Port() const { return m_Port; }

private:
    void Serve()
    {
        while (!m_Stop)
        {
            const int client = accept(m_Socket, nullptr, nullptr);
            if (client < 0)
                return;
            if (m_Concurrent)
            {
                // Detached: a long run would otherwise hold one finished thread per request.
                m_Active.fetch_add(1);
                std::thread(
                    [this, client]
                    {
                        Answer(client);
                        m_Active.fetch_sub(1);
                    })
                    .detach();
            }
            else
                Answer(client);
        }
    }

    static bool HasChunkedBody(const std::string& head)
    {
        std::string lower = head;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return lower.find("transfer-encoding: chunked") != std::string::npos;
    }

    void Answer(int client)
    {
        // A client that stops sending cannot hold the server (and the test) for ever.
        timeval timeout = {10, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        std::string request;
        char chunk[4096];
        size_t headerEnd = std::string::npos;
        while (headerEnd == std::string::npos)
        {
            const ssize_t got = recv(client, chunk, sizeof(chunk), 0);
            if (got <= 0)
                break;
            request.append(chunk, size_t(got));
            headerEnd = request.find("\r\n\r\n");
        }
        // A body announced by Content-Length, or sent in chunks, is read in full before
        // answering.
        const size_t lengthAt = request.find("Content-Length: ");
        if (headerEnd != std::string::npos && HasChunkedBody(request.substr(0, headerEnd)))
        {
            while (request.find("\r\n0\r\n\r\n", headerEnd) == std::string::npos &&
                   request.compare(headerEnd + 4, std::string::npos, "0\r\n\r\n") != 0)
            {
                const ssize_t got = recv(client, chunk, sizeof(chunk), 0);
                if (got <= 0)
                    break;
                request.append(chunk, size_t(got));
            }
        }
        else if (headerEnd != std::string::npos && lengthAt != std::string::npos && lengthAt < headerEnd)
        {
            const size_t bodyLength = std::stoul(request.substr(lengthAt + 16));
            while (request.size() < headerEnd + 4 + bodyLength)
            {
                const ssize_t got = recv(client, chunk, sizeof(chunk), 0);
                if (got <= 0)
                    break;
                request.append(chunk, size_t(got));
            }
        }
        Response response;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Requests.push_back(request);
            const size_t pathStart = request.find(' ') + 1;
            const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
            auto found = m_Responses.find(path);
            if (found != m_Responses.end())
                response = found->second;
            else
                response.statusLine = "HTTP/1.1 404 Not Found";
        }
        if (response.echoBody)
            response.body = RequestBody(request);
        std::string answer = response.statusLine + "\r\n";
        for (const std::string& header : response.headers)
            answer += header + "\r\n";
        answer += "Content-Length: " +
                  std::to_string(response.declaredLength >= 0 ? size_t(response.declaredLength)
                                                              : response.body.size()) +
                  "\r\nConnection: close\r\n\r\n";
        answer += response.body;
        size_t sent = 0;
        while (sent < answer.size())
        {
            const ssize_t put = send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (put <= 0)
                break;
            sent += size_t(put);
        }
        close(client);
    }

    int m_Socket = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::mutex m_Lock;
    std::map<std::string, Response> m_Responses;
    std::vector<std::string> m_Requests;
    bool m_Concurrent = false;
    std::atomic<int> m_Active{0};
    std::thread m_Thread;
};

// A loopback port with nothing listening on it.
inline int UnusedLoopbackPort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}
} // namespace webtest
