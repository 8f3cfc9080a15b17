/*
 * Runs the promotion client against a local HTTP server and checks which configuration and package
 * it uses, downloads, stages, installs and stores. Tests write shipped files into the application
 * folder, let the server offer newer ones and then look at four places: the captured log, the
 * requests received, the cache folder and the settings database. A client made by Client::Create
 * starts its checks itself; one made by PromoClient::Create needs UseSettings first, and the test
 * starts its checks with Refresh, UpdateConfig or UpdatePackage. Checks run in the background, so
 * tests wait for a log message, a request or a status before they compare results.
 */
#include "Plugin/promo/CrossPromotion/PromoClient.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "Plugin/kernel/Platform/Dispatch.h"
#include "Plugin/promo/Client.h"
#include "Plugin/promo/CrossPromotion/PromoConfig.h"
#include "Plugin/promo/CrossPromotion/PromoPackage.h"
#include "Plugin/promo/Reporting/Reporting.h"
#include "Plugin/promo/Tests/PromoTestServer.h"
#include "Plugin/promo/Tests/PromoTestsSupport.h"
#include "Plugin/promo/Tests/UpdateTestsSupport.h"
#include "Plugin/promo/Tests/ZipTestsSupport.h"
#include "Plugin/promo/Tests/ZlibInflate.h"
#include "Plugin/promo/Utilities/UserSettings.h"

namespace
{
using nbx::UpdateStatus;
using Files = std::map<std::string, std::string>;

constexpr const char* kConfigPath = "/nbpromo/json/1";
constexpr const char* kPackagePath = "/nbpromo/resources/1";
// The shipped configurations' update address: a refused local port, so a check there fails
// at once instead of waiting on a name lookup the machine's resolver may take seconds over.
const std::string kUnreachable = nbtest::PromoTestHost::kClosedAddress;
// Prefix of the settings rows in the database; category and key follow it. Category "PromoClient"
// with key "Config.NextUri" is therefore read as Row("PromoClient.Config.NextUri").
const std::string kRows = "custom.NimboPromo.UserSettings.Plain.Category..";

// Changes the working folder for the scope.
class ScopedWorkingFolder
{
public:
    // The previous folder is recorded in the initialiser, before the body changes it. The new
    // folder is created first because current_path throws for one that does not exist.
    explicit ScopedWorkingFolder(const std::string& folder) : m_Previous(std::filesystem::current_path())
    {
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    // The working folder belongs to the whole process. Restoring it in the destructor also covers
    // a test that returns early from a failed ASSERT.
    ~ScopedWorkingFolder() { std::filesystem::current_path(m_Previous); }

private:
    std::filesystem::path m_Previous;
};

// This process's resident memory in bytes: "VmRSS" now, "VmHWM" its peak.
uint64_t ResidentBytes(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // Compares the key together with its colon, so a longer key with the same beginning does not
    // match. The kernel gives the value in kB: "VmRSS:   2048 kB" is read as 2048, since stoull
    // skips the blanks and stops at the unit, and returned as 2097152.
    while (std::getline(status, line))
        if (line.compare(0, key.size() + 1, key + ":") == 0)
            return std::stoull(line.substr(key.size() + 1)) * 1024;
    // Reached when the file cannot be read or the key is not in it.
    return 0;
}

// Starts a new peak: the kernel sets VmHWM back to the present resident size.
bool ResetResidentPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // The flush sends the write to the kernel now, so a refusal shows in the result and is not
    // lost when the stream closes.
    return static_cast<bool>(clear.flush());
}

class PromoClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server starts first because the two service addresses are built from its own.
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(nbx::PromoClient::SetServiceAddress(server.Url("/")));
        ASSERT_TRUE(nbx::Reporting::SetServiceAddress(server.Url("/stats")));
        host.SetApplicationFolder(app);
        std::filesystem::create_directories(app);
    }
    void TearDown() override
    {
        // The library's client goes before the settings and addresses are reset, so that it does
        // not run on with half of them replaced. Clients held in a test's local variables are
        // already gone at this point.
        nbx::Client::Destroy();
        nbx::SetUserSettings(nullptr);
        nbx::PromoClient::ReadServiceAddressFromEnvironment();
        nbx::Reporting::ReadServiceAddressFromEnvironment();
    }

    // User settings of our own, for clients made without the library's client.
    void UseSettings()
    {
        // Kept in the member as well as set globally, so that tests can write rows directly, for
        // example to plant a stale address before a client exists.
        settings = nbx::UserSettings::CreateDefault();
        ASSERT_TRUE(settings);
        nbx::SetUserSettings(settings);
    }

    // The element id acts as a marker: "shipped" or "downloaded" read back from GetRotorElements
    // tells which document the client is using.
    std::string ConfigText(const std::string& element, const std::string& updateUrl) const
    {
        return nbtest::WrapDocument(
            "{\"app_id\":\"app\",\"rotor_categories\":[],\"rotor_elements\":[{\"id\":\"" + element +
            "\"}],\"update_url\":\"" + updateUrl + "\"}");
    }
    // A package zip of revision id holding the files and one text resource.
    static std::string PackageBytes(int id, const Files& files, const std::string& updateUrl = "")
    {
        // The manifest's digests are computed from the same map that fills the zip, so a package
        // built here agrees with itself. Tests that need a mismatch build their zip by hand.
        nbtest::ZipBuilder zip;
        zip.Add("manifest.json",
                nbtest::WrapDocument(nbtest::ManifestContent(
                    "app", id, files, {nbtest::TextResourceJson("text.title", id, "Revision")}, updateUrl)),
                true);
        for (const auto& [name, data] : files)
            zip.Add(name, data, true);
        return zip.Build();
    }
    void ShipConfig(const std::string& folder, const std::string& element, const std::string& updateUrl) const
    {
        nbtest::WriteBytes(folder + "/xpromo-app.json", ConfigText(element, updateUrl));
    }
    static void ShipPackage(const std::string& folder, const std::string& bytes)
    {
        nbtest::WriteBytes(folder + "/xpromo-app.zip", bytes);
    }
    // The version and hash headers are what announces an update; an answer without them counts as
    // nothing newer. The hash is taken from the body as given, so even a deliberately broken body
    // arrives as an intact download.
    void Offer(const std::string& path, const std::string& body, int version)
    {
        server.SetResponse(
            path, {200,
                   {{"Package-Version", std::to_string(version)}, {"Package-Hash", nbtest::Sha1Text(body)}},
                   body});
    }
    std::string Row(const std::string& name) const
    {
        return nbtest::DatabaseValue(host.folder + "/data/.nimbo_promo_db", kRows + name);
    }
    std::string Cache(const std::string& name) const { return host.folder + "/cache/" + name; }
    // Compares the whole message. Clear the capture before a step whose message an earlier step
    // may have logged already.
    bool Logged(const std::string& message) const
    {
        const std::vector<std::string> messages = capture.Messages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }
    bool WaitLogged(const std::string& message) const
    {
        return nbtest::WaitFor([&] { return Logged(message); });
    }
    // The first message that starts with prefix; empty when none.
    std::string LoggedStartingWith(const std::string& prefix) const
    {
        for (const std::string& message : capture.Messages())
            if (message.compare(0, prefix.size(), prefix) == 0)
                return message;
        return {};
    }
    bool LoggedEnding(const std::string& suffix) const
    {
        // The length is compared first because the subtraction in the unsigned size would wrap for
        // a message shorter than the suffix.
        for (const std::string& message : capture.Messages())
            if (message.size() >= suffix.size() &&
                message.compare(message.size() - suffix.size(), suffix.size(), suffix) == 0)
                return true;
        return false;
    }
    // Waits until both services rest (neither Working).
    static bool WaitResting(nbx::PromoClient& client)
    {
        // Looks at the present status alone, so it cannot tell a finished check from one that has
        // not begun. Where that matters, wait for the request at the server first.
        return nbtest::WaitFor(
            [&]
            {
                return client.GetConfigStatus() != UpdateStatus::Working &&
                       client.GetPackageStatus() != UpdateStatus::Working;
            });
    }

    nbtest::PromoTestHost host;
    nbtest::ScopedHost registered{&host};
    nbtest::LogCapture capture;
    nbtest::PromoTestServer server;
    std::shared_ptr<nbx::UserSettings> settings;
    // Built from host.folder, so it has to stay declared after host.
    const std::string app = host.folder + "/app";
};
} // namespace

