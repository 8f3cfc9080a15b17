// Requests against the loopback test server: downloads into streams and handlers, ranges, error
// responses, refusing headers handlers, short sinks, uploads, refused set-ups, Cancel, Wait, the
// request's lifetime against its worker notifications, and the host-supplied request.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Plugin/kernel/Host/HostInterface.h"
#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/kernel/Network/HttpRequest/IHttpRequest.h"
#include "Plugin/kernel/Network/Uri.h"
#include "Plugin/kernel/Tests/DownloadTestsSupport.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"

namespace
{
using nbprv::CreateHttpRequest;
using nbprv::HttpHeaderMap;
using nbprv::HttpRequestStatus;
using nbprv::IHttpRequest;
using nbprv::MemoryStream;

// The statuses a request reports (kept by the download tests' recorder) and the threads they
// arrive on.
class RequestRecorder
{
public:
    // Wraps the callback of m_Statuses to note the thread as well. The handler keeps a plain
    // pointer to this recorder, so the recorder must live as long as notifications can arrive.
    void Attach(IHttpRequest& request)
    {
        request.SetStatusCallback(
            [this, record = m_Statuses.Callback()](const IHttpRequest*, HttpRequestStatus::Type status)
            {
                {
                    // The thread is noted before the status is passed on. Whoever sees a final
                    // status through WaitFinal therefore finds its thread in the list already.
                    std::lock_guard<std::mutex> guard(m_Mutex);
                    m_StatusThreads.push_back(std::this_thread::get_id());
                }
                record(nullptr, status);
            });
    }

    // The final status that follows the first `skip` final ones; Idle after the time-out.
    HttpRequestStatus::Type WaitFinal(size_t skip = 0)
    {
        if (skip == 0)
            return m_Statuses.WaitFinal();
        // Stays Idle when the wait runs out, which fails a comparison with the final status a test
        // expects.
        HttpRequestStatus::Type found = HttpRequestStatus::Idle;
        nbtest::WaitUntil(
            [this, skip, &found]
            {
                // Each poll counts again from the first status. With Downloading, Cancelled,
                // Downloading, Completed and a skip of 1, Cancelled raises seen to 1 and Completed
                // is the match; Downloading never counts, since the comparison before && stops it.
                size_t seen = 0;
                for (auto status : m_Statuses.Statuses())
                {
                    if (status != HttpRequestStatus::Downloading && seen++ == skip)
                    {
                        found = status;
                        return true;
                    }
                }
                return false;
            },
            30000);
        return found;
    }

