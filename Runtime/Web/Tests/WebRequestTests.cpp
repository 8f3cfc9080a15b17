// Web requests against a loopback server: redirects and their records, statuses, the
// request-header rules, what goes on the wire per method, aborting, the raw upload and the
// buffer download handlers; the header parser and the error texts.

#include "Runtime/Web/Tests/TestHttpServer.h"
#include "Runtime/Web/WebRequest.h"
#include "Runtime/Web/WebRequestHandlers.h"
#include "Runtime/Web/WebRequestModule.h"

#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <unistd.h>

using webtest::RequestBody;
using webtest::Response;
using webtest::TestHttpServer;

namespace
{
class WebRequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeWebRequestSystem();
        CreateWebRequestJobQueue();
    }
    void TearDown() override { CleanupWebRequestSystem(); }

    // A request for `url`, begun; the test owns the request and the operation.
    ZelvaWebRequest* Send(ZelvaWebRequest* request)
    {
        WebRequestAsyncOperation* operation = request->Begin();
        EXPECT_NE(operation, nullptr);
        m_Operations.push_back(operation);
        return request;
    }
    // Waits (bounded) until the job has dropped its reference: the request is finished and
    // its completion ran.
    static bool WaitFinished(ZelvaWebRequest* request, int otherReferences = 2)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (request->GetRefCount() > otherReferences)
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void Done(ZelvaWebRequest* request)
    {
        for (size_t i = 0; i < m_Operations.size();)
        {
            if (m_Operations[i]->GetRequest() == request)
            {
                m_Operations[i]->Release();
                m_Operations.erase(m_Operations.begin() + long(i));
            }
            else
                ++i;
        }
        request->Release();
    }

    std::vector<WebRequestAsyncOperation*> m_Operations;
};

// The method as the script binding passes it: any code, known or not.
ZelvaWebRequest* NewRequest(const std::string& url, int method = ZelvaWebRequest::kGet)
{
    ZelvaWebRequest* request = CreateWebRequest();
    request->SetUrl(url);
    request->SetMethod(static_cast<ZelvaWebRequest::Method>(method));
    return request;
}

// A buffer whose data counts as not yet taken by the main thread until the test opens it, so
// that the job's end waits for the test.
class GatedDownloadHandler : public DownloadHandlerBuffer
{
public:
    static GatedDownloadHandler* Create()
    {
        return new (kMemWebRequest, false, 16, __FILE__, __LINE__) GatedDownloadHandler();
    }
    bool HasPendingData() override { return !open.load(); }
    std::atomic<bool> open{false};
};

std::string BufferText(DownloadHandler* handler)
{
    return std::string(reinterpret_cast<const char*>(handler->GetData()), handler->GetDataSize());
}
} // namespace

TEST_F(WebRequestTest, RedirectIsFollowedAndEveryHopRecorded)
{
    TestHttpServer server;
    server.Set("/final", Response{"HTTP/1.1 200 OK", {"Content-Type: text/plain"}, "final body"});
    server.Set("/start", Response{"HTTP/1.1 302 Found", {"Location: " + server.Url("/final")}, "hop body"});
    ZelvaWebRequest* request = NewRequest(server.Url("/start"));
    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
    request->SetDownloadHandler(buffer);
    Send(request);
    ASSERT_TRUE(WaitFinished(request));

    EXPECT_EQ(request->GetState(), ZelvaWebRequest::kDone);
    EXPECT_EQ(request->GetError(), 0);
    ASSERT_EQ(request->GetResponses().size(), 2u);
    EXPECT_EQ(request->GetResponses()[0].status.GetCode(), 302);
    EXPECT_EQ(request->GetResponseCode(), 200);
    EXPECT_EQ(request->GetUrl(), server.Url("/final"));
    // The redirect's body never reaches the handler.
    EXPECT_EQ(BufferText(buffer), "final body");
    EXPECT_TRUE(buffer->IsDone());
    EXPECT_FLOAT_EQ(buffer->GetProgress(), 1.0f);
    ASSERT_NE(request->GetResponseHeader("content-type"), nullptr);
    EXPECT_EQ(*request->GetResponseHeader("content-type"), "text/plain");
    // Both hops carried the engine version header.
    const std::vector<std::string> sent = server.Requests();
    ASSERT_EQ(sent.size(), 2u);
    for (const std::string& line : sent)
        EXPECT_NE(line.find("X-Zelva-Version: 5.2.3f1\r\n"), std::string::npos) << line;
    buffer->Release();
    Done(request);
}

