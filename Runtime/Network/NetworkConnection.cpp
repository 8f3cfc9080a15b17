// Connection set-up (server start, client connect directly, by a list of hosts, by NAT
// punch-through or through the relay proxy), the handshake and the dispatch of every packet.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Network/NetworkView.h"

namespace
{

// Written into each handshake message built in this file. The readers here log the number or skip
// it and compare it with nothing, so raising it alone turns no peer away.
const int32_t kClientInitVersion = 1;
const char* const kCannotResolveFacilitator =
    "Cannot resolve facilitator address, make sure you are connected to the "
    "internet before connecting to a server with NAT punchthrough enabled";
const char* const kCannotResolveProxy =
    "Cannot resolve proxy address, make sure you are connected to the internet "
    "before connecting to a server.";

void ErrorStraight(const std::string& text)
{
    ErrorString(text.c_str());
}

void LogStraight(const std::string& text)
{
    LogString(text.c_str());
}

} // namespace

// Starts the peer on one socket. A negative count becomes 0 because the cast to unsigned would
// otherwise turn -1 into 4294967295. The port is cut to 16 bits, so 70000 would become 4464. The
// callers report a failure, each with its own text.
bool NetworkManager::StartPeer(int maxConnections, int port)
{
    PeerKit::SocketDescriptor socket(static_cast<uint16_t>(port), nullptr);
    return m_Peer->Startup(maxConnections < 0 ? 0u : static_cast<unsigned>(maxConnections), 1, &socket, 1,
                           PeerKit::kDefaultThreadPriority);
}

// Returns -2 when the peer does not start and 0 otherwise. Trouble reaching the facilitator or the
// proxy is only logged, so 0 says that the peer runs, not that these services answered. Their
// answers come in later through ProcessPacket.
int NetworkManager::InitializeServer(int connections, int listenPort, bool useNat)
{
    Disconnect(200, false);
    m_MaxConnections = connections;
    SetUseNat(useNat);
    // The two slots beyond the player count leave room for connections this server opens itself on
    // the same peer, such as those to the facilitator and the proxy below. With 32 connections the
    // peer gets 34 slots, while the incoming limit stays at 32.
    if (!StartPeer(connections + 2, listenPort))
    {
        ErrorString("Failed to initialize network interface. Is the listen port already in use?");
        return -2;
    }
    m_Peer->SetMaximumIncomingConnections(connections < 0 ? 0u : static_cast<unsigned>(connections));
    // The server itself is player 0. RegisterNewClient increments the highest ID before using it,
    // so the first client becomes player 1.
    m_PlayerID = 0;
    m_HighestPlayerID = 0;
    m_SendingEnabled = 0xFFFFFFFFu;
    m_NetworkViewIDAllocator.Clear(50, m_MinimumAllocatableViewIDs, 0, -1);
    // The server draws its own batch as owner 0 from the same AllocateBatch that later serves the
    // clients. This has to follow Clear, which sets the allocator up for the new session.
    m_NetworkViewIDAllocator.FeedServerBatch(m_NetworkViewIDAllocator.AllocateBatch(0));
    NetworkInfo(nullptr, "Running as server. Player ID is 0.");
    // The role must be set before the answers to the connects below are processed.
    // ProcessConnectionAccepted chooses by it, and with NAT enabled a facilitator's acceptance on
    // a peer that is not a server starts a punch-through.
    m_PeerType = kServer;

    if (m_UseNat && !m_Peer->IsConnected(m_FacilitatorID))
    {
        ResolveServiceAddress(m_FacilitatorID, kDefaultFacilitatorHost, nullptr, kCannotResolveFacilitator);
        const std::string host = m_FacilitatorID.ToString(false);
        if (!m_Peer->Connect(host.c_str(), m_FacilitatorID.port, nullptr, 0, 0, 12, 500))
            ErrorString("Failed to connect to NAT facilitator\n");
    }
    if (m_UseProxy)
    {
        ResolveServiceAddress(m_ProxyAddress, kDefaultProxyHost, nullptr, kCannotResolveProxy);
        const std::string host = m_ProxyAddress.ToString(false);
        // The server is announced when the proxy grants a relay port.
        if (!m_Peer->Connect(host.c_str(), m_ProxyAddress.port, m_ProxyPassword.data(),
                             static_cast<int>(m_ProxyPassword.size()), 0, 12, 500))
            ErrorStraight(
                Format("Failed to connect to proxy server at %s.", m_ProxyAddress.ToString(true).c_str()));
        return 0;
    }
    // Without a proxy the server is announced at once with player ID 0, and a facilitator
    // connection still under way is not waited for.
    SendToAllActive(kServerInitialized, m_PlayerID);
    return 0;
}