TEST_F(PromoClientTest, ShippedFilesGiveAContextAndTheFirstChecksAskForRevisionZero)
{
    UseSettings();
    EXPECT_FALSE(nbx::PromoClient::Create(""));
    EXPECT_FALSE(nbx::PromoClient::Create(nullptr));
    // A refused identifier leaves the log untouched: the refusal comes before the message that
    // announces creation.
    EXPECT_TRUE(capture.Messages().empty());

    ShipConfig(app, "shipped", "http://elsewhere.example/nbpromo/json/1?app_id=app&package_id=9");
    ShipPackage(app, PackageBytes(1, {{"a.txt", "a"}}));
    std::shared_ptr<nbx::PromoClient> client = nbx::PromoClient::Create("app");
    ASSERT_TRUE(client);
    {
        // The block releases the context before the checks start, since a held context keeps
        // updates from being installed.
        std::shared_ptr<const nbx::PromoContext> context = client->GetContext();
        ASSERT_TRUE(context);
        EXPECT_EQ(context->GetConfig()->GetRotorElements().at(0).id, "shipped");
        EXPECT_EQ(context->GetPackage()->GetManifest()->GetPackageId(), 1);
        ASSERT_NE(context->GetResources(), nullptr);
        EXPECT_EQ(context->GetResources()->size(), 1u);
    }
    EXPECT_TRUE(
        nbtest::ContainsInOrder(capture.Messages(), {"PromoClient: Creating...", "PromoClient: Created."}));
    // The shipped configuration's own address is not taken on a first start.
    EXPECT_EQ(Row("PromoClient.Config.NextUri"), "<none>");

    // Starts both checks. Each has its own path and status, so they are awaited and compared
    // separately.
    client->Refresh();
    ASSERT_TRUE(server.WaitForRequests(kConfigPath, 1));
    ASSERT_TRUE(server.WaitForRequests(kPackagePath, 1));
    EXPECT_TRUE(WaitResting(*client));
    EXPECT_EQ(server.RequestsTo(kConfigPath)[0].target, "/nbpromo/json/1?app_id=app&package_id=0");
    EXPECT_EQ(server.RequestsTo(kPackagePath)[0].target, "/nbpromo/resources/1?app_id=app&package_id=0");
    // Nothing newer (the server answers 404 without the headers): both rest Idle, nothing to install.
    EXPECT_EQ(client->GetConfigStatus(), UpdateStatus::Idle);
    EXPECT_EQ(client->GetPackageStatus(), UpdateStatus::Idle);
    client->Finalize();
    EXPECT_TRUE(nbtest::ContainsInOrder(capture.Messages(),
                                        {"PromoClient: Finalizing...", "PromoClient: Finalized."}));
}