TEST_F(WebRequestTest, EndingsOfRedirectsAndStatuses)
{
    TestHttpServer server;
    server.Set("/noloc", Response{"HTTP/1.1 301 Moved Permanently", {}, ""});
    server.Set("/a", Response{"HTTP/1.1 302 Found", {"Location: " + server.Url("/b")}, ""});
    server.Set("/b", Response{"HTTP/1.1 307 Temporary Redirect", {"Location: " + server.Url("/c")}, ""});
    server.Set("/c", Response{"HTTP/1.1 303 See Other", {"Location: " + server.Url("/d")}, ""});
    server.Set("/d", Response{"HTTP/1.1 200 OK", {}, "d"});
    server.Set("/file", Response{"HTTP/1.1 302 Found", {"Location: file:///etc/passwd"}, ""});
    server.Set("/error", Response{"HTTP/1.1 500 Internal Server Error", {}, "boom"});
    // A body cut short of its announced length.
    server.Set("/cut", Response{"HTTP/1.1 200 OK", {}, "short", 1000});
    server.Set("/relative", Response{"HTTP/1.1 302 Found", {"Location: ftp://127.0.0.1/file"}, ""});
    struct Case
    {
        const char* name;
        const char* path;
        uint32_t limit;
        int state;
        int error;
        size_t responses;
        int code;
    };
    const Case cases[] = {
        {"redirect without Location", "/noloc", 32, ZelvaWebRequest::kError, 30, 1, 301},
        // Limit 2: the third redirect is one too many; three responses are kept.
        {"limit exceeded", "/a", 2, ZelvaWebRequest::kError, 18, 3, 303},
        {"limit reached exactly", "/a", 3, ZelvaWebRequest::kDone, 0, 4, 200},
        // A server may not send the player to its own files.
        {"redirect to a file", "/file", 32, ZelvaWebRequest::kError, 4, 1, 302},
        {"not found is no transfer error", "/missing", 32, ZelvaWebRequest::kDone, 0, 1, 404},
        {"server error", "/error", 32, ZelvaWebRequest::kDone, 0, 1, 500},
        // libcurl's partial-file result has no error of its own; a hop that ends in a transfer
        // error records no status.
        {"truncated body", "/cut", 32, ZelvaWebRequest::kError, 2, 1, 0},
        {"redirect to another protocol", "/relative", 32, ZelvaWebRequest::kError, 4, 1, 302},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ZelvaWebRequest* request = NewRequest(server.Url(c.path));
        EXPECT_EQ(request->SetRedirectLimit(c.limit), 0);
        Send(request);
        ASSERT_TRUE(WaitFinished(request));
        EXPECT_EQ(request->GetState(), c.state);
        EXPECT_EQ(request->GetError(), c.error);
        EXPECT_EQ(request->GetResponses().size(), c.responses);
        EXPECT_EQ(request->GetResponseCode(), c.code);
        Done(request);
    }
}

