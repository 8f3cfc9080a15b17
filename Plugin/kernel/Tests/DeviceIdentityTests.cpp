/*
 * Checks the device identifier and the services the kernel passes on to its host. The fixture
 * registers a fake host over a fresh temporary data folder, so an identifier made in one test is
 * not seen by the next. The fake records URLs, e-mails and alerts before it answers, and it
 * declines them until a test says otherwise. One test is run again in child processes to show that
 * the identifier outlives a process. The kernel's own alerts and dispatched work wait for the
 * dispatch queue, which the tests drain by hand.
 */
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Plugin/kernel/Database/SqliteStore.h"
#include "Plugin/kernel/Network/NetworkStatus.h"
#include "Plugin/kernel/Platform/Dispatch.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"
#include "Plugin/kernel/Utilities/AlertDialog.h"
#include "Plugin/kernel/Utilities/Clock.h"
#include "Plugin/kernel/Utilities/HostServices.h"

extern char** environ;

using namespace nbprv;
namespace fs = std::filesystem;

namespace
{
// A host whose answers the tests set and whose calls they read back.
class ServiceHost : public nbtest::TestHost
{
public:
    nb::string GetUniqueDeviceId() override { return hostId; }
    nb::string GetDeviceString2() override { return "second"; }
    nb::string GetDeviceString3() override { return "third"; }
    // Recorded before answering, so a declined URL is visible to the tests as well.
    bool OpenUrl(const char* url, bool flag) override
    {
        openedUrls.push_back(std::string(url) + (flag ? "|true" : "|false"));
        return opensUrls;
    }
    bool CanComposeEmail() const override { return canCompose; }
    // The recipient may be null here, but not the subject or body: adding a null pointer to a
    // string is undefined.
    bool ComposeEmail(const char* recipient, const char* subject, const char* body) override
    {
        emails.push_back(std::string(recipient ? recipient : "<null>") + "|" + subject + "|" + body);
        return canCompose;
    }
    std::shared_ptr<INetworkStatus> CreateNetworkStatus() override { return status; }
    // The callback runs inside the call, with position 2, before ShowAlert returns. A host that
    // declines does not call it, since showsAlerts is checked first.
    bool ShowAlert(std::function<void(int)> callback, const char* title, const char*, int buttonCount,
                   const char* const*) override
    {
        alerts.push_back(std::string(title ? title : "<null>") + "|" + std::to_string(buttonCount));
        if (showsAlerts && callback)
            callback(2);
        return showsAlerts;
    }

    nb::string hostId;
    bool opensUrls = false;
    bool canCompose = false;
    bool showsAlerts = false;
    std::shared_ptr<INetworkStatus> status;
    std::vector<std::string> openedUrls;
    std::vector<std::string> emails;
    std::vector<std::string> alerts;
};

class FixedStatus : public INetworkStatus
{
public:
    explicit FixedStatus(bool connected) : m_Connected(connected) {}
    bool IsConnected() override { return m_Connected; }

private:
    bool m_Connected;
};

std::string MakeTempFolder()
{
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array rather than a
    // pointer to a literal.
    char pattern[] = "/tmp/nbkernel-device-XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    return pattern;
}

// A missing file gives an empty string, which the polling loop for the opened URL depends on.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// A host on a fresh data folder, registered for the test, with the log kept from the outputs.
class DeviceIdentityTest : public ::testing::Test
{
protected:
    DeviceIdentityTest() : folder(MakeTempFolder()), scope(&host)
    {
        host.SetDataFolder((folder + "/data").c_str());
    }
    ~DeviceIdentityTest() override { fs::remove_all(folder); }

    // Members are built in this order and destroyed in reverse. scope takes the address of host,
    // so host must be declared before it and outlive it.
    std::string folder;
    ServiceHost host;
    nbtest::ScopedHost scope;
    nbtest::LogCapture log;
};

// regex_match tests the whole string, so dashes, lower case and any other length fail.
const std::regex kIdShape("[0-9A-F]{32}");
} // namespace

