#pragma once
// A started client over a shipped package the test fills, a host whose e-mail composition and
// page opening the test answers and records, the kernel's dialogs on a recording box and the
// log kept by a capture. Update checks go to a closed loopback port.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Plugin/kernel/Platform/Dispatch.h"
#include "Plugin/kernel/Utilities/AlertDialog.h"
#include "Plugin/promo/Client.h"
#include "Plugin/promo/CrossPromotion/PromoClient.h"
#include "Plugin/promo/Tests/PromoDocumentTestsSupport.h"
#include "Plugin/promo/Tests/PromoTestsSupport.h"
#include "Plugin/promo/Tests/ZipTestsSupport.h"

namespace nbtest
{
class ServicesHost : public PromoTestHost
{
public:
    struct Email
    {
        std::string recipient, subject, body;
    };
    bool ComposeEmail(const char* recipient, const char* subject, const char* body) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        emails.push_back({recipient, subject, body});
        return composeAnswer;
    }
    std::vector<Email> Emails()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return emails;
    }

    bool composeAnswer = false;
    std::mutex mutex;
    std::vector<Email> emails;
};

class StartedClientTest : public ::testing::Test
{
protected:
    using Files = std::map<std::string, std::string>;

    // Writes the configuration and the package, then starts the client.
    void Start(const Files& files, const std::vector<std::string>& resources)
    {
        const std::string app = host.folder + "/app";
        host.SetApplicationFolder(app);
        WriteBytes(app + "/xpromo-game.json",
                   WrapDocument(ConfigContent("game", "http://127.0.0.1:9/nbpromo/json/1")));
        PackageZip("game", 1, files, resources).Write(app + "/xpromo-game.zip");
        StartWithoutPackage();
    }
    // A client that has no promotion context yet.
    void StartWithoutPackage()
    {
        nbprv::Internal::SetAlertBox(box);
        client = nbx::Client::Create("game", "en");
        ASSERT_NE(client, nullptr);
    }
    void TearDown() override
    {
        nbx::Client::Destroy();
        nbprv::Internal::ProcessDispatchQueue();
        nbprv::Internal::SetAlertBox(nullptr);
    }
    // Runs the main-thread queue a few times (posted work may post again).
    void Drain(int passes = 4)
    {
        for (int i = 0; i < passes; ++i)
            nbprv::Internal::ProcessDispatchQueue();
    }
    bool Logged(const std::string& text) const
    {
        for (const std::string& message : log.Messages())
            if (message.find(text) != std::string::npos)
                return true;
        return false;
    }

    ServicesHost host;
    ScopedHost registered{&host};
    LogCapture log;
    std::shared_ptr<nbprv::RecordingAlertBox> box = std::make_shared<nbprv::RecordingAlertBox>();
    nbx::Client* client = nullptr;
};
} // namespace nbtest
