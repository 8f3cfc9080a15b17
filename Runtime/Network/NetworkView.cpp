/*
 * Synchronises the state of one observed component between peers and keeps, per player, whether
 * that player is in scope and has had the initial state. SendState sorts the players into those
 * due a full state and those due an update, PackState builds each message once, and
 * SendStateMessage delivers it directly or through the proxy. UnpackState reverses this on the
 * receiver. Both directions run through SerializeObserved and the same per-type functions, so the
 * order of the packer calls is the wire format. With reliable delta compression, m_LastSentState
 * and m_LastReceivedState are the bases for the next delta and must advance together with the
 * messages.
 */
#include "Runtime/Network/NetworkView.h"

#include "Runtime/Foundation/Interfaces/IAnimationStateNetworkProvider.h"
#include "Runtime/Foundation/Interfaces/IPhysics.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkStatePacker.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <cstdio>
#include <string>

namespace
{
// Class IDs of the components a view can observe.
constexpr ClassIDType kObservedTransform = 4;
constexpr ClassIDType kObservedRigidbody = 54;
constexpr ClassIDType kObservedAnimation = 111;
constexpr ClassIDType kObservedScript = 114;

// Relay wrappers of the proxy: a client's message to its server, the server's to a relayed player.
constexpr uint8_t kRelayToServer = 133;
constexpr uint8_t kRelayToPlayer = 134;

void RegisterNetworkViewClass()
{
    // The base class has to be registered before NetworkView; the check avoids registering it
    // twice when another class got there first.
    if (Object::ClassIDToRTTI(Behaviour::GetClassIDStatic()) == nullptr)
        Behaviour::RegisterClass();
    NetworkView::RegisterClass();
}

ClassIDType ObservedKind(Object& observed)
{
    // The first match wins. An object of none of these kinds gives 0, which SerializeObserved
    // reports as unsupported.
    const ClassIDType kinds[] = {kObservedRigidbody, kObservedTransform, kObservedAnimation, kObservedScript};
    for (ClassIDType kind : kinds)
        if (observed.IsDerivedFrom(kind))
            return kind;
    return 0;
}

bool SerializeRigidbodyState(Zelva::Component& body, StatePacker& packer)
{
    IPhysics* physics = GetIPhysics();
    RigidbodyState state;
    // Fails before anything is packed when there is no state to send. A reader goes on without
    // physics, so that the values are still taken from the stream, and then drops them.
    if (packer.IsWriting() && (physics == nullptr || !physics->GetRigidbodyState(body, state)))
        return false;
    // Position and the velocities count as unchanged within 0.00001 of the previous value and the
    // rotation within 0.0001, so tiny jitter of a resting body sends no new values.
    packer.Serialize(state.position, 0.00001f);
    packer.Serialize(state.rotation, 0.0001f);
    packer.Serialize(state.velocity, 0.00001f);
    packer.Serialize(state.angularVelocity, 0.00001f);
    if (packer.IsReading() && physics != nullptr)
        physics->SetRigidbodyState(body, state);
    return packer.HasWritten();
}

bool SerializeAnimationState(Object& animation, StatePacker& packer)
{
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    if (provider == nullptr)
        return false;
    // The count is not written to the stream: each side uses its own. Sender and receiver
    // therefore need the same number of animation states in the same order, or the values land in
    // the wrong states.
    const int count = provider->GetNetworkAnimationStateCount(animation);
    if (count <= 0)
        return false;
    // When reading, these start as default entries and are filled from the stream below; the
    // provider gets them all in one call at the end.
    std::vector<AnimationStateForNetwork> states(static_cast<size_t>(count));
    if (packer.IsWriting())
        provider->GetNetworkAnimationState(animation, states.data(), count);
    for (AnimationStateForNetwork& state : states)
    {
        packer.Serialize(state.enabled);
        // Weight and time use a much coarser tolerance than transforms: a weight going from 0.500
        // to 0.505 counts as unchanged, one going to 0.520 is sent.
        packer.Serialize(state.weight, 0.01f);
        packer.Serialize(state.time, 0.01f);
    }
    if (packer.IsReading())
        provider->SetNetworkAnimationState(animation, states.data(), count);
    return packer.HasWritten();
}

// OnSerializeNetworkView of an active script with a managed instance: the managed BitStream
// holds the packer for the duration of the call only.
bool SerializeScriptState(MonoBehaviour& script, StatePacker& packer, NetworkMessageInfo& info)
{
    // The checks from here to the creation of the stream object all return before the packer is
    // touched, so a script that cannot take the call adds nothing to the message.
    if (!script.IsActive() || !script.HasManagedInstance())
        return false;
    const ScriptingMethodMono* methods = script.GetMethodTable();
    if (methods == nullptr || methods[kScriptMethodOnSerializeNetworkView].IsEmpty())
        return false;
    MonoManager* mono = GetMonoManager();
    MonoClass* bitStreamClass = mono != nullptr ? mono->GetCommonClasses().bitStream : nullptr;
    if (bitStreamClass == nullptr)
        return false;
    // The field is found by name, so the managed BitStream class must keep a field called m_Ptr;
    // without it no script state is exchanged.
    MonoClassField* field = scripting_class_get_field_from_name(bitStreamClass, "m_Ptr");
    MonoObject* stream = field != nullptr ? scripting_object_new(bitStreamClass) : nullptr;
    if (stream == nullptr)
        return false;
    // The managed BitStream's m_Ptr holds the native packer while the script runs.
    StatePacker** slot =
        reinterpret_cast<StatePacker**>(reinterpret_cast<char*>(stream) + scripting_field_get_offset(field));
    *slot = &packer;
    ScriptingInvocation invocation(methods[kScriptMethodOnSerializeNetworkView]);
    invocation.object = script.GetInstance();
    invocation.objectInstanceIDContextForException = script.GetInstanceID();
    invocation.arguments.AddObject(stream);
    invocation.arguments.AddStruct(&info);
    // The packer is a local variable of PackState or UnpackState. The pointer is therefore cleared
    // right after the call, since a script may keep the BitStream object longer than the packer
    // exists.
    invocation.Invoke();
    *slot = nullptr;
    return packer.HasWritten();
}

// The network manager when one exists.
NetworkManager* Manager()
{
    return GetNetworkManager();
}
} // namespace

