/*
 * Keeps the one network manager of the process and turns script-level calls, addressed by host,
 * connection and channel number, into operations on UDP hosts and an optional WebSocket host. A
 * UDP host is created on the calling thread, handed to the worker through a queue and polled by
 * Receive only once Sync has collected it again; removal makes the same round trip before the host
 * is destroyed. Sync drives these hand-overs, so adding, removing and receiving all run it. Most
 * calls first clear the error output, then check the host id, then narrow the other numbers, and
 * report failure through the error code and a neutral return value. Connection slots are claimed
 * by a state change from free to reserved, which keeps two connects from sharing one id.
 */
#include "Runtime/Network/ZnetManager.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Network/ZnetBroadcaster.h"
#include "Runtime/Network/ZnetSocket.h"
#include "Runtime/Network/ZnetWebSocketHost.h"
#include "Runtime/Network/ZnetWire.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sys/socket.h>

namespace
{
// Owned here: created by Init, deleted by Shutdown, and null outside that span, which is what
// IsStarted and Get report.
ZnetManager* s_Manager = nullptr;
// Lives outside the manager, so numbering carries on across a Shutdown and a later Init.
int32_t s_SceneCounter = 1;
} // namespace

// A second call while a manager exists does nothing, so the first configuration stays in force
// until Shutdown. A null config selects the defaults of GlobalConfig.
void ZnetManager::Init(const GlobalConfig* config)
{
    if (s_Manager != nullptr)
        return;
    s_Manager = new ZnetManager(config != nullptr ? *config : GlobalConfig());
    SetINetwork(s_Manager);
}

void ZnetManager::Shutdown()
{
    if (s_Manager == nullptr)
        return;
    // The interface is withdrawn before the delete, so that nobody can fetch a pointer to a
    // manager that is being torn down.
    SetINetwork(nullptr);
    delete s_Manager;
    s_Manager = nullptr;
}

bool ZnetManager::IsStarted()
{
    return s_Manager != nullptr && s_Manager->m_Started;
}

ZnetManager* ZnetManager::Get()
{
    return s_Manager;
}

int32_t ZnetManager::AddSceneId(int32_t id)
{
    if (id > s_SceneCounter)
    {
        s_SceneCounter = id + 1;
        return id + 1;
    }
    return id;
}

// Hands out the current value and then advances, so the first call on a fresh counter gives 1 and
// the next gives 2.
int32_t ZnetManager::GetNextSceneId()
{
    return s_SceneCounter++;
}

ZnetManager::ZnetManager(const GlobalConfig& config) : m_Config(config)
{
    // The buses come first because each host is later created with a reference to them; they have
    // to outlive all hosts.
    m_Buses.reset(new ZnetTransportBuses(m_Config.m_MaxPacketSize, m_Config.m_ReactorMaximumReceivedMessages,
                                         m_Config.m_ReactorMaximumSentMessages));
    // Sockets need no start-up on this system.
    m_Started = true;
    m_Worker.reset(new ZnetWorker(m_Config));
    m_Worker->Start();
    // 16 is the capacity used for the address array, the same limit that SetBroadcastAddresses
    // applies. The result is kept as the count that StartBroadcastDiscovery checks.
    m_BroadcastAddressCount = EnumerateBroadcastAddresses(m_BroadcastAddresses, 16);
}

ZnetManager::~ZnetManager()
{
    // The worker has to stop before anything else goes, since it works on the hosts, the
    // broadcaster and the WebSocket host that are freed below.
    m_Worker->Stop();
    m_Worker.reset();
    // These three lists hold plain pointers to hosts that m_Hosts owns, so clearing them frees
    // nothing. The loop below then destroys each host once, whatever stage of its hand-over it had
    // reached.
    m_PendingAdd.clear();
    m_PendingRemove.clear();
    m_HostList.clear();
    // Entries can be null where a host was removed and its id not yet reused, so Destroy is called
    // with null as well.
    for (ZnetHost*& host : m_Hosts)
    {
        ZnetHost::Destroy(host);
        host = nullptr;
    }
    delete m_Broadcaster;
    m_Broadcaster = nullptr;
    delete m_WebSocketHost;
    m_WebSocketHost = nullptr;
    // Hand-overs that were still in the worker's queues belong to destroyed hosts.
    m_Started = false;
    // Released last because the hosts and the WebSocket host were built on these buses.
    m_Buses.reset();
}

// Gives a host to the worker and counts it as under way until Sync pops it. On false nothing was
// queued and the count is unchanged, so the caller has to roll back m_State and keep the host in a
// pending list for another try.
bool ZnetManager::PushToWorker(ZnetHost* host)
{
    if (!m_Worker->Push(host))
        return false;
    ++m_InFlight;
    return true;
}