// Security set up on an idle peer ahead of connecting is carried across the disconnect: the flag
// is read before Disconnect and the set-up is repeated after it. For a peer that is already active
// the flag stays false and nothing is repeated.
void NetworkManager::DisconnectForConnect()
{
    const bool secure = m_Peer != nullptr && !m_Peer->IsActive() && m_Peer->IsSecure();
    Disconnect(200, true);
    if (secure)
        m_Peer->InitializeSecurity();
}

// Gives -2 when the peer does not start, else the result of ConnectToServer. The rest runs through
// packets: the acceptance makes ProcessConnectionAccepted send the client init, and the server's
// reply reaches ReceiveInit, which sends kConnectedToServer.
int NetworkManager::Connect(const std::string& host, int remotePort, int localPort,
                            const std::string& password)
{
    DisconnectForConnect();
    if (!StartPeer(2, localPort))
    {
        ErrorString("Failed to initialize network connection before connecting.");
        return -2;
    }
    return ConnectToServer(host, remotePort, password);
}

// An empty list gives -4 and a single host takes the direct path above. With two or more hosts, 0
// means only that the pings are done; the connection itself is made in ProcessPacket when a pong
// arrives.
int NetworkManager::Connect(const std::vector<std::string>& hosts, int remotePort, int localPort,
                            const std::string& password)
{
    if (hosts.empty())
    {
        ErrorString("Empty host IP list given in Connect\n");
        return -4;
    }
    if (hosts.size() == 1)
        return Connect(hosts[0], remotePort, localPort, password);
    if (!password.empty())
        m_ServerPassword = password;
    // Every host is pinged; the first that answers is connected to (identifier 28).
    for (const std::string& host : hosts)
    {
        if (host.empty())
            continue;
        // The first host that is not empty starts the peer, and later ones find it active. The
        // local port therefore matters only for that start, and a peer that was already running
        // keeps its port.
        if (!m_Peer->IsActive() && !StartPeer(2, localPort))
        {
            ErrorString("Failed to initialize network connection before connecting.");
            return -2;
        }
        m_Peer->Ping(host.c_str(), static_cast<uint16_t>(remotePort), false);
        // Arms the pong handler. The time is set again for each host, so after the loop it is that
        // of the last ping.
        m_PingThenConnect = true;
        m_PingConnectTimestamp = GetWallClockSeconds();
    }
    return 0;
}

// Reaches a server by its GUID in two connections. The first goes to the facilitator; its
// acceptance makes ProcessConnectionAccepted open the NAT to m_ConnectGUID. When that succeeds,
// ProcessNatPunchthroughSucceeded connects to the server at the address the punch-through found.
int NetworkManager::ConnectToGuid(const std::string& guid, int localPort, const std::string& password)
{
    SetUseNat(true);
    // A secured server is reached through the facilitator as securely as directly.
    DisconnectForConnect();
    if (!StartPeer(2, localPort))
    {
        ErrorString("Failed to initialize network connection before connecting.");
        return -2;
    }
    ResolveServiceAddress(m_FacilitatorID, kDefaultFacilitatorHost, nullptr, kCannotResolveFacilitator);
    const std::string host = m_FacilitatorID.ToString(false);
    if (!m_Peer->Connect(host.c_str(), m_FacilitatorID.port, nullptr, 0, 0, 12, 500))
    {
        ErrorStraight(
            Format("Failed to connect to NAT facilitator at %s\n", m_FacilitatorID.ToString(true).c_str()));
        return -2;
    }
    NetworkInfo(nullptr, "Sent connect request to facilitator at %s\n",
                m_FacilitatorID.ToString(true).c_str());
    // The password is meant for the server. The facilitator connect above passes none, and the
    // stored text is used once the punch-through has succeeded.
    if (!password.empty())
        m_ServerPassword = password;
    PeerKit::PeerGUID target;
    target.FromString(guid.c_str());
    // Has to stay unchanged until the facilitator's acceptance is processed, because the
    // punch-through target is read from here and not from the packet.
    m_ConnectGUID = target;
    return 0;
}

