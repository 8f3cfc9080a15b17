/*
 * Runs the network thread: each pass drains the input queue, adds or drops the hosts' reactors,
 * hands the hosts back through the output queue, then receives, updates timers and broadcasts.
 * m_Reactors changes only inside a pass, which is why hosts travel through queues. The wake flag
 * stays set until ClearWake, so passes repeat while there is something to service, and Stop joins
 * the thread.
 */
#include "Runtime/Network/ZnetWorker.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Network/ZnetBroadcaster.h"
#include "Runtime/Network/ZnetHost.h"
#include "Runtime/Network/ZnetWebSocketHost.h"
#include "Runtime/PlayerShell/PlayerServices.h"

#include <algorithm>
#include <cstddef>
#include <poll.h>

namespace
{
ZnetHost* HostOfLink(ZnetLink* link)
{
    return link == nullptr ? nullptr : static_cast<ZnetHostLink*>(link)->m_Host;
}

double NowMs()
{
    return 1000.0 * GetTimeSinceStartup();
}
} // namespace

ZnetWorker::ZnetWorker(const GlobalConfig& config)
    : m_Config(config), m_ReactorModel(config.GetReactorModel())
{
    m_Thread.SetName("ZNET");
}

ZnetWorker::~ZnetWorker()
{
    Stop();
}

void ZnetWorker::Start()
{
    if (m_ReactorModel == 2 || m_Started)
        return;
    // Set before the thread runs, because ServicePoll reads this plain bool on that thread.
    m_Started = true;
    m_Thread.Run(&ThreadEntry, this);
}

void ZnetWorker::Stop()
{
    if (!m_Started)
        return;
    // Both flags go up before the signal, so a thread woken by it finds them set and leaves its
    // loop.
    m_Stop.store(true, std::memory_order_seq_cst);
    m_Wake.store(true, std::memory_order_seq_cst);
    m_Semaphore.Signal();
    m_Thread.WaitForExit(true);
    m_Started = false;
}

void ZnetWorker::Wake()
{
    m_Wake.store(true, std::memory_order_seq_cst);
    m_Semaphore.Signal();
}

bool ZnetWorker::Push(ZnetHost* host)
{
    m_Input.Push(&host->m_Link);
    return true;
}

ZnetHost* ZnetWorker::PopHandled()
{
    return HostOfLink(m_Output.Pop());
}

void* ZnetWorker::ThreadEntry(void* worker)
{
    static_cast<ZnetWorker*>(worker)->ThreadBody();
    return nullptr;
}

void ZnetWorker::ThreadBody()
{
    while (!m_Thread.IsQuitSignaled() && !m_Stop.load())
    {
        if (m_Wake.load(std::memory_order_seq_cst))
        {
            RunPass();
            // With nothing to service, a pass has no poll or sleep to rest in and the loop would
            // spin, so it waits here. The flag is still set afterwards, so the next signal leads
            // straight to another pass.
            if (m_Reactors.empty() && !HasWebSocketHost() && !m_Stop.load())
                m_Semaphore.WaitForSignal();
        }
        else if (!m_Stop.load())
            m_Semaphore.WaitForSignal();
    }
}

void ZnetWorker::RunPass()
{
    while (ZnetHost* host = HostOfLink(m_Input.Pop()))
    {
        ZnetHostReactor* reactor = &host->GetReactor();
        const int32_t state = host->m_State.load(std::memory_order_seq_cst);
        if (state == 1)
        {
            if (std::find(m_Reactors.begin(), m_Reactors.end(), reactor) == m_Reactors.end())
                m_Reactors.push_back(reactor);
        }
        else if (state == 2)
        {
            // The reactor leaves the list before the host goes to the output queue: after that
            // push the script thread may take the host, and no later pass may touch it.
            m_Reactors.erase(std::remove(m_Reactors.begin(), m_Reactors.end(), reactor), m_Reactors.end());
            reactor->CloseSocket();
        }
        else
        {
            ZnetLog(kLogModeError, "Host is in the wrong state %d", state);
            continue;
        }
        m_Output.Push(&host->m_Link);
    }
    if (m_ReactorModel == 1)
        ServiceFixedRate();
    else
        ServicePoll();
    BroadcastPass();
}

void ZnetWorker::ServiceWebSocketHost()
{
    if (ZnetWebSocketHost* host = m_WebSocketHost.load())
        host->Service(ZnetNow());
}

void ZnetWorker::BroadcastPass()
{
    if (ZnetBroadcaster* broadcaster = m_Broadcaster.load())
        broadcaster->Pass(ZnetNow());
}

