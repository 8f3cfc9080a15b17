// The machine's resolver, address table, routing and ICMP echo over the POSIX interfaces.
#include "Platform/PeerKit/SystemNetwork.h"
#include "Runtime/FoundationHash/ByteCursor.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <resolv.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace PeerKit
{
// The lookup runs on a resolver state of its own, opened and closed within the call, so it shares
// no global resolver state with other lookups. A zero return means that a first answer record was
// read, not that it is an address: a name that is an alias commonly yields the alias record first,
// so callers must look at `first.type`.
int QueryAddressRecord(const char* name, DnsRecord& first)
{
    first = DnsRecord{};
    if (name == nullptr || *name == '\0')
        return HOST_NOT_FOUND;
    // Four times the classic 512-byte DNS packet, so 2048 bytes.
    std::vector<unsigned char> answer(NS_PACKETSZ * 4);
    struct __res_state state;
    std::memset(&state, 0, sizeof state);
    if (res_ninit(&state) != 0)
        return NO_RECOVERY;
    const int length =
        res_nquery(&state, name, ns_c_in, ns_t_a, answer.data(), static_cast<int>(answer.size()));
    // The error number lives in the state, so it is copied out before res_nclose gives the state
    // up.
    const int status = state.res_h_errno;
    res_nclose(&state);
    // A failed query whose status is 0 is still reported as HOST_NOT_FOUND, because 0 would tell
    // the caller that a record was found.
    if (length < 0)
        return status != 0 ? status : HOST_NOT_FOUND;
    ns_msg message;
    ns_rr record;
    // res_nquery can return the full size of an answer that did not fit, for example 3000 for the
    // 2048-byte buffer. The clamp keeps the parser within the bytes that exist.
    if (ns_initparse(answer.data(), std::min<int>(length, static_cast<int>(answer.size())), &message) != 0 ||
        ns_msg_count(message, ns_s_an) == 0 || ns_parserr(&message, ns_s_an, 0, &record) != 0)
        return -1;
    first.type = ns_rr_type(record);
    if (first.type == ns_t_a && ns_rr_rdlen(record) == 4)
    {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, ns_rr_rdata(record), text, sizeof text);
        first.value = text;
    }
    else if (first.type == ns_t_cname)
    {
        char target[NS_MAXDNAME] = {};
        // Names in a DNS message may be compressed into pointers to earlier parts of it, so the
        // expansion needs the bounds of the whole message and not just this record's data.
        if (ns_name_uncompress(ns_msg_base(message), ns_msg_end(message), ns_rr_rdata(record), target,
                               sizeof target) < 0)
            return -1;
        first.value = target;
    }
    return 0;
}

// The loopback address is listed like the others, and an interface with several IPv4 addresses
// contributes one entry for each. `errorText` is written only on failure.
bool GetIPv4AddressTable(std::vector<std::uint32_t>& addresses, int& error, std::string& errorText)
{
    addresses.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        error = errno;
        errorText = std::strerror(error);
        return false;
    }
    // An interface without an address has a null `ifa_addr`, so that test has to come before the
    // family is read.
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET)
            addresses.push_back(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    freeifaddrs(list);
    error = 0;
    return true;
}

// Each failing step stores errno at once, since the close at the end may overwrite it. `error` is
// left untouched on success, and `local` stays 0 unless the last step is reached.
RouteStep GetRoutedLocalAddress(std::uint32_t target, std::uint16_t port, std::uint32_t& local, int& error)
{
    local = 0;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        error = errno;
        return RouteStep::kSocket;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = target;
    to.sin_port = htons(port);
    RouteStep step = RouteStep::kDone;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
    {
        error = errno;
        step = RouteStep::kConnect;
    }
    else
    {
        sockaddr_in self{};
        socklen_t length = sizeof self;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &length) != 0)
        {
            error = errno;
            step = RouteStep::kGetSockName;
        }
        else
            local = self.sin_addr.s_addr;
    }
    ::close(fd);
    return step;
}