void RegisterNetworkViewClassCallback()
{
    RegisterInitializeClassCallback(NetworkView::GetClassIDStatic(), &RegisterNetworkViewClass,
                                    &NetworkView::InitializeClass, nullptr, &NetworkView::CleanupClass);
}

bool SerializeTransformState(Transform& transform, StatePacker& packer)
{
    // The values are loaded in both directions. A writer sends them; a reader passes them in as
    // starting values, has them replaced from the stream and applies all three in one call.
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    packer.Serialize(position, 0.00001f);
    packer.Serialize(rotation, 0.0001f);
    packer.Serialize(scale, 0.00001f);
    if (packer.IsReading())
        transform.SetLocalTRS(position, rotation, scale);
    return packer.HasWritten();
}

NetworkView::NetworkView(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Group(0), m_StateSynchronization(kReliableDeltaCompressed),
      m_ManagerNode(this), m_AllViewsNode(this), m_HasReceivedInitialState(false)
{
    // Zero means that no owner is known; SetViewID fills in the address.
    m_OwnerAddress.binaryAddress = 0;
}

NetworkView::~NetworkView() = default;

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(NetworkView)

void NetworkView::InitializeClass()
{
    Object::MarkDeprecated(GetClassIDStatic());
    // Lets the script side hand its RPC names to the network manager without depending on it.
    // CleanupClass undoes this.
    SetScriptRPCCallback(&NetworkManager::RegisterScriptRPCName);
}

void NetworkView::CleanupClass()
{
    // Clears the callback only while it is still the one set by InitializeClass, so a different
    // one installed since then stays in place.
    if (GetScriptRPCCallback() == &NetworkManager::RegisterScriptRPCName)
        SetScriptRPCCallback(nullptr);
}

void NetworkView::MainThreadCleanup()
{
    // Both nodes are members of this view, so they must leave the manager's lists before the view
    // goes away, or the lists would keep links into freed memory.
    m_ManagerNode.RemoveFromList();
    m_AllViewsNode.RemoveFromList();
    Super::MainThreadCleanup();
}

void NetworkView::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return;
    // This list takes the view whatever its synchronisation mode; AddToManager handles the
    // mode-dependent lists through the other node.
    manager->AddToAllViews(m_AllViewsNode);
    manager->RegisterPendingScriptRPCNames();
    if ((mode & kDidLoadFromDisk) != 0 && m_ViewID.IsSceneID())
    {
        // The prefix goes in first because ValidateSceneViewID is given the complete ID. It may
        // answer with a different one, so its result replaces the stored ID. Views created at run
        // time skip this step.
        m_ViewID.SetLevelPrefix(static_cast<uint32_t>(manager->GetLevelPrefix()));
        m_ViewID = manager->ValidateSceneViewID(this, m_ViewID);
    }
}

