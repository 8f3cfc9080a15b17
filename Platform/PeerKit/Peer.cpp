// The kit's peer: one non-blocking IPv4 UDP socket, a network thread that receives datagrams,
// answers handshakes and pings, resends unacknowledged reliable messages and notices lost
// connections, and a queue of packets for the caller.
#include "Platform/PeerKit/PeerWire.h"
#include "Platform/PeerKit/SecureChannel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace PeerKit
{
namespace
{
// Milliseconds, like the other constants ending in Ms. It applies when Connect is given a time-out
// of 0, and to accepted connections, since HandleRequest leaves their timeoutMs at the field's
// default.
constexpr std::uint64_t kDefaultTimeoutMs = 10000;
// Tick pings a connection on which nothing was sent for this long. It has to stay well below the
// time-out: with 1000 against the default 10000, about ten pings in a row must go missing before a
// quiet link counts as lost.
constexpr std::uint64_t kKeepAliveMs = 1000;
constexpr std::uint64_t kOccasionalPingMs = 5000;
// How long a closing connection may stay in the list while its last reliable messages, the
// disconnect notice among them, wait for acknowledgement.
constexpr std::uint64_t kDisconnectLingerMs = 1000;
// Lower bound of ResendInterval, so that a very short round trip doesn't make the timer send the
// same record on nearly every pass; kMaxResendMs is the upper bound for very slow links.
constexpr std::uint64_t kMinResendMs = 40;
constexpr int kTimerStepMs = 10;
constexpr std::uint64_t kMaxResendMs = 1000;
// A reliable message number this far beyond the lowest missing one is dropped (and resent later).
constexpr std::uint32_t kReceiveWindow = 65536;
// At most this many messages wait for an earlier one of their ordering channel (their bytes are
// bounded by the peer's held-bytes limit).
constexpr std::size_t kMaxHeldOrdered = 65536;
// Keeps the acknowledgement list at the front of a datagram bounded; FlushAcks spreads a longer
// list over several datagrams.
constexpr std::size_t kMaxAcksPerDatagram = 256;
// Limits the number of packets, whoever queued them. The byte limits are checked in Deliver, which
// the kit's own notices and PushIncomingPacket don't pass through, so for those this count is the
// bound.
constexpr std::size_t kMaxIncomingQueue = 100000;
// A secured connection tells the caller of refused datagrams (kIDModifiedPacket) at most this often.
constexpr std::uint64_t kTamperReportMs = 1000;
// A secured request is taken with a cookie of the server's at most this old.
constexpr std::uint64_t kCookieLifetimeMs = 30000;
// A secured requester keeps at most this many server keys offered to it (the newest).
constexpr std::size_t kMaxServerOffers = 8;

// Tells the records of connections apart after one closed and another took its address.
std::uint64_t NextConnectionSerial()
{
    // Starts at 1 because serial 0 marks the kit's own packets in the incoming queue. Relaxed
    // order is enough: the number has to be unique and orders no other memory.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// What one block of `bytes` takes from the heap: a header of 8 bytes, rounded to 16, at least 32.
std::size_t HeapBlockCost(std::size_t bytes)
{
    // Adding 8 for the header and 15 before masking rounds up to a multiple of 16. For 100 bytes:
    // 123 masked is 112. For 1 byte: 24 masked is 16, which the lower bound lifts to 32.
    return std::max<std::size_t>(32, (bytes + 8 + 15) & ~std::size_t(15));
}

// Two draws of the random device fill the upper and lower half of the value, and the clock is
// mixed in on top, so two peers still differ by their start time if the device repeats its
// numbers.
PeerGUID MakeGuid()
{
    std::random_device device;
    std::uint64_t value = (std::uint64_t(device()) << 32) ^ device();
    value ^= GetTime() * 0x9E3779B97F4A7C15ull;
    // The unassigned value means "no peer" to callers, so a peer must not carry it as its own
    // identity.
    if (value == kUnassignedGUID.g)
        value = 1;
    return PeerGUID{value};
}

// binaryAddress is already in network byte order and is copied as it is; the port is kept in host
// order and needs htons. FromSockaddr is the exact reverse, which matters because Find compares
// addresses built both ways.
sockaddr_in ToSockaddr(const SystemAddress& address)
{
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_addr.s_addr = address.binaryAddress;
    out.sin_port = htons(address.port);
    return out;
}

SystemAddress FromSockaddr(const sockaddr_in& in)
{
    return SystemAddress(in.sin_addr.s_addr, ntohs(in.sin_port));
}

// The first IPv4 address of an interface that is up and not loopback; 127.0.0.1 without one.
std::uint32_t FirstLocalAddress()
{
    std::uint32_t found = htonl(INADDR_LOOPBACK);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return found;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        // getifaddrs may list an interface without an address, so the pointer is tested before its
        // family is read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        found = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
        break;
    }
    freeifaddrs(list);
    return found;
}

// Copies the bytes, so the caller's buffer may be reused at once. The record and its data are two
// separate allocations that FreePacket releases together; at length 0 one byte is still allocated,
// so data is not null.
Packet* NewPacket(const std::uint8_t* data, std::size_t length, const SystemAddress& sender, PeerGUID guid)
{
    auto* packet = new Packet;
    packet->systemAddress = sender;
    packet->guid = guid;
    packet->length = static_cast<std::uint32_t>(length);
    packet->bitSize = static_cast<std::uint32_t>(length * 8);
    packet->data = new std::uint8_t[length > 0 ? length : 1];
    if (length > 0)
        std::memcpy(packet->data, data, length);
    return packet;
}

// Releases what NewPacket made, and accepts null. Packets handed out by Receive come back here
// through DeallocatePacket.
void FreePacket(Packet* packet)
{
    if (packet == nullptr)
        return;
    delete[] packet->data;
    delete packet;
}

} // namespace

// An estimate of real memory, not just payload, so that a flood of tiny messages counts for what
// it takes. 100 data bytes cost 112 for their block, plus the block of the Packet record, plus 24
// for the queue entry. The minimum of 1 mirrors the one byte NewPacket allocates for empty data.
std::size_t QueuedPacketCost(std::size_t dataBytes)
{
    // The data, the packet record and the queue's entry (a pointer, a serial and the cost).
    return HeapBlockCost(std::max<std::size_t>(1, dataBytes)) + HeapBlockCost(sizeof(Packet)) +
           3 * sizeof(std::uint64_t);
}

// The same sum must be added when a message is held and subtracted when it is let go, so it
// depends on the payload length alone. With 8-byte pointers and a 24-byte vector the node part is
// 64 bytes, costing 80; a payload of 100 bytes adds 112, together 192.
std::size_t HeldMessageCost(std::size_t payloadBytes)
{
    // The payload's own block and the map node holding its order index and vector.
    return HeapBlockCost(std::max<std::size_t>(1, payloadBytes)) +
           HeapBlockCost(4 * sizeof(void*) + sizeof(std::uint64_t) + sizeof(std::vector<std::uint8_t>));
}

// Connection records live in a named namespace: the peer's private part holds them.
namespace Connections
{
// One reliable message kept until the other side acknowledges it. lastSent drives the resend timer
// and moves with every resend; firstSent stays put and decides when the whole connection counts as
// lost. On a secured connection the record is kept unsealed, and SendDatagram seals it anew for
// each resend.
struct OutgoingReliable
{
    std::vector<std::uint8_t> record; // the record in wire form
    std::uint64_t firstSent = 0;
    std::uint64_t lastSent = 0;
};

// Everything known about one remote address. A connection of ours starts as kRequesting and
// becomes kConnected when HandleReply accepts it; an incoming one is created and made kConnected
// within HandleRequest. kDisconnecting still resends and acknowledges, but takes no new messages
// from the caller and delivers none to it.
struct Connection
{
    enum State
    {
        kRequesting,
        kConnected,
        kDisconnecting,
    };

    SystemAddress address;
    PeerGUID guid;
    State state = kRequesting;
    bool incoming = false;
    // Queued packets refer to their connection by this number instead of a pointer, so a packet
    // may outlive the connection, and a later connection from the same address isn't charged for
    // it.
    const std::uint64_t serial = NextConnectionSerial();
    std::size_t queuedBytes = 0; // cost of this connection's packets waiting for Receive

    // A connection request of ours.
    std::string password;
    unsigned attemptsLeft = 0;
    unsigned attemptIntervalMs = 500;
    // Time of the next request. 0 lies in the past for Tick, so the first request leaves on its
    // next pass.
    std::uint64_t nextAttempt = 0;
    std::uint64_t timeoutMs = kDefaultTimeoutMs;

    // Sending.
    std::uint32_t nextMessageNumber = 0;
    // Keyed by message number, so an acknowledgement finds its record directly. An entry stays
    // until it is acknowledged or the connection goes.
    std::map<std::uint32_t, OutgoingReliable> unacked;
    // Ordered and sequenced messages count separately on each channel, because the receiver
    // compares them with separate counters: expectedOrder for the one, highestSequence for the
    // other. Sharing one counter would leave gaps in the ordered series, and the receiver would
    // wait for numbers that don't come.
    std::uint32_t nextOrderIndex[kNumberOfOrderingChannels] = {};
    std::uint32_t nextSequenceIndex[kNumberOfOrderingChannels] = {};
    // Reliable numbers to confirm with the next datagram, whatever its reason. They are removed
    // when sent and not repeated on their own: if that datagram is lost, the other side resends
    // its message and HandleRecord confirms it again.
    std::vector<std::uint32_t> pendingAcks;

    // Receiving.
    std::uint32_t receivedBase = 0; // every reliable number below it arrived
    // Numbers that arrived out of turn, above receivedBase. Once the missing one comes, the run
    // that follows it is folded into receivedBase, which keeps this set small.
    std::set<std::uint32_t> receivedAbove;
    // The order index each channel delivers next. heldOrdered contains messages with later
    // indices, and heldCount and heldBytes must change together with it, since the limits are
    // checked against them and not against the maps.
    std::uint32_t expectedOrder[kNumberOfOrderingChannels] = {};
    std::map<std::uint32_t, std::vector<std::uint8_t>> heldOrdered[kNumberOfOrderingChannels];
    std::size_t heldCount = 0;
    std::size_t heldBytes = 0; // HeldMessageCost of the messages in heldOrdered
    std::uint32_t highestSequence[kNumberOfOrderingChannels] = {};
    // Tells "nothing received yet" from "index 0 received". Without it the first sequenced
    // message, with index 0, would not count as newer than the initial 0 and would be dropped.
    bool haveSequence[kNumberOfOrderingChannels] = {};

    std::uint64_t lastReceive = 0;
    std::uint64_t lastSend = 0;
    std::uint64_t lastOccasionalPing = 0;
    std::uint64_t disconnectDeadline = 0;
    // Round trip of the latest answered ping in milliseconds, -1 until there is one.
    // ResendInterval then assumes 100.
    int lastPing = -1;
    int pingSum = 0;
    int pingCount = 0;
    // The first pingCount entries are in use, oldest first, and pingSum is their sum.
    int pingHistory[8] = {};
    // The remote clock minus ours, once a ping answer told it.
    std::int64_t clockOffset = 0;
    bool clockKnown = false;
    SystemAddress externalID; // our address as the remote system sees it

    // Secured connections. A requester keeps its own key pair of this request and every server
    // key a hello reply offered (with its cookie and the exchange's keys) until one of them
    // opens the server's answer; `channel` seals and opens once both ends agree. An acceptor
    // keeps the salt it answered with.
    struct ServerOffer
    {
        Secure::Key publicKey{};
        std::array<std::uint8_t, Wire::kCookieBytes> cookie{};
        Secure::SessionKeys exchange;
    };
    bool secure = false;
    Secure::KeyPair ownKeys;
    std::vector<ServerOffer> offers;
    bool impostorSeen = false; // a hello reply offered another key than the expected one
    // Kept for the whole connection: when the first acceptance got lost and the requester asks
    // again, the same salt must go out, or its channel keys would differ from those already in use
    // here.
    std::array<std::uint8_t, Wire::kKeyBytes> salt{};
    std::unique_ptr<Secure::Channel> channel;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection()
    {
        Secure::Wipe(password);
        WipeKeys();
    }
    // Clears the keys of the handshake. The channel isn't touched, as it was built from the
    // derived keys, so this may run as soon as the connection is accepted.
    void WipeKeys()
    {
        Secure::Wipe(&ownKeys, sizeof ownKeys);
        for (ServerOffer& offer : offers)
            Secure::Wipe(&offer.exchange, sizeof offer.exchange);
        offers.clear();
        Secure::Wipe(salt.data(), salt.size());
    }
    std::uint64_t lastTamperReport = 0;
    bool tamperReported = false;

    // One and a half round trips plus 20 ms leave time for the answer to arrive before the record
    // is sent again. A ping of 100 gives 170; a ping of 10 gives 35, raised to 40; a ping of 1000
    // gives 1520, cut to 1000.
    std::uint64_t ResendInterval() const
    {
        const std::uint64_t rtt = lastPing >= 0 ? std::uint64_t(lastPing) : 100;
        return std::clamp<std::uint64_t>(rtt * 3 / 2 + 20, kMinResendMs, kMaxResendMs);
    }
};
} // namespace Connections
using Connections::Connection;
using Connections::OutgoingReliable;

// State shared by the network thread and the callers' threads, guarded by one mutex. The mutex
// isn't recursive: the helpers here expect it to be held already, and code that runs under it must
// not call a Peer method that locks. Plugins, the warning handler and remote procedure functions
// are therefore called after it is released.
struct Peer::Impl
{
    Peer* owner = nullptr;
    mutable std::mutex mutex;
    // -1 while the peer is not running, which SendRaw takes as "send nothing". Run uses it without
    // the mutex, so it is set before the thread starts and closed after the thread was joined.
    int socket = -1;
    std::thread thread;
    std::atomic<bool> running{false};
    int sleepMs = 1;
    unsigned maxConnections = 0;
    // 0 until SetMaximumIncomingConnections is called, and with 0 HandleRequest refuses new
    // connections as full.
    unsigned maxIncoming = 0;
    std::string password;
    bool secure = false;
    Secure::KeyPair keys;       // made when security is switched on
    Secure::Key cookieSecret{}; // made with the keys: the cookies of our hello replies
    bool haveExpectedServerKey = false;
    Secure::Key expectedServerKey{}; // a secured requester uses no other server key

    ~Impl()
    {
        Secure::Wipe(password);
        Secure::Wipe(&keys, sizeof keys);
        Secure::Wipe(cookieSecret.data(), cookieSecret.size());
    }
    SecurityStatistics securityStatistics;
    bool occasionalPing = false;
    SystemAddress bound;
    PeerGUID guid = MakeGuid();
    std::vector<std::unique_ptr<Connection>> connections;
    // Packets waiting for Receive, with the connection that sent each (serial 0: the kit's own)
    // and what it costs.
    struct Queued
    {
        Packet* packet = nullptr;
        std::uint64_t serial = 0;
        std::size_t cost = 0;
    };
    std::deque<Queued> incoming;
    // Must follow every change of `incoming`: Push adds, Pop and CloseOverLimit subtract, Shutdown
    // sets it to 0.
    std::size_t incomingBytes = 0; // QueuedPacketCost of the packets in `incoming`
    std::size_t heldBytesLimit = kDefaultMemoryLimitBytes;
    std::size_t heldBytesCeiling = kDefaultHeldCeilingBytes;
    std::size_t incomingBytesLimit = kDefaultMemoryLimitBytes;
    std::vector<std::string> warnings; // for the warning handler, on the caller's thread
    std::function<void(const std::string&)> warningHandler;
    // Out-of-band messages, kept apart from `incoming` because they are shown to the plugins and
    // then freed, not returned by Receive.
    std::deque<Packet*> outOfBand;
    // Connections that ended, waiting for Receive to tell the plugins on the caller's thread and
    // without the mutex.
    std::vector<std::pair<SystemAddress, PeerGUID>> closedEvents;
    std::map<std::string, RPCFunction> rpcs;
    std::vector<PluginInterface*> plugins;
    std::function<bool(bool, const std::uint8_t*, std::size_t)> filter;
    std::string lastRpcError;

    // ---- called with the mutex held ----
    Connection* Find(const SystemAddress& address) const
    {
        for (const auto& connection : connections)
            if (connection->address == address)
                return connection.get();
        return nullptr;
    }

    // A closing connection no longer takes an incoming place. It still takes one of the
    // maxConnections places, which are counted by the size of the list, until Tick removes it.
    unsigned CountIncoming() const
    {
        unsigned count = 0;
        for (const auto& connection : connections)
            if (connection->incoming && connection->state != Connection::kDisconnecting)
                ++count;
        return count;
    }

    void SendRaw(const SystemAddress& target, const std::uint8_t* data, std::size_t length)
    {
        if (socket < 0 || length == 0)
            return;
        // The filter runs with the mutex held, here and in HandleDatagram, so it must not call a
        // Peer method that locks. It sees the bytes as they go on the wire, sealed on a secured
        // connection. False drops the datagram silently; for a reliable message the resend timer
        // then tries again.
        if (filter && !filter(true, data, length))
            return;
        const sockaddr_in to = ToSockaddr(target);
        ::sendto(socket, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    void SendRaw(const SystemAddress& target, const std::vector<std::uint8_t>& bytes)
    {
        SendRaw(target, bytes.data(), bytes.size());
    }

    Connection* FindSerial(std::uint64_t serial) const
    {
        for (const auto& connection : connections)
            if (connection->serial == serial)
                return connection.get();
        return nullptr;
    }

    // `source`: the connection the packet came from, null for the kit's own notices.
    void Push(const std::uint8_t* data, std::size_t length, const SystemAddress& sender, PeerGUID from,
              Connection* source = nullptr)
    {
        if (incoming.size() >= kMaxIncomingQueue)
            return; // the caller stopped reading; newer packets are dropped rather than memory
        // The same cost is stored with the entry and added to both totals. Pop subtracts the
        // stored value and doesn't work it out again.
        const std::size_t cost = QueuedPacketCost(length);
        incoming.push_back(Queued{NewPacket(data, length, sender, from), source ? source->serial : 0, cost});
        incomingBytes += cost;
        if (source != nullptr)
            source->queuedBytes += cost;
    }

    // The queue must not be empty. The sender's share shrinks when the caller takes the packet,
    // but the connection may have closed in the meantime, so it is looked up by its serial and
    // skipped when it is gone.
    Packet* Pop()
    {
        const Queued front = incoming.front();
        incoming.pop_front();
        incomingBytes -= front.cost;
        if (front.serial != 0)
            if (Connection* source = FindSerial(front.serial))
                source->queuedBytes -= front.cost;
        return front.packet;
    }

    std::size_t HeldBytesOfAll() const
    {
        std::size_t total = 0;
        for (const auto& connection : connections)
            total += connection->heldBytes;
        return total;
    }

    // The connection holding the most of what the field counts (null when none holds any):
    // heldBytes, messages waiting for earlier ones; queuedBytes, unread packets.
    Connection* Heaviest(std::size_t Connection::*field) const
    {
        // Null when all connections hold 0 of what the field counts. On a tie the earlier
        // connection in the list is returned, because a later one has to hold strictly more.
        Connection* heaviest = nullptr;
        for (const auto& connection : connections)
            if ((*connection).*field > 0 &&
                (heaviest == nullptr || (*connection).*field > (*heaviest).*field))
                heaviest = connection.get();
        return heaviest;
    }

    // A connection that would make us hold more than a limit allows is closed (its peer is told)
    // and reported lost; the warning names the limit. The packets it queued for Receive go too,
    // so that what it held is free at once.
    void CloseOverLimit(Connection& connection, const char* what, std::size_t limit)
    {
        // Copied first, because Remove destroys the connection while the address and guid are
        // still needed for the notice to the caller.
        const SystemAddress address = connection.address;
        const PeerGUID from = connection.guid;
        if (connection.queuedBytes > 0)
        {
            const std::uint64_t serial = connection.serial;
            std::erase_if(incoming,
                          [this, serial](const Queued& queued)
                          {
                              if (queued.serial != serial)
                                  return false;
                              incomingBytes -= queued.cost;
                              FreePacket(queued.packet);
                              return true;
                          });
            connection.queuedBytes = 0;
        }
        warnings.push_back("Closed the connection to " + address.ToString(true) + ": " + what +
                           " would pass its limit of " + std::to_string(limit) + " bytes");
        // The notice leaves once and is not resent, since the connection and its unacknowledged
        // records are gone right after. If it is lost, the other side finds out by its own
        // time-out.
        const std::uint8_t notice = Wire::kInternalDisconnect;
        SendMessage(connection, &notice, 1, kReliableOrdered, 0, true);
        Remove(address); // `connection` is gone from here on
        PushId(kIDConnectionLost, address, from);
    }

    void PushId(std::uint8_t id, const SystemAddress& sender, PeerGUID from) { Push(&id, 1, sender, from); }

    // Sends one datagram holding the pending acknowledgements and the given records.
    void SendDatagram(Connection& connection, const std::vector<std::uint8_t>* records)
    {
        // Every datagram of a connection passes here, so waiting acknowledgements travel along
        // with messages and pings. Acknowledgements beyond kMaxAcksPerDatagram stay queued for the
        // next one. Null records make a datagram of acknowledgements alone.
        std::vector<std::uint8_t> datagram;
        const std::size_t ackCount = std::min(connection.pendingAcks.size(), kMaxAcksPerDatagram);
        Wire::BeginConnected(datagram, connection.pendingAcks.data(), ackCount);
        connection.pendingAcks.erase(connection.pendingAcks.begin(),
                                     connection.pendingAcks.begin() + static_cast<std::ptrdiff_t>(ackCount));
        if (records != nullptr)
            datagram.insert(datagram.end(), records->begin(), records->end());
        if (connection.channel)
        {
            SendRaw(connection.address, connection.channel->Seal(datagram.data(), datagram.size()));
            ++securityStatistics.sealed;
        }
        else
            SendRaw(connection.address, datagram);
        // Any datagram counts as a sign of life for the keep-alive timer, so a busy connection
        // needs no extra pings.
        connection.lastSend = GetTime();
    }

    // Each round takes up to 256 numbers off the list: 600 waiting ones leave in three datagrams
    // of 256, 256 and 88. With nothing waiting, nothing is sent.
    void FlushAcks(Connection& connection)
    {
        while (!connection.pendingAcks.empty())
            SendDatagram(connection, nullptr);
    }

    // Queues (reliable kinds) and sends one message on a connection.
    void SendMessage(Connection& connection, const std::uint8_t* payload, std::size_t length,
                     PacketReliability reliability, std::uint8_t channel, bool internal)
    {
        Wire::Record record;
        record.internal = internal;
        record.reliability = static_cast<std::uint8_t>(reliability);
        record.channel = channel;
        record.payload = payload;
        record.length = length;
        // The message number serves acknowledgement and the detection of duplicates, across all
        // channels. The order index below is separate and belongs to one channel.
        if (Wire::IsReliable(record.reliability))
            record.messageNumber = connection.nextMessageNumber++;
        // An internal message takes an index as well, but the receiver handles internal records
        // without advancing expectedOrder. An ordered internal message therefore fits only as the
        // last one on its channel, as with the disconnect notice; sent earlier, it would leave a
        // gap at which the receiver waits.
        if (reliability == kReliableOrdered)
            record.orderIndex = connection.nextOrderIndex[channel]++;
        else if (Wire::HasOrderIndex(record.reliability))
            record.orderIndex = connection.nextSequenceIndex[channel]++;
        std::vector<std::uint8_t> bytes;
        bytes.reserve(length + 16);
        Wire::AppendRecord(bytes, record);
        if (Wire::IsReliable(record.reliability))
        {
            // The record is stored before it is sent, with both times equal, so its first resend
            // is due one ResendInterval from now.
            const std::uint64_t now = GetTime();
            OutgoingReliable& pending = connection.unacked[record.messageNumber];
            pending.record = bytes;
            pending.firstSent = now;
            pending.lastSent = now;
        }
        SendDatagram(connection, &bytes);
    }

    // Sent unreliably: a late resend would carry an old time and falsify the round trip, and the
    // next ping replaces a lost one. The 9 bytes are the kind and our clock, which the answer
    // returns unchanged.
    void SendInternalPing(Connection& connection)
    {
        std::uint8_t payload[9];
        payload[0] = Wire::kInternalPing;
        Wire::WriteBigEndian64(payload + 1, GetTime());
        SendMessage(connection, payload, sizeof payload, kUnreliable, 0, true);
    }

    // Destroys the connection and leaves a closed event for the plugins. References to it are
    // invalid afterwards, so callers copy what they still need. An unknown address is ignored.
    void Remove(const SystemAddress& address)
    {
        for (auto it = connections.begin(); it != connections.end(); ++it)
        {
            if ((*it)->address == address)
            {
                closedEvents.emplace_back(address, (*it)->guid);
                connections.erase(it);
                return;
            }
        }
    }

    // Common to both ends once a request is accepted. lastReceive is set so that the time-out
    // counts from now and not from 0, which would end the connection on the next Tick. The ping at
    // once gives an early round trip and clock offset.
    void Established(Connection& connection)
    {
        const std::uint64_t now = GetTime();
        connection.state = Connection::kConnected;
        connection.lastReceive = now;
        connection.lastOccasionalPing = now;
        SendInternalPing(connection);
    }

    // The answer to a request; the answer to a secured request we opened is sealed for the
    // requester (`sealFor`, the exchange's keys) with the salt when it is accepted.
    void SendReply(const SystemAddress& to, std::uint8_t result, const Secure::SessionKeys* sealFor = nullptr,
                   const std::uint8_t* salt = nullptr)
    {
        Wire::ConnectionReply reply;
        reply.guid = guid;
        reply.result = result;
        reply.yourAddress = to;
        reply.time = GetTime();
        // The head has to be complete before it is sealed, because the proof authenticates exactly
        // these bytes and HandleReply checks them as received. A refusal of a sealed request
        // carries a proof over an empty text, so the requester can tell it from a forged one.
        std::vector<std::uint8_t> datagram = Wire::WriteConnectionReply(reply);
        if (sealFor != nullptr)
        {
            const std::vector<std::uint8_t> proof =
                Secure::SealOnce(sealFor->transmit, salt, salt != nullptr ? Wire::kKeyBytes : 0,
                                 datagram.data(), datagram.size());
            datagram.insert(datagram.end(), proof.begin(), proof.end());
        }
        SendRaw(to, datagram);
    }

    // A datagram a secured connection refuses: counted, and the caller hears of it now and then.
    void Refused(Connection& connection, Secure::OpenResult result)
    {
        // Every refused datagram is counted, but the caller hears of the first one and then at
        // most of one per kTamperReportMs. lastReceive isn't touched here, so refused bytes don't
        // keep a connection alive.
        if (result == Secure::OpenResult::kReplayed)
            ++securityStatistics.replayed;
        else
            ++securityStatistics.tampered;
        const std::uint64_t now = GetTime();
        if (connection.state == Connection::kConnected &&
            (!connection.tamperReported || now - connection.lastTamperReport >= kTamperReportMs))
        {
            connection.tamperReported = true;
            connection.lastTamperReport = now;
            PushId(kIDModifiedPacket, connection.address, connection.guid);
        }
    }

    // A request of ours. A secured one asks for the server's key and cookie on every attempt and
    // sends its request under each server key offered so far.
    void SendRequest(Connection& connection)
    {
        // In the clear a single datagram holds the whole request. The secured way takes two round
        // trips: hello, the reply with key and cookie, the sealed request, the sealed answer. On
        // the first attempt `offers` is still empty, so just the hello goes out, and
        // HandleSecureHelloReply sends the request once the key is there.
        if (!connection.secure)
        {
            Wire::ConnectionRequest request;
            request.guid = guid;
            request.target = connection.address;
            request.password = connection.password;
            SendRaw(connection.address, Wire::WriteConnectionRequest(request));
            return;
        }
        SendRaw(connection.address, Wire::WriteSecureHello());
        for (const Connection::ServerOffer& offer : connection.offers)
            SendSecuredRequest(connection, offer);
    }

    // The password is sealed for one offered server key, the head (with that offer's cookie)
    // authenticated with it.
    void SendSecuredRequest(Connection& connection, const Connection::ServerOffer& offer)
    {
        Wire::ConnectionRequest request;
        request.guid = guid;
        request.secure = true;
        request.target = connection.address;
        request.publicKey = connection.ownKeys.publicKey;
        request.cookie = offer.cookie;
        // The head is written first and handed to SealOnce as authenticated data, then the sealed
        // password is appended. HandleRequest opens it over the same leading bytes of the
        // datagram, so the head must not change after sealing.
        std::vector<std::uint8_t> datagram = Wire::WriteConnectionRequest(request);
        const std::vector<std::uint8_t> sealed = Secure::SealOnce(
            offer.exchange.transmit, reinterpret_cast<const std::uint8_t*>(connection.password.data()),
            connection.password.size(), datagram.data(), datagram.size());
        datagram.insert(datagram.end(), sealed.begin(), sealed.end());
        SendRaw(connection.address, datagram);
    }

    void HandleSecureHelloReply(const SystemAddress& from, const std::uint8_t* body, std::size_t length)
    {
        Connection* connection = Find(from);
        Secure::Key serverKey{};
        std::array<std::uint8_t, Wire::kCookieBytes> cookie{};
        // Counts only while a secured request of ours to that address is open, so an unasked or
        // late reply changes nothing.
        if (connection == nullptr || connection->state != Connection::kRequesting || !connection->secure ||
            !Wire::ParseSecureHelloReply(body, length, serverKey, cookie))
            return;
        // With the server's key given beforehand, the password is never sealed for another.
        if (haveExpectedServerKey && serverKey != expectedServerKey)
        {
            // Remembered for the end of the attempts: if the expected server doesn't answer
            // either, Tick reports a key mismatch and not a plain failure. The attempts go on,
            // since the right server may still reply.
            connection->impostorSeen = true;
            return;
        }
        auto& offers = connection->offers;
        for (Connection::ServerOffer& offer : offers)
            if (offer.publicKey == serverKey)
            {
                offer.cookie = cookie; // a fresher one
                SendSecuredRequest(*connection, offer);
                return;
            }
        Connection::ServerOffer offer;
        offer.publicKey = serverKey;
        offer.cookie = cookie;
        if (!Secure::ClientKeys(connection->ownKeys, serverKey.data(), offer.exchange))
            return;
        // The oldest offer makes room, so the list stays bounded however many keys are offered.
        // Its exchange keys are wiped before the entry is removed.
        if (offers.size() >= kMaxServerOffers)
        {
            Secure::Wipe(&offers.front().exchange, sizeof offers.front().exchange);
            offers.erase(offers.begin());
        }
        offers.push_back(offer);
        Secure::Wipe(&offer.exchange, sizeof offer.exchange);
        SendSecuredRequest(*connection, offers.back());
    }

    void HandleRequest(const SystemAddress& from, const Wire::ConnectionRequest& request,
                       const std::uint8_t* datagram)
    {
        // A secured request to a secured server is opened first: it must carry our cookie for
        // its sender's address, and its password opens under the exchange's key with the head
        // authenticated. Every answer to it is sealed for the requester.
        Secure::SessionKeys exchange;
        // True when both sides want security. With security on one side alone the request isn't
        // opened, and the comparison of request.secure with secure further down answers it in the
        // clear.
        const bool sealed = secure && request.secure;
        std::string given = request.password;
        if (sealed)
        {
            // The cookie is tested first: it needs no key exchange, so a request from an address
            // that didn't receive our hello reply costs little. A request failing any of the three
            // tests gets no answer and is counted as tampered.
            std::vector<std::uint8_t> plain;
            if (!Secure::CheckCookie(cookieSecret, from, request.cookie.data(), GetTime(),
                                     kCookieLifetimeMs) ||
                !Secure::ServerKeys(keys, request.publicKey.data(), exchange) ||
                !Secure::OpenOnce(exchange.receive, request.sealedPassword, request.sealedPasswordLength,
                                  datagram, Wire::kSecuredRequestHeadBytes, plain))
            {
                ++securityStatistics.tampered;
                Secure::Wipe(&exchange, sizeof exchange);
                return;
            }
            given.assign(plain.begin(), plain.end());
            Secure::Wipe(plain.data(), plain.size());
        }
        const Secure::SessionKeys* sealFor = sealed ? &exchange : nullptr;
        // Sends the answer, then clears the password and the exchange keys. It must therefore be
        // the last use of both on its path, which is why the channel below is built before the
        // acceptance is sent.
        const auto answer = [&](std::uint8_t result, const std::uint8_t* salt = nullptr)
        {
            SendReply(from, result, sealFor, salt);
            Secure::Wipe(given);
            Secure::Wipe(&exchange, sizeof exchange);
        };
        // Examined before password and free places, since a repeated request must not be refused
        // when the server is full because of that very connection. The same guid and the same kind
        // of security mean the same requester; anything else from a known address is told it is
        // already connected.
        if (Connection* existing = Find(from))
        {
            if (existing->incoming && existing->state == Connection::kConnected &&
                existing->guid == request.guid && (existing->channel != nullptr) == sealed)
                answer(Wire::kReplyAccepted,
                       sealed ? existing->salt.data() : nullptr); // our first answer was lost
            else
                answer(Wire::kReplyAlreadyConnected);
            return;
        }
        if (request.secure != secure)
        {
            answer(Wire::kReplySecurityMismatch);
            return;
        }
        if (!Secure::SamePassword(given, password))
        {
            answer(Wire::kReplyInvalidPassword);
            return;
        }
        // Incoming places and total places are separate limits. The second counts our own requests
        // and closing connections too, because they occupy the list as well.
        if (CountIncoming() >= maxIncoming || connections.size() >= maxConnections)
        {
            answer(Wire::kReplyNoFreeIncoming);
            return;
        }
        auto connection = std::make_unique<Connection>();
        connection->address = from;
        connection->guid = request.guid;
        connection->incoming = true;
        // The address the requester dialled is how this peer looks from outside, which
        // GetExternalID returns.
        connection->externalID = request.target;
        if (secure)
        {
            // The salt is drawn here and mixed into the exchange keys; the requester does the same
            // in HandleReply with the salt from the sealed answer. Both ends then hold matching
            // channels without the derived keys being sent.
            connection->secure = true;
            Secure::RandomBytes(connection->salt.data(), connection->salt.size());
            connection->channel =
                std::make_unique<Secure::Channel>(Secure::Salted(exchange, connection->salt.data()));
        }
        Connection& added = *connection;
        connections.push_back(std::move(connection));
        // The acceptance goes before the first ping of Established: while the requester is still
        // kRequesting, it ignores connected and secured datagrams.
        answer(Wire::kReplyAccepted, added.channel ? added.salt.data() : nullptr);
        Established(added);
        PushId(kIDNewIncomingConnection, from, request.guid);
    }

    void HandleReply(const SystemAddress& from, const Wire::ConnectionReply& reply,
                     const std::uint8_t* datagram)
    {
        // A second acceptance, sent because the requester asked twice, finds the connection
        // already kConnected and ends here, so the caller is told once.
        Connection* connection = Find(from);
        if (connection == nullptr || connection->state != Connection::kRequesting)
            return;
        // Indexed by reply.result, so the entries must stand in the order of the reply values.
        static const std::uint8_t kAnswers[] = {kIDConnectionRequestAccepted, kIDAlreadyConnected,
                                                kIDNoFreeIncomingConnections, kIDInvalidPassword,
                                                kIDConnectionBanned,          kIDRSAPublicKeyMismatch};
        const std::uint8_t id = kAnswers[reply.result];
        if (!connection->secure && reply.proof != nullptr)
            return; // an unsecured request is answered in the clear
        if (connection->secure)
        {
            if (reply.proof == nullptr)
            {
                // Only a server without security answers a secured request in the clear.
                if (reply.result != Wire::kReplySecurityMismatch)
                    return;
            }
            else
            {
                // The answer counts when one offered key opens it: the others were not the
                // server's, and a forged answer opens under none.
                const Connection::ServerOffer* opened = nullptr;
                // Several servers' keys may have been offered, and the answer doesn't say which
                // one was used, so each is tried. An answer none of them opens leaves the request
                // running, and the next attempt can still succeed.
                std::vector<std::uint8_t> plain;
                for (const Connection::ServerOffer& offer : connection->offers)
                    if (Secure::OpenOnce(offer.exchange.receive, reply.proof, reply.proofLength, datagram,
                                         Wire::kReplyHeadBytes, plain))
                    {
                        opened = &offer;
                        break;
                    }
                if (opened == nullptr)
                    return;
                if (reply.result == Wire::kReplyAccepted)
                {
                    // An acceptance must contain the salt and nothing else; with another length no
                    // channel can be derived.
                    if (plain.size() != Wire::kKeyBytes)
                        return;
                    connection->channel =
                        std::make_unique<Secure::Channel>(Secure::Salted(opened->exchange, plain.data()));
                    Secure::Wipe(plain.data(), plain.size());
                }
            }
        }
        if (reply.result == Wire::kReplyAccepted)
        {
            connection->guid = reply.guid;
            connection->externalID = reply.yourAddress;
            // The password and handshake keys have done their work once the channel exists, so
            // they don't stay in memory for the length of the session.
            Secure::Wipe(connection->password);
            connection->WipeKeys();
            Established(*connection);
            PushId(id, from, reply.guid);
            return;
        }
        // A refused request is erased directly and not through Remove: it was never established,
        // so the plugins get no closed event, and the caller learns of it by the packet pushed
        // below.
        for (auto it = connections.begin(); it != connections.end(); ++it)
            if (it->get() == connection)
            {
                connections.erase(it);
                break;
            }
        PushId(id, from, reply.guid);
    }

    void HandleInternal(Connection& connection, const std::uint8_t* payload, std::size_t length)
    {
        const std::uint64_t now = GetTime();
        switch (payload[0])
        {
        case Wire::kInternalPing:
            // The answer returns the sender's 8 time bytes unchanged and adds our clock, 17 bytes
            // in all. The sender can thus work out the round trip from its own clock alone.
            if (length == 9)
            {
                std::uint8_t answer[17];
                answer[0] = Wire::kInternalPong;
                std::memcpy(answer + 1, payload + 1, 8);
                Wire::WriteBigEndian64(answer + 9, now);
                SendMessage(connection, answer, sizeof answer, kUnreliable, 0, true);
            }
            break;
        case Wire::kInternalPong:
            if (length == 17)
            {
                const std::uint64_t sent = Wire::ReadBigEndian64(payload + 1);
                const std::uint64_t remote = Wire::ReadBigEndian64(payload + 9);
                // A time later than now can't come from a ping of ours, and the unsigned
                // subtraction below would turn it into a huge round trip.
                if (sent > now)
                    break;
                const int rtt = static_cast<int>(std::min<std::uint64_t>(now - sent, 1000000));
                connection.lastPing = rtt;
                // The average covers the last eight answers.
                if (connection.pingCount == 8)
                {
                    connection.pingSum -= connection.pingHistory[0];
                    std::memmove(connection.pingHistory, connection.pingHistory + 1, 7 * sizeof(int));
                    --connection.pingCount;
                }
                connection.pingHistory[connection.pingCount++] = rtt;
                connection.pingSum += rtt;
                // Assumes the answer took half the round trip to come back. Sent at 1000, received
                // at 1040 with a remote time of 5020: the round trip is 40, the remote clock now
                // stands at about 5040, and the offset is 4000.
                connection.clockOffset = static_cast<std::int64_t>(remote + std::uint64_t(rtt / 2)) -
                                         static_cast<std::int64_t>(now);
                connection.clockKnown = true;
            }
            break;
        case Wire::kInternalDisconnect:
            if (connection.state == Connection::kConnected)
            {
                // The notice itself was reliable and its number is among the waiting
                // acknowledgements. Sending them now lets the other side finish its closing at
                // once; after Remove there would be no connection left to send them on.
                FlushAcks(connection);
                const SystemAddress address = connection.address;
                const PeerGUID from = connection.guid;
                PushId(kIDDisconnectionNotification, address, from);
                Remove(address); // `connection` is gone from here on
            }
            break;
        default:
            break;
        }
    }

    // A message for the caller: time stamps are moved to our clock. False when the incoming
    // queue's byte limit closed the connection instead.
    bool Deliver(Connection& connection, const std::uint8_t* payload, std::size_t length)
    {
        // Each connection may hold its share of the unread bytes (the limit split among the
        // connections there are, but never less than an eighth of it: idle connections must
        // not shrink a playing one's share to nothing); the whole stays under the limit. When
        // the whole would pass it, the connection holding the most goes (with what it queued),
        // not the one that happens to send next.
        static constexpr const char* kWhat = "the incoming queue (messages the game has not read)";
        static constexpr std::size_t kShareFloorDivisor = 8;
        const std::size_t cost = QueuedPacketCost(length);
        // With a limit of 1000000 bytes, 4 connections get 250000 each. With 20 an equal split
        // would be 50000, so the floor of 125000 applies. The shares can then add up to more than
        // the limit, which is why the total is checked separately below.
        const std::size_t share = std::max(incomingBytesLimit / std::max<std::size_t>(1, connections.size()),
                                           incomingBytesLimit / kShareFloorDivisor);
        // The first test keeps `share - cost` from going below zero, which in unsigned arithmetic
        // would become a huge number and let the message through.
        if (cost > share || connection.queuedBytes > share - cost)
        {
            CloseOverLimit(connection, "its share of the incoming queue (messages the game has not read)",
                           share);
            return false;
        }
        // The cost fits the share, and the share is no larger than the limit, so this subtraction
        // can't wrap. Each pass closes the connection with the most unread bytes, and the loop
        // ends when enough is free or this connection is itself the heaviest.
        while (incomingBytes > incomingBytesLimit - cost)
        {
            Connection* heaviest = Heaviest(&Connection::queuedBytes);
            if (heaviest == nullptr || heaviest == &connection)
            {
                CloseOverLimit(connection, kWhat, incomingBytesLimit);
                return false;
            }
            CloseOverLimit(*heaviest, kWhat, incomingBytesLimit);
        }
        // Nine bytes are the id and the 8-byte time behind it. Subtracting the offset turns the
        // sender's time into ours: with an offset of 4000 a stamp of 5100 becomes 1100. Until a
        // ping was answered the offset is unknown, and the message passes with its stamp
        // unchanged.
        if (length >= 9 && payload[0] == kIDTimestamp && connection.clockKnown)
        {
            std::vector<std::uint8_t> copy(payload, payload + length);
            const std::uint64_t remote = Wire::ReadBigEndian64(copy.data() + 1);
            Wire::WriteBigEndian64(copy.data() + 1,
                                   remote - static_cast<std::uint64_t>(connection.clockOffset));
            Push(copy.data(), copy.size(), connection.address, connection.guid, &connection);
            return true;
        }
        Push(payload, length, connection.address, connection.guid, &connection);
        return true;
    }

    // True when the connection still exists afterwards.
    bool HandleRecord(Connection& connection, const Wire::Record& record)
    {
        if (Wire::IsReliable(record.reliability))
        {
            const std::uint32_t number = record.messageNumber;
            // Unsigned subtraction gives the distance from the base. With base 10, number 7 yields
            // a huge value that is -3 when read as signed, so it is old; number 70000 is 69990
            // ahead and beyond the window. Old numbers are confirmed again because the first
            // acknowledgement may have been lost.
            if (number - connection.receivedBase >= kReceiveWindow)
            {
                // Below the window it arrived before (acknowledge again); far ahead it is
                // dropped unacknowledged and comes again.
                if (std::int32_t(number - connection.receivedBase) < 0)
                    connection.pendingAcks.push_back(number);
                return true;
            }
            // Arrived before while an earlier number was still missing. It is confirmed again but
            // not delivered a second time.
            if (connection.receivedAbove.count(number) != 0)
            {
                connection.pendingAcks.push_back(number);
                return true;
            }
            // An ordered message that would wait while the waiting room is full is not taken
            // now: unacknowledged, it is resent.
            if (!record.internal && record.reliability == kReliableOrdered &&
                std::int32_t(record.orderIndex - connection.expectedOrder[record.channel]) > 0 &&
                connection.heldCount >= kMaxHeldOrdered)
                return true;
            connection.pendingAcks.push_back(number);
            if (number != connection.receivedBase)
                connection.receivedAbove.insert(number);
            else
            {
                // Moves the base over everything that has now arrived without a gap. With base 4
                // and 5, 6 and 8 in the set, the arrival of 4 moves the base to 7 and leaves 8
                // waiting.
                ++connection.receivedBase;
                while (!connection.receivedAbove.empty() &&
                       *connection.receivedAbove.begin() == connection.receivedBase)
                {
                    connection.receivedAbove.erase(connection.receivedAbove.begin());
                    ++connection.receivedBase;
                }
            }
        }
        if (record.internal)
        {
            // The address is copied because a disconnect notice removes the connection. Looking it
            // up again tells whether `connection` may still be used.
            const SystemAddress address = connection.address;
            HandleInternal(connection, record.payload, record.length);
            return Find(address) != nullptr;
        }
        if (connection.state != Connection::kConnected)
            return true; // we are closing it: nothing more reaches the caller
        const std::uint8_t channel = record.channel;
        switch (record.reliability)
        {
        case kUnreliable:
        case kReliable:
            return Deliver(connection, record.payload, record.length);
        case kUnreliableSequenced:
        case kReliableSequenced:
            // Sequenced messages overtaken by a newer one on their channel are dropped, not
            // delayed. The signed difference keeps this right when the index wraps: after
            // 4294967295, index 0 is 1 ahead.
            if (!connection.haveSequence[channel] ||
                std::int32_t(record.orderIndex - connection.highestSequence[channel]) > 0)
            {
                connection.haveSequence[channel] = true;
                connection.highestSequence[channel] = record.orderIndex;
                return Deliver(connection, record.payload, record.length);
            }
            break;
        case kReliableOrdered:
        {
            // Below 0 the message was delivered already, above 0 an earlier one is missing, and 0
            // is its turn. With 5 expected, 7 and then 6 are held; when 5 comes, all three are
            // delivered in order and 8 is expected next.
            const std::int32_t ahead = std::int32_t(record.orderIndex - connection.expectedOrder[channel]);
            if (ahead < 0)
                break;
            if (ahead > 0)
            {
                auto& held = connection.heldOrdered[channel];
                if (held.count(record.orderIndex) != 0)
                    break;
                const std::size_t cost = HeldMessageCost(record.length);
                // Comparing with the limit minus the cost avoids an overflow of the sum, and the
                // test of the cost alone comes first so that the subtraction can't go below zero.
                if (cost > heldBytesLimit || connection.heldBytes > heldBytesLimit - cost)
                {
                    CloseOverLimit(connection, "the messages waiting for earlier ones", heldBytesLimit);
                    return false;
                }
                // All connections together hold no more than the peer-wide ceiling: past it the
                // one holding the most goes.
                static constexpr const char* kAllHeld =
                    "the messages of all connections waiting for earlier ones";
                // Many connections below their own limit can still hold too much together. Closing
                // the heaviest frees what it held, so the sum drops with each pass. `held` stays
                // valid meanwhile, because it belongs to this connection and the loop closes
                // others.
                while (cost > heldBytesCeiling || HeldBytesOfAll() > heldBytesCeiling - cost)
                {
                    Connection* heaviest = Heaviest(&Connection::heldBytes);
                    if (heaviest == nullptr || heaviest == &connection || cost > heldBytesCeiling)
                    {
                        CloseOverLimit(connection, kAllHeld, heldBytesCeiling);
                        return false;
                    }
                    CloseOverLimit(*heaviest, kAllHeld, heldBytesCeiling);
                }
                held.emplace(record.orderIndex,
                             std::vector<std::uint8_t>(record.payload, record.payload + record.length));
                ++connection.heldCount;
                connection.heldBytes += cost;
                break;
            }
            // When Deliver returns false the connection is destroyed, so neither it nor `held` may
            // be touched again; the caller gets the same false.
            if (!Deliver(connection, record.payload, record.length))
                return false;
            ++connection.expectedOrder[channel];
            auto& held = connection.heldOrdered[channel];
            while (!held.empty() && held.begin()->first == connection.expectedOrder[channel])
            {
                // Moved out and taken off the counters before delivery, because Deliver may
                // destroy the connection and the map with it. The size of the moved vector is that
                // of the stored payload, so exactly the cost added on holding is subtracted.
                const std::vector<std::uint8_t> next = std::move(held.begin()->second);
                held.erase(held.begin());
                --connection.heldCount;
                connection.heldBytes -= HeldMessageCost(next.size());
                if (!Deliver(connection, next.data(), next.size()))
                    return false;
                ++connection.expectedOrder[channel];
            }
            break;
        }
        default:
            break;
        }
        return true;
    }

    // `opened`: the datagram came sealed and its connection's channel opened it.
    void HandleConnected(const SystemAddress& from, const std::uint8_t* data, std::size_t length, bool opened)
    {
        Connection* connection = Find(from);
        if (connection == nullptr || connection->state == Connection::kRequesting)
            return;
        if (connection->channel && !opened)
        {
            Refused(*connection, Secure::OpenResult::kMalformed); // plain bytes on a secured connection
            return;
        }
        Wire::ConnectedDatagram datagram;
        if (!Wire::ParseConnected(data, length, datagram))
            return;
        // Set after the datagram was opened and parsed, so bytes that fail either don't put off
        // the time-out.
        connection->lastReceive = GetTime();
        for (std::uint32_t ack : datagram.acks)
            connection->unacked.erase(ack);
        // The acknowledgements collected from all records leave together at the end. If a record
        // closed the connection, the rest of the datagram is dropped and there is nothing left to
        // acknowledge on.
        for (const Wire::Record& record : datagram.records)
        {
            if (!HandleRecord(*connection, record))
                return;
        }
        FlushAcks(*connection);
    }

    void HandleSecured(const SystemAddress& from, const std::uint8_t* data, std::size_t length)
    {
        Connection* connection = Find(from);
        if (connection == nullptr || connection->state == Connection::kRequesting || !connection->channel)
            return;
        // The opened text is parsed like a plain connected datagram; the `true` passed on marks it
        // as opened, because HandleConnected refuses plain ones on a secured connection. Control
        // goes back through Find, so both kinds share the same checks.
        std::vector<std::uint8_t> plain;
        const Secure::OpenResult result = connection->channel->Open(data, length, plain);
        if (result != Secure::OpenResult::kOpened)
        {
            Refused(*connection, result);
            return;
        }
        ++securityStatistics.opened;
        HandleConnected(from, plain.data(), plain.size(), true);
    }

    void HandleDatagram(const SystemAddress& from, const std::uint8_t* data, std::size_t length)
    {
        // An empty datagram is dropped here, since HandleUnfiltered reads the first byte without a
        // test. Its other caller, InjectDatagram, checks the length itself.
        if (length == 0 || (filter && !filter(false, data, length)))
            return;
        HandleUnfiltered(from, data, length);
    }

    void HandleUnfiltered(const SystemAddress& from, const std::uint8_t* data, std::size_t length)
    {
        // The first byte decides: the two kinds that belong to a connection are handled first, and
        // what remains is parsed as an offline message, which may come from any address.
        if (data[0] == Wire::kConnected)
        {
            HandleConnected(from, data, length, false);
            return;
        }
        if (data[0] == Wire::kSecured)
        {
            HandleSecured(from, data, length);
            return;
        }
        Wire::DatagramType type;
        const std::uint8_t* body = nullptr;
        std::size_t bodyLength = 0;
        if (!Wire::ParseOffline(data, length, type, body, bodyLength))
            return;
        switch (type)
        {
        case Wire::kConnectionRequest:
        {
            // The request goes along with the whole datagram and not just the body, because the
            // authenticated head begins at its first byte. The same holds for the connection
            // reply.
            Wire::ConnectionRequest request;
            if (Wire::ParseConnectionRequest(body, bodyLength, request))
                HandleRequest(from, request, data);
            break;
        }
        case Wire::kConnectionReply:
        {
            Wire::ConnectionReply reply;
            if (Wire::ParseConnectionReply(body, bodyLength, reply))
                HandleReply(from, reply, data);
            break;
        }
        case Wire::kUnconnectedPing:
        {
            Wire::UnconnectedPing ping;
            if (!Wire::ParseUnconnectedPing(body, bodyLength, ping))
                break;
            // A full server stays silent when the sender wants answers only from servers that
            // accept; without that wish it answers all the same.
            if (ping.onlyIfAccepting && CountIncoming() >= maxIncoming)
                break;
            // Returns the time of the ping unchanged. The sender finds its own clock value in the
            // kIDPong packet and can work out the round trip.
            Wire::UnconnectedPong pong;
            pong.time = ping.time;
            pong.guid = guid;
            SendRaw(from, Wire::WriteUnconnectedPong(pong));
            break;
        }
        case Wire::kUnconnectedPong:
        {
            Wire::UnconnectedPong pong;
            if (!Wire::ParseUnconnectedPong(body, bodyLength, pong))
                break;
            std::uint8_t packet[9];
            packet[0] = kIDPong;
            Wire::WriteBigEndian64(packet + 1, pong.time);
            Push(packet, sizeof packet, from, pong.guid);
            break;
        }
        case Wire::kSecureHello:
            // Padded to its answer's size: no claimed source gets more bytes than it sent.
            if (bodyLength != Wire::kSecureHelloBodyBytes)
                break;
            if (secure)
            {
                std::uint8_t cookie[Wire::kCookieBytes];
                Secure::MakeCookie(cookieSecret, from, GetTime(), cookie);
                SendRaw(from, Wire::WriteSecureHelloReply(keys.publicKey.data(), cookie));
            }
            else
                SendReply(from, Wire::kReplySecurityMismatch);
            break;
        case Wire::kSecureHelloReply:
            HandleSecureHelloReply(from, body, bodyLength);
            break;
        case Wire::kOutOfBand:
            if (bodyLength > 0 && outOfBand.size() < 1024)
            {
                // Out-of-band messages need no connection. With one, its guid is filled in;
                // otherwise the packet has the unassigned guid. More than 1024 waiting for Receive
                // are dropped.
                const Connection* connection = Find(from);
                outOfBand.push_back(
                    NewPacket(body, bodyLength, from, connection ? connection->guid : kUnassignedGUID));
            }
            break;
        default:
            break;
        }
    }

    // Timers of every connection: connection attempts, resends, keep-alives and time-outs.
    void Tick()
    {
        const std::uint64_t now = GetTime();
        // The index moves on only when the connection stays. After an erase the next one has moved
        // into the same place, and stepping on would skip its timers for this pass.
        for (std::size_t i = 0; i < connections.size();)
        {
            Connection& connection = *connections[i];
            if (connection.state == Connection::kRequesting)
            {
                if (now < connection.nextAttempt)
                {
                    ++i;
                    continue;
                }
                // Reached one interval after the last request, so its answer still had time to
                // come. With 6 attempts every 500 ms, requests leave at about 0, 500 and so on up
                // to 2500, and the failure is reported at about 3000.
                if (connection.attemptsLeft == 0)
                {
                    // A secured attempt that met only other keys than the expected one met an impostor.
                    const std::uint8_t id =
                        connection.impostorSeen ? kIDRSAPublicKeyMismatch : kIDConnectionAttemptFailed;
                    const SystemAddress address = connection.address;
                    connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
                    PushId(id, address, kUnassignedGUID);
                    continue;
                }
                --connection.attemptsLeft;
                connection.nextAttempt = now + connection.attemptIntervalMs;
                SendRequest(connection);
                ++i;
                continue;
            }

            // Two signs of a lost link: nothing at all arrived for the time-out, or a reliable
            // message went unacknowledged that long although other datagrams still came in.
            bool lost = now - connection.lastReceive > connection.timeoutMs;
            const std::uint64_t resend = connection.ResendInterval();
            for (auto& [number, pending] : connection.unacked)
            {
                if (now - pending.firstSent > connection.timeoutMs)
                {
                    lost = true;
                    break;
                }
                if (now - pending.lastSent >= resend)
                {
                    pending.lastSent = now;
                    // Changes pendingAcks and not `unacked`, so the loop over `unacked` stays
                    // valid. Every overdue record gets a datagram of its own.
                    SendDatagram(connection, &pending.record);
                }
            }
            if (connection.state == Connection::kDisconnecting)
            {
                // Closing is finished when all reliable messages, including the notice, are
                // acknowledged. Without an answer it ends at the deadline or when the link counts
                // as lost, so a silent remote can't keep its place in the list.
                if (lost || connection.unacked.empty() || now >= connection.disconnectDeadline)
                {
                    closedEvents.emplace_back(connection.address, connection.guid);
                    connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
                    continue;
                }
                ++i;
                continue;
            }
            if (lost)
            {
                const SystemAddress address = connection.address;
                const PeerGUID from = connection.guid;
                closedEvents.emplace_back(address, from);
                connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
                PushId(kIDConnectionLost, address, from);
                continue;
            }
            // Either ping also serves as keep-alive, because sending it renews lastSend; one per
            // pass is enough. The occasional ping keeps the averages fresh on connections whose
            // own traffic would put off the keep-alive.
            if (occasionalPing && now - connection.lastOccasionalPing >= kOccasionalPingMs)
            {
                connection.lastOccasionalPing = now;
                SendInternalPing(connection);
            }
            else if (now - connection.lastSend >= kKeepAliveMs)
                SendInternalPing(connection);
            FlushAcks(connection);
            ++i;
        }
    }

    // The notice has to be queued before the state changes: messages sent earlier and the notice
    // are then resent by Tick, while Peer::Send refuses new ones. The connection stays in the list
    // until Tick finds it finished.
    void BeginDisconnect(Connection& connection)
    {
        const std::uint8_t notice = Wire::kInternalDisconnect;
        SendMessage(connection, &notice, 1, kReliableOrdered, 0, true);
        connection.state = Connection::kDisconnecting;
        connection.disconnectDeadline = GetTime() + kDisconnectLingerMs;
    }

    void Run()
    {
        // Larger than the biggest IPv4 UDP payload of 65507 bytes, so no datagram is cut off.
        std::vector<std::uint8_t> buffer(65536);
        while (running.load())
        {
            // Arriving datagrams end the wait at once; the timers (resends at 40 ms and more,
            // attempts, keep-alives) need no finer step than kTimerStepMs.
            pollfd descriptor{socket, POLLIN, 0};
            ::poll(&descriptor, 1, std::max(kTimerStepMs, sleepMs));
            std::lock_guard<std::mutex> lock(mutex);
            // The bound keeps a steady stream of datagrams from holding the mutex forever and from
            // starving the timers; what is left in the socket is read on the next pass. A negative
            // result, usually an empty socket, ends the loop earlier.
            for (int datagrams = 0; datagrams < 4096; ++datagrams)
            {
                sockaddr_in from{};
                socklen_t fromLength = sizeof from;
                const ssize_t received = ::recvfrom(socket, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                                    reinterpret_cast<sockaddr*>(&from), &fromLength);
                if (received < 0)
                    break;
                if (fromLength == sizeof from && from.sin_family == AF_INET)
                    HandleDatagram(FromSockaddr(from), buffer.data(), static_cast<std::size_t>(received));
            }
            Tick();
        }
    }
};

Peer::Peer() : m_Impl(std::make_unique<Impl>())
{
    m_Impl->owner = this;
}

Peer::~Peer()
{
    // With 0 the closing notices are sent once and not waited for. The thread must be joined
    // before Impl is destroyed, because it works on it.
    Shutdown(0);
    // Plugins aren't owned and may live longer than the peer; with m_Peer cleared, their
    // destructor doesn't call DetachPlugin on a destroyed object.
    for (PluginInterface* plugin : m_Impl->plugins)
        plugin->m_Peer = nullptr;
}

bool Peer::Startup(unsigned maxConnections, int threadSleepMs, const SocketDescriptor* descriptors,
                   unsigned descriptorCount, int /*threadPriority*/)
{
    Impl& impl = *m_Impl;
    // A second call changes nothing: new limits or another port take effect after a Shutdown.
    if (impl.running.load())
        return true;
    if (maxConnections == 0 || descriptors == nullptr || descriptorCount == 0)
        return false;
    const SocketDescriptor& descriptor = descriptors[0];
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(descriptor.port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!descriptor.hostAddress.empty())
    {
        // The name is resolved to dotted form first, so inet_pton receives a numeric address. An
        // empty result ends the start before a socket is opened.
        const std::string dotted = ResolveHostName(descriptor.hostAddress.c_str());
        if (dotted.empty() || inet_pton(AF_INET, dotted.c_str(), &address.sin_addr) != 1)
            return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int bufferBytes = 1 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        ::close(fd);
        return false;
    }
    // Asks the system for the address actually bound: with port 0 in the descriptor it picked the
    // port itself, and GetInternalID should return the real one.
    sockaddr_in local{};
    socklen_t localLength = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength);

    std::lock_guard<std::mutex> lock(impl.mutex);
    impl.socket = fd;
    impl.maxConnections = maxConnections;
    impl.sleepMs = threadSleepMs;
    impl.bound = FromSockaddr(local);
    if (impl.bound.binaryAddress == htonl(INADDR_ANY))
        impl.bound.binaryAddress = FirstLocalAddress();
    impl.running = true;
    // Started last, with the mutex held: Run waits for the mutex before its first pass over the
    // state and finds it complete.
    impl.thread = std::thread([&impl] { impl.Run(); });
    return true;
}

void Peer::Shutdown(unsigned blockDurationMs, std::uint8_t /*orderingChannel*/, PacketPriority /*priority*/)
{
    Impl& impl = *m_Impl;
    if (!impl.running.load())
        return;
    {
        // Each established connection sends its notice now. Requests still open are left alone and
        // cleared further down.
        std::lock_guard<std::mutex> lock(impl.mutex);
        for (auto& connection : impl.connections)
            if (connection->state == Connection::kConnected)
                impl.BeginDisconnect(*connection);
    }
    const std::uint64_t end = GetTime() + blockDurationMs;
    // Polls until all notices are confirmed or the time is up. The lock is taken anew each round
    // and released before the sleep, because the network thread needs it to receive the
    // acknowledgements that end the wait.
    while (GetTime() < end)
    {
        {
            std::lock_guard<std::mutex> lock(impl.mutex);
            bool waiting = false;
            for (const auto& connection : impl.connections)
                waiting = waiting ||
                          (connection->state == Connection::kDisconnecting && !connection->unacked.empty());
            if (!waiting)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The join must happen without the mutex, as Run locks it on each pass and would otherwise
    // wait forever. The thread notices the flag when poll returns, after kTimerStepMs or the
    // longer configured sleep at the latest.
    impl.running = false;
    if (impl.thread.joinable())
        impl.thread.join();
    std::vector<std::pair<SystemAddress, PeerGUID>> closed;
    {
        // From here no thread uses the socket. Unread packets are freed, so the caller must take
        // what it still wants before calling Shutdown; packets it already received stay its own.
        // Closed events are dropped, and the plugins don't hear of these connections.
        std::lock_guard<std::mutex> lock(impl.mutex);
        ::close(impl.socket);
        impl.socket = -1;
        impl.connections.clear();
        for (const Impl::Queued& queued : impl.incoming)
            FreePacket(queued.packet);
        impl.incoming.clear();
        impl.incomingBytes = 0;
        for (Packet* packet : impl.outOfBand)
            FreePacket(packet);
        impl.outOfBand.clear();
        impl.closedEvents.clear();
        impl.bound = kUnassignedSystemAddress;
    }
}

bool Peer::IsActive() const
{
    return m_Impl->running.load();
}

bool Peer::InitializeSecurity()
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    // Refused while running, so the keys don't change under a server whose clients already hold
    // its public key. Security therefore has to be set up before Startup.
    if (m_Impl->running.load() || !Secure::Initialize())
        return false;
    m_Impl->keys = Secure::GenerateKeyPair();
    // A new secret makes cookies from an earlier one worthless, which is harmless as the peer
    // isn't running.
    Secure::RandomBytes(m_Impl->cookieSecret.data(), m_Impl->cookieSecret.size());
    m_Impl->secure = true;
    return true;
}

void Peer::DisableSecurity()
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    // Existing secured connections go on: SendDatagram looks at the connection's channel, not at
    // this flag. New secured requests are answered with a security mismatch.
    m_Impl->secure = false;
    Secure::Wipe(&m_Impl->keys, sizeof m_Impl->keys);
    Secure::Wipe(m_Impl->cookieSecret.data(), m_Impl->cookieSecret.size());
}

bool Peer::GetPublicKey(std::uint8_t* out) const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    if (!m_Impl->secure || out == nullptr)
        return false;
    std::memcpy(out, m_Impl->keys.publicKey.data(), kSecurityKeyBytes);
    return true;
}

void Peer::SetExpectedServerKey(const std::uint8_t* publicKey)
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    // Null withdraws the expectation, and any server's key is then accepted. Otherwise the caller
    // must supply kSecurityKeyBytes bytes. The key is compared when a hello reply comes in, so it
    // applies to requests already running as well.
    m_Impl->haveExpectedServerKey = publicKey != nullptr;
    if (publicKey != nullptr)
        std::memcpy(m_Impl->expectedServerKey.data(), publicKey, kSecurityKeyBytes);
    else
        m_Impl->expectedServerKey = {};
}

