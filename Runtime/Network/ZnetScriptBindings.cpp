// The internal calls of "ZelvaEngine.Networking": the configuration wrappers (their native
// record in the managed object's "m_Ptr") and NetworkTransport, which goes to the transport
// object. The wrappers convert arguments, check objects and byte arrays and raise the managed
// exceptions; all work is done by the transport.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Network/ZnetManager.h"
#include "Runtime/Network/ZnetModule.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// One byte, the size in which Mono passes a managed bool to an internal call. Results are turned
// into exactly 1 or 0 before they go back.
typedef uint8_t ManagedFlag;

// Turns a managed wrapper into the native record it holds. The cast is unchecked, so T must be the
// type that the wrapper's InitWrapper stored. A wrapper not yet initialised, or already disposed,
// holds null and raises here instead of reaching freed memory.
template <class T> T& RecordOf(MonoObject* self)
{
    T* record = self != nullptr ? static_cast<T*>(GetNativePointerOfManaged(self)) : nullptr;
    if (record == nullptr)
        Scripting::RaiseNullException("GetRef");
    // Reached only with a record: the code counts on the raise above not returning.
    return *record;
}

// Frees the record behind a wrapper. T must be the type it was created with, since delete runs
// that type's destructor. A null object is passed over quietly, unlike in RecordOf.
template <class T> void DisposeRecord(MonoObject* self)
{
    if (self == nullptr)
        return;
    delete static_cast<T*>(GetNativePointerOfManaged(self));
    // Clearing the pointer makes a second Dispose delete null, which does nothing, and makes a
    // later RecordOf raise.
    SetNativePointerOfManaged(self, nullptr);
}

// The gate for calls that need a running transport: without one, the script gets an exception
// naming Init(). Init, Shutdown, the scene ID calls and get_IsStarted use the static functions of
// ZnetManager instead, so they do not raise from here.
ZnetManager& Transport()
{
    ZnetManager* manager = ZnetManager::Get();
    if (manager == nullptr)
        Scripting::RaiseNullException("Before using the library you should call Init() and do not forget to "
                                      "call Shutdown() afterwards");
    return *manager;
}

// The array's bytes for a call that reads or writes `size` of them: a null array is no buffer;
// an array shorter than the size is refused before anything is sent or written.
uint8_t* BytesOf(MonoArray* array, int32_t size)
{
    // The size is not checked for a null array, so a caller that passes the size on as room to
    // write must turn it into 0 itself, as NT_Receive does.
    if (array == nullptr)
        return nullptr;
    // For an array of 100 bytes, sizes 0 to 100 pass, while 101 and -1 raise.
    if (size < 0 || uint32_t(size) > scripting_array_length_safe(array))
        Scripting::RaiseArgumentException("The byte array holds fewer bytes than the size given (%d)", size);
    // The pointer leads into the managed array itself, with elements of one byte, so what the
    // transport writes there is seen by the script without a copy back.
    return static_cast<uint8_t*>(scripting_array_element_ptr(array, 0, 1));
}

// Gives the text as UTF-8 in a string the caller owns. The result cannot tell a null text from an
// empty one, so callers that care test the MonoString itself.
std::string TextOf(MonoString* text)
{
    return ICallString{text}.ToUTF8();
}

// ---- ConnectionSimulatorConfig ----
void Sim_ctor(MonoObject* self, int32_t a, int32_t b, int32_t c, int32_t d, float loss)
{
    // Checked before the record is allocated, as nothing would own the record if the raise came
    // after.
    if (self == nullptr)
        Scripting::RaiseNullException("GetRef");
    // The values are given by position, so a, b, c, d and loss must stay in the order the record
    // takes them.
    ConnectionSimulatorConfig* config = new ConnectionSimulatorConfig{a, b, c, d, loss};
    // From here the managed object owns the record, until Sim_Dispose deletes it.
    SetNativePointerOfManaged(self, config);
}
void Sim_Dispose(MonoObject* self)
{
    DisposeRecord<ConnectionSimulatorConfig>(self);
}