void NetworkView::Reset()
{
    Super::Reset();
    // A view with nothing to observe falls back to the Transform of its own game object; an
    // existing choice is kept.
    if (GetObserved() == nullptr && GetGameObjectPtr() != nullptr)
        SetObserved(GetGameObjectPtr()->QueryComponentTransform());
}

void NetworkView::AddToManager()
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return;
    // The mode is read at this moment. After a change of m_StateSynchronization the view has to be
    // added again to reach the matching list.
    if (m_StateSynchronization != kSyncOff)
        manager->AddToSyncedViews(m_ManagerNode);
    else
        manager->AddToNonSyncedViews(m_ManagerNode);
}

void NetworkView::RemoveFromManager()
{
    // One node serves the synced and the non-synced list, so there is no need to know which of
    // them holds the view.
    m_ManagerNode.RemoveFromList();
}

Zelva::Component* NetworkView::GetObserved() const
{
    return m_Observed;
}

void NetworkView::SetObserved(Zelva::Component* component)
{
    // Stores an instance ID, 0 for none, and no raw pointer. GetObserved can thus return null once
    // the component is gone, which the callers check for.
    m_Observed.SetInstanceID(component != nullptr ? component->GetInstanceID() : 0);
}

// View ID, owner, group and scope

void NetworkView::SetViewID(const NetworkViewID& id)
{
    NetworkManager* manager = Manager();
    if (manager != nullptr)
    {
        // Logged before the assignment at the end, while m_ViewID still holds the old ID.
        manager->NetworkLog(nullptr, "Assigning a view ID: old view ID '%s', new view ID '%s'\n",
                            m_ViewID.ToString().c_str(), id.ToString().c_str());
        // The owner address depends on who asks: for an ID of our own it is this peer's internal
        // address, on the server it is the address of the owning player, and on any other client
        // it is 0.
        if (manager->IsViewIDMine(id) && manager->GetPeer() != nullptr)
            m_OwnerAddress = manager->GetPeer()->GetInternalID(PeerKit::kUnassignedSystemAddress);
        else if (manager->IsServer())
            m_OwnerAddress = manager->GetPlayerAddress(manager->GetViewIDOwner(id));
        else
            m_OwnerAddress.binaryAddress = 0;
        // Players are in scope by default. With 4 indices in use and 2 bits stored, bits 2 and 3
        // are added as true, while bits 0 and 1 keep what a script may have set.
        const size_t used = manager->GetUsedInitIndices().size();
        if (m_Scope.size() < used)
            m_Scope.resize(used, true);
    }
    else
        m_OwnerAddress.binaryAddress = 0;
    m_ViewID = id;
}

void NetworkView::SetGroup(int group)
{
    // The cast lets one comparison reject both ends: -1 becomes 4294967295 and fails just as 32
    // does. A rejected group leaves the old one in place.
    if (static_cast<uint32_t>(group) >= 32)
    {
        ErrorStringObject("Groups must be between 0 and 31.", GetInstanceID());
        return;
    }
    m_Group = group;
}

bool NetworkView::SetScope(int playerID, bool relevant)
{
    NetworkManager* manager = Manager();
    PlayerTable* player = manager != nullptr ? manager->FindPlayer(playerID) : nullptr;
    // An entry whose initIndex is 0xFFFFFFFF has no usable index for the scope bits and is treated
    // like a player that was not found.
    if (player != nullptr && player->initIndex != 0xFFFFFFFFu)
    {
        SetScopeBit(player->initIndex, relevant);
        return true;
    }
    char message[256];
    std::snprintf(message, sizeof(message), "Player index %d not found when setting scope in network view %s",
                  playerID, m_ViewID.ToString().c_str());
    if (manager != nullptr)
        manager->NetworkError(this, "%s", message);
    else
        ErrorStringObject(message, GetInstanceID());
    return false;
}

