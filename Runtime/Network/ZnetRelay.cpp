// Relay server use: a host's own registration (script side and worker side), relayed
// connections' slot requests, the relay's answers and disconnects. Only datagrams from the
// relay's own address are taken as its answers: anyone else could otherwise take over a
// registration or end a connection.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Network/ZnetHost.h"
#include "Runtime/Network/ZnetWire.h"

#include <atomic>
#include <cinttypes>
#include <cstring>

namespace
{
// The registration's relay intervals come from the host's default configuration.
const CompiledConnectionConfig& DefaultConfig(const CompiledHostTopology& topology)
{
    return topology.m_DefaultConfig;
}

// The worker's moves of the registration: only from the state it acted on, so that a move
// the script thread made meanwhile (a leave) is not overwritten.
void Move(std::atomic<int32_t>& state, int32_t from, int32_t to)
{
    // A failed exchange is dropped on purpose: the newer state stands and the next update acts on
    // it.
    state.compare_exchange_strong(from, to);
}
} // namespace

// ---- Script side ----

bool ZnetHost::ConnectAsNetworkHost(const char* relayAddress, uint16_t port, uint64_t network,
                                    uint64_t source, uint16_t node, uint32_t now, uint8_t& error)
{
    const int32_t state = m_RegistrationState.load();
    // A registration must have run its full course, up to ReceiveRelayEvent reporting its end,
    // before a new one can start.
    if (state != kZnetRegistrationIdle)
    {
        ZnetLog(kLogModeWarning, "Network host has been already existed state={%d}", state);
        error = kZnetErrResources;
        return false;
    }
    // The relay address may be written here because the worker reads it only in states other than
    // idle. A failed lookup leaves the state idle, so the call can be repeated.
    const int length = ResolveAddress(relayAddress, port, m_RelayAddress, sizeof(m_RelayAddress), m_Family);
    if (length <= 0)
    {
        ZnetLog(kLogModeError, "Wrong ip address {%s} or port {%d}",
                relayAddress != nullptr ? relayAddress : "", port);
        error = kZnetErrRequest;
        return false;
    }
    const CompiledConnectionConfig& config = DefaultConfig(m_Topology);
    m_RelayAddressLength = uint32_t(length);
    m_Relay.m_NetworkId = network;
    m_Relay.m_SourceId = source;
    m_Relay.m_NodeId = node;
    m_Relay.m_AttemptsLeft = config.m_MaxConnectionAttempt;
    // Backdating the last send makes the first request due almost at once. With now 1000 and an
    // interval of 100 it becomes 900, and the first update at 1001 or later sees more than 100
    // elapsed.
    m_RelayLastSend = now - config.m_RelayConnectInterval;
    // Stored last: this hands the address, the identities and the attempt count to the worker,
    // which starts sending from UpdateRelay.
    m_RegistrationState.store(kZnetRegistrationConnecting);
    return true;
}

void ZnetHost::DisconnectNetworkHost(uint8_t& error)
{
    const int32_t state = m_RegistrationState.load();
    if (state != kZnetRegistrationConnected)
    {
        ZnetLog(kLogModeWarning, "Host in the wrong state {%d}", state);
        error = kZnetErrRequest;
    }
    m_RegistrationState.store(kZnetRegistrationLeaving);
}

// Turns the worker's state changes into script events, each reported once. A pending connection
// becomes connected and gives a connect event; an ended registration is cleared and gives a
// disconnect event. Other states give nothing.
int32_t ZnetHost::ReceiveRelayEvent(uint8_t& error)
{
    error = 0;
    int32_t expected = kZnetRegistrationConnectedPending;
    if (m_RegistrationState.compare_exchange_strong(expected, kZnetRegistrationConnected))
        return kZnetReceiveConnect;
    // The failed exchange has put the actual state into expected, so no second load is needed.
    if (expected == kZnetRegistrationEnded)
    {
        // Cleared before the state returns to idle, so the next registration starts with no old
        // slot or identities.
        m_Relay.Clear(DefaultConfig(m_Topology).m_MaxConnectionAttempt);
        m_RegistrationState.store(kZnetRegistrationIdle);
        return kZnetReceiveDisconnect;
    }
    return kZnetReceiveNothing;
}