// Moves hosts through their life by m_State: 0 is waiting to be queued for adding, 1 is queued for
// adding, 3 is in service, 2 is queued for removal. A normal host goes 1, 3, 2 and is then
// destroyed. Returns false only when no UDP host is in service, pending or under way.
bool ZnetManager::Sync()
{
    // At most one returned host is taken per call, so several hand-overs need several calls to
    // complete.
    if (ZnetHost* host = m_Worker->PopHandled())
    {
        --m_InFlight;
        const int32_t state = host->m_State.load();
        // Adds and removals come back through the same queue, and the state set before the push is
        // what tells them apart here.
        if (state == 1)
        {
            host->m_State.store(3);
            // A host removed while its add was still under way gets state 3 but stays out of
            // m_HostList, so Receive never polls it. Its entry in m_PendingRemove is then picked
            // up by the loop further down.
            if (!host->m_Removed && std::find(m_HostList.begin(), m_HostList.end(), host) == m_HostList.end())
                m_HostList.push_back(host);
        }
        else if (state == 2)
        {
            // The id becomes reusable only now, when the worker has given the host back. Until
            // then the entry stays occupied and AddHost cannot assign the number to another host.
            if (host->m_Id >= 0 && size_t(host->m_Id) < m_Hosts.size() && m_Hosts[host->m_Id] == host)
                m_Hosts[host->m_Id] = nullptr;
            // The cursor is a bare pointer, so it must not survive the host it points to.
            if (m_ReceiveCursor == host)
                m_ReceiveCursor = nullptr;
            ZnetHost::Destroy(host);
        }
    }
    // The wake flag is cleared only when nothing is on its way to or from the worker either:
    // a removal still in its queue must be seen by a pass. A WebSocket host keeps the worker
    // awake for good.
    if (m_HostList.empty() && m_PendingAdd.empty() && m_PendingRemove.empty() && m_InFlight == 0)
    {
        if (m_WebSocketHost == nullptr)
            m_Worker->ClearWake();
        return false;
    }
    // Retries adds that found the queue full. The state is set before the push because the worker
    // may return the host at once, and it goes back to 0 if the push fails, so that RemoveHost
    // still sees a host the worker does not have.
    for (auto it = m_PendingAdd.begin(); it != m_PendingAdd.end();)
    {
        (*it)->m_State.store(1);
        if (PushToWorker(*it))
            it = m_PendingAdd.erase(it);
        else
        {
            (*it)->m_State.store(0);
            ++it;
        }
    }
    for (auto it = m_PendingRemove.begin(); it != m_PendingRemove.end();)
    {
        // The add has not come back from the worker yet. Queuing the removal now would overwrite
        // the state that Sync needs to recognise the returning add, so the host waits for a later
        // pass.
        if ((*it)->m_State.load() == 1)
        {
            ++it;
            continue;
        }
        (*it)->m_State.store(2);
        if (PushToWorker(*it))
        {
            it = m_PendingRemove.erase(it);
            // The worker may be asleep if this was the last host, and the removal would then sit
            // in its queue.
            m_Worker->Wake();
        }
        else
        {
            (*it)->m_State.store(3);
            // Back to state 3, so that the next pass takes this entry up again instead of treating
            // it as already queued.
            ++it;
        }
    }
    return true;
}

// Returns the new host id, or -1 on failure. The id is valid for calls such as Connect at once,
// even if the worker's queue was full, but Receive polls the host only after Sync has seen it come
// back.
int32_t ZnetManager::AddHost(const HostTopology& topology, const char* address, uint16_t port,
                             int32_t minTimeout, int32_t maxTimeout)
{
    Sync();
    // A full table is acceptable as long as it has a null entry to reuse; only a full table
    // without a gap is refused.
    if (m_Hosts.size() >= kZnetMaxHosts &&
        std::find(m_Hosts.begin(), m_Hosts.end(), nullptr) == m_Hosts.end())
    {
        ZnetLog(kLogModeError, "maximum hosts cannot exceed {%d}", kZnetMaxHosts);
        return -1;
    }
    ZnetHost* host = ZnetHost::Create(*m_Buses, m_Counters, topology, address, port);
    if (host == nullptr)
        return -1;
    // Simulated latency is not available here, so any non-zero timeout makes the call fail and the
    // fresh host is dropped before it gets an id.
    if (minTimeout != 0 || maxTimeout != 0)
    {
        ZnetHost::Destroy(host);
        ZnetLog(kLogModeError,
                "network simulation allowed only for editor or developer build or in debug mode only");
        return -1;
    }
    host->m_State.store(1);
    // The lowest free id is reused first. With hosts at 0 and 2 and a null entry at 1, the new
    // host gets id 1; without a gap the table grows by one.
    auto free = std::find(m_Hosts.begin(), m_Hosts.end(), nullptr);
    if (free != m_Hosts.end())
    {
        host->m_Id = int32_t(free - m_Hosts.begin());
        *free = host;
    }
    else
    {
        host->m_Id = int32_t(m_Hosts.size());
        m_Hosts.push_back(host);
    }
    // Taken before the push and the Sync below, which can fill the list. An empty list means that
    // the worker may have been allowed to sleep and needs waking for this host.
    const bool wasEmpty = m_HostList.empty();
    if (!PushToWorker(host))
    {
        // State 0 marks a host that the worker has never received; RemoveHost can destroy such a
        // host on the spot.
        host->m_State.store(0);
        m_PendingAdd.push_back(host);
    }
    else if (wasEmpty)
        m_Worker->Wake();
    Sync();
    return host->m_Id;
}

