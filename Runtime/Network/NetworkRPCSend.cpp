// Remote calls of scripts: a network view sends a call by name to the receivers of a mode or to
// one player; the server forwards and buffers calls as their mode asks; every peer's generic
// receiver invokes arriving calls on the scripts of the addressed view's game object.
//
// Payload of a script call: the view ID (wire form), the mode (3 bits: receivers 0 server,
// 1 others, 2 all, 3 one target; 4 buffered), for one target a relay flag (1 bit) and, when set,
// the target's player ID (32 bits), then the packed parameters.

#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkRPCInvoke.h"
#include "Runtime/Network/NetworkView.h"

#include <set>
#include <string>
#include <vector>

namespace
{
// A mode packs two things into three bits: the low two name the receivers and bit 4 asks for
// buffering. Mode 6, for example, gives 6 & 3 = 2 (all) and 6 & 4 = 4 (buffered), so code that
// compares receivers must mask the mode first.
constexpr int kReceiversMask = 3;
constexpr int kReceiversAll = 2;
constexpr int kReceiversOthers = 1;
constexpr int kReceiversTarget = 3;
constexpr int kModeBuffered = 4;
constexpr uint8_t kProxyRelayToServer = 133;

// Writes just the low three bits of the mode. ReadRPCMode has to use the same bit count and
// alignment flag, or everything behind the mode in the payload shifts.
void WriteRPCMode(PeerKit::BitStream& stream, int mode)
{
    const uint8_t bits = static_cast<uint8_t>(mode & 7);
    stream.WriteBits(&bits, 3, true);
}

// Leaves the mode untouched and returns false when the stream has fewer than three bits left;
// ReceiveRPC then drops the call as malformed.
bool ReadRPCMode(PeerKit::BitStream& stream, int& mode)
{
    uint8_t bits = 0;
    if (!stream.ReadBits(&bits, 3, true))
        return false;
    mode = bits & 7;
    return true;
}

// Script RPC names seen by the scripting bridge.
std::set<std::string>& ScriptRPCNames()
{
    // A function-local static is built on first use, so names can be registered before any manager
    // exists and whatever the order of static initialisation.
    static std::set<std::string> names;
    return names;
}

// Checks shared by both ways of sending; false (logged) when nothing may be sent.
bool MaySendFromView(NetworkManager& manager, NetworkView& view, const char* name)
{
    // The connection is tested before the group, so a disconnected peer gets an error while a
    // disabled group gives just an information message.
    if (manager.GetPeerType() == NetworkManager::kDisconnected)
    {
        manager.NetworkError(&view, "Can't send RPC function since no connection was started.");
        return false;
    }
    if (!manager.IsSendingGroupEnabled(view.GetGroup()))
    {
        manager.NetworkInfo(&view, "RPC %s is ignored since the group of its network view is disabled.",
                            name);
        return false;
    }
    return true;
}

// The manager, with the payload's view ID and mode written, when the view may send the call;
// null (logged) otherwise.
NetworkManager* StartCallFromView(NetworkView& view, const char* name, int mode, PeerKit::BitStream& payload)
{
    // The checks run before the first write, so a refused call leaves the payload empty. The view
    // ID followed by the mode is the order ReceiveRPC reads; changing one side means changing
    // both.
    NetworkManager* manager = GetNetworkManager();
    if (manager == nullptr || name == nullptr || view.GetGameObjectPtr() == nullptr ||
        !MaySendFromView(*manager, view, name))
        return nullptr;
    view.GetViewID().Write(payload);
    WriteRPCMode(payload, mode);
    return manager;
}
} // namespace

// The name is stored first and handed to the manager second. Without a manager it waits in the
// set, and the next RegisterPendingScriptRPCNames call picks it up; the set absorbs duplicates.
void NetworkManager::RegisterScriptRPCName(const char* name)
{
    if (name == nullptr)
        return;
    ScriptRPCNames().insert(name);
    if (NetworkManager* manager = GetNetworkManager())
        manager->RegisterPendingScriptRPCNames();
}

void NetworkManager::RegisterPendingScriptRPCNames()
{
    // Registering a name again only replaces its receiver with the same one.
    for (const std::string& name : ScriptRPCNames())
        RegisterRPC(name.c_str(), &NetworkManager::ReceiveRPC);
}

