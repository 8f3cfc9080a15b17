// The server's buffer of remote calls: private copies of the calls, removal by player, view and
// group mask, replay to a player who connects later (regardless of its groups), and live
// delivery that respects the excluded address and the players' send groups.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Network/Tests/NetworkViewTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> BufferedNames(NetworkManager& manager)
{
    std::vector<std::string> names;
    for (const RPCMsg& record : manager.GetRPCBuffer())
        names.push_back(record.name);
    return names;
}

void Buffer(NetworkManager& manager, const char* name, int sender, uint32_t view, int group)
{
    PeerKit::BitStream parameters;
    parameters.Write(static_cast<int32_t>(view));
    manager.AddRPC(name, sender, NetworkViewID::AllocatedID(view), group, parameters);
}

TEST(NetworkRPCBufferTest, AddedCallsKeepAPrivateCopyOfTheirParameters)
{
    viewtest::Manager manager;
    manager->SetDebugLevel(1);
    PeerKit::BitStream parameters;
    parameters.Write(static_cast<uint8_t>(0xAB));
    parameters.Write1();
    logcapture::Lines().clear();
    manager->AddRPC("Hit", 3, NetworkViewID::AllocatedID(9), 2, parameters);
    EXPECT_TRUE(logcapture::Has("Added RPC 'Hit' to buffer."));
    parameters.Reset();
    parameters.Write(static_cast<uint8_t>(0));

    ASSERT_EQ(1u, manager->GetRPCBuffer().size());
    const RPCMsg& record = manager->GetRPCBuffer().front();
    EXPECT_EQ(3, record.sender);
    EXPECT_EQ(2, record.group);
    EXPECT_EQ(NetworkViewID::AllocatedID(9), record.viewID);
    // 9 bits rounded up to two whole bytes.
    ASSERT_EQ(16u, record.data->GetNumberOfBitsUsed());
    EXPECT_EQ(0xAB, record.data->GetData()[0]);
    EXPECT_EQ(0x80, record.data->GetData()[1]);
}

TEST(NetworkRPCBufferTest, RemovalMatchesPlayerViewAndGroupMask)
{
    struct Case
    {
        const char* what;
        int player;
        NetworkViewID view;
        uint32_t mask;
        std::vector<std::string> left;
    } cases[] = {
        {"everything", -1, NetworkViewID(), 0xFFFFFFFFu, {}},
        {"a mask of 0 removes nothing", -1, NetworkViewID(), 0u, {"a", "b", "c", "d"}},
        {"group 31 needs the top bit", -1, NetworkViewID(), 0x7FFFFFFFu, {"d"}},
        {"only the top bit", -1, NetworkViewID(), 0x80000000u, {"a", "b", "c"}},
        {"one player", 2, NetworkViewID(), 0xFFFFFFFFu, {"a", "d"}},
        {"one view", -1, NetworkViewID::AllocatedID(10), 0xFFFFFFFFu, {"b", "c", "d"}},
        {"player and group", 2, NetworkViewID(), 1u << 5, {"a", "c", "d"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        viewtest::Manager manager;
        manager->SetDebugLevel(1);
        Buffer(*manager.manager, "a", 1, 10, 0);
        Buffer(*manager.manager, "b", 2, 11, 5);
        Buffer(*manager.manager, "c", 2, 12, 6);
        Buffer(*manager.manager, "d", 1, 13, 31);
        logcapture::Lines().clear();
        manager->RemoveRPCs(c.player, c.view, c.mask);
        EXPECT_EQ(c.left, BufferedNames(*manager.manager));
        const std::string count =
            std::to_string(4 - c.left.size()) + " RPC function were removed with RemoveRPC";
        EXPECT_TRUE(logcapture::Has(count));
    }
}

TEST(NetworkRPCBufferTest, TheRemovalMessageNamesEachRemovedCall)
{
    viewtest::Manager manager;
    manager->SetDebugLevel(1);
    Buffer(*manager.manager, "Spawn", 4, 21, 3);
    logcapture::Lines().clear();
    manager->RemoveRPCs(4, NetworkViewID::AllocatedID(21), 1u << 3);
    EXPECT_TRUE(
        logcapture::Has("RPC Spawn with AllocatedID: 21, player ID 4 and group 3, removed from RPC buffer."));
}

// Replay and live delivery over localhost: a receiver on the client counts the calls it gets.
std::vector<std::string>& Received()
{
    static std::vector<std::string> received;
    return received;
}

void CountCall(PeerKit::RPCParameters* parameters)
{
    PeerKit::BitStream stream(parameters->input, (parameters->numberOfBitsOfData + 7) / 8, true);
    int32_t value = 0;
    stream.Read(value);
    Received().push_back(std::string(parameters->functionName) + ":" + std::to_string(value));
}

TEST(NetworkRPCBufferTest, ALaterPlayerGetsTheBufferedCallsEvenForDisabledGroups)
{
    viewtest::Manager server;
    viewtest::Manager client;
    client->RegisterRPC("Buffered", &CountCall);
    client->RegisterRPC("Live", &CountCall);
    ASSERT_EQ(0, server->InitializeServer(4, 0, false));
    Buffer(*server.manager, "Buffered", 0, 1, 7);
    Buffer(*server.manager, "Buffered", 0, 2, 8);
    Received().clear();
    ASSERT_EQ(0, client->Connect("127.0.0.1", server->GetListenPort(), 0, ""));
    ASSERT_TRUE(viewtest::Pump({server.manager, client.manager}, [&] { return Received().size() == 2; }));
    EXPECT_EQ((std::vector<std::string>{"Buffered:1", "Buffered:2"}), Received());

    // Live calls respect the player's send groups and the excluded address.
    const int player = server->GetPlayers()[0].playerIndex;
    server->SetSendingEnabled(player, 7, false);
    PeerKit::BitStream parameters;
    parameters.Write(static_cast<int32_t>(70));
    server->BroadcastRPC("Live", &parameters, PeerKit::kHighPriority, PeerKit::kUnassignedSystemAddress,
                         nullptr, 7);
    server->BroadcastRPC("Live", &parameters, PeerKit::kHighPriority, server->GetPlayers()[0].playerAddress,
                         nullptr, 8);
    PeerKit::BitStream other;
    other.Write(static_cast<int32_t>(80));
    server->BroadcastRPC("Live", &other, PeerKit::kHighPriority, PeerKit::kUnassignedSystemAddress, nullptr,
                         8);
    ASSERT_TRUE(viewtest::Pump({server.manager, client.manager}, [&] { return Received().size() == 3; }));
    // Only the call of an enabled group to a player that was not excluded arrives.
    viewtest::Pump(
        {server.manager, client.manager}, [] { return false; }, 20);
    EXPECT_EQ((std::vector<std::string>{"Buffered:1", "Buffered:2", "Live:80"}), Received());

    // A disconnect empties the buffer.
    server->Disconnect(100);
    EXPECT_TRUE(server->GetRPCBuffer().empty());
    client->Disconnect(100);
}
} // namespace
