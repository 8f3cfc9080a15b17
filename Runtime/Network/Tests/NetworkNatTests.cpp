// A client reaching a server known only by its GUID: both network managers connect to a NAT
// facilitator on localhost, which introduces them; the client then connects straight to the
// server through the opened path.
#include "Platform/PeerKit/PeerKit.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/Tests/NetworkViewTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// A facilitator peer on 127.0.0.1, pumped on a thread of its own.
struct Facilitator
{
    PeerKit::Peer* peer = PeerKit::CreatePeer();
    PeerKit::NatPunchthroughServer plugin;
    std::atomic<bool> stop{false};
    std::thread pump;

    explicit Facilitator(bool secured = false)
    {
        if (secured)
            peer->InitializeSecurity();
        PeerKit::SocketDescriptor socket(0, "127.0.0.1");
        peer->Startup(8, 1, &socket, 1);
        peer->SetMaximumIncomingConnections(8);
        peer->AttachPlugin(&plugin);
        pump = std::thread(
            [this]
            {
                while (!stop.load())
                {
                    while (PeerKit::Packet* packet = peer->Receive())
                        peer->DeallocatePacket(packet);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
    }
    ~Facilitator()
    {
        stop = true;
        pump.join();
        peer->DetachPlugin(&plugin);
        PeerKit::DestroyPeer(peer);
    }
};
} // namespace

// Secured: security switched on before ConnectToGuid stays on through its reset, as for
// Connect, so a secured server (and its secured facilitator) can be reached by its GUID.
TEST(NetworkNatPunchthrough, AClientReachesAServerByItsGuidThroughTheFacilitatorSecuredOrNot)
{
    for (const bool secured : {false, true})
    {
        SCOPED_TRACE(secured ? "secured" : "unsecured");
        Facilitator facilitator(secured);
        viewtest::Manager server;
        viewtest::Manager client;
        server->SetDebugLevel(1);
        client->SetDebugLevel(1);
        server->SetFacilitatorAddress(facilitator.peer->GetInternalID());
        client->SetFacilitatorAddress(facilitator.peer->GetInternalID());
        if (secured)
        {
            ASSERT_TRUE(server->GetPeer()->InitializeSecurity());
            ASSERT_TRUE(client->GetPeer()->InitializeSecurity());
        }

        ASSERT_EQ(server->InitializeServer(4, 0, true), 0);
        ASSERT_TRUE(
            viewtest::Pump({server.manager}, [&]
                           { return server->GetPeer()->IsConnected(facilitator.peer->GetInternalID()); }));

        logcapture::Lines().clear();
        const std::string guid = server->GetPeer()->GetMyGUID().ToString();
        ASSERT_EQ(client->ConnectToGuid(guid, 0, ""), 0);
        EXPECT_EQ(client->GetPeer()->IsSecure(), secured);
        ASSERT_TRUE(viewtest::Pump({server.manager, client.manager},
                                   [&] { return client->IsClient() && server->GetConnectionCount() == 1; }))
            << "the client became a player of the server";
        EXPECT_TRUE(logcapture::Has("Successfully performed NAT punchthrough to"));
        EXPECT_TRUE(logcapture::Has("Successfully accepted NAT punchthrough connection from"));
        EXPECT_EQ(client->GetPlayerID(), 1);
        const std::vector<PeerKit::SystemAddress> toServer = client->GetPeer()->GetConnectionList();
        ASSERT_FALSE(toServer.empty());
        for (const PeerKit::SystemAddress& address : toServer)
            EXPECT_EQ(client->GetPeer()->IsConnectionSecured(address), secured) << address.ToString(true);
    }
}

TEST(NetworkNatPunchthrough, AnUnknownGuidFailsAtTheFacilitator)
{
    Facilitator facilitator;

    // A GUID the facilitator does not know: the attempt fails with identifier 69.
    viewtest::Manager stray;
    stray->SetFacilitatorAddress(facilitator.peer->GetInternalID());
    logcapture::Lines().clear();
    ASSERT_EQ(stray->ConnectToGuid("123456789", 0, ""), 0);
    EXPECT_TRUE(
        viewtest::Pump({stray.manager}, [&] { return logcapture::Has("not connected to NAT facilitator"); }));
}
