// The server's buffer of remote calls that must reach every player who connects later, its
// replay and removal, and the delivery of one call to all players, one player, or on a
// client's behalf to another player. Players served by the relay proxy are reached through it.

#include "Runtime/Network/NetworkManager.h"

namespace
{
// RemoveRPCs writes this byte first and ReceiveRemoveRPCs skips it as the leading 8 bits. Both
// then follow one field order: a 32-bit player ID, the view ID, a 32-bit group mask. Changing the
// order on one side alone makes the other misread everything after it.
constexpr uint8_t kRemoveRPCsMessage = 130;
constexpr uint8_t kRelayMarkerToPlayer = 134;
constexpr uint8_t kRelayMarkerToServer = 133;

// One call to one address, or through the proxy to a relayed player's address.
bool SendBufferedCall(PeerKit::Peer& peer, const char* name, const PeerKit::BitStream* parameters,
                      PeerKit::PacketPriority priority, const PeerKit::SystemAddress& target,
                      const uint64_t* timestamp, bool throughProxy, uint8_t relayMarker,
                      const PeerKit::SystemAddress& proxy)
{
    // The packet is addressed to the proxy, and the real receiver goes along as the extra last
    // argument. The direct call below uses neither the marker nor the proxy address, so their
    // values have no effect when throughProxy is false.
    if (throughProxy)
        return peer.RPC(name, parameters, priority, PeerKit::kReliableOrdered, 0, proxy, false, timestamp,
                        relayMarker, target);
    return peer.RPC(name, parameters, priority, PeerKit::kReliableOrdered, 0, target, false, timestamp);
}
} // namespace

// Appending at the end keeps the buffer in call order for SendRPCBuffer. Sender, view and group
// are stored as the keys RemoveRPCs filters by. Duplicates are not looked for: a call added twice
// is replayed twice.
void NetworkManager::AddRPC(const std::string& name, int sender, const NetworkViewID& viewID, int group,
                            const PeerKit::BitStream& parameters)
{
    RPCMsg record;
    record.name = name;
    record.viewID = viewID;
    record.sender = sender;
    record.group = group;
    // A private copy of every byte of the call's stream (its bits rounded up to bytes).
    record.data = new PeerKit::BitStream(parameters.GetData(), parameters.GetNumberOfBytesUsed(), true);
    // The list entry now holds the raw pointer to the stream, and RemoveRPCs deletes that stream
    // before it erases the entry. Other code that drops entries has to do the same.
    m_RPCBuffer.push_back(record);
    NetworkInfo(nullptr, "Added RPC '%s' to buffer.", name.c_str());
}

// Replays every record whatever its group or sender. Reliable ordered sends on channel 0 keep the
// buffer's order on arrival. A failed send is logged and the loop goes on, so later calls are
// still tried.
void NetworkManager::SendRPCBuffer(PlayerTable& player)
{
    if (m_Peer == nullptr)
        return;
    // Read once for the whole replay: each call carries the time of the replay, not the time it
    // was first made.
    const uint64_t now = GetKitTime();
    for (const RPCMsg& record : m_RPCBuffer)
    {
        const bool sent = SendBufferedCall(*m_Peer, record.name.c_str(), record.data, PeerKit::kHighPriority,
                                           player.playerAddress, &now, player.relayed, kRelayMarkerToPlayer,
                                           m_ProxyAddress);
        if (!sent)
            NetworkError(nullptr, player.relayed ? "Couldn't send buffered RPCs to proxied client"
                                                 : "Couldn't send buffered RPCs to client");
    }
}

// On a client this only sends a request and leaves the local buffer alone. Otherwise a record goes
// when group, view and sender all match; an unassigned view ID matches every view and -1 every
// sender.
void NetworkManager::RemoveRPCs(int playerID, const NetworkViewID& viewID, uint32_t groupMask)
{
    if (m_PeerType == kClient)
    {
        // The stream is a member shared with ReceiveRemoveRPCs, so old content must be cleared or
        // it would precede the message byte.
        m_BitStream.Reset();
        m_BitStream.Write(kRemoveRPCsMessage);
        m_BitStream.Write(static_cast<int32_t>(playerID));
        viewID.Write(m_BitStream);
        m_BitStream.Write(groupMask);
        const bool sent =
            m_Peer != nullptr && m_Peer->Send(m_BitStream, PeerKit::kHighPriority, PeerKit::kReliableOrdered,
                                              0, m_ServerAddress, false);
        if (sent)
            NetworkInfo(nullptr, "Sent remove RPCs player command to server");
        else
            NetworkError(nullptr, "Failed to send remove RPCs command to network");
        return;
    }
    int removed = 0;
    for (auto it = m_RPCBuffer.begin(); it != m_RPCBuffer.end();)
    {
        // Bit n stands for group n: mask 5 selects groups 0 and 2, since 1 << 2 is 4 and 5 & 4 is
        // not zero. The range is tested first because a shift by 32 or more is undefined; a record
        // outside 0 to 31 never matches.
        const bool groupMatches =
            it->group >= 0 && it->group < 32 && (groupMask & (1u << static_cast<uint32_t>(it->group))) != 0;
        const bool viewMatches = it->viewID == viewID || viewID.IsUnassigned();
        const bool senderMatches = it->sender == playerID || playerID == -1;
        if (!(groupMatches && viewMatches && senderMatches))
        {
            ++it;
            continue;
        }
        NetworkInfo(nullptr, "RPC %s with %s, player ID %d and group %d, removed from RPC buffer.",
                    it->name.c_str(), it->viewID.ToString().c_str(), it->sender, it->group);
        delete it->data;
        // The erase yields the next position, so only the branch that keeps a record advances the
        // iterator itself.
        it = m_RPCBuffer.erase(it);
        ++removed;
    }
    NetworkInfo(nullptr, "%d RPC function were removed with RemoveRPC", removed);
}

