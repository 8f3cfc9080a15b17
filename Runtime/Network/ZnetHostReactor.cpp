// The worker's half of a host: receive passes, routing of datagrams, the connection
// handshake, pings, round-trip estimates, time-outs and the per-pass walk.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Network/ZnetHost.h"
#include "Runtime/Network/ZnetWire.h"
#include "Runtime/PlayerShell/PlayerServices.h"

#include <cstdio>
#include <cstring>

// Runs one host's network work on a worker thread: it drains the datagram socket, moves each
// connection through its slot states and keeps live connections pinging. A receive pass routes
// user packets at once but parks requests, disconnects and pings in small queues, which are worked
// off when the socket loop ends. Update then fires due timers, walks the connections and prints
// summaries of repeated log lines. All steps share m_Now, which Update does not refresh, so it
// must be current before either pass runs. Whatever ends a connection goes through Disconnect,
// which resets the record, changes the slot and queues the event.
uint32_t ZnetNow()
{
    // The detour through 64 bits makes the value wrap modulo 2^32 milliseconds, about 49.7 days;
    // converting a larger double straight to 32 bits would be undefined. Because of the wrap,
    // times are compared with ZnetTimeAfter or by unsigned subtraction, not with a plain
    // less-than.
    return uint32_t(uint64_t(1000.0 * GetTimeSinceStartup()));
}

// Prints the first line of a kind and then only counts its repeats until the window has run out.
// The kind is the address of the format string, not its text, so callers must pass a literal that
// outlives the table, and lines that differ only in their numbers count as one kind.
void ZnetDatagramLog::Report(uint32_t now, const char* format, va_list arguments)
{
    Kind* kind = nullptr;
    for (int i = 0; i < m_KindCount && kind == nullptr; ++i)
        if (m_Kinds[i].format == format)
            kind = &m_Kinds[i];
    if (kind == nullptr)
    {
        // More kinds than the table holds share its last entry.
        kind = &m_Kinds[m_KindCount < kKinds ? m_KindCount++ : kKinds - 1];
        // The entry is about to be overwritten by another format, so its pending count is printed
        // first or it would be lost.
        if (kind->format != nullptr && kind->open)
            Summarize(*kind);
        *kind = Kind{};
        kind->format = format;
    }
    // The text is formatted even when it will be suppressed, because the summary quotes the latest
    // line of the kind.
    vsnprintf(kind->last, sizeof(kind->last), format, arguments);
    if (kind->open && ZnetTimeAfter(now, kind->windowStart + kWindowMs - 1))
    {
        if (kind->suppressed == 0)
            kind->open = false; // a quiet second: this one prints as itself
        else
        {
            // The flood goes on: its count (this one included) is the line of the second.
            ++kind->suppressed;
            // Summarize closes the window and clears the count, so the window has to be opened
            // again afterwards. With 500 lines held back, this one makes the summary say 501, and
            // the next window starts from zero.
            Summarize(*kind);
            kind->open = true;
            kind->windowStart = now;
            return;
        }
    }
    if (kind->open)
    {
        ++kind->suppressed;
        return;
    }
    // The finished text goes through %s because it may itself contain percent signs, which must
    // not be read as a format.
    printf_console("%s", kind->last);
    kind->open = true;
    kind->windowStart = now;
    kind->suppressed = 0;
}

// Reports the suppressed lines, if there were any, and closes the window either way, so the next
// line of this kind prints as itself.
void ZnetDatagramLog::Summarize(Kind& kind)
{
    if (kind.suppressed > 0)
    {
        // The trailing newlines are cut because the summary adds its own; the quoted text is
        // bounded by a length rather than changed in place.
        size_t length = strlen(kind.last);
        while (length > 0 && kind.last[length - 1] == '\n')
            --length;
        printf_console("Log: %u more in the last second like: %.*s\n", kind.suppressed, int(length),
                       kind.last);
    }
    kind.suppressed = 0;
    kind.open = false;
}

// Closes windows that have run out without a further line. Report notices an expired window only
// when the same kind comes again, so the count of a burst that simply stops would otherwise stay
// unprinted.
void ZnetDatagramLog::Flush(uint32_t now)
{
    for (int i = 0; i < m_KindCount; ++i)
    {
        Kind& kind = m_Kinds[i];
        if (kind.open && ZnetTimeAfter(now, kind.windowStart + kWindowMs - 1))
            Summarize(kind);
    }
}

void ZnetHostReactor::DatagramLine(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    m_DatagramLog.Report(m_Now, format, arguments);
    va_end(arguments);
}

ZnetHostReactor::ZnetHostReactor(ZnetHost& host, int socketHandle, int family)
    : m_Host(host), m_Buses(host.m_Buses), m_Connections(host.m_Connections),
      m_ConnectionCount(host.m_Topology.m_ConnectionCount), m_Socket(socketHandle),
      m_ReceiveSize(host.m_Topology.m_MaxPacketSize)
{
    m_Socket.SetFamily(family);
    m_Now = ZnetNow();
    // The spare buffer is the reactor's own: the received-datagram bus belongs to the worker,
    // and the host is made on the script thread.
    m_Spare.resize(m_Buses.m_Received.GetBlockCapacity());
    // The wheel starts counting at m_Now, so the clock has to be read before this line.
    m_Wheel.reset(
        new ZnetTimerWheel(host.m_Topology.m_MinUpdateTimeout, host.m_Topology.m_MaxTimeout, m_Now));
}

// Blocks still parked in the three queues each hold a reference taken by DispatchDatagram, which
// has to be given back here because no later pass will do it.
ZnetHostReactor::~ZnetHostReactor()
{
    for (int i = 0; i < m_RequestCount; ++i)
        ZnetReleaseBlock(m_Requests[i]);
    for (int i = 0; i < m_DisconnectCount; ++i)
        ZnetReleaseBlock(m_Disconnects[i]);
    for (int i = 0; i < m_PingCount; ++i)
        ZnetReleaseBlock(m_Pings[i]);
    m_Wheel.reset();
    CloseSocket();
}

void ZnetHostReactor::CloseSocket()
{
    m_Socket.Close();
}

