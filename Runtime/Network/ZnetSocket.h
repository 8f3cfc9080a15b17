#pragma once
// The transport's datagram sockets: dual-stack UDP sockets bound to an address and port,
// non-blocking sends and receives with socket addresses, numeric address text in both
// directions, a socket's local port and the machine's IPv4 broadcast addresses. Families are
// given as the transport's numbers: 2 for IPv4, 23 for IPv6. Errors are logged as "Socket: %s,
// error: %s(%d)" with the system's text. No state beyond the socket objects; the worker thread
// sends and receives, the script thread binds, resolves and formats.

#include <cstdint>
#include <string>

enum
{
    kZnetFamilyIPv4 = 2,
    kZnetFamilyIPv6 = 23,
    kZnetSocketAddressSize = 128
};

class ZnetSocketBase
{
public:
    explicit ZnetSocketBase(int handle) : m_Handle(handle) {}
    virtual ~ZnetSocketBase();
    ZnetSocketBase(const ZnetSocketBase&) = delete;
    ZnetSocketBase& operator=(const ZnetSocketBase&) = delete;
    int GetHandle() const { return m_Handle; }
    void Close();

protected:
    int m_Handle;
    int32_t m_SendFlags = 0;
};

class ZnetSocket : public ZnetSocketBase
{
public:
    // Wraps a bound handle and switches it to non-blocking mode.
    explicit ZnetSocket(int handle);
    // A blocking IPv4 UDP socket for broadcasting.
    ZnetSocket();
    ~ZnetSocket() override;

    bool IsValid() const { return m_Valid; }
    int GetFamily() const { return m_Family; }
    void SetFamily(int family) { m_Family = family; }
    bool EnableBroadcast();
    // True when bytes went out; false on would-block (silent) or an error (logged).
    bool SendTo(const void* bytes, int length, const void* address, uint32_t addressLength);
    // The datagram's whole size (0: an empty one; above `size`: only its first `size` bytes were
    // stored), -1 when there is none (or after a logged error).
    int ReceiveFrom(void* buffer, int size, void* address, uint32_t& addressLength);

private:
    bool m_Valid = false;
    int32_t m_ReceiveFlags = 0;
    int m_Family = kZnetFamilyIPv4;
};

// A UDP socket bound to the address (null: any) and port; family receives 2 or 23. -1 on
// failure (console lines).
int BindUdpSocket(const char* address, uint16_t port, int& family);
// The numeric address text and port as a socket address of the family; its length, or -1.
int ResolveAddress(const char* text, uint16_t port, void* destination, uint32_t destinationSize, int family);
// "host:port" in numeric form; "xxxx:xx" when the address cannot be formatted.
std::string AddressToText(const void* address, uint32_t length);
// The numeric host into the buffer and the port; port -1 on failure.
void AddressToHostAndPort(const void* address, uint32_t length, char* hostBuffer, uint32_t hostBufferSize,
                          int& port);
// The bound port of the socket in host order, 0xFFFF on failure.
uint16_t GetLocalPort(int handle);
// True when both socket addresses name the same host and port; an IPv4 address and its
// IPv4-mapped IPv6 form (a dual-stack socket's view of it) are the same.
bool ZnetSameAddress(const void* a, uint32_t aLength, const void* b, uint32_t bLength);
// The host and port of a socket address as bytes that ZnetSameAddress would call equal for
// equal addresses (an IPv4 address and its IPv4-mapped form give the same): a family byte, the
// port and the host, at most kZnetAddressKeySize bytes; 0 for another family.
enum
{
    kZnetAddressKeySize = 19
};
uint32_t ZnetAddressKey(const void* address, uint32_t length, uint8_t* key);
// Replaces the port of an IPv4 or IPv6 socket address (host order given).
void ZnetSetAddressPort(void* address, uint32_t length, uint16_t port);
// The family field of a socket address in the transport's numbering (0 for others), and the
// system form of a transport family number.
int ZnetFamilyOfAddress(const void* address, uint32_t length);
int ZnetSystemFamily(int znetFamily);
// The family field of socket-address bytes as scripts pass them (2 or 23, least significant
// byte first).
int ZnetGetScriptFamily(const uint8_t* bytes);
// Distinct IPv4 broadcast addresses (network byte order) of the interfaces that are up,
// broadcast-capable and not loopback; count or -1.
int EnumerateBroadcastAddresses(uint32_t* list, int maximum);
