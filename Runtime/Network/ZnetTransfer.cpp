// The worker's half of message traffic on an established connection: paced framing of
// queued messages into packets, reliable windows, acknowledgements and resends, and on the
// way in the checks of user packets and the per-channel filters before delivery.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Network/ZnetHost.h"
#include "Runtime/Network/ZnetWire.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

ZnetEvent* ZnetHostReactor::PopOutgoing(ZnetConnection& conn)
{
    // A message put back by AddMessage comes before the queue, which keeps the order. Its count
    // was already lowered when it was first popped, so it is not lowered again.
    if (ZnetEvent* lookahead = conn.m_Lookahead)
    {
        conn.m_Lookahead = nullptr;
        return lookahead;
    }
    ZnetEvent* event = static_cast<ZnetEvent*>(conn.m_Slot->m_Outgoing->Pop());
    if (event != nullptr)
        conn.m_Slot->m_OutgoingCount.fetch_sub(1, std::memory_order_acq_rel);
    return event;
}

bool ZnetHostReactor::IsReliable(const ZnetConnection& conn, uint8_t channelId) const
{
    return (conn.m_Channels[channelId].m_Qos.flags & kQosFlagReliable) != 0;
}

void ZnetHostReactor::ReleaseTransferState(ZnetConnection& conn)
{
    // Drops what the connection still holds for sending: the half-filled packet, the queued
    // messages and the unacknowledged window.
    ZnetReleaseBlock(conn.m_CurrentPacket);
    conn.m_CurrentPacket = nullptr;
    DiscardQueuedMessages(conn);
    // Runs over the full array, not just m_WindowSize. A slot can hold an event that was
    // acknowledged out of order, whose block is already gone but whose shell still needs
    // releasing.
    for (int i = 0; i < kZnetMaxWindow; ++i)
    {
        if (conn.m_WindowSlots[i] != nullptr)
            ZnetReleaseEvent(conn.m_WindowSlots[i]);
        conn.m_WindowSlots[i] = nullptr;
        conn.m_WindowAcked[i] = false;
    }
    conn.m_InFlightCount = 0;
    conn.m_WindowHead = 0;
    for (uint8_t c = 0; c < conn.m_Config->m_ChannelCount; ++c)
        conn.m_Channels[c].Clear();
}

uint32_t ZnetHostReactor::ResendTimeout(const ZnetConnection& conn, uint8_t channelFlags) const
{
    const CompiledConnectionConfig& config = *conn.m_Config;
    // All-cost channels use a fixed configured timeout instead of one that follows the round-trip
    // time.
    if (channelFlags & kQosFlagAllCost)
        return config.m_AllCostTimeout;
    // The estimate covers the round trip, the peer's delay in acknowledging and two send steps.
    // With an RTT of 100, an ack delay of 33 and an interval of 10 it is 114 + 49.5 + 20, cut to
    // 183; the configured timeout caps it.
    const uint32_t estimate =
        uint32_t(1.14 * conn.m_SmoothedRtt + 1.5 * config.m_AckDelay + 2.0 * conn.m_SendInterval);
    return std::min(config.m_ResendTimeout, estimate);
}

