// Message traffic on connected loopback hosts: the reliable window and its acknowledgements,
// combined messages, latest-only and sequenced channels, fragmentation and reassembly, the
// receive buffer rules, and hand-made user packets that break the rules (one per row).

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Network/Tests/ZnetTestSupport.h"

namespace
{
using namespace znettest;

// The pattern counts up from the seed and wraps at 256, so Bytes(3, 254) is 254, 255, 0. Messages
// of equal size built from different seeds differ in every byte, which lets the order checks below
// tell them apart.
std::vector<uint8_t> Bytes(size_t count, uint8_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(seed + i);
    return bytes;
}

// A message as the wire carries it: channel, length (with the combined bit), QoS fields, payload.
std::vector<uint8_t> Message(uint8_t channel, const std::vector<uint8_t>& qos,
                             const std::vector<uint8_t>& payload, bool combined = false)
{
    std::vector<uint8_t> m(3);
    m[0] = channel;
    // The length counts its own three header bytes as well: Message(0, {0, 1}, {1}) gives 3 + 2 +
    // 1 = 6. The top bit is taken by the combined flag, so the total must stay below 32768.
    ZnetPut16(m.data() + 1, uint16_t((3 + qos.size() + payload.size()) | (combined ? 0x8000 : 0)));
    m.insert(m.end(), qos.begin(), qos.end());
    m.insert(m.end(), payload.begin(), payload.end());
    return m;
}

// Feeds hand-made user packets from the client's side into the server's connection.
struct Injector
{
    // Held by reference: a change made through the injector, such as the swaps in the window test,
    // changes the test's own pair.
    Pair& pair;
    // The ID the next packet will carry. Tests may rewind it to repeat an earlier packet.
    uint16_t packetId;
    // Numbering starts one past the last ID the client itself used, so the server has not seen
    // these IDs. The client's own counter is not advanced, so packets it sends later can reuse the
    // same numbers.
    explicit Injector(Pair& p)
        : pair(p), packetId(uint16_t(p.client->GetConnection(p.clientId).m_PacketIdCounter + 1))
    {
    }
    // Delivers one packet synchronously, without running the transport, and returns what was
    // logged during the dispatch; an empty string means that the server took or dropped the packet
    // silently. Every call uses up a packet ID, even when the server refuses the packet.
    std::string Send(const std::vector<uint8_t>& afterHeader)
    {
        // The packet is written from the client's connection, and the datagram is made to look as
        // if it came from the address the server's connection expects.
        ZnetBlock* block = DatagramBlock(
            pair.transport, UserPacket(pair.client->GetConnection(pair.clientId), packetId++, afterHeader),
            pair.server->GetConnection(pair.serverId));
        std::string console = Console([&] { pair.server->GetReactor().DispatchDatagram(block); });
        ZnetReleaseBlock(block);
        return console;
    }
};

// Joins the parts in order. Its main use is to put the six acknowledgement bytes in front of
// messages when the configuration has a reliable channel.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const std::vector<uint8_t>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(ZnetTransfer, ReliableWindowStopsAtThirtyTwoUntilAnAckSlidesIt)
{
    Pair pair(Config({5}));
    ASSERT_TRUE(pair.Connected());
    uint8_t error = 0;
    // The seed is the message number, so the final loop can prove the order as well as the
    // content. All 40 are queued before the first send step.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(pair.server->Send(pair.serverId, 0, Bytes(8, uint8_t(i)).data(), 8, error)) << i;
    // Only the server runs: no acknowledgement comes back.
    ZnetHostReactor& reactor = pair.server->GetReactor();
    ZnetConnection& conn = pair.server->GetConnection(pair.serverId);
    for (int i = 0; i < 20; ++i)
    {
        // The transport is not running, so the new time has to be copied into the reactor by hand
        // before each send step.
        pair.transport.now += 10;
        reactor.m_Now = pair.transport.now;
        reactor.SendStep(conn);
    }
    EXPECT_EQ(conn.m_InFlightCount, 32);
    EXPECT_EQ(conn.m_LastSentReliableId, 32);
    // The eight messages beyond the window are still waiting. One of them may already have been
    // taken from the queue and parked as the pending message, so both places are counted: 32 in
    // flight + 8 = 40.
    EXPECT_EQ(conn.m_Slot->m_OutgoingCount.load() + (conn.m_PendingMessage != nullptr ? 1 : 0), 8);
    // The client acknowledges the oldest message (ID 1) alone.
    Injector inject(pair);
    // An acknowledgement block is a 16-bit message ID followed by a 32-bit mask whose lowest bit
    // stands for that ID. ID 1 with mask 1 therefore acknowledges message 1 and nothing else.
    std::vector<uint8_t> ack(6);
    ZnetPut16(ack.data(), 1);
    ZnetPut32(ack.data() + 2, 1);
    // The injector writes as the client; the ack is for the server's messages.
    std::swap(inject.pair.client, inject.pair.server);
    std::swap(inject.pair.clientId, inject.pair.serverId);
    inject.packetId = uint16_t(pair.client->GetConnection(pair.clientId).m_PacketIdCounter + 1);
    // Because the injector holds a reference, the swaps above exchanged the two ends of the test's
    // own pair. They are undone here so that client and server have their usual roles when the
    // packet is built.
    std::swap(inject.pair.client, inject.pair.server);
    std::swap(inject.pair.clientId, inject.pair.serverId);
    ZnetBlock* block = DatagramBlock(
        pair.transport, UserPacket(pair.client->GetConnection(pair.clientId), inject.packetId, ack),
        pair.server->GetConnection(pair.serverId));
    reactor.DispatchDatagram(block);
    ZnetReleaseBlock(block);
    // One acknowledged message frees one place, 32 - 1 = 31, and the next send step fills it with
    // ID 33, which is 1 + 32.
    EXPECT_EQ(conn.m_InFlightCount, 31);
    pair.transport.now += 10;
    reactor.m_Now = pair.transport.now;
    reactor.SendStep(conn);
    EXPECT_EQ(conn.m_InFlightCount, 32);
    EXPECT_EQ(conn.m_LastSentReliableId, 33);
    // With both sides running every message arrives, in order.
    pair.transport.Run(300);
    std::vector<Delivery> received = ReceiveAll(pair.client);
    ASSERT_EQ(received.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(received[size_t(i)].bytes, Bytes(8, uint8_t(i))) << i;
}

TEST(ZnetTransfer, ElevenSmallReliableMessagesTravelAsOneCombinedMessage)
{
    ConnectionConfig config = Config({3});
    // The limit is 10, yet eleven messages are expected to share one: the first message carries
    // ten more.
    config.SetMaxCombinedReliableMessageCount(10);
    Pair pair(config);
    ASSERT_TRUE(pair.Connected());
    uint8_t error = 0;
    // All eleven are queued before the transport runs. Running it between the sends could let the
    // first message leave on its own.
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(pair.client->Send(pair.clientId, 0, Bytes(10, uint8_t(i * 10)).data(), 10, error));
    ZnetConnection& conn = pair.client->GetConnection(pair.clientId);
    pair.transport.Run(20);
    EXPECT_EQ(conn.m_LastSentReliableId, 1) << "one reliable message carried all eleven";
    // The combined message is one event in the received queue. It is split into its eleven parts
    // as the script reads, which is why the next call returns eleven deliveries.
    EXPECT_EQ(pair.server->GetReceivedEvents().GetReadyCount(), 1);
    std::vector<Delivery> received = ReceiveAll(pair.server);
    ASSERT_EQ(received.size(), 11u);
    for (int i = 0; i < 11; ++i)
    {
        EXPECT_EQ(received[size_t(i)].result, kZnetReceiveData);
        EXPECT_EQ(received[size_t(i)].bytes, Bytes(10, uint8_t(i * 10))) << i;
    }
}

TEST(ZnetTransfer, TwoByteSubMessageLengthsAboveTwoHundredFiftyFive)
{
    ConnectionConfig config = Config({3});
    // The limit applies to each message, not to their sum: 260 fits under 300 although the three
    // together hold 780 bytes.
    config.SetMaxCombinedReliableMessageSize(300);
    Pair pair(config);
    ASSERT_TRUE(pair.Connected());
    uint8_t error = 0;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(pair.client->Send(pair.clientId, 0, Bytes(260, uint8_t(i)).data(), 260, error));
    pair.transport.Run(5);
    std::vector<Delivery> received = ReceiveAll(pair.server);
    ASSERT_EQ(received.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(received[size_t(i)].bytes, Bytes(260, uint8_t(i))) << i;
    // A single reliable ID proves that the three were combined. Had they travelled separately, the
    // payload checks would still pass without touching the two-byte lengths.
    EXPECT_EQ(pair.client->GetConnection(pair.clientId).m_LastSentReliableId, 1);
}

TEST(ZnetTransfer, LatestOnlyKeepsTheNewest)
{
    Pair pair(Config({6}));
    ASSERT_TRUE(pair.Connected());
    Injector inject(pair);
    // The one-byte sequence is repeated in the payload, so a delivery shows which message it came
    // from.
    auto value = [](uint8_t sequence) { return Message(0, {sequence}, {sequence, sequence}); };
    inject.Send(value(5));
    Delivery first = Receive(pair.server);
    ASSERT_EQ(first.result, kZnetReceiveData);
    EXPECT_EQ(first.bytes, std::vector<uint8_t>({5, 5}));
    // 3 is older than the 5 already read, so it must not reach the script even though nothing else
    // is waiting.
    inject.Send(value(3));
    EXPECT_EQ(Receive(pair.server).result, kZnetReceiveNothing);
    inject.Send(value(6));
    Delivery second = Receive(pair.server);
    EXPECT_EQ(second.bytes, std::vector<uint8_t>({6, 6}));
    // Without a read in between only the newest is read.
    inject.Send(value(7));
    // 9 replaces the unread 7, and 8 then arrives too late because it is older than 9. One
    // delivery is left from the three packets.
    inject.Send(value(9));
    inject.Send(value(8));
    std::vector<Delivery> all = ReceiveAll(pair.server);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].bytes, std::vector<uint8_t>({9, 9}));
}

TEST(ZnetTransfer, LatestOnlySendsOnlyTheNewestQueuedValue)
{
    Pair pair(Config({6}));
    ASSERT_TRUE(pair.Connected());
    // Three values before the worker's pass: one transmitted message, the newest.
    uint8_t error = 0;
    for (uint8_t v : {1, 2, 3})
        ASSERT_TRUE(pair.client->Send(pair.clientId, 0, &v, 1, error));
    // The run is long enough for the values 1 and 2 to show up as extra deliveries if the client
    // had sent them too.
    pair.transport.Run(30);
    std::vector<Delivery> sent = ReceiveAll(pair.server);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, std::vector<uint8_t>({3}));
}