bool Peer::GetExpectedServerKey(std::uint8_t* out) const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    if (!m_Impl->haveExpectedServerKey || out == nullptr)
        return false;
    std::memcpy(out, m_Impl->expectedServerKey.data(), kSecurityKeyBytes);
    return true;
}

bool Peer::IsConnectionSecured(const SystemAddress& target) const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    const Connection* connection = m_Impl->Find(target);
    return connection != nullptr && connection->channel != nullptr;
}

SecurityStatistics Peer::GetSecurityStatistics() const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    return m_Impl->securityStatistics;
}

bool Peer::IsSecure() const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    return m_Impl->secure;
}

void Peer::SetMemoryLimits(std::size_t heldBytesPerConnection, std::size_t incomingQueueBytes,
                           std::size_t heldBytesAllConnections)
{
    // The new values apply from the next message that arrives; connections already above them
    // aren't closed by this call.
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    m_Impl->heldBytesLimit = heldBytesPerConnection;
    m_Impl->incomingBytesLimit = incomingQueueBytes;
    m_Impl->heldBytesCeiling = heldBytesAllConnections;
}

void Peer::SetWarningHandler(std::function<void(const std::string& text)> handler)
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    m_Impl->warningHandler = std::move(handler);
}

void Peer::SetMaximumIncomingConnections(unsigned count)
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    // Lowering the number closes nothing: HandleRequest compares it when someone new asks.
    m_Impl->maxIncoming = count;
}

