#pragma once
// A transport host: one bound UDP socket with a fixed table of connection slots described by
// its compiled topology. ZnetHost is the script thread's half (message queueing, receive
// calls, multicast); ZnetHostReactor is the worker's half (socket, timer wheel, handshake,
// pings, framing, acknowledgements, resends, delivery). The halves meet only through the
// slots' states, the per-connection outgoing queues, the host's received-event bus, the
// latest-only slots and the block reference counts. The reactor's clock is m_Now, set by
// its driver (the worker thread, or a test) before each pass.

#include "Runtime/Network/ZnetConfig.h"
#include "Runtime/Network/ZnetConnection.h"
#include "Runtime/Network/ZnetPools.h"
#include "Runtime/Network/ZnetRequestGuard.h"
#include "Runtime/Network/ZnetSocket.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ZnetPingFields;

class ZnetHost;

// The link of a host in the worker's input and output queues.
struct ZnetHostLink : ZnetLink
{
    ZnetHost* m_Host = nullptr;
};

// Receive results of the script side.
enum ZnetReceiveResult : int32_t
{
    kZnetReceiveData = 0,
    kZnetReceiveConnect = 1,
    kZnetReceiveDisconnect = 2,
    kZnetReceiveNothing = 3,
    kZnetReceiveBroadcast = 4
};

// Counters the hosts share with their transport.
struct ZnetTransportCounters
{
    std::atomic<uint32_t> m_IncomingMessages{0};
    uint32_t m_OutgoingMessages = 0;
};

// The local millisecond clock of the transport.
uint32_t ZnetNow();

// The lines a remote system causes (junk, hostile or only stale datagrams, refused handshakes):
// the first of a kind prints at once; the others of the next second are counted and told in one
// summary line when that second is over, so that a flood writes about a line a second per kind.
// A kind is the call's format text.
class ZnetDatagramLog
{
public:
    enum
    {
        kWindowMs = 1000,
        kKinds = 48,
        kLineBytes = 192
    };
    void Report(uint32_t now, const char* format, va_list arguments);
    // Summary lines of the kinds whose second is over.
    void Flush(uint32_t now);

private:
    struct Kind
    {
        const char* format = nullptr;
        uint32_t windowStart = 0;
        uint32_t suppressed = 0;
        bool open = false; // a line was printed less than a window ago
        char last[kLineBytes] = {};
    };
    void Summarize(Kind& kind);
    Kind m_Kinds[kKinds];
    int m_KindCount = 0;
};

class ZnetHostReactor
{
public:
    ZnetHostReactor(ZnetHost& host, int socketHandle, int family);
    ~ZnetHostReactor();
    ZnetHostReactor(const ZnetHostReactor&) = delete;
    ZnetHostReactor& operator=(const ZnetHostReactor&) = delete;

    uint32_t m_Now = 0;

    // Reads up to budget datagrams (the budget shrinks), routes them, then works off the
    // queued requests, disconnects and pings.
    void ReceivePass(uint32_t& budget);
    // The timer wheel and the walk over all connections.
    void Update();
    void CloseSocket();
    ZnetSocket& GetSocket() { return m_Socket; }

    // Routing of one received datagram (its bytes and length in the block).
    void DispatchDatagram(ZnetBlock* block);
    void HandleQueuedSystemPackets();

    // Connections (handshake, pings, time-outs).
    void ResetConnection(ZnetConnection& conn);
    void ConnectStep(ZnetConnection& conn);
    void HandleConnectionRequest(ZnetBlock* datagram);
    // A host's cookie for a connection that is connecting: kept, and the request sent again
    // with it at once (once per attempt).
    void HandleConnectionCookie(ZnetConnection& conn, ZnetBlock* datagram);
    void HandleDisconnect(ZnetConnection& conn, ZnetBlock* datagram);
    void HandlePing(ZnetConnection& conn, ZnetBlock* datagram);
    void SendPing(ZnetConnection& conn);
    void SendDisconnect(ZnetConnection& conn);
    void Disconnect(ZnetConnection& conn);
    void UpdateConnections();
    void ProcessTimers();