TEST_F(PromoClientTest, ShippedFilesAreFoundInTheirOrder)
{
    UseSettings();
    const std::string current = host.folder + "/current";
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> configs; // folder, element
        std::vector<std::pair<std::string, int>> packages; // folder, revision ("dir" = NimboPromo folder)
        std::string element;
        int revision;
    };
    // The two kinds of file search in opposite order. When both folders hold both files, the
    // configuration comes from the application folder ("app") and the package from the working
    // folder (revision 3). Elements and revisions differ by folder, so the values read back
    // identify the source.
    const Case cases[] = {
        {"both in the application folder", {{"app", "app"}}, {{"app", 4}}, "app", 4},
        {"only in the working folder", {{"current", "current"}}, {{"current", 3}}, "current", 3},
        {"configuration: application folder first; package: working folder first",
         {{"app", "app"}, {"current", "current"}},
         {{"app", 4}, {"current", 3}},
         "app",
         3},
        {"package as a folder among the shipped files", {{"app", "app"}}, {{"dir", 5}}, "app", 5},
        {"a zip wins over the folder", {{"app", "app"}}, {{"dir", 5}, {"app", 4}}, "app", 4},
    };
    for (const Case& c : cases)
    {
        // Both folders are cleared for each case; a zip left from the previous one would win over
        // the folder the next case sets up.
        std::filesystem::remove_all(app);
        std::filesystem::remove_all(current);
        std::filesystem::create_directories(app);
        for (const auto& [folder, element] : c.configs)
            ShipConfig(folder == "app" ? app : current, element, kUnreachable);
        for (const auto& [folder, revision] : c.packages)
        {
            if (folder == "dir")
            {
                const std::string dir = app + "/NimboPromo";
                nbtest::WriteBytes(dir + "/a.txt", "a");
                nbtest::WriteBytes(dir + "/manifest.json", nbtest::WrapDocument(nbtest::ManifestContent(
                                                               "app", revision, {{"a.txt", "a"}})));
            }
            else
                ShipPackage(folder == "app" ? app : current, PackageBytes(revision, {{"a.txt", "a"}}));
        }
        // Declared before the client and left at the end of the round, so the process is out of
        // this folder before the next round removes it.
        ScopedWorkingFolder working(current);
        std::shared_ptr<nbx::PromoClient> client = nbx::PromoClient::Create("app");
        ASSERT_TRUE(client) << c.name;
        std::shared_ptr<const nbx::PromoContext> context = client->GetContext();
        ASSERT_TRUE(context) << c.name;
        EXPECT_EQ(context->GetConfig()->GetRotorElements().at(0).id, c.element) << c.name;
        EXPECT_EQ(context->GetPackage()->GetManifest()->GetPackageId(), c.revision) << c.name;
    }
}

TEST_F(PromoClientTest, ANewerPackageIsStagedInstalledAndItsTimeReported)
{
    ShipConfig(app, "shipped", kUnreachable);
    ShipPackage(app, PackageBytes(1, {{"a.txt", "old a"}, {"b.txt", "b"}}));
    const std::string next = server.Url("/nbpromo/resources/1?app_id=app&package_id=2");
    // The download lists a.txt and sub/c.txt but not b.txt. The shipped b.txt still has to be
    // there after the update, because the new package is merged with the one in use.
    const std::string download = PackageBytes(2, {{"a.txt", "new a"}, {"sub/c.txt", "c"}}, next);
    Offer(kPackagePath, download, 2);

    nbx::Client* client = nbx::Client::Create("app", "en");
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(WaitLogged("PromoClient: Package updated."));
    EXPECT_EQ(server.RequestsTo(kPackagePath).at(0).target, "/nbpromo/resources/1?app_id=app&package_id=0");

    const std::string installed = Cache("NimboPromo");
    // Four files on disk but three in GetFiles below: manifest.json describes the package and is
    // not one of its listed files.
    EXPECT_EQ(nbtest::ListFiles(installed),
              (std::vector<std::string>{"a.txt", "b.txt", "manifest.json", "sub/c.txt"}));
    EXPECT_EQ(nbtest::ReadBytes(installed + "/a.txt"), "new a");
    EXPECT_EQ(nbtest::ReadBytes(installed + "/b.txt"), "b");
    // Installing leaves neither the staging folder nor the downloaded zip behind.
    EXPECT_FALSE(std::filesystem::exists(Cache("NimboPromo.New")));
    EXPECT_FALSE(nbtest::FileExists(Cache("PromoClient.Package.0.update")));
    std::shared_ptr<nbx::PromoPackage> package = client->GetPromoClient()->GetPackage();
    ASSERT_TRUE(package);
    EXPECT_EQ(package->GetManifest()->GetPackageId(), 2);
    EXPECT_EQ(package->GetFiles().size(), 3u);
    EXPECT_EQ(Row("PromoClient.UpdateService(\"PromoClient.Package\")..Revision"), "2");
    EXPECT_EQ(Row("PromoClient.Package.NextUri"), next);

    // The statistics service hears how long the check took.
    ASSERT_TRUE(server.WaitForRequests("/stats", 1));
    // The statistics body is compressed, so it is inflated before searching. The searched text
    // stops where the measured time begins, because that value differs from run to run.
    const std::string batch = nbtest::InflateZlib(server.RequestsTo("/stats").at(0).body);
    EXPECT_NE(
        batch.find("{\"event\":\"UpdateTime.UpdateReady\",\"location\":\"CrossPromo\",\"object\":\"Package\","
                   "\"eventdata\":\""),
        std::string::npos)
        << batch;

    // The next start opens the installed package; the service then announces nothing newer.
    nbx::Client::Destroy();
    // Drops the first start's messages; otherwise the last check, that no package was updated,
    // would find the old one.
    capture.Clear();
    client = nbx::Client::Create("app", "en");
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(Logged("PromoClient: Installed package (revision 2) loaded."));
    EXPECT_TRUE(WaitResting(*client->GetPromoClient()));
    // The address stored from the installed manifest is asked now, with package_id=2. The server
    // still offers version 2, which equals the stored revision, so nothing is downloaded.
    EXPECT_EQ(server.RequestsTo(kPackagePath).back().target, "/nbpromo/resources/1?app_id=app&package_id=2");
    EXPECT_EQ(client->GetPromoClient()->GetPackageStatus(), UpdateStatus::Idle);
    EXPECT_FALSE(Logged("PromoClient: Package updated."));
}

