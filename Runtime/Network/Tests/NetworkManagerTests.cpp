// The legacy network manager: view IDs and their wire form, the batch allocator, the player
// table and its groups, the stored form, and a server and a client (two managers in this
// process, each with its own peer) connecting, exchanging view-ID batches and disconnecting
// over localhost.

#include "Platform/PeerKit/PeerKit.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/Tests/NetworkViewTestSupport.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <cstring>
#include <thread>

namespace
{
using ScopedManager = viewtest::Manager;

// The bits of a stream as '0'/'1' text, in writing order.
std::string Bits(const PeerKit::BitStream& stream)
{
    std::string text;
    for (size_t i = 0; i < stream.GetNumberOfBitsUsed(); ++i)
        text += ((stream.GetData()[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
    return text;
}

PlayerTable MakePlayer(int id, uint32_t ip, uint16_t port, uint32_t initIndex = 0)
{
    PlayerTable player;
    player.playerIndex = id;
    player.initIndex = initIndex;
    player.playerAddress = PeerKit::SystemAddress(ip, port);
    return player;
}

} // namespace

TEST(NetworkViewIDTest, TextForms)
{
    EXPECT_EQ("SceneID: 7 Level Prefix: 3", NetworkViewID::SceneID(7, 3).ToString());
    EXPECT_EQ("AllocatedID: 42", NetworkViewID::AllocatedID(42).ToString());
    EXPECT_TRUE(NetworkViewID().IsUnassigned());
    EXPECT_NE(NetworkViewID::SceneID(7, 3), NetworkViewID::SceneID(7, 4));
    EXPECT_NE(NetworkViewID::SceneID(7, 0), NetworkViewID::AllocatedID(7));
}

TEST(NetworkViewIDTest, WireFormPicksTheShortestFormAndRefusesIDsOutsideEvery)
{
    struct Case
    {
        NetworkViewID id;
        size_t bits; // 0: not written
    };
    const Case cases[] = {
        {NetworkViewID::SceneID(1023, 15), 16},     {NetworkViewID::SceneID(1024, 15), 32},
        {NetworkViewID::SceneID(1023, 16), 32},     {NetworkViewID::SceneID(16383, 32767), 32},
        {NetworkViewID::SceneID(16384, 0), 0},      {NetworkViewID::SceneID(5, 32768), 0},
        {NetworkViewID::AllocatedID(0), 16},        {NetworkViewID::AllocatedID(16383), 16},
        {NetworkViewID::AllocatedID(16384), 32},    {NetworkViewID::AllocatedID(536870911), 32},
        {NetworkViewID::AllocatedID(536870912), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id.ToString());
        PeerKit::BitStream stream;
        EXPECT_EQ(c.bits != 0, c.id.Write(stream));
        EXPECT_EQ(c.bits, stream.GetNumberOfBitsUsed());
        if (c.bits == 0)
            continue;
        // A trailing marker shows the reader takes exactly the ID's bits.
        stream.Write(static_cast<uint8_t>(0xA5));
        NetworkViewID read(9, 9, 9);
        ASSERT_TRUE(read.Read(stream));
        EXPECT_EQ(c.id, read);
        uint8_t marker = 0;
        ASSERT_TRUE(stream.Read(marker));
        EXPECT_EQ(0xA5, marker);
    }
}

TEST(NetworkViewIDTest, WireFieldsGoLowByteFirstThenTheLowBitsOfTheNext)
{
    // Allocated short form: 0, 1, then the 14-bit ID: its low byte, then the low 6 bits of the
    // next byte. 0x1234 & 0x3FFF = 0x1234: low byte 00110100, then 010010 (0x12's low 6 bits).
    PeerKit::BitStream allocated;
    ASSERT_TRUE(NetworkViewID::AllocatedID(0x1234).Write(allocated));
    EXPECT_EQ("01"
              "00110100"
              "010010",
              Bits(allocated));
    // Scene short form: 0, 0, prefix in 4 bits, ID in 10 bits (low byte, then 2 bits).
    PeerKit::BitStream scene;
    ASSERT_TRUE(NetworkViewID::SceneID(0x305, 0xA).Write(scene));
    EXPECT_EQ("00"
              "1010"
              "00000101"
              "11",
              Bits(scene));
    // Scene long form: 1, 0, 0, prefix 15 bits, ID 14 bits.
    PeerKit::BitStream sceneLong;
    ASSERT_TRUE(NetworkViewID::SceneID(1, 16).Write(sceneLong));
    EXPECT_EQ("100"
              "00010000"
              "0000000"
              "00000001"
              "000000",
              Bits(sceneLong));
}

TEST(NetworkViewIDTest, ReadingFailsOnShortStreamsAndTheWideFormGivesIDZero)
{
    NetworkViewID id = NetworkViewID::AllocatedID(3);
    PeerKit::BitStream fifteen;
    fifteen.WriteBits(reinterpret_cast<const uint8_t*>("\x40\x00"), 15);
    EXPECT_FALSE(id.Read(fifteen));
    EXPECT_EQ(NetworkViewID::AllocatedID(3), id);

    // A long form whose remaining 30 bits are not all there.
    PeerKit::BitStream truncated;
    const uint8_t longHead[3] = {0xA0, 0, 0}; // 1, 0, 1 ...
    truncated.WriteBits(longHead, 24);
    EXPECT_FALSE(id.Read(truncated));
    EXPECT_EQ(0u, truncated.GetReadOffset());

    // The 64-bit form (1, 1, kind) is never written, but read as ID 0 of its kind.
    PeerKit::BitStream wide;
    wide.Write1();
    wide.Write1();
    wide.Write1();
    for (int i = 0; i < 61; ++i)
        wide.Write1();
    wide.Write(static_cast<uint8_t>(0x5A));
    ASSERT_TRUE(id.Read(wide));
    EXPECT_EQ(NetworkViewID::AllocatedID(0), id);
    uint8_t after = 0;
    ASSERT_TRUE(wide.Read(after));
    EXPECT_EQ(0x5A, after);
}

TEST(NetworkViewIDAllocatorTest, ServerBatchesSkipIDZeroAndRangesAreTakenFromTheFront)
{
    NetworkViewIDAllocator allocator;
    EXPECT_TRUE(allocator.AllocateViewID().IsUnassigned());
    allocator.FeedServerBatch(allocator.AllocateBatch(0));
    allocator.FeedServerBatch(allocator.AllocateBatch(0));
    EXPECT_EQ(99, allocator.GetAvailableCount());
    for (uint32_t expected = 1; expected <= 99; ++expected)
        ASSERT_EQ(NetworkViewID::AllocatedID(expected), allocator.AllocateViewID());
    EXPECT_TRUE(allocator.AllocateViewID().IsUnassigned());
}

TEST(NetworkViewIDAllocatorTest, BatchRequestsCoverTheMinimumIncludingOutstandingOnes)
{
    NetworkViewIDAllocator allocator; // batch size 50, minimum 100
    EXPECT_EQ(2, allocator.ShouldRequestMoreBatches());
    allocator.FeedServerBatch(0); // 49 IDs
    EXPECT_EQ(2, allocator.ShouldRequestMoreBatches());
    allocator.FeedServerBatch(1);
    allocator.FeedServerBatch(2); // 149
    EXPECT_EQ(0, allocator.ShouldRequestMoreBatches());
    allocator.Clear(50, 100, 0, 3);
    allocator.AddOutstandingBatches(2);
    EXPECT_EQ(0, allocator.ShouldRequestMoreBatches());
    allocator.Clear(50, 101, 0, 3);
    EXPECT_EQ(3, allocator.ShouldRequestMoreBatches());
}

TEST(NetworkViewIDAllocatorTest, OwnersOnTheServerAndOnAClient)
{
    NetworkViewIDAllocator server;
    server.Clear(50, 100, 0, -1);
    server.AllocateBatch(0);
    server.AllocateBatch(4);
    EXPECT_EQ(0, server.FindOwner(NetworkViewID::AllocatedID(49)));
    EXPECT_EQ(4, server.FindOwner(NetworkViewID::AllocatedID(50)));
    EXPECT_EQ(-1, server.FindOwner(NetworkViewID::AllocatedID(100)));
    EXPECT_EQ(0, server.FindOwner(NetworkViewID::SceneID(100, 2)));

    NetworkViewIDAllocator client;
    client.Clear(50, 100, 0, 4);
    client.FeedAvailableBatch(3);
    EXPECT_EQ(NetworkViewID::AllocatedID(150), client.AllocateViewID());
    EXPECT_EQ(4, client.FindOwner(NetworkViewID::AllocatedID(199)));
    EXPECT_EQ(0, client.FindOwner(NetworkViewID::AllocatedID(200)));
    EXPECT_EQ(0, client.FindOwner(NetworkViewID::SceneID(3, 0)));
}

TEST(NetworkManagerTest, DefaultsAndResetAndTheStoredFormRoundTrips)
{
    ScopedManager a;
    EXPECT_EQ(0, a->GetPeerType());
    EXPECT_EQ(-1, a->GetPlayerID());
    EXPECT_TRUE(a->GetMessageQueueRunning());
    EXPECT_EQ(100, a->GetMinimumAllocatableViewIDs());
    EXPECT_EQ(50005, a->GetFacilitatorAddress().port);
    EXPECT_EQ(0u, a->GetFacilitatorAddress().binaryAddress);
    EXPECT_EQ(10746, a->GetProxyAddress().port);
    EXPECT_EQ(-1, a->GetConnStatus());
    EXPECT_TRUE(a->GetServerAddress().IsUnassigned());

    a->SetDebugLevel(2);
    a->SetSendRate(30.0f);
    a->Reset();
    EXPECT_EQ(0, a->GetDebugLevel());
    EXPECT_EQ(15.0f, a->GetSendRate());

    a->SetDebugLevel(1);
    a->SetSendRate(20.0f);
    NetworkPrefabGUID guid;
    guid.data[0] = 0x11111111u;
    guid.data[3] = 0x44444444u;
    a->GetAssetToPrefab()[guid] = PPtr<Zelva::GameObject>();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    streamtest::WriteStreamed(*a.manager, bytes);
    ASSERT_GE(bytes.size(), 12u + 16u);
    int32_t debugLevel = 0, count = 0;
    float sendRate = 0;
    std::memcpy(&debugLevel, bytes.data(), 4);
    std::memcpy(&sendRate, bytes.data() + 4, 4);
    std::memcpy(&count, bytes.data() + 8, 4);
    EXPECT_EQ(1, debugLevel);
    EXPECT_EQ(20.0f, sendRate);
    EXPECT_EQ(1, count);
    uint32_t firstWord = 0;
    std::memcpy(&firstWord, bytes.data() + 12, 4);
    EXPECT_EQ(0x11111111u, firstWord);

    ScopedManager b;
    streamtest::ReadStreamed(*b.manager, bytes);
    EXPECT_EQ(1, b->GetDebugLevel());
    EXPECT_EQ(20.0f, b->GetSendRate());
    ASSERT_EQ(1u, b->GetAssetToPrefab().size());
    EXPECT_TRUE(b->GetAssetToPrefab().begin()->first == guid);
}

TEST(NetworkManagerTest, PlayerLookUpsAndGroupMasks)
{
    ScopedManager m;
    m->GetPlayers().push_back(MakePlayer(3, 0x0100007Fu, 4000));
    m->GetPlayers().push_back(MakePlayer(5, 0x0200007Fu, 4001));
    const PeerKit::SystemAddress second(0x0200007Fu, 4001);

    EXPECT_EQ(5, m->FindPlayer(5)->playerIndex);
    EXPECT_EQ(nullptr, m->FindPlayer(7));
    EXPECT_EQ(second, m->GetPlayerAddress(5));
    EXPECT_TRUE(m->GetPlayerAddress(7).IsUnassigned());
    EXPECT_EQ(5, m->GetPlayerIndex(second));
    EXPECT_EQ(-1, m->GetPlayerIndex(PeerKit::SystemAddress(0x0200007Fu, 4002)));
    EXPECT_EQ(4001, m->GetPlayerPort(5));
    EXPECT_EQ(0, m->GetPlayerPort(7));
    std::vector<int> ids;
    m->GetConnections(ids);
    EXPECT_EQ((std::vector<int>{3, 5}), ids);

    // New players take every group both ways.
    EXPECT_TRUE(m->MayReceiveGroup(second, 0));
    EXPECT_TRUE(m->MaySendGroup(second, 31));
    m->SetReceivingEnabled(5, 4, false);
    m->SetSendingEnabled(5, 31, false);
    EXPECT_FALSE(m->MayReceiveGroup(second, 4));
    EXPECT_TRUE(m->MayReceiveGroup(second, 5));
    EXPECT_FALSE(m->MaySendGroup(second, 31));
    EXPECT_EQ(0x7FFFFFFFu, m->FindPlayer(5)->maySendGroups);
    EXPECT_EQ(0xFFFFFFFFu, m->FindPlayer(3)->maySendGroups);
    m->SetReceivingEnabled(5, 4, true);
    EXPECT_TRUE(m->MayReceiveGroup(second, 4));

    logcapture::Lines().clear();
    m->SetReceivingEnabled(7, 1, false);
    m->SetSendingEnabled(7, 1, false);
    m->CloseConnection(7, true);
    EXPECT_TRUE(logcapture::Has("SetReceivingEnabled failed because the player is not connected."));
    EXPECT_TRUE(logcapture::Has("SetSendingEnabled failed because the player is not connected."));
    EXPECT_TRUE(logcapture::Has("Couldn't close connection because the player is not connected."));
    const PeerKit::SystemAddress nobody(0x0900007Fu, 1);
    EXPECT_FALSE(m->MayReceiveGroup(nobody, 0));
    m->SetDebugLevel(1);
    EXPECT_FALSE(m->MaySendGroup(nobody, 0));
    EXPECT_TRUE(
        logcapture::Has("NetworkPlayer instance not found for address 127.0.0.9:1, probably not connected"));

    // The global send mask.
    EXPECT_FALSE(m->IsSendingGroupEnabled(3));
    m->SetSendingGlobal(3, true);
    EXPECT_TRUE(m->IsSendingGroupEnabled(3));
    EXPECT_EQ(8u, m->GetSendingEnabled());
    m->SetSendingGlobal(40, true);
    EXPECT_EQ(8u, m->GetSendingEnabled());
}

TEST(NetworkManagerTest, ALeavingPlayersInitIndexGoesToTheNextNewPlayer)
{
    ScopedManager m;
    for (int i = 0; i < 3; ++i)
    {
        const uint32_t index = m->AllocateInitIndex();
        EXPECT_EQ(static_cast<uint32_t>(i), index);
        m->GetPlayers().push_back(MakePlayer(i + 1, 0x0100007Fu, static_cast<uint16_t>(5000 + i), index));
    }
    logcapture::Lines().clear();
    m->RemovePlayer(PeerKit::SystemAddress(0x0100007Fu, 5001));
    EXPECT_EQ(2, m->GetConnectionCount());
    EXPECT_EQ(nullptr, m->FindPlayer(2));
    EXPECT_EQ(1u, m->AllocateInitIndex());
    EXPECT_EQ(3u, m->AllocateInitIndex());

    m->RemovePlayer(PeerKit::SystemAddress(0x0100007Fu, 6000));
    EXPECT_TRUE(logcapture::Has("A client which was not in the connected player list disconnected. ???"));
    EXPECT_EQ(2, m->GetConnectionCount());
}

TEST(NetworkManagerTest, ApplicationQuitActsOnlyWhenAQuitWasRequested)
{
    static bool quitRequested = false;
    NetworkManager::SetQuitRequestedQuery([] { return quitRequested; });
    ScopedManager m;
    m->SetUseProxy(true);
    m->SetProxyPassword("secret");
    m->SetMinimumAllocatableViewIDs(7);
    m->SetFacilitatorAddress(PeerKit::SystemAddress(0x0100007Fu, 1234));

    quitRequested = false;
    m->NetworkOnApplicationQuit();
    EXPECT_TRUE(m->GetUseProxy());
    EXPECT_EQ(7, m->GetMinimumAllocatableViewIDs());
    EXPECT_EQ(1234, m->GetFacilitatorAddress().port);

    quitRequested = true;
    m->NetworkOnApplicationQuit();
    EXPECT_FALSE(m->GetUseProxy());
    EXPECT_TRUE(m->GetProxyPassword().empty());
    EXPECT_EQ(100, m->GetMinimumAllocatableViewIDs());
    EXPECT_EQ(PeerKit::SystemAddress(uint32_t{0}, 50005), m->GetFacilitatorAddress());
    EXPECT_EQ(PeerKit::SystemAddress(uint32_t{0}, 10746), m->GetProxyAddress());
    NetworkManager::SetQuitRequestedQuery(nullptr);
}

TEST(NetworkManagerTest, ConnectWithAnEmptyHostListStartsNothing)
{
    ScopedManager m;
    logcapture::Lines().clear();
    EXPECT_EQ(-4, m->Connect(std::vector<std::string>{}, 25000, 0, ""));
    EXPECT_TRUE(logcapture::Has("Empty host IP list given in Connect"));
    EXPECT_FALSE(m->GetPeer()->IsActive());
}

// A server and a client on localhost: the handshake fills both players tables, hands out
// view-ID batches, a wrong password is refused, and a disconnect brings both back.
class NetworkManagerConnectionTest : public ::testing::Test
{
protected:
    ScopedManager server;
    ScopedManager client;

    uint16_t StartServer(const char* password)
    {
        server->GetPeer()->SetIncomingPassword(password, static_cast<int>(std::strlen(password)));
        EXPECT_EQ(0, server->InitializeServer(4, 0, false));
        return server->GetListenPort();
    }
    bool ConnectClient(uint16_t port, const char* password)
    {
        EXPECT_EQ(0, client->Connect("127.0.0.1", port, 0, password));
        return viewtest::Pump({server.manager, client.manager},
                              [&] { return client->IsClient() && server->GetConnectionCount() == 1; });
    }
};

TEST_F(NetworkManagerConnectionTest, ServerStartsAndAClientConnectsWithThePassword)
{
    const uint16_t port = StartServer("letmein");
    ASSERT_NE(0, port);
    EXPECT_TRUE(server->IsServer());
    EXPECT_EQ(0, server->GetPlayerID());
    EXPECT_EQ(0xFFFFFFFFu, server->GetSendingEnabled());
    EXPECT_TRUE(server->IsPasswordProtected());
    // The server's own first batch starts at ID 1; below the minimum of 100 free IDs it feeds
    // itself two more batches at once.
    EXPECT_EQ(NetworkViewID::AllocatedID(1), server->AllocateViewID());
    EXPECT_TRUE(server->IsViewIDMine(NetworkViewID::AllocatedID(1)));
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0}), server->GetNetworkViewIDAllocator().GetBatchOwners());

