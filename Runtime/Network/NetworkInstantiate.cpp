// Network.Instantiate and Network.Destroy: the instantiating peer sends the remote call
// "__RPCNetworkInstantiate" and builds the object itself; every receiver builds the same object
// from the same prefab (found by its asset GUID) and gives its network views the view IDs that
// came with the call. "__RPCNetworkDestroy" removes the object of a view on every peer.
//
// Instantiate call body (state packer, no delta): int32 group, the asset GUID as four int32,
// char component index (255: the prefab's game object), position (3 floats), rotation
// (4 floats), int32 n, then n view IDs in hierarchy order.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectServices.h"
#include "Runtime/Network/NetworkInstantiate.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkRPCInvoke.h"
#include "Runtime/Network/NetworkStatePacker.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Objects/BaseClasses/CloneObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cstdio>
#include <vector>

namespace
{
// The index travels as a single byte, so this marker shares the byte with real component indices
// and leaves 0 to 254 for them.
constexpr uint8_t kPrefabGameObjectIndex = 255;
// Both names must match the strings that the NetworkManager constructor registers with the peer,
// which are spelled out there a second time.
constexpr const char* kInstantiateRPC = "__RPCNetworkInstantiate";
constexpr const char* kDestroyRPC = "__RPCNetworkDestroy";
constexpr int kInstantiateMode = 6; // all, buffered

// The game object of a clone or of a cloned component.
Transform* CloneTransform(Object* clone)
{
    Zelva::GameObject* gameObject = GetGameObjectOfObject(clone);
    return gameObject != nullptr ? gameObject->QueryComponentTransform() : nullptr;
}

// Calls OnNetworkInstantiate of one script with the message information.
void CallOnNetworkInstantiate(MonoBehaviour& script, const NetworkMessageInfo& info)
{
    // The callback is optional: a script with no method table, or with an empty slot for this
    // method, is passed over without a message.
    const ScriptingMethodMono* methods = script.GetMethodTable();
    if (methods == nullptr || methods[kScriptMethodOnNetworkInstantiate].IsEmpty())
        return;
    // The argument is handed over by address, so this copy has to live until Invoke returns. It
    // also keeps the info that the next scripts get apart from what this one receives.
    NetworkMessageInfo copy = info;
    ScriptingInvocation invocation(methods[kScriptMethodOnNetworkInstantiate]);
    invocation.object = script.GetInstance();
    invocation.objectInstanceIDContextForException = script.GetInstanceID();
    invocation.arguments.AddStruct(&copy);
    invocation.Invoke();
}

// Callers convert the clock value to seconds first by dividing it by 1000.0, so a raw 2500 arrives
// here as 2.5.
NetworkMessageInfo MessageInfo(double timestamp, int sender)
{
    NetworkMessageInfo info;
    info.timestamp = timestamp;
    info.sender = sender;
    return info;
}
} // namespace

// One function serves both directions, with the packer's mode deciding whether a field is written
// or overwritten. The order of the statements is therefore the message layout, and a change to it
// affects sender and receiver alike. After a failed read the body may be partly filled, so callers
// use it only when this returns true.
bool SerializeInstantiateBody(StatePacker& packer, NetworkInstantiateBody& body)
{
    packer.Serialize(body.group);
    for (uint32_t& word : body.guid.data)
    {
        // The word passes through a signed local because the packer handles int32. Reading
        // replaces the local and the cast stores it back; writing puts the same bits back, so
        // 0xFFFFFFFF becomes -1 and then 0xFFFFFFFF again.
        int32_t value = static_cast<int32_t>(word);
        packer.Serialize(value);
        word = static_cast<uint32_t>(value);
    }
    // The same round trip for one byte: where char is signed, 255 travels as -1, and the cast to
    // uint8_t restores 255, which the receiver compares with the marker.
    char index = static_cast<char>(body.componentIndex);
    packer.Serialize(index);
    body.componentIndex = static_cast<uint8_t>(index);
    packer.Serialize(body.position, -1.0f);
    packer.Serialize(body.rotation, -1.0f);
    // When writing, this is the real number of IDs; when reading, the starting value is replaced
    // by the number from the message.
    int32_t count = static_cast<int32_t>(body.viewIDs.size());
    packer.Serialize(count);
    // The count has to be checked before the vector is sized from it. With 40 unread bits a count
    // of 2 passes (32 bits) and 3 is refused (48 bits). The test for a negative count comes before
    // the cast to unsigned, which would turn -1 into a huge number.
    if (packer.IsReading())
    {
        // Each view ID takes at least 16 bits: a count beyond what is left is refused.
        if (!packer.NoErrors() || count < 0 ||
            static_cast<uint64_t>(count) * 16 > packer.GetBitStream()->GetNumberOfUnreadBits())
            return false;
        body.viewIDs.assign(static_cast<size_t>(count), NetworkViewID());
    }
    for (NetworkViewID& id : body.viewIDs)
        packer.Serialize(id);
    return packer.NoErrors();
}

