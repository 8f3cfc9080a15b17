// The table of connected players: look-ups, per-player and global groups, the intake of state
// updates, connecting a client, closing and removing players, and disconnecting the peer.

#include "Runtime/Network/MasterServer.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Network/NetworkView.h"

namespace
{
// Tests one group's bit. The range check has to come before the shift, since shifting a 32-bit
// value by a negative count or by 32 or more is undefined; a group outside 0 to 31 therefore reads
// as disabled.
bool GroupBit(uint32_t mask, int group)
{
    return group >= 0 && group < 32 && (mask & (1u << group)) != 0;
}

// Sets or clears one group's bit and leaves the other 31 alone. Clearing group 3 in 0xFFFFFFFF
// gives 0xFFFFFFF7. A group outside 0 to 31 is ignored without a message.
void SetGroupBit(uint32_t& mask, int group, bool enabled)
{
    if (group < 0 || group >= 32)
        return;
    if (enabled)
        mask |= 1u << group;
    else
        mask &= ~(1u << group);
}
} // namespace

// The result points into m_Players, so it is good only until the table next grows, shrinks or is
// cleared. Don't keep it across a call that can run scripts.
PlayerTable* NetworkManager::FindPlayer(int playerID)
{
    for (PlayerTable& player : m_Players)
        if (player.playerIndex == playerID)
            return &player;
    return nullptr;
}

PlayerTable* NetworkManager::FindPlayer(const PeerKit::SystemAddress& address)
{
    for (PlayerTable& player : m_Players)
        if (player.playerAddress == address)
            return &player;
    return nullptr;
}

// Returns a copy, which stays usable after the player's entry is erased. The unassigned address
// doubles as "no such player", and CloseConnection relies on that.
PeerKit::SystemAddress NetworkManager::GetPlayerAddress(int playerID)
{
    if (PlayerTable* player = FindPlayer(playerID))
        return player->playerAddress;
    return PeerKit::kUnassignedSystemAddress;
}

int NetworkManager::GetPlayerIndex(const PeerKit::SystemAddress& address)
{
    if (PlayerTable* player = FindPlayer(address))
        return player->playerIndex;
    return -1;
}

uint16_t NetworkManager::GetPlayerPort(int playerID)
{
    // The ID -2 has no entry in the table: on a server that uses the proxy it yields the relay
    // port. In other cases it falls through to the ordinary look-up.
    if (playerID == -2 && m_UseProxy && m_PeerType == kServer)
        return m_RelayPort;
    if (PlayerTable* player = FindPlayer(playerID))
        return player->playerAddress.port;
    return 0;
}

// Replaces whatever the vector held; the IDs come out in table order, which need not be ascending.
void NetworkManager::GetConnections(std::vector<int>& playerIDs) const
{
    playerIDs.clear();
    for (const PlayerTable& player : m_Players)
        playerIDs.push_back(player.playerIndex);
}

uint16_t NetworkManager::GetListenPort()
{
    if (m_Peer == nullptr || !m_Peer->IsActive())
        return 0;
    return m_Peer->GetInternalID(PeerKit::kUnassignedSystemAddress).port;
}

// Needs an existing peer, whereas GetListenPort answers 0 without one.
PeerKit::SystemAddress NetworkManager::GetInternalAddress()
{
    return m_Peer->GetInternalID(PeerKit::kUnassignedSystemAddress);
}

bool NetworkManager::IsPasswordProtected()
{
    int length = 0;
    // With no buffer passed, only the password's length is asked for; a length of 0 means that no
    // password is set.
    m_Peer->GetIncomingPassword(nullptr, &length);
    return length > 0;
}

uint64_t NetworkManager::GetKitTime()
{
    return PeerKit::GetTime();
}

void NetworkManager::RegisterRPC(const char* name, void (*function)(PeerKit::RPCParameters*))
{
    m_Peer->RegisterAsRemoteProcedureCall(name, function);
}