unsigned Peer::GetMaximumIncomingConnections() const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    return m_Impl->maxIncoming;
}

void Peer::SetIncomingPassword(const char* passwordData, int passwordDataLength)
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    // Wiped before the new text is assigned, so the old password isn't left behind in the buffer.
    // Lengths above kMaxPasswordLength are cut here just as in Connect, so both ends still compare
    // the same text.
    Secure::Wipe(m_Impl->password);
    if (passwordData == nullptr || passwordDataLength <= 0)
        m_Impl->password.clear();
    else
        m_Impl->password.assign(passwordData,
                                static_cast<std::size_t>(std::min(passwordDataLength, kMaxPasswordLength)));
}

void Peer::GetIncomingPassword(char* passwordData, int* passwordDataLength) const
{
    if (passwordDataLength == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    // The length works both ways: on input the size of the buffer, on output the bytes written.
    // With 8 stored and room for 5, five bytes are copied and 5 is returned; a null buffer asks
    // for the stored length. No terminating zero is added.
    const int stored = static_cast<int>(m_Impl->password.size());
    if (passwordData == nullptr)
    {
        *passwordDataLength = stored;
        return;
    }
    const int copied = std::clamp(*passwordDataLength, 0, stored);
    std::memcpy(passwordData, m_Impl->password.data(), static_cast<std::size_t>(copied));
    *passwordDataLength = copied;
}

bool Peer::Connect(const char* host, std::uint16_t remotePort, const char* passwordData,
                   int passwordDataLength, unsigned /*socketIndex*/, unsigned attemptCount,
                   unsigned attemptIntervalMs, unsigned timeoutMs)
{
    Impl& impl = *m_Impl;
    if (!impl.running.load() || host == nullptr || remotePort == 0)
        return false;
    const SystemAddress target(host, remotePort);
    if (target.IsUnassigned() || target.binaryAddress == 0)
        return false;
    std::lock_guard<std::mutex> lock(impl.mutex);
    // One connection per address, whatever its state, because Find and every handler identify
    // connections by address. After a close with notice, a new Connect to the same address fails
    // until Tick has removed the old entry.
    if (impl.Find(target) != nullptr || impl.connections.size() >= impl.maxConnections)
        return false;
    auto connection = std::make_unique<Connection>();
    connection->address = target;
    connection->state = Connection::kRequesting;
    if (passwordData != nullptr && passwordDataLength > 0)
        connection->password.assign(
            passwordData, static_cast<std::size_t>(std::min(passwordDataLength, kMaxPasswordLength)));
    // At least one attempt and 1 ms between them. The call returns after queueing; the outcome
    // arrives through Receive as an accepted, refused or failed packet.
    connection->attemptsLeft = std::max(1u, attemptCount);
    connection->attemptIntervalMs = std::max(1u, attemptIntervalMs);
    connection->timeoutMs = timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs;
    connection->nextAttempt = 0; // the network thread sends the first request at once
    if (impl.secure)
    {
        // A fresh key pair per request: no two sessions share their keys.
        connection->secure = true;
        connection->ownKeys = Secure::GenerateKeyPair();
        if (!connection->password.empty() && !impl.haveExpectedServerKey)
            impl.warnings.push_back("Connecting to " + target.ToString(true) +
                                    " with a password and no expected server key: whoever answers in the "
                                    "server's place with a key of its own can learn the password. Give the "
                                    "client the server's public key to refuse any other.");
    }
    impl.connections.push_back(std::move(connection));
    return true;
}

void Peer::CloseConnection(const SystemAddress& target, bool sendDisconnectionNotification,
                           std::uint8_t /*orderingChannel*/, PacketPriority /*priority*/)
{
    Impl& impl = *m_Impl;
    std::lock_guard<std::mutex> lock(impl.mutex);
    Connection* connection = impl.Find(target);
    if (connection == nullptr || connection->state == Connection::kDisconnecting)
        return;
    // An established connection closes in its own time, with its reliable messages still being
    // resent. Without a notice, or while still requesting, it is removed at once; the other side
    // then learns of it by its time-out.
    if (sendDisconnectionNotification && connection->state == Connection::kConnected)
        impl.BeginDisconnect(*connection);
    else
        impl.Remove(target);
}

bool Peer::IsConnected(const SystemAddress& target, bool includeInProgress, bool includeDisconnecting) const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    const Connection* connection = m_Impl->Find(target);
    if (connection == nullptr)
        return false;
    switch (connection->state)
    {
    case Connection::kConnected:
        return true;
    case Connection::kRequesting:
        return includeInProgress;
    case Connection::kDisconnecting:
        return includeDisconnecting;
    }
    return false;
}

