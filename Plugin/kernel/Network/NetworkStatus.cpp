#include "Plugin/kernel/Network/NetworkStatus.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include "Plugin/kernel/Host/HostInterface.h"

namespace nbprv
{
namespace Internal
{
bool HasConnectedInterface(const ifaddrs* list)
{
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        if (entry->ifa_addr == nullptr)
            continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        const unsigned int flags = entry->ifa_flags;
        if ((flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK))
            return true;
    }
    return false;
}

bool NetworkStatusImpl::Initialize(const std::shared_ptr<INetworkStatus>& self)
{
    // The interface list is part of the C library: nothing to load.
    return static_cast<bool>(self);
}

bool NetworkStatusImpl::IsConnected()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    const bool connected = HasConnectedInterface(list);
    freeifaddrs(list);
    return connected;
}
} // namespace Internal

std::shared_ptr<INetworkStatus> Win32::NetworkStatus::Create()
{
    std::shared_ptr<Internal::NetworkStatusImpl> status = std::make_shared<Internal::NetworkStatusImpl>();
    if (!status->Initialize(status))
        return nullptr;
    return status;
}

std::shared_ptr<INetworkStatus> CreateNetworkStatus()
{
    if (IHost* host = HostInterface::GetHost())
    {
        if (std::shared_ptr<INetworkStatus> status = host->CreateNetworkStatus())
            return status;
    }
    return Win32::NetworkStatus::Create();
}
} // namespace nbprv