void NetworkView::SetScopeBit(uint32_t initIndex, bool relevant)
{
    NetworkManager* manager = Manager();
    const char* scope = relevant ? "in" : "out of";
    if (initIndex >= m_Scope.size())
    {
        // Grows just far enough to hold the index. Entries skipped on the way are out of scope:
        // with 2 bits stored and index 4, bits 2 and 3 become false and bit 4 takes the requested
        // value.
        m_Scope.resize(static_cast<size_t>(initIndex) + 1, false);
        if (manager != nullptr)
            manager->NetworkInfo(this, "New scope index %d is now %s scope for %s",
                                 static_cast<int>(initIndex), scope, m_ViewID.ToString().c_str());
    }
    else if (manager != nullptr)
        manager->NetworkInfo(this, "Scope index %d is now %s scope for %s", static_cast<int>(initIndex),
                             scope, m_ViewID.ToString().c_str());
    m_Scope[initIndex] = relevant;
}

bool NetworkView::GetScopeBit(uint32_t initIndex) const
{
    // An index past the end counts as out of scope. SendState differs: it adds such a player as in
    // scope.
    return initIndex < m_Scope.size() && m_Scope[initIndex];
}

void NetworkView::SetInitialStateSent(uint32_t initIndex, bool sent)
{
    // Clearing the flag of an index past the end needs no work, because GetInitialStateSent
    // already answers false for it.
    if (initIndex < m_InitState.size())
    {
        m_InitState[initIndex] = sent;
        if (NetworkManager* manager = Manager())
            manager->NetworkInfo(this, "Initial state being sent to index %d", static_cast<int>(initIndex));
    }
    else if (sent)
    {
        m_InitState.resize(static_cast<size_t>(initIndex) + 1, false);
        m_InitState[initIndex] = true;
    }
}

bool NetworkView::GetInitialStateSent(uint32_t initIndex) const
{
    return initIndex < m_InitState.size() && m_InitState[initIndex];
}

void NetworkView::ResetNetworkState()
{
    // With the flags gone, the next SendState treats each player as new and sends the full state
    // again. Scope bits are left alone.
    m_InitState.clear();
    m_InitState.shrink_to_fit();
    m_OwnerAddress.binaryAddress = 0;
}

// State synchronisation

bool NetworkView::SerializeObserved(StatePacker& packer, NetworkMessageInfo& info, bool& supported)
{
    // Nothing to observe returns false but still counts as supported, so the callers can tell a
    // missing component from one of a kind that cannot be synchronised.
    supported = true;
    Zelva::Component* observed = GetObserved();
    if (observed == nullptr)
        return false;
    switch (ObservedKind(*observed))
    {
    case kObservedRigidbody:
        return SerializeRigidbodyState(*observed, packer);
    case kObservedTransform:
        return SerializeTransformState(static_cast<Transform&>(*observed), packer);
    case kObservedAnimation:
        return SerializeAnimationState(*observed, packer);
    case kObservedScript:
        return SerializeScriptState(static_cast<MonoBehaviour&>(*observed), packer, info);
    default:
        supported = false;
        return false;
    }
}

bool NetworkView::PackState(PeerKit::BitStream& stream, std::vector<uint8_t>* newState,
                            const uint8_t* oldState, int oldSize, int identifier)
{
    NetworkManager* manager = Manager();
    // The message starts with an optional relay byte, then the timestamp identifier, a 64-bit
    // time, the message identifier and the view ID; the observed state follows. Reset is needed
    // because SendState reuses one stream of the manager for both of its messages.
    stream.Reset();
    // A client behind the proxy has one destination, its server, so the relay byte goes in here.
    // The server's wrapper holds the player's address and is added per player in SendStateMessage.
    if (manager != nullptr && manager->IsClient() && manager->GetUseProxy())
        stream.Write(kRelayToServer);
    stream.Write(PeerKit::kIDTimestamp);
    // The cast fixes the field at 64 bits, whatever type the time functions return.
    stream.Write(static_cast<uint64_t>(manager != nullptr ? manager->GetKitTime() : PeerKit::GetTime()));
    stream.Write(static_cast<uint8_t>(identifier));
    m_ViewID.Write(stream);

    // A new-state buffer makes the packer send changes only and record what is in effect.
    StatePacker packer(&stream, newState, oldState, oldSize, false);
    NetworkMessageInfo info;
    // There is no incoming message while sending, so a script sees -1 for both timestamp and
    // sender.
    info.timestamp = -1.0;
    info.sender = -1;
    info.viewID = m_ViewID;
    bool supported = true;
    const bool changed = SerializeObserved(packer, info, supported);
    if (!supported)
    {
        const char* className = GetObserved() != nullptr ? GetObserved()->GetClassName() : "";
        if (manager != nullptr)
            manager->NetworkError(
                this,
                "Network View synchronization of  %s is not supported. Pack the state manually "
                "from a script.",
                className);
        return false;
    }
    // Tells whether the packer wrote any state. The header is in the stream either way, so the
    // length of the stream cannot answer this.
    return changed;
}