void ZnetWorker::UpdateAll(uint32_t now)
{
    for (ZnetHostReactor* reactor : m_Reactors)
    {
        reactor->m_Now = now;
        reactor->Update();
    }
}

// Waits for readable sockets, but for no longer than what is left of the awake period. Without
// that carried-over remainder, steady traffic would keep poll returning early and the timers would
// never run. With a period of 10 and data read 3 ms into it, the next poll waits at most 7.
void ZnetWorker::ServicePoll()
{
    ServiceWebSocketHost();
    if (m_Reactors.empty())
    {
        // Only the WebSocket host: its library is serviced without waiting, so the thread
        // rests for the awake period (passes driven by hand, with no thread, return at once).
        if (HasWebSocketHost() && m_Started)
            Thread::Sleep(double(m_Config.m_ThreadAwakeTimeout) / 1000.0);
        return;
    }
    pollfd fds[64];
    ZnetHostReactor* owners[64];
    int count = 0;
    for (ZnetHostReactor* reactor : m_Reactors)
    {
        const int handle = reactor->GetSocket().GetHandle();
        bool seen = false;
        for (int i = 0; i < count; ++i)
            seen = seen || fds[i].fd == handle;
        // Reactors sharing a socket are polled once, through the first of them; the count test
        // keeps both arrays within bounds.
        if (seen || handle < 0 || count == 64)
            continue;
        fds[count] = pollfd{handle, POLLIN, 0};
        owners[count++] = reactor;
    }
    // True on the first pass, when the initial 10000 exceeds the configured period; this starts
    // the first period.
    if (m_Config.m_ThreadAwakeTimeout < m_WaitRemaining)
    {
        m_PeriodStart = ZnetNow();
        m_WaitRemaining = m_Config.m_ThreadAwakeTimeout;
    }
    const int ready = poll(fds, nfds_t(count), int(m_WaitRemaining));
    const double t0 = NowMs();
    // A poll error is handled like a time-out: the timers run and a new period begins.
    if (ready <= 0)
    {
        UpdateAll(ZnetNow());
        m_WaitRemaining = m_Config.m_ThreadAwakeTimeout;
        m_PeriodStart = ZnetNow();
    }
    else
    {
        // The budget covers the whole pass, not each socket. Sockets left unread when it runs out
        // are reported ready again by the next poll.
        uint32_t budget = m_Config.m_ReactorMaximumReceivedMessages;
        int left = ready;
        for (int i = 0; i < count && left > 0 && budget > 0; ++i)
        {
            if (!(fds[i].revents & (POLLIN | POLLERR)))
                continue;
            --left;
            owners[i]->m_Now = ZnetNow();
            owners[i]->ReceivePass(budget);
        }
        // Signed, so an overdue period turns negative instead of huge: 4 left and 9 elapsed gives
        // -5.
        const int64_t remaining = int64_t(m_WaitRemaining) - int64_t(ZnetNow() - m_PeriodStart);
        if (remaining < 0)
        {
            UpdateAll(ZnetNow());
            m_WaitRemaining = m_Config.m_ThreadAwakeTimeout;
            m_PeriodStart = ZnetNow();
        }
        else
            m_WaitRemaining = uint32_t(remaining);
    }
    // A moving average that excludes the wait in poll: 2 ms before and a 10 ms pass give 0.5 + 1.9
    // = 2.4.
    m_PassDuration.store(0.05 * (NowMs() - t0) + 0.95 * m_PassDuration.load(), std::memory_order_relaxed);
}

void ZnetWorker::ServiceFixedRate()
{
    const double t0 = NowMs();
    uint32_t budget = m_Config.m_ReactorMaximumReceivedMessages;
    for (ZnetHostReactor* reactor : m_Reactors)
    {
        if (budget == 0)
            break;
        reactor->m_Now = ZnetNow();
        reactor->ReceivePass(budget);
    }
    UpdateAll(ZnetNow());
    ServiceWebSocketHost();
    const double duration = 0.05 * (NowMs() - t0) + 0.95 * m_PassDuration.load();
    m_PassDuration.store(duration, std::memory_order_relaxed);
    // Sleeps for the rest of the period, with the average cut to whole milliseconds: a period of
    // 10 and an average of 2.4 leave 8. A result of 0 or less starts the next pass at once.
    const double sleep = double(m_Config.m_ThreadAwakeTimeout) - double(uint32_t(duration));
    if (sleep > 0 && (!m_Reactors.empty() || HasWebSocketHost()))
        Thread::Sleep(sleep / 1000.0);
}