    ASSERT_TRUE(ConnectClient(port, "letmein"));
    EXPECT_EQ(1, client->GetPlayerID());
    ASSERT_EQ(1, client->GetConnectionCount());
    EXPECT_EQ(0, client->GetPlayers()[0].playerIndex);
    EXPECT_EQ(port, client->GetPlayers()[0].playerAddress.port);
    EXPECT_EQ(0xFFFFFFFFu, client->GetSendingEnabled());
    const PlayerTable& player = server->GetPlayers()[0];
    EXPECT_EQ(1, player.playerIndex);
    EXPECT_EQ(0u, player.initIndex);
    EXPECT_FALSE(player.relayed);
    EXPECT_EQ(client->GetListenPort(), player.playerAddress.port);
    EXPECT_FALSE(player.guid.empty());

    // Two batches of 50 for the client (minimum 100): the server's batches 3 and 4.
    const NetworkViewIDAllocator& ids = client->GetNetworkViewIDAllocator();
    EXPECT_EQ(50, ids.GetBatchSize());
    EXPECT_EQ((std::vector<int32_t>{3, 4}), ids.GetReceivedBatches());
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 1, 1}), server->GetNetworkViewIDAllocator().GetBatchOwners());
    const NetworkViewID first = client->AllocateViewID();
    EXPECT_EQ(NetworkViewID::AllocatedID(150), first);
    EXPECT_TRUE(client->IsViewIDMine(first));
    EXPECT_EQ(1, server->GetViewIDOwner(first));
    EXPECT_FALSE(server->IsViewIDMine(first));

    // The next allocation finds 99 free IDs and asks the server for one more batch over the
    // remote calls; the answer feeds the client's allocator.
    EXPECT_EQ(NetworkViewID::AllocatedID(151), client->AllocateViewID());
    EXPECT_EQ(1, ids.GetOutstandingBatches());
    ASSERT_TRUE(
        viewtest::Pump({server.manager, client.manager}, [&]
                       { return ids.GetReceivedBatches().size() == 3 && ids.GetOutstandingBatches() == 0; }));
    EXPECT_EQ(5, ids.GetReceivedBatches()[2]);
    EXPECT_EQ(1, server->GetNetworkViewIDAllocator().GetBatchOwners()[5]);
    EXPECT_EQ(1, server->GetViewIDOwner(NetworkViewID::AllocatedID(250)));
}

