#pragma once
// The one transport object of the process. Scripts create it (Init), open UDP hosts on it,
// connect, send, receive and query statistics through it, and destroy it (Shutdown). It owns
// the worker thread and the transport-wide buses, keeps the hosts by ID (at most 16) and hands
// hosts to and from the worker without locks. While it exists it is the engine's INetwork
// interface. Besides the UDP hosts it may run one WebSocket host (ID 65534, never removed)
// and one broadcast sender, both kept until the transport goes. Script (main) thread only;
// the script bindings raise the managed exceptions (a missing transport, a missing topology)
// before they call in. Every call with an `error` argument writes it: 0 (none) on success, so a
// caller's reused variable never keeps an earlier call's error.

#include "Runtime/Foundation/Interfaces/INetwork.h"
#include "Runtime/Network/ZnetConfig.h"
#include "Runtime/Network/ZnetHost.h"
#include "Runtime/Network/ZnetPools.h"
#include "Runtime/Network/ZnetWorker.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class ZnetBroadcaster;
class ZnetWebSocketHost;

enum
{
    kZnetMaxHosts = 16,
    kZnetWebSocketHostId = 65534,
    kZnetMaxMessageSize = 65527
};

class ZnetManager : public INetwork
{
public:
    // Creates the transport when there is none (null config: the defaults) and installs it.
    static void Init(const GlobalConfig* config);
    static void Shutdown();
    static bool IsStarted();
    // The transport, or null.
    static ZnetManager* Get();
    // The process-wide scene counter (independent of the transport).
    static int32_t AddSceneId(int32_t id);
    static int32_t GetNextSceneId();

    int32_t AddHost(const HostTopology& topology, const char* address, uint16_t port, int32_t minTimeout,
                    int32_t maxTimeout);
    bool RemoveHost(int32_t hostId);
    bool IsHostValid(int32_t hostId);

    int32_t Connect(int32_t hostId, const char* address, int32_t port, int32_t exceptionConnectionId,
                    uint8_t& error);
    int32_t ConnectEndPoint(int32_t hostId, const uint8_t* socketAddress, int32_t length,
                            int32_t exceptionConnectionId, uint8_t& error);
    int32_t ConnectWithSimulator();
    bool Disconnect(int32_t hostId, int32_t connectionId, uint8_t& error);
    bool Send(int32_t hostId, int32_t connectionId, int32_t channelId, const uint8_t* buffer, int32_t length,
              uint8_t& error);
    bool StartSendMulticast(int32_t hostId, int32_t channelId, const uint8_t* buffer, int32_t length,
                            uint8_t& error);
    bool SendMulticast(int32_t hostId, int32_t connectionId, uint8_t& error);
    bool FinishSendMulticast(int32_t hostId, uint8_t& error);
    int32_t Receive(int32_t& hostId, int32_t& connectionId, int32_t& channelId, uint8_t* buffer, int32_t size,
                    int32_t& receivedSize, uint8_t& error);
    int32_t ReceiveFromHost(int32_t hostId, int32_t& connectionId, int32_t& channelId, uint8_t* buffer,
                            int32_t size, int32_t& receivedSize, uint8_t& error);

    int32_t GetCurrentRtt(int32_t hostId, int32_t connectionId, uint8_t& error);
    int32_t GetNetworkLostPacketNum(int32_t hostId, int32_t connectionId, uint8_t& error);
    int32_t GetPacketSentRate(int32_t hostId, int32_t connectionId, uint8_t& error);
    int32_t GetPacketReceivedRate(int32_t hostId, int32_t connectionId, uint8_t& error);
    int32_t GetRemotePacketReceivedRate(int32_t hostId, int32_t connectionId, uint8_t& error);
    int32_t GetRemoteDelayTimeMS(int32_t hostId, int32_t connectionId, int32_t remoteTime, uint8_t& error);
    std::string GetConnectionInfo(int32_t hostId, int32_t connectionId, int32_t& port, uint64_t& network,
                                  uint16_t& node, uint8_t& error);
    int32_t GetNetIOTimeuS() const;