// Dispatches the packet in m_Packet, which must be set before the call because the handlers read
// it from there too. The cases that end a connection attempt send kConnectionAttemptFailed with
// the identifier as the reason, so a listener can tell a wrong password from a full server.
void NetworkManager::ProcessPacket(unsigned char identifier)
{
    PeerKit::Packet* packet = m_Packet;
    const PeerKit::SystemAddress sender = packet->systemAddress;
    const std::string senderText = sender.ToString(true);
    switch (identifier)
    {
    case PeerKit::kIDInternalPing:
        break;
    case PeerKit::kIDRPC:
        if (const char* error = m_Peer->HandleRPCPacket(packet->data, packet->length, sender))
            NetworkError(nullptr, "%s", error);
        break;
    case PeerKit::kIDConnectionRequestAccepted:
        ProcessConnectionAccepted();
        break;
    case PeerKit::kIDConnectionAttemptFailed:
        ErrorStraight(
            Format("The connection request to %s failed. Are you sure the server can be connected to?",
                   senderText.c_str()));
        SendToAllActive(kConnectionAttemptFailed, identifier);
        break;
    case PeerKit::kIDAlreadyConnected:
        NetworkError(
            nullptr,
            "Failed to connect to %s because this system is already connected. This can occur when the "
            "network connection is disconnected too quickly for the remote system to receive the disconnect "
            "notification, for example when using Network.Disconnect(0).",
            senderText.c_str());
        SendToAllActive(kConnectionAttemptFailed, identifier);
        break;
    case PeerKit::kIDNewIncomingConnection:
        // A connection from the tester's address shows that this peer can be reached, and it never
        // becomes a player. It is checked before the role because a peer that is no server would
        // otherwise close it in the last branch.
        if (sender == m_ConnTesterAddress)
        {
            m_ConnStatus = 2;
            if (m_ConnTester != nullptr)
                m_ConnTester->ReportConnectable();
        }
        else if (m_PeerType == kServer)
        {
            // Nothing is registered yet. The player gets an ID and a table entry only when its
            // kMsgClientInit arrives and RegisterNewClient runs.
            NetworkInfo(nullptr, "New connection established (%s)", senderText.c_str());
        }
        else
        {
            m_Peer->CloseConnection(sender, true, 0, PeerKit::kLowPriority);
            NetworkError(nullptr, "New incoming connection but not a server.");
        }
        break;
    case PeerKit::kIDNoFreeIncomingConnections:
        ErrorString("The system we attempted to connect to is not accepting new connections.");
        SendToAllActive(kConnectionAttemptFailed, identifier);
        break;
    case PeerKit::kIDDisconnectionNotification:
    case PeerKit::kIDConnectionLost:
        ProcessDisconnection(identifier);
        break;
    case PeerKit::kIDRSAPublicKeyMismatch:
        ErrorString(
            "We preset an RSA public key which does not match what the system we connected to is using.");
        SendToAllActive(kConnectionAttemptFailed, identifier);
        break;
    case PeerKit::kIDConnectionBanned:
        ErrorString("We are banned from the system we attempted to connect to.");
        SendToAllActive(kConnectionAttemptFailed, identifier);
        break;
    case PeerKit::kIDInvalidPassword:
        if (sender == m_ProxyAddress)
            ErrorString(
                "The proxy server is using a password and has refused our connection because we did not set "
                "it correctly.");
        else
            ErrorString(
                "The remote system is using a password and has refused our connection because we did not set "
                "the correct password.");
        SendToAllActive(kConnectionAttemptFailed, identifier);
        break;
    case PeerKit::kIDModifiedPacket:
        ErrorString("A packet has been tampered with in transit.");
        break;
    case PeerKit::kIDPong:
        LogStraight(Format("Received pong from %s", senderText.c_str()));
        if (m_PingThenConnect)
        {
            // Cleared before connecting so that only the first pong counts. If three hosts were
            // pinged and the second answers first, its address and port are used, and the later
            // pongs are only logged.
            m_PingThenConnect = false;
            ConnectToServer(sender.ToString(false), sender.port, m_ServerPassword);
        }
        break;
    case PeerKit::kIDNatTargetNotConnected:
    case PeerKit::kIDNatConnectionToTargetLost:
        ProcessNatTargetFailure(identifier);
        break;
    case PeerKit::kIDNatPunchthroughFailed:
        ProcessNatPunchthroughFailed(identifier);
        break;
    case PeerKit::kIDNatPunchthroughSucceeded:
        ProcessNatPunchthroughSucceeded();
        break;
    case kMsgStateUpdate:
    case kMsgInitialState:
        // ReceiveStateUpdate takes the message from m_BitStream with the read position at the
        // identifier. Here that is the start of the packet; ProcessRelayedPacket reaches the same
        // position by reading past the relay header.
        m_BitStream.Reset();
        m_BitStream.Write(packet->data, packet->length);
        ReceiveStateUpdate(sender);
        break;
    case kMsgClientInitReply:
        ReceiveInit();
        break;
    case kMsgRemoveRPCs:
        ReceiveRemoveRPCs();
        break;
    case kMsgClientInit:
        // Null marks a client connected directly, whose address is that of the packet.
        // ProcessRelayedPacket passes the address from the relay header instead.
        RegisterNewClient(nullptr);
        break;
    case kMsgProxyRelayed:
        ProcessRelayedPacket();
        break;
    case kMsgProxyServerInit:
        ProcessProxyServerInit();
        break;
    default:
        NetworkError(nullptr, "Unhandled message %d from %s", packet->data[0], senderText.c_str());
        break;
    }
}