TEST_F(PromoClientTest, UpdatesWaitForTheLastReaderAndInstallAtItsRelease)
{
    UseSettings();
    ShipConfig(app, "shipped", kUnreachable);
    ShipPackage(app, PackageBytes(1, {{"a.txt", "old a"}}));
    const std::string newConfig =
        ConfigText("downloaded", server.Url("/nbpromo/json/1?app_id=app&package_id=1"));
    Offer(kConfigPath, newConfig, 1);
    Offer(kPackagePath, PackageBytes(2, {{"a.txt", "new a"}}), 2);

    std::shared_ptr<nbx::PromoClient> client = nbx::PromoClient::Create("app");
    ASSERT_TRUE(client);
    int configNotices = 0;
    int contextNotices = 0;
    // Listeners are registered under the address of this variable; its value plays no part.
    const int key = 0;
    client->AddConfigListener(&key, [&] { ++configNotices; });
    client->AddContextListener(&key, [&] { ++contextNotices; });

    // Held on purpose: as long as one reader has the context, finished downloads wait.
    std::shared_ptr<const nbx::PromoContext> reader = client->GetContext();
    ASSERT_TRUE(reader);
    client->Refresh();
    // Two downloads and their checks: a loaded machine can take longer than the default wait.
    ASSERT_TRUE(nbtest::WaitFor(
        [&] { return client->IsPackageStaged() && client->GetConfigStatus() == UpdateStatus::UpdateReady; },
        30000));
    // Staged, not installed: the reader still sees what it had.
    EXPECT_TRUE(nbtest::FileExists(Cache("NimboPromo.New/manifest.json")));
    EXPECT_EQ(nbtest::ReadBytes(Cache("NimboPromo.New/a.txt")), "new a");
    EXPECT_FALSE(std::filesystem::exists(Cache("NimboPromo")));
    EXPECT_EQ(client->GetPackageStatus(), UpdateStatus::UpdateReady);
    EXPECT_FALSE(Logged("PromoClient: Configuration updated."));
    EXPECT_FALSE(Logged("PromoClient: Package updated."));
    EXPECT_EQ(reader->GetConfig()->GetRotorElements().at(0).id, "shipped");
    EXPECT_EQ(configNotices, 0);

    // A second reader shares the handed-out context; letting it go installs nothing.
    std::shared_ptr<const nbx::PromoContext> second = client->GetContext();
    // Both readers have the same object, so the release of one is not the end of the context.
    EXPECT_EQ(second.get(), reader.get());
    second.reset();
    EXPECT_FALSE(Logged("PromoClient: Configuration updated."));

    // The messages are checked straight after this line without waiting: the last release installs
    // both updates before it returns.
    reader.reset();
    EXPECT_TRUE(Logged("PromoClient: Configuration updated."));
    EXPECT_TRUE(Logged("PromoClient: Package updated."));
    // Two updates went in. Listeners for the context hear of both, listeners for the configuration
    // of one.
    EXPECT_EQ(configNotices, 1);
    EXPECT_EQ(contextNotices, 2);
    std::shared_ptr<const nbx::PromoContext> context = client->GetContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->GetConfig()->GetRotorElements().at(0).id, "downloaded");
    EXPECT_EQ(context->GetPackage()->GetManifest()->GetPackageId(), 2);
    EXPECT_EQ(nbtest::ReadBytes(Cache("NimboPromo/a.txt")), "new a");
    // The configuration is stored as the text that was downloaded, byte for byte, so its checksum
    // can be verified again at the next start.
    EXPECT_EQ(Row("PromoClient.Config"), newConfig);
    EXPECT_EQ(Row("PromoClient.UpdateService(\"PromoClient.Config\")..Revision"), "1");
    EXPECT_EQ(Row("PromoClient.Config.NextUri"), server.Url("/nbpromo/json/1?app_id=app&package_id=1"));

    // Removing a key removes every registration made with it.
    client->AddConfigListener(&key, [&] { ++configNotices; });
    client->RemoveConfigListener(&key);
    client->NotifyConfigListeners();
    EXPECT_EQ(configNotices, 1);
}

TEST_F(PromoClientTest, ACachedPackageThatDoesNotOpenIsEmptiedAndTheShippedOneUsed)
{
    UseSettings();
    ShipConfig(app, "shipped", kUnreachable);
    const std::string shippedNext = "http://promo.example/nbpromo/resources/1?app_id=app&package_id=1";
    ShipPackage(app, PackageBytes(1, {{"a.txt", "a"}}, shippedNext));
    struct Case
    {
        const char* name;
        Files files;
    };
    // The second case has a manifest that parses, but it lists the digest of "original" while
    // a.txt holds "changed", so the package fails at the comparison of its files.
    const Case cases[] = {
        {"no manifest", {{"junk.txt", "junk"}}},
        {"a listed file differs",
         {{"a.txt", "changed"},
          {"manifest.json",
           nbtest::WrapDocument(nbtest::ManifestContent("app", 7, {{"a.txt", "original"}}))}}},
        {"manifest does not parse", {{"manifest.json", "{\"content\":{}}"}}},
    };
    for (const Case& c : cases)
    {
        const std::string installed = Cache("NimboPromo");
        std::filesystem::remove_all(installed);
        for (const auto& [name, data] : c.files)
            nbtest::WriteBytes(installed + "/" + name, data);
        std::shared_ptr<nbx::PromoClient> client = nbx::PromoClient::Create("app");
        ASSERT_TRUE(client) << c.name;
        // The folder itself stays and its content goes. Nothing of the broken package may remain,
        // or a later start would meet it again.
        EXPECT_TRUE(std::filesystem::is_directory(installed)) << c.name;
        EXPECT_TRUE(nbtest::ListFiles(installed).empty()) << c.name;
        ASSERT_TRUE(client->GetPackage()) << c.name;
        EXPECT_EQ(client->GetPackage()->GetManifest()->GetPackageId(), 1) << c.name;
        // The next address follows the package that is actually used, here the shipped manifest's.
        EXPECT_EQ(Row("PromoClient.Package.NextUri"), shippedNext) << c.name;
    }
}

