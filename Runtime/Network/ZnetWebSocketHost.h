#pragma once
// The transport's one WebSocket server host (ID 65534). The WebSocket library frames, orders
// and delivers; this host adds a channel byte before each message's payload, its own
// connection IDs (1 to m_MaxDefaultConnections - 1, from a ring with one taker, the worker,
// and one returner, the script thread), pings with a disconnect time-out and the UDP hosts'
// event model. Created on the script thread; from then on the library's context, its
// callback and Service run on the worker only. Script and worker meet through the two event
// buses, the sessions' states and the ID ring.

#include "Runtime/Network/ZnetConfig.h"
#include "Runtime/Network/ZnetConnection.h"
#include "Runtime/Network/ZnetPools.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct lws;
struct lws_context;
struct ZnetWebSocketProtocols;
class ZnetDatagramLog;

enum ZnetSessionState : int32_t
{
    kZnetSessionFree = 1,
    kZnetSessionDisconnectRequested = 2,
    kZnetSessionDisconnected = 3,
    kZnetSessionConnectedPending = 8,
    kZnetSessionConnected = 12
};

struct ZnetWebSocketSession
{
    ZnetTimerNode m_Timer{nullptr, nullptr, this}; // the ping wheel
    lws* m_Handle = nullptr;
    uint32_t m_LastActivity = 0;
    uint16_t m_Id = 0;
    std::atomic<int32_t> m_State{kZnetSessionFree};
    bool m_DroppingFrame = false;   // the rest of a message too long for a block is skipped
    std::vector<uint8_t> m_Partial; // the pieces of a message received so far

    static ZnetWebSocketSession* FromTimer(ZnetTimerNode* node)
    {
        return static_cast<ZnetWebSocketSession*>(node->m_Owner);
    }
};

class ZnetWebSocketHost
{
public:
    enum
    {
        kId = 65534,
        // Room the library needs before a frame's payload; the 4 bytes after it stay as well.
        kFrontRoom = 16,
        kBackRoom = 4
    };
    // The one subprotocol the host speaks: a client must name it in its handshake.
    static constexpr const char* kProtocolName = "zelvagame";

    // The compiled topology, the ID ring, the sessions, the ping wheel and the library's
    // server on the address (null: any) and port; null when the library's server cannot be
    // made (logged).
    static ZnetWebSocketHost* Create(ZnetTransportBuses& buses, const HostTopology& topology,
                                     const char* address, uint16_t port);
    ~ZnetWebSocketHost();
    ZnetWebSocketHost(const ZnetWebSocketHost&) = delete;
    ZnetWebSocketHost& operator=(const ZnetWebSocketHost&) = delete;

    // Script thread.
    bool Send(uint16_t connectionId, uint8_t channelId, const uint8_t* buffer, uint16_t length,
              uint8_t& error);
    bool Disconnect(int32_t connectionId, uint8_t& error);
    int32_t Receive(int32_t& connectionId, int32_t& channelId, uint8_t* buffer, int32_t bufferSize,
                    int32_t& receivedSize, uint8_t& error);

    // The Origin values of the handshakes taken (compared without case); empty, the default:
    // any origin, and clients that send none. Any thread; later handshakes see the change.
    void SetAllowedOrigins(const std::vector<std::string>& origins);

    // Worker: the library's service, the queued sends, the ping wheel.
    void Service(uint32_t now);
    // Worker, from the library's callback.
    int Callback(lws* handle, int reason, void* sessionData, const uint8_t* bytes, size_t length);

    // The bound port (tests give 0 for a free one).
    uint16_t GetPort() const { return m_Port; }
    uint32_t GetQueuedSends() const { return m_SentCount.load(); }
    const CompiledHostTopology& GetTopology() const { return m_Topology; }
    ZnetWebSocketSession& GetSession(uint16_t id) { return m_Sessions[id]; }
    uint16_t GetSessionCount() const { return uint16_t(m_Sessions.size()); }

private:
    ZnetWebSocketHost(ZnetTransportBuses& buses, CompiledHostTopology&& topology);
    bool TakeId(uint16_t& id);
    void ReturnId(uint16_t id);
    ZnetEvent* TakeReceivedEvent();
    // Whether a client's handshake names the game's subprotocol and an allowed origin (logged
    // when not).
    bool Admits(lws* handle);
    void RefusalLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Established(lws* handle, ZnetWebSocketSession** slot);
    int Closed(ZnetWebSocketSession** slot);
    void Received(ZnetWebSocketSession& session, lws* handle, const uint8_t* bytes, size_t length);
    void Touch(ZnetWebSocketSession& session);
    void Deliver(ZnetEvent* event);
    int32_t CopyOut(ZnetEvent* event, int32_t& connectionId, int32_t& channelId, uint8_t* buffer,
                    int32_t bufferSize, int32_t& receivedSize, uint8_t& error);
    void WriteQueued();
    void ProcessPings();

    ZnetTransportBuses& m_Buses;
    CompiledHostTopology m_Topology;
    // The ID ring: entries, take position (worker) and return position (script thread).
    std::vector<uint16_t> m_IdPool;
    std::atomic<uint32_t> m_Take{0};
    std::atomic<uint32_t> m_Return{0};
    std::unique_ptr<ZnetTimerWheel> m_PingWheel;
    std::vector<ZnetWebSocketSession> m_Sessions;
    std::unique_ptr<ZnetWebSocketProtocols> m_Protocols;
    lws_context* m_Context = nullptr;
    bool m_Destroying = false;
    std::mutex m_OriginsLock;
    std::vector<std::string> m_AllowedOrigins;
    std::unique_ptr<ZnetDatagramLog> m_RefusalLog; // refused handshakes, a line a second per kind
    std::mutex m_ReturnLock; // the script thread returns IDs, and the worker when events run out
    std::unique_ptr<ZnetBus> m_ReceivedEvents;
    std::unique_ptr<ZnetBus> m_SentEvents;
    std::atomic<uint32_t> m_SentCount{0}; // queued and not yet written
    ZnetEvent* m_CurrentEvent = nullptr;
    ZnetEvent* m_HeldEvent = nullptr; // a send waiting for the library's buffer to drain
    uint8_t m_PingFrame[kFrontRoom + 5 + kBackRoom] = {};
    uint32_t m_Now = 0;
    uint16_t m_Port = 0;
};