// Removal is usually asynchronous: true means that it was accepted, while the object lives on
// until the worker returns it. From then on m_Removed makes IsHostValid refuse the id.
bool ZnetManager::RemoveHost(int32_t hostId)
{
    Sync();
    bool result = false;
    if (hostId == kZnetWebSocketHostId)
    {
        // With no WebSocket host there is nothing to remove and the call succeeds; an existing one
        // stays until the manager is destroyed.
        result = m_WebSocketHost == nullptr;
        if (!result)
            ZnetLog(kLogModeError, "Added web socket host cannot be dynamically removed");
    }
    else if (m_Hosts.empty())
        ZnetLog(kLogModeError, "host id out of bound id {%d} no host exists", hostId);
    else if (hostId < 0 || size_t(hostId) >= m_Hosts.size())
        ZnetLog(kLogModeError, "host id out of bound id {%d} max id {%d}", hostId, int(m_Hosts.size()) - 1);
    else if (m_Hosts[hostId] == nullptr)
        ZnetLog(kLogModeError, "host id {%d} has been already deleted", hostId);
    else
    {
        ZnetHost* host = m_Hosts[hostId];
        switch (host->m_State.load())
        {
        // The worker does not know this host, so it can be destroyed here and its id is free
        // immediately.
        case 0:
            m_PendingAdd.remove(host);
            m_Hosts[hostId] = nullptr;
            ZnetHost::Destroy(host);
            result = true;
            break;
        // The worker still holds the host for adding. It is only marked and noted, and Sync queues
        // the removal once the add has come back.
        case 1:
            host->m_Removed = true;
            m_PendingRemove.push_back(host);
            result = true;
            break;
        case 2:
            host->m_Removed = true;
            ZnetLog(kLogModeWarning,
                    "host id {%d} has been already in removed queue, wait for notification please", hostId);
            break;
        // The host is in service. It leaves m_HostList before the hand-over, so Receive no longer
        // touches it while the worker lets go of it.
        default:
            host->m_State.store(2);
            m_HostList.remove(host);
            // Receive would otherwise look for a host that has left the list. A null cursor makes
            // the next poll begin at the front.
            if (m_ReceiveCursor == host)
                m_ReceiveCursor = nullptr;
            host->m_Removed = true;
            if (PushToWorker(host))
                m_Worker->Wake();
            else
            {
                // The queue was full. State 3 together with the pending entry lets a later Sync
                // repeat the hand-over.
                host->m_State.store(3);
                m_PendingRemove.push_back(host);
            }
            result = true;
            break;
        }
    }
    Sync();
    return result;
}

// Logs the reason for each refusal. After true, a UDP id is in range and its m_Hosts entry is not
// null, which callers rely on when they index without a further check. The WebSocket id also
// passes if that host exists, though it is no index into m_Hosts, so UDP-only calls test for it
// first.
bool ZnetManager::IsHostValid(int32_t hostId)
{
    if (hostId == kZnetWebSocketHostId)
    {
        if (m_WebSocketHost != nullptr)
            return true;
        ZnetLog(kLogModeError, "web socket host doesn't exist");
        return false;
    }
    if (hostId < 0 || size_t(hostId) >= m_Hosts.size())
    {
        ZnetLog(kLogModeError, "host id out of bound id {%d} max id should be greater 0 and less than {%d}",
                hostId, int(m_Hosts.size()));
        return false;
    }
    if (m_Hosts[hostId] == nullptr || m_Hosts[hostId]->m_Removed)
    {
        ZnetLog(kLogModeError, "host id {%d} has been already deleted", hostId);
        return false;
    }
    return true;
}

// A quiet lookup without logging. Unlike IsHostValid it also returns hosts already marked as
// removed, so the caller has to look at m_Removed itself.
ZnetHost* ZnetManager::GetHost(int32_t hostId)
{
    if (hostId < 0 || size_t(hostId) >= m_Hosts.size())
        return nullptr;
    return m_Hosts[hostId];
}

// Claims a free connection slot and returns its id, or 0 with the error set; 0 is never a valid
// id. Ids from 1 to m_SpecialConfigCount are reserved for connections with their own
// configuration, the rest up to m_ConnectionCount - 1 share the default. With 2 special
// configurations and a count of 10, an exception may ask for 1 or 2, and the search runs from 3 to
// 9.
int32_t ZnetManager::ReserveSlot(ZnetHost& host, int32_t exceptionConnectionId, uint8_t& error)
{
    const CompiledHostTopology& topology = host.GetTopology();
    if (exceptionConnectionId != 0)
    {
        if (exceptionConnectionId < 0 || exceptionConnectionId > topology.m_SpecialConfigCount)
        {
            ZnetLog(kLogModeError,
                    "connection Id {%d} greater then registered amount of connection exceptions",
                    exceptionConnectionId);
            error = kZnetErrRequest;
            return 0;
        }
        // An exception id names exactly one slot, so a busy slot is an error here and no other is
        // tried.
        if (!host.GetSlot(uint16_t(exceptionConnectionId)).Change(kZnetSlotFree, kZnetSlotReserved))
        {
            ZnetLog(kLogModeError, " Connection {%d} has been already in use", exceptionConnectionId);
            error = kZnetErrRequest;
            return 0;
        }
        return exceptionConnectionId;
    }
    for (uint16_t id = uint16_t(topology.m_SpecialConfigCount + 1); id < topology.m_ConnectionCount; ++id)
        if (host.GetSlot(id).Change(kZnetSlotFree, kZnetSlotReserved))
            return id;
    ZnetLog(kLogModeWarning, "No free connection");
    error = kZnetErrResources;
    return 0;
}

