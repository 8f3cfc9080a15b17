/*
 * Opens and binds UDP sockets, sends and receives datagrams on them, and converts socket addresses
 * to and from text, ports and comparable keys. BindUdpSocket returns a raw handle that
 * ZnetSocket's handle constructor can take over, while the default constructor creates an IPv4
 * socket of its own. System errors are logged or printed on the spot, and callers see a plain
 * bool, -1 or another marker value. The address helpers take untyped bytes with a length and copy
 * them into local structures before reading fields. IPv4Of sits under both ZnetSameAddress and
 * ZnetAddressKey, so the two agree on which addresses count as equal.
 */
#include "Runtime/Network/ZnetSocket.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
void LogSocketError(const char* what, int code)
{
    // Callers pass errno by value, so it is read before the formatting here can change it.
    // Trailing line breaks are stripped to keep the number on the same line as the text.
    std::string text = FormatWindowsErrorText(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    char message[512];
    // A longer text is cut to 511 characters plus the terminator.
    snprintf(message, sizeof(message), "Socket: %s, error: %s(%d)", what, text.c_str(), code);
    ErrorString(message);
}
} // namespace

ZnetSocketBase::~ZnetSocketBase()
{
    Close();
}

void ZnetSocketBase::Close()
{
    // Descriptor 0 is a valid handle, so only negative values mean "no socket".
    if (m_Handle >= 0)
        close(m_Handle);
    // The reset makes a second call harmless. ~ZnetSocket closes and then the base destructor
    // closes again; with the old number kept, that second call could close a descriptor the
    // process had since reused.
    m_Handle = -1;
}

ZnetSocket::ZnetSocket(int handle) : ZnetSocketBase(handle)
{
    // The object owns the handle from here on, and the destructor closes it even if the switch to
    // non-blocking mode below fails. m_Family stays at its IPv4 default, so the family reported by
    // BindUdpSocket has to be passed to SetFamily.
    m_Valid = handle >= 0;
    // The current flags are read first so that adding O_NONBLOCK keeps the others. A negative
    // handle skips fcntl and ends in the same failure branch through flags = -1.
    const int flags = handle >= 0 ? fcntl(handle, F_GETFL, 0) : -1;
    if (flags < 0 || fcntl(handle, F_SETFL, flags | O_NONBLOCK) != 0)
    {
        ErrorString("failed to set blocking mode");
        printf_console("Error: cannot set socket in non block mode\n");
        m_Valid = false;
    }
}

ZnetSocket::ZnetSocket() : ZnetSocketBase(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP))
{
    m_Family = kZnetFamilyIPv4;
    m_Valid = m_Handle >= 0;
    if (!m_Valid)
        LogSocketError("unable to create socket", errno);
}

ZnetSocket::~ZnetSocket()
{
    m_Valid = false;
    Close();
}

bool ZnetSocket::EnableBroadcast()
{
    int on = 1;
    // Without this option the system refuses a sendto to a broadcast address.
    return setsockopt(m_Handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) == 0;
}

bool ZnetSocket::SendTo(const void* bytes, int length, const void* address, uint32_t addressLength)
{
    // The length must not be negative, since the cast to size_t would turn it into a huge size.
    // MSG_NOSIGNAL makes a failure come back as an error code instead of a signal.
    const ssize_t sent = sendto(m_Handle, bytes, size_t(length), m_SendFlags | MSG_NOSIGNAL,
                                static_cast<const sockaddr*>(address), socklen_t(addressLength));
    if (sent > 0)
        return true;
    // A full send buffer is normal on a non-blocking socket: the datagram is dropped without a log
    // line and any retry is up to the caller.
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return false;
    LogSocketError("Cannot send", errno);
    return false;
}

int ZnetSocket::ReceiveFrom(void* buffer, int size, void* address, uint32_t& addressLength)
{
    // The length works both ways: the room behind `address` on entry, the sender's real address
    // length on return.
    socklen_t length = addressLength;
    // MSG_TRUNC: the answer is the datagram's whole size, also when it did not fit.
    const ssize_t received = recvfrom(m_Handle, buffer, size_t(size), m_ReceiveFlags | MSG_TRUNC,
                                      static_cast<sockaddr*>(address), &length);
    addressLength = length;
    // The result can exceed `size`: a 2000-byte datagram read into 1500 bytes returns 2000, so
    // callers compare it with their buffer before reading that far.
    if (received >= 0)
        return received > 0x7FFFFFFF ? 0x7FFFFFFF : int(received);
    // An earlier datagram that no one took comes back as a refused connection: nothing to read.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNREFUSED)
        return -1;
    LogSocketError("Cannot receive", errno);
    return -1;
}