// Reads until the socket has nothing more or the budget is spent. The budget is the caller's
// variable and is charged for dropped datagrams too, so a flood of useless ones cannot prolong the
// pass.
void ZnetHostReactor::ReceivePass(uint32_t& budget)
{
    while (budget > 0)
    {
        ZnetBlock* block = m_Buses.m_Received.TakeBlock();
        if (block == nullptr)
        {
            DatagramLine("Error: insufficient buffers number for received messages\n");
            // With no block free the datagram is still read, into the spare buffer, and dropped.
            // Leaving it in the socket would keep the same datagram waiting at the head of the
            // queue.
            uint8_t address[kZnetSocketAddressSize];
            uint32_t length = sizeof(address);
            if (m_Socket.ReceiveFrom(m_Spare.data(), int(m_Spare.size()), address, length) < 0)
                break;
            --budget;
            continue;
        }
        block->m_AddressLength = sizeof(block->m_Address);
        // The read is limited by both the configured packet size and the block, so a block smaller
        // than the largest packet is not overrun.
        const uint32_t size = m_ReceiveSize < block->m_Capacity ? m_ReceiveSize : block->m_Capacity;
        const int received =
            m_Socket.ReceiveFrom(block->Data(), int(size), block->m_Address, block->m_AddressLength);
        if (received < 0)
        {
            ZnetReleaseBlock(block);
            break;
        }
        --budget;
        if (uint32_t(received) > size)
        {
            // No packet of ours is larger: the cut datagram would be read as another one.
            DatagramLine("Warning: received datagram of %d bytes, more than the largest packet (%u bytes)\n",
                         received, size);
            ZnetReleaseBlock(block);
            continue;
        }
        block->m_Length = uint16_t(received);
        DispatchDatagram(block);
        // This gives back only the pass's own reference. A handler that needs the block after
        // DispatchDatagram returns must have called Retain on it.
        ZnetReleaseBlock(block);
    }
    // Runs even when the budget is used up, so the system queues are empty again before the next
    // pass fills them.
    HandleQueuedSystemPackets();
}

// Routes by the first two bytes, big-endian: a non-zero value is the connection of a user packet,
// zero marks a system packet whose kind is in the third byte. The block is only borrowed from
// ReceivePass.
void ZnetHostReactor::DispatchDatagram(ZnetBlock* block)
{
    const uint8_t* p = block->Data();
    const uint16_t length = block->m_Length;
    if (length < kZnetMinUserPacketSize)
    {
        DatagramLine("Warning: Received packet has size less than Packet header, possible hack attack\n");
        return;
    }
    ByteCursor wire(p, length);
    const uint16_t connectionId = wire.U16BE();
    if (connectionId != 0)
    {
        // Valid connection IDs run from 1 to m_ConnectionCount - 1, since 0 is the mark of a
        // system packet. With a count of 5, ID 4 is accepted and 5 is dropped.
        if (connectionId >= m_ConnectionCount)
        {
            DatagramLine("Warning: wrong connectionId in received user packet\n");
            return;
        }
        ReceiveUserPacket(m_Connections[connectionId], block);
        return;
    }
    const uint8_t type = wire.U8();
    if (type == kZnetBroadcast)
    {
        HandleBroadcast(block);
        return;
    }
    // The system header is 11 bytes; the relay answer (10) and the relay disconnect (11) are
    // shorter than a full system message and handled by their own code.
    const bool relayLength = (length == kZnetRelayAnswerSize || length == kZnetRelayDisconnectReceivedSize) &&
                             (type == kZnetRelayRequest || type == kZnetRelayDisconnect);
    // Each packet kind must hold its own fields before they are read.
    uint16_t needed = 12;
    if (type == kZnetConnectionRequest)
        needed = kZnetConnectionRequestSize;
    else if (type == kZnetRelayConnectionRequest)
        needed = kZnetRelayConnectionRequestSize;
    else if (type == kZnetDisconnect)
        needed = kZnetDisconnectSize;
    else if (type == kZnetConnectionCookie)
        needed = kZnetConnectionCookieSize;
    // This check is what allows the handlers below to read the fixed fields of their kind. The two
    // short relay messages pass it on their exact length.
    if (!relayLength && length < needed)
    {
        DatagramLine(
            "Warning: received system packet has size less than system message header, possible hack "
            "attack\n");
        return;
    }
    if (type == kZnetRelayRequest)
    {
        HandleRelayAnswer(block);
        return;
    }
    if (type == kZnetRelayDisconnect)
    {
        HandleRelayDisconnect(block);
        return;
    }
    ZnetSystemHeader header;
    if (!ZnetReadSystemHeader(p, length, header))
        return; // refused above: every kind needs more than the header
    // The queues keep only the block, and HandleQueuedSystemPackets indexes m_Connections with the
    // receiver ID again without a test, so the range must be established here.
    if (header.receiverId >= m_ConnectionCount)
    {
        DatagramLine("Warning: received system packet has wrong connection id\n");
        return;
    }
    ZnetConnection* conn = nullptr;
    // A receiver ID of 0 means that the sender does not know a connection of ours yet. That is
    // normal for a connection request; a disconnect, ping or cookie without a connection is
    // dropped in the switch.
    if (header.receiverId != 0)
    {
        conn = &m_Connections[header.receiverId];
        const int32_t state = conn->m_Slot->GetState();
        if (state == kZnetSlotFree || state == kZnetSlotDisconnectRequested || state == kZnetSlotDisconnected)
            return;
        // A connection hears its peer only from the peer's address (a relayed one from the relay's):
        // a third socket that guessed the session cannot end or steer it.
        if (!ZnetSameAddress(block->m_Address, block->m_AddressLength, conn->m_Address,
                             conn->m_AddressLength))
        {
            DatagramLine("Warning: received system packet from another address than its connection's\n");
            return;
        }
        // A remote session of 0 means it has not been learned yet, as on the connecting side
        // before the first ping, so at that stage a packet of any session passes here and the
        // handlers compare our own session instead.
        if (conn->m_RemoteSession != 0 && header.session != conn->m_RemoteSession)
        {
            DatagramLine("Warning: received system packet belongs to wrong session\n");
            return;
        }
    }
    switch (type)
    {
    case kZnetConnectionRequest:
    case kZnetRelayConnectionRequest:
        // Each host address may send only so many: a flood from one host costs a look-up each.
        if (!m_RequestGuard.Admit(block->m_Address, block->m_AddressLength, m_Now))
        {
            DatagramLine("Warning: too many connection requests from one address, dropped\n");
            return;
        }
        // A full queue drops the request silently. A peer that runs the same connect code sends it
        // again on its connect timer.
        if (m_RequestCount < kRequestQueueSize)
        {
            block->Retain();
            m_Requests[m_RequestCount++] = block;
        }
        return;
    case kZnetDisconnect:
        if (conn != nullptr && m_DisconnectCount < kDisconnectQueueSize)
        {
            block->Retain();
            m_Disconnects[m_DisconnectCount++] = block;
        }
        return;
    case kZnetPing:
    {
        if (conn == nullptr)
            return;
        uint32_t lost = 0;
        // Duplicates are filtered on arrival and not when the queue is worked off, so a repeated
        // ping neither takes a queue place nor counts as a sign of life.
        if (conn->m_PacketWindow.Check(header.packetId, lost))
        {
            DatagramLine("Warning: Packet has been already received, connection {%d}\n", conn->m_Id);
            return;
        }
        // The packets skipped before this one count as lost, and they plus this one as expected: a
        // gap of 2 adds 2 and 3. The counters and the receive time are updated before the queue is
        // tested, so a ping dropped for lack of room still keeps the connection alive.
        conn->m_LostPackets += lost;
        conn->m_ExpectedPackets += lost + 1;
        conn->m_LastReceiveTime = m_Now;
        if (length != kZnetPingSize)
        {
            DatagramLine("Warning: malformed ping received\n");
            return;
        }
        if (m_PingCount >= kPingQueueSize || block->m_Capacity < kZnetReceivedPingSize)
            return;
        // The ping is handled only after the socket loop, so its arrival time travels behind its
        // own bytes in the same block. The capacity test above makes room for it, and the longer
        // m_Length lets HandlePing read it back.
        memcpy(block->Data() + kZnetPingSize, &m_Now, sizeof(m_Now));
        block->m_Length = kZnetReceivedPingSize;
        block->Retain();
        m_Pings[m_PingCount++] = block;
        return;
    }
    case kZnetConnectionCookie:
        if (conn != nullptr)
            HandleConnectionCookie(*conn, block);
        return;
    default:
        DatagramLine("Warning: received unknown type of system request\n");
        return;
    }
}