TEST_F(PromoClientTest, AStoredConfigurationThatDoesNotParseFallsBackToTheShippedOne)
{
    UseSettings();
    ShipConfig(app, "shipped", "http://promo.example/nbpromo/json/1?app_id=app&package_id=4");
    // Both rows are planted before the client exists, so it finds them as an earlier run would
    // have left them. The document fails to parse, and the address that went with it has to be
    // dropped too.
    settings->GetCategory("PromoClient")->SetString("Config", "{\"checksum\":\"00\",\"content\":{}}");
    settings->GetCategory("PromoClient")->SetString("Config.NextUri", "http://stale.example/");
    std::shared_ptr<nbx::PromoClient> client = nbx::PromoClient::Create("app");
    ASSERT_TRUE(client->GetConfig());
    EXPECT_EQ(client->GetConfig()->GetRotorElements().at(0).id, "shipped");
    EXPECT_EQ(Row("PromoClient.Config.NextUri"),
              "http://promo.example/nbpromo/json/1?app_id=app&package_id=4");
    // No package anywhere: no context, and the package check goes to the default address.
    EXPECT_FALSE(client->GetContext());
    EXPECT_EQ(Row("PromoClient.Package.NextUri"), server.Url("/nbpromo/resources/1?app_id=app&package_id=0"));
}

TEST_F(PromoClientTest, AFailedCheckElsewhereIsRetriedAtTheDefaultAddressAtMostThreeTimes)
{
    UseSettings();
    ShipConfig(app, "shipped", kUnreachable);
    // The last field makes the server drop the exchange, which ends the check as Failed; a plain
    // 404 would end it as Idle.
    server.SetResponse("/elsewhere/json/1", {200, {}, "", 0, true});
    server.SetResponse(kConfigPath, {200, {}, "", 0, true});
    std::shared_ptr<nbx::PromoClient> client = nbx::PromoClient::Create("app");
    const std::string elsewhere = server.Url("/elsewhere/json/1?app_id=app&package_id=0");
    const std::string fallback = server.Url("/nbpromo/json/1?app_id=app&package_id=0");
    // Requests to the default address after rounds 1 to 4 are 1, 2, 3 and 3: the fourth failure
    // elsewhere finds the three retries used up.
    for (size_t round = 1; round <= 4; ++round)
    {
        // Handling a failure moves the stored address to the default one, so each round has to put
        // the other address back.
        settings->GetCategory("PromoClient")->SetString("Config.NextUri", elsewhere.c_str());
        client->UpdateConfig();
        ASSERT_TRUE(server.WaitForRequests("/elsewhere/json/1", round));
        // The retry runs from the main-thread queue, here this thread.
        const size_t expected = std::min<size_t>(round, 3);
        ASSERT_TRUE(nbtest::WaitFor(
            [&]
            {
                // Running the queue inside the condition is necessary: this thread is the main
                // thread here, and a queued retry would wait for ever if the test merely slept.
                nbprv::Internal::ProcessDispatchQueue();
                return server.CountRequests(kConfigPath) >= expected &&
                       client->GetConfigStatus() == UpdateStatus::Failed;
            }))
            << round;
        // The status reads Failed from the round before until this round's failure is handled;
        // its handling ends by pointing the next check at the default address.
        ASSERT_TRUE(nbtest::WaitFor(
            [&]
            {
                nbprv::Internal::ProcessDispatchQueue();
                return Row("PromoClient.Config.NextUri") == fallback;
            }))
            << round;
        // A failure at the default address is not retried (nor one beyond the limit).
        nbtest::WaitFor(
            [&]
            {
                nbprv::Internal::ProcessDispatchQueue();
                return false;
            },
            150);
        EXPECT_EQ(server.CountRequests(kConfigPath), expected) << round;
    }
    EXPECT_EQ(Row("PromoClient.Config.NextUri"), fallback);
}

TEST_F(PromoClientTest, AnUpdateAddressOfAnotherSchemeIsNotUsed)
{
    UseSettings();
    ShipConfig(app, "shipped", kUnreachable);
    const char* addresses[] = {"file:///etc/passwd", "ftp://promo.example/nbpromo/json/1"};
    const std::string current = server.Url("/nbpromo/json/1?app_id=app&package_id=0");
    // Rises with each address, because the revision stored in the first round would make a second
    // offer of version 1 nothing new.
    int version = 1;
    for (const char* address : addresses)
    {
        settings->GetCategory("PromoClient")->SetString("Config.NextUri", current.c_str());
        std::shared_ptr<nbx::PromoClient> client = nbx::PromoClient::Create("app");
        Offer(kConfigPath, ConfigText("downloaded", address), version);
        capture.Clear();
        client->UpdateConfig();
        // No context is held here, so the configuration is installed as soon as its download is
        // done.
        ASSERT_TRUE(WaitLogged("PromoClient: Configuration updated.")) << address;
        // The document is taken over unchanged, address included. Just the stored next address,
        // the one the following check uses, is kept from changing.
        EXPECT_EQ(client->GetConfig()->GetUpdateUri().ToString(), address);
        EXPECT_EQ(Row("PromoClient.Config.NextUri"), current) << address;
        const std::string ignored = std::string("PromoClient: Ignoring update address \"") + address +
                                    "\" (only http and https are used); keeping \"" + current + "\".";
        EXPECT_TRUE(Logged(ignored)) << address;
        ++version;
    }
}