namespace
{
// Sends one state message to a player, through the proxy for a relayed one.
void SendStateMessage(NetworkManager& manager, NetworkView& view, const PlayerTable& player,
                      const PeerKit::BitStream& message, PeerKit::PacketReliability reliability, bool initial)
{
    PeerKit::Peer* peer = manager.GetPeer();
    if (peer == nullptr)
        return;
    if (player.relayed)
    {
        // Wraps the message in a stream of its own, because the same message goes to several
        // players and must stay unchanged. The proxy receives the relay byte, the player's address
        // and then the message.
        PeerKit::BitStream relayed;
        relayed.Write(kRelayToPlayer);
        relayed.Write(player.playerAddress);
        relayed.Write(message);
        manager.NetworkLog(&view,
                           initial ? "Sending initial state relay message through proxy, destination is %s"
                                   : "Sending state update relay message through proxy, destination is %s",
                           player.playerAddress.ToString().c_str());
        if (!peer->Send(relayed, PeerKit::kHighPriority, reliability, 0, manager.GetProxyAddress(), false))
            manager.NetworkError(&view, initial ? "Failed to send relayed initial update"
                                                : "Failed to send relayed state update");
        return;
    }
    if (!peer->Send(message, PeerKit::kHighPriority, reliability, 0, player.playerAddress, false))
        manager.NetworkError(&view,
                             initial ? "Failed to send initial update" : "Failed to send state update");
}
} // namespace