TEST_F(NetworkManagerConnectionTest, AWrongPasswordIsRefused)
{
    const uint16_t port = StartServer("letmein");
    logcapture::Lines().clear();
    EXPECT_EQ(0, client->Connect("127.0.0.1", port, 0, "guess"));
    EXPECT_TRUE(viewtest::Pump({server.manager, client.manager},
                               []
                               {
                                   return logcapture::Has(
                                       "The remote system is using a password and has refused our "
                                       "connection because we did not set the correct password.");
                               }));
    EXPECT_EQ(0, client->GetPeerType());
    EXPECT_EQ(0, server->GetConnectionCount());
}

TEST_F(NetworkManagerConnectionTest, DisconnectResetsTheServerAndTheClientLosesItsServer)
{
    const uint16_t port = StartServer("");
    ASSERT_TRUE(ConnectClient(port, ""));
    server->SetLevelPrefix(4);
    PeerKit::BitStream parameters;
    parameters.Write(int32_t{7});
    RPCMsg buffered;
    buffered.name = "Hello";
    buffered.data = new PeerKit::BitStream(parameters);
    server->GetRPCBuffer().push_back(buffered);

    server->Disconnect(200, true);
    EXPECT_EQ(0, server->GetPeerType());
    EXPECT_EQ(-1, server->GetPlayerID());
    EXPECT_EQ(0, server->GetConnectionCount());
    EXPECT_EQ(0u, server->GetSendingEnabled());
    EXPECT_EQ(0, server->GetLevelPrefix());
    EXPECT_TRUE(server->GetRPCBuffer().empty());
    EXPECT_TRUE(server->GetUsedInitIndices().empty());
    EXPECT_TRUE(server->GetMessageQueueRunning());
    EXPECT_TRUE(server->GetServerAddress().IsUnassigned());
    EXPECT_FALSE(server->GetPeer()->IsActive());
    EXPECT_FALSE(server->IsPasswordProtected());

    ASSERT_TRUE(viewtest::Pump({client.manager}, [&] { return client->GetPeerType() == 0; }));
    EXPECT_EQ(0, client->GetConnectionCount());
}