unsigned Peer::NumberOfConnections() const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    unsigned count = 0;
    for (const auto& connection : m_Impl->connections)
        if (connection->state == Connection::kConnected)
            ++count;
    return count;
}

std::vector<SystemAddress> Peer::GetConnectionList() const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    std::vector<SystemAddress> list;
    for (const auto& connection : m_Impl->connections)
        if (connection->state == Connection::kConnected)
            list.push_back(connection->address);
    return list;
}

bool Peer::Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability,
                std::uint8_t orderingChannel, const SystemAddress& target, bool broadcast)
{
    return Send(reinterpret_cast<const char*>(stream.GetData()), stream.GetNumberOfBytesUsed(), priority,
                reliability, orderingChannel, target, broadcast);
}

bool Peer::Send(const char* data, std::size_t length, PacketPriority /*priority*/,
                PacketReliability reliability, std::uint8_t orderingChannel, const SystemAddress& target,
                bool broadcast)
{
    Impl& impl = *m_Impl;
    // Checked before the lock, and needed by what follows: the channel indexes fixed arrays in the
    // connection, and the reliability is narrowed to one byte for the record.
    if (data == nullptr || length == 0 || length > Wire::kMaxMessageBytes ||
        orderingChannel >= kNumberOfOrderingChannels || reliability < kUnreliable ||
        reliability > kReliableSequenced)
        return false;
    if (!impl.running.load())
        return false;
    std::lock_guard<std::mutex> lock(impl.mutex);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    if (!broadcast)
    {
        Connection* connection = impl.Find(target);
        if (connection == nullptr || connection->state != Connection::kConnected)
            return false;
        impl.SendMessage(*connection, bytes, length, reliability, orderingChannel, false);
        return true;
    }
    // For a broadcast `target` is the one left out, typically the sender of a message being passed
    // on; an unassigned address leaves out no one. The result is true even when nobody was
    // connected.
    for (auto& connection : impl.connections)
        if (connection->state == Connection::kConnected && connection->address != target)
            impl.SendMessage(*connection, bytes, length, reliability, orderingChannel, false);
    return true;
}

