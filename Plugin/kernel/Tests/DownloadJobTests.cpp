// Download jobs against the loopback server: request options (range, headers, uploads), response
// header parsing, body delivery and the ways a transfer ends.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/kernel/Tests/DownloadTestsSupport.h"

namespace nbtest
{
namespace
{
// Tests that run a transfer create a job on m_Host, start it, and block in WaitFinal before
// comparing the delivered body, the recorded statuses, the requests the server saw and the log.
// Callbacks fill locals of the test, so those locals are declared before the JobPtr and outlive
// the job. Response details have to be captured inside the headers handler, since the final status
// wipes them from the job. Refused jobs show up as an empty JobPtr with no status at all, and the
// header line test drives the parser with no transfer.
class DownloadJobTest : public DownloadTest
{
};

// Runs one resource of 5000 bytes through both sink kinds, with and without an offset, and holds
// them to the same expectations.
TEST_F(DownloadJobTest, DownloadsIntoStreamOrHandlerFromAnOffset)
{
    struct Case
    {
        unsigned offset;
        bool toStream;
        const char* range; // expected Range header, null for none
    };
    // Offset 0 must send no Range header and get a 200; any other offset asks for an open-ended
    // range and gets a 206. Offset 4999 is the last valid one for 5000 bytes and leaves a single
    // byte to deliver.
    const Case cases[] = {
        {0, true, nullptr},
        {1000, true, "bytes=1000-"},
        {0, false, nullptr},
        {4999, false, "bytes=4999-"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("offset " + std::to_string(c.offset) +
                     (c.toStream ? " into a stream" : " into a handler"));
        // The cases all request the same path, so without clearing, the check for exactly one
        // request would fail from the second case on.
        Server().ClearRequests();
        StatusRecorder statuses;
        std::string received;
        auto stream = nbprv::MemoryStream::Create("download");
        int codeSeen = 0;
        // The two calls differ only in the third argument, which picks the overload: a stream to
        // write into, or a handler that is given the data.
        JobPtr job =
            c.toStream
                ? m_Host->CreateJob(Url("/data?size=5000"), c.offset, stream, statuses.Callback())
                : m_Host->CreateJob(Url("/data?size=5000"), c.offset, Collect(received), statuses.Callback());
        ASSERT_TRUE(job);
        // Set before Start so the handler is in place when the response arrives. Returning true
        // lets the transfer go on; false would cancel it.
        job->SetHeadersCallback(
            [&codeSeen](Job* self, const nbprv::HttpHeaderMap&)
            {
                codeSeen = self->GetResponseCode();
                return true;
            });
        ASSERT_TRUE(job->Start());
        ASSERT_EQ(statuses.WaitFinal(), HttpRequestStatus::Completed);
        EXPECT_EQ(statuses.Statuses(), (std::vector<HttpRequestStatus::Type>{HttpRequestStatus::Downloading,
                                                                             HttpRequestStatus::Completed}));
        // Copying the stream's content into the same string lets one comparison cover both sink
        // kinds.
        if (c.toStream)
            received.assign(static_cast<const char*>(stream->GetBuffer()), stream->GetLength());
        // The second argument of Pattern is a length: offset 1000 expects the 4000 bytes from
        // position 1000 on, offset 4999 expects one byte.
        EXPECT_EQ(received, HttpTestServer::Pattern(c.offset, 5000 - c.offset));
        EXPECT_EQ(codeSeen, c.offset == 0 ? 200 : 206);
        // The final status clears the response state.
        EXPECT_EQ(job->GetResponseCode(), 0);
        EXPECT_TRUE(job->GetResponseHeaders().empty());

        const auto requests = Server().RequestsTo("/data");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        // FindHeader gives null for a header that was not sent, which is how the offset 0 case
        // proves the absence of Range.
        const std::string* range = requests[0].FindHeader("Range");
        if (c.range == nullptr)
        {
            EXPECT_EQ(range, nullptr);
        }
        else
        {
            ASSERT_NE(range, nullptr);
            EXPECT_EQ(*range, c.range);
        }
    }
}

// What the headers handler sees for a response.
struct HeaderCapture
{
    // Stays false if the handler never runs, so a missed call is reported as such and not as wrong
    // header values.
    bool called = false;
    // Starts at -1 because 0 is what a job reports when it has no response, so an unset capture
    // can't pass for a reset job.
    int code = -1;
    std::string reason;
    // Held by value, since the job empties its own map at the final status, before the test looks
    // at it.
    nbprv::HttpHeaderMap headers;
};

// The status line is itself kept in the header map, as a key with an empty value, and the reason
// is only its first word: "404 Not Found" gives "Not".
TEST_F(DownloadJobTest, ParsesStatusLinesAndHeaderLines)
{
    struct Case
    {
        std::string path;
        int code;
        std::string reason;
        std::map<std::string, std::string> expected; // keys (any case) with their values
        std::vector<std::string> absent;
    };
    // Percent escapes put whitespace into the header lines: "X-Len:%2042" is "X-Len: 42" and
    // yields "42", while "%09%20value%20end" loses its leading tab and space but keeps the inner
    // one, giving "value end".
    const Case cases[] = {
        {"/status/404", 404, "Not", {{"HTTP/1.1 404 Not Found", ""}, {"content-type", "text/plain"}}, {}},
        {"/noreason", 200, "", {{"HTTP/1.1 200", ""}, {"Content-Length", "2"}}, {}},
        {"/headers?h=X-Len:%2042&h=x-len2:42&h=X-Empty:&h=X-Tabs:%09%20value%20end",
         200,
         "OK",
         {{"X-Len", "42"}, {"X-LEN2", "42"}, {"x-empty", ""}, {"X-Tabs", "value end"}},
         {}},
        // A later line of the same name (any case) replaces the earlier value.
        {"/headers?h=X-Twice:one&h=x-twice:two", 200, "OK", {{"X-Twice", "two"}}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        StatusRecorder statuses;
        std::string body;
        HeaderCapture capture;
        JobPtr job = m_Host->CreateJob(Url(c.path), Collect(body), statuses.Callback());
        ASSERT_TRUE(job);
        job->SetHeadersCallback(
            [&capture](Job* self, const nbprv::HttpHeaderMap& headers)
            {
                capture.called = true;
                capture.code = self->GetResponseCode();
                capture.reason = self->GetReason();
                capture.headers = headers;
                return true;
            });
        ASSERT_TRUE(job->Start());
        // Whatever the code, a transfer without a transport error is Completed.
        ASSERT_EQ(statuses.WaitFinal(), HttpRequestStatus::Completed);
        // The headers handler is skipped for a response with an empty body, so a path added to the
        // table must answer with some content.
        ASSERT_TRUE(capture.called);
        EXPECT_EQ(capture.code, c.code);
        EXPECT_EQ(capture.reason, c.reason);
        for (const auto& [name, value] : c.expected)
        {
            // Expected names differ in case from the ones sent, such as "x-empty" for "X-Empty",
            // so this lookup also checks that the map ignores case.
            auto found = capture.headers.find(name);
            ASSERT_NE(found, capture.headers.end()) << name;
            EXPECT_EQ(found->second, value) << name;
        }
        EXPECT_FALSE(body.empty());
    }
}

// Header lines handed to the parser directly, including forms the transport itself rejects.
TEST(DownloadJobHeaderLines, ParsesEachLineAsItArrives)
{
    struct Case
    {
        std::string line;
        // Used as a flag, not a literal count: 1 stands for the full length of the line, whatever
        // that is, and 0 for a refusal.
        size_t result; // the count returned; 0 aborts the transfer
        int code;
        std::string reason;
        std::string key; // empty: no key expected
        std::string value;
    };
    // The 301 row has a reason of 200 characters and expects it cut to 128. The row ending in a
    // bare line feed is refused and must leave code and reason unset. A line without a colon
    // becomes a key with an empty value.
    const Case cases[] = {
        {"HTTP/1.1 404 Not Found\r\n", 1, 404, "Not", "HTTP/1.1 404 Not Found", ""},
        {"HTTP/1.1 200\r\n", 1, 200, "", "HTTP/1.1 200", ""},
        {"HTTP/1.0 301 " + std::string(200, 'r') + "\r\n", 1, 301, std::string(128, 'r'), "", ""},
        {"HTTP/1.1 200 OK\n", 0, 0, "", "", ""},
        {"Content-Length: 42\r\n", 1, 0, "", "content-length", "42"},
        {"content-length:42\r\n", 1, 0, "", "Content-Length", "42"},
        {"X-Empty:\r\n", 1, 0, "", "X-Empty", ""},
        {"X-Spaces: \t  \r\n", 1, 0, "", "X-Spaces", ""},
        {"NoColon\r\n", 1, 0, "", "NoColon", ""},
        {"\r\n", 1, 0, "", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        // A fresh job per line keeps codes and headers of earlier rows out of the result; no host
        // is needed because nothing is started.
        Job job(nullptr);
        // The table is const, so this copy supplies a writable buffer.
        std::string line = c.line;
        // Element size and count are passed separately, as libcurl does for header callbacks,
        // where returning anything but the full byte count aborts the transfer.
        EXPECT_EQ(job.OnHeader(line.data(), 1, line.size()), c.result == 0 ? 0 : line.size());
        EXPECT_EQ(job.GetResponseCode(), c.code);
        EXPECT_EQ(job.GetReason(), c.reason);
        if (c.key.empty())
        {
            // Only the blank line gets here. The refused row is left out by its result, and the
            // 301 row by its code, because status lines are stored in the map and it need not be
            // empty.
            if (c.result != 0 && c.code == 0)
            {
                EXPECT_TRUE(job.GetResponseHeaders().empty());
            }
        }
        else
        {
            auto found = job.GetResponseHeaders().find(c.key);
            ASSERT_NE(found, job.GetResponseHeaders().end());
            EXPECT_EQ(found->second, c.value);
        }
    }
}

TEST_F(DownloadJobTest, EndsWithoutHeadersHandlerCallForEmptyBodyAndFailsOnBareLineFeed)
{
    {
        // Each half has its own scope, so the first job is released before the second one is
        // created.
        StatusRecorder statuses;
        bool headersCalled = false;
        std::string body;
        JobPtr job = m_Host->CreateJob(Url("/empty"), Collect(body), statuses.Callback());
        ASSERT_TRUE(job);
        job->SetHeadersCallback(
            [&headersCalled](Job*, const nbprv::HttpHeaderMap&)
            {
                headersCalled = true;
                return true;
            });
        ASSERT_TRUE(job->Start());
        EXPECT_EQ(statuses.WaitFinal(), HttpRequestStatus::Completed);
        // The job still completes; only the handler call is missing. A caller can't count on that
        // handler to learn that a response came in.
        EXPECT_FALSE(headersCalled);
        EXPECT_TRUE(body.empty());
    }
    {
        // A status line not ended by CR aborts the transfer.
        StatusRecorder statuses;
        std::string body;
        JobPtr job = m_Host->CreateJob(Url("/bare-lf"), Collect(body), statuses.Callback());
        ASSERT_TRUE(job);
        ASSERT_TRUE(job->Start());
        EXPECT_EQ(statuses.WaitFinal(), HttpRequestStatus::Failed);
        EXPECT_TRUE(body.empty());
        EXPECT_FALSE(m_Log->Matching("DownloadHost: Job failed: ").empty());
    }
}

// Only http and https are spoken: an address naming a local file or another protocol ends
// Failed before anything is read or sent.
TEST_F(DownloadJobTest, OnlyWebAddressesAreFetched)
{
    // The ftp and dict addresses use the port the test server listens on, so their failure can't
    // be put down to nobody answering there.
    const std::string port = std::to_string(Server().GetPort());
    const std::string addresses[] = {"file:///etc/hostname", "ftp://127.0.0.1:" + port + "/data",
                                     "dict://127.0.0.1:" + port + "/d:x"};
    for (const std::string& address : addresses)
    {
        SCOPED_TRACE(address);
        Server().ClearRequests();
        StatusRecorder statuses;
        std::string body;
        // Creation succeeds even for these schemes; the refusal only shows as the final status
        // after Start.
        JobPtr job = m_Host->CreateJob(nbprv::Uri(address.c_str()), Collect(body), statuses.Callback());
        ASSERT_TRUE(job);
        ASSERT_TRUE(job->Start());
        EXPECT_EQ(statuses.WaitFinal(), HttpRequestStatus::Failed);
        EXPECT_TRUE(body.empty()) << body;
        EXPECT_TRUE(Server().Requests().empty());
    }
}

TEST_F(DownloadJobTest, ShortWritesFail)
{
    {
        StatusRecorder statuses;
        unsigned calls = 0;
        // The comma expression counts the call, then returns one byte less than offered, for
        // example 2999 for a block of 3000. A count below the offered size ends the transfer,
        // hence the single call expected below.
        JobPtr job = m_Host->CreateJob(
            Url("/data?size=3000"), [&calls](Job*, const void*, unsigned size) { return ++calls, size - 1; },
            statuses.Callback());
        ASSERT_TRUE(job);
        ASSERT_TRUE(job->Start());
        EXPECT_EQ(statuses.WaitFinal(), HttpRequestStatus::Failed);
        EXPECT_EQ(calls, 1u);
    }
    {
        StatusRecorder statuses;
        // The test keeps its own reference to the sink to inspect what was stored. The 100 bytes
        // taken before the shortfall stay there; a failure doesn't roll them back.
        auto sink = std::make_shared<LimitedOutput>(100);
        JobPtr job = m_Host->CreateJob(Url("/data?size=3000"), 0u, sink, statuses.Callback());
        ASSERT_TRUE(job);
        ASSERT_TRUE(job->Start());
        EXPECT_EQ(statuses.WaitFinal(), HttpRequestStatus::Failed);
        EXPECT_EQ(sink->data, HttpTestServer::Pattern(0, 100));
    }
    const auto traces = m_Log->Matching("DownloadHost: Job failed: ");
    // One trace from the handler half and one from the stream half: each failure is logged exactly
    // once.
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0].first, 't');
}

TEST_F(DownloadJobTest, RejectingHeadersHandlerCancelsOnceWithoutTheHostLock)
{
    StatusRecorder statuses;
    std::string body;
    // The Cancelled notification must not run under the host lock: another thread that needs
    // the lock gets it while the handler waits for it.
    bool lockFree = false;
    JobPtr job =
        m_Host->CreateJob(Url("/data?size=2000"), Collect(body),
                          [&](Job* self, HttpRequestStatus::Type status)
                          {
                              if (status == HttpRequestStatus::Cancelled)
                              {
                                  // The launch policy forces a real second thread. Asking from
                                  // this thread would prove nothing if the lock could be taken
                                  // again by its holder.
                                  auto other = std::async(std::launch::async, [host = self->GetHost()]
                                                          { return host->GetWorkerStateForTesting(); });
                                  // The wait is bounded, so a lock that is still held leaves
                                  // lockFree false after 5 seconds.
                                  lockFree =
                                      other.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
                              }
                              // Passed on only after lockFree is written: recording Cancelled
                              // releases WaitFinal in the test thread, which then reads the flag.
                              statuses.Callback()(self, status);
                          });
    ASSERT_TRUE(job);
    // The response has 2000 bytes of body, so the handler does run; its refusal comes before any
    // of them reach Collect.
    job->SetHeadersCallback([](Job*, const nbprv::HttpHeaderMap&) { return false; });
    ASSERT_TRUE(job->Start());
    ASSERT_EQ(statuses.WaitFinal(), HttpRequestStatus::Cancelled);
    EXPECT_TRUE(lockFree);
    EXPECT_TRUE(body.empty());
    // No Failed follows, and the rejection is no transfer error.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(statuses.Statuses(), (std::vector<HttpRequestStatus::Type>{HttpRequestStatus::Downloading,
                                                                         HttpRequestStatus::Cancelled}));
    EXPECT_TRUE(m_Log->Matching("DownloadHost: Job failed: ").empty());
}

