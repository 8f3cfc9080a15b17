// The byte layout on real datagrams: routing checks of received datagrams (one broken input
// per row with its console line), the connection request's checksum field, the refusal of a
// request whose channels differ, and the byte order of a ping's session fields.

#include "Runtime/Network/Tests/ZnetTestSupport.h"

#include "Runtime/FoundationHash/CRC32.h"

namespace
{
using namespace znettest;

TEST(ZnetWire, DispatchRefusesBrokenDatagrams)
{
    Transport transport;
    ZnetHost* host = transport.Add(HostTopology(Config({0}), 3)); // connection count 4
    ASSERT_NE(host, nullptr);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* console; // null: nothing printed
    };
    const Case cases[] = {
        {"five bytes",
         {0, 1, 0, 0, 0},
         "Warning: Received packet has size less than Packet header, possible hack attack"},
        {"user packet for the connection count",
         {0, 4, 0, 0, 0, 0},
         "Warning: wrong connectionId in received user packet"},
        // A valid ID on a free slot: ignored without a word.
        {"empty user packet", {0, 1, 0, 0, 0, 0}, nullptr},
        {"nine-byte ping",
         {0, 0, 4, 0, 0, 0, 0, 0, 0},
         "Warning: received system packet has size less than system message header, possible hack attack"},
        // Both pass the size check and reach the relay code: an answer is ignored while no
        // registration waits for it; a disconnect of a host that is not registered is logged.
        {"ten-byte relay answer", {0, 0, 5, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"eleven-byte relay disconnect",
         {0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0},
         "Log: host has been already disconnected"},
        {"ten-byte ping",
         {0, 0, 4, 0, 0, 0, 0, 0, 0, 0},
         "Warning: received system packet has size less than system message header"},
        // A request must hold its version and checksum before they are read.
        {"short request",
         {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "Warning: received system packet has size less than system message header"},
        // Type 10 is no packet of the transport (8 is the host's cookie, 9 a broadcast).
        {"receiver ID equal to the count",
         {0, 0, 10, 0, 1, 0, 1, 0, 1, 0, 4, 0},
         "Warning: received system packet has wrong connection id"},
        {"unknown system type for no connection",
         {0, 0, 10, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0},
         "Warning: received unknown type of system request"},
        // A cookie must hold its eight bytes before they are read.
        {"short cookie",
         {0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
         "Warning: received system packet has size less than system message header"},
        {"receiver ID too large",
         {0, 0, 4, 0, 1, 0, 1, 0, 1, 0, 9, 0, 0},
         "Warning: received system packet has wrong connection id"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A second apart: the datagram log tells one line of a kind a second.
        transport.now += ZnetDatagramLog::kWindowMs;
        host->GetReactor().m_Now = transport.now;
        ZnetBlock* block = DatagramBlock(transport, c.bytes);
        const std::string console = Console([&] { host->GetReactor().DispatchDatagram(block); });
        ZnetReleaseBlock(block);
        if (c.console == nullptr)
            EXPECT_EQ(console, "");
        else
            EXPECT_NE(console.find(c.console), std::string::npos)
                << "[" << console << "] wanted [" << c.console << "]";
    }
}

TEST(ZnetWire, RequestCarriesTheChecksumLeastSignificantByteFirst)
{
    Transport transport;
    ConnectionConfig config = Config({3, 0});
    ZnetHost* client = transport.Add(HostTopology(config, 1));
    ASSERT_NE(client, nullptr);
    RawPeer peer;
    const uint16_t id = transport.ConnectTo(client, peer.port);
    transport.Pass();
    std::vector<std::vector<uint8_t>> sent;
    for (int i = 0; i < 100 && sent.empty(); ++i)
        sent = peer.Drain();
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& request = sent[0];
    ASSERT_EQ(request.size(), 19u);
    EXPECT_EQ(WireU16(request, 0), 0);
    EXPECT_EQ(request[2], kZnetConnectionRequest);
    EXPECT_EQ(WireU16(request, 5), client->GetConnection(id).m_Session);
    EXPECT_EQ(WireU16(request, 7), id);
    EXPECT_EQ(WireU16(request, 9), 0);
    EXPECT_EQ(WireU32(request, 11), kZnetLibraryVersion);
    const uint32_t crc = CompileConnectionConfig(config).m_ChannelChecksum;
    EXPECT_EQ(request[15], uint8_t(crc));
    EXPECT_EQ(request[16], uint8_t(crc >> 8));
    EXPECT_EQ(request[17], uint8_t(crc >> 16));
    EXPECT_EQ(request[18], uint8_t(crc >> 24));
}

TEST(ZnetWire, DifferentChannelsAreRefusedWithReasonTen)
{
    Transport transport;
    ZnetHost* server = transport.Add(HostTopology(Config({3, 0}), 1));
    ZnetHost* client = transport.Add(HostTopology(Config({0, 3}), 1));
    ASSERT_TRUE(server && client);
    const uint16_t id = transport.Connect(client, server);
    const std::string console = Console([&] { transport.Run(20); });
    EXPECT_NE(console.find("Log: Channel configuration mismatch"), std::string::npos) << console;
    Delivery r = Receive(client);
    EXPECT_EQ(r.result, kZnetReceiveDisconnect);
    EXPECT_EQ(r.connection, id);
    EXPECT_EQ(r.error, kZnetErrChannelConfig);
    EXPECT_EQ(client->GetSlot(id).GetState(), kZnetSlotFree);
    // The acceptor's slot went back to free and it has no event.
    EXPECT_EQ(Receive(server).result, kZnetReceiveNothing);
    EXPECT_EQ(server->GetSlot(1).GetState(), kZnetSlotFree);
}

TEST(ZnetWire, PingEchoesTheSessionLeastSignificantByteFirst)
{
    Transport transport;
    ZnetHost* client = transport.Add(HostTopology(Config({0}), 1));
    ASSERT_NE(client, nullptr);
    RawPeer peer;
    const uint16_t id = transport.ConnectTo(client, peer.port);
    ZnetConnection& conn = client->GetConnection(id);
    conn.m_RemoteSession = 0x1235;
    client->GetReactor().SendPing(conn);
    std::vector<std::vector<uint8_t>> sent;
    for (int i = 0; i < 100 && sent.empty(); ++i)
        sent = peer.Drain();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 27u);
    EXPECT_EQ(sent[0][2], kZnetPing);
    EXPECT_EQ(WireU16(sent[0], 5), conn.m_Session);
    EXPECT_EQ(sent[0][25], 0x35);
    EXPECT_EQ(sent[0][26], 0x12);
}
// The readers decode what the writers put, in the wire's byte order, from a datagram of exactly
// the packet's size, and refuse one a byte shorter instead of reading past its end.
TEST(ZnetWire, ReadersTakeExactPacketsAndRefuseShortOnes)
{
    const ZnetSystemHeader written{kZnetPing, 0x1234, 0x5678, 0x9ABC, 0x0003};
    const ZnetPingFields ping{0x01020304, 0x05060708, 0x090A0B0C, 17, 42, 0x1235};
    uint8_t packet[kZnetPingSize];
    ZnetWritePing(packet, written, ping);
    struct Case
    {
        const char* name;
        size_t length;
        bool header;
        bool ping;
    };
    const Case cases[] = {
        {"a whole ping", kZnetPingSize, true, true},
        {"a ping one byte short", kZnetPingSize - 1, true, false},
        {"exactly the system header", kZnetSystemHeaderSize, true, false},
        {"the header one byte short", kZnetSystemHeaderSize - 1, false, false},
        {"nothing", 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A copy of exactly the bytes the case holds, so a read past them is caught.
        const std::vector<uint8_t> bytes(packet, packet + c.length);
        ZnetSystemHeader header{};
        ZnetPingFields fields{};
        EXPECT_EQ(ZnetReadSystemHeader(bytes.data(), bytes.size(), header), c.header);
        EXPECT_EQ(ZnetReadPing(bytes.data(), bytes.size(), fields), c.ping);
        if (c.header)
        {
            EXPECT_EQ(header.type, written.type);
            EXPECT_EQ(header.packetId, written.packetId);
            EXPECT_EQ(header.session, written.session);
            EXPECT_EQ(header.senderId, written.senderId);
            EXPECT_EQ(header.receiverId, written.receiverId);
        }
        if (c.ping)
        {
            EXPECT_EQ(fields.sendTime, ping.sendTime);
            EXPECT_EQ(fields.echoTime, ping.echoTime);
            EXPECT_EQ(fields.holdTime, ping.holdTime);
            EXPECT_EQ(fields.overflowPercent, ping.overflowPercent);
            EXPECT_EQ(fields.networkPercent, ping.networkPercent);
            EXPECT_EQ(fields.receiverSession, ping.receiverSession);
        }
        else
            EXPECT_EQ(fields.receiverSession, 0); // a failed read gives zero
    }
    // The session echo is least significant byte first, the times most significant first.
    EXPECT_EQ(packet[25], 0x35);
    EXPECT_EQ(packet[11], 0x01);
}

} // namespace