Packet* Peer::Receive()
{
    Impl& impl = *m_Impl;
    std::vector<PluginInterface*> plugins;
    {
        // The list is copied so that plugins run without the mutex. They may then send, attach or
        // detach from inside their callbacks without blocking on it or disturbing the loop.
        std::lock_guard<std::mutex> lock(impl.mutex);
        plugins = impl.plugins;
    }
    for (PluginInterface* plugin : plugins)
        plugin->Update();
    std::vector<std::string> warnings;
    std::function<void(const std::string&)> warn;
    for (;;)
    {
        // Taken only when there is something: a call that finds nothing (every frame of a
        // peer without traffic) allocates nothing.
        std::vector<std::pair<SystemAddress, PeerGUID>> closed;
        // Filled under the lock and worked off after it. Raw pointers are enough, since the
        // packets now belong to this call, which frees each one below.
        std::vector<Packet*> outOfBand;
        Packet* packet = nullptr;
        {
            std::lock_guard<std::mutex> lock(impl.mutex);
            closed.swap(impl.closedEvents);
            if (!impl.outOfBand.empty())
            {
                outOfBand.assign(impl.outOfBand.begin(), impl.outOfBand.end());
                impl.outOfBand.clear();
            }
            // Copied again on every round, as a callback of the previous one may have attached or
            // detached a plugin.
            plugins = impl.plugins;
            if (!impl.incoming.empty())
            {
                packet = impl.Pop();
            }
            if (!impl.warnings.empty())
            {
                // Taken even when no handler is set, so warnings don't pile up; without a handler
                // they are discarded.
                warnings.swap(impl.warnings);
                warn = impl.warningHandler;
            }
        }
        for (const std::string& text : warnings)
            if (warn)
                warn(text);
        warnings.clear();
        // Closed connections are announced before this round's packet, so plugins have dropped
        // their state for that address by the time they see it.
        for (const auto& [address, from] : closed)
            for (PluginInterface* plugin : plugins)
                plugin->OnClosedConnection(address, from);
        for (Packet* raw : outOfBand)
        {
            for (PluginInterface* plugin : plugins)
                if (plugin->OnReceive(raw) == kPluginStopProcessing)
                    break;
            FreePacket(raw);
        }
        if (packet == nullptr)
            return nullptr;
        // Despite its name, `kept` means that a plugin consumed the packet: later plugins don't
        // see it, it is freed here, and the loop fetches the next one. A plugin must copy whatever
        // it needs beyond OnReceive.
        bool kept = false;
        for (PluginInterface* plugin : plugins)
            if (plugin->OnReceive(packet) == kPluginStopProcessing)
            {
                kept = true;
                break;
            }
        if (!kept)
            return packet;
        FreePacket(packet);
    }
}