// Works off the queues in a fixed order: requests, disconnects, pings. A ping queued behind a
// disconnect of the same connection finds the slot already disconnected and a new session drawn,
// so it does not revive the connection.
void ZnetHostReactor::HandleQueuedSystemPackets()
{
    for (int i = 0; i < m_RequestCount; ++i)
    {
        HandleConnectionRequest(m_Requests[i]);
        ZnetReleaseBlock(m_Requests[i]);
    }
    m_RequestCount = 0;
    for (int i = 0; i < m_DisconnectCount; ++i)
    {
        ZnetSystemHeader header;
        if (ZnetReadSystemHeader(m_Disconnects[i]->Data(), m_Disconnects[i]->m_Length, header))
            HandleDisconnect(m_Connections[header.receiverId], m_Disconnects[i]);
        ZnetReleaseBlock(m_Disconnects[i]);
    }
    m_DisconnectCount = 0;
    for (int i = 0; i < m_PingCount; ++i)
    {
        ZnetSystemHeader header;
        if (ZnetReadSystemHeader(m_Pings[i]->Data(), m_Pings[i]->m_Length, header))
            HandlePing(m_Connections[header.receiverId], m_Pings[i]);
        ZnetReleaseBlock(m_Pings[i]);
    }
    m_PingCount = 0;
}

// Brings the record back to the state a new connection starts from, with the limits taken from its
// configuration. The slot's state and error are left alone, and the address, remote ID and session
// are wiped, so whatever still needs those must run first.
void ZnetHostReactor::ResetConnection(ZnetConnection& conn)
{
    const CompiledConnectionConfig& config = *conn.m_Config;
    conn.m_ConnectAttemptsLeft = config.m_MaxConnectionAttempt;
    conn.m_Relay.Clear(config.m_MaxConnectionAttempt);
    conn.m_SmoothedRtt = 0;
    // The largest value makes the first round-trip sample count as the minimum, whatever it is.
    conn.m_MinRtt = ~0u;
    conn.m_LastPingRemoteTime = 0;
    conn.m_LastPingArrival = 0;
    conn.m_RemoteClockOffset = 0;
    conn.m_OverflowPercent = conn.m_NetworkPercent = 0;
    conn.m_RemoteOverflowPercent = conn.m_RemoteNetworkPercent = 0;
    conn.m_ReceivedBytes = conn.m_OverflowBytes = 0;
    conn.m_ExpectedPackets = conn.m_LostPackets = conn.m_TotalLostPackets = 0;
    conn.m_PacketsSent = conn.m_PacketsReceived = 0;
    conn.m_PacketsSentLastInterval = conn.m_PacketsReceivedLastInterval = 0;
    conn.m_SendInterval = config.m_MinUpdateTimeout;
    conn.m_NextSendTime = m_Now;
    conn.m_ReducedPingsLeft = kZnetReducedPings;
    conn.m_PacketHeaderSize = config.m_AckMode == 2 ? 16 : config.m_AckMode == 1 ? 12 : 6;
    conn.m_HeaderOffset = 0;
    // The 8 bytes are the UDP header; the IP header is added once the address family is known, and
    // 4 more for a relay. Ack mode 2 over IPv4 through a relay gives 8 + 16 + 20 + 4 = 48 bytes
    // per packet.
    conn.m_PacketOverhead = uint16_t(8 + conn.m_PacketHeaderSize);
    conn.m_WindowSize = config.m_AckMode == 2 ? 64 : 32;
    conn.m_LastReceiveTime = m_Now - 1500;
    conn.m_ReceivedMask = ~0ull;
    conn.m_LastReceivedReliableId = 0;
    conn.m_LastSentReliableId = 0;
    conn.m_PendingAckSends = 0;
    conn.m_LastAckSendTime = m_Now;
    conn.m_PacketWindow = ZnetPacketWindow();
    conn.m_RemoteId = 0;
    conn.m_RemoteSession = 0;
    conn.m_AddressLength = 0;
    conn.m_AddressSet = false;
    conn.m_PacketIdCounter = uint16_t(ZnetRandom());
    // The lowest bit is forced on so that a session is not 0, which stands for an unknown session
    // elsewhere: a random 0x1234 becomes 0x1235. A fresh value also makes pings addressed to the
    // previous use of the slot fail the session test in HandlePing, save for a chance match.
    conn.m_Session = uint16_t(ZnetRandom() | 1u);
    conn.m_TokenBucket.Clear();
    conn.m_HasCookie = false;
    conn.m_CookieAnswered = false;
}

