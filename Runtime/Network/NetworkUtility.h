#pragma once
// Address services of the legacy networking layer: service host names turned into IPv4
// addresses, this machine's own addresses and whether one of them is public, the local address
// that routes to the internet, and ICMP pings run one at a time on the network manager's ping
// thread.

#include "Platform/PeerKit/PeerKit.h"
#include "Platform/PeerKit/SystemNetwork.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Host names of the outside services (settings of this build; scripts may change the addresses).
extern const char* const kDefaultMasterServerHost;
extern const char* const kDefaultFacilitatorHost;
extern const char* const kDefaultProxyHost;
extern const char* const kDefaultConnTesterHost;
// The public IPv4 address GetLocalIP routes towards (no datagram is sent to it).
extern const char* const kLocalIPRouteTarget;

constexpr int kMaxLocalAddresses = 10;
constexpr int kLocalAddressSlotSize = 16;

// The A record of `name` as dotted text, following aliases (at most kMaxAliasDepth of them);
// null on failure. The text stays valid until the next call on the same thread.
constexpr int kMaxAliasDepth = 16;
const char* DNSLookup(const char* name);
// The resolver DNSLookup asks (the system's by default; null restores it).
typedef int (*DNSQueryFunction)(const char* name, PeerKit::DnsRecord& first);
void SetDNSQueryFunction(DNSQueryFunction query);

// Fills in the IP of `address` from `defaultHost` when it has none (0.0.0.0 or unassigned),
// keeping the port: DNSLookup first, then the kit's name conversion. When neither answers,
// logs `errorMessage` as an error and leaves the address as it was. `alternateHost` is not used.
void ResolveServiceAddress(PeerKit::SystemAddress& address, const char* defaultHost,
                           const char* alternateHost, const char* errorMessage);

// This machine's IPv4 addresses as dotted text in zero-filled slots, loopback left out, at most
// kMaxLocalAddresses; the count.
int GetLocalAddresses(char addresses[kMaxLocalAddresses][kLocalAddressSlotSize]);
// The same selection from a given table (network byte order), for GetLocalAddresses.
int SelectLocalAddresses(const std::vector<uint32_t>& table,
                         char addresses[kMaxLocalAddresses][kLocalAddressSlotSize]);
// Whether an address (host byte order) is public: private ranges and 127.0.0.1 are not, the
// ends of the private ranges count as public.
bool IsPublicAddress(uint32_t hostOrderAddress);
// Whether any of this machine's addresses (GetLocalAddresses) is public; the second form
// decides it for a given address table (network byte order).
bool HavePublicAddress();
bool HavePublicAddress(const std::vector<uint32_t>& table);
// The local address of the route to the internet as dotted text; "0.0.0.0" on failure.
std::string GetLocalIP();

// The native object behind the script class Ping: the echo time of one host, measured on the
// ping thread while scripts poll it. Reference counted: the creator holds the first reference.
class Ping
{
public:
    explicit Ping(const std::string& ip);
    Ping(const Ping&) = delete;
    Ping& operator=(const Ping&) = delete;

    std::string GetIP();
    int GetTime();
    void SetTime(int milliseconds);
    bool GetIsDone();
    void SetIsDone(bool done);
    void Retain();
    // Drops one reference; the last one destroys the object.
    void Release();

private:
    ~Ping() = default;

    int m_Time = -1;
    bool m_IsDone = false;
    std::string m_IP;
    std::atomic<int32_t> m_RefCount{1};
    Mutex m_Lock;
};

// The ping routine: measures one Ping (its argument) and releases the reference it was given.
void* PingThreadEntry(void* ping);
