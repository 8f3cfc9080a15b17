#pragma once
// NetworkManager (class 149, manager slot 13): the global manager of the legacy peer-to-peer
// networking layer. It owns one peer of the kit for the player's whole life, takes the peer's
// packets once per frame and dispatches them, keeps the table of connected players, the lists of
// awake network views and this peer's view-ID allocator, and runs the state-send cycles.
// Main thread only, except the ping thread, which touches only its Ping object.

#include "Platform/PeerKit/PeerKit.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Foundation/Utilities/GUID.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Objects/BaseClasses/BehaviourManager.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace Zelva
{
class GameObject;
}
class NetworkView;
class Ping;
class ConnectionTester;

// The asset GUID of a prefab that may be instantiated over the network, in its serialized form.
struct NetworkPrefabGUID : GUID
{
    static const char* GetTypeString() { return "GUID"; }
    bool operator<(const NetworkPrefabGUID& o) const
    {
        for (int i = 0; i < 4; ++i)
            if (data[i] != o.data[i])
                return data[i] < o.data[i];
        return false;
    }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data[0], "data[0]");
        transfer.Transfer(data[1], "data[1]");
        transfer.Transfer(data[2], "data[2]");
        transfer.Transfer(data[3], "data[3]");
    }
};

// Message identifiers of the legacy networking layer (the kit's own end below 127).
enum NetworkMessageID : uint8_t
{
    kMsgStateUpdate = 127,
    kMsgInitialState = 128,
    kMsgClientInitReply = 129,
    kMsgRemoveRPCs = 130,
    kMsgClientInit = 131,
    kMsgProxyClientInit = 132,
    kMsgProxyRelayToServer = 133,
    kMsgProxyRelayToPlayer = 134,
    kMsgProxyRelayed = 135,
    kMsgProxyServerInit = 136
};

// One connected player (on a server) or the server (on a client).
struct PlayerTable
{
    int32_t playerIndex = -1;
    // Index in m_UsedInitIndices and in every view's scope and initial-state bits.
    uint32_t initIndex = 0;
    // Where the player is reached; for a relayed player its own address behind the proxy.
    PeerKit::SystemAddress playerAddress;
    // Groups whose incoming RPCs from this player are accepted.
    uint32_t mayReceiveGroups = 0xFFFFFFFFu;
    // Groups whose state and RPCs are sent to this player.
    uint32_t maySendGroups = 0xFFFFFFFFu;
    bool isDisconnected = false;
    bool relayed = false;
    std::string guid;
};

// One buffered remote call, replayed to every player who connects later.
struct RPCMsg
{
    std::string name;
    NetworkViewID viewID;
    int32_t sender = 0;
    int32_t group = 0;
    PeerKit::BitStream* data = nullptr; // owned: deleted with the record
};

