#pragma once
// Keeps the promotion configuration and the resource package current and hands them to readers
// as one promotion context.
//
// At start the client loads the last accepted configuration (settings "PromoClient"/"Config")
// and the installed package (folder "NimboPromo" in the cache folder), falling back to the
// shipped "xpromo-<id>.json" and "xpromo-<id>.zip" (or a folder "NimboPromo" among the shipped
// files). Two update services ("PromoClient.Config" at "/nbpromo/json/1", "PromoClient.Package"
// at "/nbpromo/resources/1" under the promotion service's base address) fetch newer revisions.
// A ready configuration is installed at once; a ready package is merged with the current one,
// extracted into "NimboPromo.New" and swapped in as "NimboPromo". Neither is installed while a
// reader holds the handed-out context: the install then happens when the last reader lets go.
//
// Threads: creation, refresh, GetContext, the listeners' registration and finalising run on the
// game's thread; installs run on the thread that finishes a check (the services' workers, the
// client's staging task) or on the one that releases the last context reference. The client
// lock serialises installs and GetContext; the update services call back without their own lock
// held, so the client lock is always taken before a service's lock and the two cannot deadlock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Network/Uri.h"
#include "Plugin/kernel/Threading/CancellationToken.h"
#include "Plugin/kernel/Threading/CriticalSection.h"
#include "Plugin/kernel/Threading/Task.h"
#include "Plugin/promo/CrossPromotion/PackageManifest.h"
#include "Plugin/promo/UpdateService/UpdateService.h"

namespace nbx
{
class PromoConfig;
class PromoPackage;
class Reporting;
class UserSettings;

// The configuration, the package and the package's resources as one immutable view. A context
// keeps the objects it names alive, so a reader may go on using a context that was replaced.
class PromoContext
{
public:
    PromoContext(std::shared_ptr<PromoConfig> config, std::shared_ptr<PromoPackage> package);

    const PromoConfig* GetConfig() const { return m_Config.get(); }
    const PromoPackage* GetPackage() const { return m_Package.get(); }
    const PromoManifest::ResourceList* GetResources() const { return m_Resources; }

private:
    std::shared_ptr<PromoConfig> m_Config;
    std::shared_ptr<PromoPackage> m_Package;
    const PromoManifest::ResourceList* m_Resources = nullptr;
};

class PromoClient : public std::enable_shared_from_this<PromoClient>
{
public:
    using Listener = std::function<void()>;

    static constexpr int32_t kRetryLimit = 3;
    static constexpr const char* kConfigServiceName = "PromoClient.Config";
    static constexpr const char* kPackageServiceName = "PromoClient.Package";
    static constexpr const char* kConfigPath = "/nbpromo/json/1";
    static constexpr const char* kPackagePath = "/nbpromo/resources/1";
    static constexpr const char* kInstalledFolder = "NimboPromo";
    static constexpr const char* kStagingFolder = "NimboPromo.New";
    static constexpr const char* kDefaultServiceAddress = "https://promo.nimbopromo.net/";
    // The environment variable that replaces the built-in service address.
    static constexpr const char* kServiceAddressVariable = "NIMBO_PROMO_SERVICE_URL";

    // The largest configuration document a configuration check keeps (the package's limit is
    // the update service's default): the document is parsed whole, at several times its size.
    static constexpr uint64_t kDefaultMaximumConfigSize = 2ull * 1024 * 1024;
    // For checks started afterwards; any thread.
    static void SetMaximumConfigSize(uint64_t bytes);
    static uint64_t GetMaximumConfigSize();

    // Sets the promotion service's base address used by clients created afterwards. An empty,
    // unparsable or non-HTTP(S) address is refused with a logged error and the address stays.
    static bool SetServiceAddress(const nb::string& address);
    static nb::string GetServiceAddress();
    // The environment variable's address when it is set, else the built-in one.
    static void ReadServiceAddressFromEnvironment();

    // Empty when initialisation fails (a null or empty client ID).
    static std::shared_ptr<PromoClient> Create(const char* clientId);

    ~PromoClient();

