// The WebSocket host driven by hand on the test thread, with hand-written clients: connection
// IDs from the ring and the refusal of a connection beyond it, frames of every length and
// form turned into channel messages, pings and the disconnect time-out, the sent-event limit
// and the per-pass write budget, disconnects asked by the script.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Network/Tests/ZnetTestSupport.h"
#include "Runtime/Network/Tests/ZnetWebSocketTestClient.h"
#include "Runtime/Network/ZnetManager.h"
#include "Runtime/Network/ZnetWebSocketHost.h"

#include <functional>
#include <memory>
#include <unistd.h>

namespace
{
using namespace znettest;

using WsDelivery = Delivery;

struct WsHostFixture
{
    ZnetTransportBuses buses{2000, 1024, 1024};
    std::unique_ptr<ZnetWebSocketHost> host;
    uint32_t now = ZnetNow();

    explicit WsHostFixture(uint16_t maxConnections = 8, std::function<void(HostTopology&)> adjust = nullptr)
    {
        HostTopology topology(Config({0}), maxConnections);
        if (adjust)
            adjust(topology);
        host.reset(ZnetWebSocketHost::Create(buses, topology, "127.0.0.1", 0));
    }
    ~WsHostFixture() { host.reset(); } // before the buses its blocks go back to

    // Passes (the clock advancing by step) while the condition is false; false if it stays so.
    bool Until(const std::function<bool()>& done, std::vector<WsTestClient*> clients = {}, uint32_t step = 1,
               int passes = 3000)
    {
        for (int i = 0; i < passes; ++i)
        {
            if (done())
                return true;
            now += step;
            host->Service(now);
            for (WsTestClient* client : clients)
                client->Poll();
            usleep(200);
        }
        return done();
    }
    WsDelivery Receive(int32_t bufferSize = 4096)
    {
        WsDelivery r;
        r.bytes.resize(size_t(bufferSize));
        r.result = host->Receive(r.connection, r.channel, r.bytes.data(), bufferSize, r.size, r.error);
        r.bytes.resize(r.result == kZnetReceiveData && r.error == 0 ? size_t(r.size) : 0);
        return r;
    }
    // Passes until the script receives something other than nothing.
    WsDelivery Next(std::vector<WsTestClient*> clients = {}, uint32_t step = 1)
    {
        WsDelivery r;
        Until(
            [&]
            {
                r = Receive();
                return r.result != kZnetReceiveNothing;
            },
            clients, step);
        return r;
    }
    // A client whose connect event the script has taken; its ID.
    int32_t Connect(WsTestClient& client)
    {
        EXPECT_TRUE(client.Connected());
        const WsDelivery r = Next({&client});
        EXPECT_EQ(r.result, kZnetReceiveConnect);
        EXPECT_TRUE(Until([&] { return client.Upgraded(); }, {&client}));
        return r.connection;
    }
};

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(ZnetWebSocketHost, IdsComeFromTheRingAndAConnectionBeyondItIsClosed)
{
    WsHostFixture f(4);
    ASSERT_NE(f.host, nullptr);
    std::vector<std::unique_ptr<WsTestClient>> clients;
    for (int32_t expected = 1; expected <= 3; ++expected)
    {
        clients.emplace_back(new WsTestClient(f.host->GetPort()));
        EXPECT_EQ(f.Connect(*clients.back()), expected);
    }
    WsTestClient fourth(f.host->GetPort());
    EXPECT_TRUE(f.Until([&] { return fourth.PeerClosed(); }, {&fourth}));
    EXPECT_EQ(f.Receive().result, kZnetReceiveNothing); // no event for the refused one

    clients[1]->Close();
    const WsDelivery gone = f.Next();
    EXPECT_EQ(gone.result, kZnetReceiveDisconnect);
    EXPECT_EQ(gone.connection, 2);
    WsTestClient again(f.host->GetPort());
    EXPECT_EQ(f.Connect(again), 2);
}

TEST(ZnetWebSocketHost, FramesBecomeChannelMessagesAndBadFramesAreDropped)
{
    struct Frame
    {
        uint8_t opcode;
        bool fin;
        std::vector<uint8_t> bytes;
    };
    struct Case
    {
        const char* name;
        std::vector<Frame> frames;
        int32_t channel; // of the one message that arrives
        std::vector<uint8_t> payload;
    };
    const uint8_t bin = WsTestClient::kBinary;
    const std::vector<Case> cases = {
        {"channel and payload", {{bin, true, {0x02, 0x41, 0x42}}}, 2, Bytes("AB")},
        {"an empty frame is skipped", {{bin, true, {}}, {bin, true, {5, 1}}}, 5, {1}},
        {"the channel byte alone is an empty message", {{bin, true, {7}}}, 7, {}},
        // The channel byte and a block's capacity (2000) of payload.
        {"a frame filling a block",
         {{bin, true, std::vector<uint8_t>(2001, 0x5A)}},
         0x5A,
         std::vector<uint8_t>(2000, 0x5A)},
        {"one byte more than a block is dropped",
         {{bin, true, std::vector<uint8_t>(2002, 1)}, {bin, true, {3, 9}}},
         3,
         {9}},
        // 70000 bytes take the 64-bit length form.
        {"a huge frame is dropped",
         {{bin, true, std::vector<uint8_t>(70000, 2)}, {bin, true, {3, 8}}},
         3,
         {8}},
        {"the pieces of a fragmented message are one message",
         {{bin, false, {4, 'x'}}, {WsTestClient::kContinuation, true, {'y'}}},
         4,
         Bytes("xy")},
        {"a text frame", {{WsTestClient::kText, true, {6, 't'}}}, 6, Bytes("t")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WsHostFixture f;
        ASSERT_NE(f.host, nullptr);
        WsTestClient client(f.host->GetPort());
        const int32_t id = f.Connect(client);
        for (const Frame& frame : c.frames)
            client.SendFrame(frame.opcode, frame.bytes, frame.fin);
        const WsDelivery r = f.Next({&client});
        EXPECT_EQ(r.result, kZnetReceiveData);
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(r.connection, id);
        EXPECT_EQ(r.channel, c.channel);
        EXPECT_EQ(r.bytes, c.payload);
        f.Until([] { return false; }, {&client}, 1, 20);
        EXPECT_EQ(f.Receive().result, kZnetReceiveNothing);
        EXPECT_FALSE(client.PeerClosed());
    }
}

TEST(ZnetWebSocketHost, AMessageLargerThanTheBufferWaitsForALargerOne)
{
    WsHostFixture f;
    WsTestClient client(f.host->GetPort());
    f.Connect(client);
    client.SendFrame(WsTestClient::kBinary, {1, 'a', 'b', 'c'});
    WsDelivery small;
    ASSERT_TRUE(f.Until(
        [&]
        {
            small = f.Receive(2);
            return small.result != kZnetReceiveNothing;
        },
        {&client}));
    EXPECT_EQ(small.result, kZnetReceiveData);
    EXPECT_EQ(small.error, kZnetErrTooLong);
    EXPECT_EQ(small.size, 3);
    const WsDelivery whole = f.Receive();
    EXPECT_EQ(whole.error, 0);
    EXPECT_EQ(whole.bytes, Bytes("abc"));
}

TEST(ZnetWebSocketHost, AClientThatStopsAnsweringPingsIsDisconnected)
{
    WsHostFixture f; // pings every 500 ms, disconnected after 2000 ms without an answer
    WsTestClient lively(f.host->GetPort(), true);
    WsTestClient silent(f.host->GetPort(), false);
    const int32_t livelyId = f.Connect(lively);
    const int32_t silentId = f.Connect(silent);
    WsDelivery gone;
    ASSERT_TRUE(f.Until(
        [&]
        {
            gone = f.Receive();
            return gone.result != kZnetReceiveNothing;
        },
        {&lively, &silent}, 10));
    EXPECT_EQ(gone.result, kZnetReceiveDisconnect);
    EXPECT_EQ(gone.connection, silentId);
    EXPECT_GE(silent.Pings(), 2);
    EXPECT_TRUE(f.Until([&] { return silent.PeerClosed(); }, {&silent}));
    // The answering client has been pinged as long and is still there.
    f.Until([] { return false; }, {&lively}, 10, 300);
    EXPECT_FALSE(lively.PeerClosed());
    EXPECT_GE(lively.Pings(), 6);
    EXPECT_EQ(f.host->GetSession(uint16_t(livelyId)).m_State.load(), kZnetSessionConnected);
}

TEST(ZnetWebSocketHost, APingTimeoutBeyondTheWheelUsesItsLastSlot)
{
    logcapture::Lines().clear();
    WsHostFixture f(8, [](HostTopology& t) { t.m_DefaultConfig.SetPingTimeout(5000); });
    WsTestClient client(f.host->GetPort());
    const uint32_t start = f.now;
    f.Connect(client);
    EXPECT_TRUE(logcapture::Has("Requested timeout for ping is to big: {5000}"));
    // The last slot comes due after the 2000 ms of the wheel, when the client has been quiet
    // for the disconnect time-out: it is disconnected then, long before 5000 ms.
    const WsDelivery gone = f.Next({&client}, 10);
    EXPECT_EQ(gone.result, kZnetReceiveDisconnect);
    EXPECT_GE(f.now - start, 2000u);
    EXPECT_LT(f.now - start, 2600u);
}

TEST(ZnetWebSocketHost, SendsBeyondTheLimitFailAndTheQueuedOnesGoOutOverTwoPasses)
{
    WsHostFixture f(8, [](HostTopology& t) { t.m_SentMessagePoolSize = 1024; });
    WsTestClient client(f.host->GetPort());
    const int32_t id = f.Connect(client);
    int sent = 0, refused = 0;
    for (int i = 0; i < 2000; ++i)
    {
        uint8_t error = 0;
        const uint8_t byte = uint8_t(i);
        if (f.host->Send(uint16_t(id), 1, &byte, 1, error))
            ++sent;
        else
        {
            EXPECT_EQ(error, kZnetErrResources);
            ++refused;
        }
    }
    // Refused while more than the limit are queued: one past the limit is taken.
    EXPECT_EQ(sent, 1025);
    EXPECT_EQ(refused, 975);
    f.host->Service(f.now);
    EXPECT_EQ(f.host->GetQueuedSends(), 2u); // at most 1023 a pass
    f.host->Service(f.now);
    EXPECT_EQ(f.host->GetQueuedSends(), 0u);
    ASSERT_TRUE(f.Until([&] { return client.Frames().size() >= 1025; }, {&client}));
    EXPECT_EQ(client.Frames().size(), 1025u);
    for (size_t i = 0; i < client.Frames().size(); ++i)
        ASSERT_EQ(client.Frames()[i].payload, (std::vector<uint8_t>{1, uint8_t(i)})) << "frame " << i;
}

TEST(ZnetWebSocketHost, ScriptDisconnectsAndRefusals)
{
    WsHostFixture f(4);
    WsTestClient client(f.host->GetPort());
    const int32_t id = f.Connect(client);
    struct Refusal
    {
        const char* name;
        int32_t connection;
        uint8_t sendError;       // Send
        uint8_t disconnectError; // Disconnect
    };
    const Refusal refusals[] = {
        {"ID 0", 0, kZnetErrConnection, kZnetErrRequest},
        {"beyond the sessions", 4, kZnetErrConnection, kZnetErrRequest},
        {"a free session", 3, 0, kZnetErrRequest}, // sending to it is queued and dropped by the worker
    };
    for (const Refusal& r : refusals)
    {
        SCOPED_TRACE(r.name);
        uint8_t error = 0;
        const uint8_t byte = 1;
        EXPECT_EQ(f.host->Send(uint16_t(r.connection), 0, &byte, 1, error), r.sendError == 0);
        EXPECT_EQ(error, r.sendError);
        error = 0;
        EXPECT_FALSE(f.host->Disconnect(r.connection, error));
        EXPECT_EQ(error, r.disconnectError);
    }
    uint8_t error = 0;
    EXPECT_TRUE(f.host->Disconnect(id, error));
    EXPECT_FALSE(f.host->Disconnect(id, error)); // already asked
    EXPECT_EQ(error, kZnetErrRequest);
    const WsDelivery gone = f.Next({&client});
    EXPECT_EQ(gone.result, kZnetReceiveDisconnect);
    EXPECT_EQ(gone.connection, id);
    EXPECT_TRUE(f.Until([&] { return client.PeerClosed(); }, {&client}));
}

TEST(ZnetWebSocketHost, WithoutFreeEventsAMessageIsDropped)
{
    logcapture::Lines().clear();
    WsHostFixture f(8, [](HostTopology& t) { t.m_ReceivedPoolSize = 1; });
    WsTestClient client(f.host->GetPort());
    f.Until([&] { return f.host->GetSession(1).m_State.load() == kZnetSessionConnectedPending; }, {&client});
    // The connect event waits; one message fits beside it, the next one finds no event.
    client.SendFrame(WsTestClient::kBinary, {1, 'a'});
    client.SendFrame(WsTestClient::kBinary, {1, 'b'});
    EXPECT_TRUE(f.Until([&] { return logcapture::Has("No free events for incoming message"); }, {&client}));
    EXPECT_EQ(f.Receive().result, kZnetReceiveConnect);
    EXPECT_EQ(f.Receive().bytes, Bytes("a"));
    EXPECT_EQ(f.Receive().result, kZnetReceiveNothing);
}
} // namespace

namespace
{
struct ZnetWebSocketTransportTest : testing::Test
{
    void TearDown() override { ZnetManager::Shutdown(); }
};

// The host through the transport, serviced by the worker thread, with no UDP host at all.
TEST_F(ZnetWebSocketTransportTest, AnOccupiedPortRefusesTheHost)
{
    ZnetManager::Init(nullptr);
    ZnetManager& manager = *ZnetManager::Get();
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    socklen_t length = sizeof(at);
    getsockname(taken, reinterpret_cast<sockaddr*>(&at), &length);
    logcapture::Lines().clear();
    EXPECT_EQ(manager.AddWebsocketHost(HostTopology(Config({0}), 4), "127.0.0.1", ntohs(at.sin_port)), -1);
    close(taken);
    EXPECT_TRUE(logcapture::Has("libwebsocket init failed"));
    EXPECT_TRUE(logcapture::Has("Cannot initialize web socket server"));
    EXPECT_EQ(manager.GetWebSocketHost(), nullptr);
    uint8_t error = 0;
    EXPECT_TRUE(manager.RemoveHost(kZnetWebSocketHostId)); // none exists
    EXPECT_FALSE(manager.Disconnect(kZnetWebSocketHostId, 1, error));
    EXPECT_EQ(error, kZnetErrHost);
}

TEST_F(ZnetWebSocketTransportTest, TheTransportRunsOneWebSocketHostBesideNoUdpHost)
{
    ZnetManager::Init(nullptr);
    ZnetManager& manager = *ZnetManager::Get();
    HostTopology topology(Config({0}), 4);
    EXPECT_EQ(manager.AddWebsocketHost(topology, "127.0.0.1", 0), kZnetWebSocketHostId);
    logcapture::Lines().clear();
    EXPECT_EQ(manager.AddWebsocketHost(topology, "127.0.0.1", 0), -1);
    EXPECT_TRUE(logcapture::Has("web socket server has been already existed"));
    EXPECT_TRUE(manager.IsHostValid(kZnetWebSocketHostId));
    EXPECT_FALSE(manager.RemoveHost(kZnetWebSocketHostId));
    EXPECT_TRUE(logcapture::Has("Added web socket host cannot be dynamically removed"));
    uint8_t error = 0;
    EXPECT_EQ(manager.Connect(kZnetWebSocketHostId, "127.0.0.1", 9, 0, error), 0);
    EXPECT_EQ(error, kZnetErrHost);

    WsTestClient client(manager.GetWebSocketHost()->GetPort());
    int32_t host = -1, connection = -1, channel = -1, size = 0;
    uint8_t buffer[64];
    auto next = [&]
    {
        for (int i = 0; i < 2000; ++i)
        {
            client.Poll();
            error = 0;
            const int32_t result =
                manager.Receive(host, connection, channel, buffer, sizeof(buffer), size, error);
            if (result != kZnetReceiveNothing)
                return result;
            usleep(500);
        }
        return int32_t(kZnetReceiveNothing);
    };
    ASSERT_EQ(next(), kZnetReceiveConnect);
    EXPECT_EQ(host, kZnetWebSocketHostId);
    EXPECT_EQ(connection, 1);
    client.SendFrame(WsTestClient::kBinary, {0x02, 0x41, 0x42});
    ASSERT_EQ(next(), kZnetReceiveData);
    EXPECT_EQ(channel, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size_t(size)), "AB");
    EXPECT_TRUE(manager.Send(kZnetWebSocketHostId, connection, channel, buffer, size, error));
    for (int i = 0; i < 2000 && client.Frames().empty(); ++i)
    {
        client.Poll();
        usleep(500);
    }
    ASSERT_EQ(client.Frames().size(), 1u);
    EXPECT_EQ(client.Frames()[0].payload, Bytes("\x02"
                                                "AB"));
    EXPECT_TRUE(manager.Disconnect(kZnetWebSocketHostId, connection, error));
    ASSERT_EQ(next(), kZnetReceiveDisconnect);
    EXPECT_EQ(connection, 1);
}
} // namespace