TEST_F(DeviceIdentityTest, MadeOnceStoredUnderItsKeyAndKeptInGuidMemoryOrder)
{
    const nb::string id = Util::GetUniqueDeviceId();
    // Sixteen bytes give 32 digits. A third field of 0x4ABC lies in memory as BC 4A and prints as
    // "BC4A" in digits 12 to 15, so its version digit is number 14.
    ASSERT_TRUE(std::regex_match(id, kIdShape)) << id;
    // Version 4 sits in the high byte of the GUID's third field, which comes second of its two
    // bytes in memory order: digit 14. The variant bits open the eight trailing bytes: digit 16.
    EXPECT_EQ(id[14], '4') << id;
    // The variant's top two bits are 1 and 0, which leaves 8, 9, A or B as the first digit of that
    // byte.
    EXPECT_NE(std::string("89AB").find(id[16]), std::string::npos) << id;

    EXPECT_EQ(Util::GetUniqueDeviceId(), id);
    std::shared_ptr<SqliteStore> store = SqliteStore::GetDefaultStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->GetString("Kernel", "GetUniqueDeviceId", ""), id);
    store.reset();
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(DeviceIdentityTest, AStoredIdentifierIsReturnedAsItIs)
{
    // This value does not have the shape of a made identifier, which shows that a stored one is
    // neither checked for shape nor replaced.
    SqliteStore::GetDefaultStore()->SetString("Kernel", "GetUniqueDeviceId", "kept-by-an-earlier-run");
    EXPECT_EQ(Util::GetUniqueDeviceId(), "kept-by-an-earlier-run");
}

TEST_F(DeviceIdentityTest, TheStoreWinsOverTheHostWhichCountsOnlyWithoutAStore)
{
    host.hostId = "HOST-ID";
    const nb::string id = Util::GetUniqueDeviceId();
    EXPECT_TRUE(std::regex_match(id, kIdShape)) << id;

    // A data folder below a plain file cannot be created: no store.
    std::ofstream(folder + "/plain") << "x";
    host.SetDataFolder((folder + "/plain/data").c_str());
    EXPECT_EQ(Util::GetUniqueDeviceId(), "HOST-ID");
    // With neither a store nor a host identifier the result is empty; no identifier is made up
    // that could not be kept.
    host.hostId.clear();
    EXPECT_EQ(Util::GetUniqueDeviceId(), "");
}

// Run as a child process by the test below (and on its own, on a folder of its own).
TEST(DeviceIdentityChild, WritesTheIdentifierOfItsDataFolder)
{
    const char* dataFolder = std::getenv("NB_DEVICE_TEST_DATA");
    const char* out = std::getenv("NB_DEVICE_TEST_OUT");
    // own stays empty when the parent names a data folder. The cleanup at the end keys on that, so
    // the folder shared by both children survives the first one.
    const std::string own = dataFolder == nullptr ? MakeTempFolder() : std::string();
    ServiceHost host;
    host.SetDataFolder(dataFolder != nullptr ? dataFolder : (own + "/data").c_str());
    nbtest::ScopedHost scope(&host);
    nbtest::LogCapture log;
    const nb::string id = Util::GetUniqueDeviceId();
    EXPECT_TRUE(std::regex_match(id, kIdShape)) << id;
    if (out != nullptr)
        std::ofstream(out) << id;
    if (!own.empty())
        fs::remove_all(own);
}

TEST_F(DeviceIdentityTest, TheSameIdentifierAfterARestartOfTheProcess)
{
    auto runChild = [this](const std::string& outName)
    {
        const std::string out = folder + "/" + outName;
        std::vector<std::string> environment = {"NB_DEVICE_TEST_DATA=" + folder + "/data",
                                                "NB_DEVICE_TEST_OUT=" + out};
        // Copies the rest of the environment but drops inherited NB_DEVICE_TEST_ entries, 15
        // characters being the length of that prefix, so the two set above are not duplicated.
        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            if (std::strncmp(*entry, "NB_DEVICE_TEST_", 15) != 0)
                environment.push_back(*entry);
        }
        // The pointers are taken after the vector is complete; further growth would move the
        // strings and leave the pointers dangling.
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = fs::read_symlink("/proc/self/exe").string();
        // This must match the child test's name. If it did not, no file would be written and the
        // shape check on the first result would fail.
        std::string filter = "--gtest_filter=DeviceIdentityChild.WritesTheIdentifierOfItsDataFolder";
        char* argv[] = {program.data(), filter.data(), nullptr};
        pid_t child = 0;
        EXPECT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return ReadText(out);
    };
    const std::string first = runChild("first");
    ASSERT_TRUE(std::regex_match(first, kIdShape)) << first;
    EXPECT_EQ(runChild("second"), first);
    EXPECT_EQ(Util::GetUniqueDeviceId(), first); // and this process reads the same
}

