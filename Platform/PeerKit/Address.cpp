// System addresses, GUIDs, host-name conversion and the clock of the peer-to-peer kit.
#include "Platform/PeerKit/PeerKit.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace PeerKit
{
// Converts between host names, dotted text and IPv4 addresses, and between GUIDs and decimal text,
// and supplies the millisecond clock. The SystemAddress constructor and SetBinaryAddress go
// through ResolveHostName, so they can block on a name lookup, while FromString takes dotted IPv4
// text only. The unassigned address and GUID have fixed names that ToString writes and FromString
// reads back. Addresses stay in network byte order as the socket calls give them; ports are plain
// numbers.
const SystemAddress kUnassignedSystemAddress{};
const PeerGUID kUnassignedGUID{};

// The steady clock does not jump when the system time is changed, but its start is arbitrary, so
// only differences between two values mean anything.
std::uint64_t GetTime()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string ResolveHostName(const char* host)
{
    if (host == nullptr || *host == '\0')
        return {};
    in_addr numeric{};
    // Numeric text comes back unchanged without going to the resolver.
    if (inet_pton(AF_INET, host, &numeric) == 1)
        return host;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing the same address once for each type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &results) != 0 || results == nullptr)
        return {};
    std::string text;
    for (addrinfo* entry = results; entry != nullptr; entry = entry->ai_next)
    {
        if (entry->ai_family != AF_INET)
            continue;
        char buffer[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, buffer, sizeof buffer) != nullptr)
        {
            text = buffer;
            // Leaves the loop instead of returning, so the result list is still freed below.
            break;
        }
    }
    freeaddrinfo(results);
    return text;
}

namespace
{
// "text" or "text:port": the host part and, when present, a valid port.
bool SplitHostPort(const char* text, std::string& host, bool& hasPort, std::uint16_t& port)
{
    host = text;
    hasPort = false;
    const std::size_t colon = host.rfind(':');
    if (colon == std::string::npos)
        return true;
    const std::string digits = host.substr(colon + 1);
    // Five digits cannot overflow strtoul; 65536 to 99999 get through here and fail the range
    // check below.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long value = std::strtoul(digits.c_str(), nullptr, 10);
    if (value > 0xFFFF)
        return false;
    host.resize(colon);
    hasPort = true;
    port = static_cast<std::uint16_t>(value);
    return true;
}

constexpr const char* kUnassignedAddressText = "UNASSIGNED_SYSTEM_ADDRESS";
constexpr const char* kUnassignedGuidText = "UNASSIGNED_RAKNET_GUID";
} // namespace

SystemAddress::SystemAddress(const char* host, std::uint16_t hostPort) : port(hostPort)
{
    const std::string dotted = ResolveHostName(host);
    in_addr address{};
    if (!dotted.empty() && inet_pton(AF_INET, dotted.c_str(), &address) == 1)
        binaryAddress = address.s_addr;
    else
        *this = kUnassignedSystemAddress;
}

std::string SystemAddress::ToString(bool withPort) const
{
    if (IsUnassigned())
        return kUnassignedAddressText;
    char buffer[INET_ADDRSTRLEN] = {};
    in_addr address{};
    address.s_addr = binaryAddress;
    inet_ntop(AF_INET, &address, buffer, sizeof buffer);
    std::string text = buffer;
    if (withPort)
        text += ":" + std::to_string(port);
    return text;
}

bool SystemAddress::SetBinaryAddress(const char* text)
{
    if (text == nullptr)
        return false;
    std::string host;
    bool hasPort = false;
    std::uint16_t newPort = port;
    // A bad port suffix is no error here, unlike in FromString: the whole text is tried as a host
    // name.
    if (!SplitHostPort(text, host, hasPort, newPort))
        host = text;
    const std::string dotted = ResolveHostName(host.c_str());
    in_addr address{};
    if (dotted.empty() || inet_pton(AF_INET, dotted.c_str(), &address) != 1)
        return false;
    // Both members are written only after the last check, so a failed call leaves the address as
    // it was.
    binaryAddress = address.s_addr;
    if (hasPort)
        port = newPort;
    return true;
}

bool SystemAddress::FromString(const char* text)
{
    if (text == nullptr)
        return false;
    if (std::strcmp(text, kUnassignedAddressText) == 0)
    {
        *this = kUnassignedSystemAddress;
        return true;
    }
    std::string host;
    bool hasPort = false;
    std::uint16_t newPort = 0;
    if (!SplitHostPort(text, host, hasPort, newPort))
        return false;
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) != 1)
        return false;
    binaryAddress = address.s_addr;
    // Text without a port keeps the port the object already had.
    if (hasPort)
        port = newPort;
    return true;
}

bool SystemAddress::IsUnassigned() const
{
    return *this == kUnassignedSystemAddress;
}

std::string PeerGUID::ToString() const
{
    if (IsUnassigned())
        return kUnassignedGuidText;
    return std::to_string(g);
}

bool PeerGUID::FromString(const char* text)
{
    if (text == nullptr || *text == '\0')
        return false;
    if (std::strcmp(text, kUnassignedGuidText) == 0)
    {
        g = kUnassignedGUID.g;
        return true;
    }
    // The digit check refuses the signs and leading spaces that strtoull would accept. The largest
    // 64-bit value has 20 digits, but some 20-digit numbers are larger, hence the ERANGE check.
    if (std::strspn(text, "0123456789") != std::strlen(text) || std::strlen(text) > 20)
        return false;
    // strtoull does not clear errno on success, so an old ERANGE would look like an overflow.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno == ERANGE || end == text || *end != '\0')
        return false;
    g = value;
    return true;
}
} // namespace PeerKit
