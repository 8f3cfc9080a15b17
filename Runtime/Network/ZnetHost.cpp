// The script thread's half of a host: creation and destruction, and the message traffic of
// scripts (queueing with fragmentation, latest-only replacement and multicast; receive calls
// with connect and disconnect events, combined messages and reassembly).

#include "Runtime/Network/ZnetHost.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Network/ZnetWire.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>

namespace
{
// The ack mode alone decides the size. CheckConfig adds it to a fragment's own headers, so a
// larger ack mode leaves less room for fragment data.
uint16_t PacketHeaderSize(const CompiledConnectionConfig& config)
{
    return config.m_AckMode == 2 ? 16 : config.m_AckMode == 1 ? 12 : 6;
}

// Every configuration must fit the transport's blocks, and a fragment with its header must
// fit one packet: otherwise its messages could never leave.
bool CheckConfig(const CompiledConnectionConfig& config, uint32_t blockCapacity)
{
    if (config.m_PacketSize > blockCapacity)
    {
        ZnetLog(kLogModeError,
                "Packet size {%d} of a connection configuration is larger than the transport's maximum "
                "packet size "
                "{%u}",
                config.m_PacketSize, blockCapacity);
        return false;
    }
    for (uint8_t type : config.m_ChannelTypes)
    {
        const QosDescriptor qos = GetQosDescriptor(type);
        // With fragment size 500, a channel header of 5 and ack mode 2, the need is 500 + 10 + 16
        // = 526 bytes, so a packet size of 525 is refused and 526 passes.
        if ((qos.flags & kQosFlagFragmented) &&
            uint32_t(config.m_FragmentSize) + 2u * qos.headerSize + PacketHeaderSize(config) >
                config.m_PacketSize)
        {
            ZnetLog(kLogModeError, "Fragment size {%d} does not fit packet size {%d}", config.m_FragmentSize,
                    config.m_PacketSize);
            return false;
        }
    }
    return true;
}
} // namespace

// The random tag is stamped on the events this host makes for sending, and Receive drops incoming
// events that carry another tag. The topology is moved in first because the pool limits of both
// event buses are read from it.
ZnetHost::ZnetHost(ZnetTransportBuses& buses, ZnetTransportCounters& counters,
                   CompiledHostTopology&& topology)
    : m_Topology(std::move(topology)), m_Buses(buses), m_Counters(counters), m_Tag(ZnetRandom())
{
    m_ReceivedEvents.reset(
        new ZnetBus("ReceivedEventBus", ZnetBus::kEvents, 0, 40960, m_Topology.m_ReceivedPoolSize));
    m_SentEvents.reset(
        new ZnetBus("SentEventBus", ZnetBus::kEvents, 0, 40960, m_Topology.m_SentMessagePoolSize));
}

