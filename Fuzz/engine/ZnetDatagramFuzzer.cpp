// Hands arbitrary bytes to a transport host as received datagrams: the first byte picks the
// form. Even: the bytes as they are (system packets, wrong IDs, short datagrams). Odd: a user
// packet for the host's established connection, with the right connection ID, a fresh packet
// ID and the peer's session in front of the bytes, so that acknowledgements, combined
// messages, fragments, latest-only and ordered channels read hostile input. The script side
// then reads every event with a small and a large buffer, and a broadcast with the discovery
// queries. Bit 1 of the first byte selects long acknowledgements; bit 2 registers the host with
// a relay at the datagram's source first, so relay answers and disconnects are read as the
// relay's. A user packet, and with bit 3 any other form, comes from the connection's peer (a
// connection takes datagrams from there only); the rest from a stranger. No read may leave the
// datagram, no event may point outside its block.
#include "Runtime/Network/ZnetHost.h"
#include "Runtime/Network/ZnetWire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
struct Session
{
    ZnetTransportBuses buses{2000, 1024, 1024};
    ZnetTransportCounters counters;
    ZnetHost* server = nullptr;
    ZnetHost* client = nullptr;
    uint32_t now = 1000;

    explicit Session(bool longAcks)
    {
        ConnectionConfig config;
        for (uint8_t type = 0; type <= 8; ++type)
            config.AddChannel(type);
        config.SetIsAcksLong(longAcks);
        config.SetMaxCombinedReliableMessageSize(longAcks ? 300 : 100);
        server = ZnetHost::Create(buses, counters, HostTopology(config, 2), "127.0.0.1", 0);
        client = ZnetHost::Create(buses, counters, HostTopology(config, 2), "127.0.0.1", 0);
        if (server == nullptr || client == nullptr)
            abort();
        ZnetConnectionSlot& slot = client->GetSlot(1);
        slot.Change(kZnetSlotFree, kZnetSlotReserved);
        ZnetConnection& conn = client->GetConnection(1);
        conn.m_AddressLength =
            uint32_t(ResolveAddress("127.0.0.1", GetLocalPort(server->GetReactor().GetSocket().GetHandle()),
                                    conn.m_Address, sizeof(conn.m_Address), client->GetFamily()));
        slot.SetState(kZnetSlotConnecting);
        for (int i = 0; i < 200 && server->GetSlot(1).GetState() != kZnetSlotConnectedPending; ++i)
            Pass();
        if (server->GetSlot(1).GetState() != kZnetSlotConnectedPending)
            abort();
    }
    ~Session()
    {
        ZnetHost::Destroy(server);
        ZnetHost::Destroy(client);
    }
    void Pass()
    {
        now += 2;
        for (ZnetHost* host : {server, client})
        {
            host->GetReactor().m_Now = now;
            uint32_t budget = 64;
            host->GetReactor().ReceivePass(budget);
            host->GetReactor().Update();
        }
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Session session((data[0] & 2) != 0);
    ZnetHost* host = session.server;
    if (data[0] & 4)
    {
        uint8_t error = 0;
        host->ConnectAsNetworkHost("127.0.0.1", 9, 0x0102030405060708ull, 1, 2, session.now, error);
    }
    ZnetBlock* block = session.buses.m_Received.TakeBlock();
    size_t length = 0;
    if (data[0] & 1)
    {
        const ZnetConnection& peer = session.client->GetConnection(1);
        ZnetPut16(block->Data(), 1);
        ZnetPut16(block->Data() + 2, uint16_t(peer.m_PacketIdCounter + 1));
        ZnetPut16(block->Data() + 4, peer.m_Session);
        length = 6;
    }
    const size_t copy = size - 1 < block->m_Capacity - length ? size - 1 : block->m_Capacity - length;
    memcpy(block->Data() + length, data + 1, copy);
    length += copy;
    block->m_Length = uint16_t(length);
    if ((data[0] & 9) != 0)
    {
        const ZnetConnection& conn = host->GetConnection(1);
        memcpy(block->m_Address, conn.m_Address, conn.m_AddressLength);
        block->m_AddressLength = conn.m_AddressLength;
    }
    else
        block->m_AddressLength = uint32_t(
            ResolveAddress("127.0.0.1", 9, block->m_Address, sizeof(block->m_Address), kZnetFamilyIPv4));
    ZnetHostReactor& reactor = host->GetReactor();
    reactor.m_Now = session.now;
    reactor.DispatchDatagram(block);
    reactor.HandleQueuedSystemPackets();
    reactor.Update();
    ZnetReleaseBlock(block);
    uint8_t error = 0;
    host->ReceiveRelayEvent(error);
    uint8_t buffer[70000];
    for (int i = 0; i < 2000; ++i)
    {
        int32_t connection = 0, channel = 0, received = 0;
        uint8_t error = 0;
        const int32_t result = host->Receive(connection, channel, buffer,
                                             (i & 1) ? 16 : int32_t(sizeof(buffer)), received, error);
        if (result == kZnetReceiveNothing)
            break;
        if (result == kZnetReceiveData && error == 0 && (received < 0 || received > int32_t(sizeof(buffer))))
            abort();
        if (result == kZnetReceiveBroadcast)
        {
            int32_t port = 0;
            host->GetBroadcastConnectionInfo(port, error);
            host->GetBroadcastConnectionMessage(buffer, 8, received, error);
            host->GetBroadcastConnectionMessage(buffer, int32_t(sizeof(buffer)), received, error);
            if (error == 0 && (received < 0 || received > int32_t(sizeof(buffer))))
                abort();
        }
    }
    return 0;
}