void NetworkView::SendState(const PeerKit::SystemAddress& address, bool exclude)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return;
    // Works on a copy of the player table. The two lists below point into this copy, so it has to
    // live until the last message is sent.
    const std::vector<PlayerTable> players = manager->GetPlayerTableCopy();
    std::vector<const PlayerTable*> updates;
    std::vector<const PlayerTable*> initials;
    for (const PlayerTable& player : players)
    {
        // With exclude set, the address is the one player left out; otherwise it is the one player
        // served.
        const bool addressed = exclude ? player.playerAddress != address : player.playerAddress == address;
        // A client sends to the entries in its table without the address and group checks; those
        // restrict the other senders.
        const bool receiver =
            manager->IsClient() || (addressed && manager->MaySendGroup(player.playerAddress, m_Group));
        if (!receiver)
            continue;
        const uint32_t index = player.initIndex;
        // A player the scope bits do not cover yet is put in scope here, which also makes the
        // index valid for the read below.
        if (index >= m_Scope.size())
            SetScopeBit(index, true);
        if (!m_Scope[index])
            continue;
        if (GetInitialStateSent(index))
            updates.push_back(&player);
        else
        {
            // The flag is set while sorting, so from the next call on this player is among the
            // updates.
            initials.push_back(&player);
            SetInitialStateSent(index, true);
        }
    }

    // Shared by both messages. The updates must be sent completely before the initial state is
    // packed, since packing resets the stream.
    PeerKit::BitStream& stream = manager->GetBitStream();
    const bool reliable = m_StateSynchronization == kReliableDeltaCompressed;
    const char* broadcast = exclude ? "on" : "off";
    if (!updates.empty())
    {
        std::vector<uint8_t> newState;
        bool changed;
        if (reliable)
        {
            // The delta is taken against the state sent last, one base for all players that get
            // updates. It is a copy, so m_LastSentState stays as it was while packing and is
            // replaced only if a message goes out.
            const std::vector<uint8_t> base = m_LastSentState;
            newState.resize(base.size());
            changed = PackState(stream, &newState, base.data(), static_cast<int>(base.size()), kStateUpdate);
        }
        else
            changed = PackState(stream, nullptr, nullptr, 0, kStateUpdate);
        if (changed)
        {
            // A delta makes sense only on top of the message before it, so it must arrive, and in
            // order. Without delta compression each message holds all values, so a lost one is
            // made good by the next.
            for (const PlayerTable* player : updates)
                SendStateMessage(*manager, *this, *player, stream,
                                 reliable ? PeerKit::kReliableOrdered : PeerKit::kUnreliableSequenced, false);
            manager->NetworkLog(this, "Sending generic state update, broadcast %s, view ID '%s'\n", broadcast,
                                m_ViewID.ToString().c_str());
            // The base moves on only when something was sent. After an unchanged state the
            // receivers hold the old base, and the sender has to keep the same one.
            if (reliable)
                m_LastSentState.swap(newState);
        }
    }
    if (!initials.empty())
    {
        // The full state against no previous one; with reliable delta compression it is
        // recorded and becomes the base of the following updates.
        std::vector<uint8_t> fullState;
        PackState(stream, reliable ? &fullState : nullptr, nullptr, 0, kInitialState);
        // Sent reliably and in order in every mode, so that the full state arrives before later
        // reliable updates that build on it.
        for (const PlayerTable* player : initials)
            SendStateMessage(*manager, *this, *player, stream, PeerKit::kReliableOrdered, true);
        manager->NetworkLog(this, "Sending generic initial state update, broadcast %s, view ID '%s'\n",
                            broadcast, m_ViewID.ToString().c_str());
        if (reliable)
            m_LastSentState.swap(fullState);
    }
}

void NetworkView::UnpackState(PeerKit::BitStream& stream, NetworkMessageInfo& info, int identifier)
{
    NetworkManager* manager = Manager();
    const bool reliable = m_StateSynchronization == kReliableDeltaCompressed;
    if (identifier == kInitialState)
    {
        // An initial state starts over: the old base is dropped, so its values are read against
        // nothing, just as the sender packed them.
        m_HasReceivedInitialState = true;
        m_LastReceivedState.clear();
    }
    else if (identifier == kStateUpdate && reliable && !m_HasReceivedInitialState)
    {
        // A delta without its base cannot be decoded, so the message is ignored. In the other
        // modes updates hold all values and are accepted without an initial state.
        if (manager != nullptr)
            manager->NetworkError(
                this,
                "Received state update for view ID %s but no initial state has ever been sent. "
                "Ignoring message.\n",
                m_ViewID.ToString().c_str());
        return;
    }

    // With reliable delta compression the last received state is the delta base (empty for an
    // initial state) and the values read become the next one.
    std::vector<uint8_t> newState(reliable ? m_LastReceivedState.size() : 0);
    // A null next buffer turns delta reading off. The local mode decides this, not the message, so
    // both ends need the same m_StateSynchronization or the values are read from the wrong bits.
    StatePacker packer(&stream, reliable ? &newState : nullptr, m_LastReceivedState.data(),
                       static_cast<int>(m_LastReceivedState.size()), true);
    bool supported = true;
    Zelva::Component* observed = GetObserved();
    if (observed != nullptr)
        SerializeObserved(packer, info, supported);
    // This return and the next leave m_LastReceivedState as it stands, because no state was read
    // that could serve as a base.
    if (observed == nullptr)
    {
        LogStringObject(
            "Receiving state for an object whose network view exists but the observed object no longer "
            "exists",
            GetInstanceID());
        return;
    }
    if (!supported)
    {
        ErrorStringObject("Network View synchronization error. Received packet but the observed class is not "
                          "supported as a synchronization type",
                          GetInstanceID());
        return;
    }
    if (manager != nullptr)
        manager->NetworkLog(this, "Received state update for view ID %s\n", m_ViewID.ToString().c_str());
    // Replaced only after the state was read, so the packer's previous state stays valid
    // throughout the reading. It then matches the base the sender recorded for this message.
    if (reliable)
        m_LastReceivedState.swap(newState);
}
