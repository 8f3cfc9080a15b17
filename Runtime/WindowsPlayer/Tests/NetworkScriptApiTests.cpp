// The legacy networking bindings called from managed code inside the engine started as the player
// starts it: the null checks of views and bit streams, the kit's clock in seconds, the players
// list, the settings that travel through the network manager, pings, and the master server's
// settings and host list as scripts read them.

#ifndef ZELVA_MONO_TEST_DATA
#define ZELVA_MONO_TEST_DATA ZELVA_BINDINGS_TEST_DATA
#endif
#include "Platform/PeerKit/PeerKit.h"
#include "Runtime/Network/MasterServer.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/Tests/MasterServerTestSupport.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/WindowsPlayer/Tests/EngineScriptApiFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using monotest::CountLogged;

namespace
{
// Calls the managed class NetworkProbe inside a started engine and compares the text it returns,
// mostly values joined by bars, with fixed expectations. Most tests then read the native network
// manager, its peer or the master server client, so that a value has to agree on both sides of the
// bindings. Tests that fill the player table, raise the debug level or open a connection put that
// back as their last step, since this state belongs to the manager and not to the test.
TEST_F(EngineScriptApiTest, NetworkViewsWithoutAnObjectAndBitStreamsWithoutAPackerRaise)
{
    ASSERT_NE(GetNetworkManager(), nullptr);
    // Each entry is exception type, colon, message: the first two carry no message, the last two
    // carry CHECK_PTR.
    EXPECT_EQ(CallOn("NetworkProbe", "NullObjects"),
              "System.NullReferenceException:|System.NullReferenceException:|"
              "System.NullReferenceException:CHECK_PTR|System.NullReferenceException:CHECK_PTR");
}

TEST_F(EngineScriptApiTest, NetworkTimeIsTheKitClockInSeconds)
{
    // Two native readings bracket the managed call, so no tolerance is needed. Dividing by 1000.0
    // keeps the milliseconds: a reading of 12345 becomes 12.345, where integer division would give
    // 12.
    const double before = static_cast<double>(PeerKit::GetTime()) / 1000.0;
    MonoObject* boxed =
        probetest::InvokeProbe(gMonoFunctions.mono_class_from_name(m_ProbeImage, "", "NetworkProbe"), "Time");
    const double after = static_cast<double>(PeerKit::GetTime()) / 1000.0;
    ASSERT_NE(boxed, nullptr);
    // Unboxing yields a pointer into the managed object, so the cast holds only while the probe
    // returns a System.Double.
    const double seconds = *static_cast<double*>(gMonoFunctions.mono_object_unbox(boxed));
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
}

TEST_F(EngineScriptApiTest,
       NetworkConnectionsListThePlayersInTableOrderAndMaxConnectionsMinusOneTakesTheirCount)
{
    NetworkManager* manager = GetNetworkManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(CallOn("NetworkProbe", "Connections"), "0");
    // The ids are out of order on purpose: a binding that sorted them would return 3,5,9 after the
    // count instead of 5,3,9.
    for (int id : {5, 3, 9})
    {
        PlayerTable player;
        player.playerIndex = id;
        // Id 3 gets the GUID "1003", which the Guids probe looks up below.
        player.guid = std::to_string(1000 + id);
        manager->GetPlayers().push_back(player);
    }
    EXPECT_EQ(CallOn("NetworkProbe", "Connections"), "3,5,3,9");
    // This has to run while the three players are in the table, because their number is what the
    // limit becomes.
    EXPECT_EQ(CallOn("NetworkProbe", "MaxConnections", {}), "3");
    EXPECT_EQ(manager->GetMaxConnections(), 3);
    // The GUID of a known player, "0" for an unknown one.
    EXPECT_EQ(CallOn("NetworkProbe", "Guids"), "1003|0");
    manager->GetPlayers().clear();
}

TEST_F(EngineScriptApiTest, NetworkSettingsTravelThroughTheManagerAndAddressesKeepOrDropTheirPorts)
{
    NetworkManager* manager = GetNetworkManager();
    ASSERT_NE(manager, nullptr);
    // The probe also writes these settings, so it must run before the native reads below.
    EXPECT_EQ(CallOn("NetworkProbe", "Settings"),
              "True|False|10.1.2.3:4000|relay|10.1.2.4:4001|Informational|Disconnected|False|False|-1");
    EXPECT_FLOAT_EQ(manager->GetSendRate(), 30.5f);
    EXPECT_EQ(manager->GetProxyAddress().ToString(true), "10.1.2.3:4000");
    EXPECT_EQ(manager->GetConnTesterAddressField().ToString(true), "10.1.2.4:4001");
    EXPECT_EQ(manager->GetDebugLevel(), 1);
    // The facilitator's text carries its port.
    EXPECT_EQ(CallOn("NetworkProbe", "Facilitator"), "10.1.2.5:50005|50005");
    EXPECT_EQ(CallOn("NetworkProbe", "PasswordAndPing"), "pa55|0|-1|-1");
    EXPECT_FALSE(manager->IsPasswordProtected());
    manager->SetDebugLevel(0);
}

TEST_F(EngineScriptApiTest, NetworkViewIDsComparePingsAnswerAfterDestructionAndMessagesWithoutViewsGiveNull)
{
    ASSERT_NE(GetNetworkManager(), nullptr);
    EXPECT_EQ(CallOn("NetworkProbe", "ViewIDs"), "AllocatedID: 0|True|True|True");
    // An exact count also catches a binding that looks the view up twice.
    EXPECT_EQ(CountLogged("View ID AllocatedID: 0 not found during lookup. Strange behaviour may occur"), 1);
    EXPECT_EQ(CallOn("NetworkProbe", "DestroyedPing"),
              "127.0.0.1|False|System.NullReferenceException:The ping was destroyed.");
}

TEST_F(EngineScriptApiTest, InitializeSecurityIsRefusedWhileTheServerRuns)
{
    NetworkManager* manager = GetNetworkManager();
    ASSERT_NE(manager, nullptr);
    // The refusal depends on a running server, so a failed start ends the test here.
    ASSERT_EQ(manager->InitializeServer(4, 0, false), 0);
    EXPECT_EQ(CallOn("NetworkProbe", "Security"), "Server");
    EXPECT_EQ(CountLogged("You may not be connected when initializing security layer."), 1);
    // The refusal raises nothing in the script; it shows only in the log and in the peer staying
    // insecure.
    EXPECT_FALSE(manager->GetPeer()->IsSecure());
    manager->Disconnect(0, true);
}

TEST_F(EngineScriptApiTest, SecurityKeysReachScripts)
{
    NetworkManager* manager = GetNetworkManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(CallOn("NetworkProbe", "SecurityKeys"), "0|64|True|True|0");
    // The rejected key text is reported once and leaves the earlier key in place.
    EXPECT_EQ(
        CountLogged("Network.expectedServerPublicKey takes 64 hexadecimal digits (or an empty text to clear "
                    "it); the key is unchanged."),
        1);
    EXPECT_TRUE(manager->GetPeer()->IsSecure());
    manager->Disconnect(0, true);
}

TEST_F(EngineScriptApiTest, MasterServerSettingsAndItsHostListReachScripts)
{
    MasterServerInterface* client = GetMasterServerInterface();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(CallOn("NetworkProbe", "MasterServerSettings"), "127.0.0.1:23470|5|True|0");
    EXPECT_EQ(client->GetMasterServerAddress().ToString(true), "127.0.0.1:23470");

    // A table reply as the master server sends it: one host with two addresses.
    masterservertest::HostRow host;
    host.nat = 0;
    host.connectedPlayers = 2;
    host.addresses = masterservertest::Slots({"10.0.0.7", "10.0.0.8"});
    host.guid = "777";
    std::vector<uint8_t> bytes = masterservertest::HostListReply({host});
    PeerKit::Packet packet;
    // The reply is given the client's own master server address as its sender.
    packet.systemAddress = client->GetMasterServerAddress();
    // The packet only points into the vector, so bytes must stay alive and unresized until
    // ProcessPacket returns.
    packet.data = bytes.data();
    packet.length = static_cast<uint32_t>(bytes.size());
    packet.bitSize = static_cast<uint32_t>(bytes.size() * 8);
    // No query was made: the hosts carry an empty game type.
    client->ProcessPacket(&packet);
    // The leading slash follows the empty game type. Both addresses stay in one entry, closed by a
    // single semicolon; values not set above, such as Lunar and 25000, come from the HostRow
    // defaults.
    EXPECT_EQ(CallOn("NetworkProbe", "HostList"), "/Lunar/2/9/10.0.0.7,10.0.0.8/25000/True/False/fast/777;");
    // Receiving a host list must leave the settings as they were.
    EXPECT_EQ(CallOn("NetworkProbe", "MasterServerSettings"), "127.0.0.1:23470|5|True|0");
}
} // namespace