void Peer::DeallocatePacket(Packet* packet)
{
    FreePacket(packet);
}

void Peer::PushIncomingPacket(const std::uint8_t* data, std::size_t length, const SystemAddress& sender,
                              PeerGUID guid)
{
    if (data == nullptr || length == 0)
        return;
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    // Queued without a source connection, so it counts towards the total but towards no
    // connection's share, and CloseOverLimit doesn't remove it.
    m_Impl->Push(data, length, sender, guid);
}

void Peer::RegisterAsRemoteProcedureCall(const char* name, RPCFunction function)
{
    if (name == nullptr || function == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    // Registering a name again replaces its function.
    m_Impl->rpcs[name] = function;
}

void Peer::UnregisterAsRemoteProcedureCall(const char* name)
{
    if (name == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    m_Impl->rpcs.erase(name);
}

namespace
{
constexpr std::size_t kMaxRPCNameLength = 255;

// The call message: [kIDTimestamp, time (8)] kIDRPC, name length (8 bits), name, bit count
// (32 bits), the parameter bits.
bool WriteRPCMessage(BitStream& out, const char* name, const BitStream* parameters,
                     const std::uint64_t* timestamp)
{
    const std::size_t nameLength = std::strlen(name);
    // The length travels in 8 bits, so 255 is the longest name that can be written, and an empty
    // one is refused by the reader as well.
    if (nameLength == 0 || nameLength > kMaxRPCNameLength)
        return false;
    if (timestamp != nullptr)
    {
        out.Write(kIDTimestamp);
        out.Write(*timestamp);
    }
    out.Write(kIDRPC);
    out.Write(static_cast<std::uint8_t>(nameLength));
    out.Write(name, nameLength);
    // The exact number of bits is sent, because the message is padded to whole bytes on the way
    // and the receiver couldn't tell the padding from parameters.
    const std::size_t bits = parameters != nullptr ? parameters->GetNumberOfBitsUsed() : 0;
    out.Write(static_cast<std::uint32_t>(bits));
    if (parameters != nullptr)
        out.Write(*parameters);
    return true;
}
} // namespace

bool Peer::RPC(const char* name, const BitStream* parameters, PacketPriority priority,
               PacketReliability reliability, std::uint8_t orderingChannel, const SystemAddress& target,
               bool broadcast, const std::uint64_t* timestamp)
{
    if (name == nullptr)
        return false;
    BitStream message;
    if (!WriteRPCMessage(message, name, parameters, timestamp))
        return false;
    return Send(message, priority, reliability, orderingChannel, target, broadcast);
}

bool Peer::RPC(const char* name, const BitStream* parameters, PacketPriority priority,
               PacketReliability reliability, std::uint8_t orderingChannel, const SystemAddress& target,
               bool broadcast, const std::uint64_t* timestamp, std::uint8_t relayMarker,
               const SystemAddress& relayTarget)
{
    if (name == nullptr)
        return false;
    BitStream message;
    // The two relay fields stand in front of the whole call, before any time stamp. Such a message
    // doesn't begin with kIDRPC or kIDTimestamp, so whoever relays it has to strip them before
    // HandleRPCPacket can read it.
    message.Write(relayMarker);
    message.Write(relayTarget);
    if (!WriteRPCMessage(message, name, parameters, timestamp))
        return false;
    return Send(message, priority, reliability, orderingChannel, target, broadcast);
}

const char* Peer::HandleRPCPacket(const std::uint8_t* data, std::size_t length, const SystemAddress& sender)
{
    Impl& impl = *m_Impl;
    if (data == nullptr || length == 0)
        return "Remote procedure call packet is empty";
    BitStream stream(data, length, false);
    std::uint8_t id = 0;
    std::uint64_t remoteTime = 0;
    stream.Read(id);
    // The time stamp is optional and comes before the id of the call, so a second id is read after
    // it. Without one, remoteTime stays 0.
    if (id == kIDTimestamp)
    {
        if (!stream.Read(remoteTime) || !stream.Read(id))
            return "Remote procedure call packet is too short for its time stamp";
    }
    if (id != kIDRPC)
        return "Packet is not a remote procedure call";
    std::uint8_t nameLength = 0;
    std::uint32_t bits = 0;
    std::string name;
    if (!stream.Read(nameLength) || nameLength == 0)
        return "Remote procedure call packet has no function name";
    name.resize(nameLength);
    if (!stream.Read(name.data(), nameLength) || !stream.Read(bits))
        return "Remote procedure call packet is too short";
    // The bit count comes from the sender. Checking it against what is really there comes before
    // the allocation, so a wrong count can't ask for a large buffer.
    if (stream.GetNumberOfUnreadBits() < bits)
        return "Remote procedure call packet is shorter than its parameters";
    // Rounded up to whole bytes: 13 bits need 2. Copying also moves the parameters to a byte
    // boundary for the function.
    std::vector<std::uint8_t> input((bits + 7) / 8);
    stream.ReadBits(input.data(), bits, false);
    RPCFunction function = nullptr;
    {
        // The mutex covers just the lookup. The function is called after it is released, so it may
        // use the peer, for example to send an answer.
        std::lock_guard<std::mutex> lock(impl.mutex);
        const auto found = impl.rpcs.find(name);
        if (found == impl.rpcs.end())
        {
            // Stored in Impl because the method returns a pointer to the text. It stays usable
            // until the next unregistered name overwrites it, so callers should copy or print it
            // right away. The other error texts are constants.
            impl.lastRpcError = "Remote procedure call '" + name + "' is not registered";
            return impl.lastRpcError.c_str();
        }
        function = found->second;
    }
    // The input, the name and the record itself live on this call's stack or in its locals, so the
    // function must not keep pointers to them.
    RPCParameters parameters;
    parameters.input = bits > 0 ? input.data() : nullptr;
    parameters.numberOfBitsOfData = bits;
    parameters.sender = sender;
    parameters.recipient = this;
    parameters.remoteTimestamp = remoteTime;
    parameters.functionName = name.c_str();
    function(&parameters);
    return nullptr;
}

void Peer::Ping(const char* host, std::uint16_t remotePort, bool onlyReplyOnAcceptingConnections,
                unsigned /*socketIndex*/)
{
    Impl& impl = *m_Impl;
    if (!impl.running.load() || host == nullptr)
        return;
    const SystemAddress target(host, remotePort);
    if (target.IsUnassigned())
        return;
    // Needs no connection. The clock value comes back in the answer, which reaches the caller as a
    // kIDPong packet; no answer at all is reported by nothing.
    Wire::UnconnectedPing ping;
    ping.time = GetTime();
    ping.onlyIfAccepting = onlyReplyOnAcceptingConnections;
    std::lock_guard<std::mutex> lock(impl.mutex);
    ping.guid = impl.guid;
    impl.SendRaw(target, Wire::WriteUnconnectedPing(ping));
}

void Peer::SetOccasionalPing(bool doPing)
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    m_Impl->occasionalPing = doPing;
}

int Peer::GetLastPing(const SystemAddress& target) const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    const Connection* connection = m_Impl->Find(target);
    if (connection == nullptr || connection->state != Connection::kConnected)
        return -1;
    // Not connected gives -1, connected but not yet measured gives 0, so the two can be told
    // apart.
    return std::max(connection->lastPing, 0);
}