// Packs the call once and uses that payload for both the local run and the network. Nothing is run
// or sent if the view may not send or the arguments can't be packed.
void NetworkView::RPC(const char* name, int mode, MonoArray* arguments)
{
    PeerKit::BitStream payload;
    NetworkManager* manager = StartCallFromView(*this, name, mode, payload);
    Zelva::GameObject* gameObject = GetGameObjectPtr();
    if (manager == nullptr || gameObject == nullptr)
        return;
    // Marks the first bit behind the view ID and mode, where the local run below has to start
    // reading.
    const size_t parametersStart = payload.GetNumberOfBitsUsed();
    if (!PackRPCParameters(*gameObject, name, payload, arguments, *this))
        return;
    // The mask lets buffered calls in too: mode 6 runs locally just as mode 2 does.
    if ((mode & kReceiversMask) == kReceiversAll)
    {
        // This peer is one of the receivers: it runs the call at once from the packed form.
        PeerKit::BitStream local(payload);
        // InvokeRPCOnScripts expects the stream to stand at the packed parameters. The offset is
        // moved on the copy, so the payload to be sent keeps its own read position.
        local.SetReadOffset(parametersStart);
        const PeerKit::SystemAddress self =
            manager->GetPeer() != nullptr
                ? manager->GetPeer()->GetInternalID(PeerKit::kUnassignedSystemAddress)
                : PeerKit::kUnassignedSystemAddress;
        InvokeRPCOnScripts(*gameObject, name, local, self, manager->GetKitTime(), m_ViewID, *this);
    }
    // The local run comes before the send, so a call that a script makes from inside its handler
    // goes out ahead of this one.
    manager->PerformRPC(name, mode, payload, m_ViewID, m_Group);
}

// Sends directly when the target is in this peer's player table. Otherwise a client asks the
// server, its player 0, to pass the call on, and a server reports an error.
void NetworkView::RPCToPlayer(const char* name, int playerID, MonoArray* arguments)
{
    PeerKit::BitStream payload;
    NetworkManager* manager = StartCallFromView(*this, name, kReceiversTarget, payload);
    Zelva::GameObject* gameObject = GetGameObjectPtr();
    if (manager == nullptr || gameObject == nullptr)
        return;
    const PlayerTable* target = manager->FindPlayer(playerID);
    if (target != nullptr)
        payload.Write0();
    else if (manager->IsClient() && (target = manager->FindPlayer(0)) != nullptr)
    {
        // Another client: the server relays the call.
        payload.Write1();
        // The ID is written as exactly 32 bits because ReceiveRPC reads an int32_t here. For
        // player 5 the payload holds view ID, mode 3, flag 1, 5, then the parameters.
        payload.Write(static_cast<int32_t>(playerID));
    }
    else
    {
        manager->NetworkError(this,
                              "Can't send RPC function because the target is not connected to the server.");
        return;
    }
    // Copies the table entry, so the send no longer depends on the pointer into the player table
    // while the arguments are being packed.
    const PlayerTable receiver = *target;
    if (!PackRPCParameters(*gameObject, name, payload, arguments, *this))
        return;
    manager->SendRPCToTarget(name, receiver, &payload, m_Group);
}

// A client sends to the server alone, whatever the mode, since the mode travels in the payload and
// the server acts on it in RelayRPC. A server sends to its clients itself and stores buffered
// calls under its own player ID.
void NetworkManager::PerformRPC(const std::string& name, int mode, PeerKit::BitStream& payload,
                                const NetworkViewID& viewID, int group)
{
    if (m_Peer == nullptr)
        return;
    const uint64_t now = GetKitTime();
    if (m_PeerType == kClient)
    {
        if (m_UseProxy)
        {
            // The server entry's send groups decide for calls through the proxy.
            if (!MaySendGroup(m_ServerAddress, group))
                return;
            NetworkLog(nullptr, "Performing proxied RPC '%s' to server %s", name.c_str(),
                       m_ServerAddress.ToString().c_str());
            // The call is addressed to the proxy, and the server's address goes along as the last
            // argument to name the final destination.
            if (!m_Peer->RPC(name.c_str(), &payload, PeerKit::kHighPriority, PeerKit::kReliableOrdered, 0,
                             m_ProxyAddress, false, &now, kProxyRelayToServer, m_ServerAddress))
                NetworkError(nullptr, "Couldn't send proxied RPC function '%s' to proxy server\n",
                             name.c_str());
            return;
        }
        if (!m_Peer->RPC(name.c_str(), &payload, PeerKit::kHighPriority, PeerKit::kReliableOrdered, 0,
                         m_ServerAddress, false, &now))
            NetworkError(nullptr, "Couldn't send RPC function '%s' to server\n", name.c_str());
        return;
    }
    if (m_PeerType == kServer)
    {
        BroadcastRPC(name.c_str(), &payload, PeerKit::kHighPriority, PeerKit::kUnassignedSystemAddress, &now,
                     group);
        NetworkInfo(nullptr, "Sent RPC call '%s' to all connected clients\n", name.c_str());
        if ((mode & kModeBuffered) != 0)
            AddRPC(name, m_PlayerID, viewID, group, payload);
    }
}

