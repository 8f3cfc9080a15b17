// The cloud services' HTTP exchange: how an answer's header text becomes a status code and
// headers, and a request over a loopback server with its listener's calls.

#include "Runtime/Network/CloudWebRequest.h"
#include "Runtime/Network/Tests/CloudTestSupport.h"
#include "Runtime/Web/Tests/TestHttpServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct RecordingListener : ICloudWebRequestListener
{
    size_t Write(const uint8_t* data, size_t length) override
    {
        received.append(reinterpret_cast<const char*>(data), length);
        return length;
    }
    void SetExpectedLength(size_t) override {}
    void OnSucceeded() override
    {
        done = true;
        failed = false;
        ++calls;
    }
    void OnFailed() override
    {
        done = failed = true;
        ++calls;
    }
    bool IsDone() const override { return done; }
    bool HasFailed() const override { return failed; }
    void ClearDone() override { done = failed = false; }

    std::string received;
    bool done = false;
    bool failed = false;
    int calls = 0;
};
} // namespace

TEST(CloudWebRequestTest, ResponseTextGivesCodeAndHeaders)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* error;
        int code;
        CloudHeaderMap headers;
    };
    const Case cases[] = {
        {"plain 200, names upper-cased, carriage returns dropped",
         "HTTP/1.1 200 OK\r\nETag: \"v1\"\r\ncontent-type: text/plain\r\n\r\n",
         nullptr,
         200,
         {{"ETAG", "\"v1\""}, {"CONTENT-TYPE", "text/plain"}}},
        {"not modified", "HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\n", nullptr, 304, {{"ETAG", "\"v1\""}}},
        // Only the first status line counts; a later response's header replaces the earlier.
        {"redirect then answer",
         "HTTP/1.1 302 Found\r\nLocation: /b\r\n\r\nHTTP/1.1 200 OK\r\nLocation: /c\r\n",
         nullptr,
         302,
         {{"LOCATION", "/c"}}},
        {"an error text holding the status", "HTTP/1.1 404 Not Found\r\n", "404 Not Found", 404, {}},
        {"a transfer error without a number", "", "Couldn't connect to server", 0, {}},
        {"nothing at all reads as 200", "", nullptr, 200, {}},
        {"a line without \": \" is no header", "HTTP/1.1 200 OK\r\nbroken:line\r\n", nullptr, 200, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int code = -1;
        CloudHeaderMap headers;
        CloudWebRequest::ParseResponse(c.text, c.error, code, headers);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(headers, c.headers);
    }
}

TEST(CloudWebRequestTest, AnswersReachTheListenerOnPoll)
{
    webtest::TestHttpServer server;
    webtest::Response ok;
    ok.headers = {"ETag: \"abc\""};
    ok.body = "file body";
    server.Set("/ok", ok);
    webtest::Response missing;
    missing.statusLine = "HTTP/1.1 404 Not Found";
    missing.body = "nope";
    server.Set("/missing", missing);

    RecordingListener listener;
    CloudWebRequest request;
    request.SetListener(&listener);
    request.SetUrl(server.Url("/ok"));
    request.SetRequestHeader("X-Cloud", "yes");
    ASSERT_TRUE(request.Send());
    ASSERT_TRUE(cloudtest::PumpUntil([&] { request.Poll(); }, [&] { return listener.calls > 0; }));
    EXPECT_TRUE(listener.done);
    EXPECT_FALSE(listener.failed);
    EXPECT_EQ(listener.received, "file body");
    EXPECT_EQ(request.GetResponseCode(), 200);
    std::string etag;
    EXPECT_TRUE(request.GetResponseHeader("ETag", etag));
    EXPECT_EQ(etag, "\"abc\"");
    EXPECT_TRUE(request.GetResponseHeader("etag", etag)) << "names are looked up in upper case too";
    EXPECT_FALSE(request.GetResponseHeader("X-Missing", etag));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_NE(server.Requests()[0].find("X-Cloud: yes\r\n"), std::string::npos);
    request.Poll();
    EXPECT_EQ(listener.calls, 1) << "a polled answer is reported once";

    // A 404: no bytes, OnFailed, the code kept; Send clears the listener's flags first.
    listener.received.clear();
    request.SetUrl(server.Url("/missing"));
    ASSERT_TRUE(request.Send());
    EXPECT_FALSE(listener.done);
    ASSERT_TRUE(cloudtest::PumpUntil([&] { request.Poll(); }, [&] { return listener.calls > 1; }));
    EXPECT_TRUE(listener.failed);
    EXPECT_EQ(listener.received, "");
    EXPECT_EQ(request.GetResponseCode(), 404);
    EXPECT_EQ(request.GetResult(), CloudWebRequest::kResultFailed);
}