// A stream of known length must go out with Content-Length, one of unknown length as chunked, and
// never with both headers.
TEST_F(DownloadJobTest, UploadsWithLengthOrChunked)
{
    const std::string payload = HttpTestServer::Pattern(7, 70000);
    struct Case
    {
        bool sized;
        nbprv::HttpHeaderMap headers;
    };
    const Case cases[] = {
        {true, {}},
        {false, {}},
        // A caller's own transfer encoding is replaced, whatever its letter case.
        {false, {{"transfer-encoding", "gzip"}, {"X-Tag", "upload"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sized ? "sized" : "unsized");
        Server().ClearRequests();
        StatusRecorder statuses;
        std::shared_ptr<nbprv::IStream> body;
        if (c.sized)
            body = nbprv::MemoryStream::Create(payload.data(), static_cast<uint32_t>(payload.size()), false,
                                               true, "body");
        else
            body = std::make_shared<UnsizedInput>(payload);
        // The long overload is given neither an output stream nor a data handler. That is accepted
        // because an input stream is present; without one the same call is refused.
        JobPtr job = c.headers.empty() ? m_Host->CreateJob(Url("/upload"), body, statuses.Callback())
                                       : m_Host->CreateJob(Url("/upload"), c.headers, 0, body, nullptr,
                                                           Job::DataCallback(), statuses.Callback());
        ASSERT_TRUE(job);
        ASSERT_TRUE(job->Start());
        ASSERT_EQ(statuses.WaitFinal(), HttpRequestStatus::Completed);
        const auto requests = Server().RequestsTo("/upload");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].body, payload);
        EXPECT_EQ(requests[0].chunked, !c.sized);
        const std::string* length = requests[0].FindHeader("Content-Length");
        const std::string* encoding = requests[0].FindHeader("Transfer-Encoding");
        if (c.sized)
        {
            ASSERT_NE(length, nullptr);
            EXPECT_EQ(*length, std::to_string(payload.size()));
            EXPECT_EQ(encoding, nullptr);
        }
        else
        {
            EXPECT_EQ(length, nullptr);
            ASSERT_NE(encoding, nullptr);
            EXPECT_EQ(*encoding, "chunked");
        }
        // Applies to the last case only, and shows that replacing the transfer encoding leaves the
        // caller's other headers alone.
        if (c.headers.count("X-Tag") != 0)
        {
            ASSERT_NE(requests[0].FindHeader("X-Tag"), nullptr);
            EXPECT_EQ(*requests[0].FindHeader("X-Tag"), "upload");
        }
    }
}

