// The master-server client against a small master server of the test's own (a kit peer on
// localhost that records what arrives and answers as told): registration through the network
// manager's peer with its time rules and row identifiers, periodic updates only on change,
// unregistration, and host-list queries through the client's own peer.

#include "Platform/PeerKit/PeerKit.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Network/MasterServer.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Network/Tests/MasterServerTestSupport.h"
#include "Runtime/Network/ZnetSocket.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
template <class T> T* NewObject()
{
    Object::StaticInitialize();
    classtest::EnsureClasses<T>();
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

int64_t s_Now = 1000000;
int64_t FakeClock()
{
    return s_Now;
}

// One request as the master server received it.
struct Request
{
    uint8_t identifier = 0;
    std::string table;
    bool hasRowID = false;
    uint32_t rowID = 0;
    std::vector<DatabaseCellUpdate> cells;
    PeerKit::SystemAddress sender;
};

Request ParseRequest(PeerKit::Packet& packet)
{
    Request request;
    request.sender = packet.systemAddress;
    PeerKit::BitStream stream(packet.data, packet.length, false);
    stream.Read(request.identifier);
    uint8_t version[3] = {};
    bool password = false;
    if (request.identifier == PeerKit::kIDDatabaseQueryRequest ||
        request.identifier == PeerKit::kIDDatabaseUpdateRow)
        stream.Read(version, 3);
    PeerKit::StringCompressor::DecodeString(request.table, 32, stream);
    stream.Read(password);
    if (request.identifier == PeerKit::kIDDatabaseRemoveRow)
    {
        request.hasRowID = stream.Read(request.rowID);
        return request;
    }
    if (request.identifier != PeerKit::kIDDatabaseUpdateRow)
        return request;
    uint8_t mode = 0;
    uint8_t count = 0;
    stream.Read(mode);
    stream.Read(request.hasRowID);
    if (request.hasRowID)
        stream.Read(request.rowID);
    stream.Read(count);
    for (int i = 0; i < count; ++i)
    {
        DatabaseCellUpdate update;
        PeerKit::StringCompressor::DecodeString(update.columnName, 64, stream);
        stream.Read(update.columnType);
        bool empty = true;
        stream.Read(empty);
        if (!empty)
        {
            if (update.columnType == kDatabaseNumeric)
            {
                double value = 0;
                stream.Read(value);
                update.cell.SetNumeric(value);
            }
            else if (update.columnType == kDatabaseString)
            {
                std::string text;
                PeerKit::StringCompressor::DecodeString(text, 65535, stream);
                update.cell.SetString(text);
            }
            else if (update.columnType == kDatabaseBytes)
            {
                uint32_t length = 0;
                stream.Read(length);
                std::vector<uint8_t> bytes(length);
                stream.AlignReadToByteBoundary();
                stream.ReadAlignedBytes(bytes.data(), length);
                update.cell.SetBytes(bytes.data(), bytes.size());
            }
        }
        request.cells.push_back(update);
    }
    return request;
}

// The master server of the tests: records the table requests and answers with what the test
// queues.
class TestMasterServer
{
public:
    TestMasterServer()
    {
        m_Peer = PeerKit::CreatePeer();
        PeerKit::SocketDescriptor socket(0, "127.0.0.1");
        m_Started = m_Peer->Startup(8, 5, &socket, 1);
        m_Peer->SetMaximumIncomingConnections(8);
        m_Address = PeerKit::SystemAddress("127.0.0.1", m_Peer->GetInternalID().port);
    }
    ~TestMasterServer()
    {
        m_Peer->Shutdown(0);
        PeerKit::DestroyPeer(m_Peer);
    }
    bool Started() const { return m_Started; }
    const PeerKit::SystemAddress& Address() const { return m_Address; }

    void Pump()
    {
        while (PeerKit::Packet* packet = m_Peer->Receive())
        {
            const uint8_t id = packet->length > 0 ? packet->data[0] : 0;
            if (id == PeerKit::kIDNewIncomingConnection)
                m_Connected.push_back(packet->systemAddress);
            else if (id >= PeerKit::kIDDatabaseQueryRequest && id <= PeerKit::kIDDatabaseRemoveRow)
            {
                requests.push_back(ParseRequest(*packet));
                if (id == PeerKit::kIDDatabaseQueryRequest && !queryReply.empty())
                    m_Peer->Send(reinterpret_cast<const char*>(queryReply.data()), queryReply.size(),
                                 PeerKit::kHighPriority, PeerKit::kReliableOrdered, 0, packet->systemAddress,
                                 false);
            }
            m_Peer->DeallocatePacket(packet);
        }
    }
    void SendTo(const PeerKit::SystemAddress& target, const PeerKit::BitStream& stream)
    {
        m_Peer->Send(stream, PeerKit::kHighPriority, PeerKit::kReliableOrdered, 0, target, false);
    }
    int Count(uint8_t identifier) const
    {
        int count = 0;
        for (const Request& request : requests)
            count += request.identifier == identifier;
        return count;
    }
    const Request* Last(uint8_t identifier) const
    {
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->identifier == identifier)
                return &*it;
        return nullptr;
    }

    std::vector<Request> requests;
    std::vector<uint8_t> queryReply;

private:
    PeerKit::Peer* m_Peer = nullptr;
    bool m_Started = false;
    PeerKit::SystemAddress m_Address;
    std::vector<PeerKit::SystemAddress> m_Connected;
};