// The sender is the facilitator, not the target, so the target's GUID is read from the message,
// where it follows the 8-bit identifier. Both identifiers end the attempt and differ only in the
// logged text.
void NetworkManager::ProcessNatTargetFailure(unsigned char identifier)
{
    PeerKit::Packet* packet = m_Packet;
    const std::string senderText = packet->systemAddress.ToString(true);
    PeerKit::BitStream stream(packet->data, packet->length, false);
    stream.IgnoreBits(8);
    PeerKit::PeerGUID target;
    stream.Read(target);
    if (identifier == PeerKit::kIDNatTargetNotConnected)
        ErrorStraight(Format("NAT target %s not connected to NAT facilitator %s\n", target.ToString().c_str(),
                             senderText.c_str()));
    else
        ErrorStraight(Format("Connection to target %s lost\n", target.ToString().c_str()));
    SendToAllActive(kConnectionAttemptFailed, identifier);
}

void NetworkManager::ProcessNatPunchthroughFailed(unsigned char identifier)
{
    PeerKit::Packet* packet = m_Packet;
    // One bit after the identifier: set when this peer started the attempt; the target is
    // the packet's GUID.
    PeerKit::BitStream stream(packet->data, packet->length, false);
    stream.IgnoreBits(8);
    bool weStarted = false;
    stream.Read(weStarted);
    if (weStarted)
    {
        ErrorStraight(Format("Initiating NAT punchthrough attempt to target %s failed\n",
                             packet->guid.ToString().c_str()));
        SendToAllActive(kConnectionAttemptFailed, identifier);
    }
    else
    {
        // The other side started this attempt, so it is logged without an event: no connection
        // request of this peer has failed.
        ErrorStraight(Format("Receiving NAT punchthrough attempt from target %s failed\n",
                             packet->guid.ToString().c_str()));
    }
}

// The byte after the identifier tells the two sides apart. Where it is not 0, this peer started
// the attempt and now connects to the opened address. The accepting side, which is also assumed
// for a packet of one byte, only logs and leaves the connecting to the other.
void NetworkManager::ProcessNatPunchthroughSucceeded()
{
    PeerKit::Packet* packet = m_Packet;
    const PeerKit::SystemAddress sender = packet->systemAddress;
    const std::string senderText = sender.ToString(true);
    if (packet->length > 1 && packet->data[1] != 0)
    {
        NetworkInfo(nullptr, "Successfully performed NAT punchthrough to %s\n", senderText.c_str());
        m_ServerAddress = sender;
        const std::string host = sender.ToString(false);
        if (!m_Peer->Connect(host.c_str(), sender.port, m_ServerPassword.data(),
                             static_cast<int>(m_ServerPassword.size()), 0, 12, 500))
            ErrorString("Failed to connect. This is caused by an incorrect parameters, internal error or "
                        "too many "
                        "existing connections.");
    }
    else
    {
        NetworkInfo(nullptr, "Successfully accepted NAT punchthrough connection from %s\n",
                    senderText.c_str());
    }
}