TEST(ZnetTransfer, ReliableSequencedDeliversInOrder)
{
    Pair pair(Config({5}));
    ASSERT_TRUE(pair.Connected());
    Injector inject(pair);
    // With a reliable channel configured, the packet header is followed by six acknowledgement
    // bytes, and all zeros acknowledge nothing here. Without them the start of the message would
    // be read as acknowledgements. The configurations with only unreliable channels have no such
    // block.
    const std::vector<uint8_t> noAcks(6);
    auto message = [](uint16_t id, uint8_t sequence)
    {
        // The fields are a 16-bit reliable ID and a one-byte sequence number, three bytes in all.
        std::vector<uint8_t> qos(3);
        ZnetPut16(qos.data(), id);
        qos[2] = sequence;
        return Message(0, qos, {sequence});
    };
    inject.Send(Concat({noAcks, message(1, 1)}));
    inject.Send(Concat({noAcks, message(3, 3)}));
    // Message 3 has arrived but is held back, since 2 is still missing. Once 2 comes, both are
    // released in the order 2, 3.
    EXPECT_EQ(ReceiveAll(pair.server).size(), 1u);
    inject.Send(Concat({noAcks, message(2, 2)}));
    std::vector<Delivery> all = ReceiveAll(pair.server);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].bytes, std::vector<uint8_t>({2}));
    EXPECT_EQ(all[1].bytes, std::vector<uint8_t>({3}));
}