void ZnetHostReactor::SendStep(ZnetConnection& conn)
{
    if (ZnetTimeAfter(conn.m_NextSendTime, m_Now))
        return;
    // Advancing from the planned time rather than from now keeps the average rate: a step planned
    // for 100 that runs at 105 with interval 10 leaves the next one at 110, not 115.
    conn.m_NextSendTime += conn.m_SendInterval;
    if (conn.m_CurrentPacket == nullptr)
    {
        ZnetBlock* packet = m_Buses.m_SentPackets.TakeBlock();
        if (packet == nullptr)
        {
            printf_console("Error: Cannot allocate new packet for sending\n");
            return;
        }
        packet->m_Capacity = std::min<uint32_t>(packet->m_Capacity, conn.m_Config->m_PacketSize);
        // Room for the header is reserved now, but SendPacket fills it in last, so it carries the
        // acknowledgement state of the moment of sending.
        packet->m_Length = conn.m_PacketHeaderSize;
        conn.m_CurrentPacket = packet;
    }
    for (;;)
    {
        // The pending message survives from step to step until AddMessage has dealt with it, so a
        // refused message is tried again before anything newer.
        if (conn.m_PendingMessage == nullptr)
            conn.m_PendingMessage = PopOutgoing(conn);
        ZnetEvent* event = conn.m_PendingMessage;
        if (event == nullptr)
            break;
        // With the window full, a reliable message stays pending and those queued behind it wait
        // too. Leaving the loop, not the method, still flushes what is already in the packet.
        if (IsReliable(conn, event->m_ChannelId) && conn.m_InFlightCount >= conn.m_WindowSize)
            break;
        if (!AddMessage(conn, event))
        {
            // A refusal means no tokens, no window place or no room. The packet goes out as it is
            // and the message waits for the next step, so one step sends at most one packet.
            SendPacket(conn);
            return;
        }
    }
    // Flush.
    const bool hasData = conn.m_CurrentPacket->m_Length > conn.m_PacketHeaderSize;
    bool ackDue = false;
    // Without data, a packet is sent just for its acknowledgements, if some are still owed and the
    // ack delay has passed. AcceptReliable sets the count to 3, so an idle side repeats its
    // acknowledgements up to three times in case one is lost.
    if (!hasData && conn.m_PendingAckSends > 0 && m_Now - conn.m_LastAckSendTime > conn.m_Config->m_AckDelay)
    {
        --conn.m_PendingAckSends;
        conn.m_LastAckSendTime = m_Now;
        ackDue = true;
    }
    if (hasData || ackDue)
        SendPacket(conn);
}

bool ZnetHostReactor::WriteMessage(ZnetConnection& conn, ZnetEvent* event)
{
    ZnetBlock* packet = conn.m_CurrentPacket;
    ZnetChannelState& channel = conn.m_Channels[event->m_ChannelId];
    const QosDescriptor qos = channel.m_Qos;
    // Tested before anything is written, so a refused message uses up no reliable id or sequence
    // number. Combine leaves the same extra margin of one header size, so a message it has
    // extended passes here.
    if (packet->m_Capacity - packet->m_Length < uint32_t(event->m_Length) + qos.headerSize)
        return false;
    // The header goes into the event's own buffer and is then copied with the payload. ResendTimer
    // can therefore repeat the same bytes, with the same reliable id, and the peer recognises the
    // duplicate.
    uint8_t* h = event->m_Data;
    h[0] = event->m_ChannelId;
    // The low 15 bits hold the length including the header and the top bit marks a combined
    // message: 300 bytes, combined, gives 0x012C | 0x8000 = 0x812C.
    ZnetPut16(h + 1, uint16_t((event->m_Length & 0x7FFF) | (event->m_Combined ? 0x8000 : 0)));
    int offset = kZnetMessageHeaderSize;
    if (qos.flags & kQosFlagReliable)
    {
        ZnetPut16(h + offset, ++conn.m_LastSentReliableId);
        offset += 2;
    }
    // Fragment fields take precedence over the sequence byte; ReceiveMessage reads them in the
    // same order, so the two must change together.
    if (qos.flags & kQosFlagFragmented)
    {
        h[offset] = event->m_FragmentId;
        h[offset + 1] = event->m_FragmentIndex;
        h[offset + 2] = event->m_FragmentCount;
    }
    else if (qos.flags & (kQosFlagLatestOnly | kQosFlagSequenced))
        h[offset] = ++channel.m_OutgoingSequence;
    memcpy(packet->Data() + packet->m_Length, event->m_Data, event->m_Length);
    packet->m_Length = uint16_t(packet->m_Length + event->m_Length);
    return true;
}