// Handles the answer to the request that ProcessConnectionAccepted sent to the proxy: a 32-bit
// version and then a 16-bit port, where 0 means that no relay port was free.
void NetworkManager::ProcessProxyServerInit()
{
    PeerKit::Packet* packet = m_Packet;
    const PeerKit::SystemAddress sender = packet->systemAddress;
    const std::string senderText = sender.ToString(true);
    // Only the proxy this server asked grants relay ports.
    if (!m_UseProxy || sender != m_ProxyAddress)
    {
        NetworkError(nullptr, "Unhandled message %d from %s", packet->data[0], senderText.c_str());
        return;
    }
    PeerKit::BitStream stream(packet->data, packet->length, false);
    stream.IgnoreBits(8);
    int32_t version = 0;
    uint16_t port = 0;
    stream.Read(version);
    NetworkLog(nullptr, "Proxy version %d", version);
    stream.Read(port);
    if (port != 0)
    {
        m_RelayPort = port;
        NetworkLog(nullptr, "Successfully initialized relay service from proxy server. Using port %u.",
                   static_cast<unsigned>(port));
        // kServerInitialized is sent with or without a relay port, and its value tells the cases
        // apart: -2 when the port is in m_RelayPort, -1 when none was granted. A server without a
        // proxy sends its player ID 0.
        SendToAllActive(kServerInitialized, -2);
    }
    else
    {
        NetworkLog(nullptr,
                   "Failed to initialize relay service from proxy server. No available ports reported.");
        SendToAllActive(kServerInitialized, -1);
    }
}

// Decides by who accepted and by the role of this peer. Facilitator and proxy are sorted out first
// because they share the peer with the game connections; what is left is a client that has reached
// its server or proxy and must introduce itself.
void NetworkManager::ProcessConnectionAccepted()
{
    const PeerKit::SystemAddress sender = m_Packet->systemAddress;
    const bool isFacilitator = sender == m_FacilitatorID;
    const bool isProxy = sender == m_ProxyAddress;
    if (m_UseNat && isFacilitator && m_PeerType != kServer)
    {
        NetworkInfo(nullptr, "Connected to facilitator at %s\n", sender.ToString(true).c_str());
        NetworkInfo(nullptr, "Doing NAT punch through to %s using %s\n", m_ConnectGUID.ToString().c_str(),
                    m_FacilitatorID.ToString(true).c_str());
        // The facilitator is only a stop on the way, so no client init is sent to it. Once the
        // punch-through has led to a connection with the server, this method runs again for that
        // address and goes on to the init.
        m_NatPunchthrough.OpenNAT(m_ConnectGUID, m_FacilitatorID);
        return;
    }
    if (isFacilitator && m_PeerType == kServer)
    {
        NetworkInfo(nullptr, "Connected to facilitator at %s\n", sender.ToString(true).c_str());
        return;
    }
    if (isProxy && m_PeerType == kServer)
    {
        if (!m_UseProxy)
        {
            ErrorString("Connected to proxy server but proxy support not enabled.");
            return;
        }
        // Asks the proxy for a relay port. The answer goes to ProcessProxyServerInit, which makes
        // the announcement that InitializeServer left out.
        m_BitStream.Reset();
        m_BitStream.Write(static_cast<uint8_t>(kMsgProxyServerInit));
        m_BitStream.Write(kClientInitVersion);
        if (m_Peer->Send(m_BitStream, PeerKit::kHighPriority, PeerKit::kReliableOrdered, 0, m_ProxyAddress,
                         false))
            NetworkInfo(nullptr, "Sending init req. to proxy server at %s",
                        m_ProxyAddress.ToString(true).c_str());
        else
            ErrorString("Failed to send server init to proxy server.");
        return;
    }
    // A client reached its server or its proxy.
    bool sent;
    m_BitStream.Reset();
    if (m_UseProxy)
    {
        m_BitStream.Write(static_cast<uint8_t>(kMsgProxyClientInit));
        m_BitStream.Write(kClientInitVersion);
        // The proxy learns the real destination from this field, so m_ServerAddress must still
        // hold the server here; ReceiveInit replaces it with the proxy's address later.
        m_BitStream.Write(m_ServerAddress);
        // One bit says whether a password follows. For "abc" the stream gets true, the 32-bit
        // length 3 and the three bytes; for an empty password it gets just false.
        m_BitStream.Write(!m_ServerPassword.empty());
        if (!m_ServerPassword.empty())
        {
            m_BitStream.Write(static_cast<int32_t>(m_ServerPassword.size()));
            m_BitStream.Write(m_ServerPassword.data(), m_ServerPassword.size());
        }
        m_BitStream.Write(m_UseNat);
        m_BitStream.Write(kClientInitVersion);
        sent = m_Peer->Send(m_BitStream, PeerKit::kHighPriority, PeerKit::kReliableOrdered, 0, m_ProxyAddress,
                            false);
        NetworkInfo(nullptr, "Sending init req. to %s, relayed through proxy",
                    m_ServerAddress.ToString(true).c_str());
    }
    else
    {
        m_BitStream.Write(static_cast<uint8_t>(kMsgClientInit));
        m_BitStream.Write(kClientInitVersion);
        // ReceiveInit accepts the reply from this address alone, so it must be the one that really
        // accepted the connection, whatever host text or punch-through led to it.
        m_ServerAddress = sender;
        sent = m_Peer->Send(m_BitStream, PeerKit::kHighPriority, PeerKit::kReliableOrdered, 0, sender, false);
    }
    if (!sent)
        ErrorString("Failed to send client init to server.");
    NetworkInfo(nullptr, "Connected to %s\n", sender.ToString(true).c_str());
}