namespace
{
// The Internet checksum: the complement of the one's complement sum of big-endian 16-bit words.
// For 08 00 00 00 00 01 00 01 the words add up to 0x0802, and the result is 0xF7FD.
std::uint16_t Checksum(const std::uint8_t* data, std::size_t length)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2)
        sum += std::uint32_t(data[i] << 8 | data[i + 1]);
    // An odd last byte counts as the high half of a word whose low half is zero.
    if (length % 2 != 0)
        sum += std::uint32_t(data[length - 1] << 8);
    // One fold can carry again, hence the loop: 0x1FFFF becomes 0x10000, and then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}
} // namespace

// Replies are matched by sender, type and sequence number, and on a raw socket by identifier as
// well; whatever else arrives is passed over until the deadline. `roundTripMs` is 0 on failure but
// also for a reply within the first millisecond, so only the result tells the two apart. `data`
// may be null when `length` is 0.
EchoResult IcmpEcho(std::uint32_t target, const std::uint8_t* data, std::size_t length, unsigned timeoutMs,
                    unsigned& roundTripMs)
{
    roundTripMs = 0;
    // An unprivileged ping socket where the system allows one (the kernel then owns the
    // identifier), else a raw socket.
    bool raw = false;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
    {
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
    }
    if (fd < 0)
        return EchoResult::kUnavailable;

    // Shared by all calls in the process, so that overlapping echoes carry different sequence
    // numbers. It wraps to 0 after 65535.
    static std::atomic<std::uint16_t> sequenceCounter{1};
    const std::uint16_t identifier = static_cast<std::uint16_t>(::getpid());
    const std::uint16_t sequence = sequenceCounter++;
    std::vector<std::uint8_t> request(8 + length);
    request[0] = ICMP_ECHO;
    request[1] = 0;
    request[4] = static_cast<std::uint8_t>(identifier >> 8);
    request[5] = static_cast<std::uint8_t>(identifier);
    request[6] = static_cast<std::uint8_t>(sequence >> 8);
    request[7] = static_cast<std::uint8_t>(sequence);
    if (length > 0)
        std::memcpy(request.data() + 8, data, length);
    // The sum is taken while bytes 2 and 3 are still zero from the vector's construction, as ICMP
    // requires, and is stored only afterwards.
    const std::uint16_t sum = Checksum(request.data(), request.size());
    request[2] = static_cast<std::uint8_t>(sum >> 8);
    request[3] = static_cast<std::uint8_t>(sum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = target;
    const auto start = std::chrono::steady_clock::now();
    if (::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) <
        0)
    {
        ::close(fd);
        return EchoResult::kNoReply;
    }
    // The deadline is fixed once, so a stream of unrelated packets cannot prolong the wait. A
    // timeout of 0 sends the request and returns without polling.
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    std::vector<std::uint8_t> reply(65536);
    for (;;)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        // The cast drops fractions: with 0.4 ms left it gives 0, and poll would return at once.
        // The added millisecond makes it wait.
        const int wait =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) +
            1;
        pollfd descriptor{fd, POLLIN, 0};
        if (::poll(&descriptor, 1, wait) <= 0)
            break;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t received =
            ::recvfrom(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received <= 0 || from.sin_addr.s_addr != target)
            continue;
        ByteCursor packet(reply.data(), std::size_t(received));
        if (raw)
        {
            // A raw socket hands over the IP header too: its length in words is the low nibble
            // of the first byte.
            const std::size_t headerLength = std::size_t(packet.U8() & 0x0F) * 4;
            if (headerLength < 20 || !packet.Seek(headerLength))
                continue;
        }
        // The echo reply: type, code and checksum, then identifier and sequence.
        const std::uint8_t type = packet.U8();
        packet.Skip(3);
        const std::uint16_t gotIdentifier = packet.U16BE();
        const std::uint16_t gotSequence = packet.U16BE();
        // A ping socket's identifier is set by the kernel and need not equal the one written
        // above, so it is compared only on a raw socket, which also sees ICMP traffic meant for
        // other processes. The type test drops our own request when the target is this machine.
        if (!packet.Ok() || type != ICMP_ECHOREPLY || gotSequence != sequence ||
            (raw && gotIdentifier != identifier))
            continue;
        roundTripMs = static_cast<unsigned>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count());
        ::close(fd);
        return EchoResult::kReply;
    }
    ::close(fd);
    return EchoResult::kNoReply;
}
} // namespace PeerKit
