// Broadcast discovery: the start call's refusals, the sender's running flag across start, stop
// and worker passes, a broadcast sent to 127.255.255.255 (the machine's own list skips
// loopback) and read by a host listening on any address, credentials that do not match, and
// short or malformed broadcast datagrams.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Network/Tests/ZnetTestSupport.h"
#include "Runtime/Network/ZnetManager.h"

#include <arpa/inet.h>

namespace
{
using namespace znettest;

// Tests broadcast discovery from both ends. The fixture tests go through the ZnetManager
// singleton, where nothing moves until Passes runs, so the running flag and the deliveries change
// at points the test chooses. The reception tests leave the manager out and give a ZnetHost its
// datagrams, either straight through DispatchDatagram or over a RawPeer socket. Captured log lines
// are shared state, so a test clears them before the call whose line it expects. A received
// broadcast stays with its host for the two getters until a later receive call. inet_addr yields
// the address in network byte order.
const uint32_t kLoopbackBroadcast = inet_addr("127.255.255.255");

// A transport without a worker thread (model 2): the test runs the worker's passes.
struct ZnetBroadcastTest : testing::Test
{
    // Borrowed from the singleton: set by SetUp and no longer usable once TearDown has called
    // Shutdown.
    ZnetManager* manager = nullptr;
    int32_t sender = -1;

    void SetUp() override
    {
        GlobalConfig config;
        config.InitReactorModel(2);
        config.InitThreadAwakeTimeout(1);
        ZnetManager::Init(&config);
        manager = ZnetManager::Get();
        // The single constant is passed as an array of one address.
        manager->SetBroadcastAddresses(&kLoopbackBroadcast, 1);
        sender = manager->AddHost(HostTopology(Config({0}), 4), "127.0.0.1", 0, 0, 0);
        Passes(2);
    }
    void TearDown() override { ZnetManager::Shutdown(); }
    // Stands in for the worker thread: one pass of the worker, then the manager's Sync, in that
    // order.
    void Passes(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            manager->GetWorker().RunPass();
            manager->Sync();
        }
    }
    // Asks the socket for its port, because the hosts here are added without a fixed one.
    uint16_t PortOf(int32_t hostId)
    {
        return GetLocalPort(manager->GetHost(hostId)->GetReactor().GetSocket().GetHandle());
    }
    // The defaults 5, 1 and 2 are the credentials the listening test sets, so a plain call matches
    // there. The length leaves out any terminator: "hello" goes out as 5 bytes.
    bool Start(int32_t host, int32_t port, const std::string& message, uint8_t& error, int32_t key = 5,
               int32_t version = 1, int32_t subversion = 2)
    {
        return manager->StartBroadcastDiscovery(host, port, key, version, subversion,
                                                reinterpret_cast<const uint8_t*>(message.data()),
                                                int32_t(message.size()), 0, error);
    }
    // Worker passes until the host receives something.
    int32_t ReceiveFrom(int32_t host, int passes = 200)
    {
        // The limit turns a broadcast that never comes into kZnetReceiveNothing instead of an
        // endless loop.
        for (int i = 0; i < passes; ++i)
        {
            Passes(1);
            int32_t connection = 0, channel = 0, size = 0;
            uint8_t buffer[256], error = 0;
            const int32_t result =
                manager->ReceiveFromHost(host, connection, channel, buffer, sizeof(buffer), size, error);
            // Whatever event comes first ends the wait, so an unexpected kind reaches the caller's
            // check instead of being skipped.
            if (result != kZnetReceiveNothing)
                return result;
        }
        return kZnetReceiveNothing;
    }
};