// Checks the topology before the socket is opened, so a bad configuration leaves nothing to undo.
// From the bind until the reactor is given the handle, each failing path has to close the handle
// itself. The result is null on those failures, otherwise a host the caller gives back through
// Destroy.
ZnetHost* ZnetHost::Create(ZnetTransportBuses& buses, ZnetTransportCounters& counters,
                           const HostTopology& topology, const char* address, uint16_t port)
{
    // Connection IDs are 16 bits wide, and slot 0 exists besides the ones scripts can send to:
    // 65534 connections and that slot make 65535, which still fits.
    if (uint32_t(topology.m_MaxDefaultConnections) + topology.m_SpecialConfigs.size() > 65534)
    {
        ZnetLog(kLogModeError, "A host cannot have more than 65534 connections");
        return nullptr;
    }
    CompiledHostTopology compiled = CompileHostTopology(topology);
    const uint32_t capacity = buses.m_Received.GetBlockCapacity();
    if (!CheckConfig(compiled.m_DefaultConfig, capacity))
        return nullptr;
    for (const CompiledConnectionConfig& special : compiled.m_SpecialConfigs)
        if (!CheckConfig(special, capacity))
            return nullptr;

    int family = 0;
    const int handle = BindUdpSocket(address, port, family);
    if (handle < 0)
    {
        ZnetLog(kLogModeError,
                "Cannot open socket on ip {%s} and port {%d}; check please your network, most probably port "
                "has been "
                "already occupied",
                address != nullptr ? address : "*", port);
        return nullptr;
    }

    ZnetHost* host = new (std::nothrow) ZnetHost(buses, counters, std::move(compiled));
    if (host == nullptr)
    {
        close(handle);
        return nullptr;
    }
    const uint16_t count = host->m_Topology.m_ConnectionCount;
    host->m_Slots = new (std::nothrow) ZnetConnectionSlot[count];
    host->m_Connections = new (std::nothrow) ZnetConnection[count];
    host->m_OutgoingQueues = new (std::nothrow) ZnetQueue[count];
    // One entry more than the channel total, here and for the channel states. The destructor walks
    // both arrays up to and including that extra entry, so the lengths and those loops must change
    // together.
    host->m_Channels = new (std::nothrow) ZnetChannel[host->m_Topology.m_ChannelCount + 1];
    host->m_ChannelStates = new (std::nothrow) ZnetChannelState[host->m_Topology.m_ChannelCount + 1];
    if (!host->m_Slots || !host->m_Connections || !host->m_OutgoingQueues || !host->m_Channels ||
        !host->m_ChannelStates)
    {
        // No reactor exists yet to take over the handle. Destroy then runs the destructor on a
        // half-built host, which is why the destructor tests the reactor and the arrays before it
        // walks them.
        close(handle);
        Destroy(host);
        return nullptr;
    }
    host->m_Family = family;
    host->m_Relay.Clear(host->m_Topology.m_DefaultConfig.m_MaxConnectionAttempt);
    // All connections share two flat channel arrays, and each gets a consecutive slice. If slot 0
    // has two channels and slot 1 has three, they start at 0 and 2, and slot 2 starts at 5.
    uint32_t channelOffset = 0;
    for (uint16_t i = 0; i < count; ++i)
    {
        // Slot and connection both keep the address of this configuration, so the compiled
        // topology has to stay in place and unchanged in size for the life of the host.
        const CompiledConnectionConfig& config =
            i == 0 ? host->m_Topology.m_DefaultConfig : host->m_Topology.ConfigFor(i);
        ZnetConnectionSlot& slot = host->m_Slots[i];
        slot.m_Id = i;
        slot.m_Config = &config;
        slot.m_Outgoing = &host->m_OutgoingQueues[i];
        slot.m_Channels = &host->m_Channels[channelOffset];
        ZnetConnection& conn = host->m_Connections[i];
        conn.m_Id = i;
        conn.m_Slot = &slot;
        conn.m_Config = &config;
        conn.m_Channels = &host->m_ChannelStates[channelOffset];
        for (uint8_t c = 0; c < config.m_ChannelCount; ++c)
        {
            const QosDescriptor qos = GetQosDescriptor(config.m_ChannelTypes[c]);
            ZnetChannel& channel = slot.m_Channels[c];
            channel.m_ChannelId = c;
            channel.m_Qos = qos;
            // Deliver picks reassembly by this pointer being set, so a channel without the
            // fragmented flag must keep it null. Reset also draws the first outgoing message ID.
            if (qos.flags & kQosFlagFragmented)
            {
                channel.m_Reassembly = new ZnetReassembly();
                channel.m_Reassembly->Reset();
            }
            ZnetChannelState& state = conn.m_Channels[c];
            state.m_ChannelId = c;
            state.m_Qos = qos;
            if ((qos.flags & kQosFlagReliable) && (qos.flags & kQosFlagSequenced))
                state.m_Ring = new ZnetOrderingRing();
        }
        channelOffset += config.m_ChannelCount;
    }
    // Comes after the wiring loop because the reactor receives the whole host and then resets each
    // connection, which by now has its slot, configuration and channel states.
    host->m_Reactor.reset(new ZnetHostReactor(*host, handle, family));
    for (uint16_t i = 0; i < count; ++i)
        host->m_Reactor->ResetConnection(host->m_Connections[i]);
    return host;
}

void ZnetHost::Destroy(ZnetHost* host)
{
    if (host == nullptr)
        return;
    delete host;
}

// Messages go back in stages: first what the connections hold for transfer, then the kept event
// and the received queue, then prepared multicast blocks, fragments and channel states. The
// reactor is needed for the first stage and is dropped only afterwards. The two event buses go
// last because the steps before them still return events.
ZnetHost::~ZnetHost()
{
    const uint16_t count = m_Topology.m_ConnectionCount;
    if (m_Reactor && m_Connections != nullptr)
        for (uint16_t i = 0; i < count; ++i)
            m_Reactor->ReleaseTransferState(m_Connections[i]);
    ZnetReleaseEvent(m_CurrentEvent);
    m_CurrentEvent = nullptr;
    while (ZnetEvent* event = m_ReceivedEvents->PopReady())
        ZnetReleaseEvent(event);
    for (uint8_t i = 0; i < m_MulticastCount; ++i)
        ZnetReleaseBlock(m_MulticastBlocks[i]);
    m_MulticastCount = 0;
    if (m_Channels != nullptr)
        for (uint32_t i = 0; i <= m_Topology.m_ChannelCount; ++i)
        {
            if (m_Channels[i].m_Reassembly != nullptr)
                m_Channels[i].m_Reassembly->ReleaseFragments();
            delete m_Channels[i].m_Reassembly;
        }
    if (m_ChannelStates != nullptr)
        for (uint32_t i = 0; i <= m_Topology.m_ChannelCount; ++i)
        {
            m_ChannelStates[i].Clear();
            delete m_ChannelStates[i].m_Ring;
        }
    m_Reactor.reset();
    delete[] m_Channels;
    delete[] m_ChannelStates;
    delete[] m_Connections;
    delete[] m_Slots;
    delete[] m_OutgoingQueues;
    m_ReceivedEvents.reset();
    m_SentEvents.reset();
}

