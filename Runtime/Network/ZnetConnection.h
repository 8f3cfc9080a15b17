#pragma once
// One connection of a host, in its two halves: the slot that the script thread and the
// worker share (state, error code, outgoing queue) and the worker's own protocol state
// (identities, clocks, round-trip and loss figures, pacing, reliable window). Also the small
// worker-side records the connection uses: the per-host timer wheel, the packet window that
// filters duplicate packet IDs, the token bucket of relayed connections, the ordering ring of
// reliable sequenced channels and the per-channel receive and send state.
// The slot state is the only field both threads write; every change is a full-barrier store.

#include "Runtime/Network/ZnetConfig.h"
#include "Runtime/Network/ZnetPools.h"

#include <atomic>
#include <cstdint>

enum ZnetSlotState : int32_t
{
    kZnetSlotReserved = 0,
    kZnetSlotFree = 1,
    kZnetSlotDisconnectRequested = 2,
    kZnetSlotDisconnected = 3,
    kZnetSlotConnecting = 4,
    kZnetSlotConnectedPending = 8,
    kZnetSlotConnected = 12,
    kZnetSlotAccepted = 20
};

enum ZnetError : uint8_t
{
    kZnetErrNone = 0,
    kZnetErrHost = 1,
    kZnetErrConnection = 2,
    kZnetErrChannel = 3,
    kZnetErrResources = 4,
    kZnetErrMalformed = 5,
    kZnetErrTimeout = 6,
    kZnetErrTooLong = 7,
    kZnetErrRequest = 8,
    kZnetErrVersion = 9,
    kZnetErrChannelConfig = 10
};

enum
{
    kZnetEventChannel = 255, // connect and disconnect events
    kZnetMaxWindow = 64,
    kZnetOrderingRingSize = 64,
    kZnetMaxFragments = 128,
    kZnetReducedPings = 32
};

// The process-wide generator of packet IDs, sessions and host tags (xorshift128 seeded from
// the clock on first use). Worker and script thread both draw: the state is guarded.
uint32_t ZnetRandom();

// Duplicate filter of packet IDs (user packets and pings).
struct ZnetPacketWindow
{
    uint32_t m_Mask = 0;
    uint16_t m_Newest = 0;
    bool m_Enabled = false;

    void Start(uint16_t id);
    // True for a duplicate; lost receives the gap a newer packet reveals.
    bool Check(uint16_t id, uint32_t& lost);
};

// Byte pacing of relayed connections; capacity 0 is unlimited.
struct ZnetTokenBucket
{
    uint32_t m_Rate = 0;
    uint32_t m_Capacity = 0;
    uint32_t m_Tokens = 0;
    uint32_t m_LastRefill = 0;

    void Init(uint32_t now, uint32_t rate, float factor);
    bool Consume(uint32_t now, uint32_t bytes);
    void Charge(uint32_t bytes);
    void Clear() { *this = ZnetTokenBucket(); }
};

// In-order delivery of a reliable sequenced channel.
struct ZnetOrderingRing
{
    uint8_t m_ReadPosition = 0;
    uint8_t m_Expected = 0; // 0 before the first message
    uint8_t m_Size = kZnetOrderingRingSize;
    ZnetEvent* m_Slots[kZnetOrderingRingSize] = {};

    // False when the message is refused (too far ahead or its place taken); the caller keeps it.
    bool Insert(uint8_t sequence, ZnetEvent* event);
    // The next in-order message, or null.
    ZnetEvent* TakeInOrder();
    void Clear(); // releases every kept message
};

// Worker-side channel record of one connection.
struct ZnetChannelState
{
    uint8_t m_ChannelId = 0;
    std::atomic<ZnetEvent*> m_ReceivedLatest{nullptr}; // written here, taken by the script
    std::atomic<ZnetEvent*> m_OutgoingLatest{nullptr}; // written by the script, taken here
    ZnetOrderingRing* m_Ring = nullptr;
    uint8_t m_OutgoingSequence = 0;
    uint8_t m_LastReceivedSequence = 0;
    QosDescriptor m_Qos{0, 3};

