#pragma once
// The transport's worker thread ("ZNET"): it owns the hosts' sockets, reads datagrams, runs
// the timers and sends. Hosts reach it through its input queue (to add or remove) and come
// back through its output queue once handled; nothing else is shared but the hosts' own
// hand-over points. Model 0 waits for readable sockets with poll (at most 64) for at most the
// awake period; model 1 runs at a fixed rate; model 2 starts no thread (RunPass may then be
// driven by hand, as tests do). With no host the thread sleeps on its semaphore until Wake.
// The WebSocket host and the broadcast sender are handed over once, by pointer, and serviced
// in every pass; with a WebSocket host and no UDP host, model 0 sleeps the awake period
// between passes instead of waiting for readable sockets.

#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Network/ZnetConfig.h"
#include "Runtime/Network/ZnetPools.h"

#include <atomic>
#include <cstdint>
#include <vector>

class ZnetBroadcaster;
class ZnetHost;
class ZnetHostReactor;
class ZnetWebSocketHost;

class ZnetWorker
{
public:
    explicit ZnetWorker(const GlobalConfig& config);
    ~ZnetWorker();
    ZnetWorker(const ZnetWorker&) = delete;
    ZnetWorker& operator=(const ZnetWorker&) = delete;

    void Start();
    void Stop();
    void Wake();
    void ClearWake() { m_Wake.store(false, std::memory_order_seq_cst); }
    // Script thread: hand a host over (its state says add or remove). Never refuses.
    bool Push(ZnetHost* host);
    ZnetHost* PopHandled();
    // Script thread, once each: the transport's WebSocket host and broadcast sender. They stay
    // until the worker has stopped.
    void SetWebSocketHost(ZnetWebSocketHost* host) { m_WebSocketHost.store(host); }
    void SetBroadcaster(ZnetBroadcaster* broadcaster) { m_Broadcaster.store(broadcaster); }
    bool HasWebSocketHost() const { return m_WebSocketHost.load() != nullptr; }

    // One turn of the thread: the hand-overs, the reactor model's service.
    void RunPass();
    double GetPassDuration() const { return m_PassDuration.load(std::memory_order_relaxed); }
    size_t GetReactorCount() const { return m_Reactors.size(); }

private:
    static void* ThreadEntry(void* worker);
    void ThreadBody();
    void ServicePoll();
    void ServiceFixedRate();
    void UpdateAll(uint32_t now);
    void ServiceWebSocketHost();
    void BroadcastPass();

    GlobalConfig m_Config;
    ZnetQueue m_Input;
    ZnetQueue m_Output;
    std::vector<ZnetHostReactor*> m_Reactors;
    std::atomic<ZnetWebSocketHost*> m_WebSocketHost{nullptr};
    std::atomic<ZnetBroadcaster*> m_Broadcaster{nullptr};
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_Wake{false};
    Thread m_Thread;
    PlatformSemaphore m_Semaphore;
    uint32_t m_WaitRemaining = 10000;
    uint32_t m_PeriodStart = 0;
    std::atomic<double> m_PassDuration{0.0};
    uint8_t m_ReactorModel;
    bool m_Started = false;
};