const DatabaseCellUpdate* Cell(const Request& request, const char* name)
{
    for (const DatabaseCellUpdate& cell : request.cells)
        if (cell.columnName == name)
            return &cell;
    return nullptr;
}

class MasterServerClientTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetMasterServerClock(&FakeClock);
        manager = NewObject<NetworkManager>();
        client = NewObject<MasterServerInterface>();
        StoreManagerInContext(ManagerContext::kNetworkManager, manager);
        StoreManagerInContext(ManagerContext::kMasterServerInterface, client);
        ASSERT_TRUE(server.Started());
        client->SetIPAddress("127.0.0.1");
        client->SetPort(server.Address().port);
    }
    void TearDown() override
    {
        manager->Disconnect(0, true);
        StoreManagerInContext(ManagerContext::kNetworkManager, nullptr);
        StoreManagerInContext(ManagerContext::kMasterServerInterface, nullptr);
        client->MainThreadCleanup();
        Object::DestroySingleObject(client);
        manager->MainThreadCleanup();
        Object::DestroySingleObject(manager);
        SetMasterServerClock(nullptr);
    }
    // Frames of both managers and the master server until the condition holds (about 5 s).
    bool PumpUntil(const std::function<bool()>& condition)
    {
        for (int i = 0; i < 1000; ++i)
        {
            manager->NetworkUpdate();
            client->NetworkUpdate();
            server.Pump();
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            manager->NetworkUpdate();
            client->NetworkUpdate();
            server.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void StartServerWithPlayers(int players)
    {
        ASSERT_EQ(manager->InitializeServer(8, 0, false), 0);
        for (int i = 0; i < players; ++i)
        {
            PlayerTable player;
            player.playerIndex = i + 1;
            player.playerAddress = PeerKit::SystemAddress("10.9.9.9", static_cast<uint16_t>(4000 + i));
            manager->GetPlayers().push_back(player);
        }
    }

    TestMasterServer server;
    NetworkManager* manager = nullptr;
    MasterServerInterface* client = nullptr;
};

TEST_F(MasterServerClientTest,
       ARegistrationConnectsFirstThenSendsTheHostRowOnceAndUpdatesCarryTheGivenIdentifier)
{
    char slots[10][16] = {};
    if (GetLocalAddresses(slots) == 0)
        GTEST_SKIP() << "this machine has no IPv4 address besides loopback";
    StartServerWithPlayers(3);
    client->RegisterHost("Space Race", "Lunar", "fast");
    EXPECT_TRUE(client->IsPendingRegistration());
    EXPECT_EQ(server.Count(PeerKit::kIDDatabaseUpdateRow), 0);
    // A second call while the connection is pending is dropped.
    client->RegisterHost("Space Race", "Other", "");
    ASSERT_TRUE(PumpUntil([&] { return server.Count(PeerKit::kIDDatabaseUpdateRow) == 1; }));
    const Request registration = *server.Last(PeerKit::kIDDatabaseUpdateRow);
    EXPECT_EQ(registration.table, "Space Race");
    EXPECT_FALSE(registration.hasRowID);
    ASSERT_EQ(registration.cells.size(), 8u);
    // Not dedicated: the host counts itself among the players and the limit.
    EXPECT_EQ(Cell(registration, "Connected players")->cell.number, 4.0);
    EXPECT_EQ(Cell(registration, "Player limit")->cell.number, 9.0);
    EXPECT_EQ(Cell(registration, "NAT")->cell.number, 0.0);
    EXPECT_EQ(Cell(registration, "Password protected")->cell.number, 0.0);
    EXPECT_EQ(Cell(registration, "Game name")->cell.data, "Lunar");
    EXPECT_EQ(Cell(registration, "Comment")->cell.data, "fast");
    EXPECT_EQ(Cell(registration, "Port")->cell.number, static_cast<double>(manager->GetListenPort()));
    const std::string& addresses = Cell(registration, "IP address")->cell.data;
    EXPECT_GT(addresses.size(), 0u);
    EXPECT_EQ(addresses.size() % 16, 0u);
    EXPECT_TRUE(client->IsRegistered());

    // Within two seconds of the registration another one is ignored.
    s_Now += 1;
    client->RegisterHost("Space Race", "Lunar", "fast");
    Frames(20);
    EXPECT_EQ(server.Count(PeerKit::kIDDatabaseUpdateRow), 1);

    // The master server's identifier.
    PeerKit::BitStream identifier;
    identifier.Write(static_cast<uint8_t>(200));
    identifier.Write(static_cast<uint32_t>(7));
    server.SendTo(registration.sender, identifier);
    ASSERT_TRUE(PumpUntil([&] { return client->GetHostID() == 7; }));

    // Nothing changed: no update, and the time of the last one stays.
    s_Now += 20;
    const int64_t last = client->GetLastHostUpdate();
    Frames(20);
    EXPECT_EQ(server.Count(PeerKit::kIDDatabaseUpdateRow), 1);
    EXPECT_EQ(client->GetLastHostUpdate(), last);

    // A player more: the periodic update carries the identifier.
    PlayerTable player;
    player.playerIndex = 9;
    manager->GetPlayers().push_back(player);
    ASSERT_TRUE(PumpUntil([&] { return server.Count(PeerKit::kIDDatabaseUpdateRow) == 2; }));
    const Request* update = server.Last(PeerKit::kIDDatabaseUpdateRow);
    EXPECT_TRUE(update->hasRowID);
    EXPECT_EQ(update->rowID, 7u);
    EXPECT_EQ(Cell(*update, "Connected players")->cell.number, 5.0);
    EXPECT_EQ(client->GetLastHostUpdate(), s_Now);

    client->UnregisterHost();
    ASSERT_TRUE(PumpUntil([&] { return server.Count(PeerKit::kIDDatabaseRemoveRow) == 1; }));
    EXPECT_EQ(server.Last(PeerKit::kIDDatabaseRemoveRow)->rowID, 7u);
    EXPECT_EQ(server.Last(PeerKit::kIDDatabaseRemoveRow)->table, "Space Race");
    EXPECT_EQ(client->GetHostID(), -1);
    EXPECT_FALSE(client->IsRegistered());
    manager->GetPlayers().clear();
}

TEST_F(MasterServerClientTest, ARemovalWithoutAnIdentifierCarriesMinusOneAndOneCharacterNamesAreNeverUpdated)
{
    char slots[10][16] = {};
    if (GetLocalAddresses(slots) == 0)
        GTEST_SKIP() << "this machine has no IPv4 address besides loopback";
    StartServerWithPlayers(0);
    client->SetDedicatedServer(true);
    client->RegisterHost("Space Race", "L", "");
    ASSERT_TRUE(PumpUntil([&] { return server.Count(PeerKit::kIDDatabaseUpdateRow) == 1; }));
    EXPECT_EQ(Cell(*server.Last(PeerKit::kIDDatabaseUpdateRow), "Connected players")->cell.number, 0.0);
    EXPECT_EQ(Cell(*server.Last(PeerKit::kIDDatabaseUpdateRow), "Player limit")->cell.number, 8.0);
    PlayerTable player;
    player.playerIndex = 1;
    manager->GetPlayers().push_back(player);
    s_Now += 30;
    Frames(30);
    EXPECT_EQ(server.Count(PeerKit::kIDDatabaseUpdateRow), 1);

    client->UnregisterHost();
    ASSERT_TRUE(PumpUntil([&] { return server.Count(PeerKit::kIDDatabaseRemoveRow) == 1; }));
    EXPECT_EQ(server.Last(PeerKit::kIDDatabaseRemoveRow)->rowID, 0xFFFFFFFFu);
    manager->GetPlayers().clear();
}

TEST_F(MasterServerClientTest, RegistrationsOfAnEmptyGameOrAStoppedServerAreRefusedWithTheirMessages)
{
    logcapture::Lines().clear();
    client->RegisterHost("", "Lunar", "");
    client->RegisterHost("Space Race", "", "");
    client->RegisterHost("Space Race", "Lunar", "");
    EXPECT_TRUE(logcapture::Has("Empty game type given during host registration, aborting"));
    EXPECT_TRUE(logcapture::Has("Empty game name given during host registration, aborting"));
    EXPECT_TRUE(logcapture::Has("It's not possible to register a host until it is running."));
    EXPECT_FALSE(client->IsPendingRegistration());
    client->QueryHostList("");
    EXPECT_TRUE(logcapture::Has("Empty game type given in QueryHostList(), aborting query."));
    EXPECT_FALSE(client->IsPendingQuery());
}

TEST_F(MasterServerClientTest, AQueryConnectsTheOwnPeerAndTheReplyFillsTheHostList)
{
    // The reply: one host without a comment.
    masterservertest::HostRow host;
    host.hasComment = false;
    host.guid = "42";
    server.queryReply = masterservertest::HostListReply({host});

    client->QueryHostList("Space Race");
    EXPECT_TRUE(client->IsPendingQuery());
    ASSERT_NE(client->GetPeer(), nullptr);
    EXPECT_TRUE(client->GetPeer()->IsActive());
    // A second query while the first waits for its connection is dropped.
    client->QueryHostList("Space Race");
    ASSERT_TRUE(PumpUntil([&] { return !client->GetHostList().empty(); }));
    EXPECT_EQ(server.Count(PeerKit::kIDDatabaseQueryRequest), 1);
    EXPECT_EQ(server.Last(PeerKit::kIDDatabaseQueryRequest)->table, "Space Race");
    const std::vector<HostData> hosts = client->GetHostList();
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0].gameType, "Space Race");
    EXPECT_EQ(hosts[0].gameName, "Lunar");
    EXPECT_EQ(hosts[0].ip, std::vector<std::string>{"10.0.0.7"});
    EXPECT_EQ(hosts[0].port, 25000);
    EXPECT_EQ(hosts[0].comment, "");
    EXPECT_EQ(hosts[0].guid, "42");
    client->ClearHostList();
    EXPECT_TRUE(client->GetHostList().empty());

    // Idle for more than 20 seconds after the last query: the own peer shuts down.
    s_Now += 21;
    Frames(2);
    EXPECT_FALSE(client->GetPeer()->IsActive());
}