// Sends a small system packet, putting the two relay slots in front when the connection runs
// through a relay. Our own slot goes first and the peer's second, the same order as in
// AnswerRequest. The bytes are copied because the caller's buffer has no room before its start.
bool ZnetHostReactor::SendRaw(ZnetConnection& conn, const uint8_t* bytes, int length)
{
    uint8_t datagram[64];
    const uint8_t* out = bytes;
    if (conn.m_Relay.m_State == kZnetRelayEstablished &&
        length + kZnetRelayPrefixSize <= int(sizeof(datagram)))
    {
        ZnetPut16(datagram, conn.m_Relay.m_OwnSlot);
        ZnetPut16(datagram + 2, conn.m_Relay.m_PeerSlot);
        memcpy(datagram + kZnetRelayPrefixSize, bytes, size_t(length));
        out = datagram;
        length += kZnetRelayPrefixSize;
    }
    return m_Socket.SendTo(out, length, conn.m_Address, conn.m_AddressLength);
}

// Empties the outgoing queue and also the message already taken from it, which is held outside the
// queue and would otherwise be sent to the slot's next peer.
void ZnetHostReactor::DiscardQueuedMessages(ZnetConnection& conn)
{
    while (ZnetEvent* event = PopOutgoing(conn))
        ZnetReleaseEvent(event);
    ZnetReleaseEvent(conn.m_PendingMessage);
    conn.m_PendingMessage = nullptr;
}

// One step of the connect loop, repeated by its own timer. With 3 attempts configured, the steps
// that find 3 and 2 left send a request and arm the timer again, and the step that finds 1 left
// gives up with a time-out.
void ZnetHostReactor::ConnectStep(ZnetConnection& conn)
{
    const CompiledConnectionConfig& config = *conn.m_Config;
    const uint32_t left = conn.m_ConnectAttemptsLeft;
    if (left > 0)
        --conn.m_ConnectAttemptsLeft;
    if (left <= 1)
    {
        // The address is printed before Disconnect, because the reset sets its length to 0.
        printf_console("Log: cannot connect after %d attempt address {%s}\n", config.m_MaxConnectionAttempt,
                       AddressToText(conn.m_Address, conn.m_AddressLength).c_str());
        conn.m_Slot->m_Error = kZnetErrTimeout;
        Disconnect(conn);
        return;
    }
    // Each attempt may answer one cookie again. A cookie kept from an earlier attempt goes out
    // with the request, and if the peer no longer accepts it, the peer replies with a fresh one.
    conn.m_CookieAnswered = false;
    SendConnectionRequest(conn);
    m_Wheel->Schedule(ZnetTimerWheel::kConnect, &conn.m_Timer, config.m_ConnectTimeout, conn.m_Id);
}

// Builds the request for both the first try and the answer to a cookie. The packet ID grows with
// each send while the session stays, which is how the peer recognises a repeated request.
void ZnetHostReactor::SendConnectionRequest(ZnetConnection& conn)
{
    ZnetSystemHeader header{kZnetConnectionRequest, ++conn.m_PacketIdCounter, conn.m_Session, conn.m_Id,
                            conn.m_RemoteId};
    uint8_t packet[kZnetRelayConnectionRequestSize + kZnetRequestCookieSize];
    int length = kZnetConnectionRequestSize;
    if (conn.m_Relay.m_State == kZnetRelayEstablished)
    {
        header.type = kZnetRelayConnectionRequest;
        length = kZnetRelayConnectionRequestSize;
    }
    ZnetWriteConnectionRequest(packet, header, conn.m_Config->m_ChannelChecksum);
    if (header.type == kZnetRelayConnectionRequest)
    {
        // The relay fields start at byte 19, behind the 11-byte header, the version and the
        // checksum, and take 2 + 2 + 8 bytes. HandleConnectionRequest reads them in this order and
        // binds the cookie to the same 12 bytes.
        ZnetPut16(packet + 19, conn.m_Relay.m_OwnSlot);
        ZnetPut16(packet + 21, conn.m_Relay.m_PeerSlot);
        ZnetPut64LE(packet + 23, conn.m_Relay.m_NetworkId);
    }
    // The cookie comes last, after the fields of either kind, because the receiver tells a request
    // with a cookie by its exact total length.
    if (conn.m_HasCookie)
    {
        memcpy(packet + length, conn.m_Cookie, kZnetRequestCookieSize);
        length += kZnetRequestCookieSize;
    }
    if (header.type == kZnetRelayConnectionRequest)
        SendRaw(conn, packet, length);
    else
        m_Socket.SendTo(packet, length, conn.m_Address, conn.m_AddressLength);
}

// Stores the peer's cookie and repeats the request at once, without waiting for the connect timer
// or using up an attempt. The session in this message is our own, echoed back, unlike in a ping,
// where the header carries the sender's.
void ZnetHostReactor::HandleConnectionCookie(ZnetConnection& conn, ZnetBlock* datagram)
{
    ZnetSystemHeader header;
    ByteCursor fields = ZnetFieldsAt(datagram->Data(), datagram->m_Length, kZnetSystemHeaderSize);
    uint8_t cookie[kZnetRequestCookieSize];
    fields.Copy(cookie, sizeof(cookie));
    if (!ZnetReadSystemHeader(datagram->Data(), datagram->m_Length, header) || !fields.Ok() ||
        datagram->m_Length != kZnetConnectionCookieSize)
    {
        DatagramLine("Warning: malformed connection cookie received\n");
        return;
    }
    // Only the host that saw this attempt's request knows its session; one answer per attempt,
    // so that cookies sent in a flood make no flood of requests.
    if (conn.m_Slot->GetState() != kZnetSlotConnecting || header.session != conn.m_Session ||
        conn.m_CookieAnswered)
        return;
    memcpy(conn.m_Cookie, cookie, sizeof(cookie));
    conn.m_HasCookie = true;
    conn.m_CookieAnswered = true;
    SendConnectionRequest(conn);
}