TEST(ZnetTransfer, ReliableReceiveWindowEdges)
{
    Pair pair(Config({3}));
    ASSERT_TRUE(pair.Connected());
    Injector inject(pair);
    const std::vector<uint8_t> noAcks(6);
    auto message = [](uint16_t id)
    {
        std::vector<uint8_t> qos(2);
        ZnetPut16(qos.data(), id);
        return Message(0, qos, {uint8_t(id)});
    };
    ZnetConnection& conn = pair.server->GetConnection(pair.serverId);
    inject.Send(Concat({noAcks, message(32)})); // a jump by exactly 32 with every old bit set
    // The lowest bit stands for the last received ID, so the mask now covers IDs 1 to 32 with only
    // 32 set. This is why 40 is refused further down: shifting by 8 would lose the bits of 1 to 8,
    // none of which has arrived.
    EXPECT_EQ(conn.m_ReceivedMask, 1u);
    EXPECT_EQ(conn.m_LastReceivedReliableId, 32);
    // 65 is 33 ahead of 32, one more than the window allows. The last received ID stays at 32, and
    // the steps below rely on that.
    EXPECT_NE(inject.Send(Concat({noAcks, message(65)}))
                  .find("younger than window size last was {32} incoming is {65}"),
              std::string::npos);
    // 32 again: a duplicate; 32 behind (0): dropped without a word; 33 behind: the warning.
    EXPECT_EQ(inject.Send(Concat({noAcks, message(32)})), "");
    EXPECT_EQ(inject.Send(Concat({noAcks, message(0)})), "");
    // IDs wrap at 16 bits, so 65535 lies just before 0 and is 33 behind 32.
    EXPECT_NE(
        inject.Send(Concat({noAcks, message(65535)})).find("receive reliable message older then window size"),
        std::string::npos);
    // 40 would push out bits of messages never received (1 to 31).
    EXPECT_NE(inject.Send(Concat({noAcks, message(40)})).find("not all old messages was acknowledged"),
              std::string::npos);
    // 20 is inside the window and new: accepted once.
    EXPECT_EQ(inject.Send(Concat({noAcks, message(20)})), "");
    EXPECT_EQ(inject.Send(Concat({noAcks, message(20)})), "");
    std::vector<Delivery> all = ReceiveAll(pair.server);
    ASSERT_EQ(all.size(), 2u);
    // The deliveries follow arrival, not ID: this channel does not hold 32 back to wait for the
    // earlier messages.
    EXPECT_EQ(all[0].bytes, std::vector<uint8_t>({32}));
    EXPECT_EQ(all[1].bytes, std::vector<uint8_t>({20}));
    // An acknowledgement 600 behind the last sent reliable ID is ignored.
    std::vector<uint8_t> ack(6);
    // The subtraction wraps in 16 bits; from a last sent ID of 0 it gives 64936.
    ZnetPut16(ack.data(), uint16_t(conn.m_LastSentReliableId - 600));
    EXPECT_NE(inject.Send(ack).find("Warning: Incoming message has out of window acknowledged id"),
              std::string::npos);
    // Messages and acknowledgements outside the window are dropped without ending the connection,
    // unlike the malformed packets in the next test.
    EXPECT_EQ(pair.server->GetSlot(pair.serverId).GetState(), kZnetSlotConnected);
}