class NetworkManager : public GlobalGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(NetworkManager, "NetworkManager", GlobalGameManager, 149, false, false)
public:
    typedef List<NetworkView> NetworkViewList;
    typedef std::map<NetworkPrefabGUID, PPtr<Zelva::GameObject>> AssetToPrefab;
    typedef std::map<int32_t, NetworkPrefabGUID> PrefabToAsset;

    enum PeerType
    {
        kDisconnected = 0,
        kServer = 1,
        kClient = 2
    };

    // Default ports of the outside services.
    static const uint16_t kDefaultFacilitatorPort = 50005;
    static const uint16_t kDefaultConnTesterPort = 10737;
    static const uint16_t kDefaultProxyPort = 10746;

    NetworkManager(MemLabelId label, ObjectCreationMode mode);
    ~NetworkManager() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void NetworkOnApplicationQuit() override;
    void NetworkUpdate() override;

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void VirtualRedirectTransfer(SafeBinaryRead& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryRead<1>& transfer) override;
    void VirtualRedirectTransfer(ProxyTransfer& transfer) override;
    void VirtualRedirectTransfer(RemapPPtrTransfer& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryRead<0>& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryWrite<0>& transfer) override;

    // ---- log functions: error (always), informational (debug level >= 1), full (>= 2) ----
    void NetworkError(Object* context, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void NetworkWarning(Object* context, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void NetworkInfo(Object* context, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void NetworkLog(Object* context, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // ---- state and settings ----
    int GetPeerType() const { return m_PeerType; }
    bool IsServer() const { return m_PeerType == kServer; }
    bool IsClient() const { return m_PeerType == kClient; }
    int GetPlayerID() const { return m_PlayerID; }
    int GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int level) { m_DebugLevel = level; }
    float GetSendRate() const { return m_Sendrate; }
    void SetSendRate(float rate) { m_Sendrate = rate; }
    float GetLastSendTime() const { return m_LastSendTime; }
    bool GetMessageQueueRunning() const { return m_MessageQueueRunning; }
    void SetMessageQueueRunning(bool running) { m_MessageQueueRunning = running; }
    int GetLevelPrefix() const { return m_LevelPrefix; }
    void SetLevelPrefix(int prefix) { m_LevelPrefix = prefix; }
    int GetMinimumAllocatableViewIDs() const { return m_MinimumAllocatableViewIDs; }
    int GetMaxConnections() const { return m_MaxConnections; }
    // -1 stands for the current number of players; the peer's incoming limit follows.
    void SetMaxConnections(int count);
    // Stores the minimum in the manager and in the view-ID allocator.
    void SetMinimumAllocatableViewIDs(int count);
    bool GetUseNat() const { return m_UseNat; }
    void SetUseNat(bool useNat);
    PeerKit::Peer* GetPeer() { return m_Peer; }
    PeerKit::BitStream& GetBitStream() { return m_BitStream; }
    PeerKit::Packet* GetCurrentPacket() { return m_Packet; }
    const PeerKit::SystemAddress& GetServerAddress() const { return m_ServerAddress; }
    const PeerKit::SystemAddress& GetFacilitatorAddress() const { return m_FacilitatorID; }
    void SetFacilitatorAddress(const PeerKit::SystemAddress& address) { m_FacilitatorID = address; }
    const PeerKit::SystemAddress& GetConnTesterAddressField() const { return m_ConnTesterAddress; }
    const PeerKit::SystemAddress& GetProxyAddress() const { return m_ProxyAddress; }
    void SetProxyAddress(const PeerKit::SystemAddress& address) { m_ProxyAddress = address; }
    bool GetUseProxy() const { return m_UseProxy; }
    void SetUseProxy(bool useProxy) { m_UseProxy = useProxy; }
    const std::string& GetProxyPassword() const { return m_ProxyPassword; }
    void SetProxyPassword(const std::string& password) { m_ProxyPassword = password; }
    uint16_t GetRelayPort() const { return m_RelayPort; }
    uint32_t GetSendingEnabled() const { return m_SendingEnabled; }
    int GetConnStatus() const { return m_ConnStatus; }
    std::list<RPCMsg>& GetRPCBuffer() { return m_RPCBuffer; }
    std::vector<PlayerTable>& GetPlayers() { return m_Players; }
    NetworkViewIDAllocator& GetNetworkViewIDAllocator() { return m_NetworkViewIDAllocator; }
    const std::vector<bool>& GetUsedInitIndices() const { return m_UsedInitIndices; }
    AssetToPrefab& GetAssetToPrefab() { return m_AssetToPrefab; }
    PrefabToAsset& GetPrefabToAsset() { return m_PrefabToAsset; }
    NetworkViewList& GetSyncedViews() { return m_SyncedViews; }
    NetworkViewList& GetNonSyncedViews() { return m_NonSyncedViews; }
    NetworkViewList& GetAllViews() { return m_AllViews; }

    // The question whether the player was asked to quit (the input manager's flag), installed
    // by the player; without one no quit is requested.
    typedef bool (*QuitRequestedQuery)();
    static void SetQuitRequestedQuery(QuitRequestedQuery query);
    // The wall clock in whole seconds that times out a host-list connect; null restores the
    // system clock (tests install their own).
    typedef int64_t (*WallClockSeconds)();
    static void SetWallClock(WallClockSeconds clock);
    static int64_t GetWallClockSeconds();
    bool IsPingThenConnectPending() const { return m_PingThenConnect; }
    // The manager that owns a peer (remote-call receivers get the peer); null for none.
    static NetworkManager* FromPeer(PeerKit::Peer* peer);

    // ---- players, groups and disconnection ----
    PlayerTable* FindPlayer(int playerID);
    PlayerTable* FindPlayer(const PeerKit::SystemAddress& address);
    PeerKit::SystemAddress GetPlayerAddress(int playerID);
    // The player ID at the address, -1 when none.
    int GetPlayerIndex(const PeerKit::SystemAddress& address);
    uint16_t GetPlayerPort(int playerID);
    int GetConnectionCount() const { return static_cast<int>(m_Players.size()); }
    void GetConnections(std::vector<int>& playerIDs) const;
    std::vector<PlayerTable> GetPlayerTableCopy() const { return m_Players; }
    uint16_t GetListenPort();
    PeerKit::SystemAddress GetInternalAddress();
    bool IsPasswordProtected();
    uint64_t GetKitTime();
    void RegisterRPC(const char* name, void (*function)(PeerKit::RPCParameters*));

    bool MayReceiveGroup(const PeerKit::SystemAddress& address, int group);
    bool MaySendGroup(const PeerKit::SystemAddress& address, int group);
    void SetReceivingEnabled(int playerID, int group, bool enabled);
    void SetSendingEnabled(int playerID, int group, bool enabled);
    void SetSendingGlobal(int group, bool enabled);
    bool IsSendingGroupEnabled(int group) const;

    uint32_t AllocateInitIndex();
    void ReceiveStateUpdate(const PeerKit::SystemAddress& sender);
    int ConnectToServer(const std::string& address, int port, const std::string& password);
    void CloseConnection(int playerID, bool sendNotification);
    void RemovePlayer(const PeerKit::SystemAddress& address);
    void ServerDisconnected(int code);
    void Disconnect(int timeoutMilliseconds, bool resetParameters = true);

    // ---- view IDs and view look-up ----
    void AddToSyncedViews(ListNode<NetworkView>& node) { m_SyncedViews.push_front(node); }
    void AddToNonSyncedViews(ListNode<NetworkView>& node) { m_NonSyncedViews.push_front(node); }
    void AddToAllViews(ListNode<NetworkView>& node) { m_AllViews.push_front(node); }
    NetworkView* ViewIDToNetworkView(const NetworkViewID& id);
    NetworkViewID AllocateViewID();
    bool IsViewIDMine(const NetworkViewID& id) const;
    int GetViewIDOwner(const NetworkViewID& id) const;
    NetworkViewID ValidateSceneViewID(NetworkView* view, const NetworkViewID& id);
    NetworkViewID NextFreeSceneViewID();
    static void RPCRequestViewIDBatch(PeerKit::RPCParameters* parameters);
    static void RPCReceiveViewIDBatch(PeerKit::RPCParameters* parameters);

    // ---- connection set-up and packet dispatch ----
    int InitializeServer(int connections, int listenPort, bool useNat);
    int Connect(const std::string& host, int remotePort, int localPort, const std::string& password);
    int Connect(const std::vector<std::string>& hosts, int remotePort, int localPort,
                const std::string& password);
    int ConnectToGuid(const std::string& guid, int localPort, const std::string& password);
    // One packet of the peer: its identifier (after a time stamp when the packet is longer than
    // one), then the master-server client for packets from its server, else ProcessPacket.
    void HandlePacket(PeerKit::Packet* packet);
    void ProcessPacket(unsigned char identifier);
    void RegisterNewClient(const PeerKit::SystemAddress* relayedAddress);
    void ReceiveInit();

    // ---- remote calls, views and instantiation (VIEWS) ----
    // Buffered calls: kept on the server for players who connect later.
    void AddRPC(const std::string& name, int sender, const NetworkViewID& viewID, int group,
                const PeerKit::BitStream& parameters);
    void SendRPCBuffer(PlayerTable& player);
    // Removes the buffered calls of the player (-1: any), the view (unassigned: any) and the
    // groups of the mask; a client asks the server to (message 130).
    void RemoveRPCs(int playerID, const NetworkViewID& viewID, uint32_t groupMask);
    void ReceiveRemoveRPCs();
    // Delivery of one call: to every connected player but the excluded address, to one player,
    // or on a client's behalf to another player.
    void BroadcastRPC(const char* name, const PeerKit::BitStream* parameters,
                      PeerKit::PacketPriority priority, const PeerKit::SystemAddress& excluded,
                      const uint64_t* timestamp, int group);
    void SendRPCToTarget(const char* name, const PlayerTable& target, const PeerKit::BitStream* parameters,
                         int group);
    void RelayRPCToPlayer(const char* name, const PeerKit::BitStream* parameters, int playerID);
    // Sending and forwarding of calls by mode (receivers in the low two bits, 4 buffered).
    void PerformRPC(const std::string& name, int mode, PeerKit::BitStream& payload,
                    const NetworkViewID& viewID, int group);
    void RelayRPC(const char* name, int mode, PeerKit::BitStream& payload,
                  const PeerKit::SystemAddress& sender, uint64_t timestamp, const NetworkViewID& viewID,
                  int group);
    // The receiver of every script RPC name.
    static void ReceiveRPC(PeerKit::RPCParameters* parameters);
    // The scripting bridge's hook for every script method with the RPC attribute; names seen
    // before the manager exists are registered when the next view wakes up.
    static void RegisterScriptRPCName(const char* name);
    void RegisterPendingScriptRPCNames();

    // Network.Instantiate and Network.Destroy.
    Object* Instantiate(Object& prefab, const class Vector3f& position, const class Quaternionf& rotation,
                        int group);
    Object* ReceiveInstantiate(PeerKit::BitStream& parameters, const NetworkMessageInfo& info);
    void DestroyViewID(const NetworkViewID& viewID);
    void DestroyPlayerObjects(int playerID);
    static void RPCNetworkInstantiate(PeerKit::RPCParameters* parameters);
    static void RPCNetworkDestroy(PeerKit::RPCParameters* parameters);
    // ---- end of remote calls, views and instantiation ----

    // ---- address look-up, pings and the connection tester (KIT) ----
    // Measures the ping on the ping thread (the manager takes a reference): at once when the
    // thread is free, else after the pings queued before it.
    void PingAsync(Ping* ping);
    // Network.TestConnection (natTest false) and Network.TestConnectionNAT (true): the cached
    // status unless forced or none yet, else the status of a (new) test.
    int TestConnection(bool natTest, bool forceTest);
    void SetConnectionTesterAddress(const PeerKit::SystemAddress& address);
    // The facilitator's address; with `resolve` an unset IP is first resolved from the default
    // facilitator host.
    const PeerKit::SystemAddress& GetFacilitatorAddress(bool resolve);
    // ---- end of address look-up, pings and the connection tester ----

    // ---- master server (API) ----
    // The master server moved the facilitator: closes the connection to the current one, keeps it
    // as the old facilitator and reconnects to the new one when the old one was connected.
    void ChangeFacilitatorAddress(const PeerKit::SystemAddress& address);
    // The master server's address before a move; its disconnection is then ignored on a server.
    void SetOldMasterServerAddress(const PeerKit::SystemAddress& address)
    {
        m_OldMasterServerAddress = address;
    }
    // ---- end of master server ----

private:
    void SendToAllActive(const MessageIdentifier& message, int argument);
    void SendToAllActive(const MessageIdentifier& message);
    void ProcessRelayedPacket();
    void ProcessConnectionAccepted();
    void ProcessDisconnection(unsigned char identifier);
    // The NAT facilitator's messages: a target not connected or lost, a failed punchthrough
    // (both end the connection attempt this peer started), and a punchthrough that succeeded.
    void ProcessNatTargetFailure(unsigned char identifier);
    void ProcessNatPunchthroughFailed(unsigned char identifier);
    void ProcessNatPunchthroughSucceeded();
    // The proxy server's grant (or refusal) of a relay port.
    void ProcessProxyServerInit();
    bool StartPeer(int maxConnections, int port);
    // The reset before a client's connect (Disconnect with reset) that keeps security when the
    // script switched it on just before: that is its choice for this connection (fresh keys).
    void DisconnectForConnect();
    void SendStateCycle();

    bool m_MessageQueueRunning;
    float m_Sendrate;
    float m_LastSendTime;
    int32_t m_PeerType;
    int32_t m_PlayerID;
    int32_t m_HighestPlayerID;
    int32_t m_MinimumAllocatableViewIDs;
    PeerKit::Peer* m_Peer;
    PeerKit::Packet* m_Packet;
    int32_t m_LevelPrefix;
    PeerKit::BitStream m_BitStream;
    PeerKit::SystemAddress m_ServerAddress;
    std::string m_ServerPassword;
    PeerKit::PeerGUID m_ConnectGUID;
    std::list<RPCMsg> m_RPCBuffer;
    NetworkViewList m_SyncedViews;
    NetworkViewList m_NonSyncedViews;
    NetworkViewList m_AllViews;
    std::vector<PlayerTable> m_Players;
    int32_t m_DebugLevel;
    NetworkViewIDAllocator m_NetworkViewIDAllocator;
    uint32_t m_SendingEnabled;
    bool m_UseNat;
    PeerKit::NatPunchthroughClient m_NatPunchthrough;
    PeerKit::SystemAddress m_FacilitatorID;
    bool m_PingThenConnect;
    int64_t m_PingConnectTimestamp;
    PeerKit::SystemAddress m_OldMasterServerAddress;
    PeerKit::SystemAddress m_OldFacilitatorAddress;
    std::vector<bool> m_UsedInitIndices;
    ConnectionTester* m_ConnTester;
    int32_t m_ConnStatus;
    PeerKit::SystemAddress m_ConnTesterAddress;
    int32_t m_MaxConnections;
    Thread m_PingThread;
    std::deque<Ping*> m_PingQueue;
    PeerKit::SystemAddress m_ProxyAddress;
    bool m_UseProxy;
    std::string m_ProxyPassword;
    uint16_t m_RelayPort;
    AssetToPrefab m_AssetToPrefab;
    PrefabToAsset m_PrefabToAsset;
};

// Installs class 149's registration (the player calls it at start-up).
void RegisterNetworkManagerClassCallback();