    void Clear(); // releases the latest-only slots and the ring's messages; counters back to 0
};

// Script-side reassembly of a fragmented channel.
struct ZnetReassembly
{
    uint8_t m_OutgoingId = 1;
    uint8_t m_IncomingId = 0; // 0 = none
    struct Entry
    {
        ZnetBlock* block = nullptr;
        const uint8_t* data = nullptr;
        uint16_t length = 0;
    } m_Fragments[kZnetMaxFragments];
    uint8_t m_Received = 0;
    uint8_t m_Expected = 0;

    void ReleaseFragments();
    // A new random odd outgoing ID, no incoming message.
    void Reset();
};

// Script-side channel record.
struct ZnetChannel
{
    uint8_t m_ChannelId = 0;
    QosDescriptor m_Qos{0, 3};
    ZnetReassembly* m_Reassembly = nullptr;
};

struct ZnetRelayInfo
{
    uint64_t m_NetworkId = ~0ull;
    uint64_t m_SourceId = ~0ull;
    uint16_t m_NodeId = 0;
    int32_t m_State = 1; // a connection's relay state: 1 direct, 4 requesting a slot, 12 established
    uint32_t m_AttemptsLeft = 0;
    uint16_t m_OwnSlot = 0;
    uint16_t m_PeerSlot = 0;

    void Clear(uint8_t attempts)
    {
        *this = ZnetRelayInfo();
        m_AttemptsLeft = attempts;
    }
};
enum
{
    kZnetRelayDirect = 1,
    kZnetRelayEstablished = 12,
    kZnetRelayConnecting = 4
};

// States of a host's own registration with a relay server. The script thread moves 1 -> 4,
// 8 -> 12, 12 -> 2 and 3 -> 1; the worker does the rest.
enum ZnetRegistrationState : int32_t
{
    kZnetRegistrationIdle = 1,
    kZnetRegistrationLeaving = 2,
    kZnetRegistrationEnded = 3,
    kZnetRegistrationConnecting = 4,
    kZnetRegistrationConnectedPending = 8,
    kZnetRegistrationConnected = 12
};

struct ZnetConnectionSlot
{
    uint16_t m_Id = 0;
    std::atomic<int32_t> m_State{kZnetSlotFree};
    uint8_t m_Error = 0;
    ZnetChannel* m_Channels = nullptr; // script side, m_Config->m_ChannelCount entries
    const CompiledConnectionConfig* m_Config = nullptr;
    ZnetQueue* m_Outgoing = nullptr;         // script -> worker message events
    std::atomic<int32_t> m_OutgoingCount{0}; // queued and not yet taken by the worker

    int32_t GetState() const { return m_State.load(std::memory_order_seq_cst); }
    void SetState(int32_t state) { m_State.store(state, std::memory_order_seq_cst); }
    bool Change(int32_t from, int32_t to) { return m_State.compare_exchange_strong(from, to); }
};