    std::vector<HttpRequestStatus::Type> Statuses() { return m_Statuses.Statuses(); }
    std::vector<std::thread::id> StatusThreads()
    {
        // Returns a copy made under the lock, because a worker may still be adding to the list.
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_StatusThreads;
    }

private:
    nbtest::StatusRecorder m_Statuses;
    // Guards m_StatusThreads only; m_Statuses is used without it.
    std::mutex m_Mutex;
    std::vector<std::thread::id> m_StatusThreads;
};

// Compared with the whole recorded list, so a repeated or additional status fails a test just as a
// missing one does.
const std::vector<HttpRequestStatus::Type> kDownloadingThenCompleted = {HttpRequestStatus::Downloading,
                                                                        HttpRequestStatus::Completed};

// A stream nothing was written to may have no buffer, and a std::string must not be built from a
// null pointer.
std::string Contents(MemoryStream& stream)
{
    const auto* bytes = static_cast<const char*>(stream.GetBuffer());
    return bytes == nullptr ? std::string() : std::string(bytes, stream.GetLength());
}

// A loopback port with nothing listening on it (bound, then closed again).
int ClosedPort()
{
    // Returns 0 when no port could be had, which the caller has to check. The socket never
    // listens, so a connection to the port is refused; this holds as long as no other process
    // takes the port after the close.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// The DownloadTest base supplies the loopback server, the URLs that lead to it and the captured
// log in m_Log.
class HttpRequestTest : public nbtest::DownloadTest
{
protected:
    static nbprv::Uri UriOf(const std::string& path) { return nbprv::Uri(Url(path)); }

    // A data handler that appends every block to text.
    static IHttpRequest::DataCallback Append(std::string& text)
    {
        // Returning the full size tells the transfer that the block was taken; any smaller count
        // fails it. The text is held by reference and written without a lock, so it must outlive
        // the transfer and be read only after the final status.
        return [&text](const IHttpRequest*, const void* data, unsigned size)
        {
            text.append(static_cast<const char*>(data), size);
            return size;
        };
    }
};

// Offset 0 asks for the whole resource and sends no Range header; other offsets leave the end of
// the range open. Of the 5000 bytes, offset 1000 yields 4000 and offset 4999 just the last one.
TEST_F(HttpRequestTest, DownloadIntoStreamFromOffsetRequestsTheRangeAndCompletes)
{
    struct Case
    {
        unsigned offset;
        const char* range; // null: no Range header expected
    };
    const Case cases[] = {{0, nullptr}, {1000, "bytes=1000-"}, {4999, "bytes=4999-"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.offset);
        // The server keeps its list across the rows, and each row expects to find exactly one
        // request in it.
        Server().ClearRequests();
        auto request = CreateHttpRequest(UriOf("/data?size=5000"));
        RequestRecorder recorder;
        recorder.Attach(*request);
        auto output = MemoryStream::Create("download");
        ASSERT_TRUE(request->Download(output, c.offset));
        ASSERT_EQ(recorder.WaitFinal(), HttpRequestStatus::Completed);
        request->Wait();

        EXPECT_EQ(recorder.Statuses(), kDownloadingThenCompleted);
        // Downloading is reported inside Download, Completed on the host's worker.
        const auto threads = recorder.StatusThreads();
        // Has one entry for each status in the same order, so index 0 belongs to Downloading and
        // index 1 to Completed.
        ASSERT_EQ(threads.size(), 2u);
        EXPECT_EQ(threads[0], std::this_thread::get_id());
        EXPECT_NE(threads[1], std::this_thread::get_id());
        EXPECT_EQ(request->GetStatus(), HttpRequestStatus::Completed);
        // The response headers can be read from the request only while the transfer runs. Code
        // that needs them later has to copy them in the headers handler.
        EXPECT_TRUE(request->GetResponseHeaders().empty());
        EXPECT_EQ(Contents(*output), nbtest::HttpTestServer::Pattern(c.offset, 5000 - c.offset));

        const auto requests = Server().RequestsTo("/data");
        ASSERT_EQ(requests.size(), 1u);
        const std::string* range = requests[0].FindHeader("Range");
        if (c.range == nullptr)
            EXPECT_EQ(range, nullptr);
        else
        {
            ASSERT_NE(range, nullptr);
            EXPECT_EQ(*range, c.range);
        }
    }
}

TEST_F(HttpRequestTest, RequestHeadersAreSentWithEveryDownload)
{
    HttpHeaderMap headers;
    headers["X-Client"] = "kernel tests";
    headers["Accept"] = "application/octet-stream";
    auto request = CreateHttpRequest(UriOf("/data?size=10"), headers);
    RequestRecorder recorder;
    recorder.Attach(*request);
    std::string body;
    // The same request object runs twice, one transfer after the other. WaitFinal(i) skips the
    // final status of the earlier round, which would otherwise end the second wait at once. Both
    // downloads append to the same body, giving 20 bytes.
    for (size_t i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(request->Download(Append(body), 0));
        ASSERT_EQ(recorder.WaitFinal(i), HttpRequestStatus::Completed);
    }
    EXPECT_EQ(body, nbtest::HttpTestServer::Pattern(0, 10) + nbtest::HttpTestServer::Pattern(0, 10));
    const auto requests = Server().RequestsTo("/data");
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& sent : requests)
    {
        ASSERT_NE(sent.FindHeader("X-Client"), nullptr);
        EXPECT_EQ(*sent.FindHeader("X-Client"), "kernel tests");
        ASSERT_NE(sent.FindHeader("Accept"), nullptr);
        EXPECT_EQ(*sent.FindHeader("Accept"), "application/octet-stream");
    }
}

// An HTTP error status is not a failed transfer: the response arrived, so the request ends as
// Completed and the error page goes to the data handler. A caller who needs the status code has to
// find it in the status line, which the header map holds as a name with an empty value.
TEST_F(HttpRequestTest, ErrorResponseCompletesAndTheHeadersHandlerSeesTheStatusLine)
{
    auto request = CreateHttpRequest(UriOf("/status/404"));
    RequestRecorder recorder;
    recorder.Attach(*request);
    HttpHeaderMap seen;
    size_t seenThroughRequest = 0;
    int headerCalls = 0;
    request->SetHeadersCallback(
        [&](const IHttpRequest* self, const HttpHeaderMap& headers)
        {
            ++headerCalls;
            seen = headers;
            // Asks the request itself from inside the handler, where its headers are already
            // filled in.
            seenThroughRequest = self->GetResponseHeaders().size();
            return true;
        });
    std::string body;
    ASSERT_TRUE(request->Download(Append(body), 0));
    ASSERT_EQ(recorder.WaitFinal(), HttpRequestStatus::Completed);

    EXPECT_EQ(recorder.Statuses(), kDownloadingThenCompleted);
    EXPECT_EQ(headerCalls, 1);
    // The counts are checked before the lookups because operator[] adds missing names. An added
    // entry would also spoil the size comparison below.
    ASSERT_EQ(seen.count("HTTP/1.1 404 Not Found"), 1u);
    EXPECT_EQ(seen["HTTP/1.1 404 Not Found"], "");
    ASSERT_EQ(seen.count("content-length"), 1u); // names are looked up in any letter case
    EXPECT_EQ(seen["Content-Length"], "10");
    EXPECT_EQ(seenThroughRequest, seen.size());
    EXPECT_EQ(body, "status 404");
    EXPECT_TRUE(request->GetResponseHeaders().empty());
}

// The headers handler runs for a response with a body. Code that relies on it will not hear about
// an empty one, which simply completes.
TEST_F(HttpRequestTest, EmptyBodyNeverReachesTheHeadersHandler)
{
    auto request = CreateHttpRequest(UriOf("/empty"));
    RequestRecorder recorder;
    recorder.Attach(*request);
    int headerCalls = 0;
    request->SetHeadersCallback(
        [&](const IHttpRequest*, const HttpHeaderMap&)
        {
            ++headerCalls;
            return true;
        });
    auto output = MemoryStream::Create();
    ASSERT_TRUE(request->Download(output, 0));
    ASSERT_EQ(recorder.WaitFinal(), HttpRequestStatus::Completed);
    EXPECT_EQ(headerCalls, 0);
    EXPECT_EQ(output->GetLength(), 0u);
    EXPECT_TRUE(request->GetResponseHeaders().empty());
}

TEST_F(HttpRequestTest, RefusingHeadersHandlerCancelsAndTheRequestCanBeUsedAgain)
{
    auto request = CreateHttpRequest(UriOf("/data?size=3000"));
    RequestRecorder recorder;
    recorder.Attach(*request);
    // Captured by reference, so the handler that stays installed refuses the first transfer and
    // accepts the second. It is changed only between transfers, when no handler is running.
    bool accept = false;
    request->SetHeadersCallback([&accept](const IHttpRequest*, const HttpHeaderMap&) { return accept; });
    std::string body;
    ASSERT_TRUE(request->Download(Append(body), 0));
    // A refusal is reported to the status handler as Cancelled, whereas a call of Cancel reports
    // nothing.
    ASSERT_EQ(recorder.WaitFinal(), HttpRequestStatus::Cancelled);
    EXPECT_EQ(request->GetStatus(), HttpRequestStatus::Cancelled);
    EXPECT_TRUE(body.empty()) << "the data handler ran for a refused body";
    EXPECT_TRUE(request->GetResponseHeaders().empty());

    // The ended transfer holds no job; the handlers stay installed for the next one.
    accept = true;
    ASSERT_TRUE(request->Download(Append(body), 0));
    // Skips the Cancelled of the first transfer, which is still in the recorded list.
    ASSERT_EQ(recorder.WaitFinal(1), HttpRequestStatus::Completed);
    EXPECT_EQ(body, nbtest::HttpTestServer::Pattern(0, 3000));
    EXPECT_EQ(recorder.Statuses(), (std::vector<HttpRequestStatus::Type>{
                                       HttpRequestStatus::Downloading, HttpRequestStatus::Cancelled,
                                       HttpRequestStatus::Downloading, HttpRequestStatus::Completed}));
}

TEST_F(HttpRequestTest, ShortSinkFailsTheTransfer)
{
    // A data handler that takes one byte less than offered, and an output stream that fills up.
    for (const bool useStream : {false, true})
    {
        SCOPED_TRACE(useStream ? "stream" : "handler");
        auto request = CreateHttpRequest(UriOf("/data?size=2000"));
        RequestRecorder recorder;
        recorder.Attach(*request);
        // Takes 100 of the 2000 bytes. What was stored before the failure stays in the stream, so
        // a failed download can leave partial data behind.
        auto limited = std::make_shared<nbtest::LimitedOutput>(100);
        int calls = 0;
        const bool started = useStream ? request->Download(limited, 0)
                                       : request->Download(
                                             [&calls](const IHttpRequest*, const void*, unsigned size)
                                             {
                                                 ++calls;
                                                 // One byte less than offered is enough to count as a
                                                 // short write, and the transfer stops after this
                                                 // first call.
                                                 return size - 1;
                                             },
                                             0);
        ASSERT_TRUE(started);
        ASSERT_EQ(recorder.WaitFinal(), HttpRequestStatus::Failed);
        EXPECT_EQ(request->GetStatus(), HttpRequestStatus::Failed);
        if (useStream)
            EXPECT_EQ(limited->data, nbtest::HttpTestServer::Pattern(0, 100));
        else
            EXPECT_EQ(calls, 1) << "the transfer went on after a short write";
    }
}

TEST_F(HttpRequestTest, TransportErrorFails)
{
    const int port = ClosedPort();
    ASSERT_GT(port, 0);
    auto request = CreateHttpRequest(nbprv::Uri("http://127.0.0.1:" + std::to_string(port) + "/data"));
    RequestRecorder recorder;
    recorder.Attach(*request);
    // Returns true although nobody listens on the port: starting the transfer and connecting are
    // separate steps, so the failure shows only in the status.
    ASSERT_TRUE(request->Download(MemoryStream::Create(), 0));
    request->Wait();
    EXPECT_EQ(request->GetStatus(), HttpRequestStatus::Failed);
    // Wait follows the status of the request, not its handlers, so the notification may still be
    // on its way and gets a wait of its own.
    EXPECT_EQ(recorder.WaitFinal(), HttpRequestStatus::Failed);
}

// A body whose length is known goes out with Content-Length, here "20"; one of unknown length uses
// chunked encoding instead. The two headers exclude each other, so each row checks that the other
// one is absent.
TEST_F(HttpRequestTest, PostSendsTheBodyChunkedOnlyWhenItsLengthIsUnknown)
{
    const std::string text = "report=1&kind=upload";
    struct Case
    {
        const char* name;
        std::shared_ptr<nbprv::IStream> body;
        bool chunked;
    };
    const Case cases[] = {
        {"unsized", std::make_shared<nbtest::UnsizedInput>(text), true},
        {"sized", MemoryStream::Create(text.data(), static_cast<uint32_t>(text.size()), false, true), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Server().ClearRequests();
        HttpHeaderMap headers;
        // Given at creation as for a download, to show that Post leaves the request's own headers
        // out.
        headers["X-Download-Only"] = "1";
        auto request = CreateHttpRequest(UriOf("/upload"), headers);
        RequestRecorder recorder;
        recorder.Attach(*request);
        int headerCalls = 0;
        request->SetHeadersCallback(
            [&](const IHttpRequest*, const HttpHeaderMap&)
            {
                ++headerCalls;
                return true;
            });
        ASSERT_TRUE(request->Post(c.body));
        ASSERT_EQ(recorder.WaitFinal(), HttpRequestStatus::Completed);
        EXPECT_EQ(recorder.Statuses(), kDownloadingThenCompleted);
        EXPECT_EQ(headerCalls, 0) << "uploads install no headers handler";

        const auto requests = Server().RequestsTo("/upload");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].body, text);
        EXPECT_EQ(requests[0].chunked, c.chunked);
        EXPECT_EQ(requests[0].FindHeader("X-Download-Only"), nullptr) << "uploads send no request headers";
        const std::string* encoding = requests[0].FindHeader("Transfer-Encoding");
        const std::string* length = requests[0].FindHeader("Content-Length");
        if (c.chunked)
        {
            ASSERT_NE(encoding, nullptr);
            EXPECT_EQ(*encoding, "chunked");
            EXPECT_EQ(length, nullptr);
        }
        else
        {
            EXPECT_EQ(encoding, nullptr);
            ASSERT_NE(length, nullptr);
            EXPECT_EQ(*length, std::to_string(text.size()));
        }
    }
}

