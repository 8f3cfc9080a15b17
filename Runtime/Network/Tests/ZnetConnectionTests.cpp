// Connections on loopback with a hand-driven clock: exhausted connection attempts, the pace of
// pings after a connect, the adaptive send interval, the time-out of a silent peer, and the
// small records the connection uses (packet window, ordering ring, token bucket, timer wheel).

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Network/Tests/ZnetTestSupport.h"

namespace
{
using namespace znettest;

TEST(ZnetConnection, NoAnswerEndsAfterTheConfiguredAttempts)
{
    Transport transport;
    ZnetHost* client = transport.Add(HostTopology(Config({0}), 1));
    ASSERT_NE(client, nullptr);
    RawPeer silent;
    const uint16_t id = transport.ConnectTo(client, silent.port);
    std::vector<uint32_t> requestTimes;
    std::string console;
    for (int step = 0; step < 2500 && client->GetSlot(id).GetState() == kZnetSlotConnecting; ++step)
    {
        console += Console([&] { transport.Run(10, 10); });
        for (const std::vector<uint8_t>& datagram : silent.Drain())
            if (datagram.size() == 19 && datagram[2] == kZnetConnectionRequest)
                requestTimes.push_back(transport.now);
    }
    ASSERT_EQ(requestTimes.size(), 9u);
    for (size_t i = 1; i < requestTimes.size(); ++i)
    {
        // One wheel tick of slack around the 2000 ms connect time-out.
        EXPECT_GE(requestTimes[i] - requestTimes[i - 1], 2000u) << i;
        EXPECT_LE(requestTimes[i] - requestTimes[i - 1], 2020u) << i;
    }
    EXPECT_NE(console.find("Log: cannot connect after 10 attempt address {127.0.0.1:" +
                           std::to_string(silent.port) + "}"),
              std::string::npos)
        << console;
    Delivery r = Receive(client);
    EXPECT_EQ(r.result, kZnetReceiveDisconnect);
    EXPECT_EQ(r.connection, id);
    EXPECT_EQ(r.error, kZnetErrTimeout);
    EXPECT_EQ(client->GetSlot(id).GetState(), kZnetSlotFree);
}

TEST(ZnetConnection, PingsComeAtTheReducedPeriodFirst)
{
    Pair pair(Config({0}));
    ASSERT_TRUE(pair.Connected());
    ZnetConnection& conn = pair.client->GetConnection(pair.clientId);
    // Count the client's pings through its packet counter while time passes in 10 ms steps.
    std::vector<uint32_t> pingTimes;
    uint16_t last = conn.m_PacketIdCounter;
    for (int i = 0; i < 1000 && pingTimes.size() < 40; ++i)
    {
        pair.transport.Run(10, 10);
        if (conn.m_PacketIdCounter != last)
            pingTimes.push_back(pair.transport.now);
        last = conn.m_PacketIdCounter;
    }
    ASSERT_GE(pingTimes.size(), 36u);
    // The connect left 32 reduced pings; each spacing is the reduced (100) or the full (500) period.
    int reduced = 0;
    for (size_t i = 1; i < pingTimes.size(); ++i)
        if (pingTimes[i] - pingTimes[i - 1] <= 110)
            ++reduced;
        else
            EXPECT_NEAR(double(pingTimes[i] - pingTimes[i - 1]), 500.0, 10.0) << i;
    EXPECT_GE(reduced, 31);
    EXPECT_LE(reduced, 33);
    EXPECT_LE(pingTimes.back() - pingTimes[reduced], 500u * 10u);
}

// A ping from the peer as it arrives (with its local arrival time), for HandlePing.
ZnetBlock* PingFromPeer(Transport& transport, const ZnetConnection& peer, const ZnetConnection& conn,
                        uint8_t overflow, uint8_t network)
{
    std::vector<uint8_t> bytes(31);
    ZnetWritePing(bytes.data(),
                  ZnetSystemHeader{kZnetPing, uint16_t(peer.m_PacketIdCounter + 1), peer.m_Session, peer.m_Id,
                                   conn.m_Id},
                  ZnetPingFields{transport.now, 0, 0, overflow, network, conn.m_Session});
    memcpy(bytes.data() + 27, &transport.now, 4);
    return DatagramBlock(transport, bytes);
}

TEST(ZnetConnection, SendIntervalFollowsThePeersDrops)
{
    Pair pair(Config({0}));
    ASSERT_TRUE(pair.Connected());
    ZnetConnection& conn = pair.server->GetConnection(pair.serverId);
    const ZnetConnection& peer = pair.client->GetConnection(pair.clientId);
    ZnetHostReactor& reactor = pair.server->GetReactor();
    conn.m_SendInterval = 100;
    const uint32_t expected[] = {87, 76, 66, 57, 49, 42, 36, 31, 27, 23, 20, 17, 14, 12, 10, 10};
    for (uint32_t value : expected)
    {
        ZnetBlock* ping = PingFromPeer(pair.transport, peer, conn, 0, 0);
        reactor.HandlePing(conn, ping);
        ZnetReleaseBlock(ping);
        EXPECT_EQ(conn.m_SendInterval, value);
    }
    // Above the threshold: 12.5 % more, or double when that changes nothing.
    conn.m_SendInterval = 1;
    ZnetBlock* lossy = PingFromPeer(pair.transport, peer, conn, 0, 6);
    reactor.HandlePing(conn, lossy);
    EXPECT_EQ(conn.m_SendInterval, 2u);
    conn.m_SendInterval = 80;
    reactor.HandlePing(conn, lossy);
    EXPECT_EQ(conn.m_SendInterval, 90u);
    // Growing past the disconnect time-out drops the connection with error 6.
    conn.m_SendInterval = 1900;
    reactor.HandlePing(conn, lossy);
    ZnetReleaseBlock(lossy);
    EXPECT_EQ(pair.server->GetSlot(pair.serverId).GetState(), kZnetSlotDisconnected);
    Delivery r = Receive(pair.server);
    EXPECT_EQ(r.result, kZnetReceiveDisconnect);
    EXPECT_EQ(r.error, kZnetErrTimeout);
}

TEST(ZnetConnection, WrongSessionInAPingIsIgnored)
{
    Pair pair(Config({0}));
    ASSERT_TRUE(pair.Connected());
    ZnetConnection& conn = pair.server->GetConnection(pair.serverId);
    conn.m_SendInterval = 100;
    const ZnetConnection& peer = pair.client->GetConnection(pair.clientId);
    ZnetBlock* ping = PingFromPeer(pair.transport, peer, conn, 0, 0);
    ZnetPut16LE(ping->Data() + 25, uint16_t(conn.m_Session + 2));
    const uint32_t remoteTime = conn.m_LastPingRemoteTime;
    pair.server->GetReactor().HandlePing(conn, ping);
    ZnetReleaseBlock(ping);
    EXPECT_EQ(conn.m_SendInterval, 100u);
    EXPECT_EQ(conn.m_LastPingRemoteTime, remoteTime);
}

TEST(ZnetConnection, SilentPeerTimesOut)
{
    Pair pair(Config({0}));
    ASSERT_TRUE(pair.Connected());
    // Only the client keeps running: the server is silent for a minute.
    ZnetHost* server = pair.transport.hosts[0];
    pair.transport.hosts.erase(pair.transport.hosts.begin());
    const uint32_t start = pair.transport.now;
    std::string console;
    while (pair.client->GetSlot(pair.clientId).GetState() == kZnetSlotConnected &&
           pair.transport.now - start < 60000)
        console += Console([&] { pair.transport.Run(10, 10); });
    pair.transport.hosts.insert(pair.transport.hosts.begin(), server);
    const uint32_t elapsed = pair.transport.now - start;
    EXPECT_GE(elapsed, 2000u);
    EXPECT_LE(elapsed, 2000u + 500u + 20u); // at the first ping timer after the time-out
    EXPECT_NE(console.find("Log: connection {" + std::to_string(pair.clientId) +
                           "} has been disconnected by timeout"),
              std::string::npos)
        << console;
    Delivery r = Receive(pair.client);
    EXPECT_EQ(r.result, kZnetReceiveDisconnect);
    EXPECT_EQ(r.error, kZnetErrTimeout);
}

TEST(ZnetConnection, PacketWindowCases)
{
    struct Case
    {
        const char* name;
        uint16_t id;
        bool duplicate;
        uint32_t lost;
        uint16_t newestAfter;
    };
    // The window starts at 1000 with every bit set.
    const Case cases[] = {
        {"the newest again", 1000, false, 0, 1000},
        {"next", 1001, false, 0, 1001},
        {"three ahead", 1004, false, 2, 1004},
        // Its bit is not set on arrival, so a second copy would not be recognised either.
        {"a skipped one arrives late", 1002, false, 0, 1004},
        {"older and marked", 1001, true, 0, 1004},
        {"40 ahead: accepted, window stays", 1044, false, 0, 1004},
        {"32 ahead", 1036, false, 31, 1036},
        {"32 behind is not a duplicate", 1004, false, 0, 1036},
        // After a jump of exactly 32 only the newest bit is set.
        {"one behind after the jump", 1035, false, 0, 1036},
    };
    ZnetPacketWindow window;
    uint32_t lost = 7;
    EXPECT_FALSE(window.Check(5, lost)) << "disabled";
    window.Start(1000);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(window.Check(c.id, lost), c.duplicate);
        EXPECT_EQ(lost, c.lost);
        EXPECT_EQ(window.m_Newest, c.newestAfter);
    }
    EXPECT_EQ(window.m_Mask, 1u);
}