// Folds following messages of the same channel into `first`: one header, then a length prefix and
// payload for each. Returns the popped event that was not folded in, or null; the caller must keep
// it, as it has already left the queue.
ZnetEvent* ZnetHostReactor::Combine(ZnetConnection& conn, ZnetEvent* first)
{
    const CompiledConnectionConfig& config = *conn.m_Config;
    // The prefix is one byte wide when the configured size limit is below 256, otherwise two.
    const int prefix = config.m_MaxCombinedReliableMessageSize < 256 ? 1 : 2;
    const uint32_t maxSub = prefix == 1 ? 0xFF : 0xFFFF;
    const uint8_t header = conn.m_Channels[first->m_ChannelId].m_Qos.headerSize;
    ZnetBlock* packet = conn.m_CurrentPacket;
    const uint32_t room = packet->m_Capacity - packet->m_Length;
    ZnetEvent* next = PopOutgoing(conn);
    // Until a second message is known to qualify, `first` is left alone and goes out uncombined.
    // An event without a block is a latest-only placeholder and has no payload to fold in.
    if (next == nullptr || next->m_ChannelId != first->m_ChannelId || next->m_Block == nullptr ||
        room < uint32_t(first->m_Length) + next->m_Length + 2 * prefix)
        return next;
    const uint32_t firstPayload = first->m_Length - header;
    // The message grows inside its own block, so the space from its data start to the block's end
    // is a limit besides the room in the packet.
    const uint32_t blockRoom = first->m_Block->m_Capacity - uint32_t(first->m_Data - first->m_Block->Data());
    if (firstPayload > maxSub || uint32_t(first->m_Length) + prefix > blockRoom)
        return next;
    uint8_t* payload = first->m_Data + header;
    // Moves the payload up to make space for its length prefix; source and target overlap, hence
    // memmove.
    memmove(payload + prefix, payload, firstPayload);
    if (prefix == 1)
        payload[0] = uint8_t(firstPayload);
    else
        ZnetPut16(payload, uint16_t(firstPayload));
    first->m_Length = uint16_t(first->m_Length + prefix);
    uint32_t appended = 0;
    while (next != nullptr && next->m_ChannelId == first->m_ChannelId && next->m_Block != nullptr &&
           appended < config.m_MaxCombinedReliableMessageCount)
    {
        const uint32_t nextPayload = next->m_Length - header;
        // With a 5-byte header, one-byte prefixes and payloads of 10 and 20, `first` goes from 15
        // to 16 bytes with its own prefix, then to 16 + 1 + 20 = 37. The appended message's own
        // header is dropped.
        const uint32_t grown = first->m_Length + prefix + nextPayload;
        // A sub-message longer than its length prefix can say is not appended.
        if (nextPayload > maxSub || room < grown + header || grown > blockRoom || grown > 0x7FFF)
            break;
        uint8_t* at = first->m_Data + first->m_Length;
        if (prefix == 1)
            at[0] = uint8_t(nextPayload);
        else
            ZnetPut16(at, uint16_t(nextPayload));
        memcpy(at + prefix, next->m_Data + header, nextPayload);
        first->m_Length = uint16_t(grown);
        // Its payload has been copied, so the appended event is no longer needed.
        ZnetReleaseEvent(next);
        ++appended;
        next = PopOutgoing(conn);
    }
    first->m_Combined = 1;
    return next;
}

// True means the event was sent or dropped and m_PendingMessage has moved on; false leaves a
// message pending for a later step.
bool ZnetHostReactor::AddMessage(ZnetConnection& conn, ZnetEvent* event)
{
    ZnetChannelState& channel = conn.m_Channels[event->m_ChannelId];
    if (channel.m_Qos.flags & kQosFlagLatestOnly)
    {
        // On a latest-only channel the queued event is a placeholder and the message sits in a
        // one-place slot. Taking it this late sends the newest version, and a message that was
        // refused earlier can still be replaced by a newer one.
        ZnetEvent* latest = channel.m_OutgoingLatest.exchange(nullptr);
        if (latest != nullptr)
        {
            ZnetReleaseEvent(event);
            event = latest;
            conn.m_PendingMessage = latest;
        }
        else if (event->m_Block == nullptr)
        {
            // The slot is empty because an earlier turn already took its message, so this
            // placeholder has nothing left to send.
            ZnetReleaseEvent(event);
            conn.m_PendingMessage = nullptr;
            return true;
        }
    }
    if (!conn.m_TokenBucket.Consume(m_Now, event->m_Length))
        return false;
    if (channel.m_Qos.flags & kQosFlagReliable)
    {
        if (conn.m_InFlightCount >= conn.m_WindowSize)
            return false;
        ZnetEvent* leftover = nullptr;
        bool combined = false;
        // The flags must be exactly "reliable": combining keeps just the first header, so sequence
        // or fragment fields of later messages would be lost.
        if (channel.m_Qos.flags == kQosFlagReliable &&
            event->m_Length <= conn.m_Config->m_MaxCombinedReliableMessageSize)
        {
            leftover = Combine(conn, event);
            combined = true;
        }
        if (!WriteMessage(conn, event))
        {
            // Nothing was appended when the write cannot fit: the taken message waits behind
            // this one (it is handed back as the next pending one through the queue's front).
            if (combined && leftover != nullptr)
                conn.m_Lookahead = leftover;
            // Combine's first pop empties m_Lookahead, so storing the leftover there overwrites
            // nothing, and the next try gets it back first.
            return false;
        }
        // A packet with reliable data postpones the separate acknowledgement packet, whose delay
        // is counted from this time.
        conn.m_LastAckSendTime = m_Now;
        // The head moves first, so it marks the newest message in flight; ApplyAcks counts back
        // from it. The window now owns the event and keeps it until it is acknowledged or the
        // transfer state is released.
        conn.m_WindowHead = uint8_t((conn.m_WindowHead + 1) % conn.m_WindowSize);
        conn.m_WindowSlots[conn.m_WindowHead] = event;
        conn.m_WindowAcked[conn.m_WindowHead] = false;
        ++conn.m_InFlightCount;
        m_Wheel->Schedule(ZnetTimerWheel::kResend, &event->m_Timer, ResendTimeout(conn, channel.m_Qos.flags),
                          conn.m_Id);
        conn.m_PendingMessage = leftover;
        return true;
    }
    if (!WriteMessage(conn, event))
        return false;
    // Unreliable messages are kept no longer than the copy into the packet.
    ZnetReleaseEvent(event);
    conn.m_PendingMessage = nullptr;
    return true;
}