TEST_F(NetworkManagerConnectionTest, ADisconnectWithoutResetKeepsTheIncomingPassword)
{
    StartServer("kept");
    server->Disconnect(0, false);
    EXPECT_TRUE(server->IsPasswordProtected());
    server->Disconnect(0, true);
    EXPECT_FALSE(server->IsPasswordProtected());
}

TEST_F(NetworkManagerConnectionTest, AStoppedMessageQueueTakesNoPackets)
{
    const uint16_t port = StartServer("");
    server->SetMessageQueueRunning(false);
    EXPECT_EQ(0, client->Connect("127.0.0.1", port, 0, ""));
    // The client's connection is accepted by the kit, but the server never reads the request.
    viewtest::Pump(
        {server.manager, client.manager}, [] { return false; }, 100);
    EXPECT_FALSE(client->IsClient());
    EXPECT_EQ(0, server->GetConnectionCount());
    server->SetMessageQueueRunning(true);
    EXPECT_TRUE(viewtest::Pump({server.manager, client.manager}, [&] { return client->IsClient(); }));
}

// A bare kit peer as the other side: it sends what a well-behaved peer would not.
class NetworkManagerRawPeerTest : public ::testing::Test
{
protected:
    ScopedManager manager;
    PeerKit::Peer* raw = PeerKit::CreatePeer();