TEST_F(MasterServerClientTest, AMoveOfTheMasterServerRerunsTheLastQueryThereAndItsTextMessagesAreLogged)
{
    TestMasterServer moved;
    ASSERT_TRUE(moved.Started());
    client->QueryHostList("Space Race");
    ASSERT_TRUE(PumpUntil([&] { return server.Count(PeerKit::kIDDatabaseQueryRequest) == 1; }));
    const PeerKit::SystemAddress clientAddress = server.Last(PeerKit::kIDDatabaseQueryRequest)->sender;

    // A text for the log: a 32-bit length, then the bytes.
    logcapture::Lines().clear();
    PeerKit::BitStream text;
    text.Write(static_cast<uint8_t>(202));
    text.Write(static_cast<uint32_t>(5));
    text.Write("hello", 5);
    server.SendTo(clientAddress, text);
    ASSERT_TRUE(PumpUntil([&] { return logcapture::Has("Message from master server: hello"); }));

    // The move: the new master server, then the new facilitator.
    const PeerKit::SystemAddress facilitator("127.0.0.1", 50123);
    PeerKit::BitStream redirect;
    redirect.Write(static_cast<uint8_t>(201));
    redirect.Write(moved.Address());
    redirect.Write(facilitator);
    server.SendTo(clientAddress, redirect);
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            moved.Pump();
            return moved.Count(PeerKit::kIDDatabaseQueryRequest) == 1;
        }));
    EXPECT_EQ(moved.Last(PeerKit::kIDDatabaseQueryRequest)->table, "Space Race");
    EXPECT_EQ(client->GetMasterServerAddress(), moved.Address());
    EXPECT_EQ(manager->GetFacilitatorAddress(), facilitator);
    EXPECT_EQ(server.Count(PeerKit::kIDDatabaseQueryRequest), 1);
}

