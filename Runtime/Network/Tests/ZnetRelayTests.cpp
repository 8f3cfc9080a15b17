// Relay server use against a fake relay on 127.0.0.1 (a raw UDP socket driven by the test):
// a host's registration with its requests, answers, keep-alives and disconnects; every bad
// relay datagram with its console line; two hosts connected through the relay; and the
// transport's relay calls with their refusals.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Network/Tests/ZnetTestSupport.h"
#include "Runtime/Network/ZnetManager.h"

#include <map>

namespace
{
using namespace znettest;

// The eight bytes of kNetwork all differ, so a swapped byte order shows up: requests carry it low
// byte first (0x88 up to 0x11), while the console prints it as 1122334455667788.
const uint64_t kNetwork = 0x1122334455667788ull;
const uint64_t kSource = 0x99ull;

// Ten bytes: two zeros, the type at 2, the error at 3, then three 16-bit fields at 4, 6 and 8. For
// a host's registration (connection 0) a and b must be the same slot, or the host ends it. For a
// relayed connection a is the peer's slot and b its own, as 7 and 9 in FakeRelay.
std::vector<uint8_t> Answer(uint8_t error, uint16_t connection, uint16_t a, uint16_t b)
{
    std::vector<uint8_t> bytes(10, 0);
    bytes[2] = kZnetRelayRequest;
    bytes[3] = error;
    ZnetPut16(&bytes[4], connection);
    ZnetPut16(&bytes[6], a);
    ZnetPut16(&bytes[8], b);
    return bytes;
}

std::vector<uint8_t> RelayDisconnect(uint64_t network, size_t length = 11)
{
    // A length other than 11 makes a malformed packet. At 10 bytes the network ID stays zero,
    // because eight bytes from offset 3 would run past the end; at 12 the ID is right and one zero
    // byte follows it.
    std::vector<uint8_t> bytes(length, 0);
    bytes[2] = kZnetRelayDisconnect;
    if (length >= 11)
        ZnetPut64LE(&bytes[3], network);
    return bytes;
}

bool IsType(const std::vector<uint8_t>& bytes, uint8_t type, size_t length)
{
    // The size is compared first, so the three bytes are read only from a datagram of the wanted
    // length, which must be at least 3.
    return bytes.size() == length && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == type;
}

// A host that has asked the fake relay to register it.
struct Registration
{
    // Declared first and so destroyed last. It owns the host and destroys it, so `host` must not
    // be deleted here.
    Transport transport;
    RawPeer relay;
    ZnetHost* host = nullptr;