    ~NetworkManagerRawPeerTest() override
    {
        raw->Shutdown(0);
        PeerKit::DestroyPeer(raw);
    }
    bool StartRaw(unsigned incoming)
    {
        PeerKit::SocketDescriptor socket(0, nullptr);
        if (!raw->Startup(4, 1, &socket, 1))
            return false;
        raw->SetMaximumIncomingConnections(incoming);
        return true;
    }
    // Pumps the manager and takes the raw peer's packets until one with the identifier arrives.
    PeerKit::Packet* PumpForRawPacket(uint8_t identifier)
    {
        for (int i = 0; i < 1000; ++i)
        {
            manager->NetworkUpdate();
            while (PeerKit::Packet* packet = raw->Receive())
            {
                if (packet->length > 0 && packet->data[0] == identifier)
                    return packet;
                raw->DeallocatePacket(packet);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return nullptr;
    }
    void SendRaw(const std::vector<uint8_t>& bytes, const PeerKit::SystemAddress& target)
    {
        ASSERT_TRUE(raw->Send(reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                              PeerKit::kHighPriority, PeerKit::kReliableOrdered, 0, target, false));
    }
    bool PumpUntilLogged(const char* text)
    {
        return viewtest::Pump({manager.manager}, [&] { return logcapture::Has(text); });
    }
};

TEST_F(NetworkManagerRawPeerTest, TheTimeStampMarkerMovesTheIdentifierOnlyInLongerPackets)
{
    ASSERT_EQ(0, manager->InitializeServer(4, 0, false));
    ASSERT_TRUE(StartRaw(0));
    ASSERT_TRUE(raw->Connect("127.0.0.1", manager->GetListenPort(), nullptr, 0));
    PeerKit::Packet* accepted = PumpForRawPacket(PeerKit::kIDConnectionRequestAccepted);
    ASSERT_NE(nullptr, accepted);
    const PeerKit::SystemAddress server = accepted->systemAddress;
    raw->DeallocatePacket(accepted);

    logcapture::Lines().clear();
    // 27 and 8 bytes of time, then identifier 1 (ignored): nothing to report.
    SendRaw({27, 0, 0, 0, 0, 0, 0, 0, 1, 1}, server);
    // Exactly 9 bytes: dispatched under 27 itself, which nothing handles.
    SendRaw({27, 0, 0, 0, 0, 0, 0, 0, 2}, server);
    ASSERT_TRUE(PumpUntilLogged("Unhandled message 27 from"));
    size_t unhandled = 0;
    for (const std::string& line : logcapture::Lines())
        unhandled += line.find("Unhandled message") != std::string::npos;
    EXPECT_EQ(1u, unhandled);

    // An init reply sent to a server is refused: it stays the server it is.
    SendRaw({129, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 50, 0, 0, 0, 0}, server);
    ASSERT_TRUE(PumpUntilLogged("Unhandled message 129 from"));
    EXPECT_TRUE(manager->IsServer());
    EXPECT_EQ(0, manager->GetPlayerID());
    EXPECT_EQ(0, manager->GetConnectionCount());
}

// A client whose messages keep waiting for one that never comes is dropped at the peer kit's
// held-bytes limit: the warning names the limit, and the server removes the player.
TEST_F(NetworkManagerRawPeerTest, AClientPastTheHeldBytesLimitIsDroppedWithAWarning)
{
    ASSERT_EQ(0, manager->InitializeServer(4, 0, false));
    manager->GetPeer()->SetMemoryLimits(20000, PeerKit::kDefaultMemoryLimitBytes);
    ASSERT_TRUE(StartRaw(0));
    ASSERT_TRUE(raw->Connect("127.0.0.1", manager->GetListenPort(), nullptr, 0));
    PeerKit::Packet* accepted = PumpForRawPacket(PeerKit::kIDConnectionRequestAccepted);
    ASSERT_NE(nullptr, accepted);
    const PeerKit::SystemAddress server = accepted->systemAddress;
    raw->DeallocatePacket(accepted);
    SendRaw({131, 0, 0, 0, 1}, server); // the init request of a new client
    ASSERT_TRUE(viewtest::Pump({manager.manager}, [&] { return manager->GetConnectionCount() == 1; }));
    // The first big message never leaves: every later one waits for it.
    auto held = std::make_shared<std::atomic<bool>>(false);
    raw->SetDatagramFilter([held](bool outgoing, const uint8_t*, size_t length)
                           { return !outgoing || length < 1000 || held->exchange(true); });
    logcapture::Lines().clear();
    const std::vector<uint8_t> message(1000, 200);
    // Each held message counts at what it costs the server, its records included: the limit
    // holds `holdable` of them. The server may drop the connection once it holds that many,
    // while later ones are still being sent (on a busy machine the kit's thread sends them one
    // by one): a send may then fail, but not before the server has seen one more.
    const int holdable = int(20000 / PeerKit::HeldMessageCost(message.size()));
    int sent = 0;
    while (sent < 30 && raw->Send(reinterpret_cast<const char*>(message.data()), message.size(),
                                  PeerKit::kHighPriority, PeerKit::kReliableOrdered, 0, server, false))
        ++sent;
    ASSERT_GE(sent, holdable + 1) << "a send failed before the server could hold " << holdable << " messages";
    ASSERT_TRUE(PumpUntilLogged("would pass its limit of 20000 bytes"));
    EXPECT_TRUE(viewtest::Pump({manager.manager}, [&] { return manager->GetConnectionCount() == 0; }))
        << "the player was not removed";
    EXPECT_EQ(0u, manager->GetPeer()->NumberOfConnections());
    EXPECT_FALSE(logcapture::Has("A packet has been tampered with in transit."));
    raw->SetDatagramFilter(nullptr);
}

TEST_F(NetworkManagerRawPeerTest, AClientRefusesAMalformedInitReplyAndTakesAGoodOne)
{
    ASSERT_TRUE(StartRaw(2));
    const uint16_t port = raw->GetInternalID().port;
    ASSERT_EQ(0, manager->Connect("127.0.0.1", port, 0, ""));
    PeerKit::Packet* request = PumpForRawPacket(131);
    ASSERT_NE(nullptr, request);
    const PeerKit::SystemAddress client = request->systemAddress;
    // The init request carries the protocol version 1.
    ASSERT_EQ(5u, request->length);
    EXPECT_EQ(1, request->data[4]);
    raw->DeallocatePacket(request);

    logcapture::Lines().clear();
    // Batch size 0 would make every batch number a division by zero.
    SendRaw({129, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}, client);
    ASSERT_TRUE(PumpUntilLogged("Received a malformed initialization message from"));
    EXPECT_FALSE(manager->IsClient());

    // A batch count larger than the batches sent takes the ones that are there.
    SendRaw({129, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 50, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2},
            client);
    ASSERT_TRUE(viewtest::Pump({manager.manager}, [&] { return manager->IsClient(); }));
    EXPECT_EQ(9, manager->GetPlayerID());
    EXPECT_EQ((std::vector<int32_t>{2}), manager->GetNetworkViewIDAllocator().GetReceivedBatches());
    EXPECT_EQ(NetworkViewID::AllocatedID(100), manager->AllocateViewID());
    ASSERT_EQ(1, manager->GetConnectionCount());
    EXPECT_EQ(port, manager->GetPlayers()[0].playerAddress.port);

    // A client hands out no batches, even to its server.
    logcapture::Lines().clear();
    ASSERT_TRUE(raw->RPC("__RPCRequestViewIDBatch", nullptr, PeerKit::kHighPriority,
                         PeerKit::kReliableOrdered, 0, client, false, nullptr));
    ASSERT_TRUE(PumpUntilLogged("Failed to send RPC batch to because he is not in the player list!"));
    EXPECT_TRUE(manager->GetNetworkViewIDAllocator().GetBatchOwners().empty());
}

// The manager's view lists with real network views (the manager in its slot, as in the player).
class NetworkManagerViewsTest : public ::testing::Test
{
protected:
    viewtest::SlotManager manager;
    std::vector<Zelva::GameObject*> objects;

    ~NetworkManagerViewsTest() override
    {
        for (Zelva::GameObject* go : objects)
            gotest::DestroyWithComponents(go);
    }
    // An awake view; an active one is also in the synced list.
    NetworkView* View(const NetworkViewID& id, bool active = true)
    {
        Zelva::GameObject* go = nullptr;
        NetworkView* view = viewtest::NewView("view", &go, false);
        objects.push_back(go);
        view->SetViewID(id);
        view->AwakeFromLoad(kDefaultAwakeFromLoad);
        if (active)
            go->Activate();
        return view;
    }
};

TEST_F(NetworkManagerViewsTest, DuplicateAndZeroSceneIDsAreReplacedByTheNextFreeOne)
{
    NetworkView* a = View(NetworkViewID::SceneID(5, 0));
    NetworkView* b = View(NetworkViewID::SceneID(5, 0));
    NetworkView* c = View(NetworkViewID::SceneID(9, 0));
    EXPECT_EQ(NetworkViewID::SceneID(10, 0), manager->NextFreeSceneViewID());

    logcapture::Lines().clear();
    EXPECT_EQ(NetworkViewID::SceneID(9, 0), manager->ValidateSceneViewID(c, c->GetViewID()));
    EXPECT_TRUE(logcapture::Lines().empty());
    EXPECT_EQ(NetworkViewID::SceneID(10, 0), manager->ValidateSceneViewID(b, b->GetViewID()));
    EXPECT_TRUE(logcapture::Has("Fixing invalid scene view ID SceneID: 5 Level Prefix: 0"));
    // An ID 0 and an allocated ID are never valid scene IDs, even when no other view has them.
    EXPECT_EQ(NetworkViewID::SceneID(10, 0), manager->ValidateSceneViewID(a, NetworkViewID::SceneID(0, 0)));
    EXPECT_EQ(NetworkViewID::SceneID(10, 0), manager->ValidateSceneViewID(a, NetworkViewID::AllocatedID(77)));
}

TEST_F(NetworkManagerViewsTest, LookUpSearchesOnlyTheSyncedAndNonSyncedLists)
{
    NetworkView* active = View(NetworkViewID::AllocatedID(3));
    View(NetworkViewID::AllocatedID(4), false); // awake, in the list of all views only
    EXPECT_EQ(active, manager->ViewIDToNetworkView(NetworkViewID::AllocatedID(3)));
    logcapture::Lines().clear();
    EXPECT_EQ(nullptr, manager->ViewIDToNetworkView(NetworkViewID::AllocatedID(4)));
    EXPECT_TRUE(
        logcapture::Has("View ID AllocatedID: 4 not found during lookup. Strange behaviour may occur"));
}

TEST_F(NetworkManagerViewsTest, InitIndicesPutPlayersInScopeAndAReusedIndexStartsWithTheInitialState)
{
    NetworkView* view = View(NetworkViewID::AllocatedID(3));
    const uint32_t first = manager->AllocateInitIndex();
    EXPECT_TRUE(view->GetScopeBit(first));
    view->SetScopeBit(first, false);
    view->SetInitialStateSent(first, true);
    manager->GetPlayers().push_back(MakePlayer(1, 0x0100007Fu, 7000, first));
    manager->RemovePlayer(PeerKit::SystemAddress(0x0100007Fu, 7000));

    EXPECT_EQ(first, manager->AllocateInitIndex());
    EXPECT_TRUE(view->GetScopeBit(first));
    EXPECT_FALSE(view->GetInitialStateSent(first));

    // A disconnect forgets the initial states and the owner of every view.
    view->SetInitialStateSent(first, true);
    manager->Disconnect(0, true);
    EXPECT_FALSE(view->GetInitialStateSent(first));
    EXPECT_EQ(0u, view->GetOwnerAddress().binaryAddress);
}

namespace
{
double s_FakeNow = 0.0;
double FakeNow()
{
    return s_FakeNow;
}
} // namespace

TEST_F(NetworkManagerViewsTest, SendCyclesFollowTheSendRateAndTakeTheFramesRealTime)
{
    s_FakeNow = 100.0;
    TimeManager::SetRealtimeSource(&FakeNow);
    auto* time = static_cast<TimeManager*>(TimeManager::PRODUCE(kMemBaseObject, kCreateObjectDefault));
    Object::CalculateCachedClassID(time);
    time->Reset();
    time->AwakeFromLoad(kDefaultAwakeFromLoad);
    StoreManagerInContext(ManagerContext::kTimeManager, time);

    ASSERT_EQ(0, manager->InitializeServer(4, 0, false));
    View(NetworkViewID::AllocatedID(3));
    const float start = static_cast<float>(time->GetRealtime());

    // No player: no cycle, whatever the time.
    s_FakeNow += 10.0;
    manager->NetworkUpdate();
    EXPECT_EQ(-1.0f, manager->GetLastSendTime());

    manager->GetPlayers().push_back(MakePlayer(1, 0x0100007Fu, 7001, manager->AllocateInitIndex()));
    manager->NetworkUpdate();
    EXPECT_FLOAT_EQ(start + 10.0f, manager->GetLastSendTime());
    // 15 cycles a second: 0.05 s later is too early, 0.07 s later is a cycle at that frame's time.
    s_FakeNow += 0.05;
    manager->NetworkUpdate();
    EXPECT_FLOAT_EQ(start + 10.0f, manager->GetLastSendTime());
    s_FakeNow += 0.02;
    manager->SetMessageQueueRunning(false); // cycles run without the message queue too
    manager->NetworkUpdate();
    EXPECT_FLOAT_EQ(start + 10.07f, manager->GetLastSendTime());

    manager->Disconnect(0, true);
    EXPECT_EQ(-1.0f, manager->GetLastSendTime());
    StoreManagerInContext(ManagerContext::kTimeManager, nullptr);
    Object::DestroySingleObject(time);
    TimeManager::SetRealtimeSource(nullptr);
}

TEST_F(NetworkManagerRawPeerTest, AServerBehindTheRelayProxyGetsItsPortAndRegistersRelayedClients)
{
    ASSERT_TRUE(StartRaw(2));
    const PeerKit::SystemAddress proxy("127.0.0.1", raw->GetInternalID().port);
    manager->SetUseProxy(true);
    manager->SetProxyAddress(proxy);
    manager->SetDebugLevel(2);
    ASSERT_EQ(0, manager->InitializeServer(4, 0, false));
    // Connected to the proxy, the server asks it for a relay port: 136 and the version 1.
    PeerKit::Packet* ask = PumpForRawPacket(136);
    ASSERT_NE(nullptr, ask);
    ASSERT_EQ(5u, ask->length);
    EXPECT_EQ(1, ask->data[4]);
    const PeerKit::SystemAddress server = ask->systemAddress;
    raw->DeallocatePacket(ask);

    logcapture::Lines().clear();
    SendRaw({136, 0, 0, 0, 1, 0, 0}, server);
    ASSERT_TRUE(PumpUntilLogged(
        "Failed to initialize relay service from proxy server. No available ports reported."));
    EXPECT_EQ(0, manager->GetRelayPort());
    SendRaw({136, 0, 0, 0, 1, 0x10, 0xE1}, server);
    ASSERT_TRUE(
        PumpUntilLogged("Successfully initialized relay service from proxy server. Using port 4321."));
    EXPECT_EQ(4321, manager->GetRelayPort());
    EXPECT_EQ(4321, manager->GetPlayerPort(-2));

    // A client's init request relayed by the proxy: 135, the client's address (10.0.0.7:5555,
    // each address byte inverted), then the inner 131 with the proxy's and the protocol's version.
    SendRaw({135, 0xF5, 0xFF, 0xFF, 0xF8, 0x15, 0xB3, 131, 0, 0, 0, 1, 0, 0, 0, 1}, server);
    PeerKit::Packet* reply = PumpForRawPacket(134);
    ASSERT_NE(nullptr, reply);
    ASSERT_EQ(1, manager->GetConnectionCount());
    const PlayerTable& player = manager->GetPlayers()[0];
    EXPECT_TRUE(player.relayed);
    EXPECT_EQ("10.0.0.7:5555", player.playerAddress.ToString(true));
    // The init reply goes to the proxy wrapped for that client: 134, its address, then 129.
    ASSERT_GE(reply->length, 8u + 20u);
    EXPECT_EQ(0, std::memcmp(reply->data + 1, "\xF5\xFF\xFF\xF8\x15\xB3", 6));
    EXPECT_EQ(129, reply->data[7]);
    EXPECT_EQ(1, reply->data[19]); // the new player's ID
    raw->DeallocatePacket(reply);
}

TEST_F(NetworkManagerConnectionTest, AHostListPingsEveryHostAndConnectsToTheFirstThatAnswers)
{
    const uint16_t port = StartServer("");
    logcapture::Lines().clear();
    EXPECT_EQ(0, client->Connect(std::vector<std::string>{"127.0.0.1", "", "127.0.0.1"}, port, 0, ""));
    ASSERT_TRUE(viewtest::Pump({server.manager, client.manager},
                               [&] { return client->IsClient() && server->GetConnectionCount() == 1; }));
    // The second pong finds no list connect pending and only logs.
    ASSERT_TRUE(viewtest::Pump({server.manager, client.manager},
                               []
                               {
                                   int pongs = 0;
                                   for (const std::string& line : logcapture::Lines())
                                       pongs += line.rfind("Received pong from 127.0.0.1:", 0) == 0;
                                   return pongs == 2;
                               }));
    EXPECT_EQ(1, server->GetConnectionCount());
}

TEST_F(NetworkManagerViewsTest, AServerTakesAViewsStateOnlyFromThePlayerThatOwnsIt)
{
    ASSERT_EQ(0, manager->InitializeServer(4, 0, false));
    PeerKit::Peer* raw = PeerKit::CreatePeer();
    PeerKit::SocketDescriptor socket(0, nullptr);
    ASSERT_TRUE(raw->Startup(2, 1, &socket, 1));
    ASSERT_TRUE(raw->Connect("127.0.0.1", manager->GetListenPort(), nullptr, 0));
    PeerKit::SystemAddress server;
    ASSERT_TRUE(viewtest::Pump({manager.manager},
                               [&]
                               {
                                   while (PeerKit::Packet* packet = raw->Receive())
                                   {
                                       if (packet->data[0] == PeerKit::kIDConnectionRequestAccepted)
                                           server = packet->systemAddress;
                                       raw->DeallocatePacket(packet);
                                   }
                                   return !server.IsUnassigned();
                               }));
    const uint8_t init[5] = {131, 0, 0, 0, 1};
    ASSERT_TRUE(raw->Send(reinterpret_cast<const char*>(init), 5, PeerKit::kHighPriority,
                          PeerKit::kReliableOrdered, 0, server, false));
    ASSERT_TRUE(viewtest::Pump({manager.manager}, [&] { return manager->GetConnectionCount() == 1; }));

    // The server's own view (batch 0) and one of the new player's batches (1 and 2).
    View(NetworkViewID::AllocatedID(1));
    View(NetworkViewID::AllocatedID(50));
    auto sendState = [&](uint32_t id)
    {
        PeerKit::BitStream state;
        state.Write(static_cast<uint8_t>(kMsgStateUpdate));
        NetworkViewID::AllocatedID(id).Write(state);
        state.Write(uint32_t{0});
        ASSERT_TRUE(raw->Send(state, PeerKit::kHighPriority, PeerKit::kReliableOrdered, 0, server, false));
    };
    logcapture::Lines().clear();
    sendState(1);
    EXPECT_TRUE(viewtest::Pump(
        {manager.manager},
        []
        {
            return logcapture::Has(
                "State update for view AllocatedID: 1 was received from a player that does not own it.");
        }));
    // The owner's state reaches its view (which then wants the initial state first).
    sendState(50);
    EXPECT_TRUE(viewtest::Pump(
        {manager.manager},
        []
        {
            return logcapture::Has(
                "Received state update for view ID AllocatedID: 50 but no initial state has ever been sent.");
        }));
    EXPECT_FALSE(logcapture::Has("State update for view AllocatedID: 50 was received"));
    raw->Shutdown(0);
    PeerKit::DestroyPeer(raw);
}

TEST(NetworkManagerTest, AHostListConnectWithoutAnswerFailsAfterFiveSecondsOfTheWallClock)
{
    // The clock the captureless hook reads; set here, not only at its first use, so that a
    // second pass starts at the same time.
    static int64_t now;
    now = 1000;
    NetworkManager::SetWallClock([] { return now; });
    ScopedManager m;
    // Nothing answers the pings on port 9 of this machine.
    ASSERT_EQ(0, m->Connect(std::vector<std::string>{"127.0.0.1", "127.0.0.1"}, 9, 0, ""));
    EXPECT_TRUE(m->IsPingThenConnectPending());
    const char* failure = "Unable to connect internally to NAT target(s), no response.";
    logcapture::Lines().clear();
    for (int64_t t : {1005, 990, 1003})
    {
        now = t; // five seconds, a clock gone backwards, less than five seconds
        m->NetworkUpdate();
        EXPECT_TRUE(m->IsPingThenConnectPending()) << t;
    }
    now = 1006;
    m->NetworkUpdate();
    EXPECT_FALSE(m->IsPingThenConnectPending());
    EXPECT_TRUE(logcapture::Has(failure));
    NetworkManager::SetWallClock(nullptr);
}