int Peer::GetAveragePing(const SystemAddress& target) const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    const Connection* connection = m_Impl->Find(target);
    if (connection == nullptr || connection->state != Connection::kConnected)
        return -1;
    // The mean of up to eight latest answers in whole milliseconds, rounded down: 40, 41 and 43
    // give 41.
    return connection->pingCount > 0 ? connection->pingSum / connection->pingCount : 0;
}

SystemAddress Peer::GetInternalID(const SystemAddress& /*target*/) const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    return m_Impl->bound;
}

SystemAddress Peer::GetExternalID(const SystemAddress& target) const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    // With an unassigned target the first connection that knows our outside address answers for
    // all; otherwise just the one to that target counts.
    for (const auto& connection : m_Impl->connections)
    {
        if (connection->state != Connection::kConnected || connection->externalID.IsUnassigned())
            continue;
        if (target.IsUnassigned() || connection->address == target)
            return connection->externalID;
    }
    return kUnassignedSystemAddress;
}

PeerGUID Peer::GetMyGUID() const
{
    // Read without the mutex: it is set when the peer is built and not changed afterwards.
    return m_Impl->guid;
}

PeerGUID Peer::GetGuidFromSystemAddress(const SystemAddress& address) const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    if (address.IsUnassigned())
        return m_Impl->guid;
    const Connection* connection = m_Impl->Find(address);
    // While a request is still open the remote guid isn't known, so the unassigned value is
    // returned explicitly.
    return connection != nullptr && connection->state != Connection::kRequesting ? connection->guid
                                                                                 : kUnassignedGUID;
}