// On success the caller owns the returned handle; `family` is written only then.
int BindUdpSocket(const char* address, uint16_t port, int& family)
{
    char service[8];
    snprintf(service, sizeof(service), "%hu", port);
    addrinfo hints{};
    // AI_PASSIVE turns a null address into the wildcard address. As AI_NUMERICHOST is not set, a
    // host name is looked up as well.
    hints.ai_flags = AI_PASSIVE;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_family = AF_UNSPEC;
    addrinfo* results = nullptr;
    const int status = getaddrinfo(address, service, &hints, &results);
    if (status != 0)
    {
        printf_console("getaddrinfo: %s\n", gai_strerror(status));
        return -1;
    }
    // A passive look-up lists IPv4 first on this system; the dual-stack socket serves both,
    // so an IPv6 result is preferred when there is one.
    addrinfo* chosen = nullptr;
    int handle = -1;
    // Pass 0 tries only the IPv6 results and pass 1 the others. For a list of IPv4 then IPv6, pass
    // 0 skips the first entry and opens the second, and both loops stop because the handle is no
    // longer negative.
    for (int pass = 0; pass < 2 && handle < 0; ++pass)
        for (addrinfo* r = results; r != nullptr && handle < 0; r = r->ai_next)
        {
            if ((pass == 0) != (r->ai_family == AF_INET6))
                continue;
            handle = socket(r->ai_family, r->ai_socktype, r->ai_protocol);
            if (handle < 0)
                continue;
            if (r->ai_family == AF_INET6)
            {
                // Dual mode has to be set before bind. IPv4 peers then appear as IPv4-mapped IPv6
                // addresses, which IPv4Of unfolds.
                int off = 0;
                if (setsockopt(handle, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off)) != 0)
                {
                    printf_console("Cannot switch socket in dual mode");
                    close(handle);
                    // Back to -1 so that the search goes on and the closed descriptor is not bound
                    // below.
                    handle = -1;
                    continue;
                }
            }
            chosen = r;
        }
    if (handle < 0)
    {
        freeaddrinfo(results);
        printf_console("Error: cannot bind socket\n");
        return -1;
    }
    // `chosen` points into the result list, so the list is freed only after bind and the family
    // have used it.
    if (bind(handle, chosen->ai_addr, chosen->ai_addrlen) != 0)
    {
        printf_console("Socket: bind failed, error: Only one usage of each socket address (protocol/network "
                       "address/port) is normally permitted.");
        close(handle);
        freeaddrinfo(results);
        return -1;
    }
    family = chosen->ai_family == AF_INET6 ? kZnetFamilyIPv6 : kZnetFamilyIPv4;
    freeaddrinfo(results);
    return handle;
}

int ResolveAddress(const char* text, uint16_t port, void* destination, uint32_t destinationSize, int family)
{
    if (text == nullptr)
        return -1;
    if (family != kZnetFamilyIPv4 && family != kZnetFamilyIPv6)
    {
        printf_console("invalid address {%s} or port {%d}\n", text, port);
        return -1;
    }
    char service[8];
    snprintf(service, sizeof(service), "%hu", port);
    addrinfo hints{};
    // Numeric-only flags rule out a name lookup, so this call does not wait on a name server.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_family = family == kZnetFamilyIPv4 ? AF_INET : AF_INET6;
    addrinfo* result = nullptr;
    int status = getaddrinfo(text, service, &hints, &result);
    // Dotted IPv4 text is no valid IPv6 address, so for an IPv6 socket it is tried again with the
    // ::FFFF: prefix, the form a dual-stack socket needs to reach an IPv4 peer.
    if (status != 0 && family == kZnetFamilyIPv6)
    {
        std::string mapped = std::string("::FFFF:") + text;
        status = getaddrinfo(mapped.c_str(), service, &hints, &result);
    }
    if (status != 0)
    {
        printf_console("getaddrinfo: %s\n", gai_strerror(status));
        return -1;
    }
    int length = -1;
    // A destination that is too small gives -1 and stays untouched. Otherwise it is zeroed first,
    // so the bytes behind a shorter address are defined.
    if (result->ai_addrlen <= destinationSize)
    {
        memset(destination, 0, destinationSize);
        memcpy(destination, result->ai_addr, result->ai_addrlen);
        length = int(result->ai_addrlen);
    }
    freeaddrinfo(result);
    return length;
}

