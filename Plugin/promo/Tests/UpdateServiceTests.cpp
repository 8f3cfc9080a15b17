#include "Plugin/promo/UpdateService/UpdateService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "Plugin/kernel/Utilities/TextUtils.h"
#include "Plugin/promo/Tests/PromoTestServer.h"
#include "Plugin/promo/Tests/PromoTestsSupport.h"
#include "Plugin/promo/Tests/UpdateTestsSupport.h"
#include "Plugin/promo/Utilities/UserSettings.h"

namespace
{
using nbx::UpdateStatus;
using Response = nbtest::PromoTestServer::Response;

constexpr const char* kPath = "/nbpromo/json/1";
const std::string kRowPrefix =
    "custom.NimboPromo.UserSettings.Plain.Category..PromoClient.UpdateService(\"PromoClient.Config\")..";

// Records the statuses a service reports, in order. Declared before the service it watches:
// a status may arrive from the transfer thread until the service is destroyed.
struct StatusLog
{
    void Attach(nbx::UpdateService& service)
    {
        service.SetStatusCallback(
            [this](nbx::UpdateService*, UpdateStatus::Type status)
            {
                std::lock_guard<std::mutex> guard(mutex);
                statuses.push_back(status);
            });
    }
    // Waits (up to ten seconds) until count statuses have been reported.
    std::vector<UpdateStatus::Type> Get(size_t count = 0)
    {
        nbtest::WaitFor(
            [&]
            {
                std::lock_guard<std::mutex> guard(mutex);
                return statuses.size() >= count;
            });
        std::lock_guard<std::mutex> guard(mutex);
        return statuses;
    }
    std::mutex mutex;
    std::vector<UpdateStatus::Type> statuses;
};

class UpdateServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        settings = nbx::UserSettings::CreateDefault();
        ASSERT_TRUE(settings);
        nbx::SetUserSettings(settings);
    }
    void TearDown() override { nbx::SetUserSettings(nullptr); }

    std::unique_ptr<nbx::UpdateService> Make(const std::string& query = "?app_id=app&package_id=0",
                                             const std::string& clientId = "")
    {
        return nbx::UpdateService::Create("PromoClient.Config", nbprv::Uri(server.Url(kPath + query)),
                                          clientId);
    }
    // An answer offering body as revision version, with its digest in upper case.
    static Response Offer(const std::string& body, const std::string& version)
    {
        return {200, {{"Package-Version", version}, {"Package-Hash", nbtest::Sha1Text(body)}}, body};
    }
    // Checks and waits until the check has left Working.
    static UpdateStatus::Type CheckAndWait(nbx::UpdateService& service)
    {
        service.Check();
        nbtest::WaitFor([&] { return service.GetStatus() != UpdateStatus::Working; });
        return service.GetStatus();
    }
    std::string PendingPath(int revision) const
    {
        return host.folder + "/cache/PromoClient.Config." + std::to_string(revision) + ".update";
    }
    std::string Row(const std::string& key) const
    {
        return nbtest::DatabaseValue(host.folder + "/data/.nimbo_promo_db", kRowPrefix + key);
    }

    nbtest::PromoTestHost host;
    nbtest::ScopedHost registered{&host};
    nbtest::LogCapture capture;
    nbtest::PromoTestServer server;
    std::shared_ptr<nbx::UserSettings> settings;
};
} // namespace