// The count goes up before the push. The worker may take the event at once, and with the opposite
// order its decrement could bring the count below zero for a moment.
bool ZnetHost::QueueMessage(ZnetConnectionSlot& slot, ZnetChannel&, ZnetEvent* event)
{
    slot.m_OutgoingCount.fetch_add(1, std::memory_order_acq_rel);
    slot.m_Outgoing->Push(event);
    return true;
}

// Copies the payload into a pooled block and wraps it in an event stamped for this connection and
// channel. It queues nothing, so the caller owns the result. When a block or an event cannot be
// had, it sets the resources error and returns null with nothing left taken.
ZnetEvent* ZnetHost::MakeMessage(uint16_t connectionId, uint8_t channelId, uint8_t headerSize,
                                 const uint8_t* bytes, uint16_t length, uint8_t& error, int failureMode)
{
    ZnetBlock* block = m_Buses.m_SentMessages.TakeBlock();
    if (block == nullptr || uint32_t(length) + headerSize > block->m_Capacity)
    {
        ZnetReleaseBlock(block);
        ZnetLog(failureMode, "No memory to allocate message with len {%d} ", length);
        error = kZnetErrResources;
        return nullptr;
    }
    ZnetEvent* event = m_SentEvents->TakeEvent();
    if (event == nullptr)
    {
        ZnetReleaseBlock(block);
        ZnetLog(kLogModeLog, "No free outgoing events for connectionId {%d}, channelId {%d}", connectionId,
                channelId);
        error = kZnetErrResources;
        return nullptr;
    }
    // The front of the block stays free for the channel header, which is not written here, yet the
    // length includes it: 100 payload bytes behind a header of 3 give a length of 103.
    memcpy(block->Data() + headerSize, bytes, length);
    block->m_Length = uint16_t(length + headerSize);
    event->m_Block = block;
    event->m_Data = block->Data();
    event->m_Length = block->m_Length;
    event->m_HostTag = m_Tag;
    event->m_HostId = m_Id;
    event->m_ConnectionId = connectionId;
    event->m_ChannelId = channelId;
    return event;
}