// Each row departs from a good call (host 0, port 4000, key 5, version 1, subversion 2, 4 bytes)
// in one argument, so the refusal can be put down to that argument.
TEST_F(ZnetBroadcastTest, TheStartCallRefusesBadArguments)
{
    const std::string checkLine =
        "check parameters, all parameters should be > 0 and broadcastPort < 0xFFFF, key, "
        "version, subversion < 0xFFFFFFFF";
    struct Case
    {
        const char* name;
        // Signed, so a key of -1 has the bits of 0xFFFFFFFF, the value the expected log line rules
        // out.
        int32_t host, port, key, version, subversion, length;
        uint8_t error;
        std::string line;
    };
    const Case cases[] = {
        {"port 0", 0, 0, 5, 1, 2, 4, kZnetErrRequest, checkLine},
        {"port 65535", 0, 65535, 5, 1, 2, 4, kZnetErrRequest, checkLine},
        {"a negative key", 0, 4000, -1, 1, 2, 4, kZnetErrRequest, checkLine},
        {"a negative version", 0, 4000, 5, -1, 2, 4, kZnetErrRequest, checkLine},
        {"a negative subversion", 0, 4000, 5, 1, -1, 4, kZnetErrRequest, checkLine},
        {"an unknown host", 9, 4000, 5, 1, 2, 4, kZnetErrHost,
         "host id out of bound id {9} max id should be greater 0 and less than {1}"},
        {"the WebSocket host", kZnetWebSocketHostId, 4000, 5, 1, 2, 4, kZnetErrHost, ""},
        // The packet holds 49 bytes before the payload.
        {"a payload beyond the packet", 0, 4000, 5, 1, 2, 2000 - 48, kZnetErrTooLong,
         "Broadcast message is too long to be sent"},
    };
    // Larger than the longest length passed, 1952, so reading a refused payload would still stay
    // inside the buffer.
    const std::vector<uint8_t> payload(4000, 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without this, a line left by the row before could satisfy the check, as five rows expect
        // the same text.
        logcapture::Lines().clear();
        uint8_t error = 0;
        EXPECT_FALSE(manager->StartBroadcastDiscovery(c.host, c.port, c.key, c.version, c.subversion,
                                                      payload.data(), c.length, 100, error));
        EXPECT_EQ(error, c.error);
        // An empty line means the text is not checked; the WebSocket row relies on the error code
        // alone.
        if (!c.line.empty())
            EXPECT_TRUE(logcapture::Has(c.line));
        // A start that left the flag on would make the next row fail for another reason: a second
        // start is refused with kZnetErrRequest too.
        EXPECT_FALSE(manager->IsBroadcastDiscoveryRunning());
    }
    uint8_t error = 0;
    // The largest payload that fits: 49 + 1951 = 2000 bytes. The refused row, with 1952, comes to
    // 2001.
    EXPECT_TRUE(manager->StartBroadcastDiscovery(0, 4000, 5, 1, 2, payload.data(), 2000 - 49, 100, error));
}

TEST_F(ZnetBroadcastTest, AHostWithoutBroadcastAddressesCannotStart)
{
    // Both rounds pass a null array, which replaces the address from SetUp; a negative count has
    // to act like an empty list, not as a size.
    for (int32_t count : {0, -1})
    {
        SCOPED_TRACE(count);
        manager->SetBroadcastAddresses(nullptr, count);
        logcapture::Lines().clear();
        uint8_t error = 0;
        EXPECT_FALSE(Start(sender, 4000, "x", error));
        EXPECT_EQ(error, kZnetErrRequest);
        EXPECT_TRUE(logcapture::Has("By some reason host doesn't have broadcast addreses"));
    }
}