// Replies to a request without using a connection record, since none has been taken yet: the
// answer goes to the datagram's source address, with the relay slots in front if the request came
// through a relay.
void ZnetHostReactor::AnswerRequest(ZnetBlock* datagram, uint8_t requestType, uint16_t ownSlot,
                                    uint16_t peerSlot, const uint8_t* answer, int length)
{
    uint8_t out[kZnetRelayPrefixSize + kZnetConnectionCookieSize];
    int total = 0;
    if (requestType == kZnetRelayConnectionRequest)
    {
        ZnetPut16(out, ownSlot);
        ZnetPut16(out + 2, peerSlot);
        total = kZnetRelayPrefixSize;
    }
    memcpy(out + total, answer, size_t(length));
    total += length;
    m_Socket.SendTo(out, total, datagram->m_Address, datagram->m_AddressLength);
}

// Handles a request in stages, cheapest first: fields, version and channel checks, cookie,
// repeated request, free slot. Up to the confirmed cookie nothing is stored in any connection, so
// unconfirmed requests cannot fill the slots.
void ZnetHostReactor::HandleConnectionRequest(ZnetBlock* datagram)
{
    const uint8_t* p = datagram->Data();
    ZnetSystemHeader header;
    const bool headerRead = ZnetReadSystemHeader(p, datagram->m_Length, header);
    ByteCursor fields = ZnetFieldsAt(p, datagram->m_Length, kZnetSystemHeaderSize);
    const uint32_t version = fields.U32BE();
    const uint32_t checksum = fields.U32LE();
    uint16_t peerSlot = 0, ownSlot = 0;
    uint64_t networkId = 0;
    if (header.type == kZnetRelayConnectionRequest)
    {
        // The sender writes its own slot first and ours second, so the first field is the peer
        // slot seen from here.
        peerSlot = fields.U16BE();
        ownSlot = fields.U16BE();
        networkId = fields.U64LE();
    }
    if (!headerRead || !fields.Ok())
    {
        DatagramLine(
            "Warning: received system packet has size less than system message header, possible hack "
            "attack\n");
        return;
    }
    // The connections with special configurations occupy the IDs from 1 up, and incoming peers get
    // only those behind them. With 2 special ones the search starts at ID 3.
    const uint16_t firstDefault = uint16_t(m_Host.m_Topology.m_SpecialConfigCount + 1);
    if (firstDefault >= m_ConnectionCount)
    {
        DatagramLine("Warning: no free slot for incoming connection\n");
        return;
    }
    // A refusal is smaller than the request and takes no slot: it goes out at once.
    uint8_t reason = 0;
    if (version != kZnetLibraryVersion)
        reason = kZnetReasonVersion;
    // Tested last, so when both the version and the channels differ, the refusal names the channel
    // configuration.
    if (checksum != m_Connections[firstDefault].m_Config->m_ChannelChecksum)
        reason = kZnetReasonChannelConfig;
    if (reason != 0)
    {
        uint8_t refusal[kZnetDisconnectSize];
        // The refusal carries session 0 because no connection exists here. The peer still accepts
        // it, as it has not learned a remote session while connecting.
        ZnetWriteDisconnect(refusal, ZnetSystemHeader{kZnetDisconnect, 0, 0, 0, header.senderId}, reason);
        AnswerRequest(datagram, header.type, ownSlot, peerSlot, refusal, kZnetDisconnectSize);
        return;
    }
    // A slot is taken only for a request that carries the cookie its sender's address was
    // given: the sender answered from there. Any other (none, a truncated, late or forged one,
    // one from another address) is answered with a fresh cookie, no larger than the request.
    // The cookie is bound to the request's session, sender ID and relay fields.
    const uint16_t plainLength = header.type == kZnetRelayConnectionRequest
                                     ? uint16_t(kZnetRelayConnectionRequestSize)
                                     : uint16_t(kZnetConnectionRequestSize);
    uint8_t bound[4 + 12];
    size_t boundLength = 4;
    // The packet ID in bytes 3 and 4 is left out on purpose: it changes with each send, and a
    // cookie bound to it would not fit the repeated request that brings it back.
    memcpy(bound, p + 5, 4); // the session and the sender ID
    if (header.type == kZnetRelayConnectionRequest)
    {
        memcpy(bound + 4, p + kZnetConnectionRequestSize, 12);
        boundLength += 12;
    }
    // The length is compared first, so the cookie is read only when the datagram really holds all
    // of it.
    const bool confirmed = datagram->m_Length == plainLength + kZnetRequestCookieSize &&
                           m_RequestGuard.CheckCookie(datagram->m_Address, datagram->m_AddressLength, bound,
                                                      boundLength, m_Now, p + plainLength);
    if (!confirmed)
    {
        uint8_t cookie[kZnetRequestCookieSize];
        if (!m_RequestGuard.MakeCookie(datagram->m_Address, datagram->m_AddressLength, bound, boundLength,
                                       m_Now, cookie))
        {
            DatagramLine("Error: no cookie can be made for incoming connection requests\n");
            return;
        }
        uint8_t answer[kZnetConnectionCookieSize];
        ZnetWriteConnectionCookie(answer, header.session, header.senderId, cookie);
        AnswerRequest(datagram, header.type, ownSlot, peerSlot, answer, kZnetConnectionCookieSize);
        return;
    }
    // The same request again (a lost ping, or a replay within the cookie's life): the slot it
    // took already answers it.
    for (uint16_t id = firstDefault; id < m_ConnectionCount; ++id)
    {
        ZnetConnection& taken = m_Connections[id];
        const int32_t state = taken.m_Slot->GetState();
        if ((state == kZnetSlotAccepted || state == kZnetSlotConnectedPending ||
             state == kZnetSlotConnected) &&
            taken.m_RemoteId == header.senderId && taken.m_RemoteSession == header.session &&
            (header.type != kZnetRelayConnectionRequest || taken.m_Relay.m_PeerSlot == peerSlot) &&
            ZnetSameAddress(taken.m_Address, taken.m_AddressLength, datagram->m_Address,
                            datagram->m_AddressLength))
        {
            // While the slot is only accepted, our ping may have been lost, so it is sent again.
            // Once connected, the peer has already echoed our session, which it learned from that
            // ping.
            if (state == kZnetSlotAccepted)
                SendPing(taken);
            return;
        }
    }
    ZnetConnection* conn = nullptr;
    // Change tests and claims the slot in one step; the first slot that goes from free to reserved
    // is ours, and the loop must stop there or it would reserve more.
    for (uint16_t id = firstDefault; id < m_ConnectionCount; ++id)
        if (m_Connections[id].m_Slot->Change(kZnetSlotFree, kZnetSlotReserved))
        {
            conn = &m_Connections[id];
            break;
        }
    if (conn == nullptr)
    {
        DatagramLine("Warning: no free slot for incoming connection\n");
        return;
    }
    DiscardQueuedMessages(*conn);
    conn->m_LastReceiveTime = m_Now;
    memcpy(conn->m_Address, datagram->m_Address, datagram->m_AddressLength);
    conn->m_AddressLength = datagram->m_AddressLength;
    conn->m_AddressSet = true;
    // Adds the fixed IP header, 40 bytes for IPv6 and 20 for IPv4, to the UDP and packet headers
    // counted by ResetConnection.
    conn->m_PacketOverhead =
        uint16_t(conn->m_PacketOverhead +
                 (ZnetFamilyOfAddress(conn->m_Address, conn->m_AddressLength) == kZnetFamilyIPv6 ? 40 : 20));
    if (header.type == kZnetRelayConnectionRequest)
    {
        conn->m_Relay.m_OwnSlot = ownSlot;
        conn->m_Relay.m_PeerSlot = peerSlot;
        conn->m_Relay.m_NetworkId = networkId;
        conn->m_Relay.m_State = kZnetRelayEstablished;
    }
    conn->m_RemoteId = header.senderId;
    conn->m_RemoteSession = header.session;
    // The ping is the acceptance: it gives the peer our ID and session and returns the peer's own
    // session, so the remote fields and the address must be filled in before it.
    SendPing(*conn);
    if (!conn->m_Timer.IsLinked())
        m_Wheel->Schedule(ZnetTimerWheel::kPing, &conn->m_Timer, conn->m_Config->m_MinUpdateTimeout,
                          conn->m_Id);
    // The state changes last, when the record is complete. The slot stays accepted until a ping
    // with our session arrives.
    conn->m_Slot->SetState(kZnetSlotAccepted);
}