TEST(ZnetTransfer, MalformedUserPacketsCloseTheConnection)
{
    struct Case
    {
        const char* name;
        // Everything that follows the packet header, including the acknowledgement block where the
        // row has one.
        std::vector<uint8_t> afterHeader;
        // A part of the expected log text, not the whole line.
        const char* console;
    };
    const std::vector<uint8_t> noAcks(6);
    // The first row has 3 of the 6 acknowledgement bytes. The second names channel 4 where only
    // channel 0 exists. The next two claim 40 bytes with 5 present, and 4 bytes where the header
    // and reliable ID alone take 5. The last leaves 2 bytes after a valid message, too few for
    // another 3-byte header.
    const Case cases[] = {
        {"too short for acks", {0, 0, 0}, "packet too short to hold regular acks"},
        {"channel not configured", Concat({noAcks, Message(4, {0, 1}, {1})}),
         "message for non-existing channel. Possible hack attack, connection will be closed"},
        {"length beyond the packet", Concat({noAcks, {0, 0, 40, 0, 1}}), "this packet is not well formed"},
        {"length below the header", Concat({noAcks, {0, 0, 4, 0, 1}}), "this packet is not well formed"},
        {"two bytes left over", Concat({noAcks, Message(0, {0, 1}, {1}), {0, 0}}),
         "not well formed packet received"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row ends its connection, so each needs a fresh pair.
        Pair pair(Config({3}));
        ASSERT_TRUE(pair.Connected());
        Injector inject(pair);
        const std::string console = inject.Send(c.afterHeader);
        EXPECT_NE(console.find(c.console), std::string::npos) << console;
        std::vector<Delivery> all = ReceiveAll(pair.server);
        ASSERT_FALSE(all.empty());
        // Only the last delivery is checked, because a valid message ahead of the broken bytes may
        // be delivered before the disconnect.
        EXPECT_EQ(all.back().result, kZnetReceiveDisconnect);
        EXPECT_EQ(all.back().error, kZnetErrMalformed);
    }
}

TEST(ZnetTransfer, WrongSessionAndRepeatedPacketsAreDropped)
{
    Pair pair(Config({0}));
    ASSERT_TRUE(pair.Connected());
    Injector inject(pair);
    inject.Send(Message(0, {}, {1}));
    inject.Send(Message(0, {}, {2}));
    // Repeating the newest ID is accepted; an older one seen before is a duplicate.
    inject.packetId = uint16_t(inject.packetId - 2);
    // Two sends moved the ID on by two, so going back by two repeats the first packet, which is no
    // longer the newest. Going back by one would repeat the newest ID, and that is accepted.
    EXPECT_NE(
        inject.Send(Message(0, {}, {9}))
            .find("Packet has been already received, connection {" + std::to_string(pair.serverId) + "}"),
        std::string::npos);
    ZnetConnection& peer = pair.client->GetConnection(pair.clientId);
    // Adding 2 keeps the session odd, so it still looks like a real one. The client's packets
    // carry this value from here on, so the pair is of no use for normal traffic afterwards.
    peer.m_Session = uint16_t(peer.m_Session + 2);
    EXPECT_NE(inject.Send(Message(0, {}, {3})).find("received user packet belongs to wrong session"),
              std::string::npos);
    std::vector<Delivery> all = ReceiveAll(pair.server);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].bytes, std::vector<uint8_t>({1}));
    EXPECT_EQ(all[1].bytes, std::vector<uint8_t>({2}));
}