// A server's location leads to the web only: whatever names another scheme (a local file in
// any spelling, a host name libcurl would guess a protocol from, ftp) ends the request with
// "Unsupported Protocol" and one error line, and nothing is read, written or contacted.
TEST_F(WebRequestTest, RedirectsLeadToTheWebOnly)
{
    char secretPath[] = "/tmp/zelva-redirect-secret-XXXXXX";
    const int fd = mkstemp(secretPath);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "secret", 6), 6);
    close(fd);
    const std::string secret = secretPath;
    const std::string written = secret + "-written";
    unlink(written.c_str());

    TestHttpServer server;
    // What a guessed or foreign protocol would reach: it records any connection.
    TestHttpServer bystander;
    const std::string bystanderPort = std::to_string(bystander.Port());
    server.Set("/final", Response{"HTTP/1.1 200 OK", {}, "final body"});
    struct Case
    {
        const char* name;
        std::string location;
        int method;
        int state;
        int error;
        size_t responses;
        std::string body; // what reaches the download handler
        bool refusedLine; // one "is not followed" error line
    };
    const Case cases[] = {
        {"file with one slash", "file:" + secret, ZelvaWebRequest::kGet, ZelvaWebRequest::kError, 4, 1, "",
         true},
        {"file in capitals", "FILE:" + secret, ZelvaWebRequest::kGet, ZelvaWebRequest::kError, 4, 1, "",
         true},
        {"file with three slashes", "file://" + secret, ZelvaWebRequest::kGet, ZelvaWebRequest::kError, 4, 1,
         "", true},
        // No "://": libcurl would take the host name's first label for the protocol.
        {"guessed scheme", "dict.localhost:" + bystanderPort + "/d:x", ZelvaWebRequest::kGet,
         ZelvaWebRequest::kError, 4, 1, "", true},
        // Without a port the location names no scheme and goes to libcurl, which would guess
        // DICT from the host name: a hop after a redirect speaks http and https only, so
        // libcurl refuses it (its "unsupported protocol" is an unknown error to scripts).
        {"guessed scheme without a port", "dict.localhost/d:x", ZelvaWebRequest::kGet,
         ZelvaWebRequest::kError, 2, 2, "", false},
        {"ftp", "ftp://127.0.0.1:" + bystanderPort + "/file", ZelvaWebRequest::kGet, ZelvaWebRequest::kError,
         4, 1, "", true},
        // An upload is not written to a local file either.
        {"PUT to a file", "file:" + written, ZelvaWebRequest::kPut, ZelvaWebRequest::kError, 4, 1, "", true},
        {"absolute http", server.Url("/final"), ZelvaWebRequest::kGet, ZelvaWebRequest::kDone, 0, 2,
         "final body", false},
        // A relative location is taken as it is, not resolved against the old URL: libcurl
        // cannot read "/final" as a URL, so the second hop ends as a malformed one.
        {"relative location", "/final", ZelvaWebRequest::kGet, ZelvaWebRequest::kError, 5, 2, "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool put = c.method == ZelvaWebRequest::kPut;
        server.Set("/start", Response{put ? "HTTP/1.1 307 Temporary Redirect" : "HTTP/1.1 302 Found",
                                      {"Location: " + c.location},
                                      ""});
        ZelvaWebRequest* request = NewRequest(server.Url("/start"), c.method);
        const uint8_t payload[] = {'u', 'p', 'l', 'o', 'a', 'd'};
        UploadHandlerRaw* upload = nullptr;
        if (put)
        {
            upload = UploadHandlerRaw::Create(payload, sizeof(payload));
            request->SetUploadHandler(upload);
        }
        DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
        request->SetDownloadHandler(buffer);
        logcapture::ScopedCapture log;
        Send(request);
        ASSERT_TRUE(WaitFinished(request));
        EXPECT_EQ(request->GetState(), c.state);
        EXPECT_EQ(request->GetError(), c.error);
        EXPECT_EQ(request->GetResponses().size(), c.responses);
        EXPECT_EQ(BufferText(buffer), c.body);
        EXPECT_EQ(log.Count("is not followed (only http and https locations are)"), c.refusedLine ? 1 : 0);
        if (c.refusedLine)
        {
            EXPECT_TRUE(log.Has("Web request: the redirect to \"" + c.location + "\" is not followed"));
            EXPECT_EQ(request->GetUrl(), server.Url("/start"));
        }
        if (c.name == std::string("relative location"))
            EXPECT_EQ(request->GetUrl(), "/final");
        if (upload != nullptr)
            upload->Release();
        buffer->Release();
        Done(request);
    }
    EXPECT_TRUE(bystander.Requests().empty()) << bystander.Requests().front();
    EXPECT_NE(access(written.c_str(), F_OK), 0) << "the upload was written to " << written;
    unlink(written.c_str());
    unlink(secretPath);
}