// The order of the checks matters. Service connections run over the same peer as the players, so
// they are sorted out by address first; otherwise a server that lost its proxy would go on to
// remove a player for it.
void NetworkManager::ProcessDisconnection(unsigned char identifier)
{
    const PeerKit::SystemAddress sender = m_Packet->systemAddress;
    if (m_PeerType == kServer && (sender == m_OldMasterServerAddress || sender == m_OldFacilitatorAddress))
        return;
    if (sender == m_ConnTesterAddress)
        return;
    if (sender == m_FacilitatorID && m_PeerType == kServer)
    {
        const std::string host = m_FacilitatorID.ToString(false);
        // A server needs the facilitator for later clients as well, so it connects again at once.
        // Its players are not touched.
        if (m_Peer->Connect(host.c_str(), m_FacilitatorID.port, nullptr, 0, 0, 12, 500))
            LogString("Connection lost to NAT facilitator, reconnecting.\n");
        else
            ErrorStraight(Format("Failed to reconnect to NAT facilitator at %s\n",
                                 m_FacilitatorID.ToString(true).c_str()));
        return;
    }
    if (sender == m_ProxyAddress)
    {
        NetworkLog(nullptr, "Lost connection to proxy server at %s", sender.ToString(true).c_str());
        // A client reaches its server through the proxy, so losing the proxy is reported to it as
        // losing the server. A server only logs the loss.
        if (m_PeerType == kClient)
            SendToAllActive(kDisconnectedFromServer, identifier);
        return;
    }
    if (m_PeerType == kServer)
    {
        // The player index is looked up for the log before RemovePlayer takes the player out.
        NetworkInfo(nullptr, "A client has disconnected from this server. Player ID %d, IP %s",
                    GetPlayerIndex(sender), sender.ToString(true).c_str());
        RemovePlayer(sender);
    }
    else if (m_PeerType == kClient)
    {
        LogString("The server has disconnected from the client. Most likely the server has shut down.");
        ServerDisconnected(identifier);
    }
}

// Unwraps a client message forwarded by the proxy. Byte 0 is the relay identifier, bytes 1 to 6
// hold the client's address and byte 7 starts the inner message, hence the minimum of 8 bytes.
// Handlers are given the client's address, because the packet's own address is that of the proxy.
void NetworkManager::ProcessRelayedPacket()
{
    PeerKit::Packet* packet = m_Packet;
    // Only the proxy this server uses relays messages of its clients.
    if (!m_UseProxy || packet->systemAddress != m_ProxyAddress || packet->length < 8)
    {
        NetworkError(nullptr, "Unhandled message %d from %s", packet->data[0],
                     packet->systemAddress.ToString(true).c_str());
        return;
    }
    m_BitStream.Reset();
    m_BitStream.Write(packet->data, packet->length);
    m_BitStream.IgnoreBits(8);
    PeerKit::SystemAddress actualSender;
    m_BitStream.Read(actualSender);
    m_ProxyAddress = packet->systemAddress;
    unsigned char inner = packet->data[7];
    // A timestamped inner message has its marker at byte 7 and the time in bytes 8 to 15, so the
    // real identifier is byte 16. Reading it needs at least 17 bytes; a shorter packet keeps the
    // timestamp identifier and ends in the default case.
    if (inner == PeerKit::kIDTimestamp && packet->length > 16)
        inner = packet->data[16];
    switch (inner)
    {
    case PeerKit::kIDRPC:
        // Passes on the inner message without the 7 header bytes: a packet of 40 bytes gives 33.
        // The call counts as coming from the client, not from the proxy.
        if (const char* error = m_Peer->HandleRPCPacket(packet->data + 7, packet->length - 7, actualSender))
            NetworkError(nullptr, "Error receiving proxy RPC: %s", error);
        break;
    case PeerKit::kIDDisconnectionNotification:
        NetworkInfo(nullptr, "A proxied client has disconnected from this server. Player ID %d, IP %s",
                    GetPlayerIndex(actualSender), actualSender.ToString(true).c_str());
        // This peer has no connection of its own to a proxied client, so the relayed notice, not
        // ProcessDisconnection, removes the player.
        RemovePlayer(actualSender);
        break;
    case kMsgStateUpdate:
    case kMsgInitialState:
        NetworkLog(nullptr, "State update from client %s, through proxy",
                   actualSender.ToString(true).c_str());
        ReceiveStateUpdate(actualSender);
        break;
    case kMsgClientInit:
    {
        // Skips the inner identifier. The read position matters beyond this case, because
        // RegisterNewClient goes on reading from the same stream when it is given an address.
        m_BitStream.IgnoreBits(8);
        int32_t version = 0;
        m_BitStream.Read(version);
        NetworkLog(nullptr, "Proxy version %d", version);
        RegisterNewClient(&actualSender);
        break;
    }
    default:
        NetworkError(nullptr, "Unhandled relayed message %d from %s", inner,
                     actualSender.ToString(true).c_str());
        break;
    }
}