// A third socket that knows a live connection's IDs and its peer's session (16 bits, odd: a
// few thousand guesses) is still not the peer: its disconnect and its user packets are refused
// and the connection goes on.
TEST(ZnetTransfer, DatagramsFromAnotherAddressThanThePeersAreRefused)
{
    Pair pair(Config({0}));
    ASSERT_TRUE(pair.Connected());
    const ZnetConnection& client = pair.client->GetConnection(pair.clientId);
    // It has a socket of its own, so its datagrams come from a different address than the
    // client's.
    RawPeer stranger;
    std::vector<uint8_t> disconnect(kZnetDisconnectSize);
    // Session and connection IDs are the real ones, which leaves the sender's address as the sole
    // reason to refuse the packet.
    ZnetWriteDisconnect(disconnect.data(),
                        ZnetSystemHeader{kZnetDisconnect, 0, client.m_Session, client.m_Id, pair.serverId},
                        kZnetReasonRequested);
    // An ID 100 ahead of the client's counter cannot be mistaken for a repeated packet.
    const std::vector<uint8_t> user =
        UserPacket(client, uint16_t(client.m_PacketIdCounter + 100), Message(0, {}, {42}));
    stranger.SendTo(pair.server, disconnect);
    stranger.SendTo(pair.server, user);
    const std::string console = Console([&] { pair.transport.Run(20); });
    EXPECT_NE(console.find("Warning: received system packet from another address than its connection's"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("Warning: received user packet from another address than its connection's"),
              std::string::npos)
        << console;
    EXPECT_EQ(pair.server->GetSlot(pair.serverId).GetState(), kZnetSlotConnected);
    EXPECT_TRUE(ReceiveAll(pair.server).empty())
        << "the stranger's message or a disconnect reached the script";
    // The same disconnect from the client's own address ends the connection.
    ZnetBlock* genuine = DatagramBlock(pair.transport, disconnect, pair.server->GetConnection(pair.serverId));
    Console([&] { pair.server->GetReactor().DispatchDatagram(genuine); });
    ZnetReleaseBlock(genuine);
    // Dispatching a disconnect only queues it. The connection ends, and the script gets its event,
    // when the queue is handled.
    pair.server->GetReactor().HandleQueuedSystemPackets();
    std::vector<Delivery> all = ReceiveAll(pair.server);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].result, kZnetReceiveDisconnect);
}