// A stop is a request that the worker completes. Until its next pass the flag stays on and a new
// start is refused, exactly as if no stop had been made.
TEST_F(ZnetBroadcastTest, ASecondStartWaitsForAStopAndAWorkerPass)
{
    logcapture::Lines().clear();
    // Stopping with nothing running logs a line and leaves the flag off.
    manager->StopBroadcastDiscovery();
    EXPECT_TRUE(logcapture::Has("Broadcasting socket doesn't exist"));
    EXPECT_FALSE(manager->IsBroadcastDiscoveryRunning());

    uint8_t error = 0;
    ASSERT_TRUE(Start(sender, 4000, "one", error));
    EXPECT_TRUE(manager->IsBroadcastDiscoveryRunning());
    logcapture::Lines().clear();
    EXPECT_FALSE(Start(sender, 4000, "two", error));
    EXPECT_EQ(error, kZnetErrRequest);
    EXPECT_TRUE(logcapture::Has(
        "Broadcast discovery has been already running. Stop discovery first before repeat this call"));
    manager->StopBroadcastDiscovery();
    EXPECT_TRUE(manager->IsBroadcastDiscoveryRunning()); // until the worker has seen the stop
    // Cleared so that the code checked below comes from this call and not from the refusal before
    // it.
    error = 0;
    EXPECT_FALSE(Start(sender, 4000, "two", error));
    EXPECT_EQ(error, kZnetErrRequest);
    Passes(1);
    EXPECT_FALSE(manager->IsBroadcastDiscoveryRunning());
    // The last refusal left kZnetErrRequest here, and the check after the start expects 0.
    error = 0;
    EXPECT_TRUE(Start(sender, 4000, "two", error));
    EXPECT_EQ(error, 0);
}