// Each reason ends the connection; they differ only in the error left in the slot, which has to be
// set before Disconnect queues the event. A requested disconnect leaves the error as it was.
void ZnetHostReactor::HandleDisconnect(ZnetConnection& conn, ZnetBlock* datagram)
{
    ByteCursor fields = ZnetFieldsAt(datagram->Data(), datagram->m_Length, kZnetDisconnectSize - 1);
    const uint8_t reason = fields.U8();
    if (!fields.Ok())
    {
        DatagramLine("Error: Hack attack in disconnect packet\n");
        conn.m_Slot->m_Error = kZnetErrMalformed;
        Disconnect(conn);
        return;
    }
    switch (reason)
    {
    case kZnetReasonRequested:
        break;
    case kZnetReasonNoResources:
        printf_console("Log: Connected peer has not got free resources\n");
        conn.m_Slot->m_Error = kZnetErrResources;
        break;
    case kZnetReasonVersion:
        printf_console("Log: Library version mismatch\n");
        conn.m_Slot->m_Error = kZnetErrVersion;
        break;
    case kZnetReasonChannelConfig:
        printf_console("Log: Channel configuration mismatch\n");
        conn.m_Slot->m_Error = kZnetErrChannelConfig;
        break;
    default:
        DatagramLine("Error: Hack attack in disconnect packet\n");
        conn.m_Slot->m_Error = kZnetErrMalformed;
        break;
    }
    Disconnect(conn);
}

// Completes the handshake on either side with the first ping that carries our session, then feeds
// the ping's measurements into the round-trip and send-rate estimates.
void ZnetHostReactor::HandlePing(ZnetConnection& conn, ZnetBlock* datagram)
{
    const uint8_t* p = datagram->Data();
    ZnetSystemHeader header;
    ZnetPingFields ping;
    // The local arrival time follows the ping's own bytes (appended on receipt, machine order).
    ByteCursor appended = ZnetFieldsAt(p, datagram->m_Length, kZnetPingSize);
    uint32_t arrival = 0;
    appended.Copy(&arrival, sizeof(arrival));
    if (!ZnetReadSystemHeader(p, datagram->m_Length, header) || !ZnetReadPing(p, datagram->m_Length, ping) ||
        !appended.Ok())
    {
        DatagramLine("Warning: malformed ping received\n");
        return;
    }
    // The peer can know our session only from our request or ping, so this proves that it heard us
    // in the present use of the slot.
    if (ping.receiverSession != conn.m_Session)
        return;
    const int32_t state = conn.m_Slot->GetState();
    if (state == kZnetSlotConnecting || state == kZnetSlotAccepted)
    {
        // The node is still linked for the connect or ping timer of the handshake and is needed
        // below for the regular ping.
        conn.m_Timer.Unlink();
        // The connecting side learns the peer's ID and session here; the accepting side has had
        // them since the request.
        if (conn.m_RemoteId == 0)
        {
            conn.m_RemoteId = header.senderId;
            conn.m_RemoteSession = header.session;
        }
        // Lets an accepting peer complete too. The round trip is updated only afterwards, so this
        // ping still carries an echo time of 0 and the peer takes no sample from it.
        SendPing(conn);
        m_Wheel->Schedule(ZnetTimerWheel::kPing, &conn.m_Timer, conn.m_Config->m_ReducedPingTimeout,
                          conn.m_Id);
        CompleteConnection(conn, header.packetId);
    }
    else if (state != kZnetSlotConnectedPending && state != kZnetSlotConnected)
        return;
    UpdateRoundTrip(conn, ping, arrival);
    if (!UpdateSendInterval(conn))
    {
        conn.m_Slot->m_Error = kZnetErrTimeout;
        Disconnect(conn);
    }
}

