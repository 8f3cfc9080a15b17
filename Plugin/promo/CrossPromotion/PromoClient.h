#pragma once
// Keeps the promotion configuration and resource package current and hands them to readers.
//
// This build holds the client's interface, creation rules and listener registry; loading the
// cached or shipped configuration and package and the update checks are not built yet: a
// created client holds no configuration and no package, and Refresh starts no check.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Threading/CriticalSection.h"

namespace nbx
{
class PromoClient : public std::enable_shared_from_this<PromoClient>
{
public:
    using Listener = std::function<void()>;

    static constexpr int32_t kRetryLimit = 3;

    // Empty when initialisation fails (a null or empty client ID).
    static std::shared_ptr<PromoClient> Create(const char* clientId);

    ~PromoClient();

    bool Initialize(const char* clientId);
    void Finalize();
    // Resets the retry counters and asks for a configuration and a package check.
    void Refresh();
    void Pause() {}
    void Resume() {}

    const nb::string& GetClientId() const { return m_ClientId; }

    // key identifies the registration; RemoveConfigListener removes every entry of that key.
    void AddConfigListener(const void* key, Listener callback);
    void RemoveConfigListener(const void* key);
    void AddContextListener(const void* key, Listener callback);
    void RemoveContextListener(const void* key);
    // Calls the listeners of a copy of the list, in order, outside the listener lock.
    void NotifyConfigListeners();
    void NotifyContextListeners();

private:
    PromoClient() = default;

    nb::string m_ClientId;
    int32_t m_ConfigRetries = kRetryLimit;
    int32_t m_PackageRetries = kRetryLimit;
    bool m_Finalized = false;
    nbprv::CriticalSection m_ListenerLock;
    std::vector<std::pair<const void*, Listener>> m_ConfigListeners;
    std::vector<std::pair<const void*, Listener>> m_ContextListeners;
};
} // namespace nbx