    Registration()
    {
        host = transport.Add(HostTopology(Config({0}), 4));
        uint8_t error = 0;
        // Node 3 is the value that comes back near the end of the expected request bytes in the
        // first test.
        EXPECT_TRUE(
            host->ConnectAsNetworkHost("127.0.0.1", relay.port, kNetwork, kSource, 3, transport.now, error));
        EXPECT_EQ(host->GetRegistrationState(), kZnetRegistrationConnecting);
    }
    // The first request, answered with A = B = 7, and the connect event read: state 12.
    void Connect()
    {
        // One pass is enough to send the request. DrainFrom is used rather than Drain because the
        // answer has to go back to the address the request came from.
        transport.Run(1);
        const auto requests = relay.DrainFrom();
        // A failing ASSERT returns from Connect only; the calling test carries on with an
        // unregistered host.
        ASSERT_EQ(requests.size(), 1u);
        relay.SendToAddress(requests[0].from, requests[0].fromLength, Answer(0, 0, 7, 7));
        transport.Run(1);
        // Preset to a non-zero value, so that the check for 0 shows the call wrote it.
        uint8_t error = 1;
        EXPECT_EQ(host->ReceiveRelayEvent(error), kZnetReceiveConnect);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(host->GetRegistrationState(), kZnetRegistrationConnected);
    }
};

TEST(ZnetRelay, ARelayThatNeverAnswersEndsTheRegistrationAfterNineRequests)
{
    Registration r; // m_MaxConnectionAttempt 10, m_RelayConnectInterval 5000
    // Nine requests about 5 seconds apart and the last wait take some 46 seconds of the
    // hand-driven clock, so 60 seconds leave room to see that no tenth request follows.
    r.transport.Run(60000, 100);
    const auto requests = r.relay.Drain();
    ASSERT_EQ(requests.size(), 9u);
    // These 7 bytes, the two 8-byte IDs and the node put the connection ID at offset 25 (7 + 16 +
    // 2) of 27 bytes, which is where FakeRelay reads it.
    std::vector<uint8_t> expected = {0, 0, 5, 0x00, 0x01, 0x01, 0x00};
    // Shifting by 0, 8, 16 and so on appends the low byte first, the order RelayDisconnect also
    // uses. The 16-bit node and connection after the IDs are high byte first.
    for (int i = 0; i < 8; ++i)
        expected.push_back(uint8_t(kNetwork >> (8 * i)));
    for (int i = 0; i < 8; ++i)
        expected.push_back(uint8_t(kSource >> (8 * i)));
    expected.insert(expected.end(), {0, 3, 0, 0}); // node 3, connection 0
    // Repeats are identical to the first request: nothing in them counts the attempts.
    for (const auto& request : requests)
        EXPECT_EQ(request, expected);
    // The registration stays ended until the disconnect event is read. That read makes it idle and
    // resets the network ID to all ones, and a second read finds nothing.
    EXPECT_EQ(r.host->GetRegistrationState(), kZnetRegistrationEnded);
    uint8_t error = 1;
    EXPECT_EQ(r.host->ReceiveRelayEvent(error), kZnetReceiveDisconnect);
    // The event carries no error even though the relay never answered, unlike a relayed
    // connection, whose disconnect reports a timeout.
    EXPECT_EQ(error, 0);
    EXPECT_EQ(r.host->GetRegistrationState(), kZnetRegistrationIdle);
    EXPECT_EQ(r.host->GetRegistration().m_NetworkId, ~0ull);
    EXPECT_EQ(r.host->ReceiveRelayEvent(error), kZnetReceiveNothing);
}

TEST(ZnetRelay, AnAssignedNodeIsCarriedByKeepAlivesEveryInterval)
{
    Registration r;
    r.Connect();
    EXPECT_EQ(r.host->GetRegistration().m_OwnSlot, 7);
    std::vector<uint32_t> times;
    // 160 passes of 100 ms make 16 seconds: room for three keep-alives 5.1 seconds apart, but not
    // for a fourth.
    for (int i = 0; i < 160; ++i)
    {
        // One pass for each drain, so the clock at the drain is the time at which the keep-alive
        // was sent.
        r.transport.Run(100, 100);
        for (const auto& bytes : r.relay.Drain())
        {
            // The last two bytes are the assigned slot 7, high byte first.
            EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, kZnetRelayKeepAlive, 0, 7}));
            times.push_back(r.transport.now);
        }
    }
    ASSERT_EQ(times.size(), 3u);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_EQ(times[i] - times[i - 1], 5100u); // more than 5000 ms, at the clock's 100 ms steps
}

TEST(ZnetRelay, TheHostLeavesTheRelayAndCanRegisterAgain)
{
    Registration r;
    r.Connect();
    uint8_t error = 0;
    // Lines captured earlier are dropped, so a match below can only come from the calls that
    // follow.
    logcapture::Lines().clear();
    // One host holds one registration at a time. The refusal prints the current state, 12, and
    // leaves it in place: the disconnect below still succeeds.
    EXPECT_FALSE(r.host->ConnectAsNetworkHost("127.0.0.1", r.relay.port, kNetwork, kSource, 3,
                                              r.transport.now, error));
    EXPECT_EQ(error, kZnetErrResources);
    EXPECT_TRUE(logcapture::Has("Network host has been already existed state={12}"));
    error = 0;
    r.host->DisconnectNetworkHost(error);
    EXPECT_EQ(error, 0);
    r.transport.Run(1);
    const auto sent = r.relay.Drain();
    ASSERT_EQ(sent.size(), 1u);
    // The host's own disconnect is 5 bytes and names its slot, whereas the relay's is 11 bytes and
    // names the network.
    EXPECT_EQ(sent[0], (std::vector<uint8_t>{0, 0, kZnetRelayDisconnect, 0, 7}));
    // Reading this event returns the registration to idle, which is the state {1} printed by the
    // refused leave below.
    EXPECT_EQ(r.host->ReceiveRelayEvent(error), kZnetReceiveDisconnect);
    // A leave asked in the wrong state is refused with 8 and still ends the registration.
    logcapture::Lines().clear();
    r.host->DisconnectNetworkHost(error);
    EXPECT_EQ(error, kZnetErrRequest);
    EXPECT_TRUE(logcapture::Has("Host in the wrong state {1}"));
    r.transport.Run(1);
    EXPECT_TRUE(r.relay.Drain().empty()); // no node was assigned: nothing to tell the relay
    // The refused leave produced a disconnect event too; it is taken here before the host
    // registers again.
    EXPECT_EQ(r.host->ReceiveRelayEvent(error), kZnetReceiveDisconnect);
    EXPECT_TRUE(r.host->ConnectAsNetworkHost("127.0.0.1", r.relay.port, kNetwork, kSource, 3, r.transport.now,
                                             error));
}