// ---- ConnectionConfigInternal ----
void CC_InitWrapper(MonoObject* self)
{
    if (self == nullptr)
        Scripting::RaiseNullException("GetRef");
    // The record starts with the defaults of ConnectionConfig; the CC_Init setters below then
    // change it one value at a time.
    SetNativePointerOfManaged(self, new ConnectionConfig());
}
uint8_t CC_AddChannel(MonoObject* self, uint8_t type)
{
    return RecordOf<ConnectionConfig>(self).AddChannel(type);
}
uint8_t CC_GetChannel(MonoObject* self, uint8_t index)
{
    ConnectionConfig& config = RecordOf<ConnectionConfig>(self);
    // The index is unsigned, so only the upper end needs a test: with 3 channels, 0 to 2 pass and
    // 3 raises.
    if (index >= config.GetChannelCount())
        Scripting::RaiseOutOfRangeException("requested channel greater than channel size");
    return config.GetChannel(index);
}
int32_t CC_get_ChannelSize(MonoObject* self)
{
    return RecordOf<ConnectionConfig>(self).GetChannelCount();
}
ManagedFlag CC_InitPacketSize(MonoObject* self, uint16_t value)
{
    // The one setter here whose refusal reaches the script: a false from SetPacketSize becomes an
    // exception, so a call that returns at all returns 1.
    if (!RecordOf<ConnectionConfig>(self).SetPacketSize(value))
        Scripting::RaiseOutOfRangeException("PacketSize is too small");
    return 1;
}
// Makes one wrapper per row below: InitPingTimeout becomes CC_InitPingTimeout, which calls
// SetPingTimeout on the record. The binding list names these functions in full, so renaming a row
// here means renaming it there too. Whatever a setter returns is dropped.
#define ZELVA_ZNET_CC_SETTER(name, type, setter)                                                             \
    void CC_##name(MonoObject* self, type value)                                                             \
    {                                                                                                        \
        RecordOf<ConnectionConfig>(self).setter(value);                                                      \
    }
// The middle column is the width of the managed argument and must match it, since Mono calls
// through a plain function pointer and checks no types. Sizes and counts take 16 bits, timeouts
// and the delay 32, the drop thresholds and the attempt limit 8.
ZELVA_ZNET_CC_SETTER(InitFragmentSize, uint16_t, SetFragmentSize)
ZELVA_ZNET_CC_SETTER(InitResendTimeout, uint32_t, SetResendTimeout)
ZELVA_ZNET_CC_SETTER(InitDisconnectTimeout, uint32_t, SetDisconnectTimeout)
ZELVA_ZNET_CC_SETTER(InitConnectTimeout, uint32_t, SetConnectTimeout)
ZELVA_ZNET_CC_SETTER(InitMinUpdateTimeout, uint32_t, SetMinUpdateTimeout)
ZELVA_ZNET_CC_SETTER(InitPingTimeout, uint32_t, SetPingTimeout)
ZELVA_ZNET_CC_SETTER(InitReducedPingTimeout, uint32_t, SetReducedPingTimeout)
ZELVA_ZNET_CC_SETTER(InitAllCostTimeout, uint32_t, SetAllCostTimeout)
ZELVA_ZNET_CC_SETTER(InitNetworkDropThreshold, uint8_t, SetNetworkDropThreshold)
ZELVA_ZNET_CC_SETTER(InitOverflowDropThreshold, uint8_t, SetOverflowDropThreshold)
ZELVA_ZNET_CC_SETTER(InitMaxConnectionAttempt, uint8_t, SetMaxConnectionAttempt)
ZELVA_ZNET_CC_SETTER(InitAckDelay, uint32_t, SetAckDelay)
ZELVA_ZNET_CC_SETTER(InitMaxCombinedReliableMessageSize, uint16_t, SetMaxCombinedReliableMessageSize)
ZELVA_ZNET_CC_SETTER(InitMaxCombinedReliableMessageCount, uint16_t, SetMaxCombinedReliableMessageCount)
ZELVA_ZNET_CC_SETTER(InitMaxSentMessageQueueSize, uint16_t, SetMaxSentMessageQueueSize)
#undef ZELVA_ZNET_CC_SETTER
void CC_InitIsAcksLong(MonoObject* self, ManagedFlag value)
{
    // Any nonzero byte counts as true, not just 1.
    RecordOf<ConnectionConfig>(self).SetIsAcksLong(value != 0);
}
void CC_Dispose(MonoObject* self)
{
    DisposeRecord<ConnectionConfig>(self);
}

// ---- HostTopologyInternal ----
void HT_InitWrapper(MonoObject* self, MonoObject* config, int32_t maxDefaultConnections)
{
    if (self == nullptr)
        Scripting::RaiseNullException("GetRef");
    // Raises for a null or disposed config before the topology is allocated, so a failed call
    // leaves `self` as it was.
    ConnectionConfig& defaultConfig = RecordOf<ConnectionConfig>(config);
    SetNativePointerOfManaged(self, new HostTopology(defaultConfig, uint16_t(maxDefaultConnections)));
}
// Both objects are checked, the topology first, before anything is added. The number returned is
// the one the topology gives, passed on unchanged.
uint16_t HT_AddSpecialConnectionConfigWrapper(MonoObject* self, MonoObject* config)
{
    HostTopology& topology = RecordOf<HostTopology>(self);
    return topology.AddSpecialConnectionConfig(RecordOf<ConnectionConfig>(config));
}
void HT_InitReceivedPoolSize(MonoObject* self, uint16_t value)
{
    // The pool values are written straight to the record's fields, so no range is checked at this
    // point.
    RecordOf<HostTopology>(self).m_ReceivedPoolSize = value;
}
void HT_InitSentMessagePoolSize(MonoObject* self, uint16_t value)
{
    RecordOf<HostTopology>(self).m_SentMessagePoolSize = value;
}
void HT_InitMessagePoolSizeGrowthFactor(MonoObject* self, float value)
{
    RecordOf<HostTopology>(self).m_MessagePoolSizeGrowthFactor = value;
}
void HT_Dispose(MonoObject* self)
{
    DisposeRecord<HostTopology>(self);
}