TEST_F(PromoClientTest, OnlyChecksThatDoNotEndIdleReportTheirTime)
{
    ShipConfig(app, "shipped", kUnreachable);
    ShipPackage(app, PackageBytes(1, {{"a.txt", "a"}}));
    struct Case
    {
        const char* name;
        bool dropConfig;
        bool dropPackage;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"nothing newer", false, false, {}},
        {"configuration check fails",
         true,
         false,
         {"\"event\":\"UpdateTime.Failed\",\"location\":\"CrossPromo\",\"object\":\"Config\""}},
        {"both fail",
         true,
         true,
         {"\"event\":\"UpdateTime.Failed\",\"location\":\"CrossPromo\",\"object\":\"Config\"",
          "\"event\":\"UpdateTime.Failed\",\"location\":\"CrossPromo\",\"object\":\"Package\""}},
    };
    for (const Case& c : cases)
    {
        server.ClearRequests();
        // A 404 without the headers ends the check Idle, which reports nothing; a dropped exchange
        // ends it Failed, which reports a time.
        server.SetResponse(kConfigPath, {c.dropConfig ? 200 : 404, {}, "", 0, c.dropConfig});
        server.SetResponse(kPackagePath, {c.dropPackage ? 200 : 404, {}, "", 0, c.dropPackage});
        nbx::Client* client = nbx::Client::Create("app", "en");
        ASSERT_NE(client, nullptr) << c.name;
        ASSERT_TRUE(server.WaitForRequests(kConfigPath, 1) && server.WaitForRequests(kPackagePath, 1))
            << c.name;
        EXPECT_TRUE(WaitResting(*client->GetPromoClient())) << c.name;
        // Each report is flushed at once, but two may share one batch.
        std::string posted;
        size_t reported = 0;
        const auto collect = [&]
        {
            // Starts from nothing at each call, because the wait calls it repeatedly and adding to
            // the former text would count the same reports again.
            posted.clear();
            for (const auto& request : server.RequestsTo("/stats"))
                posted += nbtest::InflateZlib(request.body);
            reported = 0;
            for (size_t at = posted.find("\"UpdateTime."); at != std::string::npos;
                 at = posted.find("\"UpdateTime.", at + 1))
                ++reported;
            // At least the expected number ends the wait; the exact number is compared later,
            // after late reports had time to arrive.
            return reported >= c.events.size();
        };
        nbtest::WaitFor(collect, 2000);
        // Anything more would come within moments.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        // Collected once more after the pause. For the case without events the wait above ends at
        // once, so this is where an unwanted report would show.
        collect();
        for (const std::string& event : c.events)
            EXPECT_NE(posted.find(event), std::string::npos) << c.name << ": " << posted;
        EXPECT_EQ(reported, c.events.size()) << c.name << ": " << posted;
        EXPECT_EQ(server.CountRequests("/stats") == 0, c.events.empty()) << c.name;
        nbx::Client::Destroy();
    }
}

TEST_F(PromoClientTest, AStoredNextAddressThatIsNotUsableGivesTheDefault)
{
    UseSettings();
    ShipConfig(app, "shipped", kUnreachable);
    std::shared_ptr<nbx::PromoClient> client = nbx::PromoClient::Create("app");
    const std::string fallback = server.Url("/nbpromo/resources/1?app_id=app&package_id=0");
    const struct
    {
        const char* stored;
        std::string expected;
    } cases[] = {
        {"http://promo.example/p?app_id=app&package_id=3", "http://promo.example/p?app_id=app&package_id=3"},
        {"file:///etc/passwd", fallback},
        {"http://a b", fallback},
        {"", fallback},
    };
    for (const auto& c : cases)
    {
        // The same client is asked in each round, so the address is read from the settings at the
        // call and not kept from creation.
        settings->GetCategory("PromoClient")->SetString("Package.NextUri", c.stored);
        EXPECT_EQ(client->GetPackageNextUri().ToString(), c.expected) << c.stored;
    }
    EXPECT_EQ(client->GetDefaultConfigUri().ToString(),
              server.Url("/nbpromo/json/1?app_id=app&package_id=0"));
}