// An accepted slot waits for its peer's ping or first user packet; a packet with another session
// does not complete it.
TEST(ZnetTransfer, AnAcceptedSlotCompletesOnlyOnItsPeersSession)
{
    Transport transport;
    const ConnectionConfig config = Config({0});
    ZnetHost* server = transport.Add(HostTopology(config, 1));
    ASSERT_NE(server, nullptr);
    RawPeer peer;
    const uint16_t session = 0x1235;
    std::vector<uint8_t> request(kZnetConnectionRequestSize);
    ZnetWriteConnectionRequest(request.data(), ZnetSystemHeader{kZnetConnectionRequest, 1, session, 1, 0},
                               CompileConnectionConfig(config).m_ChannelChecksum);
    ASSERT_TRUE(SendConfirmedRequest(peer, server, request, [&] { Console([&] { transport.Run(1); }); }));
    Console([&] { transport.Run(2); });
    // Special connections take the first IDs, counted from 1, and default ones follow. With no
    // special configuration this is 1.
    const uint16_t id = uint16_t(server->GetTopology().m_SpecialConfigCount + 1);
    ASSERT_EQ(server->GetSlot(id).GetState(), kZnetSlotAccepted);
    auto packet = [&](uint16_t packetSession)
    {
        // The header is written by hand as connection ID, packet ID and session, 16 bits each,
        // because a raw peer has no connection object to build it from.
        std::vector<uint8_t> bytes(6);
        ZnetPut16(bytes.data(), id);
        ZnetPut16(bytes.data() + 2, 2);
        ZnetPut16(bytes.data() + 4, packetSession);
        const std::vector<uint8_t> message = Message(0, {}, {7});
        bytes.insert(bytes.end(), message.begin(), message.end());
        return bytes;
    };
    peer.SendTo(server, packet(uint16_t(session + 2)));
    const std::string console = Console([&] { transport.Run(2); });
    EXPECT_NE(console.find("received user packet belongs to wrong session"), std::string::npos) << console;
    EXPECT_EQ(server->GetSlot(id).GetState(), kZnetSlotAccepted);
    EXPECT_TRUE(ReceiveAll(server).empty());
    peer.SendTo(server, packet(session));
    Console([&] { transport.Run(2); });
    std::vector<Delivery> all = ReceiveAll(server);
    // One packet does both jobs: it completes the slot, which reports the connect first, and then
    // its own message is delivered.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].result, kZnetReceiveConnect);
    EXPECT_EQ(all[1].bytes, std::vector<uint8_t>({7}));
}

TEST(ZnetTransfer, TooLongForAnUnfragmentedChannelAndThreeFragments)
{
    ConnectionConfig config = Config({0, 1});
    config.SetPacketSize(1000);
    config.SetFragmentSize(500);
    Pair pair(config);
    ASSERT_TRUE(pair.Connected());
    const std::vector<uint8_t> message = Bytes(1200, 3);
    uint8_t error = 0;
    // Earlier lines are removed so that the check below can match only what this send logs.
    logcapture::Lines().clear();
    EXPECT_FALSE(pair.client->Send(pair.clientId, 0, message.data(), 1200, error));
    EXPECT_EQ(error, kZnetErrTooLong);
    EXPECT_TRUE(logcapture::Has("MTU: {1000}, message length: {1200}, max length {972}"));
    error = 0;
    ASSERT_TRUE(pair.client->Send(pair.clientId, 1, message.data(), 1200, error));
    ZnetConnectionSlot& slot = pair.client->GetSlot(pair.clientId);
    // The counter counts fragments, not messages: 1200 bytes in pieces of 500 make 500 + 500 +
    // 200. This has to be read before the transport runs and sends them.
    EXPECT_EQ(slot.m_OutgoingCount.load(), 3);
    // The three queued fragments (taken out to look at them, then put back in order).
    std::vector<ZnetEvent*> queued;
    while (ZnetEvent* event = static_cast<ZnetEvent*>(slot.m_Outgoing->Pop()))
        queued.push_back(event);
    std::vector<uint16_t> lengths;
    for (ZnetEvent* event : queued)
    {
        // Those 6 bytes are the 3 of the common header plus message ID, fragment index and
        // fragment count. The length is stored before the index check, so size() - 1 is the
        // position of the current fragment.
        lengths.push_back(uint16_t(event->m_Length - 6)); // the fragmented channel's header is 6 bytes
        EXPECT_EQ(event->m_FragmentCount, 3);
        EXPECT_EQ(event->m_FragmentIndex, lengths.size() - 1);
        slot.m_Outgoing->Push(event);
    }
    EXPECT_EQ(lengths, std::vector<uint16_t>({500, 500, 200}));
    pair.transport.Run(10);
    // A 10-byte buffer for the whole message: error 7 and the size; a large one then gets it.
    Delivery small = Receive(pair.server, 10);
    // A buffer that is too small still reports data. The error and the size tell the caller how
    // large the buffer for the next call must be, and the message stays available.
    EXPECT_EQ(small.result, kZnetReceiveData);
    EXPECT_EQ(small.error, kZnetErrTooLong);
    EXPECT_EQ(small.size, 1200);
    Delivery whole = Receive(pair.server);
    EXPECT_EQ(whole.error, 0);
    EXPECT_EQ(whole.bytes, message);
}