// Returns the connection id as soon as the slot is set to connecting; whether the peer answers is
// not known at that point. A return of 0 means failure, with the reason in the error output.
int32_t ZnetManager::Connect(int32_t hostId, const char* address, int32_t port, int32_t exceptionConnectionId,
                             uint8_t& error)
{
    error = kZnetErrNone;
    if (hostId == kZnetWebSocketHostId || !IsHostValid(hostId))
    {
        error = kZnetErrHost;
        return 0;
    }
    if (address == nullptr || address[0] == '\0')
    {
        ZnetLog(kLogModeError, "Wrong ip address {} or port {%d}", port);
        error = kZnetErrRequest;
        return 0;
    }
    ZnetHost& host = *m_Hosts[hostId];
    const int32_t id = ReserveSlot(host, exceptionConnectionId, error);
    if (id == 0)
        return 0;
    ZnetConnection& conn = host.GetConnection(uint16_t(id));
    const int length =
        ResolveAddress(address, uint16_t(port), conn.m_Address, sizeof(conn.m_Address), host.GetFamily());
    if (length <= 0)
    {
        // The slot was already reserved, so it has to be given back, or the id would be lost to
        // later connects.
        host.GetSlot(uint16_t(id)).SetState(kZnetSlotFree);
        ZnetLog(kLogModeError, "Wrong ip address {%s} or port {%d}", address, port);
        error = kZnetErrRequest;
        return 0;
    }
    conn.m_AddressLength = uint32_t(length);
    conn.m_AddressSet = true;
    // Adds the IP header to the per-packet cost: 40 bytes for IPv6, 20 for IPv4 without options.
    conn.m_PacketOverhead = uint16_t(conn.m_PacketOverhead + (host.GetFamily() == kZnetFamilyIPv6 ? 40 : 20));
    // Comes last: while the slot is only reserved, the address fields can be filled in without the
    // slot counting as connecting.
    host.GetSlot(uint16_t(id)).SetState(kZnetSlotConnecting);
    return id;
}

// Like Connect, but takes a ready socket address as raw bytes, so no name or text address has to
// be resolved.
int32_t ZnetManager::ConnectEndPoint(int32_t hostId, const uint8_t* socketAddress, int32_t length,
                                     int32_t exceptionConnectionId, uint8_t& error)
{
    error = kZnetErrNone;
    if (hostId == kZnetWebSocketHostId || !IsHostValid(hostId))
    {
        error = kZnetErrHost;
        return 0;
    }
    // The script's bytes carry the family as the script platform numbers it (2 or 23).
    const int family = socketAddress != nullptr && length >= 2 ? ZnetGetScriptFamily(socketAddress) : 0;
    // The family occupies the first two bytes. A shorter buffer yields family 0 and is refused by
    // the same test, and the upper bound keeps the copy below within the address size.
    if (socketAddress == nullptr || length < 1 || length > kZnetSocketAddressSize ||
        (family != kZnetFamilyIPv4 && family != kZnetFamilyIPv6))
    {
        ZnetLog(kLogModeWarning, "Invalid sockaddr object");
        error = kZnetErrRequest;
        return 0;
    }
    ZnetHost& host = *m_Hosts[hostId];
    const int32_t id = ReserveSlot(host, exceptionConnectionId, error);
    if (id == 0)
        return 0;
    ZnetConnection& conn = host.GetConnection(uint16_t(id));
    // Cleared first, so that bytes beyond a short address do not keep values from an earlier use
    // of the slot.
    memset(conn.m_Address, 0, sizeof(conn.m_Address));
    memcpy(conn.m_Address, socketAddress, size_t(length));
    const sa_family_t systemFamily = sa_family_t(ZnetSystemFamily(family));
    // Overwrites the script's family number with the system's, because socket calls would not
    // accept a foreign one. IPv6 is 23 in the script's bytes but 10 on Linux, for instance.
    memcpy(conn.m_Address, &systemFamily, sizeof(systemFamily));
    conn.m_AddressLength = uint32_t(length);
    conn.m_AddressSet = true;
    host.GetSlot(uint16_t(id)).SetState(kZnetSlotConnecting);
    return id;
}

// Simulation is not offered, so this logs the reason and returns 0, the same value as a failed
// Connect.
int32_t ZnetManager::ConnectWithSimulator()
{
    ZnetLog(kLogModeError,
            "network simulation allowed only for editor or developer build or in debug mode only");
    return 0;
}

// Only records the request in the slot state. A slot that is not connected is refused, which also
// covers a second call made after the first has already changed the state.
bool ZnetManager::Disconnect(int32_t hostId, int32_t connectionId, uint8_t& error)
{
    error = kZnetErrNone;
    if (!IsHostValid(hostId))
    {
        error = kZnetErrHost;
        return false;
    }
    if (hostId == kZnetWebSocketHostId)
        return m_WebSocketHost->Disconnect(connectionId, error);
    ZnetHost& host = *m_Hosts[hostId];
    if (connectionId < 1 || connectionId >= host.GetConnectionCount() ||
        !host.GetSlot(uint16_t(connectionId)).Change(kZnetSlotConnected, kZnetSlotDisconnectRequested))
    {
        error = kZnetErrConnection;
        return false;
    }
    return true;
}

// Checks the ranges before narrowing: length and connection id go on as 16 bits, the channel as 8.
// Whether the connection and channel exist on this host is left to the host's own Send.
bool ZnetManager::Send(int32_t hostId, int32_t connectionId, int32_t channelId, const uint8_t* buffer,
                       int32_t length, uint8_t& error)
{
    error = kZnetErrNone;
    if (!IsHostValid(hostId))
    {
        error = kZnetErrHost;
        return false;
    }
    if (length > kZnetMaxMessageSize)
    {
        ZnetLog(kLogModeError, "Max message size cannot be greater than %d", kZnetMaxMessageSize);
        error = kZnetErrTooLong;
        return false;
    }
    if (length <= 0)
    {
        ZnetLog(kLogModeError, "Cannot send message of 0 bytes length");
        error = kZnetErrMalformed;
        return false;
    }
    // Without this test the cast would wrap, and connection 65537 would silently address
    // connection 1.
    if (connectionId < 0 || connectionId > 0xFFFF)
    {
        error = kZnetErrConnection;
        return false;
    }
    // The same guard for 8 bits: channel 256 would turn into channel 0.
    if (channelId < 0 || channelId > 0xFF)
    {
        ZnetLog(kLogModeError, "Wrong channelId {%d} for connectionId {%d}", channelId, connectionId);
        error = kZnetErrChannel;
        return false;
    }
    if (hostId == kZnetWebSocketHostId)
        return m_WebSocketHost->Send(uint16_t(connectionId), uint8_t(channelId), buffer, uint16_t(length),
                                     error);
    return m_Hosts[hostId]->Send(uint16_t(connectionId), uint8_t(channelId), buffer, uint16_t(length), error);
}