// Instantiate counts the prefab's views with this walk and ReceiveInstantiate hands out the IDs
// with the same walk over the clone. That shared order is what pairs the nth ID with the nth view
// on every peer, so it must not differ between the two modes. The list position and the count are
// references, so the recursion carries them from one branch to the next.
void AssignViewIDs(Transform& transform, const NetworkViewID*& list, int& count, bool assign)
{
    Zelva::GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject != nullptr)
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Zelva::Component* component = gameObject->GetComponentPtrAtIndex(i);
            if (component == nullptr || !component->IsDerivedFrom(NetworkView::GetClassIDStatic()))
                continue;
            if (!assign)
            {
                ++count;
                continue;
            }
            // Running out is marked by -1 and not 0, because 0 means an exact match. Three views
            // with two IDs take the count through 2, 1, 0 and then -1; two views with three IDs
            // end at 1.
            if (count <= 0)
            {
                count = -1;
                return;
            }
            static_cast<NetworkView*>(component)->SetViewID(*list);
            ++list;
            --count;
        }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        AssignViewIDs(transform.GetChild(i), list, count, assign);
        // Passes the -1 up through the recursion, so that the remaining siblings on every level
        // are skipped.
        if (assign && count < 0)
            return;
    }
}

// Both loops read their count again on each pass, so the index stays within the current count even
// if a callback removed components or children.
void CallNetworkInstantiate(Transform& transform, const NetworkMessageInfo& info)
{
    Zelva::GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject != nullptr)
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Zelva::Component* component = gameObject->GetComponentPtrAtIndex(i);
            if (component == nullptr || !component->IsDerivedFrom(MonoBehaviour::GetClassIDStatic()))
                continue;
            MonoBehaviour& script = static_cast<MonoBehaviour&>(*component);
            // A script without a managed instance has nothing to call. It is reported against its
            // game object, and the walk goes on to the other scripts; snprintf cuts an overlong
            // name to fit the buffer.
            if (!script.HasManagedInstance())
            {
                char message[512];
                std::snprintf(message, sizeof(message),
                              "Network instantiated object, %s, has a missing script component attached",
                              gameObject->GetName());
                ErrorStringObject(message, gameObject->GetInstanceID());
                continue;
            }
            CallOnNetworkInstantiate(script, info);
        }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CallNetworkInstantiate(transform.GetChild(i), info);
}

// Checks the prefab, packs one body, sends it and then feeds the same bytes to ReceiveInstantiate,
// so the local object is built by the code that also runs on the receivers. A failed check returns
// null before any view ID is allocated or anything is sent.
Object* NetworkManager::Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation,
                                    int group)
{
    if (m_PeerType == kDisconnected)
    {
        NetworkError(nullptr, "Failed Network.Instantiate because we are not connected.");
        return nullptr;
    }
    Zelva::GameObject* gameObject = nullptr;
    Zelva::Component* component = nullptr;
    if (prefab.IsDerivedFrom(Zelva::Component::GetClassIDStatic()))
    {
        component = static_cast<Zelva::Component*>(&prefab);
        gameObject = component->GetGameObjectPtr();
    }
    else if (prefab.IsDerivedFrom(Zelva::GameObject::GetClassIDStatic()))
        gameObject = static_cast<Zelva::GameObject*>(&prefab);
    // Reached with null for an object that is neither a component nor a game object, and also for
    // a component that has no game object.
    if (gameObject == nullptr)
    {
        NetworkError(&prefab, "The prefab '%s' reference must be a component or game object.",
                     prefab.GetName());
        return nullptr;
    }
    // This table is derived from the GUID table in AwakeFromLoad and keyed by instance ID. An
    // object that is not listed there has no GUID that receivers could look up, so it cannot be
    // sent.
    const auto asset = m_PrefabToAsset.find(gameObject->GetInstanceID());
    if (asset == m_PrefabToAsset.end())
    {
        NetworkError(&prefab, "The object %s must be a prefab in the project view.", gameObject->GetName());
        return nullptr;
    }
    NetworkInstantiateBody body;
    body.group = group;
    body.guid = asset->second;
    body.componentIndex = component != nullptr
                              ? static_cast<uint8_t>(gameObject->GetComponentIndex(component))
                              : kPrefabGameObjectIndex;
    body.position = position;
    body.rotation = rotation;
    // The views are counted first so that one ID can be allocated for each. Counting never reads
    // the list, which is why a null pointer will do. A prefab without a transform or without views
    // sends an empty ID list.
    int count = 0;
    const NetworkViewID* none = nullptr;
    if (Transform* transform = gameObject->QueryComponentTransform())
        AssignViewIDs(*transform, none, count, false);
    body.viewIDs.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        body.viewIDs.push_back(AllocateViewID());

    PeerKit::BitStream payload;
    StatePacker writer(&payload, false);
    SerializeInstantiateBody(writer, body);
    // The call is sent before the local object is built, so anything the scripts send from
    // OnNetworkInstantiate is issued after the call that creates their views elsewhere.
    PerformRPC(kInstantiateRPC, kInstantiateMode, payload,
               body.viewIDs.empty() ? NetworkViewID() : body.viewIDs.front(), group);

    // ReceiveInstantiate reads from the current position, which must be the start of the body
    // again, where the group is.
    payload.ResetReadPointer();
    return ReceiveInstantiate(payload, MessageInfo(static_cast<double>(GetKitTime()) / 1000.0, m_PlayerID));
}