TEST(ZnetConnection, OrderingRingDeliversInOrder)
{
    Transport transport;
    ZnetBus bus("test", ZnetBus::kEvents, 0, 4096, 100);
    auto make = [&](uint8_t tag)
    {
        ZnetEvent* event = bus.TakeEvent();
        event->m_FragmentId = tag;
        return event;
    };
    ZnetOrderingRing ring;
    EXPECT_TRUE(ring.Insert(1, make(1))); // the first number starts the ring
    ZnetEvent* first = ring.TakeInOrder();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_FragmentId, 1);
    ZnetRecycleEvent(first);
    EXPECT_TRUE(ring.Insert(3, make(3)));
    EXPECT_EQ(ring.TakeInOrder(), nullptr);
    ZnetEvent* again = make(3);
    EXPECT_FALSE(ring.Insert(3, again)) << "its place is taken";
    ZnetRecycleEvent(again);
    ZnetEvent* far = make(100);
    EXPECT_FALSE(ring.Insert(2 + 64, far)) << "beyond the ring";
    ZnetRecycleEvent(far);
    EXPECT_TRUE(ring.Insert(2, make(2)));
    for (uint8_t expected : {2, 3})
    {
        ZnetEvent* event = ring.TakeInOrder();
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->m_FragmentId, expected);
        ZnetRecycleEvent(event);
    }
    EXPECT_EQ(ring.TakeInOrder(), nullptr);
}

