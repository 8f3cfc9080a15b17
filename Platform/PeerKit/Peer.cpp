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
constexpr std::uint64_t kDefaultTimeoutMs = 10000;
constexpr std::uint64_t kKeepAliveMs = 1000;
constexpr std::uint64_t kOccasionalPingMs = 5000;
constexpr std::uint64_t kDisconnectLingerMs = 1000;
constexpr std::uint64_t kMinResendMs = 40;
constexpr int kTimerStepMs = 10;
constexpr std::uint64_t kMaxResendMs = 1000;
// A reliable message number this far beyond the lowest missing one is dropped (and resent later).
constexpr std::uint32_t kReceiveWindow = 65536;
// At most this many messages wait for an earlier one of their ordering channel.
constexpr std::size_t kMaxHeldOrdered = 65536;
constexpr std::size_t kMaxAcksPerDatagram = 256;
constexpr std::size_t kMaxIncomingQueue = 100000;
// A secured connection tells the caller of refused datagrams (kIDModifiedPacket) at most this often.
constexpr std::uint64_t kTamperReportMs = 1000;

PeerGUID MakeGuid()
{
    std::random_device device;
    std::uint64_t value = (std::uint64_t(device()) << 32) ^ device();
    value ^= GetTime() * 0x9E3779B97F4A7C15ull;
    if (value == kUnassignedGUID.g)
        value = 1;
    return PeerGUID{value};
}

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

void FreePacket(Packet* packet)
{
    if (packet == nullptr)
        return;
    delete[] packet->data;
    delete packet;
}

} // namespace

// Connection records live in a named namespace: the peer's private part holds them.
namespace Connections
{
struct OutgoingReliable
{
    std::vector<std::uint8_t> record; // the record in wire form
    std::uint64_t firstSent = 0;
    std::uint64_t lastSent = 0;
};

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

    // A connection request of ours.
    std::string password;
    unsigned attemptsLeft = 0;
    unsigned attemptIntervalMs = 500;
    std::uint64_t nextAttempt = 0;
    std::uint64_t timeoutMs = kDefaultTimeoutMs;

    // Sending.
    std::uint32_t nextMessageNumber = 0;
    std::map<std::uint32_t, OutgoingReliable> unacked;
    std::uint32_t nextOrderIndex[kNumberOfOrderingChannels] = {};
    std::uint32_t nextSequenceIndex[kNumberOfOrderingChannels] = {};
    std::vector<std::uint32_t> pendingAcks;

    // Receiving.
    std::uint32_t receivedBase = 0; // every reliable number below it arrived
    std::set<std::uint32_t> receivedAbove;
    std::uint32_t expectedOrder[kNumberOfOrderingChannels] = {};
    std::map<std::uint32_t, std::vector<std::uint8_t>> heldOrdered[kNumberOfOrderingChannels];
    std::size_t heldCount = 0;
    std::uint32_t highestSequence[kNumberOfOrderingChannels] = {};
    bool haveSequence[kNumberOfOrderingChannels] = {};

    std::uint64_t lastReceive = 0;
    std::uint64_t lastSend = 0;
    std::uint64_t lastOccasionalPing = 0;
    std::uint64_t disconnectDeadline = 0;
    int lastPing = -1;
    int pingSum = 0;
    int pingCount = 0;
    int pingHistory[8] = {};
    // The remote clock minus ours, once a ping answer told it.
    std::int64_t clockOffset = 0;
    bool clockKnown = false;
    SystemAddress externalID; // our address as the remote system sees it

    // Secured connections. A requester keeps its own key pair of this request and, once the
    // server's key came, the exchange's keys; `channel` seals and opens once both ends agree.
    bool secure = false;
    Secure::KeyPair ownKeys;
    bool haveServerKey = false;
    Secure::SessionKeys exchangeKeys;
    std::array<std::uint8_t, Wire::kKeyBytes> salt{};
    std::unique_ptr<Secure::Channel> channel;
    std::uint64_t lastTamperReport = 0;
    bool tamperReported = false;

