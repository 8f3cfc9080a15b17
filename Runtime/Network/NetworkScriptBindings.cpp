// Internal calls of the legacy networking classes: NetworkPlayer, NetworkViewID, Ping,
// NetworkView, Network, BitStream, MasterServer and NetworkMessageInfo (core table 48). Every
// call goes to the network manager or the master-server client of the manager context; times
// of the kit (milliseconds) reach scripts in seconds.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/MasterServer.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkStatePacker.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Mono/ScriptApiCommon.h"
#include "Runtime/Network/NetworkScriptBindings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A player of the proxy connection: its address and GUID are the proxy's on a server using one.
const int kProxyPlayerID = -2;

// Common entry to the manager for the bindings below. The dereference at the end relies on the
// raise not returning, so callers get a valid reference and need no null test of their own.
NetworkManager& Manager()
{
    NetworkManager* manager = GetNetworkManager();
    if (manager == nullptr)
        Scripting::RaiseNullException("The network manager is not available.");
    return *manager;
}

// Same contract as Manager, for the master-server client: a missing client becomes a managed
// exception in the calling script.
MasterServerInterface& MasterServer()
{
    MasterServerInterface* client = GetMasterServerInterface();
    if (client == nullptr)
        Scripting::RaiseNullException("The master server interface is not available.");
    return *client;
}

// The manager can exist without a peer, so bindings that talk to the kit directly pass through
// this second check.
PeerKit::Peer& PeerOf(NetworkManager& manager)
{
    PeerKit::Peer* peer = manager.GetPeer();
    if (peer == nullptr)
        Scripting::RaiseNullException("The network peer is not available.");
    return *peer;
}

// Returns a string of its own. A TextOf(...).c_str() passed as an argument stays valid until the
// end of the full expression, hence for the whole call that receives it, but must not be kept
// beyond that.
std::string TextOf(MonoString* text)
{
    return ICallString{text}.AsUTF8();
}

// Counterpart of TextOf: creates a new managed string from native text, so two calls with equal
// text make two separate requests for a string.
MonoString* NewString(const std::string& text)
{
    return scripting_string_new(text);
}

// An address with the IP taken from the text (dotted or a host name) and the port kept.
PeerKit::SystemAddress WithIP(PeerKit::SystemAddress address, MonoString* text)
{
    // The address was passed by value, so the caller's stored one changes only when the result is
    // given to a setter.
    address.SetBinaryAddress(TextOf(text).c_str());
    return address;
}

// Keeps the IP and replaces the port. The cast keeps the low 16 bits: 25000 stays 25000, while
// 65616 becomes 80.
PeerKit::SystemAddress WithPort(PeerKit::SystemAddress address, int32_t port)
{
    address.port = static_cast<uint16_t>(port);
    return address;
}

// Turns the managed view into its native one for the NetworkView bindings, so the checks on a
// missing object sit in one place, ScriptingSelf.
NetworkView& ViewOf(MonoObject* self)
{
    return ScriptingSelf<NetworkView>(self);
}

// A null stream object and a stream without a packer end in the same exception, so the Serialize
// bindings can use the reference straight away.
StatePacker& PackerOf(MonoObject* self)
{
    StatePacker* packer =
        self != nullptr ? static_cast<StatePacker*>(GetNativePointerOfManaged(self)) : nullptr;
    if (packer == nullptr)
        Scripting::RaiseNullException("CHECK_PTR");
    return *packer;
}