namespace
{
// The handshake must name the game's subprotocol; with allowed origins set, its Origin must be
// one of them. A refused client gets no connection and the script no event.
TEST(ZnetWebSocketHost, AHandshakeNeedsTheGameProtocolAndAnAllowedOrigin)
{
    const std::string game = WsTestClient::kGameProtocol;
    struct Case
    {
        const char* name;
        std::vector<std::string> allowed;
        std::string headers;
        bool taken;
    };
    const Case cases[] = {
        {"the game's protocol", {}, game, true},
        {"no protocol", {}, "", false},
        {"another protocol", {}, "Sec-WebSocket-Protocol: chat\r\n", false},
        {"a list naming the game's", {}, "Sec-WebSocket-Protocol: chat, zelvagame\r\n", true},
        {"a name that only starts like it", {}, "Sec-WebSocket-Protocol: zelvagamex\r\n", false},
        {"any origin by default", {}, game + "Origin: https://elsewhere.example\r\n", true},
        {"an allowed origin", {"https://game.example"}, game + "Origin: https://game.example\r\n", true},
        {"an allowed origin in capitals",
         {"https://game.example"},
         game + "Origin: HTTPS://GAME.example\r\n",
         true},
        {"another origin", {"https://game.example"}, game + "Origin: https://game.example.evil\r\n", false},
        {"no origin while some are allowed", {"https://game.example"}, game, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WsHostFixture f;
        ASSERT_NE(f.host, nullptr);
        f.host->SetAllowedOrigins(c.allowed);
        WsTestClient client(f.host->GetPort(), true, c.headers);
        ASSERT_TRUE(client.Connected());
        EXPECT_TRUE(f.Until([&] { return client.Upgraded() || client.PeerClosed(); }, {&client}));
        EXPECT_EQ(client.Upgraded(), c.taken);
        WsDelivery r;
        f.Until(
            [&]
            {
                r = f.Receive();
                return r.result != kZnetReceiveNothing;
            },
            {&client}, 1, c.taken ? 3000 : 50);
        EXPECT_EQ(r.result, c.taken ? kZnetReceiveConnect : kZnetReceiveNothing);
    }
}

// A stream of refused handshakes writes one line, then their count once the second is over.
TEST(ZnetWebSocketHost, RefusedHandshakesLogALineASecond)
{
    WsHostFixture f;
    ASSERT_NE(f.host, nullptr);
    const std::string refused = "refused a WebSocket client that does not ask for the protocol zelvagame";
    const std::string printed = Console(
        [&]
        {
            for (int i = 0; i < 5; ++i)
            {
                WsTestClient client(f.host->GetPort(), true, "");
                // The host's clock stands still: all five within one second of it.
                EXPECT_TRUE(f.Until([&] { return client.PeerClosed(); }, {&client}, 0));
            }
        });
    size_t lines = 0;
    for (size_t at = printed.find(refused); at != std::string::npos; at = printed.find(refused, at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << printed;
    const std::string summary = Console(
        [&]
        {
            f.now += ZnetDatagramLog::kWindowMs;
            f.host->Service(f.now);
        });
    EXPECT_NE(summary.find("Log: 4 more in the last second like: Warning: " + refused), std::string::npos)
        << summary;
}
} // namespace