// Switches the record from handshake to traffic. A relayed connection carries 4 more bytes in
// front of each packet, so the header size, the offset and the overhead grow together, and the
// duplicate window starts at the ping that completed the handshake.
void ZnetHostReactor::CompleteConnection(ZnetConnection& conn, uint16_t packetId)
{
    if (conn.m_Relay.m_State == kZnetRelayEstablished)
    {
        conn.m_PacketHeaderSize = uint16_t(conn.m_PacketHeaderSize + 4);
        conn.m_HeaderOffset = uint16_t(conn.m_HeaderOffset + 4);
        conn.m_PacketOverhead = uint16_t(conn.m_PacketOverhead + 4);
    }
    conn.m_PacketWindow.Start(packetId);
    conn.m_Slot->SetState(kZnetSlotConnectedPending);
    QueueNotification(conn);
}

// Derives the round trip from our own clock only: the peer echoes our send time and says how long
// it held it. Sent at 1000, held 30, back at 1100: elapsed 100, sample 70. An echo time of 0 means
// that there is nothing to measure yet.
void ZnetHostReactor::UpdateRoundTrip(ZnetConnection& conn, const ZnetPingFields& ping, uint32_t arrival)
{
    conn.m_LastPingRemoteTime = ping.sendTime;
    conn.m_LastPingArrival = arrival;
    if (ping.echoTime != 0)
    {
        const uint32_t elapsed = arrival - ping.echoTime;
        // A hold time longer than the elapsed time would wrap to a huge unsigned value, so the
        // sample is cut off at 0.
        const uint32_t sample = elapsed > ping.holdTime ? elapsed - ping.holdTime : 0;
        // Each new sample weighs one eighth and the fraction is dropped. The average starts at 0,
        // so it climbs slowly: samples of 70 give 8, then 15.
        conn.m_SmoothedRtt = uint32_t(0.875 * conn.m_SmoothedRtt + 0.125 * sample);
        // The sample with the smallest round trip had the least delay on the way, so it gives the
        // best clock offset; an equal one refreshes it.
        if (sample <= conn.m_MinRtt)
        {
            conn.m_MinRtt = sample;
            // Adding the offset to a remote time gives local time, assuming both directions take
            // equally long. Arrival 1100, sample 70 and remote send time 5065 give 1100 - 35 -
            // 5065 = -4000.
            conn.m_RemoteClockOffset = int32_t(arrival - sample / 2 - ping.sendTime);
        }
    }
    conn.m_RemoteOverflowPercent = ping.overflowPercent;
    conn.m_RemoteNetworkPercent = ping.networkPercent;
}

// Adapts the send rate to the peer's loss reports: the interval grows by an eighth when either
// threshold is exceeded and otherwise shrinks by an eighth down to the configured minimum. False
// means that it has grown past the disconnect time-out, and the caller ends the connection.
bool ZnetHostReactor::UpdateSendInterval(ZnetConnection& conn)
{
    const CompiledConnectionConfig& config = *conn.m_Config;
    if (conn.m_RemoteOverflowPercent > config.m_OverflowDropThreshold ||
        conn.m_RemoteNetworkPercent > config.m_NetworkDropThreshold)
    {
        const uint32_t grown = uint32_t(1.125 * conn.m_SendInterval);
        // Below 8 the eighth is lost in the truncation, 7 * 1.125 giving 7 again, so such an
        // interval is doubled to get it moving.
        conn.m_SendInterval = grown == conn.m_SendInterval ? 2 * conn.m_SendInterval : grown;
    }
    else
    {
        conn.m_SendInterval = uint32_t(0.875 * conn.m_SendInterval);
        if (conn.m_SendInterval < config.m_MinUpdateTimeout)
            conn.m_SendInterval = config.m_MinUpdateTimeout;
    }
    return conn.m_SendInterval <= config.m_DisconnectTimeout;
}

// Closes one measuring interval and reports it to the peer, so calling it resets the byte and
// packet counters. It serves as acceptance, keep-alive and carrier of the round-trip echo.
void ZnetHostReactor::SendPing(ZnetConnection& conn)
{
    if (conn.m_ReceivedBytes == 0)
        conn.m_OverflowPercent = 0;
    else
    {
        // The product is taken in 64 bits, as 50 million bytes times 100 already exceeds 32 bits.
        conn.m_OverflowPercent = uint8_t(uint64_t(conn.m_OverflowBytes) * 100 / conn.m_ReceivedBytes);
        conn.m_OverflowBytes = conn.m_ReceivedBytes = 0;
        // Loss is rated only over more than 100 expected packets; until then the counters keep
        // adding up across pings and the last percentage stands. 3 lost of 120 gives 2 percent.
        if (conn.m_ExpectedPackets > 100)
        {
            conn.m_NetworkPercent = uint8_t(uint64_t(conn.m_LostPackets) * 100 / conn.m_ExpectedPackets);
            conn.m_LostPackets = conn.m_ExpectedPackets = 0;
        }
    }
    conn.m_PacketsSentLastInterval = conn.m_PacketsSent;
    conn.m_PacketsReceivedLastInterval = conn.m_PacketsReceived;
    conn.m_PacketsSent = conn.m_PacketsReceived = 0;
    uint8_t packet[kZnetPingSize];
    ZnetWritePing(
        packet,
        ZnetSystemHeader{kZnetPing, ++conn.m_PacketIdCounter, conn.m_Session, conn.m_Id, conn.m_RemoteId},
        ZnetPingFields{m_Now, conn.m_LastPingRemoteTime, m_Now - conn.m_LastPingArrival,
                       conn.m_OverflowPercent, conn.m_NetworkPercent, conn.m_RemoteSession});
    SendRaw(conn, packet, kZnetPingSize);
}