TEST(ZnetTransfer, SmallBufferKeepsTheMessageForTheNextCall)
{
    Pair pair(Config({0}));
    ASSERT_TRUE(pair.Connected());
    uint8_t error = 0;
    ASSERT_TRUE(pair.client->Send(pair.clientId, 0, Bytes(20, 1).data(), 20, error));
    pair.transport.Run(5);
    Delivery small = Receive(pair.server, 10);
    EXPECT_EQ(small.result, kZnetReceiveData);
    EXPECT_EQ(small.error, kZnetErrTooLong);
    EXPECT_EQ(small.size, 20);
    // A buffer of exactly the message's size is enough.
    Delivery again = Receive(pair.server, 20);
    EXPECT_EQ(again.error, 0);
    EXPECT_EQ(again.bytes, Bytes(20, 1));
}

TEST(ZnetTransfer, ReassemblyByMessageId)
{
    Pair pair(Config({1}));
    ASSERT_TRUE(pair.Connected());
    Injector inject(pair);
    // The payload repeats ID and index, so the joined bytes show where each fragment was placed.
    auto fragment = [](uint8_t id, uint8_t index, uint8_t count) {
        return Message(0, {id, index, count}, {id, index});
    };
    inject.Send(fragment(5, 1, 3));
    inject.Send(fragment(5, 0, 3));
    EXPECT_EQ(Receive(pair.server).result, kZnetReceiveNothing);
    // Counted as a new one, the repeat would bring the total to three and complete the message
    // without fragment 2.
    inject.Send(fragment(5, 1, 3)); // a repeat changes nothing
    inject.Send(fragment(5, 2, 3));
    Delivery complete = Receive(pair.server);
    // The fragments came in the order 1, 0, 2 but are joined by index.
    EXPECT_EQ(complete.bytes, std::vector<uint8_t>({5, 0, 5, 1, 5, 2}));
    // Message 6 starts; message 7 discards its part; message 6's rest is then too old.
    inject.Send(fragment(6, 0, 2));
    inject.Send(fragment(7, 0, 2));
    inject.Send(fragment(6, 1, 2));
    EXPECT_EQ(Receive(pair.server).result, kZnetReceiveNothing);
    inject.Send(fragment(7, 1, 2));
    EXPECT_EQ(Receive(pair.server).bytes, std::vector<uint8_t>({7, 0, 7, 1}));
    // After 255 comes 1, which counts as newer than a partial 255.
    inject.Send(fragment(255, 0, 2));
    // A count of 1 makes this a complete message, so it is delivered at once and the partial 255
    // never is.
    inject.Send(fragment(1, 0, 1));
    EXPECT_EQ(Receive(pair.server).bytes, std::vector<uint8_t>({1, 0}));
    // An index beyond the count is dropped.
    inject.Send(fragment(2, 3, 2));
    EXPECT_EQ(Receive(pair.server).result, kZnetReceiveNothing);

    ZnetReassembly& outgoing = *pair.client->GetSlot(pair.clientId).m_Channels[0].m_Reassembly;
    // Setting the sender's counter to its highest value makes the next send wrap. The result must
    // be 1, so 0 is skipped, in line with the receiving side above.
    outgoing.m_OutgoingId = 255;
    uint8_t error = 0;
    ASSERT_TRUE(pair.client->Send(pair.clientId, 0, Bytes(3, 0).data(), 3, error));
    EXPECT_EQ(outgoing.m_OutgoingId, 1);
}

