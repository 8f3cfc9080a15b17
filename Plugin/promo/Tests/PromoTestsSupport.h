#pragma once
// A test host whose folders point into a scratch folder and whose network status the test sets.
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "Plugin/kernel/Network/NetworkStatus.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"
#include "Plugin/promo/CrossPromotion/PromoClient.h"
#include "Plugin/promo/Reporting/Reporting.h"

namespace nbtest
{
class SwitchableNetworkStatus : public nbprv::INetworkStatus
{
public:
    bool IsConnected() override { return connected->load(); }
    std::shared_ptr<std::atomic<bool>> connected;
};

class PromoTestHost : public TestHost
{
public:
    PromoTestHost()
    {
        char pattern[] = "/tmp/nbpromo_unit_XXXXXX";
        const char* made = mkdtemp(pattern);
        folder = made ? made : "/tmp";
        SetApplicationName("unit");
        SetDataFolder(folder + "/data");
        SetCacheFolder(folder + "/cache");
        screenWidth = 1366;
        screenHeight = 768;
        // A library started in a test checks for updates and reports at once: a closed loopback
        // port keeps it from reaching the real services (tests that serve them set their own).
        nbx::PromoClient::SetServiceAddress(kClosedAddress);
        nbx::Reporting::SetServiceAddress(kClosedAddress);
    }
    // The scratch folder goes with the host: a test run would otherwise leave one per test.
    ~PromoTestHost()
    {
        if (folder != "/tmp")
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
    std::shared_ptr<nbprv::INetworkStatus> CreateNetworkStatus() override
    {
        auto status = std::make_shared<SwitchableNetworkStatus>();
        status->connected = connected;
        return status;
    }

    static constexpr const char* kClosedAddress = "http://127.0.0.1:9/";

    std::string folder;
    std::shared_ptr<std::atomic<bool>> connected = std::make_shared<std::atomic<bool>>(true);
};
} // namespace nbtest