void ZnetHostReactor::SendPacket(ZnetConnection& conn)
{
    ZnetBlock* packet = conn.m_CurrentPacket;
    // Message bytes were charged in AddMessage; the header is charged here, where the packet is
    // going out in any case.
    conn.m_TokenBucket.Charge(conn.m_PacketHeaderSize);
    uint8_t* p = packet->Data();
    if (conn.m_Relay.m_State == kZnetRelayEstablished)
    {
        // On an established relay the two slot numbers take the first four bytes, so
        // m_HeaderOffset must place the header behind them.
        ZnetPut16(p, conn.m_Relay.m_OwnSlot);
        ZnetPut16(p + 2, conn.m_Relay.m_PeerSlot);
    }
    uint8_t* h = p + conn.m_HeaderOffset;
    ZnetPut16(h, conn.m_RemoteId);
    ZnetPut16(h + 2, ++conn.m_PacketIdCounter);
    ZnetPut16(h + 4, conn.m_Session);
    const uint32_t ackMode = conn.m_Config->m_AckMode;
    if (ackMode == 1)
    {
        // The newest received id goes first, then the mask, whose bit 0 stands for that id and bit
        // k for the id k before it. Mode 1 sends the low 32 bits, mode 2 all 64.
        ZnetPut16(h + 6, conn.m_LastReceivedReliableId);
        ZnetPut32(h + 8, uint32_t(conn.m_ReceivedMask));
    }
    else if (ackMode == 2)
    {
        ZnetPut16(h + 6, conn.m_LastReceivedReliableId);
        ZnetPut64LE(h + 8, conn.m_ReceivedMask);
    }
    ++conn.m_PacketsSent;
    if (packet->m_Length > kZnetMinUserPacketSize &&
        !m_Socket.SendTo(p, packet->m_Length, conn.m_Address, conn.m_AddressLength))
        printf_console("Error: sent failed\n");
    // The block is given up whether or not the send worked. Reliable messages in it are still in
    // the window and go out again through their timers; unreliable ones are lost.
    ZnetReleaseBlock(packet);
    conn.m_CurrentPacket = nullptr;
}