    // Relay server use and broadcast reception.
    void UpdateRelay();
    void RelayConnectStep(ZnetConnection& conn);
    void HandleRelayAnswer(ZnetBlock* datagram);
    void HandleRelayDisconnect(ZnetBlock* datagram);
    void HandleBroadcast(ZnetBlock* datagram);

    // Transfer.
    void SendStep(ZnetConnection& conn);
    bool AddMessage(ZnetConnection& conn, ZnetEvent* event);
    void SendPacket(ZnetConnection& conn);
    void ResendTimer(ZnetEvent* event);
    void ReceiveUserPacket(ZnetConnection& conn, ZnetBlock* datagram);

    ZnetTimerWheel& GetTimerWheel() { return *m_Wheel; }

    // A console line caused by a received datagram, through the datagram log.
    void DatagramLine(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    bool SendRaw(ZnetConnection& conn, const uint8_t* bytes, int length);
    void SendRelayRequest(const uint8_t* address, uint32_t addressLength, const ZnetRelayInfo& relay,
                          uint16_t connectionId);
    void ConnectOrRelayStep(ZnetConnection& conn);
    void CompleteConnection(ZnetConnection& conn, uint16_t packetId);
    // The ping's fields and its local arrival time, appended to the datagram when it came in.
    void UpdateRoundTrip(ZnetConnection& conn, const ZnetPingFields& ping, uint32_t arrival);
    bool UpdateSendInterval(ZnetConnection& conn);
    void PingTimerAction(ZnetConnection& conn);
    void DiscardQueuedMessages(ZnetConnection& conn);
    void ReleaseTransferState(ZnetConnection& conn);
    ZnetEvent* PopOutgoing(ZnetConnection& conn);
    bool WriteMessage(ZnetConnection& conn, ZnetEvent* event);
    ZnetEvent* Combine(ZnetConnection& conn, ZnetEvent* first);
    uint32_t ResendTimeout(const ZnetConnection& conn, uint8_t channelFlags) const;
    void ApplyAcks(ZnetConnection& conn, uint16_t newest, uint64_t mask);
    bool AcceptReliable(ZnetConnection& conn, uint16_t id);
    void Close(ZnetConnection& conn);
    void Deliver(ZnetEvent* event);
    void DeliverLatest(ZnetChannelState& channel, ZnetEvent* event);
    // Steps of ReceiveUserPacket: the first two return false when they closed the connection.
    bool ReadPacketAcks(ZnetConnection& conn, const uint8_t* p, uint32_t length, uint32_t& pos);
    bool ReceiveMessage(ZnetConnection& conn, ZnetBlock* datagram, uint8_t channelCount, uint32_t& pos);
    void DeliverByQos(ZnetChannelState& channel, uint8_t qosFlags, ZnetEvent* event,
                      const uint8_t fragment[3], uint8_t sequence);
    ZnetEvent* TakeReceivedEvent(bool ignoreLimit);
    void QueueNotification(ZnetConnection& conn);
    bool IsReliable(const ZnetConnection& conn, uint8_t channelId) const;

    ZnetHost& m_Host;
    ZnetTransportBuses& m_Buses;
    ZnetConnection* m_Connections;
    uint16_t m_ConnectionCount;
    ZnetSocket m_Socket;
    std::vector<uint8_t> m_Spare; // drains a datagram when no block is free
    uint32_t m_ReceiveSize;
    std::unique_ptr<ZnetTimerWheel> m_Wheel;
    enum
    {
        kRequestQueueSize = 50,
        kDisconnectQueueSize = 50,
        kPingQueueSize = 200
    };
    ZnetBlock* m_Requests[kRequestQueueSize];
    int m_RequestCount = 0;
    ZnetBlock* m_Disconnects[kDisconnectQueueSize];
    int m_DisconnectCount = 0;
    ZnetBlock* m_Pings[kPingQueueSize];
    int m_PingCount = 0;
    uint16_t m_WalkIndex = 1;
    uint32_t m_Delivered = 0;
    ZnetDatagramLog m_DatagramLog;
    // Cookies for incoming requests and the requests each address may send.
    ZnetRequestGuard m_RequestGuard;

private:
    // One connection request of the connection (with its cookie when it holds one).
    void SendConnectionRequest(ZnetConnection& conn);
    // A type 3 or type 8 answer to a request, with the relay prefix when it came through one.
    void AnswerRequest(ZnetBlock* datagram, uint8_t requestType, uint16_t ownSlot, uint16_t peerSlot,
                       const uint8_t* answer, int length);

    friend class ZnetHost;
};

class ZnetHost
{
public:
    // Compiles the topology, builds the slots and binds the socket; null on failure (logged).
    static ZnetHost* Create(ZnetTransportBuses& buses, ZnetTransportCounters& counters,
                            const HostTopology& topology, const char* address, uint16_t port);
    static void Destroy(ZnetHost* host);

