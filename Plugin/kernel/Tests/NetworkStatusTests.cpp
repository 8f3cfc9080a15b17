/*
 * Checks which network interfaces count as a connection and where the status object comes from.
 * The first test feeds hand-built interface lists to HasConnectedInterface, so its results do not
 * depend on the machine. The other two call the free function CreateNetworkStatus, which yields
 * the host's own status if the registered host supplies one, and a NetworkStatusImpl with the
 * default test host or with no host. ScopedHost does the registering, so a host is declared before
 * its scope and outlives it.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

#include "Plugin/kernel/Network/NetworkStatus.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"

using namespace nbprv;

namespace
{
class FixedStatus : public INetworkStatus
{
public:
    bool IsConnected() override { return false; }
};

// Returns the very object stored in status, so the test can compare pointers to see that nothing
// was put in its place.
class StatusHost : public nbtest::TestHost
{
public:
    std::shared_ptr<INetworkStatus> CreateNetworkStatus() override { return status; }
    std::shared_ptr<INetworkStatus> status;
};

struct Interface
{
    const char* name;
    unsigned int flags;
    int family; // AF_UNSPEC: no address
};

// Builds a linked interface list like the one the system returns.
class InterfaceList
{
public:
    // Both vectors get their full size before the loop, because the nodes point into them
    // (ifa_next and ifa_addr). Growing either one later, or copying the object, would leave
    // pointers to the old storage.
    explicit InterfaceList(const std::vector<Interface>& interfaces)
        : m_Nodes(interfaces.size()), m_Addresses(interfaces.size())
    {
        for (size_t i = 0; i < interfaces.size(); ++i)
        {
            ifaddrs& node = m_Nodes[i];
            node = ifaddrs{};
            node.ifa_name = const_cast<char*>(interfaces[i].name);
            node.ifa_flags = interfaces[i].flags;
            m_Addresses[i] = sockaddr_storage{};
            m_Addresses[i].ss_family = static_cast<sa_family_t>(interfaces[i].family);
            node.ifa_addr =
                interfaces[i].family == AF_UNSPEC ? nullptr : reinterpret_cast<sockaddr*>(&m_Addresses[i]);
            node.ifa_next = i + 1 < interfaces.size() ? &m_Nodes[i + 1] : nullptr;
        }
    }
    // An empty list has a null head, which is how the first case reaches the function under test.
    const ifaddrs* Head() const { return m_Nodes.empty() ? nullptr : &m_Nodes[0]; }

private:
    std::vector<ifaddrs> m_Nodes;
    std::vector<sockaddr_storage> m_Addresses;
};
} // namespace

TEST(NetworkStatusTest, ConnectedMeansAnUpRunningNonLoopbackInterfaceWithAnAddress)
{
    // Both flags are needed: the rows with IFF_UP or IFF_RUNNING alone expect false.
    const unsigned int kUp = IFF_UP | IFF_RUNNING;
    struct Case
    {
        std::vector<Interface> interfaces;
        bool connected;
    };
    const Case cases[] = {
        {{}, false},
        {{{"lo", kUp | IFF_LOOPBACK, AF_INET}, {"lo", kUp | IFF_LOOPBACK, AF_INET6}}, false},
        {{{"lo", kUp | IFF_LOOPBACK, AF_INET}, {"eth0", kUp, AF_INET}}, true},
        {{{"eth0", kUp, AF_INET6}}, true},
        {{{"eth0", IFF_UP, AF_INET}}, false},      // up but no carrier
        {{{"eth0", IFF_RUNNING, AF_INET}}, false}, // switched off
        {{{"eth0", kUp, AF_PACKET}}, false},       // a link without an IP address
        {{{"eth0", kUp, AF_UNSPEC}}, false},       // no address at all
        {{{"eth0", IFF_UP, AF_INET}, {"wlan0", kUp, AF_INET}}, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        InterfaceList list(cases[i].interfaces);
        EXPECT_EQ(Internal::HasConnectedInterface(list.Head()), cases[i].connected) << "case " << i;
    }
}

TEST(NetworkStatusTest, TheDefaultHostGetsTheKernelsStatusWhichAsksTheSystem)
{
    nbtest::TestHost host;
    nbtest::ScopedHost scope(&host);
    std::shared_ptr<INetworkStatus> status = CreateNetworkStatus();
    ASSERT_TRUE(status);
    EXPECT_NE(dynamic_cast<Internal::NetworkStatusImpl*>(status.get()), nullptr);

    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    // The expected value comes from the live interface list, so the test holds on a machine with
    // or without a network. It is computed before freeifaddrs, since it reads the list.
    const bool expected = Internal::HasConnectedInterface(list);
    freeifaddrs(list);
    EXPECT_EQ(status->IsConnected(), expected);
}

TEST(NetworkStatusTest, AHostsStatusReplacesTheKernelsAndNoHostStillGetsOne)
{
    StatusHost host;
    host.status = std::make_shared<FixedStatus>();
    {
        nbtest::ScopedHost scope(&host);
        EXPECT_EQ(CreateNetworkStatus(), host.status);
    }
    nbtest::LogCapture log;
    std::shared_ptr<INetworkStatus> status = CreateNetworkStatus(); // null host registered
    EXPECT_NE(dynamic_cast<Internal::NetworkStatusImpl*>(status.get()), nullptr);
    EXPECT_FALSE(Internal::NetworkStatusImpl().Initialize(nullptr));
}