TEST_F(ZnetBroadcastTest, AListeningHostReadsTheSendersPortAndMessage)
{
    const int32_t listener = manager->AddHost(HostTopology(Config({0}), 4), nullptr, 0, 0, 0);
    Passes(2);
    uint8_t error = 0;
    manager->SetBroadcastCredentials(listener, 5, 1, 2, error);
    EXPECT_EQ(error, 0);
    // Nothing kept yet.
    logcapture::Lines().clear();
    int32_t port = -1;
    manager->GetBroadcastConnectionInfo(listener, port, error);
    EXPECT_EQ(error, kZnetErrRequest);
    EXPECT_TRUE(logcapture::Has("No diecovery message received"));

    ASSERT_TRUE(Start(sender, PortOf(listener), "hello", error));
    ASSERT_EQ(ReceiveFrom(listener), kZnetReceiveBroadcast);
    const std::string address = manager->GetBroadcastConnectionInfo(listener, port, error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(port, PortOf(sender)); // the advertised port, not the broadcasting socket's
    // Searched for, not compared, so a longer text form that contains the address passes as well.
    EXPECT_NE(address.find("127.0.0.1"), std::string::npos) << address;
    uint8_t small[3], large[64];
    int32_t received = 0;
    // Three bytes cannot hold "hello". The call fails but still reports the 5 bytes needed, and
    // the message stays kept, so the second call with a larger buffer succeeds.
    manager->GetBroadcastConnectionMessage(listener, small, sizeof(small), received, error);
    EXPECT_EQ(error, kZnetErrTooLong);
    EXPECT_EQ(received, 5);
    manager->GetBroadcastConnectionMessage(listener, large, sizeof(large), received, error);
    EXPECT_EQ(error, 0);
    // The length has to come from received, as the bytes carry no terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(large), size_t(received)), "hello");
    // The next receive call lets the kept broadcast go.
    manager->StopBroadcastDiscovery();
    Passes(3);
    int32_t connection = 0, channel = 0, size = 0;
    uint8_t buffer[64];
    // Broadcasts sent before the stop may still be queued, and each one received would become the
    // kept one. Reading on until nothing comes leaves the host with none.
    while (manager->ReceiveFromHost(listener, connection, channel, buffer, sizeof(buffer), size, error) !=
           kZnetReceiveNothing)
    {
    }
    logcapture::Lines().clear();
    manager->GetBroadcastConnectionMessage(listener, large, sizeof(large), received, error);
    EXPECT_EQ(error, kZnetErrRequest);
    EXPECT_TRUE(logcapture::Has("No diecovery message received"));
}

// Key 5 and version 1 agree on both sides; 3 against 2 in the subversion must be enough for a
// refusal.
TEST_F(ZnetBroadcastTest, CredentialsThatDifferOnlyInSubversionAreRefused)
{
    const int32_t listener = manager->AddHost(HostTopology(Config({0}), 4), nullptr, 0, 0, 0);
    Passes(2);
    uint8_t error = 0;
    manager->SetBroadcastCredentials(listener, 5, 1, 3, error);
    ASSERT_TRUE(Start(sender, PortOf(listener), "hello", error, 5, 1, 2));
    int32_t result = kZnetReceiveNothing;
    const std::string printed = Console([&] { result = ReceiveFrom(listener, 30); });
    EXPECT_EQ(result, kZnetReceiveNothing);
    EXPECT_NE(printed.find("incoming broadcast packet has wrong credentials"), std::string::npos);
    // The text is printed without a line break after it, which is also why the table in the next
    // test can compare the whole output with it.
    EXPECT_EQ(printed.find("incoming broadcast packet has wrong credentials\n"), std::string::npos);
}

// Builds datagrams by hand: the type at offset 2, the sender's port from offset 3, the payload
// from offset 49. All other bytes start at zero and match a listener of zero credentials, so a row
// needs one damaged byte to be refused.
TEST(ZnetBroadcastReception, ShortAndMalformedBroadcastsAreDropped)
{
    struct Case
    {
        const char* name;
        size_t length;
        int damaged; // an offset set to 1, or -1
        int32_t result;
        std::string line;
    };
    const Case cases[] = {
        {"the header alone, one byte short", 48, -1, kZnetReceiveNothing, ""},
        {"the header and no payload", 49, -1, kZnetReceiveBroadcast, ""},
        {"a payload", 60, -1, kZnetReceiveBroadcast, ""},
        {"a byte of the zero block set", 60, 20, kZnetReceiveNothing,
         "incoming broadcast packet has wrong credentials"},
        {"another key", 60, 8, kZnetReceiveNothing, "incoming broadcast packet has wrong credentials"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new transport for each row keeps a broadcast from one row out of the next.
        Transport t;
        ZnetHost* host = t.Add(HostTopology(Config({0}), 4));
        host->SetBroadcastCredentials(0, 0, 0); // a listener of the zero credentials
        std::vector<uint8_t> bytes(c.length, 0);
        bytes[2] = kZnetBroadcast;
        ZnetPut16(&bytes[3], 4321);
        // Payload bytes hold their own offset, 49 to 59 in a datagram of 60, so a copy that starts
        // at the wrong place fails the comparison.
        for (size_t i = 49; i < c.length; ++i)
            bytes[i] = uint8_t(i);
        if (c.damaged >= 0)
            bytes[size_t(c.damaged)] = 1;
        ZnetBlock* block = DatagramBlock(t, bytes);
        const std::string printed = Console([&] { host->GetReactor().DispatchDatagram(block); });
        // The test lets go of its block before it reads the message, so the payload check also
        // covers what the host holds by itself.
        ZnetReleaseBlock(block);
        EXPECT_EQ(printed, c.line);
        const Delivery r = Receive(host);
        EXPECT_EQ(r.result, c.result);
        if (r.result != kZnetReceiveBroadcast)
            continue;
        int32_t port = 0;
        uint8_t error = 0;
        host->GetBroadcastConnectionInfo(port, error);
        EXPECT_EQ(port, 4321);
        std::vector<uint8_t> payload(64);
        // Starts at -1 so that a reported length of 0, right for the 49-byte datagram, differs
        // from a value never written.
        int32_t received = -1;
        host->GetBroadcastConnectionMessage(payload.data(), 64, received, error);
        EXPECT_EQ(error, 0);
        payload.resize(size_t(received));
        EXPECT_EQ(payload, std::vector<uint8_t>(bytes.begin() + 49, bytes.end()));
    }
}

// A host takes discovery datagrams only once the game set its credentials, the zero ones too;
// datagrams of any size from a stranger are dropped without an event, and the host goes on
// taking broadcasts and data.
TEST(ZnetBroadcastReception, OnlyAListeningHostTakesBroadcastsOfAnySize)
{
    std::vector<uint8_t> zeroCredentials(60, 0);
    zeroCredentials[2] = kZnetBroadcast;
    struct Case
    {
        const char* name;
        bool listening;
        std::vector<uint8_t> bytes;
        int32_t result;
        const char* line; // printed for the datagram ("": nothing)
    };
    // The first two rows differ only in whether credentials were set. 65507 is the largest UDP
    // payload over IPv4: 65535 less 20 bytes of IP header and 8 of UDP header.
    const Case cases[] = {
        {"zero credentials, never set", false, zeroCredentials, kZnetReceiveNothing, ""},
        {"zero credentials, set", true, zeroCredentials, kZnetReceiveBroadcast, ""},
        {"an empty datagram", true, {}, kZnetReceiveNothing, "size less than Packet header"},
        {"one byte", true, {0}, kZnetReceiveNothing, "size less than Packet header"},
        {"the largest datagram", true, std::vector<uint8_t>(65507, 0), kZnetReceiveNothing,
         "received datagram of 65507 bytes, more than the largest packet"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Transport t;
        ZnetHost* host = t.Add(HostTopology(Config({0}), 4));
        if (c.listening)
            host->SetBroadcastCredentials(0, 0, 0);
        std::vector<uint8_t> bytes = c.bytes;
        // Datagrams of 0 and 1 bytes have no offset 2 to write. The largest one does get the
        // broadcast type, so its size is what has it refused.
        if (bytes.size() > 2)
            bytes[2] = kZnetBroadcast;
        RawPeer stranger;
        stranger.SendTo(host, bytes);
        const std::string printed = Console([&] { t.Run(5); });
        EXPECT_EQ(Receive(host).result, c.result);
        if (*c.line == 0)
            EXPECT_EQ(printed, "");
        else
            EXPECT_NE(printed.find(c.line), std::string::npos) << printed;
        // A good broadcast still comes through afterwards.
        if (!c.listening)
            continue;
        stranger.SendTo(host, zeroCredentials);
        Console([&] { t.Run(5); });
        EXPECT_EQ(Receive(host).result, kZnetReceiveBroadcast);
    }
}

// A flood of matching broadcasts the game does not read takes a few of the host's events, never
// those its connections' data needs.
TEST(ZnetBroadcastReception, AFloodOfBroadcastsLeavesTheEventsOfData)
{
    Pair pair(Config({0}));
    ASSERT_TRUE(pair.Connected());
    pair.server->SetBroadcastCredentials(0, 0, 0);
    std::vector<uint8_t> broadcast(60, 0);
    broadcast[2] = kZnetBroadcast;
    RawPeer flooder;
    const std::string printed = Console(
        [&]
        {
            // Sends 20 x 100 = 2000 broadcasts with no receive call on the server, so whatever the
            // host accepts stays pending.
            for (int round = 0; round < 20; ++round)
            {
                for (int i = 0; i < 100; ++i)
                    flooder.SendTo(pair.server, broadcast);
                // Running between the bursts lets the host take datagrams off its socket as the
                // flood goes on.
                pair.transport.Run(2);
            }
        });
    std::vector<uint8_t> message = {1, 2, 3};
    uint8_t error = 0;
    // Sent while the accepted broadcasts still wait unread, so it needs an event that they must
    // have left over.
    ASSERT_TRUE(pair.client->Send(pair.clientId, 0, message.data(), uint16_t(message.size()), error));
    Console([&] { pair.transport.Run(20); });
    int broadcasts = 0;
    bool data = false;
    for (const Delivery& r : ReceiveAll(pair.server))
    {
        broadcasts += r.result == kZnetReceiveBroadcast;
        if (r.result == kZnetReceiveData)
        {
            EXPECT_EQ(r.bytes, message);
            data = true;
        }
    }
    EXPECT_TRUE(data) << "the connection's message was crowded out";
    // Both bounds count: the flood must not shut discovery out altogether, nor may it pass the
    // host's own limit.
    EXPECT_GE(broadcasts, 1);
    EXPECT_LE(broadcasts, pair.server->MaxPendingBroadcasts());
    EXPECT_NE(printed.find("discovery messages wait for the game already"), std::string::npos) << printed;
}
} // namespace