void NetworkManager::ReceiveRemoveRPCs()
{
    if (m_Packet == nullptr)
        return;
    PeerKit::BitStream& stream = m_BitStream;
    stream.Reset();
    stream.Write(m_Packet->data, m_Packet->length);
    int32_t playerID = 0;
    NetworkViewID viewID;
    uint32_t mask = 0;
    // A message that ends early removes nothing.
    if (!stream.IgnoreBits(8) || !stream.Read(playerID) || !viewID.Read(stream) || !stream.Read(mask))
    {
        NetworkError(nullptr, "Received a malformed remove RPCs command");
        return;
    }
    // Only the server keeps a buffer; a client's request may only name its own calls.
    if (m_PeerType != kServer)
        return;
    const int sender = GetPlayerIndex(m_Packet->systemAddress);
    // Without this stop, a request for player -1 from an unknown address would hand its negative
    // index to RemoveRPCs, where -1 means every sender.
    if (sender < 0)
    {
        NetworkError(nullptr, "Ignored a remove RPCs command from %s, which is not a connected player",
                     m_Packet->systemAddress.ToString().c_str());
        return;
    }
    if (playerID != -1 && playerID != sender)
    {
        NetworkError(nullptr, "Player %d may not remove the buffered RPCs of player %d", sender, playerID);
        return;
    }
    // From the network, -1 means the requester's own calls: player 3 may send -1 or 3 with the
    // same result, while 5 was refused above.
    RemoveRPCs(playerID == -1 ? sender : playerID, viewID, mask);
}

// Each player's own relayed flag picks the direct or the proxy route. The caller's timestamp is
// passed on unchanged, and one failed send does not keep the remaining players from being served.
void NetworkManager::BroadcastRPC(const char* name, const PeerKit::BitStream* parameters,
                                  PeerKit::PacketPriority priority, const PeerKit::SystemAddress& excluded,
                                  const uint64_t* timestamp, int group)
{
    if (m_Peer == nullptr)
        return;
    for (const PlayerTable& player : m_Players)
    {
        if (player.playerAddress == excluded || !MaySendGroup(player.playerAddress, group) ||
            player.isDisconnected)
            continue;
        if (!SendBufferedCall(*m_Peer, name, parameters, priority, player.playerAddress, timestamp,
                              player.relayed, kRelayMarkerToPlayer, m_ProxyAddress))
            NetworkError(nullptr,
                         player.relayed ? "Couldn't send RPC function '%s' through proxy\n"
                                        : "Couldn't send RPC function '%s'\n",
                         name);
    }
}

void NetworkManager::SendRPCToTarget(const char* name, const PlayerTable& target,
                                     const PeerKit::BitStream* parameters, int group)
{
    if (m_Peer == nullptr)
        return;
    const uint64_t now = GetKitTime();
    // A group that may not be sent to this player ends the call silently, without a log entry.
    if (!MaySendGroup(target.playerAddress, group))
        return;
    bool sent;
    // A client that uses the proxy sends through it whatever the target's relayed flag says; the
    // server decides by that flag. The marker differs too: 133 from the client, 134 from the
    // server.
    if (m_PeerType == kClient && m_UseProxy)
    {
        NetworkLog(nullptr, "Client sending specific target RPC '%s' to %s", name,
                   target.playerAddress.ToString().c_str());
        sent = SendBufferedCall(*m_Peer, name, parameters, PeerKit::kHighPriority, target.playerAddress, &now,
                                true, kRelayMarkerToServer, m_ProxyAddress);
    }
    else if (m_PeerType == kServer && target.relayed)
    {
        NetworkLog(nullptr, "Server sending specific target RPC '%s' to %s", name,
                   target.playerAddress.ToString().c_str());
        sent = SendBufferedCall(*m_Peer, name, parameters, PeerKit::kHighPriority, target.playerAddress, &now,
                                true, kRelayMarkerToPlayer, m_ProxyAddress);
    }
    else
        sent = SendBufferedCall(*m_Peer, name, parameters, PeerKit::kHighPriority, target.playerAddress, &now,
                                false, 0, m_ProxyAddress);
    if (!sent)
        NetworkError(nullptr, "Couldn't send RPC function '%s'\n", name);
}

void NetworkManager::RelayRPCToPlayer(const char* name, const PeerKit::BitStream* parameters, int playerID)
{
    PlayerTable* player = FindPlayer(playerID);
    if (player == nullptr)
    {
        NetworkError(nullptr, "Couldn't relay RPC call '%s' because the player %d is not connected", name,
                     playerID);
        return;
    }
    if (m_Peer == nullptr)
        return;
    // The relayed call carries the time at which it is passed on here.
    const uint64_t now = GetKitTime();
    if (player->relayed)
        NetworkLog(nullptr, "Server sending proxied relay specific target RPC '%s' to %s", name,
                   player->playerAddress.ToString().c_str());
    if (!SendBufferedCall(*m_Peer, name, parameters, PeerKit::kHighPriority, player->playerAddress, &now,
                          player->relayed, kRelayMarkerToPlayer, m_ProxyAddress))
        NetworkError(nullptr, "Couldn't relay RPC call '%s'", name);
}