// Copies a reliable message that is still unacknowledged into the current packet and rearms its
// timer. The packet itself leaves with a later SendStep, which finds data in it even if the window
// is full.
void ZnetHostReactor::ResendTimer(ZnetEvent* event)
{
    if (event->m_ConnectionId == 0 || event->m_ConnectionId >= m_ConnectionCount)
        return;
    ZnetConnection& conn = m_Connections[event->m_ConnectionId];
    const int32_t state = conn.m_Slot->GetState();
    // On a slot that is free or disconnecting the timer is not rearmed, which ends the resends.
    if (state == kZnetSlotFree || state == kZnetSlotDisconnectRequested || state == kZnetSlotDisconnected)
        return;
    const uint8_t flags = conn.m_Channels[event->m_ChannelId].m_Qos.flags;
    if (conn.m_CurrentPacket != nullptr &&
        conn.m_CurrentPacket->m_Capacity - conn.m_CurrentPacket->m_Length < event->m_Length)
    {
        // No room in the packet being filled: try again after a short wait, by which time SendStep
        // may have sent it.
        m_Wheel->Schedule(ZnetTimerWheel::kResend, &event->m_Timer, conn.m_Config->m_MinUpdateTimeout,
                          conn.m_Id);
        return;
    }
    if (conn.m_CurrentPacket == nullptr)
    {
        ZnetBlock* packet = m_Buses.m_SentPackets.TakeBlock();
        if (packet == nullptr)
        {
            printf_console("Error: no free messages for send packet\n");
            return;
        }
        packet->m_Capacity = std::min<uint32_t>(packet->m_Capacity, conn.m_Config->m_PacketSize);
        packet->m_Length = conn.m_PacketHeaderSize;
        conn.m_CurrentPacket = packet;
    }
    ZnetBlock* packet = conn.m_CurrentPacket;
    memcpy(packet->Data() + packet->m_Length, event->m_Data, event->m_Length);
    packet->m_Length = uint16_t(packet->m_Length + event->m_Length);
    m_Wheel->Schedule(ZnetTimerWheel::kResend, &event->m_Timer, ResendTimeout(conn, flags), conn.m_Id);
}

void ZnetHostReactor::ApplyAcks(ZnetConnection& conn, uint16_t newest, uint64_t mask)
{
    // The 16-bit difference survives wrap-around: last sent 2 and newest 65535 give 3. An id that
    // was never sent, ahead of the last one, wraps to a large value and is rejected below.
    const uint16_t d = uint16_t(conn.m_LastSentReliableId - newest);
    if (d >= 513)
    {
        printf_console(
            "Warning: Incoming message has out of window acknowledged id; connection {%d} ack Id {%d} out "
            "Id {%d}\n",
            conn.m_Id, newest, conn.m_LastSentReliableId);
        return;
    }
    const uint32_t size = conn.m_WindowSize;
    // Bit 0 of the mask belongs to the message sent d places before the newest, so the index
    // starts at d and moves one message back per bit.
    for (uint32_t i = d; i < conn.m_InFlightCount && mask != 0; ++i, mask >>= 1)
    {
        if (!(mask & 1))
            continue;
        // Adding the size avoids a negative index: head 1, size 32 and i = 3 give slot 30.
        const uint32_t slot = (conn.m_WindowHead + size - i) % size;
        if (conn.m_WindowAcked[slot] || conn.m_WindowSlots[slot] == nullptr)
            continue;
        conn.m_WindowAcked[slot] = true;
        ZnetEvent* event = conn.m_WindowSlots[slot];
        // The timer is unlinked before the block goes, since ResendTimer would otherwise copy from
        // released memory.
        event->m_Timer.Unlink();
        ZnetReleaseBlock(event->m_Block);
        event->m_Block = nullptr;
    }
    // The window shrinks only from its oldest end. A message acknowledged out of order keeps its
    // place until those before it are acknowledged, because positions are counted from the head.
    while (conn.m_InFlightCount > 0)
    {
        const uint32_t oldest = (conn.m_WindowHead + size - (conn.m_InFlightCount - 1u)) % size;
        if (!conn.m_WindowAcked[oldest])
            break;
        ZnetRecycleEvent(conn.m_WindowSlots[oldest]);
        conn.m_WindowSlots[oldest] = nullptr;
        conn.m_WindowAcked[oldest] = false;
        --conn.m_InFlightCount;
    }
}