TEST_F(UpdateServiceTest, ANewerRevisionIsDownloadedVerifiedAndAccepted)
{
    const std::string body = "{\"configuration\":1}";
    server.SetResponse(kPath, Offer(body, "1"));
    StatusLog log;
    std::unique_ptr<nbx::UpdateService> service = Make();
    ASSERT_TRUE(service);
    log.Attach(*service);
    EXPECT_EQ(service->GetStatus(), UpdateStatus::Idle);

    EXPECT_EQ(CheckAndWait(*service), UpdateStatus::UpdateReady);
    const auto requests = server.RequestsTo(kPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/nbpromo/json/1?app_id=app&package_id=0");
    EXPECT_EQ(service->GetPendingFile(), PendingPath(0));
    EXPECT_EQ(nbtest::ReadFile(PendingPath(0)), body);
    EXPECT_EQ(service->GetPendingRevision(), 1);
    EXPECT_EQ(service->GetRevision(), 0);
    EXPECT_TRUE(nbtest::ContainsInOrder(
        capture.Messages(), {"UpdateService(/nbpromo/json/1): Created.",
                             "UpdateService(/nbpromo/json/1): Changing state Idle -> Working.",
                             "UpdateService(/nbpromo/json/1): Update ready.",
                             "UpdateService(/nbpromo/json/1): Changing state Working -> UpdateReady."}));
    EXPECT_EQ(Row("Status"), "3");
    EXPECT_EQ(Row("Package-Version"), "1");

    service->Accept();
    EXPECT_EQ(service->GetStatus(), UpdateStatus::Idle);
    EXPECT_EQ(service->GetRevision(), 1);
    EXPECT_EQ(service->GetPendingFile(), "");
    EXPECT_FALSE(nbtest::FileExists(PendingPath(0)));
    EXPECT_EQ(Row("Revision"), "1");
    EXPECT_EQ(log.Get(3), (std::vector<UpdateStatus::Type>{UpdateStatus::Working, UpdateStatus::UpdateReady,
                                                           UpdateStatus::Idle}));

    // Outside UpdateReady, accepting and rejecting change nothing and say nothing.
    capture.Clear();
    service->Accept();
    service->Reject();
    EXPECT_EQ(service->GetRevision(), 1);
    EXPECT_TRUE(capture.Messages().empty());
}

TEST_F(UpdateServiceTest, ChecksThatBringNoUpdateEndIdleOrFailedAndLeaveNoFile)
{
    const std::string body(200000, 'x');
    const std::string hash = nbtest::Sha1Text(body);
    struct Case
    {
        const char* name;
        std::string query;
        Response response;
        UpdateStatus::Type status;
    };
    const Case cases[] = {
        {"wrong hash",
         "?app_id=app&package_id=0",
         {200, {{"Package-Version", "1"}, {"Package-Hash", std::string(40, 'a')}}, body},
         UpdateStatus::Idle},
        {"announces the current revision",
         "?app_id=app&package_id=3",
         {200, {{"Package-Version", "3"}, {"Package-Hash", hash}}, body},
         UpdateStatus::Idle},
        {"announces an older revision",
         "?app_id=app&package_id=3",
         {200, {{"Package-Version", "2"}, {"Package-Hash", hash}}, body},
         UpdateStatus::Idle},
        {"no headers", "?app_id=app&package_id=0", {200, {}, body}, UpdateStatus::Idle},
        {"no hash", "?app_id=app&package_id=0", {200, {{"Package-Version", "1"}}, body}, UpdateStatus::Idle},
        {"version is not a number",
         "?app_id=app&package_id=0",
         {200, {{"Package-Version", "7abc"}, {"Package-Hash", hash}}, body},
         UpdateStatus::Idle},
        {"hash of 39 digits",
         "?app_id=app&package_id=0",
         {200, {{"Package-Version", "1"}, {"Package-Hash", hash.substr(1)}}, body},
         UpdateStatus::Idle},
        {"server error without headers",
         "?app_id=app&package_id=0",
         {500, {}, "failure"},
         UpdateStatus::Idle},
        {"connection dropped", "?app_id=app&package_id=0", {200, {}, "", 0, true}, UpdateStatus::Failed},
    };
    for (const Case& c : cases)
    {
        server.ClearRequests();
        server.SetResponse(kPath, c.response);
        StatusLog log;
        std::unique_ptr<nbx::UpdateService> service = Make(c.query);
        ASSERT_TRUE(service) << c.name;
        log.Attach(*service);
        EXPECT_EQ(CheckAndWait(*service), c.status) << c.name;
        EXPECT_EQ(log.Get(2), (std::vector<UpdateStatus::Type>{UpdateStatus::Working, c.status})) << c.name;
        EXPECT_EQ(server.CountRequests(kPath), 1u) << c.name;
        EXPECT_FALSE(nbtest::FileExists(PendingPath(service->GetRevision()))) << c.name;
        EXPECT_EQ(service->GetPendingFile(), "") << c.name;
    }
    // The announcement of the rejected download stays stored.
    EXPECT_EQ(Row("Package-Version"), "2");
}

// A download larger than the service's limit fails with one error line naming the limit, and
// nothing of it is kept; one within the limit is kept as before.
TEST_F(UpdateServiceTest, ADownloadPastTheSizeLimitFailsAndLeavesNoFile)
{
    const std::string body(300000, 'y');
    server.SetResponse(kPath, Offer(body, "1"));
    struct Case
    {
        const char* name;
        uint64_t limit;
        UpdateStatus::Type status;
    };
    const Case cases[] = {
        {"larger than the limit", 100000, UpdateStatus::Failed},
        {"one byte too many", 299999, UpdateStatus::Failed},
        {"exactly the limit", 300000, UpdateStatus::UpdateReady},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        capture.Clear();
        std::unique_ptr<nbx::UpdateService> service = Make();
        ASSERT_TRUE(service);
        EXPECT_EQ(service->GetMaximumDownloadSize(), nbx::UpdateService::kDefaultMaximumDownloadSize);
        service->SetMaximumDownloadSize(c.limit);
        EXPECT_EQ(CheckAndWait(*service), c.status);
        const bool failed = c.status == UpdateStatus::Failed;
        EXPECT_EQ(nbtest::FileExists(PendingPath(0)), !failed);
        const std::string line = "UpdateService(/nbpromo/json/1): The download is larger than the limit of " +
                                 std::to_string(c.limit) + " bytes; it is not kept.";
        const auto messages = capture.Messages();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), line), failed ? 1 : 0);
        if (!failed)
            service->Reject();
    }
}