// A null native object becomes a null managed reference instead of an exception. Find and
// get_observed use this to report that there is nothing to return.
MonoObject* WrapperOf(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// ---- NetworkPlayer ----

MonoString* NetworkPlayer_Internal_GetIPAddress(int32_t player)
{
    // The proxy ID counts on a server that uses a proxy; in any other state, -2 is looked up like
    // an ordinary player number. A player without an assigned address yields an empty text rather
    // than a formatted placeholder.
    NetworkManager& manager = Manager();
    if (player == kProxyPlayerID && manager.IsServer() && manager.GetUseProxy())
        return NewString(manager.GetProxyAddress().ToString(false));
    const PeerKit::SystemAddress address = manager.GetPlayerAddress(player);
    return NewString(address.IsUnassigned() ? std::string() : address.ToString(false));
}
int32_t NetworkPlayer_Internal_GetPort(int32_t player)
{
    return Manager().GetPlayerPort(player);
}
MonoString* NetworkPlayer_Internal_GetExternalIP()
{
    return NewString(PeerOf(Manager()).GetExternalID(PeerKit::kUnassignedSystemAddress).ToString(false));
}
int32_t NetworkPlayer_Internal_GetExternalPort()
{
    return PeerOf(Manager()).GetExternalID(PeerKit::kUnassignedSystemAddress).port;
}
// Asks the free function GetLocalIP, so unlike its neighbours it needs neither a manager nor a
// peer and raises nothing when they are missing.
MonoString* NetworkPlayer_Internal_GetLocalIP()
{
    return NewString(GetLocalIP());
}
// The local port is the manager's listen port; the peer isn't asked, so this works without one.
int32_t NetworkPlayer_Internal_GetLocalPort()
{
    return Manager().GetListenPort();
}
// Bound twice in the table below, as NetworkPlayer.Internal_GetPlayerIndex and as
// Network.Internal_GetPlayer; a change here affects both script calls.
int32_t Network_Internal_GetPlayer()
{
    return Manager().GetPlayerID();
}
MonoString* NetworkPlayer_Internal_GetGUID(int32_t player)
{
    // Follows the same proxy rule as the IP address getter, but the GUID comes from the kit by the
    // proxy's address. For other players the GUID recorded in the player table is used, and an
    // unknown player gives the text "0".
    NetworkManager& manager = Manager();
    if (player == kProxyPlayerID && manager.IsServer() && manager.GetUseProxy())
        return NewString(PeerOf(manager).GetGuidFromSystemAddress(manager.GetProxyAddress()).ToString());
    const PlayerTable* record = manager.FindPlayer(player);
    return NewString(record != nullptr ? record->guid : std::string("0"));
}
// This peer's own GUID comes from the kit, not the player table, so it needs a peer and raises an
// exception without one.
MonoString* NetworkPlayer_Internal_GetLocalGUID()
{
    return NewString(PeerOf(Manager()).GetMyGUID().ToString());
}

// ---- NetworkViewID ----

void NetworkViewID_INTERNAL_get_unassigned(NetworkViewID* value)
{
    *value = NetworkViewID::GetUnassignedViewID();
}
// Managed booleans cross the boundary as ManagedBool, so results are written out as 1 or 0 here
// and in the other bindings that return one.
ManagedBool NetworkViewID_INTERNAL_CALL_Internal_IsMine(const NetworkViewID* value)
{
    return Manager().IsViewIDMine(*value) ? 1 : 0;
}
void NetworkViewID_INTERNAL_CALL_Internal_GetOwner(const NetworkViewID* value, int32_t* player)
{
    *player = Manager().GetViewIDOwner(*value);
}
MonoString* NetworkViewID_INTERNAL_CALL_Internal_GetString(const NetworkViewID* value)
{
    return NewString(value->ToString());
}
// Compares the two IDs by value through their own operator and needs no manager, so scripts can
// compare IDs at any time.
ManagedBool NetworkViewID_INTERNAL_CALL_Internal_Compare(const NetworkViewID* lhs, const NetworkViewID* rhs)
{
    return *lhs == *rhs ? 1 : 0;
}

// ---- Ping: the managed object holds one reference to its native ping in "m_Ptr"; the
// manager's queue takes its own ----

void Ping_CUSTOM_Ping(MonoObject* self, MonoString* address)
{
    // The pointer is stored before the manager is asked for. If Manager raises, the managed object
    // already holds the ping, and DestroyPing can still release it.
    Ping* ping = new Ping(TextOf(address));
    SetNativePointerOfManaged(self, ping);
    Manager().PingAsync(ping);
}
// May be called repeatedly: the pointer is cleared before the release, so a second call finds null
// and returns, and the managed object's one reference is given up once. A ping still queued lives
// on through the manager's own reference.
void Ping_DestroyPing(MonoObject* self)
{
    Ping* ping = self != nullptr ? static_cast<Ping*>(GetNativePointerOfManaged(self)) : nullptr;
    if (ping == nullptr)
        return;
    SetNativePointerOfManaged(self, nullptr);
    ping->Release();
}
// For getters that have no sensible answer without a native ping: reading the time or IP after
// DestroyPing raises an exception.
Ping& PingOf(MonoObject* self)
{
    Ping* ping = self != nullptr ? static_cast<Ping*>(GetNativePointerOfManaged(self)) : nullptr;
    if (ping == nullptr)
        Scripting::RaiseNullException("The ping was destroyed.");
    return *ping;
}
// Doesn't go through PingOf: a destroyed ping reports "not done" rather than raising, so a script
// polling this value in a loop gets a plain answer.
ManagedBool Ping_get_isDone(MonoObject* self)
{
    Ping* ping = self != nullptr ? static_cast<Ping*>(GetNativePointerOfManaged(self)) : nullptr;
    return ping != nullptr && ping->GetIsDone() ? 1 : 0;
}
int32_t Ping_get_time(MonoObject* self)
{
    return PingOf(self).GetTime();
}
MonoString* Ping_get_ip(MonoObject* self)
{
    return NewString(PingOf(self).GetIP());
}

// ---- NetworkView ----

void NetworkView_Internal_RPC(MonoObject* view, MonoString* name, int32_t mode, MonoArray* arguments)
{
    // The temporary name lives until RPC returns, which covers packing, the local run on this
    // peer's scripts and the send.
    ViewOf(view).RPC(TextOf(name).c_str(), mode, arguments);
}
// Target form: the view writes the one-target mode itself, so the script passes a player ID in
// place of a mode.
void NetworkView_Internal_RPC_Target(MonoObject* view, MonoString* name, int32_t target, MonoArray* arguments)
{
    ViewOf(view).RPCToPlayer(TextOf(name).c_str(), target, arguments);
}
MonoObject* NetworkView_get_observed(MonoObject* self)
{
    return WrapperOf(ViewOf(self).GetObserved());
}
// The managed component is converted to its native Component first; the view stores the native
// side, and get_observed turns it back into a managed object.
void NetworkView_set_observed(MonoObject* self, MonoObject* component)
{
    ViewOf(self).SetObserved(ScriptingObjectOf<Zelva::Component>(component));
}
int32_t NetworkView_get_stateSynchronization(MonoObject* self)
{
    return ViewOf(self).GetStateSynchronization();
}
// The value passes as a plain number in both directions; this layer doesn't translate it, so the
// script enumeration and the native one must use the same numbers.
void NetworkView_set_stateSynchronization(MonoObject* self, int32_t value)
{
    ViewOf(self).SetStateSynchronization(value);
}
void NetworkView_Internal_GetViewID(MonoObject* self, NetworkViewID* value)
{
    *value = ViewOf(self).GetViewID();
}
// The ID arrives by pointer because it is a value type on the managed side. Calls sent afterwards
// carry the view's new ID, which receivers use to find their view.
void NetworkView_INTERNAL_CALL_Internal_SetViewID(MonoObject* self, const NetworkViewID* value)
{
    ViewOf(self).SetViewID(*value);
}
int32_t NetworkView_get_group(MonoObject* self)
{
    return ViewOf(self).GetGroup();
}
// The group set here decides whether the view's remote calls may leave, and a receiver tests the
// group of its own view. The two ends therefore have to agree on it for a call to be treated
// alike.
void NetworkView_set_group(MonoObject* self, int32_t group)
{
    ViewOf(self).SetGroup(group);
}
// Passes the view's answer back, so the script can tell whether the scope change was accepted.
ManagedBool NetworkView_SetScope(MonoObject* self, int32_t player, ManagedBool relevant)
{
    return ViewOf(self).SetScope(player, relevant != 0) ? 1 : 0;
}
// An ID that no view carries gives null to the script, as the manager returns a null view for it.
MonoObject* NetworkView_INTERNAL_CALL_Find(const NetworkViewID* value)
{
    return WrapperOf(Manager().ViewIDToNetworkView(*value));
}

// ---- Network ----

int32_t Network_InitializeServer(int32_t connections, int32_t listenPort, ManagedBool useNat)
{
    // The result is the manager's number, returned unchanged; failures of the start are reported
    // through it rather than by an exception raised here.
    return Manager().InitializeServer(connections, listenPort, useNat != 0);
}
// Older form without a NAT argument: it behaves exactly like InitializeServer with useNat set to
// false.
int32_t Network_Internal_InitializeServerDeprecated(int32_t connections, int32_t listenPort)
{
    return Manager().InitializeServer(connections, listenPort, false);
}
MonoString* Network_get_incomingPassword()
{
    PeerKit::Peer& peer = PeerOf(Manager());
    int length = 0;
    // Asked twice: the call with a null buffer yields the length alone, and the second fills a
    // buffer of that size. For a six-character password the first call sets length to 6, and six
    // zero bytes are then overwritten. With length 0 the second call is skipped.
    peer.GetIncomingPassword(nullptr, &length);
    std::string password(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        peer.GetIncomingPassword(password.data(), &length);
    // The second call gets the length by pointer and may change it, so the text is cut to what was
    // reported last; a negative length counts as 0.
    password.resize(static_cast<size_t>(length > 0 ? length : 0));
    return NewString(password);
}
void Network_set_incomingPassword(MonoString* text)
{
    // Held in a local so that data() stays valid during the call. An empty text is passed as a
    // null pointer with length 0, which stands for no password; otherwise the size is passed
    // explicitly, not found by a terminator.
    const std::string password = TextOf(text);
    PeerOf(Manager()).SetIncomingPassword(password.empty() ? nullptr : password.data(),
                                          static_cast<int>(password.size()));
}
int32_t Network_get_logLevel()
{
    return Manager().GetDebugLevel();
}
void Network_set_logLevel(int32_t level)
{
    Manager().SetDebugLevel(level);
}
void Network_InitializeSecurity()
{
    NetworkManager& manager = Manager();
    PeerKit::Peer& peer = PeerOf(manager);
    // Security can be set up on an inactive peer only. An active one logs an error and is left as
    // it was, so scripts have to call this before starting a server or connecting.
    if (peer.IsActive())
    {
        manager.NetworkError(nullptr, "You may not be connected when initializing security layer.");
        return;
    }
    peer.InitializeSecurity();
}
// A peer's public key as the script sees it: 64 lower-case hexadecimal digits, empty for none.
MonoString* KeyText(bool have, const std::uint8_t* key)
{
    // The key bytes are read only if the peer had a key. The callers pass an uninitialised buffer,
    // which must not be turned into text when the lookup failed.
    return NewString(have ? BytesToHexString(key, PeerKit::kSecurityKeyBytes) : std::string());
}
MonoString* Network_get_securityPublicKey()
{
    // The buffer has the kit's fixed key size; the peer's answer, not the buffer's content, tells
    // whether there is a key.
    std::uint8_t key[PeerKit::kSecurityKeyBytes];
    const bool have = PeerOf(Manager()).GetPublicKey(key);
    return KeyText(have, key);
}
// Shows the key set through the setter below in the same hexadecimal form the setter takes, so the
// text can be saved and assigned back.
MonoString* Network_get_expectedServerPublicKey()
{
    std::uint8_t key[PeerKit::kSecurityKeyBytes];
    const bool have = PeerOf(Manager()).GetExpectedServerKey(key);
    return KeyText(have, key);
}
// Three outcomes: an empty text clears the expected key, a full hexadecimal text replaces it, and
// anything else logs an error and leaves the old key in force.
void Network_set_expectedServerPublicKey(MonoString* text)
{
    const std::string hex = TextOf(text);
    PeerKit::Peer& peer = PeerOf(Manager());
    if (hex.empty())
    {
        peer.SetExpectedServerKey(nullptr);
        return;
    }
    // The length is tested first, then each character. With 32 key bytes the text needs 64 digits,
    // so 63 digits fail on length, and a text of 64 characters starting with "0x" fails on the x.
    const bool digits = hex.size() == 2 * PeerKit::kSecurityKeyBytes &&
                        std::all_of(hex.begin(), hex.end(), [](char c) { return HexDigitValue(c) >= 0; });
    if (!digits)
    {
        Manager().NetworkError(
            nullptr,
            "Network.expectedServerPublicKey takes %d hexadecimal digits (or an empty text to "
            "clear it); the key is unchanged.",
            int(2 * PeerKit::kSecurityKeyBytes));
        return;
    }
    std::uint8_t key[PeerKit::kSecurityKeyBytes];
    // sizeof gives the full key size because key is a local array here; through a pointer
    // parameter it would give the size of a pointer.
    HexToBytes(hex.c_str(), sizeof key, key);
    peer.SetExpectedServerKey(key);
}
// Single-host form. Both texts are copied into native strings before the manager sees them, and
// its numeric result goes back to the script unchanged.
int32_t Network_Internal_ConnectToSingleIP(MonoString* address, int32_t remotePort, int32_t localPort,
                                           MonoString* password)
{
    return Manager().Connect(TextOf(address), remotePort, localPort, TextOf(password));
}
int32_t Network_Internal_ConnectToGuid(MonoString* guid, MonoString* password)
{
    // The text goes to the manager, which parses it into the kit's GUID.
    return Manager().ConnectToGuid(TextOf(guid), 0, TextOf(password));
}
int32_t Network_Internal_ConnectToIPs(MonoArray* addresses, int32_t remotePort, int32_t localPort,
                                      MonoString* password)
{
    // Gathers the addresses in array order before connecting, so the manager receives the whole
    // list in one call instead of one attempt per address from here.
    std::vector<std::string> hosts;
    const uint32_t count = scripting_array_length_safe(addresses);
    for (uint32_t i = 0; i < count; ++i)
        hosts.push_back(TextOf(reinterpret_cast<MonoString*>(scripting_array_get_object(addresses, i))));
    return Manager().Connect(hosts, remotePort, localPort, TextOf(password));
}
void Network_Disconnect(int32_t timeout)
{
    Manager().Disconnect(timeout, true);
}
// Closes the connection to one player; the flag decides whether the other side is told. Disconnect
// above ends this peer's own session instead.
void Network_CloseConnection(int32_t player, ManagedBool sendNotification)
{
    Manager().CloseConnection(player, sendNotification != 0);
}
MonoArray* Network_get_connections()
{
    // The manager fills a list of player IDs, which is then copied into a managed array of
    // NetworkPlayer values. With no connections the script gets an array of length 0.
    std::vector<int> players;
    Manager().GetConnections(players);
    MonoArray* array = scripting_array_new(GetScriptApiCommonClass(&CommonScriptingClasses::networkPlayer),
                                           sizeof(int32_t), static_cast<uint32_t>(players.size()));
    // The null test sits in the loop condition, so a failed array creation skips the copying and
    // returns null to the script.
    for (size_t i = 0; array != nullptr && i < players.size(); ++i)
    {
        const int32_t id = players[i];
        // Each NetworkPlayer element is filled as one 32-bit player ID. The element size given at
        // creation, the one used for addressing and the copied size must stay equal; a further
        // field in the managed struct would break this copy.
        std::memcpy(scripting_array_element_ptr(array, static_cast<uint32_t>(i), sizeof(int32_t)), &id,
                    sizeof(id));
    }
    return array;
}
void Network_Internal_AllocateViewID(NetworkViewID* value)
{
    *value = Manager().AllocateViewID();
}
MonoObject* Network_INTERNAL_CALL_Instantiate(MonoObject* prefab, const Vector3f* position,
                                              const Quaternionf* rotation, int32_t group)
{
    // A missing or destroyed prefab raises an exception that names the managed object, before the
    // native object is dereferenced for the manager.
    Object* object = ScriptingObjectOf<Object>(prefab);
    if (object == nullptr)
        Scripting::RaiseNullExceptionObject(prefab);
    return WrapperOf(Manager().Instantiate(*object, *position, *rotation, group));
}
// Destroys by view ID rather than by object, so the script side has to find the ID of the object's
// view before calling this.
void Network_INTERNAL_CALL_Destroy(const NetworkViewID* value)
{
    Manager().DestroyViewID(*value);
}
void Network_DestroyPlayerObjects(int32_t player)
{
    Manager().DestroyPlayerObjects(player);
}
// Player, view ID and group mask reach the manager together, which picks the buffered calls to
// drop. Calls are buffered with a player, a view ID and a group, see AddRPC in the sending code.
void Network_INTERNAL_CALL_Internal_RemoveRPCs(int32_t player, const NetworkViewID* value, uint32_t groupMask)
{
    Manager().RemoveRPCs(player, *value, groupMask);
}
// Derived from the same peer type that get_peerType returns. While disconnected, this and
// get_isServer both give 0, so a false result here doesn't mean that the peer is a server.
ManagedBool Network_get_isClient()
{
    return Manager().GetPeerType() == NetworkManager::kClient ? 1 : 0;
}
ManagedBool Network_get_isServer()
{
    return Manager().GetPeerType() == NetworkManager::kServer ? 1 : 0;
}
int32_t Network_get_peerType()
{
    return Manager().GetPeerType();
}
void Network_SetLevelPrefix(int32_t prefix)
{
    Manager().SetLevelPrefix(prefix);
}
// GetLastPing and GetAveragePing share this: the kit's last round trip to the player's address.
int32_t Network_GetLastPing(int32_t player)
{
    // The player number is turned into an address first, as the kit knows its connections by
    // address and not by player ID.
    NetworkManager& manager = Manager();
    return PeerOf(manager).GetLastPing(manager.GetPlayerAddress(player));
}
float Network_get_sendRate()
{
    return Manager().GetSendRate();
}
void Network_set_sendRate(float rate)
{
    Manager().SetSendRate(rate);
}
// Flag pair for the manager's message queue; the setter treats any non-zero managed value as true.
ManagedBool Network_get_isMessageQueueRunning()
{
    return Manager().GetMessageQueueRunning() ? 1 : 0;
}
void Network_set_isMessageQueueRunning(ManagedBool running)
{
    Manager().SetMessageQueueRunning(running != 0);
}
void Network_SetReceivingEnabled(int32_t player, int32_t group, ManagedBool enabled)
{
    Manager().SetReceivingEnabled(player, group, enabled != 0);
}
// Takes no player: this switches a group for sending as a whole, whereas the specific form below
// switches it for a single player.
void Network_Internal_SetSendingGlobal(int32_t group, ManagedBool enabled)
{
    Manager().SetSendingGlobal(group, enabled != 0);
}
void Network_Internal_SetSendingSpecific(int32_t player, int32_t group, ManagedBool enabled)
{
    Manager().SetSendingEnabled(player, group, enabled != 0);
}
void Network_Internal_GetTime(double* seconds)
{
    *seconds = static_cast<double>(PeerKit::GetTime()) / 1000.0;
}
int32_t Network_get_minimumAllocatableViewIDs()
{
    return Manager().GetMinimumAllocatableViewIDs();
}
// The count is passed on without a range test at this level; any limit is up to the manager.
void Network_set_minimumAllocatableViewIDs(int32_t count)
{
    Manager().SetMinimumAllocatableViewIDs(count);
}
ManagedBool Network_get_useNat()
{
    return Manager().GetUseNat() ? 1 : 0;
}
void Network_set_useNat(ManagedBool useNat)
{
    Manager().SetUseNat(useNat != 0);
}
MonoString* Network_get_natFacilitatorIP()
{
    return NewString(Manager().GetFacilitatorAddress(true).ToString(true));
}
// Reads the stored address, replaces its IP and writes the whole address back. The port survives,
// so scripts may set IP and port in either order.
void Network_set_natFacilitatorIP(MonoString* text)
{
    NetworkManager& manager = Manager();
    manager.SetFacilitatorAddress(WithIP(manager.GetFacilitatorAddress(), text));
}
int32_t Network_get_natFacilitatorPort()
{
    return Manager().GetFacilitatorAddress(true).port;
}
// The other half of the facilitator address: here the IP is kept and the port replaced.
void Network_set_natFacilitatorPort(int32_t port)
{
    NetworkManager& manager = Manager();
    manager.SetFacilitatorAddress(WithPort(manager.GetFacilitatorAddress(), port));
}
// Two script calls share one manager function; its first argument selects the plain test (false)
// or the NAT test (true), and force is passed as the second.
int32_t Network_TestConnection(ManagedBool force)
{
    return Manager().TestConnection(false, force != 0);
}
int32_t Network_TestConnectionNAT(ManagedBool force)
{
    return Manager().TestConnection(true, force != 0);
}
MonoString* Network_get_connectionTesterIP()
{
    return NewString(Manager().GetConnTesterAddressField().ToString(false));
}
// Same read, change and write back as for the facilitator: the tester's port is kept while its IP
// changes.
void Network_set_connectionTesterIP(MonoString* text)
{
    NetworkManager& manager = Manager();
    manager.SetConnectionTesterAddress(WithIP(manager.GetConnTesterAddressField(), text));
}
int32_t Network_get_connectionTesterPort()
{
    return Manager().GetConnTesterAddressField().port;
}
// The new port goes through the 16-bit cast in WithPort, so the getter may return a smaller number
// than was set if the script passes a value above 65535.
void Network_set_connectionTesterPort(int32_t port)
{
    NetworkManager& manager = Manager();
    manager.SetConnectionTesterAddress(WithPort(manager.GetConnTesterAddressField(), port));
}
// Calls the free function of the same purpose, so it gives an answer even when no manager is
// available.
ManagedBool Network_HavePublicAddress()
{
    return HavePublicAddress() ? 1 : 0;
}
int32_t Network_get_maxConnections()
{
    return Manager().GetMaxConnections();
}
void Network_set_maxConnections(int32_t count)
{
    Manager().SetMaxConnections(count);
}
MonoString* Network_get_proxyIP()
{
    return NewString(Manager().GetProxyAddress().ToString(false));
}
// The proxy's IP and port form one stored address, changed one half at a time. PerformRPC sends to
// this address on a client that uses the proxy.
void Network_set_proxyIP(MonoString* text)
{
    NetworkManager& manager = Manager();
    manager.SetProxyAddress(WithIP(manager.GetProxyAddress(), text));
}
int32_t Network_get_proxyPort()
{
    return Manager().GetProxyAddress().port;
}
void Network_set_proxyPort(int32_t port)
{
    NetworkManager& manager = Manager();
    manager.SetProxyAddress(WithPort(manager.GetProxyAddress(), port));
}
// While this flag is set, a server also answers for player -2 with the proxy's address and GUID,
// and a client routes its remote calls through the proxy.
ManagedBool Network_get_useProxy()
{
    return Manager().GetUseProxy() ? 1 : 0;
}
void Network_set_useProxy(ManagedBool useProxy)
{
    Manager().SetUseProxy(useProxy != 0);
}
MonoString* Network_get_proxyPassword()
{
    return NewString(Manager().GetProxyPassword());
}
// Unlike the incoming password, an empty text gets no special treatment here; it reaches the
// manager as an empty string.
void Network_set_proxyPassword(MonoString* text)
{
    Manager().SetProxyPassword(TextOf(text));
}

// ---- BitStream: the packer the engine provides for one serialisation call, in "m_Ptr" ----

void BitStream_Serializeb(MonoObject* self, int32_t* value)
{
    // The managed side passes a 32-bit integer, while the packer has to see a bool to choose the
    // matching overload. The local is written back in both directions, so a value of 5 is 1 after
    // the call, when writing too.
    StatePacker& packer = PackerOf(self);
    bool flag = *value != 0;
    packer.Serialize(flag);
    *value = flag ? 1 : 0;
}
void BitStream_Serializec(MonoObject* self, uint16_t* value)
{
    // The managed char is 16 bits; its low 8 bits travel.
    StatePacker& packer = PackerOf(self);
    // For example 0x20AC travels as 0xAC. On the way back the cast to uint8_t prevents sign
    // extension: 0xE9 returns as 0x00E9, not 0xFFE9, where char is signed. The write-back also
    // happens when writing, so the script's own variable loses its high byte.
    char character = static_cast<char>(*value & 0xFF);
    packer.Serialize(character);
    *value = static_cast<uint8_t>(character);
}
// The packer works on the referenced value directly: it reads it when writing and overwrites it
// when reading. The pointer type selects the overload, so int16_t here and int32_t below have to
// match the managed types.
void BitStream_Serializes(MonoObject* self, int16_t* value)
{
    PackerOf(self).Serialize(*value);
}
void BitStream_Serializei(MonoObject* self, int32_t* value)
{
    PackerOf(self).Serialize(*value);
}
// The maximum delta goes to the packer along with the value; the integer, character, boolean and
// view ID forms have no such argument.
void BitStream_Serializef(MonoObject* self, float* value, float maximumDelta)
{
    PackerOf(self).Serialize(*value, maximumDelta);
}
// Quaternion and vector arrive as pointers to the script's own variables, so a reading packer
// fills them in place without a copy here.
void BitStream_INTERNAL_CALL_Serializeq(MonoObject* self, Quaternionf* value, float maximumDelta)
{
    PackerOf(self).Serialize(*value, maximumDelta);
}
void BitStream_INTERNAL_CALL_Serializev(MonoObject* self, Vector3f* value, float maximumDelta)
{
    PackerOf(self).Serialize(*value, maximumDelta);
}
// Uses the packer's own form for view IDs, so scripts can send a reference to a view inside their
// state.
void BitStream_INTERNAL_CALL_Serializen(MonoObject* self, NetworkViewID* value)
{
    PackerOf(self).Serialize(*value);
}
void BitStream_Serialize(MonoObject* self, MonoString** value)
{
    StatePacker& packer = PackerOf(self);
    // Managed strings can't be changed in place, so the two directions part. Writing sends the
    // current text and leaves the script's reference alone; reading starts from an empty text,
    // ignores the old reference and replaces it with a new string.
    if (packer.IsWriting())
    {
        std::string text = TextOf(*value);
        packer.Serialize(text);
        return;
    }
    std::string text;
    packer.Serialize(text);
    *value = NewString(text);
}
// Scripts use this and isWriting to choose a direction; both ask the packer itself, so they raise
// an exception when the stream has no packer.
ManagedBool BitStream_get_isReading(MonoObject* self)
{
    return PackerOf(self).IsReading() ? 1 : 0;
}
ManagedBool BitStream_get_isWriting(MonoObject* self)
{
    return PackerOf(self).IsWriting() ? 1 : 0;
}

// ---- MasterServer ----

MonoString* MasterServer_get_ipAddress()
{
    return NewString(MasterServer().GetIPAddress());
}
// Sets the address the client uses for the master server; the port is kept separately, so each can
// be changed without the other.
void MasterServer_set_ipAddress(MonoString* text)
{
    MasterServer().SetIPAddress(TextOf(text));
}
int32_t MasterServer_get_port()
{
    return MasterServer().GetPort();
}
void MasterServer_set_port(int32_t port)
{
    MasterServer().SetPort(port);
}
// Starts the query and returns nothing. The hosts are fetched with PollHostList, which scripts
// call later, as often as they like.
void MasterServer_RequestHostList(MonoString* gameType)
{
    MasterServer().QueryHostList(TextOf(gameType));
}

// Follows Mono's rule for mono_field_set_value: for a value-type field, value points to the data;
// for a reference field, it is the object itself. A field that the class lacks is skipped, so a
// renamed managed field silently keeps its default.
void SetField(MonoObject* object, MonoClass* klass, const char* name, void* value)
{
    if (MonoClassField* field = scripting_class_get_field_from_name(klass, name))
        gMonoFunctions.mono_field_set_value(object, field, value);
}

// Builds a managed HostData array from the list the client holds at this moment, without asking
// the server. An empty list gives an array of length 0.
MonoArray* MasterServer_PollHostList()
{
    // A local copy of the list, so the references taken in the loop stay valid whatever happens to
    // the client's own list while managed objects are created.
    const std::vector<HostData> hosts = MasterServer().GetHostList();
    MonoClass* klass = GetScriptApiCommonClass(&CommonScriptingClasses::hostData);
    MonoArray* array = scripting_array_new(klass, sizeof(MonoObject*), static_cast<uint32_t>(hosts.size()));
    for (size_t i = 0; array != nullptr && klass != nullptr && i < hosts.size(); ++i)
    {
        const HostData& host = hosts[i];
        MonoObject* object = scripting_object_new(klass);
        // Copied into 32-bit locals because Mono reads as many bytes as the managed field is wide,
        // starting at the given address. Pointing it at a narrower native member such as a bool
        // would read past that member.
        int32_t useNat = host.useNat;
        int32_t connectedPlayers = host.connectedPlayers;
        int32_t playerLimit = host.playerLimit;
        int32_t port = host.port;
        int32_t passwordProtected = host.passwordProtected ? 1 : 0;
        // The names must match the private fields of the managed HostData exactly. Numbers are
        // passed by address, texts and arrays as the managed reference itself.
        SetField(object, klass, "m_Nat", &useNat);
        SetField(object, klass, "m_GameType", NewString(host.gameType));
        SetField(object, klass, "m_GameName", NewString(host.gameName));
        SetField(object, klass, "m_ConnectedPlayers", &connectedPlayers);
        SetField(object, klass, "m_PlayerLimit", &playerLimit);
        // A host can list several addresses, so this field receives a managed string array, in a
        // form that fits the address list of ConnectToIPs.
        SetField(object, klass, "m_IP", StringVectorToScriptingArray(host.ip));
        SetField(object, klass, "m_Port", &port);
        SetField(object, klass, "m_PasswordProtected", &passwordProtected);
        SetField(object, klass, "m_Comment", NewString(host.comment));
        SetField(object, klass, "m_GUID", NewString(host.guid));
        // The finished object goes into the slot with the same index as its native host, so the
        // script sees the client's order.
        scripting_array_set_object(array, static_cast<uint32_t>(i), object);
    }
    return array;
}
// The three texts are copied to native strings for the client. The game type is the key by which
// RequestHostList asks for hosts, so both sides of a game must use the same one.
void MasterServer_RegisterHost(MonoString* gameType, MonoString* gameName, MonoString* comment)
{
    MasterServer().RegisterHost(TextOf(gameType), TextOf(gameName), TextOf(comment));
}
void MasterServer_UnregisterHost()
{
    MasterServer().UnregisterHost();
}
void MasterServer_ClearHostList()
{
    MasterServer().ClearHostList();
}
int32_t MasterServer_get_updateRate()
{
    return MasterServer().GetUpdateRate();
}
// The rate is given in seconds and passed on as it is, unlike the kit's times, which are converted
// from milliseconds.
void MasterServer_set_updateRate(int32_t seconds)
{
    MasterServer().SetUpdateRate(seconds);
}
ManagedBool MasterServer_get_dedicatedServer()
{
    return MasterServer().GetDedicatedServer() ? 1 : 0;
}
// Any non-zero managed value counts as true; the getter gives back exactly 1 or 0.
void MasterServer_set_dedicatedServer(ManagedBool dedicated)
{
    MasterServer().SetDedicatedServer(dedicated != 0);
}

// ---- NetworkMessageInfo ----

MonoObject* NetworkMessageInfo_NullNetworkView(void*)
{
    // The argument is ignored: the result is a null reference for any message info.
    return nullptr;
}

// One row per script call: the managed method's full name and the function that serves it. A new
// binding needs both a function above and a row here, with a backslash on each row but the last. A
// // comment between the rows would swallow those after it, because lines are joined before
// comments are removed.
#define NETWORK_BINDINGS(X)                                                                                  \
    X("ZelvaEngine.NetworkPlayer::Internal_GetIPAddress", NetworkPlayer_Internal_GetIPAddress)               \
    X("ZelvaEngine.NetworkPlayer::Internal_GetPort", NetworkPlayer_Internal_GetPort)                         \
    X("ZelvaEngine.NetworkPlayer::Internal_GetExternalIP", NetworkPlayer_Internal_GetExternalIP)             \
    X("ZelvaEngine.NetworkPlayer::Internal_GetExternalPort", NetworkPlayer_Internal_GetExternalPort)         \
    X("ZelvaEngine.NetworkPlayer::Internal_GetLocalIP", NetworkPlayer_Internal_GetLocalIP)                   \
    X("ZelvaEngine.NetworkPlayer::Internal_GetLocalPort", NetworkPlayer_Internal_GetLocalPort)               \
    X("ZelvaEngine.NetworkPlayer::Internal_GetPlayerIndex", Network_Internal_GetPlayer)                      \
    X("ZelvaEngine.NetworkPlayer::Internal_GetGUID", NetworkPlayer_Internal_GetGUID)                         \
    X("ZelvaEngine.NetworkPlayer::Internal_GetLocalGUID", NetworkPlayer_Internal_GetLocalGUID)               \
    X("ZelvaEngine.NetworkViewID::INTERNAL_get_unassigned", NetworkViewID_INTERNAL_get_unassigned)           \
    X("ZelvaEngine.NetworkViewID::INTERNAL_CALL_Internal_IsMine",                                            \
      NetworkViewID_INTERNAL_CALL_Internal_IsMine)                                                           \
    X("ZelvaEngine.NetworkViewID::INTERNAL_CALL_Internal_GetOwner",                                          \
      NetworkViewID_INTERNAL_CALL_Internal_GetOwner)                                                         \
    X("ZelvaEngine.NetworkViewID::INTERNAL_CALL_Internal_GetString",                                         \
      NetworkViewID_INTERNAL_CALL_Internal_GetString)                                                        \
    X("ZelvaEngine.NetworkViewID::INTERNAL_CALL_Internal_Compare",                                           \
      NetworkViewID_INTERNAL_CALL_Internal_Compare)                                                          \
    X("ZelvaEngine.Ping::.ctor", Ping_CUSTOM_Ping)                                                           \
    X("ZelvaEngine.Ping::DestroyPing", Ping_DestroyPing)                                                     \
    X("ZelvaEngine.Ping::get_isDone", Ping_get_isDone)                                                       \
    X("ZelvaEngine.Ping::get_time", Ping_get_time)                                                           \
    X("ZelvaEngine.Ping::get_ip", Ping_get_ip)                                                               \
    X("ZelvaEngine.NetworkView::Internal_RPC", NetworkView_Internal_RPC)                                     \
    X("ZelvaEngine.NetworkView::Internal_RPC_Target", NetworkView_Internal_RPC_Target)                       \
    X("ZelvaEngine.NetworkView::get_observed", NetworkView_get_observed)                                     \
    X("ZelvaEngine.NetworkView::set_observed", NetworkView_set_observed)                                     \
    X("ZelvaEngine.NetworkView::get_stateSynchronization", NetworkView_get_stateSynchronization)             \
    X("ZelvaEngine.NetworkView::set_stateSynchronization", NetworkView_set_stateSynchronization)             \
    X("ZelvaEngine.NetworkView::Internal_GetViewID", NetworkView_Internal_GetViewID)                         \
    X("ZelvaEngine.NetworkView::INTERNAL_CALL_Internal_SetViewID",                                           \
      NetworkView_INTERNAL_CALL_Internal_SetViewID)                                                          \
    X("ZelvaEngine.NetworkView::get_group", NetworkView_get_group)                                           \
    X("ZelvaEngine.NetworkView::set_group", NetworkView_set_group)                                           \
    X("ZelvaEngine.NetworkView::SetScope", NetworkView_SetScope)                                             \
    X("ZelvaEngine.NetworkView::INTERNAL_CALL_Find", NetworkView_INTERNAL_CALL_Find)                         \
    X("ZelvaEngine.Network::InitializeServer", Network_InitializeServer)                                     \
    X("ZelvaEngine.Network::Internal_InitializeServerDeprecated",                                            \
      Network_Internal_InitializeServerDeprecated)                                                           \
    X("ZelvaEngine.Network::get_incomingPassword", Network_get_incomingPassword)                             \
    X("ZelvaEngine.Network::set_incomingPassword", Network_set_incomingPassword)                             \
    X("ZelvaEngine.Network::get_logLevel", Network_get_logLevel)                                             \
    X("ZelvaEngine.Network::set_logLevel", Network_set_logLevel)                                             \
    X("ZelvaEngine.Network::InitializeSecurity", Network_InitializeSecurity)                                 \
    X("ZelvaEngine.Network::get_securityPublicKey", Network_get_securityPublicKey)                           \
    X("ZelvaEngine.Network::get_expectedServerPublicKey", Network_get_expectedServerPublicKey)               \
    X("ZelvaEngine.Network::set_expectedServerPublicKey", Network_set_expectedServerPublicKey)               \
    X("ZelvaEngine.Network::Internal_ConnectToSingleIP", Network_Internal_ConnectToSingleIP)                 \
    X("ZelvaEngine.Network::Internal_ConnectToGuid", Network_Internal_ConnectToGuid)                         \
    X("ZelvaEngine.Network::Internal_ConnectToIPs", Network_Internal_ConnectToIPs)                           \
    X("ZelvaEngine.Network::Disconnect", Network_Disconnect)                                                 \
    X("ZelvaEngine.Network::CloseConnection", Network_CloseConnection)                                       \
    X("ZelvaEngine.Network::get_connections", Network_get_connections)                                       \
    X("ZelvaEngine.Network::Internal_GetPlayer", Network_Internal_GetPlayer)                                 \
    X("ZelvaEngine.Network::Internal_AllocateViewID", Network_Internal_AllocateViewID)                       \
    X("ZelvaEngine.Network::INTERNAL_CALL_Instantiate", Network_INTERNAL_CALL_Instantiate)                   \
    X("ZelvaEngine.Network::INTERNAL_CALL_Destroy", Network_INTERNAL_CALL_Destroy)                           \
    X("ZelvaEngine.Network::DestroyPlayerObjects", Network_DestroyPlayerObjects)                             \
    X("ZelvaEngine.Network::INTERNAL_CALL_Internal_RemoveRPCs", Network_INTERNAL_CALL_Internal_RemoveRPCs)   \
    X("ZelvaEngine.Network::get_isClient", Network_get_isClient)                                             \
    X("ZelvaEngine.Network::get_isServer", Network_get_isServer)                                             \
    X("ZelvaEngine.Network::get_peerType", Network_get_peerType)                                             \
    X("ZelvaEngine.Network::SetLevelPrefix", Network_SetLevelPrefix)                                         \
    X("ZelvaEngine.Network::GetLastPing", Network_GetLastPing)                                               \
    X("ZelvaEngine.Network::GetAveragePing", Network_GetLastPing)                                            \
    X("ZelvaEngine.Network::get_sendRate", Network_get_sendRate)                                             \
    X("ZelvaEngine.Network::set_sendRate", Network_set_sendRate)                                             \
    X("ZelvaEngine.Network::get_isMessageQueueRunning", Network_get_isMessageQueueRunning)                   \
    X("ZelvaEngine.Network::set_isMessageQueueRunning", Network_set_isMessageQueueRunning)                   \
    X("ZelvaEngine.Network::SetReceivingEnabled", Network_SetReceivingEnabled)                               \
    X("ZelvaEngine.Network::Internal_SetSendingGlobal", Network_Internal_SetSendingGlobal)                   \
    X("ZelvaEngine.Network::Internal_SetSendingSpecific", Network_Internal_SetSendingSpecific)               \
    X("ZelvaEngine.Network::Internal_GetTime", Network_Internal_GetTime)                                     \
    X("ZelvaEngine.Network::get_minimumAllocatableViewIDs", Network_get_minimumAllocatableViewIDs)           \
    X("ZelvaEngine.Network::set_minimumAllocatableViewIDs", Network_set_minimumAllocatableViewIDs)           \
    X("ZelvaEngine.Network::get_useNat", Network_get_useNat)                                                 \
    X("ZelvaEngine.Network::set_useNat", Network_set_useNat)                                                 \
    X("ZelvaEngine.Network::get_natFacilitatorIP", Network_get_natFacilitatorIP)                             \
    X("ZelvaEngine.Network::set_natFacilitatorIP", Network_set_natFacilitatorIP)                             \
    X("ZelvaEngine.Network::get_natFacilitatorPort", Network_get_natFacilitatorPort)                         \
    X("ZelvaEngine.Network::set_natFacilitatorPort", Network_set_natFacilitatorPort)                         \
    X("ZelvaEngine.Network::TestConnection", Network_TestConnection)                                         \
    X("ZelvaEngine.Network::TestConnectionNAT", Network_TestConnectionNAT)                                   \
    X("ZelvaEngine.Network::get_connectionTesterIP", Network_get_connectionTesterIP)                         \
    X("ZelvaEngine.Network::set_connectionTesterIP", Network_set_connectionTesterIP)                         \
    X("ZelvaEngine.Network::get_connectionTesterPort", Network_get_connectionTesterPort)                     \
    X("ZelvaEngine.Network::set_connectionTesterPort", Network_set_connectionTesterPort)                     \
    X("ZelvaEngine.Network::HavePublicAddress", Network_HavePublicAddress)                                   \
    X("ZelvaEngine.Network::get_maxConnections", Network_get_maxConnections)                                 \
    X("ZelvaEngine.Network::set_maxConnections", Network_set_maxConnections)                                 \
    X("ZelvaEngine.Network::get_proxyIP", Network_get_proxyIP)                                               \
    X("ZelvaEngine.Network::set_proxyIP", Network_set_proxyIP)                                               \
    X("ZelvaEngine.Network::get_proxyPort", Network_get_proxyPort)                                           \
    X("ZelvaEngine.Network::set_proxyPort", Network_set_proxyPort)                                           \
    X("ZelvaEngine.Network::get_useProxy", Network_get_useProxy)                                             \
    X("ZelvaEngine.Network::set_useProxy", Network_set_useProxy)                                             \
    X("ZelvaEngine.Network::get_proxyPassword", Network_get_proxyPassword)                                   \
    X("ZelvaEngine.Network::set_proxyPassword", Network_set_proxyPassword)                                   \
    X("ZelvaEngine.BitStream::Serializeb", BitStream_Serializeb)                                             \
    X("ZelvaEngine.BitStream::Serializec", BitStream_Serializec)                                             \
    X("ZelvaEngine.BitStream::Serializes", BitStream_Serializes)                                             \
    X("ZelvaEngine.BitStream::Serializei", BitStream_Serializei)                                             \
    X("ZelvaEngine.BitStream::Serializef", BitStream_Serializef)                                             \
    X("ZelvaEngine.BitStream::INTERNAL_CALL_Serializeq", BitStream_INTERNAL_CALL_Serializeq)                 \
    X("ZelvaEngine.BitStream::INTERNAL_CALL_Serializev", BitStream_INTERNAL_CALL_Serializev)                 \
    X("ZelvaEngine.BitStream::INTERNAL_CALL_Serializen", BitStream_INTERNAL_CALL_Serializen)                 \
    X("ZelvaEngine.BitStream::Serialize", BitStream_Serialize)                                               \
    X("ZelvaEngine.BitStream::get_isReading", BitStream_get_isReading)                                       \
    X("ZelvaEngine.BitStream::get_isWriting", BitStream_get_isWriting)                                       \
    X("ZelvaEngine.MasterServer::get_ipAddress", MasterServer_get_ipAddress)                                 \
    X("ZelvaEngine.MasterServer::set_ipAddress", MasterServer_set_ipAddress)                                 \
    X("ZelvaEngine.MasterServer::get_port", MasterServer_get_port)                                           \
    X("ZelvaEngine.MasterServer::set_port", MasterServer_set_port)                                           \
    X("ZelvaEngine.MasterServer::RequestHostList", MasterServer_RequestHostList)                             \
    X("ZelvaEngine.MasterServer::PollHostList", MasterServer_PollHostList)                                   \
    X("ZelvaEngine.MasterServer::RegisterHost", MasterServer_RegisterHost)                                   \
    X("ZelvaEngine.MasterServer::UnregisterHost", MasterServer_UnregisterHost)                               \
    X("ZelvaEngine.MasterServer::ClearHostList", MasterServer_ClearHostList)                                 \
    X("ZelvaEngine.MasterServer::get_updateRate", MasterServer_get_updateRate)                               \
    X("ZelvaEngine.MasterServer::set_updateRate", MasterServer_set_updateRate)                               \
    X("ZelvaEngine.MasterServer::get_dedicatedServer", MasterServer_get_dedicatedServer)                     \
    X("ZelvaEngine.MasterServer::set_dedicatedServer", MasterServer_set_dedicatedServer)                     \
    X("ZelvaEngine.NetworkMessageInfo::NullNetworkView", NetworkMessageInfo_NullNetworkView)

// Expands the rows into the table. It stands inside the unnamed namespace and after the functions,
// since it names each of them.
ZELVA_DEFINE_BINDING_TABLE(kNetworkBindings, NETWORK_BINDINGS)
} // namespace

// Placed outside the unnamed namespace; the adder below registers this getter's address for the
// network table, so the table itself can stay private here.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetNetworkBindingTable, kNetworkBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddNetworkBindingTables, {kCoreTableNetwork, 0, &GetNetworkBindingTable})
