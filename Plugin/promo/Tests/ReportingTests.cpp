#include "Plugin/promo/Reporting/Reporting.h"

#include <cstdlib>
#include <optional>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "Plugin/kernel/Tests/HttpTestServer.h"
#include "Plugin/promo/Tests/ZlibInflate.h"
#include "Plugin/promo/Tests/PromoTestsSupport.h"

namespace
{
size_t CountEvents(const std::string& document)
{
    size_t count = 0;
    for (size_t at = document.find("{\"data\":"); at != std::string::npos;
         at = document.find("{\"data\":", at + 1))
        ++count;
    return count;
}

class ReportingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(nbx::Reporting::SetServiceAddress(server.Url("/")));
    }
    void TearDown() override { nbx::Reporting::ReadServiceAddressFromEnvironment(); }

    std::vector<nbtest::RecordedRequest> WaitForPosts(size_t count)
    {
        std::vector<nbtest::RecordedRequest> posts;
        for (int i = 0; i < 200; ++i)
        {
            posts.clear();
            for (auto& request : server.Requests())
                if (request.method == "POST")
                    posts.push_back(request);
            if (posts.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return posts;
    }
    void WaitForNoPendingRequest(const nbx::Reporting& reporting)
    {
        for (int i = 0; i < 200 && reporting.GetPendingRequestCount() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }

    nbtest::HttpTestServer server;
    nbtest::PromoTestHost host;
};
} // namespace

TEST_F(ReportingTest, OfflineEventsStayQueuedAndGoInOneBatchOnceOnline)
{
    nbtest::ScopedHost registered(&host);
    std::shared_ptr<nbx::Reporting> reporting = nbx::Reporting::Create("DEVICE", "app", "0");
    host.connected->store(false);
    for (int i = 0; i < 30; ++i)
        reporting->ReportEvent(std::to_string(i).c_str());
    EXPECT_EQ(reporting->GetQueuedCount(), 30u);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(WaitForPosts(0).empty());

    host.connected->store(true);
    reporting->ReportEvent("30");
    EXPECT_EQ(reporting->GetQueuedCount(), 0u);
    const auto posts = WaitForPosts(1);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].path, "/");
    const std::string document = nbtest::InflateZlib(posts[0].body);
    EXPECT_EQ(CountEvents(document), 31u);
    EXPECT_EQ(
        document.rfind(
            "{\"trackver\":\"0.1.2\",\"userid\":\"DEVICE\",\"appid\":\"app\",\"appver\":\"0\",\"events\":["
            "{\"data\":0,\"timestamp\":\"",
            0),
        0u)
        << document;
    EXPECT_NE(document.find("{\"data\":30,\"timestamp\":\""), std::string::npos);
    WaitForNoPendingRequest(*reporting);
    EXPECT_EQ(reporting->GetPendingRequestCount(), 0u);
}

TEST_F(ReportingTest, OfflineQueueIsDiscardedAtTwoHundred)
{
    nbtest::ScopedHost registered(&host);
    std::shared_ptr<nbx::Reporting> reporting = nbx::Reporting::Create("DEVICE", "app", "0");
    host.connected->store(false);
    for (int i = 0; i < 199; ++i)
        reporting->ReportEvent("{}");
    EXPECT_EQ(reporting->GetQueuedCount(), 199u);
    reporting->ReportEvent("{}");
    EXPECT_EQ(reporting->GetQueuedCount(), 0u);
}

TEST_F(ReportingTest, FlushWithAnEmptyQueueSendsNothing)
{
    nbtest::ScopedHost registered(&host);
    std::shared_ptr<nbx::Reporting> reporting = nbx::Reporting::Create("DEVICE", "app", "0");
    reporting->Flush();
    reporting->ReportEvent("not json");
    EXPECT_EQ(reporting->GetQueuedCount(), 1u);
    reporting->Flush();
    const auto posts = WaitForPosts(1);
    ASSERT_EQ(posts.size(), 1u);
    // Texts are inserted unchanged, even one that is not JSON.
    EXPECT_NE(nbtest::InflateZlib(posts[0].body).find("{\"data\":not json,\"timestamp\":\""), std::string::npos);
}

TEST_F(ReportingTest, LibraryEventsAndEmptyIdentifiers)
{
    const nbx::Reporting::Event event{"update", "PromoClient", "config", 1250};
    EXPECT_EQ(
        event.ToJson(),
        "{\"event\":\"update\",\"location\":\"PromoClient\",\"object\":\"config\",\"eventdata\":\"1250\"}");
    nbtest::LogCapture capture;
    nbx::Reporting::Create("", "", "");
    EXPECT_EQ(capture.Messages(),
              (std::vector<std::string>{"Reporting: Empty User ID!", "Reporting: AppVersion is Empty!",
                                        "Reporting: AppID is Empty!"}));
}

TEST(ReportingAddress, RefusesAddressesThatAreNotHttp)
{
    // The test's environment may name an address (the suite's own), which an earlier test of the
    // process read: the test starts from no variable, and puts the variable back at its end.
    const char* inherited = getenv(nbx::Reporting::kServiceAddressVariable);
    const std::optional<std::string> saved =
        inherited != nullptr ? std::optional<std::string>(inherited) : std::nullopt;
    unsetenv(nbx::Reporting::kServiceAddressVariable);
    nbx::Reporting::ReadServiceAddressFromEnvironment();
    nbtest::LogCapture capture;
    EXPECT_FALSE(nbx::Reporting::SetServiceAddress("file:///etc/passwd"));
    EXPECT_FALSE(nbx::Reporting::SetServiceAddress("not an address"));
    EXPECT_EQ(nbx::Reporting::GetServiceAddress(), nbx::Reporting::kDefaultServiceAddress);
    nbtest::ScopedEnvironment variable(nbx::Reporting::kServiceAddressVariable, "http://127.0.0.1:9/");
    nbx::Reporting::ReadServiceAddressFromEnvironment();
    EXPECT_EQ(nbx::Reporting::GetServiceAddress(), "http://127.0.0.1:9/");
    unsetenv(nbx::Reporting::kServiceAddressVariable);
    nbx::Reporting::ReadServiceAddressFromEnvironment();
    EXPECT_EQ(nbx::Reporting::GetServiceAddress(), nbx::Reporting::kDefaultServiceAddress);
    if (saved)
        setenv(nbx::Reporting::kServiceAddressVariable, saved->c_str(), 1);
    nbx::Reporting::ReadServiceAddressFromEnvironment();
}