TEST_F(DownloadJobTest, SendsRequestHeadersAndRefusesLineBreaksInThem)
{
    {
        StatusRecorder statuses;
        std::string body;
        JobPtr job =
            m_Host->CreateJob(Url("/data?size=10"), nbprv::HttpHeaderMap{{"X-One", "a b"}, {"X-Two", "2"}},
                              Collect(body), statuses.Callback());
        ASSERT_TRUE(job);
        ASSERT_TRUE(job->Start());
        ASSERT_EQ(statuses.WaitFinal(), HttpRequestStatus::Completed);
        const auto requests = Server().RequestsTo("/data");
        ASSERT_EQ(requests.size(), 1u);
        ASSERT_NE(requests[0].FindHeader("X-One"), nullptr);
        EXPECT_EQ(*requests[0].FindHeader("X-One"), "a b");
        ASSERT_NE(requests[0].FindHeader("X-Two"), nullptr);
        EXPECT_EQ(*requests[0].FindHeader("X-Two"), "2");
    }

    // A line break in a name or value would end the header early and turn the rest into a header
    // of its own, so CR, LF and the pair are each refused. The last entry needs its explicit
    // length of 3, or the string would stop at the NUL and hold just "a".
    const nbprv::HttpHeaderMap refused[] = {
        {{"X-Bad", "value\r\nX-Injected: 1"}},
        {{"X-Bad", "value\nX-Injected: 1"}},
        {{"X-Bad", "value\rmore"}},
        {{"X-Bad\r\nX-Injected", "1"}},
        {{"X-Bad", std::string("a\0b", 3)}},
    };
    // The accepted request above went to the same path and would otherwise break the final check
    // that nothing arrived.
    Server().ClearRequests();
    for (const auto& headers : refused)
    {
        StatusRecorder statuses;
        std::string body;
        // Log entries pile up over the loop, so each round compares against its own starting
        // count.
        const size_t before = m_Log->Matching("Failed to create download job: ").size();
        JobPtr job = m_Host->CreateJob(Url("/data?size=10"), headers, Collect(body), statuses.Callback());
        EXPECT_FALSE(job);
        EXPECT_EQ(m_Log->Matching("Failed to create download job: ").size(), before + 1);
        // The refusal happens at creation, so the status callback is never called and the empty
        // JobPtr is the only signal to the caller.
        EXPECT_TRUE(statuses.Statuses().empty());
    }
    // Nothing reached the server.
    EXPECT_TRUE(Server().RequestsTo("/data").empty());
}