// Takes one of three ways, chosen by the channel's flags: one queued event, a replaceable latest
// message, or a run of fragments. The error code is written only when the call fails, and the
// outgoing counter rises by one per message however many fragments it needs.
bool ZnetHost::Send(uint16_t connectionId, uint8_t channelId, const uint8_t* buffer, uint16_t length,
                    uint8_t& error)
{
    if (buffer == nullptr)
    {
        ZnetLog(kLogModeError, "Data buffer is not initialized");
        error = kZnetErrRequest;
        return false;
    }
    if (connectionId < 1 || connectionId >= GetConnectionCount())
    {
        error = kZnetErrConnection;
        return false;
    }
    ZnetConnectionSlot& slot = m_Slots[connectionId];
    const CompiledConnectionConfig& config = *slot.m_Config;
    if (channelId >= config.m_ChannelCount)
    {
        ZnetLog(kLogModeError, "Wrong channelId {%d} for connectionId {%d}", channelId, connectionId);
        error = kZnetErrChannel;
        return false;
    }
    // Between StartSendMulticast and FinishSendMulticast ordinary sends are refused, and so are
    // Receive calls.
    if (HasMulticastSet())
    {
        ZnetLog(kLogModeError, "Broadcast or group sending have not finished yet");
        error = kZnetErrRequest;
        return false;
    }
    if (slot.GetState() != kZnetSlotConnected)
    {
        ZnetLog(kLogModeWarning, "Attempt to send to not connected connection {%d}", connectionId);
        error = kZnetErrConnection;
        return false;
    }
    // Only the script thread queues here while the worker takes events away, so the count can fall
    // but not rise between this test and the push, and the limit holds.
    if (slot.m_OutgoingCount.load() >= int32_t(config.m_MaxSentMessageQueueSize))
    {
        ZnetLog(kLogModeWarning, "no free events for message");
        error = kZnetErrResources;
        return false;
    }
    ZnetChannel& channel = slot.m_Channels[channelId];
    const QosDescriptor qos = channel.m_Qos;
    if (!(qos.flags & kQosFlagFragmented))
    {
        const int maxLength = int(config.m_PacketSize) - kZnetMinPacketSize;
        if (int(length) > maxLength)
        {
            ZnetLog(
                kLogModeWarning,
                "Channel {%d} for connection {%d} does not support fragmented messages; MTU: {%d}, message "
                "length: {%d}, max length {%d} ",
                channelId, connectionId, config.m_PacketSize, length, maxLength);
            error = kZnetErrTooLong;
            return false;
        }
        ZnetEvent* event =
            MakeMessage(connectionId, channelId, qos.headerSize, buffer, length, error, kLogModeError);
        if (event == nullptr)
            return false;
        // The message itself waits in the latest slot, and the queue only carries an event without
        // a block that marks its place. If an older message is still in the slot, its placeholder
        // is still waiting too, so the older one is released and no second placeholder is queued.
        // Three quick sends thus leave one placeholder and the third message.
        if (qos.flags & kQosFlagLatestOnly)
        {
            ZnetEvent* older =
                m_Connections[connectionId].m_Channels[channelId].m_OutgoingLatest.exchange(event);
            if (older != nullptr)
                ZnetReleaseEvent(older);
            else
            {
                ZnetEvent* placeholder = m_SentEvents->TakeEvent();
                if (placeholder != nullptr)
                {
                    placeholder->m_HostTag = m_Tag;
                    placeholder->m_HostId = m_Id;
                    placeholder->m_ConnectionId = connectionId;
                    placeholder->m_ChannelId = channelId;
                    QueueMessage(slot, channel, placeholder);
                }
            }
        }
        else
            QueueMessage(slot, channel, event);
        ++m_Counters.m_OutgoingMessages;
        return true;
    }

    const uint32_t fragmentSize = config.m_FragmentSize == 0 ? 1 : config.m_FragmentSize;
    // Rounds up: 2500 bytes at fragment size 1000 give 3 fragments. A configured size of 0 was
    // raised to 1 above, which keeps the division defined.
    const uint32_t n = (uint32_t(length) + fragmentSize - 1) / fragmentSize;
    // The queue must have room for the whole run, since the receiver can do nothing with part of a
    // message. The first test also guards the two fixed arrays below.
    if (n > kZnetMaxFragments ||
        slot.m_OutgoingCount.load() + int32_t(n) > int32_t(config.m_MaxSentMessageQueueSize) ||
        n > m_SentEvents->GetLimit())
    {
        ZnetLog(kLogModeWarning, "no free events for long message");
        error = kZnetErrResources;
        return false;
    }
    ZnetBlock* blocks[kZnetMaxFragments];
    ZnetEvent* events[kZnetMaxFragments];
    // All blocks and events are collected before the message ID advances or anything is queued, so
    // running out halfway leaves neither a gap in the IDs nor a partial message.
    for (uint32_t i = 0; i < n; ++i)
    {
        blocks[i] = m_Buses.m_SentMessages.TakeBlock();
        events[i] = blocks[i] != nullptr ? m_SentEvents->TakeEvent() : nullptr;
        if (blocks[i] == nullptr || events[i] == nullptr)
        {
            // The loop includes i itself, because its block may have been taken although its event
            // was not.
            for (uint32_t k = 0; k <= i; ++k)
            {
                ZnetReleaseBlock(blocks[k]);
                ZnetRecycleEvent(events[k]);
            }
            ZnetLog(kLogModeWarning, "no free memory for long message");
            error = kZnetErrTooLong;
            return false;
        }
    }
    ZnetReassembly& reassembly = *channel.m_Reassembly;
    // The ID after 255 is 1, because the receiving side uses 0 for having no message in progress.
    if (++reassembly.m_OutgoingId == 0)
        reassembly.m_OutgoingId = 1;
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t offset = i * fragmentSize;
        // The last fragment carries the rest: with 2500 bytes and size 1000 the chunks are 1000,
        // 1000 and 500, at offsets 0, 1000 and 2000.
        const uint32_t chunk = length - offset < fragmentSize ? length - offset : fragmentSize;
        ZnetBlock* block = blocks[i];
        memcpy(block->Data() + qos.headerSize, buffer + offset, chunk);
        block->m_Length = uint16_t(chunk + qos.headerSize);
        ZnetEvent* event = events[i];
        event->m_Block = block;
        event->m_Data = block->Data();
        event->m_Length = block->m_Length;
        event->m_FragmentId = reassembly.m_OutgoingId;
        event->m_FragmentIndex = uint8_t(i);
        event->m_FragmentCount = uint8_t(n);
        event->m_HostTag = m_Tag;
        event->m_HostId = m_Id;
        event->m_ConnectionId = connectionId;
        event->m_ChannelId = channelId;
        QueueMessage(slot, channel, event);
    }
    ++m_Counters.m_OutgoingMessages;
    return true;
}