// ---- GlobalConfigInternal ----
void GC_InitWrapper(MonoObject* self)
{
    if (self == nullptr)
        Scripting::RaiseNullException("GetRef");
    // Starts from the defaults of GlobalConfig. The record is only read by the transport once
    // NT_InitWithParameters passes it on, so a script sets its values before that call.
    SetNativePointerOfManaged(self, new GlobalConfig());
}
void GC_InitThreadAwakeTimeout(MonoObject* self, uint32_t value)
{
    RecordOf<GlobalConfig>(self).InitThreadAwakeTimeout(value);
}
void GC_InitReactorModel(MonoObject* self, uint8_t value)
{
    // The reactor model travels as a bare byte; this wrapper does not check that it names a known
    // model.
    RecordOf<GlobalConfig>(self).InitReactorModel(value);
}
void GC_InitReactorMaximumReceivedMessages(MonoObject* self, uint16_t value)
{
    RecordOf<GlobalConfig>(self).InitReactorMaximumReceivedMessages(value);
}
void GC_InitReactorMaximumSentMessages(MonoObject* self, uint16_t value)
{
    RecordOf<GlobalConfig>(self).InitReactorMaximumSentMessages(value);
}
void GC_InitMaxPacketSize(MonoObject* self, uint16_t value)
{
    RecordOf<GlobalConfig>(self).InitMaxPacketSize(value);
}
void GC_Dispose(MonoObject* self)
{
    DisposeRecord<GlobalConfig>(self);
}