TEST_F(DownloadJobTest, RefusesBadSinkCombinationsSilentlyAndUnreadableInputWithALog)
{
    StatusRecorder statuses;
    std::string body;
    auto stream = nbprv::MemoryStream::Create("out");
    // Counts the entire log, not just matching lines, so that any message from the two refusals
    // below would be noticed.
    const size_t before = m_Log->Count();
    // Both a handler and a stream.
    EXPECT_FALSE(m_Host->CreateJob(Url("/data"), nbprv::HttpHeaderMap(), 0, nullptr, stream, Collect(body),
                                   statuses.Callback()));
    // No sink and no input.
    EXPECT_FALSE(m_Host->CreateJob(Url("/data"), nbprv::HttpHeaderMap(), 0, nullptr, nullptr,
                                   Job::DataCallback(), statuses.Callback()));
    EXPECT_EQ(m_Log->Count(), before);

    // An empty memory stream has nothing to read.
    auto unreadable = nbprv::MemoryStream::Create(nullptr, 0, false, true, "empty");
    // Unlike the sink mistakes above, this refusal leaves a log line naming the cause.
    EXPECT_FALSE(m_Host->CreateJob(Url("/upload"), unreadable, statuses.Callback()));
    EXPECT_EQ(m_Log->Matching("Failed to create download job: input stream is unreadable").size(), 1u);
    // The recorder is shared by all three attempts, so this one check covers them all.
    EXPECT_TRUE(statuses.Statuses().empty());
}
} // namespace
} // namespace nbtest