// Opens a multicast by giving the host the message and its channel once. SendMulticast then names
// one connection per call and FinishSendMulticast closes the sequence. WebSocket hosts are not
// supported by any of the three.
bool ZnetManager::StartSendMulticast(int32_t hostId, int32_t channelId, const uint8_t* buffer, int32_t length,
                                     uint8_t& error)
{
    error = kZnetErrNone;
    if (hostId == kZnetWebSocketHostId || !IsHostValid(hostId))
    {
        error = kZnetErrHost;
        return false;
    }
    if (length > kZnetMaxMessageSize)
    {
        ZnetLog(kLogModeError, "Max message size cannot be greater than %d", kZnetMaxMessageSize);
        error = kZnetErrTooLong;
        return false;
    }
    if (length <= 0)
    {
        ZnetLog(kLogModeError, "Cannot send message of 0 bytes length");
        error = kZnetErrMalformed;
        return false;
    }
    if (channelId < 0 || channelId > 0xFF)
    {
        ZnetLog(kLogModeError, "Channel not exist");
        error = kZnetErrChannel;
        return false;
    }
    return m_Hosts[hostId]->StartSendMulticast(uint8_t(channelId), buffer, uint16_t(length), error);
}

// Carries no buffer or channel, so it depends on a preceding StartSendMulticast on the same host.
bool ZnetManager::SendMulticast(int32_t hostId, int32_t connectionId, uint8_t& error)
{
    error = kZnetErrNone;
    if (hostId == kZnetWebSocketHostId || !IsHostValid(hostId))
    {
        error = kZnetErrHost;
        return false;
    }
    if (connectionId < 0 || connectionId > 0xFFFF)
    {
        ZnetLog(kLogModeWarning, "Connection Id is too large");
        error = kZnetErrConnection;
        return false;
    }
    return m_Hosts[hostId]->SendMulticast(uint16_t(connectionId), error);
}

bool ZnetManager::FinishSendMulticast(int32_t hostId, uint8_t& error)
{
    error = kZnetErrNone;
    if (hostId == kZnetWebSocketHostId || !IsHostValid(hostId))
    {
        error = kZnetErrHost;
        return false;
    }
    return m_Hosts[hostId]->FinishSendMulticast(error);
}

// Returns one event per call, or kZnetReceiveNothing. UDP hosts are polled in turn, starting
// behind the one that delivered last, so that a busy host cannot starve the others. With hosts A,
// B, C and the cursor on B, the order is B, C, A.
int32_t ZnetManager::Receive(int32_t& hostId, int32_t& connectionId, int32_t& channelId, uint8_t* buffer,
                             int32_t size, int32_t& receivedSize, uint8_t& error)
{
    error = 0;
    // The WebSocket host goes first; Sync answers false when no UDP host exists, which does
    // not concern it.
    const bool udpHosts = Sync();
    if (m_WebSocketHost != nullptr)
    {
        const int32_t result =
            m_WebSocketHost->Receive(connectionId, channelId, buffer, size, receivedSize, error);
        if (result != kZnetReceiveNothing)
        {
            hostId = kZnetWebSocketHostId;
            return result;
        }
    }
    if (!udpHosts)
        return kZnetReceiveNothing;
    auto start = m_HostList.begin();
    if (m_ReceiveCursor != nullptr)
        start = std::find(m_HostList.begin(), m_HostList.end(), m_ReceiveCursor);
    // True only if hosts lie in front of the starting point. When polling starts at the front, the
    // first loop already covers the whole list and the second is skipped.
    const bool fromCursor = start != m_HostList.begin() && start != m_HostList.end();
    if (start == m_HostList.end())
        start = m_HostList.begin();
    // Polls one host and fills hostId and error only if it delivered something. The local
    // hostError keeps an idle host from changing the caller's error code.
    auto visit = [&](std::list<ZnetHost*>::iterator it) -> int32_t
    {
        uint8_t hostError = 0;
        const int32_t result = (*it)->Receive(connectionId, channelId, buffer, size, receivedSize, hostError);
        if (result == kZnetReceiveNothing)
            return result;
        hostId = (*it)->m_Id;
        error = hostError;
        auto next = std::next(it);
        // The next call starts at the following host. After the last one the cursor becomes null,
        // which means the front of the list.
        m_ReceiveCursor = next == m_HostList.end() ? nullptr : *next;
        return result;
    };
    for (auto it = start; it != m_HostList.end(); ++it)
    {
        const int32_t result = visit(it);
        if (result != kZnetReceiveNothing)
            return result;
    }
    // Second half of the round: the hosts before the starting point, stopping short of the one
    // polled first.
    if (fromCursor)
        for (auto it = m_HostList.begin(); it != start; ++it)
        {
            const int32_t result = visit(it);
            if (result != kZnetReceiveNothing)
                return result;
        }
    return kZnetReceiveNothing;
}