TEST(ZnetRelay, BadRelayDatagramsAreLoggedAndDropped)
{
    struct Case
    {
        const char* name;
        // This also decides the slot expected at the end: 7 after Connect, 0 while the request is
        // still unanswered.
        bool connected; // registration in state 12 first (else 4)
        std::vector<uint8_t> bytes;
        bool fromStranger; // sent by another socket than the relay
        // Compared with the whole output of the pass, so an empty string means that nothing at all
        // may be printed.
        std::string line;  // the console output
        // 4 and 12 mean the datagram changed nothing. 3 is where a refusal, a failed slot check or
        // the relay's own disconnect leaves the registration.
        int32_t state;     // the registration afterwards
    };
    // Valid apart from the extra byte, so the length alone can cause the refusal.
    std::vector<uint8_t> answer11 = Answer(0, 0, 7, 7);
    answer11.push_back(0);
    std::vector<uint8_t> answer12 = answer11;
    answer12.push_back(0);
    const std::string shortLine =
        "Warning: received system packet has size less than system message header, possible hack attack\n";
    // The topology allows 4 connections: ID 5 is out of range, while ID 1 is in range but has
    // asked nothing, so the two print different lines. The stranger's datagrams are well-formed,
    // leaving the sender as their only fault. The answer sent once registered names slot 9, so a
    // slot still at 7 shows it was ignored.
    const std::vector<Case> cases = {
        {"an answer of 11 bytes", false, answer11, false,
         "Log: malformed connection packet from relay come in\n", 4},
        {"an answer of 12 bytes", false, answer12, false,
         "Log: malformed connection packet from relay come in\n", 4},
        {"an answer of 9 bytes", false, std::vector<uint8_t>(answer11.begin(), answer11.begin() + 9), false,
         shortLine, 4},
        {"a connection ID not below the count", false, Answer(0, 5, 1, 1), false,
         "Log: malformed connection packet from relay come in, connection id is not in the allowed range\n",
         4},
        {"an answer for a connection that asked nothing", false, Answer(0, 1, 1, 1), false,
         "Error: receive relay packet for connection {1} which in the wrong state {1}\n", 4},
        {"a refused registration", false, Answer(3, 0, 7, 7), false,
         "Error: host connection request failed with error code {3}\n", 3},
        {"A and B differ", false, Answer(0, 0, 7, 8), false,
         "Error: host connection request failed host nodeid assignment\n", 3},
        {"an answer from another address", false, Answer(0, 0, 7, 7), true, "", 4},
        {"an answer once registered", true, Answer(0, 0, 9, 9), false, "", 12},
        {"a disconnect of 10 bytes", true, RelayDisconnect(kNetwork, 10), false,
         "Log: malformed disconnection packet from relay come in\n", 12},
        {"a disconnect of 12 bytes", true, RelayDisconnect(kNetwork, 12), false,
         "Log: malformed disconnection packet from relay come in\n", 12},
        {"a disconnect for another network", true, RelayDisconnect(0xAABBCCDD00000001ull), false,
         "Log: disconnection packet for network {AABBCCDD00000001} doesn't match host network "
         "{1122334455667788}\n",
         12},
        {"a disconnect from another address", true, RelayDisconnect(kNetwork), true, "", 12},
        {"a disconnect while registering", false, RelayDisconnect(kNetwork), false,
         "Log: host has been already disconnected\n", 4},
        {"the relay's disconnect", true, RelayDisconnect(kNetwork), false, "", 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh host and relay for each case, so a registration ended by one case cannot affect
        // the next.
        Registration r;
        if (c.connected)
            r.Connect();
        else
        {
            // Lets the first request go out and leaves it unanswered, so the host is in state 4
            // and waiting when the datagram arrives.
            r.transport.Run(1);
            r.relay.Drain();
        }
        // Bound to the same IP address as the relay, so it differs by port alone.
        RawPeer stranger;
        // Only the datagram's own pass is captured; whatever the registration printed before does
        // not count.
        const std::string printed = Console(
            [&]
            {
                (c.fromStranger ? stranger : r.relay).SendTo(r.host, c.bytes);
                r.transport.Run(1);
            });
        EXPECT_EQ(printed, c.line);
        EXPECT_EQ(r.host->GetRegistrationState(), c.state);
        // No case may change the slot, not even the relay's disconnect, after which it still reads
        // 7.
        EXPECT_EQ(r.host->GetRegistration().m_OwnSlot, c.connected ? 7 : 0);
    }
}

// The fake relay: registrations get slot 7, connections slot 9; a datagram with a relay
// prefix goes, without it, to the slot it names.
struct FakeRelay
{
    RawPeer peer;
    // Keyed by slot and holding the last request from it, whose sender address is where forwarded
    // datagrams go. With a single slot for connections, a second relayed connection would replace
    // the first.
    std::map<uint16_t, RawPeer::Datagram> slots;
    int forwarded = 0;
    std::vector<std::vector<uint8_t>> requests;
    // The error code put into answers to connection requests, 0 to accept. The host's registration
    // is accepted whatever this holds.
    uint8_t refuseConnections = 0;

    void Pump()
    {
        for (const RawPeer::Datagram& d : peer.DrainFrom())
        {
            const std::vector<uint8_t>& b = d.bytes;
            // Keep-alives and disconnects from hosts also start with two zero bytes but are
            // shorter, so they match neither branch and are dropped.
            if (IsType(b, kZnetRelayRequest, kZnetRelayRequestSize))
            {
                requests.push_back(b);
                const uint16_t connection = WireU16(b, 25);
                const uint16_t slot = connection == 0 ? 7 : 9;
                slots[slot] = d;
                peer.SendToAddress(d.from, d.fromLength,
                                   connection == 0 ? Answer(0, 0, 7, 7)
                                                   : Answer(refuseConnections, connection, 7, 9));
            }
            else if (b.size() > 4 && (b[0] != 0 || b[1] != 0))
            {
                // The prefix is 4 bytes with the target slot in its last two. It is cut off before
                // sending, so the receiving host gets the bytes that followed it.
                auto to = slots.find(WireU16(b, 2));
                // A slot that has not asked the relay for anything has no address yet; the
                // datagram is lost, as UDP allows.
                if (to == slots.end())
                    continue;
                peer.SendToAddress(to->second.from, to->second.fromLength,
                                   std::vector<uint8_t>(b.begin() + 4, b.end()));
                ++forwarded;
            }
        }
    }
};

// A server that registers and a client whose connection 1 heads for slot 7. The constructor only
// starts both; the relay answers nothing until Until pumps it.
struct RelayedPair
{
    Transport transport;
    FakeRelay relay;
    ZnetHost* server = nullptr;
    ZnetHost* client = nullptr;
    uint16_t clientId = 0;

    RelayedPair()
    {
        ConnectionConfig config = Config({3});
        server = transport.Add(HostTopology(config, 4));
        client = transport.Add(HostTopology(config, 4));
        uint8_t error = 0;
        EXPECT_TRUE(server->ConnectAsNetworkHost("127.0.0.1", relay.peer.port, kNetwork, kSource, 0,
                                                 transport.now, error));
        clientId = 1;
        // The slot has to be taken from free to reserved first; PrepareRelayConnection then moves
        // it on to connecting.
        EXPECT_TRUE(client->GetSlot(clientId).Change(kZnetSlotFree, kZnetSlotReserved));
        // The 7 must match the slot FakeRelay gives to registrations, because the client names its
        // peer before the server has been answered.
        EXPECT_TRUE(client->PrepareRelayConnection(clientId, "127.0.0.1", relay.peer.port, 7, kNetwork,
                                                   kSource, 0, 100000, 2.0f, transport.now, error));
        EXPECT_EQ(client->GetSlot(clientId).GetState(), kZnetSlotConnecting);
    }
    // Passes of step milliseconds with the relay pumped, until the condition holds.
    template <class F> bool Until(F done, uint32_t milliseconds, uint32_t step = 10)
    {
        // The condition is tested before each pass. What the relay forwards after a pass is read
        // by the hosts in the next one, so each crossing costs an extra step.
        for (uint32_t t = 0; t < milliseconds; t += step)
        {
            // The conditions used here take events off the hosts, so the loop must stop at the
            // first success; another call could consume or overwrite the result.
            if (done())
                return true;
            transport.Run(step, step);
            relay.Pump();
        }
        // A last check, for what the final pass brought in.
        return done();
    }
};

TEST(ZnetRelay, TwoHostsConnectAndTalkThroughTheRelay)
{
    RelayedPair p;
    Delivery serverConnect, clientConnect;
    ASSERT_TRUE(p.Until(
        [&]
        {
            uint8_t error = 0;
            // Takes the registration's own connect event off the server; its result does not
            // matter here.
            p.server->ReceiveRelayEvent(error);
            // Once the connect event is held, the host is not read again, since the next read
            // would overwrite it.
            if (serverConnect.result != kZnetReceiveConnect)
                serverConnect = Receive(p.server);
            if (clientConnect.result != kZnetReceiveConnect)
                clientConnect = Receive(p.client);
            return serverConnect.result == kZnetReceiveConnect && clientConnect.result == kZnetReceiveConnect;
        },
        12000));
    EXPECT_EQ(clientConnect.connection, p.clientId);
    const ZnetConnection& out = p.client->GetConnection(p.clientId);
    // The relay answered this connection with 7 and 9: the first became the peer's slot, the
    // second its own.
    EXPECT_EQ(out.m_Relay.m_State, kZnetRelayEstablished);
    EXPECT_EQ(out.m_Relay.m_OwnSlot, 9);
    EXPECT_EQ(out.m_Relay.m_PeerSlot, 7);
    // The server picks its own ID for the connection, so it is taken from the event and not
    // assumed to equal the client's.
    const ZnetConnection& in = p.server->GetConnection(uint16_t(serverConnect.connection));
    // The client's view mirrored: own and peer slots are swapped.
    EXPECT_EQ(in.m_Relay.m_OwnSlot, 7);
    EXPECT_EQ(in.m_Relay.m_PeerSlot, 9);
    EXPECT_EQ(in.m_Relay.m_NetworkId, kNetwork);
    // The connection's own request carried its connection ID.
    ASSERT_GE(p.relay.requests.size(), 2u);
    // The registration's request carries connection 0, so a last request with ID 1 must be the
    // client's.
    EXPECT_EQ(WireU16(p.relay.requests.back(), 25), p.clientId);

    const std::vector<uint8_t> hello = {'h', 'e', 'l', 'l', 'o'};
    uint8_t error = 0;
    ASSERT_TRUE(p.client->Send(p.clientId, 0, hello.data(), uint16_t(hello.size()), error));
    Delivery message;
    ASSERT_TRUE(p.Until(
        [&]
        {
            message = Receive(p.server);
            return message.result != kZnetReceiveNothing;
        },
        2000));
    EXPECT_EQ(message.result, kZnetReceiveData);
    EXPECT_EQ(message.bytes, hello);
    // Only "hel" goes back, so the reply cannot be mistaken for the client's own message returned.
    ASSERT_TRUE(p.server->Send(uint16_t(serverConnect.connection), 0, hello.data(), 3, error));
    ASSERT_TRUE(p.Until(
        [&]
        {
            message = Receive(p.client);
            return message.result != kZnetReceiveNothing;
        },
        2000));
    EXPECT_EQ(message.bytes, std::vector<uint8_t>(hello.begin(), hello.begin() + 3));
    // At least five datagrams crossed the relay, which shows that the traffic really went through
    // it.
    EXPECT_GT(p.relay.forwarded, 4);
}

TEST(ZnetRelay, ARefusedOrUnansweredRelayedConnectionEnds)
{
    {
        SCOPED_TRACE("refused by the relay");
        RelayedPair p;
        // Set in time although the constructor has already started the connection: the relay
        // answers only when pumped.
        p.relay.refuseConnections = 2;
        Delivery gone;
        const std::string printed = Console(
            [&]
            {
                // The result of Until is not needed. If time runs out, `gone` still holds
                // kZnetReceiveNothing and the checks below fail.
                p.Until(
                    [&]
                    {
                        gone = Receive(p.client);
                        return gone.result != kZnetReceiveNothing;
                    },
                    2000);
            });
        EXPECT_EQ(gone.result, kZnetReceiveDisconnect);
        EXPECT_EQ(gone.connection, p.clientId);
        EXPECT_NE(
            printed.find("Error: relay connection request for connection {1} failed with error code {2}\n"),
            std::string::npos);
    }
    {
        SCOPED_TRACE("no relay at all");
        Transport t;
        // A bound socket that never replies, so the requests can be counted afterwards.
        RawPeer silent;
        ZnetHost* host = t.Add(HostTopology(Config({3}), 4));
        uint8_t error = 0;
        ASSERT_TRUE(host->GetSlot(1).Change(kZnetSlotFree, kZnetSlotReserved));
        ASSERT_TRUE(host->PrepareRelayConnection(1, "127.0.0.1", silent.port, 7, kNetwork, kSource, 0, 0,
                                                 1.0f, t.now, error));
        const std::string printed = Console([&] { t.Run(60000, 100); });
        // Nine datagrams, although the console line speaks of 10 attempts; a host's registration
        // sends the same number.
        EXPECT_EQ(silent.Drain().size(), 9u);
        EXPECT_NE(printed.find("Log: cannot connect to relay server after 10 attempt to address {127.0.0.1:" +
                               std::to_string(silent.port) + "}\n"),
                  std::string::npos);
        const Delivery gone = Receive(host);
        EXPECT_EQ(gone.result, kZnetReceiveDisconnect);
        EXPECT_EQ(gone.error, kZnetErrTimeout);
    }
}

struct ZnetRelayManagerTest : testing::Test
{
    // The manager is shared by the whole process. Shutting it down here also covers a test that an
    // ASSERT ended early.
    void TearDown() override { ZnetManager::Shutdown(); }
};

TEST_F(ZnetRelayManagerTest, TheTransportsRelayCallsRefuseUnknownHostsAndBadAddresses)
{
    ZnetManager::Init(nullptr);
    ZnetManager& manager = *ZnetManager::Get();
    const int32_t hostId = manager.AddHost(HostTopology(Config({0}), 4), "127.0.0.1", 0, 0, 0);
    ASSERT_EQ(hostId, 0);
    uint8_t error = 0;
    logcapture::Lines().clear();
    // Only host 0 exists. This call reports an unknown host as kZnetErrChannel, while
    // ReceiveRelayEventFromHost at the end reports kZnetErrHost.
    manager.ConnectAsNetworkHost(5, "127.0.0.1", 9000, kNetwork, kSource, 0, error);
    EXPECT_EQ(error, kZnetErrChannel);
    EXPECT_TRUE(logcapture::Has("Host doesn't exist"));
    error = 0;
    // A name instead of a numeric address is refused, and the registration stays free: the next
    // call succeeds on the same host.
    manager.ConnectAsNetworkHost(hostId, "relay.example", 9000, kNetwork, kSource, 0, error);
    EXPECT_EQ(error, kZnetErrRequest);
    error = 0;
    manager.ConnectAsNetworkHost(hostId, "127.0.0.1", 9000, kNetwork, kSource, 0, error);
    EXPECT_EQ(error, 0);
    logcapture::Lines().clear();
    // The call before left the registration connecting, which is the state {4} in the line
    // expected below.
    manager.ConnectAsNetworkHost(hostId, "127.0.0.1", 9000, kNetwork, kSource, 0, error);
    EXPECT_EQ(error, kZnetErrResources);
    EXPECT_TRUE(logcapture::Has("Network host has been already existed state={4}"));

    logcapture::Lines().clear();
    error = 0;
    // 0 means that no connection was made; real ones start at 1.
    EXPECT_EQ(
        manager.ConnectToNetworkPeer(hostId, "not-an-address", 9, 0, 7, kNetwork, kSource, 0, 0, 1.0f, error),
        0);
    EXPECT_EQ(error, kZnetErrRequest);
    EXPECT_TRUE(logcapture::Has("Wrong ip address {not-an-address} or port {9}"));
    // The failed call must not keep a slot reserved. The valid call below then gets connection 1.
    EXPECT_EQ(manager.GetHost(hostId)->GetSlot(1).GetState(), kZnetSlotFree);
    error = 0;
    EXPECT_EQ(
        manager.ConnectToNetworkPeer(hostId, "127.0.0.1", 9, 0, 7, kNetwork, kSource, 0, 0, 1.0f, error), 1);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(manager.ReceiveRelayEventFromHost(7, error), kZnetReceiveNothing);
    EXPECT_EQ(error, kZnetErrHost);
}
} // namespace