TEST(ZnetConnection, TokenBucket)
{
    ZnetTokenBucket bucket;
    EXPECT_TRUE(bucket.Consume(0, 1000000)) << "unlimited";
    bucket.Init(1000, 1000, 0.5f); // capacity: the rate, since the factor is below 1
    EXPECT_EQ(bucket.m_Capacity, 1000u);
    EXPECT_TRUE(bucket.Consume(1000, 600));
    EXPECT_FALSE(bucket.Consume(1000, 600));
    EXPECT_TRUE(bucket.Consume(1200, 600)); // 200 ms bring 200 bytes
    bucket.Charge(5000);
    EXPECT_EQ(bucket.m_Tokens, 0u);
}

TEST(ZnetConnection, TimerWheelCapsLongTimeouts)
{
    ZnetTimerWheel wheel(10, 100, 0); // 11 slots
    ZnetTimerNode entry;
    logcapture::Lines().clear();
    wheel.Schedule(ZnetTimerWheel::kPing, &entry, 5000, 3);
    EXPECT_TRUE(logcapture::Has("Requested timeout for ping is to big: {5000}"));
    wheel.Schedule(ZnetTimerWheel::kPing, &entry, 10, 3);
    EXPECT_TRUE(logcapture::Has("AddPing: Connection {3} has already in the list"));
    ZnetTimerNode resends, pings, connects;
    int ticks = 0;
    uint32_t now = 0;
    while (pings.m_Next == nullptr && ticks < 100)
    {
        now += 10;
        while (wheel.NextDueSlot(now, resends, pings, connects) && pings.m_Next == nullptr)
            ++ticks;
    }
    EXPECT_EQ(ticks, 10); // slot count - 1 ticks after scheduling
    EXPECT_EQ(pings.m_Next, &entry);
    entry.Unlink();
}
} // namespace

namespace
{
// A hand-made request of this build: type 1, or type 2 with relay fields.
std::vector<uint8_t> Request(uint8_t type, uint16_t session, uint16_t senderId,
                             const ConnectionConfig& config)
{
    std::vector<uint8_t> request(type == kZnetRelayConnectionRequest ? kZnetRelayConnectionRequestSize
                                                                     : kZnetConnectionRequestSize);
    ZnetWriteConnectionRequest(request.data(), ZnetSystemHeader{type, 1, session, senderId, 0},
                               CompileConnectionConfig(config).m_ChannelChecksum);
    if (type == kZnetRelayConnectionRequest)
    {
        ZnetPut16(request.data() + 19, 9);
        ZnetPut16(request.data() + 21, 7);
        ZnetPut64LE(request.data() + 23, 0x1122334455667788ull);
    }
    return request;
}

int TakenSlots(ZnetHost* host)
{
    int taken = 0;
    for (uint16_t id = 1; id < host->GetTopology().m_ConnectionCount; ++id)
        taken += host->GetSlot(id).GetState() != kZnetSlotFree;
    return taken;
}
} // namespace

