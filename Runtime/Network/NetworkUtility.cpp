// Address services and ICMP pings of the legacy networking layer.
#include "Runtime/Network/NetworkUtility.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Network/NetworkManager.h"

#include <arpa/inet.h>

#include <cstring>

// No service of this build is run on the internet: the default hosts lie in a domain that never
// resolves, so a game reaches a service only once a script sets its address, and until then gets
// the "cannot resolve" error instead of talking to a host nobody vouches for.
const char* const kDefaultMasterServerHost = "masterserver.zelva.invalid";
const char* const kDefaultFacilitatorHost = "facilitator.zelva.invalid";
const char* const kDefaultProxyHost = "proxy.zelva.invalid";
const char* const kDefaultConnTesterHost = "conntester.zelva.invalid";
// A documentation address: only its route is looked up, nothing is sent to it.
const char* const kLocalIPRouteTarget = "192.0.2.1";

namespace
{
DNSQueryFunction gDNSQuery = &PeerKit::QueryAddressRecord;

// Record types as DNS numbers them: 1 is A, an IPv4 address, and 5 is CNAME, an alias.
constexpr int kRecordTypeAddress = 1;
constexpr int kRecordTypeAlias = 5;
} // namespace

void SetDNSQueryFunction(DNSQueryFunction query)
{
    // A null query puts the system resolver back, so gDNSQuery is never null and DNSLookup calls
    // it without a check.
    gDNSQuery = query != nullptr ? query : &PeerKit::QueryAddressRecord;
}

const char* DNSLookup(const char* name)
{
    // Keeps the text alive after the return, one buffer per thread. A caller that needs two
    // results at once must copy the first.
    thread_local std::string result;
    if (name == nullptr)
        return nullptr;
    std::string current = name;
    // An alias is looked up again under the name it stands for, up to a depth that stops loops.
    for (int depth = 0; depth <= kMaxAliasDepth; ++depth)
    {
        // A fresh record for each query, so nothing of the previous alias answer is left in it.
        PeerKit::DnsRecord record;
        const int status = gDNSQuery(current.c_str(), record);
        if (status != 0)
        {
            printf_console("DNSLookup: Error looking up %s (%d)\n", current.c_str(), status);
            return nullptr;
        }
        if (record.type == kRecordTypeAlias && !record.value.empty())
        {
            // The loop runs for depths 0 to 16, so up to 17 queries are made and 16 aliases can be
            // followed. A chain of 17 aliases ends below as an error.
            current = record.value;
            continue;
        }
        // Another record type, or an empty value, fails without a log line.
        if (record.type != kRecordTypeAddress || record.value.empty())
            return nullptr;
        result = record.value;
        return result.c_str();
    }
    // Reached when the last permitted query still gave an alias. The log shows the name first
    // asked for, and -1 stands in for a resolver status, since the queries themselves succeeded.
    printf_console("DNSLookup: Error looking up %s (%d)\n", name, -1);
    return nullptr;
}

void ResolveServiceAddress(PeerKit::SystemAddress& address, const char* defaultHost,
                           const char* /*alternateHost*/, const char* errorMessage)
{
    // An address a script has already set is kept, and no lookup is made for it.
    if (address.binaryAddress != 0 && !address.IsUnassigned())
        return;
    std::string text;
    if (const char* looked = DNSLookup(defaultHost))
        text = looked;
    else
        text = PeerKit::ResolveHostName(defaultHost);
    // inet_pton accepts dotted IPv4 text alone and stores it in network byte order, the order
    // binaryAddress takes it in below.
    in_addr ip{};
    if (text.empty() || inet_pton(AF_INET, text.c_str(), &ip) != 1)
    {
        ErrorString(errorMessage);
        return;
    }
    address.binaryAddress = ip.s_addr;
}

int SelectLocalAddresses(const std::vector<uint32_t>& table,
                         char addresses[kMaxLocalAddresses][kLocalAddressSlotSize])
{
    std::memset(addresses, 0, sizeof(char) * kMaxLocalAddresses * kLocalAddressSlotSize);
    int count = 0;
    for (uint32_t entry : table)
    {
        if (count == kMaxLocalAddresses)
            break;
        char text[INET_ADDRSTRLEN] = {};
        in_addr ip{};
        ip.s_addr = entry;
        inet_ntop(AF_INET, &ip, text, sizeof text);
        if (std::strcmp(text, "127.0.0.1") == 0)
            continue;
        std::strncpy(addresses[count], text, kLocalAddressSlotSize - 1);
        ++count;
    }
    return count;
}

int GetLocalAddresses(char addresses[kMaxLocalAddresses][kLocalAddressSlotSize])
{
    std::vector<uint32_t> table;
    int error = 0;
    std::string errorText;
    if (!PeerKit::GetIPv4AddressTable(table, error, errorText))
    {
        // SelectLocalAddresses is not reached on this path, so the slots are zeroed here to give
        // the caller the same empty result.
        std::memset(addresses, 0, sizeof(char) * kMaxLocalAddresses * kLocalAddressSlotSize);
        printf_console("GetIpAddrTable failed with error %d\n", error);
        printf_console("Error: %s", errorText.c_str());
        return 0;
    }
    return SelectLocalAddresses(table, addresses);
}

