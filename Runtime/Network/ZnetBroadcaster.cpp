// Broadcast discovery: the sender's packet and passes, and the receiving side of a host (the
// credentials check on the worker, the kept broadcast on the script thread).

#include "Runtime/Network/ZnetBroadcaster.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Network/ZnetHost.h"
#include "Runtime/Network/ZnetWire.h"

#include <algorithm>
#include <cstring>
#include <netinet/in.h>

ZnetBroadcaster::ZnetBroadcaster(const uint32_t* addresses, int32_t count)
{
    // The count is clamped to the 16 entries of m_Addresses: 20 keeps the first 16, and -1 becomes
    // 0. With 0 the copy is skipped, so the pointer is not read.
    m_AddressCount = count < 0 ? 0 : count > 16 ? 16 : count;
    if (m_AddressCount > 0)
        memcpy(m_Addresses, addresses, sizeof(uint32_t) * size_t(m_AddressCount));
}

void ZnetBroadcaster::Start(uint16_t destinationPort, uint16_t hostPort, uint32_t key, uint32_t version,
                            uint32_t subversion, const uint8_t* payload, uint16_t length, uint32_t interval,
                            uint32_t now)
{
    // A null payload overrides the caller's length, so the packet size and the copy below agree on
    // an empty payload.
    if (payload == nullptr)
        length = 0;
    m_Port = destinationPort;
    // Counting from the start delays the first packet by a full interval: started at 1000 with an
    // interval of 500, no pass sends before 1500.
    m_LastSend = now;
    m_Interval = interval;
    m_PacketLength = uint16_t(length + kZnetBroadcastHeaderSize);
    // The zero fill matters beyond the payload: bytes 9 to 40, between key and version, are not
    // written below, and HandleBroadcast rejects a packet in which they are not zero.
    m_Packet.assign(m_PacketLength, 0);
    uint8_t* p = m_Packet.data();
    p[2] = kZnetBroadcast;
    ZnetPut16(p + 3, hostPort);
    ZnetPut32(p + 5, key);
    ZnetPut32(p + 41, version);
    ZnetPut32(p + 45, subversion);
    if (length > 0)
        memcpy(p + kZnetBroadcastHeaderSize, payload, length);
    // Set last, because the worker reads the packet, port and interval once it sees this value;
    // the atomic store makes the earlier writes visible to it.
    m_Flag.store(kZnetBroadcastRunning);
}

void ZnetBroadcaster::RequestStop()
{
    int32_t running = kZnetBroadcastRunning;
    // Only a running broadcaster changes state. A stopped one stays at 0, and a repeated request
    // leaves 2 in place.
    m_Flag.compare_exchange_strong(running, kZnetBroadcastStopRequested);
}

void ZnetBroadcaster::Pass(uint32_t now)
{
    if (m_AddressCount <= 0)
        return;
    int32_t flag = m_Flag.load();
    if (flag == kZnetBroadcastStopRequested)
    {
        // This store hands the fields back to the script thread, which may call Start again right
        // away, so the pass returns without touching them.
        m_Flag.store(kZnetBroadcastStopped);
        return;
    }
    if (flag != kZnetBroadcastRunning || ZnetTimeAfter(m_LastSend + m_Interval, now))
        return;
    for (int32_t i = 0; i < m_AddressCount; ++i)
    {
        sockaddr_in destination{};
        destination.sin_family = AF_INET;
        destination.sin_port = htons(m_Port);
        destination.sin_addr.s_addr = m_Addresses[i];
        // The result is not looked at, so an address that fails does not keep the packet from the
        // remaining ones.
        m_Socket.SendTo(m_Packet.data(), m_PacketLength, &destination, sizeof(destination));
    }
    // The next deadline counts from this pass, not from the missed deadline: due at 1500 but sent
    // at 1530, an interval of 500 leads to 2030, with no burst to catch up.
    m_LastSend = now;
}

// ---- Reception ----