// Splits the payload once, by the default configuration, into blocks that leave room for the
// channel header. SendMulticast then copies this set for each target connection, and
// FinishSendMulticast has to close it before other sends or receives are accepted.
bool ZnetHost::StartSendMulticast(uint8_t channelId, const uint8_t* buffer, uint16_t length, uint8_t& error)
{
    if (HasMulticastSet())
    {
        ZnetLog(kLogModeError, "Previous multicast sending has not finished yet");
        error = kZnetErrRequest;
        return false;
    }
    const CompiledConnectionConfig& config = m_Topology.m_DefaultConfig;
    if (channelId >= config.m_ChannelCount)
    {
        ZnetLog(kLogModeError, "Channel not exist");
        error = kZnetErrChannel;
        return false;
    }
    if (buffer == nullptr)
    {
        ZnetLog(kLogModeError, "Data buffer is not initialized");
        error = kZnetErrRequest;
        return false;
    }
    const QosDescriptor qos = GetQosDescriptor(config.m_ChannelTypes[channelId]);
    const int maxLength = int(config.m_PacketSize) - kZnetMinPacketSize;
    const uint32_t fragmentSize = config.m_FragmentSize == 0 ? 1 : config.m_FragmentSize;
    // At fragment size 1000 the limit of 32 blocks allows 32000 bytes. A channel without fragments
    // uses one block and is bounded by the packet size instead.
    const uint32_t n =
        (qos.flags & kQosFlagFragmented) ? (uint32_t(length) + fragmentSize - 1) / fragmentSize : 1;
    // The prepared set holds 32 blocks: a message needing more is refused as too long.
    if ((!(qos.flags & kQosFlagFragmented) && int(length) > maxLength) || n > 32)
    {
        ZnetLog(kLogModeError,
                "Multicast message is too long, maximum message length should be less then {%d}",
                (qos.flags & kQosFlagFragmented) ? int(32 * fragmentSize) : maxLength);
        error = kZnetErrTooLong;
        return false;
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        ZnetBlock* block = m_Buses.m_SentMessages.TakeBlock();
        if (block == nullptr)
        {
            // The set's count has not been raised yet, so this return leaves no open set, and the
            // next start overwrites the block pointers.
            for (uint32_t k = 0; k < i; ++k)
                ZnetReleaseBlock(m_MulticastBlocks[k]);
            if (qos.flags & kQosFlagFragmented)
                ZnetLog(kLogModeWarning, "no free memory for long message");
            else
                ZnetLog(kLogModeWarning, "No memory to allocate message with len {%d} ", length);
            error = kZnetErrResources;
            return false;
        }
        const uint32_t offset = i * fragmentSize;
        const uint32_t chunk = (qos.flags & kQosFlagFragmented)
                                   ? (length - offset < fragmentSize ? length - offset : fragmentSize)
                                   : length;
        memcpy(block->Data() + qos.headerSize, buffer + offset, chunk);
        block->m_Length = uint16_t(chunk + qos.headerSize);
        m_MulticastBlocks[i] = block;
    }
    m_MulticastCount = uint8_t(n);
    m_MulticastChannel = channelId;
    return true;
}

bool ZnetHost::SendMulticast(uint16_t connectionId, uint8_t& error)
{
    // The set was cut and given its header space by the default configuration, while the lowest
    // IDs may use special ones. With three special configurations, IDs 0 to 3 are refused and 4 is
    // the first accepted.
    if (connectionId <= m_Topology.m_SpecialConfigCount)
    {
        ZnetLog(kLogModeWarning, "Only default connection can be used for multicast or broadcast sending");
        error = kZnetErrConnection;
        return false;
    }
    if (connectionId >= GetConnectionCount())
    {
        ZnetLog(kLogModeWarning, "Connection Id is too large");
        error = kZnetErrConnection;
        return false;
    }
    if (!HasMulticastSet())
    {
        ZnetLog(kLogModeError, "No multicast/brodacst messages were initialized");
        error = kZnetErrRequest;
        return false;
    }
    ZnetConnectionSlot& slot = m_Slots[connectionId];
    if (slot.GetState() != kZnetSlotConnected)
    {
        ZnetLog(kLogModeWarning, "Attempt to send to not connected connection");
        error = kZnetErrConnection;
        return false;
    }
    const CompiledConnectionConfig& config = *slot.m_Config;
    ZnetChannel& channel = slot.m_Channels[m_MulticastChannel];
    const QosDescriptor qos = channel.m_Qos;
    // Counts the whole set against the limit, so a connection gets either all fragments or none.
    if (slot.m_OutgoingCount.load() + m_MulticastCount > int32_t(config.m_MaxSentMessageQueueSize))
    {
        ZnetLog(kLogModeLog, (qos.flags & kQosFlagFragmented) ? "no free events for long message"
                                                              : "no free events for message");
        error = kZnetErrResources;
        return false;
    }
    // Each connection frames its own copy: a reliable message keeps its own ID and sequence
    // number for its resends.
    ZnetEvent* events[32];
    for (uint8_t i = 0; i < m_MulticastCount; ++i)
    {
        const ZnetBlock* prepared = m_MulticastBlocks[i];
        // Only the payload is copied, from behind the prepared header space, and MakeMessage adds
        // that space again. Nothing is queued until all copies exist, so a failure only has to
        // release the earlier ones.
        events[i] =
            MakeMessage(connectionId, m_MulticastChannel, qos.headerSize, prepared->Data() + qos.headerSize,
                        uint16_t(prepared->m_Length - qos.headerSize), error, kLogModeWarning);
        if (events[i] == nullptr)
        {
            for (uint8_t k = 0; k < i; ++k)
                ZnetReleaseEvent(events[k]);
            return false;
        }
    }
    if (qos.flags & kQosFlagFragmented)
    {
        // The message ID comes from this connection's own channel, so the same multicast can carry
        // different IDs on different connections.
        ZnetReassembly& reassembly = *channel.m_Reassembly;
        if (++reassembly.m_OutgoingId == 0)
            reassembly.m_OutgoingId = 1;
        for (uint8_t i = 0; i < m_MulticastCount; ++i)
        {
            events[i]->m_FragmentId = reassembly.m_OutgoingId;
            events[i]->m_FragmentIndex = i;
            events[i]->m_FragmentCount = m_MulticastCount;
            QueueMessage(slot, channel, events[i]);
        }
    }
    else if (qos.flags & kQosFlagLatestOnly)
    {
        // Same replacement as in Send. A set on a channel without fragments has exactly one block,
        // so the first event is the whole message.
        ZnetEvent* older =
            m_Connections[connectionId].m_Channels[m_MulticastChannel].m_OutgoingLatest.exchange(events[0]);
        if (older != nullptr)
            ZnetReleaseEvent(older);
        else if (ZnetEvent* placeholder = m_SentEvents->TakeEvent())
        {
            placeholder->m_HostTag = m_Tag;
            placeholder->m_HostId = m_Id;
            placeholder->m_ConnectionId = connectionId;
            placeholder->m_ChannelId = m_MulticastChannel;
            QueueMessage(slot, channel, placeholder);
        }
    }
    else
        QueueMessage(slot, channel, events[0]);
    ++m_Counters.m_OutgoingMessages;
    return true;
}