// Polls a single host and leaves the cursor of Receive alone. Sync still runs, so a program that
// uses only this call also completes pending adds and removals.
int32_t ZnetManager::ReceiveFromHost(int32_t hostId, int32_t& connectionId, int32_t& channelId,
                                     uint8_t* buffer, int32_t size, int32_t& receivedSize, uint8_t& error)
{
    error = 0;
    const bool udpHosts = Sync();
    if (hostId == kZnetWebSocketHostId && m_WebSocketHost != nullptr)
        return m_WebSocketHost->Receive(connectionId, channelId, buffer, size, receivedSize, error);
    // With no UDP host at all, the answer is nothing received and no error, even for an unknown
    // id.
    if (!udpHosts)
        return kZnetReceiveNothing;
    if (!IsHostValid(hostId))
    {
        error = kZnetErrHost;
        return kZnetReceiveNothing;
    }
    return m_Hosts[hostId]->Receive(connectionId, channelId, buffer, size, receivedSize, error);
}

// Common lookup for the statistics. It writes error only on failure, so callers set it to
// kZnetErrNone beforehand. Connection 0 and slots in any state other than connected give null.
ZnetConnection* ZnetManager::ConnectionFor(int32_t hostId, int32_t connectionId, uint8_t& error)
{
    if (hostId == kZnetWebSocketHostId || !IsHostValid(hostId))
    {
        error = kZnetErrHost;
        return nullptr;
    }
    ZnetHost& host = *m_Hosts[hostId];
    if (connectionId < 1 || connectionId >= host.GetConnectionCount() ||
        host.GetSlot(uint16_t(connectionId)).GetState() != kZnetSlotConnected)
    {
        error = kZnetErrConnection;
        return nullptr;
    }
    return &host.GetConnection(uint16_t(connectionId));
}

// The statistics are read from the worker's records without a lock: each is an atomic word,
// so a read sees either the old or the new figure.
int32_t ZnetManager::GetCurrentRtt(int32_t hostId, int32_t connectionId, uint8_t& error)
{
    error = kZnetErrNone;
    ZnetConnection* conn = ConnectionFor(hostId, connectionId, error);
    return conn != nullptr ? int32_t(conn->m_SmoothedRtt) : 0;
}

int32_t ZnetManager::GetNetworkLostPacketNum(int32_t hostId, int32_t connectionId, uint8_t& error)
{
    error = kZnetErrNone;
    ZnetConnection* conn = ConnectionFor(hostId, connectionId, error);
    return conn != nullptr ? int32_t(conn->m_TotalLostPackets) : 0;
}

// Scales the packets of the last interval to one second. 50 packets with a ping timeout of 500
// give 50 * 1000 / 500 = 100.
int32_t ZnetManager::GetPacketSentRate(int32_t hostId, int32_t connectionId, uint8_t& error)
{
    error = kZnetErrNone;
    ZnetConnection* conn = ConnectionFor(hostId, connectionId, error);
    // A ping timeout of 0 would divide by zero; the rate is then 0 and the error stays
    // kZnetErrNone.
    if (conn == nullptr || conn->m_Config->m_PingTimeout == 0)
        return 0;
    // The product is formed in 64 bits because more than 4294967 packets times 1000 would overflow
    // 32.
    return int32_t(uint64_t(conn->m_PacketsSentLastInterval) * 1000 / conn->m_Config->m_PingTimeout);
}

int32_t ZnetManager::GetPacketReceivedRate(int32_t hostId, int32_t connectionId, uint8_t& error)
{
    error = kZnetErrNone;
    ZnetConnection* conn = ConnectionFor(hostId, connectionId, error);
    if (conn == nullptr || conn->m_Config->m_PingTimeout == 0)
        return 0;
    return int32_t(uint64_t(conn->m_PacketsReceivedLastInterval) * 1000 / conn->m_Config->m_PingTimeout);
}

// Answers with the local sent rate; no separate figure from the peer is consulted.
int32_t ZnetManager::GetRemotePacketReceivedRate(int32_t hostId, int32_t connectionId, uint8_t& error)
{
    error = kZnetErrNone;
    return GetPacketSentRate(hostId, connectionId, error);
}

// Gives the time since the peer's timestamp, corrected by the clock offset between both sides.
// With a local time of 10000, a remote time of 4000 and an offset of 5900 the delay is 100.
int32_t ZnetManager::GetRemoteDelayTimeMS(int32_t hostId, int32_t connectionId, int32_t remoteTime,
                                          uint8_t& error)
{
    error = kZnetErrNone;
    ZnetConnection* conn = ConnectionFor(hostId, connectionId, error);
    if (conn == nullptr)
        return 0;
    // All bits set means that no round trip has been measured yet, so there is nothing to base the
    // clock offset on.
    if (conn->m_MinRtt == ~0u)
    {
        error = kZnetErrRequest;
        return 0;
    }
    // Unsigned subtraction survives a wrap of the millisecond counters; the cast then makes a
    // slightly wrong offset show up as a small negative number, which is returned as 0.
    const int32_t delay = int32_t(ZnetNow() - uint32_t(remoteTime) - uint32_t(conn->m_RemoteClockOffset));
    return delay > 0 ? delay : 0;
}

// Port, network and node are written only on success; after an error they keep the caller's values
// and the returned string is empty.
std::string ZnetManager::GetConnectionInfo(int32_t hostId, int32_t connectionId, int32_t& port,
                                           uint64_t& network, uint16_t& node, uint8_t& error)
{
    error = kZnetErrNone;
    if (hostId == kZnetWebSocketHostId)
    {
        error = kZnetErrRequest;
        return std::string();
    }
    ZnetConnection* conn = ConnectionFor(hostId, connectionId, error);
    if (conn == nullptr)
        return std::string();
    // Zero-filled, so that the result is an empty string if no host text is written.
    char host[256] = {};
    AddressToHostAndPort(conn->m_Address, conn->m_AddressLength, host, sizeof(host), port);
    network = conn->m_Relay.m_NetworkId;
    node = conn->m_Relay.m_PeerSlot;
    return host;
}