// A line break inside a name or a value would end the header line early and turn the rest into a
// header of its own. Any CR or LF is therefore refused, in the name as in the value, alone or as a
// pair.
TEST_F(HttpRequestTest, HeadersWithLineBreaksAreRefusedAndNothingIsSent)
{
    const std::pair<std::string, std::string> bad[] = {
        {"X-Token", "abc\r\nX-Injected: 1"},
        {"X-Token", "abc\nX-Injected: 1"},
        {"X-Injected: 1\r\nX-Token", "abc"},
        {"X-Token\r", "abc"},
    };
    // The three ways to start a transfer. Each of them has to refuse each bad header, which makes
    // twelve combinations.
    enum class Kind
    {
        Stream,
        Handler,
        Upload
    };
    for (const auto& header : bad)
    {
        for (const Kind kind : {Kind::Stream, Kind::Handler, Kind::Upload})
        {
            SCOPED_TRACE(header.first + " / " + header.second + " / " +
                         std::to_string(static_cast<int>(kind)));
            HttpHeaderMap headers;
            headers[header.first] = header.second;
            auto request = CreateHttpRequest(UriOf("/data?size=10"), headers);
            RequestRecorder recorder;
            recorder.Attach(*request);
            // The log collects over all combinations, so the check below looks for one more line
            // than before and not for a total of one.
            const size_t logged = m_Log->Matching("Failed to create download job: ").size();
            std::string body;
            bool started = false;
            if (kind == Kind::Stream)
                started = request->Download(MemoryStream::Create(), 0);
            else if (kind == Kind::Handler)
                started = request->Download(Append(body), 0);
            else
                started = request->Post(MemoryStream::Create("x", 1, false, true));
            EXPECT_FALSE(started);
            EXPECT_EQ(request->GetStatus(), HttpRequestStatus::Failed);
            EXPECT_TRUE(recorder.Statuses().empty()) << "a refused set-up calls no handler";
            EXPECT_EQ(m_Log->Matching("Failed to create download job: ").size(), logged + 1);
        }
    }
    // Checked after all the loops: not one of the refused starts reached the server.
    EXPECT_TRUE(Server().RequestsTo("/data").empty());
}

