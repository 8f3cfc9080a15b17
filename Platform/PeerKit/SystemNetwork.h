#pragma once
// The machine's own network services that the legacy networking layer asks for beside its
// peers: the resolver's first answer record for a name, the table of the machine's IPv4
// addresses, the local address a route to a host leaves from, and one ICMP echo.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace PeerKit
{
// An answer record: type 1 (address; `value` its dotted text) or 5 (alias; `value` the name it
// stands for). Other types keep `value` empty.
struct DnsRecord
{
    int type = 0;
    std::string value;
};

// Asks the system resolver for the address record of `name` (class IN, type A). 0 and the
// first answer record, or the resolver's error number (negative: the answer could not be read).
int QueryAddressRecord(const char* name, DnsRecord& first);

// The machine's IPv4 addresses in the system's interface order (network byte order). False on
// failure, with the system's error number and its text.
bool GetIPv4AddressTable(std::vector<std::uint32_t>& addresses, int& error, std::string& errorText);

// The local address that a route to `target`:`port` (network byte order / host order) leaves
// from: a UDP socket is connected to it (no datagram is sent) and its own address read.
enum class RouteStep
{
    kDone,
    kSocket,     // no socket could be opened
    kConnect,    // no route
    kGetSockName // the socket's address could not be read
};
RouteStep GetRoutedLocalAddress(std::uint32_t target, std::uint16_t port, std::uint32_t& local, int& error);

// Sends one ICMP echo request with `data` to `target` (network byte order) and waits at most
// `timeoutMs` for its reply.
enum class EchoResult
{
    kReply,
    kUnavailable, // this process may open no ICMP socket
    kNoReply      // sending failed or no reply came in time
};
EchoResult IcmpEcho(std::uint32_t target, const std::uint8_t* data, std::size_t length, unsigned timeoutMs,
                    unsigned& roundTripMs);
} // namespace PeerKit