void ZnetHostReactor::HandleBroadcast(ZnetBlock* datagram)
{
    const uint16_t length = datagram->m_Length;
    // Discovery is for the hosts that asked for it: the others do not spend events on strangers'
    // datagrams (a game on the same network broadcasting to this port is no fault either).
    if (!m_Host.m_BroadcastListening.load(std::memory_order_acquire) || length < kZnetBroadcastHeaderSize)
        return;
    // The port, the key and its 32 zero bytes, the version and the subversion.
    ByteCursor fields = ZnetFieldsAt(datagram->Data(), length, 3);
    // The reads must follow the layout written by Start: port at 3, key at 5, zeros at 9, version
    // at 41, subversion at 45.
    const uint16_t port = fields.U16BE();
    const uint32_t key = fields.U32BE();
    const uint8_t* keyBlock = fields.Bytes(32);
    const uint32_t version = fields.U32BE();
    const uint32_t subversion = fields.U32BE();
    // Tested before keyBlock is dereferenced, since the fields count only if all reads fitted the
    // datagram.
    if (!fields.Ok())
        return;
    bool zeros = true;
    for (int i = 0; i < 32; ++i)
        zeros = zeros && keyBlock[i] == 0;
    // Relaxed loads are enough when listening is first switched on: the acquire load of
    // m_BroadcastListening above pairs with the release store that follows the credentials.
    if (!zeros || key != m_Host.m_BroadcastKey.load(std::memory_order_relaxed) ||
        version != m_Host.m_BroadcastVersion.load(std::memory_order_relaxed) ||
        subversion != m_Host.m_BroadcastSubversion.load(std::memory_order_relaxed))
    {
        DatagramLine("incoming broadcast packet has wrong credentials");
        return;
    }
    if (m_Host.m_PendingBroadcasts.load(std::memory_order_acquire) >= m_Host.MaxPendingBroadcasts())
    {
        DatagramLine("Log: incoming broadcast dropped, %d discovery messages wait for the game already\n",
                     m_Host.MaxPendingBroadcasts());
        return;
    }
    ZnetEvent* event = TakeReceivedEvent(false);
    if (event == nullptr)
        return;
    // Raised only once an event is in hand, so the early returns above leave the count unchanged.
    m_Host.m_PendingBroadcasts.fetch_add(1, std::memory_order_acq_rel);
    // The sender is reached at the port it advertises, not the one it broadcast from.
    ZnetSetAddressPort(datagram->m_Address, datagram->m_AddressLength, port);
    // The event points into the datagram's buffer instead of copying the payload, so it needs its
    // own reference to the block.
    datagram->Retain();
    event->m_Block = datagram;
    event->m_Data = datagram->Data() + kZnetBroadcastHeaderSize;
    event->m_Length = uint16_t(length - kZnetBroadcastHeaderSize);
    event->m_HostTag = m_Host.m_Tag;
    event->m_HostId = m_Host.m_Id;
    // Connection 0 marks a discovery message, as real connection IDs start at 1; KeptBroadcast
    // tests for it.
    event->m_ConnectionId = 0;
    event->m_ChannelId = kZnetEventChannel;
    Deliver(event);
}

void ZnetHost::SetBroadcastCredentials(uint32_t key, uint32_t version, uint32_t subversion)
{
    m_BroadcastKey.store(key, std::memory_order_relaxed);
    m_BroadcastVersion.store(version, std::memory_order_relaxed);
    m_BroadcastSubversion.store(subversion, std::memory_order_relaxed);
    // Stored last with release order, so a worker that sees listening switched on also sees the
    // credentials above.
    m_BroadcastListening.store(true, std::memory_order_release);
}

int32_t ZnetHost::MaxPendingBroadcasts() const
{
    // A few for a network with several games, never more than a quarter of the host's events.
    constexpr int32_t kMost = 16;
    const int32_t quarter = int32_t(m_ReceivedEvents->GetLimit() / 4);
    // A limit of 1024 events gives 16, a limit of 40 gives 10, and a limit of 3 gives a quarter of
    // 0, raised to 1 so that discovery still works.
    return std::max(1, std::min(kMost, quarter));
}

const ZnetEvent* ZnetHost::KeptBroadcast(uint8_t& error) const
{
    error = 0;
    // No current event, an event of a real connection and an event without a datagram all end in
    // the same error.
    if (m_CurrentEvent == nullptr || m_CurrentEvent->m_ConnectionId != 0 ||
        m_CurrentEvent->m_Block == nullptr)
    {
        ZnetLog(kLogModeError, "No diecovery message received");
        error = kZnetErrRequest;
        return nullptr;
    }
    return m_CurrentEvent;
}

std::string ZnetHost::GetBroadcastConnectionInfo(int32_t& port, uint8_t& error)
{
    port = 0;
    const ZnetEvent* broadcast = KeptBroadcast(error);
    if (broadcast == nullptr)
        return std::string();
    char host[256] = {};
    int found = 0;
    // The port found here is the advertised one, because HandleBroadcast wrote it into the block's
    // address.
    AddressToHostAndPort(broadcast->m_Block->m_Address, broadcast->m_Block->m_AddressLength, host,
                         sizeof(host), found);
    port = found;
    return host;
}

void ZnetHost::GetBroadcastConnectionMessage(uint8_t* buffer, int32_t size, int32_t& receivedSize,
                                             uint8_t& error)
{
    receivedSize = 0;
    const ZnetEvent* broadcast = KeptBroadcast(error);
    if (broadcast == nullptr)
        return;
    // Set before the size check, so a caller whose buffer is too small learns the size it needs:
    // 100 bytes offered a 64-byte buffer report 100 and copy nothing.
    receivedSize = broadcast->m_Length;
    if (buffer == nullptr || size < receivedSize)
    {
        error = kZnetErrTooLong;
        return;
    }
    memcpy(buffer, broadcast->m_Data, broadcast->m_Length);
}