// Fills in a connection whose slot the caller has already reserved, so that the worker asks the
// relay for a slot before it connects. On failure the slot is freed again and error is set; on
// success error is not touched.
bool ZnetHost::PrepareRelayConnection(uint16_t id, const char* relayAddress, int32_t port,
                                      uint16_t peerRelaySlot, uint64_t network, uint64_t source,
                                      uint16_t node, int32_t bytesPerSec, float bucketSizeFactor,
                                      uint32_t now, uint8_t& error)
{
    ZnetConnection& conn = m_Connections[id];
    const int length =
        port >= 0 && port <= 0xFFFF
            ? ResolveAddress(relayAddress, uint16_t(port), conn.m_Address, sizeof(conn.m_Address), m_Family)
            : -1;
    if (length <= 0)
    {
        m_Slots[id].SetState(kZnetSlotFree);
        ZnetLog(kLogModeError, "Wrong ip address {%s} or port {%d}",
                relayAddress != nullptr ? relayAddress : "", port);
        error = kZnetErrRequest;
        return false;
    }
    conn.m_AddressLength = uint32_t(length);
    conn.m_AddressSet = true;
    // Adds the size of the IP header, 40 bytes for IPv6 or 20 for IPv4, to the overhead already
    // counted.
    conn.m_PacketOverhead = uint16_t(conn.m_PacketOverhead + (m_Family == kZnetFamilyIPv6 ? 40 : 20));
    // A negative rate becomes 0 instead of wrapping to a huge unsigned one.
    conn.m_TokenBucket.Init(now, bytesPerSec > 0 ? uint32_t(bytesPerSec) : 0u, bucketSizeFactor);
    conn.m_Relay.m_NetworkId = network;
    conn.m_Relay.m_SourceId = source;
    conn.m_Relay.m_NodeId = node;
    conn.m_Relay.m_PeerSlot = peerRelaySlot;
    conn.m_Relay.m_AttemptsLeft = conn.m_Config->m_MaxConnectionAttempt;
    conn.m_Relay.m_State = kZnetRelayConnecting;
    // The slot leaves its reserved state only after the address, token bucket and relay fields are
    // filled in.
    m_Slots[id].SetState(kZnetSlotConnecting);
    return true;
}

// ---- Worker side ----

void ZnetHostReactor::SendRelayRequest(const uint8_t* address, uint32_t addressLength,
                                       const ZnetRelayInfo& relay, uint16_t connectionId)
{
    uint8_t packet[kZnetRelayRequestSize];
    ZnetPut16(packet, 0);
    packet[2] = kZnetRelayRequest;
    // Four fixed bytes the relay server expects before the identities.
    packet[3] = 0x00;
    packet[4] = 0x01;
    packet[5] = 0x01;
    packet[6] = 0x00;
    ZnetPut64LE(packet + 7, relay.m_NetworkId);
    ZnetPut64LE(packet + 15, relay.m_SourceId);
    ZnetPut16(packet + 23, relay.m_NodeId);
    ZnetPut16(packet + 25, connectionId);
    m_Socket.SendTo(packet, sizeof(packet), address, addressLength);
}