// Tells the peer once, without a repeat. If the datagram is lost, a peer running this code ends
// the connection through its own receive time-out.
void ZnetHostReactor::SendDisconnect(ZnetConnection& conn)
{
    const int32_t state = conn.m_Slot->GetState();
    if (state != kZnetSlotDisconnectRequested)
    {
        printf_console(
            "Log: call disconnect for connection which not in proper state; connection {%d}, state {%d}\n",
            conn.m_Id, state);
        return;
    }
    uint8_t packet[kZnetDisconnectSize];
    ZnetWriteDisconnect(packet,
                        ZnetSystemHeader{kZnetDisconnect, 0, conn.m_Session, conn.m_Id, conn.m_RemoteId},
                        kZnetReasonRequested);
    SendRaw(conn, packet, kZnetDisconnectSize);
}

// The order matters: the transfer state is released while the record still describes it, the timer
// is unlinked so that it cannot fire for a finished connection, and the state changes only after
// the reset, before the event is queued.
void ZnetHostReactor::Disconnect(ZnetConnection& conn)
{
    ReleaseTransferState(conn);
    conn.m_Timer.Unlink();
    ResetConnection(conn);
    conn.m_Slot->SetState(kZnetSlotDisconnected);
    QueueNotification(conn);
}

void ZnetHostReactor::QueueNotification(ZnetConnection& conn)
{
    // Connect and disconnect events are taken whatever the queue's limit: a lost disconnect
    // event would leave the slot taken for good.
    ZnetEvent* event = TakeReceivedEvent(true);
    if (event == nullptr)
        return;
    event->m_HostTag = m_Host.m_Tag;
    event->m_HostId = m_Host.m_Id;
    event->m_ConnectionId = conn.m_Id;
    event->m_ChannelId = kZnetEventChannel;
    Deliver(event);
}

// Checks for silence or a too slow round trip, then pings and arms the timer again. An accepted
// connection pings at the reduced time-out until the handshake is done, and a connected one uses
// up m_ReducedPingsLeft before it changes to the normal one.
void ZnetHostReactor::PingTimerAction(ZnetConnection& conn)
{
    const CompiledConnectionConfig& config = *conn.m_Config;
    if (ZnetTimeAfter(m_Now, conn.m_LastReceiveTime + config.m_DisconnectTimeout) ||
        conn.m_SmoothedRtt > config.m_DisconnectTimeout)
    {
        printf_console("Log: connection {%d} has been disconnected by timeout; address {%s}\n", conn.m_Id,
                       AddressToText(conn.m_Address, conn.m_AddressLength).c_str());
        conn.m_Slot->m_Error = kZnetErrTimeout;
        Disconnect(conn);
        return;
    }
    SendPing(conn);
    const int32_t state = conn.m_Slot->GetState();
    uint32_t timeout = config.m_PingTimeout;
    if (state == kZnetSlotAccepted)
        timeout = config.m_ReducedPingTimeout;
    else if (conn.m_ReducedPingsLeft > 0)
    {
        --conn.m_ReducedPingsLeft;
        timeout = config.m_ReducedPingTimeout;
    }
    m_Wheel->Schedule(ZnetTimerWheel::kPing, &conn.m_Timer, timeout, conn.m_Id);
}

void ZnetHostReactor::ProcessTimers()
{
    ZnetTimerNode resends, pings, connects;
    while (m_Wheel->NextDueSlot(m_Now, resends, pings, connects))
    {
        // The list head is read anew on each turn instead of keeping a next pointer, because a
        // handler may unlink other nodes. Each node is unlinked before its handler runs, so the
        // handler can schedule it again.
        while (ZnetTimerNode* node = connects.m_Next)
        {
            node->Unlink();
            ZnetConnection& conn = *ZnetConnection::FromTimer(node);
            // The state may have changed since the timer was set; a connect timer outside the
            // connecting state is dropped.
            if (conn.m_Slot->GetState() == kZnetSlotConnecting)
                ConnectOrRelayStep(conn);
        }
        while (ZnetTimerNode* node = pings.m_Next)
        {
            node->Unlink();
            ZnetConnection& conn = *ZnetConnection::FromTimer(node);
            const int32_t state = conn.m_Slot->GetState();
            if (state == kZnetSlotConnecting || state == kZnetSlotConnectedPending ||
                state == kZnetSlotConnected || state == kZnetSlotAccepted)
                PingTimerAction(conn);
        }
        while (ZnetTimerNode* node = resends.m_Next)
        {
            node->Unlink();
            ResendTimer(ZnetEvent::FromTimer(node));
        }
    }
}

void ZnetHostReactor::UpdateConnections()
{
    // With no connection besides ID 0, the modulo below would divide by zero.
    if (m_ConnectionCount <= 1)
        return;
    for (uint16_t i = 0; i < m_ConnectionCount - 1; ++i)
    {
        // Visits each ID from 1 up once, beginning at m_WalkIndex, which must be at least 1. With
        // a count of 5 and an index of 3 the order is 3, 4, 1, 2.
        const uint16_t id = uint16_t(1 + (m_WalkIndex - 1 + i) % (m_ConnectionCount - 1));
        ZnetConnection& conn = m_Connections[id];
        switch (conn.m_Slot->GetState())
        {
        case kZnetSlotDisconnectRequested:
            // The message needs the state, the address and the remote ID, all of which Disconnect
            // replaces, so it must go out first.
            SendDisconnect(conn);
            Disconnect(conn);
            break;
        case kZnetSlotConnecting:
            // An unlinked timer means that the attempt has not been started yet; once it is armed,
            // ProcessTimers drives the steps and the walk leaves the connection alone.
            if (!conn.m_Timer.IsLinked())
            {
                DiscardQueuedMessages(conn);
                ConnectOrRelayStep(conn);
            }
            break;
        case kZnetSlotConnected:
            SendStep(conn);
            break;
        default:
            break;
        }
    }
    // The next walk starts one ID later, going from the last back to 1, so that no connection is
    // always served first.
    m_WalkIndex = uint16_t(1 + m_WalkIndex % (m_ConnectionCount - 1));
}

// Timers run before the walk, so a connection that has just timed out is no longer in the
// connected state and gets no send step in the same pass.
void ZnetHostReactor::Update()
{
    ProcessTimers();
    UpdateRelay();
    UpdateConnections();
    m_DatagramLog.Flush(m_Now);
}