    std::uint64_t ResendInterval() const
    {
        const std::uint64_t rtt = lastPing >= 0 ? std::uint64_t(lastPing) : 100;
        return std::clamp<std::uint64_t>(rtt * 3 / 2 + 20, kMinResendMs, kMaxResendMs);
    }
};
} // namespace Connections
using Connections::Connection;
using Connections::OutgoingReliable;

struct Peer::Impl
{
    Peer* owner = nullptr;
    mutable std::mutex mutex;
    int socket = -1;
    std::thread thread;
    std::atomic<bool> running{false};
    int sleepMs = 1;
    unsigned maxConnections = 0;
    unsigned maxIncoming = 0;
    std::string password;
    bool secure = false;
    Secure::KeyPair keys; // made when security is switched on
    SecurityStatistics securityStatistics;
    bool occasionalPing = false;
    SystemAddress bound;
    PeerGUID guid = MakeGuid();
    std::vector<std::unique_ptr<Connection>> connections;
    std::deque<Packet*> incoming;
    std::deque<Packet*> outOfBand;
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
        if (filter && !filter(true, data, length))
            return;
        const sockaddr_in to = ToSockaddr(target);
        ::sendto(socket, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    void SendRaw(const SystemAddress& target, const std::vector<std::uint8_t>& bytes)
    {
        SendRaw(target, bytes.data(), bytes.size());
    }

    void Push(const std::uint8_t* data, std::size_t length, const SystemAddress& sender, PeerGUID from)
    {
        if (incoming.size() >= kMaxIncomingQueue)
            return; // the caller stopped reading; newer packets are dropped rather than memory
        incoming.push_back(NewPacket(data, length, sender, from));
    }

    void PushId(std::uint8_t id, const SystemAddress& sender, PeerGUID from) { Push(&id, 1, sender, from); }

    // Sends one datagram holding the pending acknowledgements and the given records.
    void SendDatagram(Connection& connection, const std::vector<std::uint8_t>* records)
    {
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
        connection.lastSend = GetTime();
    }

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
        if (Wire::IsReliable(record.reliability))
            record.messageNumber = connection.nextMessageNumber++;
        if (reliability == kReliableOrdered)
            record.orderIndex = connection.nextOrderIndex[channel]++;
        else if (Wire::HasOrderIndex(record.reliability))
            record.orderIndex = connection.nextSequenceIndex[channel]++;
        std::vector<std::uint8_t> bytes;
        bytes.reserve(length + 16);
        Wire::AppendRecord(bytes, record);
        if (Wire::IsReliable(record.reliability))
        {
            const std::uint64_t now = GetTime();
            OutgoingReliable& pending = connection.unacked[record.messageNumber];
            pending.record = bytes;
            pending.firstSent = now;
            pending.lastSent = now;
        }
        SendDatagram(connection, &bytes);
    }

    void SendInternalPing(Connection& connection)
    {
        std::uint8_t payload[9];
        payload[0] = Wire::kInternalPing;
        Wire::WriteBigEndian64(payload + 1, GetTime());
        SendMessage(connection, payload, sizeof payload, kUnreliable, 0, true);
    }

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

    void Established(Connection& connection)
    {
        const std::uint64_t now = GetTime();
        connection.state = Connection::kConnected;
        connection.lastReceive = now;
        connection.lastOccasionalPing = now;
        SendInternalPing(connection);
    }

    void SendReply(const SystemAddress& to, std::uint8_t result, const Connection* secured = nullptr)
    {
        Wire::ConnectionReply reply;
        reply.guid = guid;
        reply.result = result;
        reply.yourAddress = to;
        reply.time = GetTime();
        if (secured != nullptr && secured->channel)
        {
            reply.hasSalt = true;
            reply.salt = secured->salt;
        }
        SendRaw(to, Wire::WriteConnectionReply(reply));
    }