// After a redirect the script's credentials go only where the script sent them: to another
// host, port or scheme the request repeats every header but "Authorization",
// "Proxy-Authorization" and "Cookie".
TEST_F(WebRequestTest, CredentialsStayWithTheOriginOfTheScriptsUrl)
{
    TestHttpServer first;
    TestHttpServer other;
    first.Set("/same", Response{"HTTP/1.1 200 OK", {}, "same"});
    other.Set("/other", Response{"HTTP/1.1 200 OK", {}, "other"});
    const std::string otherPort = std::to_string(other.Port());
    struct Case
    {
        const char* name;
        std::string location;
        TestHttpServer* target;
        bool credentials;
    };
    const Case cases[] = {
        {"same origin", first.Url("/same"), &first, true},
        // Written in capitals, the host is still the same one.
        {"same origin, host in capitals", "HTTP://127.0.0.1:" + std::to_string(first.Port()) + "/same",
         &first, true},
        {"another port", other.Url("/other"), &other, false},
        {"another host name", "http://localhost:" + otherPort + "/other", &other, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        first.Set("/start", Response{"HTTP/1.1 302 Found", {"Location: " + c.location}, ""});
        const size_t before = c.target->Requests().size();
        ZelvaWebRequest* request = NewRequest(first.Url("/start"));
        EXPECT_EQ(request->SetRequestHeader("Authorization", "Bearer token"), 0);
        EXPECT_EQ(request->SetRequestHeader("cookie", "session=1"), 0);
        EXPECT_EQ(request->SetRequestHeader("Proxy-Authorization", "Basic cHJveHk6cHc="), 0);
        EXPECT_EQ(request->SetRequestHeader("X-Custom", "kept"), 0);
        Send(request);
        ASSERT_TRUE(WaitFinished(request));
        EXPECT_EQ(request->GetState(), ZelvaWebRequest::kDone) << request->GetError();
        const std::vector<std::string> sent = c.target->Requests();
        // The first hop's request is among them when both hops went to one server.
        ASSERT_EQ(sent.size(), before + (c.target == &first ? 2 : 1));
        const std::string& hop = sent.back();
        EXPECT_EQ(hop.find("Authorization: Bearer token\r\n") != std::string::npos, c.credentials) << hop;
        EXPECT_EQ(hop.find("cookie: session=1\r\n") != std::string::npos, c.credentials) << hop;
        EXPECT_EQ(hop.find("Proxy-Authorization: Basic cHJveHk6cHc=\r\n") != std::string::npos, c.credentials)
            << hop;
        EXPECT_NE(hop.find("X-Custom: kept\r\n"), std::string::npos) << hop;
        // The first hop always carries them, and the script still reads its headers back.
        EXPECT_NE(first.Requests()
                      .at(first.Requests().size() - (c.target == &first ? 2 : 1))
                      .find("Authorization: Bearer token\r\n"),
                  std::string::npos);
        EXPECT_EQ(*request->GetRequestHeader("Authorization"), "Bearer token");
        Done(request);
    }
}

TEST_F(WebRequestTest, RequestHeaderRules)
{
    ZelvaWebRequest* request = NewRequest("http://127.0.0.1/");
    struct Case
    {
        const char* name;
        std::string header;
        std::string value;
        int result;
    };
    const Case cases[] = {
        {"reserved, lower case", "user-agent", "x", 34},
        {"reserved, capitals", "HOST", "x", 34},
        {"engine version", "X-Zelva-Version", "1", 34},
        {"space in the name", "My Header", "x", 32},
        {"empty name", "", "x", 32},
        {"separator in the name", "a:b", "x", 32},
        {"line feed in the value", "X-A", "a\nb", 33},
        {"unbalanced quote", "X-A", "\"open", 33},
        {"parenthesis outside quotes", "X-A", "a (comment)", 33},
        {"closing parenthesis alone", "X-A", "a)", 33},
        {"backslash outside quotes", "X-A", "a\\b", 33},
        {"byte above 0x7F", "X-A", "caf\xc3\xa9", 33},
        {"bare carriage return", "X-A", "a\rb", 33},
        {"parentheses inside quotes", "X-A", "\"(quoted)\"", 0},
        {"escaped quote inside quotes", "X-A", "\"a\\\"b\"", 0},
        // The byte after a backslash in quotes is a tab, a space, a visible byte or obs-text.
        {"escaped line feed", "X-A", "\"a\\\nX-Injected: yes\"", 33},
        {"escaped carriage return", "X-A", "\"a\\\r\"", 33},
        {"escaped NUL", "X-A", std::string("\"a\\\0\"", 5), 33},
        {"backslash ending the value", "X-A", "\"a\\", 33},
        {"escaped tab and space", "X-A", "\"\\\t\\ \"", 0},
        {"escaped obs-text", "X-A", "\"\\\xe9\"", 0},
        // Folding is refused as the other line breaks are: a sender must not fold.
        {"folded value", "X-A", "a\r\n b", 33},
        {"folded value hiding a header", "X-A", "a\r\n X-Injected: x", 33},
        {"value folded with a tab", "X-A", "a\r\n\tb", 33},
        {"empty value", "X-B", "", 0},
        {"plain", "X-Custom", "value", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(request->SetRequestHeader(c.header, c.value), c.result);
    }
    EXPECT_EQ(*request->GetRequestHeader("x-custom"), "value");
    // Setting again keeps the first spelling and replaces the value.
    EXPECT_EQ(request->SetRequestHeader("X-CUSTOM", "other"), 0);
    EXPECT_EQ(request->GetRequestHeaders().GetNames(), (std::vector<std::string>{"X-A", "X-B", "X-Custom"}));
    EXPECT_EQ(*request->GetRequestHeader("X-Custom"), "other");
    request->Release();
}

TEST_F(WebRequestTest, WhatEachMethodSends)
{
    TestHttpServer server;
    server.Set("/echo", Response{"HTTP/1.1 200 OK", {}, "", -1, true});
    const uint8_t payload[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    struct Case
    {
        const char* name;
        int method;
        const char* verb;
        bool withBody;
        bool chunked;
        bool useContinue;
        const char* mustHave;
        const char* mustLack;
    };
    const Case cases[] = {
        // "Expect:" in the list removes libcurl's own "Expect: 100-continue".
        {"POST default", ZelvaWebRequest::kPost, nullptr, true, true, true, "Transfer-Encoding: chunked",
         nullptr},
        {"POST identity", ZelvaWebRequest::kPost, nullptr, true, false, false, "Content-Length: 10",
         "chunked"},
        {"POST no continue", ZelvaWebRequest::kPost, nullptr, true, true, false, "Transfer-Encoding: chunked",
         "Expect:"},
        // Without an upload handler the body is empty (nothing is read from elsewhere).
        {"POST without body", ZelvaWebRequest::kPost, nullptr, false, true, true, "POST /echo", "Expect:"},
        {"PUT", ZelvaWebRequest::kPut, nullptr, true, true, false, "PUT /echo", "Transfer-Encoding"},
        {"custom", ZelvaWebRequest::kCustom, "PATCH", true, true, false, "PATCH /echo", "Transfer-Encoding"},
        {"GET", ZelvaWebRequest::kGet, nullptr, false, true, true, "GET /echo", "Expect:"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const size_t before = server.Requests().size();
        ZelvaWebRequest* request = NewRequest(server.Url("/echo"), c.method);
        if (c.verb != nullptr)
            request->SetCustomMethod(c.verb);
        request->SetChunkedTransfer(c.chunked);
        request->SetUseHttpContinue(c.useContinue);
        UploadHandlerRaw* upload = nullptr;
        if (c.withBody)
        {
            upload = UploadHandlerRaw::Create(payload, sizeof(payload));
            request->SetUploadHandler(upload);
        }
        DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
        request->SetDownloadHandler(buffer);
        Send(request);
        ASSERT_TRUE(WaitFinished(request));
        const std::vector<std::string> sent = server.Requests();
        ASSERT_EQ(sent.size(), before + 1);
        const std::string& wire = sent.back();
        EXPECT_NE(wire.find(c.mustHave), std::string::npos) << wire;
        if (c.mustLack != nullptr)
            EXPECT_EQ(wire.substr(0, wire.find("\r\n\r\n")).find(c.mustLack), std::string::npos) << wire;
        EXPECT_EQ(request->GetState(), ZelvaWebRequest::kDone) << request->GetError();
        // libcurl names a POST's body as a form itself; other bodiless requests carry none.
        if (!c.withBody && c.method != ZelvaWebRequest::kPost)
            EXPECT_EQ(wire.find("Content-Type"), std::string::npos) << wire;
        if (c.withBody)
        {
            EXPECT_EQ(RequestBody(wire), "0123456789");
            EXPECT_EQ(BufferText(buffer), "0123456789");
            // No Content-Type given: the request names the payload as plain bytes.
            EXPECT_NE(wire.find("Content-Type: application/octet-stream\r\n"), std::string::npos) << wire;
        }
        if (upload != nullptr)
            upload->Release();
        buffer->Release();
        Done(request);
    }
}

TEST_F(WebRequestTest, UploadContentTypeAndRefusedStarts)
{
    TestHttpServer server;
    server.Set("/echo", Response{"HTTP/1.1 200 OK", {}, "", -1, true});
    const uint8_t payload[] = {'a', 'b'};

    // The handler's content type names the body.
    ZelvaWebRequest* typed = NewRequest(server.Url("/echo"), ZelvaWebRequest::kPost);
    UploadHandlerRaw* upload = UploadHandlerRaw::Create(payload, 2);
    upload->SetContentType("text/x-sample");
    typed->SetUploadHandler(upload);
    Send(typed);
    ASSERT_TRUE(WaitFinished(typed));
    EXPECT_NE(server.Requests().back().find("Content-Type: text/x-sample\r\n"), std::string::npos);
    upload->Release();
    Done(typed);

    // A method that is no token would end the request line early or add lines of its own.
    const std::string longVerb = std::string(1 << 20, 'A') + "\r\nX-Injected: m";
    struct Case
    {
        const char* name;
        int method;
        const char* verb;
        bool emptyUpload;
        int error;
    };
    const Case cases[] = {
        {"empty custom verb", ZelvaWebRequest::kCustom, "", false, 36},
        {"verb carrying a header line", ZelvaWebRequest::kCustom,
         "GET /x HTTP/1.1\r\nX-Injected: m\r\nX-Pad:", false, 36},
        {"verb carrying a blank line", ZelvaWebRequest::kCustom, "GET\r\n\r\nGET", false, 36},
        {"verb with a blank", ZelvaWebRequest::kCustom, "PATCH X", false, 36},
        {"verb with a separator", ZelvaWebRequest::kCustom, "PATCH:", false, 36},
        {"verb with a byte above ASCII", ZelvaWebRequest::kCustom, "PATCH\xC3\xA9", false, 36},
        {"verb of 1 MiB ending in a line", ZelvaWebRequest::kCustom, longVerb.c_str(), false, 36},
        {"unknown method code", 9, nullptr, false, 36},
        // An upload handler without a payload refuses the read: the transfer is aborted.
        {"upload without payload", ZelvaWebRequest::kPost, nullptr, true, 17},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const size_t before = server.Requests().size();
        ZelvaWebRequest* request = NewRequest(server.Url("/echo"), c.method);
        if (c.verb != nullptr)
            request->SetCustomMethod(c.verb);
        UploadHandlerRaw* empty = nullptr;
        if (c.emptyUpload)
        {
            // A chunked body is read until its end, but every read fails.
            empty = UploadHandlerRaw::Create(nullptr, 0);
            request->SetUploadHandler(empty);
        }
        Send(request);
        ASSERT_TRUE(WaitFinished(request));
        EXPECT_EQ(request->GetState(), ZelvaWebRequest::kError);
        EXPECT_EQ(request->GetError(), c.error);
        if (!c.emptyUpload)
            EXPECT_EQ(server.Requests().size(), before) << "no traffic before the method is checked";
        if (empty != nullptr)
            empty->Release();
        Done(request);
    }
}

TEST_F(WebRequestTest, AbortAndReleaseWhileRunning)
{
    // A server that never answers keeps the transfer running until it is aborted.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    listen(listener, 4);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/slow";

    // Aborted before the job runs or during the transfer: error 17 either way.
    ZelvaWebRequest* request = NewRequest(url);
    Send(request);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    request->Abort();
    ASSERT_TRUE(WaitFinished(request));
    EXPECT_EQ(request->GetState(), ZelvaWebRequest::kError);
    EXPECT_EQ(request->GetError(), 17);
    Done(request);

    // The script's reference and the operation go first; the job's keeps the request alive
    // until the job ends.
    const int live = ZelvaWebRequest::GetLiveRequestCount();
    ZelvaWebRequest* dropped = NewRequest(url);
    WebRequestAsyncOperation* operation = dropped->Begin();
    operation->Release();
    // What the script's destroy call does.
    dropped->Abort();
    dropped->Release();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ZelvaWebRequest::GetLiveRequestCount() > live && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(ZelvaWebRequest::GetLiveRequestCount(), live);
    close(listener);
}

// The queue's workers start with the requests, as many as are running at once: none at start-up.
TEST_F(WebRequestTest, WorkersStartWithTheRequestsThatNeedThem)
{
    JobQueue* queue = GetWebRequestJobQueue();
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->GetStartedWorkerCount(), 0u);
    TestHttpServer server;
    server.Set("/x", Response{"HTTP/1.1 200 OK", {}, "body"});
    ZelvaWebRequest* request = NewRequest(server.Url("/x"));
    Send(request);
    ASSERT_TRUE(WaitFinished(request));
    EXPECT_EQ(request->GetResponseCode(), 200);
    EXPECT_GE(queue->GetStartedWorkerCount(), 1u);
    EXPECT_LT(queue->GetStartedWorkerCount(), queue->GetWorkerCount());
    Done(request);
}

TEST_F(WebRequestTest, OperationProgressAndCompletion)
{
    TestHttpServer server;
    server.Set("/x", Response{"HTTP/1.1 200 OK", {}, "12345678"});
    ZelvaWebRequest* request = NewRequest(server.Url("/x"));
    // The job ends only once the handler's data is taken: the callback is in place before.
    GatedDownloadHandler* gate = GatedDownloadHandler::Create();
    request->SetDownloadHandler(gate);
    WebRequestAsyncOperation* operation = request->Begin();
    static int completed = 0;
    completed = 0;
    operation->SetCompletionCallback([](int32_t, void*) { ++completed; }, nullptr, nullptr, 0);
    gate->open = true;
    ASSERT_TRUE(WaitFinished(request));
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    request->SetDownloadHandler(nullptr);
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f); // no download handler
    EXPECT_EQ(completed, 1);
    operation->Release();
    EXPECT_EQ(request->GetOperation(), nullptr);
    gate->Release();
    request->Release();
}

// The script wrapper's finaliser gives the operation's reference back on the runtime's own
// thread, here at the moment the job ends the request and reaches for its operation. Every
// request must still finish, and no completion may run on a freed operation (the thread and
// address sanitizers watch the overlap).
TEST_F(WebRequestTest, AnOperationFinalisedWhileItsJobEndsIsNeverUsedFreed)
{
    TestHttpServer server;
    server.Set("/x", Response{"HTTP/1.1 200 OK", {}, "body"});
    const int live = ZelvaWebRequest::GetLiveRequestCount();
    for (int i = 0; i < 40; ++i)
    {
        SCOPED_TRACE(i);
        ZelvaWebRequest* request = NewRequest(server.Url("/x"));
        WebRequestAsyncOperation* operation = request->Begin();
        ASSERT_NE(operation, nullptr);
        std::thread finaliser(
            [request, operation]
            {
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (request->GetState() == ZelvaWebRequest::kSent &&
                       std::chrono::steady_clock::now() < end)
                    std::this_thread::yield();
                operation->Release();
            });
        finaliser.join();
        ASSERT_TRUE(WaitFinished(request, 1));
        EXPECT_EQ(request->GetState(), ZelvaWebRequest::kDone);
        EXPECT_EQ(request->GetOperation(), nullptr);
        request->Release();
    }
    EXPECT_EQ(ZelvaWebRequest::GetLiveRequestCount(), live);
}

TEST(WebRequestModuleTest, CreatingBeforeInitialisationIsRefused)
{
    ASSERT_FALSE(IsWebRequestSystemInitialized());
    logcapture::Lines().clear();
    EXPECT_EQ(CreateWebRequest(), nullptr);
    EXPECT_TRUE(logcapture::Has("Cannot create web request without initializing the system"));
}

TEST(WebRequestModuleTest, JobQueueHasSixteenNamedWorkers)
{
    InitializeWebRequestSystem();
    CreateWebRequestJobQueue();
    JobQueue* queue = GetWebRequestJobQueue();
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->GetWorkerCount(), 16u);
    EXPECT_STREQ(queue->GetThreadName(), "ZelvaWebRequestJobs");
    CleanupWebRequestSystem();
    EXPECT_EQ(GetWebRequestJobQueue(), nullptr);
    EXPECT_FALSE(IsWebRequestSystemInitialized());
}

TEST(WebRequestHandlersTest, RawUploadReadsInSteps)
{
    const uint8_t payload[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    UploadHandlerRaw* upload = UploadHandlerRaw::Create(payload, 10);
    uint8_t out[4];
    EXPECT_EQ(upload->Read(out, 1, 4), 4);
    EXPECT_FLOAT_EQ(upload->GetProgress(), 0.4f);
    EXPECT_EQ(upload->Read(out, 1, 4), 4);
    EXPECT_EQ(upload->Read(out, 1, 4), 2);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[1], 9);
    EXPECT_EQ(upload->Read(out, 1, 4), 0);
    EXPECT_EQ(upload->GetRemainingBytes(), 0u);
    upload->Rewind();
    EXPECT_EQ(upload->Read(out, 1, 4), 4);
    EXPECT_EQ(upload->GetUploadedBytes(), 4u);
    upload->Release();

    UploadHandlerRaw* empty = UploadHandlerRaw::Create(nullptr, 0);
    EXPECT_EQ(empty->Read(out, 1, 4), -1);
    EXPECT_FLOAT_EQ(empty->GetProgress(), 1.0f);
    empty->Release();
}

TEST(WebRequestHandlersTest, BufferProgress)
{
    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
    EXPECT_FLOAT_EQ(buffer->GetProgress(), 0.5f); // nothing known yet
    buffer->OnReceiveContentLength(8);
    const uint8_t bytes[3] = {'a', 'b', 'c'};
    EXPECT_EQ(buffer->OnReceiveData(bytes, 3), 3u);
    EXPECT_FLOAT_EQ(buffer->GetProgress(), 0.375f);
    EXPECT_EQ(buffer->GetReceivedBytes(), 3u);
    EXPECT_EQ(buffer->GetContentLength(), 8u);
    buffer->OnCompleteContent();
    EXPECT_FLOAT_EQ(buffer->GetProgress(), 1.0f);
    // An announced length is not trusted beyond the cap.
    DownloadHandlerBuffer* huge = DownloadHandlerBuffer::Create();
    huge->OnReceiveContentLength(0xFFFFFFF0u);
    EXPECT_EQ(huge->GetContentLength(), DownloadHandlerBuffer::kMaxReservation);
    huge->Release();
    buffer->Release();
}

TEST(WebRequestPartsTest, MethodsAreTokens)
{
    const std::pair<std::string, bool> cases[] = {
        {"PATCH", true}, {"M-SEARCH", true}, {"X!#$%&'*+.^_`|~09az", true},
        {"", false},     {"GET /", false},   {"GET\r\n", false},
        {"A\tB", false}, {"(GET)", false},   {"\"GET\"", false},
        {"G/ET", false}, {"G\x7f", false},   {std::string("G\0T", 3), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(IsValidMethodName(c.first), c.second);
    }
}

TEST(WebRequestPartsTest, HeaderBlockParsing)
{
    struct Case
    {
        const char* name;
        std::string block;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    const Case cases[] = {
        {"status line is not stored", "HTTP/1.1 200 OK\r\n", {}},
        {"only white space", " \r\n\t", {}},
        {"one header", "Content-Type: text/plain\r\n", {{"content-type", "text/plain"}}},
        {"later value replaces", "A: 1\r\na: 2\r\n", {{"A", "2"}}},
        {"empty value", "X-Empty:\r\n", {{"X-Empty", ""}}},
        {"no line end", "Name:   value", {{"Name", "value"}}},
        {"status then header", "HTTP/1.1 302 Found\r\nLocation: /x\r\n", {{"Location", "/x"}}},
        {"untrimmed name", " Spaced : v\r\n", {{" Spaced ", "v"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HeaderMap headers;
        ParseHeaderBlock(c.block.data(), c.block.size(), headers);
        ASSERT_EQ(headers.Size(), c.expected.size());
        for (const auto& pair : c.expected)
        {
            ASSERT_NE(headers.Find(pair.first), nullptr) << pair.first;
            EXPECT_EQ(*headers.Find(pair.first), pair.second);
        }
    }
}

TEST(WebRequestPartsTest, RedirectLimitAndStatus)
{
    RedirectLimit limit;
    EXPECT_EQ(limit.GetLimit(), 32u);
    EXPECT_EQ(limit.SetLimit(1), 0);
    EXPECT_EQ(limit.CountRedirect(200), 0);
    EXPECT_EQ(limit.CountRedirect(304), 0); // not a redirect
    EXPECT_EQ(limit.CountRedirect(302), 0);
    EXPECT_EQ(limit.CountRedirect(301), 18);
    EXPECT_EQ(limit.SetLimit(1), 29); // below the count reached
    for (int code : {300, 301, 302, 303, 305, 307})
        EXPECT_TRUE(HttpStatus::IsRedirectCode(code)) << code;
    for (int code : {304, 306, 308, 200})
        EXPECT_FALSE(HttpStatus::IsRedirectCode(code)) << code;
    HttpStatus status;
    status.SetCode(100);
    EXPECT_FALSE(status.IsFinal());
    status.SetCode(404);
    EXPECT_TRUE(status.IsFinal());
    EXPECT_TRUE(status.IsError());
}

TEST(WebRequestPartsTest, ErrorTextsAndCurlCodes)
{
    EXPECT_EQ(GetWebErrorString(0), nullptr);
    EXPECT_EQ(GetWebErrorString(1), nullptr);
    EXPECT_EQ(GetWebErrorString(37), nullptr);
    EXPECT_STREQ(GetWebErrorString(2), "Unknown Error");
    EXPECT_STREQ(GetWebErrorString(30), "Encountered invalid redirect (missing Location header?)");
    EXPECT_STREQ(GetWebErrorString(36), "Invalid HTTP Method");
    const std::pair<int, int> codes[] = {{0, 0},   {1, 2},   {7, 8},   {22, 10}, {23, 11}, {28, 14}, {42, 17},
                                         {52, 19}, {53, 20}, {60, 25}, {64, 20}, {80, 28}, {99, 2}};
    for (const auto& code : codes)
        EXPECT_EQ(CurlCodeToWebError(code.first), code.second) << code.first;
}

// The body reaches the handler as the server sent it, whatever encoding the server names.
TEST_F(WebRequestTest, ACompressedAnswerReachesTheHandlerAsSent)
{
    const std::vector<webtest::EncodedAnswer> cases = webtest::EncodedAnswers();
    ASSERT_LT(cases[1].body.size(), 8192u);
    TestHttpServer server;
    for (const webtest::EncodedAnswer& c : cases)
    {
        SCOPED_TRACE(c.name);
        server.Set("/packed", Response{"HTTP/1.1 200 OK", {c.encoding}, c.body});
        ZelvaWebRequest* request = NewRequest(server.Url("/packed"));
        DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
        request->SetDownloadHandler(buffer);
        Send(request);
        ASSERT_TRUE(WaitFinished(request));
        EXPECT_EQ(request->GetError(), 0);
        EXPECT_EQ(buffer->GetDataSize(), c.body.size());
        EXPECT_EQ(BufferText(buffer), c.body);
        buffer->Release();
        Done(request);
    }
}

namespace
{
// A buffer whose memory runs out past `room` bytes.
class ScarceDownloadHandler : public DownloadHandlerBuffer
{
public:
    static ScarceDownloadHandler* Create(size_t room)
    {
        ScarceDownloadHandler* handler =
            new (kMemWebRequest, false, 16, __FILE__, __LINE__) ScarceDownloadHandler();
        handler->m_Room = room;
        return handler;
    }

protected:
    bool ReserveBuffer(size_t capacity) override
    {
        return capacity <= m_Room && DownloadHandlerBuffer::ReserveBuffer(capacity);
    }

private:
    size_t m_Room = 0;
};
} // namespace

// A buffer that cannot grow ends the request with "Out of memory" (13), having kept only what
// it had room for.
TEST_F(WebRequestTest, ABufferThatCannotGrowEndsWithOutOfMemory)
{
    const std::string body(1u << 20, 'x');
    TestHttpServer server;
    Response announced{"HTTP/1.1 200 OK", {}, body};
    server.Set("/announced", announced);
    // A length claimed past what is sent: its reservation is refused too.
    Response claimed{"HTTP/1.1 200 OK", {}, body};
    claimed.declaredLength = 1ll << 30;
    server.Set("/claimed", claimed);
    for (const char* path : {"/announced", "/claimed"})
    {
        SCOPED_TRACE(path);
        ZelvaWebRequest* request = NewRequest(server.Url(path));
        ScarceDownloadHandler* buffer = ScarceDownloadHandler::Create(65536);
        request->SetDownloadHandler(buffer);
        Send(request);
        ASSERT_TRUE(WaitFinished(request));
        EXPECT_EQ(request->GetState(), ZelvaWebRequest::kError);
        EXPECT_EQ(request->GetError(), kWebErrorOutOfMemory);
        EXPECT_STREQ(GetWebErrorString(request->GetError()), "Out of memory");
        EXPECT_TRUE(buffer->RanOutOfMemory());
        EXPECT_LE(buffer->GetDataSize(), 65536u);
        buffer->Release();
        Done(request);
    }
}