TEST(HostServicesTest, WithoutAHostTheHostServicesSayNo)
{
    nbtest::ScopedHost none(nullptr);
    nbtest::LogCapture log;
    bool called = false;
    EXPECT_FALSE(Util::OpenUrl("https://example.com", false));
    EXPECT_FALSE(Util::CanComposeEmail());
    EXPECT_FALSE(Util::ComposeEmail("a@b.c", "s", "b"));
    EXPECT_FALSE(Util::ShowAlert([&](int) { called = true; }, "t", "m", "ok"));
    EXPECT_FALSE(called);
    EXPECT_EQ(Util::GetDeviceString2(), "");
    EXPECT_EQ(Util::GetDeviceString3(), "");
    // The kernel's own status still answers.
    std::shared_ptr<INetworkStatus> status = Win32::NetworkStatus::Create();
    ASSERT_TRUE(status);
    // Compared rather than expected to be true, so the test also passes on a machine without a
    // network.
    EXPECT_EQ(Util::IsNetworkAvailable(), status->IsConnected());
}

TEST_F(DeviceIdentityTest, HostAnswersComeFirst)
{
    EXPECT_EQ(Util::GetDeviceString2(), "second");
    EXPECT_EQ(Util::GetDeviceString3(), "third");

    host.canCompose = true;
    EXPECT_TRUE(Util::CanComposeEmail());
    EXPECT_TRUE(Util::ComposeEmail("to@x.y", "subject", "body"));
    EXPECT_TRUE(Util::ComposeEmail("subject2", "body2"));
    EXPECT_EQ(host.emails, (std::vector<std::string>{"to@x.y|subject|body", "<null>|subject2|body2"}));

    host.opensUrls = true;
    EXPECT_TRUE(Util::OpenUrl("https://example.com/a", true));
    EXPECT_EQ(host.openedUrls, std::vector<std::string>{"https://example.com/a|true"});

    host.status = std::make_shared<FixedStatus>(false);
    EXPECT_FALSE(Util::IsNetworkAvailable());
    // The new status is seen at once, so the earlier answer was not cached.
    host.status = std::make_shared<FixedStatus>(true);
    EXPECT_TRUE(Util::IsNetworkAvailable());

    host.showsAlerts = true;
    std::vector<int> pressed;
    EXPECT_TRUE(
        Util::ShowAlert([&](int position) { pressed.push_back(position); }, "title", "m", "a", "b", "c"));
    EXPECT_EQ(host.alerts, std::vector<std::string>{"title|3"});
    EXPECT_EQ(pressed, std::vector<int>{2});
}