TEST_F(HttpRequestTest, RefusedSetUpsFailWithoutCallingHandlers)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        bool (*start)(IHttpRequest&);
        // Each text belongs to one row only, so a single match in the log of the whole test proves
        // that this row wrote it. For null, the number of log entries must not change.
        const char* logged; // an error line the refusal writes, or null
    };
    const Case cases[] = {
        {"no output stream", [](IHttpRequest& r) { return r.Download(std::shared_ptr<nbprv::IStream>(), 0); },
         nullptr},
        {"no data handler", [](IHttpRequest& r) { return r.Download(IHttpRequest::DataCallback(), 0); },
         "HttpRequest: Download was given an empty data handler."},
        {"no upload body", [](IHttpRequest& r) { return r.Post(nullptr); }, nullptr},
        {"unreadable upload body",
         [](IHttpRequest& r) { return r.Post(std::make_shared<nbtest::LimitedOutput>(10)); },
         "Failed to create download job: input stream is unreadable"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto request = CreateHttpRequest(UriOf("/data?size=10"));
        RequestRecorder recorder;
        recorder.Attach(*request);
        const size_t errors = m_Log->Count();
        EXPECT_FALSE(c.start(*request));
        // A refused set-up leaves the request as Failed without a notification, so the caller
        // learns of it from the return value or from GetStatus.
        EXPECT_EQ(request->GetStatus(), HttpRequestStatus::Failed);
        EXPECT_TRUE(recorder.Statuses().empty());
        if (c.logged != nullptr)
            EXPECT_EQ(m_Log->Matching(c.logged).size(), 1u);
        else
            EXPECT_EQ(m_Log->Count(), errors);
        // Nothing stays attached: the request can start a proper download afterwards.
        std::string body;
        ASSERT_TRUE(request->Download(Append(body), 0));
        ASSERT_EQ(recorder.WaitFinal(), HttpRequestStatus::Completed);
        EXPECT_EQ(body, nbtest::HttpTestServer::Pattern(0, 10));
    }
    // One request for each row, from the proper download at its end; the refused starts add none.
    EXPECT_EQ(Server().RequestsTo("/data").size(), std::size(cases));
}

