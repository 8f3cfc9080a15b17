/*
 * Owns the network peer and drives it from NetworkUpdate, which takes in packets, passes them to
 * the master server interface or to ProcessPacket, and then sends the state of synchronized views
 * at the send rate. Remote calls arrive in static handlers that know only their peer, so a list of
 * peers leads them back to their manager. Handling a packet can end the peer, which is why m_Peer
 * is tested again afterwards. The prefab table is stored by GUID, and AwakeFromLoad derives from
 * it the reverse table that Instantiate searches. MainThreadCleanup stops the ping thread before
 * it releases the peer and the queued pings.
 */
#include "Runtime/Network/NetworkManager.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/MasterServer.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/MessageHandler.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <cstdarg>
#include <ctime>

// The prefab table is stored as a "map": an array of ("first": asset GUID, "second": prefab)
// pairs in key order.
namespace
{
// A type of its own, so that the traits below apply to this table and give it its stored layout.
// It holds only a reference, so the map must outlive it.
struct AssetToPrefabField
{
    NetworkManager::AssetToPrefab& map;
};
} // namespace

template <> struct SerializeTraits<NetworkPrefabGUID>
{
    typedef NetworkPrefabGUID value_type;
    static const char* GetTypeString() { return "GUID"; }
    static constexpr bool IsBasicType() { return false; }
    // Four 32-bit words: 4 * 4 = 16 bytes.
    static constexpr size_t kMinimumSerializedSize = 16;
    template <class TransferFunction> static void Transfer(value_type& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

template <> struct SerializeTraits<AssetToPrefabField>
{
    typedef std::pair<NetworkPrefabGUID, PPtr<Zelva::GameObject>> value_type;
    static const char* GetTypeString() { return "map"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 4;
    template <class TransferFunction>
    static void Transfer(AssetToPrefabField& data, TransferFunction& transfer)
    {
        // The pairs go through a vector because a map's keys are const and could not be read into
        // in place.
        std::vector<value_type> pairs(data.map.begin(), data.map.end());
        transfer.TransferArray(pairs, 0u);
        // Remapping changes the references in the copied pairs, so the map has to be rebuilt then
        // as well, or the new references would be lost with the copy. Plain writing leaves the map
        // alone.
        if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
        {
            data.map.clear();
            // With pairs in key order each one belongs at the end, so the hint makes the insertion
            // cheap. Unordered data would still give a correct map, only more slowly, and of two
            // equal keys the first is kept.
            for (const value_type& pair : pairs)
                data.map.emplace_hint(data.map.end(), pair.first, pair.second);
        }
    }
};

namespace
{
// Both hooks may stay null: without the quit query NetworkOnApplicationQuit does nothing, and
// without the clock the system time is used.
NetworkManager::QuitRequestedQuery s_QuitRequestedQuery = nullptr;
NetworkManager::WallClockSeconds s_WallClock = nullptr;
// The live managers by their peers (main thread only).
std::vector<std::pair<PeerKit::Peer*, NetworkManager*>> s_ManagersByPeer;

// Erasing shifts the later entries, so the loop ends right after it. A peer that is not listed
// changes nothing.
void ForgetPeer(PeerKit::Peer* peer)
{
    for (size_t i = 0; i < s_ManagersByPeer.size(); ++i)
        if (s_ManagersByPeer[i].first == peer)
        {
            s_ManagersByPeer.erase(s_ManagersByPeer.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

void RegisterNetworkManagerClass()
{
    NetworkManager::RegisterClass();
}

PeerKit::SystemAddress UnsetIPAddress(uint16_t port)
{
    return PeerKit::SystemAddress(uint32_t{0}, port);
}
} // namespace

void RegisterNetworkManagerClassCallback()
{
    RegisterInitializeClassCallback(NetworkManager::GetClassIDStatic(), &RegisterNetworkManagerClass, nullptr,
                                    nullptr, nullptr);
}

// Gives null for a peer that was never registered or has been forgotten; the remote call handlers
// test for that before they touch the manager.
NetworkManager* NetworkManager::FromPeer(PeerKit::Peer* peer)
{
    for (const std::pair<PeerKit::Peer*, NetworkManager*>& entry : s_ManagersByPeer)
        if (entry.first == peer)
            return entry.second;
    return nullptr;
}

void NetworkManager::SetWallClock(WallClockSeconds clock)
{
    s_WallClock = clock;
}

int64_t NetworkManager::GetWallClockSeconds()
{
    return s_WallClock != nullptr ? s_WallClock() : static_cast<int64_t>(std::time(nullptr));
}

void NetworkManager::SetQuitRequestedQuery(QuitRequestedQuery query)
{
    s_QuitRequestedQuery = query;
}

NetworkManager::NetworkManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_MessageQueueRunning(true), m_Sendrate(15.0f), m_LastSendTime(-1.0f),
      m_PeerType(kDisconnected), m_PlayerID(-1), m_HighestPlayerID(0), m_MinimumAllocatableViewIDs(100),
      m_Peer(PeerKit::CreatePeer()), m_Packet(nullptr), m_LevelPrefix(0), m_DebugLevel(0),
      m_SendingEnabled(0), m_UseNat(false), m_PingThenConnect(false), m_PingConnectTimestamp(0),
      m_ConnTester(nullptr), m_ConnStatus(-1), m_MaxConnections(0), m_UseProxy(false), m_RelayPort(0)
{
    // Entered before the remote calls are registered, so that FromPeer can find this manager from
    // the first call on.
    s_ManagersByPeer.emplace_back(m_Peer, this);
    m_Peer->RegisterAsRemoteProcedureCall("__RPCNetworkInstantiate", &NetworkManager::RPCNetworkInstantiate);
    m_Peer->RegisterAsRemoteProcedureCall("__RPCReceiveViewIDBatch", &NetworkManager::RPCReceiveViewIDBatch);
    m_Peer->RegisterAsRemoteProcedureCall("__RPCRequestViewIDBatch", &NetworkManager::RPCRequestViewIDBatch);
    m_Peer->RegisterAsRemoteProcedureCall("__RPCNetworkDestroy", &NetworkManager::RPCNetworkDestroy);
    m_Peer->SetOccasionalPing(true);
    m_Peer->SetWarningHandler([](const std::string& text) { WarningString(text.c_str()); });
    Disconnect(0, true);
    m_FacilitatorID = UnsetIPAddress(kDefaultFacilitatorPort);
    m_ConnTesterAddress = UnsetIPAddress(kDefaultConnTesterPort);
    m_ProxyAddress = UnsetIPAddress(kDefaultProxyPort);
    // Script RPC names the scripting bridge reported before this manager existed.
    RegisterPendingScriptRPCNames();
}

NetworkManager::~NetworkManager()
{
    // Normally gone with MainThreadCleanup; a manager destroyed without it still frees its peer.
    if (m_Peer != nullptr)
    {
        ForgetPeer(m_Peer);
        PeerKit::DestroyPeer(m_Peer);
        m_Peer = nullptr;
    }
    delete m_ConnTester;
    m_ConnTester = nullptr;
    // The buffer owns the data of its calls, so it is freed here with the manager.
    for (RPCMsg& msg : m_RPCBuffer)
        delete msg.data;
}

void NetworkManager::MainThreadCleanup()
{
    // The ping thread holds a ping of the queue's making; it ends before the manager does.
    // One that already ended is joined too, or its handle would be left behind.
    m_PingThread.WaitForExit(true);
    if (m_Peer != nullptr)
    {
        // The plugin is a member of this manager, so it is detached while the peer still exists.
        if (m_UseNat)
            m_Peer->DetachPlugin(&m_NatPunchthrough);
        // The peer leaves the list before it is destroyed, so FromPeer cannot match a dead
        // pointer. Setting m_Peer to null afterwards makes the destructor and NetworkUpdate skip
        // it.
        ForgetPeer(m_Peer);
        PeerKit::DestroyPeer(m_Peer);
        m_Peer = nullptr;
    }
    // Pings still in the queue were never handed to the thread, so the queue gives up its
    // references here.
    while (!m_PingQueue.empty())
    {
        m_PingQueue.front()->Release();
        m_PingQueue.pop_front();
    }
    m_SyncedViews.Clear();
    m_NonSyncedViews.Clear();
    m_AllViews.Clear();
    Super::MainThreadCleanup();
}

// Rebuilds the reverse table from nothing, so entries from an earlier load do not linger. If two
// GUIDs name the same prefab, the later one in map order wins.
void NetworkManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_PrefabToAsset.clear();
    for (const auto& entry : m_AssetToPrefab)
        m_PrefabToAsset[entry.second.GetInstanceID()] = entry.first;
}

void NetworkManager::Reset()
{
    Super::Reset();
    m_DebugLevel = 0;
    m_Sendrate = 15.0f;
    m_AssetToPrefab.clear();
}

void NetworkManager::SetMaxConnections(int count)
{
    // -1 freezes the limit at the present number of players: with 3 entries it becomes 3. Any
    // other negative count reaches the peer as 0.
    if (count == -1)
        count = static_cast<int>(m_Players.size());
    if (m_Peer != nullptr)
        m_Peer->SetMaximumIncomingConnections(count < 0 ? 0u : static_cast<unsigned>(count));
    m_MaxConnections = count;
}

void NetworkManager::SetMinimumAllocatableViewIDs(int count)
{
    m_MinimumAllocatableViewIDs = count;
    m_NetworkViewIDAllocator.SetMinimumAvailable(count);
}

void NetworkManager::SetUseNat(bool useNat)
{
    // Keeps the plugin from being attached twice or detached without having been attached; the
    // flag has to mirror the attachment, because cleanup relies on it.
    if (useNat == m_UseNat)
        return;
    m_UseNat = useNat;
    if (m_Peer == nullptr)
        return;
    if (useNat)
        m_Peer->AttachPlugin(&m_NatPunchthrough);
    else
        m_Peer->DetachPlugin(&m_NatPunchthrough);
}

// ---- log functions ----

namespace
{
// Writes through the log when the manager's debug level reaches the message's level.
void WriteNetworkLog(int debugLevel, int minimumLevel, Object* context, int32_t mode, const char* format,
                     va_list arguments)
{
    // Tested before formatting, so a suppressed message costs almost nothing. At debug level 1
    // NetworkInfo (level 1) is written and NetworkLog (level 2) is not.
    if (debugLevel < minimumLevel)
        return;
    const std::string text = VFormat(format, arguments);
    ZELVA_LOG_AT(text.c_str(), mode, context != nullptr ? context->GetInstanceID() : 0);
}
} // namespace

// A macro because va_start must run in the variadic function itself. It depends on the parameters
// being called context and format.
#define ZELVA_NETWORK_LOG(minimumLevel, mode)                                                                \
    va_list arguments;                                                                                       \
    va_start(arguments, format);                                                                             \
    WriteNetworkLog(m_DebugLevel, minimumLevel, context, mode, format, arguments);                           \
    va_end(arguments)

void NetworkManager::NetworkError(Object* context, const char* format, ...)
{
    ZELVA_NETWORK_LOG(0, kLogModeError);
}
void NetworkManager::NetworkWarning(Object* context, const char* format, ...)
{
    ZELVA_NETWORK_LOG(0, kLogModeError);
}
void NetworkManager::NetworkInfo(Object* context, const char* format, ...)
{
    ZELVA_NETWORK_LOG(1, kLogModeLog);
}
void NetworkManager::NetworkLog(Object* context, const char* format, ...)
{
    ZELVA_NETWORK_LOG(2, kLogModeLog);
}
#undef ZELVA_NETWORK_LOG

void NetworkManager::SendToAllActive(const MessageIdentifier& message, int argument)
{
    MessageData data;
    data.SetInt(argument);
    SendMessageToAllActiveGameObjects(message, data);
}

void NetworkManager::SendToAllActive(const MessageIdentifier& message)
{
    MessageData data;
    SendMessageToAllActiveGameObjects(message, data);
}

// ---- lifecycle ----

void NetworkManager::NetworkOnApplicationQuit()
{
    // Without a confirmed quit the connection is left untouched. Past this point the settings go
    // back to the values the constructor gave them.
    if (s_QuitRequestedQuery == nullptr || !s_QuitRequestedQuery())
        return;
    Disconnect(100, true);
    m_MinimumAllocatableViewIDs = 100;
    if (m_UseNat)
    {
        if (m_Peer != nullptr)
            m_Peer->DetachPlugin(&m_NatPunchthrough);
        m_UseNat = false;
    }
    m_FacilitatorID = UnsetIPAddress(kDefaultFacilitatorPort);
    m_ConnTesterAddress = UnsetIPAddress(kDefaultConnTesterPort);
    delete m_ConnTester;
    m_ConnTester = nullptr;
    m_ConnStatus = -1;
    m_MaxConnections = 0;
    m_PingThread.WaitForExit(true); // an ended thread is joined too (its handle goes)
    m_ProxyAddress = UnsetIPAddress(kDefaultProxyPort);
    m_UseProxy = false;
    m_ProxyPassword.clear();
}

namespace
{
double CurrentRealtime()
{
    if (TimeManager* time = GetTimeManager())
        return time->GetRealtime();
    return static_cast<double>(PeerKit::GetTime()) / 1000.0;
}
} // namespace

void NetworkManager::NetworkUpdate()
{
    if (m_Peer == nullptr)
        return;
    m_Packet = nullptr;
    // A paused queue only stops packets from being taken; the connect timeout, the tester, the
    // pings and the state sends below go on.
    if (m_MessageQueueRunning)
        m_Packet = m_Peer->Receive();

    if (m_PingThenConnect)
    {
        const int64_t now = GetWallClockSeconds();
        // The clock counts whole seconds and the limit is exceeded only above 5: started at 100,
        // it still waits at 105 and fails at 106. The flag is cleared first, so the failure is
        // reported once.
        if (now > m_PingConnectTimestamp && now - m_PingConnectTimestamp > 5)
        {
            m_PingThenConnect = false;
            NetworkError(nullptr, "Unable to connect internally to NAT target(s), no response.");
            SendToAllActive(kConnectionAttemptFailed, -5);
        }
    }

    if (m_ConnTester != nullptr)
        m_ConnStatus = m_ConnTester->Update();

    if (!m_PingQueue.empty() && !m_PingThread.IsRunning())
    {
        Ping* ping = m_PingQueue.front();
        m_PingQueue.pop_front();
        // The previous ping's thread has ended; it is joined before the thread runs again.
        m_PingThread.WaitForExit(false);
        m_PingThread.Run(&PingThreadEntry, ping);
    }

    while (m_Packet != nullptr)
    {
        PeerKit::Packet* packet = m_Packet;
        HandlePacket(packet);
        // A dispatcher that ended the manager's peer (a script quitting) leaves nothing to give back.
        if (m_Peer == nullptr)
            return;
        m_Peer->DeallocatePacket(packet);
        // The flag is read again after each packet, because handling one may pause the queue; the
        // remaining packets then stay with the peer.
        m_Packet = m_MessageQueueRunning ? m_Peer->Receive() : nullptr;
    }
    m_Packet = nullptr;

    // A running peer's threads get the rest of this time slice; a peer that was never started
    // has none, and yielding every frame would only cost an idle player a system call.
    if (m_Peer->IsActive())
    {
        SendStateCycle();
        Thread::Sleep(0.0);
    }
}

void NetworkManager::HandlePacket(PeerKit::Packet* packet)
{
    // ProcessPacket receives only the identifier, so the packet itself has to be reachable through
    // this member.
    m_Packet = packet;
    if (packet->length == 0 || packet->data == nullptr)
        return;
    unsigned char identifier = packet->data[0];
    // In a timestamped packet the real identifier follows the marker byte and 8 more bytes, at
    // index 9, so at least 10 bytes are needed. A shorter one keeps the marker as its identifier.
    if (identifier == PeerKit::kIDTimestamp && packet->length > 9)
        identifier = packet->data[9];
    MasterServerInterface* masterServer = GetMasterServerInterface();
    if (masterServer != nullptr && packet->systemAddress == masterServer->GetMasterServerAddress())
        masterServer->ProcessPacket(packet);
    else
        ProcessPacket(identifier);
}

void NetworkManager::SendStateCycle()
{
    const double now = CurrentRealtime();
    // At the default rate of 15 the interval is about 0.067 seconds, so after a send at 10.0 the
    // next one is due past 10.067. The starting value of -1 lets the first cycle through even at
    // time 0, and a rate of 0 gives an infinite interval, so nothing is sent.
    if (!(now > 1.0 / m_Sendrate + m_LastSendTime) || m_Players.empty())
        return;
    const PeerKit::SystemAddress own = m_Peer->GetInternalID(PeerKit::kUnassignedSystemAddress);
    for (ListNode<NetworkView>* node = m_SyncedViews.front(); node != m_SyncedViews.end();)
    {
        // The next node first: a send may not unlink the view, but stay safe if it does.
        ListNode<NetworkView>* next = node->GetNext();
        NetworkView* view = node->GetData();
        const int group = view->GetGroup();
        // The range is tested before the shift, which is undefined for a negative group or for 32
        // and above. A mask of 9 (binary 1001) enables groups 0 and 3.
        if (group >= 0 && group < 32 && (m_SendingEnabled & (1u << group)) != 0)
        {
            // The server sends every enabled view, whoever owns it, and passes the owner's address
            // along; a client sends only the views it owns, and only to the server.
            if (m_PeerType == kServer)
                view->SendState(view->GetOwnerAddress(), true);
            else if (m_PeerType == kClient && view->GetOwnerAddress() == own)
                view->SendState(m_ServerAddress, false);
        }
        node = next;
    }
    // Set to the current time and not advanced by one interval, so a long frame delays the next
    // send without causing a burst to catch up.
    m_LastSendTime = static_cast<float>(now);
}

// ---- serialized form ----

template <class TransferFunction> void NetworkManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_Sendrate, "m_Sendrate");
    // The wrapper refers to the member, so reading through it fills m_AssetToPrefab directly.
    AssetToPrefabField field{m_AssetToPrefab};
    transfer.Transfer(field, "m_AssetToPrefab");
}

void NetworkManager::VirtualRedirectTransfer(SafeBinaryRead& transfer)
{
    TransferObjectRootTolerant(transfer, *this);
}
void NetworkManager::VirtualRedirectTransfer(StreamedBinaryRead<1>& transfer)
{
    Transfer(transfer);
}
void NetworkManager::VirtualRedirectTransfer(ProxyTransfer& transfer)
{
    TransferObjectRootTypeTree(transfer, *this);
}
void NetworkManager::VirtualRedirectTransfer(RemapPPtrTransfer& transfer)
{
    // Of the fields transferred by this class only the prefab table holds object references, so
    // the debug level and the send rate are left out here.
    AssetToPrefabField field{m_AssetToPrefab};
    transfer.Transfer(field, "m_AssetToPrefab", 1);
}
void NetworkManager::VirtualRedirectTransfer(StreamedBinaryRead<0>& transfer)
{
    Transfer(transfer);
}
void NetworkManager::VirtualRedirectTransfer(StreamedBinaryWrite<0>& transfer)
{
    Transfer(transfer);
}
