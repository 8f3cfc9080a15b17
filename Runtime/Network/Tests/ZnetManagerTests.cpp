// The transport object with its worker thread: life cycle, the host table and its limit,
// removal and the reuse of an ID, argument errors of the connect and send calls, the scene
// counter, and whole sessions between two hosts of one transport in reactor models 0 and 1.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Network/Tests/ZnetTestSupport.h"
#include "Runtime/Network/ZnetManager.h"

#include <chrono>
#include <functional>
#include <thread>

namespace
{
using namespace znettest;

// The manager is one process-wide instance, so tests in this fixture share it by way of Init, Get
// and Shutdown. Nothing may keep a manager or host pointer past the end of its test.
struct ZnetManagerTest : testing::Test
{
    // Runs even when an ASSERT leaves the test early, so the next test's Init does not find the
    // old instance and keep its configuration. It also runs after a test that has already shut the
    // manager down.
    void TearDown() override { ZnetManager::Shutdown(); }
    // A null config starts the transport with its defaults. The reference holds until Shutdown.
    static ZnetManager& Start(const GlobalConfig* config = nullptr)
    {
        ZnetManager::Init(config);
        return *ZnetManager::Get();
    }
    // Syncs until the worker has confirmed every hand-over (or a second passed).
    static void Settle(ZnetManager& manager, int32_t hostId, int32_t wantedState)
    {
        // A negative wantedState waits for the table entry to become null; any other value waits
        // for the host's m_State to equal it. A timeout returns silently, so the caller's next
        // checks have to catch it.
        for (int i = 0; i < 1000; ++i)
        {
            // The host is looked up again after each Sync, because a removed host may be gone by
            // then and a pointer from an earlier round would dangle.
            manager.Sync();
            ZnetHost* host = manager.GetHost(hostId);
            if ((host == nullptr && wantedState < 0) ||
                (host != nullptr && host->m_State.load() == wantedState))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST_F(ZnetManagerTest, InitTwiceKeepsTheFirstAndShutdownTwiceIsHarmless)
{
    GlobalConfig config;
    // 1800 marks the first configuration: reading it back after the second Init, which passes
    // null, shows that the running instance and its settings were left alone.
    config.InitMaxPacketSize(1800);
    ZnetManager& first = Start(&config);
    EXPECT_TRUE(ZnetManager::IsStarted());
    EXPECT_EQ(GetINetwork(), static_cast<INetwork*>(&first));
    ZnetManager::Init(nullptr);
    EXPECT_EQ(ZnetManager::Get(), &first);
    EXPECT_EQ(first.GetMaxPacketSize(), 1800);
    ZnetManager::Shutdown();
    EXPECT_EQ(ZnetManager::Get(), nullptr);
    EXPECT_FALSE(ZnetManager::IsStarted());
    EXPECT_EQ(GetINetwork(), nullptr);
    ZnetManager::Shutdown();
}

TEST_F(ZnetManagerTest, SixteenHostsAtMostAndAFreedIdIsReused)
{
    ZnetManager& manager = Start();
    HostTopology topology(Config({0}), 1);
    // Port 0 lets the system choose a free port for each host, so sixteen sockets can share one
    // address. IDs are given in order from 0 to 15, which fills the table.
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(manager.AddHost(topology, "127.0.0.1", 0, 0, 0), i);
    logcapture::Lines().clear();
    EXPECT_EQ(manager.AddHost(topology, "127.0.0.1", 0, 0, 0), -1);
    EXPECT_TRUE(logcapture::Has("maximum hosts cannot exceed {16}"));
    // The first 3 is the host ID, the second the m_State value to wait for. Removal starts only
    // after the worker has brought the host to that state.
    Settle(manager, 3, 3);
    EXPECT_TRUE(manager.RemoveHost(3));
    // Clearing here makes sure the line found below comes from the second removal and not from the
    // first.
    logcapture::Lines().clear();
    EXPECT_FALSE(manager.RemoveHost(3));
    // Deleted once the worker confirmed the removal, else still waiting in its queue.
    EXPECT_TRUE(
        logcapture::Has("host id {3} has been already deleted") ||
        logcapture::Has("host id {3} has been already in removed queue, wait for notification please"));
    // Waits until the entry is null. The other fifteen IDs are still taken, so the next AddHost
    // can succeed only by reusing 3.
    Settle(manager, 3, -1);
    EXPECT_EQ(manager.GetHost(3), nullptr);
    EXPECT_EQ(manager.AddHost(topology, "127.0.0.1", 0, 0, 0), 3);
    logcapture::Lines().clear();
    EXPECT_FALSE(manager.RemoveHost(40));
    EXPECT_TRUE(logcapture::Has("host id out of bound id {40} max id {15}"));
}

TEST_F(ZnetManagerTest, SimulationAndBadArguments)
{
    ZnetManager& manager = Start();
    HostTopology topology(Config({0}), 2);
    logcapture::Lines().clear();
    // The non-zero last argument asks for simulated delay and is refused. The refusal uses up no
    // ID: the next AddHost still returns 0.
    EXPECT_EQ(manager.AddHost(topology, "127.0.0.1", 0, 0, 100), -1);
    EXPECT_TRUE(logcapture::Has(
        "network simulation allowed only for editor or developer build or in debug mode only"));
    // Without an address the host gets an IPv6 socket. The IPv4 targets used further down
    // therefore go through an IPv6 host.
    const int32_t host = manager.AddHost(topology, nullptr, 0, 0, 0);
    ASSERT_EQ(host, 0);
    EXPECT_EQ(manager.GetHost(host)->GetFamily(), kZnetFamilyIPv6);
    uint8_t error = 0;
    // A host name is refused as an address. The slot taken for the attempt must be freed again, or
    // the successful connect further down would not get ID 1.
    std::string console = Console([&] { EXPECT_EQ(manager.Connect(host, "localhost", 9000, 0, error), 0); });
    EXPECT_EQ(error, kZnetErrRequest);
    EXPECT_TRUE(logcapture::Has("Wrong ip address {localhost} or port {9000}"));
    EXPECT_EQ(manager.GetHost(host)->GetSlot(1).GetState(), kZnetSlotFree) << "the slot is given back";
    error = 0;
    EXPECT_EQ(manager.Connect(host, "", 9000, 0, error), 0);
    EXPECT_EQ(error, kZnetErrRequest);
    error = 0;
    EXPECT_EQ(manager.Connect(7, "127.0.0.1", 9000, 0, error), 0);
    EXPECT_EQ(error, kZnetErrHost);
    error = 0;
    // The topology holds only its default configuration, index 0, so 1 is the first index out of
    // range.
    EXPECT_EQ(manager.Connect(host, "127.0.0.1", 9000, 1, error), 0);
    EXPECT_TRUE(logcapture::Has("connection Id {1} greater then registered amount of connection exceptions"));

    // Socket-address bytes as scripts give them: the family 2 or 23 first.
    const uint8_t bad[16] = {7, 0};
    error = 0;
    EXPECT_EQ(manager.ConnectEndPoint(host, bad, 16, 0, error), 0);
    EXPECT_EQ(error, kZnetErrRequest);
    EXPECT_TRUE(logcapture::Has("Invalid sockaddr object"));
    error = 0;
    // The array has only 16 bytes, so the call has to refuse the stated length of 200 before it
    // reads that far.
    EXPECT_EQ(manager.ConnectEndPoint(host, bad, 200, 0, error), 0);
    EXPECT_EQ(error, kZnetErrRequest);
    // An IPv4 socket address: family 2 with its low byte first, then the port with its high byte
    // first, 0x23 * 256 + 0x28 = 8960 + 40 = 9000, then 127.0.0.1. The remaining eight bytes are
    // zero padding.
    uint8_t v4[16] = {2, 0, 0x23, 0x28, 127, 0, 0, 1};
    error = 0;
    const int32_t id = manager.ConnectEndPoint(host, v4, 16, 0, error);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(AddressToText(manager.GetHost(host)->GetConnection(1).m_Address, 16), "127.0.0.1:9000");

    const uint8_t byte = 1;
    error = 0;
    // Connection 1 is still connecting, yet lengths 0 and 65528 report their own errors, so the
    // length is checked before the connection state. The buffer is a single byte, so an oversized
    // length must be refused before any copying.
    EXPECT_FALSE(manager.Send(host, 1, 0, &byte, 0, error));
    EXPECT_EQ(error, kZnetErrMalformed);
    EXPECT_TRUE(logcapture::Has("Cannot send message of 0 bytes length"));
    error = 0;
    EXPECT_FALSE(manager.Send(host, 1, 0, &byte, 65528, error));
    EXPECT_EQ(error, kZnetErrTooLong);
    EXPECT_TRUE(logcapture::Has("Max message size cannot be greater than 65527"));
    error = 0;
    // With a valid length the call gets as far as the state check and fails there.
    EXPECT_FALSE(manager.Send(host, 1, 0, &byte, 1, error));
    EXPECT_EQ(error, kZnetErrConnection) << "not connected yet";
    struct Case
    {
        const char* name;
        int32_t host, connection, channel;
        uint8_t error;
    };
    // The topology allows two connections, so 1 and 2 are valid IDs, 0 is not a connection and 3
    // is the first beyond the slots. The only channel is 0. The channel rows use the unconnected
    // connection 1 and still expect a channel error, so the channel is checked before the state.
    const Case cases[] = {
        {"connection 0", host, 0, 0, kZnetErrConnection},
        {"connection beyond the slots", host, 3, 0, kZnetErrConnection},
        {"channel beyond the configuration", host, 1, 1, kZnetErrChannel},
        {"negative channel", host, 1, -1, kZnetErrChannel},
        {"unknown host", 5, 1, 0, kZnetErrHost},
        {"negative host", -1, 1, 0, kZnetErrHost},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        error = 0;
        EXPECT_FALSE(manager.Send(c.host, c.connection, c.channel, &byte, 1, error));
        EXPECT_EQ(error, c.error);
    }
    EXPECT_TRUE(logcapture::Has("Wrong channelId {1} for connectionId {1}"));
    error = 0;
    // A null buffer is refused although the length of 1 is valid.
    EXPECT_FALSE(manager.StartSendMulticast(host, 0, nullptr, 1, error));
    EXPECT_EQ(error, kZnetErrRequest);
    EXPECT_TRUE(logcapture::Has("Data buffer is not initialized"));
    error = 0;
    EXPECT_FALSE(manager.SendMulticast(9, 1, error));
    EXPECT_EQ(error, kZnetErrHost);
    error = 0;
    EXPECT_FALSE(manager.FinishSendMulticast(kZnetWebSocketHostId, error));
    EXPECT_EQ(error, kZnetErrHost);
    error = 0;
    EXPECT_FALSE(manager.Disconnect(host, 1, error));
    EXPECT_EQ(error, kZnetErrConnection);
    error = 0;
    EXPECT_EQ(manager.GetCurrentRtt(host, 1, error), 0);
    EXPECT_EQ(error, kZnetErrConnection);
    // The first two arguments select the entry and the third is the value read back. Entry 255 is
    // written without being read back; that call only has to return.
    manager.SetPacketStat(0, 7, 11, 99);
    manager.SetPacketStat(1, 254, 12, 99);
    manager.SetPacketStat(1, 255, 13, 99);
    EXPECT_EQ(manager.GetPacketStat(0, 7), 11u);
    EXPECT_EQ(manager.GetPacketStat(1, 254), 12u);
    EXPECT_EQ(manager.ConnectWithSimulator(), 0);
}

TEST_F(ZnetManagerTest, SceneIdsAreProcessWide)
{
    // The counter does not need the transport and lasts for the process (an earlier pass of
    // this test moved it on): the next ID is handed out, then the counter goes past a larger
    // ID it is told of and ignores a smaller one.
    const int32_t next = ZnetManager::GetNextSceneId();
    // With next = 5, telling it of 9 returns 10. Telling it of 4 returns 4 and leaves the counter
    // alone, so the following two IDs are 10 and 11.
    EXPECT_EQ(ZnetManager::AddSceneId(next + 4), next + 5);
    EXPECT_EQ(ZnetManager::AddSceneId(next - 1), next - 1);
    EXPECT_EQ(ZnetManager::GetNextSceneId(), next + 5);
    EXPECT_EQ(ZnetManager::GetNextSceneId(), next + 6);
}

// A session between two hosts of one transport, driven by its worker thread.
void RunSession(ZnetManager& manager)
{
    // Events drive the session: the client's connect event triggers three sends, the third message
    // triggers the disconnect, and a disconnect event on each side ends the loop. The three
    // entries make channels 0, 1 and 2.
    ConnectionConfig config = Config({3, 0, 4});
    HostTopology topology(config, 2);
    const int32_t server = manager.AddHost(topology, "127.0.0.1", 0, 0, 0);
    const int32_t client = manager.AddHost(topology, "127.0.0.1", 0, 0, 0);
    ASSERT_GE(server, 0);
    ASSERT_GE(client, 0);
    // The hosts were added with port 0, so the server's real port has to be read from its socket.
    const uint16_t port = Transport::Port(manager.GetHost(server));
    uint8_t error = 0;
    const int32_t id = manager.Connect(client, "127.0.0.1", port, 0, error);
    ASSERT_EQ(id, 1);
    std::vector<uint8_t> big(5000);
    // The low byte of i * 7 repeats only every 256 bytes, for example index 37 gives 259 - 256 =
    // 3. Pieces of the large message joined at a wrong offset would show unless the shift is a
    // multiple of 256.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7);
    std::vector<uint8_t> buffer(8000);
    int connects = 0, messages = 0, disconnects = 0;
    int32_t serverConnection = 0;
    // The round limit keeps a lost event from hanging the test; the counts checked after the loop
    // then report what is missing.
    for (int i = 0; i < 3000 && disconnects < 2; ++i)
    {
        int32_t host = -1, connection = 0, channel = 0, size = 0;
        uint8_t e = 0;
        const int32_t result =
            manager.Receive(host, connection, channel, buffer.data(), int32_t(buffer.size()), size, e);
        if (result == kZnetReceiveNothing)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (result == kZnetReceiveConnect)
        {
            ++connects;
            // Sending has to wait for the client's own connect event, since Send fails on a
            // connection that is not yet established.
            if (host == client)
            {
                EXPECT_TRUE(manager.Send(client, id, 0, big.data(), 10, error));
                EXPECT_TRUE(manager.Send(client, id, 1, big.data(), 20, error));
                // 5000 bytes do not fit in one packet, so this message has to be split and put
                // together again.
                EXPECT_TRUE(manager.Send(client, id, 2, big.data(), 5000, error));
            }
            else
                serverConnection = connection;
        }
        else if (result == kZnetReceiveData)
        {
            EXPECT_EQ(host, server);
            EXPECT_EQ(e, 0);
            // Each message is a prefix of the same pattern, so one comparison serves all three and
            // their order of arrival across channels does not matter.
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + size, big.begin()));
            // Disconnecting earlier could cut off messages still under way.
            if (++messages == 3)
            {
                EXPECT_TRUE(manager.Disconnect(client, id, error));
            }
        }
        else if (result == kZnetReceiveDisconnect)
        {
            ++disconnects;
            EXPECT_EQ(e, 0);
        }
    }
    EXPECT_EQ(connects, 2);
    EXPECT_EQ(messages, 3);
    EXPECT_EQ(disconnects, 2);
    EXPECT_EQ(serverConnection, 1);
    // Only a lower bound is checked for incoming messages, while the outgoing count must match the
    // three Send calls exactly.
    EXPECT_GE(manager.GetCurrentIncomingMessageAmount(), 3);
    EXPECT_EQ(manager.GetCurrentOutgoingMessageAmount(), 3);
}

TEST_F(ZnetManagerTest, SessionWithTheSelectModel)
{
    RunSession(Start());
}

TEST_F(ZnetManagerTest, SessionWithTheFixedRateModel)
{
    // Init receives the configuration through Start, so the model and the wake-up timeout have to
    // be set before that call.
    GlobalConfig config;
    config.InitReactorModel(1);
    config.InitThreadAwakeTimeout(2);
    RunSession(Start(&config));
}

TEST_F(ZnetManagerTest, ReceiveAlternatesBetweenHosts)
{
    ZnetManager& manager = Start();
    HostTopology topology(Config({0}), 1);
    const int32_t a = manager.AddHost(topology, "127.0.0.1", 0, 0, 0);
    const int32_t b = manager.AddHost(topology, "127.0.0.1", 0, 0, 0);
    // This host needs room for two connections, as both other hosts connect to it.
    const int32_t c = manager.AddHost(HostTopology(Config({0}), 2), "127.0.0.1", 0, 0, 0);
    uint8_t error = 0;
    manager.Connect(a, "127.0.0.1", Transport::Port(manager.GetHost(c)), 0, error);
    manager.Connect(b, "127.0.0.1", Transport::Port(manager.GetHost(c)), 0, error);
    // Wait until both a and b have their connect events queued, then read them.
    for (int i = 0; i < 2000; ++i)
    {
        manager.Sync();
        // All four events must be queued before the first read, one each on a and b and two on c.
        // Otherwise the order read would depend on network timing.
        if (manager.GetHost(a)->GetReceivedEvents().GetReadyCount() > 0 &&
            manager.GetHost(b)->GetReceivedEvents().GetReadyCount() > 0 &&
            manager.GetHost(c)->GetReceivedEvents().GetReadyCount() > 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<int32_t> order;
    for (int i = 0; i < 4; ++i)
    {
        int32_t host = -1, connection = 0, channel = 0, size = 0;
        uint8_t e = 0;
        // Connect events carry no payload, so a null buffer of size 0 is enough.
        if (manager.Receive(host, connection, channel, nullptr, 0, size, e) == kZnetReceiveConnect)
            order.push_back(host);
    }
    // One event comes from each host in turn. By the fourth call a and b are empty, so it passes
    // over them to the second event of c.
    EXPECT_EQ(order, std::vector<int32_t>({a, b, c, c}));
}
// A successful call writes "no error" over whatever the caller's variable held: scripts reuse
// one variable, and an out argument is read as set by the call.
TEST_F(ZnetManagerTest, SuccessfulCallsClearAnEarlierError)
{
    ZnetManager& manager = Start();
    HostTopology topology(Config({0, 3}), 2);
    const int32_t server = manager.AddHost(topology, "127.0.0.1", 0, 0, 0);
    const int32_t client = manager.AddHost(topology, "127.0.0.1", 0, 0, 0);
    ASSERT_GE(server, 0);
    ASSERT_GE(client, 0);
    // 77 is a filler: a call that succeeds without writing its error argument would leave it there
    // and fail the check.
    uint8_t error = 77;
    const int32_t id =
        manager.Connect(client, "127.0.0.1", Transport::Port(manager.GetHost(server)), 0, error);
    ASSERT_EQ(id, 1);
    EXPECT_EQ(error, 0);
    int connects = 0;
    // Both ends have to report their connect event first, because the calls in the table below
    // need an established connection.
    for (int i = 0; i < 5000 && connects < 2; ++i)
    {
        int32_t host = -1, connection = 0, channel = 0, size = 0;
        uint8_t e = 0;
        if (manager.Receive(host, connection, channel, nullptr, 0, size, e) == kZnetReceiveConnect)
            ++connects;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(connects, 2);

    const uint8_t payload[4] = {1, 2, 3, 4};
    // The lambda for GetConnectionInfo writes to these by reference, so they have to outlive the
    // table.
    int32_t port = 0;
    uint64_t network = 0;
    uint16_t node = 0;
    struct Case
    {
        const char* name;
        uint8_t earlier;                    // what the caller's variable held before the call
        std::function<bool(uint8_t&)> call; // false when the call itself reports a failure
    };
    // Row order matters, since all rows share one live session: the multicast calls go start,
    // send, finish, and Disconnect comes last because it ends the connection the others use. Calls
    // whose return value says nothing about success return true here and are judged by the error
    // alone.
    const Case cases[] = {
        {"Send", 77, [&](uint8_t& e) { return manager.Send(client, id, 1, payload, 4, e); }},
        {"GetCurrentRtt", kZnetErrTimeout,
         [&](uint8_t& e)
         {
             manager.GetCurrentRtt(client, id, e);
             return true;
         }},
        {"GetNetworkLostPacketNum", 77,
         [&](uint8_t& e)
         {
             manager.GetNetworkLostPacketNum(client, id, e);
             return true;
         }},
        {"GetPacketSentRate", 77,
         [&](uint8_t& e)
         {
             manager.GetPacketSentRate(client, id, e);
             return true;
         }},
        {"GetPacketReceivedRate", 77,
         [&](uint8_t& e)
         {
             manager.GetPacketReceivedRate(client, id, e);
             return true;
         }},
        {"GetRemotePacketReceivedRate", 77,
         [&](uint8_t& e)
         {
             manager.GetRemotePacketReceivedRate(client, id, e);
             return true;
         }},
        {"GetConnectionInfo", 77,
         [&](uint8_t& e) { return !manager.GetConnectionInfo(client, id, port, network, node, e).empty(); }},
        {"StartSendMulticast", 77,
         [&](uint8_t& e) { return manager.StartSendMulticast(client, 0, payload, 4, e); }},
        {"SendMulticast", 77, [&](uint8_t& e) { return manager.SendMulticast(client, id, e); }},
        {"FinishSendMulticast", 77, [&](uint8_t& e) { return manager.FinishSendMulticast(client, e); }},
        {"SetBroadcastCredentials", 77,
         [&](uint8_t& e)
         {
             manager.SetBroadcastCredentials(server, 1, 1, 1, e);
             return true;
         }},
        {"Disconnect", kZnetErrTimeout, [&](uint8_t& e) { return manager.Disconnect(client, id, e); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row starts from its own stale value, so an error cleared by one call cannot hide a
        // later call that leaves it untouched.
        uint8_t e = c.earlier;
        EXPECT_TRUE(c.call(e));
        EXPECT_EQ(e, kZnetErrNone);
    }
    // A failing call still reports its error.
    error = 0;
    // Connection 9 is beyond the two slots. The variable is zeroed first, so the error seen must
    // come from this call.
    EXPECT_FALSE(manager.Disconnect(client, 9, error));
    EXPECT_EQ(error, kZnetErrConnection);
}
} // namespace