// Unlike a refused set-up, a start during a running transfer does not turn the status to Failed,
// since the status still belongs to the first transfer. The server sends the 40 bytes in pieces of
// 10 with pauses, which keeps that transfer busy while the other three starts are tried.
TEST_F(HttpRequestTest, SecondTransferWhileOneRunsIsRefusedAndLeavesTheFirstAlone)
{
    auto request = CreateHttpRequest(UriOf("/slow?size=40&chunk=10&delay=50"));
    RequestRecorder recorder;
    recorder.Attach(*request);
    auto output = MemoryStream::Create();
    ASSERT_TRUE(request->Download(output, 0));
    EXPECT_EQ(request->GetStatus(), HttpRequestStatus::Downloading);

    std::string other;
    EXPECT_FALSE(request->Download(MemoryStream::Create(), 0));
    EXPECT_FALSE(request->Download(Append(other), 5));
    EXPECT_FALSE(request->Post(MemoryStream::Create("x", 1, false, true)));
    EXPECT_EQ(request->GetStatus(), HttpRequestStatus::Downloading);

    ASSERT_EQ(recorder.WaitFinal(), HttpRequestStatus::Completed);
    EXPECT_EQ(recorder.Statuses(), kDownloadingThenCompleted);
    EXPECT_EQ(Contents(*output), nbtest::HttpTestServer::Pattern(0, 40));
    EXPECT_TRUE(other.empty());
    // The refused starts ask for the same address, so a single entry shows that they sent nothing.
    EXPECT_EQ(Server().RequestsTo("/slow").size(), 1u);
}