// Gives back only the prepared blocks. Each connection got its own copy, so the set can be closed
// while the worker still has those copies queued.
bool ZnetHost::FinishSendMulticast(uint8_t& error)
{
    if (!HasMulticastSet())
    {
        ZnetLog(kLogModeError, "No Multicast operation was invoked");
        error = kZnetErrRequest;
        return false;
    }
    for (uint8_t i = 0; i < m_MulticastCount; ++i)
    {
        ZnetReleaseBlock(m_MulticastBlocks[i]);
        m_MulticastBlocks[i] = nullptr;
    }
    m_MulticastCount = 0;
    return true;
}

// Drops half-received messages and draws new outgoing message IDs. It runs when a disconnect is
// reported, before the slot becomes free for another connection.
void ZnetHost::ClearChannels(uint16_t connectionId)
{
    ZnetConnectionSlot& slot = m_Slots[connectionId];
    for (uint8_t c = 0; c < slot.m_Config->m_ChannelCount; ++c)
        if (slot.m_Channels[c].m_Reassembly != nullptr)
            slot.m_Channels[c].m_Reassembly->Reset();
}

// A buffer that is missing or too small is not a lost message. With 1200 bytes and a buffer of
// 1024 the call reports size 1200 and the too-long error, keeps the event as current and leaves
// both output IDs untouched, so the script can call again with more room. With release false the
// event also stays current after a good copy, because more combined parts follow.
int32_t ZnetHost::CopyOut(ZnetEvent* event, const uint8_t* bytes, uint16_t length, int32_t& connectionId,
                          int32_t& channelId, uint8_t* buffer, int32_t bufferSize, int32_t& receivedSize,
                          uint8_t& error, bool release)
{
    receivedSize = length;
    if (buffer == nullptr || bufferSize < int32_t(length))
    {
        error = kZnetErrTooLong;
        m_CurrentEvent = event;
        return kZnetReceiveData;
    }
    memcpy(buffer, bytes, length);
    connectionId = event->m_ConnectionId;
    channelId = event->m_ChannelId;
    if (release)
    {
        ZnetReleaseEvent(event);
        m_CurrentEvent = nullptr;
        m_CombinedOffset = 0;
    }
    else
        m_CurrentEvent = event;
    return kZnetReceiveData;
}