// An address that is not in the player table may not use any group, so this also turns away
// unknown senders in ReceiveStateUpdate.
bool NetworkManager::MayReceiveGroup(const PeerKit::SystemAddress& address, int group)
{
    if (PlayerTable* player = FindPlayer(address))
        return GroupBit(player->mayReceiveGroups, group);
    return false;
}

// Looks only at the player's own mask. The global mask behind IsSendingGroupEnabled is separate
// and has to be asked for on its own.
bool NetworkManager::MaySendGroup(const PeerKit::SystemAddress& address, int group)
{
    if (PlayerTable* player = FindPlayer(address))
        return GroupBit(player->maySendGroups, group);
    NetworkInfo(nullptr, "NetworkPlayer instance not found for address %s, probably not connected",
                address.ToString(true).c_str());
    return false;
}

void NetworkManager::SetReceivingEnabled(int playerID, int group, bool enabled)
{
    PlayerTable* player = FindPlayer(playerID);
    if (player == nullptr)
    {
        NetworkError(nullptr, "SetReceivingEnabled failed because the player is not connected.");
        return;
    }
    SetGroupBit(player->mayReceiveGroups, group, enabled);
}

void NetworkManager::SetSendingEnabled(int playerID, int group, bool enabled)
{
    PlayerTable* player = FindPlayer(playerID);
    if (player == nullptr)
    {
        NetworkError(nullptr, "SetSendingEnabled failed because the player is not connected.");
        return;
    }
    NetworkLog(nullptr,
               enabled ? "Enabling sending group %d for player %d"
                       : "Disabling sending group %d for player %d",
               group, playerID);
    SetGroupBit(player->maySendGroups, group, enabled);
}

void NetworkManager::SetSendingGlobal(int group, bool enabled)
{
    SetGroupBit(m_SendingEnabled, group, enabled);
}

bool NetworkManager::IsSendingGroupEnabled(int group) const
{
    return GroupBit(m_SendingEnabled, group);
}

// Hands out the lowest free index, so that the per-view bits stay compact. With slots {used, free,
// used} it returns 1; with {used, used} it appends a slot and returns 2. The index belongs to the
// player until RemovePlayer frees it or Disconnect drops all slots.
uint32_t NetworkManager::AllocateInitIndex()
{
    for (size_t i = 0; i < m_UsedInitIndices.size(); ++i)
    {
        if (m_UsedInitIndices[i])
            continue;
        m_UsedInitIndices[i] = true;
        const uint32_t index = static_cast<uint32_t>(i);
        for (ListNode<NetworkView>* node = m_AllViews.front(); node != m_AllViews.end();
             node = node->GetNext())
        {
            // A reused slot can still carry the bit of the player who held it before; left set, it
            // would mark the initial state as already sent to the newcomer.
            node->GetData()->SetInitialStateSent(index, false);
            node->GetData()->SetScopeBit(index, true);
        }
        return index;
    }
    m_UsedInitIndices.push_back(true);
    const uint32_t index = static_cast<uint32_t>(m_UsedInitIndices.size() - 1);
    for (ListNode<NetworkView>* node = m_AllViews.front(); node != m_AllViews.end(); node = node->GetNext())
        node->GetData()->SetScopeBit(index, true);
    return index;
}

