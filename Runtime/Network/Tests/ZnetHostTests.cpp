// Hosts: a port already taken, the receive budget of one pass, and the received-event limit
// that turns further messages into overflow until the script reads.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Network/Tests/ZnetTestSupport.h"

#include <sys/socket.h>

namespace
{
using namespace znettest;

TEST(ZnetHost, SecondHostOnOnePortFails)
{
    Transport transport;
    ZnetHost* first = transport.Add(HostTopology(Config({0}), 1));
    ASSERT_NE(first, nullptr);
    const uint16_t port = Transport::Port(first);
    logcapture::Lines().clear();
    ZnetHost* second = nullptr;
    Console(
        [&]
        {
            second = ZnetHost::Create(transport.buses, transport.counters, HostTopology(Config({0}), 1),
                                      "127.0.0.1", port);
        });
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(
        logcapture::Has("Cannot open socket on ip {127.0.0.1} and port {" + std::to_string(port) +
                        "}; check please your network, most probably port has been already occupied"));
}

TEST(ZnetHost, PacketSizeAboveTheTransportBlocksIsRefused)
{
    Transport transport;
    ConnectionConfig config = Config({0});
    config.SetPacketSize(2500);
    logcapture::Lines().clear();
    EXPECT_EQ(transport.Add(HostTopology(config, 1)), nullptr);
    EXPECT_TRUE(
        logcapture::Has("Packet size {2500} of a connection configuration is larger than the transport's "
                        "maximum packet size {2000}"));
}

// A pass reads at most its budget; a flood of junk datagrams writes one line, then one summary
// a second with the count (not a line each).
TEST(ZnetHost, OnePassReadsAtMostItsBudgetAndAFloodLogsALineASecond)
{
    Transport transport;
    ZnetHost* host = transport.Add(HostTopology(Config({0}), 1));
    ASSERT_NE(host, nullptr);
    // Room for 2000 small datagrams in the socket's receive buffer.
    const int bufferBytes = 4 << 20;
    setsockopt(host->GetReactor().GetSocket().GetHandle(), SOL_SOCKET, SO_RCVBUF, &bufferBytes,
               sizeof(bufferBytes));
    RawPeer peer;
    for (int i = 0; i < 2000; ++i)
        peer.SendTo(host, {0, 0, 0, 0, 0});
    ZnetHostReactor& reactor = host->GetReactor();
    uint32_t budget = 1024;
    const std::string first = Console([&] { reactor.ReceivePass(budget); });
    EXPECT_EQ(budget, 0u);
    uint32_t rest = 1024;
    const std::string second = Console([&] { reactor.ReceivePass(rest); });
    EXPECT_EQ(rest, 1024u - 976u);
    EXPECT_EQ(first, "Warning: Received packet has size less than Packet header, possible hack attack\n");
    EXPECT_EQ(second, "");
    // Within the second nothing more; once it is over, the count of the others.
    reactor.m_Now = transport.now + ZnetDatagramLog::kWindowMs - 1;
    EXPECT_EQ(Console([&] { reactor.Update(); }), "");
    reactor.m_Now = transport.now + ZnetDatagramLog::kWindowMs;
    EXPECT_EQ(Console([&] { reactor.Update(); }),
              "Log: 1999 more in the last second like: Warning: Received packet has size less than "
              "Packet header, possible hack attack\n");
    EXPECT_EQ(Console([&] { reactor.Update(); }), "");
}

TEST(ZnetHost, FullReceivedQueueCountsOverflowUntilTheScriptReads)
{
    ConnectionConfig config = Config({0});
    Transport transport;
    HostTopology small(config, 1);
    small.m_ReceivedPoolSize = 4;
    ZnetHost* server = transport.Add(small);
    ZnetHost* client = transport.Add(HostTopology(config, 1));
    ASSERT_TRUE(server && client);
    const uint16_t id = transport.Connect(client, server);
    for (int i = 0; i < 20 && server->GetSlot(1).GetState() != kZnetSlotConnectedPending; ++i)
        transport.Run(2);
    ASSERT_EQ(server->GetSlot(1).GetState(), kZnetSlotConnectedPending);
    // The connect event is still unread: 1 of 4.
    for (int i = 0; i < 20 && client->GetSlot(id).GetState() != kZnetSlotConnected; ++i)
    {
        transport.Run(2);
        ReceiveAll(client);
    }
    uint8_t error = 0;
    for (uint8_t i = 0; i < 10; ++i)
        ASSERT_TRUE(client->Send(id, 0, &i, 1, error));
    ZnetConnection& conn = server->GetConnection(1);
    for (int i = 0; i < 20 && conn.m_ReceivedBytes == 0; ++i)
        transport.Run(1);
    // Events are taken while at most 4 wait: the connect event and four messages.
    EXPECT_EQ(server->GetReceivedEvents().GetReadyCount(), 5);
    EXPECT_EQ(conn.m_OverflowBytes, 6u * 4u); // six 4-byte messages found no event
    std::vector<Delivery> all = ReceiveAll(server);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].result, kZnetReceiveConnect);
    for (uint8_t i = 0; i < 4; ++i)
        EXPECT_EQ(all[i + 1u].bytes, std::vector<uint8_t>({i}));
}
} // namespace