int32_t ZnetManager::GetNetIOTimeuS() const
{
    // The fraction is cut off: a pass duration of 0.25 becomes 250, and one below 0.001 becomes 0.
    return int32_t(m_Worker->GetPassDuration() * 1000.0);
}

// Stores the given count in place of the old one rather than adding to it. Valid ids are 0 to 254;
// other ids and directions besides 0 and 1 are ignored, and the last argument is not used.
void ZnetManager::SetPacketStat(int32_t direction, int32_t statId, int32_t messages, int32_t)
{
    if (statId < 0 || statId >= 255)
        return;
    if (direction == 0)
        m_IncomingStats[statId] = uint32_t(messages);
    else if (direction == 1)
        m_OutgoingStats[statId] = uint32_t(messages);
}

uint32_t ZnetManager::GetPacketStat(int32_t direction, int32_t statId) const
{
    if (statId < 0 || statId >= 255)
        return 0;
    // Unlike the setter, any direction other than 0 reads the outgoing table.
    return direction == 0 ? m_IncomingStats[statId] : m_OutgoingStats[statId];
}

// At most one WebSocket host can exist, and RemoveHost does not take it away again. It has a fixed
// id outside the m_Hosts table, so it does not count towards the host limit.
int32_t ZnetManager::AddWebsocketHost(const HostTopology& topology, const char* address, uint16_t port)
{
    if (m_WebSocketHost != nullptr)
    {
        ZnetLog(kLogModeError, "web socket server has been already existed");
        return -1;
    }
    ZnetWebSocketHost* host = ZnetWebSocketHost::Create(*m_Buses, topology, address, port);
    if (host == nullptr)
        return -1;
    // Has to happen before the worker learns of the host, so that no connection is judged without
    // the configured origins.
    host->SetAllowedOrigins(m_WebSocketOrigins);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_WebSocketHost = host;
    m_Worker->SetWebSocketHost(host);
    // With no UDP host in service the worker may be asleep and would not notice the new host.
    if (m_HostList.empty())
        m_Worker->Wake();
    return kZnetWebSocketHostId;
}

void ZnetManager::SetWebSocketAllowedOrigins(const std::vector<std::string>& origins)
{
    // Kept as well as passed on, so the list can be set before the WebSocket host exists;
    // AddWebsocketHost applies it then.
    m_WebSocketOrigins = origins;
    if (m_WebSocketHost != nullptr)
        m_WebSocketHost->SetAllowedOrigins(origins);
}

// Shared entry check for relay and broadcast calls: the WebSocket id, unknown ids and removed
// hosts all give null and kZnetErrHost.
ZnetHost* ZnetManager::UdpHost(int32_t hostId, uint8_t& error)
{
    if (hostId == kZnetWebSocketHostId || !IsHostValid(hostId))
    {
        error = kZnetErrHost;
        return nullptr;
    }
    return m_Hosts[hostId];
}

void ZnetManager::ConnectAsNetworkHost(int32_t hostId, const char* relayAddress, int32_t port,
                                       uint64_t network, uint64_t source, uint16_t node, uint8_t& error)
{
    error = kZnetErrNone;
    if (hostId == kZnetWebSocketHostId)
    {
        error = kZnetErrHost;
        return;
    }
    // Uses the quiet lookup instead of UdpHost because an unknown host is reported with a
    // different code here, so m_Removed has to be tested by hand.
    ZnetHost* host = GetHost(hostId);
    if (host == nullptr || host->m_Removed)
    {
        ZnetLog(kLogModeError, "Host doesn't exist");
        error = kZnetErrChannel; // the relay calls answer an unknown host with 3
        return;
    }
    if (port < 0 || port > 0xFFFF)
    {
        ZnetLog(kLogModeError, "Wrong ip address {%s} or port {%d}",
                relayAddress != nullptr ? relayAddress : "", port);
        error = kZnetErrRequest;
        return;
    }
    host->ConnectAsNetworkHost(relayAddress, uint16_t(port), network, source, node, ZnetNow(), error);
}

void ZnetManager::DisconnectNetworkHost(int32_t hostId, uint8_t& error)
{
    error = kZnetErrNone;
    if (ZnetHost* host = UdpHost(hostId, error))
        host->DisconnectNetworkHost(error);
}

int32_t ZnetManager::ReceiveRelayEventFromHost(int32_t hostId, uint8_t& error)
{
    error = 0;
    ZnetHost* host = UdpHost(hostId, error);
    // Without a host the answer is nothing received, so callers have to look at error to tell an
    // idle relay from a bad id.
    return host != nullptr ? host->ReceiveRelayEvent(error) : int32_t(kZnetReceiveNothing);
}

// Connects to a peer through a relay. The slot is reserved as for a direct connection, then the
// host fills it with the relay data; the result is the connection id or 0.
int32_t ZnetManager::ConnectToNetworkPeer(int32_t hostId, const char* relayAddress, int32_t port,
                                          int32_t exceptionConnectionId, int32_t peerRelaySlot,
                                          uint64_t network, uint64_t source, uint16_t node,
                                          int32_t bytesPerSec, float bucketSizeFactor, uint8_t& error)
{
    error = kZnetErrNone;
    ZnetHost* host = UdpHost(hostId, error);
    if (host == nullptr)
        return 0;
    const int32_t id = ReserveSlot(*host, exceptionConnectionId, error);
    if (id == 0)
        return 0;
    if (!host->PrepareRelayConnection(uint16_t(id), relayAddress, port, uint16_t(peerRelaySlot), network,
                                      source, node, bytesPerSec, bucketSizeFactor, ZnetNow(), error))
        return 0;
    return id;
}