// Hands out one part per call from an event that packs several messages, each behind its length.
// In a 7-byte event with one-byte prefixes holding parts of 3 and 2 bytes, the first call sees 1 +
// 3 of 7 and moves the offset to 4. The second sees 1 + 2 of 3, which marks the last part and
// releases the event.
int32_t ZnetHost::NextCombined(ZnetEvent* event, int32_t& connectionId, int32_t& channelId, uint8_t* buffer,
                               int32_t bufferSize, int32_t& receivedSize, uint8_t& error)
{
    const ZnetConnectionSlot& slot = m_Slots[event->m_ConnectionId];
    // The prefix width follows from the configured maximum rather than from the data, so both ends
    // must be configured alike to read the same lengths.
    const uint32_t prefix = slot.m_Config->m_MaxCombinedReliableMessageSize < 256 ? 1 : 2;
    const uint32_t remaining = event->m_Length - m_CombinedOffset;
    const uint8_t* at = event->m_Data + m_CombinedOffset;
    ByteCursor combined(at, remaining);
    const uint32_t length = prefix == 1 ? combined.U8() : combined.U16BE();
    // The reader's state is tested first, since the subtraction would wrap if fewer bytes than the
    // prefix remained. A length beyond the event ends it, and its remaining parts are dropped.
    if (!combined.Ok() || length > remaining - prefix)
    {
        ZnetReleaseEvent(event);
        m_CurrentEvent = nullptr;
        m_CombinedOffset = 0;
        return kZnetReceiveNothing;
    }
    const bool last = prefix + length == remaining;
    const int32_t result = CopyOut(event, at + prefix, uint16_t(length), connectionId, channelId, buffer,
                                   bufferSize, receivedSize, error, last);
    // The offset stays put after a refused copy, so the next call offers the same part again.
    if (error == kZnetErrTooLong)
        return result;
    if (!last)
        m_CombinedOffset = uint16_t(m_CombinedOffset + prefix + length);
    return result;
}

// Collects fragments by index until the announced count is reached, then copies the message out in
// one piece. Until then it reports nothing, which makes Receive go on to the next event.
int32_t ZnetHost::Reassemble(ZnetEvent* event, int32_t& connectionId, int32_t& channelId, uint8_t* buffer,
                             int32_t bufferSize, int32_t& receivedSize, uint8_t& error)
{
    ZnetChannel& channel = m_Slots[event->m_ConnectionId].m_Channels[event->m_ChannelId];
    ZnetReassembly& r = *channel.m_Reassembly;
    // The kept event means that all fragments are already stored and only the buffer was too small
    // last time. Receive serves the kept event before it pops others, so no further fragment can
    // alter the record in between.
    if (event != m_CurrentEvent)
    {
        const uint8_t f = event->m_FragmentId, i = event->m_FragmentIndex, c = event->m_FragmentCount;
        // Keeps the index inside the array and below the announced count, which also rejects a
        // count of 0.
        if (i >= kZnetMaxFragments || i >= c)
        {
            ZnetReleaseEvent(event);
            return kZnetReceiveNothing;
        }
        // One message is collected at a time. If message 7 has two of three fragments when the
        // first of message 8 arrives, those two are released and 7 is given up.
        if (r.m_IncomingId == 0 || ZnetSequenceNewer8(f, r.m_IncomingId))
        {
            r.ReleaseFragments();
            r.m_IncomingId = f;
            r.m_Expected = c;
            r.m_Received = 0;
        }
        else if (f != r.m_IncomingId || r.m_Fragments[i].block != nullptr || c != r.m_Expected)
        {
            // An older message, a repeated fragment, or a count that contradicts the first one.
            ZnetReleaseEvent(event);
            return kZnetReceiveNothing;
        }
        // The block passes from the event to the fragment table. Clearing the event's pointer
        // below keeps the event from holding a block that the table will release.
        r.m_Fragments[i] = ZnetReassembly::Entry{event->m_Block, event->m_Data, event->m_Length};
        ++r.m_Received;
        event->m_Block = nullptr;
        if (r.m_Received < r.m_Expected)
        {
            ZnetRecycleEvent(event);
            return kZnetReceiveNothing;
        }
        // The event stays as the handle of the complete message until it is copied out.
    }
    uint32_t size = 0;
    for (uint8_t k = 0; k < r.m_Expected; ++k)
        size += r.m_Fragments[k].length;
    receivedSize = int32_t(size);
    if (buffer == nullptr || bufferSize < int32_t(size))
    {
        error = kZnetErrTooLong;
        m_CurrentEvent = event;
        return kZnetReceiveData;
    }
    uint32_t offset = 0;
    // Copying by index restores the order even if the fragments arrived as 2, 0, 1.
    for (uint8_t k = 0; k < r.m_Expected; ++k)
    {
        memcpy(buffer + offset, r.m_Fragments[k].data, r.m_Fragments[k].length);
        offset += r.m_Fragments[k].length;
    }
    r.ReleaseFragments();
    r.m_IncomingId = 0;
    connectionId = event->m_ConnectionId;
    channelId = event->m_ChannelId;
    m_CurrentEvent = nullptr;
    ZnetRecycleEvent(event);
    return kZnetReceiveData;
}