// No handler is installed here: Wait has to work from the status alone. It must also return when
// there is nothing to wait for, before the first transfer as well as after the last.
TEST_F(HttpRequestTest, WaitReturnsOnceTheStatusIsNoLongerDownloading)
{
    auto request = CreateHttpRequest(UriOf("/slow?size=30&chunk=10&delay=100"));
    request->Wait(); // Idle: returns at once
    EXPECT_EQ(request->GetStatus(), HttpRequestStatus::Idle);

    auto output = MemoryStream::Create();
    ASSERT_TRUE(request->Download(output, 0));
    request->Wait();
    EXPECT_EQ(request->GetStatus(), HttpRequestStatus::Completed);
    EXPECT_EQ(Contents(*output), nbtest::HttpTestServer::Pattern(0, 30));
    request->Wait(); // ended: returns at once
    EXPECT_EQ(request->GetStatus(), HttpRequestStatus::Completed);
}

// The server sends 10 of 1000 bytes and then stalls, so the transfer cannot end by itself while
// the test cancels it.
TEST_F(HttpRequestTest, CancelStopsARunningTransferWithoutCallingHandlers)
{
    auto request = CreateHttpRequest(UriOf("/stall?size=1000&after=10&seconds=20"));
    RequestRecorder recorder;
    recorder.Attach(*request);
    std::atomic<int> headerCalls{0};
    request->SetHeadersCallback(
        [&](const IHttpRequest*, const HttpHeaderMap&)
        {
            ++headerCalls;
            return true;
        });
    // The test thread polls body while the worker appends to it, so this handler locks where
    // Append does not.
    std::mutex mutex;
    std::string body;
    ASSERT_TRUE(request->Download(
        [&](const IHttpRequest*, const void* data, unsigned size)
        {
            std::lock_guard<std::mutex> guard(mutex);
            body.append(static_cast<const char*>(data), size);
            return size;
        },
        0));
    // After the first 10 bytes the headers handler has run and the transfer is in the middle of
    // the body. Cancelling earlier would leave the expected count of one header call to chance.
    ASSERT_TRUE(nbtest::WaitUntil(
        [&]
        {
            std::lock_guard<std::mutex> guard(mutex);
            return body.size() == 10;
        }));

    request->Cancel();
    EXPECT_EQ(request->GetStatus(), HttpRequestStatus::Cancelled);
    request->Wait();
    // Cancel waits for the transfer step it interrupts; nothing reaches the request afterwards.
    const std::vector<HttpRequestStatus::Type> justDownloading = {HttpRequestStatus::Downloading};
    // Cancel changes the status without notifying: the recorder never sees Cancelled. A caller
    // that waits for a final notification must not count on one after its own Cancel.
    EXPECT_EQ(recorder.Statuses(), justDownloading);
    EXPECT_EQ(headerCalls.load(), 1);

    // Cancel without a transfer changes nothing, on a cancelled, a finished and an idle request.
    request->Cancel();
    EXPECT_EQ(request->GetStatus(), HttpRequestStatus::Cancelled);
    // A late Cancel must not overwrite the result of a transfer that already completed.
    auto finished = CreateHttpRequest(UriOf("/data?size=10"));
    ASSERT_TRUE(finished->Download(MemoryStream::Create(), 0));
    finished->Wait();
    ASSERT_EQ(finished->GetStatus(), HttpRequestStatus::Completed);
    finished->Cancel();
    EXPECT_EQ(finished->GetStatus(), HttpRequestStatus::Completed);
    auto idle = CreateHttpRequest(UriOf("/data"));
    idle->Cancel();
    EXPECT_EQ(idle->GetStatus(), HttpRequestStatus::Idle);
    EXPECT_EQ(recorder.Statuses(), justDownloading);
}