// Advances the host's registration by one step according to its state: repeats the request while
// connecting, keeps the slot alive once connected, and sends the goodbye when leaving. Idle and
// ended need no work here.
void ZnetHostReactor::UpdateRelay()
{
    ZnetHost& host = m_Host;
    const CompiledConnectionConfig& config = DefaultConfig(host.m_Topology);
    ZnetRelayInfo& relay = host.m_Relay;
    const int32_t state = host.m_RegistrationState.load();
    switch (state)
    {
    case kZnetRegistrationConnecting:
        if (m_Now - host.m_RelayLastSend > config.m_RelayConnectInterval)
        {
            if (relay.m_AttemptsLeft > 0)
                --relay.m_AttemptsLeft;
            // The count drops before the test, so the last attempt only ends the registration. A
            // budget of 3 sends two requests, and the third expiry moves to ended.
            if (relay.m_AttemptsLeft == 0)
            {
                Move(host.m_RegistrationState, kZnetRegistrationConnecting, kZnetRegistrationEnded);
                return;
            }
            host.m_RelayLastSend = m_Now;
            SendRelayRequest(host.m_RelayAddress, host.m_RelayAddressLength, relay, 0);
        }
        return;
    // Keep-alives start as soon as the relay has accepted, even if the script has not yet
    // collected the connect event.
    case kZnetRegistrationConnectedPending:
    case kZnetRegistrationConnected:
        if (m_Now - host.m_RelayLastSend > config.m_RelayKeepAliveInterval)
        {
            host.m_RelayLastSend = m_Now;
            uint8_t packet[kZnetRelayShortSize];
            ZnetPut16(packet, 0);
            packet[2] = kZnetRelayKeepAlive;
            ZnetPut16(packet + 3, relay.m_OwnSlot);
            m_Socket.SendTo(packet, sizeof(packet), host.m_RelayAddress, host.m_RelayAddressLength);
        }
        return;
    case kZnetRegistrationLeaving:
        // Slot 0 means the relay assigned none, so there is nothing to give back.
        if (relay.m_OwnSlot != 0)
        {
            uint8_t packet[kZnetRelayShortSize];
            ZnetPut16(packet, 0);
            packet[2] = kZnetRelayDisconnect;
            ZnetPut16(packet + 3, relay.m_OwnSlot);
            m_Socket.SendTo(packet, sizeof(packet), host.m_RelayAddress, host.m_RelayAddressLength);
        }
        // The goodbye is sent once and no reply is awaited; ReceiveRelayEvent then reports the
        // disconnect.
        Move(host.m_RegistrationState, kZnetRegistrationLeaving, kZnetRegistrationEnded);
        return;
    default:
        return;
    }
}

// Sends one slot request for a relayed connection and schedules the next try. With 3 attempts
// left, two calls send and the third gives up with a timeout.
void ZnetHostReactor::RelayConnectStep(ZnetConnection& conn)
{
    const CompiledConnectionConfig& config = *conn.m_Config;
    const uint32_t left = conn.m_Relay.m_AttemptsLeft;
    // The guard keeps the unsigned count from wrapping below zero.
    if (left > 0)
        --conn.m_Relay.m_AttemptsLeft;
    if (left <= 1)
    {
        printf_console("Log: cannot connect to relay server after %d attempt to address {%s}\n",
                       config.m_MaxConnectionAttempt,
                       AddressToText(conn.m_Address, conn.m_AddressLength).c_str());
        // Set before Disconnect, so the slot already holds the timeout when the connection is torn
        // down.
        conn.m_Slot->m_Error = kZnetErrTimeout;
        Disconnect(conn);
        return;
    }
    SendRelayRequest(conn.m_Address, conn.m_AddressLength, conn.m_Relay, conn.m_Id);
    m_Wheel->Schedule(ZnetTimerWheel::kConnect, &conn.m_Timer, config.m_RelayConnectInterval, conn.m_Id);
}

// Picks the connect path by relay state. Once HandleRelayAnswer marks the relay part established,
// the next step goes to ConnectStep and the connection proceeds as usual.
void ZnetHostReactor::ConnectOrRelayStep(ZnetConnection& conn)
{
    if (conn.m_Relay.m_State == kZnetRelayConnecting)
        RelayConnectStep(conn);
    else
        ConnectStep(conn);
}