// Takes over the event and turns it into at most one result. A return of nothing means the event
// was used up or stored without anything to show, and Receive continues. A result may leave the
// event as current, for a retry, for further combined parts or for a broadcast.
int32_t ZnetHost::Deliver(ZnetEvent* event, int32_t& connectionId, int32_t& channelId, uint8_t* buffer,
                          int32_t bufferSize, int32_t& receivedSize, uint8_t& error)
{
    const bool kept = event == m_CurrentEvent;
    if (event->m_ConnectionId == 0)
    {
        // A broadcast stays current so that its content remains available after this return. The
        // next accepted Receive call releases it.
        m_CurrentEvent = event;
        return kZnetReceiveBroadcast;
    }
    if (event->m_ConnectionId >= GetConnectionCount())
    {
        ZnetReleaseEvent(event);
        m_CurrentEvent = nullptr;
        return kZnetReceiveNothing;
    }
    ZnetConnectionSlot& slot = m_Slots[event->m_ConnectionId];
    if (event->m_ChannelId == kZnetEventChannel)
    {
        // The ID is read out first because the event goes back to its pool on the next line.
        const uint16_t id = event->m_ConnectionId;
        ZnetRecycleEvent(event);
        m_CurrentEvent = nullptr;
        // The slot state decides what is reported, not the event. If the connection was lost
        // before the script saw its connect event, this change fails and that event reports the
        // disconnect. The later disconnect event then finds the slot free and yields nothing.
        if (slot.Change(kZnetSlotConnectedPending, kZnetSlotConnected))
        {
            connectionId = id;
            channelId = 0;
            return kZnetReceiveConnect;
        }
        if (slot.GetState() == kZnetSlotDisconnected)
        {
            ClearChannels(id);
            error = slot.m_Error;
            slot.m_Error = 0;
            // Freeing the slot comes after the channels and the error code are cleaned, because
            // from here on it can be used for a new connection.
            slot.SetState(kZnetSlotFree);
            connectionId = id;
            return kZnetReceiveDisconnect;
        }
        return kZnetReceiveNothing;
    }
    ZnetChannel& channel = slot.m_Channels[event->m_ChannelId];
    if (channel.m_Qos.flags & kQosFlagLatestOnly)
    {
        ZnetChannelState& state = m_Connections[event->m_ConnectionId].m_Channels[event->m_ChannelId];
        // An event without a block is a placeholder for whatever the latest slot holds now. A
        // message kept after a too-small buffer is also replaced if a newer one has arrived, so a
        // retry may need a different size than the one reported before. The placeholder of that
        // newer message later finds the slot empty and yields nothing.
        if (event->m_Block == nullptr || kept)
        {
            ZnetEvent* newer = state.m_ReceivedLatest.exchange(nullptr);
            if (newer != nullptr)
            {
                ZnetReleaseEvent(event);
                event = newer;
            }
            else if (event->m_Block == nullptr)
            {
                ZnetRecycleEvent(event);
                m_CurrentEvent = nullptr;
                return kZnetReceiveNothing;
            }
        }
    }
    if (event->m_Combined)
        return NextCombined(event, connectionId, channelId, buffer, bufferSize, receivedSize, error);
    if (channel.m_Reassembly != nullptr)
        return Reassemble(event, connectionId, channelId, buffer, bufferSize, receivedSize, error);
    return CopyOut(event, event->m_Data, event->m_Length, connectionId, channelId, buffer, bufferSize,
                   receivedSize, error, true);
}

// Serves the kept event first and then pops queued events until one gives a result or the queue is
// empty.
int32_t ZnetHost::Receive(int32_t& connectionId, int32_t& channelId, uint8_t* buffer, int32_t bufferSize,
                          int32_t& receivedSize, uint8_t& error)
{
    // A too-long code left over from an earlier call would look to NextCombined like a refused
    // copy, and it would not move on to the next part.
    if (error != 0)
    {
        ZnetLog(kLogModeWarning, "Before call Receive function, error should be set to OK");
        error = 0;
    }
    receivedSize = 0;
    if (HasMulticastSet())
    {
        ZnetLog(kLogModeError, "Previous multicast sending has not finished yet");
        error = kZnetErrRequest;
        return kZnetReceiveNothing;
    }
    if (ZnetEvent* current = m_CurrentEvent)
    {
        // A broadcast is reported once, so it is released here instead of being delivered again.
        if (current->m_HostTag != m_Tag || current->m_ConnectionId == 0)
        {
            ZnetReleaseEvent(current);
            m_CurrentEvent = nullptr;
        }
        else
        {
            const int32_t result =
                Deliver(current, connectionId, channelId, buffer, bufferSize, receivedSize, error);
            if (result != kZnetReceiveNothing)
                return result;
        }
    }
    for (;;)
    {
        ZnetEvent* event = m_ReceivedEvents->PopReady();
        if (event == nullptr)
            return kZnetReceiveNothing;
        // Counted down before the tag is compared, so broadcasts that are thrown away leave the
        // count as well.
        if (event->m_ConnectionId == 0)
            m_PendingBroadcasts.fetch_sub(1, std::memory_order_acq_rel);
        if (event->m_HostTag != m_Tag)
        {
            ZnetReleaseEvent(event);
            continue;
        }
        // Placeholders without a message and early fragments do not end the call: with three
        // fragments of one message queued, a single Receive pops all three and returns at the
        // last.
        const int32_t result =
            Deliver(event, connectionId, channelId, buffer, bufferSize, receivedSize, error);
        if (result != kZnetReceiveNothing)
            return result;
    }
}