SystemAddress Peer::GetSystemAddressFromGuid(PeerGUID guid) const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    for (const auto& connection : m_Impl->connections)
        if (connection->state != Connection::kRequesting && connection->guid == guid)
            return connection->address;
    return kUnassignedSystemAddress;
}

PluginInterface::~PluginInterface()
{
    // Takes a plugin destroyed before its peer off the list, so that Receive doesn't call it
    // later.
    if (m_Peer != nullptr)
        m_Peer->DetachPlugin(this);
}

void Peer::AttachPlugin(PluginInterface* plugin)
{
    if (plugin == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(m_Impl->mutex);
        auto& plugins = m_Impl->plugins;
        // Attaching twice is ignored, as the plugin would otherwise see every packet twice. A
        // plugin has a single m_Peer and can belong to one peer at a time.
        if (std::find(plugins.begin(), plugins.end(), plugin) != plugins.end())
            return;
        if (plugin->m_Peer != nullptr && plugin->m_Peer != this)
            return; // attached to another peer
        plugins.push_back(plugin);
        plugin->m_Peer = this;
    }
    // Called after the lock is released, so OnAttach can already use the peer, and m_Peer is set
    // by then.
    plugin->OnAttach();
}

void Peer::DetachPlugin(PluginInterface* plugin)
{
    if (plugin == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(m_Impl->mutex);
        auto& plugins = m_Impl->plugins;
        const auto found = std::find(plugins.begin(), plugins.end(), plugin);
        if (found == plugins.end())
            return;
        plugins.erase(found);
    }
    // OnDetach runs while m_Peer is still set, so the plugin can say goodbye through the peer; the
    // pointer is cleared after it.
    plugin->OnDetach();
    plugin->m_Peer = nullptr;
}

bool Peer::SendOutOfBand(const std::uint8_t* data, std::size_t length, const SystemAddress& target)
{
    Impl& impl = *m_Impl;
    if (!impl.running.load() || data == nullptr || length == 0 || length > Wire::kMaxMessageBytes)
        return false;
    std::lock_guard<std::mutex> lock(impl.mutex);
    // Sent as it is, with no number, acknowledgement or resend, and not sealed even if the target
    // has a secured connection. True means it was passed on for sending, not that it arrived.
    impl.SendRaw(target, Wire::WriteOutOfBand(data, length));
    return true;
}

void Peer::InjectDatagram(const SystemAddress& from, const std::uint8_t* data, std::size_t length)
{
    if (data == nullptr || length == 0)
        return;
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    // Handled as if it had come from the socket, but past the filter, so a datagram the filter
    // held back can be put in later. This must not be done from within the filter, which runs with
    // the same mutex held.
    m_Impl->HandleUnfiltered(from, data, length);
}

void Peer::SetDatagramFilter(
    std::function<bool(bool outgoing, const std::uint8_t* data, std::size_t length)> filter)
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    // An empty function switches the filter off. The change takes effect between datagrams, as
    // both directions call the filter under this mutex.
    m_Impl->filter = std::move(filter);
}

Peer* CreatePeer()
{
    return new Peer;
}

void DestroyPeer(Peer* peer)
{
    // Null is allowed. The destructor shuts a running peer down without waiting for its closing
    // notices, so call Shutdown with a duration first if they should be confirmed.
    delete peer;
}
} // namespace PeerKit