TEST_F(HttpRequestTest, DestroyingARequestDuringItsTransferIsSafeAndCallsNoHandler)
{
    // The handlers record into state that outlives the request.
    auto recorder = std::make_shared<RequestRecorder>();
    // The handlers hold these counters by shared pointer, so a call after the request's
    // destruction would still have valid memory to write to and would show up in the checks at the
    // end.
    auto received = std::make_shared<std::atomic<size_t>>(0);
    auto headerCalls = std::make_shared<std::atomic<int>>(0);
    auto request = CreateHttpRequest(UriOf("/stall?size=1000&after=10&seconds=20"));
    recorder->Attach(*request);
    request->SetHeadersCallback(
        [headerCalls](const IHttpRequest*, const HttpHeaderMap&)
        {
            ++*headerCalls;
            return true;
        });
    ASSERT_TRUE(request->Download(
        [received](const IHttpRequest*, const void*, unsigned size)
        {
            *received += size;
            return size;
        },
        0));
    // Makes sure that the transfer is running and stalled before the request is dropped.
    ASSERT_TRUE(nbtest::WaitUntil([&] { return received->load() == 10; }));

    std::weak_ptr<IHttpRequest> weak = request;
    // The test holds the only owning pointer, so the request must be gone as soon as this returns.
    // A running transfer does not keep its request alive.
    request.reset();
    EXPECT_TRUE(weak.expired());

    // The stalled server sees the connection go away once the transfer is stopped; a later
    // download on the same host still works, and the destroyed request heard nothing.
    auto next = CreateHttpRequest(UriOf("/data?size=100"));
    auto output = MemoryStream::Create();
    ASSERT_TRUE(next->Download(output, 0));
    next->Wait();
    EXPECT_EQ(next->GetStatus(), HttpRequestStatus::Completed);
    EXPECT_EQ(recorder->Statuses(), std::vector<HttpRequestStatus::Type>{HttpRequestStatus::Downloading});
    EXPECT_EQ(headerCalls->load(), 1);
    EXPECT_EQ(received->load(), 10u);
}