TEST_F(UpdateServiceTest, AHashInEitherCaseMatches)
{
    const std::string body = "package bytes";
    for (const bool upper : {true, false})
    {
        const std::string hash =
            upper ? nbtest::Sha1Text(body) : nbprv::Util::ToLower(nbtest::Sha1Text(body));
        server.SetResponse(kPath, {200, {{"package-version", "1"}, {"PACKAGE-HASH", hash}}, body});
        std::unique_ptr<nbx::UpdateService> service = Make();
        EXPECT_EQ(CheckAndWait(*service), UpdateStatus::UpdateReady) << upper;
        service->Reject();
        EXPECT_EQ(service->GetRevision(), 0);
        EXPECT_FALSE(nbtest::FileExists(PendingPath(0)));
    }
    // A rejected revision is asked for again.
    EXPECT_EQ(server.RequestsTo(kPath).back().target, "/nbpromo/json/1?app_id=app&package_id=0");
}

TEST_F(UpdateServiceTest, TwoChecksWhileWorkingSendOneRequest)
{
    Response slow = Offer("slow body", "1");
    slow.delayMs = 300;
    server.SetResponse(kPath, slow);
    StatusLog log;
    std::unique_ptr<nbx::UpdateService> service = Make();
    log.Attach(*service);
    service->Check();
    service->Check();
    EXPECT_EQ(service->GetStatus(), UpdateStatus::Working);
    EXPECT_EQ(CheckAndWait(*service), UpdateStatus::UpdateReady);
    EXPECT_EQ(server.CountRequests(kPath), 1u);
    EXPECT_EQ(log.Get(2),
              (std::vector<UpdateStatus::Type>{UpdateStatus::Working, UpdateStatus::UpdateReady}));
}