// Handles the relay's reply to SendRelayRequest. After the three-byte prefix come an error code,
// the connection ID and two slot numbers, whose meaning depends on whether the ID is 0.
void ZnetHostReactor::HandleRelayAnswer(ZnetBlock* datagram)
{
    ByteCursor fields = ZnetFieldsAt(datagram->Data(), datagram->m_Length, 3);
    const uint8_t errorCode = fields.U8();
    const uint16_t connectionId = fields.U16BE();
    const uint16_t a = fields.U16BE();
    const uint16_t b = fields.U16BE();
    // The fields are read first but used only after this check, so a short or long datagram
    // changes nothing.
    if (datagram->m_Length != kZnetRelayAnswerSize || !fields.Ok())
    {
        DatagramLine("Log: malformed connection packet from relay come in\n");
        return;
    }
    ZnetHost& host = m_Host;
    if (connectionId == 0)
    {
        // The state is tested before the address, which belongs to the script thread while idle. A
        // repeated answer is dropped here too, since the first one already ended the connecting
        // state.
        if (host.m_RegistrationState.load() != kZnetRegistrationConnecting ||
            !ZnetSameAddress(datagram->m_Address, datagram->m_AddressLength, host.m_RelayAddress,
                             host.m_RelayAddressLength))
            return;
        if (errorCode != 0)
        {
            printf_console("Error: host connection request failed with error code {%d}\n", errorCode);
            Move(host.m_RegistrationState, kZnetRegistrationConnecting, kZnetRegistrationEnded);
            return;
        }
        // For the host's own registration both slot numbers must name the same slot; 7 and 7 is
        // accepted, 7 and 8 ends the registration.
        if (a != b)
        {
            printf_console("Error: host connection request failed host nodeid assignment\n");
            Move(host.m_RegistrationState, kZnetRegistrationConnecting, kZnetRegistrationEnded);
            return;
        }
        // Keep-alive and goodbye packets identify the host by this slot.
        host.m_Relay.m_OwnSlot = a;
        Move(host.m_RegistrationState, kZnetRegistrationConnecting, kZnetRegistrationConnectedPending);
        return;
    }
    // The ID comes from the network and indexes the connection array below.
    if (connectionId >= m_ConnectionCount)
    {
        DatagramLine(
            "Log: malformed connection packet from relay come in, connection id is not in the allowed "
            "range\n");
        return;
    }
    ZnetConnection& conn = m_Connections[connectionId];
    const int32_t slotState = conn.m_Slot->GetState();
    // Only a connection that is asking a relay for a slot (and so holds the relay's address)
    // takes an answer; a free, reserved or ended slot is left alone.
    const bool talking =
        slotState != kZnetSlotFree && slotState != kZnetSlotReserved && slotState != kZnetSlotDisconnected &&
        conn.m_Relay.m_State != kZnetRelayDirect &&
        ZnetSameAddress(datagram->m_Address, datagram->m_AddressLength, conn.m_Address, conn.m_AddressLength);
    if (!talking)
    {
        DatagramLine("Error: receive relay packet for connection {%d} which in the wrong state {%d}\n",
                     connectionId, conn.m_Relay.m_State);
        return;
    }
    if (errorCode != 0)
    {
        printf_console("Error: relay connection request for connection {%d} failed with error code {%d}\n",
                       connectionId, errorCode);
        Disconnect(conn);
        return;
    }
    // Here a is the peer's slot and b is this side's. With a = 7 and b = 9, the own slot becomes 9
    // and the peer slot 7, unless the script gave a nonzero peer slot, which is kept. A repeated
    // answer finds the state established and changes nothing.
    if (conn.m_Relay.m_State == kZnetRelayConnecting)
    {
        conn.m_Relay.m_OwnSlot = b;
        if (conn.m_Relay.m_PeerSlot == 0)
            conn.m_Relay.m_PeerSlot = a;
        conn.m_Relay.m_State = kZnetRelayEstablished;
    }
}

// Ends the host's registration at the relay's request. The packet must have the exact size, arrive
// while registered, come from the relay's address and name the current network.
void ZnetHostReactor::HandleRelayDisconnect(ZnetBlock* datagram)
{
    if (datagram->m_Length != kZnetRelayDisconnectReceivedSize)
    {
        DatagramLine("Log: malformed disconnection packet from relay come in\n");
        return;
    }
    ZnetHost& host = m_Host;
    // The state first: the relay's address is the script thread's until it leaves state 1.
    const int32_t state = host.m_RegistrationState.load();
    if (state != kZnetRegistrationConnectedPending && state != kZnetRegistrationConnected)
    {
        DatagramLine("Log: host has been already disconnected\n");
        return;
    }
    if (!ZnetSameAddress(datagram->m_Address, datagram->m_AddressLength, host.m_RelayAddress,
                         host.m_RelayAddressLength))
        return; // not from the relay this host registered with
    ByteCursor fields = ZnetFieldsAt(datagram->Data(), datagram->m_Length, 3);
    const uint64_t network = fields.U64LE();
    if (!fields.Ok())
        return; // the length was checked above
    // A notice for another network must not end the present registration.
    if (network != host.m_Relay.m_NetworkId)
    {
        DatagramLine("Log: disconnection packet for network {%" PRIX64
                     "} doesn't match host network {%" PRIX64 "}\n",
                     network, host.m_Relay.m_NetworkId);
        return;
    }
    // The move starts from the state read above, so a leave the script requested in between stands
    // and UpdateRelay completes it. Otherwise ReceiveRelayEvent reports the disconnect.
    Move(host.m_RegistrationState, state, kZnetRegistrationEnded);
}