void ZnetManager::SetBroadcastAddresses(const uint32_t* addresses, int32_t count)
{
    // Limits the count to 16 and turns any negative number into -1, for which the loop copies
    // nothing. A count of 20 keeps the first 16 addresses. With 0 or -1, StartBroadcastDiscovery
    // refuses to run.
    m_BroadcastAddressCount = count < 0 ? -1 : count > 16 ? 16 : count;
    for (int32_t i = 0; i < m_BroadcastAddressCount; ++i)
        m_BroadcastAddresses[i] = addresses[i];
}

// Creates the broadcaster on first use and reuses it for later runs, so the socket is opened only
// once. Returns false with the error set if a parameter, the host or the socket is unsuitable.
bool ZnetManager::StartBroadcastDiscovery(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
                                          int32_t subversion, const uint8_t* buffer, int32_t length,
                                          int32_t interval, uint8_t& error)
{
    error = kZnetErrNone;
    // Ports 1 to 65534 pass, and zero is allowed for key, version and subversion. Negative values
    // are caught here because they are cast to unsigned further down.
    if (broadcastPort <= 0 || broadcastPort >= 0xFFFF || key < 0 || version < 0 || subversion < 0)
    {
        ZnetLog(kLogModeError,
                "check parameters, all parameters should be > 0 and broadcastPort < 0xFFFF, key, "
                "version, subversion < 0xFFFFFFFF");
        error = kZnetErrRequest;
        return false;
    }
    ZnetHost* host = UdpHost(hostId, error);
    if (host == nullptr)
        return false;
    if (m_BroadcastAddressCount <= 0)
    {
        ZnetLog(kLogModeError, "By some reason host doesn't have broadcast addreses");
        error = kZnetErrRequest;
        return false;
    }
    // A missing buffer is not an error; the broadcast then goes out without a payload.
    if (buffer == nullptr || length < 0)
        length = 0;
    // Header and payload have to fit in one packet together.
    if (length > int32_t(m_Config.m_MaxPacketSize) - kZnetBroadcastHeaderSize)
    {
        ZnetLog(kLogModeError, "Broadcast message is too long to be sent");
        error = kZnetErrTooLong;
        return false;
    }
    if (m_Broadcaster == nullptr)
    {
        ZnetBroadcaster* broadcaster = new ZnetBroadcaster(m_BroadcastAddresses, m_BroadcastAddressCount);
        if (!broadcaster->IsSocketValid())
        {
            delete broadcaster;
            ZnetLog(kLogModeError, "Cannot open broadcasting socket");
            error = kZnetErrResources;
            return false;
        }
        if (!broadcaster->EnableBroadcast())
        {
            delete broadcaster;
            ZnetLog(kLogModeError, "Cannot set broadcast option for socket");
            error = kZnetErrResources;
            return false;
        }
        // Stored and given to the worker only after both socket checks, so a failed attempt leaves
        // no broadcaster behind and the next call can try again.
        m_Broadcaster = broadcaster;
        m_Worker->SetBroadcaster(broadcaster);
    }
    else if (m_Broadcaster->GetFlag() != kZnetBroadcastStopped)
    {
        ZnetLog(kLogModeError,
                "Broadcast discovery has been already running. Stop discovery first before repeat this call");
        error = kZnetErrRequest;
        return false;
    }
    // This is the port the host's own socket is bound to, not the port the broadcast is sent to.
    const uint16_t hostPort = GetLocalPort(host->GetReactor().GetSocket().GetHandle());
    m_Broadcaster->Start(uint16_t(broadcastPort), hostPort, uint32_t(key), uint32_t(version),
                         uint32_t(subversion), buffer, uint16_t(length), uint32_t(interval), ZnetNow());
    return true;
}

// Only asks for the stop. A new start is refused until the flag reads stopped, so poll
// IsBroadcastDiscoveryRunning before starting again.
void ZnetManager::StopBroadcastDiscovery()
{
    if (m_Broadcaster == nullptr)
    {
        ZnetLog(kLogModeError, "Broadcasting socket doesn't exist");
        return;
    }
    m_Broadcaster->RequestStop();
}

bool ZnetManager::IsBroadcastDiscoveryRunning() const
{
    return m_Broadcaster != nullptr && m_Broadcaster->GetFlag() != kZnetBroadcastStopped;
}

void ZnetManager::SetBroadcastCredentials(int32_t hostId, int32_t key, int32_t version, int32_t subversion,
                                          uint8_t& error)
{
    error = kZnetErrNone;
    ZnetHost* host = UdpHost(hostId, error);
    if (host == nullptr)
        return;
    host->SetBroadcastCredentials(uint32_t(key), uint32_t(version), uint32_t(subversion));
    error = 0;
}

std::string ZnetManager::GetBroadcastConnectionInfo(int32_t hostId, int32_t& port, uint8_t& error)
{
    error = kZnetErrNone;
    // Set up front, so that a failed lookup leaves port 0 next to the empty string.
    port = 0;
    ZnetHost* host = UdpHost(hostId, error);
    return host != nullptr ? host->GetBroadcastConnectionInfo(port, error) : std::string();
}

void ZnetManager::GetBroadcastConnectionMessage(int32_t hostId, uint8_t* buffer, int32_t size,
                                                int32_t& receivedSize, uint8_t& error)
{
    error = kZnetErrNone;
    // Cleared first, so that no stale length is left for the caller when the host lookup fails.
    receivedSize = 0;
    if (ZnetHost* host = UdpHost(hostId, error))
        host->GetBroadcastConnectionMessage(buffer, size, receivedSize, error);
}