// A request that carries no cookie of the host's is answered with the cookie alone, in no more
// bytes than the request held, and takes no slot: a forged sender address gets nothing more
// (the host used to take a slot and send it pings for two seconds).
TEST(ZnetConnection, AnUnconfirmedRequestGetsNoMoreBytesThanItSent)
{
    const ConnectionConfig config = Config({0});
    for (const uint8_t type : {kZnetConnectionRequest, kZnetRelayConnectionRequest})
    {
        SCOPED_TRACE(int(type));
        Transport transport;
        ZnetHost* server = transport.Add(HostTopology(config, 4));
        ASSERT_NE(server, nullptr);
        RawPeer forged;
        const std::vector<uint8_t> request = Request(type, 0x1235, 1, config);
        forged.SendTo(server, request);
        size_t received = 0, answers = 0;
        for (int step = 0; step < 300; ++step)
        {
            Console([&] { transport.Run(10, 10); });
            for (const std::vector<uint8_t>& datagram : forged.Drain())
            {
                received += datagram.size();
                ++answers;
            }
        }
        EXPECT_LE(received, request.size());
        EXPECT_EQ(answers, 1u);
        EXPECT_EQ(TakenSlots(server), 0);
    }
}

// Cookies that are not the sender's own, fresh and whole take no slot (a fresh cookie comes
// back instead); a replayed good one takes no second slot.
TEST(ZnetConnection, OnlyTheSendersOwnFreshCookieTakesASlot)
{
    const ConnectionConfig config = Config({0});
    struct Case
    {
        const char* name;
        bool fromAnotherAddress;
        uint32_t delayMs;
        size_t cookieBytes;
        uint16_t echoSession; // the session of the request that carries the cookie
        int sends;
        int taken;
    };
    const Case cases[] = {
        {"the sender's own", false, 0, 8, 0x1235, 1, 1},
        {"replayed", false, 0, 8, 0x1235, 3, 1},
        {"from another address", true, 0, 8, 0x1235, 1, 0},
        {"late", false, 9000, 8, 0x1235, 1, 0},
        {"truncated", false, 0, 4, 0x1235, 1, 0},
        {"for another session", false, 0, 8, 0x1237, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Transport transport;
        ZnetHost* server = transport.Add(HostTopology(config, 4));
        ASSERT_NE(server, nullptr);
        RawPeer sender, other;
        sender.SendTo(server, Request(kZnetConnectionRequest, 0x1235, 1, config));
        Console([&] { transport.Run(1); });
        std::vector<std::vector<uint8_t>> answers = sender.Drain();
        ASSERT_EQ(answers.size(), 1u);
        const std::vector<uint8_t> cookie = CookieOf(answers[0]);
        ASSERT_EQ(cookie.size(), 8u);
        EXPECT_EQ(WireU16(answers[0], 5), 0x1235) << "the cookie echoes the request's session";
        EXPECT_EQ(WireU16(answers[0], 9), 1) << "the cookie names the requester's connection";
        // Past the sender's allowance: the delay must not spend it.
        Console([&] { transport.Run(c.delayMs, 10); });
        std::vector<uint8_t> echo = Request(kZnetConnectionRequest, c.echoSession, 1, config);
        echo.insert(echo.end(), cookie.begin(), cookie.begin() + ptrdiff_t(c.cookieBytes));
        RawPeer& from = c.fromAnotherAddress ? other : sender;
        for (int i = 0; i < c.sends; ++i)
        {
            from.SendTo(server, echo);
            Console([&] { transport.Run(1); });
        }
        EXPECT_EQ(TakenSlots(server), c.taken);
        // A refused cookie is answered with a fresh one, no larger than the request.
        for (const std::vector<uint8_t>& answer : from.Drain())
        {
            EXPECT_LE(answer.size(), echo.size());
            if (c.taken == 0)
                EXPECT_FALSE(CookieOf(answer).empty());
        }
    }
}

// Senders that flood requests and never answer hold no slot: a client of this build connects
// meanwhile, in one round trip more than before, within 2 s. The flood comes from other loopback
// addresses than the client's (each its own host): from more addresses than the host keeps
// allowances for, or from as many ports of one address (a full table of them used to shut every
// newcomer out for as long as the flood went on).
TEST(ZnetConnection, ARealClientConnectsDuringAFlood)
{
    const ConnectionConfig config = Config({0});
    struct Case
    {
        const char* name;
        int senders;
        bool oneAddress; // all the senders on 127.0.0.2, else each on an address of its own
        int perSecond;   // requests of the whole flood, the senders taking turns
    };
    const Case cases[] = {
        {"64 senders, 100 requests a second each", 64, false, 6400},
        {"one sender, 10,000 requests a second", 1, true, 10000},
        {"4,200 addresses, 40,000 requests a second", 4200, false, 40000},
        {"4,200 ports of one address, 40,000 requests a second", 4200, true, 40000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Transport transport;
        ZnetHost* server = transport.Add(HostTopology(config, 4));
        ZnetHost* client = transport.Add(HostTopology(config, 1));
        ASSERT_NE(server, nullptr);
        ASSERT_NE(client, nullptr);
        std::vector<std::unique_ptr<RawPeer>> flood;
        for (int i = 0; i < c.senders; ++i)
        {
            const std::string host =
                c.oneAddress ? "127.0.0.2"
                             : "127.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
            flood.push_back(std::make_unique<RawPeer>(host.c_str()));
            ASSERT_NE(flood.back()->port, 0) << host;
        }
        // The flood runs for half a second before the client starts (the host's table of
        // addresses is full by then) and goes on while it connects, in passes 1 ms apart.
        const int floodMs = 500;
        uint16_t id = 0;
        size_t sent = 0, answered = 0, requests = 0, next = 0;
        int ms = 0;
        Console(
            [&]
            {
                for (; ms < floodMs + 2000 &&
                       (id == 0 || client->GetSlot(id).GetState() == kZnetSlotConnecting);
                     ++ms)
                {
                    if (ms == floodMs)
                        id = transport.Connect(client, server);
                    for (; requests < size_t(ms + 1) * size_t(c.perSecond) / 1000;
                         ++requests, next = (next + 1) % flood.size())
                    {
                        const std::vector<uint8_t> request =
                            Request(kZnetConnectionRequest, uint16_t(2 * requests + 1), 1, config);
                        flood[next]->SendTo(server, request);
                        sent += request.size();
                    }
                    transport.Run(1, 1);
                    if (ms % 10 == 9)
                        for (const std::unique_ptr<RawPeer>& peer : flood)
                            for (const std::vector<uint8_t>& answer : peer->Drain())
                                answered += answer.size();
                }
            });
        ASSERT_NE(id, 0);
        EXPECT_EQ(client->GetSlot(id).GetState(), kZnetSlotConnectedPending)
            << "after " << ms - floodMs << " ms";
        EXPECT_EQ(TakenSlots(server), 1);
        EXPECT_LE(answered, sent);
        // One address gets its burst and what the time refills, not an answer for every request.
        if (c.oneAddress)
        {
            const size_t perHost = ZnetRequestGuard::kBurst + size_t(ms) / ZnetRequestGuard::kRefillMs + 1;
            EXPECT_LE(answered, perHost * kZnetConnectionCookieSize);
        }
    }
}

// Players behind one address connect together: 20 clients of one address within 3 s.
TEST(ZnetConnection, TwentyClientsOfOneAddressConnect)
{
    const ConnectionConfig config = Config({0});
    Transport transport;
    ZnetHost* server = transport.Add(HostTopology(config, 24));
    ASSERT_NE(server, nullptr);
    std::vector<std::pair<ZnetHost*, uint16_t>> clients;
    for (int i = 0; i < 20; ++i)
    {
        ZnetHost* client = transport.Add(HostTopology(config, 1));
        ASSERT_NE(client, nullptr);
        clients.emplace_back(client, transport.Connect(client, server));
    }
    auto connecting = [&]
    {
        int left = 0;
        for (const auto& [client, id] : clients)
            left += client->GetSlot(id).GetState() == kZnetSlotConnecting;
        return left;
    };
    int elapsed = 0;
    for (; elapsed < 3000 && connecting() > 0; elapsed += 10)
        Console([&] { transport.Run(10, 10); });
    EXPECT_EQ(connecting(), 0) << "after " << elapsed << " ms";
    EXPECT_EQ(TakenSlots(server), 20);
}