// ---- NetworkTransport ----
void NT_InitWithNoParameters()
{
    // Null stands for no configuration given; NT_InitWithParameters can end up making this same
    // call.
    ZnetManager::Init(nullptr);
}
void NT_InitWithParameters(MonoObject* config)
{
    // RecordOf is not used here because a missing record is allowed: a null config, or one already
    // disposed, reaches Init as null instead of raising.
    GlobalConfig* record =
        config != nullptr ? static_cast<GlobalConfig*>(GetNativePointerOfManaged(config)) : nullptr;
    ZnetManager::Init(record);
}
void NT_Shutdown()
{
    ZnetManager::Shutdown();
}
MonoString* NT_GetAssetId(MonoObject*)
{
    // The object is not looked at, so each one gets the same answer.
    return scripting_string_new("");
}
int32_t NT_AddSceneId(int32_t id)
{
    // Scene IDs are kept by static functions, so a script may add them without passing the check
    // in Transport().
    return ZnetManager::AddSceneId(id);
}
int32_t NT_GetNextSceneId()
{
    return ZnetManager::GetNextSceneId();
}
void NT_ConnectAsNetworkHost(int32_t host, MonoString* address, int32_t port, uint64_t network,
                             uint64_t source, uint16_t node, uint8_t* error)
{
    // The transport is looked up before the address is converted, so a call made too early raises
    // with no string built yet. The other wrappers that take an address keep this order.
    ZnetManager& transport = Transport();
    const std::string text = TextOf(address);
    // A null address goes on as a null pointer, not as an empty text, so the transport can tell
    // them apart. `text` has to stay a named local, as the pointer from c_str() lasts only as long
    // as the string does.
    transport.ConnectAsNetworkHost(host, address != nullptr ? text.c_str() : nullptr, port, network, source,
                                   node, *error);
}
void NT_DisconnectNetworkHost(int32_t host, uint8_t* error)
{
    Transport().DisconnectNetworkHost(host, *error);
}
int32_t NT_ReceiveRelayEventFromHost(int32_t host, uint8_t* error)
{
    // `error` points at the caller's own variable and is dereferenced without a test, here and in
    // the wrappers like it, so the managed side must always supply one.
    return Transport().ReceiveRelayEventFromHost(host, *error);
}
int32_t NT_ConnectToNetworkPeer(int32_t host, MonoString* address, int32_t port, int32_t exception,
                                int32_t relaySlot, uint64_t network, uint64_t source, uint16_t node,
                                int32_t bytesPerSec, float bucketSizeFactor, uint8_t* error)
{
    ZnetManager& transport = Transport();
    const std::string text = TextOf(address);
    // The same null rule for the address as in NT_ConnectAsNetworkHost. The relay and rate
    // arguments pass through as they came, with no check on this side.
    return transport.ConnectToNetworkPeer(host, address != nullptr ? text.c_str() : nullptr, port, exception,
                                          relaySlot, network, source, node, bytesPerSec, bucketSizeFactor,
                                          *error);
}
int32_t NT_GetCurrentIncomingMessageAmount()
{
    // There is no host argument and no error byte, so the raise in Transport() is the only failure
    // this wrapper itself can report.
    return Transport().GetCurrentIncomingMessageAmount();
}
int32_t NT_GetCurrentOutgoingMessageAmount()
{
    return Transport().GetCurrentOutgoingMessageAmount();
}
int32_t NT_GetCurrentRtt(int32_t host, int32_t conn, uint8_t* error)
{
    // This and the four queries after it share one form: host and connection IDs go through
    // unchecked, the figure is returned, and the outcome is written to the caller's error byte. A
    // script should read that byte before it uses the figure.
    return Transport().GetCurrentRtt(host, conn, *error);
}
int32_t NT_GetNetworkLostPacketNum(int32_t host, int32_t conn, uint8_t* error)
{
    return Transport().GetNetworkLostPacketNum(host, conn, *error);
}
int32_t NT_GetPacketSentRate(int32_t host, int32_t conn, uint8_t* error)
{
    return Transport().GetPacketSentRate(host, conn, *error);
}
int32_t NT_GetPacketReceivedRate(int32_t host, int32_t conn, uint8_t* error)
{
    return Transport().GetPacketReceivedRate(host, conn, *error);
}
int32_t NT_GetRemotePacketReceivedRate(int32_t host, int32_t conn, uint8_t* error)
{
    return Transport().GetRemotePacketReceivedRate(host, conn, *error);
}
int32_t NT_GetNetIOTimeuS()
{
    return Transport().GetNetIOTimeuS();
}
MonoString* NT_GetConnectionInfo(int32_t host, int32_t conn, int32_t* port, uint64_t* network, uint16_t* node,
                                 uint8_t* error)
{
    // One call fills four of the caller's variables by reference and returns the address as text.
    std::string text = Transport().GetConnectionInfo(host, conn, *port, *network, *node, *error);
    // At most 255 bytes go back: a text of 300 bytes loses its last 45, and one of 255 is left
    // alone. NT_GetBroadcastConnectionInfo applies the same limit.
    if (text.size() > 255)
        text.resize(255);
    return scripting_string_new(text);
}
int32_t NT_GetNetworkTimestamp()
{
    // Called only for its check: ZnetNow() needs no manager object, but a script that has not
    // called Init must still get the exception.
    Transport();
    // The managed side takes a signed int, so a clock reading of 2147483648 arrives as
    // -2147483648. Differences between two stamps still come out right when taken in 32-bit
    // wrapping arithmetic.
    return int32_t(ZnetNow());
}
int32_t NT_GetRemoteDelayTimeMS(int32_t host, int32_t conn, int32_t remoteTime, uint8_t* error)
{
    return Transport().GetRemoteDelayTimeMS(host, conn, remoteTime, *error);
}
ManagedFlag NT_StartSendMulticast(int32_t host, int32_t channel, MonoArray* buffer, int32_t size,
                                  uint8_t* error)
{
    ZnetManager& transport = Transport();
    // The message and channel are given once, here. NT_SendMulticast then names only a connection
    // and NT_FinishSendMulticast only the host, so the three belong together in that order. An
    // array that is too short raises before the transport is called, so no multicast is begun.
    return transport.StartSendMulticast(host, channel, BytesOf(buffer, size), size, *error) ? 1 : 0;
}
ManagedFlag NT_SendMulticast(int32_t host, int32_t conn, uint8_t* error)
{
    return Transport().SendMulticast(host, conn, *error) ? 1 : 0;
}
ManagedFlag NT_FinishSendMulticast(int32_t host, uint8_t* error)
{
    return Transport().FinishSendMulticast(host, *error) ? 1 : 0;
}
int32_t NT_GetMaxPacketSize()
{
    return Transport().GetMaxPacketSize();
}
// Does the work of RecordOf for a topology, but with a message that tells the script which
// argument is missing. A disposed topology is treated like a null one.
HostTopology& TopologyOf(MonoObject* topology)
{
    HostTopology* record =
        topology != nullptr ? static_cast<HostTopology*>(GetNativePointerOfManaged(topology)) : nullptr;
    if (record == nullptr)
        Scripting::RaiseNullException("topology is not defined");
    return *record;
}
int32_t NT_AddWsHostWrapper(MonoObject* topology, MonoString* address, int32_t port)
{
    ZnetManager& transport = Transport();
    // Transport first, then topology, then address: with several things missing, the script hears
    // of the transport first.
    HostTopology& record = TopologyOf(topology);
    const std::string text = TextOf(address);
    return transport.AddWebsocketHost(record, address != nullptr ? text.c_str() : nullptr, uint16_t(port));
}
// The origins, one a line (the managed side joins them).
void NT_SetWebSocketAllowedOriginsText(MonoString* lines)
{
    std::vector<std::string> origins;
    // Newline is the separator, so an origin cannot contain one. The text "a\nb" gives the two
    // origins "a" and "b".
    SplitStringByDelimiter(TextOf(lines), '\n', origins);
    Transport().SetWebSocketAllowedOrigins(origins);
}
int32_t NT_AddWsHostWrapperWithoutIp(MonoObject* topology, int32_t port)
{
    // Leaves the address out by passing a null text, which the full wrapper hands to the transport
    // as a null pointer, just as if the script had given null.
    return NT_AddWsHostWrapper(topology, nullptr, port);
}
int32_t NT_AddHostWrapper(MonoObject* topology, MonoString* address, int32_t port, int32_t minTimeout,
                          int32_t maxTimeout)
{
    ZnetManager& transport = Transport();
    HostTopology& record = TopologyOf(topology);
    const std::string text = TextOf(address);
    // The two timeouts pass through as signed values with no check that the minimum is below the
    // maximum.
    return transport.AddHost(record, address != nullptr ? text.c_str() : nullptr, uint16_t(port), minTimeout,
                             maxTimeout);
}
int32_t NT_AddHostWrapperWithoutIp(MonoObject* topology, int32_t port, int32_t minTimeout, int32_t maxTimeout)
{
    // Shares the full wrapper, so the checks and their order are the same with or without an
    // address.
    return NT_AddHostWrapper(topology, nullptr, port, minTimeout, maxTimeout);
}
ManagedFlag NT_RemoveHost(int32_t host)
{
    return Transport().RemoveHost(host) ? 1 : 0;
}
ManagedFlag NT_get_IsStarted()
{
    // Asked of the class and not through Transport(), so a script can use it to find out whether
    // Init is needed without risking the exception.
    return ZnetManager::IsStarted() ? 1 : 0;
}
int32_t NT_Connect(int32_t host, MonoString* address, int32_t port, int32_t exception, uint8_t* error)
{
    ZnetManager& transport = Transport();
    const std::string text = TextOf(address);
    // The result is the connection ID as the transport gives it; whether the attempt worked is
    // told through `error`.
    return transport.Connect(host, address != nullptr ? text.c_str() : nullptr, port, exception, *error);
}
int32_t NT_Internal_ConnectEndPoint(int32_t host, MonoArray* address, int32_t length, int32_t exception,
                                    uint8_t* error)
{
    ZnetManager& transport = Transport();
    // The address comes as raw bytes, not text. `length` is checked against the array first, so
    // the transport never reads past its end.
    return transport.ConnectEndPoint(host, BytesOf(address, length), length, exception, *error);
}
// Always refused; the error says so, as the caller's variable would otherwise keep any value.
int32_t NT_ConnectWithSimulator(int32_t, MonoString*, int32_t, int32_t, uint8_t* error, MonoObject*)
{
    // The address, port and simulator object are not looked at. Transport() may raise here, and
    // then the error byte is not written.
    const int32_t id = Transport().ConnectWithSimulator();
    *error = kZnetErrRequest;
    return id;
}
ManagedFlag NT_Disconnect(int32_t host, int32_t conn, uint8_t* error)
{
    return Transport().Disconnect(host, conn, *error) ? 1 : 0;
}
ManagedFlag NT_SendWrapper(int32_t host, int32_t conn, int32_t channel, MonoArray* buffer, int32_t size,
                           uint8_t* error)
{
    ZnetManager& transport = Transport();
    // An array shorter than `size` raises an exception, while a failure in the transport itself
    // comes back as 0 with the error byte, so a script has two kinds of failure to handle.
    return transport.Send(host, conn, channel, BytesOf(buffer, size), size, *error) ? 1 : 0;
}
int32_t NT_Receive(int32_t* host, int32_t* conn, int32_t* channel, MonoArray* buffer, int32_t size,
                   int32_t* received, uint8_t* error)
{
    ZnetManager& transport = Transport();
    uint8_t* bytes = BytesOf(buffer, size);
    // With a null buffer the room is given as 0, whatever size the script named, so the transport
    // is never told of space that does not exist. Host, connection and channel are all outputs
    // here: the event may belong to any host.
    return transport.Receive(*host, *conn, *channel, bytes, bytes != nullptr ? size : 0, *received, *error);
}
int32_t NT_ReceiveFromHost(int32_t host, int32_t* conn, int32_t* channel, MonoArray* buffer, int32_t size,
                           int32_t* received, uint8_t* error)
{
    ZnetManager& transport = Transport();
    uint8_t* bytes = BytesOf(buffer, size);
    // The host is an input here, passed by value, and only the connection and channel are filled
    // in. The null buffer rule is that of NT_Receive.
    return transport.ReceiveFromHost(host, *conn, *channel, bytes, bytes != nullptr ? size : 0, *received,
                                     *error);
}
void NT_SetPacketStat(int32_t direction, int32_t statId, int32_t messages, int32_t bytes)
{
    // No error byte is passed, so a script learns nothing about a statistic that was not taken.
    Transport().SetPacketStat(direction, statId, messages, bytes);
}
ManagedFlag NT_StartBroadcastDiscovery(int32_t host, int32_t port, int32_t key, int32_t version,
                                       int32_t subversion, MonoArray* buffer, int32_t size, int32_t interval,
                                       uint8_t* error)
{
    ZnetManager& transport = Transport();
    // The payload is optional: a null array means none, and its size is then sent as 0 below. With
    // an array, the size must fit it or the call raises before any broadcast starts.
    const uint8_t* bytes = BytesOf(buffer, size);
    return transport.StartBroadcastDiscovery(host, port, key, version, subversion, bytes,
                                             bytes != nullptr ? size : 0, interval, *error)
               ? 1
               : 0;
}
void NT_StopBroadcastDiscovery()
{
    // Names no host, and neither does the query after it, although starting a broadcast does.
    Transport().StopBroadcastDiscovery();
}
ManagedFlag NT_IsBroadcastDiscoveryRunning()
{
    return Transport().IsBroadcastDiscoveryRunning() ? 1 : 0;
}
void NT_SetBroadcastCredentials(int32_t host, int32_t key, int32_t version, int32_t subversion,
                                uint8_t* error)
{
    // Takes the same key, version and subversion triple as NT_StartBroadcastDiscovery, in the same
    // order; all are plain ints, so a swap would compile without a warning.
    Transport().SetBroadcastCredentials(host, key, version, subversion, *error);
}
MonoString* NT_GetBroadcastConnectionInfo(int32_t host, int32_t* port, uint8_t* error)
{
    // The sender's address is returned as text and its port goes to the caller's variable. The
    // message that came with it is fetched separately, by NT_GetBroadcastConnectionMessage.
    std::string text = Transport().GetBroadcastConnectionInfo(host, *port, *error);
    if (text.size() > 255)
        text.resize(255);
    return scripting_string_new(text);
}
void NT_GetBroadcastConnectionMessage(int32_t host, MonoArray* buffer, int32_t size, int32_t* received,
                                      uint8_t* error)
{
    ZnetManager& transport = Transport();
    uint8_t* bytes = BytesOf(buffer, size);
    // `received` is filled by the transport. As in NT_Receive, a null buffer counts as having no
    // room.
    transport.GetBroadcastConnectionMessage(host, bytes, bytes != nullptr ? size : 0, *received, *error);
}