// Decides whether a reliable id is new, and records it for the acknowledgements SendPacket writes.
// Bit k of the mask means "the id k before the newest was received".
bool ZnetHostReactor::AcceptReliable(ZnetConnection& conn, uint16_t id)
{
    const uint32_t w = conn.m_WindowSize;
    const uint64_t all = w == 64 ? ~0ull : 0xFFFFFFFFull;
    uint64_t& mask = conn.m_ReceivedMask;
    // The difference is taken modulo 65536: 1 to 0x7FFF means newer, 0 or anything larger means
    // the same or older.
    const uint16_t ahead = uint16_t(id - conn.m_LastReceivedReliableId);
    if (ahead >= 1 && ahead < 0x8000)
    {
        if (ahead > w)
        {
            DatagramLine(
                "Warning: receive reliable message younger than window size last was {%d} incoming is "
                "{%d}\n",
                conn.m_LastReceivedReliableId, id);
            return false;
        }
        // Also set for duplicates further down: a repeat suggests that the earlier acknowledgement
        // was lost, so it has to be sent again.
        conn.m_PendingAckSends = 3;
        // The bits that would be shifted out must all stand for received messages.
        const uint64_t outBits = ahead == w ? all : (all & ~(all >> ahead));
        if ((mask & outBits) != outBits)
        {
            DatagramLine("Warning: not all old messages was acknowledged\n");
            return false;
        }
        // Starting from a full 32-bit mask, ahead = 2 gives 0xFFFFFFFD: bit 0 is the new id and
        // the cleared bit 1 is the one skipped, which may still arrive late.
        mask = ahead == w ? 1 : (((mask << ahead) | 1) & all);
        conn.m_LastReceivedReliableId = id;
        return true;
    }
    const uint16_t behind = uint16_t(conn.m_LastReceivedReliableId - id);
    if (behind < w)
    {
        conn.m_PendingAckSends = 3;
        if ((mask >> behind) & 1)
            return false;
        mask |= 1ull << behind;
        return true;
    }
    if (behind > w)
        DatagramLine("Warning: receive reliable message older then window size\n");
    return false;
}

void ZnetHostReactor::Close(ZnetConnection& conn)
{
    conn.m_Slot->m_Error = kZnetErrMalformed;
    Disconnect(conn);
}

ZnetEvent* ZnetHostReactor::TakeReceivedEvent(bool ignoreLimit)
{
    ZnetBus& bus = *m_Host.m_ReceivedEvents;
    // The limit keeps unread events from piling up; DeliverLatest bypasses it for its
    // placeholders.
    if (!ignoreLimit && bus.GetReadyCount() > int32_t(bus.GetLimit()))
        return nullptr;
    return bus.TakeEvent();
}

void ZnetHostReactor::Deliver(ZnetEvent* event)
{
    m_Host.m_ReceivedEvents->PushReady(event);
    ++m_Delivered;
}

void ZnetHostReactor::DeliverLatest(ZnetChannelState& channel, ZnetEvent* event)
{
    // The slot holds just the newest message. Replacing one that was not yet taken queues no
    // further placeholder, so a run of quick updates leads to one delivery with the last content.
    ZnetEvent* older = channel.m_ReceivedLatest.exchange(event);
    if (older != nullptr)
    {
        ZnetReleaseEvent(older);
        return;
    }
    ZnetEvent* placeholder = TakeReceivedEvent(true);
    if (placeholder == nullptr)
        return;
    placeholder->m_HostTag = event->m_HostTag;
    placeholder->m_HostId = event->m_HostId;
    placeholder->m_ConnectionId = event->m_ConnectionId;
    placeholder->m_ChannelId = event->m_ChannelId;
    Deliver(placeholder);
}

// The acknowledgements after the packet header, for the ack modes that send them.
bool ZnetHostReactor::ReadPacketAcks(ZnetConnection& conn, const uint8_t* p, uint32_t length, uint32_t& pos)
{
    const uint32_t ackMode = conn.m_Config->m_AckMode;
    if (ackMode != 1 && ackMode != 2)
        return true;
    // The id takes 2 bytes and the mask 4 or 8. The id and the 32-bit mask are read most
    // significant byte first, the 64-bit mask least significant first, as SendPacket writes them.
    const uint32_t need = ackMode == 1 ? 6 : 10;
    ByteCursor acks = ZnetFieldsAt(p, length, pos);
    const uint16_t newest = acks.U16BE();
    const uint64_t mask = ackMode == 1 ? uint64_t(acks.U32BE()) : acks.U64LE();
    if (!acks.Ok())
    {
        DatagramLine("Warning: received packet too short to hold regular acks, connection {%d} will be "
                     "closed\n",
                     conn.m_Id);
        Close(conn);
        return false;
    }
    ApplyAcks(conn, newest, mask);
    pos += need;
    return true;
}