// Gives a new client its player ID and view ID batches. The table entry comes first, then the init
// reply, then the buffered RPCs, and the event is last, so the client is sent its ID ahead of
// calls that may depend on it.
void NetworkManager::RegisterNewClient(const PeerKit::SystemAddress* relayedAddress)
{
    PeerKit::Packet* packet = m_Packet;
    // Only a server takes new players.
    if (m_PeerType != kServer)
    {
        NetworkError(nullptr, "Unhandled message %d from %s", packet->data[0],
                     packet->systemAddress.ToString(true).c_str());
        return;
    }
    // IDs come from a counter and not from the table size, so when player 1 leaves, the next
    // client does not get ID 1 from here.
    const int newID = ++m_HighestPlayerID;
    int32_t version = 0;
    // For a direct client m_BitStream still holds some earlier message, so it is filled from the
    // packet and moved past the identifier. For a relayed client it already stands inside the
    // message and must not be reset.
    if (relayedAddress == nullptr)
    {
        m_BitStream.Reset();
        m_BitStream.Write(packet->data, packet->length);
        m_BitStream.IgnoreBits(8);
    }
    m_BitStream.Read(version);
    NetworkLog(nullptr, "Network protocol version %d connected", version);

    // The stream changes from request to reply here. Anything needed from the request must be read
    // before this line.
    m_BitStream.Reset();
    PlayerTable player;
    player.playerIndex = newID;
    player.initIndex = AllocateInitIndex();
    player.mayReceiveGroups = 0xFFFFFFFFu;
    player.maySendGroups = 0xFFFFFFFFu;
    player.isDisconnected = false;
    player.guid = packet->guid.ToString();
    if (relayedAddress != nullptr)
    {
        player.playerAddress = *relayedAddress;
        player.relayed = true;
        NetworkInfo(nullptr, "Registering new proxied client %s", relayedAddress->ToString(true).c_str());
        // For a proxied client the usual reply is preceded by a relay header with the client's
        // address, which tells the proxy whom it is for.
        m_BitStream.Write(static_cast<uint8_t>(kMsgProxyRelayToPlayer));
        m_BitStream.Write(*relayedAddress);
    }
    else
    {
        player.playerAddress = packet->systemAddress;
        player.relayed = false;
    }
    m_Players.push_back(player);

    // A minimum of 0 or less still hands out one batch.
    const int batchSize = m_NetworkViewIDAllocator.GetBatchSize();
    // Rounds up to whole batches. With a batch size of 50, a minimum of 100 gives 99 / 50 + 1 = 2
    // and a minimum of 101 gives 100 / 50 + 1 = 3.
    const uint32_t batches =
        m_MinimumAllocatableViewIDs <= 0 || batchSize <= 0
            ? 1u
            : static_cast<uint32_t>(m_MinimumAllocatableViewIDs - 1) / static_cast<uint32_t>(batchSize) + 1u;
    // ReceiveInit reads these fields in the same order and with the same 32-bit widths, so a
    // change here needs the same change there. The batch count must precede the batches because it
    // drives the reading loop.
    m_BitStream.Write(static_cast<uint8_t>(kMsgClientInitReply));
    m_BitStream.Write(kClientInitVersion);
    m_BitStream.Write(static_cast<int32_t>(m_PlayerID));
    m_BitStream.Write(static_cast<int32_t>(newID));
    m_BitStream.Write(static_cast<int32_t>(batchSize));
    m_BitStream.Write(static_cast<int32_t>(batches));
    for (uint32_t i = 0; i < batches; ++i)
        m_BitStream.Write(static_cast<int32_t>(m_NetworkViewIDAllocator.AllocateBatch(newID)));
    NetworkLog(nullptr, "Allocated %d batches of size %d for player %d", static_cast<int>(batches), batchSize,
               newID);

    // The packet's address is right in both cases: it is the client itself when connected
    // directly, and the proxy when relayed.
    if (m_Peer->Send(m_BitStream, PeerKit::kHighPriority, PeerKit::kReliableOrdered, 0, packet->systemAddress,
                     false))
        NetworkInfo(nullptr, "Sent initalization to player %d", newID);
    else
        ErrorString("Failed to send initialization message to new client");

    if (PlayerTable* registered = FindPlayer(newID))
    {
        // SendRPCBuffer works on a copy, so it holds no reference into m_Players while it sends.
        PlayerTable copy = *registered;
        SendRPCBuffer(copy);
    }
    SendToAllActive(kPlayerConnected, newID);
}