    // Loads the cached or shipped configuration and package and publishes the first context.
    bool Initialize(const char* clientId);
    // Stops every check and the staging work; nothing of the client runs afterwards.
    void Finalize();
    // Resets the retry counters and starts a configuration and a package check.
    void Refresh();
    void UpdateConfig();
    void UpdatePackage();
    // Install a ready update when no reader holds the context; true when one was installed.
    bool AcceptConfigUpdate();
    bool AcceptPackageUpdate();
    void Pause() {}
    void Resume() {}

    // The handed-out context: while any copy of it lives, no update is installed. Points to
    // nothing when there is no configuration or no package.
    std::shared_ptr<const PromoContext> GetContext();

    const nb::string& GetClientId() const { return m_ClientId; }
    std::shared_ptr<PromoConfig> GetConfig();
    std::shared_ptr<PromoPackage> GetPackage();
    // Whether the staging folder holds the merged package of the ready package update.
    bool IsPackageStaged();
    UpdateStatus::Type GetConfigStatus();
    UpdateStatus::Type GetPackageStatus();

    // key identifies the registration; RemoveConfigListener removes every entry of that key.
    void AddConfigListener(const void* key, Listener callback);
    void RemoveConfigListener(const void* key);
    void AddContextListener(const void* key, Listener callback);
    void RemoveContextListener(const void* key);
    // Calls the listeners of a copy of the list, in order, outside the listener lock.
    void NotifyConfigListeners();
    void NotifyContextListeners();

    nbprv::Uri GetDefaultConfigUri() const;
    nbprv::Uri GetDefaultPackageUri() const;
    nbprv::Uri GetConfigNextUri() const;
    nbprv::Uri GetPackageNextUri() const;

private:
    PromoClient();

    void SetConfigNextUri(const nbprv::Uri& uri);
    void SetPackageNextUri(const nbprv::Uri& uri);
    void SetNextUri(const char* key, const nbprv::Uri& uri, const nbprv::Uri& fallback);
    nbprv::Uri GetNextUri(const char* key, const nbprv::Uri& fallback) const;
    nbprv::Uri MakeDefaultUri(const char* path) const;

    std::shared_ptr<PromoConfig> LoadConfig();
    nb::string ReadShippedConfig() const;
    static nb::string ReadTextFile(const nb::string& path);
    std::shared_ptr<PromoPackage> LoadPackage();
    nb::string FindShippedPackage() const;
    // Opens and verifies a package; the check stops once the client's token is cancelled.
    std::shared_ptr<PromoPackage> OpenPackage(const nb::string& path) const;

    void OnConfigStatusChanged(UpdateService* service, UpdateStatus::Type status);
    void OnPackageStatusChanged(UpdateService* service, UpdateStatus::Type status);
    void ReportTiming(UpdateService* service, UpdateStatus::Type status, const char* object);
    void ScheduleRetry(bool config);
    bool StagePackageUpdate(UpdateService* service, const nb::string& pendingFile);

    std::shared_ptr<PromoContext> CreateContext();
    void SetContext(std::shared_ptr<PromoContext> context);
    void ReleaseContext();

    nb::string GetCacheFolder() const;

    std::shared_ptr<UserSettings> m_Settings;
    nb::string m_ClientId;
    // The base address the default service addresses are built on, taken at initialisation.
    nb::string m_ServiceAddress;
    Reporting* m_Reporting = nullptr;
    std::unique_ptr<UpdateService> m_ConfigService;
    std::unique_ptr<UpdateService> m_PackageService;
    CancellationToken m_Token;
    Task<bool> m_Task;
    bool m_PackageStaged = false;
    std::atomic<int32_t> m_ConfigRetries;
    std::atomic<int32_t> m_PackageRetries;
    std::shared_ptr<PromoConfig> m_Config;
    std::shared_ptr<PromoPackage> m_Package;
    std::shared_ptr<PromoContext> m_Context;
    std::weak_ptr<const PromoContext> m_SharedContext;
    nbprv::CriticalSection m_Lock;
    // One staging at a time: each clears the staging folder before it writes.
    std::mutex m_StagingLock;
    nbprv::CriticalSection m_ListenerLock;
    std::vector<std::pair<const void*, Listener>> m_ConfigListeners;
    std::vector<std::pair<const void*, Listener>> m_ContextListeners;
    std::shared_ptr<int> m_Liveness;
    bool m_Finalized = false;
};
} // namespace nbx