TEST(ZnetTransfer, AckAloneAtMostThreeTimes)
{
    Pair pair(Config({3}));
    ASSERT_TRUE(pair.Connected());
    uint8_t error = 0;
    ASSERT_TRUE(pair.client->Send(pair.clientId, 0, Bytes(4, 0).data(), 4, error));
    pair.transport.Run(2);
    ASSERT_EQ(ReceiveAll(pair.server).size(), 1u);
    ZnetConnection& conn = pair.server->GetConnection(pair.serverId);
    EXPECT_GT(conn.m_PendingAckSends, 0);
    // Taken after the message was read and before any further run, so the difference below covers
    // just the packets that carry the acknowledgement.
    const uint8_t before = conn.m_PacketsSent;
    // Well within the ping period: only ack-only packets leave the server.
    pair.transport.Run(90);
    EXPECT_EQ(conn.m_PendingAckSends, 0);
    // The counter has 8 bits and may wrap during the run. Casting the difference back keeps it
    // right: from 254 to 1 gives 3.
    EXPECT_GE(uint8_t(conn.m_PacketsSent - before), 1);
    EXPECT_LE(uint8_t(conn.m_PacketsSent - before), 3);
    EXPECT_EQ(pair.client->GetConnection(pair.clientId).m_InFlightCount, 0) << "acknowledged";
}

TEST(ZnetTransfer, MulticastIsForDefaultConnectionsOnly)
{
    Transport transport;
    HostTopology topology(Config({0}), 2);
    // The special connection takes ID 1, so the first default connection is 2. The calls below
    // depend on this numbering.
    topology.AddSpecialConnectionConfig(Config({0}));
    ZnetHost* host = transport.Add(topology);
    ASSERT_NE(host, nullptr);
    uint8_t error = 0;
    const std::vector<uint8_t> bytes = Bytes(10, 0);
    ASSERT_TRUE(host->StartSendMulticast(0, bytes.data(), 10, error));
    logcapture::Lines().clear();
    // The refusal does not end the prepared set, which is why the plain send after it is still
    // blocked.
    EXPECT_FALSE(host->SendMulticast(1, error));
    EXPECT_EQ(error, kZnetErrConnection);
    EXPECT_TRUE(logcapture::Has("Only default connection can be used for multicast or broadcast sending"));
    error = 0;
    EXPECT_FALSE(host->Send(2, 0, bytes.data(), 10, error));
    EXPECT_EQ(error, kZnetErrRequest) << "a prepared set blocks sending";
    // The first call ends the set, so the second has nothing to finish and fails.
    EXPECT_TRUE(host->FinishSendMulticast(error));
    EXPECT_FALSE(host->FinishSendMulticast(error));
    EXPECT_TRUE(logcapture::Has("No Multicast operation was invoked"));
}

TEST(ZnetTransfer, MulticastReachesEveryConnection)
{
    Transport transport;
    ZnetHost* server = transport.Add(HostTopology(Config({4}), 3));
    ZnetHost* a = transport.Add(HostTopology(Config({4}), 1));
    ZnetHost* b = transport.Add(HostTopology(Config({4}), 1));
    ASSERT_TRUE(server && a && b);
    transport.Connect(a, server);
    transport.Connect(b, server);
    std::vector<int32_t> connections;
    // Both connects must be seen before the multicast starts. The rounds are limited so that a
    // failed connect ends in the assertion below instead of a hang.
    for (int i = 0; i < 50 && connections.size() < 2; ++i)
    {
        transport.Run(2);
        for (const Delivery& r : ReceiveAll(server))
            if (r.result == kZnetReceiveConnect)
                connections.push_back(r.connection);
        // The clients' own connect events are read away here, so that the multicast is the one
        // delivery left for each at the end.
        ReceiveAll(a);
        ReceiveAll(b);
    }
    ASSERT_EQ(connections.size(), 2u);
    const std::vector<uint8_t> bytes = Bytes(1300, 9);
    uint8_t error = 0;
    ASSERT_TRUE(server->StartSendMulticast(0, bytes.data(), 1300, error));
    // The data is given once at the start; each call here adds a connection to send it to, and the
    // finishing call closes the set.
    for (int32_t id : connections)
        EXPECT_TRUE(server->SendMulticast(uint16_t(id), error));
    EXPECT_TRUE(server->FinishSendMulticast(error));
    transport.Run(30);
    for (ZnetHost* client : {a, b})
    {
        std::vector<Delivery> all = ReceiveAll(client);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].bytes, bytes);
    }
}
} // namespace