// Joined to the literal that follows it by the compiler, so each row holds a full name such as
// "ZelvaEngine.Networking.NetworkTransport::Connect".
#define ZN "ZelvaEngine.Networking."
// The single list of what scripts can call: each row ties a managed method to its function above.
// The names carry no argument types, so variants need names of their own, as AddHostWrapper and
// AddHostWrapperWithoutIp have. Arguments, their widths and their order must match the managed
// declaration, because nothing compares them. A new wrapper does nothing for scripts until it has
// a row here.
#define ZNET_BINDINGS(X)                                                                                     \
    X(ZN "ConnectionSimulatorConfig::.ctor", Sim_ctor)                                                       \
    X(ZN "ConnectionSimulatorConfig::Dispose", Sim_Dispose)                                                  \
    X(ZN "ConnectionConfigInternal::InitWrapper", CC_InitWrapper)                                            \
    X(ZN "ConnectionConfigInternal::AddChannel", CC_AddChannel)                                              \
    X(ZN "ConnectionConfigInternal::GetChannel", CC_GetChannel)                                              \
    X(ZN "ConnectionConfigInternal::get_ChannelSize", CC_get_ChannelSize)                                    \
    X(ZN "ConnectionConfigInternal::InitPacketSize", CC_InitPacketSize)                                      \
    X(ZN "ConnectionConfigInternal::InitFragmentSize", CC_InitFragmentSize)                                  \
    X(ZN "ConnectionConfigInternal::InitResendTimeout", CC_InitResendTimeout)                                \
    X(ZN "ConnectionConfigInternal::InitDisconnectTimeout", CC_InitDisconnectTimeout)                        \
    X(ZN "ConnectionConfigInternal::InitConnectTimeout", CC_InitConnectTimeout)                              \
    X(ZN "ConnectionConfigInternal::InitMinUpdateTimeout", CC_InitMinUpdateTimeout)                          \
    X(ZN "ConnectionConfigInternal::InitPingTimeout", CC_InitPingTimeout)                                    \
    X(ZN "ConnectionConfigInternal::InitReducedPingTimeout", CC_InitReducedPingTimeout)                      \
    X(ZN "ConnectionConfigInternal::InitAllCostTimeout", CC_InitAllCostTimeout)                              \
    X(ZN "ConnectionConfigInternal::InitNetworkDropThreshold", CC_InitNetworkDropThreshold)                  \
    X(ZN "ConnectionConfigInternal::InitOverflowDropThreshold", CC_InitOverflowDropThreshold)                \
    X(ZN "ConnectionConfigInternal::InitMaxConnectionAttempt", CC_InitMaxConnectionAttempt)                  \
    X(ZN "ConnectionConfigInternal::InitAckDelay", CC_InitAckDelay)                                          \
    X(ZN "ConnectionConfigInternal::InitMaxCombinedReliableMessageSize",                                     \
      CC_InitMaxCombinedReliableMessageSize)                                                                 \
    X(ZN "ConnectionConfigInternal::InitMaxCombinedReliableMessageCount",                                    \
      CC_InitMaxCombinedReliableMessageCount)                                                                \
    X(ZN "ConnectionConfigInternal::InitMaxSentMessageQueueSize", CC_InitMaxSentMessageQueueSize)            \
    X(ZN "ConnectionConfigInternal::InitIsAcksLong", CC_InitIsAcksLong)                                      \
    X(ZN "ConnectionConfigInternal::Dispose", CC_Dispose)                                                    \
    X(ZN "HostTopologyInternal::InitWrapper", HT_InitWrapper)                                                \
    X(ZN "HostTopologyInternal::AddSpecialConnectionConfigWrapper", HT_AddSpecialConnectionConfigWrapper)    \
    X(ZN "HostTopologyInternal::InitReceivedPoolSize", HT_InitReceivedPoolSize)                              \
    X(ZN "HostTopologyInternal::InitSentMessagePoolSize", HT_InitSentMessagePoolSize)                        \
    X(ZN "HostTopologyInternal::InitMessagePoolSizeGrowthFactor", HT_InitMessagePoolSizeGrowthFactor)        \
    X(ZN "HostTopologyInternal::Dispose", HT_Dispose)                                                        \
    X(ZN "GlobalConfigInternal::InitWrapper", GC_InitWrapper)                                                \
    X(ZN "GlobalConfigInternal::InitThreadAwakeTimeout", GC_InitThreadAwakeTimeout)                          \
    X(ZN "GlobalConfigInternal::InitReactorModel", GC_InitReactorModel)                                      \
    X(ZN "GlobalConfigInternal::InitReactorMaximumReceivedMessages", GC_InitReactorMaximumReceivedMessages)  \
    X(ZN "GlobalConfigInternal::InitReactorMaximumSentMessages", GC_InitReactorMaximumSentMessages)          \
    X(ZN "GlobalConfigInternal::InitMaxPacketSize", GC_InitMaxPacketSize)                                    \
    X(ZN "GlobalConfigInternal::Dispose", GC_Dispose)                                                        \
    X(ZN "NetworkTransport::InitWithNoParameters", NT_InitWithNoParameters)                                  \
    X(ZN "NetworkTransport::InitWithParameters", NT_InitWithParameters)                                      \
    X(ZN "NetworkTransport::Shutdown", NT_Shutdown)                                                          \
    X(ZN "NetworkTransport::GetAssetId", NT_GetAssetId)                                                      \
    X(ZN "NetworkTransport::AddSceneId", NT_AddSceneId)                                                      \
    X(ZN "NetworkTransport::GetNextSceneId", NT_GetNextSceneId)                                              \
    X(ZN "NetworkTransport::ConnectAsNetworkHost", NT_ConnectAsNetworkHost)                                  \
    X(ZN "NetworkTransport::DisconnectNetworkHost", NT_DisconnectNetworkHost)                                \
    X(ZN "NetworkTransport::ReceiveRelayEventFromHost", NT_ReceiveRelayEventFromHost)                        \
    X(ZN "NetworkTransport::ConnectToNetworkPeer", NT_ConnectToNetworkPeer)                                  \
    X(ZN "NetworkTransport::GetCurrentIncomingMessageAmount", NT_GetCurrentIncomingMessageAmount)            \
    X(ZN "NetworkTransport::GetCurrentOutgoingMessageAmount", NT_GetCurrentOutgoingMessageAmount)            \
    X(ZN "NetworkTransport::GetCurrentRtt", NT_GetCurrentRtt)                                                \
    X(ZN "NetworkTransport::GetNetworkLostPacketNum", NT_GetNetworkLostPacketNum)                            \
    X(ZN "NetworkTransport::GetPacketSentRate", NT_GetPacketSentRate)                                        \
    X(ZN "NetworkTransport::GetPacketReceivedRate", NT_GetPacketReceivedRate)                                \
    X(ZN "NetworkTransport::GetRemotePacketReceivedRate", NT_GetRemotePacketReceivedRate)                    \
    X(ZN "NetworkTransport::GetNetIOTimeuS", NT_GetNetIOTimeuS)                                              \
    X(ZN "NetworkTransport::GetConnectionInfo", NT_GetConnectionInfo)                                        \
    X(ZN "NetworkTransport::GetNetworkTimestamp", NT_GetNetworkTimestamp)                                    \
    X(ZN "NetworkTransport::GetRemoteDelayTimeMS", NT_GetRemoteDelayTimeMS)                                  \
    X(ZN "NetworkTransport::StartSendMulticast", NT_StartSendMulticast)                                      \
    X(ZN "NetworkTransport::SendMulticast", NT_SendMulticast)                                                \
    X(ZN "NetworkTransport::FinishSendMulticast", NT_FinishSendMulticast)                                    \
    X(ZN "NetworkTransport::GetMaxPacketSize", NT_GetMaxPacketSize)                                          \
    X(ZN "NetworkTransport::AddWsHostWrapper", NT_AddWsHostWrapper)                                          \
    X(ZN "NetworkTransport::AddWsHostWrapperWithoutIp", NT_AddWsHostWrapperWithoutIp)                        \
    X(ZN "NetworkTransport::SetWebSocketAllowedOriginsText", NT_SetWebSocketAllowedOriginsText)              \
    X(ZN "NetworkTransport::AddHostWrapper", NT_AddHostWrapper)                                              \
    X(ZN "NetworkTransport::AddHostWrapperWithoutIp", NT_AddHostWrapperWithoutIp)                            \
    X(ZN "NetworkTransport::RemoveHost", NT_RemoveHost)                                                      \
    X(ZN "NetworkTransport::get_IsStarted", NT_get_IsStarted)                                                \
    X(ZN "NetworkTransport::Connect", NT_Connect)                                                            \
    X(ZN "NetworkTransport::Internal_ConnectEndPoint", NT_Internal_ConnectEndPoint)                          \
    X(ZN "NetworkTransport::ConnectWithSimulator", NT_ConnectWithSimulator)                                  \
    X(ZN "NetworkTransport::Disconnect", NT_Disconnect)                                                      \
    X(ZN "NetworkTransport::SendWrapper", NT_SendWrapper)                                                    \
    X(ZN "NetworkTransport::Receive", NT_Receive)                                                            \
    X(ZN "NetworkTransport::ReceiveFromHost", NT_ReceiveFromHost)                                            \
    X(ZN "NetworkTransport::SetPacketStat", NT_SetPacketStat)                                                \
    X(ZN "NetworkTransport::StartBroadcastDiscovery", NT_StartBroadcastDiscovery)                            \
    X(ZN "NetworkTransport::StopBroadcastDiscovery", NT_StopBroadcastDiscovery)                              \
    X(ZN "NetworkTransport::IsBroadcastDiscoveryRunning", NT_IsBroadcastDiscoveryRunning)                    \
    X(ZN "NetworkTransport::SetBroadcastCredentials", NT_SetBroadcastCredentials)                            \
    X(ZN "NetworkTransport::GetBroadcastConnectionInfo", NT_GetBroadcastConnectionInfo)                      \
    X(ZN "NetworkTransport::GetBroadcastConnectionMessage", NT_GetBroadcastConnectionMessage)

// Has to stand before the #undef: ZN inside the list is expanded here, where the list is used, not
// where it was written.
ZELVA_DEFINE_BINDING_TABLE(kZnetBindings, ZNET_BINDINGS)
#undef ZN
} // namespace

// Placed outside the unnamed namespace so that other source files can link to the getter, while
// the table and the functions stay private to this one.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetZnetBindingTable, kZnetBindings)

void RegisterZnetBindings()
{
    // Hands over the whole table at once, so adding a binding needs a new row in the list and no
    // change here.
    RegisterBindingTable(kZnetBindings);
}
