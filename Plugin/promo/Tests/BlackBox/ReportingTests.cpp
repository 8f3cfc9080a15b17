/*
 * Checks that game events are sent as one compressed batch once 25 have been reported. A child
 * process initializes the library with both service addresses pointing at a local server, reports
 * the events and finalizes. The parent then picks the POST requests out of the server's record,
 * inflates the body and matches the whole document against a regular expression.
 */
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <chrono>
#include <regex>
#include <thread>

#include "Plugin/kernel/Tests/HttpTestServer.h"
#include "Plugin/promo/Tests/ZlibInflate.h"
#include "Plugin/promo/Tests/BlackBox/PromoLibrary.h"

namespace
{
using nbtest::MachineLooksOnline;
// The comparison adds 1 for a POST and 0 for another method, so update checks made with other
// methods don't count.
size_t CountPosts(const nbtest::HttpTestServer& server)
{
    size_t count = 0;
    for (const auto& request : server.Requests())
        count += request.method == "POST";
    return count;
}
} // namespace

TEST(PromoReporting, TheTwentyFifthEventPostsOneCompressedBatch)
{
    if (!MachineLooksOnline())
        GTEST_SKIP() << "no network interface is up: the library holds its events back";
    nbtest::HttpTestServer server;
    ASSERT_TRUE(server.Start());
    const std::string address = server.Url("/");
    const nbtest::ChildResult result = nbtest::RunInChild(
        [&](const std::string& folder)
        {
            setenv("NIMBO_PROMO_STATISTICS_URL", address.c_str(), 1);
            // The promotion client's first checks go to the same server, which answers 404 without the
            // update headers: they end Idle and report nothing, so only the game's events are posted.
            setenv("NIMBO_PROMO_SERVICE_URL", address.c_str(), 1);
            nbtest::PromoLibrary library;
            library.SetRecordingDelegates();
            if (library.Initialize("id", "en", folder) != 1)
                return 2;
            // The reporting object is an opaque pointer that is handed back as the first argument
            // of the report function.
            void* reporting = library.Get<void* (*)()>("NbPromo_GetReporting")();
            auto report = library.Get<void (*)(void*, const char*)>("NbPromo_Reporting_ReportEvent");
            // These are the events {"n":0} to {"n":23}, one short of the batch.
            for (int i = 0; i < 24; ++i)
                report(reporting, ("{\"n\":" + std::to_string(i) + "}").c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (CountPosts(server) != 0)
                return 3;
            report(reporting, "{\"n\":24}");
            for (int i = 0; i < 200 && CountPosts(server) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            library.Call("NbPromo_Finalize");
            return 0;
        });
    // A failed child ends the test here, with its log, before the posts are looked at.
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::vector<nbtest::RecordedRequest> posts;
    for (auto& request : server.Requests())
        if (request.method == "POST")
            posts.push_back(request);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].path, "/");
    const std::string document = nbtest::InflateZlib(posts[0].body);
    std::string events;
    // Builds one pattern per event, with a comma before all but the first: for i = 1 it begins
    // with a comma and expects "data":{"n":1}. The braces are escaped because a bare one would be
    // read as a repeat count.
    for (int i = 0; i < 25; ++i)
        events += std::string(i ? "," : "") + "\\{\"data\":\\{\"n\":" + std::to_string(i) +
                  "\\},\"timestamp\":\"\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\"\\}";
    const std::regex expected("\\{\"trackver\":\"0\\.1\\.2\",\"userid\":\"[0-9A-F]{32}\",\"appid\":\"id\","
                              "\"appver\":\"0\",\"events\":\\[" +
                              events + "\\]\\}");
    // regex_match has to cover the whole document, so a missing, extra or reordered event fails
    // the test.
    EXPECT_TRUE(std::regex_match(document, expected)) << document;
    EXPECT_NE(result.output.find("Reporting: Sending data ended with status: Completed"), std::string::npos)
        << result.output;
}
