#pragma once
// Starts and stops the loopback HTTP server of the kernel's tests (http_test_server.py beside
// this header) and reads back what it recorded. The server listens on 127.0.0.1 on a port the
// system picks; Url builds addresses on it. Header-only so that tests and benchmarks can share
// it. Every function is safe to call when the server did not start (they return empty results).
//
//     HttpTestServer server;
//     ASSERT_TRUE(server.Start());
//     ... download server.Url("/data?size=5000") ...
//     auto requests = server.Requests();   // what the server received, in arrival order
#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace nbtest
{
// One request as the server received it.
struct RecordedRequest
{
    std::string method;
    std::string path;                                         // with the query
    std::vector<std::pair<std::string, std::string>> headers; // in arrival order
    bool chunked = false;
    std::string body;

    // The value of the first header of that name (any letter case); null when absent.
    const std::string* FindHeader(const std::string& name) const
    {
        for (const auto& header : headers)
        {
            if (header.first.size() == name.size() &&
                strncasecmp(header.first.c_str(), name.c_str(), name.size()) == 0)
                return &header.second;
        }
        return nullptr;
    }
};

class HttpTestServer
{
public:
    HttpTestServer() = default;
    ~HttpTestServer() { Stop(); }
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // Launches the server and waits (up to timeoutMs) for the port it listens on.
    bool Start(int timeoutMs = 60000)
    {
        if (m_Pid > 0)
            return true;
        int out[2];
        int in[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return false;
        if (pipe2(in, O_CLOEXEC) != 0)
        {
            close(out[0]);
            close(out[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string script = ScriptPath();
        // -S skips the site packages: the server needs the standard library only and starts
        // much faster without them.
        // The system interpreter (Tools/setup installs it) starts far faster than a
        // version-manager shim found first on PATH; the PATH search is the fall-back.
        const bool systemPython = access("/usr/bin/python3", X_OK) == 0;
        char python[] = "python3";
        char noSite[] = "-S";
        std::vector<char> scriptArg(script.begin(), script.end());
        scriptArg.push_back('\0');
        char* argv[] = {python, noSite, scriptArg.data(), nullptr};
        pid_t pid = -1;
        const int spawned = systemPython
                                ? posix_spawn(&pid, "/usr/bin/python3", &actions, nullptr, argv, environ)
                                : posix_spawnp(&pid, "python3", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        if (spawned != 0)
        {
            close(in[1]);
            close(out[0]);
            return false;
        }
        m_Pid = pid;
        m_Stdin = in[1];
        m_Port = ReadPort(out[0], timeoutMs);
        close(out[0]);
        if (m_Port <= 0)
        {
            Stop();
            return false;
        }
        return true;
    }

    // Ends the server (SIGTERM, then SIGKILL after two seconds) and reaps it.
    void Stop()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGTERM);
            int status = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (waitpid(m_Pid, &status, WNOHANG) == 0)
            {
                if (std::chrono::steady_clock::now() > deadline)
                {
                    kill(m_Pid, SIGKILL);
                    waitpid(m_Pid, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            m_Pid = -1;
        }
        if (m_Stdin >= 0)
        {
            close(m_Stdin);
            m_Stdin = -1;
        }
        m_Port = 0;
    }

    bool IsRunning() const { return m_Pid > 0 && m_Port > 0; }
    int GetPort() const { return m_Port; }

    // "http://127.0.0.1:<port>" followed by path (which starts with '/').
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_Port) + path;
    }

    // Every request recorded since the start or the last ClearRequests, in arrival order.
    std::vector<RecordedRequest> Requests() const
    {
        std::vector<RecordedRequest> result;
        std::string text;
        if (!Fetch("/_requests", text))
            return result;
        size_t pos = 0;
        while (pos < text.size())
        {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(pos, end - pos);
            pos = end + 1;
            if (line.compare(0, 8, "REQUEST ") == 0)
            {
                RecordedRequest request;
                const size_t space = line.find(' ', 8);
                request.method = line.substr(8, space == std::string::npos ? std::string::npos : space - 8);
                if (space != std::string::npos)
                    request.path = line.substr(space + 1);
                result.push_back(std::move(request));
            }
            else if (result.empty())
                continue;
            else if (line.compare(0, 7, "HEADER ") == 0)
            {
                const size_t colon = line.find(": ", 7);
                if (colon == std::string::npos)
                    result.back().headers.emplace_back(line.substr(7), "");
                else
                    result.back().headers.emplace_back(line.substr(7, colon - 7), line.substr(colon + 2));
            }
            else if (line.compare(0, 8, "CHUNKED ") == 0)
                result.back().chunked = line.substr(8) == "1";
            else if (line.compare(0, 5, "BODY ") == 0)
            {
                const size_t space = line.find(' ', 5);
                const std::string hex = space == std::string::npos ? "" : line.substr(space + 1);
                std::string body;
                for (size_t i = 0; i + 1 < hex.size(); i += 2)
                    body.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
                result.back().body = std::move(body);
            }
        }
        return result;
    }

    // The recorded requests whose path (with query) starts with prefix.
    std::vector<RecordedRequest> RequestsTo(const std::string& prefix) const
    {
        std::vector<RecordedRequest> result;
        for (auto& request : Requests())
        {
            if (request.path.compare(0, prefix.size(), prefix) == 0)
                result.push_back(std::move(request));
        }
        return result;
    }

    bool ClearRequests() const
    {
        std::string text;
        return Fetch("/_clear", text);
    }

    // Byte i of the server's data pattern (/data, /slow and /stall bodies).
    static unsigned char PatternByte(size_t i) { return static_cast<unsigned char>(i % 251); }

    // The pattern bytes from start, count of them.
    static std::string Pattern(size_t start, size_t count)
    {
        std::string bytes(count, '\0');
        for (size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<char>(PatternByte(start + i));
        return bytes;
    }

    // A plain GET of a path on the server, into text; false on a transport error.
    bool Fetch(const std::string& path, std::string& text) const
    {
        text.clear();
        if (!IsRunning())
            return false;
        CURL* easy = curl_easy_init();
        if (easy == nullptr)
            return false;
        const std::string url = Url(path);
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, 30L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpTestServer::Append);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &text);
        const CURLcode result = curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        return result == CURLE_OK;
    }

private:
    static size_t Append(char* data, size_t size, size_t count, void* user)
    {
        static_cast<std::string*>(user)->append(data, size * count);
        return size * count;
    }

    static std::string ScriptPath()
    {
#if defined(NBPROMO_HTTP_TEST_SERVER_SCRIPT)
        return NBPROMO_HTTP_TEST_SERVER_SCRIPT;
#elif defined(ZELVA_TEST_SOURCE_DIR)
        return std::string(ZELVA_TEST_SOURCE_DIR) + "/http_test_server.py";
#else
        std::string here = __FILE__;
        const size_t slash = here.rfind('/');
        return (slash == std::string::npos ? std::string(".") : here.substr(0, slash)) +
               "/http_test_server.py";
#endif
    }

    static int ReadPort(int fd, int timeoutMs)
    {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (line.find('\n') == std::string::npos)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return 0;
            pollfd p{fd, POLLIN, 0};
            const int ready = poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return 0;
            char buffer[64];
            const ssize_t n = read(fd, buffer, sizeof(buffer));
            if (n <= 0)
                return 0;
            line.append(buffer, static_cast<size_t>(n));
        }
        if (line.compare(0, 5, "PORT ") != 0)
            return 0;
        return std::atoi(line.c_str() + 5);
    }

    pid_t m_Pid = -1;
    int m_Stdin = -1;
    int m_Port = 0;
};
} // namespace nbtest