// Completes the client's side of the handshake with the reply that RegisterNewClient wrote. Until
// this has run, the peer has no player ID from the server and no view ID batches.
void NetworkManager::ReceiveInit()
{
    PeerKit::Packet* packet = m_Packet;
    const PeerKit::SystemAddress sender = packet->systemAddress;
    // Only the server this client asked (or its proxy) initialises it.
    const PeerKit::SystemAddress& expected = m_UseProxy ? m_ProxyAddress : m_ServerAddress;
    if (m_PeerType == kServer || sender != expected)
    {
        NetworkError(nullptr, "Unhandled message %d from %s", packet->data[0], sender.ToString(true).c_str());
        return;
    }
    m_BitStream.Reset();
    m_BitStream.Write(packet->data, packet->length);
    m_BitStream.IgnoreBits(8);
    int32_t unused = 0, serverID = 0, playerID = 0, batchSize = 0, batchCount = 0;
    // The fixed fields are all read before any member but the stream changes, so a short message
    // or a batch size of 0 or less leaves the ID, the allocator and the role as they were.
    if (!m_BitStream.Read(unused) || !m_BitStream.Read(serverID) || !m_BitStream.Read(playerID) ||
        !m_BitStream.Read(batchSize) || !m_BitStream.Read(batchCount) || batchSize <= 0)
    {
        NetworkError(nullptr, "Received a malformed initialization message from %s",
                     sender.ToString(true).c_str());
        return;
    }
    m_PlayerID = playerID;
    // Clear must come before the batches are fed, and m_PlayerID must be set before it because it
    // is passed along.
    m_NetworkViewIDAllocator.Clear(batchSize, m_MinimumAllocatableViewIDs, serverID, m_PlayerID);
    for (int32_t i = 0; i < batchCount; ++i)
    {
        int32_t batch = 0;
        // The count is only an upper limit: if it says 3 and the message holds 2 batches, those 2
        // are used and the loop ends. A count of 0 or less feeds none.
        if (!m_BitStream.Read(batch))
            break;
        m_NetworkViewIDAllocator.FeedAvailableBatch(static_cast<uint32_t>(batch));
    }
    PlayerTable server;
    server.playerIndex = serverID;
    server.initIndex = 0;
    // With a proxy this is the proxy's address, since the sender check above let nothing else
    // through.
    server.playerAddress = sender;
    server.mayReceiveGroups = 0xFFFFFFFFu;
    server.maySendGroups = 0xFFFFFFFFu;
    m_Players.push_back(server);
    // The peer counts as a client only from here on. ProcessDisconnection relies on this role to
    // treat a lost connection as the loss of the server.
    m_PeerType = kClient;
    m_SendingEnabled = 0xFFFFFFFFu;
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;
    // Sent after the ID, the allocator, the server's entry and the role are in place, so a handler
    // of the event finds the connection ready to use.
    SendToAllActive(kConnectedToServer);
    NetworkInfo(nullptr, "Set player ID to %d\n", m_PlayerID);
}