// Called for each arriving call that passes the group check, but past the log line it acts on a
// server alone. A client's mode 5 gives 5 & 3 = 1, so it is broadcast, and 5 & 4 = 4, so it is
// also buffered.
void NetworkManager::RelayRPC(const char* name, int mode, PeerKit::BitStream& payload,
                              const PeerKit::SystemAddress& sender, uint64_t timestamp,
                              const NetworkViewID& viewID, int group)
{
    NetworkLog(nullptr, "Relay RPC - name: %s - mode %d - sender %s", name, mode & kReceiversMask,
               sender.ToString().c_str());
    if (m_PeerType != kServer)
        return;
    const int receivers = mode & kReceiversMask;
    if (receivers == kReceiversOthers || receivers == kReceiversAll)
        BroadcastRPC(name, &payload, PeerKit::kHighPriority, sender, &timestamp, group);
    // Buffered under the sender's player index, not the server's, so the stored call stays tied to
    // the player who made it.
    if ((mode & kModeBuffered) != 0)
        AddRPC(name, GetPlayerIndex(sender), viewID, group, payload);
}

// Kit callback shared by the registered script calls; the manager is found through the receiving
// peer. It reads the header, relays a targeted call if asked, checks view and group, lets the
// server forward, and then runs the call on the scripts.
void NetworkManager::ReceiveRPC(PeerKit::RPCParameters* parameters)
{
    if (parameters == nullptr || parameters->functionName == nullptr)
        return;
    NetworkManager* manager = FromPeer(parameters->recipient);
    if (manager == nullptr)
        return;
    const char* name = parameters->functionName;
    PeerKit::BitStream payload = RPCParametersStream(*parameters);
    NetworkViewID viewID;
    int mode = 0;
    if (!viewID.Read(payload) || !ReadRPCMode(payload, mode))
    {
        manager->NetworkError(nullptr, "Received a malformed RPC call '%s' from %s", name,
                              parameters->sender.ToString().c_str());
        return;
    }
    const int receivers = mode & kReceiversMask;
    manager->NetworkLog(nullptr, "Received RPC '%s'- mode %d - sender %s", name, receivers,
                        parameters->sender.ToString().c_str());
    if (receivers == kReceiversTarget)
    {
        bool relay = false;
        if (!payload.Read(relay))
        {
            manager->NetworkError(nullptr, "Received a malformed RPC call '%s' from %s", name,
                                  parameters->sender.ToString().c_str());
            return;
        }
        if (relay)
        {
            int32_t target = 0;
            // The peer type is tested first, so the target ID is read on a server alone; a client
            // that gets a relay request logs an error and drops it.
            if (manager->GetPeerType() != kServer || !payload.Read(target))
            {
                manager->NetworkError(nullptr, "Couldn't relay RPC call '%s' sent by %s", name,
                                      parameters->sender.ToString().c_str());
                return;
            }
            manager->NetworkLog(nullptr, "Relay RPC to specifc target - player ID %s",
                                std::to_string(target).c_str());
            // Rebuilds the header with the relay flag cleared, so the target takes the call as a
            // direct one and doesn't relay it again. The view isn't looked up on this path, so the
            // server needs no such view to pass the call on.
            PeerKit::BitStream forwarded;
            viewID.Write(forwarded);
            WriteRPCMode(forwarded, kReceiversTarget);
            forwarded.Write0();
            // View ID, mode, flag and target have been read by now, so the unread bits are exactly
            // the packed parameters.
            forwarded.Write(payload, payload.GetNumberOfUnreadBits());
            manager->RelayRPCToPlayer(name, &forwarded, target);
            return;
        }
    }
    NetworkView* view = manager->ViewIDToNetworkView(viewID);
    if (view == nullptr)
    {
        manager->NetworkError(nullptr,
                              "Could't invoke RPC function '%s' because the networkView '%s' doesn't exist",
                              name, viewID.ToString().c_str());
        return;
    }
    // Tested ahead of RelayRPC, so a server that ignores this group from the sender neither
    // forwards nor buffers the call.
    if (!manager->MayReceiveGroup(parameters->sender, view->GetGroup()))
    {
        manager->NetworkInfo(view, "RPC %s is ignored since the group of the network view is disabled.",
                             name);
        return;
    }
    // Saved because forwarding may move the read position; it is restored before the scripts
    // unpack their arguments. For a direct targeted call it lies behind the relay flag as well.
    const size_t parametersStart = payload.GetReadOffset();
    // Forwarding precedes the game object test and the invocation, so the other peers get the call
    // even when this view has no game object here.
    manager->RelayRPC(name, mode, payload, parameters->sender, parameters->remoteTimestamp, viewID,
                      view->GetGroup());
    Zelva::GameObject* gameObject = view->GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    payload.SetReadOffset(parametersStart);
    InvokeRPCOnScripts(*gameObject, name, payload, parameters->sender, parameters->remoteTimestamp, viewID,
                       *view);
}