// Reads from the current position of m_BitStream, which must be at the packet's identifier. The
// checks run from the cheapest facts to ownership, and the view's state is unpacked only after all
// of them pass, so a refused packet changes nothing in the view.
void NetworkManager::ReceiveStateUpdate(const PeerKit::SystemAddress& sender)
{
    PeerKit::BitStream& stream = m_BitStream;
    uint8_t identifier = 0;
    double timestamp = -1.0;
    if (!stream.Read(identifier))
        return;
    // A stamped packet holds the stamp's identifier, the time, then the real identifier, which
    // overwrites the first. The time is divided by 1000, so 12500 becomes 12.5; without a stamp
    // the value stays -1.
    if (identifier == PeerKit::kIDTimestamp)
    {
        uint64_t time = 0;
        if (!stream.Read(time) || !stream.Read(identifier))
            return;
        timestamp = static_cast<double>(time) / 1000.0;
    }
    NetworkViewID viewID;
    if (!viewID.Read(stream))
    {
        NetworkError(nullptr, "Received state update with a malformed view ID from %s",
                     sender.ToString(true).c_str());
        return;
    }
    const int senderID = GetPlayerIndex(sender);

    NetworkView* view = ViewIDToNetworkView(viewID);
    if (view == nullptr)
    {
        NetworkError(nullptr, "Received state update for view id' %s' but the NetworkView doesn't exist",
                     viewID.ToString().c_str());
        return;
    }
    if (!MayReceiveGroup(sender, view->GetGroup()))
    {
        NetworkInfo(
            view, "Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
            viewID.ToString().c_str(), view->GetGroup());
        return;
    }
    // A server takes a view's state only from the player that owns the view.
    if (m_PeerType == kServer && view->GetOwnerAddress() != sender)
    {
        NetworkError(nullptr,
                     "State update for view %s was received from a player that does not own it. Packet was "
                     "ignored. Sender was %s",
                     viewID.ToString().c_str(), sender.ToString(true).c_str());
        return;
    }
    if (m_PeerType == kClient)
    {
        // On a client, a view whose owner address is set is refused before the sender is
        // considered.
        if (view->GetOwnerAddress().binaryAddress != 0)
        {
            NetworkError(
                nullptr,
                "State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        // Behind the proxy the packets arrive from the proxy's address, so that is what the sender
        // must match, not the game server's.
        const PeerKit::SystemAddress& server = m_UseProxy ? m_ProxyAddress : m_ServerAddress;
        if (sender != server)
        {
            NetworkError(nullptr,
                         "State update was received from someone else than the server. Packet was ignored. "
                         "Sender was %s",
                         sender.ToString(true).c_str());
            return;
        }
    }
    NetworkMessageInfo info;
    info.timestamp = timestamp;
    info.sender = senderID;
    info.viewID = viewID;
    view->UnpackState(stream, info, identifier);
}

// Returns 0 once the connect request is under way, -2 if the request to the proxy fails and -3 if
// the direct one does. A 0 does not mean connected: the peer type and player ID are not set here.
int NetworkManager::ConnectToServer(const std::string& address, int port, const std::string& password)
{
    // Connecting by address does without punchthrough, so the plugin is detached and the setting
    // stays off afterwards.
    if (m_UseNat)
    {
        m_UseNat = false;
        m_Peer->DetachPlugin(&m_NatPunchthrough);
    }
    if (m_UseProxy)
    {
        ResolveServiceAddress(
            m_ProxyAddress, kDefaultProxyHost, nullptr,
            "Cannot resolve proxy address, make sure you are connected to the internet before "
            "connecting to a server.");
        const std::string proxyHost = m_ProxyAddress.ToString(false);
        if (!m_Peer->Connect(proxyHost.c_str(), m_ProxyAddress.port, m_ProxyPassword.data(),
                             static_cast<int>(m_ProxyPassword.size()), 0, 12, 500))
        {
            NetworkError(nullptr, "Failed to connect to proxy server at %s\n",
                         m_ProxyAddress.ToString(true).c_str());
            return -2;
        }
        NetworkInfo(nullptr, "Sent connect request to proxy at %s\n", m_ProxyAddress.ToString(true).c_str());
        // The peer is connecting to the proxy, so the real target is only remembered here. An
        // empty password leaves the stored one as it was.
        m_ServerAddress = PeerKit::SystemAddress(address.c_str(), static_cast<uint16_t>(port));
        if (!password.empty())
            m_ServerPassword = password;
    }
    else if (!m_Peer->Connect(address.c_str(), static_cast<uint16_t>(port), password.data(),
                              static_cast<int>(password.size()), 0, 12, 500))
    {
        NetworkError(nullptr,
                     "Failed to connect. This is caused by an incorrect parameters, internal error or too "
                     "many existing connections.");
        return -3;
    }
    NetworkInfo(nullptr, "Running as client. No player ID set yet.");
    return 0;
}

void NetworkManager::CloseConnection(int playerID, bool sendNotification)
{
    const PeerKit::SystemAddress address = GetPlayerAddress(playerID);
    if (address.IsUnassigned())
    {
        NetworkError(nullptr, "Couldn't close connection because the player is not connected.");
        return;
    }
    // Only asks the peer to close; the player's table entry is left in place, and RemovePlayer is
    // what takes it out.
    m_Peer->CloseConnection(address, sendNotification, 0, PeerKit::kLowPriority);
}

void NetworkManager::RemovePlayer(const PeerKit::SystemAddress& address)
{
    const int playerID = GetPlayerIndex(address);
    if (playerID == -1)
    {
        NetworkError(nullptr, "A client which was not in the connected player list disconnected. ???");
        return;
    }
    // Marked before the message goes out, so scripts handling it can still look the player up
    // while the entry already shows it as gone.
    FindPlayer(address)->isDisconnected = true;
    SendToAllActive(kPlayerDisconnected, playerID);

    // Scripts may have changed the table while they handled the message.
    for (std::vector<PlayerTable>::iterator it = m_Players.begin(); it != m_Players.end(); ++it)
    {
        if (it->playerAddress != address)
            continue;
        // A handler that called Disconnect has emptied the index slots, hence the range check
        // before the slot is freed for the next player.
        if (it->initIndex < m_UsedInitIndices.size())
            m_UsedInitIndices[it->initIndex] = false;
        // Erasing invalidates the iterator, so the loop must end here.
        m_Players.erase(it);
        break;
    }
}

// Scripts get the message while the peer type and player table still describe the lost connection;
// both are reset only afterwards.
void NetworkManager::ServerDisconnected(int code)
{
    SendToAllActive(kDisconnectedFromServer, code);
    m_PeerType = kDisconnected;
    m_Players.clear();
}

// Resets the session whether or not one was running. With resetParameters false, the peer's
// security and incoming password survive; everything else is cleared all the same.
void NetworkManager::Disconnect(int timeoutMilliseconds, bool resetParameters)
{
    if (MasterServerInterface* masterServer = GetMasterServerInterface())
    {
        masterServer->UnregisterHost();
        masterServer->ShutdownForDisconnect();
    }
    // A negative timeout counts as 0; cast directly, -1 would become 4294967295 milliseconds.
    if (m_Peer != nullptr)
        m_Peer->Shutdown(timeoutMilliseconds < 0 ? 0u : static_cast<unsigned>(timeoutMilliseconds), 0,
                         PeerKit::kLowPriority);
    // The peer type is still the old one here, so the message is sent only if there was a session,
    // and a second Disconnect sends none.
    if (m_PeerType == kServer || m_PeerType == kClient)
        SendToAllActive(kDisconnectedFromServer, PeerKit::kIDDisconnectionNotification);
    if (resetParameters && m_Peer != nullptr)
    {
        m_Peer->DisableSecurity();
        m_Peer->SetIncomingPassword(nullptr, 0);
    }
    m_Players.clear();
    m_PeerType = kDisconnected;
    m_MessageQueueRunning = true;
    m_SendingEnabled = 0;
    m_LevelPrefix = 0;
    // The records hold plain pointers to their data, so clearing the list alone would leak it.
    for (RPCMsg& msg : m_RPCBuffer)
        delete msg.data;
    m_RPCBuffer.clear();
    m_ServerAddress = PeerKit::kUnassignedSystemAddress;
    m_ServerPassword.clear();
    m_PingThenConnect = false;
    m_HighestPlayerID = 0;
    m_PlayerID = -1;
    m_LastSendTime = -1.0f;
    // Swapping with an empty vector also releases the storage, and the next player starts again at
    // index 0.
    std::vector<bool>().swap(m_UsedInitIndices);
    // The views outlive the connection, so each one must drop what it kept for the old session.
    for (ListNode<NetworkView>* node = m_AllViews.front(); node != m_AllViews.end(); node = node->GetNext())
        node->GetData()->ResetNetworkState();
}