bool IsPublicAddress(uint32_t address)
{
    auto strictlyBetween = [address](uint32_t low, uint32_t high) { return address > low && address < high; };
    if (strictlyBetween(0x0A000000u, 0x0AFFFFFFu)) // 10.0.0.0 - 10.255.255.255
        return false;
    if (strictlyBetween(0xA9FE0000u, 0xA9FEFFFFu)) // 169.254.0.0 - 169.254.255.255
        return false;
    if (strictlyBetween(0xAC100000u, 0xAC1FFFFFu)) // 172.16.0.0 - 172.31.255.255
        return false;
    if (strictlyBetween(0xC0A80000u, 0xC0A8FFFFu)) // 192.168.0.0 - 192.168.255.255
        return false;
    return address != 0x7F000001u; // 127.0.0.1
}

namespace
{
bool AnyPublic(const char addresses[kMaxLocalAddresses][kLocalAddressSlotSize], int count)
{
    for (int i = 0; i < count; ++i)
    {
        in_addr ip{};
        if (inet_pton(AF_INET, addresses[i], &ip) == 1 && IsPublicAddress(ntohl(ip.s_addr)))
            return true;
    }
    return false;
}
} // namespace

bool HavePublicAddress()
{
    char addresses[kMaxLocalAddresses][kLocalAddressSlotSize];
    const int count = GetLocalAddresses(addresses);
    return count > 0 && AnyPublic(addresses, count);
}

bool HavePublicAddress(const std::vector<uint32_t>& table)
{
    char addresses[kMaxLocalAddresses][kLocalAddressSlotSize];
    const int count = SelectLocalAddresses(table, addresses);
    return count > 0 && AnyPublic(addresses, count);
}

std::string GetLocalIP()
{
    in_addr target{};
    inet_pton(AF_INET, kLocalIPRouteTarget, &target);
    uint32_t local = 0;
    int error = 0;
    switch (PeerKit::GetRoutedLocalAddress(target.s_addr, 80, local, error))
    {
    case PeerKit::RouteStep::kSocket:
        printf_console("GetLocalIP: Error setting socket, %d", error);
        return "0.0.0.0";
    case PeerKit::RouteStep::kConnect:
        printf_console("GetLocalIP: Error during connect, %d\n", error);
        return "0.0.0.0";
    case PeerKit::RouteStep::kGetSockName:
        printf_console("GetLocalIP: Error using getsockname, %d\n", error);
        return "0.0.0.0";
    case PeerKit::RouteStep::kDone:
        break;
    }
    char text[INET_ADDRSTRLEN] = {};
    in_addr ip{};
    ip.s_addr = local;
    inet_ntop(AF_INET, &ip, text, sizeof text);
    return text;
}

// ---- Ping -----------------------------------------------------------------------------------
Ping::Ping(const std::string& ip) : m_IP(ip) {}

std::string Ping::GetIP()
{
    Mutex::AutoLock lock(m_Lock);
    return m_IP;
}

int Ping::GetTime()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Time;
}

void Ping::SetTime(int milliseconds)
{
    Mutex::AutoLock lock(m_Lock);
    m_Time = milliseconds;
}

bool Ping::GetIsDone()
{
    Mutex::AutoLock lock(m_Lock);
    return m_IsDone;
}

void Ping::SetIsDone(bool done)
{
    Mutex::AutoLock lock(m_Lock);
    m_IsDone = done;
}

void Ping::Retain()
{
    Mutex::AutoLock lock(m_Lock);
    m_RefCount.fetch_add(1);
}

void Ping::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // m_Lock is not taken here because it is a member and would be destroyed while held.
    if (m_RefCount.fetch_sub(1) == 1)
        delete this;
}

void* PingThreadEntry(void* argument)
{
    Ping* ping = static_cast<Ping*>(argument);
    // Clears the result of an earlier run, so a Ping that is measured again does not show its old
    // time as done.
    ping->SetTime(-1);
    ping->SetIsDone(false);
    const std::string ip = ping->GetIP();
    in_addr target{};
    // The target must be dotted IPv4 text; a host name is not resolved here and ends as a failed
    // ping. On each failure path the time stays -1 and the done flag stays false.
    if (inet_pton(AF_INET, ip.c_str(), &target) != 1)
    {
        printf_console("Ping: Error performing ICMP transmission. Possibly because of a timeout\n");
        ping->Release();
        return nullptr;
    }
    std::uint8_t request[56];
    std::memset(request, 'X', sizeof request);
    unsigned roundTrip = 0;
    switch (PeerKit::IcmpEcho(target.s_addr, request, sizeof request, 1000, roundTrip))
    {
    case PeerKit::EchoResult::kReply:
        ping->SetTime(static_cast<int>(roundTrip));
        ping->SetIsDone(true); // after the time: a script that sees it done reads the time
        break;
    case PeerKit::EchoResult::kUnavailable:
        printf_console("Ping: Error creating icmp handle\n");
        break;
    case PeerKit::EchoResult::kNoReply:
        printf_console("Ping: Error performing ICMP transmission. Possibly because of a timeout\n");
        break;
    }
    // Must stay the last use of ping: if the script side has already let go, this call destroys
    // it.
    ping->Release();
    return nullptr;
}

void NetworkManager::PingAsync(Ping* ping)
{
    if (ping == nullptr)
        return;
    // This reference belongs to PingThreadEntry, which releases it. It is taken before the thread
    // starts or the ping is queued, so the object outlives a creator that drops its own reference
    // meanwhile.
    ping->Retain();
    if (!m_PingThread.IsRunning())
    {
        m_PingThread.WaitForExit(false); // joins the routine that ended
        m_PingThread.Run(&PingThreadEntry, ping);
    }
    else
        m_PingQueue.push_back(ping);
}