struct ZnetConnection
{
    ZnetTimerNode m_Timer{nullptr, nullptr, this}; // in at most one list of the timer wheel
    uint16_t m_Id = 0;
    uint16_t m_RemoteId = 0;
    uint16_t m_RemoteSession = 0;
    ZnetChannelState* m_Channels = nullptr;
    uint8_t m_Address[128] = {};
    uint32_t m_AddressLength = 0;
    uint32_t m_LastReceiveTime = 0;
    // The statistics the script thread reads while the worker writes them (ZnetManager's
    // getters) are atomic words.
    std::atomic<uint32_t> m_SmoothedRtt{0};
    std::atomic<uint32_t> m_MinRtt{~0u};
    uint32_t m_LastPingRemoteTime = 0;
    uint32_t m_LastPingArrival = 0;
    std::atomic<int32_t> m_RemoteClockOffset{0};
    uint8_t m_OverflowPercent = 0;
    uint8_t m_NetworkPercent = 0;
    uint8_t m_RemoteOverflowPercent = 0;
    uint8_t m_RemoteNetworkPercent = 0;
    uint32_t m_ReceivedBytes = 0;
    uint32_t m_OverflowBytes = 0;
    uint32_t m_ExpectedPackets = 0;
    uint32_t m_LostPackets = 0;
    std::atomic<uint32_t> m_TotalLostPackets{0};
    uint8_t m_PacketsSent = 0;
    uint8_t m_PacketsReceived = 0;
    std::atomic<uint32_t> m_PacketsSentLastInterval{0};
    std::atomic<uint32_t> m_PacketsReceivedLastInterval{0};
    uint32_t m_NextSendTime = 0;
    uint32_t m_SendInterval = 0;
    uint8_t m_ReducedPingsLeft = kZnetReducedPings;
    uint16_t m_PacketIdCounter = 0;
    uint16_t m_Session = 0;
    uint32_t m_ConnectAttemptsLeft = 0;
    ZnetPacketWindow m_PacketWindow;
    uint16_t m_PacketHeaderSize = 6;
    uint16_t m_HeaderOffset = 0;
    uint16_t m_PacketOverhead = 14;
    ZnetRelayInfo m_Relay;
    const CompiledConnectionConfig* m_Config = nullptr;

    // Transfer state.
    uint16_t m_LastSentReliableId = 0;
    uint16_t m_LastReceivedReliableId = 0;
    uint32_t m_LastAckSendTime = 0;
    uint8_t m_PendingAckSends = 0;
    ZnetBlock* m_CurrentPacket = nullptr;
    ZnetEvent* m_PendingMessage = nullptr;
    ZnetEvent* m_Lookahead = nullptr; // taken from the queue by a combining step and not used: read first
    uint8_t m_InFlightCount = 0;
    uint8_t m_WindowHead = 0;
    uint8_t m_WindowSize = 32;
    ZnetEvent* m_WindowSlots[kZnetMaxWindow] = {};
    bool m_WindowAcked[kZnetMaxWindow] = {};
    uint64_t m_ReceivedMask = ~0ull;
    ZnetTokenBucket m_TokenBucket;

    ZnetConnectionSlot* m_Slot = nullptr;
    bool m_SessionKnown = false;
    bool m_AddressSet = false;
    bool m_HasTimerList = false;
    // The acceptor's cookie, sent with every later request of this connection attempt.
    uint8_t m_Cookie[8] = {};
    bool m_HasCookie = false;
    bool m_CookieAnswered = false; // the request was sent again for a cookie since the last step

    static ZnetConnection* FromTimer(ZnetTimerNode* node)
    {
        return static_cast<ZnetConnection*>(node->m_Owner);
    }
};

// The host's timer wheel: per slot three lists (resends of events, pings and connection
// requests of connections). Entries fire one tick late at most.
class ZnetTimerWheel
{
public:
    enum Kind
    {
        kResend,
        kPing,
        kConnect
    };
    ZnetTimerWheel(uint32_t tick, uint32_t maxTimeout, uint32_t now);

    // An entry already in a list stays where it is (logged).
    void Schedule(Kind kind, ZnetTimerNode* entry, uint32_t timeout, uint16_t connectionId);
    // Slots whose time has come, one at a time: false when none is due. The lists of the
    // slot are moved into the three out-lists (heads), which the caller empties.
    bool NextDueSlot(uint32_t now, ZnetTimerNode& resends, ZnetTimerNode& pings, ZnetTimerNode& connects);
    void Clear();
    uint32_t GetSlotCount() const { return m_SlotCount; }
    uint32_t GetTick() const { return m_Tick; }

private:
    struct Slot
    {
        ZnetTimerNode lists[3];
    };
    Slot* m_Slots;
    uint32_t m_SlotCount;
    uint32_t m_Tick;
    uint32_t m_Current = 0;
    uint32_t m_NextTickTime;

public:
    ~ZnetTimerWheel();
    ZnetTimerWheel(const ZnetTimerWheel&) = delete;
    ZnetTimerWheel& operator=(const ZnetTimerWheel&) = delete;
};