// One message of the packet, at pos, handed to its channel; pos moves past it.
bool ZnetHostReactor::ReceiveMessage(ZnetConnection& conn, ZnetBlock* datagram, uint8_t channelCount,
                                     uint32_t& pos)
{
    const uint8_t* p = datagram->Data();
    const uint32_t length = datagram->m_Length;
    const uint32_t remaining = length - pos;
    ByteCursor message = ZnetFieldsAt(p, length, pos);
    const uint8_t channelId = message.U8();
    const uint16_t field = message.U16BE();
    if (!message.Ok())
    {
        DatagramLine("Warning: not well formed packet received; connection. Possible hack attack, connection "
                     "will be closed. Connection {%d}\n",
                     conn.m_Id);
        Close(conn);
        return false;
    }
    // Checked before the id is used as an index into the channel array.
    if (channelId >= channelCount)
    {
        DatagramLine("Warning: Received packet contains message for non-existing channel. Possible hack "
                     "attack, connection will be closed. Connection {%d}, channel {%d}\n",
                     conn.m_Id, channelId);
        Close(conn);
        return false;
    }
    ZnetChannelState& channel = conn.m_Channels[channelId];
    const QosDescriptor qos = channel.m_Qos;
    // A field of 0x800A is a combined message of 10 bytes. The length counts the header, so it
    // must cover at least the channel's header and stay inside the packet.
    const uint32_t messageLength = field & 0x7FFF;
    if (messageLength > remaining || messageLength < qos.headerSize)
    {
        DatagramLine("Warning: this packet is not well formed. Possible hack attack, connection will be "
                     "closed. Connection {%d}\n",
                     conn.m_Id);
        Close(conn);
        return false;
    }
    const uint8_t* m = p + pos;
    // The channel's header fields after the length, read inside the header the length
    // was checked to hold.
    ByteCursor fields = ZnetFieldsAt(m, qos.headerSize, kZnetMessageHeaderSize);
    const uint16_t reliableId = (qos.flags & kQosFlagReliable) ? fields.U16BE() : 0;
    uint8_t fragment[3] = {0, 0, 0};
    uint8_t sequence = 0;
    if (qos.flags & kQosFlagFragmented)
        fields.Copy(fragment, sizeof(fragment));
    else if (qos.flags & (kQosFlagLatestOnly | kQosFlagSequenced))
        sequence = fields.U8();
    if (!fields.Ok())
    {
        DatagramLine("Warning: this packet is not well formed. Possible hack attack, connection will be "
                     "closed. Connection {%d}\n",
                     conn.m_Id);
        Close(conn);
        return false;
    }
    // Moved on before anything can drop the message, so the loop in ReceiveUserPacket continues
    // with the next one whatever happens to this one.
    pos += messageLength;
    ZnetEvent* event = TakeReceivedEvent(false);
    if (event == nullptr)
    {
        // With no event available the message is dropped before AcceptReliable sees it. A reliable
        // one therefore stays unacknowledged and the peer sends it again; an unreliable one is
        // gone.
        conn.m_OverflowBytes += messageLength;
        conn.m_ReceivedBytes += messageLength;
        return true;
    }
    event->m_HostTag = m_Host.m_Tag;
    event->m_HostId = m_Host.m_Id;
    event->m_ConnectionId = conn.m_Id;
    event->m_ChannelId = channelId;
    conn.m_ReceivedBytes += messageLength;
    // The payload is not copied: the event points into the datagram, and this reference keeps the
    // block alive after the packet has been processed.
    datagram->Retain();
    event->m_Block = datagram;
    event->m_Data = const_cast<uint8_t*>(m) + qos.headerSize;
    event->m_Length = uint16_t(messageLength - qos.headerSize);
    event->m_Combined = (field & 0x8000) ? 1 : 0;
    if ((qos.flags & kQosFlagReliable) && !AcceptReliable(conn, reliableId))
    {
        // A duplicate or an id outside the window costs only this message; the rest of the packet
        // is still read.
        ZnetReleaseEvent(event);
        return true;
    }
    DeliverByQos(channel, qos.flags, event, fragment, sequence);
    return true;
}