    // The WebSocket host: 65534, or -1 (logged).
    int32_t AddWebsocketHost(const HostTopology& topology, const char* address, uint16_t port);
    // The origins whose WebSocket clients the host takes (ZnetWebSocketHost::SetAllowedOrigins),
    // for the host there is and the one made later; empty: any.
    void SetWebSocketAllowedOrigins(const std::vector<std::string>& origins);

    // Relay server use.
    void ConnectAsNetworkHost(int32_t hostId, const char* relayAddress, int32_t port, uint64_t network,
                              uint64_t source, uint16_t node, uint8_t& error);
    void DisconnectNetworkHost(int32_t hostId, uint8_t& error);
    int32_t ReceiveRelayEventFromHost(int32_t hostId, uint8_t& error);
    int32_t ConnectToNetworkPeer(int32_t hostId, const char* relayAddress, int32_t port,
                                 int32_t exceptionConnectionId, int32_t peerRelaySlot, uint64_t network,
                                 uint64_t source, uint16_t node, int32_t bytesPerSec, float bucketSizeFactor,
                                 uint8_t& error);

    // Broadcast discovery.
    bool StartBroadcastDiscovery(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
                                 int32_t subversion, const uint8_t* buffer, int32_t length, int32_t interval,
                                 uint8_t& error);
    void StopBroadcastDiscovery();
    bool IsBroadcastDiscoveryRunning() const;
    void SetBroadcastCredentials(int32_t hostId, int32_t key, int32_t version, int32_t subversion,
                                 uint8_t& error);
    std::string GetBroadcastConnectionInfo(int32_t hostId, int32_t& port, uint8_t& error);
    void GetBroadcastConnectionMessage(int32_t hostId, uint8_t* buffer, int32_t size, int32_t& receivedSize,
                                       uint8_t& error);
    int32_t GetCurrentIncomingMessageAmount() const { return int32_t(m_Counters.m_IncomingMessages.load()); }
    int32_t GetCurrentOutgoingMessageAmount() const { return int32_t(m_Counters.m_OutgoingMessages); }
    int32_t GetMaxPacketSize() const { return m_Config.m_MaxPacketSize; }
    void SetPacketStat(int32_t direction, int32_t statId, int32_t messages, int32_t bytes);
    uint32_t GetPacketStat(int32_t direction, int32_t statId) const;

    // Tests: the host behind an ID, and the worker.
    ZnetHost* GetHost(int32_t hostId);
    ZnetWorker& GetWorker() { return *m_Worker; }
    ZnetWebSocketHost* GetWebSocketHost() { return m_WebSocketHost; }
    // Tests: the broadcast list (the machine's own skips loopback); before the first start.
    void SetBroadcastAddresses(const uint32_t* addresses, int32_t count);
    // Runs the hand-over with the worker once; false when no host remains.
    bool Sync();

private:
    explicit ZnetManager(const GlobalConfig& config);
    ~ZnetManager();
    ZnetConnection* ConnectionFor(int32_t hostId, int32_t connectionId, uint8_t& error);
    int32_t ReserveSlot(ZnetHost& host, int32_t exceptionConnectionId, uint8_t& error);
    bool PushToWorker(ZnetHost* host);
    // A UDP host for the relay and broadcast calls: 65534 and unknown IDs give error 1.
    ZnetHost* UdpHost(int32_t hostId, uint8_t& error);

    std::vector<ZnetHost*> m_Hosts;
    bool m_Started = false;
    GlobalConfig m_Config;
    std::unique_ptr<ZnetTransportBuses> m_Buses;
    ZnetTransportCounters m_Counters;
    std::list<ZnetHost*> m_PendingAdd;
    std::list<ZnetHost*> m_PendingRemove;
    std::list<ZnetHost*> m_HostList;
    std::unique_ptr<ZnetWorker> m_Worker;
    int32_t m_InFlight = 0; // hosts handed to the worker and not yet confirmed
    ZnetHost* m_ReceiveCursor = nullptr;
    uint32_t m_IncomingStats[255] = {};
    uint32_t m_OutgoingStats[255] = {};
    uint32_t m_BroadcastAddresses[16] = {};
    int32_t m_BroadcastAddressCount = 16;
    ZnetBroadcaster* m_Broadcaster = nullptr;
    ZnetWebSocketHost* m_WebSocketHost = nullptr;
    std::vector<std::string> m_WebSocketOrigins;
};