    // Script side of the traffic.
    bool Send(uint16_t connectionId, uint8_t channelId, const uint8_t* buffer, uint16_t length,
              uint8_t& error);
    bool StartSendMulticast(uint8_t channelId, const uint8_t* buffer, uint16_t length, uint8_t& error);
    bool SendMulticast(uint16_t connectionId, uint8_t& error);
    bool FinishSendMulticast(uint8_t& error);
    int32_t Receive(int32_t& connectionId, int32_t& channelId, uint8_t* buffer, int32_t bufferSize,
                    int32_t& receivedSize, uint8_t& error);

    // Registration of this host with a relay server (script thread). `now` is the transport's
    // clock (ZnetNow, or a test's clock).
    bool ConnectAsNetworkHost(const char* relayAddress, uint16_t port, uint64_t network, uint64_t source,
                              uint16_t node, uint32_t now, uint8_t& error);
    void DisconnectNetworkHost(uint8_t& error);
    int32_t ReceiveRelayEvent(uint8_t& error);
    int32_t GetRegistrationState() const { return m_RegistrationState.load(); }
    const ZnetRelayInfo& GetRegistration() const { return m_Relay; }
    // A reserved slot set up to reach a peer through a relay server; on failure the slot is
    // freed (logged, error 8).
    bool PrepareRelayConnection(uint16_t id, const char* relayAddress, int32_t port, uint16_t peerRelaySlot,
                                uint64_t network, uint64_t source, uint16_t node, int32_t bytesPerSec,
                                float bucketSizeFactor, uint32_t now, uint8_t& error);

    // Broadcast discovery (script thread): the credentials incoming broadcasts must carry, and
    // the broadcast kept by the last receive call.
    void SetBroadcastCredentials(uint32_t key, uint32_t version, uint32_t subversion);
    // At most this many broadcasts wait for the game's receive calls; later ones are dropped.
    int32_t MaxPendingBroadcasts() const;
    std::string GetBroadcastConnectionInfo(int32_t& port, uint8_t& error);
    void GetBroadcastConnectionMessage(uint8_t* buffer, int32_t size, int32_t& receivedSize, uint8_t& error);

    const CompiledHostTopology& GetTopology() const { return m_Topology; }
    ZnetConnectionSlot& GetSlot(uint16_t id) { return m_Slots[id]; }
    ZnetConnection& GetConnection(uint16_t id) { return m_Connections[id]; }
    uint16_t GetConnectionCount() const { return m_Topology.m_ConnectionCount; }
    ZnetHostReactor& GetReactor() { return *m_Reactor; }
    ZnetBus& GetReceivedEvents() { return *m_ReceivedEvents; }
    ZnetBus& GetSentEvents() { return *m_SentEvents; }
    uint32_t GetTag() const { return m_Tag; }
    int GetFamily() const { return m_Family; }
    bool HasMulticastSet() const { return m_MulticastCount > 0; }