TEST_F(HttpRequestTest, OwnerCancelsUnderItsLockWhileTheFinalNotificationWaitsForThatLock)
{
    // The promotion client's pattern: its status handler takes the owner's lock on a final
    // status, and the owner cancels and drops the request while holding that lock. Neither may
    // wait for the other, and the notification in flight must still find its request alive.
    std::mutex ownerLock;
    std::atomic<bool> handlerEntered{false};
    std::atomic<bool> handlerDone{false};
    std::atomic<int> statusSeenInHandler{-1};

    auto request = CreateHttpRequest(UriOf("/data?size=100"));
    std::weak_ptr<IHttpRequest> weak = request;
    request->SetStatusCallback(
        [&](const IHttpRequest* self, HttpRequestStatus::Type status)
        {
            // Downloading is reported inside Download, on the thread that already holds ownerLock.
            // Locking it again there would block the test on itself, so the handler returns first.
            if (status == HttpRequestStatus::Downloading)
                return;
            // Set before the lock is requested, so the test can tell that the handler has been
            // entered while it is still held up.
            handlerEntered = true;
            std::lock_guard<std::mutex> guard(ownerLock);
            statusSeenInHandler = self->GetStatus();
            handlerDone = true;
        });

    // Taken before the download starts, so the final notification cannot get past the lock until
    // the test releases it.
    std::unique_lock<std::mutex> owner(ownerLock);
    ASSERT_TRUE(request->Download(MemoryStream::Create(), 0));
    ASSERT_TRUE(nbtest::WaitUntil([&] { return handlerEntered.load(); }));
    request->Cancel(); // the job was already handed back: nothing to stop, nothing to wait for
    // The result is already in place while its handler still runs, and the Cancel above does not
    // replace it.
    EXPECT_EQ(request->GetStatus(), HttpRequestStatus::Completed);
    request.reset();
    EXPECT_FALSE(weak.expired()) << "the running notification keeps the request alive";
    // Lets the handler go on. It reads the status through its self pointer although the test has
    // given up its own reference, which works only because the notification holds one.
    owner.unlock();

    // The request goes with the end of the notification, after the handler has let go of the
    // owner's lock.
    ASSERT_TRUE(nbtest::WaitUntil([&] { return weak.expired(); }));
    EXPECT_TRUE(handlerDone.load());
    EXPECT_EQ(statusSeenInHandler.load(), HttpRequestStatus::Completed);
}

// Hands out whatever a test puts into supplied, and null until then. Both sides share the one
// request object; no new one is made for each call.
class SupplyingHost : public nbtest::TestHost
{
public:
    std::shared_ptr<IHttpRequest> CreateHttpRequest() override { return supplied; }
    std::shared_ptr<IHttpRequest> supplied;
};

// Without arguments, the function passes on what the registered host returns, so null is a normal
// answer in two cases: no host is registered, or the host has nothing to offer. Callers have to
// check for it.
TEST_F(HttpRequestTest, RequestWithoutArgumentsComesFromTheHost)
{
    {
        nbtest::ScopedHost scope(nullptr);
        EXPECT_EQ(CreateHttpRequest(), nullptr);
    }
    SupplyingHost host;
    // Declared after the host, so it is destroyed first and registers null while the host still
    // exists.
    nbtest::ScopedHost scope(&host);
    EXPECT_EQ(CreateHttpRequest(), nullptr) << "a host that supplies none gives an empty pointer";
    host.supplied = nbprv::CreateHttpRequest(UriOf("/data"));
    // The same pointer comes back, so the host's request is passed on as it is and not wrapped in
    // another one.
    EXPECT_EQ(CreateHttpRequest(), host.supplied);
}
} // namespace