    // A datagram a secured connection refuses: counted, and the caller hears of it now and then.
    void Refused(Connection& connection, Secure::OpenResult result)
    {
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

    // A request of ours: a secured one first asks for the server's key.
    void SendRequest(Connection& connection)
    {
        Wire::ConnectionRequest request;
        request.guid = guid;
        request.secure = connection.secure;
        request.target = connection.address;
        if (!connection.secure)
        {
            request.password = connection.password;
            SendRaw(connection.address, Wire::WriteConnectionRequest(request));
            return;
        }
        if (!connection.haveServerKey)
        {
            SendRaw(connection.address, Wire::WriteSecureHello());
            return;
        }
        request.publicKey = connection.ownKeys.publicKey;
        std::vector<std::uint8_t> datagram = Wire::WriteConnectionRequest(request);
        const std::vector<std::uint8_t> sealed =
            Secure::SealOnce(connection.exchangeKeys.transmit,
                             reinterpret_cast<const std::uint8_t*>(connection.password.data()),
                             connection.password.size(), datagram.data(), datagram.size());
        datagram.insert(datagram.end(), sealed.begin(), sealed.end());
        SendRaw(connection.address, datagram);
    }

    void HandleSecureHelloReply(const SystemAddress& from, const std::uint8_t* body, std::size_t length)
    {
        Connection* connection = Find(from);
        std::array<std::uint8_t, Wire::kKeyBytes> serverKey{};
        if (connection == nullptr || connection->state != Connection::kRequesting || !connection->secure ||
            connection->haveServerKey || !Wire::ParseSecureHelloReply(body, length, serverKey))
            return;
        if (!Secure::ClientKeys(connection->ownKeys, serverKey.data(), connection->exchangeKeys))
            return;
        connection->haveServerKey = true;
        SendRequest(*connection);
    }

    void HandleRequest(const SystemAddress& from, const Wire::ConnectionRequest& request,
                       const std::uint8_t* datagram)
    {
        if (Connection* existing = Find(from))
        {
            if (existing->incoming && existing->state == Connection::kConnected &&
                existing->guid == request.guid)
                SendReply(from, Wire::kReplyAccepted, existing); // our first answer was lost
            else
                SendReply(from, Wire::kReplyAlreadyConnected);
            return;
        }
        if (request.secure != secure)
        {
            SendReply(from, Wire::kReplySecurityMismatch);
            return;
        }
        Secure::SessionKeys exchange;
        std::string given = request.password;
        if (secure)
        {
            // The password was sealed under the exchange's key; the head is checked with it.
            std::vector<std::uint8_t> plain;
            if (!Secure::ServerKeys(keys, request.publicKey.data(), exchange) ||
                !Secure::OpenOnce(exchange.receive, request.sealedPassword, request.sealedPasswordLength,
                                  datagram, Wire::kSecuredRequestHeadBytes, plain))
            {
                ++securityStatistics.tampered;
                return;
            }
            given.assign(plain.begin(), plain.end());
        }
        if (given != password)
        {
            SendReply(from, Wire::kReplyInvalidPassword);
            return;
        }
        if (CountIncoming() >= maxIncoming || connections.size() >= maxConnections)
        {
            SendReply(from, Wire::kReplyNoFreeIncoming);
            return;
        }
        auto connection = std::make_unique<Connection>();
        connection->address = from;
        connection->guid = request.guid;
        connection->incoming = true;
        connection->externalID = request.target;
        if (secure)
        {
            connection->secure = true;
            Secure::RandomBytes(connection->salt.data(), connection->salt.size());
            connection->channel =
                std::make_unique<Secure::Channel>(Secure::Salted(exchange, connection->salt.data()));
        }
        Connection& added = *connection;
        connections.push_back(std::move(connection));
        SendReply(from, Wire::kReplyAccepted, &added);
        Established(added);
        PushId(kIDNewIncomingConnection, from, request.guid);
    }

    void HandleReply(const SystemAddress& from, const Wire::ConnectionReply& reply)
    {
        Connection* connection = Find(from);
        if (connection == nullptr || connection->state != Connection::kRequesting)
            return;
        static const std::uint8_t kAnswers[] = {kIDConnectionRequestAccepted, kIDAlreadyConnected,
                                                kIDNoFreeIncomingConnections, kIDInvalidPassword,
                                                kIDConnectionBanned,          kIDRSAPublicKeyMismatch};
        const std::uint8_t id = kAnswers[reply.result];
        if (reply.result == Wire::kReplyAccepted)
        {
            if (connection->secure)
            {
                // A secured request is accepted only with the server's salt.
                if (!connection->haveServerKey || !reply.hasSalt)
                    return;
                connection->channel = std::make_unique<Secure::Channel>(
                    Secure::Salted(connection->exchangeKeys, reply.salt.data()));
            }
            connection->guid = reply.guid;
            connection->externalID = reply.yourAddress;
            connection->password.clear();
            Established(*connection);
            PushId(id, from, reply.guid);
            return;
        }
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
                connection.clockOffset = static_cast<std::int64_t>(remote + std::uint64_t(rtt / 2)) -
                                         static_cast<std::int64_t>(now);
                connection.clockKnown = true;
            }
            break;
        case Wire::kInternalDisconnect:
            if (connection.state == Connection::kConnected)
            {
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

    // A message for the caller: time stamps are moved to our clock.
    void Deliver(Connection& connection, const std::uint8_t* payload, std::size_t length)
    {
        if (length >= 9 && payload[0] == kIDTimestamp && connection.clockKnown)
        {
            std::vector<std::uint8_t> copy(payload, payload + length);
            const std::uint64_t remote = Wire::ReadBigEndian64(copy.data() + 1);
            Wire::WriteBigEndian64(copy.data() + 1,
                                   remote - static_cast<std::uint64_t>(connection.clockOffset));
            Push(copy.data(), copy.size(), connection.address, connection.guid);
            return;
        }
        Push(payload, length, connection.address, connection.guid);
    }

    // True when the connection still exists afterwards.
    bool HandleRecord(Connection& connection, const Wire::Record& record)
    {
        if (Wire::IsReliable(record.reliability))
        {
            const std::uint32_t number = record.messageNumber;
            if (number - connection.receivedBase >= kReceiveWindow)
            {
                // Below the window it arrived before (acknowledge again); far ahead it is
                // dropped unacknowledged and comes again.
                if (std::int32_t(number - connection.receivedBase) < 0)
                    connection.pendingAcks.push_back(number);
                return true;
            }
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
            Deliver(connection, record.payload, record.length);
            break;
        case kUnreliableSequenced:
        case kReliableSequenced:
            if (!connection.haveSequence[channel] ||
                std::int32_t(record.orderIndex - connection.highestSequence[channel]) > 0)
            {
                connection.haveSequence[channel] = true;
                connection.highestSequence[channel] = record.orderIndex;
                Deliver(connection, record.payload, record.length);
            }
            break;
        case kReliableOrdered:
        {
            const std::int32_t ahead = std::int32_t(record.orderIndex - connection.expectedOrder[channel]);
            if (ahead < 0)
                break;
            if (ahead > 0)
            {
                if (connection.heldOrdered[channel]
                        .emplace(record.orderIndex,
                                 std::vector<std::uint8_t>(record.payload, record.payload + record.length))
                        .second)
                    ++connection.heldCount;
                break;
            }
            Deliver(connection, record.payload, record.length);
            ++connection.expectedOrder[channel];
            auto& held = connection.heldOrdered[channel];
            while (!held.empty() && held.begin()->first == connection.expectedOrder[channel])
            {
                Deliver(connection, held.begin()->second.data(), held.begin()->second.size());
                held.erase(held.begin());
                --connection.heldCount;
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
        connection->lastReceive = GetTime();
        for (std::uint32_t ack : datagram.acks)
            connection->unacked.erase(ack);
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
        if (length == 0 || (filter && !filter(false, data, length)))
            return;
        HandleUnfiltered(from, data, length);
    }

    void HandleUnfiltered(const SystemAddress& from, const std::uint8_t* data, std::size_t length)
    {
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
            Wire::ConnectionRequest request;
            if (Wire::ParseConnectionRequest(body, bodyLength, request))
                HandleRequest(from, request, data);
            break;
        }
        case Wire::kConnectionReply:
        {
            Wire::ConnectionReply reply;
            if (Wire::ParseConnectionReply(body, bodyLength, reply))
                HandleReply(from, reply);
            break;
        }
        case Wire::kUnconnectedPing:
        {
            Wire::UnconnectedPing ping;
            if (!Wire::ParseUnconnectedPing(body, bodyLength, ping))
                break;
            if (ping.onlyIfAccepting && CountIncoming() >= maxIncoming)
                break;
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
            if (bodyLength != 0)
                break;
            if (secure)
                SendRaw(from, Wire::WriteSecureHelloReply(keys.publicKey.data()));
            else
                SendReply(from, Wire::kReplySecurityMismatch);
            break;
        case Wire::kSecureHelloReply:
            HandleSecureHelloReply(from, body, bodyLength);
            break;
        case Wire::kOutOfBand:
            if (bodyLength > 0 && outOfBand.size() < 1024)
            {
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
                if (connection.attemptsLeft == 0)
                {
                    const SystemAddress address = connection.address;
                    connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
                    PushId(kIDConnectionAttemptFailed, address, kUnassignedGUID);
                    continue;
                }
                --connection.attemptsLeft;
                connection.nextAttempt = now + connection.attemptIntervalMs;
                SendRequest(connection);
                ++i;
                continue;
            }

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
                    SendDatagram(connection, &pending.record);
                }
            }
            if (connection.state == Connection::kDisconnecting)
            {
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

    void BeginDisconnect(Connection& connection)
    {
        const std::uint8_t notice = Wire::kInternalDisconnect;
        SendMessage(connection, &notice, 1, kReliableOrdered, 0, true);
        connection.state = Connection::kDisconnecting;
        connection.disconnectDeadline = GetTime() + kDisconnectLingerMs;
    }

    void Run()
    {
        std::vector<std::uint8_t> buffer(65536);
        while (running.load())
        {
            // Arriving datagrams end the wait at once; the timers (resends at 40 ms and more,
            // attempts, keep-alives) need no finer step than kTimerStepMs.
            pollfd descriptor{socket, POLLIN, 0};
            ::poll(&descriptor, 1, std::max(kTimerStepMs, sleepMs));
            std::lock_guard<std::mutex> lock(mutex);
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
    Shutdown(0);
    for (PluginInterface* plugin : m_Impl->plugins)
        plugin->m_Peer = nullptr;
}

bool Peer::Startup(unsigned maxConnections, int threadSleepMs, const SocketDescriptor* descriptors,
                   unsigned descriptorCount, int /*threadPriority*/)
{
    Impl& impl = *m_Impl;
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
    impl.thread = std::thread([&impl] { impl.Run(); });
    return true;
}

void Peer::Shutdown(unsigned blockDurationMs, std::uint8_t /*orderingChannel*/, PacketPriority /*priority*/)
{
    Impl& impl = *m_Impl;
    if (!impl.running.load())
        return;
    {
        std::lock_guard<std::mutex> lock(impl.mutex);
        for (auto& connection : impl.connections)
            if (connection->state == Connection::kConnected)
                impl.BeginDisconnect(*connection);
    }
    const std::uint64_t end = GetTime() + blockDurationMs;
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
    impl.running = false;
    if (impl.thread.joinable())
        impl.thread.join();
    std::vector<std::pair<SystemAddress, PeerGUID>> closed;
    {
        std::lock_guard<std::mutex> lock(impl.mutex);
        ::close(impl.socket);
        impl.socket = -1;
        impl.connections.clear();
        for (Packet* packet : impl.incoming)
            FreePacket(packet);
        impl.incoming.clear();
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
    if (m_Impl->running.load() || !Secure::Initialize())
        return false;
    m_Impl->keys = Secure::GenerateKeyPair();
    m_Impl->secure = true;
    return true;
}

void Peer::DisableSecurity()
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    m_Impl->secure = false;
    m_Impl->keys = Secure::KeyPair{};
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

void Peer::SetMaximumIncomingConnections(unsigned count)
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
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
    if (impl.Find(target) != nullptr || impl.connections.size() >= impl.maxConnections)
        return false;
    auto connection = std::make_unique<Connection>();
    connection->address = target;
    connection->state = Connection::kRequesting;
    if (passwordData != nullptr && passwordDataLength > 0)
        connection->password.assign(
            passwordData, static_cast<std::size_t>(std::min(passwordDataLength, kMaxPasswordLength)));
    connection->attemptsLeft = std::max(1u, attemptCount);
    connection->attemptIntervalMs = std::max(1u, attemptIntervalMs);
    connection->timeoutMs = timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs;
    connection->nextAttempt = 0; // the network thread sends the first request at once
    if (impl.secure)
    {
        // A fresh key pair per request: no two sessions share their keys.
        connection->secure = true;
        connection->ownKeys = Secure::GenerateKeyPair();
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
        std::lock_guard<std::mutex> lock(impl.mutex);
        plugins = impl.plugins;
    }
    for (PluginInterface* plugin : plugins)
        plugin->Update();
    for (;;)
    {
        std::vector<std::pair<SystemAddress, PeerGUID>> closed;
        std::deque<Packet*> outOfBand;
        Packet* packet = nullptr;
        {
            std::lock_guard<std::mutex> lock(impl.mutex);
            closed.swap(impl.closedEvents);
            outOfBand.swap(impl.outOfBand);
            plugins = impl.plugins;
            if (!impl.incoming.empty())
            {
                packet = impl.incoming.front();
                impl.incoming.pop_front();
            }
        }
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
    m_Impl->Push(data, length, sender, guid);
}

void Peer::RegisterAsRemoteProcedureCall(const char* name, RPCFunction function)
{
    if (name == nullptr || function == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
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
    if (stream.GetNumberOfUnreadBits() < bits)
        return "Remote procedure call packet is shorter than its parameters";
    std::vector<std::uint8_t> input((bits + 7) / 8);
    stream.ReadBits(input.data(), bits, false);
    RPCFunction function = nullptr;
    {
        std::lock_guard<std::mutex> lock(impl.mutex);
        const auto found = impl.rpcs.find(name);
        if (found == impl.rpcs.end())
        {
            impl.lastRpcError = "Remote procedure call '" + name + "' is not registered";
            return impl.lastRpcError.c_str();
        }
        function = found->second;
    }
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
    return std::max(connection->lastPing, 0);
}

int Peer::GetAveragePing(const SystemAddress& target) const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    const Connection* connection = m_Impl->Find(target);
    if (connection == nullptr || connection->state != Connection::kConnected)
        return -1;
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
    return m_Impl->guid;
}

PeerGUID Peer::GetGuidFromSystemAddress(const SystemAddress& address) const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    if (address.IsUnassigned())
        return m_Impl->guid;
    const Connection* connection = m_Impl->Find(address);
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
        if (std::find(plugins.begin(), plugins.end(), plugin) != plugins.end())
            return;
        if (plugin->m_Peer != nullptr && plugin->m_Peer != this)
            return; // attached to another peer
        plugins.push_back(plugin);
        plugin->m_Peer = this;
    }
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
    plugin->OnDetach();
    plugin->m_Peer = nullptr;
}

bool Peer::SendOutOfBand(const std::uint8_t* data, std::size_t length, const SystemAddress& target)
{
    Impl& impl = *m_Impl;
    if (!impl.running.load() || data == nullptr || length == 0 || length > Wire::kMaxMessageBytes)
        return false;
    std::lock_guard<std::mutex> lock(impl.mutex);
    impl.SendRaw(target, Wire::WriteOutOfBand(data, length));
    return true;
}

void Peer::InjectDatagram(const SystemAddress& from, const std::uint8_t* data, std::size_t length)
{
    if (data == nullptr || length == 0)
        return;
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    m_Impl->HandleUnfiltered(from, data, length);
}

void Peer::SetDatagramFilter(
    std::function<bool(bool outgoing, const std::uint8_t* data, std::size_t length)> filter)
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    m_Impl->filter = std::move(filter);
}

Peer* CreatePeer()
{
    return new Peer;
}

void DestroyPeer(Peer* peer)
{
    delete peer;
}
} // namespace PeerKit