TEST_F(PromoClientTest, HostilePackagesUnpackWithinTheLimitsAndLoseNothingInstalled)
{
    // Limits small enough for the test; the bombs are made here, a few hundred kilobytes each.
    nbx::UnpackLimits limits;
    // In the numbers of the messages below: 16777216 bytes for an entry and for the whole package,
    // 1048576 for the manifest.
    limits.maximumEntrySize = 16u << 20;
    limits.maximumManifestSize = 1u << 20;
    limits.maximumPackageSize = 16u << 20;
    // Declared before the client, so the client is destroyed while these limits still hold.
    nbtest::ScopedUnpackLimits scoped(limits);
    UseSettings();
    ShipConfig(app, "shipped", kUnreachable);
    ShipPackage(app, PackageBytes(1, {{"a.txt", "one"}}));
    std::shared_ptr<nbx::PromoClient> client = nbx::PromoClient::Create("app");
    ASSERT_TRUE(client);

    const std::string installed = Cache("NimboPromo");
    // One compressed stream that inflates to 1 GiB, shared by several cases that declare different
    // sizes for it.
    const std::string gigabyte = nbtest::RawDeflateFill(1ull << 30);
    // Forty digits, so the manifest accepts it and the package gets as far as its entries; it is
    // not meant to match the content.
    const std::string garbageDigest(40, 'A');
    // A package zip of revision id whose manifest lists a.txt and the files given by name and
    // digest; extra entries follow as they are.
    using Listed = std::vector<std::pair<std::string, std::string>>;
    auto package = [](int id, const std::string& a, const Listed& listed, const std::string& extra)
    {
        std::string content = nbtest::ManifestContent("app", id, {{"a.txt", a}});
        // The 9 is the length of "\"files\":[", so the element lands just inside the bracket. Its
        // trailing comma is correct because a.txt's element follows in each package made here.
        for (const auto& [name, digest] : listed)
            content.replace(content.find("\"files\":[") + 9, 0,
                            "{\"filename\":\"" + name + "\",\"checksum\":\"" + digest + "\"},");
        nbtest::ZipBuilder zip;
        zip.Add("manifest.json", nbtest::WrapDocument(content), true).Add("a.txt", a, true).AddRaw(extra);
        return zip.Build();
    };
    int revision = 1;
    // Offers body as the next revision and runs one package check to its end: the peak of
    // resident memory above the start, in bytes.
    auto check = [&](const std::string& body, const std::string& outcome) -> uint64_t
    {
        // The order matters: messages are cleared before the check that will log new ones, and the
        // peak is reset before the starting size is read, so earlier cases do not count.
        capture.Clear();
        Offer(kPackagePath, body, ++revision);
        EXPECT_TRUE(ResetResidentPeak());
        const uint64_t start = ResidentBytes("VmRSS");
        client->UpdatePackage();
        // Matches by prefix because the staging failure goes on with a detail the cases do not
        // fix. On a timeout the messages are added to the failure, shortened to 300 characters.
        const bool ended = nbtest::WaitFor([&] { return !LoggedStartingWith(outcome).empty(); }, 30000);
        EXPECT_TRUE(ended) << outcome;
        if (!ended)
            for (const std::string& m : capture.Messages())
                ADD_FAILURE() << m.substr(0, 300);
        const uint64_t peak = ResidentBytes("VmHWM");
        // Resident memory can also shrink; the guard keeps the unsigned difference from wrapping
        // to a huge number.
        return peak > start ? peak - start : 0;
    };

    // What an ordinary update costs, without a bomb: the margin above the limit.
    const uint64_t margin = check(package(2, "two", {}, ""), "PromoClient: Package updated.");
    ASSERT_EQ(nbtest::ReadBytes(installed + "/a.txt"), "two");

    const std::string eightMegabytes(8u << 20, '\0');
    const std::string eightDigest = nbtest::Sha1Hex(eightMegabytes);
    const std::string eightDeflated = nbtest::RawDeflate(eightMegabytes);
    // The longest name that the 16-bit length field of a zip entry can hold, far beyond what a
    // file system takes as one name.
    const std::string longName(65535, 'n');
    struct Case
    {
        const char* name;
        std::function<std::string(int id)> body;
        std::string outcome; // the message that ends the check
        std::string error;   // the end of an error message it logs
        std::string a;       // a.txt once the check is over
    };
    // The order of the cases matters. The first one installs "three", and the later ones expect
    // exactly that content because none of them may replace it.
    const Case cases[] = {
        // Installed without the entry: only listed files are.
        {"an unlisted entry of 1 GiB",
         [&](int id)
         { return package(id, "three", {}, nbtest::DeflatedEntry("bomb.bin", gigabyte, 1u << 30)); },
         "PromoClient: Package updated.", "", "three"},
        // Each of these downloads is no valid package: what is installed is staged again.
        {"a listed entry declaring 1 GiB",
         [&](int id)
         {
             // Refused by the declared size: 1u << 30 is 1073741824, above the entry limit.
             return package(id, "four", {{"bomb.bin", garbageDigest}},
                            nbtest::DeflatedEntry("bomb.bin", gigabyte, 1u << 30));
         },
         "PromoClient: Package updated.",
         "\"bomb.bin\" unpacks to 1073741824 bytes, more than the limit of 16777216.", "three"},
        {"a listed entry inflating past its declared size",
         [&](int id)
         {
             // The declared 1048576 bytes are within the limit, so this entry is opened; inflating
             // has to stop when the data goes past its own declaration.
             return package(id, "four", {{"bomb.bin", garbageDigest}},
                            nbtest::DeflatedEntry("bomb.bin", gigabyte, 1u << 20));
         },
         "PromoClient: Package updated.", "\"bomb.bin\" holds more than its declared 1048576 bytes.",
         "three"},
        {"a manifest of 512 MiB of spaces",
         [&](int)
         {
             return nbtest::ZipBuilder()
                 .AddRaw(nbtest::DeflatedEntry("manifest.json", nbtest::RawDeflateFill(512u << 20, ' '),
                                               512u << 20))
                 .Add("a.txt", "four")
                 .Build();
         },
         "PromoClient: Package updated.",
         "\"manifest.json\" unpacks to 536870912 bytes, more than the limit of 16777216.", "three"},
        {"a manifest of 4 MiB of spaces",
         [&](int)
         {
             // 4 MiB lies between the two limits: below the 16777216 for an entry, so it unpacks,
             // and above the 1048576 for a manifest, so it is refused afterwards.
             return nbtest::ZipBuilder()
                 .AddRaw(
                     nbtest::DeflatedEntry("manifest.json", nbtest::RawDeflateFill(4u << 20, ' '), 4u << 20))
                 .Add("a.txt", "four")
                 .Build();
         },
         "PromoClient: Package updated.",
         "PromoPackage: Resource manifest is larger than the limit of 1048576 bytes.", "three"},
        {"a zip that ends early",
         [&](int id)
         {
             const std::string whole = package(id, "four", {}, "");
             return whole.substr(0, whole.size() / 2);
         },
         "PromoClient: Package updated.", "PromoPackage: Failed to find resource manifest.", "three"},
        {"an entry name held twice",
         [&](int id) { return package(id, "four", {}, nbtest::LocalHeader("a.txt", 0, 0, 5, 5) + "other"); },
         "PromoClient: Package updated.", "holds \"a.txt\" more than once.", "three"},
        // Its check stops at the package limit, before any staging.
        {"listed entries past the package limit",
         [&](int id)
         {
             // Each entry alone is within the entry limit. Together they make 2 x 8388608 =
             // 16777216, exactly the package limit, and the 4 bytes of a.txt take the sum over it.
             return package(id, "four", {{"b.bin", eightDigest}, {"c.bin", eightDigest}},
                            nbtest::DeflatedEntry("b.bin", eightDeflated, 8u << 20) +
                                nbtest::DeflatedEntry("c.bin", eightDeflated, 8u << 20));
         },
         "PromoClient: Package updated.",
         "PromoPackage: The listed files hold more than 16777216 bytes, the limit.", "three"},
        // This verifies, and staging it fails: the installed package stays as it was.
        {"a listed entry name of 64 KiB",
         [&](int id)
         {
             // Digest and content agree here, so verification passes and the failure comes later,
             // when a file of that name has to be written.
             return package(id, "four", {{longName, nbtest::Sha1Hex("x")}},
                            nbtest::LocalHeader(longName, 0, 0, 1, 1) + "x");
         },
         "PromoClient: Failed to stage package: ", "", "three"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The manifest's revision is the one offered.
        const uint64_t peak = check(c.body(revision + 1), c.outcome);
        // Unpacking may hold one entry of the largest allowed size beyond what an ordinary update
        // costs. Holding the whole 1 GiB of a stream would exceed this many times over.
        EXPECT_LE(peak, limits.maximumEntrySize + margin) << "peak " << peak << ", margin " << margin;
        if (!c.error.empty())
        {
            EXPECT_TRUE(LoggedEnding(c.error)) << c.error;
        }
        EXPECT_EQ(nbtest::ReadBytes(installed + "/a.txt"), c.a);
        EXPECT_EQ(nbtest::ListFiles(installed), (std::vector<std::string>{"a.txt", "manifest.json"}));
        // Staging cleans up after itself on failure too; a leftover folder could be taken for a
        // finished update.
        EXPECT_FALSE(std::filesystem::exists(Cache("NimboPromo.New")));
        ASSERT_TRUE(client->GetPackage());
        // Compares the installed files with the digests again, so a damaged file would show even
        // if its name is still listed.
        EXPECT_TRUE(client->GetPackage()->Verify());
    }
}

TEST_F(PromoClientTest, AConfigurationLargerThanItsLimitIsNotKept)
{
    UseSettings();
    ShipConfig(app, "shipped", kUnreachable);
    ShipPackage(app, PackageBytes(1, {{"a.txt", "a"}}));
    // The configuration's limit must be the smaller one; otherwise the general download limit
    // would refuse the document first and this test would show nothing about the configuration.
    ASSERT_LT(nbx::PromoClient::kDefaultMaximumConfigSize, nbx::UpdateService::kDefaultMaximumDownloadSize);
    std::string big = ConfigText("downloaded", kUnreachable);
    // The blanks go in after the opening brace, where JSON ignores them. The document keeps its
    // meaning and grows just past the limit, so its size is the sole reason for refusal.
    big.insert(1, nbx::PromoClient::kDefaultMaximumConfigSize, ' ');
    Offer(kConfigPath, big, 1);
    std::shared_ptr<nbx::PromoClient> client = nbx::PromoClient::Create("app");
    ASSERT_TRUE(client);
    client->UpdateConfig();
    ASSERT_TRUE(nbtest::WaitFor([&] { return client->GetConfigStatus() == UpdateStatus::Failed; }));
    EXPECT_TRUE(LoggedEnding("The download is larger than the limit of 2097152 bytes; it is not kept."));
    EXPECT_EQ(client->GetConfig()->GetRotorElements().at(0).id, "shipped");
    EXPECT_FALSE(Logged("PromoClient: Configuration updated."));

    // Within the limit the same document is taken.
    capture.Clear();
    const std::string fits = ConfigText("downloaded", kUnreachable);
    Offer(kConfigPath, fits, 2);
    client->UpdateConfig();
    ASSERT_TRUE(WaitLogged("PromoClient: Configuration updated."));
    EXPECT_EQ(client->GetConfig()->GetRotorElements().at(0).id, "downloaded");
}

TEST_F(PromoClientTest, FilesThatResourcesNameOutsideTheListAreNamedAndNotInstalled)
{
    // What the dashboard opens: image files, the sources of a composite image, font files.
    UseSettings();
    ShipConfig(app, "shipped", kUnreachable);
    ShipPackage(app, PackageBytes(1, {{"a.txt", "a"}}));
    // The red and blue channels both read r.png, which is listed, and green reads g.png, which is
    // not. One warning is expected for the image, about g.png.
    const std::string composite = R"({"width":1,"height":1,"channels":{"r":{"source":"r.png"},)"
                                  R"("g":{"source":"g.png"},"b":{"source":"r.png"}}})";
    const Files listed = {{"comp.json", composite}, {"r.png", "red"}, {"base.ttf", "base"}};
    const std::vector<std::string> resources = {
        R"({"type":"image","id":"image.tile","version":1,"content":"missing.png"})",
        R"({"type":"image","id":"image.comp","version":1,"content":"comp.json"})",
        R"({"type":"font","id":"font.default","version":1,"content":["base.ttf","fallback.ttf"]})",
    };
    // Built by hand because PackageBytes lists whatever it packs, and this package needs entries
    // its manifest does not list.
    nbtest::ZipBuilder zip;
    zip.Add("manifest.json", nbtest::WrapDocument(nbtest::ManifestContent("app", 2, listed, resources)),
            true);
    for (const auto& [name, data] : listed)
        zip.Add(name, data, true);
    // These three are in the zip, so their absence from the installed folder comes from the file
    // list and not from missing data.
    zip.Add("missing.png", "m").Add("g.png", "green").Add("fallback.ttf", "f");
    Offer(kPackagePath, zip.Build(), 2);

    std::shared_ptr<nbx::PromoClient> client = nbx::PromoClient::Create("app");
    ASSERT_TRUE(client);
    client->UpdatePackage();
    ASSERT_TRUE(WaitLogged("PromoClient: Package updated."));
    // a.txt is carried over from the shipped package; the rest are the listed files and the merged
    // manifest.
    EXPECT_EQ(nbtest::ListFiles(Cache("NimboPromo")),
              (std::vector<std::string>{"a.txt", "base.ttf", "comp.json", "manifest.json", "r.png"}));
    std::vector<std::string> warnings;
    // Filtered by kind and function so that other messages do not disturb the comparison of the
    // whole list.
    for (const nbtest::LogRecord& record : capture.Records())
        if (record.kind == 'w' && record.function == "nbx::PromoClient::StagePackageUpdate")
            warnings.push_back(record.message);
    // Sorted because the order in which resources are examined is not part of what is checked. The
    // exact list also shows that r.png and base.ttf, which are listed, cause no warning.
    std::sort(warnings.begin(), warnings.end());
    const std::string tail = ", which the package's file list does not hold; it is not installed.";
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "PromoClient: Resource \"font.default\" names \"fallback.ttf\"" + tail,
                            "PromoClient: Resource \"image.comp\" composes \"g.png\"" + tail,
                            "PromoClient: Resource \"image.tile\" names \"missing.png\"" + tail,
                        }));
}
