#pragma once
// Whether the machine is connected to a network now. A host may supply its own answer; the
// kernel's own looks for a network interface that is up, running and not the loopback, with an
// IPv4 or IPv6 address.
#include <memory>

#include "Plugin/kernel/Threading/NonCopyable.h"

struct ifaddrs;

namespace nbprv
{
class INetworkStatus : private NonCopyable
{
public:
    virtual ~INetworkStatus() = default;
    virtual bool IsConnected() = 0;
};

namespace Win32
{
class NetworkStatus : public INetworkStatus
{
public:
    // The kernel's own status object; empty when it cannot be made.
    static std::shared_ptr<INetworkStatus> Create();
};
} // namespace Win32

namespace Internal
{
class NetworkStatusImpl : public Win32::NetworkStatus
{
public:
    // False for an empty pointer.
    bool Initialize(const std::shared_ptr<INetworkStatus>& self);
    // Asks the system afresh on every call.
    bool IsConnected() override;
};

// True when the list holds an interface that is up and running, not the loopback, with an
// IPv4 or IPv6 address.
bool HasConnectedInterface(const ifaddrs* list);
} // namespace Internal

// The host's status object when it makes one, otherwise the kernel's; may be empty.
std::shared_ptr<INetworkStatus> CreateNetworkStatus();
} // namespace nbprv