// The master server's answers about the connection, fed straight to the client: what each one
// logs and which pending state it ends.
TEST_F(MasterServerClientTest, ConnectionAnswersLogTheirMessagesAndEndThePendingStates)
{
    // The answers are fed here, from an address where a socket is bound that never answers: a
    // connection the client starts meanwhile never completes, so each query keeps waiting for
    // it however slowly the test runs (the test's master server would accept it on its own
    // thread).
    int family = 0;
    ZnetSocket silent(BindUdpSocket("127.0.0.1", 0, family));
    ASSERT_TRUE(silent.IsValid());
    const PeerKit::SystemAddress silentAddress("127.0.0.1", GetLocalPort(silent.GetHandle()));
    client->SetPort(silentAddress.port);
    auto feed = [&](uint8_t identifier)
    {
        uint8_t data[1] = {identifier};
        PeerKit::Packet packet;
        packet.systemAddress = silentAddress;
        packet.data = data;
        packet.length = 1;
        packet.bitSize = 8;
        client->ProcessPacket(&packet);
    };
    const std::string at = silentAddress.ToString();
    struct Case
    {
        uint8_t identifier;
        bool pendingQuery; // a query waits for its connection before the answer
        const char* message;
        bool queryStillPending;
    };
    const Case cases[] = {
        {PeerKit::kIDAlreadyConnected, true,
         "Already connected to the master server, the server probably hasn't cleaned up because of an abrupt "
         "disconnection.",
         false},
        {PeerKit::kIDDisconnectionNotification, true, nullptr, false},
        {PeerKit::kIDConnectionLost, true, "Connection with master server lost", false},
        {PeerKit::kIDConnectionBanned, true, "Temporarily banned from the master server", true},
        {PeerKit::kIDDatabaseUnknownTable, false, "Unkown game type", false},
        {PeerKit::kIDDatabaseIncorrectPassword, false, "Incorrect master server password", false},
        {99, false, "Unknown message from master server (", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.identifier));
        if (c.pendingQuery)
        {
            client->QueryHostList("Space Race");
            ASSERT_TRUE(client->IsPendingQuery());
        }
        logcapture::Lines().clear();
        feed(c.identifier);
        if (c.message != nullptr)
            EXPECT_TRUE(logcapture::Has(c.message));
        EXPECT_EQ(client->IsPendingQuery(), c.queryStillPending);
        if (client->IsPendingQuery())
        {
            // Ends the waiting query for the next case: the answer of a lost connection.
            feed(PeerKit::kIDConnectionLost);
        }
    }
    EXPECT_TRUE(logcapture::Has("Unknown message from master server (" + at + ") 99"));

    // A failed connection attempt ends a pending registration.
    char slots[10][16] = {};
    if (GetLocalAddresses(slots) == 0)
        return;
    StartServerWithPlayers(0);
    client->RegisterHost("Space Race", "Lunar", "");
    ASSERT_TRUE(client->IsPendingRegistration());
    logcapture::Lines().clear();
    feed(PeerKit::kIDConnectionAttemptFailed);
    EXPECT_TRUE(logcapture::Has("Failed to connect to master server at " + at));
    EXPECT_FALSE(client->IsPendingRegistration());
    EXPECT_FALSE(client->IsRegistered());
}
} // namespace