// Shared by the instantiating peer and the receivers. The message, the GUID and the component
// index are all checked before cloning, so a refused call returns null and leaves no half-built
// object.
Object* NetworkManager::ReceiveInstantiate(PeerKit::BitStream& parameters, const NetworkMessageInfo& info)
{
    NetworkInstantiateBody body;
    StatePacker reader(&parameters, true);
    if (!SerializeInstantiateBody(reader, body))
    {
        NetworkError(nullptr,
                     "Network.Instantiate on the receiving client failed because the message was malformed");
        return nullptr;
    }
    const auto entry = m_AssetToPrefab.find(body.guid);
    if (entry == m_AssetToPrefab.end())
    {
        NetworkError(nullptr,
                     "Network.Instantiate on the receiving client failed because the asset couldn't be found "
                     "in the project");
        return nullptr;
    }
    Zelva::GameObject* prefab = entry->second;
    // The GUID can be listed while its reference resolves to no object, which is reported
    // separately from an unknown GUID.
    if (prefab == nullptr)
    {
        NetworkError(nullptr, "Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* source = prefab;
    if (body.componentIndex != kPrefabGameObjectIndex)
    {
        // The index comes from the message, so it is compared with the local prefab: with three
        // components, 0 to 2 are accepted.
        if (body.componentIndex >= prefab->GetComponentCount())
        {
            NetworkError(nullptr, "Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        source = prefab->GetComponentPtrAtIndex(body.componentIndex);
    }
    // Cloning and waking are separate steps, and this table carries the clones from one to the
    // other. The view IDs are assigned in between.
    CloneRemapTable table;
    Object* clone = CloneObjectPositioned(source, body.position, body.rotation, table);
    Transform* transform = CloneTransform(clone);
    if (clone == nullptr || transform == nullptr)
        return clone;
    const NetworkViewID* list = body.viewIDs.data();
    int count = static_cast<int>(body.viewIDs.size());
    AssignViewIDs(*transform, list, count, true);
    // Both too few IDs (-1) and leftover IDs (above 0) end up here. The mismatch is only reported;
    // the object is still woken and returned.
    if (count != 0)
        NetworkError(nullptr,
                     "Network.Instantiate received non-matching number of view id's as contained in prefab");
    // Waking comes after the IDs are in place, and OnNetworkInstantiate comes last, so scripts get
    // that callback on an awake object whose views have been given their IDs.
    AwakeAndActivateClonedObjects(table);
    CallNetworkInstantiate(*transform, info);
    return clone;
}

// Goes through the stream three times: for the group alone, for building the object, and for the
// first view ID. Each later pass, and the relay, needs the read pointer set back first.
void NetworkManager::RPCNetworkInstantiate(PeerKit::RPCParameters* parameters)
{
    NetworkManager* manager = parameters != nullptr ? FromPeer(parameters->recipient) : nullptr;
    if (manager == nullptr)
        return;
    PeerKit::BitStream stream = RPCParametersStream(*parameters);
    int32_t group = 0;
    if (!stream.Read(group))
    {
        manager->NetworkError(nullptr,
                              "Network.Instantiate on the receiving client failed because the message was "
                              "malformed");
        return;
    }
    // The group is the first field, so a refused call stops here before anything is built, and it
    // is not relayed either.
    if (!manager->MayReceiveGroup(parameters->sender, group))
    {
        manager->NetworkInfo(nullptr,
                             "Network.Instantiate was ignored since the group of the network view is "
                             "disabled.");
        return;
    }
    stream.ResetReadPointer();
    const NetworkMessageInfo info = MessageInfo(static_cast<double>(parameters->remoteTimestamp) / 1000.0,
                                                manager->GetPlayerIndex(parameters->sender));
    manager->ReceiveInstantiate(stream, info);
    // The first view ID keys the buffered copy, so that removing the view's calls removes it.
    stream.ResetReadPointer();
    // Parsed again only to get the key. An empty list gives a default ID, the same key that
    // Instantiate uses for a prefab without views.
    NetworkInstantiateBody body;
    StatePacker reader(&stream, true);
    const NetworkViewID first = SerializeInstantiateBody(reader, body) && !body.viewIDs.empty()
                                    ? body.viewIDs.front()
                                    : NetworkViewID();
    stream.ResetReadPointer();
    manager->RelayRPC(kInstantiateRPC, kInstantiateMode, stream, parameters->sender,
                      parameters->remoteTimestamp, first, group);
}

// Destroys the object here and then tells the others. A client sends the call to the server alone,
// whose RPCNetworkDestroy broadcasts it further; any other peer type broadcasts it directly.
void NetworkManager::DestroyViewID(const NetworkViewID& viewID)
{
    if (m_DebugLevel >= 1)
    {
        const std::string message = "Destroying object with view ID '" + viewID.ToString() + "'";
        LogString(message.c_str());
    }
    NetworkView* view = ViewIDToNetworkView(viewID);
    if (view == nullptr)
    {
        NetworkError(nullptr, "Couldn't destroy object because the associate network view was not found");
        return;
    }
    // The group is read before the object is destroyed, since the view belongs to that object and
    // the send below still needs the value.
    const int group = view->GetGroup();
    if (Zelva::GameObject* gameObject = view->GetGameObjectPtr())
        Scripting::DestroyObjectFromScripting(PPtr<Object>(gameObject), -1.0f);
    // The stream is a member reused between sends, so it is emptied first; otherwise the ID would
    // follow older data.
    m_BitStream.Reset();
    viewID.Write(m_BitStream);
    if (m_PeerType != kClient)
    {
        BroadcastRPC(kDestroyRPC, &m_BitStream, PeerKit::kHighPriority, PeerKit::kUnassignedSystemAddress,
                     nullptr, group);
        return;
    }
    if (PlayerTable* server = FindPlayer(0))
    {
        const PlayerTable target = *server;
        SendRPCToTarget(kDestroyRPC, target, &m_BitStream, group);
    }
}

void NetworkManager::RPCNetworkDestroy(PeerKit::RPCParameters* parameters)
{
    NetworkManager* manager = parameters != nullptr ? FromPeer(parameters->recipient) : nullptr;
    if (manager == nullptr)
        return;
    PeerKit::BitStream stream = RPCParametersStream(*parameters);
    NetworkViewID viewID;
    if (!viewID.Read(stream))
    {
        manager->NetworkError(nullptr,
                              "Couldn't perform remote Network.Destroy because the message was malformed");
        return;
    }
    manager->NetworkLog(nullptr, "Network destroying view ID '%s'", viewID.ToString().c_str());
    // Group 0 is used when the view is unknown here. The server still broadcasts in that case, so
    // the object can be removed on peers that do have it.
    int group = 0;
    if (NetworkView* view = manager->ViewIDToNetworkView(viewID))
    {
        group = view->GetGroup();
        if (Zelva::GameObject* gameObject = view->GetGameObjectPtr())
            Scripting::DestroyObjectFromScripting(PPtr<Object>(gameObject), -1.0f);
    }
    else
        manager->NetworkError(
            nullptr,
            "Couldn't perform remote Network.Destroy because the network view '%s' could not be "
            "located.",
            viewID.ToString().c_str());
    if (manager->IsServer())
        manager->BroadcastRPC(kDestroyRPC, &stream, PeerKit::kHighPriority, parameters->sender, nullptr,
                              group);
}

void NetworkManager::DestroyPlayerObjects(int playerID)
{
    // A client is held to its own player ID, while the other peer types may name any player.
    if (m_PeerType == kClient && playerID != m_PlayerID)
    {
        NetworkError(nullptr, "A client can only destroy his own player objects, %d is a remote player",
                     playerID);
        return;
    }
    NetworkInfo(nullptr, "Destroying objects belonging to player %d", playerID);
    // The IDs are gathered first: destroying a view changes the lists being walked.
    std::vector<NetworkViewID> owned;
    for (NetworkViewList* list : {&m_SyncedViews, &m_NonSyncedViews})
        for (ListNode<NetworkView>* node = list->front(); node != list->end(); node = node->GetNext())
            if (GetViewIDOwner(node->GetData()->GetViewID()) == playerID)
                owned.push_back(node->GetData()->GetViewID());
    // Each ID is looked up anew, so a view that went away with an earlier object leads to a "not
    // found" error and not to the use of a stale pointer.
    for (const NetworkViewID& id : owned)
        DestroyViewID(id);
    if (owned.empty())
    {
        const std::string message =
            "No objects for the given player ID were deleted " + std::to_string(playerID);
        LogString(message.c_str());
    }
}