TEST_F(DeviceIdentityTest, ADecliningHostLeavesTheUrlToTheKernelsOpener)
{
    // A stand-in opener on PATH records the URL it is given.
    const std::string opener = folder + "/xdg-open";
    // The script writes to url.tmp and then renames it, so the polling loop cannot read a
    // half-written URL. printf adds no newline, which keeps the text equal to the argument.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << folder << "/url.tmp\"\nmv \"" << folder
                          << "/url.tmp\" \"" << folder << "/url\"\n";
    ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    // The folder goes first on PATH so that this script is found before an installed xdg-open.
    nbtest::ScopedEnvironment scopedPath("PATH", (folder + ":" + (path ? path : "")).c_str());

    EXPECT_TRUE(Util::OpenUrl("https://example.com/declined", false));
    EXPECT_EQ(host.openedUrls, std::vector<std::string>{"https://example.com/declined|false"});
    std::string opened;
    // The opener runs as its own process, so its file may appear after OpenUrl returns. The loop
    // waits up to 500 times 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && opened.empty(); ++i)
    {
        opened = ReadText(folder + "/url");
        if (opened.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(opened, "https://example.com/declined");
    EXPECT_FALSE(Util::OpenUrl("ftp://example.com/", false)); // the kernel's opener refuses it
}

TEST_F(DeviceIdentityTest, TheKernelsAlertShowsOnTheMainThreadWithAscendingButtons)
{
    Internal::ProcessDispatchQueue();
    // The first dialog is answered with button 1 and the second with button 0, which has no
    // callback to reach.
    auto box = std::make_shared<RecordingAlertBox>(std::vector<int>{1, 0});
    Internal::SetAlertBox(box);

    const char* none[] = {nullptr};
    EXPECT_FALSE(Util::ShowAlert("t", "m", 0, none)); // a dialog without buttons does not show

    std::vector<int> pressed;
    EXPECT_TRUE(Util::ShowAlert([&](int position) { pressed.push_back(position); }, "title", "message", "Yes",
                                "No", "Later"));
    // Here the null is the title, not a callback: "plain" is the message and "Ok" the one button.
    EXPECT_TRUE(Util::ShowAlert(nullptr, "plain", "Ok"));
    // ShowAlert returns true once the dialog is queued; nothing is pressed until the drain.
    EXPECT_TRUE(pressed.empty());
    Internal::ProcessDispatchQueue();

    EXPECT_EQ(pressed, std::vector<int>{1});
    const auto shown = box->GetShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "title");
    EXPECT_EQ(shown[0].message, "message");
    EXPECT_EQ(shown[0].captions, (std::vector<nb::string>{"Yes", "No", "Later"}));
    EXPECT_EQ(shown[0].defaultIndex, 2);
    EXPECT_EQ(shown[1].title, ""); // a null title stays unset
    EXPECT_EQ(shown[1].captions, std::vector<nb::string>{"Ok"});
    EXPECT_EQ(host.alerts.size(), 3u); // every alert was offered to the host first
    // The box was set outside the fixture, so it has to be taken out by hand before later tests
    // run.
    Internal::SetAlertBox(nullptr);
}

TEST(HostServicesTest, DispatchRunsTheWorkOnTheDrainingThread)
{
    Internal::ProcessDispatchQueue();
    int ran = 0;
    EXPECT_TRUE(Util::Dispatch([&] { ++ran; }, 0));
    EXPECT_FALSE(Util::Dispatch(nullptr, 0));
    EXPECT_EQ(ran, 0);
    Internal::ProcessDispatchQueue();
    EXPECT_EQ(ran, 1);
}

TEST(HostServicesTest, AlignedBlocksHaveTheirAlignment)
{
    // Alignments 1 and 2 are smaller than a pointer, which posix_memalign by itself would refuse,
    // yet they must work here.
    for (size_t alignment : {1u, 2u, 8u, 16u, 64u, 4096u})
    {
        void* block = Util::AlignedAlloc(100, alignment);
        ASSERT_NE(block, nullptr) << alignment;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << alignment;
        std::memset(block, 0xAB, 100);
        Util::AlignedFree(block);
    }
    EXPECT_EQ(Util::AlignedAlloc(16, 0), nullptr);
    EXPECT_EQ(Util::AlignedAlloc(16, 24), nullptr); // not a power of two
    Util::AlignedFree(nullptr);
}

TEST(HostServicesTest, Clocks)
{
    // The two std::time readings bracket the call, so the check holds even if a second ticks over
    // in between.
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const int64_t unixTime = Util::GetUnixTime();
    EXPECT_GE(unixTime, before);
    EXPECT_LE(unixTime, static_cast<int64_t>(std::time(nullptr)));
    EXPECT_EQ(Util::GetPerformanceFrequency(), 1000000000);
    const int64_t first = Util::GetPerformanceCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // One tick is a nanosecond at that frequency, so 5 ms are 5000000 ticks. There is no upper
    // bound, since a sleep may last longer than asked.
    EXPECT_GE(Util::GetPerformanceCounter() - first, 5 * 1000000);
}
