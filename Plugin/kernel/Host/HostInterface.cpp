#include "Plugin/kernel/Host/HostInterface.h"

#include <atomic>

#include "Plugin/kernel/Logger/Log.h"

namespace nbprv
{
namespace
{
// Written only by the library's initialisation and finalisation, read from any thread without
// a lock; atomics keep those reads well defined.
std::atomic<IHost*> g_Host{nullptr};
std::atomic<bool> g_HostWasSet{false};
} // namespace

void HostInterface::SetHost(IHost* host)
{
    g_Host.store(host, std::memory_order_release);
    g_HostWasSet.store(true, std::memory_order_release);
}

IHost* HostInterface::GetHost()
{
    if (!g_HostWasSet.load(std::memory_order_acquire))
    {
        LogError(__FILE__, __LINE__, "nbprv::HostInterface::GetHost", 0,
                 "Trying to get IHost but it was not set yet. Call SetHost() first.");
        return nullptr;
    }
    return g_Host.load(std::memory_order_acquire);
}
} // namespace nbprv