std::string AddressToText(const void* address, uint32_t length)
{
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    const int status = getnameinfo(static_cast<const sockaddr*>(address), socklen_t(length), host,
                                   sizeof(host), service, sizeof(service), NI_NUMERICHOST | NI_NUMERICSERV);
    if (status != 0)
    {
        printf_console("getnameinfo: %s\n", gai_strerror(status));
        return "xxxx:xx";
    }
    // IPv6 hosts get no brackets and contain colons themselves, so the port is what follows the
    // last colon.
    return std::string(host) + ":" + service;
}

void AddressToHostAndPort(const void* address, uint32_t length, char* hostBuffer, uint32_t hostBufferSize,
                          int& port)
{
    char service[NI_MAXSERV];
    const int status = getnameinfo(static_cast<const sockaddr*>(address), socklen_t(length), hostBuffer,
                                   hostBufferSize, service, sizeof(service), NI_NUMERICHOST | NI_NUMERICSERV);
    if (status != 0)
    {
        printf_console("getnameinfo: %s\n", gai_strerror(status));
        // Nothing here fills the host buffer on failure, so callers test the port before using it.
        port = -1;
        return;
    }
    port = atoi(service);
}

uint16_t GetLocalPort(int handle)
{
    // Asking the socket also reveals the port the system picked when it was bound to port 0. The
    // storage type has room for either family.
    sockaddr_storage local{};
    socklen_t length = sizeof(local);
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0xFFFF;
    if (local.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    if (local.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
    return 0xFFFF;
}

int ZnetFamilyOfAddress(const void* address, uint32_t length)
{
    if (length < sizeof(sa_family_t))
        return 0;
    // Copied out because the bytes may not be aligned. Only the family field is known to be
    // present here; callers check the length again before reading more.
    sa_family_t family;
    memcpy(&family, static_cast<const uint8_t*>(address) + offsetof(sockaddr, sa_family), sizeof(family));
    return family == AF_INET ? kZnetFamilyIPv4 : family == AF_INET6 ? kZnetFamilyIPv6 : 0;
}

int ZnetSystemFamily(int znetFamily)
{
    return znetFamily == kZnetFamilyIPv4 ? AF_INET : znetFamily == kZnetFamilyIPv6 ? AF_INET6 : -1;
}

int ZnetGetScriptFamily(const uint8_t* bytes)
{
    return bytes[0] | (bytes[1] << 8);
}

int EnumerateBroadcastAddresses(uint32_t* list, int maximum)
{
    // The probe only tests whether a UDP socket can be created at all; its destructor closes it on
    // return.
    ZnetSocket probe;
    if (!probe.IsValid())
        return -1;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return -1;
    int count = 0;
    for (ifaddrs* i = interfaces; i != nullptr && count < maximum; i = i->ifa_next)
    {
        // An interface may be listed without an address, so the null test comes before the family
        // is read.
        if (i->ifa_addr == nullptr || i->ifa_netmask == nullptr || i->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_BROADCAST) || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        const uint32_t address = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        const uint32_t mask = reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
        // Sets every host bit: a last byte of 20 under a mask byte of 0 becomes 20 | 255 = 255,
        // while bytes under a mask of 255 stay. Being bitwise, it works directly in network byte
        // order.
        const uint32_t broadcast = address | ~mask;
        // Two interfaces on one subnet yield the same broadcast address, which must be listed
        // once.
        bool seen = false;
        for (int k = 0; k < count; ++k)
            seen = seen || list[k] == broadcast;
        if (!seen)
            list[count++] = broadcast;
    }
    freeifaddrs(interfaces);
    return count;
}

namespace
{
// The IPv4 address and port of an IPv4 address or of an IPv4-mapped IPv6 one; false for others.
bool IPv4Of(const void* address, uint32_t length, uint32_t& host, uint16_t& port)
{
    const int family = ZnetFamilyOfAddress(address, length);
    if (family == kZnetFamilyIPv4 && length >= sizeof(sockaddr_in))
    {
        sockaddr_in in;
        memcpy(&in, address, sizeof(in));
        host = in.sin_addr.s_addr;
        port = in.sin_port;
        return true;
    }
    if (family == kZnetFamilyIPv6 && length >= sizeof(sockaddr_in6))
    {
        sockaddr_in6 in6;
        memcpy(&in6, address, sizeof(in6));
        if (!IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr))
            return false;
        // A mapped address keeps its IPv4 part in the last 4 of its 16 bytes. Host and port both
        // stay in network order.
        memcpy(&host, in6.sin6_addr.s6_addr + 12, sizeof(host));
        port = in6.sin6_port;
        return true;
    }
    return false;
}
} // namespace

bool ZnetSameAddress(const void* a, uint32_t aLength, const void* b, uint32_t bLength)
{
    uint32_t hostA = 0, hostB = 0;
    uint16_t portA = 0, portB = 0;
    const bool v4A = IPv4Of(a, aLength, hostA, portA);
    const bool v4B = IPv4Of(b, bLength, hostB, portB);
    // If just one side is IPv4, the two differ; two IPv4 sides are settled here by host and port.
    if (v4A || v4B)
        return v4A && v4B && hostA == hostB && portA == portB;
    if (ZnetFamilyOfAddress(a, aLength) != kZnetFamilyIPv6 ||
        ZnetFamilyOfAddress(b, bLength) != kZnetFamilyIPv6 || aLength < sizeof(sockaddr_in6) ||
        bLength < sizeof(sockaddr_in6))
        return false;
    sockaddr_in6 x, y;
    memcpy(&x, a, sizeof(x));
    memcpy(&y, b, sizeof(y));
    // Only port and host decide; flow label and scope id are left out, as they are in
    // ZnetAddressKey.
    return x.sin6_port == y.sin6_port && memcmp(&x.sin6_addr, &y.sin6_addr, sizeof(x.sin6_addr)) == 0;
}

uint32_t ZnetAddressKey(const void* address, uint32_t length, uint8_t* key)
{
    uint32_t host = 0;
    uint16_t port = 0;
    if (IPv4Of(address, length, host, port))
    {
        // Layout: family byte, 2 port bytes, then the host, giving 1 + 2 + 4 = 7 bytes here and 1
        // + 2 + 16 = 19 for IPv6. Bytes past the returned length are not written, so keys are
        // compared over that length.
        key[0] = 4;
        memcpy(key + 1, &port, sizeof(port));
        memcpy(key + 3, &host, sizeof(host));
        return 7;
    }
    if (ZnetFamilyOfAddress(address, length) != kZnetFamilyIPv6 || length < sizeof(sockaddr_in6))
        return 0;
    sockaddr_in6 in6;
    memcpy(&in6, address, sizeof(in6));
    key[0] = 6;
    memcpy(key + 1, &in6.sin6_port, sizeof(in6.sin6_port));
    memcpy(key + 3, &in6.sin6_addr, sizeof(in6.sin6_addr));
    return 19;
}

void ZnetSetAddressPort(void* address, uint32_t length, uint16_t port)
{
    // An address of another family, or one too short for its family, is left unchanged without
    // notice.
    const int family = ZnetFamilyOfAddress(address, length);
    const uint16_t networkPort = htons(port);
    if (family == kZnetFamilyIPv4 && length >= sizeof(sockaddr_in))
        memcpy(static_cast<uint8_t*>(address) + offsetof(sockaddr_in, sin_port), &networkPort,
               sizeof(networkPort));
    else if (family == kZnetFamilyIPv6 && length >= sizeof(sockaddr_in6))
        memcpy(static_cast<uint8_t*>(address) + offsetof(sockaddr_in6, sin6_port), &networkPort,
               sizeof(networkPort));
}