// Fragments go on whole, latest-only and sequenced channels drop what is older than they had, and a
// reliable sequenced channel hands its messages on in order.
void ZnetHostReactor::DeliverByQos(ZnetChannelState& channel, uint8_t qosFlags, ZnetEvent* event,
                                   const uint8_t fragment[3], uint8_t sequence)
{
    if (qosFlags & kQosFlagFragmented)
    {
        event->m_FragmentId = fragment[0];
        event->m_FragmentIndex = fragment[1];
        event->m_FragmentCount = fragment[2];
        Deliver(event);
    }
    else if (qosFlags & kQosFlagLatestOnly)
    {
        // Sequence numbers are one byte wide and wrap, so a wrap-aware comparison is needed rather
        // than a plain greater-than.
        if (ZnetSequenceNewer8(sequence, channel.m_LastReceivedSequence))
        {
            channel.m_LastReceivedSequence = sequence;
            DeliverLatest(channel, event);
        }
        else
            ZnetReleaseEvent(event);
    }
    else if ((qosFlags & kQosFlagSequenced) && (qosFlags & kQosFlagReliable) && channel.m_Ring != nullptr)
    {
        if (!channel.m_Ring->Insert(sequence, event))
        {
            ZnetReleaseEvent(event);
            return;
        }
        // One insertion may release nothing, when an earlier message is missing, or several at
        // once, when it fills the gap.
        while (ZnetEvent* ordered = channel.m_Ring->TakeInOrder())
            Deliver(ordered);
    }
    else if (qosFlags & kQosFlagSequenced)
    {
        if (ZnetSequenceNewer8(sequence, channel.m_LastReceivedSequence))
        {
            channel.m_LastReceivedSequence = sequence;
            Deliver(event);
        }
        else
            ZnetReleaseEvent(event);
    }
    else
        Deliver(event);
}

void ZnetHostReactor::ReceiveUserPacket(ZnetConnection& conn, ZnetBlock* datagram)
{
    const uint8_t* p = datagram->Data();
    const uint32_t length = datagram->m_Length;
    const int32_t state = conn.m_Slot->GetState();
    if (state != kZnetSlotConnectedPending && state != kZnetSlotConnected && state != kZnetSlotAccepted)
        return;
    // The dispatcher let no datagram shorter than the user packet header through.
    ByteCursor header = ZnetFieldsAt(p, length, 2);
    const uint16_t packetId = header.U16BE();
    const uint16_t session = header.U16BE();
    if (!header.Ok())
        return;
    // Address and session are checked before any state changes, so a stray packet neither
    // completes the connection, nor moves the packet window, nor refreshes the last receive time.
    if (!ZnetSameAddress(datagram->m_Address, datagram->m_AddressLength, conn.m_Address,
                         conn.m_AddressLength))
    {
        DatagramLine("Warning: received user packet from another address than its connection's\n");
        return;
    }
    if (session != conn.m_RemoteSession)
    {
        DatagramLine("Warning: received user packet belongs to wrong session\n");
        return;
    }
    // An accepted slot completes on its peer's first packet, once that packet proved its session.
    if (state == kZnetSlotAccepted)
        CompleteConnection(conn, packetId);
    uint32_t lost = 0;
    if (conn.m_PacketWindow.Check(packetId, lost))
    {
        DatagramLine("Warning: Packet has been already received, connection {%d}\n", conn.m_Id);
        return;
    }
    conn.m_LostPackets += lost;
    conn.m_TotalLostPackets += lost;
    // Skipped packets count as expected but not received: with 2 newly lost, expected grows by 3
    // and received by 1.
    conn.m_ExpectedPackets += lost + 1;
    ++conn.m_PacketsReceived;
    conn.m_LastReceiveTime = m_Now;
    if (length > m_ReceiveSize + 6u)
    {
        DatagramLine("Warning: received not well-formed packet, connection {%d} will be closed\n", conn.m_Id);
        Close(conn);
        return;
    }
    uint32_t pos = kZnetMinUserPacketSize;
    if (!ReadPacketAcks(conn, p, length, pos))
        return;
    const uint8_t channelCount = conn.m_Config->m_ChannelCount;
    // Deliver raises this count for each event it hands on; the shared counter is then updated
    // once for the packet instead of once per message.
    m_Delivered = 0;
    while (pos < length)
        if (!ReceiveMessage(conn, datagram, channelCount, pos))
            return;
    m_Host.m_Counters.m_IncomingMessages.fetch_add(m_Delivered, std::memory_order_relaxed);
}