    ZnetHostLink m_Link{{}, this}; // the worker's input and output queues
    int32_t m_Id = -1;
    std::atomic<int32_t> m_State{0}; // 0 waiting, 1 being added, 2 being removed, 3 active
    bool m_Removed = false;

private:
    ZnetHost(ZnetTransportBuses& buses, ZnetTransportCounters& counters, CompiledHostTopology&& topology);
    ~ZnetHost();
    bool QueueMessage(ZnetConnectionSlot& slot, ZnetChannel& channel, ZnetEvent* event);
    ZnetEvent* MakeMessage(uint16_t connectionId, uint8_t channelId, uint8_t headerSize, const uint8_t* bytes,
                           uint16_t length, uint8_t& error, int failureMode);
    int32_t Deliver(ZnetEvent* event, int32_t& connectionId, int32_t& channelId, uint8_t* buffer,
                    int32_t bufferSize, int32_t& receivedSize, uint8_t& error);
    int32_t CopyOut(ZnetEvent* event, const uint8_t* bytes, uint16_t length, int32_t& connectionId,
                    int32_t& channelId, uint8_t* buffer, int32_t bufferSize, int32_t& receivedSize,
                    uint8_t& error, bool release);
    int32_t NextCombined(ZnetEvent* event, int32_t& connectionId, int32_t& channelId, uint8_t* buffer,
                         int32_t bufferSize, int32_t& receivedSize, uint8_t& error);
    int32_t Reassemble(ZnetEvent* event, int32_t& connectionId, int32_t& channelId, uint8_t* buffer,
                       int32_t bufferSize, int32_t& receivedSize, uint8_t& error);
    void ClearChannels(uint16_t connectionId);
    // The broadcast the last receive call kept, or null (logged, error 8).
    const ZnetEvent* KeptBroadcast(uint8_t& error) const;

    CompiledHostTopology m_Topology;
    ZnetTransportBuses& m_Buses;
    ZnetTransportCounters& m_Counters;
    uint32_t m_Tag;
    ZnetConnectionSlot* m_Slots = nullptr;
    ZnetConnection* m_Connections = nullptr;
    ZnetChannel* m_Channels = nullptr;
    ZnetChannelState* m_ChannelStates = nullptr;
    ZnetQueue* m_OutgoingQueues = nullptr;
    std::unique_ptr<ZnetBus> m_ReceivedEvents;
    std::unique_ptr<ZnetBus> m_SentEvents;
    ZnetBlock* m_MulticastBlocks[32] = {};
    uint8_t m_MulticastCount = 0;
    uint8_t m_MulticastChannel = 0;
    uint16_t m_MulticastLengths[32] = {};
    ZnetEvent* m_CurrentEvent = nullptr;
    uint16_t m_CombinedOffset = 0; // bytes of the current combined event already delivered
    int m_Family = kZnetFamilyIPv4;
    // The registration: its state is the hand-over point, the other fields are written by the
    // thread that is about to move the state.
    ZnetRelayInfo m_Relay;
    std::atomic<int32_t> m_RegistrationState{kZnetRegistrationIdle};
    uint32_t m_RelayLastSend = 0;
    uint8_t m_RelayAddress[kZnetSocketAddressSize] = {};
    uint32_t m_RelayAddressLength = 0;
    // The credentials of broadcasts this host accepts (the 32 bytes between key and version are
    // always zero); it takes none until they were set.
    std::atomic<uint32_t> m_BroadcastKey{0};
    std::atomic<uint32_t> m_BroadcastVersion{0};
    std::atomic<uint32_t> m_BroadcastSubversion{0};
    std::atomic<bool> m_BroadcastListening{false};
    // Broadcast events delivered and not yet taken by a receive call: at most
    // MaxPendingBroadcasts, so that discovery never takes the events data needs.
    std::atomic<int32_t> m_PendingBroadcasts{0};
    std::unique_ptr<ZnetHostReactor> m_Reactor;

    friend class ZnetHostReactor;
};