TEST_F(UpdateServiceTest, AVerifiedDownloadSurvivesARestartAndOthersAreDeleted)
{
    const std::string body = "kept across a restart";
    server.SetResponse(kPath, Offer(body, "4"));
    {
        std::unique_ptr<nbx::UpdateService> service = Make();
        ASSERT_EQ(CheckAndWait(*service), UpdateStatus::UpdateReady);
    }
    server.RemoveResponse(kPath);
    {
        std::unique_ptr<nbx::UpdateService> service = Make();
        EXPECT_TRUE(nbtest::FileExists(PendingPath(0)));
        // Verified again from the file, without a download.
        EXPECT_EQ(CheckAndWait(*service), UpdateStatus::UpdateReady);
        EXPECT_EQ(server.CountRequests(kPath), 1u);
        EXPECT_EQ(service->GetPendingRevision(), 4);
        service->Reject();
    }
    // Any other status at start deletes the left-over file of the current revision.
    ASSERT_TRUE(nbtest::WriteFile(PendingPath(0), body));
    std::unique_ptr<nbx::UpdateService> service = Make();
    EXPECT_FALSE(nbtest::FileExists(PendingPath(0)));
}

TEST_F(UpdateServiceTest, TheRequestCarriesTheClientAndRevisionAmongTheAddressParameters)
{
    std::unique_ptr<nbx::UpdateService> service = Make("?zeta=1&app_id=old&alpha=x%20y", "new");
    ASSERT_TRUE(service);
    EXPECT_EQ(service->GetClientId(), "new");
    EXPECT_EQ(service->ComposeRequestUri().GetResource().ToString(),
              "/nbpromo/json/1?alpha=x%20y&app_id=new&package_id=0&zeta=1");

    // Without "package_id" the stored revision counts; with it, the address's.
    settings->GetCategory("PromoClient.UpdateService(\"PromoClient.Config\").")->SetInt("Revision", 5);
    EXPECT_EQ(Make("?app_id=app")->GetRevision(), 5);
    EXPECT_EQ(Make("?app_id=app&package_id=2")->GetRevision(), 2);
    EXPECT_EQ(Make("?app_id=app&package_id=junk")->GetRevision(), 5);

    capture.Clear();
    EXPECT_FALSE(Make("?package_id=0"));
    EXPECT_EQ(
        capture.Messages(),
        std::vector<std::string>{"UpdateService(/nbpromo/json/1): Failed to create. Client ID is missing."});
}

TEST_F(UpdateServiceTest, WithoutNetworkACheckEndsOfflineWithoutARequest)
{
    host.connected->store(false);
    StatusLog log;
    std::unique_ptr<nbx::UpdateService> service = Make();
    EXPECT_EQ(service->GetStatus(), UpdateStatus::Offline);
    log.Attach(*service);
    service->Check();
    // Already Offline: no change to report.
    EXPECT_TRUE(log.Get().empty());
    host.connected->store(true);
    server.SetResponse(kPath, {200, {}, ""});
    EXPECT_EQ(CheckAndWait(*service), UpdateStatus::Idle);
    host.connected->store(false);
    service->Check();
    EXPECT_EQ(service->GetStatus(), UpdateStatus::Offline);
    EXPECT_EQ(server.CountRequests(kPath), 1u);
}

TEST_F(UpdateServiceTest, CancellingOrDestroyingDuringATransferStopsIt)
{
    Response slow = Offer("never used", "1");
    slow.delayMs = 5000;
    server.SetResponse(kPath, slow);
    {
        std::unique_ptr<nbx::UpdateService> service = Make();
        service->Check();
        ASSERT_TRUE(server.WaitForRequests(kPath, 1));
        service->Cancel();
        EXPECT_EQ(service->GetStatus(), UpdateStatus::Idle);
        EXPECT_FALSE(nbtest::FileExists(PendingPath(0)));
    }
    StatusLog log;
    const auto start = std::chrono::steady_clock::now();
    {
        std::unique_ptr<nbx::UpdateService> service = Make();
        log.Attach(*service);
        service->Check();
        ASSERT_TRUE(server.WaitForRequests(kPath, 2));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
    EXPECT_EQ(log.Get(), std::vector<UpdateStatus::Type>{UpdateStatus::Working});
}
